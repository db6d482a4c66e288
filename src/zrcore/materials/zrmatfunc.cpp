// Material 2-D functions.
#include "zrcore/materials/zrmatfunc.h"

#include <cstdlib>
#include <cstring>

#include "zrcore/base/zrerror.h"

bool zrMatReadLine(FILE* f, char* buf, int size)
{
    // A size below 2 has no room for a character and its terminator. On failure buf is emptied
    // where possible, so a caller does not see the previous line again.
    if (!f || size < 2 || !std::fgets(buf, size, f)) {
        if (size > 0) buf[0] = '\0';
        return false;
    }
    size_t n = std::strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return true;
}

int MatFunction2D::DecideFuncType(const char* text)
{
    if (!text) return -1;
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = 0;
    while (text[n] && !std::strchr(" \t\r\n", text[n])) ++n;
    // The length is compared along with the letters, so "POLY2DX", seven characters long, gives -1
    // and not 3.
    if (n == 6 && std::strncmp(text, "POLY2D", 6) == 0) return 3;
    if (n == 8 && std::strncmp(text, "SPLINE2D", 8) == 0) return 4;
    return -1;
}

bool MatFunction2D::LoadMatFunc(FILE* f, int fileKind, const char* keyword, const char* materialName)
{
    // The earlier function is dropped before anything is read, so a failed load does not fall back
    // to it.
    loaded = false;
    setFunction(nullptr);
    auto fail = [&]() {
        zrerr().set("Syntax error in material database \"%s\" parameter \"%s\" - missing parameters?",
                    materialName ? materialName : "", keyword ? keyword : "");
        return false;
    };
    static const int kLine = 4999;
    char* line = new char[kLine];
    struct Free {
        char* p;
        ~Free() { delete[] p; }
    } guard{line};
    if (!zrMatReadLine(f, line, kLine)) return fail();
    PolyOrSplineFunc2DBase* fn = nullptr;
    if (fileKind == 3)
        fn = new PolyFunction2D();
    else if (fileKind == 4)
        fn = new CSplineFunction2D();
    else {
        ZRCODEERROR("MatFunction2D::LoadMatFunc: unknown fileKind of function");
        return false;
    }
    // The function is installed before its numbers are read. After a failure it may be partly
    // filled, so loaded, not the presence of a function, tells whether it can be used.
    setFunction(fn);
    int m = 0, n = 0;
    double a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(line, "%d %d %lf %lf %lf %lf", &m, &n, &a, &b, &c, &d) < 6) return fail();
    fn->x1min = a;
    fn->x1max = b;
    fn->x2min = c;
    fn->x2max = d;
    fn->enLims = true;
    // The grid of a material function is read whole: keep it to what the
    // functions can evaluate.
    if (m < 1 || n < 1 || m > 499 || n > 499) return fail();
    fn->alloc(m, n);
    if (zrerr()) return false;
    double** rows = fn->getCoefs();
    for (int i = 0; i < m; ++i) {
        if (!zrMatReadLine(f, line, kLine)) return fail();
        const char* p = line;
        for (int j = 0; j < n; ++j) {
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            // Each row must hold its n numbers on one line, since a missing one is not looked for
            // on the next; text after the nth number is ignored.
            if (end == p) return fail();
            rows[i][j] = v;
            p = end;
        }
    }
    if (!zrMatReadLine(f, line, kLine) || !std::strstr(line, "ENDDEF")) return fail();
    loaded = true;
    return true;
}
