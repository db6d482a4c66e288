// Bessel functions of complex order and argument (direct through the Coulomb
// routine, and by the uniform asymptotic expansion in Airy functions), Bessel
// cross products for cylindrical layers, and Bessel functions of real order.
#include "zrcore/numerics/zrbessel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrairy.h"
#include "zrcore/numerics/zrcoulomb.h"
#include "zrcore/base/zrnumutil.h"

namespace {

using C = std::complex<double>;
constexpr double kEuler = 0.57721566490153286061;
constexpr int kJYTerms = 20;    // AsymBesselJY
constexpr int kHTerms = 20;     // AsymBesselH
constexpr int kProdTerms = 20;  // CalcBesselProds

inline double BesselNorm1(const C& u) { return std::fabs(u.real()) + std::fabs(u.imag()); }

// cos(pi a) and sin(pi a) for real a, reduced exactly first: a - 2 round(a/2)
// and the quarter-period split below are exact in floating point, so integer
// and half-integer a give exact zeros (cos(100.5 pi) must be 0, not 6e-17).
void cosSinPi(double a, double& c, double& s)
{
    const double r = a - 2.0 * std::round(a / 2.0);  // [-1, 1]
    const double n = std::round(2.0 * r);            // -2 .. 2
    const double f = r - n / 2.0;                    // [-1/4, 1/4]
    const double cf = std::cos(zrPi * f), sf = std::sin(zrPi * f);
    switch (static_cast<int>(n)) {
        case 0:
            c = cf;
            s = sf;
            break;
        case 1:
            c = -sf;
            s = cf;
            break;
        case -1:
            c = sf;
            s = -cf;
            break;
        default:
            c = -cf;
            s = -sf;
            break;  // +-2
    }
}

// cos(pi nu) and sin(pi nu) of a complex order, with the exact reduction.
C cosPi(const C& nu)
{
    double c, s;
    cosSinPi(nu.real(), c, s);
    const double b = zrPi * nu.imag();
    return C(c * std::cosh(b), -s * std::sinh(b));
}
C sinPi(const C& nu)
{
    double c, s;
    cosSinPi(nu.real(), c, s);
    const double b = zrPi * nu.imag();
    return C(s * std::cosh(b), c * std::sinh(b));
}

// r*e^s = a*e^sa + b*e^sb (and the derivative pair with the same factors),
// with s the larger exponent of the terms that are present: a term whose
// coefficient is exactly 0 does not set the exponent, so a recessive
// function survives when the dominant one drops out (half-integer orders).
void combineScaled(const C& a, const C& ad, double sa, const C& b, const C& bd, double sb, C& r, C& rd, double& s)
{
    const bool ha = a != C(0.0) || ad != C(0.0), hb = b != C(0.0) || bd != C(0.0);
    if (!hb || (ha && sa >= sb)) {
        s = sa;
    } else {
        s = sb;
    }
    const double fa = ha ? std::exp(sa - s) : 0.0, fb = hb ? std::exp(sb - s) : 0.0;
    r = (ha ? a * fa : C(0.0)) + (hb ? b * fb : C(0.0));
    rd = (ha ? ad * fa : C(0.0)) + (hb ? bd * fb : C(0.0));
}

}  // namespace

// ---- tables -----------------------------------------------------------------

double airyU[kBesselTableLast + 1], airyV[kBesselTableLast + 1];
double uniformLambda[kBesselTableLast + 1], uniformMu[kBesselTableLast + 1];
Array1d<Array1d<double>> debyePolys;

namespace {

void fillAsymCoefs(double* u, double* v, double denom)
{
    u[0] = v[0] = 1.0;
    for (int k = 1; k <= kBesselTableLast; ++k) {
        u[k] = u[k - 1] * (6.0 * k - 5.0) * (6.0 * k - 3.0) * (6.0 * k - 1.0) / (denom * k * (2.0 * k - 1.0));
        v[k] = -(6.0 * k + 1.0) / (6.0 * k - 1.0) * u[k];
    }
}

}  // namespace

void InitAiryAsymCoefs() { fillAsymCoefs(airyU, airyV, 216.0); }
void InitUniformCoefs() { fillAsymCoefs(uniformLambda, uniformMu, 144.0); }

int InitDebyePolys(int n)
{
    if (debyePolys.alloced() && debyePolys.get_dim() >= n + 1) return debyePolys.get_dim();
    debyePolys.alloc(0, n);
    debyePolys[0].alloc(0, 0);
    debyePolys[0][0] = 1.0;
    for (int k = 0; k < n; ++k) {
        const Array1d<double>& c = debyePolys[k];
        Array1d<double>& d = debyePolys[k + 1];
        d.alloc(0, k + 1);
        d[0] = (k / 2.0 + 0.125 / (k + 1)) * c[0];
        for (int m = 1; m <= k; ++m)
            d[m] =
                (k / 2.0 + m + 0.125 / (k + 2 * m + 1)) * c[m] - (k / 2.0 + m - 1 + 0.625 / (k + 2 * m + 1)) * c[m - 1];
        d[k + 1] = -(1.5 * k + (5.0 / 24.0) / (k + 1)) * c[k];
    }
    return debyePolys.get_dim();
}

namespace {

// The tables exist before any caller can reach the functions of this file.
struct TableInit {
    TableInit()
    {
        InitAiryAsymCoefs();
        InitUniformCoefs();
        InitDebyePolys(kBesselTableLast);
    }
};
const TableInit tableInit;

}  // namespace

void EvalDebyePolys(Array1d<C>& U, Array1d<C>& V, const C& p, bool side, int n, int which)
{
    std::vector<C> pw(n + 1);
    pw[0] = 1.0;
    for (int k = 1; k <= n; ++k) pw[k] = pw[k - 1] * p;
    const C P = side ? p * p - 1.0 : -p * p - 1.0;
    if (which & 1) {
        U.alloc(0, n);
        for (int k = 0; k <= n; ++k) {
            const Array1d<double>& c = debyePolys[k];
            C sum = 0.0;
            for (int j = 0; j <= k; ++j) {
                const double sg = (side || j % 2 == 0) ? 1.0 : -1.0;
                sum += sg * c[j] * pw[j] * pw[j];
            }
            U[k] = pw[k] * sum;
        }
    }
    if (which & 2) {
        V.alloc(0, n);
        V[0] = 1.0;
        for (int k = 1; k <= n; ++k) {
            const Array1d<double>& c = debyePolys[k];
            const Array1d<double>& cm = debyePolys[k - 1];
            C sum = 0.0;
            for (int j = 0; j <= k; ++j) {
                const double sg = (side || j % 2 == 0) ? 1.0 : -1.0;
                const double prev = j <= k - 1 ? cm[j] : 0.0;
                sum += sg * pw[j] * pw[j] * (c[j] + P * (2.0 * j + k - 0.5) * prev);
            }
            V[k] = pw[k] * sum;
        }
    }
}

namespace {

// The two series of the uniform expansion; e1 and e2 estimate what the sums
// lack: the size of the last term taken (an asymptotic series is no better
// than its smallest term), or of the negligible term that ended it.
void sumUniformSeries(int n, C& S1, C& S2, const double* T1, const double* T2, const Array1d<C>& W, const C& xi,
                      bool side, const C& h, double& e1, double& e2)
{
    S1 = S2 = 0.0;
    const C q = 1.5 * xi;
    const C h2 = h * h;
    C H = 1.0;
    double rho = 1.0, m1 = 0.0, m2 = 0.0;
    e1 = e2 = 0.0;
    for (int k = 0; k <= n / 2; ++k) {
        if (2 * k <= n) {
            C sum = 0.0, qj = 1.0;
            for (int j = 0; j <= 2 * k; ++j) {
                const double tau = (side || j % 2 == 0) ? 1.0 : -1.0;
                sum += tau * T1[j] / qj * W[2 * k - j];
                qj *= q;
            }
            const C a = rho * H * sum;
            const double na = BesselNorm1(a);
            if ((k > 0 && na > m1) || na < 1e-16) {
                // a negligible term ends both series; the other one's next
                // term is then smaller than its last by about h^2
                const bool tiny = na < 1e-16;
                e1 = tiny ? na : m1;
                e2 = tiny ? m2 * std::abs(h2) : m2;
                return;
            }
            S1 += a;
            m1 = na;
        }
        if (2 * k + 1 <= n) {
            C sum = 0.0, qj = 1.0;
            for (int j = 0; j <= 2 * k + 1; ++j) {
                const double tau = (side || j % 2 == 0) ? 1.0 : -1.0;
                sum += tau * T2[j] / qj * W[2 * k + 1 - j];
                qj *= q;
            }
            const C b = -rho * H * sum;
            const double nb = BesselNorm1(b);
            if ((k > 0 && nb > m2) || nb < 1e-16) {
                const bool tiny = nb < 1e-16;
                e1 = tiny ? m1 * std::abs(h2) : m1;
                e2 = tiny ? nb : m2;
                return;
            }
            S2 += b;
            m2 = nb;
        }
        if (!side) rho = -rho;
        H *= h2;
    }
    e1 = m1;
    e2 = m2;
}

}  // namespace

