#include "zrcore/app/zrmainframe.h"

#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/laywin.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrblockeditor.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrtreectrl.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/app/zrsashlayout.h"
#include "zrcore/base/zrerror.h"

// clang-format off
wxBEGIN_EVENT_TABLE(zrMainFrame, wxFrame)
    EVT_CLOSE(zrMainFrame::OnCloseWindow)
    EVT_SIZE(zrMainFrame::OnSize)
    EVT_SASH_DRAGGED(ZRID_PROJECT_SASH, zrMainFrame::OnSashDragProjectWindow)
    EVT_SASH_DRAGGED(ZRID_CMDLINE_SASH, zrMainFrame::OnSashDragProjectWindow)
    EVT_IDLE(zrMainFrame::OnIdle)
    EVT_ACTIVATE(zrMainFrame::OnActivate)
    EVT_MENU(ZRID_CUT, zrMainFrame::OnCut)
    EVT_MENU(ZRID_COPY, zrMainFrame::OnCopy)
    EVT_MENU(ZRID_PASTE, zrMainFrame::OnPaste)
    EVT_MENU(ZRID_DELETE, zrMainFrame::OnDelete)
    EVT_UPDATE_UI(ZRID_CUT, zrMainFrame::OnUpdateCut)
    EVT_UPDATE_UI(ZRID_COPY, zrMainFrame::OnUpdateCopy)
    EVT_UPDATE_UI(ZRID_PASTE, zrMainFrame::OnUpdatePaste)
    EVT_UPDATE_UI(ZRID_DELETE, zrMainFrame::OnUpdateCut)
wxEND_EVENT_TABLE()
    // clang-format on

    zrMainFrame::zrMainFrame(wxFrame* parent, int id, const wxString& title, long style)
    : wxFrame(parent, id, title, wxPoint(zrApp::getInstance()->mainX, zrApp::getInstance()->mainY),
              wxSize(zrApp::getInstance()->mainWidth, zrApp::getInstance()->mainHeight), style)
{
    zrApp* app = zrApp::getInstance();
    wxToolBar* bar = CreateToolBar(wxNO_BORDER | wxTB_HORIZONTAL | wxTB_FLAT, wxID_ANY);
    bar->SetToolBitmapSize(wxSize(16, 16));
    app->InitToolBar(bar);
    SetMenuBar(app->CreateMenuBar());
    app->UpdateRecentFilesEntries(app->getFileMenu());
    CreateStatusBar(2, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0);
    app->CreateWindows(this);
    if (!app->mainSizeKept) zrFitFirstSize(this, 0.6, 0.75);
    zrKeepOnScreen(this);
    wxLayoutAlgorithm().LayoutFrame(this, app->getMainWindow());
}

zrMainFrame::~zrMainFrame()
{
    zrApp* app = zrApp::getInstance();
    if (app && app->getMainFrame() == this) app->ForgetMainFrame();
}

void zrMainFrame::Relayout()
{
    zrApp* app = zrApp::getInstance();
    if (!app) return;
    wxLayoutAlgorithm().LayoutFrame(this, app->getMainWindow());
    wxGauge* g = app->getProgressGauge();
    if (g && g->IsShown() && GetStatusBar()) {
        wxRect r;
        GetStatusBar()->GetFieldRect(0, r);
        g->SetSize(r);
    }
    // Indicators that are controls of the tool bar are placed by it.
    wxToolBar* bar = GetToolBar();
    const int cw = GetClientSize().GetWidth();
    zrRunCtrl* rc = app->getRunCtrl();
    if (rc && bar && bar->FindControl(rc->GetId())) return;
    if (rc && rc->IsShown()) rc->Move(cw - rc->GetSize().GetWidth() - 2, rc->GetPosition().y);
    if (zrWarnSignal* ws = app->getWarnSignal()) {
        int x = cw - ws->GetSize().GetWidth() - 2;
        if (rc) x -= rc->GetSize().GetWidth() + 2;
        ws->Move(x, ws->GetPosition().y);
    }
}

void zrMainFrame::OnSize(wxSizeEvent&) { Relayout(); }

