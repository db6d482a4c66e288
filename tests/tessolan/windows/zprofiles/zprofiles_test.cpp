// The plots along z of a device window on guide U of
// examples/waveguides/u_slab3.prj (three identical slices of a symmetric
// slab whose fundamental has the slab's analytic effective index): D1 is
// 10 um of U with mode 1 in on the left, D2 the same with a simple joint
// and more U behind it.  A lossless uniform guide carries its input power
// unchanged to the end, reflects nothing, and turns the phase of its field
// by beta z; identical guides on both sides of a joint match exactly.
// Every action is a menu command or a dialog answer, the commands are read
// from the command record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "../../dialog_answers.h"
#include "../../inprocess_app.h"
#include "../../walled_slab.h"
#include "../uslab_windows.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/fieldview/svsectionframe.h"
#include "tessolan/windows/zprofiles/svzprofiles.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvchartwindow.h"

namespace {

namespace fs = std::filesystem;

using ZpAnswer = dlgtest::Answer;
dlgtest::AnswerHook gZpHook;

ZpAnswer ZpOk(std::function<void(wxDialog*)> edits)
{
    return [edits](wxDialog* d) {
        if (edits) edits(d);
        dlgtest::Click(d, "IDOK");
        return wxID_OK;
    };
}

void ZpRun(const std::string& text) { RunUSlab(text); }

class ZProfiles : public USlabWindows {
protected:
    ZProfiles() : USlabWindows(gZpHook) { everyDialogAnswered = true; }
    void SetUp() override
    {
        ASSERT_TRUE(inproc::Started());
        zrerr().reset();
        svRegisterDeviceFrames();
        ASSERT_NO_FATAL_FAILURE(OpenUSlab("zprofiles_log"));
    }
    static bool Logged(const std::vector<std::string>& lines, const std::string& s)
    {
        for (const std::string& l : lines)
            if (l == s) return true;
        return false;
    }
    // D1, and with joint D2: 10 um of U, a simple joint and 5 um more.
    SVSectionFrame* OpenDevice(bool withJoint)
    {
        ZpRun(P + ".addsubnode(\"SVdeviceNode\",\"" + std::string(withJoint ? "D2" : "D1") + "\")");
        dev = Last();
        ZpRun(dev + ".lambda = 1.55");
        ZpRun(dev + ".cdev.newwgsect(1,\"U\",1)");
        ZpRun(dev + ".cdev.eltlist[1].length = 10");
        if (withJoint) {
            ZpRun(dev + ".cdev.newsjoint(2)");
            ZpRun(dev + ".cdev.newwgsect(3,\"U\",1)");
            ZpRun(dev + ".cdev.eltlist[3].length = 5");
        }
        ZpRun(dev + ".findorcreateview()");
        zrProjectNode* n = Project()->getNodes()[Project()->getNodes().size()];
        zrNodeView* v = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(n);
        auto* f = v ? dynamic_cast<SVSectionFrame*>(v->getFrame()) : nullptr;
        TakeLog();
        return f;
    }

