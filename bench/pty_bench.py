#!/usr/bin/env python3
"""Side-by-side figures for DAWNDUSK and less in a pseudo-terminal of 80 x 25.

Both programs show the same lines: DAWNDUSK as today's reading in a
collection written to a temporary folder, less as a plain file. Runs are interleaved, repeated, and reported as medians with the ratio
DAWNDUSK / less.

Bytes and latency of a key are those of the burst of output that answers
it (see Pty.answer), so DAWNDUSK's clock, drawn once a second whether keys
come or not, is not counted against a key.

usage: pty_bench.py BUILD_DIR [--repeat N] [--idle SECONDS] [--presses N] [--down-presses N]
"""
import argparse
import unicodedata
import fcntl
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
KEYS = {"down": b"\x1b[B", "pgdn": b"\x1b[6~"}
# less is given its own one-letter commands for the same moves, so that its
# figures hold only the redraw (with arrow keys it echoes the partial escape
# sequence on its prompt line first).
LESS_KEYS = {"down": b"j", "pgdn": b"f"}
CLK = os.sysconf("SC_CLK_TCK")


def todays_topic():
    """The number and file of the reading DAWNDUSK opens on now."""
    now = time.localtime()
    topic = 27600 + 200 * (now.tm_mon - 1) + (100 if now.tm_hour >= 14 else 0) + now.tm_mday
    if now.tm_mday > 15:
        topic += 35
    return topic, "T%05d" % (topic // 50 * 50)


# The words of a page in each script the harness can write; a Chinese
# character takes two cells, so a line holds half as many of them.
WORDS = {
    "latin": ("morning evening light quiet window river stone garden lamp road "
              "bread letter season harbour candle meadow").split(),
    "cyrillic": ("утро вечер свет тихий окно река камень сад лампа дорога "
                 "хлеб письмо время гавань свеча луг").split(),
    "chinese": "早上 晚上 光 安静 窗户 河流 石头 花园 灯 道路 面包 信 季节 港口 蜡烛 草地".split(),
}
LINE_CELLS = 76
# The large topic file of the start-up figure, and where today's topic
# stands in it.
LARGE_LINES = 20000
LARGE_PLACES = ("first", "last")


def cells(text):
    return sum(2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1 for ch in text)


def make_lines(count, script="latin"):
    words = WORDS[script]
    lines = []
    for i in range(count):
        text = f"{i:5d} " + " ".join(words[(i * 7 + k * 3) % len(words)] for k in range(9))
        while cells(text) > LINE_CELLS:
            text = text[:-1]
        lines.append(text.rstrip())
    return lines


class Pty:
    """A program running in its own pseudo-terminal."""

    def __init__(self, argv, env, cwd):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.start = time.monotonic()
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
                                     start_new_session=True)
        os.close(slave)
        self.output = bytearray()

    def read_for(self, seconds):
        """Reads whatever comes for the given time; returns the bytes."""
        got = bytearray()
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                got += chunk
        self.output += got
        return got

    def wait_for(self, marker, timeout=10.0):
        """Reads until marker has appeared; returns the time it appeared."""
        end = time.monotonic() + timeout
        while marker not in self.output:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"timed out waiting for {marker!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                chunk = os.read(self.master, 65536)
                if not chunk:
                    raise RuntimeError("program ended")
                self.output += chunk
        return time.monotonic()

    def settle(self, quiet=0.15, timeout=5.0):
        """Reads until no byte came for `quiet` seconds. Returns (bytes, time
        of the last byte)."""
        got = bytearray()
        last = time.monotonic()
        end = last + timeout
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], quiet)
            if not ready:
                break
            chunk = os.read(self.master, 65536)
            if not chunk:
                break
            got += chunk
            last = time.monotonic()
        self.output += got
        return got, last

    def answer(self, gap=0.02, quiet=0.08, first=0.2):
        """Reads the burst of output that answers a key: from its first byte
        until no byte came for `gap` seconds. Then reads on until no byte came
        for `quiet` seconds, so the next key starts on a quiet terminal; what
        comes in that time (DAWNDUSK's clock, once a second) is not part of
        the answer. A key that is not answered within `first` seconds (a page
        down at the end of the text) gives no bytes. Returns (answer bytes,
        time of its last byte)."""
        got = bytearray()
        last = None
        while True:
            ready, _, _ = select.select([self.master], [], [], gap if got else first)
            if not ready:
                break
            chunk = os.read(self.master, 65536)
            if not chunk:
                break
            got += chunk
            last = time.monotonic()
        self.output += got
        self.settle(quiet)
        return got, last

    def send(self, data):
        os.write(self.master, data)

    def key(self, name, keys):
        self.send(keys[name])

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK

    def peak_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        os.close(self.master)


