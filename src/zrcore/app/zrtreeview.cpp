/*
 * Mirrors the project nodes in a tree control and turns the user's menu commands into command
 * texts. A shown node has one view, found through m_views; the view holds its tree item and its
 * child views. ShowObjectInProjectTree builds node, view and item together, and ForgetView takes
 * them apart in the reverse sense. A command handler starts from the selected item, reaches the
 * node through the item's data, asks what it needs through prompts that can be replaced, and runs
 * a text such as name.delete() through Exec. Failures wait in zrerr() until the handler shows
 * them, and command handlers do nothing while running is set.
 */
#include "zrcore/app/zrtreeview.h"

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrblockeditor.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

namespace {

// A person answers a prompt in finite time; a scripted answerer that keeps
// giving a refused name must not keep a loop going for ever.
const int kMaxPromptRounds = 100;

// Replacements for the dialogs below. An empty member means that the real dialog is shown; a set
// one is called instead and its result is passed on unchanged.
zrTreePrompts s_prompts;

// The application's own hook is asked first, then wxWidgets. The result is null when neither the
// hook nor a wxApp object is there.
wxWindow* TopWindow()
{
    zrAppServices& app = zrGetAppServices();
    if (app.topWindow) return app.topWindow();
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// On entry value is the text offered, on OK it is the answer; cancelling the dialog leaves it as
// it was. OK on an emptied field still returns true, so callers test for an empty value
// themselves.
bool AskText(const wxString& message, const wxString& caption, wxString& value, wxWindow* parent)
{
    if (s_prompts.askText) return s_prompts.askText(message, caption, value, parent);
    wxTextEntryDialog d(zrBoxParent(parent), message, caption, value, wxOK | wxCANCEL | wxCENTRE);
    if (d.ShowModal() != wxID_OK) return false;
    value = d.GetValue();
    return true;
}

// The dialog writes path only on OK. When saving, it also asks before an existing file is chosen,
// so callers do not ask again.
bool AskFile(bool save, const wxString& message, const wxString& dir, const wxString& file, const wxString& wildcard,
             wxString& path)
{
    if (s_prompts.askFile) return s_prompts.askFile(save, message, dir, file, wildcard, path);
    wxFileDialog d(zrBoxParent(TopWindow()), message, dir, file, wildcard, save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : wxFD_OPEN);
    if (d.ShowModal() != wxID_OK) return false;
    path = d.GetPath();
    return true;
}

// Returns the zero-based index into items, or -1 when the dialog is cancelled.
int AskChoice(const wxString& message, const wxString& caption, const wxArrayString& items)
{
    if (s_prompts.askChoice) return s_prompts.askChoice(message, caption, items);
    wxSingleChoiceDialog d(zrBoxParent(TopWindow()), message, caption, items);
    if (d.ShowModal() != wxID_OK) return -1;
    return d.GetSelection();
}

// W and Z carry text between the two string classes as UTF-8, so names with letters outside ASCII
// survive the way into a command and back.
wxString W(const ZRString& s) { return wxString::FromUTF8(s.Chars()); }
ZRString Z(const wxString& s) { return ZRString(static_cast<const char*>(s.utf8_str())); }

// Text from the user passes through here before it is joined into a command text; the callers add
// no quotes of their own around the result.
ZRString Quoted(const wxString& s) { return InsertCtlChars(Z(s)); }

// Runs a command text through the application's command object, as a
// script would.
void Exec(const ZRString& command)
{
    // Exec returns nothing. A missing command object is reported through zrerr() like a failing
    // command, so callers have one place to look for the outcome.
    ZRCommandBase* c = zrGetAppServices().commandObject;
    if (!c) {
        zrerr().set("no command interpreter to run \"%s\"\n", command.Chars());
        return;
    }
    c->Execute(command.Chars());
}

// Handlers call this last, after the commands they ran have left their result in zrerr(). With no
// error pending it does nothing.
void ShowPendingError()
{
    if (zrerr()) zrerr().display(1);
}

// Null until there is a project manager, so users of the table test for it.
zrMetaDataTable* Table()
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    return m ? &m->getMetaDataTable() : nullptr;
}

// Without a table or a node the flags are 0, so a test for one flag simply reads as not set.
long TypeFlags(const zrProjectNode* node)
{
    zrMetaDataTable* t = Table();
    return t && node ? t->FindMetaDataFlags(node->getClassInfo()) : 0;
}

// Factories for the class records below. CreateTNViewForObject makes views through such a record
// and becomes the owner of the new object.
ZRObject* MakeTNView() { return new zrTNView; }
ZRObject* MakeTypeHeader() { return new zrTNTypeHeaderView; }
ZRObject* MakeProjectView() { return new zrTNProjectView; }
ZRObject* MakeProjectItemView() { return new zrTNProjectItemView; }
ZRObject* MakeRootView() { return new zrTNRootView; }

}  // namespace

// Replaces the whole set at once and returns the former one, so that a caller can put it back when
// done.
zrTreePrompts zrSetTreePrompts(const zrTreePrompts& prompts)
{
    zrTreePrompts old = s_prompts;
    s_prompts = prompts;
    return old;
}

// ---------------------------------------------------------------- views

zrClassInfo zrTNView::cinfo_zrTNView("zrTNView", &ZRObject::cinfo_ZRObject, nullptr, MakeTNView);
// The records name zrTNView's record as their base and carry the factory for their own class.
zrClassInfo zrTNTypeHeaderView::cinfo_zrTNTypeHeaderView("zrTNTypeHeaderView", &zrTNView::cinfo_zrTNView, nullptr,
                                                         MakeTypeHeader);
zrClassInfo zrTNProjectView::cinfo_zrTNProjectView("zrTNProjectView", &zrTNView::cinfo_zrTNView, nullptr,
                                                   MakeProjectView);
zrClassInfo zrTNProjectItemView::cinfo_zrTNProjectItemView("zrTNProjectItemView", &zrTNView::cinfo_zrTNView, nullptr,
                                                           MakeProjectItemView);
zrClassInfo zrTNRootView::cinfo_zrTNRootView("zrTNRootView", &zrTNView::cinfo_zrTNView, nullptr, MakeRootView);

zrTNView::zrTNView() : m_node(nullptr), m_name(""), m_noDisplay(false), m_parent(nullptr) {}

// The view leaves its parent's list first, so that no list keeps a pointer to it. The false
// matters: the parent must only detach this view, which is already being destroyed.
zrTNView::~zrTNView()
{
    if (m_parent) m_parent->RemoveChild(this, false);
    ClearChildren(false);
}

// The base view accepts whatever node it gets. An override that returns false makes
// ShowObjectInProjectTree discard the view and show nothing for the node.
bool zrTNView::Init(zrProjectNode*) { return true; }

// Runs the node's findorcreateview() command. An error with the code ZRERR_CODE counts as success
// here and stays pending for the caller to show; another error is cleared, and only the false
// result tells of it.
bool zrTNView::Display()
{
    if (!m_node) return false;
    ZRCommandBase* c = zrGetAppServices().commandObject;
    if (!c) return false;
    c->Execute((getCommandName(m_node) + ".findorcreateview()").Chars());
    if (!zrerr() || static_cast<int>(zrerr()) == ZRERR_CODE) return true;
    zrerr().reset();
    return false;
}

