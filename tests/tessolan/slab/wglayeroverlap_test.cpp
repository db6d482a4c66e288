// The layer overlap integral against an independent quadrature of the two
// fields, built in the test from their face values, and against published
// closed-form values of simple integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tessolan/slab/wglayeroverlap.h"

namespace {

using Cx = std::complex<double>;

// f(x) = A cos(K x) + B sin(K x) / K with K^2 = q, the solution of
// f'' = -q f with f(0) = A, f'(0) = B (the line A + B x at q = 0).
struct Field {
    Cx q, A, B;
    Cx value(Cx x) const
    {
        if (q == Cx(0.0)) return A + B * x;
        const Cx K = std::sqrt(q);
        return A * std::cos(K * x) + B * std::sin(K * x) / K;
    }
    Cx deriv(Cx x) const
    {
        if (q == Cx(0.0)) return B;
        const Cx K = std::sqrt(q);
        return -A * K * std::sin(K * x) + B * std::cos(K * x);
    }
};

// Gauss-Legendre nodes and weights on [0, 1].
void GaussLegendre(int n, std::vector<double>& x, std::vector<double>& w)
{
    x.resize(n);
    w.resize(n);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(M_PI * (i + 0.75) / (n + 0.5)), dp = 0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = 0;
            for (int k = 1; k <= n; ++k) {
                const double p2 = p1;
                p1 = p0;
                p0 = ((2.0 * k - 1) * z * p1 - (k - 1.0) * p2) / k;
            }
            dp = n * (z * p0 - p1) / (z * z - 1);
            const double dz = p0 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-16) break;
        }
        x[i] = (1 - z) / 2;
        w[i] = 1 / ((1 - z * z) * dp * dp);
    }
}

// integral over [0, t] of f1 f2 along the straight path from 0 to t
// (t may be complex), composite 20-point rule on 16 panels.
Cx Quadrature(const Field& f1, const Field& f2, Cx t)
{
    std::vector<double> x, w;
    GaussLegendre(20, x, w);
    const int panels = 16;
    Cx sum = 0;
    for (int p = 0; p < panels; ++p)
        for (size_t i = 0; i < x.size(); ++i) {
            const Cx s = t * ((p + x[i]) / panels);
            sum += w[i] * f1.value(s) * f2.value(s);
        }
    return sum * t / double(panels);
}

Cx Integral(const Field& f1, const Field& f2, Cx t, bool closedForms)
{
    Cx I;
    LayerOverlapIntegral(I, t, f1.q, f2.q, f1.A, f1.B, f1.value(t), f1.deriv(t), f2.A, f2.B, f2.value(t), f2.deriv(t),
                         closedForms);
    return I;
}

double RealIntegral(const Field& f1, const Field& f2, double t, bool closedForms)
{
    double I = 0;
    LayerOverlapIntegral(I, t, f1.q.real(), f2.q.real(), f1.A.real(), f1.B.real(), f1.value(t).real(),
                         f1.deriv(t).real(), f2.A.real(), f2.B.real(), f2.value(t).real(), f2.deriv(t).real(),
                         closedForms);
    return I;
}

const double kPi2 = M_PI * M_PI;

