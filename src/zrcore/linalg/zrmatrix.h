// Matrix<T> and Vector<T>: the system's dense, 1-based numeric containers,
// instantiated for double and std::complex<double>.
//
// A matrix tracks a structure type so that zero and diagonal matrices are
// multiplied and inverted in closed form; everything else goes to the
// linear-algebra interface (zrml).  Storage is row-major with a row stride
// (leading dimension) and a 1-based row-pointer table, so the same block can
// be handed to BLAS/LAPACK and indexed as m[i][j] by numeric code.
#ifndef ZRCORE_LINALG_ZRMATRIX_H
#define ZRCORE_LINALG_ZRMATRIX_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <algorithm>
#include <complex>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "zrcore/base/detail/zrarrayerr.h"

// Structure types of Matrix<T>.
enum { ZRMAT_ZERO = 0, ZRMAT_DIAGONAL = 1, ZRMAT_LOWER = 2, ZRMAT_UPPER = 3, ZRMAT_GENERAL = 4 };

// Type after a write: row = current type, column = 0 above the diagonal,
// 1 on it, 2 below it.
extern const int matrixT_TypeLUT[5][3];

// ---------------------------------------------------------------------------
// Vector<T>: 1-based dense vector on a 16-byte aligned block.
template <class T>
class Vector {
public:
    Vector() { Init(); }
    explicit Vector(int n)
    {
        Init();
        alloc(n);
    }
    Vector(const Vector& src)
    {
        Init();
        *this = src;
    }
    virtual ~Vector() { unalloc(); }

    // Empties the vector without releasing anything (for storage that holds
    // no vector yet, or whose buffer the caller has released).
    void Init()
    {
        n_ = 0;
        block_ = nullptr;
    }

    // Reallocates when the size changes; every element is zero afterwards.
    // n < 1 releases the storage.
    void alloc(int n)
    {
        if (n < 1) {
            unalloc();
            return;
        }
        if (n != n_) {
            unalloc();
            void* raw = ::operator new(sizeof(T) * static_cast<size_t>(n), std::align_val_t(16));
            block_ = static_cast<T*>(raw);
            for (int k = 0; k < n; ++k) new (block_ + k) T();
            n_ = n;
        } else {
            for (int k = 0; k < n; ++k) block_[k] = T();
        }
    }

    void unalloc()
    {
        if (block_) {
            for (int k = 0; k < n_; ++k) block_[k].~T();
            ::operator delete(static_cast<void*>(block_), std::align_val_t(16));
        }
        Init();
    }

    int size() const { return n_; }
    int get_dim() const { return n_; }
    bool alloced() const { return block_ != nullptr; }

    T& operator[](int i)
    {
        check(i);
        return block_[i - 1];
    }
    const T& operator[](int i) const
    {
        check(i);
        return block_[i - 1];
    }
    template <class I, zrOtherIndex<I> = 0>
    T& operator[](I i)
    {
        return (*this)[zrIndexToInt(i)];
    }
    template <class I, zrOtherIndex<I> = 0>
    const T& operator[](I i) const
    {
        return (*this)[zrIndexToInt(i)];
    }
    T& operator()(int i) { return (*this)[i]; }
    const T& operator()(int i) const { return (*this)[i]; }

    // Offset pointer: p[i] is element i, unchecked; null when empty.
    operator T*() { return block_ ? zrOffsetPtr(block_, -1) : nullptr; }
    operator const T*() const { return block_ ? zrOffsetPtr(block_, -1) : nullptr; }
    T* get_data() { return block_ ? zrOffsetPtr(block_, -1) : nullptr; }
    const T* get_data() const { return block_ ? zrOffsetPtr(block_, -1) : nullptr; }
    // Element 1 and its successors, contiguous (for BLAS); null when empty.
    T* get_block() { return block_; }
    const T* get_block() const { return block_; }

    Vector& operator=(const Vector& src)
    {
        if (this == &src) return *this;
        if (!src.block_) {
            unalloc();
            return *this;
        }
        if (n_ != src.n_) alloc(src.n_);
        std::copy(src.block_, src.block_ + n_, block_);
        return *this;
    }

