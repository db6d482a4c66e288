/*
 * Checks the real and the complex formula evaluator against values, messages and arithmetic known
 * without them. EvalR and EvalC put a text into an expression, evaluate it and hand back success
 * flag, value and message together, so most tests are tables run in a loop. They use a fresh
 * expression, or one the test has prepared with parameters, whose values are written straight into
 * its storage before evaluating. Compile is called alone where a test must show what is found
 * before evaluation. The later tests cover the limits on size, depth and summed terms, and the
 * exactness of the simplified form.
 */
#include "zrcore/object/zrexpr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "zrcore/base/zrerror.h"

// The C library's complex functions, the independent reference.
extern "C" {
// Declared with the GNU __complex__ type, which keeps them apart from the std::complex overloads
// used elsewhere here.
__complex__ double cacos(__complex__ double);
__complex__ double casin(__complex__ double);
__complex__ double catan(__complex__ double);
__complex__ double clog(__complex__ double);
}

namespace {

typedef std::complex<double> Cx;

// Holds the message as a copy, because the Error it came from dies inside the helper.
struct Outcome {
    bool ok;
    double value;
    std::string message;
};

// Evaluates a text in one step. A given expression keeps its parameters, function table and
// settings from call to call and holds this text afterwards; without one, a fresh expression with
// no parameters is used.
Outcome EvalR(const char* text, ZRExpressionR* expr = nullptr)
{
    ZRExpressionR local;
    ZRExpressionR& e = expr ? *expr : local;
    e.setExpression(text);
    Error err;
    // Evaluate compiles the new text itself, and IsOk speaks of this run, so it is read only
    // afterwards.
    const double v = e.Evaluate(err);
    return Outcome{e.IsOk(), v, err.chars()};
}

struct OutcomeC {
    bool ok;
    Cx value;
    std::string message;
};

// Does the same as EvalR for the complex evaluator.
OutcomeC EvalC(const char* text, ZRExpressionC* expr = nullptr)
{
    ZRExpressionC local;
    ZRExpressionC& e = expr ? *expr : local;
    e.setExpression(text);
    Error err;
    const Cx v = e.Evaluate(err);
    return OutcomeC{e.IsOk(), v, err.chars()};
}

struct ValueCase {
    const char* text;
    double value;
};

// Grammar and precedence, each against a value known independently.
TEST(ExpressionR, FormulasGiveKnownValues)
{
    // Powers group from the right, so 2**3**2 is 2**9 = 512 and not 64, and they bind tighter than
    // a leading minus, so -2**2 is -4. Blanks vanish even inside a number: 2 3 is 23. Sum bounds
    // are cut to whole numbers and may run downwards: 1.9:3.7 adds 1+2+3, and 3:1 gives 6 as well.
    // Outside its points lininterp goes on with the nearest slope: at 3 the last one, 20 per 0.5,
    // leads from 40 to 60.
    const ValueCase cases[] = {
        {"8/2/2", 2},
        {"2-3-4", -5},
        {"2**3**2", 512},
        {"-2**2", -4},
        {"2*3**2", 18},
        {"-2*3+1", -5},
        {"2*(-3)", -6},
        {"2**(-1)", 0.5},
        {"2 3", 23},
        {" 1\t+\n2 ", 3},
        {"1.5e-3", 0.0015},
        {"1e-3*2", 2e-3},
        {"2*1e+4", 2e4},
        {"1<2==1", 1},
        {"1==1<2", 1},
        {"3>=3", 1},
        {"2<=1", 0},
        {"1!=1", 0},
        {"2>1", 1},
        {"(1+2)*(3-1)", 6},
        {"if(0,1,2)", 2},
        {"if(5,1,2)", 1},
        {"if(1,if(0,3,4),5)", 4},
        {"if(0,if(1,3,4),if(0,6,7))", 7},
        {"if(if(0,1,0),10,20)+1", 21},
        {"sum(i=1:4,i)", 10},
        {"prod(i=1:4,i)", 24},
        {"sum(i=3:1,i)", 6},
        {"sum(i=2:2,i*i)", 4},
        {"sum(i=1.9:3.7,i)", 6},
        {"sum(i=1:3,sum(k=1:i,k))", 10},
        {"_PI", 3.141592653589793},
        {"pow(-2,3)", -8},
        {"pow(-2,2)", 4},
        {"pow(0,0)", 1},
        {"exp(-101)", 0},
        {"max(1,5,2)", 5},
        {"min(1,5,2)", 1},
        {"sign(-3)+sign(0)+sign(2)", 0},
        {"abs(-2.5)", 2.5},
        {"sqrt(16)", 4},
        {"lininterp(1.5,1,10,2,20)", 15},
        {"lininterp(0,1,10,2,20)", 0},
        {"lininterp(3,1,10,2,20,2.5,40)", 60},
        {"spline(-1,0,0,1,1,2,2)", -1},
        {"spline(0.7,0,0,1,1,2,2)", 0.7},
        {"spline(3.5,0,0,1,1,2,2)", 3.5},
        {"ln(exp(2))", 2},
        {"log10(1000)", 3},
    };
    for (const ValueCase& c : cases) {
        const Outcome o = EvalR(c.text);
        EXPECT_TRUE(o.ok) << c.text << ": " << o.message;
        // The tolerance is absolute near zero and grows with the size of the expected value.
        EXPECT_NEAR(o.value, c.value, 1e-12 * (1 + std::fabs(c.value))) << c.text;
    }
    // exp(-100) is about 3.7e-44, far below the tolerance above, so only an exact comparison shows
    // that it is not yet replaced by zero.
    EXPECT_EQ(EvalR("exp(-100)").value, std::exp(-100.0));
    EXPECT_EQ(EvalR("asin(1)").value, std::asin(1.0));
    // -0.0 equals 0.0 in a comparison, so the sign bit must be asked for. Computed as 0.0 - v, the
    // result would be +0.
    EXPECT_TRUE(std::signbit(EvalR("-0").value));  // negation is -0.0 - v
}

// Also serves the complex failures further down.
struct ErrorCase {
    const char* text;
    const char* message;
};

TEST(ExpressionR, FailuresGiveTheirMessages)
{
    // A sign directly after an operator is refused: 2*-3 must be written 2*(-3). Names and numbers
    // follow the grammar here and not the C library's number reader, so inf and 0x10 are undefined
    // variables. The whole message is compared, and some end without a line break, so a change to
    // either shows up.
    const ErrorCase cases[] = {
        {"", "parse error\n"},
        {"   ", "parse error\n"},
        {"2*-3", "parse error\n"},
        {"2+-3", "parse error\n"},
        {"2**-1", "parse error\n"},
        {"2*/3", "parse error\n"},
        {"*2", "parse error\n"},
        {"2*", "parse error\n"},
        {"2+", "parse error\n"},
        {"2***3", "parse error\n"},
        // A power written as in other languages says how it is written here.
        {"abs(-2)^2", "undefined variable \"abs(-2)^2\" (a power is written **, as in x**2, not ^)\n"},
        {"2^3", "undefined variable \"2^3\" (a power is written **, as in x**2, not ^)\n"},
        {"f()", "parse error\n"},
        {"max(,1)", "parse error\n"},
        {"if(1,2)", "parse error\n"},
        {"if(1,2,3,4)", "too many arguments to if function\n"},
        {"sum(i:1,i)", "parse error\n"},
        {"sum(i=1,i)", "parse error\n"},
        {"sum(i=1:2)", "parse error\n"},
        {"(1+2", "missing bracket\n"},
        {"1+2)", "missing bracket\n"},
        {"max(1,(2)", "missing bracket\n"},
        {"a[1", "missing square bracket\n"},
        {"1]", "missing square bracket\n"},
        {"q", "undefined variable \"q\"\n"},
        {"inf", "undefined variable \"inf\"\n"},
        {"0x10", "undefined variable \"0x10\"\n"},
        {"q[1]", "undefined variable \"q\"\n"},
        {"foo(1)", "undefined function \"foo\"\n"},
        {"sqrt(1,2)", "wrong number of arguments in function \"sqrt\"\n"},
        {"1/0", "division by zero"},
        {"1/(2-2)", "division by zero"},
        {"sqrt(-1)", "negative argument in sqrt\n"},
        {"(-8)**(1/3)", "negative argument in non-integer power\n"},
        {"ln(0)", "DOMAIN error in function \"ln\"\n"},
        {"log10(-1)", "DOMAIN error in function \"log10\"\n"},
        {"asin(1.5)", "DOMAIN error in function \"asin\"\n"},
        {"acos(-1.5)", "DOMAIN error in function \"acos\"\n"},
        {"max(3)", "too few arguments in function \"max\"\n"},
        {"min(3)", "too few arguments in function \"min\"\n"},
        {"lininterp(1,1,10,2,20,3)", "wrong number of arguments in function \"lininterp\"\n"},
        {"lininterp(1,1,10,2)", "too few arguments in function \"lininterp\"\n"},
        {"lininterp(1,2,10,1,20)", "the x-arguments must be monotonically increasing"},
        {"spline(1,0,0)", "too few arguments in function \"spline\"\n"},
        {"spline(1,0,0,1,1,2)", "wrong number of arguments in function \"spline\"\n"},
        {"spline(1,1,0,1,1)", "spline: the x-arguments must be monotonically increasing"},
    };
    for (const ErrorCase& c : cases) {
        const Outcome o = EvalR(c.text);
        EXPECT_FALSE(o.ok) << c.text;
        // A failed evaluation returns 0, which is also a valid result; only IsOk and the message
        // tell them apart.
        EXPECT_EQ(o.value, 0.0) << c.text;
        EXPECT_EQ(o.message, c.message) << c.text;
    }
}

TEST(ExpressionR, ParametersVectorsAndBinding)
{
    ZRExpressionR e;
    e.DeclareParam("x1e", "", 0, -1);
    // The last two arguments are the index bounds. 1, 3 makes a vector with values[1] to
    // values[3]; 0, -1 makes a scalar, kept in values[0].
    e.DeclareParam("a", "", 1, 3);
    e.DeclareParam("s", "", 0, -1);
    e.DeclareParam("s", "", 0, -1);    // a second of one name is never seen
    e.DeclareParam("_PI", "", 0, -1);  // a constant shadows it
    // Parameters are numbered from 1 in the order declared: x1e, a, s, the second s, _PI.
    e[1].values[0] = 1;
    for (int i = 1; i <= 3; ++i) e[2].values[i] = 10 * i;
    e[3].values[0] = 7;
    e[4].values[0] = 99;
    e[5].values[0] = 5;

    EXPECT_DOUBLE_EQ(EvalR("x1e-5", &e).value, -4);  // not an exponent: x1e minus 5
    // An index is cut, not rounded: 2.9 reads a[2], which is 20.
    EXPECT_DOUBLE_EQ(EvalR("a[2.9]", &e).value, 20);
    EXPECT_DOUBLE_EQ(EvalR("a[1]+a[3]", &e).value, 40);
    EXPECT_DOUBLE_EQ(EvalR("s", &e).value, 7);
    EXPECT_DOUBLE_EQ(EvalR("_PI", &e).value, 3.141592653589793);
    // 7 * (10 + 20 + 30) = 420; the body sees the loop variable and the parameters alike.
    EXPECT_DOUBLE_EQ(EvalR("sum(i=1:3,a[i]*s)", &e).value, 420);
    EXPECT_EQ(EvalR("a[4]", &e).message, "index 4 out of range (1 3) in variable \"a\"\n");
    EXPECT_EQ(EvalR("s[1]", &e).message, "variable \"s\" is not a vector\n");
    // With the check off, an index outside the vector reads as 0 instead of failing, so a[4]+1 is
    // 1. The setting stays with e for the rest of the test.
    e.EnableBoundsCheck(false);
    const Outcome off = EvalR("a[4]+1", &e);
    EXPECT_TRUE(off.ok);
    EXPECT_DOUBLE_EQ(off.value, 1);

    // Values written between evaluations take effect without compiling.
    e.setExpression("s*2");
    Error err;
    EXPECT_DOUBLE_EQ(e.Evaluate(err), 14);
    // The compiled form refers to the parameter's storage and does not copy its value, so 8 gives
    // 16 with no new compilation.
    e[3].values[0] = 8;
    EXPECT_TRUE(e.IsCompiled());
    EXPECT_DOUBLE_EQ(e.Evaluate(err), 16);
    EXPECT_EQ(static_cast<int>(err), 0);

    // After a failure the next evaluation recompiles by itself.
    e.setExpression("1/s");
    e[3].values[0] = 0;
    EXPECT_EQ(e.Evaluate(err), 0.0);
    EXPECT_STREQ(err.chars(), "division by zero");
    // A failure drops the compiled form, which is why the next Evaluate has to build it again.
    EXPECT_FALSE(e.IsCompiled());
    e[3].values[0] = 4;
    Error err2;
    EXPECT_DOUBLE_EQ(e.Evaluate(err2), 0.25);
    EXPECT_TRUE(e.IsOk());

    // A copy has its own parameters and starts uncompiled.
    ZRExpressionR copy(e);
    EXPECT_FALSE(copy.IsCompiled());
    // Writing 2 into the copy's s gives 0.5 there, while the original still computes 1/4.
    copy[3].values[0] = 2;
    EXPECT_DOUBLE_EQ(copy.Evaluate(err2), 0.5);
    EXPECT_DOUBLE_EQ(e.Evaluate(err2), 0.25);
    EXPECT_EQ(copy.getExpression(), ZRString("1/s"));
}

TEST(ExpressionR, ExternalListAndOwnFunctionTable)
{
    List<ZRParameterR> ext;
    for (const char* n : {"u", "v", "w"}) {
        ZRParameterR p(n, "", 0, -1);
        p.values[0] = n[0] - 'u' + 1;  // u = 1, v = 2, w = 3
        ext.append(p);
    }
    ZRExpressionR e;
    // The first position is 2, and the 0 stands for an open end, so v and w are visible and u is
    // not.
    e.setNameSpace(ext, 2, 0);  // positions 2..3 only
    EXPECT_DOUBLE_EQ(EvalR("v*w", &e).value, 6);
    EXPECT_EQ(EvalR("u", &e).message, "undefined variable \"u\"\n");
    EXPECT_DOUBLE_EQ(EvalR("sum(k=1:2,k*w)", &e).value, 9);  // the body sees the list too

    ZRFuncParserR table;
    table.RegisterFunction([](const ParListR& p) { return p[0] * 100 + p[1]; }, "twice", 2);
    table.RegisterFunction([](const ParListR& p) { return p[0] * 2; }, "twice", -1);  // the last one is used
    table.RegisterConstant("K", 4, "a constant");
    EXPECT_TRUE(table.IsFunctionRegistered("twice"));
    EXPECT_TRUE(table.IsConstantRegistered("K"));
    // The name is unknown until the table is handed over; after that the same text fails for its
    // argument count instead.
    EXPECT_EQ(EvalR("twice(1)", &e).message, "undefined function \"twice\"\n");
    e.setFuncParser(table);
    EXPECT_EQ(EvalR("twice(1)", &e).message, "wrong number of arguments in function \"twice\"\n");
    // The second function gives 3*2 = 6 and K adds 4. The first one would have made 301 + 4 = 305.
    EXPECT_DOUBLE_EQ(EvalR("twice(3,1)+K", &e).value, 10);

    const ZRFuncParserR& std = ZRFuncParserR::TheFuncParser;
    EXPECT_TRUE(std.IsConstantRegistered("_PI"));
    EXPECT_TRUE(std.IsFunctionRegistered("if"));
    // sum works in formulas without being in the table, so a lookup here cannot tell whether a
    // name is usable. real belongs to the complex table only.
    EXPECT_FALSE(std.IsFunctionRegistered("sum"));
    EXPECT_FALSE(std.IsFunctionRegistered("real"));
}

TEST(ExpressionR, FunctionTablesInRegistrationOrder)
{
    const char* real[] = {"sqrt", "sign", "pow",  "**",   "abs",  "spline", "max",   "min",  "lininterp", "exp",  "sin",
                          "cos",  "tan",  "sinh", "cosh", "tanh", "ln",     "log10", "asin", "acos",      "atan", "if"};
    const ZRFuncParserR& r = ZRFuncParserR::TheFuncParser;
    // Stops here on a different size, because the loop would otherwise read past the end of the
    // shorter list.
    ASSERT_EQ(r.size(), 22);
    for (int i = 1; i <= r.size(); ++i) EXPECT_STREQ(r[i].name.Chars(), real[i - 1]);
    // The operator ** and the function pow are one implementation under two names.
    EXPECT_EQ(r[4].function, r[3].function);
    // The same list with real, imag and arg added after spline, so 22 + 3 = 25 entries.
    const char* cx[] = {"sqrt", "sign", "pow",       "**",   "abs",  "spline", "real", "imag", "arg",
                        "max",  "min",  "lininterp", "exp",  "sin",  "cos",    "tan",  "sinh", "cosh",
                        "tanh", "ln",   "log10",     "asin", "acos", "atan",   "if"};
    const ZRFuncParserC& c = ZRFuncParserC::TheFuncParser;
    ASSERT_EQ(c.size(), 25);
    for (int i = 1; i <= c.size(); ++i) EXPECT_STREQ(c[i].name.Chars(), cx[i - 1]);
    ASSERT_EQ(c.constants.size(), 1);
    EXPECT_EQ(static_cast<const Cx*>(c.constants[1].values)[0], Cx(3.141592653589793, 0));
}

// The element limit: the call itself is not counted.
TEST(ExpressionR, ElementLimitAndDeepFormulas)
{
    // Builds a call with exactly n constants, so 5000 sits on the limit and 5001 is the first size
    // refused.
    auto maxOf = [](int n) {
        std::string t = "max(";
        for (int i = 0; i < n; ++i) t += (i ? ",1" : "1");
        return t + ")";
    };
    const Outcome at = EvalR(maxOf(5000).c_str());
    EXPECT_TRUE(at.ok) << at.message;
    EXPECT_EQ(at.value, 1);
    EXPECT_EQ(EvalR(maxOf(5001).c_str()).message, "expression too complicated: it holds more than 5000 elements\n");

    // 2500 terms joined by "+": 4999 elements, deep recursion, still fine.
    std::string chain = "1";
    // 2500 numbers and 2499 plus signs make 4999 elements, just under the limit, in a form that
    // nests deeply.
    for (int i = 1; i < 2500; ++i) chain += "+1";
    const Outcome c = EvalR(chain.c_str());
    EXPECT_TRUE(c.ok) << c.message;
    EXPECT_EQ(c.value, 2500);

    // Formulas that would recurse far deeper are refused, not crashed on;
    // each refusal names the bound it met.
    const std::string kScans = "expression too complicated: its translation scans more than 100000000 characters\n";
    // This chain has far more than 5000 elements too, but the depth bound is met first, and the
    // message has to say so.
    std::string longChain = "1";
    for (int i = 1; i < 200000; ++i) longChain += "-1";
    EXPECT_EQ(EvalR(longChain.c_str()).message,
              "expression too complicated: its translation goes more than 5000 levels deep\n");
    // The text is 200001 characters long. If each bracket level reads it about once, 100000000
    // characters are used up after some 500 levels, well before the depth bound of 5000.
    const std::string nested = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ(EvalR(nested.c_str()).message, kScans);
    const std::string negs = [] {
        std::string t;
        for (int i = 0; i < 50000; ++i) t += "-(";
        return t + "1" + std::string(50000, ')');
    }();
    EXPECT_EQ(EvalR(negs.c_str()).message, kScans);
    // Every level of a long product of numbers with exponents rescans for
    // signs: the compiler gives up on the work instead of the depth.
    std::string products = "1e-3";
    for (int i = 1; i < 100000; ++i) products += "*1e-3";
    EXPECT_EQ(EvalR(products.c_str()).message, kScans);
    // The depth count is released after a failure.
    EXPECT_TRUE(EvalR(chain.c_str()).ok);
}

// Sums and products: small texts that would ask for unbounded time or
// memory are refused quickly with a clear message, legitimate nesting
// still works, and the kill flag ends a long accumulation.
TEST(ExpressionR, AccumulationsAreBounded)
{
    // Each sum runs over a single term, so the value is 1 at any depth and the term budget plays
    // no part: a refusal can only come from the nesting. Each level has its own loop variable, i0,
    // i1 and so on.
    auto nestedSums = [](int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += "sum(i" + std::to_string(i) + "=1:1,";
        return t + "1" + std::string(n, ')');
    };
    const std::string terms = "too many terms in sum or product (more than 10000000 in one evaluation)\n";
    // Nested bodies copy their texts: the allowance grows with the
    // formula's own text (16 characters for each, and 2^18 over).
    auto copies = [](const std::string& text) {
        // For 4000 nested sums the text has 58891 characters, so the allowance is 16 * 58891 +
        // 262144 = 1204400. Nested bodies contain one another, so their copies grow with the
        // square of the depth and outrun an allowance that grows only with the length.
        return "expression too complicated: its accumulation bodies copy more than " +
               std::to_string(16 * text.size() + (1u << 18)) + " characters\n";
    };
    struct Row {
        const char* name;
        std::string text;
        bool ok;
        double value;
        std::string message;
    };
    // The budget of 10000000 terms belongs to the evaluation and not to one sum: two sums of
    // 6000000 each pass alone but fail together, and 1e5 by 1e5 nested would be 1e10 terms.
    // 1:10000000 is exactly the budget, 0:10000000 one term over. In the first row prod(k=1:j,2)
    // is 2 to the power j, which gives 2 + 6 + 14 = 22.
    const Row rows[] = {
        {"three nested sums", "sum(i=1:3,sum(j=1:i,prod(k=1:j,2)))", true, 2 + (2 + 4) + (2 + 4 + 8), ""},
        {"sum of a sum's loop variable", "sum(i=1:100,sum(k=1:i,1))", true, 5050, ""},
        {"50 nested sums", nestedSums(50), true, 1, ""},
        {"4000 nested sums", nestedSums(4000), false, 0, copies(nestedSums(4000))},
        {"20000 nested sums", nestedSums(20000), false, 0, copies(nestedSums(20000))},
        {"range of 1e300", "sum(i=1:1e300,i)", false, 0, terms},
        {"descending range of 2^32 terms", "sum(i=1e300:-1e300,i)", false, 0, terms},
        {"nested 1e5 by 1e5", "sum(i=1:1e5,sum(k=1:1e5,k))", false, 0, terms},
        {"exactly the budget", "sum(i=1:10000000,1)", true, 1e7, ""},
        {"one more than the budget", "sum(i=0:10000000,1)", false, 0, terms},
        {"two sums sharing the budget", "sum(i=1:6000000,1)+sum(i=1:6000000,1)", false, 0, terms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A refusal that came only after the whole range was summed would
        // never end: the run's own time limit catches that, no clock here.
        const Outcome o = EvalR(row.text.c_str());
        EXPECT_EQ(o.ok, row.ok);
        EXPECT_EQ(o.message, row.message);
        if (row.ok) {
            EXPECT_EQ(o.value, row.value);
        }
    }
    // The complex build shares the bounds.
    EXPECT_EQ(EvalC("sum(i=1:1e300,i)").message, terms);
    EXPECT_EQ(EvalC(nestedSums(4000).c_str()).message, copies(nestedSums(4000)));

    // The kill flag of the calling thread ends the loop; the formula is
    // compiled again afterwards and works once the flag is cleared.
    ZRExpressionR e;
    // 5000000 terms lie within the budget, so only the cancel flag can stop this sum.
    e.setExpression("sum(i=1:5000000,i)");
    zrerr().reset();
    // The flag is set before the evaluation starts, so the test needs no second thread and no
    // timing.
    zrerr().set(ZRERR_CANCEL, "%s", "");
    Error err;
    EXPECT_EQ(e.Evaluate(err), 0.0);
    EXPECT_FALSE(e.IsOk());
    EXPECT_STREQ(err.chars(), "evaluation cancelled\n");
    // Without this the second evaluation would be cancelled as well.
    zrerr().reset();
    Error again;
    // Exact equality is fair: the sum is about 1.25e13, and whole numbers up to 2^53 are exact in
    // a double.
    EXPECT_EQ(e.Evaluate(again), 5000000.0 * 5000001.0 / 2);
    EXPECT_TRUE(e.IsOk());
}

// The evaluation form folds numbers and merges operands into operations:
// every formula must give, bit for bit, what the same arithmetic written
// in C++ gives, for several values of its parameters, signs and zeros
// included; and what folding cannot do (a zero divisor, a failing
// function) must still fail when evaluated, and only then.
TEST(ExpressionR, FoldedAndMergedFormsAreExact)
{
    // A plain function pointer is enough because the lambdas capture nothing.
    struct Row {
        const char* text;
        double (*expect)(double a, double b, double x);
    };
    // The C++ side has to repeat the evaluator's own steps and not just the mathematics, or the
    // last bit may differ. So x**2 is written x * x, x**3 goes through std::pow on the absolute
    // value, a leading minus is -0.0 - x, and the sum adds its terms from left to right before the
    // 2.
    const Row rows[] = {
        {"a*x*x+b*x-b/(1+x)", [](double a, double b, double x) { return a * x * x + b * x - b / (1 + x); }},
        {"1-x", [](double, double, double x) { return 1 - x; }},
        {"2/x", [](double, double, double x) { return 2 / x; }},
        {"3-a*b", [](double a, double b, double) { return 3 - a * b; }},
        {"3/(a*b)", [](double a, double b, double) { return 3 / (a * b); }},
        {"x-3", [](double, double, double x) { return x - 3; }},
        {"x/3", [](double, double, double x) { return x / 3; }},
        {"a-b", [](double a, double b, double) { return a - b; }},
        {"a/b", [](double a, double b, double) { return a / b; }},
        {"a+b-x", [](double a, double b, double x) { return a + b - x; }},
        {"a-(b-x)", [](double a, double b, double x) { return a - (b - x); }},
        {"x**2", [](double, double, double x) { return x * x; }},
        {"(a+x)**2", [](double a, double, double x) { return (a + x) * (a + x); }},
        {"x**3", [](double, double, double x) { return x < 0 ? -std::pow(-x, 3) : std::pow(x, 3); }},
        {"0.5*x**2/(x**2-0.25**2)", [](double, double, double x) { return 0.5 * (x * x) / (x * x - 0.0625); }},
        {"2*3+x", [](double, double, double x) { return 6 + x; }},
        {"-(2*3)*x", [](double, double, double x) { return -6.0 * x; }},
        {"-x", [](double, double, double x) { return -0.0 - x; }},
        {"-x*a", [](double a, double, double x) { return -0.0 - x * a; }},
        {"sqrt(2)*x", [](double, double, double x) { return std::sqrt(2.0) * x; }},
        {"exp(x)-sin(a)+cos(b)", [](double a, double b, double x) { return std::exp(x) - std::sin(a) + std::cos(b); }},
        {"abs(x)-ln(abs(a)+1)", [](double a, double, double x) { return std::fabs(x) - std::log(std::fabs(a) + 1); }},
        {"max(a,b,x)+min(1,2,3)", [](double a, double b, double x) { return std::max(std::max(a, b), x) + 1; }},
        {"if(x>0,2*3,x*4)+1", [](double, double, double x) { return (x > 0 ? 6 : x * 4) + 1; }},
        {"if(x>0,1,2)*3", [](double, double, double x) { return (x > 0 ? 1.0 : 2.0) * 3; }},
        {"5-if(x>0,1,2)", [](double, double, double x) { return 5 - (x > 0 ? 1.0 : 2.0); }},
        {"if(x>0,if(a>0,1,2)+3,4)-a",
         [](double a, double, double x) { return (x > 0 ? (a > 0 ? 1 : 2) + 3.0 : 4.0) - a; }},
        {"sum(i=1:3,i*x)+2", [](double, double, double x) { return ((1 * x + 2 * x) + 3 * x) + 2; }},
        {"(a<b)+(x>=a)*2", [](double a, double b, double x) { return (a < b ? 1.0 : 0.0) + (x >= a ? 2.0 : 0.0); }},
    };
    // Each triple is a, b, x. Several make a divisor zero on purpose: x = 0.25 turns x**2-0.25**2
    // into exactly 0, b = -0.0 hits a/b, and x = -0.0 hits 2/x.
    const double values[][3] = {{1.5, -0.5, 0.25}, {-2, 3, -1.75}, {0.1, 0.2, 1e-3}, {7, -0.0, 3}, {-0.0, 1, -0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ZRExpressionR e;
        // The order of the names fixes their positions: a is 1, b is 2 and x is 3 in the writes
        // below.
        for (const char* n : {"a", "b", "x"}) e.DeclareParam(n, "", 0, -1);
        e.setExpression(row.text);
        for (const auto& v : values) {
            static_cast<double*>(e[1].values)[0] = v[0];
            static_cast<double*>(e[2].values)[0] = v[1];
            static_cast<double*>(e[3].values)[0] = v[2];
            Error err;
            const double got = e.Evaluate(err);
            const double want = row.expect(v[0], v[1], v[2]);
            // The evaluator reports a zero divisor where C++ quietly gives an infinity or NaN, so
            // the two are compared by kind and not by value.
            if (!e.IsOk()) {
                // Only a zero divisor may fail here; the C++ value is then not finite.
                EXPECT_STREQ(err.chars(), "division by zero");
                EXPECT_FALSE(std::isfinite(want)) << want;
            } else if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got));
            } else {
                EXPECT_EQ(got, want) << v[0] << " " << v[1] << " " << v[2] << " " << err.chars();
                // EXPECT_EQ takes -0.0 and 0.0 as equal, so a lost sign shows only here.
                EXPECT_EQ(std::signbit(got), std::signbit(want));
            }
        }
    }
    // Left alone by the folding, failing only where they are evaluated.
    const struct {
        const char* text;
        bool ok;
        double value;
        const char* message;
    } deferred[] = {
        {"if(1,2,1/0)", true, 2, ""},
        {"if(0,sqrt(-1),3)", true, 3, ""},
        {"if(1,ln(0),3)", false, 0, "DOMAIN error in function \"ln\"\n"},
        {"2/(1-1)", false, 0, "division by zero"},
        {"2/0*x", false, 0, "division by zero"},
        {"x/0", false, 0, "division by zero"},
        {"x/(3-3)+1", false, 0, "division by zero"},
        {"sqrt(-4)+x", false, 0, "negative argument in sqrt\n"},
    };
    for (const auto& d : deferred) {
        SCOPED_TRACE(d.text);
        ZRExpressionR e;
        e.DeclareParam("x", "", 0, -1);
        e.setExpression(d.text);
        Error compileErr;
        // Compiling is a separate step with its own Error, so a failure raised too early cannot be
        // mistaken for the expected one.
        e.Compile(compileErr);
        EXPECT_STREQ(compileErr.chars(), "");  // nothing fails before evaluation
        Error err;
        const double v = e.Evaluate(err);
        EXPECT_EQ(e.IsOk(), d.ok);
        EXPECT_EQ(v, d.value);
        EXPECT_STREQ(err.chars(), d.message);
    }
}

