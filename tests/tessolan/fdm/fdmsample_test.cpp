#include "tessolan/fdm/fdmsample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "tessolan/fdm/fdmmessages.h"
#include "zrcore/base/zrerror.h"

namespace {

using cplx = std::complex<double>;

// Two materials either side of x = xi (left, right), or one everywhere.
class Interface : public fdmEpsSource {
public:
    Interface(double xi_, cplx left_, cplx right_) : xi(xi_), left(left_), right(right_) {}
    cplx Eps(double x, double, int) override { return x < xi ? left : right; }
    double xi;
    cplx left, right;
};

// A background with one small square of another material.
class Speck : public fdmEpsSource {
public:
    cplx Eps(double x, double y, int) override
    {
        return (std::fabs(x - 0.55) < 0.01 && std::fabs(y - 0.5) < 0.01) ? cplx(4) : cplx(1);
    }
};

struct Grid {
    Grid(int subSamples = 16)
    {
        mesh.Setup(10, 10, 1, 1, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
        for (auto& a : marks) a.Init(mesh.nx, mesh.ny);
        parms.subSamples = subSamples;
    }
    fdmMesh mesh;
    CellMarkingArray marks[3];
    ThinShapeSet thin;
    fdmSampleParms parms;
};

TEST(FdmSample, HomogeneousBoxHoldsTheMaterialEverywhere)
{
    zrerr().reset();
    Grid g;
    // Marks of every kind over a homogeneous guide change nothing.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 10; ++i) g.marks[k].Mark(1 + i % 6, 0, i, i, 1, 0);
    Interface src(0.5, 2.25, 2.25);
    fdmSampler s(g.mesh, src, g.marks, g.thin, g.parms);
    double emax = 0;
    ASSERT_TRUE(s.Fill(g.mesh, emax));
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            EXPECT_EQ(g.mesh.eps[i][j].epsX, cplx(2.25));
            EXPECT_EQ(g.mesh.eps[i][j].epsY, cplx(2.25));
            EXPECT_EQ(g.mesh.eps[i][j].epsZ, cplx(2.25));
        }
    EXPECT_EQ(emax, 2.25);
}

TEST(FdmSample, InterfaceCellsAverageByOrientation)
{
    struct Row {
        const char* name;
        int kind;
        int component;
        double xi;  // interface position
        cplx left, right;
        double want, tol;
    };
    // Node 5: epsX sits at x = 0.55, epsY at x = 0.5; cells are 0.1 wide.
    // The means are weighted by the node's hat over [x - 0.1, x + 0.1]:
    // an interface 0.025 left of the epsY node leaves hat weight 0.28125
    // to the left material, so 0.71875 + 0.21875 + 4 * 0.28125.
    const Row rows[] = {
        {"normal field, edge kind 5: harmonic", 5, 1, 0.55, 1, 4, 1.6, 1e-4},
        {"normal field, slanted kind 4: harmonic", 4, 1, 0.55, 1, 4, 1.6, 1e-4},
        {"parallel field, kind 5: arithmetic", 5, 2, 0.475, 4, 1, 1.84375, 1e-9},
        {"parallel field, kind 4: arithmetic", 4, 2, 0.475, 4, 1, 1.84375, 1e-9},
        {"unmarked: point sample", 1, 1, 0.55, 1, 4, 4, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Grid g(32);
        g.marks[r.component - 1].Mark(r.kind, 0, 5, 5, 1, 0);
        Interface src(r.xi, r.left, r.right);
        fdmSampler s(g.mesh, src, g.marks, g.thin, g.parms);
        const cplx v = s.Node(5, 5, r.component);
        EXPECT_NEAR(v.real(), r.want, r.tol);
        EXPECT_EQ(v.imag(), 0);
    }
}

// Two materials below and above y = yi.
class Layer : public fdmEpsSource {
public:
    Layer(double yi_, cplx below_, cplx above_) : yi(yi_), below(below_), above(above_) {}
    cplx Eps(double, double y, int) override { return y < yi ? below : above; }
    double yi;
    cplx below, above;
};

// An interface parallel to a component's direction is averaged
// arithmetically under the node's hat whatever its place among the
// sampler's sub-sample lines: the mean is the exact hat integral.
TEST(FdmSample, ParallelInterfaceMeanIsExactWhereverItFalls)
{
    // Hat weight of [-1, u] (u in steps from the node).
    auto below = [](double u) { return u < 0 ? 0.5 * (1 + u) * (1 + u) : 1 - 0.5 * (1 - u) * (1 - u); };
    struct Row {
        const char* name;
        int component;
        bool vertical;  // interface x = const (else y = const)
        double u;       // its offset from the node, in steps
    };
    // epsY lives at (0.5, 0.55), epsX at (0.55, 0.5), epsZ at (0.5, 0.5).
    const Row rows[] = {
        {"epsY, vertical interface just right of the node", 2, true, 0.013},
        {"epsY, vertical interface between sample lines", 2, true, -0.47},
        {"epsY, vertical interface near the hat's end", 2, true, 0.91},
        {"epsX, horizontal interface a third of a step up", 1, false, 0.337},
        {"epsX, horizontal interface far down", 1, false, -0.777},
        {"epsZ, horizontal interface off the lines", 3, false, 0.2113},
        {"epsZ, horizontal interface just below", 3, false, -0.0041},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int sub : {4, 16}) {
            Grid g(sub);
            g.marks[r.component - 1].Mark(5, 0, 5, 5, 1, 0);
            const double x = g.mesh.XPos(5, r.component), y = g.mesh.YPos(5, r.component);
            const cplx lo(4), hi(1);
            Interface v(x + r.u * 0.1, lo, hi);
            Layer h(y + r.u * 0.1, lo, hi);
            fdmEpsSource& src = r.vertical ? static_cast<fdmEpsSource&>(v) : h;
            fdmSampler s(g.mesh, src, g.marks, g.thin, g.parms);
            const double w = below(r.u);
            EXPECT_NEAR(s.Node(5, 5, r.component).real(), 4 * w + 1 * (1 - w), 1e-9) << sub << " sub-samples";
        }
    }
}

TEST(FdmSample, ThinFeatureInsideACellIsMixedByArea)
{
    Grid g;
    ThinShape t;
    t.x = 0.55, t.y = 0.5, t.width = 0.02, t.height = 0.02, t.area = 0.0004;
    t.overSampleX = t.overSampleY = 16;
    g.thin.thin.push_back(t);
    g.marks[0].Mark(3, 1, 5, 5, 1, 0);
    Speck src;
    fdmSampler s(g.mesh, src, g.marks, g.thin, g.parms);
    EXPECT_NEAR(s.Node(5, 5, 1).real(), 0.96 * 1 + 0.04 * 4, 1e-12);
}

TEST(FdmSample, TwoPointLatticeStaysFinite)
{
    // A graded shape asks for one sample per side with oversampling 2.
    Grid g;
    g.parms.overSample = 2;
    ThinShape gr;
    gr.x = 0.55, gr.y = 0.55, gr.width = 0.05, gr.height = 0.05, gr.overSampleX = gr.overSampleY = 2;
    g.thin.graded.push_back(gr);
    g.thin.lastWidth = 0.05;
    g.marks[0].Mark(3, 1, 5, 5, 1, 0);
    Interface src(0.55, 1, 4);
    fdmSampler s(g.mesh, src, g.marks, g.thin, g.parms);
    const cplx v = s.Node(5, 5, 1);
    EXPECT_TRUE(std::isfinite(v.real()));
    EXPECT_GE(v.real(), 1);
    EXPECT_LE(v.real(), 4);
}

TEST(FdmSample, ConflictCellsRefineToTheHarmonicMeanAcrossAnInterface)
{
    Grid g;
    g.parms.rixTol = 1e-6;
    g.marks[0].Mark(4, 0, 5, 5, 1, 0);
    g.marks[0].Mark(3, 0, 5, 5, 1, 0);  // conflicting: kind 6
    ASSERT_EQ(g.marks[0].Flag(5, 5).kind, 6);
    g.marks[2].Mark(4, 0, 5, 5, 1, 0);
    g.marks[2].Mark(3, 0, 5, 5, 1, 0);
    // epsX at x = 0.55 and epsZ at x = 0.5: the interface through each centre.
    Interface atX(0.55, 1, 4), atZ(0.5, 1, 4);
    fdmSampler sx(g.mesh, atX, g.marks, g.thin, g.parms);
    EXPECT_NEAR(sx.Node(5, 5, 1).real(), 1.6, 1e-9);
    fdmSampler sz(g.mesh, atZ, g.marks, g.thin, g.parms);
    EXPECT_NEAR(sz.Node(5, 5, 3).real(), 2.5, 1e-9);
}

// A slanted interface (x + 0.3 y = 0.62) between two materials, with a
// small square of a third at (0.55, 0.5) and a graded patch at (0.25, 0.75).
class Slant : public fdmEpsSource {
public:
    Slant(cplx a_, cplx b_, cplx speck_) : a(a_), b(b_), speck(speck_) {}
    cplx Eps(double x, double y, int) override
    {
        if (std::fabs(x - 0.55) < 0.01 && std::fabs(y - 0.5) < 0.01) return speck;
        if (std::fabs(x - 0.25) < 0.025 && std::fabs(y - 0.75) < 0.025) return 0.5 * (a + speck);
        return x + 0.3 * y < 0.62 ? a : b;
    }
    cplx a, b, speck;
};

// The real build reads the averages of the real parts, by whichever rule a
// node takes (point, graded box, thin feature, lattice, hat mean across and
// along an interface, refinement of a conflict), and the imaginary part of
// the complex average that the loss figure reads; the complex build is fed
// the complex averages.  Every node of a grid marked with every kind.
TEST(FdmSample, RealBuildAveragesTheRealPartsByEveryRule)
{
    struct Row {
        const char* name;
        cplx a, b, speck;  // the lossy guide; its real parts give the lossless one
    };
    const Row rows[] = {
        {"lossy materials on both sides", cplx(2.1, 0.4), cplx(12.0, 4.9), cplx(6.0, -1.5)},
        {"materials that differ only by their loss", cplx(2.25, 0.3), cplx(2.25, 0), cplx(2.25, 1.1)},
    };
    auto setUp = [](Grid& g) {
        const int kinds[5] = {1, 2, 4, 5, 6};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 10; ++i)
                for (int j = 0; j < 10; ++j) {
                    const bool thinCell = (i == 5 && j == 5) || (i == 2 && j == 7);
                    g.marks[k].Mark(thinCell ? 3 : kinds[(i + 2 * j) % 5], 0, i, j, 1, 0);
                }
        ThinShape t;
        t.x = 0.55, t.y = 0.5, t.width = 0.02, t.height = 0.02, t.area = 0.0004;
        t.overSampleX = t.overSampleY = 16;
        g.thin.thin.push_back(t);
        ThinShape gr;
        gr.x = 0.25, gr.y = 0.75, gr.width = 0.05, gr.height = 0.05, gr.overSampleX = gr.overSampleY = 4;
        g.thin.graded.push_back(gr);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        Grid lossyReal, lossyCplx, lossless;
        for (Grid* g : {&lossyReal, &lossyCplx, &lossless}) setUp(*g);
        lossyReal.parms.realBuild = true;
        Slant lossy(r.a, r.b, r.speck), real(r.a.real(), r.b.real(), r.speck.real());
        double m1 = 0, m2 = 0, m3 = 0;
        fdmSampler sReal(lossyReal.mesh, lossy, lossyReal.marks, lossyReal.thin, lossyReal.parms);
        fdmSampler sCplx(lossyCplx.mesh, lossy, lossyCplx.marks, lossyCplx.thin, lossyCplx.parms);
        fdmSampler sLossless(lossless.mesh, real, lossless.marks, lossless.thin, lossless.parms);
        ASSERT_TRUE(sReal.Fill(lossyReal.mesh, m1));
        ASSERT_TRUE(sCplx.Fill(lossyCplx.mesh, m2));
        ASSERT_TRUE(sLossless.Fill(lossless.mesh, m3));
        int moved = 0;  // nodes whose complex average has another real part
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                const fdmEpsilon &got = lossyReal.mesh.eps[i][j], &cx = lossyCplx.mesh.eps[i][j],
                                 &re = lossless.mesh.eps[i][j];
                const cplx g3[3] = {got.epsX, got.epsY, got.epsZ}, c3[3] = {cx.epsX, cx.epsY, cx.epsZ},
                           r3[3] = {re.epsX, re.epsY, re.epsZ};
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(g3[k].real(), r3[k].real()) << "node " << i << " " << j << " component " << k + 1;
                    EXPECT_EQ(g3[k].imag(), c3[k].imag()) << "node " << i << " " << j << " component " << k + 1;
                    if (c3[k].real() != r3[k].real()) ++moved;
                }
            }
        EXPECT_GT(moved, 10);  // the rule matters on this grid
        EXPECT_EQ(m1, m3);
    }
    zrerr().reset();
}

void Kill(void*) { zrerr().set(503, "Kill pressed"); }

TEST(FdmSample, KillStopsTheFill)
{
    zrerr().reset();
    Grid g;
    Interface src(0.5, 2, 3);
    fdmSampler s(g.mesh, src, g.marks, g.thin, g.parms);
    double emax = 0;
    {
        fdmRunScope scope(Kill, nullptr);
        EXPECT_FALSE(s.Fill(g.mesh, emax));
    }
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_EQ(g.mesh.eps[0][0].epsX, cplx(1));  // nothing written
    zrerr().reset();
}

}  // namespace