void zrMainFrame::OnSashDragProjectWindow(wxSashEvent& e)
{
    zrApp* app = zrApp::getInstance();
    wxSashLayoutWindow* w = e.GetId() == ZRID_PROJECT_SASH ? app->getProjectSashWindow() : app->getCmdlineSashWindow();
    wxNewSashLayoutWindow* pane = dynamic_cast<wxNewSashLayoutWindow*>(w);
    if (!pane || e.GetDragStatus() == wxSASH_STATUS_OUT_OF_RANGE) return;
    pane->HandleSashDrag(e);
    Relayout();
}

void zrMainFrame::OnIdle(wxIdleEvent& e)
{
    zrProjectNode* node = nullptr;
    if (zrTakePendingToolBarNode(node)) zrApp::getInstance()->UpdateToolBar(node);
    // A close asked for during a calculation completes once it unwound.
    if (mClosePending && running == 0) {
        mClosePending = false;
        const bool forced = mCloseForced;
        mCloseForced = false;
        Close(forced);
    }
    e.Skip();
}

void zrMainFrame::OnActivate(wxActivateEvent& e)
{
    zrApp* app = zrApp::getInstance();
    // Keys typed into the main window go to the command pane's prompt unless
    // the user put the focus elsewhere in it (a click into the tree): typing
    // must not land in the tree, which opens what its letters select.
    wxWindow* focus = wxWindow::FindFocus();
    const bool inside = focus && wxGetTopLevelParent(focus) == this;
    if (e.GetActive() && app && !inside) {
        if (wxWindow* cmd = app->getCmdlineWindow(); cmd && cmd->IsShownOnScreen()) {
            cmd->SetFocus();
        } else if (wxNotebook* nb = app->getNotebookWindow()) {
            if (nb->GetSelection() != wxNOT_FOUND && nb->GetCurrentPage()) nb->GetCurrentPage()->SetFocus();
        }
    }
    e.Skip();
}

// The Edit commands act on the project tree's selection; the tree-view
// manager decides what the selection allows. Without it they do nothing.
namespace {
zrTreeViewManager* EditTarget() { return zrApp::getInstance() ? zrApp::getInstance()->getTreeViewManager() : nullptr; }
}  // namespace

void zrMainFrame::OnCut(wxCommandEvent& e)
{
    if (zrTreeViewManager* m = EditTarget()) m->OnCut(e);
}
void zrMainFrame::OnCopy(wxCommandEvent& e)
{
    if (zrTreeViewManager* m = EditTarget()) m->OnCopy(e);
}
void zrMainFrame::OnPaste(wxCommandEvent& e)
{
    if (zrTreeViewManager* m = EditTarget()) m->OnPaste(e);
}
void zrMainFrame::OnDelete(wxCommandEvent& e)
{
    if (zrTreeViewManager* m = EditTarget()) m->OnDelete(e);
}

// Delete is enabled exactly when Cut is.
void zrMainFrame::OnUpdateCut(wxUpdateUIEvent& e)
{
    if (zrTreeViewManager* m = EditTarget())
        m->OnUpdateCut(e);
    else
        e.Enable(false);
}
void zrMainFrame::OnUpdateCopy(wxUpdateUIEvent& e)
{
    if (zrTreeViewManager* m = EditTarget())
        m->OnUpdateCopy(e);
    else
        e.Enable(false);
}
void zrMainFrame::OnUpdatePaste(wxUpdateUIEvent& e)
{
    if (zrTreeViewManager* m = EditTarget())
        m->OnUpdatePaste(e);
    else
        e.Enable(false);
}

