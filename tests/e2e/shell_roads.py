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

from harness import RUN_SECONDS, STATUS_ROW, check, faketime_command, faketime_library
from roads import check_closing_screen, opened, wait_morning, write_collection, write_notes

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
                            stderr=subprocess.PIPE, env=full_env, cwd=session.dir, timeout=RUN_SECONDS)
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
    # A short prefix: the configuration's BIBLEDIR line holds 79 characters.
    short = tempfile.mkdtemp(prefix="dd")
    try:
        installed_lookup(s, short)
    finally:
        shutil.rmtree(short, ignore_errors=True)


def installed_lookup(s, short):
    build = os.path.join(short, "build")
    prefix = os.path.join(short, "prefix")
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
    code, out, err = run_piped(s, ["--print", "0"], program=program)
    check(code == 0 and "DAWNDUSK" in out, "the installed collection's topic 0 was not printed:\n" + out + err)

    # The user's own file comes first, under ~/.config or $XDG_CONFIG_HOME.
    user_file = s.write(".config/dawndusk/dawndusk.cfg", "BIBLEDIR %s\n" % os.path.join(s.dir, "mine"))
    check(in_use(s, program=program) == user_file, "the user's file is not in use")
    code, out, _ = run_piped(s, ["--print"], program=program)
    check(code == 0 and "Morning of the sixteenth, line 01" in out,
          "the user's BIBLEDIR was not used:\n" + out)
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
    check(code == 2 and row == 3 and "DAWNDUSK_CONFIG=nowhere.cfg names no file" in screen[2],
          "the refusal was not one line and exit code 2", screen)


def test_a_configuration_that_exists_but_cannot_be_read_is_named(new_session):
    """The first file of the lookup that exists is the one used: a
    directory, a FIFO or a link to /dev/zero there is named with exit code
    2 (the reader, --print, --find and --help alike), never passed over;
    /dev/null is an empty configuration."""
    s = opened(new_session, "cfgbad", cfg=notes_cfg("C:\\BIBLE"))
    xdg = os.path.join(s.dir, "xdg")
    user_file = os.path.join(xdg, "dawndusk", "dawndusk.cfg")
    beside = os.path.join(s.dir, "dawndusk.cfg")
    os.makedirs(os.path.dirname(user_file))

    def refused(path, why, env):
        for args in ([], ["--print"], ["--find", "index"], ["NOTES:7"]):
            code, out, err = run_piped(s, args, env=env)
            check(code == 2 and out == "" and err == "dawndusk: the configuration file %s cannot be read: %s\n"
                  % (path, why), "%s with %s gave %d, %r, %r" % (args, path, code, out, err))
        check(in_use(s, env=env) == "none: the configuration file %s cannot be read: %s" % (path, why),
              "--help does not name %s" % path)

    plain = "it is no plain file (a FIFO, a socket or a device)"
    os.mkdir(user_file)
    refused(user_file, "it is a directory", {"XDG_CONFIG_HOME": xdg})
    os.rmdir(user_file)
    os.mkfifo(user_file)
    refused(user_file, plain, {"XDG_CONFIG_HOME": xdg})
    os.unlink(user_file)
    os.symlink("/dev/zero", user_file)
    refused(user_file, plain, {"XDG_CONFIG_HOME": xdg})
    refused("/dev/zero", plain, {"DAWNDUSK_CONFIG": "/dev/zero"})
    os.unlink(user_file)
    # The file beside the program, the last place.
    os.rename(beside, beside + ".kept")
    os.mkfifo(beside)
    refused(beside, plain, {})
    os.unlink(beside)
    os.rename(beside + ".kept", beside)
    # A link to nothing is no file: the next place is read.
    os.symlink(os.path.join(s.dir, "gone.cfg"), user_file)
    check(in_use(s, env={"XDG_CONFIG_HOME": xdg}) == beside, "a link to nothing was not passed over")
    # The null device: nothing set, every default holds (the set NOTES is
    # no more, the default set's directory is C:\\BIBLE\\TOPICS).
    env = {"DAWNDUSK_CONFIG": "/dev/null"}
    check(in_use(s, env=env) == "/dev/null", "/dev/null is not in use")
    code, out, err = run_piped(s, ["--print"], env=env)
    check(code == 0 and out.startswith(" Morning of the sixteenth, line 01") and err == "",
          "--print with DAWNDUSK_CONFIG=/dev/null gave %d, %r, %r" % (code, out[:60], err))
    code, out, err = run_piped(s, ["--print", "NOTES:7"], env=env)
    check(code == 2 and "no topic set NOTES" in err, "NOTES is still a set with /dev/null: %r" % err)


