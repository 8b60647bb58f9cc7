#!/usr/bin/env python3
"""Writes what DAWNDUSK sends for each key of a fixed road through a page
of 600 lines, under a clock that stands still, so that two builds can be
compared byte for byte (cmp A B): a change that only makes the program
faster leaves every byte where it was.

    bench/key_bytes.py BUILD OUT [TERM [LOCALE]]

The lines are pty_bench.py's, with highlighted words, and every fifth one
holds code page 437 letters and lines, Cyrillic, Chinese (wide) and a
combining mark. TERM defaults to xterm-256color; LOCALE (C, C.UTF-8)
sets LC_ALL. Needs libfaketime.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_bench  # noqa: E402

KEYS = {"down": b"\x1b[B", "up": b"\x1b[A", "pgdn": b"\x1b[6~", "pgup": b"\x1b[5~",
        "home": b"\x1b[H", "end": b"\x1b[F", "right": b"\x1b[C", "left": b"\x1b[D"}
ROAD = (["down"] * 30 + ["pgdn"] * 8 + ["up"] * 12 + ["pgup"] * 3 + ["end", "up", "up", "pgup", "home"]
        + ["pgdn"] * 30 + ["home", "down", "down", "pgdn", "pgdn", "up", "right", "pgdn", "down", "left", "pgdn"])
FAKETIME_LIBRARIES = ("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                      "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                      "/usr/lib/faketime/libfaketime.so.1")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, out = sys.argv[1], sys.argv[2]
    term = sys.argv[3] if len(sys.argv) > 3 else "xterm-256color"
    library = next((path for path in FAKETIME_LIBRARIES if os.path.exists(path)), None)
    if library is None:
        sys.exit("key_bytes.py: libfaketime not found")
    lines = [line.replace("garden", "\\\\garden\\\\") for line in pty_bench.make_lines(600)]
    other = "%5d café ── Grüße │ москва 早上好 e\u0301t\u00e9 ░▒▓ end"
    lines = [other % i if i % 5 == 2 else line for i, line in enumerate(lines)]
    setup = pty_bench.Setup(build, lines, 0.01)
    env = setup.env(setup.dir)
    if len(sys.argv) > 4:
        env.update(LC_ALL=sys.argv[4], LANG=sys.argv[4])
    # The clock stands at the minute the page was written for, so that it
    # never draws in the middle of an answer.
    env.update(TERM=term, LD_PRELOAD=library, FAKETIME=time.strftime("%Y-%m-%d %H:%M:%S"))
    try:
        p = pty_bench.Pty([setup.binary], env, setup.dir)
        p.wait_for(b"TOPICS:", timeout=20)
        p.settle(0.3)
        with open(out, "wb") as f:
            for key in ROAD:
                p.send(KEYS[key])
                got, _ = p.answer(first=0.3)
                f.write(b"%s %d\n" % (key.encode(), len(got)) + bytes(got) + b"\n")
        p.close()
    finally:
        setup.remove()


if __name__ == "__main__":
    main()
