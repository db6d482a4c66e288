/*
 * Gives project nodes their windows and keeps those windows in step with the project. Node events
 * reach the manager's listener, which turns them into calls that add to or prune the project tree,
 * refresh or retitle a view, or tear views down. Views are made on demand through the class table
 * of the project manager and are looked up by node in one map. View and frame point at each other
 * without owning, so both destructors cut the link. A refresh runs either at once or in the
 * frame's next idle event, depending on the flag given to OnChange.
 */
#include "zrcore/app/zrnodeview.h"

#include <vector>

#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrblockeditor.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

// ---------------------------------------------------------------- view

zrClassInfo zrNodeView::cinfo_zrNodeView("zrNodeView", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

// The default size doubles as the mark that no window has been opened yet; zrNodeFrame tests it to
// decide on a first fit.
zrNodeView::zrNodeView(zrProjectNode* node)
    : m_node(node), m_frame(nullptr), m_framePos(wxDefaultPosition), m_frameSize(wxDefaultSize)
{}

// The copy points at the same frame, but the frame still points back at the original, so the
// destructor of the copy leaves that link alone.
zrNodeView::zrNodeView(const zrNodeView& other)
    : ZRObject(other),
      m_node(other.m_node),
      m_frame(other.m_frame),
      m_framePos(other.m_framePos),
      m_frameSize(other.m_frameSize)
{}

zrNodeView& zrNodeView::operator=(const zrNodeView& other)
{
    m_node = other.m_node;
    m_frame = other.m_frame;
    m_framePos = other.m_framePos;
    m_frameSize = other.m_frameSize;
    return *this;
}

zrNodeView::~zrNodeView()
{
    // A frame outliving its view must not call back into it.
    if (zrNodeFrame* f = wxDynamicCast(m_frame, zrNodeFrame))
        if (f->getNodeView() == this) f->setNodeView(nullptr);
}

// The command objects are static and hold no view: Invoke fetches the view from the argument list,
// so one object serves all views and outlives this call.
void zrNodeView::OnPublish()
{
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                // The cast is unchecked; it relies on the command having been published with this,
                // a zrNodeView, as its object.
                static_cast<zrNodeView*>(a.getCommandObject())->Display();
                return ZRCommandElt();
            }
        };
        static unnamedclass fn;
        PublishObj("show", fn, "(): show the view", false, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                static_cast<zrNodeView*>(a.getCommandObject())->Undisplay();
                return ZRCommandElt();
            }
        };
        static unnamedclass fn;
        PublishObj("close", fn, "(): close the view", false, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    ZRObject::OnPublish();
}

// Refreshes only a frame that already exists, so an override has to create and set its frame
// before calling this. Without a frame it does nothing and still returns true.
bool zrNodeView::Display()
{
    OnChange(true);
    return true;
}

void zrNodeView::OnChange(bool now)
{
    // Null both when no window is open and when the frame is not a zrNodeFrame; either way there
    // is nothing to refresh.
    zrNodeFrame* f = wxDynamicCast(m_frame, zrNodeFrame);
    if (!f) return;
    if (now) {
        f->OnViewStateChange(true);
        f->OnRefreshView();
        f->Update();  // paint now: a calculation keeps the event loop busy
        // Drops a request left by an earlier OnChange(false), which would otherwise repeat the
        // refresh at the next idle event.
        f->setNeedRefresh(false);
    } else {
        // The frame learns at once that it is out of date, while the costly refresh waits for
        // OnIdle. Several such calls before then end in a single refresh.
        f->OnViewStateChange(false);
        f->setNeedRefresh(true);
    }
}

void zrNodeView::setTitle()
{
    if (!m_frame || !m_node) return;
    const ZRString title = m_node->getTypeName() + ": " + m_node->getName();
    m_frame->SetTitle(wxString::FromUTF8(title.Chars()));
}

// Reuses a variable that already refers to the view, so repeated calls do not define new ones.
// Otherwise the result is two lines, the definition and then the bare variable name, which lets a
// caller append to the last line as if it were a plain name.
ZRString getCommandName(const zrNodeView* view)
{
    ZRCommandBase* cmd = zrGetAppServices().commandObject;
    if (!view || !cmd) return ZRString("");
    const ZRString existing = cmd->getGVARCommandName(view);
    if (!existing.Empty()) return existing;
    // Fetched once and used twice below, so that the definition and the last line name the same
    // variable.
    const ZRString g = cmd->getNewGVARName();
    return ZRString("Ref& ") + g + " = " + getCommandName(view->getProjectNode()) + ".findorcreateview();\n" + g;
}

