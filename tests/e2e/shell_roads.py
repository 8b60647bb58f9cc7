"""Roads from the shell: the configuration's lookup, opening a reading
named on the command line, printing a reading and finding one by its words.

Runs that need no terminal go through a pipe under faketime; those that
show the screen or need a terminal run in tmux as the other roads do.
"""

import os
import re
import shutil
import subprocess
import tempfile

from harness import STATUS_ROW, check, faketime_command, faketime_library
from roads import opened, write_collection

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run_piped(session, args, when="2026-01-16 09:00:00", env=None, program=None):
    """Runs the program with stdout and stderr as pipes and no terminal, at
    the given local time. Returns (exit code, stdout, stderr) as text."""
    full_env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": session.dir,
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "DAWNDUSK_DRIVE_C": os.path.join(session.dir, "c"),
        "ASAN_OPTIONS": "verify_asan_link_order=0",
    }
    library = faketime_library()
    command = [program or session.program] + list(args)
    if library:
        full_env.update({"LD_PRELOAD": library, "FAKETIME": "@" + when,
                         "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    else:
        command = ["faketime", "--exclude-monotonic", when] + command
    full_env.update(env or {})
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=full_env, cwd=session.dir, timeout=20)
    return (result.returncode, result.stdout.decode("utf-8", errors="replace"),
            result.stderr.decode("utf-8", errors="replace"))


def in_use(session, **kwargs):
    """The configuration file that --help names as in use."""
    code, out, err = run_piped(session, ["--help"], **kwargs)
    check(code == 0, "--help exited with %d: %s" % (code, err))
    m = re.search(r"^In use: (.*)$", out, re.M)
    check(m is not None, "--help names no file in use:\n" + out)
    return m.group(1)


def notes_cfg(directory):
    """A configuration whose BIBLEDIR is directory and which adds NOTES."""
    return "BIBLEDIR %s\nTOPICS C:\\STUDY\\NOTES 7\n" % directory


# ---- the configuration's lookup ----------------------------------------------


def test_config_lookup_of_an_installed_program(new_session):
    """An installed program reads the user's file before the system's, the
    system's (which make install writes) before none; a DAWNDUSK_CONFIG that
    names no file is refused before the terminal is touched."""
    s = new_session("installed")
    write_collection(s, base="mine/TOPICS")
    build = os.path.join(s.dir, "build")
    prefix = os.path.join(s.dir, "prefix")
    for step in (["cmake", "-S", SOURCE_DIR, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                  "-DDAWNDUSK_TESTS=OFF", "-DCMAKE_INSTALL_PREFIX=" + prefix],
                 ["cmake", "--build", build, "-j", "4"],
                 ["cmake", "--install", build]):
        done = subprocess.run(step, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(done.returncode == 0, "%s failed:\n%s" % (" ".join(step), done.stdout.decode()[-2000:]))
    program = os.path.join(prefix, "bin", "dawndusk")
    system_file = os.path.join(prefix, "etc", "dawndusk", "dawndusk.cfg")
    check(os.path.exists(system_file), "make install wrote no %s" % system_file)
    check(not os.path.exists(os.path.join(prefix, "bin", "dawndusk.cfg")),
          "the configuration is still installed beside the program")

    # The system's file names the installed collection.
    check(in_use(s, program=program) == system_file, "the system's file is not in use")

    # The user's own file comes first, under ~/.config or $XDG_CONFIG_HOME.
    user_file = s.write(".config/dawndusk/dawndusk.cfg", "BIBLEDIR %s\n" % os.path.join(s.dir, "mine"))
    check(in_use(s, program=program) == user_file, "the user's file is not in use")
    xdg_file = s.write("xdg/dawndusk/dawndusk.cfg", "HOTKEYS\n")
    check(in_use(s, program=program, env={"XDG_CONFIG_HOME": os.path.join(s.dir, "xdg")}) == xdg_file,
          "$XDG_CONFIG_HOME's file is not in use")

    # DAWNDUSK_CONFIG first of all; one that names no file is refused.
    own = s.write("own.conf", "BIBLEDIR %s\n" % os.path.join(s.dir, "mine"))
    check(in_use(s, program=program, env={"DAWNDUSK_CONFIG": own}) == own, "DAWNDUSK_CONFIG is not in use")
    code, out, err = run_piped(s, [], program=program, env={"DAWNDUSK_CONFIG": own + ".missing"})
    check(code == 2 and out == "" and len(err.splitlines()) == 1 and "DAWNDUSK_CONFIG" in err,
          "a bad DAWNDUSK_CONFIG gave code %d, out %r, err %r" % (code, out, err))

    # None: every default holds, silently.
    os.unlink(user_file)
    os.unlink(system_file)
    check(in_use(s, program=program).startswith("none"), "a configuration is in use without any file")

    # A bad DAWNDUSK_CONFIG in a terminal: one line, the screen untouched.
    s.open()
    s.clear(os.path.dirname(program))
    s.shell("DAWNDUSK_CONFIG=nowhere.cfg ./dawndusk; echo EXIT=$?")
    code, row = s.wait_exit()
    screen = s.last
    check(code == 2 and row == 3 and "DAWNDUSK_CONFIG=nowhere.cfg names no readable file" in screen[2],
          "the refusal was not one line and exit code 2", screen)
    shutil.rmtree(build, ignore_errors=True)


def test_config_beside_the_program_as_before(new_session):
    """Without a user's or a DAWNDUSK_CONFIG file, the file beside the
    program is read, as it always was."""
    s = opened(new_session, "beside", cfg=notes_cfg("C:\\BIBLE"))
    check(in_use(s) == os.path.join(s.dir, "dawndusk.cfg"), "the file beside the program is not in use")


TESTS = [value for key, value in sorted(globals().items(), key=lambda kv: kv[0])
         if key.startswith("test_")]
TESTS.sort(key=lambda f: f.__code__.co_firstlineno)
