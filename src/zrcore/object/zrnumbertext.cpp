#include "zrcore/object/zrnumbertext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

// Longer texts are cut in messages, so that the reason after them is never
// lost to the length of the error record.
constexpr size_t kShownCharacters = 160;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsTokenCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
}

std::string Trim(const char* text)
{
    if (!text) return std::string();
    const char* b = text;
    while (IsBlank(*b)) ++b;
    const char* e = b + std::strlen(b);
    while (e > b && IsBlank(e[-1])) --e;
    return std::string(b, e);
}

std::string Number(double v)
{
    if (v == std::trunc(v) && std::fabs(v) < 1e18) {
        char b[40];
        std::snprintf(b, sizeof b, "%.0f", v);
        return b;
    }
    return zrWriteNumber(v).Chars();
}

// Whether text, made only of the characters of a number literal, is one
// whole literal: a sign, digits with at most one point (a digit at least),
// an exponent with its digits.  "4e", "4e+" and "." are not: the exponent
// or the number they begin is missing.
bool IsWholeLiteral(const std::string& t)
{
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == t.size();
}

// Whether a '+' or '-' in t stands between two operands (not a leading
// sign, not an exponent's sign).
bool HasOperator(const std::string& t)
{
    for (size_t i = 1; i < t.size(); ++i)
        if ((t[i] == '+' || t[i] == '-') && t[i - 1] != 'e' && t[i - 1] != 'E') return true;
    return false;
}

// Whether t is made only of the characters of a number literal and begins
// as one (a name such as "e0" begins with a letter).
bool IsLiteralCharacters(const std::string& t)
{
    const size_t first = t.find_first_not_of("+-");
    return first != std::string::npos && (std::isdigit(static_cast<unsigned char>(t[first])) || t[first] == '.') &&
           t.find_first_not_of("0123456789.eE+-") == std::string::npos;
}

int Refuse(int code, const char* name, const std::string& given, const std::string& reason, ZRString* message)
{
    if (message) {
        *message = zrNamedText(name, given.c_str());
        *message += " ";
        *message += reason.c_str();
    }
    return code;
}

// A count is told that it is not whole: NaN is no whole number either.
int NonFinite(int kind, const char* name, const std::string& given, ZRString* message)
{
    if (kind == ZRNUM_WHOLE) return Refuse(ZRNUM_NOT_WHOLE, name, given, "is not a whole number", message);
    return Refuse(ZRNUM_NOT_FINITE, name, given, "is not a finite number", message);
}

int NumberText(const char* name, const char* text, zrNameSpace* space, int kind, double lo, double hi,
               std::complex<double>& out, ZRString* message);

}  // namespace

ZRString zrShownText(const char* text)
{
    std::string t = text ? text : "";
    if (t.size() > kShownCharacters) {
        const size_t all = t.size();
        t.resize(kShownCharacters);
        t += "... (" + std::to_string(all) + " characters in all)";
    }
    return ZRString(t.c_str());
}

ZRString zrNamedText(const char* name, const char* text)
{
    ZRString s((std::string(name && *name ? name : "value") + " = ").c_str());
    s += zrShownText(text);
    return s;
}

bool zrHasInnerBlank(const char* text)
{
    if (!text) return false;
    const char* p = text;
    char before = 0;
    while (*p) {
        if (IsBlank(*p)) {
            while (IsBlank(*p)) ++p;
            if (before && *p && IsTokenCharacter(before) && IsTokenCharacter(*p)) return true;
            continue;
        }
        before = *p++;
    }
    return false;
}

int zrNumberValue(const char* name, const char* text, std::complex<double> v, int kind, double lo, double hi,
                  ZRString* message)
{
    const std::string given = Trim(text);
    if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) return NonFinite(kind, name, given, message);
    if (kind != ZRNUM_COMPLEX && v.imag() != 0)
        return Refuse(ZRNUM_IS_COMPLEX, name, given, "is complex", message);
    if (kind == ZRNUM_WHOLE && v.real() != std::trunc(v.real()))
        return Refuse(ZRNUM_NOT_WHOLE, name, given, "is not a whole number", message);
    if (lo <= hi && !(v.real() >= lo && v.real() <= hi))
        return Refuse(ZRNUM_OUTSIDE, name, given,
                      "is outside its allowed range: " + Number(lo) + " to " + Number(hi), message);
    return ZRNUM_OK;
}

