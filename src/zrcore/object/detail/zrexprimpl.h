// What the formula compiler, the evaluator and the built-in functions
// share: the per-type arithmetic, the instructions of the evaluation form
// and the built-in kernels the evaluator runs without a call.  Internal to
// the expression code; nothing outside src/zrcore/object/zrexpr*.cpp
// includes it.
#ifndef ZRCORE_OBJECT_DETAIL_ZREXPRIMPL_H
#define ZRCORE_OBJECT_DETAIL_ZREXPRIMPL_H

#include <climits>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>

#include "zrcore/object/zrexpr.h"

namespace zrexpr_detail {

typedef std::complex<double> Cx;

// Decimal numbers only: hexadecimal, infinity and NaN spellings are names.
bool ParseReal(const char* s, size_t n, double& v);

// Truncation toward zero into an int; values outside the int range and NaN
// give the nearest end (INT_MIN for NaN), which no index range contains.
inline int TruncToInt(double d)
{
    if (!(d > static_cast<double>(INT_MIN) - 1.0)) return INT_MIN;
    if (!(d < static_cast<double>(INT_MAX) + 1.0)) return INT_MAX;
    return static_cast<int>(d);
}

// Instructions of the evaluation form.  "_NUM" and "_PAR" forms take their
// right operand from the instruction (a number, a parameter); NUM_SUB and
// NUM_DIV have a number as their left operand.
enum OpCode {
    OP_NUM,
    OP_PARAM,
    OP_PARAM_SQ,  // a parameter squared (real build)
    OP_NSVAR,
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_ADD_NUM,
    OP_SUB_NUM,
    OP_MUL_NUM,
    OP_DIV_NUM,
    OP_ADD_PAR,
    OP_SUB_PAR,
    OP_MUL_PAR,
    OP_DIV_PAR,
    OP_PN_ADD,  // push parameter op number
    OP_PN_SUB,
    OP_PN_MUL,
    OP_PN_DIV,
    OP_PP_ADD,  // push parameter op parameter
    OP_PP_SUB,
    OP_PP_MUL,
    OP_PP_DIV,
    OP_NUM_SUB,
    OP_NUM_DIV,
    OP_NEG,
    OP_SQUARE,
    OP_CALL1,
    OP_CALL2,
    OP_CALLN,
    OP_INDEXED,
    OP_COND,
    OP_BRANCH1,
    OP_EQ,
    OP_NE,
    OP_LT,
    OP_LE,
    OP_GT,
    OP_GE,
    OP_ACCUM,
    OP_SQRT,  // the one-argument built-ins below, run without a call
    OP_EXP,
    OP_SIN,
    OP_COS,
    OP_LN,
    OP_ABS
};

template <class T>
bool IsPureBuiltin(ZRExprFunction<T> f);
template <class T>
bool IsBuiltinPower(ZRExprFunction<T> f);
template <>
bool IsPureBuiltin<double>(ZRExprFunction<double> f);
template <>
bool IsPureBuiltin<std::complex<double>>(ZRExprFunction<std::complex<double>> f);
template <>
bool IsBuiltinPower<double>(ZRExprFunction<double> f);
template <>
bool IsBuiltinPower<std::complex<double>>(ZRExprFunction<std::complex<double>> f);


// The opcode of an instruction that runs the built-in one-argument function
// f without a call, or -1.
template <class T>
int InlineUnaryCode(ZRExprFunction<T> f);
template <>
int InlineUnaryCode<double>(ZRExprFunction<double> f);
template <>
int InlineUnaryCode<std::complex<double>>(ZRExprFunction<std::complex<double>> f);

// The kernels of one-argument built-ins: the registered functions are
// these, and the evaluator runs them inline.  Principal values of the
// complex ones lie on the upper side of a branch cut whatever the sign of a
// zero imaginary part (negation leaves -0 there): sqrt(-4) is 2i and ln(-1)
// is i*pi.
inline Cx Principal(const Cx& z) { return Cx(z.real(), z.imag() + 0.0); }

inline double KSqrt(double x)
{
    if (x < 0) throw ZRExprErr("negative argument in sqrt\n");
    return std::sqrt(x);
}
inline double KExp(double x) { return x < -100 ? 0.0 : std::exp(x); }
inline double KSin(double x) { return std::sin(x); }
inline double KCos(double x) { return std::cos(x); }
inline double KLn(double x)
{
    if (x <= 0) throw ZRExprErr("DOMAIN error in function \"ln\"\n");
    return std::log(x);
}
inline double KAbs(double x) { return std::fabs(x); }

inline Cx KSqrt(const Cx& z) { return std::sqrt(Principal(z)); }
inline Cx KExp(const Cx& z) { return z.real() < -100 ? Cx(0.0, 0.0) : std::exp(z); }
inline Cx KSin(const Cx& z) { return std::sin(z); }
inline Cx KCos(const Cx& z) { return std::cos(z); }
inline Cx KLn(const Cx& z) { return std::log(Principal(z)); }
inline Cx KAbs(const Cx& z) { return Cx(std::abs(z), 0.0); }

template <class T>
struct ExprTraits;

template <>
struct ExprTraits<double> {
    static double Re(double v) { return v; }
    static bool IsZero(double v) { return v == 0.0; }
    static double Negate(double v) { return -0.0 - v; }
    static bool Eq(double a, double b) { return a == b; }
    static bool Lt(double a, double b) { return a < b; }
    static bool Le(double a, double b) { return a <= b; }
    static double FromVariable(const Cx& z) { return z.real(); }
    static bool ParseNumber(const std::string& tok, double& v) { return ParseReal(tok.data(), tok.size(), v); }
};

template <>
struct ExprTraits<Cx> {
    static double Re(const Cx& v) { return v.real(); }
    static bool IsZero(const Cx& v) { return v.real() == 0.0 && v.imag() == 0.0; }
    static Cx Negate(const Cx& v) { return -v; }
    static bool Eq(const Cx& a, const Cx& b) { return a.real() == b.real() && a.imag() == b.imag(); }
    static bool Lt(const Cx& a, const Cx& b) { return a.real() < b.real(); }
    static bool Le(const Cx& a, const Cx& b) { return a.real() <= b.real(); }
    static Cx FromVariable(const Cx& z) { return z; }
    // "2j", "1.5e-3j": an imaginary number; "j" alone and "...J" are names.
    static bool ParseNumber(const std::string& tok, Cx& v)
    {
        double d;
        if (ParseReal(tok.data(), tok.size(), d)) {
            v = Cx(d, 0.0);
            return true;
        }
        if (tok.size() >= 2 && tok.back() == 'j' && ParseReal(tok.data(), tok.size() - 1, d)) {
            v = Cx(0.0, d);
            return true;
        }
        return false;
    }
};

}  // namespace zrexpr_detail

#endif
