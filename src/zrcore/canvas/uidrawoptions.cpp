/*
 * Draws shapes given in user coordinates onto a wxDC, taking them through the matrix stack, the
 * view transform and an optional clip polygon. Methods with the Abs suffix skip the matrix and the
 * clip polygon. Before reaching the DC, most shapes are tested against or cut to the visible area
 * plus a small margin, which keeps device coordinates small. Filled shapes then meet in a few
 * device-level helpers that handle shading brushes and report to the observer. Selection marks
 * reuse these paths under a guard that changes the DC's state and puts it back.
 */
#include "zrcore/canvas/uidrawoptions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrshading.h"
#include "zrcore/materials/zrgeometry.h"
#include "zrcore/materials/zrpolybool.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/dialogs/zrprintexport.h"

namespace {
constexpr double kClipTolerance = 2e-6;

// One observer serves every uiDrawOptions in the process, and null turns reporting off. The user
// pointer is handed back unchanged with each report.
uiDrawObserver observer = nullptr;
void* observerUser = nullptr;

inline void Observe(int call, int n, const wxPoint* pts)
{
    if (observer) observer(call, n, pts, observerUser);
}

inline void Observe2(int call, int x1, int y1, int x2, int y2)
{
    if (!observer) return;
    // The points live on the stack, so an observer must copy them if it needs them after it
    // returns.
    const wxPoint p[2] = {wxPoint(x1, y1), wxPoint(x2, y2)};
    observer(call, 2, p, observerUser);
}

// Device points of a shape: up to 20 on the stack, more on the heap.
class DevPoints {
public:
    explicit DevPoints(int n) : n_(n)
    {
        if (n > 20) heap_.reset(new wxPoint[static_cast<size_t>(n)]);
    }
    // For small shapes the pointer leads into this object itself, so it must not outlive it.
    // Exactly 20 points still use the local array; 21 allocate.
    wxPoint* data() { return heap_ ? heap_.get() : local_; }
    wxPoint& operator[](int i) { return data()[i]; }
    int size() const { return n_; }

private:
    int n_;
    wxPoint local_[20];
    std::unique_ptr<wxPoint[]> heap_;
};

inline bool PenIsTransparent(const wxPen& pen) { return !pen.IsOk() || pen.GetStyle() == wxPENSTYLE_TRANSPARENT; }

// Every filled shape reaches the DC here: a shading brush (stipple with a
// see-through background) takes a mask pass, a colour pass and, unless
// the pen is transparent, an outline pass.
template <class F>
void FillShape(wxDC* dc, F draw)
{
    const wxBrush& b = dc->GetBrush();
    // The draw callback may run two or three times here, so it must give the same shape on each
    // call. Reports made inside it are repeated for each pass as well.
    if (b.IsOk() && b.GetStyle() == wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE) {
        zrMaskedStippleDrawer::PrepareDrawMask(dc);
        draw();
        zrMaskedStippleDrawer::PrepareDrawColour(dc);
        draw();
        zrMaskedStippleDrawer::PrepareDrawOutline(dc);
        if (!PenIsTransparent(dc->GetPen())) draw();
        zrMaskedStippleDrawer::Restore(dc);
    } else {
        draw();
    }
}

void FreePieces(List<List<PointT<double>>*>& pieces)
{
    // The list holds pointers, so each piece is deleted before the list's own elements are
    // released.
    for (List_element<List<PointT<double>>*>* e = pieces.first_element(); e; e = e->next) delete e->value;
    pieces.unalloc();
}

inline PointT<double> Offset(const PointT<double>& z, double rx, double ry, double t)
{
    return PointT<double>(z.x + rx * std::cos(t), z.y + ry * std::sin(t));
}

// Cuts a polygon to a rectangle edge by edge (one pass per side, linear in
// the vertices).  Where the polygon leaves the rectangle and comes back the
// result runs along the rectangle's border; those runs enclose no area, so
// a fill shows exactly the polygon's part inside, and the border lies 4 px
// outside the visible area, where an outline along it is not seen.
// Vertices that are not finite numbers are dropped first.
void ClipToRect(const List<PointT<double>>& in, const RectT<double>& r, std::vector<PointT<double>>& out)
{
    std::vector<PointT<double>> a, b;
    a.reserve(static_cast<size_t>(in.size()) + 8);
    for (List_element<PointT<double>>* e = in.first_element(); e; e = e->next)
        if (std::isfinite(e->value.x) && std::isfinite(e->value.y)) a.push_back(e->value);
    // side 0: x >= x1, 1: x <= x2, 2: y >= y2, 3: y <= y1
    const double bound[4] = {r.x1, r.x2, r.y2, r.y1};
    for (int side = 0; side < 4 && !a.empty(); ++side) {
        b.clear();
        const bool isX = side < 2, keepAbove = side == 0 || side == 2;
        const double c = bound[side];
        // A vertex exactly on the side counts as inside, so the crossing points made for one side
        // are kept when the same bound is met again.
        auto inside = [&](const PointT<double>& p) {
            const double v = isX ? p.x : p.y;
            return keepAbove ? v >= c : v <= c;
        };
        // Called only for an edge whose ends lie on different sides of the bound, so the divisor
        // is not zero. With c = 10, p = (4, 0) and q = (16, 6), t is 0.5 and the result is (10,
        // 3). The bound itself is stored as the coordinate, free of rounding.
        auto cross = [&](const PointT<double>& p, const PointT<double>& q) {
            if (isX) {
                const double t = (c - p.x) / (q.x - p.x);
                return PointT<double>(c, p.y + t * (q.y - p.y));
            }
            const double t = (c - p.y) / (q.y - p.y);
            return PointT<double>(p.x + t * (q.x - p.x), c);
        };
        const size_t n = a.size();
        for (size_t i = 0; i < n; ++i) {
            const PointT<double>& p = a[i];
            // The index wraps round, so the edge from the last vertex back to the first is cut
            // too.
            const PointT<double>& q = a[(i + 1) % n];
            const bool pin = inside(p), qin = inside(q);
            if (pin) b.push_back(p);
            // Going out adds p and then the crossing; coming in adds just the crossing, since q is
            // added on its own turn. This keeps the vertices in order.
            if (pin != qin) b.push_back(cross(p, q));
        }
        // The result of one side is the input for the next, so after the last pass the finished
        // polygon is in a.
        a.swap(b);
    }
    out.swap(a);
}

}  // namespace

