// The complex effective-index solver ("CEFFIDX"): its registry row among
// the program's solvers, a guide whose lateral equivalent slab is leaky
// (its mode tunnels through low-index barriers into higher-index sides that
// end in PMLs), built and solved through commands as a script would, and
// the overlaps between two of its mode sets of one guide.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/eim/eimengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"

using cd = std::complex<double>;

namespace {

constexpr double kLambda = 1.55;
const double kK0 = 2 * M_PI / kLambda;

using ribtest::Fmt;
using ribtest::ParseValue;

TEST(CEffIdxRegistry, RowFollowsTheRealOneInTheProgramsOrder)
{
    tsRegisterCalcEngines(nullptr);
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    const wgCalcEngineInfo& e = reg.FindByName("CEFFIDX");
    EXPECT_EQ(e.id, 14);
    EXPECT_TRUE(e.available);
    EXPECT_STREQ(e.displayName.Chars(), "Eff. Idx. Solver (complex)");
    EXPECT_EQ(reg.ParseSolverName("CEFFIDX"), 14);
    EXPECT_TRUE(e.SupportsKind(1));
    EXPECT_TRUE(e.SupportsKind(4));
    EXPECT_FALSE(e.SupportsKind(2));
    // The same settings operations as the real row.
    const wgCalcEngineInfo& r = reg.FindByName("REFFIDX");
    EXPECT_EQ(e.ops.checkSum, r.ops.checkSum);
    EXPECT_EQ(e.ops.specialCompleteOK, r.ops.specialCompleteOK);
    Array1d<const wgCalcEngineInfo*> all;
    reg.GetEntries(all, false);
    std::vector<std::string> codes;
    for (int i = all.get_lbd(); i <= all.get_ubd(); ++i) codes.push_back(all[i]->shortName.Chars());
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes[0], "R");
    EXPECT_EQ(codes[1], "C");
    EXPECT_EQ(codes[2], "REFFIDX");
    EXPECT_EQ(codes[3], "CEFFIDX");
    RWGuide g;
    std::unique_ptr<wgCalcEngine> made(e.create(&g));
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->getClassName(), "wgEffIdxEngineC");
    EXPECT_TRUE(made->IsKindOf(&wgCCalcEngine::cinfo_wgCCalcEngine));
}

