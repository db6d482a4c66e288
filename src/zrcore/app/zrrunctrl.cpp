/*
 * Draws the run indicator and the warnings indicator and turns clicks on them into actions. The
 * methods that change what is shown set the fields first and then force a repaint, and the paint
 * handlers draw whatever the fields hold. The gear's frame 0 is the picture at rest, set by Stop,
 * while Click takes it through frames 1 to 3. A click on the gear sets an error only while a run
 * is shown; a click on the other picture opens the warnings and puts the light out.
 */
#include "zrcore/app/zrrunctrl.h"

#include <wx/dcclient.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"

namespace {
// The pictures' background colour, transparent when drawn.
const wxColour& MaskGrey()
{
    static const wxColour c(192, 192, 192);
    return c;
}
}  // namespace

zrRunGadget::zrRunGadget() : mBrush(new wxBrush(wxColour("DARK GREY"), wxBRUSHSTYLE_SOLID)) {}

zrRunGadget::~zrRunGadget() { delete mBrush; }

// Both rectangles are copied, so the caller's may go out of scope. Without bitmaps no frames are
// loaded and Paint draws the background alone.
void zrRunGadget::Init(wxWindow* window, RectT<int>& background, RectT<int>& bitmapPlace, bool withBitmaps)
{
    mWindow = window;
    mBackground = background;
    mBitmapPlace = bitmapPlace;
    mBitmapsEnabled = withBitmaps;
    if (!withBitmaps) return;
    static const char* const names[4] = {"IDB_GEAR0", "IDB_GEAR1", "IDB_GEAR2", "IDB_GEAR3"};
    for (int i = 0; i < 4; ++i) mFrames[i] = zrGetMaskedBitmap(names[i], &MaskGrey(), zrCoreModule());
}

void zrRunGadget::Paint(wxDC& dc, int withBackground)
{
    if (withBackground && mBackground.Width() > 0 && mBackground.Height() > 0) {
        dc.SetBrush(*mBrush);
        dc.SetPen(*wxTRANSPARENT_PEN);
        // y1 may be the larger of the two, so the smaller is taken as the top.
        dc.DrawRectangle(mBackground.x1, std::min(mBackground.y1, mBackground.y2), mBackground.Width(),
                         mBackground.Height());
    }
    if (mBitmapsEnabled && mFrames[mFrame].IsOk())
        dc.DrawBitmap(mFrames[mFrame], mBitmapPlace.x1, mBitmapPlace.y1, true);
}

// GTK 3 draws only inside paint events: a repaint is a refresh that is
// carried out at once.
void zrRunGadget::Repaint(int)
{
    if (!mWindow) return;
    mWindow->Refresh();
    mWindow->Update();
}

void zrRunGadget::DoPaint(int withBackground) { Repaint(withBackground); }

void zrRunGadget::DoPaint(wxDC* dc, int withBackground)
{
    if (dc) Paint(*dc, withBackground);
}

void zrRunGadget::Start(bool calculation)
{
    if (zrApp* app = zrApp::getInstance(); app && calculation) app->ClearWarnings();
    mPercent = 0;
    mFrame = 1;
    mRunning = true;
    Repaint(1);
}

void zrRunGadget::Stop()
{
    mRunning = false;
    mFrame = 0;
    mPercent = 100;
    Repaint(1);
}

void zrRunGadget::Percent(int percent)
{
    mPercent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    Repaint(0);
}

void zrRunGadget::Click()
{
    // From 0 the steps are 1, 2, 3, 1: the rest picture comes back only with Stop.
    mFrame = mFrame >= 3 ? 1 : mFrame + 1;
    Repaint(0);
}

void zrRunGadget::Spin()
{
    // Each step repaints at once, so this returns after 100 redraws. That is one step more than 33
    // full rounds, so from frame 1 it ends on 2.
    for (int i = 0; i < 100; ++i) Click();
}

wxBEGIN_EVENT_TABLE(zrRunCtrl, wxControl) EVT_PAINT(zrRunCtrl::OnPaint) EVT_LEFT_DOWN(zrRunCtrl::OnLeftClick)
    wxEND_EVENT_TABLE()

        zrRunCtrl::zrRunCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxControl(parent, id, pos, size == wxDefaultSize ? wxSize(20, 20) : size, style | wxBORDER_NONE)
{
    RectT<int> bg, place;
    mGadget.Init(this, bg, place, true);
}

void zrRunCtrl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    mGadget.DoPaint(&dc, 1);
}

void zrRunCtrl::Kill()
{
    // Setting the error is all that happens here; the gear stays in its running state until Stop.
    if (mGadget.IsRunning()) zrerr().set(503, "Kill pressed\n");
}

void zrRunCtrl::OnLeftClick(wxMouseEvent&) { Kill(); }

wxBEGIN_EVENT_TABLE(zrWarnSignal, wxControl) EVT_PAINT(zrWarnSignal::OnPaint) EVT_LEFT_DOWN(zrWarnSignal::OnLeftClick)
    wxEND_EVENT_TABLE()

        zrWarnSignal::zrWarnSignal(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxControl(parent, id, pos, size, style | wxBORDER_NONE),
      mWarn(new wxBitmap(zrGetMaskedBitmap("IDB_warn_signal", &MaskGrey(), zrCoreModule()))),
      mQuiet(new wxBitmap(zrGetMaskedBitmap("IDB_warn_signal_hidden", &MaskGrey(), zrCoreModule())))
{}

zrWarnSignal::~zrWarnSignal()
{
    delete mWarn;
    delete mQuiet;
}

void zrWarnSignal::ShowWarnSignal()
{
    // A repeated call returns before the forced repaint.
    if (mShown) return;
    mShown = true;
    DoPaint();
}

void zrWarnSignal::HideWarnSignal()
{
    if (!mShown) return;
    mShown = false;
    DoPaint();
}

void zrWarnSignal::DoPaint()
{
    Refresh();
    Update();
}

void zrWarnSignal::DoPaint(wxDC* dc)
{
    const wxBitmap* b = mShown ? mWarn : mQuiet;
    if (dc && b->IsOk()) dc->DrawBitmap(*b, 0, 0, true);
}

void zrWarnSignal::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    DoPaint(&dc);
}

void zrWarnSignal::Clicked()
{
    // Clicked while the light is off, it still shows the warnings; only the repaint is skipped.
    if (zrApp* app = zrApp::getInstance()) app->ShowWarnings();
    HideWarnSignal();
}

void zrWarnSignal::OnLeftClick(wxMouseEvent&) { Clicked(); }
