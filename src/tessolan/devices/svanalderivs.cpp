#include "tessolan/devices/svanalderivs.h"

#include <cmath>

#include "tessolan/devices/svdiffmatrix.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgtrmatrix.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "tessolan/propagation/svwgsection.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;

const char* const kDeviceChanged = "device changed since analderivs_setinput\n";

int Len(const Vector<cx>& v) { return v.alloced() ? v.size() : 0; }

// y = A x + B z, refused (false) unless the operands fit: the record's
// matrices were sized by the device's end mode counts when it was built.
bool Amplitudes(Vector<cx>& y, const Matrix<cx>& A, const Vector<cx>& x, const Matrix<cx>& B, const Vector<cx>& z,
                int rows)
{
    if (A.get_rows() != rows || B.get_rows() != rows || A.get_cols() != Len(x) || B.get_cols() != Len(z)) return false;
    y.alloc(rows);
    for (int i = 1; i <= rows; ++i) {
        cx s = 0;
        for (int j = 1; j <= A.get_cols(); ++j) s += A[i][j] * x[j];
        for (int j = 1; j <= B.get_cols(); ++j) s += B[i][j] * z[j];
        y[i] = s;
    }
    return true;
}

// The propagation constants (with loss, as the elements' S matrices
// propagate) of list's active modes; false without modes.
bool ModeConstants(Vector<cx>& beta, wgEVlistImpl& list)
{
    Array1d<wgEval*> modes;
    list.getActiveEVs(modes);
    const int n = modes.alloced() ? modes.get_dim() : 0;
    if (n == 0) return false;
    beta.alloc(n);
    for (int k = 1; k <= n; ++k) beta[k] = modes[modes.get_lbd() + k - 1]->GetBetaWithLoss();
    return true;
}

// The propagation of half a taper piece in the modes of one of its end
// lists: no reflection, diag(exp(i beta L/2)).
bool HalfPropagator(wgTRmatrix& P, wgEVlistImpl* list, double halfLength)
{
    Vector<cx> beta;
    if (!list || !ModeConstants(beta, *list)) return false;
    P.SetPropagation(beta, halfLength, beta.size());
    return zrerr() == 0;
}

bool BuildTaperPieceRecord(CalcDiffElt& out, SVelement& device, int m, SVTPsection& piece)
{
    wgTRmatrix PL, PR;
    const double half = 0.5 * piece.GetLength();
    if (!HalfPropagator(PL, piece.getLhsEVlist(), half) || !HalfPropagator(PR, piece.getRhsEVlist(), half)) {
        if (zrerr() == 0) CodeError("SVSectionNode::GetCalcDiffElt", "svanalderivs", 730);
        return false;
    }
    // The joint between the piece's two mode sets (a piece read back from a
    // stored tree computes it on first need).
    piece.jointEvaluator.Update(nullptr);
    if (zrerr() != 0) return false;
    const wgTRmatrix& J = piece.joint;
    if (J.nLeft() != PL.nRight() || J.nRight() != PR.nLeft()) {
        zrerr().set("%s", kDeviceChanged);
        return false;
    }
    wgTRmatrix left, right, A, B, AJ, JB;
    device.GetTR1(left, m);
    device.GetTR2(right, m);
    if (zrerr() == 0) CalcMintf(out.mFwdL0, out.mFwdL1, left, right);
    if (zrerr() == 0) CombineTR(A, left, PL);
    if (zrerr() == 0) device.GetTR1(left, m + 1);
    if (zrerr() == 0) device.GetTR2(right, m + 1);
    if (zrerr() == 0) CalcCintb(out.mBwdR0, out.mBwdR1, left, right);
    if (zrerr() == 0) CombineTR(B, PR, right);
    if (zrerr() == 0) CombineTR(JB, J, B);
    if (zrerr() == 0) CalcCintb(out.mBwdM0, out.mBwdM1, A, JB);
    if (zrerr() == 0) CombineTR(AJ, A, J);
    if (zrerr() == 0) CalcMintf(out.mFwdM0, out.mFwdM1, AJ, B);
    return zrerr() == 0;
}