    std::string dev;
    const double beta = 2 * M_PI / 1.55 * WalledSlabTE0(3.476, 1.444, 0.11, 2.0, 1.55);
};

// The power diagnostic's step count is one of samples per element, 0 to
// the most a profile along z takes (0: one record per element): a count
// outside, or no whole number, is refused with its range and draws
// nothing; a negative one turned the field data to records on demand,
// which drew nothing and said nothing.
TEST_F(ZProfiles, PowerDiagnosticStepsInTheirRange)
{
    SVSectionFrame* f = OpenDevice(false);
    ASSERT_NE(f, nullptr);
    const struct {
        const char* steps;
        const char* says;
    } rows[] = {{"-5", "outside its allowed range: 0 to 100000"},
                {"100001", "outside its allowed range: 0 to 100000"},
                {"2.5", "not a whole number"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.steps);
        zrerr().reset();
        winenv::Commands().Execute((f->FrameName() + ".viewpowerdiagnostic(" + r.steps + ",0)").c_str());
        ASSERT_TRUE(zrerr()) << "taken";
        EXPECT_NE(std::string(zrerr().chars()).find(r.says), std::string::npos) << zrerr().chars();
        zrerr().reset();
        EXPECT_EQ(f->lastPlot, nullptr) << "a chart was drawn";
    }
    // A count in the range is taken and draws.
    ZpRun(f->FrameName() + ".viewpowerdiagnostic(4,0)");
    EXPECT_NE(f->lastPlot, nullptr);
}

TEST_F(ZProfiles, PowerAndJointDiagnosticsOfUniformGuides)
{
    SVSectionFrame* f = OpenDevice(false);
    ASSERT_NE(f, nullptr);
    gZpHook.answers.push_back(ZpOk([](wxDialog* d) {
        EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Calculation diagnostics");
        dlgtest::Select(d, "IDC_DIAGNOSTICTYPE", 0);
        EXPECT_TRUE(dlgtest::Enabled(d, "IDC_NZSTEP"));
    }));
    Menu(f, SVID_DIAGNOSTICS);
    EXPECT_TRUE(Logged(TakeLog(), f->FrameName() + ".viewpowerdiagnostic(0,0)"));
    ASSERT_EQ(f->lastPlotCurves.size(), 4u);
    ASSERT_EQ(f->lastPlotZ.size(), 2u) << "one section, its two ends";
    EXPECT_EQ(f->lastPlotZ[0], 0);
    EXPECT_DOUBLE_EQ(f->lastPlotZ[1], 10);
    ASSERT_NE(f->lastPlot, nullptr);
    const std::vector<double>& loss = f->lastPlotCurves[0];
    const std::vector<double>& fwd = f->lastPlotCurves[1];
    const std::vector<double>& bwd = f->lastPlotCurves[2];
    const double in = fwd[0];
    EXPECT_GT(in, 0.5) << "mode 1 carries the input power";
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_NEAR(loss[p], 0, 1e-10 * in) << p;
        EXPECT_NEAR(bwd[p], 0, 1e-10 * in) << p;
    }
    EXPECT_NEAR(fwd[1], in, 1e-10 * in) << "the same forward power at both ends";
    EXPECT_GT(inproc::Screenshot(f->lastPlot, "powerdiagnostic.png"), 2);

    // The joint type: its dialog switches the power settings off.
    gZpHook.answers.push_back(ZpOk([](wxDialog* d) {
        dlgtest::Select(d, "IDC_DIAGNOSTICTYPE", 1);
        EXPECT_FALSE(dlgtest::Enabled(d, "IDC_NZSTEP"));
        EXPECT_FALSE(dlgtest::Enabled(d, "IDC_SAMESCALE"));
        EXPECT_EQ(dlgtest::Text(d, "IDC_INFO").rfind("the Loss Diagnostic measures the field continuity", 0), 0u);
    }));
    Menu(f, SVID_DIAGNOSTICS);
    EXPECT_TRUE(Logged(TakeLog(), f->FrameName() + ".viewjointdiagnostic()"));
    ASSERT_EQ(f->lastPlotCurves.size(), 1u);
    for (double y : f->lastPlotCurves[0]) EXPECT_NEAR(y, 0, 1e-10);
    SVDiagnosticType() = 0;
}

