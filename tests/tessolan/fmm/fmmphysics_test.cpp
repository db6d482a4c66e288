// Modes of guides whose fields separate, against closed forms built from
// the slab finder's one-dimensional values: a guide of homogeneous slices
// between metal walls (the lateral problem is a slab in x, the vertical
// one a metal box), and a laterally uniform guide (a slab in y, a box in x).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"

using namespace fmmtest;

namespace {

std::vector<double> g_found;
bool Collect(const wgEval& m, int, wgBasisSetContext*)
{
    g_found.push_back(m.rawReal());
    return true;
}

// The engine's modes above lo (beta^2), highest first, through the search
// every mode list uses.
std::vector<double> Solve(RWGuide& g, const wgSolverParms& p, int count)
{
    zrerr().reset();
    rFMMEngine e(&g);
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = count;
    g_found.clear();
    e.FindModes(zp, nullptr, Collect, nullptr);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    return g_found;
}

// Closed form: family values base - (q pi / L)^2 over q >= q0, all of both
// families merged, highest first.
std::vector<double> Merge(const std::vector<std::pair<double, int>>& families, double L, int count)
{
    std::vector<double> v;
    for (const auto& f : families)
        for (int q = f.second; q < f.second + count; ++q) v.push_back(f.first - std::pow(q * M_PI / L, 2));
    std::sort(v.begin(), v.end(), std::greater<double>());
    v.resize(size_t(count));
    return v;
}

void ExpectSame(const std::vector<double>& got, const std::vector<double>& want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i], want[i], tol * std::fabs(want[i]));
    }
}

}  // namespace

// The lateral slab of guide C, solved as a slab in x with metal walls, gives
// the two families: Ey-polarised (its TE value) for every vertical order
// q >= 0, and Ex-polarised (its TM value) for q >= 1.
TEST(FMMPhysics, SeparableGuideMatchesLateralSlabAndBox)
{
    const std::vector<Lay> lateral = {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, 2.0}};
    const double te = SlabBeta2(lateral, 1, 1)[0], tm = SlabBeta2(lateral, 2, 1)[0];
    // The slab finder agrees with the published figures of this guide.
    EXPECT_NEAR(te, 169.847199597962, 1e-9 * te);
    EXPECT_NEAR(tm, 148.415418362812, 1e-9 * tm);
    const std::vector<double> want = Merge({{te, 0}, {tm, 1}}, 1.0, 5);
    auto g = MakeGuide(GuideC());
    ExpectSame(Solve(*g, Parms("V2 4 0 1"), 5), want, 1e-9);
    // The table of the issue, as a second check of the closed form.
    ExpectSame(want, {169.847199597962, 159.977595196873, 138.545813961723, 130.368781993605, 108.937000758455}, 1e-12);
}

// Guide D is one slab stack across the whole width W = 4: every mode is a
// slab mode times a lateral standing wave, cos (p pi x / W) for the TE slab
// modes and sin for the TM ones with metal side walls, the other way round
// with magnetic walls.
TEST(FMMPhysics, UniformGuideMatchesSlabAndLateralBox)
{
    struct Row {
        const char* name;
        int wall;
        int teFrom, tmFrom;
    };
    const Row rows[] = {{"metal side walls", WGBC_METAL, 0, 1}, {"magnetic side walls", WGBC_MAGWALL, 1, 0}};
    const std::vector<double> te = SlabBeta2(StackD(), 1, 2), tm = SlabBeta2(StackD(), 2, 2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> want =
            Merge({{te[0], row.teFrom}, {te[1], row.teFrom}, {tm[0], row.tmFrom}, {tm[1], row.tmFrom}}, 4.0, 8);
        auto g = MakeGuide(GuideD(), row.wall, row.wall);
        ExpectSame(Solve(*g, Parms("V2 4 0 1"), 8), want, 1e-9);
        if (row.wall == WGBC_METAL)
            ExpectSame(want,
                       {169.847199597962, 169.230349322894, 167.379798497690, 164.295547122349, 159.977595196873,
                        154.425942721260, 147.798568087744, 147.640589695511},
                       1e-12);
    }
}

// Where the matching line lies and which form of the matching matrix is
// used change nothing in the modes.  (A line in the cladding sees a mode
// only through its evanescent tail: a pole of W from the resonance of the
// far side then sits next to every root and all but cancels it, and the
// roots are lost long before 1.4 um of cladding, where the tail is 1e-7.
// The positions below lie in the core or within 0.06 um of it.)
TEST(FMMPhysics, MatchingLineAndInverseFormLeaveTheModes)
{
    auto g = MakeGuide(GuideC());
    const double ref = Solve(*g, Parms("V2 4 0 1"), 1).at(0);
    struct Row {
        const char* text;
    };
    const Row rows[] = {{"V2 4 1.97 1"}, {"V2 4 2.1 1"}, {"V2 4 2.6 1"}, {"V2 4 2.9 1"},
                        {"V2 4 3.03 1"}, {"V2 4 0 2"},   {"V2 4 2.1 2"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::vector<double> got = Solve(*g, Parms(row.text), 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0], ref, 1e-8 * ref);
    }
    // Each mode the inverse form finds is one of the direct form's.
    const std::vector<double> direct = Solve(*g, Parms("V2 4 0 1"), 10);
    for (double x : Solve(*g, Parms("V2 4 0 2"), 5)) {
        const auto near = std::find_if(direct.begin(), direct.end(),
                                       [&](double d) { return std::fabs(d - x) <= 1e-9 * std::fabs(d); });
        EXPECT_NE(near, direct.end()) << x;
    }
}

// The single-polarisation forms keep one family of slab modes: with the TM
// slab modes alone guide C keeps exactly its Ey-polarised mode at q = 0
// (no vertical variation, so no coupling to the TE slab modes is lost), for
// every matching line.
TEST(FMMPhysics, SinglePolarisationKeepsItsFamily)
{
    const std::vector<Lay> lateral = {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, 2.0}};
    const double te = SlabBeta2(lateral, 1, 1)[0];
    auto g = MakeGuide(GuideC());
    for (const char* text : {"V2 4 0 1", "V2 4 1.9 1", "V2 4 2.6 2"}) {
        SCOPED_TRACE(text);
        const std::vector<double> got = Solve(*g, Parms(text, 0x20), 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0], te, 1e-9 * te);
    }
}

// A pole of W (a resonance of one side with the matching line shorted) or
// a pole of a slice term can sit right at a root.  The search looks at W's
// determinant with every such pole divided out, so no root is lost to a
// pole next to it: the uniform guide cut into unequal slices lists all
// eight modes of the closed form for every matching line (on an interface,
// at a node of a mode's lateral field, inside a slice) and both forms.
TEST(FMMPhysics, NoRootIsLostNextToAPole)
{
    const std::vector<double> te = SlabBeta2(StackD(), 1, 2), tm = SlabBeta2(StackD(), 2, 2);
    const std::vector<double> want = Merge({{te[0], 0}, {te[1], 0}, {tm[0], 1}, {tm[1], 1}}, 4.0, 8);
    const std::vector<Slice> cut = {{1.0, StackD()}, {1.5, StackD()}, {1.5, StackD()}};
    auto d = MakeGuide(cut);
    for (const char* text : {"V2 6 0 1", "V2 6 1.5 1", "V2 6 2.0 1", "V2 6 2.5 1", "V2 6 3.7 1", "V2 6 2.5 2"}) {
        SCOPED_TRACE(text);
        ExpectSame(Solve(*d, Parms(text), 8), want, 1e-9);
    }
}
