// The free-space joint as its gap closes, on two sections of guide U of
// examples/devices/u_device.prj (a 0.22 um silicon slab in silica between
// metal walls), one mode each, with the box of the slab's problem (xscale
// 1, yscale 16): passive at every gap, the limit it tends to against the
// launched fields' own overlap, the transform sizes refused where set, and
// a refused box that leaves no matrix behind.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../deviceproject_support.h"
#include "../ribproject_support.h"
#include "tessolan/walled_slab.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/project/zrprojnode.h"

namespace fsgap {

namespace fs = std::filesystem;
using cx = std::complex<double>;

class FreeSpaceGap : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("svfsgap", folder));
        const fs::path prj = folder / "u_device.prj";
        fs::copy_file(ribtest::Examples() / "devices" / "u_device.prj", prj);
        Do("app.openproject(\"" + prj.string() + "\")");
        ASSERT_EQ(manager.getNodes().size(), 1);
        dev = "app.subnodes[1].subnodes[3]";
        Do(dev + ".cdev.deletesubelt(1,2,3,4,5)");
        Do(dev + ".cdev.newwgsect(1,\"U\",1)");
        Do(dev + ".cdev.newfsjoint(2)");
        Do(dev + ".cdev.newwgsect(3,\"U\",1)");
        for (int e : {1, 3}) {
            Do(Elt(e) + ".mlp.maxnmodes = 1");
            Do(Elt(e) + ".mlp.nx = 20");
            Do(Elt(e) + ".mlp.ny = 200");
        }
        for (const char* s : {"xscale = 1", "yscale = 16", "nxsize = 16", "nysize = 512"}) Do(Elt(2) + "." + s);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(folder);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string Elt(int i) { return dev + ".cdev.eltlist[" + std::to_string(i) + "]"; }
    // The error of a command, or "" when it succeeds.
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line, &out); }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string dev, out;
    fs::path folder;
};

// Guide U: core index, cladding index, core half width, cladding out to
// the wall; the wavelength.
constexpr double kCore = 3.476, kClad = 1.444, kHalf = 0.11, kCladT = 2.0, kLambda = 1.55;

// What the joint's transform tends to as the gap closes: each guide's
// facet faces a medium of its mode's effective index n, the mode crosses
// into it with the local transmissions 2 nl/(nl + n) of E and 2 n/(nl + n)
// of H (nl the local index), and the other guide takes it back the same
// way, so that across a gap of nothing lr11 = ∫ (1 - r²) Ex Hy / ∫ Ex Hy,
// r = (nl - n)/(nl + n): the TE0 mode of the walled slab, analytic.
double FacetPairLimit()
{
    const double k0 = 2 * M_PI / kLambda, n = WalledSlabTE0(kCore, kClad, kHalf, kCladT, kLambda);
    const double kap = k0 * std::sqrt(kCore * kCore - n * n), gam = k0 * std::sqrt(n * n - kClad * kClad);
    const double tc = 4 * kCore * n / ((kCore + n) * (kCore + n)), tl = 4 * kClad * n / ((kClad + n) * (kClad + n));
    // ∫ cos² over the core's half and the sinh² tail over the cladding.
    const double core = kHalf / 2 + std::sin(2 * kap * kHalf) / (4 * kap);
    const double s = std::cos(kap * kHalf) / std::sinh(gam * kCladT);
    const double clad = s * s * (std::sinh(2 * gam * kCladT) / (4 * gam) - kCladT / 2);
    return (tc * core + tl * clad) / (core + clad);
}

