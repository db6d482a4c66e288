// The function tables and the built-in functions and constants of both
// builds.
#include "zrcore/object/zrexpr.h"

#include <cmath>
#include <vector>

#include "zrcore/numerics/zrspline.h"
#include "zrcore/object/detail/zrexprimpl.h"
#include "zrcore/base/zrnumutil.h"

using namespace zrexpr_detail;

// ---------------------------------------------------------- function tables

template <class T>
void ZRFuncParserM<T>::RegisterFunction(ZRExprFunction<T> function, const ZRString& name, int nargs)
{
    // Nothing looks for the name first: registering it again adds a second entry and does not
    // replace the first.
    this->append(FuncDataEltM<T>(function, name, nargs));
}

template <class T>
void ZRFuncParserM<T>::RegisterConstant(const ZRString& name, const T& value, const ZRString& description)
{
    ZRParameterM<T> c(name, description, 0, -1);
    // The value goes in before the append because c is local and must be complete when the table
    // receives it. The cast is unchecked, so T has to be the element type behind values.
    static_cast<T*>(c.values)[0] = value;
    constants.append(c);
}

template <class T>
bool ZRFuncParserM<T>::IsFunctionRegistered(const ZRString& name) const
{
    // These lists count from 1 to size() inclusive, unlike the zero-based p[i] of the argument
    // lists below.
    for (int i = 1; i <= this->size(); ++i)
        if ((*this)[i].name == name) return true;
    return false;
}

template <class T>
bool ZRFuncParserM<T>::IsConstantRegistered(const ZRString& name) const
{
    for (int i = 1; i <= constants.size(); ++i)
        if (constants[i].name == name) return true;
    return false;
}

// ------------------------------------------------------- built-in functions

