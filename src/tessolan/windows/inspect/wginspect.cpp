/*
 * Runs the mode inspector dialogs, which show the figures of a mode and plot or save its field. A
 * command enters InspectDlg::OnCommand; the plot and export methods ask the virtual BuildProfile
 * for the components they need and then draw or write from the shared member profile. RInspectDlg
 * and CInspectDlg build it with the engine, while VMPInspectDlg resamples a given profile. The
 * plots rely on grid, component and plotComponent, which GetData sets from the controls. Errors
 * pass through zrerr(), which the methods test between steps. RunInspectDlg, ShowModeProfile and
 * OpenModeFile create the dialogs.
 */
#include "tessolan/windows/inspect/wginspect.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/frame.h>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgcollapse.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgfarfield.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tssettings.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/windows/common/dlgactions.h"
#include "tessolan/windows/inspect/wgfarfieldgui.h"
#include "tessolan/windows/inspect/wgprofileplot.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvquadsash.h"
#include "zrcore/zentavis/zvvector.h"
#include "zrcore/zentavis/zvwindows.h"

using cx = std::complex<double>;

// Indexed by the selection in IDC_SELFIELD, so the order must be that of the list. The codes are
// bit sets: the first six are single bits from 4 to 128, 316 is 256 + 4 + 8 + 16 + 32, and 508 is
// 256 plus those six bits.
const int wgInspectFieldCodes[9] = {4, 16, 64, 8, 32, 128, 316, 508, 3};
// Indexed by IDC_COMPLEXPART in the order of kPartNames. These bits lie above the largest field
// code, 508 (0x1fc), so a field and a part combine with a plain or.
const int wgInspectPartCodes[4] = {0x000, 0x200, 0x400, 0x600};

namespace {

// Shared by the inspectors: the first dialog copies the charting defaults in, and later edits last
// while the program runs.
zvVectorPlotProperties gInspectVectorProps;
bool gInspectVectorPropsSet = false;
// One flag for all inspector dialogs. While a command runs, for instance with the far-field
// inspector open, further commands of any InspectDlg are dropped.
bool gInspectCommandBusy = false;
// The file names last chosen for each export: whole paths, never cut.
std::string gBmfLastFile, gAmfLastFile;

wxString AskSaveFile(const std::string& last, const char* ext, const char* wildcard, wxWindow* parent)
{
    // The callers keep the path as UTF-8, so it has to be converted from UTF-8 here for accented
    // names to come back intact.
    return zrSelectFile("Enter a filename", wxEmptyString, wxString::FromUTF8(last.c_str()), ext, wildcard,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, parent);
}

// Keeps the busy flag for one command and clears it however it ends.
struct BusyScope {
    BusyScope() { gInspectCommandBusy = true; }
    ~BusyScope() { gInspectCommandBusy = false; }
};

// Drops a part that is negligible beside the other (rounding noise of a
// solver) and writes "(re , im)".
void CleanComplex(cx& v, char* text)
{
    // Changes v itself as well as the text, so the caller's value stays cleaned. For (1.5, 1e-12)
    // the imaginary part is below 1.5e-10 and becomes 0. Two zeros pass neither strict test and
    // stay. text must have room for 100 characters.
    const double a = std::fabs(v.imag()), b = std::fabs(v.real());
    if (a * 1e-10 > b)
        v = cx(0, v.imag());
    else if (a < b * 1e-10)
        v = cx(v.real(), 0);
    std::snprintf(text, 100, "(%.10g , %.8g)", v.real(), v.imag());
}

const char* const kPartNames[4] = {"abs", "phase", "real", "imag"};

// "real(Ex)", or the short name alone for Pz or without the part.
const char* FieldCptShortName(int code, bool withPart)
{
    // The result lives in a static buffer that the next call overwrites, so it has to be used or
    // copied at once.
    static char buffer[64];
    int entry = 0, part = 0;
    DecodeFieldCpt(code, entry, part);
    if (entry != FC_CPT_PZ && withPart)
        std::snprintf(buffer, sizeof buffer, "%s(%s)", kPartNames[part & 3], GetFieldCptShortName(entry));
    else
        std::snprintf(buffer, sizeof buffer, "%s", GetFieldCptShortName(entry));
    return buffer;
}

// One finite number alone; "2um", "nan" or "inf" is no extent and leaves
// the default in force.
bool ParseRange(const char* text, double& v)
{
    double x = 0;
    char tail = 0;
    if (std::sscanf(text, "%lf %c", &x, &tail) != 1 || !std::isfinite(x)) return false;
    v = x;
    return true;
}

}  // namespace

