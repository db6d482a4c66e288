/*
 * Ties text-editor windows to the project nodes whose text they edit. Loading copies the node's
 * text into the editor; saving turns CR LF into LF and hands the text back through setText. A
 * frame reaches its node only through its view pointer, so its handlers do nothing once that
 * pointer or the node is null. The script frame's tools act by sending commands, built from the
 * node's path, to the application's command object.
 */
#include "zrcore/project/windows/zrnotesframe.h"

#include <string>

#include <wx/app.h>
#include <wx/toolbar.h>

#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/project/windows/zrparamlisteditor.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrscriptnode.h"

namespace {

ZRObject* MakeNotesNodeView() { return new zrNotesNodeView(nullptr); }

zrProjectNode* NodeOf(zrNodeView* view) { return view ? view->getProjectNode() : nullptr; }

// The view lets go of a frame that is being destroyed.
void Detach(zrNodeView* view, wxFrame* frame)
{
    // A notes view holds the frame twice, in its own mFrame and in the base class, so FrameGone
    // clears both. For other views only the base pointer is known here, and it is cleared only if
    // it still names this frame.
    if (!view) return;
    if (zrNotesNodeView* nv = dynamic_cast<zrNotesNodeView*>(view))
        nv->FrameGone(frame);
    else if (view->getFrame() == frame)
        view->setFrame(nullptr);
}

}  // namespace

// A CR is dropped only when the very next character is LF: "a\r\nb\rc" becomes "a\nb\rc", and CR
// CR LF loses just its second CR.
ZRString zrTextWithLFLineEnds(const ZRString& text)
{
    const std::string in = text.Chars();
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') continue;
        out += in[i];
    }
    return ZRString(out.c_str());
}

// ---------------------------------------------------------------- notes view

zrClassInfo zrNotesNodeView::cinfo_zrNotesNodeView("zrNotesNodeView", &zrNodeView::cinfo_zrNodeView, nullptr,
                                                   MakeNotesNodeView);

zrNotesNodeView::zrNotesNodeView(zrProjectNode* node) : zrNodeView(node) {}

// Stores pending edits and cuts the frame loose while the view still exists.
zrNotesNodeView::~zrNotesNodeView() { Undisplay(); }

void zrNotesNodeView::FrameGone(wxFrame* frame)
{
    if (frame == mFrame) mFrame = nullptr;
    if (getFrame() == frame) setFrame(nullptr);
}

