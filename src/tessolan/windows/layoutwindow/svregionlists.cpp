/*
 * Implements two dialogs that edit lists of shaped regions: one for reflective regions, one for
 * intensity windows. An element passes through the dialog's own members: OnLoadElt copies it into
 * the shape, alignment and coefficient members that the panels are connected to, and OnStoreElt
 * writes those members back into the dialog's copy of the list. Element numbers run from 1, and a
 * number outside the range leaves the copy unchanged. The button callbacks at the end run an
 * editor and assign its copy to the caller's list when DoExecute returns 1.
 */
#include "tessolan/windows/layoutwindow/svregionlists.h"

#include <cmath>
#include <complex>
#include <cstdio>

#include <wx/app.h>

#include "zrcore/base/zrerror.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The shape of an element into the editor's rectangle or ellipse; the type
// name says which (any other shape leaves both and the name as they were).
void LoadShape(const ZRShapeContainer& from, zrNameSpace* ns, ZRRectangle& rectangle, ZREllipse& ellipse,
               ZRString& typeName)
{
    if (from.IsEmpty()) return;
    const ZRShape& s = from.GetShape();
    if (s.IsKindOf(ZRRectangle::getStaticClassInfo())) {
        rectangle.CopyFrom(ns, static_cast<const ZRRectangle&>(s));
        typeName = ZRString("Rectangle");
    } else if (s.IsKindOf(ZREllipse::getStaticClassInfo())) {
        ellipse.CopyFrom(ns, static_cast<const ZREllipse&>(s));
        typeName = ZRString("Ellipse");
    }
}

// Counterpart of LoadShape: the type name decides which of the two shapes is written, and any
// other name leaves the container's shape as it was.
void StoreShape(ZRShapeContainer& to, zrNameSpace* ns, const ZRRectangle& rectangle, const ZREllipse& ellipse,
                const ZRString& typeName)
{
    if (typeName == ZRString("Rectangle"))
        to.SetShape(rectangle, ns);
    else if (typeName == ZRString("Ellipse"))
        to.SetShape(ellipse, ns);
}

void LoadAlignment(wgJointAlignment& to, const wgJointAlignment& from, AlignmentEditRecord& edit)
{
    // The const_cast is there just to call GetNameSpace on a const source; the source is not
    // modified.
    zrNameSpace* ns = const_cast<wgJointAlignment&>(from).GetNameSpace();
    to.SetNameSpace(ns);
    to.CopyFrom(ns, from);
    // Must follow the copy: edit.alignment points at the same object as `to` in both editors, so
    // the labels are made from the values just loaded.
    SetAlignmentLabels(edit);
}

// Any name but "Ellipse" reads the rectangle, so the callers turn away other names first.
void ShapeSize(const ZRString& typeName, const ZRRectangle& r, const ZREllipse& e, double& w, double& h)
{
    if (typeName == ZRString("Ellipse")) {
        w = e.width.GetValue();
        h = e.height.GetValue();
    } else {
        w = r.width.GetValue();
        h = r.height.GetValue();
    }
}

// The panels of both editors: the common one over IDC_COMMONPOSITION, the
// shape panels over IDC_PANELPOSITION, in the order the type choice lists.
template <class Dlg>
void ConnectPanels(Dlg* d, const char* common, zrNameSpace* ns, ZRRectangle& rectangle, ZREllipse& ellipse,
                   DPanel*& commonPanel)
{
    // The panels bind to references of the dialog's members, so rectangle and ellipse must live as
    // long as the dialog does.
    commonPanel = new DPanel(d, common, 1);
    commonPanel->SetNameSpace(ns);
    d->DConnectType(commonPanel, "IDC_COMMONPOSITION", "");
    // Both shape panels use the same control ids for width and height, each resolved within its
    // own panel. The last argument of DConnectType has to match the names that LoadShape and
    // StoreShape compare, or a shape would lose its panel.
    auto* rect = new DPanel(d, "IDP_RECTANGLE", 1);
    rect->SetNameSpace(ns);
    rect->DConnect(rectangle.width, "IDC_WIDTH", "%.14g");
    rect->DConnect(rectangle.height, "IDC_HEIGHT", "%.14g");
    d->DConnectType(rect, "IDC_PANELPOSITION", "Rectangle");
    auto* ell = new DPanel(d, "IDP_ELLIPSE", 1);
    ell->SetNameSpace(ns);
    ell->DConnect(ellipse.width, "IDC_WIDTH", "%.14g");
    ell->DConnect(ellipse.height, "IDC_HEIGHT", "%.14g");
    d->DConnectType(ell, "IDC_PANELPOSITION", "Ellipse");
}

