// The complex film mode matching engine: lossless guides give the real
// engine's modes, a lossy core in a laterally uniform guide gives the
// complex slab values less the lateral term, PML side walls stretch the
// lateral box into the complex plane, bends are refused when the bend
// centre lies inside the guide and are symmetric in the sign of the
// curvature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/fmm/fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/cfmmterms.h"
#include "tessolan/slab/cswgmode.h"

using namespace fmmtest;
using cd = std::complex<double>;

namespace {

wgSolverParms CParms(const std::string& text, double hcurv = 0)
{
    wgSolverParms p = Parms(text);
    p.solvid = kFMMSolverIdComplex | 0x40;
    p.hcurv = hcurv;
    return p;
}

std::vector<wgEval> g_modes;
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m);
    return true;
}

// The complex engine's modes, through the continuation scan a mode list
// uses; ctx, when given, is the builder's record.
std::vector<cd> SolveC(RWGuide& g, const wgSolverParms& p, int count, wgBasisSetContext* ctx = nullptr)
{
    EnsureComplexRegistered();
    zrerr().reset();
    cFMMEngine e(&g);
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = count;
    g_modes.clear();
    wgBasisSetContext local;
    e.FindModes(zp, nullptr, Keep, ctx ? ctx : &local);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    std::vector<cd> v;
    for (const wgEval& m : g_modes) v.push_back(m.rawEval());
    return v;
}

std::vector<double> SolveR(RWGuide& g, const wgSolverParms& p, int count)
{
    zrerr().reset();
    rFMMEngine e(&g);
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = count;
    g_modes.clear();
    e.FindModes(zp, nullptr, Keep, nullptr);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    std::vector<double> v;
    for (const wgEval& m : g_modes) v.push_back(m.rawReal());
    return v;
}

// The complex slab eigenvalues of the stack of guide D with the given core.
std::vector<cd> SlabGamma2(cd core, int pol, int count)
{
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    s->AppendLayer(LossyLayer(2.1025, 2.0));
    s->AppendLayer(LossyLayer(core, 0.4));
    s->AppendLayer(LossyLayer(2.1025, 2.0));
    s->botBC.type = WGBC_METAL;
    s->topBC.type = WGBC_METAL;
    s->Prepare(kLambda);
    Array1d<wgEvswg> out;
    swg::FindSlabModesC(*s, out, pol, count, 1e50, -1e50);
    std::vector<cd> v;
    for (int i = 1; i <= out.get_dim(); ++i) v.push_back(out[i].bsq);
    return v;
}

}  // namespace

// A lossless straight guide: the complex engine finds the real engine's
// modes, with eigenvalues that stay real.
TEST(CFMMEngine, LosslessGuidesGiveTheRealModes)
{
    struct Row {
        const char* name;
        std::vector<Slice> guide;
        int count;
    };
    const Row rows[] = {{"separable guide C", GuideC(), 5}, {"uniform guide D", GuideD(), 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<RWGuide> g = MakeGuide(r.guide);
        const std::vector<double> want = SolveR(*g, Parms("V2 20 0 1"), r.count);
        const std::vector<cd> got = SolveC(*g, CParms("V2 20 0 1"), r.count);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(got[i].real(), want[i], 1e-9 * want[i]);
            EXPECT_LT(std::fabs(got[i].imag()), 1e-10);
        }
    }
}