TEST_F(ZProfiles, JointOfIdenticalGuidesLosesNothing)
{
    SVSectionFrame* f = OpenDevice(true);
    ASSERT_NE(f, nullptr);
    ZpRun(f->FrameName() + ".viewjointdiagnostic()");
    ASSERT_EQ(f->lastPlotCurves.size(), 1u);
    ASSERT_GE(f->lastPlotZ.size(), 4u) << "both sections";
    for (double y : f->lastPlotCurves[0]) EXPECT_NEAR(y, 0, 1e-10);
    EXPECT_DOUBLE_EQ(f->lastPlotZ.back(), 15);
    ZpRun(f->FrameName() + ".viewpowerdiagnostic(0,1)");
    ASSERT_EQ(f->lastPlotCurves.size(), 4u);
    const double in = f->lastPlotCurves[1][0];
    for (size_t p = 0; p < f->lastPlotZ.size(); ++p) {
        EXPECT_NEAR(f->lastPlotCurves[0][p], 0, 1e-10 * in) << p;
        EXPECT_NEAR(f->lastPlotCurves[3][p], in, 1e-10 * in) << "net power " << p;
    }
    EXPECT_TRUE(f->powerDiagOneScale);
    EXPECT_GT(inproc::Screenshot(f->lastPlot, "jointdiagnostic.png"), 2);
}

// The diagnostics and the mode power of a device that is a reference, run
// backwards, to a device A of examples/devices/u_device.prj: 1 um of guide
// U, a joint and a 1 um taper from U to the other guide U25 (its pieces
// have different guides at their two ends), with mode 1 fed in at both
// ends.  A lossless passive piece passes on the net power it receives, so
// the net power is the same at both ends of every element, it is
// continuous between two elements with no joint between them, and loses
// no more than the few modes of a joint lose; a loss below 0 would be
// power made.  The slabs are symmetric and mode 1 couples to the other
// modes kept hardly at all, so it carries all but a few millionths of the
// forward and of the backward power.
TEST_F(ZProfiles, FlippedReferenceConservesPower)
{
    const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "devices" / "u_device.prj").string();
    ZpRun("app.openproject(\"" + prj + "\")");
    ASSERT_EQ(manager->getNodes().size(), 2);
    zrProjectNode* q = manager->getNodes()[2];
    const std::string Q = "app.subnodes[2]";
    const auto device = [&](const char* name, const std::vector<std::string>& elements) {
        ZpRun(Q + ".addsubnode(\"SVdeviceNode\",\"" + name + "\")");
        const std::string d = Q + ".subnodes[" + std::to_string(q->getNodes().size()) + "]";
        ZpRun(d + ".lambda = 1.55");
        ZpRun(d + ".joint_method = 0");
        for (const std::string& e : elements) ZpRun(d + ".cdev." + e);
        return d;
    };
    const std::string a = device("A", {"newwgsect(1,\"U\",1)", "newsjoint(2)", "newtaper(3,\"U\",\"U25\")",
                                       "eltlist[3].minSTPfrac = 0.5", "eltlist[3].length = 1"});
    const std::string d = device("F", {});
    ZpRun(a + ".cdev.copy()");
    ZpRun(d + ".cdev.insertsubelt(1)");
    ZpRun(d + ".cdev.eltlist[1].flip = 1");
    ZpRun(d + ".lhsinput.cpt = 1");
    ZpRun(d + ".rhsinput.cpt = 1");
    ZpRun(d + ".findorcreateview()");
    zrNodeView* v = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(q->getNodes()[q->getNodes().size()]);
    auto* f = v ? dynamic_cast<SVSectionFrame*>(v->getFrame()) : nullptr;
    ASSERT_NE(f, nullptr);

    ZpRun(f->FrameName() + ".viewpowerdiagnostic(0,0)");
    const std::vector<double> z = f->lastPlotZ;
    const std::vector<std::vector<double>> power = f->lastPlotCurves;
    ASSERT_EQ(power.size(), 4u);
    ASSERT_GE(z.size(), 6u) << "the taper's pieces and the section, their two ends";
    EXPECT_EQ(z[0], 0) << "the start is the reference's last element";
    const std::vector<double>&loss = power[0], &fwd = power[1], &bwd = power[2], &net = power[3];
    const double in = fwd[0];
    EXPECT_NEAR(in, 1, 1e-6) << "a unit mode fed in";
    const double jointLoss = 2e-4 * in;  // what three modes of a joint lose
    for (size_t p = 0; p < z.size(); ++p) EXPECT_GE(loss[p], -1e-6 * in) << "power made at z = " << z[p];
    for (size_t s = 0; s < z.size(); s += 2) {
        EXPECT_NEAR(net[s + 1], net[s], 1e-5 * in) << "across the element at z = " << z[s];
        if (s > 0) {
            EXPECT_NEAR(net[s], net[s - 1], jointLoss) << "where two elements meet, z = " << z[s];
        }
    }
    ZpRun(f->FrameName() + ".viewjointdiagnostic()");
    ASSERT_EQ(f->lastPlotCurves.size(), 1u);
    for (size_t p = 0; p < z.size(); ++p)
        EXPECT_NEAR(f->lastPlotCurves[0][p], 0, jointLoss) << "joint error at z = " << z[p];

    gZpHook.answers.push_back(ZpOk([](wxDialog* w) {
        dlgtest::Select(w, "IDC_MODETYPE", 0);
        dlgtest::SetText(w, "IDC_MODE", "1");
        dlgtest::Click(w, "IDC_ADD");
    }));
    Menu(f, SVID_MODEPOWER);
    ASSERT_EQ(f->lastPlotCurves.size(), 2u) << "fwd and bwd mode 1";
    for (size_t p = 0; p < z.size(); ++p) {
        EXPECT_NEAR(f->lastPlotCurves[0][p], fwd[p], 1e-5 * in) << "fwd mode 1 at z = " << z[p];
        EXPECT_NEAR(f->lastPlotCurves[1][p], bwd[p], 1e-5 * in) << "bwd mode 1 at z = " << z[p];
    }
}

