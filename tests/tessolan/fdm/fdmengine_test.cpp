// The real finite-difference engine on guides with known answers: the metal
// box's discrete spectrum for each polarisation, degenerate modes made
// orthonormal, polishing across grids, comparison of modes, the special
// overlaps of two identical guides, the set-up of the settings and the
// refusals of unusable inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmenginetest.h"
#include "tessolan/waveguides/fwguide.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrsfhandler.h"

using namespace fdmtest;

namespace {

constexpr double kK02 = 88.82643960980423;  // (2 pi)^2 * 2.25

class FdmEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        calcDiagnostics.reset();
        Sink::Reset();
    }
    void TearDown() override { zrerr().reset(); }

    // Solves guide g with the given option bits for `modes` modes on nx x ny.
    std::vector<wgEval> Solve(RWGuide& g, int options, int modes, int nx, int ny, wgFDMEngineR* keep = nullptr)
    {
        Sink::Reset();
        wgFDMEngineR local(&g);
        wgFDMEngineR& e = keep ? *keep : local;
        e.SetCalcParms(Parms(options, "V1 " + std::to_string(nx) + " " + std::to_string(ny) + " 0 3", 1.0), nullptr);
        e.FindModes(Zidod(modes, nx, ny), nullptr, Sink::Take, nullptr);
        return Sink::modes();
    }
};

TEST_F(FdmEngine, BoxSpectrumOfEachPolarisation)
{
    zrRefPtr<RWGuide> g = Box();
    EXPECT_NEAR(BoxBeta2(true, false, 2, 1, 2.25, 1, 120, 60, 1)[0] + 14400 * std::pow(std::sin(M_PI / 120), 2), kK02,
                1e-9);
    const struct {
        const char* name;
        int options;
        bool ex, ey;
        int tefrac;
    } rows[] = {{"TE", 0x10, true, false, 100}, {"TM", 0x20, false, true, 0}, {"vectorial", 0x40, true, true, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<wgEval> got = Solve(*g, row.options, 3, 120, 60);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const std::vector<double> want = BoxBeta2(row.ex, row.ey, 2, 1, 2.25, 1, 120, 60, 3);
        ASSERT_GE(got.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k].rawReal(), want[k], 1e-9) << k;
            if (row.tefrac >= 0) {
                EXPECT_EQ(got[k].modedata.tefrac, row.tefrac) << k;
            }
        }
    }
    // The published figures of the box.
    const std::vector<double> te = BoxBeta2(true, false, 2, 1, 2.25, 1, 120, 60, 3);
    EXPECT_NEAR(te[0], 78.95908984273612, 1e-9);
    EXPECT_NEAR(te[1], 76.49182966674853, 1e-9);
    EXPECT_NEAR(te[2], 69.09174007566801, 1e-9);
    EXPECT_NEAR(BoxBeta2(false, true, 2, 1, 2.25, 1, 120, 60, 1)[0], 86.35917943381664, 1e-9);
}

