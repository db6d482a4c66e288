// Number <-> text conversions.
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Numbers travel in command strings, files and checksums: they are always
// written and read in the C locale, whatever locale the toolkit sets.
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

class CLocaleScope {
public:
    CLocaleScope() : old(cLocale() ? uselocale(cLocale()) : (locale_t)0) {}
    ~CLocaleScope()
    {
        if (old) uselocale(old);
    }

private:
    locale_t old;
};

template <class... A>
ZRString formatted(const char* fmt, A... args)
{
    CLocaleScope c;
    ZRString s;
    s.sprintf(fmt, args...);
    return s;
}

inline double roundHalfAway(double x) { return std::round(x); }

const double kIntLimit = 2147483647.0;

// The strict real parser: the text is checked against the number syntax of
// stored files (blanks around it, a sign, digits with an optional point, an
// exponent whose digits may be missing: "5.", ".", "5e" and "5e+" are
// numbers), then the value is taken with the C library's correctly rounded
// conversion, so that every double written with zrWriteNumber reads back
// bit for bit.  Values beyond the double range are refused, as are
// non-zero digits that would underflow to zero.
bool parseReal(const char* p, int n, double& out)
{
    int state = 0;
    bool nonZeroDigit = false;
    std::string text;
    text.reserve(size_t(n > 0 ? n : 0) + 2);
    for (int i = 0; i < n; ++i) {
        char c = p[i];
        if (c == ' ') {
            if (state != 0) state = 6;
        } else if (c == '+' || c == '-') {
            if (state == 0) {
                state = 1;
            } else if (state == 4) {
                state = 5;
            } else {
                return false;
            }
            text += c;
        } else if (c == '.') {
            if (state > 2) return false;
            state = 3;
            text += c;
        } else if (c == 'e' || c == 'E') {
            if (state != 2 && state != 3) return false;
            state = 4;
            text += 'e';
        } else if (c >= '0' && c <= '9') {
            if (state <= 2) {
                state = 2;
                nonZeroDigit = nonZeroDigit || c != '0';
            } else if (state == 3) {
                nonZeroDigit = nonZeroDigit || c != '0';
            } else if (state == 4 || state == 5) {
                state = 5;
            } else {
                return false;
            }
            text += c;
        } else {
            return false;
        }
    }
    if (state == 0 || state == 1) return false;
    // An exponent without its digits ("4e", "4e+") and a point without a
    // digit (".") are no number: what was meant is not there.
    if (state == 4 || (state == 5 && !std::isdigit(static_cast<unsigned char>(text.back())))) return false;
    if (text.find_first_of("0123456789") == std::string::npos) return false;
    std::string digits = text;
    errno = 0;
    char* end = nullptr;
    double v;
    {
        const zrKeepFPFlags keep;  // an out-of-range number raises overflow
        v = strtod_l(digits.c_str(), &end, cLocale());
    }
    if (end != digits.c_str() + digits.size()) return false;
    if (std::isinf(v)) return false;
    if (v == 0.0 && nonZeroDigit) return false;
    out = v;
    return true;
}

// The shortest "%.<p>g" text that reads back as exactly v (at most 17
// significant digits always do).  Plain values keep the look they had with
// fewer digits ("0.1", "1e+50", "100000"), and nothing is lost.
ZRString shortestText(double v)
{
    CLocaleScope c;
    char buf[40];
    if (!std::isfinite(v)) {
        std::snprintf(buf, sizeof buf, "%g", v);
        return ZRString(buf);
    }
    int prec = 1;
    for (; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (strtod_l(buf, nullptr, cLocale()) == v) break;
    }
    // Whole numbers below 1e10 keep their plain form ("100000", not
    // "1e+05"); such a double is exactly that integer, so the wider text is
    // exact too.
    const double a = std::fabs(v);
    if (a >= 1.0 && a < 1e10) {
        const int digits = int(std::floor(std::log10(a))) + 1;
        if (digits > prec) {
            char wide[40];
            std::snprintf(wide, sizeof wide, "%.*g", digits, v);
            if (strtod_l(wide, nullptr, cLocale()) == v) return ZRString(wide);
        }
    }
    return ZRString(buf);
}

ZRString shortestText(float v)
{
    CLocaleScope c;
    char buf[40];
    if (!std::isfinite(v)) {
        std::snprintf(buf, sizeof buf, "%g", double(v));
        return ZRString(buf);
    }
    for (int prec = 1; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, double(v));
        if (strtof_l(buf, nullptr, cLocale()) == v) break;
    }
    return ZRString(buf);
}

}  // namespace

// ---- number to text ---------------------------------------------------------------

