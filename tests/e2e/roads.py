"""The roads a user takes, each one whole, on the real program in tmux.

Every test gets a fresh Session (see harness.py) with the fixture
collection below under C:\\BIBLE (DAWNDUSK_DRIVE_C points at the test's
own directory) and writes the configuration it needs beside the program.
"""

import re

from harness import COLUMNS, STATUS_ROW, Failure, check, faketime_command

# ---- fixtures -----------------------------------------------------------------

MORNING_16_JAN = 27651
EVENING_16_JAN = 27751
SCROLL_LINES = 40


def morning_lines():
    lines = []
    for i in range(1, SCROLL_LINES + 1):
        text = " Morning of the sixteenth, line %02d" % i
        if i == 3:
            text += ", follow topic 150 by pointing"
        if i == 5:
            text += ", with a \\\\marked\\\\ word"
        lines.append(text)
    return lines


def write_collection(session, base="c/BIBLE/TOPICS"):
    """The default set's fixture topics under the test's drive C."""
    session.write(base + "00/T00000",
                  "0 fixture index\n"
                  " Fixture index topic zero\n"
                  " See topic 150 for the other page.\n")
    session.write(base + "00/T00150",
                  "150 the other page\n"
                  " This is topic one hundred and fifty.\n"
                  "160 leads to 150\n"
                  " next 150\n")
    session.write(base + "27/T27650",
                  "%d 16 January, Morning\n" % MORNING_16_JAN
                  + "\n".join(morning_lines()) + "\n"
                  "27652 17 January, Morning\n"
                  " Morning of the seventeenth\n")
    session.write(base + "27/T27750",
                  "%d 16 January, Evening\n" % EVENING_16_JAN
                  + " Evening of the sixteenth\n")
    session.write(base + "27/T28150",
                  "28151 16 March, Evening\n"
                  " Evening of the sixteenth of March\n")


def write_notes(session):
    session.write("c/STUDY/NOTES00/T00000",
                  "7 notes index\n"
                  " Index of the notes set\n")


def opened(new_session, name, cfg=None, collection=True, env=None):
    session = new_session(name)
    if collection:
        write_collection(session)
    if cfg is not None:
        session.write_cfg(cfg)
    return session.open(env)


def wait_morning(s):
    s.wait_status("TOPICS: %d" % MORNING_16_JAN)
    return s.wait_text("Morning of the sixteenth, line 01", row=0, column=2)


def open_menu(s):
    s.keys("Escape")
    return s.wait_text("DAWNDUSK", row=4, column=3)


def quit_by_menu(s, menu_open=False):
    """The bar down to Quit (the last item, Down stops there), Enter."""
    if not menu_open:
        open_menu(s)
    s.keys(*["Down"] * 8)
    s.wait(lambda sc: sc[12][3:7] == "Quit" and bar_row(s) == 12, "the bar on Quit")
    s.keys("Enter")
    return s.wait_exit()


def bar_row(s):
    """The row of the main menu's selection bar: the item row whose cell
    at column 3 has the selection colour's green background."""
    cells = s.cells()
    for row in range(5, 13):
        if cells[row][3].pc_background() == 2:
            return row
    return None


def terminal_is_sane(s):
    """After the program: the line discipline is back (stty shows echo and
    canonical input) and a typed command echoes and runs."""
    s.clear()
    s.shell("stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(echo|icanon|isig|icrnl|opost)'"
            " | tr '\\n' ' '; echo; echo sane-$((6*7))")
    screen = s.wait_text("sane-42")
    check(screen[1].startswith("$ stty -a"), "the typed command was not echoed", screen)
    flags = screen[[line.rstrip() for line in screen].index("sane-42") - 1].split()
    for flag in ("echo", "icanon", "isig", "icrnl", "opost"):
        check(flag in flags and "-" + flag not in flags,
              "terminal mode %s not restored: %s" % (flag, " ".join(flags)), screen)


