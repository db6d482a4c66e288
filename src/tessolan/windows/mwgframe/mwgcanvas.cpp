/*
 * Shows a waveguide cross-section as a chart on a scrolling canvas and turns mouse, menu and key
 * input into changes of its shapes. A left press clones the shape under the pointer, each motion
 * rebuilds the shape from that clone plus the whole offset, and the release keeps the clone for a
 * one-step undo. Inserting, cloning and deleting shapes go out as command text under the node's
 * name, while drags, hole edits and dialogs change the guide directly and then call Announce.
 * RebuildView prepares the guide and redraws the chart; handles, hole markers and the drag outline
 * are painted over it by DrawTempObjects.
 */
#include "tessolan/windows/mwgframe/mwgcanvas.h"
#include "tessolan/windows/mwgframe/mwgeditdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>

#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrnodeobj.h"
#include "zrcore/zentavis/zvwidget.h"

// The entries follow a rising arrow angle in steps of about 22.5 degrees, starting at the vertical
// arrow, with the horizontal one at index 4. ResizeCursorIndex turns a cursor by adding steps to
// an index, so the order must stay as it is.
const char* const mwgResizeCursorNames[8] = {"IDC_WGdouble_arrow_90",  "IDC_WGdouble_arrow_117",
                                             "IDC_WGdouble_arrow_135", "IDC_WGdouble_arrow_153",
                                             "IDC_WGdouble_arrow_0",   "IDC_WGdouble_arrow_27",
                                             "IDC_WGdouble_arrow_45",  "IDC_WGdouble_arrow_63"};

// Shared by every canvas. It switches both the snapping in SnapTo and the grid dots in
// DrawStructure.
bool MwgCanvas::snapToGrid = true;

// Gives 0 when the guide has no mode list or one that is not a wgEVlistImpl, since the cast then
// yields null. Callers pass the result on without checking for that case.
double wgGuideWavelength(WGuide& g)
{
    auto* list = dynamic_cast<wgEVlistImpl*>(g.getEVlist());
    return list ? list->GetSolverParms().lambda.GetValue() : 0.0;
}

Materbase* wgGuideMaterbase(WGuide& g) { return g.getEVlist() ? g.getEVlist()->GetMaterbase() : nullptr; }
// While this is set, the context menu goes to it instead of popping up, so code can inspect or
// drive the menu without waiting for a click.
std::function<void(MwgCanvas&, wxMenu&)> MwgCanvas::popupSeam;

namespace {

// Numbers in command text are written in the C locale whatever the toolkit set.
ZRString Int(int n)
{
    char b[24];
    std::snprintf(b, sizeof b, "%d", n);
    return ZRString(b);
}

// Sixteen significant digits print 0.1 as "0.1", where seventeen would give 0.10000000000000001.
// The very last bit of a click coordinate may get lost in the command text.
ZRString Real(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.16lg", v);
    return ZRString(b);
}

void ShowPendingError()
{
    if (zrerr()) zrerr().display(1);
}

// Guards the casts to MWGSimpleShape: the shapes it accepts hold their geometry in held, and a
// holey fibre does not.
bool IsSimple(const MWGShape& s)
{
    const int t = s.GetShapeType();
    return t == ZRSHAPE_RECTANGLE || t == ZRSHAPE_ELLIPSE || t == ZRSHAPE_POLYGON;
}

// The override list counts from 1, and so does the position handed back. The position is written
// only on a match, so callers must look at the returned pointer before using it.
MWGHoleOverride* FindOverrideOf(MWGHoleyFibre& f, int hole, int* position = nullptr)
{
    for (int i = 1; i <= f.holeoverrides.size(); ++i)
        if (f.holeoverrides[i]->holeindex == hole) {
            if (position) *position = i;
            return f.holeoverrides[i];
        }
    return nullptr;
}

// Looks at the radius and the offsets only. An override that removes its hole can still count as
// empty here, so callers must settle holeremoved themselves before they delete on this answer.
bool OverrideIsEmpty(const MWGHoleOverride& o)
{
    return o.holeradius.GetValue() == 0 && o.holeoffsetx.GetValue() == 0 && o.holeoffsety.GetValue() == 0;
}

// The list holds plain pointers, so the override is deleted before its slot is taken out. Pointers
// to it and positions behind it are stale afterwards.
void DeleteOverrideAt(MWGHoleyFibre& f, int position)
{
    delete f.holeoverrides[position];
    f.holeoverrides.erase(position);
}

// Returns the outline of sub-shape 1 in guide coordinates, ready for ToDev, or an empty vector
// when the shape gives none. The array's own bounds are used, so its first index does not matter.
std::vector<PointT<double>> Outline(const MWGShape& s)
{
    Array1d<PointT<double>> o;
    std::vector<PointT<double>> pts;
    if (!s.GetSubShapeOutline(1, o, 120)) return pts;
    for (int k = o.get_lbd(); k <= o.get_ubd() && o.get_dim() > 0; ++k) pts.push_back(o[k]);
    return pts;
}

}  // namespace

// ---------------------------------------------------------------- construction