// The real engine solves the lossless guide of the permittivities' real
// parts on a cross-section too: a buried core of index n absorbing with
// kappa (eps = (n + i kappa)^2), its faces off the grid lines so that the
// cells they cut are averaged, gives for each operator the modes of the
// lossless core of n^2 - kappa^2 on the same grid; the loss is left to the
// mode's attenuation figure, which is positive for it and 0 without it.
TEST_F(FdmEngine, CrossSectionOfALossyCoreHasTheModesOfItsRealPart)
{
    const double n = 3.476, kappa = 0.5, k0 = 2 * M_PI;  // wavelength 1
    const double epsRe = n * n - kappa * kappa;
    auto guide = [&](double core, double lossCM) {
        zrRefPtr<RWGuide> g = MakeGuide({{0.73, {{2.1, 2.11}}},
                                         {0.47, {{2.1, 0.9}, {core, 0.31}, {2.1, 0.9}}},
                                         {0.73, {{2.1, 2.11}}}});
        if (lossCM != 0) g->slice(2).slab->layer(2).alphaCM = zrParameter<double>(lossCM);
        return g;
    };
    zrRefPtr<RWGuide> lossy = guide(n * n, 2 * k0 * kappa * 1e4), lossless = guide(epsRe, 0);
    const struct {
        const char* name;
        int options;
    } rows[] = {{"TE", 0x10}, {"TM", 0x20}, {"vectorial", 0x40}};
    // The mode's n_eff and its attenuation figure (1/um).
    auto solve = [&](RWGuide& g, int options, double& neff, double& alpha) {
        wgFDMEngineR e(&g);
        const std::vector<wgEval> m = Solve(g, options, 1, 30, 33, &e);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(m.size(), 1u);
        neff = std::sqrt(m[0].rawReal()) / k0;
        wgEval mode = m[0];
        e.SetFromEval(mode, 2);
        wgModeData d;
        int done = 0;
        e.CalcModeData(d, done);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(done & 2, 2);
        alpha = d.alpha;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        double na = 0, aa = 0, nb = 0, ab = -1;
        solve(*lossy, row.options, na, aa);
        solve(*lossless, row.options, nb, ab);
        std::printf("%s: n_eff %.12f lossy, %.12f lossless; alpha %.4g /um\n", row.name, na, nb, aa);
        EXPECT_NEAR(na, nb, 1e-12);
        EXPECT_GT(aa, 0);
        EXPECT_EQ(ab, 0);
    }
}

TEST_F(FdmEngine, DegeneratePairIsOrthonormalised)
{
    zrRefPtr<RWGuide> g = Box();
    wgFDMEngineR e(g.get());
    const std::vector<wgEval> got = Solve(*g, 0x40, 3, 120, 60, &e);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(got.size(), 3u);
    EXPECT_NEAR(got[0].rawReal(), 86.35917943381664, 1e-9);
    EXPECT_NEAR(got[1].rawReal(), 78.95908984273612, 1e-9);
    EXPECT_NEAR(got[2].rawReal(), 78.95908984273612, 1e-9);
    std::vector<wgEval> pair = {got[1], got[2]};
    Array1d<wgEval*> list(1, 2);
    list[1] = &pair[0];
    list[2] = &pair[1];
    Matrix<double> O;
    ASSERT_TRUE(e.SelfOverlaps(list, O)) << zrerr().chars();
    EXPECT_NEAR(std::fabs(O(1, 1)), 1, 1e-9);
    EXPECT_NEAR(std::fabs(O(2, 2)), 1, 1e-9);
    EXPECT_LE(std::fabs(O(1, 2)), 1e-8);
    // Every single mode is normalised too.
    Array1d<wgEval*> one(1, 1);
    wgEval first = got[0];
    one[1] = &first;
    ASSERT_TRUE(e.SelfOverlaps(one, O));
    EXPECT_NEAR(std::fabs(O(1, 1)), 1, 1e-9);
}

