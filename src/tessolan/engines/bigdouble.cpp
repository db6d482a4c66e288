/*
 * Implements decimal floating point as mantissa and exponent pairs, for reals and for complex
 * numbers whose two parts share one exponent. The constructors pass their pair through ScaleLoop,
 * which moves powers of ten between mantissa and exponent. Products and quotients first bring
 * copies of both operands into [1, 10), then combine mantissas and exponents separately. Sums
 * align one operand to the other's exponent, or return the larger one when the other is too small
 * to show. Modulus and norm of a complex value are built from the real operations, so their
 * squares may exceed the range of a double.
 */
#include "tessolan/engines/bigdouble.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "tessolan/engines/wgclocale.h"

namespace {

// No finite double needs more than this many decimal steps to reach any
// range; a loop that has not arrived by then never will.
constexpr int kMaxSteps = 800;

// Exponent sums saturate far inside int, so adding exponents of results
// never overflows.
constexpr long long kExpLimit = INT_MAX / 4;

// Takes long long because callers add or subtract two int exponents before clamping; the sum
// itself must not wrap.
int ClampExp(long long e)
{
    if (e > kExpLimit) return int(kExpLimit);
    if (e < -kExpLimit) return int(-kExpLimit);
    return int(e);
}

// Decimal order of magnitude of m * 10^e (m non-zero, finite).
long long Order(double m, int e) { return (long long)e + (long long)std::floor(std::log10(std::fabs(m))); }

constexpr int kNegligible = 20;  // decades beyond which a summand cannot show

// Runs the scaling loop on a magnitude c alongside the mantissa.
template <class M>
void ScaleLoop(M& m, double c, int& e, double lo, double hi)
{
    // c is passed apart from m so that one loop serves real and complex mantissas. Both are scaled
    // by the same factor in step, and e moves the opposite way to keep the value.
    lo = std::fabs(lo);
    hi = std::fabs(hi);
    // An infinite c would never fall below hi, and a NaN fails both range tests, so neither may
    // enter the loop.
    if (!std::isfinite(c) || !(hi > lo)) return;
    for (int step = 0; step < kMaxSteps; ++step) {
        if (c >= lo && hi > c) return;
        if (c >= hi) {
            m /= 10.0;
            c /= 10.0;
            e = ClampExp((long long)e + 1);
        } else {
            if (c == 0.0) return;  // zero never reaches a range above 0
            m *= 10.0;
            c *= 10.0;
            e = ClampExp((long long)e - 1);
        }
    }
}

}  // namespace

// Beyond 308 decades p overflows to infinity, so the result is infinity for positive d and 0 for
// negative d. Example: d = 5 is binary 101, so p takes 10 and then 10^4.
double bigPow10(int d)
{
    // Widened before negation, because the negative of INT_MIN does not fit an int.
    unsigned long long n = d < 0 ? -(long long)d : (long long)d;
    double p = 1.0, b = 10.0;
    while (n) {
        if (n & 1u) p *= b;
        n >>= 1;
        if (n) b *= b;
    }
    return d >= 0 ? p : 1.0 / p;
}

// ---------------------------------------------------------------- bigdouble

void bigdouble::Normalise(double& m, int& e, double lo, double hi) { ScaleLoop(m, std::fabs(m), e, lo, hi); }

// With a lower bound of 0 the loop can only scale down: 1234 becomes 1.234 with exponent 3, while
// 0.05 stays as given with exponent 0.
bigdouble::bigdouble(double mantissa, int exponent) : m(mantissa), e(exponent) { Normalise(m, e, 0.0, 10.0); }

namespace {
// A copy brought into [1, 10) so that products of small mantissas cannot
// underflow (the value is unchanged).
bigdouble Unit(const bigdouble& x)
{
    bigdouble r = x;
    if (r.m != 0.0) bigdouble::Normalise(r.m, r.e, 1.0, 10.0);
    return r;
}
}  // namespace

bigdouble& bigdouble::operator*=(const bigdouble& o)
{
    // Multiplied directly, two mantissas of 1e-200 would give 0; as units they give about 1 with
    // exponent -400. Both operands are copied before the assignment, so x *= x works.
    const bigdouble a = Unit(*this), b = Unit(o);
    *this = bigdouble(a.m * b.m, ClampExp((long long)a.e + b.e));
    return *this;
}

bigdouble& bigdouble::operator/=(const bigdouble& o)
{
    // The quotient of two units lies between 0.1 and 10, so it may keep a mantissa below 1: 1 / 8
    // is stored as 0.125 with exponent 0.
    const bigdouble a = Unit(*this), b = Unit(o);
    *this = bigdouble(a.m / b.m, ClampExp((long long)a.e - b.e));
    return *this;
}

