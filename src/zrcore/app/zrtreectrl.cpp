#include "zrcore/app/zrtreectrl.h"

#include <wx/accel.h>
#include <wx/weakref.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/project/zrprojnode.h"

namespace {

// The tree whose selection the main frame's idle handler puts into the
// tool bar.  The node itself is looked up then, from the selection: a node
// kept from the selection event may be deleted before the idle event comes
// (a project closed at once), and its tool bar then read freed memory.
wxWeakRef<wxTreeCtrl> s_pendingTree;
bool s_toolBarPending = false;

zrTNView* ViewOf(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    if (!item.IsOk()) return nullptr;
    zrTreeItemData* d = dynamic_cast<zrTreeItemData*>(tree->GetItemData(item));
    return d ? d->getTNView() : nullptr;
}

}  // namespace

bool zrTakePendingToolBarNode(zrProjectNode*& node)
{
    if (!s_toolBarPending) return false;
    s_toolBarPending = false;
    wxTreeCtrl* tree = s_pendingTree;
    s_pendingTree = nullptr;
    if (!tree) return false;
    zrTNView* v = ViewOf(tree, tree->GetSelection());
    node = v ? v->getProjectNode() : nullptr;
    return true;
}

wxIMPLEMENT_CLASS(zrTreeCtrl, wxTreeCtrl);

// clang-format off
wxBEGIN_EVENT_TABLE(zrTreeCtrl, wxTreeCtrl)
    EVT_TREE_SEL_CHANGED(1051, zrTreeCtrl::OnSelChanged)
    EVT_RIGHT_DOWN(zrTreeCtrl::OnRightDown)
    EVT_LEFT_DOWN(zrTreeCtrl::OnLeftDown)
    EVT_LEFT_DCLICK(zrTreeCtrl::OnLeftDoubleClick)
    EVT_KEY_DOWN(zrTreeCtrl::OnKeyEvent)
    EVT_KEY_UP(zrTreeCtrl::OnKeyEvent)
    EVT_CHAR(zrTreeCtrl::OnKeyEvent)
wxEND_EVENT_TABLE()
    // clang-format on

    zrTreeCtrl::zrTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style), m_treeViewManager(zrTreeViewManager::getTreeViewManager())
{
    wxAcceleratorEntry entries[13];
    entries[0].Set(wxACCEL_CTRL, 'N', ZRID_NEWPROJECT);
    entries[1].Set(wxACCEL_CTRL, 'O', ZRID_OPENPROJECT);
    entries[2].Set(wxACCEL_CTRL, 'S', ZRID_SAVEPROJECT);
    entries[3].Set(wxACCEL_CTRL, 'W', ZRID_CLOSEPROJECT);
    entries[4].Set(wxACCEL_ALT, 'X', wxID_EXIT);
    entries[5].Set(wxACCEL_ALT, WXK_RETURN, ZRID_SHOW);
    entries[6].Set(wxACCEL_NORMAL, WXK_RETURN, ZRID_SHOW);
    entries[7].Set(wxACCEL_ALT, 'T', ZRID_SHOWASTEXT);
    entries[8].Set(wxACCEL_CTRL, 'R', ZRID_RENAME);
    entries[9].Set(wxACCEL_CTRL, 'X', wxID_CUT);
    entries[10].Set(wxACCEL_CTRL, 'C', wxID_COPY);
    entries[11].Set(wxACCEL_CTRL, 'V', wxID_PASTE);
    entries[12].Set(wxACCEL_NORMAL, WXK_DELETE, wxID_CLEAR);
    wxAcceleratorTable table(13, entries);
    SetAcceleratorTable(table);
}

zrTreeCtrl::~zrTreeCtrl()
{
    if (m_treeViewManager && m_treeViewManager == zrTreeViewManager::getTreeViewManager() &&
        m_treeViewManager->getProjectTreeCtrl() == this)
        m_treeViewManager->setProjectTreeCtrl(nullptr);
}

bool zrTreeCtrl::ProcessEvent(wxEvent& event)
{
    // The manager's command handlers serve the menu and the shortcuts; a
    // calculation in progress refuses every command of the tree.  The menu
    // reaches the window with the focus first: the other commands (Exit,
    // which asks about the calculation) go on past the manager to the
    // frame and the application.
    if (m_treeViewManager && event.IsCommandEvent() && event.GetEventType() == wxEVT_MENU && running)
        return wxTreeCtrl::ProcessEvent(event);
    if (m_treeViewManager && m_treeViewManager->ProcessEvent(event)) return true;
    return wxTreeCtrl::ProcessEvent(event);
}

void zrTreeCtrl::OnSelChanged(wxTreeEvent& event)
{
    zrTNView* v = ViewOf(this, event.GetItem());
    if (v) {
        s_pendingTree = this;
        s_toolBarPending = true;
        v->setNoDisplay(false);
    }
    event.Skip();
}

void zrTreeCtrl::OnRightDown(wxMouseEvent& event)
{
    if (running) return;
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    const int on = wxTREE_HITTEST_ONITEMBUTTON | wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMINDENT |
                   wxTREE_HITTEST_ONITEMLABEL;
    if (item.IsOk() && (flags & on))
        if (zrTNView* v = ViewOf(this, item)) v->OnRightClick(event.GetPosition());
}

void zrTreeCtrl::OnLeftDown(wxMouseEvent& event)
{
    if (running) return;
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    const int on = wxTREE_HITTEST_ONITEMBUTTON | wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMINDENT |
                   wxTREE_HITTEST_ONITEMLABEL;
    if (item.IsOk() && (flags & on))
        if (zrTNView* v = ViewOf(this, item)) v->OnLeftClick(event.GetPosition());
    event.Skip();
}

void zrTreeCtrl::OnLeftDoubleClick(wxMouseEvent& event)
{
    if (running) return;
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    const int on = wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMINDENT | wxTREE_HITTEST_ONITEMLABEL;
    if (item.IsOk() && (flags & on)) {
        zrTNView* v = ViewOf(this, item);
        if (v && v->getProjectNode() && v->getProjectNode()->CanEnShow()) {
            v->Display();
            return;
        }
    }
    event.Skip();
}

void zrTreeCtrl::OnKeyEvent(wxKeyEvent& event)
{
    // A calculation in progress refuses the tree's own keys, but not the
    // window's: F10 and Alt with a menu's letter go on to the menu bar,
    // whose File > Exit program asks about the calculation.  Taken here,
    // F10 opened no menu and the keys meant for the menu fell on the tree.
    if (running) {
        if ((event.GetKeyCode() == WXK_F10 && !event.ShiftDown()) || event.AltDown()) event.Skip();
        return;
    }
    // What the user types into the main window is a command: a character
    // typed while the tree has the focus goes to the command pane's prompt
    // (and the focus with it), not to the tree's search by name, where the
    // Return that ends the command would open whatever item it found.
    // Arrows, Return alone and shortcuts stay with the tree.
    if (event.GetEventType() == wxEVT_CHAR && !event.HasAnyModifiers()) {
        const wxChar ch = event.GetUnicodeKey();
        zrApp* app = zrApp::getInstance();
        ZrCommandInputCtrl* cmd = app ? app->getCmdlineWindow() : nullptr;
        if (ch != WXK_NONE && ch >= 32 && ch != WXK_DELETE && cmd && cmd->IsShownOnScreen() &&
            wxGetTopLevelParent(cmd) == wxGetTopLevelParent(this)) {
            cmd->SetFocus();
            cmd->SetInsertionPointEnd();
            cmd->WriteText(wxString(ch));
            return;
        }
    }
    event.Skip();
}
