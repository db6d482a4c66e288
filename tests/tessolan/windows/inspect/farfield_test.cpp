// The far-field inspector driven through its controls and the dialogs it
// opens: the peak widths of a Gaussian beam's far field against the
// beam's closed form, the projections and their ranges, the aperture power
// and scan, the export at a distance and the refusals; the fibre's mode
// data against its closed forms; the mode details box; the contour and
// colour-map property editors of the inspection dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "../../gaussian_beam.h"
#include "../../fmm/fmmtest_guides.h"
#include "inspect_support.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgfarfield.h"
#include "tessolan/fibre/fibreengines.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tssettings.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/windows/inspect/wgfarfieldgui.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/zentavis/zvarraywindow.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zvwindows.h"

namespace {

using namespace insptest;
using cx = std::complex<double>;

// Looks the control up by its XRC id and reads it as a text control first, then as a static text.
// If neither fits, or no such control exists, the result is a marker with the name in it, so a
// failed comparison shows which control was missing. The marker is not a number: std::stod on it
// throws.
std::string FText(wxWindow* d, const char* name)
{
    wxWindow* w = d->FindWindow(wxXmlResource::GetXRCID(name));
    if (auto* t = wxDynamicCast(w, wxTextCtrl)) return std::string(t->GetValue().utf8_str());
    if (auto* s = wxDynamicCast(w, wxStaticText)) return std::string(s->GetLabel().utf8_str());
    return "<no " + std::string(name) + ">";
}

// The innermost modal dialog (the last one made of those in a modal run).
wxDialog* TopModal()
{
    wxDialog* top = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog))
            if (d->IsModal()) top = d;
    return top;
}

// Answers the modal dialogs that start opens, one handler each in the order
// they appear (nested ones included: a handler may open the next).  A
// dialog left unanswered is ended after about 8 s and counts as a failure.
class Modals {
public:
    using Handler = std::function<void(wxDialog*)>;
    // Runs start, which returns only when the modal dialogs it opened have closed; meanwhile the
    // timers fire in the dialogs' own event loops and Tick hands each new dialog to the next
    // handler. All state is reset at entry, so one object can serve several runs in a test.
    // Handlers that were never reached show up as a count mismatch at the end.
    void Run(const std::function<void()>& start, std::vector<Handler> hs)
    {
        handlers = std::move(hs);
        next = 0;
        ticks = 0;
        done = false;
        // The first timer must be running before start, because start blocks as soon as it opens a
        // modal dialog.
        Arm();
        start();
        // Set before the events are pumped: a tick still in the queue then returns at once and
        // does not re-arm.
        done = true;
        for (auto& t : timers) t->Stop();
        insp::Pump();
        EXPECT_EQ(next, handlers.size()) << "dialogs answered";
        // The timers are freed only here, after start has returned. Freeing them in Tick could
        // destroy the very timer whose event is being handled.
        timers.clear();
    }

private:
    void Arm()
    {
        // A fresh timer each time: a handler still running (inside a nested
        // modal run) blocks its own timer's next tick.
        timers.emplace_back(new wxTimer);
        wxTimer* t = timers.back().get();
        t->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        t->StartOnce(30);
    }
    void Tick()
    {
        if (done) return;
        wxDialog* d = TopModal();
        // The window name marks a dialog that has had its handler. When a nested dialog closes,
        // the outer one is the top modal again, and without the mark it would use up the next
        // handler.
        if (d && d->GetName() != "answered" && next < handlers.size()) {
            d->SetName("answered");
            Handler h = handlers[next++];
            // Armed before the handler is called: if h opens another modal dialog it does not
            // return until that one closes, and only this new timer can answer it.
            Arm();
            h(d);
            return;
        }
        // Counts the ticks that answered nothing over the whole run, not per dialog: 270 ticks of
        // 30 ms are 8.1 s. Past that, each further tick ends whichever modal dialog is on top, so
        // a stuck test fails and does not hang.
        if (++ticks > 270 && d) {
            ADD_FAILURE() << "a dialog nobody answered: " << d->GetTitle().utf8_str();
            d->EndModal(-77);
        }
        // StartOnce fires a single time, so the polling goes on only if each idle tick arms a
        // successor.
        Arm();
    }
    std::vector<Handler> handlers;
    // Index of the next handler, and so also the number of dialogs answered, which Run compares
    // with the size of the list.
    size_t next = 0;
    int ticks = 0;
    bool done = false;
    std::vector<std::unique_ptr<wxTimer>> timers;
};

