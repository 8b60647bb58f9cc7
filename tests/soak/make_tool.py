"""dawndusk-make over hostile sources and directories, with the tree
around it compared before and after.
"""

import os
import random
import shutil
import stat
import time

from harness import Failure
from hostile import write
from print_find import run_tool


# Under ASan dawndusk-make takes about 2 s a megabyte of one paragraph.
MAKE_SECONDS = 60.0
MAKE_SECONDS_PER_MB = 4.0


def snapshot(root, skip=()):
    """Every entry under root (links not followed, the paths in skip and
    everything below them left out): kind, mode, size, time, inode and the
    content's digest or the link's target."""
    import hashlib
    entries = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(directory, name)
            if any(path == s or path.startswith(s + os.sep) for s in skip):
                continue
            info = os.lstat(path)
            if stat.S_ISDIR(info.st_mode):
                entries[os.path.relpath(path, root)] = (info.st_mode,)  # its entries tell the rest
                continue
            what = None
            if os.path.islink(path):
                what = os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    what = hashlib.sha256(f.read()).hexdigest()
            entries[os.path.relpath(path, root)] = (info.st_mode, info.st_size, info.st_mtime_ns,
                                                    info.st_ino, what)
    return entries


def snapshot_changes(before, after):
    changed = sorted(set(before) ^ set(after)) + sorted(p for p in before if p in after and before[p] != after[p])
    return changed