void uiDrawOptions::SetDrawObserver(uiDrawObserver o, void* user)
{
    observer = o;
    observerUser = user;
}

// Keeps the addresses of its arguments, so all of them must outlive the options. The layer alone
// is checked for null before use.
uiDrawOptions::uiDrawOptions(RectTransform& t, uiLayer* l, wxDC& d, uiCanvas& c, RectT<double>& u, zrMatrixStack& m)
    : dc(&d), transform(&t), layer(l), canvas(&c), updateRect(&u), matrixStack(&m)
{}

// The copy gets its own clip polygon, but the brushes cached by FillOutlinedRect are not taken
// over.
uiDrawOptions::uiDrawOptions(const uiDrawOptions& o)
    : dc(o.dc),
      transform(o.transform),
      layer(o.layer),
      canvas(o.canvas),
      updateRect(o.updateRect),
      matrixStack(o.matrixStack),
      clipPolygon(o.clipPolygon)
{}

uiDrawOptions::~uiDrawOptions() { clipPolygon.unalloc(); }

const wxBrush& uiDrawOptions::getLayerBrush(const wxBrush& brush) const
{
    // Temporary options have no layer: they draw as a coloured layer does.
    if (!layer || (layer->getFlags() & UI_LAYER_COLOURED)) return brush;
    return *wxGREY_BRUSH;
}

const wxPen& uiDrawOptions::getLayerPen(const wxPen& pen) const
{
    if (!layer || (layer->getFlags() & UI_LAYER_COLOURED)) return pen;
    return *wxGREY_PEN;
}

RectT<double> uiDrawOptions::GetDrawRect() const
{
    RectT<double> r = canvas->getVisibleRect();
    // Put in order first, because the clipping code relies on x1 <= x2 and y1 >= y2.
    if (r.x1 > r.x2) std::swap(r.x1, r.x2);
    if (r.y1 < r.y2) std::swap(r.y1, r.y2);
    // Four pixels are converted to user units, so the margin looks the same at every zoom. Cut
    // edges and their outlines fall into this margin, out of sight.
    zrGrowRect(r, transform->ToUsrDistanceX(4), transform->ToUsrDistanceY(4));
    return r;
}

// ---------------------------------------------------------------- points, lines, text

void uiDrawOptions::UCS_DrawPoint(const PointT<double>& p)
{
    const wxPoint d = ToDev(p);
    Observe(UI_DRAW_POINT, 1, &d);
    dc->DrawPoint(d);
}

void uiDrawOptions::DrawLineImpl(PointT<double> a, PointT<double> b, bool accurate)
{
    a = ToAbs(a);
    b = ToAbs(b);
    // a and b are copies, so they can be shortened here without touching the caller's points.
    // Limiting them before the conversion keeps the device coordinates near the view even for very
    // long lines.
    if (!zrLimitLineToRect(GetDrawRect(), a, b)) return;
    const wxPoint p = transform->ToDev(a), q = transform->ToDev(b);
    // The toolkit lights both end pixels of a line; only a line that
    // collapses to one pixel needs a point instead.
    if (accurate && p == q) {
        Observe(UI_DRAW_POINT, 1, &p);
        dc->DrawPoint(p);
        return;
    }
    Observe2(UI_DRAW_LINE, p.x, p.y, q.x, q.y);
    dc->DrawLine(p, q);
}

void uiDrawOptions::UCS_DrawLine(double x1, double y1, double x2, double y2)
{
    DrawLineImpl(PointT<double>(x1, y1), PointT<double>(x2, y2), false);
}

void uiDrawOptions::UCS_DrawLine(const PointT<double>& a, const PointT<double>& b) { DrawLineImpl(a, b, false); }

void uiDrawOptions::UCS_DrawLineAccurate(double x1, double y1, double x2, double y2)
{
    DrawLineImpl(PointT<double>(x1, y1), PointT<double>(x2, y2), true);
}

void uiDrawOptions::UCS_DrawLineAccurate(const PointT<double>& a, const PointT<double>& b)
{
    DrawLineImpl(a, b, true);
}

void uiDrawOptions::UCS_DrawText(const wxString& text, double x, double y, int dx, int dy)
{
    const wxPoint d = transform->ToDev(x, y);
    // dx and dy are pixels added after the conversion, so the distance from the anchor does not
    // change with the zoom. The anchor itself passes through the transform without the matrix
    // stack.
    const wxPoint at(d.x + dx, d.y + dy);
    Observe(UI_DRAW_TEXT, 1, &at);
    dc->DrawText(text, at);
}

void uiDrawOptions::UCS_DrawText(const wxString& text, double x, double y, bool centred)
{
    wxPoint d = transform->ToDev(x, y);
    if (centred) {
        wxCoord w = 0, h = 0;
        // The extent depends on the font selected in the DC, which must therefore be set before
        // the call. A text 15 pixels wide moves 7 to the left.
        dc->GetTextExtent(text, &w, &h);
        d.x -= w / 2;
        d.y -= h / 2;
    }
    Observe(UI_DRAW_TEXT, 1, &d);
    dc->DrawText(text, d);
}

void uiDrawOptions::UCS_DrawBitmapCentered(const wxBitmap& bitmap, const PointT<double>& p)
{
    const wxPoint d = ToDev(p);
    // An invalid bitmap counts as size 0: the observer still hears of the anchor point, but
    // nothing is drawn.
    const int w = bitmap.IsOk() ? bitmap.GetWidth() : 0, h = bitmap.IsOk() ? bitmap.GetHeight() : 0;
    const wxPoint at(d.x - w / 2, d.y - h / 2);
    Observe(UI_DRAW_BITMAP, 1, &at);
    if (bitmap.IsOk()) dc->DrawBitmap(bitmap, at, true);
}

