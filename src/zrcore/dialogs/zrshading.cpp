/*
 * Turns a shading number into a wxBrush, fills areas with stipples whose gaps stay transparent,
 * and lets the user pick a shading from a grid of swatches. Numbers 1 to 7 become wxWidgets brush
 * styles, and 8 to 30 become bitmaps loaded on first use. A swatch paints itself through
 * zrSetBrushStyle and, for a masked stipple, through the passes of zrMaskedStippleDrawer. Clicks
 * and keys on a swatch go to the dialog, which keeps a 1-based swatch index that GetShading
 * translates back into a shading. Bitmaps and saved DC state are static and unlocked, so all of
 * this belongs on the GUI thread.
 */
#include "zrcore/dialogs/zrshading.h"

#include <wx/button.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/dialogs/zrprintexport.h"

// ---- shadings and brushes ----------------------------------------------------------------

bool zrIsShadingValid(zrShading shading) { return shading >= 1 && shading <= 30; }

// These start as empty bitmaps and are filled by Initialise, because real bitmaps cannot be
// created during static initialisation, before wxWidgets has started.
wxBitmap zrShadingBitmaps::msTightHeavyHoriz, zrShadingBitmaps::msTightLightHoriz,
    zrShadingBitmaps::msLooseHeavyHoriz, zrShadingBitmaps::msLooseLightHoriz;
wxBitmap zrShadingBitmaps::msTightHeavyVert, zrShadingBitmaps::msTightLightVert, zrShadingBitmaps::msLooseHeavyVert,
    zrShadingBitmaps::msLooseLightVert;
wxBitmap zrShadingBitmaps::msTightHeavyForward, zrShadingBitmaps::msTightLightForward,
    zrShadingBitmaps::msLooseHeavyForward, zrShadingBitmaps::msLooseLightForward;
wxBitmap zrShadingBitmaps::msTightHeavyBack, zrShadingBitmaps::msTightLightBack, zrShadingBitmaps::msLooseHeavyBack,
    zrShadingBitmaps::msLooseLightBack;
wxBitmap zrShadingBitmaps::msStippleVeryLight, zrShadingBitmaps::msStippleLight,
    zrShadingBitmaps::msStippleQuiteLight, zrShadingBitmaps::msStippleMedium;
wxBitmap zrShadingBitmaps::msStippleQuiteHeavy, zrShadingBitmaps::msStippleHeavy,
    zrShadingBitmaps::msStippleVeryHeavy;
bool zrShadingBitmaps::msInitialised = false;

namespace {

struct Pattern {
    // Points at the static member instead of holding a bitmap, so the table can be const and exist
    // before loading, while Initialise still writes through it.
    wxBitmap* bitmap;
    const char* resource;
};

// Indexed by shading - 8.
const Pattern kPatterns[23] = {
    {&zrShadingBitmaps::msTightHeavyHoriz, "IDB_shading_tight_heavy_horiz"},
    {&zrShadingBitmaps::msTightLightHoriz, "IDB_shading_tight_light_horiz"},
    {&zrShadingBitmaps::msLooseHeavyHoriz, "IDB_shading_loose_heavy_horiz"},
    {&zrShadingBitmaps::msLooseLightHoriz, "IDB_shading_loose_light_horiz"},
    {&zrShadingBitmaps::msTightHeavyVert, "IDB_shading_tight_heavy_vert"},
    {&zrShadingBitmaps::msTightLightVert, "IDB_shading_tight_light_vert"},
    {&zrShadingBitmaps::msLooseHeavyVert, "IDB_shading_loose_heavy_vert"},
    {&zrShadingBitmaps::msLooseLightVert, "IDB_shading_loose_light_vert"},
    {&zrShadingBitmaps::msTightHeavyForward, "IDB_shading_tight_heavy_forward"},
    {&zrShadingBitmaps::msTightLightForward, "IDB_shading_tight_light_forward"},
    {&zrShadingBitmaps::msLooseHeavyForward, "IDB_shading_loose_heavy_forward"},
    {&zrShadingBitmaps::msLooseLightForward, "IDB_shading_loose_light_forward"},
    {&zrShadingBitmaps::msTightHeavyBack, "IDB_shading_tight_heavy_back"},
    {&zrShadingBitmaps::msTightLightBack, "IDB_shading_tight_light_back"},
    {&zrShadingBitmaps::msLooseHeavyBack, "IDB_shading_loose_heavy_back"},
    {&zrShadingBitmaps::msLooseLightBack, "IDB_shading_loose_light_back"},
    {&zrShadingBitmaps::msStippleVeryLight, "IDB_shading_stipple_very_light"},
    {&zrShadingBitmaps::msStippleLight, "IDB_shading_stipple_light"},
    {&zrShadingBitmaps::msStippleQuiteLight, "IDB_shading_stipple_quite_light"},
    {&zrShadingBitmaps::msStippleMedium, "IDB_shading_stipple_medium"},
    {&zrShadingBitmaps::msStippleQuiteHeavy, "IDB_shading_stipple_quite_heavy"},
    {&zrShadingBitmaps::msStippleHeavy, "IDB_shading_stipple_heavy"},
    {&zrShadingBitmaps::msStippleVeryHeavy, "IDB_shading_stipple_very_heavy"},
};

}  // namespace

