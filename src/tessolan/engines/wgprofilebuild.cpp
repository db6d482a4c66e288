// Profiles built from the engine that solved a mode, and the 2-D arrays of
// one quantity that plots and the command language read off a profile.
#include <cmath>
#include <complex>
#include <new>
#include <optional>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/project/zrprojnode.h"

namespace {

using cx = std::complex<double>;

// The engines' line buffers are ordered Ex, Ey, Ez, Hx, Hy, Hz, which is the
// storage order of the profile blocks.
void StoreValue(wgVMPLine& line, int c, int j, double v) { line.re[c][j] = ClampTiny(v); }
void StoreValue(wgVMPLine& line, int c, int j, cx v)
{
    // Needs a row from complex storage: a real row has null im pointers. BuildWith reaches this
    // overload only with complex buffers, and then it has also allocated complex storage.
    line.re[c][j] = ClampTiny(v.real());
    line.im[c][j] = ClampTiny(v.imag());
}

// Sample positions of one axis: n' + 1 points a relative 1e-5 of a cell
// inside the grid edges, ending just below the centre line when only the
// low half is stored.
struct Axis {
    double start = 0, end = 0;
    int stored = 0;
    // Halving a grid of one segment gives stored = 1 / 2 = 0; the test avoids dividing by it and
    // puts the single row at start.
    double at(int i) const { return stored == 0 ? start : start + i * (end - start) / stored; }
};
// For n = 100 over 0..10 a cell is 0.1, so d = 1e-6 and the 101 points run from 0.000001 to
// 9.999999. Halved for a guide of size 10, 51 points run from 0.000001 to just under 5.
Axis SampleAxis(int n, double lo, double hi, double guideSize, bool half)
{
    Axis a;
    const double d = (hi - lo) / n * 1e-5;
    a.start = lo + d;
    // The distance from the centre line is an absolute 1e-12, while the distance from the grid
    // edges scales with the cell.
    a.end = half ? guideSize * 0.5 - 1e-12 : hi - d;
    a.stored = half ? n / 2 : n;
    return a;
}

// Symmetry code of an axis: only a grid centred on the guide is stored half.
int32_t CentredSymmetry(double lo, double hi, double guideSize, int32_t engineCode)
{
    // A guide without extent on this axis has no centre, and the ratio below would divide by zero.
    if (guideSize == 0 || !std::isfinite(lo + hi)) return 0;
    // The centres coincide when lo + hi equals the guide size. For a guide of 10, a grid over
    // -2..12 gives a ratio of 1 and keeps the engine's code; 0..12 gives 1.2 and is stored in
    // full.
    return std::fabs((lo + hi) / guideSize - 1) > 1e-14 ? 0 : engineCode;
}

// Last index with position < 0 and first index with position > size.
void PmlBounds(const Axis& a, double size, bool half, int32_t& lo, int32_t& hi)
{
    // -1 stands for "no layer on this side", and every reader of the bounds tests for it before
    // using them.
    lo = hi = -1;
    for (int i = 0; i <= a.stored; ++i) {
        const double p = a.at(i);
        // lo is overwritten by each negative position and so ends on the last one; hi is set once,
        // so it stays on the first position past the guide.
        if (p < 0)
            lo = i;
        else if (p > size && hi == -1)
            hi = i;
    }
    // Half storage ends below the centre line, so the scan cannot meet the far side; hi is derived
    // from lo instead and counts in full-grid indices.
    if (half && lo != -1) hi = 2 * a.stored - lo + 1;
}

// The values are a quarter of the vacuum permittivity (8.854187820e-12 / 4) and of the vacuum
// permeability (4π·1e-7 / 4) in SI units, the usual weights of a time-averaged density for peak
// amplitudes.
constexpr double kEps0Half = 2.213546955e-12;  // energy density weights
constexpr double kMu0Half = 3.1415926536e-7;

}  // namespace

