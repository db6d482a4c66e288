// Weighting functions: the definition texts and the curves they give.
#include "zrcore/materials/zrweight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandelt.h"

namespace {

// Tests the text language of WeightFunc. A definition goes into cmdString, ParseCmdString turns it
// into three curves for X, Y and the default D, and WeightVal evaluates them at one position.
// Formula parameters live in a separate list that UpdateParamValues passes on to the curves, so
// the order of parsing, setting and updating matters in several tests. Messages are gathered in
// the string below, which is emptied before each test and each table row; errors go to the shared
// error object, which is reset likewise.
std::string g_lines;
// Appends, as one parse may print several messages.
void Capture(int, const char* text) { g_lines += text; }

class WeightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, Capture, nullptr);
        zrerr().reset();
        g_lines.clear();
    }
    void TearDown() override { zrerr().reset(); }
};

const double kE = std::exp(1.0);
// The half cosine wave expected from SFUNC: S(0) = 0, S(0.5) = 0.5 and S(1) = 1.
double S(double t) { return (1 - std::cos(M_PI * t)) / 2; }

// Only stores the text and parses it; curves not prepared yet are left to their first use.
void Parse(WeightFunc& f, const char* text)
{
    f.cmdString = text;
    f.ParseCmdString();
}

TEST_F(WeightTest, DefinitionTextsGiveTheirCurves)
{
    const char* silly = "WARNING: silly range in Weighting Function\n";
    const char* unknown = "Unrecognised symbol";
    // Each row gives the text, the position and the expected X, Y and D weights. RANGE maps the
    // curve onto its limits: 0.2 0.8 at 0.25 gives 0.2 + 0.6 * 0.25 = 0.35. EXP p gives (e^(p*t) -
    // 1) / (e^p - 1), and p near 0 gives the straight line. POWER uses the whole part of its
    // number: 2.7 at 0.5 gives 1 - 0.5^2 = 0.75.
    const struct {
        const char* text;
        double x;
        double xw, yw, dw;
        const char* message;  // part of what is printed; null: nothing
    } cases[] = {
        {"LIN", 0.3, 0.3, 0.3, 0.3, nullptr},
        {"", 0.3, 0.3, 0.3, 0.3, nullptr},
        {"FLAT 0.3", 0.9, 0.3, 0.3, 0.3, nullptr},
        {"EXP 0", 0.4, 0.4, 0.4, 0.4, nullptr},
        {"EXP 1e-9", 0.4, 0.4, 0.4, 0.4, nullptr},
        {"EXP 2", 0.5, (kE - 1) / (kE * kE - 1), (kE - 1) / (kE * kE - 1), (kE - 1) / (kE * kE - 1), nullptr},
        {"EXP -1", 1.0, 1, 1, 1, nullptr},
        {"EXP -2", 0.5, (std::exp(-1.0) - 1) / (std::exp(-2.0) - 1), (std::exp(-1.0) - 1) / (std::exp(-2.0) - 1),
         (std::exp(-1.0) - 1) / (std::exp(-2.0) - 1), nullptr},
        // Steep curves: e^{p(t-1)} to within e^{-p·t}, where exp(p) alone overflows.
        {"EXP 1000", 0.999, std::exp(-1.0), std::exp(-1.0), std::exp(-1.0), nullptr},
        {"EXP 1000", 0.5, 0, 0, 0, nullptr},
        {"EXP -1000", 0.001, 1 - std::exp(-1.0), 1 - std::exp(-1.0), 1 - std::exp(-1.0), nullptr},
        {"POWER 2.7", 0.5, 0.75, 0.75, 0.75, nullptr},
        {"POWER 3", 0.5, 0.875, 0.875, 0.875, nullptr},
        {"POWER 0", 0.3, 0.3, 0.3, 0.3, nullptr},
        {"POWER -3", 0.3, 0.3, 0.3, 0.3, nullptr},
        {"SFUNC", 0.0, 0, 0, 0, nullptr},
        {"SFUNC", 0.5, 0.5, 0.5, 0.5, nullptr},
        {"SFUNC", 1.0, 1, 1, 1, nullptr},
        {"SFUNC", 0.25, S(0.25), S(0.25), S(0.25), nullptr},
        {"RANGE 0.5 0.5 LIN", 0.3, 0.3, 0.3, 0.3, silly},
        {"RANGE 0 1.5 LIN", 0.3, 0.3, 0.3, 0.3, silly},
        {"RANGE 1 0 LIN", 0.3, 0.7, 0.7, 0.7, nullptr},
        {"RANGE 0.2 0.8 LIN", 0.5, 0.5, 0.5, 0.5, nullptr},
        {"RANGE 0.2 0.8 LIN", 0.25, 0.35, 0.35, 0.35, nullptr},
        // The selector ends at the function: the range belongs to D.
        {"X LIN RANGE 0.2 0.8", 0.25, 0.25, 0.35, 0.35, nullptr},
        {"x lin range 0.2 0.8", 0.25, 0.25, 0.35, 0.35, nullptr},
        {"Y SFUNC", 0.25, 0.25, S(0.25), 0.25, nullptr},
        {"X RANGE 0.2 0.8 SFUNC EXP 2", 0.5, 0.5, (kE - 1) / (kE * kE - 1), (kE - 1) / (kE * kE - 1), nullptr},
        {"X RANGE 0.2 0.8 SFUNC EXP 2", 0.25, S(0.35), (std::exp(0.5) - 1) / (kE * kE - 1),
         (std::exp(0.5) - 1) / (kE * kE - 1), nullptr},
        // X and Y start from what D holds at that point of the text.
        {"POWER 2 X Y FLAT 0.1", 0.5, 0.75, 0.1, 0.75, nullptr},
        {",LIN", 0.3, 0.3, 0.3, 0.3, nullptr},
        {";SFUNC :D", 0.25, S(0.25), S(0.25), S(0.25), nullptr},
        {",RANGE 0 1 SFUNC", 0.25, S(0.25), S(0.25), S(0.25), unknown},
        {"LIN BOGUS", 0.3, 0.3, 0.3, 0.3, "Unrecognised symbol \"BOGUS\"\n"},
        {"EXP", 0.3, 0.3, 0.3, 0.3, unknown},  // a number is missing: not read past the end
        {"RANGE 0.2", 0.3, 0.3, 0.3, 0.3, unknown},
        {"FLAT x", 0.3, 0.3, 0.3, 0.3, unknown},
        {"FORMULA (t) 1-t", 0.25, 0.75, 0.75, 0.75, nullptr},
        {"X FORMULA ( t k=3 ) t*k", 0.25, 0.75, 0.25, 0.25, nullptr},
        {"FORMULA (t", 0.25, 0, 0, 0, nullptr},  // no formula text: evaluates to nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x));
        // A new object for each row, so no curve or parameter carries over.
        WeightFunc f;
        g_lines.clear();
        Parse(f, c.text);
        const WeightType w = f.WeightVal(c.x);
        EXPECT_NEAR(w.xWeight, c.xw, 1e-14);
        EXPECT_NEAR(w.yWeight, c.yw, 1e-14);
        EXPECT_NEAR(w.defaultWeight, c.dw, 1e-14);
        if (c.message) {
            EXPECT_NE(g_lines.find(c.message), std::string::npos) << g_lines;
        } else {
            EXPECT_EQ(g_lines, "");
        }
        // Compares pointers, not texts: it picks the rows that use the shared literal and adds a
        // check of the closing message, which quotes the whole definition.
        if (c.message && c.message == unknown) {
            EXPECT_NE(g_lines.find("There were syntax error(s) in interpolation command:\n   \"" + std::string(c.text) +
                                   "\"\n"),
                      std::string::npos);
        }
        // An error left by one row would otherwise still be pending in the next.
        zrerr().reset();
    }
}

