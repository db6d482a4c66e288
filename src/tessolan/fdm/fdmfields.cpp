/*
 * Rebuilds the six field components of a waveguide mode on its finite-difference grid from the
 * stored transverse E vector. Ex and Ey are read first, Hz comes from differences of E, Hx and Hy
 * from E and Hz, and Ez last from Hx and Hy, so each stage needs the earlier ones complete with
 * their ghost lines. The side conditions act in two places: when a value is read beyond its point
 * set, and when a finished component's ghost lines are filled. One template serves the real and
 * complex builds, and a build that fails or is aborted returns false with the output array
 * unallocated.
 */
#include "tessolan/fdm/fdmfields.h"

#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "tessolan/fdm/fdmmessages.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"

using cplx = std::complex<double>;

namespace {

int fdmVanishingKind(int code, bool acrossX);

// Maps k onto first..last by the kind of the side it lies beyond; false
// when the value there is 0.
bool SideIndex(int& k, int first, int last, int kindLo, int kindHi, int vanish)
{
    // An empty set has no line to wrap or clamp to, and its period n of 0 would be a division by
    // zero below.
    if (first > last) return false;
    if (k >= first && k <= last) return true;
    const int kind = k < first ? kindLo : kindHi;
    // Tested before the clamp because a metal side also passes the range test below; in the other
    // order a component that must be 0 there would copy its edge value.
    if (kind == vanish) return false;
    if (kind == fdmPERIODIC) {
        const int n = last - first + 1;
        // C++ remainders keep the sign of the dividend, hence the correction. With first = 1 and
        // last = 10, k = 0 gives r = -1, then 9, so k = 10; k = 11 gives r = 0, so k = 1.
        int r = (k - first) % n;
        if (r < 0) r += n;
        k = first + r;
        return true;
    }
    if (kind >= fdmMETAL && kind <= fdmIMPEDANCE) {
        k = k < first ? first : last;
        return true;
    }
    return false;
}

// Reads one component at (i, j) from its block of the vector, which starts at offset and holds
// setCount entries. SideIndex rewrites the local i and j, so after both calls they lie inside the
// set or the value is already known to be 0.
template <class T>
T ReadSet(const fdmMesh& m, fdmVectorViewT<T> vec, int i, int j, int code, int x0, int x1, int y0, int y1,
          int64_t offset, int64_t setCount)
{
    if (!SideIndex(i, x0, x1, m.bcLeft, m.bcRight, fdmVanishingKind(code, true))) return 0;
    if (!SideIndex(j, y0, y1, m.bcBottom, m.bcTop, fdmVanishingKind(code, false))) return 0;
    // y runs fastest: with y0 = 1, y1 = 4 and x0 = 1, the point (3, 2) is entry 4 * 2 + 1 = 9 of
    // the block.
    const int64_t r = int64_t(y1 - y0 + 1) * (i - x0) + (j - y0);
    // Keeps a read inside its own block; in a vectorial vector an overrun of the Ex block would
    // return Ey values.
    if (r < 0 || r >= setCount) return 0;
    const int64_t at = offset + r;
    return at < vec.size() ? vec[at] : T(0);
}

enum { fdmSideLeft = 1, fdmSideRight = 2, fdmSideBottom = 3, fdmSideTop = 4 };

// The side kind on which a component vanishes, for a wall across x (left,
// right) or across y (bottom, top).
int fdmVanishingKind(int code, bool acrossX)
{
    // Tangential E and normal H vanish on metal, tangential H and normal E on a magnetic wall. Ex
    // is normal to a wall across x but tangential to one across y, so its kind changes with
    // acrossX; Ez and Hz are tangential to both walls.
    switch (code) {
        case fdmEX:
        case fdmHY:
            return acrossX ? fdmMAGWALL : fdmMETAL;
        case fdmEY:
        case fdmHX:
            return acrossX ? fdmMETAL : fdmMAGWALL;
        case fdmEZ:
            return fdmMETAL;
        case fdmHZ:
            return fdmMAGWALL;
        default:
            return 0;
    }
}

// Sets the ghost line of one side: 0 on the component's vanishing kind, the
// opposite inner line on a periodic side, the adjacent inner line otherwise.
template <class T>
void fdmApplyRule(const fdmMesh& m, Array2d<fdmField6<T>>& fields, const fdmFieldBox& b, int code, int side)
{
    if (code < 1 || code > 6) return;
    const int c = code - 1;
    fdmField6<T>* const* F = fields;
    const bool acrossX = side == fdmSideLeft || side == fdmSideRight;
    const int kind = side == fdmSideLeft     ? m.bcLeft
                     : side == fdmSideRight  ? m.bcRight
                     : side == fdmSideBottom ? m.bcBottom
                                             : m.bcTop;
    const bool zero = kind == fdmVanishingKind(code, acrossX);
    const bool periodic = kind == fdmPERIODIC;
    if (acrossX) {
        const bool left = side == fdmSideLeft;
        const int g = left ? b.u : b.last;
        const int s = periodic ? (left ? b.last - 1 : b.u + 1) : (left ? b.u + 1 : b.last - 1);
        // The loop includes both corners, whose source lies in another side's ghost line. A corner
        // therefore keeps the value of the side applied last.
        for (int j = b.v; j <= b.top; ++j) F[g][j].c[c] = zero ? T(0) : F[s][j].c[c];
    } else {
        const bool bottom = side == fdmSideBottom;
        const int g = bottom ? b.v : b.top;
        const int s = periodic ? (bottom ? b.top - 1 : b.v + 1) : (bottom ? b.v + 1 : b.top - 1);
        for (int i = b.u; i <= b.last; ++i) F[i][g].c[c] = zero ? T(0) : F[i][s].c[c];
    }
}

}  // namespace