// Answers a text box with text (OK), or cancels it for null.
[[maybe_unused]] Modals::Handler Answer(const char* text)
{
    // Only the pointer is captured, so the text must live until the dialog appears; string
    // literals do. The type check is an EXPECT and not an ASSERT, so that the dialog is ended even
    // when it is of the wrong kind.
    return [text](wxDialog* d) {
        auto* t = dynamic_cast<wxTextEntryDialog*>(d);
        EXPECT_NE(t, nullptr) << "a text box";
        if (t && text) t->SetValue(wxString::FromUTF8(text));
        d->EndModal(text ? wxID_OK : wxID_CANCEL);
    };
}

class FarFieldWin : public insptest::DialogTest {
protected:
    Modals modals;
};

// ---- the Gaussian beam's far field: a mode file opened from the menu, its
// far field in wave-vector components, the three peak widths against
// 2 sqrt(2 ln(1/level)) / (k0 w0).

TEST_F(FarFieldWin, PeakWidthsOfAGaussianBeamMatchItsDivergence)
{
    // The beam's far-field intensity falls as exp(-(k0 w0 s)^2 / 2) in the direction component s,
    // which gives the width formula above. Here k0 w0 = 4.0537 * 2 = 8.107; for the level 1/e2 the
    // logarithm is 2, the root is 2 and the full width is 4 / 8.107 = 0.4934.
    const double w0 = 2, lambda = 1.55, k0 = 2 * M_PI / lambda;
    const std::string dir = insp::Folder("farfield");
    const std::string amf = dir + "/gauss.amf";
    {
        wgVMProfile p;
        GaussianBeam(p, w0, 3 * w0, 120, lambda);
        p.writeAMF(amf.c_str(), WG_CPT_ALL, "%.9e");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }
    // type is the position of the level in the peak width choice; width is the expected full width
    // in units of k/k0.
    struct Level {
        int type;
        const char* name;
        double width;
    };
    const Level levels[] = {{0, "FWHM", 2 * std::sqrt(2 * std::log(2.0)) / (k0 * w0)},
                            {1, "1/e", 2 * std::sqrt(2.0) / (k0 * w0)},
                            {2, "1/e2", 2 * 2.0 / (k0 * w0)}};
    // Pins the closed forms to fixed numbers first, so that a slip in the formulas is not mistaken
    // for an error of the inspector.
    ASSERT_NEAR(levels[2].width, 0.493380, 1e-6);
    ASSERT_NEAR(levels[1].width, 0.348873, 1e-6);
    ASSERT_NEAR(levels[0].width, 0.290455, 1e-6);

    // Held by reference: the dialogs change these options while the test reads them. The
    // projection may be any of the three at the start, so the first label is checked against
    // whichever one is set.
    wgFSoptions& opts = wgFarFieldWindowOptions();
    FFInspect* seen = nullptr;
    gAnswer = amf;
    // A separate lambda because a failed ASSERT returns from the enclosing function only. The
    // handler that calls it still goes on to end the dialog.
    auto inspector = [&](wxDialog* m) {
        auto* ff = dynamic_cast<FFInspect*>(m);
        ASSERT_NE(ff, nullptr);
        seen = ff;
        const char* const first[3] = {"xth1/deg", "xmin/L", "kx1/ko"};
        ASSERT_TRUE(opts.projection >= 0 && opts.projection <= 2);
        EXPECT_EQ(FText(ff, "IDC_LXMIN"), first[opts.projection]);
        // Wave-vector projection and a finer transform window.
        insp::Click(ff, "IDC_OPTIONS");
        // The click returned only after the options handler, third in the list below, had closed
        // its dialog, so the new projection and its default range of -1.05 to 1.05 can be checked
        // straight away.
        EXPECT_EQ(opts.projection, 2);
        EXPECT_FLOAT_EQ(opts.ffxmin, -1.05f);
        EXPECT_FLOAT_EQ(opts.ffymax, 1.05f);
        EXPECT_EQ(FText(ff, "IDC_LXMIN"), "kx1/ko");
        EXPECT_EQ(FText(ff, "IDC_LYMAX"), "ky2/ko");
        // The window of +-0.6 holds the widest peak, whose half width is 0.247, and 121 points
        // give steps of about 0.01, some 29 of them across the FWHM.
        SetText(ff, "IDC_XMIN", "-0.6");
        SetText(ff, "IDC_XMAX", "0.6");
        SetText(ff, "IDC_YMIN", "-0.6");
        SetText(ff, "IDC_YMAX", "0.6");
        SetText(ff, "IDC_NXGRID", "121");
        SetText(ff, "IDC_NYGRID", "121");
        // The order matters after the loop too: 1/e2 comes last and stays selected, and the title
        // of the section chart is later expected to name that level.
        for (const Level& l : levels) {
            SCOPED_TRACE(l.name);
            Select(ff, "IDC_PEAKWIDTHTYPE", l.type);
            insp::Click(ff, "IDC_CALCWIDTH");
            EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
            // Each width is checked twice: the text shown must be the calculator's value to six
            // digits, and the number must lie within 1 % of the closed form. The beam is round, so
            // the horizontal and vertical widths share one expected value.
            const wgFFProfile& F = ff->Calculator().farField;
            char want[2][32];
            std::snprintf(want[0], sizeof want[0], "%.6g", F.hpeakwidth);
            std::snprintf(want[1], sizeof want[1], "%.6g", F.vpeakwidth);
            EXPECT_EQ(FText(ff, "IDC_HWIDTH"), want[0]);
            EXPECT_EQ(FText(ff, "IDC_VWIDTH"), want[1]);
            EXPECT_NEAR(std::stod(FText(ff, "IDC_HWIDTH")), l.width, 0.01 * l.width);
            EXPECT_NEAR(std::stod(FText(ff, "IDC_VWIDTH")), l.width, 0.01 * l.width);
        }
        // The charts: contours, the array chart, a horizontal section
        // through the peak titled with its width.
        insp::Click(ff, "IDC_CONTOURPLOT");
        insp::Pump();
        ASSERT_EQ(ChildrenOf<zvZentavis>(ff).size(), 1u);
        EXPECT_GT(insp::Screenshot(ChildrenOf<zvZentavis>(ff)[0], "farfield_contour.png"), 2);
        insp::Click(ff, "IDC_PLOT3D");
        insp::Pump();
        EXPECT_TRUE(ChildrenOf<zvZentavis>(ff).empty()) << "plot life 0 closes the previous chart";
        ASSERT_EQ(ChildrenOf<zvArray>(ff).size(), 1u);
        EXPECT_GT(insp::Screenshot(ChildrenOf<zvArray>(ff)[0], "farfield_array.png"), 2);
        EXPECT_GT(insp::Screenshot(ff, "ffinspect.png"), 2);
    };
    auto section = [&](wxDialog* m) {
        auto* t = dynamic_cast<wxTextEntryDialog*>(m);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::string(t->GetTitle().utf8_str()), "FF Horl Section");
        // The beam is centred on the axis, so the section at 0 passes through the peak and its
        // width must equal the horizontal peak width.
        t->SetValue("0");
        m->EndModal(wxID_OK);
    };
    // The handlers run nested, not one after the other. The click in the first opens the far-field
    // inspector, which the second answers; the options box and the section prompt open from inside
    // the second. The inner dialogs close first, then the second handler ends the inspector, and
    // last the first one ends the mode dialog.
    modals.Run([&] { insp::Menu(TSID_OPENMODEFILE); },
               {[&](wxDialog* m) {
                    ASSERT_NE(dynamic_cast<VMPInspectDlg*>(m), nullptr);
                    insp::Click(m, "IDC_FARFIELD");
                    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
                    m->EndModal(2);
                },
                [&](wxDialog* m) {
                    inspector(m);
                    // seen is null if the dialog was not a far-field inspector; the section is
                    // then skipped but the dialog is still ended.
                    if (seen) insp::Click(seen, "IDC_HORLSEC");
                    if (seen) {
                        insp::Pump();
                        std::vector<zvChart*> cs = ChildrenOf<zvChart>(seen);
                        EXPECT_EQ(cs.size(), 1u);
                        if (!cs.empty()) {
                            const std::string title = cs[0]->GetGraphTitle();
                            // rfind with position 0 looks at the start of the string only, so this
                            // is a test for a prefix. The prefix is 11 characters long, which is
                            // why the number is read from substr(11); stod stops at the first
                            // character that cannot belong to it.
                            EXPECT_EQ(title.rfind("1/e2 Width=", 0), 0u) << title;
                            EXPECT_NEAR(std::stod(title.substr(11)), levels[2].width, 0.01 * levels[2].width);
                            EXPECT_NE(title.find(" (kx/ko)"), std::string::npos) << title;
                            EXPECT_GT(insp::Screenshot(cs[0], "farfield_section.png"), 2);
                        }
                    }
                    m->EndModal(1);
                },
                [&](wxDialog* m) {
                    auto* o = dynamic_cast<FFOptionsDlg*>(m);
                    ASSERT_NE(o, nullptr);
                    // The representation is chosen before the scales are typed, because switching
                    // it converts the values in the scale fields.
                    Select(o, "IDC_RESTYPE", 0);
                    Select(o, "IDC_PROJECTION", 2);
                    SetText(o, "IDC_XSCALE", "8");
                    SetText(o, "IDC_YSCALE", "8");
                    insp::Click(o, "IDOK");
                },
                section});
    // Only the pointer value is tested here; the dialog it pointed to has been closed.
    EXPECT_NE(seen, nullptr);
}