// The two labels are text derived from the alignment; disabling them leaves the alignment button
// as the way to change it.
void DisableLabels(DPanel* p)
{
    for (const char* n : {"IDC_HALIGN", "IDC_VALIGN"})
        if (wxWindow* w = p->FindChild(n)) w->Disable();
}

}  // namespace

// ---------------------------------------------------------------- reflective regions

RTregionListEditorDlg::RTregionListEditorDlg(wxWindow* parent, RTregionList* list, zrNameSpace* ns)
    : ListEditorDlg(parent, "IDD_RTREGIONLIST_EDITOR", 0), copy(*list)
{
    SetNameSpace(ns);
    // The copy takes the list's own name space, which can differ from the one the dialog gets in
    // ns.
    copy.SetNameSpace(list->GetNameSpace());
    // alignEdit points into this dialog, at its alignment and at the dialog itself, and has to be
    // set up before its labels are made and connected.
    alignEdit.alignment = &alignment;
    alignEdit.parent = this;
    SetAlignmentLabels(alignEdit);
    typeName = ZRString("Rectangle");
    DPanel* common = nullptr;
    ConnectPanels(this, "IDP_RT_COMMON", ns, rectangle, ellipse, common);
    common->DConnect(alignEdit.hlabel, "IDC_HALIGN", 20);
    common->DConnect(alignEdit.vlabel, "IDC_VALIGN", 20);
    common->DConnect(EditAlignment, "IDC_ALIGN", &alignEdit);
    common->DConnect(reflectivity, "IDC_RCOEFF", "%.14g");
    common->DConnect(phase, "IDC_RPHASE", "%.14g");
    DisableLabels(common);
}

void RTregionListEditorDlg::OnGetSelectionType(ZRString& type) { type = typeName; }

// Builds the line from the dialog's members, not from the copy, so it describes the element last
// loaded along with its edits. A rectangle 2 wide and 1 high with reflectivity 0.5 starts "R -
// cf=0.5". A type name that is neither shape gives an empty line.
void RTregionListEditorDlg::OnGetSelectionString(ZRString& text)
{
    const bool rect = typeName == ZRString("Rectangle");
    if (!rect && !(typeName == ZRString("Ellipse"))) {
        text = ZRString("");
        return;
    }
    double w = 0, h = 0;
    ShapeSize(typeName, rectangle, ellipse, w, h);
    char line[300];
    std::snprintf(line, sizeof line, "%s - cf=%-7.4g ph=%-7.4g w=%-7.4g h=%-7.4g x0:%s y0:%s", rect ? "R" : "E",
                  reflectivity, phase, w, h, alignEdit.hlabel, alignEdit.vlabel);
    text = ZRString(line);
}

bool RTregionListEditorDlg::OnDeleteElt(int i)
{
    if (i < 1 || i > copy.size()) return false;
    copy.erase(i);
    return true;
}

void RTregionListEditorDlg::OnInsertElt(int i, const ZRString& type)
{
    // One past the end is allowed here and means append: with 3 elements, 4 is the highest valid
    // number.
    if (i < 1 || i > copy.size() + 1) return;
    RTregion r;
    r.SetNameSpace(copy.GetNameSpace());
    // Any type other than "Ellipse" becomes a rectangle, so a new region has a shape from the
    // start.
    if (type == ZRString("Ellipse"))
        r.SetShape(ZREllipse(), copy.GetNameSpace());
    else
        r.SetShape(ZRRectangle(), copy.GetNameSpace());
    copy.insert(i, r);
}

