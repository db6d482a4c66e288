// The material inspector as the user reaches it: Tools > "&Materials
// Inspector", a database chosen with "Choose", a material typed, a function
// and a plot chosen, "Plot".  Values are checked against the materials'
// own formulas written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "plots_support.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmaterinspect.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchartwindow.h"

namespace {

// Drives the inspector's dialog by its controls and compares the arrays behind its charts and
// colour maps with values worked out here. The Inspector fixture writes the material text to a
// file, puts the path into gInspChosen, installs InspChoose as file chooser, opens the dialog by
// its menu item and clicks the load button. Its tests then fill in fields, click Plot and look at
// the new window or at the recorded message boxes. Ranges, grid sizes, error state and boxes are
// shared by the whole program, so the fixture resets them first.
std::string gInspChosen;

// Answers at once in place of a file dialog and ignores both arguments, so gInspChosen must hold
// the path before the load button is clicked.
wxString InspChoose(wxWindow*, const wxString&) { return wxString::FromUTF8(gInspChosen.c_str()); }

// Thermal oxide as in examples/materials/silicon.mat, a flat material with
// band gap, loss and diffusion, and (for the long-name case) a material of
// a long name.
const char* const kInspMat =
    "<materbase(2.21)>\n"
    "BEGIN oxide\n  RIX_A1L 1.0996 0.0092\nEND\n"
    "BEGIN flat\n  RIX_POLYL 1 3.5\n  MATLOSS_POLYL 1 2.0\n  EGAP 1.42\n  DIFFUSION 10 1e-18\nEND\n"
    "BEGIN thermal\n  LAMBDA_REF 1.55\n  TEMP_REF 25\n  RIX_POLYL 2 3.4757 -0.078\n  RIX_POLYT 2 0 1.8e-4\nEND\n"
    "BEGIN a_material_whose_name_is_longer_than_thirty_four_letters\n  RIX_POLYL 1 2.25\nEND\n";

// The Sellmeier form with the two RIX_A1L numbers of "oxide" above; change both places together.
// The wavelength l is in um, and l * l must stay above 0.0092. At l = 1.4 this is sqrt(1 +
// 2.155216 / 1.9508), about 1.4508.
double OxideIndex(double l) { return std::sqrt(1 + 1.0996 * l * l / (l * l - 0.0092)); }

class Inspector : public ::testing::Test {
protected:
    // The settings are static and outlive any dialog, so they are put back before the menu item
    // opens one. The file and gInspChosen must also be ready before the click on IDC_LOADMAT,
    // which asks the chooser for the path.
    void SetUp() override
    {
        ASSERT_TRUE(plots::Started());
        zrerr().reset();
        plots::ClearBoxes();
        MaterInspectSettings::ResetRanges();
        MaterInspectSettings::NX1() = 100;
        MaterInspectSettings::NX2() = 100;
        dir = plots::Folder("inspector");
        mat = dir + "/fixture.mat";
        plots::WriteText(mat, kInspMat);
        gInspChosen = mat;
        MaterInspectDlg::SetChooseFileFn(InspChoose);
        plots::Menu(TSID_MATERIALSINSPECTOR);
        d = MaterInspectDlg::Current();
        ASSERT_NE(d, nullptr);
        plots::Click(d, "IDC_LOADMAT");
        ASSERT_NE(d->GetDatabase(), nullptr) << (plots::Boxes().empty() ? "" : plots::Boxes()[0]);
    }
    // Runs even when an assertion in SetUp failed, so it asks Current() for an open dialog and
    // does not rely on d, which may still be null. Pump lets the closing finish before the next
    // test opens its own dialog.
    void TearDown() override
    {
        if (MaterInspectDlg* open = MaterInspectDlg::Current()) plots::Click(open, "IDCANCEL");
        plots::Pump();
        MaterInspectDlg::SetChooseFileFn(nullptr);
        zrerr().reset();
    }