// The principal root has a real part of at least 0, which suits a mainly propagating mode. A
// mainly evanescent one is turned to a positive imaginary part instead: a root of 0 - 2i becomes 0
// + 2i.
cplx fdmModeBeta(cplx beta2)
{
    cplx b = std::sqrt(beta2);
    if (std::fabs(b.real()) < std::fabs(b.imag()) && b.imag() < 0) b = -b;
    return b;
}

namespace {

template <class T>
T FieldEx(const fdmMesh& m, fdmVectorViewT<T> vec, int i, int j, int pol)
{
    if (pol != 1 && pol != 3) return T(0);
    return ReadSet(m, vec, i, j, fdmEX, m.x1First, m.x1Last, m.y1First, m.y1Last, 0, m.unknowns1);
}

// Ey follows the Ex block only in a vectorial vector (pol 3); for pol 2 it is the whole vector and
// starts at entry 0.
template <class T>
T FieldEy(const fdmMesh& m, fdmVectorViewT<T> vec, int i, int j, int pol)
{
    if (pol != 2 && pol != 3) return T(0);
    const int64_t offset = pol == 3 ? m.unknowns1 : 0;
    return ReadSet(m, vec, i, j, fdmEY, m.x2First, m.x2Last, m.y2First, m.y2Last, offset, m.unknowns2);
}

// The permittivity the build uses: its real part in the real build, the
// whole value (loss and gain) in the complex one.
inline double EpsOf(const cplx& e, double*) { return e.real(); }
// The unnamed pointer is never read; its type alone selects the overload.
inline cplx EpsOf(const cplx& e, cplx*) { return e; }
inline bool Finite(double v) { return std::isfinite(v); }
inline bool Finite(const cplx& v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

}  // namespace

// Single-node access without building the arrays; indices outside the component's set are allowed
// and follow the side conditions.
double fdmFieldEx(const fdmMesh& m, fdmVectorView vec, int i, int j, int pol) { return FieldEx(m, vec, i, j, pol); }
double fdmFieldEy(const fdmMesh& m, fdmVectorView vec, int i, int j, int pol) { return FieldEy(m, vec, i, j, pol); }
cplx fdmFieldEx(const fdmMesh& m, fdmVectorViewC vec, int i, int j, int pol) { return FieldEx(m, vec, i, j, pol); }
cplx fdmFieldEy(const fdmMesh& m, fdmVectorViewC vec, int i, int j, int pol) { return FieldEy(m, vec, i, j, pol); }

// The box spans both point sets plus one ghost line on each side: x sets 1..10 and 0..10 give u =
// -1 and last = 11.
fdmFieldBox fdmFieldBounds(const fdmMesh& m)
{
    fdmFieldBox b;
    b.u = std::min(m.x1First, m.x2First) - 1;
    b.last = std::max(m.x1Last, m.x2Last) + 1;
    b.v = std::min(m.y1First, m.y2First) - 1;
    b.top = std::max(m.y1Last, m.y2Last) + 1;
    return b;
}

namespace {

template <class T>
bool BuildFields(const fdmMesh& m, fdmVectorViewT<T> vec, cplx beta2, double lambda, int pol,
                 Array2d<fdmField6<T>>& fields)
{
    constexpr bool kComplex = !std::is_same<T, double>::value;
    // Released before the first check, so no early return leaves a previous mode's fields behind.
    fields.unalloc();
    Error& err = zrerr();
    if (!std::isfinite(lambda) || !(lambda > 0)) {
        err.set("FDM fields: bad wavelength\n");
        return false;
    }
    if (pol < 1 || pol > 3) {
        err.set("FDM fields: unknown polarisation %d\n", pol);
        return false;
    }
    const double absBeta = std::sqrt(std::abs(beta2));
    // Hx and Hy are divided by this value, so zero or a non-finite number is refused before
    // allocation.
    if (!std::isfinite(absBeta) || !(absBeta > 0)) {
        err.set("FDM fields: the mode has no propagation constant\n");
        return false;
    }
    const fdmFieldBox b = fdmFieldBounds(m);
    // The box needs at least one line between its ghost lines, and the permittivity array must
    // cover the ring too, since the H and Ez loops read it on ghost lines.
    if (!m.setUp || !(m.dx > 0) || !(m.dy > 0) || b.last - b.u < 2 || b.top - b.v < 2 || b.u < m.eps.get_lbd1() ||
        b.last > m.eps.get_ubd1() || b.v < m.eps.get_lbd2() || b.top > m.eps.get_ubd2()) {
        ZRCODEERROR("FDM fields: the grid is not set up");
        return false;
    }
    try {
        fields.alloc(b.u, b.last, b.v, b.top);
    } catch (const std::bad_alloc&) {
        fields.unalloc();
        zrOutOfMemory(&err, "Out of memory\n");
        return false;
    }
    fdmField6<T>* const* F = fields;
    const fdmEpsilon* const* E = m.eps;
    T* const tag = nullptr;
    // Stretch factors of the complex build inside PMLs (half-step index);
    // the real build has none, so its PMLs are plain material.
    const bool stretched = kComplex && m.pmlAny;
    // Even h is a node and odd h the midpoint after it: differences from i to i + 1 use 2 * i + 1,
    // those from i - 1 to i use 2 * i. Outside the table the factor is 1.
    auto sx = [&](int h) -> T {
        if (!stretched || !m.stretchX.alloced() || h < m.stretchX.get_lbd() || h > m.stretchX.get_ubd()) return T(1);
        return T(EpsOf(m.stretchX[h], tag));
    };
    auto sy = [&](int h) -> T {
        if (!stretched || !m.stretchY.alloced() || h < m.stretchY.get_lbd() || h > m.stretchY.get_ubd()) return T(1);
        return T(EpsOf(m.stretchY[h], tag));
    };
    const double k0 = 2 * M_PI / lambda, dx = m.dx, dy = m.dy;
    const bool bent = m.hCurv != 0;
    // Squared bend factor u, which is 1 at mid-width: a curvature of 0.01 at 5 units beyond the
    // middle gives 1.05 * 1.05 = 1.1025. The type selects which set's x positions are used.
    auto g2 = [&](int i, int type) {
        if (!bent) return 1.0;
        const double g = 1 + m.hCurv * (m.XPos(i, type) - m.width / 2);
        return g * g;
    };
    auto rules = [&](int code, std::initializer_list<int> order) {
        for (int s : order) fdmApplyRule(m, fields, b, code, s);
    };
    // Polled once per column. The error record counts as well as an abort, so an error pending
    // from before the call ends the build at the first column.
    auto stop = [&]() {
        if (CheckAbort() == 0 && int(zrerr()) == 0) return false;
        fields.unalloc();
        return true;
    };
    // Transverse E from the vector.
    for (int i = b.u + 1; i <= b.last - 1; ++i) {
        if (stop()) return false;
        for (int j = b.v + 1; j <= b.top - 1; ++j) {
            // The box covers both sets, so an inner node can still lie outside one of them; the
            // reader then applies the side condition.
            F[i][j].ex() = FieldEx(m, vec, i, j, pol);
            F[i][j].ey() = FieldEy(m, vec, i, j, pol);
        }
    }
    rules(fdmEX, {fdmSideLeft, fdmSideRight, fdmSideTop, fdmSideBottom});
    rules(fdmEY, {fdmSideLeft, fdmSideRight, fdmSideTop, fdmSideBottom});
    // i Hz from Faraday's law.
    const double cz = 1 / (fdmZ0 * k0);
    // Forward differences need i + 1 and j + 1, so the last column and row are left to the side
    // rules.
    for (int i = b.u; i <= b.last - 1; ++i) {
        if (stop()) return false;
        for (int j = b.v; j <= b.top - 1; ++j)
            F[i][j].hz() = cz * ((F[i + 1][j].ey() - F[i][j].ey()) / (sx(2 * i + 1) * dx) -
                                 (F[i][j + 1].ex() - F[i][j].ex()) / (sy(2 * j + 1) * dy));
    }
    rules(fdmHZ, {fdmSideTop, fdmSideBottom, fdmSideRight, fdmSideLeft});
    // Transverse H (times u) from the transverse parts of Ampere's law.
    const double ch = k0 / fdmZ0;
    // The backward difference reads Hz at i - 1, so column b.u comes from the rules; Hy below does
    // the same with row b.v.
    for (int i = b.u + 1; i <= b.last; ++i) {
        if (stop()) return false;
        const double w = g2(i, 2);
        for (int j = b.v; j <= b.top; ++j)
            F[i][j].hx() = (-ch * EpsOf(E[i][j].epsY, tag) * w * F[i][j].ey() -
                            (F[i][j].hz() - F[i - 1][j].hz()) / (sx(2 * i) * dx)) /
                           absBeta;
    }
    rules(fdmHX, {fdmSideBottom, fdmSideTop, fdmSideLeft, fdmSideRight});
    for (int i = b.u; i <= b.last; ++i) {
        if (stop()) return false;
        const double w = g2(i, 1);
        for (int j = b.v + 1; j <= b.top; ++j)
            F[i][j].hy() = (ch * EpsOf(E[i][j].epsX, tag) * w * F[i][j].ex() -
                            (F[i][j].hz() - F[i][j - 1].hz()) / (sy(2 * j) * dy)) /
                           absBeta;
    }
    rules(fdmHY, {fdmSideBottom, fdmSideTop, fdmSideLeft, fdmSideRight});
    // i Ez (times u) from the longitudinal part of Ampere's law.
    for (int i = b.u + 1; i <= b.last; ++i) {
        if (stop()) return false;
        const double w = g2(i, 2);
        for (int j = b.v + 1; j <= b.top; ++j) {
            const T ez = EpsOf(E[i][j].epsZ, tag) * w;
            const T curl = (F[i][j].hy() - F[i - 1][j].hy()) / (sx(2 * i) * dx) -
                           (F[i][j].hx() - F[i][j - 1].hx()) / (sy(2 * j) * dy);
            // A zero permittivity would divide by zero, so Ez is set to 0 there.
            F[i][j].ez() = ez != T(0) ? -(fdmZ0 / (k0 * ez)) * curl : T(0);
        }
    }
    rules(fdmEZ, {fdmSideBottom, fdmSideLeft, fdmSideTop, fdmSideRight});
    for (int i = b.u; i <= b.last; ++i)
        for (int j = b.v; j <= b.top; ++j) {
            const fdmField6<T>& f = F[i][j];
            // A NaN or infinity in one component makes the sum non-finite, so one test covers all
            // six; ghost nodes are included.
            if (!Finite(f.ex() + f.ey() + f.ez() + f.hx() + f.hy() + f.hz())) {
                fields.unalloc();
                err.set("FDM fields: non-finite field value at node (%d, %d)\n", i, j);
                return false;
            }
        }
    // Catches an error recorded after the last poll, such as during the final column.
    if (int(err) != 0) {
        fields.unalloc();
        return false;
    }
    return true;
}

}  // namespace

bool fdmBuildFields(const fdmMesh& m, fdmVectorView vec, cplx beta2, double lambda, int pol, fdmFieldArrays& fields)
{
    return BuildFields(m, vec, beta2, lambda, pol, fields);
}

bool fdmBuildFields(const fdmMesh& m, fdmVectorViewC vec, cplx beta2, double lambda, int pol, fdmFieldArraysC& fields)
{
    return BuildFields(m, vec, beta2, lambda, pol, fields);
}
