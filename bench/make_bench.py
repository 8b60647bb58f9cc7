#!/usr/bin/env python3
"""dawndusk-make on 10,000 topics from about 5 MB of sources.

    make_bench.py BUILD [--repeat N]

Writes sources of the 732 readings and 9,268 numbered topics into a
temporary directory (paragraphs, lists, highlights, references, kept
lines, a few characters that code page 437 lacks), runs BUILD/dawndusk-make
on them N times into a fresh directory each time (the checks after writing
included) and prints the median and the fastest wall-clock time; then N
times again over the collection the first run made, which rebuilds it
beside itself with every file linked.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
DAYS = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
WORDS = ("morning evening light garden window letter patience kitchen "
         "neighbour silence habit reading walking weather").split()
TOPICS = 10000
FIRST_NUMBERED = 1000


def paragraph(seed, words):
    return " ".join(WORDS[(seed * 7 + i * 3) % len(WORDS)] for i in range(words))


def body(seed):
    return (paragraph(seed, 18) + " **" + paragraph(seed + 1, 3) + "** "
            + paragraph(seed + 2, 12) + ".\n\n"
            + "- " + paragraph(seed + 3, 9) + "\n- " + paragraph(seed + 4, 4) + "\n\n"
            + "   kept " + paragraph(seed + 5, 4) + "\n\n"
            + paragraph(seed + 6, 6) + " \u201cquoted\u201d \u2013 caf\u00e9. See [[%d]].\n"
            % (FIRST_NUMBERED + seed % 50))


def write_sources(folder):
    readings = []
    seed = 0
    for month in range(12):
        for day in range(1, DAYS[month] + 1):
            for half in ("Morning", "Evening"):
                readings.append("## %d %s, %s - Theme %d\n\n%s\n" % (
                    day, MONTHS[month], half, seed, body(seed)))
                seed += 1
    with open(os.path.join(folder, "readings.md"), "w") as out:
        out.write("\n".join(readings))
    numbered = []
    for number in range(FIRST_NUMBERED, FIRST_NUMBERED + TOPICS - len(readings)):
        numbered.append("# %d Topic %d\n\n%s\n" % (number, number, body(number)))
    with open(os.path.join(folder, "topics.md"), "w") as out:
        out.write("\n".join(numbered))
    return sum(os.path.getsize(os.path.join(folder, f)) for f in ("readings.md", "topics.md"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    tool = os.path.join(args.build, "dawndusk-make")
    folder = tempfile.mkdtemp(prefix="dawndusk-make-bench-")
    try:
        size = write_sources(folder)
        times = []
        for run in range(args.repeat):
            out = os.path.join(folder, "out%d" % run)
            start = time.perf_counter()
            result = subprocess.run([tool, os.path.join(folder, "readings.md"),
                                     os.path.join(folder, "topics.md"), "-o", out],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            times.append(time.perf_counter() - start)
            if result.returncode != 0:
                raise SystemExit("dawndusk-make failed:\n" + result.stderr[-2000:])
        print("dawndusk-make, %d topics from %.1f MB: median %.3f s, fastest %.3f s (%d runs)"
              % (TOPICS, size / 1e6, statistics.median(times), min(times), args.repeat))
        print(result.stdout.strip().splitlines()[-1])
        again = []
        for run in range(args.repeat):
            start = time.perf_counter()
            result = subprocess.run([tool, os.path.join(folder, "readings.md"),
                                     os.path.join(folder, "topics.md"), "-o", os.path.join(folder, "out0")],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            again.append(time.perf_counter() - start)
            if result.returncode != 0:
                raise SystemExit("dawndusk-make failed:\n" + result.stderr[-2000:])
        print("dawndusk-make, the same again over its collection: median %.3f s, fastest %.3f s (%d runs)"
              % (statistics.median(again), min(again), args.repeat))
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