// ---------------------------------------------------------------- frame

wxIMPLEMENT_CLASS(zrNodeFrame, wxFrame);

// Only menu id 1602 is routed to OnCommand. The constructor leaves its position argument unnamed
// and takes the position from the view, and it prefers the view's kept size to the one passed in.
wxBEGIN_EVENT_TABLE(zrNodeFrame, wxFrame) EVT_CLOSE(zrNodeFrame::OnCloseWindow) EVT_IDLE(zrNodeFrame::OnIdle)
    EVT_ACTIVATE(zrNodeFrame::OnActivate) EVT_MENU(1602, zrNodeFrame::OnCommand) wxEND_EVENT_TABLE()

        zrNodeFrame::zrNodeFrame(zrNodeView* view, wxWindow* parent, int id, const wxString& title, const wxPoint&,
                                 const wxSize& size, long style)
    : wxFrame(parent, id, title, view ? view->getFramePosition() : wxDefaultPosition,
              (view && view->getFrameSize() != wxDefaultSize) ? view->getFrameSize() : size,
              zrOwnWindowStyle(style)),
      m_view(view),
      m_mustRaise(true),
      m_needRefresh(false),
      m_firstOpening(!view || view->getFrameSize() == wxDefaultSize)
{}

// The view may already have been given another frame; only a pointer to this one is cleared.
zrNodeFrame::~zrNodeFrame()
{
    if (m_view && m_view->getFrame() == this) m_view->setFrame(nullptr);
}

zrProjectNode* zrNodeFrame::getProjectNode() const { return m_view ? m_view->getProjectNode() : nullptr; }

// Selects the node in the project tree when its window is activated. Skip lets the default
// activation handling run too.
void zrNodeFrame::OnActivate(wxActivateEvent& event)
{
    zrTreeViewManager* t = zrTreeViewManager::getTreeViewManager();
    if (m_view && t) t->SelectNode(m_view->getProjectNode());
    event.Skip();
}

void zrNodeFrame::OnCloseWindow(wxCloseEvent&)
{
    if (!m_view) return;
    // Position and size are read before Undisplay, since that destroys the window. The size kept
    // here also makes the next frame skip its first fit.
    m_view->setFramePosition(GetPosition());
    m_view->setFrameSize(GetSize());
    m_view->Undisplay();
}

// The tree view manager acts on the selected node, which OnActivate has set to this frame's node.
void zrNodeFrame::OnCommand(wxCommandEvent& event)
{
    zrTreeViewManager* t = zrTreeViewManager::getTreeViewManager();
    if (event.GetId() == 1602 && t) {
        t->OnShowAsText(event);
        return;
    }
    event.Skip();
}

void zrNodeFrame::OnIdle(wxIdleEvent& event)
{
    // (Not while it is being built: a frame whose content pumps events as
    // it is made, such as a replay with its progress, is not shown yet.)
    if (m_mustRaise && IsShown()) {
        // Built and shown: the first opening takes a size that shows the
        // content; every opening lies on the screen.
        if (m_firstOpening) zrFitFirstSize(this, 0.45, 0.55);
        // Cleared after one fit, so a later raise of the same frame keeps the size the user gave
        // it.
        m_firstOpening = false;
        zrKeepOnScreen(this);
        Raise();
        m_mustRaise = false;
    }
    if (m_needRefresh) {
        // Cleared before refreshing, so a request raised during the refresh survives to the next
        // idle event.
        m_needRefresh = false;
        OnViewStateChange(true);
        OnRefreshView();
    }
    event.Skip();
}

// ---------------------------------------------------------------- manager

zrNodeViewManager* zrNodeViewManager::m_nodeViewManager = nullptr;

namespace {

// Installed as the global hook. ShowView also opens the window, and the second lookup fetches the
// view it has just put into the map.
ZRObject* FindOrCreateView(zrProjectNode* node)
{
    zrNodeViewManager* m = zrNodeViewManager::getNodeViewManager();
    if (!m || !m->ShowView(node, true)) return nullptr;
    return m->FindNodeViewForObject(node);
}

ZRObject* (*s_previousHook)(zrProjectNode*) = nullptr;

}  // namespace

