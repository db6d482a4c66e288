/*
 * Reads the text forms in which material keywords give their values: whole lines, name and number
 * pairs, counted lists, quoted expressions and crystal orientations. The pair readers work on a
 * cursor into a line and move it only past a complete pair, while StreamCounted takes its numbers
 * straight from the file. Both counted readers share CountedFrom and differ only in where the next
 * value comes from. Failure comes back as false; an overlong line or a bad orientation also leaves
 * a message in zrerr(), and the other readers leave reporting to their caller.
 */
#include "zrcore/materials/zrmatkeys2.h"

#include <cctype>
#include <string>

ZRMatKeys2Record::~ZRMatKeys2Record()
{
    // The record owns these arrays and both expressions. Each pointer must be null or come from
    // new[] (arrays) or new (expressions), and must not be shared with another record, or it would
    // be freed twice.
    for (double* a : {epsTermStrength, epsTermTau, epsTermDamping, epsTermResonance, muTermStrength,
                      muTermDamping, muTermResonance})
        delete[] a;
    delete epsExpr;
    delete muExpr;
}

namespace zrkeys2 {

bool ReadLine(FILE* f, char* buf, const char* keyword, const char* material)
{
    if (!std::fgets(buf, kLine, f)) {
        buf[0] = '\0';
        return true;
    }
    size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] != '\n' && !std::feof(f)) {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {
        }
        zrerr().set("Error in material \"%s\"\nline after %s is longer than %d characters\n", material, keyword,
                    kLine - 2);
        return false;
    }
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r'))
        buf[--n] = '\0';
    return true;
}

namespace {
// The name of a pair: at most 31 characters kept, the rest of an overlong
// name passed over (so that it reads as an unknown component).
bool PairName(const char*& p, char (&nm)[32])
{
    int used = 0;
    if (std::sscanf(p, " %31[^ =]%n", nm, &used) != 1)
        return false;
    p += used;
    while (*p && *p != ' ' && *p != '=')
        ++p;
    return true;
}
}  // namespace

bool NextPair(const char*& p, char (&nm)[32], double& v)
{
    const char* q = p;
    int used = 0;
    // The check on used makes sure that sscanf got as far as %n, so p cannot be left standing on
    // the same pair.
    if (!PairName(q, nm) || std::sscanf(q, " = %lf%n", &v, &used) != 1 || used == 0)
        return false;
    p = q + used;
    return true;
}

bool NextComplexPair(const char*& p, char (&nm)[32], double& re, double& im)
{
    const char* q = p;
    int used = 0;
    if (!PairName(q, nm) || std::sscanf(q, " = (%lf,%lf)%n", &re, &im, &used) != 2 || used == 0)
        return false;
    p = q + used;
    return true;
}

namespace {
bool CountedFrom(int n, double* c, int& terms, bool (*next)(void*, double&), void* src)
{
    if (n < 0)
        return false;
    for (int i = 0; i < 10; ++i)
        c[i] = 0.0;
    terms = n < 10 ? n : 10;
    // Values beyond the tenth are still read, so that the source ends up behind the whole list.
    for (int i = 0; i < n; ++i) {
        double v;
        if (!next(src, v))
            return false;
        if (i < 10)
            c[i] = v;
    }
    return true;
}
bool LineNext(void* src, double& v)
{
    const char*& p = *static_cast<const char**>(src);
    char* end = nullptr;
    v = std::strtod(p, &end);
    if (end == p)
        return false;
    p = end;
    return true;
}
bool StreamNext(void* src, double& v) { return std::fscanf(static_cast<FILE*>(src), "%lf", &v) == 1; }
}  // namespace

bool LineCounted(const char*& p, double* c, int& terms)
{
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p || n > 1000000)
        return false;
    p = end;
    return CountedFrom(static_cast<int>(n), c, terms, LineNext, &p);
}

