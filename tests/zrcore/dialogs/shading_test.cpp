// Shadings: validity, brushes, the see-through stipple fill (read back from
// memory bitmaps) and the shading picker's selection rules.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/dialogs/zrshading.h"

namespace {

zrShading S(int v) { return static_cast<zrShading>(v); }

TEST(Shading, ValidValuesAndBrushes)
{
    for (int v : {0, 31, -1, -30, 1000}) EXPECT_FALSE(zrIsShadingValid(S(v))) << v;
    for (int v = 1; v <= 30; ++v) EXPECT_TRUE(zrIsShadingValid(S(v))) << v;

    // The brush starts with a style that a plain brush does not have, so a setter that reset it to
    // solid for an invalid shading would be noticed.
    for (int v : {0, 31, -1}) {
        wxBrush b(wxColour(10, 20, 30), wxBRUSHSTYLE_CROSS_HATCH);
        zrSetBrushStyle(b, S(v));
        EXPECT_EQ(b.GetStyle(), wxBRUSHSTYLE_CROSS_HATCH) << v;
        EXPECT_TRUE(b.GetStipple() == nullptr || !b.GetStipple()->IsOk()) << v;
    }
    // Indexed by shading minus one: shading 4 must give hatches[3], the cross hatch.
    const wxBrushStyle hatches[] = {wxBRUSHSTYLE_SOLID,          wxBRUSHSTYLE_HORIZONTAL_HATCH,
                                    wxBRUSHSTYLE_VERTICAL_HATCH, wxBRUSHSTYLE_CROSS_HATCH,
                                    wxBRUSHSTYLE_BDIAGONAL_HATCH, wxBRUSHSTYLE_FDIAGONAL_HATCH,
                                    wxBRUSHSTYLE_CROSSDIAG_HATCH};
    for (int v = 1; v <= 7; ++v) {
        wxBrush b(wxColour(10, 20, 30));
        zrSetBrushStyle(b, S(v));
        EXPECT_EQ(b.GetStyle(), hatches[v - 1]) << v;
        EXPECT_EQ(b.GetColour(), wxColour(10, 20, 30));
    }
    for (int v = 8; v <= 30; ++v) {
        wxBrush b(wxColour(10, 20, 30));
        zrSetBrushStyle(b, S(v));
        EXPECT_EQ(b.GetStyle(), wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE) << v;
        // An ASSERT, because the next line dereferences the pointer. The brush colour must survive
        // too, since the pattern is drawn in it.
        ASSERT_NE(b.GetStipple(), nullptr) << v;
        EXPECT_TRUE(b.GetStipple()->IsOk()) << "pattern resource of shading " << v;
        EXPECT_EQ(b.GetColour(), wxColour(10, 20, 30));
    }
}

// Fills a w x h area at the DC origin over a red background with a masked
// stipple in `colour`, through the drawer's passes; returns the pixels.
wxImage MaskedFill(zrShading shading, const wxColour& colour, int w, int h, wxMemoryDC* keep = nullptr)
{
    wxBitmap bmp(w, h, 24);
    wxMemoryDC local;
    // With a caller's context the fill lands there and its state can be examined afterwards; the
    // returned image is then empty, and w and h only size the rectangle. Otherwise a local context
    // draws into bmp.
    wxMemoryDC& dc = keep ? *keep : local;
    if (!keep) dc.SelectObject(bmp);
    dc.SetBackground(wxBrush(wxColour(255, 0, 0)));
    dc.Clear();
    wxBrush brush(colour);
    zrSetBrushStyle(brush, shading);
    dc.SetBrush(brush);
    // The same rectangle is drawn once per pass, so the brush has to be selected before the first
    // and the area must not change between them. Restore comes last, after the outline step,
    // although no outline is drawn here.
    zrMaskedStippleDrawer::PrepareDrawMask(&dc);
    dc.DrawRectangle(0, 0, w, h);
    zrMaskedStippleDrawer::PrepareDrawColour(&dc);
    dc.DrawRectangle(0, 0, w, h);
    zrMaskedStippleDrawer::PrepareDrawOutline(&dc);
    zrMaskedStippleDrawer::Restore(&dc);
    if (keep) return wxImage();
    dc.SelectObject(wxNullBitmap);
    return bmp.ConvertToImage();
}

TEST(Shading, MaskedStippleLetsTheBackgroundThrough)
{
    const wxImage img = MaskedFill(S(27), *wxBLACK, 24, 24);
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool black = (x + y) % 2 == 0;
            const int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
            const bool ok = black ? (r == 0 && g == 0 && b == 0) : (r == 255 && g == 0 && b == 0);
            // The counter is only reached for a bad pixel: the first five are reported one by one,
            // while the total keeps growing for the check below.
            if (!ok && wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") = " << r << "," << g << "," << b;
        }
    EXPECT_EQ(wrong, 0);

    // A coloured fill: the pattern pixels take the brush colour.
    const wxImage blue = MaskedFill(S(24), wxColour(0, 0, 255), 12, 12);
    EXPECT_EQ(blue.GetBlue(0, 0), 255);  // very light dots: (0, 0) is a dot
    EXPECT_EQ(blue.GetRed(0, 0), 0);
    EXPECT_EQ(blue.GetRed(1, 0), 255);  // a gap: the red background
    EXPECT_EQ(blue.GetBlue(1, 0), 0);
}

TEST(Shading, DrawerRestoresTheDeviceContext)
{
    wxBitmap target(8, 8, 24);
    wxMemoryDC dc(target);
    const wxPen pen(wxColour(1, 2, 3), 3);
    dc.SetPen(pen);
    dc.SetTextForeground(wxColour(4, 5, 6));
    dc.SetTextBackground(wxColour(7, 8, 9));
    dc.SetLogicalFunction(wxCOPY);
    MaskedFill(S(27), wxColour(11, 12, 13), 8, 8, &dc);
    EXPECT_EQ(dc.GetPen().GetColour(), wxColour(1, 2, 3));
    EXPECT_EQ(dc.GetPen().GetWidth(), 3);
    // MaskedFill selected this brush before the passes began, so it, not the brush the context had
    // at first, is what Restore must bring back.
    EXPECT_EQ(dc.GetBrush().GetColour(), wxColour(11, 12, 13));
    EXPECT_EQ(dc.GetBrush().GetStyle(), wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE);
    EXPECT_EQ(dc.GetTextForeground(), wxColour(4, 5, 6));
    EXPECT_EQ(dc.GetTextBackground(), wxColour(7, 8, 9));
    EXPECT_EQ(dc.GetLogicalFunction(), wxCOPY);
    dc.SelectObject(wxNullBitmap);
}

class ShadingPicker : public zrShadingDialog {
public:
    explicit ShadingPicker(zrShading s) : zrShadingDialog(testgui::Parent(), s, "Shading") {}
    using zrShadingDialog::SetShading;
};

TEST(ShadingPicker, ArrowKeysFollowTheGrid)
{
    ShadingPicker d(S(29));
    // Swatch index and shading value are separate numberings: shading 29 sits on swatch 3, and one
    // row down, swatch 11 holds shading 16.
    ASSERT_EQ(d.GetSelectedIndex(), 3);
    d.HandleArrowKey(WXK_DOWN);
    EXPECT_EQ(d.GetShading(), 16);
    struct {
        // Rows hold eight swatches and the last ends at 30. Moves that would leave the row or the
        // grid do nothing: 8 right and 9 left stay, 23 down would be 31 and stays, while 22 down
        // reaches 30. A key that is no arrow is ignored.
        int from, key, to;
    } moves[] = {
        {23, WXK_DOWN, 23}, {9, WXK_LEFT, 9},   {8, WXK_RIGHT, 8},  {30, WXK_RIGHT, 30}, {1, WXK_UP, 1},
        {1, WXK_LEFT, 1},   {10, WXK_UP, 2},    {22, WXK_DOWN, 30}, {16, WXK_RIGHT, 16}, {17, WXK_LEFT, 17},
        {12, WXK_RIGHT, 13}, {12, WXK_LEFT, 11}, {5, 'A', 5},
    };
    for (const auto& m : moves) {
        d.SetSelectedSwatch(m.from);
        d.HandleArrowKey(m.key);
        EXPECT_EQ(d.GetSelectedIndex(), m.to) << "from " << m.from << " key " << m.key;
    }
    d.SetShading(S(0));
    EXPECT_EQ(d.GetSelectedIndex(), -1);
    d.SetShading(S(7));
    EXPECT_EQ(d.GetSelectedIndex(), 30);
    d.SetShading(S(31));  // no such swatch: the selection stays
    EXPECT_EQ(d.GetSelectedIndex(), 30);
}

TEST(ShadingPicker, NoSelectionReturnsNoneAndArrowsStayInRange)
{
    // Plain arithmetic on index -1 would take the down key to -1 + 8 = 7, a real swatch, so a
    // range check on the target is not enough; the missing selection has to be caught first.
    for (int key : {WXK_LEFT, WXK_UP, WXK_RIGHT, WXK_DOWN}) {
        ShadingPicker d(S(0));
        EXPECT_EQ(d.GetSelectedIndex(), -1);
        EXPECT_EQ(d.GetShading(), 0);
        d.HandleArrowKey(key);
        // No selection to move: the picker still answers "none".
        EXPECT_EQ(d.GetSelectedIndex(), -1);
        EXPECT_EQ(d.GetShading(), 0);
    }
    ShadingPicker d(S(0));
    const int code = testgui::RunAnswered([&] { return d.ShowModal(); },
                                          [](wxDialog* m) { testgui::ClickButton(m->FindWindow(wxID_OK)); });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(d.GetShading(), 0);
}

TEST(ShadingPicker, DoubleClickSelectsAndEndsWithOk)
{
    ShadingPicker d(S(1));
    const int code = testgui::RunAnswered([&] { return d.ShowModal(); },
                                          [&](wxDialog*) {
                                              // The double click goes straight to the swatch's
                                              // handler, without a real pointer. Nothing presses
                                              // OK, so the dialog has to end itself, and swatch 13
                                              // must give shading 9 rather than the initial 1.
                                              wxMouseEvent e(wxEVT_LEFT_DCLICK);
                                              zrShadingSwatch* s = d.GetSwatch(13);
                                              e.SetEventObject(s);
                                              s->GetEventHandler()->ProcessEvent(e);
                                          });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(d.GetShading(), 9);
}

TEST(ShadingPicker, Screenshot)
{
    ShadingPicker d(S(27));
    d.Layout();
    const wxSize size = d.GetClientSize();
    wxBitmap shot(size.x, size.y, 24);
    {
        wxMemoryDC dc(shot);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        for (int i = 1; i <= zrShadingDialog::NumSwatches; ++i) {
            zrShadingSwatch* s = d.GetSwatch(i);
            // A swatch draws from its own origin, so the origin is moved to where the swatch lies
            // in the dialog; otherwise they would all land on one spot.
            dc.SetDeviceOrigin(s->GetPosition().x, s->GetPosition().y);
            s->Draw(dc);
        }
    }
    const wxImage img = shot.ConvertToImage();
    long dark = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (img.GetRed(x, y) < 128) ++dark;
    // 30 * 32 * 26 is 24960, so more than 2496 pixels need a red value below 128.
    EXPECT_GT(dark, 30 * 32 * 26 / 10);  // every swatch draws something
    img.SaveFile("shading_picker.png", wxBITMAP_TYPE_PNG);
}

}  // namespace
