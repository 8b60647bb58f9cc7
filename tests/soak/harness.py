"""The private tmux server and the pane the program runs in, with the
checks of a closing screen and the sanitizers' logs that every attack
makes at an end.
"""

import fcntl
import os
import re
import shutil
import signal
import struct
import subprocess
import termios
import time


COLUMNS = 80
ROWS = 25
# Generous: a wait ends as soon as what it waits for comes, so only a
# failure waits this long, and a loaded or slow machine fails no sound run.
HANG_SECONDS = 30.0
POLL = 0.05
CLOSING_QUESTION = "Did you enjoy this program?"
SEPARATOR_LENGTH = 54
IDLE_CPU_LIMIT = 0.5  # share of one core while no input arrives
# Every mouse button let go, in SGR mouse reports.
RELEASE_ALL = b"\x1b[<0;1;1m\x1b[<1;1;1m\x1b[<2;1;1m"


class Failure(Exception):
    def __init__(self, message, screen=None):
        super().__init__(message)
        self.screen = screen


class Tmux:
    """A private tmux server on its own socket, killed by its id."""

    def __init__(self, workdir):
        self.socket = "dawndusk-soak-%d" % os.getpid()
        self.conf = os.path.join(workdir, "tmux.conf")
        self.server_pid = None
        term = "screen"
        for candidate in ("tmux-256color", "screen-256color"):
            if subprocess.run(["infocmp", candidate], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                term = candidate
                break
        self.term = term
        with open(self.conf, "w") as f:
            f.write("set -g default-terminal %s\n" % term)
            f.write("set -g status off\n")
            f.write("set -g history-limit 0\n")
            f.write("set -g remain-on-exit off\n")
            f.write("set -g exit-empty off\n")

    def run(self, *args, check=True):
        env = dict(os.environ)
        env.pop("TMUX", None)
        env["LC_ALL"] = "C.UTF-8"
        result = subprocess.run(["tmux", "-L", self.socket, "-f", self.conf] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        if check and result.returncode != 0:
            raise Failure("tmux %s: %s" % (args[0], result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode("utf-8", errors="replace")

    def kill(self):
        self.run("kill-server", check=False)
        if self.server_pid is not None:
            try:
                os.kill(self.server_pid, signal.SIGTERM)
            except OSError:
                pass
            self.server_pid = None


def shell_quote(value):
    return "'" + str(value).replace("'", "'\\''") + "'"


# The loop the pane runs. RUN starts the program (after clearing the
# screen), ALIVE answers with the number of icanon lines of stty -a, any
# other line is dropped. The exit code also goes to a file, for the roads on
# which the terminal itself is gone.
LOOP_SCRIPT = r"""
trap ':' INT
ulimit -c 0
[ "$SOAK_HUP" = ignore ] && trap '' HUP
cd "$SOAK_DIR" || exit 1
while IFS= read -r line; do
  case "$line" in
    *SOAKRUN)
      clear
      # A subshell that outlives a hangup, so the exit code is kept even
      # when the loop itself dies with its terminal.
      ( trap '' HUP
        ./dawndusk
        code=$?; echo "$code" > "$SOAK_DIR/exit-code.new"
        mv "$SOAK_DIR/exit-code.new" "$SOAK_DIR/exit-code"; echo "EXIT=$code" )
      ;;
    *SOAKALIVE) echo "ALIVE-OK $(stty -a | grep -c -- '-icanon') $(stty -a | grep -c -- ' icanon')" ;;
  esac
done
"""


class Pane:
    """One session of the private server, running the program's loop in a
    directory that holds the program, its configuration and its files."""

    def __init__(self, tmux, directory, name, env, columns=COLUMNS, rows=ROWS):
        self.tmux = tmux
        self.dir = directory
        self.name = name
        self.columns, self.rows = columns, rows
        script = os.path.join(directory, "loop.sh")
        with open(script, "w") as f:
            f.write(LOOP_SCRIPT)
        command = "env -i %s bash --norc --noprofile %s" % (
            " ".join("%s=%s" % (k, shell_quote(v)) for k, v in env.items()), shell_quote(script))
        tmux.run("new-session", "-d", "-s", name, "-x", str(columns), "-y", str(rows), command)
        if tmux.server_pid is None:
            out = tmux.run("display-message", "-p", "-t", name, "#{pid}", check=False).strip()
            if out.isdigit():
                tmux.server_pid = int(out)
        self.shell_pid = int(tmux.run("display-message", "-p", "-t", name, "#{pane_pid}").strip())
        self.tty = tmux.run("display-message", "-p", "-t", name, "#{pane_tty}").strip()
        self.tty_fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        self.program_pid = None
        self.last = None
        # Everything sent to the terminal, in order, to replay a failure.
        self.trace = open(os.path.join(directory, "trace-%s.log" % name), "a")
        self.sizes = []

    def recent_sizes(self, count):
        """The last few distinct sizes the window had, the latest first."""
        seen = []
        for size in reversed(self.sizes):
            if size not in seen:
                seen.append(size)
            if len(seen) == count:
                break
        return seen

    def log(self, *what):
        self.trace.write(" ".join(str(w) for w in what) + "\n")
        self.trace.flush()

    def close(self):
        """Closes the terminal. Returns the pid of a program that was still
        running HANG_SECONDS later (and has then been killed), else None."""
        if self.tty_fd is not None:
            os.close(self.tty_fd)
            self.tty_fd = None
        self.tmux.run("kill-session", "-t", self.name, check=False)
        pid = self.program_pid
        if pid is None or not pid_running(pid):
            return None
        deadline = time.monotonic() + HANG_SECONDS
        while pid_running(pid) and time.monotonic() < deadline:
            time.sleep(POLL)
        if not pid_running(pid):
            return None
        print_stack(pid)
        os.kill(pid, signal.SIGKILL)
        return pid

    # ---- input -----------------------------------------------------------

    def keys(self, *names):
        self.log("keys", *names)
        self.tmux.run("send-keys", "-t", self.name, *names)

    def literal(self, text):
        self.log("literal", repr(text))
        self.tmux.run("send-keys", "-t", self.name, "-l", text)

    def raw(self, data):
        self.log("raw", data.hex())
        self.tmux.run("send-keys", "-t", self.name, "-H", *["%02x" % b for b in data])

    def line(self, text):
        """Types a line for the loop: Ctrl-U first drops what the storm
        may have left on the line."""
        self.keys("C-u")
        self.literal(text)
        self.keys("Enter")

    def resize(self, columns, rows):
        """Resizes the window and waits until the terminal has the size:
        tmux hands a new size to the pane a little later."""
        self.log("resize", columns, rows)
        self.sizes.append((columns, rows))
        self.tmux.run("resize-window", "-t", self.name, "-x", str(columns), "-y", str(rows))
        self.columns, self.rows = columns, rows
        deadline = time.monotonic() + HANG_SECONDS
        while self.terminal_size() != (columns, rows):
            if time.monotonic() > deadline:
                raise Failure("the terminal did not take the size %dx%d" % (columns, rows))
            time.sleep(0.01)

    def terminal_size(self):
        rows, columns = struct.unpack("hhhh", fcntl.ioctl(self.tty_fd, termios.TIOCGWINSZ, b"\0" * 8))[:2]
        return columns, rows

    def unread_input(self):
        """Bytes typed into the terminal that no one has read yet."""
        buf = fcntl.ioctl(self.tty_fd, termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", buf)[0]

    # ---- output ----------------------------------------------------------

    def screen(self):
        out = self.tmux.run("capture-pane", "-p", "-t", self.name)
        lines = out.split("\n")[:self.rows]
        lines += [""] * (self.rows - len(lines))
        self.last = lines
        return lines

    def wait(self, predicate, what, timeout=HANG_SECONDS):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s" % what, screen)
            time.sleep(POLL)

    # ---- the program -----------------------------------------------------

    def find_program(self):
        """The pid of the running dawndusk below the loop, or None."""
        todo = [self.shell_pid]
        while todo:
            parent = todo.pop()
            try:
                with open("/proc/%d/task/%d/children" % (parent, parent)) as f:
                    children = [int(p) for p in f.read().split()]
            except OSError:
                continue
            for pid in children:
                try:
                    with open("/proc/%d/comm" % pid) as f:
                        if f.read().strip() == "dawndusk":
                            return pid
                except OSError:
                    pass
                todo.append(pid)
        return None

    def program_alive(self):
        if self.program_pid is None:
            return False
        try:
            with open("/proc/%d/stat" % self.program_pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return fields[0] != "Z"
        except OSError:
            return False

    def cpu_seconds(self):
        try:
            with open("/proc/%d/stat" % self.program_pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except OSError:
            return None

    def start(self, exit_file=True):
        """Starts the program and waits until it has drawn its first screen."""
        if exit_file:
            try:
                os.unlink(os.path.join(self.dir, "exit-code"))
            except OSError:
                pass
        self.program_pid = None
        self.line("SOAKRUN")
        deadline = time.monotonic() + HANG_SECONDS
        while self.program_pid is None:
            self.program_pid = self.find_program()
            if time.monotonic() > deadline:
                raise Failure("the program did not start", self.screen())
            time.sleep(POLL)
        # Drawn: the status row (or, on a tiny screen, any cell) is no longer
        # blank.
        self.wait(lambda s: any(line.strip() for line in s), "the first screen")

    def wait_exit(self, timeout=HANG_SECONDS):
        """Waits for the program's end; returns (code, screen). The code is
        the one the loop wrote to its file; on a window big enough to show
        it, the screen is the one with the loop's EXIT= line."""
        exit_file = os.path.join(self.dir, "exit-code")
        deadline = time.monotonic() + timeout
        while not os.path.exists(exit_file):
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for the program to end", self.screen())
            time.sleep(POLL)
        time.sleep(POLL)  # the loop writes the file, then the line
        with open(exit_file) as f:
            text = f.read().strip()
        code = int(text) if text.isdigit() else -1
        if self.rows < 13 or self.columns < 8:
            return code, self.screen()

        # The line may wrap where the program left the cursor in the last
        # column: read the rows as one text.
        def joined(s):
            return "".join(line.ljust(self.columns)[:self.columns] for line in s)
        screen = self.wait(lambda s: re.search(r"EXIT=\d", joined(s)), "the EXIT= line", timeout)
        return code, screen

    def modes_problem(self):
        """None when the terminal is given back (the main screen, no mouse
        reporting of any kind, a visible cursor), else what is left on."""
        given_back = {"alternate_on": "0", "mouse_any_flag": "0", "mouse_button_flag": "0",
                      "mouse_standard_flag": "0", "mouse_sgr_flag": "0", "cursor_flag": "1"}
        names = sorted(given_back)
        values = self.tmux.run("display-message", "-p", "-t", self.name,
                               " ".join("#{%s}" % n for n in names)).split()
        left = ["%s=%s" % (n, v) for n, v in zip(names, values) if given_back[n] != v]
        return None if not left else "the terminal is left with " + ", ".join(left)

    def check_alive_terminal(self):
        """The terminal after the program: echo and canonical line input."""
        self.line("SOAKALIVE")
        screen = self.wait(lambda s: any("ALIVE-OK" in line for line in s),
                           "the shell to answer a typed line")
        echoed = any(line.rstrip().endswith("SOAKALIVE") and "ALIVE-OK" not in line for line in screen)
        answer = [line for line in screen if "ALIVE-OK" in line][-1].split()
        if not echoed:
            raise Failure("the typed line was not echoed", screen)
        if answer[1:3] != ["0", "1"]:
            raise Failure("the terminal is not in canonical mode (stty: %s)" % " ".join(answer[1:]), screen)


def closing_screen_problem(screen, columns, rows):
    """None when the closing screen stands above the EXIT= line, else what
    is wrong. A terminal too small to hold it is checked as far as it
    shows it."""
    if rows < 13 or columns < 8:
        return None  # the rows scrolled away or were cut to nothing
    exit_row = next((i for i, line in enumerate(screen) if "EXIT=" in line), None)
    if exit_row is None:
        return "no EXIT= line"
    visible = min(SEPARATOR_LENGTH, columns - 2)
    question = CLOSING_QUESTION[:columns - 2]
    rows_above = screen[:exit_row]
    if not any(line[2:2 + len(question)] == question for line in rows_above):
        return "no %r row above the exit line" % CLOSING_QUESTION
    separators = [line for line in rows_above
                  if line[2:2 + visible] in ("\u2500" * visible, "-" * visible)]
    if len(separators) < 2:
        return "the separator lines are missing"
    return None


def sanitizer_logs(logdir):
    """Reports not yet seen; set_aside moves them out of the way."""
    return sorted(os.path.join(logdir, name) for name in os.listdir(logdir)
                  if name.startswith(("asan", "ubsan")))


def set_aside(path):
    seen = os.path.join(os.path.dirname(path), "seen")
    os.makedirs(seen, exist_ok=True)
    os.rename(path, os.path.join(seen, os.path.basename(path)))


def print_stack(pid):
    """Prints where a program that hangs is waiting, when gdb is there."""
    if pid is None or not shutil.which("gdb"):
        return
    result = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    frames = [l for l in result.stdout.decode(errors="replace").split("\n") if l.startswith("#")]
    print("     stack of pid %d:" % pid)
    for line in frames[:40]:
        print("     " + line)


def pid_running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