    // Raw element bytes (16 per complex element), element 1 first.
    int read(FILE* f)
    {
        if (!block_) return 0;
        return static_cast<int>(fread(block_, sizeof(T), static_cast<size_t>(n_), f));
    }
    void write(FILE* f) const
    {
        if (!block_) return;
        fwrite(block_, sizeof(T), static_cast<size_t>(n_), f);
    }

private:
    void check(int i) const
    {
        if (i < 1 || i > n_)
            zrContainerFatal("error in Vector<T>::operator[]. Index %d out of bounds (%d,%d)", i, 1, n_);
    }

    int n_;
    T* block_;  // element 1 at block_[0]
};

template <class T>
Vector<T> operator-(const Vector<T>& a)
{
    Vector<T> r(a);
    for (int i = 1; i <= r.size(); ++i) r[i] = -r[i];
    return r;
}
// Over the first operand's entries.
template <class T>
Vector<T> operator+(const Vector<T>& a, const Vector<T>& b)
{
    Vector<T> r(a);
    for (int i = 1; i <= r.size(); ++i) r[i] += b[i];
    return r;
}
template <class T>
Vector<T> operator-(const Vector<T>& a, const Vector<T>& b)
{
    Vector<T> r(a);
    for (int i = 1; i <= r.size(); ++i) r[i] -= b[i];
    return r;
}
template <class T>
Vector<T> operator*(const T& s, const Vector<T>& a)
{
    Vector<T> r(a);
    for (int i = 1; i <= r.size(); ++i) r[i] = s * r[i];
    return r;
}

// ---------------------------------------------------------------------------
// Matrix<T>: 1-based dense matrix with a structure type.
template <class T>
class Matrix {
public:
    Matrix() { setEmpty(); }
    Matrix(int rows, int cols, int stride = 0)
    {
        setEmpty();
        alloc(rows, cols, stride);
    }
    Matrix(const Matrix& src)
    {
        setEmpty();
        *this = src;
    }
    // Takes src's storage (the row table lies inside it); src is left
    // empty.  There is deliberately no moving assignment: assigning into a
    // matrix of the same shape keeps its storage, and element addresses
    // handed out (to the command language) rely on that.
    Matrix(Matrix&& src) noexcept
        : type_(src.type_), data_(src.data_), rowTable_(src.rowTable_), block_(src.block_), size_(src.size_),
          rows_(src.rows_), cols_(src.cols_), stride_(src.stride_)
    {
        src.setEmpty();
    }
    virtual ~Matrix()
    {
        std::free(block_);
        setEmpty();
    }

    // Sizes the matrix and zero-fills it (type zero).  A stride below cols
    // becomes cols rounded up to even; an unchanged shape keeps the block.
    // rows or cols <= 0 releases the storage (type general, no storage).
    void alloc(int rows, int cols, int stride = 0)
    {
        if (rows <= 0 || cols <= 0) {
            unalloc();
            return;
        }
        if (stride < cols) stride = cols + (cols & 1);
        const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(stride + 1) * sizeof(T) + 15;
        if (!(block_ && bytes == static_cast<size_t>(size_) && rows == rows_ && cols == cols_ && stride == stride_)) {
            std::free(block_);
            setEmpty();
            block_ = std::malloc(bytes);
            if (!block_) throw std::bad_alloc();
            size_ = static_cast<int>(bytes);
            rows_ = rows;
            cols_ = cols;
            stride_ = stride;
            const size_t addr = reinterpret_cast<size_t>(block_);
            T* elems = reinterpret_cast<T*>((addr + 15) & ~static_cast<size_t>(15));
            T** table = reinterpret_cast<T**>(elems + static_cast<size_t>(rows) * static_cast<size_t>(stride));
            data_ = zrOffsetPtr(elems, -(stride + 1));
            rowTable_ = zrOffsetPtr(table, -1);
            for (int i = 1; i <= rows; ++i) rowTable_[i] = zrOffsetPtr(data_, static_cast<ptrdiff_t>(i) * stride);
        }
        zero();
    }

