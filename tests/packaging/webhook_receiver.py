#!/usr/bin/env python3
"""A webhook receiver for Alertmanager on a loopback port: each alert of
each notification becomes one line "ALERTNAME STATUS" of LOG, flushed at
once. Prints its port on standard output, then serves until LIFETIME
seconds have passed.

usage: webhook_receiver.py LOG LIFETIME
"""
import http.server
import json
import sys
import threading

log_path, lifetime = sys.argv[1], float(sys.argv[2])


class Receiver(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with open(log_path, "a", encoding="utf-8") as log:
            for alert in json.loads(body)["alerts"]:
                log.write(f'{alert["labels"]["alertname"]} {alert["status"]}\n')
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Receiver)
print(server.server_address[1], flush=True)
threading.Timer(lifetime, server.shutdown).start()
server.serve_forever()