// ---------------------------------------------------------------- filled shapes

namespace {

// The pen and brush a graphics context holds (the DC sets them; they are
// put back after the fills below).
struct GraphicsState : wxGraphicsContext {
    // The context's pen and brush are protected members. A derived class may name them, and the
    // member pointer it forms has the base class's type, so it works on any wxGraphicsContext. No
    // GraphicsState object is ever created.
    static wxGraphicsPen wxGraphicsContext::*Pen() { return &GraphicsState::m_pen; }
    static wxGraphicsBrush wxGraphicsContext::*Brush() { return &GraphicsState::m_brush; }
};

}  // namespace

// A rectangle with a solid one-pixel outline as two fills (the outline's
// colour over the whole rectangle, the brush's inside it), or four for a
// transparent brush: the same pixels as the DC's stroked rectangle, at a
// fraction of its cost.  False (nothing drawn) where that does not hold.
bool uiDrawOptions::FillOutlinedRect(const wxRect& r)
{
    if (r.width < 1 || r.height < 1) return false;
    wxGraphicsContext* gc = dc->GetGraphicsContext();
    // Overlapping fills equal a stroke only when pixels are simply replaced; with another raster
    // operation the inside would be combined twice.
    if (!gc || zrRasterOp(*dc) != wxCOPY) return false;
    const wxPen& pen = dc->GetPen();
    const wxBrush& brush = dc->GetBrush();
    if (!pen.IsOk() || pen.GetStyle() != wxPENSTYLE_SOLID || pen.GetWidth() != 1 ||
        pen.GetColour().Alpha() != wxALPHA_OPAQUE)
        return false;
    const bool filled = brush.IsOk() && brush.GetStyle() == wxBRUSHSTYLE_SOLID;
    const bool hollow = !brush.IsOk() || brush.GetStyle() == wxBRUSHSTYLE_TRANSPARENT;
    // A translucent brush is refused because the pen's colour lies beneath the inner fill and
    // would show through. Hatched and stippled brushes are neither filled nor hollow and are
    // refused as well.
    if (!(filled && brush.GetColour().Alpha() == wxALPHA_OPAQUE) && !hollow) return false;
    // The cached brushes were created by one context. When the context changes, both colours are
    // made invalid, which forces each brush to be created again before its next use.
    if (gc != fillContext) {
        fillContext = gc;
        penFillColour = brushFillColour = wxColour();
    }
    if (!penFillColour.IsOk() || penFillColour != pen.GetColour()) {
        penFillColour = pen.GetColour();
        penFill = gc->CreateBrush(wxBrush(penFillColour));
    }
    if (filled && (!brushFillColour.IsOk() || brushFillColour != brush.GetColour())) {
        brushFillColour = brush.GetColour();
        brushFill = gc->CreateBrush(wxBrush(brushFillColour));
    }
    // Copies are taken because SetPen and SetBrush below overwrite the context's members.
    const wxGraphicsPen savedPen = gc->*GraphicsState::Pen();
    const wxGraphicsBrush savedBrush = gc->*GraphicsState::Brush();
    gc->SetPen(wxNullGraphicsPen);
    gc->SetBrush(penFill);
    const double x = r.x, y = r.y, w = r.width, h = r.height;
    // At a width or height of 2 or less there is no inside, so the rectangle is all outline and
    // one fill is enough, even for a hollow one.
    if (filled || w <= 2 || h <= 2) {
        gc->DrawRectangle(x, y, w, h);
        if (filled && w > 2 && h > 2) {
            gc->SetBrush(brushFill);
            // For 10 by 6 at (0, 0) the pen's colour covers everything and the brush then covers 8
            // by 4 from (1, 1), leaving a one-pixel frame.
            gc->DrawRectangle(x + 1, y + 1, w - 2, h - 2);
        }
    } else {
        gc->DrawRectangle(x, y, w, 1);
        gc->DrawRectangle(x, y + h - 1, w, 1);
        // The side strips start one row down and end one row early, because the top and bottom
        // strips already hold the corners.
        gc->DrawRectangle(x, y + 1, 1, h - 2);
        gc->DrawRectangle(x + w - 1, y + 1, 1, h - 2);
    }
    // The DC still believes its own pen and brush are selected, so the context must hold them
    // again before the next DC call.
    gc->SetPen(savedPen);
    gc->SetBrush(savedBrush);
    return true;
}

void uiDrawOptions::DrawRectDev(const wxRect& r)
{
    const wxBrush& b = dc->GetBrush();
    // When FillOutlinedRect answers false it has drawn nothing, so going on to FillShape does not
    // paint twice.
    if (!(b.IsOk() && b.GetStyle() == wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE) && FillOutlinedRect(r)) {
        Observe2(UI_DRAW_RECTANGLE, r.x, r.y, r.x + r.width, r.y + r.height);
        return;
    }
    FillShape(dc, [&] {
        Observe2(UI_DRAW_RECTANGLE, r.x, r.y, r.x + r.width, r.y + r.height);
        dc->DrawRectangle(r.x, r.y, r.width, r.height);
    });
}

void uiDrawOptions::DrawEllipseDev(const wxRect& r)
{
    FillShape(dc, [&] {
        Observe2(UI_DRAW_ELLIPSE, r.x, r.y, r.x + r.width, r.y + r.height);
        dc->DrawEllipse(r.x, r.y, r.width, r.height);
    });
}

void uiDrawOptions::DrawPolygonDev(int n, wxPoint* points)
{
    FillShape(dc, [&] {
        Observe(UI_DRAW_POLYGON, n, points);
        // With the odd-even rule, areas that a self-crossing outline surrounds twice stay
        // unfilled.
        dc->DrawPolygon(n, points, 0, 0, wxODDEVEN_RULE);
    });
}

