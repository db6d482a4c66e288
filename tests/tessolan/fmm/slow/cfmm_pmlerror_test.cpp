// Roots that a guide without gain cannot have.  A silicon rib on a thin
// slab, with PMLs in front of the side walls, has a second mode just above
// the slab's own TE index: bound sideways, its evanescent tail reaches the
// PMLs, which hand it back with a phase.  The root then grows along the
// guide (Im beta < 0) or, with lossy layers, draws lateral power out of the
// PMLs; either way its value is the PMLs' error and the engine must mark it
// bad (the mode list keeps it, filed as bad, and counts only sound modes).
// A guide with a gain layer keeps its growing modes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/fmm/fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodedata.h"
#include "zrcore/base/zrstreambuf.h"

using namespace fmmtest;
using cd = std::complex<double>;

namespace {

const double kK0 = 2 * M_PI / kLambda;
constexpr double kSi = 3.4757, kOx = 1.444;

wgSolverParms CParms(int nmode)
{
    wgSolverParms p = Parms("V2 " + std::to_string(nmode) + " 0 1");
    p.solvid = kFMMSolverIdComplex | 0x40;
    return p;
}

// The rib: 0.5 um of silicon 0.22 um high between oxide (2 um below, 1 um
// above), etched down to a 0.09 um slab in the side slices of width side;
// the silicon loses lossCM (1/cm); PMLs of width pml before the metal side
// walls, magnetic walls below and above.
std::unique_ptr<RWGuide> Rib(double side, double lossCM, double pml)
{
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    const double sizes[3] = {2.0, 0.22, 1.0}, idx[3] = {kOx, kSi, kOx};
    for (int k = 0; k < 3; ++k) {
        wgLayer l;
        l.size = sizes[k];
        l.nr = zrParameter<double>(idx[k]);
        if (k == 1) l.alphaCM[1] = l.alphaCM[2] = l.alphaCM[3] = lossCM;
        s->AppendLayer(l);
    }
    std::unique_ptr<RWGuide> g(new RWGuide);
    const double widths[3] = {side, 0.5, side}, etch[3] = {1.13, 0, 1.13};
    for (int i = 1; i <= 3; ++i) {
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
        g->SetSliceEtch(i, zrParameter<double>(etch[i - 1]));
    }
    g->lhsbc.type = g->rhsbc.type = WGBC_METAL;
    g->botbc.type = g->topbc.type = WGBC_MAGWALL;
    g->lhsbc.pmlpar = g->rhsbc.pmlpar = pml;
    return g;
}

std::vector<wgEval> g_modes;
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m);
    return true;
}

cd Neff(const wgEval& m) { return std::sqrt(m.rawEval()) / kK0; }

// The diagnostics lines that name a root marked bad.
std::vector<std::string> Dropped()
{
    std::vector<std::string> out;
    const List<ZRString>& l = calcDiagnostics.getLines();
    for (int i = 1; i <= l.size(); ++i) {
        const std::string t = l[i].Chars();
        if (t.find("marked bad") != std::string::npos) out.push_back(t);
    }
    return out;
}

// The side power loss of mode m on engine e.
double SideLoss(cFMMEngine& e, const wgEval& m)
{
    e.SetCalcParms(m.solverParms, nullptr);
    e.SetFromEval(m, 2);
    e.UpdateEngine();
    wgModeData d;
    int done = 0;
    e.CalcModeData(d, done);
    EXPECT_TRUE(done & wgMD_SIDEPLOSS);
    return d.sideploss;
}

}  // namespace

