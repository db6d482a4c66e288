#!/usr/bin/env python3
"""Fails when a source file includes a folder that is not below its own in
the layer order written at the top of src/zrcore/CMakeLists.txt and
src/tessolan/CMakeLists.txt.

A folder may include itself and any folder of a lower rank; folders of one
rank do not include each other.  windows/ subfolders hold a subsystem's GUI
windows and rank with the GUI layers of their deliverable (in wglib just
below shell: the shell's node frames and the editor windows of windows/
derive from the waveguide node frame); detail/ subfolders belong to their
parent folder.

The program's windows (tessolan/windows/) stand in one folder per window
family; they are one layer and may include each other, but a file outside
the families' folders fails, so that the folder stays sorted."""
import pathlib
import re
import sys

ZRCORE = ["platform", "base", "linalg", "numerics", "object", "materials", "project",
          "app", "dialogs", "canvas", "zentavis"]
ZRCORE_RANK = {d: i for i, d in enumerate(ZRCORE)}
ZRCORE_GUI_RANK = ZRCORE_RANK["app"]
# Windows of a headless subsystem use the application framework and the dialogs.
ZRCORE_DIALOGS_RANK = ZRCORE_RANK["dialogs"]
WGLIB = [["waveguides"], ["engines"], ["slab"], ["fmm", "eim", "fdm", "fibre"], ["propagation"],
         ["devices"], ["shell"], ["windows"]]
WGLIB_RANK = {d: i for i, group in enumerate(WGLIB) for d in group}
# The window families of tessolan/windows/, as the window tests are grouped.
WINDOW_FAMILIES = ["common", "rwgframe", "mwgframe", "rixprofile", "solver", "modefinder", "inspect",
                   "devicewindow", "elementedit", "fieldview", "layoutwindow", "scanner", "zprofiles"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer(parts):
    """(deliverable, rank, folder) of a path given as its parts below src/."""
    if not parts:
        return None
    top = parts[0]
    sub = parts[1] if len(parts) > 2 else ""
    gui_sub = "windows" in parts[2:-1]
    if top == "zrcore":
        if sub not in ZRCORE_RANK:
            return ("zrcore", None, sub)
        rank = ZRCORE_RANK[sub]
        if gui_sub:
            rank = max(rank, ZRCORE_DIALOGS_RANK) + 0.5
        return ("zrcore", rank, sub + ("/windows" if gui_sub else ""))
    if top == "tessolan":
        if sub not in WGLIB_RANK:
            return ("tessolan", None, sub)
        rank = WGLIB_RANK[sub]
        if gui_sub:
            rank = WGLIB_RANK["shell"] - 0.5
        return ("tessolan", rank, sub + ("/windows" if gui_sub else ""))
    if top == "ostrakine":
        return ("ostrakine", 0, "ostrakine")
    return None


def allowed(src, dst):
    sd, sr, sf = src
    dd, dr, df = dst
    if sd == "zrcore":
        if dd != "zrcore":
            return False
    elif sd == "ostrakine":
        return dd in ("zrcore", "ostrakine")
    elif sd == "tessolan":
        if dd == "zrcore":
            return True
        if dd != "tessolan":
            return False
    if sf == df:
        return True
    if sr is None or dr is None:
        return False
    return dr < sr


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    bad = []
    for f in sorted(list(src.rglob("*.h")) + list(src.rglob("*.cpp")) + list(src.rglob("*.c"))):
        rel = f.relative_to(src).parts
        if rel[:2] == ("tessolan", "windows") and (len(rel) != 4 or rel[2] not in WINDOW_FAMILIES):
            bad.append(f"{f.relative_to(src)}: not in a window family folder ({', '.join(WINDOW_FAMILIES)})")
        me = layer(rel)
        if me is None:
            continue
        for inc in INCLUDE.findall(f.read_text(errors="replace")):
            parts = pathlib.PurePosixPath(inc).parts
            if not parts or parts[0] not in ("zrcore", "tessolan", "ostrakine"):
                continue
            them = layer(parts)
            if them and not allowed(me, them):
                bad.append(f"{f.relative_to(src)}: includes {inc} ({me[2]} may not include {them[2]})")
    if bad:
        print("includes against the layer order, or windows outside their family folders:")
        print("\n".join(bad))
        return 1
    print("every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
