#!/usr/bin/python3
"""An HTTP proxy on loopback that passes every request on to a server and answers one chosen upload itself.

usage: fault_proxy.py UPSTREAM_PORT FAIL_POST_NUMBER STATUS
Listens on 127.0.0.1 at a free port and prints "READY PORT" once it does. Every request goes on to
127.0.0.1:UPSTREAM_PORT unchanged; the FAIL_POST_NUMBER-th POST (counted from 1) is not passed on but
answered with STATUS and an error page whose title starts with the status number, as the media server's are.
"""
import http.client
import http.server
import sys
import threading


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    posts = 0
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def forward(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else None
        if self.command == "POST":
            with Proxy.lock:
                Proxy.posts += 1
                number = Proxy.posts
            if number == self.server.fail_post:
                page = ("<html><head><title>%d Failing as told</title></head><body>upload %d refused</body></html>"
                        % (self.server.status, number)).encode()
                self.send_response(self.server.status)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
                return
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
    server.status = int(sys.argv[3])
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
