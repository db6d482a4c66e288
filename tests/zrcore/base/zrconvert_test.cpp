#include "zrcore/base/zrconvert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace {

std::string str(const ZRString& s) { return std::string(s.Chars(), s.Length()); }

std::string g17(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

TEST(ZRConvertToText, DisplayFileAndLooseFormats)
{
    typedef std::complex<double> C;
    struct Case {
        ZRString got;
        const char* expect;
    } cases[] = {
        {zrNumberToString<double>(0.1), "0.1"},
        {zrNumberToString<double>(1.0 / 3.0), "0.33333333"},
        {zrNumberToString<double>(1e-20), "1e-20"},
        {zrNumberToString<float>(0.1f), "0.1"},
        {zrNumberToString<int>(-42), "-42"},
        {zrNumberToString<C>(C(1, -2)), "(1, -2)"},
        {zrWriteNumber<double>(1.0 / 3.0), "0.3333333333"},
        {zrWriteNumber<float>(1.0f / 3.0f), "0.33333334"},
        {zrWriteNumber<C>(C(1.0 / 3.0, 2)), "(0.3333333333, 2)"},
        {zrWriteNumber<int>(7), "7"},
        {int_to_str(123), "123"},
        {numtoA(C(1, -2)), "(1,-2)"},
        {numtoA(0.1), "0.1"},
        {numtoA(1.0 / 3.0), "0.3333333333333333"},
        {numtoA(2.5f), "2.5"},
        {numtoA(-7), "-7"},
        {numtoA(123456789012L), "123456789012"},
        {hexnumtoA(255), "ff"},
        {hexnumtoA(-1), "ffffffff"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.got), c.expect);
}

TEST(ZRConvertStrict, RealParserAcceptsAndRejects)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {" 12.5 ", true, 12.5}, {"-.5", true, -0.5}, {"5.", true, 5.0},    {".", true, 0.0},
        {"5e", true, 5.0},      {"5e+", true, 5.0},  {"+7", true, 7.0},    {"2E2", true, 0},
        {"-1e-2", true, 0},     {"", false, 0},      {"-", false, 0},      {"   ", false, 0},
        {"1 2", false, 0},      {"1e309", false, 0}, {"1e-309", false, 0}, {"1.2.3", false, 0},
        {"+-1", false, 0},      {"1d3", false, 0},   {"1\t", false, 0},    {"\t1", false, 0},
        {"e5", false, 0},       {"1e5e", false, 0},  {"1,5", false, 0},    {"1e99999999999", false, 0},
    };
    for (const Case& c : cases) {
        double v = -999.0;
        bool ok = zrStringToNumber<double>(ZRString(c.text), v);
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        if (!ok) {
            EXPECT_EQ(v, -999.0) << "target changed for '" << c.text << "'";
        } else if (c.value != 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v;
    EXPECT_FALSE(zrStringToNumber<double>(ZRString(), v));
    EXPECT_TRUE(zrStringToNumber<double>(ZRString("2E2"), v));
    EXPECT_NEAR(v, 200.0, 1e-12);
}

// Stored checksums depend on these exact, deliberately not correctly
// rounded, results.
TEST(ZRConvertStrict, RealParserResultsAreBitExact)
{
    double v;
    ASSERT_TRUE(zrStringToNumber<double>(ZRString("1e5"), v));
    EXPECT_NE(v, 1e5);
    EXPECT_EQ(g17(v), "100000.0000000002");  // 17 digits identify the double
    ASSERT_TRUE(zrStringToNumber<double>(ZRString("0.3"), v));
    EXPECT_NE(v, 0.3);
    EXPECT_EQ(g17(v), "0.30000000000000004");
    ASSERT_TRUE(zrStringToNumber<double>(ZRString("-0.3"), v));
    EXPECT_EQ(g17(v), "-0.30000000000000004");
    ASSERT_TRUE(zrStringToNumber<double>(ZRString("12"), v));
    EXPECT_EQ(v, 12.0);
}

TEST(ZRConvertStrict, IntFloatAndComplexTargets)
{
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    } ints[] = {{"2147483646.6", true, 2147483647},
                {"2147483647.4", false, 0},
                {"2147483648", false, 0},
                {"-2.5", true, -3},
                {"2.5", true, 3},
                {"-2147483647", true, -2147483647},
                {"-2147483648", false, 0},
                {" 17 ", true, 17},
                {"x", false, 0}};
    for (const IntCase& c : ints) {
        int v = 99;
        EXPECT_EQ(zrStringToNumber<int>(ZRString(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
    float f = 0;
    EXPECT_TRUE(zrStringToNumber<float>(ZRString("0.5"), f));
    EXPECT_EQ(f, 0.5f);

    typedef std::complex<double> C;
    struct CxCase {
        const char* text;
        bool ok;
        C value;
    } cxs[] = {{"(1, 2)", true, C(1, 2)}, {" ( 1.5 , -2e3 ) ", true, C(1.5, -2000.0)},
               {"3", true, C(3, 0)},      {"(1,2", false, C()},
               {"(1,2) x", false, C()},   {"x(1,2)", false, C()},
               {"(1;2)", false, C()},     {"(1,)", false, C()},
               {"(a,2)", false, C()}};
    for (const CxCase& c : cxs) {
        C v(-1, -1);
        EXPECT_EQ(zrStringToNumber<C>(ZRString(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v.real(), c.value.real(), 1e-9) << c.text;
            EXPECT_NEAR(v.imag(), c.value.imag(), 1e-9) << c.text;
        } else {
            EXPECT_EQ(v, C(-1, -1)) << c.text;
        }
    }
}

TEST(ZRConvertComplex, NarrowingToTheTargetType)
{
    typedef std::complex<double> C;
    int i = 0;
    zrComplexToNumber<int>(C(2.5, 7), i);
    EXPECT_EQ(i, 3);
    zrComplexToNumber<int>(C(-1e10, 0), i);
    EXPECT_EQ(i, -2147483647);
    zrComplexToNumber<int>(C(1e10, 0), i);
    EXPECT_EQ(i, 2147483647);
    zrComplexToNumber<int>(C(-0.5, 0), i);
    EXPECT_EQ(i, -1);
    double d = 0;
    zrComplexToNumber<double>(C(1.25, 3), d);
    EXPECT_EQ(d, 1.25);
    float f = 0;
    zrComplexToNumber<float>(C(0.5, 3), f);
    EXPECT_EQ(f, 0.5f);
    C z;
    zrComplexToNumber<C>(C(1, 2), z);
    EXPECT_EQ(z, C(1, 2));
}

TEST(ZRConvertLoose, FlagsTellWhetherAValueWasRead)
{
    int err = 5;
    EXPECT_EQ(atoD("12abc", err), 12.0);
    EXPECT_EQ(err, 0);
    atoD("abc", err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(atoD("  -1.5e3"), -1500.0);
    EXPECT_EQ(atoF("0.25", err), 0.25f);
    EXPECT_EQ(err, 0);

    std::complex<double> z = atoCx("(1.5,-2)", err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(z, std::complex<double>(1.5, -2));
    atoCx("(1.5)", err);
    EXPECT_EQ(err, 1);

    EXPECT_EQ(atoI("  42x", err), 42);
    EXPECT_EQ(err, 0);
    atoI("x42", err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(atoL("-9", err), -9L);

    EXPECT_EQ(hexatoI("0x1F", err), 31);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(hexatoI(" -ff"), -255);
    EXPECT_EQ(hexatoI("zz", err), 0);
    EXPECT_EQ(err, 0);  // the hexadecimal forms never flag
    EXPECT_EQ(hexatoL("7fffffffff"), 0x7fffffffffL);
}

}  // namespace
