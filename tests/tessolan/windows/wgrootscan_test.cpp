// The mode finder's root scan and searches: the scan of W on a slab guide
// between metal side walls whose modes are known in closed form (the slab's
// TE0 and its first lateral order), homing from a guess, the rib of the
// examples against the mode list's own search, and the scan bookkeeping
// (refinement, direction, negative values, history, scale slots, peaks at
// the ends, duplicates, kill, bounds) on a stub engine that counts its
// evaluations of W.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/radiobox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/shell/tssettings.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/windows/modefinder/wgrootscan.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/inspect/wgmatrixinspect.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/dialogs/zrcalcdiagnostics.h"
#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zvschemeedit.h"

namespace {

constexpr double kRsLambda = 1.55;
constexpr double kRsClad = 1.444, kRsCore = 3.476, kRsCoreD = 0.22, kRsCladD = 2.0;
constexpr double kRsWidth = 0.6;

// TE0 of the symmetric slab from its dispersion relation
// tan(kappa d / 2) = gamma / kappa, by bisection on the effective index.
double RsSlabTE0()
{
    const double k0 = 2 * M_PI / kRsLambda;
    auto f = [k0](double n) {
        const double kappa = k0 * std::sqrt(kRsCore * kRsCore - n * n);
        const double gamma = k0 * std::sqrt(n * n - kRsClad * kRsClad);
        return std::tan(kappa * kRsCoreD / 2) - gamma / kappa;
    };
    // The slab guides one TE mode (kappa d / 2 < pi / 2 over the whole
    // bracket), so f falls from positive to negative across it.
    double lo = kRsClad + 1e-12, hi = kRsCore - 1e-12;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (f(mid) > 0)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Guide U: three slices of 0.2 um of the same oxide / silicon / oxide stack
// between metal walls, solved by film mode matching.
zrRefPtr<RWGuide> RsGuideU()
{
    zrRefPtr<RWGuide> g(new RWGuide);
    for (int i = 1; i <= 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        const double n[3] = {kRsClad, kRsCore, kRsClad}, d[3] = {kRsCladD, kRsCoreD, kRsCladD};
        for (int k = 0; k < 3; ++k) {
            wgLayer l;
            l.size = d[k];
            l.nr = zrParameter<double>(n[k]);
            s->AppendLayer(l);
        }
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(kRsWidth / 3));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    wgEVlistImpl* l = dynamic_cast<wgEVlistImpl*>(g->getEVlist());
    l->svp.solvid = kFMMSolverIdReal | 0x40;
    l->svp.lambda = kRsLambda;
    l->svp.buff = "V2 20 0 1";
    return g;
}

class RootScanU : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsRegisterCalcEngines(nullptr);
        wgInstallEVlistFactory();
        savedType = wgEvalType;
        savedHomer = wgHomerOpt;
        wgEvalType = 1;
        zrerr().reset();
        guide = RsGuideU();
        list = dynamic_cast<wgEVlistImpl*>(guide->getEVlist());
        ASSERT_NE(list, nullptr);
        settings.solverParms = list->svp;
    }
    void TearDown() override
    {
        wgEvalType = savedType;
        wgHomerOpt = savedHomer;
        zrerr().reset();
    }
    int savedType = 1, savedHomer = 0;
    zrRefPtr<RWGuide> guide;
    wgEVlistImpl* list = nullptr;
    ModeFinderSettings settings;
};

TEST_F(RootScanU, ScanPeaksGiveTheSlabModeAndItsFirstLateralOrder)
{
    const double te0 = RsSlabTE0();
    const double lat = std::sqrt(te0 * te0 - std::pow(kRsLambda / (2 * kRsWidth), 2));
    for (int homer : {0, 1}) {
        SCOPED_TRACE(homer);
        wgHomerOpt = homer;
        wgModeFinderCore f(settings, *list, nullptr);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        settings.startRe = 2.0;
        settings.endRe = 3.3;
        settings.nSteps = 131;
        f.Scan(false);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        ASSERT_EQ(f.current->count, 131);
        EXPECT_EQ(f.wCalls, 131);
        // The peak nearest the guess is the sample nearest the root.
        const int p = FindScanPeak(2.85, *f.current);
        ASSERT_GT(p, 0);
        EXPECT_NEAR(f.current->x[size_t(p)], 2.85, 1e-12);
        f.FindRootsAtPeaks();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        ASSERT_EQ(f.work.NModes(), 2);
        EXPECT_NEAR(f.work.Mode(1).eval.eval().real(), te0, 1e-8);
        EXPECT_NEAR(f.work.Mode(2).eval.eval().real(), lat, 1e-8);
        // Nothing reached the waveguide's own list.
        EXPECT_EQ(list->NModes(), 0);
    }
}

TEST_F(RootScanU, HomingFromAGuessFindsTheSlabMode)
{
    wgModeFinderCore f(settings, *list, nullptr);
    f.guess[0] = 2.80;
    ASSERT_TRUE(f.HomeOnRoot()) << zrerr().chars();
    EXPECT_NEAR(f.root.eval().real(), RsSlabTE0(), 1e-9);
    // The root's text: state, TE fraction, real and imaginary part.
    char want[64];
    std::snprintf(want, sizeof want, "(%.7g , 0)", f.root.eval().real());
    EXPECT_NE(std::strstr(f.rootText, want), nullptr) << f.rootText;
    f.AddRootToList();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_EQ(f.currentIndex, 1);
    f.AddRootToList();
    EXPECT_STREQ(zrerr().chars(true), "Mode already in basis set");
    EXPECT_EQ(f.work.NModes(), 1);
}

// ---------------------------------------------------------------- stub engine

// A real engine whose W is a function of the scan value v (x = v^2 or -v^2)
// and whose FindRoot answers with the root given; it counts evaluations and
// can raise the kill after a number of them.
class RsStubEngine : public wgRCalcEngine {
public:
    RsStubEngine() : wgRCalcEngine(nullptr) {}
    Big EvalW(double x) override
    {
        args.push_back(x);
        if (killAfter > 0 && int(args.size()) >= killAfter) zrerr().set(503, "Kill pressed");
        return bigdouble(w(x));
    }
    wgEval FindRoot(const wgEval& start, int, int) override
    {
        ++findRootCalls;
        wgEval m(start);
        if (root) {
            const double x = root(start.reval());
            if (std::isnan(x)) return wgEval(true);
            m.SetEval(x, origsvp);
        }
        return m;
    }
    std::function<double(double)> w = [](double x) { return x - 4.0; };
    std::function<double(double)> root;
    std::vector<double> args;
    int killAfter = 0, findRootCalls = 0;
};

class RsStubFinder : public wgModeFinderCore {
public:
    using wgModeFinderCore::wgModeFinderCore;
    wgCalcEngine* PrepareEngine(const wgSolverParms& p) override
    {
        stub.SetCalcParms(p, nullptr);
        return &stub;
    }
    wgCalcEngine* EngineFor(int) override { return &stub; }
    void DrawScan(int mode) override { draws.push_back(mode); }
    void Warn(const char* text) override { warnings.push_back(text); }
    RsStubEngine stub;
    std::vector<int> draws;
    std::vector<std::string> warnings;
};

class RootScanBook : public RootScanU {};

TEST_F(RootScanBook, ARefinementEvaluatesOnlyTheNewMidpoints)
{
    RsStubFinder f(settings, *list, nullptr);
    settings.startRe = 2.0;
    settings.endRe = 3.3;
    settings.nSteps = 131;
    f.Scan(false);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(f.stub.args.size(), 131u);
    f.Scan(true);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_EQ(f.current->planned, 261);
    EXPECT_EQ(f.current->count, 261);
    EXPECT_EQ(f.stub.args.size(), 131u + 130u);
    EXPECT_EQ(f.RecordCount(), 1);
    // Every new evaluation is a midpoint of the first grid.
    for (size_t i = 131; i < f.stub.args.size(); ++i) {
        const double v = std::sqrt(f.stub.args[i]);
        const double k = (v - 2.0) / 0.01;
        EXPECT_NEAR(k - std::floor(k), 0.5, 1e-6) << v;
    }
    for (int i = 1; i < f.current->count; ++i) EXPECT_LT(f.current->x[size_t(i - 1)], f.current->x[size_t(i)]);
}