TEST_F(ZProfiles, ZFieldOfTheFundamentalAlongD1)
{
    SVSectionFrame* f = OpenDevice(false);
    ASSERT_NE(f, nullptr);
    SVzFieldDlg* z = nullptr;
    gZpHook.answers.push_back([&](wxDialog* d) {
        z = dynamic_cast<SVzFieldDlg*>(d);
        EXPECT_NE(z, nullptr);
        if (!z) return wxID_CANCEL;
        EXPECT_EQ(dlgtest::PlotListItems(d), std::vector<std::string>{"total field abs (Ex) [V/m]"});
        EXPECT_EQ(dlgtest::Text(d, "IDC_ZMAX"), "10");
        dlgtest::SetText(d, "IDC_NZSTEP", "2001");
        dlgtest::SetText(d, "IDC_ZMIN", "-5");
        dlgtest::Select(d, "IDC_COMP", 1);
        dlgtest::Click(d, "IDC_ADD");
        EXPECT_EQ(dlgtest::PlotListItems(d).back(), "total field phase (Ex) [Degrees]");
        dlgtest::Click(d, "IDC_PLOT");
        EXPECT_EQ(dlgtest::Text(d, "IDC_ZMIN"), "0") << "no field before the device";
        // Px has no parts, Nxx no direction.
        dlgtest::Select(d, "IDC_SELFIELD", 6);
        EXPECT_FALSE(dlgtest::Enabled(d, "IDC_COMP"));
        EXPECT_TRUE(dlgtest::Enabled(d, "IDC_MODETYPE"));
        dlgtest::Select(d, "IDC_SELFIELD", 10);
        EXPECT_TRUE(dlgtest::Enabled(d, "IDC_COMP"));
        EXPECT_FALSE(dlgtest::Enabled(d, "IDC_MODETYPE"));
        dlgtest::Click(d, "IDCANCEL");
        return wxID_CANCEL;
    });
    Menu(f, SVID_ZFIELDS);
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(Logged(TakeLog(), dev + ".calczfield(2001,0,10,0,0,1)"));
    ASSERT_EQ(z->lastZ.size(), 2001u);
    ASSERT_EQ(z->lastCurves.size(), 2u);
    const std::vector<double>& amp = z->lastCurves[0];
    const std::vector<double>& phase = z->lastCurves[1];
    EXPECT_GT(amp[0], 0);
    double unwrapped = phase[0], sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t j = 0; j < 2001; ++j) {
        EXPECT_NEAR(amp[j], amp[0], 1e-9 * amp[0]) << j;
        EXPECT_GT(phase[j], -180.0) << j;
        EXPECT_LE(phase[j], 180.0) << j;
        if (j > 0) unwrapped += std::remainder(phase[j] - phase[j - 1], 360.0);
        const double x = z->lastZ[j];
        sx += x;
        sy += unwrapped;
        sxx += x * x;
        sxy += x * unwrapped;
    }
    const double slope = (2001 * sxy - sx * sy) / (2001 * sxx - sx * sx);
    EXPECT_NEAR(beta * 180 / M_PI, 661.420392, 1e-6);
    // The sign is the element model's convention: the transmitted mode's
    // S-matrix element turns by +beta L as well.
    EXPECT_NEAR(std::fabs(slope), beta * 180 / M_PI, 1e-6 * beta * 180 / M_PI) << "the phase turns by beta z";
    // The default sampling, and one sample at zmin.
    EXPECT_EQ(f->zFieldList.size(), 2) << "the frame keeps the curves";
    gZpHook.answers.push_back([&](wxDialog* d) {
        z = dynamic_cast<SVzFieldDlg*>(d);
        dlgtest::SetText(d, "IDC_NZSTEP", "0");
        dlgtest::Click(d, "IDC_PLOT");
        EXPECT_EQ(z->lastZ.size(), 101u);
        EXPECT_DOUBLE_EQ(z->lastZ[100], 10);
        dlgtest::SetText(d, "IDC_NZSTEP", "1");
        dlgtest::SetText(d, "IDC_ZMIN", "2");
        dlgtest::Click(d, "IDC_PLOT");
        EXPECT_EQ(z->lastZ.size(), 1u);
        EXPECT_EQ(z->lastZ[0], 2);
        // A long-lived chart stays when the dialog closes.
        dlgtest::SetText(d, "IDC_NZSTEP", "201");
        dlgtest::SetText(d, "IDC_ZMIN", "0");
        dlgtest::Select(d, "IDC_PLOTLIFE", 1);
        dlgtest::Click(d, "IDC_PLOT");
        dlgtest::Click(d, "IDCANCEL");
        return wxID_CANCEL;
    });
    Menu(f, SVID_ZFIELDS);
    EXPECT_TRUE(Logged(TakeLog(), dev + ".calczfield(101,0,10,0,0,1)"));
    inproc::Pump();
    zvChart* chart = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* c = dynamic_cast<zvChart*>(w))
            if (c->GetTitle() == "Z Field Profiles") chart = c;
    ASSERT_NE(chart, nullptr);
    EXPECT_GT(inproc::Screenshot(chart, "zfield.png"), 2);
}