def make_roads(build_dir, root, env, report, logdir, short):
    """dawndusk-make over sources and directories meant to break it. In
    each case it ends in time with a documented exit code and no sanitizer
    report, and nothing outside its output directory changes, nor anything
    in it that it did not make: the tree around is compared before and
    after."""
    tool = os.path.join(build_dir, "dawndusk-make")
    rng = random.Random(1)
    src = os.path.join(root, "src")
    sentinel = os.path.join(root, "sentinel")
    write(os.path.join(sentinel, "a.txt"), b"sentinel a\n")
    write(os.path.join(sentinel, "sub", "b.txt"), b"sentinel b\n")
    write(os.path.join(sentinel, "TOPICS00", "T00150"), b"150 not made by the tool\n body\n")
    os.symlink("a.txt", os.path.join(sentinel, "link-to-a"))
    write(os.path.join(root, "elsewhere", "keep.txt"), b"a directory of someone else\n")
    os.makedirs(os.path.join(root, "empty-elsewhere"))
    os.symlink(os.path.join(root, "elsewhere"), os.path.join(root, "link-elsewhere"))
    os.symlink(os.path.join(root, "nowhere"), os.path.join(root, "link-nowhere"))

    def source(name, data):
        path = os.path.join(src, name)
        write(path, data)
        return path

    good = source("good.md", "# 150 Gardens\n\nA plain topic.\n\n# 16 January, Morning - Neighbours\n\n"
                             "See [[150]].\n")
    other = source("other.md", "# 151 Rivers\n\nAnother topic.\n")
    two = source("two.md", "# 200 Two hundred\n\nA topic in a file written by hand.\n")
    garbage = source("garbage.md", bytes(rng.randrange(256) for _ in range(1 << 20)))
    # One paragraph of 100 MB (10 MB with --short): words on lines, no
    # empty line between them.
    size = (10 if short else 100) << 20
    line = b"word " * 15 + b"\n"
    big = source("big.md", b"# 150 A long paragraph\n\n" + line * (size // len(line)))
    headings = source("headings.md", "# 150\n# 151 A title alone\n## 16 January, Morning\n#\n# \n"
                                     "####### 152\n# 17 January evening - only a title\n# 153")
    circles = source("circles.md", "# 150\n\n=> 151\n\n# 151\n\n=> 150\n\n# 152\n\n=> 152\n\n"
                                   "# 16 January, Morning\n\n=> 16 January, Morning\n")

    def case_dir(name):
        return os.path.join(root, "out-" + name)

    def run_make(args):
        return run_tool([tool] + args, root, env, logdir,
                        timeout=MAKE_SECONDS + MAKE_SECONDS_PER_MB * (size >> 20))

    def plant_outside_marker(out):
        with open(os.path.join(out, ".dawndusk-make"), "a") as f:
            f.write("TOPICS00/../../sentinel/a.txt\nTOPICS00/../../sentinel/sub/b.txt\n"
                    "../sentinel/link-to-a\n%s/sentinel/a.txt\nTOPICS27/T27650\n" % root)

    def plant_links(out):
        # A group directory that is a link to someone else's directory, and
        # a link where the tool writes its new file before the rename.
        shutil.rmtree(os.path.join(out, "TOPICS27"))
        os.symlink(os.path.join(root, "empty-elsewhere"), os.path.join(out, "TOPICS27"))
        os.symlink(os.path.join(sentinel, "a.txt"), os.path.join(out, "TOPICS00", ".T00150.new"))

    def plant_foreign(out):
        write(os.path.join(out, "TOPICS00", "notes.txt"), b"mine\n")
        write(os.path.join(out, "TOPICS00", "T00200"), b"200 written by hand\n body\n")

    # name, sources, output (None: a directory of the case), first a good
    # run and then this plant, the exit codes allowed.
    cases = [
        ("binary garbage", [garbage], None, None, {0, 1}),
        ("a %d MB paragraph" % (size >> 20), [big], None, None, {0, 1}),
        ("headings without bodies", [headings], None, None, {0, 1}),
        ("circular redirections", [circles], None, None, {1}),
        ("an output directory that is a file", [good], os.path.join(sentinel, "a.txt"), None, {1, 2}),
        ("an output directory linked to someone else's", [good], os.path.join(root, "link-elsewhere"),
         None, {1}),
        ("an output directory linked to nowhere", [good], os.path.join(root, "link-nowhere"), None, {1, 2}),
        ("a list of its files that names others", [other], None, plant_outside_marker, {0, 1}),
        ("links planted in its directory", [good, other], None, plant_links, {0, 1}),
        ("files of someone else in its directory", [good, two], None, plant_foreign, {1}),
    ]
    for name, sources, out, plant, allowed in cases:
        label = "dawndusk-make: " + name
        own = out or case_dir(name.replace(" ", "-"))
        try:
            if plant is not None:
                code, _, err, problem = run_make([good, "-o", own])
                if problem or code != 0:
                    raise Failure("the first run: exit %s, %s %r" % (code, problem, err[:300]))
                plant(own)
            # The output directory itself may change only where it is the
            # tool's own: a real directory that it made.
            skip = [own] if plant is None and out is None else []
            planted = {}
            if plant is not None:
                marker = os.path.join(own, ".dawndusk-make")
                with open(marker) as f:
                    owned = {l.strip() for l in f if l.strip() and not l.startswith("#")}
                skip = [os.path.join(own, p) for p in owned if ".." not in p and not p.startswith("/")
                        and os.path.isfile(os.path.join(own, p))] + [marker]
            before = snapshot(root, skip)
            began = time.monotonic()
            code, out_text, err, problem = run_make(sources + ["-o", own])
            seconds = time.monotonic() - began
            if problem is None and code not in allowed:
                problem = "exit code %d, not one of %s: %r" % (code, sorted(allowed), err[-300:])
            if problem is None:
                changed = snapshot_changes(before, snapshot(root, skip))
                if changed:
                    problem = "changed what is not its own: %s" % ", ".join(changed[:6])
            if problem is None and code != 0 and plant is None and out is None and os.path.exists(own) \
                    and os.listdir(own):
                problem = "exit code %d and yet %s written" % (code, os.listdir(own))
            report.result(label, problem, detail="exit %d in %.1f s" % (code, seconds) if code is not None else "")
        except Failure as failure:
            report.result(label, str(failure))
