/*
 * Answers what index and absorption hold at a point, and fills, blends, checksums, reads and
 * writes the tables behind that answer. A table comes from SetDefault, ReadTB or SetToWeighted;
 * GetRixAlphaAt then finds the enclosing cell or ring with LocateCell or LocateRadial and takes
 * its value or interpolates. Grid arrays are sized through SetGrid, which also sets the first and
 * last indices that Slot needs: points count from 0, cells from 1. A radial table carries one
 * extra entry behind its last point, so that point sits at radii.size() - 2. Failures are left in
 * the shared zrerr() state, and while one is pending lookups return zero.
 */
#include "tessolan/waveguides/rixprofile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tessolan/waveguides/wgtext.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"

namespace {

// A cursor over one line of numbers and punctuation.
struct LineScan {
    // Next unread character, not owned: the string given to the constructor must outlive the scan,
    // which is why the readers below keep each line in a named std::string. A null pointer becomes
    // an empty line, on which the first read fails.
    const char* p;
    explicit LineScan(const char* s) : p(s ? s : "") {}
    void Blanks()
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    }
    // strtod also accepts "inf" and "nan", so the finite test keeps those out of the tables. On
    // failure v has been overwritten all the same, and the cursor has moved past blanks only.
    bool Number(double& v)
    {
        Blanks();
        char* end = nullptr;
        v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v)) return false;
        p = end;
        return true;
    }
    // Stops at the first character that is not a digit: "2.5" yields 2 and leaves ".5" for the
    // next read. A number too large for long is clamped by strtol, not reported here, so counts
    // need the range checks the readers make.
    bool Int(long& v)
    {
        Blanks();
        char* end = nullptr;
        v = std::strtol(p, &end, 10);
        if (end == p) return false;
        p = end;
        return true;
    }
    // Consumes c only on a match, so a failed call leaves the cursor on the unexpected character.
    bool Char(char c)
    {
        Blanks();
        if (*p != c) return false;
        ++p;
        return true;
    }
};

// An entry of n elements (1: "v", 3: "[a,b,c]") into t.
bool ReadEntry(LineScan& s, int n, RixProfile::Tensor& t)
{
    // A single value fills all three components, so the lookup and the weighting need no isotropic
    // case of their own.
    if (n == 1) {
        double v;
        if (!s.Number(v)) return false;
        t = {v, v, v};
        return true;
    }
    // Left-to-right evaluation of && is what makes this a parser: the first mismatch ends it, with
    // the earlier components already stored in t. Any n other than 1 is read as a triple, so the
    // header check must limit n first.
    return s.Char('[') && s.Number(t[0]) && s.Char(',') && s.Number(t[1]) && s.Char(',') && s.Number(t[2]) &&
           s.Char(']');
}

// Counterpart of ReadEntry: the brackets and commas must match what it expects. The trailing blank
// separates neighbouring entries in a row.
std::string Entry(int n, const RixProfile::Tensor& t)
{
    char buf[128];
    if (n == 1)
        std::snprintf(buf, sizeof buf, "%14s ", zrWriteNumber<double>(t[0]).Chars());
    else
        std::snprintf(buf, sizeof buf, "[%14s,%14s,%14s] ", zrWriteNumber<double>(t[0]).Chars(),
                      zrWriteNumber<double>(t[1]).Chars(), zrWriteNumber<double>(t[2]).Chars());
    return buf;
}

}  // namespace

// ============================================================ profile

static ZRObject* MakeRixProfile() { return new RixProfile; }
zrClassInfo RixProfile::cinfo_RixProfile("RixProfile", &ZRObject::cinfo_ZRObject, nullptr, MakeRixProfile);
zrClassInfo* RixProfile::getClassInfo() const { return &cinfo_RixProfile; }

// Qualified because Reset is virtual: inside a constructor the base version runs in any case, and
// the qualification says so.
RixProfile::RixProfile() { RixProfile::Reset(); }
RixProfile::~RixProfile() = default;

// Copies member by member, so a new data member has to be added here by hand, whereas the
// defaulted copy constructor picks it up by itself. The cursors are left alone: LocateRadial
// limits its start to the current table, so a cursor from another table is usable.
RixProfile& RixProfile::operator=(const RixProfile& o)
{
    if (&o == this) return *this;
    ZRObject::operator=(o);
    name = o.name;
    xFirst = o.xFirst;
    yFirst = o.yFirst;
    xLast = o.xLast;
    yLast = o.yLast;
    interpolateFlag = o.interpolateFlag;
    cxType = o.cxType;
    nRixElts = o.nRixElts;
    nAlphaElts = o.nAlphaElts;
    width = o.width;
    height = o.height;
    loaded = o.loaded;
    isRadial = o.isRadial;
    isUniform = o.isUniform;
    xValues = o.xValues;
    yValues = o.yValues;
    indexGrid = o.indexGrid;
    alphaGrid = o.alphaGrid;
    radii = o.radii;
    radialIndex = o.radialIndex;
    radialAlpha = o.radialAlpha;
    return *this;
}

