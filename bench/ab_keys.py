#!/usr/bin/env python3
"""Builds of DAWNDUSK side by side with less, interleaved, on Down and PgDn.

    bench/ab_keys.py ROUNDS [--script SCRIPT] BUILD...

Each round runs, in turn, every build and less through pty_bench.py's own
start-up and key figures (50 presses of Down, then 50 of PgDn, 10 on a page in another script); the figures
printed are the medians over the rounds, so that the load of a shared
machine falls on all of them alike. With --script the page is the one
pty_bench.py --script writes (300 lines in that script).
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_bench  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    rounds, builds = int(sys.argv[1]), sys.argv[2:]
    lines, page_presses = pty_bench.make_lines(600), 50
    if builds[:1] == ["--script"] and len(builds) >= 3:
        # 10 PgDn, so that they stay inside the shorter page.
        lines, builds, page_presses = pty_bench.make_lines(300, builds[1]), builds[2:], 10
    setups = {build: pty_bench.Setup(build, lines, 0.01) for build in builds}
    names = builds + ["less"]
    figures = {name: {"start": [], "bytes": [], "latency": [], "page bytes": [], "page latency": []}
               for name in names}
    try:
        for _ in range(rounds):
            for name in names:
                setup = setups[builds[0] if name == "less" else name]
                which = "less" if name == "less" else "dawndusk"
                figures[name]["start"].append(pty_bench.first_screen(setup, which) * 1000)
                average, latencies = pty_bench.keys(setup, which, "down", 50)
                figures[name]["bytes"].append(average)
                figures[name]["latency"].append(statistics.median(latencies) * 1000)
                average, latencies = pty_bench.keys(setup, which, "pgdn", page_presses)
                figures[name]["page bytes"].append(average)
                figures[name]["page latency"].append(statistics.median(latencies) * 1000)
    finally:
        for setup in setups.values():
            setup.remove()
    print(f"{'build':30} {'start-up':>10} {'B/Down':>8} {'Down latency':>13} {'B/PgDn':>8} {'PgDn latency':>13}")
    for name in names:
        f = figures[name]
        print(f"{name:30} {statistics.median(f['start']):8.3f}ms {statistics.median(f['bytes']):8.2f}"
              f" {statistics.median(f['latency']):11.3f}ms {statistics.median(f['page bytes']):8.2f}"
              f" {statistics.median(f['page latency']):11.3f}ms")


if __name__ == "__main__":
    main()
