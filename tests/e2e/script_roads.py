"""Roads through readings in every script: the bundled set SCRIPTS, its
topics 0 to 14 in UTF-8, read, scrolled, pointed at, covered by the menu and the screen saver,
compared cell by cell with the topic file; and the same under LANG=C, where
every character the locale cannot show is one ? in each of its cells.
"""

import os
import subprocess
import unicodedata

from harness import check
from roads import opened, quit_by_menu

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS_FILE = os.path.join(SOURCE_DIR, "data", "scripts", "T00000")
TEXT_ROWS = 24


def is_joining_mark(ch):
    return unicodedata.category(ch) in ("Mn", "Me")


def is_wide(ch):
    return unicodedata.east_asian_width(ch) in ("W", "F")


def cells_of(text, columns=80):
    """The cells a terminal row shows: a wide character and an empty cell
    after it, a mark in the cell of its letter, blanks to the width."""
    cells = []
    for ch in text:
        if is_joining_mark(ch) and cells:
            cells[-1 if cells[-1] != "" else -2] += ch
        elif is_wide(ch):
            cells += [ch, ""]
        else:
            cells.append(ch)
    cells = cells[:columns]
    return cells + [" "] * (columns - len(cells))


def stand_ins(line):
    """A line as a locale without UTF-8 shows it: each character beyond
    ASCII (with the marks on it) a ? in each of its cells."""
    out = ""
    for i, ch in enumerate(line):
        if ord(ch) < 0x80:
            out += ch
        elif not (is_joining_mark(ch) and i > 1):
            out += "??" if is_wide(ch) else "?"
    return out


def topic_lines(number):
    """The body lines of a topic of the scripts file, as written."""
    with open(SCRIPTS_FILE, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.split(" ")[0] == str(number)) + 1
    end = start
    while end < len(lines) and (lines[end] == "" or lines[end].startswith(" ")):
        end += 1
    while end > start and lines[end - 1] == "" and end == len(lines):
        end -= 1
    return lines[start:end]


def page(lines, first, shown=lambda line: line):
    """The text rows of the page from line first: column 0 blank, each line
    from column 1."""
    rows = [cells_of(" " + shown(line)) for line in lines[first:first + TEXT_ROWS]]
    return rows + [cells_of("")] * (TEXT_ROWS - len(rows))


def rows_of(s):
    out = s.server.tmux("capture-pane", "-p", "-t", s.name).split("\n")
    out += [""] * (s.rows - len(out))
    return [cells_of(line, s.columns) for line in out[:s.rows]]


def wait_page(s, expected, what):
    return s.wait(lambda _: rows_of(s)[:TEXT_ROWS] == expected, what)


def first_difference(s, expected):
    got = rows_of(s)
    for row in range(TEXT_ROWS):
        if got[row] != expected[row]:
            return "row %d: %r against %r" % (row, "".join(got[row]).rstrip(), "".join(expected[row]).rstrip())
    return "none"


def scripts_session(new_session, name, cfg=None, env=None):
    s = opened(new_session, name, cfg=cfg, env=env)
    with open(SCRIPTS_FILE, "rb") as f:
        s.write("c/BIBLE/TOPICS00/T00000", f.read())
    return s


def cell_of(lines, text):
    """(column, row) of the first cell of text on the first page."""
    for row, line in enumerate(lines[:TEXT_ROWS]):
        cells = cells_of(" " + line)
        joined = [i for i, cell in enumerate(cells) if cell != ""]
        visible = "".join(cells[i] for i in joined)
        at = visible.find(text)
        if at >= 0:
            return joined[at], row
    raise AssertionError("%r is not on the page" % text)


def point_at(s, column, row):
    s.keys("Enter")
    s.wait_text("Select new topic")
    s.click(column, row)