void zrShadingBitmaps::Initialise()
{
    // The flag is set after one pass over the table, whatever the loads returned. A bitmap that
    // failed to load is not tried again, which is why zrSetBrushStyle checks IsOk.
    if (msInitialised) return;
    const wxColour white(255, 255, 255);
    for (const Pattern& p : kPatterns) *p.bitmap = zrGetMaskedBitmap(p.resource, &white, zrCoreModule());
    msInitialised = true;
}

const wxBitmap* zrShadingBitmaps::Get(zrShading shading)
{
    // The range test comes before Initialise and guards the table index: 8 gives entry 0, 12 gives
    // entry 4 (tight heavy vertical) and 30 gives entry 22, the last. Reordering the table would
    // change the pattern that a shading number stands for.
    if (shading < 8 || shading > 30) return nullptr;
    Initialise();
    return kPatterns[shading - 8].bitmap;
}

void zrSetBrushStyle(wxBrush& brush, zrShading shading)
{
    zrShadingBitmaps::Initialise();
    static const wxBrushStyle kStyles[7] = {
        wxBRUSHSTYLE_SOLID,          wxBRUSHSTYLE_HORIZONTAL_HATCH, wxBRUSHSTYLE_VERTICAL_HATCH,
        wxBRUSHSTYLE_CROSS_HATCH,    wxBRUSHSTYLE_BDIAGONAL_HATCH,  wxBRUSHSTYLE_FDIAGONAL_HATCH,
        wxBRUSHSTYLE_CROSSDIAG_HATCH,
    };
    // Shading 1 takes entry 0, solid, and 7 takes entry 6, the diagonal cross. For a number
    // outside 1 to 30 Get returns null and neither branch touches the brush.
    if (shading >= 1 && shading <= 7) {
        brush.SetStyle(kStyles[shading - 1]);
    } else if (const wxBitmap* b = zrShadingBitmaps::Get(shading)) {
        if (b->IsOk()) {
            // SetStipple chooses a style itself, so the explicit SetStyle has to follow it.
            brush.SetStipple(*b);
            // The toolkit marks a brush whose stipple has a mask as masked
            // stipple; drawing code tests that style.
            brush.SetStyle(wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE);
        }
    }
}

// ---- see-through stipple fill ---------------------------------------------------------------

wxPen zrMaskedStippleDrawer::msPreviousPen;
wxBrush zrMaskedStippleDrawer::msPreviousBrush;
wxColour zrMaskedStippleDrawer::msPreviousTextForeground, zrMaskedStippleDrawer::msPreviousTextBackground;
int zrMaskedStippleDrawer::msPreviousLogicalFunction = wxCOPY;

