#include "zrcore/object/zrparameter.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <complex>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrchecksum.h"

namespace {

typedef std::complex<double> Cx;

void Quiet(int, const char*) {}

// A name space holding w, for expressions to refer to.
class ParameterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, Quiet, nullptr);
        zrerr().reset();
        w = Define(space, "w", 3);
        w2 = Define(other, "w", 10);
    }
    void TearDown() override { InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, nullptr, nullptr); }
    static zrNamedVariable* Define(zrNameSpace& s, const char* name, double v)
    {
        zrNamedVariable* var = new zrNamedVariable(&s);
        var->SetName(name);
        var->SetValue(Cx(v, 0));
        return var;
    }
    zrNameSpace space, other;
    zrNamedVariable* w = nullptr;
    zrNamedVariable* w2 = nullptr;
};

TEST_F(ParameterTest, TextFormsPerType)
{
    zrParameter<double> undef;
    EXPECT_TRUE(undef.IsUndefined());
    EXPECT_FALSE(undef.IsValue());
    EXPECT_STREQ(undef.Write().Chars(), "\"\"");
    EXPECT_STREQ(undef.GetExpression().Chars(), "");
    EXPECT_STREQ(undef.GetValueString().Chars(), "");
    EXPECT_EQ(undef.GetValue(), 0.0);

    zrParameter<double> third(1.0 / 3.0);
    EXPECT_STREQ(third.GetValueString().Chars(), "0.33333333");
    EXPECT_STREQ(third.Write().Chars(), "0.3333333333333333");
    zrParameter<int> seven(7);
    EXPECT_STREQ(seven.GetValueString().Chars(), "7");
    EXPECT_STREQ(seven.Write().Chars(), "7");
    zrParameter<Cx> c(Cx(1, -2));
    EXPECT_STREQ(c.Write().Chars(), "(1, -2)");
    zrParameter<float> f(0.1f);
    EXPECT_STREQ(f.GetValueString().Chars(), "0.1");
    EXPECT_TRUE(f.IsValue());
}

TEST_F(ParameterTest, ExpressionsAndPlainValues)
{
    zrParameter<double> p;
    p.SetExpression(&space, "w*2");
    EXPECT_EQ(p.GetValue(), 6.0);
    EXPECT_STREQ(p.GetMyExpression().Chars(), "w*2");
    EXPECT_STREQ(p.Write().Chars(), "\"w*2\"");
    EXPECT_FALSE(p.IsValue());
    w->SetValue(Cx(4, 0));
    EXPECT_EQ(p.GetValue(), 8.0);

    p += 1;  // the expression is replaced by its value plus one
    EXPECT_TRUE(p.IsValue());
    EXPECT_EQ(p.GetValue(), 9.0);
    w->SetValue(Cx(100, 0));
    EXPECT_EQ(p.GetValue(), 9.0);

    zrParameter<double> q;
    q.SetValueOrExpression(&space, "1e-3");
    EXPECT_TRUE(q.IsValue());
    EXPECT_DOUBLE_EQ(q.GetValue(), 0.001);  // the system's own number parser
    q.SetValueOrExpression(&space, "w+1");
    EXPECT_FALSE(q.IsValue());
    EXPECT_EQ(q.GetValue(), 101.0);

    // No name space, or an empty text: undefined.  With no parent it is
    // used as it is written and read back, 0 and "", never as the
    // expression it held (whose variable it keeps only to bind again).
    q.SetExpression(nullptr, "w+2");
    EXPECT_TRUE(q.IsUndefined());
    q.SetExpression(&space, "");
    EXPECT_TRUE(q.IsUndefined());
    EXPECT_EQ(q.GetValue(), 0.0);
    EXPECT_STREQ(q.GetExpression().Chars(), "");
    EXPECT_STREQ(q.Write().Chars(), "\"\"");
    EXPECT_STREQ(q.GetValueString().Chars(), "");
    double checked = 7;
    EXPECT_TRUE(q.CheckedValue("q", checked));
    EXPECT_EQ(checked, 0.0);
    // Its sum is that of the value it is used as (a copy by value sums the same).
    {
        CheckSum unset, copy;
        q.AppendCheckSum(unset);
        zrParameter<double>(ZRNS_VALUES_ONLY, q).AppendCheckSum(copy);
        EXPECT_TRUE(unset == copy);
    }
    // With a parent it uses the parent's.
    zrParameter<double> parent(4.0), child;
    child.SetParent(&parent);
    EXPECT_EQ(child.GetValue(), 4.0);
    EXPECT_TRUE(child.TakesEmpty());
    EXPECT_TRUE(q.TakesEmpty()) << "unset already";
    EXPECT_FALSE(parent.TakesEmpty());

    EXPECT_TRUE(q.SetValue(ZRString("2.5")));
    EXPECT_FALSE(q.SetValue(ZRString("2.5x")));
    EXPECT_EQ(q.GetValue(), 2.5);
}

