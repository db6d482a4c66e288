/*
 * Interpolates tabulated curves with cubic splines: loading solves for the second derivative at
 * every point, and evaluation finds the interval around x and combines its two ends. A table of
 * equal-width bins gives a starting index, so a lookup needs only a short forward walk.
 * MultiCSpline chains several CSpline objects the same way, with bins that name segments; it
 * answers only after Initialise and one accepted LoadSegment per segment. Evaluation that cannot
 * be done returns 0.0, which a caller cannot tell from a real zero. The last function writes a
 * table out as source text.
 */
#include "zrcore/numerics/zrspline.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zrcore/base/zrerror.h"

namespace {

// An end gradient above this value selects a natural end.
constexpr double kNaturalEnd = 9.99e99;
// Interval and segment indices live in 16-bit table cells.
constexpr int kMaxPoints = 65535;

}  // namespace

// ---------------------------------------------------------------- CSpline

CSpline::CSpline() = default;

CSpline::CSpline(const CSplineData* data, int count, const char* name, bool twoCurves)
{
    Load(data, count, name, twoCurves);
}

CSpline::~CSpline() { unalloc(); }

// Only stores the values. Load reads them when it solves, so a later change has no effect until
// the next Load; the defaults of 1e100 select natural ends.
void CSpline::SetGradients(double g1Start, double g1End, double g2Start, double g2End)
{
    g1Start_ = g1Start;
    g1End_ = g1End;
    g2Start_ = g2Start;
    g2End_ = g2End;
}

void CSpline::alloc(int n)
{
    // This also resets the name and the loaded flag, which is why Load sets both after calling
    // alloc. twoCurves_ must already be set, as it decides whether the second curve gets storage.
    unalloc();
    if (n < 0) n = 0;
    x_.assign(n, 0.0);
    y1_.assign(n, 0.0);
    d2y1_.assign(n, 0.0);
    if (twoCurves_) {
        y2_.assign(n, 0.0);
        d2y2_.assign(n, 0.0);
    }
    allocated_ = n;
    bins_ = 2 * n;
    table_.assign(bins_, 0);
    arraysOwned_ = true;
    loaded_ = false;
}

void CSpline::unalloc()
{
    x_.clear();
    y1_.clear();
    d2y1_.clear();
    y2_.clear();
    d2y2_.clear();
    table_.clear();
    x_.shrink_to_fit();
    y1_.shrink_to_fit();
    d2y1_.shrink_to_fit();
    y2_.shrink_to_fit();
    d2y2_.shrink_to_fit();
    table_.shrink_to_fit();
    name_ = "unspecified";
    arraysOwned_ = false;
    loaded_ = false;
}

// Second derivatives of the interpolating cubic spline by the standard
// tridiagonal recurrence (forward elimination, back substitution).
void CSpline::SecondDerivatives(const double* y, double gStart, double gEnd, double* d2y) const
{
    const int n = count_;
    const double* x = x_.data();
    // During elimination d2y holds the factor that links each unknown to the next one and u holds
    // the constant part; only the back substitution turns d2y into second derivatives.
    std::vector<double> u(n, 0.0);
    if (gStart > kNaturalEnd) {
        d2y[0] = 0.0;
        u[0] = 0.0;
    } else {
        const double h0 = x[1] - x[0];
        d2y[0] = -0.5;
        u[0] = (3.0 / h0) * ((y[1] - y[0]) / h0 - gStart);
    }
    // Divides by differences of x, so the abscissae must ascend strictly. For x = 0, 1, 2 and y =
    // 0, 1, 0 with natural ends, sig = 0.5, p = 2, d2y[1] = -0.25 and u[1] = -3; back substitution
    // then gives second derivatives 0, -3, 0.
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * d2y[i - 1] + 2.0;
        d2y[i] = (sig - 1.0) / p;
        const double slopeDiff = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * slopeDiff / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn = 0.0, un = 0.0;
    if (gEnd <= kNaturalEnd) {
        const double hn = x[n - 1] - x[n - 2];
        qn = 0.5;
        un = (3.0 / hn) * (gEnd - (y[n - 1] - y[n - 2]) / hn);
    }
    d2y[n - 1] = (un - qn * u[n - 2]) / (qn * d2y[n - 2] + 1.0);
    for (int k = n - 2; k >= 0; --k) d2y[k] = d2y[k] * d2y[k + 1] + u[k];
}

