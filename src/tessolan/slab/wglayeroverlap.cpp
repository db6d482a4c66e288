#include "tessolan/slab/wglayeroverlap.h"

#include <cmath>

#include "zrcore/base/zrerror.h"

namespace {

using Cx = std::complex<double>;

// Size of a quantity: |x| for a real one, |Re| + |Im| for a complex one
// (cheaper than the modulus and as good for thresholds).
double Size(double x) { return std::fabs(x); }
double Size(const Cx& z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

Cx Cot(const Cx& z) { return std::cos(z) / std::sin(z); }
Cx Csc(const Cx& z) { return 1.0 / std::sin(z); }

// The result type's share of a complex value: the real build keeps the
// real part (its fields are real, so the imaginary part is rounding).
double Take(const Cx& z, double) { return z.real(); }
Cx Take(const Cx& z, const Cx&) { return z; }

// sin(K t) is too near zero to divide by.
bool Resonant(const Cx& kt)
{
    if (kt.imag() > 1e-5 || kt.real() < 1e-5) return false;
    const double r = std::fmod(kt.real(), M_PI);
    return r < 1e-5 || r > M_PI - 1e-5;
}

// sin(s u)/s and (1 - cos(s u))/s with their limits at small s.
Cx C(const Cx& s, const Cx& u)
{
    if (s == Cx(0.0)) return u;
    return std::sin(s * u) / s;
}
Cx E(const Cx& s, const Cx& u)
{
    if (Size(s) <= 1e-8) return s * u * u / 2.0;
    return (1.0 - std::cos(s * u)) / s;
}

// Both phases small: the kernels from the power series of sin(K x) / K =
// sum_i (-K^2)^i x^(2i+1) / (2i+1)!, which neither divides by the small
// difference of the two wave numbers nor by K.  cross selects the kernel of
// sin(K1 (t - x)) sin(K2 x), whose moments are Beta integrals.
constexpr int kSeriesTerms = 6;
constexpr double kSeriesPhase2 = 1e-2;  // |K t|^2 below which the series is used

bool SeriesRange(const Cx& kt1, const Cx& kt2)
{
    return std::norm(kt1) < kSeriesPhase2 && std::norm(kt2) < kSeriesPhase2;
}

Cx SeriesKernel(const Cx& K1, const Cx& K2, const Cx& t, bool cross)
{
    const Cx p1 = -K1 * K1 * t * t, p2 = -K2 * K2 * t * t;  // per-term factors, scaled by t^2
    double fact[2 * kSeriesTerms + 2];
    fact[0] = 1;
    for (int k = 1; k < 2 * kSeriesTerms + 2; ++k) fact[k] = fact[k - 1] * k;
    Cx c1[kSeriesTerms], c2[kSeriesTerms];
    Cx a1 = 1.0, a2 = 1.0, s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < kSeriesTerms; ++i) {
        c1[i] = a1 / fact[2 * i + 1];
        c2[i] = a2 / fact[2 * i + 1];
        s1 += c1[i];
        s2 += c2[i];
        a1 *= p1;
        a2 *= p2;
    }
    // int_0^t x^(2i+1) x^(2j+1) = t^(2i+2j+3) / (2i+2j+3); the cross moment is
    // t^(2i+2j+3) (2i+1)! (2j+1)! / (2i+2j+3)!.  Both carry t^3 against the
    // t^2 of s1(t) s2(t).
    Cx num = 0.0;
    for (int i = 0; i < kSeriesTerms; ++i)
        for (int j = 0; i + j < kSeriesTerms; ++j) {
            const double m =
                cross ? fact[2 * i + 1] * fact[2 * j + 1] / fact[2 * i + 2 * j + 3] : 1.0 / (2 * i + 2 * j + 3);
            num += c1[i] * c2[j] * m;
        }
    return t * num / (s1 * s2);
}

template <class T>
Cx KernelSame(const Cx& K1, const Cx& K2, const T& d, const T& tt)
{
    const Cx t(tt);
    const Cx kt1 = K1 * t, kt2 = K2 * t;
    if (SeriesRange(kt1, kt2)) return SeriesKernel(K1, K2, t, false);
    const Cx S = K1 + K2, D = K1 - K2;
    const bool dSmall = Size(D * t) < 1e-5, sSmall = Size(S * t) < 1e-5;
    // Wave numbers of equal size need not be equal: K and iK (an oscillating
    // and an evanescent field) are far apart, and only the difference form
    // is right for them.
    if (std::fabs(Size(kt1) - Size(kt2)) > 1e-5 || (!dSmall && !sSmall)) {
        const Cx a = K2 == Cx(0.0) ? 1.0 / t : K2 * Cot(kt2);
        const Cx b = K1 == Cx(0.0) ? 1.0 / t : K1 * Cot(kt1);
        return (a - b) / Cx(d);
    }
    if (dSmall != sSmall) {
        const Cx K = (dSmall ? S : D) / 2.0;
        const Cx csc = Csc(K * t);
        return t / 2.0 * csc * csc - Cot(K * t) / (2.0 * K);
    }
    return t / 3.0;
}

template <class T>
Cx KernelCross(const Cx& K1, const Cx& K2, const T& d, const T& tt)
{
    const Cx t(tt);
    const Cx kt1 = K1 * t, kt2 = K2 * t;
    if (SeriesRange(kt1, kt2)) return SeriesKernel(K1, K2, t, true);
    const Cx S = K1 + K2, D = K1 - K2;
    const bool dSmall = Size(D * t) < 1e-5, sSmall = Size(S * t) < 1e-5;
    // Wave numbers of equal size need not be equal: K and iK (an oscillating
    // and an evanescent field) are far apart, and only the difference form
    // is right for them.
    if (std::fabs(Size(kt1) - Size(kt2)) > 1e-5 || (!dSmall && !sSmall)) {
        const Cx a = K1 == Cx(0.0) ? 1.0 / t : K1 * Csc(kt1);
        const Cx b = K2 == Cx(0.0) ? 1.0 / t : K2 * Csc(kt2);
        return (a - b) / Cx(d);
    }
    if (dSmall != sSmall) {
        const Cx K = (dSmall ? S : D) / 2.0;
        return (1.0 / (2.0 * K) - t / 2.0 * Cot(K * t)) * Csc(K * t);
    }
    return t / 6.0;
}

template <class T>
T Wronskian(const T& A1, const T& B1, const T& F1, const T& G1, const T& A2, const T& B2, const T& F2, const T& G2)
{
    return (F1 * G2 - G1 * F2) - (A1 * B2 - B1 * A2);
}

template <class T>
T General(const T& t, const T& q1, const T& q2, const T& A1, const T& B1, const T& F1, const T& G1, const T& A2,
          const T& B2, const T& F2, const T& G2)
{
    const T d = q1 - q2;
    if (Size(d * t * t) > 0.1) return Wronskian(A1, B1, F1, G1, A2, B2, F2, G2) / d;
    // A negative kappa^2 gives an imaginary K: the forms below turn hyperbolic.
    const Cx K1 = std::sqrt(Cx(q1)), K2 = std::sqrt(Cx(q2));
    const Cx ct(t);
    if (!Resonant(K1 * ct) && !Resonant(K2 * ct)) {
        // f(x) = (f(0) sin(K (t - x)) + f(t) sin(K x)) / sin(K t)
        const Cx I =
            Cx(A1 * A2 + F1 * F2) * KernelSame(K1, K2, d, t) + Cx(F1 * A2 + A1 * F2) * KernelCross(K1, K2, d, t);
        return Take(I, T());
    }
    // f(x) = f(0) cos(K x) + f'(0) sin(K x) / K over the lower half, the same
    // from the upper face over the upper half.
    const Cx S = K1 + K2, D = K1 - K2, h = ct / 2.0, mh = -h;
    const Cx a1(A1), b1(B1), f1(F1), g1(G1), a2(A2), b2(B2), f2(F2), g2(G2);
    const Cx kk = K1 * K2;
    const Cx twoI = (a1 * a2 + b1 * b2 / kk) * C(D, h) + (a1 * a2 - b1 * b2 / kk) * C(S, h) +
                    (b1 * a2 / K1 + a1 * b2 / K2) * E(S, h) + (b1 * a2 / K1 - a1 * b2 / K2) * E(D, h) -
                    (f1 * f2 + g1 * g2 / kk) * C(D, mh) - (f1 * f2 - g1 * g2 / kk) * C(S, mh) -
                    (g1 * f2 / K1 + f1 * g2 / K2) * E(S, mh) - (g1 * f2 / K1 - f1 * g2 / K2) * E(D, mh);
    return Take(twoI / 2.0, T());
}

template <class T>
void Integral(T& I, const T& t, const T& q1, const T& q2, const T& A1, const T& B1, const T& F1, const T& G1,
              const T& A2, const T& B2, const T& F2, const T& G2, bool closedForms)
{
    if (closedForms) {
        const T d = q1 - q2;
        const T v = (q1 + q2) / 2.0;
        if (Size(d * t * t) > 1e-7) {
            I = Wronskian(A1, B1, F1, G1, A2, B2, F2, G2) / d;
            return;
        }
        if (Size(v * t * t) <= 1e-7) {
            // Both fields are straight lines across the layer.
            I = t * ((2.0 * A2 + F2) * A1 + (2.0 * F2 + A2) * F1) / 6.0;
            return;
        }
        if (d == T(0.0)) {
            I = (A1 * B2 + B1 * A2 - F1 * G2 - G1 * F2) / (4.0 * v) + t * (G1 * G2 / v + F1 * F2) / 2.0;
            return;
        }
    }
    I = General(t, q1, q2, A1, B1, F1, G1, A2, B2, F2, G2);
}

}  // namespace

