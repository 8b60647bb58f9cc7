"""The options of dawndusk, dawndusk-make and dawndusk-check as a shell user
meets them: the GNU forms, -- anywhere, a misplaced option named as such,
and every usage error one line on standard error that points at --help.

The build's own programs run on the bundled collection beside them, with
no terminal.
"""

import os
import re
import subprocess

from harness import RUN_SECONDS, check

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"^project\(dawndusk VERSION ([0-9.]+)", f.read(), re.M).group(1)


def run(build_dir, program, args, home):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
           "ASAN_OPTIONS": "verify_asan_link_order=0"}
    result = subprocess.run([os.path.join(build_dir, program)] + args, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=home,
                            timeout=RUN_SECONDS)
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


def test_options_take_the_gnu_forms_and_usage_errors_are_one_line(new_session, build_dir):
    home = new_session("options").dir
    version = project_version()
    config = os.path.join(build_dir, "dawndusk.cfg")
    notes = os.path.join(SOURCE_DIR, "data", "notes.md")
    # (program, arguments, exit code, what stdout starts with)
    accepted = [
        ("dawndusk", ["-h"], 0, "Usage: dawndusk [WHEN]"),
        ("dawndusk", ["--he"], 0, "Usage: dawndusk [WHEN]"),
        ("dawndusk", ["-V"], 0, "dawndusk %s (Unicode " % version),
        ("dawndusk", ["--print=NOTES:5"], 0, " A shelf for unread books\n"),
        ("dawndusk", ["-pNOTES:5"], 0, " A shelf for unread books\n"),
        ("dawndusk", ["16", "January", "morning", "--print"], 0, " 16 January, Morning  -  Neighbours\n"),
        ("dawndusk", ["--set", "NOTES", "--find", "shelf"], 0, "NOTES:"),
        ("dawndusk", ["--find", "shelf", "--set=notes"], 0, "NOTES:"),
        ("dawndusk", ["-sNOTES", "-f", "shelf"], 0, "NOTES:"),
        ("dawndusk", ["--find", "--", "-screen"], 0, "TOPICS:1 (What DAWNDUSK is)"),
        ("dawndusk", ["--find", "xyzzy"], 1, ""),
        ("dawndusk-make", ["-V"], 0, "dawndusk-make %s\n" % version),
        ("dawndusk-make", ["--set=NOTES", "--dry-run", "-o" + os.path.join(home, "out"), notes], 0, ""),
        ("dawndusk-check", ["-V"], 0, "dawndusk-check %s\n" % version),
        ("dawndusk-check", ["--config=" + config], 0, ""),
    ]
    for program, args, code, out_start in accepted:
        got, out, err = run(build_dir, program, args, home)
        check(got == code and out.startswith(out_start),
              "%s %s gave %d, %r, %r" % (program, " ".join(args), got, out[:120], err[:300]))

    # (program, arguments, the reason after "PROGRAM: " and before the pointer)
    refused = [
        ("dawndusk", ["--print", "--print"], "--print is given twice"),
        ("dawndusk", ["--print", "-1"], "-1: unknown option; what begins with - goes after --"),
        ("dawndusk", ["--set", "NOTES", "7"], "--set is misplaced: it goes with --find; a topic of a set is SET:NUMBER"),
        ("dawndusk", ["--print", "--find", "shelf"], "--find does not go with --print"),
        ("dawndusk", ["--bogus"], "--bogus: unknown option"),
        ("dawndusk", ["--find"], "--find needs words to find"),
        ("dawndusk", ["--version=1"], "--version takes no value"),
        ("dawndusk-make", ["--bogus"], "--bogus: unknown option"),
        ("dawndusk-make", ["--set"], "--set needs a name"),
        ("dawndusk-make", ["--strict=yes"], "--strict takes no value"),
        ("dawndusk-check", ["--bogus"], "--bogus: unknown option"),
        ("dawndusk-check", ["--config"], "--config needs a file"),
        ("dawndusk-check", ["--all=1"], "--all takes no value"),
        ("dawndusk-check", ["one", "two"], "two: a second BASE_DIR (the first is one)"),
    ]
    for program, args, reason in refused:
        got, out, err = run(build_dir, program, args, home)
        want = "%s: %s (see %s --help)\n" % (program, reason, program)
        check(got == 2 and out == "" and err == want,
              "%s %s gave %d, %r, %r, not %r" % (program, " ".join(args), got, out[:80], err, want))

    # After "--" an argument is a WHEN or a source, never an option.
    got, out, err = run(build_dir, "dawndusk", ["--print", "--", "-1"], home)
    check(got == 2 and err.startswith('dawndusk: "-1" is not a day or a topic number'),
          "--print -- -1 gave %d, %r" % (got, err))
    got, out, err = run(build_dir, "dawndusk-make", ["-o", os.path.join(home, "out"), "--", "-x.md"], home)
    check(got == 1 and err.startswith("-x.md: cannot be read") and not os.path.exists(os.path.join(home, "out")),
          "dawndusk-make -o out -- -x.md gave %d, %r" % (got, err))

    # --help lists every exit status, --find's 2 among them.
    _, out, _ = run(build_dir, "dawndusk", ["--help"], home)
    status = out[out.index("Exit status:"):]
    check(all(re.search(r"^  %d  " % code, status, re.M) for code in (0, 1, 2)) and
          "--find without words" in status and "a topic set that does not exist" in status,
          "--help does not list every exit status:\n" + status[:600])


def test_every_when_the_documents_suggest_prints_on_the_bundled_collection(new_session, build_dir):
    """The WHENs of the README's table, of --help and of a WHEN's refusal
    name readings and topics that the bundled collection has."""
    home = new_session("whens").dir
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    table = readme[readme.index("| WHEN | Names |"):]
    table = table[:table.index("\n\n")]
    whens = [w for row in table.split("\n")[2:] for w in re.findall(r"`([^`]+)`", row.split("|")[1])]
    _, help_text, _ = run(build_dir, "dawndusk", ["--help"], home)
    listed = help_text[help_text.index("WHEN names"):help_text.index("A WHEN that cannot")]
    for line in listed.split("\n")[1:]:
        forms = line[:29].strip()
        whens += [w.strip() for w in forms.split(",") if w.strip()]
    _, _, refusal = run(build_dir, "dawndusk", ["--print", "someday"], home)
    suggested = re.search(r"\(try (.*)\)$", refusal.strip())
    check(suggested is not None, "the refusal suggests nothing: %r" % refusal)
    whens += re.split(r", | or ", suggested.group(1))
    check(len(whens) > 15 and "116" in whens, "too few WHENs found: %r" % whens)
    for when in whens:
        code, out, err = run(build_dir, "dawndusk", ["--print", when], home)
        check(code == 0 and out.strip(), "--print %r gave %d, %r" % (when, code, err))


TESTS = [test_options_take_the_gnu_forms_and_usage_errors_are_one_line,
         test_every_when_the_documents_suggest_prints_on_the_bundled_collection]
