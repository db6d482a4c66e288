#!/usr/bin/env python3
"""Checks that every test source and every header compiles on its own.

The test programs are built as unity files, where a file that forgets an
include still compiles because a neighbour in the same unity file brought the
header in; a plain build (one file at a time) then fails.  This check runs
the compiler in syntax-only mode on each test source with the flags of its
own program, and on each header under src/ with the flags of a library
source of its folder, so a missing include fails here instead.

    check_self_contained.py BUILD_DIR SOURCE_DIR [--jobs N] [--only tests|headers]

BUILD_DIR holds compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS).
Sources of one set of flags whose first include is the same system header
(<gtest/gtest.h> for most tests) read that header from a precompiled copy
built with exactly their flags: it stands first, before any other token,
so the compiler sees the same text as when it parses the header itself,
and a source gets nothing from it that it did not include.  GoogleTest is
half of a test source's parse.  A precompiled header of several headers
that only some sources include would hide a missing include, so none is
made.
The first source of each unity file is not checked again: nothing stands
before it there, so the build compiled it exactly as on its own.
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


def strip_output(args):
    """The compile command without its output, dependency and source parts."""
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.startswith("-Winvalid-pch"):
            continue
        out.append(a)
    return out


def command_of(entry):
    if "arguments" in entry:
        args = list(entry["arguments"])
    else:
        args = shlex.split(entry["command"])
    # Drop a compiler launcher (ccache) and the source file itself.
    if args and os.path.basename(args[0]) == "ccache":
        args = args[1:]
    src = entry["file"]
    args = [a for a in args if a != src and os.path.normpath(os.path.join(entry["directory"], a)) != src]
    return strip_output(args)


FIRST_INCLUDE_RE = re.compile(r'#\s*include\s*(<[^<>"\n]+>)')


def first_system_include(path):
    """The header a source includes first, spelled "<name>", when that include
    is the source's first token (comments aside); None otherwise, and for a
    quoted include, which would resolve against the wrapper's folder."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read(65536)
    except OSError:
        return None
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
                return None
            i = j + 2
        else:
            m = FIRST_INCLUDE_RE.match(text, i)
            return m.group(1) if m else None
    return None


def unity_sources(path):
    srcs = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE_RE.match(line)
            if m:
                srcs.append(m.group(1))
    return srcs


def jobs_for(build, source, only):
    with open(os.path.join(build, "compile_commands.json")) as f:
        db = json.load(f)
    jobs = []
    folder_flags = {}
    src_root = os.path.join(source, "src") + os.sep
    for e in db:
        file = os.path.normpath(os.path.join(e["directory"], e["file"]))
        args = command_of(e)
        if "/Unity/unity_" in file:
            if only in (None, "tests"):
                # The first source of a unity file follows nothing there: the
                # build compiled it exactly as on its own already.
                for s in unity_sources(file)[1:]:
                    jobs.append((s, e["directory"], args + ["-fsyntax-only", s], "test"))
        elif file.startswith(src_root) and file.endswith(".cpp"):
            folder_flags.setdefault(os.path.dirname(file), (e["directory"], args))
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


def with_first_headers_precompiled(jobs, folder, pool):
    """The jobs as (path, directory, flags), those that share a first system
    header and their flags reading it precompiled, and how many do.  jobs:
    (path, directory, flags, kind), where flags end with "-fsyntax-only" and
    the path.  A header whose precompiled copy fails to build is parsed as
    text by its sources."""
    keyed = [(job, (first_system_include(job[0]), job[1], tuple(job[2][:-2]))) for job in jobs]
    members = {}
    for _, key in keyed:
        if key[0]:
            members[key] = members.get(key, 0) + 1
    wrappers = {}
    builds = []
    for n, key in enumerate(k for k, count in members.items() if count >= 2):
        first, directory, flags = key
        wrapper = os.path.join(folder, "%d" % n, "first.h")
        os.makedirs(os.path.dirname(wrapper))
        with open(wrapper, "w") as f:
            f.write("#include %s\n" % first)
        wrappers[key] = wrapper
        builds.append((wrapper, directory, list(flags) + ["-x", "c++-header", wrapper, "-o", wrapper + ".gch"]))
    built = {path for path, rc, _ in pool.map(run, builds) if rc == 0}
    out = []
    precompiled = 0
    for (path, directory, args, _), key in keyed:
        if wrappers.get(key) in built:
            args = args[:-2] + ["-include", wrappers[key]] + args[-2:]
            precompiled += 1
        out.append((path, directory, args))
    return out, precompiled


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("source")
    # Two beside the processors, as the build runs: the check keeps its share
    # of a machine that other work keeps busy.
    ap.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)) + 2)
    ap.add_argument("--only", choices=("tests", "headers"))
    a = ap.parse_args()
    jobs = jobs_for(a.build, os.path.abspath(a.source), a.only)
    if not jobs:
        print("check_self_contained: no compile commands found in", a.build)
        return 1
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as ex, \
            tempfile.TemporaryDirectory(prefix="selfcontained") as folder:
        tests = [j for j in jobs if j[3] == "test"]
        runs, precompiled = with_first_headers_precompiled(tests, folder, ex)
        runs += [(path, directory, args) for path, directory, args, kind in jobs if kind != "test"]
        for path, rc, text in ex.map(run, runs):
            if rc != 0:
                failed.append((path, text))
    for path, text in failed:
        print("does not compile on its own:", path)
        print("\n".join(text.splitlines()[:12]))
    print(f"check_self_contained: {len(jobs) - len(failed)} of {len(jobs)} files compile on their own"
          f" ({precompiled} read their first header precompiled)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
