/*
 * Draws a two-colour progress bar and shows a splash bitmap during start-up. The bar's setters
 * change the range or value, RecalcPixels turns these into a width in pixels, and Draw paints from
 * that stored width alone. The splash does all its work in the constructor and needs no event loop
 * of its own.
 */
#include "zrcore/dialogs/zrprogressbar.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/statbmp.h>

#include "zrcore/app/zrdeferdestroy.h"
#include "zrcore/app/zrresource.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ZRProgressBar, wxWindow)
    EVT_PAINT(ZRProgressBar::OnPaint)
    EVT_ERASE_BACKGROUND(ZRProgressBar::OnEraseBackground)
wxEND_EVENT_TABLE()
    // clang-format on

    ZRProgressBar::ZRProgressBar(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, int style)
    : mUncompleted(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)), mCompleted(wxColour(8, 36, 107))
{
    // Painted completely by OnPaint: the toolkit erases nothing.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The base was built with its default constructor, so the window comes into being here, after
    // the background style: some platforms need the style before creation.
    Create(parent, id, pos, size, style, wxPanelNameStr);
}

void ZRProgressBar::RecalcPixels()
{
    const int width = GetClientSize().GetWidth();
    // A range of 0 is caught before the division. Otherwise the width is cut to whole pixels: 30
    // of 120 in a 200-pixel bar fills 50, and 1 of 3 fills 66. A value at or above the range fills
    // the bar.
    if (mRange == 0 || mValue <= 0)
        mFilled = 0;
    else if (mValue < mRange)
        mFilled = static_cast<int>(static_cast<double>(mValue) / mRange * width);
    else
        mFilled = width;
}

void ZRProgressBar::SetRange(int range)
{
    mRange = range;
    RecalcPixels();
    Refresh(false);
}

void ZRProgressBar::SetValue(int value)
{
    mValue = value;
    const int before = mFilled;
    RecalcPixels();
    // With a range of 1000 and 100 pixels, the values 501 to 509 all give 50, so no repaint is
    // asked for.
    if (mFilled != before) Refresh(false);
}

void ZRProgressBar::SetCompletedColour(const wxColour& colour)
{
    mCompleted.SetColour(colour);
    Refresh(false);
}

void ZRProgressBar::SetUncompletedColour(const wxColour& colour)
{
    mUncompleted.SetColour(colour);
    Refresh(false);
}

void ZRProgressBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void ZRProgressBar::Draw(wxDC& dc) const
{
    const wxSize s = GetClientSize();
    // A pen would outline both rectangles and show a seam where they meet.
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (mFilled > 0) {
        dc.SetBrush(mCompleted);
        dc.DrawRectangle(0, 0, mFilled, s.GetHeight());
    }
    if (mFilled < s.GetWidth()) {
        dc.SetBrush(mUncompleted);
        dc.DrawRectangle(mFilled, 0, s.GetWidth() - mFilled, s.GetHeight());
    }
}

// Handling the event without Skip keeps the default erase from running.
void ZRProgressBar::OnEraseBackground(wxEraseEvent&) {}

// ---------------------------------------------------------------- splash

zrSplashWindow::zrSplashWindow(wxString bitmapName, double xShift, double yShift)
    : wxDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0)
{
    const wxBitmap bitmap = zrGetBitmap(bitmapName.utf8_str(), nullptr);
    // The static bitmap is a child of the dialog, which destroys it. A bitmap that could not be
    // loaded leaves an empty window of size 0 x 0.
    new wxStaticBitmap(this, wxID_ANY, bitmap.IsOk() ? bitmap : wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    const int w = bitmap.IsOk() ? bitmap.GetWidth() : 0;
    const int h = bitmap.IsOk() ? bitmap.GetHeight() : 0;
    SetClientSize(w, h);
    Centre(wxBOTH);
    const wxPoint at = GetPosition();
    const int screenHeight = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    const int x = static_cast<int>(at.x + w * xShift);
    // On a screen 1080 high the window rises by 67 pixels (whole division); with h = 400 and
    // yShift = 0.5 it then moves down by 200.
    const int y = static_cast<int>(at.y - screenHeight / 16 + h * yShift);
    Move(x, y);
    Show();
    // The program may be busy long after this, so painting is forced now and pending events are
    // handled once.
    Update();
    if (wxTheApp) {
        const zrPumpScope pump;
        wxTheApp->Yield(true);
    }
}

zrSplashWindow::~zrSplashWindow() = default;