int zrNumberText(const char* name, const char* text, zrNameSpace* space, int kind, double lo, double hi,
                 std::complex<double>& out, ZRString* message, ZRString* reason)
{
    ZRString local;
    if (!message) message = &local;
    const int r = NumberText(name, text, space, kind, lo, hi, out, message);
    if (reason && r != ZRNUM_OK) {
        // The message is "NAME = TEXT REASON"; the reason is what follows.
        const ZRString head = zrNamedText(name, Trim(text).c_str());
        *reason = message->Chars() + std::min<size_t>(head.Length() + 1, message->Length());
    }
    return r;
}

namespace {
int NumberText(const char* name, const char* text, zrNameSpace* space, int kind, double lo, double hi,
               std::complex<double>& out, ZRString* message)
{
    const std::string given = Trim(text);
    if (given.empty()) return Refuse(ZRNUM_NOT_A_NUMBER, name, given, "is not a number", message);
    // "nan" or "inf" would otherwise be taken as the name of a variable.
    if (zrSpellsNonFinite(given.c_str())) return NonFinite(kind, name, given, message);
    if (IsLiteralCharacters(given) && !HasOperator(given) && !IsWholeLiteral(given))
        return Refuse(ZRNUM_NOT_A_NUMBER, name, given, "is not a number", message);
    if (zrHasInnerBlank(given.c_str()))
        return Refuse(ZRNUM_INNER_BLANK, name, given, "is not a number: a blank splits a number or a name", message);
    std::complex<double> z;
    ZRString why;
    int count = 0;
    switch (zrNamedVariable::EvaluateText(space, ZRString(given.c_str()), z, why, &count)) {
        case zrNamedVariable::TEXT_OK:
            break;
        case zrNamedVariable::TEXT_UNDEFINED:
            // Without a name space no name can be a variable: the text is no number.
            if (!zrIsNameSpace(space)) return Refuse(ZRNUM_UNDEFINED, name, given, "is not a number", message);
            return Refuse(ZRNUM_UNDEFINED, name, given,
                          std::string(count > 1 ? "refers to undefined variables " : "refers to undefined variable ") +
                              why.Chars(),
                          message);
        case zrNamedVariable::TEXT_NO_VALUE:
            return Refuse(ZRNUM_NOT_EVALUATED, name, given,
                          why.Length() ? std::string("cannot be evaluated: ") + why.Chars() : "cannot be evaluated",
                          message);
        default: {
            // The compiler's reason, such as "parse error" or a length limit.
            std::string reason = why.Chars();
            while (!reason.empty() && IsBlank(reason.back())) reason.pop_back();
            // The compiler takes what is no number for a name; that is told
            // only by the words "is not a number".
            if (reason.compare(0, 18, "undefined variable") == 0) reason.clear();
            return Refuse(ZRNUM_NOT_A_NUMBER, name, given,
                          reason.empty() ? std::string("is not a number") : "is not a number: " + reason, message);
        }
    }
    const int r = zrNumberValue(name, given.c_str(), z, kind, lo, hi, message);
    if (r == ZRNUM_OK) out = z;
    return r;
}

}  // namespace

int zrDefinitionText(const char* name, const char* text, zrNameSpace* space, bool later, ZRString* message)
{
    std::complex<double> v;
    const int r = zrNumberText(name, text, space, ZRNUM_COMPLEX, 1, 0, v, message);
    // The expression compiled: the names it uses may be defined later.
    if (later && (r == ZRNUM_UNDEFINED || r == ZRNUM_NOT_EVALUATED)) return ZRNUM_OK;
    return r;
}

bool zrCheckNumberText(const char* name, const char* text, zrNameSpace* space, int kind, double lo, double hi,
                       std::complex<double>& out)
{
    ZRString message;
    if (zrNumberText(name, text, space, kind, lo, hi, out, &message) == ZRNUM_OK) return true;
    zrerr().set("%s\n", message.Chars());
    return false;
}
