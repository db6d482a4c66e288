/*
 * Supports mode plots with a dialog that edits a list of curves, each a mode number and a
 * quantity, and with a graph that grows point by point. The dialog works directly on the caller's
 * list and turns typed ranges into entries; Plotval delivers the value of a quantity for one mode.
 * The graph stores the points of its curves, so that it can widen the y axis and draw them again.
 * StartPlot must come before AddPoint, which ignores curves that were not set up.
 */
#include "tessolan/shell/tsmodeplot.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "tessolan/engines/wgeval.h"
#include "zrcore/base/zrerror.h"

namespace {

const char* const kSourceFile = "apputilsgui";

// The position is the type number that Plotval switches on, so both must change together. Plotval
// also knows type 10, which has no name here and cannot be added in the dialog.
const char* const kTypeNames[MODEPLOT_NAMED_TYPES] = {"eigenvalue",
                                                      "mode loss (overlap) (1/cm)",
                                                      "mode loss (imag ev) (1/cm)",
                                                      "mode loss (auto) (1/cm)",
                                                      "side Power Loss (1/cm)",
                                                      "confinement factor",
                                                      "filling Factor",
                                                      "conf. fac Ey",
                                                      "dispersion",
                                                      "group index"};

// One "%d" of scanf: blanks, an optional sign, digits; the value is held
// to the range of an int.
bool ReadInt(const char*& p, int& out)
{
    const char* q = p;
    while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r') ++q;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(q, &end, 10);
    // Without digits p and out stay untouched.
    if (end == q) return false;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    out = int(v);
    p = end;
    return true;
}

// An n of 0 means that the number of modes is unknown, so only the lower limit holds. With n = 5,
// 0 becomes 1 and 9 becomes 5.
int Clamp(int v, int n)
{
    if (v < 1) v = 1;
    if (n > 0 && v > n) v = n;
    return v;
}

}  // namespace

const char* ModePlotTypeName(int type)
{
    return type >= 0 && type < MODEPLOT_NAMED_TYPES ? kTypeNames[type] : nullptr;
}

// With n = 5, "3" gives 3 to 3, "4 - 2" gives 2 to 4 and "2-9" gives 2 to 5. The outputs are
// written only on success; a failure leaves its error pending for the caller to display.
bool ParseModeRange(const char* text, int n, int& first, int& last)
{
    const char* p = text ? text : "";
    int a = 0, b = 0;
    if (!ReadInt(p, a)) {
        zrerr().set("bad range!\n");
        return false;
    }
    // The literal " - " of the format: blanks, the dash, blanks.
    const char* q = p;
    while (*q == ' ' || *q == '\t') ++q;
    bool two = false;
    if (*q == '-') {
        ++q;
        two = ReadInt(q, b);
    }
    // A dash with no number after it, as in "3-", also means the single mode 3.
    if (!two) b = a;
    // Clamped before the length is measured, so a far too large upper end is no error when n is
    // known and small.
    a = Clamp(a, n);
    b = Clamp(b, n);
    if (a > b) std::swap(a, b);
    if (long(b) - long(a) + 1 > MODEPLOT_MAX_RANGE) {
        zrerr().set("the range %d - %d holds more than %d modes\n", a, b, int(MODEPLOT_MAX_RANGE));
        return false;
    }
    first = a;
    last = b;
    return true;
}

// The factor 10000 turns 1/um into the 1/cm of the labels. The imaginary part of beta counts twice
// because power decays at twice the rate of the field: 0.0001 gives 2 per cm.
double Plotval(const wgEval& mode, int type)
{
    const wgModeData& md = mode.modedata;
    switch (type) {
        case 0:
            return mode.GetRealRoot();
        case 1:
            return md.alpha * 10000.0;
        case 2:
            return mode.beta().imag() * 20000.0;
        case 3:
            return mode.IsComplexSolver() ? mode.beta().imag() * 20000.0 : md.alpha * 10000.0;
        case 4:
            return md.sideploss * 10000.0;
        case 5:
            return md.gammaE;
        case 6:
            return md.fillFac;
        case 7:
            return md.gammaEy;
        case 8:
            return md.dispersion;
        case 9:
            return md.neffg;
        case 10:
            return md.a_eff;
        default:
            CodeError("Plotval", kSourceFile, __LINE__);
            return 0.0;
    }
}

