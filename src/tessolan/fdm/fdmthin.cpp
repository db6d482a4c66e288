/*
 * Sorts the features of a cross-section by size against the grid step and works out which cells
 * they touch. CollectThinShapes validates the input and fills a ThinShapeSet with thin and graded
 * features and their outlines; MarkCells then writes the wide shapes, the slice and layer borders
 * and those outlines into three CellMarkingArray grids, one per point type. Polygon numbers are
 * 1-based positions in the set's polygon list, both in the marks and in ClipCellByPolygons, so
 * refilling the set invalidates numbers taken from it earlier. Mark combines a new mark with what
 * the cell already holds, so the order of marking affects the result.
 */
#include "tessolan/fdm/fdmthin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tessolan/fdm/fdmmesh.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"

// ---- ThinShapeSet -----------------------------------------------------------

void ThinShapeSet::Clear()
{
    thin.clear();
    graded.clear();
    polygons.clear();
}

// The first match wins, graded shapes before thin ones. On a miss, area is 0 while nA, nB, xt, yt
// and the last sizes keep their former values. xt and yt are written together with a nonzero area,
// so a caller must look at area before using them.
bool ThinShapeSet::ThinFeatureAt(double x, double y, double dx, double dy, int& nA, int& nB, double& area, double& xt,
                                 double& yt)
{
    area = 0;
    // A graded shape within reach of the cell in both directions.
    for (const ThinShape& s : graded) {
        // The reach is a whole cell plus the whole shape, not half of each: with dx = 1 and a
        // width of 0.5 a graded shape counts up to a centre distance of 1.5, though the two stop
        // overlapping at 0.75.
        if (std::fabs(s.x - x) < dx + s.width && std::fabs(s.y - y) < dy + s.height) {
            nA = s.overSampleX / 2;
            nB = s.overSampleY / 2;
            lastWidth = s.width;
            lastHeight = s.height;
            return true;
        }
    }
    const double cx0 = x - dx / 2, cx1 = x + dx / 2, cy0 = y - dy / 2, cy1 = y + dy / 2;
    for (const ThinShape& s : thin) {
        const double sx0 = s.x - s.width / 2, sx1 = s.x + s.width / 2;
        const double sy0 = s.y - s.height / 2, sy1 = s.y + s.height / 2;
        // Only a feature that overlaps the cell has a say in it.
        if (!(sx0 < cx1 && sx1 > cx0 && sy0 < cy1 && sy1 > cy0)) continue;
        nA = s.overSampleX;
        nB = s.overSampleY;
        lastWidth = s.width;
        lastHeight = s.height;
        // Strict containment: a feature touching the cell's side, or a slice strip taller than the
        // cell, still supplies its sampling counts but leaves area at 0.
        const bool inX = cx0 < sx0 && sx1 < cx1;
        const bool inY = cy0 < sy0 && sy1 < cy1;
        if (inX && inY) {
            area = s.area;
            xt = s.x;
            yt = s.y;
        }
        return true;
    }
    return false;
}

