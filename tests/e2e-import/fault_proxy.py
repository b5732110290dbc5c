#!/usr/bin/python3
"""An HTTP proxy on loopback that passes every request on to a server and answers one chosen upload itself.

usage: fault_proxy.py UPSTREAM_PORT FAIL_POST_NUMBER ACTION [POST_DELAY]
Listens on 127.0.0.1 at a free port and prints "READY PORT" once it does. Every request goes on to
127.0.0.1:UPSTREAM_PORT unchanged; the FAIL_POST_NUMBER-th POST (counted from 1; 0 for none) is not passed on.
ACTION says what happens to it instead: a status number answers it with that status and an error page whose
title starts with the number, as the media server's are (a 3xx status comes without a page); "stall" reads the first kilobyte of the upload and
then neither reads nor answers again. POST_DELAY (seconds) holds every POST that goes on for that long first,
as a busy server would.
"""
import http.client
import http.server
import sys
import threading
import time


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    posts = 0
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def forward(self):
        length = int(self.headers.get("Content-Length", "0"))
        if self.command == "POST":
            with Proxy.lock:
                Proxy.posts += 1
                number = Proxy.posts
            if number == self.server.fail_post and self.server.action == "stall":
                self.rfile.read(min(length, 1024))
                time.sleep(3600)
                return
        body = self.rfile.read(length) if length else None
        if self.command == "POST":
            if number == self.server.fail_post:
                status = int(self.server.action)
                # A redirect comes without a page, as a server behind a misconfigured proxy sends it.
                page = b"" if 300 <= status < 400 else (
                    "<html><head><title>%d Failing as told</title></head><body>upload %d refused</body></html>"
                    % (status, number)).encode()
                self.send_response(status)
                if page:
                    self.send_header("Content-Type", "text/html")
                else:
                    self.send_header("Location", "/elsewhere")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
                return
            time.sleep(self.server.post_delay)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("connection", "keep-alive")}
        upstream = http.client.HTTPConnection("127.0.0.1", self.server.upstream, timeout=30)
        upstream.request(self.command, self.path, body=body, headers=headers)
        reply = upstream.getresponse()
        data = reply.read()
        self.send_response(reply.status, reply.reason)
        for k, v in reply.getheaders():
            if k.lower() not in ("connection", "keep-alive", "transfer-encoding", "content-length"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        upstream.close()

    do_GET = forward
    do_POST = forward


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
    server.upstream = int(sys.argv[1])
    server.fail_post = int(sys.argv[2])
    server.action = sys.argv[3]
    server.post_delay = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