// Needs the node, so ForgetView calls it before it clears the view's node. A view without a node,
// such as a type header, gives false.
bool zrTNView::Undisplay()
{
    zrNodeViewManager* m = zrNodeViewManager::getNodeViewManager();
    if (!m || !m_node) return false;
    return m->ShowView(m_node, false);
}

void zrTNView::OnRightClick(const wxPoint& point)
{
    zrTreeViewManager* m = zrTreeViewManager::getTreeViewManager();
    if (!m) return;
    // Set before SelectItem, because a change of selection makes the tree control's OnSelChanged
    // set the flag back to false.
    m_noDisplay = true;
    wxTreeCtrl* tree = m->getProjectTreeCtrl();
    // The clicked item must be selected before the menu opens: the command and enabling handlers
    // take their node from the selection, not from the click.
    if (tree && m_item.IsOk()) tree->SelectItem(m_item);
    if (!m_node || !tree) return;
    wxMenu* menu = m->CreateRightClickMenu(m_node);
    // The manager takes the menu and deletes the one from the previous click. This menu therefore
    // stays alive after PopupMenu returns, until it is replaced or the manager goes.
    m->setRightClickMenu(menu);
    if (!menu) return;
    if (s_prompts.popupMenu)
        s_prompts.popupMenu(tree, menu, point);
    else
        tree->PopupMenu(menu, point);
}

void zrTNView::OnLeftClick(const wxPoint&) {}

ZRString zrTNView::getIconName() { return m_node ? m_node->getTypeName() : ZRString(""); }

// A name set on the view wins over the node's name; the root view gets its label this way.
ZRString zrTNView::getName()
{
    if (!m_name.Empty()) return m_name;
    return m_node ? m_node->getName() : ZRString("");
}

// The child must have no other parent at this point: a former parent's list is not touched, and
// the same child added twice would be listed twice.
void zrTNView::AddChild(zrTNView* child)
{
    if (!child) return;
    m_children.push_back(child);
    child->m_parent = this;
}

// A view that is not in the list is left alone, even with deleteIt set.
void zrTNView::RemoveChild(zrTNView* child, bool deleteIt)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (*it == child) {
            m_children.erase(it);
            // Cleared before the delete, so that the child's destructor finds no parent and does
            // not come back to this list while it is in use.
            child->m_parent = nullptr;
            if (deleteIt) delete child;
            return;
        }
}

// Both ways end with the whole subtree gone. The recursive one removes the deepest views first
// through the manager; the other detaches each child and leaves its descendants to ForgetView or,
// without a manager, to the child's destructor, which both call this method again.
void zrTNView::ClearChildren(bool recursive)
{
    zrTreeViewManager* m = zrTreeViewManager::getTreeViewManager();
    while (!m_children.empty()) {
        zrTNView* c = m_children.front();
        if (recursive && m) {
            m->RemoveTNViewFromProjectTree(c, true);
            continue;  // the removal detached it
        }
        // Detached here first, so that neither ForgetView nor the destructor looks for the child
        // in the list this loop is emptying. Each pass shortens the list, which is what ends the
        // loop.
        m_children.erase(m_children.begin());
        c->m_parent = nullptr;
        if (m)
            m->ForgetView(c);
        else
            delete c;
    }
}

// ---------------------------------------------------------------- manager

zrTreeViewManager* zrTreeViewManager::m_treeViewManager = nullptr;

// clang-format off
wxBEGIN_EVENT_TABLE(zrTreeViewManager, wxEvtHandler)
    EVT_MENU(ZRID_SHOW, zrTreeViewManager::OnShowDefault)
    EVT_MENU(ZRID_SHOWASTEXT, zrTreeViewManager::OnShowAsText)
    EVT_MENU(ZRID_PROPERTIES, zrTreeViewManager::OnShowProperties)
    EVT_MENU(ZRID_HIDE, zrTreeViewManager::OnHide)
    EVT_MENU(ZRID_NEWPROJECT, zrTreeViewManager::OnNewProject)
    EVT_MENU(ZRID_OPENPROJECT, zrTreeViewManager::OnOpenProject)
    EVT_MENU(ZRID_SAVEPROJECT, zrTreeViewManager::OnSaveProject)
    EVT_MENU(ZRID_SAVEPROJECTAS, zrTreeViewManager::OnSaveProjectAs)
    EVT_MENU(ZRID_CLOSEPROJECT, zrTreeViewManager::OnCloseProject)
    EVT_MENU(ZRID_CLOSEALL, zrTreeViewManager::OnCloseAllProjects)
    EVT_MENU(ZRID_RENAME, zrTreeViewManager::OnRename)
    EVT_MENU_RANGE(ZRID_RECENT_FIRST, ZRID_RECENT_LAST, zrTreeViewManager::OnOpenRecentProject)
    EVT_MENU_RANGE(ZRID_ADDNODE_FIRST, ZRID_ADDNODE_LAST, zrTreeViewManager::OnAddSubnode)
    EVT_MENU(wxID_CUT, zrTreeViewManager::OnCut)
    EVT_MENU(wxID_COPY, zrTreeViewManager::OnCopy)
    EVT_MENU(wxID_PASTE, zrTreeViewManager::OnPaste)
    EVT_MENU(wxID_CLEAR, zrTreeViewManager::OnDelete)
    EVT_UPDATE_UI_RANGE(ZRID_SHOWMENU, ZRID_SHOWASTEXT, zrTreeViewManager::OnUpdateShow)
    EVT_UPDATE_UI(ZRID_PROPERTIES, zrTreeViewManager::OnUpdateShowProperties)
    EVT_UPDATE_UI(ZRID_HIDE, zrTreeViewManager::OnUpdateHide)
    EVT_UPDATE_UI(ZRID_RENAME, zrTreeViewManager::OnUpdateRename)
    EVT_UPDATE_UI(wxID_CUT, zrTreeViewManager::OnUpdateCut)
    EVT_UPDATE_UI(wxID_CLEAR, zrTreeViewManager::OnUpdateCut)
    EVT_UPDATE_UI(wxID_COPY, zrTreeViewManager::OnUpdateCopy)
    EVT_UPDATE_UI(wxID_PASTE, zrTreeViewManager::OnUpdatePaste)
    EVT_UPDATE_UI(ZRID_NEWPROJECT, zrTreeViewManager::OnUpdateNotRunning)
    EVT_UPDATE_UI(ZRID_OPENPROJECT, zrTreeViewManager::OnUpdateNotRunning)
    EVT_UPDATE_UI_RANGE(ZRID_ADDNODE_FIRST, ZRID_ADDNODE_LAST, zrTreeViewManager::OnUpdateNotRunning)
    EVT_UPDATE_UI(ZRID_SAVEPROJECT, zrTreeViewManager::OnUpdateSaveProject)
    EVT_UPDATE_UI(ZRID_SAVEPROJECTAS, zrTreeViewManager::OnUpdateSaveAsProject)
    EVT_UPDATE_UI(ZRID_CLOSEPROJECT, zrTreeViewManager::OnUpdateCloseProject)
    EVT_UPDATE_UI(ZRID_CLOSEALL, zrTreeViewManager::OnUpdateCloseAllProjects)
