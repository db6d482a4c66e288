// The periodic characteristic matrix and the amplitudes of a periodic mode
// in every slice of its period.
#include "tessolan/fmm/fmmperiodic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tessolan/fmm/fmmengine.h"
#include "zrcore/base/zrerror.h"

namespace {

using cd = std::complex<double>;
using CMatrix = Matrix<cd>;
const cd kI(0, 1);

CMatrix Identity(int n)
{
    CMatrix I(n, n);
    I.SetDiagonal(1.0);
    return I;
}

// Real and imaginary parts are tested separately, so 1 + 1e-17i becomes 1 while 1e-15 stays. The
// threshold is absolute, not relative to the matrix's scale, and a NaN fails the comparison and is
// kept.
void Clean(CMatrix& M)
{
    for (int i = 1; i <= M.get_rows(); ++i)
        for (int j = 1; j <= M.get_cols(); ++j) {
            cd& v = M[i][j];
            v = cd(std::fabs(v.real()) < 1e-16 ? 0.0 : v.real(), std::fabs(v.imag()) < 1e-16 ? 0.0 : v.imag());
        }
}

void Clean(Matrix<double>& M)
{
    for (int i = 1; i <= M.get_rows(); ++i)
        for (int j = 1; j <= M.get_cols(); ++j)
            if (std::fabs(M[i][j]) < 1e-16) M[i][j] = 0;
}

// Columns of M scaled by d (M d for a diagonal d).
CMatrix ScaleColumns(const CMatrix& M, const Vector<cd>& d)
{
    CMatrix R = M;
    for (int i = 1; i <= R.get_rows(); ++i)
        for (int j = 1; j <= R.get_cols(); ++j) R[i][j] *= d[j];
    // The scaled copy is marked as a full matrix, whatever type M had.
    R.set_type(ZRMAT_GENERAL);
    return R;
}

// Lays out [a b; c d], with the size of all four taken from a's rows. In this file the first block
// row and column belong to the TE modes and the second to the TM modes.
CMatrix Blocks(const CMatrix& a, const CMatrix& b, const CMatrix& c, const CMatrix& d)
{
    const int n = a.get_rows();
    CMatrix M(2 * n, 2 * n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            M[i][j] = a[i][j];
            M[i][n + j] = b[i][j];
            M[n + i][j] = c[i][j];
            M[n + i][n + j] = d[i][j];
        }
    M.set_type(ZRMAT_GENERAL);
    return M;
}

// Matches the fields of slices h (left) and h+1 (right) and solves for the outgoing amplitudes,
// once for incidence from each side. T must come in as the identity: a failed first inversion
// leaves it so, a failed second one leaves it half filled, and in both cases zrerr() is set.
void InterfaceStep(wgTRmatrix& T, double x, rFMMEngine& e, int h)
{
    const int n = e.nmode, cls = e.ClassIndex();
    Vector<cd> kLe, kLm, kRe, kRm;
    Vector<double> gLe, gLm, gRe, gRm;
    FMMCalcSliceKx(kLe, gLe, e, h, x, 1);
    FMMCalcSliceKx(kLm, gLm, e, h, x, 2);
    FMMCalcSliceKx(kRe, gRe, e, h + 1, x, 1);
    FMMCalcSliceKx(kRm, gRm, e, h + 1, x, 2);
    Matrix<double>& O = e.ovTETE[cls][h];
    Matrix<double>& T1 = e.ovTMTM1[cls][h];
    Matrix<double>& T2 = e.ovTMTM2[cls][h];
    Matrix<double>& C = e.ovTETM[cls][h];
    Matrix<double>& D = e.ovTMTE[cls][h];
    // This cleans the engine's stored overlaps in place, which is why e is not const here.
    for (Matrix<double>* m : {&O, &T1, &T2, &C, &D}) Clean(*m);
    const double k02 = e.k0 * e.k0;
    CMatrix Ae(n, n), Be(n, n), Am(n, n), Bm(n, n), U(n, n), V(n, n), Up(n, n), Vp(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            // For two identical slices with a unit overlap the sum gives 2 k gamma2 on the
            // diagonal and the difference in Be gives 0. Transmission is then the identity and
            // reflection vanishes.
            Ae[i][j] = O[i][j] * (kRe[j] * gLe[i] + kLe[i] * gRe[j]);
            Be[i][j] = O[i][j] * (kLe[i] * gRe[j] - kRe[j] * gLe[i]);
            // T1 is indexed left mode by right mode, but T2 right mode by left mode, hence the
            // swapped indices. C and D are swapped in the same way for Up and Vp below.
            Am[i][j] = kLm[i] * T1[i][j] * gRm[j] + kRm[j] * T2[j][i] * gLm[i];
            Bm[i][j] = kLm[i] * T1[i][j] * gRm[j] - kRm[j] * T2[j][i] * gLm[i];
            U[i][j] = kI * x * gLe[i] * C[i][j] * gRm[j] / k02;
            V[i][j] = -kI * gLm[i] * D[i][j] * gRe[j] / k02;
            // Incidence from the right: i a mode of slice h+1, j of slice h.
            Up[i][j] = -kI * x * gRe[i] * D[j][i] * gLm[j] / k02;
            Vp[i][j] = kI * gRm[i] * C[j][i] * gLe[j] / k02;
        }
    for (CMatrix* m : {&Ae, &Be, &Am, &Bm, &U, &V, &Up, &Vp}) m->set_type(ZRMAT_GENERAL);
    // The unknowns are the waves leaving the interface on the right. One inverse serves both T.lr
    // and T.rr.
    const CMatrix Mi = Invert(Blocks(Ae, U, V, Am));
    if (zrerr() != 0) return;
    const cd m1 = -1.0;
    const CMatrix Q = m1 * Blocks(Be, U, V, Bm);
    Vector<cd> dl(2 * n), dr(2 * n);
    for (int j = 1; j <= n; ++j) {
        dl[j] = 2.0 * kLe[j] * gLe[j];
        dl[n + j] = 2.0 * kLm[j] * gLm[j];
        dr[j] = 2.0 * kRe[j] * gRe[j];
        dr[n + j] = 2.0 * kRm[j] * gRm[j];
    }
    T.lr = ScaleColumns(Mi, dl);
    T.rr = Mi * Q;
    const CMatrix Mpi = Invert(Blocks(MatrixTranspose(Ae), Up, Vp, MatrixTranspose(Am)));
    if (zrerr() != 0) return;
    // Exchanging the two sides transposes Be and Bm and flips their sign, since they are
    // differences. With the overall minus also used in Q they come out positive here, while Up and
    // Vp keep the minus.
    const CMatrix Qp = Blocks(MatrixTranspose(Be), m1 * Up, m1 * Vp, MatrixTranspose(Bm));
    T.rl = ScaleColumns(Mpi, dr);
    T.ll = Mpi * Qp;
    for (CMatrix* m : {&T.lr, &T.rr, &T.rl, &T.ll}) Clean(*m);
}

// Slice index K+1 is needed because interface K joins slice K to the copy of slice 1 stored after
// it.
bool Fits(const rFMMEngine& e, int K)
{
    const int S = e.Classes();
    return e.teModes.alloced() && e.teModes.get_ubd1() >= S && e.teModes.get_ubd2() >= K + 1 && e.ovTETE.alloced() &&
           e.ovTETE.get_ubd2() >= K;
}

}  // namespace


