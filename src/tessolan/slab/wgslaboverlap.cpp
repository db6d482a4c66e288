/*
 * Forms overlap and coupling integrals between slab modes by walking the layers and summing one
 * LayerOverlapIntegral result per layer and product. Its input is what each mode stores at the
 * interfaces, boundaryField and boundaryDeriv, indexed from 1 to the layer count plus 1. SetMode
 * fills and normalises those vectors, and CarryToSplitSlab re-samples them when a slab has been
 * cut into more layers. Two different slabs are paired layer by layer, so they must be cut at the
 * same heights before their modes are overlapped. Failures go to the shared error record, which
 * the summing loops check through zrerr() or the run step, so an error already pending also cuts
 * them short.
 */
#include "tessolan/slab/wgslaboverlap.h"

#include "tessolan/engines/wgcharfn.h"

#include <cmath>
#include <complex>

#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wglayeroverlap.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

// Value, derivative, value, derivative of a mode at the two faces of layer
// k of its slab (the derivative at the top taken inside layer k).
template <class T>
struct Piece {
    T A, B, F, G;
};

double Eps11(const wgSlabWG& s, int k) { return s.layer(k).eps.xx.real(); }
double Eps22(const wgSlabWG& s, int k) { return s.layer(k).eps.yy.real(); }
// The complex build keeps the layers' complex permittivities.
double Eps11T(const wgSlabWG& s, int k, double) { return Eps11(s, k); }
// The unnamed last argument only selects the overload: T() picks the real or the complex version
// inside a template, and its value is not read.
std::complex<double> Eps11T(const wgSlabWG& s, int k, std::complex<double>) { return s.layer(k).eps.xx; }
double ThickT(const wgSlabWG& s, int k, double) { return swg::LayerThickness(s, k); }
std::complex<double> ThickT(const wgSlabWG& s, int k, std::complex<double>) { return swg::LayerThicknessC(s, k); }

template <class T>
Piece<T> FieldPiece(const wgSwgMode<T>& m, const wgSlabWG& s, int k)
{
    // The stored derivative at an interface belongs to the layer above it. A TM derivative jumps
    // there while derivative / eps11 is continuous, so the value inside layer k is the stored one
    // times eps11(k) / eps11(k+1). With eps11 of 4 in layer k and 2 above it, a stored 3 becomes
    // 6. The last layer has no layer above, so next = k makes the ratio 1.
    const int N = s.nLayers(), next = k < N ? k + 1 : k;
    const T r = m.isTM ? T(Eps11T(s, k, T()) / Eps11T(s, next, T())) : T(1.0);
    const Vector<T>& U = m.boundaryField;
    const Vector<T>& V = m.boundaryDeriv;
    return {U[k], V[k], U[k + 1], r * V[k + 1]};
}

// The piece of the derivative, which obeys the same layer equation.
template <class T>
Piece<T> DerivPiece(const Piece<T>& f, T kappa2)
{
    // With g = f', the layer equation f'' = -kappa2 f gives g' = -kappa2 f, so no numerical
    // differentiation is needed. The result is passed on with the same kappa2 as the field it came
    // from.
    return {f.B, -kappa2 * f.A, f.G, -kappa2 * f.F};
}

template <class T>
T I(T t, T q1, const Piece<T>& a, T q2, const Piece<T>& b, bool closed)
{
    T r = 0;
    LayerOverlapIntegral(r, t, q1, q2, a.A, a.B, a.F, a.G, b.A, b.B, b.F, b.G, closed);
    return r;
}

template <class T>
bool Fits(const wgSwgMode<T>& m, const wgSlabWG& s)
{
    // One entry per interface, both outer faces included, so N layers need N + 1 entries.
    // FieldPiece reads index k + 1 without a check of its own and relies on this test.
    const int N = s.nLayers();
    return m.boundaryField.alloced() && m.boundaryDeriv.alloced() && m.boundaryField.size() == N + 1 &&
           m.boundaryDeriv.size() == N + 1;
}