// The contribution of one uniform stretch of length L in the modes of list
// whose S matrix is P: forward amplitudes at its left end are F0 x + F1 y,
// backward ones at its right end B0 x + B1 y for the device's left and
// right inputs x, y; its difference map D fills the list's matrices unless
// they are there already.
double UniformStretchDiff(wgEVlistImpl* list, const wgTRmatrix& P, const Matrix<cx>& F0, const Matrix<cx>& F1,
                          const Matrix<cx>& B0, const Matrix<cx>& B1, const RwgMap& D, double L, const Vector<cx>& inL,
                          const Vector<cx>& inR, const Vector<cx>& adjL, const Vector<cx>& adjR, double lambda,
                          int portFaces)
{
    if (zrerr() != 0) return 0;
    if (!list) {
        CodeError("SVSectionNode::CalcDiff", "svanalderivs", 640);
        return 0;
    }
    Vector<cx> beta;
    if (!ModeConstants(beta, *list)) {
        zrerr().set("%s", kDeviceChanged);
        return 0;
    }
    const int n = beta.size();
    Vector<cx> b, a, p, q;
    if (P.nLeft() != n || P.nRight() != n || !Amplitudes(b, F0, inL, F1, inR, n) ||
        !Amplitudes(a, B0, inL, B1, inR, n) || !Amplitudes(p, F0, adjL, F1, adjR, n) ||
        !Amplitudes(q, B0, adjL, B1, adjR, n)) {
        zrerr().set("%s", kDeviceChanged);
        return 0;
    }
    Vector<cx> g, f, e, d;
    calcOutputVectors(P, g, f, b, a);
    calcOutputVectors(P, e, d, p, q);
    if (zrerr() != 0) return 0;
    if (list->mDiffCo.get_rows() == 0) wgGenerateDiffMatrices(*list, D);
    if (zrerr() != 0) return 0;
    if (list->mDiffCo.get_rows() != n || list->mDiffContra.get_rows() != n) {
        CodeError("SVSectionNode::CalcDiff", "svanalderivs", 660);
        return 0;
    }
    return CalcSectionDiff(b, g, f, a, p, e, d, q, L, lambda, beta, list->mDiffCo, list->mDiffContra, portFaces);
}

}  // namespace

bool svBuildCalcDiffElt(CalcDiffElt& out, SVelement& device, int m, SVelement* element)
{
    out = CalcDiffElt();
    out.index = m;
    out.element = element;
    if (zrerr() != 0) return false;
    if (element && element->IsMainType(SVTPsection::getStaticClassInfo()))
        return BuildTaperPieceRecord(out, device, m, *static_cast<SVTPsection*>(element));
    if (!element || !element->IsMainType(SVWGsection::getStaticClassInfo())) {
        CodeError("SVSectionNode::GetCalcDiffElt", "svanalderivs", 723);
        return false;
    }
    wgTRmatrix left, right;
    device.GetTR1(left, m);
    device.GetTR2(right, m);
    if (zrerr() == 0) CalcMintf(out.mFwdL0, out.mFwdL1, left, right);
    if (zrerr() == 0) device.GetTR1(left, m + 1);
    if (zrerr() == 0) device.GetTR2(right, m + 1);
    if (zrerr() == 0) CalcCintb(out.mBwdR0, out.mBwdR1, left, right);
    return zrerr() == 0;
}

const CalcDiffElt* CalcDiffEltCache::Get(SVelement& device, int m, SVelement* element)
{
    int pos = records.size() + 1;
    for (int i = 1; i <= records.size(); ++i) {
        if (records[i].index == m) return &records[i];
        if (records[i].index > m) {
            pos = i;
            break;
        }
    }
    CalcDiffElt r;
    ++builds;
    if (!svBuildCalcDiffElt(r, device, m, element)) return nullptr;
    records.insert(pos, r);
    return &records[pos];
}

