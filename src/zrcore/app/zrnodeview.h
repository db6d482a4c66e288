// Node windows.  Every project node that can be shown in a window of its own
// gets one view object (a zrNodeView subclass) on demand, kept by the
// node-view manager in a map from node to view.  A view owns at most one
// window (a zrNodeFrame subclass), created by Display and destroyed by
// Undisplay, and remembers the window's last position and size.
//
// The node-view manager listens to the project manager's node events and
// keeps views, the project tree and the recent-files list in step with the
// project.
#ifndef ZRCORE_APP_ZRNODEVIEW_H
#define ZRCORE_APP_ZRNODEVIEW_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <unordered_map>

#include <wx/frame.h>

#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrobject.h"

class zrProjectNode;

// Reasons passed to the notifications: the commands that caused them.
enum {
    ZRREASON_ADD = 2000,
    ZRREASON_NEWPROJECT = 2010,
    ZRREASON_OPENPROJECT = 2011,
    ZRREASON_CLOSEPROJECT = 2015,
    ZRREASON_RENAME = 2050,
    ZRREASON_CUT = 5031,
    ZRREASON_PASTE = 5033
};

class zrNodeView : public ZRObject {
public:
    static zrClassInfo cinfo_zrNodeView;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrNodeView; }
    zrClassInfo* getClassInfo() const override { return &cinfo_zrNodeView; }

    explicit zrNodeView(zrProjectNode* node = nullptr);
    zrNodeView(const zrNodeView& other);
    zrNodeView& operator=(const zrNodeView& other);
    ~zrNodeView() override;
    void OnPublish() override;

    virtual bool IsDisplayed() = 0;
    // Opens or raises the window; the base refreshes it and returns true.
    virtual bool Display();
    virtual bool Undisplay() = 0;
    // The node's data changed: refresh now, or mark the frame for idle time.
    virtual void OnChange(bool now);

    void setTitle();

    zrProjectNode* getProjectNode() const { return m_node; }
    void setProjectNode(zrProjectNode* node) { m_node = node; }
    wxFrame* getFrame() const { return m_frame; }
    void setFrame(wxFrame* frame) { m_frame = frame; }
    const wxPoint& getFramePosition() const { return m_framePos; }
    void setFramePosition(const wxPoint& p) { m_framePos = p; }
    const wxSize& getFrameSize() const { return m_frameSize; }
    void setFrameSize(const wxSize& s) { m_frameSize = s; }

private:
    zrProjectNode* m_node;  // not owned
    wxFrame* m_frame;       // owned by the toolkit as a top-level window
    wxPoint m_framePos;
    wxSize m_frameSize;
};

// Command-language text that refers to the view: a global variable already
// referring to it, or a line defining one ("Ref& g = <node>.findorcreateview();")
// followed by the variable's name.
ZRString getCommandName(const zrNodeView* view);

class zrNodeFrame : public wxFrame {
public:
    zrNodeFrame(zrNodeView* view, wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);
    ~zrNodeFrame() override;

    virtual void OnRefreshView() {}
    virtual void OnViewStateChange(bool /*upToDate*/) {}

    zrNodeView* getNodeView() const { return m_view; }
    void setNodeView(zrNodeView* view) { m_view = view; }
    void MustRaise(bool raise) { m_mustRaise = raise; }
    bool getMustRaise() const { return m_mustRaise; }
    bool getNeedRefresh() const { return m_needRefresh; }
    void setNeedRefresh(bool refresh) { m_needRefresh = refresh; }
    zrProjectNode* getProjectNode() const;

    void OnActivate(wxActivateEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);

private:
    zrNodeView* m_view;  // not owned
    bool m_mustRaise;
    bool m_needRefresh;
    bool m_firstOpening;  // no size kept from an earlier opening

    wxDECLARE_CLASS(zrNodeFrame);
    wxDECLARE_EVENT_TABLE();
};

class zrNodeViewManager : public ZRObject {
public:
    class Listener : public zrEventListener {
    public:
        explicit Listener(zrNodeViewManager* manager) : m_manager(manager) {}
        void OnEvent(zrEvent& event, int tag) override;

    private:
        zrNodeViewManager* m_manager;
    };

    zrNodeViewManager();
    ~zrNodeViewManager() override;
    zrNodeViewManager(const zrNodeViewManager&) = delete;
    zrNodeViewManager& operator=(const zrNodeViewManager&) = delete;

    virtual zrNodeView* CreateNodeViewForObject(zrProjectNode* node);
    virtual void OnNotifyNewNode(zrProjectNode* node, int reason, bool select);
    virtual void OnNotifyChangeNode(zrProjectNode* node, int reason);
    virtual bool OnNotifyDeleteNode(zrProjectNode* node, int reason);

    static zrNodeViewManager* getNodeViewManager() { return m_nodeViewManager; }
    std::unordered_map<const zrProjectNode*, zrNodeView*>& getViewMapping() { return m_views; }

    bool ShowView(zrProjectNode* node, bool show);
    zrNodeView* FindNodeViewForObject(const zrProjectNode* node) const;
    zrProjectNode* FindObjectForNodeView(zrNodeView* view) const;
    void AssociateObjectWithView(zrProjectNode* node, zrNodeView* view);
    void DisassociateObjectFromView(zrProjectNode* node, zrNodeView* view);
    void ClearViewMapping() { m_views.clear(); }
    void RemoveView(zrProjectNode* node, bool deleteView);
    void RemoveView(zrNodeView* view, bool deleteView);
    bool ClearAllViews();

    Listener& getListener() { return m_listener; }

    static zrNodeViewManager* m_nodeViewManager;

private:
    Listener m_listener;
    std::unordered_map<const zrProjectNode*, zrNodeView*> m_views;  // owns the views
};

ZRCORE_API_END
#endif
