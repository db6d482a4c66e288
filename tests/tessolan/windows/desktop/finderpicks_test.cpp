// Picks on the mode finder's scan plot, made as a user makes them: the
// pointer on the plot, the right button pressed and let go.  A pick near a
// peak of the scan finds the mode there and opens its inspection (answered
// by its OK button); a pick without a peak near it says so.  Both root
// searches of the "homer_opt" setting, the plain one from the snapped pick
// and the bracketing one around the nearest peak, find the slab's TE0.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/dialog.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"

namespace finderpicks_test {

// The TE0 effective index of u_slab3's slab (the example's own figure).
const double kSlabTE0 = 2.847782243446;

class FinderPicks : public desk::Fixture {
protected:
    // The right button pressed and let go at scan value v on the plot.
    void RightPick(wgRootScannerDlg* d, double v)
    {
        const wxPoint p = d->plot.ToPixel(v, 0.5);
        ASSERT_TRUE(desk::PointerTo(d->plotPanel->ClientToScreen(p)));
        desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
        desk::Settle(5);
    }
};

TEST_F(FinderPicks, APickNearAPeakFindsTheModeAndInspectsIt)
{
    const struct {
        int homerOpt;
        double at;  // the pick, beside the TE0 peak
    } rows[] = {{0, 2.83}, {1, 2.86}};
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const int keep = wgHomerOpt;
    int shots = 0;
    dialogs.answers.push_back([&](wxDialog* dialog) {
        auto* d = dynamic_cast<wgRootScannerDlg*>(dialog);
        ASSERT_TRUE(d);
        if (!d->plotPanel || !d->plotPanel->IsShownOnScreen()) desk::Click(desk::Control(d, "IDC_SHOWSCANNER"));
        ASSERT_TRUE(desk::Until([&] { return d->plotPanel && d->plotPanel->IsShownOnScreen(); }));
        desk::Type(d, "IDC_START", "2.0");
        desk::Type(d, "IDC_END", "3.3");
        desk::Type(d, "IDC_NSTEP", "131");
        desk::Press(d, "IDC_SCAN");
        ASSERT_TRUE(desk::Until([&] { return running == 0 && d->current && d->current->count > 100; }));
        desk::Settle();
        for (const auto& r : rows) {
            SCOPED_TRACE("homer_opt " + std::to_string(r.homerOpt));
            winenv::Commands().Execute(("app.homer_opt=" + std::to_string(r.homerOpt)).c_str());
            ASSERT_EQ(zrerr(), 0) << zrerr().chars();
            ASSERT_EQ(wgHomerOpt, r.homerOpt);
            d->root = wgEval();
            bool inspected = false;
            double inspectedNeff = 0;
            dialogs.answers.push_back([&](wxDialog* i) {
                auto* insp = dynamic_cast<InspectDlg*>(i);
                ASSERT_TRUE(insp) << i->GetTitle().utf8_str();
                inspected = true;
                inspectedNeff = insp->Mode().eval().real();
                desk::Settle();
                EXPECT_GT(inproc::Screenshot(i, "finderpicks_inspect_" + std::to_string(++shots) + ".png"), 3);
                desk::Press(i, "IDOK");
            });
            ASSERT_NO_FATAL_FAILURE(RightPick(d, r.at));
            ASSERT_TRUE(
                desk::Until([&] { return running == 0 && dialogs.answers.empty() && !dialogs.IsOpen(nullptr); }));
            desk::Settle();
            EXPECT_TRUE(inspected) << "the pick opened no inspection\n" << Boxes();
            EXPECT_NEAR(d->root.eval().real(), kSlabTE0, 1e-9);
            EXPECT_NEAR(inspectedNeff, kSlabTE0, 1e-9);
        }
        // Away from every peak: said so, no inspection.
        d->root = wgEval();
        dialogs.answers.push_back(dialogs.Reply(wxID_OK));
        ASSERT_NO_FATAL_FAILURE(RightPick(d, 2.02));
        ASSERT_TRUE(desk::Until([&] { return running == 0 && dialogs.answers.empty(); }));
        EXPECT_EQ(d->root.solverParms.solvid, 0);
        EXPECT_EQ(dialogs.BoxCount("Could not find peak"), 1) << Boxes();
        EXPECT_GT(inproc::Screenshot(d, "finderpicks_scan.png"), 3);
        desk::Press(d, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    wgHomerOpt = keep;
    dialogs.boxes.clear();
}

// A complex solver's picks: the guess is the scan's fixed eigenvalue with
// the picked real part (not the imaginary part typed since the scan), and
// a right click beside the scan's highest peak homes from there on a mode
// of the lossless rib (no imaginary part) and inspects it.
TEST_F(FinderPicks, AComplexPickKeepsTheScansFixedPart)
{
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const std::string svp = "app.subnodes[1].subnodes[1].evlist.svp";
    winenv::Commands().Execute((svp + ".solvid=73").c_str());
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    const int keep = wgHomerOpt;
    winenv::Commands().Execute("app.homer_opt=0");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    bool inspected = false;
    dialogs.answers.push_back([&](wxDialog* dialog) {
        auto* d = dynamic_cast<wgRootScannerDlg*>(dialog);
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->IsComplexSolver());
        // The plot shown by the box's click (the finder opened with it
        // shown from the last test is sized without it).
        if (d->plotPanel && d->plotPanel->IsShownOnScreen()) desk::Click(desk::Control(d, "IDC_SHOWSCANNER"));
        desk::Click(desk::Control(d, "IDC_SHOWSCANNER"));
        ASSERT_TRUE(desk::Until([&] { return d->plotPanel && d->plotPanel->IsShownOnScreen(); }));
        desk::Type(d, "IDC_IGUESS", "1e-06");
        desk::Press(d, "IDC_SCAN");
        ASSERT_TRUE(desk::Until([&] { return running == 0 && d->current && d->current->count > 10; }));
        desk::Settle();
        const MMScanData& s = *d->current;
        ASSERT_DOUBLE_EQ(s.fixedEval.imag(), 1e-6);
        int top = 1;
        for (int i = 2; i + 1 < s.count; ++i)
            if (s.rec[size_t(i)] > s.rec[size_t(top)]) top = i;
        const double at = s.x[size_t(top)];
        // Another imaginary part typed after the scan.
        desk::Type(d, "IDC_IGUESS", "0.5");
        const wxPoint p = d->plot.ToPixel(at, 0.5);
        EXPECT_GT(inproc::Screenshot(d, "finderpicks_complex_scan.png"), 3);
        ASSERT_TRUE(desk::PointerTo(d->plotPanel->ClientToScreen(p)));
        desk::Sim().MouseClick(wxMOUSE_BTN_LEFT);
        desk::Settle();
        EXPECT_NEAR(d->guess[0], at, std::fabs(s.x[1] - s.x[0]));
        EXPECT_DOUBLE_EQ(d->guess[1], 1e-6) << "the pick keeps the scan's fixed imaginary part";
        desk::Type(d, "IDC_IGUESS", "0.5");
        d->root = wgEval();
        dialogs.answers.push_back([&](wxDialog* i) {
            ASSERT_TRUE(dynamic_cast<InspectDlg*>(i)) << i->GetTitle().utf8_str();
            inspected = true;
            desk::Settle();
            EXPECT_GT(inproc::Screenshot(i, "finderpicks_complex_inspect.png"), 3);
            desk::Press(i, "IDOK");
        });
        ASSERT_NO_FATAL_FAILURE(RightPick(d, at));
        EXPECT_TRUE(desk::Until([&] { return running == 0 && (inspected || !dialogs.Boxes().empty()); })) << Boxes();
        if (!inspected) dialogs.answers.clear();
        desk::Settle();
        EXPECT_GT(d->root.solverParms.solvid, 0) << Boxes();
        EXPECT_NEAR(d->root.eval().real(), at, 2 * std::fabs(s.x[1] - s.x[0]));
        EXPECT_LT(std::fabs(d->root.eval().imag()), 1e-6);
        desk::Press(d, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    wgHomerOpt = keep;
    EXPECT_TRUE(inspected) << Boxes();
    dialogs.boxes.clear();
}

// The finder's Export... of its list: a name typed without an extension
// is written with ".txt", the list's text export.  (The question before
// replacing that file is not asked here: the chooser's location entry
// completes a typed name to the file's, in its own time.)
TEST_F(FinderPicks, ExportAddsTheTextExtension)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    winenv::Commands().Execute("app.subnodes[1].subnodes[1].evlist.update()");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    const std::string typed = folder + "/evals";
    dialogs.answers.push_back([&](wxDialog* d) {
        dialogs.answers.push_back(desk::ChooseFile(typed));
        desk::Press(d, "IDC_EXPORTEVALS");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); }));
        desk::Settle();
        desk::Press(d, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    EXPECT_FALSE(std::filesystem::exists(typed)) << "written as typed";
    std::ifstream in(typed + ".txt");
    ASSERT_TRUE(in.good()) << typed << ".txt was not written";
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("2.847782"), std::string::npos) << all;
}

}  // namespace finderpicks_test
