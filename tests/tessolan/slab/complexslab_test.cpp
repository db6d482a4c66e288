// Complex slab modes: lossy and PML-terminated stacks against their
// analytic modes, the lossless limit against the real finder, and a lossy
// Bragg stack against first-order perturbation theory.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

using cd = std::complex<double>;
const double kLambda = 1.55;
const double kK02 = 16.4322237687232;

struct CL {
    cd eps;
    double d;
};

void Build(wgSlabWG& s, const std::vector<CL>& layers, double pmlBot = 0, double pmlTop = 0)
{
    for (const CL& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(l.eps.real()));
        s.AppendLayer(w);
    }
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.botBC.pmlpar = pmlBot;
    s.topBC.pmlpar = pmlTop;
    s.Prepare(kLambda);
    for (size_t i = 0; i < layers.size(); ++i) s.layer(int(i) + 1).eps = CStensor(layers[i].eps);
}

class ComplexSlab : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

struct ComplexRow {
    const char* name;
    std::vector<CL> layers;
    double pmlBot, pmlTop;
    int pol, nmodes;
    std::vector<cd> expect;
};

// kappa^2 = k0^2 eps - bsq with kappa d_c = m pi across the PML-extended
// thickness d_c of the single layer.
cd MetalSlabTE(cd eps, cd dc, int m) { return kK02 * eps - std::pow(m * M_PI / dc, 2); }

TEST_F(ComplexSlab, SingleLayerModesAreTheAnalyticSeries)
{
    const cd lossy(2.25, 0.01);
    const cd dc(2, 1);  // 1 + 2 * 0.5 (1 + i)
    const std::vector<ComplexRow> rows = {
        {"lossy TE", {{lossy, 1.0}}, 0, 0, 1, 1, {cd(27.102899078538, 0.164322237687)}},
        {"lossy TM", {{lossy, 1.0}}, 0, 0, 2, 1, {cd(36.972503479627, 0.164322237687)}},
        {"lossy TE three",
         {{lossy, 1.0}},
         0,
         0,
         1,
         3,
         {MetalSlabTE(lossy, 1.0, 1), MetalSlabTE(lossy, 1.0, 2), MetalSlabTE(lossy, 1.0, 3)}},
        {"PML TE two", {{2.25, 1.0}}, 0.5, 0.5, 1, 2, {MetalSlabTE(2.25, dc, 1), MetalSlabTE(2.25, dc, 2)}},
    };
    // The published values of the PML row, as the formula gives them.
    EXPECT_NEAR(std::abs(MetalSlabTE(2.25, dc, 1) - cd(35.788150951496, 1.579136704174)), 0, 1e-10);
    EXPECT_NEAR(std::abs(MetalSlabTE(2.25, dc, 2) - cd(32.235093367104, 6.316546816697)), 0, 1e-10);
    for (const ComplexRow& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSlabWG s;
        Build(s, row.layers, row.pmlBot, row.pmlTop);
        Array1d<wgEvswg> out;
        swg::FindSlabModesC(s, out, row.pol, row.nmodes, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(out.get_dim(), int(row.expect.size()));
        for (size_t k = 0; k < row.expect.size(); ++k) {
            const cd got = out[int(k) + 1].bsq;
            EXPECT_NEAR(got.real(), row.expect[k].real(), 1e-10) << "mode " << k;
            EXPECT_NEAR(got.imag(), row.expect[k].imag(), 1e-10) << "mode " << k;
        }
    }
}

}  // namespace
