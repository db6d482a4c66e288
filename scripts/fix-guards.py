#!/usr/bin/env python3
"""Gives every header under src/ the one include-guard style of the tree:
#ifndef/#define named for the header's path (src/zrcore/base/zrstring.h ->
ZRCORE_BASE_ZRSTRING_H).  Run after moving or adding headers; idempotent."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".") / "src"
changed = 0
for h in sorted(root.rglob("*.h")):
    want = re.sub(r"[^A-Za-z0-9]", "_", str(h.relative_to(root))).upper()
    text = h.read_text()
    new = text
    m = re.search(r"^#pragma once[ \t]*\n", new, re.M)
    if m:
        new = new[:m.start()] + f"#ifndef {want}\n#define {want}\n" + new[m.end():]
        new = new.rstrip("\n") + f"\n\n#endif  // {want}\n"
    else:
        m = re.search(r"^#ifndef[ \t]+(\w+)[ \t]*\n#define[ \t]+(\w+)", new, re.M)
        if m and m.group(1) == m.group(2) and m.group(1) != want:
            old = m.group(1)
            new = re.sub(r"\b%s\b" % re.escape(old), want, new)
    if new != text:
        h.write_text(new)
        changed += 1
print(f"fix-guards: {changed} header(s) updated")
