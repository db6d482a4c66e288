// The complex value editor, run modally and answered by posted events as a
// user would: typing into the fields, switching the representation and the
// unit, OK and Cancel.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <string>

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/dialogs/zrcomplexeditor.h"

namespace {

using C = std::complex<double>;

wxTextCtrl* Field(wxWindow* d, const char* name) { return XRCCTRL(*d, name, wxTextCtrl); }
std::string Text(wxWindow* d, const char* name) { return std::string(Field(d, name)->GetValue().utf8_str()); }

// SetValue replaces the whole text and, unlike ChangeValue, sends a text event, so the editor
// learns of the change as it does with real typing.
void Type(wxWindow* d, const char* name, const char* text) { Field(d, name)->SetValue(text); }

// SetSelection alone sends no event, so the one a user's click would cause is built and processed
// here. 0 shows the real and imaginary parts, 1 norm and phase, 2 absolute value and phase.
void ChooseRepresentation(wxWindow* d, int r)
{
    wxRadioBox* b = XRCCTRL(*d, "IDC_VALTYPE", wxRadioBox);
    b->SetSelection(r);
    wxCommandEvent e(wxEVT_RADIOBOX, b->GetId());
    e.SetInt(r);
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

// The choice control is silent as well when set by code, so its event is sent by hand. Unit 0 is
// degrees, 1 is radians.
void ChooseUnit(wxWindow* d, int u)
{
    wxChoice* c = XRCCTRL(*d, "IDC_DEGRAD", wxChoice);
    c->SetSelection(u);
    wxCommandEvent e(wxEVT_CHOICE, c->GetId());
    e.SetInt(u);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

void Press(wxWindow* d, const char* name) { testgui::ClickButton(d->FindWindow(XRCID(name))); }

class ComplexEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zrLoadResourceChapter("wxZruCommonWxr", "WXRDATA", nullptr, zrCoreModule()));
        testgui::Reset();
    }
    void TearDown() override { testgui::Pump(); }

    // Opens an editor on v and runs it modally with `answer`.
    int Run(C& v, int representation, std::function<void(wxDialog*)> answer, bool readOnly = false,
            bool* changed = nullptr)
    {
        // The editor receives the address of v and stores an accepted value through it, so v has
        // to outlive the dialog. The format "%g" determines the texts that the tests expect.
        zrComplexEditor ed(testgui::Parent(), &v, "z", readOnly, "%g", 30, representation);
        const int code = testgui::RunAnswered([&] { return ed.ShowModal(); }, answer);
        // Read while the editor still exists; it is gone when Run returns.
        if (changed) *changed = ed.GetChanged();
        return code;
    }
};

