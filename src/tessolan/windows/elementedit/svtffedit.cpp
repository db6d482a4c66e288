/*
 * Runs a modal editor on a private copy of a layer stack. The constructor copies the caller's
 * layers and binds the two panels to editLayer, the single layer being shown. The list callbacks
 * then move layers between that buffer, the copied stack and clipLayer, and recount the total
 * thickness after a change to the stack. List lines run opposite to storage, so line numbers are
 * converted before the stack is touched. The caller's stack is replaced by WriteBack, which
 * EditTFFLayers calls when the dialog returned 1.
 */
#include "tessolan/windows/elementedit/svtffedit.h"

#include <cstdio>

#include <wx/sizer.h>

#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrtensor.h"

namespace {

// The comparison is exact: 1.5, 1.5, 1.5 is isotropic, while a last-digit difference in yy or zz
// makes the list show the tensor form.
bool Isotropic(const DStensor& t)
{
    const double x = t.xx.GetValue();
    return t.yy.GetValue() == x && t.zz.GetValue() == x;
}

// A panel laid over its placeholder (the placeholder hidden).
void PlaceAt(DDialogB& d, const char* placeholder, wxWindow* panel)
{
    wxWindow* box = d.FindChild(placeholder);
    if (!box || !panel) return;
    wxSizer* s = box->GetContainingSizer();
    // With a sizer the panel takes over the placeholder's slot, and its best size becomes the
    // minimum so that later layouts cannot squash it. Without one it simply takes the
    // placeholder's rectangle.
    if (s && s->Replace(box, panel)) {
        box->Hide();
        panel->SetMinSize(panel->GetBestSize());
    } else {
        panel->SetSize(box->GetRect());
        box->Hide();
    }
}

wgLayer DefaultLayer(zrNameSpace* ns)
{
    wgLayer l;
    l.size = 1.0;
    if (zrIsNameSpace(ns)) l.CopyFrom(ns, wgLayer(l));
    return l;
}

}  // namespace

TFFEditDlg::TFFEditDlg(const TFFEditArgs& a, int initial)
    : ListEditorDlg(a.parent, "IDD_EDITTFFLAYERS", 0), args(a), initialLayer(initial)
{
    SVelement* owner = args.owner;
    zrNameSpace* ns = owner ? owner->GetNameSpace() : nullptr;
    SetNameSpace(ns);
    if (args.layers) layers = *args.layers;
    editLayer = DefaultLayer(ns);
    clipLayer = DefaultLayer(ns);
    Materbase* db = owner ? owner->GetMaterbase() : nullptr;
    double lambda = 0;
    if (owner && owner->IsKindOf(&SVfspaceJoint::cinfo_SVfspaceJoint)) lambda = static_cast<SVfspaceJoint*>(owner)->lambda;
    // The bound buffer holds 260 characters and the terminator; a longer file name is cut, and no
    // database gives an empty text.
    std::snprintf(materialFile, sizeof materialFile, "%s", db ? db->fileName.c_str() : "");
    DConnect(materialFile, "IDC_MATFILE", int(sizeof materialFile));
    DConnect(total, "IDC_TOTAL", "%.14g");
    layerPanel = new DPanel(this, "IDP_LAYERDIM", 1);
    layerPanel->SetNameSpace(ns);
    layerPanel->DConnect(editLayer.size, "IDC_WIDTH", "%.14g");
    // The layer flags field of the shared panel belongs to slab layers.
    if (wxWindow* f = layerPanel->FindChild("IDC_FLAGS")) f->Hide();
    regionPanel = new WGRegionPanel(this, &editLayer, db, lambda, ns);
    PlaceAt(*this, "IDC_LAYERDIM", layerPanel);
    PlaceAt(*this, "IDC_WGREGION", regionPanel);
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Layout();
    DConnectType(layerPanel, "IDC_LAYERDIM", "");
    DConnectType(regionPanel, "IDC_WGREGION", "");
    Recount();
}

TFFEditDlg::~TFFEditDlg() = default;