// Reserves room so that the map need not rehash for the first 1000 views. The project manager has
// to exist by now for its events to be heard; otherwise a source must be added later through
// getListener.
zrNodeViewManager::zrNodeViewManager() : m_listener(this)
{
    m_views.reserve(1000);
    m_nodeViewManager = this;
    s_previousHook = zrFindOrCreateViewHook;
    zrFindOrCreateViewHook = FindOrCreateView;
    if (zrProjectManager* pm = zrProjectManager::getProjectManager()) m_listener.ListenTo(pm->getEventNode(), 0);
}

zrNodeViewManager::~zrNodeViewManager()
{
    // The instance pointer and the hook are given back only while this manager is still the
    // registered one, so a newer manager stays in place.
    if (m_nodeViewManager == this) {
        m_nodeViewManager = nullptr;
        zrFindOrCreateViewHook = s_previousHook;
    }
    m_views.clear();
    m_listener.RemoveAllSources();
}

// The node's class selects the view class from the metadata table. Null means that the node has no
// view class or that the object made is not a zrNodeView; such an object is deleted here.
zrNodeView* zrNodeViewManager::CreateNodeViewForObject(zrProjectNode* node)
{
    zrProjectManager* pm = zrProjectManager::getProjectManager();
    if (!node || !pm) return nullptr;
    zrMetaData* md = pm->getMetaDataTable().FindMetaDataByClassInfo(node->getClassInfo());
    if (!md || !md->nodeViewClass) return nullptr;
    ZRObject* o = md->nodeViewClass->CreateObject();
    zrNodeView* v = dynamic_cast<zrNodeView*>(o);
    if (!v) {
        delete o;
        return nullptr;
    }
    v->setProjectNode(node);
    return v;
}

// Hiding a node without a view counts as success and creates nothing. Showing fails when no view
// can be made, else the result is that of Display.
bool zrNodeViewManager::ShowView(zrProjectNode* node, bool show)
{
    zrNodeView* v = FindNodeViewForObject(node);
    if (!v) {
        if (!show) return true;
        v = CreateNodeViewForObject(node);
        if (!v) return false;
        AssociateObjectWithView(node, v);
    }
    return show ? v->Display() : v->Undisplay();
}

zrNodeView* zrNodeViewManager::FindNodeViewForObject(const zrProjectNode* node) const
{
    if (!node) return nullptr;
    auto it = m_views.find(node);
    return it == m_views.end() ? nullptr : it->second;
}

zrProjectNode* zrNodeViewManager::FindObjectForNodeView(zrNodeView* view) const
{
    return view ? view->getProjectNode() : nullptr;
}

void zrNodeViewManager::AssociateObjectWithView(zrProjectNode* node, zrNodeView* view)
{
    // emplace leaves an existing entry untouched, so a second view for the same node does not
    // replace the first.
    if (node) m_views.emplace(node, view);
}

void zrNodeViewManager::DisassociateObjectFromView(zrProjectNode* node, zrNodeView*) { m_views.erase(node); }

// Adds a node before its children, so a parent is in the tree when they arrive. Children are
// passed with select false, which leaves the selection on the node the event was about.
void zrNodeViewManager::OnNotifyNewNode(zrProjectNode* node, int reason, bool select)
{
    if (!node) return;
    zrTreeViewManager* t = zrTreeViewManager::getTreeViewManager();
    const bool adds = reason == ZRREASON_ADD || reason == ZRREASON_NEWPROJECT || reason == ZRREASON_OPENPROJECT ||
                      reason == ZRREASON_PASTE;
    if (adds && t) {
        t->ShowObjectInProjectTree(node, true, nullptr);
        if (select) {
            t->MakeVisible(node);
            t->SelectNode(node);
        }
    }
    for (List_element<zrProjectNode*>* e = node->getNodes().first_element(); e; e = e->next)
        OnNotifyNewNode(e->value, reason, false);
    // Done after the loop, when the children are already in the tree and can be expanded.
    if ((reason == ZRREASON_PASTE || reason == ZRREASON_OPENPROJECT) && node->IsRootProject() && t) t->ExpandNode(node);
}

void zrNodeViewManager::OnNotifyChangeNode(zrProjectNode* node, int)
{
    if (zrTreeViewManager* t = zrTreeViewManager::getTreeViewManager()) t->MakeVisible(node);
}

