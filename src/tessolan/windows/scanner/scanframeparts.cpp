/*
 * Connects the controls of a scanner panel to the members of a node, places the panel above its
 * canvas, and turns the user's choices into command texts. ConnectScanPanel fills the list that
 * ScanValuePath searches later, so connecting comes first. The command object is fetched anew at
 * each use and may be null, in which case commands are dropped silently. Errors go through the
 * shared error state, which some functions here read, set or clear.
 */
#include "tessolan/windows/scanner/scanframeparts.h"

#include <algorithm>
#include <cstring>

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "tessolan/shell/cmdialog.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/zentavis/zvcanvas.h"

ZRCommandBase* ScanCommands() { return zrGetAppServices().commandObject; }

void RunScanCommand(const std::string& text)
{
    if (ZRCommandBase* c = ScanCommands()) c->Execute(text.c_str());
}

void EnableScanControl(DDialogB& d, const char* name, bool on)
{
    // A panel without a control of this name is left as it is, so callers need not know which
    // controls a panel has.
    if (wxWindow* w = d.FindChild(name)) w->Enable(on);
}

void ConnectScanPanel(CMPanel& panel, const std::string& cmd, const ScanPanelBinding* bindings, size_t count,
                      ScanPanelValues& values)
{
    for (size_t i = 0; i < count; ++i) {
        const ScanPanelBinding& b = bindings[i];
        const std::string path = cmd + "." + b.value;
        if (ZRCommandBase* c = ScanCommands()) {
            void* live = c->getPublishedElt(path.c_str(), false).getScalarPtr();
            // A value without live storage is left out of the list, yet its control is still
            // connected below.
            if (live) values.emplace_back(live, b.value);
        }
        if (b.format)
            panel.ConnectPV(ZRString(path.c_str()), b.control, b.format);
        else
            panel.ConnectPV(ZRString(path.c_str()), b.control);
    }
    // This also clears an error that was pending before the call, so a caller who cares about one
    // must look at it first.
    zrerr().reset();
}

// Values are matched by the address of their storage, not by content, so two members holding equal
// numbers stay distinct. For the member "start" and cmd "s1" the result is "s1.start".
ZRString ScanValuePath(const ScanPanelValues& values, const std::string& cmd, void* live)
{
    for (const auto& v : values)
        if (v.first == live) return ZRString((cmd + "." + v.second).c_str());
    return ZRString();
}

zvCanvas* MakeScanCanvas(wxWindow* frame, CMPanel& panel)
{
    // The panel must be set up and fitted before it is measured, because the canvas takes its size
    // and place from it: a panel of 400 by 300 gives a canvas of 390 by 150 at (5, 305).
    panel.SetupWindow();
    panel.Fit();
    const wxSize ps = panel.GetSize();
    return new zvCanvas(frame, ps.x - 10, ps.y / 2, 5, ps.y + 5);
}

void LayoutScanFrame(const wxSize& client, CMPanel& panel, zvCanvas& canvas)
{
    const int ph = panel.GetSize().y;
    panel.SetSize(0, 0, client.x, ph);
    // A client area of 600 by 500 under a panel 200 high leaves 590 by 290 for the canvas. The
    // lower limit of 1 matters in a small window, where the difference could be negative and
    // wxWidgets reads -1 as a default size.
    canvas.SetSize(5, ph + 5, std::max(client.x - 10, 1), std::max(client.y - ph - 10, 1));
}

void SetScanModeLabels(DDialogB& panel, bool param)
{
    panel.SetDlgItemText("IDC_STARTLABEL", param ? "param start" : "x axis start");
    panel.SetDlgItemText("IDC_ENDLABEL", param ? "param end" : "x axis end");
    panel.SetDlgItemText("IDC_AXISLABEL", param ? "parameter" : "x label");
}

void ChooseScanItem(CMPanel& panel, zrProjectNode* node, const char* title, const ZRString& current,
                    zrClassInfo* kind, const std::string& assignment)
{
    panel.SetData();
    const ZRString path =
        zrNodeSelector(title, node->getParent(), current, kind, 1, node->getParent(), panel.getWindow());
    // An empty path means nothing was picked; the node keeps its item and no change is announced.
    if (path.Length() == 0) return;
    // A path holding a quote or a line end is refused by the node itself;
    // the text is quoted so that it stays one value.
    RunScanCommand(assignment + InsertCtlChars(path).Chars());
    RaisePropChanged(node->getEventNode());
}

void ShowScanItem(zrProjectNode* item)
{
    if (item && !zrerr())
        if (zrNodeViewManager* m = zrNodeViewManager::getNodeViewManager()) m->ShowView(item, true);
}

wxString IntermediateNameRefusal(DDialogB& dialog)
{
    wxWindow* w = dialog.getWindow();
    auto* field = w ? dynamic_cast<wxTextCtrl*>(w->FindWindow("IDC_NAME")) : nullptr;
    // Without such a text field there is nothing to refuse. The name is read from the control
    // itself, so the check sees what is typed now, not what the dialog last stored.
    if (!field) return wxString();
    const wxString text = field->GetValue();
    if (zrIsNodeNameValid(ZRString(text.utf8_str().data()))) return wxString();
    wxString label = "name";
    // The message uses the label the dialog shows for the field, and plain "name" if no binding
    // matches.
    for (const DDparm* p = dialog.FirstBinding(); p; p = p->next)
        if (p->name && std::strcmp(p->name, "IDC_NAME") == 0) label = dialog.FieldLabel(*p);
    return label + " = \"" + text + "\" is not a valid node name\n";
}

bool AcceptIntermediateName(const std::string& name, zrProjectNode* parent, wxWindow* owner)
{
    // The name goes into command texts: only a valid node name, quoted, so
    // that it can neither end the string nor add a statement.
    if (!zrIsNodeNameValid(ZRString(name.c_str()))) {
        zrerr().set("\"%s\" is not a valid node name\n", name.c_str());
        return false;
    }
    // The question is asked just when parent is given and already has a node of this name.
    // Declining returns false without setting an error, unlike an invalid name, so callers can
    // tell a cancel from a failure.
    return !(parent && parent->FindNode(ZRString(name.c_str()), nullptr, nullptr) &&
             zrMessageBox("overwrite existing node with this name?", "", wxOK | wxCANCEL, owner) != wxOK);
}