wxEND_EVENT_TABLE()
    // clang-format on

    zrTreeViewManager::zrTreeViewManager()
    : m_images(16, 16, true, 1)
{
    m_views.reserve(1000);
    m_imageNames.reserve(1000);
    // The manager constructed last becomes the shared one. The destructor clears the pointer only
    // if it still names the manager being destroyed.
    m_treeViewManager = this;
}

// The manager goes with the application, after its tree control and the
// node view manager: the views it owns are freed without asking either of
// them to forget them.
static void DeleteViewTree(zrTNView* view)
{
    // Every child is detached before it is deleted, so a view has neither parent nor children when
    // its destructor runs. Otherwise ClearChildren would hand the children to ForgetView, which
    // reaches for the tree control and the node view manager.
    while (!view->getChildren().empty()) {
        zrTNView* child = view->getChildren().front();
        view->RemoveChild(child, false);
        DeleteViewTree(child);
    }
    delete view;
}

zrTreeViewManager::~zrTreeViewManager()
{
    delete m_menu;
    m_menu = nullptr;
    if (m_root) DeleteViewTree(m_root);
    m_root = nullptr;
    m_views.clear();
    if (m_treeViewManager == this) m_treeViewManager = nullptr;
}

// Takes ownership of the menu. Passing the menu already held must change nothing, since deleting
// it would leave m_menu dangling; passing null just drops the old one.
void zrTreeViewManager::setRightClickMenu(wxMenu* menu)
{
    if (menu == m_menu) return;
    delete m_menu;
    m_menu = menu;
}

// emplace keeps an entry that is already there: a second view for the same node would not replace
// the first.
void zrTreeViewManager::AssociateObjectTNView(zrProjectNode* node, zrTNView* view)
{
    if (node) m_views.emplace(node, view);
}

// Erases by node alone, whichever view is entered for it; a node that is not entered does no harm.
void zrTreeViewManager::DisassociateObjectTNView(zrProjectNode* node, zrTNView*) { m_views.erase(node); }

zrTNView* zrTreeViewManager::FindTNViewForObject(const zrProjectNode* node) const
{
    if (!node) return nullptr;
    auto it = m_views.find(node);
    return it == m_views.end() ? nullptr : it->second;
}

// Null for a null view and for views without a node, such as the type headers made here.
zrProjectNode* zrTreeViewManager::FindObjectForTNView(zrTNView* view) const
{
    return view ? view->getProjectNode() : nullptr;
}

// The first icon added under a name stays; a later one with the same name is ignored.
void zrTreeViewManager::AddIcon(const ZRString& name, const wxIcon& icon)
{
    const std::string key(name.Chars());
    if (m_imageNames.count(key)) return;
    const int index = m_images.Add(icon);
    // wxImageList returns -1 on failure. The name is then not entered, so it can be tried again
    // later.
    if (index < 0) return;
    // Stored one higher than the image's index, and FindIconIndex takes the one off again: the
    // first image has index 0, is stored as 1 and found as 0. Change both places together.
    m_imageNames[key] = index + 1;
}

// An unknown name gives -1, which the tree control takes as no image.
int zrTreeViewManager::FindIconIndex(const ZRString& name) const
{
    auto it = m_imageNames.find(std::string(name.Chars()));
    return it == m_imageNames.end() ? -1 : it->second - 1;
}

// A class without metadata gets the folder icon. A header of a class labelled "Part" looks for
// "Part_TypeHeader" and then for "Part"; if that is missing too the result is -1, not the folder.
int zrTreeViewManager::FindIconIndex(zrClassInfo* c, bool typeHeader) const
{
    zrMetaDataTable* t = Table();
    zrMetaData* md = t && c ? t->FindMetaDataByClassInfo(c) : nullptr;
    if (!md) return FindIconIndex(ZRString("folder"));
    if (typeHeader) {
        const int k = FindIconIndex(md->label + "_TypeHeader");
        if (k >= 0) return k;
    }
    return FindIconIndex(md->label);
}

// The class named by the metadata comes first, then the built-in root view for the project
// manager. For other nodes an error is left pending and null returned. The caller owns the view,
// which is not yet entered in m_views.
zrTNView* zrTreeViewManager::CreateTNViewForObject(zrProjectNode* node)
{
    if (!node) return nullptr;
    zrMetaDataTable* t = Table();
    zrMetaData* md = t ? t->FindMetaDataByClassInfo(node->getClassInfo()) : nullptr;
    if (md && md->treeViewClass) {
        ZRObject* o = md->treeViewClass->CreateObject();
        // An object of a class that is not a tree view is deleted below, and the search goes on as
        // if no class had been named.
        if (zrTNView* v = dynamic_cast<zrTNView*>(o)) return v;
        delete o;
    }
    if (node == zrProjectManager::getProjectManager()) {
        zrTNRootView* r = new zrTNRootView;
        // The root is labelled with the table's root name or, if that is empty, with the
        // application's name.
        ZRString name = t ? t->getRootName() : ZRString("");
        if (name.Empty() && wxTheApp) name = Z(wxTheApp->GetAppName());
        r->setName(name);
        return r;
    }
    zrerr().set("Sorry, don't know how to create a TNView for object of type %s", node->getClassInfo()->name);
    return nullptr;
}

// Null for a node without a parent and for one whose parent is not shown. In mode 1 the parent is
// the header of exactly the node's class, if the parent type uses headers and that header exists
// already; otherwise it is the parent's own view.
zrTNView* zrTreeViewManager::FindParentTNView(zrProjectNode* node)
{
    if (!node || !node->getParent()) return nullptr;
    zrProjectNode* parent = node->getParent();
    zrTNView* pv = FindTNViewForObject(parent);
    if (pv && m_mode == 1 && (TypeFlags(parent) & ZRNODETYPE_TYPEHEADERS)) {
        if (zrTNTypeHeaderView* h = FindChildTypeHeader(pv, node->getClassInfo())) return h;
    }
    return pv;
}

// A project "P" saved as "/w/p.abc" reads "P [/w/p.abc]". If its file name is only a folder and
// the type's suffix is "abc", it reads "P [.abc]". Other nodes show just their name.
ZRString zrTreeViewManager::MakeTreeItemLabel(zrTNView* view) const
{
    ZRString label = view->getName();
    zrProject* p = dynamic_cast<zrProject*>(view->getProjectNode());
    if (!p) return label;
    // A new project carries only the folder it will be saved in.
    if (!sFileNameOnly(p->getFilename()).Empty()) return label + " [" + p->getFilename() + "]";
    zrMetaDataTable* t = Table();
    zrMetaData* md = t ? t->FindMetaDataByClassInfo(p->getClassInfo()) : nullptr;
    if (md && !md->suffix.Empty()) return label + " [." + md->suffix + "]";
    return label;
}

