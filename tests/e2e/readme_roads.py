"""Every example of the README, run as a reader would type it, against the
build's own programs and the bundled collection beside them.

An example is a command of dawndusk, dawndusk-make or dawndusk-check (or
their build/ paths): a line of an indented block, or an inline code span
that gives the program arguments. A line with [, ... or a choice "| -" is
a synopsis, not an example. The commands run in README order in one temporary directory
that is also HOME, so that what dawndusk-make writes there (~/readings)
stays there and later examples find it; my-year.md is the README's
complete example source and notes.md the bundled one. A command shown
after "$ " with output below it must print those lines ("..." stands for
more); one that opens the reader is run in tmux and must show the reading
that --print prints for the same WHEN.
"""

import os
import re
import shlex
import shutil
import subprocess

from harness import RUN_SECONDS, check, faketime_command, faketime_library
from make_roads import README, readme_example

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WHEN = "2026-01-16 09:00:00"
PROGRAM = re.compile(r"(?:^|&& |; )(?:build/)?(dawndusk(?:-make|-check)?)(?= |$)")
OUTPUT_OPTIONS = {"--print", "-p", "--find", "-f", "--help", "-h", "--version", "-V"}


def is_example(command, inline):
    """A command of the programs with real arguments, no synopsis."""
    match = PROGRAM.search(command)
    if match is None or "[" in command or "..." in command or "| -" in command:
        return False
    return not inline or match.end() < len(command)


def examples():
    """(command, shown output lines) of each example, in README order."""
    with open(README, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found, prose = [], []

    def flush_prose():
        # Inline spans may run across the lines of a paragraph.
        for span in re.findall(r"`([^`]+)`", " ".join(prose)):
            if is_example(span, inline=True):
                found.append((span, []))
        prose.clear()

    fenced = False
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if line.startswith("```"):
            fenced = not fenced
            flush_prose()
            continue
        if fenced:
            continue
        if not line.startswith("    "):
            prose.append(line)
            if not line.strip():
                flush_prose()
            continue
        flush_prose()
        body = line[4:]
        shown = body.startswith("$ ")
        command = re.sub(r"\s+#\s.*$", "", body[2:] if shown else body).strip()
        output = []
        while shown and i < len(lines) and lines[i].startswith("    ") and not lines[i][4:].startswith("$ "):
            output.append(lines[i][4:])
            i += 1
        if is_example(command, inline=False):
            found.append((command, output))
    flush_prose()
    return found


def environment(work, build_dir):
    env = {
        "PATH": build_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": work,
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "ASAN_OPTIONS": "verify_asan_link_order=0",
    }
    library = faketime_library()
    if library:
        env.update({"LD_PRELOAD": library, "FAKETIME": "@" + WHEN, "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    return env


def opens_the_reader(command):
    """The WHEN words of a command that starts the reader, else None."""
    words = shlex.split(command)
    if os.path.basename(words[0]) != "dawndusk" or len(words) < 2 or any(
            w in OUTPUT_OPTIONS or w.startswith("--") for w in words[1:]):
        return None
    if any(c in command for c in "|;&<>$"):
        return None
    return words[1:]


def run_in_reader(new_session, work, build_dir, command, when_words, env):
    printed = subprocess.run([os.path.join(build_dir, "dawndusk"), "--print"] + when_words, cwd=work,
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_SECONDS)
    first = next((line.strip() for line in printed.stdout.decode().split("\n") if line.strip()), "")
    check(printed.returncode == 0 and first, "%s: --print of its WHEN failed: %s" % (command, printed.stderr))
    s = new_session("readme_reader")
    s.open({"PATH": env["PATH"]})
    s.clear(work)
    s.started = True
    s.type_line("%s %s; echo EXIT=$?" % (faketime_command(WHEN), command))
    s.wait_text(first, row=0)
    s.keys("C-c")
    code, _ = s.wait_exit()
    check(code == 0, "%s ended with %d" % (command, code), s.last)


def test_every_example_of_the_readme_works_on_the_bundled_collection(new_session, build_dir):
    found = examples()
    commands = [command for command, _ in found]
    # The extraction itself: the README's kinds of example are all there.
    for wanted in ("dawndusk 16 March evening", "dawndusk --find neighbour greet",
                   "build/dawndusk-make my-year.md -o ~/readings", "build/dawndusk-check"):
        check(wanted in commands, "the README's example %r was not found among %r" % (wanted, commands))
    work = os.path.realpath(new_session("readme").dir)
    os.symlink(build_dir, os.path.join(work, "build"))
    with open(os.path.join(work, "my-year.md"), "w", encoding="utf-8") as f:
        f.write(readme_example())
    shutil.copy(os.path.join(SOURCE_DIR, "data", "notes.md"), os.path.join(work, "notes.md"))
    env = environment(work, build_dir)
    for command, shown in found:
        when_words = opens_the_reader(command)
        if when_words is not None:
            run_in_reader(new_session, work, build_dir, command, when_words, env)
            continue
        result = subprocess.run(["bash", "-c", command], cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=RUN_SECONDS)
        out = result.stdout.decode("utf-8", errors="replace")
        err = result.stderr.decode("utf-8", errors="replace")
        program = PROGRAM.search(command).group(1)
        # An example that shows an error message shows a refusal.
        refused = bool(shown) and shown[0].startswith(program + ": ")
        check((result.returncode != 0) == refused,
              "%s exited with %d:\n%s%s" % (command, result.returncode, out[-600:], err[-600:]))
        printed = (err if refused else out).split("\n")
        at = 0
        for line in shown:
            if line == "...":
                continue
            check(line in printed[at:], "%s does not print %r:\n%s" % (command, line, "\n".join(printed[:20])))
            at = printed.index(line, at) + 1


TESTS = [test_every_example_of_the_readme_works_on_the_bundled_collection]
