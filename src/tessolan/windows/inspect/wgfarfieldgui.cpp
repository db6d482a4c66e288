/*
 * Runs the far-field inspector as a modal dialog around one wgFFCalculator. An action passes the
 * caller's options to the calculator through Compute, and the charts, sections, widths and
 * aperture powers then read the resulting calculator.farField. Failures travel through zrerr(): an
 * action that finds one pending returns at once, and OnCommand displays and resets it at the end.
 * Export updates the calculator itself, because it needs a distance and an output profile for a
 * single run. Export, aperture power and scan insist on projection 1, whose axes are x/L and y/L.
 */
#include "tessolan/windows/inspect/wgfarfieldgui.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/filedlg.h>

#include "tessolan/windows/common/dlgactions.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zvarraywindow.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zvutil.h"
#include "zrcore/zentavis/zvwindows.h"

namespace {

// Kept while the program runs and shared by every inspector.
float gExportDistance = 0;
char gHorlSectionText[50] = "0";
char gVertSectionText[50] = "0";
int gScanSteps = 100;
double gScanXStart = 0, gScanXEnd = 1.0;
char gScanXLabel[71] = "x label";

// One row per projection: the default half-range, the captions of the four range fields and the
// units a section title prints. ResetRange copies the captions into buffers of 15, so 14
// characters is the longest that fits.
struct ProjectionRow {
    float range;
    const char* labels[4];
    const char* hunit;
    const char* vunit;
};
// options->projection is the index, so the order of the rows is fixed. Row 0 makes ResetRange set
// -90 to 90, row 1 (planar) -2 to 2 and row 2 -1.05 to 1.05.
const ProjectionRow kProjections[3] = {
    {90.0f, {"xth1/deg", "xth2/deg", "yth1/deg", "yth2/deg"}, "(deg)", "(deg)"},
    {2.0f, {"xmin/L", "xmax/L", "ymin/L", "ymax/L"}, "L", "L"},
    {1.05f, {"kx1/ko", "kx2/ko", "ky1/ko", "ky2/ko"}, "(kx/ko)", "(ky/ko)"},
};

const char* const kWidthNames[3] = {"FWHM", "1/e Width", "1/e2 Width"};

// The fraction of the peak at which a width is measured: 0.5 for type 0, about 0.368 for 1 and
// 0.135 for 2, in the order of kWidthNames.
double WidthLevel(int type)
{
    return type == 1 ? std::exp(-1.0) : type == 2 ? std::exp(-2.0) : 0.5;
}

int WidthType(int type) { return type >= 0 && type <= 2 ? type : 0; }

bool ParseNumber(const char* text, double& v)
{
    double x = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "2.5" converts one item and passes, "2.5um" converts two
    // and is refused, an empty text converts none. isfinite turns away "inf" and "nan", which %lf
    // accepts. On failure v keeps its value.
    if (std::sscanf(text, "%lf %c", &x, &tail) != 1 || !std::isfinite(x)) return false;
    v = x;
    return true;
}

}  // namespace

// ------------------------------------------------------------------ FFInspect

