#!/usr/bin/env python3
"""Builds the bundled sample collection of DAWNDUSK from the sources in data/.

    make_collection.py --out DIR [--cfg FILE] [--bibledir PATH]

Writes the topic files of two topic sets under DIR:

    DIR/TOPICS00/T00000   the tour (topic 0 and the subjects 1 to 21)
    DIR/TOPICS00/T00100   the index of themes (100) and the themes (101...)
    DIR/TOPICS27/T27600   ... the 732 Morning and Evening readings
    DIR/NOTES00/T00000    the second set, NOTES, with its index topic 0

and, with --cfg, a configuration file whose BIBLEDIR names the collection
(--bibledir, default the absolute path of DIR) and whose TOPICS line adds
the NOTES set. Every file is checked before it is written: lines of at most
78 characters, body lines starting with a blank, balanced highlight markup,
every topic in the file its number belongs to, plain ASCII.
"""

import argparse
import os
import shutil
import sys
import textwrap

LINE_MAX = 78            # the viewer draws from column 1 of 80
WRAP_WIDTH = LINE_MAX - 2  # a blank in front, one cell of margin
MARKER = ".dawndusk-collection"
CFG_LINE_MAX = 79        # the configuration reader takes 79 characters a line

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
DAYS_IN_MONTH = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
THEME_BASE = 101          # theme k is topic THEME_BASE + k
THEME_INDEX = 100


def fail(message):
    sys.exit("make_collection: " + message)


def topic_for_date(month, day, evening):
    """Number of the reading of that day (month and day 1-based)."""
    number = 27600 + 200 * (month - 1) + 100 * evening + day
    if day > 15:
        number += 35
    return number


def topic_file(set_name, number):
    """Directory and file name of the topic file that holds the number."""
    group = number // 3000 * 3
    block = number // 50 * 50
    return "%s%02d" % (set_name, group), "T%05d" % block


def toggles(line):
    """How many highlight toggles the line holds, counted as the writer
    scans it (a pair of backslashes, then on after the pair)."""
    count, i = 0, 0
    while i < len(line):
        if line[i] == "\\" and i + 1 < len(line) and line[i + 1] == "\\":
            count += 1
            i += 2
        else:
            i += 1
    return count


def wrap(paragraph):
    """Body lines of a paragraph, wrapped so that no highlighted span is
    split across two lines (each line starts in the normal colour)."""
    words, out, inside = paragraph.split(), [], False
    # Glue the words of a highlighted span together before wrapping.
    glued = []
    for word in words:
        if inside:
            glued[-1] += "\x00" + word
        else:
            glued.append(word)
        if toggles(word) % 2:
            inside = not inside
    for line in textwrap.wrap(" ".join(glued), WRAP_WIDTH,
                              break_long_words=False, break_on_hyphens=False):
        out.append(" " + line.replace("\x00", " "))
    return out


def read_topic_source(path):
    """Reads a hand-written topic source: '@ N title' starts a topic,
    paragraphs are wrapped, '|' lines are kept. Returns {N: (title, lines)}
    and the order of the numbers."""
    topics, order = {}, []
    current, paragraph = None, []

    def flush():
        if paragraph:
            current[1].extend(wrap(" ".join(paragraph)))
            paragraph.clear()

    with open(path, encoding="ascii") as source:
        for raw in source:
            line = raw.rstrip("\n")
            if line.startswith(";"):
                continue
            if line.startswith("@ "):
                if current is not None:
                    flush()
                number, _, title = line[2:].partition(" ")
                current = (title, [])
                topics[int(number)] = current
                order.append(int(number))
            elif current is None:
                if line.strip():
                    fail("%s: text before the first topic" % path)
            elif line.startswith("|"):
                flush()
                current[1].append(line[1:])
            elif not line.strip():
                flush()
                if current[1] and current[1][-1].strip():
                    current[1].append(" ")
            else:
                paragraph.append(line.strip())
        if current is not None:
            flush()
    # A paragraph break at the very end leaves a trailing blank line.
    for title, lines in topics.values():
        while lines and not lines[-1].strip():
            lines.pop()
    return topics, order


