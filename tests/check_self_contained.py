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
Parsing the headers is nearly all of the check's time, so the test sources
of one set of flags share a precompiled header of what every one of them
includes itself: GoogleTest and the includes at the head of every file of
the set (the common part of their leading include blocks).  A file sees
nothing through it that its own includes would not bring in, so it hides
nothing a plain build would report; a header that no file of the set
includes directly is never in it.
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


LEADING_SKIP_RE = re.compile(r'^\s*(#\s*pragma\b.*|//.*)?$')


def leading_includes(path):
    """The includes of the file's head, as written and in order: the block
    of include lines (with blank, comment and pragma lines between them)
    before its first other line, so that none is conditional."""
    out = []
    in_comment = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            text = line.strip()
            if in_comment:
                if "*/" in text:
                    in_comment = False
                continue
            if text.startswith("/*"):
                in_comment = "*/" not in text
                continue
            m = re.match(r'^#\s*include\s+(<[^>]+>|"[^"]+")', text)
            if m:
                out.append(m.group(1))
            elif not LEADING_SKIP_RE.match(text):
                break
    return out


def resolved(include, source):
    """A quoted include as found beside its source, so that the shared
    header finds it too; anything else as written."""
    if include.startswith('"'):
        beside = os.path.join(os.path.dirname(source), include[1:-1])
        if os.path.exists(beside):
            return '"' + os.path.abspath(beside) + '"'
    return include


def with_shared_pch(jobs, tmp, workers):
    """Test jobs with a precompiled header per set of flags: GoogleTest and
    the includes that every test source of the set has at its head."""
    sets = {}
    for path, directory, args, kind in jobs:
        if kind == "test":
            sets.setdefault(tuple(args[:-2]), (directory, []))[1].append(path)  # flags without -fsyntax-only, source

    def build(item):
        n, (flags, (directory, paths)) = item
        lists = [[resolved(i, p) for i in leading_includes(p)] for p in paths]
        shared = set(lists[0])
        for l in lists[1:]:
            shared &= set(l)
        d = os.path.join(tmp, str(n))
        os.makedirs(d)
        h = os.path.join(d, "shared_pch.h")
        with open(h, "w") as f:
            f.write("#include <gtest/gtest.h>\n")
            for i in lists[0]:
                if i in shared:
                    f.write("#include " + i + "\n")
        p = subprocess.run(list(flags) + ["-x", "c++-header", h, "-o", h + ".gch"], cwd=directory,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return flags, (h if p.returncode == 0 else None)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, workers)) as ex:
        pchs = dict(ex.map(build, enumerate(sets.items())))
    out = []
    for path, directory, args, kind in jobs:
        if kind != "test":
            out.append((path, directory, args))
            continue
        h = pchs[tuple(args[:-2])]
        extra = ["-include", h, "-Winvalid-pch"] if h else []
        out.append((path, directory, list(args[:-2]) + extra + args[-2:]))
    return out


def run(job):
    path, directory, args = job
    p = subprocess.run(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True, errors="replace")
    return path, p.returncode, p.stdout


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
    with tempfile.TemporaryDirectory(prefix="selfcontained") as tmp:
        jobs = with_shared_pch(jobs, tmp, a.jobs)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as ex:
            for path, rc, text in ex.map(run, jobs):
                if rc != 0:
                    failed.append((path, text))
    for path, text in failed:
        print("does not compile on its own:", path)
        print("\n".join(text.splitlines()[:12]))
    print(f"check_self_contained: {len(jobs) - len(failed)} of {len(jobs)} files compile on their own")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