// For a node P with children A and B, the order is A, B, P, each with its own subtree first.
bool zrNodeViewManager::OnNotifyDeleteNode(zrProjectNode* node, int reason)
{
    if (!node) return true;
    // Children first, so that no window outlives a node it shows.
    std::vector<zrProjectNode*> children;
    // Copied so that the walk does not depend on the node's list while windows are being closed.
    for (List_element<zrProjectNode*>* e = node->getNodes().first_element(); e; e = e->next)
        children.push_back(e->value);
    for (zrProjectNode* c : children) OnNotifyDeleteNode(c, reason);
    zrGlobalBlockEditorFrame::RemoveBlock(node);
    if (zrNodeView* v = FindNodeViewForObject(node)) {
        // Stops listening before the window closes, and takes the view out of the map before
        // deleting it, so no event or lookup meets a view that is gone.
        m_listener.RemoveSource(node->getEventNode());
        v->Undisplay();
        m_views.erase(node);
        delete v;
    }
    if (zrTreeViewManager* t = zrTreeViewManager::getTreeViewManager()) t->RemoveObjectFromProjectTree(node, true);
    return true;
}

// With deleteView false the view leaves the map but lives on, and the caller has to delete it. A
// null node finds no view and changes nothing.
void zrNodeViewManager::RemoveView(zrProjectNode* node, bool deleteView)
{
    zrNodeView* v = FindNodeViewForObject(node);
    if (v) {
        m_listener.RemoveSource(node->getEventNode());
        v->Undisplay();
    }
    m_views.erase(node);
    if (deleteView) delete v;
}

void zrNodeViewManager::RemoveView(zrNodeView* view, bool deleteView)
{
    if (!view) return;
    zrProjectNode* node = view->getProjectNode();
    if (node) m_listener.RemoveSource(node->getEventNode());
    view->Undisplay();
    if (node) {
        auto it = m_views.find(node);
        // Erased only when the entry is this very view; the node may be mapped to another one.
        if (it != m_views.end() && it->second == view) m_views.erase(it);
    }
    if (deleteView) delete view;
}

bool zrNodeViewManager::ClearAllViews()
{
    // Take the views out first: undisplaying may raise further events.
    std::vector<zrNodeView*> views;
    for (auto& kv : m_views) views.push_back(kv.second);
    m_views.clear();
    for (zrNodeView* v : views) {
        if (v->getProjectNode()) m_listener.RemoveSource(v->getProjectNode()->getEventNode());
        v->Undisplay();
        delete v;
    }
    return true;
}

// The meaning of data2 depends on the event: a bool to receive the result when removing or
// closing, a bool to read for a refresh, a file name when a project was opened.
void zrNodeViewManager::Listener::OnEvent(zrEvent& e, int)
{
    zrNodeViewManager* m = m_manager;
    zrProjectNode* node = static_cast<zrProjectNode*>(e.data1);
    zrAppServices& app = zrGetAppServices();
    switch (e.id) {
        case NODEEVT_REMOVING: {
            const bool r = m->OnNotifyDeleteNode(node, ZRREASON_CUT);
            if (e.data2) *static_cast<bool*>(e.data2) = r;
            break;
        }
        case NODEEVT_PASTED:
            m->OnNotifyNewNode(node, ZRREASON_PASTE, true);
            break;
        case NODEEVT_ADDED:
            m->OnNotifyNewNode(node, ZRREASON_ADD, true);
            break;
        case NODEEVT_REFRESH_VIEW:
            // Without data2 the refresh happens at once.
            if (zrNodeView* v = m->FindNodeViewForObject(node))
                v->OnChange(e.data2 ? *static_cast<bool*>(e.data2) : true);
            break;
        case NODEEVT_NAME_SET:
            if (zrNodeView* v = m->FindNodeViewForObject(node)) v->setTitle();
            m->OnNotifyChangeNode(node, ZRREASON_RENAME);
            break;
        case NODEEVT_PROJECT_OPENED:
            m->OnNotifyNewNode(node, ZRREASON_OPENPROJECT, true);
            // The name leaves the recent list only when the opening raised no error.
            if (!zrerr() && e.data2 && app.eraseFromRecentList)
                app.eraseFromRecentList(*static_cast<ZRString*>(e.data2));
            break;
        case NODEEVT_PROJECT_CLOSING: {
            zrProject* p = dynamic_cast<zrProject*>(node);
            // Recorded before the teardown below; a project without a file name is not listed.
            if (p && app.insertOrReorderRecentList && !p->getFilename().Empty())
                app.insertOrReorderRecentList(p->getFilename());
            const bool r = m->OnNotifyDeleteNode(node, ZRREASON_CLOSEPROJECT);
            if (e.data2) *static_cast<bool*>(e.data2) = r;
            break;
        }
        case NODEEVT_FILENAME_CHANGED:
            m->OnNotifyChangeNode(node, ZRREASON_RENAME);
            break;
        default:
            break;
    }
}
