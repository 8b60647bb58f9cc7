"""The soak's attacks on the command line and the tools: files that are no
plain files (FIFOs, devices, /dev/zero), sizes beyond the tools' limit, a
limit of address space, hostile file names, configuration lines and
source text, output that cannot be written. Every run is recorded in pipes
and in a pseudo-terminal and must end within ATTACK_SECONDS, with its
documented exit code, no sanitizer report, and nothing in what it wrote
that a terminal would obey: no control but the newline, no C1 control, no
bidirectional or invisible formatting character. Only the emphasis that
--find takes from terminfo may stand on a terminal."""

import os
import pty
import re
import resource
import select
import subprocess
import time

ATTACK_SECONDS = 5.0
ESC = "\x1b"
UNSAFE = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\x8b-\x8f\xaa-\xae]|\xe2\x81[\xa6-\xa9]"
                    rb"|\xef\xbb\xbf")
EMPHASIS = re.compile(rb"\x1b\[[0-9;]*m\x0f?|\x1b\(B")


def unsafe(data, terminal=False):
    """The first sequence of data that a terminal would obey, or None."""
    if terminal:
        data = EMPHASIS.sub(b"", data.replace(b"\r\n", b"\n"))
    match = UNSAFE.search(data)
    if match:
        return match.group(0)
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        return data[error.start:error.start + 1]
    return None


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("latin-1") if isinstance(data, str) else data)
    return path


def run_piped(argv, env, stdout=subprocess.PIPE, limit_kib=None):
    """Runs argv with pipes. Returns (exit code or None on a hang, stdout,
    stderr, seconds)."""
    def limits():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if limit_kib:
            resource.setrlimit(resource.RLIMIT_AS, (limit_kib * 1024, limit_kib * 1024))

    began = time.monotonic()
    try:
        result = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                                timeout=ATTACK_SECONDS, preexec_fn=limits)
    except subprocess.TimeoutExpired:
        return None, b"", b"", ATTACK_SECONDS
    return result.returncode, result.stdout or b"", result.stderr, time.monotonic() - began