void uiDrawOptions::DrawClippedPieces(const List<PointT<double>>& absPolygon)
{
    List<List<PointT<double>>*> pieces;
    // Both polygons must be in absolute coordinates. The result may be empty or several separate
    // pieces, and each is drawn as a polygon of its own, so the pen also follows the clip edge.
    zrIntersectPolygons(pieces, absPolygon, clipPolygon, kClipTolerance);
    for (List_element<List<PointT<double>>*>* e = pieces.first_element(); e; e = e->next) DrawPolygonAbs(*e->value);
    // The pieces belong to this method and have to be freed after drawing.
    FreePieces(pieces);
}

void uiDrawOptions::UCS_DrawRect(const RectT<double>& r)
{
    // A pure translation keeps the sides parallel to the axes, so the shape can stay a rectangle.
    // Any other matrix, or a clip polygon, sends its four corners down the polygon path.
    if (!IsClipped() && matrixStack->IsTranslation()) {
        const PointT<double> p1 = ToAbs(PointT<double>(r.x1, r.y1)), p2 = ToAbs(PointT<double>(r.x2, r.y2));
        const RectT<double> n(std::min(p1.x, p2.x), std::max(p1.y, p2.y), std::max(p1.x, p2.x),
                              std::min(p1.y, p2.y));
        RectT<double> out;
        // An outline on a cut edge runs in the margin outside the view, so cutting does not change
        // what is seen.
        if (!zrIntersectRects(out, n, GetDrawRect())) return;
        const wxPoint d1 = transform->ToDev(out.x1, out.y1), d2 = transform->ToDev(out.x2, out.y2);
        DrawRectDev(wxRect(std::min(d1.x, d2.x), std::min(d1.y, d2.y), std::abs(d2.x - d1.x) + 1,
                           std::abs(d2.y - d1.y) + 1));
        return;
    }
    List<PointT<double>> poly;
    // True when exactly one axis is reversed, which would turn the usual corner order clockwise.
    // The other order keeps it counter-clockwise for the intersection: x1 = 5, x2 = 0, y1 = 3, y2
    // = 0 gives (5, 0), (5, 3), (0, 3), (0, 0). Without clipping the direction makes no difference
    // to the fill.
    const bool flipped = (r.x1 > r.x2) != (r.y2 > r.y1);
    if (IsClipped() && flipped) {
        poly.append(ToAbs(PointT<double>(r.x1, r.y2)));
        poly.append(ToAbs(PointT<double>(r.x1, r.y1)));
        poly.append(ToAbs(PointT<double>(r.x2, r.y1)));
        poly.append(ToAbs(PointT<double>(r.x2, r.y2)));
    } else {
        poly.append(ToAbs(PointT<double>(r.x1, r.y2)));
        poly.append(ToAbs(PointT<double>(r.x2, r.y2)));
        poly.append(ToAbs(PointT<double>(r.x2, r.y1)));
        poly.append(ToAbs(PointT<double>(r.x1, r.y1)));
    }
    if (IsClipped())
        DrawClippedPieces(poly);
    else
        DrawPolygonAbs(poly);
}

void uiDrawOptions::UCS_DrawRectAbs(const RectT<double>& r)
{
    RectT<double> out;
    if (!zrIntersectRects(out, r, GetDrawRect())) return;
    const wxPoint d1 = transform->ToDev(out.x1, out.y1), d2 = transform->ToDev(out.x2, out.y2);
    // A rectangle that collapses to one pixel column or row is left out here, whereas UCS_DrawRect
    // draws it one pixel wide.
    if (d1.x == d2.x || d1.y == d2.y) return;
    // The size keeps its sign and grows by one away from zero to take in both corner pixels: 10 to
    // 14 gives 5, and 14 to 10 gives -5.
    const int w = d2.x > d1.x ? d2.x - d1.x + 1 : d2.x - d1.x - 1;
    const int h = d2.y > d1.y ? d2.y - d1.y + 1 : d2.y - d1.y - 1;
    DrawRectDev(wxRect(d1.x, d1.y, w, h));
}

namespace {
// Beyond this many pixels from the origin the DC's fixed-point arithmetic
// no longer holds an ellipse's outline; such ellipses go the polygon way,
// whose pieces are cut to the view.
constexpr int kEllipseDeviceLimit = 1 << 22;
}  // namespace

// Answers 0 when nothing is visible, 1 when the DC can draw the ellipse itself, and 2 when it must
// be drawn as a polygon. The corners may come in any order.
int uiDrawOptions::EllipseFastPath(const wxPoint& d1, const wxPoint& d2) const
{
    const int xl = std::min(d1.x, d2.x), xh = std::max(d1.x, d2.x);
    const int yl = std::min(d1.y, d2.y), yh = std::max(d1.y, d2.y);
    const wxRect v = transform->GetDevRect();
    // Wholly outside the view grown by 4 px: nothing to draw.
    if (xh < v.x - 4 || xl > v.x + v.width + 4 || yh < v.y - 4 || yl > v.y + v.height + 4) return 0;
    if (xl < -kEllipseDeviceLimit || yl < -kEllipseDeviceLimit || xh > kEllipseDeviceLimit || yh > kEllipseDeviceLimit)
        return 2;
    return 1;
}

void uiDrawOptions::UCS_DrawEllipse(const RectT<double>& r)
{
    if (!IsClipped() && matrixStack->IsTranslation()) {
        const wxPoint d1 = ToDev(PointT<double>(r.x1, r.y1)), d2 = ToDev(PointT<double>(r.x2, r.y2));
        const int path = EllipseFastPath(d1, d2);
        if (path == 0) return;
        if (path == 1) {
            DrawEllipseDev(wxRect(d1.x, d1.y, d2.x - d1.x + 1, d2.y - d1.y + 1));
            return;
        }
    }
    // Reached for a clip polygon, for a matrix that is more than a translation, and for ellipses
    // too large for the DC.
    DrawEllipsePolygon(r, false);
}

