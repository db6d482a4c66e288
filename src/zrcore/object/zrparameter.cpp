#include "zrcore/object/zrparameter.h"

#include <cfenv>
#include <cmath>
#include <string>
#include <type_traits>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/detail/zrevalfailures.h"
#include "zrcore/base/zrtextfile.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrnumbertext.h"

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

bool ParmIsBlank(char c) { return c == ' ' || c == '\t'; }

// Index of the first character after the leading blanks.
size_t SkipBlanks(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && ParmIsBlank(s[i])) ++i;
    return i;
}


// Where a field's text in a file ends: a blank, the line end or a comment.
size_t FieldEnd(const std::string& s, size_t start)
{
    size_t i = start;
    while (i < s.size() && !ParmIsBlank(s[i]) && s[i] != '\r' && s[i] != '\n' && s.compare(i, 2, "//") != 0) ++i;
    return i;
}

template <class T>
T FromComplex(const Cx& v)
{
    if constexpr (std::is_same<T, Cx>::value)
        return v;
    else
        return static_cast<T>(v.real());
}

template <class T>
int FieldKind()
{
    return std::is_same<T, Cx>::value ? ZRNUM_COMPLEX : std::is_same<T, int>::value ? ZRNUM_WHOLE : ZRNUM_REAL;
}

// A number in a file is read by the rule of the field's command: its whole
// text (quoted: the expression over the project's variables) one finite
// number of the field's kind, never cut short ("7x", "2*3" unquoted read
// as its first digits) nor taken when no number ("abc", "nan", "1e400").
// A refusal is a syntax error naming the text and the line it stood on.
// A name no variable bears yet is left to the update, which refuses it.
template <class T>
bool FieldHolds(const std::string& text, zrNameSpace* space, Cx& v)
{
    const double lo = std::is_same<T, int>::value ? -2147483647.0 : 1;
    const double hi = std::is_same<T, int>::value ? 2147483647.0 : 0;
    ZRString message;
    // Reading "1e400" raises the overflow flag, which the next calculation
    // would take for its own.
    std::fenv_t env;
    std::feholdexcept(&env);
    const int r = zrNumberText("value", text.c_str(), space, FieldKind<T>(), lo, hi, v, &message);
    std::fesetenv(&env);
    if (r == ZRNUM_OK) return true;
    // A quoted expression may name what the block defines after it (a
    // section's own parameters): such a name is checked at the update.
    if (zrIsNameSpace(space) && (r == ZRNUM_UNDEFINED || r == ZRNUM_NOT_EVALUATED)) return true;
    if (!zrQuietFieldRead::Active()) SyntaxErr("%s\n   in line: %s\n", message.Chars(), FBuff::LastLine());
    return false;
}

thread_local int tQuietFieldReads = 0;

}  // namespace

zrQuietFieldRead::zrQuietFieldRead() { ++tQuietFieldReads; }
zrQuietFieldRead::~zrQuietFieldRead() { --tQuietFieldReads; }
bool zrQuietFieldRead::Active() { return tQuietFieldReads > 0; }

template <class T>
zrParameter<T>::zrParameter() : variable(nullptr), parent(nullptr), undefined(true), value()
{}

template <class T>
zrParameter<T>::zrParameter(T v) : variable(nullptr), parent(nullptr), undefined(false), value(v)
{}

template <class T>
zrParameter<T>::zrParameter(const zrParameter& other)
    : variable(nullptr), parent(other.parent), undefined(false), mayInherit(other.mayInherit), value()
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
    // Unset with no parent: its value, never the expression it held before
    // (the variable is kept only to be bound again).
    return p->variable && !p->undefined ? p->GetExpressionValue() : p->value;
}

