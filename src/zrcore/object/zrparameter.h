// Value-or-expression parameters: the number type of every user-settable
// quantity.  A parameter holds a plain value of T, or an expression over the
// named variables of a name space (kept in an anonymous variable it owns),
// or is undefined and then inherits through its parent link.
//
// Instances: int, float, double, std::complex<double>.
#ifndef ZRCORE_OBJECT_ZRPARAMETER_H
#define ZRCORE_OBJECT_ZRPARAMETER_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrnamedvar.h"

class CheckSum;

template <class T>
class zrParameter {
public:
    zrParameter();
    zrParameter(T v);
    zrParameter(const zrParameter& other);
    zrParameter(zrNameSpace* space, const zrParameter& other);
    ~zrParameter();
    zrParameter& operator=(const zrParameter& other);
    zrParameter& operator=(T v);

    bool IsUndefined() const { return undefined; }
    bool IsValue() const;
    const zrParameter* GetParent() const { return parent; }
    // Whether an empty text is a value this parameter may be given: it
    // means "use the parent's value" (or the owner's own meaning of unset),
    // so only a parameter that has or had a parent, that its owner unsets
    // (SetExpression with an empty text: a member that follows another
    // once linked, or whose unset state means a default), or that is unset
    // already takes it.  Elsewhere an empty text would be read as 0 by
    // everything that uses the value.
    bool TakesEmpty() const { return undefined || parent || mayInherit; }
    // Marks a parameter that follows a parent once its owner is linked (a
    // device's element read from a file before it joins the device): an
    // empty text is then read, as it is written, meaning "follow".
    void MayInherit() { mayInherit = true; }
    void SetParent(const zrParameter* p)
    {
        parent = p;
        if (p) mayInherit = true;
    }

    T GetValue() const;
    operator T() const { return GetValue(); }
    // The value by the number rule of a field named name: an expression
    // whose variables have since made it complex, not finite or (for int)
    // not whole fails with "NAME = EXPRESSION REASON" in the calling
    // thread's error record, and false; out is then left alone.
    bool CheckedValue(const char* name, T& out) const;
    ZRString GetValueString() const;
    ZRString GetMyExpression() const;
    ZRString GetExpression() const;
    ZRString Write() const;

    bool ValueEquals(const zrParameter& other) const;
    bool operator==(const zrParameter& other) const;
    bool ExpressionEquals(const zrParameter& other) const { return *this == other; }
    bool operator!=(const zrParameter& other) const { return !(*this == other); }
    bool operator==(T v) const { return GetValue() == v; }
    bool operator!=(T v) const { return !(GetValue() == v); }

    void AppendCheckSum(CheckSum& sum) const;

    void SetValue(T v);
    bool SetValue(const ZRString& text);
    void SetExpression(zrNameSpace* space, const ZRString& text);
    void SetValueOrExpression(zrNameSpace* space, const ZRString& text);

    zrParameter& operator+=(T x);
    zrParameter& operator-=(T x);
    zrParameter& operator*=(T x);
    zrParameter& operator/=(T x);

    void CopyFrom(zrNameSpace* space, const zrParameter& other);

    // Reads one parameter (a quoted expression, a parenthesised number or a
    // number) from the front of text and removes what it read.
    bool Read(zrNameSpace* space, ZRString& text);
    // Reads one number from the front of text and removes what it read.
    static bool Read(T& out, ZRString& text);

    // The owned variable holding the expression, or none.
    zrNamedVariable* GetVariable() const { return variable; }

protected:
    T GetExpressionValue() const;

private:
    const zrParameter* Resolved() const;
    bool CountsAsValue() const;
    void DropVariable();
    void BindExpression(zrNameSpace* space, const ZRString& text);
    void MakeUndefined();
    // True when an empty field may be read (TakesEmpty); else false, with
    // the reader's syntax error naming the line.
    bool ReadsEmpty() const;

    zrNamedVariable* variable;
    const zrParameter* parent;
    bool undefined;
    bool mayInherit = false;  // sticky: set by SetParent and by SetExpression("")
    T value;
};

extern template class zrParameter<int>;
extern template class zrParameter<float>;
extern template class zrParameter<double>;
extern template class zrParameter<std::complex<double>>;

ZRCORE_API_END
#endif
