/*
 * Checks numbers against closed ranges and stores user input in bounded fields, undoing a store
 * whose result falls outside. A bound ties the address of a variable to a type tag, a name and two
 * limits; the tag decides how the address is read. zrStoreBounded finds the bound that belongs to
 * a command element, stores through it and has zrCheckBound judge the value read back. For
 * parameters the expression text is checked before the value. Refusals are reported through the
 * error record, and a separate function checks a line of integer fields without storing them.
 */
#include "zrcore/object/zrbounds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrnumbertext.h"

namespace {

std::string Number(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

// The cast trusts the tag, so type must describe the object at address. An unknown tag gives NaN,
// which zrCheckRange refuses for any limits.
double ValueOf(const zrBound& b)
{
    switch (b.type) {
    case ZRCMD_INT:
        return *static_cast<const int*>(b.address);
    case ZRCMD_DOUBLE:
        return *static_cast<const double*>(b.address);
    case ZRCMD_PARAM_INT:
        return static_cast<const zrParameter<int>*>(b.address)->GetValue();
    case ZRCMD_PARAM_DOUBLE:
        return static_cast<const zrParameter<double>*>(b.address)->GetValue();
    default:
        return NAN;
    }
}

bool IsInteger(const zrBound& b) { return b.type == ZRCMD_INT || b.type == ZRCMD_PARAM_INT; }

// The store happens first; on refusal the old value (or expression) goes
// back, so what reads back is what was there before.
template <class V>
void StoreChecked(ZRCommandElt& elt, const char* value, const char* name, const zrBound& b)
{
    // The bound keeps a pointer to const, but the variable behind it must itself be modifiable,
    // and V must be the type named by the tag.
    V& target = *static_cast<V*>(const_cast<void*>(b.address));
    const V old(target);
    // The bound is checked only after a successful store; when zrStoreParam returns false, the old
    // value is not written back here.
    if (zrStoreParam(elt, value, name) && !zrCheckBound(b)) target = old;
}

}  // namespace

// The overload chosen sets the tag, which keeps tag and address in agreement. The address is kept,
// so the variable must outlive the bound.
zrBound zrBoundOf(const int& v, const char* name, double lo, double hi) { return {&v, ZRCMD_INT, name, lo, hi}; }
zrBound zrBoundOf(const double& v, const char* name, double lo, double hi) { return {&v, ZRCMD_DOUBLE, name, lo, hi}; }
zrBound zrBoundOf(const zrParameter<int>& v, const char* name, double lo, double hi)
{
    return {&v, ZRCMD_PARAM_INT, name, lo, hi};
}
zrBound zrBoundOf(const zrParameter<double>& v, const char* name, double lo, double hi)
{
    return {&v, ZRCMD_PARAM_DOUBLE, name, lo, hi};
}

bool zrCheckRange(const char* name, double value, double lo, double hi)
{
    // Both ends are allowed: 5 passes for 0 to 5. NaN is refused whatever the limits.
    if (!std::isnan(value) && value >= lo && value <= hi) return true;
    zrerr().set("%s = %s is outside its allowed range: %s to %s\n", name ? name : "value", Number(value).c_str(),
                Number(lo).c_str(), Number(hi).c_str());
    return false;
}

// Compares and prints whole numbers without going through double, so large counts keep all their
// digits.
bool zrCheckCount(const char* name, long long value, long long lo, long long hi)
{
    if (value >= lo && value <= hi) return true;
    zrerr().set("%s = %lld is outside its allowed range: %lld to %lld\n", name ? name : "value", value, lo, hi);
    return false;
}

namespace {
template <class T>
bool CheckExpression(const char* name, const zrParameter<T>& p, int kind)
{
    // Followed as GetValue follows it: an undefined parameter reads its parent.
    const zrParameter<T>* q = &p;
    while (q->IsUndefined() && q->GetParent()) q = q->GetParent();
    zrNamedVariable* v = q->GetVariable();
    // Without a variable there is no expression text to judge, so a plain number passes here and
    // is left to the range check.
    if (!v || q->IsUndefined()) return true;
    std::complex<double> z;
    return zrCheckNumberText(name, v->GetExpression().Chars(), v->GetNameSpace(), kind, 1, 0, z);
}
}  // namespace

bool zrCheckExpression(const char* name, const zrParameter<int>& p, int kind) { return CheckExpression(name, p, kind); }
bool zrCheckExpression(const char* name, const zrParameter<float>& p, int kind)
{
    return CheckExpression(name, p, kind);
}
bool zrCheckExpression(const char* name, const zrParameter<double>& p, int kind)
{
    return CheckExpression(name, p, kind);
}
bool zrCheckExpression(const char* name, const zrParameter<std::complex<double>>& p, int kind)
{
    return CheckExpression(name, p, kind);
}

bool zrCheckBound(const zrBound& b)
{
    // The text is judged before the value, because an expression that fails to evaluate can read
    // as 0, and 0 may well lie inside the range.
    if (b.type == ZRCMD_PARAM_INT &&
        !zrCheckExpression(b.name, *static_cast<const zrParameter<int>*>(b.address), ZRNUM_WHOLE))
        return false;
    if (b.type == ZRCMD_PARAM_DOUBLE &&
        !zrCheckExpression(b.name, *static_cast<const zrParameter<double>*>(b.address), ZRNUM_REAL))
        return false;
    const double v = ValueOf(b);
    // The limits of a count lose their fraction toward zero: a lower limit of 1.5 would admit 1.
    // Integer bounds should therefore have whole limits.
    if (IsInteger(b)) return zrCheckCount(b.name, (long long)v, (long long)b.lo, (long long)b.hi);
    return zrCheckRange(b.name, v, b.lo, b.hi);
}

// Stops at the first violation, so later bounds are not examined. An empty list passes.
bool zrCheckBounds(const zrBound* bounds, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!zrCheckBound(bounds[i])) return false;
    return true;
}

