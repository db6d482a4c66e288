// Putting an array chart together: the 2-D plot (frame, axes and a contour,
// colour map or slice drawing), the 3-D plot (walls with grid lines, titles
// on the faces that face the viewer, overlays on the floor or the top, the
// surface), the cross-section command, and the drawing of contours, colour
// maps, surface cells and slice profiles.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/detail/zvplotstate.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"

namespace {

// A limit typed in the record, or the given value when the text is empty.
double Limit(const char* text, double otherwise) { return *text ? std::atof(text) : otherwise; }

// Ends of one axis with its log flag ready to be added to the style word. After a swap lo can be
// greater than hi, so code that takes a Range must not assume an order.
struct Range {
    double lo, hi;
    int logBit;
};

// The log bit is given only when both ends are positive, so a log flag on 0 to 10 quietly yields a
// linear axis. With swap set, 1 to 100 on a log axis comes back as lo 100, hi 1, logBit 0x80.
Range MakeRange(double lo, double hi, int logFlag, bool swap)
{
    Range r{lo, hi, (logFlag && lo > 0 && hi > 0) ? 0x80 : 0};
    if (swap) std::swap(r.lo, r.hi);
    return r;
}

}  // namespace

// ------------------------------------------------------------------ 2-D

void zvArrayW::Plot2D(int kind, bool framed)
{
    if (!Check()) return;
    zvArrayCfg& c = *cfg;
    SetDefaultCursor(1);
    // Pens and colours are members shared with the rest of the widget, and Plot3D calls this
    // method for its overlays while its own are set. They are put back at the end, so no return
    // may be added in between.
    const short pen0 = axisipen[0], pen1 = axisipen[1];
    const zvColour col0 = componentColour[0], col1 = componentColour[1];
    contourlabelspace = c.conProp.contourLabels ? c.conProp.contourlabelspace : 0;
    int axisColour;
    zvColour widgetColour, graphColour;
    bool widgetClear, graphClear;
    // Kind 0 draws contours, 2 a colour map and 5 slices; each has its own property block for
    // colours and transparency.
    if (kind == 0) {
        axisColour = c.conProp.axisColour;
        widgetColour = c.conProp.widgetColour;
        graphColour = c.conProp.graphColour;
        widgetClear = c.conProp.widgetIsTransparent;
        graphClear = c.conProp.graphIsTransparent;
    } else if (kind == 2) {
        axisColour = c.colMapProp.axisColour;
        widgetColour = c.colMapProp.widgetColour;
        graphColour = c.colMapProp.graphColour;
        widgetClear = c.colMapProp.widgetIsTransparent;
        graphClear = c.colMapProp.graphIsTransparent;
    } else {
        axisColour = c.sliceProp.axisColour;
        widgetColour = c.sliceProp.widgetColour;
        graphColour = c.sliceProp.graphColour;
        widgetClear = c.sliceProp.widgetIsTransparent;
        graphClear = c.sliceProp.graphIsTransparent;
    }
    axisipen[0] = axisipen[1] = short(axisColour);
    componentColour[0] = widgetColour;
    componentColour[1] = graphColour;
    OpenGraph((graphClear ? 0x800 : 0) + (widgetClear ? 0x400 : 0) + (framed ? 0 : 0x4));

    // An empty limit falls back to the first or last coordinate, not to the smallest or largest
    // one. Coordinates running from 5 down to 1 therefore give an axis with lo 5 and hi 1.
    const Range X = MakeRange(Limit(c.xmin, xData[ixLo]), Limit(c.xmax, xData[ixHi]), c.xlog, false);
    const Range Y = MakeRange(Limit(c.ymin, yData[iyLo]), Limit(c.ymax, yData[iyHi]), c.ylog, false);
    // The axes are set twice. This pass fixes the scales that the drawing below needs to turn data
    // into pixels; the pass after the drawing puts whatever the axes draw on top of the filled
    // areas.
    SetXAxis(X.lo, X.hi, -nxano, c.xlabel, X.logBit + 0x20, -1);
    SetYAxis(Y.lo, Y.hi, -nyano, c.ylabel, Y.logBit + 0x20, -1);
    zvAxisParams& v = axis[2];
    v.min = Limit(c.zmin, 0);
    v.max = Limit(c.zmax, 0);
    v.step = 0;
    v.title = "";
    // 0x400 and 0x800 mark a lower or upper limit that was left empty, in which case the 0 stored
    // above is only a placeholder. With zmin "2" and zmax empty, min is 2, max is 0 and the style
    // is 0x820.
    v.style = 0x20 + (*c.zmin ? 0 : 0x400) + (*c.zmax ? 0 : 0x800);
    v.defined = v.pending = 1;
    v.cursor = defaultCursor;
    zvAxisScale(*this, 2, false);

    if (kind == 0) {
        DoContour();
    } else if (kind == 5) {
        DoSlicePlot();
    } else {
        SetMapscheme(c.colMapProp.fillSchemeIdx, -1);
        ColourMap(data, xData, yData, ixLo, ixHi, iyLo, iyHi, c.colMapProp.nlevels, false);
    }
    SetXAxis(X.lo, X.hi, -nxano, c.xlabel, X.logBit + (framed ? 0 : 0x20), -1);
    SetYAxis(Y.lo, Y.hi, -nyano, c.ylabel, Y.logBit + (framed ? 0 : 0x20), -1);
    CloseGraph();
    axisipen[0] = pen0;
    axisipen[1] = pen1;
    componentColour[0] = col0;
    componentColour[1] = col1;
}

