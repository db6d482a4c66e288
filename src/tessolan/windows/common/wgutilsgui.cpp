/*
 * Draws waveguide cross-sections onto charts and gives the windows around them plot parents, input
 * beside modal dialogs, and names for guides, slices and selections. DrawWGStructure finds the
 * guide's kind and builds one Drawing on the stack, which holds the chart, box, rotation and pen
 * for the whole call; its destructor puts the pen back and closes the graph. The routine for each
 * kind hands it lines and polygons in unrotated guide coordinates, but sets fill styles on the
 * chart directly.
 */
#include "tessolan/windows/common/wgutilsgui.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/window.h>

#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/windows/wgnodeframe.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrmodalmenus.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvwidget.h"

const zvColour wgLowIndexColour(180, 180, 255);
const zvColour wgHighIndexColour(51, 102, 255);

// ---------------------------------------------------------------- chart parent

wxWindow* GetPlotParent(wxWindow* window, bool useTopWindow)
{
    if (window) {
        // The frames are gathered before any is closed, because closing may change the child list
        // being walked. Close(false) lets a frame refuse, so a chart can still be there
        // afterwards.
        std::vector<zvFrame*> charts;
        for (wxWindow* child : window->GetChildren())
            if (zvFrame* f = dynamic_cast<zvFrame*>(child)) charts.push_back(f);
        for (zvFrame* f : charts) f->Close(false);
    }
    if (!useTopWindow) return window;
    if (zrGetAppServices().topWindow) return zrGetAppServices().topWindow();
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

void FreeChartsFromModalGrab(wxWindow* window)
{
    if (!window) return;
    // Every plot window counts: the chart frames and the frames that hold
    // charts with controls of their own (the sections window).  Other
    // frames hanging on the same window (the node windows on the main
    // window) stay under the grab: what they do could pull the nodes from
    // under the dialog that waits.
    for (wxWindow* child : window->GetChildren()) {
        auto* f = wxDynamicCast(child, wxFrame);
        if (!f || f->IsBeingDeleted()) continue;
        bool chart = dynamic_cast<zvFrame*>(f) != nullptr;
        // Only direct children are looked at: a canvas nested deeper, say in a panel, doesn't make
        // its frame count as a plot window.
        for (wxWindow* c : f->GetChildren()) chart = chart || dynamic_cast<zvCanvas*>(c) != nullptr;
        if (chart) zrTakeInputBesideModal(f);
    }
}

// ---------------------------------------------------------------- drawing

namespace {

const zvColour kBlack(0, 0, 0);

// Maps guide coordinates into the rotated drawing.
struct Rotation {
    double cx, cy, c, s;
    Rotation(double x0, double y0, double x1, double y1, double angleDeg)
        : cx(0.5 * (x0 + x1)),
          cy(0.5 * (y0 + y1)),
          c(std::cos(angleDeg * M_PI / 180)),
          s(std::sin(angleDeg * M_PI / 180))
    {}
    PointT<double> operator()(double x, double y) const
    {
        // Both coordinates are rounded to single precision before the turn about the centre. With
        // a box of 0..10 by 0..10 and 90 degrees, (10, 5) becomes (5, 10).
        const double fx = float(x), fy = float(y);
        return PointT<double>((fx - cx) * c - (fy - cy) * s + cx, (fy - cy) * c + (fx - cx) * s + cy);
    }
};

// The chart's polygons take at most this many points.
constexpr int kMaxPolygonPoints = 255;

// One drawing pass over a chart. Construction saves the cursor's pen and, without WGDRAW_OVER,
// opens the graph and sets its axes; with the flag, the drawing lands on the axes the caller has
// set. The destructor uses the chart again, so the chart must outlive this object.
class Drawing {
public:
    Drawing(zvZentavisW& chart, double x0, double y0, double x1, double y1, double angle, int drawFlags, int pen)
        : w(chart),
          rot(x0, y0, x1, y1, angle),
          bx0(x0),
          by0(y0),
          bx1(x1),
          by1(y1),
          flags(drawFlags),
          cursor(chart.defaultCursor)
    {
        savedPen = w.cursoripen[cursor];
        if (!(flags & WGDRAW_OVER)) {
            w.OpenGraph(0);
            w.SetXAxis(x0, x1, 0, "horizontal/\\mm", 0, cursor);
            w.SetYAxis(y0, y1, 0, "vertical/\\mm", 0, cursor);
        }
        if (pen >= 0) {
            w.cursoripen[cursor] = short(pen);
            linePen = pen;
        } else {
            linePen = w.cursoripen[cursor];
        }
        w.SelectPen(linePen);
    }
    ~Drawing()
    {
        w.cursoripen[cursor] = savedPen;
        w.SelectPen(savedPen);
        if (!(flags & WGDRAW_OVER)) w.CloseGraph();
    }

    bool Over() const { return flags & WGDRAW_OVER; }
    bool OutlineOnly() const { return flags & WGDRAW_OUTLINE_ONLY; }

    void Line(double ax, double ay, double bx, double by)
    {
        const PointT<double> a = rot(ax, ay), b = rot(bx, by);
        w.Move(a.x, a.y, cursor);
        w.Draw(b.x, b.y, cursor);
    }
    void BoxOutline()
    {
        const PointT<double> p[5] = {rot(bx0, by0), rot(bx0, by1), rot(bx1, by1), rot(bx1, by0), rot(bx0, by0)};
        w.Move(p[0].x, p[0].y, cursor);
        for (int i = 1; i < 5; ++i) w.Draw(p[i].x, p[i].y, cursor);
    }
    // A filled polygon of guide points, rotated here.  The chart takes at
    // most kMaxPolygonPoints: a longer outline is thinned evenly.
    void Polygon(const std::vector<PointT<double>>& pts, bool clamp)
    {
        const size_t n = pts.size();
        if (n < 3) return;
        const size_t m = std::min(n, size_t(kMaxPolygonPoints));
        std::vector<PointT<double>> q;
        q.reserve(m);
        for (size_t j = 0; j < m; ++j) {
            // Integer division spreads the picks evenly and in order: n = 510 takes 0, 2, 4 up to
            // 508, while n = 300 takes 0 to 5 and then 7, since 6 * 300 / 255 is 7. The index
            // stays below n because j is below m.
            const PointT<double>& p = pts[m == n ? j : j * n / m];
            double x = p.x, y = p.y;
            // Clamping comes before the rotation, while the box sides are still parallel to the
            // axes. The box may be given with either corner first.
            if (clamp) {
                x = std::min(std::max(x, std::min(bx0, bx1)), std::max(bx0, bx1));
                y = std::min(std::max(y, std::min(by0, by1)), std::max(by0, by1));
            }
            q.push_back(rot(x, y));
        }
        w.UserPolygon(int(q.size()), q.data(), cursor);
    }
    void FillBox()
    {
        Polygon(
            {PointT<double>(bx0, by0), PointT<double>(bx0, by1), PointT<double>(bx1, by1), PointT<double>(bx1, by0)},
            false);
    }

    zvZentavisW& w;
    Rotation rot;
    double bx0, by0, bx1, by1;
    int flags;
    int cursor;
    int linePen = 1;
    short savedPen = 1;
};

zvColour IndexColour(double n, double lo, double hi)
{
    // The share runs from 0 at lo to 1 at hi: between 1.0 and 3.5, an index of 2.25 gives 0.5. A
    // single index leaves no range to divide by and takes 0.
    const double t = hi == lo ? 0.0 : (n - lo) / (hi - lo);
    return weightColour(wgLowIndexColour, wgHighIndexColour, t);
}

// Within 1e-10; two unset values (NaN) are equal too.
bool Near(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= 1e-10; }

// Equal in material: index, name (two missing names are equal) and both
// material parameters.
bool SameMaterial(const wgLayer& a, const wgLayer& b)
{
    return Near(a.nr.xx.GetValue(), b.nr.xx.GetValue()) && a.getMaterialName() == b.getMaterialName() &&
           Near(a.mx.GetValue(), b.mx.GetValue()) && Near(a.my.GetValue(), b.my.GetValue());
}

// The layer of the slab that holds height y (1-based), or 0.
int LayerAt(wgSlabWG& slab, double y)
{
    double h = 0;
    for (int k = 1; k <= slab.nLayers(); ++k) {
        h += slab.layer(k).size.GetValue();
        // A layer holds its lower edge but not its upper one: with layers of 1 and 0.5, y = 1 is
        // in layer 2 and y = 1.5 gives 0.
        if (y < h) return k;
    }
    return 0;
}

// Paints in steps: the filled box, the layer tops, the walls between slices, then the cleared
// space above the etched surface. The clearing must come last, because it covers what the earlier
// steps drew there.
void DrawRWGuide(RWGuide& g, Drawing& d)
{
    double width = 0, H = 0;
    g.GetSize(width, H);
    if (!d.OutlineOnly()) {
        d.w.SetPenStyleA(20, wgLowIndexColour, 100, 1);
        d.w.SetFillStyleA(wgLowIndexColour, 100, 5);
        d.w.SelectPen(20);
        d.w.SelectFill(5);
        d.FillBox();
        d.w.SelectPen(d.linePen);
    }
    const int n = g.nSlices();
    // Slices count from 1, so entry 0 is unused. Slice i reaches from left[i] to left[i + 1],
    // hence the extra entry: left[n + 1] is the sum of all widths.
    std::vector<zrRefPtr<wgSlabWG>> slabs(size_t(n + 1));
    std::vector<double> left(size_t(n + 2), 0.0);
    for (int i = 1; i <= n; ++i) {
        slabs[size_t(i)] = zrRefPtr<wgSlabWG>(new wgSlabWG);
        g.GetSliceSlab(i, *slabs[size_t(i)]);
        left[size_t(i + 1)] = left[size_t(i)] + g.slice(i).width.GetValue();
    }
    // The layer tops of each slice.
    for (int i = 1; i <= n; ++i) {
        wgSlabWG& s = *slabs[size_t(i)];
        double h = 0;
        for (int k = 1; k <= s.nLayers(); ++k) {
            h += s.layer(k).size.GetValue();
            d.Line(left[size_t(i)], h, left[size_t(i + 1)], h);
        }
    }
    // Between neighbours only where the materials on the two sides differ.
    std::vector<double> tops;
    for (int i = 1; i < n; ++i) {
        wgSlabWG& a = *slabs[size_t(i)];
        wgSlabWG& b = *slabs[size_t(i + 1)];
        if (!a.nLayers() || !b.nLayers()) continue;
        tops.clear();
        double h = 0;
        for (int k = 1; k <= a.nLayers(); ++k) tops.push_back(h += a.layer(k).size.GetValue());
        // h is still the height of slab a here. Tops closer together than this are merged, so
        // rounding in the sums makes no sliver between equal heights.
        const double tol = 1e-5 * h;
        h = 0;
        for (int k = 1; k <= b.nLayers(); ++k) tops.push_back(h += b.layer(k).size.GetValue());
        std::sort(tops.begin(), tops.end());
        // The tops of both slabs cut the wall into pieces in which neither side changes layer:
        // layers 1 and 2 beside 1.5 and 1.5 give steps 0, 1, 1.5, 3.
        std::vector<double> steps{0.0};
        for (double t : tops)
            if (t > steps.back() + tol) steps.push_back(t);
        const double x = left[size_t(i + 1)];
        for (size_t k = 1; k < steps.size(); ++k) {
            const double mid = 0.5 * (steps[k - 1] + steps[k]);
            // The middle keeps the lookup away from the ends of the piece. Above the shorter slab
            // one side gives 0, and the wall is drawn there as an outer edge.
            const int la = LayerAt(a, mid), lb = LayerAt(b, mid);
            const bool same = la && lb && SameMaterial(a.layer(la), b.layer(lb));
            if (!same) d.Line(x, steps[k - 1], x, steps[k]);
        }
    }
    // Clear the space above the etched top of the guide, in pieces of at
    // most kSlicesPerPiece slices (the chart's polygons are short).
    if (!d.OutlineOnly() && n > 0) {
        // Each slice adds two points and each piece two end points: (255 - 2) / 2 = 126 slices
        // make 254 points, so Polygon doesn't thin them and the corners stay.
        constexpr int kSlicesPerPiece = (kMaxPolygonPoints - 2) / 2;
        d.w.SelectFill(2);
        std::vector<PointT<double>> top;
        for (int a = 1; a <= n; a += kSlicesPerPiece) {
            const int b = std::min(n, a + kSlicesPerPiece - 1);
            top.clear();
            top.emplace_back(left[size_t(a)], d.by1);
            for (int i = a; i <= b; ++i) {
                // The surface height, held at the bottom when the etch is deeper than the guide: H
                // = 4 gives 2.5 for an etch of 1.5 and 0 for an etch of 5.
                const double t = std::max(0.0, H - g.slice(i).etch.GetValue());
                top.emplace_back(left[size_t(i)], t);
                top.emplace_back(left[size_t(i + 1)], t);
            }
            top.emplace_back(b == n ? width : left[size_t(b + 1)], d.by1);
            d.Polygon(top, false);
        }
    }
}

// The index a shape is drawn with: its explicit index, or the prepared
// index of its database material.
double RegionIndex(const wgRegion& r)
{
    if (r.GetMaterialKind() == 2) return std::sqrt(r.eps.xx).real();
    return r.nr.xx.GetValue();
}

void DrawMWGuide(MWGuide& g, Drawing& d)
{
    // Without a wavelength the database materials (kind 2) have no prepared index, so they are
    // left out of the colour range and hatched instead.
    const bool unprepared = g.getLambda() <= 0;
    // The range starts at 1.0, the index the background box is coloured with, so that colour
    // always lies within it.
    double lo = 1.0, hi = 1.0;
    for (int i = 1; i <= g.nShapes(); ++i) {
        const MWGShape* s = g.GetShape(i);
        if (s->transparencymode > 0) continue;
        if (unprepared && s->GetMaterialKind() == 2) continue;
        const double n = RegionIndex(*s);
        lo = std::min(lo, n);
        hi = std::max(hi, n);
    }
    if (!d.OutlineOnly())
        d.w.SetFillStyleA(IndexColour(1.0, lo, hi), 100, 5);
    else
        d.w.SetFillStyleA(kBlack, 106, 5);
    d.w.SelectFill(5);
    d.FillBox();

    Array1d<PointT<double>> outline;
    std::vector<PointT<double>> pts;
    // From the last shape to the first: later paint covers earlier, so where opaque shapes overlap
    // the lowest number shows.
    for (int i = g.nShapes(); i >= 1; --i) {
        const MWGShape* s = g.GetShape(i);
        const int parts = s->GetNumSubShapes();
        if (parts < 1) {
            CodeError("Invalid shape", "wgutilsgui", 496);
            continue;
        }
        const bool holey = s->GetShapeType() == MWGHoleyFibre::SHAPE_TYPE;
        const MWGHoleyFibre* fibre = holey ? static_cast<const MWGHoleyFibre*>(s) : nullptr;
        for (int p = 1; p <= parts; ++p) {
            if (!s->GetSubShapeOutline(p, outline, 120) || outline.get_dim() < 1) continue;
            pts.clear();
            for (int k = outline.get_lbd(); k <= outline.get_ubd(); ++k) pts.push_back(outline[k]);
            bool xorDraw = false;
            // The order of the tests matters: hatching wins over transparency, and transparency
            // over the index colours.
            if (d.OutlineOnly() || (unprepared && s->GetMaterialKind() == 2)) {
                d.w.SetFillStyleA(kBlack, 106, 5);
            } else if (s->transparencymode > 0) {
                d.w.SetFillStyleA(kBlack, 112, 5);
                xorDraw = true;
            } else if (fibre && p >= 2 && !(fibre->HasHollowCore() && p == parts - 1)) {
                d.w.SetFillStyleA(IndexColour(fibre->holerix.GetValue(), lo, hi), 100, 5);
            } else {
                d.w.SetFillStyleA(IndexColour(RegionIndex(*s), lo, hi), 100, 5);
            }
            d.w.SelectFill(5);
            if (xorDraw) d.w.SetLogicalFunction(6);
            d.Polygon(pts, true);
            // Put back after each sub-shape, or whatever follows a transparent one would be
            // combined with the picture in the same way.
            d.w.SetLogicalFunction(5);
        }
    }
}

void DrawFWGuide(FWGuide& g, Drawing& d)
{
    double w = 0, h = 0;
    g.GetSize(w, h);
    if (!d.OutlineOnly())
        d.w.SetFillStyleA(wgLowIndexColour, 100, 5);
    else
        d.w.SetFillStyleA(kBlack, 106, 5);
    d.w.SelectFill(5);
    double r = w / 2;
    std::vector<PointT<double>> circle(50);
    // From the outside in, since each filled circle would hide a smaller one drawn before it. With
    // w = 20 and layers of 4 and 6, layer 2 is drawn with radius 10 and layer 1 with 4.
    for (int k = g.nLayers(); k >= 1; --k) {
        for (int j = 0; j < 50; ++j) {
            const double a = j * 2 * M_PI / 50;
            circle[size_t(j)] = PointT<double>(w / 2 + r * std::cos(a), h / 2 + r * std::sin(a));
        }
        d.Polygon(circle, false);
        if (g.subtype != FWGuide::STEP) break;  // a graded profile: the outer circle only
        r -= g.layer(k).size.GetValue();
    }
}

}  // namespace

void DrawWGStructure(WGuide* guide, zvZentavisW* chart, double x0, double y0, double x1, double y1, double angle,
                     int flags, int pen)
{
    if (!guide || !chart) return;
    RWGuide* rwg = guide->IsKindOf(RWGuide::getStaticClassInfo()) ? static_cast<RWGuide*>(guide) : nullptr;
    MWGuide* mwg = guide->IsKindOf(MWGuide::getStaticClassInfo()) ? static_cast<MWGuide*>(guide) : nullptr;
    FWGuide* fwg = guide->IsKindOf(FWGuide::getStaticClassInfo()) ? static_cast<FWGuide*>(guide) : nullptr;
    // Other kinds leave before the Drawing exists, so no graph is opened and the chart stays as it
    // was.
    if (!rwg && !mwg && !fwg) return;
    Drawing d(*chart, x0, y0, x1, y1, angle, flags, pen);
    // The box outline; a slice guide always has it.
    if (!d.Over() || rwg) d.BoxOutline();
    if (rwg)
        DrawRWGuide(*rwg, d);
    else if (mwg)
        DrawMWGuide(*mwg, d);
    else
        DrawFWGuide(*fwg, d);
}

// ---------------------------------------------------------------- command names

ZRString GetCmdName(const ZRObject* object) { return tsObjectCmdName(object, "GetCmdName", "wgutilsgui", 728); }

ZRString wgGetCmdName(RWGuide* rwg, wgSlabWG* swg)
{
    if (!rwg) return swg ? wgNodeCmdName(swg->getOwner()) : ZRString("");
    for (int i = 1; i <= rwg->nSlices(); ++i)
        if (rwg->slice(i).slab.get() == swg)
            return wgNodeCmdName(rwg->getOwner()) + ".slices[" + ZRString(std::to_string(i).c_str()) + "]";
    CodeError("wgGetCmdName(RWGuide* rwg,wgSlabWG* swg)", "wgutilsgui", 743);
    return ZRString("");
}

ZRString SelectedObjectIndexList(uiLayer* layer)
{
    std::string out;
    if (!layer) return ZRString("");
    int position = 0;
    for (List_element<UICObject*>* e = layer->getObjects().first_element(); e; e = e->next) {
        // Counted before the tests, so unselected and null entries take a number too: with the
        // second and fifth selected the text is 2,5.
        ++position;
        if (!e->value || !e->value->IsSelected()) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(position);
    }
    return ZRString(out.c_str());
}

const char* uiObjRefListToString(List<uiObjRef>& refs)
{
    // Static so that the returned pointer outlives the call. Two calls in one expression give the
    // same pointer, and so the text of the later one.
    static std::string text;
    text.clear();
    for (List_element<uiObjRef>* e = refs.first_element(); e; e = e->next) {
        if (!text.empty()) text += ',';
        text += std::to_string(e->value.index);
    }
    return text.c_str();
}