def check_closing_screen(s, exit_row):
    screen = s.screen()
    check(screen[0][2:56] == "\u2500" * 54, "row 0 is not the separator line", screen)
    check(screen[1][8:21] == "DAWNDUSK 0.41", "row 1 lacks the name and version", screen)
    check(screen[3].startswith("  Did you enjoy this program? Please tell everybody!"),
          "row 3 of the closing screen", screen)
    check(screen[9][2:56] == "\u2500" * 54, "row 9 is not the separator line", screen)
    check(exit_row == 11, "the shell went on at row %d, not 11" % exit_row, screen)
    cells = s.cells()
    check(cells[1][8].pc_foreground() == 3, "the name is not cyan: %r" % cells[1][8], screen)
    tell = screen[3].index("Please tell")
    check(cells[3][tell].pc_foreground() == 4, "'Please tell everybody!' is not red", screen)
    check(cells[0][2].pc_foreground() == 8, "the separator is not dark grey: %r" % cells[0][2],
          screen)


# ---- the roads -------------------------------------------------------------------

def test_start_on_the_reading_of_date_and_time(new_session):
    """13:59 shows the Morning reading, 14:00 the Evening one."""
    s = opened(new_session, "morning")
    s.start("2026-01-16 13:59:00")
    wait_morning(s)
    s.close()
    s = opened(new_session, "evening")
    s.start("2026-01-16 14:00:00")
    s.wait_status("TOPICS: %d" % EVENING_16_JAN)
    s.wait_text("Evening of the sixteenth", row=0, column=2)


def test_scroll_by_one_line(new_session):
    s = opened(new_session, "scroll")
    s.start()
    screen = wait_morning(s)
    check("line 24" in screen[23], "the first page does not end on line 24", screen)
    s.keys("Down")
    screen = s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
    check("line 25" in screen[23], "Down did not bring line 25 in at the bottom", screen)
    check("line 01" not in "".join(screen), "line 01 is still on the screen", screen)
    s.keys("Up")
    s.wait_text("Morning of the sixteenth, line 01", row=0, column=2)
    s.keys("End")
    screen = s.wait_text("line 40", row=23)
    check("100%" in screen[STATUS_ROW][61:67], "End does not read 100%", screen)


def test_line_scrolls_leave_every_row_in_place(new_session):
    """Line scrolls both ways, several keys at a time, so that the terminal
    follows more than one move in one update: every text row ends up
    showing its own line, the marked word still in the highlight colour."""
    s = opened(new_session, "scroll-rows")
    s.start()
    wait_morning(s)
    s.keys(*["Down"] * 5)
    s.keys(*["Up"] * 4)
    s.keys("Down", "Down")
    lines = [line.replace("\\\\", "") for line in morning_lines()]
    expected = [lines[3 + row].ljust(COLUMNS - 1) for row in range(STATUS_ROW)]  # lines 04 to 27
    screen = s.wait(lambda sc: [row[1:] for row in sc[:STATUS_ROW]] == expected,
                    "lines 04 to 27 on the text rows")
    cells = s.cells()
    marked = screen[1].index("marked")
    check(cells[1][marked].pc_foreground() == 14 and cells[1][2].pc_foreground() == 7,
          "the marked word of line 05 lost its colour: %r" % cells[1][marked], screen)


def test_next_and_previous_topic(new_session):
    s = opened(new_session, "next")
    s.start()
    wait_morning(s)
    s.keys("Right")
    s.wait_status("TOPICS: 27652")
    s.wait_text("Morning of the seventeenth", row=0, column=2)
    s.keys("Left")
    wait_morning(s)


def test_missing_topic_message(new_session):
    s = opened(new_session, "missing")
    s.start("2026-01-17 08:00:00")
    s.wait_status("TOPICS: 27652")
    s.keys("Right")
    screen = s.wait_text(" Topic 27653 (TOPICS) doesn't exist!", row=STATUS_ROW, column=11)
    cells = s.cells()
    check(cells[STATUS_ROW][12].pc_background() == 4, "the message is not on red", screen)
    s.keys("x")
    s.wait_gone("doesn't exist")
    s.wait_status("TOPICS: 27652")
    s.wait_text("Morning of the seventeenth", row=0, column=2)