wxBEGIN_EVENT_TABLE(MwgCanvas, uiCanvas) EVT_MENU(wxID_ANY, MwgCanvas::OnCanvasMenu) wxEND_EVENT_TABLE()

    MwgCanvas::MwgCanvas(wxWindow* parent, MWGuide* g, const ZRString* matFile, zrNodeObject* src, const char* t,
                         const zvColour* low, const zvColour* high, const char* xName, const char* yName,
                         bool holey, zrNameSpace* ns)
    : uiCanvas(parent, wxDefaultPosition, wxDefaultSize, 0, false),
      title(t ? t : ""),
      guide(g),
      outlinePen(*wxBLACK, 1, wxPENSTYLE_SOLID),
      penColour(*wxBLACK),
      allowHoley(holey),
      source(src),
      materialFile(matFile),
      axisLabels(new char[1000]()),
      lowColour(low ? *low : wgLowIndexColour),
      highColour(high ? *high : wgHighIndexColour),
      nameSpace(ns)
{
    zvZentavisW& w = chart.widget;
    w.devWidth = w.devRight = w.worldWidth = 50000;
    w.devHeight = w.devBottom = w.worldHeight = 40000;
    setBackgroundColour(*wxWHITE);
    EnableScrollBars(true, true);
    setDoubleBuffered(false);
    // The cross-section to scale: a micrometre spans as many pixels across
    // as up, the guide centred with a margin at any window size.
    setKeepAspect(true);
    const char* names[2] = {xName ? xName : "x", yName ? yName : "y"};
    const char* formats[4] = {"%s-size (um)", "%s-posn (um)", "n%sHint", "%s-alignment"};
    // The label block is ten slots of 100 characters: four formats for two axes, then the two bare
    // axis names from offset 800. The y position label, for example, is format 1 and axis 1, so it
    // starts at 200 + 100 = 300. getAxisLabel and the shape dialog rely on these offsets. Longer
    // names are cut to fit their slot.
    for (int f = 0; f < 4; ++f)
        for (int a = 0; a < 2; ++a) std::snprintf(axisLabels.get() + 200 * f + 100 * a, 100, formats[f], names[a]);
    for (int a = 0; a < 2; ++a) std::snprintf(axisLabels.get() + 800 + 100 * a, 100, "%s", names[a]);
    // Comes last because it needs the guide, the chart sizes and the colours set up above.
    RebuildView(true);
}

MwgCanvas::~MwgCanvas()
{
    // The chart is a member: the layers must let go of it first.
    ClearObjects();
}

// The prefix of each command this canvas sends. With cdevSuffix set, the commands address the
// node's cdev member instead of the node itself.
ZRString MwgCanvas::GetTargetName() const
{
    ZRString name = GetCmdName(source);
    if (cdevSuffix) name = name + ".cdev";
    return name;
}

// Does nothing when the application has no command object. Errors of the command stay pending, and
// the calling handler shows them through ShowPendingError.
void MwgCanvas::RunCommand(const ZRString& text)
{
    if (ZRCommandBase* cmd = zrGetAppServices().commandObject) cmd->Execute(text.Chars());
}

// Tells the node's listeners that the model changed. A pending error suppresses the event, so
// callers should not leave a harmless error behind before they get here.
void MwgCanvas::Announce()
{
    if (!zrerr() && source) RaisePropChanged(source->getEventNode());
}

// ---------------------------------------------------------------- drawing

void MwgCanvas::RebuildView(bool refresh)
{
    if (!guide) return;
    guide->Prepare(true, 0);
    // The chart is about to be redrawn and added again, so the layers drop it first. Without this
    // each rebuild would add the same chart object once more.
    ClearObjects();
    AddLayer(2);
    // The canvas's own selection machinery would pick up the chart.
    getLayer(1).setLayerEditor(nullptr);
    setActiveLayer(1);
    // The rectangle runs from (0, height) to (width, 0), so y1 is the top and y2 the bottom.
    // DrawStructure unpacks it in that sense: a guide 10 wide and 6 high gives x from 0 to 10 and
    // y from 0 to 6.
    const RectT<double> r(0, guide->height.GetValue(), guide->width.GetValue(), 0);
    DrawStructure(chart.widget, false, r);
    chart.rect = r;
    AddObject(&chart, 1, false);
    // A guide of a new size opens fitted; the same size keeps the user's zoom.
    SetContainerRect(r, 0.05, 0.05);
    if (refresh) {
        Invalidate();
        RefreshNow(true, nullptr);
        Refresh(false);
    }
}

// Draws the guide into any chart widget, not just the canvas's own. gridDots starts again from
// zero and counts the dots drawn in this call, so it stays 0 when the grid is off or too fine.
void MwgCanvas::DrawStructure(zvZentavisW& w, bool plainFill, const RectT<double>& r)
{
    gridDots = 0;
    w.Clear();
    w.componentColour[0] = zvColour(int(0xff000000u));
    w.componentColour[1] = zvColour(int(0xff000000u));
    w.SetBorders(0, 0, 0, 0);
    w.OpenGraph(12);
    const double x0 = r.x1, x1 = r.x2, y0 = r.y2, y1 = r.y1;
    w.SetXAxis(x0, x1, 0, "", 32, -1);
    w.SetYAxis(y0, y1, 0, "", 32, -1);
    if (!zrerr() && guide) {
        guide->Prepare(wgGuideWavelength(*guide), wgGuideMaterbase(*guide));
        // Errors 507 and 503 stay pending; any other failure of Prepare is dropped. The structure
        // is drawn in either case.
        if (zrerr() && int(zrerr()) != 507 && int(zrerr()) != 503) zrerr().reset();
        DrawWGStructure(guide, &w, x0, y0, x1, y1, 0, plainFill ? 3 : 1, -1);
        const double W = x1 - x0, H = y1 - y0;
        if (snapToGrid && W != 0 && H != 0) {
            const double sx = guide->snapX, sy = guide->snapY;
            const double fx = sx / std::fabs(W), fy = sy / std::fabs(H);
            // The spacing must lie between a thousandth of the guide's extent and the whole of it,
            // on both axes. A zero spacing fails here, which matters because the loops below would
            // never end with it. The lower limit also keeps the dots below 1000 per axis. A width
            // of 10 with a spacing of 0.005 gives 0.0005 and draws none.
            if (fx >= 0.001 && fx <= 1 && fy >= 0.001 && fy <= 1) {
                w.SelectPen(1);
                // Only interior grid points get a dot: with a width of 10 and a spacing of 1, i
                // runs from 1 to 9 and both borders stay free.
                for (int i = 1; x0 + i * sx < x1; ++i)
                    for (int j = 1; y0 + j * sy < y1; ++j) {
                        w.Move(x0 + i * sx, y0 + j * sy, w.defaultCursor);
                        w.PutPixelW(1);
                        ++gridDots;
                    }
            }
        }
    }
    w.End();
}

