// The array chart widget: its configuration record, its data and
// coordinates, the plot entry point with its display modes, its menus and
// its commands.
#include "zrcore/zentavis/zvarray.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/zentavis/zventavis.h"

zvArrayCfg::zvArrayCfg()
{
    // Zeroing comes first because it would wipe the defaults below. It also leaves the axis labels
    // empty, which lets zvArrayW::Check fill them from the titles.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    const zvDefaults& d = zvp();
    xskip = yskip = 1;
    thetax = d.vpt.thetax;
    thetay = d.vpt.thetay;
    thetaz = d.vpt.thetaz;
    xside3d = d.vpt.xside3d;
    yside3d = d.vpt.yside3d;
    zside3d = d.vpt.zside3d;
    meshProp = d.meshProp;
    colMapProp = d.colMapProp;
    gorProp = d.gorProp;
    conProp = d.conProp;
    sliceProp = d.sliceProp;
    type3d = d.type3d;
    isContourShown = d.isContourShown ? 1 : 0;
    isColourMapShown = d.isColourMapShown ? 1 : 0;
    contourPosition = d.contourPosition;
    colourMapPosition = d.colourMapPosition;
}

// ------------------------------------------------------------- lifetime

zvArrayW::zvArrayW(zvArrayCfg* c)
{
    DataInit(c);
    widgetKind = 2;
}

zvArrayW::~zvArrayW() { Unalloc(); }

// A record passed in stays the caller's and must outlive its use here; without one the widget
// creates its own and deletes it in Unalloc. The view angles and box sides are copied, so later
// changes to the record do not reach these members by themselves.
void zvArrayW::DataInit(zvArrayCfg* c)
{
    if (c) {
        cfg = c;
        ownsCfg = 0;
    } else {
        cfg = new zvArrayCfg;
        ownsCfg = 1;
    }
    data = nullptr;
    xData = yData = nullptr;
    xTitle = strdupnew("");
    yTitle = strdupnew("");
    zTitle = strdupnew("");
    graphTitle = strdupnew("");
    notes = strdupnew("");
    exportFormat = strdupnew("%-11.5g");
    thetax = cfg->thetax;
    thetay = cfg->thetay;
    thetaz = cfg->thetaz;
    xside3d = cfg->xside3d;
    yside3d = cfg->yside3d;
    zside3d = cfg->zside3d;
    ixLo = ixHi = iyLo = iyHi = 0;
}

void zvArrayW::FreeData()
{
    // The array is released with the bounds it was allocated with, so ixLo to iyHi may change only
    // after this call.
    if (data) free_farray2D(data, ixLo, ixHi, iyLo, iyHi);
    data = nullptr;
}

void zvArrayW::FreeXData()
{
    if (xData) free_farray1D(xData, xDataLo, xDataHi);
    xData = nullptr;
    // The range 0 to -1 marks an empty vector. SetData compares these stored bounds with the new
    // ones to decide whether the coordinates still fit.
    xDataLo = 0;
    xDataHi = -1;
}

void zvArrayW::FreeYData()
{
    if (yData) free_farray1D(yData, yDataLo, yDataHi);
    yData = nullptr;
    yDataLo = 0;
    yDataHi = -1;
}

// Can run more than once: pointers are set to null and ownsCfg to 0 after release. The bounds are
// reset only after FreeData has used them.
void zvArrayW::Unalloc()
{
    FreeData();
    FreeXData();
    FreeYData();
    ixLo = ixHi = iyLo = iyHi = 0;
    if (ownsCfg) delete cfg;
    cfg = nullptr;
    ownsCfg = 0;
    for (char** t : {&exportFormat, &graphTitle, &notes, &xTitle, &yTitle, &zTitle}) {
        delete[] * t;
        *t = nullptr;
    }
}

// ------------------------------------------------------------------ data

