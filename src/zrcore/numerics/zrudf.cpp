// User-defined one-variable functions.
#include "zrcore/numerics/zrudf.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/numerics/zrspline.h"

// c must hold n + 1 numbers, or one when n < 1. With c = {1, 0, 3} and n = 2, x = 2 gives 1 + 0*2
// + 3*4 = 13.
double poly(double x, int n, const double* c)
{
    if (n < 1) return c[0];
    double sum = c[0];
    double p = 1.0;
    for (int k = 1; k <= n; ++k) {
        p *= x;
        sum += c[k] * p;
    }
    return sum;
}

// The limits -1e99 and 1e99 stand for "no clamp": Prepare compares yMin and yMax with exactly
// these values to decide enY.
ZRFunction1DBase::ZRFunction1DBase()
    : name(""),
      xName(""),
      xUnit(""),
      yName("functionValue"),
      yUnit(""),
      type(0),
      xMin(0),
      xMax(0),
      yMin(-1e99),
      yMax(1e99),
      enX(false),
      enY(false),
      xLo(0),
      xHi(0),
      prepared(false)
{}

namespace {

const TBlockSig kUdfSig = {"UserDefFunc", 1, 0};

// The first two lines hold the eight header numbers in the order ReadTB scans them: type, count,
// enX, enY, then xMin, xMax, yMin, yMax. Type 0 with count 2 makes the next two numbers c0 = 1 and
// c1 = 0.5, the polynomial 1 + 0.5x.
const char* kUdfTemplate =
    "begin <UserDefFunc(1.0)>\n"
    "  0 2 0 0 \t\t//function type [0->poly; 1->cubic spline], enable/disable x limits[1:true; "
    "0:false], enable/disable y limits\n"
    "  0 0 -1e99 1e99 \t\t//xMin, xMax, yMin, and Ymax\n"
    "  1 \t//polydegree+1 for poly function or data set size for cubic spline function\n"
    "  0.5 \t// ci polynomial or (x,y) pair for cubic spline function\n"
    "end\n";

// The descriptive texts are plain pointers that an owner may set to null, and a null argument for
// %s is undefined behaviour.
const char* Nm(const char* s) { return s ? s : ""; }

// Strict decimal number at *p (after blanks); advances p on success.
bool ReadNumber(const char*& p, double& v)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(p, &end);
    // The number has to end at a blank or at the end of the text, so "1.5,2" is refused as a whole
    // instead of being read as 1.5. On failure neither p nor v has changed for the caller's
    // purposes except that p stands past the leading blanks.
    if (end == p || (end && *end && !std::strchr(" \t\r\n", *end))) return false;
    // strtod also takes "inf", "nan" and hex forms; the files hold decimals.
    for (const char* q = p; q < end; ++q)
        if (!std::strchr("0123456789+-.eE", *q)) return false;
    v = d;
    p = end;
    return true;
}

}  // namespace

UserDefFunction::UserDefFunction() : spline(nullptr) { Init(); }

// The spline is cloned because each object deletes its own in the destructor. The descriptive
// texts are copied by the base as pointers, so both objects refer to the same characters.
UserDefFunction::UserDefFunction(const UserDefFunction& o)
    : ZRFunction1DBase(o), degree(o.degree), xs(o.xs), ys(o.ys), spline(nullptr), constValue(o.constValue)
{
    std::memcpy(coef, o.coef, sizeof coef);
    if (o.spline) spline = new CSpline(*o.spline);
}

UserDefFunction& UserDefFunction::operator=(const UserDefFunction& o)
{
    // Without this test a self-assignment would delete the spline and then try to copy from it.
    if (this == &o) return *this;
    ZRFunction1DBase::operator=(o);
    std::memcpy(coef, o.coef, sizeof coef);
    degree = o.degree;
    xs = o.xs;
    ys = o.ys;
    constValue = o.constValue;
    delete spline;
    spline = o.spline ? new CSpline(*o.spline) : nullptr;
    return *this;
}

UserDefFunction::~UserDefFunction() { delete spline; }