void FMMCalcSliceKx(Vector<cd>& k, Vector<double>& gamma2, const rFMMEngine& e, int s, double x, int pol)
{
    const int n = e.nmode, cls = e.ClassIndex();
    const Array1d<wgEvswg>& list = pol == 2 ? e.tmModes[cls][s] : e.teModes[cls][s];
    k.alloc(n);
    gamma2.alloc(n);
    for (int j = 1; j <= n; ++j) {
        // With gamma2 = 9 and x = 5, k is 2; with gamma2 = 5 and x = 9 it is 2i, so exp(i k w)
        // decays across the slice. At d = 0 the real branch gives k = 0. Just the real part of bsq
        // is used.
        const double g = list[j].bsq.real(), d = g - x;
        gamma2[j] = g;
        k[j] = d >= 0 ? cd(std::sqrt(d), 0) : cd(0, std::sqrt(-d));
    }
}

void FMMCalcPeriodicPhase(Vector<cd>& phi, int Z, const rFMMEngine& e, double x)
{
    const int n = e.nmode, cls = e.ClassIndex();
    phi.alloc(2 * n);
    for (int j = 1; j <= n; ++j) {
        // Writing f - b = phi w with real w makes the slope i k (f - b) real in both cases: k is
        // real when phi is i, and imaginary when phi is 1. A mode exactly at cut-off takes i, in
        // step with the d >= 0 branch of FMMCalcSliceKx.
        phi[j] = e.teModes[cls][Z][j].bsq.real() - x < 0 ? cd(1) : kI;
        phi[n + j] = e.tmModes[cls][Z][j].bsq.real() - x < 0 ? cd(1) : kI;
    }
}