bool wgIsNumberFormat(const char* fmt)
{
    if (!fmt) return false;
    // Walks the text and counts the conversions. "%%" is plain text and not counted. "%10.6f"
    // passes: width 10, precision 6, letter f, count 1. "%s", "%lf" and "%*f" fail the letter
    // test, and a text with no conversion or with two fails the final count.
    int conversions = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        // The end of the text is tested first because strchr also finds the terminator. Without
        // that, a text ending in a bare "%" would count as valid and the loop would step past its
        // end.
        if (!*p || !std::strchr("fFeEgGaA", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

zvVectorPlotProperties& wgInspectVectorProps() { return gInspectVectorProps; }
bool wgInspectCommandBusy() { return gInspectCommandBusy; }

// ---------------------------------------------------------------- InspectDlg

InspectDlg::InspectDlg(wxWindow* parent, ModeFinderSettings* s, const char* resourceName, const wgEval& m,
                       wgCalcEngine* e)
    : DDialog(parent, resourceName, 1)
{
    modeData.tefrac = -99;
    settings = s;
    grid.nx = settings->plotSetting1;
    grid.ny = settings->plotSetting2;
    grid.xmin = settings->plotRange[0];
    grid.xmax = settings->plotRange[1];
    grid.ymin = settings->plotRange[2];
    grid.ymax = settings->plotRange[3];
    component = settings->fieldCpt;
    mode = m;
    engine = e;
    if (!zrerr()) {
        // The guide the engine solved is preferred, and guideCopy stands in when there is none.
        // With no engine there is no guide from here, and the calculations that need one refuse to
        // run.
        if (engine) {
            wguide = engine->GetSolvedGuide();
            if (!wguide) wguide = engine->guideCopy.get();
            keptGuide = zrRefPtr<WGuide>(wguide);
        }
        mode.profile.engine = engine;
    }
    // The effective index is beta divided by mode.ko(), so both values wait for a wavelength above
    // 0. VMPInspectDlg passes an empty wgEval and sets the two itself afterwards.
    if (mode.solverParms.lambda.GetValue() > 0) {
        beta = mode.beta();
        neff = beta / mode.ko();
    }
    modeData.tefrac = mode.modedata.tefrac;
    // The grid size opens as that of the mode's own profile, in place of the last one kept in the
    // settings.
    grid.nx = mode.profile.nx;
    grid.ny = mode.profile.ny;

    // The position in texts is the only link between a field and its value. SetData writes by the
    // same indices, so the two must change together.
    DConnect(texts[0], "IDC_BETA");
    DConnect(texts[1], "IDC_NEFF");
    DConnect(texts[2], "IDC_TEFRAC");
    DConnect(texts[3], "IDC_OVALPHA");
    DConnect(texts[4], "IDC_SIDEPLOSS");
    DConnect(texts[5], "IDC_CONFAC");
    DConnect(texts[6], "IDC_CONFACV");
    DConnect(texts[7], "IDC_FILLFAC");
    DConnect(texts[8], "IDC_EFFCAREA");
    DConnect(texts[9], "IDC_DISPERSION");
    DConnect(texts[10], "IDC_GPINDEX");
    // The extents are connected as text so that an empty field can stand for the default extent;
    // GetData turns them into numbers.
    DConnect(settings->plotRangeText[0], "IDC_XMIN", 19);
    DConnect(settings->plotRangeText[1], "IDC_XMAX", 19);
    DConnect(settings->plotRangeText[2], "IDC_YMIN", 19);
    DConnect(settings->plotRangeText[3], "IDC_YMAX", 19);
    DConnect(settings->numberFormat, "IDC_FMTSTRING", 19);
    DConnect(grid.nx, "IDC_NXGRID");
    DConnect(grid.ny, "IDC_NYGRID");
    DConnect(selField, "IDC_SELFIELD");
    DConnect(keepPlots, "IDC_PLOTLIFE");

    // Starting from the mode's stored profile lets BuildProfile return at once when that already
    // has the grid and components asked for.
    if (wgVMProfile* p = mode.profile.Profile()) profile.CopyFrom(*p);
    // Done once per program run, so that a later dialog does not undo what the user edited.
    if (!gInspectVectorPropsSet) {
        gInspectVectorProps = zvp().vecProp;
        gInspectVectorPropsSet = true;
    }
}

InspectDlg::~InspectDlg() = default;

void InspectDlg::SetData()
{
    CleanComplex(beta, texts[0]);
    CleanComplex(neff, texts[1]);
    // Looks up the list position of the component, 64 giving 2 for example. A code that is not in
    // the table leaves the selection as it is.
    for (int i = 0; i < 9; ++i)
        if (wgInspectFieldCodes[i] == component) selField = i;
    // -99 marks a TE fraction that is not known.
    if (modeData.tefrac == -99)
        std::snprintf(texts[2], 100, "? ");
    else
        std::snprintf(texts[2], 100, "%.7g%%", double(modeData.tefrac));
    // Figures whose bit is missing from the mask stay blank, so nothing from an earlier
    // calculation lingers.
    for (int i = 3; i < 11; ++i) texts[i][0] = 0;
    const int m = modeData.mask;
    // Without an engine this is false, as a dynamic_cast of a null pointer gives null.
    const bool complexEngine = dynamic_cast<wgCalcEngineT<cx>*>(engine) != nullptr;
    if (m & wgMD_ALPHA) std::snprintf(texts[3], 100, "%.7g", modeData.alpha * 10000);
    if ((m & wgMD_SIDEPLOSS) && !complexEngine) std::snprintf(texts[4], 100, "%.7g", modeData.sideploss * 10000);
    if (m & wgMD_GAMMAE) std::snprintf(texts[5], 100, "%.7g", modeData.gammaE);
    if (m & wgMD_GAMMAEY) std::snprintf(texts[6], 100, "%.7g", modeData.gammaEy);
    if (m & wgMD_FILLFAC) std::snprintf(texts[7], 100, "%.7g", modeData.fillFac);
    if (m & wgMD_AEFF) std::snprintf(texts[8], 100, "%.7g", modeData.a_eff);
    if (m & wgMD_DISPERSION) {
        std::snprintf(texts[9], 100, "%.7g", modeData.dispersion);
        std::snprintf(texts[10], 100, "%.7g", modeData.neffg);
    }
    DDialog::SetData();
}

void InspectDlg::GetData()
{
    DDialog::GetData();
    // The index goes straight into the code table, so a list without a valid selection counts as
    // its first entry.
    if (selField < 0 || selField > 8) selField = 0;
    // component stays the bare field code, which is also what the settings keep.
    // CInspectDlg::GetData adds the complex part to plotComponent afterwards.
    component = plotComponent = wgInspectFieldCodes[selField];
    // Extents for fields without a usable number: the guide's full size counted from 0, or
    // defaultGrid when there is no guide. With a guide 6 wide, an empty IDC_XMAX becomes 6 and an
    // IDC_XMIN of "abc" becomes 0.
    double defaults[4] = {defaultGrid.xmin, defaultGrid.xmax, defaultGrid.ymin, defaultGrid.ymax};
    if (wguide) {
        double w = 0, h = 0;
        wguide->GetSize(w, h);
        defaults[0] = 0;
        defaults[1] = w;
        defaults[2] = 0;
        defaults[3] = h;
    }
    double* extents[4] = {&grid.xmin, &grid.xmax, &grid.ymin, &grid.ymax};
    for (int i = 0; i < 4; ++i)
        if (!ParseRange(settings->plotRangeText[i], *extents[i])) *extents[i] = defaults[i];
    // Written back so that the next inspector opened with these settings starts from the same
    // extents and component.
    settings->plotSetting1 = grid.nx;
    settings->plotSetting2 = grid.ny;
    settings->plotRange[0] = grid.xmin;
    settings->plotRange[1] = grid.xmax;
    settings->plotRange[2] = grid.ymin;
    settings->plotRange[3] = grid.ymax;
    settings->fieldCpt = component;
}

void InspectDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (gInspectCommandBusy) return;
    // Must follow the test above: the destructor clears the flag, so a nested command that made a
    // BusyScope would unlock the dialog while the outer command still runs.
    BusyScope busy;
    static const DlgAction<InspectDlg> actions[] = {
        {"IDC_CONFIG2D", &InspectDlg::ConfigurePlot2D, true},
        {"IDC_PLOT2D", &InspectDlg::Plot2D, false},
        {"IDC_BMF", &InspectDlg::SaveBMF, false},
        {"IDC_AMF", &InspectDlg::SaveAMF, false},
        {"IDC_PLOT3D", &InspectDlg::Plot3D, false},
        {"IDC_PLOTSEC", &InspectDlg::PlotSections, false},
        {"IDC_CALCOVERLAPS", &InspectDlg::CalcOverlaps, false},
        {"IDC_CALCDISPERSION", &InspectDlg::CalcDispersion, false},
        {"IDC_COLLAPSEWG", &InspectDlg::CollapseWGuide, false},
        {"IDC_FARFIELD", &InspectDlg::ShowFarField, false},
    };
    if (!RunDlgAction(*this, actions, name)) DDialog::OnCommand(control, name, event);
    // The charts a plot opened take input while this dialog stays modal
    // (their menus export and print).
    FreeChartsFromModalGrab(this);
    if (wxTheApp) FreeChartsFromModalGrab(wxTheApp->GetTopWindow());
    if (zrerr()) zrerr().display();
}

wxWindow* InspectDlg::PlotParent() { return GetPlotParent(this, keepPlots != 0); }

void InspectDlg::SaveBMF()
{
    const wxString file = AskSaveFile(gBmfLastFile, "bmf", "*.bmf", this);
    if (file.empty()) return;
    // Kept before the build, so the name is offered again even when the build fails.
    gBmfLastFile = std::string(file.utf8_str());
    // 254 sets the bits 2 to 128, which take in the six field codes, because the file is written
    // with WG_CPT_ALL.
    BuildProfile(254);
    if (!zrerr()) profile.WriteBMF(gBmfLastFile.c_str(), WG_CPT_ALL);
}

void InspectDlg::SaveAMF()
{
    // The number format goes to printf with one value: refuse anything else
    // before a file is asked for or written.
    if (!wgIsNumberFormat(settings->numberFormat)) {
        zrerr().set("Bad number format \"%s\": one floating conversion (such as %%10.6f) is needed",
                    settings->numberFormat);
        return;
    }
    const wxString file = AskSaveFile(gAmfLastFile, "amf", "*.amf", this);
    if (file.empty()) return;
    gAmfLastFile = std::string(file.utf8_str());
    BuildProfile(254);
    if (!zrerr()) profile.writeAMF(gAmfLastFile.c_str(), WG_CPT_ALL, settings->numberFormat);
}

void InspectDlg::RunModeDataUpdate(int request, bool keepDispersion)
{
    // Brings mode.modedata up to date for the figures in request. A refusal leaves it as it was
    // and is reported through zrerr() alone, so callers check for themselves before they copy
    // values to the display.
    RunSignal rs;
    if (!wguide) {
        zrerr().set("Sorry - I don't know which waveguide this profile came from");
        return;
    }
    if (mode.solverParms.solvid == 0 || !engine) {
        zrerr().set("Mode data not available - profile not an eigenmde");
        return;
    }
    if (zrerr()) return;
    // The calculation is to use the grid size typed in the dialog, so this has to precede Update.
    mode.profile.nx = grid.nx;
    mode.profile.ny = grid.ny;
    // Marks the overlap figures as missing, since the grid may have changed since they were
    // calculated, while a dispersion result already there stays marked as valid.
    if (keepDispersion) mode.modedata.mask &= wgMD_DISPERSION;
    // The toolkit's drawing of this dialog raises floating-point flags
    // harmlessly; the calculation's check points must see its own only.
    std::feclearexcept(FE_ALL_EXCEPT);
    mode.modedata.Update(*engine, request);
}

void InspectDlg::CalcOverlaps()
{
    RunModeDataUpdate(wgMD_ALL_BUT_DISPERSION, true);
    // Repeats the conditions of RunModeDataUpdate: where they fail nothing was calculated, and the
    // figures on show stay.
    if (!wguide || mode.solverParms.solvid == 0 || !engine) return;
    modeData.CopyValues(mode.modedata);
    SetData();
}

void InspectDlg::CalcDispersion()
{
    RunModeDataUpdate(wgMD_DISPERSION, false);
    if (zrerr()) return;
    // The mask tells whether a value was produced; the absence of an error does not. Without the
    // bit the figures on show are left alone.
    if (!(mode.modedata.mask & wgMD_DISPERSION)) {
        zrerr().set("Cannot calculate dispersion for this solver\n");
        return;
    }
    modeData.CopyValues(mode.modedata);
    SetData();
}

void InspectDlg::ShowFarField()
{
    BuildProfile(254);
    if (zrerr()) return;
    // The far-field inspector keeps a pointer to this dialog's profile, which is good for as long
    // as it runs, since the call is modal.
    RunFFInspect(this, profile, wgFarFieldWindowOptions());
}

std::string wgEvalDetailsText(const wgEval& mode)
{
    // Solver id 0 means that no solver made this mode, so there are no details and the text is
    // empty.
    if (mode.solverParms.solvid == 0) return std::string();
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(mode.solverParms.solvid);
    const std::complex<double> z = mode.eval();
    char te[16];
    wgFormatOrUnknown(double(mode.modedata.tefrac), te, sizeof te, "%3.0f");
    char b[512];
    std::snprintf(b, sizeof b,
                  "  real(eval): %.8g\n  imag(eval): %.8g\ngenerated by: %s\n      lambda: %.7g\n  TEfrac (%%): %s\n",
                  z.real(), z.imag(), e.displayName.Chars() ? e.displayName.Chars() : "",
                  mode.solverParms.lambda.GetValue(), te);
    std::string text(b);
    // describe is optional for an engine. What it returns follows the common lines and is not
    // limited by the 512 characters of b.
    if (e.ops.describe) {
        const ZRString more = e.ops.describe(mode);
        if (more.Chars()) text += more.Chars();
    }
    return text;
}

void ShowEvalDetails(wxWindow* parent, const wgEval& mode)
{
    if (mode.solverParms.solvid == 0) return;
    const std::string text = wgEvalDetailsText(mode);
    // The toolkit's layout of the text raises floating-point flags of its
    // own; the next calculation must not take them for its failure.
    const zrKeepFPFlags keep;
    auto* d = new DDialog(parent, "IDD_EVVIEW", 1);
    // text lives until the modal run below has ended, so the pointer stays valid while the dialog
    // is up.
    d->DConnect(text.c_str(), "IDC_GENTEXT");
    d->DoExecute();
}

namespace {
// The collapse dialog's settings, kept between uses; the file name is a
// whole path of any length.
ZRString gCollapseFileName("collapse.out");
int gCollapseDirection = 0;
int gCollapseMode = 1;
}  // namespace

void InspectDlg::CollapseWGuide()
{
    if (!engine) return;
    // Goes first because it refuses a mode without a guide or solver; its error then ends the
    // method before any settings are asked for.
    CalcOverlaps();
    // The guide type is tested only when nothing else went wrong, so that an earlier and more
    // telling message is not replaced.
    if (!zrerr() && !dynamic_cast<RWGuide*>(wguide)) zrerr().set("Can only collapse an RWG guide");
    if (zrerr()) return;
    DDialog d(this, "IDD_COLLAPSEWG", 1);
    d.SetNameSpace(GetNameSpace());
    d.DConnect(gCollapseFileName, "IDC_FILENAME");
    d.DConnect(gCollapseDirection, "IDC_DIRECTION");
    d.DConnect(gCollapseMode, "IDC_COLLAPSEMODE");
    if (d.DoExecute() != 1) return;
    // The mode's own stored profile is collapsed, not the member profile that the dialog builds
    // for its plots.
    wgVMProfile* p = mode.profile.Profile();
    if (!p) {
        CodeError("InspectDlg::CollapseWGuide", "wgsolver", __LINE__);
        return;
    }
    RunSignal rs;
    wgCollapseGuide(*wguide, *p, gCollapseDirection, gCollapseMode, gCollapseFileName.Chars(), engine->materbase);
}

void InspectDlg::PlotContour()
{
    // The build is asked for the bare field code. The complex part in plotComponent matters only
    // when values are taken from the profile, so changing the part needs no new build.
    BuildProfile(component);
    if (zrerr()) return;
    // Drawing is no calculation: what the chart code raises (a zero-length
    // arrow, an empty colour band) must not reach the next run's check.
    const zrKeepFPFlags keep;
    char title[128];
    std::snprintf(title, sizeof title, "RWG Mode - %s", ComponentName());
    auto* chart = new zvZentavis(PlotParent(), title, 0, 0);
    chart->SetDefaultCursor(0);
    // A cross-section: one micrometre spans as many pixels across as up.
    chart->KeepEqualScale(grid.xmax - grid.xmin, grid.ymax - grid.ymin);
    chart->OpenGraph(0);
    chart->SetXAxis(grid.xmin, grid.xmax, 0, "horizontal/\\mm", 0, -1);
    chart->SetYAxis(grid.ymin, grid.ymax, 0, "vertical/\\mm", 0, -1);
    // The structure is drawn first and the contours go on top of it.
    if (wguide) DrawWGStructure(wguide, chart, grid.xmin, grid.ymin, grid.xmax, grid.ymax, 0, WGDRAW_OVER, -1);
    ::PlotContour(profile, chart, plotComponent, settings->numContours, false);
    chart->CloseGraph();
}

void InspectDlg::PlotColourMap()
{
    BuildProfile(component);
    if (zrerr()) return;
    // Drawing is no calculation: what the chart code raises (a zero-length
    // arrow, an empty colour band) must not reach the next run's check.
    const zrKeepFPFlags keep;
    char title[128];
    std::snprintf(title, sizeof title, "RWG Mode - %s", ComponentName());
    auto* chart = new Zentavis(PlotParent(), title, 0, 0);
    chart->SetDefaultCursor(0);
    chart->KeepEqualScale(grid.xmax - grid.xmin, grid.ymax - grid.ymin);
    chart->OpenGraph(0);
    Array2d<float> a;
    double vmin = 0, vmax = 0;
    // MakeArray also reports the extremes, from which the signed colour axis below is made.
    profile.MakeArray(a, uint32_t(plotComponent), false, &vmin, &vmax, true);
    if (zrerr() || !a.alloced()) return;
    chart->SetXAxis(grid.xmin, grid.xmax, 0, "", 0x20, -1);
    chart->SetYAxis(grid.ymin, grid.ymax, 0, "", 0x20, -1);
    // The two codes with the 256 bit use the intensity scheme, and their colour axis is not set
    // here. Other components get an axis symmetric about 0, so that 0 falls in the middle of the
    // bipolar scheme: extremes of -0.2 and 0.9 give -0.9 to 0.9.
    if (plotComponent == 316 || plotComponent == 508) {
        chart->SetMapscheme(tsSettings.mapScheme, -1);
    } else {
        double m = std::max(std::fabs(vmin), std::fabs(vmax));
        // A component that is zero everywhere still gets a colour axis.
        if (!(m > 0)) m = 1;
        zvAxisParams& z = chart->axis[2];
        z.min = -m;
        z.max = m;
        z.step = 0;
        z.title = "";
        z.style = 0x20;
        z.defined = 1;
        chart->SetMapscheme(tsSettings.mapSchemeBipolar, -1);
    }
    chart->ColourMap(static_cast<float**>(a), nullptr, nullptr, 0, a.get_ubd1(), 0, a.get_ubd2(), 255, false);
    // The structure comes after the map here, so it is drawn as outlines that leave the colours
    // visible.
    if (wguide)
        DrawWGStructure(wguide, chart, grid.xmin, grid.ymin, grid.xmax, grid.ymax, 0,
                        WGDRAW_OVER | WGDRAW_OUTLINE_ONLY, 0);
    // The axes, with their units, go over the map once it is drawn.
    chart->SetXAxis(grid.xmin, grid.xmax, 0, "x axis/\\mm", 0, -1);
    chart->SetYAxis(grid.ymin, grid.ymax, 0, "y axis/\\mm", 0, -1);
    chart->CloseGraph();
}

void InspectDlg::PlotVectors()
{
    // 60 is 4 + 8 + 16 + 32, so one build serves both pairs of arrow components, 4 with 16 and 8
    // with 32.
    BuildProfile(60);
    if (zrerr()) return;
    // Drawing is no calculation: what the chart code raises (a zero-length
    // arrow, an empty colour band) must not reach the next run's check.
    const zrKeepFPFlags keep;
    // In a RInspectDlg plotComponent carries no part bits, so part is 0 there.
    const int part = plotComponent & 0x600;
    if (part == 0x200) {
        zrerr().set("Can't do a vector plot of the phase\n");
        return;
    }
    char title[128];
    std::snprintf(title, sizeof title, "RWG Mode - %s", ComponentName());
    auto* chart = new zvVector(PlotParent(), title, 0, 0);
    chart->props = gInspectVectorProps;
    // 0xa8 is 8 + 32 + 128. Choosing 128 therefore draws the pair 8 and 32, and choosing 64 the
    // pair 4 and 16.
    const bool magnetic = (plotComponent & 0xa8) != 0;
    Array2d<cx> u, v;
    profile.MakeArray(u, magnetic ? 8u : 4u, false, nullptr, nullptr, true);
    if (!zrerr()) profile.MakeArray(v, magnetic ? 32u : 16u, false, nullptr, nullptr, true);
    if (zrerr() || !u.alloced() || !v.alloced()) return;
    // These are the last indices and not counts, hence the <= in the loops: an upper bound of 50
    // means 51 points.
    const int nx = u.get_ubd1(), ny = u.get_ubd2();
    Array2d<float> fu(0, nx, 0, ny), fv(0, nx, 0, ny);
    cx r(1, 0);
    // For part 0 one common phase factor is applied to both components at each point. The parts
    // 0x400 and 0x600 take the real or imaginary values as they are stored.
    if (part == 0) {
        double s = 0, w = 0;
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= ny; ++j)
                for (const cx z : {u[i][j], v[i][j]}) {
                    const double q = std::norm(z);
                    if (q > 1e-60) {
                        s += std::arg(z) * q;
                        w += q;
                    }
                }
        // An all-zero field has no mean phase: no rotation.
        const double phi0 = w > 0 ? -s / w : 0.0;
        r = std::polar(1.0, phi0);
    }
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j) {
            const cx a = u[i][j], b = v[i][j];
            if (part == 0x400) {
                fu[i][j] = float(a.real());
                fv[i][j] = float(b.real());
            } else if (part == 0x600) {
                fu[i][j] = float(a.imag());
                fv[i][j] = float(b.imag());
            } else {
                fu[i][j] = float((r * a).real());
                fv[i][j] = float((r * b).real());
            }
        }
    if (zrerr()) return;
    chart->SetData(static_cast<float**>(fu), static_cast<float**>(fv), 0, nx, 0, ny);
    chart->SetXData(float(grid.xmin), float(grid.xmax), "x-axis (\\mm)");
    chart->SetYData(float(grid.ymin), float(grid.ymax), "y-axis (\\mm)");
    chart->KeepEqualScale(grid.xmax - grid.xmin, grid.ymax - grid.ymin);
    chart->CmPlot();
}

