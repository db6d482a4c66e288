/*
 * Implements the arithmetic, indexing and comparison of tensors held as complex diagonals
 * (CStensor), full complex 3 by 3 matrices (CFtensor) and diagonals of zrParameter values
 * (DStensor). Component names become 1-based numbers through one shared name table, and the index
 * operators map such numbers to members, so the table and the switches must keep the same order.
 * The matrix operations go through the (row, column) operator, which rests on that numbering too.
 * The comparisons use an absolute tolerance of 1e-10, and Rotate relies on them to skip needless
 * work.
 */
#include "zrcore/object/zrtensor.h"

#include <cmath>
#include <cstring>
#include <strings.h>

// The index operators return references, so an index out of range yields this one object, shared
// by all tensors of the class.
std::complex<double> CStensor::_zero(0.0, 0.0);
std::complex<double> CFtensor::_zero(0.0, 0.0);

namespace {
// Entry k is component k + 1 of CFtensor's operator[]. The diagonal and upper triangle come first,
// so a count of 6 leaves out yx, zx and zy.
const char* const kComponentNames[9] = {"xx", "yy", "zz", "xy", "xz", "yz", "yx", "zx", "zy"};

// Returns the 1-based component number, or 0 when nothing matches. The prefix is compared without
// regard to case, the two component letters with it: for prefix "eps", "EPSxy" gives 4 and "epsXY"
// gives 0. Text after the two letters is ignored.
int tensorIdx(const char* name, const char* prefix, int count)
{
    if (!name || !prefix) return 0;
    const size_t lp = std::strlen(prefix);
    if (strncasecmp(name, prefix, lp) != 0) return 0;
    const char* c = name + lp;
    // The order matters: c[1] may be read only once c[0] is known not to be the terminator.
    if (c[0] == '\0' || c[1] == '\0') return 0;
    for (int k = 0; k < count; ++k)
        if (c[0] == kComponentNames[k][0] && c[1] == kComponentNames[k][1]) return k + 1;
    return 0;
}

// Cheap magnitude without a square root, never below the modulus: 3-4i gives 7, where the modulus
// is 5.
inline double l1(const std::complex<double>& z) { return std::fabs(z.real()) + std::fabs(z.imag()); }
}  // namespace

// Results 4 to 6 name off-diagonal components, which CStensor does not store; its operator[]
// answers them with _zero.
int getSTensorIdx(const char* name, const char* prefix) { return tensorIdx(name, prefix, 6); }
int getFTensorIdx(const char* name, const char* prefix) { return tensorIdx(name, prefix, 9); }

// ---- CStensor ---------------------------------------------------------------
CStensor::CStensor(const CFtensor& f) : xx(f.xx), yy(f.yy), zz(f.zz) {}

std::complex<double>& CStensor::operator[](int i)
{
    switch (i) {
        case 1:
            return xx;
        case 2:
            return yy;
        case 3:
            return zz;
        default:
            return _zero;
    }
}
const std::complex<double>& CStensor::operator[](int i) const { return const_cast<CStensor&>(*this)[i]; }

CStensor& CStensor::operator=(const std::complex<double>& c)
{
    xx = yy = zz = c;
    return *this;
}
// Keeps the diagonal only; the off-diagonal components of f are dropped without a check.
CStensor& CStensor::operator=(const CFtensor& f)
{
    xx = f.xx, yy = f.yy, zz = f.zz;
    return *this;
}
CStensor& CStensor::operator+=(const CStensor& o)
{
    xx += o.xx, yy += o.yy, zz += o.zz;
    return *this;
}
CStensor& CStensor::operator+=(const std::complex<double>& c)
{
    xx += c, yy += c, zz += c;
    return *this;
}

// Both differences are taken against xx, so yy and zz may lie up to about 2e-10 apart.
bool IsIsotropic(const CStensor& t) { return l1(t.yy - t.xx) <= 1e-10 && l1(t.zz - t.xx) <= 1e-10; }

