/*
 * Plots quantities along z for the section frame and holds the dialogs that choose them. The
 * power, joint and mode power plots walk fieldData and give each element two points, its start and
 * its end; EndsOf works out the amplitudes there from the stored inputs and the element's S
 * matrix. The mode data plot takes only sections and reads their mode lists. These four keep their
 * numbers in lastPlotZ and lastPlotCurves and draw through OpenChart, while SVzFieldDlg samples
 * through a node command and opens its own chart. Failures are left in zrerr, which is tested
 * between the steps.
 */
#include "tessolan/windows/zprofiles/svzprofiles.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

#include "tessolan/devices/svsectionnode.h"
#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/spmatrix.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "tessolan/shell/tsfpguard.h"
#include "tessolan/shell/tsmodeplot.h"
#include "tessolan/windows/fieldview/svsectionframe.h"
#include "tessolan/windows/scanner/wgscanframe.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/zentavis/zvchartwindow.h"

using cx = std::complex<double>;

namespace {

// A control the dialog resource does not have is passed over, here and in EnableIn.
void ShowIn(DDialogB& d, const char* name, bool show)
{
    if (wxWindow* w = d.FindChild(name)) w->Show(show);
}

void EnableIn(DDialogB& d, const char* name, bool on)
{
    if (wxWindow* w = d.FindChild(name)) w->Enable(on);
}

template <class T, class Label>
void FillPlotList(DDialogB& d, List<T>& list, Label label)
{
    // The cast gives null both for a missing control and for one of another class, so either
    // leaves the dialog without a list but working.
    auto* box = wxDynamicCast(d.FindChild("IDC_PLOTLIST"), wxListBox);
    if (!box) return;
    box->Clear();
    for (int i = 1; i <= list.size(); ++i) box->Append(wxString::FromUTF8(label(list[i]).c_str()));
}

// A curve is listed once: a second add of it changes nothing.
template <class T>
void AddCurveOnce(List<T>& list, const T& c)
{
    bool found = false;
    for (int i = 1; i <= list.size() && !found; ++i) found = list[i] == c;
    if (!found) list.append(c);
}

// Removes the selected row's curve and selects the row now at its place.
template <class T, class Label>
void RemoveSelectedCurve(DDialogB& d, List<T>& list, Label label)
{
    auto* box = wxDynamicCast(d.FindChild("IDC_PLOTLIST"), wxListBox);
    if (!box || list.size() == 0) return;
    const int k = box->GetSelection();
    // Rows count from 0 and the list from 1, so row k is curve k + 1. A row beyond the list is
    // ignored.
    if (k == wxNOT_FOUND || k + 1 > list.size()) return;
    list.erase(k + 1);
    FillPlotList(d, list, label);
    // Removing the last of three rows, k = 2, leaves two rows and selects row 1. When the only row
    // goes, the result is -1 and nothing is selected.
    const int row = std::min(k, int(box->GetCount()) - 1);
    if (row >= 0) box->SetSelection(row);
}

// The mode lists at an element's two ends, as Get_E_conjH reads them.
bool EndLists(SVelement* e, wgEVlistImpl*& left, wgEVlistImpl*& right)
{
    // A null list together with a true result means that the end has no mode list; Normalisations
    // turns it into an empty vector.
    left = right = nullptr;
    // A joint is described by its neighbours: its left end uses the modes at the right end of the
    // element before it, its right end those at the left end of the element after it.
    if (auto* j = dynamic_cast<SVjoint*>(e)) {
        if (j->getLeft()) left = j->getLeft()->getRhsEVlist();
        if (j->getRight()) right = j->getRight()->getLhsEVlist();
        return true;
    }
    // Tested before SVsection, because an I/O section that is also a section would otherwise be
    // answered with its lists instead of being refused.
    if (dynamic_cast<SVioSection*>(e)) {
        CodeError("Get_E_conjH-1", "svsectionframe", __LINE__);
        return false;
    }
    if (auto* s = dynamic_cast<SVsection*>(e)) {
        left = s->getLhsEVlist();
        right = s->getRhsEVlist();
        return true;
    }
    CodeError("Get_E_conjH-2", "svsectionframe", __LINE__);
    return false;
}

// Gives, for active mode k of the list, the overlap integral of its profile with itself as out[k].
// The profiles are updated first, and out is assigned only when every mode has succeeded.
bool Normalisations(wgEVlistImpl* list, Vector<cx>& out)
{
    // Bounds 1 to 0 make an empty array, so a null list yields n = 0 and an empty result rather
    // than an error.
    Array1d<wgEval*> modes;
    modes.alloc(1, 0);
    if (list) {
        list->profiles.Update(nullptr);
        if (zrerr()) return false;
        list->getActiveEVs(modes);
    }
    const int n = modes.get_ubd();
    Vector<cx> v(n > 0 ? n : 0);
    for (int k = 1; k <= n; ++k) {
        wgVMProfile* p = modes[k] ? modes[k]->profile.Profile() : nullptr;
        if (!p) {
            // An error already set by the profile says more than this one and is kept.
            if (!zrerr()) zrerr().set("mode profile not available\n");
            return false;
        }
        v[k] = wgVMProfile::wgCalcVMPOverlap(*p, *p, 1);
        if (zrerr()) return false;
    }
    out = v;
    return true;
}

int Count(const Vector<cx>& v) { return v.size(); }

// The forward, backward and net power at one end of an element from the
// amplitudes of its modes there (a backward amplitude it lacks counts as
// 0) and the modes' E x conj(H) integrals.
struct EndPowers {
    double fwd = 0, bwd = 0, net = 0;
};

// Sums over the modes that have both a forward amplitude and an integral; further entries of the
// longer vector are left out.
EndPowers PowersAtEnd(const Vector<cx>& forward, const Vector<cx>& backward, const Vector<cx>& norms)
{
    EndPowers p;
    for (int k = 1; k <= std::min(Count(forward), Count(norms)); ++k) {
        const cx f = forward[k], b = k <= Count(backward) ? backward[k] : 0.0;
        p.fwd += std::norm(f) * norms[k].real();
        p.bwd += std::norm(b) * norms[k].real();
        // This is the real part of (f + b) * conj(f - b) * N, written out. For a real N it is the
        // forward less the backward power. For an imaginary N both of those are 0, yet the pair
        // can carry power: f = 1, b = i and N = -i give a factor of 2i and a net power of 2.
        p.net += ((std::norm(f) - std::norm(b) - cx(0, 2) * (f * std::conj(b)).imag()) * norms[k]).real();
    }
    return p;
}

// One element as the device sees it: a entering at its left end, b at its
// right end, B leaving at the left end, F at the right end, and the E x
// conj(H) integrals of the modes at the left (NL) and the right (NR) end.
struct DeviceEnds {
    Vector<cx> a, b, B, F, NL, NR;
};

// The stored amplitudes follow the device; an element of a reference run
// backwards has its own left end on the device's right, so its S matrix
// takes its inputs, and gives its outputs and its end mode lists, the other
// way round.  The integrals only when norms.
bool EndsOf(const SVfieldDataElt& r, bool norms, DeviceEnds& x)
{
    // False without an error, so callers test for a missing element first and treat it in their
    // own way.
    if (!r.elt) return false;
    x.a = r.fwdCoeffs;
    x.b = r.bwdCoeffs;
    calcOutputVectors(r.elt->smat, x.B, x.F, r.reversed ? x.b : x.a, r.reversed ? x.a : x.b);
    if (zrerr()) return false;
    if (norms && !Get_E_conjH(x.NL, x.NR, r.elt)) return false;
    // The amplitudes and the integrals are exchanged together, so that each stays with the
    // integral of its own end.
    if (r.reversed) {
        std::swap(x.B, x.F);
        std::swap(x.NL, x.NR);
    }
    return true;
}

// Each curve must hold as many values as z, because the chart is told the range 0 to n - 1 and
// gets bare pointers. The complex curve is optional and comes last. An empty z opens nothing and
// leaves f.lastPlot unchanged.
void OpenChart(SVSectionFrame& f, const char* title, bool oneScale, const std::vector<double>& z,
               const std::vector<std::vector<double>>& curves, const std::vector<std::string>& titles,
               const std::vector<cx>* complexCurve, const char* complexTitle)
{
    const int n = int(z.size());
    if (n == 0) return;
    tsToolkitFPGuard guard;
    auto* chart = new zvChart(&f, title, 0, n - 1, -1, -1);
    chart->oneYScale = oneScale ? 1 : 0;
    const std::vector<float> x(z.begin(), z.end());
    chart->SetXData(x.data(), "z coord [um]", 0);
    for (size_t k = 0; k < curves.size(); ++k) {
        const std::vector<float> y(curves[k].begin(), curves[k].end());
        chart->SetYData(y.data(), titles[k].c_str(), 0);
    }
    if (complexCurve) chart->SetYData(complexCurve->data(), complexTitle, 0);
    chart->Plot(false);
    f.lastPlot = chart;
}

}  // namespace

