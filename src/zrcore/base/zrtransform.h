// 2-D affine transforms (rotation about the origin, then translation) as
// 3 x 3 matrices, their 4 x 4 homogeneous 3-D counterpart, and the matrix
// stack that combines nested placements in both directions.
// 2-D angles are in degrees unless a name says radians; 3-D rotations take
// radians.
#ifndef ZRCORE_BASE_ZRTRANSFORM_H
#define ZRCORE_BASE_ZRTRANSFORM_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

class zrTransformMatrix {
public:
    double m[9];  // row-major 3 x 3; the last row is 0 0 1

    zrTransformMatrix();
    zrTransformMatrix(double angle, double tx, double ty);

    // Rotation by angle (degrees) then translation by (tx, ty); sine and
    // cosine below 1e-15 in magnitude are snapped to 0.
    void Set(double angle, double tx, double ty);
    // The exact inverse of Set's matrix, from unrounded sine and cosine.
    void SetInverse(double angle, double tx, double ty);

    // this x B.
    zrTransformMatrix Multiply(const zrTransformMatrix& B) const;
    PointT<double> Multiply(const PointT<double>& p) const;

    double TransformAngleRadians(double a) const;
    double TransformAngleDegrees(double a) const;
    bool IsTranslation() const;
};

class zrTransform3dMatrix {
public:
    double m[16];  // row-major 4 x 4, applied to column vectors

    zrTransform3dMatrix() { loadIdentity(); }
    void loadIdentity();
    void loadScaling(double sx, double sy, double sz);
    void loadTranslation(double tx, double ty, double tz);
    void loadRotationOX(double a);
    void loadRotationOY(double a);
    void loadRotationOZ(double a);
};

zrTransform3dMatrix operator*(const zrTransform3dMatrix& A, const zrTransform3dMatrix& B);
Point3dT<double> operator*(const zrTransform3dMatrix& A, const Point3dT<double>& p);

class zrMatrixStack {
public:
    zrMatrixStack() {}

    void PushMatrix(double angle, double tx, double ty);
    void PopMatrix();

    PointT<double> ToAbs(const PointT<double>& p) const;
    PointT<double> ToObj(const PointT<double>& p) const;
    double ToAbs(double angle) const;
    double ToObj(double angle) const;

    bool IsEmpty() const { return forward.size() == 0; }
    bool IsTranslation() const;

protected:
    void RecalcCombinedMatrices();

private:
    List<zrTransformMatrix> forward;  // M1 .. Mn, first pushed first
    zrTransformMatrix toAbs;          // C = M1 x ... x Mn
    List<zrTransformMatrix> inverse;  // M1^-1 .. Mn^-1, in push order
    zrTransformMatrix toObj;          // D = Mn^-1 x ... x M1^-1
};

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRTRANSFORM_H