// May be called again for a node already shown: its view and item stay where they are, and only
// the recursion goes on to add what is missing below. False means that this node could not be
// shown; a failure among its descendants does not change the result.
bool zrTreeViewManager::ShowObjectInProjectTree(zrProjectNode* node, bool recursive, zrTNView* parentView)
{
    if (!node) return false;
    zrTNView* view = FindTNViewForObject(node);
    if (!view) {
        view = CreateTNViewForObject(node);
        if (!view) return false;
        // The entry is made before Init, so each failure below must erase it before deleting the
        // view, or the map would keep a pointer to freed memory.
        AssociateObjectTNView(node, view);
        view->setProjectNode(node);
        if (!view->Init(node)) {
            m_views.erase(node);
            delete view;
            return false;
        }
        zrProjectNode* prev = node->FindPreviousSibling(false);
        zrTNView* prevView = FindTNViewForObject(prev);
        const bool isRoot = node == zrProjectManager::getProjectManager();
        zrTNView* pv = nullptr;
        if (!isRoot) {
            // A given parentView saves the search; ShowTypeHeaderInProjectTree passes its header
            // this way. Apart from the root, a node whose parent is not shown is refused.
            pv = parentView ? parentView : FindParentTNView(node);
            if (!pv) {
                m_views.erase(node);
                delete view;
                return false;
            }
        }
        // Without a tree control the views are still created and linked, only without items.
        if (m_tree) {
            wxTreeItemId parentItem = pv ? pv->getTreeItem() : wxTreeItemId();
            wxTreeItemId after;
            // The previous sibling serves as the insertion point only if its item hangs below the
            // same parent item. Under type headers it can lie elsewhere, and inserting after it
            // would be wrong; after then stays invalid and InsertItem puts the new item first.
            if (prevView && prevView->getTreeItem().IsOk() && parentItem.IsOk() &&
                m_tree->GetItemParent(prevView->getTreeItem()) == parentItem)
                after = prevView->getTreeItem();
            view->setTreeItem(InsertItem(view, parentItem, after, isRoot || !parentItem.IsOk()));
        }
        // pv cannot be null in the else branch, since a node without a parent view has already
        // returned.
        if (isRoot)
            m_root = view;
        else
            pv->AddChild(view);
    }
    if (!recursive) return true;
    // With headers the children are reached class by class through ShowTypeHeaders, so the direct
    // walk below must not show them as well.
    if (m_mode == 1 && (TypeFlags(node) & ZRNODETYPE_TYPEHEADERS)) {
        ShowTypeHeaders(node, recursive);
        return true;
    }
    // The count bounds the walk, so that a list linked into a ring could not keep it going for
    // ever.
    int guard = 0;
    for (List_element<zrProjectNode*>* e = node->getNodes().first_element(); e && guard < 10000000;
         e = e->next, ++guard)
        ShowObjectInProjectTree(e->value, recursive, nullptr);
    return true;
}

// Chooses among three places: the root, right after a given sibling, or first below the parent
// when there is no such sibling. The control takes ownership of the item data and deletes it with
// the item; the view itself it does not own.
wxTreeItemId zrTreeViewManager::InsertItem(zrTNView* view, const wxTreeItemId& parent, const wxTreeItemId& after,
                                           bool asRoot)
{
    const wxString label = W(MakeTreeItemLabel(view));
    const int image = FindIconIndex(view->getIconName());
    zrTreeItemData* data = new zrTreeItemData(view);
    if (asRoot) {
        if (m_tree->GetRootItem().IsOk() && !parent.IsOk()) {
            // A second root cannot exist in the control: hang it below.
            return m_tree->AppendItem(m_tree->GetRootItem(), label, image, -1, data);
        }
        return m_tree->AddRoot(label, image, -1, data);
    }
    if (after.IsOk()) return m_tree->InsertItem(parent, after, label, image, -1, data);
    return m_tree->PrependItem(parent, label, image, -1, data);
}

// The headers come from the classes the table allows below this type, not from the nodes present,
// so a header also appears for a class that has no nodes yet. Returns false when there is no
// table, no view or no child class.
bool zrTreeViewManager::ShowTypeHeaders(zrProjectNode* node, bool recursive)
{
    zrMetaDataTable* t = Table();
    zrTNView* view = FindTNViewForObject(node);
    if (!t || !view) return false;
    List<zrClassInfo*> kids;
    if (!t->FindChildren(node->getClassInfo(), kids) || kids.size() == 0) return false;
    for (List_element<zrClassInfo*>* e = kids.first_element(); e; e = e->next)
        ShowTypeHeaderInProjectTree(view, e->value, recursive);
    return true;
}

bool zrTreeViewManager::ShowTypeHeaderInProjectTree(zrTNView* view, zrClassInfo* nodeClass, bool recursive)
{
    zrTNTypeHeaderView* h = FindChildTypeHeader(view, nodeClass);
    if (!h) {
        h = new zrTNTypeHeaderView;
        h->setNodeClassInfo(nodeClass);
        // A header has no node and is not entered in m_views. It is found again only through its
        // parent's children, by FindChildTypeHeader.
        view->AddChild(h);
    }
    if (m_tree && !h->getTreeItem().IsOk()) {
        // A header shown again keeps its item rather than leaving a stale
        // twin in the control.
        const wxString label = W(FindTypeHeaderName(nodeClass));
        const int image = FindIconIndex(nodeClass, true);
        zrTreeItemData* data = new zrTreeItemData(h);
        // If the parent view has no item, the header can only become the control's root.
        wxTreeItemId item = view->getTreeItem().IsOk() ? m_tree->AppendItem(view->getTreeItem(), label, image, -1, data)
                                                       : m_tree->AddRoot(label, image, -1, data);
        h->setTreeItem(item);
    }
    if (recursive && view->getProjectNode()) {
        // Only nodes of exactly this class go below the header; a derived class does not match.
        // The header is passed as parentView, so the nodes land here without another search.
        for (List_element<zrProjectNode*>* e = view->getProjectNode()->getNodes().first_element(); e; e = e->next)
            if (e->value->getClassInfo() == nodeClass) ShowObjectInProjectTree(e->value, recursive, h);
    }
    return true;
}

// Looks at direct children only and compares class records by address.
zrTNTypeHeaderView* zrTreeViewManager::FindChildTypeHeader(zrTNView* view, zrClassInfo* nodeClass) const
{
    if (!view) return nullptr;
    for (zrTNView* c : view->getChildren())
        if (zrTNTypeHeaderView* h = dynamic_cast<zrTNTypeHeaderView*>(c))
            if (h->getNodeClassInfo() == nodeClass) return h;
    return nullptr;
}

ZRString zrTreeViewManager::FindTypeHeaderName(zrClassInfo* c) const
{
    zrMetaDataTable* t = Table();
    zrMetaData* md = t && c ? t->FindMetaDataByClassInfo(c) : nullptr;
    return md ? md->label : ZRString("<no name>");
}

// Ends the view's life: callers must not use the pointer afterwards. The order counts: windows are
// hidden while the node is still known, then the map entry, the item and the parent link go, and
// the view is deleted last because the item's data points to it.
void zrTreeViewManager::ForgetView(zrTNView* view)
{
    if (!view) return;
    // Children's items go before their parent's: deleting an item deletes
    // the items below it.
    view->ClearChildren(false);
    view->Undisplay();
    if (view->getProjectNode()) {
        auto it = m_views.find(view->getProjectNode());
        // Erased only if the entry names this view, so that forgetting one view cannot remove the
        // entry of another view of the same node.
        if (it != m_views.end() && it->second == view) m_views.erase(it);
        view->setProjectNode(nullptr);
    }
    if (m_tree && view->getTreeItem().IsOk()) m_tree->Delete(view->getTreeItem());
    view->setTreeItem(wxTreeItemId());
    if (view == m_root) m_root = nullptr;
    // Views that ClearChildren has already detached have no parent here and skip this.
    if (view->getParent()) view->getParent()->RemoveChild(view, false);
    delete view;
}

