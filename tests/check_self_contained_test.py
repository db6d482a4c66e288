#!/usr/bin/env python3
"""The self-containment check on a small unity build: a test source that
uses a type only its unity neighbour's include declares is reported, the
first source of the unity file and a source that includes what it uses are
not, and the run passes once the include is there.  Sources that share
their first system header read it precompiled: that copy must give them
nothing beyond that header (a source that starts with <vector>, as its
neighbour does, and forgets GoogleTest is still reported)."""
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


def run_check(third, second=USES_IT):
    with tempfile.TemporaryDirectory(prefix="selfcontainedtest") as root:
        tests = os.path.join(root, "tests")
        build = os.path.join(root, "build")
        unity_dir = os.path.join(build, "CMakeFiles", "t.dir", "Unity")
        os.makedirs(tests)
        os.makedirs(unity_dir)
        os.makedirs(os.path.join(root, "src"))
        files = {"widget.h": WIDGET_H, "a_test.cpp": FIRST, "b_test.cpp": second, "c_test.cpp": third}
        for name, text in files.items():
            with open(os.path.join(tests, name), "w") as f:
                f.write(text)
        unity = os.path.join(unity_dir, "unity_t_a_cxx.cxx")
        with open(unity, "w") as f:
            for name in ("a_test.cpp", "b_test.cpp", "c_test.cpp"):
                f.write('#include "%s"\n' % os.path.join(tests, name))
        command = "c++ -std=c++17 -I%s -o t.o -c %s" % (tests, unity)
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump([{"directory": build, "command": command, "file": unity}], f)
        p = subprocess.run([sys.executable, CHECK, build, root, "--only", "tests", "--jobs", "2"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return p.returncode, p.stdout.replace(tests + os.sep, "")


def main():
    failures = []
    for second, third in ((USES_IT, FORGETS_IT), (VECTOR_FIRST, VECTOR_FORGETS_GTEST)):
        rc, out = run_check(third, second)
        if "(2 read their first header precompiled)" not in out:
            failures.append("the two sources that share their first header did not read it precompiled:\n" + out)
        if rc != 1 or "does not compile on its own: c_test.cpp" not in out:
            failures.append("a source missing its include was not reported:\n" + out)
        for name in ("a_test.cpp", "b_test.cpp"):
            if "does not compile on its own: " + name in out:
                failures.append(name + " was reported though it includes what it uses:\n" + out)
    rc, out = run_check(USES_IT.replace("Second", "Third"))
    if rc != 0 or "2 of 2 files compile on their own" not in out:
        failures.append("the sources that include what they use did not pass:\n" + out)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