// The complex build merges only what keeps its arithmetic unchanged.
TEST(ExpressionC, MergedFormsAreExact)
{
    // Read at run time, so that the reference is the library's arithmetic and
    // not the compiler's exact constant folding.
    volatile double parts[4] = {1.5, -0.25, -0.75, 2};
    const Cx a(parts[0], parts[1]), x(parts[2], parts[3]);
    struct Row {
        const char* text;
        Cx expect;
    };
    // A real constant takes part as a full complex number, so the reference uses Cx(2, 0) * x and
    // not 2.0 * x. Unlike the real build, x**2 stays exp(2 * log(x)), because x * x would differ
    // in the last bits.
    const Row rows[] = {
        {"a*x+2", a * x + Cx(2, 0)},
        {"2*x", Cx(2, 0) * x},
        {"2-x", Cx(2, 0) - x},
        {"2/x", Cx(2, 0) / x},
        {"x/a-a*x", x / a - a * x},
        {"1+x", Cx(1, 0) + x},
        {"x**2", std::exp(Cx(2, 0) * std::log(x))},
        {"sqrt(x)+exp(a)", std::sqrt(x) + std::exp(a)},
        {"if(1,2j*3,0)+x", Cx(0, 6) + x},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ZRExpressionC e;
        e.DeclareParam("a", "", 0, -1);
        e.DeclareParam("x", "", 0, -1);
        static_cast<Cx*>(e[1].values)[0] = a;
        static_cast<Cx*>(e[2].values)[0] = x;
        e.setExpression(row.text);
        Error err;
        const Cx got = e.Evaluate(err);
        EXPECT_STREQ(err.chars(), "");
        // Both parts are compared exactly and one at a time, so a failure shows which of them
        // moved.
        EXPECT_EQ(got.real(), row.expect.real());
        EXPECT_EQ(got.imag(), row.expect.imag());
    }
}