void LayerOverlapIntegral(double& I, double t, double q1, double q2, double A1, double B1, double F1, double G1,
                          double A2, double B2, double F2, double G2, bool closedForms)
{
    Integral(I, t, q1, q2, A1, B1, F1, G1, A2, B2, F2, G2, closedForms);
}

void LayerOverlapIntegral(Cx& I, Cx t, Cx q1, Cx q2, Cx A1, Cx B1, Cx F1, Cx G1, Cx A2, Cx B2, Cx F2, Cx G2,
                          bool closedForms)
{
    Integral(I, t, q1, q2, A1, B1, F1, G1, A2, B2, F2, G2, closedForms);
}

double LayerOverlapGeneral(double t, double q1, double q2, double A1, double B1, double F1, double G1, double A2,
                           double B2, double F2, double G2)
{
    return General(t, q1, q2, A1, B1, F1, G1, A2, B2, F2, G2);
}

Cx LayerOverlapGeneral(Cx t, Cx q1, Cx q2, Cx A1, Cx B1, Cx F1, Cx G1, Cx A2, Cx B2, Cx F2, Cx G2)
{
    return General(t, q1, q2, A1, B1, F1, G1, A2, B2, F2, G2);
}

Cx SineKernelSame(Cx K1, Cx K2, double d, double t) { return KernelSame(K1, K2, d, t); }
Cx SineKernelSame(Cx K1, Cx K2, Cx d, Cx t) { return KernelSame(K1, K2, d, t); }
Cx SineKernelCross(Cx K1, Cx K2, double d, double t) { return KernelCross(K1, K2, d, t); }
Cx SineKernelCross(Cx K1, Cx K2, Cx d, Cx t) { return KernelCross(K1, K2, d, t); }

void ReportZeroBetaOverlap()
{
    zrerr().set(
        "Overlap matrix calculation failed - beta of a 1d mode was zero\n"
        "This typically occurs in a slice with completely flat index profile\n"
        "Try changing:\n"
        "1 - slice height\n"
        "2 - the top or bottom boundary condition\n"
        "3 - adding a small layer of different refractive index\n");
}