bool StreamCounted(FILE* f, double* c, int& terms)
{
    int n = 0;
    if (std::fscanf(f, "%d", &n) != 1)
        return false;
    return CountedFrom(n, c, terms, StreamNext, f);
}

// Declares the names that an expression text may use, with lambda in um. The caller owns the
// result and must delete it.
ZRExpressionR* NewExpression()
{
    ZRExpressionR* e = new ZRExpressionR();
    e->DeclareParam("x", "", 0, -1);
    e->DeclareParam("y", "", 0, -1);
    e->DeclareParam("lambda", "um", 0, -1);
    e->DeclareParam("T", "Celcius", 0, -1);
    return e;
}

bool QuotedText(const char* line, ZRString& text)
{
    const char* q = std::strchr(line, '"');
    if (!q || !q[1])
        return false;
    ++q;
    const char* q2 = std::strchr(q, '"');
    text = ZRString(q, q2 ? static_cast<int>(q2 - q) : static_cast<int>(std::strlen(q)));
    return text.Length() > 0;
}

// Replaces three arrays of one model together: either all hold n zeros or all are null. Each
// allocation is tried only if the one before it worked, so testing c covers all three. The old
// arrays are freed first and their contents are lost even on failure; n <= 0 counts as success
// with no arrays.
bool NewTermArrays(int n, double*& a, double*& b, double*& c)
{
    delete[] a;
    delete[] b;
    delete[] c;
    a = b = c = nullptr;
    if (n <= 0)
        return true;
    a = new (std::nothrow) double[n]();
    b = a ? new (std::nothrow) double[n]() : nullptr;
    c = b ? new (std::nothrow) double[n]() : nullptr;
    if (!c) {
        delete[] a;
        delete[] b;
        a = b = nullptr;
        return false;
    }
    return true;
}

}  // namespace zrkeys2

bool zrReadOrientation(const char*& p, Matrix<double>& M, int& code)
{
    const char* q = p;
    while (*q == ' ' || *q == '\t')
        ++q;
    const char* close = *q == '<' ? std::strchr(q + 1, '>') : nullptr;
    if (!close) {
        zrerr().set("Expected <orientation>\n");
        return false;
    }
    const std::string inside(q + 1, close);
    M.alloc(3, 3);
    if (!inside.empty() && std::isalpha(static_cast<unsigned char>(inside[0]))) {
        static const char* const kCuts[3] = {"XCUT", "YCUT", "ZCUT"};
        for (int c = 0; c < 3; ++c)
            if (strncasecmp(inside.c_str(), kCuts[c], 4) == 0) {
                code = c;
                SetCrystalCutMatrix(c, M);
                p = close + 1;
                return true;
            }
        zrerr().set("unexpected string \"%s\"\n", inside.c_str());
        return false;
    }
    double e[9];
    if (std::sscanf(inside.c_str(), " (%lf %lf %lf) (%lf %lf %lf) (%lf %lf %lf)", &e[0], &e[1], &e[2], &e[3], &e[4],
                    &e[5], &e[6], &e[7], &e[8]) != 9) {
        zrerr().set("Expected 9 params in orientation matrix\n");
        return false;
    }
    const double det = e[0] * (e[4] * e[8] - e[5] * e[7]) - e[1] * (e[3] * e[8] - e[5] * e[6]) +
                       e[2] * (e[3] * e[7] - e[4] * e[6]);
    // Dependent rows give 0 and are refused here, ahead of the division of each element.
    if (det == 0.0) {
        zrerr().set("zero matrix determinant!\n");
        return false;
    }
    code = -1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M(i + 1, j + 1) = e[3 * i + j] / det;
    p = close + 1;
    return true;
}

// Explicit instantiation places the code for this record type in this file's object, where other
// files can link to it.
template int zrReadDefKeys2<ZRMatKeys2Record>(ZRMatKeys2Record&, const char*, FILE*, ZRKeys2Effect&);