bool zrNotesNodeView::Display()
{
    if (mFrame) {
        if (mFrame->IsIconized()) mFrame->Iconize(false);
        mFrame->Show();
        return true;
    }
    mFrame = new zrNotesFrame(this, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    setFrame(mFrame);
    setTitle();
    mFrame->Show();
    return true;
}

// The order matters. StoreEdits comes first, since the frame finds its node through the view
// pointer that setNodeView then clears. That pointer must be null before Destroy, because
// wxWidgets deletes a top-level window later; by then the view may be gone, and the frame's
// destructor would call into it.
bool zrNotesNodeView::Undisplay()
{
    if (zrNotesFrame* f = mFrame) {
        f->StoreEdits();
        f->setNodeView(nullptr);
        mFrame = nullptr;
        setFrame(nullptr);
        f->Hide();
        f->Destroy();
    }
    return true;
}

// ---------------------------------------------------------------- notes frame

zrNotesFrame::zrNotesFrame(zrNodeView* view, wxWindow* parent) : zrTextEdFrame(parent, "Notes"), mView(view) {}

zrNotesFrame::~zrNotesFrame() { Detach(mView, this); }

// False means there is nothing to load: no view, no node, or a node of another class. A null text
// is loaded as an empty one.
bool zrNotesFrame::OnLoadTextFromSrc(ZRString& text)
{
    zrNotesNode* node = dynamic_cast<zrNotesNode*>(NodeOf(mView));
    if (!node) return false;
    const char* t = node->getText().getText();
    text = ZRString(t ? t : "");
    return true;
}

bool zrNotesFrame::OnSaveTextToSrc(ZRString& text)
{
    zrNotesNode* node = dynamic_cast<zrNotesNode*>(NodeOf(mView));
    if (!node) return false;
    // setText raises the node's property-changed event.
    node->setText(zrTextWithLFLineEnds(text).Chars());
    return true;
}

// ---------------------------------------------------------------- script frame

// clang-format off
wxBEGIN_EVENT_TABLE(zrScriptFrame, zrTextEdFrame)
    EVT_MENU(ZRID_SCRIPT_RUN, zrScriptFrame::OnRunScript)
    EVT_MENU(ZRID_SCRIPT_EDITPARS, zrScriptFrame::OnEditPars)
    EVT_MENU(ZRID_SCRIPT_EDITLANG, zrScriptFrame::OnEditLanguage)
wxEND_EVENT_TABLE()
    // clang-format on

    zrScriptFrame::zrScriptFrame(zrNodeView* view, wxWindow* parent)
    : zrTextEdFrame(parent, "Script"), mView(view)
{
    if (wxToolBar* bar = GetToolBarOf()) {
        const wxColour green(0, 255, 0);
        bar->AddSeparator();
        zrAddTool(bar, ZRID_SCRIPT_RUN, "IDB_runscript", nullptr, "Run Script", zrCoreModule());
        zrAddTool(bar, ZRID_SCRIPT_EDITPARS, "IDB_EditPars", &green, "edit parameters", zrCoreModule());
        zrAddTool(bar, ZRID_SCRIPT_EDITLANG, "IDB_EditLang", &green, "set language", zrCoreModule());
        bar->Realize();
    }
}

zrScriptFrame::~zrScriptFrame() { Detach(mView, this); }

bool zrScriptFrame::OnLoadTextFromSrc(ZRString& text)
{
    zrScriptNode* node = dynamic_cast<zrScriptNode*>(NodeOf(mView));
    if (!node) return false;
    const char* t = node->getText().getText();
    text = ZRString(t ? t : "");
    return true;
}

bool zrScriptFrame::OnSaveTextToSrc(ZRString& text)
{
    zrScriptNode* node = dynamic_cast<zrScriptNode*>(NodeOf(mView));
    if (!node) return false;
    node->setText(zrTextWithLFLineEnds(text).Chars());
    return true;
}

// The tail brings the dot that joins it to the node's path. Without a node or a command object
// nothing is run.
void zrScriptFrame::Execute(const ZRString& tail)
{
    zrProjectNode* node = NodeOf(mView);
    ZRCommandBase* cmd = zrGetAppServices().commandObject;
    if (!node || !cmd) return;
    cmd->Execute((getCommandName(node) + tail).Chars());
}

void zrScriptFrame::OnRunScript(wxCommandEvent&)
{
    Execute(".runscript()");
    if (zrerr()) zrerr().display();
}

void zrScriptFrame::OnEditLanguage(wxCommandEvent&)
{
    zrScriptNode* node = dynamic_cast<zrScriptNode*>(NodeOf(mView));
    if (!node) return;
    // Any stored language other than 1 counts as 0, so a node holding 5 starts at 0, and leaving
    // the choice there sends no command.
    const int before = node->getLanguage() == 1 ? 1 : 0;
    int language = before;
    {
        // Closing the editor keeps the choice (it has no Cancel).
        zrPropertyEditor ed(this, "script language", wxDefaultPosition, false);
        ed.AddProp("language", "", language, "commands;python", nullptr);
        ed.Execute(false);
    }
    // A new choice reaches the node as a command, so that scripts and the
    // command log see it.
    if (language == before || language < 0 || language > 1) return;
    Execute(ZRString(".language=") + std::to_string(language).c_str());
}

void zrScriptFrame::OnEditPars(wxCommandEvent&)
{
    zrScriptNode* node = dynamic_cast<zrScriptNode*>(NodeOf(mView));
    if (!node) return;
    List<ZRString> params = node->getParameters();
    // The editor works on the local list params, so the node changes only through the commands
    // below. It is not deleted here because Edit ends by calling Destroy on itself; it must not be
    // used afterwards.
    auto* editor =
        new zrParamListEditor<ZRString>(nullptr, "edit paramter list", wxDefaultPosition, &params, ZRString(""),
                                        ZRString("Parameter"), ZRString("parameter"), ZRString(""));
    editor->SetValueColumnWidth(250);
    if (!editor->Edit()) return;
    // The path is taken again: the node must still be there after the
    // modal dialog, and each parameter stays one argument whatever it holds.
    zrProjectNode* still = NodeOf(mView);
    if (still != node) return;
    const ZRString path = getCommandName(node);
    // The whole list is replaced: cleared, then appended in order, counting from 1. The loop stops
    // at the first error, so an error from the clearing keeps any parameter from being sent.
    Execute(".clearparlist()");
    for (int i = 1; i <= params.size() && !zrerr(); ++i) {
        ZRCommandBase* cmd = zrGetAppServices().commandObject;
        if (cmd) cmd->Execute(zrScriptNode::MakeAppendParCommand(path, params[i]).Chars());
    }
}