// True means that a bound took charge of the element, even if the value was refused; the error
// record tells the difference. False means that nothing was stored here.
bool zrStoreBounded(ZRCommandElt& elt, const char* value, const char* name, const zrBound* bounds, size_t n)
{
    const void* p = elt.getScalarPtr();
    for (size_t i = 0; i < n; ++i) {
        const zrBound& b = bounds[i];
        // The address alone is not enough, since an object and its first member can share one; the
        // type must match as well.
        if (b.address != p || b.type != elt.getType()) continue;
        // A count is checked against its own range as the user wrote it,
        // before anything is stored.
        long long whole = 0;
        // A positive result ends the call as handled, with the variable untouched.
        if (IsInteger(b) && zrIntegerFieldValue(elt, value, b.name, (long long)b.lo, (long long)b.hi, whole, name) > 0)
            return true;
        switch (b.type) {
        case ZRCMD_INT:
            StoreChecked<int>(elt, value, name, b);
            return true;
        case ZRCMD_DOUBLE:
            StoreChecked<double>(elt, value, name, b);
            return true;
        case ZRCMD_PARAM_INT:
            StoreChecked<zrParameter<int>>(elt, value, name, b);
            return true;
        case ZRCMD_PARAM_DOUBLE:
            StoreChecked<zrParameter<double>>(elt, value, name, b);
            return true;
        default:
            return false;
        }
    }
    return false;
}

// Checks the integers of a line in order, one field per spec, and discards their values. A null
// line is treated as empty text.
bool zrCheckIntParamFields(const char* line, const zrIntFieldSpec* fields, size_t n)
{
    const char* p = line ? line : "";
    for (size_t k = 0; k < n; ++k) {
        while (*p == ' ' || *p == '\t') ++p;
        // A field in quotes or parentheses is passed over without a range check but still uses up
        // its spec. In 3 "n" 7 the 7 is checked against the third spec.
        const char close = *p == '"' ? '"' : *p == '(' ? ')' : 0;
        if (close) {
            const char* q = std::strchr(p + 1, close);
            if (!q) {
                SyntaxErr("%s = %s is not closed\n", fields[k].name, p);
                return false;
            }
            p = q + 1;
            continue;
        }
        int v = 0;
        const char* end = p;
        if (!zrReadIntField(p, fields[k].name, fields[k].lo, fields[k].hi, v, &end)) return false;
        // The next field starts where the reader stopped, so the specs must be in the order of the
        // line.
        p = end;
    }
    return true;
}