def test_nothing_to_show_names_where_it_looked(new_session):
    """Neither the wanted topic nor topic 0 to be found: the closing screen
    and exit code 0, then one line below it that names the directory and
    the configuration file that led there."""
    s = opened(new_session, "nothing", cfg="BIBLEDIR C:\\NOWHERE\n")
    s.start(args="27702")
    s.wait_text("Topic 27702 (TOPICS) doesn't exist!", row=STATUS_ROW, column=12)
    s.keys("Enter")
    s.wait_text("Topic     0 (TOPICS) doesn't exist!", row=STATUS_ROW, column=12)
    s.keys("Enter")
    code, row = s.wait_exit()
    check_closing_screen(s, 11)
    screen = s.last
    line = "".join(screen[11:row])
    want = ("dawndusk: nothing to show: topic 0 of TOPICS is not in %s (the set's directory "
            "C:\\NOWHERE\\TOPICS, from the configuration %s)" %
            (os.path.join(s.dir, "c", "NOWHERE", "TOPICS00"), os.path.join(s.dir, "dawndusk.cfg")))
    check(code == 0 and line.startswith(want), "the line below the closing screen", screen)
    # Without any configuration file, it says so.
    os.unlink(os.path.join(s.dir, "dawndusk.cfg"))
    shutil.rmtree(os.path.join(s.dir, "c"))
    s.start()
    s.wait_text("doesn't exist!", row=STATUS_ROW)
    s.keys("Enter")
    s.wait_text("Topic     0 (TOPICS) doesn't exist!", row=STATUS_ROW, column=12)
    s.keys("Enter")
    code, row = s.wait_exit()
    line = "".join(s.last[11:row])
    check(code == 0 and "the default: no configuration file was found)" in line, "no file named", s.last)


def test_config_beside_the_program_as_before(new_session):
    """Without a user's or a DAWNDUSK_CONFIG file, the file beside the
    program is read, as it always was."""
    s = opened(new_session, "beside", cfg=notes_cfg("C:\\BIBLE"))
    check(in_use(s) == os.path.join(s.dir, "dawndusk.cfg"), "the file beside the program is not in use")


# ---- a reading named on the command line ----------------------------------


def test_open_on_a_named_reading(new_session):
    """dawndusk 16 March evening opens on 28151, which starts the history;
    M&E then shows today's reading."""
    s = opened(new_session, "open", cfg="HOTKEYS\n")
    s.start(args="16 March evening")
    s.wait_status("TOPICS: 28151")
    s.wait_text("Evening of the sixteenth of March", row=0, column=2)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("m")
    s.wait_status("TOPICS: 27651")
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("h")
    screen = s.wait_text("TOPICS", row=4, column=3)
    check([screen[r][3:8] for r in (5, 6)] == ["28151", "27651"],
          "the history does not start with 28151", screen)
    s.keys("Escape")
    s.wait_status("TOPICS: 27651")


def test_open_on_a_topic_of_a_set_and_its_fallback(new_session):
    """NOTES:7 opens in the set NOTES; a missing topic falls back as at any
    start: the message, then topic 0 of that set."""
    s = opened(new_session, "openset", cfg=notes_cfg("C:\\BIBLE"))
    s.write("c/STUDY/NOTES00/T00000", "0 notes zero\n Notes topic zero\n7 notes index\n Index of the notes set\n")
    s.start(args="notes:7")
    s.wait_status("NOTES:     7")
    s.wait_text("Index of the notes set", row=0, column=2)
    s.keys("C-c")
    s.wait_exit()
    s.start(args="NOTES:99")
    s.wait_text("Topic    99 (NOTES) doesn't exist!", row=STATUS_ROW)
    s.keys("Enter")
    s.wait_status("NOTES:     0")
    s.keys("C-c")
    s.wait_exit()
    # Six digits and more are named whole, not cut to another topic's.
    s.start(args="NOTES:123456")
    s.wait_text(" Topic 123456 (NOTES) doesn't exist!", row=STATUS_ROW, column=11)
    s.keys("Enter")
    s.wait_status("NOTES:     0")