// The vectors keep their old contents. With loaded false the lookup gives zero, the checksum is
// empty and WriteTB writes nothing, so the old values are not reached through those.
void RixProfile::Reset()
{
    xFirst = yFirst = xLast = yLast = 0;
    interpolateFlag = cxType = 0;
    nRixElts = 1;
    nAlphaElts = 0;
    width = height = 0;
    loaded = isRadial = isUniform = false;
    radialCursor = 0;
}

bool RixProfile::SetGrid(int nX, int nY, bool interpolate)
{
    // Both tests come before the first assignment, so a refusal leaves the profile as it was. The
    // product is formed in long long, where two int counts cannot overflow.
    const long long nx = std::max(nX, 0), ny = std::max(nY, 0);
    if (nx > MAX_AXIS || ny > MAX_AXIS || nx * ny > MAX_GRID) return false;
    // For nX = 4, interpolation gives points 0 to 3. Constant cells are numbered 1 to 4, and
    // xValues then has five entries: element 0 is the left edge of cell 1 and element i the right
    // edge of cell i.
    xFirst = yFirst = interpolate ? 0 : 1;
    xLast = interpolate ? nX - 1 : nX;
    yLast = interpolate ? nY - 1 : nY;
    // A count of zero puts last below first; the clamp turns that into no cells instead of a huge
    // unsigned size.
    const size_t cells =
        static_cast<size_t>(std::max(xLast - xFirst + 1, 0)) * static_cast<size_t>(std::max(yLast - yFirst + 1, 0));
    indexGrid.assign(cells, Tensor{0, 0, 0});
    // Allocated even for a profile without absorption, so that AlphaAt is valid wherever IndexAt
    // is and reads zero there.
    alphaGrid.assign(cells, Tensor{0, 0, 0});
    xValues.assign(static_cast<size_t>(std::max(xLast + 1, 1)), 0.0);
    yValues.assign(static_cast<size_t>(std::max(yLast + 1, 1)), 0.0);
    return true;
}

// Builds a minimal usable profile. The radial one falls linearly from 1.5 at the centre to 1 at
// radius 1, and its third entry is the extra one behind the last point; the grid one is a single 1
// x 1 cell of index 1.
void RixProfile::SetDefault(bool radial)
{
    Reset();
    if (radial) {
        isRadial = true;
        interpolateFlag = 1;
        radii = {0, 1, 1.5};
        radialIndex = {1.5, 1, 1};
        radialAlpha = {0, 0, 0};
        width = height = 2;
    } else {
        isUniform = true;
        // Must precede the coordinates and IndexAt: it sizes the arrays and sets the first indices
        // that Slot subtracts.
        SetGrid(1, 1, false);
        width = height = 1;
        xValues = {0, 1};
        yValues = {0, 1};
        IndexAt(1, 1) = {1, 1, 1};
    }
    loaded = true;
}

// Gives the upper indices i, j of the interval around the point and the fractions fx, fy (0 to 1)
// across it. Points outside the profile are first moved to its nearest edge, so they take the
// edge's values.
void RixProfile::LocateCell(double x, double y, int& i, int& j, double& fx, double& fy)
{
    x = std::min(std::max(x, 0.0), width);
    y = std::min(std::max(y, 0.0), height);
    auto locate = [this](double v, double extent, int last, const std::vector<double>& values, int& k, double& f) {
        double lo, hi;
        // Happens with one interpolated point, whose index is 0: there is no interval, and
        // dividing the extent by last would be a division by zero.
        if (last < 1) {  // a single value along the axis
            k = last;
            f = 0;
            return;
        }
        if (isUniform) {
            const double d = extent / last;
            // With extent 10 and last 4, d is 2.5: v = 6 gives k = 2 + 1 = 3, the interval 5 to
            // 7.5 and f = 0.4. At v = 10 the formula gives 5, which the next line brings back to 4
            // with f = 1.
            k = d > 0 ? static_cast<int>(v / d) + 1 : 1;
            k = std::min(std::max(k, 1), last);
            lo = (k - 1) * d;
            hi = k * d;
        } else {
            // values[0 .. last] increase: the first at or above v ends the cell
            const auto it = std::lower_bound(values.begin() + 1, values.begin() + last + 1, v);
            // For values 0, 1, 3 and v = 2 the search stops at element 2, giving the interval 1 to
            // 3 and f = 0.5. It starts at element 1 so that k - 1 is a valid index; when v lies
            // above the last value the result is one too far, hence the min.
            k = std::min(static_cast<int>(it - values.begin()), last);
            lo = values[static_cast<size_t>(k - 1)];
            hi = values[static_cast<size_t>(k)];
        }
        // Repeated coordinates make an interval without length; f = 0 then avoids dividing by
        // zero.
        f = hi > lo ? (v - lo) / (hi - lo) : 0;
    };
    locate(x, width, xLast, xValues, i, fx);
    locate(y, height, yLast, yValues, j, fy);
    cellX = i;
    cellY = j;
}

