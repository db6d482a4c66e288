#include "tessolan/engines/wgtrmatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrmatroutines.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"

using Cx = std::complex<double>;
using CMatrix = Matrix<Cx>;

zrClassInfo wgTRmatrix::cinfo_wgTRmatrix("wgTRmatrix", &ZRObject::cinfo_ZRObject, nullptr, wgTRmatrix::CreateObject);

ZRObject* wgTRmatrix::CreateObject() { return new wgTRmatrix; }
zrClassInfo* wgTRmatrix::getClassInfo() const { return &cinfo_wgTRmatrix; }
wgTRmatrix::~wgTRmatrix() = default;

namespace {

// One complex matrix for the command language: m[op][ip] one element, m[op]
// a row, m the whole.  Every element handed out may be written through, so
// the matrix marks it as written.
struct PublishContainerMatrix : public PublishContainer {
    explicit PublishContainerMatrix(CMatrix& m) : matrix(&m) {}
    int getNdims() const override { return 2; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int j) override
    {
        type = ZRCMD_COMPLEX;
        CMatrix& m = *matrix;
        const int rows = m.get_rows(), cols = m.get_cols();
        if (dims == 2) {
            if (!m.alloced()) {
                table.unalloc();
                return;
            }
            table.alloc(1, rows, 1, cols);
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= cols; ++c) table[r][c] = zrPublishAddress(&m(r, c));
        } else if (dims == 1) {
            if (!CheckRange(1, rows, i)) return;
            table.alloc(1, 1, 1, cols);
            for (int c = 1; c <= cols; ++c) table[1][c] = zrPublishAddress(&m(i, c));
        } else if (dims == 0) {
            if (!CheckRange(1, rows, i) || !CheckRange(1, cols, j)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = zrPublishAddress(&m(i, j));
        }
    }
    CMatrix* matrix;
};

void Size(CMatrix& m, int rows, int cols, const Cx& diagonal)
{
    if (rows <= 0 || cols <= 0) {
        m.unalloc();
        return;
    }
    m.alloc(rows, cols);
    m.SetDiagonal(diagonal);
}

// Bytes from the position to the end of the file; -1 when it cannot tell.
long BytesLeft(FILE* f)
{
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end < 0 ? -1 : end - here;
}

bool ReadMatrix(FILE* f, CMatrix& m)
{
    if (!m.alloced()) return true;
    const int want = m.get_rows() * m.get_cols();
    const bool ok = m.read(f) == want;
    m.set_type(ZRMAT_GENERAL);  // whatever was read, the marks no longer hold
    return ok;
}

}  // namespace

