// A square complex matrix that also records where its non-zero entries may
// lie: for every row the span of columns, for every column the span of
// rows.  The interface matrices of tapers are mostly banded; products of
// such matrices skip the parts that are known to be zero.
#ifndef TESSOLAN_PROPAGATION_SPMATRIX_H
#define TESSOLAN_PROPAGATION_SPMATRIX_H

#include <complex>

#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrgeom.h"
#include "zrcore/linalg/zrmatrix.h"

class SPmatrix : public Matrix<std::complex<double>> {
public:
    // First and last index of the possibly non-zero entries; (0, 0) marks
    // an empty row or column.
    using Range = PointT<int>;

    SPmatrix() = default;
    SPmatrix(const SPmatrix&) = default;
    SPmatrix& operator=(const SPmatrix&) = default;
    ~SPmatrix() override = default;

    // Copies m.  A square copy may be non-zero anywhere (every range 1..n);
    // a matrix that is not square is a code error after the copy, the
    // ranges staying as they were.
    SPmatrix& operator=(const Matrix<std::complex<double>>& m);

    // Zero matrix, every range empty.
    void Clear();
    // Writes [i][j] and widens row i's and column j's ranges to hold it.
    void Set(int i, int j, const std::complex<double>& v);
    // n x n identity.
    void setIdentity(int n);
    // Row i gets v's elements from column j0 on (clipped at n) and exactly
    // that range; the columns touched widen theirs.  An empty v does nothing.
    void SetRowSegment(int i, int j0, const Vector<std::complex<double>>& v);

    // The range in force; a matrix whose ranges were never set (sized
    // through the base class) may be non-zero anywhere.
    Range RowRange(int i) const { return RangeOf(rowRange, i); }
    Range ColRange(int j) const { return RangeOf(colRange, j); }

    Array1d<Range> rowRange;  // 1..n
    Array1d<Range> colRange;  // 1..n

private:
    Range RangeOf(const Array1d<Range>& r, int i) const;
    void SizeRanges();
};

// C := A B, C := A B^T and C := A^T B for n x n operands (no conjugation);
// C is resized to n x n and may be one of the operands.  Only the blocks
// that the ranges allow to be non-zero are multiplied (through BLAS).
// Operands of different sizes are a code error, C unchanged.
void MMmult(Matrix<std::complex<double>>& C, const SPmatrix& A, const SPmatrix& B);
void MTMmult(Matrix<std::complex<double>>& C, const SPmatrix& A, const SPmatrix& B);
void TMMmult(Matrix<std::complex<double>>& C, const SPmatrix& A, const SPmatrix& B);

#endif
