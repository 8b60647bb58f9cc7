"""Runs the real dawndusk inside a private tmux server and reads its screen.

Each test gets its own temporary directory with a copy (or hard link) of
the program, the fixture configuration beside it and the fixture topic
files, and its own tmux session of 80 x 25 cells running a plain bash. The
program is started in that shell under faketime, as

    faketime '<date time>' ./dawndusk; echo EXIT=$?

so that the closing screen, the exit code and the shell's state afterwards
can all be read back with tmux capture-pane. Every wait polls the screen
until what is expected appears, with a timeout.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

COLUMNS = 80
ROWS = 25
STATUS_ROW = ROWS - 1
# Generous: a wait ends as soon as its screen comes, so only a failing test
# waits this long, and a loaded or slow machine must not fail a sound one.
WAIT_SECONDS = float(os.environ.get("DAWNDUSK_E2E_TIMEOUT", "30"))
# A program run outside the pane (--print, --find, --help) ends by then.
RUN_SECONDS = 4 * WAIT_SECONDS
POLL_SECONDS = 0.03
PROMPT = "$ "


class Failure(Exception):
    """A test's expectation that did not hold; carries the last screen."""

    def __init__(self, message, screen=None):
        super().__init__(message)
        self.screen = screen


# PC colour numbers in the order of the terminal's ANSI colours 0..7:
# ANSI 1 is red, PC 1 is blue.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "blink", "reverse", "underline")

    def __init__(self, char, fg, bg, bold, blink, reverse, underline):
        self.char, self.fg, self.bg = char, fg, bg
        self.bold, self.blink, self.reverse, self.underline = bold, blink, reverse, underline

    def pc_foreground(self):
        """The PC foreground colour 0..15 the cell shows (bold counts as
        the bright half where the terminal had only eight colours), or None
        for the terminal's default colour."""
        if self.fg is None:
            return None
        base = ANSI_TO_PC[self.fg % 8] if self.fg < 16 else None
        if base is None:
            return None
        bright = self.fg >= 8 or self.bold
        return base + (8 if bright else 0)

    def pc_background(self):
        if self.bg is None:
            return None
        return ANSI_TO_PC[self.bg % 8] if self.bg < 16 else None

    def __repr__(self):
        return "Cell(%r fg=%s bg=%s bold=%s blink=%s rev=%s)" % (
            self.char, self.fg, self.bg, self.bold, self.blink, self.reverse)


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_sgr_screen(lines, columns=COLUMNS):
    """Turns the lines of capture-pane -e output into rows of cells, as
    many as the pane has columns. tmux writes only the changes from the
    previous cell, across line ends too, so the attribute state runs on from
    line to line."""
    state = [None, None, False, False, False, False]
    return [parse_sgr_line(line, state, columns) for line in lines]