namespace {

// Whether segment a-b meets the open rectangle (Liang-Barsky).
bool SegmentInRect(const fdmPoint& a, const fdmPoint& b, double x0, double x1, double y0, double y1)
{
    // The part of the segment inside the rectangle is the parameter range t0 to t1, narrowed side
    // by side. For x from 0 to 1 and a segment from x = -1 to x = 1, the left side gives t0 = 0.5
    // and the right side t1 = 1, so half of the segment is inside.
    double t0 = 0, t1 = 1;
    const double dxs = b.x - a.x, dys = b.y - a.y;
    const double p[4] = {-dxs, dxs, -dys, dys};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this side, so there is no crossing to compute and the division below would
        // be by zero. A segment lying on the side itself has q = 0 and is rejected, because the
        // rectangle is open.
        if (p[k] == 0) {
            if (q[k] <= 0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    // Strict, so a segment that merely touches a corner, where t0 equals t1, does not count.
    return t1 > t0;
}

}  // namespace

// Tests outlines, not interiors: a cell lying wholly inside a polygon gives false. The recorded
// last sizes are reset to 0 whatever the answer.
bool ThinShapeSet::PolygonEdgeInCell(double x, double y, double dx, double dy)
{
    lastWidth = lastHeight = 0;
    const double x0 = x - dx / 2, x1 = x + dx / 2, y0 = y - dy / 2, y1 = y + dy / 2;
    for (const fdmPolygon& poly : polygons) {
        const size_t n = poly.size();
        for (size_t k = 0; k < n; ++k)
            if (SegmentInRect(poly[k], poly[(k + 1) % n], x0, x1, y0, y1)) return true;
    }
    return false;
}

// ---- CellMarkingArray --------------------------------------------------------

CellMarkingArray::CellMarkingArray(const CellMarkingArray& o) { *this = o; }

// Deep copy: the per-cell lists are owned through unique_ptr, so each existing one is cloned and
// cells without a list stay null.
CellMarkingArray& CellMarkingArray::operator=(const CellMarkingArray& o)
{
    // Without this test a self-assignment would destroy its own source at cells.clear().
    if (this == &o) return *this;
    nx_ = o.nx_;
    ny_ = o.ny_;
    flags = o.flags;
    cells.clear();
    cells.resize(o.cells.size());
    for (size_t k = 0; k < o.cells.size(); ++k)
        if (o.cells[k]) cells[k].reset(new CellMarking(*o.cells[k]));
    return *this;
}

// Drops all earlier marks. Negative sizes become 0, and the product is formed in size_t so that a
// large grid does not overflow int. The lists start out null and are allocated by Mark when first
// needed.
void CellMarkingArray::Init(int nx, int ny)
{
    nx_ = std::max(nx, 0);
    ny_ = std::max(ny, 0);
    flags.assign(size_t(nx_) * size_t(ny_), MarkingFlag());
    cells.clear();
    cells.resize(size_t(nx_) * size_t(ny_));
}

// Merges one mark into cell (i, j); indices outside the grid are ignored, which the callers rely
// on instead of clipping their loops. Kind 1 gives way to whatever comes, equal or compatible
// marks keep the kind, and other combinations end in 6, which further marks do not leave.
void CellMarkingArray::Mark(int kind, int opaque, int i, int j, int id, double weight, fdmMarkSource source)
{
    if (i < 0 || j < 0 || i >= nx_ || j >= ny_) return;
    const size_t at = size_t(i) * size_t(ny_) + size_t(j);
    MarkingFlag& f = flags[at];
    std::unique_ptr<CellMarking>& L = cells[at];
    const std::vector<int>* list = L ? (source == fdmMarkPolygon ? &L->polygons : &L->ids) : nullptr;
    const bool hasLast = list && !list->empty();
    const int last = hasLast ? list->back() : 0;
    auto change = [&](int k) {
        // The lists describe either kind 3 marks or the others, so they are emptied when the cell
        // crosses between the two groups.
        if (L && ((k == 3) != (f.kind == 3))) {
            L->ids.clear();
            L->weights.clear();
            L->polygons.clear();
        }
        f.kind = uint8_t(k);
    };
    switch (f.kind) {
        case 1:
            f.kind = uint8_t(kind);
            break;
        case 2:
            if (kind == 3 || kind == 4 || kind == 5) change(6);
            break;
        case 3:
            if (kind == 2 || kind == 4 || kind == 5) change(6);
            break;
        case 4:
            // A 4 survives a further 4 or 5 only from the same id as the last one listed, such as
            // two edges of one shape meeting in the cell.
            if (kind == 3)
                change(6);
            else if (!(hasLast && last == id && (kind == 4 || kind == 5)))
                change(6);
            break;
        case 5:
            // A 5 survives the same id again, or an id more than 700 away. MarkCells numbers layer
            // borders 999 + k, so slice border 2 crossing layer border 3 (1002) stays 5, while
            // slice borders 2 and 3 in one cell give 6.
            if (kind == 3)
                change(6);
            else if (!(kind == 5 && hasLast && (last == id || std::abs(last - id) > 700)))
                change(6);
            break;
        default:
            change(6);
            break;
    }
    // The latest mark decides, even when its id is not recorded below.
    f.opaque = uint8_t(opaque ? 1 : 0);
    // A kind 3 mark that turned the cell into 6 is not listed. The reverse case is: a 5 arriving
    // on a 3 clears the lists, makes the cell 6 and then records its own id.
    if ((f.kind == 3) != (kind == 3)) return;
    const std::vector<int>* now = L ? (source == fdmMarkPolygon ? &L->polygons : &L->ids) : nullptr;
    // Compares with the last id alone, so successive edges of one outline count once, but the
    // sequence 1, 2, 1 is stored as three entries.
    if (now && !now->empty() && now->back() == id) return;
    // Saturates at 65535 instead of wrapping to 0.
    if (f.count < 0xffff) ++f.count;
    if (!L) L.reset(new CellMarking());
    if (source == fdmMarkPolygon) {
        L->polygons.push_back(id);
    } else {
        // ids and weights grow together and stay index-aligned; polygon marks carry no weight.
        L->ids.push_back(id);
        L->weights.push_back(weight);
    }
}

// ---- CollectThinShapes ---------------------------------------------------------

namespace {

// Bounding box over all outlines of the shape. Returns false and leaves the outputs untouched when
// there is no vertex at all.
bool Box(const fdmShapeFeature& s, double& x0, double& x1, double& y0, double& y1)
{
    bool any = false;
    for (const fdmPolygon& p : s.outlines)
        for (const fdmPoint& v : p) {
            if (!any) {
                x0 = x1 = v.x;
                y0 = y1 = v.y;
                any = true;
            }
            x0 = std::min(x0, v.x);
            x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y);
            y1 = std::max(y1, v.y);
        }
    return any;
}

fdmPolygon Rect(double x0, double y0, double x1, double y1)
{
    return fdmPolygon{fdmPoint(x0, y0), fdmPoint(x0, y1), fdmPoint(x1, y1), fdmPoint(x1, y0)};
}

// Runs before anything is copied, so oversized or non-finite input is refused early. The point and
// layer limits apply to totals over the whole cross-section, not to one shape or slice.
bool CheckFeatures(const fdmGuideFeatures& g)
{
    if (g.shapes.size() > fdmMaxFeatures || g.slices.size() > fdmMaxFeatures) {
        zrerr().set("FDM: too many shapes or slices in the cross-section\n");
        return false;
    }
    size_t points = 0;
    for (const fdmShapeFeature& s : g.shapes) {
        if (s.outlines.size() > fdmMaxFeatures) {
            zrerr().set("FDM: too many sub-shapes in the cross-section\n");
            return false;
        }
        for (const fdmPolygon& p : s.outlines) {
            points += p.size();
            if (points > fdmMaxOutlinePoints) {
                zrerr().set("FDM: too many outline points in the cross-section\n");
                return false;
            }
            if (!PolygonIsFinite(p)) return false;
        }
    }
    size_t layers = 0;
    for (const fdmSliceFeature& s : g.slices) {
        layers += s.layers.size();
        if (layers > fdmMaxFeatures) {
            zrerr().set("FDM: too many layers in the cross-section\n");
            return false;
        }
        // Widths are summed into the running left edge of the slices, so one NaN or infinity would
        // spoil the position of every later slice. Zero is allowed.
        if (!std::isfinite(s.width) || s.width < 0) {
            zrerr().set("FDM: bad slice width\n");
            return false;
        }
        for (double h : s.layers)
            if (!std::isfinite(h) || h < 0) {
                zrerr().set("FDM: bad layer height\n");
                return false;
            }
    }
    return true;
}

}  // namespace

// The set is cleared first, so it is empty when the check fails and false is returned.
bool CollectThinShapes(ThinShapeSet& set, const fdmGuideFeatures& guide, double dx, double dy, int overSample)
{
    set.Clear();
    if (!CheckFeatures(guide)) return false;
    for (const fdmShapeFeature& s : guide.shapes) {
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (!Box(s, x0, x1, y0, y1)) continue;
        const double w = x1 - x0, h = y1 - y0;
        // Thin means at most two cells in at least one direction. An extent of exactly 0 does not
        // qualify by itself, and a graded shape is taken at any size.
        if (!((w <= 2 * dx && w != 0) || (h <= 2 * dy && h != 0) || s.graded)) continue;
        ThinShape t;
        t.x = 0.5 * (x0 + x1);
        t.y = 0.5 * (y0 + y1);
        t.width = w;
        t.height = h;
        // Uses the first outline alone; a graded shape carries no area.
        t.area = s.graded || s.outlines.empty() ? 0.0 : std::fabs(PolygonArea(s.outlines[0]));
        t.overSampleX = t.overSampleY = overSample;
        // At most one sample would fall across the feature, so the count is doubled: with
        // overSample 10 and dx = 0.1, a width of 0.01 or less gets 20. ThinFeatureAt halves the
        // counts again for graded shapes.
        if (w / dx <= 1.0 / overSample) {
            calcDiagnostics.set("SFoverSample too low to resolve small features\n");
            t.overSampleX = 2 * overSample;
        }
        if (h / dy <= 1.0 / overSample) {
            calcDiagnostics.set("SFoverSample too low to resolve small features\n");
            t.overSampleY = 2 * overSample;
        }
        (s.graded ? set.graded : set.thin).push_back(t);
        for (const fdmPolygon& p : s.outlines) set.polygons.push_back(p);
    }
    double s0 = 0;
    const double H = guide.height;
    for (const fdmSliceFeature& sl : guide.slices) {
        const double t = sl.width;
        // A slice of up to three cells becomes one strip over the full height, and its layers are
        // not looked at.
        if (t > 0 && t <= 3 * dx) {
            ThinShape r;
            r.x = s0 + t / 2;
            r.y = H / 2;
            r.width = t;
            r.height = H;
            // The strip is taller than a cell, so this is its area within one cell's height; the
            // layer strips below likewise use one cell's width.
            r.area = t * dy;
            r.overSampleX = r.overSampleY = 2 * overSample;
            set.thin.push_back(r);
            set.polygons.push_back(Rect(s0, 0, s0 + t, H));
        } else if (t > 0) {
            double g = 0;
            for (double h : sl.layers) {
                // In a wider slice, thin layers become strips as wide as the slice. With layer
                // heights 1, 0.2 and 2, the second strip runs from g = 1 to 1.2 and is centred at
                // 1.1.
                if (h <= 3 * dy && h != 0) {
                    ThinShape r;
                    r.x = s0 + t / 2;
                    r.y = g + h / 2;
                    r.width = t;
                    r.height = h;
                    r.area = h * dx;
                    r.overSampleX = overSample;
                    r.overSampleY = 2 * overSample;
                    set.thin.push_back(r);
                    set.polygons.push_back(Rect(s0, g, s0 + t, g + h));
                }
                // Layers that are not thin must be added too, since g is the bottom of the next
                // one.
                g += h;
            }
        }
        s0 += t;
    }
    return true;
}

// ---- MarkCells ---------------------------------------------------------------

namespace {

// Marks the cells an outline edge passes through, for point type p.
void MarkEdge(const fdmMesh& m, CellMarkingArray& a, int p, int kind, int opaque, int id, double x0, double y0,
              double x1, double y1, double slope)
{
    const double dx = m.dx, dy = m.dy;
    const int nx = m.nx, ny = m.ny;
    const int i0 = m.XNearestIndex(x0, p), i1 = m.XNearestIndex(x1, p);
    const int j0 = m.YNearestIndex(y0, p), j1 = m.YNearestIndex(y1, p);
    if (j0 == j1) {
        // An edge lying on the window's lower border is not a boundary between two regions of the
        // grid and is left unmarked; the next test does the same for the upper border. The columns
        // are treated alike further down.
        if (j0 < 1 && y0 < 1e-8 * dy && y1 < 1e-8 * dy && j0 < ny - 1) return;
        if (j0 >= ny - 1 && y0 > (ny - 1e-8) * dy && y1 > (ny - 1e-8) * dy) return;
        for (int i = std::min(i0, i1); i <= std::max(i0, i1); ++i) a.Mark(kind, opaque, i, j0, id, 0);
        return;
    }
    if (i0 == i1) {
        if (i0 < 1 && x0 < 1e-8 * dx && x1 < 1e-8 * dx && i0 < nx - 1) return;
        if (i0 >= nx - 1 && x0 > (nx - 1e-8) * dx && x1 > (nx - 1e-8) * dx) return;
        // A column index below 0 is pulled to the first column, as Mark would otherwise drop the
        // whole run.
        for (int j = std::min(j0, j1); j <= std::max(j0, j1); ++j) a.Mark(kind, opaque, std::max(i0, 0), j, id, 0);
        return;
    }
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int row = j0;
    // A rising edge that starts exactly on the border between two rows belongs to the upper one.
    if (j0 < j1 && m.YPos(j0, p) + dy / 2 == y0) row = j0 + 1;
    if (row < 0) row = 0;
    a.Mark(kind, opaque, i0, row, id, 0);
    if (row == j1) return;
    int col = i0;
    if (std::fabs(m.XPos(i0, p) + dx / 2 - x0) <= 1e-12) col += sx;
    auto markRun = [&](int r, int from, int to) {
        // The target column can lie behind the start, for instance after the shift by sx above;
        // the starting cell is still marked so that the row is not left out.
        if (sx * (to - from) < 0) {
            a.Mark(kind, opaque, from, r, id, 0);
            return;
        }
        for (int k = from; sx * (to - k) >= 0; k += sx) a.Mark(kind, opaque, k, r, id, 0);
    };
    // Rows are clamped into the window, so the walk is bounded by ny.
    for (int r = row; r != j1 && r >= 0 && r < ny; r += sy) {
        // yb is the border through which the edge leaves row r, and x is where it crosses. From
        // (0, 0) with slope 0.5, the border at yb = 1 is crossed at x = 2.
        const double yb = m.YPos(r, p) + sy * dy / 2;
        const double x = slope == 0 ? x1 : (yb - (y0 - slope * x0)) / slope;
        const int c = m.XNearestIndex(x, p);
        markRun(r, col, c);
        // The next row starts in the column where this one ended, which keeps the chain of marked
        // cells connected.
        col = c;
    }
    // The last row, from where the walk entered it to the edge's end.
    markRun(j1, col, i1);
}

}  // namespace

void MarkCells(const fdmMesh& mesh, const fdmGuideFeatures& guide, CellMarkingArray marks[3], const ThinShapeSet& set)
{
    const double dx = mesh.dx, dy = mesh.dy;
    const int nShapes = int(guide.shapes.size());
    // Counts down so that the lowest-numbered shape marks last; among overlapping shapes its
    // opaque flag is the one that remains.
    for (int si = nShapes; si >= 1; --si) {
        const fdmShapeFeature& s = guide.shapes[size_t(si - 1)];
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (!Box(s, x0, x1, y0, y1)) continue;
        const double w = x1 - x0, h = y1 - y0;
        const int opaque = s.opaque ? 1 : 0;
        // Fills the whole bounding box plus one more row and column, not just the outline.
        if (s.graded) {
            for (int p = 1; p <= 3; ++p)
                for (int i = mesh.XNearestIndex(x0, p); i <= mesh.XNearestIndex(x1, p) + 1; ++i)
                    for (int j = mesh.YNearestIndex(y0, p); j <= mesh.YNearestIndex(y1, p) + 1; ++j)
                        marks[p - 1].Mark(2, opaque, i, j, si, 0);
            continue;
        }
        // Shapes this small are left to the polygon pass at the end, which marks their outlines
        // from the set.
        if (w < 2 * dx || h <= 2 * dy) continue;
        int kind = (w < 3 * dx || h <= 3 * dy) ? 3 : 4;
        double slope = 0;
        for (const fdmPolygon& poly : s.outlines) {
            const size_t n = poly.size();
            for (size_t k = 0; k < n; ++k) {
                const double ex0 = poly[k].x, ey0 = poly[k].y;
                const double ex1 = poly[(k + 1) % n].x, ey1 = poly[(k + 1) % n].y;
                // Decided anew for each edge: 5 when it is parallel to an axis within a millionth
                // of a cell, otherwise 4. Kind 3, for shapes below about three cells, holds for
                // all edges.
                if (kind != 3) kind = (std::fabs(ex1 - ex0) < 1e-6 * dx || std::fabs(ey1 - ey0) < 1e-6 * dy) ? 5 : 4;
                // A vertical edge keeps the previous slope, which is not used: its ends share a
                // column, so MarkEdge returns before the slanted walk.
                if (ex0 != ex1) slope = (ey1 - ey0) / (ex1 - ex0);
                for (int p = 1; p <= 3; ++p)
                    MarkEdge(mesh, marks[p - 1], p, kind, opaque, si, ex0, ey0, ex1, ey1, slope);
            }
        }
    }
    const double W = guide.width, H = guide.height;
    const int nSlices = int(guide.slices.size());
    double s0 = 0;
    for (int si = 1; si <= nSlices; ++si) {
        const fdmSliceFeature& sl = guide.slices[size_t(si - 1)];
        const double s1 = s0 + sl.width;
        const bool lastSlice = si == nSlices;
        for (int p = 1; p <= 3; ++p) {
            const int e = mesh.XNearestIndex(s1, p);
            const int first = si == 1 ? 0 : mesh.XNearestIndex(s0, 3);
            // Marks a border only between two wide slices; strips for thin ones are in the set. si
            // is 1-based, so slices[si] is the next slice, and lastSlice has to be tested before
            // it is read.
            if (s1 != W && sl.width >= 3 * dx && !lastSlice && guide.slices[size_t(si)].width > 3 * dx)
                for (int j = 0; j <= mesh.YNearestIndex(H, p); ++j) marks[p - 1].Mark(5, 0, e, j, si, 0);
            double g = 0;
            const int nLayers = int(sl.layers.size());
            for (int k = 1; k <= nLayers; ++k) {
                const double h = sl.layers[size_t(k - 1)];
                g += h;
                const bool lastLayer = k == nLayers;
                if (g != H && h >= 3 * dy && !lastLayer && sl.layers[size_t(k)] > 3 * dy) {
                    const int row = mesh.YNearestIndex(g, p);
                    // The offset keeps layer ids far from small slice numbers, which lets Mark
                    // accept a crossing of the two as kind 5.
                    for (int i = first; i <= e; ++i) marks[p - 1].Mark(5, 0, i, row, 999 + k, 0);
                }
            }
        }
        s0 = s1;
    }
    // Comes last, so cells already marked 2, 4 or 5 turn into 6 here and do not list the polygon.
    for (int p = 1; p <= 3; ++p) {
        const int nPoly = int(set.polygons.size());
        for (int t = 1; t <= nPoly; ++t) {
            const fdmPolygon& poly = set.polygons[size_t(t - 1)];
            const size_t n = poly.size();
            for (size_t k = 0; k < n; ++k) {
                const fdmPoint& a = poly[k];
                const fdmPoint& b = poly[(k + 1) % n];
                const int ia = mesh.XNearestIndex(a.x, p), ib = mesh.XNearestIndex(b.x, p);
                const int ja = mesh.YNearestIndex(a.y, p), jb = mesh.YNearestIndex(b.y, p);
                // Marks the full block of cells between the edge's two ends, so a slanted edge
                // covers more cells than it passes through.
                for (int i = std::min(ia, ib); i <= std::max(ia, ib); ++i)
                    for (int j = std::min(ja, jb); j <= std::max(ja, jb); ++j)
                        marks[p - 1].Mark(3, 1, i, j, t, 0, fdmMarkPolygon);
            }
        }
    }
}

// ---- ClipCellByPolygons ----------------------------------------------------------

namespace {

// Sutherland-Hodgman against one axis-parallel half-plane.
template <class Inside, class Cross>
fdmPolygon ClipHalf(const fdmPolygon& in, Inside inside, Cross cross)
{
    fdmPolygon out;
    const size_t n = in.size();
    if (n == 0) return out;
    out.reserve(n + 4);
    for (size_t k = 0; k < n; ++k) {
        const fdmPoint& cur = in[k];
        // For k = 0 this is the last vertex, which closes the outline.
        const fdmPoint& prev = in[(k + n - 1) % n];
        const bool ci = inside(cur), pi = inside(prev);
        if (ci) {
            // The entry point goes in before the vertex, so the output keeps the order of the
            // outline.
            if (!pi) out.push_back(cross(prev, cur));
            out.push_back(cur);
        } else if (pi) {
            out.push_back(cross(prev, cur));
        }
    }
    return out;
}

// Four passes, each clipping the result of the one before. A concave outline that leaves the cell
// and returns stays one polygon, its parts joined along the cell's side.
fdmPolygon ClipToRect(const fdmPolygon& poly, double x0, double x1, double y0, double y1)
{
    auto atX = [](double xv) {
        return [xv](const fdmPoint& a, const fdmPoint& b) {
            // ClipHalf calls this only when a and b lie on different sides of xv, so the divisor
            // is not zero.
            const double t = (xv - a.x) / (b.x - a.x);
            return fdmPoint(xv, a.y + t * (b.y - a.y));
        };
    };
    auto atY = [](double yv) {
        return [yv](const fdmPoint& a, const fdmPoint& b) {
            const double t = (yv - a.y) / (b.y - a.y);
            return fdmPoint(a.x + t * (b.x - a.x), yv);
        };
    };
    fdmPolygon p = ClipHalf(
        poly, [x0](const fdmPoint& v) { return v.x >= x0; }, atX(x0));
    p = ClipHalf(
        p, [x1](const fdmPoint& v) { return v.x <= x1; }, atX(x1));
    p = ClipHalf(
        p, [y0](const fdmPoint& v) { return v.y >= y0; }, atY(y0));
    p = ClipHalf(
        p, [y1](const fdmPoint& v) { return v.y <= y1; }, atY(y1));
    return p;
}

}  // namespace

// Appends to pieces without clearing it, and returns whether this call added anything. xFree and
// yFree receive the first cell corner still in the list after all pieces, tried from the upper
// left clockwise, or the upper left one when none remains.
bool ClipCellByPolygons(const ThinShapeSet& set, std::vector<ThinShape>& pieces, double xc, double yc, double dx,
                        double dy, double& xFree, double& yFree, const std::vector<int>& polygonIds)
{
    const double x0 = xc - dx / 2, x1 = xc + dx / 2, y0 = yc - dy / 2, y1 = yc + dy / 2;
    fdmPolygon corners{fdmPoint(x0, y1), fdmPoint(x1, y1), fdmPoint(x1, y0), fdmPoint(x0, y0)};
    const size_t before = pieces.size();
    for (int t : polygonIds) {
        if (t < 1 || size_t(t) > set.polygons.size()) continue;
        const fdmPolygon& poly = set.polygons[size_t(t - 1)];
        if (poly.size() < 3 || !PolygonIsFinite(poly)) continue;
        // A rectangle from 0.5 to 3 in x and -1 to 0.5 in y, clipped to the unit cell 0 to 1,
        // leaves 0.5 to 1 by 0 to 0.5, an area of 0.25.
        const fdmPolygon piece = ClipToRect(poly, x0, x1, y0, y1);
        if (piece.size() < 3) continue;
        const double area = std::fabs(PolygonArea(piece));
        // Drops a polygon that only touches the cell along a side; written this way round, it
        // rejects a NaN area as well.
        if (!(area > 0)) continue;
        RemoveCoincidentPoints(piece, corners);
        ThinShape s;
        PolygonVertexMean(piece, s.x, s.y);
        s.area = area;
        // Measured about the mean point, so s.x and s.y must be set first.
        s.angle = PolygonMainDirection(piece, fdmPoint(s.x, s.y));
        PolygonExtent(piece, s.width, s.height);
        pieces.push_back(s);
    }
    if (!corners.empty()) {
        xFree = corners[0].x;
        yFree = corners[0].y;
    } else {
        xFree = x0;
        yFree = y1;
    }
    return pieces.size() > before;
}
