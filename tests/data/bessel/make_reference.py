#!/usr/bin/env python3
# One-time generator of reference_values.txt (high-precision values from
# mpmath at 40 digits). The C++ tests only read the text file.
#
# Each data line: family nu_re nu_im z_re z_im, then for each function
# "mant_re mant_im exp10" meaning (mant_re + i mant_im) * 10^exp10.
#   cJY : J, Y, J', Y' (complex order and argument)
#   rJY : J, Y, J', Y' (real order and argument)
#   rIK : I, K, I', K' (real order and argument)
#   airy: nu_re nu_im hold X and side (1 on the non-oscillatory side, 0 off
#         it), z_re z_im hold the Airy point t = a or -a, with a = (1.5 X)^(2/3);
#         then Ai(t), Bi(t), Ai'(t), Bi'(t)
#   coul: nu = lambda, z = rho, then eta (mant triple), F, G, F', G'
import mpmath as mp

mp.mp.dps = 40


def fmt(v):
    v = mp.mpc(v)
    a = abs(v)
    if a == 0:
        return "0 0 0"
    e = int(mp.floor(mp.log10(a)))
    m = v / mp.mpf(10) ** e
    return "%s %s %d" % (mp.nstr(m.real, 20), mp.nstr(m.imag, 20), e)


def line(tag, nu, z, vals):
    nu = mp.mpc(nu)
    z = mp.mpc(z)
    head = "%s %s %s %s %s" % (tag, mp.nstr(nu.real, 20), mp.nstr(nu.imag, 20),
                               mp.nstr(z.real, 20), mp.nstr(z.imag, 20))
    return head + " " + " ".join(fmt(v) for v in vals)


out = []
complex_cases = [(mp.mpc(0.5, 0.3), mp.mpc(2, -1)), (mp.mpc(3, -1), mp.mpc(1.5, 2.5))]
for nu in (mp.mpf(50), mp.mpc(500, 2), mp.mpc(2000, 10)):
    for r in ("0.5", "0.99", "1", "1.01", "2"):
        complex_cases.append((nu, nu * mp.mpf(r)))
for nu, z in complex_cases:
    J = mp.besselj(nu, z)
    Y = mp.bessely(nu, z)
    Jd = mp.besselj(nu, z, derivative=1)
    Yd = mp.diff(lambda t: mp.bessely(nu, t), z)
    out.append(line("cJY", nu, z, (J, Y, Jd, Yd)))
    # the order reflected
    J = mp.besselj(-nu, z)
    Y = mp.bessely(-nu, z)
    Jd = mp.besselj(-nu, z, derivative=1)
    Yd = mp.diff(lambda t: mp.bessely(-nu, t), z)
    out.append(line("cJY", -nu, z, (J, Y, Jd, Yd)))

for nu in ("0", "0.3", "1", "2.5", "10", "50"):
    nu = mp.mpf(nu)
    for x in ("1e-12", "1e-8", "1e-5", "1e-3", "0.1", "1", "5", "30", "100"):
        x = mp.mpf(x)
        J = mp.besselj(nu, x)
        Y = mp.bessely(nu, x)
        Jd = mp.besselj(nu, x, derivative=1)
        Yd = mp.diff(lambda t: mp.bessely(nu, t), x)
        out.append(line("rJY", nu, x, (J, Y, Jd, Yd)))
        I = mp.besseli(nu, x)
        K = mp.besselk(nu, x)
        Id = mp.besseli(nu, x, derivative=1)
        Kd = mp.diff(lambda t: mp.besselk(nu, t), x)
        out.append(line("rIK", nu, x, (I, K, Id, Kd)))

for X, side in ((2, 1), (10, 1), (10.5, 1), (50, 1), (mp.mpc(30, 20), 1), (mp.mpc(3, 2), 1),
                (2, 0), (10, 0), (10.5, 0), (50, 0), (mp.mpc(30, -5), 0), (mp.mpc(3, -2), 0)):
    X = mp.mpc(X)
    a = (mp.mpf(1.5) * X) ** (mp.mpf(2) / 3)
    t = a if side else -a
    vals = (mp.airyai(t), mp.airybi(t), mp.airyai(t, derivative=1), mp.airybi(t, derivative=1))
    out.append(line("airy", mp.mpc(X.real, side), mp.mpc(t.real, t.imag), vals))

for lam, eta, rho in ((0, 1, 1), (2, -0.5, 5), (0, 0, 2), (mp.mpc(0.5, 0.5), mp.mpc(1, 0.2), mp.mpc(3, -0.5)),
                      (1, 3, 20), (0, 0.5, mp.mpc(2, 1))):
    lam, eta, rho = mp.mpc(lam), mp.mpc(eta), mp.mpc(rho)
    F = mp.coulombf(lam, eta, rho)
    G = mp.coulombg(lam, eta, rho)
    Fd = mp.diff(lambda r: mp.coulombf(lam, eta, r), rho)
    Gd = mp.diff(lambda r: mp.coulombg(lam, eta, r), rho)
    out.append(line("coul", lam, rho, (eta, F, G, Fd, Gd)))

with open("reference_values.txt", "w") as f:
    f.write("# Bessel reference values: generated once by make_reference.py (mpmath, 40 digits).\n")
    f.write("# family nu_re nu_im z_re z_im then per function: mant_re mant_im exp10\n")
    for l in out:
        f.write(l + "\n")