// Finds the ring k between radii[k-1] and radii[k] by walking from the ring of the previous call,
// which is cheap when successive points lie close together. The caller must make sure that radii
// has at least two entries.
void RixProfile::LocateRadial(double x, double y, int& k, double& t)
{
    // The table is centred in its width x height box, while x and y count from the lower left
    // corner.
    const double rho = std::hypot(x - width / 2, y - height / 2);
    const int e = static_cast<int>(radii.size()) - 2;  // the last point
    // The cursor is 0 after a reset and may stem from a longer table, so it is brought into 1 .. e
    // before it is used as an index. A table with one interpolated point has e = 0 and still gets
    // k = 1, whose outer end is the extra entry.
    k = std::max(radialCursor, 1);
    k = std::min(k, std::max(e, 1));
    while (k > 1 && radii[static_cast<size_t>(k - 1)] > rho) --k;
    while (k + 1 <= e && rho > radii[static_cast<size_t>(k)]) ++k;
    const double lo = radii[static_cast<size_t>(k - 1)], hi = radii[static_cast<size_t>(k)];
    // Two equal radii make an interval of no length: the outer point holds.
    t = hi > lo ? (rho - lo) / (hi - lo) : 1.0;
    radialCursor = k;
}

void RixProfile::GetRixAlphaAt(double x, double y, Tensor& index, Tensor& alpha)
{
    // Cleared first, so that each early return below leaves zeros and not the caller's old values.
    index = alpha = Tensor{0, 0, 0};
    if (zrerr() || !loaded || (interpolateFlag != 0 && interpolateFlag != 1)) return;
    if (isRadial) {
        if (radii.size() < 2) return;
        int k;
        double t;
        LocateRadial(x, y, k, t);
        const size_t a = static_cast<size_t>(k - 1), b = static_cast<size_t>(k);
        // Steps take the value at the outer end of the ring. Otherwise the two ends are mixed:
        // from 1.5 inside to 1 outside, t = 0.25 gives 0.25 * 1 + 0.75 * 1.5 = 1.375.
        const double n = interpolateFlag == 0 ? radialIndex[b] : t * radialIndex[b] + (1 - t) * radialIndex[a];
        const double l = interpolateFlag == 0 ? radialAlpha[b] : t * radialAlpha[b] + (1 - t) * radialAlpha[a];
        index = {n, n, n};
        alpha = {l, l, l};
        return;
    }
    if (xLast < xFirst || yLast < yFirst || indexGrid.empty()) return;
    int i, j;
    double fx, fy;
    LocateCell(x, y, i, j, fx, fy);
    // Constant cells need just the indices; the fractions are ignored.
    if (interpolateFlag == 0) {
        index = IndexAt(i, j);
        alpha = AlphaAt(i, j);
        return;
    }
    // With a single point along an axis i is 0, and the clamp makes both neighbours the same point
    // instead of reading element -1.
    const int i0 = std::max(i - 1, 0), j0 = std::max(j - 1, 0);
    for (int c = 0; c < 3; ++c) {
        auto mix = [&](std::vector<Tensor>& g) {
            const double v11 = g[Slot(i, j)][static_cast<size_t>(c)], v10 = g[Slot(i, j0)][static_cast<size_t>(c)];
            const double v01 = g[Slot(i0, j)][static_cast<size_t>(c)], v00 = g[Slot(i0, j0)][static_cast<size_t>(c)];
            // Bilinear mix, first in y and then in x. With fx = 0.25, fy = 0.5, v11 = 2 and the
            // other corners 1, the sum is 0.25 * 1.5 + 0.75 * 1 = 1.125.
            return fx * (fy * v11 + (1 - fy) * v10) + (1 - fx) * (fy * v01 + (1 - fy) * v00);
        };
        index[static_cast<size_t>(c)] = mix(indexGrid);
        alpha[static_cast<size_t>(c)] = mix(alphaGrid);
    }
}

RixProfile::Tensor RixProfile::GetRixAt(double x, double y)
{
    Tensor n, a;
    GetRixAlphaAt(x, y, n, a);
    return n;
}