namespace {

void EditPlot2DProperties(const char*, DDialogB* dialog, void* data)
{
    // data is the ModeFinderSettings given when the button was connected; its plot2DType picks the
    // editor.
    auto* s = static_cast<ModeFinderSettings*>(data);
    // The kind chosen but not yet confirmed decides the editor.
    dialog->GetData();
    wxWindow* w = dialog->getWindow();
    const wxPoint at = w ? w->GetPosition() : wxDefaultPosition;
    if (s->plot2DType == 0) {
        zrPropertyEditor ed(w, "Contour Plot", at, false);
        ed.AddProp("numContours", "number of contours", s->numContours, "");
        ed.Execute(false);
    } else if (s->plot2DType == 1) {
        // The fourteen schemes of the charting library, in scheme order.
        std::string names;
        // The names are joined with ";" into the choices of both properties. The position in the
        // text is the scheme number stored, so the loop must keep scheme order.
        for (int i = 0; i < 14; ++i) {
            if (i) names += ";";
            names += zvGetMapScheme(i).name;
        }
        zrPropertyEditor ed(w, "Colourmap Properties", at, false);
        // The schemes belong to tsSettings and not to this dialog's settings, so a change reaches
        // whatever else reads them.
        ed.AddProp("intensity-mapScheme", "colourmap scheme used for intensity plots", tsSettings.mapScheme,
                   names.c_str(), nullptr);
        ed.AddProp("field-mapScheme", "colourmap scheme used for field plots", tsSettings.mapSchemeBipolar,
                   names.c_str(), nullptr);
        ed.Execute(false);
    } else if (s->plot2DType == 2) {
        EditVectorPlotProps(w, gInspectVectorProps);
    }
}

}  // namespace

