// Overlaps between effective-index modes, the special-complete joint
// matrices built from them, and the mode equality that rests on them.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "zrcore/base/zrerror.h"

namespace {

// The principal root, turned to the decaying branch when the imaginary
// part dominates and is negative.
cx PropagationRoot(cx b2)
{
    // The standard square root never has a negative real part, so only the sign of the imaginary
    // part is left to settle.
    cx b = std::sqrt(b2);
    // For b2 = -3 - 4i the root is 1 - 2i; its imaginary part dominates and is negative, so -1 +
    // 2i is returned. For b2 = 3 - 4i the root 2 - i is kept, because there the real part
    // dominates.
    if (std::fabs(b.real()) < std::fabs(b.imag()) && b.imag() < 0) b = -b;
    return b;
}

// Family 1 selects the TE slice modes and every other value the TM ones, so SetUpSide rejects
// records whose family is neither 1 nor 2 before it calls this through BuildEq. The result refers
// to the engine's own array, not to a copy.
template <class E>
const Array2d<wgEvswg>& FamilyArray(E& e, int family)
{
    return family == 1 ? e.teSliceModes : e.tmSliceModes;
}

// One side of the overlap: the modes of one list on one engine, each with
// its vertical mode on the (aligned) slice-1 slab and its lateral mode on
// its (aligned) equivalent slab.
template <class T, class B>
struct Side {
    // Not owned; the engine must outlive the side and stay evaluated while the side is in use.
    wgEffIdxEngineT<T, B>* e = nullptr;
    int n = 0;
    // The slice mode is set up on the fresh slab and then carried to the aligned one, which
    // wgMatchslabs has adapted to the other guide. Both start out identical.
    wgSlabWG sliceFresh, sliceAligned;
    // One slab per mode, counted from 0: mode j of the list has its slabs at j - 1.
    std::vector<std::unique_ptr<wgSlabWG>> eqFresh, eqAligned;
    Array1d<wgSwgMode<T>> vert, lat;
    // Counted from 1 like vert and lat, with slot 0 spare; b2 holds beta^2 and b its root from
    // PropagationRoot.
    std::vector<cx> b2, b;
    // Index of layer 1 of each mode's aligned equivalent slab; only overlaps between a TE and a TM
    // mode use it.
    std::vector<T> nIdx;
    std::vector<int> family;
};

// In a mode's integer record, slot 1 is the vertical order and slot 2 the family. Together they
// pick the slice modes whose effective indices become the layers of this mode's lateral slab.
template <class T, class B>
bool BuildEq(Side<T, B>& s, int j, const wgEval& m, wgSlabWG& slab)
{
    const int v = m.engineIntsA[1], f = m.engineIntsA[2];
    return BuildEffIdxSlab(slab, *s.e->rwg(), FamilyArray(*s.e, f), v, *s.e->lhsBC, *s.e->rhsBC, s.e->materbase,
                           wgEffIdxEngineT<T, B>::kComplex) &&
           j > 0;
}

// The lateral mode of beta^2 b2 found again on its slab (a mode that lost
// its stored field); both builds.
void FindLateralAgain(double, const wgSlabWG& eq, Array1d<wgEvswg>& out, int pol, cx b2)
{
    // The search window is centred on the known beta^2: for b2 = 10 it reaches about 1e-8 to
    // either side. The absolute term keeps it open when b2 is 0. The unnamed first argument only
    // selects the real or the complex build.
    const double tol = 1e-9 * std::abs(b2) + 1e-12;
    swg::FindSlabModes(eq, out, pol, 0, b2.real() + tol, b2.real() - tol);
}
void FindLateralAgain(cx, const wgSlabWG& eq, Array1d<wgEvswg>& out, int pol, cx b2)
{
    // The window bounds the real part only; the imaginary part of b2 enters just through the width
    // of the window.
    const double tol = 1e-9 * std::abs(b2) + 1e-12;
    swg::FindSlabModesC(eq, out, pol, 1, b2.real() + tol, b2.real() - tol);
}

// The index of a layer from its permittivity (the complex build keeps the
// loss).
double IndexOf(double, cx eps) { return std::sqrt(eps.real()); }
// An absorbing layer keeps a complex index here, whereas the real overload takes the root of the
// real part alone.
cx IndexOf(cx, cx eps) { return std::sqrt(eps); }

// Checks the list's records against the engine and builds what does not
// depend on the other side.
template <class T, class B>
bool SetUpSide(Side<T, B>& s, const Array1d<wgEval*>& list, wgEffIdxEngineT<T, B>& e, int which)
{
    s.e = &e;
    s.n = list.get_dim();
    RWGuide* g = e.rwg();
    // The engine must have been evaluated beforehand: without a guide, walls and both slice-mode
    // arrays there is nothing to build the slabs from.
    if (!g || !e.lhsBC || !e.teSliceModes.alloced() || !e.tmSliceModes.alloced()) {
        CodeError(which == 1 ? "Calc1DOverlapsEIX 1" : "Calc1DOverlapsEIX 2", "effidxcecomm", which == 1 ? 2038 : 2051);
        return false;
    }
    // Two separate copies are needed, since alignment changes one of them while the stored slice
    // modes belong to the unchanged layer structure.
    e.PreparedSliceSlab(1, s.sliceFresh);
    e.PreparedSliceSlab(1, s.sliceAligned);
    s.eqFresh.clear();
    s.eqAligned.clear();
    for (int j = 1; j <= s.n; ++j) {
        // Lists may start at any lower bound, so position j is turned into an index relative to
        // it.
        const wgEval& m = *list[list.get_lbd() + j - 1];
        const int vmax = e.teSliceModes.get_ubd2();
        // The order is checked against the TE array for both families, which relies on the TM
        // array holding as many orders. A mode of order 3 is refused when the engine was evaluated
        // for two.
        if (m.engineIntsA.get_dim() != wgEIM_MODE_INTS || m.engineIntsA[1] < 1 || m.engineIntsA[1] > vmax ||
            (m.engineIntsA[2] != 1 && m.engineIntsA[2] != 2)) {
            CodeError(which == 1 ? "Calc1DOverlapsEIX 1" : "Calc1DOverlapsEIX 2", "effidxcecomm",
                      which == 1 ? 2038 : 2051);
            return false;
        }
        s.eqFresh.emplace_back(new wgSlabWG);
        s.eqAligned.emplace_back(new wgSlabWG);
        // Each mode gets its own pair of slabs, because the layer permittivities depend on its
        // family and vertical order even though the geometry is shared.
        if (!BuildEq(s, j, m, *s.eqFresh.back()) || !BuildEq(s, j, m, *s.eqAligned.back())) {
            CodeError(which == 1 ? "Calc1DOverlapsEIX 1" : "Calc1DOverlapsEIX 2", "effidxcecomm",
                      which == 1 ? 2038 : 2051);
            return false;
        }
        if (zrerr()) return false;
    }
    return true;
}

// The fields of every mode of a side, on the aligned slabs.
template <class T, class B>
bool FillModes(Side<T, B>& s, const Array1d<wgEval*>& list)
{
    // Call this only after the slabs have been aligned: the fields are carried to the split
    // layers, and nIdx is read from the aligned slab.
    const double lambda = s.e->origsvp.lambda.GetValue();
    s.vert.alloc(1, s.n);
    s.lat.alloc(1, s.n);
    s.b2.assign(size_t(s.n) + 1, cx(0));
    s.b.assign(size_t(s.n) + 1, cx(0));
    s.nIdx.assign(size_t(s.n) + 1, 1.0);
    s.family.assign(size_t(s.n) + 1, 0);
    for (int j = 1; j <= s.n; ++j) {
        const wgEval& m = *list[list.get_lbd() + j - 1];
        const int v = m.engineIntsA[1], f = m.engineIntsA[2];
        s.family[size_t(j)] = f;
        // Slice 1 supplies the vertical profile of every mode. With dimension 1 the field is
        // uniform in the vertical direction, which the last argument tells SetMode.
        swg::SetMode(s.vert[j], f, s.sliceFresh, FamilyArray(*s.e, f)[1][v], lambda, s.e->dimension == 1);
        if (zrerr()) return false;
        swg::CarryToSplitSlab(s.vert[j], s.sliceFresh, s.sliceAligned);
        wgEvswg ev;
        wgSlabWG& eq = *s.eqFresh[size_t(j - 1)];
        const bool uniform = s.e->dimension == 2;
        // The record is called for first in either case, as it fills beta^2, the layer range and
        // the coefficient even when it returns false. A laterally uniform guide needs no stored
        // field and so skips the new search.
        if (!EffIdxLateralRecord(m, ev) && !uniform) {
            // A mode that lost its lateral field: find it again on its slab.
            Array1d<wgEvswg> out;
            const cx b2 = m.rawEval();
            // The polarisation is swapped for the lateral slab: the electric field of a TE slice
            // mode lies across the guide, thus normal to the lateral interfaces, which is the TM
            // case there. Family 1 therefore searches polarisation 2, and family 2 polarisation 1.
            FindLateralAgain(T(), eq, out, f == 1 ? 2 : 1, b2);
            if (zrerr() || !out.alloced() || out.get_dim() < 1) {
                if (!zrerr()) CodeError("Calc1DOverlapsEIX lateral mode", "effidxcecomm", 0);
                return false;
            }
            // The first mode found supplies the field, but the stored beta^2 is put back so that
            // the normalisation uses the mode's own value and not one shifted within the search
            // tolerance.
            ev = out[out.get_lbd()];
            ev.bsq = b2;
        }
        if (uniform) ev.bsq = m.rawEval();
        swg::SetMode(s.lat[j], f == 1 ? 2 : 1, eq, ev, lambda, uniform);
        if (zrerr()) return false;
        swg::CarryToSplitSlab(s.lat[j], eq, *s.eqAligned[size_t(j - 1)]);
        if (zrerr()) return false;
        s.b2[size_t(j)] = ev.bsq;
        s.b[size_t(j)] = PropagationRoot(ev.bsq);
        s.nIdx[size_t(j)] = IndexOf(T(), s.eqAligned[size_t(j - 1)]->layer(1).eps.yy);
    }
    return true;
}

// The order of the arguments matters: the caller computes both 12 and 21 and does not take them to
// be equal. pa and pb are the alignment positions belonging to slabs A and B and must be swapped
// along with them.
template <class T>
T Pair(const wgSlabWG& A, const wgSlabWG& B, const wgSwgMode<T>& a, const wgSwgMode<T>& b, int pa, int pb)
{
    T r = 0;
    swg::Calc1DModePairOverlap(r, A, B, a, b, pa, pb);
    return r;
}

}  // namespace

