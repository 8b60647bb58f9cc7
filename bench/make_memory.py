#!/usr/bin/env python3
"""Peak memory of dawndusk-make for three shapes of source at given sizes.

    python3 bench/make_memory.py BUILD [MB ...]     (default 1 10 50)

The shapes: one paragraph (one topic whose text is one paragraph of
70-character lines), one long line (one topic whose text is a single line)
and many small topics (numbered topics of about 200 bytes, or as many
more as it takes to fill the size with the 65,000 numbers there are);
tiny topics (65,000 of them sharing the size, at 1 MB a line of a few
words each) are measured beside them. Each
build goes into a new directory; the figure is the maximum resident set
that /usr/bin/time -v reports, less that of a build of a one-topic source
(the program, its libraries and ICU's data), and that figure divided by
the size of the source."""
import os
import subprocess
import sys
import tempfile

WORDS = "light rest evening morning neighbour habit garden letter window river".split()
TOPICS = 65000
SMALL_TOPIC = 200


def words(size):
    out, total, i = [], 0, 0
    while total < size:
        w = WORDS[i % len(WORDS)]
        out.append(w)
        total += len(w) + 1
        i += 1
    return out


def paragraph(size):
    lines, line = [], ""
    for w in words(size):
        if len(line) + len(w) + 1 > 70:
            lines.append(line)
            line = ""
        line = (line + " " + w).strip()
    lines.append(line)
    return "# 150 One paragraph\n\n" + "\n".join(lines) + "\n"


def long_line(size):
    return "# 150 One line\n\n" + " ".join(words(size)) + "\n"


def numbered_topics(size, count):
    each = max(size // count - 14, 4)
    body = paragraph(each).split("\n\n", 1)[1]
    return "".join("# %d\n\n%s\n" % (n, body) for n in range(1, count + 1))


def small_topics(size):
    return numbered_topics(size, min(size // SMALL_TOPIC, TOPICS))


def tiny_topics(size):
    return numbered_topics(size, TOPICS)


def peak_kib(make, source, work):
    out = tempfile.mkdtemp(dir=work)
    result = subprocess.run(["/usr/bin/time", "-v", make, source, "-o", out, "--missing", "none"],
                            capture_output=True, text=True)
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    raise SystemExit("no figure from /usr/bin/time: " + result.stderr[-500:])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    sizes = [int(s) for s in sys.argv[2:]] or [1, 10, 50]
    make = os.path.join(build, "dawndusk-make")
    with tempfile.TemporaryDirectory() as work:
        empty = os.path.join(work, "empty.md")
        with open(empty, "w") as f:
            f.write("# 150 Nothing\n\nA line.\n")
        base = min(peak_kib(make, empty, work) for _ in range(3))
        print("baseline (one-topic source): %d KiB" % base)
        print("| shape | source | peak RSS | less baseline | ratio |")
        print("|---|---|---|---|---|")
        for shape, build_text in (("one paragraph", paragraph), ("one long line", long_line),
                                  ("many small topics", small_topics), ("many tiny topics", tiny_topics)):
            for mb in sizes:
                source = os.path.join(work, "source.md")
                with open(source, "w") as f:
                    f.write(build_text(mb << 20))
                size = os.path.getsize(source)
                peak = peak_kib(make, source, work)
                print("| %s | %.1f MB | %d KiB | %d KiB | %.2f |" % (
                    shape, size / 1048576, peak, peak - base, (peak - base) * 1024 / size), flush=True)
                os.remove(source)


main()