// Passive at every gap; the gap of nothing is the guide meeting itself
// (lr11 = 1 exactly); as the gap closes the transform settles on the limit
// of its facet pair, which lies below 1 by the two facets' crossings
// (about 2.8 % in amplitude for guide U, 5.6 % in power).
TEST_F(FreeSpaceGap, PassiveAsTheGapClosesAndSettlesOnTheFacetPairsLimit)
{
    const double limit = FacetPairLimit();
    EXPECT_NEAR(limit, 0.971706, 1e-6);
    for (int e : {1, 3}) Do(Elt(e) + ".mlp.ny = 1000");
    // The coarser transform grid integrates the mode a little high: a mode
    // normalised on its own grid gained power across the closing gap.
    for (int ny : {512, 8192}) {
        const double tolerance = ny == 512 ? 1.5e-2 : 3e-3;
        Do(Elt(2) + ".nysize = " + std::to_string(ny));
        cx closing = 0;
        for (double L : {0.0, 1e-9, 1e-6, 1e-3, 0.1}) {
            SCOPED_TRACE("nysize " + std::to_string(ny) + ", gap " + ribtest::Fmt(L));
            Do(Elt(2) + ".length = " + ribtest::Fmt(L));
            ASSERT_EQ(Refusal(dev + ".update()"), "");
            const cx lr = ribtest::ParseValue(Do(Elt(2) + ".smat.lr[1][1]"));
            const cx ll = ribtest::ParseValue(Do(Elt(2) + ".smat.ll[1][1]"));
            const cx rl = ribtest::ParseValue(Do(Elt(2) + ".smat.rl[1][1]"));
            std::printf("nysize %d gap %g um: lr11 = %.6f%+.6fi, |lr11|^2 %.6f, |ll11|^2 %.6f\n", ny, L, lr.real(),
                        lr.imag(), std::norm(lr), std::norm(ll));
            EXPECT_LE(std::norm(lr) + std::norm(ll), 1.0) << "passive";
            EXPECT_NEAR(std::abs(rl - lr), 0, 1e-9) << "reciprocal";
            if (L == 0) {
                EXPECT_NEAR(std::abs(lr - 1.0), 0, 1e-9) << "the guide meets itself";
                EXPECT_NEAR(std::abs(ll), 0, 1e-9);
                continue;
            }
            if (L == 1e-9) closing = lr;
            if (L <= 1e-6) {
                // Settled: what is left of the gap's phase is k0 L.
                EXPECT_NEAR(std::abs(lr - closing), 0, 1e-4);
                EXPECT_NEAR(lr.real(), limit, tolerance) << "the facet pair's limit";
            }
            if (L >= 1e-3) {
                EXPECT_LT(std::norm(lr), std::norm(closing)) << "an open gap loses more";
            }
        }
    }
    // A gap of 1 um, in the box its diffracted field needs.
    for (const char* s : {"length = 1", "yscale = 48", "nysize = 8192"}) Do(Elt(2) + "." + s);
    ASSERT_EQ(Refusal(dev + ".update()"), "");
    const cx lr = ribtest::ParseValue(Do(Elt(2) + ".smat.lr[1][1]"));
    const cx ll = ribtest::ParseValue(Do(Elt(2) + ".smat.ll[1][1]"));
    std::printf("gap 1 um, yscale 48: |lr11|^2 %.6f, |ll11|^2 %.6f\n", std::norm(lr), std::norm(ll));
    EXPECT_LE(std::norm(lr) + std::norm(ll), 1.0) << "passive";
}

// A transform size that cannot sample a window four times is refused where
// it is set, naming the value; the smallest size taken is computed on the
// smallest transform, 16 points.
TEST_F(FreeSpaceGap, TransformSizesBelowFourAreRefusedWhereSet)
{
    for (const char* name : {"nxsize", "nysize"})
        for (int v : {0, -1, 1, 3}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(v));
            const std::string was = Do(Elt(2) + "." + name);
            const std::string e = Refusal(Elt(2) + "." + name + " = " + std::to_string(v));
            // The range's message, whatever its wording, names the value.
            EXPECT_NE(e.find(name), std::string::npos) << e;
            EXPECT_NE(e.find(" " + std::to_string(v) + " "), std::string::npos) << e;
            EXPECT_NE(e.find("4 to "), std::string::npos) << e;
            EXPECT_EQ(Do(Elt(2) + "." + name), was) << "kept as it was";
        }
    Do(Elt(2) + ".nxsize = 4");
    Do(Elt(2) + ".length = 0.1");
    EXPECT_EQ(Refusal(dev + ".update()"), "");
    EXPECT_EQ(Do(Elt(2) + ".nxsize"), "4\n");
}

// The gap has no field along z of its own to give: a sample inside it is
// refused, where it read as zero; the sections' samples are computed.
TEST_F(FreeSpaceGap, NoFieldAlongZInsideTheGap)
{
    Do(Elt(2) + ".length = 0.1");
    ASSERT_EQ(Refusal(dev + ".update()"), "");
    EXPECT_EQ(Refusal(dev + ".calczfield(11,0,2.1,0,0,1)"),
              "calczfield: no field along z inside the SVfspaceJoint at z = 1.05\n");
    EXPECT_EQ(Refusal(dev + ".calczfield(11,0,0.9,0,0,1)"), "");
    EXPECT_GT(std::abs(ribtest::ParseValue(Do(dev + ".zfieldcomp.ExTotal[11]"))), 1);
}

// A box refused as too small leaves no result behind: the joint's matrix
// answers with the refusal, not with the identity it was sized to.
TEST_F(FreeSpaceGap, ARefusedBoxLeavesNoMatrix)
{
    Do(Elt(2) + ".length = 0.1");
    ASSERT_EQ(Refusal(dev + ".update()"), "");
    Do(Elt(2) + ".yscale = 1");
    const std::string refusal = Refusal(dev + ".update()");
    ASSERT_EQ(refusal.rfind("FreeSpace error\nthe 0.6 x 4.22 um box cuts the field diffracted across the gap", 0), 0u)
        << refusal;
    for (const char* m : {"lr", "ll", "rl", "rr"}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(Refusal(Elt(2) + ".smat." + m + "[1][1]"), refusal) << "read " << out;
    }
}

}  // namespace fsgap