void TFFEditDlg::Recount()
{
    total = 0;
    for (int i = 1; i <= layers.size(); ++i) total += layers[i].size.GetValue();
}

void TFFEditDlg::SetupWindow()
{
    ListEditorDlg::SetupWindow();
    const int line = OnGetNoOfElts() - initialLayer + 1;
    SetListSelection(line >= 1 ? unsigned(line) : 0u);
}

void TFFEditDlg::SetData()
{
    ListEditorDlg::SetData();
}

void TFFEditDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_DATALIST" && event.GetEventType() == wxEVT_LISTBOX_DCLICK) return;
    // OK stores the shown layer through the framework's read-back; the
    // caller's stack is written only once the dialog has closed with OK.
    ListEditorDlg::OnCommand(control, name, event);
}

void TFFEditDlg::WriteBack()
{
    if (args.layers) *args.layers = layers;
}

void TFFEditDlg::OnGetSelectionString(ZRString& text)
{
    char line[400];
    const double size = editLayer.size.GetValue();
    // A named material takes precedence over index and loss. Unnamed layers show one index and one
    // loss if both tensors are isotropic, otherwise just the index's xx followed by dots.
    if (!editLayer.getMaterialName().Empty()) {
        ZRString m;
        editLayer.GetMaterialText(m);
        std::snprintf(line, sizeof line, "%-9.14g %-19s %d", size, m.Chars(), editLayer.cfseg);
    } else if (Isotropic(editLayer.nr) && Isotropic(editLayer.alphaCM)) {
        std::snprintf(line, sizeof line, "%-9.14g %-9.14g %-9.14g %d", size, editLayer.nr.xx.GetValue(),
                      editLayer.alphaCM.xx.GetValue(), editLayer.cfseg);
    } else {
        std::snprintf(line, sizeof line, "%-9.14g [xx:%-10.14g ...] %d", size, editLayer.nr.xx.GetValue(),
                      editLayer.cfseg);
    }
    text = ZRString(line);
}

int TFFEditDlg::OnGetNoOfElts() { return layers.size(); }

bool TFFEditDlg::OnDeleteElt(int a)
{
    const int k = StoredAt(a);
    if (k < 1 || k > layers.size()) return false;
    layers.erase(k);
    Recount();
    return true;
}

void TFFEditDlg::OnInsertElt(int a, const ZRString&)
{
    int k = OnGetNoOfElts() - a + 2;
    if (k < 1) k = 1;
    if (k > layers.size() + 1) k = layers.size() + 1;
    layers.insert(k, DefaultLayer(GetNameSpace()));
    Recount();
}

void TFFEditDlg::OnLoadElt(int a)
{
    const int k = StoredAt(a);
    if (k < 1 || k > layers.size()) return;
    editLayer = layers[k];
    // The region panel works on editLayer's address, so it must be told that the contents behind
    // that address have changed.
    if (regionPanel) regionPanel->UpdatePanels();
}

void TFFEditDlg::OnStoreElt(int a)
{
    const int k = StoredAt(a);
    // A pending error leaves the stored layer as it was, so a refused entry does not reach the
    // stack.
    if (zrerr() || k < 1 || k > layers.size()) return;
    layers[k] = editLayer;
    Recount();
}

void TFFEditDlg::OnCopyElt(int a)
{
    const int k = StoredAt(a);
    if (k >= 1 && k <= layers.size()) clipLayer = layers[k];
}

void TFFEditDlg::OnPasteElt(int a)
{
    int k = OnGetNoOfElts() - a + 2;
    if (k < 1) k = 1;
    if (k > layers.size() + 1) k = layers.size() + 1;
    layers.insert(k, clipLayer);
    Recount();
}

bool EditTFFLayers(const char*, DDialogB*, TFFEditArgs& args)
{
    if (!args.layers || !args.owner) return false;
    auto* d = new TFFEditDlg(args, 1);
    // The dialog is destroyed at the next idle time: its copy is read now.
    if (d->DoExecute() != 1) return false;
    d->WriteBack();
    return true;
}