void CSpline::Load(const CSplineData* data, int count, const char* name, bool twoCurves)
{
    unalloc();
    twoCurves_ = twoCurves;
    count_ = count;
    // Fewer than two points leave no interval, more than the 16-bit lookup
    // can address would corrupt it: refuse both instead of reading past the
    // tables.
    if (data == nullptr || count < 2 || count > kMaxPoints) {
        count_ = 0;
        zrerr().set("spline %s needs between 2 and %d points\n", name ? name : "unspecified", kMaxPoints);
        return;
    }
    alloc(count);
    for (int i = 0; i < count; ++i) {
        x_[i] = data[i].x;
        y1_[i] = data[i].y1;
        if (twoCurves_) y2_[i] = data[i].y2;
    }
    xMin_ = x_[0];
    xMax_ = x_[count - 1];
    SecondDerivatives(y1_.data(), g1Start_, g1End_, d2y1_.data());
    if (twoCurves_) SecondDerivatives(y2_.data(), g2Start_, g2End_, d2y2_.data());
    name_ = name ? name : "unspecified";

    // The last bin starts at xMax_, hence bins_ - 1. Each cell holds the interval at its bin's
    // left edge: x = 0, 1, 3 gives 6 bins of width 0.6 and cells 0, 0, 1, 1, 1, 1. An argument of
    // 1.1 falls in bin 1, starts at interval 0 and is moved on to interval 1 by LocateIndex.
    binWidth_ = (xMax_ - xMin_) / (bins_ - 1);
    for (int i = 0; i < bins_; ++i) {
        const double xb = xMin_ + i * binWidth_;
        int j = count - 2;
        while (j >= 0 && !(x_[j] < xb)) --j;
        table_[i] = static_cast<std::uint16_t>(j < 0 ? 0 : j);
    }
    loaded_ = true;
}

int CSpline::LocateIndex(double x) const
{
    if (!loaded_) return -1;
    // Arguments beyond either end use the end interval, so its cubic is extrapolated at any
    // distance without a message.
    if (x <= xMin_) return table_[0];
    if (x >= xMax_) return table_[bins_ - 1];
    const double q = (x - xMin_) / binWidth_;
    if (!(q >= 0.0 && q < bins_)) {  // only a NaN gets here
        zrerr().set("out of data range calculating spline %s", name_.c_str());
        return -1;
    }
    // The cell describes the bin's left edge, which is never to the right of x, so walking forward
    // is enough.
    int i = table_[static_cast<int>(q)];
    while (i < count_ - 2 && x > x_[i + 1]) ++i;
    return i;
}

bool CSpline::Interval(double x, int& i, double& h) const
{
    // An unloaded spline is refused silently; a NaN is reported by LocateIndex and a zero width
    // below.
    if (!loaded_) return false;
    i = LocateIndex(x);
    if (i < 0) return false;
    h = x_[i + 1] - x_[i];
    if (h == 0.0) {
        zrerr().set("Bad data calculating spline%s", name_.c_str());
        return false;
    }
    return true;
}

double CSpline::CalcY(double x, const double* y, const double* d2y) const
{
    int i;
    double h;
    if (y == nullptr || !Interval(x, i, h)) return 0.0;
    const double a = (x_[i + 1] - x) / h;
    const double b = (x - x_[i]) / h;
    // Linear interpolation plus a cubic term that vanishes at both ends, where a and b are 0 or 1.
    // With the points (0,0), (1,1), (2,0) and natural ends, x = 0.5 gives 0.5 + 1.125 / 6 =
    // 0.6875.
    return a * y[i] + b * y[i + 1] + ((a * a * a - a) * d2y[i] + (b * b * b - b) * d2y[i + 1]) * h * h / 6.0;
}

double CSpline::CalcdYdx(double x, const double* y, const double* d2y) const
{
    int i;
    double h;
    if (y == nullptr || !Interval(x, i, h)) return 0.0;
    const double a = (x_[i + 1] - x) / h;
    const double b = (x - x_[i]) / h;
    // Derivative of the CalcY expression, using da/dx = -1/h and db/dx = 1/h.
    return (y[i + 1] - y[i]) / h + ((3.0 * b * b - 1.0) * d2y[i + 1] - (3.0 * a * a - 1.0) * d2y[i]) * h / 6.0;
}

double CSpline::Calcd2Ydx2(double x, const double* y, const double* d2y) const
{
    int i;
    double h;
    if (y == nullptr || !Interval(x, i, h)) return 0.0;
    const double a = (x_[i + 1] - x) / h;
    const double b = (x - x_[i]) / h;
    return b * d2y[i + 1] + a * d2y[i];
}

// ----------------------------------------------------------- MultiCSpline

MultiCSpline::MultiCSpline() = default;

MultiCSpline::~MultiCSpline() { unalloc(); }

void MultiCSpline::unalloc()
{
    segs_.clear();
    bounds_.clear();
    table_.clear();
    ready_ = false;
}

void MultiCSpline::Initialise(int nseg, const char* name, bool twoCurves)
{
    unalloc();
    if (nseg < 0) nseg = 0;
    if (nseg > kMaxPoints) nseg = kMaxPoints;
    nseg_ = nseg;
    name_ = name;
    twoCurves_ = twoCurves;
    segs_.assign(nseg, CSpline());
    loadedSegs_ = 0;
    bounds_.assign(nseg + 1, 0.0);
    bins_ = 2 * nseg;
    table_.assign(bins_, 0);
    ready_ = false;
}