TEST_F(ZProfiles, ModePowerOfD1)
{
    SVSectionFrame* f = OpenDevice(false);
    ASSERT_NE(f, nullptr);
    gZpHook.answers.push_back(ZpOk([](wxDialog* d) {
        EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "[VI3Z] mode coefficients");
        EXPECT_EQ(dlgtest::PlotListItems(d), std::vector<std::string>{"fwd mode 1"});
        dlgtest::Select(d, "IDC_MODETYPE", 0);
        dlgtest::SetText(d, "IDC_MODE", "2 - 4");
        dlgtest::Click(d, "IDC_ADD");
        EXPECT_EQ(dlgtest::PlotListItems(d), (std::vector<std::string>{"fwd mode 1", "bwd mode 2", "bwd mode 3", "bwd mode 4"}));
        dlgtest::SetText(d, "IDC_MODE", "3");
        dlgtest::Click(d, "IDC_ADD");
        EXPECT_EQ(dlgtest::PlotListItems(d).size(), 4u);
        // More modes than a range may name are refused.
        dlgtest::SetText(d, "IDC_MODE", "1 - 20000");
        dlgtest::Click(d, "IDC_ADD");
        EXPECT_EQ(dlgtest::PlotListItems(d).size(), 4u);
        auto* l = wxDynamicCast(dlgtest::Find(d, "IDC_PLOTLIST"), wxListBox);
        l->SetSelection(3);
        dlgtest::Click(d, "IDC_REMOVE");
        EXPECT_EQ(l->GetSelection(), 2);
        dlgtest::SetText(d, "IDC_MODE", "1");
        dlgtest::Click(d, "IDC_ADD");
        dlgtest::Select(d, "IDC_MODETYPE", 1);
        dlgtest::SetText(d, "IDC_MODE", "5");
        dlgtest::Click(d, "IDC_ADD");
        EXPECT_EQ(dlgtest::PlotListItems(d), (std::vector<std::string>{"fwd mode 1", "bwd mode 2", "bwd mode 3", "bwd mode 1",
                                                         "fwd mode 5"}));
    }));
    Menu(f, SVID_MODEPOWER);
    EXPECT_EQ(dlgtest::BoxCount("the range 1 - 20000 holds more than 10000 modes"), 1);
    EXPECT_EQ(dlgtest::BoxCount("some sections do not have specified modes\ncorresponding Mode power set to Zero"), 1);
    ASSERT_EQ(f->lastPlotCurves.size(), 5u);
    ASSERT_EQ(f->lastPlotZ.size(), 2u);
    ZpRun(f->FrameName() + ".viewpowerdiagnostic(0,0)");
    const double in = f->lastPlotCurves[1][0];
    // The mode-power chart was the one before.
    gZpHook.answers.push_back(ZpOk(nullptr));
    Menu(f, SVID_MODEPOWER);
    ASSERT_EQ(f->lastPlotCurves.size(), 5u);
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_NEAR(f->lastPlotCurves[0][p], in, 1e-10 * in) << "fwd mode 1 at " << p;
        EXPECT_NEAR(f->lastPlotCurves[3][p], 0, 1e-10 * in) << "bwd mode 1 at " << p;
        EXPECT_EQ(f->lastPlotCurves[4][p], 0) << "mode 5 of 3";
    }
    EXPECT_GT(inproc::Screenshot(f->lastPlot, "modepower.png"), 2);
}

