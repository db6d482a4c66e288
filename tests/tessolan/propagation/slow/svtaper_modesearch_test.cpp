// A mode missing from one end of a taper piece is searched for in the gap
// where its partner on the other end says it lies, found by the step
// search of the solver, and filed in its place: the joint then matches
// every mode one to one.  The reference is the mode list as the solver
// found it before the mode was taken out.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessolan/propagation/svtaper_slab_fixture.h"
#include "tessolan/slab_family.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"

namespace {

using namespace tapertest;

// The slab of the taper tests with a core of width w, solved by film mode
// matching for the given number of modes.
zrRefPtr<RWGuide> MsGuide(double w, int modes)
{
    zrRefPtr<RWGuide> g = slabfamily::FmmGuide(w, modes);
    wgEVlistImpl* l = dynamic_cast<wgEVlistImpl*>(g->getEVlist());
    l->mlp.evend = 0.5;
    l->mlp.nx = 120;
    l->mlp.ny = 4;
    return g;
}

wgEVlistImpl* MsList(const zrRefPtr<RWGuide>& g) { return dynamic_cast<wgEVlistImpl*>(g->getEVlist()); }

class TaperModeSearch : public TaperSlab {};

TEST_F(TaperModeSearch, AModeTakenFromOneEndIsFoundAgain)
{
    // Which mode of the left end is taken out: the first (the gap has no
    // upper neighbour), one inside the list.
    for (int taken : {1, 3}) {
        SCOPED_TRACE(taken);
        // The left end holds one mode more, so that it keeps as many modes
        // as the right end when one is taken out.
        zrRefPtr<RWGuide> a = MsGuide(2.0, 5), b = MsGuide(2.03, 4);
        wgEVlistImpl* la = MsList(a);
        la->profiles.Update(nullptr);
        MsList(b)->profiles.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(la->nActiveEVs(), 5);
        ASSERT_EQ(MsList(b)->nActiveEVs(), 4);
        const double want = la->getActiveEV(taken)->reval();
        const double above = taken > 1 ? la->getActiveEV(taken - 1)->reval() : 0;
        la->RemoveEval(la->getActiveEVIdx(taken));
        ASSERT_EQ(la->nActiveEVs(), 4);

        zrParameter<double> length(1.0);
        SVsearchLog lhsLog, rhsLog;
        zrRefPtr<SVTPsection> p(new SVTPsection);
        p->Init(nullptr, &length, 1 << 28, 1 << 27, 0, 1);
        p->lhsGuide = a.get();
        p->rhsGuide = b.get();
        p->lhsSearchLog = &lhsLog;
        p->rhsSearchLog = &rhsLog;
        p->jointEvaluator.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();

        // The mode is back in its place, at the solver's own root.
        ASSERT_EQ(la->nActiveEVs(), 4);
        EXPECT_NEAR(la->getActiveEV(taken)->reval(), want, 1e-9 * want);
        if (taken > 1) {
            EXPECT_EQ(la->getActiveEV(taken - 1)->reval(), above);
        }
        EXPECT_EQ(lhsLog.size(), 0);
        // Every mode now has its partner.
        ASSERT_TRUE(p->joint.lr.alloced());
        EXPECT_EQ(p->trackedCount, 4);
        for (int i = 1; i <= 4; ++i) EXPECT_GT(std::norm(p->joint.lr(i, i)), 0.9) << i;
    }
}

TEST_F(TaperModeSearch, AGapWithoutAModeIsSearchedOnce)
{
    zrRefPtr<RWGuide> a = MsGuide(2.0, 4);
    wgEVlistImpl* la = MsList(a);
    la->profiles.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(la->nActiveEVs(), 4);
    const double top = la->getActiveEV(2)->reval(), bottom = la->getActiveEV(3)->reval();
    SVsearchLog log;
    SVmissingModes gap;
    gap.start = 2;
    gap.count = 1;
    // Nothing lies between two neighbours the solver found: the gap is
    // logged and the list is left as it was.
    EXPECT_FALSE(FindMissingEVs(la, gap, &log));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(la->nActiveEVs(), 4);
    EXPECT_EQ(la->getActiveEV(3)->reval(), bottom);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[1].x, top);
    EXPECT_EQ(log[1].y, bottom);
    // Asked again, the log answers without a search.
    EXPECT_FALSE(FindMissingEVs(la, gap, &log));
    EXPECT_EQ(log.size(), 1);
    // No log is an internal error.
    EXPECT_FALSE(FindMissingEVs(la, gap, nullptr));
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

// The effective indices of a list's active modes, highest first.
std::vector<double> MsIndices(wgEVlistImpl* l)
{
    std::vector<double> n;
    for (int i = 1; i <= l->nActiveEVs(); ++i) n.push_back(std::sqrt(l->getActiveEV(i)->reval()));
    return n;
}

std::vector<double> MsBetaSquares(wgEVlistImpl* l)
{
    std::vector<double> b;
    for (int i = 1; i <= l->nActiveEVs(); ++i) b.push_back(l->getActiveEV(i)->rawReal());
    return b;
}

// The list of a guide of core width w searched from the predicted modes,
// beside the full search of the same guide; whether the predictions
// served (false: the count refused them and the full search ran).
bool MsStartedEqualsFull(double w, double floor, const std::vector<double>& predicted)
{
    zrRefPtr<RWGuide> full = MsGuide(w, 40), started = MsGuide(w, 40);
    MsList(full)->mlp.evend = floor;
    MsList(started)->mlp.evend = floor;
    MsList(full)->profiles.Update(nullptr);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    wgEVlistImpl* l = MsList(started);
    l->crossSection = true;
    l->predictedModes = predicted;
    const wgStartedSearchCounts before = wgGetStartedSearchCounts();
    l->profiles.Update(nullptr);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    const wgStartedSearchCounts after = wgGetStartedSearchCounts();
    EXPECT_EQ(after.started + after.fellBack, before.started + before.fellBack + 1);
    const std::vector<double> a = MsIndices(MsList(full)), b = MsIndices(l);
    EXPECT_GT(a.size(), 10u);
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) EXPECT_NEAR(b[i], a[i], 1e-10) << "mode " << i + 1;
    // The profiles were built for every mode of the started list.
    for (int i = 1; i <= l->nActiveEVs(); ++i) EXPECT_NE(l->getActiveEV(i)->profile.Profile(), nullptr) << i;
    return after.started > before.started;
}