// ------------------------------------------------------------------ 3-D

void zvArrayW::CalcFaceShow()
{
    // Four projected box corners are enough, because P[1] is shared: P[0], P[3] and P[2] lie one
    // box edge away from it along x, y and z. The cross product of two such edges is the signed
    // area of a projected face: the sign tells which way the face is turned, the size how large it
    // appears.
    const zvProjection& p = zvCurrentProjection();
    int P[4][2];
    zvProjectPoint(p, x1, y2, z1, P[0][0], P[0][1]);
    zvProjectPoint(p, x2, y2, z1, P[1][0], P[1][1]);
    zvProjectPoint(p, x2, y2, z2, P[2][0], P[2][1]);
    zvProjectPoint(p, x2, y1, z1, P[3][0], P[3][1]);
    // The first factor is widened before each multiplication, so the products of pixel differences
    // are formed in 64 bits and do not overflow an int.
    const long long Axy =
        (long long)(P[0][0] - P[1][0]) * (P[3][1] - P[1][1]) - (long long)(P[3][0] - P[1][0]) * (P[0][1] - P[1][1]);
    const long long Axz =
        (long long)(P[0][0] - P[1][0]) * (P[2][1] - P[1][1]) - (long long)(P[2][0] - P[1][0]) * (P[0][1] - P[1][1]);
    const long long Azy =
        (long long)(P[1][0] - P[3][0]) * (P[2][1] - P[1][1]) - (long long)(P[1][1] - P[3][1]) * (P[2][0] - P[1][0]);
    // Bit 4 belongs to the xy face, 2 to the floor and 1 to the side. Plot3D reads them to choose
    // between z1 and z2, y1 and y2, x1 and x2. A face seen exactly edge-on has area 0 and leaves
    // its bit clear.
    boxEdgeBits = (Axy < 0 ? 4 : 0) + (Axz < 0 ? 2 : 0) + (Azy < 0 ? 1 : 0);
    boxEdgeMode = 1;
    // Of two faces that meet at an axis the one with the larger projected area carries the title,
    // where the text is squeezed least. A tie gives false, which sends titles to the floor or the
    // side wall.
    xyFaceOverFloor = std::llabs(Axy) > std::llabs(Axz);
    xyFaceOverSide = std::llabs(Axy) > std::llabs(Azy);
    sideOverFloor = std::llabs(Azy) > std::llabs(Axz);
}