// Formats with the same "%g" as the editor, so expected and shown texts are rounded alike, to six
// significant digits.
std::string G(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

TEST_F(ComplexEditorTest, RepresentationsShowNormAbsAndPhase)
{
    C v(3, 4);
    std::string first, second, label;
    Run(v, 1, [&](wxDialog* d) {
        first = Text(d, "IDC_VAL1");
        second = Text(d, "IDC_VAL2");
        label = std::string(XRCCTRL(*d, "IDC_TEXT1", wxStaticText)->GetLabel().utf8_str());
        // The norm is the square of the absolute value: 3 * 3 + 4 * 4 = 25 becomes 5 here, while
        // the phase keeps its text.
        ChooseRepresentation(d, 2);
        EXPECT_EQ(Text(d, "IDC_VAL1"), "5");
        EXPECT_EQ(Text(d, "IDC_VAL2"), second);
        ChooseRepresentation(d, 0);
        EXPECT_EQ(Text(d, "IDC_VAL1"), "3");
        EXPECT_EQ(Text(d, "IDC_VAL2"), "4");
        Press(d, "IDC_CANCEL");
    });
    EXPECT_EQ(first, "25");
    // The factor is 180 / pi, so the angle of 3 + 4i appears as 53.1301 degrees.
    EXPECT_EQ(second, G(std::atan2(4.0, 3.0) * 57.29577951308232));
    EXPECT_EQ(label, "Norm");
    EXPECT_EQ(v, C(3, 4));
}

TEST_F(ComplexEditorTest, PhaseUnitSwitchesBothWays)
{
    C v(0, 2);
    Run(v, 2, [&](wxDialog* d) {
        ChooseUnit(d, 0);
        EXPECT_EQ(Text(d, "IDC_VAL1"), "2");
        EXPECT_EQ(Text(d, "IDC_VAL2"), "90");
        ChooseUnit(d, 1);
        EXPECT_EQ(Text(d, "IDC_VAL2"), "1.5708");
        ChooseUnit(d, 0);
        // Converting the rounded text 1.5708 back would give 90.0002. Getting 90 again shows that
        // the unit switch works from the full value and not from the displayed one.
        EXPECT_EQ(Text(d, "IDC_VAL2"), "90");
        Press(d, "IDC_CANCEL");
    });
    EXPECT_EQ(v, C(0, 2));
}

TEST_F(ComplexEditorTest, TypedNormAndPhaseAreStoredOnOk)
{
    C v(1, 1);
    bool changed = false;
    const int code = Run(
        v, 1,
        [&](wxDialog* d) {
            // The unit is chosen before typing, so that the 90 is read as degrees.
            ChooseUnit(d, 0);
            Type(d, "IDC_VAL1", "4");
            Type(d, "IDC_VAL2", "90");
            Press(d, "IDC_OK");
        },
        false, &changed);
    EXPECT_EQ(code, wxID_OK);
    EXPECT_TRUE(changed);
    // A norm of 4 is an absolute value of 2, and at 90 degrees this is 2i. The cosine of the
    // rounded pi / 2 is not quite 0 and leaves about 1.2e-16 in the real part, hence a tolerance
    // instead of equality.
    EXPECT_LT(std::fabs(v.real()), 1e-15);
    EXPECT_NEAR(v.imag(), 2, 1e-15);

    // Typed in one representation, shown converted in the next.
    C w(0, 0);
    Run(w, 0, [&](wxDialog* d) {
        Type(d, "IDC_VAL1", "3");
        Type(d, "IDC_VAL2", "-4");
        ChooseRepresentation(d, 2);
        EXPECT_EQ(Text(d, "IDC_VAL1"), "5");
        EXPECT_EQ(Text(d, "IDC_VAL2"), G(std::atan2(-4.0, 3.0) * 57.29577951308232));
        Press(d, "IDC_OK");
    });
    // The value has passed through the view with absolute value and phase, so a rounding error is
    // allowed for.
    EXPECT_NEAR(w.real(), 3, 1e-12);
    EXPECT_NEAR(w.imag(), -4, 1e-12);
}

// What the user typed is shown as typed in the other representations and
// units: a phase beyond a half turn is not folded back, and the phase typed
// with a norm or an absolute value of 0 is not lost.
TEST_F(ComplexEditorTest, TypedPhaseStaysAsTypedAcrossViews)
{
    // 270 degrees has to become 4.71239 radians; folded into a half turn it would be -90 degrees
    // and show -1.5708. In the last row the value itself is 0 and has no angle, so the 45 can
    // survive only if the typed phase is kept apart from the complex number.
    struct {
        const char* name;
        int representation;
        const char *first, *second;  // typed, phase in degrees
        int toRepresentation, toUnit;
        std::string shownFirst, shownSecond;
    } cases[] = {
        {"270 degrees in radians", 1, "4", "270", 1, 1, "4", G(270 * 2 * M_PI / 360)},
        {"270 degrees beside its abs", 1, "4", "270", 2, 0, "2", "270"},
        {"-200 degrees in radians", 2, "3", "-200", 2, 1, "3", G(-200 * 2 * M_PI / 360)},
        {"phase of a zero norm", 2, "0", "45", 1, 0, "0", "45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C v(1, 1);
        std::string first, second;
        Run(v, c.representation, [&](wxDialog* d) {
            ChooseUnit(d, 0);
            Type(d, "IDC_VAL1", c.first);
            Type(d, "IDC_VAL2", c.second);
            ChooseRepresentation(d, c.toRepresentation);
            ChooseUnit(d, c.toUnit);
            // Both texts are taken before the unit goes back to degrees, which would change the
            // second one.
            first = Text(d, "IDC_VAL1");
            second = Text(d, "IDC_VAL2");
            ChooseUnit(d, 0);
            Press(d, "IDC_CANCEL");
        });
        EXPECT_EQ(first, c.shownFirst);
        EXPECT_EQ(second, c.shownSecond);
    }
}

TEST_F(ComplexEditorTest, UneditedCancelledOrReadOnlyKeepsEveryBit)
{
    // One third has no exact "%g" text: the field shows 0.333333. Reading it back unedited would
    // change the value, which the comparison below would notice.
    const C third(1.0 / 3.0, 0.0);
    struct {
        const char* name;
        bool readOnly;
        bool edit;
        const char* button;
    } cases[] = {
        {"OK unedited", false, false, "IDC_OK"},
        {"OK after switching views only", false, false, "IDC_OK"},
        {"Cancel after an edit", false, true, "IDC_CANCEL"},
        {"read-only OK", true, false, "IDC_OK"},
    };
    // Number of the current row. Row 1 is the one that switches views, so the order of the table
    // matters.
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C v = third;
        // Starts as true, so the false expected below must have come from the editor.
        bool changed = true;
        Run(
            v, 0,
            [&](wxDialog* d) {
                if (k == 1) {
                    ChooseRepresentation(d, 1);
                    ChooseRepresentation(d, 0);
                }
                if (c.edit) Type(d, "IDC_VAL1", "7");
                if (c.readOnly) {
                    EXPECT_FALSE(Field(d, "IDC_VAL1")->IsEnabled());
                }
                Press(d, c.button);
            },
            c.readOnly, &changed);
        // Compares the bytes and not the numbers, since == would accept an imaginary part that
        // turned from 0 into -0.
        EXPECT_EQ(std::memcmp(&v, &third, sizeof v), 0);
        EXPECT_FALSE(changed);
        ++k;
    }
}

TEST_F(ComplexEditorTest, NonNumberKeepsTheDialogOpenAndNamesTheField)
{
    C v(1, 2);
    bool stillOpen = false;
    const int code = Run(v, 0, [&](wxDialog* d) {
        Type(d, "IDC_VAL2", "abc");
        Press(d, "IDC_OK");
        // Taken between the two OK clicks: the first is refused because of "abc" and must leave
        // the modal loop running, the second ends it with the corrected 5.
        stillOpen = d->IsModal();
        Type(d, "IDC_VAL2", "5");
        Press(d, "IDC_OK");
    });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(testgui::Boxes().size(), 1u);
    // In representation 0 the second field is the imaginary part, and the message has to name it
    // so the user knows which entry to correct.
    EXPECT_NE(testgui::Boxes()[0].text.find("Imaginary"), std::string::npos) << testgui::Boxes()[0].text;
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(v, C(1, 5));
}

TEST_F(ComplexEditorTest, LastRepresentationCarriesOver)
{
    C v(3, 4);
    Run(v, 0, [&](wxDialog* d) {
        ChooseRepresentation(d, 2);
        // The view is remembered even though the dialog ends with Cancel, which discards only the
        // value.
        Press(d, "IDC_CANCEL");
    });
    std::string first;
    // A representation of -1 asks for the one used last, here 2, so 3 + 4i opens with the absolute
    // value 5.
    Run(v, -1, [&](wxDialog* d) {
        EXPECT_EQ(XRCCTRL(*d, "IDC_VALTYPE", wxRadioBox)->GetSelection(), 2);
        first = Text(d, "IDC_VAL1");
        Press(d, "IDC_CANCEL");
    });
    EXPECT_EQ(first, "5");
    EXPECT_EQ(zrComplexEditor::GetLastRepresentation(), 2);
}

TEST_F(ComplexEditorTest, Screenshot)
{
    C v(3, 4);
    zrComplexEditor ed(testgui::Parent(), &v, "z", false, "%g", 30, 0);
    // Shown without a modal loop, since nothing has to be answered; pumping the events lets the
    // dialog take its layout before its size is read.
    ed.Show();
    testgui::Pump();
    const wxSize size = ed.GetClientSize();
    ASSERT_GT(size.x, 50);
    wxBitmap shot(size.x, size.y, 24);
    {
        wxMemoryDC dc(shot);
        dc.SetBackground(wxBrush(ed.GetBackgroundColour()));
        dc.Clear();
        // The fields and labels as the dialog lays them out.
        for (wxWindow* c : ed.GetChildren()) {
            // Hidden controls still have a rectangle and would be drawn over the visible ones.
            if (!c->IsShown()) continue;
            const wxRect r = c->GetRect();
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(r);
            wxString label = c->GetLabel();
            // What a text field displays is its value and not its label, so the value is drawn for
            // those.
            if (auto* t = wxDynamicCast(c, wxTextCtrl)) label = t->GetValue();
            dc.DrawText(label, r.x + 2, r.y + 2);
        }
    }
    ed.Hide();
    // Converted only after the block above has ended the memory DC and so released the bitmap.
    const wxImage img = shot.ConvertToImage();
    long dark = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (img.GetRed(x, y) < 100) ++dark;
    // The black frames and texts drawn above supply the dark pixels; a dialog without visible
    // controls would leave just the background and fail here.
    EXPECT_GT(dark, 100);
    img.SaveFile("complex_editor.png", wxBITMAP_TYPE_PNG);
}

}  // namespace