// ------------------------------------------------------------ labels

std::string SVzFieldLabel(const SVzFieldCpt& c)
{
    static const char* const dirs[] = {"total", "fwd", "bwd"};
    static const char* const parts[] = {"abs", "phase", "real", "imag"};
    static const char* const names[] = {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz", "Px", "Py", "Pz", " ", "Nxx", "Nyy", "Nzz"};
    // An index outside its table falls back to entry 0, so the tables are not read past their
    // ends.
    const int d = c.direction >= 0 && c.direction <= 2 ? c.direction : 0;
    const int p = c.part >= 0 && c.part <= 3 ? c.part : 0;
    const int k = c.component >= 0 && c.component <= 12 ? c.component : 0;
    const char* unit = k <= 2 ? "V/m" : k <= 5 ? "mA/m" : k <= 8 ? "mW/m^2" : k == 9 ? "nJ/m^3" : "";
    if (p == 1) unit = "Degrees";
    char buf[200];
    // Direction 1, part 1 and component 4 give "fwd field phase (Hy) [Degrees]". The power and
    // energy densities are named without a part.
    if (k <= 5 || k >= 10)
        std::snprintf(buf, sizeof buf, "%s field %s (%s) [%s]", dirs[d], parts[p], names[k], unit);
    else if (k <= 8)
        std::snprintf(buf, sizeof buf, "%s power density %s [%s]", dirs[d], names[k], unit);
    else
        std::snprintf(buf, sizeof buf, "%s energy density %s [%s]", dirs[d], names[k], unit);
    return buf;
}

// Direction 0 is backward here and anything else forward, unlike the field curves, where 1 is
// forward and 2 backward.
std::string SVModePowerLabel(const SVModePowerCpt& c)
{
    return std::string(c.direction == 0 ? "bwd" : "fwd") + " mode " + std::to_string(c.mode);
}

double SVzFieldValue(const SVzFieldCpt& c, cx v)
{
    // Power and energy densities are plotted as real numbers whatever the part says, which is why
    // EnableParts greys the part for them.
    if (c.component >= 6 && c.component <= 9) return v.real();
    // Magnetic components are multiplied by 1000 to match the mA/m of the label. The phase does
    // not depend on the scale and leaves it out.
    const double scale = c.component >= 3 && c.component <= 5 ? 1000.0 : 1.0;
    switch (c.part) {
        case 0:
            return std::abs(v) * scale;
        case 1: {
            // The full circle, (-180, 180]: the quotient's arc tangent would
            // fold it into half and fail on a zero real part.
            const double deg = std::atan2(v.imag(), v.real()) * 180.0 / M_PI;
            // The arc tangent gives -180 for a negative real part with an imaginary part of minus
            // zero. Mapping it to 180 keeps a constant phase from jumping between the two.
            return deg <= -180.0 ? 180.0 : deg;
        }
        case 2:
            return v.real() * scale;
        case 3:
            return v.imag() * scale;
        default:
            return 0;
    }
}

double SVzFieldZ(int j, int n, double zmin, double zmax)
{
    // A single sample sits at zmin, which also avoids dividing by n - 1 = 0. Otherwise j runs from
    // 1 to n with both ends included: from 0 to 10 with n = 5, sample 3 lies at 5.
    if (n <= 1) return zmin;
    return zmin + (zmax - zmin) / (n - 1) * (j - 1);
}

bool Get_E_conjH(Vector<cx>& NL, Vector<cx>& NR, SVelement* element)
{
    // Both ends are worked out in local vectors, so a failure at either leaves NL and NR
    // untouched.
    wgEVlistImpl *left = nullptr, *right = nullptr;
    if (!EndLists(element, left, right)) return false;
    Vector<cx> l, r;
    if (!Normalisations(left, l) || !Normalisations(right, r)) return false;
    NL = l;
    NR = r;
    return true;
}

// ------------------------------------------------------------ dialogs

int& SVDiagnosticType()
{
    // One value for the whole process, so that the choice carries over between frames: 0 is the
    // power and 1 the joint diagnostic.
    static int type = 0;
    return type;
}

namespace {

// What the power (0) and the joint (1) diagnostic tell.
const char* const kDiagnosticInfo[2] = {
    "the Power Diagnostic gives the Jump in net power across the joint.\n"
    "NOTE: IT WILL ONLY GIVE RELIABLE RESULTS FOR NON-LOSSY DEVICES!",
    "the Loss Diagnostic measures the field continuity across the joint.\n"
    "Unlike the Power Diagnostic, this works in all situations."};

}  // namespace

// The three pointers are bound to controls, so they must not be null and must stay valid while the
// dialog runs.
DiagnDlg::DiagnDlg(wxWindow* parent, int* type, int* nzsteps, bool* sameScale, zrNameSpace* space)
    : FMMDialog(parent, "IDD_POWERDIAGNOSTIC")
{
    SetNameSpace(space);
    // The order matters: the row number is the diagnostic type, which DiagnosticInfo and
    // DiagnosticsDialog test.
    if (auto* c = wxDynamicCast(FindChild("IDC_DIAGNOSTICTYPE"), wxComboBox)) {
        c->Clear();
        c->Append("power");
        c->Append("joint");
    }
    DConnect(*type, "IDC_DIAGNOSTICTYPE");
    DConnect(*nzsteps, "IDC_NZSTEP");
    // The range the diagnostic's command holds its samples to.
    DRange("IDC_NZSTEP", 0, kSVMaxZSteps);
    DConnect(*sameScale, "IDC_SAMESCALE");
    // The information has room for either diagnostic's text.
    if (wxWindow* info = FindChild("IDC_INFO")) {
        wxClientDC dc(info);
        dc.SetFont(info->GetFont());
        wxSize room = info->GetMinSize();
        for (const char* text : kDiagnosticInfo) {
            wxCoord w = 0, h = 0;
            dc.GetMultiLineTextExtent(text, &w, &h);
            // Width and height grow separately: texts of 300 by 26 and 280 by 39 reserve 300 by
            // 39.
            room.IncTo(wxSize(w, h));
        }
        info->SetMinSize(room);
        if (GetSizer()) GetSizer()->SetSizeHints(this);
    }
    DiagnosticInfo(*type);
}

void DiagnDlg::DiagnosticInfo(int type)
{
    // Only the power diagnostic's command takes a sample count and a scale setting, so both
    // controls are greyed for the joint diagnostic.
    EnableIn(*this, "IDC_NZSTEP", type == 0);
    EnableIn(*this, "IDC_SAMESCALE", type == 0);
    SetDlgItemText("IDC_INFO", kDiagnosticInfo[type == 0 ? 0 : 1]);
}

void DiagnDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_DIAGNOSTICTYPE" && event.GetEventType() == wxEVT_COMBOBOX) {
        auto* c = wxDynamicCast(&control, wxComboBox);
        // The row is taken from the control itself, since the bound type has not been read back at
        // this point.
        DiagnosticInfo(c && c->GetSelection() == 1 ? 1 : 0);
        return;
    }
    FMMDialog::OnCommand(control, name, event);
}

