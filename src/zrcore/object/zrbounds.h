// Bounds of the values a user sets.  A value outside what the physics or a
// count allows is refused with a message that names the value, what it was
// and the range it must lie in, e.g.
//   length = -1 is outside its allowed range: 0 to 1000000000
// NaN lies in no range.  The checks run where the value is set (SetParam of
// its object) and again where it is used, since a parameter given as an
// expression over project variables may change afterwards.
#ifndef ZRCORE_OBJECT_ZRBOUNDS_H
#define ZRCORE_OBJECT_ZRBOUNDS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstddef>
#include <vector>

#include "zrcore/object/zrparameter.h"

class ZRCommandElt;

// Whether lo <= value <= hi; otherwise the calling thread's error record
// gets the message.  The counts' form prints whole numbers.
bool zrCheckRange(const char* name, double value, double lo, double hi);
bool zrCheckCount(const char* name, long long value, long long lo, long long hi);

// The range of one published member: the address of its value, of type
// code ZRCMD_INT, ZRCMD_DOUBLE, ZRCMD_PARAM_INT or ZRCMD_PARAM_DOUBLE.
struct zrBound {
    const void* address;
    int type;
    const char* name;
    double lo, hi;
};
zrBound zrBoundOf(const int& v, const char* name, double lo, double hi);
zrBound zrBoundOf(const double& v, const char* name, double lo, double hi);
zrBound zrBoundOf(const zrParameter<int>& v, const char* name, double lo, double hi);
zrBound zrBoundOf(const zrParameter<double>& v, const char* name, double lo, double hi);

// The number rule (zrnumbertext.h) applied anew to the expression that
// parameter p holds (or inherits), in its variable's name space: every name
// must still name a variable, the value be finite, not complex unless kind
// is ZRNUM_COMPLEX, and whole for ZRNUM_WHOLE.  True for a plain value;
// otherwise false with "NAME = EXPRESSION REASON" in the error record.  Run
// where the value is used, since the variables may have changed (or been
// read from a file) after the value was set.
bool zrCheckExpression(const char* name, const zrParameter<int>& p, int kind);
bool zrCheckExpression(const char* name, const zrParameter<float>& p, int kind);
bool zrCheckExpression(const char* name, const zrParameter<double>& p, int kind);
bool zrCheckExpression(const char* name, const zrParameter<std::complex<double>>& p, int kind);

// Whether the value now held by b lies in its range (the message when not).
bool zrCheckBound(const zrBound& b);
// The same for each of bounds in turn; false at the first that fails.
bool zrCheckBounds(const zrBound* bounds, size_t n);

// SetParam of an object with bounded members: the value is stored as
// zrStoreParam stores it; when elt addresses one of bounds and the value
// now held is outside its range, the old value (or expression) is put back
// and the error names value and range.  False when elt addresses none of
// bounds (the caller stores it its own way).  An expression is checked at
// the value it has now.
bool zrStoreBounded(ZRCommandElt& elt, const char* value, const char* name, const zrBound* bounds, size_t n);

// The same for an object that lists its bounded members (GetBounds):
// every one in its range, or the object's SetParam stored through them.
template <class T>
bool zrCheckBoundsOf(const T& object)
{
    std::vector<zrBound> b;
    object.GetBounds(b);
    return zrCheckBounds(b.data(), b.size());
}
template <class T>
bool zrStoreBoundedOf(const T& object, ZRCommandElt& elt, const char* value, const char* name)
{
    std::vector<zrBound> b;
    object.GetBounds(b);
    return zrStoreBounded(elt, value, name, b.data(), b.size());
}

// The int parameters of one line of a file, checked before any is read,
// so that the line is taken whole or not at all: each field must be there
// (an empty one never takes its neighbour's text), and each given as a
// plain number must be a whole number within its range by the command's
// rule (zrReadIntField).  An expression ("...") or a parenthesised number
// is left to the parameter.  False at the first field that fails, with a
// syntax error that names it and its text.
struct zrIntFieldSpec {
    const char* name;
    long long lo, hi;
};
bool zrCheckIntParamFields(const char* line, const zrIntFieldSpec* fields, size_t n);

ZRCORE_API_END
#endif