// The mode covers the whole stack (no restricted layer range).
template <class T>
bool WholeStack(const wgSlabWG& s, const wgSwgMode<T>& m)
{
    int first = 0, last = 0;
    return !s.GetLayerRange(wgLayerRange{m.slabEval.first, m.slabEval.last}, first, last);
}

bool SameMaterial(const wgLayer& a, const wgLayer& b)
{
    // Exact comparison is intended for layers copied from one another; a permittivity that was
    // recomputed and differs by rounding counts as another material.
    return a.eps.xx == b.eps.xx && a.eps.yy == b.eps.yy && a.eps.zz == b.eps.zz;
}

}  // namespace

namespace swg {

template <class T>
void SetMode(wgSwgMode<T>& mode, int pol, const wgSlabWG& slab, const wgEvswg& m, double lambda, bool uniform)
{
    // Polarisation 1 is TE; every other value is taken as TM.
    mode.isTM = pol == 1 ? 0 : 1;
    // The evaluation and the wavelength go in before BuildAA and Normalise, because the field is
    // built from slabEval.ifaceVal and the layer wave numbers depend on bsq and k0.
    mode.slabEval = m;
    mode.SetLambda(lambda);
    mode.normalised = 0;
    // A uniform mode is a constant field with zero slope at every interface. The 1.0 is only a
    // starting amplitude, which Normalise then scales.
    if (uniform) {
        const int n = slab.nLayers() + 1;
        mode.boundaryField.alloc(n);
        mode.boundaryDeriv.alloc(n);
        for (int i = 1; i <= n; ++i) {
            mode.boundaryField[i] = 1.0;
            mode.boundaryDeriv[i] = 0.0;
        }
    } else {
        BuildAA(mode, slab);
        // Without a valid field there is nothing to normalise. The test sees any pending error,
        // including one raised before this call.
        if (zrerr()) return;
    }
    Normalise(mode, slab);
}

template <class T>
bool CarryToSplitSlab(wgSwgMode<T>& mode, const wgSlabWG& fresh, const wgSlabWG& split)
{
    const int N0 = fresh.nLayers(), N = split.nLayers();
    // Splitting can only keep or raise the number of layers, so fewer layers than in fresh means
    // the two slabs do not belong together.
    if (!Fits(mode, fresh) || N < N0) {
        CodeError("CarryToSplitSlab", __FILE__, __LINE__);
        return false;
    }
    // Relative to the stack height, so that rounding in the summed piece thicknesses does not push
    // the last piece of a layer into the next one.
    const double tol = 1e-12 * (fresh.GetHeight() > 0 ? fresh.GetHeight() : 1.0);
    const Vector<T>& F = mode.boundaryField;
    const Vector<T>& G = mode.boundaryDeriv;
    Vector<T> U, V;
    U.alloc(N + 1);
    V.alloc(N + 1);
    // Every piece of split is a copy of one layer of fresh, in order: the
    // layer it fits into by thickness and material (the complex build
    // measures the outermost layers along their PML-stretched thickness).
    int o = 1;
    // The part of layer o already covered by earlier pieces, which is also the offset of the next
    // piece's bottom inside that layer. Fresh layers of 1.0 and 2.0 split into 0.4, 0.6 and 2.0
    // give offsets 0 and 0.4 in layer 1; the third piece would reach 3.0, so o moves to 2 and the
    // offset returns to 0.
    T used = 0;
    for (int k = 1; k <= N; ++k) {
        const T t = ThickT(split, k, T());
        while (o <= N0 &&
               (std::abs(used + t) > std::abs(ThickT(fresh, o, T())) + tol || !SameMaterial(split.layer(k), fresh.layer(o)))) {
            ++o;
            used = 0;
        }
        if (o > N0) {
            CodeError("CarryToSplitSlab", __FILE__, __LINE__);
            return false;
        }
        // Evaluating at the bottom of piece k, inside the layer that holds it, keeps the
        // convention FieldPiece relies on: the derivative at an interface is that of the layer
        // above.
        fieldInLayer(mode, fresh, o, F[o], G[o], F[o + 1], used, U[k], V[k]);
        used += t;
    }
    T v = 0, d = 0;
    // The top face has no piece above it, so its pair is taken at the upper end of the last fresh
    // layer.
    fieldInLayer(mode, fresh, N0, F[N0], G[N0], F[N0 + 1], ThickT(fresh, N0, T()), v, d);
    U[N + 1] = v;
    V[N + 1] = d;
    // F and G refer to the mode's own vectors and are read up to here. Replacing them only now
    // also leaves the mode unchanged on the failure returns above.
    mode.boundaryField = U;
    mode.boundaryDeriv = V;
    return true;
}

template <class T>
void Calc1DModePairOverlap(T& result, const wgSlabWG& A, const wgSlabWG& B, const wgSwgMode<T>& modeA,
                           const wgSwgMode<T>& modeB, int startA, int startB)
{
    result = 0;
    const int NA = A.nLayers(), NB = B.nLayers();
    // The walk ends with the shorter remainder: 5 and 4 layers started at 2 and 1 leave 4 and 4,
    // so four pairs are summed. If nothing remains, the result is 0 and no error is raised.
    const int L = std::min(NA - startA + 1, NB - startB + 1);
    if (L < 1 || startA < 1 || startB < 1) return;
    if (!Fits(modeA, A) || !Fits(modeB, B)) {
        CodeError("Calc1DModePairOverlap", __FILE__, __LINE__);
        return;
    }
    // The short forms are allowed only if neither mode is restricted to a layer range. They use
    // the Wronskian quotient down to |q1 - q2| t^2 just above 1e-7, the general evaluation only
    // above 0.1. For q = 2 and 1.5 with t = 0.4 the measure is 0.08, so this flag decides which
    // route is taken.
    const bool closed = WholeStack(A, modeA) && WholeStack(B, modeB);
    for (int s = 0; s < L; ++s) {
        // The run step on every 4096th layer, from the first.
        if ((s & 0xfff) == 0) wgRunStep();
        // Leaves the sum over the layers done so far in result, so a caller has to look at the
        // error record before using it.
        if (zrerr()) return;
        const int a = startA + s, b = startB + s;
        const T kA = LayerKappaSq(modeA, A, a), kB = LayerKappaSq(modeB, B, b);
        // The thickness comes from A alone and serves both fields; the paired layer of B must be
        // equally thick.
        const T d = ThickT(A, a, T());
        const Piece<T> fa = FieldPiece(modeA, A, a), fb = FieldPiece(modeB, B, b);
        // Permittivity is constant within a layer, so its weight is applied outside the integral.
        // A mixed pair takes the weight from the TM mode's slab, and in both mixed branches modeB
        // supplies the derivative.
        if (!modeA.isTM && !modeB.isTM)
            result += I(d, kA, fa, kB, fb, closed);
        else if (modeA.isTM && modeB.isTM)
            result += I(d, kA, fa, kB, fb, closed) / Eps11T(B, b, T());
        else if (!modeA.isTM)
            result += I(d, kA, fa, kB, DerivPiece(fb, kB), closed) / Eps11T(B, b, T());
        else
            result += I(d, kA, fa, kB, DerivPiece(fb, kB), closed) / Eps11T(A, a, T());
    }
}

template <class T>
double DominantLayerValue(const wgSwgMode<T>& mode)
{
    const int n = mode.boundaryField.alloced() ? mode.boundaryField.size() : 0;
    const int N = n - 1;
    // A mode whose field was never built gives 0, which cannot be confused with a layer, since
    // layers count from 1.
    if (N < 1 || !mode.boundaryDeriv.alloced() || mode.boundaryDeriv.size() != n) return 0;
    const Vector<T>& U = mode.boundaryField;
    const Vector<T>& V = mode.boundaryDeriv;
    int best = 0;
    double top = -1;
    for (int i = 1; i <= N; ++i) {
        const double s = std::abs(U[i]) + std::abs(V[i]) + std::abs(U[i + 1]) + std::abs(V[i + 1]);
        // The comparison includes equality, so of equally strong layers the highest one wins.
        // Starting from -1 lets an all-zero field still select a layer.
        if (s >= top) {
            top = s;
            best = i;
        }
    }
    // The integer part is the layer number: layer 3 gives 3.3001.
    return best + 0.3001;
}

// The template bodies are in this source file, so other sources can link only against the
// instantiations listed here.
template void SetMode<double>(wgSwgModeR&, int, const wgSlabWG&, const wgEvswg&, double, bool);
template void SetMode<std::complex<double>>(wgSwgModeC&, int, const wgSlabWG&, const wgEvswg&, double, bool);
template bool CarryToSplitSlab<double>(wgSwgModeR&, const wgSlabWG&, const wgSlabWG&);
template bool CarryToSplitSlab<std::complex<double>>(wgSwgModeC&, const wgSlabWG&, const wgSlabWG&);
template void Calc1DModePairOverlap<double>(double&, const wgSlabWG&, const wgSlabWG&, const wgSwgModeR&,
                                            const wgSwgModeR&, int, int);
template void Calc1DModePairOverlap<std::complex<double>>(std::complex<double>&, const wgSlabWG&, const wgSlabWG&,
                                                          const wgSwgModeC&, const wgSwgModeC&, int, int);
template double DominantLayerValue<double>(const wgSwgModeR&);
template double DominantLayerValue<std::complex<double>>(const wgSwgModeC&);

}  // namespace swg