// ---- apertures, the projection switch, the export and the refusals, on an
// inspector of a Gaussian beam (the aperture fractions themselves are
// checked against the beam's closed forms with the headless aperture code).

TEST_F(FarFieldWin, ApertureProjectionExportAndRefusals)
{
    wgVMProfile p;
    GaussianBeam(p, 2, 6, 60, 1.55);
    // Passed by address, so what the options dialog accepts is read back from this object; it has
    // to outlive its use by the inspector.
    wgFSoptions opts;
    opts.nffxsize = opts.nffysize = 41;
    auto* ff = Open(new FFInspect(Main(), {&p}, {cx(1)}, &opts));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(FText(ff, "IDC_LXMIN"), "xth1/deg");
    EXPECT_FLOAT_EQ(opts.ffxmax, 90.0f);

    // Angles: neither the export nor the aperture power.
    insp::Click(ff, "IDC_WRITEAMF");
    insp::Click(ff, "IDC_WRITEBMF");
    insp::Click(ff, "IDC_CALC_APPOWER");
    // The boxes are kept in the order of the clicks until they are cleared. Each group of checks
    // therefore ends with ClearBoxes, or the later counts and Box(0) would still see the old ones.
    ASSERT_EQ(insp::Boxes().size(), 3u);
    EXPECT_EQ(insp::Box(0), "Can only create BMF from planar projection\n");
    EXPECT_EQ(insp::Box(1), "Can only create BMF from planar projection\n");
    EXPECT_EQ(insp::Box(2), "Must set planar projection for aperture calculation\n");
    insp::ClearBoxes();

    // Cancel keeps everything; OK with planar resets the range and labels.
    auto choose = [&](int projection, bool ok) {
        // Captures by copy: the handler runs after choose has returned, when references to its
        // parameters would dangle.
        return [=](wxDialog* m) {
            Select(m, "IDC_PROJECTION", projection);
            insp::Click(m, ok ? "IDOK" : "IDCANCEL");
        };
    };
    modals.Run([&] { insp::Click(ff, "IDC_OPTIONS"); }, {choose(1, false)});
    EXPECT_EQ(opts.projection, 0);
    EXPECT_FLOAT_EQ(opts.ffxmin, -90.0f);
    modals.Run([&] { insp::Click(ff, "IDC_OPTIONS"); }, {choose(1, true)});
    EXPECT_EQ(opts.projection, 1);
    const char* planar[4] = {"xmin/L", "xmax/L", "ymin/L", "ymax/L"};
    const char* controls[4] = {"IDC_LXMIN", "IDC_LXMAX", "IDC_LYMIN", "IDC_LYMAX"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FText(ff, controls[i]), planar[i]);
    // The switch to the planar projection replaces the angle range of +-90 by its own default of
    // +-2, in units of x/L.
    EXPECT_FLOAT_EQ(opts.ffxmin, -2.0f);
    EXPECT_FLOAT_EQ(opts.ffymax, 2.0f);
    EXPECT_EQ(FText(ff, "IDC_XMIN"), "-2");

    // The scales in another representation: the near-field resolution of
    // scale 4 over 12 um on 256 points is 4 * 12 / 256; switching back
    // gives 4 again.  Cancel keeps what a switch transferred.
    std::string shownRes, shownBack;
    modals.Run([&] { insp::Click(ff, "IDC_OPTIONS"); },
               {[&](wxDialog* m) {
                   Select(m, "IDC_RESTYPE", 1);
                   shownRes = FText(m, "IDC_XSCALE");
                   Select(m, "IDC_RESTYPE", 0);
                   shownBack = FText(m, "IDC_XSCALE");
                   // This last switch is the one that Cancel leaves behind: the representation is
                   // then 2, while the stored scale is still 4 after the conversions there and
                   // back. The first conversion shows 4 * 12 / 256 = 0.1875.
                   Select(m, "IDC_RESTYPE", 2);
                   insp::Click(m, "IDCANCEL");
               }});
    EXPECT_NEAR(std::stod(shownRes), 4 * 12.0 / 256, 1e-6);
    EXPECT_EQ(shownBack, "4");
    EXPECT_EQ(opts.scaletype, 2) << "the switch's transfer stays after Cancel";
    EXPECT_NEAR(opts.xscale.GetValue(), 4.0, 1e-5);
    EXPECT_EQ(opts.projection, 1);

    // Aperture power at 1000 um: the whole window, a circle, outside.
    SetText(ff, "IDC_APDISTANCE", "1000");
    struct ApRow {
        const char* name;
        const char *w, *h, *x, *shape;
        double want;  // < 0: the calculator's fraction
    };
    // At a distance of 1000 um the range of +-2 in x/L reaches +-2000 um. An aperture 100000 um
    // wide covers it all, and one from 49950 to 50050 um misses it. The beam's 1/e2 radius there
    // is 1.55 * 1000 / (2 pi) = 247 um, so a circle 500 um wide takes in most of the power.
    const ApRow rows[] = {{"whole window", "100000", "100000", "0", "rect", 1.0},
                          {"outside", "100", "100", "50000", "rect", 0.0},
                          {"circle", "500", "500", "0", "ellipse", -1}};
    for (const ApRow& r : rows) {
        SCOPED_TRACE(r.name);
        modals.Run([&] { insp::Click(ff, "IDC_EDITAPERTURE"); },
                   {[&](wxDialog* m) {
                       SetText(m, "IDC_WIDTH", r.w);
                       SetText(m, "IDC_HEIGHT", r.h);
                       SetText(m, "IDC_XOFFSET", r.x);
                       Select(m, "IDC_SHAPE", std::string(r.shape) == "rect" ? 0 : 1);
                       insp::Click(m, "IDOK");
                   }});
        insp::Click(ff, "IDC_CALC_APPOWER");
        EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
        // A negative want is a marker: the expected value is then computed from the inspector's
        // own far field and aperture, which checks the path through the controls and not the
        // integral.
        const double want = r.want >= 0 ? r.want
                                         : wgFFApertureFraction(ff->Calculator().farField, ff->Aperture(), 1000.0);
        EXPECT_NEAR(std::stod(FText(ff, "IDC_APERTUREPOWER")), want, 1e-6);
        if (r.want < 0) {
            EXPECT_GT(want, 0.3) << "most of the beam";
        }
    }
    insp::Click(ff, "IDC_CONTOURPLOT");
    insp::Pump();
    ASSERT_EQ(ChildrenOf<zvZentavis>(ff).size(), 1u);
    EXPECT_GT(insp::Screenshot(ChildrenOf<zvZentavis>(ff)[0], "farfield_aperture.png"), 2);

    // A scan of 2 steps computes the two end apertures; 1 step and unlike
    // shapes are refused.
    auto scan = [&](const char* steps, int endShape) {
        // The click on the end aperture opens the second dialog inside the first handler, so the
        // second handler runs to its end before OK is clicked. The start aperture is not touched
        // here: it is the ellipse left by the last row above, which is why shape 1 matches and
        // shape 0 is refused.
        modals.Run([&] { insp::Click(ff, "IDC_APERTURESCAN"); },
                   {[&](wxDialog* m) {
                        SetText(m, "IDC_NSTEP", steps);
                        insp::Click(m, "IDC_EDITAP2");
                        insp::Click(m, "IDOK");
                    },
                    [&](wxDialog* m) {
                        SetText(m, "IDC_WIDTH", "1000");
                        SetText(m, "IDC_HEIGHT", "1000");
                        Select(m, "IDC_SHAPE", endShape);
                        insp::Click(m, "IDOK");
                    }});
    };
    scan("2", 1);
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    ASSERT_EQ(ff->ScanFractions().size(), 2u);
    // Exact equality is meant: the same function runs on the same field and apertures.
    EXPECT_DOUBLE_EQ(ff->ScanFractions()[0],
                     wgFFApertureFraction(ff->Calculator().farField, ff->ScanStart(), 1000.0));
    EXPECT_DOUBLE_EQ(ff->ScanFractions()[1], wgFFApertureFraction(ff->Calculator().farField, ff->ScanEnd(), 1000.0));
    // The end aperture, 1000 um across, encloses the start aperture of 500 um, so it must pass
    // more power.
    EXPECT_GT(ff->ScanFractions()[1], ff->ScanFractions()[0]);
    std::vector<zvChart*> scans;
    // The scan's chart is a child of the main window, not of the inspector, and is told from other
    // charts by its title.
    for (zvChart* c : ChildrenOf<zvChart>(Main()))
        if (c->GetTitle() == "aperture scan") scans.push_back(c);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_GT(insp::Screenshot(scans[0], "aperture_scan.png"), 2);
    scans[0]->Destroy();
    scan("1", 1);
    ASSERT_EQ(insp::Boxes().size(), 1u);
    EXPECT_EQ(insp::Box(0), "nstep was silly\n");
    insp::ClearBoxes();
    scan("3", 0);
    ASSERT_EQ(insp::Boxes().size(), 1u);
    EXPECT_EQ(insp::Box(0), "shape types do not match\n");
    insp::ClearBoxes();

    // Export: a bad format and a zero distance write nothing; the field at
    // 500 um as AMF and BMF, read back with its six components.
    const std::string dir = insp::Folder("ffexport");
    gAnswer = dir + "/bad.amf";
    // Only one answer is listed, so the format has to be refused before a distance is asked for; a
    // second dialog would go unanswered and fail the run.
    modals.Run([&] { insp::Click(ff, "IDC_WRITEAMF"); }, {Answer("%d")});
    ASSERT_EQ(insp::Boxes().size(), 1u);
    EXPECT_FALSE(std::ifstream(gAnswer).good());
    insp::ClearBoxes();
    // The BMF export has no format prompt, so its first question is the distance.
    modals.Run([&] { insp::Click(ff, "IDC_WRITEBMF"); }, {Answer("0")});
    ASSERT_EQ(insp::Boxes().size(), 1u);
    insp::ClearBoxes();
    std::string prompt;
    // Collects the prompt before answering, since the labels go with the dialog. A message may be
    // spread over several static texts, so they are joined.
    auto distance = [&](wxDialog* m) {
        for (wxWindow* c : m->GetChildren())
            if (auto* t = wxDynamicCast(c, wxStaticText)) prompt += std::string(t->GetLabel().utf8_str());
        Answer("500")(m);
    };
    gAnswer = dir + "/far.amf";
    modals.Run([&] { insp::Click(ff, "IDC_WRITEAMF"); }, {Answer("%12.6g"), distance});
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    EXPECT_NE(prompt.find("Enter z-distance (\u00b5m)"), std::string::npos) << prompt;
    gAnswer = dir + "/far.bmf";
    modals.Run([&] { insp::Click(ff, "IDC_WRITEBMF"); }, {Answer("500")});
    EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
    for (const char* f : {"/far.amf", "/far.bmf"}) {
        SCOPED_TRACE(f);
        wgVMProfile back;
        const std::string path = dir + f;
        if (std::string(f).find("amf") != std::string::npos)
            back.readAMF(path.c_str());
        else
            back.readBMF(path.c_str());
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        // The error state is global. Without the reset, a failure on the first file would be
        // reported again for the second.
        zrerr().reset();
        EXPECT_EQ(back.components & WG_CPT_ALL, unsigned(WG_CPT_ALL));
        EXPECT_NEAR(back.lambda, 1.55, 1e-5);
        EXPECT_EQ(back.grid.nx, ff->ExportProfile().grid.nx);
    }
}

