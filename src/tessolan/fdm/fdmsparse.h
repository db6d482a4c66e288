// The sparse matrix of the finite-difference operators: entries are added in
// any order while an operator is assembled (each row a chain of entries in
// insertion order, no allocation per entry), then compressed once into
// compressed-sparse-row form for the factorisation and the products of the
// eigen solve.  One template for double and std::complex<double>.
//
// Indices given to Set/Add/Find are 1-based, the column first and the row
// second (a call Add(u, v, a) puts a at row v, column u); they are stored
// 0-based.  Every size and index is 64-bit: a window of 5000 x 5000 cells
// has 5e7 unknowns and several times as many entries.
#ifndef TESSOLAN_FDM_FDMSPARSE_H
#define TESSOLAN_FDM_FDMSPARSE_H

#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "zrcore/base/zrerror.h"

// Thrown when an entry would exceed the capacity given to alloc.
class fdmSparseFull : public zrExceptionError {
public:
    fdmSparseFull() : zrExceptionError("SparseMatrix too small") {}
};

inline bool fdmIsZero(double v) { return v == 0.0; }
inline bool fdmIsZero(const std::complex<double>& v) { return v.real() == 0.0 && v.imag() == 0.0; }

// rows * perRow, or -1 when the product does not fit in 63 bits.
inline int64_t fdmEntryBound(int64_t rows, int64_t perRow)
{
    if (rows < 0 || perRow < 0) return -1;
    if (perRow != 0 && rows > std::numeric_limits<int64_t>::max() / perRow) return -1;
    return rows * perRow;
}

template <class T>
class SparseMatrix {
public:
    SparseMatrix() = default;
    SparseMatrix(const SparseMatrix&) = delete;
    SparseMatrix& operator=(const SparseMatrix&) = delete;

    // Starts over with an empty ncols x nrows matrix able to hold capacity
    // entries.  std::bad_alloc escapes; the old contents are gone by then.
    void alloc(int64_t ncols_, int64_t nrows_, int64_t capacity_)
    {
        unalloc();
        if (ncols_ < 0 || nrows_ < 0 || capacity_ < 0) return;
        rowHead.assign(size_t(nrows_), -1);
        rowTail.assign(size_t(nrows_), -1);
        next.resize(size_t(capacity_));
        colIndex.resize(size_t(capacity_));
        values.resize(size_t(capacity_));
        ncols = ncols_;
        nrows = nrows_;
        capacity = capacity_;
    }

    void unalloc()
    {
        std::vector<T>().swap(values);
        std::vector<int64_t>().swap(rowStart);
        std::vector<int64_t>().swap(rowHead);
        std::vector<int64_t>().swap(rowTail);
        std::vector<int64_t>().swap(next);
        std::vector<int64_t>().swap(colIndex);
        std::vector<int32_t>().swap(placeX);
        std::vector<int32_t>().swap(placeY);
        ncols = nrows = capacity = count = 0;
        compressed = false;
    }

    // Index of the entry at (row, col), or -1.
    int64_t Find(int64_t col, int64_t row) const
    {
        const int64_t c = col - 1;
        if (row < 1 || row > nrows) return -1;
        if (compressed) {
            const int64_t* b = colIndex.data() + rowStart[size_t(row - 1)];
            const int64_t* e = colIndex.data() + rowStart[size_t(row)];
            const int64_t* p = std::lower_bound(b, e, c);
            return (p != e && *p == c) ? int64_t(p - colIndex.data()) : -1;
        }
        for (int64_t k = rowHead[size_t(row - 1)]; k >= 0; k = next[size_t(k)])
            if (colIndex[size_t(k)] == c) return k;
        return -1;
    }