TEST(ExpressionR, CompileReportsSyntaxAtOnce)
{
    ZRExpressionR e;
    e.setExpression("1+");
    Error err;
    // A syntax error is found by Compile alone, and IsOk already turns false although nothing was
    // evaluated.
    e.Compile(err);
    EXPECT_STREQ(err.chars(), "parse error\n");
    EXPECT_FALSE(e.IsCompiled());
    EXPECT_FALSE(e.IsOk());
    // A message with a percent sign is added as text, not as a format.
    e.setExpression("a%s%n");
    Error err2;
    e.Compile(err2);
    EXPECT_STREQ(err2.chars(), "undefined variable \"a%s%n\"\n");
}

struct ComplexCase {
    const char* text;
    Cx value;
};

TEST(ExpressionC, FormulasGiveKnownValues)
{
    // The arg rows fix the side taken at the negative real axis: an imaginary part of zero gives
    // +pi even when written -0j, and only one truly below zero, such as -1e-300, gives -pi.
    const double pi = 3.141592653589793;
    // Order comparisons and sum bounds look at the real part alone: (1+5j)<(2-7j) is 1, and
    // k=1+9j:3 adds 1+2+3. Equality looks at both parts, so 3+4j differs from 3. Inputs the real
    // build refuses have values here: sqrt(-4) is 2j and (-8)**(1/3) is 1 + sqrt(3)j.
    // Interpolation takes complex values between real positions: halfway from 10j to 20j is 15j.
    const ComplexCase cases[] = {
        {"2j*2j", Cx(-4, 0)},
        {"1+2j==1+2j", Cx(1, 0)},
        {"3+4j!=3", Cx(1, 0)},
        {"(1+5j)<(2-7j)", Cx(1, 0)},
        {"if(1j,1,2)", Cx(1, 0)},
        {"1e-3j", Cx(0, 0.001)},
        {"sum(k=1:3,k*1j)", Cx(0, 6)},
        {"sum(k=1+9j:3,k)", Cx(6, 0)},
        {"sqrt(-4)", Cx(0, 2)},
        {"sqrt(-1)", Cx(0, 1)},
        {"real(3+4j)", Cx(3, 0)},
        {"imag(3+4j)", Cx(4, 0)},
        {"abs(3+4j)", Cx(5, 0)},
        {"arg(1j)", Cx(pi / 2, 0)},
        {"arg(-1)", Cx(pi, 0)},
        {"arg(-1-0j)", Cx(pi, 0)},
        {"arg(-(1+0j))", Cx(pi, 0)},
        {"arg(-1-1e-300j)", Cx(-pi, 0)},
        {"arg(-1j)", Cx(-pi / 2, 0)},
        {"asin(0.5)", Cx(pi / 6, 0)},
        {"2**3**2", Cx(512, 0)},
        {"8/2/2", Cx(2, 0)},
        {"-(1+2j)", Cx(-1, -2)},
        {"(-8)**(1/3)", Cx(1, std::sqrt(3.0))},
        {"pow(1j,2)", Cx(-1, 0)},
        {"exp(-101+5j)", Cx(0, 0)},
        {"ln(-1)", Cx(0, pi)},
        {"log10(-100)", Cx(2, pi / std::log(10.0))},
        {"max(1,3,2)", Cx(3, 0)},
        {"lininterp(1.5,1,10j,2,20j)", Cx(0, 15)},
        {"spline(0.5,0,0,1,1+1j,2,2+2j)", Cx(0.5, 0.5)},
        {"_PI", Cx(pi, 0)},
    };
    for (const ComplexCase& c : cases) {
        const OutcomeC o = EvalC(c.text);
        EXPECT_TRUE(o.ok) << c.text << ": " << o.message;
        EXPECT_NEAR(o.value.real(), c.value.real(), 1e-12) << c.text;
        EXPECT_NEAR(o.value.imag(), c.value.imag(), 1e-12) << c.text;
    }
}