namespace {

// The pattern pixels of a stipple in the given colour, the rest transparent.
wxBitmap SeeThroughPattern(const wxBitmap& stipple, const wxColour& colour)
{
    // Works on a wxImage because a wxBitmap gives no portable access to single pixels.
    const wxImage src = stipple.ConvertToImage();
    const int w = src.GetWidth(), h = src.GetHeight();
    wxImage out(w, h);
    // The alpha channel must exist before SetAlpha may be called on a pixel.
    out.InitAlpha();
    const bool masked = src.HasMask();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int r = src.GetRed(x, y), g = src.GetGreen(x, y), b = src.GetBlue(x, y);
            // Dark means an average below 128: a grey of 127 sums to 381 and belongs to the
            // pattern, a grey of 128 sums to 384 and is a gap.
            bool pattern = r + g + b < 3 * 128;
            // A masked-out pixel may carry a dark colour in the converted image, so the mask
            // overrules the brightness test. Fully transparent pixels are excluded below for the
            // same reason.
            if (masked && r == src.GetMaskRed() && g == src.GetMaskGreen() && b == src.GetMaskBlue()) pattern = false;
            if (src.HasAlpha() && src.GetAlpha(x, y) == 0) pattern = false;
            // Gaps get the colour too; only the alpha value separates pattern from gap.
            out.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
            out.SetAlpha(x, y, pattern ? 255 : 0);
        }
    }
    // A depth of 32 keeps the alpha channel in the bitmap.
    return wxBitmap(out, 32);
}

}  // namespace

void zrMaskedStippleDrawer::PrepareDrawMask(wxDC* dc)
{
    // Saves the state before the first change, since the later passes and Restore read it from
    // here. There is one set and no stack: a second call before Restore would overwrite it with
    // the temporary pen and brush.
    msPreviousPen = dc->GetPen();
    msPreviousBrush = dc->GetBrush();
    msPreviousTextForeground = dc->GetTextForeground();
    msPreviousTextBackground = dc->GetTextBackground();
    msPreviousLogicalFunction = zrRasterOp(*dc);
    dc->SetPen(*wxTRANSPARENT_PEN);
    // Reads the saved brush, which still has the caller's stipple and colour.
    const wxBitmap* stipple = msPreviousBrush.GetStipple();
    if (stipple && stipple->IsOk()) {
        wxBrush b;
        b.SetStipple(SeeThroughPattern(*stipple, msPreviousBrush.GetColour()));
        // The gaps are now in the alpha channel and not in a mask, so the plain stipple style is
        // the right one.
        b.SetStyle(wxBRUSHSTYLE_STIPPLE);
        dc->SetBrush(b);
    } else {
        // A brush without a usable stipple fills nothing here. Solid and hatched brushes must be
        // drawn directly, which is why zrShadingSwatch::Draw tests the style first.
        dc->SetBrush(*wxTRANSPARENT_BRUSH);
    }
    // The pattern has to be copied as it is; a raster operation left over from the caller, such as
    // inversion, would alter its colour.
    zrSetRasterOp(*dc, wxCOPY);
}

void zrMaskedStippleDrawer::PrepareDrawColour(wxDC* dc)
{
    // The first pass already painted the pattern in the brush colour.
    dc->SetPen(*wxTRANSPARENT_PEN);
    dc->SetBrush(*wxTRANSPARENT_BRUSH);
}

// Brings back the caller's pen but keeps the brush transparent, so that drawing the border does
// not cover the pattern. The caller's brush returns only with Restore.
void zrMaskedStippleDrawer::PrepareDrawOutline(wxDC* dc)
{
    dc->SetPen(msPreviousPen);
    dc->SetBrush(*wxTRANSPARENT_BRUSH);
    dc->SetTextForeground(msPreviousTextForeground);
    dc->SetTextBackground(msPreviousTextBackground);
    zrSetRasterOp(*dc, static_cast<wxRasterOperationMode>(msPreviousLogicalFunction));
}

