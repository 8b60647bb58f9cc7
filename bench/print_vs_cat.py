#!/usr/bin/env python3
"""dawndusk --print beside cat of the same topic file.

    bench/print_vs_cat.py BUILD [--runs N]

Uses the collection that pty_bench.py writes: today's reading of 600 lines
alone in its topic file, and the same reading at the end of a topic file of
2 MB. Each figure is the median of N runs (default 21) of the whole
process, from start to exit, output to /dev/null (so --print drops the
markup, as it does in a pipe); the runs of the two tools are interleaved.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_bench  # noqa: E402


def run(argv, env):
    start = time.perf_counter()
    code = subprocess.call(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if code != 0:
        sys.exit(f"print_vs_cat: {argv[0]} exited with {code}")
    return took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    setup = pty_bench.Setup(args.build, pty_bench.make_lines(600), 2)
    _, name = pty_bench.todays_topic()
    cases = (("the reading, 600 lines (40 KB file)", setup.dir),
             ("the reading after 2 MB", setup.big_dir))
    try:
        print(f"{'topic file':38} {'--print':>10} {'cat':>10} {'ratio':>7}")
        for label, drive in cases:
            env = setup.env(drive)
            env["LC_ALL"] = "C.UTF-8"
            topic_file = os.path.join(drive, "BIBLE", "TOPICS27", name)
            ours, theirs = [], []
            for _ in range(args.runs):
                ours.append(run([setup.binary, "--print"], env))
                theirs.append(run(["cat", topic_file], env))
            a, b = statistics.median(ours) * 1000, statistics.median(theirs) * 1000
            print(f"{label:38} {a:8.2f}ms {b:8.2f}ms {a / b:7.2f}")
    finally:
        setup.remove()


if __name__ == "__main__":
    main()