def test_readings_in_every_script_are_shown_as_written(new_session):
    s = scripts_session(new_session, "scripts")
    lines = topic_lines(0)
    check(len(lines) > TEXT_ROWS, "topic 0 is no longer than a page")
    s.start(args="0")
    s.wait_status("TOPICS: 0")
    wait_page(s, page(lines, 0), "topic 0 as written")

    # Scrolling moves the rows with their wide characters and marks.
    s.keys("Down")
    wait_page(s, page(lines, 1), "topic 0 one line down")
    s.keys("End")
    wait_page(s, page(lines, len(lines) - TEXT_ROWS), "the last page of topic 0")
    s.keys("Home")
    expected = page(lines, 0)
    wait_page(s, expected, "the first page again")

    # The menu over the wide characters, and every cell back when it closes.
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    rows = rows_of(s)
    for row in range(5, 12):
        check(rows[row][16:] == expected[row][16:], "row %d beside the menu: %r" % (row, "".join(rows[row])),
              s.screen())
    s.keys("Escape")
    wait_page(s, expected, "the page back after the menu")

    # A number beside Chinese text is clicked as any other, and one after
    # wide characters on the next page too.
    column, row = cell_of(lines, "11  ")
    point_at(s, column + 1, row)
    s.wait_status("TOPICS: 11")
    chinese = topic_lines(11)
    wait_page(s, page(chinese, 0), "topic 11 as written")
    column, row = cell_of(chinese, "\uff1a0")  # the full-width colon takes two cells
    point_at(s, column + 2, row)
    s.wait_status("TOPICS: 0")
    wait_page(s, expected, "topic 0 after pointing at 0 behind wide characters")

    # A wider window keeps every cell in its place.
    s.resize(100, 30)
    s.wait(lambda _: [cells[:80] for cells in rows_of(s)[:TEXT_ROWS]] == expected,
           "topic 0 in the wider window: " + first_difference(s, expected))
    s.resize(80, 25)
    wait_page(s, expected, "topic 0 after the window took its size back")
    code, _ = quit_by_menu(s)
    check(code == 0, "exit code %d" % code, s.screen())


def test_the_saver_runs_over_wide_text_and_puts_it_back(new_session):
    s = scripts_session(new_session, "scripts-saver", cfg="SCREENSAVER 1\n")
    lines = topic_lines(12)
    s.start(args="12")
    s.wait_status("TOPICS: 12")
    expected = page(lines, 0)
    wait_page(s, expected, "topic 12 as written")
    s.wait(lambda sc: "TOPICS" not in sc[s.rows - 1] and "".join(rows_of(s)[0]).strip() != "".join(expected[0]).strip(),
           "the screen saver")
    s.keys("x")
    wait_page(s, expected, "topic 12 back after the saver")
    s.wait_status("TOPICS: 12")
    code, _ = quit_by_menu(s)
    check(code == 0, "exit code %d" % code, s.screen())


def test_without_utf8_each_cell_shows_one_stand_in(new_session):
    s = scripts_session(new_session, "scripts-c", env={"LANG": "C", "LC_ALL": "C"})
    lines = topic_lines(0)
    s.start(args="0")
    s.wait_status("TOPICS: 0")
    expected = page(lines, 0, stand_ins)
    s.wait(lambda _: rows_of(s)[:TEXT_ROWS] == expected, "one ? a cell: " + first_difference(s, expected))
    s.keys("Down")
    wait_page(s, page(lines, 1, stand_ins), "one line down")
    s.keys("Up")
    wait_page(s, expected, "back up")
    column, row = cell_of(lines, "11  ")
    point_at(s, column + 1, row)
    s.wait_status("TOPICS: 11")
    wait_page(s, page(topic_lines(11), 0, stand_ins), "topic 11 in stand-ins")
    code, _ = quit_by_menu(s)
    check(code == 0, "exit code %d" % code, s.screen())


def run_program(s, args, lang):
    env = {"PATH": "/usr/bin:/bin", "HOME": s.dir, "LANG": lang, "LC_ALL": lang,
           "DAWNDUSK_DRIVE_C": os.path.join(s.dir, "c"), "ASAN_OPTIONS": "verify_asan_link_order=0"}
    result = subprocess.run([s.program] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, cwd=s.dir, timeout=30)
    return result.returncode, result.stdout.decode("utf-8", errors="replace")


