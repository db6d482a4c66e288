/*
 * Lays out the staggered finite-difference grid of a rectangular window: steps, index ranges of
 * the two unknown sets, permittivity samples and absorbing-layer stretch factors, with a binary
 * record to save and restore them. Side settings come first, because Setup turns layer widths into
 * extra cells; permittivities are filled next, and Build derives the stretch factors from them at
 * the current wavelength. Reading a record follows the same path, since the factors are not
 * stored. The wall kinds steer the steps, the ranges and the half-step shift shared by the
 * position and index lookups.
 */
#include "tessolan/fdm/fdmmesh.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"

namespace {

// These three kinds are interchangeable for the step size and the unknown ranges, so the rules
// below treat them as one.
bool Plain(int bc) { return bc == fdmMETAL || bc == fdmTRANSPARENT || bc == fdmIMPEDANCE; }

// Conversion toward zero, then one down for negative values.
int Floored(double v)
{
    // -0.3 gives -1, and an exact -2.0 gives -3. In the interpolation such a point then sits at
    // fraction 1 of the lower cell, which yields the same node value.
    int t = int(v);
    if (v < 0) t -= 1;
    return t;
}

// One axis of the unknown-range tables: set 1 is the unstaggered set in y
// and the staggered one in x, so the caller passes which set is staggered.
// Returns false for a pair without a rule (ranges unchanged).
bool AxisRanges(int lo, int hi, int iMin, int iMax, bool firstStaggered, int& aFirst, int& aLast, int& bFirst,
                int& bLast)
{
    // "s" is the staggered set along this axis, "u" the other one.
    int sF, sL, uF, uL;
    // With iMin = 0 and iMax = 9 the staggered set has nodes 0..9 and the other 1..9: its nodes 0
    // and 10 lie on the walls and are no unknowns.
    if (Plain(lo) && Plain(hi)) {
        sF = iMin, sL = iMax, uF = iMin + 1, uL = iMax;
    } else if (lo == fdmMAGWALL && Plain(hi)) {
        sF = iMin, sL = iMax, uF = iMin, uL = iMax;
    } else if (Plain(lo) && hi == fdmMAGWALL) {
        // The unstaggered set runs one past iMax here, 1..10 for 0..9. This is why CheckRecord
        // accepts ranges up to xMax + 1 and the stretch products are allocated that far.
        sF = iMin, sL = iMax, uF = iMin + 1, uL = iMax + 1;
    } else if (lo == fdmMAGWALL && hi == fdmMAGWALL) {
        // The shifted layout puts the staggered nodes on the magnetic walls at both ends, where
        // they are no unknowns, so this set is one shorter: 0..8 against 0..9.
        sF = iMin, sL = iMax - 1, uF = iMin, uL = iMax;
    } else if (lo == fdmPERIODIC && hi == fdmPERIODIC) {
        sF = iMin, sL = iMax, uF = iMin, uL = iMax;
    } else {
        return false;
    }
    if (firstStaggered) {
        aFirst = sF, aLast = sL, bFirst = uF, bLast = uL;
    } else {
        aFirst = uF, aLast = uL, bFirst = sF, bLast = sL;
    }
    return true;
}

// Little-endian record writer and checked reader.
class RecordOut {
public:
    template <class T>
    void put(T v)
    {
        // Copies the value's memory as it lies, so T must be a plain type of fixed width and the
        // byte order is the host's.
        const char* p = reinterpret_cast<const char*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void putBool(bool b) { put<uint8_t>(b ? 1 : 0); }
    std::vector<char> bytes;
};

// Failure is sticky: after one short read each further get returns false without touching the
// file. Read can therefore fetch the whole header and test failed once at the end.
class RecordIn {
public:
    explicit RecordIn(FILE* f_) : f(f_) {}
    template <class T>
    bool get(T& v)
    {
        if (failed) return false;
        if (fread(&v, sizeof(T), 1, f) != 1) failed = true;
        return !failed;
    }
    bool getBool(bool& b)
    {
        uint8_t u = 0;
        if (!get(u)) return false;
        // A byte other than 0 or 1 marks the record as failed, just as a short read does.
        if (u > 1) failed = true;
        b = u == 1;
        return !failed;
    }
    bool failed = false;

private:
    FILE* f;
};

// Bytes from the current position to the end of the file, -1 when unknown.
int64_t BytesLeft(FILE* f)
{
    // The position is put back before returning, so the caller can go on reading. A stream that
    // cannot seek yields -1, and Read then relies on its own short-read checks.
    const long here = ftell(f);
    if (here < 0) return -1;
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = ftell(f);
    if (fseek(f, here, SEEK_SET) != 0) return -1;
    return end < 0 ? -1 : int64_t(end) - int64_t(here);
}

bool FiniteAll(std::initializer_list<double> v)
{
    for (double d : v)
        if (!std::isfinite(d)) return false;
    return true;
}

// The header is 19 doubles, 26 four-byte integers and 7 one-byte flags: 152 + 104 + 7 = 263. A
// node is three complex values of 16 bytes. Both must follow any change to Write and Read.
const int kHeaderBytes = 263;
const int kNodeBytes = 48;

}  // namespace

fdmMesh::fdmMesh() { alloc(1, 12, 1, 12); }

// Must run before Setup, which turns the stored widths into cells beyond the window. Sides are
// numbered 1 left, 2 right, 3 bottom, 4 top.
void fdmMesh::SetSide(int side, double w, double strength)
{
    if (w != 0) pmlGiven = 1;
    double* width_ = nullptr;
    double* strength_ = nullptr;
    bool* flag = nullptr;
    switch (side) {
        case 1:
            width_ = &pmlWidthLeft, strength_ = &pmlStrengthLeft, flag = &pmlLeft;
            break;
        case 2:
            width_ = &pmlWidthRight, strength_ = &pmlStrengthRight, flag = &pmlRight;
            break;
        case 3:
            width_ = &pmlWidthBottom, strength_ = &pmlStrengthBottom, flag = &pmlBottom;
            break;
        case 4:
            width_ = &pmlWidthTop, strength_ = &pmlStrengthTop, flag = &pmlTop;
            break;
        default:
            return;
    }
    // A zero width keeps the earlier one and changes only the strength. A negative width is stored
    // but raises no layer flag, and Setup later refuses it.
    if (w != 0) *width_ = w;
    *strength_ = strength;
    if (w > 0) {
        *flag = true;
        pmlAny = true;
    }
}

void fdmMesh::SetImpedances(double left, double right, double bottom, double top)
{
    impedanceLeft = left;
    impedanceRight = right;
    impedanceBottom = bottom;
    impedanceTop = top;
}

void fdmMesh::SetSteps()
{
    // Two walls of the same family lie a whole number of steps apart. One magnetic wall opposite a
    // plain one adds half a step: size 10.5 with n = 10 gives 21 / 21 = 1. An unknown wall kind
    // leaves the step as it was.
    auto step = [](int lo, int hi, double size, int n, double& d) {
        if (lo < 1 || lo > 5 || hi < 1 || hi > 5 || n <= 0) return;
        const bool lm = lo == fdmMAGWALL, hm = hi == fdmMAGWALL;
        if (lo == fdmPERIODIC || hi == fdmPERIODIC || (lm && hm) || (Plain(lo) && Plain(hi)))
            d = size / n;
        else
            d = 2 * size / (2.0 * n + 1);
    };
    step(bcLeft, bcRight, width, nx, dx);
    step(bcBottom, bcTop, height, ny, dy);
}

void fdmMesh::Setup(int nx_, int ny_, double width_, double height_, int bcLeft_, int bcRight_, int bcBottom_,
                    int bcTop_, double hCurv_, int pol, int dimension)
{
    bcLeft = bcLeft_;
    bcRight = bcRight_;
    bcBottom = bcBottom_;
    bcTop = bcTop_;
    hCurv = hCurv_;
    width = width_;
    height = height_;
    nx = nx_;
    ny = ny_;
    // Setup never raises valid itself: the grid still lacks its permittivities, and Write refuses
    // it until the flag is set.
    valid = false;
    // The form !(width > 0) also rejects NaN, which width <= 0 would let through.
    if (nx <= 0 || ny <= 0 || nx > fdmMaxGridSide || ny > fdmMaxGridSide || !(width > 0) || !(height > 0) ||
        !std::isfinite(width) || !std::isfinite(height)) {
        zrerr().set("FDM mesh: bad grid size %d x %d or window %g x %g\n", nx, ny, width, height);
        return;
    }
    struct SideFlag {
        bool* flag;
        int bc;
    };
    const SideFlag sides[] = {{&pmlTop, bcTop}, {&pmlBottom, bcBottom}, {&pmlLeft, bcLeft}, {&pmlRight, bcRight}};
    for (const SideFlag& s : sides)
        if (*s.flag && s.bc > 2) {
            calcDiagnostics.set("PML are ignored with periodic/impedance/transparent BCs\n");
            *s.flag = false;
        }
    if (!(pmlTop || pmlBottom || pmlLeft || pmlRight)) pmlAny = false;
    // A solve along y needs a field that is constant in x. Metal forces the tangential Ey to zero
    // on the side walls and a magnetic wall does the same to the normal Ex, so each polarisation
    // gets the wall that lets it be constant. The next branch does this for solves along x, with
    // the roles of Ex and Ey exchanged.
    if (dimension == 2) {
        for (int* bc : {&bcLeft, &bcRight}) {
            if (pol == 1 && *bc == fdmMAGWALL) *bc = fdmMETAL;
            if (pol == 2 && *bc == fdmMETAL) *bc = fdmMAGWALL;
        }
        pmlLeft = pmlRight = false;
    } else if (dimension == 1) {
        for (int* bc : {&bcBottom, &bcTop}) {
            if (pol == 1 && *bc == fdmMETAL) *bc = fdmMAGWALL;
            if (pol == 2 && *bc == fdmMAGWALL) *bc = fdmMETAL;
        }
        pmlTop = pmlBottom = false;
    }
    // Has to follow the wall changes above, because the step depends on the wall kinds, and
    // precede the cell counts, which divide by it.
    SetSteps();
    const double cells[] = {pmlWidthLeft / dx, pmlWidthRight / dx, pmlWidthBottom / dy, pmlWidthTop / dy};
    // Checked before the conversion to int, which is undefined for NaN or values out of range.
    for (double c : cells)
        if (!std::isfinite(c) || c < 0 || c > fdmMaxGridSide) {
            zrerr().set("FDM mesh: PML of %g cells is not allowed\n", c);
            return;
        }
    // Layer cells get negative indices on the left and bottom, so the window itself always starts
    // at 0. Fractions are cut: 2.7 cells give xMin = -2.
    xMin = -int(cells[0]);
    xMax = nx + int(cells[1]) - 1;
    yMin = -int(cells[2]);
    yMax = ny + int(cells[3]) - 1;
    alloc(xMin, xMax, yMin, yMax);
    setUp = true;
    int a0, a1, b0, b1;
    // The staggered set along x is set 1 and along y set 2, hence true here and false in the call
    // for y.
    if (AxisRanges(bcLeft, bcRight, xMin, xMax, true, a0, a1, b0, b1)) {
        x1First = a0, x1Last = a1, x2First = b0, x2Last = b1;
        nx1 = x1Last - x1First + 1;
        nx2 = x2Last - x2First + 1;
    }
    if (AxisRanges(bcBottom, bcTop, yMin, yMax, false, a0, a1, b0, b1)) {
        y1First = a0, y1Last = a1, y2First = b0, y2Last = b1;
        ny1 = y1Last - y1First + 1;
        ny2 = y2Last - y2First + 1;
    }
    if ((bcLeft == fdmPERIODIC) != (bcRight == fdmPERIODIC))
        zrerr().set("Found periodic BCs on only one side - must be paired");
    if ((bcBottom == fdmPERIODIC) != (bcTop == fdmPERIODIC))
        zrerr().set("Found periodic BCs on only top or bottom - must be paired");
    // Widened before multiplying, so that a large grid cannot overflow int.
    unknowns1 = int64_t(ny1) * int64_t(nx1);
    unknowns2 = int64_t(ny2) * int64_t(nx2);
}

void fdmMesh::alloc(int xMin_, int xMax_, int yMin_, int yMax_)
{
    valid = false;
    // Two margin nodes on each side hold the ghost samples. They start as a default fdmEpsilon
    // until the caller fills them.
    eps.alloc(xMin_ - 2, xMax_ + 2, yMin_ - 2, yMax_ + 2);
    const fdmEpsilon one;
    for (int i = xMin_ - 2; i <= xMax_ + 2; ++i)
        for (int j = yMin_ - 2; j <= yMax_ + 2; ++j) eps[i][j] = one;
    const std::complex<double> c1(1, 0);
    // Entry 2i belongs to the integer position of node i and 2i + 1 to the half step after it. The
    // bounds cover the same node range as eps.
    stretchX.alloc(2 * xMin_ - 4, 2 * xMax_ + 4);
    for (int h = 2 * xMin_ - 4; h <= 2 * xMax_ + 4; ++h) stretchX[h] = c1;
    stretchY.alloc(2 * yMin_ - 4, 2 * yMax_ + 4);
    for (int k = 2 * yMin_ - 4; k <= 2 * yMax_ + 4; ++k) stretchY[k] = c1;
    stretch1.alloc(xMin_ - 1, xMax_ + 1, yMin_ - 1, yMax_ + 1);
    stretch2.alloc(xMin_ - 1, xMax_ + 1, yMin_ - 1, yMax_ + 1);
    for (int i = xMin_ - 1; i <= xMax_ + 1; ++i)
        for (int j = yMin_ - 1; j <= yMax_ + 1; ++j) stretch1[i][j] = stretch2[i][j] = c1;
    // Gives a mesh without a window a positive size.
    if (!(width > 0)) width = 1;
    if (!(height > 0)) height = 1;
}

// Needs lambda and the permittivities in place, since both enter the stretch factors. Only entries
// beyond the window edges are written; the 1 inside comes from alloc.
void fdmMesh::Build(bool pml)
{
    const double omega = fdmOmegaLambda / lambda;
    if (!pml) {
        pmlAny = pmlLeft = pmlRight = pmlTop = pmlBottom = false;
        return;
    }
    if (pmlGiven != 1) return;
    auto meanRe = [](double sum, int n) { return n > 0 ? sum / n : 1.0; };
    double sl = 0, sr = 0, sb = 0, st = 0;
    // Each layer is matched to the mean real permittivity of the window column or row next to it,
    // taken over the window only. Left and right use epsY, bottom and top epsX, the component
    // tangential to the side.
    for (int j = 0; j < ny; ++j) {
        sl += eps[0][j].epsY.real();
        sr += eps[nx - 1][j].epsY.real();
    }
    for (int i = 0; i < nx; ++i) {
        sb += eps[i][0].epsX.real();
        st += eps[i][ny - 1].epsX.real();
    }
    const double nl = meanRe(sl, ny), nr = meanRe(sr, ny), nb = meanRe(sb, nx), nt = meanRe(st, nx);
    const bool xOneMag = (bcLeft == fdmMAGWALL) != (bcRight == fdmMAGWALL);
    const bool yOneMag = (bcBottom == fdmMAGWALL) != (bcTop == fdmMAGWALL);
    auto factor = [&](double depth, double w, double strength, double n, double c) {
        // The conductivity grows with the square of the depth: halfway into a layer it is a
        // quarter of strength. A side of zero width gets 0 and so a factor of 1, even in the
        // margin.
        const double sigma = w > 0 ? strength * (depth / w) * (depth / w) : 0.0;
        return std::complex<double>(1.0, sigma / (omega * fdmEps0 * n * c));
    };
    for (int h = 2 * xMin - 4; h <= 2 * xMax + 4; ++h) {
        // h counts half steps. Behind a magnetic left wall the nodes sit half a step further in,
        // so h = 0 lies at dx/2 instead of 0.
        const double X = (bcLeft == fdmMAGWALL ? h + 1 : h) * dx / 2;
        // The bend factor is 1 at mid-window and varies linearly with x; a curvature below the
        // threshold counts as straight.
        const double c = std::fabs(hCurv) > 1e-22 ? 1 - hCurv * (X - width / 2) : 1.0;
        // This is the window width in both cases, because the step with one magnetic wall is width
        // / (nx + 0.5).
        const double rightEdge = xOneMag ? (nx + 0.5) * dx : nx * dx;
        if (X < 0)
            stretchX[h] = factor(-X, pmlWidthLeft, pmlStrengthLeft, nl, c);
        else if (X > rightEdge)
            stretchX[h] = factor(X - nx * dx, pmlWidthRight, pmlStrengthRight, nr, c);
    }
    // The bend stretches x only: the y factors carry no curvature.
    for (int k = 2 * yMin - 4; k <= 2 * yMax + 4; ++k) {
        const double Y = (bcBottom == fdmMAGWALL ? k + 1 : k) * dy / 2;
        const double topEdge = yOneMag ? (ny + 0.5) * dy : ny * dy;
        if (Y < 0)
            stretchY[k] = factor(-Y, pmlWidthBottom, pmlStrengthBottom, nb, 1.0);
        else if (Y > topEdge)
            stretchY[k] = factor(Y - ny * dy, pmlWidthTop, pmlStrengthTop, nt, 1.0);
    }
    // Each product is taken at the set's own node: set 1 is half a step on in x, hence 2i + 1 and
    // 2j; set 2 is half a step on in y.
    for (int i = x1First; i <= x1Last; ++i)
        for (int j = y1First; j <= y1Last; ++j) stretch1[i][j] = stretchX[2 * i + 1] * stretchY[2 * j];
    for (int i = x2First; i <= x2Last; ++i)
        for (int j = y2First; j <= y2Last; ++j) stretch2[i][j] = stretchX[2 * i] * stretchY[2 * j + 1];
}

void fdmMesh::Clear()
{
    valid = false;
    eps.unalloc();
    stretchX.unalloc();
    stretchY.unalloc();
}

// True when the wall at x = 0 falls on a staggered node instead of an unstaggered one. The
// positions and both index lookups test it, so they must change together.
bool fdmMesh::XShifted() const { return bcLeft == fdmMAGWALL && (bcRight == fdmMETAL || bcRight == fdmMAGWALL); }

bool fdmMesh::YShifted() const { return bcBottom == fdmMAGWALL && (bcTop == fdmMETAL || bcTop == fdmMAGWALL); }

// With dx = 1, type 1 node 0 lies at 0.5, or at 1 when shifted; node -1 is then on the wall. Types
// 2 and 3 start at 0, or at 0.5 when shifted.
double fdmMesh::XPos(int i, int type) const
{
    const bool s = XShifted();
    if (type == 1) return s ? (i + 1) * dx : (i + 0.5) * dx;
    if (type == 2 || type == 3) return s ? (i + 0.5) * dx : i * dx;
    return 0;
}

double fdmMesh::YPos(int j, int type) const
{
    const bool s = YShifted();
    if (type == 2) return s ? (j + 1) * dy : (j + 0.5) * dy;
    if (type == 1 || type == 3) return s ? (j + 0.5) * dy : j * dy;
    return 0;
}

// Inverse of XPos: the node at or below x. For dx = 1 and x = 2.7, type 1 gives node 2 (at 2.5),
// or node 1 (at 2.0) when shifted. The tiny offset keeps a rounding residue just under zero from
// dropping to the node before. The result is not limited to the grid.
int fdmMesh::XIndex(double x, int type) const
{
    const double xp = x + 1e-20;
    const bool s = XShifted();
    if (type == 1) return s ? Floored(xp / dx) - 1 : Floored((xp - 0.5 * dx) / dx);
    if (type == 2 || type == 3) return s ? Floored((xp - 0.5 * dx) / dx) : Floored(xp / dx);
    return 0;
}

int fdmMesh::YIndex(double y, int type) const
{
    const double yp = y + 1e-20;
    const bool s = YShifted();
    if (type == 2) return s ? Floored(yp / dy) - 1 : Floored((yp - 0.5 * dy) / dy);
    if (type == 1 || type == 3) return s ? Floored((yp - 0.5 * dy) / dy) : Floored(yp / dy);
    return 0;
}

int fdmMesh::XNearestIndex(double x, int type) const
{
    // Held inside the window first, so plain truncation is enough below. NaN becomes 0, because
    // fmax returns the other argument. A shifted type 1 lookup within half a step of the left wall
    // gives -1, the node on the wall.
    const double xp = std::fmin(std::fmax(x, 0.0), width) + 1e-20;
    const bool s = XShifted();
    if (type == 1) return s ? int((xp + 0.5 * dx) / dx) - 1 : int(xp / dx);
    if (type == 2 || type == 3) return s ? int(xp / dx) : int((xp + 0.5 * dx) / dx);
    return 0;
}

int fdmMesh::YNearestIndex(double y, int type) const
{
    const double yp = std::fmin(std::fmax(y, 0.0), height) + 1e-20;
    const bool s = YShifted();
    if (type == 2) return s ? int((yp + 0.5 * dy) / dy) - 1 : int(yp / dy);
    if (type == 1 || type == 3) return s ? int(yp / dy) : int((yp + 0.5 * dy) / dy);
    return 0;
}

int64_t fdmMesh::RecordSize() const
{
    // The + 3 counts both end nodes and one margin node on each side. A 10 x 10 grid without
    // layers takes 12 * 12 * 48 + 263 = 7175 bytes.
    return (int64_t(xMax) - xMin + 3) * (int64_t(yMax) - yMin + 3) * kNodeBytes + kHeaderBytes;
}

bool fdmMesh::Write(FILE* f) const
{
    if (!valid) {
        zrerr().set("FDM mesh: an incomplete grid cannot be saved\n");
        return false;
    }
    // The counts are stored as 32-bit integers, so a larger grid would come back with wrong ones.
    if (unknowns1 > std::numeric_limits<int32_t>::max() || unknowns2 > std::numeric_limits<int32_t>::max()) {
        zrerr().set("FDM mesh: grid too large to be saved\n");
        return false;
    }
    RecordOut r;
    // The field order is the file format and Read mirrors it. Note that top precedes bottom for
    // the layers and wall kinds, but follows it for the impedances.
    r.put<int32_t>(2);
    for (double d : {pmlWidthLeft, pmlWidthRight, pmlWidthTop, pmlWidthBottom, pmlStrengthLeft, pmlStrengthRight,
                     pmlStrengthTop, pmlStrengthBottom})
        r.put(d);
    r.putBool(setUp);
    for (int v : {nx,      ny,     xMin,    xMax,   yMin, yMax, x1First, x1Last, y1First,        y1Last,
                  x2First, x2Last, y2First, y2Last, nx1,  nx2,  ny1,     ny2,    int(unknowns1), int(unknowns2)})
        r.put<int32_t>(v);
    r.put(hCurv);
    r.put(width);
    r.put(height);
    r.put<int32_t>(pmlGiven);
    r.putBool(isotropic);
    r.put(lambda);
    for (bool b : {pmlAny, pmlTop, pmlBottom, pmlLeft, pmlRight}) r.putBool(b);
    r.put(dx);
    r.put(dy);
    for (int v : {bcLeft, bcRight, bcTop, bcBottom}) r.put<int32_t>(v);
    for (double d : {impedanceLeft, impedanceRight, impedanceBottom, impedanceTop}) r.put(d);
    r.put(betaSqMax);
    if (fwrite(r.bytes.data(), 1, r.bytes.size(), f) != r.bytes.size()) return false;
    std::vector<double> col(size_t(yMax - yMin + 3) * 6);
    // One margin ring is saved although eps holds two; after a Read the outermost ring keeps the
    // default from alloc.
    for (int i = xMin - 1; i <= xMax + 1; ++i) {
        size_t k = 0;
        for (int j = yMin - 1; j <= yMax + 1; ++j) {
            const fdmEpsilon& e = eps[i][j];
            for (const std::complex<double>& c : {e.epsX, e.epsY, e.epsZ}) {
                col[k++] = c.real();
                col[k++] = c.imag();
            }
        }
        if (fwrite(col.data(), sizeof(double), col.size(), f) != col.size()) return false;
    }
    return true;
}

bool fdmMesh::CheckRecord() const
{
    auto inRange = [](int first, int last, int n, int lo, int hi) {
        // An empty set is legal and its position is not checked: one cell between metal walls
        // gives the unstaggered range 1..0 with n = 0.
        return n >= 0 && last - first + 1 == n && (n == 0 || (first >= lo && last <= hi));
    };
    for (int bc : {bcLeft, bcRight, bcTop, bcBottom})
        if (bc < 1 || bc > 5) return false;
    if (nx <= 0 || ny <= 0 || nx > fdmMaxGridSide || ny > fdmMaxGridSide) return false;
    // The window nodes 0..nx - 1 must lie inside the allocated range, because Build averages the
    // permittivity over the window's edge columns and rows.
    if (xMin > 0 || yMin > 0 || xMax < nx - 1 || yMax < ny - 1) return false;
    // The difference is taken in 64 bits, as damaged bounds could overflow int, and it is limited
    // before anything is allocated from it.
    if (int64_t(xMax) - xMin >= fdmMaxGridSide || int64_t(yMax) - yMin >= fdmMaxGridSide) return false;
    if (!inRange(x1First, x1Last, nx1, xMin, xMax + 1) || !inRange(x2First, x2Last, nx2, xMin, xMax + 1) ||
        !inRange(y1First, y1Last, ny1, yMin, yMax + 1) || !inRange(y2First, y2Last, ny2, yMin, yMax + 1))
        return false;
    if (unknowns1 != int64_t(nx1) * ny1 || unknowns2 != int64_t(nx2) * ny2) return false;
    if (!FiniteAll({pmlWidthLeft, pmlWidthRight, pmlWidthTop, pmlWidthBottom, pmlStrengthLeft, pmlStrengthRight,
                    pmlStrengthTop, pmlStrengthBottom, hCurv, width, height, lambda, impedanceLeft, impedanceRight,
                    impedanceBottom, impedanceTop, betaSqMax}))
        return false;
    if (!(width > 0) || !(height > 0) || !(lambda > 0)) return false;
    if (pmlGiven != 0 && pmlGiven != 1) return false;
    return true;
}

bool fdmMesh::Read(FILE* f)
{
    Clear();
    // Measured before the version is read, because RecordSize counts the header as well.
    const int64_t left = BytesLeft(f);
    RecordIn r(f);
    auto bad = [](const char* why) {
        zrerr().set("FDM mesh record rejected: %s\n", why);
        return false;
    };
    int32_t version = 0;
    if (!r.get(version)) return bad("short record");
    if (version != 2) return bad("unknown version");
    for (double* d : {&pmlWidthLeft, &pmlWidthRight, &pmlWidthTop, &pmlWidthBottom, &pmlStrengthLeft, &pmlStrengthRight,
                      &pmlStrengthTop, &pmlStrengthBottom})
        r.get(*d);
    r.getBool(setUp);
    int32_t u1 = 0, u2 = 0;
    for (int* v : {&nx, &ny, &xMin, &xMax, &yMin, &yMax, &x1First, &x1Last, &y1First, &y1Last, &x2First, &x2Last,
                   &y2First, &y2Last, &nx1, &nx2, &ny1, &ny2})
        r.get(*v);
    r.get(u1);
    r.get(u2);
    unknowns1 = u1;
    unknowns2 = u2;
    r.get(hCurv);
    r.get(width);
    r.get(height);
    r.get(pmlGiven);
    r.getBool(isotropic);
    r.get(lambda);
    for (bool* b : {&pmlAny, &pmlTop, &pmlBottom, &pmlLeft, &pmlRight}) r.getBool(*b);
    r.get(dx);
    r.get(dy);
    for (int* v : {&bcLeft, &bcRight, &bcTop, &bcBottom}) r.get(*v);
    for (double* d : {&impedanceLeft, &impedanceRight, &impedanceBottom, &impedanceTop}) r.get(*d);
    r.get(betaSqMax);
    if (r.failed) return bad("short record");
    // CheckRecord does not look at the steps, so they are tested here; every position and index
    // lookup depends on them.
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) return bad("grid step not positive");
    if (!CheckRecord()) return bad("inconsistent grid ranges");
    const int64_t size = RecordSize();
    // Comparing sizes first keeps a damaged header from causing a huge allocation. An unknown
    // length skips the test.
    if (left >= 0 && size > left) return bad("record longer than the file");
    alloc(xMin, xMax, yMin, yMax);
    std::vector<double> col(size_t(yMax - yMin + 3) * 6);
    for (int i = xMin - 1; i <= xMax + 1; ++i) {
        if (fread(col.data(), sizeof(double), col.size(), f) != col.size()) return bad("short record");
        size_t k = 0;
        for (int j = yMin - 1; j <= yMax + 1; ++j) {
            fdmEpsilon& e = eps[i][j];
            for (std::complex<double>* c : {&e.epsX, &e.epsY, &e.epsZ}) {
                const double re = col[k++], im = col[k++];
                if (!std::isfinite(re) || !std::isfinite(im)) return bad("non-finite permittivity");
                *c = std::complex<double>(re, im);
            }
        }
    }
    // Comes after the permittivities, whose edge means it needs. With pmlAny false it clears the
    // side flags and leaves the factors at 1.
    Build(pmlAny);
    valid = true;
    return true;
}

// The principal root, with a real part that is not negative: -4 gives 2i. No further choice of
// sign is made here.
std::complex<double> fdmGetBeta(std::complex<double> beta2) { return std::sqrt(beta2); }