RixProfile::Tensor RixProfile::GetAlphaAt(double x, double y)
{
    Tensor n, a;
    GetRixAlphaAt(x, y, n, a);
    return a;
}

namespace {

// Weight 0 gives a, weight 1 gives b: 1.5 and 1.7 with w = 0.25 make 1.55. The weight is not
// limited to that range here.
double Mixed(double a, double b, double w) { return a + (b - a) * w; }

RixProfile::Tensor Mixed(const RixProfile::Tensor& a, const RixProfile::Tensor& b, double w)
{
    return {Mixed(a[0], b[0], w), Mixed(a[1], b[1], w), Mixed(a[2], b[2], w)};
}

// The smallest positive spacing along one axis of a profile (its extent
// divided by its intervals for a uniform grid), or extent when it has none.
double SmallestSpacing(const RixProfile& p, bool xAxis, double extent)
{
    const int last = xAxis ? p.xLast : p.yLast;
    const double size = xAxis ? p.width : p.height;
    const std::vector<double>& v = xAxis ? p.xValues : p.yValues;
    double d = extent;
    if (p.isUniform) {
        if (last >= 1 && size / last > 0) d = std::min(d, size / last);
        return d;
    }
    // Steps of zero length are passed over, as they would ask for infinitely many points: 0, 1, 1,
    // 1.5 gives 0.5. The limit on k keeps to the coordinates the profile's last index covers.
    for (size_t k = 1; k < v.size() && k <= static_cast<size_t>(std::max(last, 0)); ++k) {
        const double s = v[k] - v[k - 1];
        if (s > 0) d = std::min(d, s);
    }
    return d;
}

}  // namespace

