#!/usr/bin/env python3
"""Start-ups on the 20,000-line topic file: builds and less, in turn.

    bench/large_start_ab.py ROUNDS BUILD...

Uses bench/pty_bench.py's collections and its large_start (80 x 25
pseudo-terminal, until the first screen of today's topic, first or last
in the file; less until its first page of the same file) and prints, for
each place, each build's median and its ratio to less's.
"""

import os
import shutil
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_bench  # noqa: E402


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    rounds, builds = int(sys.argv[1]), sys.argv[2:]
    setups = [pty_bench.Setup(b, pty_bench.make_lines(600), 2) for b in builds]
    found = {}
    try:
        for _ in range(rounds):
            for where in pty_bench.LARGE_PLACES:
                for build, setup in zip(builds, setups):
                    found.setdefault((build, where), []).append(pty_bench.large_start(setup, "dawndusk", where))
                found.setdefault(("less", where), []).append(pty_bench.large_start(setups[0], "less", where))
    finally:
        for setup in setups:
            shutil.rmtree(setup.dir, ignore_errors=True)
    for where in pty_bench.LARGE_PLACES:
        less = statistics.median(found[("less", where)])
        shown = ["%s %.2f ms (%.2f)" % (b, statistics.median(found[(b, where)]) * 1000,
                                       statistics.median(found[(b, where)]) / less) for b in builds]
        print("topic %s: %s; less %.2f ms" % (where, ", ".join(shown), less * 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main())
