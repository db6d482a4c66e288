/*
 * Plots a material property over one or two of its parameters. kFunctions ties each property to up
 * to four parameter rows; SetData copies the shared ranges of those parameters into row buffers
 * bound to the controls, and GetData writes them back. Choosing a function rebuilds the list of
 * axis pairs. Plot then reloads a changed database, finds the material, samples the property
 * through Evaluate and opens a chart window. Rows are counted from 1 in the axis pairs and in
 * Evaluate, where 0 means no axis. Errors collect in zrerr until OnCommand displays them.
 */
#include "tessolan/shell/tsmaterinspect.h"

#include <cstring>
#include <string>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>

#include "tessolan/shell/tsfpguard.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchartwindow.h"

namespace {

// One parameter of the material functions; the edited ranges are written
// back here, so every function that uses a parameter shares its range.
struct MIParam {
    const char* name;
    const char* unit;
    double min, mid, max;
};

enum { MI_ROWS = 4 };

MIParam gCarrier = {"carrier density", "1e18/cm3", 0, 2, 4};
MIParam gLambda = {"wavelength", "um", 1.4, 1.5, 1.6};
MIParam gTemperature = {"temperature", "Celcius", 15, 25, 35};
MIParam gComposition = {"compositionXParam", "-", 0, 0, 1};
// Filler for unused rows: SetData and GetData recognise it by its address, and its empty name
// keeps the row out of the plot choices.
MIParam gNone = {"", "", 0, 0, 0};

// Holds copies made at start-up, before any edit. ResetRanges pairs these entries with kAll by
// position, so both lists need the same order.
const MIParam kInitial[] = {gCarrier, gLambda, gTemperature, gComposition};
MIParam* const kAll[] = {&gCarrier, &gLambda, &gTemperature, &gComposition};

enum { KIND_NONE = 0, KIND_INDEX = 3, KIND_ALPHA = 4, KIND_DIFFUSION = 6, KIND_EG = 9, KIND_EG_UM = 10, KIND_END = 11 };

struct MIFunction {
    int kind;
    const char* label;
    const char* name;
    const char* unit;
    // Evaluate picks its arguments by row position, so a changed order here needs changed indexes
    // there.
    MIParam* rows[MI_ROWS];
};

// Entry 0 is the prompt, which counts as no function chosen. The KIND_END entry stops
// FunctionCount and must stay last.
const MIFunction kFunctions[] = {
    {KIND_NONE, "<choose function>", "", "", {&gNone, &gNone, &gNone, &gNone}},
    {KIND_INDEX, "Refractive index", "Refractive index", "-", {&gLambda, &gTemperature, &gComposition, &gNone}},
    {KIND_ALPHA, "Material absorbtion", "Material absorbtion", "1/um", {&gLambda, &gTemperature, &gComposition, &gNone}},
    {KIND_EG, "Bandgap (eV)", "Bandgap", "eV", {&gTemperature, &gComposition, &gNone, &gNone}},
    {KIND_EG_UM, "Bandgap (um)", "Bandgap", "um", {&gTemperature, &gComposition, &gNone, &gNone}},
    {KIND_DIFFUSION, "Diffusion constant", "Diffusion constant", "um2/ps", {&gCarrier, &gNone, &gNone, &gNone}},
    {KIND_END, nullptr, nullptr, nullptr, {nullptr, nullptr, nullptr, nullptr}},
};

// Gives 6 for the table above: the prompt is counted, the end entry is not.
int FunctionCount()
{
    int n = 0;
    while (kFunctions[n].kind != KIND_END) ++n;
    return n;
}

// Photon energy times wavelength, eV um.
const double kEVum = 1.23984198;
// 1e18 per cm^3 in carriers per um^3.
const double kCarrierUnit = 1e6;

MaterInspectDlg* gCurrent = nullptr;
ZRString gFileName;
ZRString gMaterialName;
// The controls are bound to these buffers and not to the parameters, because a row stands for
// another parameter when another function is chosen.
double gRowMin[MI_ROWS], gRowMid[MI_ROWS], gRowMax[MI_ROWS];
int gNX1 = 100, gNX2 = 100;

wxString ChooseWithToolkit(wxWindow* parent, const wxString& current)
{
    const wxPoint at = parent ? parent->GetPosition() + wxPoint(30, 30) : wxDefaultPosition;
    return wxFileSelector("Select a material file", wxEmptyString, current, ".mat", "*.mat", wxFD_OPEN, parent,
                          at.x, at.y);
}

MaterInspectDlg::ChooseFileFn gChooseFile = ChooseWithToolkit;

ZRString Titled(const char* name, const char* unit)
{
    ZRString t;
    t.sprintf("%s (%s)", name, unit);
    return t;
}

}  // namespace