bigdouble operator*(bigdouble a, const bigdouble& b) { return a *= b; }
bigdouble operator/(bigdouble a, const bigdouble& b) { return a /= b; }

namespace {
// a + sign * b, formed at b's exponent.
bigdouble AddAt(const bigdouble& a, const bigdouble& b, double sign)
{
    // Zeros must leave before Order, which takes a logarithm, and before the alignment: a zero
    // with exponent 400 would otherwise pull a = 5 down to 5 * 10^-400, which is 0. Infinite and
    // NaN operands go on to the plain sum, so that they show in the result.
    if (b.m == 0.0 && std::isfinite(a.m)) return bigdouble(a.m, a.e);
    if (a.m == 0.0 && std::isfinite(b.m)) return bigdouble(sign * b.m, b.e);
    if (std::isfinite(a.m) && std::isfinite(b.m)) {
        // Orders are compared rather than exponents, because small mantissas are not scaled up:
        // 0.002 with exponent 5 has order 2.
        const long long oa = Order(a.m, a.e), ob = Order(b.m, b.e);
        if (oa - ob > kNegligible) return bigdouble(a.m, a.e);
        if (ob - oa > kNegligible) return bigdouble(sign * b.m, b.e);
    }
    const long long d = (long long)a.e - b.e;
    // Example: 5e3 + 2e1 has d = 2, so am = 500 and the sum 502 at exponent 1 is normalised to
    // 5.02e3.
    const double am = d == 0 ? a.m : a.m * bigPow10(int(d));
    return bigdouble(am + sign * b.m, b.e);
}
}  // namespace

bigdouble operator+(const bigdouble& a, const bigdouble& b) { return AddAt(a, b, 1.0); }
bigdouble operator-(const bigdouble& a, const bigdouble& b) { return AddAt(a, b, -1.0); }

bigdouble& bigdouble::operator+=(const bigdouble& o)
{
    *this = *this + o;
    return *this;
}

bool bigdouble::operator==(const bigdouble& o) const
{
    const bool z1 = m == 0.0, z2 = o.m == 0.0;
    if (z1 && z2) return true;
    if (z1 || z2) return false;
    // The comparison is exact, without a tolerance. Scaling first lets 0.5 with exponent 1 equal 5
    // with exponent 0.
    const bigdouble a = Unit(*this), b = Unit(o);
    return a.m == b.m && a.e == b.e;
}

bool operator>(const bigdouble& a, const bigdouble& b)
{
    if (a.m >= 0.0 && b.m < 0.0) return true;
    if (a.m > 0.0 && b.m <= 0.0) return true;
    if (a.m <= 0.0 && b.m >= 0.0) return false;
    const bigdouble x = Unit(a), y = Unit(b);
    // Here both operands have the same sign, so the larger exponent wins for positive values and
    // loses for negative ones: -2e3 is not greater than -5e1.
    if (x.e > y.e) return x.m > 0.0;
    if (x.e < y.e) return x.m <= 0.0;
    return x.m > y.m;
}

bool operator>=(const bigdouble& a, const bigdouble& b) { return a == b || a > b; }
bool operator<=(const bigdouble& a, const bigdouble& b) { return !(a > b); }
bool operator<(const bigdouble& a, const bigdouble& b) { return !(a == b) && !(a > b); }

bigdouble sqr(const bigdouble& x) { return x * x; }

bigdouble sqrt(const bigdouble& x)
{
    // e divided by 2, rounded toward minus infinity; an odd exponent moves
    // one decade into the mantissa.
    const int h = x.e >= 0 ? x.e / 2 : -((-x.e + 1) / 2);
    // Example: 4e-3 gives h = -2 and a remainder of 1, so the root of 40 is taken, about 6.32e-2.
    // A mantissa below 100 keeps the root below 10.
    const double mant = (x.e - 2 * h) != 0 ? x.m * 10.0 : x.m;
    return bigdouble(std::sqrt(mant), h);
}

bigdouble fabs(const bigdouble& x) { return x.m >= 0.0 ? x : -x; }

double bigdouble::log10() const { return std::log10(std::fabs(m)) + e; }

double bigdouble::ToDouble() const { return m * bigPow10(e); }

const char* bigdouble::ToString() const
{
    thread_local char buf[64];
    wgCLocaleScope c;
    std::snprintf(buf, sizeof buf, "%.4ge%d", m, e);
    return buf;
}

// ---------------------------------------------------------------- bigcomplex

