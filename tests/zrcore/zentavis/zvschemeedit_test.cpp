// The colour map scheme editor driven by posted events inside its modal
// loop: inserting, appending and deleting points, a typed f-value, the
// point list's lines, the painted stripes, OK and Cancel.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/colourdata.h>
#include <wx/frame.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/zentavis/zvconfig.h"
#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zvschemeedit.h"
#include "zv_env.h"

namespace {

// Blue at 0 and yellow at 1. The braces zero the unused points, and the tests rely on the f-values
// rising from 0 to 1.
zvMapScheme SchemeEdTwoPoints()
{
    zvMapScheme s{};
    s.SetName("Two");
    s.npoints = 2;
    s.distortion = 1;
    s.fvalue[0] = 0;
    s.fvalue[1] = 1;
    s.colour[0] = zvColour(0, 0, 255);
    s.colour[1] = zvColour(255, 255, 0);
    return s;
}

// Puts a dark green point at 0.5 between the two ends; the yellow end moves from index 1 to index
// 2.
zvMapScheme SchemeEdThreePoints()
{
    zvMapScheme s = SchemeEdTwoPoints();
    s.SetName("Three");
    s.npoints = 3;
    s.fvalue[1] = 0.5f;
    s.fvalue[2] = 1;
    s.colour[1] = zvColour(0, 128, 0);
    s.colour[2] = zvColour(255, 255, 0);
    return s;
}

void SchemeEdPress(wxWindow* d, const char* name) { testgui::ClickButton(d->FindWindow(name)); }

// Selects a line as a user would. wxListBox::SetSelection sends no event, so the selection event
// is built and processed by hand; without it the editor would not learn of the change.
void SchemeEdSelect(wxWindow* d, int line)
{
    auto* lb = wxDynamicCast(d->FindWindow("IDC_POINTLIST"), wxListBox);
    ASSERT_NE(lb, nullptr);
    lb->SetSelection(line);
    wxCommandEvent e(wxEVT_LISTBOX, lb->GetId());
    e.SetEventObject(lb);
    e.SetInt(line);
    lb->GetEventHandler()->ProcessEvent(e);
}

// Returns the list's text line by line, or nothing if the list box is not found.
std::vector<std::string> SchemeEdLines(wxWindow* d)
{
    std::vector<std::string> out;
    auto* lb = wxDynamicCast(d->FindWindow("IDC_POINTLIST"), wxListBox);
    for (unsigned i = 0; lb && i < lb->GetCount(); ++i) out.push_back(std::string(lb->GetString(i).utf8_str()));
    return out;
}

// The editor's parent (a dialog is built from its resource only with one).
wxWindow* SchemeEdParent()
{
    static wxFrame* parent = nullptr;
    if (!parent) {
        parent = new wxFrame(nullptr, wxID_ANY, "scheme editor parent", wxPoint(20, 20), wxSize(300, 200));
        parent->Show();
    }
    return parent;
}

// Runs the editor on `scheme`; `answer` acts inside its modal loop.
int SchemeEdRun(zvMapScheme& scheme, std::function<void(EditMapScheme*)> answer)
{
    // The callback uses ed rather than the dialog pointer it is handed, so that an answer can
    // reach the editor's own members such as Working, Selected and PaintPatch. An answer has to
    // press OK or Cancel to end the modal loop.
    auto* ed = new EditMapScheme(SchemeEdParent(), scheme);
    return testgui::RunAnswered([ed] { return ed->DoExecute(); }, [ed, answer](wxDialog*) { answer(ed); });
}

class SchemeEditor : public ::testing::Test {
protected:
    void SetUp() override { zvtest::Reset(); }
};

TEST_F(SchemeEditor, InsertAndAppendCopyOrHalveTheirNeighbours)
{
    // select is the line chosen before the button is pressed, and at is the index where the new
    // point should appear. Inserting puts the new point at the selected index, so it becomes the
    // selected one; appending puts it one further on and leaves the selection on the old point.
    struct Case {
        bool three;
        int select;
        const char* button;
        int at;
        float f;
        zvColour colour;
        int selectedAfter;
    };
    const Case cases[] = {
        {false, 0, "IDC_INSERT", 0, 0.0f, zvColour(0, 0, 255), 0},        // before the first: a copy of it
        {false, 1, "IDC_APPEND", 2, 1.0f, zvColour(255, 255, 0), 1},      // after the last: a copy of it
        {true, 1, "IDC_INSERT", 1, 0.25f, zvColour(0, 64, 127), 1},       // half-way between 0 and 1
        {true, 0, "IDC_APPEND", 1, 0.25f, zvColour(0, 64, 127), 0},
    };
    for (const Case& c : cases) {
        zvMapScheme s = c.three ? SchemeEdThreePoints() : SchemeEdTwoPoints();
        const int before = s.npoints;
        // The editor's state is copied into these locals before OK is pressed, so the checks after
        // the run do not touch the dialog.
        zvMapScheme got{};
        int selected = -1;
        std::vector<std::string> lines;
        const int code = SchemeEdRun(s, [&](EditMapScheme* ed) {
            SchemeEdSelect(ed, c.select);
            SchemeEdPress(ed, c.button);
            got = ed->Working();
            selected = ed->Selected();
            lines = SchemeEdLines(ed);
            SchemeEdPress(ed, "IDOK");
        });
        EXPECT_EQ(code, 1);
        ASSERT_EQ(got.npoints, before + 1) << c.button;
        EXPECT_FLOAT_EQ(got.fvalue[c.at], c.f) << c.button;
        // Between two points the result is checked twice, against weightColour and against fixed
        // numbers. Mixing (0, 0, 255) with (0, 128, 0) gives (0, 64, 127), as 127.5 is cut down.
        const zvColour want = c.three ? weightColour(zvColour(0, 0, 255), zvColour(0, 128, 0), 0.5) : c.colour;
        EXPECT_TRUE(got.colour[c.at].SameRGB(want)) << c.button;
        EXPECT_TRUE(got.colour[c.at].SameRGB(c.colour)) << c.button;
        EXPECT_EQ(selected, c.selectedAfter);
        EXPECT_EQ(int(lines.size()), before + 1);
        EXPECT_EQ(s.npoints, before + 1);  // OK wrote the copy over the scheme
    }
}

TEST_F(SchemeEditor, DeletingKeepsASelectionAndTheLastPointStays)
{
    zvMapScheme s = SchemeEdThreePoints();
    int selAfterLast = -1, nAfterOne = -1;
    SchemeEdRun(s, [&](EditMapScheme* ed) {
        // Deleting the last of three lines leaves index 2 without a point, so the selection has to
        // move back to 1.
        SchemeEdSelect(ed, 2);
        SchemeEdPress(ed, "IDC_DELETE");
        selAfterLast = ed->Selected();
        SchemeEdPress(ed, "IDC_DELETE");
        SchemeEdPress(ed, "IDC_DELETE");  // one point left: nothing
        nAfterOne = ed->Working().npoints;
        SchemeEdPress(ed, "IDCANCEL");
    });
    EXPECT_EQ(selAfterLast, 1);
    EXPECT_EQ(nAfterOne, 1);
    EXPECT_EQ(s.npoints, 3);  // Cancel leaves the scheme
    EXPECT_FLOAT_EQ(s.fvalue[1], 0.5f);
}

TEST_F(SchemeEditor, ATypedFValueIsStoredWhenAnotherLineIsSelected)
{
    zvMapScheme s = SchemeEdThreePoints();
    std::vector<std::string> lines;
    SchemeEdRun(s, [&](EditMapScheme* ed) {
        SchemeEdSelect(ed, 1);
        // ChangeValue sends no text event, so the editor can pick up the new value only when the
        // next selection makes it read the field.
        wxDynamicCast(ed->FindWindow("IDC_FVALUE"), wxTextCtrl)->ChangeValue("0.3");
        SchemeEdSelect(ed, 2);
        lines = SchemeEdLines(ed);
        SchemeEdPress(ed, "IDOK");
    });
    EXPECT_FLOAT_EQ(s.fvalue[1], 0.3f);
    // "%d %-6.4f %06X": number from 1, f-value, the colour's integer form
    const std::vector<std::string> want = {"1 0.0000 FF0000", "2 0.3000 008000", "3 1.0000 00FFFF"};
    // The hexadecimal colour has blue in the high byte and red in the low one: pure blue prints as
    // FF0000 and yellow as 00FFFF.
    EXPECT_EQ(lines, want);
}

TEST_F(SchemeEditor, EachPointGetsAStripeInItsColour)
{
    zvMapScheme s = SchemeEdThreePoints();
    // Collects four results: one for each of the three stripes and one for the gap below them.
    std::vector<bool> right;
    SchemeEdRun(s, [&](EditMapScheme* ed) {
        wxWindow* patch = ed->FindWindow("IDC_COLOURPATCH");
        ASSERT_NE(patch, nullptr);
        // GetRect is relative to the parent window, which is why the bitmap covers the client area
        // and not just the patch.
        const wxRect r = patch->GetRect();
        // A stripe is as high as a text line of the point list.
        const int h = ed->FindWindow("IDC_POINTLIST")->GetCharHeight();
        const wxSize cs = ed->GetClientSize();
        wxBitmap bmp(cs.x, cs.y, 24);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            ed->PaintPatch(dc);
        }
        const wxImage img = bmp.ConvertToImage();
        for (int i = 0; i < 3; ++i) {
            // Samples the middle of stripe i. With h = 16, the third stripe is read 32 + 8 = 40
            // pixels below the top of the patch.
            const int x = r.x + r.width / 2, y = r.y + i * h + h / 2;
            const zvColour& c = s.colour[i];
            right.push_back(img.GetRed(x, y) == c.red && img.GetGreen(x, y) == c.green && img.GetBlue(x, y) == c.blue);
        }
        // Half a line below the third stripe the background must still be white, so no fourth
        // stripe may be painted.
        const int below = r.y + 3 * h + h / 2;
        right.push_back(img.GetRed(r.x + r.width / 2, below) == 255 && img.GetBlue(r.x + r.width / 2, below) == 255);
        SchemeEdPress(ed, "IDCANCEL");
    });
    EXPECT_EQ(right, std::vector<bool>(4, true));
}

}  // namespace