// ---- CFtensor ---------------------------------------------------------------
CFtensor::CFtensor(const CStensor& s)
{
    SetZero();
    xx = s.xx, yy = s.yy, zz = s.zz;
}
CFtensor::CFtensor(const std::complex<double>& c)
{
    SetZero();
    xx = yy = zz = c;
}

std::complex<double>& CFtensor::operator[](int k)
{
    switch (k) {
        case 1:
            return xx;
        case 2:
            return yy;
        case 3:
            return zz;
        case 4:
            return xy;
        case 5:
            return xz;
        case 6:
            return yz;
        case 7:
            return yx;
        case 8:
            return zx;
        case 9:
            return zy;
        default:
            return _zero;
    }
}
const std::complex<double>& CFtensor::operator[](int k) const { return const_cast<CFtensor&>(*this)[k]; }

// Row i, column j, both from 1 to 3.
std::complex<double>& CFtensor::operator()(int i, int j)
{
    if (i < 1 || i > 3 || j < 1 || j > 3) return _zero;
    if (i == j) return (*this)[i];
    // Above the diagonal (1,2), (1,3), (2,3) give 4, 5, 6; below it (2,1), (3,1), (3,2) give 7, 8,
    // 9.
    if (i < j) return (*this)[i + j + 1];
    return (*this)[i + j + 4];
}
const std::complex<double>& CFtensor::operator()(int i, int j) const { return const_cast<CFtensor&>(*this)(i, j); }

// The off-diagonal components are cleared first, since s has none to overwrite them.
CFtensor& CFtensor::operator=(const CStensor& s)
{
    SetZero();
    xx = s.xx, yy = s.yy, zz = s.zz;
    return *this;
}
CFtensor& CFtensor::operator=(const std::complex<double>& c)
{
    SetZero();
    xx = yy = zz = c;
    return *this;
}
CFtensor& CFtensor::operator+=(const CFtensor& o)
{
    for (int k = 1; k <= 9; ++k) (*this)[k] += o[k];
    return *this;
}
// Touches the diagonal only, so existing off-diagonal components survive, unlike in the assignment
// from a CStensor.
CFtensor& CFtensor::operator+=(const CStensor& s)
{
    xx += s.xx, yy += s.yy, zz += s.zz;
    return *this;
}
CFtensor& CFtensor::operator+=(const std::complex<double>& c)
{
    xx += c, yy += c, zz += c;
    return *this;
}

void CFtensor::SetZero() { xx = yy = zz = xy = xz = yz = yx = zx = zy = std::complex<double>(0.0, 0.0); }
void CFtensor::SetIden()
{
    SetZero();
    xx = yy = zz = std::complex<double>(1.0, 0.0);
}

bool IsNonZero(const CFtensor& t)
{
    for (int k = 1; k <= 9; ++k)
        if (l1(t[k]) > 1e-10) return true;
    return false;
}

bool IsDiagonal(const CFtensor& t)
{
    for (int k = 4; k <= 9; ++k)
        if (l1(t[k]) > 1e-10) return false;
    return true;
}

bool IsIsotropic(const CFtensor& t) { return l1(t.yy - t.xx) <= 1e-10 && l1(t.zz - t.xx) <= 1e-10 && IsDiagonal(t); }

CFtensor Mult(const CFtensor& A, const CFtensor& B)
{
    CFtensor r;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = A(i, 1) * B(1, j) + A(i, 2) * B(2, j) + A(i, 3) * B(3, j);
    return r;
}

CFtensor Transp(const CFtensor& t)
{
    CFtensor r(t);
    std::swap(r.xy, r.yx);
    std::swap(r.xz, r.zx);
    std::swap(r.yz, r.zy);
    return r;
}