// Each output is optional and must already be sized by the caller: n1 by n2, except tmOverlap1T,
// which is n2 by n1. Layer k of slab1 is paired with layer k of slab2 using slab1's thickness;
// only the layer counts are compared here, so matching cuts are the caller's duty.
void Calc1DOverlapMatrix(Matrix<double>* teOverlap, Matrix<double>* tmOverlap2, Matrix<double>* tmOverlap1T,
                         Matrix<double>* teTmCoupling, Matrix<double>* tmTeCoupling, const wgSlabWG& slab1,
                         const wgSlabWG& slab2, const Array1d<wgSwgModeR>* te1, const Array1d<wgSwgModeR>* tm1,
                         const Array1d<wgSwgModeR>* te2, const Array1d<wgSwgModeR>* tm2, int n1, int n2, double k0)
{
    using swg::LayerKappaSq;
    using swg::LayerThickness;
    const int N = slab1.nLayers();
    // What each output reads.
    if (!(te1 && te2)) teOverlap = nullptr;
    // Clearing an output whose modes are missing lets the loops below test the output pointer
    // alone before they dereference the mode arrays.
    if (!(tm1 && tm2)) tmOverlap2 = tmOverlap1T = nullptr;
    if (!(te1 && tm2)) teTmCoupling = nullptr;
    if (!(tm1 && te2)) tmTeCoupling = nullptr;
    if (n1 < 1 || n2 < 1) return;
    const Array1d<wgSwgModeR>* arrays[4] = {te1, tm1, te2, tm2};
    for (int a = 0; a < 4; ++a) {
        if (!arrays[a]) continue;
        const int count = a < 2 ? n1 : n2;
        const wgSlabWG& s = a < 2 ? slab1 : slab2;
        // Mode arrays must cover indices 1 to count; a larger array is accepted and its extra
        // modes are ignored. An array that was passed is checked even when no output uses it.
        if (arrays[a]->get_lbd() > 1 || arrays[a]->get_ubd() < count) {
            CodeError("Calc1DOverlapMatrix", __FILE__, __LINE__);
            return;
        }
        for (int i = 1; i <= count; ++i)
            if (!Fits((*arrays[a])[i], s)) {
                CodeError("Calc1DOverlapMatrix", __FILE__, __LINE__);
                return;
            }
    }
    if (slab2.nLayers() != N) {
        CodeError("Calc1DOverlapMatrix", __FILE__, __LINE__);
        return;
    }
    // A coupling divides by beta^2 of both its modes: every mode it reads is
    // checked before anything is written, so a failure leaves the outputs
    // as the caller gave them.
    const double kk = k0 * k0;
    // The limit scales with k0^2: for k0 = 4 a mode is rejected when |bsq| is below 1.6e-9.
    const auto tooSmall = [kk](const wgSwgModeR& m) { return ZeroBetaForOverlap(m.slabEval.bsq.real(), kk); };
    const struct {
        Matrix<double>* out;
        const Array1d<wgSwgModeR>*a, *b;
    } couplings[] = {{teTmCoupling, te1, tm2}, {tmTeCoupling, tm1, te2}};
    for (const auto& c : couplings) {
        if (!c.out) continue;
        for (int i = 1; i <= n1; ++i)
            if (tooSmall((*c.a)[i])) return ReportZeroBetaOverlap();
        for (int j = 1; j <= n2; ++j)
            if (tooSmall((*c.b)[j])) return ReportZeroBetaOverlap();
    }

    // kappa^2 of every mode in every layer, once.
    Matrix<double> kap[4];
    // The index follows arrays: 0 te1, 1 tm1, 2 te2, 3 tm2, with modes as rows and layers as
    // columns. Computing this ahead avoids repeating it for each of the n1 * n2 pairs.
    for (int a = 0; a < 4; ++a) {
        if (!arrays[a]) continue;
        const int count = a < 2 ? n1 : n2;
        const wgSlabWG& s = a < 2 ? slab1 : slab2;
        kap[a].alloc(count, N > 0 ? N : 1);
        for (int i = 1; i <= count; ++i)
            for (int k = 1; k <= N; ++k) kap[a](i, k) = LayerKappaSq((*arrays[a])[i], s, k);
    }
    const auto whole = [](const Array1d<wgSwgModeR>* arr, int i, const wgSlabWG& s) {
        return arr && WholeStack(s, (*arr)[i]);
    };
    // The run step on every 4096th layer step of the whole call, from the
    // first.
    unsigned layerSteps = 0;
    for (int i = 1; i <= n1; ++i) {
        if (zrerr()) return;
        const bool wTE1 = whole(te1, i, slab1), wTM1 = whole(tm1, i, slab1);
        for (int j = 1; j <= n2; ++j) {
            // Pairs finished before an error keep their written values, and the rest keep what the
            // caller had. The pair in progress is dropped, because its sums are stored only after
            // the layer loop.
            if (zrerr()) return;
            const bool wTE2 = whole(te2, j, slab2), wTM2 = whole(tm2, j, slab2);
            double te = 0, tmW2 = 0, tmW1 = 0, C1 = 0, C2 = 0, D1 = 0, D2 = 0;
            for (int k = 1; k <= N; ++k) {
                // Wrapping of the unsigned counter does not disturb the rhythm, since 4096 divides
                // its range.
                if ((layerSteps++ & 0xfffu) == 0) wgRunStep();
                if (zrerr()) return;
                const double d = LayerThickness(slab1, k);
                const double e11a = Eps11(slab1, k), e22a = Eps22(slab1, k);
                const double e11b = Eps11(slab2, k), e22b = Eps22(slab2, k);
                if (teOverlap) {
                    const wgSwgModeR &m1 = (*te1)[i], &m2 = (*te2)[j];
                    te += I(d, kap[0](i, k), FieldPiece(m1, slab1, k), kap[2](j, k), FieldPiece(m2, slab2, k),
                            wTE1 && wTE2);
                }
                if (tmOverlap2 || tmOverlap1T) {
                    const wgSwgModeR &m1 = (*tm1)[i], &m2 = (*tm2)[j];
                    // One integral serves both TM outputs, which differ only in whose eps22
                    // weights it: slab2's for tmOverlap2, slab1's for tmOverlap1T.
                    const double T = I(d, kap[1](i, k), FieldPiece(m1, slab1, k), kap[3](j, k),
                                       FieldPiece(m2, slab2, k), wTM1 && wTM2);
                    tmW2 += T / e22b;
                    tmW1 += T / e22a;
                }
                if (teTmCoupling) {
                    const wgSwgModeR &m1 = (*te1)[i], &m2 = (*tm2)[j];
                    const double q1 = kap[0](i, k), q2 = kap[3](j, k);
                    const Piece f1 = FieldPiece(m1, slab1, k), f2 = FieldPiece(m2, slab2, k);
                    const bool c = wTE1 && wTM2;
                    // C1 holds the TE derivative with 1/eps22, C2 the TM derivative with 1/eps11,
                    // both permittivities from the TM mode's slab. Each sum is later divided by
                    // beta^2 of the mode that was differentiated.
                    C1 += I(d, q1, DerivPiece(f1, q1), q2, f2, c) / e22b;
                    C2 += I(d, q1, f1, q2, DerivPiece(f2, q2), c) / e11b;
                }
                if (tmTeCoupling) {
                    const wgSwgModeR &m1 = (*tm1)[i], &m2 = (*te2)[j];
                    const double q1 = kap[1](i, k), q2 = kap[2](j, k);
                    const Piece f1 = FieldPiece(m1, slab1, k), f2 = FieldPiece(m2, slab2, k);
                    const bool c = wTM1 && wTE2;
                    // Mirror of the TE-TM case with the TM mode now in slab1: D1 carries the TE
                    // derivative with 1/eps22, D2 the TM derivative with 1/eps11. The final
                    // division therefore pairs D2 with b1 and D1 with b2.
                    D1 += I(d, q1, f1, q2, DerivPiece(f2, q2), c) / e22a;
                    D2 += I(d, q1, DerivPiece(f1, q1), q2, f2, c) / e11a;
                }
            }
            if (teOverlap) (*teOverlap)(i, j) = te;
            if (tmOverlap2) (*tmOverlap2)(i, j) = tmW2;
            // Stored transposed: the row is the slab2 mode and the column the slab1 mode.
            if (tmOverlap1T) (*tmOverlap1T)(j, i) = tmW1;
            if (teTmCoupling) {
                const double b1 = (*te1)[i].slabEval.bsq.real(), b2 = (*tm2)[j].slabEval.bsq.real();
                (*teTmCoupling)(i, j) = k0 * (C2 / b2 + C1 / b1);
            }
            if (tmTeCoupling) {
                const double b1 = (*tm1)[i].slabEval.bsq.real(), b2 = (*te2)[j].slabEval.bsq.real();
                (*tmTeCoupling)(i, j) = k0 * (D2 / b1 + D1 / b2);
            }
        }
    }
}

