/*
 * Keeps a table of frame factories keyed by class name and uses it to choose the window a project
 * node's view opens. Start-up code fills the table; Display searches it through PrjFindNodeFrame
 * only when the view has no frame yet, and otherwise restores the existing one. Undisplay and the
 * view's destructor share one closing order: a script editor is detached first, then the frame is
 * undisplayed.
 */
#include "tessolan/shell/prjnodeframe.h"

#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>

#include "zrcore/app/zrappservices.h"
#include "zrcore/project/windows/zrnotesframe.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/project/zrscriptnode.h"

zrClassInfo PrjNodeFrame::cinfo_PrjNodeFrame("PrjNodeFrame", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

PrjNodeFrame::PrjNodeFrame(zrNodeView* view, wxWindow* parent, bool withToolBar, int width, int height)
    : wgObjectFrame(view, parent, withToolBar, width, height)
{}

PrjNodeFrame::~PrjNodeFrame() = default;

void PrjNodeFrame::OnFrameCommand(int id) { OnCommonCommand(id); }

namespace {
std::vector<std::pair<std::string, PrjNodeFrameFactory>>& FrameFactories()
{
    // Built on the first call, so a registration made during static initialisation would still
    // find a constructed table.
    static std::vector<std::pair<std::string, PrjNodeFrameFactory>> table;
    return table;
}
// A script's editor keeps typed text and lets go of the view before the
// view lets go of it (the frame is destroyed later, at idle time).
void ReleaseScriptFrame(zrNodeView& view)
{
    if (auto* f = dynamic_cast<zrScriptFrame*>(view.getFrame())) {
        // Edits are stored while the frame still has its view; after the next line it has none.
        f->StoreEdits();
        f->setNodeView(nullptr);
    }
}
}  // namespace

void PrjRegisterNodeFrame(const char* className, PrjNodeFrameFactory factory)
{
    if (!className) return;
    auto& t = FrameFactories();
    // Replacing a factory keeps the entry's position, and with it its precedence in
    // PrjFindNodeFrame.
    for (auto it = t.begin(); it != t.end(); ++it)
        if (it->first == className) {
            if (factory)
                it->second = factory;
            else
                t.erase(it);
            return;
        }
    if (factory) t.emplace_back(className, factory);
}

PrjNodeFrameFactory PrjFindNodeFrame(const zrProjectNode* node)
{
    if (!node) return nullptr;
    // Registration order decides: if a base class is entered before its derived class, a derived
    // node gets the base's factory. Names are resolved at each search, so an entry whose class
    // FindClass does not know is skipped.
    for (const auto& e : FrameFactories()) {
        const zrClassInfo* c = FindClass(e.first.c_str());
        if (c && node->getClassInfo()->IsKindOf(c)) return e.second;
    }
    return nullptr;
}

zrClassInfo PrjNodeFrameView::cinfo_PrjNodeFrameView("PrjNodeFrameView", &zrNodeView::cinfo_zrNodeView, nullptr,
                                                     []() -> ZRObject* { return new PrjNodeFrameView; });

PrjNodeFrameView::PrjNodeFrameView(zrProjectNode* node) : zrNodeView(node) {}

PrjNodeFrameView::~PrjNodeFrameView()
{
    ReleaseScriptFrame(*this);
    wgUndisplayFrame(*this);
}

PrjNodeFrame* PrjNodeFrameView::getNodeFrame() const { return dynamic_cast<PrjNodeFrame*>(getFrame()); }

void PrjNodeFrameView::OnPublish()
{
    zrNodeView::OnPublish();
    // The cast gives null for a frame of another kind, or for no frame, and then nothing is added
    // to what the base publishes.
    if (PrjNodeFrame* f = getNodeFrame()) PublishVar("", *static_cast<ZRObject*>(f), nullptr, false, nullptr);
}

bool PrjNodeFrameView::Display()
{
    wxFrame* frame = getFrame();
    if (frame) {
        frame->Iconize(false);
        frame->Show(true);
    } else {
        wxWindow* top = zrGetAppServices().topWindow ? zrGetAppServices().topWindow()
                                                     : (wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        PrjNodeFrameFactory make = PrjFindNodeFrame(getProjectNode());
        // A factory may return null; the choice then falls through to the script editor for script
        // nodes, and finally to the plain frame.
        frame = make ? make(this, top) : nullptr;
        if (!frame && dynamic_cast<zrScriptNode*>(getProjectNode())) frame = new zrScriptFrame(this, top);
        if (!frame) frame = new PrjNodeFrame(this, top, true, 400, 300);
        setFrame(frame);
        setTitle();
        frame->Show(true);
    }
    if (zrNodeFrame* f = wxDynamicCast(frame, zrNodeFrame)) f->MustRaise(true);
    return true;
}

bool PrjNodeFrameView::Undisplay()
{
    ReleaseScriptFrame(*this);
    wgUndisplayFrame(*this);
    return true;
}
