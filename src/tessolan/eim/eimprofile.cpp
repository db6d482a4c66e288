// The 2-D field of an effective-index mode: the lateral mode L(x) of its
// equivalent slab times the vertical mode V(y) of the slice that holds x,
// with the other components from Maxwell's equations; and the factor that
// scales it to unit power.
#include <cmath>
#include <memory>

#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "zrcore/base/zrerror.h"

namespace {

constexpr double kZ0 = 376.7303134629946;

// What one field line keeps from call to call: the lateral mode and its
// slabs (built once), and the vertical factors of the last slice (rebuilt
// when the slice or the point count changes).
template <class T, class Mode>
class wgEixWorkSpace : public wgFieldLineWS {
public:
    // Holds the segment count, one less than the length of the arrays. It starts at 0 and nseg is
    // at least 1, so the first fill reaches Allocate.
    int npts = 0;
    Mode vertMode, latMode;
    std::vector<T> epsX, epsY, V, dV;
    // Slices are numbered from 1, so 0 matches none and forces a refill. The range y0 to y1 is not
    // part of the key: calls that share a line and nseg must share that range too.
    int cachedSlice = 0;
    wgSlabWG eqSlab;      // the lateral slab the mode is a mode of
    wgSlabWG eqMaterial;  // the same slab with the averaged material permittivity
    wgSlabWG sliceSlab;

    void Allocate(int nseg)
    {
        cachedSlice = 0;
        const size_t n = size_t(nseg) + 1;
        epsX.assign(n, 0);
        epsY.assign(n, 0);
        V.assign(n, 0);
        dV.assign(n, 0);
        npts = nseg;
    }
};
using wgEixWorkSpaceR = wgEixWorkSpace<double, wgSwgModeR>;
using wgEixWorkSpaceC = wgEixWorkSpace<cx, wgSwgModeC>;

// A permittivity in the number type of the build: the real build keeps the
// real part.
template <class T>
T EpsAs(const cx& e);
template <>
double EpsAs<double>(const cx& e)
{
    return e.real();
}
template <>
cx EpsAs<cx>(const cx& e)
{
    return e;
}

// The slice C that holds x and the lateral place xl where the field is
// taken; false when x lies beyond the side PMLs.
bool LocateSlice(RWGuide& g, const wgBCpars& lhs, const wgBCpars& rhs, double x, int& C, double& xl)
{
    // x is measured from the left edge of slice 1, so the left PML lies at negative x and the
    // right one beyond W. C and xl are not written when the result is false.
    const int slices = g.nSlices();
    double W = 0;
    for (int i = 1; i <= slices; ++i) W += g.slice(i).width.GetValue();
    const double tol = 1e-10 * W;
    if (x < -lhs.pmlpar.GetValue() - tol || x > W + rhs.pmlpar.GetValue() + tol) return false;
    C = 1;
    xl = x;
    // Points past an edge take the outermost slice of that side, but xl stays x, so the lateral
    // mode is evaluated inside the PML.
    if (x > W) {
        C = slices;
    } else if (x >= 0) {
        double sum = 0;
        for (C = 1; C <= slices; ++C) {
            sum += g.slice(C).width.GetValue();
            // A point on a border goes to the slice on its left: with widths 2 and 3, x = 2 gives
            // C = 1 and x = 2.5 gives C = 2.
            if (sum >= x) break;
        }
        if (C > slices) {
            C = slices;
            xl = sum;
        }
    }
    return true;
}

// The vertical factors and the layer permittivities on the nseg + 1 points
// from y0 to y1 of the slab ws.sliceSlab, whose mode ws.vertMode is set.
template <class T, class Mode>
void FillVerticalFactors(wgEixWorkSpace<T, Mode>& ws, double y0, double y1, int nseg)
{
    const double H = ws.sliceSlab.GetHeight();
    const int nl = ws.sliceSlab.nLayers();
    // layer and top only move forward, so y1 must not be below y0.
    int layer = 0;
    double top = 0;
    for (int k = 0; k <= nseg; ++k) {
        const double y = y0 + k * (y1 - y0) / nseg;
        T v = 0, dv = 0;
        // Outside the slab both factors stay zero, while the permittivities still come from the
        // nearest layer, because some components divide by them.
        if (y >= 0 && y <= H) swg::GetField(ws.vertMode, ws.sliceSlab, y, v, dv);
        ws.V[size_t(k)] = v;
        ws.dV[size_t(k)] = dv;
        // For layers 1 and 3 thick, y = 1 is in layer 1, y = 2 moves to layer 2 with top = 4, and
        // y = 4 stays there, so a border point belongs to the lower layer. Past the last layer 1e9
        // is added to end the loop.
        while (y > top) {
            ++layer;
            top += layer <= nl ? swg::LayerThickness(ws.sliceSlab, layer) : 1e9;
        }
        const wgLayer& l = ws.sliceSlab.layer(std::min(std::max(layer, 1), nl));
        ws.epsX[size_t(k)] = EpsAs<T>(l.eps.xx);
        ws.epsY[size_t(k)] = EpsAs<T>(l.eps.yy);
    }
}

}  // namespace