// ------------------------------------------------------------ the dialog

ModePlotDlg::ModePlotDlg(wxWindow* parent, List<modePlotCpt>* list, int n, bool* sameScale, zrNameSpace* space)
    : FMMDialog(parent, "IDD_MODEDATA"), nModes(n > 0 ? n : 0), items(list)
{
    SetNameSpace(space);
    ZRString label;
    if (nModes >= 1)
        label.sprintf("mode (1-%d)", nModes);
    else
        label = "mode (N1-N2)";
    SetDlgItemText("IDC_MODELABEL", label.Chars());
    if (auto* c = wxDynamicCast(FindChild("IDC_PLOTTYPE"), wxComboBox)) {
        c->Clear();
        for (int t = 0; t < MODEPLOT_NAMED_TYPES; ++t) c->Append(wxString::FromUTF8(kTypeNames[t]));
    }
    DConnect(modeText, "IDC_IMODE");
    DConnect(plotType, "IDC_PLOTTYPE");
    // The check box is bound to the caller's own flag, which therefore has to outlive the dialog;
    // without a flag the box is hidden.
    if (sameScale)
        DConnect(*sameScale, "IDC_SAMESCALE");
    else if (wxWindow* w = FindChild("IDC_SAMESCALE"))
        w->Hide();
}

void ModePlotDlg::SetData()
{
    FMMDialog::SetData();
    auto* box = wxDynamicCast(FindChild("IDC_PLOTLIST"), wxListBox);
    if (!box) return;
    box->Clear();
    if (!items) return;
    // The list counts from 1 and the list box from 0, so item i is shown at position i - 1.
    for (int i = 1; i <= items->size(); ++i) {
        const modePlotCpt& c = (*items)[i];
        const char* name = ModePlotTypeName(c.type);
        ZRString line;
        line.sprintf("mode %d: %s", c.mode, name ? name : "");
        box->Append(wxString::FromUTF8(line.Chars()));
    }
}

// Entries already in the list are skipped: adding 1-3 when mode 2 is present with the same
// quantity appends modes 1 and 3. With no valid quantity chosen nothing is added and no message
// appears.
void ModePlotDlg::AddRange()
{
    GetData();
    int first = 0, last = 0;
    if (!ParseModeRange(modeText.Chars(), nModes, first, last)) {
        zrerr().display(1);
        return;
    }
    if (items && plotType >= 0 && plotType < MODEPLOT_NAMED_TYPES) {
        for (int m = first; m <= last; ++m) {
            modePlotCpt c;
            c.mode = m;
            c.type = plotType;
            bool present = false;
            for (int i = 1; i <= items->size() && !present; ++i) present = (*items)[i] == c;
            if (!present) items->append(c);
        }
    }
    SetData();
}

void ModePlotDlg::RemoveSelected()
{
    GetData();
    auto* box = wxDynamicCast(FindChild("IDC_PLOTLIST"), wxListBox);
    if (!items || !box || items->size() == 0) return;
    const int sel = box->GetSelection();
    if (sel == wxNOT_FOUND || sel + 1 > items->size()) return;
    items->erase(sel + 1);
    SetData();
    const int count = int(box->GetCount());
    // SetData has refilled the box and so dropped the selection. The same position is selected
    // again, or the new last entry when the last was removed: removing the second of three selects
    // the former third.
    if (count > 0) box->SetSelection(sel < count ? sel : count - 1);
}

void ModePlotDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (event.GetEventType() == wxEVT_BUTTON) {
        if (name == "IDC_REMOVE") return RemoveSelected();
        if (name == "IDC_ADD") return AddRange();
    }
    FMMDialog::OnCommand(control, name, event);
}

