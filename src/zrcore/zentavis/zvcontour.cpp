// Contour lines and colour maps of a 2-D float array over the x-y axes of an
// open plot.  The contour tracer walks each level through the grid cells
// from the borders, then from the interior, marking the edges it has
// crossed so that every line is drawn once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/detail/zvplotstate.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

// No interval may ask for more levels than this; a smaller one doubles.
constexpr int kMaxContourLevels = 400;

// The contour points counted across all contour plots (labels go at every
// n-th one).
long contourPointCounter = 0;

// The grid for one contour plot, and the state of the trace. Cells and points are numbered from 0
// here; i1 and j1 are added only where data, x and y are read. Levels must succeed before
// TraceLevels runs, and the mark arrays must be sized by then. ColourMap uses only Levels, for the
// value range, and leaves the marks empty.
struct ContourGrid {
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    int ni = 0, nj = 0;
    double vmax = 0, vmin = 0;
    double centre = 0, spread = 0;
    // Set for each level by TraceLevels and read in TraceLine to decide which way a line turns in
    // a saddle cell.
    bool aboveCentre = false;
    int cursor = 1;
    double firstLevel = 0, interval = 1;
    char format[20] = "%g";
    float** data = nullptr;
    const float* x = nullptr;
    const float* y = nullptr;
    // One mark per grid edge: edges along j at (i, j) for i < ni, j < nj - 1;
    // edges along i at (i, j) for i < ni - 1, j < nj.
    std::vector<unsigned char> marksJ, marksI;
    std::vector<PointT<double>> points;
    zvZentavisW* widget = nullptr;

    bool Inside(int i, int j) const { return i >= 0 && i < ni && j >= 0 && j < nj; }
    double Value(int i, int j) const { return Inside(i, j) ? double(data[i1 + i][j1 + j]) : 4294967296.0; }

    // Corner k of cell (i, j): c0 (i, j), c1 (i, j + 1), c2 (i + 1, j + 1), c3 (i + 1, j).
    static void Corner(int i, int j, int k, int& ci, int& cj)
    {
        // The wrap lets callers pass d + 1 to d + 3 without reducing them. Edge k of a cell runs
        // from corner k to corner k + 1.
        k &= 3;
        ci = i + (k >= 2 ? 1 : 0);
        cj = j + (k == 1 || k == 2 ? 1 : 0);
    }
    // Gives the one mark of an edge, whichever of its two cells asks. Edge 2 of cell (3, 5) and
    // edge 0 of cell (4, 5) both reach marksJ[4 * nj + 5]; edge 1 of (3, 5) and edge 3 of (3, 6)
    // both reach marksI[3 * nj + 6].
    unsigned char& Mark(int i, int j, int edge)
    {
        static unsigned char none = 0;
        int ei = i, ej = j;
        bool alongJ = true;
        switch (edge & 3) {
            case 0:
                break;
            case 1:
                ej = j + 1;
                alongJ = false;
                break;
            case 2:
                ei = i + 1;
                break;
            default:
                alongJ = false;
                break;
        }
        if (alongJ) {
            // Off the grid the caller gets a scratch byte, cleared each time so that an earlier
            // write to it does not read as a crossed edge.
            if (ei < 0 || ei >= ni || ej < 0 || ej >= nj - 1) return none = 0, none;
            return marksJ[size_t(ei) * size_t(nj) + size_t(ej)];
        }
        if (ei < 0 || ei >= ni - 1 || ej < 0 || ej >= nj) return none = 0, none;
        return marksI[size_t(ei) * size_t(nj) + size_t(ej)];
    }

    bool Levels(double interval, int flags);
    void TraceLevels();
    void TraceFromBorder(double level, int side);
    void TraceFromInterior(double level);
    void TraceLine(int i, int j, int d, double level);
    bool AddPoint(int i, int j, int d, double level);
};

