// Carray: a two-dimensional array of complex numbers with 1-based row and
// column indices and a bounds test on every element access.  Exported for
// programs that link the core library.
#ifndef ZRCORE_PROJECT_ZRCARRAY2D_H
#define ZRCORE_PROJECT_ZRCARRAY2D_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// A complex number as two doubles, real part first; a new one is zero.
struct pcomplex {
    double re = 0.0;
    double im = 0.0;
};

class Carray {
public:
    Carray() { Init(); }
    Carray(int rows, int columns);
    // Copies are deep: two arrays never share elements.
    Carray(const Carray& src);
    Carray& operator=(const Carray& src);
    virtual ~Carray();

    // A dimension <= 0 empties the array; otherwise it holds rows x columns
    // zero elements (the storage is kept when the shape is unchanged).  A
    // shape too large to count in an int throws std::bad_alloc, leaving the
    // array empty.
    void alloc(int rows, int columns);

    // Element (i, j); out of range: "(i,j) out of range!" on the error
    // stream and a dummy element shared by all arrays.
    pcomplex& operator()(int i, int j);
    const pcomplex& operator()(int i, int j) const;

    int dim1() const { return elements ? rows : 0; }
    int dim2() const { return elements ? columns : 0; }
    bool alloced() const { return elements != nullptr; }

private:
    void Init()
    {
        elements = nullptr;
        rows = 0;
        columns = 0;
    }
    void unalloc();
    bool inRange(int i, int j) const { return i >= 1 && i <= rows && j >= 1 && j <= columns; }

    pcomplex* elements;
    int rows;
    int columns;
};

ZRCORE_API_END
#endif  // ZRCORE_PROJECT_ZRCARRAY2D_H