TEST(LayerOverlap, RealFieldsMatchQuadratureAndKnownValues)
{
    // known = 0: no closed-form literal, quadrature only.
    const struct {
        const char* name;
        double t;
        Field f1, f2;
        bool closedForms;
        double known;
    } rows[] = {
        {"two straight lines", 1, {0, 0, 1}, {0, 0, 1}, true, 1.0 / 3.0},
        {"sin x sin x (equal kappa)", 1, {1, 0, 1}, {1, 0, 1}, true, 0.27267564329357958},
        {"sin x sin 2x (Wronskian)", 1, {1, 0, 1}, {4, 0, 2}, true, 0.39721549106063705},
        {"sin x sin 2x, general form", 1, {1, 0, 1}, {4, 0, 2}, false, 0.39721549106063705},
        {"cos pi x, resonant partner", 1, {kPi2, 1, 0}, {kPi2 + 0.05, 1, 0}, true, 0.50062638794578958},
        {"cosh 2x sinh x (evanescent)", 1, {-4, 1, 0}, {-1, 0, 1}, true, 1.2397366818886724},
        {"sin x sin sqrt(1.05) x, no closed forms",
         1,
         {1, 0, 1},
         {1.05, 0, std::sqrt(1.05)},
         false,
         0.27800355278714154},
        {"near-equal kappa, closed forms fall through", 0.8, {2, 0.3, 1}, {2 + 1e-9, -0.2, 0.7}, true, 0},
        {"both resonant, general form", 1, {kPi2, 0.4, 1}, {kPi2 + 1e-8, 1, -0.3}, false, 0},
        {"one field straight (K exactly 0)", 1.2, {0, 1, 0.5}, {0.05, 0.2, 1}, false, 0},
        {"mixed oscillating and evanescent", 0.5, {0.1, 1, 0.2}, {-0.1, 0.3, 1}, false, 0},
        {"thick evanescent layer", 3, {-2, 1, -std::sqrt(2.0)}, {-2.05, 1, -1.4}, true, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const double I = RealIntegral(r.f1, r.f2, r.t, r.closedForms);
        const double ref = Quadrature(r.f1, r.f2, r.t).real();
        EXPECT_NEAR(I, ref, 1e-12 * std::fabs(ref) + 1e-15);
        if (r.known != 0) {
            EXPECT_NEAR(I, r.known, 1e-12 * std::fabs(r.known));
        }
    }
}

TEST(LayerOverlap, ComplexFieldsAndStretchedThicknessMatchQuadrature)
{
    const struct {
        const char* name;
        Cx t;
        Field f1, f2;
        bool closedForms;
    } rows[] = {
        {"lossy layer", 0.7, {Cx(2, 0.3), 1, Cx(0.1, 0.2)}, {Cx(1.5, 0.1), Cx(0.5, -0.1), 1}, true},
        {"lossy, near-equal kappa", 1.1, {Cx(3, 0.01), 1, 0}, {Cx(3, 0.0100001), 1, 0.2}, false},
        {"gain and loss", 0.9, {Cx(1, -0.2), 0.3, 1}, {Cx(1.2, 0.2), 1, 0}, false},
        {"stretched (pml) thickness", Cx(0.6, 0.6), {Cx(2, 0), 1, 0.5}, {Cx(2.02, 0), 0.5, 1}, true},
        {"leaky field, negative real kappa^2", 0.8, {Cx(-1, 0.5), 1, 1}, {Cx(-1.05, 0.4), 1, -1}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Cx I = Integral(r.f1, r.f2, r.t, r.closedForms);
        const Cx ref = Quadrature(r.f1, r.f2, r.t);
        EXPECT_NEAR(std::abs(I - ref), 0, 1e-12 * std::abs(ref));
    }
}

TEST(LayerOverlap, ClosedFormsKeepTheirCancellationBounded)
{
    // Just above the closed forms' threshold the Wronskian divides by a
    // small d: the loss of digits stays below eps / (d t^2) ~ 1e-9.
    const Field f1{Cx(3, 0.01), 1, 0}, f2{Cx(3, 0.0100001), 1, 0.2};
    const Cx t = 1.1;
    const Cx ref = Quadrature(f1, f2, t);
    EXPECT_NEAR(std::abs(Integral(f1, f2, t, true) - ref), 0, 1e-7 * std::abs(ref));
    EXPECT_NEAR(std::abs(Integral(f1, f2, t, false) - ref), 0, 1e-12 * std::abs(ref));
}

TEST(LayerOverlap, ResonantFormAgreesWithWronskianForm)
{
    // q1 = (pi / t)^2 puts sin(K1 t) at zero: the face expansions must give
    // what the Wronskian form gives when the pair is far enough apart.
    const double t = 1.3;
    const Field f1{kPi2 / (t * t), 0.7, 0.4};
    for (double dq : {0.02, 0.05, 0.09}) {
        SCOPED_TRACE(dq);
        const Field f2{kPi2 / (t * t) + dq, -0.3, 1};
        const double general = LayerOverlapGeneral(t, f1.q.real(), f2.q.real(), 0.7, 0.4, f1.value(t).real(),
                                                   f1.deriv(t).real(), -0.3, 1, f2.value(t).real(), f2.deriv(t).real());
        const double W = (f1.value(t).real() * f2.deriv(t).real() - f1.deriv(t).real() * f2.value(t).real()) -
                         (0.7 * 1 - 0.4 * -0.3);
        EXPECT_NEAR(general, W / (f1.q.real() - f2.q.real()), 1e-11);
    }
}

TEST(LayerOverlap, SineKernelsAtTheirLimits)
{
    // Both wave numbers zero: the kernels' limits t/3 and t/6.
    EXPECT_NEAR(SineKernelSame(0.0, 0.0, 0.0, 2.0).real(), 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(SineKernelCross(0.0, 0.0, 0.0, 2.0).real(), 2.0 / 6.0, 1e-15);
    // Equal wave numbers: integral of sin^2(K x) over [0, t] / sin^2(K t).
    const double K = 1.1, t = 0.9;
    const double same = (t / 2 - std::sin(2 * K * t) / (4 * K)) / (std::sin(K * t) * std::sin(K * t));
    EXPECT_NEAR(SineKernelSame(K, K, 0.0, t).real(), same, 1e-13);
    const double cross = (std::sin(K * t) / (2 * K) - t * std::cos(K * t) / 2) / (std::sin(K * t) * std::sin(K * t));
    EXPECT_NEAR(SineKernelCross(K, K, 0.0, t).real(), cross, 1e-13);
}

}  // namespace