// Three ways lead to the result: radial tables are mixed point by point, equal grids entry by
// entry, and unequal grids are resampled. Everything not mixed, such as the flags, the element
// counts and the name, comes from first.
void RixProfile::SetToWeighted(const RixProfile& first, const RixProfile& last, const WeightType& w)
{
    // An unloaded profile has no table to weight (its arrays need not match
    // its indices), so it counts as incompatible too.
    if (!first.loaded || !last.loaded || first.isRadial != last.isRadial || first.nAlphaElts != last.nAlphaElts ||
        first.nRixElts != last.nRixElts || first.cxType != last.cxType ||
        first.interpolateFlag != last.interpolateFlag ||
        (first.isRadial &&
         (first.radii.size() != last.radii.size() || first.radialIndex.size() != last.radialIndex.size() ||
          first.radialAlpha.size() != last.radialAlpha.size()))) {
        zrerr().set("Incompatible RixProfiles - cannot weight");
        return;
    }
    // The assignment and SetGrid below overwrite this object while first and last are still being
    // read, so a source that is this very object has to be copied beforehand. The copies are
    // distinct objects, so the inner call does not come here again.
    if (this == &first || this == &last) {
        RixProfile a(first), b(last);
        SetToWeighted(a, b, w);
        return;
    }
    *this = first;
    const double g = w.defaultWeight;
    if (isRadial) {
        for (size_t k = 0; k < radii.size(); ++k) {
            radii[k] = Mixed(first.radii[k], last.radii[k], g);
            radialIndex[k] = Mixed(first.radialIndex[k], last.radialIndex[k], g);
            radialAlpha[k] = Mixed(first.radialAlpha[k], last.radialAlpha[k], g);
        }
        return;
    }
    width = Mixed(first.width, last.width, w.xWeight);
    height = Mixed(first.height, last.height, w.yWeight);
    // The array sizes are compared as well as the indices, because the loops below run over one
    // profile's arrays and index the other's with the same k.
    const bool sameGrid = first.xFirst == last.xFirst && first.xLast == last.xLast && first.yFirst == last.yFirst &&
                          first.yLast == last.yLast && first.isUniform == last.isUniform &&
                          first.indexGrid.size() == last.indexGrid.size() &&
                          first.alphaGrid.size() == last.alphaGrid.size() &&
                          first.xValues.size() == last.xValues.size() && first.yValues.size() == last.yValues.size();
    if (sameGrid) {
        // Uniform grids are located from width and height alone. For listed coordinates the last
        // value takes the same weight as the extent, so where the two were equal they remain so.
        if (!isUniform) {
            for (size_t k = 0; k < xValues.size(); ++k)
                xValues[k] = Mixed(first.xValues[k], last.xValues[k], w.xWeight);
            for (size_t k = 0; k < yValues.size(); ++k)
                yValues[k] = Mixed(first.yValues[k], last.yValues[k], w.yWeight);
        }
        // An isotropic entry holds its value in all three components.
        for (size_t k = 0; k < indexGrid.size(); ++k) indexGrid[k] = Mixed(first.indexGrid[k], last.indexGrid[k], g);
        if (nAlphaElts > 0)
            for (size_t k = 0; k < alphaGrid.size(); ++k)
                alphaGrid[k] = Mixed(first.alphaGrid[k], last.alphaGrid[k], g);
        return;
    }

    // Different grids: a uniform grid of points fine enough for both.
    const double dx = std::min(SmallestSpacing(first, true, width), SmallestSpacing(last, true, width));
    const double dy = std::min(SmallestSpacing(first, false, height), SmallestSpacing(last, false, height));
    // Number of points along one axis: the extent over the finest spacing, rounded, but at least a
    // quarter of the smaller last index. Extent 10, spacing 0.5 and last indices 16 and 40 give
    // max(4, 20) = 20.
    auto count = [](int lastA, int lastB, double extent, double d) {
        const long long cap = MAX_AXIS;
        const double n = d > 0 ? extent / d + 0.5 : 2.0;
        // The comparison with cap comes before the cast, since a double beyond the range of long
        // long has no defined conversion.
        const long long c = std::max<long long>(std::min(lastA, lastB) / 4, n < cap ? static_cast<long long>(n) : cap);
        // Bilinear points need two along each axis.
        return static_cast<int>(std::min<long long>(std::max<long long>(c, 2), cap));
    };
    int nX = count(first.xLast, last.xLast, width, dx);
    int nY = count(first.yLast, last.yLast, height, dy);
    if (static_cast<long long>(nX) * nY > MAX_GRID) {
        // Both axes coarsened alike, so that the grid stays within bounds.
        const double f = std::sqrt(static_cast<double>(MAX_GRID) / (static_cast<double>(nX) * nY));
        // With both counts at 8192 the product is 16 times MAX_GRID, so f = 0.25 and each axis
        // drops to 2048, which meets the bound exactly. Truncation rounds the counts down, never
        // up.
        nX = std::max(2, static_cast<int>(nX * f));
        nY = std::max(2, static_cast<int>(nY * f));
    }
    isUniform = true;
    // The result can be ignored, as both counts were just brought within SetGrid's bounds. Each is
    // at least 2, so xLast and yLast are at least 1 and the divisions below are defined.
    SetGrid(nX, nY, true);
    // The samples are points: they are read back bilinearly, as written.
    interpolateFlag = 1;
    for (int i = 0; i <= xLast; ++i) xValues[static_cast<size_t>(i)] = i * width / xLast;
    for (int j = 0; j <= yLast; ++j) yValues[static_cast<size_t>(j)] = j * height / yLast;
    // Sampling moves the cursors of the two profiles, nothing else.
    RixProfile& a = const_cast<RixProfile&>(first);
    // The lookup is not const because it records where it last searched.
    RixProfile& b = const_cast<RixProfile&>(last);
    for (int i = 0; i <= xLast; ++i) {
        // A cancel leaves the remaining columns at the zeros SetGrid put there, with the error
        // still pending.
        if (zrerr() == ZRERR_CANCEL) return;
        for (int j = 0; j <= yLast; ++j) {
            Tensor na, aa, nb, ab;
            // Each source is sampled at the same fraction of its own size: for i = 1, xLast = 4
            // and widths 2 and 6 the positions are 0.5 and 1.5.
            a.GetRixAlphaAt(i * first.width / xLast, j * first.height / yLast, na, aa);
            b.GetRixAlphaAt(i * last.width / xLast, j * last.height / yLast, nb, ab);
            IndexAt(i, j) = Mixed(na, nb, g);
            AlphaAt(i, j) = nAlphaElts > 0 ? Mixed(aa, ab, g) : Tensor{0, 0, 0};
        }
    }
}

// Covers table contents but not the name, so renaming a profile leaves its sum unchanged. A
// profile that is not loaded gives the empty sum.
CheckSum RixProfile::GetCheckSum() const
{
    CheckSum c;
    if (!loaded) return c;
    c.Append(nRixElts);
    c.Append(nAlphaElts);
    if (isRadial) {
        const size_t first = static_cast<size_t>(RadialFirst());
        // The condition stops before the extra entry at the end, which ReadRadial derives from the
        // points already included.
        for (size_t k = first; k + 1 < radii.size(); ++k) {
            c.Append(radii[k]);
            c.Append(radialIndex[k]);
            c.Append(radialAlpha[k]);
        }
        return c;
    }
    for (size_t k = 0; k < indexGrid.size(); ++k)
        for (size_t l = 0; l < 3; ++l) c.Append(indexGrid[k][l]);
    for (size_t k = 0; k < alphaGrid.size(); ++k)
        for (size_t l = 0; l < 3; ++l) c.Append(alphaGrid[k][l]);
    // Uniform coordinates follow from the extents, so these stand in for them; listed ones have to
    // go in one by one.
    if (isUniform) {
        c.Append(width);
        c.Append(height);
    } else {
        for (int i = xFirst; i <= xLast; ++i) c.Append(xValues[static_cast<size_t>(i)]);
        for (int j = yFirst; j <= yLast; ++j) c.Append(yValues[static_cast<size_t>(j)]);
    }
    return c;
}

