#!/usr/bin/env python3
"""The self-containment check on a small unity build: a test source that
uses a type only its unity neighbour's include declares is reported, the
first source of the unity file and a source that includes what it uses are
not, and the run passes once the include is there.  Sources that share
their first system header read it precompiled: that copy must give them
nothing beyond that header (a source that starts with <vector>, as its
neighbour does, and forgets GoogleTest is still reported).  Sources that
open with the same quoted includes read those precompiled too: a source
that forgets a header its neighbours include after that opening is still
reported, and so are sources whose opening includes a header before the
header that one needs.  A precompiled header of the build (ZR_PCH) hides
no missing include either, not even in the first source of a unity file.
A source that leans on its neighbour's header, using directive, macro or
static or anonymous-namespace function is reported.  A library source that
the build compiles on its own but behind its precompiled header is checked
with the libraries: one that forgets its include is reported."""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_self_contained.py")

WIDGET_H = "#pragma once\nstruct Widget { int size = 3; };\n"
FIRST = '#include <gtest/gtest.h>\n#include "widget.h"\nTEST(First, Widget) { EXPECT_EQ(Widget().size, 3); }\n'
USES_IT = '#include <gtest/gtest.h>\n#include "widget.h"\nTEST(Second, Widget) { EXPECT_EQ(Widget().size, 3); }\n'
FORGETS_IT = "#include <gtest/gtest.h>\nTEST(Third, Widget) { EXPECT_EQ(Widget().size, 3); }\n"
# Both start with <vector>; the third uses GoogleTest without including it.
VECTOR_FIRST = ('// comment\n/* block\n comment */\n#include <vector>\n#include <gtest/gtest.h>\n'
                '#include "widget.h"\nTEST(Second, Widget) { EXPECT_EQ(std::vector<Widget>(1)[0].size, 3); }\n')
VECTOR_FORGETS_GTEST = "#include <vector>\nTEST(Third, Vector) { EXPECT_EQ(std::vector<int>(2).size(), 2u); }\n"


GADGET_H = "#pragma once\nstruct Gadget { int size = 4; };\n"
# Uses Widget without including widget.h.
NEEDS_WIDGET_H = "#pragma once\nstruct Holder { Widget w; };\n"
# The sources that open alike start with <vector>, lighter to parse than
# GoogleTest.
OPENING = '#include <vector>\n#include "widget.h"\n'
WITH_GADGET = OPENING + '#include "gadget.h"\nint S%d() { return Gadget().size + Widget().size; }\n'
FORGETS_GADGET = OPENING + "int Forgets() { return Gadget().size + Widget().size; }\n"
# widget.h comes only after the header that needs it.
NEEDS_FIRST = ('#include <vector>\n#include "needs_widget.h"\n#include "widget.h"\n'
               "int Order() { return Holder().w.size; }\n")

# The first source of a unity file lends what follows it a header, a using
# directive, a macro and file-local functions; each later source below
# relies on one of them and compiles only inside the unity file.
LENDER = ('#include <string>\n#include "widget.h"\nusing namespace std;\n#define LENT_SIZE 3\n'
          "static int LentStatic() { return 1; }\nnamespace { int LentAnonymous() { return 2; } }\n"
          "int Lender() { return LentStatic() + LentAnonymous() + LENT_SIZE + Widget().size; }\n")
BORROWERS = [
    ("header_test.cpp", "int Header() { return Widget().size; }\n"),
    ("using_test.cpp", "#include <string>\nint Using() { return int(string(\"ab\").size()); }\n"),
    ("macro_test.cpp", "int Macro() { return LENT_SIZE; }\n"),
    ("static_test.cpp", "int Static() { return LentStatic(); }\n"),
    ("anonymous_test.cpp", "int Anonymous() { return LentAnonymous(); }\n"),
]


def run_sources(sources, pch=False, first=FIRST):
    """The check's exit code and report on one unity file of a_test.cpp (first,
    with the text first) and the given sources (name, text), beside widget.h,
    gadget.h and needs_widget.h.  pch: the unity file is compiled with a
    precompiled header that includes widget.h, as CMake gives it (-include
    cmake_pch.hxx)."""
    with tempfile.TemporaryDirectory(prefix="selfcontainedtest") as root:
        tests = os.path.join(root, "tests")
        build = os.path.join(root, "build")
        unity_dir = os.path.join(build, "CMakeFiles", "t.dir", "Unity")
        os.makedirs(tests)
        os.makedirs(unity_dir)
        os.makedirs(os.path.join(root, "src"))
        files = [("widget.h", WIDGET_H), ("gadget.h", GADGET_H), ("needs_widget.h", NEEDS_WIDGET_H),
                 ("a_test.cpp", first)] + list(sources)
        for name, text in files:
            with open(os.path.join(tests, name), "w") as f:
                f.write(text)
        unity = os.path.join(unity_dir, "unity_t_a_cxx.cxx")
        with open(unity, "w") as f:
            for name, _ in files:
                if name.endswith(".cpp"):
                    f.write('#include "%s"\n' % os.path.join(tests, name))
        flags = precompiled_widget(build, "t") if pch else ""
        command = "c++ -std=c++17 -I%s %s-o t.o -c %s" % (tests, flags, unity)
        return check_one(root, build, command, unity, "tests", tests)


def precompiled_widget(build, target):
    """The flags that read a precompiled header of the target that includes
    widget.h, as CMake gives them (-include cmake_pch.hxx)."""
    header = os.path.join(build, "CMakeFiles", target + ".dir", "cmake_pch.hxx")
    os.makedirs(os.path.dirname(header), exist_ok=True)
    with open(header, "w") as f:
        f.write('#include "widget.h"\n')
    return "-Winvalid-pch -include %s " % header