void FMMBuildSmat(wgTRmatrix& T, double x, rFMMEngine& e, int a)
{
    const int n = e.nmode, m = 2 * n;
    T.SetIdentity(m, m);
    const int K = e.workGuide ? e.workGuide->nSlices() : 0;
    const int Z = int(e.mmatch);
    if (Z < 1 || Z > K || a < 1 || a > 2 * K + 1 || !Fits(e, K)) {
        CodeError("buildSmat", "wx/tessolan/fmmcecomm", 0);
        return;
    }
    if (a == 2 * K + 1) return;  // the closing identity
    // Step a is turned into a position q counted from slice 1: odd q is slice (q+1)/2, even q the
    // interface after slice q/2. For K = 3 and Z = 2, a = 1 gives q = 3 (slice 2), a = 4 gives q =
    // 6 (slice 3 to the copy of slice 1), and a = 5 gives q = 7, wrapped to 1 (slice 1).
    int q = a + 2 * Z - 2;
    if (q > 2 * K) q -= 2 * K;
    if (q % 2 == 0) {
        InterfaceStep(T, x, e, q / 2);
        return;
    }
    const int s = (q + 1) / 2;
    const double w = e.workGuide->slice(s).width.GetValue();
    Vector<cd> kTE, kTM;
    Vector<double> g;
    FMMCalcSliceKx(kTE, g, e, s, x, 1);
    FMMCalcSliceKx(kTM, g, e, s, x, 2);
    CMatrix P(m, m);
    for (int j = 1; j <= m; ++j) {
        const cd ex = kI * (j <= n ? kTE[j] : kTM[j - n]) * w;
        // Below exp(-100), about 4e-44, the decaying wave is set to exact zero.
        P[j][j] = ex.real() < -100 ? cd(0) : std::exp(ex);
    }
    P.set_type(ZRMAT_DIAGONAL);
    // A uniform slice lets both directions through with the same factor. The reflection blocks
    // stay as SetIdentity left them.
    T.lr = P;
    T.rl = P;
}

void FMMCascadeSmats(FMMPeriodicCascade& c, double x, rFMMEngine& e)
{
    if (e.VectorialBlocks() != 2) {
        zrerr().set("semivec not implemented yet ....\n");
        return;
    }
    const int K = e.workGuide ? e.workGuide->nSlices() : 0;
    if (K < 1) {
        zrerr().set("wavegude is empty!");
        return;
    }
    // The matrices are allocated again just when K changes, so repeated trial values reuse them.
    if (int(c.steps.size()) != 2 * K + 1) {
        c.steps.clear();
        c.partials.clear();
        for (int a = 1; a <= 2 * K + 1; ++a) c.steps.emplace_back(new wgTRmatrix);
        for (int i = 1; i <= 2 * K; ++i) c.partials.emplace_back(new wgTRmatrix);
    }
    // K is stored before the steps are built, so a matching K does not show that the build
    // succeeded; zrerr() does.
    c.K = K;
    for (int a = 1; a <= 2 * K + 1; ++a) {
        if (zrerr() != 0) return;
        FMMBuildSmat(c.Step(a), x, e, a);
        if (zrerr() != 0) return;
        // Partial(a) is Partial(a-1) followed by step a. These products are kept because the
        // amplitudes inside the period are later recovered from them.
        if (a >= 2 && a <= 2 * K) CombineTR(*c.partials[size_t(a - 1)], c.Partial(a - 1), c.Step(a));
    }
    CombineTR(c.period, c.Partial(2 * K), c.Step(2 * K + 1));
}