// Computes R * in * transpose(R) for a turn by angle, in radians, about axis 1, 2 or 3. Another
// axis returns false and leaves out untouched.
bool Rotate(CFtensor& out, const CFtensor& in, int axis, double angle)
{
    if (axis < 1 || axis > 3) return false;
    // An isotropic tensor is unchanged by a rotation, so it is copied exactly, without rounding
    // from the sine and cosine.
    if (IsIsotropic(in) || std::fabs(angle) < 1e-10) {
        out = in;
        return true;
    }
    const double c = std::cos(angle), s = std::sin(angle);
    // The plane of the rotation is spanned by axes p and q (cyclic after the
    // rotation axis); R restricted to it is [[c, s], [-s, c]].
    const int a = axis;
    // Axis 1 gives p = 2, q = 3; axis 2 gives 3, 1; axis 3 gives 1, 2.
    const int p = axis % 3 + 1, q = p % 3 + 1;
    const double c2 = c * c, s2 = s * s, cs = c * s;
    // Built apart from out, because out and in may be the same tensor and each line below still
    // needs the old components.
    CFtensor r;
    r(a, a) = in(a, a);
    r(a, p) = c * in(a, p) + s * in(a, q);
    r(a, q) = c * in(a, q) - s * in(a, p);
    r(p, a) = c * in(p, a) + s * in(q, a);
    r(q, a) = c * in(q, a) - s * in(p, a);
    // With axis 3 and a quarter turn, c is 0 and s is 1, so diagonal 1, 2, 3 becomes 2, 1, 3.
    r(p, p) = c2 * in(p, p) + s2 * in(q, q) + cs * (in(q, p) + in(p, q));
    r(q, q) = c2 * in(q, q) + s2 * in(p, p) - cs * (in(q, p) + in(p, q));
    r(p, q) = c2 * in(p, q) - s2 * in(q, p) + cs * (in(q, q) - in(p, p));
    r(q, p) = c2 * in(q, p) - s2 * in(p, q) + cs * (in(q, q) - in(p, p));
    out = r;
    return true;
}

CFtensor Rotate(const CFtensor& in, int axis, double angle)
{
    // Starting from a copy means a bad axis returns the input unchanged, as the result of the call
    // below is not looked at.
    CFtensor out(in);
    Rotate(out, in, axis, angle);
    return out;
}

// ---- DStensor ---------------------------------------------------------------
zrParameter<double> DStensor::_zero(0.0);

zrParameter<double>& DStensor::operator[](int i)
{
    switch (i) {
        case 1:
            return xx;
        case 2:
            return yy;
        case 3:
            return zz;
        default:
            return _zero;
    }
}
const zrParameter<double>& DStensor::operator[](int i) const { return const_cast<DStensor&>(*this)[i]; }

DStensor& DStensor::operator=(const DStensor& o)
{
    if (this == &o) return *this;
    xx = o.xx;  // zrParameter's assignment binds to the source expression's space
    yy = o.yy;
    zz = o.zz;
    return *this;
}

DStensor& DStensor::operator=(const zrParameter<double>& p)
{
    xx = p;
    yy = p;
    zz = p;
    return *this;
}

void DStensor::CopyFrom(zrNameSpace* ns, const DStensor& other)
{
    xx.CopyFrom(ns, other.xx);
    yy.CopyFrom(ns, other.yy);
    zz.CopyFrom(ns, other.zz);
}

DStensor& DStensor::operator+=(const double& a)
{
    xx.SetValue(xx.GetValue() + a);
    yy.SetValue(yy.GetValue() + a);
    zz.SetValue(zz.GetValue() + a);
    return *this;
}

DStensor& DStensor::operator+=(const DStensor& o)
{
    // All three addends are read before the first SetValue, so writing xx cannot alter what is
    // added to yy and zz.
    const double a = o.xx.GetValue(), b = o.yy.GetValue(), c = o.zz.GetValue();
    xx.SetValue(xx.GetValue() + a);
    yy.SetValue(yy.GetValue() + b);
    zz.SetValue(zz.GetValue() + c);
    return *this;
}

// Judges the values the parameters have at the time of the call, not how they are defined.
bool IsIsotropic(const DStensor& t)
{
    const double x = t.xx.GetValue();
    return std::fabs(t.yy.GetValue() - x) <= 1e-10 && std::fabs(t.zz.GetValue() - x) <= 1e-10;
}