    wxWindow* Ctl(const char* name) { return d->FindWindow(wxXmlResource::GetXRCID(name)); }
    // Sets the text without picking from a list, so a material name may be one that the combo box
    // lacks, such as "zz" or "oxide(0)". A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void Type(const char* name, const std::string& text)
    {
        wxWindow* w = Ctl(name);
        ASSERT_NE(w, nullptr) << name;
        if (auto* t = wxDynamicCast(w, wxTextCtrl))
            t->SetValue(wxString::FromUTF8(text.c_str()));
        else if (auto* c = wxDynamicCast(w, wxComboBox))
            c->SetValue(wxString::FromUTF8(text.c_str()));
    }
    // A static text is read by its label, other controls through the dialog's own text access. The
    // result is a UTF-8 copy, which stays valid when the control changes later.
    std::string Shown(const char* name)
    {
        wxString s;
        if (auto* label = wxDynamicCast(Ctl(name), wxStaticText))
            s = label->GetLabel();
        else
            d->GetDlgItemText(name, s);
        return std::string(s.utf8_str());
    }
    // wxWidgets sends no event when a program calls SetSelection, so the event of a user's pick is
    // built and delivered by hand. ProcessEvent runs the handler before it returns, so the fields
    // that depend on the choice can be checked on the next line. The label must match in case as
    // well.
    void Choose(const char* combo, const char* label)
    {
        auto* c = wxDynamicCast(Ctl(combo), wxComboBox);
        ASSERT_NE(c, nullptr) << combo;
        const int at = c->FindString(wxString::FromUTF8(label), true);
        ASSERT_NE(at, wxNOT_FOUND) << label;
        c->SetSelection(at);
        wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
        e.SetEventObject(c);
        e.SetInt(at);
        c->GetEventHandler()->ProcessEvent(e);
    }
    // 0 gives a chart that belongs to the inspector, 1 one that belongs to the main window. No
    // event goes out, so the choice counts when Plot is clicked.
    void Life(int life) { wxDynamicCast(Ctl("IDC_PLOTLIFE"), wxRadioBox)->SetSelection(life); }
    // Plots and returns the new line chart, or null when none came up.
    zvChart* PlotLine()
    {
        // A refused plot leaves LastPlot() as it was, so an unchanged pointer means that nothing
        // new came up. The cast also gives null when the new window is not a line chart.
        zvFrame* before = d->LastPlot();
        plots::Click(d, "IDC_PLOT");
        zvFrame* after = d->LastPlot();
        if (!after || after == before) return nullptr;
        return dynamic_cast<zvChart*>(after);
    }
    // A missing combo box gives an empty list, so the caller's comparison fails and nothing
    // crashes.
    std::vector<std::string> Entries(const char* combo)
    {
        std::vector<std::string> out;
        auto* c = wxDynamicCast(Ctl(combo), wxComboBox);
        for (unsigned i = 0; c && i < c->GetCount(); ++i) out.push_back(std::string(c->GetString(i).utf8_str()));
        return out;
    }