// Leaves the constant polynomial 0: type 0, degree 0 and all ten coefficients zero, with neither
// range check nor clamp.
void UserDefFunction::Init()
{
    name = xName = xUnit = yUnit = "";
    yName = "functionValue";
    type = 0;
    degree = 0;
    for (double& c : coef) c = 0.0;
    xMin = xMax = 0.0;
    yMin = -1e99;
    yMax = 1e99;
    enX = enY = false;
    xLo = xHi = 0.0;
    constValue = 0.0;
    spline = nullptr;  // a used object is cleared by assignment, not by Init
    prepared = false;
}

// Derives what Value needs from the public data: the widened argument range, the spline or the
// constant of a one-point table, and enY. An early return leaves prepared false, so Value refuses
// a table whose preparation failed.
void UserDefFunction::Prepare()
{
    prepared = false;
    // The tolerance lets an argument that misses a limit by rounding still pass. A range of 0 to
    // 100 is widened by 1e-12 at both ends; with xMin equal to xMax there is no widening.
    const double d = (xMax - xMin) / 1e14;
    xLo = xMin - d;
    xHi = xMax + d;
    if (type != 0) {
        if (!spline) spline = new CSpline();
        const int n = xs.size();
        if (n == 0) {
            zrerr().set("UserDefFunc \"%s\": the table holds no points\n", Nm(name));
            return;
        }
        std::vector<CSplineData> pts(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i) pts[static_cast<size_t>(i - 1)] = CSplineData{xs[i], ys[i], 0.0};
        // The spline needs ascending abscissae: sort a copy, never evaluate
        // a table in another order; two points at one x have no spline.
        std::stable_sort(pts.begin(), pts.end(), [](const CSplineData& a, const CSplineData& b) { return a.x < b.x; });
        // After the sort equal abscissae are neighbours, so comparing adjacent points finds each
        // repetition. The negated test also refuses a NaN, which compares greater than nothing.
        for (size_t i = 1; i < pts.size(); ++i)
            if (!(pts[i].x > pts[i - 1].x)) {
                zrerr().set("UserDefFunc \"%s\": x value %.7g occurs twice in the table\n", Nm(name), pts[i].x);
                return;
            }
        // One point gives no interval to interpolate over, so the spline is left unloaded and
        // Value returns this constant for an accepted x.
        if (n == 1) {
            constValue = pts[0].y1;
        } else {
            // Load reports through the thread's error record, so that record is tested before the
            // function is marked as prepared.
            spline->Load(pts.data(), n, "", false);
            if (zrerr()) return;
        }
    }
    // The limits themselves decide about clamping, and this replaces whatever enY held before,
    // including the flag read by ReadTB. Limits of 0 and 1 switch it on, -1e99 and 1e99 switch it
    // off.
    enY = (yMin != -1e99 || yMax != 1e99);
    prepared = true;
}

double UserDefFunction::Value(double x) const
{
    // xLo and xHi come from the last Prepare, so a change of xMin or xMax has no effect here until
    // it is called again. A refused x returns 0, which is told from a real 0 by the error record
    // alone.
    if (enX && (x < xLo || x > xHi)) {
        zrerr().set(4101, "polynomial \"%s\": x:%s was %.3g %s - out of range\n", Nm(name), Nm(xName), x, Nm(xUnit));
        return 0.0;
    }
    double y;
    if (type != 0) {
        // A polynomial is evaluated straight from coef and needs no such test; a table depends on
        // the spline or constant that Prepare builds.
        if (!prepared) {
            zrerr().set("UserDefFunc \"%s\" was used before it was prepared\n", Nm(name));
            return 0.0;
        }
        y = (xs.size() == 1 || !spline) ? constValue : spline->CalcY1(x);
    } else {
        y = poly(x, degree, coef);
    }
    if (enY) {
        // The upper limit is applied first, so yMin wins if the two limits cross. With limits 0
        // and 1, 1.7 becomes 1 and -0.2 becomes 0.
        y = std::min(y, yMax);
        y = std::max(y, yMin);
    }
    return y;
}