void uiDrawOptions::DrawEllipsePolygon(const RectT<double>& r, bool absolute)
{
    // Absolute input skips the matrix here and the clip polygon at the end, in keeping with
    // UCS_DrawEllipseAbs.
    auto place = [&](const PointT<double>& p) { return absolute ? p : ToAbs(p); };
    // Three corners of the bounding box give both side lengths in pixels after all
    // transformations, so a rotated box is measured correctly.
    const wxPoint a = transform->ToDev(place(PointT<double>(r.x1, r.y1))),
                  b = transform->ToDev(place(PointT<double>(r.x2, r.y1))),
                  c = transform->ToDev(place(PointT<double>(r.x1, r.y2)));
    const double perimeter = 2 * std::hypot(double(b.x - a.x), double(b.y - a.y)) +
                             2 * std::hypot(double(c.x - a.x), double(c.y - a.y));
    // The vertex spacing in pixels grows with the size. A box of 100 by 50 pixels has a perimeter
    // of 300, so s is 3 and the polygon gets 100 vertices.
    const double s = perimeter < 50 ? 1 : perimeter < 100 ? 1.5 : perimeter < 200 ? 2 : perimeter < 500 ? 3 : 4;
    // The device clamp bounds the perimeter; a million vertices is far more
    // than any view shows.
    const double count = std::min(perimeter / s, 1e6);
    const int n = static_cast<int>(count);
    // A box smaller than one pixel in perimeter yields no vertices and is not drawn.
    if (n <= 0) return;
    const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
    const double hx = (r.x2 - r.x1) / 2, hy = std::fabs(r.y1 - r.y2) / 2;
    List<PointT<double>> poly;
    const double step = 2 * zrPi / n;
    for (int i = 0; i < n; ++i) {
        const double t = i * step;
        poly.append(place(PointT<double>(cx + hx * std::cos(t), cy + hy * std::sin(t))));
    }
    if (IsClipped() && !absolute)
        DrawClippedPieces(poly);
    else
        DrawPolygonAbs(poly);
}

void uiDrawOptions::UCS_DrawEllipseAbs(const RectT<double>& r)
{
    const wxPoint d1 = transform->ToDev(r.x1, r.y1), d2 = transform->ToDev(r.x2, r.y2);
    const int path = EllipseFastPath(d1, d2);
    if (path == 0) return;
    if (path == 2) {
        DrawEllipsePolygon(r, true);
        return;
    }
    DrawEllipseDev(wxRect(d1.x, d1.y, d2.x - d1.x + 1, d2.y - d1.y + 1));
}

void uiDrawOptions::UCS_DrawPolygon(const List<PointT<double>>& points)
{
    if (!IsClipped()) {
        DrawPolygonObj(points);
        return;
    }
    // The clip polygon is held in absolute coordinates, so the points must be converted before the
    // two are intersected.
    List<PointT<double>> abs;
    for (List_element<PointT<double>>* e = points.first_element(); e; e = e->next) abs.append(ToAbs(e->value));
    DrawClippedPieces(abs);
}

void uiDrawOptions::UCS_DrawPolygonAbs(const List<PointT<double>>& points) { DrawPolygonAbs(points); }

void uiDrawOptions::DrawPolygonObj(const List<PointT<double>>& points)
{
    // With no matrix in force the points are already absolute, which saves copying the list.
    if (matrixStack->IsEmpty()) {
        DrawPolygonAbs(points);
        return;
    }
    List<PointT<double>> abs;
    for (List_element<PointT<double>>* e = points.first_element(); e; e = e->next) abs.append(ToAbs(e->value));
    DrawPolygonAbs(abs);
}

void uiDrawOptions::DrawPolygonAbs(const List<PointT<double>>& points)
{
    // An empty polygon has no vertex to test, yet it is still passed on and reported with a count
    // of 0.
    if (points.size() == 0) {
        DrawPolygonAbsWithoutSizeCheck(points);
        return;
    }
    const RectT<double> r = GetDrawRect();
    const double w = r.x2 - r.x1, h = r.y1 - r.y2;
    // Cutting starts only when a vertex lies more than one view width or height beyond the draw
    // rectangle. For x from 0 to 100 the limits are -100 and 200: a vertex at 150 is left to the
    // DC, one at 250 causes a cut.
    const double xl = r.x1 - w, xh = r.x2 + w, yl = r.y2 - h, yh = r.y1 + h;
    bool inside = true;
    for (List_element<PointT<double>>* e = points.first_element(); e && inside; e = e->next) {
        const PointT<double>& p = e->value;
        // A vertex that is not a number cannot be placed: the polygon is cut.
        inside = p.x >= xl && p.x <= xh && p.y >= yl && p.y <= yh;
    }
    if (inside) {
        DrawPolygonAbsWithoutSizeCheck(points);
        return;
    }
    std::vector<PointT<double>> cut;
    // The cut goes to the draw rectangle itself, not to the wider limits tested above.
    ClipToRect(points, r, cut);
    // Fewer than three vertices enclose no area.
    if (cut.size() < 3) return;
    DevPoints d(static_cast<int>(cut.size()));
    for (int i = 0; i < d.size(); ++i) d[i] = transform->ToDev(cut[static_cast<size_t>(i)]);
    DrawPolygonDev(d.size(), d.data());
}

void uiDrawOptions::DrawPolygonAbsWithoutSizeCheck(const List<PointT<double>>& points)
{
    // Callers make sure the points lie near the view, since the conversion to whole pixels happens
    // here without a further check.
    DevPoints d(points.size());
    int i = 0;
    for (List_element<PointT<double>>* e = points.first_element(); e; e = e->next) d[i++] = transform->ToDev(e->value);
    DrawPolygonDev(d.size(), d.data());
}

// ---------------------------------------------------------------- arcs and curves

void uiDrawOptions::UCS_DrawArc(const PointT<double>& z, double r, double a0, double a1) { UCS_DrawArc(z, r, r, a0, a1); }