// ---- fibre F's fundamental: the confinement factor and effective area
// against the step-index closed forms, the error falling with the grid.

double LP01u(double V)
{
    // The characteristic equation of the LP01 mode, u J1(u)/J0(u) = w K1(w)/K0(w) with u^2 + w^2 =
    // V^2, written as a function of w alone. For V below 2.405, the first zero of J0, it has no
    // pole in the interval and changes sign once; the fibre tested here has V = 2.135.
    auto f = [V](double w) {
        const double u = std::sqrt(V * V - w * w);
        return u * std::cyl_bessel_j(1, u) / std::cyl_bessel_j(0, u) - w * std::cyl_bessel_k(1, w) / std::cyl_bessel_k(0, w);
    };
    // Both ends are moved in slightly: K0 and K1 diverge at w = 0, and w must not pass V or the
    // root for u would be taken of a negative number.
    double lo = 1e-9, hi = V * (1 - 1e-12);
    // Remembers the sign at the lower end, so that the halving keeps the root between lo and hi
    // whichever way f runs. 200 halvings are more than a double can resolve; the last ones change
    // nothing.
    const bool negLo = f(lo) < 0;
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (lo + hi);
        ((f(m) < 0) == negLo ? lo : hi) = m;
    }
    const double w = 0.5 * (lo + hi);
    return std::sqrt(V * V - w * w);
}