SVzFieldDlg::SVzFieldDlg(wxWindow* parent, const std::string& node, SVfieldData* d, List<SVzFieldCpt>& l,
                         double length, zrNameSpace* space, bool scale)
    : FMMDialog(parent, "IDD_SVZFIELD"), zmax(length), nodeName(node), data(d), list(l), oneScale(scale)
{
    SetNameSpace(space);
    // An empty list starts with a default curve, so that Plot has something to draw at once.
    if (list.size() == 0) list.append(SVzFieldCpt{});
    DConnect(component, "IDC_SELFIELD");
    DConnect(part, "IDC_COMP");
    DConnect(direction, "IDC_MODETYPE");
    DConnect(nzsteps, "IDC_NZSTEP");
    // Fourteen significant digits keep a position from being visibly rounded when it is written to
    // the control and read back.
    DConnect(zmin, "IDC_ZMIN", "%.14g");
    DConnect(zmax, "IDC_ZMAX", "%.14g");
    DConnect(xpoint, "IDC_XPOINT", "%.14g");
    DConnect(ypoint, "IDC_YPOINT", "%.14g");
    DConnect(plotLife, "IDC_PLOTLIFE");
}

void SVzFieldDlg::SetData()
{
    FMMDialog::SetData();
    FillPlotList(*this, list, SVzFieldLabel);
    EnableParts();
}

