// The placement of an object's own 2-D frame in an absolute frame: a
// translation and a rotation (degrees), each a value-or-expression
// parameter, so that positions can follow project variables.  Mode 1 (any
// non-zero value) uses x and y as the translation, mode 0 uses x and z.
// The transform and its inverse are a cache, rebuilt whenever a parameter
// evaluates to something other than what the cache was built from.
#ifndef ZRCORE_OBJECT_ZRPLACEMENT_H
#define ZRCORE_OBJECT_ZRPLACEMENT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrtransform.h"
#include "zrcore/object/zrparameter.h"

class ZRPlacement {
public:
    zrParameter<double> x;
    zrParameter<double> y;
    zrParameter<double> z;
    zrParameter<double> angle;

    ZRPlacement();
    // Mode non-zero: x = a, y = b; mode 0: z = a, x = b.
    ZRPlacement(double a, double b, double angle, int mode);
    // The values other's parameters have now (expressions are evaluated).
    ZRPlacement(const ZRPlacement& other);
    ~ZRPlacement();

    const ZRPlacement& operator=(const ZRPlacement& other);
    // Keeps expressions, bound to space (ZRNS_VALUES_ONLY flattens them).
    void CopyFrom(zrNameSpace* space, const ZRPlacement& other);

    bool operator==(const ZRPlacement& other) const;
    bool operator!=(const ZRPlacement& other) const { return !(*this == other); }

    PointT<double> ToAbs(const PointT<double>& p) const;
    PointT<double> ToObj(const PointT<double>& p) const;

    int GetMode() const { return mode; }

private:
    void UpdateTransformMatrices() const;
    void CheckTransformMatrices() const;
    void CopyChosen(zrNameSpace* space, const ZRPlacement& other, bool keepExpressions);

    int mode;
    mutable double cachedX, cachedY, cachedZ, cachedAngle;
    mutable zrTransformMatrix transform;
    mutable zrTransformMatrix inverse;
};

ZRCORE_API_END
#endif
