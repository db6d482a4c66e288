// The project tree view: one tree item per project node, labelled with the
// node's name (a project also shows its file), drawn with its type's icon,
// the project manager at the root.  Between an item and its node stands a
// tree-node view (zrTNView); the one zrTreeViewManager keeps the control in
// step with the project tree when the node-view manager tells it of new,
// changed and deleted nodes, and serves the tree's commands.
//
// A command never changes the project tree directly: after its dialogs it
// builds a command text and runs it through the application's command
// object, exactly as a script would; the tree items follow the node events.
#ifndef ZRCORE_APP_ZRTREEVIEW_H
#define ZRCORE_APP_ZRTREEVIEW_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>
#include <unordered_map>
#include <vector>

#include <wx/event.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/treectrl.h>

#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrobject.h"

class zrProjectNode;
class zrProject;
class zrProjectManager;

typedef int zrTreeViewMode;  // 0 plain; 1 type headers under flagged node types

class zrTNView : public ZRObject {
public:
    static zrClassInfo cinfo_zrTNView;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrTNView; }
    zrClassInfo* getClassInfo() const override { return &cinfo_zrTNView; }

    zrTNView();
    // Detaches itself from its parent and removes its children (their
    // windows closed, table entries and items gone).
    ~zrTNView() override;
    zrTNView(const zrTNView&) = delete;
    zrTNView& operator=(const zrTNView&) = delete;

    virtual bool Init(zrProjectNode* node);
    virtual bool Display();
    virtual bool Undisplay();
    virtual void OnRightClick(const wxPoint& point);
    virtual void OnLeftClick(const wxPoint& point);
    virtual ZRString getIconName();
    virtual ZRString getName();

    const wxTreeItemId& getTreeItem() const { return m_item; }
    void setTreeItem(const wxTreeItemId& item) { m_item = item; }
    zrProjectNode* getProjectNode() const { return m_node; }
    void setProjectNode(zrProjectNode* node) { m_node = node; }
    void setName(const ZRString& name) { m_name = name; }
    bool getNoDisplay() const { return m_noDisplay; }
    void setNoDisplay(bool v) { m_noDisplay = v; }
    const std::vector<zrTNView*>& getChildren() const { return m_children; }
    zrTNView* getParent() const { return m_parent; }
    void setParent(zrTNView* parent) { m_parent = parent; }

    void AddChild(zrTNView* child);
    void RemoveChild(zrTNView* child, bool deleteIt);
    void ClearChildren(bool recursive);

private:
    wxTreeItemId m_item;
    zrProjectNode* m_node;  // not owned
    ZRString m_name;
    bool m_noDisplay;
    std::vector<zrTNView*> m_children;  // owned, in display order
    zrTNView* m_parent;
};

class zrTNTypeHeaderView : public zrTNView {
public:
    static zrClassInfo cinfo_zrTNTypeHeaderView;
    zrClassInfo* getClassInfo() const override { return &cinfo_zrTNTypeHeaderView; }
    zrClassInfo* getNodeClassInfo() const { return m_nodeClass; }
    void setNodeClassInfo(zrClassInfo* c) { m_nodeClass = c; }

private:
    zrClassInfo* m_nodeClass = nullptr;
};

class zrTNProjectView : public zrTNView {
public:
    static zrClassInfo cinfo_zrTNProjectView;
    zrClassInfo* getClassInfo() const override { return &cinfo_zrTNProjectView; }
    virtual zrTNView* getParentTNView() { return nullptr; }
};

class zrTNProjectItemView : public zrTNView {
public:
    static zrClassInfo cinfo_zrTNProjectItemView;
    zrClassInfo* getClassInfo() const override { return &cinfo_zrTNProjectItemView; }
    virtual zrTNView* getParentTNView() { return nullptr; }
};

class zrTNRootView : public zrTNView {
public:
    static zrClassInfo cinfo_zrTNRootView;
    zrClassInfo* getClassInfo() const override { return &cinfo_zrTNRootView; }
    zrTNRootView() { setName(ZRString("Root")); }
    virtual zrTNView* getParentTNView() { return nullptr; }
};

