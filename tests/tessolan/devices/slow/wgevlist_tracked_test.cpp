// A mode list that takes its modes from a scanner (a cross-section of a
// scanned family): the tracked modes polished for the list's own guide,
// made up by a search of the list's own when the scanner tracks fewer modes
// than the list asks for.  The reference is the dispersion relation of the
// lateral slab between metal walls, which film mode matching solves exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

constexpr double kTrLambda = 1.55, kTrK0 = 2 * M_PI / kTrLambda, kTrBox = 12.0;
constexpr double kTrClad = 1.45, kTrCore = 1.60;

// n_eff of the TE mode of the given order of a core of width w centred
// between metal walls kTrBox apart: even kappa tan(kappa w/2) = gamma
// coth(gamma b), odd -kappa cot(kappa w/2) = gamma coth(gamma b).
double TrSlabTE(double w, int order)
{
    const double b = (kTrBox - w) / 2, top = kTrK0 * kTrK0 * (kTrCore * kTrCore - kTrClad * kTrClad);
    const auto f = [&](double kappa) {
        const double g = std::sqrt(std::max(top - kappa * kappa, 1e-30));
        const double rhs = g / std::tanh(g * b);
        const double a = kappa * w / 2;
        return order % 2 == 0 ? kappa * std::sin(a) - rhs * std::cos(a) : -kappa * std::cos(a) - rhs * std::sin(a);
    };
    double lo = order * M_PI / w + 1e-12, hi = std::min((order + 1) * M_PI / w, std::sqrt(top)) - 1e-12;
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
    const double kappa = 0.5 * (lo + hi);
    return std::sqrt(kTrCore * kTrCore - kappa * kappa / (kTrK0 * kTrK0));
}

zrRefPtr<RWGuide> TrGuide(double w, int modes)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[3] = {(kTrBox - w) / 2, w, (kTrBox - w) / 2}, n[3] = {kTrClad, kTrCore, kTrClad};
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
    l->svp.lambda = kTrLambda;
    l->svp.buff = "V2 20 0 1";
    l->mlp.maxnmodes = modes;
    return g;
}

class TrackedModeList : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        tsRegisterCalcEngines(nullptr);
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
        wgInstallEVlistFactory();
        wgEvalType = 1;
        // The family from core width 2 to 4, its scan tracking two modes.
        a = TrGuide(2.0, 2);
        b = TrGuide(4.0, 2);
        scanner.wg1 = a.get();
        scanner.wg2 = b.get();
        scanner.settings = static_cast<wgEVlistImpl*>(a->getEVlist())->GetSettings();
        scanner.Update(nullptr);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_GE(scanner.NPoints(), 2);
        // As a taper does: the scan is made with its own settings.
        scanner.updatedByOwner = true;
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

TEST_F(TrackedModeList, ScannedCrossSectionHoldsTheModesItAsksFor)
{
    struct Row {
        const char* name;
        int modes;  // the cross-section's "maxnmodes"
    };
    const Row rows[] = {
        {"as many as tracked", 2},
        {"more than tracked: the rest searched", 3},  // every guided mode
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        // Fraction 0.37 of the linear family: the core width 2.74.
        zrRefPtr<RWGuide> t = TrGuide(2.74, r.modes);
        wgEVlistImpl* l = static_cast<wgEVlistImpl*>(t->getEVlist());
        l->scanner = &scanner;
        l->scanPosition = 0.37;
        l->UpdateModes();
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(l->nActiveEVs(), r.modes);
        for (int k = 1; k <= r.modes; ++k) {
            const wgEval& m = l->Mode(l->getActiveEVIdx(k)).eval;
            EXPECT_NEAR(m.beta().real() / m.ko(), TrSlabTE(2.74, k - 1), 1e-9) << "mode " << k;
        }
        // Unchanged settings: a second update keeps the list as it is.
        l->UpdateModes();
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(l->nActiveEVs(), r.modes);
        l->scanner = nullptr;
    }
}

}  // namespace
