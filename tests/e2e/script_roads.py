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


def first_difference_of(s, expected):
    got = rows_of(s)
    for row, cells in enumerate(expected):
        if got[row] != cells:
            return "row %d: %r against %r" % (row, "".join(got[row]).rstrip(), "".join(cells).rstrip())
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


def covered(expected, box, rows_shown):
    """The page with a box standing over it: the box's own cells (from
    rows_shown, the screen as it is) over the page, and each wide
    character the box half-covers a blank in its uncovered half."""
    left, top, right, bottom = box
    out = [list(row) for row in expected]
    for row in range(top, min(bottom, TEXT_ROWS - 1) + 1):
        cells = out[row]
        cells[left:right + 1] = rows_shown[row][left:right + 1]
        if cells[right + 1:right + 2] == [""]:
            cells[right + 1] = " "  # the right half of a wide character the box's edge cuts
        if left > 0 and left - 1 < len(cells) and is_wide(expected[row][left - 1][:1] or " ") \
                and expected[row][left:left + 1] == [""]:
            cells[left - 1] = " "
    return out


def box_edges(s, top):
    """(left, top, right, bottom) of the box whose title bar stands on row
    top: the run of cells in the title colours, and the rows below it that
    share its frame colour at its left edge."""
    cells = s.cells()
    title = cells[top]
    left = next(c for c in range(s.columns) if title[c].bg != cells[TEXT_ROWS - 1][c].bg)
    right = left
    while right + 1 < s.columns and title[right + 1].bg == title[left].bg:
        right += 1
    bottom = top
    while bottom + 1 < TEXT_ROWS and cells[bottom + 1][left].bg != cells[TEXT_ROWS - 1][left].bg:
        bottom += 1
    return left, top, right, bottom


def half_covered(expected, box):
    """The rows and columns where the box's right edge cuts a wide
    character of the page."""
    left, top, right, bottom = box
    return [(row, right + 1) for row in range(top, bottom + 1) if expected[row][right + 1:right + 2] == [""]]


def visit_every_topic(s, last):
    """Right from topic 0 to topic last: each topic one entry of the
    history."""
    for number in range(1, last + 1):
        s.keys("Right")
        s.wait_status("TOPICS: %d" % number)


def test_the_history_picker_over_wide_text_puts_it_back_whole(new_session):
    s = scripts_session(new_session, "scripts-history", cfg="HOTKEYS\n")
    lines = topic_lines(0)
    s.start(args="0")
    s.wait_status("TOPICS: 0")
    # Fifteen entries and the first topic again: the box reaches over the
    # Chinese, Japanese, Korean and emoji rows of topic 0.
    visit_every_topic(s, 14)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("i")
    s.wait_status("TOPICS: 0")
    expected = page(lines, 0)
    wait_page(s, expected, "topic 0 by the index")
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("h")
    s.wait_text("TOPICS", row=4, column=3)
    box = box_edges(s, 4)
    check(box[3] >= 17 and half_covered(expected, box), "the picker covers no wide character's half: %r" % (box,),
          s.screen())
    s.wait(lambda _: rows_of(s)[:TEXT_ROWS] == covered(expected, box, rows_of(s)),
           "the picker over topic 0, each cut wide character a blank: " +
           first_difference(s, covered(expected, box, rows_of(s))))
    s.keys("Escape")
    wait_page(s, expected, "topic 0 whole after the picker")
    code, _ = quit_by_menu(s)
    check(code == 0, "exit code %d" % code, s.screen())


def test_a_menu_over_wide_text_and_a_resize_under_it(new_session):
    s = scripts_session(new_session, "scripts-months", cfg="HOTKEYS\n")
    lines = topic_lines(0)
    s.start(args="0")
    s.wait_status("TOPICS: 0")
    expected = page(lines, 0)
    wait_page(s, expected, "topic 0 as written")
    # The month menu of Date reaches the Chinese and Korean rows; its edge
    # cuts wide characters there.
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("d")
    s.wait_text("Select month", row=4, column=3)
    box = box_edges(s, 4)
    check(half_covered(expected, box), "the month menu cuts no wide character: %r" % (box,), s.screen())
    s.wait(lambda _: rows_of(s)[:TEXT_ROWS] == covered(expected, box, rows_of(s)),
           "the month menu over topic 0, each cut wide character a blank: " +
           first_difference(s, covered(expected, box, rows_of(s))))
    s.keys("Escape")
    wait_page(s, expected, "topic 0 whole after the month menu")

    # A new size under a box: the box and the page under it stay until the
    # box is gone; then the page takes the size, its wide characters whole.
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("h")
    s.wait_text("TOPICS", row=4, column=3)
    s.resize(91, 22)
    s.keys("Escape")
    narrower = [cells_of(" " + line, 91) for line in lines[:21]]
    s.wait(lambda _: rows_of(s)[:21] == narrower,
           "topic 0 in 91 x 22 after the picker: " + first_difference_of(s, narrower))
    s.wait_status("TOPICS: 0", row=21)
    s.keys("Down")
    down = [cells_of(" " + line, 91) for line in lines[1:22]]
    s.wait(lambda _: rows_of(s)[:21] == down, "one line down in 91 x 22: " + first_difference_of(s, down))
    s.resize(80, 25)
    s.wait(lambda _: rows_of(s)[:TEXT_ROWS] == page(lines, 1),
           "topic 0 from its second line in 80 x 25: " + first_difference(s, page(lines, 1)))
    code, _ = quit_by_menu(s)
    check(code == 0, "exit code %d" % code, s.screen())


def test_find_meets_foldings_into_several_characters(new_session):
    s = opened(new_session, "fold-shell")
    # Straße alone turns into code page 437; beside Cyrillic it keeps its
    # escape: both meet STRASSE, and the plain text meets straße.
    s.write("c/BIBLE/TOPICS00/T00000",
            ("1 Gassen\n Die Stra\u00dfe am Fluss.\n"
             "2 Wege\n Stra\u00dfe und \u0443\u043b\u0438\u0446\u0430.\n"
             "3 Schilder\n GROSSE STRASSE\n"
             "4 Kaffee\n Ein CAF\u00c9 in \u041c\u041e\u0421\u041a\u0412\u0410.\n").encode("utf-8"))
    # The README's examples of folding, and marks that count.
    for word, topics in (("STRASSE", (1, 2, 3)), ("stra\u00dfe", (1, 2, 3)),
                         ("gro\u00dfe", (3,)), ("strassee", ()),
                         ("\u043c\u043e\u0441\u043a\u0432\u0430", (4,)),  # москва
                         ("caf\u00e9", (4,)), ("cafe", ())):
        code, out = run_program(s, ["--find", word], "C.UTF-8")
        found = tuple(t for t in (1, 2, 3, 4) if ("TOPICS:%d (" % t) in out)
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
         test_the_history_picker_over_wide_text_puts_it_back_whole,
         test_a_menu_over_wide_text_and_a_resize_under_it,
         test_find_meets_foldings_into_several_characters,
         test_find_in_the_reader_takes_a_cyrillic_word]

__all__ = ["TESTS"]