TEST_F(ParameterTest, IntegerArithmeticAndRounding)
{
    const struct {
        int start, divisor, result;
    } cases[] = {{7, 2, 3}, {-7, 2, -3}, {9, -4, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " / " << c.divisor);
        zrParameter<int> p(c.start);
        p /= c.divisor;
        EXPECT_EQ(p.GetValue(), c.result);
    }
    zrParameter<int> p;
    w->SetValue(Cx(2.5, 0));
    p.SetExpression(&space, "w");
    EXPECT_EQ(p.GetValue(), 3);
    w->SetValue(Cx(-2.5, 0));
    EXPECT_EQ(p.GetValue(), -3);
    zrParameter<int> z(5);
    z /= 0;  // refused and reported instead of ending the program
    EXPECT_EQ(z.GetValue(), 5);
    EXPECT_EQ(static_cast<int>(zrerr()), 507);
    zrerr().reset();
}

TEST_F(ParameterTest, CopiesBindOrFlatten)
{
    zrParameter<double> q;
    q.SetExpression(&space, "w*2");
    zrParameter<double> flat;
    flat.CopyFrom(ZRNS_VALUES_ONLY, q);
    EXPECT_TRUE(flat.IsValue());
    EXPECT_EQ(flat.GetValue(), 6.0);
    EXPECT_EQ(flat.GetParent(), nullptr);

    zrParameter<double> rebound(&other, q);
    EXPECT_STREQ(rebound.GetExpression().Chars(), "w*2");
    EXPECT_EQ(rebound.GetValue(), 20.0);  // the other space's w
    EXPECT_NE(rebound.GetVariable(), q.GetVariable());

    zrParameter<double> noSpace;
    noSpace.CopyFrom(nullptr, q);
    EXPECT_TRUE(noSpace.IsValue());
    EXPECT_EQ(noSpace.GetValue(), 6.0);

    zrParameter<double> copy(q);  // same space, own variable
    EXPECT_EQ(copy.GetValue(), 6.0);
    EXPECT_NE(copy.GetVariable(), q.GetVariable());
    q.CopyFrom(&space, q);
    EXPECT_EQ(q.GetValue(), 6.0);

    // Equality: expressions by text, values by value.
    zrParameter<double> six(6.0);
    EXPECT_FALSE(six == q);
    EXPECT_TRUE(six.ValueEquals(q));
    EXPECT_TRUE(rebound == q);
    EXPECT_FALSE(rebound.ValueEquals(q));
    EXPECT_TRUE(zrParameter<double>() == zrParameter<double>());
    EXPECT_TRUE(six == 6.0);
    EXPECT_TRUE(six != 6.5);
}

TEST_F(ParameterTest, InheritanceThroughTheParent)
{
    zrParameter<double> base(4.0);
    zrParameter<double> child;
    child.SetParent(&base);
    EXPECT_EQ(child.GetValue(), 4.0);
    EXPECT_TRUE(child.IsValue());
    EXPECT_STREQ(child.GetExpression().Chars(), "4");
    EXPECT_STREQ(child.GetValueString().Chars(), "4");
    EXPECT_STREQ(child.Write().Chars(), "\"\"");
    CheckSum a, b;
    child.AppendCheckSum(a);
    base.AppendCheckSum(b);
    EXPECT_EQ(a, b);
    zrParameter<double> four(4.0);
    EXPECT_TRUE(child == four);
}

TEST_F(ParameterTest, CheckSumsFollowTheVariables)
{
    zrParameter<double> p;
    p.SetExpression(&space, "w*2");
    CheckSum first;
    p.AppendCheckSum(first);
    CheckSum expected;  // the text, then the variable's own part
    expected.Append("w*2");
    expected.Append("w*2");
    expected.Append(3.0);
    EXPECT_EQ(first, expected);
    w->SetValue(Cx(5, 0));
    CheckSum second;
    p.AppendCheckSum(second);
    EXPECT_NE(first, second);
    zrParameter<Cx> c(Cx(1, 2));
    CheckSum cs, ce;
    c.AppendCheckSum(cs);
    ce.Append(Cx(1, 2));
    EXPECT_EQ(cs, ce);
}

struct ReadCase {
    const char* text;
    bool ok;
    const char* rest;
    double value;
    bool expression;
};

