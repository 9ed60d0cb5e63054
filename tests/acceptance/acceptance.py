#!/usr/bin/env python3
"""Uses the real ostrevan the way a shopkeeper does, on a private X server and
the private PulseAudio null sink of scripts/with-sound.sh.

  fresh start   Alt+P on the price tab, speech on the sink, the price rows'
                cache files; pause; edit a price with the mouse; type a Chinese
                sentence on the text tab, Enter, speech, pause; SIGTERM; the
                lists on disk hold what the window showed.
  damaged data  truncated XML, binary garbage and empty files in the data files
                and settings.xml: the program starts, logs each failure, keeps
                a copy of every damaged file, and quits in order.
  lying cache   a cached WAV whose header claims an hour of audio does not hold
                up the speech queue.

Keys and clicks go through XTEST (xdotool without --window), as a keyboard and
mouse would send them. Screenshots of every step land in the artifacts folder.
Standard library only; the tools it runs are listed in scripts/install-deps.sh.
"""

import argparse
import array
import hashlib
import math
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

# What a fresh installation shows and says (the program's own defaults).
PRICE_DEFAULT_ROWS = [
    ("text", "欢迎光临，本店周年庆特大优惠，优惠信息如下"),
    ("goods", "西瓜", "1.98", "一斤"),
    ("goods", "哈密瓜", "2.48", "一斤"),
    ("text", "延时5秒"),
]
# The sentences the price tab speaks for those rows; the pause row is a wait,
# not speech, so it has no cache file.
PRICE_DEFAULT_SENTENCES = [
    "欢迎光临，本店周年庆特大优惠，优惠信息如下",
    "西瓜1块9毛8一斤",
    "哈密瓜两块4毛8一斤",
]
TEXT_DEFAULT_ROWS = [
    "各位同事早上好，我们的超市马上就要开始营业了，请大家做好准备",
    "欢迎光临Fenwarde超市，为感谢新老客户，现推出店庆活动，欢迎选购",
    "各位同事辛苦了!今天我们的营业时间就要到了，请大家做好准备",
]
TYPED_SENTENCE = "各位顾客请注意，今天苹果特价，每斤三块五毛，欢迎选购"
# The text tab speaks a row with this suffix, and the cache is keyed by what is spoken.
TEXT_SPOKEN_SUFFIX = ", ."
EDITED_PRICE = "3.5"

SPEECH_RMS = 0.01    # espeak speech on the sink measures about 0.1
SILENCE_RMS = 0.002  # the null sink's monitor delivers exact zeros when idle
WINDOW_TIMEOUT = 20
SPEECH_TIMEOUT = 30
# A second of silence must be heard this soon after a pause key: well before
# the row being spoken would have ended on its own.
PAUSE_TIMEOUT = 2.5


class Failure(Exception):
    pass


def log(message):
    print(message, flush=True)


