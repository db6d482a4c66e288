#include "tessolan/devices/svanalderivs.h"

#include <cmath>

#include "tessolan/devices/svdiffmatrix.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgtrmatrix.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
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

}  // namespace

bool svBuildCalcDiffElt(CalcDiffElt& out, SVelement& device, int m, SVelement* element)
{
    out = CalcDiffElt();
    out.index = m;
    out.element = element;
    if (zrerr() != 0) return false;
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
                       const Vector<cx>& inR, const Vector<cx>& adjL, const Vector<cx>& adjR, double lambda)
{
    if (zrerr() != 0) return 0;
    wgEVlistImpl* list = s.getLhsEVlist();
    if (!list) {
        CodeError("SVSectionNode::CalcDiff", "svanalderivs", 640);
        return 0;
    }
    Array1d<wgEval*> modes;
    list->getActiveEVs(modes);
    const int n = modes.alloced() ? modes.get_dim() : 0;
    Vector<cx> b, a, p, q;
    if (n == 0 || s.smat.nLeft() != n || s.smat.nRight() != n || !Amplitudes(b, R.mFwdL0, inL, R.mFwdL1, inR, n) ||
        !Amplitudes(a, R.mBwdR0, inL, R.mBwdR1, inR, n) || !Amplitudes(p, R.mFwdL0, adjL, R.mFwdL1, adjR, n) ||
        !Amplitudes(q, R.mBwdR0, adjL, R.mBwdR1, adjR, n)) {
        zrerr().set("%s", kDeviceChanged);
        return 0;
    }
    Vector<cx> g, f, e, d;
    calcOutputVectors(s.smat, g, f, b, a);
    calcOutputVectors(s.smat, e, d, p, q);
    if (zrerr() != 0) return 0;
    // The constants the section's record propagates with: the closed-form
    // integrals are those of the amplitudes the record gives.
    Vector<cx> beta(n);
    for (int k = 1; k <= n; ++k) beta[k] = modes[modes.get_lbd() + k - 1]->GetBetaWithLoss();
    if (list->mDiffCo.get_rows() == 0) wgGenerateDiffMatrices(*list, D);
    if (zrerr() != 0) return 0;
    if (list->mDiffCo.get_rows() != n || list->mDiffContra.get_rows() != n) {
        CodeError("SVSectionNode::CalcDiff", "svanalderivs", 660);
        return 0;
    }
    return CalcSectionDiff(b, g, f, a, p, e, d, q, s.GetLength(), lambda, beta, list->mDiffCo, list->mDiffContra);
}

double CalcSectionDiff(const svCxVector& b, const svCxVector& g, const svCxVector& f, const svCxVector& a,
                       const svCxVector& p, const svCxVector& e, const svCxVector& d, const svCxVector& q, double L,
                       double lambda, const svCxVector& beta, const svCxMatrix& Mco, const svCxMatrix& Mcontra)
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
            const cx X = std::abs(s) > 1e-8 ? (f[k] * d[l] - b[k] * p[l]) / (I * s) + (a[k] * q[l] - g[k] * e[l]) / (-I * s)
                                            : L * (b[k] * p[l] + g[k] * e[l]);
            const cx t = beta[k] - beta[l];
            const cx Y = std::abs(t) > 1e-8
                             ? (f[k] * q[l] - b[k] * e[l]) / (I * t) + (a[k] * d[l] - g[k] * p[l]) / (I * (beta[l] - beta[k]))
                             : L * (b[k] * e[l] + g[k] * p[l]);
            sum += (X * Mco[k][l] + Y * Mcontra[k][l]).real();
        }
    // 2π c0 / λ (λ in micrometres) times the vacuum permittivity.
    return 1883651567.3088531 / lambda * 8.85418782e-12 * sum;
}