TEST_F(FarFieldWin, FibreModeDataMatchTheStepIndexClosedForms)
{
    const double a = 4.1, n1 = 1.4504, n2 = 1.4447, lambda = 1.55, k0 = 2 * M_PI / lambda;
    zrRefPtr<FWGuide> f(new FWGuide);
    wgLayer core, clad;
    // The layer sizes are radial thicknesses: the core reaches to a = 4.1 and the cladding from
    // there to 24.1, the rMax of the integral below.
    core.size = a;
    core.nr = zrParameter<double>(n1);
    core.cfseg = 1;
    clad.size = 20.0;
    clad.nr = zrParameter<double>(n2);
    f->AppendLayer(core);
    f->AppendLayer(clad);
    f->subtype = FWGuide::STEP;
    wgSMFEngine e(f.get());
    wgSolverParms sp;
    sp.solvid = 2 | 0x30;
    sp.lambda = lambda;
    e.SetCalcParms(sp, nullptr);
    // Static because the callback captures nothing and can still reach it; cleared because it
    // keeps its contents if the test runs again in the same process.
    static std::vector<wgEval> found;
    found.clear();
    e.FindModes(wgZidodParms(), nullptr, [](const wgEval& m, int, wgBasisSetContext*) {
        found.push_back(m);
        return true;
    }, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_FALSE(found.empty());

    // With V = 2.135 the solver gives u = 1.572 and w = 1.445. The effective index follows from
    // neff^2 = n1^2 - (u / (k0 a))^2 and is pinned below before anything is compared with the
    // dialog.
    const double V = k0 * a * std::sqrt(n1 * n1 - n2 * n2), u = LP01u(V), w = std::sqrt(V * V - u * u);
    const double neff = std::sqrt(n1 * n1 - std::pow(u / (k0 * a), 2));
    ASSERT_NEAR(neff, 1.447313948175, 1e-9);
    const double K0 = std::cyl_bessel_k(0, w), K1 = std::cyl_bessel_k(1, w);
    const double gamma = 1 - (u / V) * (u / V) * (1 - K0 * K0 / (K1 * K1));
    ASSERT_NEAR(gamma, 0.7749736, 1e-6);
    // a_eff = 2 pi (int E^2 r dr)^2 / int E^4 r dr of the LP01 field.
    double e2 = 0, e4 = 0;
    // Simpson's rule with weights 1, 4, 2, ..., 4, 1, which needs an even number of intervals.
    // Both branches of the field are scaled to 1 at r = a, so it is continuous there. At rMax the
    // argument of K0 is about 8.5 and the field is below a thousandth of its value at the core
    // edge, so cutting it off there costs next to nothing.
    const int N = 40000;
    const double rMax = 20 + a, h = rMax / N;
    for (int i = 0; i <= N; ++i) {
        const double r = i * h, wt = (i == 0 || i == N) ? 1 : (i % 2 ? 4 : 2);
        const double E = r < a ? std::cyl_bessel_j(0, u * r / a) / std::cyl_bessel_j(0, u)
                               : std::cyl_bessel_k(0, w * r / a) / K0;
        e2 += wt * E * E * r;
        e4 += wt * E * E * E * E * r;
    }
    const double aeff = 2 * M_PI * (e2 * h / 3) * (e2 * h / 3) / (e4 * h / 3);
    ASSERT_NEAR(aeff, 72.0268, 0.01);

    ModeFinderSettings settings;
    auto* d = Open(new RInspectDlg(Main(), &settings, found[0], &e));
    // The confinement factor is the fill factor weighted by n1 / neff: 1.4504 * 0.7749736 /
    // 1.4473139 = 0.776626.
    const struct {
        const char* control;
        double want;
    } wants[] = {{"IDC_CONFAC", n1 * gamma / neff}, {"IDC_FILLFAC", gamma}, {"IDC_EFFCAREA", aeff}};
    ASSERT_NEAR(wants[0].want, 0.776626, 1e-6);
    // Relative errors by grid, then by quantity. The 1 % limit applies only to the finer grid.
    double err[2][3] = {};
    const char* grids[2] = {"50", "100"};
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(grids[g]);
        SetText(d, "IDC_NXGRID", grids[g]);
        SetText(d, "IDC_NYGRID", grids[g]);
        insp::Click(d, "IDC_CALCOVERLAPS");
        EXPECT_TRUE(insp::Boxes().empty()) << insp::Box(0);
        EXPECT_EQ(FText(d, "IDC_TEFRAC"), "100%");
        for (int k = 0; k < 3; ++k) {
            const double got = std::stod(FText(d, wants[k].control));
            err[g][k] = std::fabs(got / wants[k].want - 1);
            if (g == 1) {
                EXPECT_LT(err[g][k], 1e-2) << wants[k].control << " " << got << " want " << wants[k].want;
            }
        }
    }
    // Going from 50 to 100 points must not make a value worse. The slack of 1e-6 allows for the
    // rounding of the displayed text.
    for (int k = 0; k < 3; ++k) EXPECT_LE(err[1][k], err[0][k] + 1e-6) << wants[k].control;
}