// The phase is in degrees from -180 to 180. For 3 + 4i the modulus is 5 and the phase about 53.13.
double CXpart(double re, double im, int selector)
{
    switch (selector) {
        case WG_PART_MODULUS:
            return std::hypot(re, im);
        case WG_PART_PHASE:
            return std::atan2(im, re) * 180 / 3.141592653589793;
        case WG_PART_REAL:
            return re;
        case WG_PART_IMAG:
            return im;
        default:
            ZRCODEERROR("CXpart");
            return 0;
    }
}

void wgVMProfile::Build(const wgProfileGrid& g, const wgEval& mode, wgCalcEngine& engine, uint32_t codes)
{
    // The grid is replaced before anything can fail, so after an error the profile already carries
    // the new one.
    grid = g;
    engine.SetCalcParms(mode.solverParms, engine.materbase);
    if (!zrerr()) engine.SetFromEval(mode, 2);
    if (!zrerr()) engine.UpdateEngine();
    if (zrerr()) return;
    try {
        // The number type of the engine decides the storage: a complex engine fills a complex
        // profile, a real one a real profile.
        if (auto* c = dynamic_cast<wgCalcEngineT<cx>*>(&engine))
            BuildWith(mode, *c, codes);
        else if (auto* r = dynamic_cast<wgCalcEngineT<double>*>(&engine))
            BuildWith(mode, *r, codes);
        else
            zrerr().set("unable to build profile\n");
    } catch (const std::bad_alloc&) {
        // Turns a failed allocation, for instance of the line buffer, into a pending error, so
        // callers need only test zrerr().
        zrOutOfMemory(nullptr, "out of memory");
    }
}

