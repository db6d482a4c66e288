// Overlaps between the slab modes of neighbouring slices: the layer
// integral against quadrature, orthonormality within one stack, the
// symmetry between the two orders of a pair, and the periodic closure.
#include <gtest/gtest.h>

#include <cmath>

#include "fmmtest_guides.h"
#include "tessolan/fmm/fmmoverlap.h"
#include "tessolan/slab/wglayeroverlap.h"

using namespace fmmtest;

namespace {

// A solution of f'' = -c f by its start value and slope.
struct Wave {
    double v0, d0, c;
    void At(double s, double& v, double& d) const
    {
        if (c > 0) {
            const double k = std::sqrt(c);
            v = v0 * std::cos(k * s) + d0 / k * std::sin(k * s);
            d = -v0 * k * std::sin(k * s) + d0 * std::cos(k * s);
        } else if (c < 0) {
            const double k = std::sqrt(-c);
            v = v0 * std::cosh(k * s) + d0 / k * std::sinh(k * s);
            d = v0 * k * std::sinh(k * s) + d0 * std::cosh(k * s);
        } else {
            v = v0 + d0 * s;
            d = d0;
        }
    }
};

// Composite Simpson with many points: the reference.
double Simpson(const Wave& a, const Wave& b, double d)
{
    const int n = 200000;
    const double h = d / n;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        double va, da, vb, db;
        a.At(i * h, va, da);
        b.At(i * h, vb, db);
        sum += (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2)) * va * vb;
    }
    return sum * h / 3;
}

}  // namespace

TEST(FMMOverlap, LayerIntegralAgainstQuadrature)
{
    struct Row {
        const char* name;
        Wave f, g;
        double d;
    };
    const Row rows[] = {
        {"two oscillating", {1.0, 0.3, 40.0}, {0.2, -1.0, 13.0}, 0.7},
        {"equal kappa", {1.0, 0.3, 40.0}, {-0.5, 2.0, 40.0}, 1.3},
        {"nearly equal kappa", {1.0, 0.3, 40.0}, {0.4, 1.0, 40.0 * (1 + 1e-7)}, 1.3},
        {"two evanescent", {1.0, -3.0, -9.0}, {1.0, -5.0, -25.0}, 2.0},
        {"evanescent and oscillating", {1.0, -3.0, -9.0}, {0.0, 1.0, 16.0}, 1.0},
        {"equal evanescent", {1.0, -3.0, -9.0}, {1.0, -2.0, -9.0}, 2.0},
        {"near zero kappa", {1.0, 0.5, 1e-9}, {0.3, 0.2, 0.0}, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double ref = Simpson(row.f, row.g, row.d);
        // The slice overlaps take the general form: pieces of two slabs
        // with different layer boundaries never qualify for the short ones.
        double f1, g1, f2, g2;
        row.f.At(row.d, f1, g1);
        row.g.At(row.d, f2, g2);
        double got = 0;
        LayerOverlapIntegral(got, row.d, row.f.c, row.g.c, row.f.v0, row.f.d0, f1, g1, row.g.v0, row.g.d0, f2, g2,
                             false);
        EXPECT_NEAR(got, ref, 1e-10 * std::max(1.0, std::fabs(ref)));
    }
}

namespace {
struct Ov {
    Matrix<double> te, tm2, tm1T, tetm, tmte;
};

Ov Overlaps(const std::vector<Lay>& a, const std::vector<Lay>& b, int n)
{
    zrRefPtr<wgSlabWG> s1 = MakeSlab(a), s2 = MakeSlab(b);
    for (wgSlabWG* s : {s1.get(), s2.get()}) {
        s->botBC.type = WGBC_METAL;
        s->topBC.type = WGBC_METAL;
        s->Prepare(kLambda);
    }
    Array1d<wgEvswg> te1, tm1, te2, tm2;
    swg::FindSlabModes(*s1, te1, 1, n, 1e50, -1e50);
    swg::FindSlabModes(*s1, tm1, 2, n, 1e50, -1e50);
    swg::FindSlabModes(*s2, te2, 1, n, 1e50, -1e50);
    swg::FindSlabModes(*s2, tm2, 2, n, 1e50, -1e50);
    Ov o;
    EXPECT_TRUE(FMMSlabOverlaps(*s1, *s2, te1, tm1, te2, tm2, n, kLambda, o.te, o.tm2, o.tm1T, o.tetm, o.tmte))
        << zrerr().chars(true);
    return o;
}
}  // namespace

// The slab modes of one stack are orthonormal in both weightings.
TEST(FMMOverlap, IdenticalSlicesGiveTheIdentity)
{
    zrerr().reset();
    const int n = 8;
    const Ov o = Overlaps(StackD(), StackD(), n);
    for (const Matrix<double>* m : {&o.te, &o.tm2, &o.tm1T})
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                SCOPED_TRACE(testing::Message() << i << "," << j);
                EXPECT_NEAR((*m)[i][j], i == j ? 1.0 : 0.0, 1e-10);
            }
}

// Exchanging the slices transposes the TE overlap and swaps the two TM
// weightings; the couplings swap roles.
TEST(FMMOverlap, ExchangedSlicesTranspose)
{
    zrerr().reset();
    const int n = 6;
    const std::vector<Lay> rib = {{2.1025, 2.0}, {12.25, 0.22}, {2.1025, 2.18}};
    const std::vector<Lay> slab = {{2.1025, 2.0}, {12.25, 0.09}, {2.1025, 2.31}};
    const Ov ab = Overlaps(rib, slab, n), ba = Overlaps(slab, rib, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            SCOPED_TRACE(testing::Message() << i << "," << j);
            EXPECT_NEAR(ab.te[i][j], ba.te[j][i], 1e-12);
            EXPECT_NEAR(ab.tm2[i][j], ba.tm1T[i][j], 1e-12);
            EXPECT_NEAR(ab.tm1T[i][j], ba.tm2[i][j], 1e-12);
        }
    // Different stacks do couple.
    double off = 0;
    for (int i = 1; i <= n; ++i) off = std::max(off, std::fabs(ab.te[i][i]));
    EXPECT_LT(off, 1.0 + 1e-12);
    EXPECT_GT(std::fabs(ab.te[1][1]), 0.5);
}

// A periodic guide gets a closure slice: one slice row more and one more
// interface than it has slices; the working guide keeps its own slices.
TEST(FMMOverlap, PeriodicGuideClosesThePeriod)
{
    zrerr().reset();
    auto g = MakeGuide({{1.0, StackD()}, {0.5, StackD()}, {1.0, StackD()}}, WGBC_PERIODIC, WGBC_PERIODIC);
    rFMMEngine e(g.get());
    e.SetCalcParms(Parms("V2 4 0 1"), nullptr);
    e.UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_EQ(e.teModes.get_dim2(), 4);
    EXPECT_EQ(e.tmModes.get_dim2(), 4);
    EXPECT_EQ(e.ovTETE.get_dim2(), 3);
    EXPECT_EQ(e.ovTMTE.get_dim2(), 3);
    EXPECT_EQ(e.workGuide->nSlices(), 3);
    EXPECT_EQ(e.nLong, (3 + 1 + 1) * 8);
}