TEST(ExpressionC, InverseFunctionsAgreeWithTheCLibrary)
{
    // None of the points lies on a branch cut of the four functions, where two correct libraries
    // could choose different sides.
    const Cx points[] = {Cx(0.3, 0.4), Cx(-2.5, 0.1), Cx(1.5, -3), Cx(0.2, 0)};
    for (const Cx& z : points) {
        __complex__ double cz;
        __real__ cz = z.real();
        __imag__ cz = z.imag();
        const struct {
            const char* fn;
            __complex__ double ref;
        } refs[] = {{"acos", cacos(cz)}, {"asin", casin(cz)}, {"atan", catan(cz)}, {"ln", clog(cz)}};
        for (const auto& r : refs) {
            ZRExpressionC e;
            e.DeclareParam("z", "", 0, -1);
            e[1].values[0] = z;
            // The point goes in as parameter z and not as text, so no rounding from writing and
            // reading numbers enters the comparison.
            const OutcomeC o = EvalC((std::string(r.fn) + "(z)").c_str(), &e);
            ASSERT_TRUE(o.ok) << r.fn;
            EXPECT_NEAR(o.value.real(), __real__ r.ref, 1e-13) << r.fn << z;
            EXPECT_NEAR(o.value.imag(), __imag__ r.ref, 1e-13) << r.fn << z;
        }
    }
}