void SumUniformSeries(int n, C& S1, C& S2, const double* T1, const double* T2, const Array1d<C>& W, const C& xi,
                      bool side, const C& h)
{
    double e1, e2;
    sumUniformSeries(n, S1, S2, T1, T2, W, xi, side, h, e1, e2);
}

// ---- the Coulomb routine for cylinder kinds -----------------------------------

namespace {

// Orders the low-start route below recurs over at most (five arrays of this
// many complex values); larger orders are left to the single-order call.
constexpr int kMaxRecurOrders = 20000;

bool finiteC(const C& u) { return std::isfinite(u.real()) && std::isfinite(u.imag()); }

// One order by the routine's single-order path.
int singleOrderCall(const C& x, const C& order, int kind, int mode, C& F, C& G, C& Fd, C& Gd)
{
    C f[2], g[2], fp[2], gp[2], sg[2];
    const C eta = 0.0;
    const int last = 0;
    int status = 0;
    WCLBES(&x, &eta, &order, &last, f, g, fp, gp, sg, &kind, &mode, &status);
    F = f[0];
    G = g[0];
    Fd = fp[0];
    Gd = gp[0];
    return status;
}

// The same order reached from a low one: orders order - N ... order in one
// call. At a single large order below the turning point the irregular
// solution outweighs the regular one by many orders of magnitude, and the
// continued fractions fix the regular one only to the rounding of the
// irregular one; started low, the regular solution is recurred down from the
// top (stable for the minimal solution), normalised where the two are of one
// size, and the irregular solution recurred up (stable for the dominant one).
int lowStartCall(const C& x, const C& order, int kind, int mode, int N, C& F, C& G, C& Fd, C& Gd)
{
    std::vector<C> f(N + 2), g(N + 2), fp(N + 2), gp(N + 2), sg(N + 2);
    const C eta = 0.0, lam = order - double(N);
    int status = 0;
    WCLBES(&x, &eta, &lam, &N, f.data(), g.data(), fp.data(), gp.data(), sg.data(), &kind, &mode, &status);
    F = f[N];
    G = g[N];
    Fd = fp[N];
    Gd = gp[N];
    return status;
}

int cylinderCall(const C& x, const C& order, int kind, int mode, C& F, C& G, C& Fd, C& Gd);

// Negative orders from the positive one (DLMF 10.4.6, 10.27.2, 10.27.3):
// J(-mu) = cos(mu pi) J(mu) - sin(mu pi) Y(mu), Y(-mu) = sin(mu pi) J(mu) +
// cos(mu pi) Y(mu), I(-mu) = I(mu) + (2/pi) sin(mu pi) K(mu), K(-mu) = K(mu),
// with cos and sin exact at integers and half-integers. The routine itself
// would start at the negative order, where neither of its recurrences is
// the stable one. Both functions are needed even for the regular one alone.
int reflectedCall(const C& x, const C& order, int kind, int mode, C& F, C& G, C& Fd, C& Gd)
{
    int m = std::abs(mode) % 10;
    if (m == 0)
        m = 2;
    else if (m >= 5)
        m = (m % 2) ? 3 : 4;
    const bool deriv = m % 2 == 1;
    const int both = (deriv ? 1 : 2) * (mode < 0 ? -1 : 1);
    const C mu = -order;
    C f, g, fd, gd;
    const int status = cylinderCall(x, mu, kind, both, f, g, fd, gd);
    if (status != 0) return status;
    const C c = cosPi(mu), d = sinPi(mu);
    if (kind == 2) {
        F = c * f - d * g;
        G = d * f + c * g;
        Fd = c * fd - d * gd;
        Gd = d * fd + c * gd;
    } else {
        // I is scaled by e^-|Re x|, K by e^Re x: K enters I's scale with
        // the factor e^(-Re x - |Re x|)
        const double toI = mode < 0 ? std::exp(-x.real() - std::fabs(x.real())) : 1.0;
        const C k = (2.0 / zrPi) * d * toI;
        F = f + k * g;
        G = g;
        Fd = fd + k * gd;
        Gd = gd;
    }
    if (!finiteC(F) || !finiteC(G) || (deriv && (!finiteC(Fd) || !finiteC(Gd)))) return -1;
    return 0;
}

int cylinderCallUnchecked(const C& x, const C& order, int kind, int mode, C& F, C& G, C& Fd, C& Gd);

// Wronskian of the pair a routine call returns, in its scaled form: J Y' -
// J' Y = 2/(pi x), J H1' - J' H1 = 2i/(pi x), J H2' - J' H2 = -2i/(pi x),
// I K' - I' K = -1/x. False when the scale factor leaves double range (the
// relation then cannot be checked).
bool expectedWronskian(const C& x, int kind, int mode, C& W)
{
    const double S = x.imag(), R = x.real();
    const bool scaled = mode < 0;
    double e = 0.0;
    if (kind >= 3) {
        W = -1.0 / x;
        if (scaled) e = R - std::fabs(R);
    } else {
        const int tens = (std::abs(mode) / 10) % 10;
        W = 2.0 / (zrPi * x);
        if (tens == 1) W *= C(0.0, 1.0);
        if (tens == 2) W *= C(0.0, -1.0);
        if (scaled) e = (tens == 1 ? S : (tens == 2 ? -S : -std::fabs(S))) - std::fabs(S);
    }
    if (e < -690.0) return false;
    W *= std::exp(e);
    return true;
}

// Cylinder functions of one order (kind 2 J/Y, 3 I/K), without a message.
// Calls that ask for both solutions are run with derivatives and checked
// against the Wronskian: a normalisation error of either solution shows
// there, beyond the rounding of the products (which the bound allows for).
int cylinderCall(const C& x, const C& order, int kind, int mode, C& F, C& G, C& Fd, C& Gd)
{
    int m = std::abs(mode) % 10;
    if (m == 0)
        m = 2;
    else if (m >= 5)
        m = (m % 2) ? 3 : 4;
    if (m >= 3) return cylinderCallUnchecked(x, order, kind, mode, F, G, Fd, Gd);
    const int sign = mode < 0 ? -1 : 1;
    const int withDeriv = sign * ((std::abs(mode) / 10) * 10 + 1);
    const int status = cylinderCallUnchecked(x, order, kind, withDeriv, F, G, Fd, Gd);
    if (status != 0) return status;
    C W;
    if (!expectedWronskian(x, kind, mode, W)) return 0;
    const C got = F * Gd - Fd * G;
    const double noise = 16.0 * 2.2e-16 * (std::abs(F) * std::abs(Gd) + std::abs(Fd) * std::abs(G));
    if (!(std::abs(got - W) <= 1e-12 * std::abs(W) + noise)) return -4;
    return 0;
}

int cylinderCallUnchecked(const C& x, const C& order, int kind, int mode, C& F, C& G, C& Fd, C& Gd)
{
    if (!finiteC(x) || !finiteC(order)) {
        F = G = Fd = Gd = C(std::nan(""), std::nan(""));
        return -1;
    }
    const double re = order.real();
    if (re < 0.0 && (kind >= 3 || (std::abs(mode) / 10) % 10 == 0))
        return reflectedCall(x, order, kind, mode, F, G, Fd, Gd);
    if (re >= 2.0 && re < kMaxRecurOrders) {
        const int N = static_cast<int>(std::floor(re)) - 1;
        C f, g, fd, gd;
        if (lowStartCall(x, order, kind, mode, N, f, g, fd, gd) == 0) {
            F = f;
            G = g;
            Fd = fd;
            Gd = gd;
            return 0;
        }
    }
    return singleOrderCall(x, order, kind, mode, F, G, Fd, Gd);
}

}  // namespace