class zrTreeItemData : public wxTreeItemData {
public:
    explicit zrTreeItemData(zrTNView* view) : m_view(view) {}
    zrTNView* getTNView() const { return m_view; }

private:
    zrTNView* m_view;  // not owned
};

// The prompts of the tree commands.  A test installs functions that answer
// instead of a person; a null member uses the toolkit's dialog.
struct zrTreePrompts {
    // A text prompt; false on Cancel.
    bool (*askText)(const wxString& message, const wxString& caption, wxString& value, wxWindow* parent) = nullptr;
    // A file dialog; false on Cancel.
    bool (*askFile)(bool save, const wxString& message, const wxString& dir, const wxString& file,
                    const wxString& wildcard, wxString& path) = nullptr;
    // A single choice; the chosen index or -1 on Cancel.
    int (*askChoice)(const wxString& message, const wxString& caption, const wxArrayString& items) = nullptr;
    // Pops a context menu up on the window (the toolkit's popup blocks
    // until the menu closes).
    void (*popupMenu)(wxWindow* window, wxMenu* menu, const wxPoint& point) = nullptr;
};
zrTreePrompts zrSetTreePrompts(const zrTreePrompts& prompts);

// Command identifiers of the tree.
enum {
    ZRID_SHOWMENU = 1600,
    ZRID_SHOW = 1601,
    ZRID_SHOWASTEXT = 1602,
    ZRID_PROPERTIES = 1603,
    ZRID_HIDE = 1604,
    ZRID_ADDMENU = 2000,
    ZRID_NEWPROJECT = 2010,
    ZRID_OPENPROJECT = 2011,
    ZRID_SAVEPROJECT = 2012,
    ZRID_SAVEPROJECTAS = 2013,
    ZRID_CLOSEPROJECT = 2015,
    ZRID_CLOSEALL = 2016,
    ZRID_RENAME = 2050,
    ZRID_RECENT_FIRST = 2060,
    ZRID_RECENT_LAST = 2070,
    ZRID_ADDNODE_FIRST = 2200,
    ZRID_ADDNODE_LAST = 2299
};

class zrTreeViewManager : public wxEvtHandler {
public:
    zrTreeViewManager();
    ~zrTreeViewManager() override;
    zrTreeViewManager(const zrTreeViewManager&) = delete;
    zrTreeViewManager& operator=(const zrTreeViewManager&) = delete;

    static zrTreeViewManager* getTreeViewManager() { return m_treeViewManager; }

    virtual bool Init();
    virtual wxMenu* CreateRightClickMenu(zrProjectNode* node);
    virtual zrTNView* CreateTNViewForObject(zrProjectNode* node);
    virtual zrTNView* FindParentTNView(zrProjectNode* node);

    // ---- node-to-view table ----
    void AssociateObjectTNView(zrProjectNode* node, zrTNView* view);
    void DisassociateObjectTNView(zrProjectNode* node, zrTNView* view);
    zrTNView* FindTNViewForObject(const zrProjectNode* node) const;
    zrProjectNode* FindObjectForTNView(zrTNView* view) const;
    void ClearTNViewMapping() { m_views.clear(); }
    size_t getTNViewCount() const { return m_views.size(); }

    // ---- icons ----
    wxImageList* getImageList() { return &m_images; }
    void AddIcon(const ZRString& name, const wxIcon& icon);
    int FindIconIndex(const ZRString& name) const;
    int FindIconIndex(zrClassInfo* c, bool typeHeader) const;

    wxTreeCtrl* getProjectTreeCtrl() const { return m_tree; }
    void setProjectTreeCtrl(wxTreeCtrl* tree) { m_tree = tree; }
    zrTNView* getRootView() const { return m_root; }
    void setRootView(zrTNView* view) { m_root = view; }
    wxMenu* getRightClickMenu() const { return m_menu; }
    void setRightClickMenu(wxMenu* menu);
    zrTreeViewMode getViewMode() const { return m_mode; }
    void setViewMode(zrTreeViewMode mode) { m_mode = mode; }