TEST_F(WeightTest, NewObjectsAndQuietParses)
{
    // Before any parse all three weights are 1 at every position tried, not the straight line.
    WeightFunc f;
    for (double x : {0.0, 0.3, 1.0}) {
        const WeightType w = f.WeightVal(x);
        EXPECT_EQ(w.xWeight, 1.0);
        EXPECT_EQ(w.yWeight, 1.0);
        EXPECT_EQ(w.defaultWeight, 1.0);
    }
    EXPECT_EQ(f.cmdString, ZRString(" "));
    f.cmdString = "NONSENSE";
    // The flag mutes a single parse and is then set back to 0, so the second parse of the same
    // text prints its message.
    f.quiet = 1;
    f.ParseCmdString();
    EXPECT_EQ(g_lines, "");
    EXPECT_EQ(f.quiet, 0);
    f.ParseCmdString();
    EXPECT_NE(g_lines.find("Unrecognised symbol \"NONSENSE\"\n"), std::string::npos);

    DWeightFac unset;
    // A curve that was given no definition cannot be prepared: the error is set and prepared stays
    // false.
    unset.Prepare();
    EXPECT_EQ(zrerr(), 507);
    EXPECT_FALSE(unset.prepared);
}

TEST_F(WeightTest, FormulaParametersSurviveReparsing)
{
    WeightFunc f;
    Parse(f, "FORMULA (t a=2) t*a");
    // The running variable t is not counted as a parameter, so a is number 1.
    ASSERT_EQ(f.params.size(), 1);
    EXPECT_EQ(f.paramNames[1], ZRString("a"));
    EXPECT_NEAR(f.WeightVal(0.5).defaultWeight, 1.0, 1e-15);  // the written value
    // From here the list entry counts and not the written a=2; an unset entry reads as 0, so the
    // product is 0.
    f.UpdateParamValues();
    EXPECT_EQ(f.WeightVal(0.5).defaultWeight, 0.0);  // the entry is still unset
    f.params[1] = 3.0;
    f.UpdateParamValues();
    EXPECT_NEAR(f.WeightVal(0.5).defaultWeight, 1.5, 1e-15);
    // Parsing again keeps the entry 3, and OnEvaluate then applies it over the written 2, giving
    // 0.5 * 3 = 1.5.
    Parse(f, "FORMULA (t a=2) t*a");
    ASSERT_EQ(f.params.size(), 1);
    EXPECT_EQ(f.params[1].GetValue(), 3.0);
    f.OnEvaluate();
    EXPECT_NEAR(f.WeightVal(0.5).defaultWeight, 1.5, 1e-15);

    Parse(f, "FORMULA (t a b=1 c=x) t+a+b+c");
    ASSERT_EQ(f.params.size(), 3);
    EXPECT_EQ(f.params[1].GetValue(), 3.0);  // by position
    EXPECT_EQ(f.paramNames[3], ZRString("c"));
    // The b=1 in the text does not fill the list entry, which stays unset.
    EXPECT_FALSE(f.params[2].IsValue());

    // A formula that does not compile leaves its error when it is
    // prepared; the curve gives 0.  (A parse alone leaves D prepared: the
    // failure then shows only as the value 0.)
    f.cmdString = "FORMULA (t) t*";
    // OnEvaluate takes up the changed text and prepares the curves, which brings the error out.
    f.OnEvaluate();
    EXPECT_NE(zrerr(), 0);
    EXPECT_EQ(f.WeightVal(0.5).defaultWeight, 0.0);
    zrerr().reset();
    Parse(f, "FORMULA (t) 2*t*");
    EXPECT_EQ(f.WeightVal(0.5).defaultWeight, 0.0);
}