// Works strictly from back to front, since later drawing covers earlier: walls, titles, floor
// overlays, surface, top overlays. Each overlay is a complete Plot2D on a selected face with its
// own open and close, so the graph is closed before the overlays and opened again for the surface.
void zvArrayW::Plot3D(int drawSurface)
{
    if (!Check()) return;
    zvArrayCfg& c = *cfg;
    const zvColour col0 = componentColour[0];
    const short pens[3] = {axisipen[0], axisipen[1], axisipen[2]};
    bool filled;
    if (c.type3d == ZV_MESH) {
        componentColour[0] = c.meshProp.widgetColour;
        filled = !c.meshProp.isTransparent;
    } else {
        componentColour[0] = c.gorProp.widgetColour;
        filled = !c.gorProp.widgetIsTransparent;
    }
    OpenGraph(0x73 + (filled ? 0 : 0x400));
    SetDefaultCursor(1);
    const int planes = c.type3d == ZV_GOURAUD ? c.gorProp.axisPlanesColour : c.meshProp.axisPlanesColour;
    axisipen[0] = axisipen[1] = axisipen[2] = short(planes);
    ViewPoint3D(c.thetax, c.thetay, c.thetaz);
    const bool gouraud = c.type3d == ZV_GOURAUD;
    const zvColour wall = gouraud ? c.gorProp.wallColour : c.meshProp.wallColour;
    const bool wallsFilled = gouraud ? !c.gorProp.wallsAreTransparent : !c.meshProp.areWallsTransparent;

    // Has to follow ViewPoint3D, because the face bits come from the current projection, and has
    // to precede the wall choice, which reads them.
    CalcFaceShow();
    const int B = boxEdgeBits;
    // For each direction the bits pick one of two opposite box faces as the wall, together with
    // the plane kind that goes with it. With B equal to 6 the floor lies at y2, the back wall at
    // z2 and the side wall at x1.
    const int floorY = (B & 2) ? y2 : y1, floorKind = (B & 2) ? 0 : 1;
    const int backZ = (B & 4) ? z2 : z1, backKind = (B & 4) ? 4 : 5;
    const int sideX = (B & 1) ? x2 : x1, sideKind = (B & 1) ? 2 : 3;

    // The whole index range is searched, even when typed x or y limits show less of it. A NaN
    // fails both comparisons and so does not affect the result.
    double vmin = 1e20, vmax = -1e20;
    for (int i = ixLo; i <= ixHi; ++i)
        for (int j = iyLo; j <= iyHi; ++j) {
            const double v = data[i][j];
            if (v < vmin) vmin = v;
            if (v > vmax) vmax = v;
        }
    const Range X = MakeRange(Limit(c.xmin, xData[ixLo]), Limit(c.xmax, xData[ixHi]), c.xlog, c.flipx);
    // In the box the values run upwards and the y coordinates run in depth. That is why the y
    // coordinates take zlog and flipz while the values take ylog and flipy.
    const Range Y = MakeRange(Limit(c.ymin, yData[iyLo]), Limit(c.ymax, yData[iyHi]), c.zlog, c.flipz);
    const Range V = MakeRange(Limit(c.zmin, vmin), Limit(c.zmax, vmax), c.ylog, c.flipy);
    // A negative step carries a wanted count instead of a width. The faces get 0.7 of the count
    // used in 2-D, so an nxano of 10 becomes -7.
    const double gx = -nxano * 0.7, gy = -nyano * 0.7, gz = -nzano * 0.7;

    // The three walls: fill, grid lines and the far edges.
    for (int wallNo = 0; wallNo < 3; ++wallNo) {
        // While a plane is selected, the 2-D calls and plotLeft to plotTop refer to that face.
        // Every selection in this loop is matched by the deselection at its end.
        if (wallNo == 0)
            SetProjectPlane(x1, floorY, z1, floorKind);
        else if (wallNo == 1)
            SetProjectPlane(x1, y1, backZ, backKind);
        else
            SetProjectPlane(sideX, y1, z1, sideKind);
        // The fill comes before the axis calls, otherwise it would cover the grid lines.
        if (wallsFilled) {
            SetFillStyleA(wall, -1, 5);
            FillRectangle(plotLeft, plotBottom, plotRight, plotTop);
        }
        if (wallNo == 0) {
            SetXAxis(X.lo, X.hi, gx, "", X.logBit + 0x340, -1);
            SetYAxis(Y.lo, Y.hi, gz, "", Y.logBit + 0x340, -1);
            SetXAxis(X.lo, X.hi, 0, "", X.logBit + 0x242, -1);
            SetYAxis(Y.lo, Y.hi, 0, "", Y.logBit + 0x241, -1);
        } else if (wallNo == 1) {
            SetXAxis(X.lo, X.hi, gx, "", X.logBit + 0x340, -1);
            SetYAxis(V.lo, V.hi, gy, "", V.logBit + 0x340, -1);
            SetXAxis(X.lo, X.hi, 0, "", X.logBit + 0x242, -1);
            SetYAxis(V.lo, V.hi, 0, "", V.logBit + 0x241, -1);
        } else {
            // On the side wall the depth runs horizontally, so the range of the y coordinates goes
            // to the x axis of the face.
            SetXAxis(Y.lo, Y.hi, gx, "", Y.logBit + 0x342, -1);
            SetYAxis(V.lo, V.hi, gy, "", V.logBit + 0x340, -1);
            SetXAxis(Y.lo, Y.hi, 0, "", Y.logBit + 0x240, -1);
            SetYAxis(V.lo, V.hi, 0, "", V.logBit + 0x241, -1);
        }
        DeselectProjectPlane();
    }

    // Titles, each on a face that faces the viewer, written in its direction.
    auto faceText = [this](bool on) {
        // Switching off restores the plain text style, so that later labels are not written along
        // the face.
        if (!on) {
            SetTextStyle(-1, 0, 0, 0);
            return;
        }
        // The direction depends on the face, so faceText(true) belongs after SetProjectPlane and
        // before the axis call that writes the title.
        int a = 0, b = 0;
        PlaneTextDirection(a, b);
        SetTextStyle(-1, 0, 0, a | b);
    };
    if (!xyFaceOverFloor) {
        SetProjectPlane(x1, floorY, z1, floorKind);
        faceText(true);
        SetXAxis(X.lo, X.hi, gx, c.xlabel, X.logBit + ((B & 4) ? 0 : 2), -1);
    } else {
        // The front face is the one opposite the back wall: with bit 4 set the wall is at z2 and
        // the title goes to z1.
        SetProjectPlane(x1, y1, (B & 4) ? z1 : z2, 5);
        faceText(true);
        SetXAxis(X.lo, X.hi, gx, c.xlabel, X.logBit + (B & 2), -1);
    }
    faceText(false);
    DeselectProjectPlane();
    if (!sideOverFloor) {
        SetProjectPlane(x1, floorY, z1, floorKind);
        faceText(true);
        SetYAxis(Y.lo, Y.hi, gz, c.ylabel, Y.logBit + ((B & 1) ? 0 : 1), -1);
    } else {
        // Here the title goes on the side opposite the side wall. Depth is horizontal on that
        // face, hence SetXAxis, whereas on the floor the same range uses SetYAxis.
        SetProjectPlane((B & 1) ? x1 : x2, y1, z1, 3);
        faceText(true);
        SetXAxis(Y.lo, Y.hi, gz, c.ylabel, Y.logBit + (B & 2), -1);
    }
    faceText(false);
    DeselectProjectPlane();
    if (!xyFaceOverSide) {
        SetProjectPlane(sideX, y1, z1, sideKind);
        faceText(true);
        SetYAxis(V.lo, V.hi, gy, c.zlabel, V.logBit + ((B & 4) ? 0 : 1), -1);
    } else {
        SetProjectPlane(x1, y1, (B & 4) ? z1 : z2, 5);
        faceText(true);
        SetYAxis(V.lo, V.hi, gy, c.zlabel, V.logBit + (B & 1), -1);
    }
    faceText(false);
    DeselectProjectPlane();
    CloseGraph();

    // Overlays on the floor.
    const bool mapBottom = c.isColourMapShown && c.colourMapPosition == 0;
    if (mapBottom) {
        SetProjectPlane(x1, floorY, z1, floorKind);
        Plot2D(2, false);
        DeselectProjectPlane();
    }
    if (c.isContourShown && c.contourPosition == 0) {
        const bool saved = c.conProp.graphIsTransparent;
        // An opaque contour graph would paint over the colour map drawn just before. The flag is
        // changed in the caller's record, so it is put back right after the plot.
        if (mapBottom) c.conProp.graphIsTransparent = true;
        SetProjectPlane(x1, floorY, z1, floorKind);
        Plot2D(0, false);
        c.conProp.graphIsTransparent = saved;
        DeselectProjectPlane();
    }

    // The surface, in the box's scales: x across, the values up, the y
    // coordinates in depth.  The data are drawn where the (possibly
    // inverted) axes put them; the array itself is never touched.
    CloseGraph();
    // The added 0x400 is the bit used above for a transparent widget; it keeps this second graph
    // from wiping out the walls and floor overlays.
    OpenGraph(0x473);
    SetAxisScale3D(X.lo, X.hi, 0, X.logBit);
    SetAxisScale3D(V.lo, V.hi, 1, V.logBit);
    SetAxisScale3D(Y.lo, Y.hi, 2, Y.logBit);
    if (drawSurface) {
        const int s = defaultCursor;
        // The log bits of the cursor must agree with the scales set above: yLog belongs to the
        // values and zLog to the y coordinates.
        xLog[s] = X.logBit;
        yLog[s] = V.logBit;
        zLog[s] = Y.logBit;
        if (gouraud) {
            DoGouraud();
        } else {
            const short savedPen = cursoripen[s];
            SetPenStyleA(20, c.meshProp.meshColour, 100, 1);
            cursoripen[s] = 20;
            // Slots 6 and 7 are the two fills that DoMeshOrGouraud chooses between according to
            // the side of the cell that is seen.
            SetFillStyleA(c.meshProp.topColour, 100, 6);
            SetFillStyleA(c.meshProp.bottomColour, 100, 7);
            DoMeshOrGouraud();
            cursoripen[s] = savedPen;
        }
    }
    CloseGraph();

    // Overlays on the top face.
    auto topFace = [&](bool contour) {
        // The box is completed in front of the surface: first the two upright edges of the side
        // opposite the side wall, then the outline of the face opposite the floor. That second
        // plane stays selected for the overlay.
        SetProjectPlane(sideX == x1 ? x2 : x1, y1, z1, 3);
        MoveTo(plotLeft, plotBottom);
        LineTo(plotLeft, plotTop);
        MoveTo(plotRight, plotBottom);
        LineTo(plotRight, plotTop);
        SetProjectPlane(x1, floorY == y1 ? y2 : y1, z1, floorKind == 0 ? 1 : 0);
        SelectPen(axisipen[0]);
        MoveTo(plotLeft, plotBottom);
        LineTo(plotRight, plotBottom);
        LineTo(plotRight, plotTop);
        LineTo(plotLeft, plotTop);
        LineTo(plotLeft, plotBottom);
        if (contour) {
            const bool saved = c.conProp.graphIsTransparent;
            // The contour graph is forced transparent so that the surface, and a colour map on the
            // same face, stay visible beneath it.
            c.conProp.graphIsTransparent = true;
            Plot2D(0, false);
            c.conProp.graphIsTransparent = saved;
        } else {
            Plot2D(2, false);
        }
        DeselectProjectPlane();
    };
    // The colour map goes first; in the other order its filled cells would hide the contour lines.
    if (c.isColourMapShown && c.colourMapPosition == 2) topFace(false);
    if (c.isContourShown && c.contourPosition == 2) topFace(true);
    CloseGraph();
    for (int k = 0; k < 3; ++k) axisipen[k] = pens[k];
    componentColour[0] = col0;
}