// Deletes the view, so the caller's pointer is dead after a true result. Even without recursive
// the views below it go, because ForgetView clears them.
bool zrTreeViewManager::RemoveTNViewFromProjectTree(zrTNView* view, bool recursive)
{
    if (!view) return false;
    if (recursive) {
        int guard = 0;
        // The front child is taken each time because its removal detaches it from this list; an
        // iterator kept across the call would be invalid.
        while (!view->getChildren().empty() && ++guard < 10000000)
            RemoveTNViewFromProjectTree(view->getChildren().front(), true);
    }
    ForgetView(view);
    return true;
}

bool zrTreeViewManager::RemoveObjectFromProjectTree(zrProjectNode* node, bool recursive)
{
    zrTNView* v = FindTNViewForObject(node);
    if (!v) return false;
    return RemoveTNViewFromProjectTree(v, recursive);
}

// False when the project manager is missing or has no view, in which case nothing is removed. The
// top-level branches go before the root.
bool zrTreeViewManager::ClearAllViews()
{
    zrProjectManager* pm = zrProjectManager::getProjectManager();
    if (!pm || !FindTNViewForObject(pm)) {
        m_root = nullptr;
        return false;
    }
    zrTNView* root = m_root ? m_root : FindTNViewForObject(pm);
    while (!root->getChildren().empty()) RemoveTNViewFromProjectTree(root->getChildren().front(), true);
    ForgetView(root);
    m_root = nullptr;
    return true;
}

// Also writes the label anew, so a changed name or file name reaches the item through this call.
// True is returned even when the node is not shown.
bool zrTreeViewManager::MakeVisible(zrProjectNode* node)
{
    zrTNView* v = FindTNViewForObject(node);
    if (v && m_tree && v->getTreeItem().IsOk()) {
        m_tree->SetItemText(v->getTreeItem(), W(MakeTreeItemLabel(v)));
        m_tree->EnsureVisible(v->getTreeItem());
    }
    return true;
}

// Like MakeVisible, returns true whether or not there was an item to select.
bool zrTreeViewManager::SelectNode(zrProjectNode* node)
{
    zrTNView* v = FindTNViewForObject(node);
    if (v && m_tree && v->getTreeItem().IsOk()) {
        m_tree->EnsureVisible(v->getTreeItem());
        m_tree->SelectItem(v->getTreeItem());
    }
    return true;
}

void zrTreeViewManager::ExpandNode(zrProjectNode* node)
{
    zrTNView* v = FindTNViewForObject(node);
    if (v && m_tree && v->getTreeItem().IsOk() && m_tree->ItemHasChildren(v->getTreeItem()))
        m_tree->Expand(v->getTreeItem());
}

// The starting point of the commands: selection, item data, view. Null without a tree, without a
// selection or for an item that carries no view.
zrTNView* zrTreeViewManager::FindSelectedTNView() const
{
    if (!m_tree) return nullptr;
    const wxTreeItemId sel = m_tree->GetSelection();
    if (!sel.IsOk()) return nullptr;
    zrTreeItemData* d = dynamic_cast<zrTreeItemData*>(m_tree->GetItemData(sel));
    return d ? d->getTNView() : nullptr;
}

// Null when a type header is selected, as it has no node; the commands then find nothing to work
// on.
zrProjectNode* zrTreeViewManager::FindSelectedProjectNode() const
{
    zrTNView* v = FindSelectedTNView();
    return v ? v->getProjectNode() : nullptr;
}

bool zrTreeViewManager::Init()
{
    // FindIconIndex falls back on this icon for classes without metadata, hence the warning when
    // it is missing. Initialisation goes on without it.
    const wxIcon folder = zrGetIcon("folder", zrCoreModule());
    if (folder.IsOk())
        AddIcon(ZRString("folder"), folder);
    else
        zrMessageBox("Please add an icon resource called 'folder' in your .rc file, for default use by type headers.",
                     "Initialisation warning", wxOK | wxICON_EXCLAMATION, nullptr);
    zrProjectManager* pm = zrProjectManager::getProjectManager();
    // Not recursive: only the project manager's own item is made here, and its projects are added
    // by later calls.
    if (!m_root && pm) ShowObjectInProjectTree(pm, false, nullptr);
    if (zrTNView* v = FindTNViewForObject(pm))
        if (m_tree && v->getTreeItem().IsOk()) {
            m_tree->EnsureVisible(v->getTreeItem());
            m_tree->SelectItem(v->getTreeItem());
        }
    return true;
}

// False also when a root already exists, so a second call leaves it untouched.
bool zrTreeViewManager::CreateRootView()
{
    if (m_root) return false;
    return ShowObjectInProjectTree(zrProjectManager::getProjectManager(), false, nullptr);
}

void zrTreeViewManager::SwitchView(zrTreeViewMode mode)
{
    // Everything has to go before the rebuild, because ShowObjectInProjectTree leaves an existing
    // view where it is: views placed under the old mode would stay there.
    ClearAllViews();
    m_mode = mode;
    ShowObjectInProjectTree(zrProjectManager::getProjectManager(), true, nullptr);
}

// ---------------------------------------------------------------- menu

wxMenu* zrTreeViewManager::CreateRightClickMenu(zrProjectNode* node)
{
    // The caller owns the returned menu; OnRightClick hands it to setRightClickMenu. Which entries
    // appear depends on the node, while their enabling is left to the OnUpdate handlers.
    if (!node) return nullptr;
    wxMenu* menu = new wxMenu;
    if (node->CanShowAsText()) {
        wxMenu* show = new wxMenu;
        show->Append(ZRID_SHOW, "&Default\tReturn");
        show->Append(ZRID_SHOWASTEXT, "&As Text\tAlt+T");
        show->Append(ZRID_PROPERTIES, "&Properties");
        menu->Append(ZRID_SHOWMENU, "&Show", show);
    } else {
        menu->Append(ZRID_SHOW, "&Show\tReturn");
    }
    menu->Append(ZRID_HIDE, "&Hide");
    zrMetaDataTable* t = Table();
    List<zrClassInfo*> kids;
    if (t && t->FindChildren(node->getClassInfo(), kids) && kids.size() > 0) {
        wxMenu* add = new wxMenu;
        int k = 0;
        // The id carries the position of the class in kids, and OnAddSubnode fetches the list
        // again to turn it back into a class. Both must see the same order. At most 100 classes
        // are offered, with positions 0 to 99.
        for (List_element<zrClassInfo*>* e = kids.first_element(); e && k < 100; e = e->next, ++k) {
            zrMetaData* md = t->FindMetaDataByClassInfo(e->value);
            add->Append(ZRID_ADDNODE_FIRST + k, md ? W(md->label) : wxString(e->value->name));
        }
        menu->Append(ZRID_ADDMENU, "&Add", add);
    }
    zrProjectManager* pm = zrProjectManager::getProjectManager();
    // Only a project directly below the project manager can be closed from its own menu.
    if (dynamic_cast<zrProject*>(node) && node->getParent() && node->getParent() == pm)
        menu->Append(ZRID_CLOSEPROJECT, "Cl&ose\tCtrl+W");
    // Saving is offered for nodes inside a project too, since the handlers go up to the root
    // project.
    if (node->getRootProject()) {
        menu->AppendSeparator();
        menu->Append(ZRID_SAVEPROJECT, "&Save\tCtrl+S");
        menu->Append(ZRID_SAVEPROJECTAS, "Save &As...");
    }
    if (node == pm) menu->Append(ZRID_CLOSEALL, "C&lose All Projects");
    menu->AppendSeparator();
    menu->Append(ZRID_RENAME, "&Rename\tCtrl+R");
    menu->AppendSeparator();
    menu->Append(wxID_CUT, "Cu&t\tCtrl+X");
    menu->Append(wxID_COPY, "&Copy\tCtrl+C");
    menu->Append(wxID_PASTE, "&Paste\tCtrl+V");
    menu->Append(wxID_CLEAR, "&Delete\tDelete");
    return menu;
}