double svWGsectionDiff(const CalcDiffElt& R, SVWGsection& s, const RwgMap& D, const Vector<cx>& inL,
                       const Vector<cx>& inR, const Vector<cx>& adjL, const Vector<cx>& adjR, double lambda,
                       int portFaces)
{
    if (zrerr() != 0) return 0;
    // The section's own S matrix propagates with the constants the closed
    // forms integrate.
    return UniformStretchDiff(s.getLhsEVlist(), s.smat, R.mFwdL0, R.mFwdL1, R.mBwdR0, R.mBwdR1, D, s.GetLength(), inL,
                              inR, adjL, adjR, lambda, portFaces);
}

double svTPsectionDiff(const CalcDiffElt& R, SVTPsection& piece, const RwgMap& DL, const RwgMap& DR,
                       const Vector<cx>& inL, const Vector<cx>& inR, const Vector<cx>& adjL, const Vector<cx>& adjR,
                       double lambda, int portFaces)
{
    if (zrerr() != 0) return 0;
    const double half = 0.5 * piece.GetLength();
    wgTRmatrix PL, PR;
    if (!HalfPropagator(PL, piece.getLhsEVlist(), half) || !HalfPropagator(PR, piece.getRhsEVlist(), half)) {
        if (zrerr() == 0) CodeError("SVSectionNode::CalcDiff", "svanalderivs", 670);
        return 0;
    }
    // The left half in the left end's modes up to the piece's joint, the
    // right half in the right end's modes after it.
    const double left = UniformStretchDiff(piece.getLhsEVlist(), PL, R.mFwdL0, R.mFwdL1, R.mBwdM0, R.mBwdM1, DL, half,
                                           inL, inR, adjL, adjR, lambda, portFaces & 1);
    if (zrerr() != 0) return 0;
    const double right = UniformStretchDiff(piece.getRhsEVlist(), PR, R.mFwdM0, R.mFwdM1, R.mBwdR0, R.mBwdR1, DR, half,
                                            inL, inR, adjL, adjR, lambda, portFaces & 2);
    if (zrerr() != 0) return 0;
    return left + right;
}

double CalcSectionDiff(const svCxVector& b, const svCxVector& g, const svCxVector& f, const svCxVector& a,
                       const svCxVector& p, const svCxVector& e, const svCxVector& d, const svCxVector& q, double L,
                       double lambda, const svCxVector& beta, const svCxMatrix& Mco, const svCxMatrix& Mcontra,
                       int portFaces)
{
    const int n = beta.alloced() ? beta.size() : 0;
    for (const svCxVector* v : {&b, &g, &f, &a, &p, &e, &d, &q})
        if (n > 0 && Len(*v) < n) {
            CodeError("CalcSectionDiff", "svanalderivs", 780);
            return 0;
        }
    if (n > 0 && (Mco.get_rows() < n || Mco.get_cols() < n || Mcontra.get_rows() < n || Mcontra.get_cols() < n)) {
        CodeError("CalcSectionDiff", "svanalderivs", 785);
        return 0;
    }
    const cx I(0, 1);
    double sum = 0;
    for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l) {
            const cx s = beta[k] + beta[l];
            cx X = L * (b[k] * p[l] + g[k] * e[l]);
            if (std::abs(s) > 1e-8) {
                const cx right = (f[k] * d[l] - a[k] * q[l]) / (I * s), left = (g[k] * e[l] - b[k] * p[l]) / (I * s);
                X = (portFaces & 2 ? 0.0 : right) + (portFaces & 1 ? 0.0 : left);
            }
            const cx t = beta[k] - beta[l];
            cx Y = L * (b[k] * e[l] + g[k] * p[l]);
            if (std::abs(t) > 1e-8) {
                const cx right = (f[k] * q[l] - a[k] * d[l]) / (I * t), left = (g[k] * p[l] - b[k] * e[l]) / (I * t);
                Y = (portFaces & 2 ? 0.0 : right) + (portFaces & 1 ? 0.0 : left);
            }
            sum += (X * Mco[k][l] + Y * Mcontra[k][l]).real();
        }
    // 2π c0 / λ (λ in micrometres) times the vacuum permittivity.
    return 1883651567.3088531 / lambda * 8.85418782e-12 * sum;
}
