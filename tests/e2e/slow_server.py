#!/usr/bin/python3
"""An HTTP server on loopback that answers every request badly in one chosen way.

usage: slow_server.py MODE [FILE] [--tls CERT KEY]
Listens on 127.0.0.1 at a free port and prints "READY PORT" once it does; with --tls it speaks HTTPS with that
certificate. MODE is one of:
  stall    answer 200 with the headers and the first 16 bytes of FILE, then send nothing more
  silent   read the request and never answer
  trickle  answer 200 with FILE, 64 bytes every 0.25 s (slow, but never quiet for long)
  empty    answer 200 with an empty body
  smtp-silent  accept connections and never send the mail server's greeting
"""
import socket
import ssl
import sys
import threading
import time


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return False
        data += chunk
    return True


def serve(conn, mode, body):
    with conn:
        if mode == "smtp-silent" or not read_request(conn):
            time.sleep(3600)
            return
        if mode == "silent":
            time.sleep(3600)
            return
        if mode == "empty":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 0\r\n\r\n")
            return
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n" % len(body))
        if mode == "stall":
            conn.sendall(body[:16])
            time.sleep(3600)
            return
        for i in range(0, len(body), 64):
            conn.sendall(body[i:i + 64])
            time.sleep(0.25)


def main():
    args = sys.argv[1:]
    tls = None
    if "--tls" in args:
        at = args.index("--tls")
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args[at + 1], args[at + 2])
        del args[at:at + 3]
    mode = args[0]
    body = open(args[1], "rb").read() if len(args) > 1 else b""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("READY %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        if tls is not None:
            try:
                conn = tls.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                conn.close()
                continue
        threading.Thread(target=serve, args=(conn, mode, body), daemon=True).start()


if __name__ == "__main__":
    main()