def test_menu_and_quit(new_session):
    s = opened(new_session, "quit")
    s.start()
    wait_morning(s)
    s.keys("Escape")
    screen = s.wait_text("DAWNDUSK", row=4, column=3)
    for row, item in enumerate(("Date", "*TOPICS", "Topic#", "M&E")):
        check(screen[5 + row][3:3 + len(item)] == item, "menu item %s missing" % item, screen)
    check(screen[12][3:7] == "Quit", "menu item Quit missing", screen)
    cells = s.cells()
    check(cells[4][2].pc_background() == 0 and cells[4][3].pc_foreground() == 3,
          "the title bar is not cyan on black", screen)
    check(bar_row(s) == 8, "the selection bar is not on M&E", screen)
    code, row = quit_by_menu(s, menu_open=True)
    check(code == 0, "exit code %d" % code, s.screen())
    check_closing_screen(s, row)


def test_ctrl_c_ends_with_the_closing_screen(new_session):
    s = opened(new_session, "ctrlc")
    s.start()
    wait_morning(s)
    s.keys("C-c")
    code, row = s.wait_exit()
    check(code == 0, "exit code %d after Ctrl-C" % code, s.screen())
    check_closing_screen(s, row)
    terminal_is_sane(s)


def test_ctrl_z_suspends_and_fg_resumes(new_session):
    s = opened(new_session, "suspend")
    s.start()
    wait_morning(s)
    s.keys("Down")
    s.wait_text("line 02", row=0)
    s.keys("C-z")
    screen = s.wait_text("Stopped")
    check(not any("TOPICS: 27651" in line for line in screen),
          "the page stayed on the screen while suspended", screen)
    s.shell("fg")
    s.wait_status("TOPICS: 27651")
    s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
    s.keys("Down")
    s.wait_text("Morning of the sixteenth, line 03", row=0, column=2)
    # The shell has run the rest of the command line at the stop, so the
    # exit code of the resumed job is asked for afterwards.
    s.keys("C-c")
    s.wait(lambda sc: sc[1][8:21] == "DAWNDUSK 0.41" and sc[11].startswith("$"),
           "the closing screen and the prompt")
    s.shell("echo EXIT=$?")
    code, row = s.wait_exit()
    check(code == 0 and row == 12, "exit code %d on row %d after fg" % (code, row), s.screen())


def test_topic_number(new_session):
    s = opened(new_session, "topicnr")
    s.start()
    wait_morning(s)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("Up", "Enter")
    s.wait_text(" Enter new topic number: ", row=STATUS_ROW, column=10)
    s.literal("150")
    s.wait_text("150", row=STATUS_ROW, column=35)
    s.keys("Enter")
    s.wait_status("TOPICS:   150")
    s.wait_text("This is topic one hundred and fifty.", row=0, column=2)


def test_date_picker(new_session):
    s = opened(new_session, "date")
    s.start()
    wait_morning(s)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("Up", "Up", "Up", "Enter")
    s.wait_text("Select month", row=4, column=3)
    s.keys("Down", "Down", "Enter")
    screen = s.wait_text("March", row=4, column=3)
    check(screen[5][3:5] == "1 " and screen[5][15:17] == "29" and screen[7][15:17] == "31",
          "the day grid of March is not drawn", screen)
    s.keys("Enter")
    s.wait_text("16 March", row=4, column=3)
    s.keys("Down", "Enter")
    s.wait_status("TOPICS: 28151")
    s.wait_text("Evening of the sixteenth of March", row=0, column=2)


def test_topic_set_command(new_session):
    s = new_session("sets")
    write_collection(s)
    write_notes(s)
    s.write_cfg("; two sets\nhotkeys\ntopics c:\\study\\notes 7\n")
    s.open()
    s.start()
    wait_morning(s)
    s.keys("Escape")
    s.wait_text("*TOPICS", row=6, column=3)
    s.keys("*")
    s.wait_text("*NOTES ", row=6, column=3)
    s.keys("i")
    s.wait_status("NOTES:     7")
    s.wait_text("Index of the notes set", row=0, column=2)
    s.keys("Escape")
    s.wait_text("*NOTES", row=6, column=3)
    s.keys("m")
    wait_morning(s)


def test_history(new_session):
    s = opened(new_session, "history", cfg="HOTKEYS\n")
    s.start()
    wait_morning(s)
    s.keys("Right")
    s.wait_status("TOPICS: 27652")
    s.keys("Left")
    wait_morning(s)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("h")
    screen = s.wait_text("TOPICS", row=4, column=3)
    check([screen[r][3:8] for r in (5, 6, 7)] == ["27651", "27652", "27651"],
          "the history does not list 27651, 27652, 27651", screen)
    check(not re.match(r" *\d+ *$", screen[8][3:8]), "the history box has a fourth entry", screen)
    s.keys("Down", "Enter")
    s.wait_status("TOPICS: 27652")
    s.wait_text("Morning of the seventeenth", row=0, column=2)


