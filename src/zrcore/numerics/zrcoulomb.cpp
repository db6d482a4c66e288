// Coulomb and cylinder functions of complex order and argument.
//
// The regular solution F comes from the first continued fraction (or its
// asymptotic form) and a recurrence over the orders, the outgoing/incoming
// solution H from Steed's second continued fraction or from hypergeometric
// series; the Wronskian ties them together (Thompson and Barnett's method).
// All working storage lives in the call.
#include "zrcore/numerics/zrcoulomb.h"

#include "zrcore/numerics/zrgamma.h"
#include "zrcore/base/zrnumutil.h"

#include <algorithm>
#include <cmath>

namespace zrcoulomb {

namespace {

// The logarithms let WCLBES test an exponent before it calls exp. Where log, exp and recurrence
// are mixed, the bounds on lF use half of these ranges, so that the recurrence has room to grow or
// shrink from its start.
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kAccBad = 3.1622776601683794e-4;  // sqrt(kAccRoot): degraded results
constexpr double kLogFMax = 673.45097064186;       // ln kFMax
constexpr double kLogFMin = -671.66001427565;      // ln kFMin
// The 2F0 series is tried when the CF2 iteration count times this factor stays below kSeriesLen;
// otherwise the 1F1 series is taken.
constexpr int kGrowthRatio = 3;                    // 2F0 iterations per CF2 iteration
// The asymptotic form of F is tried first once |x| reaches this multiple of the size estimate ta
// that step 5 builds from eta and the starting order.
constexpr double kAsymFactor = 3.0;
constexpr double kNear = 0.5;
// Number of successive orders over which |F| must shrink before the recurrence is judged to be
// running in its unstable direction.
constexpr int kDrop = 5;
// Largest estimated relative error still returned with status 0: a quarter
// of the accuracy callers are promised (1e-12), the estimate having been
// measured to fall short of the true error by up to a factor of three.
constexpr double kTrusted = 2.5e-13;

// Zero maps to +1, so the result is usable as a factor or a direction without a test for zero.
inline double sgn(double v) { return v >= 0.0 ? 1.0 : -1.0; }
inline double nint(double v) { return std::round(v); }
inline double norm1(double v) { return std::fabs(v); }
// Sum of the component sizes, between |u| and about 1.42 |u|. It needs no square root and does not
// square the parts, which is enough for the tolerance tests here.
inline double norm1(const zcomplex& u) { return std::fabs(u.real()) + std::fabs(u.imag()); }

// u near a non-positive integer within e.
bool nearNonPositiveInt(const zcomplex& u, double e)
{
    // Zero counts as a hit, positive integers do not. With e = 3.16e-4, u = -2.0001 rounds to -2,
    // differs by 1e-4 and passes; u = 1 is rejected by the bound of 0.5 on the real part.
    return norm1(zcomplex(nint(u.real()), 0.0) - u) < e && u.real() < 0.5;
}

}  // namespace


// Clears a component that is only rounding noise beside the other one. With eps = 1e-15, u = 1 +
// 1e-15 i has a threshold of about 5e-15, so the imaginary part becomes exactly 0. Zero stays zero
// because the comparison is strict.
zcomplex TidyComplex(const zcomplex& u, double eps)
{
    double x = u.real(), y = u.imag();
    const double a = (std::fabs(x) + std::fabs(y)) * eps * 5.0;
    if (std::fabs(x) < a) x = 0.0;
    if (std::fabs(y) < a) y = 0.0;
    return zcomplex(x, y);
}

// The library's complex log-gamma and digamma (0 at the poles).
zcomplex CoulombLogGamma(const zcomplex& z0) { return ComplexLogGamma(z0); }

zcomplex CoulombDigamma(const zcomplex& z0) { return ComplexDigamma(z0); }

namespace {

// F'/F at order lambda by the modified Lentz method: C and D are ratios of successive numerators
// and denominators, and f is the running product of C*D. phi collects the denominators, from which
// WCLBES gets the size of F. For x = 1, eta = 0, lambda = 0, f runs 1, 0.6667, 0.6429 towards cot
// 1 = 0.6421.
template <class T>
T cf1Impl(const T& x, const T& eta, const T& lambda, double eps, int limit, bool etaNonZero, double fmin, double fmax,
          T& phi, T& tLast, double& err, int& n)
{
    phi = 1.0;
    const T xi = T(1.0) / x;
    T k = lambda + 1.0;
    const double kmax = std::real(k) + limit;
    T e = eta / k;
    T r = T(1.0) + e * e;
    T f = e + k * xi;
    // A vanishing f, C or D is replaced by the tiny fmin, so that the next division stays finite
    // and the product recovers one step later.
    if (norm1(f) < fmin) f = fmin;
    T C = f, D = 0.0;
    const double s = std::sqrt(fmin);
    err = 0.0;
    T t = 0.0;
    // Counted, not bounded by k: for a huge or non-finite order k + 1 == k and
    // a limit on k would never be reached.
    for (int iter = 0;; ++iter) {
        const T k1 = k + 1.0;
        t = k + k1;
        T tt;
        if (etaNonZero) {
            e = eta / k;
            r = T(1.0) + e * e;
            // This is S(k) + S(k+1) with S(k) = k/x + eta/k, written as (2k+1)(1/x +
            // eta/(k(k+1))). For eta = 0 the second part drops out.
            tt = t * (xi + e / k1);
        } else {
            tt = t * xi;
        }
        C = tt - r / C;
        D = tt - r * D;
        if (norm1(C) < fmin) C = fmin;
        if (norm1(D) < fmin) D = fmin;
        D = T(1.0) / D;
        const T delta = D * C;
        f = f * delta;
        phi = phi * D * t * xi;
        if (norm1(phi) < s) phi = phi / s;
        if (norm1(phi) > fmax) phi = phi * fmin;
        // The comparison with kmax is negated so that a NaN order also ends the loop. An err of 2
        // marks failure; WCLBES tests for err > 1 and must not use f in that case.
        if (iter >= limit || !(std::real(k1) <= kmax) || !std::isfinite(norm1(delta))) {
            err = 2.0;
            k = k1;
            break;
        }
        k = k1;
        if (norm1(delta - T(1.0)) < eps) break;
    }
    n = static_cast<int>(std::real(k) - std::real(lambda) - 1.0);
    // Rounding is taken to add up like a random walk, hence the square root of the number of
    // terms. A failure keeps its err of 2.
    if (err < 1.0) err = eps * std::sqrt(static_cast<double>(std::max(n, 0)));
    // The last 2k+1 is handed back so that the caller can correct phi for the tail of the product
    // cut off here.
    tLast = t;
    return f;
}

}  // namespace

// Real form, taken by WCLBES when x, eta and the order all lie on the real axis.
double CF1(double x, double eta, double lambda, double eps, int limit, bool etaNonZero, double fmin, double fmax,
           double& phi, double& tLast, double& err, int& n)
{
    return cf1Impl<double>(x, eta, lambda, eps, limit, etaNonZero, fmin, fmax, phi, tLast, err, n);
}

zcomplex CF1(const zcomplex& x, const zcomplex& eta, const zcomplex& lambda, double eps, int limit, bool etaNonZero,
             double fmin, double fmax, zcomplex& phi, zcomplex& tLast, double& err, int& n)
{
    return cf1Impl<zcomplex>(x, eta, lambda, eps, limit, etaNonZero, fmin, fmax, phi, tLast, err, n);
}

// Turns the terms a[1..n] of a series into b[1..n] with a1 + a2 + ... = b1/(1 + b2/(1 + b3/(1 +
// ...))). For 1, -1/2, 1/3 it gives b = 1, 1/2, 1/6, whose fraction is 0.7, against a plain sum of
// 0.833 and ln 2 = 0.693. Arrays are one-based. On breakdown n returns negative, and b is then
// incomplete.
void SeriesToContinuedFraction(const zcomplex* a, zcomplex* b, int ib, int& n, double eps, zcomplex* p1, zcomplex* p2,
                               CFConversion& st)
{
    int step;
    // A first index up to 3 starts afresh from a[1]. A larger ib continues the previous call and
    // needs st, p1 and p2 untouched, with ib one above the last coefficient already made.
    if (ib <= 3) {
        b[1] = a[1];
        if (n >= 2) b[2] = -a[2] / a[1];
        if (n < 3) return;
        st.u0 = a[3] / a[2];
        p2[1] = b[2];
        p1[1] = -st.u0;
        p1[2] = 0.0;
        b[3] = -st.u0 - b[2];
        st.u0 = -b[3] * a[2];
        st.m = 3;
        st.q2 = 2;
        st.parity = true;
        if (n <= 3) return;
        step = 2;
    } else if (ib == 4) {
        step = 2;
    } else {
        // Coefficient ib - 1 is finished, but the rows have not been advanced past it yet, so work
        // resumes at the row update.
        step = 4;
    }
    if (step == 2) {
        // The next coefficient is divided by u0, which has become negligible or inconsistent here;
        // the negative n tells the caller to drop the conversion.
        if (std::abs(b[3]) < eps * std::abs(st.u0)) {
            n = -st.m;
            return;
        }
        st.m = 4;
        step = 3;
    }
    for (;;) {
        if (step == 3) {
            const int m = st.m;
            st.u1 = a[m];
            st.q1 = st.q2;
            // The rows grow by one entry at every second term, so they hold about half as many
            // entries as there are terms.
            st.q2 = st.parity ? st.q1 : st.q1 + 1;
            for (int k = 2; k <= st.q2; ++k) st.u1 += a[m - k + 1] * p1[k - 1];
            b[m] = -st.u1 / st.u0;
            if (m >= n) return;
        }
        // step 4
        const int m = st.m;
        if (std::abs(b[m]) < eps * std::abs(st.u0)) {
            n = -m;
            return;
        }
        // Runs downwards because p2[k - 1] must still hold its old value when p2[k] is
        // overwritten. The swap afterwards makes the new row p1 and keeps the former one as p2.
        for (int k = st.q1; k >= 2; --k) p2[k] = p1[k] + b[m] * p2[k - 1];
        p2[1] = p1[1] + b[m];
        for (int k = 1; k <= st.q1; ++k) std::swap(p1[k], p2[k]);
        st.u0 = st.u1;
        p1[st.q1 + 1] = 0.0;
        st.m = m + 1;
        st.parity = !st.parity;
        step = 3;
    }
}

// Columns of the work area: column c (1..4), row k (1..kSeriesLen).
static inline zcomplex* workColumn(zcomplex* work, int c) { return work + (c - 1) * (kSeriesLen + 1); }

// Asymptotic expansion for large rho: F = T cos(psi) + S sin(psi), F' = V cos(psi) + U sin(psi).
// Returns F'/F and leaves the size of F in phi. For eta = 0, lambda = 1, rho = 10, c2 is 0.1 and
// then 0, so the sum ends exactly at sin(psi) + 0.1 cos(psi). count is positive on convergence,
// negative when the terms run out and 0 on breakdown.
zcomplex CF1A(const zcomplex& rho, const zcomplex& eta, const zcomplex& lambda, const zcomplex& psi, double eps,
              int nTerms, double fmax, zcomplex* work, zcomplex& phi, double& err, int& count)
{
    zcomplex* xrow1 = workColumn(work, 1);
    zcomplex* xrow2 = workColumn(work, 2);
    zcomplex* terms = workColumn(work, 3);
    zcomplex* coefs = workColumn(work, 4);
    CFConversion st;

    const double s1 = std::sin(psi.real()), c1r = std::cos(psi.real());
    const double tau = std::tanh(psi.imag());
    // cos(psi) divided by cosh(Im psi). Working with tanh keeps both this and the tangent finite
    // for a large imaginary phase, where sin and cos themselves would overflow.
    const zcomplex cl = zcomplex(c1r, -s1 * tau);
    const zcomplex tl = zcomplex(s1, c1r * tau) / cl;
    err = 0.0;

    zcomplex S = 1.0, S1 = 1.0, T = 0.0, T1 = 0.0, U = 0.0, U1 = 0.0;
    zcomplex V = 1.0 - eta / rho, V1 = V;
    const zcomplex ell = eta * eta + lambda * (lambda + 1.0);
    phi = T + S * tl;
    const zcomplex g1 = (V + U * tl) / phi;
    terms[1] = g1;
    zcomplex g = g1, F = g1, delta = g1, d = 1.0;
    int j = 0;
    double aLast = norm1(g1);
    const int N = std::min(nTerms, kSeriesLen);
    for (int n = 2; n <= N; ++n) {
        const double t1 = n - 1, t2 = 2.0 * t1 - 1.0, t3 = t1 * (t1 - 1.0);
        const zcomplex den = 2.0 * rho * t1;
        const zcomplex c1 = eta * t2 / den;
        const zcomplex c2 = (ell - t3) / den;
        const zcomplex S2 = c1 * S1 - c2 * T1;
        const zcomplex T2 = c1 * T1 + c2 * S1;
        const zcomplex U2 = c1 * U1 - c2 * V1 - S2 / rho;
        const zcomplex V2 = c1 * V1 + c2 * U1 - T2 / rho;
        S += S2;
        T += T2;
        U += U2;
        V += V2;
        S1 = S2;
        T1 = T2;
        U1 = U2;
        V1 = V2;
        phi = T + S * tl;
        if (norm1(phi) > fmax || norm1(phi) < 1.0 / fmax) goto failed;
        {
            const zcomplex gNew = (V + U * tl) / phi;
            // The differences of successive quotients form a series for F'/F, which is what the
            // continued fraction below resums.
            terms[n] = gNew - g;
            g = gNew;
        }
        const double a = norm1(terms[n]);
        if (a < norm1(g) * eps) {
            err = a / norm1(g);
            count = n;
            phi *= cl;
            return g;
        }
        // Plain summation goes on while the terms shrink. Once one grows, as happens in a
        // divergent asymptotic series, or the store is nearly full, j becomes positive and the
        // terms so far are converted to a continued fraction.
        if (j > 0 || a > aLast || n >= N - 2) ++j;
        if (j > 0) {
            int nn = n;
            SeriesToContinuedFraction(terms, coefs, j, nn, eps, xrow1, xrow2, st);
            if (nn < 0) goto failed;
            // Steed's forward evaluation: d, delta and F carry over between passes of the outer
            // loop, so only coefficients not used before are added.
            for (int k = std::max(j, 2); k <= n; ++k) {
                d = 1.0 / (d * coefs[k] + 1.0);
                delta = delta * (d - 1.0);
                F = F + delta;
                if (norm1(delta) < norm1(F) * eps || (delta == zcomplex(0.0) && F == zcomplex(0.0) && n >= 4)) {
                    err = norm1(F) > 0.0 ? norm1(delta) / norm1(F) : 0.0;
                    count = k;
                    phi *= cl;
                    return F;
                }
            }
            // The increment at the next term makes j = n + 1, the first coefficient still to be
            // computed, as SeriesToContinuedFraction requires.
            j = n;
        }
        aLast = a;
    }
    err = norm1(delta) / norm1(F);
    count = -N;
    phi *= cl;
    return F;
failed:
    phi = 1.0;
    err = 1.0;
    count = 0;
    return g1;
}

// H'/H by Steed's algorithm, where p = +i or -i selects the outgoing or incoming solution. For eta
// = lambda = 0 the first A is 0, so the result is p itself, the exact value for exp(p x).
// Convergence slows as x nears 0, which is why WCLBES goes to series there.
zcomplex CF2(const zcomplex& x, const zcomplex& eta, const zcomplex& lambda, const zcomplex& p, double eps, int limit,
             double epsMach, double epsRoot, double /*acc*/, double /*shift*/, double& err, int& count)
{
    const double ta = 2.0 * limit;
    const zcomplex e2 = eta * eta + lambda * lambda + lambda;
    const zcomplex etap = eta * p;
    const zcomplex xi = 1.0 / x;
    const zcomplex w = 2.0 * etap;
    double r = 0.0;
    zcomplex h = (1.0 - eta * xi) * p;
    zcomplex A = -e2 + etap;
    zcomplex B = 2.0 * (x - eta + p);
    zcomplex u = xi * p;
    // The first denominator 2(x - eta + p) can vanish. Two steps are then merged into one, so that
    // the division by B below starts from a later, non-zero denominator.
    if (norm1(B) < epsRoot) {
        u = u * A / (A + r + w);
        h = h + u * (B + 2.0 * p);
        A = A + 2.0 * (r + 1.0 + w);
        B = B + 4.0 * p;
        r = r + 4.0;
    }
    zcomplex g = 1.0 / B;
    zcomplex delta = A * g * u;
    do {
        h += delta;
        r += 2.0;
        A += r + w;
        B += 2.0 * p;
        g = 1.0 / (A * g + B);
        delta = delta * (B * g - 1.0);
        err = norm1(delta) / norm1(h);
    } while (err >= std::max(eps, epsMach * r * 0.5) && r <= ta);
    count = static_cast<int>(r / 2.0);
    h += delta;
    return h;
}

// Sums 1F1(a; b; z) with a = lambda + 1 - eta P, b = 2 lambda + 2, z = 2 P x. Variant 2 weights
// the terms with digamma values for the logarithmic solution. err estimates the relative error, or
// exceeds fmax when a term has overflowed, in which case the value returned is 0.
zcomplex Series1F1(const zcomplex& x, const zcomplex& eta, const zcomplex& lambda, const zcomplex& P, double eps,
                   int nTerms, int variant, double fmax, double epsMach, double eps16, double& err, int& count)
{
    const zcomplex a = lambda + 1.0 - eta * P;
    const zcomplex b = 2.0 * (lambda + 1.0);
    const zcomplex z = 2.0 * P * x;
    const int N = nTerms;
    // A non-positive integer b makes a denominator zero once the sum is long enough. With b = -2,
    // N = 3 uses only the factors -2 and -1 and is allowed, while N = 4 would divide by 0 and
    // returns count = -1. The finite sum in step 17 relies on this allowance.
    if (b.real() <= 0.0 && std::abs(b - nint(b.real())) < std::pow(epsMach, 0.75) && N + b.real() >= 1.5) {
        err = 0.0;
        count = -1;
        return 0.0;
    }
    if (N <= 0) {
        err = 0.0;
        count = 1;
        return 0.0;
    }
    double ta = 1.0, rk = 1.0;
    if (variant == 0 && norm1(z) * norm1(a) > norm1(b)) {
        zcomplex sum = 1.0, g = 1.0;
        double ar = a.real(), br = b.real();
        int i0 = 0;
        int i = 2;
        err = 0.0;
        rk = 1.0;
        for (; i <= N; ++i) {
            const int i1 = i0 + 1;
            const zcomplex u = zcomplex(ar, a.imag()) / (zcomplex(br, b.imag()) * double(i1));
            g = z * u * g;
            sum += g;
            err = norm1(g);
            if (err > fmax) {
                count = i;
                return 0.0;
            }
            rk = norm1(sum);
            ta = std::max(ta, rk);
            if (err < rk * eps || (i >= 4 && err < eps16)) break;
            i0 = i1;
            ar += 1.0;
            br += 1.0;
        }
        count = i;  // N + 1 when the limit was reached
        // Measures cancellation: if partial sums reach 1e6 and the result is near 1, about six
        // digits are gone, and err is 1e6 times the rounding unit.
        err = eps16 * ta / rk;
        return sum;
    }
    zcomplex g = 1.0;
    zcomplex F = variant == 2 ? CoulombDigamma(a) - CoulombDigamma(b) - CoulombDigamma(1.0) : zcomplex(1.0);
    zcomplex sum = F;
    if (N < 2) {
        err = epsMach;
        count = N + 1;
        return F;
    }
    int i = 2;
    rk = norm1(sum);
    for (; i <= N; ++i) {
        const zcomplex ai = a + double(i - 2), bi = b + double(i - 2);
        const double r = i - 1;
        g = g * z * ai / (bi * r);
        // Moves the digamma combination up by one using psi(u + 1) = psi(u) + 1/u, so digamma is
        // evaluated for the first term only.
        if (variant == 2) F += 1.0 / ai - 1.0 / bi - 1.0 / r;
        const zcomplex t = g * F;
        sum += t;
        err = norm1(t);
        if (err > fmax) {
            count = i;
            return 0.0;
        }
        rk = norm1(sum);
        ta = std::max(ta, rk);
        if (err < rk * eps || (err < epsMach && i >= 4)) break;
    }
    count = i;
    err = epsMach * ta / rk;
    return sum;
}

// Sums the asymptotic 2F0(a, b; z), plainly while the terms fall and as a continued fraction once
// they grow. A positive count means success; zero or a negative one means that the caller must use
// another method.
zcomplex Series2F0(const zcomplex& a, const zcomplex& b, const zcomplex& z, double eps, int nTerms, double fmax,
                   zcomplex* work, double& err, int& count)
{
    zcomplex* terms = workColumn(work, 1);
    zcomplex* coefs = workColumn(work, 2);
    zcomplex* xrow1 = workColumn(work, 3);
    zcomplex* xrow2 = workColumn(work, 4);
    CFConversion st;
    const int Nj = std::min(nTerms, kSeriesLen);

    err = 0.0;
    terms[1] = 1.0;
    zcomplex sum = 1.0, F = 1.0, d = 1.0, delta = 1.0;
    double aLast = 1.0;
    int j = 0;
    const double ep = eps * Nj * 10.0;
    const double ma = -nint(a.real()), mb = -nint(b.real());
    // When a or b is a non-positive integer the series ends by itself. For a = -3, ma = 3 and imax
    // is 4, the constant term and three more. A positive a gives a negative ma, so the difference
    // is large and the test fails.
    const bool finiteA = std::fabs(std::fabs(a.real()) - ma) < ep && std::fabs(a.imag()) < ep;
    const bool finiteB = std::fabs(std::fabs(b.real()) - mb) < ep && std::fabs(b.imag()) < ep;
    const bool finite = finiteA || finiteB;
    int imax = Nj;
    if (finiteA && ma >= 0) imax = std::min(static_cast<int>(ma) + 1, imax);
    if (finiteB && mb >= 0) imax = std::min(static_cast<int>(mb) + 1, imax);
    double lastSize = 1.0;
    for (int i = 2; i <= imax; ++i) {
        terms[i] = terms[i - 1] * z * (a + double(i - 2)) * (b + double(i - 2)) / double(i - 1);
        if (norm1(terms[i]) > fmax) {
            count = 0;
            goto done;
        }
        {
            const double ai = norm1(terms[i]);
            lastSize = ai;
            if (j == 0) {
                sum += terms[i];
                if (ai < norm1(sum) * eps) {
                    count = i;
                    goto done;
                }
            }
            // A terminating series is exact as a plain sum, so conversion is left out; its zero
            // terms would make the conversion break down.
            if (!finite) {
                if (j > 0 || ai > aLast || i >= Nj - 2) ++j;
                if (j > 0) {
                    int nn = i;
                    SeriesToContinuedFraction(terms, coefs, j, nn, eps, xrow1, xrow2, st);
                    if (nn < 0) {
                        count = 0;
                        goto done;
                    }
                    for (int k = std::max(j, 2); k <= i; ++k) {
                        d = 1.0 / (d * coefs[k] + 1.0);
                        delta = delta * (d - 1.0);
                        F = F + delta;
                        if (norm1(delta) < norm1(F) * eps || (delta == zcomplex(0.0) && F == zcomplex(0.0) && i >= 4)) {
                            err = norm1(F) > 0.0 ? norm1(delta) / norm1(F) : 0.0;
                            count = k;
                            return F;
                        }
                    }
                    j = i;
                }
            }
            aLast = ai;
        }
    }
    // A terminating series has succeeded by reaching its end; any other has used up its terms,
    // which the negative count reports.
    count = finite ? imax + 1 : -Nj;
done:
    if (!finite) err = lastSize / norm1(sum);
    return sum;
}

}  // namespace zrcoulomb

