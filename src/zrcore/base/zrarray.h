// Array1d<T> and Array2d<T>: fixed-size arrays with arbitrary index bounds.
//
// Element access through operator[] is bounds checked and fatal on a bad
// index; numeric inner loops take the pre-offset raw pointer (conversion to
// T* / T**) that the same bounds index directly, without checks.
#ifndef ZRCORE_BASE_ZRARRAY_H
#define ZRCORE_BASE_ZRARRAY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstddef>
#include <cstdio>

#include "zrcore/base/detail/zrarrayerr.h"

template <class T>
class Array1d {
public:
    Array1d() : lbd_(0), ubd_(-1), owning_(false), data_(nullptr) {}
    Array1d(int lb, int ub) : Array1d() { alloc(lb, ub); }
    Array1d(const Array1d& src) : Array1d()
    {
        if (!src.data_) return;
        if (src.owning_) {
            alloc(src.lbd_, src.ubd_);
            copyFrom(src);
        } else {
            lbd_ = src.lbd_;
            ubd_ = src.ubd_;
            owning_ = false;
            data_ = src.data_;
        }
    }
    virtual ~Array1d() { release(); }

    // Owning storage for lb..ub; an unchanged dimension keeps the block and
    // its values (the k-th element stays the k-th element).
    void alloc(int lb, int ub)
    {
        const int n = ub - lb + 1;
        if (n < 0) zrContainerFatal("error in Array1d<T>::alloc.dimension %d not allowed \n", n);
        if (n == 0) {
            release();
            setEmpty();
            return;
        }
        T* block;
        if (data_ && owning_ && n == get_dim()) {
            block = zrOffsetPtr(data_, lbd_);
        } else {
            release();
            setEmpty();
            block = new T[static_cast<size_t>(n)];
            owning_ = true;
        }
        lbd_ = lb;
        ubd_ = ub;
        data_ = zrOffsetPtr(block, -lb);
    }

    // A view of the caller's storage p[0..n-1] as elements lb..ub; never freed.
    void alloc(int lb, int ub, T* p)
    {
        const int n = ub - lb + 1;
        if (n < 0) zrContainerFatal("error in Array1d<T>::alloc.dimension %d not allowed \n", n);
        release();
        setEmpty();
        if (n == 0) return;
        owning_ = false;
        lbd_ = lb;
        ubd_ = ub;
        data_ = zrOffsetPtr(p, -lb);
    }

    void unalloc()
    {
        release();
        setEmpty();
    }

    bool alloced() const { return data_ != nullptr; }
    int get_dim() const { return ubd_ - lbd_ + 1; }
    int get_lbd() const { return lbd_; }
    int get_ubd() const { return ubd_; }
    bool is_view() const { return data_ != nullptr && !owning_; }

    T& operator[](int i)
    {
        check(i);
        return data_[i];
    }
    const T& operator[](int i) const
    {
        check(i);
        return data_[i];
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

    operator T*() { return data_; }
    operator const T*() const { return data_; }

    // Raw element bytes, lower bound first; the caller knows the bounds.
    int read(FILE* f)
    {
        if (!data_) return 0;
        return static_cast<int>(fread(zrOffsetPtr(data_, lbd_), sizeof(T), static_cast<size_t>(get_dim()), f));
    }
    void write(FILE* f) const
    {
        if (!data_) return;
        fwrite(zrOffsetPtr(data_, lbd_), sizeof(T), static_cast<size_t>(get_dim()), f);
    }

    // Follows the kind of the source: a view source makes the target a view,
    // an owning source copies the values (keeping the target's bounds when
    // the dimensions already agree).
    const Array1d& operator=(const Array1d& src)
    {
        if (this == &src) return *this;
        if (!src.data_) {
            unalloc();
        } else if (src.owning_) {
            if (!data_ || get_dim() != src.get_dim()) alloc(src.lbd_, src.ubd_);
            copyFrom(src);
        } else {
            unalloc();
            owning_ = false;
            lbd_ = src.lbd_;
            ubd_ = src.ubd_;
            data_ = src.data_;
        }
        return *this;
    }

private:
    void check(int i) const
    {
        if (i < lbd_ || i > ubd_)
            zrContainerFatal("error in Array1d<T>::operator[]. Index %d out of bounds (%d,%d)", i, lbd_, ubd_);
    }
    void release()
    {
        if (data_ && owning_) delete[] zrOffsetPtr(data_, lbd_);
    }
    void setEmpty()
    {
        lbd_ = 0;
        ubd_ = -1;
        data_ = nullptr;
    }
    void copyFrom(const Array1d& src)
    {
        const int n = get_dim();
        T* d = zrOffsetPtr(data_, lbd_);
        const T* s = zrOffsetPtr(src.data_, src.lbd_);
        for (int k = 0; k < n; ++k) d[k] = s[k];
    }

    int lbd_;
    int ubd_;
    bool owning_;
    T* data_;
};

template <class T>
class Array2d {
public:
    Array2d() { Init(); }
    Array2d(int rlb, int rub, int clb, int cub)
    {
        Init();
        alloc(rlb, rub, clb, cub);
    }
    Array2d(const Array2d& src)
    {
        Init();
        if (!src.block_) return;
        alloc(src.rlb_, src.rub_, src.clb_, src.cub_);
        copyBlock(src);
    }
    virtual ~Array2d() { release(); }

