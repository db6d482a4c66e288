#include "zrcore/app/zrguihooks.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "zrcore/app/zrdeferdestroy.h"

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"

namespace {

zrMessageBoxFn messageBoxSeam = nullptr;

wxString Utf8(const char* text) { return wxString::FromUTF8(text ? text : ""); }

wxString Title() { return Utf8(static_cast<const char*>(zrProgTitle)); }

}  // namespace

zrMessageBoxFn zrSetMessageBoxSeam(zrMessageBoxFn fn)
{
    zrMessageBoxFn old = messageBoxSeam;
    messageBoxSeam = fn;
    return old;
}

namespace {

bool Usable(wxWindow* w) { return w && w->IsShownOnScreen() && !w->IsBeingDeleted(); }

}  // namespace

wxWindow* zrBoxParent(wxWindow* hint)
{
    if (wxDialog* d = zrTopModalDialog()) return d;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<wxTopLevelWindow*>(w); t && t->IsActive() && Usable(t)) return t;
    if (wxWindow* top = hint ? wxGetTopLevelParent(hint) : nullptr; Usable(top)) return top;
    // Without an application object of ours the toolkit's stand-in is a
    // console application, which has no top window to ask for.
    auto* app = dynamic_cast<wxApp*>(wxAppConsole::GetInstance());
    if (wxWindow* top = app ? app->GetTopWindow() : nullptr; Usable(top)) return top;
    return nullptr;
}

int zrMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    parent = zrBoxParent(parent);
    // A box the caller gave no title of its own is the program's.
    const wxString title = caption.empty() || caption == wxMessageBoxCaptionStr ? Title() : caption;
    if (messageBoxSeam) return messageBoxSeam(text, title, style, parent);
    // A question asked in the middle of a calculation (delete the modes
    // first?) runs the toolkit's drawing, which raises floating-point flags
    // harmlessly: they are not the calculation's, whose check would report
    // them as its failure.
    const zrKeepFPFlags keep;
    return wxMessageBox(text, title, style, parent);
}

void exitfnHookGUI(const char* text, int status)
{
    zrMessageBox(Utf8(text), Title(), wxOK | wxCENTRE, nullptr);
    std::exit(status);
}

void warnfnHookGUI(const char* text)
{
    zrMessageBox(Utf8(text), Title(), wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
}

bool zrWarnfnHookGUI(int type, const char* text)
{
    long style;
    switch (type) {
        case 0:
            style = wxOK;
            break;
        case 1:
            style = wxYES_NO;
            break;
        case 2:
            style = wxOK | wxCANCEL;
            break;
        default:
            style = type;
            break;
    }
    const int answer = zrMessageBox(Utf8(text), Title(), style, nullptr);
    return answer == wxYES || answer == wxOK;
}

void errorDisplayHookGUI(const char* text)
{
    zrMessageBox(Utf8(text), Title(), wxOK | wxICON_INFORMATION, nullptr);
}
