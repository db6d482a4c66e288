// The lateral slab family of the taper, scan and mode-list tests: a core of
// index 1.60 in cladding 1.45 (one layer 0.3 um high), centred between metal
// walls 12 um apart, at 1.55 um.  Film mode matching solves it exactly, so
// its TE modes (E along the walls) are the reference: the slab's own
// dispersion relation, solved here by bisection.
#ifndef TESTS_TESSOLAN_SLAB_FAMILY_H
#define TESTS_TESSOLAN_SLAB_FAMILY_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrsfhandler.h"

namespace slabfamily {

constexpr double kLambda = 1.55, kK0 = 2 * M_PI / kLambda, kBox = 12.0;
constexpr double kClad = 1.45, kCore = 1.60;

// The root of f between lo and hi, where f changes sign: 200 halvings.
inline double Bisect(const std::function<double(double)>& f, double lo, double hi)
{
    double flo = f(lo);
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi), fm = f(mid);
        if ((flo < 0) == (fm < 0)) {
            lo = mid;
            flo = fm;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

// n_eff of the TE mode of the given order of a core of width w centred
// between metal walls kBox apart: even kappa tan(kappa w/2) = gamma
// coth(gamma b), odd -kappa cot(kappa w/2) = gamma coth(gamma b),
// b = (kBox - w)/2.
inline double SlabTE(double w, int order)
{
    const double b = (kBox - w) / 2, top = kK0 * kK0 * (kCore * kCore - kClad * kClad);
    const auto f = [&](double kappa) {
        const double g = std::sqrt(std::max(top - kappa * kappa, 1e-30));
        const double rhs = g / std::tanh(g * b);
        const double a = kappa * w / 2;
        return order % 2 == 0 ? kappa * std::sin(a) - rhs * std::cos(a) : -kappa * std::cos(a) - rhs * std::sin(a);
    };
    // Branch order: kappa w/2 in (order pi/2, (order + 1) pi/2).
    const double lo = order * M_PI / w + 1e-12, hi = std::min((order + 1) * M_PI / w, std::sqrt(top)) - 1e-12;
    const double kappa = Bisect(f, lo, hi);
    return std::sqrt(kCore * kCore - kappa * kappa / (kK0 * kK0));
}

// The member of the family with a core of width w, three slices between
// metal walls, solved by real film mode matching for the given number of
// modes.
inline zrRefPtr<RWGuide> FmmGuide(double w, int modes)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[3] = {(kBox - w) / 2, w, (kBox - w) / 2}, n[3] = {kClad, kCore, kClad};
    for (int i = 1; i <= 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        wgLayer l;
        l.size = 0.3;
        l.nr = zrParameter<double>(n[i - 1]);
        s->AppendLayer(l);
        EXPECT_TRUE(g->InsertSlice(i, s.get()));
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(g->getEVlist());
    l->svp.solvid = kFMMSolverIdReal;
    l->svp.lambda = kLambda;
    l->svp.buff = "V2 20 0 1";
    l->mlp.maxnmodes = modes;
    return g;
}

// A clean start for a test of mode lists: the floating point state and the
// error reset, no cache directory, the engines (real film mode matching
// among them) registered and the mode-list factory installed.
inline void StartModeListTest()
{
    zrFPReset();
    zrerr().reset();
    SFHandler::InitialiseCacheDir("");
    tsRegisterCalcEngines(nullptr);
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
    wgInstallEVlistFactory();
    wgEvalType = 1;
}

// A scanner of the family from core width 2 to 4 tracking two modes, not
// yet run: the guides at its ends are a and b.
class FamilyScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartModeListTest();
        a = FmmGuide(2.0, 2);
        b = FmmGuide(4.0, 2);
        scanner.wg1 = a.get();
        scanner.wg2 = b.get();
        scanner.settings = static_cast<wgEVlistImpl*>(a->getEVlist())->GetSettings();
    }
    void TearDown() override
    {
        scanner.ClearScanData();
        a = nullptr;
        b = nullptr;
        wgSetEVlistFactory(nullptr);
        zrerr().reset();
    }
    zrRefPtr<RWGuide> a, b;
    wgEVlistScanner scanner;
};

}  // namespace slabfamily

#endif
