"""dawndusk-make killed at random moments, and two runs at once on one
collection: the collection is at every check exactly the old one or
exactly the new one, the run after a killed one leaves nothing of it, and
no file stands in the collection that its list of files (.dawndusk-make)
does not name. Called by tests/soak/run (the make part)."""

import hashlib
import os
import random
import signal
import subprocess
import time

from print_find import run_tool

# Blocks of 50 topics: one topic file each, 665 files in all.
FILES = 665
KILLS = 50
KILLS_SHORT = 20
PAIRS = 10
PAIRS_SHORT = 4
RUN_SECONDS = 120.0
SIDE_TAG = ".dawndusk-make-"


def write_source(path, word):
    """A source of one numbered topic at the head of each of FILES blocks,
    every text carrying word, so that two words give two collections that
    differ in every file."""
    with open(path, "w") as f:
        for block in range(FILES):
            f.write("# %d Topic %d\n\nThe %s text of topic %d, a line or two long, so that each file "
                    "takes a write of its own.\n\n" % (block * 50 + 1, block, word, block))


def tree(root):
    """Every entry under root: a directory as itself, a file by its content."""
    entries = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs:
            entries[os.path.relpath(os.path.join(directory, name), root)] = "dir"
        for name in files:
            with open(os.path.join(directory, name), "rb") as f:
                entries[os.path.relpath(os.path.join(directory, name), root)] = hashlib.sha256(
                    f.read()).hexdigest()
    return entries


def leftovers(root, collection):
    """Names beside the collection or in it that a run keeps while it works."""
    found = [name for name in os.listdir(root) if name.startswith("." + os.path.basename(collection) + SIDE_TAG)]
    for directory, dirs, files in os.walk(collection):
        found += [os.path.join(directory, n) for n in dirs + files if SIDE_TAG in n or ".new" in n]
    return found


def unlisted(collection):
    """Files in the collection that its list of files does not name."""
    with open(os.path.join(collection, ".dawndusk-make")) as f:
        listed = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    found = []
    for directory, dirs, files in os.walk(collection):
        for name in files:
            relative = os.path.relpath(os.path.join(directory, name), collection)
            if relative != ".dawndusk-make" and relative not in listed:
                found.append(relative)
    return found


def make_swap_roads(build_dir, root, env, report, logdir, short):
    tool = os.path.join(build_dir, "dawndusk-make")
    checker = os.path.join(build_dir, "dawndusk-check")
    os.makedirs(root, exist_ok=True)
    rng = random.Random(19)
    old_src, new_src = os.path.join(root, "old.md"), os.path.join(root, "new.md")
    write_source(old_src, "old")
    write_source(new_src, "new")
    collection = os.path.join(root, "coll")
    args = []

    def build(source, into):
        code, _, err, problem = run_tool([tool, source, "-o", into] + args, root, env, logdir, timeout=RUN_SECONDS)
        if problem or code != 0:
            return "a build into %s: exit %s, %s %r" % (into, code, problem, err[-300:])
        return None

    # The two states a rebuild may leave: the old collection and the new.
    problem = build(old_src, collection) or build(new_src, os.path.join(root, "ref")) \
        or build(old_src, os.path.join(root, "ref"))
    if problem:
        report.result("dawndusk-make killed at random moments", problem)
        return
    old = tree(collection)
    build(new_src, os.path.join(root, "ref"))
    new = tree(os.path.join(root, "ref"))
    states = {"old": old, "new": new}

    def state():
        now = tree(collection)
        for name, entries in states.items():
            if now == entries:
                return name
        return None

    kills = KILLS_SHORT if short else KILLS
    began = time.monotonic()
    build(new_src, collection)
    whole = time.monotonic() - began
    current, outcomes, problem = "new", {"old": 0, "new": 0}, None
    for attempt in range(kills):
        source = old_src if current == "new" else new_src
        process = subprocess.Popen([tool, source, "-o", collection] + args, cwd=root, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, whole * 1.1))
        process.send_signal(signal.SIGKILL)
        process.wait()
        current = state()
        if current is None:
            problem = "killed run %d left a collection that is neither the old nor the new one" % (attempt + 1)
            break
        outcomes[current] += 1
        # The next run, not killed, takes away what the killed one left.
        if attempt % 5 == 4 or attempt == kills - 1:
            problem = build(old_src if current == "new" else new_src, collection)
            current = state() if problem is None else current
            if problem is None and current is None:
                problem = "a whole run after a killed one left neither collection"
            left = leftovers(root, collection)
            if problem is None and left:
                problem = "the run after a killed one left %s" % ", ".join(left[:4])
            if problem:
                break
    if problem is None:
        config = os.path.join(root, "coll.cfg")
        with open(config, "w") as f:
            f.write("BIBLEDIR %s\n" % collection)
        code, out, _, check_problem = run_tool([checker, collection, "--config", config], root, env, logdir)
        if check_problem or code != 0:
            problem = "dawndusk-check after the kills: exit %s, %s %r" % (code, check_problem, out[-300:])
    report.result("dawndusk-make killed at random moments", problem,
                  detail="%d kills over %d files: %d left the old collection, %d the new" %
                  (kills, FILES, outcomes["old"], outcomes["new"]))

    # Two runs at once, the second started at a random moment of the
    # first: both end well, one after the other, and what stands is one
    # run's whole collection.
    pairs = PAIRS_SHORT if short else PAIRS
    problem = None
    for attempt in range(pairs):
        first = subprocess.Popen([tool, old_src, "-o", collection] + args, cwd=root, env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        time.sleep(rng.uniform(0, whole))
        second = subprocess.Popen([tool, new_src, "-o", collection] + args, cwd=root, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            codes = [p.wait(timeout=RUN_SECONDS) for p in (first, second)]
        except subprocess.TimeoutExpired:
            for p in (first, second):
                p.kill()
                p.wait()
            problem = "two runs at once: no end within %.0f s" % RUN_SECONDS
            break
        errors = [p.stderr.read().decode(errors="replace") for p in (first, second)]
        if codes != [0, 0]:
            problem = "two runs at once: exit codes %s: %r" % (codes, errors)
        elif state() is None:
            problem = "two runs at once left a mix of the two collections"
        elif unlisted(collection):
            problem = "two runs at once left files outside .dawndusk-make: %s" % ", ".join(unlisted(collection)[:4])
        elif leftovers(root, collection):
            problem = "two runs at once left %s" % ", ".join(leftovers(root, collection)[:4])
        if problem:
            break
    report.result("two dawndusk-make runs on one collection", problem,
                  detail="%d pairs, the second waiting for the first" % pairs)