void rFMMEngine::BuildPeriodicMatrix(Matrix<double>& W1, Matrix<double>& W2, double x, int form, bool keepRelation)
{
    // Cleared first, so that an early return cannot leave an older matrix marked as ready.
    wReady = false;
    wLogDet = 0;
    wDetSign = 1;
    if (VectorialBlocks() != 2) {
        zrerr().set("periodic semi-vectorial solution not implemented\n");
        return;
    }
    if (!scanning) UpdateEngine();
    if (zrerr() != 0) return;
    RecomputeSizes(true);
    AllocWork();
    // The position has to be settled before the cascade, because FMMBuildSmat and the phase below
    // both take int(mmatch) as the reference slice.
    mmatch = MatchingPosition(mmatch);
    if (zrerr() != 0) return;
    if (!periodicWork) periodicWork = std::make_shared<FMMPeriodicCascade>();
    FMMPeriodicCascade& c = *periodicWork;
    FMMCascadeSmats(c, x, *this);
    if (zrerr() != 0) return;
    const int m = n;
    const CMatrix I = Identity(m);
    const wgTRmatrix& P = c.period;
    // Periodicity asks lr f + rr b = f and ll f + rl b = b. With u = f + b and d = f - b these
    // become A1 u + A2 d = 0 and A3 u = A4 d.
    const CMatrix A1 = I - P.lr - P.rr, A2 = I - P.lr + P.rr, A3 = I - P.rl - P.ll, A4 = I - P.rl + P.ll;
    Vector<cd> phi;
    FMMCalcPeriodicPhase(phi, int(mmatch), *this, x);
    // A singular A3 or A4 leaves its error: the trial value then fails.
    CMatrix Wc, R;
    if (form == 1) {
        // Form 1 eliminates d = X u, leaving (A1 + A2 X) u = 0.
        const CMatrix X = Invert(A4) * A3;
        Wc = A1 + A2 * X;
        if (keepRelation) {
            R = X;
            // Since d = Phi v', dividing row i by phi[i] turns d = X u into v' = R u.
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= m; ++j) R[i][j] /= phi[i];
        }
    } else {
        // W acts on v' here (d = Phi v'), so Phi joins W: without it the real
        // part of a matrix whose null vector d is partly imaginary would
        // not be singular at the mode.
        const CMatrix X = Invert(A3) * A4;
        Wc = ScaleColumns(A2 + A1 * X, phi);
        if (keepRelation) R = ScaleColumns(X, phi);
    }
    Matrix<double>& W = form == 1 ? W1 : W2;
    W.alloc(m, m);
    // The zero fallback keeps W defined when an inversion failed and Wc was not filled.
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) W[i][j] = Wc.alloced() ? Wc[i][j].real() : 0.0;
    W.set_type(ZRMAT_GENERAL);
    if (keepRelation) {
        c.relation.alloc(m, m);
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= m; ++j) c.relation[i][j] = R.alloced() ? R[i][j].real() : 0.0;
    }
    // This is reached even when an inversion has left an error, so callers must test zrerr() as
    // well as wReady.
    wReady = true;
}

void FMMCalcOutputCoeffs(Vector<cd>& left, Vector<cd>& right, const Vector<cd>& f, const Vector<cd>& b,
                         const wgTRmatrix& T)
{
    left = T.ll * f + T.rl * b;
    right = T.lr * f + T.rr * b;
}

void FMMCalcOutputCoeffs(Vector<cd>& left, Vector<cd>& right, std::vector<Vector<cd>>& F, std::vector<Vector<cd>>& B,
                         rFMMEngine& e)
{
    lprintf("building coeffs...");
    const int K = e.workGuide ? e.workGuide->nSlices() : 0;
    if (K < 1) {
        zrerr().set("wavegude is empty!");
        return;
    }
    FMMPeriodicCascade* c = e.periodicWork.get();
    if (F.empty() || B.empty() || !c || c->K != K || int(c->steps.size()) != 2 * K + 1) {
        CodeError("calcOutputCoeffs", "wx/tessolan/fmmcecomm", 0);
        return;
    }
    // Copied out because F is cleared and refilled below, while a0 is still needed as the incident
    // wave of each partial product.
    const Vector<cd> a0 = F.front(), bE = B.front();
    F.clear();
    Vector<cd> bNext = bE, leftPrev;
    // Works from the right end of the period to the left, visiting the slice steps st = 2i - 1 and
    // starting with the closing identity at i = K + 1. For K = 2 the steps are 5, 3 and 1; the
    // interface steps 4 and 2 enter through CalcCintb.
    for (int i = K + 1; i >= 1; --i) {
        const int st = 2 * i - 1;
        if (i <= K) {
            // leftPrev is what step st+2 sends to the left, and so the wave striking interface
            // st+1 from the right. With a0 entering at the far left, this fixes the backward wave
            // between steps st and st+1.
            CalcCintb(bNext, a0, leftPrev, c->Partial(st), c->Step(st + 1));
            if (zrerr() != 0) return;
            B.insert(B.begin(), bNext);
        }
        if (i == 1) {
            F.insert(F.begin(), a0);
        } else {
            Vector<cd> aNext;
            // The forward wave entering step st, found between the product of the steps before it
            // and the step itself. It needs bNext, so the backward amplitudes must be computed
            // first.
            CalcCintf(aNext, a0, bNext, c->Partial(st - 1), c->Step(st));
            if (zrerr() != 0) return;
            F.insert(F.begin(), aNext);
        }
        Vector<cd> l, r;
        FMMCalcOutputCoeffs(l, r, F.front(), B.front(), c->Step(st));
        if (zrerr() != 0) return;
        leftPrev = l;
        if (i == K + 1) right = r;
    }
    left = leftPrev;
    lprintf("done\n");
}