int zrCoulombBesselCall(const C& x, const C& order, int kind, int mode, C& F, C& G, C* Fd, C* Gd)
{
    C fd, gd;
    const int status = cylinderCall(x, order, kind, mode, F, G, fd, gd);
    if (Fd) *Fd = fd;
    if (Gd) *Gd = gd;
    if (status != 0) zrerr().set("bessel returned err = %d\n", status);
    return status;
}

namespace {

C cleanArg(const C& x) { return std::fabs(x.imag()) < 1e-14 ? C(x.real(), 0.0) : x; }

}  // namespace

int besselJY(C& J, C& Y, C& Jd, C& Yd, double& s, const C& x0, const C& nu, bool scaled)
{
    const C x = cleanArg(x0);
    const int st = zrCoulombBesselCall(x, nu, 2, scaled ? -1 : 1, J, Y, &Jd, &Yd);
    s = scaled ? std::fabs(x.imag()) : 0.0;
    return st;
}

int besselJY(C& J, C& Y, double& s, const C& x0, const C& nu, bool scaled)
{
    const C x = cleanArg(x0);
    const int st = zrCoulombBesselCall(x, nu, 2, scaled ? -2 : 2, J, Y);
    s = scaled ? std::fabs(x.imag()) : 0.0;
    return st;
}

int besselIK(C& I, C& K, C& Id, C& Kd, double& sI, double& sK, const C& x0, const C& nu, bool scaled)
{
    const C x = cleanArg(x0);
    const int st = zrCoulombBesselCall(x, nu, 3, scaled ? -1 : 1, I, K, &Id, &Kd);
    sI = scaled ? std::fabs(x.real()) : 0.0;
    sK = scaled ? -x.real() : 0.0;
    return st;
}

int besselIK(C& I, C& K, double& sI, double& sK, const C& x0, const C& nu, bool scaled)
{
    const C x = cleanArg(x0);
    const int st = zrCoulombBesselCall(x, nu, 3, scaled ? -2 : 2, I, K);
    sI = scaled ? std::fabs(x.real()) : 0.0;
    sK = scaled ? -x.real() : 0.0;
    return st;
}

// ---- geometry of the uniform expansion ------------------------------------------

namespace {

struct Turning {
    C w, t, s, xi;
    bool side = true;
};

// z/nu = w; t = 1 - w^2 on the side (w^2 - 1 off it), s = sqrt(t), xi the
// scaled Airy variable (2/3) |zeta|^(3/2).
Turning turningPoint(const C& w)
{
    Turning g;
    g.w = w;
    g.t = 1.0 - w * w;
    g.side = g.t.real() >= 0.0;
    if (g.side) {
        g.s = std::sqrt(g.t);
        g.xi = std::log((1.0 + g.s) / w) - g.s;
    } else {
        g.t = -g.t;
        g.s = std::sqrt(g.t);
        const C v = 1.0 / w;
        g.xi = g.s - (-zrI) * std::log(v + zrI * std::sqrt(1.0 - v * v));
    }
    return g;
}

C phiFactor(const Turning& g)
{
    if (std::abs(g.t) <= 1e-8) return std::cbrt(2.0) * (1.0 + (1.0 - g.w * g.w) / 10.0);
    const C zh = std::pow(1.5 * g.xi, 2.0 / 3.0);
    return std::pow(4.0 * zh / g.t, 0.25);
}

// Sums A, B, C, D of the uniform expansion at one point (h = 1/nu), with
// estimates of their truncation errors.
struct UniformSums {
    C A = 0.0, B = 0.0, Cc = 0.0, D = 0.0;
    double eA = 0.0, eB = 0.0, eC = 0.0, eD = 0.0;
};

UniformSums uniformSums(const Turning& g, const C& h, int n, bool wantU, bool wantV)
{
    UniformSums u;
    Array1d<C> U, V;
    EvalDebyePolys(U, V, 1.0 / g.s, g.side, n, (wantU ? 1 : 0) | (wantV ? 2 : 0));
    const C r = std::sqrt(std::pow(1.5 * g.xi, 2.0 / 3.0));
    if (wantU) {
        C Bp;
        sumUniformSeries(n, u.A, Bp, uniformMu, uniformLambda, U, g.xi, g.side, h, u.eA, u.eB);
        u.eB /= std::abs(r);
        u.B = Bp / r;
        if (!g.side) u.B = -u.B;
    }
    if (wantV) {
        C Cp;
        sumUniformSeries(n, u.D, Cp, uniformLambda, uniformMu, V, g.xi, g.side, h, u.eD, u.eC);
        u.eC *= std::abs(r);
        u.Cc = Cp * r;
    }
    return u;
}

// Close to the turning point the Debye coefficients of the expansion cancel
// badly (and at z = nu the expansion is 0/0); there the continued fractions
// converge well for the orders they can reach, so they are tried first, and
// where they fail, the values are carried from a point just outside the band
// by a Taylor step along Bessel's equation instead of summing the expansion
// at the turning point itself. Both are checked against high-precision
// values over the turning-point band (tests/zrcore/numerics, grid test) and
// stay within the accuracy promised for the expansion.
constexpr double kTurningBand = 0.1;

bool nearTurningPoint(const C& z, const C& nu)
{
    const C w = z / nu;
    return std::abs(1.0 - w * w) < kTurningBand;
}

// Up to this order the expansion routines try the continued fractions
// first: there the twenty terms of the uniform expansion do not reach full
// accuracy.
constexpr double kDirectOrders = 300.0;
constexpr double kHankelImagOrder = 5.0;
constexpr double kHankelFlagOrders = 600.0;

// The expansion routines try the continued fractions in a wider band: up
// to |1 - w^2| = 0.25 the Debye coefficients still cost the expansion digits
// at the largest orders (measured: 7e-11 at nu = 1000, z = 1050).
constexpr double kDirectBand = 0.25;

bool directFirst(const C& z, const C& nu, double upTo = kDirectOrders)
{
    const C w = z / nu;
    return std::abs(1.0 - w * w) < kDirectBand || std::abs(nu) <= upTo;
}

// One silent Coulomb call (no message: a failure only means the expansion
// is used after all).
bool directCall(const C& z, const C& nu, int mode, C& F, C& G, C& Fd, C& Gd)
{
    return cylinderCall(z, nu, 2, mode, F, G, Fd, Gd) == 0;
}

// Within this distance of w = 1 (where the expansion becomes 0/0) values
// come from a nearby point by a Taylor step along the Bessel equation.
constexpr double kTaylorBand = 0.01;

C taylorBase(const C& z, const C& nu)
{
    const C w = z / nu;
    const C d = w - 1.0;
    const C dir = std::abs(d) > 0.0 ? d / std::abs(d) : C(1.0);
    return nu * (1.0 + 1.5 * kTaylorBand * dir);  // safely outside the band
}

// Carries a solution y, y' of z^2 y'' + z y' + (z^2 - nu^2) y = 0 from z0 to
// z0 + h by its Taylor series (coefficients b_n = a_n h^n).
void besselTaylorStep(const C& nu, const C& z0, const C& h, C& y, C& yd)
{
    constexpr int kMax = 400;
    C b[kMax + 1];
    b[0] = y;
    b[1] = yd * h;
    C sum = b[0] + b[1], dsum = b[1];
    const C z02 = z0 * z0, c0 = z02 - nu * nu;
    const C h2 = h * h, h3 = h2 * h, h4 = h2 * h2;
    int small = 0;
    for (int n = 0; n + 2 <= kMax; ++n) {
        C t = z0 * double((n + 1) * (2 * n + 1)) * b[n + 1] * h + (double(n) * n + c0) * b[n] * h2;
        if (n >= 1) t += 2.0 * z0 * b[n - 1] * h3;
        if (n >= 2) t += b[n - 2] * h4;
        b[n + 2] = -t / (z02 * double((n + 1) * (n + 2)));
        sum += b[n + 2];
        dsum += double(n + 2) * b[n + 2];
        const double scale = std::abs(sum) + std::abs(dsum);
        small = std::abs(b[n + 2]) * (n + 3) < 1e-17 * scale ? small + 1 : 0;
        if (small >= 4) break;
    }
    y = sum;
    yd = dsum / h;
}

}  // namespace