ZRString& MaterInspectSettings::FileName() { return gFileName; }
ZRString& MaterInspectSettings::MaterialName() { return gMaterialName; }
int& MaterInspectSettings::NX1() { return gNX1; }
int& MaterInspectSettings::NX2() { return gNX2; }
// An open dialog keeps its old row numbers until SetData runs with a function chosen; a GetData
// before that writes them back over the reset ranges.
void MaterInspectSettings::ResetRanges()
{
    for (int i = 0; i < 4; ++i) *kAll[i] = kInitial[i];
}

MaterInspectDlg* MaterInspectDlg::Current() { return gCurrent; }
void MaterInspectDlg::SetChooseFileFn(ChooseFileFn fn) { gChooseFile = fn ? fn : ChooseWithToolkit; }

MaterInspectDlg::MaterInspectDlg(wxWindow* parent, zrNameSpace* space) : FMMDialog(parent, "IDD_MATINSPECT")
{
    SetNameSpace(space);
    if (wxWindow* p = FindChild("IDC_PARAMS")) p->Hide();
    gCurrent = this;
    DConnect(gFileName, "IDC_MATERBASENAME");
    DConnect(gMaterialName, "IDC_MATNAME");
    DConnect(plotLife, "IDC_PLOTLIFE");
    for (int i = 0; i < MI_ROWS; ++i) {
        rowName[i] = "";
        rowUnit[i] = "";
        // The binding keeps the control name: it must live as long as the
        // dialog.
        static const char* const kMin[] = {"IDC_MINP1", "IDC_MINP2", "IDC_MINP3", "IDC_MINP4"};
        static const char* const kMid[] = {"IDC_MIDP1", "IDC_MIDP2", "IDC_MIDP3", "IDC_MIDP4"};
        static const char* const kMax[] = {"IDC_MAXP1", "IDC_MAXP2", "IDC_MAXP3", "IDC_MAXP4"};
        static const char* const kName[] = {"IDC_PARAMNAME1", "IDC_PARAMNAME2", "IDC_PARAMNAME3", "IDC_PARAMNAME4"};
        static const char* const kUnit[] = {"IDC_PARAMUNIT1", "IDC_PARAMUNIT2", "IDC_PARAMUNIT3", "IDC_PARAMUNIT4"};
        // Fourteen significant digits show 1.4 as 1.4, without the rounding noise of its binary
        // form.
        DConnect(gRowMin[i], kMin[i], "%.14g");
        DConnect(gRowMid[i], kMid[i], "%.14g");
        DConnect(gRowMax[i], kMax[i], "%.14g");
        DConnect(rowName[i], kName[i]);
        DConnect(rowUnit[i], kUnit[i]);
    }
    if (auto* c = wxDynamicCast(FindChild("IDC_FUNCCHOICE"), wxComboBox)) {
        c->Clear();
        // Appended in table order, since funcChoice is used directly as an index into kFunctions.
        for (int f = 0; f < FunctionCount(); ++f) c->Append(wxString::FromUTF8(kFunctions[f].label));
    }
    if (auto* c = wxDynamicCast(FindChild("IDC_PLOTCHOICE"), wxComboBox)) c->Clear();
    DConnect(plotChoice, "IDC_PLOTCHOICE");
    DConnect(funcChoice, "IDC_FUNCCHOICE");
    DConnect(gNX1, "IDC_NX1");
    DConnect(gNX2, "IDC_NX2");
    if (!gFileName.Empty()) LoadDatabase();
}

// Gives up the window's reference to the database. The global pointer is cleared only when it
// still names this window, as a window made later may have replaced it.
MaterInspectDlg::~MaterInspectDlg()
{
    if (db) db->UnRef();
    db = nullptr;
    if (gCurrent == this) gCurrent = nullptr;
}

