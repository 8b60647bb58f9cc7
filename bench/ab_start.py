#!/usr/bin/env python3
"""Builds of DAWNDUSK side by side with less: start-up to the first screen
and peak resident memory, interleaved.

    bench/ab_start.py ROUNDS BUILD...

Each round starts, in turn, every build and less twice in pty_bench.py's
pseudo-terminal of 80 x 25 on the same 600 lines: once timed to the first
full screen, once left to settle on it and asked for its peak resident
memory (VmHWM). The figures are the medians over the rounds, with the
ratio to less, so that the load of a shared machine falls on all alike.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_bench  # noqa: E402


def peak_kib(setup, which):
    """Peak resident memory once the first screen is shown and settled."""
    p = setup.dawndusk() if which == "dawndusk" else setup.less()
    p.wait_for(b"TOPICS:" if which == "dawndusk" else b"text.txt")
    p.settle(0.1)
    kib = p.peak_kib()
    p.close()
    return kib


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    rounds, builds = int(sys.argv[1]), sys.argv[2:]
    setups = {build: pty_bench.Setup(build, pty_bench.make_lines(600), 0.01) for build in builds}
    names = builds + ["less"]
    start = {name: [] for name in names}
    memory = {name: [] for name in names}
    try:
        for _ in range(rounds):
            for name in names:
                setup = setups[builds[0] if name == "less" else name]
                which = "less" if name == "less" else "dawndusk"
                start[name].append(pty_bench.first_screen(setup, which) * 1000)
                memory[name].append(peak_kib(setup, which))
    finally:
        for setup in setups.values():
            setup.remove()
    less_start, less_memory = statistics.median(start["less"]), statistics.median(memory["less"])
    print(f"{'build':30} {'start-up':>10} {'ratio':>6} {'peak':>9} {'ratio':>6}")
    for name in names:
        s, m = statistics.median(start[name]), statistics.median(memory[name])
        print(f"{name:30} {s:8.3f}ms {s / less_start:6.2f} {m:6.0f}KiB {m / less_memory:6.2f}")


if __name__ == "__main__":
    main()
