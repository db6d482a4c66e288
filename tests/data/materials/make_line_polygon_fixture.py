#!/usr/bin/python3
"""Writes line_polygon_lengths.txt: random simple polygons, one random line
through each, and the length of the line inside the polygon as computed by
shapely (an independent implementation of the clipping).

Line format: n x1 y1 ... xn yn ox oy angle length
Run: /usr/bin/python3 make_line_polygon_fixture.py  (needs python3-shapely)
"""
import math
import os
import random

from shapely.geometry import LineString, Polygon

random.seed(83)
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "line_polygon_lengths.txt")
with open(out, "w") as f:
    written = 0
    while written < 1000:
        n = random.randint(3, 14)
        # star-shaped about the origin: sorted angles, random radii -> simple
        angles = sorted(random.uniform(0, 2 * math.pi) for _ in range(n))
        pts = [(r * math.cos(a), r * math.sin(a))
               for a, r in ((a, random.uniform(0.5, 5.0)) for a in angles)]
        poly = Polygon(pts)
        if not poly.is_valid or poly.area < 1e-3:
            continue
        ox, oy = random.uniform(-3, 3), random.uniform(-3, 3)
        ang = random.uniform(-math.pi, math.pi)
        c, s = math.cos(ang), math.sin(ang)
        line = LineString([(ox - 100 * c, oy - 100 * s), (ox + 100 * c, oy + 100 * s)])
        length = line.intersection(poly).length
        fields = [str(n)] + ["%.17g %.17g" % p for p in pts] + ["%.17g %.17g %.17g %.17g" % (ox, oy, ang, length)]
        f.write(" ".join(fields) + "\n")
        written += 1