template <class T>
void wgVMProfile::BuildWith(const wgEval& mode, wgCalcEngineT<T>& engine, uint32_t codes)
{
    constexpr bool complexBuild = !std::is_same<T, double>::value;
    // Keeps the six component bits, since codes is later merged into components as it stands.
    codes &= WG_CPT_ALL;
    // Held for the whole build: an engine brought up to date on the way
    // replaces its copy of the guide, which this build still reads.
    const zrRefPtr<WGuide> held = engine.guideCopy;
    WGuide* guide = held.get();
    if (!guide) {
        ZRCODEERROR("wgVMProfile::Build");
        return;
    }
    const double lam = mode.solverParms.lambda.GetValue();
    // The permittivities sampled below must belong to the wavelength of the mode, so a guide
    // prepared for another one is prepared again first.
    if (guide->getLambda() != lam) guide->Prepare(lam, engine.materbase);
    if (zrerr()) return;
    if (wgMsgLevel >= 2) lprintf(complexBuild ? "Building complex mode profile..." : "Building real mode profile...");

    const wgProfileGrid g = grid;
    // A profile may be built more than once; bounds and widths of an earlier build must not
    // survive into one without layers.
    pmlXlo = pmlXhi = pmlYlo = pmlYhi = -1;
    for (double& w : pmlWidth) w = 0;
    // Kept with the data because the overlaps later decide from it whether the absorbing layers
    // get a weight.
    solverId = mode.solverParms.solvid;
    dimension = engine.dimension;
    guideWidth = guideHeight = 0;
    guide->GetSize(guideWidth, guideHeight);
    // Works on the guide size read just above, so GetSize has to come first.
    const int32_t xs = CentredSymmetry(g.xmin, g.xmax, guideWidth, engine.hsymUsed);
    const int32_t ys = CentredSymmetry(g.ymin, g.ymax, guideHeight, engine.vsymUsed);

    // The symmetry codes stay in locals until the storage exists; the members are set only after
    // Allocate has succeeded with the matching halving.
    Allocate(complexBuild, xs != 0, ys != 0);
    if (zrerr()) return;
    xSym = xs;
    ySym = ys;
    // Allocate clears what a failed allocation leaves; the window data set
    // above survive a successful one.
    if (complexBuild) guide->GetPMLPars(pmlWidth[0], pmlWidth[1], pmlWidth[2], pmlWidth[3]);

    const Axis ax = SampleAxis(g.nx, g.xmin, g.xmax, guideWidth, xs != 0);
    const Axis ay = SampleAxis(g.ny, g.ymin, g.ymax, guideHeight, ys != 0);
    // A real build leaves all four bounds at -1, which the array window and the overlaps read as
    // no layers.
    if (complexBuild) {
        PmlBounds(ax, guideWidth, xs != 0, pmlXlo, pmlXhi);
        PmlBounds(ay, guideHeight, ys != 0, pmlYlo, pmlYhi);
    }

    wgFieldLineData<T> buf;
    buf.Alloc(ay.stored);
    wgGetRixWorkSp ws;
    CStensor eps;
    wgVMPLine line;
    bool complete = false;
    // The run indicator shows the rows done, and each tenth of them is a
    // step: the windows stay live and a kill ends the build between rows.
    std::optional<zrProjectRunScope> run;
    // The run scope is opened on the main thread only; elsewhere run stays empty and the progress
    // call is skipped.
    if (zrIsMainThread()) run.emplace();
    for (int i = 0, k = 0; i <= ax.stored; ++i) {
        GetStoredLine(line, i);
        // The columns below are written without further checks, so a view that is too short ends
        // the build here.
        if (zrerr() || line.size < ay.stored + 1) break;
        const double x = ax.at(i);
        engine.AmplitudeLine(x, ay.start, ay.end, ay.stored, buf, codes);
        if (zrerr()) break;
        for (int j = 0; j <= ay.stored; ++j) {
            const cx e = guide->GetEpsAt(eps, x, ay.at(j), ws).xx;
            // The permittivity is stored whatever components were asked for, and only the xx
            // element of the tensor is kept.
            line.re[6][j] = ClampTiny(e.real());
            if (complexBuild) line.im[6][j] = ClampTiny(e.imag());
            for (int c = 0; c < 6; ++c)
                if (codes & kWgCptOfBlock[c]) StoreValue(line, c, j, buf.comp[c][j]);
        }
        // k returns to 0 once it passes a tenth of the rows: with ax.stored = 100 the step runs at
        // rows 0, 11, 22 and so on, and with fewer than 10 at every row.
        if (k == 0) {
            if (wgMsgLevel >= 2) lprintf(".");
            if (run) run->Progress(double(i) / double(ax.stored + 1));
            if (wgRunStep()) break;  // a kill between rows
        }
        if (zrerr()) break;
        k = k + 1 > ax.stored / 10 ? 0 : k + 1;
        // Reached only when the row passed every test above, so an error or a kill, even on the
        // last row, leaves complete false.
        complete = i == ax.stored;
    }
    if (complete && !zrerr()) {
        // In a real profile these flags tell readers which components stand for i times the stored
        // value; complex storage needs none.
        if (!complexBuild)
            for (int c = 0; c < 6; ++c) imagFlags[c] = buf.imag[c];
        if (wgMsgLevel >= 2) lprintf("done\n");
        // Marked last, so that half-filled components are not announced as present.
        components |= codes;
        normState = 0;
    }
    // Set after an interrupted build too, since both come from the mode and not from the rows.
    setBeta(mode.beta());
    lambda = lam;
    line.release();
    guide->FreeWorkSpace(ws);
}

template void wgVMProfile::BuildWith<double>(const wgEval&, wgCalcEngineT<double>&, uint32_t);
template void wgVMProfile::BuildWith<cx>(const wgEval&, wgCalcEngineT<cx>&, uint32_t);

// ---- arrays -------------------------------------------------------------------

void wgVMProfile::ArrayWindow(bool includePML, bool keepThinY, int& r0, int& r1, int& c0, int& c1) const
{
    // Both ends of the window are inclusive. With pmlXlo = 4 and pmlXhi = 97 it covers rows 5 to
    // 96.
    r0 = 0;
    r1 = grid.nx;
    c0 = 0;
    c1 = grid.ny;
    if (includePML) return;
    if (pmlXlo != -1) r0 = pmlXlo + 1;
    if (pmlXhi != -1) r1 = pmlXhi - 1;
    // With a single segment across y, dropping layer columns could leave nothing to show; the
    // float arrays ask to keep both columns, the complex ones do not.
    const bool thin = keepThinY && grid.ny == 1;
    if (pmlYlo != -1 && !thin) c0 = pmlYlo + 1;
    if (pmlYhi != -1 && !thin) c1 = pmlYhi - 1;
    // Layers that meet or overlap still leave one row and one column, so the array is never empty.
    if (r1 < r0) r1 = r0;
    if (c1 < c0) c1 = c0;
}