FFInspect::FFInspect(wxWindow* parent, const std::vector<wgVMProfile*>& profiles, const std::vector<cx>& weights,
                     wgFSoptions* o)
    : DDialog(parent, "IDD_FFINSPECT", 1), options(o)
{
    // Without a first profile the dialog is still built: the error stays pending, and the
    // near-field size and wavelength stay 0.
    if (profiles.empty() || !profiles[0]) {
        zrerr().set("No field profiles found for Farfield inspector\n");
    } else {
        // The first profile alone supplies the size and wavelength with which the options dialog
        // converts its scales.
        const wgProfileGrid& g = profiles[0]->grid;
        nearWidth = g.xmax - g.xmin;
        nearHeight = g.ymax - g.ymin;
        lambda = profiles[0]->lambda;
        if (lambda == 0) CodeError("lambda==0 in FFinspect", "farfieldgui", 83);
        std::vector<cx> w(weights);
        // Brings the weights to one per profile: three profiles with a single weight w get w, 1,
        // 1, and surplus weights are dropped.
        w.resize(profiles.size(), cx(1, 0));
        calculator.SetVMPlist(profiles, w);
    }
    // The field at a distance is projected for an export only: it divides
    // by the distance, which is 0 until the user gives one, and costs six
    // components per plane wave that no chart needs.
    calculator.output = nullptr;
    calculator.farField.hpeakwidth = calculator.farField.vpeakwidth = 0;
    // Replaces the range stored in the caller's options by the default of the projection, and
    // fills the captions connected below.
    ResetRange();

    DConnect(options->ffxmin, "IDC_XMIN", "%.14g");
    DConnect(options->ffxmax, "IDC_XMAX", "%.14g");
    DConnect(options->ffymin, "IDC_YMIN", "%.14g");
    DConnect(options->ffymax, "IDC_YMAX", "%.14g");
    DConnect(options->peakwidthtype, "IDC_PEAKWIDTHTYPE");
    DConnect(options->nffxsize, "IDC_NXGRID");
    DConnect(options->nffysize, "IDC_NYGRID");
    DConnect(calculator.farField.hpeakwidth, "IDC_HWIDTH", "%.6g");
    DConnect(calculator.farField.vpeakwidth, "IDC_VWIDTH", "%.6g");
    DConnect(rangeLabels[0], "IDC_LXMIN");
    DConnect(rangeLabels[1], "IDC_LXMAX");
    DConnect(rangeLabels[2], "IDC_LYMIN");
    DConnect(rangeLabels[3], "IDC_LYMAX");
    DConnect(contourCount, "IDC_NCONTOURS");
    DConnect(plotLife, "IDC_PLOTLIFE");
    DConnect(apDistance, "IDC_APDISTANCE", "%.14g");
    DConnect(apPower, "IDC_APERTUREPOWER", "%.14g");
}

FFInspect::~FFInspect() = default;

void FFInspect::ResetRange()
{
    const int p = options->projection;
    // An unknown projection leaves the range and captions alone, since it would index outside the
    // table.
    if (p < 0 || p > 2) return;
    const ProjectionRow& r = kProjections[p];
    options->ffxmin = options->ffymin = -r.range;
    options->ffxmax = options->ffymax = r.range;
    for (int i = 0; i < 4; ++i) std::snprintf(rangeLabels[i], sizeof rangeLabels[i], "%s", r.labels[i]);
}

void FFInspect::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // A calculation in progress (this inspector's or another window's)
    // owns the data: everything waits for it.
    if (running) return;
    static const DlgAction<FFInspect> actions[] = {
        {"IDC_OPTIONS", &FFInspect::EditOptions, false},
        {"IDC_CONTOURPLOT", &FFInspect::ContourChart, true},
        {"IDC_PLOT3D", &FFInspect::ArrayChart, true},
        {"IDC_CALCWIDTH", &FFInspect::PeakWidths, true},
        {"IDC_CALC_APPOWER", &FFInspect::CalcAperturePower, true},
        {"IDC_APERTURESCAN", &FFInspect::ApertureScan, true},
    };
    bool handled = RunDlgAction(*this, actions, name);
    if (!handled) {
        handled = true;
        // These buttons share a method in pairs and pass it an argument, so they cannot stand in
        // the table of methods without arguments.
        if (name == "IDC_HORLSEC" || name == "IDC_VERTSEC") {
            GetData();
            Section(name == "IDC_HORLSEC");
            SetData();
        } else if (name == "IDC_WRITEBMF" || name == "IDC_WRITEAMF") {
            GetData();
            Export(name == "IDC_WRITEAMF");
        } else if (name == "IDC_EDITAPERTURE") {
            wgEditAperture(this, aperture, GetNameSpace());
        } else {
            handled = false;
        }
    }
    if (!handled) DDialog::OnCommand(control, name, event);
    // The charts opened take input while this dialog stays modal (their
    // menus zoom, export and print).
    FreeChartsFromModalGrab(this);
    if (wxTheApp) FreeChartsFromModalGrab(wxTheApp->GetTopWindow());
    // The reset matters as much as the message: actions return at once while an error is pending,
    // so one refused entry would block those that follow.
    if (zrerr()) {
        zrerr().display();
        zrerr().reset();
    }
}