bool EffIdxLateralRecord(const wgEval& mode, wgEvswg& out)
{
    // Everything up to the field is filled in before the first return of false, so a caller may
    // still use beta^2, the range and the coefficient.
    out = wgEvswg();
    out.bsq = mode.rawEval();
    if (mode.engineIntsA.get_dim() == wgEIM_MODE_INTS) {
        out.first = mode.engineIntsA[3];
        out.last = mode.engineIntsA[4];
    }
    // The lateral search's coefficient, kept with the mode data: a mode of
    // a period resonant layer by layer is carried by it, not by its
    // interface values.
    if (mode.engineIntsB.get_dim() == wgEIM_MODE_DATA) {
        // The coefficient is stored as the bytes of two doubles inside an integer array; copying
        // them out avoids reading integers through a double pointer. The writer of the mode data
        // must keep the same slot and order, real part first.
        double aux[2];
        std::memcpy(aux, &mode.engineIntsB[22], sizeof aux);
        out.coef = cx(aux[0], aux[1]);
    }
    if (!mode.hasEvec()) return false;
    Vector<cx> v;
    mode.getEvec(v);
    // A vector of fewer than two values counts as no field, and the caller then has to search for
    // the mode again.
    if (!v.alloced() || v.size() < 2) return false;
    out.ifaceVal.alloc(v.size());
    for (int k = 1; k <= v.size(); ++k) out.ifaceVal[k] = v[k];
    return true;
}