def run_pty(argv, env):
    """Runs argv with its standard output and error on a pseudo-terminal.
    Returns (exit code or None on a hang, everything written)."""
    master, slave = pty.openpty()
    process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                               preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
    os.close(slave)
    data = b""
    deadline = time.monotonic() + ATTACK_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(master, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                break
            data += chunk
        elif process.poll() is not None:
            break
    os.close(master)
    try:
        return process.wait(timeout=max(0.1, deadline - time.monotonic())), data
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None, data


def asan_build(build_dir):
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
            return "DAWNDUSK_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False


def tool_attacks(build_dir, root, env, report, logdir, sanitizer_logs, set_aside):
    """Runs every attack; reports one line each."""

    def sanitizer_problem():
        logs = sanitizer_logs(logdir)
        for path in logs:
            with open(path, errors="replace") as f:
                print(f.read()[:4000])
            set_aside(path)
        return "sanitizer report: " + ", ".join(logs) if logs else None

    program = os.path.join(build_dir, "dawndusk")
    check_tool = os.path.join(build_dir, "dawndusk-check")
    make_tool = os.path.join(build_dir, "dawndusk-make")
    hostile_name = ESC + "]52;c;SEFDS0VE\x07" + ESC + "[2J"
    drive = os.path.join(root, "c")

    # A collection with every kind of file the tools must not wait on or
    # read whole, and names and text that would drive a terminal.
    group = os.path.join(drive, "BIBLE", "TOPICS00")
    write(os.path.join(group, "T00000"), "0 Index\n neighbour " + ESC + "]52;c;SEFDS0VE\x07 "
          + "\u202e\u200d\u2066".encode("utf-8").decode("latin-1") + " \xc2\x9b[2J\n")
    os.mkfifo(os.path.join(group, "T00050"))
    os.symlink("/dev/zero", os.path.join(group, "T00100"))
    sparse = write(os.path.join(group, "T00150"), b"")
    os.truncate(sparse, 1 << 30)  # 1 GB of NUL bytes, on no disk
    write(os.path.join(group, "T00200"), b"200\n" + b"\0" * (2 << 20))
    write(os.path.join(group, hostile_name), "x\n")
    write(os.path.join(drive, ESC + "[2J00", "T00000"), "5 Five\n neighbour here\n")
    config = write(os.path.join(root, "hostile.cfg"),
                   "BIBLEDIR C:\\BIBLE\nTOPICS C:\\" + ESC + "[2J 0\n" + ESC + "]0;title\x07 1\n"
                   "TEXTCOL \xc2\x9b 1\n\u202eHOTKEYS\n".encode("utf-8").decode("latin-1"))
    env = dict(env, DAWNDUSK_DRIVE_C=drive, DAWNDUSK_CONFIG=config)

    src = os.path.join(root, "src")
    fifo_source = os.path.join(src, "fifo.md")
    os.makedirs(src, exist_ok=True)
    os.mkfifo(fifo_source)
    big_source = write(os.path.join(src, "big.md"), b"")
    os.truncate(big_source, (64 << 20) + 1)
    hostile_source = write(os.path.join(src, "hostile" + ESC + "[2J.md"),
                           ("# 1 T\u202eitle\n\n[[32 March" + ESC + "]52;c;SEFDS0VE\x07]]\n\nText " + ESC
                            + "[2J \u009b \u2066\n").encode("utf-8") + b" \x9d\n")
    words = b"light rest evening morning neighbour habit garden letter window river\n"
    ten = write(os.path.join(src, "ten.md"), b"# 150 Ten megabytes\n\n" + words * (10 * 1048576 // len(words)))
    one = write(os.path.join(src, "one.md"), "# 1\n\nx\n")
    made = os.path.join(root, "made")
    fifo_made = os.path.join(root, "made-fifo")

    # label, argv, exit codes allowed, what must be said (in stdout or
    # stderr), a limit of address space in KiB.
    attacks = [
        ("check: FIFO, /dev/zero, 1 GB sparse, NULs, hostile names", [check_tool], {1},
         [b"T00050: is a FIFO", b"T00100: is a character device", b"T00150: is 1073741824 bytes",
          b"more like this, not shown", b"TOPICS00/\\e]52;c;SEFDS0VE\\x07\\e[2J: not a topic file",
          b"U+202E (U+202E)"], None),
        ("check: its configuration's hostile lines", [check_tool, "--config", config], {1},
         [b"\\e]0;TITLE\\x07"], None),
        ("make: a FIFO as a source", [make_tool, fifo_source, "-o", os.path.join(root, "o1")], {1},
         [b"fifo.md: is a FIFO"], None),
        ("make: /dev/zero as a source", [make_tool, "/dev/zero", "-o", os.path.join(root, "o2")], {1},
         [b"/dev/zero: is a device"], None if asan_build(build_dir) else 300000),
        ("make: a directory as a source", [make_tool, src, "-o", os.path.join(root, "o3")], {1},
         [b"is a directory"], None),
        ("make: a source beyond 64 MB", [make_tool, big_source, "-o", os.path.join(root, "o4")], {1},
         [b"more than the 64 MB the tools read"], None),
        ("make: hostile source text and names", [make_tool, hostile_source, "-o", os.path.join(root, "o5")], {1},
         [b"[[32 March\\e]52;c;SEFDS0VE\\x07]]"], None),
        ("make: a FIFO as its list of files", [make_tool, one, "-o", fifo_made], {1},
         [b".dawndusk-make: is a FIFO"], None),
        ("make: a FIFO where it wrote a topic file", [make_tool, one, "-o", made], {1},
         [b"T00000: exists and was not made by dawndusk-make; it is left alone and nothing is written"], None),
        ("dawndusk --find: a set named by escapes", [program, "--find", "neighbour"], {0},
         [b"\\e[2J:5 (Five): neighbour here"], None),
        ("dawndusk: hostile --set, option, WHEN",
         [program, "--find", "x", "--set", "A" + ESC + "]2;x\x07\u202e"], {2}, [b"no topic set A\\e]2;x\\x07U+202E"],
         None),
        ("dawndusk: a hostile option", [program, "-" + ESC + "[2J\u009b"], {2}, [b"-\\e[2J\\x9b: unknown option"],
         None),
        ("dawndusk: a hostile WHEN", [program, "--print", "32 \u009bMarch\u202e"], {2}, [b"\\x9bMarchU+202E"],
         None),
        ("dawndusk --print: control bytes in a topic", [program, "--print", "0"], {0}, [], None),
        ("dawndusk: a hostile DAWNDUSK_CONFIG", [program, "today"], {2}, [b"/no\\e[2Jwhere"], None),
    ]
    if not asan_build(build_dir):
        attacks.append(("make: ulimit -v 300000, a 10 MB source", [make_tool, ten, "-o", os.path.join(root, "o6")],
                        {0, 1}, [], 300000))
        attacks.append(("make: 60 MB of address space, a 10 MB source",
                        [make_tool, ten, "-o", os.path.join(root, "o7")], {1}, [b"dawndusk-make: out of memory"],
                        60000))

    # The marker of one directory is a FIFO; a topic file of another.
    os.makedirs(fifo_made)
    os.mkfifo(os.path.join(fifo_made, ".dawndusk-make"))
    run_piped([make_tool, one, "-o", made], env)
    os.remove(os.path.join(made, "TOPICS00", "T00000"))
    os.mkfifo(os.path.join(made, "TOPICS00", "T00000"))

    for label, argv, allowed, said, limit in attacks:
        run_env = dict(env)
        if "DAWNDUSK_CONFIG" in label:
            run_env["DAWNDUSK_CONFIG"] = "/no" + ESC + "[2Jwhere"
        code, out, err, seconds = run_piped(argv, run_env, limit_kib=limit)
        problem = None
        if code is None:
            problem = "no end within %.0f s" % ATTACK_SECONDS
        elif code not in allowed:
            problem = "exit code %d, not one of %s: %r" % (code, sorted(allowed), err[-300:])
        for name, data in (("standard output", out), ("standard error", err)):
            bad = unsafe(data)
            if problem is None and bad is not None:
                problem = "%s holds %r" % (name, bad)
        for text in said:
            if problem is None and text not in out + err:
                problem = "%r is not said: %r" % (text, (out + err)[-400:])
        if problem is None and limit is None and code is not None:
            # On a terminal as in a pipe (the FIFO runs are not run twice).
            if "FIFO where" not in label:
                pty_code, data = run_pty(argv, run_env)
                bad = unsafe(data, terminal=True)
                if pty_code is None:
                    problem = "on a terminal: no end within %.0f s" % ATTACK_SECONDS
                elif bad is not None:
                    problem = "on a terminal it wrote %r: %r" % (bad, data[-300:])
        problem = problem or sanitizer_problem()
        report.result("attack: " + label, problem, detail="exit %s in %.1f s" % (code, seconds))

    # Output that cannot be written is a failure, with a message.
    with open("/dev/full", "wb") as full:
        for label, argv, want in (("dawndusk --help", [program, "--help"], 1),
                                  ("dawndusk --version", [program, "--version"], 1),
                                  ("dawndusk --print", [program, "--print", "0"], 1),
                                  ("dawndusk-make --dry-run", [make_tool, one, "-o", os.path.join(root, "o8"),
                                                               "--dry-run"], 1),
                                  ("dawndusk-check", [check_tool], 2)):
            code, _, err, _ = run_piped(argv, env, stdout=full)
            problem = None
            if code != want or b"writing to standard output failed" not in err:
                problem = "exit %s, not %d: %r" % (code, want, err[-200:])
            report.result("attack: %s > /dev/full" % label, problem or sanitizer_problem())

    # An unknown terminal: refused, and curses leaves nothing behind (the
    # sanitizer build reports a leak otherwise).
    for term in ("nosuchterminal", "x" + ESC + "[2J", None):
        run_env = dict(env)
        if term is None:
            run_env.pop("TERM", None)
        else:
            run_env["TERM"] = term
        code, data = run_pty([program], run_env)
        problem = None
        if code != 1 or b"terminal" not in data:
            problem = "exit %s: %r" % (code, data[-200:])
        elif unsafe(data, terminal=True) is not None:
            problem = "it wrote %r" % unsafe(data, terminal=True)
        problem = problem or sanitizer_problem()
        report.result("attack: TERM=%r" % term, problem)