// Parses a line such as "3 1 0 2 0 10": three coefficients give 1 + 2x^2, limited to x from 0 to
// 10. It calls Prepare itself, so the function can be evaluated at once.
bool UserDefFunction::ReadDefLine(const char* line)
{
    type = 0;
    enY = false;
    const char* p = line ? line : "";
    int nc = 0;
    if (!zrScanInt(p, nc)) {
        zrerr().set(504, "polynomial \"%s\" syntax error\n", Nm(name));
        return false;
    }
    // coef has ten places, so nc may run from 1 to 10, which is degree 0 to 9.
    if (nc - 1 < 0 || nc - 1 > 9) {
        zrerr().set(504, "polynomial \"%s\" - too big\n", Nm(name));
        return false;
    }
    // The coefficients are gathered in a local array first, so a syntax error halfway leaves coef
    // and degree as they were.
    double c[10] = {0};
    for (int i = 0; i < nc; ++i)
        if (!ReadNumber(p, c[i])) {
            zrerr().set(504, "polynomial \"%s\" syntax error\n", Nm(name));
            return false;
        }
    degree = nc - 1;
    std::memcpy(coef, c, sizeof coef);
    const char* q = p;
    double lo, hi;
    // The limits count only as a pair. If either number is missing, for example because the "//"
    // of a written line follows, xMin, xMax and enX keep their earlier values.
    if (ReadNumber(q, lo) && ReadNumber(q, hi)) {
        xMin = lo;
        xMax = hi;
        enX = true;
    }
    Prepare();
    return true;
}

// Writes the form ReadDefLine accepts, with the count degree + 1 in front. The trailing "//" text
// stops the number scan there, so it is not taken for limits.
ZRString UserDefFunction::WriteDefLine() const
{
    char buf[64];
    std::string s;
    std::snprintf(buf, sizeof buf, "%d ", degree + 1);
    s += buf;
    for (int i = 0; i <= degree; ++i) {
        std::snprintf(buf, sizeof buf, "%s ", zrWriteNumber(coef[i]).Chars());
        s += buf;
    }
    if (enX) {
        std::snprintf(buf, sizeof buf, "%s %s ", zrWriteNumber(xMin).Chars(), zrWriteNumber(xMax).Chars());
        s += buf;
    }
    s += "// nc c0 c1 c2... [xMin xMax] :";
    s += Nm(name);
    return ZRString(s.c_str());
}

// Inserts a point so that an ascending table stays ascending, and returns its 1-based position.
// xMin and xMax follow the outermost points. With x values 1, 3, 5 a new x of 4 goes to position
// 3.
int UserDefFunction::AddData(double x, double y)
{
    const int n = xs.size();
    if (n == 0) {
        xs.append(x);
        ys.append(y);
        xMin = xMax = x;
        return 1;
    }
    if (x < xs[1]) {
        xs.insert(1, x);
        ys.insert(1, y);
        xMin = x;
        return 1;
    }
    if (x > xs[n]) {
        xs.append(x);
        ys.append(y);
        xMax = x;
        return n + 1;
    }
    // A value equal to a stored x is inserted beside it here; Prepare later refuses such a table
    // because of the repeated x.
    for (int i = 1; i < n; ++i)
        if (xs[i] <= x && x <= xs[i + 1]) {
            xs.insert(i + 1, x);
            ys.insert(i + 1, y);
            return i + 1;
        }
    return -1;
}

// Positions run from 1 to GetCount(); others yield 0 for both numbers without an error.
void UserDefFunction::GetData(int i, double& x, double& y) const
{
    if (i < 1 || i > xs.size()) {
        x = y = 0.0;
        return;
    }
    x = xs[i];
    y = ys[i];
}

void UserDefFunction::DeleteData(int i)
{
    if (i < 1 || i > xs.size()) return;
    xs.erase(i);
    ys.erase(i);
    if (xs.size() == 0) {
        xMin = xMax = 0.0;
    } else {
        // The range is taken from the first and last entries, which are the extremes as long as
        // the table is in ascending order.
        xMin = xs[1];
        xMax = xs[xs.size()];
    }
}