namespace {

[[noreturn]] void TooFew(const char* fn) { throw ZRExprErr("too few arguments in function \"%s\"\n", fn); }

// x followed by n points (x[k], y[k]); the count rules of the
// interpolating functions.
int PointCount(const char* fn, int count)
{
    // The smallest call is x and two points, five arguments, since one point gives no line. As
    // this test comes first, four arguments are reported as too few, not as a wrong number.
    if (count < 5) TooFew(fn);
    if (count % 2 == 0) throw ZRExprErr("wrong number of arguments in function \"%s\"\n", fn);
    // With 7 arguments this gives (7 - 1) / 2 = 3 points.
    return (count - 1) / 2;
}

// Beyond either end the first or last line is extended. n must be at least 2, which PointCount
// ensures. With points (0,0), (1,10), (3,20), x = 2 takes e = 2 and gives (2 - 1) * (20 - 10) / (3
// - 1) + 10 = 15; x = 5 uses the same line and gives 30.
double LinInterp(double x, const double* xs, const double* ys, int n)
{
    // The comparison is negated so that a NaN is refused along with a falling or repeated x-value.
    // A repeat would make the divisor below zero.
    for (int k = 1; k < n; ++k)
        if (!(xs[k - 1] < xs[k])) throw ZRExprErr("the x-arguments must be monotonically increasing");
    int e = n;  // 0-based index of the right point of the line used
    for (int k = 1; k < n; ++k)
        if (x <= xs[k]) {
            e = k;
            break;
        }
    // x lies past the last point or is NaN: use the last line. A NaN then passes through the
    // arithmetic into the result.
    if (e == n) e = n - 1;
    return (x - xs[e - 1]) * (ys[e] - ys[e - 1]) / (xs[e] - xs[e - 1]) + ys[e - 1];
}

// Natural cubic spline through the points; two value columns in the
// complex build.
void SplineAt(double x, const std::vector<CSplineData>& pts, bool two, double& v1, double& v2)
{
    for (size_t k = 1; k < pts.size(); ++k)
        if (!(pts[k - 1].x < pts[k].x)) throw ZRExprErr("spline: the x-arguments must be monotonically increasing");
    if (std::isnan(x)) {  // no interval holds it
        v1 = v2 = x;
        return;
    }
    CSpline sp;
    sp.Load(pts.data(), static_cast<int>(pts.size()), "spline", two);
    v1 = sp.CalcY1(x);
    // Without a second column v2 is still set, so the caller gets two defined values.
    v2 = two ? sp.CalcY2(x) : 0.0;
}

// ---- real build

double rSqrt(const ParListR& p) { return KSqrt(p[0]); }

double rSign(const ParListR& p)
{
    if (p[0] == 0) return 0;
    return p[0] < 0 ? -1 : 1;
}

// An integer exponent allows a negative base: the power of the magnitude is taken and the sign
// follows from parity. (-2)^3 gives pow(2, 3) = 8, half = 1.5 is not whole, so -8; (-2)^2 has half
// = 1 and stays 4. cPow repeats this step, so change both together.
double RealPow(double x, double y)
{
    if (y - std::floor(y) != 0) {  // not an integer (NaN included)
        if (x < 0) throw ZRExprErr("negative argument in non-integer power\n");
        return std::pow(x, y);
    }
    if (x < 0) {
        const double r = std::pow(-x, y);
        const double half = y / 2;
        return half - std::floor(half) != 0 ? -r : r;
    }
    return std::pow(x, y);
}

// Serves both "pow" and "**"; IsBuiltinPower recognises the two by this one address.
double rPow(const ParListR& p) { return RealPow(p[0], p[1]); }
double rAbs(const ParListR& p) { return KAbs(p[0]); }

double rMax(const ParListR& p)
{
    // "max" is registered with -1 as its argument count, so the count is checked here, before p[0]
    // is read.
    if (p.count < 2) TooFew("max");
    double r = p[0];
    for (int i = 1; i < p.count; ++i)
        if (p[i] > r) r = p[i];
    return r;
}

double rMin(const ParListR& p)
{
    if (p.count < 2) TooFew("min");
    double r = p[0];
    for (int i = 1; i < p.count; ++i)
        if (p[i] < r) r = p[i];
    return r;
}

// The arguments are x, then x and y of each point: point k sits at p[1 + 2k] and p[2 + 2k], so
// point 1 is p[3], p[4]. The spline functions and the complex build read the same layout.
double rLinInterp(const ParListR& p)
{
    const int n = PointCount("lininterp", p.count);
    std::vector<double> xs(n), ys(n);
    for (int k = 0; k < n; ++k) {
        xs[k] = p[1 + 2 * k];
        ys[k] = p[2 + 2 * k];
    }
    return LinInterp(p[0], xs.data(), ys.data(), n);
}

double rSpline(const ParListR& p)
{
    const int n = PointCount("spline", p.count);
    std::vector<CSplineData> pts(n);
    // The third member is the second value column, unused here because SplineAt is called with two
    // = false.
    for (int k = 0; k < n; ++k) pts[k] = CSplineData{p[1 + 2 * k], p[2 + 2 * k], 0.0};
    double v1, v2;
    SplineAt(p[0], pts, false, v1, v2);
    return v1;
}

double rExp(const ParListR& p) { return KExp(p[0]); }
double rSin(const ParListR& p) { return KSin(p[0]); }
double rCos(const ParListR& p) { return KCos(p[0]); }
double rTan(const ParListR& p) { return std::tan(p[0]); }
double rSinh(const ParListR& p) { return std::sinh(p[0]); }
double rCosh(const ParListR& p) { return std::cosh(p[0]); }
double rTanh(const ParListR& p) { return std::tanh(p[0]); }

double rLn(const ParListR& p) { return KLn(p[0]); }

double rLog10(const ParListR& p)
{
    // Zero is refused with the negatives, as the logarithm has no finite value there.
    if (p[0] <= 0) throw ZRExprErr("DOMAIN error in function \"log10\"\n");
    return std::log10(p[0]);
}

double rAsin(const ParListR& p)
{
    // No real angle exists outside [-1, 1], so the call fails instead of returning NaN. A NaN
    // argument fails both comparisons and std::asin hands it back.
    if (p[0] < -1 || p[0] > 1) throw ZRExprErr("DOMAIN error in function \"asin\"\n");
    return std::asin(p[0]);
}

double rAcos(const ParListR& p)
{
    if (p[0] < -1 || p[0] > 1) throw ZRExprErr("DOMAIN error in function \"acos\"\n");
    return std::acos(p[0]);
}

double rAtan(const ParListR& p) { return std::atan(p[0]); }
// Present so that the name is known; "if" is compiled into markers.
double rIf(const ParListR&) { return 0.0; }

// ---- complex build

const Cx kI(0.0, 1.0);

Cx PSqrt(const Cx& z) { return KSqrt(z); }
Cx PLog(const Cx& z) { return KLn(z); }

[[noreturn]] void NoComplex(const char* fn) { throw ZRExprErr("cannot pass complex number to function \"%s\"\n", fn); }

Cx cSqrt(const ParListC& p) { return PSqrt(p[0]); }

Cx cSign(const ParListC& p)
{
    // Complex numbers have no order, so sign, like max and min, accepts only an imaginary part of
    // exactly 0.
    if (p[0].imag() != 0) NoComplex("sign");
    const double x = p[0].real();
    return Cx(x == 0 ? 0.0 : (x < 0 ? -1.0 : 1.0), 0.0);
}

// Principal value of x^y.  Real bases with real exponents are computed in
// real arithmetic wherever that value is the principal one, so that
// 2**3 is exactly 8 as in the real build.
Cx cPow(const ParListC& p)
{
    const Cx x = p[0], y = p[1];
    if (x.imag() == 0 && y.imag() == 0) {
        const double xr = x.real(), yr = y.real();
        // Same parity rule as in RealPow. Staying in real arithmetic keeps the imaginary part at
        // 0, where the exponential form could leave rounding noise.
        if (yr - std::floor(yr) == 0) {
            if (xr < 0) {
                const double r = std::pow(-xr, yr);
                const double half = yr / 2;
                return Cx(half - std::floor(half) != 0 ? -r : r, 0.0);
            }
            return Cx(std::pow(xr, yr), 0.0);
        }
        // A negative base with a fractional exponent has no real principal value and falls through
        // to the exponential form.
        if (xr >= 0) return Cx(std::pow(xr, yr), 0.0);
    }
    if (x.real() == 0 && x.imag() == 0) {
        if (y.real() == 0 && y.imag() == 0) return Cx(1.0, 0.0);
        // Zero raised to a complex exponent with positive real part is 0; returning here avoids
        // the logarithm of zero.
        if (y.real() > 0) return Cx(0.0, 0.0);
    }
    // x^y = exp(y ln x). (-4)^0.5, which RealPow refuses, becomes exp(0.5 * (ln 4 + i pi)), about
    // 2i.
    return std::exp(y * PLog(x));
}

Cx cAbs(const ParListC& p) { return KAbs(p[0]); }
Cx cReal(const ParListC& p) { return Cx(p[0].real(), 0.0); }
Cx cImag(const ParListC& p) { return Cx(p[0].imag(), 0.0); }
// The principal argument lies in (-pi, pi]: a negative real number written
// as a negation carries -0 as its imaginary part, which must not give -pi.
Cx cArg(const ParListC& p) { return Cx(std::atan2(Principal(p[0]).imag(), p[0].real()), 0.0); }

Cx cMax(const ParListC& p)
{
    if (p.count < 2) TooFew("max");
    // All arguments are checked before any comparison, so a complex one is refused wherever it
    // stands.
    for (int i = 0; i < p.count; ++i)
        if (p[i].imag() != 0) NoComplex("max");
    double r = p[0].real();
    for (int i = 1; i < p.count; ++i)
        if (p[i].real() > r) r = p[i].real();
    return Cx(r, 0.0);
}

Cx cMin(const ParListC& p)
{
    if (p.count < 2) TooFew("min");
    for (int i = 0; i < p.count; ++i)
        if (p[i].imag() != 0) NoComplex("min");
    double r = p[0].real();
    for (int i = 1; i < p.count; ++i)
        if (p[i].real() < r) r = p[i].real();
    return Cx(r, 0.0);
}

Cx cLinInterp(const ParListC& p)
{
    const int n = PointCount("lininterp", p.count);
    // k = 0 tests p[0], and k = 1 to n test p[1], p[3], up to p[2n - 1]: the x-values. The
    // y-values may be complex.
    for (int k = 0; k <= n; ++k) {
        const Cx& xk = p[k == 0 ? 0 : 2 * k - 1];
        if (xk.imag() != 0) throw ZRExprErr("cannot pass complex number in this position to function \"lininterp\"\n");
    }
    std::vector<double> xs(n), yr(n), yi(n);
    for (int k = 0; k < n; ++k) {
        xs[k] = p[1 + 2 * k].real();
        yr[k] = p[2 + 2 * k].real();
        yi[k] = p[2 + 2 * k].imag();
    }
    const double x = p[0].real();
    // The interpolation is linear in y, so the two parts can be done apart over the same x-values:
    // between (0, 0) and (1, 2+4i), x = 0.5 gives 1 and 2, joined to 1+2i.
    const double re = LinInterp(x, xs.data(), yr.data(), n);
    const double im = LinInterp(x, xs.data(), yi.data(), n);
    return Cx(re, im);
}

Cx cSpline(const ParListC& p)
{
    const int n = PointCount("spline", p.count);
    std::vector<CSplineData> pts(n);
    for (int k = 0; k < n; ++k) {
        const Cx& y = p[2 + 2 * k];
        // The parts of y become two value columns over one set of x-values, so a single load
        // yields both parts of the result.
        pts[k] = CSplineData{p[1 + 2 * k].real(), y.real(), y.imag()};
    }
    double v1, v2;
    SplineAt(p[0].real(), pts, true, v1, v2);
    return Cx(v1, v2);
}

Cx cExp(const ParListC& p) { return KExp(p[0]); }
Cx cSin(const ParListC& p) { return KSin(p[0]); }
Cx cCos(const ParListC& p) { return KCos(p[0]); }
Cx cTan(const ParListC& p) { return std::tan(p[0]); }
Cx cSinh(const ParListC& p) { return std::sinh(p[0]); }
Cx cCosh(const ParListC& p) { return std::cosh(p[0]); }
Cx cTanh(const ParListC& p) { return std::tanh(p[0]); }
Cx cLn(const ParListC& p) { return PLog(p[0]); }
Cx cLog10(const ParListC& p) { return PLog(p[0]) / std::log(10.0); }

// Uses asin x = -i ln(ix + sqrt(1 - x^2)), which also has values beyond [-1, 1], where rAsin
// throws. For x = 1 the root is 0, ln(i) = i pi/2, and the result is pi/2.
Cx cAsin(const ParListC& p)
{
    const Cx x = p[0];
    return -kI * PLog(kI * x + PSqrt(1.0 - x * x));
}

Cx cAcos(const ParListC& p)
{
    const Cx x = p[0];
    return -kI * PLog(x + kI * PSqrt(1.0 - x * x));
}

// For x = 1 the quotient is -i, its logarithm -i pi/2, and the factor i/2 turns that into pi/4.
Cx cAtan(const ParListC& p)
{
    const Cx x = p[0];
    return (kI / 2.0) * PLog((kI + x) / (kI - x));
}

Cx cIf(const ParListC&) { return Cx(0.0, 0.0); }

// The last argument is the argument count, or -1 where the function checks p.count itself. The
// fixed-count functions read p[0] and p[1] without a check, so the number here must cover what
// they read.
void RegisterBuiltins(ZRFuncParserR& t)
{
    t.RegisterFunction(rSqrt, "sqrt", 1);
    t.RegisterFunction(rSign, "sign", 1);
    t.RegisterFunction(rPow, "pow", 2);
    t.RegisterFunction(rPow, "**", 2);
    t.RegisterFunction(rAbs, "abs", 1);
    t.RegisterFunction(rSpline, "spline", -1);
    t.RegisterFunction(rMax, "max", -1);
    t.RegisterFunction(rMin, "min", -1);
    t.RegisterFunction(rLinInterp, "lininterp", -1);
    t.RegisterFunction(rExp, "exp", 1);
    t.RegisterFunction(rSin, "sin", 1);
    t.RegisterFunction(rCos, "cos", 1);
    t.RegisterFunction(rTan, "tan", 1);
    t.RegisterFunction(rSinh, "sinh", 1);
    t.RegisterFunction(rCosh, "cosh", 1);
    t.RegisterFunction(rTanh, "tanh", 1);
    t.RegisterFunction(rLn, "ln", 1);
    t.RegisterFunction(rLog10, "log10", 1);
    t.RegisterFunction(rAsin, "asin", 1);
    t.RegisterFunction(rAcos, "acos", 1);
    t.RegisterFunction(rAtan, "atan", 1);
    t.RegisterConstant("_PI", zrPi, "");
    t.RegisterFunction(rIf, "if", 3);
}

// The constructor picks this overload by the table's type. A name meant for both builds must be
// entered in both; real, imag and arg exist only here.
void RegisterBuiltins(ZRFuncParserC& t)
{
    t.RegisterFunction(cSqrt, "sqrt", 1);
    t.RegisterFunction(cSign, "sign", 1);
    t.RegisterFunction(cPow, "pow", 2);
    t.RegisterFunction(cPow, "**", 2);
    t.RegisterFunction(cAbs, "abs", 1);
    t.RegisterFunction(cSpline, "spline", -1);
    t.RegisterFunction(cReal, "real", 1);
    t.RegisterFunction(cImag, "imag", 1);
    t.RegisterFunction(cArg, "arg", 1);
    t.RegisterFunction(cMax, "max", -1);
    t.RegisterFunction(cMin, "min", -1);
    t.RegisterFunction(cLinInterp, "lininterp", -1);
    t.RegisterFunction(cExp, "exp", 1);
    t.RegisterFunction(cSin, "sin", 1);
    t.RegisterFunction(cCos, "cos", 1);
    t.RegisterFunction(cTan, "tan", 1);
    t.RegisterFunction(cSinh, "sinh", 1);
    t.RegisterFunction(cCosh, "cosh", 1);
    t.RegisterFunction(cTanh, "tanh", 1);
    t.RegisterFunction(cLn, "ln", 1);
    t.RegisterFunction(cLog10, "log10", 1);
    t.RegisterFunction(cAsin, "asin", 1);
    t.RegisterFunction(cAcos, "acos", 1);
    t.RegisterFunction(cAtan, "atan", 1);
    t.RegisterConstant("_PI", Cx(zrPi, 0.0), "");
    t.RegisterFunction(cIf, "if", 3);
}

}  // namespace

