// The real slab search where its phase counting breaks down: a TM field
// next to a negative permittivity.  There the order function jumps across
// integers where no mode lies (its light-line points and the points where
// the film's derivative ratio turns the phase), and a root that Brent
// finds at such a jump is not a mode: the search must say so instead of
// filing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/slab_stack.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace realslabsearch {

using slabstack::kLambda;
using slabstack::Layer;
using slabstack::MakeStack;

class RealSlabSearch : public slabstack::ErrorsCleared {};

TEST_F(RealSlabSearch, RootAtAJumpOfTheOrderFunctionIsReportedNotFiled)
{
    const std::vector<std::vector<Layer>> stacks = {
        {{2.1025, 1.0}, {-20.0, 0.05}, {2.1025, 1.0}},  // a thin film in a dielectric
        {{-20.0, 0.5}, {2.1025, 0.3}, {-20.0, 0.5}},    // a dielectric gap between films
    };
    for (const auto& st : stacks) {
        zrerr().reset();
        wgSlabWG s;
        MakeStack(s, st);
        // The order function really jumps: from the matching layer's light
        // line (kappa = 0, no TM mode there with these walls) it starts
        // well above the value -1 a counted phase would start from.
        wgSwgModeR m;
        m.isTM = 1;
        m.SetLambda(kLambda);
        const double light = m.k0 * m.k0 * 2.1025;
        EXPECT_GT(swg::OrderFunction(m, s, light - 1e-9), 0.0);
        Array1d<wgEvswg> out;
        out.alloc(1, 1);
        out[1].bsq = 7.0;
        swg::FindSlabModes(s, out, 2, 0, 1e50, -300.0);
        ASSERT_NE(int(zrerr()), 0);
        EXPECT_EQ(std::string(zrerr().chars())
                      .rfind("calcLimitedRealSWGModes: Code error 3 searching for 1D mode #0 (orderF=", 0),
                  0u)
            << zrerr().chars();
        // Nothing is reported as found.
        ASSERT_EQ(out.get_dim(), 1);
        EXPECT_EQ(out[1].bsq.real(), 7.0);
    }
}

// phi at the top wall of a TE field started with (0, 1) at the bottom wall,
// scaled so that thick evanescent films cannot overflow.
double TopValue(const std::vector<Layer>& st, double b2)
{
    double p = 0, q = 1;
    slabstack::Carry(st, b2, false, p, q);
    return p;
}

// TE modes of the same stack are counted correctly and still found: the
// check does not fire on the crossings of a working order function.
TEST_F(RealSlabSearch, TEModesNextToNegativeFilmsMatchATransferMatrixScan)
{
    const std::vector<Layer> st = {{-20.0, 0.5}, {2.1025, 0.3}, {-20.0, 0.5}};
    wgSlabWG s;
    MakeStack(s, st);
    wgSwgModeR m;
    m.SetLambda(kLambda);
    const double k02 = m.k0 * m.k0, lo = -300.0, hi = k02 * 2.1025;
    const std::vector<double> ref = slabstack::Roots([&](double x) { return TopValue(st, x); }, hi, lo, 200000);
    ASSERT_GE(ref.size(), 2u);
    slabstack::ExpectModes(s, false, lo, ref);
}

// A core behind a barrier of strength 35 (not split off as a region of its
// own): its mode makes the order function rise by one within a step of
// bsq too small for rounding.  That steep rise is a mode (the interface
// matrix is singular there), not a jump to report: the core's mode is
// found at the value of the same core alone between its claddings.
TEST_F(RealSlabSearch, SteepRiseAtAWeaklyCoupledCoreIsAMode)
{
    for (int pol : {1, 2}) {
        SCOPED_TRACE(pol == 1 ? "TE" : "TM");
        zrerr().reset();
        wgSlabWG s, alone;
        MakeStack(s, {{2.1025, 3.0}, {12.25, 0.4}, {2.1025, 3.0}, {12.25, 0.4}});
        MakeStack(alone, {{2.1025, 3.0}, {12.25, 0.4}, {2.1025, 3.0}});
        Array1d<wgEvswg> out, ref;
        swg::FindSlabModes(alone, ref, pol, 1, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        swg::FindSlabModes(s, out, pol, 4, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        int matches = 0;
        for (int i = 1; i <= out.get_dim(); ++i)
            matches += std::fabs(out[i].bsq.real() - ref[1].bsq.real()) < 1e-9 * ref[1].bsq.real();
        EXPECT_EQ(matches, 1);
    }
}

// A window whose lower limit lies where two cores 40 um apart are already
// solved apart: every mode above it, each core's modes once per core, the
// same as the unbounded search gives there.
TEST_F(RealSlabSearch, WindowStartingAboveTheSplitOfDecoupledCores)
{
    wgSlabWG s;
    MakeStack(s, {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, 40.0}, {12.25, 0.4}, {2.1025, 2.0}});
    Array1d<wgEvswg> all, window;
    swg::FindSlabModes(s, all, 1, 0, 1e50, -100.0);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    for (double lo : {50.0, 100.0}) {
        SCOPED_TRACE(lo);
        swg::FindSlabModes(s, window, 1, 0, 1e50, lo);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        std::vector<double> want;
        for (int i = 1; i <= all.get_dim(); ++i)
            if (all[i].bsq.real() >= lo) want.push_back(all[i].bsq.real());
        ASSERT_EQ(window.get_dim(), int(want.size()));
        ASSERT_GE(want.size(), 2u);
        for (int i = 1; i <= window.get_dim(); ++i)
            EXPECT_NEAR(window[i].bsq.real(), want[size_t(i - 1)], 1e-12 * std::fabs(want[size_t(i - 1)])) << i;
    }
}

}  // namespace realslabsearch
