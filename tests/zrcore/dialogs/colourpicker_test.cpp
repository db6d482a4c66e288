// The colour picker: initial selection, arrow-key rules, label colours,
// "Edit Custom..." through its seam, modal runs answered by posted events,
// and a screenshot drawn by the swatches' own paint code.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/dialogs/zrcolourpicker.h"

namespace {

using D = zrColourDialog;

// The order of the search matters where a colour occurs more than once: the default swatch is
// tried first, then the palette, and only a colour found in neither goes into the custom swatch.
TEST(ColourPicker, InitialSelection)
{
    {
        // Default wins even over a palette swatch of the same colour.
        D d(testgui::Parent(), wxColour(255, 0, 0), wxColour(255, 0, 0), "c");
        EXPECT_EQ(d.GetSelectedIndex(), D::DefaultIndex);
        EXPECT_EQ(d.GetColour(), wxColour(255, 0, 0));
    }
    {
        D d(testgui::Parent(), wxColour(128, 128, 128), wxColour(1, 1, 1), "c");
        EXPECT_EQ(d.GetSelectedIndex(), 21);  // row 3, column 7
        // The custom swatch starts out white when the initial colour has a place elsewhere.
        EXPECT_EQ(d.GetSwatch(D::CustomIndex)->GetColour(), *wxWHITE);
    }
    {
        D d(testgui::Parent(), wxColour(255, 255, 255), wxColour(1, 1, 1), "c");
        EXPECT_EQ(d.GetSelectedIndex(), 49);  // the palette's white, not "Custom"
    }
    {
        D d(testgui::Parent(), wxColour(12, 34, 56), wxColour(1, 1, 1), "c");
        EXPECT_EQ(d.GetSelectedIndex(), D::CustomIndex);
        EXPECT_EQ(d.GetColour(), wxColour(12, 34, 56));
        // An index of -1 selects nothing, and GetColour then answers white, even though the custom
        // swatch still holds (12, 34, 56).
        d.SetSelectedSwatch(-1);
        EXPECT_EQ(d.GetColour(), *wxWHITE);
    }
}

TEST(ColourPicker, PaletteHasNoDuplicates)
{
    D d(testgui::Parent(), *wxBLACK, *wxBLUE, "c");
    // The palette takes the indices 1 to 49. Starting j after i compares each pair once. A
    // duplicate would make the initial selection ambiguous.
    for (int i = 1; i <= 49; ++i)
        for (int j = i + 1; j <= 49; ++j) EXPECT_NE(d.GetSwatch(i)->GetColour(), d.GetSwatch(j)->GetColour()) << i << j;
}

TEST(ColourPicker, ArrowKeys)
{
    D d(testgui::Parent(), *wxBLACK, wxColour(1, 2, 3), "c");
    // The palette has rows of 7, so up and down move by 7: 2 to 9 and back. Below its last row, 43
    // to 49, lie 50 under the columns of 43 and 44, and 51 under 45 and 46; 47 to 49 have nothing
    // below. Going down and up again need not return: 44 leads to 50 and from there to 43. At an
    // edge the selection stays, so 8 with left does not wrap round to 7.
    struct {
        int from, key, to;
    } moves[] = {
        {51, WXK_UP, 45},   {50, WXK_UP, 43},    {50, WXK_LEFT, 50},  {51, WXK_LEFT, 50}, {50, WXK_RIGHT, 51},
        {51, WXK_RIGHT, 51}, {43, WXK_DOWN, 50}, {44, WXK_DOWN, 50},  {45, WXK_DOWN, 51}, {46, WXK_DOWN, 51},
        {47, WXK_DOWN, 47}, {48, WXK_DOWN, 48},  {49, WXK_DOWN, 49},  {1, WXK_UP, 1},     {1, WXK_LEFT, 1},
        {7, WXK_RIGHT, 7},  {8, WXK_LEFT, 8},    {9, WXK_UP, 2},      {2, WXK_DOWN, 9},   {50, WXK_DOWN, 50},
    };
    for (const auto& m : moves) {
        // The starting swatch is set anew for each move, so a wrong result does not carry over
        // into the next one.
        d.SetSelectedSwatch(m.from);
        d.HandleArrowKey(m.key);
        EXPECT_EQ(d.GetSelectedIndex(), m.to) << "from " << m.from << " key " << m.key;
    }
    d.SetSelectedSwatch(51);
    d.HandleArrowKey(WXK_UP);
    // Checks that the colour follows the key as well as the index: 51 leads up to 45, and 50 up to
    // 43.
    EXPECT_EQ(d.GetColour(), wxColour(255, 0, 255));
    d.SetSelectedSwatch(50);
    d.HandleArrowKey(WXK_UP);
    EXPECT_EQ(d.GetColour(), wxColour(0, 0, 255));
}

TEST(ColourPicker, LabelColour)
{
    // These two defaults sit on either side of the switch: a single channel at 180 is enough for a
    // black label, while 179 in all three still gives white.
    D light(testgui::Parent(), *wxBLACK, wxColour(180, 0, 0), "c");
    EXPECT_EQ(light.GetSwatch(D::DefaultIndex)->LabelColour(), *wxBLACK);
    D dark(testgui::Parent(), *wxBLACK, wxColour(179, 179, 179), "c");
    EXPECT_EQ(dark.GetSwatch(D::DefaultIndex)->LabelColour(), *wxWHITE);
    // And the label really is painted in it.
    wxBitmap bmp(74, 26, 24);
    {
        // The inner block ends the memory DC before the bitmap is converted, since a bitmap should
        // not be read while it is still selected into a DC.
        wxMemoryDC dc(bmp);
        dark.GetSwatch(D::DefaultIndex)->Draw(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    // The swatch's grey of 179 stays below the bound of 240, so it is not counted. The bound is
    // below 255 because smoothed text has few pure white pixels.
    int white = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 74; ++x)
            if (img.GetRed(x, y) > 240 && img.GetGreen(x, y) > 240) ++white;
    EXPECT_GT(white, 5);
}

// What the replaced system dialog hands out. Together with answerCustom and customCalls it is
// shared by the runs below, so each run sets what it needs first.
wxColour nextCustom;
bool answerCustom = true;
int customCalls = 0;
// Stands in for the system's colour dialog, which would wait for a user. A cancelled call is
// counted too, returns false and leaves the colour as it was.
bool FakeSystemDialog(wxWindow*, const wxPoint&, wxColour& c)
{
    ++customCalls;
    if (!answerCustom) return false;
    c = nextCustom;
    return true;
}

TEST(ColourPicker, ModalRunsAndEditCustom)
{
    zrSystemColourDialogFn old = zrSetSystemColourDialogSeam(FakeSystemDialog);
    {
        // Off-palette colour: shown in "Custom", OK returns it.
        D d(testgui::Parent(), wxColour(12, 34, 56), *wxBLACK, "c");
        EXPECT_EQ(testgui::RunAnswered([&] { return d.ShowModal(); },
                                       [](wxDialog* m) { testgui::ClickButton(m->FindWindow(wxID_OK)); }),
                  wxID_OK);
        EXPECT_EQ(d.GetColour(), wxColour(12, 34, 56));
    }
    {
        // Editing the custom colour leaves a palette selection alone.
        D d(testgui::Parent(), wxColour(0, 0, 88), *wxBLACK, "c");
        nextCustom = wxColour(9, 9, 9);
        answerCustom = true;
        customCalls = 0;
        testgui::RunAnswered([&] { return d.ShowModal(); },
                             [](wxDialog* m) {
                                 // The edit button leaves the dialog open, so a second click is
                                 // needed to end the run.
                                 testgui::ClickButton(m->FindWindow(D::EditCustomId));
                                 testgui::ClickButton(m->FindWindow(wxID_OK));
                             });
        EXPECT_EQ(customCalls, 1);
        EXPECT_EQ(d.GetSwatch(D::CustomIndex)->GetColour(), wxColour(9, 9, 9));
        // Changing the custom swatch does not select it: the selection stays on the palette's (0,
        // 0, 88).
        EXPECT_EQ(d.GetColour(), wxColour(0, 0, 88));
        // Cancelled system dialog: nothing changes.
        answerCustom = false;
        nextCustom = wxColour(1, 1, 1);
        // The same dialog runs a second time and still holds (9, 9, 9). Had the cancelled answer
        // been taken, the swatch would now show (1, 1, 1).
        testgui::RunAnswered([&] { return d.ShowModal(); },
                             [](wxDialog* m) {
                                 testgui::ClickButton(m->FindWindow(D::EditCustomId));
                                 testgui::ClickButton(m->FindWindow(wxID_CANCEL));
                             });
        EXPECT_EQ(d.GetSwatch(D::CustomIndex)->GetColour(), wxColour(9, 9, 9));
    }
    {
        // Double click selects and ends with OK.
        D d(testgui::Parent(), *wxBLACK, *wxBLUE, "c");
        const int code = testgui::RunAnswered([&] { return d.ShowModal(); },
                                              [&](wxDialog*) {
                                                  // The double click is handed straight to the swatch,
                                                  // with the swatch as its event object. No button is
                                                  // pressed, so only the handling of this event can
                                                  // end the modal run with OK.
                                                  wxMouseEvent e(wxEVT_LEFT_DCLICK);
                                                  e.SetEventObject(d.GetSwatch(2));
                                                  d.GetSwatch(2)->GetEventHandler()->ProcessEvent(e);
                                              });
        EXPECT_EQ(code, wxID_OK);
        EXPECT_EQ(d.GetColour(), wxColour(88, 0, 0));
    }
    zrSetSystemColourDialogSeam(old);
}

TEST(ColourPicker, Screenshot)
{
    D d(testgui::Parent(), wxColour(12, 34, 56), wxColour(30, 30, 30), "c");
    const wxSize size = d.GetClientSize();
    wxBitmap shot(size.x, size.y, 24);
    {
        wxMemoryDC dc(shot);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        for (int i = 1; i <= D::NumSwatches; ++i) {
            zrColourSwatch* s = d.GetSwatch(i);
            // Each swatch draws from its own corner (0, 0). Moving the origin to its position in
            // the dialog puts it at the right place in the picture.
            dc.SetDeviceOrigin(s->GetPosition().x, s->GetPosition().y);
            s->Draw(dc);
        }
    }
    const wxImage img = shot.ConvertToImage();
    long coloured = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (img.GetRed(x, y) != 255 || img.GetGreen(x, y) != 255 || img.GetBlue(x, y) != 255) ++coloured;
    // The picture was cleared to white, so what is counted comes from the swatches. The floor is
    // 45 * 32 * 26 = 37440 pixels and leaves room for the parts that are white themselves.
    EXPECT_GT(coloured, 45L * 32 * 26);
    img.SaveFile("colour_picker.png", wxBITMAP_TYPE_PNG);
}

}  // namespace