def check_one(root, build, command, file, only, folder):
    """The check's exit code and report (--only only) on a build of one
    compile command, the folder left out of the report's paths."""
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump([{"directory": build, "command": command, "file": file}], f)
    p = subprocess.run([sys.executable, CHECK, build, root, "--only", only, "--jobs", "2"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout.replace(folder + os.sep, "")


def run_library_behind_pch(text):
    """The check's exit code and report (--only libraries) on src/lib.cpp with
    the given text, compiled on its own (no unity file) behind a precompiled
    header that includes widget.h, as the build compiles a library's,
    program's or benchmark's source (-include cmake_pch.hxx)."""
    with tempfile.TemporaryDirectory(prefix="selfcontainedtest") as root:
        src = os.path.join(root, "src")
        build = os.path.join(root, "build")
        os.makedirs(src)
        with open(os.path.join(src, "widget.h"), "w") as f:
            f.write(WIDGET_H)
        source = os.path.join(src, "lib.cpp")
        with open(source, "w") as f:
            f.write(text)
        command = "c++ -std=c++17 -I%s %s-o lib.o -c %s" % (src, precompiled_widget(build, "lib"), source)
        return check_one(root, build, command, source, "libraries", src)


def run_check(third, second=USES_IT, pch=False):
    return run_sources([("b_test.cpp", second), ("c_test.cpp", third)], pch)


def main():
    failures = []
    for second, third in ((USES_IT, FORGETS_IT), (VECTOR_FIRST, VECTOR_FORGETS_GTEST)):
        rc, out = run_check(third, second)
        if "(2 read their opening includes precompiled)" not in out:
            failures.append("the two sources that share their first header did not read it precompiled:\n" + out)
        if rc != 1 or "does not compile on its own: c_test.cpp" not in out:
            failures.append("a source missing its include was not reported:\n" + out)
        for name in ("a_test.cpp", "b_test.cpp"):
            if "does not compile on its own: " + name in out:
                failures.append(name + " was reported though it includes what it uses:\n" + out)
    # The build's precompiled header gives every source widget.h before its
    # first line: the check leaves it out, and the source that forgets the
    # include is still reported.
    rc, out = run_check(FORGETS_IT, pch=True)
    if rc != 1 or "does not compile on its own: c_test.cpp" not in out:
        failures.append("a source missing its include was not reported beside a precompiled header:\n" + out)
    # The first source follows the build's precompiled header in its unity
    # file: one that forgets widget.h compiled there, and is reported.
    rc, out = run_sources([("b_test.cpp", USES_IT)], pch=True, first=FORGETS_IT.replace("Third", "First"))
    if rc != 1 or "does not compile on its own: a_test.cpp" not in out:
        failures.append("a first source missing its include was not reported behind a precompiled header:\n" + out)
    # Each source that leans on what its unity neighbour declares (a header,
    # a using directive, a macro, a static or anonymous-namespace function)
    # is reported; the neighbour itself is not.
    rc, out = run_sources(BORROWERS, first=LENDER)
    missed = [name for name, _ in BORROWERS if "does not compile on its own: " + name not in out]
    if rc != 1 or missed or "does not compile on its own: a_test.cpp" in out:
        failures.append("sources that lean on their neighbour were not reported (%s):\n" % ", ".join(missed) + out)
    rc, out = run_check(USES_IT.replace("Second", "Third"))
    if rc != 0 or "2 of 2 files compile on their own" not in out:
        failures.append("the sources that include what they use did not pass:\n" + out)
    # Five sources open with GoogleTest and widget.h and read that opening
    # precompiled; four include gadget.h after it, the fifth forgets it.
    shared = [("s%d_test.cpp" % n, WITH_GADGET % n) for n in range(4)]
    rc, out = run_sources(shared + [("x_test.cpp", FORGETS_GADGET)])
    if "(5 read their opening includes precompiled)" not in out:
        failures.append("the five sources that open alike did not read their opening precompiled:\n" + out)
    if rc != 1 or "does not compile on its own: x_test.cpp" not in out:
        failures.append("the source that forgets gadget.h was not reported:\n" + out)
    for name, _ in shared:
        if "does not compile on its own: " + name in out:
            failures.append(name + " was reported though it includes what it uses:\n" + out)
    # Five sources that open alike with a header before the one it needs:
    # none compiles on its own, whatever a copy of their opening would do.
    rc, out = run_sources([("o%d_test.cpp" % n, NEEDS_FIRST.replace("Order", "Order%d" % n)) for n in range(5)])
    missed = [n for n in range(5) if "does not compile on its own: o%d_test.cpp" % n not in out]
    if rc != 1 or missed:
        failures.append("sources whose opening includes needs_widget.h before widget.h were not reported:\n" + out)
    # A library source compiled on its own reads the build's precompiled
    # header before its first line: one that forgets widget.h is reported,
    # one that includes it passes.
    rc, out = run_library_behind_pch("int Lib() { return Widget().size; }\n")
    if rc != 1 or "does not compile on its own: lib.cpp" not in out:
        failures.append("a library source missing its include was not reported behind a precompiled header:\n" + out)
    rc, out = run_library_behind_pch('#include "widget.h"\nint Lib() { return Widget().size; }\n')
    if rc != 0 or "1 of 1 files compile on their own" not in out:
        failures.append("a library source that includes what it uses did not pass behind a precompiled header:\n" + out)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