bool FFInspect::Compute()
{
    // A pending error stops the method before the calculator is touched, and one raised by Update
    // makes the result false. Callers may read farField only after true.
    if (zrerr()) return false;
    calculator.SetOptions(*options);
    calculator.Update(nullptr);
    return !zrerr();
}

wxWindow* FFInspect::ChartParent() { return GetPlotParent(this, plotLife != 0); }

void FFInspect::ContourChart()
{
    if (zrerr()) return;
    RunSignal rs;
    if (!Compute()) return;
    wgFFProfile& F = calculator.farField;
    // The plot needs at least two grid lines each way; a smaller result ends here without a chart
    // or an error.
    if (F.xhi <= F.xlo || F.yhi <= F.ylo) return;
    // Drawing is no calculation: what the chart code raises must not reach
    // the next run's check.
    const zrKeepFPFlags keep;
    auto* chart = new zvZentavis(ChartParent(), "Farfield", 0, 0);
    chart->SetDefaultCursor(1);
    chart->OpenGraph(0);
    chart->SetXAxis(options->ffxmin, options->ffxmax, 0, F.xlabel, 0, -1);
    chart->SetYAxis(options->ffymin, options->ffymax, 0, F.ylabel, 0, -1);
    zvp().conProp.contourlabelspace = 0;
    chart->Contour(static_cast<float**>(F.intensity), static_cast<float*>(F.xaxis), static_cast<float*>(F.yaxis),
                   F.xlo, F.xhi, F.ylo, F.yhi, -double(contourCount));
    const double d = apDistance;
    // In the planar projection a position x at distance d appears at x/d, so the aperture can be
    // laid over the contours. Offset 10, width 4 and distance 100 give an outline from 0.08 to
    // 0.12. A distance of 0 or less skips the outline, and with it the division.
    if (d > 0 && options->projection == 1) {
        const FFAperture& a = aperture;
        chart->SelectPen(1);
        // The arc takes half-axes from the centre, the rectangle two opposite corners.
        if (a.shape != 0) {
            chart->DrawArc(a.xoffset / d, a.yoffset / d, a.width / 2 / d, a.height / 2 / d, 0, 2 * M_PI, -1);
        } else {
            chart->SelectFill(0);
            chart->UserRectangle((a.xoffset - a.width / 2) / d, (a.yoffset - a.height / 2) / d,
                                 (a.xoffset + a.width / 2) / d, (a.yoffset + a.height / 2) / d, -1);
        }
    }
    chart->CloseGraph();
}

void FFInspect::ArrayChart()
{
    if (zrerr()) return;
    RunSignal rs;
    if (!Compute()) return;
    wgFFProfile& F = calculator.farField;
    if (F.xhi <= F.xlo || F.yhi <= F.ylo) return;
    const zrKeepFPFlags keep;
    auto* chart = new zvArray(ChartParent(), "Farfield", nullptr, 0, 0);
    chart->SetData(static_cast<float**>(F.intensity), F.xlo, F.xhi, F.ylo, F.yhi);
    chart->SetXData(static_cast<float*>(F.xaxis), F.xlabel);
    chart->SetYData(static_cast<float*>(F.yaxis), F.ylabel);
    chart->CmPlot(1, 2, true);
}