def test_a_bad_when_is_refused_before_the_terminal_is_touched(new_session):
    s = opened(new_session, "badwhen")
    s.clear(s.dir)
    s.shell("./dawndusk 32 March; echo EXIT=$?")
    code, row = s.wait_exit()
    screen = s.last
    check(code == 2 and row == 3 and screen[2].rstrip() == 'dawndusk: "32 March" is not a date',
          "32 March was not refused with one line and exit code 2", screen)


# ---- --print ------------------------------------------------------------------


def test_print_writes_the_named_topic(new_session):
    """Under faketime each WHEN prints its topic, redirections followed and
    the markup dropped in a pipe; a missing topic exits 1 with one line, an
    unreadable WHEN exits 2."""
    s = opened(new_session, "print", cfg=notes_cfg("C:\\BIBLE"))
    write_notes(s)
    cases = [
        ([], 0, " Morning of the sixteenth, line 01"),
        (["evening"], 0, " Evening of the sixteenth"),
        (["16", "January"], 0, " Morning of the sixteenth, line 01"),
        (["03-16", "evening"], 0, " Evening of the sixteenth of March"),
        (["150"], 0, " This is topic one hundred and fifty."),
        (["160"], 0, " This is topic one hundred and fifty."),  # redirected
        (["NOTES:7"], 0, " Index of the notes set"),
        (["tomorrow"], 0, " Morning of the seventeenth"),
    ]
    for args, want_code, first_line in cases:
        code, out, err = run_piped(s, ["--print"] + args)
        check(code == want_code and out.split("\n")[0] == first_line and err == "",
              "--print %s gave %d, %r, %r" % (" ".join(args), code, out[:80], err))
    code, out, _ = run_piped(s, ["-p"])
    lines = out.split("\n")
    check(code == 0 and len(lines) == 41 and lines[-1] == "", "-p printed %d lines" % len(lines))
    check(lines[4] == " Morning of the sixteenth, line 05, with a marked word",
          "the markup was not dropped in a pipe: %r" % lines[4])
    code, out, err = run_piped(s, ["--print", "16", "January"], when="2026-01-16 15:00:00")
    check(out.startswith(" Evening of the sixteenth"), "16 January at 15:00 is not the evening's")
    # Code page 437 in the locale's character set, ASCII where it is not UTF-8.
    s.write("c/BIBLE/TOPICS00/T00200", b"200 glyphs\n caf\x82 \xc4\xc4\n")
    for locale, want in (("C.UTF-8", " caf\u00e9 \u2500\u2500\n"), ("C", " cafe --\n")):
        code, out, _ = run_piped(s, ["--print", "200"], env={"LC_ALL": locale, "LANG": locale})
        check(code == 0 and out == want, "--print in %s gave %r" % (locale, out))

    for args, want_code, want_err in [
            (["151"], 1, "dawndusk: Topic 151 (TOPICS) doesn't exist!\n"),
            (["NOTES:8"], 1, "dawndusk: Topic 8 (NOTES) doesn't exist!\n"),
            (["100000"], 1, "dawndusk: Topic 100000 (TOPICS) doesn't exist!\n"),
            (["NOTES:4294967295"], 1, "dawndusk: Topic 4294967295 (NOTES) doesn't exist!\n"),
            (["32", "March"], 2, 'dawndusk: "32 March" is not a date\n'),
            (["FOO:1"], 2, "dawndusk: no topic set FOO (the sets are TOPICS, NOTES)\n")]:
        code, out, err = run_piped(s, ["--print"] + args)
        check(code == want_code and out == "" and err == want_err,
              "--print %s gave %d, %r, %r" % (" ".join(args), code, out, err))


def test_print_in_a_terminal_shows_the_markup_bold(new_session):
    s = opened(new_session, "printpty")
    s.write("c/BIBLE/TOPICS00/T00200", "200 marked\n a \\\\bold\\\\ word\n")
    for env, bold in (({}, True), ({"NO_COLOR": "1"}, False)):
        s.open(env)
        s.clear(s.dir)
        s.shell("./dawndusk --print 200; echo EXIT=$?")
        code, row = s.wait_exit()
        screen = s.last
        check(code == 0 and row == 3 and screen[2].rstrip() == " a bold word",
              "--print 200 in a terminal", screen)
        cells = s.cells()[2]
        check(all(c.bold == bold for c in cells[3:7]) and not any(c.bold for c in cells[8:12]),
              "the highlight is %sbold with %s" % ("not " if bold else "", env or "colours"), screen)
        s.server.tmux("kill-session", "-t", s.name, check=False)