TEST_F(RootScanBook, RangesDirectionsAndSinglePoints)
{
    struct Case {
        double start, end;
        int n;
        size_t calls;
        double firstArg;  // the eigenvalue of the first evaluation
        const char* error;
    };
    const Case cases[] = {
        {3.0, 2.0, 11, 11, 9.0, nullptr},    // descending: evaluated from xstart
        {-1.0, -2.0, 5, 5, -1.0, nullptr},   // negative values: -v^2
        {2.5, 2.5, 7, 0, 0, "xstart equals xend !"},
        {2.5, 3.0, 1, 1, 6.25, nullptr},     // one point: xstart alone
        {2.5, 2.5, 1, 1, 6.25, nullptr},
        {2.0, 3.0, wgMaxScanPoints + 1, 0, 0, "number of scan points must lie between 1 and 100001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end) + " " + std::to_string(c.n));
        RsStubFinder f(settings, *list, nullptr);
        settings.startRe = c.start;
        settings.endRe = c.end;
        settings.nSteps = c.n;
        f.Scan(false);
        if (c.error) {
            EXPECT_STREQ(zrerr().chars(true), c.error);
        } else {
            EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        }
        ASSERT_EQ(f.stub.args.size(), c.calls);
        if (c.calls == 0) continue;
        EXPECT_DOUBLE_EQ(f.stub.args[0], c.firstArg);
        const MMScanData& s = *f.current;
        EXPECT_EQ(s.count, int(c.calls));
        for (int i = 1; i < s.count; ++i) EXPECT_LT(s.x[size_t(i - 1)], s.x[size_t(i)]);
        EXPECT_EQ(s.ascending, c.end > c.start);
    }
}

TEST_F(RootScanBook, RepeatedDoublingStopsAtTheBound)
{
    RsStubFinder f(settings, *list, nullptr);
    settings.startRe = 2.0;
    settings.endRe = 3.0;
    settings.nSteps = 60001;
    f.Scan(false);
    ASSERT_EQ(zrerr(), 0);
    f.Scan(true);
    EXPECT_STREQ(zrerr().chars(true), "too many scan points (120001, at most 100001)");
    EXPECT_EQ(f.current->planned, 60001);
    EXPECT_EQ(f.stub.args.size(), 60001u);
}

TEST_F(RootScanBook, TheHistoryKeepsTenRecords)
{
    RsStubFinder f(settings, *list, nullptr);
    settings.startRe = 2.0;
    settings.endRe = 3.0;
    settings.nSteps = 4;
    for (int i = 1; i <= 12; ++i) {
        settings.endRe = 3.0 + i;
        f.Scan(false);
        ASSERT_EQ(zrerr(), 0);
        EXPECT_EQ(f.RecordCount(), std::min(i, 10));
    }
    // The newest is current and last; the oldest kept is the third scan.
    EXPECT_EQ(f.current->next, nullptr);
    EXPECT_DOUBLE_EQ(f.current->xend, 15.0);
    EXPECT_DOUBLE_EQ(f.first->xend, 6.0);
    EXPECT_EQ(f.first->previous, nullptr);
}

TEST_F(RootScanBook, TheEleventhSampleSwitchesTheScaleToTheThirdSlot)
{
    RsStubFinder f(settings, *list, nullptr);
    // |W| grows with every sample: the slots hold the three latest values.
    f.stub.w = [](double x) { return std::exp(x); };
    settings.startRe = 1.0;
    settings.endRe = 2.0;
    settings.nSteps = 10;
    f.Scan(false);
    ASSERT_EQ(f.current->count, 10);
    const double w10 = std::exp(4.0), w9 = std::exp(std::pow(1.0 + 8.0 / 9.0, 2)),
                 w8 = std::exp(std::pow(1.0 + 7.0 / 9.0, 2));
    EXPECT_NEAR(real(f.current->top1).ToDouble(), w10, 1e-9 * w10);
    EXPECT_NEAR(real(wgScanScale(*f.current)).ToDouble(), 0.5 * w9, 1e-9 * w9);
    // One more sample (a refinement's first midpoint would add nine; a
    // sample inserted by hand is the eleventh).
    f.current->Insert(0.5, bigcomplex(std::complex<double>(1.0, 0.0)), bigdouble(1.0));
    EXPECT_EQ(f.current->count, 11);
    EXPECT_NEAR(real(wgScanScale(*f.current)).ToDouble(), 0.5 * w8, 1e-9 * w8);
}

TEST_F(RootScanBook, PeaksAtTheEndsAreNotCollectedAndDuplicatesAreReported)
{
    // 1/W^2 peaks at v = 2.0 (the first sample), 2.3 and 2.7; FindRoot
    // sends both interior peaks to the same mode.
    RsStubFinder f(settings, *list, nullptr);
    f.stub.w = [](double x) {
        const double v = std::sqrt(x);
        return (v - 2.0) * (v - 2.3) * (v - 2.7) + 1e-3;
    };
    f.stub.root = [](double) { return 2.5 * 2.5; };
    settings.startRe = 2.0;
    settings.endRe = 3.0;
    settings.nSteps = 11;
    f.Scan(false);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_EQ(FindScanPeak(2.2, *f.current), 3);
    EXPECT_EQ(FindScanPeak(2.62, *f.current), 7);
    // The first sample is no peak, and the search around it finds none.
    EXPECT_EQ(FindScanPeak(2.0, *f.current), 0);
    f.FindRootsAtPeaks();
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_EQ(f.stub.findRootCalls, 2);
    EXPECT_EQ(f.work.NModes(), 1);
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_EQ(f.warnings[0], "eval already in list\n");
    // A flat W has no peak anywhere.
    RsStubFinder g(settings, *list, nullptr);
    g.stub.w = [](double) { return 1.0; };
    g.Scan(false);
    EXPECT_EQ(FindScanPeak(2.5, *g.current), 0);
}

TEST_F(RootScanBook, AKillEndsTheScanAndKeepsTheSamples)
{
    RsStubFinder f(settings, *list, nullptr);
    f.stub.killAfter = 7;
    settings.startRe = 2.0;
    settings.endRe = 3.0;
    settings.nSteps = 50;
    f.Scan(false);
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_STREQ(zrerr().chars(true), "Kill pressed");
    EXPECT_EQ(f.stub.args.size(), 7u);
    EXPECT_EQ(f.current->count, 6);
    // The samples stay and a refinement goes on from them.
    f.stub.killAfter = 0;
    f.Scan(true);
    EXPECT_EQ(zrerr(), 0);
    EXPECT_EQ(f.current->count, 99);
}

TEST_F(RootScanBook, PolishingAModeThatKeepsMovingDownStops)
{
    RsStubFinder f(settings, *list, nullptr);
    // Every polish lowers the eigenvalue below all others: each mode is
    // re-inserted at the end and would be polished again without end.
    f.stub.root = [](double x) { return x - 10.0; };
    for (double x : {9.0, 8.0}) {
        wgEval m;
        m.SetEval(x, f.GetSolverParms());
        ASSERT_GT(f.work.AddEval(m, true, false), 0) << zrerr().chars();
    }
    f.PolishModes();
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_EQ(f.stub.findRootCalls, 4);
    ASSERT_FALSE(f.warnings.empty());
    EXPECT_EQ(f.warnings.back(), "WARNING: polishing stopped after 4 steps\n");
    EXPECT_EQ(f.work.NModes(), 2);
    // A mode the engine no longer finds is removed with its warning.
    f.warnings.clear();
    f.stub.root = [](double) { return std::nan(""); };
    f.PolishModes();
    EXPECT_EQ(f.work.NModes(), 0);
    ASSERT_EQ(f.warnings.size(), 2u);
    EXPECT_EQ(f.warnings[0], "WARNING: failed to polish eval 1\n");
    f.PolishModes();
    EXPECT_STREQ(zrerr().chars(true), "there are no modes to polish!\n");
}

// ---------------------------------------------------------------- the window

std::vector<std::string> gRsBoxes;
int gRsAnswer = wxYES;
int RsBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gRsBoxes.push_back(std::string(text.utf8_str()));
    return gRsAnswer;
}

void RsPump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// The plot's back buffer fed as the window feeds it, with a paint after
// every sample (the most partial updates a scan can cause): what it shows
// at the end is what one full redraw of the record shows, in both scan
// directions and after a refinement.
class RsBufferFinder : public RsStubFinder {
public:
    using RsStubFinder::RsStubFinder;
    void DrawScan(int mode) override
    {
        buffer.Request(mode, current);
        buffer.Update(current);
    }
    wgScanPlotBuffer buffer;
};

int RsDifferingPixels(const wxImage& a, const wxImage& b, int& inked)
{
    int n = 0;
    inked = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            const bool differ = a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                                a.GetBlue(x, y) != b.GetBlue(x, y);
            if (differ) ++n;
            if (b.GetRed(x, y) < 250 || b.GetGreen(x, y) < 250 || b.GetBlue(x, y) < 250) ++inked;
        }
    return n;
}