void uiDrawOptions::UCS_DrawArc(const PointT<double>& z, double rx, double ry, double a0, double a1)
{
    // Angles are in degrees. A radius of zero draws nothing, and the divisions by rx and ry below
    // depend on this exit.
    if (DoubleIsZero(rx) || DoubleIsZero(ry)) return;
    const PointT<double> C = ToAbs(z);
    const double t0 = a0 * zrPi / 180, t1 = a1 * zrPi / 180;
    // Equal angles, or angles a whole number of turns apart (0 to 360), ask
    // for the whole ellipse; otherwise a full turn would read as an arc of
    // no extent and draw nothing.
    const double extent = zrLimitAngle(t1 - t0, 2 * zrPi);
    // Rounding can leave a full turn just above 0 or just below a full circle, so both ends of the
    // range are tested.
    const bool whole = DoublesAreEqual(t0, t1) || extent < 1e-12 || 2 * zrPi - extent < 1e-12;
    PointT<double> S = ToAbs(Offset(z, rx, ry, t0)), E = ToAbs(Offset(z, rx, ry, t1));
    const RectT<double> R = GetDrawRect();
    const PointT<double> corners[4] = {{R.x1, R.y1}, {R.x2, R.y1}, {R.x2, R.y2}, {R.x1, R.y2}};
    int k = 0;
    for (const PointT<double>& q : corners) {
        const double u = (q.x - C.x) / rx, v = (q.y - C.y) / ry;
        if (u * u + v * v <= 1) ++k;
    }
    // An ellipse is convex, so with all four view corners inside it the whole view is inside and
    // the outline cannot be seen.
    if (k == 4) return;
    const bool centreOutside = C.x < R.x1 || C.x > R.x2 || C.y < R.y2 || C.y > R.y1;
    // With the centre outside and at least one view corner inside the ellipse, the visible stretch
    // is limited by the directions from the centre to the corners.
    const bool narrowed = k >= 1 && centreOutside;
    if (narrowed) {
        const double thm = zrGetAngleRadians(C, R.getCentre());
        double d[4];
        // Corner directions are taken relative to the view's centre, which keeps them away from
        // the jump at half a turn. For a view centre at 180 degrees, corners at 175 and -175
        // become -5 and 5.
        for (int i = 0; i < 4; ++i) d[i] = zrLimitAngle(zrGetAngleRadians(C, corners[i]) - thm + zrPi, 2 * zrPi) - zrPi;
        const double lo = zrMin(d[0], d[1], d[2], d[3]), hi = zrMax(d[0], d[1], d[2], d[3]);
        const double ths = zrGetAngleRadians(C, S), the = zrGetAngleRadians(C, E);
        // All three are measured forward from the start of the arc: the visible range runs from M
        // to N, and the arc ends at O.
        const double M = zrLimitAngle(lo + thm - ths, 2 * zrPi), N = zrLimitAngle(hi + thm - ths, 2 * zrPi),
                     O = zrLimitAngle(the - ths, 2 * zrPi);
        if (whole) {
            S = Offset(C, rx, ry, ths + M);
            E = Offset(C, rx, ry, ths + N);
        } else {
            // The view begins after the arc ends, as with O = 40, M = 60 and N = 90 degrees, so
            // nothing is visible.
            if (M > O && M < N) return;
            // The visible range wraps over the start, so both ends of the arc are seen but not its
            // middle. With O = 300, M = 280 and N = 20 degrees, the parts 0 to 20 and 280 to 300
            // are drawn separately.
            if (M > N && M < O) {
                UCS_DrawArc(z, rx, ry, a0, (N + t0) * 180 / zrPi);
                UCS_DrawArc(z, rx, ry, (M + t0) * 180 / zrPi, a1);
                return;
            }
            // The remaining cases trim one or both ends. With O = 90, M = 30 and N = 60 degrees
            // the arc shrinks to 30 to 60.
            if (M <= N && M < O) S = Offset(C, rx, ry, ths + M);
            if (N < O) E = Offset(C, rx, ry, ths + N);
        }
    }
    const PointT<double> Cd = transform->ToDevAccurate(C), Sd = transform->ToDevAccurate(S),
                         Ed = transform->ToDevAccurate(E);
    const double Rx = transform->ToDevDistanceX(rx), Ry = transform->ToDevDistanceY(ry);
    // Device y grows downwards while the DC counts angles counter-clockwise, hence the minus sign.
    // Multiplying by the opposite radius undoes the flattening: with radii 20 and 10, a point
    // 14.14 right and 7.07 up gives 45 degrees.
    const double phs = std::atan2(-(Sd.y - Cd.y) * Rx, (Sd.x - Cd.x) * Ry);
    const double phe = std::atan2(-(Ed.y - Cd.y) * Rx, (Ed.x - Cd.x) * Ry);
    // Restricted to half a turn, because a nearly closed arc also has its ends close together
    // although it is long. Below one pixel nothing is drawn, and below three a straight line looks
    // the same.
    if (!whole && extent <= zrPi) {
        const double dist = zrGetDistance(Sd, Ed);
        if (dist < 1) return;
        if (dist < 3) {
            const int x1 = zrRoundDoubleToNearestInt(Sd.x), y1 = zrRoundDoubleToNearestInt(Sd.y);
            const int x2 = zrRoundDoubleToNearestInt(Ed.x), y2 = zrRoundDoubleToNearestInt(Ed.y);
            Observe2(UI_DRAW_LINE, x1, y1, x2, y2);
            dc->DrawLine(x1, y1, x2, y2);
            return;
        }
    }
    const int ri = RectTransform::ClampRound(Rx), rj = RectTransform::ClampRound(Ry);
    // A whole ellipse that was not narrowed to the view starts and ends at
    // one angle (the DC's whole ellipse), whatever the rounding of E.
    const double ends = whole && !narrowed ? phs : phe;
    const int cx = RectTransform::ClampRound(Cd.x), cy = RectTransform::ClampRound(Cd.y);
    Observe2(UI_DRAW_ARC, cx - ri, cy - rj, cx + ri + 1, cy + rj + 1);
    // The box takes in the centre pixel: centre 100 and radius 10 start at 90 with a width of 21,
    // ending at pixel 110. The observer is given the corner just past it, 111.
    dc->DrawEllipticArc(cx - ri, cy - rj, 2 * ri + 1, 2 * rj + 1, phs * 180 / zrPi, ends * 180 / zrPi);
}