// ---- the mode details box and the 2-D plot property editors

TEST_F(FarFieldWin, ModeDetailsAndPlotPropertyEditors)
{
    std::unique_ptr<RWGuide> g(new RWGuide);
    zrRefPtr<wgSlabWG> slab(new wgSlabWG);
    const double n[3] = {1.444, 3.476, 1.444}, t[3] = {2.0, 0.22, 2.0};
    for (int l = 0; l < 3; ++l) {
        wgLayer w;
        w.size = t[l];
        w.nr = zrParameter<double>(n[l]);
        slab->AppendLayer(w);
    }
    // Both slices use the same slab and width, so the guide does not vary across its 0.6 width.
    // Slices count from 1, and each one is inserted before its width is set.
    for (int sl = 1; sl <= 2; ++sl) {
        g->InsertSlice(sl, slab.get());
        g->SetSliceWidth(sl, zrParameter<double>(0.3));
    }
    g->lhsbc.type = g->rhsbc.type = g->botbc.type = g->topbc.type = WGBC_METAL;
    rFMMEngine engine(g.get());
    engine.SetCalcParms(fmmtest::Parms("V2 10 0 1"), nullptr);
    engine.UpdateEngine();
    static std::vector<wgEval> found;
    found.clear();
    wgZidodParms zp;
    zp.maxnmodes = 1;
    engine.FindModes(zp, nullptr, [](const wgEval& m, int, wgBasisSetContext*) {
        found.push_back(m);
        return true;
    }, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_FALSE(found.empty());
    // A reference into the static vector: it stays valid only as long as nothing more is added to
    // found.
    const wgEval& mode = found[0];

    // The details box: eigenvalue, solver, wavelength, TE fraction.
    std::string shown;
    modals.Run([&] { ShowEvalDetails(Main(), mode); },
               {[&](wxDialog* m) {
                   // The text is copied while the dialog is open, then compared below with what
                   // wgEvalDetailsText gives for the same mode.
                   shown = FText(m, "IDC_GENTEXT");
                   EXPECT_GT(insp::Screenshot(m, "evview.png"), 2);
                   m->EndModal(1);
               }});
    char head[200];
    std::snprintf(head, sizeof head, "  real(eval): %.8g\n  imag(eval): %.8g\ngenerated by: ", mode.eval().real(),
                  mode.eval().imag());
    EXPECT_EQ(shown.rfind(head, 0), 0u) << shown;
    EXPECT_NE(shown.find("      lambda: 1.55\n"), std::string::npos) << shown;
    EXPECT_EQ(shown, wgEvalDetailsText(mode));
    wgEval none;
    EXPECT_EQ(wgEvalDetailsText(none), "") << "no solver, no box";

    // The property editors of the 2-D plot kinds.
    ModeFinderSettings settings;
    auto* d = Open(new RInspectDlg(Main(), &settings, mode, &engine));
    std::vector<std::string> rows;
    std::string title;
    // The first row gets newValue (a number row) or the choice at position
    // index (a choice row).
    auto editor = [&](const char* newValue, int index) {
        // newValue and index are copied because the handler outlives the call of editor; rows and
        // title are captured by reference to bring the results out. A negative index means a
        // number row; otherwise newValue is unused and may be null.
        return [&, newValue, index](wxDialog* m) {
            auto* ed = dynamic_cast<zrPropertyEditor*>(m);
            ASSERT_NE(ed, nullptr);
            title = std::string(ed->GetTitle().utf8_str());
            rows.clear();
            PropertyEditorPnl* pnl = ed->GetPanel();
            // The panel's properties are numbered from 1.
            for (int k = 1; k <= pnl->GetNoOfProperties(); ++k) {
                ZRProperty* prop = pnl->GetProperty(k);
                if (!prop) continue;
                rows.push_back(prop->getName());
                if (k == 1 && index < 0) prop->CellToProperty(wxPropCellValue(newValue));
                if (k == 1 && index >= 0) {
                    wxPropCellValue c = prop->PropertyToCell();
                    EXPECT_EQ(c.GetArrayString().size(), 14u) << "the fourteen schemes";
                    // The choices must stand in the order of the scheme numbers, since the chosen
                    // position is stored as the scheme itself.
                    EXPECT_EQ(std::string(c.GetArrayString()[size_t(index)].utf8_str()), zvGetMapScheme(index).name);
                    // c is a separate cell value, so the new index takes effect only when it is
                    // handed back to the property.
                    c.SetIndex(unsigned(index));
                    prop->CellToProperty(c);
                }
            }
            pnl->SetData();
            m->EndModal(wxID_OK);
        };
    };
    auto config = [&](int kind) {
        return [=](wxDialog* m) {
            // The kind is selected first, because it decides which editor the properties button
            // opens. That editor is answered by the next handler before OK is clicked here.
            Select(m, "IDC_PLOT2DTYPE", kind);
            insp::Click(m, "IDC_PROPERTIES");
            insp::Click(m, "IDOK");
        };
    };
    modals.Run([&] { insp::Click(d, "IDC_CONFIG2D"); }, {config(0), editor("7", -1)});
    EXPECT_EQ(title, "Contour Plot");
    EXPECT_EQ(rows, std::vector<std::string>{"numContours"});
    EXPECT_EQ(settings.numContours, 7);
    EXPECT_EQ(settings.plot2DType, 0);
    const int before = tsSettings.mapScheme;
    // Picks a scheme other than the current one (4 if it is 3, else 3), so that the check below
    // cannot pass without a real change.
    modals.Run([&] { insp::Click(d, "IDC_CONFIG2D"); }, {config(1), editor(nullptr, before == 3 ? 4 : 3)});
    EXPECT_EQ(title, "Colourmap Properties");
    EXPECT_EQ(rows, (std::vector<std::string>{"intensity-mapScheme", "field-mapScheme"}));
    EXPECT_EQ(tsSettings.mapScheme, before == 3 ? 4 : 3);
    // Unlike the number of contours, which goes into the local settings, the map scheme belongs to
    // the application-wide settings, so the old value is put back for the tests that follow.
    tsSettings.mapScheme = before;
}

}  // namespace
