#!/usr/bin/python3
"""HTTP server for the tests: answers from a routes file and keeps every request it receives.

Usage: http_test_server.py ROUTES_FILE RECORD_DIR [PORT [CERTIFICATE KEY]]

Prints the port it listens on (127.0.0.1), then serves until killed; with a certificate and its
key (PEM), over TLS (a client that refuses the certificate never gets to send a request). Each request is written to
RECORD_DIR/NNNN.txt as received (request line, headers, blank line, body) before it is answered.
ROUTES_FILE is JSON read at every request, mapping a path with its query ("*" for any other path)
to the route below; a key "METHOD path" (as "PATCH /a/b?c=d") answers that method alone and is
looked up first:
  status     status code (200)
  parts      body: list of {"text": "..."} or {"fill": "x", "count": N}, joined
  headers    extra response headers {"Name": "value"}
  length     send Content-Length (true); false ends the body by closing
  piece      send the body in pieces of this many bytes ...
  pause      ... sleeping this many seconds before each piece
  silent     read the request and never answer
  stall      after the headers and this many body bytes, never send more
A request through a proxy names an absolute URL; its path is what is looked up.
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

ROUTES, RECORD_DIR = sys.argv[1], sys.argv[2]
PORT = int(sys.argv[3]) if len(sys.argv) > 3 else 0
counter_lock = threading.Lock()
counter = [0]


def record(handler, body):
    with counter_lock:
        counter[0] += 1
        name = os.path.join(RECORD_DIR, "%04d.txt" % counter[0])
    head = handler.requestline + "\r\n"
    head += "".join("%s: %s\r\n" % (k, v) for k, v in handler.headers.items()) + "\r\n"
    with open(name + ".tmp", "wb") as f:
        f.write(head.encode("latin-1") + body)
    os.rename(name + ".tmp", name)


def build_body(route):
    out = b""
    for part in route.get("parts", []):
        if "text" in part:
            out += part["text"].encode("utf-8")
        else:
            out += part["fill"].encode("utf-8") * part["count"]
    return out


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        record(self, body)
        with open(ROUTES) as f:
            routes = json.load(f)
        path = urlsplit(self.path).path if "://" in self.path else self.path
        route = routes.get(self.command + " " + path)
        if route is None:
            route = routes.get(path, routes.get("*", {"status": 404}))
        if route.get("silent"):
            time.sleep(3600)
        payload = build_body(route)
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", "text/html")
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if route.get("length", True):
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if "stall" in route:
            self.wfile.write(payload[: route["stall"]])
            self.wfile.flush()
            time.sleep(3600)
        piece = route.get("piece", len(payload) or 1)
        for start in range(0, len(payload), piece):
            if route.get("pause"):
                time.sleep(route["pause"])
            self.wfile.write(payload[start : start + piece])
            self.wfile.flush()

    do_GET = answer
    do_POST = answer
    do_PUT = answer
    do_PATCH = answer
    do_DELETE = answer


class Server(ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", PORT), Handler)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