// ------------------------------------------------------------ live graph

bool ExtendRange(double& min, double& max, double y)
{
    // A maximum below the minimum marks a range without values. The first value becomes both ends,
    // and no redraw is requested.
    if (max < min) {
        min = max = y;
        return false;
    }
    // The margin of a tenth keeps steadily growing values from forcing a redraw at every point: 0
    // to 10 with y = 12 becomes 0 to 13.
    const double m = (max - min) / 10.0;
    if (y > max) {
        max = y + m;
        return true;
    }
    if (y < min) {
        min = y - m;
        return true;
    }
    return false;
}

void CloseLivePlot(zvZentavisW* widget)
{
    if (!widget) return;
    widget->CloseGraph();
    // Undoes the 1 that OpenAxes sets, which puts it back on reopening.
    widget->axisipen[1] = -1;
}

int ScanGraph::PointCount(int curve) const
{
    return curve >= 1 && curve <= CurveCount() ? int(xs[size_t(curve - 1)].size()) : 0;
}

void ScanGraph::OpenAxes()
{
    Clear();
    OpenGraph(372);
    SetXAxis(xRange[0], xRange[1], 0, "", 0, -1);
    SetYAxis(yRange[0], yRange[1], 0, "", 0, -1);
    axisipen[1] = 1;
}

void ScanGraph::StartPlot(int curves, double xmin, double xmax, double ymin, double ymax)
{
    redrawPending = false;
    // Equal limits have no width to widen by: 4 gives 2 to 4, and -4 gives -8 to -4. For 0 the
    // range is left reversed, so that ExtendRange takes it from the first point.
    if (ymin == ymax) {
        if (ymin > 0) {
            yRange[0] = ymin / 2;
            yRange[1] = ymin;
        } else if (ymin < 0) {
            yRange[0] = 2 * ymin;
            yRange[1] = ymin;
        } else {
            yRange[0] = 1;
            yRange[1] = -1;
        }
    } else {
        if (ymin > ymax) std::swap(ymin, ymax);
        // Leaves one full width free on either side: 2 to 5 becomes -1 to 8.
        const double w = ymax - ymin;
        yRange[0] = ymin - w;
        yRange[1] = ymax + w;
    }
    xRange[0] = xmin;
    xRange[1] = xmax;
    if (curves < 0) curves = 0;
    xs.assign(size_t(curves), {});
    ys.assign(size_t(curves), {});
    OpenAxes();
}

void ScanGraph::AddPoint(int curve, double x, double y)
{
    if (curve < 1 || curve > CurveCount()) return;
    zvClientDC client(this, true);
    std::vector<double>& cx = xs[size_t(curve - 1)];
    std::vector<double>& cy = ys[size_t(curve - 1)];
    // A line needs two points, so the first of a curve is stored without drawing.
    if (cx.empty()) {
        cx.push_back(x);
        cy.push_back(y);
        redrawPending = ExtendRange(yRange[0], yRange[1], y);
        return;
    }
    if (!redrawPending) redrawPending = ExtendRange(yRange[0], yRange[1], y);
    const zvColour red(255, 0, 0);
    if (redrawPending) {
        redrawPending = false;
        ++fullRedraws;
        CloseLivePlot(this);
        OpenAxes();
        // Replays the stored points only. The new one is not among them yet; its segment is drawn
        // below, with or without a redraw.
        for (size_t c = 0; c < xs.size(); ++c) {
            SetPenStyleA(20, red, 100, 1);
            SelectPen(20);
            for (size_t i = 1; i < xs[c].size(); ++i) UserLine(xs[c][i - 1], ys[c][i - 1], xs[c][i], ys[c][i], -1);
        }
    }
    SetPenStyleA(20, red, 100, 1);
    SelectPen(20);
    UserLine(cx.back(), cy.back(), x, y, -1);
    cx.push_back(x);
    cy.push_back(y);
}