TEST_F(RootScanU, PartialPlotUpdatesShowWhatAFullRedrawShows)
{
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        RsBufferFinder f(settings, *list, nullptr);
        f.stub.w = [](double x) { return std::sin(7 * std::sqrt(x)) + 0.3; };
        f.buffer.Create(400, 200);
        settings.startRe = descending ? 3.3 : 2.0;
        settings.endRe = descending ? 2.0 : 3.3;
        settings.nSteps = 121;
        for (bool refine : {false, true}) {
            SCOPED_TRACE(refine ? "refined" : "scanned");
            const int partial = f.buffer.segmentDraws;
            f.Scan(refine);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars();
            f.buffer.Update(f.current);
            const wxImage shown = f.buffer.bitmap.ConvertToImage();
            f.buffer.Invalidate();
            f.buffer.Update(f.current);
            const wxImage redrawn = f.buffer.bitmap.ConvertToImage();
            int inked = 0;
            const int differ = RsDifferingPixels(shown, redrawn, inked);
            EXPECT_GT(inked, 1000);
            // Segments drawn one by one meet where the polyline joins them:
            // a few pixels at most, never a missing or stale stretch.
            EXPECT_LT(differ, 40) << "of " << inked;
            if (!refine) {
                EXPECT_GT(f.buffer.segmentDraws - partial, 50);
            }
        }
    }
}

// Distinct colours of a dialog as the server shows it, grabbed until it
// has painted; the grab is saved under the build folder.
int RsSnapshot(wxWindow* d, const std::string& file)
{
    // The grab's own drawing raises floating-point flags that belong to no
    // calculation of the program.
    const zrKeepFPFlags keep;
    d->Move(320, 240);
    wxImage img;
    std::vector<unsigned> seen;
    // A window the server has not finished exposing reads back black where
    // it is not painted yet: grab until its far corner shows too.
    auto farCornerPainted = [&img] {
        if (!img.IsOk() || img.GetWidth() < 8 || img.GetHeight() < 8) return false;
        const int x = img.GetWidth() - 4, y = img.GetHeight() - 4;
        return img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) > 0;
    };
    for (int attempt = 0; attempt < 500 && (seen.size() <= 2 || !farCornerPainted()); ++attempt) {
        if (attempt > 0) wxMilliSleep(20);
        d->Update();
        RsPump();
        wxClientDC dc(d);
        const wxSize sz = d->GetClientSize();
        wxBitmap bmp(sz.x, sz.y, 24);
        wxMemoryDC mem(bmp);
        mem.Blit(0, 0, sz.x, sz.y, &dc, 0, 0);
        mem.SelectObject(wxNullBitmap);
        img = bmp.ConvertToImage();
        seen.clear();
        for (int y = 0; y < img.GetHeight(); y += 3)
            for (int x = 0; x < img.GetWidth(); x += 3) {
                const unsigned v = (img.GetRed(x, y) << 16) | (img.GetGreen(x, y) << 8) | img.GetBlue(x, y);
                if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
            }
    }
    const std::string dir = std::string(ZR_BINARY_DIR) + "/tests/windows_finder";
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    img.SaveFile(wxString::FromUTF8(dir + "/" + file), wxBITMAP_TYPE_PNG);
    return int(seen.size());
}

class RootScanWindow : public RootScanU {
protected:
    void SetUp() override
    {
        RootScanU::SetUp();
        static bool loaded = false;
        if (!loaded) {
            std::ifstream in(std::string(ZR_SOURCE_DIR) + "/resources/tessolan/wgfinderwxr.xrc");
            std::stringstream t;
            t << in.rdbuf();
            loaded = wxXmlResourceStat::Get()->LoadFromString(t.str().c_str(), "wgfinderwxr");
        }
        ASSERT_TRUE(loaded);
        oldBox = zrSetMessageBoxSeam(RsBox);
        // Errors shown by the window are read from standard output here,
        // whatever display hook another test file of this program set.
        oldErrorHook = _errorDisplayHook;
        _errorDisplayHook = nullptr;
        gRsBoxes.clear();
        gRsAnswer = wxYES;
        top = new wxFrame(nullptr, wxID_ANY, "finder test");
        top->Show();
    }
    void TearDown() override
    {
        if (dlg) dlg->Destroy();
        top->Destroy();
        RsPump();
        zrSetMessageBoxSeam(oldBox);
        _errorDisplayHook = oldErrorHook;
        running = 0;
        RootScanU::TearDown();
    }
    void Open()
    {
        dlg = new wgRootScannerDlg(top, settings, *list, true, true, nullptr);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        dlg->SetupWindow();
        dlg->Show();
        RsPump();
    }
    wxWindow* Ctl(const char* name) { return dlg->FindWindow(wxXmlResource::GetXRCID(name)); }
    void Type2(const char* name, const char* text)
    {
        wxWindow* w = wxWindow::FindWindowById(wxXmlResource::GetXRCID(name));
        for (wxWindow* t : wxTopLevelWindows)
            if (wxWindow* f = t->FindWindow(wxXmlResource::GetXRCID(name))) w = f;
        auto* tc = wxDynamicCast(w, wxTextCtrl);
        ASSERT_NE(tc, nullptr) << name;
        tc->SetValue(text);
    }
    void Click(const char* name)
    {
        wxWindow* b = Ctl(name);
        ASSERT_NE(b, nullptr) << name;
        wxCommandEvent e(wxEVT_BUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    }
    void Type(const char* name, const char* text)
    {
        auto* t = wxDynamicCast(Ctl(name), wxTextCtrl);
        ASSERT_NE(t, nullptr) << name;
        t->SetValue(text);
    }
    std::string Text(const char* name)
    {
        auto* t = wxDynamicCast(Ctl(name), wxTextCtrl);
        return t ? std::string(t->GetValue().utf8_str()) : "<none>";
    }
    // Pixels of the plot's back buffer that are pure red, blue or not white.
    void CountPixels(int& red, int& blue, int& inked)
    {
        wxImage img = dlg->PlotImage();
        red = blue = inked = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x) {
                const int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
                if (r > 200 && g < 60 && b < 60) ++red;
                if (b > 200 && r < 60 && g < 60) ++blue;
                if (r < 250 || g < 250 || b < 250) ++inked;
            }
    }

    zrMessageBoxFn oldBox = nullptr;
    zrErrorDisplayHook oldErrorHook = nullptr;
    wxFrame* top = nullptr;
    wgRootScannerDlg* dlg = nullptr;
};

TEST_F(RootScanWindow, AScanFromTheControlsDrawsThePlotAndCollectsByHoming)
{
    Open();
    Type("IDC_START", "2.0");
    Type("IDC_END", "3.3");
    Type("IDC_NSTEP", "131");
    Click("IDC_SCAN");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_EQ(dlg->current->count, 131);
    int red = 0, blue = 0, inked = 0;
    CountPixels(red, blue, inked);
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);
    const std::string dir = std::string(ZR_BINARY_DIR) + "/tests/windows_finder";
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(dlg->PlotImage().SaveFile(dir + "/finder_scan.png", wxBITMAP_TYPE_PNG));

    // Refine keeps the samples and adds the midpoints.
    const long calls = dlg->wCalls;
    Click("IDC_2NSTEP");
    EXPECT_EQ(dlg->current->count, 261);
    EXPECT_EQ(dlg->wCalls - calls, 130);

    // Home from the guess field, then into the list.
    Type("IDC_RGUESS", "2.80");
    Click("IDC_HOME");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_NEAR(dlg->root.eval().real(), RsSlabTE0(), 1e-9);
    EXPECT_EQ(Text("IDC_ROOT"), std::string(dlg->rootText));
    EXPECT_EQ(dlg->toListEnabled, 1);
    Click("IDC_TO_ROOTLIST");
    EXPECT_EQ(dlg->work.NModes(), 1);
    EXPECT_EQ(dlg->toListEnabled, 0);
    auto* l = wxDynamicCast(Ctl("IDC_ROOTLIST"), wxListBox);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetCount(), 1u);
    // A heading over the list says what its columns are, in the units shown.
    wxWindow* heading = dlg->FindWindow("IDC_ROOTHEADING");
    ASSERT_NE(heading, nullptr);
    const std::string said = heading->GetLabel().ToStdString();
    for (const char* word : {"state", "TE %", wgEvalType == 0 ? "beta" : "n_eff", "Re", "Im"})
        EXPECT_NE(said.find(word), std::string::npos) << said << " lacks " << word;
    EXPECT_LE(heading->GetRect().GetBottom(), l->GetRect().GetTop());
    EXPECT_EQ(heading->GetRect().GetLeft(), l->GetRect().GetLeft());
    EXPECT_GE(heading->GetSize().x, heading->GetTextExtent(heading->GetLabel()).x) << "the heading is whole";
    // Delete empties the list again; the homed mode stays shown, and To
    // list is open for it once more.
    Click("IDC_DELETE");
    EXPECT_EQ(dlg->work.NModes(), 0);
    EXPECT_EQ(l->GetCount(), 0u);
    EXPECT_EQ(list->NModes(), 0);
    EXPECT_EQ(dlg->toListEnabled, 1);
    EXPECT_TRUE(Ctl("IDC_TO_ROOTLIST")->IsEnabled());
    // A Home that finds nothing (no mode above the core's index) leaves it
    // so, and To list takes the mode back.
    gRsBoxes.clear();
    Type("IDC_RGUESS", "4.0");
    Click("IDC_HOME");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(gRsBoxes.size(), 1u);
    EXPECT_EQ(gRsBoxes[0], "Home on root failed");
    EXPECT_NEAR(dlg->root.eval().real(), RsSlabTE0(), 1e-9);
    EXPECT_EQ(dlg->toListEnabled, 1);
    EXPECT_TRUE(Ctl("IDC_TO_ROOTLIST")->IsEnabled());
    Click("IDC_TO_ROOTLIST");
    EXPECT_EQ(dlg->work.NModes(), 1);
    EXPECT_EQ(l->GetCount(), 1u);
    EXPECT_EQ(dlg->toListEnabled, 0);
}