void FFInspect::Section(bool horizontal)
{
    if (zrerr()) return;
    {
        // The RunSignal ends with this block, before the prompt, so it covers the calculation and
        // not the wait for the user.
        RunSignal rs;
        if (!Compute()) return;
    }
    wgFFProfile& F = calculator.farField;
    if (F.xhi <= F.xlo || F.yhi <= F.ylo) return;
    // A horizontal section runs along x at a y value, a vertical one along
    // y at an x value.
    const char* across = horizontal ? F.ylabel : F.xlabel;
    char prompt[128];
    std::snprintf(prompt, sizeof prompt, "Enter %s value", across);
    char* text = horizontal ? gHorlSectionText : gVertSectionText;
    if (!zvInputBox(this, horizontal ? "FF Horl Section" : "FF Vert Section", prompt, text, 50)) return;
    double v = 0;
    if (!ParseNumber(text, v)) {
        zrerr().set("\"%s\" is not a number", text);
        return;
    }
    const Array1d<float>& at = horizontal ? F.yaxis : F.xaxis;
    const int lo = horizontal ? F.ylo : F.xlo, hi = horizontal ? F.yhi : F.xhi;
    int k = hi;  // outside the coordinates: the last line
    for (int i = lo; i < hi; ++i) {
        // Takes the grid line nearest to v within its interval, the lower one on a tie. With lines
        // at 0, 0.1 and 0.2, v = 0.14 lies 0.04 above 0.1 and 0.06 below 0.2, so the line at 0.1
        // is used.
        if (at[i] < v && v <= at[i + 1]) {
            k = (v - at[i] <= at[i + 1] - v) ? i : i + 1;
            break;
        }
    }
    const int a0 = horizontal ? F.xlo : F.ylo, a1 = horizontal ? F.xhi : F.yhi;
    // The cut keeps the far field's own index bounds, because wgPeakWidth and the chart read it
    // side by side with the axis array. intensity is indexed x first, so a horizontal cut runs
    // over the first index.
    Array1d<float> cut(a0, a1);
    for (int i = a0; i <= a1; ++i) cut[i] = horizontal ? F.intensity[i][k] : F.intensity[k][i];
    const Array1d<float>& along = horizontal ? F.xaxis : F.yaxis;
    const int type = WidthType(options->peakwidthtype);
    const double width = wgPeakWidth(along, cut, a0, a1, WidthLevel(type));
    const int p = options->projection >= 0 && options->projection <= 2 ? options->projection : 0;
    const zrKeepFPFlags keep;
    auto* chart = new zvChart(ChartParent(), "Farfield Section", a0, a1, -1, -1);
    chart->SetXData(static_cast<const float*>(along), horizontal ? F.xlabel : F.ylabel, 0);
    chart->SetYData(static_cast<const float*>(cut), "intensity/au", 0);
    char title[160];
    std::snprintf(title, sizeof title, "%s=%.4g %s", kWidthNames[type], width,
                  horizontal ? kProjections[p].hunit : kProjections[p].vunit);
    chart->SetGraphTitle(title);
    chart->Plot(false);
}

void FFInspect::PeakWidths()
{
    if (zrerr()) return;
    RunSignal rs;
    if (!Compute()) return;
    // The results land in farField.hpeakwidth and vpeakwidth, which the constructor connected to
    // the two width fields.
    calculator.farField.CalcPeakWidths(WidthType(options->peakwidthtype));
}

void FFInspect::Export(bool amf)
{
    if (zrerr()) return;
    if (options->projection != 1) {
        zrerr().set("Can only create BMF from planar projection");
        return;
    }
    char format[100] = "%12.6g";
    if (amf) {
        if (!zvInputBox(this, "Write BMF/AMF", "Enter format", format, sizeof format)) return;
        // The format goes to printf with one value: refuse anything else
        // before a file is asked for or written.
        if (!wgIsNumberFormat(format)) {
            zrerr().set("Bad number format \"%s\": one floating conversion (such as %%10.6f) is needed", format);
            return;
        }
    }
    char distance[31];
    std::snprintf(distance, sizeof distance, "%.14g", double(gExportDistance));
    // The prompt's micro sign is U+00B5 (the box takes UTF-8).
    if (!zvInputBox(this, "Write BMF/AMF", "Enter z-distance (\xC2\xB5m)", distance, sizeof distance)) return;
    double z = 0;
    // Written as !(z > 0) so that 0 is refused along with negative values.
    if (!ParseNumber(distance, z) || !(z > 0)) {
        zrerr().set("The z-distance must be a number above 0, not \"%s\"", distance);
        return;
    }
    const wxString file = zrSelectFile("Enter a filename", wxEmptyString, "mode", amf ? "amf" : "bmf",
                                       amf ? "*.amf" : "*.bmf", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, this);
    if (file.empty()) return;
    RunSignal rs;
    calculator.SetOptions(*options);
    // Remembered only after a file is chosen, so a cancelled selection leaves the last distance in
    // place.
    gExportDistance = float(z);
    calculator.distance = z;
    // The calculator projects again for its options only: the field at a
    // new distance needs a new projection (the transform stays).
    calculator.ResetTop();
    // output is set for this one Update and cleared before the error check, so that even a failed
    // export does not leave later charts projecting at a distance.
    calculator.output = &exportProfile;
    calculator.Update(nullptr);
    calculator.output = nullptr;
    if (zrerr()) return;
    const std::string name(file.utf8_str());
    if (amf)
        exportProfile.writeAMF(name.c_str(), WG_CPT_ALL, format);
    else
        exportProfile.WriteBMF(name.c_str(), WG_CPT_ALL);
}

