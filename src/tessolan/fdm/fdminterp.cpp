/*
 * Evaluates a mode's stored field components at a point by bilinear interpolation, and uses that
 * to resample the transverse field onto the unknowns of a second mesh. A transfer that starts from
 * a stored vector checks its length, has the field arrays built on the source mesh, then walks the
 * target's unknown ranges and interpolates at each node. Samples collect in a local vector that is
 * swapped into the caller's only after a finiteness test, so a failure leaves the start vector as
 * it was. The templates serve real and complex storage alike; the exported overloads only choose
 * the element type.
 */
#include "tessolan/fdm/fdminterp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tessolan/fdm/fdmmessages.h"
#include "zrcore/base/zrerror.h"

using cplx = std::complex<double>;

namespace {

// A stored value v becomes the physical one as v * factor / u^power, with u = beta/|beta|. Ez is
// stored as i Ez u, so its row has factor -i and power 1: (-i)(i Ez u)/u = Ez. px and py are the
// point types that XPos, YPos and the index lookups expect.
struct CodeInfo {
    int px, py;
    cplx factor;  // times u^-power
    int power;
};

// Point types of each component and the factor that undoes its stored phase.
bool Info(int code, CodeInfo& c)
{
    // clang-format off
    static const CodeInfo table[6] = {
        {1, 1, cplx(1, 0), 0},  {2, 2, cplx(1, 0), 0},  {2, 1, cplx(0, -1), 1},
        {2, 2, cplx(1, 0), 1},  {1, 1, cplx(1, 0), 1},  {1, 2, cplx(0, -1), 0}};
    // clang-format on
    if (code < 1 || code > 6) return false;
    c = table[code - 1];
    return true;
}

// The sample the start vector keeps: the real part in the real build.
inline double Keep(const cplx& v, double*) { return v.real(); }
inline cplx Keep(const cplx& v, cplx*) { return v; }
inline bool Finite(double v) { return std::isfinite(v); }
inline bool Finite(const cplx& v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

template <class T>
cplx InterpolateField(const fdmMesh& m, const Array2d<fdmField6<T>>& fields, cplx beta, double x, double y, int code)
{
    CodeInfo c;
    if (!Info(code, c) || !fields.alloced()) return 0;
    if (!std::isfinite(x) || !std::isfinite(y)) return cplx(std::numeric_limits<double>::quiet_NaN(), 0);
    const int lo1 = fields.get_lbd1(), hi1 = fields.get_ubd1(), lo2 = fields.get_lbd2(), hi2 = fields.get_ubd2();
    // A cell needs two nodes in each direction; a narrower array has nothing to interpolate
    // between.
    if (hi1 <= lo1 || hi2 <= lo2) return 0;
    // The index is looked up on a position held near the arrays, so that a
    // far point cannot overflow it; the fractions use the true position.
    const double xl = std::min(std::max(x, m.XPos(lo1, c.px) - m.dx), m.XPos(hi1, c.px) + m.dx);
    const double yl = std::min(std::max(y, m.YPos(lo2, c.py) - m.dy), m.YPos(hi2, c.py) + m.dy);
    // The upper limit is hi1 - 1 because the cell also reads node i + 1. A point outside keeps the
    // edge cell and its fraction leaves 0..1: 1.5 steps past the last node gives fx = 2.5, which
    // carries the cell's slope on.
    int i = std::min(std::max(m.XIndex(xl, c.px), lo1), hi1 - 1);
    int j = std::min(std::max(m.YIndex(yl, c.py), lo2), hi2 - 1);
    // The cell's stretch factors must exist on both of its sides.
    const bool sx = m.stretchX.alloced(), sy = m.stretchY.alloced();
    // The factors are indexed in half steps, so cell i needs entries 2i and 2i + 2. With a lower
    // bound of -4 the first usable cell is -2. The loops move the cell inward without leaving the
    // field arrays; if no cell fits, the result is 0.
    if (sx) {
        while (2 * i < m.stretchX.get_lbd() && i < hi1 - 1) ++i;
        while (2 * i + 2 > m.stretchX.get_ubd() && i > lo1) --i;
        if (2 * i < m.stretchX.get_lbd() || 2 * i + 2 > m.stretchX.get_ubd()) return 0;
    }
    if (sy) {
        while (2 * j < m.stretchY.get_lbd() && j < hi2 - 1) ++j;
        while (2 * j + 2 > m.stretchY.get_ubd() && j > lo2) --j;
        if (2 * j < m.stretchY.get_lbd() || 2 * j + 2 > m.stretchY.get_ubd()) return 0;
    }
    const double absBeta = std::abs(beta);
    // A zero beta has no direction, so u = 1 stands in and the division below stays defined.
    const cplx u = absBeta > 0 ? beta / absBeta : cplx(1, 0);
    const cplx f = c.power ? c.factor / u : c.factor;
    const int mem = code - 1;
    const fdmField6<T>* const* F = fields;
    cplx c00 = f * (F[i][j].c[mem]), c01 = f * (F[i][j + 1].c[mem]);
    cplx c10 = f * (F[i + 1][j].c[mem]), c11 = f * (F[i + 1][j + 1].c[mem]);
    // Inside a PML the stored transverse components are those of the
    // stretched coordinate; the stretch of their column (Ex, Hx) or row
    // (Ey, Hy) turns them back into the field of the real coordinate.  The
    // factors are 1 outside the layers and in the real build.
    if ((code == 1 || code == 4) && sx) {
        const cplx a = m.stretchX[2 * i], b = m.stretchX[2 * i + 2];
        c00 *= a, c01 *= a, c10 *= b, c11 *= b;
    } else if ((code == 2 || code == 5) && sy) {
        const cplx a = m.stretchY[2 * j], b = m.stretchY[2 * j + 2];
        c00 *= a, c10 *= a, c01 *= b, c11 *= b;
    }
    const double fx = (x - m.XPos(i, c.px)) / m.dx, fy = (y - m.YPos(j, c.py)) / m.dy;
    const cplx a0 = c00 + (c10 - c00) * fx, a1 = c01 + (c11 - c01) * fx;
    return a0 + (a1 - a0) * fy;
}

template <class T>
bool TransferMode(const fdmMesh& from, const Array2d<fdmField6<T>>& fields, cplx beta, const fdmMesh& onto,
                  int dimension, int pol, int64_t count, std::vector<T>& start)
{
    // The number of samples the loops below will write. For pol 3 on a 10 x 10 grid between metal
    // walls without layers this is 10 * 9 + 9 * 10 = 180.
    int64_t samples = 0;
    if (dimension == 0 && pol >= 1 && pol <= 3) {
        if (pol != 2) samples += onto.unknowns1;
        if (pol != 1) samples += onto.unknowns2;
    } else if ((dimension == 1 || dimension == 2) && (pol == 1 || pol == 2)) {
        const bool one = pol == 1;
        samples = dimension == 1 ? (one ? onto.nx1 : onto.nx2) : (one ? onto.ny1 : onto.ny2);
    } else {
        zrerr().set("FDM mode transfer: no unknowns for dimension %d and polarisation %d\n", dimension, pol);
        return false;
    }
    // The sampling lambda writes out[k++] without a bounds check, so count must cover the samples.
    // That relies on the target's unknown counts agreeing with its index ranges, as Setup leaves
    // them and CheckRecord demands.
    if (!fields.alloced() || count < samples || count > std::numeric_limits<int32_t>::max()) {
        ZRCODEERROR("FDM mode transfer: no fields or a start vector too short for the mesh");
        return false;
    }
    std::vector<T> out(size_t(count), T(0));
    size_t k = 0;
    // Never dereferenced: its type alone selects the Keep overload for T.
    T* const tag = nullptr;
    auto sample = [&](double x, double y, int code) {
        out[k++] = Keep(InterpolateField(from, fields, beta, x, y, code), tag);
    };
    if (dimension == 0) {
        for (int set = 1; set <= 2; ++set) {
            // The set number doubles as the component code below: set 1 samples Ex, set 2 samples
            // Ey. Taking set 1 first gives the order of the stored vector.
            if ((set == 1 && pol == 2) || (set == 2 && pol == 1)) continue;
            const int x0 = set == 1 ? onto.x1First : onto.x2First, x1 = set == 1 ? onto.x1Last : onto.x2Last;
            const int y0 = set == 1 ? onto.y1First : onto.y2First, y1 = set == 1 ? onto.y1Last : onto.y2Last;
            for (int i = x0; i <= x1; ++i) {
                // Polled once per column to keep a long transfer interruptible. An error already
                // pending on the thread also ends it here.
                if (CheckAbort() != 0 || int(zrerr()) != 0) return false;
                const double x = onto.XPos(i, set);
                for (int j = y0; j <= y1; ++j) sample(x, onto.YPos(j, set), set);
            }
        }
    } else {
        const bool one = pol == 1;
        const int type = one ? 1 : 2;
        if (dimension == 1) {
            const int x0 = one ? onto.x1First : onto.x2First, x1 = one ? onto.x1Last : onto.x2Last;
            for (int i = x0; i <= x1; ++i) sample(onto.XPos(i, type), onto.height / 2, type);
        } else {
            const int y0 = one ? onto.y1First : onto.y2First, y1 = one ? onto.y1Last : onto.y2Last;
            for (int j = y0; j <= y1; ++j) sample(onto.width / 2, onto.YPos(j, type), type);
        }
        if (CheckAbort() != 0 || int(zrerr()) != 0) return false;
    }
    // Tested before the swap, so a NaN or an infinity from the fields never reaches the start
    // vector.
    for (const T& v : out)
        if (!Finite(v)) {
            zrerr().set("FDM mode transfer: non-finite sample\n");
            return false;
        }
    start.swap(out);
    return true;
}

template <class T>
bool TransferVector(const fdmMesh& from, fdmVectorViewT<T> vector, cplx beta2, double lambda, int pol,
                    const fdmMesh& onto, int dimension, int64_t count, std::vector<T>& start)
{
    // The field builder reads a short vector as zeros, so a wrong length has to be caught here.
    // Dimension 0 is right for one-dimensional solves too, because their vectors are stored
    // expanded to the two-dimensional numbering.
    if (vector.size() != FdmUnknownCount(from, 0, pol)) {
        ZRCODEERROR("FDM mode transfer: the stored vector does not belong to the mesh it is read on");
        return false;
    }
    Array2d<fdmField6<T>> fields;
    if (!fdmBuildFields(from, vector, beta2, lambda, pol, fields)) return false;
    // Only Ex and Ey are sampled, and their table rows have power 0, so the phase of beta does not
    // alter the samples.
    return TransferMode(from, fields, fdmModeBeta(beta2), onto, dimension, pol, count, start);
}

}  // namespace

cplx fdmInterpolateField(const fdmMesh& m, const fdmFieldArrays& fields, cplx beta, double x, double y, int code)
{
    return InterpolateField(m, fields, beta, x, y, code);
}
cplx fdmInterpolateField(const fdmMesh& m, const fdmFieldArraysC& fields, cplx beta, double x, double y, int code)
{
    return InterpolateField(m, fields, beta, x, y, code);
}
bool fdmTransferMode(const fdmMesh& from, const fdmFieldArrays& fields, cplx beta, const fdmMesh& onto, int dimension,
                     int pol, int64_t count, std::vector<double>& start)
{
    return TransferMode(from, fields, beta, onto, dimension, pol, count, start);
}
bool fdmTransferMode(const fdmMesh& from, const fdmFieldArraysC& fields, cplx beta, const fdmMesh& onto, int dimension,
                     int pol, int64_t count, std::vector<cplx>& start)
{
    return TransferMode(from, fields, beta, onto, dimension, pol, count, start);
}
bool fdmTransferVector(const fdmMesh& from, fdmVectorView vector, cplx beta2, double lambda, int pol,
                       const fdmMesh& onto, int dimension, int64_t count, std::vector<double>& start)
{
    return TransferVector(from, vector, beta2, lambda, pol, onto, dimension, count, start);
}
bool fdmTransferVector(const fdmMesh& from, fdmVectorViewC vector, cplx beta2, double lambda, int pol,
                       const fdmMesh& onto, int dimension, int64_t count, std::vector<cplx>& start)
{
    return TransferVector(from, vector, beta2, lambda, pol, onto, dimension, count, start);
}