TEST_F(WeightTest, FileCurvesFromTheBaseFolder)
{
    const std::string dir = std::string(ZR_TEST_DATA_DIR) + "/shapes";
    WeightFunc f;
    // snprintf cuts a long path to the size of baseDir and ends it with a null.
    std::snprintf(f.baseDir, sizeof f.baseDir, "%s", dir.c_str());
    Parse(f, "FILE weightcurve.txt");
    // A bare file name is joined to the base folder with a backslash.
    EXPECT_EQ(f.weightD->fileName, ZRString((dir + "\\weightcurve.txt").c_str()));
    const double knots[][2] = {{0, 0}, {0.25, 0.1}, {0.5, 0.3}, {0.75, 0.6}, {1, 1}};
    for (const auto& k : knots) EXPECT_NEAR(f.WeightVal(k[0]).defaultWeight, k[1], 1e-14) << k[0];
    // Between the knots at 0.5 and 0.75 only the limits 0.3 and 0.6 are tested, which leaves the
    // kind of interpolation open.
    const double mid = f.WeightVal(0.6).defaultWeight;
    EXPECT_GT(mid, 0.3);
    EXPECT_LT(mid, 0.6);
    EXPECT_EQ(zrerr(), 0);

    // A name with a folder is taken as it stands; a quoted one may hold blanks.
    WeightFunc g;
    // This folder must not be used, because the name in the text brings its own.
    std::snprintf(g.baseDir, sizeof g.baseDir, "/nowhere");
    const std::string text = "Y FILE \"" + dir + "/weightcap.txt\" LIN";
    Parse(g, text.c_str());
    EXPECT_EQ(g.weightY->fileName, ZRString((dir + "/weightcap.txt").c_str()));
    // Three lines after the title: three pairs, the fourth is not read.
    EXPECT_NEAR(g.WeightVal(0.5).yWeight, 0.3, 1e-14);
    // The pair 1,1 would be the fourth; as it is not read, the curve does not reach 1 there.
    EXPECT_GT(std::fabs(g.WeightVal(1.0).yWeight - 1.0), 1e-3);
    EXPECT_EQ(g.WeightVal(0.5).defaultWeight, 0.5);

    WeightFunc h;
    Parse(h, "FILE no-such-curve.txt");
    EXPECT_EQ(h.WeightVal(0.5).defaultWeight, 0.0);
    EXPECT_EQ(zrerr(), 500);
    const std::string msg = zrerr().chars();
    EXPECT_NE(msg.find("Failure in Weighting function\n"), std::string::npos);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(h.WeightVal(0.1 * k).defaultWeight, 0.0);
    // While the error is pending, further calls return 0 without adding text. Once it is reset,
    // the next call tries the file and reports again.
    EXPECT_EQ(std::string(zrerr().chars()), msg);  // no message per further use
    zrerr().reset();
    EXPECT_EQ(h.WeightVal(0.5).defaultWeight, 0.0);  // tries the file again
    EXPECT_EQ(zrerr(), 500);
}

