#!/usr/bin/env python3
"""A loopback daemon for the benchmark that keeps its connections open, as a
production web server does: it answers GET /status, /health, /contract and
/metrics with healthy bodies over HTTP/1.1, each answer in one write, and
serves https when given a certificate and key. Prints "listening on URL",
then serves until killed or until --lifetime seconds have passed.

Usage: keepalive_server.py [--cert CERT --key KEY] [--lifetime SECONDS]
"""
import argparse
import socket
import ssl
import threading
import time

BODIES = {
    "/status": b'{"version": "1.4.2", "config_present": true, "api_key_present": true}',
    "/health": b'{"status": "ok", "config_present": true, "api_key_present": true}',
    "/contract": b'{"version": "2026.1", "safe_to_consume": true, "mode": "strict", '
                 b'"reason": "all clocks agree"}',
    "/metrics": b'zun3_build_info{daemon_version="1.4.2",contract_version="2026.1"} 1\n',
}


def response(path):
    body = BODIES.get(path)
    if body is None:
        return b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
    kind = b"text/plain" if path == "/metrics" else b"application/json"
    return (b"HTTP/1.1 200 OK\r\nContent-Type: " + kind + b"\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\n\r\n" + body)


def serve(conn, context):
    # The handshake in the connection's own thread: a client that opens a
    # connection for each request does not wait for the others'.
    if context:
        try:
            conn = context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            conn.close()
            return
    with conn:
        pending = b""
        while True:
            while b"\r\n\r\n" not in pending:
                try:
                    data = conn.recv(65536)
                except OSError:  # a client that resets the connection
                    return
                if not data:
                    return
                pending += data
            head, pending = pending.split(b"\r\n\r\n", 1)
            target = head.split(b"\r\n", 1)[0].split(b" ")
            path = target[1].decode("latin-1") if len(target) > 1 else ""
            try:
                conn.sendall(response(path))
            except OSError:
                return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    scheme = "https" if context else "http"
    print(f"listening on {scheme}://127.0.0.1:{listener.getsockname()[1]}", flush=True)
    deadline = time.monotonic() + args.lifetime
    listener.settimeout(1)
    while time.monotonic() < deadline:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(conn, context), daemon=True).start()


if __name__ == "__main__":
    main()
