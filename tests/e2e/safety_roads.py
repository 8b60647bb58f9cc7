"""Roads of hostile input and a faulty machine for the command line and the
tools: names and texts that hold escape sequences, files that are no plain
files, too large or unreadable, a memory limit, and output that cannot be
written. Everything runs through pipes or a pseudo-terminal, never longer
than a few seconds."""

import os
import pty
import re
import select
import subprocess
import time

from harness import check
from shell_roads import run_piped

TOOL_SECONDS = 5
ESC = "\x1b"
# What no message may hold: C0 controls but the newline, DEL, C1 controls
# (as UTF-8 or as raw bytes) and the bidirectional and invisible ones.
UNSAFE = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\x8b-\x8f\xaa-\xae]|\xe2\x81[\xa6-\xa9]")


# The emphasis that --find and --print take from terminfo on a terminal
# (bold, red, back to normal, with the shift-in that screen's sgr0 ends
# with): the only sequences the program writes there.
EMPHASIS = re.compile(rb"\x1b\[[0-9;]*m\x0f?|\x1b\(B")


def unsafe_bytes(data):
    """The first unsafe sequence in data, or None. Raw bytes of 0x80 and up
    that are no UTF-8 count too; the program's own emphasis does not."""
    match = UNSAFE.search(EMPHASIS.sub(b"", data.replace(b"\r\n", b"\n")))
    if match:
        return match.group(0)
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        return data[error.start:error.start + 1]
    return None


def tool(build_dir, name, *args, stdout=subprocess.PIPE, env=None, preexec=None):
    """Runs a tool with pipes; returns (code, stdout bytes, stderr bytes)."""
    full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent", "LC_ALL": "C.UTF-8",
                "ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0"}
    full_env.update(env or {})
    result = subprocess.run([os.path.join(build_dir, name)] + list(args), stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.PIPE, env=full_env, timeout=TOOL_SECONDS, preexec_fn=preexec)
    return result.returncode, result.stdout or b"", result.stderr