TEST_F(WeightTest, PublishedTextParsesAtOnce)
{
    WeightFunc f;
    ZRCommandElt e = f.getPublishedElt("string", true);
    ASSERT_EQ(e.getType(), ZRCMD_STRING);
    EXPECT_EQ(e.getScalarPtr(), static_cast<void*>(&f.cmdString));
    // Setting the text through its published element also parses it, so the curves change without
    // a separate call.
    f.SetParam(e, "Y SFUNC", "string");
    EXPECT_EQ(f.cmdString, ZRString("Y SFUNC"));
    EXPECT_NEAR(f.WeightVal(0.25).yWeight, S(0.25), 1e-15);
    EXPECT_NEAR(f.WeightVal(0.25).xWeight, 0.25, 1e-15);

    f.SetParam(e, "FORMULA (t a b) t*a+b", "string");
    ZRCommandElt p = f.getPublishedElt("params", true);
    EXPECT_EQ(p.getType(), ZRCMD_PARAM_DOUBLE);
    EXPECT_EQ(p.getDescription(), ZRString("parameters used if a FORMULA is used"));
    // The parse just before sized the list for a and b, so index 2 exists and refers to b.
    ZRCommandElt b = f.getPublishedElt("params[2]", false);
    ASSERT_EQ(b.getType(), ZRCMD_PARAM_DOUBLE);
    EXPECT_EQ(b.getScalarPtr(), static_cast<void*>(&f.params[2]));
}

// Makes OnDeclareChildren public, so the test can send it a checksum event directly.
struct ExposedWeightFunc : public WeightFunc {
    using WeightFunc::OnDeclareChildren;
};

TEST_F(WeightTest, CopiesAndChecksums)
{
    ExposedWeightFunc f;
    Parse(f, "X SFUNC FORMULA (t a) t+a");
    f.params[1] = 0.25;
    f.UpdateParamValues();
    WeightFunc copy(f);
    EXPECT_EQ(copy.cmdString, f.cmdString);
    EXPECT_EQ(copy.weightX->kind, ZRWF_SFUNC);
    // A copy takes over text, kinds and parameters but not the prepared state, so it has to
    // prepare its own curve.
    EXPECT_FALSE(copy.weightD->prepared);
    ASSERT_EQ(copy.params.size(), 1);
    // The copied entry reaches the formula only through this call: 0.5 + 0.25 = 0.75.
    copy.UpdateParamValues();
    EXPECT_NEAR(copy.WeightVal(0.5).defaultWeight, 0.75, 1e-15);
    WeightFunc other;
    other.CopyFrom(nullptr, f);
    other.UpdateParamValues();
    EXPECT_NEAR(other.WeightVal(0.5).xWeight, 0.5, 1e-15);
    EXPECT_NEAR(other.WeightVal(0.5).defaultWeight, 0.75, 1e-15);
    // Assigning an object to itself must not empty its parameter list.
    other = other;
    EXPECT_EQ(other.params.size(), 1);

    // A fresh event for each call, so that sums do not build on one another.
    auto sum = [&]() {
        GetCheckSumEvent ev;
        f.OnDeclareChildren(ev);
        return ev.csum;
    };
    const CheckSum a = sum();
    EXPECT_EQ(sum(), a);
    // The parameter values are part of the checksum, not only the text.
    f.params[1] = 0.5;
    const CheckSum b = sum();
    EXPECT_NE(b, a);
    // Both formulas give the same values, so the sum follows the text and not the curve. No parse
    // is needed for it to change.
    f.cmdString = "X SFUNC FORMULA (t a) a+t";
    EXPECT_NE(sum(), b);

    // Brought up to date, the object parses and prepares by itself, and
    // again when a parameter changes.
    WeightFunc g;
    g.cmdString = "Y SFUNC FORMULA (t a) t*a";
    g.Update(nullptr);
    ASSERT_EQ(g.params.size(), 1);
    EXPECT_NEAR(g.WeightVal(0.25).yWeight, S(0.25), 1e-15);
    EXPECT_TRUE(g.weightY->prepared);
    EXPECT_EQ(g.WeightVal(0.5).defaultWeight, 0.0);  // the unset entry is 0
    // Update must notice the new value although the text is unchanged: 0.5 * 4 = 2.
    g.params[1] = 4.0;
    g.Update(nullptr);
    EXPECT_NEAR(g.WeightVal(0.5).defaultWeight, 2.0, 1e-15);
    EXPECT_EQ(zrerr(), 0);
}

}  // namespace