void MaterInspectDlg::LoadDatabase(bool keepName)
{
    // Loaded before the old reference is given up, so that an object shared by both loads would
    // not be freed in between.
    Materbase* fresh = LoadMaterbase(gFileName.Chars());
    if (db) db->UnRef();
    db = fresh;
    // This pointer came from the database just released and must not be used again; FindMaterial
    // sets it anew.
    mater = nullptr;
    if (!db) return;
    if (auto* c = wxDynamicCast(FindChild("IDC_MATNAME"), wxComboBox)) {
        // Clearing a combo box also clears its text, so the typed name is taken first and put back
        // for a reload.
        const wxString typed = c->GetValue();
        c->Clear();
        zrMaterbaseReadLock lock(db);
        // Null slots are skipped, so a position in the list need not equal the index in the
        // database. Materials are therefore looked up by name.
        for (int i = 0; i < db->numMaters; ++i)
            if (db->maters[i]) c->Append(wxString::FromUTF8(db->maters[i]->getName()));
        if (keepName) c->SetValue(typed);
    }
    if (!keepName) gMaterialName = "<Choose material>";
}

// A null path counts as an empty one. SetData follows the load because the load may have changed
// the material name.
void MaterInspectDlg::LoadDatabaseFile(const char* path)
{
    gFileName = path ? path : "";
    LoadDatabase();
    SetData();
}

// Looks up the name that parsefunc splits off the typed text, or the whole text when parsefunc
// returns 0. An unknown name leaves mater null with an error pending; without a database mater is
// null and no error is set, so callers must test both.
void MaterInspectDlg::FindMaterial()
{
    mater = nullptr;
    if (!db) return;
    // Buffers as long as the text: a long name is looked up whole.
    const std::string text = gMaterialName.Chars();
    // Neither part can be longer than the whole text, so its length plus the terminating zero is
    // enough for each.
    std::vector<char> name(text.size() + 1, 0), args(text.size() + 1, 0);
    if (parsefunc(text.c_str(), name.data(), args.data(), int(name.size())) == 0)
        std::memcpy(name.data(), text.c_str(), text.size() + 1);
    mater = db->MaterHandle(name.data(), false);
    if (!mater) zrerr().set("Could not find material \"%s\"\n", name.data());
}

// Fills the row buffers from the parameters first and lets the base class update the controls
// last; in the reverse order the controls would show the numbers of the function chosen before.
void MaterInspectDlg::SetData()
{
    if (!db) gMaterialName = "";
    if (funcChoice > 0 && funcChoice < FunctionCount()) {
        const MIFunction& f = kFunctions[funcChoice];
        for (int i = 0; i < MI_ROWS; ++i) {
            const MIParam* p = f.rows[i];
            rowName[i] = p->name;
            rowUnit[i] = p->unit;
            gRowMin[i] = p->min;
            gRowMid[i] = p->mid;
            gRowMax[i] = p->max;
            const bool on = p != &gNone;
            // Control names count from 1 and rows from 0, so row 0 belongs to IDC_MINP1, IDC_MIDP1
            // and IDC_MAXP1.
            const char* fields[] = {"IDC_MINP%d", "IDC_MIDP%d", "IDC_MAXP%d"};
            for (const char* fmt : fields) {
                ZRString control;
                control.sprintf(fmt, i + 1);
                if (wxWindow* w = FindChild(control.Chars())) w->Enable(on);
            }
        }
    }
    FMMDialog::SetData();
}

void MaterInspectDlg::GetData()
{
    // The numbers on screen belong to the function chosen before the base call, which may bring in
    // a new funcChoice. On a change from Refractive index to Bandgap, row 1 still holds the
    // wavelength limits 1.4 to 1.6; stored under the new function they would overwrite the
    // temperature range.
    const int shown = funcChoice;
    FMMDialog::GetData();
    if (shown > 0 && shown < FunctionCount()) {
        const MIFunction& f = kFunctions[shown];
        for (int i = 0; i < MI_ROWS; ++i) {
            MIParam* p = f.rows[i];
            // The filler is shared by all unused rows and must keep its zeros.
            if (p == &gNone) continue;
            p->min = gRowMin[i];
            p->mid = gRowMid[i];
            p->max = gRowMax[i];
        }
    }
}

