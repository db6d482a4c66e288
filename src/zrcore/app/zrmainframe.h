// The application's top-level window, the logo window in its middle, the
// notebook class of the message pages, and the line-printing hook through
// which the core's printed lines reach those pages.
#ifndef ZRCORE_APP_ZRMAINFRAME_H
#define ZRCORE_APP_ZRMAINFRAME_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sashwin.h>

class zrMainFrame : public wxFrame {
public:
    zrMainFrame(wxFrame* parent, int id, const wxString& title, long style);
    ~zrMainFrame() override;

    void OnUpdateDisable(wxUpdateUIEvent& e) { e.Enable(false); }
    // Lays the frame out around the main window and keeps the gauge and the
    // indicators in place.
    void Relayout();

    // While a calculation runs, a close is only recorded; it completes once
    // the calculation has unwound (no window it uses is freed under it).
    bool IsClosePending() const { return mClosePending; }

private:
    void OnCloseWindow(wxCloseEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnSashDragProjectWindow(wxSashEvent& e);
    void OnIdle(wxIdleEvent& e);
    void OnActivate(wxActivateEvent& e);
    void OnCut(wxCommandEvent& e);
    void OnCopy(wxCommandEvent& e);
    void OnPaste(wxCommandEvent& e);
    void OnDelete(wxCommandEvent& e);
    void OnUpdateCut(wxUpdateUIEvent& e);
    void OnUpdateCopy(wxUpdateUIEvent& e);
    void OnUpdatePaste(wxUpdateUIEvent& e);
    void StoreLayout();

    bool mClosePending = false;
    bool mCloseForced = false;  // the recorded close may not be refused
    wxDECLARE_EVENT_TABLE();
};

class zrLogoWindow : public wxWindow {
public:
    zrLogoWindow(const wxBitmap& logo, wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    void SetLogoBitmap(const wxBitmap& b) { mLogo = b; }
    const wxBitmap& GetLogoBitmap() const { return mLogo; }
    void SetBackgroundBitmap(const wxBitmap& b) { mBackground = b; }
    void SetTiled(bool on) { mTiled = on; }
    bool GetTiled() const { return mTiled; }
    static bool CentreBitmap(wxRect& rect, wxDC& dc, wxBitmap& bitmap);
    // Number of completed paints (a repaint while a calculation runs shows
    // that the GUI stays alive).
    long getPaintCount() const { return mPaints; }

private:
    void OnPaint(wxPaintEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnEraseBackground(wxEraseEvent& e) { e.Skip(); }
    wxBitmap mLogo;
    wxBitmap mBackground;
    bool mTiled = false;
    long mPaints = 0;
    wxDECLARE_EVENT_TABLE();
};

class zrNotebook : public wxNotebook {
public:
    zrNotebook(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name)
        : wxNotebook(parent, id, pos, size, style, name)
    {}
};

// The line hook given to InitialiseZRUtils: kind 1 a warning, else a message.
void printLineHookGUI(int isWarning, const char* text);

ZRCORE_API_END
#endif
