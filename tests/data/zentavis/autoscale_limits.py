# Independent reference for the axis limits a quick plot chooses from its
# data: a 1-2-5 step for about 7 intervals, limits rounded outwards to it.
# Prints, for 50 arrays from a fixed generator, "n v1 .. vn ; lo hi".
import math
import random
import struct


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def increment(rng, n):
    h, l = 1.56 * n, 0.62 * n
    r = 1.0
    up, down = (2, 2.5, 2), (0.5, 0.4, 0.5)
    i = 0
    while rng > h * r:
        r *= up[i % 3]
        i += 1
    i = 0
    while l * r > rng:
        r *= down[i % 3]
        i += 1
    return r


def limits(values, nano=7):
    lo, hi = min(values), max(values)
    if lo == hi:
        hi += 0.01 if lo == 0 else abs(lo) / 10
    step = increment(hi - lo, nano)
    return math.floor(lo * 1.000001 / step) * step, math.ceil(hi * 0.999999 / step) * step


rnd = random.Random(20261216)
for k in range(50):
    n = rnd.randint(2, 40)
    scale = 10 ** rnd.uniform(-4, 6)
    centre = rnd.uniform(-3, 3) * scale
    vals = [f32(centre + rnd.uniform(-1, 1) * scale) for _ in range(n)]
    lo, hi = limits(vals)
    print(n, " ".join(repr(v) for v in vals), ";", repr(lo), repr(hi))