// Settles the value range, the spacing, the label format and the first level; false means there is
// nothing to trace. Flag 0x400 takes the minimum from the data and 0x800 the maximum. A positive
// step is the spacing itself, a negative one asks for about that many levels, and zero or a
// non-finite one for 16.
bool ContourGrid::Levels(double step, int flags)
{
    double mn = 1e300, mx = -1e300, sum = 0, sum2 = 0;
    long long n = 0;
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j) {
            const double v = data[i][j];
            if (!std::isfinite(v)) continue;  // a NaN or infinity would void every sum
            if (v < mn) mn = v;
            if (v > mx) mx = v;
            sum += v;
            sum2 += v * v;
            ++n;
        }
    if (n == 0) mn = mx = 0;
    if (flags & 0x400) vmin = mn;
    if (flags & 0x800) vmax = mx;
    // With both ends taken from the data, centre and spread are the mean and the standard
    // deviation. With a fixed end they are the middle and half the width of the range.
    if ((flags & 0xC00) == 0xC00) {
        centre = n ? sum / double(n) : 0;
        if (vmin == vmax) return false;
        double var = n > 1 ? (sum2 - sum * sum / double(n)) / double(n - 1) : 0;
        // The difference of two large sums can round to just below zero, which sqrt would turn
        // into a NaN.
        if (var < 0) var = (vmax - vmin) * (vmax - vmin);
        spread = std::sqrt(var);
    } else {
        centre = (vmin + vmax) / 2;
        spread = (vmax - vmin) / 2;
    }
    if (!std::isfinite(vmin) || !std::isfinite(vmax)) return false;
    const double range = vmax - vmin;
    int levels;
    if (step > 0 && std::isfinite(step)) {
        // The count is recomputed at every doubling: a tiny interval ends
        // with at most 400 levels instead of tracing millions.
        double count = std::floor(range / step) + 1;
        while (count > kMaxContourLevels) {
            step *= 2;
            count = std::floor(range / step) + 1;
        }
        levels = count < 1 ? 1 : int(count);
    } else {
        levels =
            step == 0 || !std::isfinite(step) ? 16 : int(short(int(std::fabs(step) < 32767 ? std::fabs(step) : 32767)));
        if (levels < 1) levels = 16;
        // Spreads the levels over four spreads and rounds the spacing to a whole multiple of a
        // power of ten. A spread of 7 with 16 levels gives g = 1.75 and h = 1, and floor(2.25)
        // makes the step 2.
        const double g = 4 * spread / levels;
        if (!(g > 0) || !std::isfinite(g)) return false;
        const double h = std::pow(10.0, std::floor(std::log10(g)));
        step = std::floor((h / 2 + g) / h) * h;
        if (!(step > 0)) return false;
        double count = std::floor(range / step) + 1;
        while (count > kMaxContourLevels) {
            step *= 2;
            count = std::floor(range / step) + 1;
        }
    }
    // The floor of 1e-30 keeps log10 away from zero. The format gets as many decimals as the step
    // needs: vmax = 12.5 and step = 0.5 give e = 1, p = -1 and "%4.1f".
    const double big = std::fabs(vmax) > 1e-30 ? std::fabs(vmax) : 1e-30;
    const int e = int(std::floor(std::log10(big)));
    const int p = int(std::floor(std::log10(step)));
    if (p >= 0)
        std::snprintf(format, sizeof format, "%%%d.0f", e + 1 > 0 ? (e + 1 < 40 ? e + 1 : 40) : 1);
    else
        std::snprintf(format, sizeof format, "%%%d.%df", e - p + 2 > 0 ? (e - p + 2 < 40 ? e - p + 2 : 40) : 1,
                      -p < 30 ? -p : 30);
    // The first level is a multiple of the step, at or near the bottom of the range. For 3 to 47
    // with step 10 there are 5 levels: floor(0.3) * 10 less 2 * 10 gives -20. The levels -20, -10
    // and 0 then cross nothing if 3 is the lowest value, and 10 to 40 are drawn.
    const double base = vmin * vmax < 0 ? centre : vmin;
    double o = std::floor(base / step) * step - std::floor((levels - 1) / 2.0) * step;
    // The guard ends the loop when the step is too small to change o at its magnitude.
    for (int guard = 0; o - step > vmin && guard < 4 * kMaxContourLevels; ++guard) o -= step;
    firstLevel = o;
    interval = step;
    return true;
}