void InspectDlg::ConfigurePlot2D()
{
    DDialog d(this, "IDD_MODEPLOT2DCFG", 1);
    d.SetNameSpace(GetNameSpace());
    d.DConnect(settings->plot2DType, "IDC_PLOT2DTYPE");
    d.DConnect(EditPlot2DProperties, "IDC_PROPERTIES", settings);
    d.DoExecute();
}

void InspectDlg::Plot2D()
{
    // 0 is contours, 1 the colour map and 2 the arrows. Any other value draws nothing and raises
    // no error.
    switch (settings->plot2DType) {
    case 0: PlotContour(); break;
    case 1: PlotColourMap(); break;
    case 2: PlotVectors(); break;
    default: break;
    }
}

void InspectDlg::Plot3D()
{
    BuildProfile(component);
    if (zrerr()) return;
    // Drawing is no calculation: what the chart code raises (a zero-length
    // arrow, an empty colour band) must not reach the next run's check.
    const zrKeepFPFlags keep;
    PlotMap(profile, PlotParent(), plotComponent, nullptr);
}

void InspectDlg::PlotSections()
{
    BuildProfile(component);
    if (zrerr()) return;
    // Drawing is no calculation: what the chart code raises (a zero-length
    // arrow, an empty colour band) must not reach the next run's check.
    const zrKeepFPFlags keep;
    Array2d<float> a;
    profile.MakeArray(a, uint32_t(plotComponent), true, nullptr, nullptr, true);
    if (zrerr() || !a.alloced()) return;
    char title[128];
    std::snprintf(title, sizeof title, "RWG Mode - %s sections", ComponentName());
    auto* frame = new wxFrame(PlotParent(), wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR);
    auto* canvas = new zvQuadSashCanvas(frame, 600, 500, 0, 0);
    auto* chart = new zvArrayW;
    chart->SetData(static_cast<float**>(a), a.get_lbd1(), a.get_ubd1(), a.get_lbd2(), a.get_ubd2());
    // The contour map's axes, and the sections' positions, in micrometres.
    chart->SetXData(float(grid.xmin), float(grid.xmax), "horizontal/\\mm");
    chart->SetYData(float(grid.ymin), float(grid.ymax), "vertical/\\mm");
    chart->SetZTitle(ComponentLabel());
    // Without the sash window there is nothing to show, so the frame, not yet visible, is
    // destroyed again.
    if (!canvas->CreateQuadSash(chart, true)) {
        frame->Destroy();
        return;
    }
    // Large enough that the read-out pane (right of and below the sash
    // lines) shows all of its fields.
    wxSize size(600, 500);
    if (const QuadPanel* p = canvas->Panel()) {
        const wxSize want = p->GetBestSize();
        // The pane gets the share of the window beyond the split, so its wanted size is divided by
        // that share: 300 pixels plus a margin of 20 at a split of 0.5 need a width of 640. IncTo
        // can enlarge the 600 by 500 but not shrink it.
        size.IncTo(wxSize(int((want.x + 20) / (1 - canvas->SplitX())), int((want.y + 20) / (1 - canvas->SplitY()))));
    }
    frame->SetClientSize(size);
    // The two sections open through the field's peak, not empty until the
    // first pick.
    int pi = chart->ixLo, pj = chart->iyLo;
    for (int i = chart->ixLo; i <= chart->ixHi; ++i)
        for (int j = chart->iyLo; j <= chart->iyHi; ++j)
            if (std::fabs(chart->data[i][j]) > std::fabs(chart->data[pi][pj])) {
                pi = i;
                pj = j;
            }
    // Reads the chart's coordinates, so it has to come after SetXData and SetYData.
    canvas->BuildCrossSections(chart->xData[pi], chart->yData[pj]);
    zrKeepOnScreen(frame);
    zrClosableOverModal(frame);
    frame->Show();
}