def parse_sgr_line(line, state, columns=COLUMNS):
    """One line of capture-pane -e output as cells; state is the
    attribute state at its start and is left as at its end."""
    cells = []
    fg, bg, bold, blink, reverse, underline = state
    i = 0
    while i < len(line):
        m = SGR.match(line, i)
        if m:
            params = [p for p in re.split("[;:]", m.group(1))] if m.group(1) else ["0"]
            j = 0
            while j < len(params):
                p = int(params[j] or 0)
                if p == 0:
                    fg = bg = None
                    bold = blink = reverse = underline = False
                elif p == 1:
                    bold = True
                elif p == 4:
                    underline = True
                elif p == 5:
                    blink = True
                elif p == 7:
                    reverse = True
                elif p == 22:
                    bold = False
                elif p == 24:
                    underline = False
                elif p == 25:
                    blink = False
                elif p == 27:
                    reverse = False
                elif 30 <= p <= 37:
                    fg = p - 30
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47:
                    bg = p - 40
                elif p == 49:
                    bg = None
                elif 90 <= p <= 97:
                    fg = p - 90 + 8
                elif 100 <= p <= 107:
                    bg = p - 100 + 8
                elif p in (38, 48) and j + 1 < len(params):
                    if params[j + 1] == "5" and j + 2 < len(params):
                        value = int(params[j + 2])
                        j += 2
                    elif params[j + 1] == "2" and j + 4 < len(params):
                        value = 256  # a direct colour; not one of ours
                        j += 4
                    else:
                        value = None
                    if p == 38:
                        fg = value
                    else:
                        bg = value
                j += 1
            i = m.end()
            continue
        if line[i] == "\x1b":  # some other sequence: skip it whole
            m2 = re.match(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b.", line[i:])
            i += len(m2.group(0)) if m2 else 1
            continue
        cells.append(Cell(line[i], fg, bg, bold, blink, reverse, underline))
        i += 1
    state[:] = [fg, bg, bold, blink, reverse, underline]
    while len(cells) < columns:
        cells.append(Cell(" ", None, None, False, False, False, False))
    return cells[:columns]


FAKETIME_LIBRARIES = [
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/faketime/libfaketime.so.1",
    "/usr/local/lib/faketime/libfaketime.so.1",
]


def faketime_library():
    """The libfaketime to preload, or None (then the faketime wrapper is
    used). Preloading it directly avoids the wrapper's shared semaphore,
    which a killed wrapper leaves behind for the next process of its pid."""
    for path in FAKETIME_LIBRARIES:
        if os.path.exists(path):
            return path
    out = subprocess.run(["sh", "-c", "dpkg -L libfaketime 2>/dev/null | grep '/libfaketime.so.1$'"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().split()
    return out[0] if out else None


def faketime_command(when):
    """The command prefix that runs a program from the given local time on,
    with its clock running and the monotonic clock left alone."""
    library = faketime_library()
    if library:
        return "LD_PRELOAD=%s FAKETIME=%s FAKETIME_DONT_FAKE_MONOTONIC=1" % (
            _shell_quote(library), _shell_quote("@" + when))
    return "faketime --exclude-monotonic %s" % _shell_quote(when)


def faketime_file_command(path):
    """The command prefix that runs a program on a clock offset from the
    real one by the seconds written in the file, read again at every look
    at the clock, so that a test can move the time while the program runs.
    The monotonic clock is left alone."""
    library = faketime_library()
    if not library:
        raise Failure("libfaketime.so.1 not found")
    return ("LD_PRELOAD=%s FAKETIME_TIMESTAMP_FILE=%s FAKETIME_NO_CACHE=1 "
            "FAKETIME_DONT_FAKE_MONOTONIC=1" % (_shell_quote(library), _shell_quote(path)))


def _has_terminfo(name):
    return subprocess.run(["infocmp", name], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class Server:
    """One private tmux server for a whole run, on its own socket."""

    def __init__(self, workdir):
        self.socket = "dawndusk-e2e-%d" % os.getpid()
        self.workdir = workdir
        self.pid = None
        self.count = 0
        term = os.environ.get("DAWNDUSK_E2E_TERM")
        for candidate in ("tmux-256color", "screen-256color", "screen"):
            if term or not _has_terminfo(candidate):
                continue
            term = candidate
        self.term = term or "screen"
        self.conf = os.path.join(workdir, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g default-terminal %s\n" % term)
            f.write("set -g status off\n")
            f.write("set -g history-limit 100\n")
            f.write("set -g remain-on-exit off\n")
            f.write("set -g exit-empty off\n")

    def tmux(self, *args, check=True, capture=True):
        env = dict(os.environ)
        env.pop("TMUX", None)
        env["LC_ALL"] = "C.UTF-8"
        result = subprocess.run(["tmux", "-L", self.socket, "-f", self.conf] + list(args),
                                stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=env)
        if check and result.returncode != 0:
            raise Failure("tmux %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode("utf-8", errors="replace") if capture else ""

    def new_session(self, env):
        self.count += 1
        name = "t%d" % self.count
        command = "env -i %s bash --norc --noprofile" % " ".join(
            "%s=%s" % (k, _shell_quote(v)) for k, v in env.items())
        self.tmux("new-session", "-d", "-s", name, "-x", str(COLUMNS), "-y", str(ROWS), command)
        if self.pid is None:
            out = self.tmux("display-message", "-p", "-t", name, "#{pid}", check=False)
            if out.strip().isdigit():
                self.pid = int(out.strip())
        return name

    def kill(self):
        self.tmux("kill-server", check=False)
        if self.pid is not None:
            try:
                os.kill(self.pid, 15)
            except OSError:
                pass
            self.pid = None


def _shell_quote(value):
    return "'" + str(value).replace("'", "'\\''") + "'"


class Session:
    """A terminal with a shell in which one test runs the program."""

    def __init__(self, server, binary, name):
        self.server = server
        self.dir = tempfile.mkdtemp(prefix="dawndusk-e2e-%s-" % name.replace("_", "-"),
                                    dir=server.workdir)
        self.program = os.path.join(self.dir, "dawndusk")
        try:
            os.link(binary, self.program)
        except OSError:
            shutil.copy2(binary, self.program)
        self.name = None
        self.last = None
        self.started = False
        self.exited = False
        self.columns, self.rows = COLUMNS, ROWS
        self.clock_file = os.path.join(self.dir, "clock-offset")
        self.clears = 0

    # ---- fixtures -----------------------------------------------------

    def write(self, relative, content):
        """Writes a fixture file (str as Latin-1 bytes, or bytes)."""
        path = os.path.join(self.dir, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = content.encode("latin-1") if isinstance(content, str) else content
        with open(path, "wb") as f:
            f.write(data)
        return path

    def write_cfg(self, text):
        return self.write("dawndusk.cfg", text)

    # ---- the terminal -------------------------------------------------

    def open(self, extra_env=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.dir,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "PS1": PROMPT,
            "TERM": self.server.term,
            "DAWNDUSK_DRIVE_C": os.path.join(self.dir, "c"),
        }
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        # faketime preloads its library ahead of a sanitizer build's runtime.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "verify_asan_link_order=0"]))
        env.update(extra_env or {})
        self.name = self.server.new_session(env)
        self.wait(lambda s: any(line.startswith(PROMPT) for line in s), "the shell's prompt")
        return self

    def start(self, when="2026-01-16 09:00:00", args="", prefix=""):
        """Runs the program in the pane's shell at the given local time,
        with prefix (variables, ulimit) before the command."""
        self.started = True
        self.exited = False
        self.clear(self.dir)
        self.type_line("%s%s ./dawndusk %s; echo EXIT=$?" % (prefix, faketime_command(when), args))

    def start_at_instant(self, epoch, args=""):
        """Runs the program with its clock at the given instant (seconds
        since 1970); shift_clock moves that clock while it runs."""
        import time as _time
        self.clock_offset = epoch - _time.time()
        self._write_clock_offset()
        self.started = True
        self.exited = False
        self.clear(self.dir)
        self.type_line("%s ./dawndusk %s; echo EXIT=$?" % (faketime_file_command(self.clock_file), args))

    def shift_clock(self, seconds):
        """Moves the program's wall clock on by seconds (not its
        monotonic one)."""
        self.clock_offset += seconds
        self._write_clock_offset()

    def _write_clock_offset(self):
        with open(self.clock_file + ".new", "w") as f:
            f.write("%+ds\n" % round(self.clock_offset))
        os.replace(self.clock_file + ".new", self.clock_file)

    def clear(self, directory=None):
        """Clears the pane from its shell (optionally changing directory
        first) and waits until the shell's prompt stands below a marker on
        the first row, so that nothing typed next races the clearing."""
        # A marker of this clearing alone: the one of an earlier clearing
        # may still stand on the first row, and the bare prompt below it
        # means the shell reads the next line itself (a line typed while
        # clear ran would be echoed by the terminal, before the prompt).
        self.clears += 1
        marker = "cleared-%d" % self.clears
        cd = "cd %s && " % _shell_quote(directory) if directory else ""
        self.shell("%sclear && echo %s" % (cd, marker))
        self.wait(lambda s: s[0].rstrip() == marker and s[1].rstrip() == PROMPT.rstrip(),
                  "a clear screen")

    def shell(self, line):
        self.type_line(line)

    def type_line(self, line):
        self.server.tmux("send-keys", "-t", self.name, "-l", line)
        self.server.tmux("send-keys", "-t", self.name, "Enter")

    def keys(self, *names):
        """Sends keys by tmux's names: Escape, Up, Down, Left, Right,
        Enter, PageDown, Home, End, C-c, or plain characters."""
        for name in names:
            self.server.tmux("send-keys", "-t", self.name, name)

    def literal(self, text):
        self.server.tmux("send-keys", "-t", self.name, "-l", text)

    def raw(self, data):
        """Writes bytes into the pane's input as the terminal would."""
        self.server.tmux("send-keys", "-t", self.name, "-H", *["%02x" % b for b in data])

    def click(self, column, row, button=0):
        """A press and a release as xterm SGR mouse reports (0-based cell)."""
        self.raw(b"\x1b[<%d;%d;%dM" % (button, column + 1, row + 1))
        self.raw(b"\x1b[<%d;%d;%dm" % (button, column + 1, row + 1))

    def screen(self):
        out = self.server.tmux("capture-pane", "-p", "-t", self.name)
        lines = out.split("\n")[:self.rows]
        lines += [""] * (self.rows - len(lines))
        self.last = [line.ljust(self.columns)[:self.columns] for line in lines]
        return self.last

    def cells(self):
        out = self.server.tmux("capture-pane", "-p", "-e", "-t", self.name)
        lines = out.split("\n")[:self.rows]
        lines += [""] * (self.rows - len(lines))
        return parse_sgr_screen(lines, self.columns)

    def resize(self, columns, rows):
        """Gives the pane a new size, as a user resizing the window."""
        self.server.tmux("resize-window", "-t", self.name, "-x", str(columns), "-y", str(rows))
        self.columns, self.rows = columns, rows

    def pane(self, name):
        """A flag or value of the pane as tmux keeps it: alternate_on,
        cursor_flag, mouse_any_flag, mouse_sgr_flag, pane_pid, ..."""
        return self.server.tmux("display-message", "-p", "-t", self.name, "#{%s}" % name).strip()

    def program_pid(self):
        """The pid of the program the pane's shell runs, or None. A program
        that has ended but that the shell has not reaped yet (a zombie: the
        shell may wait for its next command line to do so) counts as gone."""
        shell = self.pane("pane_pid")
        out = subprocess.run(["ps", "-o", "pid=,stat=,comm=", "--ppid", shell], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout.decode().split("\n")
        for line in out:
            fields = line.split()
            if len(fields) == 3 and fields[2] == "dawndusk" and not fields[1].startswith("Z"):
                return int(fields[0])
        return None

    def wait(self, predicate, what, timeout=None):
        """Polls the screen until predicate(screen) holds; returns it."""
        deadline = time.monotonic() + (timeout or WAIT_SECONDS)
        while True:
            screen = self.screen()
            try:
                if predicate(screen):
                    return screen
            except IndexError:
                pass
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s" % what, screen)
            time.sleep(POLL_SECONDS)

    def wait_text(self, text, row=None, column=None, timeout=None):
        def found(s):
            if row is None:
                return any(text in line for line in s)
            if column is None:
                return text in s[row]
            return s[row][column:column + len(text)] == text
        where = "" if row is None else " on row %d" % row
        if column is not None:
            where += " at column %d" % column
        return self.wait(found, "%r%s" % (text, where), timeout)

    def wait_gone(self, text, timeout=None):
        return self.wait(lambda s: not any(text in line for line in s),
                         "%r to go away" % text, timeout)

    def wait_status(self, text, timeout=None, row=None):
        """Waits for the set name and topic number at the right of the
        status row (the pane's last row unless given), for example
        'TOPICS: 27651'."""
        want = " ".join(text.split())
        return self.wait(lambda s: " ".join(s[self.rows - 1 if row is None else row][67:80].split()) == want,
                         "the status row to show %r" % text, timeout)

    def wait_exit(self, timeout=None):
        """Waits until the shell printed EXIT=<code>; returns (code, row)."""
        screen = self.wait(lambda s: any(re.match(r"EXIT=\d+", line) for line in s),
                           "the program to end", timeout)
        for row, line in enumerate(screen):
            m = re.match(r"EXIT=(\d+)", line)
            if m:
                self.exited = True
                return int(m.group(1)), row
        raise Failure("no exit line", screen)

    def finish(self):
        """Ends a program that a test left running with Ctrl-C and checks
        that it went out cleanly: exit code 0 (a sanitizer's report would
        make it nonzero)."""
        if not self.started or self.exited or not self.name:
            return
        self.keys("C-c")
        code, _ = self.wait_exit()
        check(code == 0, "the program ended with code %d after Ctrl-C" % code, self.last)

    def close(self):
        if self.name:
            self.server.tmux("kill-session", "-t", self.name, check=False)
            self.name = None
        shutil.rmtree(self.dir, ignore_errors=True)


def check(condition, message, screen=None):
    if not condition:
        raise Failure(message, screen)
