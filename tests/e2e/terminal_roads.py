"""Roads of a program at home in a terminal window: the pointer passing by,
GNU screen, the signals that end it, a terminal it cannot drive, and a
clock that tells the true local time.
"""

import datetime
import os
import re
import signal
import subprocess
import threading
import time
from zoneinfo import ZoneInfo

from harness import STATUS_ROW, Failure, check, faketime_command
from roads import MORNING_16_JAN, bar_row, opened, quit_by_menu, terminal_is_sane, wait_morning, write_collection

# ---- helpers ---------------------------------------------------------------------


def terminal_flags(s):
    """What the pane's terminal is switched to: the alternate screen, mouse
    reporting of any kind, SGR mouse reports, a visible cursor."""
    return {name: s.pane(name) for name in ("alternate_on", "mouse_any_flag", "mouse_button_flag",
                                            "mouse_standard_flag", "mouse_sgr_flag", "cursor_flag")}


def check_terminal_given_back(s, what):
    flags = terminal_flags(s)
    given_back = {"alternate_on": "0", "mouse_any_flag": "0", "mouse_button_flag": "0",
                  "mouse_standard_flag": "0", "mouse_sgr_flag": "0", "cursor_flag": "1"}
    check(flags == given_back, "%s: the terminal is left %r" % (what, flags), s.screen())
    terminal_is_sane(s)


def check_terminal_taken(s):
    flags = terminal_flags(s)
    check(flags["alternate_on"] == "1" and flags["mouse_any_flag"] == "1" and flags["cursor_flag"] == "0",
          "the program has not taken the terminal: %r" % flags, s.screen())