// Rebuilds the axis choices for the current function. The combo box and pairs grow together in
// add, so plotChoice indexes both. Refractive index has three named rows and so gives three 1D
// entries, then the pairs (1,2), (1,3) and (2,3). The prompt entry has no named rows and leaves
// pairs empty, which makes Plot return at once.
void MaterInspectDlg::FillPlotChoices()
{
    if (funcChoice < 0 || funcChoice >= FunctionCount()) return;
    auto* c = wxDynamicCast(FindChild("IDC_PLOTCHOICE"), wxComboBox);
    if (c) c->Clear();
    pairs.clear();
    const MIFunction& f = kFunctions[funcChoice];
    auto named = [&](int i) { return f.rows[i - 1]->name[0] != 0; };
    auto add = [&](const ZRString& label, int e, int d) {
        if (c) c->Append(wxString::FromUTF8(label.Chars()));
        pairs.emplace_back(e, d);
    };
    for (int i = 1; i <= MI_ROWS; ++i) {
        if (!named(i)) continue;
        ZRString label;
        label.sprintf("1D: X1:%s", f.rows[i - 1]->name);
        // A second row of 0 marks a line chart; Plot branches on it.
        add(label, i, 0);
    }
    for (int j = 1; j <= MI_ROWS; ++j)
        for (int k = j + 1; k <= MI_ROWS; ++k) {
            // Because k starts after j, each pair appears once, with the lower row on X1.
            if (!named(j) || !named(k)) continue;
            ZRString label;
            label.sprintf("2D: X1:%s X2:%s", f.rows[j - 1]->name, f.rows[k - 1]->name);
            add(label, j, k);
        }
    plotChoice = 0;
    if (c && !pairs.empty()) c->SetSelection(0);
}

// Starts with the centre value of every row, then puts x into row e and y into row d. For
// Refractive index with the first ranges, e = 1, x = 1.45 and d = 0 give wavelength 1.45,
// temperature 25 and composition 0. Without a material or a function the result is 0 and no error
// is set.
float MaterInspectDlg::Evaluate(double x, int e, double y, int d)
{
    double c[MI_ROWS + 1] = {0, gRowMid[0], gRowMid[1], gRowMid[2], gRowMid[3]};
    if (e > 0 && e <= MI_ROWS) c[e] = x;
    if (d > 0 && d <= MI_ROWS) c[d] = y;
    if (!mater || funcChoice <= 0 || funcChoice >= FunctionCount()) return 0.0f;
    switch (kFunctions[funcChoice].kind) {
        case KIND_INDEX:
            return float(mater->nr(c[3], c[1], c[2]));
        case KIND_ALPHA:
            return float(mater->alpha(c[3], c[1], c[2], 3));
        case KIND_EG:
        case KIND_EG_UM: {
            // Rows: temperature, composition; the wavelength at its centre.
            const double eg = mater->Eg(c[2], 0.0, gLambda.mid, c[1]);
            if (kFunctions[funcChoice].kind == KIND_EG) return float(eg);
            // The negated comparison also catches a NaN, which a test for eg <= 0 would let
            // through.
            if (!(eg > 0)) {
                zrerr().set("band gap %g eV of material \"%s\" has no wavelength\n", eg, mater->getName());
                return 0.0f;
            }
            // A gap of 0.8 eV gives about 1.55 um.
            return float(kEVum / eg);
        }
        case KIND_DIFFUSION: {
            // Row: carrier density; composition and temperature at their centres.
            const bool none = mater->diffusionD == 0 && mater->diffusionB == 0 && !mater->diffFuncXY.IsPrepared() &&
                              !mater->diffPolyN.IsPrepared() && !mater->diffPolyT.IsPrepared();
            if (none) {
                zrerr().set("Diffusion constant undefined in material \"%s\"\n", mater->getName());
                return 0.0f;
            }
            // The row counts in units of 1e18 per cm^3, so an entry of 2 is passed on as 2e6 per
            // um^3.
            return float(mater->Ddif(gComposition.mid, 0.0, c[1] * kCarrierUnit, gTemperature.mid));
        }
        default:
            return 0.0f;
    }
}

// The lower limit of 2 also keeps the divisors NX1 - 1 and NX2 - 1 of the sample spacing from
// becoming 0. NX2 is checked only when a second parameter is plotted.
bool MaterInspectDlg::GridSizesOk(bool twoD)
{
    auto ok = [](int n) { return n >= MATINSPECT_MIN_GRID && n <= MATINSPECT_MAX_GRID; };
    if (!ok(gNX1) || (twoD && !ok(gNX2))) {
        zrerr().set("the grid sizes NX1 and NX2 must lie between %d and %d\n", int(MATINSPECT_MIN_GRID),
                    int(MATINSPECT_MAX_GRID));
        return false;
    }
    return true;
}

bool MaterInspectDlg::HasModel()
{
    // Functions that a material may lack altogether: asked once at the
    // centre, so that a missing model is reported instead of plotted as 0.
    const int kind = kFunctions[funcChoice].kind;
    if (kind != KIND_EG && kind != KIND_EG_UM && kind != KIND_DIFFUSION) return true;
    // With both axes 0 every row stays at its centre. The value is dropped; only the error
    // matters, and Plot has made sure that none was pending before.
    Evaluate(0, 0, 0, 0);
    return !zrerr();
}