def wait_for(what, condition, timeout, poll=0.05):
    """Polls `condition` until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(poll)


def md5_name(text):
    # The program runs with a UTF-8 system code page on Linux.
    return hashlib.md5(text.encode("utf-8")).hexdigest() + ".wav"


def is_lit(r, g, b):
    """The button of the current state gets the background 00FF00, which the
    style draws as a gradient of greens; the other button's DFF7F3 is a pale
    grey-green."""
    return g >= 200 and g - max(r, b) >= 60


def run(args, timeout=15, **kwargs):
    try:
        return subprocess.run(args, check=True, timeout=timeout, capture_output=True, **kwargs)
    except subprocess.CalledProcessError as error:
        raise Failure("%s failed: %s" % (" ".join(args), error.stderr.decode(errors="replace").strip()))
    except subprocess.TimeoutExpired:
        raise Failure("%s did not finish within %d s" % (" ".join(args), timeout))


def sox_rms(path):
    out = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True, timeout=30)
    match = re.search(r"RMS\s+amplitude:\s+([0-9.eE+-]+)", out.stderr)
    if not match:
        raise Failure("sox could not measure %s: %s" % (path, out.stderr.strip()))
    return float(match.group(1))


def wav_header(data_bytes, rate=16000):
    return (b"RIFF" + struct.pack("<I", data_bytes + 36) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) +
            b"data" + struct.pack("<I", data_bytes))


def check_cached_wav(path):
    """A cached speech file has the canonical 16 kHz mono header and holds
    exactly the audio its header announces."""
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) <= 44 or blob[:4] != b"RIFF" or blob[8:16] != b"WAVEfmt ":
        raise Failure("%s is not a WAV file" % path)
    fmt = struct.unpack("<IHHIIHH", blob[16:36])
    if fmt != (16, 1, 1, 16000, 32000, 2, 16) or blob[36:40] != b"data":
        raise Failure("%s has the header %r, not 16 kHz mono 16-bit PCM" % (path, fmt))
    riff, = struct.unpack("<I", blob[4:8])
    data, = struct.unpack("<I", blob[40:44])
    if data != len(blob) - 44 or riff != data + 36:
        raise Failure("%s: header sizes %d/%d for %d audio bytes" % (path, riff, data, len(blob) - 44))


# ------------------------------------------------------------------ X server

class Screen:
    """A private Xvfb on a free display."""

    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.shots = 0
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                os.close(read_end)
                self.stop()
                raise Failure("Xvfb did not start: %s" % self.process.stderr.read().decode(errors="replace"))
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.stop()
            raise Failure("Xvfb gave no display number")
        self.display = ":" + number.decode().strip()

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def map_characters(self, text):
        """Puts every non-ASCII character of `text` on a key of its own.

        xdotool types a character missing from the keymap by remapping a spare
        key for a moment; a program that reads the key event after the mapping
        moved on (a busy machine) gets another character or none. With the
        characters mapped before the program starts, typing remaps nothing."""
        table = run(["xmodmap", "-pke"], env=self.env()).stdout.decode()
        spare = []
        for line in table.splitlines():
            number, _, symbols = line.partition("=")
            symbols = symbols.split()
            # Keys without symbols, or the multimedia keys no test presses.
            if not symbols or symbols[0].startswith("XF86"):
                spare.append(int(number.split()[1]))
        wanted = sorted({c for c in text if ord(c) > 0x7F})
        if len(wanted) > len(spare):
            raise Failure("only %d spare keys for %d characters" % (len(spare), len(wanted)))
        expressions = []
        for keycode, char in zip(spare, wanted):
            expressions += ["-e", "keycode %d = U%04X" % (keycode, ord(char))]
        run(["xmodmap", *expressions], env=self.env())

    def xdotool(self, *args, timeout=10):
        return run(["xdotool", *args], timeout=timeout, env=self.env()).stdout.decode()

    def screenshot(self, name):
        self.shots += 1
        path = os.path.join(self.artifacts, "%02d-%s.png" % (self.shots, name))
        subprocess.run(["import", "-window", "root", path], env=self.env(), timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def pixels(self):
        """The whole screen as (width, height, RGB bytes)."""
        ppm = run(["import", "-window", "root", "-depth", "8", "ppm:-"], timeout=30, env=self.env()).stdout
        # Binary PPM: "P6", width, height, maximum value, each followed by white space.
        fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        width, height = int(fields.group(1)), int(fields.group(2))
        return width, height, ppm[fields.end():]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# ------------------------------------------------------------------ sound

class Recorder:
    """Records the null sink's monitor; the recording can be read while it grows."""

    RATE = 16000

    def __init__(self, path):
        self.path = path
        self.process = subprocess.Popen(
            ["parecord", "--latency-msec=20", "-d", "ci.monitor", "--file-format=wav",
             "--format=s16le", "--rate=%d" % self.RATE, "--channels=1", path],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # The monitor delivers nothing for a while after connecting: act only
        # once audio flows, so the recording covers what follows.
        def flowing():
            if self.process.poll() is not None:
                raise Failure("parecord ended: %s" % self.process.stderr.read().decode(errors="replace"))
            return self.seconds() > 0.1

        wait_for("the sink monitor to deliver audio", flowing, 10)

    def _samples(self):
        try:
            with open(self.path, "rb") as f:
                blob = f.read()
        except FileNotFoundError:
            return array.array("h")
        start = blob.find(b"data", 12, 200)
        if start < 0:
            return array.array("h")
        body = blob[start + 8:]
        samples = array.array("h")
        samples.frombytes(body[:len(body) - len(body) % 2])
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def seconds(self):
        return len(self._samples()) / self.RATE

    def rms_of_last(self, seconds):
        samples = self._samples()
        tail = samples[-int(seconds * self.RATE):]
        if len(tail) < int(seconds * self.RATE):
            return None
        return (sum(s * s for s in tail) / len(tail)) ** 0.5 / 32768.0

    def wait_sound(self, what, timeout):
        wait_for(what, lambda: (self.rms_of_last(0.1) or 0) > SPEECH_RMS, timeout)

    def wait_silence(self, what, seconds, timeout):
        """Waits until the last `seconds` were silent; returns how long that took."""
        started = time.monotonic()

        def silent():
            rms = self.rms_of_last(seconds)
            return rms is not None and rms < SILENCE_RMS

        wait_for(what, silent, timeout, poll=0.1)
        return time.monotonic() - started - seconds

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return sox_rms(self.path)


def require_sound_server():
    if not os.environ.get("PULSE_SERVER"):
        raise Failure("PULSE_SERVER is not set: run this test under scripts/with-sound.sh "
                      "(make test does), which starts the PulseAudio server with the sink 'ci'")
    sources = subprocess.run(["pactl", "list", "short", "sources"], capture_output=True, text=True,
                             timeout=15)
    if sources.returncode != 0 or "ci.monitor" not in sources.stdout:
        raise Failure("the PulseAudio server at %s has no source ci.monitor: %s"
                      % (os.environ["PULSE_SERVER"], (sources.stderr or sources.stdout).strip()))


# ------------------------------------------------------------------ the program

class Session:
    """One program folder with its own data, cache, home and current directory."""

    def __init__(self, root, name, binaries, screen):
        self.name = name
        self.screen = screen
        self.base = os.path.join(root, name)
        self.program_dir = os.path.join(self.base, "program")
        self.data_home = os.path.join(self.base, "data")
        self.temp = os.path.join(self.base, "tmp")
        self.home = os.path.join(self.base, "home")
        self.cwd = os.path.join(self.base, "cwd")
        for d in (self.program_dir, self.data_home, self.temp, self.home, self.cwd):
            os.makedirs(d)
        for binary in binaries:
            shutil.copy2(binary, self.program_dir)
        self.data_dir = os.path.join(self.data_home, "Quorvane")
        self.cache_dir = os.path.join(self.temp, "Quorvane")
        self.log_path = os.path.join(self.program_dir, "ostrevan.log")
        self.output_path = os.path.join(self.base, "output.txt")
        self.process = None
        self.window = None
        self.recorders = []

    def data_file(self, name):
        if name == "settings.xml":
            return os.path.join(self.program_dir, name)
        return os.path.join(self.data_dir, name)

    def log_text(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    def cache_files(self):
        try:
            return sorted(n for n in os.listdir(self.cache_dir) if n.endswith(".wav"))
        except FileNotFoundError:
            return []

    def start(self):
        env = dict(self.screen.env(), XDG_DATA_HOME=self.data_home, TMPDIR=self.temp,
                   HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8", LANG="C.UTF-8")
        self.output = open(self.output_path, "wb")
        self.process = subprocess.Popen([os.path.join(self.program_dir, "ostrevan")], cwd=self.cwd,
                                        env=env, stdout=self.output, stderr=subprocess.STDOUT)

        def window():
            if self.process.poll() is not None:
                raise Failure("ostrevan ended at start with code %s" % self.process.returncode)
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvane"],
                                   capture_output=True, text=True, env=self.screen.env(), timeout=10)
            ids = found.stdout.split()
            return ids[0] if ids else None

        self.window = wait_for("the main window to appear", window, WINDOW_TIMEOUT, poll=0.1)
        self.focus()

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def focus(self):
        # No window manager runs: give the window the keyboard focus directly.
        self.screen.xdotool("windowfocus", "--sync", self.window)

    def geometry(self):
        out = self.screen.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def key(self, *keys):
        self.screen.xdotool("key", "--delay", "40", *keys)

    def type(self, text):
        self.screen.xdotool("type", "--delay", "40", text, timeout=60)

    def click(self, dx, dy, repeat=1):
        """Clicks at a point given relative to the window's top left corner."""
        x, y, _, _ = self.geometry()
        self.screen.xdotool("mousemove", "--sync", str(x + dx), str(y + dy))
        self.screen.xdotool("click", "--repeat", str(repeat), "--delay", "80", "1")

    def lit_buttons(self):
        """Which of the two buttons under the tab page carries the lit colour."""
        x, y, w, h = self.geometry()
        width, _, rgb = self.screen.pixels()

        def count(left, right):
            n = 0
            for row in range(y + h - 45, y + h):
                line = rgb[(row * width + x + left) * 3:(row * width + x + right) * 3]
                n += sum(1 for i in range(0, len(line), 3) if is_lit(*line[i:i + 3]))
            return n

        buttons = set()
        if count(0, w // 3) > 200:
            buttons.add("play")
        if count(w - w // 3, w) > 200:
            buttons.add("pause")
        return buttons

    def terminate(self, timeout=15):
        """Ends the program as a shutdown of the PC does; returns the exit code."""
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("ostrevan did not quit within %d s of SIGTERM" % timeout)
        self.output.close()
        return code

    def record(self, name):
        """Starts recording the sink into this session's folder."""
        self.recorders.append(Recorder(os.path.join(self.base, name + ".wav")))
        return self.recorders[-1]

    def kill(self):
        for recorder in self.recorders:
            if recorder.process.poll() is None:
                recorder.process.kill()
                recorder.process.wait()
        if self.alive():
            self.process.kill()
            self.process.wait()

    def keep_evidence(self, artifacts):
        target = os.path.join(artifacts, self.name)
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        for path in (self.log_path, self.output_path):
            if os.path.exists(path):
                shutil.copy2(path, target)
        if os.path.isdir(self.data_dir):
            shutil.copytree(self.data_dir, os.path.join(target, "data"))
        log("  evidence of %s kept in %s" % (self.name, target))


def read_text_list(path):
    root = ET.parse(path).getroot()
    return root.get("recycle"), [r.text or "" for r in root]


def read_price_list(path):
    root = ET.parse(path).getroot()
    rows = []
    for r in root:
        if "text" in r.attrib:
            rows.append(("text", r.get("text")))
        else:
            rows.append(("goods", r.get("name"), r.get("price"), r.get("unit")))
    return root.get("recycle"), rows


# ------------------------------------------------------------------ scenarios

def fresh_start(root, binaries, screen, artifacts, figures):
    s = Session(root, "fresh", binaries, screen)
    try:
        s.start()
        screen.screenshot("fresh-start")
        price_names = {md5_name(t) for t in PRICE_DEFAULT_SENTENCES}

        # Alt+P: the price tab is the one shown at start.
        recorder = s.record("price")
        pressed = time.monotonic()
        s.key("alt+p")
        recorder.wait_sound("price speech on the sink", SPEECH_TIMEOUT)
        figures["Alt+P to sound on the sink (s)"] = time.monotonic() - pressed
        if "play" not in s.lit_buttons():
            screen.screenshot("price-not-lit")
            raise Failure("the price tab's play button is not lit while it speaks")
        screen.screenshot("price-playing")
        wait_for("the cache files of the three spoken price rows",
                 lambda: len(s.cache_files()) >= len(price_names), SPEECH_TIMEOUT)
        figures["Alt+P to the three price cache files (s)"] = time.monotonic() - pressed

        # Alt+Q early in the third row (about 2 s of speech) cuts it: silence
        # follows at once, long before the row would have ended.
        recorder.wait_sound("the third price row on the sink", SPEECH_TIMEOUT)
        s.key("alt+q")
        figures["price pause to silence (s)"] = recorder.wait_silence(
            "silence right after pausing the price tab", 1.0, PAUSE_TIMEOUT)
        screen.screenshot("price-paused")
        if set(s.cache_files()) != price_names:
            raise Failure("the cache holds %s, expected exactly %s (the pause row is no speech)"
                          % (s.cache_files(), sorted(price_names)))
        for name in price_names:
            check_cached_wav(os.path.join(s.cache_dir, name))
        rms = recorder.stop()
        log("  price tab: RMS %.3f on the sink" % rms)
        if rms < SPEECH_RMS:
            raise Failure("no speech reached the sink from the price tab (RMS %.4f)" % rms)
        if s.lit_buttons() != {"pause"}:
            screen.screenshot("price-pause-not-lit")
            raise Failure("after Alt+Q the price tab lights %s, not the pause button" % s.lit_buttons())

        # A new price for 西瓜: double-click its price cell, type, Enter. The
        # cell sits in the second table row, in the price column.
        _, _, width, _ = s.geometry()
        s.click(width - 132, 108, repeat=2)
        s.key("ctrl+a")
        s.type(EDITED_PRICE)
        s.key("Return")
        screen.screenshot("price-edited")

        # The text tab: click its tab, click the entry line, type, Enter.
        _, _, width, height = s.geometry()
        s.click(width // 8, 15)
        s.click(width // 2, height - 54)
        s.type(TYPED_SENTENCE)
        screen.screenshot("text-typed")
        recorder = s.record("text")
        typed_name = md5_name(TYPED_SENTENCE + TEXT_SPOKEN_SUFFIX)
        s.key("Return")
        wait_for("the typed sentence's cache file", lambda: typed_name in s.cache_files(), SPEECH_TIMEOUT)
        check_cached_wav(os.path.join(s.cache_dir, typed_name))
        recorder.wait_sound("the typed sentence on the sink", SPEECH_TIMEOUT)
        s.key("alt+q")
        figures["text pause to silence (s)"] = recorder.wait_silence(
            "silence right after pausing the text tab", 1.0, PAUSE_TIMEOUT)
        rms = recorder.stop()
        log("  text tab: RMS %.3f on the sink" % rms)
        if rms < SPEECH_RMS:
            raise Failure("no speech reached the sink from the text tab (RMS %.4f)" % rms)
        if s.lit_buttons() != {"pause"}:
            screen.screenshot("text-pause-not-lit")
            raise Failure("after Alt+Q the text tab lights %s, not the pause button" % s.lit_buttons())
        screen.screenshot("text-paused")
        if set(s.cache_files()) != price_names | {typed_name}:
            raise Failure("the cache holds %s after the typed sentence" % s.cache_files())

        # Quit as a shutdown does: the lists are written once more on the way out.
        started = time.monotonic()
        code = s.terminate()
        figures["SIGTERM to exit (s)"] = time.monotonic() - started
        if code != 0:
            raise Failure("ostrevan exited with %d after SIGTERM" % code)
        if "signal 15 received, quitting" not in s.log_text():
            raise Failure("the log does not record the SIGTERM")

        recycle, rows = read_text_list(s.data_file("SimpleMode.xml"))
        if rows != TEXT_DEFAULT_ROWS + [TYPED_SENTENCE] or recycle != "false":
            raise Failure("SimpleMode.xml holds recycle=%s %s" % (recycle, rows))
        recycle, rows = read_price_list(s.data_file("price.xml"))
        expected = list(PRICE_DEFAULT_ROWS)
        expected[1] = ("goods", "西瓜", EDITED_PRICE, "一斤")
        if rows != expected or recycle != "true":
            raise Failure("price.xml holds recycle=%s %s" % (recycle, rows))
    except Exception:
        screen.screenshot("fresh-failed")
        s.keep_evidence(artifacts)
        raise
    finally:
        s.kill()


# Valid files of each kind, so that a truncated copy is what a crash or a full
# disk leaves of a real list.
GOOD_FILES = {
    "SimpleMode.xml": ('<records recycle="true">\n'
                       '    <record>早上好，本店今天九点开门营业</record>\n'
                       '    <record>延时10秒</record>\n'
                       '    <record>鸡蛋每斤五块八毛，欢迎选购</record>\n'
                       '</records>\n'),
    "price.xml": ('<PriceRecords recycle="false">\n'
                  '    <record text="今日特价"/>\n'
                  '    <record name="鸡蛋" price="5.80" unit="一斤"/>\n'
                  '    <record name="牛奶" price="3.50" unit="一个"/>\n'
                  '</PriceRecords>\n'),
    "timer.xml": ('<TimerRecords>\n'
                  '    <record title="开门通知" start="08:00" end="2s">早上好，本店开始营业</record>\n'
                  '    <record title="打烊通知" start="21:30" end="3s">本店即将打烊，请抓紧时间选购</record>\n'
                  '</TimerRecords>\n'),
    "settings.xml": ('<settings yusheng="xf_xiaoyan" speed="8" volume="9">\n'
                     '    <priceScreen fontSize="20" titleBGColor="red" titleColor="white" '
                     'priceBgColor="black" priceColor="yellow" pageTime="10"/>\n'
                     '    <musicConfig musicVol="40" musicPlayType="0" musicStartType="0" '
                     'smallWhenPlaying="1"/>\n'
                     '</settings>\n'),
}


def damaged_bytes(name, kind):
    good = GOOD_FILES[name].encode("utf-8")
    if kind == "truncated":
        return good[:len(good) * 3 // 5]
    if kind == "garbage":
        # What a crash can leave: a zeroed first block, then anything.
        return b"\x00" * 16 + random.Random(name).randbytes(400)
    return b""


# What the log must say about each kind of damage (the loaders' own words).
LOG_LINES = {
    ("SimpleMode.xml", "damaged"): r"SimplePlay::LoadFile\(\) \] parse SimpleMode\.xml file failed",
    ("SimpleMode.xml", "empty"): r"SimplePlay::LoadFile\(\) \] no records",
    ("price.xml", "damaged"): r"PriceMode::LoadFile\(\) \] parse price\.xml file failed",
    ("price.xml", "empty"): r"PriceMode::LoadFile\(\) \] no records",
    ("timer.xml", "damaged"): r"parse file\(\S*/timer\.xml\) failed",
    ("timer.xml", "empty"): r"parse file\(\S*/timer\.xml\) failed",
    ("settings.xml", "damaged"): r"parse settings\.xml file failed",
    ("settings.xml", "empty"): r"Settings::Load\(\) \] no settings",
}

KINDS = ["truncated", "garbage", "empty"]
FILES = ["SimpleMode.xml", "price.xml", "timer.xml", "settings.xml"]


def damaged_start(root, binaries, screen, artifacts, run_number):
    """Each run gives every file another kind of damage, so that over three
    runs each file meets each kind once."""
    damage = {name: KINDS[(run_number + i) % len(KINDS)] for i, name in enumerate(FILES)}
    s = Session(root, "damaged-%d" % run_number, binaries, screen)
    log("  run %d: %s" % (run_number, ", ".join("%s %s" % kv for kv in damage.items())))
    try:
        os.makedirs(s.data_dir)
        originals = {}
        for name, kind in damage.items():
            originals[name] = damaged_bytes(name, kind)
            with open(s.data_file(name), "wb") as f:
                f.write(originals[name])

        s.start()
        screen.screenshot("damaged-%d" % run_number)
        for name, kind in damage.items():
            pattern = LOG_LINES[(name, "empty" if kind == "empty" else "damaged")]
            wait_for("the log to report the %s %s" % (kind, name),
                     lambda: re.search(pattern, s.log_text()), 5)
        if not s.alive():
            raise Failure("ostrevan ended with damaged data files")
        code = s.terminate()
        if code != 0:
            raise Failure("ostrevan exited with %d after SIGTERM with damaged data" % code)

        for name, kind in damage.items():
            original = originals[name]
            folder = os.path.dirname(s.data_file(name))
            copies = [n for n in os.listdir(folder) if n.startswith(name + ".damaged-")]
            if not original:
                continue  # an empty file holds nothing to keep
            kept = [n for n in copies if open(os.path.join(folder, n), "rb").read() == original]
            if len(kept) != 1:
                raise Failure("%s (%s): expected one copy with the original bytes, found %s"
                              % (name, kind, copies))
        # The lists the program wrote on the way out are well-formed again.
        for name in ("SimpleMode.xml", "price.xml"):
            ET.parse(s.data_file(name))
    except Exception:
        screen.screenshot("damaged-%d-failed" % run_number)
        s.keep_evidence(artifacts)
        raise
    finally:
        s.kill()


def lying_cache(root, binaries, screen, artifacts, figures):
    """A cached WAV of the first price row claims an hour of audio but holds
    half a second of tone; the next row must follow within seconds."""
    s = Session(root, "lying-wav", binaries, screen)
    try:
        os.makedirs(s.cache_dir)
        rate = 16000
        tone = array.array("h", (int(9000 * math.sin(2 * math.pi * 440 * i / rate))
                                 for i in range(rate // 2)))
        if sys.byteorder != "little":
            tone.byteswap()
        lying = wav_header(3600 * 32000) + tone.tobytes()
        lying_path = os.path.join(s.cache_dir, md5_name(PRICE_DEFAULT_SENTENCES[0]))
        with open(lying_path, "wb") as f:
            f.write(lying)

        s.start()
        recorder = s.record("lying")
        pressed = time.monotonic()
        s.key("alt+p")
        second = md5_name(PRICE_DEFAULT_SENTENCES[1])
        wait_for("the second price row after the lying WAV", lambda: second in s.cache_files(), 8)
        figures["lying WAV: Alt+P to the next row's file (s)"] = time.monotonic() - pressed
        recorder.wait_sound("the second price row on the sink", SPEECH_TIMEOUT)
        screen.screenshot("lying-wav-next-row")
        recorder.stop()
        # The first row really came from the lying file, not from a new synthesis.
        with open(lying_path, "rb") as f:
            if f.read() != lying:
                raise Failure("the lying WAV was replaced, so it was never played")
        if s.terminate() != 0:
            raise Failure("ostrevan did not quit cleanly after the lying WAV")
    except Exception:
        screen.screenshot("lying-wav-failed")
        s.keep_evidence(artifacts)
        raise
    finally:
        s.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ostrevan", required=True)
    parser.add_argument("--murrowin", required=True)
    parser.add_argument("--artifacts", required=True, help="folder for screenshots and evidence")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folders")
    args = parser.parse_args()

    for tool in ("Xvfb", "xdotool", "xmodmap", "import", "parecord", "pactl", "sox"):
        if not shutil.which(tool):
            raise Failure("%s is not installed (scripts/install-deps.sh installs it)" % tool)
    require_sound_server()
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)

    figures = {}
    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="ostrevan-acceptance-")
    screen = Screen(args.artifacts)
    try:
        screen.map_characters(TYPED_SENTENCE)
        binaries = [args.ostrevan, args.murrowin]
        log("fresh start")
        fresh_start(root, binaries, screen, args.artifacts, figures)
        log("damaged data files")
        for run_number in range(len(KINDS)):
            damaged_start(root, binaries, screen, args.artifacts, run_number)
        log("lying cache file")
        lying_cache(root, binaries, screen, args.artifacts, figures)
    finally:
        screen.stop()
        if args.keep:
            log("temporary folders kept in %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    for name, value in figures.items():
        log("  %s: %.2f" % (name, value))
    log("all passed in %.1f s; screenshots in %s" % (time.monotonic() - started, args.artifacts))


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr, flush=True)
        sys.exit(1)
