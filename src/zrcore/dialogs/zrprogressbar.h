// A flat progress bar that fills the completed fraction of its width with
// one colour and the rest with another, painting its whole client area
// itself (no background erase, so no flicker); and the borderless splash
// window that shows a bitmap while the program starts.
#ifndef ZRCORE_DIALOGS_ZRPROGRESSBAR_H
#define ZRCORE_DIALOGS_ZRPROGRESSBAR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/brush.h>
#include <wx/dialog.h>
#include <wx/window.h>

class ZRProgressBar : public wxWindow {
public:
    ZRProgressBar(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  int style = 0);

    int GetRange() const { return mRange; }
    int GetValue() const { return mValue; }
    // Always repaints the whole bar.
    void SetRange(int range);
    // Repaints only when the filled width changes, so that many small steps
    // cost nothing.
    void SetValue(int value);
    void SetCompletedColour(const wxColour& colour);
    void SetUncompletedColour(const wxColour& colour);
    // Width in pixels of the completed part as last computed.
    int GetFilledWidth() const { return mFilled; }

    void OnPaint(wxPaintEvent& event);
    // Draws the bar as the paint handler does, into any device context.
    void Draw(wxDC& dc) const;
    void OnEraseBackground(wxEraseEvent& event);

protected:
    void RecalcPixels();

private:
    int mRange = 0;
    int mValue = 0;
    int mFilled = 0;
    wxBrush mUncompleted;
    wxBrush mCompleted;

    wxDECLARE_EVENT_TABLE();
};

// Shown at once on construction (centred, raised by a sixteenth of the
// screen height, shifted by xShift and yShift bitmap widths and heights);
// gone when it is destroyed.  The bitmap comes from the current resource
// module.
class zrSplashWindow : public wxDialog {
public:
    zrSplashWindow(wxString bitmapName, double xShift, double yShift);
    ~zrSplashWindow() override;
};

ZRCORE_API_END
#endif
