"""The faults: topic files that vanish while shown, a configuration that
cannot be read, the ending signals and a closed terminal, each also
while a mouse button is held.
"""

import os
import re
import signal
import termios
import time

from harness import (CLOSING_QUESTION, COLUMNS, Failure, HANG_SECONDS, POLL, Pane, ROWS,
    closing_screen_problem, pid_running, sanitizer_logs, set_aside, shell_quote)
from hostile import todays_topics, topic, topic_file, write
from checks import held_until_read


def fault_fixture(root, name):
    """A directory with the program and a small collection: topic 0 and 1
    in TOPICS00/T00000, 50 and 51 in TOPICS00/T00050, no reading for the
    start date (so the run starts on topic 0, its first shown topic)."""
    directory = os.path.join(root, name)
    coll = os.path.join(directory, "coll")
    write(os.path.join(coll, "TOPICS00", "T00000"), topic(0, [" fault topic zero"]) + topic(1, [" fault topic one"]))
    write(os.path.join(coll, "TOPICS00", "T00050"), topic(50, [" fault topic fifty"]) + topic(51, [" fault topic fifty-one"]))
    write(os.path.join(directory, "dawndusk.cfg"), "HOTKEYS\nBIBLEDIR %s\n" % coll)
    return directory, coll


def status_topic(screen):
    return " ".join(screen[-1][60:].split())


def dismiss_message(pane, text):
    pane.wait(lambda s: text in s[-1], "the message %r" % text)
    pane.keys("Space")
    pane.wait(lambda s: text not in s[-1], "the message %r to go" % text)