def pointer_pass(s, row):
    """The pointer crosses the window along a row, no button held, and
    drifts down by a few rows on the way (SGR motion reports)."""
    reports = b"".join(b"\x1b[<35;%d;%dM" % (column, row + 1 + column // 20)
                       for column in range(1, 81))
    s.raw(reports)


# ---- resizes ---------------------------------------------------------------------


def percent_of(screen, row):
    m = re.search(r"(\d+)%", screen[row][61:67])
    return int(m.group(1)) if m else None


def wait_page(s, top_line, what):
    """Waits for the page of topic 27651 from the given line (1-based) with
    the status row on the pane's last row; returns the screen."""
    s.wait_status("TOPICS: %d" % MORNING_16_JAN)
    return s.wait_text("Morning of the sixteenth, line %02d" % top_line, row=0, column=2)


def test_resizes_are_followed_while_reading(new_session):
    s = opened(new_session, "resize")
    s.start()
    wait_morning(s)
    s.keys("Down", "Down")
    wait_page(s, 3, "line 03 on top")
    # One row less: the status row on the new last row, one text row less.
    s.resize(80, 24)
    screen = wait_page(s, 3, "the page from line 03 at 80 x 24")
    check("line 25" in screen[22] and percent_of(screen, 23) == 61,
          "80 x 24: the page does not end on line 25 at 61%", screen)
    s.wait(lambda sc: re.match(r" 09:0\d:\d\d ", sc[23][0:10]), "the clock on row 23")
    # Larger than the rest of the topic: the page is clamped as End clamps it.
    s.resize(120, 40)
    screen = wait_page(s, 2, "the page clamped to end on line 40 at 120 x 40")
    check("line 40" in screen[38] and percent_of(screen, 39) == 100,
          "120 x 40: the page does not end on line 40 at 100%", screen)
    s.resize(80, 25)
    screen = wait_page(s, 2, "the page from line 02 at 80 x 25")
    check("line 25" in screen[23] and percent_of(screen, 24) == 61,
          "80 x 25: the page does not end on line 25 at 61%", screen)
    s.keys("End")
    s.wait_text("line 40", row=23)


def test_after_a_resize_the_clock_comes_with_the_status_row(new_session):
    s = opened(new_session, "resizeclock")
    s.start()
    wait_morning(s)
    for columns, rows in ((100, 30), (80, 22), (90, 25)):
        s.resize(columns, rows)
        # The first screen with the status row on the new last row has the
        # clock on it as well.
        screen = s.wait(lambda sc: "TOPICS: %d" % MORNING_16_JAN in sc[rows - 1], "the status row on row %d" % (rows - 1))
        check(re.match(r" 09:0\d:\d\d ", screen[rows - 1][0:10]),
              "no clock with the status row at %d x %d" % (columns, rows), screen)


def test_a_resize_under_a_box_or_a_message_waits_for_the_viewer(new_session):
    s = opened(new_session, "resizebox")
    s.start()
    wait_morning(s)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.resize(100, 30)
    # The menu stays as drawn, its bar where it was: the resize is no input.
    s.keys("Down")
    s.wait(lambda sc: bar_row(s) == 9, "the bar to move one down from M&E")
    screen = s.screen()
    check(" ".join(screen[24][67:80].split()) == "TOPICS: %d" % MORNING_16_JAN and not screen[29].strip(),
          "the screen under the menu did not stay as drawn", screen)
    s.keys("Escape")
    screen = wait_page(s, 1, "the viewer at 100 x 30")
    check("line 29" in screen[28], "100 x 30: the page does not show 29 rows", screen)
    # A message waits through a resize and goes with the next key.
    s.keys("Right", "Right")
    s.wait_text("doesn't exist!", row=29)
    s.resize(90, 32)
    s.keys("Up")  # the message waits for one input; Up would scroll nothing
    s.wait_gone("doesn't exist!")
    s.wait_status("TOPICS: 27652")
    check(s.screen()[0][2:28] == "Morning of the seventeenth", "27652 is not shown at 90 x 32", s.last)


def test_below_the_smallest_size_a_notice_waits(new_session):
    s = opened(new_session, "small")
    s.start()
    wait_morning(s)
    s.resize(60, 15)
    screen = s.wait_text("It needs 80 x 21 and has 60 x 15.", row=7)
    check(screen[7].index("It needs") == (60 - 33) // 2, "the notice is not centred", screen)
    s.resize(79, 25)
    s.wait_text("It needs 80 x 21 and has 79 x 25.")
    s.keys("Escape", "Enter", "Down")  # nothing but a larger window or q ends it
    s.resize(80, 21)
    s.wait_status("TOPICS: %d" % MORNING_16_JAN)
    s.resize(70, 18)
    s.wait_text("has 70 x 18")
    s.keys("q")
    code, row = s.wait_exit()
    screen = s.last
    check(code == 0 and row == 11, "q in the notice: exit %d on row %d" % (code, row), screen)
    check(screen[1][8:21] == "DAWNDUSK 0.41" and screen[1].rstrip().endswith(
        "DAWNDUSK 0.41 a reader of morning and evening readings"[:70 - 8]) and not screen[2].strip(),
        "the closing screen is not cut at 70 columns", screen)
    # Ctrl-C from a window smaller than the closing screen: its rows that
    # fit, the prompt below them.
    s.resize(40, 10)
    s.start()
    s.wait_text("It needs 80 x 21 and has 40 x 10.")
    s.keys("C-c")
    code, row = s.wait_exit()
    screen = s.last
    # Rows 0 to 8 of it, and the cursor on the last row: the shell's two
    # lines (the exit line and its prompt) then scroll it by one.
    check(code == 0 and row == 8, "Ctrl-C in the notice: exit %d on row %d" % (code, row), screen)
    check(screen[row - 1].rstrip() == "                of the .cfg file that it"
          and screen[row - 6] == "  Did you enjoy this program? Please tel",
          "the closing screen is not cut at 40 x 10", screen)


def test_the_notice_fits_a_narrow_window(new_session):
    s = opened(new_session, "narrow")
    s.start()
    wait_morning(s)
    s.resize(20, 5)
    screen = s.wait_text("Needs 80 x 21, has", row=1)
    check([line.strip() for line in screen[:4]] == ["Too small.", "Needs 80 x 21, has", "20 x 5.", "Larger, or q."],
          "the notice at 20 x 5", screen)
    s.resize(20, 3)
    screen = s.wait_text("20 x 3.", row=1)
    check(screen[0].strip() == "Needs 80 x 21, has", "the notice at 20 x 3", screen)
    # The clock keeps the status row, beside the notice.
    s.wait(lambda sc: re.match(r" 09:0\d:\d\d ", sc[2][0:10]), "the clock on row 2 at 20 x 3")
    s.resize(80, 25)
    wait_morning(s)
    s.resize(24, 4)
    s.wait_text("24 x 4.", row=2)
    s.keys("q")
    code, _ = s.wait_exit()
    check(code == 0, "q in the narrow notice: exit %d" % code, s.last)


def test_a_huge_window_keeps_the_status_row_on_its_last_row(new_session):
    s = opened(new_session, "huge")
    s.resize(300, 120)
    s.start()
    s.wait_status("TOPICS: %d" % MORNING_16_JAN)
    screen = s.wait(lambda sc: re.match(r" 09:0\d:\d\d ", sc[119][0:10]), "the clock on row 119")
    check("line 40" in screen[39] and percent_of(screen, 119) == 100, "the whole topic is not shown", screen)


def test_a_line_wider_than_the_screen_is_cut_at_its_edge(new_session):
    s = opened(new_session, "wideline")
    wide = " " + "".join("%-10s" % ("w%d" % i) for i in range(20))  # 201 characters
    s.write("c/BIBLE/TOPICS27/T27650", "27651 a wide line\n%s\n next line\n" % wide)
    s.start()
    s.wait_status("TOPICS: 27651")
    screen = s.wait_text("next line", row=1, column=2)
    check(screen[0][1:80] == wide[:79], "the wide line is not cut at column 79", screen)
    s.resize(120, 30)
    screen = s.wait_text("next line", row=1, column=2)
    check(screen[0][1:120] == wide[:119], "the wide line is not cut at column 119", screen)


# ---- signals ---------------------------------------------------------------------

# Each ends the program by its default action once the terminal is back.
ENDING_SIGNALS = ["SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGXCPU", "SIGXFSZ",
                  "SIGPWR", "SIGPIPE", "SIGPROF", "SIGTRAP", "SIGSYS"]


def test_every_ending_signal_gives_the_terminal_back(new_session):
    s = opened(new_session, "signals")
    for name in ENDING_SIGNALS + ["SIGRTMIN"]:
        number = signal.SIGRTMIN if name == "SIGRTMIN" else getattr(signal, name)
        s.start(prefix="ulimit -c 0; ")
        wait_morning(s)
        check_terminal_taken(s)
        os.kill(s.program_pid(), number)
        code, _ = s.wait_exit()
        check(code == 128 + number, "%s: exit status %d, not %d" % (name, code, 128 + number), s.screen())
        check_terminal_given_back(s, name)


def test_hangup_with_the_terminal_still_there(new_session):
    s = opened(new_session, "hangup")
    s.start()
    wait_morning(s)
    os.kill(s.program_pid(), signal.SIGHUP)
    code, row = s.wait_exit()
    check(code == 0, "exit status %d after SIGHUP" % code, s.screen())
    check(s.screen()[1][8:21] == "DAWNDUSK 0.41", "no closing screen after SIGHUP", s.last)
    check_terminal_given_back(s, "SIGHUP")


def test_terminate_and_interrupt_end_with_the_closing_screen(new_session):
    s = opened(new_session, "terminate")
    for number in (signal.SIGTERM, signal.SIGINT):
        s.start()
        wait_morning(s)
        os.kill(s.program_pid(), number)
        code, row = s.wait_exit()
        check(code == 0 and row == 11, "exit status %d on row %d" % (code, row), s.screen())
        check_terminal_given_back(s, signal.Signals(number).name)


def test_a_stopped_program_killed_by_the_shell_dies(new_session):
    s = opened(new_session, "killstopped")
    # Resumed, it has its handlers back: a signal gives the terminal back.
    s.start()
    wait_morning(s)
    s.keys("C-z")
    s.wait_text("Stopped")
    s.shell("fg")
    wait_morning(s)
    os.kill(s.program_pid(), signal.SIGUSR1)
    s.wait(lambda sc: s.program_pid() is None, "the resumed program to end by SIGUSR1")
    s.shell("echo FG=$?")
    s.wait_text("FG=%d" % (128 + signal.SIGUSR1))
    s.exited = True
    check_terminal_given_back(s, "SIGUSR1 after a resume")
    # Stopped, the default actions end it at once.
    s.start()
    wait_morning(s)
    s.keys("C-z")
    s.wait_text("Stopped")
    s.shell("kill %1")
    s.wait(lambda sc: s.program_pid() is None, "the stopped program to die")
    s.shell("jobs; echo jobs-listed")
    screen = s.wait_text("jobs-listed")
    asked = max(i for i, line in enumerate(screen) if line.startswith("$ jobs; echo jobs-listed"))
    if any("Stopped" in line for line in screen[asked:]):
        # The shell can miss the end of a job it saw stopped (the signals of
        # its going on and of its end arrive as one): fg makes it collect
        # the ended program, with the status of its default action.
        s.shell("fg; echo FG=$?")
        s.wait_text("FG=%d" % (128 + signal.SIGTERM))
    s.exited = True
    check_terminal_given_back(s, "kill %1 while stopped")


def test_the_shells_own_modes_come_back_bit_for_bit(new_session):
    # Modes of the shell's own (no flow control, other signal and erase
    # keys) come back exactly as they were, whichever way the program ends.
    # It runs under sh, which leaves the modes as the program left them
    # (bash puts its own back after a job that a signal ended).
    s = opened(new_session, "shellmodes")
    s.clear(s.dir)
    s.shell("stty -ixon intr ^G erase ^H -echoe; stty -g > modes.shell; echo modes-saved")
    s.wait_text("modes-saved")
    with open(os.path.join(s.dir, "run.sh"), "w") as f:
        f.write("%s ./dawndusk; echo EXIT=$?\n" % faketime_command("2026-01-16 09:00:00"))
        f.write("stty -g | cmp -s modes.shell - && echo MODES-SAME || echo MODES-DIFFER $(stty -g)\n")

    def modes_kept(what):
        screen = s.wait(lambda sc: any("MODES-" in line for line in sc), "the modes after %s" % what)
        line = next(line for line in screen if "MODES-" in line)
        check("MODES-SAME" in line, "after %s: %s" % (what, line.strip()), screen)

    def send(number):
        return lambda s: os.kill(descendant_named(int(s.pane("pane_pid")), "dawndusk"), number)

    ways = [("Quit", quit_by_menu), ("SIGHUP", send(signal.SIGHUP)), ("SIGUSR1", send(signal.SIGUSR1))]
    for what, end in ways:
        s.clear(s.dir)
        s.shell("sh run.sh")
        wait_morning(s)
        end(s)
        modes_kept(what)
    # Stopped and resumed in bash's own job control, then quit.
    s.clear(s.dir)
    s.shell("%s ./dawndusk" % faketime_command("2026-01-16 09:00:00"))
    wait_morning(s)
    s.keys("C-z")
    s.wait_text("Stopped")
    s.shell("fg; echo EXIT=$?; stty -g | cmp -s modes.shell - && echo MODES-SAME || echo MODES-DIFFER $(stty -g)")
    wait_morning(s)
    quit_by_menu(s)
    modes_kept("Ctrl-Z, fg and Quit")
    s.exited = True


# ---- terminals ---------------------------------------------------------------------


def test_a_terminal_without_cursor_addressing_is_refused(new_session):
    s = opened(new_session, "dumb")
    s.clear(s.dir)
    s.shell("TERM=dumb ./dawndusk; echo EXIT=$?")
    code, row = s.wait_exit()
    screen = s.last
    check(code == 1 and screen[row - 1].rstrip() == 'dawndusk: cannot drive a terminal of type "dumb"',
          "TERM=dumb: exit %d after %r" % (code, screen[row - 1]), screen)
    check(s.pane("mouse_any_flag") == "0", "TERM=dumb switched mouse reporting on", screen)


# A topic whose lines differ in length, colour and script, for the roads
# that scroll and page through it.
PICTURE_LINES = 90


def picture_topic():
    words = ["morning", "\\\\marked\\\\", "утро свет", "花园 灯", "cafe\u0301", "river", "stone", "lamp"]
    lines = []
    for i in range(1, PICTURE_LINES + 1):
        if i % 11 == 0:
            lines.append("")
            continue
        text = " L%02d" % i
        k = 0
        # Lengths from a few words to the whole width of the window.
        while len(text) < (i * 13) % 74 + 4:
            text += " " + words[(i + k) % len(words)]
            k += 1
        lines.append(text)
    return "%d 16 January, Morning\n" % MORNING_16_JAN + "\n".join(lines) + "\n"


def test_each_key_leaves_the_picture_a_repaint_draws(new_session):
    # After every scroll, page and menu, the terminal shows cell for cell
    # (characters, colours, attributes) what a full repaint shows, under
    # terminals of every kind of output: scroll regions kept or not, colours
    # or none, a cursor hidden or parked, UTF-8 or not. The terminal's
    # state is reset before the repaint, so only the repaint draws it.
    # Each key with the line it brings to the top.
    keys = [("Down", 2), ("Down", 3), ("Down", 4), ("PageDown", 27), ("Down", 28), ("Up", 27), ("PageUp", 4),
            ("PageDown", 27), ("PageDown", 50), ("Up", 49), ("Up", 48), ("End", 67), ("PageUp", 44), ("Home", 1),
            ("PageDown", 24)]
    variants = [({}, "tmux"), ({"TERM": "xterm-256color"}, "xterm-256color"), ({"TERM": "xterm"}, "xterm"),
                ({"TERM": "screen"}, "screen"), ({"TERM": "vt100"}, "vt100"), ({"TERM": "ansi"}, "ansi"),
                ({"TERM": "linux"}, "linux"), ({"NO_COLOR": "1"}, "NO_COLOR"),
                ({"LANG": "C", "LC_ALL": "C"}, "LANG=C")]

    def seen(c):
        # A blank shows its background alone: how it came there (written,
        # erased, scrolled in) leaves its foreground as it may.
        if c.char == " " and not c.reverse and not c.underline:
            return (" ", None, c.bg, False, False, False, False)
        return (c.char, c.fg, c.bg, c.bold, c.blink, c.reverse, c.underline)

    def picture(s):
        rows = []
        for r, row in enumerate(s.cells()):
            # The clock may tick between the two pictures.
            cells = [seen(c) for c in row][10 if r == STATUS_ROW else 0:]
            # tmux gives back blanks that a clear of the screen left at a
            # row's end as no cells at all, those of an erase of the line as
            # blanks in the background: a row's trailing blanks are compared
            # without their background.
            while cells and cells[-1][0] == " " and cells[-1][4:] == (False, False, False):
                cells.pop()
            rows.append(cells)
        return rows

    def compare(s, what):
        before = picture(s)
        s.server.tmux("send-keys", "-R", "-t", s.name)
        s.keys("C-l")
        try:
            s.wait(lambda sc: picture(s) == before, "the repaint")
        except Failure:
            after = picture(s)
            rows = [r for r in range(len(after)) if after[r] != before[r]]
            raise Failure("%s: rows %s differ from their repaint: %r against %r"
                          % (what, rows, before[rows[0]] if rows else None, after[rows[0]] if rows else None),
                          s.screen())

    for env, name in variants:
        try:
            s = new_session("picture" + name.replace("=", "").replace("-", "").lower())
            write_collection(s)
            s.write("c/BIBLE/TOPICS27/T27650", picture_topic().encode("utf-8"))
            s.open(env)
            s.start()
            s.wait_text("L01", row=0, column=2)
            compare(s, name + " at the start")
            for key, top in keys:
                s.keys(key)
                s.wait_text("L%02d" % top if top % 11 else "L%02d" % (top + 1), row=0 if top % 11 else 1, column=2)
                compare(s, "%s after %s to line %d" % (name, key, top))
            s.keys("Escape")
            s.wait_text("DAWNDUSK", row=4, column=3)
            compare(s, name + " with the menu")
            s.keys("Escape")
            s.wait_gone("DAWNDUSK")
            compare(s, name + " after the menu")
            s.keys("C-c")
            code, _ = s.wait_exit()
            check(code == 0, "exit status %d under %s" % (code, name), s.screen())
            s.exited = True
            s.close()
        except Failure as failure:
            raise Failure("under %s: %s" % (name, failure), failure.screen)


def test_every_way_out_gives_the_whole_screen_back_to_scroll(new_session):
    # The presenter keeps a scroll region over the text rows while it runs.
    # Whichever way the program leaves (its own end, Ctrl-Z, a fatal signal)
    # the shell's lines scroll the whole screen again, the last row too.
    def shell_scrolls(s, what):
        s.shell("clear; seq 1 40")
        s.wait(lambda sc: sc[STATUS_ROW].startswith("$") and sc[STATUS_ROW - 1].strip() == "40",
               "the shell's prompt on the last row after %s" % what)

    for how in ("Ctrl-C", "Ctrl-Z", "SIGSEGV"):
        s = opened(new_session, "wayout" + how.replace("-", "").lower())
        s.start()
        wait_morning(s)
        s.keys("Down")  # a scroll: the region is set
        s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
        if how == "Ctrl-Z":
            s.keys("C-z")
            s.wait_text("Stopped")
            shell_scrolls(s, how)
            s.shell("fg")
            s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
            s.keys("C-c")
            # The shell ran the rest of its line at the stop: no exit line.
            s.wait(lambda sc: sc[1][8:21] == "DAWNDUSK 0.41" and sc[11].startswith("$"), "the closing screen")
            s.exited = True
        else:
            if how == "SIGSEGV":
                os.kill(s.program_pid(), signal.SIGSEGV)
            else:
                s.keys("C-c")
            s.wait_exit()
        shell_scrolls(s, how)
        s.close()


def test_a_cursor_that_cannot_be_hidden_is_parked_in_the_last_cell(new_session):
    # vt100 and ansi have no way to hide the cursor.
    for term in ("vt100", "ansi"):
        s = opened(new_session, "park" + term)
        s.start(prefix="TERM=%s " % term)
        wait_morning(s)
        # After the clock's drawing too, it stands in the status row's last cell.
        s.wait(lambda sc: re.match(r" 09:00:0[1-9] ", sc[STATUS_ROW][0:10]), "the clock drawn")
        s.wait(lambda sc: (s.pane("cursor_x"), s.pane("cursor_y")) == ("79", str(STATUS_ROW)),
               "the cursor parked in the last cell under TERM=%s, not at %s,%s"
               % (term, s.pane("cursor_x"), s.pane("cursor_y")))
        s.keys("C-c")
        code, _ = s.wait_exit()
        check(code == 0, "exit status %d under TERM=%s" % (code, term), s.screen())
        s.exited = True
        s.close()


def screen_command(s, inner):
    """A command line that runs inner in GNU screen, with a private socket
    directory and no user configuration."""
    sockets = os.path.join(s.dir, "screen-sockets")
    os.makedirs(sockets, mode=0o700, exist_ok=True)
    # autodetach off: a screen whose terminal goes away ends, it is not left behind.
    conf = s.write("screenrc", "startup_message off\nvbell off\nautodetach off\n")
    return "SCREENDIR=%s screen -c %s sh -c %s" % (sockets, conf, "'" + inner.replace("'", "'\\''") + "'")


def test_esc_opens_the_menu_at_once_under_gnu_screen(new_session):
    s = opened(new_session, "gnuscreen")
    s.clear(s.dir)
    # The window stays open after the program until a line is typed, so
    # that its EXIT= line can be read.
    s.type_line(screen_command(s, "%s ./dawndusk; echo EXIT=$?; read done" % faketime_command("2026-01-16 09:00:00")))
    s.started = True
    wait_morning(s)
    s.keys("Escape")
    # The menu comes with the key alone, with no further key to push it on.
    s.wait_text("DAWNDUSK", row=4, column=3)
    code, _ = quit_by_menu(s, menu_open=True)
    check(code == 0, "exit status %d under GNU screen" % code, s.screen())
    s.keys("Enter")
    s.wait_text("[screen is terminating]")


# ---- the mouse ---------------------------------------------------------------------


def test_a_pointer_passing_by_leaves_the_topic_and_the_page(new_session):
    s = opened(new_session, "pointerpass")
    s.start()
    wait_morning(s)
    pointer_pass(s, 5)
    s.keys("Down")  # a key behind the pass: the pass has been read by then
    screen = s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
    check(" ".join(screen[STATUS_ROW][67:].split()) == "TOPICS: %d" % MORNING_16_JAN,
          "the pass stepped to another topic", screen)
    # Clicks and the wheel work as before: the wheel scrolls.
    s.raw(b"\x1b[<65;10;10M")
    s.wait_text("Morning of the sixteenth, line 03", row=0, column=2)
    # While pointing a pass moves the pointer; left with Esc, it leaves
    # nothing behind that steps on.
    s.keys("Enter")
    s.wait_text("Select new topic", row=STATUS_ROW, column=19)
    pointer_pass(s, 3)
    s.keys("Escape")
    s.wait_gone("Select new topic")
    s.keys("Down")
    screen = s.wait_text("Morning of the sixteenth, line 04", row=0, column=2)
    check(" ".join(screen[STATUS_ROW][67:].split()) == "TOPICS: %d" % MORNING_16_JAN,
          "the pass while pointing stepped to another topic", screen)


def test_every_motion_counts_with_dawndusk_mouse_motion(new_session):
    s = opened(new_session, "mousemotion", env={"DAWNDUSK_MOUSE": "motion"})
    s.start()
    wait_morning(s)
    pointer_pass(s, 5)
    s.wait(lambda sc: " ".join(sc[STATUS_ROW][67:].split()) != "TOPICS: %d" % MORNING_16_JAN,
           "the pass to step on from 27651")


def test_both_buttons_in_one_report_burst_give_the_menu(new_session):
    s = opened(new_session, "bothbuttons")
    s.start()
    wait_morning(s)
    s.raw(b"\x1b[<0;40;12M\x1b[<2;40;12M\x1b[<0;40;12m\x1b[<2;40;12m")
    screen = s.wait_text("DAWNDUSK", row=4, column=3)
    check("Select new topic" not in screen[STATUS_ROW], "both buttons started pointing", screen)


def test_a_second_button_pressed_in_a_read_of_its_own_gives_the_menu(new_session):
    import time
    s = opened(new_session, "buttonsapart")
    s.start()
    wait_morning(s)
    # The gaps put each report in a read of its own, as a hand does.
    for gap in (0.005, 0.02, 0.05):
        for report in (b"\x1b[<0;40;12M", b"\x1b[<2;40;12M", b"\x1b[<0;40;12m", b"\x1b[<2;40;12m"):
            s.raw(report)
            time.sleep(gap)
        screen = s.wait_text("DAWNDUSK", row=4, column=3)
        check("Select new topic" not in screen[STATUS_ROW], "left then right %g s apart started pointing" % gap,
              screen)
        s.keys("Escape")
        s.wait_gone("DAWNDUSK")
        wait_morning(s)


def test_a_drag_is_its_click_and_its_movement_is_forgotten(new_session):
    s = opened(new_session, "drag")
    s.start()
    wait_morning(s)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    # From the bar on M&E down to Quit with the left button held: nothing
    # moves while it is held, the release runs the item under the bar.
    reports = [b"\x1b[<0;10;9M"] + [b"\x1b[<32;10;%dM" % row for row in range(10, 14)] + [b"\x1b[<0;10;13m"]
    s.raw(b"".join(reports))
    s.wait_gone("DAWNDUSK")
    wait_morning(s)
    # Had the drag's four rows come after it as a Down, this Down would
    # show line 03 on top.
    s.keys("Down")
    screen = s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
    check(" ".join(screen[STATUS_ROW][67:].split()) == "TOPICS: %d" % MORNING_16_JAN,
          "the drag stepped to another topic", screen)


# ---- stopped from outside ------------------------------------------------------------


def test_stopped_from_outside_and_brought_back_with_fg(new_session):
    s = opened(new_session, "stopoutside")
    s.start()
    wait_morning(s)
    s.keys("Down")
    s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
    os.kill(s.program_pid(), signal.SIGSTOP)
    s.wait_text("Stopped")
    s.shell("fg")
    # The whole screen drawn again: none of the shell's lines stay on it.
    screen = s.wait(lambda sc: not any("Stopped" in line or "fg" in line for line in sc)
                    and sc[0][2:35] == "Morning of the sixteenth, line 02", "the page drawn again after fg")
    check(" ".join(screen[STATUS_ROW][67:].split()) == "TOPICS: %d" % MORNING_16_JAN,
          "the status row is not drawn again", screen)
    # Keys reach it one by one, unechoed: Down with no Enter behind it.
    s.keys("Down")
    screen = s.wait_text("Morning of the sixteenth, line 03", row=0, column=2)
    check(not any("^[" in line for line in screen), "the keys were echoed", screen)
    # The shell ran the rest of the command line at the stop: the exit
    # status of the resumed job is asked for afterwards.
    s.keys("C-c")
    s.wait(lambda sc: sc[1][8:21] == "DAWNDUSK 0.41" and sc[11].startswith("$"),
           "the closing screen and the prompt")
    s.shell("echo EXIT=$?")
    code, _ = s.wait_exit()
    check(code == 0, "exit status %d after a stop from outside" % code, s.screen())
    terminal_is_sane(s)


def test_keys_typed_while_it_takes_the_terminal_back_stay_keys(new_session):
    # Every continue takes the terminal back; a Ctrl-\ typed in the middle
    # of those round trips is a key (one the viewer passes over), never the
    # terminal's quit signal.
    s = opened(new_session, "continuestorm")
    s.start()
    wait_morning(s)
    pid = s.program_pid()
    done = threading.Event()

    def continues():
        while not done.is_set():
            os.kill(pid, signal.SIGCONT)
            time.sleep(0.0002)

    storm = threading.Thread(target=continues)
    storm.start()
    try:
        for _ in range(60):
            s.raw(b"\x1c" * 200)
    finally:
        done.set()
        storm.join()
    s.keys("Down")
    s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
    check(s.program_pid() == pid, "the program was ended by a typed key", s.screen())
    code, _ = quit_by_menu(s)
    check(code == 0, "exit status %d" % code, s.screen())


def descendant_named(root, name):
    """The pid of a process of that name below root (GNU screen puts a
    shell of its own between the pane and the program), or None."""
    out = subprocess.run(["ps", "-eo", "pid=,ppid=,stat=,comm="], stdout=subprocess.PIPE).stdout.decode()
    parents, named = {}, []
    for line in out.split("\n"):
        fields = line.split()
        if len(fields) == 4:
            parents[int(fields[0])] = int(fields[1])
            if fields[3] == name and not fields[2].startswith("Z"):
                named.append(int(fields[0]))
    for pid in named:
        at = pid
        while at in parents and at > 1:
            at = parents[at]
            if at == root:
                return pid
    return None


def test_under_gnu_screen_a_stop_from_outside_and_both_buttons(new_session):
    import time
    s = opened(new_session, "screenstop")
    s.clear(s.dir)
    sockets = os.path.join(s.dir, "screen-sockets")
    os.makedirs(sockets, mode=0o700, exist_ok=True)
    conf = s.write("screenrc", "startup_message off\nvbell off\nautodetach off\n")
    # An interactive shell inside screen, whose job the program is.
    s.type_line("SCREENDIR=%s screen -c %s env PS1='$ ' bash --norc --noprofile -i" % (sockets, conf))
    s.wait(lambda sc: sc[0].startswith("$"), "the shell inside screen")
    s.type_line("DAWNDUSK_MOUSE=1 %s ./dawndusk" % faketime_command("2026-01-16 09:00:00"))
    s.started = True
    wait_morning(s)
    # Left, then right while it is held, each report in a read of its own.
    for report in (b"\x1b[<0;40;12M", b"\x1b[<2;40;12M", b"\x1b[<0;40;12m", b"\x1b[<2;40;12m"):
        s.raw(report)
        time.sleep(0.02)
    screen = s.wait_text("DAWNDUSK", row=4, column=3)
    check("Select new topic" not in screen[STATUS_ROW], "left then right started pointing under screen", screen)
    # A right click closes it: with the mouse on, screen holds a lone Esc back.
    s.click(40, 12, button=2)
    s.wait_gone("DAWNDUSK")
    s.keys("Down")
    s.wait_text("Morning of the sixteenth, line 02", row=0, column=2)
    pid = descendant_named(int(s.pane("pane_pid")), "dawndusk")
    check(pid is not None, "no program found under screen", s.screen())
    os.kill(pid, signal.SIGSTOP)
    s.wait_text("Stopped")
    s.type_line("fg")
    screen = s.wait(lambda sc: not any("Stopped" in line or "fg" in line for line in sc)
                    and sc[0][2:35] == "Morning of the sixteenth, line 02", "the page drawn again after fg")
    s.keys("Down")
    screen = s.wait_text("Morning of the sixteenth, line 03", row=0, column=2)
    check(not any("^[" in line for line in screen), "the keys were echoed under screen", screen)
    s.keys("C-c")
    s.wait(lambda sc: any(line.startswith("$") for line in sc[9:]), "the shell's prompt inside screen")
    s.type_line("echo EXIT=$?")
    code, _ = s.wait_exit()
    check(code == 0, "exit status %d under screen" % code, s.screen())
    s.type_line("exit")
    s.wait_text("[screen is terminating]")
    s.exited = True


def test_under_gnu_screen_a_parked_cursor_and_the_narrow_notice(new_session):
    s = opened(new_session, "screennarrow")
    s.clear(s.dir)
    s.type_line(screen_command(s, "TERM=vt100 %s ./dawndusk; echo EXIT=$?; read done"
                               % faketime_command("2026-01-16 09:00:00")))
    s.started = True
    wait_morning(s)
    s.wait(lambda sc: re.match(r" 09:00:0[1-9] ", sc[STATUS_ROW][0:10]), "the clock drawn")
    s.wait(lambda sc: (s.pane("cursor_x"), s.pane("cursor_y")) == ("79", str(STATUS_ROW)),
           "the cursor parked in the last cell under screen, not at %s,%s" % (s.pane("cursor_x"), s.pane("cursor_y")))
    s.resize(20, 3)
    screen = s.wait_text("20 x 3.", row=1)
    check(screen[0].strip() == "Needs 80 x 21, has", "the notice at 20 x 3 under screen", screen)
    s.keys("q")
    code, _ = s.wait_exit()
    check(code == 0, "q in the notice under screen: exit %d" % code, s.last)
    s.resize(80, 25)
    s.keys("Enter")
    s.wait_text("[screen is terminating]")


# ---- the clock ---------------------------------------------------------------------


def instant(year, month, day, hour, minute, second, zone, fold=0):
    return datetime.datetime(year, month, day, hour, minute, second, fold=fold,
                             tzinfo=ZoneInfo(zone)).timestamp()


def clock_of(screen):
    m = re.match(r" (\d\d):(\d\d):(\d\d) ", screen[STATUS_ROW][0:10])
    return (int(m.group(1)), int(m.group(2)), int(m.group(3))) if m else None


def wait_clock(s, hour, minute, second_from, second_to, what):
    return s.wait(lambda sc: clock_of(sc) is not None and clock_of(sc)[:2] == (hour, minute)
                  and second_from <= clock_of(sc)[2] <= second_to, what)


def test_the_clock_after_a_suspend(new_session):
    s = opened(new_session, "clocksuspend")
    s.start_at_instant(instant(2026, 1, 16, 9, 0, 0, "UTC"))
    wait_morning(s)
    wait_clock(s, 9, 0, 0, 5, "the clock at 09:00:0x")
    s.keys("C-z")
    s.wait_text("Stopped")
    s.shift_clock(40)  # forty seconds pass in the shell
    s.shell("fg")
    wait_morning(s)
    wait_clock(s, 9, 0, 40, 47, "the clock to show 09:00:4x after the suspend")
    s.keys("C-c")
    s.wait(lambda sc: sc[1][8:21] == "DAWNDUSK 0.41", "the closing screen")
    s.exited = True


def test_the_clock_across_both_changes_of_daylight_saving_time(new_session):
    # Four seconds before the change, in the local time of each side.
    cases = [
        ("spring", instant(2026, 3, 29, 1, 59, 56, "Europe/Berlin"), 1, 3),
        ("autumn", instant(2026, 10, 25, 2, 59, 56, "Europe/Berlin", fold=0), 2, 2),
    ]
    for name, start, hour_before, hour_after in cases:
        s = opened(new_session, "dst" + name, env={"TZ": "Europe/Berlin"})
        s.start_at_instant(start)
        wait_clock(s, hour_before, 59, 56, 59, "the clock before the %s change" % name)
        # Every time shown on the way is one the night has: the hour before
        # up to :59:59, then the hour after.
        seen = []

        def after_change(sc):
            shown = clock_of(sc)
            if shown is not None and (not seen or seen[-1] != shown):
                seen.append(shown)
            return shown is not None and shown[:2] == (hour_after, 0) and shown[2] >= 2

        s.wait(after_change, "the clock after the %s change" % name)
        before = [t for t in seen if t[0] == hour_before and t[1] == 59]
        after = [t for t in seen if t[0] == hour_after and t[1] == 0]
        check(seen == before + after and all(t[2] >= 56 for t in before),
              "the %s night showed %r" % (name, seen), s.screen())
        s.close()


TESTS = [value for key, value in sorted(globals().items(), key=lambda kv: kv[0])
         if key.startswith("test_")]
TESTS.sort(key=lambda f: f.__code__.co_firstlineno)

__all__ = ["TESTS", "Failure"]
