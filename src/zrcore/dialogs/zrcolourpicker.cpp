/*
 * Builds a dialog of colour swatches in which one shared index, selected_, decides the result.
 * Each swatch knows its index and forwards clicks and keys to the dialog, which moves the
 * selection or closes. Indexes start at 1 and equal the swatch's position in the list, so the
 * order of creation, the layout and the arrow-key arithmetic depend on each other. The custom
 * swatch is the one whose colour can change after construction, through a replaceable colour
 * dialog.
 */
#include "zrcore/dialogs/zrcolourpicker.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "zrcore/app/zrresource.h"

namespace {

// Rows dark to light; columns blue, red, magenta, green, cyan, yellow, grey.
const unsigned char kPalette[49][3] = {
    {0, 0, 88},      {88, 0, 0},      {80, 0, 80},     {0, 80, 0},      {0, 88, 88},     {96, 96, 0},     {0, 0, 0},
    {0, 0, 176},     {176, 0, 0},     {160, 0, 160},   {0, 160, 0},     {0, 176, 176},   {192, 192, 0},   {64, 64, 64},
    {88, 88, 176},   {176, 88, 88},   {176, 88, 176},  {88, 176, 88},   {88, 176, 176},  {176, 176, 88},  {128, 128, 128},
    {176, 176, 208}, {208, 176, 176}, {208, 176, 208}, {176, 208, 176}, {176, 208, 208}, {208, 208, 176}, {160, 160, 160},
    {128, 128, 255}, {255, 128, 128}, {255, 128, 255}, {128, 255, 128}, {128, 255, 255}, {255, 255, 128}, {192, 192, 192},
    {64, 64, 255},   {255, 64, 64},   {255, 64, 255},  {64, 255, 64},   {64, 255, 255},  {255, 255, 64},  {224, 224, 224},
    {0, 0, 255},     {255, 0, 0},     {255, 0, 255},   {0, 255, 0},     {0, 255, 255},   {255, 255, 0},   {255, 255, 255},
};

bool SystemColourDialog(wxWindow* parent, const wxPoint& pos, wxColour& colour)
{
    wxColourData data;
    data.SetChooseFull(true);
    wxColourDialog d(parent, &data);
    d.SetTitle("Custom Colour");
    // The position is applied before the screen check, which works on where the window then
    // stands.
    d.Move(pos);
    zrCheckWindowOnScreen(&d);
    // On Cancel the caller's colour is left untouched.
    if (d.ShowModal() != wxID_OK) return false;
    colour = d.GetColourData().GetColour();
    return true;
}

zrSystemColourDialogFn systemColourDialog = SystemColourDialog;

}  // namespace

zrSystemColourDialogFn zrSetSystemColourDialogSeam(zrSystemColourDialogFn fn)
{
    zrSystemColourDialogFn old = systemColourDialog;
    systemColourDialog = fn ? fn : SystemColourDialog;
    return old;
}

// An empty label makes a small palette swatch, any other a wide one. Draw uses the same sizes, 32
// by 26 and 74 by 26, so they must be changed together.
zrColourSwatch::zrColourSwatch(zrColourDialog* dialog, const wxColour& colour, int index, const wxString& label)
    : wxWindow(dialog, wxID_ANY, wxDefaultPosition, label.empty() ? wxSize(32, 26) : wxSize(74, 26),
               wxSUNKEN_BORDER),
      dialog_(dialog),
      colour_(colour),
      label_(label),
      index_(index)
{
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_PAINT, &zrColourSwatch::OnPaint, this);
    // The erase handler is empty because Draw fills the whole area itself; erasing first would
    // only cause flicker.
    Bind(wxEVT_ERASE_BACKGROUND, &zrColourSwatch::OnEraseBackground, this);
    Bind(wxEVT_LEFT_DOWN, &zrColourSwatch::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &zrColourSwatch::OnLeftDoubleClick, this);
    Bind(wxEVT_KEY_DOWN, &zrColourSwatch::OnKeyDown, this);
}

wxColour zrColourSwatch::LabelColour() const
{
    // Only the strongest component counts: (0, 0, 255) gets black text, (176, 0, 0) gets white.
    const int top = std::max({colour_.Red(), colour_.Green(), colour_.Blue()});
    return top >= 180 ? *wxBLACK : *wxWHITE;
}

void zrColourSwatch::Draw(wxDC& dc) const
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour_));
    if (label_.empty()) {
        dc.DrawRectangle(0, 0, 32, 26);
        return;
    }
    dc.DrawRectangle(0, 0, 74, 26);
    dc.SetFont(wxFont(9, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false));
    dc.SetTextForeground(LabelColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(label_, &w, &h);
    dc.DrawText(label_, (74 - w) / 2 - 2, (26 - h) / 2 - 2);
}

void zrColourSwatch::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
}

void zrColourSwatch::OnLeftDown(wxMouseEvent&) { dialog_->SetSelectedSwatch(index_); }

void zrColourSwatch::OnLeftDoubleClick(wxMouseEvent&)
{
    // Selects before closing, so that GetColour returns this swatch once the modal loop has ended.
    dialog_->SetSelectedSwatch(index_);
    dialog_->EndModal(wxID_OK);
}