    std::string dir, mat;
    MaterInspectDlg* d = nullptr;
};

TEST_F(Inspector, OneMenuEntryOneWindowAndTheDatabaseMaterials)
{
    // SetUp has already opened the inspector by this entry; the second call must bring up the same
    // dialog and not create another.
    plots::Menu(TSID_MATERIALSINSPECTOR);
    EXPECT_EQ(MaterInspectDlg::Current(), d);
    EXPECT_TRUE(d->IsShown());
    // The names come in the order of the BEGIN blocks in kInspMat, so a block added there has to
    // be added here too.
    EXPECT_EQ(Entries("IDC_MATNAME"), (std::vector<std::string>{"oxide", "flat", "thermal",
                                                                "a_material_whose_name_is_longer_than_thirty_four_letters"}));
    EXPECT_EQ(Shown("IDC_MATNAME"), "<Choose material>");
    EXPECT_EQ(Shown("IDC_MATERBASENAME"), mat);
    EXPECT_EQ(Entries("IDC_FUNCCHOICE"),
              (std::vector<std::string>{"<choose function>", "Refractive index", "Material absorbtion", "Bandgap (eV)",
                                        "Bandgap (um)", "Diffusion constant"}));
    // The menu item is on: the inspector is no longer an unavailable entry.
    wxUpdateUIEvent u(TSID_MATERIALSINSPECTOR);
    u.SetEventObject(plots::App()->getMainFrame());
    plots::App()->getMainFrame()->GetEventHandler()->ProcessEvent(u);
    // GetSetEnabled() is false when no handler called Enable, and the item then keeps its normal
    // enabled state. The check therefore fails only if a handler switched the item off.
    EXPECT_TRUE(!u.GetSetEnabled() || u.GetEnabled());
    // Plot with "<choose function>" does nothing.
    Type("IDC_MATNAME", "oxide");
    EXPECT_EQ(PlotLine(), nullptr);
    EXPECT_TRUE(plots::Boxes().empty());
}

TEST_F(Inspector, RefractiveIndexOffersItsSixPlots)
{
    Choose("IDC_FUNCCHOICE", "Refractive index");
    // Three parameters give three line plots and, taken in pairs, three colour maps.
    EXPECT_EQ(Entries("IDC_PLOTCHOICE"),
              (std::vector<std::string>{"1D: X1:wavelength", "1D: X1:temperature", "1D: X1:compositionXParam",
                                        "2D: X1:wavelength X2:temperature", "2D: X1:wavelength X2:compositionXParam",
                                        "2D: X1:temperature X2:compositionXParam"}));
    EXPECT_EQ(Shown("IDC_PARAMNAME1"), "wavelength");
    EXPECT_EQ(Shown("IDC_PARAMUNIT3"), "-");
    // The limits that ResetRanges() restores: wavelength starts at 1.4 and temperature ends at 35.
    // Other tests count on 1.4 to 1.6 um and 15 to 35 degrees.
    EXPECT_EQ(Shown("IDC_MINP1"), "1.4");
    EXPECT_EQ(Shown("IDC_MAXP2"), "35");
    EXPECT_TRUE(Ctl("IDC_MIDP3")->IsEnabled());
    EXPECT_FALSE(Ctl("IDC_MIDP4")->IsEnabled());
    Choose("IDC_FUNCCHOICE", "Diffusion constant");
    EXPECT_EQ(Entries("IDC_PLOTCHOICE"), (std::vector<std::string>{"1D: X1:carrier density"}));
    // Diffusion depends on one parameter only, so the second row of range fields is switched off.
    EXPECT_FALSE(Ctl("IDC_MINP2")->IsEnabled());
}

TEST_F(Inspector, LineChartsHoldTheMaterialFunctions)
{
    Choose("IDC_FUNCCHOICE", "Refractive index");
    Type("IDC_MATNAME", "oxide");
    zvChart* c = PlotLine();
    ASSERT_NE(c, nullptr) << (plots::Boxes().empty() ? "" : plots::Boxes()[0]);
    EXPECT_STREQ(c->GetTitle().utf8_str(), "Material Function");
    EXPECT_STREQ(c->ColumnTitle(1, true), "wavelength (um)");
    EXPECT_STREQ(c->ColumnTitle(1, false), "Refractive index (-)");
    // The chart's arrays count from 1, so the 100 points are x[1] to x[100].
    ASSERT_EQ(c->firstIndex, 1);
    ASSERT_EQ(c->lastIndex, 100);
    const float* x = c->XValues(1);
    ASSERT_NE(x, nullptr);
    double worst = 0;
    for (int i = 1; i <= 100; ++i) {
        // Both ends of the range are points, so 100 points make 99 steps: point 1 lies at 1.4,
        // point 100 at 99 * 0.2 / 99 + 1.4 = 1.6.
        const double xi = (i - 1) * 0.2 / 99 + 1.4;
        EXPECT_NEAR(x[i], xi, 1e-6) << i;
        worst = std::max(worst, std::fabs(c->YValue(1, i) - OxideIndex(xi)));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(plots::Screenshot(c, "inspector_linechart.png"), 3);
    EXPECT_GT(plots::Screenshot(d, "inspector.png"), 3);

    // Found by its name when written with arguments.
    Type("IDC_MATNAME", "oxide(0)");
    c = PlotLine();
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->YValue(1, 1), OxideIndex(1.4), 1e-6);

    // The constant material over temperature.
    Type("IDC_MATNAME", "flat");
    Choose("IDC_PLOTCHOICE", "1D: X1:temperature");
    c = PlotLine();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->ColumnTitle(1, true), "temperature (Celcius)");
    for (int i = 1; i <= 100; ++i) EXPECT_NEAR(c->YValue(1, i), 3.5, 1e-6) << i;