TEST_F(RootScanWindow, HistoryStartSetAndRunningCommands)
{
    Open();
    Type("IDC_NSTEP", "11");
    Type("IDC_START", "2.0");
    Type("IDC_END", "2.5");
    Click("IDC_SCAN");
    Type("IDC_START", "2.6");
    Type("IDC_END", "3.0");
    Click("IDC_SCAN");
    ASSERT_EQ(dlg->RecordCount(), 2);
    EXPECT_EQ(dlg->previousEnabled, 1);
    Click("IDC_PREVIOUS");
    // The record shown writes its range back.
    EXPECT_DOUBLE_EQ(settings.startRe, 2.0);
    EXPECT_DOUBLE_EQ(settings.endRe, 2.5);
    EXPECT_EQ(Text("IDC_START"), "2");
    EXPECT_EQ(dlg->nextEnabled, 1);
    Click("IDC_NEXT");
    EXPECT_DOUBLE_EQ(settings.startRe, 2.6);
    // A start pick is forgotten by the next command.
    Click("IDC_STARTSET");
    EXPECT_EQ(dlg->setMode, 1);
    Click("IDC_PREVIOUS");
    EXPECT_EQ(dlg->setMode, 0);
    // While a calculation runs, the kill sets 503 and a scan starts nothing.
    running = 1;
    Click("IDC_SCAN");
    EXPECT_EQ(dlg->RecordCount(), 2);
    Click("IDC_KILL");
    running = 0;
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_STREQ(zrerr().chars(true), "Kill pressed");
}

TEST_F(RootScanWindow, AListWithoutSensibleInheritedParametersOpensNothing)
{
    list->svp.solvid = 0;
    RunModeFinder(top, settings, *list, nullptr, true, nullptr, true);
    EXPECT_STREQ(zrerr().chars(true), "Solver parameters not sensible\n");
    EXPECT_TRUE(gRsBoxes.empty());
}

// The finder run modally: a mode homed on and put in the list, then closed;
// the answer to the save question decides what reaches the source list.
TEST_F(RootScanWindow, ClosingAsksWhetherTheWorkingListReplacesTheSource)
{
    for (int answer : {wxNO, wxYES}) {
        SCOPED_TRACE(answer == wxYES ? "yes" : "no");
        gRsBoxes.clear();
        gRsAnswer = answer;
        settings.startRe = 2.1;
        settings.endRe = 3.1;
        bool ran = false;
        wxTheApp->CallAfter([&] {
            wgRootScannerDlg* d = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* f = dynamic_cast<wgRootScannerDlg*>(w))
                    if (f->IsModal()) d = f;
            if (!d) return;
            ran = true;
            auto click = [d](const char* n) {
                wxWindow* b = d->FindWindow(wxXmlResource::GetXRCID(n));
                if (!b) return;
                wxCommandEvent e(wxEVT_BUTTON, b->GetId());
                e.SetEventObject(b);
                b->GetEventHandler()->ProcessEvent(e);
            };
            wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID("IDC_RGUESS")), wxTextCtrl)->SetValue("2.8");
            click("IDC_HOME");
            click("IDC_TO_ROOTLIST");
            click("IDOK");
        });
        RunModeFinder(top, settings, *list, nullptr, true, nullptr, true);
        EXPECT_TRUE(ran);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_FALSE(gRsBoxes.empty());
        EXPECT_EQ(gRsBoxes.back().rfind("Save Mode List changes?\n\nWARNING: if you say YES", 0), 0u)
            << gRsBoxes.back();
        // Either way the settings become the defaults of the next finder.
        EXPECT_DOUBLE_EQ(tsModeFinderDefaults().startRe, 2.1);
        EXPECT_EQ(list->NModes(), answer == wxYES ? 1 : 0);
        if (answer == wxYES) {
            EXPECT_NEAR(list->Mode(1).eval.eval().real(), RsSlabTE0(), 1e-9);
        }
        RsPump();
    }
}

TEST_F(RootScanWindow, TheOrthogonalityTestReportsTheLargestOverlap)
{
    Open();
    Type("IDC_START", "2.0");
    Type("IDC_END", "3.3");
    Type("IDC_NSTEP", "131");
    Click("IDC_SCAN");
    dlg->FindRootsAtPeaks();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(dlg->work.NModes(), 2);
    gRsBoxes.clear();
    gRsAnswer = wxNO;
    Click("IDC_ORTHOGTEST");
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(gRsBoxes.size(), 1u);
    const std::string& b = gRsBoxes[0];
    ASSERT_EQ(b.rfind("Max. overlap:\n", 0), 0u) << b;
    EXPECT_LT(std::fabs(std::atof(b.c_str() + std::strlen("Max. overlap:\n"))), 1e-8) << b;
    EXPECT_NE(b.find(" (mode 1 to 2)\n\nView complete overlap matrix?"), std::string::npos) << b;
}

TEST_F(RootScanWindow, PicksOnThePlotSetTheRangeAndHomeOnTheNearestPeak)
{
    Open();
    Type("IDC_START", "2.0");
    Type("IDC_END", "3.3");
    Type("IDC_NSTEP", "131");
    Click("IDC_SCAN");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_NE(dlg->plotPanel, nullptr);
    auto mouse = [this](wxEventType t, double v) {
        const wxPoint p = dlg->plot.ToPixel(v, 0.5);
        wxMouseEvent e(t);
        e.m_x = p.x;
        e.m_y = p.y;
        e.m_leftDown = t == wxEVT_LEFT_DOWN;
        e.m_rightDown = t == wxEVT_RIGHT_DOWN;
        e.SetEventObject(dlg->plotPanel);
        dlg->plotPanel->GetEventHandler()->ProcessEvent(e);
    };
    // A left click sets the guess; after IDC_ENDSET it sets the scan end.
    mouse(wxEVT_LEFT_DOWN, 2.5);
    mouse(wxEVT_LEFT_UP, 2.5);
    EXPECT_NEAR(dlg->guess[0], 2.5, 0.01);
    Click("IDC_ENDSET");
    mouse(wxEVT_LEFT_DOWN, 3.1);
    mouse(wxEVT_LEFT_UP, 3.1);
    EXPECT_NEAR(settings.endRe, 3.1, 0.01);
    EXPECT_EQ(dlg->setMode, 0);
    // A right click near a peak homes on its mode and opens its inspection
    // (ended here at once, unseen).
    struct EndInspection : wxModalDialogHook {
        int opened = 0;
        int Enter(wxDialog* d) override
        {
            if (!dynamic_cast<InspectDlg*>(d)) return wxID_NONE;
            ++opened;
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}
    } inspection;
    inspection.Register();
    mouse(wxEVT_RIGHT_DOWN, 2.83);
    mouse(wxEVT_RIGHT_UP, 2.83);
    inspection.Unregister();
    EXPECT_EQ(inspection.opened, 1);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_NEAR(dlg->root.eval().real(), RsSlabTE0(), 1e-9);
    EXPECT_NEAR(dlg->guess[0], RsSlabTE0(), 1e-9);
    EXPECT_GT(dlg->plot.cursor, 0);
    const std::string dir = std::string(ZR_BINARY_DIR) + "/tests/windows_finder";
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(dlg->PlotImage().SaveFile(dir + "/finder_pick.png", wxBITMAP_TYPE_PNG));
}

TEST_F(RootScanWindow, APickWithoutAPeakIsReported)
{
    Open();
    Type("IDC_START", "2.0");
    Type("IDC_END", "2.3");
    Type("IDC_NSTEP", "11");
    Click("IDC_SCAN");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    const wxPoint p = dlg->plot.ToPixel(2.15, 0.5);
    wxMouseEvent e(wxEVT_RIGHT_UP);
    e.m_x = p.x;
    e.m_y = p.y;
    e.SetEventObject(dlg->plotPanel);
    testing::internal::CaptureStdout();
    dlg->plotPanel->GetEventHandler()->ProcessEvent(e);
    std::string shown = testing::internal::GetCapturedStdout();
    for (const std::string& b : gRsBoxes) shown += b;
    EXPECT_NE(shown.find("Could not find peak"), std::string::npos) << shown;
    EXPECT_EQ(dlg->root.solverParms.solvid, 0);
    zrerr().reset();
}

// ---------------------------------------------------------------- builder dialog