void RTregionListEditorDlg::OnLoadElt(int i)
{
    if (i < 1 || i > copy.size()) return;
    RTregion& region = copy[i];
    const std::complex<double> r = region.R();
    // std::norm is the squared magnitude, so the dialog shows a power: r = 0.6i gives reflectivity
    // 0.36 and phase 90.
    reflectivity = std::norm(r);
    // A zero coefficient has no phase of its own and is shown as 180 degrees. Rebuilding from that
    // would put the transmission at 180 + 90 = 270 degrees, which is why OnStoreElt compares with
    // the loaded values first.
    phase = reflectivity > 0 ? std::arg(r) * 180 / kPi : 180;
    loadedReflectivity = reflectivity;
    loadedPhase = phase;
    LoadShape(region, copy.GetNameSpace(), rectangle, ellipse, typeName);
    LoadAlignment(alignment, region.alignment, alignEdit);
}

void RTregionListEditorDlg::OnStoreElt(int i)
{
    if (i < 1 || i > copy.size()) return;
    // Checked before anything is written, so a refused store leaves the region whole. Above 1 the
    // square root of 1 - R below would have a negative argument.
    if (std::fabs(reflectivity) > 1) {
        zrerr().set(1, "bad Rnorm value\n");
        return;
    }
    RTregion& region = copy[i];
    StoreShape(region, copy.GetNameSpace(), rectangle, ellipse, typeName);
    // Coefficients stored unchanged keep the region's own pair: rebuilt
    // from reflectivity and phase they would turn a plain transmission of
    // 1 into -i.
    if (reflectivity != loadedReflectivity || phase != loadedPhase) {
        // The magnitude is used, so -0.25 counts as 0.25.
        const double R = std::fabs(reflectivity);
        const double phi = phase * kPi / 180;
        region.rCoeff_re.SetValue(std::sqrt(R) * std::cos(phi));
        region.rCoeff_im.SetValue(std::sqrt(R) * std::sin(phi));
        // The transmission gets the remaining power, a quarter turn ahead of the reflection, so
        // that |r|^2 + |t|^2 = 1. Reflectivity 0.25 at phase 0 gives r = 0.5 and t = 0.866i, up to
        // rounding.
        region.tCoeff_re.SetValue(std::sqrt(1 - R) * std::cos(phi + kPi / 2));
        region.tCoeff_im.SetValue(std::sqrt(1 - R) * std::sin(phi + kPi / 2));
        // The region now matches what is shown, so a second store without edits leaves the
        // coefficients alone.
        loadedReflectivity = reflectivity;
        loadedPhase = phase;
    }
    region.alignment.CopyFrom(copy.GetNameSpace(), alignment);
}

// Takes the element as stored in the copy; edits still in the dialog's members are included once
// OnStoreElt has run.
void RTregionListEditorDlg::OnCopyElt(int i)
{
    if (i < 1 || i > copy.size()) return;
    clipboard.CopyFrom(copy.GetNameSpace(), copy[i]);
}

void RTregionListEditorDlg::OnPasteElt(int i)
{
    if (i < 1 || i > copy.size() + 1) return;
    RTregion r;
    // Pasting copies the clipboard into a fresh region, so the clipboard can be pasted again. If
    // nothing was copied yet, the inserted region is a default one.
    r.CopyFrom(copy.GetNameSpace(), clipboard);
    copy.insert(i, r);
}

int RTregionListEditorDlg::OnGetNoOfElts() { return copy.size(); }

// ---------------------------------------------------------------- intensity windows

IntensityWindowEditorDlg::IntensityWindowEditorDlg(wxWindow* parent, IntensityWindowList* list, zrNameSpace* ns)
    : ListEditorDlg(parent, "IDD_INTENSITYWINDOWLIST_EDITOR", 0), copy(*list)
{
    SetNameSpace(ns);
    copy.SetNameSpace(list->GetNameSpace());
    // Shown until the first element is loaded.
    transmission.SetValue(1);
    alignEdit.alignment = &alignment;
    alignEdit.parent = this;
    SetAlignmentLabels(alignEdit);
    typeName = ZRString("Rectangle");
    DPanel* common = nullptr;
    ConnectPanels(this, "IDP_INTENSITYWINDOW_COMMON", ns, rectangle, ellipse, common);
    common->DConnect(alignEdit.hlabel, "IDC_HALIGN", 20);
    common->DConnect(alignEdit.vlabel, "IDC_VALIGN", 20);
    common->DConnect(EditAlignment, "IDC_ALIGN", &alignEdit);
    common->DConnect(transmission, "IDC_TCOEFF", "%.14g");
    DisableLabels(common);
}

void IntensityWindowEditorDlg::OnGetSelectionType(ZRString& type) { type = typeName; }