namespace {

// Block of a component code, -1 for anything else.
int BlockOf(uint32_t q)
{
    // The match is exact: a combination of several codes, or a derived quantity, gives -1 and
    // sends the caller on to its tests of q.
    for (int c = 0; c < 6; ++c)
        if (kWgCptOfBlock[c] == q) return c;
    return -1;
}

bool IsH(int block) { return block >= 3; }

// e2 and h2 are sums of squared moduli over the three components. With e2 = 1, h2 = 0 and epsRe =
// 2 the result is about 0.004427.
double EnergyDensity(const double e2, const double h2, double epsRe)
{
    return (e2 * epsRe * kEps0Half + h2 * kMu0Half) * 1e9;
}

}  // namespace

void wgVMProfile::MakeArray(Array2d<float>& out, uint32_t code, bool includePML, double* vmin, double* vmax,
                            bool scaleH)
{
    if (zrerr()) return;
    // The low nine bits name the quantity and 0x600 the part: WG_CPT_EY + WG_PART_REAL = 1040
    // splits into q = 16 and sel = 0x400.
    const uint32_t q = code & 0x1FF;
    const int sel = int(code & 0x600);
    if (q == WG_QTY_POYNTING && bidirectional) {
        zrerr().set("cannot view power for a bidirectional mode!\n");
        return;
    }
    if (!HasGrid(grid, code)) {
        ZRCODEERROR("MakeArray");
        return;
    }
    // Starting from 0 and only widening is what makes the reported range contain 0.
    if (vmin) *vmin = 0;
    if (vmax) *vmax = 0;
    int r0, r1, c0, c1;
    ArrayWindow(includePML, true, r0, r1, c0, c1);
    out.alloc(0, r1 - r0, 0, c1 - c0);
    const int block = BlockOf(q);
    // Without a beta this is 0, and the power of a real profile then comes out as 0.
    const double beta2re = betaSet ? (mBeta * mBeta).real() : 0;
    wgVMPLine line;
    for (int r = r0; r <= r1; ++r) {
        GetLine(line, r);
        if (zrerr() || line.size < c1 + 1) return;
        for (int c = c0; c <= c1; ++c) {
            double u = 0;
            auto re = [&](int b) { return double(line.re[b][c]); };
            auto im = [&](int b) { return isComplex ? double(line.im[b][c]) : 0.0; };
            if (isComplex) {
                // A phase in degrees must not be scaled with the field units.
                const double s = scaleH && sel != WG_PART_PHASE ? 1000 : 1;
                if (block >= 0) {
                    u = CXpart(re(block), im(block), sel) * (IsH(block) ? s : 1);
                } else if (q == WG_QTY_EPS) {
                    u = CXpart(re(6), im(6), sel);
                } else if (q == WG_QTY_INDEX) {
                    const cx n = std::sqrt(cx(re(6), im(6)));
                    u = CXpart(n.real(), n.imag(), sel);
                } else if (q == WG_QTY_POYNTING) {
                    const cx ex(re(0), im(0)), ey(re(1), im(1)), hx(re(3), im(3)), hy(re(4), im(4));
                    // The density is real, so its imaginary part is passed as 0: the modulus drops
                    // the sign and the phase is 0 or 180.
                    u = CXpart((ex * std::conj(hy) - ey * std::conj(hx)).real(), 0, sel);
                } else if (q == WG_QTY_ENERGY) {
                    double e2 = 0, h2 = 0;
                    for (int b = 0; b < 3; ++b) e2 += re(b) * re(b) + im(b) * im(b);
                    for (int b = 3; b < 6; ++b) h2 += re(b) * re(b) + im(b) * im(b);
                    u = CXpart(EnergyDensity(e2, h2, re(6)), 0, sel);
                } else {
                    CodeError("wgVMProfile::MakeArray - unexpected cpt", "vmp", __LINE__);
                }
            } else {
                const double s = scaleH ? 1000 : 1;
                if (block >= 0) {
                    const double v = re(block) * (IsH(block) ? s : 1);
                    // For real storage the modulus selector returns the signed value, so sign
                    // changes of the field stay visible; a complex profile gives a true modulus.
                    if (sel == WG_PART_MODULUS)
                        u = v;
                    else
                        u = imagFlags[block] ? CXpart(0, v, sel) : CXpart(v, 0, sel);
                } else if (q == WG_QTY_EPS) {
                    u = sel == WG_PART_MODULUS ? re(6) : CXpart(re(6), 0, sel);
                } else if (q == WG_QTY_INDEX) {
                    u = re(6) > 0 ? std::sqrt(re(6)) : 0;
                } else if (q == WG_QTY_POYNTING) {
                    // A real profile stores Ez, Hz in quadrature; the
                    // transverse product is the power only for a
                    // propagating mode.
                    u = beta2re > 0 ? double(line.re[0][c] * line.re[4][c] - line.re[1][c] * line.re[3][c]) : 0;
                } else if (q == WG_QTY_ENERGY) {
                    double e2 = 0, h2 = 0;
                    for (int b = 0; b < 3; ++b) e2 += re(b) * re(b);
                    for (int b = 3; b < 6; ++b) h2 += re(b) * re(b);
                    u = EnergyDensity(e2, h2, re(6));
                } else {
                    CodeError("wgVMProfile::MakeArray - unexpected cpt", "vmp", __LINE__);
                }
            }
            // A NaN would pass all the comparisons below and reach the output. The array stays
            // filled up to this point.
            if (std::isnan(u)) {
                ZRCODEERROR("wgVMProfile::MakeArray - bad vmprofile");
                return;
            }
            if (u > 1e20)
                u = 1e20;
            else if (u < -1e20)
                u = -1e20;
            else if (u > -1e-20 && u < 1e-20)
                u = 0;
            out[r - r0][c - c0] = float(u);
            // Taken after the clamping, so the range describes the values that were written.
            if (vmax && u > *vmax) *vmax = u;
            if (vmin && u < *vmin) *vmin = u;
        }
    }
}

