/*
 * Matrix arithmetic for double and complex elements, steered by a structure type (zero, diagonal,
 * lower, upper, general) that each matrix carries. The operators use the types to choose a short
 * way, such as scaling rows for a diagonal factor, and otherwise call the zrml routines through
 * overloads chosen by element type. A type is a promise about the elements, so code that fills a
 * matrix has to leave a type that fits. Elements and row pointers count from 1, while raw blocks
 * and local arrays count from 0. The last functions apply axis changes to 3 x 3 tensors and to a 6
 * x 3 coefficient table.
 */
#include "zrcore/linalg/zrmatrix.h"

#include <cmath>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"

const int matrixT_TypeLUT[5][3] = {
    {3, 1, 2},  // zero
    {3, 1, 2},  // diagonal
    {4, 2, 2},  // lower
    {3, 3, 4},  // upper
    {4, 4, 4},  // general
};

namespace {

// The text goes through "%s", so a percent sign in it is not read as a format.
void reportUserError(const char* text) { zrerr().set("%s", text); }

void reportCodeError(const char* text) { CodeError(text, __FILE__, __LINE__); }

// Gives determinantOf one way to compare pivot candidates by size, since complex numbers have no
// order.
double modulus(double v) { return std::fabs(v); }
double modulus(const std::complex<double>& v) { return std::abs(v); }

// Determinant of the n x n matrix given by 1-based row pointers, by LU with
// partial pivoting on a private copy.
template <class T>
T determinantOf(T* const* rows, int n)
{
    std::vector<T> a(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[static_cast<size_t>(i) * n + j] = rows[i + 1][j + 1];
    // Holds the product of the pivots so far, with its sign. For rows (0, 2) and (3, 4) the
    // exchange makes it -1, the pivot 3 makes it -3 and the pivot 2 makes it -6, which is 0 * 4 -
    // 2 * 3.
    T det = T(1);
    for (int c = 0; c < n; ++c) {
        int p = c;
        double best = modulus(a[static_cast<size_t>(c) * n + c]);
        for (int r = c + 1; r < n; ++r) {
            const double v = modulus(a[static_cast<size_t>(r) * n + c]);
            if (v > best) {
                best = v;
                p = r;
            }
        }
        // The whole rest of the column is zero, so the determinant is too; going on would divide
        // by zero. The test is exact, so a matrix singular but for rounding gives a tiny value
        // instead.
        if (best == 0.0) return T(0);
        if (p != c) {
            for (int j = 0; j < n; ++j) std::swap(a[static_cast<size_t>(p) * n + j], a[static_cast<size_t>(c) * n + j]);
            // Each exchange of two rows changes the sign of the determinant.
            det = -det;
        }
        const T piv = a[static_cast<size_t>(c) * n + c];
        det *= piv;
        for (int r = c + 1; r < n; ++r) {
            const T f = a[static_cast<size_t>(r) * n + c] / piv;
            if (f == T()) continue;
            // Starts right of the pivot: the entries below it are not read again, so they are not
            // cleared.
            for (int j = c + 1; j < n; ++j) a[static_cast<size_t>(r) * n + j] -= f * a[static_cast<size_t>(c) * n + j];
        }
    }
    return det;
}

// These overloads let the templates below call one name for both element types; a new element type
// needs its own.
inline int invLib(double* r, int ldr, const double* a, int lda, void* w, size_t bytes, int n)
{
    return zrml_invd(r, ldr, a, lda, w, bytes, n);
}
inline int invLib(std::complex<double>* r, int ldr, const std::complex<double>* a, int lda, void* w, size_t bytes,
                  int n)
{
    return zrml_invz(r, ldr, a, lda, w, bytes, n);
}
// The workspace is counted in doubles for complex elements too, as invertInto allocates doubles.
inline size_t invWorkDoubles(double*, int n) { return static_cast<size_t>((n + 1) / 2 + 128 * n); }
inline size_t invWorkDoubles(std::complex<double>*, int n) { return static_cast<size_t>(257 * n + 1); }

// result (already n x n) = a^-1 through the linear-algebra interface.
template <class T>
void invertInto(Matrix<T>& result, const Matrix<T>& a)
{
    const int n = a.get_rows();
    const size_t w = invWorkDoubles(static_cast<T*>(nullptr), n);
    double stackBuf[1000];
    std::vector<double> heapBuf;
    double* work = stackBuf;
    // Small matrices do without the heap: for double elements n = 7 needs 900 and stays on the
    // stack, n = 8 needs 1028 and does not. For complex ones the change comes between n = 3 (772)
    // and n = 4 (1029).
    if (w > 1000) {
        heapBuf.resize(w);
        work = heapBuf.data();
    }
    result.set_type(ZRMAT_GENERAL);
    const int rc =
        invLib(result.get_block(), result.get_stride(), a.get_block(), a.get_stride(), work, w * sizeof(double), n);
    // Failures are recorded, not thrown: a singular matrix or an overflow as the user's error, any
    // other code as an error of the program.
    if (rc == ZRML_SINGULAR)
        reportUserError("tried inverting singular matrix!\n");
    else if (rc == ZRML_ILLEGAL_ARG)
        reportUserError("math overflow while inverting matrix!\n");
    else if (rc != ZRML_OK)
        reportCodeError("MatrixTInvertB");
}

inline void multLib(double* c, int ldc, const double* a, int lda, const double* b, int ldb, int m, int n, int k)
{
    // The result is m x n, and k is the inner size, the columns of a and the rows of b; 'N' takes
    // both factors untransposed.
    zrml_multd(c, ldc, a, lda, 'N', b, ldb, 'N', m, n, k);
}
inline void multLib(std::complex<double>* c, int ldc, const std::complex<double>* a, int lda,
                    const std::complex<double>* b, int ldb, int m, int n, int k)
{
    zrml_multz(c, ldc, a, lda, 'N', b, ldb, 'N', m, n, k);
}

inline void gemvLib(const Matrix<double>& a, const double* x, double* y)
{
    // The factors 1.0 and 0.0 make this y = a x, without adding to what y held.
    zrml_dgemv(0, a.get_rows(), a.get_cols(), 1.0, a.get_block(), a.get_stride(), x, 1, 0.0, y, 1);
}
inline void gemvLib(const Matrix<std::complex<double>>& a, const std::complex<double>* x, std::complex<double>* y)
{
    const std::complex<double> one(1.0), zero(0.0);
    zrml_zgemv(0, a.get_rows(), a.get_cols(), &one, a.get_block(), a.get_stride(), x, 1, &zero, y, 1);
}

// The structure type a product or transpose may rely on: a diagonal mark
// counts only on a square matrix.
template <class T>
int effectiveType(const Matrix<T>& a)
{
    const int t = a.get_type();
    // A 2 x 3 matrix marked diagonal is thus treated as general. The other marks are believed for
    // any shape.
    if (t == ZRMAT_DIAGONAL && a.get_rows() != a.get_cols()) return ZRMAT_GENERAL;
    return t;
}

template <class T>
void checkSquare(const Matrix<T>& a)
{
    if (!a.alloced()) zrContainerFatal("code error 1 in inv(Smatrix)");
    if (a.get_rows() != a.get_cols()) zrContainerFatal("code error 2 in inv(Matrix)");
}

// Structure type of a sum or difference.
int sumType(int ta, int tb)
{
    if (ta == ZRMAT_ZERO) return tb;
    if (tb == ZRMAT_ZERO) return ta;
    // Has to precede the triangular tests: a diagonal counts as lower and as upper there, so two
    // diagonals would come out as lower. Diagonal with lower gives lower, and lower with upper
    // gives general.
    if (ta == ZRMAT_DIAGONAL && tb == ZRMAT_DIAGONAL) return ZRMAT_DIAGONAL;
    const bool la = ta == ZRMAT_DIAGONAL || ta == ZRMAT_LOWER, lb = tb == ZRMAT_DIAGONAL || tb == ZRMAT_LOWER;
    const bool ua = ta == ZRMAT_DIAGONAL || ta == ZRMAT_UPPER, ub = tb == ZRMAT_DIAGONAL || tb == ZRMAT_UPPER;
    if (la && lb) return ZRMAT_LOWER;
    if (ua && ub) return ZRMAT_UPPER;
    return ZRMAT_GENERAL;
}

template <class T>
Matrix<T> combine(const Matrix<T>& a, const Matrix<T>& b, T sign, const char* what)
{
    if (a.get_rows() != b.get_rows() || a.get_cols() != b.get_cols()) zrContainerFatal("%s", what);
    // The copy of a becomes the result in place. Every element of b is added whatever its mark;
    // the marks only decide the type of the result.
    Matrix<T> r(a);
    if (!r.alloced()) return r;
    T* const* rr = r;
    T* const* bb = b;
    for (int i = 1; i <= r.get_rows(); ++i)
        for (int j = 1; j <= r.get_cols(); ++j) rr[i][j] += sign * bb[i][j];
    // Taken from a and b, because r still carries the type copied from a.
    r.set_type(sumType(a.get_type(), b.get_type()));
    return r;
}

}  // namespace

template <class T>
T Matrix<T>::Determinant()
{
    checkSquare(*this);
    if (type_ == ZRMAT_ZERO) {
        reportUserError("zero matrix determinant!\n");
        return T(1);
    }
    // Changes the object itself: its elements stay as they are, determinantOf working on a copy,
    // but later products no longer take the short way for its former type.
    type_ = ZRMAT_GENERAL;
    return determinantOf<T>(rowTable_, rows_);
}

template <class T>
Matrix<T> Invert(const Matrix<T>& a)
{
    checkSquare(a);
    // The work is done on a copy, so the argument keeps its elements and its type.
    Matrix<T> copy(a);
    if (copy.get_type() == ZRMAT_ZERO) {
        reportUserError("zero matrix inversion!\n");
        return Matrix<T>();
    }
    if (copy.get_type() == ZRMAT_DIAGONAL) {
        T* const* m = copy;
        // Only the diagonal is rewritten, so diag(2, 4) becomes diag(0.5, 0.25) without a call to
        // the library.
        for (int i = 1; i <= copy.get_rows(); ++i) m[i][i] = T(1) / m[i][i];
        copy.set_type(ZRMAT_GENERAL);
        return copy;
    }
    const int n = copy.get_rows();
    Matrix<T> result(n, n, 0);
    invertInto(result, copy);
    result.set_type(ZRMAT_GENERAL);
    return result;
}

template <class T>
Matrix<T> operator*(const Matrix<T>& a, const Matrix<T>& b)
{
    if (a.get_cols() != b.get_rows()) zrContainerFatal("code error in Matrix& operator*(Matrix &a, Matrix &b)");
    // Only a square matrix is taken at its diagonal word: a rectangular one
    // marked diagonal goes through the general product, which gives the
    // right shape whatever the mark says.
    const int ta = effectiveType(a), tb = effectiveType(b);
    // The result takes the rows of a and the columns of b: 2 x 3 times 3 x 4 gives 2 x 4 even when
    // nothing is multiplied.
    if (ta == ZRMAT_ZERO || tb == ZRMAT_ZERO) return Matrix<T>(a.get_rows(), b.get_cols(), 0);
    if (ta == ZRMAT_DIAGONAL && tb == ZRMAT_DIAGONAL) {
        Matrix<T> r(a);
        for (int i = 1; i <= std::min(r.get_rows(), r.get_cols()); ++i) r(i, i) *= b(i, i);
        return r;
    }
    // A diagonal on the left scales rows: diag(2, 3) times a 2 x 2 matrix of ones gives rows (2,
    // 2) and (3, 3). The copy keeps the type of b, which scaling cannot spoil.
    if (ta == ZRMAT_DIAGONAL) {
        Matrix<T> r(b);
        T* const* m = r;
        for (int i = 1; i <= a.get_rows(); ++i) {
            const T d = a(i, i);
            for (int j = 1; j <= r.get_cols(); ++j) m[i][j] *= d;
        }
        return r;
    }
    // A diagonal on the right scales columns: a 2 x 2 matrix of ones times diag(2, 3) gives (2, 3)
    // in both rows.
    if (tb == ZRMAT_DIAGONAL) {
        Matrix<T> r(a);
        T* const* m = r;
        for (int j = 1; j <= b.get_cols(); ++j) {
            const T d = b(j, j);
            for (int i = 1; i <= r.get_rows(); ++i) m[i][j] *= d;
        }
        return r;
    }
    Matrix<T> r(a.get_rows(), b.get_cols(), 0);
    multLib(r.get_block(), r.get_stride(), a.get_block(), a.get_stride(), b.get_block(), b.get_stride(), a.get_rows(),
            b.get_cols(), a.get_cols());
    // Triangular factors go through the full product as well; their marks serve only to mark the
    // result, as the product of two lower matrices is lower and of two upper ones upper.
    if (ta == ZRMAT_LOWER && tb == ZRMAT_LOWER)
        r.set_type(ZRMAT_LOWER);
    else if (ta == ZRMAT_UPPER && tb == ZRMAT_UPPER)
        r.set_type(ZRMAT_UPPER);
    else
        r.set_type(ZRMAT_GENERAL);
    return r;
}

template <class T>
Matrix<T> operator+(const Matrix<T>& a, const Matrix<T>& b)
{
    return combine(a, b, T(1), "code error in Matrix operator+(Matrix &a, Matrix &b)");
}

template <class T>
Matrix<T> operator-(const Matrix<T>& a, const Matrix<T>& b)
{
    return combine(a, b, T(-1), "code error in Matrix operator-(Matrix &a, Matrix &b)");
}

template <class T>
Matrix<T> operator*(const T& s, const Matrix<T>& a)
{
    Matrix<T> r(a);
    if (!r.alloced() || r.get_type() == ZRMAT_ZERO) return r;
    // Not left to the loop, where an infinite element times 0 would give NaN.
    if (s == T()) {
        r.zero();
        return r;
    }
    T* const* m = r;
    for (int i = 1; i <= r.get_rows(); ++i)
        for (int j = 1; j <= r.get_cols(); ++j) m[i][j] *= s;
    return r;
}

template <class T>
Matrix<T> operator*(const Matrix<T>& a, const T& s)
{
    // Both element types multiply commutatively, so the order of the factors does not matter.
    return s * a;
}

template <class T>
Vector<T> operator*(const Matrix<T>& a, const Vector<T>& x)
{
    if (a.get_cols() != x.size()) zrContainerFatal("code error in Vector operator*(Matrix &a, Vector &x)");
    Vector<T> y(a.get_rows());
    // Returns y as its constructor made it, without reading x.
    if (!a.alloced() || a.get_type() == ZRMAT_ZERO) return y;
    // Each element of x is scaled by its own diagonal element: diag(2, 3) times (5, 7) gives (10,
    // 21). A rectangular matrix marked diagonal goes on to the general product.
    if (effectiveType(a) == ZRMAT_DIAGONAL) {
        for (int i = 1; i <= a.get_rows(); ++i) y[i] = a(i, i) * x[i];
        return y;
    }
    gemvLib(a, x.get_block(), y.get_block());
    return y;
}

template <class T>
Matrix<T> MatrixTranspose(const Matrix<T>& a)
{
    const int t = effectiveType(a);
    if (!a.alloced()) return Matrix<T>();
    if (t == ZRMAT_ZERO && a.get_rows() == a.get_cols()) return Matrix<T>(a);
    if (t == ZRMAT_ZERO) return Matrix<T>(a.get_cols(), a.get_rows(), 0);
    // effectiveType lets only square matrices through as diagonal, and such a matrix is its own
    // transpose.
    if (t == ZRMAT_DIAGONAL) return Matrix<T>(a);
    Matrix<T> r(a.get_cols(), a.get_rows(), 0);
    T* const* m = r;
    T* const* s = a;
    for (int i = 1; i <= r.get_rows(); ++i)
        for (int j = 1; j <= r.get_cols(); ++j) m[i][j] = s[j][i];
    // Lower and upper change places, since the elements below the diagonal are now above it.
    r.set_type(t == ZRMAT_LOWER ? ZRMAT_UPPER : t == ZRMAT_UPPER ? ZRMAT_LOWER : ZRMAT_GENERAL);
    return r;
}

// Each preset has a single 1 or -1 in every row and column, so its inverse is its transpose. All
// three have determinant -1: they reverse the handedness of the axes, which matters to odd-rank
// tensors. An unknown cut, or a matrix that is not 3 x 3, ends zeroed.
void SetCutOrientation(int cut, Matrix<double>& m)
{
    m.zero();
    if (m.get_rows() != 3 || m.get_cols() != 3) return;
    switch (cut) {
        case 0:  // XCUT
            m(1, 2) = 1;
            m(2, 3) = -1;
            m(3, 1) = 1;
            break;
        case 1:  // YCUT
            m(1, 1) = 1;
            m(2, 2) = 1;
            m(3, 3) = -1;
            break;
        case 2:  // ZCUT
            m(1, 1) = -1;
            m(2, 3) = -1;
            m(3, 2) = 1;
            break;
        default:
            break;
    }
}

namespace {
// rows[i][j], i, j = 0..2, becomes (R^-1 t R)(i + 1, j + 1).
void orient3(double* const rows[3], const Matrix<double>& R)
{
    Matrix<double> tm(3, 3, 0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) tm(i, j) = rows[i - 1][j - 1];
    // The product is complete before the rows are overwritten. With the XCUT preset as R, diag(1,
    // 2, 3) becomes diag(3, 1, 2).
    const Matrix<double> r = Invert(R) * tm * R;
    if (!r.alloced()) return;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) rows[i - 1][j - 1] = r(i, j);
}
}  // namespace