    // Frees the storage: an empty general matrix.
    void unalloc()
    {
        std::free(block_);
        setEmpty();
    }

    void zero()
    {
        if (block_) std::fill(first(), first() + static_cast<size_t>(rows_) * static_cast<size_t>(stride_), T());
        type_ = ZRMAT_ZERO;
    }

    Matrix& operator=(const Matrix& src)
    {
        if (this == &src) return *this;
        if (!src.block_) {
            unalloc();
            type_ = src.type_;
            return *this;
        }
        alloc(src.rows_, src.cols_, src.stride_);
        for (int i = 1; i <= rows_; ++i)
            std::copy(src.rowTable_[i] + 1, src.rowTable_[i] + 1 + cols_, rowTable_[i] + 1);
        type_ = src.type_;
        return *this;
    }

    bool alloced() const { return block_ != nullptr; }
    int get_rows() const { return rows_; }
    int get_cols() const { return cols_; }
    int get_stride() const { return stride_; }
    int get_size() const { return size_; }
    int get_type() const { return type_; }
    // Code that writes the elements behind the matrix's back sets type 4.
    void set_type(int t) { type_ = t; }

    // Checked element access that may write: updates the structure type.
    T& operator()(int i, int j)
    {
        check(i, j);
        type_ = matrixT_TypeLUT[type_][i < j ? 0 : (i == j ? 1 : 2)];
        return data_[static_cast<ptrdiff_t>(i) * stride_ + j];
    }
    // Checked read; the type is unchanged.
    const T& operator()(int i, int j) const
    {
        check(i, j);
        return data_[static_cast<ptrdiff_t>(i) * stride_ + j];
    }
    T get(int i, int j) const { return (*this)(i, j); }
    void set(int i, int j, const T& v) { (*this)(i, j) = v; }

    // Row i as a 1-based pointer (row[j] is element (i, j)); the caller may
    // write anything into it, so the type becomes general.
    T* operator[](int i)
    {
        checkRow(i);
        type_ = ZRMAT_GENERAL;
        return rowTable_[i];
    }
    const T* operator[](int i) const
    {
        checkRow(i);
        return rowTable_[i];
    }
    template <class I, zrOtherIndex<I> = 0>
    T* operator[](I i)
    {
        return (*this)[zrIndexToInt(i)];
    }
    template <class I, zrOtherIndex<I> = 0>
    const T* operator[](I i) const
    {
        return (*this)[zrIndexToInt(i)];
    }

    // 1-based row-pointer table: m[i][j] is element (i, j), unchecked.
    operator T**() { return rowTable_; }
    operator T* const*() const { return rowTable_; }
    T** get_rowtable() { return rowTable_; }
    // Biased data: element (i, j) is get_data()[i * stride + j].
    T* get_data() { return data_; }
    const T* get_data() const { return data_; }
    // Element (1, 1), the start of the row-major block for BLAS/LAPACK.
    T* get_block() { return block_ ? first() : nullptr; }
    const T* get_block() const { return block_ ? first() : nullptr; }

    // Zeroes the matrix; a non-zero v goes on the diagonal (up to the
    // smaller dimension) and the matrix is marked diagonal.
    void SetDiagonal(const T& v)
    {
        zero();
        if (v == T()) return;
        const int n = std::min(rows_, cols_);
        for (int i = 1; i <= n; ++i) data_[static_cast<ptrdiff_t>(i) * stride_ + i] = v;
        if (n > 0) type_ = ZRMAT_DIAGONAL;
    }
    // Square of v's size, zeroed, with v's non-zero entries on the diagonal.
    void SetDiag(const Vector<T>& v)
    {
        alloc(v.size(), v.size(), 0);
        for (int i = 1; i <= v.size(); ++i)
            if (v[i] != T()) {
                data_[static_cast<ptrdiff_t>(i) * stride_ + i] = v[i];
                type_ = ZRMAT_DIAGONAL;
            }
    }

    // Determinant; fatal when unallocated or not square; a zero matrix is
    // reported on the error record and yields 1.
    T Determinant();