namespace {

// Status of an expansion whose estimated truncation error exceeds the
// promised accuracy (values returned, not to be trusted), as the Coulomb
// routine reports an inexact result.
constexpr int kExpansionInexact = -4;

double expansionTolerance(const C& nu) { return std::abs(nu) > 1000.0 ? 1e-10 : 1e-12; }

// Relative truncation error of f = k*(a1*S1/n1 + a2*S2/n2) from the sums'
// error estimates e1, e2.
double truncation(const C& f, const C& k, const C& a1, double e1, const C& n1, const C& a2, double e2, const C& n2)
{
    return std::abs(k) * (std::abs(a1) * e1 / std::abs(n1) + std::abs(a2) * e2 / std::abs(n2)) / std::abs(f);
}

}  // namespace

int AsymBesselJY(C& J, C& Y, C& Jd, C& Yd, double& sJ, double& sY, const C& z, const C& nuIn, bool scaled)
{
    if (!finiteC(z) || !finiteC(nuIn)) {
        zrerr().set("bessel returned err = %d\n", -1);
        return -1;
    }
    C nu = nuIn;
    const bool reflected = nu.real() < 0.0;
    if (reflected) nu = -nu;
    int firstCode = 0, expansionCode = 0;
    // Below kDirectOrders the expansion is only the fallback: its twenty
    // terms were measured to miss the promised accuracy there by far more
    // than their truncation estimate shows, so its values come flagged.
    if (std::abs(nu) <= kDirectOrders) expansionCode = kExpansionInexact;
    if (directFirst(z, nu) && directCall(cleanArg(z), nu, scaled ? -1 : 1, J, Y, Jd, Yd)) {
        expansionCode = 0;
        sJ = sY = scaled ? std::fabs(cleanArg(z).imag()) : 0.0;
        goto reflect;
    }
    if (std::abs(z / nu - 1.0) < kTaylorBand) {
        const C z0 = taylorBase(z, nu);
        const int code = AsymBesselJY(J, Y, Jd, Yd, sJ, sY, z0, nu, scaled);
        if (code != 0) return code;
        expansionCode = 0;
        besselTaylorStep(nu, z0, z - z0, J, Jd);
        besselTaylorStep(nu, z0, z - z0, Y, Yd);
        goto reflect;
    }
    {
        const Turning g = turningPoint(z / nu);
        const C X = nu * g.xi;
        const C a = std::pow(1.5 * X, 2.0 / 3.0);
        const double sqrt3 = std::sqrt(3.0);
        auto note = [&firstCode](int code) {
            if (code != 0 && firstCode == 0) firstCode = code;
        };
        C Ai, Aid, Bi, Bid;
        double sj = 0.0, sy = 0.0;
        const C Xc = cleanArg(X);
        if (g.side) {
            C I13, K13, I23, K23, Im13, Im23, dummy;
            double sI = 0.0, sK = 0.0;
            note(besselIK(I13, K13, sI, sK, X, C(1.0 / 3.0), scaled));
            note(besselIK(I23, K23, sI, sK, X, C(2.0 / 3.0), scaled));
            note(zrCoulombBesselCall(Xc, C(-1.0 / 3.0), 3, scaled ? -4 : 4, Im13, dummy));
            const int last = zrCoulombBesselCall(Xc, C(-2.0 / 3.0), 3, scaled ? -4 : 4, Im23, dummy);
            if (last != 0) return last;
            Ai = (std::sqrt(a / 3.0) / zrPi) * K13;
            Aid = -(a / (sqrt3 * zrPi)) * K23;
            Bi = std::sqrt(a / 3.0) * (Im13 + I13);
            Bid = (a / sqrt3) * (I23 + Im23);
            sj = sK;
            sy = scaled ? std::fabs(Xc.real()) : 0.0;
        } else {
            C J13, J23, Jm13, Jm23, dummy;
            const int mode = scaled ? -4 : 4;
            note(zrCoulombBesselCall(Xc, C(1.0 / 3.0), 2, mode, J13, dummy));
            note(zrCoulombBesselCall(Xc, C(2.0 / 3.0), 2, mode, J23, dummy));
            note(zrCoulombBesselCall(Xc, C(-1.0 / 3.0), 2, mode, Jm13, dummy));
            const int last = zrCoulombBesselCall(Xc, C(-2.0 / 3.0), 2, mode, Jm23, dummy);
            if (last != 0) return last;
            Ai = (std::sqrt(a) / 3.0) * (Jm13 + J13);
            Aid = (a / 3.0) * (J23 - Jm23);
            Bi = std::sqrt(a / 3.0) * (Jm13 - J13);
            Bid = (a / sqrt3) * (J23 + Jm23);
            sj = sy = scaled ? std::fabs(Xc.imag()) : 0.0;
        }
        if (kJYTerms > kBesselTableLast) {
            CodeError("term count above the coefficient tables", "zrbessel.cpp", __LINE__);
            return 0;
        }
        const C h = 1.0 / nu;
        const UniformSums u = uniformSums(g, h, kJYTerms, true, true);
        const C phi = phiFactor(g);
        const C r1 = std::pow(nu, 1.0 / 3.0);  // nu^(1/3)
        const C r2 = r1 * r1, r4 = r2 * r2, r5 = r4 * r1;
        const C w = g.w;
        J = phi * (Ai * u.A / r1 + Aid * u.B / r5);
        Y = -phi * (Bi * u.A / r1 + Bid * u.B / r5);
        Jd = (-2.0 / w) / phi * (Ai * u.Cc / r4 + Aid * u.D / r2);
        Yd = (2.0 / w) / phi * (Bi * u.Cc / r4 + Bid * u.D / r2);
        sJ = sj;
        sY = sy;
        const double est =
            std::max({truncation(J, phi, Ai, u.eA, r1, Aid, u.eB, r5), truncation(Y, phi, Bi, u.eA, r1, Bid, u.eB, r5),
                      truncation(Jd, (2.0 / w) / phi, Ai, u.eC, r4, Aid, u.eD, r2),
                      truncation(Yd, (2.0 / w) / phi, Bi, u.eC, r4, Bid, u.eD, r2)});
        if (!(est <= expansionTolerance(nu))) expansionCode = kExpansionInexact;
    }
reflect:
    if (reflected) {
        // J(-nu) = cos(nu pi) J - sin(nu pi) Y, Y(-nu) = sin(nu pi) J + cos(nu pi) Y,
        // each formed at its own exponent: on the non-oscillatory side J and
        // Y lie far apart, and at half-integer orders Y(-nu) is the small J.
        const C c = cosPi(nu), d = sinPi(nu);
        const C j0 = J, y0 = Y, jd0 = Jd, yd0 = Yd;
        const double sj0 = sJ, sy0 = sY;
        combineScaled(c * j0, c * jd0, sj0, -d * y0, -d * yd0, sy0, J, Jd, sJ);
        combineScaled(d * j0, d * jd0, sj0, c * y0, c * yd0, sy0, Y, Yd, sY);
    }
    if (firstCode != 0) return firstCode;
    if (expansionCode != 0) zrerr().set("bessel returned err = %d\n", expansionCode);
    return expansionCode;
}

