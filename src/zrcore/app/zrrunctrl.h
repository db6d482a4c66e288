// The two small tool-bar windows: the run indicator (a turning gear that
// kills the running calculation when clicked) and the warnings indicator
// (lights up while warnings are pending, shows the Warnings page when
// clicked).
#ifndef ZRCORE_APP_ZRRUNCTRL_H
#define ZRCORE_APP_ZRRUNCTRL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/control.h>

#include "zrcore/base/zrgeom.h"

class zrRunGadget {
public:
    zrRunGadget();
    ~zrRunGadget();
    // Gadgets are never copied: a copy would share the owned brush.
    zrRunGadget(const zrRunGadget&) = delete;
    zrRunGadget& operator=(const zrRunGadget&) = delete;

    void Init(wxWindow* window, RectT<int>& background, RectT<int>& bitmapPlace, bool withBitmaps);
    void DoPaint(int withBackground);
    void DoPaint(wxDC* dc, int withBackground);
    // A calculation's start clears the Warnings page; work that is no
    // calculation (a project opened, saved or closed) keeps its warnings.
    void Start(bool calculation = true);
    void Stop();
    void Percent(int percent);
    void Click();
    void Spin();
    bool IsRunning() const { return mRunning; }
    int getPercent() const { return mPercent; }
    int getFrame() const { return mFrame; }

private:
    void Paint(wxDC& dc, int withBackground);
    void Repaint(int withBackground);

    int mPercent = 100;
    bool mRunning = false;
    RectT<int> mBackground;
    RectT<int> mBitmapPlace;
    wxWindow* mWindow = nullptr;
    wxBrush* mBrush;
    wxBitmap mFrames[4];
    int mFrame = 0;
    bool mBitmapsEnabled = true;
};

class zrRunCtrl : public wxControl {
public:
    zrRunCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    zrRunGadget& GetRunGadget() { return mGadget; }
    void Start(bool calculation = true) { mGadget.Start(calculation); }
    void Stop() { mGadget.Stop(); }
    void Percent(int p) { mGadget.Percent(p); }
    void Click() { mGadget.Click(); }
    void Spin() { mGadget.Spin(); }
    // The kill function: error 503 "Kill pressed\n" while a run is shown.
    void Kill();

private:
    void OnPaint(wxPaintEvent& e);
    void OnLeftClick(wxMouseEvent& e);
    zrRunGadget mGadget;
    wxDECLARE_EVENT_TABLE();
};

class zrWarnSignal : public wxControl {
public:
    zrWarnSignal(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    ~zrWarnSignal() override;
    void ShowWarnSignal();
    void HideWarnSignal();
    bool IsWarningShown() const { return mShown; }
    void DoPaint();
    void DoPaint(wxDC* dc);
    void Clicked();

private:
    void OnPaint(wxPaintEvent& e);
    void OnLeftClick(wxMouseEvent& e);
    bool mShown = false;
    wxBitmap* mWarn;
    wxBitmap* mQuiet;
    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