// Compares what determines the value, not the texts or the prepared state. Limits matter only
// while they are enabled, and table points must agree in stored order. Numbers are compared
// exactly, so a NaN makes two functions unequal.
bool UserDefFunction::EqualsTo(const UserDefFunction& o) const
{
    if (type != o.type || enX != o.enX || enY != o.enY) return false;
    if (enX && !(xMin == o.xMin && xMax == o.xMax)) return false;
    if (enY && !(yMin == o.yMin && yMax == o.yMax)) return false;
    if (type == 0) {
        if (degree != o.degree) return false;
        for (int i = 0; i <= degree; ++i)
            if (!(coef[i] == o.coef[i])) return false;
        return true;
    }
    if (xs.size() != o.xs.size() || ys.size() != o.ys.size() || xs.size() != ys.size()) return false;
    for (int i = 1; i <= xs.size(); ++i)
        if (!(xs[i] == o.xs[i]) || !(ys[i] == o.ys[i])) return false;
    return true;
}

// Scales the data but not yMin and yMax. A polynomial changes at once, while the spline or
// constant of a table keeps the old values until the next Prepare.
void UserDefFunction::Rescale(double f)
{
    if (type == 1) {
        for (int i = 1; i <= ys.size(); ++i) ys[i] *= f;
    } else if (type == 0) {
        for (int i = 0; i <= degree; ++i) coef[i] *= f;
    } else {
        CodeError("UserDefFunction::Rescale of an unknown function type", "gen/zrutils/zrnr/userDefFunc", __LINE__);
    }
}

bool UserDefFunction::WriteTB(TextBlock& tb)
{
    tb.StartWrite(kUdfSig, "", kUdfTemplate);
    // The count is the number of data lines that follow: points for a table, degree + 1 for a
    // polynomial. ReadTB relies on it to know how many to scan.
    const int count = type != 0 ? xs.size() : degree + 1;
    tb.writeline("%d %d %d %d \t\t", type, count, enX ? 1 : 0, enY ? 1 : 0);
    tb.writeline("%5s %5s %5s %5s \t\t", zrWriteNumber(xMin).Chars(), zrWriteNumber(xMax).Chars(), zrWriteNumber(yMin).Chars(), zrWriteNumber(yMax).Chars());
    if (type != 0) {
        for (int i = 1; i <= xs.size(); ++i) tb.writeline("%5s\t%5s\t", zrWriteNumber(xs[i]).Chars(), zrWriteNumber(ys[i]).Chars());
    } else {
        for (int i = 0; i <= degree; ++i) tb.writeline("%5s \t", zrWriteNumber(coef[i]).Chars());
    }
    tb.EndWrite();
    return true;
}

// Reads the two header lines completely before storing them. A failure among the data lines can
// leave the object partly filled, but prepared is already false by then.
bool UserDefFunction::ReadTB(TextBlock& tb)
{
    prepared = false;
    if (!tb.StartRead(kUdfSig, true)) return false;
    tb.SkipComments(true);
    int t = 0, count = 0, fx = 0, fy = 0;
    if (tb.scanline("%d %d %d %d", &t, &count, &fx, &fy) < 4) {
        wlprintf("UserDefFunc: missing coefficients\n");
        return false;
    }
    double a = 0, b = 0, c = 0, d = 0;
    if (tb.scanline("%lf %lf %lf %lf", &a, &b, &c, &d) < 4) {
        wlprintf("UserDefFunc: missing coefficients\n");
        return false;
    }
    if (count < 0 || count > 65535) {
        wlprintf("UserDefFunc: missing coefficients\n");
        return false;
    }
    type = t;
    enX = fx == 1;
    enY = fy == 1;
    xMin = a;
    xMax = b;
    yMin = c;
    yMax = d;
    if (type != 0) {
        xs.unalloc();
        ys.unalloc();
        for (int i = 0; i < count; ++i) {
            double x = 0, y = 0;
            if (tb.scanline("%lf %lf", &x, &y) < 2) {
                wlprintf("UserDefFunc: missing coefficients\n");
                return false;
            }
            xs.append(x);
            ys.append(y);
        }
    } else {
        // coef has ten places, so larger counts are cut to degree 9. A count of 0 still means
        // degree 0, and one coefficient is read.
        degree = std::min(count - 1, 9);
        if (degree < 0) degree = 0;
        for (int i = 0; i <= degree; ++i)
            if (tb.scanline("%lf", &coef[i]) < 1) {
                wlprintf("UserDefFunc: missing coefficients\n");
                return false;
            }
    }
    tb.EndRead();
    // The result of Prepare does not change the return value: a table with a repeated x still
    // returns true here, but IsPrepared() is then false.
    Prepare();
    return true;
}

