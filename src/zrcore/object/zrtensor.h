// 3 x 3 material tensors: CStensor (complex diagonal), CFtensor (full
// complex, with product, transpose and rotation about a coordinate axis) and
// DStensor (diagonal of value-or-expression parameters).  Axis numbers are
// 1 = x, 2 = y, 3 = z; component numbers are 1-based.
#ifndef ZRCORE_OBJECT_ZRTENSOR_H
#define ZRCORE_OBJECT_ZRTENSOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include "zrcore/object/zrparameter.h"

class CFtensor;

// Component number of a name such as "epsxy" after a prefix such as "eps":
// the prefix is compared case-insensitively, the two component letters
// exactly (lower case).  0 when nothing matches.
int getSTensorIdx(const char* name, const char* prefix);  // xx yy zz xy xz yz -> 1..6
int getFTensorIdx(const char* name, const char* prefix);  // ... yx zx zy -> 1..9

class CStensor {
public:
    std::complex<double> xx, yy, zz;
    static std::complex<double> _zero;

    CStensor() : xx(0.0), yy(0.0), zz(0.0) {}
    CStensor(const std::complex<double>& c) : xx(c), yy(c), zz(c) {}
    CStensor(const CFtensor& f);

    // Components 1..3; beyond them the shared zero (read only).
    std::complex<double>& operator[](int i);
    const std::complex<double>& operator[](int i) const;

    CStensor& operator=(const std::complex<double>& c);
    CStensor& operator=(const CFtensor& f);
    CStensor& operator+=(const CStensor& o);
    CStensor& operator+=(const std::complex<double>& c);
};

bool IsIsotropic(const CStensor& t);

class CFtensor {
public:
    std::complex<double> xx, yy, zz, xy, xz, yz, yx, zx, zy;
    static std::complex<double> _zero;

    CFtensor() { SetZero(); }
    CFtensor(const CStensor& s);
    CFtensor(const std::complex<double>& c);

    // Component k = 1..9 in the order xx yy zz xy xz yz yx zx zy.
    std::complex<double>& operator[](int k);
    const std::complex<double>& operator[](int k) const;
    // Element (i, j), 1 <= i, j <= 3.
    std::complex<double>& operator()(int i, int j);
    const std::complex<double>& operator()(int i, int j) const;

    CFtensor& operator=(const CStensor& s);
    CFtensor& operator=(const std::complex<double>& c);
    CFtensor& operator+=(const CFtensor& o);
    CFtensor& operator+=(const CStensor& s);
    CFtensor& operator+=(const std::complex<double>& c);

    void SetZero();
    void SetIden();
};

bool IsNonZero(const CFtensor& t);
bool IsDiagonal(const CFtensor& t);
bool IsIsotropic(const CFtensor& t);
CFtensor Mult(const CFtensor& A, const CFtensor& B);
CFtensor Transp(const CFtensor& t);
// out = R in R^T for a rotation by angle (radians) about axis 1, 2 or 3;
// false (out untouched) for any other axis.
bool Rotate(CFtensor& out, const CFtensor& in, int axis, double angle);
CFtensor Rotate(const CFtensor& in, int axis, double angle);

// Diagonal tensor whose components are values or expressions over project
// variables.  Components 4..6 of the symmetric naming read as the shared zero.
class DStensor {
public:
    zrParameter<double> xx, yy, zz;
    static zrParameter<double> _zero;

    DStensor() {}
    DStensor(const zrParameter<double>& p) : xx(p), yy(p), zz(p) {}
    DStensor(const DStensor& o) : xx(o.xx), yy(o.yy), zz(o.zz) {}
    ~DStensor() {}

    zrParameter<double>& operator[](int i);
    const zrParameter<double>& operator[](int i) const;

    // Each component copied into the name space its source expression is
    // bound to (none for a plain value).
    DStensor& operator=(const DStensor& o);
    DStensor& operator=(const zrParameter<double>& p);
    void CopyFrom(zrNameSpace* ns, const DStensor& other);

    // Components become plain values: current value plus the operand.
    DStensor& operator+=(const double& a);
    DStensor& operator+=(const DStensor& o);
};

bool IsIsotropic(const DStensor& t);

ZRCORE_API_END
#endif  // ZRCORE_OBJECT_ZRTENSOR_H