// Fills the six components along one vertical line at x. The first call builds the lateral mode
// into line.ws; later calls reuse it and redo the vertical factors when x enters another slice, so
// stepping through one slice before the next is cheapest. An existing workspace is not compared
// with curEval, so a line object must stay with one mode.
template <>
void wgEffIdxEngineT<double, wgRCalcEngine>::AmplitudeLine(double x, double y0, double y1, int nseg,
                                                           wgFieldLineData<double>& line, unsigned codes)
{
    if (nseg < 1) {
        if (!zrerr()) zrerr().set("nyseg not set while building 2d mode profile\n");
        return;
    }
    RWGuide* g = rwg();
    const double lambda = origsvp.lambda.GetValue();
    if (!g || !lhsBC) return;
    if (line.points != nseg + 1) line.Alloc(nseg);
    auto* ws = dynamic_cast<wgEixWorkSpaceR*>(line.ws);
    const int vo = curEval.engineIntsA.get_dim() == wgEIM_MODE_INTS ? int(curEval.engineIntsA[1]) : 0;
    const int fam = vo ? int(curEval.engineIntsA[2]) : 0;
    if (!ws) {
        if ((curEval.solverParms.solvid & wgSOLVER_ENTRY_MASK) != wgEIM_FAMILY || vo < 1 || (fam != 1 && fam != 2)) {
            zrerr().set("Not a valid real Eff Idx eigenvalue\n");
            return;
        }
        const Array2d<wgEvswg>& arr = fam == 1 ? teSliceModes : tmSliceModes;
        if (!arr.alloced() || vo > arr.get_ubd2()) {
            CodeError("EFFIDXCE::AmplitudeLine", "effidxcecomm", 0);
            return;
        }
        // Owned here until complete: a failed build frees it and leaves line.ws as it was.
        std::unique_ptr<wgEixWorkSpaceR> w(new wgEixWorkSpaceR);
        BuildEffIdxSlab(w->eqSlab, *g, arr, vo, *lhsBC, *rhsBC, materbase);
        // The empty array in place of the slice modes makes this the material slab, which supplies
        // epsL in the field formulas; eqSlab carries the lateral mode.
        BuildEffIdxSlab(w->eqMaterial, *g, Array2d<wgEvswg>(), vo, *lhsBC, *rhsBC, materbase);
        wgEvswg lat;
        const bool uniform = dimension == 2;
        if (!EffIdxLateralRecord(curEval, lat) && !uniform) {
            zrerr().set("Not a valid real Eff Idx eigenvalue\n");
            return;
        }
        // The polarisation number is the opposite of the slice's: family 1 uses 2 here and 1
        // there, because its main E component lies along x, tangential to the layers but normal to
        // the slice borders.
        swg::SetMode(w->latMode, fam == 1 ? 2 : 1, w->eqSlab, lat, lambda, uniform);
        if (zrerr()) return;
        delete line.ws;
        line.ws = ws = w.release();
    }
    if (nseg != ws->npts) ws->Allocate(nseg);
    // Zero remains for components not asked for in codes, for those the mode lacks, and for the
    // whole line when x is out of range.
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k <= nseg; ++k) line.comp[c][k] = 0;

    // t is the square of the propagation constant; beta holds the size of its root and s the sign
    // of t. For t = -4 the constant is 2i, and -i * 2i = 2 equals -s * beta.
    const double t = curEval.rawReal(), beta = std::sqrt(std::fabs(t)), k0v = 6.283185307179586 / lambda;
    const double kk = k0v * k0v, s = t <= 0 ? -1.0 : 1.0;
    // Imaginary parts: the longitudinal components of a propagating mode.
    const bool neg = t < 0;
    bool imag[6];
    // The order is Ex, Ey, Ez, Hx, Hy, Hz, and a set flag marks a stored number as an imaginary
    // part. For t > 0 these are Ez and Hz here; for t < 0 Ez turns real and Hy, which has beta as
    // a factor, turns imaginary.
    if (fam == 1 && dimension != 2) {
        const bool f[6] = {false, false, !neg, neg, neg, true};
        for (int c = 0; c < 6; ++c) imag[c] = f[c];
    } else {
        const bool f[6] = {neg, neg, true, false, false, !neg};
        for (int c = 0; c < 6; ++c) imag[c] = f[c];
    }
    for (int c = 0; c < 6; ++c) line.imag[c] = imag[c];

    int C = 1;
    double xl = x;
    if (!LocateSlice(*g, *lhsBC, *rhsBC, x, C, xl)) return;
    double L = 1, dL = 0;
    if (dimension != 2 && !swg::GetField(ws->latMode, ws->eqSlab, xl, L, dL)) return;

    const Array2d<wgEvswg>& arr = fam == 1 ? teSliceModes : tmSliceModes;
    if (C != ws->cachedSlice) {
        ws->cachedSlice = C;
        PreparedSliceSlab(C, ws->sliceSlab);
        swg::SetMode(ws->vertMode, fam == 1 ? 1 : 2, ws->sliceSlab, arr[C][vo], lambda, dimension == 1);
        if (zrerr()) return;
        FillVerticalFactors(*ws, y0, y1, nseg);
        if (zrerr()) return;
    }
    const double bs = arr[C][vo].bsq.real();
    const double epsL = ws->eqMaterial.layer(std::min(C, ws->eqMaterial.nLayers())).eps.xx.real();
    const auto put = [&](int comp, unsigned bit, int k, double value) {
        if (codes & bit) line.comp[comp][k] = value;
    };
    for (int k = 0; k <= nseg; ++k) {
        const double v = ws->V[size_t(k)], dv = ws->dV[size_t(k)];
        const double eX = ws->epsX[size_t(k)], eY = ws->epsY[size_t(k)];
        if (fam == 1 && dimension == 2) {
            put(0, wgFC_EX, k, beta / k0v * v);
            put(4, wgFC_HY, k, bs / (kk * kZ0) * v);
            put(5, wgFC_HZ, k, -s * beta / (kk * kZ0) * dv);
        } else if (fam == 1) {
            // When t equals bs the bracket is epsL * kk and Ex is simply L * v. The terms with dL
            // vanish where the lateral mode is flat.
            put(0, wgFC_EX, k, (t - bs + epsL * kk) * L / (kk * epsL) * v);
            put(1, wgFC_EY, k, dL / (kk * epsL) * dv);
            put(2, wgFC_EZ, k, -s * beta * dL / (kk * epsL) * v);
            put(4, wgFC_HY, k, beta * L / (k0v * kZ0) * v);
            put(5, wgFC_HZ, k, -L / (k0v * kZ0) * dv);
        } else if (dimension == 2) {
            put(1, wgFC_EY, k, -(bs * beta / kk) * v / eY);
            put(2, wgFC_EZ, k, (t / kk) * dv / eX);
            put(3, wgFC_HX, k, t / (k0v * kZ0) * v);
        } else {
            const double r = std::sqrt(epsL);
            // Ey and Ez divide by the permittivity at the point, so they jump at layer borders:
            // for the same v, going from eY = 2 to 4 halves Ey.
            put(1, wgFC_EY, k, beta * L * epsL / k0v * v / (eY * r));
            put(2, wgFC_EZ, k, -L * epsL / k0v * dv / (eX * r));
            put(3, wgFC_HX, k, -(t - bs + epsL * kk) * L / (kk * kZ0) * v / r);
            put(4, wgFC_HY, k, -dL / (kk * kZ0) * dv / r);
            put(5, wgFC_HZ, k, s * beta * dL / (kk * kZ0) * v / r);
        }
    }
}