// A wall pointer that is null leaves the wall that GetSliceSlab gave. The walls are set before
// Prepare so that it works on the final slab; without a guide the slab is left untouched.
template <class T, class B>
void wgEffIdxEngineT<T, B>::PreparedSliceSlab(int i, wgSlabWG& slab)
{
    RWGuide* g = rwg();
    if (!g) return;
    g->GetSliceSlab(i, slab);
    if (botBC) slab.botBC = *botBC;
    if (topBC) slab.topBC = *topBC;
    slab.Prepare(origsvp.lambda.GetValue(), materbase);
}

template <class T, class Base>
void Calc1DOverlapsEIX(const Array1d<wgEval*>& list1, const Array1d<wgEval*>& list2, wgEffIdxEngineT<T, Base>& e1,
                       wgEffIdxEngineT<T, Base>& e2, Matrix<cx>& A, Matrix<cx>& B, double offLat, double offVert)
{
    constexpr bool cplx = wgEffIdxEngineT<T, Base>::kComplex;
    const int n1 = list1.get_dim(), n2 = list2.get_dim();
    // Both results get their size before anything can fail, so a caller can read the dimensions
    // even after an error.
    A.alloc(n1, n2);
    B.alloc(n1, n2);
    if (n1 < 1 || n2 < 1) return;
    // Taken from the first engine and used only to recognise vanishing propagation constants
    // below.
    const double k0 = 6.283185307179586 / e1.origsvp.lambda.GetValue();
    Side<T, Base> s1, s2;
    // The order of steps is fixed: set up both sides, align their slabs, then fill in the modes,
    // which carries fields onto the aligned slabs.
    if (!SetUpSide(s1, list1, e1, 1) || !SetUpSide(s2, list2, e2, 2)) return;
    // Vertical alignment of the two slice-1 slabs.
    int pV = 1, qV = 1;
    s1.sliceAligned.wgMatchslabs(s2.sliceAligned, pV, qV, offVert);
    if (zrerr()) return;
    // Lateral alignment: the equivalent slabs of one guide share their
    // geometry, so each is aligned against a fresh slab of the other guide.
    int pL = 1, qL = 1;
    for (int j = 0; j < n1; ++j) {
        wgSlabWG other;
        // The empty mode array gives a slab with the geometry alone, which is enough for
        // alignment. This partner is thrown away; the slabs of side 2 are aligned in their own
        // loop.
        BuildEffIdxSlab(other, *e2.rwg(), Array2d<wgEvswg>(), 1, *e2.lhsBC, *e2.rhsBC, e2.materbase, cplx);
        // pL and qL are overwritten on each pass; the last values serve all pairs because the
        // slabs of one guide share their interfaces.
        s1.eqAligned[size_t(j)]->wgMatchslabs(other, pL, qL, offLat);
        if (zrerr()) return;
    }
    for (int k = 0; k < n2; ++k) {
        wgSlabWG other;
        BuildEffIdxSlab(other, *e1.rwg(), Array2d<wgEvswg>(), 1, *e1.lhsBC, *e1.rhsBC, e1.materbase, cplx);
        // The slab of guide 1 stays on the left, so offLat keeps its sign and pL still belongs to
        // side 1.
        other.wgMatchslabs(*s2.eqAligned[size_t(k)], pL, qL, offLat);
        if (zrerr()) return;
    }
    if (!FillModes(s1, list1) || !FillModes(s2, list2)) return;

    const bool both2 = e1.dimension == 2 && e2.dimension == 2, both1 = e1.dimension == 1 && e2.dimension == 1;
    for (int j = 1; j <= n1; ++j)
        for (int k = 1; k <= n2; ++k) {
            if (wgDebugLevel & 0x80) lprintf("ovelaps[%d,%d] :\n", j, k);
            const cx B21 = s1.b2[size_t(j)], b1 = s1.b[size_t(j)], B22 = s2.b2[size_t(k)], b2 = s2.b[size_t(k)];
            // With a wavelength of 1.55, k0 is about 4.05, so a real b below roughly 2.5e-7 counts
            // as zero. Such pairs get zero overlaps, since D would vanish and the division blow
            // up.
            const auto small = [k0](cx b) { return std::fabs((k0 * b).real()) + std::fabs((k0 * b).imag()) < 1e-6; };
            if (B21 == cx(0) || small(b1) || B22 == cx(0) || small(b2)) {
                A(j, k) = B(j, k) = 0;
                continue;
            }
            // For equal modes with b = 2, beta^2 is 4 and D = sqrt(8) * sqrt(8) = 8, so the
            // factors below become -1 and +1. Taking the two roots separately matters for complex
            // values: the root of the product could land on the opposite sign.
            const cx D = std::sqrt(B22 * b2) * std::sqrt(B21 * b1);
            const wgSlabWG &EQ1 = *s1.eqAligned[size_t(j - 1)], &EQ2 = *s2.eqAligned[size_t(k - 1)];
            // Where both guides are uniform across, there is no lateral integral to take and the
            // factor is 1.
            const T H21 = both2 ? T(1) : Pair(EQ2, EQ1, s2.lat[k], s1.lat[j], qL, pL);
            const T H12 = both2 ? T(1) : Pair(EQ1, EQ2, s1.lat[j], s2.lat[k], pL, qL);
            const int f1 = s1.family[size_t(j)], f2 = s2.family[size_t(k)];
            // With both guides uniform vertically, only TM pairs drop the vertical factor; TE
            // pairs still integrate it and use the general formula.
            const bool unitV = both1 && f1 == 2 && f2 == 2;
            const T V21 = unitV ? T(1) : Pair(s2.sliceAligned, s1.sliceAligned, s2.vert[k], s1.vert[j], qV, pV);
            const T V12 = unitV ? T(1) : Pair(s1.sliceAligned, s2.sliceAligned, s1.vert[j], s2.vert[k], pV, qV);
            if (zrerr()) return;
            const T N1 = s1.nIdx[size_t(j)], N2 = s2.nIdx[size_t(k)];
            cx a = 0, bb = 0;
            if (f1 == 1 && f2 == 1) {
                if (both2) {
                    a = -B22 * b1 * V12 / D;
                    bb = B21 * b2 * V21 / D;
                } else {
                    // The two prefactors are reciprocal up to sign: for b1 = 2 and b2 = 1, D is
                    // sqrt(8), about 2.83, giving -4 / 2.83 = -1.41 here and 2 / 2.83 = 0.71 for
                    // bb.
                    a = -B21 * b2 * H21 * V21 / D;
                    bb = B22 * b1 * H12 * V12 / D;
                }
            } else if (f1 == 2 && f2 == 2) {
                if (both2) {
                    a = -B21 * b2 * V21 / D;
                    bb = B22 * b1 * V12 / D;
                } else if (both1) {
                    a = -B22 * b1 * H12 / D;
                    bb = B21 * b2 * H21 / D;
                } else {
                    a = -B22 * b1 * H12 * V12 / D;
                    bb = B21 * b2 * H21 * V21 / D;
                }
            } else if (both1 || both2) {
                // A field that varies across one coordinate only splits
                // exactly into TE and TM: the electric field of one family
                // lies along the other's magnetic field, so (E x H) . z
                // vanishes between them, however the two guides differ.
            } else if (f1 == 1 && f2 == 2) {
                // Between families only one of the two results is nonzero: a when mode 1 is TE, bb
                // when it is TM. The index ratio is inverted along with the roles.
                a = (B21 * H12 * V12 - B22 * H21 * V21) * (N1 / N2) / D;
            } else {
                bb = (B21 * H12 * V12 - B22 * H21 * V21) * (N2 / N1) / D;
            }
            A(j, k) = a;
            B(j, k) = bb;
            // A step per pair: a kill ends the overlaps here.
            if (wgRunStep()) return;
        }
}

