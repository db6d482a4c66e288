// Growable arrays: 0-based arrays that only grow at the end and are emptied
// as a whole.  Storage is a chain of fixed-size blocks, so an element never
// moves once added: references stay valid until Clear, and Add never copies
// existing elements.  The block table is itself a growable array of block
// addresses, so it grows the same way.
#ifndef ZRCORE_BASE_ZRGROWARRAY_H
#define ZRCORE_BASE_ZRGROWARRAY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/detail/zrarrayerr.h"

template <class T>
class zrGrowArrayT {
public:
    explicit zrGrowArrayT(int blockSize = 256)
        : blockSize_(blockSize < 1 ? 1 : blockSize), count_(0), first_(nullptr), table_(nullptr)
    {}
    ~zrGrowArrayT() { Clear(); }

    zrGrowArrayT(const zrGrowArrayT&) = delete;
    zrGrowArrayT& operator=(const zrGrowArrayT&) = delete;

    // Appends a copy of v and returns its index.
    int Add(const T& v)
    {
        const int k = count_;
        const int b = k / blockSize_;
        const int o = k % blockSize_;
        T* block;
        if (o == 0) {
            block = new T[static_cast<unsigned>(blockSize_)];
            if (b == 0) {
                first_ = block;
            } else {
                if (b == 1) table_ = new zrGrowArrayT<void*>(blockSize_);
                table_->Add(block);
            }
        } else {
            block = b == 0 ? first_ : static_cast<T*>((*table_)[b - 1]);
        }
        block[o] = v;
        count_ = k + 1;
        return k;
    }

    T& operator[](int i) const
    {
        if (i < 0 || i >= count_) zrContainerFatal("Dynamic array index %d out of bounds 0 <= index < %d\n", i, count_);
        const int b = i / blockSize_, o = i % blockSize_;
        if (b == 0) return first_[o];
        return static_cast<T*>((*table_)[b - 1])[o];
    }

    int Size() const { return count_; }
    int BlockSize() const { return blockSize_; }
    // Blocks in use (for tests of the growth rule).
    int BlockCount() const { return count_ <= 0 ? 0 : (count_ - 1) / blockSize_ + 1; }

    // Releases every block and the block table; pointer elements are not
    // followed.  The block size stays, so the array can be filled again.
    void Clear()
    {
        if (count_ <= 0) return;
        delete[] first_;
        first_ = nullptr;
        const int blocks = BlockCount();
        if (blocks > 1) {
            for (int k = 0; k <= blocks - 2; ++k) delete[] static_cast<T*>((*table_)[k]);
            table_->Clear();
            delete table_;
            table_ = nullptr;
        }
        count_ = 0;
    }

private:
    int blockSize_;
    int count_;
    T* first_;
    zrGrowArrayT<void*>* table_;
};

class zrNamedVariable;
class zrNamedVariableSnapshot;
class UICZVElement;

typedef zrGrowArrayT<void*> zrVoidPointerArray;
typedef zrGrowArrayT<bool> zrBoolArray;
typedef zrGrowArrayT<int> zrIntArray;
typedef zrGrowArrayT<float> zrFloatArray;
typedef zrGrowArrayT<double> zrDoubleArray;
typedef zrGrowArrayT<zrNamedVariable*> zrNamedVariableArray;
typedef zrGrowArrayT<zrNamedVariableSnapshot*> zrNamedVariableSnapshotArray;
typedef zrGrowArrayT<UICZVElement*> UICZVElementArray;
// zrGarbagePointerArray and zrGarbageArrayArray: see zrgc.h.

extern template class zrGrowArrayT<void*>;
extern template class zrGrowArrayT<bool>;
extern template class zrGrowArrayT<int>;
extern template class zrGrowArrayT<float>;
extern template class zrGrowArrayT<double>;

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRGROWARRAY_H
