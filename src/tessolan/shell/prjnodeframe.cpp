#include "tessolan/shell/prjnodeframe.h"

#include <wx/app.h>

#include "zrcore/app/zrappservices.h"

zrClassInfo PrjNodeFrame::cinfo_PrjNodeFrame("PrjNodeFrame", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

PrjNodeFrame::PrjNodeFrame(zrNodeView* view, wxWindow* parent, bool withToolBar, int width, int height)
    : wgObjectFrame(view, parent, withToolBar, width, height)
{}

PrjNodeFrame::~PrjNodeFrame() = default;

void PrjNodeFrame::OnFrameCommand(int id) { OnCommonCommand(id); }

zrClassInfo PrjNodeFrameView::cinfo_PrjNodeFrameView("PrjNodeFrameView", &zrNodeView::cinfo_zrNodeView, nullptr,
                                                     []() -> ZRObject* { return new PrjNodeFrameView; });

PrjNodeFrameView::PrjNodeFrameView(zrProjectNode* node) : zrNodeView(node) {}

PrjNodeFrameView::~PrjNodeFrameView() { wgUndisplayFrame(*this); }

PrjNodeFrame* PrjNodeFrameView::getNodeFrame() const { return dynamic_cast<PrjNodeFrame*>(getFrame()); }

void PrjNodeFrameView::OnPublish()
{
    zrNodeView::OnPublish();
    if (PrjNodeFrame* f = getNodeFrame()) PublishVar("", *static_cast<ZRObject*>(f), nullptr, false, nullptr);
}

bool PrjNodeFrameView::Display()
{
    wxFrame* frame = getFrame();
    if (frame) {
        frame->Iconize(false);
        frame->Show(true);
    } else {
        // The device, layout and scanner windows are not there yet: their
        // nodes, like the application's projects, open the plain frame.
        wxWindow* top = zrGetAppServices().topWindow ? zrGetAppServices().topWindow()
                                                     : (wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        frame = new PrjNodeFrame(this, top, true, 400, 300);
        setFrame(frame);
        setTitle();
        frame->Show(true);
    }
    if (zrNodeFrame* f = wxDynamicCast(frame, zrNodeFrame)) f->MustRaise(true);
    return true;
}

bool PrjNodeFrameView::Undisplay()
{
    wgUndisplayFrame(*this);
    return true;
}