def test_click_on_a_number(new_session):
    s = opened(new_session, "click")
    s.start()
    screen = wait_morning(s)
    row = 2
    column = screen[row].find("150")
    check(column > 0, "no 150 on row 2", screen)
    s.keys("Enter")
    s.wait_text("Select new topic", row=STATUS_ROW, column=19)
    s.click(column + 1, row)
    s.wait_status("TOPICS:   150")
    screen = s.wait_text("This is topic one hundred and fifty.", row=0, column=2)
    check("Select new topic" not in screen[STATUS_ROW], "the prompt stayed", screen)
    # A left click is Enter: pointing again; a right click cancels it.
    s.click(column + 1, row)
    s.wait_text("Select new topic", row=STATUS_ROW, column=19)
    s.click(column + 1, row, button=2)
    s.wait_gone("Select new topic")
    s.wait_status("TOPICS:   150")


def test_clock_runs(new_session):
    s = opened(new_session, "clock")
    s.start("2026-01-16 09:00:00")
    wait_morning(s)
    first = s.wait(lambda sc: re.match(r" 09:0\d:\d\d ", sc[STATUS_ROW][0:10]),
                   "the clock at 09:0x:xx")[STATUS_ROW][0:10]
    s.wait(lambda sc: re.match(r" 09:0\d:\d\d ", sc[STATUS_ROW][0:10])
           and sc[STATUS_ROW][0:10] != first, "the clock to advance from %r" % first)
    cells = s.cells()
    check(cells[STATUS_ROW][1].pc_foreground() == 14 and cells[STATUS_ROW][1].pc_background() == 1,
          "the clock is not yellow on blue", s.screen())


def test_screen_saver(new_session):
    s = opened(new_session, "saver", cfg="SCREENSAVER 1\n")
    s.start()
    wait_morning(s)
    s.wait(lambda sc: "Morning of the sixteenth" not in "".join(sc)
           and "TOPICS" not in sc[STATUS_ROW], "the screen saver")
    s.keys("Right")
    screen = s.wait_text("Morning of the sixteenth, line 01", row=0, column=2)
    check(" ".join(screen[STATUS_ROW][67:].split()) == "TOPICS: 27651",
          "the key that ended the screen saver was passed on", screen)


def test_colours_and_hotkeys(new_session):
    s = opened(new_session, "colours",
               cfg="textcol 14 4\nHIGHCOL 15 2\nHKEYCOL 1 7\nHOTKEYS\n")
    s.start()
    screen = wait_morning(s)
    cells = s.cells()
    text = cells[0][2]
    check(text.pc_foreground() == 14 and text.pc_background() == 4,
          "topic text is not yellow on red: %r" % text, screen)
    column = screen[4].find("marked")
    mark = cells[4][column]
    check(mark.pc_foreground() == 15 and mark.pc_background() == 2,
          "highlighted word is not white on green: %r" % mark, screen)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    quit_letter = s.cells()[12][3]
    check(quit_letter.char == "Q" and quit_letter.pc_foreground() == 1
          and quit_letter.pc_background() == 7, "hotkey Q is not blue on grey: %r" % quit_letter,
          s.screen())
    s.keys("q")
    code, row = s.wait_exit()
    check(code == 0, "exit code %d" % code, s.screen())
    check_closing_screen(s, row)


def test_control_bytes_leave_the_terminal_intact(new_session):
    s = opened(new_session, "control")
    every = bytes(b for b in range(256) if b not in (0x0A, 0x0D, 0x1A, 0x00))
    nasty = (b"\x1b[2J\x1b[H\x1bc\x1b]0;title\x07\x1b[?1049l\x1b[?25h\x9b2J\x1b(0"
             b"\x1b[31;42m\x1b[6n\x1bP+q\x1b\\\x08\x08\x07\x0e\x0f\x7f")
    body = b" \x01\x02 first\n" + b" " + every[:70] + b"\n" + b" " + every[70:140] + b"\n" \
        + b" " + every[140:] + b"\n" + b" " + nasty + b"\n" + b" last line\n"
    s.write("c/BIBLE/TOPICS27/T27650", b"27651 control bytes\n" + body + b"\x1a ignored\n")
    s.start()
    s.wait_status("TOPICS: 27651")
    screen = s.wait_text("last line", row=5, column=2)
    check(screen[0][1:10] == " \u263a\u263b first", "control codes are not shown as glyphs: %r"
          % screen[0][:12], screen)
    s.keys("Down", "Up")
    s.wait_text("last line", row=5, column=2)
    code, row = quit_by_menu(s)
    check(code == 0, "exit code %d" % code, s.screen())
    check_closing_screen(s, row)
    terminal_is_sane(s)


