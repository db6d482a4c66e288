// The windows in which project nodes are shown, and the view that opens
// them for the waveguide nodes.
//
// wgObjectFrame is what every node window of the program shares: a node
// frame that is at the same time a published ZRObject (so that the window
// has a command-language name and a "hide" command), that follows the
// variables of its node's name space, and that turns its two common menu
// commands into logged command text: 111 "&Hide this" runs
// "<frame>.hide()", 136 "Copy &This Node" runs "<node>.copy" and copies the
// local clipboard to the system clipboard.  While a calculation runs (the
// core's `running` count), copying does nothing and closing only hides the
// window, so that the calculation never finds its window deleted.
//
// The waveguide editor windows derive from wgNodeFrame, the frames of the
// other project nodes from PrjNodeFrame (shell/prjnodeframe.h); both are
// wgObjectFrames.
#ifndef TESSOLAN_WAVEGUIDES_WINDOWS_WGNODEFRAME_H
#define TESSOLAN_WAVEGUIDES_WINDOWS_WGNODEFRAME_H

#include <wx/frame.h>
#include <wx/toolbar.h>

#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrobject.h"

class zrProjectNode;

// Menu ids every node window shares.
enum { WGID_HIDETHIS = 111, WGID_COPYTHISNODE = 136 };

// The command-language name of a project node: its path ("app",
// "app.subnodes[2]", a global variable bound to it), else the name of a
// global variable of the application's command object that refers to it;
// "" when it has none.
ZRString wgNodeCmdName(const zrProjectNode* node);

class wgObjectFrame : public zrNodeFrame, public ZRObject {
public:
    // A frame of width by height (or the size its view remembers) that
    // floats on its parent and has no task-bar button, with a tool bar when
    // asked for.
    wgObjectFrame(zrNodeView* view, wxWindow* parent, bool withToolBar, int width, int height);
    ~wgObjectFrame() override;
    wgObjectFrame(const wgObjectFrame&) = delete;
    wgObjectFrame& operator=(const wgObjectFrame&) = delete;

    // ZRObject side.
    void OnEvent(zrEvent& event, int tag) override;
    zrNameSpace* GetNameSpace() override;
    void OnPublish() override;

    // Runs "<name of this frame>.hide()" through the command object.
    void HideByCommand();
    // Runs "<node>.copy" and copies the local clipboard to the system
    // clipboard; nothing at all while a calculation runs.
    void CopyNode();
    // The ids both kinds of frame handle: 111 and 136; others do nothing.
    void OnCommonCommand(int id);

    void OnCloseWindow(wxCloseEvent& event);
    void OnMenuEvent(wxCommandEvent& event);

    wxToolBar* getToolBar() const { return toolBar; }
    zrEventNode& getEventNode() { return mEventNode; }
    // The view is going: no more variable events, no calls back into it.
    void Detach();

protected:
    // Every menu command of the frame arrives here (PrjNodeFrame passes it
    // to OnFrameCommand, wgNodeFrame to OnMenuCommand).
    virtual void DispatchMenuCommand(int id) = 0;

    wxToolBar* toolBar = nullptr;

private:
    zrEventNode mEventNode;

    wxDECLARE_EVENT_TABLE();
};

// The base of the waveguide editor windows.
class wgNodeFrame : public wgObjectFrame {
public:
    static zrClassInfo cinfo_wgNodeFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgNodeFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_wgNodeFrame; }

    wgNodeFrame(zrNodeView* view, wxWindow* parent, bool withToolBar, int width, int height);
    ~wgNodeFrame() override;

    // Derived windows override it and pass on the ids they do not handle.
    virtual void OnMenuCommand(int id);

protected:
    void DispatchMenuCommand(int id) override { OnMenuCommand(id); }
};

// The node view of the four waveguide node types (slice, slab, shape and
// fibre guides).
class wgNodeFrameView : public zrNodeView {
public:
    static zrClassInfo cinfo_wgNodeFrameView;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgNodeFrameView; }
    zrClassInfo* getClassInfo() const override { return &cinfo_wgNodeFrameView; }

    explicit wgNodeFrameView(zrProjectNode* node = nullptr);
    ~wgNodeFrameView() override;

    void OnPublish() override;
    bool IsDisplayed() override { return getFrame() != nullptr; }
    // Raises the window it has, else opens one for a waveguide node; false
    // (nothing opened) for any other node.
    bool Display() override;
    bool Undisplay() override;

    wgNodeFrame* getNodeFrame() const;
};

// The editor windows of the waveguide kinds live in a higher layer: they
// register a factory here when the program starts.  It returns null for a
// node it has no window for (the plain wgNodeFrame then opens).
using wgFrameFactory = wgNodeFrame* (*)(wgNodeFrameView* view, zrProjectNode* node, wxWindow* parent);
void wgSetFrameFactory(wgFrameFactory factory);

// Deletes a view's frame (at the next idle time: it may be the frame whose
// close is being handled) and forgets it.
void wgUndisplayFrame(zrNodeView& view);

#endif
