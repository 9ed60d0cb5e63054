"""A stand-in for the cloud streaming speech service, on 127.0.0.1.

It records every request, checks its signature on its own (from the JSON it
received, not from anything the tool computed) and answers as the test's
script says: audio, an error object, a bad status, silence, a stall half-way,
or a dropped connection.
"""

import base64
import hashlib
import hmac
import http.server
import json
import socketserver
import ssl
import threading
import time
import urllib.parse


def value_text(value):
    """A member's text form: strings raw, numbers as JSON writes them."""
    if isinstance(value, str):
        return value
    if isinstance(value, float):
        return repr(value)
    return str(value)


def expected_signature(secret_key, host_port, path, body_bytes):
    members = json.loads(body_bytes.decode("ascii"))
    pairs = []
    for key in sorted(members, key=lambda k: k.encode("utf-8")):
        pairs.append(key.encode("utf-8") + b"=" + urllib.parse.unquote_to_bytes(value_text(members[key])))
    signing = b"POST" + host_port.encode("ascii") + path.encode("ascii") + b"?" + b"&".join(pairs)
    digest = hmac.new(secret_key.encode("utf-8"), signing, hashlib.sha1).digest()
    return base64.b64encode(digest).decode("ascii"), signing


class Recorded:
    def __init__(self, method, path, headers, body, signature_ok, signing):
        self.method = method
        self.path = path
        self.headers = headers
        self.body = body
        self.signature_ok = signature_ok
        self.signing = signing


# Answers. Each is a tuple whose first item names the behaviour.
def audio(data, chunk=4000, pause=0.0):
    return ("audio", data, chunk, pause)


def audio_with_checkpoint(data, split):
    """Sends data[:split], waits until the test calls release(), sends the rest."""
    return ("checkpoint", data, split)


def error(body):
    return ("error", body)


def pieces(*parts, pause=0.05):
    """Sends the body in the given pieces, pausing between them."""
    return ("pieces", parts, pause)


def status(code, body):
    return ("status", code, body)


SILENT = ("silent",)
DROP = ("drop",)


def stall(data):
    """Promises more than it sends, then says nothing."""
    return ("stall", data)


class FakeTtsServer:
    def __init__(self, secret_key, tls_cert=None, tls_key=None):
        self.secret_key = secret_key
        self.requests = []
        self.script = []
        self._lock = threading.Lock()
        self._release = threading.Event()
        self._stop = threading.Event()
        fixture = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                fixture._answer(self, body)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self._server = Server(("127.0.0.1", 0), Handler)
        scheme = "http"
        if tls_cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(tls_cert, tls_key)
            self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
            scheme = "https"
        self.port = self._server.server_address[1]
        self.host_port = "127.0.0.1:%d" % self.port
        self.url = "%s://%s/stream" % (scheme, self.host_port)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._stop.set()
        self._release.set()
        self._server.shutdown()
        self._server.server_close()

    def reset(self, *script):
        """Answers for the next requests; the last one repeats."""
        with self._lock:
            self.requests = []
            self.script = list(script)
        self._release.clear()

    def release(self):
        self._release.set()

    def _next(self):
        with self._lock:
            if len(self.script) > 1:
                return self.script.pop(0)
            return self.script[0]

    def _answer(self, handler, body):
        try:
            expected, signing = expected_signature(self.secret_key, self.host_port, handler.path, body)
            ok = handler.headers.get("Authorization") == expected
        except (ValueError, UnicodeDecodeError):
            ok, signing = False, b""
        with self._lock:
            self.requests.append(Recorded(handler.command, handler.path, dict(handler.headers), body, ok, signing))
        kind, *rest = self._next()
        w = handler.wfile

        def head(code, length, ctype="application/octet-stream"):
            handler.send_response(code)
            handler.send_header("Content-Type", ctype)
            handler.send_header("Content-Length", str(length))
            handler.end_headers()
            w.flush()

        try:
            if kind == "audio":
                data, chunk, pause = rest
                head(200, len(data))
                for i in range(0, len(data), chunk):
                    w.write(data[i:i + chunk])
                    w.flush()
                    if pause:
                        time.sleep(pause)
            elif kind == "checkpoint":
                data, split = rest
                head(200, len(data))
                w.write(data[:split])
                w.flush()
                self._release.wait(10)
                w.write(data[split:])
                w.flush()
            elif kind == "error":
                (data,) = rest
                head(200, len(data), "application/json")
                w.write(data)
            elif kind == "pieces":
                parts, pause = rest
                head(200, sum(len(p) for p in parts))
                for p in parts:
                    w.write(p)
                    w.flush()
                    time.sleep(pause)
            elif kind == "status":
                code, data = rest
                head(code, len(data), "text/plain")
                w.write(data)
            elif kind == "stall":
                (data,) = rest
                head(200, len(data) * 10)
                w.write(data)
                w.flush()
                self._stop.wait(30)
            elif kind == "silent":
                self._stop.wait(30)
            elif kind == "drop":
                pass
            handler.close_connection = True
        except (BrokenPipeError, ConnectionResetError):
            handler.close_connection = True
