/*
 * Checks the conversions between numbers and text in three groups. The formatting test compares
 * the exact text of the display, storage and numtoA forms. The strict tests feed zrStringToNumber
 * with table texts and with the output of zrWriteNumber, checking the success flag, the value and
 * that a refused text leaves the target alone. The last two tests cover narrowing a complex value
 * to int, float or double, and the loose ato and hexato readers, which take a leading number and
 * report through an error argument.
 */
#include "zrcore/base/zrconvert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string str(const ZRString& s) { return std::string(s.Chars(), s.Length()); }

// Used for failure messages only. Seventeen significant digits tell any two different doubles
// apart, so a mismatch in the last bit is visible in the output.
std::string g17(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

TEST(ZRConvertToText, DisplayFileAndLooseFormats)
{
    typedef std::complex<double> C;
    // The same value gives different texts by route: 1.0/3.0 shows eight digits through
    // zrNumberToString but sixteen through zrWriteNumber and numtoA. Complex values differ in
    // spacing too, "(1, -2)" against "(1,-2)" from numtoA. hexnumtoA(-1) gives the 32-bit pattern,
    // eight f digits.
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
        {zrWriteNumber<double>(1.0 / 3.0), "0.3333333333333333"},
        {zrWriteNumber<double>(0.1), "0.1"},
        {zrWriteNumber<double>(100000.0), "100000"},
        {zrWriteNumber<double>(1e50), "1e+50"},
        {zrWriteNumber<float>(1.0f / 3.0f), "0.33333334"},
        {zrWriteNumber<float>(0.1f), "0.1"},
        {zrWriteNumber<C>(C(1.0 / 3.0, 2)), "(0.3333333333333333, 2)"},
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
    // A value of 0 in an accepted row means the value is not compared in the loop, only the
    // acceptance. Surrounding spaces are allowed but a tab is not, and a number out of range is
    // refused at both ends: 1e309 as well as 1e-400.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        // An exponent without its digits, and a point without a digit,
        // are no number: what was meant is missing.
        {" 12.5 ", true, 12.5}, {"-.5", true, -0.5}, {"5.", true, 5.0},    {".", false, 0},
        {"5e", false, 0},       {"5e+", false, 0},   {"+7", true, 7.0},    {"2E2", true, 0},
        {"-.", false, 0},       {"5e-", false, 0},
        {"-1e-2", true, 0},     {"", false, 0},      {"-", false, 0},      {"   ", false, 0},
        {"1 2", false, 0},      {"1e309", false, 0}, {"1e-400", false, 0}, {"1.2.3", false, 0},
        {"+-1", false, 0},      {"1d3", false, 0},   {"1\t", false, 0},    {"\t1", false, 0},
        {"e5", false, 0},       {"1e5e", false, 0},  {"1,5", false, 0},    {"1e99999999999", false, 0},
    };
    for (const Case& c : cases) {
        // The start value appears in no row, so a refused text that still wrote to the target is
        // noticed.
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
    // The table leaves the value of this text open, so it is checked here.
    EXPECT_TRUE(zrStringToNumber<double>(ZRString("2E2"), v));
    EXPECT_NEAR(v, 200.0, 1e-12);
}

// The strict reader is correctly rounded: a text means the double nearest
// to it, as the C library and every other reader of the text take it.
TEST(ZRConvertStrict, RealParserIsCorrectlyRounded)
{
    // The rows include subnormals such as 1e-309 and 5e-324, which must be accepted although
    // 1e-400 is not, and the largest finite double.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1e5", 1e5},       {"0.3", 0.3},         {"-0.3", -0.3},   {"12", 12.0},
        {"1.0e50", 1e50},   {"1e-309", 1e-309},   {"5e-324", 5e-324}, {"-0", -0.0},
        {"9.9999999999999e-51", 9.9999999999999e-51}, {"0.30000000000000004", 0.1 + 0.2},
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const Case& c : cases) {
        double v = 0;
        ASSERT_TRUE(zrStringToNumber<double>(ZRString(c.text), v)) << c.text;
        // Comparing bytes rather than using == also checks the sign of zero: -0.0 == 0.0 is true,
        // but their bytes differ.
        EXPECT_EQ(std::memcmp(&v, &c.value, sizeof v), 0) << c.text << " read as " << g17(v);
    }
}

