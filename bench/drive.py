#!/usr/bin/env python3
"""Drives DAWNDUSK in the harness's pseudo-terminal under a profiler.

    bench/drive.py BUILD KEY PRESSES [--script SCRIPT] [WRAPPER...]

Writes the collection pty_bench.py writes (with --script, its page of 300
lines in that script, as pty_bench.py --script writes it), starts BUILD/dawndusk (through
WRAPPER when given, e.g. valgrind --tool=callgrind or strace -c), waits for
the first screen, presses KEY (down or pgdn) PRESSES times, each after the
answer to the one before, and ends the program with SIGTERM. The cost of a
key is the difference between a run of N presses and one of 0.
"""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_bench  # noqa: E402


def main():
    if len(sys.argv) < 4 or sys.argv[2] not in pty_bench.KEYS:
        sys.exit(__doc__)
    build, key, presses, wrapper = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    lines = pty_bench.make_lines(600)
    if wrapper[:1] == ["--script"] and len(wrapper) >= 2:
        lines, wrapper = pty_bench.make_lines(300, wrapper[1]), wrapper[2:]
    setup = pty_bench.Setup(build, lines, 0.01)
    try:
        p = pty_bench.Pty(wrapper + [setup.binary], setup.env(setup.dir), setup.dir)
        p.wait_for(b"TOPICS:", timeout=60)
        p.settle(0.5)
        for _ in range(presses):
            p.key(key, pty_bench.KEYS)
            p.answer(first=2.0)
        os.killpg(p.proc.pid, signal.SIGTERM)
        p.proc.wait()
        os.close(p.master)
    finally:
        setup.remove()


if __name__ == "__main__":
    main()