namespace {

// Copies an inclusive index range into a new float array with the same index bounds. Null values
// give an array of zeros, and an empty range gives null.
template <class T>
float** CopyArray(T** values, int xl, int xh, int yl, int yh)
{
    if (xh < xl || yh < yl) return nullptr;
    float** a = farray2D(xl, xh, yl, yh);
    if (!a) return nullptr;
    for (int i = xl; i <= xh; ++i)
        for (int j = yl; j <= yh; ++j) a[i][j] = values ? float(values[i][j]) : 0.0f;
    return a;
}

}  // namespace

void zvArrayW::SetData(float** values, int xl, int xh, int yl, int yh)
{
    // The old array goes first, while the bounds still describe it. The caller's values must
    // therefore not be the widget's own data.
    FreeData();
    ixLo = xl;
    ixHi = xh;
    iyLo = yl;
    iyHi = yh;
    data = CopyArray(values, xl, xh, yl, yh);
    // Coordinates made for other bounds would be read past their ends.
    if (xData && (xDataLo != ixLo || xDataHi != ixHi)) FreeXData();
    if (yData && (yDataLo != iyLo || yDataHi != iyHi)) FreeYData();
}

void zvArrayW::SetData(double** values, int xl, int xh, int yl, int yh)
{
    FreeData();
    ixLo = xl;
    ixHi = xh;
    iyLo = yl;
    iyHi = yh;
    data = CopyArray(values, xl, xh, yl, yh);
    // Coordinates survive a data change when their bounds stay the same, so a series of
    // equal-sized arrays needs SetXData and SetYData only once.
    if (xData && (xDataLo != ixLo || xDataHi != ixHi)) FreeXData();
    if (yData && (yDataLo != iyLo || yDataHi != iyHi)) FreeYData();
}

// Replaces one coordinate vector and its title. Given values are read with the same indices as the
// data, from first to last, and must not lie in the old vector, which is freed before the copy.
// Without values the range a to b is divided evenly.
void zvArrayW::SetCoordinates(float*& vec, int& lo, int& hi, int first, int last, const float* values, float a, float b,
                              char*& title, const char* newTitle, const char* message)
{
    (void)message;
    if (vec) free_farray1D(vec, lo, hi);
    vec = nullptr;
    lo = 0;
    hi = -1;
    // When no vector is made, the bounds stay at 0 and -1 and the title is still replaced.
    if (last > 0 && last >= first) {
        vec = farray1D(first, last);
        if (vec) {
            lo = first;
            hi = last;
            for (int k = first; k <= last; ++k) {
                if (values)
                    vec[k] = values[k];
                else if (last == first)
                    vec[k] = a;
                else
                    vec[k] = float(k - first) * (b - a) / float(last - first) + a;
            }
        }
    }
    strdupnew(title, newTitle ? newTitle : "");
}

void zvArrayW::SetXData(const float* x, const char* title)
{
    const char* message = "Code error in zvArrayW::SetXData(), zvArrayW::SetData() must be called first";
    if (!x) {
        zvError(message, errorParent);
        return;
    }
    SetCoordinates(xData, xDataLo, xDataHi, ixLo, ixHi, x, 0, 0, xTitle, title, message);
}

void zvArrayW::SetXData(float first, float last, const char* title)
{
    const char* message = "Code error in zvArrayW::SetXData(), zvArrayW::SetData() must be called first";
    // The bounds come from SetData, so even spacing can be worked out only once there is data.
    if (!data) {
        zvError(message, errorParent);
        return;
    }
    SetCoordinates(xData, xDataLo, xDataHi, ixLo, ixHi, nullptr, first, last, xTitle, title, message);
}

void zvArrayW::SetYData(const float* y, const char* title)
{
    const char* message = "Code error in zvArrayW::SetYData(), zvArrayW::SetData() must be called first";
    if (!y) {
        zvError(message, errorParent);
        return;
    }
    SetCoordinates(yData, yDataLo, yDataHi, iyLo, iyHi, y, 0, 0, yTitle, title, message);
}