int AsymBesselH(C& H1, C& H2, C& H1d, C& H2d, double& s1, double& s2, const C& z, const C& nuIn, bool /*scaled*/)
{
    if (!finiteC(z) || !finiteC(nuIn)) {
        zrerr().set("bessel returned err = %d\n", -1);
        return -1;
    }
    C nu = nuIn;
    // Negative orders: H1(-nu) = e^{i pi nu} H1(nu), H2(-nu) = e^{-i pi nu} H2(nu)
    // at the same argument. (Turning z into -z instead would put the
    // expansion on a branch its Airy forms do not describe.)
    const bool reflected = nu.real() < 0.0;
    if (reflected) nu = -nu;
    C F, Fd;
    const C zc = cleanArg(z);
    int expansionCode = 0;
    if (std::abs(nu) <= kDirectOrders) expansionCode = kExpansionInexact;
    if (directFirst(z, nu) && directCall(zc, nu, -11, F, H1, Fd, H1d) && directCall(zc, nu, -21, F, H2, Fd, H2d)) {
        expansionCode = 0;
        s1 = -zc.imag();
        s2 = zc.imag();
        // For orders of large imaginary part the continued fractions' Hankel
        // functions were measured to lose up to 1.4e-10 without the error
        // estimate showing it (beyond the turning point, and deep below it,
        // orders up to 500):
        // the values are returned but flagged.
        if (std::fabs(nu.imag()) > kHankelImagOrder && std::abs(nu) <= kHankelFlagOrders)
            expansionCode = kExpansionInexact;
        goto reflect;
    }
    if (std::abs(z / nu - 1.0) < kTaylorBand) {
        const C z0 = taylorBase(z, nu);
        const int code = AsymBesselH(H1, H2, H1d, H2d, s1, s2, z0, nu, true);
        if (code != 0) return code;
        expansionCode = 0;
        besselTaylorStep(nu, z0, z - z0, H1, H1d);
        besselTaylorStep(nu, z0, z - z0, H2, H2d);
        goto reflect;
    }
    {
        const Turning g = turningPoint(z / nu);
        const C X = nu * g.xi;
        C E1, E2, E3, E4;
        double sa = 0.0, sb = 0.0;
        const int code = AiryHankelCombos(E1, E2, E3, E4, sa, sb, X, g.side);
        if (code != 0) return code;
        if (kHTerms > kBesselTableLast) {
            CodeError("term count above the coefficient tables", "zrbessel.cpp", __LINE__);
            return 0;
        }
        const UniformSums u = uniformSums(g, 1.0 / nu, kHTerms, true, true);
        const C phi = phiFactor(g);
        const C r1 = std::pow(nu, 1.0 / 3.0);
        const C r2 = r1 * r1, r4 = r2 * r2, r5 = r4 * r1;
        const C w = g.w;
        H1 = phi * (E2 * u.A / r1 + E4 * u.B / r5);
        H2 = phi * (E1 * u.A / r1 + E3 * u.B / r5);
        H1d = (-2.0 / w) / phi * (E2 * u.Cc / r4 + E4 * u.D / r2);
        H2d = (-2.0 / w) / phi * (E1 * u.Cc / r4 + E3 * u.D / r2);
        s1 = sb;
        s2 = sa;
        const C k = (2.0 / w) / phi;
        const double est =
            std::max({truncation(H1, phi, E2, u.eA, r1, E4, u.eB, r5), truncation(H2, phi, E1, u.eA, r1, E3, u.eB, r5),
                      truncation(H1d, k, E2, u.eC, r4, E4, u.eD, r2), truncation(H2d, k, E1, u.eC, r4, E3, u.eD, r2)});
        if (!(est <= expansionTolerance(nu))) expansionCode = kExpansionInexact;
    }
reflect:
    if (reflected) {
        // e^{+-i pi nu}: the phase goes to the values, the modulus e^{-+pi Im nu}
        // to the exponents.
        double cr, sr;
        cosSinPi(nu.real(), cr, sr);
        const C ph(cr, sr);
        H1 *= ph;
        H1d *= ph;
        H2 /= ph;
        H2d /= ph;
        s1 -= zrPi * nu.imag();
        s2 += zrPi * nu.imag();
    }
    if (expansionCode != 0) zrerr().set("bessel returned err = %d\n", expansionCode);
    return expansionCode;
}

void CalcBesselProds(BesselProds& P, double& s, const C& x1in, const C& x2in, const C& k, const C& beta, const C& cin,
                     int flags)
{
    if (kProdTerms > kBesselTableLast) {
        CodeError("term count above the coefficient tables", "zrbessel.cpp", __LINE__);
        return;
    }
    C c = cin, x1 = x1in, x2 = x2in;
    const bool reflected = c.real() < 0.0;
    if (reflected) {
        c = -c;
        x1 = -x1;
        x2 = -x2;
    }
    const C h = c / beta;
    const C w1 = k * (1.0 + c * x1) / beta, w2 = k * (1.0 + c * x2) / beta;
    if (nearTurningPoint(w1, C(1.0)) || nearTurningPoint(w2, C(1.0))) {
        // Close to the turning point the expansion's coefficients lose their
        // digits (and are 0/0 at z = nu): take J and Y at both radii from
        // AsymBesselJY, which handles that region, at one common exponent.
        const C nu = beta / c;
        C J1, Y1, J1d, Y1d, J2, Y2, J2d, Y2d;
        double sJ1, sY1, sJ2, sY2;
        if (AsymBesselJY(J1, Y1, J1d, Y1d, sJ1, sY1, w1 * nu, nu, true) == 0 &&
            AsymBesselJY(J2, Y2, J2d, Y2d, sJ2, sY2, w2 * nu, nu, true) == 0) {
            // At large orders the scaled values may still lie far from 1
            // (1e170 at an order of 1e5): their magnitudes join the
            // exponents, so that the products below cannot overflow.
            const auto unit = [](C& f, C& fd, double& e) {
                const double m = std::max(std::abs(f), std::abs(fd));
                if (m > 0 && std::isfinite(m)) {
                    f /= m;
                    fd /= m;
                    e += std::log(m);
                }
            };
            unit(J1, J1d, sJ1);
            unit(Y1, Y1d, sY1);
            unit(J2, J2d, sJ2);
            unit(Y2, Y2d, sY2);
            const double d1 = sJ1 + sY2, d2 = sY1 + sJ2;
            double f1, f2;
            zrCommonExponent(d1, d2, s, f1, f2);
            P.JY = P.dJY = P.JdY = P.dJdY = 0.0;
            if (flags & 1) P.JY = f1 * J1 * Y2 - f2 * Y1 * J2;
            if (flags & 2) P.dJY = f1 * J1d * Y2 - f2 * Y1d * J2;
            if (flags & 4) P.JdY = f1 * J1 * Y2d - f2 * Y1 * J2d;
            if (flags & 8) P.dJdY = f1 * J1d * Y2d - f2 * Y1d * J2d;
            if (reflected) {
                P.dJY = -P.dJY;
                P.JdY = -P.JdY;
            }
            return;
        }
    }
    const Turning g1 = turningPoint(w1), g2 = turningPoint(w2);
    C delta;
    if (BesselNorm1(h) <= 1e-6 && g1.side == g2.side && BesselNorm1(g1.s) >= 1e-6) {
        const C kd = k * (x1 - x2);
        delta = (g1.side ? 1.0 : -1.0) * (g1.s / w1) * kd + (0.5 / (w1 * w1 * g1.s)) * kd * kd * h;
    } else {
        delta = (g2.xi - g1.xi) / h;
    }
    C cross[4] = {0.0, 0.0, 0.0, 0.0};
    AiryCrossProducts(cross, s, g1.xi / h, delta, g1.side, g2.side);

    const bool u1 = flags & 5, v1 = flags & 10, u2 = flags & 3, v2 = flags & 12;
    const UniformSums a1 = uniformSums(g1, h, kProdTerms, u1, v1);
    const UniformSums a2 = uniformSums(g2, h, kProdTerms, u2, v2);
    const C phi1 = phiFactor(g1), phi2 = phiFactor(g2);
    C rho[11];
    rho[0] = 1.0;
    const C hc = std::pow(h, 1.0 / 3.0);
    for (int m = 1; m <= 10; ++m) rho[m] = rho[m - 1] * hc;

    P.JY = P.dJY = P.JdY = P.dJdY = 0.0;
    if (flags & 1)
        P.JY = -phi1 * phi2 *
               (rho[2] * cross[0] * a1.A * a2.A + rho[6] * cross[2] * a1.A * a2.B + rho[6] * cross[1] * a1.B * a2.A +
                rho[10] * cross[3] * a1.B * a2.B);
    if (flags & 4)
        P.JdY = (2.0 * phi1 / phi2) / w2 *
                (rho[5] * cross[0] * a1.A * a2.Cc + h * cross[2] * a1.A * a2.D + rho[9] * cross[1] * a1.B * a2.Cc +
                 rho[7] * cross[3] * a1.B * a2.D);
    if (flags & 2)
        P.dJY = (2.0 * phi2 / phi1) / w1 *
                (rho[5] * cross[0] * a1.Cc * a2.A + rho[9] * cross[2] * a1.Cc * a2.B + h * cross[1] * a1.D * a2.A +
                 rho[7] * cross[3] * a1.D * a2.B);
    if (flags & 8)
        P.dJdY = -4.0 / (phi1 * phi2 * w1 * w2) *
                 (rho[8] * cross[0] * a1.Cc * a2.Cc + rho[6] * cross[2] * a1.Cc * a2.D +
                  rho[6] * cross[1] * a1.D * a2.Cc + rho[4] * cross[3] * a1.D * a2.D);
    if (reflected) {
        P.dJY = -P.dJY;
        P.JdY = -P.JdY;
    }
}