void zrMainFrame::StoreLayout()
{
    zrApp* app = zrApp::getInstance();
    const wxPoint p = GetPosition();
    app->mainX = p.x;
    app->mainY = p.y;
    if (!IsIconized() && !IsMaximized()) {
        const wxSize s = GetSize();
        app->mainWidth = s.GetWidth();
        app->mainHeight = s.GetHeight();
    }
    if (wxSashLayoutWindow* w = app->getProjectSashWindow()) {
        app->projectWindowWidth = w->GetSize().GetWidth();
        app->projectWindowHeight = w->GetSize().GetHeight();
        app->projectWindowAlign = int(w->GetAlignment());
        app->projectWindowShown = w->IsShown() ? 1 : 0;
    }
    if (wxSashLayoutWindow* w = app->getCmdlineSashWindow()) {
        app->cmdlineWindowWidth = w->GetSize().GetWidth();
        app->cmdlineWindowHeight = w->GetSize().GetHeight();
        app->cmdlineWindowAlign = int(w->GetAlignment());
        app->cmdlineWindowShown = w->IsShown() ? 1 : 0;
    }
}

void zrMainFrame::OnCloseWindow(wxCloseEvent& e)
{
    if (running != 0) {
        if (e.CanVeto()) {
            const int a = zrMessageBox(
                "A calculation is in progress.\n\nAre you sure you want to abort the calculation and exit the "
                "application?",
                GetTitle(), wxOK | wxCANCEL | wxICON_EXCLAMATION | wxCENTRE, this);
            if (a != wxOK) {
                e.Veto();
                return;
            }
        }
        // The calculation unwinds on 503; the windows it uses stay until it
        // has, and the close goes on at the next idle time after that, with
        // the save question for changed projects unless it was forced.
        zrerr().set(503, "Application exited");
        mClosePending = true;
        mCloseForced = mCloseForced || !e.CanVeto();
        if (e.CanVeto()) e.Veto();
        return;
    }
    // No calculation runs: an error still pending belongs to an earlier
    // command that has ended (and reported it), not to this exit; left, it
    // would be taken for a failed save and cancel the exit.
    if (zrerr()) zrerr().reset();
    if (e.CanVeto() && zrProjectManager::getProjectManager() && !CanClose(zrProjectManager::getProjectManager())) {
        e.Veto();
        return;
    }
    Raise();
    zrGlobalBlockEditorFrame::CloseFrame();
    StoreLayout();
    zrApp* app = zrApp::getInstance();
    if (app->getTreeViewManager()) app->getTreeViewManager()->ClearAllViews();
    if (app->getNodeViewManager()) app->getNodeViewManager()->ClearAllViews();
    Destroy();
}

// ---------------------------------------------------------------- logo window

wxBEGIN_EVENT_TABLE(zrLogoWindow, wxWindow) EVT_PAINT(zrLogoWindow::OnPaint) EVT_SIZE(zrLogoWindow::OnSize)
    EVT_ERASE_BACKGROUND(zrLogoWindow::OnEraseBackground) wxEND_EVENT_TABLE()

        zrLogoWindow::zrLogoWindow(const wxBitmap& logo, wxWindow* parent, int id, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxWindow(parent, id, pos, size, style, wxPanelNameStr), mLogo(logo)
{
    SetBackgroundColour(*wxWHITE);
}

bool zrLogoWindow::CentreBitmap(wxRect& rect, wxDC& dc, wxBitmap& bitmap)
{
    int x = (rect.width - bitmap.GetWidth()) / 2, y = (rect.height - bitmap.GetHeight()) / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    dc.DrawBitmap(bitmap, rect.x + x, rect.y + y, true);
    return true;
}

void zrLogoWindow::OnSize(wxSizeEvent&) { Refresh(true); }

void zrLogoWindow::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize full = GetSize();
    wxRect r(0, 0, full.GetWidth(), full.GetHeight());
    if (mBackground.IsOk()) zrApp::getInstance()->TileBitmap(r, dc, mBackground);
    if (mLogo.IsOk()) {
        if (!mLogo.GetMask()) mLogo.SetMask(new wxMask(mLogo, wxColour(255, 0, 0)));
        if (mTiled)
            zrApp::getInstance()->TileBitmap(r, dc, mLogo);
        else
            CentreBitmap(r, dc, mLogo);
    }
    ++mPaints;
}

void printLineHookGUI(int isWarning, const char* text)
{
    zrApp* app = zrApp::getInstance();
    if (!app || !text) return;
    const ZRString t(text);
    if (isWarning)
        app->PrintWarning(t);
    else
        app->PrintMessage(t);
}