bool RixProfile::WriteTB(TextBlock& block) const
{
    if (!loaded) return false;
    // Checked before StartWrite, so a refusal leaves no half-written block. The reader accepts no
    // other element count.
    if (nRixElts != 1 && nRixElts != 3) {
        CodeError("RixProfile::WriteTB", "wguides", __LINE__);
        return false;
    }
    block.StartWrite(getTextBlockSignature(), name.Chars(), nullptr);
    block.writeline("%d %d // isRadial isUniform\n", isRadial ? 1 : 0, isUniform ? 1 : 0);
    if (isRadial) {
        const int first = RadialFirst();
        const int e = static_cast<int>(radii.size()) - 2;
        // The count must be the one ReadRadial turns back into e: last index 3 gives 4 points when
        // interpolated (0 to 3) and 3 rings for steps (1 to 3). The trailing // text does no harm,
        // since the reader stops after the numbers it needs.
        block.writeline("%3d %3d %3d // nVals, interpolateFlag, cxType\n", e - first + 1, interpolateFlag, cxType);
        for (int k = first; k <= e; ++k) {
            const size_t u = static_cast<size_t>(k);
            if (cxType == 1)
                block.writeline("%14s {%14s %14s}\n", zrWriteNumber<double>(radii[u]).Chars(),
                                zrWriteNumber<double>(radialIndex[u]).Chars(),
                                zrWriteNumber<double>(radialAlpha[u]).Chars());
            else
                block.writeline("%14s %14s\n", zrWriteNumber<double>(radii[u]).Chars(),
                                zrWriteNumber<double>(radialIndex[u]).Chars());
        }
    } else {
        block.writeline(
            "%d %d %s %s %d %d %d // nXvals, nYvals, width, height, interpolateFlag, nAlphaElts,nRixElts\n",
            xLast - xFirst + 1, yLast - yFirst + 1, zrWriteNumber<double>(width).Chars(),
            zrWriteNumber<double>(height).Chars(), interpolateFlag, nAlphaElts, nRixElts);
        if (!isUniform) {
            std::string l;
            char buf[64];
            // For constant cells this starts at the right edge of cell 1; the left edge is not
            // written, and the reader puts 0 there.
            for (int i = xFirst; i <= xLast; ++i) {
                std::snprintf(buf, sizeof buf, "%14s ", zrWriteNumber<double>(xValues[static_cast<size_t>(i)]).Chars());
                l += buf;
            }
            block.WriteLine((l + " // x-values\n").c_str());
        }
        const RixProfile& self = *this;
        // One line for each y, lowest first, with x running along it. Memory has x as the outer
        // index, so the entries of one line are not neighbours in indexGrid.
        for (int j = yFirst; j <= yLast; ++j) {
            // Grown as a string because a row may hold up to MAX_AXIS entries.
            std::string l;
            if (!isUniform) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%14s ", zrWriteNumber<double>(yValues[static_cast<size_t>(j)]).Chars());
                l += buf;
            }
            for (int i = xFirst; i <= xLast; ++i) {
                const size_t s = self.Slot(i, j);
                if (nAlphaElts > 0)
                    l += "{" + Entry(nRixElts, indexGrid[s]) + Entry(nAlphaElts, alphaGrid[s]) + "}";
                else
                    l += Entry(nRixElts, indexGrid[s]);
            }
            block.WriteLine((l + "\n").c_str());
        }
    }
    block.EndWrite();
    return true;
}

bool RixProfile::ReadTB(TextBlock& block)
{
    // Cleared at the start, so that a read that fails does not leave the former table in use.
    loaded = false;
    if (!block.StartRead(getTextBlockSignature(), true)) return false;
    name = block.getName();
    const std::string first = wgTrimmed(block.gets());
    LineScan s(first.c_str());
    long radial = 0, uniform = 0;
    if (!s.Int(radial) || !s.Int(uniform)) {
        SyntaxErr("rix profile \"%s\": expected isRadial isUniform in line:\n%s\n", name.Chars(), first.c_str());
        block.EndRead();
        return false;
    }
    isRadial = radial != 0;
    isUniform = uniform != 0;
    const bool ok = isRadial ? ReadRadial(block) : ReadGrid(block);
    // Once StartRead has succeeded, EndRead is called on success and failure alike, so ok is kept
    // until it has run.
    block.EndRead();
    return ok;
}