// ---------------------------------------------------------------- commands

void zrTreeViewManager::OnShowDefault(wxCommandEvent&)
{
    if (running) return;
    zrTNView* v = FindSelectedTNView();
    if (v && v->getProjectNode() && v->getProjectNode()->CanEnShow()) v->Display();
    // Display leaves errors with the code ZRERR_CODE pending, and they are shown here.
    ShowPendingError();
}

void zrTreeViewManager::OnShowAsText(wxCommandEvent&)
{
    if (running) return;
    zrProjectNode* node = FindSelectedProjectNode();
    if (node && node->CanShowAsText()) zrGlobalBlockEditorFrame::EditBlock(node);
}

void zrTreeViewManager::OnShowProperties(wxCommandEvent&)
{
    if (running) return;
    zrMessageBox("TODO", wxMessageBoxCaptionStr, wxOK | wxCENTRE, nullptr);
}

// With testOnly nothing is hidden and the result tells whether there is something to hide, which
// is how OnUpdateHide enables the command. The walk covers the node and all its descendants and
// does not stop at the first hit, since the rest must be hidden too.
bool zrTreeViewManager::HideNodeViews(zrProjectNode* node, bool testOnly)
{
    if (!node) return false;
    bool any = false;
    zrNodeViewManager* m = zrNodeViewManager::getNodeViewManager();
    if (zrNodeView* v = m ? m->FindNodeViewForObject(node) : nullptr)
        if (v->IsDisplayed()) {
            if (!testOnly) v->Undisplay();
            any = true;
        }
    for (List_element<zrProjectNode*>* e = node->getNodes().first_element(); e; e = e->next)
        if (HideNodeViews(e->value, testOnly)) any = true;
    return any;
}

void zrTreeViewManager::OnHide(wxCommandEvent&)
{
    if (running) return;
    if (zrProjectNode* node = FindSelectedProjectNode()) HideNodeViews(node, false);
}

// name goes in as the proposal and comes out as the answer. True promises a name that is not
// empty, not found in parent and valid. A refused name stays in name, so the next prompt offers it
// for correction.
bool zrTreeViewManager::AskNodeName(zrProjectNode* parent, wxString& name, const char* inUseCaption)
{
    for (int round = 0; round < kMaxPromptRounds; ++round) {
        if (!AskText("Please enter a name for this new node.", "New Node", name, TopWindow())) return false;
        // An empty answer counts as cancelling, not as an invalid name.
        if (name.empty()) return false;
        if (parent && parent->FindNode(Z(name), nullptr, nullptr)) {
            if (zrMessageBox("Sorry, this name is already in use. Try again?", inUseCaption,
                             wxYES_NO | wxICON_EXCLAMATION, nullptr) == wxNO)
                return false;
            continue;
        }
        if (!zrIsNodeNameValid(Z(name))) {
            if (zrMessageBox("Sorry, this name is invalid. Try again?", "Project Node Properties",
                             wxYES_NO | wxICON_EXCLAMATION, nullptr) == wxNO)
                return false;
            continue;
        }
        return true;
    }
    return false;
}

void zrTreeViewManager::OnRename(wxCommandEvent&)
{
    if (running) return;
    zrProjectNode* node = FindSelectedProjectNode();
    // Tested here as well as in the enabling handlers: a locked node must not be changed by
    // whatever route the command comes.
    if (!node || node->IsLocked()) return;
    wxString name = W(node->getName());
    for (int round = 0; round < kMaxPromptRounds; ++round) {
        if (!AskText("Enter new name", "Project Node Properties", name, m_tree)) return;
        if (name.empty()) return;
        zrProjectNode* parent = node->getParent();
        if (parent && parent->FindNode(Z(name), node, nullptr)) {
            if (zrMessageBox("Sorry, this name is already in use. Try again?", "Project Node Properties",
                             wxYES_NO | wxICON_EXCLAMATION, nullptr) == wxNO)
                return;
            continue;
        }
        if (!zrIsNodeNameValid(Z(name))) {
            if (zrMessageBox("Sorry, this name is invalid. Try again?", "Project Node Properties",
                             wxYES_NO | wxICON_EXCLAMATION, nullptr) == wxNO)
                return;
            continue;
        }
        // For a node with the command name "a" this runs a.rename(...) with the new name as its
        // argument. The command goes through the interpreter, so a script can do the same.
        Exec(getCommandName(node) + ".rename(" + Quoted(name) + ")");
        ShowPendingError();
        return;
    }
}

void zrTreeViewManager::OnCut(wxCommandEvent&)
{
    if (running) return;
    zrProjectNode* node = FindSelectedProjectNode();
    if (node && !node->IsLocked()) {
        Exec(getCommandName(node) + ".cut()");
        // The export comes after the command, so that it finds the clipboard as the cut left it.
        zrExportCB();
    }
    ShowPendingError();
}

void zrTreeViewManager::OnCopy(wxCommandEvent&)
{
    if (running) return;
    // Copying does not change the node, so unlike cutting it is allowed on a locked one.
    if (zrProjectNode* node = FindSelectedProjectNode()) {
        Exec(getCommandName(node) + ".copy()");
        zrExportCB();
    }
    ShowPendingError();
}

void zrTreeViewManager::OnDelete(wxCommandEvent&)
{
    if (running) return;
    zrProjectNode* node = FindSelectedProjectNode();
    if (node && !node->IsLocked()) {
        // Only Yes deletes: the question closed unanswered (Escape, its
        // close box) keeps the node.
        if (zrMessageBox("Are you sure you want to delete this node?", "Delete Node", wxYES_NO | wxICON_EXCLAMATION,
                         nullptr) == wxYES)
            Exec(getCommandName(node) + ".delete()");
    }
    ShowPendingError();
}

// The pasted node takes the name stored in the block. The user is asked only if that name is empty
// or already taken in the target; cancelling or leaving the answer empty ends the paste before a
// command runs.
void zrTreeViewManager::OnPaste(wxCommandEvent&)
{
    if (running) return;
    zrProjectNode* target = FindSelectedProjectNode();
    if (target) {
        TextBlock block;
        if (!zrGetBlockFromLocalClipboard(block)) return;
        wxString name = wxString::FromUTF8(block.getName());
        if (name.empty()) {
            if (!AskText("Please enter a unique name.", "New Node", name, TopWindow()) || name.empty()) return;
        }
        int round = 0;
        while (target->FindNode(Z(name), nullptr, nullptr)) {
            // Counted before the prompt: the user is asked at most 100 times, and the 101st pass
            // gives up.
            if (++round > kMaxPromptRounds) return;
            if (!AskText("This name already exists. Please enter a unique name.", "New Node", name, TopWindow()) ||
                name.empty())
                return;
        }
        zrImportCB();
        Exec(getCommandName(target) + ".paste(" + Quoted(name) + ")");
    }
    ShowPendingError();
}