class ZidodDialog : public RootScanWindow {
protected:
    void SetUp() override
    {
        RootScanWindow::SetUp();
        interp.reset(new wgtest::NamedInterp("g", *guide));
        wgSetZidodCommandTarget(interp.get());
    }
    void TearDown() override
    {
        wgSetZidodCommandTarget(nullptr);
        if (zd) zd->Destroy();
        RootScanWindow::TearDown();
    }
    void OpenPaths(int flags, zrNameSpace* ns = nullptr)
    {
        zd = new wgZidodParmsDlg(top, "IDD_MOLABPARMS", list, "g.evlist.mlp", "g.evlist.svp", flags | 0x1000, ns);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        zd->Prepare();
        zd->SetupWindow();
        zd->Show();
        RsPump();
    }
    std::vector<std::string> SolverItems()
    {
        std::vector<std::string> v;
        auto* c = wxDynamicCast(zd->FindChild("IDC_SOLVERTYPE"), wxComboBox);
        if (c)
            for (unsigned i = 0; i < c->GetCount(); ++i) v.push_back(std::string(c->GetString(i).utf8_str()));
        return v;
    }
    void ZClick(const char* name)
    {
        wxWindow* b = zd->FindChild(name);
        ASSERT_NE(b, nullptr) << name;
        wxCommandEvent e(b->IsKindOf(wxCLASSINFO(wxCheckBox)) ? wxEVT_CHECKBOX : wxEVT_BUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    }
    std::unique_ptr<wgtest::NamedInterp> interp;
    wgZidodParmsDlg* zd = nullptr;
};

TEST_F(ZidodDialog, OkWritesTwoCommandTextsAndQuotesTheSolverText)
{
    list->svp.solvid = 71;
    list->svp.lambda = 1.55;
    // A solver text from a project file that holds a statement break.
    list->svp.buff = "V1 60 60 0 3 0.001;g.evlist.mlp.maxnmodes=99";
    list->mlp = wgZidodParms();
    OpenPaths(0x0F);
    zd->GetData();
    const std::string buff = zd->local.buff.Chars();
    zd->Apply();
    ASSERT_EQ(zd->executed.size(), 2u);
    EXPECT_EQ(zd->executed[0], "g.evlist.svp.lambda=1.55;g.evlist.svp.hcurv=0;g.evlist.svp.solvid=71;"
                               "g.evlist.svp.hsymmetry=0;g.evlist.svp.vsymmetry=0;g.evlist.svp.buff=" +
                                   std::string(InsertCtlChars(ZRString(buff.c_str())).Chars()) + ";");
    EXPECT_EQ(zd->executed[1], "g.evlist.mlp.autorun=1;g.evlist.mlp.speed=0;g.evlist.mlp.mintefrac=0;"
                               "g.evlist.mlp.maxtefrac=100;g.evlist.mlp.maxnmodes=10;g.evlist.mlp.evstart=1e+50;"
                               "g.evlist.mlp.evend=-1e+50;g.evlist.mlp.nx=60;g.evlist.mlp.ny=60;");
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    // The setter received the text itself; nothing after the ";" ran.
    EXPECT_STREQ(list->svp.buff.Chars(), buff.c_str());
    EXPECT_EQ(int(list->mlp.maxnmodes), 10);
}

TEST_F(ZidodDialog, RangeTextsAndTheInheritedEntry)
{
    list->svp.solvid = kFMMSolverIdReal | 0x40;
    OpenPaths(0x0F | 0x40);
    // "(inherited)" heads the lists of all four categories.
    for (int cat = 0; cat < 4; ++cat) {
        ASSERT_FALSE(zd->lists[cat].empty());
        EXPECT_EQ(zd->entries[size_t(zd->lists[cat][0])]->id, 0) << cat;
    }
    EXPECT_EQ(SolverItems().at(0), "(inherited)");
    // An empty start is no bound and shows empty again; a text that is no
    // number becomes an expression.
    Type2("IDC_XSTART", "");
    Type2("IDC_XEND", "2.5");
    zd->GetData();
    EXPECT_DOUBLE_EQ(double(zd->zidod->evstart), 1e50);
    EXPECT_DOUBLE_EQ(double(zd->zidod->evend), 2.5);
    zd->SetData();
    EXPECT_EQ(std::string(zd->xstartText), "");
    // Without a name space an expression has nowhere to live: refused, the
    // bound kept.
    Type2("IDC_XEND", "2*1.25");
    zd->GetData();
    EXPECT_STREQ(zrerr().chars(true), "evend: \"2*1.25\" is not a number\n");
    EXPECT_DOUBLE_EQ(double(zd->zidod->evend), 2.5);
}

TEST_F(ZidodDialog, TheComplexSwitchWithoutATwinChangesNothing)
{
    // The first registered engine without a complex build.
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    Array1d<const wgCalcEngineInfo*> all;
    reg.GetEntries(all, false);
    const wgCalcEngineInfo* lone = nullptr;
    for (int i = 0; i < all.get_dim() && !lone; ++i)
        if (all[i]->available && !(all[i]->id & wgSOLVER_COMPLEX) &&
            reg.Find(all[i]->id | wgSOLVER_COMPLEX).id != (all[i]->id | wgSOLVER_COMPLEX))
            lone = all[i];
    ASSERT_NE(lone, nullptr);
    list->svp.solvid = lone->id | lone->defaultOptions;
    OpenPaths(0x0F);
    const int sel = zd->selected, pos = zd->choicePos, cat = zd->category;
    ASSERT_GT(sel, 0);
    ASSERT_EQ(zd->entries[size_t(sel)]->id, lone->id);
    testing::internal::CaptureStdout();
    ZClick("IDC_ISCOMPLEXSOLVER");
    const std::string out = testing::internal::GetCapturedStdout();
    std::string shown = out;
    for (const std::string& b : gRsBoxes) shown += b;
    EXPECT_NE(shown.find(std::string(lone->displayName.Chars()) + " complex solver is not available"),
              std::string::npos)
        << shown;
    EXPECT_EQ(zd->selected, sel);
    EXPECT_EQ(zd->choicePos, pos);
    EXPECT_EQ(zd->category, cat);
    EXPECT_EQ(zd->complexFlag, 0);
    EXPECT_EQ(zd->local.solvid, list->svp.solvid);
    zrerr().reset();
}

TEST_F(ZidodDialog, TheComplexSwitchGoesToTheTwinAndBack)
{
    list->svp.solvid = kFMMSolverIdReal | 0x40;
    OpenPaths(0x0F);
    const int sel = zd->selected;
    ASSERT_EQ(zd->entries[size_t(sel)]->id, kFMMSolverIdReal);
    EXPECT_EQ(zd->category, 1);
    ZClick("IDC_ISCOMPLEXSOLVER");
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_EQ(zd->category, 2);
    EXPECT_EQ(zd->local.solvid & wgSOLVER_ENTRY_MASK, kFMMSolverIdReal | wgSOLVER_COMPLEX);
    ZClick("IDC_ISCOMPLEXSOLVER");
    EXPECT_EQ(zd->category, 1);
    EXPECT_EQ(zd->selected, sel);
    EXPECT_EQ(zd->local.solvid & wgSOLVER_ENTRY_MASK, kFMMSolverIdReal);
}

// Runs start; each modal dialog that comes up is handed, once, to the next
// answer.  A guard ends a dialog left up so that a fault cannot hang the
// program.
int RsRunModal(const std::function<void()>& start, std::vector<std::function<void(wxDialog*)>> answers)
{
    auto queue = std::make_shared<std::vector<std::function<void(wxDialog*)>>>(std::move(answers));
    auto count = std::make_shared<int>(0);
    auto modal = [] {
        wxDialog* found = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = wxDynamicCast(w, wxDialog))
                if (d->IsModal()) found = d;
        return found;
    };
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [queue, count, modal](wxTimerEvent&) {
        wxDialog* d = modal();
        if (!d || queue->empty() || d->GetClientData() == reinterpret_cast<void*>(1)) return;
        d->SetClientData(reinterpret_cast<void*>(1));
        auto a = queue->front();
        queue->erase(queue->begin());
        ++*count;
        wxTheApp->CallAfter([a, d] { a(d); });
    });
    poll.Start(20);
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [modal](wxTimerEvent&) {
        if (wxDialog* d = modal()) d->EndModal(-77);
    });
    guard.Start(30000);
    start();
    poll.Stop();
    guard.Stop();
    RsPump();
    return *count;
}

void RsCloseDialog(wxDialog* d, int code)
{
    if (auto* dd = dynamic_cast<DDialog*>(d))
        dd->CloseWindow(code);
    else
        d->EndModal(code);
}