void uiDrawOptions::UCS_DrawCurve(const List<PointT<double>>& points)
{
    DevPoints d(points.size());
    int i = 0;
    for (List_element<PointT<double>>* e = points.first_element(); e; e = e->next) d[i++] = ToDev(e->value);
    Observe(UI_DRAW_LINES, d.size(), d.data());
    // The points are not cut to the view here. An empty curve is reported but never reaches the
    // DC.
    if (d.size() > 0) dc->DrawLines(d.size(), d.data(), 0, 0);
}

// ---------------------------------------------------------------- clip region

void uiDrawOptions::PushClipRectObj(const RectT<double>& r)
{
    // One region is held at a time: a push while clipped is ignored, and PopClipRegion clears the
    // region whichever push set it.
    if (IsClipped()) return;
    // The corners are converted now, so later changes to the matrix stack do not move the region.
    // For a normalised rectangle the order is counter-clockwise, as in UCS_DrawRect.
    clipPolygon.append(ToAbs(PointT<double>(r.x1, r.y2)));
    clipPolygon.append(ToAbs(PointT<double>(r.x2, r.y2)));
    clipPolygon.append(ToAbs(PointT<double>(r.x2, r.y1)));
    clipPolygon.append(ToAbs(PointT<double>(r.x1, r.y1)));
}

void uiDrawOptions::PushClipRect(const RectT<double>& r)
{
    if (IsClipped()) return;
    // Takes absolute coordinates, so unlike PushClipRectObj it stores the corners without the
    // matrix.
    clipPolygon.append(PointT<double>(r.x1, r.y2));
    clipPolygon.append(PointT<double>(r.x2, r.y2));
    clipPolygon.append(PointT<double>(r.x2, r.y1));
    clipPolygon.append(PointT<double>(r.x1, r.y1));
}

void uiDrawOptions::PushClipPolygonObj(const List<PointT<double>>& points)
{
    if (IsClipped()) return;
    for (List_element<PointT<double>>* e = points.first_element(); e; e = e->next) clipPolygon.append(ToAbs(e->value));
}

void uiDrawOptions::PushClipPolygon(const List<PointT<double>>& points)
{
    if (IsClipped()) return;
    for (List_element<PointT<double>>* e = points.first_element(); e; e = e->next) clipPolygon.append(e->value);
}

void uiDrawOptions::PopClipRegion() { clipPolygon.unalloc(); }

// ---------------------------------------------------------------- selection marks

namespace {

// Saves pen, brush and logical function; the marks are drawn with copy and
// the transparent brush between.
class MarkFrame {
public:
    MarkFrame(wxDC* dc, bool restoreBrush)
        : dc_(dc), pen_(dc->GetPen()), brush_(dc->GetBrush()), function_(zrRasterOp(*dc)),
          restoreBrush_(restoreBrush)
    {
        // Hollow marks leave the object beneath them visible, and the copy mode makes their
        // colours independent of the mode in force before.
        dc->SetBrush(*wxTRANSPARENT_BRUSH);
        zrSetRasterOp(*dc, wxCOPY);
    }
    ~MarkFrame()
    {
        // Running in the destructor, this also restores the DC when a method returns early.
        // Without restoreBrush the transparent brush stays selected.
        dc_->SetPen(pen_);
        if (restoreBrush_) dc_->SetBrush(brush_);
        zrSetRasterOp(*dc_, function_);
    }
    // The two passes: solid black, then white dashed {2, 4}.
    template <class F>
    void Passes(F draw)
    {
        // Butt caps: a round cap would lengthen every 2 px dash by a pixel.
        wxPen black(*wxBLACK, 1, wxPENSTYLE_SOLID);
        black.SetCap(wxCAP_BUTT);
        dc_->SetPen(black);
        // The dashed white pass covers parts of the black one, so the mark stands out on light and
        // dark backgrounds alike.
        draw();
        // The pen keeps a pointer to the dash array and does not copy it, so the array must
        // outlive the pen; static storage ensures that.
        static const wxDash dashes[2] = {2, 4};
        wxPen white(*wxWHITE, 1, wxPENSTYLE_USER_DASH);
        white.SetDashes(2, dashes);
        white.SetCap(wxCAP_BUTT);
        dc_->SetPen(white);
        draw();
    }

private:
    wxDC* dc_;
    wxPen pen_;
    wxBrush brush_;
    wxRasterOperationMode function_;
    bool restoreBrush_;
};

inline int R(double x) { return RectTransform::ClampRound(x); }

}  // namespace

void uiDrawOptions::UCS_DrawSelectionLine(const PointT<double>& p, const PointT<double>& q, double a, double b)
{
    MarkFrame frame(dc, false);
    const PointT<double> pd = transform->ToDevAccurate(p), qd = transform->ToDevAccurate(q);
    const double al = std::atan2(qd.y - pd.y, qd.x - pd.x), c = std::cos(al), s = std::sin(al);
    // a and b shorten the line in pixels at its two ends. From 0 to 100 along x, a = 5 and b = 10
    // draw 5 to 90. p and q are taken as absolute, without the matrix.
    const wxPoint start(R(pd.x + a * c), R(pd.y + a * s)), end(R(qd.x - b * c), R(qd.y - b * s));
    frame.Passes([&] {
        Observe2(UI_DRAW_LINE, start.x, start.y, end.x, end.y);
        dc->DrawLine(start, end);
    });
}

