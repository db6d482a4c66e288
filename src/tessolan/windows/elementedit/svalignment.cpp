#include "tessolan/windows/elementedit/svalignment.h"

#include <cstdio>
#include <string>

#include "tessolan/engines/wgjointalign.h"
#include "tessolan/shell/cmdialog.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/base/zrerror.h"

void SetAlignmentLabels(AlignmentEditRecord& r)
{
    if (!r.alignment) return;
    std::string h, v;
    r.alignment->GetText(h, v);
    std::snprintf(r.hlabel, sizeof r.hlabel, "%s", h.c_str());
    std::snprintf(r.vlabel, sizeof r.vlabel, "%s", v.c_str());
}

namespace {

void ShowLabels(DDialogB* dialog, AlignmentEditRecord& r)
{
    SetAlignmentLabels(r);
    if (!dialog) return;
    dialog->SetDlgItemText("IDC_HALIGN", r.hlabel);
    dialog->SetDlgItemText("IDC_VALIGN", r.vlabel);
}

wxWindow* Parent(DDialogB* dialog, AlignmentEditRecord& r)
{
    if (dialog && dialog->getWindow()) return dialog->getWindow();
    return r.parent;
}

}  // namespace

void EditAlignment(const char*, DDialogB* dialog, void* data)
{
    auto* r = static_cast<AlignmentEditRecord*>(data);
    if (!r || !r->alignment) return;
    DDialog d(Parent(dialog, *r), "IDD_ALIGNMENT", 1);
    d.SetTitle("Alignment");
    d.SetNameSpace(dialog ? dialog->GetNameSpace() : nullptr);
    d.DConnect(r->alignment->xalign, "IDC_XALIGN");
    d.DConnect(r->alignment->yalign, "IDC_YALIGN");
    d.DConnect(r->alignment->xoff, "IDC_XOFF", "%.14g");
    d.DConnect(r->alignment->yoff, "IDC_YOFF", "%.14g");
    if (d.DoExecute() == 1) ShowLabels(dialog, *r);
}

void EditAlignmentByCommand(const char*, DDialogB* dialog, void* data)
{
    auto* r = static_cast<AlignmentEditRecord*>(data);
    if (!r || !r->alignment) return;
    CMDialog d(Parent(dialog, *r), "IDD_ALIGNMENT", zrGetAppServices().commandObject,
               dialog ? dialog->GetNameSpace() : nullptr, nullptr);
    d.SetTitle("Alignment");
    d.ConnectPV(r->path + ".xalign", "IDC_XALIGN");
    d.ConnectPV(r->path + ".yalign", "IDC_YALIGN");
    d.ConnectPV(r->path + ".xoff", "IDC_XOFF", "%.14g");
    d.ConnectPV(r->path + ".yoff", "IDC_YOFF", "%.14g");
    if (zrerr()) {
        zrerr().display(1);
        return;
    }
    if (d.DoExecute() == 1) ShowLabels(dialog, *r);
    if (zrerr()) zrerr().display(1);
}