template <>
ZRString zrNumberToString<int>(int v)
{
    return formatted("%d", v);
}
template <>
ZRString zrNumberToString<float>(float v)
{
    return formatted("%.8g", (double)v);
}
template <>
ZRString zrNumberToString<double>(double v)
{
    return formatted("%.8g", v);
}
template <>
ZRString zrNumberToString<std::complex<double>>(std::complex<double> v)
{
    return formatted("(%.8g, %.8g)", v.real(), v.imag());
}

template <>
ZRString zrWriteNumber<int>(int v)
{
    return formatted("%d", v);
}
template <>
ZRString zrWriteNumber<float>(float v)
{
    return shortestText(v);
}
template <>
ZRString zrWriteNumber<double>(double v)
{
    return shortestText(v);
}
template <>
ZRString zrWriteNumber<std::complex<double>>(std::complex<double> v)
{
    ZRString s("(");
    s += shortestText(v.real());
    s += ", ";
    s += shortestText(v.imag());
    s += ")";
    return s;
}

ZRString int_to_str(int v) { return formatted("%d", v); }

// ---- strict parsers -----------------------------------------------------------------

template <>
bool zrStringToNumber<double>(const ZRString& s, double& v)
{
    return parseReal(s.Chars(), (int)s.Length(), v);
}

template <>
bool zrStringToNumber<int>(const ZRString& s, int& v)
{
    double d;
    if (!parseReal(s.Chars(), (int)s.Length(), d)) return false;
    if (!(d >= -kIntLimit && d <= kIntLimit)) return false;
    v = (int)roundHalfAway(d);
    return true;
}

template <>
bool zrStringToNumber<float>(const ZRString& s, float& v)
{
    double d;
    if (!parseReal(s.Chars(), (int)s.Length(), d)) return false;
    v = (float)d;
    return true;
}

template <>
bool zrStringToNumber<std::complex<double>>(const ZRString& s, std::complex<double>& v)
{
    const char* p = s.Chars();
    int n = (int)s.Length();
    double re, im;
    if (parseReal(p, n, re)) {
        v = std::complex<double>(re, 0.0);
        return true;
    }
    // "(re, im)": blanks before "(", the real text up to the first ",", the
    // imaginary text up to the first ")", then only blanks.
    int i = 0;
    while (i < n && p[i] == ' ') ++i;
    if (i >= n || p[i] != '(') return false;
    int reStart = ++i;
    while (i < n && p[i] != ',') ++i;
    if (i >= n) return false;
    int reEnd = i;
    int imStart = ++i;
    while (i < n && p[i] != ')') ++i;
    if (i >= n) return false;
    int imEnd = i;
    for (++i; i < n; ++i)
        if (p[i] != ' ') return false;
    if (!parseReal(p + reStart, reEnd - reStart, re)) return false;
    if (!parseReal(p + imStart, imEnd - imStart, im)) return false;
    v = std::complex<double>(re, im);
    return true;
}

template <>
void zrComplexToNumber<int>(std::complex<double> z, int& v)
{
    double d = z.real();
    if (d < -kIntLimit)
        v = -2147483647;
    else if (d > kIntLimit)
        v = 2147483647;
    else if (d != d)
        v = 0;  // NaN has no integer value
    else
        v = (int)roundHalfAway(d);
}
template <>
void zrComplexToNumber<float>(std::complex<double> z, float& v)
{
    v = (float)z.real();
}
template <>
void zrComplexToNumber<double>(std::complex<double> z, double& v)
{
    v = z.real();
}
template <>
void zrComplexToNumber<std::complex<double>>(std::complex<double> z, std::complex<double>& v)
{
    v = z;
}

// ---- loose conversions --------------------------------------------------------------

double atoD(const char* s, int& err)
{
    err = 0;
    double v = 0.0;
    CLocaleScope c;
    if (!s || std::sscanf(s, "%lf", &v) != 1) {
        err = 1;
        return 0.0;
    }
    return v;
}
double atoD(const char* s)
{
    int err;
    return atoD(s, err);
}
float atoF(const char* s, int& err) { return (float)atoD(s, err); }
float atoF(const char* s)
{
    int err;
    return (float)atoD(s, err);
}

std::complex<double> atoCx(const char* s, int& err)
{
    err = 0;
    double re = 0.0, im = 0.0;
    CLocaleScope c;
    if (!s || std::sscanf(s, "(%lf,%lf)", &re, &im) != 2) {
        err = 1;
        return std::complex<double>(0.0, 0.0);
    }
    return std::complex<double>(re, im);
}

int atoI(const char* s, int& err)
{
    err = 0;
    int v = 0;
    CLocaleScope c;
    if (!s || std::sscanf(s, "%d", &v) != 1) {
        err = 1;
        return 0;
    }
    return v;
}
int atoI(const char* s)
{
    int err;
    return atoI(s, err);
}
long atoL(const char* s, int& err) { return atoI(s, err); }
long atoL(const char* s)
{
    int err;
    return atoI(s, err);
}

