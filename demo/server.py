#!/usr/bin/env python3
"""Serves the sample web dialer on 127.0.0.1 and keeps the events it reports.

POST /event takes one JSON event; GET /events gives all of them as a JSON list. Prints
"serving PORT" once it listens (port 0 picks a free one)."""

import http.server
import json
import os
import sys
import threading

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialer")
events = []
lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=HERE, **kwargs)

    def do_POST(self):
        if self.path != "/event":
            self.send_error(404)
            return
        length = int(self.headers.get("Content-Length", "0"))
        if length > 65536:
            self.send_error(413)
            return
        try:
            event = json.loads(self.rfile.read(length))
        except ValueError:
            self.send_error(400)
            return
        with lock:
            events.append(event)
        self.send_response(204)
        self.end_headers()

    def do_GET(self):
        if self.path == "/events":
            with lock:
                body = json.dumps(events).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print(f"serving {server.server_address[1]}", flush=True)
    server.serve_forever()