void SVzFieldDlg::EnableParts()
{
    // The limits follow SVzFieldValue and the label: components 6 to 9 have no part to choose, and
    // from 10 on, the index components, there is no direction.
    EnableIn(*this, "IDC_COMP", component < 6 || component > 9);
    EnableIn(*this, "IDC_MODETYPE", component < 10);
}

void SVzFieldDlg::AddCurve()
{
    // The curve is built from the bound members, so the controls must be read first. Input that
    // cannot be read is reported and adds no curve.
    GetData();
    if (zrerr()) {
        zrerr().display(1);
        return;
    }
    AddCurveOnce(list, SVzFieldCpt{part, component, direction});
    FillPlotList(*this, list, SVzFieldLabel);
}

void SVzFieldDlg::RemoveCurve()
{
    GetData();
    RemoveSelectedCurve(*this, list, SVzFieldLabel);
}

void SVzFieldDlg::Plot()
{
    GetData();
    RunSignal run;
    // An error from reading the controls is not shown here; OnCommand displays it once this
    // returns.
    if (list.size() == 0 || zrerr()) return;
    if (wgMsgLevel > 0) lprintf("building field Z profile...\n");
    // A count below 1 stands for the default of 101 samples.
    const int n = nzsteps < 1 ? 101 : nzsteps;
    if (zmin <= 0) {
        zmin = 0;
        // Writes the clamped start back, so that the dialog shows the value the plot uses.
        SetData();
    }
    // The node samples at least two points: one sample is the first of two,
    // at zmin.
    const std::string cmd = nodeName + ".calczfield(" + std::to_string(n < 2 ? 2 : n) + "," + numtoA(zmin).Chars() +
                            "," + numtoA(zmax).Chars() + "," + numtoA(xpoint).Chars() + "," +
                            numtoA(ypoint).Chars() + ",1)";
    if (ZRCommandBase* c = zrGetAppServices().commandObject) c->Execute(cmd.c_str());
    if (zrerr()) return;
    auto* node = data ? dynamic_cast<SVSectionNode*>(data->GetDeviceNode()) : nullptr;
    if (!node) return;
    // Filled by the command just executed, so it must be read after it. The rows are the field
    // components and the columns the samples, both counted from 1.
    const ZField13Data& z = node->zField;
    lastZ.assign(size_t(n), 0.0);
    lastCurves.assign(size_t(list.size()), std::vector<double>(size_t(n), 0.0));
    // The positions are computed here by the same numbers the command was given; with n = 1 only
    // zmin is used.
    for (int j = 1; j <= n; ++j) lastZ[size_t(j - 1)] = SVzFieldZ(j, n, zmin, zmax);
    for (int i = 1; i <= list.size(); ++i) {
        const SVzFieldCpt& c = list[i];
        const Array2d<cx>& t = c.direction == 1 ? z.Fwg : c.direction == 2 ? z.Bwg : z.Total;
        // Component 0, Ex, is in row 1, hence the + 1. A sample beyond the table, or a table not
        // allocated, keeps the 0 the curve was filled with.
        for (int j = 1; j <= n; ++j)
            if (t.alloced() && j <= t.get_ubd2()) lastCurves[size_t(i - 1)][size_t(j - 1)] =
                SVzFieldValue(c, t[c.component + 1][j]);
    }
    wxWindow* parent = GetPlotParent(this, plotLife == 1);
    tsToolkitFPGuard guard;
    auto* chart = new zvChart(parent, "Z Field Profiles", 0, n - 1, -1, -1);
    chart->oneYScale = oneScale ? 1 : 0;
    const std::vector<float> x(lastZ.begin(), lastZ.end());
    chart->SetXData(x.data(), "z coord [um]", 0);
    for (int i = 1; i <= list.size(); ++i) {
        const std::vector<float> y(lastCurves[size_t(i - 1)].begin(), lastCurves[size_t(i - 1)].end());
        chart->SetYData(y.data(), SVzFieldLabel(list[i]).c_str(), 0);
    }
    chart->Plot(false);
}

void SVzFieldDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    const bool button = event.GetEventType() == wxEVT_BUTTON;
    if (button && name == "IDC_REMOVE")
        RemoveCurve();
    else if (button && name == "IDC_ADD")
        AddCurve();
    else if (button && name == "IDC_PLOT")
        Plot();
    else {
        FMMDialog::OnCommand(control, name, event);
        // EnableParts tests the bound component and not the control, so the new choice has to be
        // read back before it.
        if (name == "IDC_SELFIELD") {
            GetData();
            EnableParts();
        }
    }
    // The charts opened take input while this dialog stays modal.
    FreeChartsFromModalGrab(this);
    if (wxTheApp) FreeChartsFromModalGrab(wxTheApp->GetTopWindow());
    if (zrerr()) zrerr().display(1);
}

// nzsteps and sameScale may be null; their controls are then hidden instead of bound. When given,
// they are edited in place and must outlive the dialog.
SVModePowerDlg::SVModePowerDlg(wxWindow* parent, List<SVModePowerCpt>& l, bool* sameScale, int* nzsteps,
                               zrNameSpace* space)
    : FMMDialog(parent, "IDD_SVMODEPOWER"), list(l)
{
    SetNameSpace(space);
    if (list.size() == 0) list.append(SVModePowerCpt{});
    DConnect(direction, "IDC_MODETYPE");
    DConnect(modeText, "IDC_MODE", int(sizeof modeText));
    if (nzsteps) {
        DConnect(*nzsteps, "IDC_NZSTEP");
        // The samples per element, by the range of the diagnostic's command
        // (a negative count would leave nothing to draw, and say nothing).
        DRange("IDC_NZSTEP", 0, kSVMaxZSteps);
    } else {
        ShowIn(*this, "IDC_NZSTEP", false);
        ShowIn(*this, "IDC_NZSTEPLABEL", false);
    }
    if (sameScale)
        DConnect(*sameScale, "IDC_SAMESCALE");
    else
        ShowIn(*this, "IDC_SAMESCALE", false);
}

void SVModePowerDlg::SetData()
{
    FMMDialog::SetData();
    FillPlotList(*this, list, SVModePowerLabel);
}

void SVModePowerDlg::AddCurves()
{
    GetData();
    int first = 0, last = 0;
    // No device mode count bounds the range here; the parser refuses
    // ranges of more than its maximum number of modes.
    if (!ParseModeRange(modeText, 0, first, last)) {
        zrerr().display(1);
        return;
    }
    // A range from 1 to 3 adds three curves of the chosen direction. Modes listed already are
    // passed over, so overlapping ranges can be added one after the other.
    for (int m = first; m <= last; ++m) AddCurveOnce(list, SVModePowerCpt{m, direction});
    FillPlotList(*this, list, SVModePowerLabel);
}

void SVModePowerDlg::RemoveCurve()
{
    GetData();
    RemoveSelectedCurve(*this, list, SVModePowerLabel);
}

void SVModePowerDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    const bool button = event.GetEventType() == wxEVT_BUTTON;
    if (button && name == "IDC_REMOVE")
        RemoveCurve();
    else if (button && name == "IDC_ADD")
        AddCurves();
    else
        FMMDialog::OnCommand(control, name, event);
    if (zrerr()) zrerr().display(1);
}

// ------------------------------------------------------------ the frame's plots

bool SVSectionFrame::UpdateFieldCoefficients()
{
    // Returns false without an error when there is nothing to compute on; a bad wavelength or a
    // failed update leaves one.
    if (!node || !fieldData) return false;
    const double lambda = node->GetLambda();
    // Written as a negated comparison so that a NaN is refused too, which lambda <= 0 would let
    // through.
    if (!(lambda > 0)) {
        zrerr().set("invalid wavelength %.14g value in component\n", lambda);
        return false;
    }
    if (wgMsgLevel > 1) lprintf("updating field coefficients ....\n");
    fieldData->coeffData.Update(nullptr);
    return !zrerr();
}

