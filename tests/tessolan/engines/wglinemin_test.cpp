// Line minimisation over extended-exponent values: the bracket and Brent's
// search find the same abscissae whatever the scale of the values, and the
// several-variable steps move downhill.
#include <gtest/gtest.h>

#include <cmath>

#include "tessolan/engines/wglinemin.h"
#include "zrcore/base/zrerror.h"

namespace {

struct Parabola {
    double centre;
    int exponent;  // values scaled by 10^exponent, beyond a double's range for 600
    int calls = 0;
};

void Eval(bigdouble& r, double x, void* data)
{
    auto* p = static_cast<Parabola*>(data);
    ++p->calls;
    r = bigdouble(1.0, p->exponent) * bigdouble((x - p->centre) * (x - p->centre), 0);
}

class LineMinTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(LineMinTest, BracketAndBrentAreBlindToTheScaleOfTheValues)
{
    const struct {
        const char* name;
        double centre;
        int exponent;
    } rows[] = {{"(x-3)^2", 3, 0}, {"1e600 (x-3)^2", 3, 600}, {"1e-700 (x-3)^2", 3, -700}, {"(x+2.5)^2", -2.5, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Parabola f{row.centre, row.exponent};
        double ax = 0, bx = 1, cx = 0;
        bigdouble fa, fb, fc;
        BRACKET(ax, bx, cx, fa, fb, fc, Eval, &f);
        EXPECT_TRUE(fb <= fa && fb <= fc);
        EXPECT_LT(std::min(ax, cx), row.centre);
        EXPECT_GT(std::max(ax, cx), row.centre);
        double xmin = 0;
        const bigdouble best = BRENT(ax, bx, cx, Eval, &f, 1e-8, xmin, 100);
        EXPECT_NEAR(xmin, row.centre, 1e-7);
        EXPECT_TRUE(best <= fb);
        EXPECT_FALSE(zrerr());
    }
    // The first parabola of (x-3)^2 lands on 3 itself.
    Parabola f{3, 0};
    double ax = 0, bx = 1, cx = 0;
    bigdouble fa, fb, fc;
    BRACKET(ax, bx, cx, fa, fb, fc, Eval, &f);
    EXPECT_NEAR(ax, 1 + 1.618034, 1e-12);
    EXPECT_NEAR(bx, 3, 1e-12);
    EXPECT_NEAR(cx, 3 + 1.618034 * (3 - (1 + 1.618034)), 1e-12);
}

TEST_F(LineMinTest, BracketSearchesDownhillAndStopsOnAFallingFunction)
{
    Parabola f{-4, 0};
    double ax = 0, bx = 1, cx = 0;
    bigdouble fa, fb, fc;
    BRACKET(ax, bx, cx, fa, fb, fc, Eval, &f);  // f(1) > f(0): swapped, searches towards -4
    EXPECT_LT(std::min(ax, cx), -4);
    EXPECT_GT(std::max(ax, cx), -4);

    // A function that falls for ever ends the bracket with an error.
    auto falling = [](bigdouble& r, double x, void*) { r = bigdouble(-x, 0); };
    ax = 0;
    bx = 1;
    BRACKET(ax, bx, cx, fa, fb, fc, falling, nullptr);
    EXPECT_TRUE(zrerr()) << ax << " " << bx << " " << cx;
    EXPECT_STREQ(zrerr().chars(), "No minimum bracketed in BRACKET\n");
}

TEST_F(LineMinTest, BrentWithoutIterationsReportsAndEvaluatesOnce)
{
    Parabola f{3, 0};
    double xmin = 0;
    BRENT(0, 1, 5, Eval, &f, 1e-8, xmin, 0);
    EXPECT_EQ(xmin, 1);
    EXPECT_EQ(f.calls, 1);
    EXPECT_STREQ(zrerr().chars(), "Too many iterations in BRENT");
}

struct Bowl {
    int calls = 0;
};
// 1e500 ((x1 - 1)^2 + 4 (x2 + 2)^2): minimum at (1, -2).
void BowlEval(bigdouble& r, const double* x, void* data)
{
    ++static_cast<Bowl*>(data)->calls;
    const double v = (x[1] - 1) * (x[1] - 1) + 4 * (x[2] + 2) * (x[2] + 2);
    r = bigdouble(1.0, 500) * bigdouble(v, 0);
}

TEST_F(LineMinTest, SeveralVariableStepsMoveDownhill)
{
    Vector<double> x(2);
    x[1] = 0.2;
    x[2] = 0.5;
    Bowl bowl;
    bigdouble f0;
    const double p[3] = {0, x[1], x[2]};
    BowlEval(f0, p, &bowl);
    bigdouble g[3];
    bowl.calls = 0;
    NUMGRAD(x, f0, g, BowlEval, &bowl);
    EXPECT_EQ(bowl.calls, 2);
    EXPECT_EQ(x[1], 0.2);
    EXPECT_NEAR((g[1] / bigdouble(1.0, 500)).ToDouble(), 2 * (0.2 - 1), 1e-5);
    EXPECT_NEAR((g[2] / bigdouble(1.0, 500)).ToDouble(), 8 * (0.5 + 2), 1e-5);

    // Repeated descent steps converge on the minimum.
    bigdouble fret;
    for (int step = 0; step < 40; ++step) DESCENTSTEP(x, 1e-10, fret, BowlEval, &bowl, 100);
    EXPECT_NEAR(x[1], 1, 1e-4);
    EXPECT_NEAR(x[2], -2, 1e-4);
    EXPECT_TRUE(fret < f0);

    // A zero direction leaves the point where it is.
    double q[3] = {0, 0.3, 0.4};
    bigdouble zero[3];
    LINEMIN(q, zero, 2, fret, BowlEval, &bowl, 100, 1e-10);
    EXPECT_EQ(q[1], 0.3);
    EXPECT_EQ(q[2], 0.4);
}

}  // namespace