long hexatoL(const char* s, int& err)
{
    err = 0;
    if (!s) return 0;
    CLocaleScope c;
    return std::strtol(s, nullptr, 16);
}
long hexatoL(const char* s)
{
    int err;
    return hexatoL(s, err);
}
int hexatoI(const char* s, int& err) { return (int)hexatoL(s, err); }
int hexatoI(const char* s)
{
    int err;
    return (int)hexatoL(s, err);
}

ZRString numtoA(int v) { return formatted("%d", v); }
ZRString numtoA(long v) { return formatted("%ld", v); }
ZRString hexnumtoA(int v) { return formatted("%x", (unsigned)v); }
ZRString hexnumtoA(long v) { return formatted("%lx", (unsigned long)v); }
// Replies and texts a script reads and sends again: every digit the value
// needs and no more, so that reading it back gives the same double.
ZRString numtoA(double v) { return shortestText(v); }
ZRString numtoA(float v) { return shortestText(v); }
ZRString numtoA(const std::complex<double>& v)
{
    ZRString s("(");
    s += shortestText(v.real());
    s += ",";
    s += shortestText(v.imag());
    s += ")";
    return s;
}

int zrWholeNumber(double v, long long lo, long long hi, long long& out)
{
    if (!std::isfinite(v) || v != std::trunc(v)) return ZRWHOLE_NOT_WHOLE;
    // Compared as doubles first: a value beyond 64 bits never reaches the cast.
    if (v < (double)lo || v > (double)hi) return ZRWHOLE_OUTSIDE;
    const long long k = (long long)v;
    if (k < lo || k > hi) return ZRWHOLE_OUTSIDE;
    out = k;
    return ZRWHOLE_OK;
}

bool zrReadWhole(const char* text, long long lo, long long hi, long long& out, const char** end)
{
    if (!text) return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    // Digits beyond what fits are still read, so that the number is refused
    // as a whole rather than wrapped into range.
    bool huge = false;
    unsigned long long mag = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned d = unsigned(*p - '0');
        if (mag > (~0ull - d) / 10)
            huge = true;
        else
            mag = mag * 10 + d;
    }
    if (huge || mag > 9223372036854775807ull) return false;
    const long long v = negative ? -(long long)mag : (long long)mag;
    if (v < lo || v > hi) return false;
    out = v;
    if (end) *end = p;
    return true;
}

bool zrReadIntField(const char* text, const char* field, long long lo, long long hi, int& out, const char** end)
{
    // The field is its whole text, up to the next blank or comment: "1e3"
    // is the count 1000 as the command takes it, "5abc" and "7.5" are no
    // counts, and an empty field never takes the next field's text.
    const char* name = field ? field : "value";
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t') ++p;
    const char* q = p;
    while (*q && !std::isspace((unsigned char)*q) && !(q[0] == '/' && q[1] == '/')) ++q;
    if (q == p) {
        SyntaxErr("%s is missing\n", name);
        return false;
    }
    const int n = int(std::min<std::ptrdiff_t>(q - p, 60));
    double v = 0;
    if (!parseReal(p, int(q - p), v)) {
        // "nan", "inf" and their kin are numbers, but no finite ones.
        const std::string token(p, size_t(q - p));
        char* stop = nullptr;
        const double d = std::strtod(token.c_str(), &stop);
        const bool infinite = stop == token.c_str() + token.size() && !std::isfinite(d);
        SyntaxErr("%s = %.*s is not a %s\n", name, n, p, infinite ? "finite number" : "number");
        return false;
    }
    if (hi > 2147483647) hi = 2147483647;
    if (lo < -2147483647) lo = -2147483647;
    long long k = 0;
    switch (zrWholeNumber(v, lo, hi, k)) {
        case ZRWHOLE_OK:
            out = int(k);
            if (end) *end = q;
            return true;
        case ZRWHOLE_OUTSIDE:
            SyntaxErr("%s = %.*s is outside its allowed range: %lld to %lld\n", name, n, p, lo, hi);
            return false;
        default:
            SyntaxErr("%s = %.*s is not a whole number\n", name, n, p);
            return false;
    }
}

bool zrReadIntLine(const char* line, const char* field, long long lo, long long hi, int& out)
{
    // The field's text is the line up to its comment: a second value on it
    // (the next line's, when this one's field was left empty) is refused,
    // never left over for the next field.
    std::string text(line ? line : "");
    const size_t comment = text.find("//");
    if (comment != std::string::npos) text.erase(comment);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.find_first_of(" \t") != std::string::npos) {
        SyntaxErr("%s = %.60s is not a number: a blank splits a number or a name\n", field ? field : "value",
                  text.c_str());
        return false;
    }
    return zrReadIntField(text.c_str(), field, lo, hi, out);
}
