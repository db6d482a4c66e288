// A three-dimensional array with arbitrary bounds in each index, made of one
// two-dimensional plane per value of the first index.  The second and third
// indices are checked by the planes; the first is checked here as well.
#ifndef TESSOLAN_FDM_FDMARRAY3D_H
#define TESSOLAN_FDM_FDMARRAY3D_H

#include <memory>

#include "zrcore/base/zrarray.h"

template <class T>
class Array3d {
public:
    Array3d() = default;
    Array3d(const Array3d&) = delete;
    Array3d& operator=(const Array3d&) = delete;
    virtual ~Array3d() { unalloc(); }

    // Bounds [lb1..ub1] x [lb2..ub2] x [lb3..ub3].  The same number of planes
    // keeps the plane objects (only the first index is re-based); an empty
    // first range leaves the array empty; a negative extent is refused.
    void alloc(int lb1, int ub1, int lb2, int ub2, int lb3, int ub3)
    {
        const long n = long(ub1) - long(lb1) + 1;
        if (n < 0) zrContainerFatal("error in Array3d<T>::alloc dimension %ld not allowed", n);
        if (n == 0) {
            unalloc();
            return;
        }
        if (!(planes && n == long(ub) - long(lb) + 1)) {
            unalloc();
            planes.reset(new Array2d<T>[size_t(n)]);
        }
        lb = lb1;
        ub = ub1;
        for (long k = 0; k < n; ++k) planes[size_t(k)].alloc(lb2, ub2, lb3, ub3);
    }

    void unalloc()
    {
        planes.reset();
        lb = 0;
        ub = -1;
    }

    bool alloced() const { return planes != nullptr; }
    int get_lbd() const { return lb; }
    int get_ubd() const { return ub; }

    Array2d<T>& operator[](int k)
    {
        check(k);
        return planes[size_t(long(k) - lb)];
    }
    const Array2d<T>& operator[](int k) const
    {
        check(k);
        return planes[size_t(long(k) - lb)];
    }

private:
    void check(int k) const
    {
        if (!planes || k < lb || k > ub)
            zrContainerFatal("error in Array3d<T>::operator[]. Index %d out of bounds (%d,%d)", k, lb, ub);
    }

    int lb = 0;
    int ub = -1;
    std::unique_ptr<Array2d<T>[]> planes;
};

#endif  // TESSOLAN_FDM_FDMARRAY3D_H