void SVSectionFrame::ViewPowerDiagnostic(int nzsteps, bool oneScale)
{
    if (zrerr() || !fieldData) return;
    RunSignal run;
    // Set before the update so that the update sees it. It stays in fieldData and is the count the
    // dialogs open with next time.
    fieldData->nSamples = nzsteps;
    powerDiagOneScale = oneScale;
    if (!UpdateFieldCoefficients()) return;
    if (wgMsgLevel > 0) lprintf("building Z profile...\n");
    fieldData->Update(nullptr);
    if (zrerr()) return;
    const int n = fieldData->size();
    if (n == 0) return;
    std::vector<double> z(size_t(2 * n), 0.0), fwd(size_t(2 * n), 0.0), bwd(size_t(2 * n), 0.0),
        loss(size_t(2 * n), 0.0);
    std::vector<cx> net(size_t(2 * n), 0.0);
    std::vector<bool> io(size_t(2 * n), false);
    for (int j = 1; j <= n; ++j) {
        SVfieldDataElt& r = (*fieldData)[j];
        // Element j owns two neighbouring points: element 3 has its start at index 4 and its end
        // at 5. Adjacent elements therefore share a z but keep separate values, which lets a jump
        // show as a vertical step.
        const size_t s = size_t(2 * j - 2), e = s + 1;
        z[s] = r.zStart;
        z[e] = r.zStart + (r.elt ? r.elt->GetLength() : 0.0);
        // I/O sections must not reach EndsOf with integrals requested, because Get_E_conjH refuses
        // them with a code error. Their points keep zero power and are marked, so that the loss
        // leaves them out.
        if (!r.elt || dynamic_cast<SVioSection*>(r.elt)) {
            io[s] = io[e] = true;
            continue;
        }
        DeviceEnds x;
        if (!EndsOf(r, true, x)) return;
        // At the left end the forward wave is the entering a and the backward one the leaving B;
        // at the right end F leaves forwards and b enters backwards.
        const EndPowers left = PowersAtEnd(x.a, x.B, x.NL), right = PowersAtEnd(x.F, x.b, x.NR);
        fwd[s] = left.fwd;
        bwd[s] = left.bwd;
        net[s] = left.net;
        fwd[e] = right.fwd;
        bwd[e] = right.bwd;
        net[e] = right.net;
    }
    // The loss is counted from the first point that carries power: an I/O
    // section in front carries none, and taking it as the reference would
    // plot the net power itself as the loss.
    size_t ref = 0;
    while (ref < io.size() && io[ref]) ++ref;
    for (size_t p = ref; p < io.size(); ++p)
        if (!io[p]) loss[p] = (net[ref] - net[p]).real();
    lastPlotZ = z;
    // The chart takes the net power as a complex curve, while the kept curves hold plain numbers.
    // They are stored in the order loss, forward, backward, net.
    std::vector<double> netReal(net.size());
    for (size_t p = 0; p < net.size(); ++p) netReal[p] = net[p].real();
    lastPlotCurves = {loss, fwd, bwd, netReal};
    OpenChart(*this, "Power Diagnostic", powerDiagOneScale, z, {loss, fwd, bwd},
              {"loss between 0 and z", "fwd power", "bwd power"}, &net, "net fwd power");
}

void SVSectionFrame::ViewJointDiagnostic()
{
    RunSignal run;
    if (zrerr() || !fieldData) return;
    // This also resets the count that the dialogs open with next.
    fieldData->nSamples = 0;
    if (!UpdateFieldCoefficients()) return;
    if (wgMsgLevel > 0) lprintf("building Z profile...\n");
    fieldData->Update(nullptr);
    if (zrerr()) return;
    const int n = fieldData->size();
    if (n == 0) return;
    std::vector<double> z(size_t(2 * n), 0.0), y(size_t(2 * n), 0.0), eps(size_t(2 * n), 0.0);
    bool warned = false;
    for (int j = 1; j <= n; ++j) {
        SVfieldDataElt& r = (*fieldData)[j];
        const size_t s = size_t(2 * j - 2), e = s + 1;
        z[s] = r.zStart;
        z[e] = r.zStart + (r.elt ? r.elt->GetLength() : 0.0);
        DeviceEnds x;
        x.a = r.fwdCoeffs;
        x.b = r.bwdCoeffs;
        // No integrals are requested, as the measure below uses bare amplitudes, and so I/O
        // sections can pass through here. An entry without an element keeps empty B and F.
        if (r.elt && !EndsOf(r, false, x)) return;
        const Vector<cx>&a = x.a, &b = x.b, &B = x.B, &F = x.F;
        double es = 0, ee = 0;
        // The measure at an end is the sum of |forward|^2 - |backward|^2 over its modes; a
        // backward amplitude that is not there counts as 0.
        for (int k = 1; k <= Count(a); ++k) es += std::norm(a[k]) - (k <= Count(B) ? std::norm(B[k]) : 0.0);
        for (int k = 1; k <= Count(F); ++k) ee += std::norm(F[k]) - (k <= Count(b) ? std::norm(b[k]) : 0.0);
        eps[s] = es;
        eps[e] = ee;
        if (j > 1) {
            // The error accumulates along the device: each element starts from the value its
            // predecessor ended with, and the first one from 0.
            y[s] = y[s - 1];
            // An index two above the previous entry's, such as 5 after 3, means that the element
            // between them has no entry of its own. The change across it is then charged to the
            // start of this section.
            if (dynamic_cast<SVsection*>(r.elt) && r.eltIndex == (*fieldData)[j - 1].eltIndex + 2) {
                if (dynamic_cast<SVTPsection*>(r.elt)) {
                    if (!warned)
                        warnfn("joint diagnostics for tapers, bends and lenses does not work yet.\nerror set to zero "
                               "in these elements");
                    warned = true;
                } else {
                    y[s] += std::fabs(eps[s] - eps[s - 1]);
                }
            }
        }
        // A joint with its own entry adds the change between its two ends: 1.00 before and 0.98
        // after raise the curve by 0.02. Other elements are flat, and since only magnitudes are
        // added the curve never falls.
        y[e] = y[s] + (dynamic_cast<SVjoint*>(r.elt) ? std::fabs(eps[e] - eps[s]) : 0.0);
    }
    lastPlotZ = z;
    lastPlotCurves = {y};
    OpenChart(*this, "Joint Diagnostic", powerDiagOneScale, z, {y}, {"Accumulated error between 0 and z"}, nullptr,
              nullptr);
}