// The user may close the chart at any time, so the stored pointer is checked against the live
// frames before it is handed out.
zvFrame* MaterInspectDlg::LastPlot() const { return zvIsLiveFrame(lastPlot) ? lastPlot : nullptr; }

// The map sits inside the last frame and goes with it, so its pointer is good only while that
// frame is live.
zvArrayW* MaterInspectDlg::LastColourMap() const { return lastMap && LastPlot() == lastPlot ? lastMap : nullptr; }

float MaterInspectDlg::GridValue(int i, int j) const
{
    // Both vectors carry an unused entry 0, hence the - 1. With NX2 = 100, node (2, 3) is at 1 *
    // 101 + 3 = 104. After a line chart lastGrid is empty, so the size test fails and the result
    // is 0.
    const int ny = int(lastY.size()) - 1, nx = int(lastX.size()) - 1;
    if (i < 1 || i > nx || j < 1 || j > ny || lastGrid.size() != size_t(nx) * size_t(ny + 1)) return 0.0f;
    return lastGrid[size_t(i - 1) * size_t(ny + 1) + size_t(j)];
}

void MaterInspectDlg::Plot()
{
    // Comes before the lookup, since a reload releases the materials of the old database. The
    // typed name is kept because FindMaterial needs it next.
    if (db && db->HasFileChanged()) LoadDatabase(true);
    if (plotChoice < 0 || plotChoice >= int(pairs.size()) || funcChoice <= 0 || funcChoice >= FunctionCount())
        return;
    // Looked up again for each plot, as the name may have been edited since the last one.
    FindMaterial();
    if (zrerr() || !mater) return;
    const MIFunction& f = kFunctions[funcChoice];
    const ZRString yTitle = Titled(f.name, f.unit);
    const int e = pairs[size_t(plotChoice)].first, d = pairs[size_t(plotChoice)].second;
    if (!GridSizesOk(d > 0)) return;
    {
        // Held for the probe only; the sampling below takes a lock of its own.
        zrMaterbaseReadLock lock(db);
        if (!HasModel()) return;
    }
    const MIParam& px = *f.rows[e - 1];
    const ZRString xTitle = Titled(px.name, px.unit);
    const double xmin = gRowMin[e - 1], xmax = gRowMax[e - 1];
    const int nx = gNX1;
    // Index 0 unused: the charts take arrays over 1..n.
    lastX.assign(size_t(nx) + 1, 0.0f);
    // Both limits are sampled: 1.4 to 1.6 with NX1 = 101 gives steps of 0.002.
    for (int i = 1; i <= nx; ++i) lastX[size_t(i)] = float((i - 1) * (xmax - xmin) / (nx - 1) + xmin);
    if (d == 0) {
        lastY.assign(size_t(nx) + 1, 0.0f);
        lastGrid.clear();
        {
            zrMaterbaseReadLock lock(db);
            for (int i = 1; i <= nx; ++i) {
                lastY[size_t(i)] = Evaluate(lastX[size_t(i)], e, 0, 0);
                // A failing point is plotted as 0 and its error cleared; left pending, it would
                // make every later point count as failed.
                if (zrerr()) {
                    lastY[size_t(i)] = 0.0f;
                    zrerr().reset();
                }
            }
        }
        // Made after the sampling, so it keeps the floating-point state the calculation left and
        // undoes only what the chart windows add.
        tsToolkitFPGuard guard;
        wxWindow* parent = zvDecidePlotParent(this, plotLife == 1);
        auto* chart = new zvChart(parent, "Material Function", 1, nx, -1, -1);
        chart->SetXData(lastX.data(), xTitle.Chars(), 0);
        chart->SetYData(lastY.data(), yTitle.Chars(), 0);
        chart->Plot(false);
        lastPlot = chart;
        // The former map belongs to an earlier frame and must not be paired with this one.
        lastMap = nullptr;
        return;
    }
    // Runs before the guard for the same reason as in the line chart, and fills lastX, lastY and
    // lastGrid, which the map is given below.
    EvaluateGrid(e, d);
    const MIParam& py = *f.rows[d - 1];
    const ZRString y2Title = Titled(py.name, py.unit);
    tsToolkitFPGuard guard;
    wxWindow* parent = zvDecidePlotParent(this, plotLife == 1);
    auto* frame = new zvFrame(parent, "Material Function", -1, -1, true);
    auto* map = new zvArrayW;
    frame->Insert(map, true, 0);
    frame->Show();
    // Row pointers over 1..NX1 into the grid, each row over 1..NX2.
    const int ny = gNX2;
    std::vector<float*> rows(size_t(nx) + 1, nullptr);
    // Each pointer addresses the unused entry 0 of its row, so rows[i][j] is the value that
    // GridValue(i, j) returns.
    for (int i = 1; i <= nx; ++i) rows[size_t(i)] = &lastGrid[size_t(i - 1) * size_t(ny + 1)];
    map->SetData(rows.data(), 1, nx, 1, ny);
    map->SetXData(lastX.data(), xTitle.Chars());
    map->SetYData(lastY.data(), y2Title.Chars());
    map->SetZTitle(yTitle.Chars());
    // The widget's own record starts from the library's defaults, which may
    // name a surface: the inspector shows a colour map (the chart's menu
    // still switches the display).
    if (zvArrayCfg* cfg = map->GetCfg()) {
        cfg->type3d = ZV_2D;
        cfg->isColourMapShown = 1;
    }
    map->CmPlot(1, -1, true);
    lastPlot = frame;
    lastMap = map;
}