class Setup:
    def __init__(self, build, lines, big_mb):
        self.dir = tempfile.mkdtemp(prefix="dawndusk-bench-")
        self.binary = os.path.join(self.dir, "dawndusk")
        shutil.copy(os.path.join(build, "dawndusk"), self.binary)
        topics = os.path.join(self.dir, "BIBLE", "TOPICS27")
        os.makedirs(topics)
        self.lines = lines
        topic, name = todays_topic()
        with open(os.path.join(topics, name), "w", encoding="utf-8") as f:
            f.write(f"{topic} bench\n")
            for line in lines:
                f.write(" " + line + "\n")
        self.text = os.path.join(self.dir, "text.txt")
        with open(self.text, "w", encoding="utf-8") as f:
            for line in lines:
                f.write(" " + line + "\n")
        # The big collection: 2 MB of other topics before the wanted one.
        self.big_dir = os.path.join(self.dir, "big")
        big_topics = os.path.join(self.big_dir, "BIBLE", "TOPICS27")
        os.makedirs(big_topics)
        filler = make_lines(400)
        self.big_text = os.path.join(self.dir, "big.txt")
        with open(os.path.join(big_topics, name), "w", encoding="utf-8") as f, open(self.big_text, "w", encoding="utf-8") as plain:
            size, n = 0, 0
            while size < big_mb * 1024 * 1024:
                header = f"{topic + 1 + n % 40} filler\n"
                f.write(header)
                plain.write(header)
                for line in filler:
                    f.write(" " + line + "\n")
                    plain.write(" " + line + "\n")
                    size += len(line) + 2
                n += 1
            f.write(f"{topic} wanted\n")
            plain.write(f"{topic} wanted\n")
            for line in lines[:30]:
                f.write(" " + line + "\n")
                plain.write(" " + line + "\n")
        # The large topic file: 20,000 lines, today's topic (the page)
        # first or last among 400-line topics; less opens the same file.
        self.large = {}
        for where in LARGE_PLACES:
            root = os.path.join(self.dir, "large-" + where)
            large_topics = os.path.join(root, "BIBLE", "TOPICS27")
            os.makedirs(large_topics)
            path = os.path.join(large_topics, name)
            self.large[where] = (root, path)
            wanted = [f"{topic} wanted"] + [" " + line for line in lines]
            others, n = [], 0
            while len(others) + len(wanted) < LARGE_LINES:
                others.append(f"{topic + 1 + n % 40} filler")
                others += [" " + line for line in filler]
                n += 1
            # The other topics are cut, never the wanted one, whatever the
            # length of its page.
            others = others[:LARGE_LINES - len(wanted)]
            body = wanted + others if where == "first" else others + wanted
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(body) + "\n")
        self.large_name = name.encode()
        # What each program shows last on its first screen of that topic:
        # DAWNDUSK its first page, less +G the end of the text.
        self.big_marker = {"dawndusk": lines[23][6:40].encode(), "less": lines[29][6:40].encode()}

    def env(self, drive):
        env = {k: v for k, v in os.environ.items() if not k.startswith("FAKETIME")}
        env.update(TERM="xterm-256color", DAWNDUSK_DRIVE_C=drive, DAWNDUSK_MOUSE="0", LESS="", LESSHISTFILE="-")
        return env

    def dawndusk(self, big=False):
        argv = [self.binary]
        return Pty(argv, self.env(self.big_dir if big else self.dir), self.dir)

    def less(self, pipe=False, path=None):
        if path is not None:
            argv = ["less", path]
        elif pipe:
            argv = ["sh", "-c", f"cat '{self.big_text}' | less +G"]
        else:
            argv = ["less", self.text]
        return Pty(argv, self.env(self.dir), self.dir)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def first_screen(setup, which):
    """Seconds from start to the first full screen."""
    if which == "dawndusk":
        p = setup.dawndusk()
        t = p.wait_for(b"TOPICS:")
    else:
        p = setup.less()
        t = p.wait_for(b"text.txt")
    p.settle(0.05)
    p.close()
    return t - p.start


def big_start(setup, which):
    """Seconds until the wanted topic at the end of 2 MB is on the screen."""
    marker = setup.big_marker[which]
    p = setup.dawndusk(big=True) if which == "dawndusk" else setup.less(pipe=True)
    t = p.wait_for(marker, timeout=30)
    p.close()
    return t - p.start


def large_start(setup, which, where):
    """Seconds from start to the first screen of the large topic file: for
    DAWNDUSK today's topic in it, for less the file's first page."""
    root, path = setup.large[where]
    if which == "dawndusk":
        p = Pty([setup.binary], setup.env(root), setup.dir)
        t = p.wait_for(b"TOPICS:")
    else:
        p = setup.less(path=path)
        t = p.wait_for(setup.large_name)
    p.settle(0.05)
    p.close()
    return t - p.start