    // A long material name is looked up whole.
    Type("IDC_MATNAME", "a_material_whose_name_is_longer_than_thirty_four_letters");
    c = PlotLine();
    ASSERT_NE(c, nullptr) << (plots::Boxes().empty() ? "" : plots::Boxes()[0]);
    // The temperature plot is still chosen from the step before. This material is constant, so
    // point 50 stands for every other one.
    EXPECT_NEAR(c->YValue(1, 50), 2.25, 1e-6);
    EXPECT_TRUE(plots::Boxes().empty()) << plots::Boxes()[0];
}

TEST_F(Inspector, BandGapLossAndDiffusionComeFromTheMaterial)
{
    // One function applied to one material. An accepted row has expect, which takes x in the
    // chart's own unit and gives the value in the chart's unit; a refused row has a null expect
    // and the full text of its message.
    struct Row {
        const char* function;
        const char* material;
        double (*expect)(double x);  // null: refused with the message
        const char* message;
    };
    // The gap in um is the wavelength of a photon of that energy, hc / E with hc = 1.23984198 eV
    // um: 1.42 eV gives about 0.8731 um. For diffusion, N = 1 on the axis gives (10 + 1) * 1e-4 =
    // 1.1e-3.
    const Row rows[] = {
        {"Bandgap (eV)", "flat", [](double) { return 1.42; }, nullptr},
        {"Bandgap (um)", "flat", [](double) { return 1.23984198 / 1.42; }, nullptr},
        // 2 per cm is 2e-4 per um.
        {"Material absorbtion", "flat", [](double) { return 2e-4; }, nullptr},
        // D = 10 cm2/s + 1e-18 cm5/s * N, with N in 1e18/cm3; 1 cm2/s = 1e-4 um2/ps.
        {"Diffusion constant", "flat", [](double n) { return (10 + n) * 1e-4; }, nullptr},
        {"Bandgap (eV)", "oxide", nullptr, "Egap undefined in material \"oxide\"\n"},
        {"Bandgap (um)", "oxide", nullptr, "Egap undefined in material \"oxide\"\n"},
        {"Diffusion constant", "oxide", nullptr, "Diffusion constant undefined in material \"oxide\"\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.function) + " of " + r.material);
        plots::ClearBoxes();
        Choose("IDC_FUNCCHOICE", r.function);
        Type("IDC_MATNAME", r.material);
        zvChart* c = PlotLine();
        if (!r.expect) {
            EXPECT_EQ(c, nullptr);
            ASSERT_EQ(plots::Boxes().size(), 1u);
            EXPECT_EQ(plots::Box(0), r.message);
            continue;
        }
        ASSERT_NE(c, nullptr) << (plots::Boxes().empty() ? "" : plots::Boxes()[0]);
        const float* x = c->XValues(1);
        // Steps of 11 take ten points, 1, 12 and so on to 100, both ends included. The tolerance
        // is relative because the values differ widely in size: a fixed 1e-6 would be half a
        // percent of the loss 2e-4.
        for (int i = 1; i <= 100; i += 11) EXPECT_NEAR(c->YValue(1, i), r.expect(x[i]), 1e-6 * r.expect(x[i])) << i;
        EXPECT_TRUE(plots::Boxes().empty());
    }
}

TEST_F(Inspector, RefusedInputGivesItsMessageAndNoChart)
{
    Choose("IDC_FUNCCHOICE", "Refractive index");
    struct Row {
        const char* material;
        const char* nx1;
        const char* message;
    };
    // Each row has a single wrong input, so its message can have only one cause. The sizes 1 and
    // 2001 lie just outside the accepted range of 2 to 2000.
    const Row rows[] = {
        {"zz", "100", "Could not find material \"zz\"\n"},
        {"oxide", "1", "the grid sizes NX1 and NX2 must lie between 2 and 2000\n"},
        {"oxide", "0", "the grid sizes NX1 and NX2 must lie between 2 and 2000\n"},
        {"oxide", "2001", "the grid sizes NX1 and NX2 must lie between 2 and 2000\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.material) + " NX1 " + r.nx1);
        plots::ClearBoxes();
        Type("IDC_MATNAME", r.material);
        Type("IDC_NX1", r.nx1);
        EXPECT_EQ(PlotLine(), nullptr);
        ASSERT_EQ(plots::Boxes().size(), 1u);
        EXPECT_EQ(plots::Box(0), r.message);
    }
    // Two points are enough for a chart.
    plots::ClearBoxes();
    Type("IDC_NX1", "2");
    zvChart* c = PlotLine();
    ASSERT_NE(c, nullptr);
    // Two points make one step of 0.2 / 1, so the second point is the end of the range, 1.6.
    EXPECT_NEAR(c->XValues(1)[2], 1.6, 1e-6);
}

// A range that is no number: Plot shows why, plots nothing, and none of
// the other edits beside it goes in.
TEST_F(Inspector, AFieldThatDoesNotReadPlotsNothingAndKeepsEverySetting)
{
    Choose("IDC_FUNCCHOICE", "Refractive index");
    Type("IDC_MATNAME", "oxide");
    ASSERT_NE(PlotLine(), nullptr);
    const std::string material = MaterInspectSettings::MaterialName().Chars();
    // The plot just made has stored the fields, so these copies hold the last accepted settings.
    // The edits "flat" and "7" below are valid by themselves and would show up here if the fields
    // were stored one by one before "1.2x" is refused.
    const int nx1 = MaterInspectSettings::NX1();
    plots::ClearBoxes();
    Type("IDC_MATNAME", "flat");
    Type("IDC_NX1", "7");
    Type("IDC_MINP1", "1.2x");
    EXPECT_EQ(PlotLine(), nullptr);
    ASSERT_EQ(plots::Boxes().size(), 1u);
    // Named as the user reads it: by the title of its column.
    EXPECT_EQ(plots::Box(0).rfind("Minimum", 0), 0u) << plots::Box(0);
    EXPECT_NE(plots::Box(0).find(" = \"1.2x\" is not a number"), std::string::npos) << plots::Box(0);
    EXPECT_EQ(plots::Box(0).find("IDC_"), std::string::npos) << plots::Box(0);
    EXPECT_EQ(MaterInspectSettings::MaterialName().Chars(), material);
    EXPECT_EQ(MaterInspectSettings::NX1(), nx1);
    EXPECT_EQ(Shown("IDC_MINP1"), "1.2x") << "the field keeps what was typed";
}

TEST_F(Inspector, RangesBelongToTheParameterAndTheFileIsReadAgainWhenItChanged)
{
    Choose("IDC_FUNCCHOICE", "Refractive index");
    Type("IDC_MINP1", "1.2");
    Type("IDC_MAXP1", "1.3");
    // Both functions have wavelength as their first parameter, so the limits just typed must
    // survive the change of function, although they were never plotted.
    Choose("IDC_FUNCCHOICE", "Material absorbtion");
    EXPECT_EQ(Shown("IDC_MINP1"), "1.2");
    EXPECT_EQ(Shown("IDC_MAXP1"), "1.3");
    Choose("IDC_FUNCCHOICE", "Refractive index");
    Type("IDC_MATNAME", "oxide");
    zvChart* c = PlotLine();
    ASSERT_NE(c, nullptr);
    // Point 100 is the upper end of the typed range, 1.3, which shows that the plot used the range
    // and not the default 1.4 to 1.6.
    EXPECT_NEAR(c->YValue(1, 100), OxideIndex(1.3), 1e-6);

    // The file rewritten with another coefficient (and a later time).
    std::string text = kInspMat;
    // Both numbers have six characters, so the file keeps its size and only its time and contents
    // tell that it changed.
    text.replace(text.find("1.0996"), 6, "1.2000");
    plots::WriteText(mat, text);
    struct timespec later[2];
    clock_gettime(CLOCK_REALTIME, &later[0]);
    // Five seconds ahead makes the time differ clearly even when both writes fall within the same
    // tick of the file system. Entry 0 is the access time and entry 1 the modification time.
    later[0].tv_sec += 5;
    later[1] = later[0];
    ASSERT_EQ(utimensat(AT_FDCWD, mat.c_str(), later, 0), 0);
    c = PlotLine();
    ASSERT_NE(c, nullptr) << (plots::Boxes().empty() ? "" : plots::Boxes()[0]);
    const double l = 1.3;
    // The new coefficient gives about 1.485 at 1.3 um where the old one gave about 1.451, so
    // values from the earlier reading cannot pass.
    EXPECT_NEAR(c->YValue(1, 100), std::sqrt(1 + 1.2 * l * l / (l * l - 0.0092)), 1e-6);
    EXPECT_EQ(Shown("IDC_MATNAME"), "oxide");
}

TEST_F(Inspector, ShortPlotsReplaceEachOtherLongOnesBelongToTheMainWindow)
{
    Choose("IDC_FUNCCHOICE", "Refractive index");
    Type("IDC_MATNAME", "oxide");
    Life(0);
    zvChart* first = PlotLine();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetParent(), d);
    zvChart* second = PlotLine();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetParent(), d);
    // The replaced chart goes only when pending events are handled, so its life is checked after
    // Pump.
    plots::Pump();
    EXPECT_FALSE(zvIsLiveFrame(first));
    Life(1);
    zvChart* lasting = PlotLine();
    ASSERT_NE(lasting, nullptr);
    EXPECT_EQ(lasting->GetParent(), wxTheApp->GetTopWindow());
    plots::Pump();
    EXPECT_FALSE(zvIsLiveFrame(second));  // the inspector's own chart still goes
    zvChart* another = PlotLine();
    ASSERT_NE(another, nullptr);
    plots::Pump();
    EXPECT_TRUE(zvIsLiveFrame(lasting));  // a long-lived chart stays
    // These charts belong to the main window, which outlives the test, so closing the inspector
    // would not remove them.
    lasting->Destroy();
    another->Destroy();
    plots::Pump();
}