template <class T, class Eb>
bool wgEffIdxEngineT<T, Eb>::CalcOverlaps(wgCalcEngine* other, const Array1d<wgEval*>& list1, const Array1d<wgEval*>& list2,
                                   Matrix<cx>& M1, Matrix<cx>& M2, Matrix<cx>& M3, Matrix<cx>& M4, Matrix<cx>& M5,
                                   Matrix<cx>& M6, double hTiltSum, double vTiltSum, double xOff, double yOff)
{
    // An empty list, or one whose first entry is null, is not an error; the output matrices are
    // then left as they came.
    if (list1.get_dim() < 1 || list2.get_dim() < 1 || !list1[list1.get_lbd()] || !list2[list2.get_lbd()])
        return !zrerr();
    // No other engine means both lists live on this one. The cast accepts only the same build, so
    // a real and a complex engine cannot be joined.
    wgEffIdxEngineT* e2 = other ? dynamic_cast<wgEffIdxEngineT*>(other) : this;
    if (!e2) CodeError("", "effidxcecomm", 2248);
    if (zrerr()) return false;
    // The largest vertical order of each list; every entry of one engine kind.
    const auto scan = [](const Array1d<wgEval*>& list, int& mx, const char* text, int line) {
        mx = 0;
        // The first entry sets the solver kind that all others must match.
        const int kind = list[list.get_lbd()]->solverParms.solvid & wgSOLVER_ENTRY_MASK;
        for (int i = list.get_lbd(); i <= list.get_ubd(); ++i) {
            const wgEval* m = list[i];
            if (!m || (m->solverParms.solvid & wgSOLVER_ENTRY_MASK) != kind) {
                CodeError(text, "effidxcecomm", line);
                return false;
            }
            // A record of another size is passed over here, but SetUpSide rejects it later.
            if (m->engineIntsA.get_dim() == wgEIM_MODE_INTS) mx = std::max(mx, int(m->engineIntsA[1]));
        }
        return true;
    };
    int m1 = 0, m2 = 0;
    if (!scan(list1, m1, "EFFIDXCE::CalcOverlaps 1\n", 2256) || !scan(list2, m2, "EFFIDXCE::CalcOverlaps 2\n", 2264))
        return false;
    const wgEval& first1 = *list1[list1.get_lbd()];
    const wgEval& first2 = *list2[list2.get_lbd()];
    // The engine is configured from the first mode of the list alone, so the remaining modes must
    // belong to the same parameters.
    SetCalcParms(first1.solverParms, materbase);
    SetFromEval(first1, 2);
    // One engine serving both sides must hold the orders of both lists.
    nVert = e2 == this ? std::max(m1, m2) : m1;
    this->UpdateEngine();
    if (zrerr()) return false;
    if (e2 != this) {
        e2->SetCalcParms(first2.solverParms, e2->materbase);
        e2->SetFromEval(first2, 2);
        e2->nVert = m2;
        e2->UpdateEngine();
        if (zrerr()) return false;
    }
    if (dimension != e2->dimension) {
        zrerr().set("Eff-Index Solver: trying to compute overlaps with different dimension\n");
        return false;
    }
    if (std::fabs(hTiltSum) > 1e-6 || std::fabs(vTiltSum) > 1e-6) {
        zrerr().set("Eff-Index Solver: Special-Complete overlaps cant do tilted joints\n");
        return false;
    }
    Matrix<cx> A, B;
    Calc1DOverlapsEIX(list1, list2, *this, *e2, A, B, xOff, yOff);
    // Rows are the modes of list 1 and columns those of list 2; M1 to M4 are transposed to n2 x
    // n1, while M5 and M6 keep the layout of A and B.
    const int n1 = A.get_rows(), n2 = A.get_cols();
    M1.alloc(n2, n1);
    M2.alloc(n2, n1);
    M4.alloc(n2, n1);
    for (int i = 1; i <= n2; ++i)
        for (int j = 1; j <= n1; ++j) {
            // For a single normalised mode against itself, A = -1 and B = 1, which gives M1 = M3 =
            // M4 = M6 = -1 and M2 = M5 = 1.
            M2(i, j) = -A(j, i);
            M1(i, j) = -B(j, i);
            M4(i, j) = -M2(i, j);
        }
    M5 = cx(-1, 0) * A;
    M6 = cx(-1, 0) * B;
    M3 = M1;
    return !zrerr();
}