namespace {
// Shared by all instances: tables are loaded from one thread at a time.
char gLineBuf[4096];
}  // namespace

// Returns the number of tokens in the next row, 0 for a blank row, -1 at the end of the file and
// -2 for a read error or an overlong row. Adjacent separators count as one, so "1, 2" gives two
// tokens.
int UserDefFunction::ReadLine(FILE* f, List<double>& list, bool store)
{
    if (!std::fgets(gLineBuf, sizeof gLineBuf, f)) return std::feof(f) ? -1 : -2;
    const size_t len = std::strlen(gLineBuf);
    // fgets stops at 4095 characters, so a longer row would arrive in pieces and be counted as
    // several rows. This limit catches its first piece.
    if (len > 4085) {
        zrerr().set("The row of the file is too large!");
        return -2;
    }
    int tokens = 0;
    const char* delims = ", \"'\n!%\t\r";
    char* save = nullptr;
    for (char* tok = strtok_r(gLineBuf, delims, &save); tok; tok = strtok_r(nullptr, delims, &save)) {
        ++tokens;
        if (store) list.append(std::atof(tok));
    }
    return tokens;
}

bool UserDefFunction::ReadData(ZRString& path)
{
    if (path.Length() == 0) {
        zrerr().set("UserDefFunc error::data file not provided!");
        return false;
    }
    FILE* f = std::fopen(path, "r");
    if (!f) {
        zrerr().set("UserDefFunc error::Can't open file %s", static_cast<const char*>(path));
        return false;
    }
    List<double> seq;
    bool bad = false;
    for (;;) {
        List<double> line;
        const int r = ReadLine(f, line, true);
        // A blank row ends the data just like the end of the file; whatever follows it is not
        // read.
        if (r == -1 || r == 0) break;
        if (r < 0 || r > 2) {
            bad = true;
            break;
        }
        // Numbers are paired across rows, not within them: rows "1 2", "3" and "4" give the points
        // (1, 2) and (3, 4).
        for (int i = 1; i <= line.size(); ++i) seq.append(line[i]);
    }
    std::fclose(f);
    if (bad) {
        zrerr().set("UserDefFunc error::Unrecognised file format while reading file: %s",
                    static_cast<const char*>(path));
        return false;
    }
    // An odd count leaves a last x without a y: it is dropped.
    std::vector<std::pair<double, double>> pts;
    for (int i = 1; i + 1 <= seq.size(); i += 2) pts.emplace_back(seq[i], seq[i + 1]);
    std::stable_sort(
        pts.begin(), pts.end(),
        [](const std::pair<double, double>& a, const std::pair<double, double>& b) { return a.first < b.first; });
    for (size_t i = 1; i < pts.size(); ++i)
        if (pts[i].first == pts[i - 1].first) {
            zrerr().set("UserDefFunc error::x value %.7g occurs twice in file %s", pts[i].first,
                        static_cast<const char*>(path));
            return false;
        }
    // The old table is replaced only after the file has passed its checks, so a refused file
    // leaves it intact. Neither type nor the spline is touched; the caller has to see to type and
    // Prepare.
    xs.unalloc();
    ys.unalloc();
    xMin = 1e300;
    xMax = -1e300;
    for (const auto& p : pts) {
        xs.append(p.first);
        ys.append(p.second);
    }
    if (!pts.empty()) {
        xMin = pts.front().first;
        xMax = pts.back().first;
    }
    return true;
}