void zrTreeViewManager::OnAddSubnode(wxCommandEvent& event)
{
    if (running) return;
    zrProjectNode* node = FindSelectedProjectNode();
    zrMetaDataTable* t = Table();
    zrProjectManager* pm = zrProjectManager::getProjectManager();
    if (node && t && pm) {
        List<zrClassInfo*> kids;
        t->FindChildren(node->getClassInfo(), kids);
        // Turns the id into a position counted from 1, as kids is indexed: the first menu entry
        // has ZRID_ADDNODE_FIRST and gives 1, the third has ZRID_ADDNODE_FIRST + 2 and gives 3.
        // The range test below covers a list that is shorter than the id implies.
        const int k = event.GetId() - (ZRID_ADDNODE_FIRST - 1);
        zrMetaData* md = (k >= 1 && k <= kids.size()) ? t->FindMetaDataByClassInfo(kids[k]) : nullptr;
        if (md && md->classInfo) {
            ZRString proposal = pm->GenerateNewName(md->label);
            // The generated name may be taken in this node, so further ones are tried. If all
            // rounds fail, the last proposal still goes to AskNodeName, which refuses a name in
            // use.
            for (int round = 0; node->FindNode(proposal, nullptr, nullptr) && round < kMaxPromptRounds; ++round)
                proposal = pm->GenerateNewName(md->label);
            wxString name = W(proposal);
            if (!AskNodeName(node, name, "New Node")) return;
            Exec(getCommandName(node) + ".addsubnode(" + ZRString(md->sig.type ? md->sig.type : "") + "," +
                 Quoted(name) + ")");
        }
    }
    ShowPendingError();
}

void zrTreeViewManager::OnNewProject(wxCommandEvent&)
{
    if (running) return;
    zrMetaDataTable* t = Table();
    zrProjectManager* pm = zrProjectManager::getProjectManager();
    if (!t || !pm) return;
    // A type with a file suffix counts as a project type; the search stops once 50 are found.
    std::vector<zrMetaData*> types;
    for (List_element<zrMetaData*>* e = t->getMetaData().first_element(); e && types.size() < 50; e = e->next)
        if (e->value && !e->value->suffix.Empty()) types.push_back(e->value);
    if (types.empty()) return;
    zrMetaData* type = types.front();
    // With a single project type there is nothing to choose, so the question is left out.
    if (types.size() > 1) {
        wxArrayString labels;
        for (zrMetaData* md : types) labels.Add(W(md->label));
        const int k = AskChoice("Please select a project type", "New project", labels);
        // Covers a cancelled choice, -1, and an index out of range from a replaced prompt.
        if (k < 0 || k >= static_cast<int>(types.size())) return;
        type = t->FindMetaDataByName(Z(labels[static_cast<size_t>(k)]));
        if (!type) return;
    }
    ZRString proposal = pm->GenerateNewName(type->label);
    for (int round = 0; pm->FindNode(proposal, nullptr, nullptr) && round < kMaxPromptRounds; ++round)
        proposal = pm->GenerateNewName(type->label);
    wxString name = W(proposal);
    if (!AskNodeName(pm, name, "New Node")) return;
    // The project manager is addressed as "app" in command texts, where other nodes use their
    // command name.
    Exec(ZRString("app.addsubnode(") + ZRString(type->sig.type ? type->sig.type : "") + "," + Quoted(name) + ")");
    ShowPendingError();
}

namespace {

// Opens a file, asking for another node name while the project manager
// reports the name as taken or invalid (1000).  Returns false when the user
// cancelled the name prompt (nothing opened, "project not opened" shown).
bool OpenWithNameLoop(const wxString& path, wxWindow* parent)
{
    // Empty in the first round, so the file is first opened without a name of the user's choosing;
    // the prompt fills it for the next round.
    wxString nodeName;
    for (int round = 0; round < kMaxPromptRounds; ++round) {
        Exec(ZRString("app.openproject(") + Quoted(path) + "," + Quoted(nodeName) + ")");
        // True covers success as well as errors other than 1000. Such an error stays pending, and
        // the caller shows it.
        if (static_cast<int>(zrerr()) != 1000) return true;
        wxString message = wxString::FromUTF8(zrerr().chars());
        message += "Enter new name";
        // The message text has to be taken before the reset. The reset itself keeps the old error
        // from being mistaken for the result of the next try.
        zrerr().reset();
        if (!AskText(message, "Project Node Properties", nodeName, parent) || nodeName.empty()) {
            zrerr().set("project not opened\n");
            return false;
        }
    }
    return true;
}

}  // namespace

void zrTreeViewManager::OnOpenProject(wxCommandEvent&)
{
    if (running) return;
    zrProjectManager* pm = zrProjectManager::getProjectManager();
    if (!pm) return;
    wxString path;
    if (AskFile(false, "Open a file", m_openDir, "", W(pm->getProjectWildcard(true)), path)) {
        // Remembered before the file is opened, so the next dialog starts in this folder even if
        // opening fails.
        m_openDir = W(sPathOnly(Z(path)));
        OpenWithNameLoop(path, m_tree);
    }
    ShowPendingError();
}

void zrTreeViewManager::OnOpenRecentProject(wxCommandEvent& event)
{
    if (running) return;
    zrAppServices& app = zrGetAppServices();
    ZRString file;
    // Recent files are counted from 1: the id ZRID_RECENT_FIRST asks for entry 1.
    if (app.getRecentFile && app.getRecentFile(event.GetId() - (ZRID_RECENT_FIRST - 1), file)) {
        if (OpenWithNameLoop(W(file), m_tree) && app.eraseFromRecentList) {
            // Opened or failed for good: either way the entry leaves the
            // list (an opened project returns to it when it closes).
            const ZRString copy = file;
            app.eraseFromRecentList(copy);
        }
    }
    ShowPendingError();
}

// A project that has only a folder so far goes to ProjectSaveAs to get a file name. True means
// saved without error; an error stays pending for the caller to show.
bool ProjectSave(zrProject* project)
{
    if (!project) return false;
    if (sFileNameOnly(project->getFilename()).Empty()) return ProjectSaveAs(project);
    Exec(getCommandName(project) + ".savetofile()");
    return !zrerr();
}