void uiDrawOptions::UCS_DrawLineSelectionSheath(const PointT<double>& p, const PointT<double>& q, double a, double b,
                                                double w)
{
    MarkFrame frame(dc, true);
    const PointT<double> pd = transform->ToDevAccurate(ToAbs(p)), qd = transform->ToDevAccurate(ToAbs(q));
    const double al = std::atan2(qd.y - pd.y, qd.x - pd.x), s = std::sin(al), c = std::cos(al);
    // The offset is perpendicular to the line and w pixels long. For a horizontal line with w = 3,
    // ox is 0 and oy is 3, so the two marks run three pixels above and below it.
    const int ox = R(s * w), oy = R(c * w);
    const wxPoint S(R(pd.x + c * a), R(pd.y + s * a)), E(R(qd.x - c * b), R(qd.y - s * b));
    frame.Passes([&] {
        Observe2(UI_DRAW_LINE, S.x - ox, S.y + oy, E.x - ox, E.y + oy);
        dc->DrawLine(S.x - ox, S.y + oy, E.x - ox, E.y + oy);
        Observe2(UI_DRAW_LINE, S.x + ox, S.y - oy, E.x + ox, E.y - oy);
        dc->DrawLine(S.x + ox, S.y - oy, E.x + ox, E.y - oy);
    });
}

void uiDrawOptions::UCS_DrawArcSelectionSheath(const PointT<double>& z, double r, double a0, double a1, double w)
{
    MarkFrame frame(dc, true);
    // The radii are in user units, so the pixel distance w is converted separately for each axis.
    const double dx = transform->ToUsrDistanceX(w), dy = transform->ToUsrDistanceY(w);
    frame.Passes([&] {
        // Each pass goes through UCS_DrawArc, so matrix, view limits and short-arc handling match
        // those of the arc itself.
        UCS_DrawArc(z, r - dx, r - dy, a0, a1);
        UCS_DrawArc(z, r + dx, r + dy, a0, a1);
    });
}

void uiDrawOptions::UCS_DrawCurveSelectionSheath(const List<PointT<double>>& points, double w)
{
    MarkFrame frame(dc, true);
    const int n = points.size();
    if (n < 2) return;  // a single vertex has no direction to offset along
    std::unique_ptr<PointT<double>[]> d(new PointT<double>[static_cast<size_t>(n)]);
    int i = 0;
    for (List_element<PointT<double>>* e = points.first_element(); e; e = e->next)
        d[i++] = transform->ToDevAccurate(ToAbs(e->value));
    DevPoints first(n), second(n);
    for (i = 0; i < n; ++i) {
        // An inner vertex takes its direction from the previous to the next point, and an end
        // vertex from its single edge.
        const PointT<double>& from = i == 0 ? d[0] : i == n - 1 ? d[n - 2] : d[i - 1];
        const PointT<double>& to = i == 0 ? d[1] : i == n - 1 ? d[n - 1] : d[i + 1];
        // A quarter turn from that direction gives the normal, along which the vertex moves w
        // pixels to either side. At a right-angled bend the normal halves the corner, so the marks
        // come to about 0.7 w from the edges there.
        const double al = std::atan2(to.y - from.y, to.x - from.x) - zrPi / 2, s = std::sin(al), c = std::cos(al);
        first[i] = wxPoint(R(d[i].x + c * w), R(d[i].y + s * w));
        second[i] = wxPoint(R(d[i].x - c * w), R(d[i].y - s * w));
    }
    frame.Passes([&] {
        Observe(UI_DRAW_LINES, n, first.data());
        dc->DrawLines(n, first.data(), 0, 0);
        Observe(UI_DRAW_LINES, n, second.data());
        dc->DrawLines(n, second.data(), 0, 0);
    });
}

void uiDrawOptions::UCS_DrawPolygonSelectionSheath(const List<PointT<double>>& points, double w)
{
    MarkFrame frame(dc, true);
    const int n = points.size();
    if (n == 0) return;
    ZRPolygon outer, inner;
    outer.plist.unalloc();
    inner.plist.unalloc();
    for (List_element<PointT<double>>* e = points.first_element(); e; e = e->next) {
        // Converted before expanding and contracting, so w counts in pixels at any zoom.
        const PointT<double> d = transform->ToDevAccurate(ToAbs(e->value));
        outer.plist.append(CMDPoint(d));
        inner.plist.append(CMDPoint(d));
    }
    outer.Expand(w);
    inner.Contract(w);
    std::unique_ptr<wxPoint[]> a(new wxPoint[static_cast<size_t>(n)]), b(new wxPoint[static_cast<size_t>(n)]);
    int i = 0;
    // The arrays hold n points, so the index bound stops the copy should the expanded outline have
    // more vertices.
    for (List_element<CMDPoint>* e = outer.plist.first_element(); e && i < n; e = e->next, ++i) {
        const PointT<double> p = e->value.GetPoint();
        a[i] = wxPoint(R(p.x), R(p.y));
    }
    i = 0;
    for (List_element<CMDPoint>* e = inner.plist.first_element(); e && i < n; e = e->next, ++i) {
        const PointT<double> p = e->value.GetPoint();
        b[i] = wxPoint(R(p.x), R(p.y));
    }
    frame.Passes([&] {
        Observe(UI_DRAW_POLYGON, n, a.get());
        dc->DrawPolygon(n, a.get(), 0, 0, wxODDEVEN_RULE);
        Observe(UI_DRAW_POLYGON, n, b.get());
        dc->DrawPolygon(n, b.get(), 0, 0, wxODDEVEN_RULE);
    });
}

void uiDrawOptions::UCS_DrawSelectionRect(const RectT<double>& r)
{
    MarkFrame frame(dc, false);
    // Going through UCS_DrawRect makes the mark follow the matrix and the clip polygon. The solid
    // black pass can use the quick hollow fill, while the dashed white one is stroked by the DC.
    frame.Passes([&] { UCS_DrawRect(r); });
}

void uiDrawOptions::UCS_DrawSelectionRectAbs(const RectT<double>& r)
{
    MarkFrame frame(dc, false);
    // For a rectangle already in absolute coordinates; matrix and clip polygon play no part.
    frame.Passes([&] { UCS_DrawRectAbs(r); });
}