// ---------------------------------------------------------- cross-sections

void zvArrayW::CmPlotSection(double position, int direction, bool topLevel)
{
    // A non-zero direction holds x fixed and runs along y, so k is then an x index; otherwise it
    // is a y index.
    const bool vertical = direction != 0;
    const int k = vertical ? GetXDataIndex(position) : GetYDataIndex(position);
    if (k == -1 || !data) {
        zrMessageBox("Position out of range", wxMessageBoxCaptionStr, wxOK | wxCENTRE, nullptr);
        return;
    }
    char title[80];
    std::snprintf(title, sizeof title,
                  vertical ? "vertical cross-section plot: x = %-5.7g" : "horizontal cross-section plot: y = %-5.7g",
                  position);
    wxWindow* parent = topLevel ? wxTheApp->GetTopWindow() : errorParent;
    if (vertical) {
        auto* chart = new zvChart(parent, title, iyLo, iyHi, 0, 0);
        chart->SetXData(yData, yTitle, 0);
        // Data are indexed x first, so a section at fixed x is already one contiguous row and can
        // be passed as it stands. A section at fixed y has to be gathered element by element.
        chart->SetYData(data[k], zTitle, 0);
        chart->Plot(false);
    } else {
        auto* chart = new zvChart(parent, title, ixLo, ixHi, 0, 0);
        // The row is indexed from ixLo to ixHi like xData, not from 0, and has to be released with
        // the same bounds.
        float* row = farray1D(ixLo, ixHi);
        if (row) {
            for (int i = ixLo; i <= ixHi; ++i) row[i] = data[i][k];
            chart->SetYData(row, zTitle, 0);
            free_farray1D(row, ixLo, ixHi);
        }
        chart->SetXData(xData, xTitle, 0);
        chart->Plot(false);
    }
}