TEST_F(Inspector, ColourMapHoldsTheIndexAtEveryNode)
{
    Choose("IDC_FUNCCHOICE", "Refractive index");
    // Different sizes for the two axes make a mix-up of rows and columns show in the bounds below.
    Type("IDC_NX1", "50");
    Type("IDC_NX2", "40");
    // Wavelength by temperature: the oxide against its Sellmeier form, a
    // material with a thermo-optic term against nr.
    for (const char* name : {"oxide", "thermal"}) {
        SCOPED_TRACE(name);
        Type("IDC_MATNAME", name);
        Choose("IDC_PLOTCHOICE", "2D: X1:wavelength X2:temperature");
        zvFrame* before = d->LastPlot();
        plots::Click(d, "IDC_PLOT");
        ASSERT_NE(d->LastPlot(), before) << (plots::Boxes().empty() ? "" : plots::Boxes()[0]);
        zvArrayW* map = d->LastColourMap();
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(d->LastPlot()->GetTitle().utf8_str(), "Material Function");
        ASSERT_EQ(map->ixLo, 1);
        ASSERT_EQ(map->ixHi, 50);
        ASSERT_EQ(map->iyLo, 1);
        ASSERT_EQ(map->iyHi, 40);
        EXPECT_STREQ(map->xTitle, "wavelength (um)");
        EXPECT_STREQ(map->yTitle, "temperature (Celcius)");
        EXPECT_STREQ(map->zTitle, "Refractive index (-)");
        ASSERT_NE(map->GetCfg(), nullptr);
        EXPECT_EQ(map->GetCfg()->type3d, int(ZV_2D));  // a colour map, not a surface
        EXPECT_TRUE(map->GetCfg()->isColourMapShown);
        MaterB* m = d->GetMaterial();
        ASSERT_NE(m, nullptr);
        double worst = 0, sellmeier = 0;
        for (int j = 1; j <= 40; ++j) {
            // 40 nodes make 39 steps over 15 to 35 degrees, and 50 nodes 49 steps over 1.4 to 1.6
            // um.
            const double t = (j - 1) * 20.0 / 39 + 15;
            EXPECT_NEAR(map->yData[j], t, 1e-5);
            for (int i = 1; i <= 50; ++i) {
                const double l = (i - 1) * 0.2 / 49 + 1.4;
                EXPECT_NEAR(map->xData[i], l, 1e-6);
                // The index is computed from the map's own float coordinates and rounded to float
                // like the stored data, so the two must agree exactly. With the double values l
                // and t the last digits could differ.
                worst = std::max(worst, double(std::fabs(map->data[i][j] - float(m->nr(0.0, map->xData[i], map->yData[j])))));
                EXPECT_EQ(map->data[i][j], d->GridValue(i, j));
                sellmeier = std::max(sellmeier, std::fabs(map->data[i][j] - OxideIndex(l)));
            }
        }
        EXPECT_EQ(worst, 0.0);
        // The deviation from the Sellmeier form is gathered for both materials but means something
        // only for the oxide.
        if (std::string(name) == "oxide") {
            EXPECT_LT(sellmeier, 1e-6);
            EXPECT_GT(plots::Screenshot(d->LastPlot(), "inspector_colourmap.png"), 8);
        } else {
            // The index changes along both axes.
            EXPECT_NE(map->data[1][1], map->data[50][1]);
            EXPECT_NE(map->data[1][1], map->data[1][40]);
        }
    }
    // NX2 is checked for a colour map only.
    plots::ClearBoxes();
    // The 1 typed here stays in the field for the line plot below, which must come up all the
    // same.
    Type("IDC_NX2", "1");
    zvFrame* before = d->LastPlot();
    plots::Click(d, "IDC_PLOT");
    EXPECT_EQ(d->LastPlot(), before);
    EXPECT_EQ(plots::Box(0), "the grid sizes NX1 and NX2 must lie between 2 and 2000\n");
    Choose("IDC_PLOTCHOICE", "1D: X1:wavelength");
    EXPECT_NE(PlotLine(), nullptr);
}

