// zrTreeCtrl: the tree control of the project pane.  Clicks become calls on
// the clicked item's tree-node view, the tree commands have keyboard
// shortcuts, and every event goes to the tree-view manager first so that its
// command handlers serve the context menu and the shortcuts.  While a
// calculation runs, clicks and keys are swallowed.
#ifndef ZRCORE_APP_ZRTREECTRL_H
#define ZRCORE_APP_ZRTREECTRL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/treectrl.h>

class zrTreeViewManager;
class zrProjectNode;

// The node whose item was selected last, for the tool bar: true (and the
// node, null for a type header) once after each selection change.  The
// main frame's idle handler takes it and rebuilds the new-item tools.
bool zrTakePendingToolBarNode(zrProjectNode*& node);

class zrTreeCtrl : public wxTreeCtrl {
public:
    zrTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    ~zrTreeCtrl() override;

    zrTreeViewManager* getTreeViewManager() const { return m_treeViewManager; }
    void setTreeViewManager(zrTreeViewManager* manager) { m_treeViewManager = manager; }

    bool ProcessEvent(wxEvent& event) override;

    void OnSelChanged(wxTreeEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnKeyEvent(wxKeyEvent& event);

private:
    zrTreeViewManager* m_treeViewManager = nullptr;

    wxDECLARE_CLASS(zrTreeCtrl);
    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
