"""Every signal whose default action ends the program, each sent in one
of several states: its own exit status and the terminal given back.
"""

import os
import signal
import time

from harness import COLUMNS, Failure, Pane, ROWS, sanitizer_logs, set_aside
from checks import held_until_read, run_ended
from states import viewer_shown


ENDING_SIGNALS = ["SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGXCPU", "SIGXFSZ",
                  "SIGPWR", "SIGPIPE", "SIGPROF", "SIGTRAP", "SIGSYS", "SIGRTMIN", "SIGRTMAX"]


def signal_roads(tmux, directory, env, report, logdir):
    """Each signal whose default action ends the program, met in one of
    several states (the viewer, a box, a held button, the notice below the
    smallest size): the exit status says the signal, and the terminal is
    given back (the ordinary screen, no mouse reports, the cursor, echo and
    line input)."""
    pane = Pane(tmux, directory, "signals", env)
    states = [
        ("the viewer", lambda p: None),
        ("the menu", lambda p: (p.keys("Escape"), p.wait(lambda s: s[4][3:11] == "DAWNDUSK", "the menu"))),
        ("a held button", lambda p: (p.raw(b"\x1b[<0;10;5M"), held_until_read(p))),
        ("the notice", lambda p: (p.resize(60, 15), p.wait(
            lambda s: any("It needs 80 x 21" in l for l in s), "the notice"))),
    ]
    try:
        for index, name in enumerate(ENDING_SIGNALS):
            number = getattr(signal, name)
            state, enter = states[index % len(states)]
            label = "signal: %s in %s gives the terminal back" % (name, state)
            try:
                if (pane.columns, pane.rows) != (COLUMNS, ROWS):
                    pane.resize(COLUMNS, ROWS)
                pane.start()
                pane.wait(lambda s: viewer_shown(s, ROWS), "the viewer")
                enter(pane)
                os.kill(pane.program_pid, number)
                code, screen = pane.wait_exit()
                problem = None if code == 128 + number else "exit status %d, not %d" % (code, 128 + number)
                problem = problem or pane.modes_problem()
                logs = sanitizer_logs(logdir)
                if logs:
                    problem = "sanitizer report: " + ", ".join(logs)
                    for path in logs:
                        set_aside(path)
                if problem is None:
                    if (pane.columns, pane.rows) != (COLUMNS, ROWS):
                        pane.resize(COLUMNS, ROWS)
                    pane.check_alive_terminal()
                report.result(label, problem, screen)
            except Failure as failure:
                report.result(label, str(failure), failure.screen)
                return
        # SIGTSTP where the program cannot stop: the loop runs it without job
        # control, in an orphaned process group, where the system drops the
        # stop. It must go on with the terminal taken, reading its keys.
        label = "signal: SIGTSTP that cannot stop the program"
        try:
            if (pane.columns, pane.rows) != (COLUMNS, ROWS):
                pane.resize(COLUMNS, ROWS)
            pane.start()
            pane.wait(lambda s: viewer_shown(s, ROWS), "the viewer")
            os.kill(pane.program_pid, signal.SIGTSTP)
            time.sleep(1.0)
            if process_state(pane.program_pid) != "S" and process_state(pane.program_pid) != "R":
                raise Failure("state %s after SIGTSTP" % process_state(pane.program_pid), pane.screen())
            pane.keys("Escape")
            pane.wait(lambda s: s[4][3:11] == "DAWNDUSK", "the menu after SIGTSTP")
            flags = pane.tmux.run("display-message", "-p", "-t", pane.name,
                                  "#{alternate_on} #{mouse_any_flag} #{cursor_flag}").split()
            if flags != ["1", "1", "0"]:
                raise Failure("the terminal is not taken again (alternate, mouse, cursor: %s)"
                              % " ".join(flags), pane.screen())
            pane.keys("Escape", "C-c")
            if run_ended(pane, report, label, logdir, COLUMNS, ROWS):
                report.result(label, None)
        except Failure as failure:
            report.result(label, str(failure), failure.screen)
    finally:
        pane.close()


def process_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None
