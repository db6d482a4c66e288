/*
 * Turns a device, a chain of sections and joints, into a canvas picture, either to scale or as
 * symbols, and answers mouse and keys on it. Rebuild does the drawing: it clears the canvas, makes
 * the layers, walks the device while carrying a running position and lateral offset, and lets Draw
 * recurse through components, periodics and references. The geometry object holds orientation,
 * view kind and lateral extent for these methods, so it must be brought up to date through
 * Geometry() before they run. The canvas fields for pen and brush remember the last style set,
 * which nested pieces inherit. Menus are built from an element's command path, and the chosen id
 * goes on to the frame.
 */
#include "tessolan/windows/devicewindow/svdevicecanvas.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <wx/dc.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svpath.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/fieldview/svsectionframe.h"
#include "tessolan/shell/tsmovie.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/project/zrnodeobj.h"

namespace {

// Both tests answer false for null, so empty cells and unresolved references can be passed without
// a check of their own. Exactly refuses derived classes, KindOf accepts them.
bool Exactly(const SVelement* e, const zrClassInfo* c) { return e && e->IsMainType(c); }
bool KindOf(const SVelement* e, const zrClassInfo* c) { return e && e->IsKindOf(c); }

const wxColour kBlack(0, 0, 0);
const wxColour kSection(180, 180, 255);

// Lateral shift between the start and the end of an element, which the walks add to the running
// position. A null element gives zero, so an empty slot leaves the next element in line. The other
// two values GetOffsets returns are dropped.
void EndOffsets(SVelement* e, double& dx, double& dy)
{
    double a3 = 0, a4 = 0;
    dx = dy = 0;
    if (e) e->GetOffsets(dx, dy, a3, a4, 1e50);
}

// A reference or nesting chain that loops must not hang the drawing.
constexpr int kMaxDrawDepth = 32;
// Shared by Draw and markSequenceErrors, and kept per thread so that two threads drawing do not
// add to each other's count.
thread_local int gDrawNesting = 0;

// Counts one level for as long as it is in scope, and the destructor takes it back on every return
// path. The count is raised before the test: the first call sees 1, the 32nd sees 32 and still
// runs, the 33rd sees 33 and gives up.
struct Nesting {
    Nesting() { ++gDrawNesting; }
    ~Nesting() { --gDrawNesting; }
    bool TooDeep() const { return gDrawNesting > kMaxDrawDepth; }
};

PointT<double> P(double x, double y) { return PointT<double>(x, y); }

void Diagonals(UICGraph* g, const RectT<double>& b)
{
    g->DrawLine(P(b.x1, b.y2), P(b.x2, b.y1));
    g->DrawLine(P(b.x2, b.y2), P(b.x1, b.y1));
}

bool IsJoint(SVelement* e) { return KindOf(e, &SVjoint::cinfo_SVjoint); }

}  // namespace

// Mixes each colour channel linearly and rounds to the nearest byte. Halfway between (234, 173,
// 255) and (125, 100, 170) the channels come to 179.5, 136.5 and 212.5, giving (180, 137, 213).
wxColour InterpolateColour(double value, double lowerValue, double upperValue, const wxColour& lower,
                           const wxColour& upper)
{
    // Equal bounds would divide by zero, so they give the lower colour. The negated test that
    // follows also catches a NaN value, which a plain f < 0 would let through to the rounding.
    double f = upperValue != lowerValue ? (value - lowerValue) / (upperValue - lowerValue) : 0.0;
    // Unclamped, a value outside the bounds would wrap the colour bytes.
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    auto mix = [f](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>(std::lround(double(b) * f + double(a) * (1 - f)));
    };
    return wxColour(mix(lower.Red(), upper.Red()), mix(lower.Green(), upper.Green()), mix(lower.Blue(), upper.Blue()),
                    255);
}

// ---------------------------------------------------------------- UICelement

UICelement::~UICelement() = default;

// A hatched brush leaves the gaps between its lines unpainted, so a hatched box is drawn twice:
// first solid in the brush colour, then hatched in the pen colour. The canvas fields supply the
// current style, and the last call puts that brush back for whatever is drawn next.
void UICelement::FillRect(const RectT<double>& r)
{
    if (!canvas || canvas->brushStyle != SVSTYLE_BDIAGONAL) {
        DrawRectangle(r);
        return;
    }
    SetBrush(canvas->brushColour, SVSTYLE_SOLID);
    DrawRectangle(r);
    SetBrush(canvas->penColour, SVSTYLE_BDIAGONAL);
    DrawRectangle(r);
    SetBrush(canvas->brushColour, canvas->brushStyle);
}

// Draws a curve of n straight pieces from z0 to z1. The sine argument runs from 30 to about 150
// degrees: at both ends the sine is about 0.5 and the curve sits at base, in the middle it is 1
// and the curve reaches base + amplitude. Points outside low to high are moved onto that limit, so
// the curve stays inside the element's box.
void UICelement::DrawArch(double z0, double z1, double base, double low, double high, double amplitude, int n)
{
    if (n < 1) return;
    auto clamp = [low, high](double v) { return std::min(high, std::max(low, v)); };
    std::vector<PointT<double>> pts;
    // n pieces need n + 1 points, the first of which is pushed ahead of the loop.
    pts.reserve(size_t(n) + 1);
    pts.push_back(P(z0, clamp(base)));
    for (int i = 1; i <= n; ++i) {
        const double z = z0 + (z1 - z0) * i / n;
        const double y = base + 2 * amplitude * (std::sin(i * 2.094185662882956 / n + M_PI / 6) - 0.5);
        pts.push_back(P(z, clamp(y)));
    }
    DrawLines(int(pts.size()), pts.data());
}

// ---------------------------------------------------------------- ErrorSymbol

ErrorSymbol::ErrorSymbol(SVDeviceCanvas* c, double zPos) : canvas(c), z(zPos) { rect = RectT<double>(0, 0, 0, 0); }

ErrorSymbol::~ErrorSymbol() = default;

// Two triangles pointing at each other from the top and bottom of the picture, joined by a line at
// z. The size comes from the container rectangle at drawing time, not from rect: for a container
// 100 wide and 10 high the half width is 3 and the height 0.3.
void ErrorSymbol::Draw(uiDrawOptions& o)
{
    if (!canvas || !o.dc) return;
    const RectT<double>& c = canvas->getContainerRect();
    // The container may carry its y values in either order, so top and bottom are sorted here.
    const double top = std::max(c.y1, c.y2), bottom = std::min(c.y1, c.y2);
    const double dz = double(float((c.x2 - c.x1) * 0.03)), dy = double(float((top - bottom) * 0.03));
    // In outline mode the marker is black and unfilled like the elements, so that it does not
    // cover the plot.
    if (canvas->fillMode) {
        o.dc->SetPen(wxPen(wxColour(255, 0, 0), 1, wxPENSTYLE_SOLID));
        o.dc->SetBrush(wxBrush(wxColour(0, 255, 0), wxBRUSHSTYLE_SOLID));
    } else {
        o.dc->SetPen(wxPen(kBlack, 1, wxPENSTYLE_SOLID));
        o.dc->SetBrush(*wxTRANSPARENT_BRUSH);
    }
    List<PointT<double>> upper, lower;
    upper.insert(1, P(z - dz, top));
    upper.insert(2, P(z + dz, top));
    upper.insert(3, P(z, top - dy));
    lower.insert(1, P(z, bottom + dy));
    lower.insert(2, P(z - dz, bottom));
    lower.insert(3, P(z + dz, bottom));
    o.UCS_DrawPolygon(upper);
    o.UCS_DrawLine(z, top - dy, z, bottom + dy);
    o.UCS_DrawPolygon(lower);
}

// ---------------------------------------------------------------- SVDeviceCanvas

wxBEGIN_EVENT_TABLE(SVDeviceCanvas, uiCanvas) EVT_MENU_RANGE(SVID_STOPMOVIE, SVID_STOPMOVIE + 999, SVDeviceCanvas::OnMenu)
    wxEND_EVENT_TABLE()

        SVDeviceCanvas::SVDeviceCanvas(SVDeviceFrame* f, wxWindow* parent)
    : uiCanvas(parent, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, false),
      frame(f),
      device(f ? f->getComponent() : nullptr),
      geometry(device)
{
    setBackgroundColour(*wxWHITE);
    setDoubleBuffered(true);
    Rebuild(true);
}

// Canvas without a frame: geometry keeps its own orientation and view kind, elements are drawn
// filled with no plot or evaluation slices, and the element menus and keys do nothing, since those
// paths ask for the frame first.
SVDeviceCanvas::SVDeviceCanvas(wxWindow* parent, SVcomponent* dev)
    : uiCanvas(parent, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, false),
      frame(nullptr),
      device(dev),
      geometry(dev)
{
    setBackgroundColour(*wxWHITE);
    setDoubleBuffered(true);
    Rebuild(false);
}

