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


def test_an_authors_mistakes_are_refused_and_paragraphs_joined(new_session, build_dir):
    """The author's road as a new user meets it: a paragraph of short lines,
    sources that make no topic, headings that read like dates, warnings."""
    s = new_session("make_author")
    out = os.path.join(s.dir, "o")
    joined = make(build_dir, s.write("p.md", "# 1 January, Morning\n\naaa\nbbb\nccc\n"), "-o", out, "--missing", "none")
    check(joined.returncode == 0, "exit %d: %s" % (joined.returncode, joined.stderr))
    with open(os.path.join(out, "TOPICS27", "T27600"), encoding="utf-8") as f:
        check(" aaa bbb ccc\n" in f.read(), "the paragraph's first line stands alone")
    counted = make(build_dir, s.write("q.md", "# 1 January, Morning\n\nx\n"), "-o", os.path.join(s.dir, "q"))
    check("1 reading; 731 of 732 days lead to the index" in counted.stdout, counted.stdout)

    for name, text in [("empty.md", b""), ("comments.md", b"<!-- only a note -->\n"),
                       ("nohash.md", b"#16 March, Morning\n\ntext\n"),
                       ("elf.md", b"\x7fELF\x02\x01\x01\x00\x00\x00\x00\n")]:
        built = make(build_dir, s.write(name, text), "-o", os.path.join(s.dir, "w"))
        check(built.returncode == 1 and ("holds no topic" in built.stderr or "NUL byte" in built.stderr),
              "%s: exit %d: %s" % (name, built.returncode, built.stderr))
    for heading, message in [("16 Marhc, Morning", '"Marhc" is no month; write "# 16 - Marhc, Morning"'),
                             ("1st January, Morning", '"1st" is no day'), ("16.03. Morning", "starts no date"),
                             ("16/03 Morning", "starts no date"), ("16 M\u00e4rz, Morgen", "is no month"),
                             ("03/16 evening", "starts no date")]:
        built = make(build_dir, s.write("d.md", ("# %s\n\nx\n" % heading).encode("utf-8")), "-o", os.path.join(s.dir, "w"))
        check(built.returncode == 1 and message in built.stderr, "%s: %s" % (heading, built.stderr))
    colon = make(build_dir, s.write("c.md", "# 16 March, Evening: Title\n\nx\n"), "-o", os.path.join(s.dir, "c"))
    check(colon.returncode == 0, colon.stderr)
    check(not os.path.exists(os.path.join(s.dir, "w")), "a refused build wrote something")

    # Messages in line order, a wide line told once, one summary per script.
    source = s.write("ru.md", ("# 150\n\n" + "w" * 90 + "\n\n# 1 January, Morning\n\n"
                               + "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 " + "v" * 85 + "\n").encode("utf-8"))
    built = make(build_dir, source, "-o", os.path.join(s.dir, "ru"))
    check(built.stderr.count("a line of 91 characters") == 1 and built.stderr.count("a line of 86 characters") == 1
          and "characters wide" not in built.stdout, "a wide line is not told once: " + built.stderr + built.stdout)
    check(built.stderr.find("ru.md:3:") < built.stderr.find("ru.md:7:"), "not in line order: " + built.stderr)
    check("Cyrillic: 9 letters in 2 words transliterated, first at %s:7" % source in built.stderr, built.stderr)
    every = make(build_dir, source, "-o", os.path.join(s.dir, "ru"), "--warnings", "all")
    check(every.stderr.count("is not in code page 437") == 7, every.stderr)


def test_an_export_builds_the_same_topic_files(new_session, build_dir):
    """--export, then dawndusk-make with the options the export names, gives
    the same topic files: the bundled collection, and one the tool wrote
    with numbered titles, redirections, its index and the days it added."""
    s = new_session("make_export")
    collection = os.path.join(build_dir, "collection")
    made = os.path.join(s.dir, "made")
    built = make(build_dir, s.write("m.md", "# 16 January, Morning - Neighbours\n\nSee [[150]].\n\n"
                                    "# 150 1984 - a novel\n\nx\n\n# 151 Old name\n\n=> 150\n"), "-o", made)
    check(built.returncode == 0, built.stderr)
    for directory, set_name, width in [(collection, "TOPICS", "76"), (collection, "NOTES", "76"),
                                       (made, "TOPICS", "77")]:
        exported = make(build_dir, "--export", directory, "--set", set_name, "--width", width)
        check(exported.returncode == 0, exported.stderr)
        options = re.search(r"Build it again with: dawndusk-make THIS-FILE -o DIRECTORY ([^\n]*?)( -->)?\n",
                            exported.stdout).group(1).split()
        again = os.path.join(s.dir, "again-" + set_name + width)
        rebuilt = make(build_dir, s.write("export.md", exported.stdout.encode("utf-8")), "-o", again, *options)
        check(rebuilt.returncode == 0, rebuilt.stderr)
        for group in sorted(os.listdir(directory)):
            if not group.startswith(set_name) or not group[len(set_name):].isdigit():
                continue
            for name in sorted(os.listdir(os.path.join(directory, group))):
                with open(os.path.join(directory, group, name), "rb") as f, \
                        open(os.path.join(again, group, name), "rb") as g:
                    check(f.read() == g.read(), "%s/%s/%s differs after the round trip" % (directory, group, name))


TESTS = [test_a_source_from_the_readme_is_read_and_clicked, test_mistakes_are_named_and_write_nothing,
         test_the_bundled_collection_is_clean, test_an_authors_mistakes_are_refused_and_paragraphs_joined,
         test_an_export_builds_the_same_topic_files]