bool RixProfile::ReadGrid(TextBlock& block)
{
    const std::string head = wgTrimmed(block.gets());
    LineScan s(head.c_str());
    long nX = 0, nY = 0, interp = 0, nA = 0, nR = 0;
    double w = 0, h = 0;
    if (!(s.Int(nX) && s.Int(nY) && s.Number(w) && s.Number(h) && s.Int(interp) && s.Int(nA) && s.Int(nR))) {
        zrerr().set("Data missing in line one of rix profile: \"%s\"\n", name.Chars());
        return false;
    }
    // A damaged header must not ask for a huge table or an unreadable entry.
    if (nX > MAX_AXIS || nY > MAX_AXIS || (nX > 0 && nY > 0 && nX * nY > MAX_GRID) || (nR != 1 && nR != 3) ||
        (nA != 0 && nA != 1 && nA != 3) || !(w >= 0) || !(h >= 0)) {
        SyntaxErr("rix profile \"%s\": grid refused in line:\n%s\n", name.Chars(), head.c_str());
        return false;
    }
    width = w;
    height = h;
    interpolateFlag = static_cast<int>(interp);
    nAlphaElts = static_cast<int>(nA);
    nRixElts = static_cast<int>(nR);
    // The same bounds were checked above, so this cannot be refused. It must come before the
    // coordinates and entries are read, as these go straight into the arrays it sizes.
    SetGrid(static_cast<int>(nX), static_cast<int>(nY), interpolateFlag == 1);
    // An axis without values is accepted as an empty profile: it counts as loaded, but lookups in
    // it give zero.
    if (nX < 1 || nY < 1) {
        loaded = true;
        return true;
    }
    if (isUniform) {
        // Element 0 is already zero. For a single interpolated point xLast is 0 and the loop does
        // not run, so there is no division by zero.
        for (int i = 1; i <= xLast; ++i) xValues[static_cast<size_t>(i)] = i * width / xLast;
        for (int j = 1; j <= yLast; ++j) yValues[static_cast<size_t>(j)] = j * height / yLast;
    } else {
        const std::string xs = wgTrimmed(block.gets());
        LineScan xl(xs.c_str());
        for (int i = xFirst; i <= xLast; ++i)
            if (!xl.Number(xValues[static_cast<size_t>(i)])) {
                // Row 0 in the message stands for the line of x values. Unlike a short grid row,
                // this ends the read with the profile not loaded.
                zrerr().set("Missing data in row %d of rix profile\n", 0);
                return false;
            }
    }
    for (int j = yFirst; j <= yLast; ++j) {
        if (zrerr() == ZRERR_CANCEL) return false;
        const std::string row = wgTrimmed(block.gets());
        LineScan r(row.c_str());
        bool good = isUniform || r.Number(yValues[static_cast<size_t>(j)]);
        for (int i = xFirst; i <= xLast && good; ++i) {
            AlphaAt(i, j) = Tensor{0, 0, 0};
            if (nAlphaElts > 0) good = r.Char('{');
            good = good && ReadEntry(r, nRixElts, IndexAt(i, j));
            if (nAlphaElts > 0) good = good && ReadEntry(r, nAlphaElts, AlphaAt(i, j)) && r.Char('}');
        }
        if (!good) {
            zrerr().set("Missing data in row %d of rix profile\n", j);
            // Ends the rows but not the read: the entries not reached stay zero and the profile
            // still becomes loaded. Callers that want a complete table must look at zrerr() too,
            // as RixFileProfile::Load does.
            break;
        }
    }
    if (!isUniform) {
        // The lower left corner is the origin, so a first coordinate read from an interpolated
        // table is replaced by 0. The extents then follow the last coordinates and override those
        // in the header.
        xValues[0] = yValues[0] = 0;
        width = xValues[static_cast<size_t>(xLast)];
        height = yValues[static_cast<size_t>(yLast)];
    }
    loaded = true;
    return true;
}

