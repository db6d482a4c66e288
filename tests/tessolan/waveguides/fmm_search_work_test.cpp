// The work of a film mode matching search as the program does it: the
// engines registered as the program registers them (the effective-index
// engine among them, whose modes start the scan's searches for missed
// modes), each guide solved through its mode list, the builds of W
// counted.  A search that does the same work twice fails here, not only in
// a benchmark nobody reads; its modes must not move.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsvtrack.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

class FMMSearchWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// The silicon wire, 0.48 x 0.22 um of index 3.4757 in 1.446, in a metal box
// 2.48 x 2.22 um, at 1.55 um with nmode slab modes: its mode list.
zrRefPtr<RWGuide> Wire(int nmode, int modes)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[3] = {1.0, 0.48, 1.0};
    for (int i = 1; i <= 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        const double sizes[3] = {1.0, 0.22, 1.0}, idx[3] = {1.446, i == 2 ? 3.4757 : 1.446, 1.446};
        for (int k = 0; k < 3; ++k) {
            wgLayer l;
            l.size = sizes[k];
            l.nr = zrParameter<double>(idx[k]);
            s->AppendLayer(l);
        }
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(g->getEVlist());
    l->svp.solvid = kFMMSolverIdReal | 0x40;
    l->svp.lambda = 1.55;
    l->svp.buff = ZRString(("V2 " + std::to_string(nmode) + " 0 1").c_str());
    l->mlp.maxnmodes = modes;
    return g;
}

double Neff(wgEVlistImpl& l, int i) { return l.getActiveEV(i)->eval().real(); }

// The builds of W and the singular value decompositions of the tracked
// scan of one update of a mode list, on this thread.
struct Work {
    long builds = 0, decompositions = 0;
};
Work WorkOfUpdate(const std::function<void()>& update)
{
    const long b0 = FMMThreadWBuilds(), d0 = wgSVDThreadCounters().decompositions;
    update();
    return {FMMThreadWBuilds() - b0, wgSVDThreadCounters().decompositions - d0};
}