// ---------------------------------------------------------------- weighted overlaps

namespace {

// Unnamed namespaces in one source file are the same namespace, so these helpers need names
// different from those of the earlier block.
double ThicknessOf(const wgSlabWG& s, int k, double) { return swg::LayerThickness(s, k); }
std::complex<double> ThicknessOf(const wgSlabWG& s, int k, std::complex<double>) { return swg::LayerThicknessC(s, k); }
double Eps11Of(const wgSlabWG& s, int k, double) { return swg::LayerEps(s, k, false); }
std::complex<double> Eps11Of(const wgSlabWG& s, int k, std::complex<double>) { return swg::LayerEpsC(s, k, false); }

template <class T>
bool FitsT(const wgSwgMode<T>& m, const wgSlabWG& s)
{
    const int N = s.nLayers();
    return m.boundaryField.alloced() && m.boundaryDeriv.alloced() && m.boundaryField.size() == N + 1 &&
           m.boundaryDeriv.size() == N + 1;
}

template <class T>
bool WholeStackT(const wgSlabWG& s, const wgSwgMode<T>& m)
{
    int first = 0, last = 0;
    return !s.GetLayerRange(wgLayerRange{m.slabEval.first, m.slabEval.last}, first, last);
}

// Faces of layer k: value, derivative at the bottom, value, derivative at
// the top (inside layer k: a TM derivative is continuous as eps-scaled).
template <class T>
struct FacesT {
    // Filled by position in braces and handed on in this order, so reordering the members would
    // silently swap values and derivatives.
    T A, B, F, G;
};

}  // namespace