def keys(setup, which, key, presses):
    """Average bytes per press and the latencies of each press."""
    p = setup.dawndusk() if which == "dawndusk" else setup.less()
    p.wait_for(b"TOPICS:" if which == "dawndusk" else b"text.txt")
    p.settle(0.3)
    total, latencies = 0, []
    for _ in range(presses):
        sent = time.monotonic()
        p.key(key, KEYS if which == "dawndusk" else LESS_KEYS)
        got, last = p.answer()
        total += len(got)
        if got:
            latencies.append(last - sent)
    p.close()
    return total / presses, latencies


SIZES = ((100, 30), (COLS, ROWS))


def resizes(setup, which, count):
    """Average bytes and the milliseconds of each repaint after the terminal
    took a new size, alternating between 100 x 30 and 80 x 25."""
    p = setup.dawndusk() if which == "dawndusk" else setup.less()
    p.wait_for(b"TOPICS:" if which == "dawndusk" else b"text.txt")
    p.settle(0.3)
    total, times = 0, []
    for n in range(count):
        columns, rows = SIZES[n % 2]
        sent = time.monotonic()
        fcntl.ioctl(p.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        # The program holds no controlling terminal here (a new session
        # given an open pseudo-terminal), so the signal is sent by hand.
        os.kill(p.proc.pid, signal.SIGWINCH)
        got, last = p.answer()
        total += len(got)
        if got:
            times.append(last - sent)
    p.close()
    return total / count, times


def idle(setup, which, seconds):
    p = setup.dawndusk() if which == "dawndusk" else setup.less()
    p.wait_for(b"TOPICS:" if which == "dawndusk" else b"text.txt")
    p.settle(0.3)
    before = p.cpu_seconds()
    p.read_for(seconds)
    used = p.cpu_seconds() - before
    peak = p.peak_kib()
    p.close()
    return used / seconds * 100.0, peak


def percentile(values, q):
    values = sorted(values)
    if not values:
        return float("nan")
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--presses", type=int, default=50)
    parser.add_argument("--down-presses", type=int, default=None,
                        help="Down presses, where the page holds more of them than of PgDn (default: --presses)")
    parser.add_argument("--script", choices=sorted(WORDS), default="latin",
                        help="the script of the page (latin: the ASCII page of every earlier figure)")
    args = parser.parse_args()
    for tool in ("less",):
        if not shutil.which(tool):
            sys.exit(f"pty_bench: {tool} is not installed")
    # 600 lines of another script would not fit the topic buffer: half as
    # many, and as many presses as keep PgDn inside them.
    setup = Setup(args.build, make_lines(600 if args.script == "latin" else 300, args.script), 2)
    rows = {}

    def add(name, unit, ours, theirs):
        rows.setdefault(name, (unit, [], []))
        rows[name][1].append(ours)
        rows[name][2].append(theirs)

    try:
        for _ in range(args.repeat):
            a = first_screen(setup, "dawndusk"); b = first_screen(setup, "less")
            add("start-up to first screen", "ms", a * 1000, b * 1000)
            a = big_start(setup, "dawndusk"); b = big_start(setup, "less")
            add("start-up, topic after 2 MB", "ms", a * 1000, b * 1000)
            for where in LARGE_PLACES:
                a = large_start(setup, "dawndusk", where); b = large_start(setup, "less", where)
                add(f"start-up, 20,000 lines, topic {where}", "ms", a * 1000, b * 1000)
            downs = args.down_presses or args.presses
            (da, la), (db, lb) = keys(setup, "dawndusk", "down", downs), keys(setup, "less", "down", downs)
            add("bytes per Down", "B", da, db)
            add("Down latency median", "ms", statistics.median(la) * 1000, statistics.median(lb) * 1000)
            add("Down latency p95", "ms", percentile(la, 0.95) * 1000, percentile(lb, 0.95) * 1000)
            (da, la), (db, lb) = keys(setup, "dawndusk", "pgdn", args.presses), keys(setup, "less", "pgdn", args.presses)
            add("bytes per PgDn", "B", da, db)
            add("PgDn latency median", "ms", statistics.median(la) * 1000, statistics.median(lb) * 1000)
            (da, ta), (db, tb) = resizes(setup, "dawndusk", 10), resizes(setup, "less", 10)
            add("bytes per resize repaint", "B", da, db)
            add("resize repaint median", "ms", statistics.median(ta) * 1000, statistics.median(tb) * 1000)
        (ca, pa), (cb, pb) = idle(setup, "dawndusk", args.idle), idle(setup, "less", args.idle)
        add(f"processor while idle {args.idle:g} s", "%", ca, cb)
        add("peak resident memory", "KiB", pa, pb)
    finally:
        setup.remove()

    print(f"{'figure':34} {'dawndusk':>12} {'less':>12} {'ratio':>8}")
    for name, (unit, ours, theirs) in rows.items():
        a, b = statistics.median(ours), statistics.median(theirs)
        ratio = a / b if b else float("inf")
        print(f"{name:34} {a:10.2f}{unit:>2} {b:10.2f}{unit:>2} {ratio:8.2f}")


if __name__ == "__main__":
    main()