// Segments must come in ascending order, each starting exactly where the one before ended; the
// comparison has no tolerance. loadedSegs_ advances only on acceptance, so after a refusal the
// next call fills the same slot again.
void MultiCSpline::LoadSegment(const CSplineData* data, int count, double g1Start, double g1End, double g2Start,
                               double g2End)
{
    if (loadedSegs_ >= nseg_) {
        CodeError("Too many segments in MultiCSpline", "gen/zrutils/zrnr/Splinfit", 53);
        return;
    }
    CSpline& seg = segs_[loadedSegs_];
    seg.SetGradients(g1Start, g1End, g2Start, g2End);
    seg.Load(data, count, Name(), twoCurves_);
    if (!seg.IsLoaded()) return;  // Load has reported why
    if (loadedSegs_ == 0) {
        bounds_[0] = data[0].x;
        xMin_ = bounds_[0];
    } else if (data[0].x != bounds_[loadedSegs_]) {
        zrerr().set("MultiCSpline data not contiguous in %s\n", Name());
        return;
    }
    bounds_[loadedSegs_ + 1] = data[count - 1].x;
    ++loadedSegs_;
    // The table needs every boundary, so it is built when the last segment arrives, and only then
    // do lookups work.
    if (loadedSegs_ == nseg_) {
        xMax_ = bounds_[nseg_];
        binWidth_ = (xMax_ - xMin_) / (bins_ - 1);
        for (int i = 0; i < bins_; ++i) {
            const double xb = xMin_ + i * binWidth_;
            int k = nseg_ - 1;
            while (k >= 0 && !(bounds_[k] <= xb)) --k;
            table_[i] = static_cast<std::uint16_t>(k < 0 ? 0 : k);
        }
        ready_ = true;
    }
}

// Unlike CSpline, which extrapolates at any distance, this refuses arguments a whole bin or more
// outside. With bounds 0, 1, 4 the bins are 1.33 wide, so -1 is still answered and -2 is not.
int MultiCSpline::LocateSegment(double x) const
{
    if (!ready_) return -1;
    const double nudge = (xMax_ - xMin_) * 1e-7;
    if (x < xMin_) x += nudge;
    if (x > xMax_) x -= nudge;
    const double q = (x - xMin_) / binWidth_;
    // Truncation toward zero: an argument less than one bin outside either
    // end still lands in the end segment.
    if (!(q > -1.0 && q < bins_)) {
        zrerr().set("out of data range calculating spline %s", Name());
        return -1;
    }
    int k = table_[static_cast<int>(q)];
    while (k < nseg_ - 1 && x > bounds_[k + 1]) ++k;
    return k;
}

double MultiCSpline::CalcY1(double x) const
{
    // LocateSegment nudges its own copy of x; the segment is evaluated at the argument as given.
    const int k = LocateSegment(x);
    return k < 0 ? 0.0 : segs_[k].CalcY1(x);
}

double MultiCSpline::CalcY2(double x) const
{
    const int k = LocateSegment(x);
    return k < 0 ? 0.0 : segs_[k].CalcY2(x);
}

double MultiCSpline::CalcdY1dx(double x) const
{
    const int k = LocateSegment(x);
    return k < 0 ? 0.0 : segs_[k].CalcdY1dx(x);
}

double MultiCSpline::CalcdY2dx(double x) const
{
    const int k = LocateSegment(x);
    return k < 0 ? 0.0 : segs_[k].CalcdY2dx(x);
}

// ---------------------------------------------------- WriteSplineDataCode

namespace {

// True when fmt is exactly one printf conversion of a double, with optional
// literal text around it, so that it can be substituted into a row format.
bool IsOneDoubleConversion(const char* fmt)
{
    int conversions = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        // Each row supplies three doubles and nothing else, so a conversion that takes another
        // argument is refused: "%.3f" passes, "%s", "%*f" and "%lf" do not. The end of the string
        // is tested first because strchr also finds the terminator.
        if (!*p || !std::strchr("eEfFgGaA", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace

void WriteSplineDataCode(const double* x, const double* y1, const double* y2, int count, const char* path,
                         const char* numberFormat)
{
    if (path == nullptr || numberFormat == nullptr || x == nullptr) return;
    if (std::strlen(numberFormat) > 66 || !IsOneDoubleConversion(numberFormat)) return;
    // Three formats of 66 characters, 8 literal characters and the terminator make 207, so the
    // limit on numberFormat and this size must change together.
    char rowFormat[208];
    std::snprintf(rowFormat, sizeof rowFormat, "  {%s,%s,%s},\n", numberFormat, numberFormat, numberFormat);
    FILE* f = std::fopen(path, "w");
    if (f == nullptr) return;
    std::fputs("CSplineData data[]={\n", f);
    for (int i = 0; i < count; ++i) std::fprintf(f, rowFormat, x[i], y1 ? y1[i] : 0.0, y2 ? y2[i] : 0.0);
    std::fputs("};\n", f);
    std::fclose(f);
}