def read_pools(path):
    """Reads readings.txt: month openings, themes, steps and closings."""
    months = {m: [] for m in range(1, 13)}
    themes, steps = [], {"morning": [], "evening": []}
    questions = {"morning": [], "evening": []}
    closings = []
    section = None
    with open(path, encoding="ascii") as source:
        for raw in source:
            line = raw.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("["):
                section = line[1:-1]
                if section == "theme":
                    themes.append({})
                continue
            if section.startswith("month "):
                months[int(section.split()[1])].append(line)
            elif section == "theme":
                key, _, value = line.partition(":")
                themes[-1][key.strip()] = value.strip()
            elif section in ("morning step", "evening step"):
                steps[section.split()[0]].append(line)
            elif section in ("morning question", "evening question"):
                questions[section.split()[0]].append(line)
            elif section == "closing":
                closings.append(line)
            else:
                fail("%s: unknown section [%s]" % (path, section))
    for month, openings in months.items():
        if not openings:
            fail("no openings for month %d" % month)
    for theme in themes:
        for key in ("title", "morning", "evening", "note"):
            if key not in theme:
                fail("a theme lacks its %s" % key)
    for half, pool in list(steps.items()) + list(questions.items()):
        if not pool:
            fail("no %s steps or questions" % half)
    return months, themes, steps, questions, closings


def date_name(month, day, evening):
    return "%d %s, %s" % (day, MONTHS[month - 1],
                          "Evening" if evening else "Morning")


def next_day(month, day):
    if day < DAYS_IN_MONTH[month - 1]:
        return month, day + 1
    return (month % 12) + 1, 1


def build_readings(months, themes, steps, questions, closings):
    """Returns {number: (header title, lines)} for all 732 readings and the
    readings of each theme as a list of (number, name)."""
    readings, by_theme = {}, [[] for _ in themes]
    for month in range(1, 13):
        for day in range(1, DAYS_IN_MONTH[month - 1] + 1):
            for evening in (0, 1):
                number = topic_for_date(month, day, evening)
                # Coprime strides spread the sentences over the year, so
                # neighbouring days never share a theme or a step.
                k = (day - 1 + 5 * (month - 1) + 13 * evening) % len(themes)
                theme = themes[k]
                half = "evening" if evening else "morning"
                opening = months[month][(day - 1 + 2 * evening) % len(months[month])]
                pool = steps[half]
                step = pool[(day - 1 + 7 * (month - 1) + 3 * evening) % len(pool)]
                closing = closings[(day + 2 * month + 5 * evening) % len(closings)]
                asked = questions[half]
                question = asked[(day * 2 + month * 5) % len(asked)]
                name = date_name(month, day, evening)
                lines = [" \\\\%s\\\\  -  %s" % (name, theme["title"]), " "]
                lines += wrap(opening + " " + theme[half])
                lines.append(" ")
                lines += wrap(("For today: " if not evening else "For this evening: ") + step)
                lines.append(" ")
                lines += wrap("\\\\A question:\\\\ " + question)
                lines.append(" ")
                lines += wrap(closing)
                lines.append(" ")
                tomorrow = next_day(month, day)
                if evening:
                    same = topic_for_date(month, day, 0)
                    follow = topic_for_date(tomorrow[0], tomorrow[1], 1)
                    refs = ("This morning: topic %d." % same,
                            "Tomorrow evening: topic %d." % follow)
                else:
                    same = topic_for_date(month, day, 1)
                    follow = topic_for_date(tomorrow[0], tomorrow[1], 0)
                    refs = ("This evening: topic %d." % same,
                            "Tomorrow morning: topic %d." % follow)
                lines.append(" %-36s%s" % ("More on %s: topic %d." % (
                    theme["title"].lower(), THEME_BASE + k), refs[0]))
                lines.append(" %-36s%s" % ("All themes: topic %d." % THEME_INDEX, refs[1]))
                readings[number] = (name, lines)
                by_theme[k].append((number, name))
    return readings, by_theme


def build_themes(themes, by_theme):
    """Topic 100 (the list of themes) is built by the caller from tour.txt;
    this returns the theme topics 101 and on."""
    topics = {}
    for k, theme in enumerate(themes):
        lines = [" \\\\%s\\\\" % theme["title"], " "]
        lines += wrap(theme["note"])
        lines += [" ", " Readings on this theme:", " "]
        entries = ["%5d  %-22s" % (n, name) for n, name in sorted(by_theme[k])]
        half = (len(entries) + 1) // 2
        for i in range(half):
            right = entries[i + half] if i + half < len(entries) else ""
            lines.append(("   " + entries[i] + "  " + right).rstrip())
        lines += [" ", " All themes: topic %d.  The tour: topic 0." % THEME_INDEX]
        topics[THEME_BASE + k] = (theme["title"], lines)
    return topics


def theme_list(themes):
    entries = ["%4d  %-18s" % (THEME_BASE + k, t["title"]) for k, t in enumerate(themes)]
    rows = (len(entries) + 2) // 3
    lines = []
    for r in range(rows):
        row = [entries[r + c * rows] for c in range(3) if r + c * rows < len(entries)]
        lines.append(("  " + "  ".join(row)).rstrip())
    return lines