// A lossy core in a laterally uniform guide between metal walls: the modes
// are the complex slab values less (p pi / W)^2, and the top two are the
// known values.
TEST(CFMMEngine, LossyCoreOfUniformGuide)
{
    const cd core(12.25, 0.05);
    std::unique_ptr<RWGuide> g = GuideDWithCore(core);
    const std::vector<cd> got = SolveC(*g, CParms("V2 20 0 1"), 2);
    ASSERT_EQ(got.size(), 2u);
    const cd want[2] = {{169.847072680774, 0.775028458696}, {169.230222405706, 0.775028458696}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[size_t(i)].real(), want[i].real(), 1e-8 * want[i].real());
        EXPECT_NEAR(got[size_t(i)].imag(), want[i].imag(), 1e-8 * want[i].real());
    }
    // The same from the slab finder's own values: gamma^2 - (p pi / 4)^2.
    const std::vector<cd> te = SlabGamma2(core, 1, 1);
    ASSERT_EQ(te.size(), 1u);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const cd closed = te[0] - std::pow(p * M_PI / 4.0, 2);
        EXPECT_LT(std::abs(got[size_t(p)] - closed), 1e-8 * std::abs(closed));
    }
}

// PML of width p in front of both metal side walls turns the lateral box of
// width W into one of complex width W + 2 p (1 + i): the modes of a
// laterally uniform guide are gamma^2 - (q pi / (W + 2 p (1 + i)))^2.
TEST(CFMMEngine, PmlSideWallsStretchTheLateralBox)
{
    struct Row {
        const char* name;
        double pml;
    };
    const Row rows[] = {{"thin PML", 0.3}, {"thick PML", 1.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<RWGuide> g = GuideDWithCore(12.25, r.pml);
        const std::vector<cd> got = SolveC(*g, CParms("V2 20 0 1"), 3);
        const std::vector<cd> te = SlabGamma2(12.25, 1, 1);
        ASSERT_EQ(te.size(), 1u);
        const cd Wc = 4.0 + 2 * r.pml * cd(1, 1);
        for (int q = 0; q < 3; ++q) {
            SCOPED_TRACE(q);
            const cd closed = te[0] - std::pow(q * M_PI / Wc, 2);
            double best = 1e300;
            for (const cd& z : got) best = std::min(best, std::abs(z - closed));
            EXPECT_LT(best, 1e-8 * std::abs(closed));
        }
    }
}

// The bend centre must lie outside the guide: |hCurv| W / 2 >= 1 is
// refused with the largest curvature allowed; below it W is built.
TEST(CFMMEngine, CurvatureLimit)
{
    struct Row {
        const char* name;
        double hcurv;
        bool refused;
    };
    const Row rows[] = {{"+0.5 at W 4", 0.5, true},
                        {"-0.5 at W 4", -0.5, true},
                        {"+0.7 at W 4", 0.7, true},
                        {"+0.25 at W 4", 0.25, false},
                        {"-0.01 at W 4", -0.01, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        std::unique_ptr<RWGuide> g = MakeGuide(GuideD());
        cFMMEngine e(g.get());
        e.SetCalcParms(CParms("V2 10 0 1", r.hcurv), nullptr);
        e.UpdateEngine();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        e.BuildW(cd(160.0, 0.1));
        if (r.refused) {
            EXPECT_NE(zrerr(), 0);
            EXPECT_FALSE(e.wReady);
            EXPECT_STREQ(zrerr().chars(false),
                         "hCurv is too large - Bend origin is within computational region.\n"
                         "maximum value allowed for |hCurv| is 0.5 .\n");
        } else {
            EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
            EXPECT_TRUE(e.wReady);
        }
        zrerr().reset();
    }
}

// A guide symmetric about its centre line bends the same way either side:
// +hCurv and -hCurv give the same modes, and both differ from the straight
// guide's.
TEST(CFMMEngine, BendIsSymmetricInTheCurvatureSign)
{
    std::unique_ptr<RWGuide> g = MakeGuide(GuideC());
    const std::vector<cd> straight = SolveC(*g, CParms("V2 16 0 1"), 2);
    const std::vector<cd> plus = SolveC(*g, CParms("V2 16 0 1", 0.01), 2);
    const std::vector<cd> minus = SolveC(*g, CParms("V2 16 0 1", -0.01), 2);
    ASSERT_EQ(plus.size(), 2u);
    ASSERT_EQ(minus.size(), 2u);
    ASSERT_EQ(straight.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(std::abs(plus[i] - minus[i]), 1e-9 * std::abs(plus[i]));
        EXPECT_GT(std::abs(plus[i] - straight[i]), 1e-9 * std::abs(plus[i]));
    }
}

// Where both builds describe the same guide (lossless, straight, no PML)
// they build the same W.
TEST(CFMMEngine, LosslessTermsEqualTheRealBuild)
{
    struct Row {
        const char* name;
        std::vector<Slice> guide;
        int lhs, rhs;
        double x;
    };
    const Row rows[] = {{"C, metal walls, oscillating", GuideC(), WGBC_METAL, WGBC_METAL, 150.0},
                        {"C, magnetic walls", GuideC(), WGBC_MAGWALL, WGBC_MAGWALL, 140.0},
                        {"D, evanescent cladding", GuideD(), WGBC_METAL, WGBC_MAGWALL, 165.0}};
    for (const Row& r : rows)
        for (int pol : {0x40, 0x10, 0x20})
            for (const char* text : {"V2 8 0 1", "V2 8 0 2"}) {
                SCOPED_TRACE(std::string(r.name) + " " + text + " pol " + std::to_string(pol));
                zrerr().reset();
                std::unique_ptr<RWGuide> g = MakeGuide(r.guide, r.lhs, r.rhs);
                rFMMEngine re(g.get());
                cFMMEngine ce(g.get());
                wgSolverParms rp = Parms(text, pol), cp = rp;
                cp.solvid = kFMMSolverIdComplex | pol;
                re.SetCalcParms(rp, nullptr);
                ce.SetCalcParms(cp, nullptr);
                re.BuildW(r.x);
                ce.BuildW(cd(r.x, 0));
                ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
                ASSERT_EQ(re.n, ce.n);
                double big = 0, diff = 0;
                for (int i = 1; i <= re.n; ++i)
                    for (int j = 1; j <= re.n; ++j) {
                        big = std::max(big, std::fabs(re.work[i][j]));
                        diff = std::max(diff, std::abs(ce.work[i][j] - re.work[i][j]));
                    }
                EXPECT_LT(diff, 1e-10 * big);
            }
}

// The scaled functions equal sin z e^-|Im z| and cos z e^-|Im z|, and stay
// finite where sin z itself overflows.
TEST(CFMMEngine, ScaledSineAndCosine)
{
    struct Row {
        const char* name;
        cd z;
    };
    const Row rows[] = {{"real", {1.3, 0}},
                        {"upper half plane", {0.7, 2.5}},
                        {"lower half plane", {-2.1, -3.0}},
                        {"large imaginary part", {0.4, 400.0}},
                        {"large negative imaginary part", {5.0, -900.0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const cd s = FMMScaledSin(r.z), c = FMMScaledCos(r.z);
        ASSERT_TRUE(std::isfinite(s.real()) && std::isfinite(s.imag()));
        ASSERT_TRUE(std::isfinite(c.real()) && std::isfinite(c.imag()));
        if (std::fabs(r.z.imag()) < 300) {
            const double e = std::exp(-std::fabs(r.z.imag()));
            EXPECT_LT(std::abs(s - std::sin(r.z) * e), 1e-14);
            EXPECT_LT(std::abs(c - std::cos(r.z) * e), 1e-14);
        } else {
            // |sin z| e^-|Im z| -> 1/2, and tan z -> +-i.
            EXPECT_NEAR(std::abs(s), 0.5, 1e-12);
            EXPECT_LT(std::abs(s / c - cd(0, r.z.imag() > 0 ? 1 : -1)), 1e-12);
        }
    }
}

// A transparent side wall is accepted by the complex build of W and
// refused, with its own texts, by the real build and by the mode-list scan;
// the builder's record holds no scan context afterwards.
TEST(CFMMEngine, TransparentWalls)
{
    EnsureComplexRegistered();
    std::unique_ptr<RWGuide> g = MakeGuide(GuideD(), WGBC_TRANSPARENT, WGBC_METAL);
    zrerr().reset();
    cFMMEngine ce(g.get());
    ce.SetCalcParms(CParms("V2 8 0 1"), nullptr);
    ce.BuildW(cd(160.0, 0.5));
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_TRUE(ce.wReady);
    rFMMEngine re(g.get());
    re.SetCalcParms(Parms("V2 8 0 1"), nullptr);
    re.BuildW(160.0);
    EXPECT_STREQ(zrerr().chars(false),
                 "real FMM engine cannot deal with lhs/rhs trasparent boundaries.\nUse complex engine instead\n");
    zrerr().reset();
    wgBasisSetContext ctx;
    g_modes.clear();
    wgZidodParms zp;
    ce.FindModes(zp, nullptr, Keep, &ctx);
    EXPECT_STREQ(zrerr().chars(false),
                 "real or complex ZIDOD cannot deal with lhs/rhs trasparent boundaries.\nUse PML's instead\n");
    EXPECT_TRUE(g_modes.empty());
    EXPECT_EQ(ctx.cxScan, nullptr);
    zrerr().reset();
}

// After a complex search the builder's record keeps no pointer into the
// finished scan's frame, and the modes it was handed carry the complex
// solver id.
TEST(CFMMEngine, ScanSlotIsClearedAfterTheSearch)
{
    std::unique_ptr<RWGuide> g = GuideDWithCore(cd(12.25, 0.05));
    wgBasisSetContext ctx;
    const std::vector<cd> got = SolveC(*g, CParms("V2 12 0 1"), 3, &ctx);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(ctx.cxScan, nullptr);
    for (const wgEval& m : g_modes) EXPECT_EQ(m.solverParms.solvid & 0x38f, kFMMSolverIdComplex);
}

// The complex state file: a round trip gives the same payload and the same
// W, and the real engine never takes the complex file's place.
TEST(CFMMEngine, StateRoundTrip)
{
    struct FileCloser {
        void operator()(FILE* f) const
        {
            if (f) std::fclose(f);
        }
    };
    using File = std::unique_ptr<FILE, FileCloser>;
    auto payload = [](cFMMEngine& e) {
        File f(std::tmpfile());
        e.OnSaveState(f.get());
        std::vector<unsigned char> v(size_t(std::ftell(f.get())));
        std::rewind(f.get());
        EXPECT_EQ(std::fread(v.data(), 1, v.size(), f.get()), v.size());
        return v;
    };
    zrerr().reset();
    std::unique_ptr<RWGuide> g = GuideDWithCore(cd(12.25, 0.05), 0.5);
    cFMMEngine a(g.get());
    a.SetCalcParms(CParms("V2 6 0 1"), nullptr);
    a.UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const std::vector<unsigned char> first = payload(a);
    cFMMEngine b(g.get());
    b.SetCalcParms(CParms("V2 6 0 1"), nullptr);
    File f(std::tmpfile());
    std::fwrite(first.data(), 1, first.size(), f.get());
    std::rewind(f.get());
    ASSERT_TRUE(b.OnLoadState(f.get(), 5));
    EXPECT_EQ(payload(b), first);
    a.BuildW(cd(165.0, 0.3));
    const Matrix<cd> wa = a.work;
    b.BuildW(cd(165.0, 0.3));
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    for (int i = 1; i <= a.n; ++i)
        for (int j = 1; j <= a.n; ++j) EXPECT_EQ(b.work[i][j], wa[i][j]);
    // A truncated complex file is refused.
    File t(std::tmpfile());
    std::fwrite(first.data(), 1, first.size() - 8, t.get());
    std::rewind(t.get());
    cFMMEngine c(g.get());
    c.SetCalcParms(CParms("V2 6 0 1"), nullptr);
    EXPECT_FALSE(c.OnLoadState(t.get(), 5));
    zrerr().reset();
}