// ---- real order ----------------------------------------------------------------

namespace {

// sum_k (sgn y)^k / (k! (mu+1)_k), y = x^2/4: J (sgn -1) or I (sgn +1)
// divided by (x/2)^mu / Gamma(mu+1).
double powerSeries(double mu, double y, double sgn)
{
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 500; ++k) {
        term *= sgn * y / (k * (mu + k));
        sum += term;
        if (std::fabs(term) < 1e-17 * std::fabs(sum)) break;
    }
    return sum;
}

// Y (sgn -1) or K (sgn +1) of order nu >= 0 at small x, multiplied by
// E = (x/2)^nu / Gamma(nu+1) (so of order one).
double secondKindScaled(double nu, double x, double sgn)
{
    const double y = x * x / 4.0;
    const double lnE = nu * std::log(x / 2.0) - std::lgamma(nu + 1.0);
    const double E2 = std::exp(2.0 * lnE);
    const double n = std::round(nu);
    if (std::fabs(nu - n) > 1e-12) {
        double cn, sn;
        cosSinPi(nu, cn, sn);
        if (sgn < 0) {
            // Y = (cos(nu pi) J_nu - J_-nu) / sin(nu pi)
            return cn / sn * E2 * powerSeries(nu, y, -1.0) - powerSeries(-nu, y, -1.0) / (nu * zrPi);
        }
        // K = (pi/2) (I_-nu - I_nu) / sin(nu pi)
        return powerSeries(-nu, y, 1.0) / (2.0 * nu) - (zrPi / 2.0) * E2 * powerSeries(nu, y, 1.0) / sn;
    }
    const int N = static_cast<int>(n);
    // finite sum: sum_{k<N} (N-k-1)!/(k! N!) (sgn y)^k ... with sign -sgn for Y
    double fin = 0.0;
    if (N > 0) {
        double t = 1.0 / N;  // (N-1)!/N!
        fin = t;
        for (int k = 0; k + 1 < N; ++k) {
            t *= (sgn > 0 ? -y : y) / ((k + 1.0) * (N - k - 1.0));
            fin += t;
        }
    }
    // sum (psi(k+1) + psi(N+k+1)) (sgn y)^k N!/(k!(N+k)!)
    double hk = 0.0, hNk = 0.0;
    for (int j = 1; j <= N; ++j) hNk += 1.0 / j;
    double ck = 1.0, psiSum = 0.0;
    for (int k = 0; k < 500; ++k) {
        if (k > 0) {
            hk += 1.0 / k;
            hNk += 1.0 / (N + k);
            ck *= sgn * y / (k * double(N + k));
        }
        const double term = ck * (-2.0 * kEuler + hk + hNk);
        psiSum += term;
        if (k > 2 && std::fabs(term) < 1e-17 * std::fabs(psiSum)) break;
    }
    const double lnx2 = std::log(x / 2.0);
    if (sgn < 0) return -fin / zrPi + (2.0 / zrPi) * lnx2 * E2 * powerSeries(N, y, -1.0) - E2 * psiSum / zrPi;
    const double sgnN = (N % 2 == 0) ? 1.0 : -1.0;
    return 0.5 * fin - sgnN * lnx2 * E2 * powerSeries(N, y, 1.0) + sgnN * 0.5 * E2 * psiSum;
}

// Small-argument forms for x <= x0: regular function (J or I) with exponent
// sR, irregular (Y or K) with exponent sS; sgn -1 for J/Y, +1 for I/K.
void tinyArgument(double x, double nu, double sgn, double& R, double& S, double& Rd, double& Sd, double& sR, double& sS)
{
    const double y = x * x / 4.0;
    if (nu == 0.0) {
        R = powerSeries(0.0, y, sgn);
        Rd = sgn * (x / 2.0) * powerSeries(1.0, y, sgn);
        sR = 0.0;
        if (x == 0.0) return;
        // irregular values times x, exponent -ln x
        S = secondKindScaled(0.0, x, sgn) * x;
        Sd = -2.0 * secondKindScaled(1.0, x, sgn);
        sS = -std::log(x);
        return;
    }
    if (x == 0.0) {
        R = 0.0;
        Rd = nu == 1.0 ? 0.5 : 0.0;
        sR = 0.0;
        return;
    }
    R = powerSeries(nu, y, sgn);
    Rd = nu / x * powerSeries(nu, y, sgn) + sgn * (x / (2.0 * (nu + 1.0))) * powerSeries(nu + 1.0, y, sgn);
    sR = nu * std::log(x / 2.0) - std::lgamma(nu + 1.0);
    const double s0 = secondKindScaled(nu, x, sgn);
    const double s1 = secondKindScaled(nu + 1.0, x, sgn);
    S = s0;
    Sd = nu / x * s0 - s1 * 2.0 * (nu + 1.0) / x;
    sS = -sR;
}

double tinyLimit(double nu) { return std::pow(1e-10, 1.0 / std::max(1.0, std::fabs(nu))); }

// Runs the Coulomb routine for orders nu - floor(nu) ... nu; kind 2 or 3.
// Below x = 1 the routine's derivative of the regular function loses digits
// (it subtracts F/(2x) from F' of the Riccati form, and J0' ~ -x/2 is far
// smaller than either), so one more order is computed and the derivative
// taken from J' = (nu/x) J - J(nu+1), I' = (nu/x) I + I(nu+1).
int coulombRealOrder(double x, double nu, int kind, double& R, double& S, double& Rd, double& Sd)
{
    const int N = static_cast<int>(std::floor(nu));
    const bool extra = std::fabs(x) < 1.0;
    const int last = extra ? N + 1 : N;
    const double mu = nu - N;
    std::vector<C> f(last + 2), g(last + 2), fp(last + 2), gp(last + 2), sg(last + 2);
    const C z(x, 0.0), eta(0.0), lam(mu);
    const int mode = -1;
    int status = 0;
    WCLBES(&z, &eta, &lam, &last, f.data(), g.data(), fp.data(), gp.data(), sg.data(), &kind, &mode, &status);
    if (status == 0 || (extra && status == 1)) {
        R = f[N].real();
        S = g[N].real();
        Rd = fp[N].real();
        Sd = gp[N].real();
        if (status == 0 && extra) Rd = nu / x * R + (kind == 2 ? -1.0 : 1.0) * f[N + 1].real();
        return 0;
    }
    return status;
}

}  // namespace

namespace {

// Finite and, unless exactly zero, of normal size: a denormal has lost the
// relative accuracy a status of 0 promises. The regular and irregular
// values must not vanish (they only do so at zeros of J and Y, where the
// derivatives then carry the information, so one of each pair suffices).
bool representable(double a, double b, double ad, double bd)
{
    auto ok = [](double v) { return std::isfinite(v) && (v == 0.0 || std::fabs(v) >= 2.2250738585072014e-308); };
    return ok(a) && ok(b) && ok(ad) && ok(bd) && (a != 0.0 || ad != 0.0) && (b != 0.0 || bd != 0.0);
}

// The real-arithmetic fallback carries no error estimate; above this order
// it was measured to lose more than the promised accuracy (1e-11 at order
// 1000), so there its result is not passed on as a success.
constexpr double kTemmeOrders = 100.0;

// One real order through the complex single-order path (low start and the
// Wronskian check); scaled values as the Coulomb route gives them. Below
// x = 1 the multi-order route below derives J' and I' more accurately.
bool singleRealOrder(double x, double nu, int kind, double& R, double& S, double& Rd, double& Sd)
{
    C F, G, Fd, Gd;
    if (cylinderCall(C(x, 0.0), C(nu, 0.0), kind, -1, F, G, Fd, Gd) != 0) return false;
    R = F.real();
    S = G.real();
    Rd = Fd.real();
    Sd = Gd.real();
    return true;
}

int nonFinite()
{
    zrerr().set("bessel returned err = %d\n", -1);
    return -1;
}

}  // namespace