def faults(tmux, root, env_for, link_program, report, logdir):
    # 1. Topic files that go away while the program runs.
    def vanishing_files(pane, coll):
        pane.start()
        dismiss_message(pane, "Topic %5d (TOPICS) doesn't exist!" % todays_topics()[0])
        pane.wait(lambda s: "fault topic zero" in "".join(s), "topic 0")
        pane.keys("Escape")
        pane.wait(lambda s: any("Topic#" in l for l in s), "the menu")
        pane.keys("t")
        pane.wait(lambda s: "Enter new topic number:" in s[-1], "the number prompt")
        pane.literal("50")
        pane.keys("Enter")
        pane.wait(lambda s: "fault topic fifty" in "".join(s), "topic 50")
        t50 = os.path.join(coll, "TOPICS00", "T00050")
        os.unlink(t50)
        os.makedirs(t50)  # a directory where the file was
        pane.keys("Right")
        dismiss_message(pane, "Topic    51 (TOPICS) doesn't exist!")
        dismiss_message(pane, "Topic    50 (TOPICS) doesn't exist!")
        pane.wait(lambda s: "fault topic zero" in "".join(s), "the fall back to topic 0")
        os.unlink(os.path.join(coll, "TOPICS00", "T00000"))  # removed
        pane.keys("Right")
        dismiss_message(pane, "Topic     1 (TOPICS) doesn't exist!")
        dismiss_message(pane, "Topic     0 (TOPICS) doesn't exist!")
        code, screen = pane.wait_exit()
        return code, screen

    # 2. A configuration that is a directory or a FIFO: named, exit code 2,
    # the terminal untouched. A link to itself is no file (as for test -e):
    # silent, defaults (set TOPICS under C:\BIBLE\).
    def config_unreadable(kind):
        def road(pane, coll):
            cfg = os.path.join(pane.dir, "dawndusk.cfg")
            os.unlink(cfg)
            if kind in ("directory", "fifo"):
                if kind == "directory":
                    os.makedirs(cfg)
                else:
                    os.mkfifo(cfg)
                # Refused before the terminal is taken: no program to wait for.
                try:
                    os.unlink(os.path.join(pane.dir, "exit-code"))
                except OSError:
                    pass
                pane.line("SOAKRUN")
                code, screen = pane.wait_exit()
                shown = "".join(screen or [])  # the line may wrap
                if code != 2 or "dawndusk.cfg cannot be read" not in shown:
                    raise Failure("exit code %d, and the file is not named" % code, screen)
                return 0, screen
            os.symlink("dawndusk.cfg", cfg)
            today = todays_topics()[0]
            write(topic_file(os.path.join(pane.dir, "c", "BIBLE", "TOPICS"), today),
                  topic(today, [" the default place"]))
            pane.start()
            screen = pane.wait(lambda s: "the default place" in "".join(s), "the reading under C:\\BIBLE\\TOPICS")
            if "TOPICS: %d" % today not in status_topic(screen):
                raise Failure("status row shows %r" % status_topic(screen), screen)
            time.sleep(0.5)
            if "!" in pane.screen()[-1]:
                raise Failure("a message on the status row", pane.last)
            pane.keys("C-c")
            return pane.wait_exit()
        return road

    # 3. Signals from outside.
    def signal_road(signal_number):
        def road(pane, coll):
            pane.start()
            pane.wait(lambda s: "fault topic zero" in "".join(s) or "doesn't exist" in s[-1], "the first screen")
            os.kill(pane.program_pid, signal_number)
            return pane.wait_exit()
        return road

    def hangup_road(pane, coll):
        """SIGHUP with the terminal still there: the terminal is given back
        (mouse reports off, the ordinary screen, the closing screen), with
        exit code 0."""
        record = os.path.join(pane.dir, "output")
        tmux.run("pipe-pane", "-o", "-t", pane.name, "cat >> %s" % shell_quote(record))
        pane.start()
        dismiss_message(pane, "doesn't exist!")
        pane.wait(lambda s: "fault topic zero" in "".join(s), "topic 0")
        os.kill(pane.program_pid, signal.SIGSTOP)
        time.sleep(0.5)  # the last output of the program reaches the record
        size = os.path.getsize(record)
        os.kill(pane.program_pid, signal.SIGHUP)
        os.kill(pane.program_pid, signal.SIGCONT)
        code, screen = pane.wait_exit()

        # The record follows the terminal a little later: wait for the loop's
        # EXIT= line in it.
        def record_after():
            with open(record, "rb") as f:
                f.seek(size)
                return f.read()
        deadline = time.monotonic() + HANG_SECONDS
        after = record_after()
        while not re.search(rb"EXIT=\d+\r?\n", after) and time.monotonic() < deadline:
            time.sleep(POLL)
            after = record_after()
        tmux.run("pipe-pane", "-t", pane.name)
        given_back = b"\x1b[?1003l" in after and CLOSING_QUESTION.encode() in after
        if not given_back or not after.replace(b"\r", b"").strip().endswith(b"EXIT=0"):
            raise Failure("after SIGHUP the terminal got %r" % after[-200:], screen)
        # The modes come back too: a terminal that is still there must have
        # echo and line editing again.
        lflag = termios.tcgetattr(pane.tty_fd)[3]
        missing = [name for name, bit in (("icanon", termios.ICANON), ("echo", termios.ECHO))
                   if not lflag & bit]
        problem = "left without %s" % " and ".join(missing) if missing else pane.modes_problem()
        report.result("fault: SIGHUP gives the terminal modes back", problem, screen)
        if code != 0:
            return code, screen
        return code, None  # no shell check: the modes were reported above

    def pane_killed(pane, coll, before=None):
        """The terminal itself goes away: the process must end, exit 0."""
        pane.start()
        pid = pane.program_pid
        if before:
            before(pane)
        os.close(pane.tty_fd)
        pane.tty_fd = None
        tmux.run("kill-session", "-t", pane.name, check=False)
        deadline = time.monotonic() + HANG_SECONDS
        while pid_running(pid):
            if time.monotonic() > deadline:
                raise Failure("the program still runs %.0f s after its terminal went away" % HANG_SECONDS)
            time.sleep(POLL)
        exit_file = os.path.join(pane.dir, "exit-code")
        deadline = time.monotonic() + HANG_SECONDS
        while not os.path.exists(exit_file) and time.monotonic() < deadline:
            time.sleep(POLL)
        with open(exit_file) as f:
            return int(f.read().strip() or -1), None

    # 4. A mouse button pressed and never let go (the release can be lost
    # when the pointer leaves the window, or with the terminal itself).
    def press(pane):
        pane.wait(lambda s: "doesn't exist" in s[-1] or "fault topic zero" in "".join(s), "the first screen")
        pane.raw(b"\x1b[<0;10;5M")
        held_until_read(pane)

    def held_button(action):
        def road(pane, coll):
            pane.start()
            press(pane)
            action(pane)
            try:
                return pane.wait_exit()
            except Failure as failure:
                pane.raw(b"\x1b[<0;10;5m")
                try:
                    code, screen = pane.wait_exit(3.0)
                    raise Failure("no end while the button was held; the release then ended it "
                                  "(exit %d)" % code, failure.screen)
                except Failure as second:
                    if second.screen is failure.screen:
                        raise
                    raise Failure("no end while the button was held, nor after its release",
                                  failure.screen)
        return road

    roads = [
        ("fault: topic files vanish while shown", vanishing_files, True),
        ("fault: configuration is a directory", config_unreadable("directory"), False),
        ("fault: configuration is a FIFO", config_unreadable("fifo"), False),
        ("fault: configuration is a link loop", config_unreadable("loop"), True),
        ("fault: SIGTERM ends like Ctrl-C", signal_road(signal.SIGTERM), True),
        ("fault: SIGINT ends like Ctrl-C", signal_road(signal.SIGINT), True),
        ("fault: SIGHUP gives the terminal back", hangup_road, False),
        ("fault: terminal closed (SIGHUP from the kernel)", pane_killed, False),
        ("fault: terminal closed, no SIGHUP (read ends)", pane_killed, False),
        ("fault: Ctrl-C while a mouse button is held", held_button(lambda p: p.keys("C-c")), True),
        ("fault: SIGTERM while a mouse button is held",
         held_button(lambda p: os.kill(p.program_pid, signal.SIGTERM)), True),
        ("fault: terminal closed while a mouse button is held",
         lambda p, c: pane_killed(p, c, before=press), False),
    ]
    for number, (name, road, closing) in enumerate(roads):
        directory, coll = fault_fixture(root, "fault%d" % number)
        link_program(directory)
        env = env_for(directory)
        env["DAWNDUSK_DRIVE_C"] = os.path.join(directory, "c")
        if "no SIGHUP" in name:
            env["SOAK_HUP"] = "ignore"  # the loop outlives the terminal, so no one sends SIGHUP
        pane = Pane(tmux, directory, "fault%d" % number, env)
        try:
            code, screen = road(pane, coll)
            problem = None if code == 0 else "exit code %d" % code
            if problem is None and closing:
                problem = closing_screen_problem(screen, COLUMNS, ROWS)
            logs = sanitizer_logs(logdir)
            if logs:
                problem = "sanitizer report: " + ", ".join(logs)
                for path in logs:
                    set_aside(path)
            if problem is None and screen is not None:
                problem = pane.modes_problem()
            if problem is None and screen is not None:
                pane.check_alive_terminal()
            report.result(name, problem, screen)
        except Failure as failure:
            report.result(name, str(failure), failure.screen)
        finally:
            survivor = pane.close()
            if survivor is not None:
                report.result(name + ": program ends with its terminal",
                              "pid %d still ran %.0f s after its terminal was closed (killed)" % (survivor, HANG_SECONDS))
