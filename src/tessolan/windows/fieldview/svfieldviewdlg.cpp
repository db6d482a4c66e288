#include "tessolan/windows/fieldview/svfieldviewdlg.h"

#include <cmath>
#include <cstdio>

#include <wx/radiobox.h>
#include <wx/window.h>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zvschemeedit.h"

namespace {

char** SchemeNameList()
{
    static char* names[kSVMapSchemes];
    for (int i = 0; i < kSVMapSchemes; ++i) names[i] = zvGetMapScheme(i).name;
    return names;
}

char** FieldComponentNames()
{
    static char* names[7];
    for (int i = 0; i < 7; ++i) names[i] = const_cast<char*>(svFieldComponentName(i));
    return names;
}

char** FieldPartNames()
{
    static const char* names[3] = {"Total", "Fwd only", "Bwd only"};
    return const_cast<char**>(names);
}

char** RixComponentNames()
{
    static char* names[6];
    for (int i = 0; i < 6; ++i) names[i] = const_cast<char*>(svRixComponentName(i + 1));
    return names;
}

std::string Num(double v)
{
    const ZRString s = zrWriteNumber(v);
    return s.Chars() ? s.Chars() : "0";
}

std::string Int(int v) { return std::to_string(v); }

// The selection a choice or radio box shows now (the bound copy is read
// back only on OK).
int Shown(DDialogB& d, const char* name)
{
    wxWindow* w = d.FindChild(name);
    if (auto* r = wxDynamicCast(w, wxRadioBox)) return r->GetSelection();
    if (auto* c = dynamic_cast<zrChoice*>(w)) return c->GetSelection();
    return -1;
}

void EnableControl(DDialogB& d, const char* name, bool on)
{
    if (wxWindow* w = d.FindChild(name)) w->Enable(on);
}

}  // namespace

// ============================================================ field view

ViewVZFieldDlg::ViewVZFieldDlg(wxWindow* parent, int& steps, int& nFrames)
    : FMMDialog(parent, "IDD_VIEWVZFIELD"), work(svFieldView()), nzsteps(steps)
{
    SetTitle("View Z field Profile");
    componentIndex = std::max(0, svFieldComponentIndex(work.fieldComponent));
    DConnect(work.plotType, "IDC_VIEWMODE");
    DConnect(work.nContours, "IDC_NCONTOURS");
    DConnect(work.mapLevels, "IDC_MAPLEVELS");
    DConnect(nzsteps, "IDC_NZSTEP");
    DConnect(nFrames, "IDC_NFRAMES");
    DConnect(componentIndex, "IDC_FIELDCPT", 7, FieldComponentNames());
    DConnect(work.fieldPart, "IDC_FIELDPART", 3, FieldPartNames());
    DConnect(work.depthProfile, "IDC_DEPTHPROFILE");
    DConnect(work.depthPos, "IDC_DEPTHPOS", "%g");
    DConnect(work.mapScheme, "IDC_MAPSCHEME", kSVMapSchemes, SchemeNameList());
    DConnect(DoSchemeEditor, "IDC_EDITMAPSCHEME", &work.mapScheme);
}

void ViewVZFieldDlg::SetupWindow()
{
    FMMDialog::SetupWindow();
    UpdateEnabling();
}

void ViewVZFieldDlg::UpdateEnabling()
{
    int c = Shown(*this, "IDC_FIELDCPT");
    if (c < 0) c = componentIndex;
    int d = Shown(*this, "IDC_DEPTHPROFILE");
    if (d < 0) d = work.depthProfile;
    EnableControl(*this, "IDC_NFRAMES", svFieldComponentCode(c) != SV_CPT_INTENSITY);
    EnableControl(*this, "IDC_DEPTHPOS", d == 1);
}

void ViewVZFieldDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_FIELDCPT" || name == "IDC_DEPTHPROFILE") UpdateEnabling();
    FMMDialog::OnCommand(control, name, event);
}

std::string ViewVZFieldDlg::Arguments() const
{
    return Int(work.depthProfile) + "," + Num(work.depthPos) + "," + Int(work.plotType) + "," + Int(work.nContours) +
           "," + Int(work.mapLevels) + "," + Int(nzsteps) + "," + Int(componentIndex) + "," + Int(work.fieldPart) +
           "," + Int(work.mapScheme) + "," + Int(svFieldView().nFrames);
}

// ============================================================ index view