template <class T, class Base>
void Calc1Doverlap(cx& o1, cx& o2, const wgEval& a, const wgEval& b, wgEffIdxEngineT<T, Base>& e)
{
    if (zrerr()) return;
    // One engine serves both modes and is set from a alone, so b must have been solved with the
    // same parameters.
    if (!a.solverParms.SameSolverParms(b.solverParms)) {
        CodeError("Calc1Doverlap", "effidxcecomm", 317);
        return;
    }
    const int ca = a.solverParms.solvid & wgSOLVER_ENTRY_MASK, cb = b.solverParms.solvid & wgSOLVER_ENTRY_MASK;
    if (ca != cb || (ca & wgSOLVER_FAMILY_MASK) != wgEIM_FAMILY || a.engineIntsA.get_dim() != wgEIM_MODE_INTS ||
        b.engineIntsA.get_dim() != wgEIM_MODE_INTS) {
        CodeError("Calc1Doverlap", "effidxcecomm", 359);
        return;
    }
    const int v = std::max(a.engineIntsA[1], b.engineIntsA[1]);
    e.SetCalcParms(a.solverParms, e.materbase);
    e.SetFromEval(a, 2);
    if (zrerr()) return;
    // The order count is only ever raised here, so an engine that already holds more orders keeps
    // them.
    e.nVert = std::max(e.nVert, v);
    e.UpdateEngine();
    if (zrerr()) return;
    Array1d<wgEval*> l1(1, 1), l2(1, 1);
    // The lists hold non-const pointers; the overlap routine itself reads the modes through const
    // references.
    l1[1] = const_cast<wgEval*>(&a);
    l2[1] = const_cast<wgEval*>(&b);
    Matrix<cx> A, B;
    Calc1DOverlapsEIX(l1, l2, e, e, A, B, 0, 0);
    if (zrerr() || A.get_rows() != 1) return;
    o1 = A(1, 1);
    o2 = B(1, 1);
}