void SVSectionFrame::DiagnosticsDialog()
{
    // The count and the scale are edited as copies and reach the plot only as arguments of the
    // command; the type is bound to the process-wide value directly.
    int nzsteps = fieldData ? fieldData->nSamples : 0;
    bool oneScale = powerDiagOneScale;
    auto* d = new DiagnDlg(this, &SVDiagnosticType(), &nzsteps, &oneScale, GetNameSpace());
    d->SetTitle("Calculation diagnostics");
    if (d->DoExecute() != 1) return;
    CheckJoints();
    // A count of 10 with a common scale runs .viewpowerdiagnostic(10,1) on this frame.
    if (SVDiagnosticType() == 1)
        Run(FrameName() + ".viewjointdiagnostic()");
    else
        Run(FrameName() + ".viewpowerdiagnostic(" + std::to_string(nzsteps) + "," + (oneScale ? "1" : "0") + ")");
}

void SVSectionFrame::ViewZFieldProfiles()
{
    if (!fieldData) return;
    // The length offered as the end of the z range is summed over the elements, so they must be up
    // to date first.
    fieldData->Update(nullptr);
    if (zrerr()) return;
    double length = 0;
    for (int i = 1; i <= fieldData->size(); ++i)
        if ((*fieldData)[i].elt) length += (*fieldData)[i].elt->GetLength();
    auto* d = new SVzFieldDlg(this, NodeName(), fieldData, zFieldList, length, GetNameSpace(), profileOneScale);
    d->DoExecute();
}

void SVSectionFrame::ViewModePower()
{
    if (!fieldData) return;
    // The dialog edits the frame's own curve list, scale setting and sample count, so they are
    // still there at the next opening.
    auto* d = new SVModePowerDlg(this, modePowerList, &profileOneScale, &fieldData->nSamples, GetNameSpace());
    if (d->DoExecute() != 1) return;
    RunSignal run;
    if (modePowerList.size() == 0) return;
    if (!UpdateFieldCoefficients()) return;
    if (wgMsgLevel > 0) lprintf("building Z profile...\n");
    const int n = fieldData->size();
    if (n == 0) return;
    const int curves = modePowerList.size();
    std::vector<double> z(size_t(2 * n), 0.0);
    std::vector<std::vector<double>> p(size_t(curves), std::vector<double>(size_t(2 * n), 0.0));
    bool missing = false, evanescent = false;
    for (int j = 1; j <= n; ++j) {
        SVfieldDataElt& r = (*fieldData)[j];
        const size_t s = size_t(2 * j - 2), e = s + 1;
        z[s] = r.zStart;
        z[e] = r.zStart + (r.elt ? r.elt->GetLength() : 0.0);
        // An I/O section has no mode integrals to weight with, so its two points keep the 0 they
        // were filled with.
        if (!r.elt || dynamic_cast<SVioSection*>(r.elt)) continue;
        DeviceEnds x;
        if (!EndsOf(r, true, x)) return;
        const Vector<cx>&a = x.a, &b = x.b, &B = x.B, &F = x.F, &NL = x.NL, &NR = x.NR;
        for (int i = 1; i <= curves; ++i) {
            const SVModePowerCpt& c = modePowerList[i];
            const int v = c.mode;
            // A mode must be present in all six vectors to be plotted. If it is missing at just
            // one end, both points of the element stay 0, and the warning appears once per plot.
            if (v < 1 || v > Count(a) || v > Count(F) || v > Count(NL) || v > Count(NR) || v > Count(B) ||
                v > Count(b)) {
                if (!missing)
                    warnfn("some sections do not have specified modes\ncorresponding Mode power set to Zero in these "
                           "sections\n");
                missing = true;
                continue;
            }
            // This only decides on the warning. The zero itself comes from the multiplication
            // below, and only at the end whose integral has no real part.
            if ((NL[v].real() == 0 || NR[v].real() == 0) && !evanescent) {
                warnfn("some modes are evanescent\ncorresponding Mode power set to Zero in these sections\n");
                evanescent = true;
            }
            // The power is the squared magnitude times the real part of the integral: an amplitude
            // of 2 with an integral of 0.5 gives 2. The same choice of vectors as in the power
            // diagnostic applies at the two ends.
            p[size_t(i - 1)][s] = NL[v].real() * std::norm(c.direction == 1 ? a[v] : B[v]);
            p[size_t(i - 1)][e] = NR[v].real() * std::norm(c.direction == 1 ? F[v] : b[v]);
        }
    }
    std::vector<std::string> titles;
    for (int i = 1; i <= curves; ++i) titles.push_back(SVModePowerLabel(modePowerList[i]));
    lastPlotZ = z;
    lastPlotCurves = p;
    OpenChart(*this, "mode power", profileOneScale, z, p, titles, nullptr, nullptr);
}

namespace {

// The position of the first non-zero column of row v, or 0.
int FirstColumn(const SPmatrix& m, int v)
{
    // A mode number outside the matrix gives 0, which the caller takes as no mode and plots as 0.
    if (v < 1 || v > m.get_rows()) return 0;
    for (int j = 1; j <= m.get_cols(); ++j)
        if (m[v][j] != cx(0, 0)) return j;
    return 0;
}

// The plotted value of one mode for plot type k, with the mode data the
// type needs computed first by the list's engine.
bool ModeValue(wgEval* mode, wgCalcEngine* engine, int k, double& out)
{
    // False without an error, so ViewEvalProfile then ends without a chart or a message.
    if (!mode || !engine) return false;
    // No flags means that the value needs no extra mode data, and the engine is neither locked nor
    // used.
    const int flags = ModeDataFlags(k, mode->solverParms.solvid);
    if (flags) {
        // The engine's lock is held just for the computation and released before the value is
        // read.
        zrAutoLock lock(engine->lock);
        mode->modedata.Update(*engine, flags);
        if (zrerr()) return false;
    }
    out = Plotval(*mode, k);
    return true;
}

}  // namespace

