#!/usr/bin/env python3
"""Checks that every test source and every header compiles on its own.

The test programs are built as unity files, where a file that forgets an
include still compiles because a neighbour in the same unity file brought the
header in; a plain build (one file at a time) then fails.  This check runs
the compiler in syntax-only mode on each test source with the flags of its
own program, and on each header under src/ with the flags of a library
source of its folder, so a missing include fails here instead.

    check_self_contained.py BUILD_DIR SOURCE_DIR [--jobs N] [--only tests|libraries|headers] [--skip PROGRAM]...

--only tests checks the test sources of unity files, --only libraries the
library sources of unity files (ZR_UNITY_LIBS), --only headers the headers;
with no --only, all three.  A source the build compiles on its own but
behind its precompiled header (ZR_PCH: the libraries', the programs' and the
benchmarks' sources) is checked too, with the tests when it is under tests/
and with the libraries otherwise: the header stands before its first line.

BUILD_DIR holds compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS).
Parsing the same headers again for each source is most of the check's
time, so sources of one set of flags that open with the same includes read
them from a copy precompiled with exactly their flags, placed before their
first token: system headers that open every one of them (<gtest/gtest.h>
for most tests) and the quoted includes that open each of them in the same
order (see with_openings_precompiled: such a copy gives a source nothing it
does not include, and nothing earlier than its own text would).  A copy of
headers that only some of its readers include would hide a missing
include, so none is made.  A source that fails with its copy is parsed
again without it, and that parse is the verdict.
The first source of each unity file is not checked again: nothing stands
before it there, so the build compiled it exactly as on its own; but where
the build read its precompiled header (ZR_PCH) the first source is checked
too, since that header stood before it.
Exit 0 when every file compiles; otherwise each failing file is listed with
the compiler's first lines and the exit code is 1.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def is_precompiled_header(path):
    """A build's precompiled header (CMake's cmake_pch.hxx, ZR_PCH): it
    stands before a source's first line and would give it what it forgets to
    include."""
    return os.path.basename(path).startswith("cmake_pch.")


def strip_output(args):
    """The compile command without its output, dependency and source parts,
    and without the build's precompiled header."""
    out = []
    skip = False
    for n, a in enumerate(args):
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a == "-include" and n + 1 < len(args) and is_precompiled_header(args[n + 1]):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.startswith("-Winvalid-pch"):
            continue
        out.append(a)
    return out


