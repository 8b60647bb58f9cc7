#!/usr/bin/env python3
"""dawndusk --find beside grep -ril over the same tree of 10,000 topics.

    bench/find_vs_grep.py [build-dir] [--runs N] [--keep DIR]

Writes a collection of 10,000 topics (200 topic files of 50 topics, about
5 MB) under a temporary directory, then times each search with both tools,
the median of N runs (default 15) of the whole process, output to
/dev/null, and prints the ratio dawndusk / grep. Searches: a rare word (in
a handful of topics), a common one (in most), one that is nowhere (the
whole tree read), and two words together. Beside grep -ril, which stops
reading a file at its first match, grep -ric reads every file to its end.
grep runs with LC_ALL=C, its
fastest; dawndusk reads the locale as a user's shell has it (C.UTF-8).
Exits 1 when a ratio is above the goal of 1.5.
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOAL = 1.5
TOPICS = 10000
PER_FILE = 50
GROUP_SPAN = 3000

VOCABULARY = ("morning evening light garden walk quiet river stone friend letter bread window "
              "winter summer autumn spring field road house table candle book page story old new "
              "small large early late bright dark warm cold open close gate path tree leaf rain "
              "snow cloud wind song voice hand heart mind time day night week year hour minute "
              "neighbour kitchen market bridge harbour island valley mountain meadow orchard").split()


def write_tree(root, seed=7):
    """Topic files as the reader looks for them: TOPICS<group>/T<block>."""
    rng = random.Random(seed)
    base = os.path.join(root, "TOPICS")
    for block in range(0, TOPICS, PER_FILE):
        group = block // GROUP_SPAN * 3
        directory = base + ("%02d" % group if group < 10 else "%d" % group)
        os.makedirs(directory, exist_ok=True)
        lines = []
        for topic in range(block, block + PER_FILE):
            lines.append("%d Topic %d of the bench" % (topic, topic))
            for _ in range(10):
                words = [rng.choice(VOCABULARY) for _ in range(8)]
                if rng.random() < 0.002:
                    words[3] = "lighthouse"  # the rare word
                lines.append(" " + " ".join(words).capitalize() + ".")
        with open(os.path.join(directory, "T%05d" % block), "w") as f:
            f.write("\n".join(lines) + "\n")
    with open(os.path.join(root, "bench.cfg"), "w") as f:
        f.write("BIBLEDIR %s\n" % root)
    return base


def median_seconds(command, env, runs):
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    args = sys.argv[1:]
    build = args[0] if args and not args[0].startswith("--") else "build"
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 15
    keep = args[args.index("--keep") + 1] if "--keep" in args else None
    program = os.path.abspath(os.path.join(build, "dawndusk"))
    if not shutil.which("grep") or not os.access(program, os.X_OK):
        print("find_vs_grep: needs grep and %s" % program)
        return 2
    root = keep or tempfile.mkdtemp(prefix="dd-find-")
    os.makedirs(root, exist_ok=True)
    try:
        tree = write_tree(root)
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)
        print("tree: %d topics in %d files, %.1f MB; medians of %d runs"
              % (TOPICS, TOPICS // PER_FILE, size / 1e6, runs))
        dawndusk_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
                        "HOME": root, "DAWNDUSK_CONFIG": os.path.join(root, "bench.cfg")}
        grep_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        worst = 0.0
        for label, words in (("rare word", ["lighthouse"]), ("common word", ["garden"]),
                             ("no such word", ["zeppelin"]), ("two words", ["orchard", "lighthouse"])):
            ours = median_seconds([program, "--find"] + words, dawndusk_env, runs)
            # grep's nearest: the files with the first word (it has no "all
            # of these words in one topic").
            dirs = [tree + "00", tree + "03", tree + "06", tree + "09"]
            theirs = median_seconds(["grep", "-ril", words[0]] + dirs, grep_env, runs)
            # grep -c reads every file to its end, as --find reads every topic.
            whole = median_seconds(["grep", "-ric", words[0]] + dirs, grep_env, runs)
            ratio = ours / theirs
            worst = max(worst, ratio)
            print("%-13s dawndusk --find %6.1f ms   grep -ril %6.1f ms   ratio %.2f   (grep -ric %6.1f ms, %.2f)"
                  % (label, ours * 1000, theirs * 1000, ratio, whole * 1000, ours / whole))
        print("worst ratio %.2f (goal %.2f)" % (worst, GOAL))
        return 0 if worst <= GOAL else 1
    finally:
        if not keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