// Five slices of one layer each, solved in the one-dimensional horizontal
// form (each slice's layer is its effective permittivity): sides of index
// 3.4 ending in PMLs, barriers of index 1.5 of width d, a core of index 3.5,
// 0.4 um wide.  The core's mode (index about 3.3) lies below the sides'
// index: it tunnels out through the barriers.
class LeakyLateralSlab : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        Do("app.subnodes[1].addsubnode(\"rwguideNode\",\"g\")");
        G(".evlist.svp.lambda = 1.55");
        for (int s = 1; s <= 5; ++s) G(".insertslice(" + std::to_string(s) + ")");
        for (const char* side : {".lhsbc", ".rhsbc"}) G(std::string(side) + ".pmlpar = 2");
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string G(const std::string& rest) { return Do("app.subnodes[1].subnodes[1]" + rest); }
    std::string Ev(const std::string& rest) { return G(".evlist" + rest); }
    // Barriers of width d; sides of index nSide.
    void Shape(double d, double nSide)
    {
        const double widths[] = {0.5, d, 0.4, d, 0.5};
        const double index[] = {nSide, 1.5, 3.5, 1.5, nSide};
        for (int s = 1; s <= 5; ++s) {
            const std::string l = ".slices[" + std::to_string(s) + "]";
            G(l + ".width = " + Fmt(widths[s - 1]));
            G(l + ".layers[1].size = 1");
            for (const char* c : {"11", "22", "33"}) G(l + ".layers[1].nr" + c + " = " + Fmt(index[s - 1]));
        }
    }
    struct Mode {
        cd neff;
        int state;
    };
    // Modes whose Re n_eff lies in [lo, hi].
    void Range(double hi, double lo)
    {
        Ev(".mlp.evstart = " + Fmt(hi));
        Ev(".mlp.evend = " + Fmt(lo));
    }
    std::vector<Mode> Solve(int solvid, int nmodes)
    {
        Ev(".svp.solvid = " + std::to_string(solvid));
        Ev(".svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Ev(".mlp.maxnmodes = " + std::to_string(nmodes));
        Ev(".update()");
        std::vector<Mode> v;
        const int n = std::atoi(Ev(".nevals()").c_str());
        for (int i = 1; i <= n; ++i) {
            const std::string at = ".list[" + std::to_string(i) + "]";
            v.push_back({ParseValue(Ev(at + ".neff()")), std::atoi(Ev(at + ".state").c_str())});
        }
        return v;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(LeakyLateralSlab, ListsTheLeakyModeAndFilesGrowingRootsAsBad)
{
    // The core's mode without anything to leak into: sides of the
    // barriers' index, solved by the real engine.
    Shape(0.6, 1.5);
    const std::vector<Mode> bound = Solve(6, 1);
    ASSERT_EQ(bound.size(), 1u);
    const double n0 = bound[0].neff.real();
    ASSERT_GT(n0, 3.0);
    ASSERT_LT(n0, 3.4);
    // Tunnelling through a barrier of width d: the loss falls as
    // exp(-2 gamma d), gamma the decay constant in the barrier.
    const double gamma = kK0 * std::sqrt(n0 * n0 - 1.5 * 1.5);
    const double widths[] = {0.3, 0.45};
    double loss[2] = {0, 0};
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE("barrier " + Fmt(widths[w]));
        Shape(widths[w], 3.3);
        // The sides' modes (PML modes among them) crowd the range above
        // the core's mode: the list looks near it.
        Range(n0 + 0.01, n0 - 0.01);
        const std::vector<Mode> modes = Solve(14, 0);
        ASSERT_FALSE(modes.empty());
        int leaky = -1;
        for (size_t i = 0; i < modes.size(); ++i) {
            const Mode& m = modes[i];
            std::printf("d %.1f mode %zu: n_eff %.10f%+.4ei state %d\n", widths[w], i + 1, m.neff.real(),
                        m.neff.imag(), m.state);
            if (m.neff.imag() < -1e-9 * m.neff.real()) {
                EXPECT_EQ(m.state, 2) << "a root that grows is filed as bad";
            }
            if (std::fabs(m.neff.real() - n0) < 2e-3) leaky = int(i);
        }
        ASSERT_GE(leaky, 0) << "the core's mode is listed";
        const Mode& m = modes[size_t(leaky)];
        EXPECT_GT(m.neff.imag(), 0) << "it loses power to the sides";
        EXPECT_EQ(m.state, 1);
        loss[w] = m.neff.imag();
    }
    const double want = std::exp(-2 * gamma * (widths[1] - widths[0]));
    std::printf("loss ratio %.5f, tunnelling %.5f\n", loss[1] / loss[0], want);
    EXPECT_NEAR(loss[1] / loss[0], want, 0.05 * want);
}

// The list's own orthogonality check with the engine's overlaps: the
// leaky guide's modes (PML modes among them) are orthonormal in the
// unconjugated product.
TEST_F(LeakyLateralSlab, ModesOfTheListAreOrthonormal)
{
    Shape(0.3, 3.3);
    Range(3.24, 3.2);
    const std::vector<Mode> modes = Solve(14, 0);
    ASSERT_GE(modes.size(), 3u);
    Ev(".calcevlisterr(1)");
    const double err = std::atof(Ev(".evlisterr").c_str());
    std::printf("%zu modes, largest overlap between two of them %.3e\n", modes.size(), err);
    EXPECT_GE(err, 0);
    EXPECT_LT(err, 1e-9);
}

// Two mode sets of one lossy rib, on two engines: the overlap matrices
// are the identity (each mode overlaps itself by one, in both products with
// opposite signs, and no other mode of its family).
TEST(CEffIdxOverlaps, TwoModeSetsOfOneGuideAreOrthonormal)
{
    zrerr().reset();
    tsRegisterCalcEngines(nullptr);
    const double loss = 25;  // 1/cm in the silicon
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[] = {2.0, 0.5, 2.0}, core[] = {0.09, 0.22, 0.09};
    for (int s = 1; s <= 3; ++s) {
        zrRefPtr<wgSlabWG> slab(new wgSlabWG);
        slab->AppendLayer(wgtest::Layer(2.0, 1.444));
        slab->AppendLayer(wgtest::Layer(core[s - 1], 3.4757, loss));
        slab->AppendLayer(wgtest::Layer(1.0 + 0.22 - core[s - 1], 1.444));
        g->InsertSlice(s, slab.get());
        g->SetSliceWidth(s, zrParameter<double>(widths[s - 1]));
    }
    wgSolverParms p;
    p.solvid = 14;
    p.lambda = kLambda;
    wgEffIdxEngineC e1(g.get()), e2(g.get());
    std::vector<wgEval> sets[2];
    wgEffIdxEngineC* engines[2] = {&e1, &e2};
    for (int k = 0; k < 2; ++k) {
        static std::vector<wgEval>* sink;
        sink = &sets[k];
        wgZidodParms z;
        z.maxnmodes = 6;
        engines[k]->SetCalcParms(p, nullptr);
        engines[k]->FindModes(
            z, nullptr,
            [](const wgEval& m, int, wgBasisSetContext*) {
                sink->push_back(m);
                return true;
            },
            nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }
    ASSERT_EQ(sets[0].size(), 6u);
    ASSERT_EQ(sets[1].size(), 6u);
    EXPECT_GT(std::sqrt(sets[0][0].rawEval()).imag(), 0) << "the lossy core's modes decay";
    Array1d<wgEval*> l1(1, 6), l2(1, 6);
    for (int i = 1; i <= 6; ++i) {
        l1[i] = &sets[0][size_t(i - 1)];
        l2[i] = &sets[1][size_t(i - 1)];
    }
    Matrix<cd> A, B;
    Calc1DOverlapsEIX(l1, l2, e1, e2, A, B, 0, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int j = 1; j <= 6; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(std::abs(A(j, j)), 1, 1e-9);
        EXPECT_NEAR(std::abs(B(j, j)), 1, 1e-9);
        EXPECT_NEAR((A(j, j) * B(j, j)).real(), -1, 1e-9);
        for (int k = 1; k <= 6; ++k) {
            if (k == j || sets[0][size_t(j - 1)].engineIntsA[2] != sets[1][size_t(k - 1)].engineIntsA[2]) continue;
            EXPECT_LT(std::abs(A(j, k)), 1e-9) << k;
            EXPECT_LT(std::abs(B(j, k)), 1e-9) << k;
        }
    }
}

}  // namespace