ViewRIXDlg::ViewRIXDlg(wxWindow* parent, int aNx, int aNy, int scheme, bool oneD)
    : FMMDialog(parent, "IDD_VIEWVZRIX"),
      work(svRixView()),
      nx(aNx),
      ny(oneD ? 1 : aNy),
      mapScheme(scheme),
      oneDimensional(oneD)
{
    SetTitle("View Z RIX Profile");
    componentIndex = std::min(5, std::max(0, work.rixComponent - 1));
    DConnect(work.plotType, "IDC_VIEWMODE");
    DConnect(work.nContours, "IDC_NCONTOURS");
    DConnect(work.mapLevels, "IDC_MAPLEVELS");
    DConnect(nx, "IDC_NX");
    if (!oneDimensional) DConnect(ny, "IDC_NY");
    DConnect(work.nz, "IDC_NZSTEP");
    DConnect(componentIndex, "IDC_RIXCPT", 6, RixComponentNames());
    DConnect(work.depthProfile, "IDC_DEPTHPROFILE");
    DConnect(work.depthPos, "IDC_DEPTHPOS", "%g");
    DConnect(mapScheme, "IDC_MAPSCHEME", kSVMapSchemes, SchemeNameList());
    DConnect(DoSchemeEditor, "IDC_EDITMAPSCHEME", &mapScheme);
}

void ViewRIXDlg::SetupWindow()
{
    FMMDialog::SetupWindow();
    if (oneDimensional) {
        if (wxWindow* w = FindChild("IDC_NY")) w->Hide();
        if (wxWindow* w = FindChild("IDC_NYLABEL")) w->Hide();
    }
    UpdateEnabling();
}

void ViewRIXDlg::UpdateEnabling()
{
    int d = Shown(*this, "IDC_DEPTHPROFILE");
    if (d < 0) d = work.depthProfile;
    EnableControl(*this, "IDC_DEPTHPOS", d == 1);
}

void ViewRIXDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_DEPTHPROFILE") UpdateEnabling();
    FMMDialog::OnCommand(control, name, event);
}

std::string ViewRIXDlg::Arguments() const
{
    return Int(work.depthProfile) + "," + Num(work.depthPos) + "," + Int(work.plotType) + "," + Int(work.nContours) +
           "," + Int(work.mapLevels) + "," + Int(nx) + "," + Int(oneDimensional ? 1 : ny) + "," + Int(work.nz) + "," +
           Int(componentIndex + 1) + "," + Int(mapScheme);
}

// ============================================================ output vectors

std::string svOutputVectorLine(int i, std::complex<double> c, int mode)
{
    double a = 0, b = 0;
    switch (mode) {
        case 0:
            a = std::norm(c);
            b = std::arg(c);
            break;
        case 1:
            a = std::abs(c);
            b = std::arg(c);
            break;
        default:
            a = c.real();
            b = c.imag();
            break;
    }
    char line[96];
    std::snprintf(line, sizeof line, "%-2d %12.7g %12.7g", i, a, b);
    return line;
}

OutputVecPanel::OutputVecPanel(wxWindow* parent, const Vector<std::complex<double>>* v, int* m)
    : ListEditorPanel(parent, "IDP_VECTOR1", LISTEDITOR_FIXED_LENGTH), vector(v), mode(m)
{}

int OutputVecPanel::OnGetNoOfElts() { return vector && vector->alloced() ? vector->get_dim() : 0; }

void OutputVecPanel::OnGetSelectionString(ZRString& text)
{
    if (!vector || line < 1 || line > OnGetNoOfElts()) {
        text = "";
        return;
    }
    text = svOutputVectorLine(line, (*vector)[line], mode ? *mode : 0).c_str();
}

OutputVecDlg::OutputVecDlg(wxWindow* parent, const Vector<std::complex<double>>& forward,
                           const Vector<std::complex<double>>& backward)
    : ListEditorDlg(parent, "IDD_OUTPUTVECS", LISTEDITOR_FIXED_LENGTH)
{
    SetTitle("Vector Field Coefficients");
    forwardPanel = new OutputVecPanel(this, &forward, &displayMode);
    DConnectType(forwardPanel, "IDC_CHILDPOSN", "FWD");
    backwardPanel = new OutputVecPanel(this, &backward, &displayMode);
    DConnectType(backwardPanel, "IDC_CHILDPOSN", "BWD");
}

OutputVecDlg::OutputVecDlg(wxWindow* parent, const Vector<std::complex<double>>& vector)
    : ListEditorDlg(parent, "IDD_OUTPUTVECS", LISTEDITOR_FIXED_LENGTH)
{
    SetTitle("Vector Field Coefficients");
    forwardPanel = new OutputVecPanel(this, &vector, &displayMode);
    DConnectType(forwardPanel, "IDC_CHILDPOSN", "FWD");
}

void OutputVecDlg::SetupWindow()
{
    ListEditorDlg::SetupWindow();
    // The direction box (the panel's list has the same name).
    if (!backwardPanel)
        for (wxWindow* w : GetChildren())
            if (w->GetName() == "IDC_DATALIST" && wxDynamicCast(w, wxRadioBox)) w->Hide();
}

void OutputVecDlg::OnLoadElt(int index)
{
    if (index == 1) direction = "FWD";
    if (index == 2) direction = "BWD";
}

void OutputVecDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_DISPLAYCTRL") {
        if (auto* r = wxDynamicCast(&control, wxRadioBox)) displayMode = r->GetSelection();
        OutputVecPanel* shown = direction == ZRString("BWD") ? backwardPanel : forwardPanel;
        if (shown) shown->SetData();
        return;
    }
    ListEditorDlg::OnCommand(control, name, event);
}