def in_pty(command, env):
    """Runs command with standard output and error on a pseudo-terminal;
    returns (code, everything it wrote)."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave, env=env)
    os.close(slave)
    data = b""
    deadline = time.monotonic() + TOOL_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        elif process.poll() is not None:
            break
    os.close(master)
    code = process.wait(timeout=TOOL_SECONDS)
    return code, data


def hostile_collection(session):
    """A collection with a set whose directory's name clears the screen and
    topic files whose names and texts carry escape sequences."""
    hostile = ESC + "[2J"
    session.write("c/BIBLE/TOPICS00/T00000", "0 Index\n neighbour " + ESC + "]52;c;SEFDS0VE\x07 text\n")
    session.write("c/" + hostile + "00/T00000", "5 Five\n neighbour here\n")
    session.write("c/BIBLE/TOPICS00/" + ESC + "]52;c;SEFDS0VE\x07", "x\n")
    session.write("c/BIBLE/TOPICS00/T00050", "50\n \xe2\x80\xae\xc2\x9b\xe2\x81\xa6 bidi\n".encode("latin-1"))
    return session.write("hostile.cfg", "BIBLEDIR C:\\BIBLE\nTOPICS C:\\" + hostile + " 0\n")


def test_the_command_line_shows_hostile_names_escaped(new_session, build_dir):
    s = new_session("safety_command_line")
    config = hostile_collection(s)
    env = {"DAWNDUSK_CONFIG": config}
    cases = [
        (["--find", "neighbour"], 0, "\\e[2J:5 (Five): neighbour here"),
        (["--find", "x", "--set", "no" + ESC + "]52;c;x\x07"], 2, "no topic set no\\e]52;c;x\\x07 (the sets are TOPICS, \\e[2J)"),
        (["--find", "x", "--set", "A\u202e"], 2, "no topic set AU+202E"),
        (["-" + ESC + "[2J\u202e"], 2, "-\\e[2JU+202E: unknown option"),
        (["32 \u009bMarch"], 2, "\"32 \\x9bMarch\" is not a day or a topic number"),
        (["--print", "NOTES" + ESC + ":7"], 2, ""),
        (["--print", "0"], 0, ""),
    ]
    for args, code, expected in cases:
        got, out, err = run_piped(s, args, env=env)
        check(got == code, "%r: exit %d, not %d: %s" % (args, got, code, err))
        for name, text in (("output", out), ("message", err)):
            bad = unsafe_bytes(text.encode("utf-8", "surrogateescape"))
            check(bad is None, "%r: the %s holds %r: %r" % (args, name, bad, text))
        if expected:
            check(expected in out + err, "%r: %r is not shown: %r" % (args, expected, out + err))
    got, out, err = run_piped(s, ["today"], env={"DAWNDUSK_CONFIG": "/no" + ESC + "[2Jwhere"})
    check(got == 2 and "DAWNDUSK_CONFIG=/no\\e[2Jwhere names no" in err, err)

    # On a terminal as in a pipe: the reader's own TERM and the refusals.
    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": s.dir, "LC_ALL": "C.UTF-8",
            "DAWNDUSK_CONFIG": config, "DAWNDUSK_DRIVE_C": os.path.join(s.dir, "c"),
            "ASAN_OPTIONS": "verify_asan_link_order=0"}
    for args, extra in ((["--find", "neighbour"], {}), (["--find", "x", "--set", ESC + "]2;x\x07"], {}),
                        ([], {"TERM": "x" + ESC + "[2J"}), ([], {})):
        env = dict(base, TERM="xterm")
        env.update(extra)
        if not extra and not args:
            del env["TERM"]
        code, data = in_pty([s.program] + args, env)
        bad = unsafe_bytes(data)
        check(bad is None, "%r on a terminal wrote %r: %r" % (args, bad, data))


def test_the_tools_show_hostile_names_and_text_escaped(new_session, build_dir):
    s = new_session("safety_tools")
    config = hostile_collection(s)
    env = {"DAWNDUSK_DRIVE_C": os.path.join(s.dir, "c")}
    code, out, err = tool(build_dir, "dawndusk-check", "--config", config, env=env)
    check(code == 1, "dawndusk-check exited %d: %r" % (code, err))
    for name, data in (("report", out), ("messages", err)):
        bad = unsafe_bytes(data)
        check(bad is None, "the checker's %s hold %r: %r" % (name, bad, data))
    check(b"TOPICS00/\\e]52;c;SEFDS0VE\\x07: not a topic file" in out, out)
    check(b"U+202E (U+202E) has no code page 437 form" in out, out)

    source = s.write("hostile.md", ("# 1 T\xe2\x80\xaeitle\n\n[[32 March" + ESC + "]52;c;SEFDS0VE\x07]]\n\n"
                                    "Text " + ESC + "[2J \xc2\x9b \x9d\n").encode("latin-1"))
    for args in ([source, "-o", os.path.join(s.dir, "out" + ESC + "[2J")],
                 [source, "-o", os.path.join(s.dir, "out2"), "--dry-run"], ["--set", ESC + "x"],
                 ["-" + ESC + "[2J"]):
        code, out, err = tool(build_dir, "dawndusk-make", *args)
        check(code in (1, 2), "%r: exit %d" % (args, code))
        for name, data in (("output", out), ("messages", err)):
            bad = unsafe_bytes(data)
            check(bad is None, "dawndusk-make %r: its %s hold %r: %r" % (args, name, bad, data))
    code, data = in_pty([os.path.join(build_dir, "dawndusk-make"), source, "-o", os.path.join(s.dir, "out3")],
                        {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"})
    check(code == 1 and unsafe_bytes(data) is None, "on a terminal: exit %d, %r" % (code, data))
    check(b"[[32 March\\e]52;c;SEFDS0VE\\x07]]" in data, data)


def test_no_tool_waits_on_what_is_no_plain_file(new_session, build_dir):
    s = new_session("safety_files")
    s.write("c/TOPICS00/T00000", "0\n index\n")
    os.mkfifo(os.path.join(s.dir, "c/TOPICS00/T00050"))
    os.symlink("/dev/zero", os.path.join(s.dir, "c/TOPICS00/T00100"))
    empty = s.write("empty.cfg", "")
    code, out, err = tool(build_dir, "dawndusk-check", os.path.join(s.dir, "c"), "--config", empty)
    check(code == 1, "exit %d: %r" % (code, err))
    check(b"T00050: is a FIFO, not a topic file" in out and b"T00100: is a character device" in out, out)

    fifo = os.path.join(s.dir, "source.fifo")
    os.mkfifo(fifo)
    big = s.write("big.md", b"")
    os.truncate(big, 64 * 1024 * 1024 + 1)
    for source, said in ((fifo, "is a FIFO"), ("/dev/zero", "is a device"), (s.dir, "is a directory"),
                         (big, "is 67108865 bytes, more than the 64 MB the tools read"),
                         (os.path.join(s.dir, "none.md"), "cannot be read: No such file or directory")):
        code, out, err = tool(build_dir, "dawndusk-make", source, "-o", os.path.join(s.dir, "o"))
        check(code == 1 and (source + ": " + said).encode() in err, "%s: exit %d, %r" % (source, code, err))

    made = os.path.join(s.dir, "made")
    one = s.write("one.md", "# 1\n\nx\n")
    check(tool(build_dir, "dawndusk-make", one, "-o", made)[0] == 0, "the first build failed")
    os.remove(os.path.join(made, ".dawndusk-make"))
    os.mkfifo(os.path.join(made, ".dawndusk-make"))
    code, out, err = tool(build_dir, "dawndusk-make", one, "-o", made)
    check(code == 1 and b".dawndusk-make: is a FIFO" in err, "a FIFO marker: exit %d, %r" % (code, err))


def sanitized(build_dir):
    """True for a build with AddressSanitizer, which cannot start under a
    limit of address space."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
            return "DAWNDUSK_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False