bool RixProfile::ReadRadial(TextBlock& block)
{
    const std::string head = wgTrimmed(block.gets());
    LineScan s(head.c_str());
    long n = 0, interp = 0, cx = 0;
    if (!(s.Int(n) && s.Int(interp) && s.Int(cx))) {
        zrerr().set("Data missing in line one of rix profile\n");
        return false;
    }
    if (n < 1 || n > MAX_RADIAL) {
        SyntaxErr("rix profile \"%s\": point count refused in line:\n%s\n", name.Chars(), head.c_str());
        return false;
    }
    // Only steps (0) and linear interpolation (1), with or without
    // absorption values: any other flag would be written back as a table of
    // another length.
    if ((interp != 0 && interp != 1) || (cx != 0 && cx != 1)) {
        SyntaxErr("rix profile \"%s\": interpolateFlag %ld or cxType %ld refused in line:\n%s\n", name.Chars(),
                  interp, cx, head.c_str());
        return false;
    }
    interpolateFlag = static_cast<int>(interp);
    cxType = static_cast<int>(cx);
    // For n = 3 the points are 0 to 2 when interpolated and 1 to 3 for steps, where element 0 is
    // the centre. This needs interpolateFlag to be set already, because RadialFirst looks at it.
    const int e = RadialFirst() == 0 ? static_cast<int>(n) - 1 : static_cast<int>(n);
    // Two more than the last index: one because counting starts at 0, one for the extra entry
    // filled in after the loop.
    radii.assign(static_cast<size_t>(e + 2), 0.0);
    radialIndex = radii;
    radialAlpha = radii;
    for (int k = RadialFirst(); k <= e; ++k) {
        if (zrerr() == ZRERR_CANCEL) return false;
        const std::string line = wgTrimmed(block.gets());
        LineScan r(line.c_str());
        const size_t u = static_cast<size_t>(k);
        bool good = r.Number(radii[u]);
        if (cxType == 1)
            good = good && r.Char('{') && r.Number(radialIndex[u]) && r.Number(radialAlpha[u]) && r.Char('}');
        else
            good = good && r.Number(radialIndex[u]);
        if (!good) {
            zrerr().set("Missing data in row %d of rix profile\n", k);
            return false;
        }
        // Equal radii pass, which allows a sudden jump in an interpolated table, such as 1.5 and
        // then 1 both at radius 1. For steps the first ring is compared with the centre at 0, so a
        // negative radius is refused.
        if (k > 0 && radii[u] < radii[u - 1]) {
            zrerr().set("radial rix profile points not in increasing order at point %d\n", k);
            return false;
        }
    }
    radii[0] = 0;
    const double last = radii[static_cast<size_t>(e)];
    // The extra entry repeats the last point's values further out: points 0 and 1 (n = 2) give 1 *
    // (1 + 1/2) = 1.5, the same as in SetDefault. It also gives a table of one interpolated point
    // the second entry that the lookup requires.
    radii[static_cast<size_t>(e + 1)] = last * (1 + last / static_cast<double>(n));
    radialIndex[static_cast<size_t>(e + 1)] = radialIndex[static_cast<size_t>(e)];
    radialAlpha[static_cast<size_t>(e + 1)] = radialAlpha[static_cast<size_t>(e)];
    // The box is the square around the outermost circle, which puts the centre at width / 2, where
    // LocateRadial expects it.
    width = height = 2 * last;
    radialCursor = 0;
    loaded = true;
    return true;
}

// ============================================================ file profile

static ZRObject* MakeRixFileProfile() { return new RixFileProfile; }
zrClassInfo RixFileProfile::cinfo_RixFileProfile("RixFileProfile", &RixProfile::cinfo_RixProfile, nullptr,
                                                 MakeRixFileProfile);
zrClassInfo* RixFileProfile::getClassInfo() const { return &cinfo_RixFileProfile; }
RixFileProfile::~RixFileProfile() = default;

// Lighter than the base version: just the loaded mark and the file time are cleared, while the
// name and the table stay.
void RixFileProfile::Reset()
{
    loaded = false;
    fileTime = 0;
}

// Returns true only for a file read without any error. An error already pending on entry stops it
// before the file is touched, so that error is not replaced by one about this file.
bool RixFileProfile::Load(const char* path)
{
    loaded = false;
    if (zrerr()) return false;
    FBuff text;
    text.LoadFile(path);
    if (zrerr()) return false;
    TextBlock block;
    if (!block.LoadBlock(text)) {
        if (!zrerr()) zrerr().set("Failed to load file \"%s\"\n", path);
        return false;
    }
    // A refused count is reported to the message window only (as a syntax
    // error): the file failed all the same.
    const bool read = ReadTB(block);
    if (zrerr() || !read) {
        // A cancel is passed on unchanged so that callers can still recognise it; other reasons
        // give way to one message naming the file.
        if (zrerr() && zrerr().getErrNoRef() == ZRERR_CANCEL) return false;
        zrerr().reset();
        zrerr().set("Failed to load file \"%s\"\n", path);
        return false;
    }
    // Replaces the name read from the block, so a file profile is known by its path. Name and time
    // are set only after a complete read.
    name = path;
    fileTime = static_cast<int64_t>(zrFileModDate(path));
    return loaded;
}
