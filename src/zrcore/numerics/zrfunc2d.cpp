// Two-variable polynomial and grid-spline functions.
#include "zrcore/numerics/zrfunc2d.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/numerics/zrudf.h"

namespace {

// Both function classes write and read their text blocks under this one signature, so it does not
// tell a polynomial from a spline. The header lines differ (the spline puts its type first), so a
// block has to be read by the class that wrote it.
const TBlockSig kPoly2DSig = {"Poly2DFunc", 1, 0};
// PolyFunction2D::Value also sizes its stack buffer with this limit, so raising it enlarges that
// buffer too.
const int kMaxCoefs = 500;  // Prepare's limit per axis
const int kMaxRead = 499;   // ReadTB's and Load's limit per axis

// Guards the "%s" arguments of the messages and block names against a null text.
const char* Nm(const char* s) { return s ? s : ""; }

// Natural cubic spline second derivatives through (x[1..n], y[1..n]).
void NaturalSpline(const double* x, const double* y, int n, double* y2, double* u)
{
    // All arrays are 1-based, with element 0 unused. The tridiagonal system is solved in one sweep
    // up, which leaves the elimination factors in y2 and the right-hand sides in u, and one sweep
    // back. The nodes must be strictly increasing, because neighbouring differences are divisors.
    // With n of 1 or 2 the sweep up does nothing and the second derivatives are 0, which makes the
    // spline a straight line.
    if (n < 1) return;
    y2[1] = u[1] = 0.0;
    for (int i = 2; i <= n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    // The zero at both ends is the natural boundary condition. It has to be set before the back
    // substitution, which starts from y2[n].
    y2[n] = 0.0;
    for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

// Reads up to n numbers of one line into row (missing ones stay 0).
void ParseRow(const char* line, double* row, int n)
{
    const char* p = line ? line : "";
    for (int j = 0; j < n; ++j) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // strtod leaves end at p when it finds no number, so a short line or trailing text ends
        // the row here and the remaining entries keep what the caller put there.
        if (end == p) break;
        row[j] = v;
        p = end;
    }
}

// Puts one blank after each number, the separator that strtod skips when ParseRow reads the line
// back.
std::string RowText(const double* v, int n)
{
    std::string s;
    char buf[40];
    for (int j = 0; j < n; ++j) {
        std::snprintf(buf, sizeof buf, "%s ", zrWriteNumber(v[j]).Chars());
        s += buf;
    }
    return s;
}

}  // namespace

// ---- ZRFunction2DBase ----------------------------------------------------------
ZRFunction2DBase::ZRFunction2DBase()
    : name(""),
      x1Name(""),
      x1Unit(""),
      x2Name(""),
      x2Unit(""),
      valueName("functionValue"),
      valueUnit(""),
      x1min(0),
      x1max(0),
      x2min(0),
      x2max(0),
      enLims(false),
      kind(0),
      x1Lo(0),
      x1Hi(0),
      x2Lo(0),
      x2Hi(0),
      prepared(false)
{}

// The widened limits x1Lo to x2Hi are not carried over. Clearing prepared makes the target go
// through Prepare, which derives them again from the copied limits.
ZRFunction2DBase& ZRFunction2DBase::operator=(const ZRFunction2DBase& o)
{
    name = o.name;
    x1Name = o.x1Name;
    x1Unit = o.x1Unit;
    x2Name = o.x2Name;
    x2Unit = o.x2Unit;
    valueName = o.valueName;
    valueUnit = o.valueUnit;
    x1min = o.x1min;
    x1max = o.x1max;
    x2min = o.x2min;
    x2max = o.x2max;
    enLims = o.enLims;
    kind = o.kind;
    prepared = false;
    return *this;
}

void ZRFunction2DBase::Init() { name = x1Name = x1Unit = x2Name = x2Unit = valueName = valueUnit = ""; }

// Returns false for reversed limits only. A bad coefficient count is reported through zrerr()
// while the result stays true, so callers must test zrerr() as well before they set prepared.
bool ZRFunction2DBase::PrepareLimits(const char* who, int m, int n)
{
    if (enLims) {
        if (x1max < x1min || x2max < x2min) {
            zrerr().set("polynomial \"%s\": param limits were silly\n", Nm(name));
            return false;
        }
    }
    // Widens the range by 1e-14 of its width, so an argument that misses a limit through rounding
    // is still accepted. For limits 0 and 100 the slack is 1e-12. With equal limits it is 0 and
    // just that one value passes.
    const double d1 = (x1max - x1min) / 1e14, d2 = (x2max - x2min) / 1e14;
    x1Lo = x1min - d1;
    x1Hi = x1max + d1;
    x2Lo = x2min - d2;
    x2Hi = x2max + d2;
    if (m <= 0) zrerr().set("%s \"%s\": numCoef1 (%d) was silly\n", who, Nm(name), m);
    if (n <= 0) zrerr().set("%s \"%s\": numCoef2 (%d) was silly\n", who, Nm(name), n);
    if (m > kMaxCoefs) zrerr().set("%s \"%s\": too many x1 coefficients (max %d\n", who, Nm(name), kMaxCoefs);
    // The lookup tables hold 16-bit indices: refuse what they cannot address.
    if (n > kMaxCoefs) zrerr().set("%s \"%s\": too many x2 coefficients (max %d\n", who, Nm(name), kMaxCoefs);
    return true;
}

// ---- PolyOrSplineFunc2DBase -------------------------------------------------------
PolyOrSplineFunc2DBase::PolyOrSplineFunc2DBase() : numCoef1(0), numCoef2(0), allocM(0), allocN(0) {}

// Copy construction keeps the prepared state, unlike assignment, which clears it.
PolyOrSplineFunc2DBase::PolyOrSplineFunc2DBase(const PolyOrSplineFunc2DBase& o)
    : ZRFunction2DBase(o), numCoef1(0), numCoef2(0), allocM(0), allocN(0)
{
    CopyGrid(o);
    prepared = o.prepared;
}

PolyOrSplineFunc2DBase& PolyOrSplineFunc2DBase::operator=(const PolyOrSplineFunc2DBase& o)
{
    if (this == &o) return *this;
    ZRFunction2DBase::operator=(o);
    // Sizes the target first. In a spline this also resizes the grids, second derivatives and
    // lookup tables, which CopyGrid does not touch.
    alloc(o.numCoef1, o.numCoef2);
    CopyGrid(o);
    prepared = false;
    return *this;
}

void PolyOrSplineFunc2DBase::CopyGrid(const PolyOrSplineFunc2DBase& o)
{
    numCoef1 = o.numCoef1;
    numCoef2 = o.numCoef2;
    allocM = o.allocM;
    allocN = o.allocN;
    block = o.block;
    // The row pointers are rebuilt instead of copied, since copied ones would point into the block
    // of the other object. Row i starts at i * numCoef2, so with 3 columns row 2 starts at element
    // 6. An empty grid gets no rows, and the evaluation code tests for that.
    rows.assign(static_cast<size_t>(numCoef1 > 0 && numCoef2 > 0 ? numCoef1 : 0), nullptr);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = block.data() + i * static_cast<size_t>(numCoef2);
}

PolyOrSplineFunc2DBase::~PolyOrSplineFunc2DBase()
{
    block.clear();
    rows.clear();
}

void PolyOrSplineFunc2DBase::alloc(int m, int n)
{
    // When the shape is unchanged the block is kept with its old values. Callers that need zeros
    // must clear it themselves; a new shape starts at 0.
    if (m == allocM && n == allocN && (m == 0 || n == 0 || !rows.empty())) return;
    unalloc();
    numCoef1 = allocM = m;
    numCoef2 = allocN = n;
    if (m > 0 && n > 0) {
        block.assign(static_cast<size_t>(m) * static_cast<size_t>(n), 0.0);
        rows.resize(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i)
            rows[static_cast<size_t>(i)] = block.data() + static_cast<size_t>(i) * static_cast<size_t>(n);
    }
    prepared = false;
}

void PolyOrSplineFunc2DBase::unalloc()
{
    block.clear();
    rows.clear();
    numCoef1 = numCoef2 = allocM = allocN = 0;
    prepared = false;
}

void PolyOrSplineFunc2DBase::Rescale(double f)
{
    for (double& v : block) v *= f;
    // The spline's second derivatives are computed from the grid values, so they have to be
    // rebuilt after scaling. An unprepared function waits for its first Prepare.
    if (prepared) Prepare();
}

// ---- PolyFunction2D -------------------------------------------------------------------
PolyFunction2D::PolyFunction2D() { Init(); }

void PolyFunction2D::Init()
{
    x1min = x1max = x2min = x2max = 0.0;
    enLims = false;
    ZRFunction2DBase::Init();
    // The base Init has just emptied this text, so the default has to be set after it.
    valueName = "functionValue";
    unalloc();
    prepared = false;
    // ZRFunction2D's assignment picks the concrete class by this tag: 3 for polynomials, 4 for
    // splines. It must match the real type because a static_cast relies on it.
    kind = 3;
}

void PolyFunction2D::Prepare()
{
    prepared = false;
    if (!PrepareLimits("polynomial", numCoef1, numCoef2)) return;
    // An error already pending before the call also leaves the function unprepared.
    prepared = !zrerr();
}

double PolyFunction2D::Value(double x1, double x2) const
{
    if (enLims && (x1 < x1Lo || x1 > x1Hi)) {
        zrerr().set(4101, "polynomial \"%s\": x1:%s was %.3g %s - out of range\n", Nm(name), Nm(x1Name), x1,
                    Nm(x1Unit));
        // Tells the caller which argument was out of range: 1 for x1, 2 for x2. The spline uses
        // the same numbers.
        zrerr().detail = 1;
        return 0.0;
    }
    if (enLims && (x2 < x2Lo || x2 > x2Hi)) {
        zrerr().set(4101, "polynomial \"%s\": x2:%s was %.3g %s - out of range\n", Nm(name), Nm(x2Name), x2,
                    Nm(x2Unit));
        zrerr().detail = 2;
        return 0.0;
    }
    // Value does not test prepared, and Prepare reports an oversized grid without shrinking it, so
    // the count is capped here to the size of t.
    const int m = numCoef1 < kMaxCoefs ? numCoef1 : kMaxCoefs;
    if (m <= 0 || numCoef2 <= 0 || rows.empty()) return 0.0;
    double t[kMaxCoefs];
    // Each row is a polynomial in x2. Reducing every row to one number leaves the coefficients of
    // a polynomial in x1. A grid of 2 rows and 3 columns gives two polynomials of degree 2, then
    // one of degree 1.
    for (int i = 0; i < m; ++i) t[i] = poly(x2, numCoef2 - 1, rows[static_cast<size_t>(i)]);
    return poly(x1, m - 1, t);
}

bool PolyFunction2D::WriteTB(TextBlock& tb)
{
    // The header line holds the counts, the limit flag and the limits, followed by one line per x1
    // row. Without enLims the limits are written as 0.0, so their values are not kept in the text.
    tb.StartWrite(kPoly2DSig, Nm(name));
    if (enLims)
        tb.writeline("%d %d 1 %5s %5s %5s %5s // numCoef1 numCoef2 enLims x1min x1max x2min x2max", numCoef1,
                     numCoef2, zrWriteNumber(x1min).Chars(), zrWriteNumber(x1max).Chars(), zrWriteNumber(x2min).Chars(), zrWriteNumber(x2max).Chars());
    else
        tb.writeline("%d %d 0 0.0 0.0 0.0 0.0 // numCoef1 numCoef2 enLims x1min x1max x2min x2max", numCoef1, numCoef2);
    for (int i = 0; i < numCoef1 && !rows.empty(); ++i)
        tb.writeline("%s", RowText(rows[static_cast<size_t>(i)], numCoef2).c_str());
    tb.EndWrite();
    return true;
}

bool PolyFunction2D::ReadTB(TextBlock& tb)
{
    prepared = false;
    if (!tb.StartRead(kPoly2DSig, true)) return false;
    tb.SkipComments(true);
    int m = 0, n = 0, fl = 0;
    double a = 0, b = 0, c = 0, d = 0;
    tb.scanline("%d %d %d %lf %lf %lf %lf", &m, &n, &fl, &a, &b, &c, &d);
    // The counts start at 0, so a header line that could not be scanned is refused here too.
    // Nothing but prepared has changed by then, and the old polynomial's coefficients and limits
    // remain.
    if (m < 1 || m > kMaxRead || n < 1 || n > kMaxRead) {
        tb.EndRead();
        return false;
    }
    enLims = fl == 1;
    x1min = a;
    x1max = b;
    x2min = c;
    x2max = d;
    alloc(m, n);
    for (int i = 0; i < m; ++i) {
        double* row = rows[static_cast<size_t>(i)];
        // alloc keeps old values when the shape is unchanged, so the row is cleared before a line
        // that may hold fewer than n numbers is read.
        for (int j = 0; j < n; ++j) row[j] = 0.0;
        ParseRow(tb.gets(), row, n);
    }
    tb.EndRead();
    Prepare();
    // True means that the block was read. Whether the function is usable shows in its prepared
    // state, since Prepare may have reported an error.
    return true;
}

// ---- CSplineFunction2D -------------------------------------------------------------------
CSplineFunction2D::CSplineFunction2D() : x1Uniform(true), x2Uniform(true), splineType(1), h1(0), h2(0) { Init(); }

CSplineFunction2D::CSplineFunction2D(const CSplineFunction2D& o)
    : PolyOrSplineFunc2DBase(o),
      x1Uniform(o.x1Uniform),
      x2Uniform(o.x2Uniform),
      splineType(o.splineType),
      x1g(o.x1g),
      x2g(o.x2g),
      d2(o.d2),
      tab1(o.tab1),
      tab2(o.tab2),
      h1(o.h1),
      h2(o.h2),
      work(o.work)
{}

CSplineFunction2D& CSplineFunction2D::operator=(const CSplineFunction2D& o)
{
    if (this == &o) return *this;
    // This has to come before the grids are copied, because alloc resets x1g and x2g to zeros. The
    // second derivatives and tables are not copied; Prepare computes them again.
    PolyOrSplineFunc2DBase::operator=(o);  // allocates through the virtual alloc
    splineType = o.splineType;
    x1Uniform = o.x1Uniform;
    x2Uniform = o.x2Uniform;
    x1g = o.x1g;
    x2g = o.x2g;
    prepared = false;
    return *this;
}

CSplineFunction2D::~CSplineFunction2D() { CSplineFunction2D::unalloc(); }

void CSplineFunction2D::Init()
{
    ZRFunction2DBase::Init();
    valueName = "functionValue";
    // Unlike a polynomial, a spline starts with limits enabled. While the uniform flags are set,
    // Prepare also takes its nodes from these limits.
    enLims = true;
    x1min = x1max = x2min = x2max = 0.0;
    h1 = h2 = 0.0;
    splineType = 1;
    unalloc();
    prepared = false;
    kind = 4;
    x1Uniform = x2Uniform = true;
}

void CSplineFunction2D::alloc(int m, int n)
{
    PolyOrSplineFunc2DBase::alloc(m, n);
    const size_t M = static_cast<size_t>(m > 0 ? m : 0), N = static_cast<size_t>(n > 0 ? n : 0);
    // The grids and the inner arrays of d2 are 1-based, hence the extra element, while the outer
    // index of d2 is 0-based like rows. Each lookup table has four bins per node and leaves entry
    // 0 unused.
    x1g.assign(M + 1, 0.0);
    x2g.assign(N + 1, 0.0);
    d2.assign(M, std::vector<double>(N + 1, 0.0));
    tab1.assign(4 * M + 1, 1);
    tab2.assign(4 * N + 1, 1);
    prepared = false;
}

void CSplineFunction2D::unalloc()
{
    x1g.clear();
    x2g.clear();
    d2.clear();
    tab1.clear();
    tab2.clear();
    work.clear();
    PolyOrSplineFunc2DBase::unalloc();
}

void CSplineFunction2D::SetLimits(double a1, double b1, double a2, double b2)
{
    // The widened limits, uniform nodes and lookup tables keep their old values until the next
    // Prepare. Load runs Prepare itself, so the limits should be set before Load.
    x1min = a1;
    x1max = b1;
    x2min = a2;
    x2max = b2;
}

void CSplineFunction2D::Load(double* x1grid, double* x2grid, double** values, int m, int n, int type)
{
    // The caller's arrays are 1-based in both directions (x1grid[1..m], values[1..m][1..n]) and
    // are copied, so they stay the caller's. With a count outside 1..499 the function returns
    // unprepared, without an error message and with its old grid.
    prepared = false;
    splineType = type;
    x1Uniform = x2Uniform = false;
    if (m < 1 || m > kMaxRead || n < 1 || n > kMaxRead) return;
    alloc(m, n);
    for (int i = 1; i <= m; ++i) {
        x1g[static_cast<size_t>(i)] = x1grid[i];
        for (int j = 1; j <= n; ++j) rows[static_cast<size_t>(i - 1)][j - 1] = values[i][j];
    }
    for (int j = 1; j <= n; ++j) x2g[static_cast<size_t>(j)] = x2grid[j];
    Prepare();
}

void CSplineFunction2D::BuildTable(const std::vector<double>& g, int n, double mn, double mx, double& h,
                                   std::vector<uint16_t>& tab)
{
    // Entry b serves arguments from mn + (b-1)*h up to mn + b*h and holds the last node below the
    // upper edge, or 1 if there is none. With nodes 0, 5.5 and 11 and limits 0 and 11 there are 12
    // bins and h is 1. Bin 6 covers 5 to 6 and holds node 2. For x = 5.2 that is one too high,
    // which Hunt corrects.
    const int bins = 4 * n;
    h = bins > 1 ? (mx - mn) / (bins - 1) : 0.0;
    tab.assign(static_cast<size_t>(bins) + 1, 1);
    for (int b = 1; b <= bins; ++b) {
        const double edge = mn + b * h;
        int j = n;
        while (j >= 1 && !(g[static_cast<size_t>(j)] < edge)) --j;
        tab[static_cast<size_t>(b)] = static_cast<uint16_t>(j < 1 ? 1 : j);
    }
}

void CSplineFunction2D::Prepare()
{
    prepared = false;
    if (!PrepareLimits("csplinefunc", numCoef1, numCoef2)) return;
    const int m = numCoef1, n = numCoef2;
    if (!zrerr() && !rows.empty()) {
        // The nodes must be final before the second derivatives and tables are built from them.
        // Five uniform nodes between 0 and 2 lie at 0, 0.5, 1, 1.5 and 2. Nodes that were loaded
        // or read are left alone.
        if (x1Uniform)
            for (int i = 1; i <= m; ++i)
                x1g[static_cast<size_t>(i)] = m <= 1 ? x1min : x1min + (x1max - x1min) * (i - 1) / (m - 1);
        if (x2Uniform)
            for (int j = 1; j <= n; ++j)
                x2g[static_cast<size_t>(j)] = n <= 1 ? x2min : x2min + (x2max - x2min) * (j - 1) / (n - 1);
        std::vector<double> y(static_cast<size_t>(n) + 1), u(static_cast<size_t>(n) + 1);
        // The splines run along x2, one per x1 node, and depend only on the stored data, so they
        // are solved once here and reused by every RowValue call.
        for (int i = 1; i <= m; ++i) {
            for (int j = 1; j <= n; ++j) y[static_cast<size_t>(j)] = Y(i, j);
            NaturalSpline(x2g.data(), y.data(), n, d2[static_cast<size_t>(i - 1)].data(), u.data());
        }
    }
    if (splineType == 0) work.assign(2 * static_cast<size_t>(m > 0 ? m : 0) + 2, 0.0);
    if (!rows.empty()) {
        BuildTable(x1g, m, x1min, x1max, h1, tab1);
        BuildTable(x2g, n, x2min, x2max, h2, tab2);
    }
    prepared = !zrerr();
}

// Returns a starting node for Hunt, not the exact interval, or -1 if there is none; Hunt then
// searches the whole grid.
int CSplineFunction2D::LocateApprox(double x, double mn, double mx, double h, const std::vector<uint16_t>& tab) const
{
    if (!prepared) return -1;
    const int bins = static_cast<int>(tab.size()) - 1;
    if (bins < 1) return -1;
    // These two tests also cover equal limits, where h is 0, so the division below is not reached
    // in that case.
    if (x <= mn) return tab[1];
    if (x >= mx) return tab[static_cast<size_t>(bins)];
    const int b = static_cast<int>((x - mn) / h) + 1;
    if (b > 0 && b < bins) return tab[static_cast<size_t>(b)];
    zrerr().set("Error in CSplineFunction2D: %d out of bound(1,%d) \n", b, bins);
    return -1;
}

// Returns k with g[k] <= x < g[k+1], 0 below the grid and n above it. From the start node it
// brackets x in steps that double, then bisects. For x between nodes 6 and 7 of 10 and start 2,
// the bracket moves through 2-3, 3-5 and 5-9, and bisection narrows it to 6-7. A good start costs
// one or two comparisons.
int CSplineFunction2D::Hunt(const std::vector<double>& g, int n, double x, int start) const
{
    int jlo = start, jhi;
    if (jlo <= 0 || jlo > n) {
        jlo = 0;
        jhi = n + 1;
    } else {
        int inc = 1;
        if (x >= g[static_cast<size_t>(jlo)]) {
            jhi = jlo + 1;
            for (;;) {
                if (jhi > n) {
                    jhi = n + 1;
                    break;
                }
                if (!(x >= g[static_cast<size_t>(jhi)])) break;
                jlo = jhi;
                inc += inc;
                jhi = jlo + inc;
            }
        } else {
            jhi = jlo;
            jlo = jhi - 1;
            for (;;) {
                if (jlo < 1) {
                    jlo = 0;
                    break;
                }
                if (!(x < g[static_cast<size_t>(jlo)])) break;
                jhi = jlo;
                inc += inc;
                jlo = jhi - inc;
            }
        }
    }
    while (jhi - jlo > 1) {
        const int jm = (jhi + jlo) / 2;
        if (x >= g[static_cast<size_t>(jm)])
            jlo = jm;
        else
            jhi = jm;
    }
    // The last node belongs to the interval before it, so that node k+1 exists for the
    // interpolation.
    if (n >= 2 && x == g[static_cast<size_t>(n)]) jlo = n - 1;
    if (n >= 1 && x == g[1]) jlo = 1;
    return jlo;
}

bool CSplineFunction2D::RowValue(int i, double x2, int& k, double& v) const
{
    const int n = numCoef2;
    if (n == 1) {
        v = Y(i, 1);
        k = 1;
        return true;
    }
    // k is both the starting guess and the result. The rows share the x2 grid, so the interval
    // found for one row is an immediate hit for the next.
    k = Hunt(x2g, n, x2, k);
    // Both 0 and n mean that x2 lies outside the grid. Rows are not extrapolated.
    if (k <= 0 || k >= n) {
        zrerr().set("Error in CSplineFunction2D: %d out of bound(1,%d) \n", k, n);
        v = 0.0;
        return false;
    }
    const double xa = x2g[static_cast<size_t>(k)], xb = x2g[static_cast<size_t>(k + 1)];
    const double h = xb - xa;
    if (h == 0.0) {
        zrerr().set("Bad data calculating Splint");
        v = 0.0;
        return true;
    }
    // A and B are the linear weights and add up to 1. The cubic terms vanish at both nodes, so
    // stored values are reproduced exactly. With nodes 0 and 2, values 0 and 2 and both second
    // derivatives 1, x2 = 1 gives 1 - 0.5 = 0.5.
    const double A = (xb - x2) / h, B = (x2 - xa) / h;
    const std::vector<double>& dd = d2[static_cast<size_t>(i - 1)];
    v = A * Y(i, k) + B * Y(i, k + 1) +
        ((A * A * A - A) * dd[static_cast<size_t>(k)] + (B * B * B - B) * dd[static_cast<size_t>(k + 1)]) * h * h / 6.0;
    return true;
}

double CSplineFunction2D::Value(double x1, double x2) const
{
    // An error pending from an earlier call also gives 0, so callers have to clear zrerr() before
    // they evaluate again.
    if (!prepared || zrerr() || rows.empty()) return 0.0;
    if (enLims) {
        if (x1 < x1Lo || x1 > x1Hi) {
            zrerr().set(4101, "CSplineFunction2D \"%s\": x1:%s was %.3g %s - out of range\n", Nm(name), Nm(x1Name), x1,
                        Nm(x1Unit));
            zrerr().detail = 1;
            return 0.0;
        }
        if (x2 < x2Lo || x2 > x2Hi) {
            zrerr().set(4101, "CSplineFunction2D \"%s\": x2:%s was %.3g %s - out of range\n", Nm(name), Nm(x2Name), x2,
                        Nm(x2Unit));
            zrerr().detail = 2;
            return 0.0;
        }
        // The range test admits values slightly beyond the limits. Pulling them back keeps Hunt
        // from landing outside a grid that ends at the limits, which would be reported as an
        // error.
        if (x1 < x1min) x1 = x1min;
        if (x1 > x1max) x1 = x1max;
        if (x2 < x2min) x2 = x2min;
        if (x2 > x2max) x2 = x2max;
    }
    const int m = numCoef1;
    int k2 = LocateApprox(x2, x2min, x2max, h2, tab2);
    double v = 0.0;
    // With one x1 node there is nothing to interpolate in that direction, so the result does not
    // depend on x1.
    if (m == 1) {
        RowValue(1, x2, k2, v);
        return zrerr() ? 0.0 : v;
    }
    if (splineType == 0) {
        // Column spline through the row values; a local work area keeps
        // concurrent evaluations apart.
        std::vector<double> col(static_cast<size_t>(m) + 1), dd(static_cast<size_t>(m) + 1),
            u(static_cast<size_t>(m) + 1);
        // Type 0 is cubic in both directions. Each call evaluates all m rows at x2 and solves a
        // new spline through the results, so it costs far more than type 1, which needs two rows.
        for (int i = 1; i <= m; ++i) RowValue(i, x2, k2, col[static_cast<size_t>(i)]);
        if (!zrerr()) {
            NaturalSpline(x1g.data(), col.data(), m, dd.data(), u.data());
            // This bisection stays within 1..m, so when limits are off an x1 outside the grid is
            // extrapolated from the end interval. Type 1 reports an error there.
            int lo = 1, hi = m;
            while (hi - lo > 1) {
                const int km = (hi + lo) / 2;
                if (x1g[static_cast<size_t>(km)] > x1)
                    hi = km;
                else
                    lo = km;
            }
            const double h = x1g[static_cast<size_t>(hi)] - x1g[static_cast<size_t>(lo)];
            if (h == 0.0) {
                zrerr().set("Bad data calculating Splint");
            } else {
                const double A = (x1g[static_cast<size_t>(hi)] - x1) / h, B = (x1 - x1g[static_cast<size_t>(lo)]) / h;
                v = A * col[static_cast<size_t>(lo)] + B * col[static_cast<size_t>(hi)] +
                    ((A * A * A - A) * dd[static_cast<size_t>(lo)] + (B * B * B - B) * dd[static_cast<size_t>(hi)]) *
                        h * h / 6.0;
            }
        }
        if (zrerr()) {
            zrerr().set("Failure in 2D spline \"%s\"", Nm(name));
            return 0.0;
        }
        return v;
    }
    if (splineType == 1) {
        // Type 1 is cubic along x2 and linear along x1, so just the two rows around x1 are
        // evaluated.
        const int k = Hunt(x1g, m, x1, LocateApprox(x1, x1min, x1max, h1, tab1));
        if (k <= 0) {
            zrerr().set("Error in CSplineFunction2D: %d out of bound(1,%d) \n", 0, m);
            return 0.0;
        }
        if (k < m) {
            double f0 = 0, f1 = 0;
            if (!RowValue(k, x2, k2, f0) || !RowValue(k + 1, x2, k2, f1)) return 0.0;
            const double xa = x1g[static_cast<size_t>(k)], xb = x1g[static_cast<size_t>(k + 1)];
            // The weights add up to 1. With nodes 1 and 3, x1 = 1.5 gives 0.75 * f0 + 0.25 * f1.
            return (x1 - xb) / (xa - xb) * f0 + (x1 - xa) / (xb - xa) * f1;
        }
        if (x1 > x1g[static_cast<size_t>(m)]) {
            zrerr().set("CSplineFunction2D::CalcY() x1= %.7g out of bounds \n", x1);
            return 0.0;
        }
        RowValue(m, x2, k2, v);
        return v;
    }
    // Any other splineType gives 0 without reporting an error.
    return 0.0;
}

bool CSplineFunction2D::WriteTB(TextBlock& tb)
{
    tb.StartWrite(kPoly2DSig, Nm(name));
    if (enLims)
        tb.writeline("%d %d %d 1 %5s %5s %5s %5s // type, numCoef1 numCoef2 enLims x1min x1max x2min x2max",
                     splineType, numCoef1, numCoef2, zrWriteNumber(x1min).Chars(), zrWriteNumber(x1max).Chars(), zrWriteNumber(x2min).Chars(), zrWriteNumber(x2max).Chars());
    else
        tb.writeline("%d %d %d 0 0.0 0.0 0.0 0.0 // type, numCoef1 numCoef2 enLims x1min x1max x2min x2max", splineType,
                     numCoef1, numCoef2);
    if (!rows.empty()) {
        for (int i = 0; i < numCoef1; ++i) tb.writeline("%s", RowText(rows[static_cast<size_t>(i)], numCoef2).c_str());
        // The nodes follow the values, x1 first and then x2; the + 1 skips the unused element 0.
        // Uniform nodes are filled in by Prepare, so it has to run before the block is written.
        tb.writeline("%s", RowText(x1g.data() + 1, numCoef1).c_str());
        tb.writeline("%s", RowText(x2g.data() + 1, numCoef2).c_str());
    }
    tb.EndWrite();
    return true;
}

bool CSplineFunction2D::ReadTB(TextBlock& tb)
{
    prepared = false;
    if (!tb.StartRead(kPoly2DSig, true)) return false;
    tb.SkipComments(true);
    int t = 1, m = 0, n = 0, fl = 0;
    double a = 0, b = 0, c = 0, d = 0;
    tb.scanline("%d %d %d %d %lf %lf %lf %lf", &t, &m, &n, &fl, &a, &b, &c, &d);
    if (m < 1 || m > kMaxRead || n < 1 || n > kMaxRead) {
        tb.EndRead();
        return false;
    }
    splineType = t;
    enLims = fl == 1;
    x1min = a;
    x1max = b;
    x2min = c;
    x2max = d;
    alloc(m, n);
    for (int i = 0; i < m; ++i) ParseRow(tb.gets(), rows[static_cast<size_t>(i)], n);
    ParseRow(tb.gets(), x1g.data() + 1, m);
    ParseRow(tb.gets(), x2g.data() + 1, n);
    // The nodes come from the text. With the flags still set, Prepare would replace them with
    // evenly spaced ones.
    x1Uniform = x2Uniform = false;
    tb.EndRead();
    Prepare();
    return true;
}

// ---- ZRFunction2D ---------------------------------------------------------------------------
ZRFunction2D::ZRFunction2D() : func(nullptr) {}

// Chooses the class by the object's real type and returns a new object that the caller owns. The
// copy constructors keep the prepared state, so a prepared function can be evaluated at once in
// its copy.
static PolyOrSplineFunc2DBase* DuplicateFunction(const PolyOrSplineFunc2DBase* f)
{
    if (!f) return nullptr;
    if (const auto* p = dynamic_cast<const PolyFunction2D*>(f)) return new PolyFunction2D(*p);
    if (const auto* s = dynamic_cast<const CSplineFunction2D*>(f)) return new CSplineFunction2D(*s);
    CodeError("ZRFunction2D: unknown kind of 2-D function", "gen/zrutils/zrnr/userDefFunc", __LINE__);
    return nullptr;
}

// The contained function is duplicated because each object deletes its own in the destructor.
ZRFunction2D::ZRFunction2D(const ZRFunction2D& o) : ZRFunction2DBase(o), func(DuplicateFunction(o.func)) {}

ZRFunction2D& ZRFunction2D::operator=(const ZRFunction2D& o)
{
    if (this == &o) return *this;
    delete func;
    func = nullptr;
    if (o.func) {
        // Unlike the copy constructor, this path goes through the function's assignment, which
        // clears prepared. A spline copied this way returns 0 until Prepare has run.
        if (o.func->kind == 3) {
            auto* p = new PolyFunction2D();
            *p = *static_cast<const PolyFunction2D*>(o.func);
            func = p;
        } else if (o.func->kind == 4) {
            auto* s = new CSplineFunction2D();
            *s = *static_cast<const CSplineFunction2D*>(o.func);
            func = s;
        } else {
            CodeError("ZRFunction2D: unknown kind of 2-D function", "gen/zrutils/zrnr/userDefFunc", __LINE__);
        }
    }
    return *this;
}

ZRFunction2D::~ZRFunction2D() { delete func; }

void ZRFunction2D::setFunction(PolyOrSplineFunc2DBase* f)
{
    // Takes ownership, so f must come from new. Passing the function already held keeps it, and
    // null leaves the object empty. Prepare has to follow in every case but null.
    if (f != func) delete func;
    func = f;
    prepared = false;
}

void ZRFunction2D::Init()
{
    delete func;
    func = nullptr;
    prepared = false;
}

void ZRFunction2D::Prepare()
{
    prepared = false;
    if (!func) return;
    // The texts go first so that the function's messages carry its name.
    func->name = name;
    func->x1Name = x1Name;
    func->x1Unit = x1Unit;
    func->x2Name = x2Name;
    func->x2Unit = x2Unit;
    func->valueName = valueName;
    func->valueUnit = valueUnit;
    // The limits are not passed down as the texts are: the function checks its arguments against
    // its own.
    func->Prepare();
    prepared = func->IsPrepared();
}

void ZRFunction2D::Rescale(double f)
{
    if (func) func->Rescale(f);
}

// Without a function the result is 0 and no error is reported.
double ZRFunction2D::Value(double x1, double x2) const { return func ? func->Value(x1, x2) : 0.0; }

// The text does not decide the kind of function; one of the matching class must have been set
// beforehand. It prepares itself while reading, but the prepared state of this object is updated
// only by its own Prepare.
bool ZRFunction2D::ReadTB(TextBlock& tb) { return func ? func->ReadTB(tb) : false; }

bool ZRFunction2D::WriteTB(TextBlock& tb) { return func ? func->WriteTB(tb) : false; }
