#include "zrcore/project/zrcarray2d.h"

#include <climits>
#include <iostream>
#include <new>

namespace {

void reportOutOfRange(int i, int j) { std::cerr << "(" << i << "," << j << ") out of range!" << std::endl; }

}  // namespace

Carray::Carray(int r, int c)
{
    Init();
    alloc(r, c);
}

Carray::Carray(const Carray& src)
{
    Init();
    *this = src;
}

Carray& Carray::operator=(const Carray& src)
{
    if (this == &src) return *this;
    if (!src.elements) {
        unalloc();
        return *this;
    }
    alloc(src.rows, src.columns);
    const long long count = static_cast<long long>(rows) * columns;
    for (long long k = 0; k < count; ++k) elements[k] = src.elements[k];
    return *this;
}

Carray::~Carray() { unalloc(); }

void Carray::unalloc()
{
    delete[] elements;
    Init();
}

void Carray::alloc(int r, int c)
{
    if (r <= 0 || c <= 0) {
        unalloc();
        return;
    }
    const long long count = static_cast<long long>(r) * c;
    if (r != rows || c != columns || !elements) {
        unalloc();
        if (count > INT_MAX) throw std::bad_alloc();
        elements = new pcomplex[static_cast<size_t>(count)];
        rows = r;
        columns = c;
    }
    for (long long k = 0; k < count; ++k) elements[k] = pcomplex();
}

pcomplex& Carray::operator()(int i, int j)
{
    if (inRange(i, j)) return elements[static_cast<long long>(i - 1) * columns + (j - 1)];
    reportOutOfRange(i, j);
    static pcomplex dummy;
    return dummy;
}

const pcomplex& Carray::operator()(int i, int j) const
{
    if (inRange(i, j)) return elements[static_cast<long long>(i - 1) * columns + (j - 1)];
    reportOutOfRange(i, j);
    static const pcomplex dummy;
    return dummy;
}