def test_print_and_find_in_every_script(new_session):
    s = scripts_session(new_session, "scripts-shell")
    # --print: as written in a UTF-8 locale, a ? a cell elsewhere.
    for number in (3, 9, 11, 14):
        lines = topic_lines(number)
        code, out = run_program(s, ["--print", str(number)], "C.UTF-8")
        check(code == 0 and out.split("\n")[:len(lines)] == lines,
              "--print %d in UTF-8 gave %d: %r" % (number, code, out[:300]))
        code, out = run_program(s, ["--print", str(number)], "C")
        check(code == 0 and out.split("\n")[:len(lines)] == [stand_ins(line) for line in lines],
              "--print %d under LANG=C gave %d: %r" % (number, code, out[:300]))
    # --find folds the case of every script; marks count.
    for word, topic in (("\u0434\u043e\u0431\u0440\u043e\u0435", 3),   # доброе in Доброе
                        ("\u039a\u0391\u039b\u0397\u039c\u0388\u03a1\u0391", 2),  # ΚΑΛΗΜΈΡΑ
                        ("\u665a\u4e0a", 11),                            # 晚上
                        ("\u0442\u0432\u042a\u0440", None)):           # no such word
        code, out = run_program(s, ["--find", word], "C.UTF-8")
        if topic is None:
            check(code == 1 and out == "", "--find %s found %r" % (word, out))
        else:
            check(code == 0 and ("TOPICS:%d (" % topic) in out, "--find %s gave %d: %r" % (word, code, out))


def test_find_meets_foldings_into_several_characters(new_session):
    s = opened(new_session, "fold-shell")
    # Straße alone turns into code page 437; beside Cyrillic it keeps its
    # escape: both meet STRASSE, and the plain text meets straße.
    s.write("c/BIBLE/TOPICS00/T00000",
            ("1 Gassen\n Die Stra\u00dfe am Fluss.\n"
             "2 Wege\n Stra\u00dfe und \u0443\u043b\u0438\u0446\u0430.\n"
             "3 Schilder\n GROSSE STRASSE\n").encode("utf-8"))
    for word, topics in (("STRASSE", (1, 2, 3)), ("stra\u00dfe", (1, 2, 3)),
                         ("gro\u00dfe", (3,)), ("strassee", ())):
        code, out = run_program(s, ["--find", word], "C.UTF-8")
        found = tuple(t for t in (1, 2, 3) if ("TOPICS:%d (" % t) in out)
        check(found == topics and code == (0 if topics else 1), "--find %s gave %d: %r" % (word, code, out))


# ---- Find in the reader, in a UTF-8 pane ----------------------------------


def test_find_in_the_reader_takes_a_cyrillic_word(new_session):
    """Typed into Find as the terminal sends it: Москвы, Backspace takes the
    ы back whole, а, Enter lists the topic by its title in Cyrillic, Enter
    shows it, the word in capitals on its page."""
    s = opened(new_session, "find-cyrillic")
    s.write("c/BIBLE/TOPICS00/T00150",
            ("150 \u041c\u043e\u0441\u043a\u0432\u0430\n"            # Москва
             " \u0423\u0442\u0440\u043e.\n"                              # Утро.
             " \u041d\u0430\u0434 \u041c\u041e\u0421\u041a\u0412\u0410-\u0440\u0435\u043a\u043e\u0439\n"  # Над МОСКВА-рекой
             "151 Stra\u00dfe\n Die Stra\u00dfe.\n").encode("utf-8"))
    status = s.rows - 1
    s.start(args="151")
    s.wait_status("TOPICS:   151")
    s.keys("/")
    s.wait_text(" Find: ", row=status, column=10)
    s.literal("\u041c\u043e\u0441\u043a\u0432\u044b")  # Москвы
    s.wait_text(" Find: \u041c\u043e\u0441\u043a\u0432\u044b ", row=status, column=10)
    s.keys("BSpace")
    s.wait_text(" Find: \u041c\u043e\u0441\u043a\u0432  ", row=status, column=10)
    s.literal("\u0430")
    s.wait_text(" Find: \u041c\u043e\u0441\u043a\u0432\u0430 ", row=status, column=10)
    s.keys("Enter")
    s.wait_text("  150 \u041c\u043e\u0441\u043a\u0432\u0430 ", row=5, column=3)
    s.keys("Enter")
    s.wait_status("TOPICS:   150")
    s.wait_text("\u041d\u0430\u0434 \u041c\u041e\u0421\u041a\u0412\u0410-\u0440\u0435\u043a\u043e\u0439", row=1, column=2)
    code, _ = quit_by_menu(s)
    check(code == 0, "exit code %d" % code, s.screen())


TESTS = [test_readings_in_every_script_are_shown_as_written,
         test_the_saver_runs_over_wide_text_and_puts_it_back,
         test_without_utf8_each_cell_shows_one_stand_in,
         test_print_and_find_in_every_script,
         test_find_meets_foldings_into_several_characters,
         test_find_in_the_reader_takes_a_cyrillic_word]

__all__ = ["TESTS"]