bool ProjectSaveAs(zrProject* project)
{
    if (!project) return false;
    ZRString start = project->getFilename();
    if (sFileNameOnly(start).Empty()) {
        // Without a file: the project's name in the folder it was made in.
        start = start + project->getName();
        zrMetaDataTable* t = Table();
        zrMetaData* md = t ? t->FindMetaDataByClassInfo(project->getClassInfo()) : nullptr;
        if (md && !md->suffix.Empty()) start = start + "." + md->suffix;
    }
    wxString path;
    // Cancelling returns false without setting an error, so callers must look at the result and
    // not only at zrerr(). The path offered above is split for the dialog: "/w/" with project "P"
    // and suffix "abc" gives folder "/w" and file "P.abc".
    if (!AskFile(true, "Save the file", W(sPathOnly(start)), W(sFileNameOnly(start)), W(project->getWildcard()), path))
        return false;
    wxBusyCursor busy;
    wxString ext;
    wxFileName::SplitPath(path, nullptr, nullptr, &ext);
    // An extension the user typed is kept; only a name without one gets the default, so "plan"
    // becomes "plan.abc" when that is "abc".
    if (ext.empty()) path += "." + W(project->getDefaultExtension());
    Exec(getCommandName(project) + ".savetofile(" + Quoted(path) + ")");
    return !zrerr();
}

// True means that the caller may go on and close: the project had no changes, was saved, or the
// user answered No. Cancel, a failed save and a cancelled file dialog all give false.
bool QuerySaveProject(zrProject* project)
{
    if (!project || !project->getDirty()) return true;
    const int answer =
        zrMessageBox("Save " + W(project->getName()) + "?", "Save Project", wxYES_NO | wxCANCEL, nullptr);
    if (answer == wxYES) {
        const bool saved = ProjectSave(project);
        // The error is shown here, at once, since a false result ends the caller's work.
        if (zrerr()) {
            zrerr().display(1);
            return false;
        }
        return saved;
    }
    return answer == wxNO;
}

// Asks about each project in turn and stops at the first one that is not settled. It closes
// nothing itself, but projects saved before a Cancel stay saved.
bool CanClose(zrProjectManager* manager)
{
    if (!manager) return true;
    for (List_element<zrProjectNode*>* e = manager->getNodes().first_element(); e; e = e->next) {
        zrProject* p = dynamic_cast<zrProject*>(e->value);
        // Only projects are expected directly below the manager; another kind of node is reported
        // as a program error and blocks the closing.
        if (!p) {
            ZRCODEERROR("CanClose");
            return false;
        }
        if (!QuerySaveProject(p)) return false;
    }
    return true;
}

void zrTreeViewManager::OnSaveProject(wxCommandEvent&)
{
    if (running) return;
    zrProjectNode* node = FindSelectedProjectNode();
    // Saves the whole project the selected node belongs to, not just the node.
    if (node && node->getRootProject()) ProjectSave(node->getRootProject());
    ShowPendingError();
}

void zrTreeViewManager::OnSaveProjectAs(wxCommandEvent&)
{
    if (running) return;
    zrProjectNode* node = FindSelectedProjectNode();
    if (node && node->getRootProject()) ProjectSaveAs(node->getRootProject());
    ShowPendingError();
}

void zrTreeViewManager::OnCloseProject(wxCommandEvent&)
{
    if (running) return;
    // The project the selected node belongs to, as the item's label names
    // it: a guide selected in the tree closes its project.
    zrProjectNode* n = FindSelectedProjectNode();
    zrProject* p = n ? n->getRootProject() : nullptr;
    // QuerySaveProject stands last because it may ask the user: a project that cannot be closed
    // anyway is sorted out without a question.
    if (p && p != zrProjectManager::getProjectManager() && p->CanEnClose() && !p->IsLocked() && QuerySaveProject(p))
        Exec(getCommandName(p) + ".close()");
    ShowPendingError();
}

void zrTreeViewManager::OnCloseAllProjects(wxCommandEvent&)
{
    // The saving of every project is settled before app.closeall() runs, so one Cancel leaves them
    // all open.
    if (running) return;
    // A block editor kept open (the user cancelled its commit prompt)
    // keeps the projects open too.
    if (CanClose(zrProjectManager::getProjectManager()) && zrGlobalBlockEditorFrame::CloseFrame())
        Exec(ZRString("app.closeall()"));
    ShowPendingError();
}

// ---------------------------------------------------------------- enabling

void zrTreeViewManager::OnUpdateShow(wxUpdateUIEvent& event)
{
    // wxWidgets sends these update events again and again, in idle time and as menus open, so the
    // enabling handlers must stay quick and must not ask or change anything the user would notice.
    zrProjectNode* n = FindSelectedProjectNode();
    event.Enable(!running && n && n->CanEnShow());
}

void zrTreeViewManager::OnUpdateShowProperties(wxUpdateUIEvent& event) { event.Enable(false); }

void zrTreeViewManager::OnUpdateHide(wxUpdateUIEvent& event)
{
    zrProjectNode* n = FindSelectedProjectNode();
    // testOnly is true here: the call only looks for a displayed view.
    event.Enable(!running && n && HideNodeViews(n, true));
}

void zrTreeViewManager::OnUpdateRename(wxUpdateUIEvent& event)
{
    zrProjectNode* n = FindSelectedProjectNode();
    event.Enable(!running && n && n->CanEnRename());
}

// The event table uses this for Delete as well, so both commands are enabled under the same
// condition.
void zrTreeViewManager::OnUpdateCut(wxUpdateUIEvent& event)
{
    zrProjectNode* n = FindSelectedProjectNode();
    event.Enable(!running && n && n->CanEnCut());
}

void zrTreeViewManager::OnUpdateCopy(wxUpdateUIEvent& event)
{
    zrProjectNode* n = FindSelectedProjectNode();
    event.Enable(!running && n && n->CanEnCopy());
}

void zrTreeViewManager::OnUpdatePaste(wxUpdateUIEvent& event)
{
    // Returns before the import, so that the clipboard is not brought in while a calculation runs.
    if (running) {
        event.Enable(false);
        return;
    }
    // Must come before CanEnPaste, whose answer would otherwise rest on the clipboard as it was at
    // the last import.
    zrImportCB();
    zrProjectNode* n = FindSelectedProjectNode();
    event.Enable(n && n->CanEnPaste());
}

// Serves New, Open and the Add entries, which depend on nothing but the calculation.
void zrTreeViewManager::OnUpdateNotRunning(wxUpdateUIEvent& event) { event.Enable(!running); }

void zrTreeViewManager::OnUpdateSaveProject(wxUpdateUIEvent& event)
{
    zrProjectNode* n = FindSelectedProjectNode();
    // As in OnSaveProject, the root project decides, so the command is also available on a node
    // deep inside it.
    zrProject* p = n ? n->getRootProject() : nullptr;
    event.Enable(!running && p && p->CanEnSave());
}

void zrTreeViewManager::OnUpdateSaveAsProject(wxUpdateUIEvent& event)
{
    zrProjectNode* n = FindSelectedProjectNode();
    zrProject* p = n ? n->getRootProject() : nullptr;
    event.Enable(!running && p && p->CanEnSaveAs());
}

void zrTreeViewManager::OnUpdateCloseProject(wxUpdateUIEvent& event)
{
    zrProjectNode* n = FindSelectedProjectNode();
    zrProject* p = n ? n->getRootProject() : nullptr;
    event.Enable(!running && p && p->CanEnClose());
}

void zrTreeViewManager::OnUpdateCloseAllProjects(wxUpdateUIEvent& event)
{
    zrProjectManager* pm = zrProjectManager::getProjectManager();
    // Needs no selection, unlike the handlers above: one open project is enough.
    event.Enable(!running && pm && pm->ProjectCount() > 0);
}