def test_terminals_with_padding_show_no_delays(new_session):
    """vt100 and vt102 write delays into their strings ($<2>): --print,
    --find and the reader show the text without them."""
    s = opened(new_session, "padding")
    s.write("c/BIBLE/TOPICS00/T00200", "200 marked\n a \\\\bold\\\\ word\n")
    for term in ("vt100", "vt102"):
        s.open({"TERM": term})
        s.clear(s.dir)
        s.shell("./dawndusk --print 200; ./dawndusk --find bold; echo EXIT=$?")
        code, row = s.wait_exit()
        screen = s.last
        check(code == 0 and screen[2].rstrip() == " a bold word" and
              screen[3].rstrip() == "TOPICS:200 (marked): a bold word" and
              not any("$<" in line for line in screen), "--print and --find with TERM=" + term, screen)
        check(s.cells()[2][3].bold, "the highlight is not bold with TERM=" + term, screen)
        s.start(args="200")
        screen = s.wait_text("a bold word", row=0, column=2)
        check(not any("$<" in line for line in screen), "the reader with TERM=" + term, screen)
        s.finish()
        s.server.tmux("kill-session", "-t", s.name, check=False)


# ---- Find in the reader ---------------------------------------------------------


def write_lantern(session):
    """Topic 170: forty lines, the word on line 12 (index 11)."""
    lines = [" Page line %02d%s" % (i, " where the LANTERN hangs" if i == 12 else "")
             for i in range(1, 41)]
    session.write("c/BIBLE/TOPICS00/T00150",
                  "150 the other page\n This is topic one hundred and fifty.\n"
                  "170 lantern topic\n" + "\n".join(lines) + "\n")


def test_find_in_the_reader(new_session):
    """/ with a word, Enter and Enter shows the topic at its matching line
    and records it; F3 opens the same prompt."""
    s = opened(new_session, "findkey", cfg="HOTKEYS\n")
    write_lantern(s)
    s.start()
    wait_morning(s)
    s.keys("/")
    s.wait_text(" Find: ", row=STATUS_ROW, column=10)
    cells = s.cells()[STATUS_ROW]
    check(cells[12].pc_background() == 2, "the prompt is not in the INPU colour", s.last)
    s.literal("lantern")
    s.keys("Enter")
    screen = s.wait_text("  170 lantern topic", row=5, column=3)
    check(s.cells()[5][3].pc_background() == 2, "the entry is not under the selection bar", screen)
    s.keys("Enter")
    s.wait_status("TOPICS:   170")
    s.wait_text("Page line 12 where the LANTERN hangs", row=0, column=2)
    s.keys("Escape")
    s.wait_text("DAWNDUSK", row=4, column=3)
    s.keys("h")
    screen = s.wait_text("TOPICS", row=4, column=3)
    check([screen[r][3:8] for r in (5, 6)] == ["27651", "  170"], "170 was not recorded", screen)
    s.keys("Escape")
    s.wait_status("TOPICS:   170")
    s.keys("F3")
    s.wait_text(" Find: ", row=STATUS_ROW, column=10)


def test_esc_at_each_step_of_find_returns_untouched(new_session):
    """Esc at the prompt, Esc in the list and the message of nothing found
    each bring back the page as it was, without reading the topic again
    (its file is gone by then)."""
    s = opened(new_session, "findesc")
    write_lantern(s)
    s.start()
    wait_morning(s)
    s.keys("Down", "Down", "Down")
    before = s.wait_text("Morning of the sixteenth, line 04", row=0, column=2)
    os.unlink(os.path.join(s.dir, "c/BIBLE/TOPICS27/T27650"))

    def back_as_before(what):
        screen = s.wait(lambda sc: sc[:STATUS_ROW] == before[:STATUS_ROW] and
                        sc[STATUS_ROW][10:] == before[STATUS_ROW][10:], "the page as before " + what)
        check("doesn't exist" not in screen[STATUS_ROW], "the topic was read again " + what, screen)

    s.keys("/")
    s.wait_text(" Find: ", row=STATUS_ROW, column=10)
    s.literal("lant")
    s.keys("Escape")
    back_as_before("after Esc at the prompt")

    s.keys("/")
    s.wait_text(" Find: ", row=STATUS_ROW, column=10)
    s.literal("lantern")
    s.keys("Enter")
    s.wait_text("  170 lantern topic", row=5, column=3)
    s.keys("Escape")
    back_as_before("after Esc in the list")

    s.keys("/")
    s.wait_text(" Find: ", row=STATUS_ROW, column=10)
    s.literal("zeppelin")
    s.keys("Enter")
    s.wait_text(" Nothing found! ", row=STATUS_ROW, column=11)
    s.keys("x")
    back_as_before("after nothing was found")
    s.keys("/")
    s.wait_text(" Find: ", row=STATUS_ROW, column=10)
    s.keys("Enter")  # an empty line cancels too
    back_as_before("after an empty line")