TEST_F(TaperModeSearch, AStartedSearchGivesTheFullSearchsList)
{
    // Two neighbouring cross-sections (every mode above the floor, no
    // limit on the count) and the one half way between them.
    const double wl = 2.0, wr = 2.04, floor = 0.5;
    zrRefPtr<RWGuide> left = MsGuide(wl, 40), right = MsGuide(wr, 40);
    for (wgEVlistImpl* l : {MsList(left), MsList(right)}) {
        l->mlp.evend = floor;
        l->profiles.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }
    const std::vector<double> bl = MsBetaSquares(MsList(left)), br = MsBetaSquares(MsList(right));
    ASSERT_EQ(bl.size(), br.size());
    std::vector<double> mean;
    for (size_t k = 0; k < bl.size(); ++k) mean.push_back(0.5 * (bl[k] + br[k]));
    {
        SCOPED_TRACE("half way between two neighbours");
        EXPECT_TRUE(MsStartedEqualsFull(0.5 * (wl + wr), floor, mean));
    }
    {
        // A mode the predictions lack inside the spectrum: the gap where it
        // lies changes sign, the count refuses the start.
        SCOPED_TRACE("a predicted mode missing");
        std::vector<double> gap = mean;
        gap.erase(gap.begin() + 2);
        EXPECT_FALSE(MsStartedEqualsFull(0.5 * (wl + wr), floor, gap));
    }
    {
        // Predictions from a cross-section far away: most modes moved
        // further than half the way to their neighbours; the stretches
        // around them are scanned, and the list is still the full one
        // (whether or not the start could vouch for it).
        SCOPED_TRACE("predictions from far away");
        MsStartedEqualsFull(2.4, floor, bl);
    }
    // A floor (an effective index) between the lowest mode's values at the
    // two ends: the mode is cut off at the narrow end and guided at the
    // wide one.
    const double nl = MsIndices(MsList(left)).back(), nr = MsIndices(MsList(right)).back();
    ASSERT_LT(nl, nr);
    const double cut = 0.5 * (nl + nr);
    std::vector<double> above;
    for (double b : bl)
        if (std::sqrt(b) / kTsK0 > cut) above.push_back(b);
    ASSERT_EQ(above.size() + 1, bl.size());
    {
        // Started from the narrow end, the wide end holds a mode more: it
        // rises above the floor where no prediction stands.
        SCOPED_TRACE("a mode that appears");
        EXPECT_FALSE(MsStartedEqualsFull(wr, cut, above));
    }
    {
        // Started from the wide end, the narrow end holds a mode less: the
        // prediction finds no root near it, the stretch down to the floor
        // is scanned and holds none, and the count agrees.
        SCOPED_TRACE("a mode cut off");
        EXPECT_TRUE(MsStartedEqualsFull(wl, cut, br));
    }
}

}  // namespace

namespace {

// Whether every cross-section of the taper took its modes from the
// element's scanner (true) or searched them itself (false).
bool MsScanned(SVtaper& t)
{
    bool all = true, any = false;
    for (SVTPsection* p = SVtaperBase::FirstPiece(t.Root()); p; p = SVtaperBase::NextPiece(p))
        for (const zrRefPtr<WGuide>& g : {p->lhsGuide, p->rhsGuide}) {
            wgEVlistImpl* l = g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr;
            const bool s = l && l->scanner == &t.scanner;
            all = all && s;
            any = any || s;
        }
    EXPECT_EQ(all, any) << "some cross-sections scanned, others not";
    return all;
}

TEST_F(TaperModeSearch, TheScannerSettingOfTheElementOrTheDevice)
{
    struct Row {
        const char* element;  // the element's own setting; empty inherits
        int device;
        bool scanned;
    };
    const Row rows[] = {{"", 0, false}, {"", 1, true}, {"0", 1, false}};
    wgTRmatrix searched;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("element '") + r.element + "', device " + std::to_string(r.device));
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        MakeTaper("narrow", "wide", 6.0, 0.3, 2);
        node->enableEVScan = r.device;
        if (*r.element) DevOk(std::string(".eltlist[1].enableevscan = ") + r.element);
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(MsScanned(*Taper()), r.scanned);
        EXPECT_EQ(Taper()->scanner.NPoints() >= 2, r.scanned);
        if (!r.scanned) {
            searched = dev->smat;
            continue;
        }
        // The scanned modes are the same modes, polished on each
        // cross-section: the taper's transmission does not change.  A mode
        // followed along the taper may carry the other sign of its field
        // than the one a fresh search gives it, so each amplitude is
        // compared up to its sign.
        ASSERT_TRUE(searched.lr.alloced());
        for (int i = 1; i <= 2; ++i) {
            const TsCx a = dev->smat.lr(i, 1), b = searched.lr(i, 1);
            EXPECT_NEAR(std::norm(a), std::norm(b), 1e-6) << i;
            EXPECT_LT(std::min(std::abs(a - b), std::abs(a + b)), 1e-5) << i;
        }
    }
}

}  // namespace