void IntensityWindowEditorDlg::OnGetSelectionString(ZRString& text)
{
    const bool rect = typeName == ZRString("Rectangle");
    if (!rect && !(typeName == ZRString("Ellipse"))) {
        text = ZRString("");
        return;
    }
    double w = 0, h = 0;
    ShapeSize(typeName, rectangle, ellipse, w, h);
    char line[300];
    std::snprintf(line, sizeof line, "%s - cf=%-7.4g w=%-7.4g h=%-7.4g x0:%s y0:%s", rect ? "R" : "E",
                  transmission.GetValue(), w, h, alignEdit.hlabel, alignEdit.vlabel);
    text = ZRString(line);
}

bool IntensityWindowEditorDlg::OnDeleteElt(int i)
{
    if (i < 1 || i > copy.size()) return false;
    copy.erase(i);
    return true;
}

void IntensityWindowEditorDlg::OnInsertElt(int i, const ZRString& type)
{
    if (i < 1 || i > copy.size() + 1) return;
    IntensityWindow w;
    // The shapes are set without a name space, as OnStoreElt does. The window keeps its own
    // default coefficient; the dialog's transmission is not applied to it.
    if (type == ZRString("Ellipse"))
        w.SetShape(ZREllipse(), nullptr);
    else if (type == ZRString("Rectangle"))
        w.SetShape(ZRRectangle(), nullptr);
    copy.insert(i, w);
}

void IntensityWindowEditorDlg::OnLoadElt(int i)
{
    if (i < 1 || i > copy.size()) return;
    IntensityWindow& w = copy[i];
    // The coefficient is a parameter object and moves by CopyFrom in both directions, unlike the
    // reflective editor's plain doubles.
    transmission.CopyFrom(GetNameSpace(), w.tCoeff);
    LoadShape(w, GetNameSpace(), rectangle, ellipse, typeName);
    LoadAlignment(alignment, w.alignment, alignEdit);
}

void IntensityWindowEditorDlg::OnStoreElt(int i)
{
    if (i < 1 || i > copy.size()) return;
    IntensityWindow& w = copy[i];
    // Without a name space the window keeps the shape's current values.
    StoreShape(w, nullptr, rectangle, ellipse, typeName);
    w.tCoeff.CopyFrom(GetNameSpace(), transmission);
    w.alignment.CopyFrom(GetNameSpace(), alignment);
}

void IntensityWindowEditorDlg::OnCopyElt(int i)
{
    if (i < 1 || i > copy.size()) return;
    clipboard.CopyFrom(GetNameSpace(), copy[i]);
}

void IntensityWindowEditorDlg::OnPasteElt(int i)
{
    if (i < 1 || i > copy.size() + 1) return;
    IntensityWindow w;
    w.CopyFrom(GetNameSpace(), clipboard);
    copy.insert(i, w);
}

int IntensityWindowEditorDlg::OnGetNoOfElts() { return copy.size(); }

// ---------------------------------------------------------------- callbacks

void EditRTregionList(const char*, DDialogB* dialog, void* data)
{
    auto* list = static_cast<RTregionList*>(data);
    if (!list) return;
    // The dialog is optional: without one the editor runs with a null name space, and without a
    // wxTheApp it has no parent window.
    RTregionListEditorDlg d(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, list,
                            dialog ? dialog->GetNameSpace() : nullptr);
    if (d.DoExecute() != 1) return;
    // The assignment below goes through the List base and so covers the elements alone; the name
    // space has to be carried over separately.
    list->SetNameSpace(d.getList().GetNameSpace());
    static_cast<List<RTregion>&>(*list) = static_cast<const List<RTregion>&>(d.getList());
}

void EditIntensityWindowList(const char*, DDialogB* dialog, void* data)
{
    auto* list = static_cast<IntensityWindowList*>(data);
    if (!list) return;
    IntensityWindowEditorDlg d(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, list,
                               dialog ? dialog->GetNameSpace() : nullptr);
    // Any other result drops the editor's copy and leaves the caller's list as it was.
    if (d.DoExecute() != 1) return;
    list->SetNameSpace(d.getList().GetNameSpace());
    static_cast<List<IntensityWindow>&>(*list) = static_cast<const List<IntensityWindow>&>(d.getList());
}