    // Sets the empty state without releasing anything.
    void Init()
    {
        rlb_ = 0;
        rub_ = -1;
        clb_ = 0;
        cub_ = -1;
        nr_ = 0;
        nc_ = 0;
        rows_ = nullptr;
        block_ = nullptr;
        table_ = nullptr;
    }

    // One contiguous row-major block; an unchanged shape keeps the block and
    // the values at their row-major places.
    void alloc(int rlb, int rub, int clb, int cub)
    {
        const int m = rub - rlb + 1;
        if (m < 0) zrContainerFatal("error in Array2d<T>::alloc dimension %d not allowed", m);
        if (m == 0) {
            unalloc();
            return;
        }
        int n = cub - clb + 1;
        // No caller passes rows with a negative column count; it is refused
        // with the same message rather than attempting a huge allocation.
        if (n < 0) zrContainerFatal("error in Array2d<T>::alloc dimension %d not allowed", n);
        if (!(block_ && m == nr_ && n == nc_)) {
            release();
            Init();
            block_ = new T[static_cast<size_t>(m) * static_cast<size_t>(n)];
            rows_ = new Array1d<T>[static_cast<size_t>(m)];
            table_ = new T*[static_cast<size_t>(m)];
        } else {
            rows_ = zrOffsetPtr(rows_, rlb_);
            table_ = zrOffsetPtr(table_, rlb_);
        }
        rlb_ = rlb;
        rub_ = rub;
        clb_ = clb;
        cub_ = cub;
        nr_ = m;
        nc_ = n;
        // Pointers are kept unbiased above and biased here by the row bound.
        rows_ = zrOffsetPtr(rows_, -rlb);
        table_ = zrOffsetPtr(table_, -rlb);
        for (int i = rlb; i <= rub; ++i) {
            T* start = block_ + static_cast<size_t>(i - rlb) * static_cast<size_t>(n);
            rows_[i].alloc(clb, cub, start);
            table_[i] = zrOffsetPtr(start, -clb);
        }
    }

    void unalloc()
    {
        release();
        Init();
    }

    bool alloced() const { return block_ != nullptr; }
    int get_dim() const { return nr_; }
    int get_dim1() const { return nr_; }
    int get_dim2() const { return nc_; }
    int get_lbd() const { return rlb_; }
    int get_lbd1() const { return rlb_; }
    int get_ubd() const { return rub_; }
    int get_ubd1() const { return rub_; }
    int get_lbd2() const { return clb_; }
    int get_ubd2() const { return cub_; }

    Array1d<T>& operator[](int i)
    {
        check(i);
        return rows_[i];
    }
    const Array1d<T>& operator[](int i) const
    {
        check(i);
        return rows_[i];
    }
    template <class I, zrOtherIndex<I> = 0>
    Array1d<T>& operator[](I i)
    {
        return (*this)[zrIndexToInt(i)];
    }
    template <class I, zrOtherIndex<I> = 0>
    const Array1d<T>& operator[](I i) const
    {
        return (*this)[zrIndexToInt(i)];
    }

    operator T**() { return table_; }
    operator T* const*() const { return table_; }

    // The contiguous block itself, element (rlb, clb) first; null when empty.
    T* get_block() { return block_; }
    const T* get_block() const { return block_; }

    int read(FILE* f)
    {
        if (!block_) return 0;
        return static_cast<int>(fread(block_, sizeof(T), count(), f));
    }
    void write(FILE* f) const
    {
        if (!block_) return;
        fwrite(block_, sizeof(T), count(), f);
    }

    // The target always ends with the source's bounds.
    const Array2d& operator=(const Array2d& src)
    {
        if (this == &src) return *this;
        if (!src.block_) {
            unalloc();
            return *this;
        }
        if (!block_ || rlb_ != src.rlb_ || rub_ != src.rub_ || clb_ != src.clb_ || cub_ != src.cub_)
            alloc(src.rlb_, src.rub_, src.clb_, src.cub_);
        copyBlock(src);
        return *this;
    }

private:
    size_t count() const { return static_cast<size_t>(nr_) * static_cast<size_t>(nc_); }
    void check(int i) const
    {
        if (i < rlb_ || i > rub_)
            zrContainerFatal("error in Array2d<T>::operator[]. Index %d out of bounds (%d,%d)", i, rlb_, rub_);
    }
    void release()
    {
        if (table_) delete[] zrOffsetPtr(table_, rlb_);
        if (rows_) delete[] zrOffsetPtr(rows_, rlb_);
        delete[] block_;
    }
    void copyBlock(const Array2d& src)
    {
        const size_t n = count();
        for (size_t k = 0; k < n; ++k) block_[k] = src.block_[k];
    }

    int rlb_, rub_;
    int clb_, cub_;
    int nr_, nc_;
    Array1d<T>* rows_;
    T* block_;
    T** table_;
};

// The instantiations the core library exports for the other deliverables.
extern template class Array1d<char>;
extern template class Array1d<char*>;
extern template class Array1d<const char*>;
extern template class Array1d<int>;
extern template class Array1d<float>;
extern template class Array1d<double>;
extern template class Array1d<std::complex<double>>;
extern template class Array1d<void*>;
extern template class Array1d<Array1d<double>>;
extern template class Array2d<char>;
extern template class Array2d<char*>;
extern template class Array2d<int>;
extern template class Array2d<float>;
extern template class Array2d<double>;
extern template class Array2d<void*>;

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRARRAY_H