// Returns false, with out untouched, for dimension 2 or when the vertical order or the slice modes
// are missing. It uses no workspace and builds the lateral slab anew on each call that passes
// these tests.
template <>
bool wgEffIdxEngineT<double, wgRCalcEngine>::getNormFact(cx& out)
{
    if (dimension == 2) return false;
    RWGuide* g = rwg();
    const int vo = curEval.engineIntsA.get_dim() == wgEIM_MODE_INTS ? int(curEval.engineIntsA[1]) : 0;
    const int fam = vo ? int(curEval.engineIntsA[2]) : 0;
    const Array2d<wgEvswg>& arr = fam == 1 ? teSliceModes : tmSliceModes;
    if (!g || !lhsBC || vo < 1 || !arr.alloced() || vo > arr.get_ubd2()) return false;
    const double t = curEval.rawReal(), k0v = 6.283185307179586 / origsvp.lambda.GetValue();
    cx b = std::sqrt(cx(t, 0));
    if (std::fabs(b.imag()) > std::fabs(b.real()) && b.imag() < 0) b = -b;
    wgSlabWG eq;
    BuildEffIdxSlab(eq, *g, arr, vo, *lhsBC, *rhsBC, materbase);
    const double bs1 = arr[1][vo].bsq.real();
    // The permittivity the lateral mode was normalised with (the effective
    // one of slice 1): with it the factor is the root of the mode's power.
    const double eps1 = eq.layer(1).eps.xx.real();
    // If k0v * k0v * eps1 equals bs1 the bracket is t; with b = 2 * k0v the factor is then sqrt(8
    // / kZ0), about 0.146.
    out = std::sqrt(((t - bs1 + k0v * k0v * eps1) * b) / (k0v * k0v * k0v * kZ0));
    return true;
}

