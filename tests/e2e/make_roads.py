"""dawndusk-make's roads: a collection built from a source written as the
README describes it, read by the real program in tmux."""

import os
import re
import subprocess

from harness import STATUS_ROW, check
from roads import quit_by_menu

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_example():
    """The complete example source of the README, as a reader would copy it."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"The format, in full:\n\n```\n(.*?)```\n", text, re.S)
    check(match is not None, "the README has no complete example source")
    return match.group(1)


def make(build_dir, *args):
    return subprocess.run([os.path.join(build_dir, "dawndusk-make")] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def test_a_source_from_the_readme_is_read_and_clicked(new_session, build_dir):
    s = new_session("make_readme")
    source = s.write("my-year.md", readme_example().encode("utf-8"))
    built = make(build_dir, source, "-o", os.path.join(s.dir, "c", "BIBLE"))
    check(built.returncode == 0, "dawndusk-make failed: " + built.stderr[-500:])
    check("clean:" in built.stdout, "the checks after writing were not clean: " + built.stdout[-500:])
    s.open()
    s.start("2026-01-16 09:00:00")
    s.wait_status("TOPICS: 27651")
    screen = s.wait_text("16 January, Morning  -  Neighbours", row=0, column=2)
    check(any('"Typographic quotes" - and dashes -' in line for line in screen),
          "typography was not written plainly", screen)
    row = next((r for r, line in enumerate(screen) if "Tonight: 27751." in line), None)
    check(row is not None, "the reference [[16 January, Evening]] is not 27751", screen)
    s.keys("Enter")
    s.wait_text("Select new topic", row=STATUS_ROW, column=19)
    s.click(screen[row].index("27751") + 1, row)
    s.wait_status("TOPICS: 27751")
    s.wait_text("16 January, Evening", row=0, column=2)
    quit_by_menu(s)
    # A day without a reading opens on the index that the tool wrote.
    s.start("2026-03-10 09:00:00")
    s.wait_status("TOPICS:     0")
    screen = s.wait_text("Index", row=0, column=2)
    check(any("27651  16 January, Morning  -  Neighbours" in line for line in screen),
          "the index does not list the reading", screen)
    quit_by_menu(s)


def test_mistakes_are_named_and_write_nothing(new_session, build_dir):
    s = new_session("make_mistakes")
    source = s.write("march.md", "# 1 March, Morning\n\nSee [[150]].\n\n# 32 March, Morning\n\nx\n")
    out = os.path.join(s.dir, "out")
    built = make(build_dir, source, "-o", out)
    check(built.returncode == 1, "exit %d, not 1" % built.returncode)
    check(source + ":3: [[150]]: there is no topic 150" in built.stderr, "no message for [[150]]: " + built.stderr)
    check(source + ':5: "32 March" is not a date' in built.stderr, "no message for 32 March: " + built.stderr)
    check(not os.path.exists(out), "something was written")
    check(make(build_dir, "--width", "3", source, "-o", out).returncode == 2, "a usage error is not exit 2")




def test_the_bundled_collection_is_clean(new_session, build_dir):
    """The build's checker, without arguments, checks what the program beside
    it reads: the sample collection that dawndusk-make built."""
    s = new_session("make_bundled_check")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": s.dir}
    checked = subprocess.run([os.path.join(build_dir, "dawndusk-check")], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(checked.returncode == 0 and "clean: 810 topics in 3 topic sets" in checked.stdout,
          "exit %d: %s" % (checked.returncode, (checked.stdout + checked.stderr)[-500:]))


TESTS = [test_a_source_from_the_readme_is_read_and_clicked, test_mistakes_are_named_and_write_nothing,
         test_the_bundled_collection_is_clean]