void ContourGrid::TraceLevels()
{
    // Levels are counted, not summed: a spacing far below the values'
    // magnitude would never advance a running sum.
    for (int k = 0; k < 3 * kMaxContourLevels; ++k) {
        const double level = firstLevel + k * interval;
        if (!(level < vmax)) break;
        aboveCentre = level >= centre;
        // The marks belong to one level, since the next level may cross the same edges. Borders go
        // first so that open lines are followed from one end to the other; starting from the
        // interior would pick such a line up in the middle and draw only part of it.
        std::fill(marksJ.begin(), marksJ.end(), 0);
        std::fill(marksI.begin(), marksI.end(), 0);
        for (int side = 0; side < 4; ++side) TraceFromBorder(level, side);
        TraceFromInterior(level);
    }
}

// Visits the cells along one border, where edge number side is the outer edge. Sides 0 and 2 are
// the first and last i, sides 3 and 1 the first and last j.
void ContourGrid::TraceFromBorder(double level, int side)
{
    int i = 0, j = 0, di = 0, dj = 0, count = 0;
    switch (side) {
        case 0:
            i = 0;
            j = 0;
            dj = 1;
            count = nj - 1;
            break;
        case 1:
            i = 0;
            j = nj - 2;
            di = 1;
            count = ni - 1;
            break;
        case 2:
            i = ni - 2;
            j = nj - 2;
            dj = -1;
            count = nj - 1;
            break;
        default:
            i = ni - 2;
            j = 0;
            di = -1;
            count = ni - 1;
            break;
    }
    for (int k = 0; k < count; ++k, i += di, j += dj) {
        int hi, hj, ti, tj;
        Corner(i, j, side, hi, hj);
        Corner(i, j, side + 1, ti, tj);
        const double h = Value(hi, hj), t = Value(ti, tj);
        // Only an edge falling from its first corner to its second starts a line. Seen from
        // inside, the edge where that line leaves the grid rises instead, so an open line is
        // started from one end only.
        if (h >= level && level > t) TraceLine(i, j, side, level);
    }
}

// Finds the closed lines left over by the border pass. A closed line surrounds at least one grid
// point, and the row through that point has a falling crossing on one side of it, so testing edge
// 0 in one direction is enough. Rows 0 and ni - 1 lie on the border and are already done.
void ContourGrid::TraceFromInterior(double level)
{
    if (ni < 3) return;
    for (int i = 1; i <= ni - 2; ++i)
        for (int j = 0; j <= nj - 2; ++j)
            if (Value(i, j) >= level && level > Value(i, j + 1) && !Mark(i, j, 0)) TraceLine(i, j, 0, level);
}

// Adds the point where the level crosses edge d, by linear interpolation. With P = 8, Q = 4 and
// level 5, l is 0.75, three quarters of the way from corner d to corner d + 1. Equal corners have
// no crossing and would divide by zero.
bool ContourGrid::AddPoint(int i, int j, int d, double level)
{
    int ai, aj, bi, bj;
    Corner(i, j, d, ai, aj);
    Corner(i, j, d + 1, bi, bj);
    const double P = Value(ai, aj), Q = Value(bi, bj);
    if (P == Q) return false;
    const double l = (P - level) / (P - Q);
    const double xa = x[i1 + ai], ya = y[j1 + aj], xb = x[i1 + bi], yb = y[j1 + bj];
    const PointT<double> pt(xa + l * (xb - xa), ya + l * (yb - ya));
    if (points.size() == points.capacity()) points.reserve(points.size() + 50);
    points.push_back(pt);
    const int n = widget->contourlabelspace;
    if (n > 0) {
        // Labels are drawn while the line is still being traced. With a spacing of 10 they fall on
        // counts 0, 10, 20 and so on, and the count runs on from line to line.
        const long old = contourPointCounter++;
        if (old % n == 0) {
            char text[64];
            std::snprintf(text, sizeof text, format, level);
            widget->UserTextXY(pt.x, pt.y, text, cursor);
        }
    }
    return true;
}