namespace zrexpr_detail {

// The built-ins whose value depends on their arguments alone: every
// function registered above except "if" (never called).  A call of one of
// them with numbers only is evaluated once, when the formula is compiled.
template <>
bool IsPureBuiltin<double>(ZRExprFunction<double> f)
{
    // Matching is by address, so another function registered under a built-in name is not taken
    // for pure. A new built-in is recognised only once it is listed here, and must not be if its
    // result can change between calls.
    static const ZRExprFunction<double> kPure[] = {rSqrt,      rSign, rPow,   rAbs,  rSpline, rMax,  rMin,
                                                   rLinInterp, rExp,  rSin,   rCos,  rTan,    rSinh, rCosh,
                                                   rTanh,      rLn,   rLog10, rAsin, rAcos,   rAtan};
    for (ZRExprFunction<double> p : kPure)
        if (p == f) return true;
    return false;
}

template <>
bool IsPureBuiltin<std::complex<double>>(ZRExprFunction<std::complex<double>> f)
{
    static const ZRExprFunction<Cx> kPure[] = {cSqrt, cSign, cPow,       cAbs,   cSpline, cReal, cImag, cArg,
                                               cMax,  cMin,  cLinInterp, cExp,   cSin,    cCos,  cTan,  cSinh,
                                               cCosh, cTanh, cLn,        cLog10, cAsin,   cAcos, cAtan};
    for (ZRExprFunction<Cx> p : kPure)
        if (p == f) return true;
    return false;
}

template <>
bool IsBuiltinPower<double>(ZRExprFunction<double> f)
{
    return f == rPow;
}

template <>
bool IsBuiltinPower<std::complex<double>>(ZRExprFunction<std::complex<double>> f)
{
    return f == cPow;
}

template <>
int InlineUnaryCode<double>(ZRExprFunction<double> f)
{
    // The six functions with a code are those whose wrappers call a K kernel, such as KSqrt; -1
    // means there is no code and the function has to be called.
    if (f == rSqrt) return OP_SQRT;
    if (f == rExp) return OP_EXP;
    if (f == rSin) return OP_SIN;
    if (f == rCos) return OP_COS;
    if (f == rLn) return OP_LN;
    if (f == rAbs) return OP_ABS;
    return -1;
}

// The complex kernels are calls of the C library anyway: nothing is gained
// by running them without the call.
template <>
int InlineUnaryCode<std::complex<double>>(ZRExprFunction<std::complex<double>>)
{
    return -1;
}

}  // namespace zrexpr_detail

template <class T>
ZRFuncParserM<T>::ZRFuncParserM()
{
    RegisterBuiltins(*this);
}

// The member bodies are in this source file, so these instantiations provide them to other users.
// A further T would need its own line and its own RegisterBuiltins overload.
template class ZRFuncParserM<double>;
template class ZRFuncParserM<std::complex<double>>;

// The default tables are built before the other static objects of the
// library, whose registrations may already ask them for names.
template <>
__attribute__((init_priority(200))) ZRFuncParserM<double> ZRFuncParserM<double>::TheFuncParser{};
template <>
__attribute__((init_priority(200))) ZRFuncParserM<std::complex<double>>
    ZRFuncParserM<std::complex<double>>::TheFuncParser{};
