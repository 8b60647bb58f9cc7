#!/usr/bin/env python3
"""Two builds' dawndusk --find and grep -ril, one run of each in turn.

    bench/find_ab.py BEFORE_BUILD AFTER_BUILD [--runs N] [WORDS...]

Writes the tree of bench/find_vs_grep.py (10,000 topics) and times, N
rounds (default 150) of one run each, BEFORE's and AFTER's
`dawndusk --find WORDS` (default: garden) and `grep -ril` of the first
word, output to /dev/null; prints the medians and the ratios to grep.
Runs taken in turn see the same load, which moves from run to run on a
shared machine.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import find_vs_grep  # noqa: E402


def main():
    args = sys.argv[1:]
    runs = 150
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if len(args) < 2:
        print(__doc__)
        return 2
    builds, words = args[:2], args[2:] or ["garden"]
    root = tempfile.mkdtemp(prefix="dd-find-")
    try:
        tree = find_vs_grep.write_tree(root)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8", "HOME": root,
               "DAWNDUSK_CONFIG": os.path.join(root, "bench.cfg")}
        grep_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        commands = [([os.path.join(os.path.abspath(b), "dawndusk"), "--find"] + words, env) for b in builds]
        commands.append((["grep", "-ril", words[0]] + [tree + g for g in ("00", "03", "06", "09")], grep_env))
        times = [[] for _ in commands]
        for _ in range(runs):
            for (command, command_env), kept in zip(commands, times):
                started = time.perf_counter()
                subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=command_env)
                kept.append(time.perf_counter() - started)
        medians = [statistics.median(t) * 1000 for t in times]
        print("%s: before %.2f ms, after %.2f ms, grep -ril %.2f ms; ratio before %.2f, after %.2f"
              % (" ".join(words), medians[0], medians[1], medians[2], medians[0] / medians[2], medians[1] / medians[2]))
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