TEST_F(ZProfiles, ModeDataOfD1)
{
    SVSectionFrame* f = OpenDevice(false);
    ASSERT_NE(f, nullptr);
    gZpHook.answers.push_back(ZpOk([](wxDialog* d) {
        EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Mode data");
        auto* c = wxDynamicCast(dlgtest::Find(d, "IDC_PLOTTYPE"), wxComboBox);
        ASSERT_NE(c, nullptr);
        c->SetSelection(0);
        dlgtest::SetText(d, "IDC_IMODE", "1");
        dlgtest::Click(d, "IDC_ADD");
        dlgtest::SetText(d, "IDC_IMODE", "5");
        dlgtest::Click(d, "IDC_ADD");
    }));
    Menu(f, SVID_MODEDATA);
    ASSERT_EQ(f->lastPlotCurves.size(), 2u);
    ASSERT_EQ(f->lastPlotZ.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_NEAR(f->lastPlotCurves[0][p], WalledSlabTE0(3.476, 1.444, 0.11, 2.0, 1.55), 1e-8) << p;
        EXPECT_EQ(f->lastPlotCurves[1][p], 0) << "mode 5 of 3";
    }
    EXPECT_EQ(dlgtest::BoxCount("some sections do not have specified modes\ncorresponding evals set to Zero"), 1);
    EXPECT_GT(inproc::Screenshot(f->lastPlot, "modedata.png"), 2);
}

}  // namespace