namespace {

// The principal root, turned to the decaying branch when the imaginary
// part dominates and is negative.
cx ModeBeta(cx t)
{
    // For t = -4 - 0.1i the root is about 0.025 - 2i and is turned to -0.025 + 2i; for t = 4 -
    // 0.1i the real part dominates and the root is kept.
    cx b = std::sqrt(t);
    if (std::fabs(b.imag()) > std::fabs(b.real()) && b.imag() < 0) b = -b;
    return b;
}

}  // namespace

// The complex build: the same field in complex arithmetic; the
// longitudinal components (imaginary in the real build) carry the factor i.
template <>
void wgEffIdxEngineT<cx, wgCCalcEngine>::AmplitudeLine(double x, double y0, double y1, int nseg,
                                                       wgFieldLineData<cx>& line, unsigned codes)
{
    if (nseg < 1) {
        if (!zrerr()) zrerr().set("nyseg not set while building 2d mode profile\n");
        return;
    }
    RWGuide* g = rwg();
    const double lambda = origsvp.lambda.GetValue();
    if (!g || !lhsBC) return;
    if (line.points != nseg + 1) line.Alloc(nseg);
    auto* ws = dynamic_cast<wgEixWorkSpaceC*>(line.ws);
    const int vo = curEval.engineIntsA.get_dim() == wgEIM_MODE_INTS ? int(curEval.engineIntsA[1]) : 0;
    const int fam = vo ? int(curEval.engineIntsA[2]) : 0;
    // 6 | 8 is 14, so a mode of the real entry, 6, is refused when the workspace is built.
    const int kind = wgEIM_FAMILY | 8;
    if (!ws) {
        if ((curEval.solverParms.solvid & wgSOLVER_ENTRY_MASK) != kind || vo < 1 || (fam != 1 && fam != 2)) {
            zrerr().set("Not a valid complex Eff Idx eigenvalue\n");
            return;
        }
        const Array2d<wgEvswg>& arr = fam == 1 ? teSliceModes : tmSliceModes;
        if (!arr.alloced() || vo > arr.get_ubd2()) {
            CodeError("EFFIDXCE::AmplitudeLine", "effidxcecomm", 0);
            return;
        }
        std::unique_ptr<wgEixWorkSpaceC> w(new wgEixWorkSpaceC);
        BuildEffIdxSlab(w->eqSlab, *g, arr, vo, *lhsBC, *rhsBC, materbase, true);
        BuildEffIdxSlab(w->eqMaterial, *g, Array2d<wgEvswg>(), vo, *lhsBC, *rhsBC, materbase, true);
        wgEvswg lat;
        const bool uniform = dimension == 2;
        if (!EffIdxLateralRecord(curEval, lat) && !uniform) {
            zrerr().set("Not a valid complex Eff Idx eigenvalue\n");
            return;
        }
        swg::SetMode(w->latMode, fam == 1 ? 2 : 1, w->eqSlab, lat, lambda, uniform);
        if (zrerr()) return;
        delete line.ws;
        line.ws = ws = w.release();
    }
    if (nseg != ws->npts) ws->Allocate(nseg);
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k <= nseg; ++k) line.comp[c][k] = 0;

    // beta carries its own phase, so no s is needed: for t = -4, -I * beta is 2, as in the real
    // build. The phases sit in the values, and line.imag is not written here.
    const cx t = curEval.rawEval(), beta = ModeBeta(t), I(0, 1);
    const double k0v = 6.283185307179586 / lambda, kk = k0v * k0v;
    int C = 1;
    double xl = x;
    if (!LocateSlice(*g, *lhsBC, *rhsBC, x, C, xl)) return;
    cx L = 1, dL = 0;
    if (dimension != 2 && !swg::GetField(ws->latMode, ws->eqSlab, xl, L, dL)) return;

    const Array2d<wgEvswg>& arr = fam == 1 ? teSliceModes : tmSliceModes;
    if (C != ws->cachedSlice) {
        ws->cachedSlice = C;
        PreparedSliceSlab(C, ws->sliceSlab);
        swg::SetMode(ws->vertMode, fam == 1 ? 1 : 2, ws->sliceSlab, arr[C][vo], lambda, dimension == 1);
        if (zrerr()) return;
        FillVerticalFactors(*ws, y0, y1, nseg);
        if (zrerr()) return;
    }
    const cx bs = arr[C][vo].bsq;
    const cx epsL = ws->eqMaterial.layer(std::min(C, ws->eqMaterial.nLayers())).eps.xx;
    const auto put = [&](int comp, unsigned bit, int k, cx value) {
        if (codes & bit) line.comp[comp][k] = value;
    };
    for (int k = 0; k <= nseg; ++k) {
        const cx v = ws->V[size_t(k)], dv = ws->dV[size_t(k)];
        const cx eX = ws->epsX[size_t(k)], eY = ws->epsY[size_t(k)];
        if (fam == 1 && dimension == 2) {
            put(0, wgFC_EX, k, beta / k0v * v);
            put(4, wgFC_HY, k, bs / (kk * kZ0) * v);
            put(5, wgFC_HZ, k, -I * beta / (kk * kZ0) * dv);
        } else if (fam == 1) {
            put(0, wgFC_EX, k, (t - bs + epsL * kk) * L / (kk * epsL) * v);
            put(1, wgFC_EY, k, dL / (kk * epsL) * dv);
            put(2, wgFC_EZ, k, -I * beta * dL / (kk * epsL) * v);
            put(4, wgFC_HY, k, beta * L / (k0v * kZ0) * v);
            put(5, wgFC_HZ, k, -I * L / (k0v * kZ0) * dv);
        } else if (dimension == 2) {
            put(1, wgFC_EY, k, -(bs * beta / kk) * v / eY);
            put(2, wgFC_EZ, k, I * (t / kk) * dv / eX);
            put(3, wgFC_HX, k, t / (k0v * kZ0) * v);
        } else {
            const cx r = std::sqrt(epsL);
            put(1, wgFC_EY, k, beta * L * epsL / k0v * v / (eY * r));
            put(2, wgFC_EZ, k, -I * L * epsL / k0v * dv / (eX * r));
            put(3, wgFC_HX, k, -(t - bs + epsL * kk) * L / (kk * kZ0) * v / r);
            put(4, wgFC_HY, k, -dL / (kk * kZ0) * dv / r);
            put(5, wgFC_HZ, k, I * beta * dL / (kk * kZ0) * v / r);
        }
    }
}

