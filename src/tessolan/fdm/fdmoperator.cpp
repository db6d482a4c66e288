/*
 * Assembles the sparse matrix A whose eigenvalues are beta^2 for a one-dimensional,
 * single-component or full-vector grid, with a matrix B that acts as the identity on the same
 * pattern. fdmBuildOperator checks the request, weighs it against a memory budget and hands a
 * Builder to one of three routines. Those walk the unknowns in increasing order and add k0^2 eps,
 * the second differences and, for the vector case, the coupling of the two components. The Builder
 * merges each row when the next begins, and Finish moves the result out. Failures travel on the
 * thread's error record or as exceptions caught in fdmBuildOperator.
 */
#include "tessolan/fdm/fdmoperator.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "tessolan/fdm/fdmmessages.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"

using cplx = std::complex<double>;

namespace {

// The permittivity a build works with: the real build solves the lossless
// guide of the samples' real parts, so every coefficient derived from a
// sample (a reciprocal, a decay constant) is derived from its real part;
// the real part of the reciprocal of a lossy sample would be another guide.
template <class T>
cplx BuildEps(const cplx& eps);
template <>
cplx BuildEps<double>(const cplx& eps)
{
    return cplx(eps.real(), 0.0);
}
template <>
cplx BuildEps<cplx>(const cplx& eps)
{
    return eps;
}

// 1 / (eps b^2) of the build's permittivity; a zero (a permittivity of 0 or
// a bend centre in the window) gives NaN without a division, so that the
// refusal of the non-finite operator leaves no raised flag for the next
// calculation.
template <class T>
cplx InverseBent(const cplx& sample, double b)
{
    const cplx eps = BuildEps<T>(sample);
    if (eps == cplx(0) || b == 0) return {std::numeric_limits<double>::quiet_NaN(), 0};
    // The bend factor enters squared: eps 4 with b = 0.5 gives 1 / (4 * 0.25) = 1.
    return (1.0 / eps) / b / b;
}

std::atomic<int64_t> gBudget{0};

// Brings a complex coefficient into the build's arithmetic. The real build drops the imaginary
// part, and that holds for the PML stretch factors too.
template <class T>
T Cv(const cplx& c);
template <>
double Cv<double>(const cplx& c)
{
    return c.real();
}
template <>
cplx Cv<cplx>(const cplx& c)
{
    return c;
}

template <class T>
bool Finite(const T& v);
template <>
bool Finite<double>(const double& v)
{
    return std::isfinite(v);
}
template <>
bool Finite<cplx>(const cplx& v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// One side of a line: its kind, whether its PML applies, its impedance constant.
struct Side {
    int kind = fdmMETAL;
    bool pml = false;
    // Stays 0 for side kinds other than fdmIMPEDANCE.
    double z = 0;
};

// A line of unknowns along one direction through the current unknown.
struct Line {
    int m, first, last;  // index along the line
    int64_t u;           // equation (0-based global unknown)
    // The y index runs fastest, so in two dimensions this is 1 along y and the height of one
    // column along x.
    int64_t o;           // offset between neighbours along the line
    double d;            // step
    Side lo, hi;
    // Distance from the first to the last unknown of the line: indices 0 to 4 with o = 7 give 28.
    // Periodic rows add it at the low end and subtract it at the high end.
    int64_t wrap() const { return int64_t(last - first) * o; }
};

// p must lie strictly between -1 and 1: 0.6 gives 0.6 / 0.8 = 0.75. At or beyond the limits the
// result is not finite, which Flush notices in the row that uses it.
double ImpedanceConstant(double p) { return p / std::sqrt(1 - p * p); }

template <class T>
class Builder {
public:
    Builder(fdmMesh& mesh_, double lambda, cplx shift_) : mesh(mesh_), shift(shift_)
    {
        k0 = 2 * M_PI / lambda;
        k02 = (2 * M_PI / lambda) * 2 * M_PI / lambda;
    }

    // A reference, because BuildVector raises betaSqMax in the caller's mesh.
    fdmMesh& mesh;
    cplx shift;
    double k0, k02;
    int64_t n = 0;
    // Equations arrive in increasing order; each is gathered in a small
    // buffer and appended to compressed rows when the next one starts.
    std::vector<std::pair<int64_t, T>> row;
    // The equation being gathered in row; all equations before it are closed in rs, ci and va and
    // cannot be added to again.
    int64_t cur = 0;
    std::vector<int64_t> rs{0}, ci;
    std::vector<T> va;
    std::vector<int32_t> px, py;  // half-step places, when the build gives them
    bool nonFinite = false;

    void add(int64_t eq, int64_t unk, const T& v)
    {
        // Zeros are dropped before the equation number is looked at. A row that receives nothing
        // but zeros still gets its diagonal, because a later Flush closes it.
        if (fdmIsZero(v)) return;
        if (eq != cur) Flush(eq);
        // The same unknown may be added several times for one equation; Flush sums the repeats, so
        // the stencil routines need not know of each other.
        row.emplace_back(unk, v);
    }

    // Closes the rows before equation upto; every row keeps its diagonal.
    void Flush(int64_t upto)
    {
        if (upto < cur) throw fdmSparseFull();  // equations out of order: a builder fault
        // Also closes rows that got no entries: with cur 3 and upto 6, row 3 is written from the
        // buffer, and rows 4 and 5 get a lone zero diagonal.
        while (cur < upto) {
            std::sort(row.begin(), row.end(), [](const std::pair<int64_t, T>& a, const std::pair<int64_t, T>& b2) {
                return a.first < b2.first;
            });
            bool diag = false;
            // Sums runs of equal columns: (5, 1), (5, -3), (7, 2) become -2 in column 5 and 2 in
            // column 7.
            for (size_t k = 0; k < row.size();) {
                const int64_t c = row[k].first;
                T v = row[k].second;
                size_t e = k + 1;
                for (; e < row.size() && row[e].first == c; ++e) v += row[e].second;
                k = e;
                // Just a flag, so assembly runs on and Finish refuses the operator at the end.
                if (!Finite(v)) nonFinite = true;
                // The first column past the diagonal has come up without a diagonal entry, so a
                // zero is put in now to keep the columns ascending: columns 2 and 6 of row 4 are
                // stored as 2, 4, 6.
                if (!diag && c > cur) {
                    ci.push_back(cur);
                    va.push_back(T(0));
                    diag = true;
                }
                // A sum that cancels to zero is dropped off the diagonal but kept on it. B takes
                // its ones from the stored diagonals, so a missing one would leave that row of B
                // without its 1.
                if (c == cur)
                    diag = true;
                else if (fdmIsZero(v))
                    continue;
                ci.push_back(c);
                va.push_back(v);
            }
            // Reached with diag false when the row is empty or all its columns lie before the
            // diagonal.
            if (!diag) {
                ci.push_back(cur);
                va.push_back(T(0));
            }
            rs.push_back(int64_t(ci.size()));
            row.clear();
            ++cur;
        }
    }

    // Square root of shift - k0^2 eps (principal), in the build's arithmetic
    // and of the build's permittivity.
    T Root(const cplx& eps) const { return Cv<T>(std::sqrt(shift - k02 * BuildEps<T>(eps))); }

    // Second difference without permittivity weights; the unknown sits at
    // half-step index hn, its faces at hn - 1 and hn + 1.  fm and fp weight
    // the two faces of interior rows, F the transparent rows.
    template <class S>
    void Plain(const Line& L, const S& s, int hn, T fm, T fp, T F, const cplx& epsT)
    {
        const double d2 = L.d * L.d;
        // A line of one unknown has no neighbours, and the offsets would point into another line
        // or outside the matrix, so at() drops them. Such a row counts as the low end, and L.lo
        // alone sets its boundary.
        const bool single = L.first == L.last;
        const bool low = L.m == L.first, high = !low && L.m == L.last;
        auto at = [&](int64_t off, const T& v) {
            if (!single) add(L.u, L.u + off, v);
        };
        const bool any = mesh.pmlAny;
        if (!low && !high) {
            // Each face divides by the stretch at the unknown times the stretch at that face. With
            // d = 0.5 and no PML the row is -8 on the diagonal and 4 for each neighbour.
            const T Sp = any ? s(hn) * s(hn + 1) : T(1), Sm = any ? s(hn) * s(hn - 1) : T(1);
            add(L.u, L.u, -fm / (d2 * Sm) - fp / (d2 * Sp));
            at(L.o, fp / (d2 * Sp));
            at(-L.o, fm / (d2 * Sm));
            return;
        }
        const Side& sd = low ? L.lo : L.hi;
        // Offset to the neighbour inside the window, so both ends share the code below.
        const int64_t in = low ? L.o : -L.o;
        const bool st = sd.pml;
        const T Sin = st ? s(hn) * s(low ? hn + 1 : hn - 1) : T(1);
        const T Sout = st ? s(hn) * s(low ? hn - 1 : hn + 1) : T(1);
        switch (sd.kind) {
            case fdmMETAL:
                // The value beyond the wall is zero, so both faces stay on the diagonal and the
                // outer neighbour disappears: -8 and 4 for d = 0.5 without PML.
                add(L.u, L.u, -T(1) / (d2 * Sout) - T(1) / (d2 * Sin));
                at(in, T(1) / (d2 * Sin));
                break;
            case fdmMAGWALL:
                // The outer face carries no flux, so just the inner difference remains: -4 and 4
                // for d = 0.5 without PML.
                add(L.u, L.u, -T(1) / (d2 * Sin));
                at(in, T(1) / (d2 * Sin));
                break;
            case fdmPERIODIC:
                add(L.u, L.u, T(-2 / d2));
                at(in, T(1 / d2));
                // The neighbour beyond this end is the unknown at the other end. In a line of two
                // unknowns both offsets reach the same column, and Flush adds them. No stretch
                // factors are applied here.
                at(low ? L.wrap() : -L.wrap(), T(1 / d2));
                break;
            case fdmTRANSPARENT: {
                // G is the outside decay constant times the step. It is taken at shift in place of
                // the unknown beta^2, so the row belongs to that shift and a new one needs a new
                // build. With G = 1 and F = 1 the row is -1.5/d2 and 1/d2. In the real build a
                // real shift below k0^2 eps makes Root zero, and this direction then adds nothing
                // to the row.
                const T G = Root(epsT) * L.d;
                const T a = G / (G + T(1));
                add(L.u, L.u, F * a * (-G - T(2)) / d2);
                at(in, F * T(2) * a / d2);
                break;
            }
            case fdmIMPEDANCE: {
                // The value beyond the wall is q / (q + k0) times the edge value. A constant z of
                // 0 gives the metal row, and a very large one approaches the magnetic row.
                const double q = sd.z / L.d;
                add(L.u, L.u, T(-2 / d2 + q / (q + k0) / d2));
                at(in, T(1 / d2));
                break;
            }
            default:
                break;
        }
    }

    // Flux difference (1/eps_z) d(eps E)/ds: the unknown at half index
    // 2m + 1, faces at 2m and 2m + 2.  Q, P along the line; Qi and G are the
    // interior rows' face weights and divisors (bend factors of the vector
    // operator); F weights the transparent rows.
    template <class S, class FQ, class FP, class FQi, class FG>
    void Weighted(const Line& L, const S& s, const FQ& Q, const FP& P, const FQi& Qi, const FG& G, T F,
                  const cplx& epsT, bool highTransparentInner)
    {
        const double d2 = L.d * L.d;
        const int m = L.m;
        const bool single = L.first == L.last;
        const bool low = m == L.first, high = !low && m == L.last;
        auto at = [&](int64_t off, const T& v) {
            if (!single) add(L.u, L.u + off, v);
        };
        const bool any = mesh.pmlAny;
        if (!low && !high) {
            // Each face weight multiplies the difference of eps E across it, so a neighbour's
            // entry uses the neighbour's own P. With Q = 0.25 and P = 4 throughout, the row is -2,
            // 1, 1 over d2; raising P(m + 1) to 8 makes that neighbour's entry 2/d2.
            const T s0 = any ? s(2 * m + 1) : T(1), sm = any ? s(2 * m) : T(1), sp = any ? s(2 * m + 2) : T(1);
            add(L.u, L.u, -(Qi(m) / sm + Qi(m + 1) / sp) * P(m) / (d2 * G(m) * s0));
            at(L.o, Qi(m + 1) * P(m + 1) / (d2 * G(m + 1) * s0 * sp));
            at(-L.o, Qi(m) * P(m - 1) / (d2 * G(m - 1) * s0 * sm));
            return;
        }
        const Side& sd = low ? L.lo : L.hi;
        const bool st = sd.pml;
        const T s0 = st ? s(2 * m + 1) : T(1), sm = st ? s(2 * m) : T(1), sp = st ? s(2 * m + 2) : T(1);
        if (low) {
            switch (sd.kind) {
                // The outer face Q(m) drops out: for the component normal to the wall, metal means
                // no flux through the outer face. This is the reverse of Plain, where the magnetic
                // wall does so.
                case fdmMETAL:
                    add(L.u, L.u, -Q(m + 1) * P(m) / (d2 * s0 * sp));
                    at(L.o, Q(m + 1) * P(m + 1) / (d2 * s0 * sp));
                    break;
                case fdmMAGWALL:
                    // Both faces stay on the diagonal, and the value beyond the wall counts as
                    // zero.
                    add(L.u, L.u, -(Q(m) / sm + Q(m + 1) / sp) * P(m) / (d2 * s0));
                    at(L.o, Q(m + 1) * P(m + 1) / (d2 * s0 * sp));
                    break;
                case fdmPERIODIC:
                    add(L.u, L.u, -(Q(m) + Q(m + 1)) * P(m) / d2);
                    at(L.o, Q(m + 1) * P(m + 1) / d2);
                    // The face before the first unknown joins it to the last one, so the far end's
                    // P is used with this end's Q.
                    at(L.wrap(), Q(m) * P(L.last) / d2);
                    break;
                case fdmTRANSPARENT: {
                    // Reads P(m - 1), one node before the first unknown, as the high end reads P(m
                    // + 1) and Q(m + 1). For this the callers sample one node past the mesh range
                    // on each side.
                    const T g = Root(epsT) * L.d;
                    const T e = g * Q(m) * P(m - 1), a = g / (e + T(1));
                    add(L.u, L.u, F * a * (-e - (Q(m) + Q(m + 1)) * P(m)) / d2);
                    at(L.o, F * a * (Q(m + 1) * P(m + 1) + Q(m) * P(m - 1)) / d2);
                    break;
                }
                case fdmIMPEDANCE:
                    // The terms reduce to -Q(m + 1) P(m) / d2 for the inner face and -Q(m) P(m) k0
                    // z d / d2 for the wall, so z = 0 leaves the metal row without PML.
                    add(L.u, L.u, -(Q(m) + Q(m + 1)) * P(m) / d2 + Q(m) * P(m) * L.d * (1 / L.d - k0 * sd.z) / d2);
                    at(L.o, Q(m + 1) * P(m + 1) / d2);
                    break;
                default:
                    break;
            }
            return;
        }
        switch (sd.kind) {
            case fdmMETAL:
                add(L.u, L.u, -Q(m) * P(m) / (d2 * s0 * sm));
                at(-L.o, Q(m) * P(m - 1) / (d2 * s0 * sm));
                break;
            case fdmMAGWALL:
                add(L.u, L.u, -(Q(m) / sm + Q(m) / sp) * P(m) / (d2 * s0));
                at(-L.o, Q(m) * P(m - 1) / (d2 * s0 * sm));
                break;
            case fdmPERIODIC:
                // The face beyond the last unknown is the one before the first.
                add(L.u, L.u, -(Q(m) + Q(L.first)) * P(m) / d2);
                at(-L.o, Q(m) * P(m - 1) / d2);
                at(-L.wrap(), Q(L.first) * P(L.first) / d2);
                break;
            case fdmTRANSPARENT: {
                const T g = Root(epsT) * L.d;
                const T e = g * Q(m + 1) * P(m + 1), a = g / (e + T(1));
                // The flag decides whether the inner face's weight counts twice or both faces keep
                // their own weights.
                const T inner = highTransparentInner ? T(2) * Q(m) * P(m) : (Q(m) + Q(m + 1)) * P(m);
                add(L.u, L.u, F * a * (-e - inner) / d2);
                at(-L.o, F * a * (Q(m + 1) * P(m + 1) + Q(m) * P(m - 1)) / d2);
                break;
            }
            case fdmIMPEDANCE:
                add(L.u, L.u, T(-2) * Q(m) * P(m) / d2 + Q(m) * P(m) * L.d * (1 / L.d - k0 * sd.z) / d2);
                at(-L.o, Q(m) * P(m - 1) / d2);
                break;
            default:
                break;
        }
    }

    // Moves the rows into A and gives B A's pattern.  False (error set)
    // for a non-finite coefficient.
    bool Finish(SparseMatrix<T>& A, SparseMatrix<T>& B)
    {
        // Closes the remaining rows, the last gathered one included, so nonFinite is complete when
        // it is tested and rs has n + 1 entries.
        Flush(n);
        if (nonFinite) {
            zrerr().set("FDM operator: non-finite coefficient (a zero or non-finite permittivity sample?)\n");
            return false;
        }
        ci.shrink_to_fit();
        va.shrink_to_fit();
        A.unalloc();
        B.unalloc();
        A.ncols = A.nrows = B.ncols = B.nrows = n;
        A.count = A.capacity = B.count = B.capacity = int64_t(ci.size());
        A.compressed = B.compressed = true;
        // B takes copies of the pattern, which must happen before the swaps below move rs and ci
        // into A.
        B.rowStart = rs;
        B.colIndex = ci;
        B.values.resize(ci.size());
        // The off-diagonal 1e-52 vanishes in rounding next to 1, so B acts as the identity, yet it
        // is a stored nonzero that keeps B on the pattern of A.
        for (int64_t r = 0; r < n; ++r)
            for (int64_t k = rs[size_t(r)]; k < rs[size_t(r + 1)]; ++k)
                B.values[size_t(k)] = ci[size_t(k)] == r ? T(1) : T(1e-52);
        A.rowStart.swap(rs);
        A.colIndex.swap(ci);
        A.values.swap(va);
        // The one-dimensional build leaves the places empty, and A then gets none.
        if (px.size() == size_t(n) && py.size() == size_t(n)) {
            A.placeX.swap(px);
            A.placeY.swap(py);
        }
        return true;
    }
};

// Bytes a build of n unknowns with perRow entries and the given node count needs.
int64_t Estimate(int64_t n, int perRow, int64_t nodes, size_t valueBytes)
{
    const int64_t entries = fdmEntryBound(n, perRow);
    if (entries < 0) return -1;
    // Computed in double so that large grids cannot overflow 64-bit integers. With real values
    // this is 24 + 32 = 56 bytes per entry plus 32 per node.
    const double b = double(entries) * double(valueBytes + 16)         // assembly
                     + 2.0 * double(entries) * double(valueBytes + 8)  // A and B
                     + double(nodes) * 4.0 * double(valueBytes);       // sample arrays
    // A total near the limit of int64_t becomes -1, which the caller treats like a request over
    // the budget.
    return b > 9e18 ? -1 : int64_t(b);
}

template <class T>
void Refuse(SparseMatrix<T>& A, SparseMatrix<T>& B, const char* text)
{
    A.unalloc();
    B.unalloc();
    zrerr().set("%s", text);
}

template <class T>
void RefuseForMemory(SparseMatrix<T>& A, SparseMatrix<T>& B)
{
    A.unalloc();
    B.unalloc();
    zrOutOfMemory(nullptr, "Out of memory\n");
}

int Poll(int64_t u)
{
    // The interface is stepped at every 1024th unknown, starting with the first; the calls between
    // just read the record. An error from before the build therefore stops it as well.
    if ((u & 1023) != 0) return int(zrerr());
    if (CheckAbort() != 0) return int(zrerr());
    return int(zrerr());
}

template <class T>
void Build1D(Builder<T>& b, int dimension, int pol)
{
    fdmMesh& m = b.mesh;
    const bool alongX = dimension == 1;
    // A one-dimensional profile is sampled along the middle row or column of the grid: ny = 10
    // takes j = 5.
    const int cx = m.nx / 2, cy = m.ny / 2;
    // True when the field component points along the line. It then jumps where the permittivity
    // does and needs the flux form; the transverse component takes the plain second difference.
    const bool weighted = (alongX && pol == 1) || (!alongX && pol == 2);
    int first, last;
    if (pol == 1) {
        first = alongX ? m.x1First : m.y1First;
        last = alongX ? m.x1Last : m.y1Last;
    } else {
        first = alongX ? m.x2First : m.y2First;
        last = alongX ? m.x2Last : m.y2Last;
    }
    // One extra node at each end, because the stencils read faces and samples beyond the first and
    // last unknown.
    const int lo = alongX ? m.xMin - 1 : m.yMin - 1, hi = alongX ? m.xMax + 1 : m.yMax + 1;
    std::vector<T> e(size_t(hi - lo + 1)), q(size_t(hi - lo + 1));
    std::vector<cplx> raw(size_t(hi - lo + 1));
    for (int k = lo; k <= hi; ++k) {
        const fdmEpsilon& s = alongX ? m.eps[k][cy] : m.eps[cx][k];
        // The bend factor is 1 at the window's centre and linear in x: hCurv = 0.01 and width = 4
        // give 1.02 at x = 4. c1 belongs to the half-step points, c2 to the nodes.
        const double c1 = 1 + m.hCurv * (m.XPos(k, 1) - m.width / 2);
        const double c2 = 1 + m.hCurv * (m.XPos(k, 2) - m.width / 2);
        const cplx ev = pol == 1 ? s.epsX : s.epsY;
        cplx bent = ev;
        // The bend acts along x alone, so a profile along y keeps its unbent permittivity.
        if (alongX) bent = ev * (pol == 1 ? c1 * c1 : c2 * c2);
        // The complex sample is kept beside its converted copy because Root takes a complex
        // permittivity and does its own reduction.
        raw[size_t(k - lo)] = bent;
        e[size_t(k - lo)] = Cv<T>(bent);
        q[size_t(k - lo)] = Cv<T>(InverseBent<T>(s.epsZ, alongX ? c2 : 1.0));
    }
    auto E = [&](int k) { return e[size_t(k - lo)]; };
    auto K = [&](int k) { return q[size_t(k - lo)]; };
    auto one = [](int) { return T(1); };
    const Array1d<cplx>& sc = alongX ? m.stretchX : m.stretchY;
    auto s = [&](int h) { return Cv<T>(sc[h]); };
    Line L;
    L.first = first;
    L.last = last;
    L.o = 1;
    L.d = alongX ? m.dx : m.dy;
    L.lo.kind = alongX ? m.bcLeft : m.bcBottom;
    L.hi.kind = alongX ? m.bcRight : m.bcTop;
    L.lo.pml = alongX ? m.pmlLeft : m.pmlBottom;
    L.hi.pml = alongX ? m.pmlRight : m.pmlTop;
    L.lo.z = L.lo.kind == fdmIMPEDANCE ? ImpedanceConstant(alongX ? m.impedanceLeft : m.impedanceBottom) : 0;
    L.hi.z = L.hi.kind == fdmIMPEDANCE ? ImpedanceConstant(alongX ? m.impedanceRight : m.impedanceTop) : 0;
    for (int i = first; i <= last; ++i) {
        L.m = i;
        L.u = i - first;
        // Leaves the builder half filled; fdmBuildOperator sees the error on the record and does
        // not call Finish.
        if (Poll(L.u)) return;
        b.add(L.u, L.u, T(b.k02) * E(i));
        const cplx epsT = raw[size_t(i - lo)];
        if (weighted)
            b.Weighted(L, s, K, E, K, one, T(1), epsT, false);
        else
            b.Plain(L, s, 2 * i, T(1), T(1), T(1), epsT);
    }
}

template <class T>
struct Samples {
    int x0, y0, ny;
    std::vector<T> data;
    // No range check, so i and j must stay within the sampled window. With x0 = y0 = -1 and ny =
    // 12, at(0, 2) is element 1 * 12 + 3 = 15.
    T& at(int i, int j) { return data[size_t(i - x0) * size_t(ny) + size_t(j - y0)]; }
};

template <class T>
void Build2D(Builder<T>& b, int pol)
{
    fdmMesh& m = b.mesh;
    const int x0 = m.xMin - 1, x1 = m.xMax + 1, y0 = m.yMin - 1, y1 = m.yMax + 1;
    Samples<T> P{x0, y0, y1 - y0 + 1, {}}, Q{x0, y0, y1 - y0 + 1, {}};
    // Sized before the loops because at() writes through an index and does not grow the vector.
    P.data.resize(size_t(x1 - x0 + 1) * size_t(P.ny));
    Q.data.resize(P.data.size());
    for (int i = x0; i <= x1; ++i) {
        const double b1 = 1 + m.hCurv * (m.XPos(i, 1) - m.width / 2);
        const double b2 = 1 + m.hCurv * (m.XPos(i, 2) - m.width / 2);
        for (int j = y0; j <= y1; ++j) {
            const fdmEpsilon& s = m.eps[i][j];
            P.at(i, j) = Cv<T>(pol == 1 ? s.epsX * b1 * b1 : s.epsY * b2 * b2);
            Q.at(i, j) = Cv<T>(InverseBent<T>(s.epsZ, b2));
        }
    }
    auto sx = [&](int h) { return Cv<T>(m.stretchX[h]); };
    auto sy = [&](int h) { return Cv<T>(m.stretchY[h]); };
    const int xf = pol == 1 ? m.x1First : m.x2First, xl = pol == 1 ? m.x1Last : m.x2Last;
    const int yf = pol == 1 ? m.y1First : m.y2First, yl = pol == 1 ? m.y1Last : m.y2Last;
    // Height of one column of unknowns. With xf = 0, yf = 1 and yl = 5 it is 5, and the unknown at
    // i = 2, j = 3 has number 2 * 5 + 2 = 12.
    const int64_t h = yl - yf + 1;
    Side left{m.bcLeft, m.pmlLeft, m.bcLeft == fdmIMPEDANCE ? ImpedanceConstant(m.impedanceLeft) : 0};
    Side right{m.bcRight, m.pmlRight, m.bcRight == fdmIMPEDANCE ? ImpedanceConstant(m.impedanceRight) : 0};
    Side bottom{m.bcBottom, m.pmlBottom, m.bcBottom == fdmIMPEDANCE ? ImpedanceConstant(m.impedanceBottom) : 0};
    Side top{m.bcTop, m.pmlTop, m.bcTop == fdmIMPEDANCE ? ImpedanceConstant(m.impedanceTop) : 0};
    auto one = [](int) { return T(1); };
    b.px.reserve(size_t(b.n));
    b.py.reserve(size_t(b.n));
    for (int i = xf; i <= xl; ++i)
        for (int j = yf; j <= yl; ++j) {
            const int64_t u = int64_t(i - xf) * h + (j - yf);
            if (Poll(u)) return;
            // Places in half steps, pushed once per unknown in numbering order: i = 3, j = 4 gives
            // (7, 8) for set 1 and (6, 9) for set 2.
            b.px.push_back(pol == 1 ? 2 * i + 1 : 2 * i);
            b.py.push_back(pol == 1 ? 2 * j : 2 * j + 1);
            b.add(u, u, T(b.k02) * P.at(i, j));
            const fdmEpsilon& raw = m.eps[i][j];
            const double b1 = 1 + m.hCurv * (m.XPos(i, 1) - m.width / 2);
            const double b2 = 1 + m.hCurv * (m.XPos(i, 2) - m.width / 2);
            const cplx bentEps = pol == 1 ? raw.epsX * b1 * b1 : raw.epsY * b2 * b2;
            // Both lines run through the same equation u and differ in offset, h along x and 1
            // along y. The braces fill Line in declaration order, so a new field must not be
            // slipped in between.
            Line X{i, xf, xl, u, h, m.dx, left, right};
            Line Y{j, yf, yl, u, 1, m.dy, bottom, top};
            if (pol == 1) {
                // Set 1 is plain along y and flux-weighted along x; set 2 is the other way round.
                // Both stencils add to the diagonal, so an interior row in a uniform straight
                // guide ends at k0^2 eps - 2/dx^2 - 2/dy^2.
                b.Plain(Y, sy, 2 * j, T(1), T(1), T(1), bentEps);
                auto Qx = [&](int k) { return Q.at(k, j); };
                auto Px = [&](int k) { return P.at(k, j); };
                b.Weighted(X, sx, Qx, Px, Qx, one, T(1), bentEps, false);
            } else {
                b.Plain(X, sx, 2 * i, T(1), T(1), T(1), bentEps);
                auto Qy = [&](int k) { return Q.at(i, k); };
                auto Py = [&](int k) { return P.at(i, k); };
                // The top transparent row takes the inner face twice; its decay
                // constant comes from the bent sample, as every other term's does.
                b.Weighted(Y, sy, Qy, Py, Qy, one, T(1), bentEps, true);
            }
        }
}

template <class T>
void BuildVector(Builder<T>& b)
{
    fdmMesh& m = b.mesh;
    const int x0 = m.xMin - 1, x1 = m.xMax + 1, y0 = m.yMin - 1, y1 = m.yMax + 1;
    const int nyS = y1 - y0 + 1;
    // Two reciprocals are kept: Q includes the bend factor squared and serves the edge rows, while
    // Q0 leaves it out and serves the interior rows, which apply the bend through g1 and g2.
    Samples<T> P1{x0, y0, nyS, {}}, P2{x0, y0, nyS, {}}, Q{x0, y0, nyS, {}}, Q0{x0, y0, nyS, {}};
    const size_t nodes = size_t(x1 - x0 + 1) * size_t(nyS);
    P1.data.resize(nodes);
    P2.data.resize(nodes);
    Q.data.resize(nodes);
    Q0.data.resize(nodes);
    // Below this curvature g1 and g2 are exactly 1 and the curvature term on the Ex diagonal is
    // left out.
    const bool bent = std::fabs(m.hCurv) >= 1e-12;
    std::vector<double> b1v(size_t(x1 - x0 + 1)), b2v(size_t(x1 - x0 + 1));
    // Starts at minus infinity so that the first sample replaces it. The bound derived from it
    // goes into the caller's mesh, where this routine can raise betaSqMax but not lower it.
    double epsMax = -std::numeric_limits<double>::infinity();
    for (int i = x0; i <= x1; ++i) {
        const double b1 = 1 + (m.XPos(i, 1) - m.width / 2) * m.hCurv;
        const double b2 = 1 + (m.XPos(i, 2) - m.width / 2) * m.hCurv;
        b1v[size_t(i - x0)] = b1;
        b2v[size_t(i - x0)] = b2;
        for (int j = y0; j <= y1; ++j) {
            const fdmEpsilon& s = m.eps[i][j];
            const cplx p1 = s.epsX * b1 * b1;
            P1.at(i, j) = Cv<T>(p1);
            P2.at(i, j) = Cv<T>(s.epsY * b2 * b2);
            Q.at(i, j) = Cv<T>(InverseBent<T>(s.epsZ, b2));
            Q0.at(i, j) = Cv<T>(InverseBent<T>(s.epsZ, 1.0));
            epsMax = std::max(epsMax, p1.real());
        }
    }
    // beta^2 cannot exceed k0^2 times the largest permittivity.
    if (b.k02 * epsMax > m.betaSqMax) m.betaSqMax = b.k02 * epsMax;
    auto g1 = [&](int i) { return T(bent ? b1v[size_t(i - x0)] : 1.0); };
    auto g2 = [&](int i) { return T(bent ? b2v[size_t(i - x0)] : 1.0); };
    auto sx = [&](int h) { return Cv<T>(m.stretchX[h]); };
    auto sy = [&](int h) { return Cv<T>(m.stretchY[h]); };
    Side left{m.bcLeft, m.pmlLeft, m.bcLeft == fdmIMPEDANCE ? ImpedanceConstant(m.impedanceLeft) : 0};
    Side right{m.bcRight, m.pmlRight, m.bcRight == fdmIMPEDANCE ? ImpedanceConstant(m.impedanceRight) : 0};
    Side bottom{m.bcBottom, m.pmlBottom, m.bcBottom == fdmIMPEDANCE ? ImpedanceConstant(m.impedanceBottom) : 0};
    Side top{m.bcTop, m.pmlTop, m.bcTop == fdmIMPEDANCE ? ImpedanceConstant(m.impedanceTop) : 0};
    const int64_t ny1 = m.ny1, ny2 = m.ny2, n1 = m.unknowns1;
    // Absent unknowns give -1 and put() skips them, so the coupling code can name all four
    // neighbours without testing the ranges first.
    auto U = [&](int i, int j) -> int64_t {  // Ex unknown, -1 when absent
        if (i < m.x1First || i > m.x1Last || j < m.y1First || j > m.y1Last) return -1;
        return int64_t(i - m.x1First) * ny1 + (j - m.y1First);
    };
    // Numbered after all Ex unknowns. Together with the order of the two loops at the end, this
    // makes the equations arrive in increasing order, as Flush demands.
    auto V = [&](int i, int j) -> int64_t {  // Ey unknown (offset by n1), -1 when absent
        if (i < m.x2First || i > m.x2Last || j < m.y2First || j > m.y2Last) return -1;
        return n1 + int64_t(i - m.x2First) * ny2 + (j - m.y2First);
    };
    auto one = [](int) { return T(1); };
    int64_t polled = 0;
    auto rhoTransparent = [&](const cplx& eps, double h) {
        const T k = b.Root(eps);
        // Ratio of a decaying field at two points a step h apart, close to exp(-h k): for h k =
        // 0.2 it is 1.8 / 2.2 = 0.818 against 0.819.
        return (T(2) - h * k) / (h * k + T(2));
    };
    // The same ratio for an impedance wall: 0 for z = 0, and one half when z / h equals k0.
    auto rhoImpedance = [&](double z, double h) { return T((z / h) / (z / h + b.k0)); };
    // Ex equations: the Ey unknowns at the corners of the cell.
    auto coupleEx = [&](int i, int j) {
        const int64_t u = U(i, j);
        const bool xl = i == m.x1First, xh = i == m.x1Last, yl = j == m.y1First, yh = j == m.y1Last;
        const T pS = T(m.dx * m.dy);
        auto put = [&](int64_t target, const T& val) {
            if (target >= 0) b.add(u, target, val);
        };
        // Edge rows whose side kind is not listed here also take the general form; corners without
        // an unknown fall out in put().
        const bool interior =
            !((xl && (m.bcLeft == fdmMETAL || m.bcLeft == fdmTRANSPARENT || m.bcLeft == fdmIMPEDANCE)) ||
              (xh && (m.bcRight == fdmIMPEDANCE || m.bcRight == fdmTRANSPARENT || m.bcRight == fdmMETAL ||
                      m.bcRight == fdmPERIODIC)) ||
              (yl && (m.bcBottom == fdmMAGWALL || m.bcBottom == fdmPERIODIC)) || (yh && m.bcTop == fdmMAGWALL));
        if (interior) {
            const T S = m.pmlAny ? sx(2 * i + 1) * sy(2 * j) : T(1);
            // The bracket in each entry below is zero in a straight guide of uniform permittivity,
            // so the components couple where the material changes or the guide bends. With epsY =
            // 2.25 beside epsZ = 4 it is 0.5625 - 1 = -0.4375.
            const T D = pS * S, p = g1(i) * g1(i);
            const T wE = Q0.at(i + 1, j), wW = Q0.at(i, j);
            // The four corners carry the signs +, -, -, + of a mixed second difference in x and y,
            // hence the divisor dx dy.
            put(V(i + 1, j), (wE * P2.at(i + 1, j) - p) / D);
            put(V(i + 1, j - 1), -(wE * P2.at(i + 1, j - 1) - p) / D);
            put(V(i, j), -(wW * P2.at(i, j) - p) / D);
            put(V(i, j - 1), (wW * P2.at(i, j - 1) - p) / D);
            return;
        }
        // Edge rows apply the stretch when their own side has a PML, whereas interior rows go by
        // pmlAny.
        auto Sby = [&](bool flag) { return flag ? sx(2 * i + 1) * sy(2 * j) : T(1); };
        const T wE = Q.at(i + 1, j), wW = Q.at(i, j);
        // Pair coefficients with p = 1.
        auto east = [&](const T& D, int ie, const T& w) {
            return std::make_pair((w * P2.at(ie, j) - T(1)) / D, -(w * P2.at(ie, j - 1) - T(1)) / D);
        };
        auto west = [&](const T& D) {
            return std::make_pair(-(wW * P2.at(i, j) - T(1)) / D, (wW * P2.at(i, j - 1) - T(1)) / D);
        };
        // The first matching branch wins, and the x sides are tested before the y sides. A corner
        // cell with a metal left wall and a magnetic bottom wall therefore takes the left wall's
        // form.
        if (xl && m.bcLeft == fdmMETAL) {
            const auto e = east(pS * Sby(m.pmlLeft), i + 1, wE);
            put(V(i + 1, j), e.first);
            put(V(i + 1, j - 1), e.second);
        } else if (xl && (m.bcLeft == fdmTRANSPARENT || m.bcLeft == fdmIMPEDANCE)) {
            // The west corners lie beyond the edge. Their values are taken as rho times the east
            // ones, so their coefficients are folded onto the east unknowns. epsY is used because
            // the folded field is Ey.
            const T rho =
                m.bcLeft == fdmTRANSPARENT ? rhoTransparent(m.eps[i][j].epsY, m.dx) : rhoImpedance(left.z, m.dx);
            const auto e = east(pS, i + 1, wE);
            const auto w = west(pS);
            put(V(i + 1, j), e.first + rho * w.first);
            put(V(i + 1, j - 1), e.second + rho * w.second);
        } else if (xh && (m.bcRight == fdmTRANSPARENT || m.bcRight == fdmIMPEDANCE)) {
            const T rho =
                m.bcRight == fdmTRANSPARENT ? rhoTransparent(m.eps[i][j].epsY, m.dx) : rhoImpedance(right.z, m.dx);
            const auto e = east(pS, i + 1, wE);
            const auto w = west(pS);
            put(V(i, j), w.first + rho * e.first);
            put(V(i, j - 1), w.second + rho * e.second);
        } else if (xh && m.bcRight == fdmMETAL) {
            const auto w = west(pS * Sby(m.pmlRight));
            put(V(i, j), w.first);
            put(V(i, j - 1), w.second);
        } else if (xh && m.bcRight == fdmPERIODIC) {
            const auto w = west(pS);
            put(V(i, j), w.first);
            put(V(i, j - 1), w.second);
            // The east corners are the first Ey column, and their weight is sampled there as well.
            const int f = m.x2First;
            const auto e = east(pS, f, Q.at(f, j));
            put(V(f, j), e.first);
            put(V(f, j - 1), e.second);
        } else if (yl && m.bcBottom == fdmMAGWALL) {
            const T D = pS * Sby(m.pmlBottom);
            put(V(i, j), -(wW * P2.at(i, j) - T(1)) / D);
            put(V(i + 1, j), (wE * P2.at(i + 1, j) - T(1)) / D);
        } else if (yh && m.bcTop == fdmMAGWALL) {
            const T D = pS * Sby(m.pmlTop);
            put(V(i, j - 1), (wW * P2.at(i, j - 1) - T(1)) / D);
            put(V(i + 1, j - 1), -(wE * P2.at(i + 1, j - 1) - T(1)) / D);
        } else {  // periodic bottom: the lower corners on the last Ey row
            const int yl2 = m.y2Last;
            put(V(i, j), -(wW * P2.at(i, j) - T(1)) / pS);
            put(V(i + 1, j), (wE * P2.at(i + 1, j) - T(1)) / pS);
            put(V(i, yl2), (wW * P2.at(i, yl2) - T(1)) / pS);
            put(V(i + 1, yl2), -(wE * P2.at(i + 1, yl2) - T(1)) / pS);
        }
    };
    // Ey equations: the Ex unknowns around the point.
    auto coupleEy = [&](int i, int j) {
        // Same scheme as coupleEx with the axes exchanged; the neighbours are the Ex unknowns at i
        // - 1 and i, on rows j and j + 1.
        const int64_t v = V(i, j);
        const bool xl = i == m.x2First, xh = i == m.x2Last, yl = j == m.y2First, yh = j == m.y2Last;
        const T pS = T(m.dx * m.dy);
        auto put = [&](int64_t target, const T& val) {
            if (target >= 0) b.add(v, target, val);
        };
        const bool interior =
            !((yl && (m.bcBottom == fdmMETAL || m.bcBottom == fdmTRANSPARENT || m.bcBottom == fdmIMPEDANCE)) ||
              (yh && (m.bcTop == fdmMETAL || m.bcTop == fdmTRANSPARENT || m.bcTop == fdmIMPEDANCE ||
                      m.bcTop == fdmPERIODIC)) ||
              (xl && (m.bcLeft == fdmMAGWALL || m.bcLeft == fdmPERIODIC)) || (xh && m.bcRight == fdmMAGWALL));
        if (interior) {
            const T S = m.pmlAny ? sx(2 * i) * sy(2 * j + 1) : T(1);
            const T D = pS * S;
            // Each column is divided by its own g1, in step with the divisor that Weighted applies
            // to the Ex unknowns. With g1 = g2 = 1 the four entries equal the south and north
            // pairs defined below.
            put(U(i, j), g2(i) * (g1(i) - P1.at(i, j) * Q0.at(i, j) / g1(i)) / D);
            put(U(i, j + 1), -g2(i) * (g1(i) - P1.at(i, j + 1) * Q0.at(i, j + 1) / g1(i)) / D);
            put(U(i - 1, j), -g2(i) * (g1(i - 1) - P1.at(i - 1, j) * Q0.at(i, j) / g1(i - 1)) / D);
            put(U(i - 1, j + 1), g2(i) * (g1(i - 1) - P1.at(i - 1, j + 1) * Q0.at(i, j + 1) / g1(i - 1)) / D);
            return;
        }
        auto Sby = [&](bool flag) { return flag ? sx(2 * i) * sy(2 * j + 1) : T(1); };
        const T wN = Q.at(i, j + 1), wS = Q.at(i, j);
        auto north = [&](const T& D, int jn, const T& w) {
            return std::make_pair((w * P1.at(i, jn) - T(1)) / D, -(w * P1.at(i - 1, jn) - T(1)) / D);
        };
        auto south = [&](const T& D) {
            return std::make_pair(-(wS * P1.at(i, j) - T(1)) / D, (wS * P1.at(i - 1, j) - T(1)) / D);
        };
        // Scales the transparent rows alone; impedance rows use 1 in its place.
        const T G = g1(i) * g1(i);
        // Here the y sides are tested before the x sides, the reverse of coupleEx.
        if (yl && m.bcBottom == fdmMETAL) {
            const auto n = north(pS * Sby(m.pmlBottom), j + 1, wN);
            put(U(i, j + 1), n.first);
            put(U(i - 1, j + 1), n.second);
        } else if (yh && m.bcTop == fdmMETAL) {
            const auto s = south(pS * Sby(m.pmlTop));
            put(U(i, j), s.first);
            put(U(i - 1, j), s.second);
        } else if (yl && (m.bcBottom == fdmTRANSPARENT || m.bcBottom == fdmIMPEDANCE)) {
            const bool tr = m.bcBottom == fdmTRANSPARENT;
            // The Ex values beyond the wall are taken as rho times those on the inner row, so the
            // outer pair is folded onto the inner unknowns.
            const T rho = tr ? rhoTransparent(m.eps[i][j].epsX, m.dy) : rhoImpedance(bottom.z, m.dy);
            const T f = tr ? G : T(1);
            const auto n = north(pS, j + 1, wN);
            const auto s = south(pS);
            put(U(i, j + 1), f * (n.first + rho * s.first));
            put(U(i - 1, j + 1), f * (n.second + rho * s.second));
        } else if (yh && (m.bcTop == fdmTRANSPARENT || m.bcTop == fdmIMPEDANCE)) {
            const bool tr = m.bcTop == fdmTRANSPARENT;
            const T rho = tr ? rhoTransparent(m.eps[i][j].epsX, m.dy) : rhoImpedance(top.z, m.dy);
            const T f = tr ? G : T(1);
            const auto n = north(pS, j + 1, wN);
            const auto s = south(pS);
            put(U(i, j), f * (s.first + rho * n.first));
            put(U(i - 1, j), f * (s.second + rho * n.second));
        } else if (yh && m.bcTop == fdmPERIODIC) {
            const auto s = south(pS);
            put(U(i, j), s.first);
            put(U(i - 1, j), s.second);
            // The row above the top edge is the first Ex row, so both the targets and the weight
            // are taken from there.
            const int f = m.y1First;
            const auto n = north(pS, f, Q.at(i, f));
            put(U(i, f), n.first);
            put(U(i - 1, f), n.second);
        } else if (xl && m.bcLeft == fdmMAGWALL) {
            const T D = pS * Sby(m.pmlLeft);
            put(U(i, j), -(wS * P1.at(i, j) - T(1)) / D);
            put(U(i, j + 1), (wN * P1.at(i, j + 1) - T(1)) / D);
        } else if (xl && m.bcLeft == fdmPERIODIC) {
            // The column to the left of the first one is the last Ex column.
            const int xl1 = m.x1Last;
            put(U(i, j), -(wS * P1.at(i, j) - T(1)) / pS);
            put(U(i, j + 1), (wN * P1.at(i, j + 1) - T(1)) / pS);
            put(U(xl1, j), (wS * P1.at(xl1, j) - T(1)) / pS);
            put(U(xl1, j + 1), -(wN * P1.at(xl1, j + 1) - T(1)) / pS);
        } else {  // magnetic right wall
            const T D = pS * Sby(m.pmlRight);
            put(U(i - 1, j), (wS * P1.at(i - 1, j) - T(1)) / D);
            put(U(i - 1, j + 1), -(wN * P1.at(i - 1, j + 1) - T(1)) / D);
        }
    };
    // Ex equations.
    b.px.reserve(size_t(b.n));
    b.py.reserve(size_t(b.n));
    for (int i = m.x1First; i <= m.x1Last; ++i)
        for (int j = m.y1First; j <= m.y1Last; ++j) {
            const int64_t u = U(i, j);
            if (Poll(polled++)) return;
            b.px.push_back(2 * i + 1);
            b.py.push_back(2 * j);
            // A bend adds the curvature squared to the Ex diagonal: hCurv = 0.01 contributes 1e-4.
            b.add(u, u, T(b.k02) * P1.at(i, j) + T(bent ? m.hCurv * m.hCurv : 0.0));
            const cplx epsT = m.eps[i][j].epsX;
            const T F = g1(i) * g1(i);
            Line Y{j, m.y1First, m.y1Last, u, 1, m.dy, bottom, top};
            b.Plain(Y, sy, 2 * j, F, F, F, epsT);
            Line X{i, m.x1First, m.x1Last, u, ny1, m.dx, left, right};
            auto Qx = [&](int k) { return Q.at(k, j); };
            auto Px = [&](int k) { return P1.at(k, j); };
            // Interior faces use g2 times the unbent reciprocal, with g1 passed as the divisor.
            // The edge rows in Weighted use Qx instead and do not divide.
            auto Qi = [&](int k) { return g2(k) * Q0.at(k, j); };
            b.Weighted(X, sx, Qx, Px, Qi, g1, F, epsT, false);
            // Impedance walls couple the plain rows to the other component.
            if (j == m.y1First && m.bcBottom == fdmIMPEDANCE) {
                const double zb = bottom.z;
                // Zero when the impedance constant is zero, and add() then drops both terms. The
                // two targets are also corners of coupleEx, so Flush merges the contributions.
                const T c = T((zb / m.dx) / ((zb / m.dy + b.k0) * m.dy * m.dy));
                const int64_t a = V(i, j - 1), e = V(i + 1, j - 1);
                if (a >= 0) b.add(u, a, -c);
                if (e >= 0) b.add(u, e, c);
            } else if (j == m.y1Last && j != m.y1First && m.bcTop == fdmIMPEDANCE) {
                // Skipped when the column has a single row, which belongs to the bottom wall just
                // as a single unknown does in Plain.
                const double zt = top.z;
                const T c = T((zt / m.dx) / ((zt / m.dy + b.k0) * m.dy * m.dy));
                const int64_t a = V(i, j), e = V(i + 1, j);
                if (a >= 0) b.add(u, a, c);
                if (e >= 0) b.add(u, e, -c);
            }
            coupleEx(i, j);
        }
    // Ey equations.
    for (int i = m.x2First; i <= m.x2Last; ++i)
        for (int j = m.y2First; j <= m.y2Last; ++j) {
            const int64_t v = V(i, j);
            if (Poll(polled++)) return;
            b.px.push_back(2 * i);
            b.py.push_back(2 * j + 1);
            b.add(v, v, T(b.k02) * P2.at(i, j));
            const cplx epsT = m.eps[i][j].epsY;
            Line X{i, m.x2First, m.x2Last, v, ny2, m.dx, left, right};
            // The left face at half index 2i - 1 takes the bend factor of staggered point i - 1,
            // and the right face that of point i.
            b.Plain(X, sx, 2 * i, g2(i) * g1(i - 1), g2(i) * g1(i), g2(i) * g2(i), epsT);
            Line Y{j, m.y2First, m.y2Last, v, 1, m.dy, bottom, top};
            auto Qy = [&](int k) { return Q.at(i, k); };
            auto Py = [&](int k) { return P2.at(i, k); };
            auto Q0y = [&](int k) { return Q0.at(i, k); };
            // The divisor is 1 because the bend factor does not change along y.
            b.Weighted(Y, sy, Qy, Py, Q0y, one, T(1), epsT, true);
            if (i == m.x2First && m.bcLeft == fdmIMPEDANCE) {
                const double zl = left.z;
                const T c = T((zl / m.dy) / ((zl / m.dx + b.k0) * m.dx * m.dx));
                const int64_t a = U(i - 1, j), e = U(i - 1, j + 1);
                if (a >= 0) b.add(v, a, -c);
                if (e >= 0) b.add(v, e, c);
            } else if (i == m.x2Last && i != m.x2First && m.bcRight == fdmIMPEDANCE) {
                const double zr = right.z;
                const T c = T((zr / m.dy) / ((zr / m.dx + b.k0) * m.dx * m.dx));
                const int64_t a = U(i, j), e = U(i, j + 1);
                if (a >= 0) b.add(v, a, c);
                if (e >= 0) b.add(v, e, -c);
            }
            // Called while row v is still open. Moving it after the next equation's first add
            // would make Flush throw.
            coupleEy(i, j);
        }
}

}  // namespace

int64_t fdmOperatorMemoryBudget()
{
    // A budget set by the caller wins. Otherwise it is half the physical memory, so 16 GiB
    // installed gives 8 GiB, or 4 GiB when the system does not report its size.
    const int64_t set = gBudget.load();
    if (set > 0) return set;
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return int64_t(4) << 30;
    return int64_t(pages) * int64_t(size) / 2;
}

// Zero or a negative value brings back the default.
void fdmSetOperatorMemoryBudget(int64_t bytes) { gBudget.store(bytes > 0 ? bytes : 0); }

double fdmSearchMemoryEstimate(double cellsX, double cellsY, int dimension, int pol, bool complexValues, int nev)
{
    // The result 0 means that no estimate was formed, not that the search needs no memory. The
    // negated comparisons catch NaN as well.
    if (!(cellsX >= 1) || !(cellsY >= 1) || !std::isfinite(cellsX) || !std::isfinite(cellsY)) return 0;
    const double value = complexValues ? 16.0 : 8.0;
    // The grid: permittivity (48 bytes a node) and the stretch of both sets
    // (2 x 16) over the guard ring, plus the six field arrays of a mode.
    const double nodes = (cellsX + 5) * (cellsY + 5);
    // For 95 by 95 cells and real values this is 100 * 100 nodes at 128 bytes, or 1.28 MB.
    double bytes = nodes * (48.0 + 32.0 + 6.0 * value);
    // The unknowns: one set per direction for TE and TM, both for the vector.
    double n;
    if (dimension == 1)
        n = cellsX + 2;
    else if (dimension == 2)
        n = cellsY + 2;
    else
        n = (pol >= 3 ? 2.0 : 1.0) * (cellsX + 2) * (cellsY + 2);
    // With 95 by 95 cells the full-vector case has 2 * 97 * 97 = 18818 unknowns, each charged with
    // this bound on its row.
    const double perRow = fdmEntriesPerRow(dimension, pol);
    // Assembly, A and B (as the operator build reserves them), and the copy
    // of the factored pattern the eigen solve keeps with its analysis.
    bytes += n * perRow * ((value + 16) + 2 * (value + 8) + 4) + n * 8;
    // The LU factors: the fill of a grid operator's factors grows as
    // n log2 n; the factor below covers the peak of the factorisation of
    // these operators from 3e4 to 4e5 unknowns (400 MB at 4.4e5 full-vector
    // unknowns), with the working copy of the shifted matrix.
    if (dimension == 0)
        bytes += n * std::log2(std::max(n, 2.0)) * (pol >= 3 ? 4.0 : 3.0) * (value + 4);
    else
        bytes += n * 8.0 * (value + 8);
    // The Arnoldi basis, the eigenvectors and their expanded copies.
    const double vectors = 2.0 * double(std::max(nev, 1)) + 34.0;
    // Vectors of a one-dimensional solve are charged at their expanded two-dimensional size, which
    // is why the larger of the two counts is used below.
    const double expanded = (pol >= 3 ? 2.0 : 1.0) * (cellsX + 2) * (cellsY + 2);
    bytes += vectors * std::max(n, expanded) * value;
    return bytes;
}

int fdmEntriesPerRow(int dimension, int pol)
{
    // Upper bounds for the estimates, above the interior stencils of 3 entries in one dimension, 5
    // for one component and 9 for the vector case (5 of its own and 4 coupled).
    if (dimension != 0) return 4;
    return pol >= 3 ? 11 : 6;
}

template <class T>
void fdmBuildOperator(SparseMatrix<T>& A, SparseMatrix<T>& B, double lambda, fdmMesh& mesh, int dimension, int pol,
                      int bcLeft, int bcRight, int bcBottom, int bcTop, std::complex<double> shift)
{
    Error& err = zrerr();
    // The refusals from here down to the test for n <= 0 leave A and B as they were; the later
    // failures empty both.
    if (pol >= 3 && dimension > 0) {
        if (int(err) == 0) err.set("vectorial case is for 2d+Z structures only\n");
        return;
    }
    const bool known = (pol >= 3 && dimension <= 0) || ((pol == 1 || pol == 2) && dimension >= 0 && dimension <= 2);
    if (!known) {
        err.set("no FDM operator for this polarisation/dimension\n");
        return;
    }
    if (!mesh.valid) {
        ZRCODEERROR("FDM operator: the grid is not built");
        return;
    }
    if (!(lambda > 0) || !std::isfinite(lambda)) {
        err.set("FDM operator: bad wavelength\n");
        return;
    }
    // The given boundary kinds replace those in the mesh and stay there after the call. Index
    // ranges and unknown counts are not recomputed, so the kinds must suit the ranges the grid
    // already has.
    mesh.bcLeft = bcLeft;
    mesh.bcRight = bcRight;
    mesh.bcBottom = bcBottom;
    mesh.bcTop = bcTop;
    int64_t n;
    if (dimension == 0)
        n = pol >= 3 ? mesh.unknowns1 + mesh.unknowns2 : (pol == 1 ? mesh.unknowns1 : mesh.unknowns2);
    else if (dimension == 1)
        n = pol == 1 ? mesh.nx1 : mesh.nx2;
    else
        n = pol == 1 ? mesh.ny1 : mesh.ny2;
    if (n <= 0) {
        err.set("no FDM operator for this polarisation/dimension\n");
        return;
    }
    if (n > std::numeric_limits<int32_t>::max()) {
        Refuse(A, B, "FDM Solver error 3. Problem is too big\n");
        return;
    }
    const int perRow = fdmEntriesPerRow(dimension, pol);
    // One more node on each side, matching the sample arrays: xMin = 0 and xMax = 10 give 13
    // columns, -1 to 11. The operands are widened first so that the difference cannot overflow
    // int.
    const int64_t nodes = (int64_t(mesh.xMax) - mesh.xMin + 3) * (int64_t(mesh.yMax) - mesh.yMin + 3);
    const int64_t bytes = Estimate(n, perRow, dimension == 0 ? nodes : 0, sizeof(T));
    if (bytes < 0 || bytes > fdmOperatorMemoryBudget()) {
        RefuseForMemory(A, B);
        return;
    }
    Builder<T> b(mesh, lambda, shift);
    b.n = n;
    try {
        // The old matrices go before anything is reserved, so that the old and new operators are
        // not held at the same time.
        A.unalloc();
        B.unalloc();
        // Just a starting size. Rows of the vector build are longer than 3 and make the arrays
        // grow.
        b.ci.reserve(size_t(n) * size_t(dimension == 0 && pol < 3 ? 5 : 3));
        b.va.reserve(b.ci.capacity());
        b.rs.reserve(size_t(n) + 1);
        if (dimension != 0)
            Build1D(b, dimension, pol);
        else if (pol >= 3)
            BuildVector(b);
        else
            Build2D(b, pol);
        // The build routines return nothing; an abort or an error shows on the record alone. It
        // must be tested before Finish, which would turn a half-built operator into a
        // complete-looking one.
        if (int(err) != 0) {
            A.unalloc();
            B.unalloc();
            return;
        }
        if (!b.Finish(A, B)) {
            A.unalloc();
            B.unalloc();
        }
    } catch (const std::bad_alloc&) {
        // A failed allocation ends like a request over the budget: both matrices empty and the
        // out-of-memory report made.
        RefuseForMemory(A, B);
    } catch (const fdmSparseFull&) {
        // Flush throws this when an equation arrives after its row was closed.
        Refuse(A, B, "FDM operator: SparseMatrix too small\n");
    }
}

// The template's body lives in this source, so another value type needs its own instantiation here
// to link.
template void fdmBuildOperator<double>(SparseMatrix<double>&, SparseMatrix<double>&, double, fdmMesh&, int, int, int,
                                       int, int, int, std::complex<double>);
template void fdmBuildOperator<cplx>(SparseMatrix<cplx>&, SparseMatrix<cplx>&, double, fdmMesh&, int, int, int, int,
                                     int, int, std::complex<double>);