SVDeviceCanvas::~SVDeviceCanvas()
{
    // The canvas owns the last menu shown, see ShowMenu.
    delete popupMenu;
    popupMenu = nullptr;
}

// One switch for all device canvases, handed out by reference so that callers can set it. When it
// is off, ShowMenu still builds up and keeps the menu but does not pop it up.
bool& SVDeviceCanvas::ShowMenus()
{
    static bool show = true;
    return show;
}

// Copies the frame's orientation and view kind into the geometry at each call. Methods that read
// the geometry member directly, such as getWGBoundaries and markSequenceErrors, rely on Draw or
// Rebuild having come through here before them.
SVDeviceGeometry& SVDeviceCanvas::Geometry()
{
    if (frame) {
        geometry.orientation = frame->orientation;
        geometry.symbolicView = frame->symbolicView != 0;
    }
    return geometry;
}

// Command path of element i, counted from 1; anything below 1 names the device itself. For a frame
// node N, 3 gives N.cdev.eltlist[3] and 0 gives N.cdev. BuildElementMenu resolves these paths
// again.
std::string SVDeviceCanvas::ElementPath(int i) const
{
    std::string p = (frame ? frame->NodeName() : std::string()) + ".cdev";
    if (i >= 1) p += ".eltlist[" + std::to_string(i) + "]";
    return p;
}

// Sets pen and brush and records them in the canvas fields. At depth 0 the requested look is used,
// greyed if asked; at depth > 0 the recorded look wins unless its style is transparent. What is
// recorded is simply the look of the last filled-mode call, so the order of calls decides what a
// nested piece inherits.
void SVDeviceCanvas::SetElementStyle(UICelement* g, const wxColour& pen, const wxColour& brush, int pStyle,
                                     int pWidth, int bStyle, int depth, bool greyed)
{
    // A style of -1 means nothing has been recorded yet; the requested look then stands in, so the
    // inheritance below never reads an unset value.
    if (penStyle == -1) {
        penColour = pen;
        penStyle = pStyle;
        penWidth = pWidth;
    }
    if (brushStyle == -1) {
        brushColour = brush;
        brushStyle = bStyle;
    }
    // Over a colour map all elements become plain black outlines, whatever look was asked for, so
    // that the map stays visible.
    if (!fillMode) {
        g->SetPen(kBlack, SVSTYLE_SOLID, 1);
        g->SetBrush(kBlack, SVSTYLE_TRANSPARENT);
        return;
    }
    wxColour pc = pen, bc = brush;
    int ps = pStyle, bs = bStyle;
    if (depth > 0) {
        // A drawn parent lends its look to the pieces inside it.
        if (penStyle != SVSTYLE_TRANSPARENT) {
            pc = penColour;
            ps = penStyle;
        }
        if (brushStyle != SVSTYLE_TRANSPARENT) {
            bc = brushColour;
            bs = brushStyle;
        }
    } else if (greyed) {
        pc = wxColour(150, 150, 150);
        bc = wxColour(220, 220, 220);
    }
    penColour = pc;
    penStyle = ps;
    penWidth = pWidth;
    brushColour = bc;
    brushStyle = bs;
    g->SetPen(pc, ps, pWidth);
    g->SetBrush(bc, bs);
}

// Lateral positions of the guide's inner boundaries, as offsets from its left edge (orientation 1)
// or its bottom edge (otherwise). The list is not sorted, and a guide of another type gives an
// empty list. DrawTaper pairs the entries of neighbouring samples by index, so the order must be
// the same for guides of the same build.
std::vector<double> SVDeviceCanvas::getWGBoundaries(WGuide* g) const
{
    std::vector<double> b;
    if (auto* f = dynamic_cast<FWGuide*>(g)) {
        if (f->subtype != 0 && f->subtype != 2) return b;
        double w = 0, h = 0;
        f->GetSize(w, h);
        // Layer sizes add up to radii around the centre, and each radius gives two lines. With a
        // box 20 wide and layers of 4 and 6, the centre is 10 and the lines lie at 14 and 6; the
        // last layer's outer edge is the outline and is left out.
        const double c = (geometry.orientation == 1 ? w : h) / 2;
        double r = 0;
        for (int i = 1; i < f->nLayers(); ++i) {
            r += double(f->layer(i).size);
            b.push_back(c + r);
            b.push_back(c - r);
        }
        return b;
    }
    if (auto* m = dynamic_cast<MWGuide*>(g)) {
        m->Prepare(true, 0);
        for (int i = 1; i <= m->nShapes(); ++i) {
            RectT<double> r;
            m->GetShape(i)->GetBounds(r);
            if (geometry.orientation == 1) {
                b.push_back(r.x1);
                b.push_back(r.x2);
            } else {
                b.push_back(r.y2);
                b.push_back(r.y1);
            }
        }
        return b;
    }
    auto* r = dynamic_cast<RWGuide*>(g);
    if (!r || r->nSlices() == 0) return b;
    if (geometry.orientation == 1) {
        // Widths add up from the left and the last slice is left out, because its right edge is
        // the outline. Slices 3, 2 and 3 wide give 3 and 5.
        double s = 0;
        for (int i = 1; i < r->nSlices(); ++i) {
            s += double(r->slice(i).width);
            b.push_back(s);
        }
        return b;
    }
    wgSlabWG* slab = r->slice(1).slab.get();
    if (!slab || slab->nLayers() == 0) return b;
    double w = 0, h = 0;
    r->GetSize(w, h);
    // An etch deeper than the guide is cut to its height, so the etched surface cannot fall below
    // the bottom.
    const double e = std::min(double(r->slice(1).etch), h);
    double s = 0;
    // The side view uses the first slice alone. Layer tops above the etched surface are pulled
    // down to it: height 6, etch 2 and layers 1, 4 and 1 give 1 and min(5, 4) = 4.
    for (int j = 1; j < slab->nLayers(); ++j) {
        s += double(slab->layer(j).size);
        b.push_back(std::min(s, h - e));
    }
    // The etched surface itself goes last. DrawTaper counts on this place when it colours that
    // line differently.
    b.push_back(h - e);
    return b;
}

// Box of a waveguide section or bend with the guide's boundaries as lines along it. The guide at
// position 0 stands for the whole length. Fill and lines need separate styles, and the box must
// come first or it would cover the lines.
void SVDeviceCanvas::DrawStraight(UICelement* g, SVelement* e, const RectT<double>& b, double, double, int depth,
                                  bool greyed)
{
    SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
    g->FillRect(b);
    if (geometry.getLength(e) == 0) return;
    zrRefPtr<WGuide> wg = static_cast<SVsection*>(e)->GetWG(0);
    // A pending error counts like a missing guide: the box is crossed out. An error left over from
    // elsewhere would therefore cross out sections whose guides are in order.
    if (zrerr() || !wg) {
        Diagonals(g, b);
        return;
    }
    const bool bend = KindOf(e, &SVbend::cinfo_SVbend);
    SetElementStyle(g, kBlack, bend ? wxColour(50, 0, 50) : wxColour(50, 50, 0), SVSTYLE_SOLID, 1, SVSTYLE_SOLID,
                    depth, greyed);
    // In element boxes y1 is the top and y2 the bottom, so boundary offsets are added to y2.
    const double top = b.y1, bottom = b.y2;
    for (double v : getWGBoundaries(wg.get())) g->DrawLine(P(b.x1, bottom + v), P(b.x2, bottom + v));
    if (!bend) return;
    auto* bd = static_cast<SVbend*>(e);
    const double W = b.x2 - b.x1;
    double h = (top - bottom) / 15;
    const double angle = geometry.orientation == 1 ? bd->v_angle.GetValue() : bd->h_angle.GetValue();
    if (angle > 0) h = -h;
    g->DrawArch(b.x1 + W / 5, b.x2 - W / 5, bottom + 2 * h - h / 2, bottom, top, h, 15);
    g->DrawArch(b.x1 + W / 5, b.x2 - W / 5, top - 2 * h - h / 2, bottom, top, h, 15);
}

