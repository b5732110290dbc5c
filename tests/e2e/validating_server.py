#!/usr/bin/python3
"""An HTTP server on loopback that serves the files of a folder and honours conditional requests.

usage: validating_server.py FOLDER LOG
Listens on 127.0.0.1 at a free port and prints "READY PORT" once it does. Paths:
  /NAME           FOLDER/NAME with an ETag (a hash of the content) and a Last-Modified (the file's time)
  /lm/NAME        the same with Last-Modified only
  /redirect/PATH  "302 Found" to /PATH
A request whose If-None-Match names the current ETag, or (without If-None-Match) whose If-Modified-Since is
not older than the file, is answered "304 Not Modified" without a body. Every request is appended to LOG as
one line: "PATH STATUS" followed by " if-none-match" and " if-modified-since" for each condition it carried.
"""
import email.utils
import hashlib
import http.server
import os
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, status):
        conditions = ""
        for header in ("If-None-Match", "If-Modified-Since"):
            if self.headers.get(header) is not None:
                conditions += " " + header.lower()
        with open(self.server.log, "a") as log:
            log.write("%s %d%s\n" % (self.path, status, conditions))

    def answer(self, status, headers, body=b""):
        self.record(status)
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/redirect/"):
            self.answer(302, [("Location", self.path[len("/redirect"):])])
            return
        with_etag = not self.path.startswith("/lm/")
        name = os.path.basename(self.path)
        try:
            with open(os.path.join(self.server.folder, name), "rb") as f:
                body = f.read()
                modified = int(os.fstat(f.fileno()).st_mtime)
        except OSError:
            self.answer(404, [], b"not here")
            return
        etag = '"%s"' % hashlib.sha256(body).hexdigest()[:16]
        headers = [("Last-Modified", email.utils.formatdate(modified, usegmt=True))]
        if with_etag:
            headers.append(("ETag", etag))
        match = self.headers.get("If-None-Match")
        since = self.headers.get("If-Modified-Since")
        if match is not None:
            unchanged = with_etag and etag in [tag.strip() for tag in match.split(",")]
        elif since is not None:
            try:
                unchanged = modified <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError):
                unchanged = False
        else:
            unchanged = False
        if unchanged:
            self.answer(304, headers)
        else:
            self.answer(200, headers + [("Content-Type", "text/xml")], body)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.folder = sys.argv[1]
    server.log = sys.argv[2]
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
