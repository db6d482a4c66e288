/*
 * Opens, drives and closes the windows of project nodes. A menu id reaches OnMenuEvent, passes
 * through the virtual DispatchMenuCommand and, for the shared ids, ends in OnCommonCommand, which
 * hides or copies by running command text through the application's command object. View and frame
 * point at each other, so wgUndisplayFrame cuts both links before it destroys the window. Display
 * reuses the frame a view still holds; otherwise it asks the registered factory and falls back to
 * the plain frame.
 */
#include "tessolan/waveguides/windows/wgnodeframe.h"

#include <wx/app.h>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrprojnode.h"

// The result stays empty when neither lookup finds a name, so callers test it before they append a
// method.
ZRString wgNodeCmdName(const zrProjectNode* node)
{
    if (!node) return ZRString("");
    ZRString name = getCommandName(node);
    if (name.Empty())
        if (ZRCommandBase* cmd = zrGetAppServices().commandObject) name = cmd->getGVARCommandName(node);
    return name;
}

namespace {

void RunCommand(const ZRString& text)
{
    if (ZRCommandBase* cmd = zrGetAppServices().commandObject) cmd->Execute(text.Chars());
}

// An installed topWindow hook decides alone, even when it returns null; wxWidgets is asked only
// when there is no hook.
wxWindow* TopWindow()
{
    if (zrGetAppServices().topWindow) return zrGetAppServices().topWindow();
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- common frame

wxBEGIN_EVENT_TABLE(wgObjectFrame, zrNodeFrame) EVT_MENU(wxID_ANY, wgObjectFrame::OnMenuEvent)
    EVT_CLOSE(wgObjectFrame::OnCloseWindow) wxEND_EVENT_TABLE()

        wgObjectFrame::wgObjectFrame(zrNodeView* view, wxWindow* parent, bool withToolBar, int width, int height)
    : zrNodeFrame(view, parent, -1, "title", wxDefaultPosition, wxSize(width, height),
                  wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR)
{
    if (withToolBar) toolBar = CreateToolBar(wxTB_DEFAULT_STYLE, wxID_ANY, wxToolBarNameStr);
    mEventNode.setEventHandler(static_cast<ZRObject*>(this));
    // During construction this call runs wgObjectFrame's own GetNameSpace, even if a derived
    // window overrides it.
    zrNameSpace* ns = GetNameSpace();
    if (zrIsNameSpace(ns)) {
        mEventNode.ListenTo(ns->GetEventSource(), ZREVT_NAME_SPACE_VARIABLE_WILL_CHANGE);
        mEventNode.ListenTo(ns->GetEventSource(), ZREVT_NAME_SPACE_VARIABLE_CHANGED);
    }
}

wgObjectFrame::~wgObjectFrame() { mEventNode.RemoveAllSources(); }

// Destroy can leave the frame alive for a while after its view is gone. Dropping the event sources
// first keeps a variable change from redrawing through a dead view.
void wgObjectFrame::Detach()
{
    mEventNode.RemoveAllSources();
    setNodeView(nullptr);
}

void wgObjectFrame::OnEvent(zrEvent& event, int)
{
    // The will-change announcement is ignored: only a changed value redraws.
    if (event.id == ZREVT_NAME_SPACE_VARIABLE_CHANGED) OnRefreshView();
}

zrNameSpace* wgObjectFrame::GetNameSpace()
{
    zrProjectNode* node = getProjectNode();
    return node ? node->GetNameSpace() : nullptr;
}

void wgObjectFrame::OnPublish()
{
    // Hiding leaves the view's frame pointer in place, so a later Display shows this same window
    // again.
    zrPublishCommand(this, "hide", "hide this window", [](wgObjectFrame* f, ZRCommandArgList&) -> ZRCommandElt {
        f->Show(false);
        return ZRCommandElt();
    });
    ZRObject::OnPublish();
}

void wgObjectFrame::HideByCommand()
{
    // The frame is reached through its view; a frame without one has no name.
    const ZRString name = getCommandName(getNodeView());
    if (name.Empty()) return;
    // A view named "app.v" yields "app.v.hide()".
    RunCommand(name + ".hide()");
}

void wgObjectFrame::CopyNode()
{
    if (running) return;
    if (zrProjectNode* node = getProjectNode()) {
        const ZRString name = wgNodeCmdName(node);
        if (!name.Empty()) RunCommand(name + ".copy");
    }
    // This must follow the copy command, which runs first so that the export finds its result in
    // the local clipboard.
    zrExportCB();
}

void wgObjectFrame::OnCommonCommand(int id)
{
    if (id == WGID_HIDETHIS)
        HideByCommand();
    else if (id == WGID_COPYTHISNODE)
        CopyNode();
}

void wgObjectFrame::OnMenuEvent(wxCommandEvent& event) { DispatchMenuCommand(event.GetId()); }

void wgObjectFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (running) {
        // A running calculation may still draw into the window.
        Show(false);
        // A close that cannot be vetoed still only hides the window here, because the base handler
        // is not reached while a calculation runs.
        if (event.CanVeto()) event.Veto();
        return;
    }
    zrNodeFrame::OnCloseWindow(event);
}

void wgUndisplayFrame(zrNodeView& view)
{
    wxFrame* frame = view.getFrame();
    if (!frame) return;
    // The pointer is cleared before anything else, so a second call, such as the one from the
    // view's destructor after Undisplay, finds no frame and returns.
    view.setFrame(nullptr);
    // A wgObjectFrame also listens to variables and needs Detach; other node frames only have to
    // forget their view.
    if (wgObjectFrame* f = dynamic_cast<wgObjectFrame*>(frame))
        f->Detach();
    else if (zrNodeFrame* nf = wxDynamicCast(frame, zrNodeFrame))
        nf->setNodeView(nullptr);
    frame->Destroy();
}

// ---------------------------------------------------------------- waveguide frame

zrClassInfo wgNodeFrame::cinfo_wgNodeFrame("wgNodeFrame", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

wgNodeFrame::wgNodeFrame(zrNodeView* view, wxWindow* parent, bool withToolBar, int width, int height)
    : wgObjectFrame(view, parent, withToolBar, width, height)
{}

wgNodeFrame::~wgNodeFrame() = default;

void wgNodeFrame::OnMenuCommand(int id) { OnCommonCommand(id); }

// ---------------------------------------------------------------- view

namespace {
wgFrameFactory gFrameFactory = nullptr;
}

// Affects only windows opened afterwards; passing null brings back the plain frame for all kinds.
void wgSetFrameFactory(wgFrameFactory factory) { gFrameFactory = factory; }

zrClassInfo wgNodeFrameView::cinfo_wgNodeFrameView("wgNodeFrameView", &zrNodeView::cinfo_zrNodeView, nullptr,
                                                   []() -> ZRObject* { return new wgNodeFrameView; });

wgNodeFrameView::wgNodeFrameView(zrProjectNode* node) : zrNodeView(node) {}

wgNodeFrameView::~wgNodeFrameView() { wgUndisplayFrame(*this); }

// Null when the view has no frame or its frame is not a wgNodeFrame.
wgNodeFrame* wgNodeFrameView::getNodeFrame() const { return dynamic_cast<wgNodeFrame*>(getFrame()); }

void wgNodeFrameView::OnPublish()
{
    zrNodeView::OnPublish();
    if (wgNodeFrame* f = getNodeFrame()) PublishVar("", *static_cast<ZRObject*>(f), nullptr, false, nullptr);
}

bool wgNodeFrameView::Display()
{
    if (wxFrame* f = getFrame()) {
        f->Iconize(false);
        f->Show(true);
        return true;
    }
    zrProjectNode* node = getProjectNode();
    if (!node) return false;
    // IsKindOf tests the class information, so node types derived from these four pass as well.
    const bool waveguide =
        node->IsKindOf(RWGuideNode::getStaticClassInfo()) || node->IsKindOf(wgSlabWGNode::getStaticClassInfo()) ||
        node->IsKindOf(FWGuideNode::getStaticClassInfo()) || node->IsKindOf(MWGuideNode::getStaticClassInfo());
    if (!waveguide) return false;
    // The editors of the kinds derive from wgNodeFrame; a kind without an
    // editor of its own opens the plain frame.
    wgNodeFrame* frame = gFrameFactory ? gFrameFactory(this, node, TopWindow()) : nullptr;
    if (!frame) frame = new wgNodeFrame(this, TopWindow(), true, 400, 300);
    // From here on the next Display raises this window instead of opening a second one.
    setFrame(frame);
    setTitle();
    frame->Show(true);
    return true;
}

bool wgNodeFrameView::Undisplay()
{
    // Succeeds even when no window is open.
    wgUndisplayFrame(*this);
    return true;
}