int besselJYCoulomb(double& J, double& Y, double& Jd, double& Yd, double& sJ, double& sY, double x, double nu)
{
    // negative orders are outside the domain: the real method rejects them
    if (nu < 0.0) return bessjy(x, nu, J, Y, Jd, Yd);
    if (x >= 1.0 && singleRealOrder(x, nu, 2, J, Y, Jd, Yd)) {
        sJ = sY = 0.0;
        return 0;
    }
    const int status = coulombRealOrder(x, nu, 2, J, Y, Jd, Yd);
    if (status == 0) {
        sJ = 0.0;
        sY = sJ;
        return 0;
    }
    // The real-arithmetic method takes over; its failure is the caller's too,
    // and so is a value it cannot hold (it has no exponents).
    if (nu > kTemmeOrders || bessjy(x, nu, J, Y, Jd, Yd) != 0 || !representable(J, Y, Jd, Yd)) return status;
    sJ = sY = 0.0;
    return 0;
}

int besselIKCoulomb(double& I, double& K, double& Id, double& Kd, double& sI, double& sK, double x, double nu)
{
    if (nu < 0.0) return bessik(x, nu, I, K, Id, Kd);
    if (x >= 1.0 && singleRealOrder(x, nu, 3, I, K, Id, Kd)) {
        sI = std::fabs(x);
        sK = -x;
        return 0;
    }
    const int status = coulombRealOrder(x, nu, 3, I, K, Id, Kd);
    if (status == 0) {
        sI = std::fabs(x);
        sK = -x;
        return 0;
    }
    if (nu > kTemmeOrders || bessik(x, nu, I, K, Id, Kd) != 0 || !representable(I, K, Id, Kd)) return status;
    sI = sK = 0.0;
    return 0;
}

int besselJY(double& J, double& Y, double& Jd, double& Yd, double& sJ, double& sY, const double& x, const double& nu,
             bool /*scaled*/)
{
    if (!std::isfinite(x) || !std::isfinite(nu)) return nonFinite();
    if (nu >= 0.0 && std::fabs(x) <= tinyLimit(nu)) {
        tinyArgument(x, nu, -1.0, J, Y, Jd, Yd, sJ, sY);
        return 0;
    }
    return besselJYCoulomb(J, Y, Jd, Yd, sJ, sY, x, nu);
}

int besselIK(double& I, double& K, double& Id, double& Kd, double& sI, double& sK, const double& x, const double& nu,
             bool /*scaled*/)
{
    if (!std::isfinite(x) || !std::isfinite(nu)) return nonFinite();
    if (nu >= 0.0 && std::fabs(x) <= tinyLimit(nu)) {
        tinyArgument(x, nu, 1.0, I, K, Id, Kd, sI, sK);
        return 0;
    }
    return besselIKCoulomb(I, K, Id, Kd, sI, sK, x, nu);
}

namespace {

// False when either evaluation fails: the products, their exponent and the
// Wronskians are then all left as they were.
template <class F>
bool crossProductsReal(BesselProdsD& P, double& s, double x1, double x2, double nu, F fn)
{
    double J1, Y1, J1d, Y1d, sJ1, sY1, J2, Y2, J2d, Y2d, sJ2, sY2;
    if (fn(J1, Y1, J1d, Y1d, sJ1, sY1, x1, nu, true) != 0) return false;
    if (fn(J2, Y2, J2d, Y2d, sJ2, sY2, x2, nu, true) != 0) return false;
    const double d1 = sJ1 + sY2, d2 = sY1 + sJ2;
    double f1, f2;
    zrCommonExponent(d1, d2, s, f1, f2);
    P.JY = f1 * J1 * Y2 - f2 * Y1 * J2;
    P.dJY = f1 * J1d * Y2 - f2 * Y1d * J2;
    P.dJdY = f1 * J1d * Y2d - f2 * Y1d * J2d;
    P.JdY = f1 * J1 * Y2d - f2 * Y1 * J2d;
    return true;
}

}  // namespace

void CalcBesselProdsJY(BesselProdsD& P, double& s, const double& x1, const double& x2, const double& nu)
{
    if (!crossProductsReal(P, s, x1, x2, nu,
                           [](double& a, double& b, double& c, double& d, double& e, double& f, const double& x,
                              const double& n, bool sc) { return besselJY(a, b, c, d, e, f, x, n, sc); }))
        return;
    P.W1 = 2.0 / (zrPi * x1);
    P.W2 = 2.0 / (zrPi * x2);
}

void CalcBesselProdsIK(BesselProdsD& P, double& s, const double& x1, const double& x2, const double& nu)
{
    if (!crossProductsReal(P, s, x1, x2, nu,
                           [](double& a, double& b, double& c, double& d, double& e, double& f, const double& x,
                              const double& n, bool sc) { return besselIK(a, b, c, d, e, f, x, n, sc); }))
        return;
    P.W1 = -1.0 / x1;
    P.W2 = -1.0 / x2;
}

// ---- Temme's series with Steed's continued fraction ----------------------------------

namespace {
constexpr double kTEps = 1e-16;
constexpr double kTMin = 1e-30;
constexpr int kTMaxIt = 10000;
constexpr double kTSeriesBound = 2.0;
}  // namespace

double chebev(double a, double b, const double* c, int m, double x)
{
    if ((x - a) * (x - b) > 0.0) {
        zrerr().set("x not in range in routine chebev");
        return 0.0;
    }
    const double y = (2.0 * x - a - b) / (b - a), y2 = 2.0 * y;
    double d = 0.0, dd = 0.0;
    for (int j = m - 1; j >= 1; --j) {
        const double sv = d;
        d = y2 * d - dd + c[j];
        dd = sv;
    }
    return y * d - dd + 0.5 * c[0];
}

void temmeGammas(double mu, double& gam1, double& gam2, double& gampl, double& gammi)
{
    static const double c1[7] = {-1.142022680371168e0, 6.5165112670737e-3, 3.087090173086e-4, -3.4706269649e-6,
                                 6.9437664e-9,         3.67795e-11,        -1.356e-13};
    static const double c2[8] = {1.843740587300905e0, -7.68528408447867e-2, 1.2719271366546e-3, -4.9717367042e-6,
                                 -3.31261198e-8,      2.423096e-10,         -1.702e-13,         -1.49e-15};
    const double t = 8.0 * mu * mu - 1.0;
    gam1 = chebev(-1.0, 1.0, c1, 7, t);
    gam2 = chebev(-1.0, 1.0, c2, 8, t);
    gampl = gam2 - mu * gam1;
    gammi = gam2 + mu * gam1;
}