// The buttons that open other windows on the root: its text, its
// inspection dialog (a real mode: the real one), and the overlap matrix of
// the collected modes.
TEST_F(RootScanWindow, TextInspectionAndOverlapMatrixOpenOnTheRoot)
{
    Open();
    Type("IDC_START", "2.0");
    Type("IDC_END", "3.3");
    Type("IDC_NSTEP", "131");
    Click("IDC_SCAN");
    dlg->FindRootsAtPeaks();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(dlg->work.NModes(), 2);
    auto* l = wxDynamicCast(Ctl("IDC_ROOTLIST"), wxListBox);
    ASSERT_NE(l, nullptr);
    l->SetSelection(0);
    {
        wxCommandEvent e(wxEVT_LISTBOX, l->GetId());
        e.SetEventObject(l);
        e.SetInt(0);
        l->GetEventHandler()->ProcessEvent(e);
    }
    ASSERT_EQ(dlg->currentIndex, 1);
    EXPECT_NEAR(dlg->root.eval().real(), RsSlabTE0(), 1e-8);

    std::string text;
    EXPECT_EQ(RsRunModal([&] { Click("IDC_EVVIEW"); },
                         {[&](wxDialog* d) {
                             auto* t = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID("IDC_GENTEXT")), wxTextCtrl);
                             if (t) text = std::string(t->GetValue().utf8_str());
                             RsCloseDialog(d, 1);
                         }}),
              1);
    char head[64];
    std::snprintf(head, sizeof head, "  real(eval): %.8g\n  imag(eval): 0\n", RsSlabTE0());
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("      lambda: 1.55\n"), std::string::npos) << text;
    EXPECT_NE(text.find("nmode: 20"), std::string::npos) << text;
    EXPECT_EQ(text, wgEvalDetailsText(dlg->root));

    // Nothing the text view did is left for the next calculation.
    EXPECT_FALSE(zrFPCheck());
    bool real = false;
    EXPECT_EQ(RsRunModal([&] { Click("IDC_INSPECT"); },
                         {[&](wxDialog* d) {
                             real = dynamic_cast<RInspectDlg*>(d) != nullptr;
                             RsCloseDialog(d, 1);
                         }}),
              1);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_TRUE(real);

    gRsBoxes.clear();
    gRsAnswer = wxYES;
    std::string title;
    int rows = 0;
    EXPECT_EQ(RsRunModal([&] { Click("IDC_ORTHOGTEST"); },
                         {[&](wxDialog* d) {
                             title = std::string(d->GetTitle().utf8_str());
                             if (auto* m = dynamic_cast<wgMatrixInspectDlg*>(d)) rows = m->Shown().get_rows();
                             RsCloseDialog(d, 1);
                         }}),
              1);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(gRsBoxes.size(), 1u);
    EXPECT_EQ(gRsBoxes[0].rfind("Max. overlap:\n", 0), 0u);
    EXPECT_EQ(title, "orthogonality matrix");
    EXPECT_EQ(rows, 2);
}

std::vector<std::string> gRsShown;
void RsRecordShown(const char* text) { gRsShown.push_back(text ? text : ""); }

// The scanner options: a solver that cannot solve this guide is refused
// and the choice goes back; Start with "scan first" scans the settings'
// range and collects the slab's TE0 and its first lateral order.
TEST_F(RootScanWindow, ScannerOptionsScanFirstAndCollectTheTwoModes)
{
    Open();
    Type("IDC_START", "2.0");
    Type("IDC_END", "3.3");
    Type("IDC_NSTEP", "131");
    const int keepMethod = wgScannerBuildMethod();
    gRsShown.clear();
    _errorDisplayHook = RsRecordShown;
    int colours = 0, refusedBack = -1, chosen = -1;
    std::string refusedName;
    EXPECT_EQ(RsRunModal([&] { Click("IDC_SCANNEROPTIONS"); },
                         {[&](wxDialog* d) {
                             auto* o = dynamic_cast<wgRootScannerOptionsDlg*>(d);
                             if (!o) {
                                 RsCloseDialog(d, 2);
                                 return;
                             }
                             colours = RsSnapshot(d, "scanner_options.png");
                             chosen = o->selected;
                             // Only what runs on the guide is offered: no
                             // fibre solver for a rectangular guide, none
                             // without an engine.
                             for (size_t k = 0; k < o->entries.size(); ++k)
                                 if (int(k) != chosen &&
                                     (!o->entries[k]->available || !o->entries[k]->SupportsWGuide(*dlg->guide)))
                                     refusedName += std::string(o->entries[k]->displayName.Chars()) + ";";
                             refusedBack = o->selected;
                             auto* r = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID("IDC_BUILDMETHOD")), wxRadioBox);
                             if (r) r->SetSelection(1);
                             wxWindow* b = d->FindWindow(wxXmlResource::GetXRCID("IDC_STARTBUILD"));
                             wxCommandEvent e(wxEVT_BUTTON, b->GetId());
                             e.SetEventObject(b);
                             b->GetEventHandler()->ProcessEvent(e);
                         }}),
              1);
    _errorDisplayHook = nullptr;
    EXPECT_GT(colours, 2);
    EXPECT_EQ(refusedName, "") << "offered, and cannot run on the guide";
    EXPECT_TRUE(gRsShown.empty()) << gRsShown.front();
    EXPECT_EQ(refusedBack, chosen);
    EXPECT_EQ(wgScannerBuildMethod(), 1);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_EQ(dlg->current->count, 131);
    const double te0 = RsSlabTE0();
    ASSERT_EQ(dlg->work.NModes(), 2);
    EXPECT_NEAR(dlg->work.Mode(1).eval.eval().real(), te0, 1e-8);
    EXPECT_NEAR(dlg->work.Mode(2).eval.eval().real(), std::sqrt(te0 * te0 - std::pow(kRsLambda / (2 * kRsWidth), 2)),
                1e-8);
    auto* l = wxDynamicCast(Ctl("IDC_ROOTLIST"), wxListBox);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetCount(), 2u);
    wgScannerBuildMethod() = keepMethod;
}

// The builder options: a new list from the list's own search holds the
// slab's TE0 first; polishing it (method 1) finds the same modes again.
TEST_F(RootScanWindow, TheBuilderOptionsBuildAndPolishTheWorkingList)
{
    list->mlp.maxnmodes = 2;
    Open();
    const double te0 = RsSlabTE0();
    const double lat = std::sqrt(te0 * te0 - std::pow(kRsLambda / (2 * kRsWidth), 2));
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        int colours = 0;
        EXPECT_EQ(RsRunModal([&] { Click("IDC_BUILDEVLIST"); },
                             {[&](wxDialog* d) {
                                 if (method == 0) colours = RsSnapshot(d, "builder_options.png");
                                 auto* r = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID("IDC_BUILDMETHOD")),
                                                         wxRadioBox);
                                 if (r) r->SetSelection(method);
                                 RsCloseDialog(d, 1);
                             }}),
                  1);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_EQ(dlg->buildMethod, method);
        if (method == 0) {
            EXPECT_GT(colours, 2);
        }
        ASSERT_EQ(dlg->work.NModes(), 2);
        EXPECT_NEAR(dlg->work.Mode(1).eval.eval().real(), te0, 1e-8);
        EXPECT_NEAR(dlg->work.Mode(2).eval.eval().real(), lat, 1e-8);
        auto* l = wxDynamicCast(Ctl("IDC_ROOTLIST"), wxListBox);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->GetCount(), 2u);
        // The waveguide's own list is not touched.
        EXPECT_EQ(list->NModes(), 0);
    }
}

// What a solver notes about its input while the builder options build the
// list is shown when the build ends: guide U with a PML on its top wall,
// which the real film-mode solver ignores and says so.
TEST_F(RootScanWindow, TheBuilderOptionsShowWhatTheSolverNotedDuringTheBuild)
{
    ASSERT_TRUE(zrLoadResourceChapter("wxZruCommonWxr", "WXRDATA", nullptr, zrCoreModule()));
    guide->topbc.pmlpar = 0.5;
    list->mlp.maxnmodes = 1;
    const int keepLevel = calcDiagnostics.getLevel();
    calcDiagnostics.setLevel(2);
    Open();
    calcDiagnostics.reset();
    const zrWarningBeepFn keepBeep = zrSetWarningBeepSeam([] {});
    std::vector<std::string> shown;
    const int dialogs = RsRunModal([&] { Click("IDC_BUILDEVLIST"); },
                                   {[&](wxDialog* d) {
                                        auto* r = wxDynamicCast(
                                            d->FindWindow(wxXmlResource::GetXRCID("IDC_BUILDMETHOD")), wxRadioBox);
                                        if (r) r->SetSelection(0);
                                        RsCloseDialog(d, 1);
                                    },
                                    [&](wxDialog* d) {
                                        if (auto* box = wxDynamicCast(d->FindWindow("IDC_MSGBOX"), wxListBox))
                                            for (unsigned i = 0; i < box->GetCount(); ++i)
                                                shown.emplace_back(box->GetString(i).utf8_str());
                                        RsCloseDialog(d, 1);
                                    }});
    zrSetWarningBeepSeam(keepBeep);
    const size_t left = size_t(calcDiagnostics.getLines().size());
    calcDiagnostics.reset();
    calcDiagnostics.setLevel(keepLevel);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_EQ(dialogs, 2) << "the diagnostics did not come after the build";
    EXPECT_NE(std::find(shown.begin(), shown.end(), "pml's ignored by real solver"), shown.end());
    EXPECT_EQ(left, 0u) << "shown diagnostics are not kept for the next calculation";
    // The PML leaves the real solver's modes alone: the slab's TE0 is found.
    ASSERT_EQ(dlg->work.NModes(), 1);
    EXPECT_NEAR(dlg->work.Mode(1).eval.eval().real(), RsSlabTE0(), 1e-8);
}

