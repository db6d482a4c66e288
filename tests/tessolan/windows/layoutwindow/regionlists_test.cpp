// The two region list editors as a dialog button opens them: list lines,
// the coefficients a reflectivity and phase give, the refusals, untouched
// regions, expressions in shape sizes, and Cancel.
#include <cmath>
#include <complex>

#include <wx/listbox.h>

#include "layoutwin_support.h"
#include "tessolan/windows/layoutwindow/svregionlists.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

using namespace lw;

std::string Line(wxDialog* d, int i)
{
    auto* l = dynamic_cast<wxListBox*>(Find(d, "IDC_DATALIST"));
    return l && int(l->GetCount()) > i ? std::string(l->GetString(unsigned(i)).utf8_str()) : "<none>";
}

// SetSelection on a wxListBox raises no event, so the selection event is built and processed by
// hand. ProcessEvent runs the editor's handler before it returns, so the fields already belong to
// line i when the next step types into them.
void PickLine(wxDialog* d, int i)
{
    auto* l = dynamic_cast<wxListBox*>(Find(d, "IDC_DATALIST"));
    ASSERT_NE(l, nullptr);
    l->SetSelection(i);
    wxCommandEvent e(wxEVT_LISTBOX, l->GetId());
    e.SetEventObject(l);
    e.SetInt(i);
    l->GetEventHandler()->ProcessEvent(e);
}

// Inserts a region of the type at position (0 rectangle, 1 ellipse) on
// the selected line.
void Insert(wxDialog* d, int type)
{
    // The type is chosen before New is pressed, because the press acts on what the combo box holds
    // at that moment.
    Select(d, "IDC_NEWTYPE", type);
    Click(d, "IDC_NEW");
}

class RegionLists : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // wv is worth 2.5 and lives in the same name space that the list and the dialog's caller
        // are given, so an expression typed as "wv" can be valued in both places.
        var = new zrNamedVariable(&space);
        ASSERT_TRUE(var->SetName("wv"));
        var->SetValueOrExpression("2.5");
        regions.SetNameSpace(&space);
    }
    zrNameSpace space;
    zrNamedVariable* var = nullptr;  // owned by the space
    RTregionList regions;
    IntensityWindowList windows;
};

// The caller's dialog, whose name space the editor binds in.
struct Caller : DDialogB {
    explicit Caller(zrNameSpace* ns) { SetNameSpace(ns); }
};

TEST_F(RegionLists, ReflectiveRegionCoefficients)
{
    Caller caller(&space);
    std::string fresh, stored;
    RunAnswered([&] { EditRTregionList("IDC_EDITLHSRTREGLIST", &caller, &regions); },
                [&](wxDialog* d) {
                    EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Reflective Layer Editor");
                    Insert(d, 0);
                    fresh = Line(d, 0);
                    // A second one, left as it came: keeps tCoeff 1.
                    PickLine(d, 1);
                    Insert(d, 0);
                    PickLine(d, 0);
                    TypeIn(d, "IDC_RCOEFF", "0.25");
                    TypeIn(d, "IDC_RPHASE", "0");
                    // Leaving the line and coming back makes the editor take the typed values and
                    // rewrite the line, so the text read next shows 0.25 and 0.
                    PickLine(d, 1);
                    PickLine(d, 0);
                    stored = Line(d, 0);
                    Click(d, "IDOK");
                });
    EXPECT_EQ(fresh, "R - cf=0       ph=180     w=1       h=1       x0:Cntr + 0 y0:Cntr + 0");
    EXPECT_EQ(stored, "R - cf=0.25    ph=0       w=1       h=1       x0:Cntr + 0 y0:Cntr + 0");
    ASSERT_EQ(regions.size(), 2);
    EXPECT_NEAR(std::abs(regions[1].R() - std::complex<double>(0.5, 0)), 0, 1e-15);
    // The transmission takes the remaining power, 1 - 0.25 = 0.75, and runs 90 degrees ahead of
    // the reflection. At phase 0 that gives i * sqrt(0.75).
    EXPECT_NEAR(std::abs(regions[1].T() - std::complex<double>(0, std::sqrt(0.75))), 0, 1e-15);
    // |r|^2 + |t|^2 = 1: no power made or lost at the interface.
    EXPECT_NEAR(std::norm(regions[1].R()) + std::norm(regions[1].T()), 1.0, 1e-15);
    // Loaded and stored unchanged (OK reads the shown one back too).
    EXPECT_EQ(regions[2].T(), std::complex<double>(1, 0)) << "an untouched region keeps its transmission";
    EXPECT_EQ(regions[2].R(), std::complex<double>(0, 0));
}