void zvArrayW::SetYData(float first, float last, const char* title)
{
    const char* message = "Code error in zvArrayW::SetYData(), zvArrayW::SetData() must be called first";
    if (!data) {
        zvError(message, errorParent);
        return;
    }
    SetCoordinates(yData, yDataLo, yDataHi, iyLo, iyHi, nullptr, first, last, yTitle, title, message);
}

void zvArrayW::SetZTitle(const char* t) { strdupnew(zTitle, t ? t : ""); }
void zvArrayW::SetGraphTitle(const char* t) { strdupnew(graphTitle, t ? t : ""); }
void zvArrayW::SetExportFormat(const char* f) { strdupnew(exportFormat, f ? f : ""); }

namespace {

// Finds the index whose coordinate is nearest to x, for vectors that steadily rise or steadily
// fall. Returns -1 without a vector, for NaN and for x outside the end values.
int NearestIndex(const float* v, int lo, int hi, double x)
{
    if (!v) return -1;
    const double a = v[lo], b = v[hi];
    if (x < (a < b ? a : b) || x > (a < b ? b : a) || !(x == x)) return -1;
    // Distances are measured from the first value, which makes the search work in both directions.
    // The default hi holds when float rounding keeps every value short of d.
    const double d = std::fabs(x - a);
    int j = hi;
    for (int k = lo; k <= hi; ++k)
        if (std::fabs(float(v[k] - float(a))) >= d) {
            j = k;
            break;
        }
    // Leaving here keeps v[j - 1] from being read before the start.
    if (j == lo) return lo;
    // With values 0, 10, 20 at indices 1 to 3, x 14 stops at 3 and steps back to 2, since 4 is
    // nearer than 6. A tie such as 15 stays at the higher index.
    return std::fabs(x - v[j]) > std::fabs(x - v[j - 1]) ? j - 1 : j;
}

}  // namespace

int zvArrayW::GetXDataIndex(double x) const { return NearestIndex(xData, ixLo, ixHi, x); }
int zvArrayW::GetYDataIndex(double y) const { return NearestIndex(yData, iyLo, iyHi, y); }

// Tests all three parts instead of stopping at the first, so one call reports everything that is
// absent. The labels are filled whatever the result.
bool zvArrayW::Check()
{
    bool ok = true;
    if (!yData) {
        zvError("Code error - zvArrayW::SetYData() not called", errorParent);
        ok = false;
    }
    if (!xData) {
        zvError("Code error - zvArrayW::SetXData() not called", errorParent);
        ok = false;
    }
    if (!data) {
        zvError("Code error - zvArrayW has no data", errorParent);
        ok = false;
    }
    auto fill = [](char* label, const char* title) {
        // A label already set in the configuration wins over the title of the data.
        if (*label || !title) return;
        // strncpy does not end a text that fills its count, so the terminator is set by hand after
        // at most 34 characters.
        std::strncpy(label, title, 34);
        label[34] = 0;
    };
    fill(cfg->xlabel, xTitle);
    fill(cfg->ylabel, yTitle);
    fill(cfg->zlabel, zTitle);
    return ok;
}

// --------------------------------------------------------------- plotting

