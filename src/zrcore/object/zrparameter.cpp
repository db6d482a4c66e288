#include "zrcore/object/zrparameter.h"

#include <cmath>
#include <string>
#include <type_traits>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/detail/zrevalfailures.h"
#include "zrcore/object/zrchecksum.h"

namespace {

typedef std::complex<double> Cx;

void AppendValue(CheckSum& sum, int v) { sum.Append(v); }
void AppendValue(CheckSum& sum, float v) { sum.Append(static_cast<double>(v)); }
void AppendValue(CheckSum& sum, double v) { sum.Append(v); }
void AppendValue(CheckSum& sum, const Cx& v) { sum.Append(v); }

template <class T>
int CheckSumMode()
{
    return std::is_same<T, Cx>::value ? 1 : 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'; }

// Index of the first character after the leading blanks.
size_t SkipBlanks(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

size_t NumberRun(const std::string& s, size_t from)
{
    size_t i = from;
    while (i < s.size() && IsNumberChar(s[i])) ++i;
    return i;
}

// An int parameter's number in a file is read as its command reads it: the
// field's whole text (to the next blank or comment) a whole number, never
// rounded ("7.5") nor cut short ("5abc").
bool IsWholeField(const std::string& s, size_t start, size_t end)
{
    if (end < s.size() && !IsBlank(s[end]) && s[end] != '\r' && s[end] != '\n' && s.compare(end, 2, "//") != 0)
        return false;
    double v = 0;
    long long k = 0;
    return zrStringToNumber<double>(ZRString(s.c_str() + start, static_cast<int>(end - start)), v) &&
           zrWholeNumber(v, -2147483647, 2147483647, k) == ZRWHOLE_OK;
}

}  // namespace

template <class T>
zrParameter<T>::zrParameter() : variable(nullptr), parent(nullptr), undefined(true), value()
{}

template <class T>
zrParameter<T>::zrParameter(T v) : variable(nullptr), parent(nullptr), undefined(false), value(v)
{}

template <class T>
zrParameter<T>::zrParameter(const zrParameter& other)
    : variable(nullptr), parent(other.parent), undefined(false), value()
{
    CopyFrom(other.variable ? other.variable->GetNameSpace() : nullptr, other);
}

template <class T>
zrParameter<T>::zrParameter(zrNameSpace* space, const zrParameter& other)
    : variable(nullptr), parent(nullptr), undefined(false), value()
{
    CopyFrom(space, other);
}

template <class T>
zrParameter<T>::~zrParameter()
{
    DropVariable();
}

template <class T>
zrParameter<T>& zrParameter<T>::operator=(const zrParameter& other)
{
    CopyFrom(other.variable ? other.variable->GetNameSpace() : nullptr, other);
    return *this;
}

template <class T>
zrParameter<T>& zrParameter<T>::operator=(T v)
{
    SetValue(v);
    return *this;
}

template <class T>
void zrParameter<T>::DropVariable()
{
    delete variable;
    variable = nullptr;
}

template <class T>
void zrParameter<T>::MakeUndefined()
{
    undefined = true;
    value = T();
}

template <class T>
const zrParameter<T>* zrParameter<T>::Resolved() const
{
    const zrParameter* p = this;
    while (p->undefined && p->parent) p = p->parent;
    return p;
}

template <class T>
bool zrParameter<T>::IsValue() const
{
    const zrParameter* p = Resolved();
    return !p->variable && !p->undefined;
}

template <class T>
bool zrParameter<T>::CountsAsValue() const
{
    if (undefined && parent) return parent->IsValue();
    return !undefined && !variable;
}

template <class T>
T zrParameter<T>::GetExpressionValue() const
{
    const unsigned failures = zrobject_detail::EvaluationFailures();
    const Cx z = variable->GetValue();
    // The value was checked when it was set, but its variables may have
    // moved since: an update must not compute with what no longer
    // evaluates (its kept value is no result), nor take the real part of
    // what became complex, nor round what became a fraction, nor compute
    // with inf.
    if (zrobject_detail::DeclaringUpdateInputs() && !zrerr()) {
        const char* why = nullptr;
        if (zrobject_detail::EvaluationFailures() != failures) {
            zrerr().set("Expression \"%s\" cannot be evaluated: %s\n", variable->GetExpression().Chars(),
                        zrobject_detail::LastEvaluationFailure().c_str());
        } else if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
            why = "is not a finite number";
        else if (!std::is_same<T, Cx>::value && z.imag() != 0)
            why = "is complex";
        else if (std::is_same<T, int>::value && z.real() != std::trunc(z.real()))
            why = "is not a whole number";
        if (why) zrerr().set("Expression \"%s\" %s\n", variable->GetExpression().Chars(), why);
    }
    T v = T();
    zrComplexToNumber<T>(z, v);
    return v;
}

template <class T>
T zrParameter<T>::GetValue() const
{
    const zrParameter* p = Resolved();
    return p->variable ? p->GetExpressionValue() : p->value;
}

template <class T>
ZRString zrParameter<T>::GetMyExpression() const
{
    if (undefined) return ZRString("");
    if (variable) return ZRString(variable->GetExpression());
    // The text a value is edited, sent and saved as: every digit it needs.
    return zrWriteNumber<T>(value);
}

template <class T>
ZRString zrParameter<T>::GetExpression() const
{
    if (undefined && parent) return parent->GetExpression();
    if (variable) return ZRString(variable->GetExpression());
    if (undefined) return ZRString("");
    return zrWriteNumber<T>(value);
}

template <class T>
ZRString zrParameter<T>::GetValueString() const
{
    if (undefined && parent) return parent->GetValueString();
    if (undefined) return ZRString("");
    if (variable) return zrNumberToString<T>(GetExpressionValue());
    return zrNumberToString<T>(value);
}

template <class T>
ZRString zrParameter<T>::Write() const
{
    if (undefined) return ZRString("\"\"");
    if (variable) {
        ZRString s("\"");
        s += variable->GetExpression();
        s += "\"";
        return s;
    }
    return zrWriteNumber<T>(value);
}

template <class T>
bool zrParameter<T>::ValueEquals(const zrParameter& other) const
{
    return GetValue() == other.GetValue();
}

template <class T>
bool zrParameter<T>::operator==(const zrParameter& other) const
{
    const bool mine = CountsAsValue(), theirs = other.CountsAsValue();
    if (mine && theirs) return GetValue() == other.GetValue();
    if (mine != theirs) return false;
    return GetExpression() == other.GetExpression();
}

template <class T>
void zrParameter<T>::AppendCheckSum(CheckSum& sum) const
{
    if (CountsAsValue()) {
        AppendValue(sum, GetValue());
    } else if (!undefined || !parent) {
        GetValue();  // brings the variables up to date
        sum.Append(GetExpression().Chars());
        if (variable) variable->AppendCheckSum(sum, CheckSumMode<T>());
    } else {
        parent->AppendCheckSum(sum);
    }
}

template <class T>
void zrParameter<T>::SetValue(T v)
{
    DropVariable();
    value = v;
    undefined = false;
}

template <class T>
bool zrParameter<T>::SetValue(const ZRString& text)
{
    T v = T();
    if (!zrStringToNumber<T>(text, v)) return false;
    SetValue(v);
    return true;
}

template <class T>
void zrParameter<T>::BindExpression(zrNameSpace* space, const ZRString& text)
{
    if (variable && variable->GetNameSpace() == space) {
        variable->SetExpression(text);
    } else {
        DropVariable();
        variable = new zrNamedVariable(space, zrNamedVariable::ANONYMOUS);
        variable->SetExpression(text);
    }
    undefined = false;
}

template <class T>
void zrParameter<T>::SetExpression(zrNameSpace* space, const ZRString& text)
{
    if (text.Empty() || !zrIsNameSpace(space)) {
        MakeUndefined();  // any variable is kept
        return;
    }
    BindExpression(space, text);
}

template <class T>
void zrParameter<T>::SetValueOrExpression(zrNameSpace* space, const ZRString& text)
{
    if (!SetValue(text)) SetExpression(space, text);
}

template <class T>
zrParameter<T>& zrParameter<T>::operator+=(T x)
{
    const T v = GetValue();
    SetValue(v + x);
    return *this;
}

template <class T>
zrParameter<T>& zrParameter<T>::operator-=(T x)
{
    const T v = GetValue();
    SetValue(v - x);
    return *this;
}

template <class T>
zrParameter<T>& zrParameter<T>::operator*=(T x)
{
    const T v = GetValue();
    SetValue(v * x);
    return *this;
}

template <class T>
zrParameter<T>& zrParameter<T>::operator/=(T x)
{
    if constexpr (std::is_integral<T>::value) {
        // An integer division by zero would end the program.
        if (x == 0) {
            CodeError("zrParameter<int>::operator/= by zero", __FILE__, __LINE__);
            return *this;
        }
    }
    const T v = GetValue();
    SetValue(v / x);
    return *this;
}

template <class T>
void zrParameter<T>::CopyFrom(zrNameSpace* space, const zrParameter& other)
{
    if (&other == this) return;
    if (space == ZRNS_VALUES_ONLY) {
        const T v = other.GetValue();  // before dropping anything it may read
        DropVariable();
        parent = nullptr;
        undefined = false;
        value = v;
        return;
    }
    DropVariable();
    parent = other.parent;
    undefined = other.undefined;
    if (!other.variable) {
        value = other.value;
    } else if (!zrIsNameSpace(space)) {
        value = other.GetExpressionValue();
    } else {
        variable = new zrNamedVariable(space, zrNamedVariable::ANONYMOUS);
        variable->SetExpression(other.GetExpression());
        value = other.value;
    }
}

template <class T>
bool zrParameter<T>::Read(zrNameSpace* space, ZRString& text)
{
    const std::string s(text.Chars(), text.Length());
    const size_t start = SkipBlanks(s);
    if (start == s.size()) {
        text = "";
        MakeUndefined();
        return true;
    }
    undefined = false;
    const char first = s[start];
    if (first == '"') {
        const size_t close = s.find('"', start + 1);
        if (close == std::string::npos) {
            text = ZRString(s.c_str() + start + 1);
            return false;
        }
        const ZRString expr(s.c_str() + start + 1, static_cast<int>(close - start - 1));
        if (expr.Empty() || !zrIsNameSpace(space))
            MakeUndefined();
        else
            BindExpression(space, expr);
        text = ZRString(s.c_str() + close + 1);
        return true;
    }
    if (first == '(') {
        const size_t close = s.find(')', start);
        if (close == std::string::npos) {
            text = ZRString(s.c_str() + start);
            return false;
        }
        const ZRString number(s.c_str() + start, static_cast<int>(close - start + 1));
        if (!SetValue(number)) {
            text = ZRString(s.c_str() + start);
            return false;
        }
        text = ZRString(s.c_str() + close + 1);
        return true;
    }
    const size_t end = NumberRun(s, start);
    const ZRString number(s.c_str() + start, static_cast<int>(end - start));
    text = ZRString(s.c_str() + end);
    if (std::is_same<T, int>::value && !IsWholeField(s, start, end)) return false;
    return SetValue(number);
}

template <class T>
bool zrParameter<T>::Read(T& out, ZRString& text)
{
    const std::string s(text.Chars(), text.Length());
    const size_t start = SkipBlanks(s);
    if (start == s.size()) {
        text = "";
        return false;
    }
    const size_t end = NumberRun(s, start);
    text = ZRString(s.c_str() + end);
    return zrStringToNumber<T>(ZRString(s.c_str() + start, static_cast<int>(end - start)), out);
}

template class zrParameter<int>;
template class zrParameter<float>;
template class zrParameter<double>;
template class zrParameter<std::complex<double>>;