template <class T, class B>
int wgEffIdxEngineT<T, B>::AreEqual(const wgEval& a, const wgEval& b)
{
    // Returns 1 for equal, 0 for different and -1 when the records cannot be compared. Getting as
    // far as the overlap sets this engine to the parameters of a and evaluates it again.
    if ((a.solverParms.solvid & wgSOLVER_FAMILY_MASK) != wgEIM_FAMILY ||
        (b.solverParms.solvid & wgSOLVER_FAMILY_MASK) != wgEIM_FAMILY) {
        CodeError("EFFIDXCE::AreEqual", "effidxcecomm", 1702);
        return -1;
    }
    if (a.engineIntsA.get_dim() != wgEIM_MODE_INTS || b.engineIntsA.get_dim() != wgEIM_MODE_INTS) return -1;
    // Family and lateral layer range must agree. The vertical order in slot 1 is not compared
    // here; modes that differ in it are told apart by the effective index and the overlap.
    for (int k = 2; k <= 4; ++k)
        if (a.engineIntsA[k] != b.engineIntsA[k]) return 0;
    // This cheap test spares most unequal pairs the engine evaluation: 3.2000 and 3.2003 already
    // differ by more than 1e-4.
    const cx d = a.revalCx() - b.revalCx();
    if (std::fabs(d.real()) + std::fabs(d.imag()) > 1e-4) return 0;
    // Starting from zero makes a failed overlap count as different, since the outputs are then
    // untouched and |0 - 1| is not below 0.01.
    cx o1 = 0, o2 = 0;
    Calc1Doverlap(o1, o2, a, b, *this);
    // The modulus is used because the self-overlap is -1 and the sign carries no meaning: 0.995
    // passes as equal, 0.98 does not.
    return std::fabs(std::abs(o1) - 1) < 0.01 ? 1 : 0;
}