// ------------------------------------------------- contours and colour maps

void zvArrayW::DoContour()
{
    // Slot 20 is a scratch pen lent to the default cursor while the lines are drawn; the cursor's
    // own pen number is put back afterwards.
    const int s = defaultCursor;
    const short saved = cursoripen[s];
    SetPenStyleA(20, cfg->conProp.penColour, 100, 1);
    cursoripen[s] = 20;
    Contour(data, xData, yData, ixLo, ixHi, iyLo, iyHi, cfg->conProp.interval);
    cursoripen[s] = saved;
}

// Draws into the open graph with the scales already in force; it sets no axes itself.
void zvArrayW::DoColourMap()
{
    SetMapscheme(cfg->colMapProp.fillSchemeIdx, -1);
    ColourMap(data, xData, yData, ixLo, ixHi, iyLo, iyHi, cfg->colMapProp.nlevels, false);
}

// ----------------------------------------------------------------- surfaces

void zvArrayW::DoMesh()
{
    // Takes the same steps as the mesh branch of Plot3D, for a caller that has already set the
    // viewpoint and the three box scales.
    const int s = defaultCursor;
    const short saved = cursoripen[s];
    SetPenStyleA(20, cfg->meshProp.meshColour, 100, 1);
    cursoripen[s] = 20;
    SetFillStyleA(cfg->meshProp.topColour, 100, 6);
    SetFillStyleA(cfg->meshProp.bottomColour, 100, 7);
    DoMeshOrGouraud();
    cursoripen[s] = saved;
}