// Both rows must be in 1..4 and both grid sizes at least 2; Plot checks the sizes before calling.
void MaterInspectDlg::EvaluateGrid(int e, int d)
{
    const int nx = gNX1, ny = gNX2;
    const double xmin = gRowMin[e - 1], xmax = gRowMax[e - 1];
    const double ymin = gRowMin[d - 1], ymax = gRowMax[d - 1];
    lastX.assign(size_t(nx) + 1, 0.0f);
    lastY.assign(size_t(ny) + 1, 0.0f);
    for (int i = 1; i <= nx; ++i) lastX[size_t(i)] = float((i - 1) * (xmax - xmin) / (nx - 1) + xmin);
    for (int j = 1; j <= ny; ++j) lastY[size_t(j)] = float((j - 1) * (ymax - ymin) / (ny - 1) + ymin);
    // The rows are packed from i = 1 without a spare row, but each has a spare entry 0: 2 by 3
    // points take 2 * 4 = 8 values.
    lastGrid.assign(size_t(nx) * size_t(ny + 1), 0.0f);
    zrMaterbaseReadLock lock(db);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            float v = Evaluate(lastX[size_t(i)], e, lastY[size_t(j)], d);
            // Cleared at each point, so that the test at the next point sees only its own error.
            if (zrerr()) {
                v = 0.0f;
                zrerr().reset();
            }
            lastGrid[size_t(i - 1) * size_t(ny + 1) + size_t(j)] = v;
        }
}

void MaterInspectDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    const wxEventType type = event.GetEventType();
    // A field that does not read keeps every setting as it was and the
    // button does nothing: no plot from the values before the edit.
    if (name == "IDC_LOADMAT" && type == wxEVT_BUTTON) {
        if (RefuseInput()) return;
        GetData();
        const wxString chosen = gChooseFile(this, wxString::FromUTF8(gFileName.Chars()));
        // An empty answer means the chooser was cancelled, and the loaded database stays.
        if (!chosen.empty()) LoadDatabaseFile(chosen.utf8_str());
    } else if (name == "IDC_PLOT" && type == wxEVT_BUTTON) {
        if (RefuseInput()) return;
        GetData();
        Plot();
    } else if (name == "IDC_FUNCCHOICE" && type == wxEVT_COMBOBOX) {
        // The order matters: GetData saves the ranges under the old function and takes the new
        // choice, FillPlotChoices lists the axes of the new function, and SetData loads its ranges
        // into the rows.
        GetData();
        FillPlotChoices();
        SetData();
    } else {
        FMMDialog::OnCommand(control, name, event);
        return;
    }
    // Reached only by the three controls handled above; the others have returned already.
    if (zrerr()) zrerr().display(1);
}

MaterInspectDlg* OpenMaterialInspector()
{
    // Covers the raising of an open window as well as the making of a new one.
    tsToolkitFPGuard guard;
    if (MaterInspectDlg* d = MaterInspectDlg::Current()) {
        d->Show();
        d->Raise();
        return d;
    }
    auto* d = new MaterInspectDlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, nullptr);
    static_cast<DDialogB*>(d)->SetupWindow();
    d->Show();
    return d;
}