void FFInspect::CalcAperturePower()
{
    if (zrerr()) return;
    if (options->projection != 1) {
        zrerr().set("Must set planar projection for aperture calculation");
        return;
    }
    RunSignal rs;
    if (!Compute()) return;
    const double f = wgFFApertureFraction(calculator.farField, aperture, apDistance);
    // After a failure the power shown so far is kept.
    if (!zrerr()) apPower = float(f);
}

void FFInspect::ApertureScan()
{
    if (zrerr()) return;
    // The first scan starts with both ends equal to the inspector's aperture. Later scans keep
    // their own ends, whatever happens to that aperture.
    if (!scanInitialised) {
        scanStart = scanEnd = aperture;
        scanInitialised = true;
    }
    DDialog d(this, "IDD_APERTURESCAN", 1);
    d.SetNameSpace(GetNameSpace());
    // The two buttons edit scanStart and scanEnd in place, so a change confirmed there stays even
    // when the scan dialog is cancelled.
    d.DConnect(wgEditApertureCB, "IDC_EDITAP1", &scanStart);
    d.DConnect(wgEditApertureCB, "IDC_EDITAP2", &scanEnd);
    d.DConnect(gScanSteps, "IDC_NSTEP");
    d.DConnect(gScanXStart, "IDC_XSTART", "%.14g");
    d.DConnect(gScanXEnd, "IDC_XEND", "%.14g");
    d.DConnect(gScanXLabel, "IDC_XLABEL", 71);
    if (d.DoExecute() != 1) return;
    RunSignal rs;
    if (options->projection != 1) {
        zrerr().set("Must set planar projection for aperture calculation");
        return;
    }
    // Two steps are the minimum, because the axis below divides by gScanSteps - 1.
    if (gScanSteps <= 1) {
        zrerr().set("nstep was silly");
        return;
    }
    if (scanStart.shape != scanEnd.shape) {
        zrerr().set("shape types do not match\n");
        return;
    }
    if (!Compute()) return;
    wgFFApertureScan(calculator.farField, scanStart, scanEnd, apDistance, gScanSteps, scanFractions);
    // The loop indexes scanFractions up to gScanSteps - 1, so a result of another length is not
    // plotted.
    if (zrerr() || int(scanFractions.size()) != gScanSteps) return;
    std::vector<float> xs(static_cast<size_t>(gScanSteps)), fs(static_cast<size_t>(gScanSteps));
    for (int i = 0; i < gScanSteps; ++i) {
        // The end points are included: 5 steps from 0 to 1 give 0, 0.25, 0.5, 0.75 and 1. These
        // values label the axis and have no influence on the fractions.
        const double t = double(i) / (gScanSteps - 1);
        xs[size_t(i)] = float(gScanXStart + t * (gScanXEnd - gScanXStart));
        fs[size_t(i)] = float(scanFractions[size_t(i)]);
    }
    const zrKeepFPFlags keep;
    auto* chart = new zvChart(wxTheApp->GetTopWindow(), "aperture scan", 0, gScanSteps - 1, -1, -1);
    chart->SetXData(xs.data(), gScanXLabel, 0);
    chart->SetYData(fs.data(), "power fraction", 0);
    chart->Plot(false);
}