// Prepares a table of 256 fills and the light direction, then leaves the drawing to
// DoMeshOrGouraud. The table occupies slots 6 to 261, with slot 6 at scheme position 0.0 and slot
// 261 at 1.0, and the shading there indexes it by the same offset.
void zvArrayW::DoGouraud()
{
    const int s = defaultCursor;
    const short saved = cursoripen[s];
    SelectPen(-1);
    SetPenStyle(20, 0, 106, 0);
    SelectPen(20);
    cursoripen[s] = 20;
    mapscheme = cfg->gorProp.fillSchemeIdx;
    zvMapScheme& scheme = zvGetMapScheme(cfg->gorProp.fillSchemeIdx);
    for (int k = 0; k < 256; ++k) SetFillStyleA(scheme.GetColour(float(k) / 255.0f), 100, 6 + k);
    // The shading divides by the length of the surface normal only, so these components should
    // form a unit vector. With (0, 0, 2) a cell facing the light gets g = 2 and a shade of 1.5,
    // which is cut to 1.
    lightDir[0] = cfg->gorProp.lightDirX;
    lightDir[1] = cfg->gorProp.lightDirY;
    lightDir[2] = cfg->gorProp.lightDirZ;
    DoMeshOrGouraud();
    cursoripen[s] = saved;
}