int bessjy(double x, double nu, double& J, double& Y, double& Jd, double& Yd)
{
    if (x <= 0.0 || nu < 0.0) {
        zrerr().set("bad arguments in bessjy");
        return 1;
    }
    const int nl = x < kTSeriesBound ? static_cast<int>(nu + 0.5) : std::max(0, static_cast<int>(nu - x + 1.5));
    const double mu = nu - nl, mu2 = mu * mu;
    const double xi = 1.0 / x, xi2 = 2.0 * xi, w = xi2 / zrPi;
    // CF1: J'/J at order nu, counting the sign changes of J
    int isign = 1;
    double h = nu * xi;
    if (h < kTMin) h = kTMin;
    double b = xi2 * nu, d = 0.0, c = h;
    int i;
    for (i = 1; i <= kTMaxIt; ++i) {
        b += xi2;
        d = b - d;
        if (std::fabs(d) < kTMin) d = kTMin;
        c = b - 1.0 / c;
        if (std::fabs(c) < kTMin) c = kTMin;
        d = 1.0 / d;
        const double del = c * d;
        h *= del;
        if (d < 0.0) isign = -isign;
        if (std::fabs(del - 1.0) < kTEps) break;
    }
    if (i > kTMaxIt) {
        zrerr().set("x too large in bessjy; try asymptotic expansion");
        return 1;
    }
    double rjl = isign * kTMin, rjpl = h * rjl;
    const double rjl1 = rjl, rjp1 = rjpl;
    double fact = nu * xi;
    for (int l = nl; l >= 1; --l) {
        const double rjtemp = fact * rjl + rjpl;
        fact -= xi;
        rjpl = fact * rjtemp - rjl;
        rjl = rjtemp;
    }
    if (rjl == 0.0) rjl = kTEps;
    const double f = rjpl / rjl;
    double rjmu, rymu, rymup, ry1;
    if (x < kTSeriesBound) {
        const double x2 = 0.5 * x, pimu = zrPi * mu;
        const double fct = std::fabs(pimu) < kTEps ? 1.0 : pimu / std::sin(pimu);
        d = -std::log(x2);
        double e = mu * d;
        const double fct2 = std::fabs(e) < kTEps ? 1.0 : std::sinh(e) / e;
        double gam1, gam2, gampl, gammi;
        temmeGammas(mu, gam1, gam2, gampl, gammi);
        double ff = 2.0 / zrPi * fct * (gam1 * std::cosh(e) + gam2 * fct2 * d);
        e = std::exp(e);
        double p = e / (gampl * zrPi);
        double q = 1.0 / (e * zrPi * gammi);
        const double pimu2 = 0.5 * pimu;
        const double fct3 = std::fabs(pimu2) < kTEps ? 1.0 : std::sin(pimu2) / pimu2;
        const double r = zrPi * pimu2 * fct3 * fct3;
        c = 1.0;
        d = -x2 * x2;
        double sum = ff + r * q, sum1 = p;
        for (i = 1; i <= kTMaxIt; ++i) {
            ff = (i * ff + p + q) / (i * i - mu2);
            c *= d / i;
            p /= (i - mu);
            q /= (i + mu);
            const double del = c * (ff + r * q);
            sum += del;
            sum1 += c * p - i * del;
            if (std::fabs(del) < (1.0 + std::fabs(sum)) * kTEps) break;
        }
        if (i > kTMaxIt) {
            zrerr().set("bessy series failed to converge");
            return 1;
        }
        rymu = -sum;
        ry1 = -sum1 * xi2;
        rymup = mu * xi * rymu - ry1;
        rjmu = w / (rymup - f * rymu);
    } else {
        double a = 0.25 - mu2, p = -0.5 * xi, q = 1.0;
        const double br = 2.0 * x;
        double bi = 2.0;
        double fct = a * xi / (p * p + q * q);
        double cr = br + q * fct, ci = bi + p * fct;
        double den = br * br + bi * bi;
        double dr = br / den, di = -bi / den;
        double dlr = cr * dr - ci * di, dli = cr * di + ci * dr;
        double temp = p * dlr - q * dli;
        q = p * dli + q * dlr;
        p = temp;
        for (i = 2; i <= kTMaxIt; ++i) {
            a += 2 * (i - 1);
            bi += 2.0;
            dr = a * dr + br;
            di = a * di + bi;
            if (std::fabs(dr) + std::fabs(di) < kTMin) dr = kTMin;
            fct = a / (cr * cr + ci * ci);
            cr = br + cr * fct;
            ci = bi - ci * fct;
            if (std::fabs(cr) + std::fabs(ci) < kTMin) cr = kTMin;
            den = dr * dr + di * di;
            dr /= den;
            di /= -den;
            dlr = cr * dr - ci * di;
            dli = cr * di + ci * dr;
            temp = p * dlr - q * dli;
            q = p * dli + q * dlr;
            p = temp;
            if (std::fabs(dlr - 1.0) + std::fabs(dli) < kTEps) break;
        }
        if (i > kTMaxIt) {
            zrerr().set("cf2 failed in bessjy");
            return 1;
        }
        const double gam = (p - f) / q;
        rjmu = std::sqrt(w / ((p - f) * gam + q));
        rjmu = rjl >= 0.0 ? std::fabs(rjmu) : -std::fabs(rjmu);
        rymu = rjmu * gam;
        rymup = rymu * (p + q / gam);
        ry1 = mu * xi * rymu - rymup;
    }
    fact = rjmu / rjl;
    J = rjl1 * fact;
    Jd = rjp1 * fact;
    for (i = 1; i <= nl; ++i) {
        const double rytemp = (mu + i) * xi2 * ry1 - rymu;
        rymu = ry1;
        ry1 = rytemp;
    }
    Y = rymu;
    Yd = nu * xi * rymu - ry1;
    return 0;
}

int bessik(double x, double nu, double& I, double& K, double& Id, double& Kd)
{
    if (x <= 0.0 || nu < 0.0) {
        zrerr().set("bad arguments in bessik");
        return 1;
    }
    const int nl = static_cast<int>(nu + 0.5);
    const double mu = nu - nl, mu2 = mu * mu;
    const double xi = 1.0 / x, xi2 = 2.0 * xi;
    double h = nu * xi;
    if (h < kTMin) h = kTMin;
    double b = xi2 * nu, d = 0.0, c = h;
    int i;
    for (i = 1; i <= kTMaxIt; ++i) {
        b += xi2;
        d = 1.0 / (b + d);
        c = b + 1.0 / c;
        const double del = c * d;
        h *= del;
        if (std::fabs(del - 1.0) < kTEps) break;
    }
    if (i > kTMaxIt) {
        zrerr().set("x too large in bessik; try asymptotic expansion");
        return 1;
    }
    double ril = kTMin, ripl = h * ril;
    const double ril1 = ril, rip1 = ripl;
    double fact = nu * xi;
    for (int l = nl; l >= 1; --l) {
        const double ritemp = fact * ril + ripl;
        fact -= xi;
        ripl = fact * ritemp + ril;
        ril = ritemp;
    }
    const double f = ripl / ril;
    double rkmu, rk1;
    if (x < kTSeriesBound) {
        const double x2 = 0.5 * x, pimu = zrPi * mu;
        const double fct = std::fabs(pimu) < kTEps ? 1.0 : pimu / std::sin(pimu);
        d = -std::log(x2);
        double e = mu * d;
        const double fct2 = std::fabs(e) < kTEps ? 1.0 : std::sinh(e) / e;
        double gam1, gam2, gampl, gammi;
        temmeGammas(mu, gam1, gam2, gampl, gammi);
        double ff = fct * (gam1 * std::cosh(e) + gam2 * fct2 * d);
        double sum = ff;
        e = std::exp(e);
        double p = 0.5 * e / gampl, q = 0.5 / (e * gammi);
        c = 1.0;
        d = x2 * x2;
        double sum1 = p;
        for (i = 1; i <= kTMaxIt; ++i) {
            ff = (i * ff + p + q) / (i * i - mu2);
            c *= d / i;
            p /= (i - mu);
            q /= (i + mu);
            const double del = c * ff;
            sum += del;
            sum1 += c * (p - i * ff);
            if (std::fabs(del) < std::fabs(sum) * kTEps) break;
        }
        if (i > kTMaxIt) {
            zrerr().set("bessk series failed to converge");
            return 1;
        }
        rkmu = sum;
        rk1 = sum1 * xi2;
    } else {
        b = 2.0 * (1.0 + x);
        d = 1.0 / b;
        double delh = d;
        h = d;
        double q1 = 0.0, q2 = 1.0;
        const double a1 = 0.25 - mu2;
        double q = a1;
        c = a1;
        double a = -a1;
        double s = 1.0 + q * delh;
        for (i = 2; i <= kTMaxIt; ++i) {
            a -= 2 * (i - 1);
            c = -a * c / i;
            const double qnew = (q1 - b * q2) / a;
            q1 = q2;
            q2 = qnew;
            q += c * qnew;
            b += 2.0;
            d = 1.0 / (b + a * d);
            delh = (b * d - 1.0) * delh;
            h += delh;
            const double dels = q * delh;
            s += dels;
            if (std::fabs(dels / s) < kTEps) break;
        }
        if (i > kTMaxIt) {
            zrerr().set("bessik: failure to converge in cf2");
            return 1;
        }
        h = a1 * h;
        rkmu = std::sqrt(zrPi / (2.0 * x)) * std::exp(-x) / s;
        rk1 = rkmu * (mu + x + 0.5 - h) * xi;
    }
    const double rkmup = mu * xi * rkmu - rk1;
    const double rimu = xi / (f * rkmu - rkmup);
    I = (rimu * ril1) / ril;
    Id = (rimu * rip1) / ril;
    for (i = 1; i <= nl; ++i) {
        const double rktemp = (mu + i) * xi2 * rk1 + rkmu;
        rkmu = rk1;
        rk1 = rktemp;
    }
    K = rkmu;
    Kd = nu * xi * rkmu - rk1;
    return 0;
}
