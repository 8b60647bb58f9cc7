"""Every state of the program (the viewer, each box, a message, the
prompts, pointing, the found topics, the saver) resized through odd
sizes and crossed by the pointer.
"""

import re
import time

from harness import COLUMNS, Failure, HANG_SECONDS, Pane, ROWS
from hostile import topic
from checks import run_ended


# Sizes a window takes on its way: below the smallest size, a single cell,
# larger than the segment holds, one cell short, just large enough.
RESIZE_TOUR = [(79, 24), (60, 15), (1, 1), (300, 120), (81, 26), (80, 21)]
# The size a box is left at, so that the viewer must take it.
LEAVING_SIZE = (100, 30)
CLOCK = re.compile(r" \d\d:\d\d:\d\d ")


def viewer_shown(screen, rows):
    """The viewer at a window of the given rows: its status row, with the
    clock and the set and topic, on the last row, and no menu over it."""
    status = screen[rows - 1]
    return bool(CLOCK.match(status[:10])) and "TOPICS:" in status and screen[4][3:11] != "DAWNDUSK"


def pointer_pass(pane, row):
    """The pointer crosses the window along a row with no button held."""
    pane.raw(b"".join(b"\x1b[<35;%d;%dM" % (column, row + column // 20) for column in range(1, 81)))


def status_of(screen):
    return " ".join(screen[-1][60:].split())


# Each state: how to get there from the viewer, what shows it is there (on
# the screen as drawn at 80 x 25) and the keys that leave it.
STATES = [
    ("the viewer", [], lambda s: True, []),
    ("the menu", ["Escape"], lambda s: s[4][3:11] == "DAWNDUSK", ["Escape"]),
    ("the month menu", ["Escape", "d"], lambda s: "Select month" in s[4], ["Escape"]),
    ("the day grid", ["Escape", "d", "Enter"],
     lambda s: s[5][3:5] == "1 " and "Select month" not in s[4], ["Escape", "Escape"]),
    ("the history", ["Escape", "h"], lambda s: s[4][3:9] == "TOPICS", ["Escape"]),
    ("the number prompt", ["Escape", "t"], lambda s: "Enter new topic number" in s[24], ["Enter"]),
    ("a message", ["Escape", "t", "9", "9", "9", "9", "Enter"],
     lambda s: "doesn't exist!" in s[24], ["Space"]),
    ("pointing", ["Enter"], lambda s: "Select new topic" in s[24], ["Escape"]),
    ("the find prompt", ["/"], lambda s: "Find:" in s[24], ["Escape"]),
    ("the found topics", ["/", "m", "o", "r", "n", "i", "n", "g", "Enter"],
     lambda s: s[4][3:9] == "TOPICS" and s[5][3:].strip()[:1].isdigit(), ["Escape"]),
]


def state_tour(tmux, directory, env, report, logdir):
    """In every state the window is resized through odd sizes and crossed
    by the pointer: the state stays as drawn, no input is lost to it, and
    once the viewer is back it takes the window's size at once. Then the
    notice below the smallest size, and the screen saver."""
    pane = Pane(tmux, directory, "states", env)
    try:
        pane.start()
        screen = pane.wait(lambda s: viewer_shown(s, ROWS), "the viewer")
        topic = status_of(screen)
        for name, enter, shown, leave in STATES:
            label = "resized and crossed in %s" % name
            try:
                if enter:
                    pane.keys(*enter)
                pane.wait(shown, name)
                pointer_pass(pane, 5)
                for size in RESIZE_TOUR + [LEAVING_SIZE]:
                    pane.resize(*size)
                    pointer_pass(pane, 3)
                if not pane.program_alive():
                    raise Failure("the program ended", pane.screen())
                if name != "the viewer":
                    pane.wait(shown, "%s to stay as drawn" % name)
                for key in leave:
                    pane.keys(key)
                pane.wait(lambda s: viewer_shown(s, LEAVING_SIZE[1]),
                          "the viewer to take %dx%d" % LEAVING_SIZE)
                pane.resize(COLUMNS, ROWS)
                screen = pane.wait(lambda s: viewer_shown(s, ROWS), "the viewer at 80x25")
                if status_of(screen) != topic:
                    raise Failure("the status row says %r, not %r" % (status_of(screen), topic), screen)
                report.result(label, None)
            except Failure as failure:
                report.result(label, str(failure), failure.screen)
                return
        # Below the smallest size: the notice, which follows every size and
        # gives way to the page once the window is large enough.
        try:
            for size in [(60, 15), (79, 24), (1, 1), (300, 120), (80, 20), (80, 21), (80, 25)]:
                pane.resize(*size)
                if size[0] >= 80 and size[1] >= 21:
                    pane.wait(lambda s: viewer_shown(s, size[1]), "the viewer at %dx%d" % size)
                elif size[0] >= 40:
                    pane.wait(lambda s: any("It needs 80 x 21 and has %d x %d." % size in l for l in s),
                              "the notice at %dx%d" % size)
                pointer_pass(pane, 2)
            report.result("the notice below the smallest size", None)
        except Failure as failure:
            report.result("the notice below the smallest size", str(failure), failure.screen)
            return
        pane.keys("Escape", "q")
        run_ended(pane, report, "states: Quit", logdir, COLUMNS, ROWS)
    except Failure as failure:
        report.result("states", str(failure), failure.screen)
    finally:
        pane.close()


SAVER_RETURNS_MAX = 4   # keys that may each find the saver back
SAVER_RETURN_WAIT = 5.0  # seconds for the viewer after one of them


def saver_tour(tmux, directory, env, report, logdir):
    """The screen saver under resizes and a passing pointer: a pass does
    not end it, a key does, and the viewer then takes the window's size."""
    pane = Pane(tmux, directory, "saver", env)
    label = "resized and crossed under the screen saver"
    try:
        pane.start()
        pane.wait(lambda s: viewer_shown(s, ROWS), "the viewer")
        saver = lambda s: not any("TOPICS:" in l for l in s) and any(l.strip() for l in s)
        pane.wait(saver, "the screen saver", timeout=HANG_SECONDS)
        for size in RESIZE_TOUR + [LEAVING_SIZE]:
            pane.resize(*size)
            pointer_pass(pane, 4)
        time.sleep(0.3)
        if not saver(pane.screen()):
            raise Failure("the saver ended without a key", pane.last)
        pane.keys("Space")
        pane.wait(lambda s: viewer_shown(s, LEAVING_SIZE[1]), "the viewer at %dx%d" % LEAVING_SIZE)
        pane.resize(COLUMNS, ROWS)
        # A resize is no input, so the saver may be back, and under a slow
        # build it may come back again between a key and the look at the
        # screen: each key that finds it ends it, and the viewer must follow.
        for attempt in range(SAVER_RETURNS_MAX):
            pane.keys("Home")
            try:
                pane.wait(lambda s: viewer_shown(s, ROWS), "the viewer at 80x25", timeout=SAVER_RETURN_WAIT)
                break
            except Failure:
                if attempt + 1 == SAVER_RETURNS_MAX or not saver(pane.screen()):
                    raise
        report.result(label, None)
        pane.keys("Escape", "q")
        run_ended(pane, report, "saver: Quit", logdir, COLUMNS, ROWS)
    except Failure as failure:
        report.result(label, str(failure), failure.screen)
    finally:
        pane.close()