def test_out_of_memory_is_a_message_and_exit_1(new_session, build_dir):
    s = new_session("safety_memory")
    if sanitized(build_dir):
        return
    words = "light rest evening morning neighbour habit garden letter window river\n" * 150000
    source = s.write("ten.md", ("# 150 Ten megabytes\n\n" + words).encode())

    def limit():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (300000 * 1024, 300000 * 1024))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    code, out, err = tool(build_dir, "dawndusk-make", source, "-o", os.path.join(s.dir, "o"), preexec=limit)
    check(code in (0, 1), "exit %d under ulimit -v 300000: %r" % (code, err[-300:]))
    check(code == 0 or b"out of memory" in err, err[-300:])

    # With too little for the text, the build ends with its message.
    def tight():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (60000 * 1024, 60000 * 1024))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    code, out, err = tool(build_dir, "dawndusk-make", source, "-o", os.path.join(s.dir, "p"), preexec=tight)
    check(code == 1 and b"dawndusk-make: out of memory" in err, "exit %d with 60 MB: %r" % (code, err[-300:]))


def test_output_that_cannot_be_written_is_a_failure(new_session, build_dir):
    s = new_session("safety_full")
    one = s.write("one.md", "# 1\n\nx\n")
    empty = s.write("empty.cfg", "")
    with open("/dev/full", "wb") as full:
        for name, args, code in (("dawndusk", ["--help"], 1), ("dawndusk", ["--version"], 1),
                                 ("dawndusk-make", ["--help"], 1),
                                 ("dawndusk-make", [one, "-o", os.path.join(s.dir, "o"), "--dry-run"], 1),
                                 ("dawndusk-check", ["--help"], 2),
                                 ("dawndusk-check", [os.path.join(s.dir, "none"), "--config", empty], 2)):
            got, _, err = tool(build_dir, name, *args, stdout=full)
            check(got == code, "%s %r > /dev/full: exit %d, not %d" % (name, args, got, code))
            check(b"writing to standard output failed" in err, "%s %r: %r" % (name, args, err))


TESTS = [
    test_the_command_line_shows_hostile_names_escaped,
    test_the_tools_show_hostile_names_and_text_escaped,
    test_no_tool_waits_on_what_is_no_plain_file,
    test_out_of_memory_is_a_message_and_exit_1,
    test_output_that_cannot_be_written_is_a_failure,
]