// Shared by both surface types. The caller must have set the projection, the box scales, the
// cursor's pen and the fills from slot 6 on, and for shading lightDir as well.
void zvArrayW::DoMeshOrGouraud()
{
    if (!data || !xData || !yData) return;
    const int s = defaultCursor;
    const int nx = std::abs(ixHi - ixLo + 1), ny = std::abs(iyHi - iyLo + 1);
    const int xs = cfg->xskip > 0 ? cfg->xskip : 1, ys = cfg->yskip > 0 ? cfg->yskip : 1;
    // Only whole cells are drawn: 11 samples with a skip of 3 give (11 - 1) / 3 = 3 cells, and one
    // sample is left over at the end away from the starting corner.
    const int cx = (nx - 1) / xs, cy = (ny - 1) / ys;
    if (cx < 1 || cy < 1) return;
    // A cell outline has 2 * xs + 2 * ys + 1 points and pts holds 40. Skips of 9 and 9 need 37 and
    // pass; 10 and 10 need 41 and are refused.
    if (2 * xs + 2 * ys + 1 > 40) {
        zvError("mesh square too large", errorParent);
        return;
    }
    // Cells are drawn from the deepest corner of the data outwards, so that
    // nearer cells cover farther ones.  The corner is found where the axes
    // put the data (inverted axes or decreasing coordinates included).
    int deepest = -1, bestDepth = 0;
    for (int t = 0; t < 4; ++t) {
        // The four values of t walk round the grid: (0, 0), (nx-1, 0), (nx-1, ny-1), (0, ny-1).
        const int p = (t == 1 || t == 2) ? nx - 1 : 0, q = (t >= 2) ? ny - 1 : 0;
        MoveDraw3D(xData[ixLo + p], 0, yData[iyLo + q], s, 0, true);
        // Depth is measured at half the box height, so that the data values at the corners have no
        // influence on the drawing order.
        const int depth = zvProjectDepth(zvCurrentProjection(), curX[s], (y1 + y2) / 2, curZ[s]);
        if (deepest < 0 || depth > bestDepth) {
            deepest = t;
            bestDepth = depth;
        }
    }
    const int dx = (deepest == 1 || deepest == 2) ? -xs : xs, dy = deepest >= 2 ? -ys : ys;
    // The start index is the lower corner of the first cell even when walking downwards. For 11
    // samples and a skip of 3 it is 7, giving the cells 7-10, 4-7 and 1-4.
    const int i0 = dx < 0 ? nx - xs - 1 : 0, j0 = dy < 0 ? ny - ys - 1 : 0;
    const bool gouraud = cfg->type3d == ZV_GOURAUD;
    SelectPen(cursoripen[s]);
    zvPlotState().lastPenCursor = s;
    int lastFill = -1;
    int pts[80];
    double corner[5][3];
    for (int r = 0; r < cy; ++r) {
        const int j = j0 + r * dy;
        for (int cc = 0; cc < cx; ++cc) {
            const int i = i0 + cc * dx;
            int n = 0, nc = 0;
            bool visible = false;
            auto add = [&](int p, int q, bool isCorner) {
                MoveDraw3D(xData[ixLo + p], data[ixLo + p][iyLo + q], yData[iyLo + q], s, 0, true);
                // One outline point inside the vertical clip range is enough to keep the whole
                // cell.
                if (curY[s] > clipYLo && curY[s] < clipYHi) visible = true;
                int X, Y, D;
                zvLastProjectedPoint(X, Y, D);
                pts[2 * n] = X;
                pts[2 * n + 1] = Y;
                ++n;
                // With a skip above 1 the outline also follows the samples between corners, but
                // only the corners, with their depth, are kept for the normals.
                if (isCorner) {
                    corner[nc][0] = X;
                    corner[nc][1] = Y;
                    corner[nc][2] = D;
                    ++nc;
                }
            };
            // The outline runs up in x, up in y, back in x and back in y, ending on its first
            // point. That gives five corner entries, so the fourth edge can be formed like the
            // others. The sense of rotation is the same whichever way the cells are traversed,
            // which the sign test for the fill relies on.
            add(i, j, true);
            for (int k = 1; k <= xs; ++k) add(i + k, j, k == xs);
            for (int k = 1; k <= ys; ++k) add(i + xs, j + k, k == ys);
            for (int k = 1; k <= xs; ++k) add(i + xs - k, j + ys, k == xs);
            for (int k = 1; k <= ys; ++k) add(i, j + ys - k, k == ys);
            double e[4][3];
            for (int k = 0; k < 4; ++k)
                for (int m = 0; m < 3; ++m) e[k][m] = float(corner[k + 1][m] - corner[k][m]);
            auto cross = [](const double* a, const double* b, double* out) {
                out[0] = double(float(a[1] * b[2] - a[2] * b[1]));
                out[1] = double(float(a[2] * b[0] - a[0] * b[2]));
                out[2] = double(float(a[0] * b[1] - a[1] * b[0]));
            };
            // The four corners need not lie in one plane, so normals are taken at two opposite
            // corners and added.
            double n1[3], n2[3];
            cross(e[0], e[1], n1);
            cross(e[2], e[3], n2);
            int fill;
            if (gouraud) {
                const double N[3] = {n1[0] + n2[0], n1[1] + n2[1], n1[2] + n2[2]};
                const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
                // A cell whose normal vanishes gets g = 0, hence a shade of 0.5 and fill 6 + 127 =
                // 133, instead of a division by zero.
                const double g = len == 0 ? 0 : (N[0] * lightDir[0] + N[1] * lightDir[1] + N[2] * lightDir[2]) / len;
                double shade = (g + 1) / 2;
                if (shade < 0) shade = 0;
                if (shade > 1) shade = 1;
                fill = 6 + int(255 * shade);
                SelectFill(fill);
            } else {
                // The depth component of the summed normal tells which side of the cell faces the
                // viewer: negative takes the top colour, otherwise the bottom colour.
                fill = n1[2] + n2[2] < 0 ? 6 : 7;
                if (fill != lastFill) SelectFill(fill);
            }
            lastFill = fill;
            if (visible || !clipToPlot) PolygonW(n, pts);
        }
    }
}

// ------------------------------------------------------------ slice plots

