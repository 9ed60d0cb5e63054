"""The cloud speech service stand-in of the murrowin tests, driven over stdin.

Usage: cloud_service.py FIXTURE_DIR SECRET_KEY
Prints the service's URL, then answers one line per command:
  audio MS      answer every request with MS of a 440 Hz tone (16 kHz mono PCM) -> "ok"
  silent        accept requests and never answer                               -> "ok"
  error         answer every request with the service's JSON error object        -> "ok"
  requests      the requests so far as one JSON line: [{"body": ..., "signature_ok": ...}]
"""

import json
import math
import struct
import sys

sys.path.insert(0, sys.argv[1])
import tts_fixture as fx  # noqa: E402


def tone(ms):
    n = 16 * ms
    return b"".join(struct.pack("<h", int(9830 * math.sin(2 * math.pi * 440 * i / 16000))) for i in range(n))


server = fx.FakeTtsServer(sys.argv[2])
print(server.url, flush=True)
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "audio":
        server.reset(fx.audio(tone(int(words[1]))))
        print("ok", flush=True)
    elif words[0] == "error":
        server.reset(fx.error(b'{"Response": {"Error": {"Code": "AuthFailure.SignatureFailure", '
                              b'"Message": "The provided credentials could not be validated."}}}'))
        print("ok", flush=True)
    elif words[0] == "silent":
        server.reset(fx.SILENT)
        print("ok", flush=True)
    elif words[0] == "requests":
        print(json.dumps([{"body": r.body.decode("ascii"), "signature_ok": r.signature_ok}
                          for r in server.requests]), flush=True)
server.close()
