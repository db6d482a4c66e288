// The overlaps of the complex slab modes of two slices under PMLs above and
// below: a silicon strip's stack (2 um of oxide, 0.22 um of silicon, 1 um
// of oxide) against the plain oxide beside it.  The modes of a PML box are
// orthonormal in the unconjugated product, and those of one slab complete
// for the other's: the strip's guided mode expands with its squared
// coefficients summing to 1 (Parseval for that product).  A thick PML makes
// the expansion diverge, which the overlaps must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/fmm/cfmmoverlap.h"
#include "tessolan/slab/cswgmode.h"

using namespace cfdmtest;

namespace {

constexpr double kPoSi = 3.476 * 3.476, kPoOx = 1.444 * 1.444, kPoL = 1.55;

zrRefPtr<wgSlabWG> PoSlab(const std::vector<CLay>& layers, double pml)
{
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    for (const CLay& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(l.eps.real()));
        s->AppendLayer(w);
    }
    s->botBC.type = s->topBC.type = WGBC_METAL;
    s->botBC.pmlpar = s->topBC.pmlpar = pml;
    s->Prepare(kPoL);
    return s;
}

struct PoSet {
    Array1d<wgEvswg> te, tm;
};
PoSet PoModes(const wgSlabWG& s, int n)
{
    PoSet m;
    swg::FindSlabModesC(s, m.te, 1, n, 1e50, -1e50);
    swg::FindSlabModesC(s, m.tm, 2, n, 1e50, -1e50);
    return m;
}

}  // namespace

TEST(CFmmPmlOverlaps, ThinPmlsExpandCompletelyThickOnesAreRefused)
{
    const std::vector<CLay> strip = {{kPoOx, 2.0}, {kPoSi, 0.22}, {kPoOx, 1.0}}, oxide = {{kPoOx, 3.22}};
    const int n = 60;
    {
        SCOPED_TRACE("0.05 um PMLs");
        zrerr().reset();
        zrRefPtr<wgSlabWG> a = PoSlab(strip, 0.05), b = PoSlab(oxide, 0.05);
        const PoSet ma = PoModes(*a, n), mb = PoModes(*b, n);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        Matrix<cd> self[5], cross[5];
        ASSERT_TRUE(FMMSlabOverlapsC(*a, *a, ma.te, ma.tm, ma.te, ma.tm, n, kPoL, self[0], self[1], self[2], self[3],
                                     self[4]))
            << zrerr().chars(true);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) ASSERT_LT(std::abs(self[0][i][j] - cd(i == j)), 1e-9) << i << " " << j;
        ASSERT_TRUE(FMMSlabOverlapsC(*a, *b, ma.te, ma.tm, mb.te, mb.tm, n, kPoL, cross[0], cross[1], cross[2],
                                     cross[3], cross[4]))
            << zrerr().chars(true);
        // The strip's guided TE mode (its first) in the oxide's modes.
        cd sum = 0;
        for (int j = 1; j <= n; ++j) sum += cross[0][1][j] * cross[0][1][j];
        EXPECT_NEAR(sum.real(), 1.0, 1e-4);
        EXPECT_NEAR(sum.imag(), 0.0, 1e-4);
    }
    for (double pml : {0.5, 1.0}) {
        SCOPED_TRACE(std::to_string(pml) + " um PMLs");
        zrerr().reset();
        zrRefPtr<wgSlabWG> a = PoSlab(strip, pml), b = PoSlab(oxide, pml);
        const PoSet ma = PoModes(*a, n), mb = PoModes(*b, n);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        Matrix<cd> cross[5];
        EXPECT_FALSE(FMMSlabOverlapsC(*a, *b, ma.te, ma.tm, mb.te, mb.tm, n, kPoL, cross[0], cross[1], cross[2],
                                      cross[3], cross[4]));
        EXPECT_NE(std::string(zrerr().chars(true)).find("PMLs above and below"), std::string::npos);
        zrerr().reset();
    }
}

// A coupling divides by beta^2 of its modes: a complex one is too small
// when |Re| + |Im| of beta^2 / k0^2 falls below 1e-10, not its modulus.
// The strip's first TE mode given such a value on either side of the
// rule (a modulus below 1e-10 in both rows).
TEST(CFmmPmlOverlaps, AZeroBetaIsMeasuredByItsRealAndImaginaryParts)
{
    const std::vector<CLay> strip = {{kPoOx, 2.0}, {kPoSi, 0.22}, {kPoOx, 1.0}};
    const int n = 4;
    zrerr().reset();
    zrRefPtr<wgSlabWG> a = PoSlab(strip, 0.0);
    const PoSet ma = PoModes(*a, n);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const double k02 = std::pow(2 * M_PI / kPoL, 2);
    const struct {
        double part;  // Re and Im of beta^2 / k0^2
        bool refused;
    } rows[] = {{0.6e-10, false}, {0.4e-10, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.part);
        zrerr().reset();
        PoSet m = ma;
        m.te[1].bsq = cd(r.part, r.part) * k02;
        Matrix<cd> out[5];
        const bool ok = FMMSlabOverlapsC(*a, *a, m.te, m.tm, m.te, m.tm, n, kPoL, out[0], out[1], out[2], out[3],
                                         out[4]);
        EXPECT_EQ(ok, !r.refused) << zrerr().chars(true);
        EXPECT_EQ(std::string(zrerr().chars(true)).find("zero beta") != std::string::npos, r.refused);
    }
    zrerr().reset();
}