// --------------------------------------------------------------- RInspectDlg

RInspectDlg::RInspectDlg(wxWindow* parent, ModeFinderSettings* s, const wgEval& m, wgCalcEngine* e)
    : InspectDlg(parent, s, "IDD_RINSPECT", m, e)
{
}

void RInspectDlg::BuildProfile(int components)
{
    // Nothing is calculated when the profile already covers this grid and these components, so
    // switching between plots of one field is cheap.
    if (profile.HasGrid(grid, uint32_t(components))) return;
    RunSignal rs;
    if (!engine) {
        CodeError("RInspectDlg::BuildProfile", "wgsolver", 873);
        return;
    }
    mode.profile.engine = engine;
    // The mode's own profile is updated before the build, as its normFactorSq sets the scale of
    // the new one below.
    mode.profile.Update();
    if (zrerr()) return;
    profile.Build(grid, mode, *engine, uint32_t(components));
    if (zrerr()) return;
    const wgVMProfile* own = mode.profile.Profile();
    const cx n = own ? own->normFactorSq : cx(0);
    // Divides by the root of the modulus, which leaves the phase alone: a factor of 4 halves the
    // field. A factor of 0, or a mode without its own profile, leaves the field unscaled and
    // avoids a division by 0.
    if (n != cx(0)) profile.MultiplyBy(1.0 / std::sqrt(std::abs(n)));
}