// Follows one line from edge d of cell (i, j). On entering a cell, corner d is at or above the
// level and corner d + 1 below it; the exit edge, renumbered for the neighbour, keeps this true,
// so the two far corners alone decide where the line goes.
void ContourGrid::TraceLine(int i, int j, int d, double level)
{
    points.clear();
    if (AddPoint(i, j, d, level)) {
        // A line crosses each edge at most once per level, so the walk ends
        // after at most as many steps as there are edges.
        const size_t limit = marksI.size() + marksJ.size() + 4;
        for (size_t step = 0; step < limit; ++step) {
            unsigned char& m0 = Mark(i, j, d);
            // A closed line stops here on returning to its first edge. AddPoint has by then added
            // the starting point again, so the drawn line closes.
            if (m0) break;
            m0 = 1;
            int mi, mj, oi, oj;
            Corner(i, j, d + 3, mi, mj);
            Corner(i, j, d + 2, oi, oj);
            // The walk has stepped over the border. The exit point was added and its edge marked
            // before this test, so the line reaches the border and is not started again.
            if (!Inside(mi, mj) || !Inside(oi, oj)) break;
            const double m = Value(mi, mj), o = Value(oi, oj);
            int exitEdge;
            // The far corners split as the near ones do, so the line goes straight across. In this
            // and the next two cases the marked edges are ones the line does not cross; the exit
            // edge is marked on entry to the next cell.
            if (level < m && level > o) {
                exitEdge = d + 2;
                Mark(i, j, d + 1) = 1;
                Mark(i, j, d + 3) = 1;
            } else if (level < m) {  // and level <= o
                exitEdge = d + 1;
                Mark(i, j, d + 2) = 1;
                Mark(i, j, d + 3) = 1;
            } else if (level > o) {  // and level >= m
                exitEdge = d + 3;
                Mark(i, j, d + 2) = 1;
                Mark(i, j, d + 1) = 1;
            } else {  // a saddle
                // All four edges are crossed, so two lines pass through the cell. The other two
                // edges stay unmarked, or the second line would be lost. Above the centre the turn
                // cuts off the high corner d, below it the low corner d + 1.
                exitEdge = aboveCentre ? d + 3 : d + 1;
            }
            exitEdge &= 3;
            // The neighbour across edge k sees it as its edge k + 2.
            d = (exitEdge + 2) & 3;
            switch (d) {
                case 0:
                    ++i;
                    break;
                case 1:
                    --j;
                    break;
                case 2:
                    --i;
                    break;
                default:
                    ++j;
                    break;
            }
            if (!AddPoint(i, j, d, level)) break;
        }
    }
    if (points.size() < 2) return;
    widget->Move(points[0].x, points[0].y, cursor);
    for (size_t k = 1; k < points.size(); ++k) widget->Draw(points[k].x, points[k].y, cursor);
}

// Coordinates spread evenly over an axis when the caller has none.
class Coordinates {
public:
    // Given coordinates are used as they are and stay the caller's; made ones are freed here. lo
    // must be below hi, because the spacing divides by hi - lo, and CommonChecks has to run first
    // to ensure it. After a failed allocation Get() returns null.
    Coordinates(float* given, int lo, int hi, double mn, double mx) : v(given), lo_(lo), hi_(hi)
    {
        if (v) return;
        made = farray1D(lo, hi);
        if (!made) return;
        for (int k = lo; k <= hi; ++k) made[k] = float(mn + (mx - mn) * double(k - lo) / double(hi - lo));
        v = made;
    }
    ~Coordinates()
    {
        if (made) free_farray1D(made, lo_, hi_);
    }
    Coordinates(const Coordinates&) = delete;
    Coordinates& operator=(const Coordinates&) = delete;
    float* Get() const { return v; }

private:
    float* v;
    float* made = nullptr;
    int lo_, hi_;
};

// A range of fewer than two points, or an error already raised, ends the call silently; the other
// failures are reported through zvError.
bool CommonChecks(zvZentavisW& w, const char* call, int i1, int i2, int j1, int j2)
{
    if (!(i1 < i2 && j1 < j2) || zvErrorRaised) return false;
    char text[120];
    if (!w.graphOpen) {
        std::snprintf(text, sizeof text, "must call opengraph() before Zentavis::%s", call);
        zvError(text, zvGetMessageParent());
        return false;
    }
    if (!w.axis[0].defined) {
        std::snprintf(text, sizeof text, "x-axis not defined in call to Zentavis::%s", call);
        zvError(text, zvGetMessageParent());
        return false;
    }
    if (!w.axis[1].defined) {
        std::snprintf(text, sizeof text, "y-axis not defined in call to Zentavis::%s", call);
        zvError(text, zvGetMessageParent());
        return false;
    }
    return true;
}

}  // namespace

int zvClampColourLevels(int n) { return n < 1 ? 1 : (n > 256 ? 256 : n); }