void zrMaskedStippleDrawer::Restore(wxDC* dc)
{
    dc->SetPen(msPreviousPen);
    dc->SetBrush(msPreviousBrush);
    dc->SetTextForeground(msPreviousTextForeground);
    dc->SetTextBackground(msPreviousTextBackground);
    zrSetRasterOp(*dc, static_cast<wxRasterOperationMode>(msPreviousLogicalFunction));
}

// ---- the picker -------------------------------------------------------------------------------

namespace {

// Maps grid position to shading: swatch index i shows kOrder[i - 1], so index 10, the second in
// the second row, shows shading 12. Each number from 1 to 30 stands here once; if one were
// dropped, that shading could be neither shown nor preselected.
const int kOrder[zrShadingDialog::NumSwatches] = {
    1,  30, 29, 28, 27, 26, 25, 24,  // solid, dots very heavy to very light
    8,  12, 16, 20, 9,  13, 17, 21,  // tight lines
    10, 14, 18, 22, 11, 15, 19, 23,  // loose lines
    2,  3,  4,  5,  6,  7,           // hatches
};

}  // namespace

// The index must be the swatch's 1-based place in the dialog's list, because a click hands it to
// SetSelectedSwatch unchanged.
zrShadingSwatch::zrShadingSwatch(zrShadingDialog* dialog, zrShading shading, int index)
    : wxWindow(dialog, wxID_ANY, wxDefaultPosition, wxSize(32, 26), wxSUNKEN_BORDER),
      dialog_(dialog),
      shading_(shading),
      index_(index)
{
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_PAINT, &zrShadingSwatch::OnPaint, this);
    // The handler is empty on purpose of the event: it suppresses the default erase, and OnPaint
    // clears the background itself, which avoids flicker.
    Bind(wxEVT_ERASE_BACKGROUND, &zrShadingSwatch::OnEraseBackground, this);
    Bind(wxEVT_LEFT_DOWN, &zrShadingSwatch::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &zrShadingSwatch::OnLeftDoubleClick, this);
    Bind(wxEVT_KEY_DOWN, &zrShadingSwatch::OnKeyDown, this);
}

void zrShadingSwatch::Draw(wxDC& dc) const
{
    wxBrush brush(*wxBLACK);
    zrSetBrushStyle(brush, shading_);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(brush);
    // Only a masked stipple needs the passes. Both rectangles must cover the same area, and
    // Restore must come before any other swatch is painted.
    if (brush.GetStyle() == wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE) {
        zrMaskedStippleDrawer::PrepareDrawMask(&dc);
        dc.DrawRectangle(0, 0, 32, 26);
        zrMaskedStippleDrawer::PrepareDrawColour(&dc);
        dc.DrawRectangle(0, 0, 32, 26);
        zrMaskedStippleDrawer::Restore(&dc);
    } else {
        dc.DrawRectangle(0, 0, 32, 26);
    }
}

void zrShadingSwatch::OnPaint(wxPaintEvent&)
{
    // A paint handler has to create a wxPaintDC even if it draws little, or some platforms keep
    // sending paint events for the same area.
    wxPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    Draw(dc);
}

void zrShadingSwatch::OnLeftDown(wxMouseEvent&) { dialog_->SetSelectedSwatch(index_); }

void zrShadingSwatch::OnLeftDoubleClick(wxMouseEvent&)
{
    // Selecting first makes GetShading return the double-clicked swatch once the modal loop has
    // ended.
    dialog_->SetSelectedSwatch(index_);
    dialog_->EndModal(wxID_OK);
}

void zrShadingSwatch::OnKeyDown(wxKeyEvent& e)
{
    const int k = e.GetKeyCode();
    if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
        dialog_->EndModal(wxID_OK);
    } else if (k == WXK_LEFT || k == WXK_UP || k == WXK_RIGHT || k == WXK_DOWN) {
        dialog_->HandleArrowKey(k);
    } else {
        // Lets keys not handled here go on to wxWidgets; without Skip they would be lost.
        e.Skip();
    }
}

