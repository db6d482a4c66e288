#!/usr/bin/env python3
"""Fundamental TE and TM effective indices of a symmetric three-layer slab.

Usage: slab_modes.py [n_core n_clad thickness wavelength]
(defaults: 3.476 1.444 0.22 1.55, lengths in micrometres).

Prints two lines, "TE0 <n_eff>" and "TM0 <n_eff>", with 12 decimals.  The
claddings are taken as infinite; the dispersion relation of the even
fundamental mode, tan(kappa d / 2) = r gamma / kappa with r = 1 for TE and
r = (n_core / n_clad)^2 for TM, is solved by bisection over the range where
kappa d / 2 lies in (0, pi / 2), in which its left side minus its right
side rises strictly with kappa, so the root there is unique.
Only the standard library is used.
"""
import math
import sys


def fundamental(n_core, n_clad, d, lam, tm):
    k0 = 2.0 * math.pi / lam
    r = (n_core / n_clad) ** 2 if tm else 1.0
    v = k0 * math.sqrt(n_core * n_core - n_clad * n_clad)  # largest kappa

    def f(kappa):
        gamma = math.sqrt(max(v * v - kappa * kappa, 0.0))
        return math.tan(kappa * d / 2.0) - r * gamma / kappa

    lo = 1e-12
    # f < 0 near kappa = 0 and f > 0 at the top: at kappa = v (gamma = 0) or
    # just below the pole of the tangent.
    hi = min(v, math.pi / d * (1.0 - 1e-15))
    for _ in range(300):
        mid = 0.5 * (lo + hi)
        if f(mid) > 0:
            hi = mid
        else:
            lo = mid
    kappa = 0.5 * (lo + hi)
    beta2 = k0 * k0 * n_core * n_core - kappa * kappa
    return math.sqrt(beta2) / k0


def main(argv):
    args = [float(a) for a in argv[1:]]
    if len(args) not in (0, 4):
        sys.stderr.write(__doc__)
        return 2
    n_core, n_clad, d, lam = args if args else (3.476, 1.444, 0.22, 1.55)
    if not (n_core > n_clad > 0 and d > 0 and lam > 0):
        sys.stderr.write("need n_core > n_clad > 0, thickness > 0, wavelength > 0\n")
        return 2
    print("TE0 %.12f" % fundamental(n_core, n_clad, d, lam, False))
    print("TM0 %.12f" % fundamental(n_core, n_clad, d, lam, True))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