// 0x1ff holds the whole field code, up to 508 (0x1fc), and drops the part bits above it.
const char* RInspectDlg::ComponentName() { return FieldCptShortName(component & 0x1ff, false); }
const char* RInspectDlg::ComponentLabel() { return GetFieldCptLabel(component & 0x1ff, false); }

// --------------------------------------------------------------- CInspectDlg

CInspectDlg::CInspectDlg(wxWindow* parent, ModeFinderSettings* s, const wgEval& m, wgCalcEngine* e)
    : InspectDlg(parent, s, "IDD_CINSPECT", m, e)
{
    DConnect(complexPart, "IDC_COMPLEXPART");
    DConnect(evalphaText, "IDC_EVALPHA");
}

void CInspectDlg::SetData()
{
    // Formatted before the base class call, which passes the connected texts on to the controls.
    // An imaginary part of 1e-4 is shown as 2.
    std::snprintf(evalphaText, sizeof evalphaText, "%.7g", beta.imag() * 20000);
    InspectDlg::SetData();
}

void CInspectDlg::GetData()
{
    InspectDlg::GetData();
    if (complexPart < 0 || complexPart > 3) complexPart = 0;
    // The base class has just reset plotComponent to the bare field, so the part is added afresh:
    // field 16 with part 2 (0x400) gives 0x410.
    plotComponent = component | wgInspectPartCodes[complexPart];
}

void CInspectDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    InspectDlg::OnCommand(control, name, event);
    if (name == "IDC_SELFIELD") {
        // component must be read from the list before it decides whether the part can be chosen;
        // with 316 the part list is switched off.
        GetData();
        if (wxWindow* w = FindChild("IDC_COMPLEXPART")) w->Enable(component != 316);
    }
}

void CInspectDlg::BuildProfile(int components)
{
    if (profile.HasGrid(grid, uint32_t(components))) return;
    RunSignal rs;
    // Without an engine there is nothing to build from (the viewer of a
    // mode file has its own BuildProfile).
    if (!engine) {
        CodeError("CInspectDlg::BuildProfile", "wgsolver", 873);
        return;
    }
    mode.profile.engine = engine;
    mode.profile.Update();
    if (zrerr()) return;
    profile.Build(grid, mode, *engine, uint32_t(components));
    if (zrerr()) return;
    const wgVMProfile* own = mode.profile.Profile();
    const cx n = own ? own->normFactorSq : cx(0);
    // Divides by the complex root, so the phase turns as well, unlike in RInspectDlg: a factor of
    // -4 has the root 2i, and the field is multiplied by -0.5i.
    if (n != cx(0)) profile.MultiplyBy(1.0 / std::sqrt(n));
}

const char* CInspectDlg::ComponentName() { return FieldCptShortName(plotComponent, true); }
const char* CInspectDlg::ComponentLabel() { return GetFieldCptLabel(plotComponent, true); }

// ------------------------------------------------------------- VMPInspectDlg

namespace {

// Null for a missing guide as well as for a mode list of another type; the callers take both to
// mean that there is no engine.
wgEVlistImpl* GuideList(WGuide* guide) { return guide ? dynamic_cast<wgEVlistImpl*>(guide->getEVlist()) : nullptr; }

std::unique_ptr<wgCalcEngineHandle> HoldCache(WGuide* guide)
{
    wgEVlistImpl* list = GuideList(guide);
    return list ? std::make_unique<wgCalcEngineHandle>(list) : nullptr;
}

// The engine of a guide's viewer: the one of the solver in force for the
// guide's mode list, from the list's engine cache (a solver that is not
// available or does not suit the guide gives the null engine and the
// cache's error).  A profile without a guide (a mode file) has none.
wgCalcEngine* ViewerEngine(WGuide* guide, wgCalcEngineHandle* hold)
{
    wgEVlistImpl* list = GuideList(guide);
    if (!list || !hold) return nullptr;
    return hold->GetEngine(list->GetSolverParms().solvid);
}

}  // namespace

