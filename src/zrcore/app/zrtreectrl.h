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