TEST_F(FdmEngine, SearchFailuresDeliverNothing)
{
    zrRefPtr<RWGuide> g = Box();
    const struct {
        const char* name;
        int modes, nx, ny;
        double upper, lower;
        const char* text;
    } rows[] = {
        {"mode count beyond the grid", 500, 40, 40, 1e50, -1e50,
         "Mode Solver failed to find the number of modes required. Please try to increase the resolution.\n"},
        {"inverted range", 3, 40, 40, 1.2, 1.3, "bad eff-index range in ZIDOD options\n"},
        {"empty range", 3, 40, 40, 1.3, 1.3, "bad eff-index range in ZIDOD options\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        Sink::Reset();
        wgFDMEngineR e(g.get());
        e.SetCalcParms(Parms(0x40, "V1 40 40 0 3", 1.0), nullptr);
        wgZidodParms z = Zidod(row.modes, row.nx, row.ny);
        z.SetEvRange(row.upper, row.lower);
        e.FindModes(z, nullptr, Sink::Take, nullptr);
        EXPECT_EQ(std::string(zrerr().chars()), row.text);
        EXPECT_TRUE(Sink::modes().empty());
    }
    zrerr().reset();
}

int gProgressCalls = 0;
bool CountProgress(const ZidodProgress&)
{
    ++gProgressCalls;
    return true;
}

TEST_F(FdmEngine, SinkThatStopsGetsOneMode)
{
    zrRefPtr<RWGuide> g = Box();
    Sink::Reset(1);
    gProgressCalls = 0;
    wgFDMEngineR e(g.get());
    e.SetCalcParms(Parms(0x10, "V1 60 30 0 3", 1.0), nullptr);
    e.FindModes(Zidod(3, 60, 30), CountProgress, Sink::Take, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(Sink::modes().size(), 1u);
    EXPECT_EQ(gProgressCalls, 1);
}

TEST_F(FdmEngine, PolishCarriesAModeToAnotherGrid)
{
    zrRefPtr<RWGuide> g = Box();
    const std::vector<wgEval> coarse = Solve(*g, 0x10, 3, 60, 30);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(coarse.size(), 2u);
    const std::vector<double> fine = BoxBeta2(true, false, 2, 1, 2.25, 1, 120, 60, 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        wgFDMEngineR e(g.get());
        e.SetCalcParms(Parms(0x10, "V1 120 60 0 3", 1.0), nullptr);
        const wgEval m = e.FindRoot(coarse[size_t(k)], 20, 0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(m.rawReal(), fine[size_t(k)], 1e-8);
        Vector<double> v;
        m.getEvec(v);
        EXPECT_EQ(int64_t(v.size()), e.CountStoredUnknowns(1));
        // Polished again on its own grid: the same mode.
        wgFDMEngineR e2(g.get());
        e2.SetCalcParms(m.solverParms, nullptr);
        const wgEval again = e2.FindRoot(m, 20, 0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(again.rawReal(), fine[size_t(k)], 1e-8);
    }
    // A mode found with a symmetry plane cannot be polished without it.
    zrerr().reset();
    wgEval sym = coarse[0];
    sym.solverParms.hsymmetry = 1;
    wgFDMEngineR e(g.get());
    e.SetCalcParms(Parms(0x10, "V1 120 60 0 3", 1.0), nullptr);
    const wgEval bad = e.FindRoot(sym, 20, 0);
    EXPECT_EQ(std::string(zrerr().chars()), "Symmetry planes parameters must not be changed \n before polishing\n");
    EXPECT_EQ(bad.solverParms.solvid, 0);
    zrerr().reset();
}

TEST_F(FdmEngine, AreEqualTellsSameNegatedAndDifferentModes)
{
    wgSolverParms p = Parms(0x40, "V1 8 8 0 3", 1.0);
    auto mode = [&](std::vector<double> v, double beta2) {
        wgEval m(true);
        m.SetRawEval(beta2, p);
        Vector<double> x(int(v.size()));
        for (size_t i = 0; i < v.size(); ++i) x[int(i) + 1] = v[i];
        m.setEvec(x);
        m.modedata.tefrac = 50;
        return m;
    };
    const wgEval a = mode({1, 2, 3, 4}, 50);
    const struct {
        const char* name;
        wgEval b;
        int want;
    } rows[] = {
        {"identical", mode({1, 2, 3, 4}, 50), 1},
        {"negated", mode({-1, -2, -3, -4}, 50), -1},
        {"different lengths", mode({1, 2, 3}, 50), -1},
        {"orthogonal", mode({2, -1, 4, -3}, 50), 0},
        {"same field, beta off by more than 1e-6", mode({1, 2, 3, 4}, 50.0001), 0},
    };
    wgFDMEngineR e(nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(e.AreEqual(a, row.b), row.want);
    }
}

TEST_F(FdmEngine, SpecialOverlapsOfTwoIdenticalGuides)
{
    zrRefPtr<RWGuide> ga = Box(), gb = Box();
    wgFDMEngineR ea(ga.get()), eb(gb.get());
    // TE modes: no degenerate pair, whose members two solves may mix differently.
    std::vector<wgEval> ma = Solve(*ga, 0x10, 4, 60, 30, &ea), mb = Solve(*gb, 0x10, 4, 60, 30, &eb);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ma.resize(4);
    mb.resize(4);
    Array1d<wgEval*> la(1, 4), lb(1, 4);
    for (int i = 1; i <= 4; ++i) la[i] = &ma[size_t(i - 1)], lb[i] = &mb[size_t(i - 1)];
    Matrix<cx> P[6];
    ASSERT_TRUE(ea.CalcOverlaps(&eb, la, lb, P[0], P[1], P[2], P[3], P[4], P[5], 0, 0, 0, 0)) << zrerr().chars();
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            if (i != j) {
                EXPECT_LE(std::abs(P[0](i, j)), 1e-8 * std::sqrt(std::abs(P[0](i, i) * P[0](j, j))));
            }
            EXPECT_EQ(P[2](i, j), P[0](i, j));
            EXPECT_EQ(P[3](i, j), -P[1](i, j));
            EXPECT_EQ(P[4](i, j), P[1](j, i));
            EXPECT_EQ(P[5](i, j), P[0](j, i));
        }
    // Normalised modes of the same guide: unit power on the diagonal.
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(std::abs(P[0](i, i)), 1, 1e-9);

    // Refusals leave the outputs as they were.
    const Matrix<cx> before = P[0];
    ASSERT_FALSE(ea.CalcOverlaps(&eb, la, lb, P[0], P[1], P[2], P[3], P[4], P[5], 0, 0, 1e-9, 0));
    EXPECT_EQ(std::string(zrerr().chars()), "FDM Special Overlaps cant do joint tilts or offsets\n");
    zrerr().reset();
    zrRefPtr<RWGuide> gc = Box();
    wgFDMEngineR ec(gc.get());
    std::vector<wgEval> mc = Solve(*gc, 0x10, 2, 61, 30, &ec);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    Array1d<wgEval*> lc(1, 1);
    lc[1] = &mc[0];
    EXPECT_FALSE(ea.CalcOverlaps(&ec, la, lc, P[0], P[1], P[2], P[3], P[4], P[5], 0, 0, 0, 0));
    EXPECT_EQ(std::string(zrerr().chars()), "The FDM 'special complete' overlap cannot be used - nx,ny dont match");
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(P[0](i, j), before(i, j));
    zrerr().reset();
}

// The special overlaps refuse two kinds of size mismatch in their own words:
// guides whose cross-sections differ (by a billionth of the width: within
// the relative tolerance of the first check, beyond the absolute one of
// the overlap), and equal guides whose grids cover different windows (one
// solved whole, one as the half behind a symmetry plane).
TEST_F(FdmEngine, SpecialOverlapsTellGuideFromWindowSizes)
{
    zrRefPtr<RWGuide> ga = Box();
    wgFDMEngineR ea(ga.get());
    std::vector<wgEval> ma = Solve(*ga, 0x10, 1, 60, 30, &ea);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(ma.size(), 1u);
    Array1d<wgEval*> la(1, 1);
    la[1] = &ma[0];

    zrRefPtr<RWGuide> gWide = MakeGuide({{2.0 + 1e-9, {{2.25, 1.0}}}});
    wgFDMEngineR eWide(gWide.get());
    std::vector<wgEval> mWide = Solve(*gWide, 0x10, 1, 60, 30, &eWide);

    zrRefPtr<RWGuide> gHalf = Box();
    wgFDMEngineR eHalf(gHalf.get());
    Sink::Reset();
    eHalf.SetCalcParms(Parms(0x10, "V1 60 30 0 3", 1.0, 1, 0), nullptr);
    eHalf.FindModes(Zidod(1, 60, 30), nullptr, Sink::Take, nullptr);
    std::vector<wgEval> mHalf = Sink::modes();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(mWide.size(), 1u);
    ASSERT_GE(mHalf.size(), 1u);

    const struct {
        const char* name;
        wgFDMEngineR* other;
        wgEval* mode;
        const char* said;
    } rows[] = {
        {"guides of different widths", &eWide, &mWide[0],
         "The 'special complete' overlap method for the FDM Solver cannot be used when the sizes of the "
         "cross-sections of waveguides are not identical\n"},
        {"equal guides, half and whole windows", &eHalf, &mHalf[0],
         "The FDM 'special complete' overlap cannot be used - waveguide sizes dont match"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        Array1d<wgEval*> lb(1, 1);
        lb[1] = row.mode;
        Matrix<cx> P[6];
        EXPECT_FALSE(ea.CalcOverlaps(row.other, la, lb, P[0], P[1], P[2], P[3], P[4], P[5], 0, 0, 0, 0));
        EXPECT_EQ(std::string(zrerr().chars()), row.said);
    }
    zrerr().reset();
}

// Each polarisation keeps its cached state in a file of its own, also when
// one engine is updated for one polarisation after another: the state-file
// names registered on the guide's handler after each update.
TEST_F(FdmEngine, EachPolarisationUpdatesUnderItsOwnStateFile)
{
    const std::string oldCache = SFHandler::getCacheDir().Chars();
    char dir[] = "/tmp/fdmstateXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir));
    zrRefPtr<RWGuide> g = Box();
    {
        wgFDMEngineR e(g.get());
        const struct {
            int options;
            std::vector<std::string> keys;  // registered so far, in order
        } rows[] = {
            {0x10, {"rfdmte"}},
            {0x20, {"rfdmte", "rfdmtm"}},
            {0x40, {"rfdmte", "rfdmtm", "rfdmvec"}},
            {0x10, {"rfdmte", "rfdmtm", "rfdmvec"}},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.options);
            e.SetCalcParms(Parms(row.options, "V1 20 10 0 3", 1.0), nullptr);
            e.UpdateEngine();
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            std::vector<std::string> keys;
            for (auto* h = g->getSFHandler().getHandles().first_element(); h; h = h->next) {
                const std::string id = h->value.id.Chars();
                keys.push_back(id.substr(id.rfind('@') == std::string::npos ? 0 : id.rfind('@') + 1));
            }
            EXPECT_EQ(keys, row.keys);
        }
    }
    g = nullptr;
    SFHandler::InitialiseCacheDir(oldCache.c_str());
    std::filesystem::remove_all(dir);
}

TEST_F(FdmEngine, SetUpReadsTheSettings)
{
    zrRefPtr<RWGuide> g = Box();
    {
        wgFDMEngineR e(g.get());
        EXPECT_EQ(e.GridCount(), 0);
        EXPECT_EQ(e.pol, 0);
        EXPECT_EQ(e.subSamples, 32);
        e.SetCalcParms(Parms(0x20, "V1 200 100 0 1 0.000010 8", 1.0), nullptr);
        EXPECT_EQ(e.nxres, 200);
        EXPECT_EQ(e.nyres, 100);
        EXPECT_EQ(e.pol, 2);
        EXPECT_EQ(e.overSample, 8);
        EXPECT_EQ(e.subSamples, 16);
        EXPECT_DOUBLE_EQ(e.rixTol, 1e-5);
        EXPECT_EQ(std::string(wgFDMEngineR::StateFileName(e.pol)), "rfdmtm");
    }
    {
        wgFDMEngineR e(g.get());
        e.SetCalcParms(Parms(0x10 | 0x40, "V1 3 2 1 2", 1.0), nullptr);
        EXPECT_EQ(e.nxres, 4);
        EXPECT_EQ(e.nyres, 4);
        EXPECT_EQ(e.pol, 2);  // a profile run takes the text's polarisation
        EXPECT_EQ(e.hsymUsed, 0);
        bool said = false;
        for (int i = 1; i <= calcDiagnostics.getLines().size(); ++i)
            said |= std::string(calcDiagnostics.getLines()[i].Chars()) ==
                    "X-Resolution cannot be less than 4. \n Resolution was increased\n";
        EXPECT_TRUE(said);
    }
    {
        wgFDMEngineR e(g.get());
        e.SetCalcParms(Parms(0x10 | 0x40, "V1 20 20 0 3", 1.0), nullptr);
        EXPECT_EQ(e.pol, 3);
    }
    EXPECT_EQ(std::string(wgFDMEngineR::StateFileName(1)), "rfdmte");
    EXPECT_EQ(std::string(wgFDMEngineR::StateFileName(3)), "rfdmvec");
}

TEST_F(FdmEngine, UnusableInputsAreRefusedInWords)
{
    zrRefPtr<RWGuide> twoSlices = MakeGuide({{1.0, {{2.25, 1.0}}}, {1.0, {{2.25, 1.0}}}});
    zrRefPtr<RWGuide> periodic = Box();
    periodic->lhsbc.type = WGBC_PERIODIC;
    periodic->rhsbc.type = WGBC_PERIODIC;
    zrRefPtr<RWGuide> unequal = Box();
    unequal->rhsbc.type = WGBC_MAGWALL;
    zrRefPtr<RWGuide> unequalV = Box();
    unequalV->topbc.type = WGBC_MAGWALL;
    zrRefPtr<RWGuide> empty(new RWGuide);
    zrRefPtr<FWGuide> fibre(new FWGuide);
    const struct {
        const char* name;
        WGuide* guide;
        const char* text;
        int hsym, vsym;
        const char* want;
    } rows[] = {
        {"two slices in a 1Y+Z run", twoSlices.get(), "V1 4 20 2 1", 0, 0,
         "too many slices in rwg for quasi-2d YZ solver\n"},
        {"fibre guide", fibre.get(), "V1 20 20 0 3", 0, 0, "Cannot run FDM engine on FWG\n"},
        {"periodic with symmetry", periodic.get(), "V1 20 20 0 3", 1, 0, "Cant use periodic BCs with symmetries"},
        {"unequal side walls with symmetry", unequal.get(), "V1 20 20 0 3", 1, 0,
         "left and right boundaries must be identical for horizontal symmetry to work"},
        {"unequal top and bottom with symmetry", unequalV.get(), "V1 20 20 0 3", 0, 2,
         "top and bottom boundaries must be identical for vertical symmetry to work"},
        {"no slices", empty.get(), "V1 20 20 0 3", 0, 0, "waveguide contains no slices!\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgFDMEngineR e(row.guide);
        e.SetCalcParms(Parms(0x40, row.text, 1.0, row.hsym, row.vsym), nullptr);
        e.UpdateEngine();
        EXPECT_EQ(std::string(zrerr().chars()), row.want);
    }
    zrerr().reset();
}

TEST_F(FdmEngine, SymmetryCasesGiveTheirGrids)
{
    zrRefPtr<RWGuide> g = Box();
    const struct {
        const char* name;
        int hsym, vsym;
        std::vector<int> cases;
    } rows[] = {{"none", 0, 0, {0}},
                {"magnetic right", 2, 0, {6}},
                {"both kinds both ways", 3, 3, {1, 2, 3, 4}},
                {"both kinds across", 3, 0, {5, 6}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgFDMEngineR e(g.get());
        e.SetCalcParms(Parms(0x40, "V1 41 20 0 3", 1.0, row.hsym, row.vsym), nullptr);
        e.UpdateEngine();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(e.GridCount(), int(row.cases.size()));
        for (int m = 1; m <= e.GridCount(); ++m) EXPECT_EQ(e.symCases[m], row.cases[size_t(m - 1)]);
        EXPECT_EQ(e.grids[1].nx, row.hsym ? 20 : 41);
    }
    // A metal wall in the middle keeps the TE modes whose Ex is even about
    // it, a magnetic wall those whose Ex is odd: each finds its half of the
    // full box's spectrum.
    const struct {
        const char* name;
        int hsym;
        double want, tol;
    } halves[] = {{"metal plane", 1, 78.95908984273612, 1e-9},
                  // The magnetic wall closes the half grid with its own
                  // stencil, second order like the rest: 3e-8 relative.
                  {"magnetic plane", 2, 76.49182966674853, 1e-5}};
    for (const auto& row : halves) {
        SCOPED_TRACE(row.name);
        Sink::Reset();
        wgFDMEngineR e(g.get());
        e.SetCalcParms(Parms(0x10, "V1 120 60 0 3", 1.0, row.hsym, 0), nullptr);
        e.FindModes(Zidod(1, 120, 60), nullptr, Sink::Take, nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_FALSE(Sink::modes().empty());
        EXPECT_NEAR(Sink::modes()[0].rawReal(), row.want, row.tol);
    }
}

std::string SavedState(wgFDMEngineR& e)
{
    FILE* f = tmpfile();
    e.OnSaveState(f);
    std::string s;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;) s.push_back(char(c));
    fclose(f);
    return s;
}

TEST_F(FdmEngine, SavedStateReloadsByteIdentically)
{
    zrRefPtr<RWGuide> g = Box();
    wgFDMEngineR e(g.get());
    e.SetCalcParms(Parms(0x40, "V1 30 20 0 3", 1.0, 3, 0), nullptr);
    e.UpdateEngine();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::string first = SavedState(e);
    ASSERT_GT(first.size(), 100u);
    FILE* f = tmpfile();
    fwrite(first.data(), 1, first.size(), f);
    rewind(f);
    wgFDMEngineR back(g.get());
    back.SetCalcParms(Parms(0x40, "V1 30 20 0 3", 1.0, 3, 0), nullptr);
    ASSERT_TRUE(back.OnLoadState(f, wgFDMEngineR::kStateVersion));
    fclose(f);
    EXPECT_EQ(back.GridCount(), 2);
    EXPECT_EQ(SavedState(back), first);
    // A cut record is refused.
    f = tmpfile();
    fwrite(first.data(), 1, first.size() / 2, f);
    rewind(f);
    wgFDMEngineR cut(g.get());
    EXPECT_FALSE(cut.OnLoadState(f, wgFDMEngineR::kStateVersion));
    fclose(f);
    zrerr().reset();
}

TEST_F(FdmEngine, TwoThreadsGiveTheSameModesAsOneAfterTheOther)
{
    zrRefPtr<RWGuide> a = Box(), b = MakeGuide({{1.5, {{2.1025, 0.4}, {12.0, 0.3}, {2.1025, 0.4}}}});
    auto run = [](RWGuide* g, std::vector<double>* out) {
        wgFDMEngineR e(g);
        Sink::Reset();
        e.SetCalcParms(Parms(0x40, "V1 60 40 0 3", 1.0), nullptr);
        e.FindModes(Zidod(4, 60, 40), nullptr, Sink::Take, nullptr);
        for (const wgEval& m : Sink::modes()) out->push_back(m.rawReal());
    };
    std::vector<double> sa, sb, ta, tb;
    run(a.get(), &sa);
    run(b.get(), &sb);
    std::thread t1(run, a.get(), &ta), t2(run, b.get(), &tb);
    t1.join();
    t2.join();
    ASSERT_EQ(ta.size(), sa.size());
    ASSERT_EQ(tb.size(), sb.size());
    ASSERT_GE(sa.size(), 4u);
    for (size_t k = 0; k < sa.size(); ++k) EXPECT_NEAR(ta[k], sa[k], 1e-9 * std::fabs(sa[k]));
    for (size_t k = 0; k < sb.size(); ++k) EXPECT_NEAR(tb[k], sb[k], 1e-9 * std::fabs(sb[k]));
}

// Searches of one grid at another wavelength factor the same pattern: the
// ordering kept from the search before serves them (no analysis made),
// another grid makes its own, and every search gives the box's discrete
// spectrum at its own wavelength.
TEST_F(FdmEngine, SearchesOfOneGridShareTheirOrdering)
{
    zrRefPtr<RWGuide> g = Box();
    const struct {
        double lambda;
        int nx, ny, analyses;
    } rows[] = {{1.0, 44, 22, 1}, {1.1, 44, 22, 0}, {0.9, 44, 22, 0}, {1.0, 46, 22, 1}, {1.0, 44, 22, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.nx) + " x " + std::to_string(r.ny) + " at " + std::to_string(r.lambda));
        Sink::Reset();
        wgFDMEngineR e(g.get());
        e.SetCalcParms(Parms(0x40, "V1 " + std::to_string(r.nx) + " " + std::to_string(r.ny) + " 0 3", r.lambda),
                       nullptr);
        e.FindModes(Zidod(3, r.nx, r.ny), nullptr, Sink::Take, nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(e.searchStats.analyses, r.analyses);
        const std::vector<double> want = BoxBeta2(true, true, 2, 1, 2.25, r.lambda, r.nx, r.ny, 3);
        ASSERT_GE(Sink::modes().size(), 3u);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(Sink::modes()[k].rawReal(), want[k], 1e-9 * want[k]) << k;
    }
}

// An engine's search of a guide it solved last on a coarser grid at the
// same wavelength starts from those modes: the same propagation constants
// as the search from nothing (1e-10) in fewer back-solves.  A search on the
// grid solved last, after one at another wavelength or of another guide,
// or by another engine starts from nothing: the back-solves of the first
// search, and its values to the last bit.  A core of eps 4 across the box.
TEST_F(FdmEngine, SearchStartsFromTheModesOfACoarserGrid)
{
    zrRefPtr<RWGuide> g = MakeGuide({{2.0, {{2.25, 0.45}, {4.0, 0.1}, {2.25, 0.45}}}});
    zrRefPtr<RWGuide> other = MakeGuide({{2.0, {{2.25, 0.4}, {4.0, 0.2}, {2.25, 0.4}}}});
    wgFDMEngineR e(g.get()), f(other.get());
    auto run = [&](wgFDMEngineR& engine, int nx, int ny, double lambda, int64_t& solves) {
        Sink::Reset();
        engine.SetCalcParms(Parms(0x40, "V1 " + std::to_string(nx) + " " + std::to_string(ny) + " 0 3", lambda),
                            nullptr);
        engine.FindModes(Zidod(4, nx, ny), nullptr, Sink::Take, nullptr);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        solves = engine.searchStats.backSolves;
        std::vector<double> b2;
        for (const wgEval& m : Sink::modes()) b2.push_back(m.rawReal());
        return b2;
    };
    int64_t cold = 0, coarse = 0, primed = 0, again = 0;
    const std::vector<double> c = run(e, 80, 40, 1.0, cold);
    run(e, 40, 20, 1.0, coarse);
    const std::vector<double> p = run(e, 80, 40, 1.0, primed);
    ASSERT_GE(c.size(), 4u);
    ASSERT_EQ(p.size(), c.size());
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(p[k], c[k], 1e-10 * c[k]) << k;
    EXPECT_LT(primed, cold);
    const struct {
        const char* name;
        wgFDMEngineR* before;  // the coarse search's engine
        double lambda;         // and its wavelength
    } rows[] = {{"same grid", nullptr, 1.0}, {"another wavelength", &e, 1.1}, {"another engine", &f, 1.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.before) run(*r.before, 40, 20, r.lambda, coarse);
        const std::vector<double> v = run(e, 80, 40, 1.0, again);
        EXPECT_EQ(again, cold);
        EXPECT_EQ(v, c);
    }
}

// A start holding fewer modes than the search asks for (the coarser grid
// searched for one mode, the finer one for six) still gives every mode of
// the box: the modes missing from the start are found as from nothing.
TEST_F(FdmEngine, ModesMissingFromACoarserGridsStartAreFound)
{
    zrRefPtr<RWGuide> g = Box();
    wgFDMEngineR e(g.get());
    Solve(*g, 0x40, 1, 30, 16, &e);
    const std::vector<wgEval> got = Solve(*g, 0x40, 6, 60, 32, &e);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::vector<double> want = BoxBeta2(true, true, 2, 1, 2.25, 1, 60, 32, 6);
    ASSERT_GE(got.size(), 6u);
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(got[k].rawReal(), want[k], 1e-9) << k;
}

TEST(FdmRegistry, RealEngineIsRegistered)
{
    wgCalcEngineRegistry reg;
    wgRegisterFDMEngines(reg);
    const wgCalcEngineInfo& e = reg.Find(7 | 0x40);
    EXPECT_EQ(e.id, 7);
    EXPECT_EQ(e.defaultOptions, 64);
    EXPECT_EQ(std::string(e.shortName.Chars()), "RFDM");
    EXPECT_EQ(std::string(e.displayName.Chars()), "FDM Solver (real)");
    EXPECT_TRUE(e.SupportsKind(1));
    EXPECT_TRUE(e.SupportsKind(4));
    EXPECT_FALSE(e.SupportsKind(2));
    EXPECT_EQ(reg.ParseSolverName("RFDMVEC"), 7 | 0x40);
    EXPECT_EQ(reg.ParseSolverName("RFDMTE"), 7 | 0x10);
    EXPECT_EQ(reg.ParseSolverName("RFDMTM"), 7 | 0x20);
}

}  // namespace
