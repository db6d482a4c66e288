// Overlap integrals of mode profiles and the transforms that prepare them:
// scaling, tilting, rotating and resampling onto another grid.
#include "tessolan/engines/wgprofileoverlap.h"

#include <cmath>
#include <memory>

#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"

namespace {

using cx = std::complex<double>;
constexpr double kPi = 3.141592653589793;
// Marks a point without material and is compared with ==. As a whole number below 2^24 it is exact
// in float and stays equal when widened to double.
constexpr float kUndefinedEps = -99999.0f;

// clang-format off
const double kEndWeights4[4] = {17.0 / 48, 59.0 / 48, 43.0 / 48, 49.0 / 48};
// The trapezoidal rule, for grids too short for two separate sets of four end weights.
const double kEndWeights1[1] = {0.5};
// clang-format on

// The value of block b at column j of a full line, complex.
cx At(const wgVMPLine& l, int b, int j, const wgVMProfile& p)
{
    // A null im array marks real storage, where imagFlags says whether the value stands for i
    // times itself. The permittivity, block 6, has no flag and is taken as real.
    const double v = l.re[b][j];
    if (l.im[b]) return cx(v, l.im[b][j]);
    return b < 6 && p.imagFlags[b] ? cx(0, v) : cx(v, 0);
}

// Absorbing layers weigh (1 + i) per direction, except for the finite
// difference solvers, whose fields already carry their stretching.
bool PmlWeighted(const wgVMProfile& p)
{
    const int32_t fam = p.solverId & 0x387;
    return fam != 7 && fam != 0x80;
}
// i and j are full-grid indices, as the bounds are. A point in an x layer or a y layer gets 1 + i,
// one in a corner (1 + i)^2 = 2i.
cx PmlFactor(const wgVMProfile& p, int i, int j)
{
    if (!PmlWeighted(p)) return 1;
    cx f = 1;
    if ((p.pmlXlo != -1 && i <= p.pmlXlo) || (p.pmlXhi != -1 && i >= p.pmlXhi)) f *= cx(1, 1);
    if ((p.pmlYlo != -1 && j <= p.pmlYlo) || (p.pmlYhi != -1 && j >= p.pmlYhi)) f *= cx(1, 1);
    return f;
}

// Exact comparison of counts and limits: the overlap pairs points by index, so equal indices must
// mean equal positions.
bool SameNumbers(const wgProfileGrid& a, const wgProfileGrid& b)
{
    return a.nx == b.nx && a.ny == b.ny && a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// A complex stand-in for a profile that must be integrated in complex form;
// the profile itself when it already is complex.
struct ComplexView {
    std::unique_ptr<wgVMProfile> copy;
    wgVMProfile* p = nullptr;
    explicit ComplexView(wgVMProfile& src, bool need)
    {
        p = &src;
        // p borrows the source when no conversion is needed, so the source must outlive the view.
        if (!need || src.isComplex) return;
        // The conversion happens on a private copy, and the caller's real profile stays real.
        copy.reset(new wgVMProfile(src));
        copy->MakeComplex();
        p = copy.get();
    }
};

bool Evanescent(const wgVMProfile& p)
{
    // Without a beta the mode counts as propagating. Otherwise the test is true when the imaginary
    // part of beta outweighs the real one.
    if (!p.hasBeta()) return false;
    const cx b = p.getBeta();
    return (b * b).real() < 0;
}

cx Normalised(cx v, const wgVMProfile& a, const wgVMProfile& b)
{
    // A normSq of 0 means it was never set and is skipped. With 4 and 9 the value is divided by 2
    // and then by 3.
    if (a.normSq != cx(0)) v /= std::sqrt(a.normSq);
    if (b.normSq != cx(0)) v /= std::sqrt(b.normSq);
    return v;
}

}  // namespace

// ---- weights ------------------------------------------------------------------

IntegWeight::IntegWeight(int n) : mN(n)
{
    // With mN = 0 weight() returns 0 for every index, and the integrating loops stop earlier on
    // valid().
    if (n < 1) {
        ZRCODEERROR("IntegWeight::IntegWeight");
        mN = 0;
        return;
    }
    // Four corrected weights at each end need eight points of their own; n = 8 has nine. The four
    // add up to 3.5, as 0.5 + 1 + 1 + 1 does, so a constant is still integrated exactly.
    if (n >= 8) {
        mK = 4;
        mTable = kEndWeights4;
    } else {
        mK = 1;
        mTable = kEndWeights1;
    }
}

double IntegWeight::weight(int i) const
{
    if (mN < 1 || i < 0 || i > mN) return 0;
    // The table is read from both ends. For n = 10 the indices 0 and 10 get 17/48, 3 and 7 get
    // 49/48, and 4 to 6 get 1.
    if (i < mK) return mTable[i];
    if (mN - i < mK) return mTable[mN - i];
    return 1;
}

// ---- basic overlaps -------------------------------------------------------------

cx wgVMProfile::wgCalcVMPOverlap(wgVMProfile& A, wgVMProfile& B, int type)
{
    if (zrerr()) return 0;
    constexpr uint32_t kT = WG_CPT_EX | WG_CPT_HX | WG_CPT_EY | WG_CPT_HY;
    // B is tested against A's grid, since both are read with the same indices below.
    if (!A.HasGrid(A.grid, kT) || !B.HasGrid(A.grid, kT)) {
        ZRCODEERROR("wgVMProfile::wgCalcVMPOverlap 1");
        return 0;
    }
    if (!SameNumbers(A.grid, B.grid)) {
        ZRCODEERROR("wgCalcVMPOverlap - array size mismatch");
        return 0;
    }
    if (type < 0 || type > 3) {
        ZRCODEERROR("wgVMProfile::wgCalcVMPOverlap 2");
        return 0;
    }
    const wgProfileGrid& g = A.grid;
    const IntegWeight wx(g.nx), wy(g.ny);
    if (!wx.valid() || !wy.valid()) return 0;
    const double dA = ((g.xmax - g.xmin) / g.nx) * ((g.ymax - g.ymin) / g.ny);
    // A real profile whose Ez, Hz flags mean quadrature: evanescent ones go
    // complex, and then both do.
    const bool evA = Evanescent(A), evB = Evanescent(B);
    if (zrerr()) return 0;
    // One complex or evanescent profile is enough to send both through complex arithmetic, so the
    // loop has just two forms.
    const bool complexForm = A.isComplex || B.isComplex || evA || evB;
    // Works on views, so unlike normalise this never converts A or B themselves.
    ComplexView va(A, complexForm), vb(B, complexForm);
    if (zrerr()) return 0;
    wgVMProfile& a = *va.p;
    wgVMProfile& b = *vb.p;
    cx sum = 0;
    wgVMPLine la, lb;
    for (int i = 0; i <= g.nx; ++i) {
        a.GetLine(la, i);
        b.GetLine(lb, i);
        // A failed or short line gives 0 rather than a partial sum.
        if (zrerr() || la.size < g.ny + 1 || lb.size < g.ny + 1) return 0;
        for (int j = 0; j <= g.ny; ++j) {
            const double w = wx.weight(i) * wy.weight(j) * dA;
            if (complexForm) {
                const cx exA = At(la, 0, j, a), eyA = At(la, 1, j, a), hxA = At(la, 3, j, a), hyA = At(la, 4, j, a);
                const cx exB = At(lb, 0, j, b), eyB = At(lb, 1, j, b), hxB = At(lb, 3, j, b), hyB = At(lb, 4, j, b);
                cx v;
                switch (type) {
                    case 0:
                        v = exA * hyB - eyA * hxB;
                        break;
                    case 1:
                        v = exA * std::conj(hyB) - eyA * std::conj(hxB);
                        break;
                    case 2:
                        v = hxA * eyB - hyA * exB;
                        break;
                    // Type 3, as the range was checked above.
                    default:
                        v = hxA * std::conj(eyB) - hyA * std::conj(exB);
                        break;
                }
                // The layer weight comes from the bounds of A alone; those of B are not looked at.
                sum += w * PmlFactor(A, i, j) * v;
            } else {
                // Transverse products of real storage. They are formed in float and summed in
                // double, and no layer weight is applied.
                const float v = type < 2 ? la.re[0][j] * lb.re[4][j] - la.re[1][j] * lb.re[3][j]
                                         : la.re[3][j] * lb.re[1][j] - la.re[4][j] * lb.re[0][j];
                sum += double(v) * w;
            }
        }
    }
    // Uses the normSq of the caller's profiles, not of the temporary copies.
    return Normalised(sum, A, B);
}

// Returns the root and changes neither the fields nor normSq; applying the result is left to the
// caller.
cx wgVMProfile::normalise(bool conjugate)
{
    if (zrerr()) return 0;
    constexpr uint32_t kT = WG_CPT_EX | WG_CPT_HX | WG_CPT_EY | WG_CPT_HY;
    if (!HasGrid(grid, kT)) {
        ZRCODEERROR("wgVMProfile::normalise 1");
        return 0;
    }
    // Converts this profile in place, and the isComplex test in the loop then picks the complex
    // product.
    if (Evanescent(*this)) MakeComplex();
    const IntegWeight wx(grid.nx), wy(grid.ny);
    if (zrerr() || !wx.valid() || !wy.valid()) return 0;
    const double dA = ((grid.xmax - grid.xmin) / grid.nx) * ((grid.ymax - grid.ymin) / grid.ny);
    cx S = 0;
    wgVMPLine l;
    for (int i = 0; i <= grid.nx; ++i) {
        GetLine(l, i);
        if (zrerr() || l.size < grid.ny + 1) return 0;
        for (int j = 0; j <= grid.ny; ++j) {
            const double w = wx.weight(i) * wy.weight(j) * dA;
            if (isComplex) {
                cx hx = At(l, 3, j, *this), hy = At(l, 4, j, *this);
                if (conjugate) {
                    // Conjugating H alone turns E x H into E x H*.
                    hx = std::conj(hx);
                    hy = std::conj(hy);
                }
                S += w * PmlFactor(*this, i, j) * (At(l, 0, j, *this) * hy - At(l, 1, j, *this) * hx);
            } else {
                S += w * double(l.re[4][j] * l.re[0][j] - l.re[3][j] * l.re[1][j]);
            }
        }
    }
    // The principal root: S is complex here, so the result may be too, and its real part is not
    // negative.
    if (isComplex) return std::sqrt(S);
    if (S.real() < 0 && (wgDebugLevel & 0x80)) lprintf("***WARNING***: normalization stange behaviour!\n");
    // The absolute value keeps a negative sum from giving NaN.
    return std::sqrt(std::fabs(S.real()));
}

// ---- transforms -----------------------------------------------------------------

void wgVMProfile::MultiplyBy(cx factor)
{
    bool present[6];
    // Looked up once, before the storage may be converted, and then used for every row.
    for (int c = 0; c < 6; ++c) present[c] = HasGrid(grid, kWgCptOfBlock[c]);
    if (!allocated) return;
    // Real arrays cannot hold the phase of the factor. Storage that is still real below therefore
    // implies a real factor, which is why r is enough there.
    if (factor.imag() != 0) MakeComplex();
    if (zrerr()) return;
    const float r = float(factor.real());
    int nxs, nys;
    // Stored rows suffice: one factor for all points keeps the symmetry of a halved profile
    // intact.
    GetStoredSize(nxs, nys);
    wgVMPLine l;
    for (int i = 0; i <= nxs; ++i) {
        // Must be a view into the storage. The line GetLine gives for a symmetric profile holds
        // unfolded copies, and changes to it would be lost.
        GetStoredLine(l, i);
        if (zrerr() || l.size < nys + 1) return;
        // Stops before block 6: the permittivity is not a field amplitude and stays as it is.
        for (int c = 0; c < 6; ++c) {
            if (!present[c]) continue;
            for (int j = 0; j <= nys; ++j) {
                if (isComplex) {
                    const cx v = cx(l.re[c][j], l.im[c][j]) * factor;
                    l.re[c][j] = ClampTiny(v.real());
                    l.im[c][j] = ClampTiny(v.imag());
                } else {
                    l.re[c][j] *= r;
                }
            }
        }
    }
}

void wgVMProfile::tiltVMP(double htilt, double vtilt)
{
    if (htilt == 0 && vtilt == 0) return;
    if (!isComplex) {
        ZRCODEERROR("tiltVMP: Can only tilt a complex VMProfile");
        return;
    }
    // A phase ramp along x differs on the two sides of the centre, so a profile stored as one half
    // in x cannot hold the result.
    if (xSym != 0 && vtilt != 0) {
        ZRCODEERROR("tiltVMP: cannot vtilt a horiz symmetric VMP");
        return;
    }
    if (ySym != 0 && htilt != 0) {
        ZRCODEERROR("tiltVMP: cannot htilt a vert symmetric VMP");
        return;
    }
    // Only the real part enters, so the ramp has modulus 1 and turns phases without changing
    // amplitudes.
    const double beta = getBeta().real();
    if (zrerr()) return;
    const double tx = std::tan(-vtilt * kPi / 180), ty = std::tan(-htilt * kPi / 180);
    const double Lx = grid.xmax - grid.xmin, Ly = grid.ymax - grid.ymin;
    const double dx = Lx / grid.nx, dy = Ly / grid.ny;
    bool present[6];
    for (int c = 0; c < 6; ++c) present[c] = HasGrid(grid, kWgCptOfBlock[c]);
    int nxs, nys;
    GetStoredSize(nxs, nys);
    // The ramp is advanced by one complex multiplication per step instead of an exponential per
    // point.
    const cx stepX = std::exp(cx(0, beta * tx * dx)), stepY = std::exp(cx(0, beta * ty * dy));
    // Starting at minus half the extent puts phase 0 at the centre of the grid.
    const cx startY = std::exp(cx(0, beta * ty * (-Ly / 2)));
    cx fx = std::exp(cx(0, beta * tx * (-Lx / 2)));
    wgVMPLine l;
    for (int i = 0; i <= nxs; ++i) {
        GetStoredLine(l, i);
        if (zrerr() || l.size < nys + 1) return;
        // fy runs along one row and has to start again for each; fx carries on from row to row.
        cx fy = startY;
        for (int j = 0; j <= nys; ++j) {
            const cx f = fx * fy;
            for (int c = 0; c < 6; ++c) {
                if (!present[c]) continue;
                const cx v = cx(l.re[c][j], l.im[c][j]) * f;
                l.re[c][j] = ClampTiny(v.real());
                l.im[c][j] = ClampTiny(v.imag());
            }
            if (htilt != 0) fy *= stepY;
        }
        if (vtilt != 0) fx *= stepX;
    }
}

namespace {
// Window data (everything describing where the profile sits) of src into dst.
void CopyWindow(wgVMProfile& dst, const wgVMProfile& src)
{
    // The bounds are grid indices and keep their meaning only if dst has the grid of src;
    // ResampleFrom recomputes them after this copy.
    dst.pmlXlo = src.pmlXlo;
    dst.pmlXhi = src.pmlXhi;
    dst.pmlYlo = src.pmlYlo;
    dst.pmlYhi = src.pmlYhi;
    for (int k = 0; k < 4; ++k) dst.pmlWidth[k] = src.pmlWidth[k];
    dst.guideWidth = src.guideWidth;
    dst.guideHeight = src.guideHeight;
    dst.dimension = src.dimension;
    dst.solverId = src.solverId;
}
}  // namespace

void wgVMProfile::SampleAt(wgVMPLine& line, int j, double x, double y, wgVMProfile& src)
{
    const wgProfileGrid& g = src.grid;
    if (g.nx < 1 || g.ny < 1) {
        ZRCODEERROR("wgVMProfile::SampleAt");
        return;
    }
    // Grid steps are taken from src, and x and y are in its coordinates.
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    auto cell = [](double t, int n, int& i0, int& i1) {
        // Gives two neighbouring indices within 0..n. For n = 10, t = 3.7 gives 3 and 4 with
        // fraction 0.7; t = 10 is moved back to 9 and 10 with fraction 1, so the last point is
        // still read from a full cell.
        i0 = std::isfinite(t) ? int(std::max(0.0, std::min(std::floor(t), double(n)))) : 0;
        i1 = i0 + 1;
        if (i1 > n) {
            i1 = n;
            i0 = n - 1;
        }
    };
    const double tx = (x - g.xmin) / dx, ty = (y - g.ymin) / dy;
    int ix, ix1, iy, iy1;
    cell(tx, g.nx, ix, ix1);
    cell(ty, g.ny, iy, iy1);
    const double fx = tx - ix, fy = ty - iy;
    wgVMPLine l0, l1;
    // Two full-grid lines are fetched for each sample, so a symmetric source is unfolded on the
    // way. They are released on return.
    src.GetLine(l0, ix);
    src.GetLine(l1, ix1);
    if (zrerr() || l0.size < g.ny + 1 || l1.size < g.ny + 1) return;
    for (int b = 0; b < kWgProfileBlocks; ++b) {
        auto bil = [&](float* const* a0, float* const* a1) {
            // fx weighs row ix1 against ix and fy column iy1 against iy; the four weights add up
            // to 1.
            return a0[b][iy] * (1 - fx) * (1 - fy) + a1[b][iy] * fx * (1 - fy) + a0[b][iy1] * (1 - fx) * fy +
                   a1[b][iy1] * fx * fy;
        };
        line.re[b][j] = ClampTiny(bil(l0.re, l1.re));
        // Needs complex storage on both sides; with a real source the imaginary part of the target
        // is left alone.
        if (line.im[b] && l0.im[b]) line.im[b][j] = ClampTiny(bil(l0.im, l1.im));
    }
}

void RotateVMProfile(wgVMProfile& dst, wgVMProfile& src, double angle)
{
    // Without a turn the profile is copied, which avoids any loss by interpolation.
    if (angle == 0) {
        dst.CopyFrom(src);
        return;
    }
    const bool hasE = src.components & WG_CPT_EX, hasEy = src.components & WG_CPT_EY;
    const bool hasH = src.components & WG_CPT_HX, hasHy = src.components & WG_CPT_HY;
    // A rotation mixes the x and y components, so each field must have both or neither.
    if (hasE != hasEy || hasH != hasHy) {
        ZRCODEERROR("RotateVMProfile");
        return;
    }
    const double th = angle * kPi / 180, c = std::cos(th), s = std::sin(th);
    // Gives dst new storage for the full grid, because a turned field need not keep the symmetry.
    // dst must therefore be another object than src.
    dst.SetGrid(src.grid, src.isComplex);
    dst.Zero(true);
    if (zrerr()) return;
    CopyWindow(dst, src);
    dst.normFactorSq = src.normFactorSq;
    dst.normSq = src.normSq;
    for (int k = 0; k < 6; ++k) dst.imagFlags[k] = src.imagFlags[k];
    const wgProfileGrid& g = src.grid;
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    const double cxm = (g.xmin + g.xmax) / 2, cym = (g.ymin + g.ymax) / 2;
    wgVMPLine l;
    for (int i = 0; i <= g.nx; ++i) {
        // SetGrid leaves no symmetry, so stored rows and full-grid rows are the same here and
        // writing through the view fills the storage.
        dst.GetStoredLine(l, i);
        if (zrerr() || l.size < g.ny + 1) return;
        for (int j = 0; j <= g.ny; ++j) {
            // Offsets from the centre in grid coordinates: a grid that does not
            // start at the origin (every profile with a left or bottom PML) would
            // otherwise be sampled shifted by (xmin, ymin).
            const double u = g.xmin + i * dx - cxm, w = g.ymin + j * dy - cym;
            // The source is read at the position turned back by the angle. At 90 degrees the
            // offset (1, 0) reads the source at (0, -1), the point that the rotation carries to
            // (1, 0).
            wgVMProfile::SampleAt(l, j, cxm + u * c + w * s, cym - u * s + w * c, src);
            if (zrerr()) return;
            auto rot = [&](float** a, int bx, int by) {
                // Both values are taken out first, as the first assignment overwrites one of them.
                // At 90 degrees (1, 0) becomes (0, 1). The z components and the permittivity need
                // no such mixing.
                const double x = a[bx][j], y = a[by][j];
                a[bx][j] = float(x * c - y * s);
                a[by][j] = float(x * s + y * c);
            };
            if (hasE) rot(l.re, 0, 1);
            if (hasH) rot(l.re, 3, 4);
            if (dst.isComplex) {
                if (hasE) rot(l.im, 0, 1);
                if (hasH) rot(l.im, 3, 4);
            }
        }
    }
    // Set after the last row, so a return on an error skips it.
    dst.components = src.components;
    dst.normState = src.normState;
    if (src.hasBeta()) dst.setBeta(src.getBeta());
    dst.lambda = src.lambda;
}

namespace {
// Bilinear interpolation in which a neighbour outside the source counts 0.
float BilinearSample(const float* v00, const float* v01, const float* v10, const float* v11, int j0, int j1, int n,
                     double fx, double fy)
{
    // A null array stands for a whole row outside the source, an index outside 0..n for a single
    // column.
    auto val = [n](const float* a, int j) { return a && j >= 0 && j <= n ? double(a[j]) : 0.0; };
    const double r = val(v00, j0) * (1 - fx) * (1 - fy) + val(v10, j0) * fx * (1 - fy) + val(v01, j1) * (1 - fx) * fy +
                     val(v11, j1) * fx * fy;
    return ClampTiny(r);
}
}  // namespace

void wgVMProfile::ResampleFrom(wgVMProfile& src, double angle)
{
    if (zrerr()) return;
    // Same grid and no turn: nothing to interpolate.
    if (src.grid == grid && angle == 0) {
        CopyFrom(src);
        return;
    }
    // Unturned, the source is read in place: a copy of it would cost as
    // much as the resampling.
    wgVMProfile turned;
    wgVMProfile* S = &src;
    // A profile resampled from itself needs a separate source, since SetGrid below replaces its
    // storage; with angle 0 the rotation is a plain copy.
    if (angle != 0 || &src == this) {
        RotateVMProfile(turned, src, angle);
        if (zrerr()) return;
        S = &turned;
    }
    wgVMProfile& T = *S;
    // The turned profile has the grid of src, so this catches a pure rotation, which must not be
    // interpolated a second time.
    if (T.grid == grid) {
        CopyFrom(T);
        return;
    }
    // A local copy, because SetGrid rewrites the member it would otherwise be given by reference.
    const wgProfileGrid g = grid;
    SetGrid(g, T.isComplex);
    // Nodes that the loops below skip keep what is set here, so it has to come before them.
    Zero(true);
    if (zrerr()) return;
    CopyWindow(*this, T);
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    const wgProfileGrid& t = T.grid;
    const double tdx = (t.xmax - t.xmin) / t.nx, tdy = (t.ymax - t.ymin) / t.ny;
    // CopyWindow brought indices that count the cells of the source. They are worked out again
    // from the layer widths in cells of this grid; sides without a layer keep their -1.
    if (T.pmlXlo != -1) pmlXlo = int32_t((T.pmlWidth[0] + t.xmin - g.xmin) / dx + 1);
    if (T.pmlYlo != -1) pmlYlo = int32_t((T.pmlWidth[2] + t.ymin - g.ymin) / dy + 1);
    if (T.pmlXhi != -1) pmlXhi = int32_t((t.xmax - T.pmlWidth[1] - g.xmin) / dx);
    if (T.pmlYhi != -1) pmlYhi = int32_t((t.ymax - T.pmlWidth[3] - g.ymin) / dy);
    // An upper bound beyond the last index means that this grid ends before the layer begins, so
    // the side counts as having none.
    if (pmlXhi > g.nx) pmlXhi = -1;
    if (pmlYhi > g.ny) pmlYhi = -1;
    normFactorSq = T.normFactorSq;
    normSq = T.normSq;
    bool present[7];
    for (int c = 0; c < 6; ++c) present[c] = (T.components & kWgCptOfBlock[c]) != 0;
    // The permittivity has no component bit and is carried over in any case.
    present[6] = true;
    wgVMPLine out, l0, l1;
    for (int i = 0; i <= g.nx; ++i) {
        // Position of row i in cells of the source. With g.xmin = 0, dx = 0.5, i = 3, t.xmin = 1
        // and tdx = 0.25 it is (1.5 - 1) / 0.25 = 2, exactly source row 2.
        const double B = (g.xmin + i * dx - t.xmin) / tdx;
        if (!std::isfinite(B)) continue;
        const double C = std::floor(B);
        // Skips rows with both neighbours outside the source. It compares doubles, so a far-off
        // position is dropped before it could overflow the conversion to int.
        if (C + 1 < 0 || C > t.nx) continue;
        const int ci = int(C);
        const double fx = B - C;
        GetStoredLine(out, i);
        // At the border one neighbour may be missing and counts as 0: with C = -1 and fx = 0.25
        // the row takes a quarter of source row 0, so fields fade out over one cell.
        const bool has0 = ci >= 0, has1 = ci + 1 <= t.nx;
        if (has0) T.GetLine(l0, ci);
        if (has1) T.GetLine(l1, ci + 1);
        if (zrerr()) return;
        for (int j = 0; j <= g.ny; ++j) {
            const double G = (g.ymin + j * dy - t.ymin) / tdy;
            if (!std::isfinite(G)) continue;
            const double H = std::floor(G);
            // The same rule along y; BilinearSample checks the single columns h and h + 1.
            if (H + 1 < 0 || H > t.ny) continue;
            const int h = int(H);
            const double fy = G - H;
            // The permittivity is not faded towards zero as the fields are:
            // a node that takes a share from beyond the source window has
            // no permittivity of the source, and stays undefined.
            const bool outside = (!has0 && fx < 1) || (!has1 && fx > 0) || (h < 0 && fy < 1) || (h + 1 > t.ny && fy > 0);
            for (int b = 0; b < kWgProfileBlocks; ++b) {
                if (!present[b]) continue;
                // Leaves the value that Zero(true) gave this node.
                if (b == 6 && outside) continue;
                // Each source row is passed twice because the columns are picked inside, by h and
                // h + 1.
                out.re[b][j] =
                    BilinearSample(has0 ? l0.re[b] : nullptr, has0 ? l0.re[b] : nullptr, has1 ? l1.re[b] : nullptr,
                                   has1 ? l1.re[b] : nullptr, h, h + 1, t.ny, fx, fy);
                if (isComplex)
                    out.im[b][j] =
                        BilinearSample(has0 ? l0.im[b] : nullptr, has0 ? l0.im[b] : nullptr, has1 ? l1.im[b] : nullptr,
                                       has1 ? l1.im[b] : nullptr, h, h + 1, t.ny, fx, fy);
            }
        }
    }
    // Announces the components only now that every row has been filled.
    components = T.components;
    normState = T.normState;
    if (T.hasBeta()) setBeta(T.getBeta());
    lambda = T.lambda;
    for (int k = 0; k < 6; ++k) imagFlags[k] = T.imagFlags[k];
}

// ---- Fresnel coefficients ---------------------------------------------------------

void wgLayerStackArray::resize(int nxIn, int nyIn)
{
    nx = nxIn;
    ny = nyIn;
    // Drops all earlier stacks and leaves an empty one at each grid point.
    stacks.assign(size_t(nx + 1) * size_t(ny + 1), {});
}

const std::vector<wgLayerTR>* wgLayerStackArray::at(int j, int i) const
{
    if (i < 0 || j < 0 || i > nx || j > ny) return nullptr;
    // The y index comes first: with nx = 10, at(2, 3) is element 2 * 11 + 3 = 25. Beyond the grid
    // the result is null, which the callers treat as no layers.
    return &stacks[size_t(j) * size_t(nx + 1) + size_t(i)];
}

void oo_combine(wgTRset& result, const wgTRset& s1, const wgTRset& s2)
{
    if (zrerr()) return;
    // 1 / D sums the repeated reflections between the two parts: with s1.rp = s2.r = 0.5 it is 1 /
    // 0.75, about 1.333.
    const cx D = 1.0 - s2.r * s1.rp;
    // At an exact resonance D is 0; q = 0 then keeps infinities out of the result.
    const cx q = D == cx(0) ? cx(0) : 1.0 / D;
    // Built apart from result, since callers pass the same set as result and s1, whose old values
    // are needed for all four lines.
    wgTRset r;
    r.t = s2.t * s1.t * q;
    r.tp = s1.tp * s2.tp * q;
    r.r = s1.r + s1.tp * s2.r * s1.t * q;
    r.rp = s2.rp + s2.t * s1.rp * s2.tp * q;
    result = r;
}

// A negative argument gives the root on the positive imaginary axis: -4 becomes 2i.
cx oo_csqrt(double x) { return x >= 0 ? cx(std::sqrt(x), 0) : cx(0, std::sqrt(-x)); }

void oo_prefac1(cx& t12, cx& t21, cx& r12, cx& r21, cx n1, cx n2, const std::vector<wgLayerTR>* stack1,
                const std::vector<wgLayerTR>* stack2)
{
    const cx undefined(kUndefinedEps, 0);
    // A null stack and an empty one mean the same.
    const bool empty = (!stack1 || stack1->empty()) && (!stack2 || stack2->empty());
    wgTRset I;
    if (n2 == undefined) {
        // No material beyond: the interface passes everything.
    } else if (n1 == undefined) {
        ZRCODEERROR("oo_prefac1");
        return;
    } else {
        // Fresnel coefficients at normal incidence. For n1 = 1 and n2 = 1.5 they are t = 0.8, tp =
        // 1.2, r = -0.2 and rp = 0.2.
        I.t = 2.0 * n1 / (n1 + n2);
        I.tp = 2.0 * n2 / (n1 + n2);
        I.r = (n1 - n2) / (n1 + n2);
        I.rp = -I.r;
    }
    if (empty) {
        t12 = I.t;
        r12 = I.r;
        // Equals I.tp for a bare interface: 1.5 * 0.8 / 1 = 1.2. Without a material beyond there
        // is no index to scale with, and it is 1.
        t21 = n2 == undefined ? cx(1) : n2 * I.t / n1;
        r21 = -I.r;
        return;
    }
    wgTRset S;
    if (stack1)
        for (const wgLayerTR& l : *stack1) oo_combine(S, S, wgTRset{l.first, l.first, l.second, l.second});
    // The order is the light's path: the first stack from its first layer, then the interface,
    // then the second stack from its last layer back. Each layer acts alike from both sides, so
    // its pair fills both directions.
    oo_combine(S, S, I);
    if (stack2)
        for (auto it = stack2->rbegin(); it != stack2->rend(); ++it)
            oo_combine(S, S, wgTRset{it->first, it->first, it->second, it->second});
    t12 = S.t;
    r12 = S.r;
    // The backward values are derived from the forward ones, by the ratio of the indices and a
    // change of sign; S.tp and S.rp are not used.
    t21 = n2 == undefined ? S.t : S.t * n2 / n1;
    r21 = -S.r;
}

void oo_prefac1_real(double& t12, double& t21, double& r12, double& r21, double n1, double n2,
                     const std::vector<wgLayerTR>* stack1, const std::vector<wgLayerTR>* stack2)
{
    // Tested here under this function's own name; on this path the outputs keep the values the
    // caller gave them.
    if (n1 == kUndefinedEps && n2 != kUndefinedEps) {
        ZRCODEERROR("oo_prefac1_real");
        return;
    }
    cx a, b, c, d;
    oo_prefac1(a, b, c, d, n1, n2, stack1, stack2);
    // The caller works in real arithmetic, so imaginary parts from complex layers are dropped.
    t12 = a.real();
    t21 = b.real();
    r12 = c.real();
    r21 = d.real();
}

void oo_prefac2_complex(cx& t12, cx& t21, cx& r12, cx& r21, cx beta, double lambda, cx n1, cx n2)
{
    const cx undefined(kUndefinedEps, 0);
    if (n2 == undefined) {
        t12 = t21 = 1;
        r12 = r21 = 0;
        return;
    }
    if (n1 == undefined) {
        ZRCODEERROR("oo_prefac2_complex");
        return;
    }
    const double k0 = 2 * kPi / lambda;
    // The square of the propagation constant beyond the interface: the transverse part of the wave
    // is kept, so only the change of index is added to beta squared.
    const cx x = (n2 * n2 - n1 * n1) * k0 * k0 + beta * beta;
    cx u = std::sqrt(x);
    // Takes the root on the same side as beta, which keeps beta + u away from zero when the two
    // nearly cancel.
    if (std::norm(beta + u) < std::norm(beta - u)) u = -u;
    t12 = 2.0 * beta / (beta + u);
    // The remaining values follow from t12 = 2 beta / (beta + u). With beta = 4 and u = 2 they are
    // t12 = 1.333, t21 = 0.667, r12 = 0.333 and r21 = -0.333.
    t21 = 2.0 - t12;
    r12 = t12 - 1.0;
    r21 = t21 - 1.0;
}

void oo_prefac2_real(double& t12, double& t21, double& r12, double& r21, double beta, double lambda, double n1,
                     double n2)
{
    if (n2 == kUndefinedEps) {
        t12 = t21 = 1;
        r12 = r21 = 0;
        return;
    }
    if (n1 == kUndefinedEps) {
        ZRCODEERROR("oo_prefac2_real");
        return;
    }
    const double k0 = 2 * kPi / lambda;
    const double x = (n2 * n2 - n1 * n1) * k0 * k0 + beta * beta;
    // For x <= 0 no wave propagates beyond: t12 = 0 gives r12 = -1, full reflection, and the root
    // of a negative number is never taken.
    t12 = x > 0 ? 2 * beta / (std::sqrt(x) + beta) : 0;
    t21 = 2 - t12;
    r12 = t12 - 1;
    r21 = t21 - 1;
}

// ---- the general overlap ------------------------------------------------------------

namespace {
bool HasLayers(const std::vector<wgLayerTR>* s) { return s && !s->empty(); }

// The bare interface's coefficients seen through the reflective layers on
// either side of it, combined as the index form combines them.
void ThroughLayers(cx& t12, cx& t21, cx& r12, cx& r21, const std::vector<wgLayerTR>* stack1,
                   const std::vector<wgLayerTR>* stack2)
{
    wgTRset S;
    if (stack1)
        for (const wgLayerTR& l : *stack1) oo_combine(S, S, wgTRset{l.first, l.first, l.second, l.second});
    // The given coefficients take the place of the interface between the two stacks.
    oo_combine(S, S, wgTRset{t12, t21, r12, r21});
    if (stack2)
        for (auto it = stack2->rbegin(); it != stack2->rend(); ++it)
            oo_combine(S, S, wgTRset{it->first, it->first, it->second, it->second});
    t12 = S.t;
    // No indices are known here, so the backward transmission is read from the combined set,
    // unlike in oo_prefac1.
    t21 = S.tp;
    r12 = S.r;
    r21 = -S.r;
}
}  // namespace

void wgCalcVMPOverlap(wgVMProfile& Ain, wgVMProfile& Bin, wgVMProfile& C, const double tilts[4], cx& out1, cx& out2,
                      unsigned flags, const wgLayerStackArray* firstStacks, const wgLayerStackArray* secondStacks,
                      bool forceComplex)
{
    // Forcing has an effect only if at least one profile is real; the real ones are then replaced
    // by complex copies.
    const bool promote = forceComplex && !(Ain.isComplex && Bin.isComplex);
    ComplexView va(Ain, promote), vb(Bin, promote);
    if (zrerr()) return;
    wgVMProfile& A = *va.p;
    wgVMProfile& B = *vb.p;
    // Only the counts are compared. Points are paired by index, and the steps and extent used
    // below are those of A.
    if (A.grid.nx != C.grid.nx || A.grid.ny != C.grid.ny || A.grid.nx != B.grid.nx || A.grid.ny != B.grid.ny) {
        ZRCODEERROR("wgCalcVMPOverlap - array size mismatch");
        return;
    }
    const bool complexForm = A.isComplex || B.isComplex;
    const char* tag = complexForm ? "vmp_genoverlap" : "wgCalcVMPOverlap";
    // The high byte selects how the sums are weighted or joined; the low bits are separate
    // switches.
    const unsigned mode = flags & 0xff00;
    const bool fresnel = mode == WG_OV_FRESNEL_RIX || mode == WG_OV_FRESNEL_BETA;
    // Reflection, chosen by leaving out WG_OV_TRANSMIT, is accepted only when both profiles share
    // one tilt.
    if (fresnel && !(flags & (WG_OV_TRANSMIT | WG_OV_SHARED_TILT))) {
        CodeError(tag, "vmp", __LINE__);
        return;
    }
    if (fresnel) {
        const wgProfileGrid& g = A.grid;
        // Stacks are looked up by grid index, so a stack array of another size would be read at
        // the wrong points.
        for (const wgLayerStackArray* s : {firstStacks, secondStacks})
            if (s && (s->nx != g.nx || s->ny != g.ny)) {
                ZRCODEERROR("wgCalcVMPOverlap - array size mismatch");
                return;
            }
    }
    const bool tiltY = tilts[0] != 0 || tilts[1] != 0, tiltX = tilts[2] != 0 || tilts[3] != 0;
    auto tanOf = [](double deg) { return std::tan(-deg * kPi / 180); };
    const double tAy = tanOf(tilts[0]), tAx = tanOf(tilts[2]);
    const bool shared = flags & WG_OV_SHARED_TILT;
    // With a shared tilt B takes the angles of A, and its own tangents are not computed.
    const double tBy = shared ? tAy : tanOf(tilts[1]), tBx = shared ? tAx : tanOf(tilts[3]);
    const double bA = A.getBeta().real(), bB = B.getBeta().real();
    if (zrerr()) return;
    const wgProfileGrid& g = A.grid;
    const IntegWeight wx(g.nx), wy(g.ny);
    if (!wx.valid() || !wy.valid()) return;
    const double Lx = g.xmax - g.xmin, Ly = g.ymax - g.ymin, dx = Lx / g.nx, dy = Ly / g.ny;
    // Both modes' ramps are linear in position, so their phase rates add up to one ramp per axis.
    const double kx = bA * tAx + bB * tBx, ky = bA * tAy + bB * tBy;
    const cx stepX = std::exp(cx(0, kx * dx)), stepY = std::exp(cx(0, ky * dy));
    // As in tiltVMP, the phase is 0 at the centre of the grid.
    const cx startY = std::exp(cx(0, ky * (-Ly / 2)));
    cx fx = std::exp(cx(0, kx * (-Lx / 2)));
    cx s1 = 0, s2 = 0;
    wgVMPLine la, lb, lc;
    for (int i = 0; i <= g.nx; ++i) {
        A.GetLine(la, i);
        B.GetLine(lb, i);
        // C is read in every mode, so it must deliver full lines even when its permittivity is not
        // used.
        C.GetLine(lc, i);
        if (zrerr() || la.size < g.ny + 1 || lb.size < g.ny + 1 || lc.size < g.ny + 1) return;
        cx fy = startY;
        // fy advances in the loop header, so the continue statements below cannot leave the ramp
        // behind.
        for (int j = 0; j <= g.ny; ++j, fy = tiltY ? fy * stepY : fy) {
            // Where A has no material the point contributes nothing; this also keeps the marker
            // out of the square roots below.
            if (la.re[6][j] == kUndefinedEps) continue;
            const double wr = wx.weight(i) * wy.weight(j) * dx * dy;
            cx c1, c2;
            if (complexForm) {
                const cx w = wr * PmlFactor(A, i, j);
                // c1 is the local part of E_A x H_B and c2 that of E_B x H_A, both along z and
                // both without conjugation.
                c1 = (At(la, 0, j, A) * At(lb, 4, j, B) - At(la, 1, j, A) * At(lb, 3, j, B)) * w;
                c2 = (At(lb, 0, j, B) * At(la, 4, j, A) - At(lb, 1, j, B) * At(la, 3, j, A)) * w;
            } else {
                c1 = double(la.re[0][j] * lb.re[4][j] - la.re[1][j] * lb.re[3][j]) * wr;
                c2 = double(lb.re[0][j] * la.re[4][j] - lb.re[1][j] * la.re[3][j]) * wr;
            }
            if (tiltX) {
                c1 *= fx;
                c2 *= fx;
            }
            if (tiltY) {
                c1 *= fy;
                c2 *= fy;
            }
            // Without a Fresnel mode the plain sums are all that is needed.
            if (!fresnel) {
                s1 += c1;
                s2 += c2;
                continue;
            }
            // The marker is passed on in place of an index, and the coefficient functions then let
            // everything through.
            const bool cUndef = lc.re[6][j] == kUndefinedEps;
            cx t12 = 1, t21 = 1, r12 = 0, r21 = 0;
            if (complexForm) {
                // A may be real while B made the form complex; a negative permittivity then gives
                // an imaginary index.
                const cx nA = A.isComplex ? std::sqrt(cx(la.re[6][j], la.im[6][j])) : oo_csqrt(la.re[6][j]);
                const cx nC = cUndef ? cx(kUndefinedEps, 0)
                                     : std::sqrt(cx(lc.re[6][j], C.isComplex && lc.im[6] ? lc.im[6][j] : 0.0f));
                if (mode == WG_OV_FRESNEL_RIX)
                    oo_prefac1(t12, t21, r12, r21, nA, nC, firstStacks ? firstStacks->at(j, i) : nullptr,
                               secondStacks ? secondStacks->at(j, i) : nullptr);
                else {
                    // Uses the full complex beta of A, where the real form below uses its real
                    // part.
                    oo_prefac2_complex(t12, t21, r12, r21, A.getBeta(), A.lambda, nA, nC);
                    const std::vector<wgLayerTR>* s1st = firstStacks ? firstStacks->at(j, i) : nullptr;
                    const std::vector<wgLayerTR>* s2nd = secondStacks ? secondStacks->at(j, i) : nullptr;
                    if (HasLayers(s1st) || HasLayers(s2nd)) ThroughLayers(t12, t21, r12, r21, s1st, s2nd);
                }
            } else {
                // The absolute value keeps a negative permittivity from giving NaN in real
                // arithmetic.
                const double nA = std::sqrt(std::fabs(la.re[6][j]));
                const double nC = cUndef ? kUndefinedEps : std::sqrt(std::fabs(lc.re[6][j]));
                double a = 1, b = 1, c = 0, d = 0;
                if (mode == WG_OV_FRESNEL_RIX)
                    oo_prefac1_real(a, b, c, d, nA, nC, firstStacks ? firstStacks->at(j, i) : nullptr,
                                    secondStacks ? secondStacks->at(j, i) : nullptr);
                else
                    oo_prefac2_real(a, b, c, d, bA, A.lambda, nA, nC);
                t12 = a;
                t21 = b;
                r12 = c;
                r21 = d;
                if (mode == WG_OV_FRESNEL_BETA) {
                    // Real layer coefficients (complex ones force the
                    // complex form).
                    const std::vector<wgLayerTR>* s1st = firstStacks ? firstStacks->at(j, i) : nullptr;
                    const std::vector<wgLayerTR>* s2nd = secondStacks ? secondStacks->at(j, i) : nullptr;
                    if (HasLayers(s1st) || HasLayers(s2nd)) {
                        ThroughLayers(t12, t21, r12, r21, s1st, s2nd);
                        t12 = t12.real();
                        t21 = t21.real();
                        r12 = r12.real();
                        r21 = r21.real();
                    }
                }
            }
            if (zrerr()) return;
            if (flags & WG_OV_TRANSMIT) {
                // Transmission into a point where C has no material is an error unless both fields
                // vanish there.
                if (cUndef && (c1 != cx(0) || c2 != cx(0))) {
                    CodeError(tag, "vmp", __LINE__);
                    return;
                }
                // Light going from A to B is weighted with t12, the reverse with t21.
                s1 += c1 * t12;
                s2 += c2 * t21;
            } else {
                s1 += c1 * r12;
                // r21 is the negative of r12 where neither has layers on top, so subtracting gives
                // both parts the same sign.
                s2 -= c2 * r21;
            }
        }
        // Moves the x ramp on once a whole row is done.
        if (tiltX) fx *= stepX;
    }
    cx o1 = s1, o2 = s2;
    // The two sums are handed out as they are, whatever the mode.
    if (flags & WG_OV_SEPARATE) {
    } else if (fresnel) {
        // In the Fresnel modes both directions describe one coefficient, which is their mean; the
        // second output is 0.
        o1 = (s1 + s2) / 2.0;
        o2 = 0;
    } else if (mode == WG_OV_HARMONIC) {
        // The harmonic mean and a reflection derived from it: s1 = 1 and s2 = 3 give t = 6 / 4 =
        // 1.5 and o2 = -1.5 / 4.5, about -0.333.
        const cx t = 2.0 * s1 * s2 / (s1 + s2);
        o1 = t;
        o2 = (t - s2) / (t + s2);
    } else if (mode == WG_OV_BETA_WEIGHTED) {
        // The mean weighted by the propagation constants: bA = 2, bB = 1, s1 = 1 and s2 = 4 give 6
        // / 3 = 2, and o2 is -1 / 3.
        o1 = (bA * s1 + bB * s2) / (bA + bB);
        o2 = (bB - bA) / (bB + bA);
    }
    // Assigned only here, so each earlier return leaves both outputs as the caller had them.
    out1 = Normalised(o1, Ain, Bin);
    out2 = Normalised(o2, Ain, Bin);
}

// ---- tilted vectorial overlaps ------------------------------------------------------

namespace {

struct Vec3 {
    cx x, y, z;
};

// The transverse part of a field rotated by the rows rx, ry.
struct Vec2 {
    cx x, y;
};
// The z part is left out because CrossZ, which takes the results, needs x and y alone.
Vec2 Rotate(const double rx[3], const double ry[3], const Vec3& f)
{
    return {rx[0] * f.x + rx[1] * f.y + rx[2] * f.z, ry[0] * f.x + ry[1] * f.y + ry[2] * f.z};
}
cx CrossZ(const Vec2& e, const Vec2& h) { return e.x * h.y - e.y * h.x; }

// E and H of column j of a full line; in real storage the z components are
// in quadrature (the stored value times i).
void FieldsAt(const wgVMPLine& l, int j, bool complex, Vec3& e, Vec3& h)
{
    // Real storage is read by a fixed rule, x and y real and z imaginary; unlike At, this does not
    // look at imagFlags.
    auto v = [&](int b) { return complex ? cx(l.re[b][j], l.im[b][j]) : cx(l.re[b][j], 0); };
    auto q = [&](int b) { return complex ? cx(l.re[b][j], l.im[b][j]) : cx(0, l.re[b][j]); };
    e = {v(0), v(1), q(2)};
    h = {v(3), v(4), q(5)};
}

}  // namespace

void wgVMProfile::CalcTiltedOverlaps(wgVMProfile& B, const double tilts[4], double xoff, double yoff,
                                     const double rect[4], cx& o1, cx& o2, cx& o3, cx& o4, cx& o5, cx& o6)
{
    // Cleared first, so every early return leaves six zeros.
    o1 = o2 = o3 = o4 = o5 = o6 = 0;
    wgVMProfile& A = *this;
    // Converting both means that A.isComplex answers for B as well in the loop. The conversion
    // stays in effect afterwards.
    if (A.isComplex || B.isComplex) {
        A.MakeComplex();
        B.MakeComplex();
    }
    if (zrerr()) return;
    if (A.grid.nx != B.grid.nx || A.grid.ny != B.grid.ny) {
        ZRCODEERROR("wgCalcVMPOverlap - array size mismatch");
        return;
    }
    if (A.dimension != B.dimension) {
        zrerr().set("Tried to overlap modes of different dimension (3D, XZ, YZ)\n");
        return;
    }
    // A quasi-2-D guide is uniform across one axis, so modes of different extent there cannot be
    // matched; dimension 2 compares widths, dimension 1 heights.
    if (A.dimension == 2 && !DoublesAreEqual(A.guideWidth, B.guideWidth)) {
        zrerr().set("Quasi2D(YZ) modes must all have matching widths\n");
        return;
    }
    if (A.dimension == 1 && !DoublesAreEqual(A.guideHeight, B.guideHeight)) {
        zrerr().set("Quasi2D(XZ) modes must all have matching heights\n");
        return;
    }
    constexpr uint32_t kAll = WG_CPT_ALL;
    // Each profile is checked on its own grid, because limits may differ. All six components are
    // needed, as a tilt brings the z parts into the plane.
    if (!A.HasGrid(A.grid, kAll) || !B.HasGrid(B.grid, kAll)) {
        ZRCODEERROR("wgVMProfile::CalcTiltedOverlaps");
        return;
    }
    const double betaA = A.getBeta().real(), betaB = B.getBeta().real();
    if (zrerr()) return;
    const double d2r = kPi / 180;
    const double t1 = tilts[0] * d2r, t2 = tilts[1] * d2r, t3 = tilts[2] * d2r, t4 = tilts[3] * d2r;
    const double c1 = std::cos(t1), s1 = std::sin(t1), c2 = std::cos(t2), s2 = std::sin(t2);
    const double c3 = std::cos(t3), s3 = std::sin(t3), c4 = std::cos(t4), s4 = std::sin(t4);
    // The z entries of A and B have opposite signs, so equal angles turn the two modes in opposite
    // senses. With 30 degrees in tilts[2] alone, A's x row is (0.866, 0, -0.5): the new x field is
    // 0.866 Ex - 0.5 Ez.
    const double rxA[3] = {c3, -s3 * s1, -s3 * c1}, ryA[3] = {0, c1, -s1};
    const double rxB[3] = {c4, -s4 * s2, s4 * c2}, ryB[3] = {0, c2, s2};
    const bool tiltX = tilts[2] != 0 || tilts[3] != 0, tiltY = tilts[0] != 0 || tilts[1] != 0;

    const wgProfileGrid& g = A.grid;
    const IntegWeight wx(g.nx), wy(g.ny);
    if (!wx.valid() || !wy.valid()) return;
    const double hw = (rect[1] - rect[0]) / 2, hh = (rect[3] - rect[2]) / 2;
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    // A cell projected on the tilted plane grows by 1 / cos per axis: at 60 degrees it is twice as
    // long. The angles of A are used.
    const double dA = (dx / c3) * (dy / c1);
    // The phase ramps separate into an x and a y factor.
    std::vector<cx> x1(size_t(g.nx) + 1, 1.0), x2(size_t(g.nx) + 1, 1.0);
    std::vector<cx> y1(size_t(g.ny) + 1, 1.0), y2(size_t(g.ny) + 1, 1.0);
    // Without a tilt on this axis the factors keep their initial 1.
    if (tiltX)
        for (int i = 0; i <= g.nx; ++i) {
            const double xp = (g.xmin + i * dx - hw) / c3;
            const double a = -betaA * xp * s3, b = betaB * (xp - xoff) * s4;
            // The phases of A and B add for Φ1 and subtract for Φ2, so the ratio needs no complex
            // division.
            x1[size_t(i)] = std::polar(1.0, a + b);
            x2[size_t(i)] = std::polar(1.0, a - b);
        }
    if (tiltY)
        for (int j = 0; j <= g.ny; ++j) {
            const double yp = (g.ymin + j * dy - hh) / c1;
            const double a = -betaA * yp * s1, b = betaB * (yp - yoff) * s2;
            y1[size_t(j)] = std::polar(1.0, a + b);
            y2[size_t(j)] = std::polar(1.0, a - b);
        }
    const bool complex = A.isComplex;
    cx s[6] = {};
    wgVMPLine la, lb;
    for (int i = 0; i <= g.nx; ++i) {
        A.GetLine(la, i);
        B.GetLine(lb, i);
        if (zrerr() || la.size < g.ny + 1 || lb.size < g.ny + 1) {
            // A line that is too short without an error pending is reported here, so the six zeros
            // do not pass for a result.
            if (!zrerr()) ZRCODEERROR("wgVMProfile::CalcTiltedOverlaps 2");
            return;
        }
        for (int j = 0; j <= g.ny; ++j) {
            const cx w = wx.weight(i) * wy.weight(j) * dA * (complex ? PmlFactor(A, i, j) : cx(1));
            Vec3 eA, hA, eB, hB;
            FieldsAt(la, j, complex, eA, hA);
            FieldsAt(lb, j, complex, eB, hB);
            // Reversing the direction along z flips Ez and the transverse H and keeps the other
            // components.
            const Vec3 eAm{eA.x, eA.y, -eA.z}, hAm{-hA.x, -hA.y, hA.z};
            const Vec3 eBm{eB.x, eB.y, -eB.z}, hBm{-hB.x, -hB.y, hB.z};
            const Vec2 EAp = Rotate(rxA, ryA, eA), HAp = Rotate(rxA, ryA, hA);
            const Vec2 EAm = Rotate(rxA, ryA, eAm), HAm = Rotate(rxA, ryA, hAm);
            const Vec2 EBp = Rotate(rxB, ryB, eB), HBp = Rotate(rxB, ryB, hB);
            const Vec2 EBm = Rotate(rxB, ryB, eBm), HBm = Rotate(rxB, ryB, hBm);
            // Two table entries give the phase of any point, since the ramp splits into a factor
            // of x and one of y.
            const cx phi1 = x1[size_t(i)] * y1[size_t(j)], phi2 = x2[size_t(i)] * y2[size_t(j)];
            s[0] += w * CrossZ(EBm, HAm) * phi1;
            s[1] -= w * CrossZ(EAm, HBm) * phi1;
            s[2] += w * CrossZ(EBp, HAm) * phi2;
            s[3] -= w * CrossZ(EAm, HBp) * phi2;
            // phi1 has modulus 1, so dividing by it applies the opposite phase.
            s[4] += w * CrossZ(EAp, HBp) / phi1;
            s[5] -= w * CrossZ(EBp, HAp) / phi1;
        }
    }
    // Done on the finished sums, as the norms are the same for every point; a norm of 0 counts as
    // not set.
    for (cx& v : s) {
        if (A.normSq != cx(0)) v /= std::sqrt(A.normSq);
        if (B.normSq != cx(0)) v /= std::sqrt(B.normSq);
    }
    o1 = s[0];
    o2 = s[1];
    o3 = s[2];
    o4 = s[3];
    o5 = s[4];
    o6 = s[5];
}