void FFInspect::EditOptions()
{
    // The dialog writes into options directly, so the old projection must be noted before it
    // opens.
    const int projection = options->projection;
    FFOptionsDlg d(this, options, nearWidth, nearHeight, lambda, GetNameSpace());
    if (d.DoExecute() != 1) return;
    // A new projection brings new units, so a range of 2 in x/L would make no sense in degrees.
    // With the projection unchanged the user's range stays.
    if (options->projection != projection) ResetRange();
    SetData();
}

// --------------------------------------------------------------- FFOptionsDlg

FFOptionsDlg::FFOptionsDlg(wxWindow* parent, wgFSoptions* o, double w, double h, double lam, zrNameSpace* space)
    : WGDialog(parent, "IDD_FFOPTIONS"), options(o), nearWidth(w), nearHeight(h), lambda(lam)
{
    SetNameSpace(space);
    DConnect(options->routinetype, "IDC_ROUTINETYPE");
    DConnect(options->projection, "IDC_PROJECTION");
    DConnect(options->nxfft, "IDC_NXSIZE");
    DConnect(options->nyfft, "IDC_NYSIZE");
    // The scales and scaleType are the dialog's copies, converted by SetData and GetData; the
    // other fields are tied to options itself.
    DConnect(xScale, "IDC_XSCALE", "%.14g");
    DConnect(yScale, "IDC_YSCALE", "%.14g");
    DConnect(options->refindex, "IDC_NEOUT", "%.14g");
    DConnect(scaleType, "IDC_RESTYPE");
}

void FFOptionsDlg::SetData()
{
    // The conversion comes before the base class call, which passes the variables on to the
    // controls.
    options->GetScales(xScale, yScale, nearWidth, nearHeight, lambda);
    scaleType = options->scaletype;
    WGDialog::SetData();
}

void FFOptionsDlg::GetData()
{
    WGDialog::GetData();
    // The scales are read in the representation they were shown in.
    options->SetScales(xScale, yScale, nearWidth, nearHeight, lambda);
}

void FFOptionsDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_RESTYPE") {
        // The order matters. GetData converts the typed scales under the old options->scaletype,
        // then the new type is set, and SetData shows the same scales in it. Setting the type
        // first would read the typed numbers in the wrong representation.
        GetData();
        options->scaletype = scaleType;
        SetData();
        return;
    }
    WGDialog::OnCommand(control, name, event);
}

// ------------------------------------------------------------------ apertures

int wgEditAperture(wxWindow* parent, FFAperture& a, zrNameSpace* space)
{
    DDialog d(parent, "IDD_EDITAPERTURE", 1);
    d.SetNameSpace(space);
    d.DConnect(a.width, "IDC_WIDTH", "%.14g");
    d.DConnect(a.height, "IDC_HEIGHT", "%.14g");
    d.DConnect(a.xoffset, "IDC_XOFFSET", "%.14g");
    d.DConnect(a.yoffset, "IDC_YOFFSET", "%.14g");
    d.DConnect(a.shape, "IDC_SHAPE");
    return d.DoExecute();
}

void wgEditApertureCB(const char*, DDialogB* dialog, void* data)
{
    // data is the FFAperture named when the button was connected; without it there is nothing to
    // edit.
    if (!dialog || !data) return;
    wgEditAperture(dialog->getWindow(), *static_cast<FFAperture*>(data), dialog->GetNameSpace());
}

void RunFFInspect(wxWindow* parent, wgVMProfile& profile, wgFSoptions& options)
{
    // The modal run ends before this function returns, which meets the inspector's condition that
    // the profile outlives it.
    FFInspect d(parent, {&profile}, {FFInspect::cx(1, 0)}, &options);
    // A construction error (a profile without wavelength) is shown once;
    // the inspector still opens.
    if (zrerr()) {
        zrerr().display();
        zrerr().reset();
    }
    d.DoExecute();
}