def raw_command(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def reads_precompiled_header(entry):
    """Whether the build compiles the entry with its precompiled header
    (-include cmake_pch.hxx) standing before the file's first line."""
    args = raw_command(entry)
    return any(a == "-include" and n + 1 < len(args) and is_precompiled_header(args[n + 1])
               for n, a in enumerate(args))


def command_of(entry):
    args = raw_command(entry)
    # Drop a compiler launcher (ccache) and the source file itself.
    if args and os.path.basename(args[0]) == "ccache":
        args = args[1:]
    src = entry["file"]
    args = [a for a in args if a != src and os.path.normpath(os.path.join(entry["directory"], a)) != src]
    return strip_output(args)


INCLUDE_DIRECTIVE_RE = re.compile(r'#\s*include\s*(?:<([^<>"\n]+)>|"([^"\n]+)")[ \t]*(?=\n|//|/\*|$)')


def leading_includes(path):
    """The includes that open a source, before any other token (comments
    aside): the system headers ("<name>") before its first quoted include,
    and its quoted includes in their order (a system include among them is
    passed over).  Both empty when the source opens with anything else."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read(65536)
    except OSError:
        return [], []
    system, quoted = [], []
    i = 0
    while i < len(text):
        if text[i].isspace():
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = len(text) if j < 0 else j + 1
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                break
            i = j + 2
        else:
            m = INCLUDE_DIRECTIVE_RE.match(text, i)
            if not m:
                break
            if m.group(1) is not None:
                if not quoted:
                    system.append(m.group(1))
            else:
                quoted.append(m.group(2))
            i = m.end()
    return system, quoted


def quoted_search_dirs(args, directory):
    """The folders a quoted include is looked up in after the includer's own
    (-iquote, then -I), in the compiler's order."""
    iquote, plain = [], []
    i = 0
    while i < len(args):
        a = args[i]
        for flag, into in (("-iquote", iquote), ("-I", plain)):
            if a == flag and i + 1 < len(args):
                into.append(args[i + 1])
                i += 1
                break
            if a.startswith(flag) and len(a) > len(flag):
                into.append(a[len(flag):])
                break
        i += 1
    return [os.path.normpath(os.path.join(directory, d)) for d in iquote + plain]


def resolved_quoted(source, names, args, directory):
    """The quoted includes of a source as the files the compiler opens, up to
    the first it cannot find."""
    dirs = [os.path.dirname(os.path.abspath(os.path.join(directory, source)))] + \
        quoted_search_dirs(args, directory)
    out = []
    for name in names:
        for d in dirs:
            f = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(f):
                out.append(f)
                break
        else:
            break
    return out


def unity_sources(path):
    srcs = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE_RE.match(line)
            if m:
                srcs.append(m.group(1))
    return srcs


def jobs_for(build, source, only, skip=()):
    with open(os.path.join(build, "compile_commands.json")) as f:
        db = json.load(f)
    jobs = []
    folder_flags = {}
    src_root = os.path.join(source, "src") + os.sep
    tests_root = os.path.join(source, "tests") + os.sep
    build_root = os.path.abspath(build) + os.sep
    for e in db:
        file = os.path.normpath(os.path.join(e["directory"], e["file"]))
        args = command_of(e)
        if any(f"/CMakeFiles/{p}.dir/" in file for p in skip):
            continue
        if "/Unity/unity_" in file:
            # The first source of a unity file follows nothing there: the
            # build compiled it exactly as on its own already, unless the
            # build's precompiled header stood before it.
            members = unity_sources(file)
            first_on_its_own = not reads_precompiled_header(e)
            for n, s in enumerate(members):
                kind = "library" if os.path.normpath(s).startswith(src_root) else "test"
                if kind == "library":
                    # A library batch gives its headers their folder's flags.
                    folder_flags.setdefault(os.path.dirname(os.path.normpath(s)), (e["directory"], args))
                if (n > 0 or not first_on_its_own) and only in (None, {"test": "tests", "library": "libraries"}[kind]):
                    jobs.append((s, e["directory"], args + ["-fsyntax-only", s], kind))
        else:
            if file.startswith(src_root) and file.endswith(".cpp"):
                folder_flags.setdefault(os.path.dirname(file), (e["directory"], args))
            # A source compiled on its own behind the build's precompiled
            # header is checked without it; the generated files that hold
            # the build's copies are the build's own.
            if reads_precompiled_header(e) and file.startswith(source + os.sep) \
                    and not file.startswith(build_root):
                kind = "test" if file.startswith(tests_root) else "library"
                if only in (None, {"test": "tests", "library": "libraries"}[kind]):
                    jobs.append((file, e["directory"], args + ["-fsyntax-only", file], kind))
    if only in (None, "headers"):
        for root, _, files in os.walk(os.path.join(source, "src")):
            for name in sorted(files):
                if not name.endswith(".h"):
                    continue
                # A header takes the flags of a library source of its own
                # folder, or of the nearest folder above that has one.
                d = root
                while d.startswith(src_root.rstrip(os.sep)) and d not in folder_flags:
                    d = os.path.dirname(d)
                if d not in folder_flags:
                    continue
                directory, args = folder_flags[d]
                h = os.path.join(root, name)
                jobs.append((h, directory, args + ["-fsyntax-only", "-x", "c++", h], "header"))
    return jobs


def run(job):
    path, directory, args = job
    p = subprocess.run(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True, errors="replace")
    return path, p.returncode, p.stdout


# A quoted prefix gets a precompiled copy of its own when this many sources
# share it: the copy takes three to four times as long to build as to parse,
# and fewer sources would not pay for it.
SHARED_PREFIX_USERS = 5


def opening_sets(jobs):
    """For each job, the headers its precompiled opening holds: (system, quoted),
    a subset of the system headers that open the source and a prefix of its
    quoted includes (as files), which sources of one set of flags share.
    Each source takes the longest quoted prefix that SHARED_PREFIX_USERS
    sources of its flags share, and the system headers that open every
    source taking that prefix; a source that shares no prefix takes the
    system headers that open every source of its flags whose first header
    is its own."""
    info = []
    for path, directory, args, _ in jobs:
        flags = tuple(args[:-2])
        system, quoted = leading_includes(path)
        info.append((directory, flags, system, resolved_quoted(path, quoted, list(flags), directory)))
    sharing = {}
    for directory, flags, _, quoted in info:
        for k in range(1, len(quoted) + 1):
            key = (directory, flags, tuple(quoted[:k]))
            sharing[key] = sharing.get(key, 0) + 1
    depth = []
    for directory, flags, system, quoted in info:
        k = len(quoted)
        while k > 0 and sharing[(directory, flags, tuple(quoted[:k]))] < SHARED_PREFIX_USERS:
            k -= 1
        depth.append(k)
    # A prefix that fewer sources take than share it (the others took longer
    # ones) hands them on to its shorter prefix, until each prefix taken is
    # taken by enough.
    while True:
        taking = {}
        for n, (directory, flags, _, quoted) in enumerate(info):
            if depth[n]:
                key = (directory, flags, tuple(quoted[:depth[n]]))
                taking[key] = taking.get(key, 0) + 1
        few = [n for n, (directory, flags, _, quoted) in enumerate(info)
               if depth[n] and taking[(directory, flags, tuple(quoted[:depth[n]]))] < SHARED_PREFIX_USERS]
        if not few:
            break
        for n in few:
            depth[n] -= 1
    users = {}
    for n, (directory, flags, system, quoted) in enumerate(info):
        k = depth[n]
        first = system[0] if system and k == 0 else None
        users.setdefault((directory, flags, tuple(quoted[:k]), first), []).append(n)
    sets = [None] * len(jobs)
    for key, members in users.items():
        if len(members) < 2:
            continue
        common = set(info[members[0]][2])
        for n in members[1:]:
            common &= set(info[n][2])
        system = [h for h in info[members[0]][2] if h in common]
        if system or key[2]:
            for n in members:
                sets[n] = (key[:3] + (tuple(system),), system)
    return sets


def with_openings_precompiled(jobs, folder):
    """The copies to build and the parses: (builds, runs), builds as
    {wrapper: compile job of its copy}, runs as (path, directory, flags,
    wrapper or None), the flags ending with "-fsyntax-only" and the path.
    jobs: (path, directory, flags, kind).

    A source that reads its opening precompiled sees at its first token a
    subset of the system headers it opens with, then a prefix of its quoted
    includes in their order: what it includes first comes first, only what
    it includes at all is there, and each header it opened with but the copy
    leaves out comes later than in its own text, so it can only have less
    in front of it.  By the time the source's own text starts, exactly the
    declarations its includes give it are there: the copy hides no missing
    include.  A copy that fails to build leaves its sources to be parsed as
    text."""
    sets = opening_sets(jobs)
    wrappers = {}
    builds = {}
    for n, opening in enumerate(sets):
        if opening is None or opening[0] in wrappers:
            continue
        key, system = opening
        directory, flags, quoted, _ = key
        wrapper = os.path.join(folder, "%d" % len(wrappers), "opening.h")
        os.makedirs(os.path.dirname(wrapper))
        with open(wrapper, "w") as f:
            for h in system:
                f.write("#include <%s>\n" % h)
            for h in quoted:
                f.write('#include "%s"\n' % h)
        wrappers[key] = wrapper
        builds[wrapper] = (wrapper, directory, list(flags) + ["-x", "c++-header", wrapper, "-o", wrapper + ".gch"])
    runs = [(path, directory, args, wrappers[opening[0]] if opening else None)
            for (path, directory, args, _), opening in zip(jobs, sets)]
    return builds, runs


def with_copy(args, wrapper):
    return args[:-2] + ["-include", wrapper] + args[-2:]


def check_all(runs, builds, pool):
    """Runs every parse and returns [(path, exit code, output)] and how many
    read a precompiled opening.  The copies start first and the sources that
    read none right behind them, so that the processors never wait on a copy
    while a parse could run; a copy's readers start as soon as it is built."""
    copies = {pool.submit(run, job): wrapper for wrapper, job in builds.items()}
    readers = {}
    pending = []
    for path, directory, args, wrapper in runs:
        if wrapper is None:
            pending.append(pool.submit(run, (path, directory, args)))
        else:
            readers.setdefault(wrapper, []).append((path, directory, args))
    precompiled = 0
    for done in concurrent.futures.as_completed(copies):
        wrapper = copies[done]
        built = done.result()[1] == 0
        for path, directory, args in readers.get(wrapper, []):
            if built:
                pending.append(pool.submit(run_checked, (path, directory, with_copy(args, wrapper), args)))
                precompiled += 1
            else:
                pending.append(pool.submit(run, (path, directory, args)))
    return [f.result() for f in pending], precompiled


def run_checked(job):
    """A source's parse; one that fails with a precompiled opening is parsed
    again as text, so that what it reports is the compiler's word on the
    source as it stands."""
    path, directory, args, plain = job
    result = run((path, directory, args))
    if result[1] != 0 and plain is not None:
        result = run((path, directory, plain))
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("source")
    # Two beside the processors, as the build runs: the check keeps its share
    # of a machine that other work keeps busy.
    ap.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)) + 2)
    ap.add_argument("--only", choices=("tests", "libraries", "headers"))
    # Programs whose sources another build checks (repeatable).
    ap.add_argument("--skip", action="append", default=[], metavar="PROGRAM")
    a = ap.parse_args()
    jobs = jobs_for(a.build, os.path.abspath(a.source), a.only, a.skip)
    if not jobs:
        print("check_self_contained: no compile commands found in", a.build)
        return 1
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as ex, \
            tempfile.TemporaryDirectory(prefix="selfcontained") as folder:
        sources = [j for j in jobs if j[3] != "header"]
        builds, runs = with_openings_precompiled(sources, folder)
        runs += [(path, directory, args, None) for path, directory, args, kind in jobs if kind == "header"]
        results, precompiled = check_all(runs, builds, ex)
        for path, rc, text in results:
            if rc != 0:
                failed.append((path, text))
    for path, text in failed:
        print("does not compile on its own:", path)
        print("\n".join(text.splitlines()[:12]))
    print(f"check_self_contained: {len(jobs) - len(failed)} of {len(jobs)} files compile on their own"
          f" ({precompiled} read their opening includes precompiled)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
