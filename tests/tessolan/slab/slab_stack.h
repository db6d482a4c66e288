// Stacks of isotropic layers for the slab finder's tests, and the
// references they are checked against: the transfer matrix of
// (phi, phi'/w) through a layer (w = eps for TM, 1 for TE), carried
// through a stack or multiplied out over a period, and the roots of a
// characteristic function by sign changes on a fine grid and bisection,
// independent of the search's own shooting.
#ifndef TESTS_TESSOLAN_SLAB_SLAB_STACK_H
#define TESTS_TESSOLAN_SLAB_SLAB_STACK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace slabstack {

const double kLambda = 1.55;
const double kK02 = std::pow(2 * M_PI / kLambda, 2);

struct Layer {
    double eps, d;
};

// The stack between walls of type bc, with exact permittivities (not the
// square of a rounded index); a negative permittivity keeps its sign.
inline void MakeStack(wgSlabWG& s, const std::vector<Layer>& layers, int bc = WGBC_METAL)
{
    for (const Layer& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(std::fabs(l.eps)));
        s.AppendLayer(w);
    }
    s.botBC.type = bc;
    s.topBC.type = bc;
    s.Prepare(kLambda);
    for (size_t i = 0; i < layers.size(); ++i)
        s.layer(int(i) + 1).eps = CStensor(std::complex<double>(layers[i].eps, 0));
}

// A layer of k^2 = q and thickness d: c = cos(k d), s1 = sin(k d) / k and
// s2 = -k sin(k d), continued to cosh, sinh / g and g sinh where q < 0.
inline void LayerParts(double q, double d, double& c, double& s1, double& s2)
{
    if (q > 0) {
        const double k = std::sqrt(q);
        c = std::cos(k * d);
        s1 = std::sin(k * d) / k;
        s2 = -k * std::sin(k * d);
    } else {
        const double g = std::sqrt(-q);
        c = std::cosh(g * d);
        s1 = g == 0 ? d : std::sinh(g * d) / g;
        s2 = g * std::sinh(g * d);
    }
}

// (phi, phi' / w) carried through the stack; the pair is rescaled as it
// goes (only its direction matters for a root) unless keepScale.
inline void Carry(const std::vector<Layer>& st, double b2, bool tm, double& v, double& u, bool keepScale = false)
{
    for (const Layer& l : st) {
        const double w = tm ? l.eps : 1.0;
        double c, s1, s2;
        LayerParts(kK02 * l.eps - b2, l.d, c, s1, s2);
        const double nv = c * v + s1 * w * u, nu = s2 / w * v + c * u;
        const double m = keepScale ? 1.0 : std::max(std::fabs(nv), std::fabs(nu));
        v = nv / m;
        u = nu / m;
    }
}

// Trace of the period's transfer matrix: a periodic mode (Bloch phase 0)
// lies where it equals 2.
inline double PeriodTrace(const std::vector<Layer>& st, double b2, bool tm)
{
    double a = 1, b = 0, c = 0, d = 1;
    Carry(st, b2, tm, a, b, true);
    Carry(st, b2, tm, c, d, true);
    return a + d;
}

// The sign changes of f on n steps from hi down to lo, each bisected: the
// roots in descending order.
inline std::vector<double> Roots(const std::function<double(double)>& f, double hi, double lo, int n)
{
    std::vector<double> r;
    double xp = hi, fp = f(xp);
    for (int k = 1; k <= n; ++k) {
        const double x = hi - (hi - lo) * k / n, fx = f(x);
        if ((fx > 0) != (fp > 0)) {
            double a = x, b = xp;
            for (int it = 0; it < 200; ++it) {
                const double m = 0.5 * (a + b);
                ((f(m) > 0) == (fx > 0) ? a : b) = m;
            }
            r.push_back(0.5 * (a + b));
        }
        xp = x;
        fp = fx;
    }
    return r;
}

// Every mode of the stack above lo is found, without error, at the
// reference values ref (descending), each within rel of max(1, |value|).
inline void ExpectModes(const wgSlabWG& s, bool tm, double lo, const std::vector<double>& ref, double rel = 1e-8)
{
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, tm ? 2 : 1, 0, 1e50, lo);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), int(ref.size()));
    for (int i = 1; i <= out.get_dim(); ++i)
        EXPECT_NEAR(out[i].bsq.real(), ref[size_t(i - 1)], rel * std::max(1.0, std::fabs(ref[size_t(i - 1)]))) << i;
}

// Simpson's rule of a b / w layer by layer, npts (odd) points in each
// layer, w = eps22 for TM and 1 for TE; the fields are taken as built.
// Inner points only see their layer; the ends take the limit from inside.
inline double SimpsonOverlap(const wgSlabWG& s, const wgSwgModeR& a, const wgSwgModeR& b, bool tm, int npts)
{
    double total = 0, bottom = 0;
    for (int layer = 1; layer <= s.nLayers(); ++layer) {
        const double d = s.layer(layer).size.GetValue();
        const double w = tm ? s.layer(layer).eps.yy.real() : 1.0;
        const double h = d / (npts - 1);
        double sum = 0;
        for (int k = 0; k < npts && d > 0; ++k) {
            const double x = bottom + (k == 0 ? 1e-13 : k == npts - 1 ? d - 1e-13 : k * h);
            double va = 0, da = 0, vb = 0, db = 0;
            swg::GetField(a, s, x, va, da);
            swg::GetField(b, s, x, vb, db);
            const double c = (k == 0 || k == npts - 1) ? 1 : (k % 2 ? 4 : 2);
            sum += c * va * vb / w;
        }
        total += sum * h / 3;
        bottom += d;
    }
    return total;
}

// Each test starts and ends with no error pending.
class ErrorsCleared : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

}  // namespace slabstack

#endif