void zrColourSwatch::OnKeyDown(wxKeyEvent& e)
{
    // Enter accepts the current selection and the arrows move it; other keys are skipped so that
    // normal processing still sees them.
    const int k = e.GetKeyCode();
    if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER)
        dialog_->EndModal(wxID_OK);
    else if (k == WXK_LEFT || k == WXK_UP || k == WXK_RIGHT || k == WXK_DOWN)
        dialog_->HandleArrowKey(k);
    else
        e.Skip();
}

zrColourDialog::zrColourDialog(wxWindow* parent, const wxColour& colour, const wxColour& defaultColour,
                               const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : zrSwatchGridDialog<zrColourSwatch>(parent, title, pos, size, style)
{
    // With tab traversal on, the dialog's keyboard navigation can take the arrow keys before a
    // swatch sees them.
    SetWindowStyleFlag(GetWindowStyleFlag() & ~wxTAB_TRAVERSAL);
    for (int i = 0; i < 49; ++i)
        swatches_.append(
            new zrColourSwatch(this, wxColour(kPalette[i][0], kPalette[i][1], kPalette[i][2]), i + 1, wxString()));
    // These two must follow the 49 palette swatches in this order, since DefaultIndex (50) and
    // CustomIndex (51) also serve as list positions.
    swatches_.append(new zrColourSwatch(this, defaultColour, DefaultIndex, "Default"));
    swatches_.append(new zrColourSwatch(this, *wxWHITE, CustomIndex, "Custom"));

    auto* grid = new wxBoxSizer(wxVERTICAL);
    for (int row = 0; row < 7; ++row) {
        auto* r = new wxBoxSizer(wxHORIZONTAL);
        // Row 1, column 2 gives 1 * 7 + 2 + 1 = 10, the list position of that swatch.
        for (int c = 0; c < 7; ++c) r->Add(swatches_[row * 7 + c + 1], 0, wxALL, 5);
        grid->Add(r);
    }
    auto* special = new wxBoxSizer(wxHORIZONTAL);
    special->Add(swatches_[DefaultIndex], 0, wxALL, 5);
    special->Add(swatches_[CustomIndex], 0, wxALL, 5);
    special->AddSpacer(10);
    special->Add(new wxButton(this, EditCustomId, "Edit Custom..."), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
    ok->SetDefault();
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    outer->Add(special, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    outer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizerAndFit(outer);

    // The default is tested first, so a colour that is both the default and in the palette selects
    // "Default". Otherwise the first equal palette swatch wins.
    if (colour == defaultColour) {
        selected_ = DefaultIndex;
    } else {
        for (int i = 1; i <= 49; ++i)
            if (swatches_[i]->GetColour() == colour) {
                selected_ = i;
                break;
            }
        // Relies on selected_ still being negative when no swatch matched; the colour then goes
        // into "Custom", so the dialog can return it unchanged.
        if (selected_ < 0) {
            swatches_[CustomIndex]->SetColour(colour);
            selected_ = CustomIndex;
        }
    }
    // Placement comes after the sizer has fitted the dialog, because both branches depend on its
    // final size.
    if (pos == wxDefaultPosition)
        CentreOnParent();
    else
        zrCheckWindowOnScreen(this);
    Bind(wxEVT_BUTTON, &zrColourDialog::OnEditCustom, this, EditCustomId);
}

zrColourDialog::~zrColourDialog() = default;

wxColour zrColourDialog::GetColour() const
{
    zrColourSwatch* s = GetSwatch(selected_);
    return s ? s->GetColour() : *wxWHITE;
}

// Treats the swatches as rows of seven, with Default (50) and Custom (51) as a short eighth row. A
// move that would leave the layout keeps the current swatch.
void zrColourDialog::HandleArrowKey(int keyCode)
{
    const int s = selected_, n = NumSwatches;
    if (s < 1) return;  // nothing selected: nothing to move
    int to = s;
    switch (keyCode) {
        case WXK_UP:
            // The bottom row is not aligned with the grid: Custom (51) goes up to 45 and Default
            // (50) to 43, not by the usual seven.
            if (s == n)
                to = n - 6;
            else if (s == n - 1)
                to = n - 8;
            else if (s - 7 >= 1)
                to = s - 7;
            break;
        case WXK_DOWN:
            // From the last palette row, 43 and 44 lead to Default, 45 and 46 to Custom, and 47 to
            // 49 stay put.
            if (s + 7 <= n - 2)
                to = s + 7;
            else if (s == n - 8 || s == n - 7)
                to = n - 1;
            else if (s == n - 6 || s == n - 5)
                to = n;
            break;
        case WXK_LEFT:
            // The remainder stops a move at a row's left edge: 8 and 50 stay, while 51 goes to 50.
            if ((s - 1) % 7 != 0 && s - 1 >= 1) to = s - 1;
            break;
        case WXK_RIGHT:
            // Multiples of seven end a row, so 49 does not run on to Default; 50 goes to 51, where
            // the upper bound stops it.
            if (s % 7 != 0 && s + 1 <= n) to = s + 1;
            break;
        default:
            return;
    }
    SetSelectedSwatch(to);
}

void zrColourDialog::OnEditCustom(wxCommandEvent&)
{
    wxColour c = swatches_[CustomIndex]->GetColour();
    if (!systemColourDialog(this, GetPosition() + wxPoint(8, 8), c)) return;
    swatches_[CustomIndex]->SetColour(c);
    swatches_[CustomIndex]->Refresh();
}