def test_help_version_and_no_terminal(new_session):
    """--help and --version print and exit 0 without touching the screen;
    without a terminal the program says so and exits with 1."""
    s = opened(new_session, "cmdline")
    s.clear(s.dir)
    s.shell("./dawndusk --version; echo EXIT=$?")
    s.wait_exit()
    screen = s.last
    check(re.fullmatch(r"dawndusk 0\.41 \(Unicode \d+\.\d+\.\d+\)", screen[2].rstrip()) and screen[3].rstrip() == "EXIT=0",
          "--version did not print its line and exit 0", screen)
    s.clear()
    s.shell("./dawndusk --help >h; echo EXIT=$? CFG=$(grep -c $PWD/dawndusk.cfg h)")
    s.wait(lambda sc: re.match(r"EXIT=\d+ CFG=\d+", sc[2]), "the --help run")
    screen = s.last
    check(screen[2].rstrip() == "EXIT=0 CFG=1",
          "--help does not name the configuration file or exit 0", screen)
    s.clear()
    s.shell("./dawndusk </dev/null; echo EXIT=$?")
    s.wait_exit()
    screen = s.last
    check("terminal" in screen[2] and screen[3].rstrip() == "EXIT=1",
          "without a terminal the program did not say so and exit 1", screen)


def test_bundled_collection(new_session, build_dir):
    """The build's own program with the configuration and collection the
    build wrote beside it: the upper-cased BIBLEDIR path is found, the tour
    is topic 0 and NOTES is the second set."""
    import os
    s = new_session("bundled")
    program = os.path.join(build_dir, "dawndusk")
    check(os.path.exists(os.path.join(build_dir, "dawndusk.cfg")), "the build wrote no dawndusk.cfg")
    s.open()
    s.clear(build_dir)
    s.type_line("%s %s; echo EXIT=$?" % (faketime_command("2026-01-16 09:00:00"), program))
    s.wait_status("TOPICS: 27651")
    s.wait_text("16 January, Morning", row=0, column=2)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("t")
    s.wait_text(" Enter new topic number: ", row=STATUS_ROW, column=10)
    s.literal("0")
    s.keys("Enter")
    s.wait_status("TOPICS:     0")
    screen = s.wait_text("DAWNDUSK", row=0, column=2)
    # The tour is followed by pointing: 19 in the list of subjects.
    row = next(r for r, line in enumerate(screen) if "19  The topic file format" in line)
    s.keys("Enter")
    s.wait_text("Select new topic", row=STATUS_ROW, column=19)
    s.click(screen[row].index("19  The topic file format") + 1, row)
    s.wait_status("TOPICS:    19")
    s.wait_text("The topic file format", row=0, column=2)
    # 20 is the last subject; 21 leads on to the first reading of the year.
    s.keys("Right")
    s.wait_status("TOPICS:    20")
    s.keys("Right")
    s.wait_status("TOPICS: 27601")
    s.wait_text("1 January, Morning", row=0, column=2)
    s.keys("Escape")
    s.wait_text("*TOPICS", row=6, column=3)
    s.keys("*")
    s.wait_text("*NOTES", row=6, column=3)
    s.keys("i")
    s.wait_status("NOTES:     0")
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("q")
    code, row = s.wait_exit()
    check(code == 0, "exit code %d" % code, s.screen())


TESTS = [value for key, value in sorted(globals().items(), key=lambda kv: kv[0])
         if key.startswith("test_")]
# Keep the file's order: the roads read best from start to end.
TESTS.sort(key=lambda f: f.__code__.co_firstlineno)

__all__ = ["TESTS", "Failure"]