TEST(ExpressionC, FailuresAndTheNameJ)
{
    // The imaginary unit exists only as a small j right after a number: a bare j is a name like
    // any other, and 2J is not a number. Functions that need an order, such as max, refuse complex
    // arguments, and so does lininterp for its positions.
    const ErrorCase cases[] = {
        {"1/(0*1j)", "division by zero"},
        {"max(1,2j)", "cannot pass complex number to function \"max\"\n"},
        {"min(1j,2)", "cannot pass complex number to function \"min\"\n"},
        {"sign(1+2j)", "cannot pass complex number to function \"sign\"\n"},
        {"lininterp(1j,1,10,2,20)", "cannot pass complex number in this position to function \"lininterp\"\n"},
        {"lininterp(1,1,10,2j,20)", "cannot pass complex number in this position to function \"lininterp\"\n"},
        {"j", "undefined variable \"j\"\n"},
        {"2J", "undefined variable \"2J\"\n"},
        {"2*-3", "parse error\n"},
        {"max(3)", "too few arguments in function \"max\"\n"},
    };
    for (const ErrorCase& c : cases) {
        const OutcomeC o = EvalC(c.text);
        EXPECT_FALSE(o.ok) << c.text;
        EXPECT_EQ(o.value, Cx(0, 0)) << c.text;
        EXPECT_EQ(o.message, c.message) << c.text;
    }
    ZRExpressionC e;
    e.DeclareParam("j", "", 0, -1);
    e.DeclareParam("a", "", 1, 3);
    e[1].values[0] = Cx(5, 0);
    for (int i = 1; i <= 3; ++i) e[2].values[i] = Cx(i, -i);
    // The two meanings of j meet here: the first is the parameter with value 5, the second belongs
    // to the number 3j, so the result is 5+3j.
    EXPECT_EQ(EvalC("j+3j", &e).value, Cx(5, 3));
    // An index uses the real part, cut to a whole number: 1.7+5j reads a[1], which is 1-1j.
    EXPECT_EQ(EvalC("a[1.7+5j]", &e).value, Cx(1, -1));
}

// A formula valid in both builds gives the same value for real inputs.
TEST(ExpressionC, AgreesWithTheRealBuildOnRealInputs)
{
    // The inputs stay where both builds are defined; something like sqrt(-1) fails in the real
    // build and has a value in the complex one.
    const char* formulas[] = {"2**10-3*4/7",
                              "if(2>1,sin(1),cos(1))",
                              "sum(i=1:5,i**2)/prod(i=1:3,i)",
                              "lininterp(0.3,0,1,1,3)",
                              "spline(1.2,0,0,1,2,2,1,3,5)",
                              "exp(0.5)*atan(2)-tanh(0.3)",
                              "pow(-2,3)+abs(-1)+sqrt(2)"};
    for (const char* f : formulas) {
        const Outcome r = EvalR(f);
        const OutcomeC c = EvalC(f);
        ASSERT_TRUE(r.ok && c.ok) << f;
        EXPECT_NEAR(c.value.real(), r.value, 1e-12 * (1 + std::fabs(r.value))) << f;
        // The complex route may leave a tiny imaginary remainder from rounding, so zero is checked
        // with a tolerance.
        EXPECT_NEAR(c.value.imag(), 0.0, 1e-15) << f;
    }
}

}  // namespace