template <class T>
bool zrParameter<T>::CheckedValue(const char* name, T& out) const
{
    const zrParameter* p = Resolved();
    if (!p->variable || p->undefined) {
        out = p->value;
        return true;
    }
    const Cx z = p->variable->GetValue();
    ZRString message;
    if (zrNumberValue(name, p->variable->GetExpression().Chars(), z, FieldKind<T>(), 1, 0, &message) != ZRNUM_OK) {
        zrerr().set("%s\n", message.Chars());
        return false;
    }
    T v = T();
    zrComplexToNumber<T>(z, v);
    out = v;
    return true;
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
    if (undefined) return ZRString("");  // as it is written and read back
    if (variable) return ZRString(variable->GetExpression());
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
    // An unset parameter without a parent is used as its value (T()): it
    // sums as that value, as a copy of it by value does.  A calculation
    // that compares the sum of the guide it copied by value with the
    // user's guide would otherwise find them never equal and recompute,
    // replacing the copy under whoever still reads it.
    if (CountsAsValue() || (undefined && !parent)) {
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
        // The owner unsets it: an empty text is a value it may be given.
        if (text.Empty()) mayInherit = true;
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
    mayInherit = mayInherit || other.mayInherit;
    if (!other.variable) {
        value = other.value;
    } else if (!zrIsNameSpace(space)) {
        value = other.undefined ? other.value : other.GetExpressionValue();
    } else {
        variable = new zrNamedVariable(space, zrNamedVariable::ANONYMOUS);
        variable->SetExpression(other.GetExpression());
        value = other.value;
    }
}

template <class T>
bool zrParameter<T>::ReadsEmpty() const
{
    if (TakesEmpty()) return true;
    if (!zrQuietFieldRead::Active())
        SyntaxErr("value \"\" is empty, and this field has no value to inherit\n   in line: %s\n", FBuff::LastLine());
    return false;
}

template <class T>
bool zrParameter<T>::Read(zrNameSpace* space, ZRString& text)
{
    const std::string s(text.Chars(), text.Length());
    const size_t start = SkipBlanks(s);
    if (start == s.size()) {
        text = "";
        if (!ReadsEmpty()) return false;
        MakeUndefined();
        return true;
    }
    const char first = s[start];
    if (first == '"') {
        const size_t close = s.find('"', start + 1);
        if (close == std::string::npos) {
            text = ZRString(s.c_str() + start + 1);
            return false;
        }
        const ZRString expr(s.c_str() + start + 1, static_cast<int>(close - start - 1));
        text = ZRString(s.c_str() + close + 1);
        Cx v;
        if (expr.Empty() || !zrIsNameSpace(space)) {
            if (expr.Empty() && !ReadsEmpty()) return false;
            MakeUndefined();
        } else {
            if (!FieldHolds<T>(std::string(expr.Chars(), expr.Length()), space, v)) return false;
            BindExpression(space, expr);
        }
        return true;
    }
    if (first == '(') {
        const size_t close = s.find(')', start);
        if (close == std::string::npos) {
            // "(4": refused by the rule, which tells the open bracket; the
            // text is left as it was.
            Cx none;
            FieldHolds<T>(s.substr(start, FieldEnd(s, start) - start), nullptr, none);
            text = ZRString(s.c_str() + start);
            return false;
        }
        const ZRString number(s.c_str() + start, static_cast<int>(close - start + 1));
        // The field ends with its ")": "(2)(3)" is no pair.
        if (FieldEnd(s, close + 1) != close + 1) {
            const size_t end = FieldEnd(s, close + 1);
            Cx none;
            text = ZRString(s.c_str() + end);
            return FieldHolds<T>(s.substr(start, end - start), nullptr, none) && false;
        }
        // The pair form: for the complex type a pair, for the others one
        // number in parentheses is no form they are written in.
        Cx v;
        T t = T();
        if (!zrStringToNumber<T>(number, t)) {
            text = ZRString(s.c_str() + start);
            return false;
        }
        text = ZRString(s.c_str() + close + 1);
        if (!FieldHolds<T>(std::string(number.Chars(), number.Length()), nullptr, v)) return false;
        SetValue(t);
        return true;
    }
    const size_t end = FieldEnd(s, start);
    const std::string field = s.substr(start, end - start);
    text = ZRString(s.c_str() + end);
    Cx v;
    if (!FieldHolds<T>(field, nullptr, v)) return false;
    // A literal is read as the field's type reads it; a constant
    // expression gives its value.
    if (SetValue(ZRString(field.c_str()))) return true;
    SetValue(FromComplex<T>(v));
    return true;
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
    // The field's whole text, as a parameter's field is read.
    const size_t end = FieldEnd(s, start);
    const std::string field = s.substr(start, end - start);
    text = ZRString(s.c_str() + end);
    Cx v;
    if (!FieldHolds<T>(field, nullptr, v)) return false;
    T t = T();
    out = zrStringToNumber<T>(ZRString(field.c_str()), t) ? t : FromComplex<T>(v);
    return true;
}

template class zrParameter<int>;
template class zrParameter<float>;
template class zrParameter<double>;
template class zrParameter<std::complex<double>>;
