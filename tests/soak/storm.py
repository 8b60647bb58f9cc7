"""The storm: random keys, mouse reports and resizes over one collection,
in runs that end by the storm's own Quit, by Ctrl-C or by SIGTERM.
"""

import time

from harness import COLUMNS, Failure, HANG_SECONDS, Pane, ROWS
from checks import end_run, idle_cpu_problem, liveness_problem, run_ended


NAMED_KEYS = (["Up"] * 6 + ["Down"] * 6 + ["Left"] * 3 + ["Right"] * 4 + ["PageUp"] * 3
              + ["PageDown"] * 3 + ["Home"] * 2 + ["End"] * 2 + ["Escape"] * 3 + ["Enter"] * 4
              + ["BSpace"] * 2 + ["Tab", "Space", "Delete", "Insert", "F1", "F10", "C-l"])
HOTKEYS = list("DdTtMmPpIiHh*") + ["Q", "q"]
LETTERS = list("abcdefgjklnorsuvwxyzABCXYZ")
DIGITS = list("0123456789")
# Raw bytes that are neither Ctrl-C (the end of the run) nor Ctrl-Z
# (suspend, which a loop without job control cannot resume).
RAW_BYTES = [b for b in range(256) if b not in (0x03, 0x1A)]
RESIZES = [(80, 25), (40, 12), (120, 40), (20, 5), (1, 1), (200, 60), (79, 24), (81, 26), (10, 3)]


def random_mouse(rng):
    button = rng.choice([0, 0, 0, 2, 2, 1, 32, 34, 35, 35, 35, 64, 65, 3, 8, 16])
    column = rng.choice([rng.randint(1, 80), rng.randint(1, 80), rng.randint(0, 300)])
    row = rng.choice([rng.randint(1, 25), rng.randint(1, 25), rng.randint(0, 100)])
    kind = rng.random()
    if kind < 0.85:
        return b"\x1b[<%d;%d;%d%s" % (button, column, row, rng.choice([b"M", b"m"]))
    if kind < 0.90:
        return b"\x1b[<%d;%d" % (button, column)                 # cut short
    if kind < 0.95:
        return b"\x1b[<%d;%d;%dM" % (rng.randint(0, 10 ** 12), rng.randint(0, 10 ** 12), 1)
    return b"\x1b[M" + bytes([32 + button % 64, 32 + column % 223, 32 + row % 223])  # X10 form


class Storm:
    def __init__(self, rng, quit_weight):
        self.rng = rng
        self.quit_weight = quit_weight
        self.keys = self.mouse = self.resizes = 0

    def key_batch(self, pane):
        """A few keys in one send-keys call."""
        rng = self.rng
        names = []
        for _ in range(rng.randint(1, 6)):
            r = rng.random()
            if r < 0.6:
                names.append(rng.choice(NAMED_KEYS))
            elif r < 0.6 + self.quit_weight:
                names.append(rng.choice(HOTKEYS))
            elif r < 0.85:
                names.append(rng.choice(HOTKEYS[:-2] + LETTERS))
            else:
                names.append(rng.choice(DIGITS))
        pane.keys(*names)
        self.keys += len(names)

    def raw_bytes(self, pane):
        data = bytes(self.rng.choice(RAW_BYTES) for _ in range(self.rng.randint(1, 8)))
        pane.raw(data)
        self.keys += len(data)

    def mouse_batch(self, pane):
        if self.rng.random() < 0.15:
            # The pointer crossing the window, no button held.
            row = self.rng.randint(1, 25)
            data = b"".join(b"\x1b[<35;%d;%dM" % (column, row) for column in range(1, 81, 2))
            pane.raw(data)
            self.mouse += 1
            return
        data = b"".join(random_mouse(self.rng) for _ in range(self.rng.randint(1, 5)))
        pane.raw(data)
        self.mouse += 1

    def resize(self, pane):
        columns, rows = self.rng.choice(RESIZES)
        pane.resize(columns, rows)
        self.resizes += 1


def soak(tmux, label, directory, env, seconds, rng, report, logdir, quit_weight, let_go,
         first_screen=None):
    """Runs the storm over one collection for the given time: runs of a
    few seconds to half a minute, each ended by the storm's own Quit or by
    a Ctrl-C (now and then a SIGTERM), each end checked, each new run at
    80 x 25 or at an odd size."""
    pane = Pane(tmux, directory, "soak-" + label, env)
    storm = Storm(rng, quit_weight)
    runs = quits = problems = endings = 0
    worst_idle = 0.0
    try:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not problems:
            start_size = (COLUMNS, ROWS) if runs == 0 or rng.random() < 0.6 else rng.choice(
                [(40, 12), (132, 43), (20, 6), (12, 3), (100, 30), (200, 60)])
            if (pane.columns, pane.rows) != start_size:
                pane.resize(*start_size)
            pane.start()
            runs += 1
            if runs == 1 and first_screen is not None:
                what, predicate = first_screen
                try:
                    pane.wait(predicate, what)
                    report.result("%s: %s" % (label, what), None)
                except Failure as failure:
                    report.result("%s: %s" % (label, what), str(failure), failure.screen)
            run_label = "%s: run %d at %dx%d" % (label, runs, start_size[0], start_size[1])
            run_deadline = min(deadline, time.monotonic() + rng.uniform(5.0, 30.0))
            actions = 0
            while time.monotonic() < run_deadline and pane.program_alive():
                r = rng.random()
                if r < 0.70:
                    storm.key_batch(pane)
                elif r < 0.78:
                    storm.raw_bytes(pane)
                elif r < 0.95:
                    storm.mouse_batch(pane)
                elif r < 0.985:
                    storm.resize(pane)
                else:
                    # A pause: the screen saver may start, the processor
                    # must rest.
                    if (pane.columns, pane.rows) != start_size:
                        pane.resize(*start_size)
                    problem = liveness_problem(pane, *start_size)
                    if problem is None and pane.program_alive():
                        problem, share = idle_cpu_problem(pane, rng.choice([1.0, 2.0, 5.0]))
                        worst_idle = max(worst_idle, share)
                    if problem is not None:
                        report.result("%s stays live" % run_label, problem, pane.screen())
                        problems += 1
                        break
                actions += 1
                if actions % 40 == 0:
                    if (pane.columns, pane.rows) != start_size:
                        pane.resize(*start_size)
                    problem = liveness_problem(pane, *start_size)
                    if problem is not None:
                        report.result("%s stays live" % run_label, problem, pane.screen())
                        problems += 1
                        break
            if problems:
                break
            endings += 1
            if not pane.program_alive():
                quits += 1
                if not run_ended(pane, report, "%s (ended by the storm)" % run_label,
                                 logdir, pane.columns, pane.rows):
                    problems += 1
            elif not end_run(pane, report, run_label, logdir, start_size, let_go,
                             "SIGTERM" if rng.random() < 0.2 else "Ctrl-C"):
                problems += 1
        report.result("%s soak" % label, None if not problems else "see above",
                      detail="%d runs (%d ended by the storm), %d endings checked, %d keys, "
                             "%d mouse batches, %d resizes, idle cpu at most %.1f %%"
                             % (runs, quits, endings, storm.keys, storm.mouse, storm.resizes,
                                worst_idle * 100))
    except Failure as failure:
        report.result("%s soak" % label, str(failure), failure.screen)
    finally:
        survivor = pane.close()
        if survivor is not None:
            report.result("%s: program ends with its terminal" % label,
                          "pid %d still ran %.0f s after its terminal was closed (killed)" % (survivor, HANG_SECONDS))