def check_topic(set_name, number, lines):
    where = "%s topic %d" % (set_name, number)
    for line in lines:
        if len(line) > LINE_MAX:
            fail("%s: line longer than %d characters: %r" % (where, LINE_MAX, line))
        if not line.startswith(" "):
            fail("%s: body line does not start with a blank: %r" % (where, line))
        if toggles(line) % 2:
            fail("%s: unbalanced highlight: %r" % (where, line))
        if any(ord(c) < 0x20 or ord(c) > 0x7E for c in line):
            fail("%s: a character that is not plain text: %r" % (where, line))


def write_set(out, set_name, topics):
    """Writes the topics of one set into their topic files, in number order
    (topic 0 first, so that no earlier line can stand for it)."""
    files = {}
    for number in sorted(topics):
        title, lines = topics[number]
        check_topic(set_name, number, lines)
        files.setdefault(topic_file(set_name, number), []).append(
            ("%d %s" % (number, title)).rstrip())
        files[topic_file(set_name, number)].extend(lines)
    for (directory, name), lines in files.items():
        os.makedirs(os.path.join(out, directory), exist_ok=True)
        with open(os.path.join(out, directory, name), "w", encoding="ascii",
                  newline="\n") as f:
            f.write("\n".join(lines) + "\n")
    return len(files)


def write_cfg(path, bibledir):
    line = "BIBLEDIR " + bibledir
    if " " in bibledir or len(line) + 1 > CFG_LINE_MAX:
        print("make_collection: warning: the collection path %r has a blank or "
              "is longer than %d characters; the configuration line cannot "
              "hold it" % (bibledir, CFG_LINE_MAX - len("BIBLEDIR ") - 1),
              file=sys.stderr)
    text = """\
; DAWNDUSK configuration, written by the build beside the program.
; A line that starts with a semicolon is a comment. Keys may be written in
; any case; every value is turned into upper case as it is read, and names
; of directories are matched regardless of case.
;
; The base directory: the default topic set TOPICS and every set given by
; a bare name lie under it.
{line}
;
; A second topic set, NOTES, with its own index topic 0 (menu item *TOPICS
; switches to it).
TOPICS NOTES 0
;
; Hotkeys in menus: the letter shown in red chooses its item at once.
HOTKEYS
;
; More settings; remove the semicolon to use one.
;TEXTCOL 15 1
;HIGHCOL 14 1
;MOUSESENSI 20
;SCREENSAVER 600
""".format(line=line)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--out")
    parser.add_argument("--cfg")
    parser.add_argument("--bibledir")
    args = parser.parse_args()
    if not args.out and not args.cfg:
        parser.error("nothing to do: give --out, --cfg or both")

    if args.out:
        out = os.path.abspath(args.out)
        tour, _ = read_topic_source(os.path.join(args.source, "tour.txt"))
        notes, _ = read_topic_source(os.path.join(args.source, "notes.txt"))
        months, themes, steps, questions, closings = read_pools(
            os.path.join(args.source, "readings.txt"))
        readings, by_theme = build_readings(months, themes, steps, questions, closings)
        if len(readings) != 732:
            fail("%d readings instead of 732" % len(readings))
        bodies = {}
        for number, (_, lines) in readings.items():
            body = "\n".join(lines[1:])
            if body in bodies:
                fail("readings %d and %d have the same text" % (bodies[body], number))
            bodies[body] = number

        default_set = dict(tour)
        title, lines = default_set[THEME_INDEX]
        expanded = []
        for line in lines:
            expanded.extend(theme_list(themes) if line.strip() == "@THEMES" else [line])
        default_set[THEME_INDEX] = (title, expanded)
        default_set.update(build_themes(themes, by_theme))
        for number in readings:
            if number in default_set:
                fail("topic %d written twice" % number)
        default_set.update(readings)

        # Rebuild from scratch, but only a directory that we made ourselves.
        if os.path.isdir(out):
            if not os.path.exists(os.path.join(out, MARKER)) and os.listdir(out):
                fail("%s exists and is not a collection made here" % out)
            shutil.rmtree(out)
        os.makedirs(out)
        count = write_set(out, "TOPICS", default_set)
        count += write_set(out, "NOTES", notes)
        with open(os.path.join(out, MARKER), "w") as f:
            f.write("made by data/make_collection.py\n")
        print("make_collection: %d topics in %d files under %s"
              % (len(default_set) + len(notes), count, out))

    if args.cfg:
        bibledir = args.bibledir or (os.path.abspath(args.out) if args.out else None)
        if not bibledir:
            fail("--cfg needs --bibledir or --out")
        write_cfg(args.cfg, bibledir)


if __name__ == "__main__":
    main()