    // Appends a new entry without looking for an existing one.
    void AddEntry(int64_t col, int64_t row, const T& value)
    {
        if (compressed || count >= capacity) throw fdmSparseFull();
        const size_t k = size_t(count);
        const size_t r = size_t(row - 1);
        values[k] = value;
        colIndex[k] = col - 1;
        next[k] = -1;
        if (rowHead[r] < 0)
            rowHead[r] = count;
        else
            next[size_t(rowTail[r])] = count;
        rowTail[r] = count;
        ++count;
    }

    bool Set(int64_t col, int64_t row, const T& value, bool skipZero = false)
    {
        if (skipZero && fdmIsZero(value)) return true;
        const int64_t k = Find(col, row);
        if (k >= 0)
            values[size_t(k)] = value;
        else
            AddEntry(col, row, value);
        return true;
    }

    bool Add(int64_t col, int64_t row, const T& value, bool skipZero = false)
    {
        if (skipZero && fdmIsZero(value)) return true;
        const int64_t k = Find(col, row);
        if (k >= 0)
            values[size_t(k)] += value;
        else
            AddEntry(col, row, value);
        return true;
    }

    // Compressed-sparse-row form, columns ascending within each row; the
    // capacity shrinks to the entries held.  Called once, after assembly.
    void Compress()
    {
        if (compressed) return;
        std::vector<int64_t> start(size_t(nrows) + 1, 0);
        std::vector<int64_t> cols(static_cast<size_t>(count));
        std::vector<T> vals(static_cast<size_t>(count));
        std::vector<std::pair<int64_t, int64_t>> row;  // (column, entry)
        int64_t at = 0;
        for (int64_t r = 0; r < nrows; ++r) {
            start[size_t(r)] = at;
            row.clear();
            for (int64_t k = rowHead[size_t(r)]; k >= 0; k = next[size_t(k)]) row.emplace_back(colIndex[size_t(k)], k);
            std::stable_sort(row.begin(), row.end(),
                             [](const std::pair<int64_t, int64_t>& a, const std::pair<int64_t, int64_t>& b) {
                                 return a.first < b.first;
                             });
            for (const auto& e : row) {
                cols[size_t(at)] = e.first;
                vals[size_t(at)] = values[size_t(e.second)];
                ++at;
            }
        }
        start[size_t(nrows)] = at;
        rowStart.swap(start);
        colIndex.swap(cols);
        values.swap(vals);
        std::vector<int64_t>().swap(rowHead);
        std::vector<int64_t>().swap(rowTail);
        std::vector<int64_t>().swap(next);
        capacity = count;
        compressed = true;
    }

    // y = M x over the compressed rows; a row without entries gives 0.
    void Multiply(const T* x, T* y) const
    {
        for (int64_t r = 0; r < nrows; ++r) {
            T s = T(0);
            for (int64_t k = rowStart[size_t(r)]; k < rowStart[size_t(r + 1)]; ++k)
                s += values[size_t(k)] * x[size_t(colIndex[size_t(k)])];
            y[size_t(r)] = s;
        }
    }

    // The value at (row, col), 1-based, 0 when absent.
    T At(int64_t col, int64_t row) const
    {
        const int64_t k = Find(col, row);
        return k >= 0 ? values[size_t(k)] : T(0);
    }

    std::vector<T> values;
    std::vector<int64_t> rowStart;  // compressed: nrows + 1 entries
    std::vector<int64_t> rowHead;   // assembly: first entry of each row, -1 when none
    std::vector<int64_t> rowTail;   // assembly: last entry of each row
    std::vector<int64_t> next;      // assembly: next entry of the same row
    std::vector<int64_t> colIndex;  // 0-based column of each entry
    // Where the builder knows them, the half-step grid place of every
    // unknown (nrows entries each; empty otherwise): the factorisation
    // orders its unknowns from them.
    std::vector<int32_t> placeX, placeY;
    int64_t ncols = 0;
    int64_t nrows = 0;
    int64_t capacity = 0;
    int64_t count = 0;
    bool compressed = false;
};

#endif  // TESSOLAN_FDM_FDMSPARSE_H
