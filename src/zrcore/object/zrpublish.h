// Publishing of variables, objects and commands.
//
// OnPublish calls PublishVar / PublishObj once per member, base class first.
// Those functions answer the request placed in the object (a lookup of a
// path or an enumeration into a list) and ignore what does not concern it,
// so OnPublish never needs to know which question is asked.
//
// Members are published through containers that know their shape and type
// code; a container lives only during the PublishObj call, elements keep the
// addresses of the values.
#ifndef ZRCORE_OBJECT_ZRPUBLISH_H
#define ZRCORE_OBJECT_ZRPUBLISH_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstdint>
#include <type_traits>

#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrupdatable.h"

// The type code of a published value type.
template <class T, class Enable = void>
struct zrPublishTypeCode;
template <>
struct zrPublishTypeCode<bool> {
    static constexpr int value = ZRCMD_BOOL;
};
template <>
struct zrPublishTypeCode<char> {
    static constexpr int value = ZRCMD_CHAR;
};
template <>
struct zrPublishTypeCode<short> {
    static constexpr int value = ZRCMD_SHORT;
};
template <>
struct zrPublishTypeCode<int> {
    static constexpr int value = ZRCMD_INT;
};
template <>
struct zrPublishTypeCode<float> {
    static constexpr int value = ZRCMD_FLOAT;
};
template <>
struct zrPublishTypeCode<double> {
    static constexpr int value = ZRCMD_DOUBLE;
};
template <>
struct zrPublishTypeCode<std::complex<double>> {
    static constexpr int value = ZRCMD_COMPLEX;
};
template <>
struct zrPublishTypeCode<ZRString> {
    static constexpr int value = ZRCMD_STRING;
};
template <>
struct zrPublishTypeCode<zrParameter<int>> {
    static constexpr int value = ZRCMD_PARAM_INT;
};
template <>
struct zrPublishTypeCode<zrParameter<float>> {
    static constexpr int value = ZRCMD_PARAM_FLOAT;
};
template <>
struct zrPublishTypeCode<zrParameter<double>> {
    static constexpr int value = ZRCMD_PARAM_DOUBLE;
};
template <>
struct zrPublishTypeCode<zrParameter<std::complex<double>>> {
    static constexpr int value = ZRCMD_PARAM_COMPLEX;
};
template <class T>
struct zrPublishTypeCode<T, typename std::enable_if<std::is_base_of<ZRObject, T>::value>::type> {
    static constexpr int value = ZRCMD_OBJECT;
};

// The address of a published value; objects are always passed as ZRObject*.
template <class T>
void* zrPublishAddress(T* p)
{
    if constexpr (std::is_base_of<ZRObject, T>::value)
        return static_cast<void*>(static_cast<ZRObject*>(p));
    else
        return const_cast<void*>(static_cast<const void*>(p));
}

// One scalar variable; whatever dims and indices are asked, a 1x1 table.
template <class T>
struct PublishContainerScalar : public PublishContainer {
    explicit PublishContainerScalar(T& v) : var(&v) {}
    int getNdims() const override { return 0; }
    void GetPtrArray(Array2d<void*>& table, int& type, int, int, int) override
    {
        type = zrPublishTypeCode<T>::value;
        table.alloc(1, 1, 1, 1);
        table[1][1] = zrPublishAddress(var);
    }
    T* var;
};

// One parameter (codes 11 to 14): a 1x1 table holding its address.
template <class T>
using PublishContainerParameter = PublishContainerScalar<zrParameter<T>>;

// A character buffer; its capacity travels as the element's memory size.
struct _specialHack : public PublishContainer {
    explicit _specialHack(char* buffer) : buf(buffer) {}
    int getNdims() const override { return 0; }
    void GetPtrArray(Array2d<void*>& table, int& type, int, int, int) override
    {
        type = ZRCMD_CHARBUF;
        table.alloc(1, 1, 1, 1);
        table[1][1] = buf;
    }
    char* buf;
};

// Shared by the list containers: dims 1 gives row 1, columns 1..n (an empty
// list leaves the table without cells), dims 0 item i after CheckRange.
template <class Derived>
struct PublishContainerListBase : public PublishContainer {
    int getNdims() const override { return 1; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int) override
    {
        const Derived& d = static_cast<const Derived&>(*this);
        type = d.code();
        const int n = d.count();
        if (dims == 1) {
            if (n == 0) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, 1, n);
            for (int k = 1; k <= n; ++k) table[1][k] = d.item(k);
        } else if (dims == 0) {
            if (!CheckRange(1, n, i)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = d.item(i);
        }
    }

protected:
    ~PublishContainerListBase() = default;
};

// A List<T> of values (objects, strings, numbers): the items' addresses.
template <class T>
struct PublishContainerList : public PublishContainerListBase<PublishContainerList<T>> {
    explicit PublishContainerList(List<T>& l) : list(&l) {}
    int code() const { return zrPublishTypeCode<T>::value; }
    int count() const { return list->size(); }
    void* item(int k) const { return zrPublishAddress(&(*list)[k]); }
    List<T>* list;
};

// A List<T*> of objects held by pointer: the pointers themselves.
template <class T>
struct PublishContainerListRef : public PublishContainerListBase<PublishContainerListRef<T>> {
    explicit PublishContainerListRef(List<T*>& l) : list(&l) {}
    int code() const { return zrPublishTypeCode<T>::value; }
    int count() const { return list->size(); }
    void* item(int k) const { return zrPublishAddress((*list)[k]); }
    List<T*>* list;
};