    // Rows 1..rows in order, each as cols raw elements.
    int read(FILE* f)
    {
        if (!block_) return 0;
        type_ = ZRMAT_GENERAL;
        int n = 0;
        for (int i = 1; i <= rows_; ++i)
            n += static_cast<int>(fread(rowTable_[i] + 1, sizeof(T), static_cast<size_t>(cols_), f));
        return n;
    }
    void write(FILE* f) const
    {
        if (!block_) return;
        for (int i = 1; i <= rows_; ++i) fwrite(rowTable_[i] + 1, sizeof(T), static_cast<size_t>(cols_), f);
    }

private:
    T* first() const { return zrOffsetPtr(data_, stride_ + 1); }
    void setEmpty()
    {
        type_ = ZRMAT_GENERAL;
        data_ = nullptr;
        rowTable_ = nullptr;
        block_ = nullptr;
        size_ = 0;
        rows_ = cols_ = stride_ = 0;
    }
    void check(int i, int j) const
    {
        if (i < 1 || i > rows_ || j < 1 || j > cols_)
            zrContainerFatal("error in Matrix<T>::operator[]. Index (%d,%d) out of bounds (%d,%d)", i, j, rows_, cols_);
    }
    void checkRow(int i) const
    {
        if (i < 1 || i > rows_)
            zrContainerFatal("error in Matrix<T>::operator[]. Index %d out of bounds (%d)", i, rows_);
    }

    int type_;
    T* data_;
    T** rowTable_;
    void* block_;
    int size_;
    int rows_, cols_, stride_;
};

// Explicitly marked: instantiated once in the library, used everywhere.
// The inverse as a new matrix (see Matrix<T>::Determinant for the checks);
// a zero matrix is reported on the error record and gives an empty matrix.
template <class T>
ZRCORE_API Matrix<T> Invert(const Matrix<T>& a);

// Product honouring the structure types; a.cols != b.rows is fatal.
template <class T>
ZRCORE_API Matrix<T> operator*(const Matrix<T>& a, const Matrix<T>& b);

// Sums and differences of equal shapes (fatal otherwise).
template <class T>
ZRCORE_API Matrix<T> operator+(const Matrix<T>& a, const Matrix<T>& b);
template <class T>
ZRCORE_API Matrix<T> operator-(const Matrix<T>& a, const Matrix<T>& b);

// Scalar products.
template <class T>
ZRCORE_API Matrix<T> operator*(const T& s, const Matrix<T>& a);
template <class T>
ZRCORE_API Matrix<T> operator*(const Matrix<T>& a, const T& s);

// Matrix times vector: a.cols must equal x.size() (fatal otherwise).
template <class T>
ZRCORE_API Vector<T> operator*(const Matrix<T>& a, const Vector<T>& x);

// Plain (unconjugated) transpose; zero and diagonal matrices are copied as
// they are, lower and upper triangular exchange.
template <class T>
ZRCORE_API Matrix<T> MatrixTranspose(const Matrix<T>& a);

// Crystal-cut orientation of a 3 x 3 matrix: cut 0, 1, 2 for "XCUT",
// "YCUT", "ZCUT"; any other cut (or another size) leaves m zero.
void SetCutOrientation(int cut, Matrix<double>& m);
inline void SetCrystalCutMatrix(int cut, Matrix<double>& m) { SetCutOrientation(cut, m); }

// t is a 3 x 3 tensor kept in rows of four doubles (the fourth unused);
// it becomes R^-1 * t * R.
void OrientTensor(double t[3][4], const Matrix<double>& R);

// The electro-optic table, rows and columns counted from 1 (row 0 and
// column 0 unused): rows 1..6 are the contracted pairs 11, 22, 33, 23, 13,
// 12, columns 1..3 the field direction. It is rotated as the rank-3 tensor
// it is, with the axis map M^-1 that OrientTensor uses.
void RotateEOCoefTable(double (&table)[7][4], const Matrix<double>& M);

extern template class Vector<double>;
extern template class Vector<std::complex<double>>;
extern template class Vector<int>;
extern template class Matrix<double>;
extern template class Matrix<std::complex<double>>;

ZRCORE_API_END
#endif  // ZRCORE_LINALG_ZRMATRIX_H