zrShadingDialog::zrShadingDialog(wxWindow* parent, zrShading shading, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : zrSwatchGridDialog<zrShadingSwatch>(parent, title, pos, size, style)
{
    // With this style wxWidgets may use the arrow keys to move the focus between child windows,
    // and HandleArrowKey would then not receive them.
    SetWindowStyleFlag(GetWindowStyleFlag() & ~wxTAB_TRAVERSAL);
    for (int i = 0; i < NumSwatches; ++i)
        swatches_.append(new zrShadingSwatch(this, static_cast<zrShading>(kOrder[i]), i + 1));
    // Zero means no shading and has no swatch, so nothing is searched for. A number without a
    // swatch likewise leaves selected_ as it was.
    if (shading != 0) {
        for (int i = 1; i <= NumSwatches; ++i)
            if (swatches_[i]->GetShading() == shading) {
                selected_ = i;
                break;
            }
    }
    auto* grid = new wxBoxSizer(wxVERTICAL);
    // Thirty swatches in rows of eight give rows of 8, 8, 8 and 6. The loop ends at row 4, where
    // 32 is past the count, and the inner test stops the last row at 24 + 6 = 30.
    for (int row = 0; row * RowLength < NumSwatches; ++row) {
        auto* r = new wxBoxSizer(wxHORIZONTAL);
        for (int c = 0; c < RowLength && row * RowLength + c < NumSwatches; ++c)
            r->Add(swatches_[row * RowLength + c + 1], 0, wxALL, 5);
        grid->Add(r);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
    ok->SetDefault();
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxALL, 5);
    outer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // Fits the window to its contents, so it must precede the placement below: centring depends on
    // the final size.
    SetSizerAndFit(outer);
    if (pos == wxDefaultPosition)
        CentreOnParent();
    else
        zrCheckWindowOnScreen(this);
}

zrShadingDialog::~zrShadingDialog() = default;

zrShading zrShadingDialog::GetShading() const
{
    // Covers the cleared selection, stored as an index below 1, as well as an index past the list.
    if (selected_ < 1 || selected_ > swatches_.size()) return zrShadingNone;
    return swatches_[selected_]->GetShading();
}

void zrShadingDialog::SetShading(zrShading shading)
{
    if (shading == 0) {
        SetSelectedSwatch(-1);
        return;
    }
    // If no swatch shows the shading, the loop runs out and the present selection stays.
    for (int i = 1; i <= swatches_.size(); ++i)
        if (swatches_[i]->GetShading() == shading) {
            SetSelectedSwatch(i);
            return;
        }
}

void zrShadingDialog::HandleArrowKey(int keyCode)
{
    const int s = selected_, n = NumSwatches;
    if (s < 1) return;  // nothing selected: nothing to move, as in the colour picker
    int to = s;
    switch (keyCode) {
        case WXK_UP:
            // Up from 10 goes to 2; from 5 it would give -3, so the selection stays in the first
            // row.
            if (s - RowLength >= 1) to = s - RowLength;
            break;
        case WXK_DOWN:
            // Down from 22 reaches 30, but from 23 it would give 31, below the short last row, and
            // nothing moves.
            if (s + RowLength <= n) to = s + RowLength;
            break;
        case WXK_LEFT:
            // Indices 1, 9, 17 and 25 leave remainder 1 and form the left column, where the move
            // stops instead of wrapping to the row above.
            if (s % RowLength != 1 && s - 1 >= 1) to = s - 1;
            break;
        case WXK_RIGHT:
            // Indices 8, 16 and 24 leave remainder 0 and end their rows. The last row ends at 30,
            // whose remainder is 6, so the comparison with n is needed as well.
            if (s % RowLength != 0 && s + 1 <= n) to = s + 1;
            break;
        default:
            return;
    }
    SetSelectedSwatch(to);
}