template <>
bool wgEffIdxEngineT<cx, wgCCalcEngine>::getNormFact(cx& out)
{
    if (dimension == 2) return false;
    RWGuide* g = rwg();
    const int vo = curEval.engineIntsA.get_dim() == wgEIM_MODE_INTS ? int(curEval.engineIntsA[1]) : 0;
    const int fam = vo ? int(curEval.engineIntsA[2]) : 0;
    const Array2d<wgEvswg>& arr = fam == 1 ? teSliceModes : tmSliceModes;
    if (!g || !lhsBC || vo < 1 || !arr.alloced() || vo > arr.get_ubd2()) return false;
    const cx t = curEval.rawEval();
    const double k0v = 6.283185307179586 / origsvp.lambda.GetValue();
    // Must be the same branch as in AmplitudeLine, or the factor and the field would use opposite
    // signs of beta.
    const cx b = ModeBeta(t);
    wgSlabWG eq;
    BuildEffIdxSlab(eq, *g, arr, vo, *lhsBC, *rhsBC, materbase, true);
    const cx bs1 = arr[1][vo].bsq;
    const cx eps1 = eq.layer(1).eps.xx;
    out = std::sqrt(((t - bs1 + k0v * k0v * eps1) * b) / (k0v * k0v * k0v * kZ0));
    return true;
}