void OrientTensor(double t[3][4], const Matrix<double>& R)
{
    // Only the first three columns of t are read and written; the fourth keeps its contents.
    double* const rows[3] = {t[0], t[1], t[2]};
    orient3(rows, R);
}

// The table holds r_ijk contracted over the symmetric pair ij (rows 1..6:
// 11, 22, 33, 23, 13, 12) against the field direction k (columns 1..3). It
// is a rank-3 tensor, so every index is carried by the same axis map a that
// orient3 applies to the index tensor (a = M^-1, a_il taking axis l to i):
// r'_ijk = sum a_il a_jm a_kn r_lmn. A 3 x 3 similarity transform of the
// normal-strain rows would drop the sign of the field index under flips.
void RotateEOCoefTable(double (&table)[7][4], const Matrix<double>& M)
{
    // On this return and the next the table stays as it was.
    if (M.get_rows() != 3 || M.get_cols() != 3) return;
    const Matrix<double> inv = Invert(M);
    if (!inv.alloced()) return;
    // Maps a pair of axes, counted from 0, to its table row: 0 and 1 in either order give row 6.
    // This spreads the 18 table values over the 27 elements of r.
    static const int kVoigt[3][3] = {{1, 6, 5}, {6, 2, 4}, {5, 4, 3}};
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = inv(i + 1, j + 1);
    double r[3][3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j][k] = table[kVoigt[i][j]][k + 1];
    // One index at a time: 81 products per pass instead of 729.
    double t1[3][3][3], t2[3][3][3];
    for (int i = 0; i < 3; ++i)
        for (int m = 0; m < 3; ++m)
            for (int n = 0; n < 3; ++n) {
                double s = 0;
                for (int l = 0; l < 3; ++l) s += a[i][l] * r[l][m][n];
                t1[i][m][n] = s;
            }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int n = 0; n < 3; ++n) {
                double s = 0;
                for (int m = 0; m < 3; ++m) s += a[j][m] * t1[i][m][n];
                t2[i][j][n] = s;
            }
    // The last pass can write into r because it reads only t2. With the YCUT preset, a = diag(1,
    // 1, -1), element 333 gets the factor -1 three times and changes sign, while 111 stays.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) {
                double s = 0;
                for (int n = 0; n < 3; ++n) s += a[k][n] * t2[i][j][n];
                r[i][j][k] = s;
            }
    // The reverse of kVoigt, row 4 being the axes 1 and 2. One order of each pair is enough, since
    // the same map on both indices keeps the tensor symmetric in them. Row 0 and column 0 of the
    // table are not touched.
    static const int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (int v = 0; v < 6; ++v)
        for (int k = 0; k < 3; ++k) table[v + 1][k + 1] = r[kPair[v][0]][kPair[v][1]][k];
}

// These stand after the definitions above because an explicit instantiation covers only the
// members defined by then.
template class Vector<double>;
template class Vector<std::complex<double>>;
template class Vector<int>;
template class Matrix<double>;
template class Matrix<std::complex<double>>;

// Instantiating the class does not instantiate the free functions, so they are listed here for
// each element type. A new operator defined in this way needs its line here, or callers elsewhere
// will not link.
#define ZR_MATRIX_OPS(T)                                              \
    template Matrix<T> Invert(const Matrix<T>&);                      \
    template Matrix<T> operator*(const Matrix<T>&, const Matrix<T>&); \
    template Matrix<T> operator+(const Matrix<T>&, const Matrix<T>&); \
    template Matrix<T> operator-(const Matrix<T>&, const Matrix<T>&); \
    template Matrix<T> operator*(const T&, const Matrix<T>&);         \
    template Matrix<T> operator*(const Matrix<T>&, const T&);         \
    template Vector<T> operator*(const Matrix<T>&, const Vector<T>&); \
    template Matrix<T> MatrixTranspose(const Matrix<T>&);

ZR_MATRIX_OPS(double)
ZR_MATRIX_OPS(std::complex<double>)