// An Array1d<T>, indexed within its own bounds: dims 1 gives row 1 with
// those columns, dims 0 element i after CheckRange.
template <class T>
struct PublishContainerArray1d : public PublishContainer {
    explicit PublishContainerArray1d(Array1d<T>& a) : array(&a) {}
    int getNdims() const override { return 1; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int) override
    {
        type = zrPublishTypeCode<T>::value;
        Array1d<T>& a = *array;
        const int lo = a.get_lbd(), hi = a.get_ubd();
        if (dims == 1) {
            if (hi < lo) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, lo, hi);
            for (int k = lo; k <= hi; ++k) table[1][k] = zrPublishAddress(&a[k]);
        } else if (dims == 0) {
            if (!CheckRange(lo, hi, i)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = zrPublishAddress(&a[i]);
        }
    }
    Array1d<T>* array;
};

// An Array2d<T> within its own bounds: whole, one row (dims 1, a list with
// the array's column bounds) or one element.
template <class T>
struct PublishContainerArray2d : public PublishContainer {
    explicit PublishContainerArray2d(Array2d<T>& a) : array(&a) {}
    int getNdims() const override { return 2; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int j) override
    {
        type = zrPublishTypeCode<T>::value;
        Array2d<T>& a = *array;
        const int rlo = a.get_lbd1(), rhi = a.get_ubd1(), clo = a.get_lbd2(), chi = a.get_ubd2();
        if (dims == 2) {
            if (!a.alloced() || chi < clo) {
                table.unalloc();
                return;
            }
            table.alloc(rlo, rhi, clo, chi);
            for (int r = rlo; r <= rhi; ++r)
                for (int c = clo; c <= chi; ++c) table[r][c] = zrPublishAddress(&a[r][c]);
        } else if (dims == 1) {
            if (!CheckRange(rlo, rhi, i)) return;
            if (chi < clo) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, clo, chi);
            for (int c = clo; c <= chi; ++c) table[1][c] = zrPublishAddress(&a[i][c]);
        } else if (dims == 0) {
            if (!CheckRange(rlo, rhi, i) || !CheckRange(clo, chi, j)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = zrPublishAddress(&a[i][j]);
        }
    }
    Array2d<T>* array;
};

// The request answered by one OnPublish call; lives on the caller's stack.
struct PublishRequest {
    int mode = 0;                          // 1 lookup, 2 enumeration
    ZRString path;                         // lookup: the path left to resolve here
    List<ZRCommandElt>* target = nullptr;  // enumeration: receives one element per member
    bool withInfo = false;                 // descriptions, auxiliary texts (and parents)
    ZRCommandElt result;                   // lookup: type 0 while nothing matched
    Updatable* results = nullptr;          // the update the members now published are results of
    Updatable* fills = nullptr;            // what the commands now published fill (zrPublishFills)
};

// Marks the members an OnPublish publishes while it lives as results of
// source's update (none when source is null).  A lookup of one of them
// answers with the failure of source's last update, or of the last update
// of anything source depends on, until an update succeeds: whatever a
// failed evaluation left behind (the result before it, a half-built one,
// an empty start) never reads as a result.  A command among them does not
// run then, unless that failure was memory running out (no answer to the
// inputs) and the command is a request that fills results
// (zrPublishFills): it tries the work again.  An enumeration marks them (ZRCommandElt::IsResult); a lookup
// for a description answers as ever.
class zrPublishResults {
public:
    zrPublishResults(ZRObject& publisher, Updatable* source);
    ~zrPublishResults();
    zrPublishResults(const zrPublishResults&) = delete;
    zrPublishResults& operator=(const zrPublishResults&) = delete;

private:
    PublishRequest* request_;
    Updatable* saved_;
};

// Marks the commands an OnPublish publishes while it lives as requests that
// fill results whose outcome fill carries (the results themselves are
// published with zrPublishResults over fill).  However such a command ends,
// by lookup on the way or by call, its outcome is fill's: a failure (not a
// call its declaration refuses, which never was a request) makes every
// result fill carries answer with it until a request that fills them succeeds; a success outdates any
// failure before it.  So no command keeps its own account of its outcome,
// and what a failed request left behind (the values before it, half-built
// ones, an empty start) never reads as a result.  An enumeration names fill
// (ZRCommandElt::getFills).
class zrPublishFills {
public:
    zrPublishFills(ZRObject& publisher, Updatable* fill);
    ~zrPublishFills();
    zrPublishFills(const zrPublishFills&) = delete;
    zrPublishFills& operator=(const zrPublishFills&) = delete;

private:
    PublishRequest* request_;
    Updatable* saved_;
};

// What carries the outcome of the requests that fill a group of results
// when no update of its own does: it declares the update those results are
// built from (data, when given), so that a failure of that update after the
// last request's success reads as theirs too.
class zrResultFill : public Updatable {
public:
    explicit zrResultFill(Updatable* data = nullptr) : mData(data) {}
    zrResultFill(const zrResultFill&) = delete;
    zrResultFill& operator=(const zrResultFill&) = delete;
    Updatable* GetData() const { return mData; }

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;

private:
    Updatable* mData;
};

// Around the run of one command that fills results (fill, may be null): its
// outcome goes to fill when it ends, unless an error was pending before it
// ran (the request never was this command's).
class zrRequestOutcome {
public:
    explicit zrRequestOutcome(Updatable* fill);
    ~zrRequestOutcome();
    zrRequestOutcome(const zrRequestOutcome&) = delete;
    zrRequestOutcome& operator=(const zrRequestOutcome&) = delete;

private:
    Updatable* fill_;
    uint64_t since_;
    int uncaught_;
};

ZRCORE_API_END
#endif