VMPInspectDlg::VMPInspectDlg(wxWindow* parent, ModeFinderSettings* s, wgVMProfile& src, WGuide* guide)
    : VMPInspectDlg(parent, s, src, guide, HoldCache(guide))
{
}

// The hold comes in as a parameter because the base class needs the engine before the member
// engineHold exists. C++ builds bases before members, so hold.get() is read first and the pointer
// is moved afterwards.
VMPInspectDlg::VMPInspectDlg(wxWindow* parent, ModeFinderSettings* s, wgVMProfile& src, WGuide* guide,
                             std::unique_ptr<wgCalcEngineHandle> hold)
    : CInspectDlg(parent, s, wgEval(), ViewerEngine(guide, hold.get())), source(&src), engineHold(std::move(hold))
{
    // A copy to plot from; source goes on pointing at src, which must outlive the dialog because
    // BuildProfile resamples from it.
    profile.CopyFrom(src);
    // Replaces the grid that the base class took from the settings. defaultGrid also supplies the
    // extents in GetData when there is no guide.
    grid = defaultGrid = src.grid;
    wguide = guide;
    if (guide && src.hasBeta()) {
        // The profile's own propagation constant, at the guide's
        // wavelength; no solver: the profile is no eigenmode.
        wgSolverParms at;
        at.lambda = guide->getLambda();
        mode.SetBeta(src.getBeta(), at);
    }
    if (src.hasBeta()) {
        beta = src.getBeta();
        // Uses the wavelength stored with the profile: beta 6.0805 at 1.55 gives 6.0805 / 4.0537,
        // about 1.5. Without a wavelength neff is not set here.
        if (src.lambda > 0) neff = beta / (2 * M_PI / src.lambda);
    }
    SetTitle("Inspect Optical Profile");
}

void VMPInspectDlg::BuildProfile(int components)
{
    if (profile.HasGrid(grid, uint32_t(components))) return;
    RunSignal rs;
    // 0xfc keeps the field bits 4 to 128. A request of 254 becomes 252 and needs all six in the
    // source, 60 needs four of them, and 3 becomes 0 and needs none.
    const uint32_t want = uint32_t(components) & 0xfc;
    if ((source->components & want) == want) {
        // The new grid is set before the values are resampled onto it. A refusal leaves the
        // profile as it was.
        profile.SetGrid(grid, source->isComplex);
        profile.ResampleFrom(*source, 0);
    } else {
        zrerr().set("Field component not available");
    }
}

// ------------------------------------------------------------ entry points

int RunInspectDlg(wxWindow* parent, ModeFinderSettings* settings, const wgEval& mode, wgCalcEngine* engine,
                  int* tefrac)
{
    // The caller sees -99, unknown, if the dialog does not open.
    if (tefrac) *tefrac = -99;
    // A complex solver or a beta with an imaginary part calls for the dialog in which the complex
    // part can be chosen.
    const bool lossy = mode.IsComplexSolver() || std::fabs(mode.beta().imag()) > 0;
    InspectDlg* d = lossy ? static_cast<InspectDlg*>(new CInspectDlg(parent, settings, mode, engine))
                          : static_cast<InspectDlg*>(new RInspectDlg(parent, settings, mode, engine));
    if (zrerr()) {
        // The constructors report failure through zrerr(). The window is dropped without being
        // run, and the error stays set for the caller.
        d->Destroy();
        return 0;
    }
    const int code = d->DoExecute();
    // The dialog works on its own copy of the mode, so a TE fraction calculated there has to be
    // fetched from it.
    if (tefrac) *tefrac = d->Mode().modedata.tefrac;
    return code;
}

int ShowModeProfile(wxWindow* parent, ModeFinderSettings* settings, wgVMProfile& profile, WGuide* guide)
{
    // Gives the guide's list an engine cache when it has none; the viewer
    // takes its engine from it.
    std::unique_ptr<wgCalcEngineHandle> handle;
    if (wgEVlistImpl* list = GuideList(guide)) handle = std::make_unique<wgCalcEngineHandle>(list);
    auto* d = new VMPInspectDlg(parent, settings, profile, guide);
    if (zrerr()) {
        d->Destroy();
        return 0;
    }
    return d->DoExecute();
}

// The shell's "Open AMF/BMF file" reaches the viewer through this hook.
extern "C" void wgRegisterModeFileOpener() { tsSetModeFileOpener(OpenModeFile); }
namespace {
// The initialiser exists for its side effect: it registers the opener while the program's statics
// are set up, and the comma makes the value true.
const bool gModeFileOpenerRegistered = (wgRegisterModeFileOpener(), true);
}

void OpenModeFile(wxWindow* parent, const char* fileName)
{
    wgVMProfile profile;
    // These settings are local, so ranges and formats changed in this viewer are forgotten when it
    // closes.
    ModeFinderSettings settings;
    const char* suffix = getsuffix(fileName);
    // The suffix alone decides the reader, in either letter case, and a name without one ends in
    // the error below.
    if (suffix && strcasecmp(suffix, "bmf") == 0) {
        profile.readBMF(fileName);
    } else if (suffix && strcasecmp(suffix, "amf") == 0) {
        profile.readAMF(fileName);
    } else {
        zrerr().set("Unexpected file suffix in \"%s\"", fileName);
        return;
    }
    // A failed read needs no test here: its pending error makes ShowModeProfile drop the dialog
    // and return. With no guide there is no engine either, so the viewer can plot and save but
    // refuses overlaps and dispersion.
    ShowModeProfile(parent, &settings, profile, nullptr);
}