namespace {

// A panel of eleven placeholders and their edit buttons.
const char* PaintPanelXrc()
{
    // The text is static because the function returns a pointer into it, which must stay valid
    // after the call.
    static std::string text;
    if (text.empty()) {
        text = "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">"
               "<object class=\"wxPanel\" name=\"IDD_TESTPATCHES\"><size>600,200</size>";
        for (int i = 0; i < 11; ++i) {
            char buf[400];
            // Placeholder i starts at x = 10 + 50 i, with its edit button below it. The eleventh
            // covers 510 to 550 and still fits the panel width of 600.
            std::snprintf(buf, sizeof buf,
                          "<object class=\"wxButton\" name=\"P%d\"><pos>%d,10</pos><size>40,30</size></object>"
                          "<object class=\"wxButton\" name=\"E%d\"><pos>%d,60</pos><size>40,30</size>"
                          "<label>set</label></object>",
                          i, 10 + 50 * i, i, 10 + 50 * i);
            text += buf;
        }
        text += "</object></resource>";
    }
    return text.c_str();
}

// Takes the place of the colour chooser, so no dialog opens. It puts a fixed colour into data and
// returns true, as if the user had accepted it.
bool PaintPanelChoose(wxWindow*, wxColourData& data)
{
    data.SetColour(wxColour(10, 200, 30));
    return true;
}

TEST(PaintPanel, TenPatchesArePaintedAndAnEleventhIgnored)
{
    zvtest::Reset();
    // The resource has to be loaded before the panel is created, as the panel is built from it by
    // name.
    ASSERT_TRUE(wxXmlResourceStat::Get()->LoadFromString(PaintPanelXrc(), "zvtestpatches"));
    auto* panel = new DPaintPanel(SchemeEdParent(), "IDD_TESTPATCHES");
    std::vector<zvColour> want;
    for (int i = 0; i < 11; ++i) {
        // Each patch gets its own colour, from (0, 100, 250) for patch 0 to (200, 100, 50) for
        // patch 10. The values stay within a byte and none is white, so a painted patch stands out
        // from the background.
        want.push_back(zvColour(static_cast<unsigned char>(20 * i), 100, static_cast<unsigned char>(250 - 20 * i)));
        char p[8], e[8];
        std::snprintf(p, sizeof p, "P%d", i);
        std::snprintf(e, sizeof e, "E%d", i);
        panel->AddPatch(p, e, want.back());
    }
    EXPECT_EQ(panel->CountPatches(), 10);
    // a colour edit button: the chooser's colour goes to the field and the patch
    zvColour field(1, 2, 3);
    // The function set before is kept and put back after the edits, so other tests do not get the
    // fixed colour.
    const zvColourDialogFn old = zvSetColourDialogSeam(PaintPanelChoose);
    panel->EditColours("E3", &field);
    EXPECT_TRUE(field.SameRGB(zvColour(10, 200, 30)));
    // The edit must repaint patch 3 in the chosen colour, so the expected colour changes too.
    want[3] = field;
    // The eleventh pair was not taken by AddPatch, so its button is unknown to the panel and the
    // call must raise the one message box checked below.
    panel->EditColours("E10", &field);  // not registered
    zvSetColourDialogSeam(old);
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Code Error in DPaintPanel::EditColours");

    wxBitmap bmp(600, 200, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        panel->PaintPatch(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    for (int i = 0; i < 11; ++i) {
        // The middle of placeholder i, which is 40 wide and 30 high: x = 10 + 50 i + 20 and y = 10
        // + 15.
        const int x = 30 + 50 * i, y = 25;
        const bool painted = img.GetRed(x, y) == want[size_t(i)].red && img.GetGreen(x, y) == want[size_t(i)].green &&
                             img.GetBlue(x, y) == want[size_t(i)].blue;
        // One check covers both cases: patches 0 to 9 must show their colour, and patch 10 must
        // not.
        EXPECT_EQ(painted, i < 10) << i;
    }
    EXPECT_TRUE(zvtest::IsWhite(img, 30 + 50 * 10, 25));
    panel->Destroy();
    zvtest::Pump();
}

}  // namespace
