#include "zrcore/object/zrplacement.h"

#include "zrcore/base/zrnumutil.h"

ZRPlacement::ZRPlacement() : x(0.0), y(0.0), z(0.0), angle(0.0), mode(0) { UpdateTransformMatrices(); }

ZRPlacement::ZRPlacement(double a, double b, double ang, int aMode)
    : x(aMode ? a : b), y(aMode ? b : 0.0), z(aMode ? 0.0 : a), angle(ang), mode(aMode)
{
    UpdateTransformMatrices();
}

ZRPlacement::ZRPlacement(const ZRPlacement& other)
    : x(other.x.GetValue()),
      y(other.y.GetValue()),
      z(other.z.GetValue()),
      angle(other.angle.GetValue()),
      mode(other.mode)
{
    UpdateTransformMatrices();
}

// The members are released in reverse order: angle, z, y, x.
ZRPlacement::~ZRPlacement() = default;

void ZRPlacement::UpdateTransformMatrices() const
{
    const double X = x.GetValue();
    const double Y = mode ? y.GetValue() : z.GetValue();
    const double A = angle.GetValue();
    transform.Set(A, X, Y);
    inverse.SetInverse(A, X, Y);
    cachedX = X;
    cachedY = y.GetValue();
    cachedZ = z.GetValue();
    cachedAngle = A;
}

void ZRPlacement::CheckTransformMatrices() const
{
    // Exact comparison: a value that is not a number never equals its cache.
    if (x.GetValue() != cachedX || y.GetValue() != cachedY || z.GetValue() != cachedZ ||
        angle.GetValue() != cachedAngle)
        UpdateTransformMatrices();
}

// The coordinates taken are chosen by this placement's own mode before the
// copy; the mode is then taken from other.
void ZRPlacement::CopyChosen(zrNameSpace* space, const ZRPlacement& other, bool keepExpressions)
{
    if (&other == this) return;
    auto take = [&](zrParameter<double>& to, const zrParameter<double>& from) {
        if (keepExpressions)
            to.CopyFrom(space, from);
        else
            to.SetValue(from.GetValue());
    };
    if (mode) {
        take(x, other.x);
        take(y, other.y);
        z.SetValue(0.0);
        cachedX = other.cachedX;
        cachedY = other.cachedY;
        cachedZ = 0.0;
    } else {
        take(z, other.z);
        take(x, other.x);
        y.SetValue(0.0);
        cachedZ = other.cachedZ;
        cachedX = other.cachedX;
        cachedY = 0.0;
    }
    take(angle, other.angle);
    cachedAngle = other.cachedAngle;
    transform = other.transform;
    inverse = other.inverse;
    mode = other.mode;
    // The copied cache describes other's coordinates under other's mode; when
    // the modes differ the chosen coordinates are not those, and the cache
    // would compare equal to the new values while holding other's transform.
    // Rebuilding from the parameters now keeps every conversion exact.
    UpdateTransformMatrices();
}

const ZRPlacement& ZRPlacement::operator=(const ZRPlacement& other)
{
    CopyChosen(nullptr, other, false);
    return *this;
}

void ZRPlacement::CopyFrom(zrNameSpace* space, const ZRPlacement& other) { CopyChosen(space, other, true); }

bool ZRPlacement::operator==(const ZRPlacement& other) const
{
    if (mode != other.mode) return false;
    if (mode) {
        if (!DoublesAreEqual(x.GetValue(), other.x.GetValue()) || !DoublesAreEqual(y.GetValue(), other.y.GetValue()))
            return false;
    } else {
        if (!DoublesAreEqual(z.GetValue(), other.z.GetValue()) || !DoublesAreEqual(x.GetValue(), other.x.GetValue()))
            return false;
    }
    return DoublesAreEqual(angle.GetValue(), other.angle.GetValue());
}

PointT<double> ZRPlacement::ToAbs(const PointT<double>& p) const
{
    CheckTransformMatrices();
    return transform.Multiply(p);
}

PointT<double> ZRPlacement::ToObj(const PointT<double>& p) const
{
    CheckTransformMatrices();
    return inverse.Multiply(p);
}