// Gives components and the energy density as full complex values: part bits are ignored, nothing
// is clamped, and vmin and vmax are merely set to 0.
void wgVMProfile::MakeArray(Array2d<cx>& out, uint32_t code, bool includePML, double* vmin, double* vmax, bool scaleH)
{
    if (zrerr()) return;
    if (vmin) *vmin = 0;
    if (vmax) *vmax = 0;
    const uint32_t q = code & 0x1FF;
    if (!HasGrid(grid, code)) {
        ZRCODEERROR("MakeArray");
        return;
    }
    int r0, r1, c0, c1;
    ArrayWindow(includePML, false, r0, r1, c0, c1);
    out.alloc(0, r1 - r0, 0, c1 - c0);
    const int block = BlockOf(q);
    const double s = scaleH ? 1000 : 1;
    wgVMPLine line;
    for (int r = r0; r <= r1; ++r) {
        GetLine(line, r);
        if (zrerr() || line.size < c1 + 1) return;
        for (int c = c0; c <= c1; ++c) {
            auto val = [&](int b) {
                const double v = line.re[b][c];
                if (isComplex) return cx(v, line.im[b][c]);
                return b < 6 && imagFlags[b] ? cx(0, v) : cx(v, 0);
            };
            cx u = 0;
            if (block >= 0) {
                u = val(block) * (IsH(block) ? s : 1);
            } else if (q == WG_QTY_ENERGY) {
                double e2 = 0, h2 = 0;
                // The squared modulus does not depend on whether a component is in quadrature, so
                // real and complex storage need no separate cases.
                for (int b = 0; b < 3; ++b) e2 += std::norm(val(b));
                for (int b = 3; b < 6; ++b) h2 += std::norm(val(b));
                u = EnergyDensity(e2, h2, line.re[6][c]);
            } else {
                CodeError("wgVMProfile::MakeArray(complex) - unexpected cpt", "vmp", __LINE__);
            }
            out[r - r0][c - c0] = u;
        }
    }
}