TEST_F(RootScanWindow, ScanControlsFollowTheSolver)
{
    struct Case {
        int id;
        bool scan, options;
    };
    // Film mode matching scans; the effective-index engine has no W to
    // scan but keeps the options; finite differences are a matrix solver.
    const Case cases[] = {{kFMMSolverIdReal | 0x40, true, true}, {6, false, true}, {71, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        settings.startRe = settings.endRe = settings.startIm = settings.endIm = 0;
        list->svp.solvid = c.id;
        settings.solverParms = list->svp;
        Open();
        EXPECT_EQ(Ctl("IDC_SCAN")->IsEnabled(), c.scan);
        EXPECT_EQ(Ctl("IDC_HOME")->IsEnabled(), c.scan);
        EXPECT_EQ(dlg->optionsFlag, int(c.options));
        if (c.id == (kFMMSolverIdReal | 0x40)) {
            // All bounds 0: the scan starts one step above the engine's
            // largest eigenvalue, where no mode can sit, and ends at 0.
            ASSERT_GT(dlg->maxEV, 2.0);
            EXPECT_DOUBLE_EQ(settings.startRe, dlg->maxEV + dlg->maxEV / settings.nSteps);
            EXPECT_EQ(settings.endRe, 0);
            EXPECT_NEAR(std::atof(Text("IDC_START").c_str()), settings.startRe, 1e-6);
        }
        dlg->Destroy();
        dlg = nullptr;
        RsPump();
        zrerr().reset();
    }
}

TEST_F(ZidodDialog, EditSolverParmsWithoutASolverInForce)
{
    wgSolverParms p;
    p.solvid = 0;
    EXPECT_EQ(EditSolverParms(top, p, true, false, false, nullptr), 2);
    EXPECT_STREQ(zrerr().chars(true), "Unexpected mode solver id");
}


// ---------------------------------------------------------------- the preview

// The analytic shape of the slab's TE0 across the stack (y from the
// bottom wall): cos inside the core, exponential decay in the cladding.
double RsSlabShape(double y, double neff)
{
    const double k0 = 2 * M_PI / kRsLambda;
    const double kappa = k0 * std::sqrt(kRsCore * kRsCore - neff * neff);
    const double gamma = k0 * std::sqrt(neff * neff - kRsClad * kRsClad);
    const double u = std::fabs(y - (kRsCladD + kRsCoreD / 2));
    if (u <= kRsCoreD / 2) return std::cos(kappa * u);
    return std::cos(kappa * kRsCoreD / 2) * std::exp(-gamma * (u - kRsCoreD / 2));
}

// The largest deviation of the preview's samples from A g(x, y), A fitted
// by least squares, relative to the largest sample.
double RsShapeMisfit(const Array2d<float>& a, const wgProfileGrid& g, const std::function<double(double, double)>& shape)
{
    double sg = 0, gg = 0, peak = 0;
    auto at = [&](int i, int j) {
        return shape(g.xmin + (g.xmax - g.xmin) * i / g.nx, g.ymin + (g.ymax - g.ymin) * j / g.ny);
    };
    for (int i = 0; i <= g.nx; ++i)
        for (int j = 0; j <= g.ny; ++j) {
            sg += a[i][j] * at(i, j);
            gg += at(i, j) * at(i, j);
            peak = std::max(peak, double(std::fabs(a[i][j])));
        }
    const double A = sg / gg;
    double worst = 0;
    for (int i = 0; i <= g.nx; ++i)
        for (int j = 0; j <= g.ny; ++j) worst = std::max(worst, std::fabs(a[i][j] - A * at(i, j)));
    return peak > 0 ? worst / peak : 1;
}

// Distinct colours of a window as the server shows it.  Outside a modal
// loop only the toolkit's own loop lets the server expose the window: it
// is yielded to until the grab shows more than the background.
int RsWindowColours(wxWindow* w, const std::string& file)
{
    const zrKeepFPFlags keep;
    if (w->IsTopLevel()) w->Move(320, 240);
    wxImage img;
    std::vector<unsigned> seen;
    for (int attempt = 0; attempt < 200 && seen.size() <= 20; ++attempt) {
        if (attempt > 0) wxMilliSleep(20);
        w->Refresh();
        wxTheApp->Yield(true);
        w->Update();
        RsPump();
        wxClientDC dc(w);
        const wxSize sz = w->GetClientSize();
        wxBitmap bmp(sz.x, sz.y, 24);
        wxMemoryDC mem(bmp);
        mem.Blit(0, 0, sz.x, sz.y, &dc, 0, 0);
        mem.SelectObject(wxNullBitmap);
        img = bmp.ConvertToImage();
        seen.clear();
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x) {
                const unsigned v = (img.GetRed(x, y) << 16) | (img.GetGreen(x, y) << 8) | img.GetBlue(x, y);
                if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
            }
    }
    const std::string dir = std::string(ZR_BINARY_DIR) + "/tests/windows_finder";
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    img.SaveFile(wxString::FromUTF8(dir + "/" + file), wxBITMAP_TYPE_PNG);
    return int(seen.size());
}

class RootScanPreview : public RootScanWindow {
protected:
    void SetUp() override
    {
        RootScanWindow::SetUp();
        keepScheme = tsSettings.mapScheme;
        keepBipolar = tsSettings.mapSchemeBipolar;
        keepDefaults = zvp().colMapProp.fillSchemeIdx;
        oldSeam = PreviewCanvas::SetPopupSeam(&RootScanPreview::Catch);
        gRsMenus.clear();
    }
    void TearDown() override
    {
        PreviewCanvas::SetPopupSeam(oldSeam);
        gRsMenus.clear();
        tsSettings.mapScheme = keepScheme;
        tsSettings.mapSchemeBipolar = keepBipolar;
        zvp().colMapProp.fillSchemeIdx = keepDefaults;
        RootScanWindow::TearDown();
    }
    // A right click on the preview: the menu it would pop up, as the
    // labels of the submenu's checked items.
    static void Catch(PreviewCanvas&, wxMenu& menu, const wxPoint&)
    {
        std::vector<std::string> top, checked;
        for (wxMenuItem* it : menu.GetMenuItems()) {
            top.push_back(std::string(it->GetItemLabel().utf8_str()));
            if (wxMenu* sub = it->GetSubMenu())
                for (wxMenuItem* s : sub->GetMenuItems())
                    if (s->IsCheckable() && s->IsChecked()) checked.push_back(std::to_string(s->GetId()));
        }
        gRsMenus.push_back({top, checked});
    }
    void Choose(int choice)
    {
        auto* c = wxDynamicCast(Ctl("IDC_PREVIEWCHOICE"), wxComboBox);
        ASSERT_NE(c, nullptr);
        c->SetSelection(choice);
        wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
        e.SetEventObject(c);
        e.SetInt(choice);
        c->GetEventHandler()->ProcessEvent(e);
    }
    void Home(const char* guess)
    {
        Type("IDC_RGUESS", guess);
        Click("IDC_HOME");
    }
    void RightClick()
    {
        wxMouseEvent e(wxEVT_RIGHT_DOWN);
        e.SetPosition(wxPoint(20, 20));
        e.SetEventObject(dlg->previewCanvas);
        dlg->previewCanvas->GetEventHandler()->ProcessEvent(e);
    }
    void Menu(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(dlg->previewCanvas);
        dlg->previewCanvas->GetEventHandler()->ProcessEvent(e);
    }
    struct Caught {
        std::vector<std::string> top, checked;
    };
    static std::vector<Caught> gRsMenus;
    PreviewCanvas::PopupSeam oldSeam = nullptr;
    int keepScheme = 0, keepBipolar = 9, keepDefaults = 0;
};
std::vector<RootScanPreview::Caught> RootScanPreview::gRsMenus;

