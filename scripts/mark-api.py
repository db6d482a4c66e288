#!/usr/bin/env python3
"""Marks every public header of zrCore39 as the library's interface: the
declarations between ZRCORE_API_BEGIN and ZRCORE_API_END are exported, the
rest of the library (built with hidden visibility) is not.  Headers under a
detail/ folder stay internal.  Idempotent."""
import pathlib, re, sys
root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".") / "src" / "zrcore"
n = 0
for h in sorted(root.rglob("*.h")):
    rel = h.relative_to(root)
    if "detail" in rel.parts or rel.as_posix() == "platform/zrapi.h":
        continue
    t = h.read_text()
    if "ZRCORE_API_BEGIN" in t:
        continue
    m = re.search(r"^#ifndef[ \t]+(\w+)[ \t]*\n#define[ \t]+\1[ \t]*\n", t, re.M)
    e = list(re.finditer(r"^#endif\b.*\n?", t, re.M))
    if not m or not e:
        print("no include guard:", h); continue
    last = e[-1]
    t = (t[:m.end()] + '\n#include "zrcore/platform/zrapi.h"\nZRCORE_API_BEGIN\n' + t[m.end():last.start()].rstrip("\n")
         + "\n\nZRCORE_API_END\n" + t[last.start():])
    h.write_text(t); n += 1
print(f"add_api: {n} header(s) marked")
