#!/usr/bin/env python3
"""Reads a GDS-II stream with gdspy and prints what it holds, one item a
line: "library <name> <unit> <precision>", then per cell in file order
"cell <name>", its boundaries "boundary <layer> <datatype> <area> <n> x y
...", its references "ref <cell> <x> <y> <rotation> <magnification>
[<columns> <rows> <dx> <dy>]" and "paths <count>".  The writer's tests
compare this with what they wrote."""
import sys

import gdspy


def main(path):
    lib = gdspy.GdsLibrary(infile=path)
    out = ["library %s %.17g %.17g" % (lib.name, lib.unit, lib.precision)]
    for name, cell in lib.cell_dict.items():
        out.append("cell " + name)
        for ps in cell.polygons:
            for k, pts in enumerate(ps.polygons):
                pts = pts.tolist()
                area = 0.0
                for i in range(len(pts)):
                    x0, y0 = pts[i]
                    x1, y1 = pts[(i + 1) % len(pts)]
                    area += x0 * y1 - x1 * y0
                coords = " ".join("%.17g %.17g" % (x, y) for x, y in pts)
                out.append("boundary %d %d %.17g %d %s" % (ps.layers[k], ps.datatypes[k], abs(area) / 2,
                                                          len(pts), coords))
        for r in cell.references:
            ref = r.ref_cell if isinstance(r.ref_cell, str) else r.ref_cell.name
            line = "ref %s %.17g %.17g %.17g %.17g" % (ref, r.origin[0], r.origin[1], r.rotation or 0.0,
                                                       r.magnification or 1.0)
            if isinstance(r, gdspy.CellArray):
                line += " %d %d %.17g %.17g" % (r.columns, r.rows, r.spacing[0], r.spacing[1])
            out.append(line)
        out.append("paths %d" % len(cell.paths))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