void zvArrayW::DoSlicePlot()
{
    if (!data || !xData || !yData) return;
    // Every slice is a filled profile: each sample starts at its grid position and is shifted in
    // direction theta by an amount proportional to its value.
    const zvSlicePlotProperties& P = cfg->sliceProp;
    const int s = defaultCursor;
    SetPenStyle(20, 1, 106, 0);
    SelectPen(20);
    SetFillStyleA(P.sliceColour, -1, 5);
    // Degrees become radians, so 90 gives about 1.5708. The sine is added to a pixel row, and rows
    // grow downwards, so with a positive scale 90 degrees moves positive values down.
    const double theta = P.theta / 360 * 2 * 3.14159265358979;
    double xlo = Limit(cfg->xmin, xData[ixLo]), xhi = Limit(cfg->xmax, xData[ixHi]);
    double ylo = Limit(cfg->ymin, yData[iyLo]), yhi = Limit(cfg->ymax, yData[iyHi]);
    if (xlo > xhi) std::swap(xlo, xhi);
    if (ylo > yhi) std::swap(ylo, yhi);
    // Both ends move inwards to the first sample inside the limits. Coordinates 0 to 5 with limits
    // 2 to 4 keep three samples; limits that fall between two samples make the ends cross, and
    // nothing is drawn.
    int i1 = ixLo, i2 = ixHi, j1 = iyLo, j2 = iyHi;
    while (i1 <= ixHi && xData[i1] < xlo) ++i1;
    while (i2 >= ixLo && xData[i2] > xhi) --i2;
    while (j1 <= iyHi && yData[j1] < ylo) ++j1;
    while (j2 >= iyLo && yData[j2] > yhi) --j2;
    if (i1 > i2 || j1 > j2) return;
    double fmax = 0;
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j)
            if (std::fabs(data[i][j]) > fmax) fmax = std::fabs(data[i][j]);
    // The values are divided by fmax below, so data that are zero throughout the shown part draw
    // nothing.
    if (!(fmax > 0)) return;
    const bool rows = P.doRows != 0;
    // With rows set there is one slice per y index, running along x; otherwise one per x index,
    // running along y. The s bounds count slices, the r bounds samples within a slice.
    const int sLo = rows ? j1 : i1, sHi = rows ? j2 : i2, rLo = rows ? i1 : j1, rHi = rows ? i2 : j2;
    // With a single sample along an axis there is no spacing there.
    const int sx = ixLo + 1 <= ixHi ? CalcIX(xData[ixLo + 1], s) - CalcIX(xData[ixLo], s) : 0;
    const int sy = iyLo + 1 <= iyHi ? CalcIY(yData[iyLo + 1], s) - CalcIY(yData[iyLo], s) : 0;
    // This is the shift in pixels of the largest value. Sample spacings of 12 and -8 pixels with a
    // dispmt of 2 give 24.
    const double scale = double(sx > sy ? sx : sy) * P.dispmt;
    const int runLength = rHi - rLo + 1;
    std::vector<int> profile(size_t(2 * runLength));
    // Room for 50 points: up to 48 from the profile and one base point at each end.
    int piece[100];
    // The last slice first: a later one covers an earlier one.
    for (int sl = sHi; sl >= sLo; --sl) {
        for (int k = 0; k < runLength; ++k) {
            const int i = rows ? rLo + k : sl, j = rows ? sl : rLo + k;
            const int bx = CalcIX(xData[i], s), by = CalcIY(yData[j], s);
            const double v = data[i][j] / fmax;
            int px = bx + int(v * std::cos(theta) * scale), py = by + int(v * std::sin(theta) * scale);
            // Shifted points are held inside the plot area, so a large displacement flattens at
            // the border.
            if (px < plotLeft) px = plotLeft;
            if (px > plotRight) px = plotRight;
            if (py < plotTop) py = plotTop;
            if (py > plotBottom) py = plotBottom;
            profile[size_t(2 * k)] = px;
            profile[size_t(2 * k + 1)] = py;
        }
        auto base = [&](int k, int& bx, int& by) {
            const int i = rows ? rLo + k : sl, j = rows ? sl : rLo + k;
            bx = CalcIX(xData[i], s);
            by = CalcIY(yData[j], s);
        };
        SelectFill(5);
        for (int start = 0; start < runLength;) {
            // A long slice is filled in pieces that share their boundary sample, which leaves no
            // gap. 100 samples give 0-47, 47-94 and 94-99.
            const int last = start + 47 < runLength - 1 ? start + 47 : runLength - 1;
            int n = 0;
            base(start, piece[0], piece[1]);
            ++n;
            for (int k = start; k <= last; ++k) {
                piece[2 * n] = profile[size_t(2 * k)];
                piece[2 * n + 1] = profile[size_t(2 * k + 1)];
                ++n;
            }
            base(last, piece[2 * n], piece[2 * n + 1]);
            ++n;
            PolygonW(n, piece);
            // Needed to end the loop: start is set to last, which does not go beyond the final
            // sample.
            if (last == runLength - 1) break;
            start = last;
        }
        int fx, fy, lx, ly;
        base(0, fx, fy);
        base(runLength - 1, lx, ly);
        // The outline is drawn in one go after all pieces, from the first base point along the
        // profile and back along the base line. Slot 20 is then reset, because the next slice is
        // filled with it.
        SetPenStyleA(20, P.penColour, 100, 1);
        SelectPen(20);
        MoveToW(fx, fy);
        for (int k = 0; k < runLength; ++k) LineToW(profile[size_t(2 * k)], profile[size_t(2 * k + 1)]);
        LineToW(lx, ly);
        LineToW(fx, fy);
        SetPenStyle(20, 1, 106, 0);
        SelectPen(20);
    }
}