# ---- --find ------------------------------------------------------------------


def test_find_lists_the_topics_of_every_set_that_hold_all_the_words(new_session):
    s = opened(new_session, "find", cfg=notes_cfg("C:\\BIBLE"))
    write_notes(s)
    code, out, err = run_piped(s, ["--find", "INDEX"])
    check(code == 0 and err == "" and out.splitlines() == [
        "TOPICS:0 (fixture index): Fixture index topic zero",
        "NOTES:7 (notes index): Index of the notes set"], "--find INDEX gave %d:\n%s%s" % (code, out, err))
    code, out, _ = run_piped(s, ["--find", "index", "--set", "notes"])
    check(code == 0 and out.splitlines() == ["NOTES:7 (notes index): Index of the notes set"],
          "--find index --set notes gave %d:\n%s" % (code, out))
    code, out, _ = run_piped(s, ["--find", "sixteenth", "marked"])
    check(code == 0 and out.splitlines() == [
        "TOPICS:27651 (16 January, Morning): Morning of the sixteenth, line 05, with a marked word"],
        "the markup is not dropped, or the line is not the one with both words:\n" + out)
    for args, want in ((["--find", "sixteenth", "orchard"], 1), (["--find", "index", "--set", "FOO"], 2),
                       (["--find"], 2), (["--find", "--set"], 2)):
        code, out, err = run_piped(s, args)
        check(code == want and out == "" and (want == 1) == (err == ""),
              "%s gave %d, %r, %r" % (" ".join(args), code, out, err))
    # The text as shown: highlight switches are no characters; a character
    # the pages cannot hold is in no topic; a word of blanks is no word.
    s.write("c/BIBLE/TOPICS00/T00200",
            "200 \\\\asked\\\\\n A \\\\question:\\\\ Which way? Under C:\\BIBLE\n")
    for args, want_code, want_out in (
            (["question: which"], 0, ["TOPICS:200 (asked): A question: Which way? Under C:\\BIBLE"]),
            (["\\"], 0, ["TOPICS:200 (asked): A question: Which way? Under C:\\BIBLE"]),
            (["\\\\"], 1, []), (["\u20ac"], 1, []), (["\u0416"], 1, []), (["way\u20ac"], 1, []),
            (["   "], 2, []), (["way", " "], 2, []), ([""], 2, [])):
        code, out, err = run_piped(s, ["--find"] + args)
        check(code == want_code and out.splitlines() == want_out and (want_code == 2) == (err != ""),
              "--find %r gave %d, %r, %r" % (args, code, out, err))
    code, out, _ = run_piped(s, ["--find", "?"])
    check(code == 0 and out.splitlines() == ["TOPICS:200 (asked): A question: Which way? Under C:\\BIBLE"],
          "--find ? gave %d, %r" % (code, out))
    # On a terminal the words stand out, as grep --color shows them.
    s.clear(s.dir)
    s.shell("./dawndusk --find HUNDRED; echo EXIT=$?")
    code, row = s.wait_exit()
    screen = s.last
    check(code == 0 and screen[2].startswith("TOPICS:150 (the other page): This is topic"),
          "--find HUNDRED in a terminal", screen)
    cells = s.cells()[2]
    word = screen[2].index("hundred")
    check(all(c.bold for c in cells[word:word + 7]) and not cells[word - 2].bold,
          "the found word is not emphasised", screen)


TESTS = [value for key, value in sorted(globals().items(), key=lambda kv: kv[0])
         if key.startswith("test_")]
TESTS.sort(key=lambda f: f.__code__.co_firstlineno)