// ---------------------------------------------------------------- long vector

namespace {

// Largest |Re| + |Im| of the entries.
double MaxComponent(const Vector<cd>& v)
{
    double m = 0;
    for (int i = 1; i <= v.size(); ++i) m = std::max(m, std::fabs(v[i].real()) + std::fabs(v[i].imag()));
    return m;
}

}  // namespace

template <class T, class EB>
void FMMEngineT<T, EB>::BuildLongEV_PW()
{
    zrerr().set("periodic FMM mode vectors not available in this build\n");
}

template void FMMEngineT<double, wgRCalcEngine>::BuildLongEV_PW();
template void FMMEngineT<cx, wgCCalcEngine>::BuildLongEV_PW();

// Rebuilds the field of a solved mode in all slices: the null vector gives the amplitudes at the
// reference plane, the stored cascade carries them through the period, and the slice edges are
// filled from them. A failed periodicity check sets numFailure but does not stop the build.
void rFMMEngine::BuildLongEV_PW()
{
    numFailure = 0;
    if (VectorialBlocks() != 2) {
        zrerr().set("semivec not implemented yet ....\n");
        return;
    }
    if (!evecValid) {
        CodeError("BuildLongEV_PW", "fmmcecomm", 1057);
        return;
    }
    const ModeMatchingScope scope(*this);
    const Vector<double>& ev = scope.Evec();
    const double x = startMode.rawReal();
    UpdateEngine();
    if (zrerr() != 0) return;
    const int K = workGuide ? workGuide->nSlices() : 0;
    if (K < 1) {
        zrerr().set("wavegude is empty!");
        return;
    }
    // The cascade starts at the matching slice the W build settles on; a
    // stored position outside the guide is moved into it there.
    const int form = inverseMM ? 2 : 1;
    Matrix<double> W1, W2;
    // W itself is not used here. The call refreshes the cascade and the relation at the mode's own
    // beta^2.
    BuildPeriodicMatrix(W1, W2, x, form, true);
    if (!wReady || zrerr() != 0) return;
    const int m = n, nm = nmode;
    if (ev.size() != m || !periodicWork) {
        CodeError("BuildLongEV_PW", "fmmcecomm", 1057);
        return;
    }
    const int Z = std::max(1, std::min(K, int(std::floor(mmatch))));
    FMMPeriodicCascade& c = *periodicWork;
    // The null vector and its partner through the relation: u = a + b and
    // a - b = Phi v' at the reference plane (a forward, b backward).
    Vector<double> u(m), w(m);
    const Vector<double>& known = ev;
    Vector<double>& other = form == 1 ? w : u;
    (form == 1 ? u : w) = known;
    for (int i = 1; i <= m; ++i) {
        double s = 0;
        for (int j = 1; j <= m; ++j) s += c.relation[i][j] * known[j];
        other[i] = s;
    }
    Vector<cd> phi;
    FMMCalcPeriodicPhase(phi, Z, *this, x);
    Vector<cd> f0(m), b0(m);
    for (int i = 1; i <= m; ++i) {
        // These are twice (u + d) / 2 and (u - d) / 2. The common factor is harmless, as a null
        // vector has no fixed scale.
        f0[i] = u[i] + phi[i] * w[i];
        b0[i] = u[i] - phi[i] * w[i];
    }
    std::vector<Vector<cd>> F = {f0}, B = {b0};
    Vector<cd> left, right;
    FMMCalcOutputCoeffs(left, right, F, B, *this);
    if (zrerr() != 0) return;
    // A true mode hands back after one period what entered it.
    Vector<cd> df = right - f0, db = left - b0;
    const double den = MaxComponent(b0) + MaxComponent(left) + MaxComponent(right) + MaxComponent(f0);
    // The mismatch is relative to the sum of the four amplitude sizes: a largest difference of
    // 0.02 against a sum of 4 gives 0.005 and passes. An all-zero vector gets HUGE_VAL and so
    // counts as a failure.
    const double e = den > 0 ? std::max(MaxComponent(df), MaxComponent(db)) / den : HUGE_VAL;
    if (!(e <= 0.01)) {
        lprintf("numerical failure in calculation of periodic coefficients\n");
        numFailure = 1;
    }
    if (int(F.size()) - 1 != K || int(B.size()) - 1 != K) {
        CodeError("BuildLongEV_PW", "fmmcecomm", 1112);
        return;
    }
    // Slice P's lateral function of slab mode j is phi = f e^{ik(x-xL)} +
    // a e^{-ik(x-xL)} (f, a the forward and backward amplitudes at its left
    // edge): the entry is phi t_j / k0^2 and phi' = i k (f - a).
    const double k02 = k0 * k0;
    // One block of m entries for the left edge of each slice, plus a last block for the right edge
    // of slice K.
    longEvec.alloc((K + 1) * m);
    longDvec.alloc((K + 1) * m);
    longDRvec = Vector<double>();  // every left-edge derivative is known here
    for (int i = 1; i <= (K + 1) * m; ++i) {
        longEvec[i] = 0;
        // NaN marks a derivative as unknown, and OuterSlicePower tests for it. The last block
        // keeps it, since the loop below sets derivatives at left edges alone.
        longDvec[i] = std::numeric_limits<double>::quiet_NaN();
    }
    for (int o = 1; o <= K; ++o) {
        if (zrerr() != 0) return;
        // Cascade order is turned back into guide order: with K = 3 and Z = 2, o = 1, 2, 3 fills
        // slices 2, 3, 1.
        int P = Z - 1 + o;
        if (P > K) P -= K;
        const Vector<cd>& f = F[size_t(o - 1)];
        const Vector<cd>& b = B[size_t(o - 1)];
        const wgTRmatrix& T = c.Step(2 * o - 1);
        Vector<cd> kTE, kTM;
        Vector<double> gTE, gTM;
        FMMCalcSliceKx(kTE, gTE, *this, P, x, 1);
        FMMCalcSliceKx(kTM, gTM, *this, P, x, 2);
        // b is known at the right edge of the slice, so the backward wave at the left edge has to
        // be carried across by the step.
        const Vector<cd> a = T.ll * f + T.rl * b;
        for (int j = 1; j <= m; ++j) {
            const double g = j <= nm ? gTE[j] : gTM[j - nm];
            const cd k = j <= nm ? kTE[j] : kTM[j - nm];
            // The factor g / k02 is undone by readers of longEvec; OuterSlicePower multiplies by
            // k02 / g2 to get phi back.
            longEvec[(P - 1) * m + j] = ((f[j] + a[j]) * g / k02).real();
            longDvec[(P - 1) * m + j] = (kI * k * (f[j] - a[j])).real();
        }
        // Slice K's right edge has no following slice in guide order, so its values come from the
        // wave leaving the slice plus b.
        if (P == K) {
            const Vector<cd> r = T.lr * f + T.rr * b;
            for (int j = 1; j <= m; ++j) {
                const double g = j <= nm ? gTE[j] : gTM[j - nm];
                longEvec[K * m + j] = ((r[j] + b[j]) * g / k02).real();
            }
        }
    }
    longEvecValid = zrerr() == 0;
}

// For a periodic mode with a stored vector, the engine is set up from the mode and its field
// rebuilt, because the periodicity check runs during that rebuild. Its result is recorded as the
// mode's imprecise flag.
void rFMMEngine::CheckEval(wgEval& mode)
{
    FMMEngineT::CheckEval(mode);
    if (zrerr() != 0 || !Periodic() || !FMMIsFamily(mode.solverParms.solvid) || !mode.hasEvec()) return;
    SetCalcParms(mode.solverParms, materbase);
    SetFromEval(mode, 2);
    UpdateEngine();
    if (zrerr() != 0) return;
    BuildLongEV();
    if (zrerr() != 0) return;
    mode.imprecise = numFailure;
}
