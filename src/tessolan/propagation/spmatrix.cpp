#include "tessolan/propagation/spmatrix.h"

#include <algorithm>

#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"

using Cx = std::complex<double>;
using CMatrix = Matrix<Cx>;
using Range = SPmatrix::Range;

namespace {

void Widen(Range& r, int k)
{
    if (r.x == 0 && r.y == 0) {
        r = Range(k, k);
        return;
    }
    r.x = std::min(r.x, k);
    r.y = std::max(r.y, k);
}

bool Empty(const Range& r) { return r.x == 0 && r.y == 0; }

}  // namespace

Range SPmatrix::RangeOf(const Array1d<Range>& r, int i) const
{
    const int n = get_rows();
    if (r.get_dim() != n || r.get_lbd() != 1 || get_cols() != n) return Range(1, n);
    return r[i];
}

void SPmatrix::SizeRanges()
{
    const int n = get_rows();
    rowRange.alloc(1, n);
    colRange.alloc(1, n);
    for (int i = 1; i <= n; ++i) rowRange[i] = colRange[i] = Range(0, 0);
}

SPmatrix& SPmatrix::operator=(const CMatrix& m)
{
    if (static_cast<const CMatrix*>(this) != &m) CMatrix::operator=(m);
    const int n = get_rows();
    if (n != get_cols()) {
        CodeError("SPmatrix& SPmatrix::operator=", "svdevice", __LINE__);
        return *this;
    }
    rowRange.alloc(1, n);
    colRange.alloc(1, n);
    for (int i = 1; i <= n; ++i) rowRange[i] = colRange[i] = Range(1, n);
    return *this;
}

void SPmatrix::Clear()
{
    SizeRanges();
    zero();
}

void SPmatrix::Set(int i, int j, const Cx& v)
{
    if (rowRange.get_dim() != get_rows()) SizeRanges();
    Widen(rowRange[i], j);
    Widen(colRange[j], i);
    (*this)(i, j) = v;
}

void SPmatrix::setIdentity(int n)
{
    alloc(n, n);
    SizeRanges();
    for (int i = 1; i <= n; ++i) {
        rowRange[i] = colRange[i] = Range(i, i);
        (*this)(i, i) = 1.0;
    }
}

void SPmatrix::SetRowSegment(int i, int j0, const Vector<Cx>& v)
{
    if (v.size() == 0) return;
    if (rowRange.get_dim() != get_rows()) SizeRanges();
    const int n = get_cols();
    const int last = std::min(j0 + v.size() - 1, n);
    rowRange[i] = Range(j0, last);
    for (int j = j0; j <= last; ++j) {
        (*this)(i, j) = v[j - j0 + 1];
        Widen(colRange[j], i);
    }
}

// ---------------------------------------------------------------- products

namespace {

// Rows of the result are taken in blocks; each block multiplies only the
// span of the inner index that its rows reach and the span of result
// columns that this inner span reaches.  For a band of width w a block of
// b rows costs (b + 2w)(b + 4w) b instead of n^2 b, and a full matrix is
// one ordinary product per block.
constexpr int kBlockRows = 32;

enum class Form { AB, ABt, AtB };

bool SameSize(const SPmatrix& A, const SPmatrix& B)
{
    const int n = A.get_rows();
    return A.get_cols() == n && B.get_rows() == n && B.get_cols() == n;
}

void Product(CMatrix& C, const SPmatrix& A, const SPmatrix& B, Form form)
{
    const int n = A.get_rows();
    CMatrix out(n, n);
    if (n <= 0) {
        C.unalloc();
        return;
    }
    bool written = false;
    for (int i0 = 1; i0 <= n; i0 += kBlockRows) {
        const int i1 = std::min(n, i0 + kBlockRows - 1);
        // Inner span: A's rows i (A B, A B^T) or A's columns i (A^T B).
        int k0 = n + 1, k1 = 0;
        for (int i = i0; i <= i1; ++i) {
            const Range r = form == Form::AtB ? A.ColRange(i) : A.RowRange(i);
            if (Empty(r)) continue;
            k0 = std::min(k0, r.x);
            k1 = std::max(k1, r.y);
        }
        if (k1 < k0) continue;
        // Result columns: B's rows k (A B, A^T B) or B's columns k (A B^T).
        int j0 = n + 1, j1 = 0;
        for (int k = k0; k <= k1; ++k) {
            const Range r = form == Form::ABt ? B.ColRange(k) : B.RowRange(k);
            if (Empty(r)) continue;
            j0 = std::min(j0, r.x);
            j1 = std::max(j1, r.y);
        }
        if (j1 < j0) continue;
        const int m = i1 - i0 + 1, nc = j1 - j0 + 1, kk = k1 - k0 + 1;
        Cx* c = out.get_rowtable()[i0] + j0;
        const int lda = A.get_stride(), ldb = B.get_stride();
        switch (form) {
        case Form::AB:
            zrml_multz(c, out.get_stride(), A[i0] + k0, lda, 'N', B[k0] + j0, ldb, 'N', m, nc, kk);
            break;
        case Form::ABt:
            zrml_multz(c, out.get_stride(), A[i0] + k0, lda, 'N', B[j0] + k0, ldb, 'T', m, nc, kk);
            break;
        case Form::AtB:
            zrml_multz(c, out.get_stride(), A[k0] + i0, lda, 'T', B[k0] + j0, ldb, 'N', m, nc, kk);
            break;
        }
        written = true;
    }
    if (written) out.set_type(ZRMAT_GENERAL);
    C = out;
}

}  // namespace

void MMmult(CMatrix& C, const SPmatrix& A, const SPmatrix& B)
{
    if (!SameSize(A, B)) {
        CodeError("MMmult(Matrix<complex>& c,const SPmatrix& a,const SPmatrix& b)", "svdevice", __LINE__);
        return;
    }
    Product(C, A, B, Form::AB);
}

void MTMmult(CMatrix& C, const SPmatrix& A, const SPmatrix& B)
{
    if (!SameSize(A, B)) {
        CodeError("MTMmult(Matrix<complex>& c,const SPmatrix& a,const SPmatrix& b)", "svdevice", __LINE__);
        return;
    }
    Product(C, A, B, Form::ABt);
}

void TMMmult(CMatrix& C, const SPmatrix& A, const SPmatrix& B)
{
    if (!SameSize(A, B)) {
        CodeError("TMMmult(Matrix<complex>& c,const SPmatrix& a,const SPmatrix& b)", "svdevice", __LINE__);
        return;
    }
    Product(C, A, B, Form::AtB);
}