// Samples the guide at 200 evenly spaced places and joins the samples into one outline and one
// polyline per inner boundary. Nothing is drawn until all samples are in, so an error on the way
// leaves no half-finished taper. Without a guide at the start only a crossed box appears.
void SVDeviceCanvas::DrawTaper(UICelement* g, SVelement* e, const RectT<double>& b, double xoff, double yoff,
                               int depth, bool greyed, bool reversed)
{
    // A lens is drawn the same way round even inside a reversed component.
    const bool lens = Exactly(e, &SVWGLens::cinfo_SVWGLens);
    const bool rev = reversed && !lens;
    auto* t = static_cast<SVtaper*>(e);
    const double s = rev ? 1.0 : 0.0;
    zrRefPtr<WGuide> start = t->GetWG(s);
    if (!start) {
        SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
        g->FillRect(b);
        Diagonals(g, b);
        return;
    }
    double DX = 0, DY = 0;
    EndOffsets(e, DX, DY);
    if (zrerr()) return;
    const double L = geometry.getLength(e);
    constexpr int kSamples = 200;
    // The low edge fills the first half forwards and the high edge the second half backwards, so
    // the polygon runs round the taper without crossing itself: sample 0 goes to places 0 and 399,
    // sample 199 to places 199 and 200.
    std::vector<PointT<double>> outline(2 * kSamples);
    const std::vector<double> bounds0 = getWGBoundaries(start.get());
    // The drawing keeps the first sample's boundary count: a later guide
    // with more boundaries would otherwise write past the polylines.
    const size_t nb = bounds0.size();
    std::vector<std::vector<PointT<double>>> lines(nb, std::vector<PointT<double>>(kSamples));
    // The centre moves by the change of weight times the total end offset, so the steps add up to
    // the weight at the current place. Read forwards with DX = 4 and weights 0, 0.25 and 1, x
    // moves by 0, 1 and 4 in all.
    WeightType prev = t->itpfunc.WeightVal(s);
    double x = xoff, y = yoff;
    for (int k = 0; k < kSamples; ++k) {
        const double z = b.x1 + k * L / (kSamples - 1);
        zrRefPtr<WGuide> wg = start;
        if (k > 0) {
            double f = double(k) / (kSamples - 1);
            // The drawing still runs left to right; only the position asked of the taper runs from
            // 1 down to 0.
            if (rev) f = 1 - f;
            wg = t->GetWG(f);
            const WeightType w = t->itpfunc.WeightVal(f);
            x += (w.xWeight - prev.xWeight) * DX;
            y += (w.yWeight - prev.yWeight) * DY;
            prev = w;
        }
        if (zrerr()) return;
        const RectT<double> r = geometry.getWGSideDims(wg.get(), x, y);
        const double lo = geometry.orientation == 1 ? r.x1 : r.y2;
        const double hi = geometry.orientation == 1 ? r.x2 : r.y1;
        outline[size_t(k)] = P(z, lo);
        outline[size_t(2 * kSamples - 1 - k)] = P(z, hi);
        const std::vector<double> bk = k == 0 ? bounds0 : getWGBoundaries(wg.get());
        // A guide with fewer boundaries than the first one borrows the first sample's offsets for
        // the missing ones, so each polyline has a point at all 200 samples.
        for (size_t i = 0; i < nb; ++i) lines[i][size_t(k)] = P(z, lo + (i < bk.size() ? bk[i] : bounds0[i]));
    }
    SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
    g->DrawPolygon(int(outline.size()), outline.data());
    SetElementStyle(g, kBlack, wxColour(50, 50, 0), SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
    for (size_t i = 0; i < nb; ++i) {
        // For a ridge guide seen from the side the last boundary is the etched surface, see
        // getWGBoundaries; it is asked for in blue. The style holds from here on, which does no
        // harm because this is the last line.
        if (i + 1 == nb && geometry.orientation == 2 && dynamic_cast<RWGuide*>(start.get()))
            SetElementStyle(g, wxColour(0, 0, 255), wxColour(50, 50, 0), SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth,
                            greyed);
        g->DrawLines(kSamples, lines[i].data());
    }
    // Greyed elements belong to a reference and show no slices.
    if (frame && frame->showCalcData && !greyed) DrawSlices(g, t, b);
}

void SVDeviceCanvas::DrawSlices(UICelement* g, SVtaperBase* t, const RectT<double>& b)
{
    // The pieces the evaluation cut the element into, each with the marks
    // of its state; a line at the end of each, dark blue where a piece has
    // reached the smallest step allowed.  Recorded as they are, not through
    // the element style.
    const double L = b.x2 - b.x1;
    // Piece sizes are whole numbers in units of 1/2^28 of the element: a size of 1 << 27 is 0.5,
    // half the drawn length.
    const double unit = 1.0 / double(1 << 28);
    const double minFrac = t->minSTPfrac.GetValue();
    // Marks span the whole lateral extent of the device rather than the element's box, so that
    // slices of narrow elements can still be seen.
    const double lo = geometry.latMin, hi = geometry.latMax;
    const wxColour green(0, 255, 0);
    double z = b.x1;
    // Each piece starts where the one before it ended, so this relies on the pieces coming in
    // order along the element.
    for (SVTPsection* p = SVtaperBase::FirstPiece(t->Root()); p; p = SVtaperBase::NextPiece(p)) {
        // A piece of no size: the element has not been cut yet.
        if (p->size <= 0) continue;
        const double f = double(p->size) * unit;
        const double w = f * L;
        const uint32_t state = p->stateFlags;
        // Bit 1 fills the piece, yellow when bit 8 is set too and red otherwise. Bit 2 puts a
        // green line at its start, bit 4 a green line at its end. The black pen is restored after
        // each coloured line because the next plain line uses whatever pen is set.
        if (state & 1) {
            g->SetBrush((state & 8) ? wxColour(255, 255, 0) : wxColour(255, 0, 0), SVSTYLE_SOLID);
            g->DrawRectangle(RectT<double>(z, hi, z + w, lo));
        }
        if (state & 2) {
            g->SetPen(green, SVSTYLE_SOLID, 1);
            g->DrawLine(P(z, lo), P(z, hi));
            g->SetPen(kBlack, SVSTYLE_SOLID, 1);
        }
        // Moving on happens between the two lines: the start line above uses the old z, the end
        // lines below the new one.
        z += w;
        if (state & 4) {
            g->SetPen(green, SVSTYLE_SOLID, 1);
            g->DrawLine(P(z, lo), P(z, hi));
            g->SetPen(kBlack, SVSTYLE_SOLID, 1);
        } else if (minFrac >= f) {
            // With a smallest fraction of 0.01, a piece of size 1 << 21 has f = 1/128, about
            // 0.0078, and gets the dark blue line unless bit 4 has already made it green.
            g->SetPen(wxColour(0, 0, 160), SVSTYLE_SOLID, 1);
            g->DrawLine(P(z, lo), P(z, hi));
            g->SetPen(kBlack, SVSTYLE_SOLID, 1);
        } else {
            g->DrawLine(P(z, lo), P(z, hi));
        }
    }
}

void SVDeviceCanvas::DrawLayout(UICelement* g, SVlayout* l, const RectT<double>& b, int depth, bool greyed)
{
    // The layout's own shapes, each coloured by its index between the
    // least and the greatest index of the layout (light to dark), over a
    // background in the colour of index 1.
    const wxColour lowColour(234, 173, 255), highColour(125, 100, 170);
    MWGuide& guide = l->shapeGuide;
    const double lambda = l->Lambda();
    // Indices of named materials need a wavelength; the drawing leaves no
    // error of its own behind (a failed preparation shows as outlines).
    const bool hadError = bool(zrerr());
    guide.Prepare(true, 0);
    if (lambda > 0) guide.Prepare(lambda, l->GetMaterbase());
    // Read before the error is reset, since the reset would hide the failure. An error pending on
    // entry also makes this false, so shapes of named materials are then drawn as outlines.
    const bool prepared = lambda > 0 && !zrerr();
    // Only an error raised by this preparation is removed; one that was there before stays for its
    // own handler.
    if (!hadError && zrerr()) zrerr().reset();
    // True for a shape whose index is not known: it has a material name but the guide could not be
    // prepared at a wavelength. Such shapes take no part in the colour range.
    auto named = [&](MWGShape* s) { return !s->getMaterialName().Empty() && !prepared; };
    // Explicit indices are the shape's own; a named material's is known
    // once prepared at the wavelength.
    auto index = [](MWGShape* s) {
        return s->getMaterialName().Empty() ? s->nr.xx.GetValue() : s->GetNTensor().xx.real();
    };
    // The range starts at 1.0 on both sides, so the background's index lies within it. With shapes
    // of 1.5 and 3.4 the range is 1 to 3.4, and the first shape's colour lies (1.5 - 1) / 2.4,
    // about 0.21, of the way to the dark one.
    double nmin = 1.0, nmax = 1.0;
    for (int i = guide.nShapes(); i >= 1; --i) {
        MWGShape* s = guide.GetShape(i);
        if (!s || s->transparencymode != MWG_OPQ || named(s)) continue;
        nmin = std::min(nmin, index(s));
        nmax = std::max(nmax, index(s));
    }
    SetElementStyle(g, kBlack, InterpolateColour(1.0, nmin, nmax, lowColour, highColour), SVSTYLE_SOLID, 1,
                    SVSTYLE_SOLID, depth, greyed);
    g->FillRect(b);
    // Shape outlines are drawn in the plan view alone; the side view keeps just the background
    // box.
    if (geometry.orientation != 1) return;
    // Shape outlines are centred laterally on the window, whose centre is
    // the element's.
    const double lateral = (b.y1 + b.y2) / 2;
    Array1d<PointT<double>> outline;
    // From the last shape to the first, so that a shape with a lower index is painted over those
    // with higher ones.
    for (int i = guide.nShapes(); i >= 1; --i) {
        MWGShape* s = guide.GetShape(i);
        if (!s) continue;
        bool masked = false;
        if (named(s)) {
            SetElementStyle(g, kBlack, kBlack, SVSTYLE_SOLID, 1, SVSTYLE_TRANSPARENT, depth, greyed);
        } else if (s->transparencymode != MWG_OPQ) {
            SetElementStyle(g, kBlack, kBlack, SVSTYLE_SOLID, 1, SVSTYLE_CROSSDIAG, depth, greyed);
            // Shapes that are not opaque are combined with what is already painted instead of
            // replacing it. The copy mode must come back after the shape, or the next opaque shape
            // would be merged as well.
            g->SetLogicalFunction(wxAND);
            masked = true;
        } else {
            SetElementStyle(g, kBlack, InterpolateColour(index(s), nmin, nmax, lowColour, highColour), SVSTYLE_SOLID,
                            1, SVSTYLE_SOLID, depth, greyed);
        }
        for (int k = 1; k <= s->GetNumSubShapes(); ++k) {
            if (!s->GetSubShapeOutline(k, outline, 120)) break;
            std::vector<PointT<double>> p;
            // Outline x is measured from the left end of the element and y from its lateral
            // centre. The loop takes the array's own bounds instead of assuming where its index
            // starts.
            for (int j = outline.get_lbd(); j <= outline.get_ubd(); ++j)
                p.push_back(P(b.x1 + outline[j].x, lateral + outline[j].y));
            if (!p.empty()) g->DrawPolygon(int(p.size()), p.data());
        }
        if (masked) g->SetLogicalFunction(wxCOPY);
    }
}

// Side view: slab layers as lines, with the etched part as a polygon. Plan view: one band per
// ridge. The filled box comes first in both, so it is what remains when there are no ridges or an
// error ends the sampling.
void SVDeviceCanvas::DrawPlanar(UICelement* g, SVPlanarSection* ps, const RectT<double>& b, int depth, bool greyed,
                                bool reversed)
{
    SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
    g->FillRect(b);
    const double L = b.x2 - b.x1, top = b.y1, bottom = b.y2, mid = (top + bottom) / 2;
    constexpr int kSteps = 200;
    if (geometry.orientation == 2) {
        // The slab's layers and the etched surface.
        wgSlabWG* slab = ps->GetSlab();
        // The topmost layer is left out, as its upper face is the top of the box. Without a slab m
        // is 0 and no layer lines are made.
        const int m = slab ? slab->nLayers() - 1 : 0;
        std::vector<std::vector<PointT<double>>> lines(size_t(std::max(m, 0)));
        std::vector<PointT<double>> outline;
        const double etch = ps->etchdepth.GetValue();
        for (int k = 0; k <= kSteps; ++k) {
            const double z = b.x1 + double(k) / kSteps * L;
            double s = 0;
            for (int i = 1; i <= m; ++i) {
                s += double(slab->layer(i).size);
                lines[size_t(i - 1)].push_back(P(z, bottom + s));
            }
            // The etch depth is measured down from the top and stops at the bottom. For a box from
            // 0 to 5, an etch of 2 puts the surface at 3 and an etch of 8 puts it at 0; the two
            // points added after the loop close the polygon along the top.
            outline.push_back(P(z, std::max(bottom, top - etch)));
        }
        outline.push_back(P(b.x1 + L, top));
        outline.push_back(P(b.x1, top));
        SetElementStyle(g, kBlack, wxColour(140, 140, 255), SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
        g->DrawPolygon(int(outline.size()), outline.data());
        for (const auto& l : lines) {
            SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
            g->DrawLines(int(l.size()), l.data());
        }
        if (frame && frame->showCalcData && !greyed) DrawSlices(g, ps, b);
        return;
    }
    // Plan view: each ridge a band between its two edges, grown ridges
    // first, each group from the last ridge to the first.
    const int r = ps->GetNumRidges();
    if (r < 1) return;
    std::vector<int> order;
    // Pass 0 collects the grown ridges and pass 1 the others, each from high to low. If ridges 2
    // and 4 of four are grown, the order is 4, 2, 3, 1, and later bands paint over earlier ones. A
    // ridge without a path is left out here, so the loops below need no test for it.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = r; k >= 1; --k) {
            bool mirror = false;
            SVPath* path = ps->GetRidge(k, mirror);
            const bool grow = path && path->etchgrowtype == SVPATH_GROW;
            if (path && grow == (pass == 0)) order.push_back(k);
        }
    std::vector<std::vector<PointT<double>>> lo(order.size()), hi(order.size());
    {
        // SetZ and the edges read after it belong to the same position, so the lock is held across
        // the whole sampling. It is released before drawing, which needs only the collected
        // points.
        std::lock_guard<std::mutex> lock(ps->buildLock);
        for (int k = 0; k <= kSteps; ++k) {
            double t = double(k) / kSteps;
            const double z = b.x1 + t * L;
            // z was taken before this line, so the picture still fills from left to right while
            // the section is read from its end.
            if (reversed) t = 1 - t;
            ps->SetZ(t);
            for (size_t j = 0; j < order.size(); ++j) {
                double e1 = 0, e2 = 0;
                ps->GetRidgeEdges(order[j], t, e1, e2);
                lo[j].push_back(P(z, mid + e1));
                hi[j].push_back(P(z, mid + e2));
            }
        }
    }
    if (zrerr()) return;
    for (size_t j = 0; j < order.size(); ++j) {
        // One edge forwards and the other backwards give a closed band of 402 points that does not
        // cross itself.
        std::vector<PointT<double>> band = lo[j];
        band.insert(band.end(), hi[j].rbegin(), hi[j].rend());
        SetElementStyle(g, kBlack, wxColour(140, 140, 255), SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
        g->DrawPolygon(int(band.size()), band.data());
    }
    if (frame && frame->showCalcData && !greyed) DrawSlices(g, ps, b);
}

// Stand-alone symbol of a periodic section: two pairs of bars, then three dots for "and so on". It
// takes no notice of the real cell or the number of periods.
void SVDeviceCanvas::DrawPeriodicSymbol(UICelement* g, const RectT<double>& b, int depth, bool greyed)
{
    SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_TRANSPARENT, depth, greyed);
    g->FillRect(b);
    const double W = b.x2 - b.x1, H = b.y1 - b.y2, top = b.y1, bottom = b.y2;
    SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_BDIAGONAL, depth, greyed);
    // In a box 72 wide and 60 high the bars are 12 wide and start at 0, 12, 24 and 36; the first
    // of each pair stays 6 away from top and bottom, the second 12.
    for (int k = 0; k < 2; ++k) {
        const double s = k * W / 3;
        g->FillRect(RectT<double>(b.x1 + s, top - H / 10, b.x1 + s + W / 6, bottom + H / 10));
        g->FillRect(RectT<double>(b.x1 + s + W / 6, top - H / 5, b.x1 + s + W / 3, bottom + H / 5));
    }
    SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
    const double mid = (top + bottom) / 2;
    for (int k = 0; k < 3; ++k) {
        // The dots fill the last third: for the same box they are centred at 51, 54 and 57, each 1
        // wide and 2 high.
        const double c = b.x1 + 2 * W / 3 + W / 24 + k * W / 24;
        g->FillRect(RectT<double>(c - W / 144, mid + H / 60, c + W / 144, mid - H / 60));
    }
}