// Painted over the finished chart, so selection, markers and the drag outline can change with a
// plain Refresh and need no RebuildView.
void MwgCanvas::DrawTempObjects(wxDC* dc, bool withSelection)
{
    uiCanvas::DrawTempObjects(dc, withSelection);
    if (!dc || !dc->IsOk() || !guide) return;
    DrawRemovedHoleMarkers(*dc);
    DrawSelectionHandles(*dc);
    for (int i = 1; i <= guide->nShapes(); ++i)
        if (auto* f = dynamic_cast<MWGHoleyFibre*>(guide->GetShape(i))) DrawCurrentHoleMarker(*dc, *f);
    if (bandOutline.size() >= 2) {
        std::vector<wxPoint> pts;
        pts.reserve(bandOutline.size());
        for (const PointT<double>& p : bandOutline) pts.push_back(ToDev(p.x, p.y));
        // Outline's points become a closed line by repeating the first one at the end, because
        // DrawLines does not join the ends.
        pts.push_back(pts.front());
        dc->SetPen(outlinePen);
        dc->SetBrush(*wxTRANSPARENT_BRUSH);
        dc->DrawLines(int(pts.size()), pts.data());
    }
}

// Marks each selected shape with squares of 8 pixels, whatever the zoom. An ellipse gets them at
// the ends of its two axes, a holey fibre at its centre, and other shapes at their outline points.
void MwgCanvas::DrawSelectionHandles(wxDC& dc)
{
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    for (int i = guide->nShapes(); i >= 1; --i) {
        MWGShape& s = *guide->GetShape(i);
        if (!s.selected) continue;
        std::vector<PointT<double>> pts;
        if (s.GetShapeType() == ZRSHAPE_ELLIPSE) {
            double w = 0, h = 0;
            s.getSize(w, h);
            for (const PointT<double>& q : {PointT<double>(-w / 2, 0), PointT<double>(w / 2, 0),
                                            PointT<double>(0, -h / 2), PointT<double>(0, h / 2)})
                pts.push_back(s.placement.ToAbs(q));
        } else if (s.GetShapeType() == MWGHoleyFibre::SHAPE_TYPE) {
            // The placement's own position serves as the one handle, which fits HitHandle: a fibre
            // can be moved but not resized.
            pts.push_back(PointT<double>(s.placement.x.GetValue(), s.placement.y.GetValue()));
        } else {
            pts = Outline(s);
        }
        for (const PointT<double>& p : pts) {
            const wxPoint d = ToDev(p.x, p.y);
            dc.DrawRectangle(d.x - 4, d.y - 4, 8, 8);
        }
    }
}

void MwgCanvas::DrawRemovedHoleMarkers(wxDC& dc)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    for (int i = 1; i <= guide->nShapes(); ++i) {
        auto* f = dynamic_cast<MWGHoleyFibre*>(guide->GetShape(i));
        if (!f) continue;
        for (int k = 1; k <= f->holeoverrides.size(); ++k) {
            const MWGHoleOverride& o = *f->holeoverrides[k];
            if (!o.holeremoved) continue;
            PointT<double> c;
            if (!f->GetHoleCentrePosition(o.holeindex, c)) {
                // A hole index the fibre cannot place raises an error. It is cleared and the
                // marker skipped, as an error left over from painting would silence Announce and
                // keep right clicks from opening the menu.
                zrerr().reset();
                continue;
            }
            const wxPoint d = ToDev(c.x + o.holeoffsetx.GetValue(), c.y + o.holeoffsety.GetValue());
            dc.DrawCircle(d, 4);
        }
    }
}

