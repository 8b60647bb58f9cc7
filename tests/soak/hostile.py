"""The hostile collection: topic files and directories that a careless
author, a broken disk or an attacker could leave, with today's reading
at the start of a circle of redirections.
"""

import os
import shutil
import time


# ---- topic numbers ---------------------------------------------------------------


def topic_for_date(month, day, evening):
    number = 27600 + 200 * (month - 1) + 100 * evening + day
    return number + 35 if day > 15 else number


def todays_topics():
    """The reading the program starts on now, and the others it may start
    on during the run (the other half of today, tomorrow morning)."""
    now = time.localtime()
    today = topic_for_date(now.tm_mon, now.tm_mday, 1 if now.tm_hour > 13 else 0)
    later = time.localtime(time.time() + 86400)
    others = [topic_for_date(now.tm_mon, now.tm_mday, 1 - (1 if now.tm_hour > 13 else 0)),
              topic_for_date(later.tm_mon, later.tm_mday, 0)]
    return today, others


def topic_file(directory, number):
    """The file that holds the number, under a set's directory."""
    group = number // 3000 * 3
    return os.path.join(directory + "%02d" % group, "T%05d" % (number // 50 * 50))


# ---- the hostile collection --------------------------------------------------


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("latin-1") if isinstance(data, str) else data)


def topic(number, lines):
    return ("%s hostile topic\n" % number).encode() + b"".join(
        (l.encode("latin-1") if isinstance(l, str) else l) + b"\n" for l in lines)


def all_bytes_line(start):
    """A body line of 64 byte values from start on, without the bytes that
    end a line or the file."""
    values = [b for b in range(start, start + 64) if b not in (0x0A, 0x0D, 0x1A)]
    return b" " + bytes(values)


def build_hostile(root, rng):
    """Writes a collection that tries every way a topic file can be bad,
    and a configuration with odd lines. Returns the collection path."""
    coll = os.path.join(root, "coll")
    t00 = os.path.join(coll, "TOPICS00")
    long_body = [" line %d of a long topic \\\\%d\\\\" % (i, i) for i in range(5000)]
    block0 = b"".join([
        topic(0, [" The hostile index. Numbers to point at: 1 2 3 4 5 6 7 8 9 10 11",
                  " 12 13 14 15 16 49 50 60 100 150 200 201 202 250 251 3000 27651",
                  " Controls: \x01\x02\x07\x08\x09\x0b\x0c\x1b[31m\x1b]0;title\x07\x7f end",
                  b" High bytes: \x80\x9b\xc0\xc1\xf5\xff \xe2\x94 \xed\xa0\x80 \xf0\x9f\x98",
                  " \\\\unbalanced highlight markup \\\\\\ three \\\\\\\\ four",
                  "", "", " \\"]),
        topic(1, long_body),
        topic(2, [" next 3"]),
        topic(3, [" next 2", " never shown"]),
        topic(4, [" next 4"]),
        topic(5, [" next 150"]),
        topic(6, [" next 100"]),
        topic(7, [" next 60"]),
        b"8 no body: the next header follows at once\n",
        topic(9, [" " + "x" * 5000, " " + "\\" * 3001, " " + "\\\\ab" * 2000, " short"]),
        topic(10, [all_bytes_line(s) for s in range(0, 256, 64)] * 4),
        topic(11, [" next 4294967295"]),
        topic(12, [" filler %05d " % i + "y" * 60 for i in range(1200)]),
        topic(13, [" next +13"]),
        topic(14, [""] * 1500 + [" after many empty lines"]),
        b"\t15 a header that starts with a tab\n 15 body of it\n\tnot a body line\n",
        b"+16 plus sign\n body of 16\n-16 minus sign counts as 0\n body\n",
        topic(17, [" next"]),
        topic(18, [" nextX19", " next -5"]),
        topic(19, [" next 99999999999999999999"]),
        topic(20, [" next 2000000000"]),
        b"99999999999999999999 huge header\n body of the huge header\n",
        topic(49, [" the last topic of the block; Right leads to an empty file"]),
        b"no final newline\n body without a newline at the end",
    ])
    write(os.path.join(t00, "T00000"), block0)
    write(os.path.join(t00, "T00050"), b"")                      # empty file
    os.makedirs(os.path.join(t00, "T00100"), exist_ok=True)       # directory as a file
    # T00150 is missing.
    write(os.path.join(t00, "T00200"), topic(200, [" %d" % i for i in range(5000)])
          + topic(201, [" " + "z" * 3000] * 30)
          + topic(202, [" \x1a after the end of the file"]))
    os.symlink("T00250", os.path.join(t00, "T00250"))             # a link to itself
    os.symlink("nowhere", os.path.join(t00, "T00300"))            # dangling
    write(os.path.join(t00, "T00350"), b"\x1a" + topic(350, [" hidden behind Ctrl-Z"]))
    write(os.path.join(t00, "T00400"), bytes(rng.randrange(256) for _ in range(20000)))
    write(os.path.join(coll, "TOPICS03"), b"a file where a directory should be\n")
    t27 = os.path.join(coll, "TOPICS27")
    for path in (os.path.join(t27, "T27650"), os.path.join(t27, "T27600")):
        if not os.path.exists(path):
            write(path, b"".join(topic(n, [" reading %d" % n, " see 0 and 27700 and 27801"])
                                 for n in range(27653, 27667)))
    if not os.path.exists(os.path.join(t27, "T28200")):
        os.makedirs(os.path.join(t27, "T28200"), exist_ok=True)  # a directory as a file
    write(os.path.join(t27, "T27700"), b"".join(
        topic(n, [all_bytes_line(s) for s in range(0, 256, 64)]) for n in range(27701, 27716)))
    write(os.path.join(t27, "T27800"), b"\r\n".join(b"%d\r\n body with CR LF" % n for n in range(27801, 27816)))
    # Today's reading starts a circle of redirections (the cycle's second
    # topic lies in the same file), and so do the readings a long run may
    # start on later.
    today, others = todays_topics()
    in_a_circle = set()
    for number in [today] + others:
        # Tomorrow morning is often today's partner: it is in a circle
        # already, and a second one in front would move today's.
        if number in in_a_circle:
            continue
        partner = number + 1 if number % 50 != 49 else number - 1
        in_a_circle.update((number, partner))
        path = topic_file(os.path.join(coll, "TOPICS"), number)
        if os.path.isdir(path):
            shutil.rmtree(path)
        old = open(path, "rb").read() if os.path.exists(path) else b""
        # In front: the first header of a number is the one that counts.
        write(path, topic(number, [" next %d" % partner]) + topic(partner, [" next %d" % number]) + old)
    # Further sets: one whose index redirects to itself, one with no files,
    # one with an empty file, one whose name is longer than a set name holds.
    write(os.path.join(coll, "WEIRD00", "T00000"), topic(0, [" next 0"]))
    write(os.path.join(coll, "EMPTY00", "T00000"), b"")
    write(os.path.join(coll, "LONGSETNAME00", "T00000"), topic(0, [" a set with a long name"]) + topic(5, [" five"]))

    cfg = b"".join(x if isinstance(x, bytes) else x.encode("latin-1") for x in [
        "; a configuration with odd lines\n",
        "   ; indented semicolon: no comment, no key\n",
        "\n", "   \n", "\t\n",
        "textcol 14 1\n",
        "MENUCOL 99999999999 -7\n",
        "HIGHCOL\t14 1\n",
        "TITLCOL\n",
        "HKEYCOL abc def\n",
        "SCRBCOL 15 15 15 15\n",
        "CLCKCOL -1 -1\n",
        "INPUCOL 7 7\n",
        "INACCOL +8 +9\n",
        "MOUSESENSI -5\n",
        "MOUSESENSI 1\n",
        "HOTKEYS please\n",
        "SCREENSAVER 99999999999\n",
        "SCREENSAVER 4\n",
        "BIBLEDIR\n",
        "BIBLEDIR " + "Q" * 300 + "\n",
        "TOPICS " + "W" * 200 + " 7\n",
        "TOPICS WEIRD 0\n",
        "TOPICS EMPTY 0\n",
        "TOPICS MISSING 3\n",
        "TOPICS LONGSETNAME 5\n",
        "TOPICS TRAILING\\ 9\n",
        "TOPICS TOPICS 5\n",
        b"\x01\x02\x1b[31m control bytes \x7f\n",
        b"\xff\xfe\xc3( TEXTCOL 1 2\n",
        b"TEXT\x00COL 1 2\n",
        "TOPICS A 1\nTOPICS B 2\nTOPICS C 3\nTOPICS D 4\nTOPICS E 5\nTOPICS F 6\n",
        "TOPICS G 7\nTOPICS H 8\n",
        "BIBLEDIR %s\n" % coll,
        "\x1aTEXTCOL 0 0 behind Ctrl-Z\n",
    ])
    write(os.path.join(root, "dawndusk.cfg"), cfg)
    return coll
