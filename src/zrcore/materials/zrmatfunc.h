// The 2-D function of a material's composition parameters (mx, my): a
// ZRFunction2D read from the lines of a material block after RIX_FUNCXY,
// MATLOSS_FUNCXY or DIFFUSE_FUNCXY.
#ifndef ZRCORE_MATERIALS_ZRMATFUNC_H
#define ZRCORE_MATERIALS_ZRMATFUNC_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdio>

#include "zrcore/numerics/zrfunc2d.h"

class MatFunction2D : public ZRFunction2D {
public:
    MatFunction2D() : loaded(false) {}
    MatFunction2D(const MatFunction2D& o) : ZRFunction2D(o), loaded(o.loaded) {}
    MatFunction2D& operator=(const MatFunction2D& o)
    {
        ZRFunction2D::operator=(o);
        loaded = o.loaded;
        return *this;
    }
    ~MatFunction2D() override {}

    // First word "POLY2D" gives 3, "SPLINE2D" 4 (exact, case-sensitive), else -1.
    static int DecideFuncType(const char* text);
    // Reads the header "m n x1min x1max x2min x2max", m rows of n numbers and
    // a line holding ENDDEF from f; false with the syntax message on failure.
    bool LoadMatFunc(FILE* f, int kind, const char* keyword, const char* materialName);

    bool loaded;  // the last LoadMatFunc read a complete function
};

// One line of f (at most size - 1 characters; the rest of a longer line is
// read as the next line) without its line end and carriage return; false at
// the end of the file.
bool zrMatReadLine(FILE* f, char* buf, int size);

ZRCORE_API_END
#endif
