#include "tessolan/windows/devicewindow/svnewelement.h"

#include <algorithm>
#include <vector>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/shell/cmdialog.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/elementedit/svdeviceedit.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/elementedit/svelementmenu.h"
#include "tessolan/windows/elementedit/sveltdialogs.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"

namespace {

// The ZIDOD-source question; Customise closes it with 5.
class NewSectionSetupDlg : public FMMDialog {
public:
    NewSectionSetupDlg(wxWindow* parent, const char* title) : FMMDialog(parent, "IDD_NEWWGSEC_MOLABSETUP")
    {
        if (title) SetTitle(wxString::FromUTF8(title));
        DConnect(choice, "IDC_CHOICE");
    }
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        if (name == "IDC_CUSTOMISE") {
            GetData();
            CloseWindow(5);
            return;
        }
        FMMDialog::OnCommand(control, name, event);
    }
    int choice = 0;
};

std::string Selected(const char* prompt, SVDeviceNode* node, zrClassInfo* filter)
{
    const ZRString c = zrNodeSelector(prompt, node ? node->getParent() : nullptr, "", filter, 0, node);
    return c.Chars() ? c.Chars() : "";
}

}  // namespace

int RunNewSectionSetup(wxWindow* parent, const char* title)
{
    auto* d = new NewSectionSetupDlg(parent, title);
    const int code = d->DoExecute();
    const int choice = d->choice != 0 ? 1 : 0;
    if (code == 2 || code == 0) return 0;
    if (code == 1) return 2 + choice;
    return 4 + choice;
}

bool CreateNewElement(const std::string& path, int code, int index, SVDeviceNode* node, wxWindow* parent)
{
    const char* call = SVDeviceCanvas::NewElementCall(code);
    if (!call || !node) return false;
    const std::string at = index >= 1 ? std::to_string(index) : "";
    const std::string lead = at.empty() ? "" : at + ",";
    std::string command;
    int setup = 0;
    bool zidod = false;
    switch (code) {
        case 51:
        case 52: {
            const std::string g = Selected("select a waveguide", node, &WGuideNode::cinfo_WGuideNode);
            if (g.empty()) return false;
            setup = RunNewSectionSetup(parent, code == 51 ? "New Waveguide Section" : "New Bend Section");
            if (setup == 0) return false;
            command = path + call + lead + g + "," + ((setup & 1) ? "1" : "0") + ")";
            zidod = (setup & 4) != 0;
            break;
        }
        case 53: {
            const std::string l = Selected("set the LHS waveguide...", node, &WGuideNode::cinfo_WGuideNode);
            if (l.empty()) return false;
            const std::string r = Selected("set the RHS waveguide...", node, &WGuideNode::cinfo_WGuideNode);
            if (r.empty()) return false;
            command = path + call + lead + l + "," + r + ")";
            zidod = true;
            break;
        }
        case 54: {
            const std::string g = Selected("select a waveguide...", node, &WGuideNode::cinfo_WGuideNode);
            if (g.empty()) return false;
            command = path + call + lead + g + ")";
            zidod = true;
            break;
        }
        case 81:
        case 82:
        case 83:
        case 84:
        case 85: {
            const std::string s = Selected("select a slab waveguide...", node, &wgSlabWGNode::cinfo_wgSlabWGNode);
            if (s.empty()) return false;
            command = path + call + lead + s + ")";
            zidod = true;
            break;
        }
        case 61:
        case 62:
        case 65:
        case 71:
        case 72: command = path + call + at + ")"; break;
        default: return false;
    }
    if (ZRCommandBase* c = zrGetAppServices().commandObject) c->Execute(command.c_str());
    if (zrerr()) return false;
    std::string made;
    if (index >= 1)
        made = path + ".eltlist[" + at + "]";
    else
        made = path + (code == 61 || code == 62 ? ".subjoint" : ".subsect");
    SVelement* e = SVFindElement(made);
    zrerr().reset();
    if (!e) return true;
    if (zidod) {
        EditElementZidodOptions(e, made, true, parent, node->GetNameSpace());
        if (zrerr()) zrerr().display(1);
    }
    if (code != 65) EditElementProperties(e, made, parent, node->GetNameSpace(), node->Component());
    return true;
}

void SVInsertNewElement(SVDeviceFrame* frame, int code)
{
    SVDeviceCanvas* canvas = frame ? frame->getCanvas() : nullptr;
    if (!canvas || !SVDeviceCanvas::NewElementCall(code)) return;
    if (!canvas->ConfirmDelete()) return;
    const std::vector<int> sel = canvas->SelectedIndices();
    int h = canvas->InsertCursor() + 1;
    for (int i : sel) h = std::min(h, i);
    std::vector<int> shifted;
    for (int i : sel) shifted.push_back(i + 1);
    if (!CreateNewElement(frame->NodeName() + ".cdev", code, h, frame->getDeviceNode(), frame)) return;
    if (!shifted.empty()) {
        if (ZRCommandBase* c = zrGetAppServices().commandObject)
            c->Execute((frame->NodeName() + ".cdev.deletesubelt(" + SVDeviceEditor::SelectionText(shifted) + ")").c_str());
        if (zrerr()) return;
    }
    canvas->SetInsertPosition(h);
}