    // ---- the tree ----
    bool ShowObjectInProjectTree(zrProjectNode* node, bool recursive, zrTNView* parentView);
    bool ShowTypeHeaders(zrProjectNode* node, bool recursive);
    bool ShowTypeHeaderInProjectTree(zrTNView* view, zrClassInfo* nodeClass, bool recursive);
    zrTNTypeHeaderView* FindChildTypeHeader(zrTNView* view, zrClassInfo* nodeClass) const;
    ZRString FindTypeHeaderName(zrClassInfo* c) const;
    ZRString MakeTreeItemLabel(zrTNView* view) const;
    bool RemoveTNViewFromProjectTree(zrTNView* view, bool recursive);
    bool RemoveObjectFromProjectTree(zrProjectNode* node, bool recursive);
    bool ClearAllViews();
    bool MakeVisible(zrProjectNode* node);
    bool SelectNode(zrProjectNode* node);
    void ExpandNode(zrProjectNode* node);
    zrTNView* FindSelectedTNView() const;
    zrProjectNode* FindSelectedProjectNode() const;
    bool CreateRootView();
    void SwitchView(zrTreeViewMode mode);
    // Removes the view's item and table entry and deletes it (used by the
    // views' own teardown).
    void ForgetView(zrTNView* view);

    // ---- commands ----
    void OnShowDefault(wxCommandEvent& event);
    void OnShowAsText(wxCommandEvent& event);
    void OnShowProperties(wxCommandEvent& event);
    void OnHide(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnAddSubnode(wxCommandEvent& event);
    void OnNewProject(wxCommandEvent& event);
    void OnOpenProject(wxCommandEvent& event);
    void OnOpenRecentProject(wxCommandEvent& event);
    void OnSaveProject(wxCommandEvent& event);
    void OnSaveProjectAs(wxCommandEvent& event);
    void OnCloseProject(wxCommandEvent& event);
    void OnCloseAllProjects(wxCommandEvent& event);

    void OnUpdateShow(wxUpdateUIEvent& event);
    void OnUpdateShowProperties(wxUpdateUIEvent& event);
    void OnUpdateHide(wxUpdateUIEvent& event);
    void OnUpdateRename(wxUpdateUIEvent& event);
    void OnUpdateCut(wxUpdateUIEvent& event);
    void OnUpdateCopy(wxUpdateUIEvent& event);
    void OnUpdatePaste(wxUpdateUIEvent& event);
    void OnUpdateNotRunning(wxUpdateUIEvent& event);
    void OnUpdateSaveProject(wxUpdateUIEvent& event);
    void OnUpdateSaveAsProject(wxUpdateUIEvent& event);
    void OnUpdateCloseProject(wxUpdateUIEvent& event);
    void OnUpdateCloseAllProjects(wxUpdateUIEvent& event);

    // Whether the node or a descendant has a displayed window; hides them
    // unless testing.
    bool HideNodeViews(zrProjectNode* node, bool testOnly);

    static zrTreeViewManager* m_treeViewManager;

private:
    // Asks for a node name until it is valid and unused under parent;
    // false when the user stops.
    bool AskNodeName(zrProjectNode* parent, wxString& name, const char* inUseCaption);
    wxTreeItemId InsertItem(zrTNView* view, const wxTreeItemId& parent, const wxTreeItemId& after, bool asRoot);

    std::unordered_map<const zrProjectNode*, zrTNView*> m_views;
    std::unordered_map<std::string, int> m_imageNames;  // index + 1
    wxImageList m_images;
    wxTreeCtrl* m_tree = nullptr;  // not owned
    zrTNView* m_root = nullptr;    // owned
    wxMenu* m_menu = nullptr;      // owned
    zrTreeViewMode m_mode = 0;
    wxString m_openDir;

    wxDECLARE_EVENT_TABLE();
};

// Project saving and closing as the tree commands do it (with prompts).
bool ProjectSave(zrProject* project);
bool ProjectSaveAs(zrProject* project);
bool CanClose(zrProjectManager* manager);
bool QuerySaveProject(zrProject* project);

ZRCORE_API_END
#endif
