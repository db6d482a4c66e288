// Random stacks of a few materials against their transfer matrices: the
// modes between walls are the zeros of the field (or its derivative) shot
// from one wall to the other, the modes of a periodic stack the values
// where the period's trace is 2.  The references are found by sign changes
// on a fine grid and bisection, independent of the search's own shooting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace randomstacks {

const double kLambda = 1.55;
const double kK02 = std::pow(2 * M_PI / kLambda, 2);

struct Layer {
    double eps, d;
};

// (phi, phi' / w) carried through the stack, w = eps for TM and 1 for TE;
// the pair is rescaled as it goes (only its direction matters for a root).
void Carry(const std::vector<Layer>& st, double b2, bool tm, double& v, double& u, bool keepScale = false)
{
    for (const Layer& l : st) {
        const double w = tm ? l.eps : 1.0, k2 = kK02 * l.eps - b2;
        double c, s1, s2;
        if (k2 > 0) {
            const double k = std::sqrt(k2);
            c = std::cos(k * l.d);
            s1 = std::sin(k * l.d) / k;
            s2 = -k * std::sin(k * l.d);
        } else {
            const double g = std::sqrt(-k2);
            c = std::cosh(g * l.d);
            s1 = g == 0 ? l.d : std::sinh(g * l.d) / g;
            s2 = g * std::sinh(g * l.d);
        }
        const double nv = c * v + s1 * w * u, nu = s2 / w * v + c * u;
        const double m = keepScale ? 1.0 : std::max(std::fabs(nv), std::fabs(nu));
        v = nv / m;
        u = nu / m;
    }
}

std::vector<double> Roots(const std::function<double(double)>& f, double hi, double lo, int n)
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

std::vector<Layer> RandomStack(std::mt19937& rng, int fewest, int most, double thickest)
{
    static const double eps[] = {1.0, 2.1025, 4.0, 12.25};
    std::vector<Layer> st;
    const int n = fewest + int(rng() % unsigned(most - fewest + 1));
    for (int i = 0; i < n; ++i) st.push_back({eps[rng() % 4], 0.05 + thickest * double(rng() % 1000) / 1000.0});
    return st;
}

void Make(wgSlabWG& s, const std::vector<Layer>& layers, int bc)
{
    for (const Layer& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(l.eps));
        s.AppendLayer(w);
    }
    s.botBC.type = bc;
    s.topBC.type = bc;
    s.Prepare(kLambda);
    for (size_t i = 0; i < layers.size(); ++i)
        s.layer(int(i) + 1).eps = CStensor(std::complex<double>(layers[i].eps, 0));
}

std::string Describe(const std::vector<Layer>& st)
{
    std::string s;
    for (const Layer& l : st) s += " {" + std::to_string(l.eps) + ", " + std::to_string(l.d) + "}";
    return s;
}

void ExpectModes(const wgSlabWG& s, bool tm, double lo, const std::vector<double>& ref)
{
    zrerr().reset();
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, tm ? 2 : 1, 0, 1e50, lo);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), int(ref.size()));
    for (int i = 1; i <= out.get_dim(); ++i)
        EXPECT_NEAR(out[i].bsq.real(), ref[size_t(i - 1)], 1e-8 * std::max(1.0, std::fabs(ref[size_t(i - 1)]))) << i;
}

class RandomStacks : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

// The walls' conditions: TE's electric field vanishes on a metal wall and
// its derivative on a magnetic one; TM's magnetic field the other way round.
TEST_F(RandomStacks, WalledStacksMatchTheirTransferMatrix)
{
    struct Case {
        bool tm;
        int wall;
        bool fieldVanishes;
    };
    const Case cases[] = {
        {false, WGBC_METAL, true}, {false, WGBC_MAGWALL, false}, {true, WGBC_METAL, false}, {true, WGBC_MAGWALL, true}};
    std::mt19937 rng(20261218);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 12; ++trial) {
            const std::vector<Layer> st = RandomStack(rng, 1, 5, 0.8);
            SCOPED_TRACE(std::string(c.tm ? "TM" : "TE") + (c.wall == WGBC_METAL ? " metal" : " magnetic") +
                         Describe(st));
            double emax = 0;
            for (const Layer& l : st) emax = std::max(emax, l.eps);
            const double hi = kK02 * emax + 1, lo = hi - 150;
            const auto f = [&](double b2) {
                double v = c.fieldVanishes ? 0 : 1, u = c.fieldVanishes ? 1 : 0;
                Carry(st, b2, c.tm, v, u);
                return c.fieldVanishes ? v : u;
            };
            wgSlabWG s;
            Make(s, st, c.wall);
            ExpectModes(s, c.tm, lo, Roots(f, hi, lo, 30000));
        }
    }
}

// Periods of two to four layers of at least two materials (a uniform
// period's pairs touch 2 without crossing it, which the reference's sign
// changes would miss).
TEST_F(RandomStacks, PeriodicStacksMatchTheirTrace)
{
    std::mt19937 rng(1812);
    for (int trial = 0, done = 0; done < 24 && trial < 1000; ++trial) {
        const std::vector<Layer> st = RandomStack(rng, 2, 4, 0.8);
        const bool tm = rng() % 2;
        double emax = 0, emin = 1e9;
        for (const Layer& l : st) {
            emax = std::max(emax, l.eps);
            emin = std::min(emin, l.eps);
        }
        if (emin == emax) continue;
        ++done;
        SCOPED_TRACE(std::string(tm ? "TM" : "TE") + Describe(st));
        const double hi = kK02 * emax + 1, lo = hi - 150;
        const auto f = [&](double b2) {
            double a = 1, b = 0, c = 0, d = 1;
            Carry(st, b2, tm, a, b, true);
            Carry(st, b2, tm, c, d, true);
            return a + d - 2;
        };
        wgSlabWG s;
        Make(s, st, WGBC_PERIODIC);
        ExpectModes(s, tm, lo, Roots(f, hi, lo, 60000));
    }
}

}  // namespace randomstacks