void bigcomplex::Normalise(std::complex<double>& m, int& e, double lo, double hi)
{
    // Scaling by the modulus gives both parts the same factor, so one of them may stay far below
    // 1.
    ScaleLoop(m, std::abs(m), e, lo, hi);
}

bigcomplex::bigcomplex(std::complex<double> mantissa, int exponent) : m(mantissa), e(exponent)
{
    Normalise(m, e, 0.0, 10.0);
}

bigcomplex::bigcomplex(const bigdouble& r, const bigdouble& i) : m(0.0, 0.0), e(i.e)
{
    if (r.e == i.e) {
        m = std::complex<double>(r.m, i.m);
    } else if (i.m == 0.0) {
        // An imaginary part of zero carries no scale of its own.
        m = std::complex<double>(r.m, 0.0);
        e = r.e;
    } else if (r.m != 0.0 && Order(r.m, r.e) - Order(i.m, i.e) > kNegligible) {
        m = std::complex<double>(r.m, 0.0);
        e = r.e;
    } else {
        // Example: r = 3e2 and i = 4e0 give (300, 4) at exponent 0, normalised to (3, 0.04) at
        // exponent 2.
        m = std::complex<double>(r.m * bigPow10(ClampExp((long long)r.e - i.e)), i.m);
    }
    Normalise(m, e, 0.0, 10.0);
}

namespace {
bigcomplex UnitC(const bigcomplex& z)
{
    bigcomplex r = z;
    if (r.m != 0.0) bigcomplex::Normalise(r.m, r.e, 1.0, 10.0);
    return r;
}
}  // namespace

bigcomplex& bigcomplex::operator*=(const bigcomplex& o)
{
    const bigcomplex a = UnitC(*this), b = UnitC(o);
    *this = bigcomplex(a.m * b.m, ClampExp((long long)a.e + b.e));
    return *this;
}

bigcomplex operator*(bigcomplex a, const bigcomplex& b) { return a *= b; }

bigcomplex operator/(const bigcomplex& a, const bigcomplex& b)
{
    // With both moduli in [1, 10) the mantissa division stays clear of overflow and underflow, and
    // the exponents carry the scale.
    const bigcomplex x = UnitC(a), y = UnitC(b);
    return bigcomplex(x.m / y.m, ClampExp((long long)x.e - y.e));
}

bigcomplex operator-(const bigcomplex& a, const bigcomplex& b)
{
    const double ma = std::abs(a.m), mb = std::abs(b.m);
    if (mb == 0.0 && std::isfinite(ma)) return bigcomplex(a.m, a.e);
    if (ma == 0.0 && std::isfinite(mb)) return bigcomplex(-b.m, b.e);
    if (std::isfinite(ma) && std::isfinite(mb)) {
        // Same scheme as AddAt, but judged by modulus: a summand is dropped as a whole, even if it
        // alone had a non-zero imaginary part.
        const long long oa = Order(ma, a.e), ob = Order(mb, b.e);
        if (oa - ob > kNegligible) return bigcomplex(a.m, a.e);
        if (ob - oa > kNegligible) return bigcomplex(-b.m, b.e);
    }
    const long long d = (long long)a.e - b.e;
    const std::complex<double> am = d == 0 ? a.m : a.m * bigPow10(int(d));
    return bigcomplex(am - b.m, b.e);
}

bigdouble real(const bigcomplex& z) { return bigdouble(z.m.real(), z.e); }
bigdouble imag(const bigcomplex& z) { return bigdouble(z.m.imag(), z.e); }

bigdouble norm(const bigcomplex& z)
{
    // Example for abs: (3, 4) at exponent 200 gives 9e400 + 1.6e401 = 2.5e401, whose root is
    // 5e200.
    const bigdouble re = real(z), im = imag(z);
    return sqr(re) + sqr(im);
}

bigdouble abs(const bigcomplex& z) { return sqrt(norm(z)); }

bool bigcomplex::operator==(const bigcomplex& o) const
{
    const bool z1 = m == 0.0, z2 = o.m == 0.0;
    if (z1 && z2) return true;
    if (z1 || z2) return false;
    const bigcomplex a = UnitC(*this), b = UnitC(o);
    return a.m == b.m && a.e == b.e;
}

std::complex<double> bigcomplex::ToComplex() const { return m * bigPow10(e); }

const char* bigcomplex::ToString() const
{
    thread_local char buf[96];
    wgCLocaleScope c;
    std::snprintf(buf, sizeof buf, "{%.4gE%d,%.4gE%d}", m.real(), e, m.imag(), e);
    return buf;
}
