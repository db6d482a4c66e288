/*
 * Drives a step controller along a path as a solver would: ask for a step, set the variables,
 * check the gradients, then report success or failure. The position argument goes in as the target
 * and comes back as the point to solve at, so the tests set it again before another request. The
 * controller holds pointers to the variables and writes its prediction through them, which the
 * test then overwrites with the "solved" values. Expected step lengths follow from the maximum
 * step given to start and from the outcomes reported so far.
 */
#include "zrcore/numerics/zrstepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zrcore/base/zrerror.h"

namespace {

// The error record is reached through zrerr() and outlives a test, so it is cleared on both sides.
// The pointers in vars refer to v1 and v2, hence a prediction shows up directly in those two
// members.
class StepperTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
    double v1 = 0.0, v2 = 0.0;
    double* vars[2] = {&v1, &v2};
};

}  // namespace

TEST_F(StepperTest, FirstStepsAndGrowthFactors)
{
    Stepper s;
    EXPECT_EQ(s.start(vars, 0.0, 0.1, 2.0, 0), 0);
    ASSERT_EQ(s.start(vars, 0.0, 0.1, 2.0, 2), 1);
    EXPECT_EQ(int(zrerr()), 0);
    double x = 1.0;
    s.request_step(x);
    // The opening step is a twentieth of the maximum: 0.1 / 20 = 0.005, although the target lies
    // at 1.0.
    EXPECT_DOUBLE_EQ(x, 0.005);
    EXPECT_EQ(s.Ntries(), 1);
    s.step_succeeded(nullptr);  // stage 1: five times
    EXPECT_EQ(s.Ntries(), 0);
    // A far target takes whole steps (no subdivision).
    x = 1e6;
    s.request_step(x);
    EXPECT_NEAR(s.step_length(), 0.025, 1e-15);
    s.step_succeeded(nullptr);  // no err: 1.2
    x = 1e6;
    s.request_step(x);
    EXPECT_NEAR(s.step_length(), 0.03, 1e-15);

    // The factor from err: 0.001 -> 4 (capped), 0.5 -> 1, 1 -> 2^-0.33.
    struct Case {
        double err, factor;
    };
    // The expected factors fit (0.5 / err)^0.33. For err = 0.001 that would be about 7.8, so the
    // limit of 4 applies.
    for (const Case& c : {Case{0.001, 4.0}, Case{0.5, 1.0}, Case{1.0, std::pow(2.0, -0.33)}}) {
        Stepper t;
        t.start(vars, 0.0, 100.0, 2.0, 2);
        double y = 5.0;
        t.request_step(y);
        t.step_succeeded(nullptr);  // step 5 -> 25
        y = 1e6;
        t.request_step(y);
        double e = c.err;
        t.step_succeeded(&e);
        y = 1e6;
        t.request_step(y);
        EXPECT_NEAR(t.step_length(), 25.0 * c.factor, 1e-12) << c.err;
    }
    // The cap holds: maxStep 100 after growth by 4 from 30.
    {
        Stepper t;
        t.start(vars, 0.0, 100.0, 2.0, 2);
        double y = 6.0;
        t.request_step(y);
        t.step_succeeded(nullptr);  // 30
        y = 1e6;
        t.request_step(y);
        double e = 0.001;
        t.step_succeeded(&e);
        y = 1e6;
        t.request_step(y);
        EXPECT_DOUBLE_EQ(t.step_length(), 100.0);
    }

    // A target nearer than the step is reached exactly.
    Stepper n;
    n.start(vars, 0.3, 0.1, 0.0, 2);
    x = 0.301;
    n.request_step(x);
    // The distance of 0.001 is below the first step of 0.1 / 20 = 0.005. The comparison is exact,
    // so the target must come back unchanged rather than as a rounded sum.
    EXPECT_EQ(x, 0.301);
}

TEST_F(StepperTest, SubdividesTheRemainingDistance)
{
    Stepper s;
    s.start(vars, 0.0, 1.0, 2.0, 2);
    double x = 0.02;
    s.request_step(x);  // first step 0.02, grows to 0.1
    s.step_succeeded(nullptr);
    x = 0.02 + 0.35;
    s.request_step(x);
    // At a step size of 0.1 the remaining 0.35 is 3.5 steps, rounded up to four equal ones of
    // 0.0875, which avoids a tiny last step.
    EXPECT_NEAR(x - 0.02, 0.35 / 4.0, 1e-15);
}

TEST_F(StepperTest, PredictsLinearlyAndAcceptsLinearPaths)
{
    Stepper s;
    v2 = 1.0;  // on the lines at the start
    s.start(vars, 0.0, 0.1, 2.0, 2);
    double x = 1.0;
    for (int k = 0; k < 6; ++k) {
        s.request_step(x);
        // At k = 0 only the starting point is known, so there is no slope to predict from yet.
        if (k > 0) {
            // Prediction written into the variables before the solve.
            EXPECT_NEAR(v1, 2.0 * x, 1e-12);
            EXPECT_NEAR(v2, 1.0 - x, 1e-12);
        }
        v1 = 2.0 * x;  // the "solve"
        v2 = 1.0 - x;
        double err = -1;
        EXPECT_EQ(s.check_gradients(&err), 1);
        if (k >= 2) {
            EXPECT_NEAR(err, 0.0, 1e-12);
        }
        s.step_succeeded(&err);
        x = 1.0;
    }
}

