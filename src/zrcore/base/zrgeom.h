// Plain 2-D (and homogeneous 3-D) geometry values shared by the whole system.
#ifndef ZRCORE_BASE_ZRGEOM_H
#define ZRCORE_BASE_ZRGEOM_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <type_traits>

template <class T>
struct PointT {
    T x;
    T y;
    PointT() : x(), y() {}
    PointT(T x_, T y_) : x(x_), y(y_) {}
};

template <class T>
struct SizeT {
    T width;
    T height;
    SizeT() : width(), height() {}
    SizeT(T w, T h) : width(w), height(h) {}
};

// Two opposite corners, in no required order.
template <class T>
struct RectT {
    T x1;
    T y1;
    T x2;
    T y2;
    RectT() : x1(), y1(), x2(), y2() {}
    RectT(T x1_, T y1_, T x2_, T y2_) : x1(x1_), y1(y1_), x2(x2_), y2(y2_) {}

    // Signed: negative when x2 < x1.
    T Width() const { return x2 - x1; }
    // Always >= 0.
    T Height() const { return y1 > y2 ? y1 - y2 : y2 - y1; }

    PointT<T> getCentre() const
    {
        if constexpr (std::is_integral<T>::value)
            return PointT<T>((x1 + x2) / 2, (y1 + y2) / 2);
        else
            return PointT<T>((x1 + x2) * T(0.5), (y1 + y2) * T(0.5));
    }

    // The edges belong to the rectangle.
    bool Contains(const PointT<T>& p) const
    {
        const T xl = x1 < x2 ? x1 : x2, xh = x1 < x2 ? x2 : x1;
        const T yl = y1 < y2 ? y1 : y2, yh = y1 < y2 ? y2 : y1;
        return xl <= p.x && p.x <= xh && yl <= p.y && p.y <= yh;
    }
};

// Homogeneous 3-D point; w is the homogeneous coordinate.
template <class T>
struct Point3dT {
    T x;
    T y;
    T z;
    T w;
    Point3dT() : x(), y(), z(), w() {}
    Point3dT(T x_, T y_, T z_, T w_ = T(1)) : x(x_), y(y_), z(z_), w(w_) {}
};

inline double zrDegreesToRadians(double d) { return d * 3.141592653589793 / 180; }
inline double zrRadiansToDegrees(double r) { return r * 180 / 3.141592653589793; }

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRGEOM_H