// The bodies of these members are in this source file, so both builds must be instantiated here;
// other sources that call them would otherwise fail to link.
template void wgEffIdxEngineT<double, wgRCalcEngine>::PreparedSliceSlab(int, wgSlabWG&);
template void wgEffIdxEngineT<cx, wgCCalcEngine>::PreparedSliceSlab(int, wgSlabWG&);
template bool wgEffIdxEngineT<double, wgRCalcEngine>::CalcOverlaps(wgCalcEngine*, const Array1d<wgEval*>&,
                                                                   const Array1d<wgEval*>&, Matrix<cx>&, Matrix<cx>&,
                                                                   Matrix<cx>&, Matrix<cx>&, Matrix<cx>&, Matrix<cx>&,
                                                                   double, double, double, double);
template bool wgEffIdxEngineT<cx, wgCCalcEngine>::CalcOverlaps(wgCalcEngine*, const Array1d<wgEval*>&,
                                                               const Array1d<wgEval*>&, Matrix<cx>&, Matrix<cx>&,
                                                               Matrix<cx>&, Matrix<cx>&, Matrix<cx>&, Matrix<cx>&,
                                                               double, double, double, double);
template int wgEffIdxEngineT<double, wgRCalcEngine>::AreEqual(const wgEval&, const wgEval&);
template int wgEffIdxEngineT<cx, wgCCalcEngine>::AreEqual(const wgEval&, const wgEval&);
// The free templates are only declared in the header and need the same treatment for each build.
template void Calc1DOverlapsEIX<double, wgRCalcEngine>(const Array1d<wgEval*>&, const Array1d<wgEval*>&,
                                                       wgEffIdxEngineT<double, wgRCalcEngine>&,
                                                       wgEffIdxEngineT<double, wgRCalcEngine>&, Matrix<cx>&,
                                                       Matrix<cx>&, double, double);
template void Calc1DOverlapsEIX<cx, wgCCalcEngine>(const Array1d<wgEval*>&, const Array1d<wgEval*>&,
                                                   wgEffIdxEngineT<cx, wgCCalcEngine>&,
                                                   wgEffIdxEngineT<cx, wgCCalcEngine>&, Matrix<cx>&, Matrix<cx>&,
                                                   double, double);
template void Calc1Doverlap<double, wgRCalcEngine>(cx&, cx&, const wgEval&, const wgEval&,
                                                   wgEffIdxEngineT<double, wgRCalcEngine>&);
template void Calc1Doverlap<cx, wgCCalcEngine>(cx&, cx&, const wgEval&, const wgEval&,
                                               wgEffIdxEngineT<cx, wgCCalcEngine>&);