// The silicon wire (one mode, 40 slab modes) and the rib example as
// shipped (four modes, 30 slab modes), each updated as a user updates it.
// The effective-index estimates start searches for modes the scan may
// miss; an estimate of a mode the scan has found stops at it.  Before, each
// estimate's widening windows scanned on until they found that mode again:
// 1052 builds for the wire's one mode, 3168 for the rib; then 132 and
// 585; then 114 and 513, with the bracket around an estimate starting at
// 1e-7 of it (an estimate lies further off its root than that) and
// sharing its samples with the scan that follows, which stops on both
// sides at the distance of the nearest known root; then 108 and 489: the
// estimate's one bracket is that scan's first window, whose ends the scan
// samples anyway; now 72 and 401: that scan's samples lie at distances
// doubling from the estimate, not growing by a quarter; now 67 and 371: a
// sign change the pole-free determinant shows to be a pole is not bisected;
// now 59 and 349: the distances grow fourfold (the bounds leave a few for
// rounding to move a step).  The tracked scan
// decomposed W 80 and 542 times; then 70 and 533: where W hardly moves (the
// scan's first steps) the predicted vectors that already diagonalise it
// stand for a decomposition; then 63 and 491, without the bisection; now
// 57 and 414: a step whose error on the vectors predicted at the trial
// value is three times the tolerance is rejected before its
// decomposition (61 and 340 builds).  Those counts held on one
// processor's BLAS kernels only: the step control's differences carried
// their rounding from trial value to trial value until a step was taken on
// one kernel family and rejected on another (the rib took 350 builds and
// 443 decompositions on the Zen and Haswell kernels, 368 and 475 on
// Prescott).  Now the steps lie on a grid of powers of 2^(1/4), and every
// family takes the same path: 63 builds and 59 decompositions for the
// wire, 324 and 409 for the rib, on the Zen, Haswell and Prescott kernels
// alike.  The bounds leave the wire 1 of each (under 2 %) and the rib 10
// builds and 12 decompositions (3 %).  The modes are
// those the search gave before (to 1e-10); the wire's lies within the
// method's error at 40 slab modes of its converged index 2.4119908.
TEST_F(FMMSearchWork, EstimatesOfModesTheScanFoundCostNoSecondScan)
{
    struct Case {
        const char* name;
        long maxBuilds, maxDecompositions;
        std::vector<double> neff;
    };
    const Case cases[] = {
        {"wire", 64, 60, {2.411953712088}},
        {"si_rib.prj", 334, 421, {2.5677344055, 2.116885363243, 2.097535200645, 2.085095837265}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrerr().reset();
        zrRefPtr<RWGuide> wire;
        wgEVlistImpl* l = nullptr;
        Work work;
        if (std::string(c.name) == "wire") {
            wire = Wire(40, 1);
            l = static_cast<wgEVlistImpl*>(wire->getEVlist());
            work = WorkOfUpdate([&] { l->UpdateModes(); });
            ASSERT_EQ(l->nActiveEVs(), 1);
            EXPECT_NEAR(Neff(*l, 1), 2.4119908, 1e-4) << "the converged quasi-TE0";
        } else {
            const std::filesystem::path p = ribtest::Examples() / "waveguides" / c.name;
            ribtest::Do(cmd, "app.openproject(\"" + p.string() + "\")");
            RWGuide* rib = ribtest::RibGuide(manager);
            ASSERT_NE(rib, nullptr);
            l = static_cast<wgEVlistImpl*>(rib->getEVlist());
            work = WorkOfUpdate([&] { ribtest::Do(cmd, "app.subnodes[1].subnodes[1].evlist.update()"); });
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(l->nActiveEVs(), int(c.neff.size()));
        for (int i = 1; i <= l->nActiveEVs(); ++i) EXPECT_NEAR(Neff(*l, i), c.neff[size_t(i) - 1], 1e-10) << i;
        // The list asks each mode it files for its TE fraction only: the
        // effective area (a quadrature of its own) waits for a request.
        for (int i = 1; i <= l->nActiveEVs(); ++i) {
            const wgModeData& d = l->getActiveEV(i)->modedata;
            EXPECT_TRUE(d.mask & wgMD_TEFRAC) << i;
            EXPECT_GE(d.tefrac, std::string(c.name) == "wire" ? 90 : 0) << i << ": the wire's is its quasi-TE0";
            EXPECT_LE(d.tefrac, 100) << i;
            EXPECT_FALSE(d.mask & wgMD_AEFF) << i;
        }
        EXPECT_LE(work.builds, c.maxBuilds);
        EXPECT_GT(work.builds, 0);
        EXPECT_LE(work.decompositions, c.maxDecompositions);
        EXPECT_GT(work.decompositions, 0);
        std::printf("%s: %ld builds of W, %ld decompositions\n", c.name, work.builds, work.decompositions);
    }
}

}  // namespace

// The scan's path must not hang on rounding: a wavelength a few units in
// the last place away changes every matrix entry at the rounding level, as
// another processor's BLAS kernels do, and must leave the trial values,
// and so the work, as they were.  (Before the scan's steps lay on a grid,
// each step carried the rounding of its control into the next: the rib
// took 350 builds of W on one kernel family and 368 on another, and 354 to
// 364 builds and 451 to 473 decompositions at these wavelengths.)
TEST_F(FMMSearchWork, ARoundingLevelChangeLeavesTheScansWorkAsItWas)
{
    const std::filesystem::path p = ribtest::Examples() / "waveguides" / "si_rib.prj";
    ribtest::Do(cmd, "app.openproject(\"" + p.string() + "\")");
    RWGuide* rib = ribtest::RibGuide(manager);
    ASSERT_NE(rib, nullptr);
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(rib->getEVlist());
    const double lambda = l->svp.lambda.GetValue();
    // The rib at its wavelength moved by k units in the last place.
    auto solve = [&](int k, std::vector<double>& neff) {
        double x = lambda;
        for (int i = 0; i < k; ++i) x = std::nextafter(x, 2 * x);
        l->svp.lambda = x;
        const Work w = WorkOfUpdate([&] { ribtest::Do(cmd, "app.subnodes[1].subnodes[1].evlist.update()"); });
        neff.clear();
        for (int i = 1; i <= l->nActiveEVs(); ++i) neff.push_back(Neff(*l, i));
        return w;
    };
    std::vector<double> base, moved;
    const Work w0 = solve(0, base);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(base.size(), 4u);
    for (int k : {1, 3, 8}) {
        SCOPED_TRACE(k);
        const Work w = solve(k, moved);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // A root's secant polish may stop a build sooner or later: its last
        // step, made of singular values at the rounding level, can fall on
        // either side of its tolerance.
        EXPECT_LE(std::labs(w.builds - w0.builds), 1);
        EXPECT_EQ(w.decompositions, w0.decompositions);
        ASSERT_EQ(moved.size(), base.size());
        for (size_t i = 0; i < moved.size(); ++i) EXPECT_NEAR(moved[i], base[i], 1e-12) << i;
    }
}