void zvArrayW::CmPlot(int drawSurface, int mode, bool framed)
{
    // The display list starts empty, so the new plot replaces the old one rather than adding to
    // it.
    ClearInstructions();
    zvClientDC* client = canvasLink.canvas ? new zvClientDC(this, true) : nullptr;
    zvArrayCfg& c = *cfg;
    // Modes other than -1 write their choice into the configuration, where it remains for later
    // plots with mode -1. A record supplied by the caller is changed too. Mode 5 leaves the
    // contour and map flags as they are.
    switch (mode) {
        case -1:
            break;
        case 1:
            c.type3d = ZV_MESH;
            c.isContourShown = c.isColourMapShown = 0;
            break;
        case 2:
            c.type3d = ZV_2D;
            c.isContourShown = 0;
            c.isColourMapShown = 1;
            break;
        case 3:
            c.type3d = ZV_GOURAUD;
            c.isContourShown = c.isColourMapShown = 0;
            break;
        case 4:
            c.type3d = ZV_2D;
            c.isContourShown = c.isColourMapShown = 1;
            break;
        case 5:
            c.type3d = ZV_SLICE;
            break;
        default:
            c.type3d = ZV_2D;
            c.isContourShown = 1;
            c.isColourMapShown = 0;
            break;
    }
    if (c.type3d == ZV_2D) {
        // The map is drawn before the contour lines, which would otherwise be covered. Only the
        // first of the two layers gets the caller's frame setting.
        if (c.isColourMapShown) Plot2D(2, framed);
        if (c.isContourShown) {
            if (c.isColourMapShown) {
                // The lines go over the map without a background of their own.
                const bool w = c.conProp.widgetIsTransparent, g = c.conProp.graphIsTransparent;
                // The transparency flags belong to the lasting configuration, so they are changed
                // for this one call and then put back.
                c.conProp.widgetIsTransparent = c.conProp.graphIsTransparent = true;
                Plot2D(0, false);
                c.conProp.widgetIsTransparent = w;
                c.conProp.graphIsTransparent = g;
            } else {
                Plot2D(0, framed);
            }
        }
    } else if (c.type3d == ZV_SLICE) {
        Plot2D(5, true);
    } else {
        const zvColour saved = componentColour[0];
        // The background colour is borrowed from the mesh or Gouraud properties while the graph is
        // set up and drawn; the widget's own colour returns before End.
        componentColour[0] = c.backgroundType3d == 1 ? c.meshProp.widgetColour : c.gorProp.widgetColour;
        InitGraph(true);
        Plot3D(drawSurface);
        componentColour[0] = saved;
        End();
    }
    // Deleted ahead of the early return, so both ways out release it; without a canvas the pointer
    // is null and nothing happens.
    delete client;
    if (!canvasLink.canvas) return;
    RefreshWidget();
}

// --------------------------------------------------------------- commands

void zvArrayW::CreateMenus()
{
    // Each menu is built only if it does not exist yet, so repeated calls add no second set of
    // entries. A menu bar that could not be loaded is tried again on the next call.
    if (!popupMenu) {
        popupMenu = new zvMenu("3D Chart");
        auto* marks = new wxMenu;
        marks->Append(11006, "Add &text");
        marks->Append(11007, "Add &line");
        marks->Append(11008, "Add &arrow");
        marks->Append(11011, "Draw &Options");
        marks->Append(11009, "&Undo");
        popupMenu->Append(1, "&Anotations", marks);
        auto* options = new wxMenu;
        options->Append(11030, "3D &Viewpoint");
        options->Append(11012, "&Axes");
        popupMenu->Append(3, "&Options", options);
        popupMenu->Append(11033, "Plot Cross Section");
        popupMenu->Append(11032, "&Display Options");
        auto* exports = new wxMenu;
        exports->Append(11014, "&Chart to file");
        exports->Append(11017, "&Image to file");
        popupMenu->Append(4, "&Export", exports);
        popupMenu->AppendCheckItem(11036, "Maximise");
    }
    if (!menuBar) menuBar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("ZVArrayMenuBar");
}

// Returns true only for the ids handled here. Others offered by the popup menu, such as 11017 and
// 11036, give false, which tells the caller that the command is still open.
bool zvArrayW::DoCommand(int id)
{
    switch (id) {
        case 11012:
            CmEdAxes();
            return true;
        case 11014:
            CmExportData();
            return true;
        case 11030:
            CmEdViewpoint();
            return true;
        case 11032:
            CmDisplOpt();
            return true;
        case 11033:
            CmPlotSection();
            return true;
        default:
            return false;
    }
}
