"""End-to-end tests of murrowin against a local stand-in of the speech service.

Usage: murrowin_e2e.py PATH_TO_MURROWIN
"""

import base64
import collections
import hashlib
import hmac
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tts_fixture as fx  # noqa: E402

TOOL = None
APP_ID = "1300000000"
SECRET_ID = "AKIDz8krbsJ5yKBZQpn74WFkmLPx3EXAMPLE"
SECRET_KEY = "Gu5t9xGARNpq86cd98joQYCN3EXAMPLE"
# Short enough that the silent-server cases stay quick.
TEST_TIMEOUT_MS = 1500

PARAMETER_KEYS = collections.OrderedDict([
    ("Text", "这是一个示例"),
    ("Action", "SomethingElse"),
    ("Codec", "pcm"),
    ("Expired", "99"),
    ("ModelType", "1"),
    ("PrimaryLanguage", "2"),
    ("ProjectId", "7"),
    ("SampleRate", "16000"),
    ("SessionId", "会话-1"),
    ("Speed", "3"),
    ("VoiceType", "5"),
    ("Volume", "1"),
])
AUTH_KEYS = collections.OrderedDict([("AppId", APP_ID), ("SecretId", SECRET_ID), ("SecretKey", SECRET_KEY)])


def tone(n_bytes):
    """Distinct, recognisable audio bytes that never spell an error."""
    return bytes((i * 7 + (i >> 8)) & 0xFF for i in range(n_bytes)).replace(b"E", b"e")


def read_wav(path):
    with open(path, "rb") as f:
        raw = f.read()
    with wave.open(path, "rb") as w:
        info = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
    return raw, info


class Run:
    def __init__(self, proc, elapsed):
        self.rc = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.elapsed = elapsed