// Every double written for storage reads back bit for bit, through the
// strict reader, the C library, and as the real or imaginary part of a
// complex value.
TEST(ZRConvertStrict, WrittenDoublesReadBackBitExact)
{
    // Covers the edges of the format: the smallest subnormal, the smallest normal and the largest
    // double, negative zero, and 0.1 + 0.2, which needs 17 digits to differ from 0.3.
    const double table[] = {1.23456789012,
                            9.9999999999999e-51,
                            1e50,
                            5e-324,
                            0.1 + 0.2,
                            -0.0,
                            1.0 / 3.0,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            -2.5e-300,
                            123456789.125,
                            2147483648.0};
    for (double d : table) {
        const std::string text = str(zrWriteNumber<double>(d));
        SCOPED_TRACE(text);
        // Starts at 1, which is not in the table, so a reader that left the target untouched could
        // not pass.
        double back = 1;
        ASSERT_TRUE(zrStringToNumber<double>(ZRString(text.c_str()), back));
        EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << g17(back) << " for " << g17(d);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), d);
        // Written again: the same text, so a save after a reopen changes nothing.
        EXPECT_EQ(str(zrWriteNumber<double>(back)), text);
        std::complex<double> z;
        // The second part is the negated value, so one pass reads both signs of d inside the
        // parentheses.
        const std::string ctext = str(zrWriteNumber<std::complex<double>>(std::complex<double>(d, -d)));
        ASSERT_TRUE(zrStringToNumber<std::complex<double>>(ZRString(ctext.c_str()), z)) << ctext;
        EXPECT_EQ(z.real(), d);
        EXPECT_EQ(z.imag(), -d);
    }
    // The last two are the largest float and the smallest subnormal one. The written text is
    // handed straight to the reader without going through std::string.
    for (float f : {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1e-45f}) {
        float back = 0;
        ASSERT_TRUE(zrStringToNumber<float>(zrWriteNumber<float>(f), back));
        EXPECT_EQ(back, f);
    }
}

TEST(ZRConvertStrict, IntFloatAndComplexTargets)
{
    // Accepted values are rounded to nearest with halves away from zero, so 2.5 gives 3 and -2.5
    // gives -3. The range is tested before rounding: 2147483647.4 is refused although it would
    // round to 2147483647, while 2147483646.6 is accepted and rounds up to it. The range is
    // symmetric, so -2147483648 is refused although an int can hold it.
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
        // A refused text must leave the 99 in place.
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
    float f = 0;
    EXPECT_TRUE(zrStringToNumber<float>(ZRString("0.5"), f));
    EXPECT_EQ(f, 0.5f);

    typedef std::complex<double> C;
    // A plain number is taken as a real part with imaginary part 0. Spaces may stand around the
    // parentheses, the comma and the numbers, but a missing bracket, an empty part or trailing
    // text refuses the whole.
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
            // Neither part may change on failure, even when the first one was readable, as in
            // "(1,)".
            EXPECT_EQ(v, C(-1, -1)) << c.text;
        }
    }
}

TEST(ZRConvertComplex, NarrowingToTheTargetType)
{
    typedef std::complex<double> C;
    int i = 0;
    // The imaginary part is dropped and the real part rounded with halves away from zero: 2.5
    // becomes 3, and -0.5 below becomes -1.
    zrComplexToNumber<int>(C(2.5, 7), i);
    EXPECT_EQ(i, 3);
    // Unlike the strict text reader, which refuses a value out of range, this conversion clamps
    // it. The lower limit is -2147483647, one above the smallest int.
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
    // Starts at neither 0 nor 1, so the first check proves that a successful read clears the flag
    // itself.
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
    // A parenthesised value with one part is flagged; both parts are needed here.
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
    // Text without hexadecimal digits gives 0 with a clear flag, so a caller cannot tell it from a
    // real zero.
    EXPECT_EQ(hexatoI("zz", err), 0);
    EXPECT_EQ(err, 0);  // the hexadecimal forms never flag
    // The value needs 39 bits, so this also shows that the long form does not go through a 32-bit
    // int.
    EXPECT_EQ(hexatoL("7fffffffff"), 0x7fffffffffL);
}

}  // namespace
