/*
 * Builds placement matrices and applies them to points and angles. Each push on the matrix stack
 * stores a placement together with its inverse, and the two combined products are then worked out
 * anew, so that the conversions need one multiplication however deep the nesting is. The
 * conversions test for an empty stack first, because the combined matrices are not reset when the
 * last placement goes.
 */
#include "zrcore/base/zrtransform.h"

#include <cmath>

#include "zrcore/base/zrnumutil.h"

namespace {
inline double snap(double v) { return std::fabs(v) < 1e-15 ? 0.0 : v; }
}  // namespace

zrTransformMatrix::zrTransformMatrix() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

zrTransformMatrix::zrTransformMatrix(double angle, double tx, double ty) { Set(angle, tx, ty); }

void zrTransformMatrix::Set(double angle, double tx, double ty)
{
    // For 90 degrees the computed cosine is about 6e-17; snapping makes it 0, so right-angle
    // placements give exact zeros in the matrix.
    const double a = zrDegreesToRadians(angle);
    const double s = snap(std::sin(a)), c = snap(std::cos(a));
    m[0] = c, m[1] = -s, m[2] = tx;
    m[3] = s, m[4] = c, m[5] = ty;
    m[6] = 0, m[7] = 0, m[8] = 1;
}

void zrTransformMatrix::SetInverse(double angle, double tx, double ty)
{
    const double a = zrDegreesToRadians(angle);
    const double s = std::sin(a), c = std::cos(a);
    // The rotation part is transposed and the shift is turned back and negated. With 90 degrees
    // and a shift of (10, 0), Set takes (1, 0) to (10, 1), and this matrix takes (10, 1) back to
    // (1, 0).
    m[0] = c, m[1] = s, m[2] = -c * tx - s * ty;
    m[3] = -s, m[4] = c, m[5] = s * tx - c * ty;
    m[6] = 0, m[7] = 0, m[8] = 1;
}

zrTransformMatrix zrTransformMatrix::Multiply(const zrTransformMatrix& B) const
{
    // The product grows in a separate matrix, so a caller may assign it to one of the operands, as
    // RecalcCombinedMatrices does.
    zrTransformMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += m[3 * i + k] * B.m[3 * k + j];
            r.m[3 * i + j] = s;
        }
    return r;
}

PointT<double> zrTransformMatrix::Multiply(const PointT<double>& p) const
{
    return PointT<double>(m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]);
}

// Turns the direction vector of the angle and measures it again; the shift plays no part. The
// result lies within -pi..pi, so 270 degrees under the identity comes back as -90.
double zrTransformMatrix::TransformAngleRadians(double a) const
{
    const double c = std::cos(a), s = std::sin(a);
    return std::atan2(m[3] * c + m[4] * s, m[0] * c + m[1] * s);
}

double zrTransformMatrix::TransformAngleDegrees(double a) const
{
    return zrRadiansToDegrees(TransformAngleRadians(zrDegreesToRadians(a)));
}

bool zrTransformMatrix::IsTranslation() const
{
    return DoublesAreEqual(m[0], 1.0) && DoublesAreEqual(m[4], 1.0) && DoubleIsZero(m[1]) && DoubleIsZero(m[3]);
}

// ---------------------------------------------------------------------------
void zrTransform3dMatrix::loadIdentity()
{
    // Indices 0, 5, 10 and 15 are the diagonal of the row-major matrix.
    for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0 : 0.0;
}

void zrTransform3dMatrix::loadScaling(double sx, double sy, double sz)
{
    loadIdentity();
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
}

void zrTransform3dMatrix::loadTranslation(double tx, double ty, double tz)
{
    loadIdentity();
    // The shift stands in the last column, since points are multiplied as column vectors; it acts
    // in proportion to the point's w.
    m[3] = tx;
    m[7] = ty;
    m[11] = tz;
}

void zrTransform3dMatrix::loadRotationOX(double a)
{
    loadIdentity();
    const double c = std::cos(a), s = std::sin(a);
    m[5] = c, m[6] = -s;
    m[9] = s, m[10] = c;
}

void zrTransform3dMatrix::loadRotationOY(double a)
{
    loadIdentity();
    const double c = std::cos(a), s = std::sin(a);
    m[0] = c, m[2] = s;
    m[8] = -s, m[10] = c;
}

void zrTransform3dMatrix::loadRotationOZ(double a)
{
    loadIdentity();
    const double c = std::cos(a), s = std::sin(a);
    m[0] = c, m[1] = -s;
    m[4] = s, m[5] = c;
}

zrTransform3dMatrix operator*(const zrTransform3dMatrix& A, const zrTransform3dMatrix& B)
{
    zrTransform3dMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += A.m[4 * i + k] * B.m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    return r;
}

Point3dT<double> operator*(const zrTransform3dMatrix& A, const Point3dT<double>& p)
{
    const double v[4] = {p.x, p.y, p.z, p.w};
    double o[4];
    for (int i = 0; i < 4; ++i) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += A.m[4 * i + k] * v[k];
        o[i] = s;
    }
    // The fourth component is handed on as computed, with no division by it.
    return Point3dT<double>(o[0], o[1], o[2], o[3]);
}

// ---------------------------------------------------------------------------
void zrMatrixStack::PushMatrix(double angle, double tx, double ty)
{
    zrTransformMatrix f, i;
    f.Set(angle, tx, ty);
    i.SetInverse(angle, tx, ty);
    forward.append(f);
    inverse.append(i);
    RecalcCombinedMatrices();
}

void zrMatrixStack::PopMatrix()
{
    // Lists count from 1, so size() is the index of the placement pushed last; popping an empty
    // stack changes nothing.
    if (forward.size() > 0) forward.erase(forward.size());
    if (inverse.size() > 0) inverse.erase(inverse.size());
    RecalcCombinedMatrices();
}

void zrMatrixStack::RecalcCombinedMatrices()
{
    const int n = forward.size();
    if (n > 0) {
        // The placement pushed last is the rightmost factor and so acts on a point first.
        toAbs = forward[1];
        for (int i = 2; i <= n; ++i) toAbs = toAbs.Multiply(forward[i]);
    }
    const int ni = inverse.size();
    if (ni > 0) {
        // Inverses multiply in reverse order: for two placements, (M1 x M2)^-1 = M2^-1 x M1^-1.
        toObj = inverse[ni];
        for (int i = ni - 1; i >= 1; --i) toObj = toObj.Multiply(inverse[i]);
    }
}

PointT<double> zrMatrixStack::ToAbs(const PointT<double>& p) const { return IsEmpty() ? p : toAbs.Multiply(p); }
PointT<double> zrMatrixStack::ToObj(const PointT<double>& p) const { return IsEmpty() ? p : toObj.Multiply(p); }
double zrMatrixStack::ToAbs(double angle) const { return IsEmpty() ? angle : toAbs.TransformAngleDegrees(angle); }
double zrMatrixStack::ToObj(double angle) const { return IsEmpty() ? angle : toObj.TransformAngleDegrees(angle); }

bool zrMatrixStack::IsTranslation() const { return IsEmpty() || toAbs.IsTranslation(); }

template class ListBase<zrTransformMatrix>;
template class List<zrTransformMatrix>;
template class ListBase<zrTransform3dMatrix>;
template class List<zrTransform3dMatrix>;
