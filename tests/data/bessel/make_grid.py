#!/usr/bin/env python3
# One-time generator of grid_values.txt: J, Y, I, K and their derivatives on
# a grid of complex orders and arguments (mpmath at 40 digits). The C++ tests
# only read the text file.
#
# Grid: real parts of the order 0 ... 2000, imaginary parts 0, 0.5, 3, 10;
# negative (also half-integer) orders; z = r * |nu| in the direction of the
# order's positive form, r from 0.05 to 3 with the turning point region
# 0.9 ... 1.1 sampled densely. Arguments with zero imaginary part are passed
# to mpmath as reals (so that no branch cut is crossed by rounding).
#
# Line format (as reference_values.txt):
#   gJY nu_re nu_im z_re z_im  J Y J' Y' H1 H2 H1' H2'  (mantissa re, im, exp10
#       each; the Hankel functions formed from the 40-digit J and Y)
#   gIK nu_re nu_im z_re z_im  I K I' K'
#   xJY / xIK: the same for real order and real argument
# A function mpmath could not evaluate is written as "nan nan 0"; a point on
# which one evaluation took more than 15 s is left out of the file (and
# named on the standard output): large-order K far beyond the turning point.
import signal
from multiprocessing import Pool

import mpmath as mp

mp.mp.dps = 40


def fmt(v):
    if v is None:
        return "nan nan 0"
    v = mp.mpc(v)
    a = abs(v)
    if a == 0:
        return "0 0 0"
    e = int(mp.floor(mp.log10(a)))
    m = v / mp.mpf(10) ** e
    return "%s %s %d" % (mp.nstr(m.real, 18), mp.nstr(m.imag, 18), e)


def num(v):
    v = mp.mpc(v)
    return mp.mpf(v.real) if v.imag == 0 else v


def head(tag, nu, z):
    nu, z = mp.mpc(nu), mp.mpc(z)
    return "%s %s %s %s %s" % (tag, mp.nstr(nu.real, 18), mp.nstr(nu.imag, 18),
                               mp.nstr(z.real, 18), mp.nstr(z.imag, 18))


class Slow(Exception):
    pass


def alarm(signum, frame):
    raise Slow()


def safe(f, *a):
    try:
        return f(*a, maxprec=20000)
    except Slow:
        raise
    except Exception:
        return None


def jy(nu, z):
    J, Jm = safe(mp.besselj, nu, z), safe(mp.besselj, nu - 1, z)
    Y, Ym = safe(mp.bessely, nu, z), safe(mp.bessely, nu - 1, z)
    Jd = None if J is None or Jm is None else Jm - nu / z * J
    Yd = None if Y is None or Ym is None else Ym - nu / z * Y
    if None in (J, Y, Jd, Yd):
        return J, Y, Jd, Yd, None, None, None, None
    return J, Y, Jd, Yd, J + 1j * Y, J - 1j * Y, Jd + 1j * Yd, Jd - 1j * Yd


def ik(nu, z):
    I, Im = safe(mp.besseli, nu, z), safe(mp.besseli, nu - 1, z)
    K, Km = safe(mp.besselk, nu, z), safe(mp.besselk, nu - 1, z)
    Id = None if I is None or Im is None else Im - nu / z * I
    Kd = None if K is None or Km is None else -Km - nu / z * K
    return I, K, Id, Kd


ratios = ["0.05", "0.1", "0.3", "0.5", "0.7", "0.8", "0.9", "0.95", "0.99", "1", "1.01",
          "1.05", "1.1", "1.5", "2", "3"]
orders = []
for re in ("0", "0.5", "1", "2.5", "5", "10", "20", "30", "45", "60", "100", "200", "500",
           "1000", "2000"):
    for im in ("0", "0.5", "3", "10"):
        orders.append(mp.mpc(mp.mpf(re), mp.mpf(im)))
for re in ("0.5", "2.5", "20.5", "45", "60.5", "100.5", "1000.5"):
    for im in ("0", "0.5", "3"):
        orders.append(mp.mpc(-mp.mpf(re), -mp.mpf(im)))

def rows_of(nu):
    signal.signal(signal.SIGALRM, alarm)
    pos = -nu if nu.real < 0 else nu
    base = max(abs(pos), mp.mpf(10)) * (pos / abs(pos) if abs(pos) > 0 else 1)
    lines = []
    for r in ratios:
        z = num(mp.mpf(r) * base)
        n = num(nu)
        for tag, fn in (("gJY", jy), ("gIK", ik)):
            signal.alarm(15)
            try:
                lines.append(head(tag, n, z) + " " + " ".join(fmt(v) for v in fn(n, z)))
            except Slow:
                print("left out:", head(tag, n, z), flush=True)
            signal.alarm(0)
    print(mp.nstr(nu, 8), flush=True)
    return lines


out = []
with Pool(4) as pool:
    for lines in pool.imap(rows_of, orders[::-1]):
        out.extend(lines)

def timed(tag, fn, nu, z):
    signal.signal(signal.SIGALRM, alarm)
    signal.alarm(15)
    try:
        return [head(tag, nu, z) + " " + " ".join(fmt(v) for v in fn(nu, z)[:4])]
    except Slow:
        print("left out:", head(tag, nu, z), flush=True)
        return []
    finally:
        signal.alarm(0)


real_points = []
for nu in ("0.5", "5", "20.3", "60", "200", "1000"):
    nu = mp.mpf(nu)
    for r in ("0.015", "0.1", "0.5", "0.9", "1", "1.1", "2"):
        real_points.append((nu, nu * mp.mpf(r)))
for nu in ("200", "150"):
    real_points.append((mp.mpf(nu), mp.mpf(3)))
tasks = [(tag, fn, nu, x) for nu, x in real_points for tag, fn in (("xJY", jy), ("xIK", ik))]
with Pool(4) as pool:
    for lines in pool.starmap(timed, tasks):
        out.extend(lines)

with open("grid_values.txt", "w") as f:
    f.write("# Bessel grid values: generated once by make_grid.py (mpmath, 40 digits).\n")
    f.write("# family nu_re nu_im z_re z_im then per function: mant_re mant_im exp10\n")
    for l in out:
        f.write(l + "\n")