void zvZentavisW::Contour(float** data, float* x, float* y, int i1, int i2, int j1, int j2, double interval)
{
    if (!data || !CommonChecks(*this, "Contour", i1, i2, j1, j2)) return;
    Coordinates cx(x, i1, i2, axis[0].min, axis[0].max), cy(y, j1, j2, axis[1].min, axis[1].max);
    if (!cx.Get() || !cy.Get()) return;
    ContourGrid g;
    g.i1 = i1;
    g.i2 = i2;
    g.j1 = j1;
    g.j2 = j2;
    g.ni = i2 - i1 + 1;
    g.nj = j2 - j1 + 1;
    g.cursor = defaultCursor;
    g.data = data;
    g.x = cx.Get();
    g.y = cy.Get();
    g.widget = this;
    // These limits are a starting point: Levels replaces whichever end the axis style flags as
    // taken from the data. Without a third axis both ends come from the data.
    if (axis[2].defined) {
        g.vmin = axis[2].min;
        g.vmax = axis[2].max;
    }
    // Both arrays get ni * nj bytes, a little more than there are edges, so that Mark can index
    // them with the same stride.
    g.marksJ.assign(size_t(g.ni) * size_t(g.nj), 0);
    g.marksI.assign(size_t(g.ni) * size_t(g.nj), 0);
    g.points.reserve(50);
    // Pen and text style must be set before tracing, which draws lines and labels as it goes.
    SelectPen(cursoripen[g.cursor]);
    SetTextStyle(-1, 0, zvp().contourlabelsize * fontsize, -1);
    const int flags = axis[2].defined ? axis[2].style : 0xC00;
    if (g.Levels(interval, flags)) g.TraceLevels();
}