TEST_F(RegionLists, ReflectivityAboveOneIsRefusedAndNegativeTakenByMagnitude)
{
    Caller caller(&space);
    std::vector<std::string> boxes;
    int closeAttempts = 0;
    RunAnswered([&] { EditRTregionList("IDC_EDITLHSRTREGLIST", &caller, &regions); },
                [&](wxDialog* d) {
                    Insert(d, 0);
                    TypeIn(d, "IDC_RCOEFF", "1.5");
                    Click(d, "IDOK");
                    ++closeAttempts;
                    EXPECT_TRUE(d->IsModal()) << "the dialog stays open";
                    boxes = gBoxes;
                    // The same open dialog is corrected in place, which shows that the refusal
                    // ended neither its loop nor its edits. The sign of -0.25 is dropped and 0.25
                    // is stored.
                    TypeIn(d, "IDC_RCOEFF", "-0.25");
                    TypeIn(d, "IDC_RPHASE", "90");
                    Click(d, "IDOK");
                });
    EXPECT_EQ(closeAttempts, 1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().rfind("bad Rnorm value\n", 0), 0u) << boxes.back();
    ASSERT_EQ(regions.size(), 1);
    EXPECT_NEAR(std::abs(regions[1].R() - std::complex<double>(0, 0.5)), 0, 1e-15) << "stored as 0.25";
    // With the reflection at 90 degrees the transmission stands at 180, so sqrt(0.75) becomes
    // negative and real.
    EXPECT_NEAR(std::abs(regions[1].T() - std::complex<double>(-std::sqrt(0.75), 0)), 0, 1e-15);
}

TEST_F(RegionLists, CancelAfterInsertsLeavesTheList)
{
    Caller caller(&space);
    // The list starts with one ellipse, so the check after Cancel can tell a list left alone from
    // one that was emptied as well as from one that grew.
    regions.InsertRegion(1, 1);
    ASSERT_EQ(regions.size(), 1);
    RunAnswered([&] { EditRTregionList("IDC_EDITLHSRTREGLIST", &caller, &regions); },
                [&](wxDialog* d) {
                    EXPECT_EQ(Line(d, 0).substr(0, 4), "E - ") << "an ellipse";
                    Insert(d, 0);
                    Insert(d, 1);
                    Insert(d, 0);
                    Click(d, "IDCANCEL");
                });
    EXPECT_EQ(regions.size(), 1);
    windows.InsertWindow(1, 0);
    RunAnswered([&] { EditIntensityWindowList("IDC_INTENSITYWINDOWS", &caller, &windows); },
                [&](wxDialog* d) {
                    EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Intensity Window Editor");
                    Insert(d, 1);
                    // Cut is tried as well as New, since a list changed in either direction must
                    // come back to one window after Cancel.
                    Click(d, "IDC_CUT");
                    Click(d, "IDCANCEL");
                });
    EXPECT_EQ(windows.size(), 1);
}

TEST_F(RegionLists, EllipseWidthExpressionKeptInRegionsValuedInWindows)
{
    Caller caller(&space);
    std::string windowLine;
    RunAnswered([&] { EditRTregionList("IDC_EDITLHSRTREGLIST", &caller, &regions); },
                [&](wxDialog* d) {
                    Insert(d, 1);
                    TypeIn(d, "IDC_WIDTH", "wv");
                    Click(d, "IDOK");
                });
    RunAnswered([&] { EditIntensityWindowList("IDC_INTENSITYWINDOWS", &caller, &windows); },
                [&](wxDialog* d) {
                    Insert(d, 1);
                    windowLine = Line(d, 0);
                    TypeIn(d, "IDC_WIDTH", "wv");
                    TypeIn(d, "IDC_TCOEFF", "0.5");
                    Click(d, "IDOK");
                });
    EXPECT_EQ(windowLine, "E - cf=1       w=1       h=1       x0:Cntr + 0 y0:Cntr + 0");
    ASSERT_EQ(regions.size(), 1);
    ASSERT_EQ(windows.size(), 1);
    auto* re = dynamic_cast<ZREllipse*>(regions[1].shape);
    auto* we = dynamic_cast<ZREllipse*>(windows[1].shape);
    ASSERT_NE(re, nullptr);
    ASSERT_NE(we, nullptr);
    EXPECT_EQ(std::string(re->width.GetExpression().Chars()), "wv");
    EXPECT_DOUBLE_EQ(re->width.GetValue(), 2.5);
    // A window takes the value and drops the name, so its expression must differ from "wv"
    // although both widths are worth 2.5 here. The change of the variable to 4 below then shows
    // the same split in the values.
    EXPECT_NE(std::string(we->width.GetExpression().Chars()), "wv");
    EXPECT_DOUBLE_EQ(we->width.GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(windows[1].tCoeff.GetValue(), 0.5);
    // Changing the variable moves the region, not the window.
    var->SetValueOrExpression("4");
    EXPECT_DOUBLE_EQ(re->width.GetValue(), 4);
    EXPECT_DOUBLE_EQ(we->width.GetValue(), 2.5);
}

}  // namespace