namespace swg {

// Both modes belong to the same slab, and w holds one factor per layer, indexed from 1. out2
// receives a value only for a TM-TM pair and stays 0 otherwise.
template <class T>
void calcDiffOverlaps(T& out1, T& out2, const wgSlabWG& slab, const wgSwgMode<T>& A, const wgSwgMode<T>& B,
                      const Vector<T>& w)
{
    out1 = T(0);
    out2 = T(0);
    const int L = slab.nLayers();
    // Returning here also keeps the read of layer 1 ahead of the loop from touching an empty
    // stack.
    if (L < 1) return;
    if (!FitsT(A, slab) || !FitsT(B, slab) || !w.alloced() || w.size() < L) {
        CodeError("calcDiffOverlaps", __FILE__, __LINE__);
        return;
    }
    const bool edgeForm = WholeStackT(slab, A) && WholeStackT(slab, B);
    const bool tmA = A.isTM != 0, tmB = B.isTM != 0;
    auto faces = [&](const wgSwgMode<T>& m, int k, T r) {
        const Vector<T>& U = m.boundaryField;
        const Vector<T>& V = m.boundaryDeriv;
        // r is eps11 of layer k over that of the layer above, applied to TM only. For eps11 of 12
        // below 3, r is 4 and a stored slope of 0.5 becomes 2 inside layer k.
        return FacesT<T>{U[k], V[k], U[k + 1], (m.isTM ? r : T(1)) * V[k + 1]};
    };
    auto deriv = [](const FacesT<T>& f, T q) { return FacesT<T>{f.B, -q * f.A, f.G, -q * f.F}; };
    auto loi = [&](T t, T q1, const FacesT<T>& a, T q2, const FacesT<T>& b) {
        T r = T(0);
        LayerOverlapIntegral(r, t, q1, q2, a.A, a.B, a.F, a.G, b.A, b.B, b.F, b.G, edgeForm);
        return r;
    };
    T eNext = Eps11Of(slab, 1, T(0));
    for (int i = 1; i <= L; ++i) {
        // The run indicator's step, at the first layer and every 4096th: it
        // keeps the windows live and turns a kill into a pending error, which
        // stops the loop with the sums so far.
        if ((i - 1) % 4096 == 0 && wgRunStep()) return;
        const T e = eNext;
        // Carrying the value over means each layer's permittivity is fetched once. At the last
        // layer eNext equals e, so the ratio is 1 and the top derivative is used as stored.
        eNext = i < L ? Eps11Of(slab, i + 1, T(0)) : e;
        const T r = e / eNext;
        const T d = ThicknessOf(slab, i, T(0));
        const T kA = LayerKappaSq(A, slab, i), kB = LayerKappaSq(B, slab, i);
        const FacesT<T> a = faces(A, i, r), b = faces(B, i, r);
        if (!tmA && !tmB) {
            out1 += w[i] * loi(d, kA, a, kB, b);
        } else if (tmA && tmB) {
            out1 += w[i] / e * loi(d, kA, a, kB, b);
            // The second TM sum is the product of the two derivatives under the same weight, and
            // each derivative keeps the kappa^2 of its own mode.
            out2 += w[i] / e * loi(d, kA, deriv(a, kA), kB, deriv(b, kB));
        } else if (!tmA) {
            out1 += w[i] / e * loi(d, kA, a, kB, deriv(b, kB));
        } else {
            // The TM mode is the one differentiated in both mixed cases, so exchanging A and B
            // leaves the integral the same.
            out1 += w[i] / e * loi(d, kB, b, kA, deriv(a, kA));
        }
    }
}

template void calcDiffOverlaps<double>(double&, double&, const wgSlabWG&, const wgSwgModeR&, const wgSwgModeR&,
                                       const Vector<double>&);
template void calcDiffOverlaps<std::complex<double>>(std::complex<double>&, std::complex<double>&, const wgSlabWG&,
                                                     const wgSwgModeC&, const wgSwgModeC&,
                                                     const Vector<std::complex<double>>&);

}  // namespace swg