// Before the check the search listed the rib's second mode as 2.1199 -
// 4.6e-5 i (20 slab modes, 10 dB/cm) and, with 12 slab modes, as a decaying
// mode whose side faces took in a tenth of what it lost (so did the half
// guide that holds it), as sound modes.  Now the engine's check of a new
// mode marks that root bad and names it with its reason; every other mode
// decays and loses power sideways (or none), and the fundamental is sound.
TEST(CFMMPassiveGuide, EveryRootThatGrowsOrTakesPowerFromThePmlsIsMarkedBad)
{
    EnsureComplexRegistered();
    struct Row {
        const char* name;
        double lossCM;
        int nmode;
        const char* reason;
        int hsym;  // 2: the half guide whose class holds the second mode
    };
    const Row rows[] = {
        {"lossless silicon, 20 slab modes", 0.0, 20, "it grows along the guide", 0},
        {"10 dB/cm, 20 slab modes", 10 / 4.343, 20, "it grows along the guide", 0},
        {"10 dB/cm, 12 slab modes: the loss hides the growth", 10 / 4.343, 12, "power flows into it", 0},
        {"the same as a half, magnetic plane (the odd modes)", 10 / 4.343, 12, "power flows into it", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        calcDiagnostics.reset();
        std::unique_ptr<RWGuide> g = Rib(2.0, r.lossCM, 1.0);
        cFMMEngine e(g.get());
        wgSolverParms cp = CParms(r.nmode);
        cp.hsymmetry = r.hsym;
        e.SetCalcParms(cp, nullptr);
        e.UpdateEngine();
        wgZidodParms zp;
        zp.maxnmodes = 3;
        g_modes.clear();
        wgBasisSetContext ctx;
        e.FindModes(zp, nullptr, Keep, &ctx);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        std::vector<wgEval> modes, bad;
        for (const wgEval& found : g_modes) {
            wgEval m(found);
            m.imprecise = 0;
            e.CheckEval(m);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            (m.imprecise ? bad : modes).push_back(m);
        }
        ASSERT_FALSE(modes.empty());
        ASSERT_EQ(bad.size(), 1u);
        EXPECT_NEAR(Neff(bad[0]).real(), 2.12, 0.02);  // the second mode, 12 to 20 slab modes
        if (r.hsym == 0) {
            EXPECT_GT(Neff(modes[0]).real(), 2.5);  // the fundamental, well confined
        }
        for (const wgEval& m : modes) {
            const cd beta = std::sqrt(m.rawEval());
            SCOPED_TRACE(Neff(m).real());
            EXPECT_GE(beta.imag(), 0);
            const double side = SideLoss(e, m);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            EXPECT_GT(side, -1e-9 * std::abs(beta));
            EXPECT_LE(side, 2 * beta.imag() * (1 + 1e-3) + 1e-12);
        }
        const std::vector<std::string> d = Dropped();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_NE(d[0].find(r.reason), std::string::npos) << d[0];
        EXPECT_NE(d[0].find("n_eff = 2.1"), std::string::npos) << d[0];
    }
}

// The root marked bad is the rib's second bound mode seen through the PMLs:
// its index lies above the slab's TE index, so the open guide's mode is
// evanescent sideways and loses nothing, and the error of the root falls
// as the square of its tail at the PML face, exp(-2 kappa d) for side
// slices d wider, kappa = k0 sqrt(n^2 - n_slab^2).
TEST(CFMMPassiveGuide, TheBadRootIsABoundModeSeenThroughThePml)
{
    EnsureComplexRegistered();
    const double sides[2] = {2.0, 3.0};
    cd root[2];
    double nSlab = 0;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(sides[k]);
        zrerr().reset();
        // The lossless closed guide's second mode starts the refinement.
        std::unique_ptr<RWGuide> g0 = Rib(sides[k], 0, 0);
        Solved real(std::move(g0), Parms("V2 20 0 1"), 2);
        ASSERT_EQ(real.modes.size(), 2u);
        std::unique_ptr<RWGuide> g = Rib(sides[k], 0, 1.0);
        cFMMEngine e(g.get());
        e.SetCalcParms(CParms(20), nullptr);
        e.UpdateEngine();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        nSlab = std::sqrt(e.teModes[1][1][1].bsq.real()) / kK0;
        wgEval start(true);
        start.SetRawEval(cd(real.modes[1].rawReal(), 0), e.origsvp);
        const wgEval r = e.FindRoot(start, 60, 0);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_NE(r.solverParms.solvid, 0);
        root[k] = Neff(r);
        EXPECT_LT(root[k].imag(), 0);
        EXPECT_GT(root[k].real(), nSlab + 0.01);
    }
    EXPECT_NEAR(root[0].real(), root[1].real(), 1e-4);
    const double kappa = kK0 * std::sqrt(root[1].real() * root[1].real() - nSlab * nSlab);
    const double want = std::exp(-2 * kappa * (sides[1] - sides[0]));
    EXPECT_NEAR(root[1].imag() / root[0].imag(), want, 0.1 * want);
    printf("second mode through the PML: side 2 um %.8f%+.3ei, 3 um %.8f%+.3ei; ratio %.4f, exp(-2 kappa d) %.4f\n",
           root[0].real(), root[0].imag(), root[1].real(), root[1].imag(), root[1].imag() / root[0].imag(), want);
}

// A gain layer makes growing modes real: guide D with a gaining core keeps
// its mode, the mirror of the lossy core's (the same beta^2 conjugated).
TEST(CFMMPassiveGuide, AGainLayerKeepsItsGrowingMode)
{
    EnsureComplexRegistered();
    zrerr().reset();
    calcDiagnostics.reset();
    std::unique_ptr<RWGuide> g = MakeGuide(GuideD());
    for (int s = 1; s <= g->nSlices(); ++s) {
        wgLayer& core = g->slice(s).slab->layer(2);
        const cd n = std::sqrt(cd(12.25, -0.05));
        core.nr = zrParameter<double>(n.real());
        core.alphaCM[1] = core.alphaCM[2] = core.alphaCM[3] = n.imag() * 2 * kK0 * 1e4;
    }
    cFMMEngine e(g.get());
    e.SetCalcParms(CParms(12), nullptr);
    e.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = 1;
    g_modes.clear();
    wgBasisSetContext ctx;
    e.FindModes(zp, nullptr, Keep, &ctx);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(g_modes.size(), 1u);
    EXPECT_NEAR(g_modes[0].rawEval().real(), 169.847072680774, 1e-8);
    EXPECT_NEAR(g_modes[0].rawEval().imag(), -0.775028458696, 1e-8);
    wgEval m(g_modes[0]);
    e.CheckEval(m);
    EXPECT_EQ(m.imprecise, 0);
    EXPECT_TRUE(Dropped().empty());
}