void MwgCanvas::DrawCurrentHoleMarker(wxDC& dc, const MWGHoleyFibre& f)
{
    const int m = f.selectedSubShape;
    // Sub-shape 1 is not a hole, so hole k is sub-shape k + 1, and a hollow core wall takes the
    // last number. With 8 sub-shapes and a wall, last is 7 and the holes are 1 to 6.
    const int last = f.GetNumSubShapes() - (f.hollowcorewallthickness.GetValue() > 0 ? 1 : 0);
    if (m < 2 || m > last) return;
    PointT<double> c;
    if (!f.GetHoleCentrePosition(m - 1, c)) {
        zrerr().reset();
        return;
    }
    // GetHoleCentrePosition is given the hole's index only, so a shifted hole needs the offsets of
    // its override added for the marker to sit on it.
    if (const MWGHoleOverride* o = f.FindOverride(m - 1)) {
        c.x += o->holeoffsetx.GetValue();
        c.y += o->holeoffsety.GetValue();
    }
    const wxPoint d = ToDev(c.x, c.y);
    dc.SetPen(*wxRED_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(d.x - 3, d.y - 3, 6, 6);
}

// ---------------------------------------------------------------- drag machinery

int MwgCanvas::HitHandle(const MWGShape& s, const PointT<double>& p, double tx, double ty)
{
    // The test runs in the shape's own frame, so rotation needs no special case. For rectangles
    // and ellipses the result is a sum of bits: 1 for x-min, 2 for x-max, 4 for y-min, 8 for
    // y-max. For polygons it is a vertex number from 1. In both cases 0 means that the whole shape
    // moves.
    const PointT<double> q = s.placement.ToObj(p);
    switch (s.GetShapeType()) {
    case ZRSHAPE_RECTANGLE:
    case ZRSHAPE_ELLIPSE: {
        double w = 0, h = 0;
        s.getSize(w, h);
        // With a width of 4 and a tolerance of 0.4, a point at x = -1.7 lies 0.3 from the low edge
        // and hits it. If it is also close to the low y edge, the result is 1 + 4 = 5.
        const bool xmin = std::fabs(q.x + w / 2) <= tx, xmax = std::fabs(q.x - w / 2) <= tx;
        const bool ymin = std::fabs(q.y + h / 2) <= ty, ymax = std::fabs(q.y - h / 2) <= ty;
        if (xmin && ymin) return 5;
        if (xmin && ymax) return 9;
        if (xmax && ymin) return 6;
        if (xmax && ymax) return 10;
        if (xmin) return 1;
        if (ymin) return 4;
        if (ymax && !xmax) return 8;
        if (xmax) return 2;
        return 0;
    }
    case ZRSHAPE_POLYGON: {
        const auto& poly = static_cast<const ZRPolygon&>(static_cast<const MWGSimpleShape&>(s).held.GetShape());
        // Vertices are caught within a circle, compared by squares to save the root. Tolerances of
        // 0.3 and 0.4 give 0.25, a radius of 0.5. The nearest vertex wins, and the lower number on
        // a tie.
        const double limit = tx * tx + ty * ty;
        int best = 0;
        double bestD = 0;
        for (int k = 1; k <= poly.plist.size(); ++k) {
            const double dx = poly.plist[k].x.GetValue() - q.x, dy = poly.plist[k].y.GetValue() - q.y;
            const double d = dx * dx + dy * dy;
            if (d <= limit && (best == 0 || d < bestD)) {
                best = k;
                bestD = d;
            }
        }
        return best;
    }
    case MWGHoleyFibre::SHAPE_TYPE:
        return 0;
    default:
        CodeError("MwgCanvas::HitHandle: Unknown shape", "mwgcanvas", 0);
        return 0;
    }
}

namespace {

// A snapped coordinate takes the grid line at or below v + d, and only
// when that line lies in the direction of motion: a shape at 0.3 on a grid
// of 1 stays for +0.5, goes to 1 for +0.8 and to 0 for -0.2.
void SnapTo(double& v, double d, double s)
{
    // A spacing of zero or less turns snapping off for that axis, and also keeps the divisions
    // below from dividing by zero.
    if (!MwgCanvas::snapToGrid || s <= 0) {
        v += d;
        return;
    }
    // The grid line the pointer has passed in the direction it moves: the
    // coordinate stays put until the pointer crosses the next line, to the
    // left as to the right.
    if (d > 0) {
        const double t = std::floor((v + d) / s) * s;
        if (t > v) v = t;
    } else if (d < 0) {
        // From 1.4 with a spacing of 1, a motion of -0.5 gives ceil(0.9) = 1 and the value goes to
        // 1. A motion of -0.3 gives ceil(1.1) = 2, which is not below 1.4, so the value stays.
        const double t = std::ceil((v + d) / s) * s;
        if (t < v) v = t;
    }
}

}  // namespace

void MwgCanvas::SnapX(double& v, double d, const MWGuide& g) { SnapTo(v, d, g.snapX); }

void MwgCanvas::SnapY(double& v, double d, const MWGuide& g) { SnapTo(v, d, g.snapY); }

// Applies one offset in guide coordinates to the shape, with the handle read as HitHandle coded it
// for that type. It works from the shape's present state, so calling it again with a growing
// offset needs the press-time shape put back first.
void MwgCanvas::Deform(MWGShape& s, const PointT<double>& delta, int handle, const MWGuide& g)
{
    const int type = s.GetShapeType();
    if (type == MWGHoleyFibre::SHAPE_TYPE && handle != 0) {
        CodeError("MwgCanvas::Deform: Holey fibres cannot be deformed", "mwgcanvas", 0);
        return;
    }
    if (handle == 0) {
        double x = s.placement.x.GetValue(), y = s.placement.y.GetValue();
        const double x0 = x, y0 = y;
        SnapX(x, delta.x, g);
        SnapY(y, delta.y, g);
        // Move takes an offset, so the snapped position is turned back into a difference. The
        // shape's position lands on the grid, not the pointer.
        s.Move(x - x0, y - y0);
        return;
    }
    if (type == ZRSHAPE_RECTANGLE || type == ZRSHAPE_ELLIPSE) {
        // One axis at a time: x first, then y, so that a corner resizes both.
        for (int axis = 0; axis < 2; ++axis) {
            const int lowBit = axis == 0 ? 1 : 4, highBit = axis == 0 ? 2 : 8;
            if (!(handle & (lowBit | highBit))) continue;
            double w = 0, h = 0;
            s.getSize(w, h);
            const double size = axis == 0 ? w : h;
            const bool low = (handle & lowBit) != 0;
            const double e = (low ? -size : size) / 2;
            const PointT<double> E = axis == 0 ? PointT<double>(e, 0) : PointT<double>(0, e);
            // The middle of the dragged edge is snapped in guide coordinates, where the grid
            // lives, and then brought back into the shape's frame. Only the part along the current
            // axis is used, so pulling an edge sideways does not resize it.
            PointT<double> A = s.placement.ToAbs(E);
            SnapX(A.x, delta.x, g);
            SnapY(A.y, delta.y, g);
            const PointT<double> a = s.placement.ToObj(A);
            const double moved = axis == 0 ? a.x : a.y;
            const double c = moved - e;
            double newSize = 0;
            if (low) {
                // An edge may not reach or cross the opposite one. With a size of 4, pulling the
                // low edge by 4 or more skips this axis and keeps the old size, so the size stays
                // positive.
                if (!(c < size)) continue;
                // At a size of 4 the low edge sits at -2. Dragged to -3 it gives c = -1 and a new
                // size of 5, and the centre then moves by -0.5, which leaves the high edge where
                // it was.
                newSize = size - c;
            } else {
                if (!(size + c > 0)) continue;
                newSize = size + c;
            }
            // The opposite edge stays: the centre moves by half the edge's move.
            const PointT<double> from = s.placement.ToAbs(E);
            // Both edge points are taken before the size and position change. The move needs the
            // edge's travel under the old placement, and it is made in guide coordinates so that
            // it holds for a rotated shape.
            const PointT<double> to = s.placement.ToAbs(axis == 0 ? PointT<double>(moved, 0) : PointT<double>(0, moved));
            if (axis == 0)
                s.SetSize(newSize, h);
            else
                s.SetSize(w, newSize);
            s.Move((to.x - from.x) / 2, (to.y - from.y) / 2);
        }
        return;
    }
    if (type == ZRSHAPE_POLYGON) {
        auto& poly = static_cast<ZRPolygon&>(static_cast<MWGSimpleShape&>(s).held.GetShape());
        // The handle is a vertex number counted from 1, so one outside the list is ignored rather
        // than used as an index.
        if (handle < 1 || handle > poly.plist.size()) return;
        PointT<double> A =
            s.placement.ToAbs(PointT<double>(poly.plist[handle].x.GetValue(), poly.plist[handle].y.GetValue()));
        SnapX(A.x, delta.x, g);
        SnapY(A.y, delta.y, g);
        const PointT<double> a = s.placement.ToObj(A);
        poly.plist[handle].x = a.x;
        poly.plist[handle].y = a.y;
        return;
    }
    CodeError("MwgCanvas::Deform: Unknown shape", "mwgcanvas", 0);
}

// Overwrites the target in place, so pointers to it, in the guide and in the drag state, stay
// valid. Fibres copy only to fibres, and simple shapes only to simple shapes. Any other pair
// raises a code error and leaves the target alone.
bool MwgCanvas::CopyShape(MWGShape& target, const MWGShape& source)
{
    const bool th = target.GetShapeType() == MWGHoleyFibre::SHAPE_TYPE;
    const bool sh = source.GetShapeType() == MWGHoleyFibre::SHAPE_TYPE;
    if (th != sh || (!th && !(IsSimple(target) && IsSimple(source)))) {
        CodeError("Tried to copy incompatible MWGuide shapes", "mwgcanvas", 0);
        return false;
    }
    if (th) {
        static_cast<MWGHoleyFibre&>(target).CopyFrom(ZRNS_OWN, static_cast<const MWGHoleyFibre&>(source));
        return true;
    }
    auto& t = static_cast<MWGSimpleShape&>(target);
    const auto& s = static_cast<const MWGSimpleShape&>(source);
    t.CopyShapeFrom(ZRNS_OWN, s);
    if (!s.held.IsEmpty()) {
        t.held.CopyFrom(t.GetNameSpace(), s.held);
        // The held shape has just been overwritten from the source, so its parent is set to the
        // target again.
        t.SetShapeParent(&t);
    }
    return true;
}

// Turns a HitHandle code and the shape's angle into an index of mwgResizeCursorNames, or -1 when
// no edge or corner is hit. Codes are edge bits, so this does not apply to polygon vertices.
int MwgCanvas::ResizeCursorIndex(int handle, double angle, bool yDown)
{
    int f = -1;
    switch (handle) {
    case 1:
    case 2:
    case 3: f = 4; break;
    case 4:
    case 8:
    case 12: f = 0; break;
    // A corner's arrow runs along the diagonal through it: with y up on the
    // screen the x-min/y-min and x-max/y-max corners lie on the 45 degree
    // diagonal, with y down on the 135 degree one.
    case 5:
    case 10: f = yDown ? 2 : 6; break;
    case 6:
    case 9: f = yDown ? 6 : 2; break;
    default: return -1;
    }
    // At 30 degrees, 42.25 / 22.5 gives one step, so the low x edge goes from index 4 to 5, the
    // arrow of 27 degrees.
    const int k = int(std::trunc((angle + 12.25) / 22.5));
    // A negative angle gives a negative sum: bring it into 0..7.
    return ((f + k) % 8 + 8) % 8;
}

// Uses the same tolerances as the left press, a tenth of the shape's width and height, so the
// cursor shows what a press at this point would grab.
void MwgCanvas::SetHoverCursor(const PointT<double>& p)
{
    MWGShape* s = guide->GetShapeAt(p);
    int kind = wxCURSOR_ARROW, index = -1;
    if (s) {
        kind = wxCURSOR_HAND;
        double w = 0, h = 0;
        s->getSize(w, h);
        const int type = s->GetShapeType();
        if (type == ZRSHAPE_RECTANGLE || type == ZRSHAPE_ELLIPSE) {
            const int code = HitHandle(*s, p, 0.1 * w, 0.1 * h);
            index = ResizeCursorIndex(code, s->placement.angle.GetValue(), usrRect.y1 < usrRect.y2);
            if (index >= 0) kind = 0;
        } else if (type == ZRSHAPE_POLYGON) {
            if (HitHandle(*s, p, 0.1 * w, 0.1 * h) > 0) kind = wxCURSOR_SIZING;
        }
    }
    // Motion events arrive in quick succession, so the cursor is set only when it differs from the
    // last one. A kind of 0 stands for a resize cursor picked by index.
    if (kind == cursorKind && index == cursorIndex) return;
    cursorKind = kind;
    cursorIndex = index;
    if (kind == 0) {
        wxCursor c = zrGetCursor(mwgResizeCursorNames[index], zrMainProgramModule());
        SetCursor(c.IsOk() ? c : wxCursor(wxCURSOR_SIZING));
    } else {
        SetCursor(wxCursor(wxStockCursor(kind)));
    }
}

// Ends the drag but leaves undoShape and undoCopy alone, because the release stores the undo state
// just before it calls this.
void MwgCanvas::ClearDrag()
{
    pressedShape = nullptr;
    pressedIndex = 0;
    pressedHandle = 0;
    pressedClone.reset();
    bandOutline.clear();
}

void MwgCanvas::OnMouseEvent(wxMouseEvent& e, PointT<double>& usr)
{
    const wxEventType t = e.GetEventType();
    if (t == wxEVT_LEFT_DOWN) SetFocus();
    // The base's own right-click menus would hide this canvas's.
    if (t != wxEVT_RIGHT_DOWN && t != wxEVT_RIGHT_UP && t != wxEVT_RIGHT_DCLICK) uiCanvas::OnMouseEvent(e, usr);
    // With another tool active, the base class has already handled the event and shapes are
    // neither picked nor dragged.
    if (getCurrentTool() != 0 || !guide) return;
    const PointT<double> p = ToUsr(e.GetPosition());
    if (t == wxEVT_LEFT_DOWN) {
        pressPoint = p;
        pressedClone.reset();
        pressedShape = guide->GetShapeAt(p);
        pressedIndex = guide->FindShapeAt(p);
        bandOutline.clear();
        if (pressedShape) {
            bandOutline = Outline(*pressedShape);
            double w = 0, h = 0;
            pressedShape->getSize(w, h);
            pressedHandle = HitHandle(*pressedShape, p, 0.1 * w, 0.1 * h);
            // The checksum decides at release whether the shape really changed, and the clone is
            // both the start of each drag step and the later undo copy. Both must be taken before
            // the first motion alters the shape.
            pressedSum = pressedShape->GetShapeCheckSum(0);
            pressedClone.reset(pressedShape->newCopy(pressedShape->GetNameSpace()));
            Refresh(false);
        }
    } else if (t == wxEVT_MOTION && (e.LeftIsDown() || e.MiddleIsDown() || e.RightIsDown())) {
        if (pressedShape && pressedClone) {
            const PointT<double> delta(p.x - pressPoint.x, p.y - pressPoint.y);
            // Every step starts again from the press-time shape with the
            // whole delta, so snapping and rounding never accumulate.
            CopyShape(*pressedShape, *pressedClone);
            Deform(*pressedShape, delta, pressedHandle, *guide);
            bandOutline = Outline(*pressedShape);
            Refresh(false);
        }
    } else if (t == wxEVT_LEFT_UP) {
        bandOutline.clear();
        if (pressedShape) {
            // A drag that snapped back to its start leaves the checksum equal, so it raises no
            // change event and keeps the earlier undo step.
            if (!(pressedShape->GetShapeCheckSum(0) == pressedSum)) {
                guide->Prepare(false, pressedIndex);
                undoCopy.reset(pressedClone->newCopy(pressedClone->GetNameSpace()));
                undoShape = pressedShape;
                Announce();
            }
            // Release and press at exactly the same point count as a click and toggle the
            // selection. A drag that returns to that very point does so too.
            if (p.x == pressPoint.x && p.y == pressPoint.y) guide->SelectShape(pressedShape, !pressedShape->selected, true);
        } else {
            guide->SelectShape(nullptr, false, true);
        }
        ClearDrag();
        Refresh(false);
    } else if (t == wxEVT_RIGHT_DOWN) {
        if (!running && !zrerr()) {
            menuPoint = p;
            // The common entries (Zoom > In, Out) act about the point clicked.
            lastRightClickPosition = e.GetPosition();
            // The menu is a member and is replaced at the next right click, so it outlives this
            // handler.
            popupMenu.reset(new wxMenu);
            FillContextMenu(*popupMenu, p);
            popupMenu->AppendSeparator();
            uiCanvas::AddCommonMenus(*popupMenu, true);
            if (popupSeam)
                popupSeam(*this, *popupMenu);
            else
                PopupMenu(popupMenu.get(), e.GetPosition());
        }
    } else {
        SetHoverCursor(p);
    }
    ShowPendingError();
}

// ---------------------------------------------------------------- context menu

int MwgCanvas::HoleAt(const MWGHoleyFibre& f, const PointT<double>& p) const
{
    // Converts 4 pixels into guide units at the present zoom, so holes are equally easy to hit at
    // any scale: at 100 pixels per unit the tolerance is 0.04. The absolute values are needed
    // because an axis may run against the screen's direction.
    const PointT<double> a = transform.ToUsr(0, 0), b = transform.ToUsr(4, 4);
    return f.FindHoleAt(p, std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// Builds the menu from what lies at the point. On a hole the entries act on the hole, so those
// that delete, clone or order the whole shape are left out; they appear when the fibre is clicked
// between its holes.
void MwgCanvas::FillContextMenu(wxMenu& menu, const PointT<double>& p)
{
    MWGShape* s = guide ? guide->GetShapeAt(p) : nullptr;
    int hole = 0;
    bool removed = false;
    auto* fibre = dynamic_cast<MWGHoleyFibre*>(s);
    if (fibre) {
        hole = HoleAt(*fibre, p);
        if (hole > 0)
            if (const MWGHoleOverride* o = fibre->FindOverride(hole)) removed = o->holeremoved;
    }
    const char* heading = title.Chars();
    if (s) {
        switch (s->GetShapeType()) {
        case ZRSHAPE_RECTANGLE: heading = "Rectangle"; break;
        case ZRSHAPE_ELLIPSE: heading = "Ellipse"; break;
        case ZRSHAPE_POLYGON: heading = "Polygon"; break;
        default: heading = hole > 0 ? "Holey Fibre Hole" : "Holey Fibre";
        }
    }
    menu.SetTitle(wxString::FromUTF8(heading));
    menu.Append(MWGID_PROPERTIES, "&Properties");
    if (hole > 0) {
        if (removed)
            menu.Append(MWGID_ADDHOLE, "&Add Hole");
        else
            menu.Append(MWGID_REMOVEHOLE, "&Remove Hole");
    }
    if (s && hole <= 0) {
        menu.Append(MWGID_DELETESHAPE, "&Delete shape");
        menu.Append(MWGID_CLONESHAPE, "&Clone shape");
    }
    auto* add = new wxMenu("Add Shape");
    add->Append(MWGID_ADDRECTANGLE, "&Rectangle");
    add->Append(MWGID_ADDELLIPSE, "&Ellipse");
    add->Append(MWGID_ADDPOLYGON, "&Polygon");
    if (allowHoley) add->Append(MWGID_ADDHOLEY, "&Holey Fibre");
    menu.Append(MWGID_ADDSHAPE_MENU, "&Add Shape", add);
    if (s && hole <= 0) {
        auto* order = new wxMenu("Order");
        order->Append(MWGID_TOFRONT, "Bring to fron&t");
        order->Append(MWGID_TOBACK, "Send to bac&k");
        order->Append(MWGID_FORWARD, "Bring &forward");
        order->Append(MWGID_BACKWARD, "Send &backward");
        menu.Append(MWGID_ORDER_MENU, "&Order", order);
    }
}

void MwgCanvas::OnCanvasMenu(wxCommandEvent& e)
{
    const int id = e.GetId();
    const bool ours = id == MWGID_PROPERTIES || id == MWGID_DELETESHAPE || id == MWGID_CLONESHAPE ||
                      (id >= MWGID_ADDRECTANGLE && id <= MWGID_ADDHOLEY) || id == MWGID_ADDHOLE ||
                      id == MWGID_REMOVEHOLE;
    if (!ours) {
        e.Skip();
        return;
    }
    if (running || !guide) return;
    const ZRString t = GetTargetName();
    // The shape is looked up again from the right-click point when the command arrives, so no
    // shape pointer is held while the menu is open. An index of 0 or less means no shape there.
    const int i = guide->FindShapeAt(menuPoint), n = guide->nShapes();
    // Carries the closing bracket of the command with it. An ellipse inserted at (2.5, 3) ends as
    // ".insertshape(1,ellipse,2.5,3)".
    const ZRString at = Real(menuPoint.x) + "," + Real(menuPoint.y) + ")";
    switch (id) {
    case MWGID_PROPERTIES: EditPropertiesAt(menuPoint); break;
    case MWGID_ADDHOLE: RestoreHoleAt(menuPoint); break;
    case MWGID_REMOVEHOLE: RemoveHoleAt(menuPoint); break;
    case MWGID_DELETESHAPE:
        if (i > 0) {
            // The undo step refers to a shape by its address, which may be gone once the command
            // has run. Clearing the pointer makes UndoLastMove do nothing.
            undoShape = nullptr;
            RunCommand(t + ".deleteshape(" + Int(i) + ")");
        }
        break;
    case MWGID_CLONESHAPE:
        if (i > 0) {
            undoShape = nullptr;
            RunCommand(t + ".cloneshape(" + Int(i) + ")");
        }
        break;
    case MWGID_ADDRECTANGLE:
    case MWGID_ADDELLIPSE:
    case MWGID_ADDPOLYGON:
    case MWGID_ADDHOLEY: {
        const char* kind = id == MWGID_ADDRECTANGLE ? "rectangle"
                           : id == MWGID_ADDELLIPSE ? "ellipse"
                           : id == MWGID_ADDPOLYGON ? "polygon"
                                                     : "holeyfibre";
        undoShape = nullptr;
        RunCommand(t + ".insertshape(1," + kind + "," + at);
        break;
    }
    case MWGID_TOFRONT:
    case MWGID_TOBACK:
    case MWGID_FORWARD:
    case MWGID_BACKWARD: {
        if (i <= 0) break;
        const int to = id == MWGID_TOFRONT ? 1 : id == MWGID_TOBACK ? n : id == MWGID_FORWARD ? std::max(1, i - 1)
                                                                                               : std::min(n, i + 1);
        RunCommand(t + ".ordershape(" + Int(i) + "," + Int(to) + ")");
        break;
    }
    default: break;
    }
    ShowPendingError();
}

void MwgCanvas::OnKey(wxKeyEvent& e)
{
    const int code = e.GetKeyCode();
    if (code != 127 && code != WXK_DELETE && code != 3 && code != 20) {
        uiCanvas::OnKey(e);
        return;
    }
    // These keys are swallowed while running is set: they neither act nor reach the base class.
    if (running) return;
    if (code == 127 || code == WXK_DELETE) {
        undoShape = nullptr;
        RunCommand(GetTargetName() + ".deletesel");
    } else if (code == 3) {
        zrExportCB();
    } else {
        RunCommand(GetTargetName() + ".copy");
        zrExportCB();
    }
    ShowPendingError();
}

// ---------------------------------------------------------------- holes

void MwgCanvas::RemoveHoleAt(const PointT<double>& p)
{
    // Hides a hole by marking its override, made here when the hole has none. An existing override
    // keeps its radius and offsets, so RestoreHoleAt can bring the hole back as it was.
    auto* f = dynamic_cast<MWGHoleyFibre*>(guide->GetShapeAt(p));
    if (!f) return;
    const int hole = HoleAt(*f, p);
    if (hole <= 0) return;
    if (MWGHoleOverride* o = FindOverrideOf(*f, hole)) {
        o->holeremoved = true;
    } else {
        auto* n = new MWGHoleOverride;
        n->holeindex = hole;
        n->holeremoved = true;
        // The list takes the new override over; DeleteOverrideAt is what deletes it later.
        f->holeoverrides.append(n);
    }
    // Either way the model changed: the node is marked changed and the views
    // (this one included) redraw.
    Announce();
    RebuildView(true);
}

void MwgCanvas::RestoreHoleAt(const PointT<double>& p)
{
    auto* f = dynamic_cast<MWGHoleyFibre*>(guide->GetShapeAt(p));
    if (!f) return;
    const int hole = HoleAt(*f, p);
    if (hole <= 0) return;
    int position = 0;
    MWGHoleOverride* o = FindOverrideOf(*f, hole, &position);
    if (!o || !o->holeremoved) return;
    o->holeremoved = false;
    // The removed flag is already cleared here, so an override without radius and offsets says
    // nothing more about the hole and is dropped. One that still resizes or shifts the hole stays.
    if (OverrideIsEmpty(*o)) DeleteOverrideAt(*f, position);
    Announce();
    RebuildView(true);
}

// Edits a working copy, so the fibre stays untouched on Cancel, on a bad expression or when
// nothing changed. An accepted change then updates, adds or deletes the hole's override.
void MwgCanvas::EditHole(MWGHoleyFibre& f, int hole, const PointT<double>& p)
{
    DDialog dlg(this, "IDD_MWGHOLEYFIBREHOLE", 1);
    const wxPoint d = ClientToScreen(ToDev(p.x, p.y));
    dlg.Move(d);
    zrCheckWindowOnScreen(&dlg);
    int position = 0;
    MWGHoleOverride* existing = FindOverrideOf(f, hole, &position);
    MWGHoleOverride work;
    if (existing)
        work.CopyFrom(ZRNS_OWN, *existing);
    else
        work.holeindex = hole;
    const CheckSum before = work.GetCheckSum();
    ZRString texts[3];
    zrParameter<double>* params[3] = {&work.holeradius, &work.holeoffsetx, &work.holeoffsety};
    // A value of zero shows as an empty field, and an empty field is stored as zero further down.
    // Other values show their expression, so a formula is not flattened to its number.
    for (int k = 0; k < 3; ++k)
        if (params[k]->GetValue() != 0) texts[k] = params[k]->GetExpression();
    bool removed = work.holeremoved;
    dlg.DConnect(removed, "IDC_HOLEREMOVED");
    dlg.DConnect(texts[0], "IDC_HOLERADIUS");
    dlg.DConnect(texts[1], "IDC_HOLEOFFSETX");
    dlg.DConnect(texts[2], "IDC_HOLEOFFSETY");
    if (dlg.DoExecute() != 1 || zrerr()) return;
    work.holeremoved = removed;
    for (int k = 0; k < 3; ++k) {
        if (texts[k].Empty())
            *params[k] = 0.0;
        else
            params[k]->SetValueOrExpression(nameSpace, texts[k]);
    }
    // An expression that fails to evaluate leaves its error pending and ends the edit here, before
    // the fibre is touched. The calling menu handler shows the error.
    if (zrerr() || work.GetCheckSum() == before) return;
    // An override that neither removes, resizes nor shifts its hole is not worth keeping: an
    // existing one is deleted and a new one is not made.
    const bool empty = !work.holeremoved && OverrideIsEmpty(work);
    if (existing) {
        if (empty)
            DeleteOverrideAt(f, position);
        else
            existing->CopyFrom(ZRNS_OWN, work);
    } else {
        if (empty) return;
        auto* n = new MWGHoleOverride;
        n->CopyFrom(f.GetNameSpace(), work);
        f.holeoverrides.append(n);
    }
    Announce();
    if (!zrerr()) RebuildView(true);
}

// ---------------------------------------------------------------- dialogs

void MwgCanvas::EditPropertiesAt(const PointT<double>& p)
{
    // A simple shape, a fibre hole, a fibre between its holes and empty ground each lead to their
    // own dialog. A negative result of HoleAt opens nothing.
    MWGShape* s = guide->GetShapeAt(p);
    if (!s) {
        EditWaveguide();
        return;
    }
    if (IsSimple(*s)) {
        EditShape(*s);
        return;
    }
    auto* f = dynamic_cast<MWGHoleyFibre*>(s);
    if (!f) return;
    const int h = HoleAt(*f, p);
    if (h > 0) {
        // Hole h is sub-shape h + 1. Selecting it makes DrawCurrentHoleMarker frame the hole in
        // red while its dialog is open, and the selection is cleared again afterwards.
        guide->SelectSubShape(f, h + 1);
        Refresh(false);
        EditHole(*f, h, p);
        f->selectedSubShape = 0;
        guide->SelectSubShape(f, 0);
        Refresh(false);
    } else if (h == 0) {
        EditShape(*s);
    }
}

void MwgCanvas::EditSnapParameters()
{
    DDialog dlg(this, "IDD_SNAPTOGRIDPARS", 1);
    dlg.DConnect(getAxisLabel(0), "IDC_XLABEL");
    dlg.DConnect(getAxisLabel(100), "IDC_YLABEL");
    // The fields are bound to the guide's own spacings, not to copies. The rebuild after OK
    // redraws the grid dots with the new spacing.
    dlg.DConnect(guide->snapX, "IDC_XSNAP", "%.14g");
    dlg.DConnect(guide->snapY, "IDC_YSNAP", "%.14g");
    if (dlg.DoExecute() != 1) return;
    Announce();
    RebuildView(true);
}

// Takes back the last drag, once. Both parts must be present, since other edits clear only the
// pointer. After the undo both are cleared, so a second call does nothing.
void MwgCanvas::UndoLastMove()
{
    if (!undoShape || !undoCopy) return;
    CopyShape(*undoShape, *undoCopy);
    undoShape = nullptr;
    undoCopy.reset();
    guide->Prepare(true, 0);
    Announce();
}

void MwgCanvas::EditWaveguide()
{
    if (!guide) return;
    auto* d = new MWGEditDlg(this, guide, materialFile && !materialFile->Empty() ? materialFile->Chars() : nullptr,
                             nameSpace);
    // The dialog is destroyed at the next idle time: its copy is read now.
    TextBlock before;
    // Taken before the dialog runs, because the guide's text after the copy would already hold the
    // new state.
    guide->WriteTB(before, materialFile ? materialFile->Chars() : "");
    const bool ok = d->DoExecute() == 1 && !zrerr();
    const int last = d->getLastSelected();
    if (ok) {
        // Replacing the guide's contents may also replace the shape that the undo step points to,
        // so the step is dropped first.
        undoShape = nullptr;
        undoCopy.reset();
        guide->CopyFrom(d->getEditGuide(), nullptr, ZRNS_OWN, 0);
        // The node's saved text is the one before the edit.
        guide->EnsureCachedBlock();
        guide->SetCachedBlock(before);
    }
    // Either way the shape last shown in the dialog is the one selected.
    if (MWGShape* s = guide->GetShape(last)) guide->SelectShape(s, true, true);
    if (ok) Announce();
    RebuildView(true);
}

void MwgCanvas::EditShape(MWGShape& shape)
{
    // Pressing OK without a change leaves the checksum equal, and then the undo step is kept and
    // no change is announced.
    const CheckSum before = shape.GetShapeCheckSum(0);
    // The shape's command name, under which the dialog sends its material
    // and profile changes.
    int index = 0;
    for (int i = 1; i <= guide->nShapes() && !index; ++i)
        if (guide->GetShape(i) == &shape) index = i;
    // The second shape of the guide gets a path ending in ".shapes[2]", counted from 1 like
    // GetShape. The path stays empty when the shape is not in the guide.
    const std::string path =
        index ? std::string(GetTargetName().Chars()) + ".shapes[" + std::to_string(index) + "]" : std::string();
    auto* d = new MWGShapeDlg(this, guide, &shape, wgGuideWavelength(*guide), wgGuideMaterbase(*guide),
                              axisLabels.get(), nameSpace, path);
    // The dialog is destroyed at the next idle time.
    if (d->DoExecute() != 1 || zrerr() || shape.GetShapeCheckSum(0) == before) return;
    undoShape = nullptr;
    undoCopy.reset();
    guide->Prepare(true, 0);
    Announce();
    if (!zrerr()) RebuildView(true);
}
