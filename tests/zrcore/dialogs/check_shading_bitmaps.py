#!/usr/bin/python3
"""Checks the 23 stipple pattern bitmaps pixel for pixel against the formula
table of the fill patterns (evaluated here independently of the generator):
black where the formula holds, white elsewhere, square of the given size.
Usage: check_shading_bitmaps.py RESOURCE_DIR   (needs python3-pil)"""
import os
import sys

from PIL import Image


def vlight(x, y):
    if y % 6 == 0:
        return x % 6 == 0
    if y % 6 == 3:
        return x % 6 == 3
    return False


def light(x, y):
    if y % 4 == 0:
        return x % 4 == 0
    if y % 4 == 2:
        return x % 4 == 2
    return False


def qlight(x, y):
    return x % 2 == 0 and y % 2 == 0


TABLE = {}
for kind, n, m in (("loose", 8, 8), ("tight", 10, 5)):
    k = 5 if kind == "loose" else 3
    TABLE[kind + "_heavy_horiz"] = (n, lambda x, y, m=m, k=k: y % m < k)
    TABLE[kind + "_heavy_vert"] = (n, lambda x, y, m=m, k=k: x % m < k)
    TABLE[kind + "_light_horiz"] = (n, lambda x, y, m=m, k=k: y % m >= k)
    TABLE[kind + "_light_vert"] = (n, lambda x, y, m=m, k=k: x % m >= k)
    TABLE[kind + "_heavy_forward"] = (n, lambda x, y, m=m, k=k: (x + y) % m < k)
    TABLE[kind + "_heavy_back"] = (n, lambda x, y, m=m, k=k: (x - y) % m < k)
    TABLE[kind + "_light_forward"] = (n, lambda x, y, m=m, k=k: (x + y) % m >= k)
    TABLE[kind + "_light_back"] = (n, lambda x, y, m=m, k=k: (x - y) % m >= k)
TABLE["stipple_very_light"] = (12, vlight)
TABLE["stipple_light"] = (8, light)
TABLE["stipple_quite_light"] = (8, qlight)
TABLE["stipple_medium"] = (8, lambda x, y: (x + y) % 2 == 0)
TABLE["stipple_quite_heavy"] = (8, lambda x, y: not qlight(x, y))
TABLE["stipple_heavy"] = (8, lambda x, y: not light(x, y))
TABLE["stipple_very_heavy"] = (12, lambda x, y: not vlight(x, y))

assert len(TABLE) == 23
bad = 0
for name, (n, black) in sorted(TABLE.items()):
    path = os.path.join(sys.argv[1], "IDB_shading_%s.png" % name)
    img = Image.open(path).convert("RGB")
    if img.size != (n, n):
        print("%s: size %s, expected %d x %d" % (name, img.size, n, n))
        bad += 1
        continue
    for y in range(n):
        for x in range(n):
            want = (0, 0, 0) if black(x, y) else (255, 255, 255)
            if img.getpixel((x, y)) != want:
                print("%s: pixel (%d, %d) is %s, expected %s" % (name, x, y, img.getpixel((x, y)), want))
                bad += 1
print("checked %d patterns, %d faults" % (len(TABLE), bad))
sys.exit(1 if bad else 0)
