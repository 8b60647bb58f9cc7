"""--print and --find over the hostile collection, without a terminal:
an end in time, no sanitizer report, and no byte in their output that
would drive a terminal.
"""

import os
import subprocess
import time

from harness import sanitizer_logs, set_aside
from hostile import todays_topics


CLI_TIMEOUT = 20.0


def run_tool(argv, cwd, env, logdir, timeout=CLI_TIMEOUT):
    """Runs a command without a terminal; returns (code, stdout, stderr,
    problem), the problem being a hang, a sanitizer report or None."""
    try:
        result = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b"", b"", "no end within %.0f s" % timeout
    logs = sanitizer_logs(logdir)
    problem = None
    if logs:
        problem = "sanitizer report: " + ", ".join(logs)
        for path in logs:
            with open(path, errors="replace") as f:
                print(f.read()[:4000])
            set_aside(path)
    return result.returncode, result.stdout, result.stderr, problem


def control_bytes(data):
    """Bytes that would drive a terminal: anything below a blank but the
    newline, and DEL."""
    return sorted({b for b in data if (b < 0x20 and b != 0x0A) or b == 0x7F})


def print_find_roads(directory, env, report, logdir):
    """dawndusk --print and --find over the hostile collection, in a pipe:
    each ends in time with a documented exit code, no sanitizer report,
    nothing on standard error but one line when it fails, and no byte on
    standard output that a terminal would obey."""
    today = todays_topics()[0]
    numbers = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 49, 50, 51,
               100, 150, 200, 201, 202, 250, 300, 350, 400, 3000, 27651, 27701, 27801, 28200, today,
               4294967295]
    prints = ([[str(n)] for n in numbers]
              + [[w] for w in ("today", "morning", "evening", "tomorrow", "yesterday", "12-31",
                               "2028-02-29", "16 January evening")]
              + [["WEIRD:0"], ["EMPTY:0"], ["LONGSE:5"], ["MISSIN:3"], ["TOPICS:1"], ["A:1"]])
    refused = [["32 March"], ["2026-02-29"], ["99999999999999999999"], ["-"], ["x" * 5000], ["\x01\x1b[31m"],
               ["13-01"], ["TOPICS:"], [":5"], ["16", "January", "noon"], ["LONGSETNAME:5"],
               ["NOSUCH:1"]]
    finds = [["hostile"], ["next"], ["TOPIC"], ["x" * 63], ["\u00e9"], ["\\\\"], ["a", "b", "c", "d"],
             ["line", "4999"], ["reading", "see"], ["hostile", "--set", "WEIRD"],
             ["five", "--set", "LONGSE"], ["never-there-word"]]
    cases = ([("--print " + " ".join(a), ["--print"] + a, {0, 1}) for a in prints]
             + [("--print " + repr(" ".join(a))[:30], ["--print"] + a, {2}) for a in refused]
             + [("--find " + " ".join(a)[:30], ["--find"] + a, {0, 1}) for a in finds]
             + [("--find --set NOSUCH", ["--find", "x", "--set", "NOSUCH"], {1, 2}),
                ("--find without words", ["--find"], {2}),
                ("--find of a long word", ["--find", "x" * 3000], {2}),
                ("--find of 17 words", ["--find"] + ["w"] * 17, {2}),
                # An empty WHEN may be read as today or refused.
                ("--print ''", ["--print", ""], {1, 2})])
    failures = []
    codes = {}
    for label, args, allowed in cases:
        code, out, err, problem = run_tool(["./dawndusk"] + args, directory, env, logdir)
        if problem is None and code not in allowed:
            problem = "exit code %d, not one of %s" % (code, sorted(allowed))
        # A failure says why in one line, except a search that found nothing;
        # a topic too long for the buffer is printed as far as it was read,
        # with one line that says so.
        lines_wanted = {0, 1} if code == 0 else {0, 1} if (code, args[0]) == (1, "--find") else {1}
        if problem is None and (err.count(b"\n") not in lines_wanted or (code != 0 and out)):
            problem = "exit code %d with %r on standard error and %d bytes out" % (code, err[:200], len(out))
        if problem is None and code == 0 and args[0] == "--find" and not out:
            problem = "exit code 0 and nothing listed"
        if problem is None and control_bytes(out):
            problem = "control bytes %s on standard output" % control_bytes(out)[:8]
        codes[code] = codes.get(code, 0) + 1
        if problem is not None:
            failures.append("%s: %s" % (label, problem))
    # On a terminal the highlight becomes bold: the terminal may get the
    # bold and normal sequences of its own description, nothing else.
    term = env.get("TERM", "xterm")
    allowed = [subprocess.run(["tput", "-T", term, cap], stdout=subprocess.PIPE).stdout
               for cap in ("bold", "sgr0")]
    for number in ("0", "9", "10", "27701", str(today)):
        master, slave = os.openpty()
        try:
            process = subprocess.Popen(["./dawndusk", "--print", number], cwd=directory, env=env,
                                       stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.DEVNULL)
            os.close(slave)
            slave = None
            output = b""
            deadline = time.monotonic() + CLI_TIMEOUT
            while time.monotonic() < deadline:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break  # the program closed the terminal's last writer
                if not chunk:
                    break
                output += chunk
            try:
                process.wait(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                failures.append("--print %s on a terminal: no end within %.0f s" % (number, CLI_TIMEOUT))
                continue
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
        for sequence in allowed:
            if sequence:
                output = output.replace(sequence, b"")
        stray = [b for b in control_bytes(output) if b != 0x0D]
        if stray:
            failures.append("--print %s on a terminal: control bytes %s beside bold" % (number, stray[:8]))
        if sanitizer_logs(logdir):
            failures.append("--print %s on a terminal: sanitizer report" % number)
            for path in sanitizer_logs(logdir):
                set_aside(path)
    report.result("--print and --find over the hostile collection",
                  None if not failures else "; ".join(failures[:6]),
                  detail="%d runs, exit codes %s" % (len(cases), dict(sorted(codes.items(), key=str))))