TEST_F(ParameterTest, ReadConsumesOneParameter)
{
    const ReadCase cases[] = {
        {"\"w+1\" 5", true, " 5", 4, true},
        {" 5", true, "", 5, false},
        // A field's whole text is its number: never cut short, never a
        // word; what follows the refused field is left to read.
        {"12abc", false, "", 0, false},
        {"abc", false, "", 0, false},
        {"2*3 4", true, " 4", 6, false},
        {"nan", false, "", 0, false},
        {"1e400 4", false, " 4", 0, false},
        {"\"1+sqrt(-1)\"", false, "", 0, false},
        {"nosuch 4", false, " 4", 0, false},
        {"\"open", false, "open", 0, false},
        {"(1)", false, "(1)", 0, false},  // the pair form is for the complex type only
        {"(1", false, "(1", 0, false},
        {"1e3,", false, "", 0, false},
        {"1e3 ,", true, " ,", 1000, false},
    };
    for (const ReadCase& c : cases) {
        zrParameter<double> p;
        ZRString text(c.text);
        EXPECT_EQ(p.Read(&space, text), c.ok) << c.text;
        EXPECT_STREQ(text.Chars(), c.rest) << c.text;
        if (c.ok) {
            EXPECT_NEAR(p.GetValue(), c.value, 1e-12 * c.value) << c.text;
            EXPECT_EQ(p.IsValue(), !c.expression) << c.text;
        }
        // A refused field leaves the parameter as it was: here unset.
        EXPECT_EQ(p.IsUndefined(), !c.ok) << c.text;
    }
    // An empty field is read only where it means something: a parameter
    // with a parent (it follows the parent's value) or one unset already
    // (its owner's unset default).  Elsewhere it is a syntax error naming
    // the line, the value kept.
    for (const char* text : {"   ", "\"\""}) {
        SCOPED_TRACE(text);
        zrParameter<double> set(1.0);
        ZRString t(text);
        ResetSyntaxErrFlag();
        EXPECT_FALSE(set.Read(&space, t));
        EXPECT_TRUE(GetSyntaxErrFlag());  // the message is checked where a project file is read
        ResetSyntaxErrFlag();
        EXPECT_FALSE(set.IsUndefined());
        EXPECT_EQ(set.GetValue(), 1.0);
        zrParameter<double> parent(3.0), child(1.0);
        child.SetParent(&parent);
        ZRString t2(text);
        EXPECT_TRUE(child.Read(&space, t2));
        EXPECT_TRUE(child.IsUndefined());
        EXPECT_EQ(child.GetValue(), 3.0);
        zrParameter<double> unset;
        ZRString t3(text);
        EXPECT_TRUE(unset.Read(&space, t3));
        EXPECT_TRUE(unset.IsUndefined());
        EXPECT_FALSE(GetSyntaxErrFlag());
    }

    zrParameter<Cx> c;
    ZRString pair("(1, -2) rest");
    EXPECT_TRUE(c.Read(&space, pair));
    EXPECT_EQ(c.GetValue(), Cx(1, -2));
    EXPECT_STREQ(pair.Chars(), " rest");

    double out = 0;
    ZRString num("  -1.5e3 xyz");
    EXPECT_TRUE(zrParameter<double>::Read(out, num));
    EXPECT_DOUBLE_EQ(out, -1500.0);
    EXPECT_STREQ(num.Chars(), " xyz");
    // A number that only begins the field is none.
    ZRString cut("-1.5e3xyz 2");
    out = 7;
    EXPECT_FALSE(zrParameter<double>::Read(out, cut));
    EXPECT_DOUBLE_EQ(out, 7.0);
    EXPECT_STREQ(cut.Chars(), " 2");
    ZRString none("");
    EXPECT_FALSE(zrParameter<double>::Read(out, none));
}

// Reading a number beyond a double's range (as a value or inside an
// expression) raises the overflow flag; refused or not, the text must not
// leave it for the next calculation, whose check would fail that calculation
// with "Numeric overflow".
TEST_F(ParameterTest, OutOfRangeNumbersLeaveNoFloatingPointFlags)
{
    for (const char* text : {"2e308", "-1e999", "\"1e400*w\"", "1e-400", "(1e999, 1)"}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        zrParameter<Cx> p;
        ZRString t(text);
        p.Read(&space, t);
        zrParameter<double> d;
        ZRString t2(text);
        d.Read(&space, t2);
        zrerr().reset();
        EXPECT_FALSE(zrFPCheck()) << text;
        EXPECT_FALSE(zrerr()) << text;
    }
}

TEST_F(ParameterTest, WriteAndReadRoundTrip)
{
    zrParameter<double> a(0.1 + 0.2);
    zrParameter<double> e;
    e.SetExpression(&space, "w*2 + sin(1)");
    ZRString text = a.Write() + " " + e.Write();
    zrParameter<double> a2, e2;
    EXPECT_TRUE(a2.Read(&space, text));
    EXPECT_TRUE(e2.Read(&space, text));
    EXPECT_NEAR(a2.GetValue(), a.GetValue(), 1e-10);
    EXPECT_TRUE(e2 == e);
    EXPECT_EQ(e2.GetValue(), e.GetValue());
}

}  // namespace