class ToolCase(unittest.TestCase):
    server = None

    @classmethod
    def setUpClass(cls):
        cls.server = fx.FakeTtsServer(SECRET_KEY)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name
        os.mkdir(os.path.join(self.dir, "conf"))
        self.out = os.path.join(self.dir, "cache", "0123456789abcdef0123456789abcdef.wav")
        os.mkdir(os.path.dirname(self.out))
        self.write_parameters()
        self.write_auth()
        self.write_text("欢迎光临")

    def tearDown(self):
        self._tmp.cleanup()

    # --- the tool's three files -------------------------------------------------
    def write_parameters(self, keys=None, endpoint=None):
        keys = PARAMETER_KEYS if keys is None else keys
        if endpoint is None:
            endpoint = {"Url": self.server.url, "TimeoutMs": str(TEST_TIMEOUT_MS)}
        lines = ["[parameter]"] + ["%s=%s" % kv for kv in keys.items()]
        lines += ["", "[endpoint]"] + ["%s=%s" % kv for kv in endpoint.items()]
        with open(os.path.join(self.dir, "conf", "request_parameter.ini"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def write_auth(self, keys=None):
        keys = AUTH_KEYS if keys is None else keys
        with open(os.path.join(self.dir, "conf", "murrowin_auth.ini"), "w", encoding="utf-8") as f:
            f.write("[authorization]\n" + "".join("%s=%s\n" % kv for kv in keys.items()))

    def write_text(self, text):
        with open(os.path.join(self.dir, "tmp.txt"), "wb") as f:
            f.write(text.encode("utf-8"))

    # --- running it ------------------------------------------------------------
    def env(self):
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env["LC_ALL"] = "C.UTF-8"
        return env

    def popen(self, args=None):
        argv = [TOOL] + list((self.out, "101001", "-0.9999", "10") if args is None else args)
        return subprocess.Popen(argv, cwd=self.dir, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def run_tool(self, *args, argv=None):
        start = time.monotonic()
        proc = self.popen(list(args) if args else argv)
        try:
            stdout, stderr = proc.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            self.fail("murrowin still running after 20 s")
        proc.stdout, proc.stderr = stdout, stderr
        run = Run(proc, time.monotonic() - start)
        self.assertNotIn(SECRET_KEY, run.stderr + run.stdout)
        for r in self.server.requests:
            self.assertNotIn(r.headers.get("Authorization", "-"), run.stderr + run.stdout)
        return run

    def body(self, index=0):
        return self.server.requests[index].body

    def members(self, index=0):
        return json.loads(self.body(index), object_pairs_hook=collections.OrderedDict)

    def assert_failed_without_file(self, run, requests):
        self.assertNotEqual(run.rc, 0)
        self.assertEqual(len(self.server.requests), requests)
        self.assertFalse(os.path.exists(self.out), "no attempt got an answer, yet a file was left")
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertTrue(lines[0].startswith("murrowin: "), run.stderr)

    def assert_header_only(self):
        raw, info = read_wav(self.out)
        self.assertEqual(len(raw), 44)
        self.assertEqual(info, (1, 2, 16000, 0))


class Success(ToolCase):
    def test_streamed_audio_becomes_a_one_second_wav(self):
        data = tone(32000)
        self.server.reset(fx.audio_with_checkpoint(data, 16000))
        proc = self.popen()
        # The audio must reach the disk while the answer is still arriving.
        deadline = time.monotonic() + 5
        size = 0
        while time.monotonic() < deadline:
            size = os.path.getsize(self.out) if os.path.exists(self.out) else 0
            if size >= 44 + 16000:
                break
            time.sleep(0.02)
        self.server.release()
        proc.communicate(timeout=20)
        self.assertEqual(size, 44 + 16000, "the first half was not written as it arrived")
        self.assertEqual(proc.returncode, 0)

        raw, info = read_wav(self.out)
        self.assertEqual(len(raw), 32044)
        self.assertEqual(info, (1, 2, 16000, 16000))  # one second
        self.assertEqual(raw[44:], data)
        self.assertEqual(raw[:4] + raw[8:16], b"RIFFWAVEfmt ")
        self.assertEqual(struct.unpack("<I", raw[4:8])[0], 32036)

        self.assertEqual(len(self.server.requests), 1)
        r = self.server.requests[0]
        self.assertEqual((r.method, r.path), ("POST", "/stream"))
        self.assertEqual(r.headers.get("Content-Type"), "application/json")
        self.assertTrue(r.signature_ok)

    def test_body_bytes_for_a_chinese_text(self):
        # CR LF becomes "\n"; quotes, backslash, tab, DEL and a character beyond
        # the BMP are escaped as a default json.dumps escapes them.
        text = "今日特价：苹果\r\n每斤\"3.5\"元\\\t\x7f😀"
        self.write_text(text)
        self.server.reset(fx.audio(tone(3200)))
        before = int(time.time())
        run = self.run_tool(self.out, "101001", "-0.9999", "10")
        after = int(time.time())
        self.assertEqual(run.rc, 0, run.stderr)

        got = self.members()
        timestamp = got["Timestamp"]
        self.assertTrue(before <= timestamp <= after)
        expected = collections.OrderedDict([
            ("Action", "TextToStreamAudio"),
            ("AppId", int(APP_ID)),
            ("Codec", "pcm"),
            ("Expired", timestamp + 3600),
            ("ModelType", 1),
            ("PrimaryLanguage", 2),
            ("ProjectId", 7),
            ("SampleRate", 16000),
            ("SecretId", SECRET_ID),
            ("SessionId", "会话-1"),
            ("Timestamp", timestamp),
            ("VoiceType", 101001),
            ("Volume", 10),
            ("Speed", -0.9999),
            ("Text", text.replace("\r\n", "\n")),
        ])
        self.assertEqual(self.body(), json.dumps(expected).encode("ascii"))
        self.assertIn(b'"Text": "\\u4eca\\u65e5', self.body())
        self.assertIn(b"\\ud83d\\ude00", self.body())
        self.assertTrue(self.server.requests[0].signature_ok)

    def test_shipped_sample_parameters_are_accepted(self):
        sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "murrowin",
                              "conf", "request_parameter.ini")
        with open(sample, encoding="utf-8") as f:
            content = f.read()
        with open(os.path.join(self.dir, "conf", "request_parameter.ini"), "w", encoding="utf-8") as f:
            f.write(content + "\n[endpoint]\nUrl=%s\n" % self.server.url)
        self.server.reset(fx.audio(tone(320)))
        run = self.run_tool()
        self.assertEqual(run.rc, 0, run.stderr)
        got = self.members()
        self.assertEqual((got["Codec"], got["SampleRate"], got["SessionId"]), ("pcm", 16000, "123"))
        self.assertTrue(self.server.requests[0].signature_ok)

    def test_speed_volume_and_voice(self):
        cases = [
            # args                      expected JSON text of Speed, Volume, VoiceType
            (("101001", "-0.9999", "10"), ("-0.9999", "10", "101001")),
            (("101000", "0.0001", "0"), ("0.0001", "0", "101000")),
            (("1", "1.0001", "5"), ("1.0001", "5", "1")),
            (("101016", "1", "7"), ("1.0", "7", "101016")),
            (("101016", "-0.3999", "3"), ("-0.3999", "3", "101016")),
        ]
        for args, (speed, volume, voice) in cases:
            with self.subTest(args=args):
                self.server.reset(fx.audio(tone(320)))
                run = self.run_tool(self.out, *args)
                self.assertEqual(run.rc, 0, run.stderr)
                body = self.body().decode("ascii")
                self.assertIn('"VoiceType": %s, "Volume": %s, "Speed": %s, "Text": ' % (voice, volume, speed), body)
                signing = self.server.requests[0].signing
                self.assertIn(("&Speed=%s&" % speed).encode(), signing)
                self.assertTrue(signing.endswith(("&VoiceType=%s&Volume=%s" % (voice, volume)).encode()), signing)
                self.assertTrue(self.server.requests[0].signature_ok)

    def test_only_the_first_500_characters_are_sent(self):
        text = "".join("价格%d元，" % (i % 10) for i in range(200))  # 1000 characters
        text = text[:400] + "\r\n" + text[400:800]  # CR LF counts as one character
        self.assertEqual(len(text), 802)
        self.write_text(text)
        self.server.reset(fx.audio(tone(320)))
        run = self.run_tool()
        self.assertEqual(run.rc, 0, run.stderr)
        sent = self.members()["Text"]
        self.assertEqual(len(sent), 500)
        self.assertEqual(sent, text.replace("\r\n", "\n")[:500])
        self.assertTrue(self.server.requests[0].signature_ok)

    def test_percent_escape_kept_in_body_and_decoded_in_signature(self):
        self.write_text("买%41送%e4%bd%a0")
        self.server.reset(fx.audio(tone(320)))
        run = self.run_tool()
        self.assertEqual(run.rc, 0, run.stderr)
        self.assertIn(b'"Text": "\\u4e70%41\\u9001%e4%bd%a0"', self.body())
        r = self.server.requests[0]
        self.assertIn("&Text=买A送你&Timestamp=".encode("utf-8"), r.signing)
        # The same request signed over the undecoded text does not match.
        undecoded = r.signing.replace("买A送你".encode("utf-8"), "买%41送%e4%bd%a0".encode("utf-8"))
        wrong = base64.b64encode(hmac.new(SECRET_KEY.encode(), undecoded, hashlib.sha1).digest()).decode()
        self.assertNotEqual(r.headers["Authorization"], wrong)
        self.assertTrue(r.signature_ok)


class ErrorAnswers(ToolCase):
    ERROR = b'{"Response": {"Error": {"Code": "AuthFailure.SignatureFailure", "Message": "bad"}}}'

    def test_answers_and_attempts(self):
        audio = tone(6400)
        late_error = tone(1000) + b'{"Error": "late"}' + tone(1000)
        # A server that echoes our secrets must not get them printed.
        echo = b'{"Error": "' + SECRET_KEY.encode() + b'"}'
        cases = [
            # name, script, requests, expected audio (None: header-only file), exit code zero?
            ("four errors", [fx.error(self.ERROR)], 4, None, False),
            ("error then success", [fx.error(self.ERROR), fx.audio(audio)], 2, audio, True),
            ("three errors then success", [fx.error(self.ERROR)] * 3 + [fx.audio(audio)], 4, audio, True),
            ("error split across packets", [fx.pieces(b'{"Er', b'ror": 1}')], 4, None, False),
            ("Error after the first piece is audio", [fx.audio(late_error, chunk=300)], 1, late_error, True),
            ("bad HTTP status", [fx.status(502, b"Bad Gateway"), fx.audio(audio)], 2, audio, True),
            ("error echoing the secret", [fx.error(echo)], 4, None, False),
            ("empty answer", [fx.audio(b"")], 1, b"", True),
        ]
        for name, script, requests, expected, ok in cases:
            with self.subTest(name):
                if os.path.exists(self.out):
                    os.remove(self.out)
                self.server.reset(*script)
                run = self.run_tool()
                self.assertEqual(len(self.server.requests), requests)
                self.assertTrue(all(r.signature_ok for r in self.server.requests))
                self.assertEqual(run.rc == 0, ok, run.stderr)
                if expected is None:
                    self.assert_header_only()
                    self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                else:
                    raw, info = read_wav(self.out)
                    self.assertEqual(raw[44:], expected)
                    self.assertEqual(info, (1, 2, 16000, len(expected) // 2))


class Failures(ToolCase):
    def test_missing_arguments(self):
        self.server.reset(fx.audio(tone(320)))
        for args in [(), (self.out,), (self.out, "101001"), (self.out, "101001", "-0.9999")]:
            with self.subTest(args=args):
                self.assert_failed_without_file(self.run_tool(argv=list(args)), 0)

    def test_bad_inputs(self):
        self.server.reset(fx.audio(tone(320)))

        def without(keys, name):
            return collections.OrderedDict((k, v) for k, v in keys.items() if k != name)

        def with_value(keys, name, value):
            changed = collections.OrderedDict(keys)
            changed[name] = value
            return changed

        cases = []
        for name in PARAMETER_KEYS:
            cases.append(("parameter %s missing" % name, lambda n=name: self.write_parameters(without(PARAMETER_KEYS, n))))
        for name in ["Expired", "ModelType", "PrimaryLanguage", "ProjectId", "SampleRate", "Speed", "VoiceType", "Volume"]:
            cases.append(("parameter %s not an integer" % name,
                          lambda n=name: self.write_parameters(with_value(PARAMETER_KEYS, n, "12a"))))
        for name in AUTH_KEYS:
            cases.append(("auth %s missing" % name, lambda n=name: self.write_auth(without(AUTH_KEYS, n))))
        cases += [
            ("AppId not a number", lambda: self.write_auth(with_value(AUTH_KEYS, "AppId", "13x0"))),
            ("no request_parameter.ini", lambda: os.remove(os.path.join(self.dir, "conf", "request_parameter.ini"))),
            ("no murrowin_auth.ini", lambda: os.remove(os.path.join(self.dir, "conf", "murrowin_auth.ini"))),
            ("no tmp.txt", lambda: os.remove(os.path.join(self.dir, "tmp.txt"))),
            ("plain http off this machine",
             lambda: self.write_parameters(endpoint={"Url": "http://tts.example.com/stream"})),
            ("time-out beyond the limit",
             lambda: self.write_parameters(endpoint={"Url": self.server.url, "TimeoutMs": "20000"})),
        ]
        for name, breakage in cases:
            with self.subTest(name):
                self.write_parameters()
                self.write_auth()
                self.write_text("欢迎光临")
                breakage()
                self.server.reset(fx.audio(tone(320)))
                self.assert_failed_without_file(self.run_tool(), 0)

    def test_bad_arguments(self):
        self.server.reset(fx.audio(tone(320)))
        for args in [(self.out, "1010x1", "0.2", "10"), (self.out, "101001", "fast", "10"),
                     (self.out, "101001", "nan", "10"), (self.out, "101001", "0.2", "10.5"),
                     (self.out, "101001", "0.2", "10", "extra")]:
            with self.subTest(args=args):
                self.assert_failed_without_file(self.run_tool(*args), 0)

    def test_connection_refused(self):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()  # nothing listens there now
        # With the full time limit: failing at once, not by waiting it out.
        self.write_parameters(endpoint={"Url": "http://127.0.0.1:%d/stream" % port})
        self.server.reset(fx.audio(tone(320)))
        run = self.run_tool()
        self.assert_failed_without_file(run, 0)
        self.assertLess(run.elapsed, 5.0)

    def test_untrusted_certificate_is_refused(self):
        key = os.path.join(self.dir, "key.pem")
        cert = os.path.join(self.dir, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True)
        tls = fx.FakeTtsServer(SECRET_KEY, cert, key)
        try:
            tls.reset(fx.audio(tone(320)))
            self.write_parameters(endpoint={"Url": tls.url})
            run = self.run_tool()
            self.assertNotEqual(run.rc, 0)
            self.assertEqual(tls.requests, [])
            self.assertFalse(os.path.exists(self.out))
            self.assertIn("certificate", run.stderr)
        finally:
            tls.close()

    def test_transport_failures_are_not_retried(self):
        limit = TEST_TIMEOUT_MS / 1000
        cases = [
            # name, answer, time limit in ms (None: the default), least and most seconds the run may take
            ("connection dropped", fx.DROP, None, 0.0, 5.0),
            ("server never answers", fx.SILENT, TEST_TIMEOUT_MS, limit - 0.1, limit + 1.5),
            ("audio stalls half-way", fx.stall(tone(8000)), TEST_TIMEOUT_MS, limit - 0.1, limit + 1.5),
        ]
        for name, answer, timeout, least, most in cases:
            with self.subTest(name):
                endpoint = {"Url": self.server.url}
                if timeout:
                    endpoint["TimeoutMs"] = str(timeout)
                self.write_parameters(endpoint=endpoint)
                self.server.reset(answer)
                run = self.run_tool()
                # A cut-off answer is removed too: it must not be cached as the text's audio.
                self.assert_failed_without_file(run, 1)
                self.assertGreaterEqual(run.elapsed, least)
                self.assertLess(run.elapsed, most)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