using namespace zrcoulomb;

// Fills F, G and their derivatives for orders lambdaMin to lambdaMin + lastOrder. Storage is
// one-based until the last loop shifts it down, so all five arrays need lastOrder + 2 elements,
// whatever kind and mode ask for. A first pass normally takes F down from the top order and H up
// from the bottom; a second, with delta = -1, reverses the ends. No jump back to pass_start is
// made with delta = -1, so there are at most two passes.
int WCLBES(const zcomplex* zArg, const zcomplex* etaArg, const zcomplex* lambdaMinArg, const int* lastOrderArg,
           zcomplex* fc, zcomplex* gc, zcomplex* fcp, zcomplex* gcp, zcomplex* sig, const int* kindArg,
           const int* modeArg, int* statusOut)
{
    const zcomplex z = *zArg;
    const int kind = *kindArg;
    const int mode = *modeArg;
    const int lastOrder = *lastOrderArg;
    if (lastOrder < 0) {  // no order asked for: nothing may be written
        *statusOut = -2;
        return 0;
    }

    // Every local of the routine; the flow below follows the steps of the
    // method with labelled jumps, so nothing may be declared past a label.
    int m = std::abs(mode) % 10;
    // The last digit selects the output: 1 gives F, G and derivatives, 2 F and G, 3 F and F', 4 F
    // alone. 0 counts as 2, and 5 to 9 become 3 when odd and 4 when even.
    if (m == 0)
        m = 2;
    else if (m >= 5)
        m = (m % 2) ? 3 : 4;
    const bool withFDeriv = (m % 2) == 1;
    int status = -2;
    zcomplex c = 1.0;
    // Modified Bessel functions are computed at x = c z with c = +i or -i, the sign chosen to keep
    // x out of the left half plane. z = 1 - 2i gives x = 2 + i, and z = 1 + 2i gives x = 2 - i.
    if (kind >= 3) c = zrI * sgn(kFMin - z.imag());
    const zcomplex xIn = c * z;
    const zcomplex eta = kind >= 1 ? zcomplex(0.0) : *etaArg;
    const bool etaNonZero = norm1(eta) > kMachEps;
    // Cylindrical functions of order nu come from the Coulomb functions with eta = 0 at order nu -
    // 1/2.
    const double d = kind >= 2 ? 0.5 : 0.0;
    const zcomplex lam0 = *lambdaMinArg - d;
    int itop = lastOrder + 1;
    const bool realEtaLam = std::fabs(eta.imag()) + std::fabs(lam0.imag()) < kMachEps;
    const bool axial = realEtaLam && std::fabs(xIn.imag()) < kMachEps * std::abs(xIn);
    // On the axis the argument is taken as real: the real forms below (the
    // conjugate pair of the second continued fraction) hold only there, and
    // an imaginary part below the rounding of the real one, if kept, can
    // pick the incoming solution and turn the result by a factor i.
    const zcomplex x = axial ? zcomplex(xIn.real(), 0.0) : xIn;
    // A negative mode asks for scaled values, with the exponential in Im x taken out; otherwise S
    // is 0 and the scaling factors below are 1.
    const double S = mode < 0 ? x.imag() : 0.0;
    const double absS = std::fabs(S);

    zcomplex xi, lnx;
    int delta = 1, ilo = 1;
    bool repeat = false, unstable = false, noCF2 = false;
    double er = kAccHalf;
    int nleft = 0, caseN = 0;
    int ncf2[3] = {0, 0, 0};
    // Shared by CF1A and Series2F0, which lay out the four columns differently. Nothing in it
    // outlives either call.
    zcomplex work[4 * (kSeriesLen + 1)];

    zcomplex lamlo, lamtop, lams, Ps, sigma, CL, theta, f, phi, F, Fp, lF, ell;
    zcomplex Blast, flo, ffirst, thetalo, p, etap, h1, h2, Flo, Hlo, Hp, H, W;
    zcomplex pr, q, gam, v2f0, rk, Df, Pfac, A, beta, alpha, Q;
    double err = 0.0, ta = 0.0, sh = 1.0, phioff = 1.0, eps2 = kMachEps, aq = 1.0, omega = 1.0;
    double e = 0.0, err2f0 = 0.0;
    int lh = 1, count = 0, count2f0 = 0, ndec = 0, hkind = 0;
    bool negOrder = false, haveH2 = false;

    // A non-finite argument, order or Coulomb parameter has no value here;
    // caught at once (the continued fractions would never converge on it).
    if (!std::isfinite(norm1(z)) || !std::isfinite(norm1(*lambdaMinArg)) || !std::isfinite(norm1(eta))) {
        status = -1;
        goto finish;
    }
    if (m <= 2 && std::abs(x) < kFMin) goto finish;
    if (std::abs(x) < kFMin) goto finish;  // z = 0 with regular values only: nothing defined
    xi = 1.0 / x;
    lnx = std::log(x);
    status = -1;

pass_start:  // step 4
    lamlo = lam0 + double(ilo - 1);
    lamtop = lam0 + double(itop - 1);
    // The order at which step 16 sums the 1F1 series. In a downward pass this is the starting
    // order, and the value is carried to lamlo by the ratio the recurrence has found.
    lams = delta > 0 ? lamtop : lamlo;
    // Either sign is valid, since Kummer's transformation exp(z) 1F1(b - a; b; -z) = 1F1(a; b; z)
    // links them.
    Ps = zrI * sgn(kMachEps - eta.imag());
    nleft = itop;
    {
        // step 5
        const zcomplex k = lamtop + 1.0;
        const zcomplex a = k - zrI * eta;
        const zcomplex b = k + zrI * eta;
        Blast = 2.0 * k;
        negOrder = nearNonPositiveInt(Blast, kAccBad);
        const zcomplex lga = CoulombLogGamma(a);
        const zcomplex lgb = !etaNonZero ? lga : (realEtaLam ? std::conj(lga) : CoulombLogGamma(b));
        // The Coulomb phase shift. For real eta and order the two log-gammas are conjugate, so one
        // evaluation serves for both, and sigma is the argument of Gamma(lambda + 1 + i eta).
        sigma = (lga - lgb) * zrI * 0.5;
        if (kind == 0) sig[itop] = sigma;
        // Logarithm of the constant in F ~ C x^(lambda+1) near the origin. For eta = 0, order 1 it
        // is ln 2 - ln 3! = ln(1/3). It has no finite value when 2 lambda + 2 is a non-positive
        // integer, so it is left out and step 6 is forced instead.
        if (!negOrder) CL = lamtop * kLn2 - zrPi / 2 * eta - CoulombLogGamma(Blast) + (lga + lgb) * 0.5;
        theta = x - eta * (lnx + kLn2) - lamtop * zrPi / 2.0 + sigma;
        ta = (a.imag() * a.imag() + b.imag() * b.imag() + std::fabs(a.real()) + std::fabs(b.real())) * 0.5;
    }
    // step 6
    if (delta < 0 || std::abs(x) >= kAsymFactor * ta || negOrder) {
        // An x in the left half plane is reflected, with eta, to the right, where the asymptotic
        // form is evaluated; the sign is put back on f.
        const double rs = sgn(x.real() + kMachEps);
        const zcomplex psi = rs > 0 ? theta : -x + eta * (std::log(-x) + kLn2) - lamtop * zrPi / 2.0 - sigma;
        f = rs * CF1A(rs * x, rs * eta, lamtop, psi, kAccHalf, kSeriesLen, kFMax, work, phi, err, count);
        lF = std::log(phi) + std::fabs(x.imag());
        if (count > 0 || (unstable && err < kAccBad)) goto start_value;
        if (negOrder && !(unstable && err > kAccBad)) {
            if (err > kAccBad) goto end_by_value;
            goto start_value;
        }
    }
    {
        // step 7
        zcomplex tk;
        int n = 0;
        if (axial) {
            double phr = 0.0, tkr = 0.0;
            const double fr = CF1(x.real(), eta.real(), lamtop.real(), kMachEps, kIterLimit, etaNonZero, kFMin, kFMax,
                                  phr, tkr, err, n);
            f = fr;
            phi = phr;
            tk = tkr;
        } else {
            f = CF1(x, eta, lamtop, kMachEps, kIterLimit, etaNonZero, kFMin, kFMax, phi, tk, err, n);
        }
        if (err > 1.0) {
            status = -1;
            goto next_pass;
        }
        if (delta > 0) {
            // Off the axis, with |x| dominating order and eta, the downward recurrence can lose F
            // to the other solution. The pass then restarts with the ends exchanged, so that F
            // begins at the lowest order.
            const bool unst = ((1.0 - eta * xi) * zrI * theta.imag() / f).real() > 0.0 && !axial &&
                              std::fabs(theta.imag()) > -std::log(kMachEps) * 0.5 &&
                              norm1(eta) + norm1(lamtop) < norm1(x);
            if (unst) {
                unstable = true;
                delta = -1;
                ilo = itop;
                itop = 1;
                er = kAccHalf;
                goto pass_start;
            }
            unstable = false;
        }
        // Correction for the part of the phi product beyond the last step of CF1. For x = 1, order
        // 0, stopping at 2k+1 = 7 gives phi = 1.105 and w = 0.092, hence F = 0.825 against sin 1 =
        // 0.841, and the gap closes as more steps are taken.
        const zcomplex w = x * x * (0.5 / tk + 1.0 / (tk * tk)) + eta * (eta - 2.0 * x) / tk;
        lF = (lamtop + 1.0) * lnx + CL - w - std::log(phi);
    }

start_value:  // step 8
    lF -= absS;
    // The clamp changes only a provisional scale: step 19 multiplies the stored values by W = Flo
    // / F. The phase must be kept, because step 14 takes the sign of Flo from F.
    lF = zcomplex(std::clamp(lF.real(), kLogFMin / 2, kLogFMax / 2), lF.imag());
    F = std::exp(lF);
    er = std::max({er, err, kMachEps * std::fabs(theta.real())});
    fc[itop] = F;
    Fp = F * f;
    if (withFDeriv) fcp[itop] = Fp;

    {
        // step 9: recurrence of F from itop towards ilo
        ell = lamtop + double(std::max(-delta, 0));
        ndec = 0;
        double sprev = std::abs(F);
        double tsig = norm1(sigma);
        int i = itop - delta;
        bool stopped = false;
        for (; delta > 0 ? i >= ilo : i <= ilo; i -= delta) {
            zcomplex Fnew, R;
            if (etaNonZero) {
                zcomplex dsig;
                if (realEtaLam) {
                    dsig = std::atan2(eta.real(), ell.real());
                    R = std::sqrt(ell.real() * ell.real() + eta.real() * eta.real());
                } else {
                    const zcomplex a = ell - zrI * eta, b = ell + zrI * eta;
                    // The logarithms diverge when ell +- i eta reaches zero, so the recurrence
                    // stops here and the orders beyond are left to the other pass.
                    if (norm1(a) < kAccRoot || norm1(b) < kAccRoot) {
                        stopped = true;
                        break;
                    }
                    Blast = b;
                    dsig = (std::log(a) - std::log(b)) * zrI * 0.5;
                    R = a * std::exp(zrI * dsig);
                }
                // Repeated subtraction has cancelled more than half of sigma, so it is computed
                // anew from log-gamma, and R is rebuilt from the same phase difference to stay
                // consistent.
                if (norm1(sigma) < tsig / 2) {
                    const double Ii = std::max(-delta, 0);
                    const zcomplex sn =
                        (CoulombLogGamma(ell + Ii - zrI * eta) - CoulombLogGamma(ell + Ii + zrI * eta)) * zrI * 0.5;
                    R = (ell - zrI * eta) * std::exp(zrI * double(delta) * (sigma - sn));
                    sigma = sn;
                    tsig = 0.0;
                } else {
                    sigma = sigma - double(delta) * dsig;
                }
                tsig = std::max(tsig, norm1(sigma));
                const zcomplex Sl = eta + ell * ell * xi;
                // S, R and P carry an extra factor ell against the usual form, so they stay finite
                // at ell = 0. There S*S - R*R falls off like ell squared, and the quotient has the
                // limit 0.
                const zcomplex Pl = norm1(ell) > kAccRoot ? (Sl * Sl - R * R) / ell : zcomplex(0.0);
                Fnew = (F * Sl + double(delta) * ell * Fp) / R;
                if (std::abs(Fnew) > kFMax) goto end_by_value;
                Fp = (Fp * Sl + double(delta) * Pl * F) / R;
                // gc and gcp serve as temporary storage for the recurrence coefficients, at the
                // index where step 20 will need them on the way back.
                if (m <= 1) gcp[i + delta] = double(delta) * Pl;
            } else {
                R = ell * xi;
                // For eta = 0 the step is F(l-1) = (l/x) F(l) + F'(l). At x = 1, l = 1: 0.3012 +
                // 0.5403 = 0.8415 = sin 1, and the next line gives 0.8415 - 0.3012 = cos 1.
                Fnew = F * R + double(delta) * Fp;
                if (std::abs(Fnew) > kFMax) goto end_by_value;
                Fp = (Fnew * R - F) * double(delta);
            }
            ndec = std::abs(Fnew) < sprev ? ndec + 1 : 0;
            F = Fnew;
            sprev = std::abs(Fnew);
            fc[i] = F;
            if (withFDeriv) fcp[i] = Fp;
            if (kind == 0) sig[i] = sigma;
            if (m <= 2) gc[i + delta] = R;
            ell = ell - double(delta);
            // F should not keep shrinking in the direction of a stable recurrence. After kDrop
            // such steps the orders from here on are given up to a pass from the other end.
            if (ndec >= kDrop && !axial && (double(delta) * lamlo.real() <= -kDrop || etaNonZero)) {
                unstable = true;
                stopped = true;
                break;
            }
        }
        if (stopped) {
            // step 10
            const int oldTop = itop;
            lamlo = ell;
            ilo = i;
            if (delta < 0) {
                status = -1;
                goto next_pass;
            }
            if (!unstable) ilo = i + 1;
            // If the decrease began almost at the start, nothing is worth keeping and the whole
            // range restarts upwards. With itop = 10, a stop at i = 5 with ndec = 5 gives 10 < 8,
            // so it restarts; a stop at i = 2 gives 7 < 8, and the upper orders are kept.
            if (!(i + ndec < itop - 2 || !unstable)) {
                delta = -1;
                ilo = oldTop;
                itop = 1;
                er = kAccHalf;
                goto pass_start;
            }
        }
    }

    // step 11
    if (F == zcomplex(0.0)) F = kMachEps;
    flo = Fp / F;
    if (delta > 0) ffirst = flo;
    // The second pass meets the first at the same order, so omega, h1, caseN and v2f0 are still
    // valid. The mismatch of the two logarithmic derivatives there goes into the error estimate.
    if (repeat) {
        er = std::max(er, norm1(flo - ffirst) / norm1(flo));
        p = zrI * omega;
        etap = eta * p;
        lh = omega > 0 ? 1 : 2;
        goto case_dispatch;
    }
    noCF2 = false;
    thetalo = x - eta * (lnx + kLn2) - lamlo * zrPi / 2.0 + sigma;
    omega = sgn(x.imag() + kMachEps);
    if (x.real() >= kNear) omega = sgn(thetalo.imag() + kMachEps);
    sh = std::exp(omega * S - absS);
    phioff = std::exp(std::min(
        2.0 * std::max({std::fabs(x.imag()), std::fabs(thetalo.imag()), 3.0 * std::fabs(lamlo.imag())}), kLogFMax));
    // Away from the axis one of the two solutions H+ and H- can be exponentially smaller than the
    // other, so CF2 is asked for more accuracy by that factor, down to the rounding limit.
    eps2 = std::max(kMachEps, kAccHalf * 0.5 / phioff);
    haveH2 = false;

    // step 12: irregular solution at lamlo
    for (int attempt = 0; attempt < 2; ++attempt) {
        p = zrI * omega;
        etap = eta * p;
        lh = omega > 0 ? 1 : 2;
        h1 = 0.0;
        aq = 1.0;
        caseN = 0;
        if (m >= 3 && std::abs(x) < 1.0) goto series_case;
        if (m < 3 && (noCF2 || (std::abs(x) < kNear && norm1(eta) * std::abs(x) < 5.0 && norm1(lamlo) < 4.0))) {
            caseN = 5;
            goto series_case;
        }
        h1 = CF2(x, eta, lamlo, p, eps2, kIterLimit, kMachEps, kAccRoot, kAccuracy, d, e, ncf2[lh]);
        // Later steps use flo - h1, so the error of h1 grows by the cancellation in that
        // difference.
        e = e * std::max(1.0, norm1(h1) / std::max(norm1(flo - h1), kMachEps));
        if (e < kAccRoot) {
            er = std::max(er, e);
            goto case_select;
        }
        noCF2 = x.real() < kNear && std::fabs(x.imag()) < -std::log(kMachEps);
        omega = -omega;
    }
    if (unstable) goto end_by_value;
    er = std::max(er, e);

case_select:  // step 13
    // aq estimates what is lost in combining H+ and H-. If that is small, both come from CF2 (case
    // 3 on the axis, 2 off it); otherwise one H is joined with a series, 2F0 in case 4 or 1F1 in
    // case 1.
    if (x.real() > kNear) aq = eps2 * phioff * norm1(h1) / std::max(std::fabs(h1.imag()), kMachEps);
    if (aq < kAccuracy) {
        caseN = axial ? 3 : 2;
    } else {
        caseN = (ncf2[1] * kGrowthRatio < kSeriesLen) ? 4 : 1;
    }

case_dispatch:
    if (caseN == 2 || caseN == 3 || caseN == -2 || caseN == -3) goto both_from_cf2;
    if (caseN == 4) goto case_2f0;
    goto series_case;

both_from_cf2:  // step 14
    if (caseN == 2 || caseN == -2) {
        if (!haveH2) {
            double e2 = 0.0;
            h2 = CF2(x, eta, lamlo, -p, eps2, kIterLimit, kMachEps, kAccRoot, kAccuracy, d, e2, ncf2[3 - lh]);
            haveH2 = true;
        }
        // With h1 = pr + p q and h2 = pr - p q, half the sum and half the difference separate the
        // two parts. On the real axis h2 is the conjugate of h1, and one CF2 call is enough.
        pr = (h2 + h1) * 0.5;
        q = (h2 - h1) * p * 0.5;
    } else {
        pr = h1.real();
        q = h1.imag();
        h2 = std::conj(h1);
    }
    {
        const zcomplex w = (h1 - flo) * (h2 - flo);
        const double sf = std::exp(-absS);
        // Steed's normalisation from the Wronskian. For eta = 0, order 0, q = 1 and flo = cot x,
        // giving 1/sqrt(cot(x)^2 + 1) = |sin x|. The square root loses the sign, which is then
        // taken from F.
        Flo = std::sqrt(q / w) * sf;
        if ((Flo / F).real() < 0.0) Flo = -Flo;
        gam = (flo - pr) / q;
        const double t = norm1(gam + p);
        aq = eps2 * std::max(t, 1.0 / t);
        Hlo = Flo * (gam + p) * (sh / (sf * sf));
        // A negative caseN means that the 1F1 series has already been tried and was worse.
        // Accepting the result then keeps steps 14 and 16 from sending control back and forth
        // without end.
        if (aq > kAccuracy && caseN > 0) goto series_case;
        if (caseN < 0) er = std::max(er, aq);
    }
    goto output;

case_2f0:  // step 15
    if (!repeat)
        v2f0 = Series2F0(etap - lamlo, etap + lamlo + 1.0, -p * xi * 0.5, kAccHalf, kSeriesLen, kFMax, work, err2f0,
                         count2f0);
    if (count2f0 <= 0) {
        Blast = etap + lamlo + 1.0;
        caseN = 1;
        goto series_case;
    }
    er = std::max(er, err2f0);
    if (std::fabs((p * thetalo).real() + omega * S) > kLogFMax) goto end_by_value;
    Hlo = v2f0 * std::exp(p * thetalo + omega * S);
    // The Wronskian gives F from H and the two logarithmic derivatives. For F = sin x and H =
    // exp(ix), (cot x - i) exp(ix) sin x = 1.
    Flo = sh / ((flo - h1) * Hlo);
    goto output;

series_case :  // step 16
{
    int ns = 0;
    const zcomplex v = Series1F1(x, eta, lams, Ps, kAccHalf, kIterLimit, 0, kFMax, kMachEps, kMachEps, e, ns);
    if (ns < 0) {
        status = -1;
        goto next_pass;
    }
    if (e > aq && aq < kAccBad) {
        caseN = axial ? -3 : -2;
        goto both_from_cf2;
    }
    er = std::max(er, e);
    if (e > kFMax) {
        status = -1;
        goto next_pass;
    }
    if (delta < 0)
        CL = lams * kLn2 - zrPi / 2 * eta - CoulombLogGamma(Blast) + CoulombLogGamma(lams + 1.0 + Ps * eta) - Ps * sigma;
    zcomplex ek = (lams + 1.0) * lnx - Ps * x + CL - absS;
    // The series is normalised at the top order. Adding log F - lF, the change found by the
    // recurrence, brings it to lamlo, and the provisional scale of F drops out.
    if (delta > 0) ek = ek - lF + std::log(F);
    if (ek.real() > kLogFMax || ek.real() < kLogFMin) goto end_by_value;
    Flo = v * std::exp(ek);
    if (caseN != 5 && caseN != 6) {
        if (m <= 2) Hlo = sh / ((flo - h1) * Flo);
        caseN = 1;
        goto output;
    }
}
    {
        // step 17: irregular solution from the origin
        if (norm1(2.0 * lamlo - nint((2.0 * lamlo).real())) < kAccRoot) caseN = 6;
        zcomplex sl = lamlo;
        const bool negative = lamlo.real() < -1.0 + kAccBad;
        // The mirrored order solves the same equation, since lambda(lambda + 1) is unchanged: 0.3
        // and -1.3 both give 0.39.
        if (caseN == 5 || negative) sl = -lamlo - 1.0;
        const zcomplex k = sl + 1.0;
        zcomplex a = k - etap;
        const zcomplex b = k + etap;
        const zcomplex B = 2.0 * k;
        zcomplex lga = CoulombLogGamma(a);
        zcomplex lgb = !etaNonZero ? lga : CoulombLogGamma(b);
        const zcomplex lgB = CoulombLogGamma(B);
        if (caseN == 6 && !negative) {
            if (nearNonPositiveInt(a, kAccuracy)) lga = lgb - 2.0 * p * sigma;
            if (nearNonPositiveInt(b, kAccuracy)) lgb = lga + 2.0 * p * sigma;
        }
        const zcomplex C = sl * kLn2 - zrPi / 2 * eta - lgB + (lga + lgb) * 0.5;
        const zcomplex dsig = (lga - lgb) * p * 0.5;
        if (caseN == 6) Ps = -p;
        const zcomplex ek = k * lnx - Ps * x + C - absS;
        const double sf = std::exp(-absS);
        zcomplex chi = 0.0;
        zcomplex v = 0.0;
        if (caseN == 5 || negative) {
            chi = sigma - dsig - (lamlo - sl) * zrPi / 2.0;
            double es = 0.0;
            v = Series1F1(x, eta, sl, Ps, kAccHalf, kIterLimit, 0, kFMax, kMachEps, kMachEps, es, ncf2[1]);
            er = std::max(er, es);
            if (caseN == 5) {
                const zcomplex Fr = v * std::exp(ek);
                const zcomplex F1 = std::exp(p * chi) * Flo;
                Hlo = F1 - Fr;
                // H is a difference of two regular solutions divided by sin(chi); what cancels in
                // that difference is charged to the error estimate.
                er = std::max(er, kAccHalf * std::max(norm1(F1), norm1(Fr)) / norm1(Hlo));
                Hlo = Hlo / std::sin(chi) * (sh / (sf * sf));
                h1 = flo - sh / (Flo * Hlo);
                goto output;
            }
        }
        // case 6: logarithmic expansion
        const zcomplex rl = B - 1.0;
        const int N = static_cast<int>(nint(rl.real()));
        const zcomplex zl = lnx + kLn2 - p * zrPi / 2.0;
        chi = chi + p * thetalo + omega * S + b * zl;
        a = 1.0 - a;
        // Here 1/Gamma(a) is zero, so the logarithmic part vanishes and only the finite sum of N
        // terms remains.
        if (nearNonPositiveInt(a, kAccuracy)) {
            Hlo = 0.0;
        } else {
            if (delta > 0 && !negative) v = Flo * std::exp(-ek);
            double es = 0.0;
            int ns2 = 0;
            const zcomplex s2 = Series1F1(x, eta, sl, -p, kAccHalf, kIterLimit, 2, kFMax, kMachEps, kMachEps, es, ns2);
            const double sgnN = ((N + 1) % 2 == 0) ? 1.0 : -1.0;
            Hlo = std::exp(chi - lgB - CoulombLogGamma(a)) * sgnN * (v * zl + s2);
            er = std::max(er, es);
        }
        if (N > 0) {
            double es = 0.0;
            int ns3 = 0;
            const zcomplex s3 = Series1F1(x, eta, -sl - 1.0, -p, 0.0, N, 0, kFMax, kMachEps, kMachEps, es, ns3);
            Hlo = Hlo + std::exp(chi + CoulombLogGamma(rl) - lgb - rl * zl) * s3;
        }
        er = std::max(er, 2.0 * std::abs(B - nint(B.real())));
        h1 = flo - sh / (Flo * Hlo);
    }

output:  // step 18
    hkind = (std::abs(mode) / 10) % 10;
    if (kind >= 3) hkind = (c.imag() > 0) ? 1 : 2;
    Pfac = hkind == 1 ? zrI : (hkind == 2 ? -zrI : zcomplex(1.0));
    // H found above equals G + p F, so -p takes F out again and leaves G. A request for G + iF
    // adds i: with p = i nothing is left to add, while with p = -i the coefficient is 2i.
    Df = -p;
    if (hkind >= 1) Df += Pfac;
    if (norm1(Df) < kAccRoot) Df = 0.0;
    alpha = kind <= 0 ? zcomplex(0.0) : (kind == 1 ? xi : xi * 0.5);
    if (kind <= 0) {
        beta = 1.0;
    } else if (kind == 1) {
        beta = xi;
    } else {
        // The factor sqrt(2/(pi x)) turns F into J, as in J(1/2) = sqrt(2/(pi x)) sin x. alpha
        // supplies the derivative of this factor in F', and c the chain rule from x back to z.
        beta = std::sqrt(xi / (zrPi / 2));
        if (beta.real() < 0.0) beta = -beta;
    }
    A = kind <= 0 ? zcomplex(1.0) : -Pfac * beta;
    if (kind >= 3) {
        const zcomplex P3 = std::exp((lamlo + d) * (zrPi / 2) * c);
        A = beta * (zrPi / 2) * P3;
        beta = beta / P3;
        Q = c * double(delta);
    }
    if (hkind == 0) {
        const double t = absS + omega * S;
        rk = t < kLogFMax ? std::exp(-t) : 0.0;
    } else {
        const double t = absS + Pfac.imag() * S;
        if (norm1(Df) > kAccRoot && t > kLogFMax) goto end_by_value;
        if (norm1(Df) > kAccRoot) Df = Df * std::exp(t);
        const double s2 = 2.0 * (lh - hkind) * S;
        if (s2 > kLogFMax) goto end_by_value;
        rk = s2 > kLogFMin ? std::exp(s2) : 0.0;
    }
    // step 19
    W = Flo / F;
    if (std::log(norm1(W)) + std::log(norm1(fc[ilo])) < kLogFMin) goto end_by_value;
    if (m <= 2) {
        Hp = Hlo * h1;
        if (norm1(Hp) < kFMin || norm1(Hlo) < kFMin) goto end_by_value;
    }
    H = Hlo;
    // step 20: final sweep
    for (int i = ilo; delta > 0 ? i <= itop : i >= itop; i += delta) {
        const zcomplex Fv = W * fc[i];
        if (norm1(Fv) < kFMin) goto end_by_value;
        zcomplex Fpv = 0.0;
        if (withFDeriv) Fpv = W * fcp[i];
        fc[i] = TidyComplex(beta * Fv, kAccuracy);
        if (withFDeriv) fcp[i] = TidyComplex(beta * (Fpv - alpha * Fv) * c, kAccuracy);
        if (m <= 2) {
            // At ilo, H and Hp come straight from step 19; from the next order on they are
            // recurred in the direction delta, opposite to that of F.
            if (i != ilo) {
                ell = ell + double(delta);
                const zcomplex elld = ell * double(delta);
                // gc[i] and gcp[i] still hold the coefficients saved by step 9, so they must be
                // read before the results are written over them below.
                const zcomplex R = gc[i];
                zcomplex Hnew;
                if (etaNonZero) {
                    const zcomplex Sl = eta + ell * ell * xi;
                    const zcomplex Pl =
                        m == 1 ? gcp[i] : (norm1(ell) > kAccRoot ? (Sl * Sl - R * R) / elld : zcomplex(0.0));
                    Hnew = (Sl * H - elld * Hp) / R;
                    Hp = (Sl * Hp - Pl * H) / R;
                } else {
                    Hnew = R * H - Hp * double(delta);
                    Hp = (H - R * Hnew) * double(delta);
                }
                H = Hnew;
                if (norm1(H) > kFMax) goto end_by_value;
            }
            const zcomplex g = A * (rk * H + Df * Fv);
            // A combination with the regular solution (the other Hankel
            // function, or G from H) loses what it cancels.
            if (Df != zcomplex(0.0)) {
                const double parts = std::abs(rk * H) + std::abs(Df * Fv);
                const double sum = std::abs(rk * H + Df * Fv);
                er = std::max(er, sum > 0.0 ? kMachEps * parts / sum : 1.0);
            }
            if (m == 1) gcp[i] = TidyComplex((A * (rk * Hp + Df * Fpv) - alpha * g) * c, kAccuracy);
            gc[i] = TidyComplex(g, kAccuracy);
            if (kind >= 3) A = A * Q;
        }
        if (kind >= 3) beta = -beta * Q;
        // Counts the orders not yet delivered. With itop = 5, completing i = 3 leaves 2, and a
        // jump to step 21 from there in a downward pass gives status 2.
        nleft = std::min(nleft, (itop - i) * delta);
    }

end_by_value:  // step 21
    status = (delta > 0 || nleft == 0) ? nleft : -3;

next_pass:  // step 22
    // Orders below ilo remain after a stopped pass and are fetched from the lowest one upwards.
    // After an instability ilo itself is done again as the matching point; after a stop at ell +-
    // i eta = 0 the new pass ends one below it.
    if (delta > 0 && ilo != 1) {
        delta = -1;
        repeat = unstable;
        ilo = unstable ? std::min(ilo, itop) : std::min(ilo - 1, itop);
        itop = 1;
        goto pass_start;
    }
    // Callers take status 0 to mean full accuracy: a result whose estimated
    // error exceeds what they are promised is returned, but flagged.
    // (the phase of an oscillating solution is known only to the rounding
    // of the argument, about eps |x|: no method does better, so that part
    // of the estimate is allowed for)
    // (Coulomb kinds keep the promise itself as the bound: measured at
    // eta != 0 the estimate is not as short of the true error)
    if (status >= 0 && er > (kind >= 1 ? kTrusted : 1e-12) + 2.0 * kMachEps * std::abs(x)) status = -4;

finish:
    // Moves the one-based results to the zero-based positions the caller reads. It must run
    // upwards, as each element is read before the next step overwrites it.
    for (int i = 1; i <= lastOrder + 1; ++i) {
        fc[i - 1] = fc[i];
        gc[i - 1] = gc[i];
        fcp[i - 1] = fcp[i];
        gcp[i - 1] = gcp[i];
        sig[i - 1] = sig[i];
    }
    *statusOut = status;
    return 0;
}

// Same computation for callers that pass a trailing flag, which has no effect here.
int WCLBES(const zcomplex* z, const zcomplex* eta, const zcomplex* lambdaMin, const int* lastOrder, zcomplex* fValues,
           zcomplex* gValues, zcomplex* fDerivs, zcomplex* gDerivs, zcomplex* phases, const int* kind, const int* mode,
           int* status, const int* /*printFlag*/)
{
    return WCLBES(z, eta, lambdaMin, lastOrder, fValues, gValues, fDerivs, gDerivs, phases, kind, mode, status);
}