void zvZentavisW::ColourMap(float** data, float* x, float* y, int i1, int i2, int j1, int j2, int levels, bool perPoint)
{
    if (!data || !CommonChecks(*this, "ColourMap", i1, i2, j1, j2)) return;
    Coordinates cx(x, i1, i2, axis[0].min, axis[0].max), cy(y, j1, j2, axis[1].min, axis[1].max);
    const float* X = cx.Get();
    const float* Y = cy.Get();
    if (!X || !Y) return;
    ContourGrid g;
    g.i1 = i1;
    g.i2 = i2;
    g.j1 = j1;
    g.j2 = j2;
    g.data = data;
    if (axis[2].defined) {
        g.vmin = axis[2].min;
        g.vmax = axis[2].max;
    }
    const int flags = axis[2].defined ? axis[2].style : 0xC00;
    // Levels is called only for the range. When it fails, as on flat data, vmax is lifted above
    // vmin so that band does not divide by zero: vmin = 5 gives 11, vmin = -3 gives 1.
    if (!g.Levels(-10, flags)) g.vmax = std::fabs(g.vmin) + g.vmin + 1;
    const double vmin = g.vmin, vmax = g.vmax;

    SetPenStyle(20, 1, 106, 0);
    SelectPen(20);
    zvPlotState().lastPenCursor = -1;
    // The band fills 6 .. 6 + 2 n - 1 must stay inside the fill table.
    levels = zvClampColourLevels(levels);
    // The scheme is set again only when the number of levels changes.
    if (levels != nlevels) {
        nlevels = levels;
        SetMapscheme(mapscheme, negscheme);
    }
    const int c = defaultCursor;

    // Device boundaries of the cells along x and along y.
    const int nx = perPoint ? i2 - i1 + 1 : i2 - i1, ny = perPoint ? j2 - j1 + 1 : j2 - j1;
    std::vector<int> bx(size_t(nx) + 1), by(size_t(ny) + 1);
    // With perPoint each value owns a cell reaching halfway to its neighbours, cut off at the
    // outer points: coordinates 0, 10, 20 give boundaries 0, 5, 15, 20. Otherwise the points
    // themselves bound the cells.
    auto boundary = [perPoint](const float* v, int lo, int hi, int k) -> double {
        if (!perPoint) return v[lo + k];
        if (k == 0) return v[lo];
        if (lo + k > hi) return v[hi];
        return (double(v[lo + k - 1]) + v[lo + k]) / 2;
    };
    for (int k = 0; k <= nx; ++k) {
        int dx, dy;
        GetXY(boundary(X, i1, i2, k), 0, dx, dy, c);
        bx[size_t(k)] = dx;
    }
    for (int k = 0; k <= ny; ++k) {
        int dx, dy;
        GetXY(0, boundary(Y, j1, j2, k), dx, dy, c);
        by[size_t(k)] = dy;
    }
    // Returns the band of a value. With a negative scheme the magnitude is banded and negative
    // values use the second set: for 10 levels from 0 to 5, a value of 2 gives 4 and -2 gives 14.
    // The top value and non-finite ones take the last band.
    auto band = [&](double v) {
        bool negative = false;
        if (negscheme != -1 && v < 0) {
            v = -v;
            negative = true;
        }
        int u;
        if (!std::isfinite(v))
            u = levels - 1;
        else if (v < vmin)
            u = 0;
        else if (v >= vmax)
            u = levels - 1;
        else {
            const double t = (v - vmin) / (vmax - vmin) * levels;
            u = t < 0 ? 0 : (t > levels - 1 ? levels - 1 : int(t));
        }
        return negative ? u + levels : u;
    };
    // Orders the two ends and clips them to the plot; false means nothing is left to fill.
    auto clipY = [this](int& a, int& b) {
        if (a > b) std::swap(a, b);
        if (a < plotTop) a = plotTop;
        if (b > plotBottom) b = plotBottom;
        return a < b;
    };

    int lastFill = -1;
    std::vector<int32_t> strip;
    for (int ci = 0; ci < nx; ++ci) {
        const int i = i1 + ci;
        int xa = bx[size_t(ci)], xb = bx[size_t(ci) + 1];
        if (xa > xb) std::swap(xa, xb);
        if (xa < plotLeft) xa = plotLeft;
        if (xb > plotRight) xb = plotRight;
        if (xa >= xb && !plane.active) continue;
        // One strip of runs per column: equal neighbouring bands are one
        // rectangle, and the whole column is one display-list record.
        strip.assign({xa, xb, 0});
        int runFill = -1, runA = 0, runB = 0;
        // Ends the current run, either drawing it at once or adding its start, end and fill to the
        // strip. Calling it with no open run does nothing.
        auto flush = [&]() {
            if (runFill < 0) return;
            if (plane.active) {
                if (runFill != lastFill) SelectFill(runFill);
                FillRectangle(xa, runA, xb, runB);
            } else {
                strip.insert(strip.end(), {runA, runB, runFill});
            }
            lastFill = runFill;
            runFill = -1;
        };
        for (int cj = 0; cj < ny; ++cj) {
            const int j = j1 + cj;
            const double v = perPoint ? double(data[i][j])
                                      : (double(data[i][j]) + data[i + 1][j] + data[i][j + 1] + data[i + 1][j + 1]) / 4;
            const int fill = band(v) + 6;
            int ya = by[size_t(cj)], yb = by[size_t(cj) + 1];
            if (!clipY(ya, yb)) {
                flush();
                continue;
            }
            // Checks both ends because device y may rise or fall as j grows.
            if (runFill == fill && (ya == runB || yb == runA)) {
                if (ya < runA) runA = ya;
                if (yb > runB) runB = yb;
                continue;
            }
            flush();
            runFill = fill;
            runA = ya;
            runB = yb;
        }
        flush();
        if (!plane.active && strip.size() > 3) {
            // The count of runs is known only now and fills the third place: two runs make 9
            // numbers, so (9 - 3) / 3 = 2.
            strip[2] = int32_t((strip.size() - 3) / 3);
            CellStrip(strip.data(), int(strip.size()));
        }
    }
}

// Appends one column as a single record: left, right, the number of runs n, then three numbers for
// each run. A strip too short for its own n is dropped, and numbers beyond the n runs are left
// out.
void zvZentavisW::CellStrip(const int32_t* strip, int count)
{
    if (!strip || count < 3) return;
    const int n = strip[2];
    if (n < 1 || 3 + 3 * n > count) return;
    for (int k = 0; k < n; ++k) {
        int f = strip[3 + 3 * k + 2];
        dc.CheckAddBrush(f);
    }
    list.Append('k', 0, 0, strip, 3 + 3 * n);
    // The current fill becomes that of the last run, as if the runs had been selected one after
    // another.
    dc.curFill = strip[3 + 3 * (n - 1) + 2];
}
