"""The checks of a run: the report of passes and failures, a program that
stops reading its input or changing its screen, one that keeps a
processor busy while nothing happens, and the ends of a run.
"""

import os
import signal
import time

from harness import (COLUMNS, Failure, HANG_SECONDS, IDLE_CPU_LIMIT, POLL, RELEASE_ALL, ROWS,
    closing_screen_problem, print_stack, sanitizer_logs, set_aside)


class Report:
    def __init__(self):
        self.passed = self.failed = 0

    def result(self, name, problem, screen=None, detail=""):
        if problem is None:
            self.passed += 1
            print("PASS %-40s %s" % (name, detail), flush=True)
        else:
            self.failed += 1
            print("FAIL %-40s %s" % (name, problem), flush=True)
            if screen:
                print("     screen:")
                for row, line in enumerate(screen):
                    print("     %2d|%s|" % (row, line.rstrip()))


def input_read_problem(pane):
    deadline = time.monotonic() + HANG_SECONDS
    while pane.unread_input() > 0:
        if not pane.program_alive():
            return None
        if time.monotonic() > deadline:
            return "%d typed bytes left unread for %.0f s" % (pane.unread_input(), HANG_SECONDS)
        time.sleep(POLL)
    return None


def held_until_read(pane):
    """Waits until the program has read the press just sent, so that what
    comes next meets it with the button held."""
    problem = input_read_problem(pane)
    if problem is not None:
        raise Failure("the press was not read: " + problem, pane.screen())


def screen_change_problem(pane, seconds):
    first = pane.screen()
    deadline = time.monotonic() + seconds
    while pane.screen() == first:
        if not pane.program_alive():
            return None
        if time.monotonic() > deadline:
            return "the screen did not change for %.0f s" % seconds
        time.sleep(0.2)
    return None


# As large as any size the storm gives the window.
LOOKING_SIZE = (200, 60)


def liveness_problem(pane, start_columns, start_rows):
    """None when the program reads its keys and its screen still changes
    (the clock runs), else what is wrong, and then the program's stack is
    printed. A box, a message, a prompt or the
    screen saver keeps the screen at the size it began on, so the check
    looks with the window as large as the storm ever makes it, where the
    clock's row is in view whatever size the screen kept; the window goes
    back to the start size afterwards."""
    problem = input_read_problem(pane)
    if problem is not None or start_columns < 10:
        if problem is not None:
            print_stack(pane.program_pid)
        return problem  # no room for the clock
    pane.resize(*LOOKING_SIZE)
    try:
        if screen_change_problem(pane, HANG_SECONDS / 2) is None:
            return None
        # A screen kept from a tiny window may show nothing that changes:
        # the screen saver over it, a message on its status row cut off.
        # F10, which every wait ignores or ends on, brings the page back:
        # once for the saver, which takes the key, once for the message.
        for _ in range(2):
            pane.keys("F10")
            problem = input_read_problem(pane) or screen_change_problem(pane, HANG_SECONDS / 2)
            if problem is None:
                return None
        print_stack(pane.program_pid)
        return problem
    finally:
        pane.resize(start_columns, start_rows)


def idle_cpu_problem(pane, seconds=2.0):
    before = pane.cpu_seconds()
    time.sleep(seconds)
    after = pane.cpu_seconds()
    if before is None or after is None or not pane.program_alive():
        return None, 0.0
    share = (after - before) / seconds
    if share > IDLE_CPU_LIMIT:
        return "busy %.0f %% of a core while no input came" % (share * 100), share
    return None, share


def ended_within(pane, seconds):
    deadline = time.monotonic() + seconds
    while pane.program_alive():
        if time.monotonic() > deadline:
            return False
        time.sleep(POLL)
    return True


def run_ended(pane, report, label, logdir, columns, rows, expect_exit=True):
    """Checks one end of the program: exit code 0, the closing screen, no
    sanitizer log and a usable terminal. Returns True when all held."""
    ok = True
    try:
        code, screen = pane.wait_exit()
    except Failure as failure:
        report.result(label + ": ends", str(failure), failure.screen)
        return False
    problem = None if code == 0 else "exit code %d" % code
    if problem is None:
        # The storm may have resized the window once more after the end:
        # the closing screen is as the size it ended at cut it.
        problems = [closing_screen_problem(screen, c, r)
                    for c, r in [(columns, rows)] + pane.recent_sizes(3)]
        problem = None if None in problems else problems[0]
    if problem is None:
        problem = pane.modes_problem()
    logs = sanitizer_logs(logdir)
    if logs:
        problem = "sanitizer report: " + ", ".join(logs)
        for path in logs:
            with open(path, errors="replace") as f:
                print(f.read()[:4000])
            set_aside(path)
    if problem is not None:
        report.result(label + ": closing screen, exit 0", problem, screen)
        ok = False
    # Back to the normal size before the shell is asked, so its answer is in view.
    if (pane.columns, pane.rows) != (COLUMNS, ROWS):
        pane.resize(COLUMNS, ROWS)
    try:
        pane.check_alive_terminal()
    except Failure as failure:
        report.result(label + ": terminal usable", str(failure), failure.screen)
        ok = False
    return ok


def end_run(pane, report, label, logdir, start_size, let_go, how):
    """Ends a running program from outside (Ctrl-C, or SIGTERM) and checks
    the end. Returns True when all held."""
    if (pane.columns, pane.rows) != start_size:
        pane.resize(*start_size)
    problem = liveness_problem(pane, *start_size)
    if problem is not None:
        report.result("%s stays live" % label, problem, pane.screen())
        return False
    if let_go:
        pane.raw(RELEASE_ALL)
        time.sleep(0.2)
    ok = True
    if how == "SIGTERM":
        os.kill(pane.program_pid, signal.SIGTERM)
    else:
        pane.keys("C-c")
    if not ended_within(pane, HANG_SECONDS):
        report.result("%s: %s answered" % (label, how), "no end %.0f s after %s" % (HANG_SECONDS, how),
                      pane.screen())
        ok = False
        # Tell a waiting loop that never looks at the keyboard from a dead
        # program: let go of every mouse button.
        pane.raw(RELEASE_ALL)
        if ended_within(pane, 3.0):
            print("     ... it ended at once when a mouse button release came: the storm had "
                  "left a button pressed", flush=True)
        else:
            print("     ... and a mouse button release did not end it either", flush=True)
            return False
    return run_ended(pane, report, "%s: %s" % (label, how), logdir, *start_size) and ok