// The preview of guide U's modes is the slab's field: TE0's Ex is the
// analytic cos/exp profile across the stack and the same at every x
// between the metal walls; the first lateral order's Ex is that profile
// times cos(pi x / W).
TEST_F(RootScanPreview, TheFieldShownIsTheSlabModeBetweenTheWalls)
{
    settings.showScanner = 1;
    Open();
    ASSERT_NE(dlg->previewCanvas, nullptr);
    // A scan first, for the picture of the whole window at the end.
    Type("IDC_START", "2.0");
    Type("IDC_END", "3.3");
    Type("IDC_NSTEP", "131");
    Click("IDC_SCAN");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    Choose(1);
    EXPECT_EQ(dlg->previewChoice, 1);
    const double te0 = RsSlabTE0();
    const double lat = std::sqrt(te0 * te0 - std::pow(kRsLambda / (2 * kRsWidth), 2));
    struct Case {
        const char* guess;
        double neff;
        bool lateral;
    };
    for (const Case& c : {Case{"2.80", te0, false}, Case{"2.55", lat, true}}) {
        SCOPED_TRACE(c.guess);
        const int draws = dlg->previewDraws;
        Home(c.guess);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        ASSERT_NEAR(dlg->root.eval().real(), c.neff, 1e-8);
        EXPECT_EQ(dlg->previewDraws, draws + 1);
        ASSERT_EQ(dlg->previewCode, 4);
        ASSERT_NE(dlg->root.profile.Profile(), nullptr);
        const wgProfileGrid g = dlg->root.profile.Profile()->grid;
        EXPECT_EQ(g.nx, int(dlg->zidod.nx));
        EXPECT_EQ(g.ny, int(dlg->zidod.ny));
        EXPECT_NEAR(g.xmax - g.xmin, kRsWidth, 1e-12);
        EXPECT_NEAR(g.ymax - g.ymin, 2 * kRsCladD + kRsCoreD, 1e-12);
        const Array2d<float>& a = dlg->previewData;
        ASSERT_EQ(a.get_dim1(), g.nx + 1);
        ASSERT_EQ(a.get_dim2(), g.ny + 1);
        // The lateral order is the slab's TE0 wave bouncing between the
        // walls: the same profile across the stack.
        const double W = kRsWidth, n = te0;
        const bool lateral = c.lateral;
        const double misfit = RsShapeMisfit(a, g, [W, n, lateral](double x, double y) {
            return RsSlabShape(y, n) * (lateral ? std::cos(M_PI * x / W) : 1.0);
        });
        // Single-precision samples of a field the solver builds from its
        // own film modes: agreement to a few parts in 10^5.
        EXPECT_LT(misfit, 1e-4);
        // The colour axis is symmetric about zero and holds the samples.
        EXPECT_LE(dlg->previewMin, 0);
        EXPECT_GE(dlg->previewMax, 0);
        EXPECT_TRUE(dlg->previewCanvas->bipolar);
    }
    // The other transverse component of these modes vanishes.
    Choose(2);
    ASSERT_EQ(dlg->previewCode, 16);
    Choose(1);
    const double exPeak = std::max(std::fabs(dlg->previewMin), std::fabs(dlg->previewMax));
    Choose(2);
    EXPECT_LT(std::max(std::fabs(dlg->previewMin), std::fabs(dlg->previewMax)), 1e-4 * exPeak);
    // The intensity preview is drawn, and the picture is not blank.
    Choose(3);
    EXPECT_EQ(dlg->previewCode, 508);
    EXPECT_FALSE(dlg->previewCanvas->bipolar);
    EXPECT_EQ(dlg->previewCanvas->CountWidgets(), 1);
    EXPECT_GT(RsWindowColours(dlg->previewCanvas, "finder_preview_canvas.png"), 20);
    // The grab shows the scan plot too, unfolded by its check box.
    if (auto* cb = wxDynamicCast(Ctl("IDC_SHOWSCANNER"), wxCheckBox)) cb->SetValue(true);
    Click("IDC_SHOWSCANNER");
    EXPECT_GT(RsWindowColours(dlg, "finder_preview.png"), 20);
    // Choice 0 takes the picture away and computes nothing.
    const int draws = dlg->previewDraws;
    Choose(0);
    EXPECT_EQ(dlg->previewCode, 0);
    EXPECT_EQ(dlg->previewCanvas->CountWidgets(), 0);
    Home("2.80");
    EXPECT_EQ(dlg->previewDraws, draws);
    // A root of another waveguide definition is not previewed (and is no
    // error): its field would belong to the old structure.
    Choose(1);
    ASSERT_EQ(dlg->previewCode, 4);
    guide->SetSliceWidth(2, zrParameter<double>(0.3));
    Choose(3);
    EXPECT_EQ(dlg->previewCode, 0);
    EXPECT_EQ(dlg->previewCanvas->CountWidgets(), 0);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    // Drawing left the chart defaults and the floating-point flags alone.
    EXPECT_EQ(zvp().colMapProp.fillSchemeIdx, keepDefaults);
    EXPECT_FALSE(zrFPCheck());
}

// A scheme picked in the preview's menu goes to the setting of what the
// preview shows, and only there; the submenu checks the scheme in use,
// once.
TEST_F(RootScanPreview, APickedSchemeGoesToTheSettingOfWhatIsShown)
{
    Open();
    struct Case {
        int choice;
        bool bipolar;
    };
    for (const Case& c : {Case{3, false}, Case{1, true}}) {
        SCOPED_TRACE(c.choice);
        tsSettings.mapScheme = 2;
        tsSettings.mapSchemeBipolar = 9;
        Choose(c.choice);
        Home("2.80");
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        ASSERT_GT(dlg->previewCode, 0);
        EXPECT_EQ(dlg->previewCanvas->bipolar, c.bipolar);
        EXPECT_EQ(dlg->previewWidget.GetMapscheme(), c.bipolar ? 9 : 2);
        gRsMenus.clear();
        RightClick();
        ASSERT_EQ(gRsMenus.size(), 1u);
        const std::vector<std::string> labels = {"&Export image", "Edit &current mapscheme", "mapschemes..."};
        EXPECT_EQ(gRsMenus[0].top, labels);
        EXPECT_EQ(gRsMenus[0].checked, std::vector<std::string>{std::to_string(3 + (c.bipolar ? 9 : 2))});
        // Other mouse events open nothing.
        wxMouseEvent left(wxEVT_LEFT_DOWN);
        dlg->previewCanvas->GetEventHandler()->ProcessEvent(left);
        EXPECT_EQ(gRsMenus.size(), 1u);

        const int draws = dlg->previewDraws;
        Menu(3 + 5);
        EXPECT_EQ(tsSettings.mapScheme, c.bipolar ? 2 : 5);
        EXPECT_EQ(tsSettings.mapSchemeBipolar, c.bipolar ? 5 : 9);
        EXPECT_EQ(dlg->previewWidget.GetMapscheme(), 5);
        EXPECT_EQ(dlg->previewDraws, draws + 1);
        RightClick();
        ASSERT_EQ(gRsMenus.size(), 2u);
        EXPECT_EQ(gRsMenus[1].checked, std::vector<std::string>{"8"});
        // A command id past the fourteen schemes changes nothing.
        Menu(3 + 14);
        EXPECT_EQ(tsSettings.mapScheme, c.bipolar ? 2 : 5);
        EXPECT_EQ(tsSettings.mapSchemeBipolar, c.bipolar ? 5 : 9);
        EXPECT_EQ(dlg->previewDraws, draws + 1);
    }
    // Export image opens the chart export dialog on the preview.
    int dialogs = RsRunModal([&] { Menu(1); }, {[](wxDialog* d) { RsCloseDialog(d, 2); }});
    EXPECT_EQ(dialogs, 1);
    zrerr().reset();
    // A stored scheme number out of range draws scheme 0 and checks it.
    tsSettings.mapSchemeBipolar = 99;
    gRsMenus.clear();
    RightClick();
    ASSERT_EQ(gRsMenus.size(), 1u);
    EXPECT_EQ(gRsMenus[0].checked, std::vector<std::string>{"3"});
}

// The scheme editor opens on the scheme the preview uses; OK redraws the
// preview with the edited scheme, Cancel neither changes nor redraws.
TEST_F(RootScanPreview, TheSchemeEditorRedrawsOnOkOnly)
{
    Open();
    tsSettings.mapSchemeBipolar = 12;
    Choose(1);
    Home("2.80");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(dlg->previewWidget.GetMapscheme(), 12);
    const zvMapScheme before = zvGetMapScheme(12);
    struct Case {
        int code;
        int redraws;
    };
    for (const Case& c : {Case{2, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.code);
        const int draws = dlg->previewDraws;
        std::string name;
        EXPECT_EQ(RsRunModal([&] { Menu(2); },
                             {[&](wxDialog* d) {
                                 auto* ed = dynamic_cast<EditMapScheme*>(d);
                                 if (ed) name = ed->Working().name;
                                 if (auto* t = wxDynamicCast(d->FindWindow("IDC_NAME"), wxTextCtrl))
                                     t->SetValue("edited");
                                 wxWindow* b = d->FindWindow(c.code == 1 ? "IDOK" : "IDCANCEL");
                                 if (!b) return RsCloseDialog(d, c.code);
                                 wxCommandEvent e(wxEVT_BUTTON, b->GetId());
                                 e.SetEventObject(b);
                                 b->GetEventHandler()->ProcessEvent(e);
                             }}),
                  1);
        EXPECT_EQ(name, before.name);
        EXPECT_EQ(dlg->previewDraws, draws + c.redraws);
        EXPECT_STREQ(zvGetMapScheme(12).name, c.code == 1 ? "edited" : before.name);
    }
    zvGetMapScheme(12) = before;
}

}  // namespace