int SVSectionFrame::ViewEvalProfile()
{
    if (!fieldData) return 0;
    auto* d = new ModePlotDlg(this, &modeDataList, 0, &modeDataOneScale, GetNameSpace());
    d->SetTitle("Mode data");
    // The check box chooses between the plain and the ordered eigenvalues.
    if (wxWindow* w = d->FindChild("IDC_PLOTMODE")) w->SetLabel("ordered evals");
    d->DConnect(modeDataPlotMode, "IDC_PLOTMODE");
    const int code = d->DoExecute();
    // The result is the dialog's code and not the outcome of the plot: a failure further down
    // still returns 1 and may leave an error in zrerr.
    if (code != 1) return code;
    RunSignal run;
    if (modeDataList.size() == 0) return code;
    fieldData->Update(nullptr);
    if (zrerr() || fieldData->size() == 0) return code;
    SPmatrix R, Q;
    std::vector<double> z;
    const int curves = modeDataList.size();
    std::vector<std::vector<double>> p(static_cast<size_t>(curves));
    bool missing = false;
    for (int j = 1; j <= fieldData->size(); ++j) {
        SVfieldDataElt& r = (*fieldData)[j];
        auto* sect = dynamic_cast<SVsection*>(r.elt);
        // Only sections have mode lists of their own, so joints add no points here and the curves
        // grow by two values per section instead of having a fixed length.
        if (!sect || dynamic_cast<SVioSection*>(sect)) continue;
        // L is the list at the section's left end as the device sees it, which for a reversed
        // section is its own right one.
        wgEVlistImpl* L = r.reversed ? sect->getRhsEVlist() : sect->getLhsEVlist();
        wgEVlistImpl* T = r.reversed ? sect->getLhsEVlist() : sect->getRhsEVlist();
        if (!L || !T) {
            CodeError("SVSectionFrame::ViewEvalProfile 2", "svsectionframe", __LINE__);
            return code;
        }
        Array1d<wgEval*> lm, tm;
        lm.alloc(1, 0);
        tm.alloc(1, 0);
        L->getActiveEVs(lm);
        T->getActiveEVs(tm);
        const int m = lm.get_ubd();
        // Both ends must have the same number of modes, because m bounds the mode numbers at
        // either end and sizes both identity maps.
        if (m != tm.get_ubd()) {
            CodeError("SVSectionFrame::ViewEvalProfile", "svsectionframe", __LINE__);
            return code;
        }
        wgCalcEngineHandle hl(L), ht(T);
        // The engine is chosen by the first mode's solver and used for all modes at that end.
        // Without modes there is none, and none is needed, as each mode number from 1 up then
        // exceeds m.
        wgCalcEngine* el = m > 0 ? hl.GetEngine(lm[1]->solverParms.solvid) : nullptr;
        wgCalcEngine* et = m > 0 ? ht.GetEngine(tm[1]->solverParms.solvid) : nullptr;
        if (zrerr()) return code;
        auto* piece = dynamic_cast<SVTPsection*>(sect);
        // For ordered eigenvalues R and Q map a mode number to its place at the start and the end
        // of this piece. Q still holds the map at the end of the section before, so the chain runs
        // on through successive taper pieces. Any other section starts again from the identity, as
        // does the first entry, which has no earlier map.
        if (modeDataPlotMode == 1 && piece && j > 1) {
            Matrix<cx> t;
            MMmult(t, Q, piece->lhsMap);
            if (zrerr()) return code;
            R = t;
            MMmult(t, R, piece->rhsMap);
            if (zrerr()) return code;
            Q = t;
        } else {
            R.setIdentity(m);
            Q.setIdentity(m);
        }
        z.push_back(r.zStart);
        z.push_back(r.zStart + sect->GetLength());
        for (int i = 1; i <= curves; ++i) {
            const modePlotCpt& c = modeDataList[i];
            double vs = 0, ve = 0;
            // Zeros are stored for a mode the section lacks, so that every curve keeps the length
            // of z.
            if (c.mode > m) {
                if (!missing)
                    warnfn("some sections do not have specified modes\ncorresponding evals set to Zero in these "
                           "sections\n");
                missing = true;
            } else {
                // With the identity this returns the mode itself. If the first non-zero entry in
                // row 1 of R is in column 2, the curve of mode 1 takes its start value from lm[2].
                const int ls = FirstColumn(R, c.mode), te = FirstColumn(Q, c.mode);
                if (ls >= 1 && ls <= m && !ModeValue(lm[ls], el, c.type, vs)) return code;
                if (te >= 1 && te <= m && !ModeValue(tm[te], et, c.type, ve)) return code;
            }
            p[size_t(i - 1)].push_back(vs);
            p[size_t(i - 1)].push_back(ve);
        }
    }
    std::vector<std::string> titles;
    for (int i = 1; i <= curves; ++i) {
        const char* name = ModePlotTypeName(modeDataList[i].type);
        titles.push_back(std::string(name ? name : "") + ", mode " + std::to_string(modeDataList[i].mode));
    }
    lastPlotZ = z;
    lastPlotCurves = p;
    OpenChart(*this, "mode data", modeDataOneScale, z, p, titles, nullptr, nullptr);
    return code;
}