// Works without the fixture, so it sets the path and the chooser, opens the dialog and undoes all
// of this itself.
TEST(InspectorSettings, LongPathsAreKeptWhole)
{
    ASSERT_TRUE(plots::Started());
    // A folder path of more than 259 characters.
    std::string dir = plots::Folder("inspector_long");
    while (dir.size() < 300) dir += "/folder_with_a_long_name_" + std::to_string(dir.size());
    // The option -p makes the whole chain of folders. Each added name is short, at most 28
    // characters with its slash, so only the path as a whole is long.
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string mat = dir + "/long.mat";
    plots::WriteText(mat, kInspMat);
    gInspChosen = mat;
    MaterInspectDlg::SetChooseFileFn(InspChoose);
    MaterInspectDlg* d = OpenMaterialInspector();
    plots::Click(d, "IDC_LOADMAT");
    EXPECT_NE(d->GetDatabase(), nullptr);
    EXPECT_STREQ(MaterInspectSettings::FileName().Chars(), mat.c_str());
    wxString shown;
    d->GetDlgItemText("IDC_MATERBASENAME", shown);
    EXPECT_EQ(std::string(shown.utf8_str()), mat);
    plots::Click(d, "IDCANCEL");
    plots::Pump();
    EXPECT_EQ(MaterInspectDlg::Current(), nullptr);
    // Reopened, it shows the same file and has loaded it again.
    d = OpenMaterialInspector();
    // The load button is not clicked this time: the database has to come back from the stored file
    // name alone.
    static_cast<DDialogB*>(d)->SetData();
    EXPECT_NE(d->GetDatabase(), nullptr);
    d->GetDlgItemText("IDC_MATERBASENAME", shown);
    EXPECT_EQ(std::string(shown.utf8_str()), mat);
    plots::Click(d, "IDCANCEL");
    plots::Pump();
    MaterInspectDlg::SetChooseFileFn(nullptr);
}

}  // namespace
