#!/usr/bin/env python3
"""Processor time DAWNDUSK spends on a key, its own and the kernel's for it
(the write to the terminal included), from /proc/PID/schedstat.

    bench/key_cpu.py ROUNDS BUILD...

Each round runs every build in turn through 24 presses of PgDn and 50 of
Down on pty_bench.py's page, each press after the answer to the one
before; the time the clock takes while idle (measured for a second first)
is taken off. Prints the medians over the rounds, in microseconds a key.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_bench  # noqa: E402


def on_processor_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def per_key_us(setup, key, presses):
    p = setup.dawndusk()
    try:
        p.wait_for(b"TOPICS:")
        p.settle(0.3)
        start, used = time.monotonic(), on_processor_ns(p.proc.pid)
        p.read_for(1.0)
        idle = (on_processor_ns(p.proc.pid) - used) / (time.monotonic() - start)
        start, used = time.monotonic(), on_processor_ns(p.proc.pid)
        for _ in range(presses):
            p.key(key, pty_bench.KEYS)
            p.answer(quiet=0.01)
        used = on_processor_ns(p.proc.pid) - used - idle * (time.monotonic() - start)
        return used / presses / 1000
    finally:
        p.close()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    rounds, builds = int(sys.argv[1]), sys.argv[2:]
    setups = {build: pty_bench.Setup(build, pty_bench.make_lines(600), 0.01) for build in builds}
    figures = {build: {"pgdn": [], "down": []} for build in builds}
    try:
        for _ in range(rounds):
            for build in builds:
                # 24 pages reach the end of the 600 lines and no further.
                figures[build]["pgdn"].append(per_key_us(setups[build], "pgdn", 24))
                figures[build]["down"].append(per_key_us(setups[build], "down", 50))
    finally:
        for setup in setups.values():
            setup.remove()
    print(f"{'build':30} {'us/PgDn':>9} {'us/Down':>9}")
    for build in builds:
        f = figures[build]
        print(f"{build:30} {statistics.median(f['pgdn']):9.1f} {statistics.median(f['down']):9.1f}")


if __name__ == "__main__":
    main()