void wgTRmatrix::OnPublish()
{
    ZRObject::OnPublish();
    const struct {
        const char* name;
        CMatrix* m;
        const char* help;
    } members[] = {
        {"lr", &lr, "lr[op][ip]: tranmission L->R (op=output mode, ip=input mode)"},
        {"ll", &ll, "ll[op][ip]: reflections L->L (op=output mode, ip=input mode)"},
        {"rl", &rl, "rl[op][ip]: tranmission R->L (op=output mode, ip=input mode)"},
        {"rr", &rr, "rr[op][ip]: reflections R->R (op=output mode, ip=input mode)"},
    };
    for (const auto& member : members) {
        PublishContainerMatrix c(*member.m);
        PublishObj(member.name, c, member.help, true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
}

void wgTRmatrix::SetIdentity(int nL, int nR)
{
    Size(lr, nR, nL, 1.0);
    Size(ll, nL, nL, 0.0);
    Size(rl, nL, nR, 1.0);
    Size(rr, nR, nR, 0.0);
}

void wgTRmatrix::SetPropagation(const Vector<Cx>& betas, double L, int nkeep)
{
    if (zrerr()) return;
    const int n = betas.size();
    const int limit = nkeep < 0 ? n : std::min(nkeep, n);
    Vector<Cx> d(n);
    for (int i = 1; i <= n; ++i) {
        d[i] = 0.0;
        if (i > limit) continue;
        const Cx z = Cx(0.0, 1.0) * betas[i] * L;
        if (!(z.real() <= 700.0)) {
            // exp would overflow (or the constant is not a number): no
            // factor could be right.
            zrerr().set("propagation factor overflows\n");
            return;
        }
        if (z.real() > -100.0) d[i] = std::exp(z);
    }
    SetIdentity(n, n);
    lr.SetDiag(d);
    rl.SetDiag(d);
}

void wgTRmatrix::WriteBinary(FILE* f) const
{
    const int32_t counts[2] = {nLeft(), nRight()};
    std::fwrite(counts, sizeof counts[0], 2, f);
    lr.write(f);
    ll.write(f);
    rl.write(f);
    rr.write(f);
}

bool wgTRmatrix::ReadBinary(FILE* f)
{
    int32_t nL = 0, nR = 0;
    if (std::fread(&nL, sizeof nL, 1, f) != 1 || static_cast<uint32_t>(nL) > 10000) return false;
    if (std::fread(&nR, sizeof nR, 1, f) != 1 || static_cast<uint32_t>(nR) > 10000) return false;
    // The four matrices must fit in what the file still holds: a damaged
    // count asks for nothing that is not there.
    const long long l = nL, r = nR;
    const long long bytes = 16 * (r * l + l * l + l * r + r * r);
    const long left = BytesLeft(f);
    if (left >= 0 && bytes > left) return false;
    // Read into a scratch set: a short file leaves this one as it was.
    wgTRmatrix read;
    read.SetIdentity(nL, nR);
    if (!ReadMatrix(f, read.lr) || !ReadMatrix(f, read.ll) || !ReadMatrix(f, read.rl) || !ReadMatrix(f, read.rr))
        return false;
    lr = read.lr;
    ll = read.ll;
    rl = read.rl;
    rr = read.rr;
    return true;
}

void GramSchmidtColumns(CMatrix& Q, int n, bool normalise)
{
    const int m = n > 0 ? n : Q.get_rows();
    const int c = n > 0 ? n : Q.get_cols();
    if (m <= 0 || c <= 0) return;
    // Column-major copies: the projections run down columns.
    std::vector<Cx> a0(static_cast<size_t>(m) * c), q(a0.size());
    for (int k = 1; k <= m; ++k)
        for (int i = 1; i <= c; ++i) a0[static_cast<size_t>(i - 1) * m + (k - 1)] = Q(k, i);
    std::vector<Cx> selfProduct(static_cast<size_t>(c));
    for (int i = 0; i < c; ++i) {
        const Cx* ai = &a0[static_cast<size_t>(i) * m];
        Cx* qi = &q[static_cast<size_t>(i) * m];
        for (int k = 0; k < m; ++k) qi[k] = ai[k];
        // Classical: every projection uses the column as it came in.
        for (int j = 0; j < i; ++j) {
            const Cx* qj = &q[static_cast<size_t>(j) * m];
            Cx dot = 0;
            for (int k = 0; k < m; ++k) dot += ai[k] * qj[k];
            const Cx d = dot / selfProduct[static_cast<size_t>(j)];
            for (int k = 0; k < m; ++k) qi[k] -= d * qj[k];
        }
        Cx s = 0;
        for (int k = 0; k < m; ++k) s += qi[k] * qi[k];
        if (normalise) {
            const Cx r = std::sqrt(s);
            for (int k = 0; k < m; ++k) qi[k] /= r;
            s = 1.0;
        }
        selfProduct[static_cast<size_t>(i)] = s;
    }
    for (int k = 1; k <= m; ++k)
        for (int i = 1; i <= c; ++i) Q(k, i) = q[static_cast<size_t>(i - 1) * m + (k - 1)];
}

void GramSchmidtStacked(CMatrix& A, CMatrix& B, bool normalise)
{
    const int rA = A.get_rows(), c = A.get_cols();
    if (c <= 0) return;
    CMatrix S(rA + c, c);
    for (int j = 1; j <= c; ++j) {
        for (int k = 1; k <= rA; ++k) S(k, j) = A(k, j);
        for (int k = 1; k <= c; ++k) S(rA + k, j) = B(k, j);
    }
    GramSchmidtColumns(S, 0, normalise);
    for (int j = 1; j <= c; ++j) {
        for (int k = 1; k <= rA; ++k) A(k, j) = S(k, j);
        for (int k = 1; k <= c; ++k) B(k, j) = S(rA + k, j);
    }
}

namespace {

// The reciprocal set becomes the unitary matrix nearest to its S matrix
// S = [ll rl; lr rr] (outputs left, right over inputs left, right): with
// S = U diag(s) V^H, W = U V^H.  Normalising the responses from the left
// and from the right one by one would break rl = lr^T and leave the two
// halves of S not orthogonal to each other; the polar factor of the whole
// matrix is unitary and, S being symmetric, symmetric as well.
//
// Directions S (nearly) annihilates have no polar factor of their own: a
// symmetric completion maps each right singular vector v to conj(v) (its
// mode reflected into itself), so that W stays symmetric and unitary.  The
// threshold sqrt(eps) s_1 balances the distance this adds against the
// rounding of the polar factor of nearly singular directions (of order
// eps / s_i).
void NearestUnitary(wgTRmatrix& t)
{
    const int nL = t.nLeft(), nR = t.nRight(), N = nL + nR;
    if (nL == 0 || nR == 0) return;
    if (t.ll.get_rows() != nL || t.ll.get_cols() != nL || t.rr.get_rows() != nR || t.rr.get_cols() != nR ||
        t.rl.get_rows() != nL || t.rl.get_cols() != nR) {
        CodeError("Symmetrise", "numutils", __LINE__);
        return;
    }
    CMatrix S(N, N);
    for (int i = 1; i <= nL; ++i) {
        for (int j = 1; j <= nL; ++j) S(i, j) = t.ll(i, j);
        for (int j = 1; j <= nR; ++j) S(i, nL + j) = t.rl(i, j);
    }
    for (int i = 1; i <= nR; ++i) {
        for (int j = 1; j <= nL; ++j) S(nL + i, j) = t.lr(i, j);
        for (int j = 1; j <= nR; ++j) S(nL + i, nL + j) = t.rr(i, j);
    }
    Vector<double> s(N);
    CMatrix V(N, N);
    MatrixTSVDB(S, s, V);  // S becomes U
    if (zrerr()) return;
    const double tol = std::sqrt(std::numeric_limits<double>::epsilon()) * s[1];
    // A null direction's phase is free: its largest component is made real
    // and positive, so that a mode coupling to nothing reflects with +1.
    for (int k = 1; k <= N; ++k) {
        if (s[k] > tol) continue;
        int big = 1;
        for (int i = 2; i <= N; ++i)
            if (std::abs(V(i, k)) > std::abs(V(big, k))) big = i;
        const Cx p = std::conj(V(big, k)) / std::abs(V(big, k));
        for (int i = 1; i <= N; ++i) V(i, k) *= p;
    }
    CMatrix Vc(N, N);
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) Vc(i, j) = std::conj(V(i, j));
    for (int k = 1; k <= N; ++k)
        if (!(s[k] > tol))
            for (int i = 1; i <= N; ++i) S(i, k) = Vc(i, k);
    CMatrix W;
    MatrixTMult(W, S, 'N', Vc, 'T');  // U conj(V)^T = U V^H
    if (zrerr()) return;
    // Symmetric to rounding already: make the reciprocity exact.
    auto at = [&W](int i, int j) { return 0.5 * (W(i, j) + W(j, i)); };
    for (int i = 1; i <= nL; ++i) {
        for (int j = 1; j <= nL; ++j) t.ll(i, j) = at(i, j);
        for (int j = 1; j <= nR; ++j) t.rl(i, j) = at(i, nL + j);
    }
    for (int i = 1; i <= nR; ++i) {
        for (int j = 1; j <= nL; ++j) t.lr(i, j) = at(nL + i, j);
        for (int j = 1; j <= nR; ++j) t.rr(i, j) = at(nL + i, nL + j);
    }
}

}  // namespace

void wgTRmatrix::Symmetrise(int n, bool normalise)
{
    if (n > 0) {
        GramSchmidtColumns(lr, n, normalise);
        GramSchmidtColumns(rl, n, normalise);
        return;
    }
    const Cx half = 0.5;
    lr = (lr + MatrixTranspose(rl)) * half;
    rl = MatrixTranspose(lr);
    ll = (ll + MatrixTranspose(ll)) * half;
    rr = (rr + MatrixTranspose(rr)) * half;
    if (normalise) {
        NearestUnitary(*this);
        return;
    }
    GramSchmidtStacked(lr, ll, false);
    GramSchmidtStacked(rl, rr, false);
}

// ---------------------------------------------------------------- cascading

namespace {

CMatrix Identity(int n)
{
    CMatrix I(n, n);
    I.SetDiagonal(1.0);
    return I;
}

}  // namespace

void CombineTR(wgTRmatrix& R, const wgTRmatrix& A, const wgTRmatrix& B)
{
    if (zrerr()) return;
    const int n = A.nRight();
    if (n != B.nLeft() || n == 0) {
        CodeError("CombineTR", "numutils", __LINE__);
        return;
    }
    R.SetIdentity(A.nLeft(), B.nRight());
    if (zrerr()) return;
    const CMatrix I = Identity(n);
    const CMatrix D1 = Invert(CMatrix(I - B.ll * A.rr));
    if (zrerr()) return;
    const CMatrix D2 = Invert(CMatrix(I - A.rr * B.ll));
    if (zrerr()) return;
    const CMatrix P = A.rl * D1;
    const CMatrix Q = B.lr * D2;
    R.ll = P * B.ll * A.lr + A.ll;
    if (zrerr()) return;
    R.rr = Q * A.rr * B.rl + B.rr;
    if (zrerr()) return;
    R.rl = P * B.rl;
    if (zrerr()) return;
    R.lr = Q * A.lr;
}

void CombineInvTR(wgTRmatrix& X, const wgTRmatrix& A, const wgTRmatrix& B)
{
    if (zrerr()) return;
    const int d = B.nLeft();
    if (B.nRight() != d || A.nLeft() != d || A.nRight() != d) {
        CodeError("CombineInvTR", "numutils", __LINE__);
        return;
    }
    X.SetIdentity(d, d);
    if (zrerr()) return;
    const CMatrix I = Identity(d);
    const CMatrix invBrl = Invert(B.rl);
    if (zrerr()) return;
    const CMatrix invBlr = Invert(B.lr);
    if (zrerr()) return;
    const CMatrix Z = invBrl * (A.ll - B.ll) * invBlr;
    if (zrerr()) return;
    // A.ll = B.ll + B.rl (I - X.ll B.rr)^-1 X.ll B.lr gives Z = (I - X.ll B.rr)^-1 X.ll,
    // so X.ll = Z (I + B.rr Z)^-1.  The factor stands on the right: B.rr and Z
    // need not commute.
    X.ll = Z * Invert(CMatrix(I + B.rr * Z));
    if (zrerr()) return;
    X.rl = (I - X.ll * B.rr) * invBrl * A.rl;
    if (zrerr()) return;
    const CMatrix M = I - B.rr * X.ll;
    X.lr = A.lr * invBlr * M;
    if (zrerr()) return;
    X.rr = A.rr - X.lr * Invert(M) * B.rr * X.rl;
}

void CalcMintf(CMatrix& M1, CMatrix& M2, const wgTRmatrix& T, const wgTRmatrix& J)
{
    if (zrerr()) return;
    if (T.nRight() != J.nLeft()) {
        CodeError("CalcMintf-1", "numutils", 265);
        return;
    }
    const CMatrix D = Invert(CMatrix(Identity(T.nRight()) - T.rr * J.ll));
    M1 = D * T.lr;
    M2 = D * T.rr * J.rl;
}

void CalcCintb(CMatrix& C1, CMatrix& C2, const wgTRmatrix& J, const wgTRmatrix& T)
{
    if (J.nRight() != T.nLeft()) {
        CodeError("CalcCintb-1", "numutils", 280);
        return;
    }
    const CMatrix D = Invert(CMatrix(Identity(J.nRight()) - T.ll * J.rr));
    C1 = D * T.ll * J.lr;
    C2 = D * T.rl;
}

void CalcCintf(Vector<Cx>& v, const Vector<Cx>& x, const Vector<Cx>& y, const wgTRmatrix& T, const wgTRmatrix& J)
{
    if (zrerr()) return;
    if (T.nRight() != J.nLeft()) {
        CodeError("CalcCintf-1", "numutils", __LINE__);
        return;
    }
    if (x.size() != T.nLeft()) {
        CodeError("CalcCintf-2", "numutils", __LINE__);
        return;
    }
    if (y.size() != J.nRight()) {
        CodeError("CalcCintf-3", "numutils", __LINE__);
        return;
    }
    const CMatrix D = Invert(CMatrix(Identity(T.nRight()) - T.rr * J.ll));
    v = D * (T.rr * J.rl * y + T.lr * x);
}

void CalcCintb(Vector<Cx>& v, const Vector<Cx>& x, const Vector<Cx>& y, const wgTRmatrix& J, const wgTRmatrix& T)
{
    if (J.nRight() != T.nLeft()) {
        CodeError("CalcCintb-1", "numutils", __LINE__);
        return;
    }
    if (x.size() != J.nLeft()) {
        CodeError("CalcCintb-2", "numutils", __LINE__);
        return;
    }
    if (y.size() != T.nRight()) {
        CodeError("CalcCintb-3", "numutils", __LINE__);
        return;
    }
    const CMatrix D = Invert(CMatrix(Identity(J.nRight()) - T.ll * J.rr));
    v = D * (T.ll * J.lr * x + T.rl * y);
}