TEST_F(StepperTest, KinkDetectionOnBothDirections)
{
    // Slope 1 on the first points, then the given multiple; bit 4 alone.
    struct Case {
        double slopeFactor;
        double direction;
        int expect;
    };
    const Case cases[] = {{2.0, 1.0, 1}, {3.0, 1.0, 0}, {3.0, -1.0, 0}, {2.0, -1.0, 1}};
    // With the tolerance of 2 from start, the expected error is (1 - 1/factor) / (1 - 1/2). A
    // factor of 2 gives exactly 1 and is still accepted; 3 gives 4/3 and is refused. Negative
    // directions must give the same results.
    for (const Case& c : cases) {
        double v = 0.0;
        double* pv[1] = {&v};
        int flags[1] = {Stepper::kUseSlope};
        Stepper s;
        s.start(pv, 0.0, 1.0, 2.0, 1);
        s.gradient_control(nullptr, nullptr, nullptr, flags);
        const double h = 0.1 * c.direction;
        for (int k = 1; k <= 3; ++k) {
            double x = k * h;
            s.demand_step(x);
            v = k * h;  // slope 1
            s.step_succeeded(nullptr);
        }
        double x = 4 * h;
        s.demand_step(x);
        v = 3 * h + c.slopeFactor * h;
        double err = 0;
        EXPECT_EQ(s.check_gradients(&err), c.expect) << c.slopeFactor << " " << c.direction;
        const double want = (1.0 - 1.0 / c.slopeFactor) / 0.5;
        EXPECT_NEAR(err, want, 1e-9);
        EXPECT_NEAR(s.get_gradient_errors()[0], want, 1e-9);
    }
}

TEST_F(StepperTest, FailuresShrinkAndNegativePathsStayBounded)
{
    Stepper s;
    s.start(vars, 1.0, 0.1, 2.0, 2);
    double x = 0.0;
    s.request_step(x);
    EXPECT_DOUBLE_EQ(x, 0.995);
    s.step_failed(nullptr);  // stage 1: halved
    x = 0.0;
    s.request_step(x);
    // The failed point was not accepted, so the retry sets out from 1.0 again with 0.005 / 2.
    EXPECT_DOUBLE_EQ(x, 1.0 - 0.0025);
    double last = x;
    // Thirty steps of at most 0.101 cover about 3, so the target at -5 is never reached and cannot
    // shorten a step.
    for (int k = 0; k < 30; ++k) {
        s.step_succeeded(nullptr);
        double t = -5.0;
        s.request_step(t);
        EXPECT_LT(t, last);
        // The subdivision rule lets a step reach 1.01 times the step size.
        EXPECT_LE(last - t, 0.101 + 1e-15);
        last = t;
    }
    // At later stages a failure halves the step just tried.
    const double tried = s.step_length();
    s.step_failed(nullptr);
    x = -5.0;
    s.request_step(x);
    EXPECT_NEAR(s.step_length(), tried / 2, 1e-15);
}

TEST_F(StepperTest, ConfigurationErrors)
{
    Stepper s;
    s.start(vars, 0.0, 0.1, 1.005, 2);
    EXPECT_STREQ(zrerr().chars(), "Stepper:default_gradtol was too small");
    zrerr().reset();
    struct Case {
        bool tol1, tol2, grad;
        int flag;
        bool bad;
    };
    double t1[2] = {0.1, 0.1}, t2[2] = {0.0, 0.0}, gt[2] = {1.0, 1.0};
    const Case cases[] = {
        {false, false, false, 1, true}, {true, false, false, 1, false},  {false, true, false, 2, true},
        {false, false, true, 4, true},  {false, false, false, 8, false}, {false, false, false, 0, false},
    };
    for (const Case& c : cases) {
        zrerr().reset();
        // The flag under test sits on the second variable, so a check that looked at the first one
        // alone would miss the bad cases.
        int fl[2] = {0, c.flag};
        s.gradient_control(c.tol1 ? t1 : nullptr, c.tol2 ? t2 : nullptr, c.grad ? gt : nullptr, fl);
        EXPECT_EQ(int(zrerr()) == ZRERR_CODE, c.bad) << c.flag;
    }
}

TEST_F(StepperTest, CopiesKeepTheirOwnHistory)
{
    Stepper p;
    p.start(vars, 0.0, 0.1, 0.0, 2);
    double x = 0.1;
    p.demand_step(x);
    v1 = 1.0;
    p.step_succeeded(nullptr);  // accepted (0, 0) and (0.1, 1)
    Stepper q(p);
    x = 0.2;
    q.demand_step(x);
    EXPECT_NEAR(v1, 2.0, 1e-12);
    v1 = 5.0;
    q.step_succeeded(nullptr);  // the copy's path turns away
    // Both steppers write to the same v1, which now holds 5. Had the copy shared its history, the
    // original would predict 5 here from (0.1, 1) and (0.2, 5) instead of 2.
    x = 0.2;
    p.demand_step(x);
    EXPECT_NEAR(v1, 2.0, 1e-12);  // the original still predicts from its own points
    EXPECT_EQ(int(zrerr()), 0);
}
