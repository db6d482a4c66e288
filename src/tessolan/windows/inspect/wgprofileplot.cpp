#include "tessolan/windows/inspect/wgprofileplot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/engines/wgprofile.h"
#include "tessolan/shell/tsutils.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvdefaults.h"

namespace {

// The component over the whole grid; false (error pending) when it cannot
// be made.
bool MakeGrid(wgVMProfile& profile, int component, Array2d<float>& out)
{
    if (zrerr()) return false;
    profile.MakeArray(out, uint32_t(component), true, nullptr, nullptr, true);
    return !zrerr() && out.alloced();
}

}  // namespace

zvFrame* PlotMap(wgVMProfile& profile, wxWindow* parent, int component, const char* title)
{
    auto* frame = new zvFrame(parent, title ? title : "Mode Profile", 500, 400, true);
    Array2d<float> a;
    if (MakeGrid(profile, component, a)) {
        auto* chart = new zvArrayW;
        chart->SetData(static_cast<float**>(a), a.get_lbd1(), a.get_ubd1(), a.get_lbd2(), a.get_ubd2());
        chart->SetXData(float(profile.grid.xmin), float(profile.grid.xmax), "x axis/\\mm");
        chart->SetYData(float(profile.grid.ymin), float(profile.grid.ymax), "y axis/\\mm");
        chart->SetZTitle(GetFieldCptLabel(component, true));
        frame->Insert(chart, true, 0);
        // A surface over the cross-section in the chart's 3-D box: the
        // display type the user made the default when it is a 3-D one
        // (mesh or shaded), the shaded surface otherwise.  The chart's
        // Display Options turn it into the flat map or the slice plot.
        const int type = chart->GetCfg()->type3d;
        chart->CmPlot(1, type == ZV_2D || type == ZV_SLICE ? 3 : -1);
    }
    frame->Show();
    return frame;
}

void PlotContour(wgVMProfile& profile, zvZentavisW* chart, int component, int levels, bool newAxes)
{
    if (!chart) return;
    Array2d<float> a;
    if (!MakeGrid(profile, component, a)) return;
    // MakeArray's grid runs from index 0 in both directions.
    const int nx = a.get_ubd1(), ny = a.get_ubd2();
    const wgProfileGrid& g = profile.grid;
    std::vector<float> x(size_t(nx + 1)), y(size_t(ny + 1));
    for (int i = 0; i <= nx; ++i) x[size_t(i)] = float(g.xmin + (nx ? (g.xmax - g.xmin) * i / nx : 0.0));
    for (int j = 0; j <= ny; ++j) y[size_t(j)] = float(g.ymin + (ny ? (g.ymax - g.ymin) * j / ny : 0.0));
    if (newAxes) {
        chart->OpenGraph(0);
        chart->SetXAxis(g.xmin, g.xmax, 0, "horizontal/\\mm", 0, chart->defaultCursor);
        chart->SetYAxis(g.ymin, g.ymax, 0, "vertical/\\mm", 0, chart->defaultCursor);
    }
    zvp().conProp.contourlabelspace = 0;
    double peak = 0;
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j) peak = std::max(peak, double(std::fabs(a[i][j])));
    // A field that is zero everywhere has no contours.
    if (peak > 0 && levels > 0)
        chart->Contour(static_cast<float**>(a), x.data(), y.data(), 0, nx, 0, ny, peak / levels);
    if (newAxes) chart->CloseGraph();
}