// Draws one element and what is inside it into g, starting at z0 with the lateral offset xoff,
// yoff. reversed means it is read from its end, depth > 0 that it takes over a parent's look,
// greyed that it is shown through a reference. Each kind of element returns from its own branch,
// so a type without one runs into the error at the end.
void SVDeviceCanvas::Draw(UICelement* g, SVelement* e, double xoff, double yoff, double z0, int depth, bool greyed,
                          bool reversed)
{
    Nesting nest;
    if (nest.TooDeep() || !g) return;
    SVDeviceGeometry& geo = Geometry();
    const bool symbolic = geo.symbolicView;
    RectT<double> b = geo.getBounds(e, xoff, yoff, z0);
    // A bottom above the top marks an element with no height of its own; it is stretched over the
    // device's whole lateral extent. Rebuild treats the box of the canvas object the same way, so
    // the two agree.
    if (b.y2 > b.y1) {
        b.y1 = geo.latMax;
        b.y2 = geo.latMin;
    }
    // An empty slot gets a crossed grey box in the symbolic view and nothing when drawn to scale.
    if (!e) {
        if (!symbolic) return;
        SetElementStyle(g, wxColour(100, 100, 100), wxColour(200, 200, 200), SVSTYLE_SOLID, 1, SVSTYLE_TRANSPARENT,
                        depth, false);
        g->FillRect(b);
        Diagonals(g, b);
        return;
    }
    const bool component = Exactly(e, &SVcomponent::cinfo_SVcomponent);
    // The device itself is opened in both views; a component nested inside it is opened when drawn
    // to scale and becomes a hatched box in the symbolic view.
    if (e == device || (component && !symbolic)) {
        SetElementStyle(g, wxColour(255, 0, 0), wxColour(255, 100, 100), SVSTYLE_TRANSPARENT, 1,
                        SVSTYLE_TRANSPARENT, depth, greyed);
        auto* c = static_cast<SVcomponent*>(e);
        const int n = c->nElts();
        double x = xoff, y = yoff, z = z0;
        for (int k = 1; k <= n; ++k) {
            // In a reversed component the elements are taken from last to first but still laid out
            // with growing z: with n = 3 the order is 3, 2, 1.
            SVelement* s = c->Elt(reversed ? n + 1 - k : k);
            const bool ref = KindOf(s, &SVRefSection::cinfo_SVRefSection);
            const bool flip = ref && static_cast<SVRefSection*>(s)->zFlip;
            // A flipped reference turns its content round once more: inside
            // a reversed component it reads forwards again.
            Draw(g, s, x, y, z, depth, greyed || ref, reversed != flip);
            // The next element begins where this one ended, in length and in lateral offset. Both
            // must be added after the drawing, or the element would be drawn at its own end.
            z += geo.getLength(s);
            double dx, dy;
            EndOffsets(s, dx, dy);
            x += dx;
            y += dy;
        }
        return;
    }
    if (component) {
        SetElementStyle(g, kBlack, kSection, SVSTYLE_SOLID, 1, SVSTYLE_BDIAGONAL, depth, greyed);
        g->FillRect(b);
        return;
    }
    if (Exactly(e, &SVtaper::cinfo_SVtaper) || Exactly(e, &SVWGLens::cinfo_SVWGLens)) {
        DrawTaper(g, e, b, xoff, yoff, depth, greyed, reversed);
        return;
    }
    if (KindOf(e, &SVPlanarSection::cinfo_SVPlanarSection)) {
        DrawPlanar(g, static_cast<SVPlanarSection*>(e), b, depth, greyed, reversed);
        return;
    }
    if (Exactly(e, &SVWGsection::cinfo_SVWGsection) || KindOf(e, &SVbend::cinfo_SVbend)) {
        DrawStraight(g, e, b, xoff, yoff, depth, greyed);
        return;
    }
    if (Exactly(e, &SVlayout::cinfo_SVlayout)) {
        if (symbolic)
            SetElementStyle(g, wxColour(234, 173, 255), wxColour(125, 100, 170), SVSTYLE_SOLID, 1, SVSTYLE_BDIAGONAL,
                            depth, false);
        else {
            DrawLayout(g, static_cast<SVlayout*>(e), b, depth, greyed);
            return;
        }
        g->FillRect(b);
        return;
    }
    if (KindOf(e, &SVsimpleJoint::cinfo_SVsimpleJoint)) {
        if (!symbolic) return;
        SetElementStyle(g, wxColour(0, 0, 255), wxColour(100, 100, 255), SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth,
                        greyed);
        g->FillRect(b);
        return;
    }
    if (KindOf(e, &SVioSection::cinfo_SVioSection)) {
        if (!symbolic) return;
        SetElementStyle(g, kBlack, wxColour(255, 255, 128), SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
        g->FillRect(b);
        if (geo.orientation != 1) return;
        auto* io = static_cast<SVioSection*>(e);
        // The ports point away from the section they adjoin.
        bool rightNeighbour = false;
        if (auto* c = dynamic_cast<SVcomponent*>(e->getParent()))
            for (int k = 1; k < c->nElts(); ++k)
                if (c->Elt(k) == e) rightNeighbour = KindOf(c->Elt(k + 1), &SVsection::cinfo_SVsection);
        // zb is the base of each triangle and za its tip. With a section on the right the base
        // lies on the right edge and the tip on the left; otherwise it is the other way round.
        const double zb = rightNeighbour ? b.x2 : b.x1, za = rightNeighbour ? b.x1 : b.x2;
        SetElementStyle(g, kBlack, wxColour(230, 230, 10), SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth, greyed);
        for (int k = 1; k <= io->NPorts(); ++k) {
            const SVioPort* port = io->Port(k);
            // Port edges lie on the x axis, so they move with xoff; the side view has already
            // returned above.
            const double lo = port->LeftEdge() + xoff, hi = port->RightEdge() + xoff;
            const PointT<double> tri[3] = {P(zb, lo), P(zb, hi), P(za, (lo + hi) / 2)};
            g->DrawPolygon(3, tri);
        }
        return;
    }
    if (KindOf(e, &SVfspaceJoint::cinfo_SVfspaceJoint)) {
        SetElementStyle(g, wxColour(0, 0, 255), wxColour(100, 100, 255), SVSTYLE_SOLID, 1, SVSTYLE_SOLID, depth,
                        greyed);
        g->FillRect(b);
        auto* fj = static_cast<SVfspaceJoint*>(e);
        const double len = fj->GetLength();
        // The scale below divides by the length, so a gap without a positive length stays an empty
        // box.
        if (!(len > 0)) return;
        // The filter stacks, to the gap's scale: the left one from its
        // offset towards the right, the right one back from the right face.
        const double scale = (b.x2 - b.x1) / len;
        double z = b.x1 + fj->tffoffset.GetValue() * scale;
        for (int k = 1; k <= fj->filtersL.size(); ++k) {
            const double t = double(fj->filtersL[k].size) * scale;
            g->FillRect(RectT<double>(z, b.y1, z + t, b.y2));
            z += t;
        }
        // Filter 1 of the right stack touches the right face and the others follow inwards, so z
        // counts down.
        z = b.x2;
        for (int k = 1; k <= fj->filtersR.size(); ++k) {
            const double t = double(fj->filtersR[k].size) * scale;
            g->FillRect(RectT<double>(z - t, b.y1, z, b.y2));
            z -= t;
        }
        return;
    }
    if (KindOf(e, &SVperiodic::cinfo_SVperiodic)) {
        if (symbolic) {
            DrawPeriodicSymbol(g, b, depth, greyed);
            return;
        }
        SetElementStyle(g, wxColour(0, 255, 0), wxColour(100, 255, 100), SVSTYLE_TRANSPARENT, 1, SVSTYLE_TRANSPARENT,
                        depth, greyed);
        auto* p = static_cast<SVperiodic*>(e);
        // The cells of a simple periodic section are all drawn at the same lateral offset; in
        // other periodics the shift of each cell and joint adds up.
        const bool stacked = KindOf(e, &SVsimplePeriodic::cinfo_SVsimplePeriodic);
        const int n = p->nperiod.GetValue();
        double x = xoff, y = yoff, z = z0;
        // n cells with a joint between neighbours make 2n - 1 pieces: n = 3 gives cell, joint,
        // cell, joint, cell, the odd ones being cells. For n = 0 the loop does not run. A missing
        // piece is passed over and takes up no length.
        for (int k = 1; k <= 2 * n - 1; ++k) {
            SVelement* piece = (k % 2 == 1) ? static_cast<SVelement*>(p->Cell()) : static_cast<SVelement*>(p->Joint());
            if (!piece) continue;
            // Depth 1 lets pieces take over the recorded look. The transparent style set above the
            // loop means that the first piece finds nothing to inherit and uses its own colours.
            Draw(g, piece, x, y, z, 1, greyed, reversed);
            z += geo.getLength(piece);
            if (!stacked) {
                double dx, dy;
                EndOffsets(piece, dx, dy);
                x += dx;
                y += dy;
            }
        }
        return;
    }
    if (Exactly(e, &SVRefSection::cinfo_SVRefSection)) {
        // May be null when the reference leads nowhere; Draw then treats it as an empty slot. A
        // reference that leads back to itself is stopped by the nesting count.
        SVelement* r = static_cast<SVRefSection*>(e)->Ref();
        if (!symbolic) {
            SetElementStyle(g, wxColour(255, 0, 0), wxColour(255, 100, 100), SVSTYLE_TRANSPARENT, 1,
                            SVSTYLE_TRANSPARENT, depth, greyed);
            // To scale the referenced element keeps its own colours.
            Draw(g, r, xoff, yoff, z0, 1, false, reversed);
        } else {
            Draw(g, r, xoff, yoff, z0, depth, greyed, reversed);
        }
        return;
    }
    CodeError("SVDeviceCanvas::Draw", "svdevicecanvas", 1608);
}

void SVDeviceCanvas::AddErrorSymbol(double z)
{
    // Layers count from 1 and 0 means that Rebuild has not made one, in which case there is
    // nowhere to put the marker.
    if (markerLayer < 1) return;
    AddObject(new ErrorSymbol(this, z), markerLayer, true);
}

// Puts a marker wherever the order of sections and joints is broken, or a cell or joint is
// missing, walking the same structure that is drawn. Plain elements and symbols that hide their
// content end the walk. It reads geometry directly, so the settings are those Rebuild has just
// fetched.
void SVDeviceCanvas::markSequenceErrors(SVelement* e, double z)
{
    Nesting nest;
    if (!e || nest.TooDeep()) return;
    SVDeviceGeometry& geo = geometry;
    const bool symbolic = geo.symbolicView;
    while (e != device && !(Exactly(e, &SVcomponent::cinfo_SVcomponent) && !symbolic)) {
        if (!(KindOf(e, &SVperiodic::cinfo_SVperiodic) && !symbolic)) return;
        auto* p = static_cast<SVperiodic*>(e);
        SVelement* c = p->Cell();
        SVelement* j = p->Joint();
        const int n = p->nperiod.GetValue();
        // Goes through all periods but the last, each a cell and a joint. The last cell has no
        // joint after it and is handled by the outer loop, which goes on with e = c and z at that
        // cell's start.
        for (int i = 1; i <= n - 1; ++i) {
            if ((!c || !j) && i > 1) AddErrorSymbol(z);
            markSequenceErrors(c, z);
            const double lc = geo.getLength(c);
            if (!c || !j) AddErrorSymbol(z + lc);
            markSequenceErrors(j, z + lc);
            z += lc + geo.getLength(j);
        }
        if (!c || n <= 0) AddErrorSymbol(z);
        if (n <= 0 || !c) return;
        e = c;
    }
    auto* comp = static_cast<SVcomponent*>(e);
    const int n = comp->nElts();
    // A section and a joint alternate, starting and ending with a section.
    for (int i = 1; i <= n; ++i) {
        SVelement* s = comp->Elt(i);
        // The first element must not be a joint, and every later one must differ from the one
        // before it. Section, section, joint gives a marker at the start of the second section,
        // and one at the end because the chain stops on a joint. An empty slot counts as a
        // section.
        const bool valid = i == 1 ? !IsJoint(s) : IsJoint(comp->Elt(i - 1)) != IsJoint(s);
        if (!valid) AddErrorSymbol(z);
        markSequenceErrors(s, z);
        z += geo.getLength(s);
    }
    if (n > 0 && IsJoint(comp->Elt(n))) AddErrorSymbol(z);
}

// Builds the whole picture anew. The order matters: layers before objects, the device's extent
// before its elements, and the container and cursor last, when all objects are in place. Call it
// after a change of the device or of the frame's view settings.
void SVDeviceCanvas::Rebuild(bool refresh)
{
    if (refresh) Refresh();
    ClearObjects();
    SVDeviceGeometry& geo = Geometry();
    // 0 stands for a layer that does not exist; AddErrorSymbol, InsertCursor and the plot step
    // below test for it.
    elementLayer = markerLayer = graphLayer = 0;
    // The plot over the device: its layer under the elements (a colour map
    // behind black outlines) or over them (contours over filled elements).
    const int k = frame && !geo.symbolicView ? frame->viewState : 0;
    int style = 1;
    // GetOverlayPlot can change style, which then decides the stacking for view states 1 and 3;
    // states 2 and 4 have a fixed order. Layers added first lie underneath. Without a plot the
    // elements are filled as in the plain view.
    UICObject* overlay = k >= 1 && k <= 4 && frame ? frame->GetOverlayPlot(style) : nullptr;
    if (!overlay) {
        fillMode = true;
        elementLayer = AddLayer(3);
        markerLayer = AddLayer(2);
    } else if (k == 2 || k == 4) {
        graphLayer = AddLayer(2);
        elementLayer = AddLayer(1);
        markerLayer = AddLayer(0);
    } else if (style == 1) {
        fillMode = false;
        graphLayer = AddLayer(2);
        elementLayer = AddLayer(3);
        markerLayer = AddLayer(2);
    } else if (style == 0) {
        fillMode = true;
        elementLayer = AddLayer(3);
        markerLayer = AddLayer(2);
        graphLayer = AddLayer(2);
    } else {
        CodeError("", "svdevicecanvas", 1745);
        return;
    }
    getLayer(elementLayer).setXOrdered(true);
    setActiveLayer(elementLayer);
    SetSelectTool();
    EnableRulers(!geo.symbolicView, true);
    setRulerLabels("z/um", geo.orientation == 1 ? "x/um" : "y/um");
    geo.UpdateLateralExtent();
    if (!device || device->nElts() == 0) {
        // A greatest value below the least one marks a device that has no lateral extent.
        geo.latMin = 0;
        geo.latMax = -1;
        Invalidate();
        if (refresh) Refresh();
        return;
    }
    RectT<double> R = geo.getBounds(device, 0, 0, 0);
    // A flat or inverted box gets a height of 1, and one without length gets a length of 1 below,
    // so that the container keeps a usable size.
    if (R.y1 == R.y2 || R.y2 > R.y1) {
        R.y2 = 0;
        R.y1 = 1.0;
    }
    if (R.x1 == R.x2) {
        R.x1 = 0;
        R.x2 = 1.0;
    }
    // Must be set before the elements are drawn: boxes without a height of their own, and the
    // slice marks, are stretched between these two values.
    geo.latMin = R.y2;
    geo.latMax = R.y1;
    double x = 0, y = 0, z0 = 0;
    // Same walk as the component branch of Draw, but with one canvas object per top-level element,
    // so that each can be selected by itself.
    for (int i = 1; i <= device->nElts(); ++i) {
        SVelement* e = device->Elt(i);
        const bool greyed = KindOf(e, &SVRefSection::cinfo_SVRefSection);
        const bool reversed = greyed && static_cast<SVRefSection*>(e)->zFlip;
        RectT<double> B = geo.getBounds(e, x, y, z0);
        if (B.y2 > B.y1) {
            B.y2 = geo.latMin;
            B.y1 = geo.latMax;
        }
        auto* g = new UICelement(this);
        g->rect = B;
        if (B.x1 != B.x2) Draw(g, e, x, y, z0, 0, greyed, reversed);
        // Added even when the element has no length and nothing was drawn. This keeps an object's
        // index in the layer equal to the element's index in the device, which the selection and
        // the insert cursor depend on.
        AddObject(g, elementLayer, true);
        double dx, dy;
        EndOffsets(e, dx, dy);
        x += dx;
        y += dy;
        z0 = B.x2;
    }
    markSequenceErrors(device, 0);
    if (graphLayer && overlay) {
        // The plot is fitted to the device's own box, so that its z and lateral axes line up with
        // the elements.
        overlay->Resize(R);
        AddObject(overlay, graphLayer, false);
    }
    const RectT<double> c = geo.orientation == 1 ? RectT<double>(R.x1, R.y2, R.x2, R.y1)
                                                 : RectT<double>(R.x1, R.y1, R.x2, R.y2);
    setContainerRect(RectT<double>(c.x1, std::max(c.y1, c.y2), c.x2, std::min(c.y1, c.y2)), 0, 0);
    // The back buffer holds the old picture: all of it is out of date.
    Invalidate();
    if (refresh) Refresh();
    const int n = device->nElts();
    // The device may have become shorter since the cursor was stored: position 5 in a device of 3
    // elements becomes 3. It is set again here because clearing the objects has emptied the layer
    // it belongs to.
    insertCursor = std::max(0, std::min(insertCursor, n));
    getLayer(elementLayer).SetObjListCursors(insertCursor, insertCursor);
}

// ---------------------------------------------------------------- selection

std::vector<int> SVDeviceCanvas::SelectedIndices()
{
    // Device indices counted from 1. Markers and the plot lie in other layers and are dropped, and
    // a layer index can be used as an element index because Rebuild adds one object per element.
    std::vector<int> sel;
    List<uiObjRef> refs;
    getSelectionList(refs);
    for (int i = 1; i <= refs.size(); ++i)
        if (refs[i].layer == elementLayer) sel.push_back(refs[i].index);
    return sel;
}

// Number of elements left of the cursor, or 0 when there is no element layer yet.
int SVDeviceCanvas::InsertCursor()
{
    if (elementLayer < 1 || elementLayer > getNumLayers()) return 0;
    return getLayer(elementLayer).getCursorPosn();
}

// Only stores the position; the next Rebuild limits it to the number of elements and moves the
// cursor.
void SVDeviceCanvas::SetInsertPosition(int p) { insertCursor = std::max(0, p); }

bool SVDeviceCanvas::ConfirmDelete()
{
    // With nothing selected there is nothing to ask, and the caller may go on.
    if (SelectedIndices().empty()) return true;
    return zrMessageBox("delete selected items?", "TESSOLAN", wxOK | wxCANCEL, this) == wxOK;
}

// ---------------------------------------------------------------- menus

const char* SVDeviceCanvas::NewElementCall(int code)
{
    // The codes are the offsets that BuildNewElementMenu adds to its base, so a new entry needs
    // the same number in both places. The text ends with the open bracket of the call; a code that
    // creates no element gives null.
    switch (code) {
        case 51: return ".newwgsect(";
        case 52: return ".newbend(";
        case 53: return ".newtaper(";
        case 54: return ".newwglens(";
        case 61: return ".newsjoint(";
        case 62: return ".newfsjoint(";
        case 65: return ".newiosection(";
        case 71: return ".newpsect(";
        case 72: return ".newspsect(";
        case 81: return ".newstraightridge(";
        case 82: return ".newtaperridge(";
        case 83: return ".newsinridge(";
        case 84: return ".newtwinridge(";
        case 85: return ".newgenridge(";
        default: return nullptr;
    }
}

// Menu of the element types that may be created: sections, joints, or both when elt is the common
// base class. Class infos are compared by address, so any other class, even a derived one, gives
// an empty menu. Each id is base plus a code known to NewElementCall.
wxMenu* SVDeviceCanvas::BuildNewElementMenu(const zrClassInfo* elt, const zrClassInfo* container, int base)
{
    auto* m = new wxMenu;
    const bool sections = elt == &SVsection::cinfo_SVsection || elt == &SVelement::cinfo_SVelement;
    const bool joints = elt == &SVjoint::cinfo_SVjoint || elt == &SVelement::cinfo_SVelement;
    // Inside a periodic section the lens, the periodic sections and the I/O section are not
    // offered.
    const bool inPeriodic = container == &SVsimplePeriodic::cinfo_SVsimplePeriodic ||
                            container == &SVperiodic::cinfo_SVperiodic;
    if (sections) {
        m->Append(base + 51, wxString::FromUTF8(getEltName(&SVWGsection::cinfo_SVWGsection, true).Chars()));
        m->Append(base + 52, "&Bend Section");
        m->Append(base + 53, "&Taper");
        m->Append(base + 81, "Straight Planar Section");
        m->Append(base + 82, "Taper Planar Section");
        m->Append(base + 83, "Sinusoidal Planar Section");
        m->Append(base + 84, "Twin Planar Section");
        m->Append(base + 85, "General Planar Section");
        if (!inPeriodic) {
            m->Append(base + 54, "WG &Lens");
            m->Append(base + 71, "&Periodic Section");
            m->Append(base + 72, "S&Imple Periodic Section");
            m->Append(base + 65, "I/O Section");
        }
    }
    if (joints) {
        m->Append(base + 61, "&Simple Joint");
        m->Append(base + 62, "&Free Space Joint");
    }
    return m;
}

// Finds the element through its command path and builds the menu for its kind, calling itself for
// the parts of a periodic section. A path that leads to no element gives an empty menu, never
// null. The caller takes over the menu.
wxMenu* SVDeviceCanvas::BuildElementMenu(const ZRString& path, bool topLevel, const PointT<double>& click)
{
    auto* menu = new wxMenu;
    ZRCommandBase* cmd = zrGetAppServices().commandObject;
    SVelement* e = nullptr;
    if (cmd && !zrerr()) {
        // The result must be an object and of the element class before its pointer may be cast.
        ZRCommandElt elt = cmd->getPublishedElt(path.Chars(), false);
        if (!zrerr() && elt.IsKindOf(ZRCMD_OBJECT) && elt.IsKindOf(SVelement::getStaticClassInfo()))
            e = static_cast<SVelement*>(elt.getScalarPtr());
    }
    if (!e || zrerr()) return menu;
    menu->SetTitle(wxString::FromUTF8(getEltName(e->getClassInfo(), false).Chars()));
    // Only the outermost call starts a new path list and stores the click; the nested calls add to
    // the list, so their ids stay apart.
    if (topLevel) {
        menuPaths.unalloc();
        menuPoint = click;
    }
    menuPaths.insert(menuPaths.size() + 1, path);
    // Each path owns a block of 100 ids, so an id carries both the path's number and the code:
    // code 4 is base + 104 for the clicked element and base + 204 for its first sub element. Codes
    // must stay below 100. The value is fixed here because nested menus make the list grow.
    const int b = SVID_ELTMENU_BASE + 100 * menuPaths.size();
    const bool owned = e->getOwner() != nullptr;
    menu->Append(b + 1, "&Copy Element");
    menu->Append(b + 25, "View Element &S matrix");
    if (!owned) menu->Append(b + 4, "&Edit Properties ...");
    if (topLevel && (KindOf(e, &SVsection::cinfo_SVsection) || KindOf(e, &SVfspaceJoint::cinfo_SVfspaceJoint)))
        menu->Append(b + 12, "&View XY field at ...");
    // Creates a new menu at each call, since a submenu belongs to the menu it is appended to and
    // cannot be shared.
    auto localModes = [b]() {
        auto* m = new wxMenu;
        m->Append(b + 16, "&Edit modes at ...");
        m->Append(b + 17, "&Reset modes at ...");
        m->Append(b + 23, "&Reset all modes");
        m->Append(b + 18, "&ZIDOD options");
        return m;
    };
    // A missing part leaves a disabled entry instead of none. A present one gets a complete menu
    // of its own under the longer path, such as eltlist[3].subsect.
    auto subMenu = [&](int code, const char* label, SVelement* sub, const char* member) {
        if (sub)
            menu->Append(b + code, label, BuildElementMenu(path + member, false, click));
        else
            menu->Append(b + code, label)->Enable(false);
    };
    // Special kinds have to be asked for before their base kinds: a simple periodic section is
    // also a periodic one, and a lens is handled as a taper when drawn, so the later tests would
    // catch them first. An owned element offers just its component, whatever its kind.
    if (owned) {
        menu->Append(b + 11, "&Show Component");
    } else if (KindOf(e, &SVRefSection::cinfo_SVRefSection)) {
        SVelement* r = static_cast<SVRefSection*>(e)->Ref();
        if (Exactly(r, &SVcomponent::cinfo_SVcomponent)) menu->Append(b + 11, "&Show Component");
    } else if (KindOf(e, &SVsimplePeriodic::cinfo_SVsimplePeriodic)) {
        auto* p = static_cast<SVperiodic*>(e);
        subMenu(5, "Edit Sub &Section", p->Cell(), ".subsect");
        menu->Append(b + 2, "&Paste Sub Element");
        menu->Append(b + 9, "&New Sub Section",
                     BuildNewElementMenu(&SVsection::cinfo_SVsection, &SVsimplePeriodic::cinfo_SVsimplePeriodic, b),
                     "Insert new section");
    } else if (KindOf(e, &SVWGsection::cinfo_SVWGsection) || KindOf(e, &SVbend::cinfo_SVbend)) {
        menu->Append(b + 7, "&Edit WG");
        menu->Append(b + 10, "&New WG...");
        menu->Append(b + 28, "&Paste WG");
        auto* ml = new wxMenu;
        ml->Append(b + 16, "&Edit");
        ml->Append(b + 23, "&Reset");
        ml->Append(b + 18, "&ZIDOD options");
        menu->Append(b + 15, "&Mode list ...", ml);
    } else if (KindOf(e, &SVWGLens::cinfo_SVWGLens)) {
        menu->Append(b + 10, "New &WG...");
        menu->Append(b + 28, "&Paste WG");
        auto* ew = new wxMenu;
        ew->Append(b + 7, "&Input");
        ew->Append(b + 22, "At ...");
        menu->Append(b + 19, "&Edit WG ...", ew);
        menu->Append(b + 15, "&Local Modes", localModes());
    } else if (KindOf(e, &SVtaper::cinfo_SVtaper)) {
        auto* t = static_cast<SVtaper*>(e);
        auto* ew = new wxMenu;
        // The taper's shape decides, not the guides it happens to hold: a
        // single-guide taper (its guide's expressions of Z) has one guide
        // to set even before it has one.
        if (t->shape_type == 1) {
            menu->Append(b + 10, "New &WG...");
            menu->Append(b + 28, "&Paste WG");
            ew->Append(b + 7, "&Original");
            ew->Append(b + 22, "At ...");
        } else {
            menu->Append(b + 10, "New &Lhs WG...");
            menu->Append(b + 21, "New &Rhs WG...");
            menu->Append(b + 28, "&Paste Lhs WG");
            menu->Append(b + 29, "P&aste Rhs WG");
            ew->Append(b + 7, "At &Lhs");
            ew->Append(b + 20, "At &Rhs");
            ew->Append(b + 22, "At ...");
        }
        menu->Append(b + 19, "&Edit WG ...", ew);
        menu->Append(b + 15, "&Local Modes", localModes());
    } else if (KindOf(e, &SVPlanarSection::cinfo_SVPlanarSection)) {
        menu->Append(b + 10, "New &SWG...");
        menu->Append(b + 28, "&Paste SWG");
        menu->Append(b + 44, "&Edit SWG");
        auto* vw = new wxMenu;
        vw->Append(b + 7, "At &Lhs");
        vw->Append(b + 20, "At &Rhs");
        vw->Append(b + 22, "At ...");
        menu->Append(b + 19, "&View WG ...", vw);
        menu->Append(b + 15, "&Local Modes", localModes());
    } else if (KindOf(e, &SVperiodic::cinfo_SVperiodic)) {
        auto* p = static_cast<SVperiodic*>(e);
        subMenu(5, "edit Sub &Section", p->Cell(), ".subsect");
        subMenu(6, "edit Sub &Joint", p->Joint(), ".subjoint");
        menu->Append(b + 2, "&Paste Sub Element");
        menu->Append(b + 9, "&New Sub Element",
                     BuildNewElementMenu(&SVelement::cinfo_SVelement, &SVperiodic::cinfo_SVperiodic, b),
                     "Insert new element");
    } else if (KindOf(e, &SVjoint::cinfo_SVjoint)) {
        menu->Append(b + 8, "view &Join");
    } else if (KindOf(e, &SVioSection::cinfo_SVioSection)) {
        auto* pm = new wxMenu;
        pm->Append(b + 43, "&Properties");
        pm->Append(b + 22, "&View WG");
        pm->Append(b + 41, "&Add port");
        pm->Append(b + 42, "&Delete port");
        menu->Append(b + 40, "&Port...", pm);
    }
    if (topLevel) {
        menu->AppendSeparator();
        uiCanvas::AddCommonMenus(*menu, frame && frame->symbolicView == 0);
    }
    return menu;
}

// Takes over the menu and deletes the one shown before. The menu stays alive after it closes,
// until the next one replaces it or the canvas goes.
void SVDeviceCanvas::ShowMenu(wxMenu* menu, const wxPoint& at)
{
    delete popupMenu;
    popupMenu = menu;
    if (popupMenu && ShowMenus()) PopupMenu(popupMenu, at);
}

// Receives the 1000 ids that start at SVID_STOPMOVIE, as set in the event table. The frame works
// out what the id means; a canvas without a frame ignores it.
void SVDeviceCanvas::OnMenu(wxCommandEvent& e)
{
    if (frame) frame->PopupMenuCallback(e.GetId());
}

// ---------------------------------------------------------------- mouse and keys

void SVDeviceCanvas::OnMouseEvent(wxMouseEvent& e, PointT<double>& usr)
{
    // While a movie runs, mouse events stop here, before the base class could select or move
    // anything; a right click offers to end the movie.
    if (frame && frame->getMainMovie().IsRunning()) {
        if (e.RightDown()) {
            auto* m = new wxMenu;
            m->Append(SVID_STOPMOVIE, "&Stop Movie", "");
            ShowMenu(m, e.GetPosition());
        }
        return;
    }
    uiCanvas::OnMouseEvent(e, usr);
    // The base class has seen the event by now. With another tool active the click belongs to that
    // tool, so neither status nor menu follows.
    if (getCurrentTool() != 0 || !frame) return;
    if (e.LeftDown()) {
        SetFocus();
        frame->ShowStatusAt(usr.x, true);
        // Shown and then cleared, because a pending error would change later drawing:
        // DrawStraight, for one, crosses out its section.
        if (zrerr()) {
            zrerr().display(1);
            zrerr().reset();
        }
    } else if (e.RightDown()) {
        const SVDeviceHit h = Geometry().findElementAtPoint(usr);
        // A click beside the elements, or on the device as a whole, gives index 0 and with it the
        // device's own menu.
        const int i = h.element && h.element != device ? h.index : 0;
        ShowMenu(BuildElementMenu(ZRString(ElementPath(i).c_str()), true, usr), e.GetPosition());
        if (zrerr()) {
            zrerr().display(1);
            zrerr().reset();
        }
    } else if (e.Moving()) {
        frame->ShowStatusAt(usr.x, true);
    }
}

void SVDeviceCanvas::OnKey(wxKeyEvent& e) { OnChar(e); }

void SVDeviceCanvas::OnChar(wxKeyEvent& e)
{
    if (running || !frame) return;
    int k = e.GetKeyCode();
    // With Ctrl held, letters arrive as the control codes 1 to 26; adding 96 turns them back into
    // lower case, so Ctrl+A comes in as 1 and becomes 97, 'a'.
    if (e.ControlDown() && k >= 1 && k <= 26) k += 96;
    const bool ctrl = e.ControlDown();
    if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
        SVDeviceGeometry& geo = Geometry();
        const int n = device ? device->nElts() : 0;
        // q: the element right of the insert cursor (n + 1 behind the last).
        int q = InsertCursor() + 1;
        const std::vector<int> sel = SelectedIndices();
        // A single selected element takes precedence over the cursor. With several selected
        // neither branch below applies, unless the device is empty, and no menu opens.
        if (sel.size() == 1) q = sel[0];
        const double lat = (geo.latMin + geo.latMax) / 2;
        if (q >= 1 && q <= n && sel.size() <= 1) {
            // The menu opens at the middle of the element: if it reaches from 10 to 30, at 20.
            // That point is also the one stored for the entries that act at a position.
            const PointT<double> p((geo.getCoord(q) + geo.getCoord(q + 1)) / 2, lat);
            ShowMenu(BuildElementMenu(ZRString(ElementPath(q).c_str()), true, p), ToDev(p.x, p.y));
        } else if (n == 0 || (q == n + 1 && sel.empty())) {
            // Behind the last element the device's own menu opens at its right end, or at 0 when
            // the device is empty.
            const PointT<double> p(n == 0 ? 0.0 : geo.getCoord(n + 1), lat);
            ShowMenu(BuildElementMenu(ZRString(ElementPath(0).c_str()), true, p), ToDev(p.x, p.y));
        }
    } else if (ctrl && k == 'a') {
        frame->SelectAllElements();
    } else if (ctrl && k == 'c') {
        frame->CopyElements();
    } else if ((ctrl && k == 'd') || k == WXK_DELETE || k == 127) {
        frame->DeleteElements();
    } else if (ctrl && k == 'r') {
        frame->PasteElements(true);
    } else if (ctrl && k == 't') {
        frame->CopyNode();
    } else if (ctrl && k == 'v') {
        frame->PasteElements(false);
    } else if (ctrl && k == 'x') {
        frame->CutElements();
    } else if (!ctrl && (k == 'a' || k == 'c' || k == 'd' || k == 'r' || k == 't' || k == 'v' || k == 'x')) {
        // Without Ctrl these letters are eaten, so that no menu mnemonic fires.
    } else {
        // Keys not used here go on to other handlers.
        e.Skip();
        return;
    }
    if (zrerr()) zrerr().display(1);
}

void SVDeviceCanvas::OnMoveObjListCursors(int anchor, int cursor)
{
    // The base class moves the cursors first, so that the frame's status line reports the new
    // selection.
    uiCanvas::OnMoveObjListCursors(anchor, cursor);
    if (frame) frame->ShowSelectionStatus(true);
}
