// The field and index maps of a section frame: the commands "viewzfield"
// and "viewzrix", the field movie over one optical period, the two view
// dialogs and the output-field dialog.
#include <algorithm>
#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "tessolan/devices/svsectionnode.h"
#include "tessolan/shell/cmdialog.h"
#include "tessolan/shell/tsmovie.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/windows/fieldview/svfieldplot.h"
#include "tessolan/windows/fieldview/svfieldviewdlg.h"
#include "tessolan/windows/fieldview/svsectionframe.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/uiczvobject.h"

namespace {

// Bitmaps of a movie above this are refused before any is made.
constexpr double kMaxMovieBytes = 512.0 * 1024 * 1024;

// Returns a reference to a function-local static, so the output-field dialog can connect to it
// directly and the choice is still there the next time the dialog opens. The value is one for the
// whole program, not one per section frame.
int& OutputView()
{
    static int v = 0;  // 0 "field plot", 1 "field vectors"
    return v;
}

// Kept in the same way as OutputView(). The number goes unchanged into the "calcoutputfield"
// command as its second argument, so the dialog's order, lhs then rhs, must match that command's
// numbering.
int& OutputSide()
{
    static int v = 1;  // 0 "lhs of element", 1 "rhs of element"
    return v;
}

// Draws a canvas into a movie frame through a memory DC, scaled to the bitmap's own size rather
// than to the window. The bitmap is cleared to white first, so no old pixels remain where the
// canvas paints nothing. A null canvas, a null bitmap or one that is not Ok gives false and
// nothing is drawn. The DC lets go of the bitmap when it is destroyed on return.
bool PaintInto(uiCanvas* canvas, wxBitmap* bmp)
{
    if (!canvas || !bmp || !bmp->IsOk()) return false;
    wxMemoryDC dc(*bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    canvas->DoPaint(&dc, RectT<int>(0, 0, bmp->GetWidth(), bmp->GetHeight()), false, true, true);
    return true;
}

}  // namespace

// Checks the arguments and the movie size before it touches any state, so a refused command leaves
// the running movie, the shared settings and the charts as they were. After that it stores the
// settings, has SetView compute the data once, and builds either one chart or one per movie frame.
// Failures are reported through zrerr().
void SVSectionFrame::ViewZField(int depthProfile, double depthPos, int plotType, int nContours, int mapLevels,
                                int nzSteps, int componentIndex, int fieldPart, int mapScheme, int nFrames)
{
    const int code = svFieldComponentCode(componentIndex);
    if (code < 0) {
        zrerr().set("wrong field cpt\n");
        return;
    }
    // Only total, forward and backward exist.
    if (fieldPart < 0 || fieldPart > 2) {
        zrerr().set("wrong field part\n");
        return;
    }
    if (mapScheme < 0 || mapScheme >= kSVMapSchemes) {
        zrerr().set("wrong mapscheme\n");
        return;
    }
    if (nContours < 1) {
        zrerr().set("wrong ncontours\n");
        return;
    }
    // Only the upper bound is tested: zero or a negative count is accepted and means the default
    // of 200 steps.
    if (nzSteps > kSVMaxPlotZSteps) {
        zrerr().set("wrong nzsteps: at most %d\n", kSVMaxPlotZSteps);
        return;
    }
    if (nFrames > kSVMaxMovieFrames) {
        zrerr().set("wrong nframes: at most %d\n", kSVMaxMovieFrames);
        return;
    }
    if (!node || !(node->GetLambda() > 0)) {
        zrerr().set("invalid wavelength\n");
        return;
    }
    // Intensity gives a still picture whatever frame count is asked for, and so does a count of 1
    // or less. The canvas sizes are then never read, as no bitmaps are needed.
    const bool still = code == SV_CPT_INTENSITY || nFrames <= 1;
    wxSize mainSize, crossSize;
    if (!still) {
        mainSize = mainCanvas ? mainCanvas->GetClientSize() : wxSize(0, 0);
        crossSize = xCanvas ? xCanvas->GetClientSize() : wxSize(0, 0);
        // Four bytes per pixel for both canvases, summed in double so the product cannot overflow
        // an int. For example, 200 frames of 1000 x 800 and 400 x 400 come to 768,000,000 bytes,
        // above the limit of 536,870,912, while 100 frames need 384,000,000 and pass.
        const double bytes = 4.0 * nFrames *
                             (double(std::max(0, mainSize.x)) * std::max(0, mainSize.y) +
                              double(std::max(0, crossSize.x)) * std::max(0, crossSize.y));
        if (bytes > kMaxMovieBytes) {
            zrerr().set("the movie's frames would need more than 512 MB\n");
            return;
        }
    }
    RunSignal run;
    // Both movies stop on the still path too, which returns further down without starting one; an
    // earlier movie would otherwise go on playing over the new picture.
    xMovie->Stop();
    mainMovie->Stop();
    fieldZSteps = nzSteps;
    SVfieldGraph* fg = GetFieldGraph();
    if (!fg) return;
    SVFieldViewSettings& v = svFieldView();
    v.depthProfile = depthProfile;
    v.depthPos = depthPos;
    v.plotType = plotType;
    v.nContours = nContours;
    v.mapLevels = mapLevels;
    v.fieldComponent = code;
    v.fieldPart = fieldPart;
    v.mapScheme = mapScheme;
    // The requested count is stored even if a still picture is drawn, because ViewFieldDialog
    // offers this value the next time.
    v.nFrames = nFrames;
    fg->widget.SetMapscheme(mapScheme, -1);
    for (UICZVObject* c : jointCharts) c->widget.SetMapscheme(mapScheme, -1);
    int n = 1;
    // The real-part bit makes the plotted value depend on the phase: Ex, code 4, is stored as
    // 1028. Intensity keeps its plain code and n stays 1.
    if (code != SV_CPT_INTENSITY) {
        v.fieldComponent |= SV_CPT_REAL;
        n = std::max(1, nFrames);
    }
    symbolicView = 0;
    // State 2 is kept; any other, including the 3 and 4 of the index map, becomes 1.
    if (viewState != 2) viewState = 1;
    for (SVfieldGraph* g : fieldGraphs) g->nzsteps = nzSteps;
    // Must come after the settings and nzsteps are written, since the graph's data are computed
    // from them.
    fg->SetView(GetBounds(), orientation);
    if (zrerr()) return;
    if (n == 1) {
        fg->BuildChart(0);
        node->RefreshView(true);
        return;
    }
    mainMovie->AllocateFrames(n, mainSize.x, mainSize.y);
    xMovie->AllocateFrames(n, crossSize.x, crossSize.y);
    for (int k = 1; k <= n; ++k) {
        lprintf("building frame %d\n", k);
        // The phases run from 0 up to but not including 1: four frames use 0, 0.25, 0.5 and 0.75.
        // Phase 1 would repeat the first picture. Only the chart is rebuilt here, while movie
        // frames are counted from 1.
        fg->BuildChart(double(k - 1) / n);
        node->RefreshView(true);
        if (zrerr()) return;
        PaintInto(mainCanvas, mainMovie->getFrame(k));
        PaintInto(xCanvas, xMovie->getFrame(k));
        if (zrerr()) return;
    }
    mainMovie->Start(50, mainCanvas);
    xMovie->Start(50, xCanvas);
}

// Follows the same order as ViewZField: check everything, stop the movies, store, compute, draw.
// The component is used as given, 1 to 6, with no table lookup.
void SVSectionFrame::ViewZRix(int depthProfile, double depthPos, int plotType, int nContours, int mapLevels, int nx,
                              int ny, int nz, int rixComponent, int mapScheme)
{
    if (rixComponent < 1 || rixComponent > 6) {
        zrerr().set("wrong rix cpt\n");
        return;
    }
    if (mapScheme < 0 || mapScheme >= kSVMapSchemes) {
        zrerr().set("wrong mapscheme\n");
        return;
    }
    if (nContours < 1) {
        zrerr().set("wrong ncontours\n");
        return;
    }
    if (nx < 1 || nx > kSVMaxRixGrid) {
        zrerr().set("wrong nx: 1 to %d\n", kSVMaxRixGrid);
        return;
    }
    if (ny < 1 || ny > kSVMaxRixGrid) {
        zrerr().set("wrong ny: 1 to %d\n", kSVMaxRixGrid);
        return;
    }
    if (nz > kSVMaxPlotZSteps) {
        zrerr().set("wrong nzsteps: at most %d\n", kSVMaxPlotZSteps);
        return;
    }
    if (!node || !(node->GetLambda() > 0)) {
        zrerr().set("invalid wavelength\n");
        return;
    }
    xMovie->Stop();
    mainMovie->Stop();
    RunSignal run;
    SVrixGraph* rg = GetRixGraph();
    if (!rg) return;
    SVRixViewSettings& v = svRixView();
    v.depthProfile = depthProfile;
    v.depthPos = depthPos;
    v.plotType = plotType;
    v.nContours = nContours;
    v.mapLevels = mapLevels;
    v.nz = nz;
    v.rixComponent = rixComponent;
    // The grid and the map scheme belong to this frame's graph, whereas nz goes into the settings
    // that all frames share.
    rg->nx = nx;
    rg->ny = ny;
    rg->mapScheme = mapScheme;
    rg->widget.SetMapscheme(mapScheme, -1);
    for (UICZVObject* c : jointCharts) c->widget.SetMapscheme(mapScheme, -1);
    symbolicView = 0;
    if (viewState != 4) viewState = 3;
    rg->SetView(GetBounds(), orientation);
    if (zrerr()) return;
    rg->BuildChart();
    node->RefreshView(true);
}

void SVSectionFrame::ViewFieldDialog(int o)
{
    // The plane is not an argument of the command, so it is set here for ViewZField to read from
    // the frame. It stays changed if the dialog is cancelled.
    orientation = o;
    std::string args;
    {
        // Gone before the command runs: the idle time of a calculation
        // would delete it under its own scope.
        ViewVZFieldDlg dlg(this, fieldZSteps, svFieldView().nFrames);
        if (node) dlg.SetNameSpace(node->GetNameSpace());
        if (dlg.DoExecute() != 1) return;
        args = dlg.Arguments();
    }
    Run(FrameName() + ".viewzfield(" + args + ")");
}

void SVSectionFrame::ViewRixDialog(int o, bool oneDimensional)
{
    orientation = o;
    // The graph is fetched before the dialog because its nx, ny and mapScheme are the dialog's
    // starting values.
    SVrixGraph* rg = GetRixGraph();
    if (!rg) return;
    std::string args;
    {
        ViewRIXDlg dlg(this, rg->nx, rg->ny, rg->mapScheme, oneDimensional);
        if (node) dlg.SetNameSpace(node->GetNameSpace());
        if (dlg.DoExecute() != 1) return;
        args = dlg.Arguments();
    }
    Run(FrameName() + ".viewzrix(" + args + ")");
}

void SVSectionFrame::ViewOutputField()
{
    {
        FMMDialog dlg(this, "IDD_VIEWOUTFIELD");
        dlg.SetTitle("View Output field");
        static const char* views[2] = {"field plot", "field vectors"};
        dlg.DConnect(OutputView(), "IDC_FIELDPART", 2, const_cast<char**>(views));
        dlg.DConnect(OutputSide(), "IDC_FROMPOS");
        if (dlg.DoExecute() != 1 || !node) return;
    }
    // The field leaving the device at that end.
    const int type = OutputView() == 0 ? (OutputSide() == 0 ? 2 : 1) : 1;
    Run(NodeName() + ".calcoutputfield(" + std::to_string(type) + "," + std::to_string(OutputSide()) + ")");
    if (zrerr()) return;
    if (OutputView() == 0) {
        ShowModeProfile(this, &tsModeFinderSettings2(), node->fieldProfile, node->profileSource.get());
        return;
    }
    // The rhs shows the forward coefficients and the lhs the backward ones, both read after the
    // command has filled in the node.
    OutputVecDlg vectors(this, OutputSide() == 1 ? node->fwdCoeffs : node->bwdCoeffs);
    vectors.DoExecute();
}

// Shows a result the node already holds and computes nothing. Part 3 lists the forward and
// backward coefficients together; any other value opens the profile plot. With an error pending it
// shows nothing.
void SVSectionFrame::ShowXYFieldResult(int fieldPart)
{
    if (!node || zrerr()) return;
    if (fieldPart == 3) {
        OutputVecDlg vectors(this, node->fwdCoeffs, node->bwdCoeffs);
        vectors.DoExecute();
        return;
    }
    ShowModeProfile(this, &tsModeFinderSettings2(), node->fieldProfile, node->profileSource.get());
}

void SVSectionFrame::PublishFieldViews()
{
    // The tenth argument is the movie's frame count.
    zrPublishCommand(
        this, "viewzfield",
        "(depthProfile[0=ALL,1=ATPOS],depthPos,plotType,ncontours,maplevels,nzSteps,fieldCpt[0-Ex,1-Ey,2-Ez,3-Hx,"
        "4-Hy,5-Hz,6-I],fieldPart[0-Tot,1-Fwd,2-Bwd],mapscheme,frames)",
        [](SVSectionFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
            const int depthProfile = a[1];
            const double depthPos = a[2];
            const int plotType = a[3], nContours = a[4], mapLevels = a[5], nz = a[6], cpt = a[7], part = a[8],
                      scheme = a[9], frames = a[10];
            // Arguments count from 1, and a failed conversion is seen only through zrerr(), so it
            // is tested before the lock is taken and the values are used.
            if (zrerr()) return ZRCommandElt();
            zrProjNodeLock lock(f->node);
            f->ViewZField(depthProfile, depthPos, plotType, nContours, mapLevels, nz, cpt, part, scheme, frames);
            return ZRCommandElt();
        });
    zrPublishCommand(this, "viewzrix",
                     "(depthProfile[0=ALL,1=ATPOS],depthPos,plotType,ncontours,maplevels,nx,ny,nz,rixCpt[1=Nxx,2=Nyy,"
                     "3=Nzz,4=ALPHAxx,5=ALPHAyy,6=ALPHAzz],mapscheme)",
                     [](SVSectionFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const int depthProfile = a[1];
                         const double depthPos = a[2];
                         const int plotType = a[3], nContours = a[4], mapLevels = a[5], nx = a[6], ny = a[7], nz = a[8],
                                   cpt = a[9], scheme = a[10];
                         if (zrerr()) return ZRCommandElt();
                         // The lock is held until the handler returns, so it covers the evaluation
                         // as well as the drawing.
                         zrProjNodeLock lock(f->node);
                         f->ViewZRix(depthProfile, depthPos, plotType, nContours, mapLevels, nx, ny, nz, cpt, scheme);
                         return ZRCommandElt();
                     });
}
