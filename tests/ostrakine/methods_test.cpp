// The quasi-Newton, Powell and global methods run by command on fixture T,
// on standard test functions with known minima.  Counts in comments come
// from an independent implementation of the same rules; first points and
// stationary points are computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"
#include "zrcore/base/zrfpu.h"

namespace {

using ostest::Optimiser;

class Methods : public Optimiser {
protected:
    void Set(const std::vector<std::string>& commands)
    {
        for (const std::string& c : commands) {
            Run(c);
            ASSERT_EQ(int(zrerr()), 0) << c << ": " << Err();
        }
    }
    // Fixture T with the objective and the two variables' ranges and starts.
    void TwoVariables(const std::string& objective, double xlo, double xhi, double x0, double ylo, double yhi,
                      double y0)
    {
        MakeFixtureT();
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "opt.params.indepvarlist[1].minval=%.17g;opt.params.indepvarlist[1].maxval=%.17g;"
                      "opt.params.indepvarlist[1].initval=%.17g;opt.params.indepvarlist[2].minval=%.17g;"
                      "opt.params.indepvarlist[2].maxval=%.17g;opt.params.indepvarlist[2].initval=%.17g",
                      xlo, xhi, x0, ylo, yhi, y0);
        std::vector<std::string> c;
        std::string all = buf;
        for (size_t at = 0; at != std::string::npos;) {
            const size_t semi = all.find(';', at);
            c.push_back(all.substr(at, semi == std::string::npos ? semi : semi - at));
            at = semi == std::string::npos ? semi : semi + 1;
        }
        c.push_back("opt.params.getuserobjfunc(\"f\").setobjfunc(\"" + objective + "\")");
        Set(c);
    }
    void RemoveVariable(int k) { Set({"opt.params.removeindepvar(" + std::to_string(k) + ")"}); }
    void RunOk()
    {
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
    }
    const List<OptPointData*>& Points() { return opt->getPointList(); }
    const OptPointData& Best()
    {
        Run("opt.setselectedpointtobest()");
        return opt->getSelectedPoint().point;
    }
    std::vector<const OptBranchData*> Splits()
    {
        std::vector<const OptBranchData*> out;
        for (int i = 1; i <= opt->getEventLog().size(); ++i)
            if (opt->getEventLog()[i].code == OPTEVT_BOXSPLIT)
                out.push_back(dynamic_cast<const OptBranchData*>(opt->getEventLog()[i].data));
        return out;
    }
    void FourVariables(const std::string& objective, double box, double precision)
    {
        MakeFixtureT();
        QuarticVariables();
        char b[64], p[64];
        std::snprintf(b, sizeof b, "%.17g", box);
        std::snprintf(p, sizeof p, "%.17g", precision);
        Set({std::string("opt.params.minboxsize=") + b, std::string("opt.params.precision=") + p,
             "opt.params.getuserobjfunc(\"f\").setobjfunc(\"" + objective + "\")"});
    }
};

const char* const kRosenbrock = "100*(y-x**2)**2+(1-x)**2";
double Rosenbrock(double x, double y) { return 100 * (y - x * x) * (y - x * x) + (1 - x) * (1 - x); }
const char* const kQuartic = "(x+10*y)**2+5*(z-w)**2+(y-2*z)**4+10*(x-w)**4";
double Quartic(const Vector<double>& p)
{
    const double a = p[1] + 10 * p[2], b = p[3] - p[4], c = p[2] - 2 * p[3], d = p[1] - p[4];
    return a * a + 5 * b * b + c * c * c * c + 10 * d * d * d * d;
}

// The point where the forward-difference gradient with step h of f
// vanishes, by Newton's method on that gradient from (x, y).
void ForwardDifferenceStationary(const std::function<double(double, double)>& f, double h, double& x, double& y)
{
    auto grad = [&](double a, double b, double& gx, double& gy) {
        gx = (f(a + h, b) - f(a, b)) / h;
        gy = (f(a, b + h) - f(a, b)) / h;
    };
    for (int it = 0; it < 50; ++it) {
        double gx, gy, ax, ay, bx, by;
        grad(x, y, gx, gy);
        const double d = 1e-6;
        grad(x + d, y, ax, ay);
        grad(x, y + d, bx, by);
        const double j11 = (ax - gx) / d, j21 = (ay - gy) / d, j12 = (bx - gx) / d, j22 = (by - gy) / d;
        const double det = j11 * j22 - j12 * j21;
        const double dx = (gx * j22 - gy * j12) / det, dy = (j11 * gy - j21 * gx) / det;
        x -= dx;
        y -= dy;
        if (std::fabs(dx) + std::fabs(dy) < 1e-14) break;
    }
}

// ---------------------------------------------------------------- quasi-Newton

TEST_F(Methods, QuasiNewtonOnAQuadraticEndsWhereTheDifferenceGradientVanishes)
{
    TwoVariables("(x-1)**2+10*(y+2)**2", -5, 5, 0, -5, 5, 0);
    Set({"opt.params.optmethod=1", "opt.params.precision=1e-4"});
    zrFPReset();
    testing::internal::CaptureStdout();
    RunOk();
    testing::internal::GetCapturedStdout();
    // The library's own floating-point flags stay inside it: a solver's
    // check point during the run would report them as its failure.
    EXPECT_FALSE(zrFPCheck()) << Err();
    const List<OptPointData*>& pts = Points();
    ASSERT_GE(pts.size(), 2);
    // The first request: the start, with forward differences of step 1e-4:
    // ((h-1)^2-1)/h = -2+h and 10((2+h)^2-4)/h = 40+10h.
    EXPECT_EQ(pts[1]->pars[1], 0.0);
    EXPECT_EQ(pts[1]->pars[2], 0.0);
    EXPECT_DOUBLE_EQ(pts[1]->objval, 41.0);
    ASSERT_EQ(pts[1]->derivs.size(), 2);
    EXPECT_NEAR(pts[1]->derivs[1], -1.9999, 1e-9);
    EXPECT_NEAR(pts[1]->derivs[2], 40.001, 1e-8);
    // One point per request, numbered in order, value and gradient alike.
    for (int i = 1; i <= pts.size(); ++i) {
        EXPECT_EQ(pts[i]->evalNumber, i);
        ASSERT_EQ(pts[i]->derivs.size(), 2);
        const double x = pts[i]->pars[1], y = pts[i]->pars[2], h = 1e-4;
        EXPECT_NEAR(pts[i]->derivs[1], 2 * (x - 1) + h, 1e-6);
        EXPECT_NEAR(pts[i]->derivs[2], 20 * (y + 2) + 10 * h, 1e-6);
    }
    // The forward-difference gradient vanishes at (1 - h/2, -2 - h/2).
    const OptPointData& last = *pts[pts.size()];
    EXPECT_NEAR(last.pars[1], 1 - 5e-5, 1e-7);
    EXPECT_NEAR(last.pars[2], -2 - 5e-5, 1e-7);
    EXPECT_LE(pts.size(), 10);  // 5 in the independent implementation
}

TEST_F(Methods, QuasiNewtonKeepsToTheBounds)
{
    struct Row {
        double lo, hi, start, firstX, lastX, tolerance, lastDeriv;
    };
    // (x-3)^2: its minimum beyond the upper bound 2 stops the search on the
    // bound, where the forward difference is ((h-1)^2-1)/h = -2+h; a start
    // beyond the range is projected onto it, and the search ends near 3
    // on the library's relative-reduction test (f below about 1e-9).
    const Row rows[] = {{0, 2, 1, 1, 2, 1e-12, -1.9999}, {-5, 5, 7, 5, 3, 1e-4, NAN}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.start);
        TearDown();
        SetUp();
        TwoVariables("(x-3)**2", r.lo, r.hi, r.start, -5, 5, 0);
        RemoveVariable(2);
        Set({"opt.params.optmethod=1", "opt.params.precision=1e-6"});
        testing::internal::CaptureStdout();
        RunOk();
        testing::internal::GetCapturedStdout();
        const List<OptPointData*>& pts = Points();
        ASSERT_GE(pts.size(), 1);
        EXPECT_EQ(pts[1]->pars[1], r.firstX);
        for (int i = 1; i <= pts.size(); ++i) {
            EXPECT_GE(pts[i]->pars[1], r.lo);
            EXPECT_LE(pts[i]->pars[1], r.hi);
        }
        const OptPointData& last = *pts[pts.size()];
        EXPECT_NEAR(last.pars[1], r.lastX, r.tolerance);
        if (!std::isnan(r.lastDeriv)) {
            EXPECT_NEAR(last.derivs[1], r.lastDeriv, 1e-9);
        }
    }
}

TEST_F(Methods, QuasiNewtonRefusesABoxWithItsBoundsCrossed)
{
    TwoVariables("(x-1)**2+(y-2)**2", 1, -1, 0, -5, 5, 0);
    Set({"opt.params.optmethod=1"});
    testing::internal::CaptureStdout();
    Run("opt.run()");
    testing::internal::GetCapturedStdout();
    // Refused before the method starts, naming the bound.
    EXPECT_EQ(Err(), "maxval of x = -1 is outside its allowed range: 1 to 1.797693135e+308\n");
    EXPECT_EQ(Points().size(), 0);
}

TEST_F(Methods, QuasiNewtonOnRosenbrock)
{
    TwoVariables(kRosenbrock, -2, 2, -1.2, -2, 2, 1);
    Set({"opt.params.optmethod=1", "opt.params.precision=1e-10"});
    testing::internal::CaptureStdout();
    RunOk();
    testing::internal::GetCapturedStdout();
    // With the absolute step 1e-4 the difference gradient vanishes short of
    // (1, 1), near (0.971363, 0.943496).
    double xs = 0.97, ys = 0.94;
    ForwardDifferenceStationary(Rosenbrock, 1e-4, xs, ys);
    EXPECT_NEAR(xs, 0.971363, 1e-6);
    EXPECT_NEAR(ys, 0.943496, 1e-6);
    const List<OptPointData*>& pts = Points();
    for (int i = 1; i <= pts.size(); ++i)
        EXPECT_NEAR(pts[i]->objval, Rosenbrock(pts[i]->pars[1], pts[i]->pars[2]), 1e-9 * (1 + pts[i]->objval));
    const OptPointData& last = *pts[pts.size()];
    EXPECT_NEAR(last.pars[1], xs, 1e-4);
    EXPECT_NEAR(last.pars[2], ys, 1e-4);
    EXPECT_LE(pts.size(), 60);  // 51 in the independent implementation
}

TEST_F(Methods, QuasiNewtonMaximisingStoresTheObjectivesOwnDerivatives)
{
    TwoVariables("-(x-1)**2-10*(y+2)**2", -5, 5, 0, -5, 5, 0);
    Set({"opt.params.optmethod=1", "opt.params.precision=1e-4", "opt.params.maximise=1"});
    testing::internal::CaptureStdout();
    RunOk();
    testing::internal::GetCapturedStdout();
    const List<OptPointData*>& pts = Points();
    ASSERT_GE(pts.size(), 2);
    EXPECT_DOUBLE_EQ(pts[1]->objval, -41.0);
    EXPECT_NEAR(pts[1]->derivs[1], 1.9999, 1e-9);
    EXPECT_NEAR(pts[1]->derivs[2], -40.001, 1e-8);
    // The method climbed: it was handed the negated gradient.
    const OptPointData& last = *pts[pts.size()];
    EXPECT_NEAR(last.pars[1], 1 - 5e-5, 1e-7);
    EXPECT_NEAR(last.pars[2], -2 - 5e-5, 1e-7);
    for (int i = 1; i <= pts.size(); ++i) EXPECT_LE(pts[i]->objval, 0.0);
}

TEST_F(Methods, QuasiNewtonOnSixtyVariables)
{
    MakeFixtureT();
    auto* vars = dynamic_cast<zrVariablesNode*>(project->FindNode("vars", nullptr, nullptr));
    ASSERT_NE(vars, nullptr);
    RemoveVariable(2);
    RemoveVariable(1);
    const int n = 60;
    std::string objective;
    for (int i = 1; i <= n; ++i) {
        const std::string v = "v" + std::to_string(i);
        vars->AddVariable(v.c_str());
        vars->SetVariable(v.c_str(), "0");
        Set({"opt.params.addindepvar(\"" + v + "\",-1,1,0)"});
        char term[64];
        std::snprintf(term, sizeof term, "%s(%s-%.2f)**2", i > 1 ? "+" : "", v.c_str(), i / 100.0);
        objective += term;
    }
    Set({"opt.params.getuserobjfunc(\"f\").setobjfunc(\"" + objective + "\")", "opt.params.optmethod=1",
         "opt.params.precision=1e-6"});
    testing::internal::CaptureStdout();
    RunOk();
    testing::internal::GetCapturedStdout();
    const OptPointData& last = *Points()[Points().size()];
    ASSERT_EQ(last.pars.size(), n);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(last.pars[i], i / 100.0 - 5e-5, 1e-6) << i;
}

// ---------------------------------------------------------------- Powell

TEST_F(Methods, PowellOnRosenbrock)
{
    TwoVariables(kRosenbrock, -2, 2, -1.2, -2, 2, 1);
    Set({"opt.params.optmethod=3", "opt.params.minboxsize=0.01", "opt.params.precision=1e-10"});
    RunOk();
    const List<OptPointData*>& pts = Points();
    ASSERT_GT(pts.size(), 4);
    // The start, then line 1 (step 10*0.01*4 = 0.4 along x) at t = 0, 1
    // and 1 + 1.618034.
    const double first[][2] = {{-1.2, 1}, {-1.2, 1}, {-0.8, 1}, {-1.2 + 2.618034 * 0.4, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pts[i + 1]->pars[1], first[i][0], 1e-12) << i;
        EXPECT_NEAR(pts[i + 1]->pars[2], first[i][1], 1e-12) << i;
        EXPECT_EQ(pts[i + 1]->evalNumber, i + 1);
    }
    for (int i = 1; i <= pts.size(); ++i)
        EXPECT_NEAR(pts[i]->objval, Rosenbrock(pts[i]->pars[1], pts[i]->pars[2]), 1e-9 * (1 + pts[i]->objval));
    const OptPointData& best = Best();
    EXPECT_NEAR(best.pars[1], 1.0, 1e-8);
    EXPECT_NEAR(best.pars[2], 1.0, 1e-8);
    EXPECT_EQ(pts.size(), 3241);  // as in the independent implementation
}

TEST_F(Methods, PowellOnPowellsQuarticAndItsBudget)
{
    FourVariables(kQuartic, 0.01, 1e-4);
    Set({"opt.params.optmethod=3"});
    RunOk();
    EXPECT_NEAR(Points()[1]->objval, 215.0, 1e-12);  // the start
    for (int i = 1; i <= Points().size(); ++i)
        EXPECT_NEAR(Points()[i]->objval, Quartic(Points()[i]->pars), 1e-9 * (1 + Points()[i]->objval));
    EXPECT_LT(Best().objval, 1e-20);
    EXPECT_EQ(Points().size(), 4593);  // as in the independent implementation
    // The budget stops the run after exactly that many, without an error.
    Set({"opt.params.maxfnevals=2000", "opt.params.precision=1e-12"});
    RunOk();
    EXPECT_EQ(Points().size(), 2000);
    EXPECT_EQ(Points()[2000]->evalNumber, 2000);
    EXPECT_LT(Best().objval, 1e-15);
}

// ---------------------------------------------------------------- global

std::string Num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

const double kPi = 3.14159265358979323846;
const double kBraninB = 5.1 / (4 * kPi * kPi), kBraninC = 5 / kPi, kBraninT = 1 / (8 * kPi);
double Branin(double x, double y)
{
    const double a = y - kBraninB * x * x + kBraninC * x - 6;
    return a * a + 10 * (1 - kBraninT) * std::cos(x) + 10;
}
std::string BraninText()
{
    return "(y-" + Num(kBraninB) + "*x**2+" + Num(kBraninC) + "*x-6)**2+" + Num(10 * (1 - kBraninT)) + "*cos(x)+10";
}

TEST_F(Methods, GlobalOnBraninFirstPointsAndFirstSplit)
{
    TwoVariables(BraninText(), -5, 10, 2.5, 0, 15, 7.5);
    Set({"opt.params.optmethod=2", "opt.params.precision=1e-12", "opt.params.maxfnevals=100"});
    RunOk();
    const List<OptPointData*>& pts = Points();
    ASSERT_GT(pts.size(), 5);
    // The centre, then centre +- 1/3 of the box along x and along y.
    const double first[][2] = {{2.5, 7.5}, {7.5, 7.5}, {-2.5, 7.5}, {2.5, 12.5}, {2.5, 2.5}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(pts[i + 1]->pars[1], first[i][0], 1e-12) << i;
        EXPECT_NEAR(pts[i + 1]->pars[2], first[i][1], 1e-12) << i;
        EXPECT_NEAR(pts[i + 1]->objval, Branin(first[i][0], first[i][1]), 1e-9) << i;
    }
    // The lowest sample lies along y: that pair keeps the largest boxes.
    const std::vector<const OptBranchData*> splits = Splits();
    ASSERT_FALSE(splits.empty());
    ASSERT_NE(splits[0], nullptr);
    EXPECT_EQ(splits[0]->parent.evalNumber, 1);
    EXPECT_DOUBLE_EQ(splits[0]->parent.volume, 1.0);
    ASSERT_EQ(splits[0]->children.size(), 5);
    const int evals[] = {5, 4, 3, 2, 1};
    const double volumes[] = {1.0 / 3, 1.0 / 3, 1.0 / 9, 1.0 / 9, 1.0 / 9};
    for (int c = 1; c <= 5; ++c) {
        EXPECT_EQ(splits[0]->children[c].boxNumber, c - 1);
        EXPECT_EQ(splits[0]->children[c].evalNumber, evals[c - 1]);
        EXPECT_NEAR(splits[0]->children[c].volume, volumes[c - 1], 1e-15);
        EXPECT_DOUBLE_EQ(splits[0]->children[c].value, pts[evals[c - 1]]->objval);
    }
}

TEST_F(Methods, GlobalReachesTheKnownMinimaWithinItsBudget)
{
    // Branin's minimum is 0.397887 (three places); the six-hump camel's
    // -1.0316284535.  The independent implementation's best values at the
    // same budgets are given where known.
    struct Row {
        std::string objective;
        double xlo, xhi, ylo, yhi;
        int budget;
        double atMost, independent;
    };
    const std::string camel = "(4-2.1*x**2+x**4/3)*x**2+x*y+(-4+4*y**2)*y**2";
    const std::vector<Row> rows = {
        {BraninText(), -5, 10, 0, 15, 100, 0.39823, 0.398221},
        {BraninText(), -5, 10, 0, 15, 200, 0.39794, 0.3979355},
        {BraninText(), -5, 10, 0, 15, 500, 0.39793, 0.3979231},
        {camel, -3, 3, -2, 2, 500, -1.031623, NAN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.objective + " budget " + std::to_string(r.budget));
        TearDown();
        SetUp();
        TwoVariables(r.objective, r.xlo, r.xhi, 0, r.ylo, r.yhi, 0);
        Set({"opt.params.optmethod=2", "opt.params.precision=1e-12",
             "opt.params.maxfnevals=" + std::to_string(r.budget)});
        RunOk();
        EXPECT_LE(Best().objval, r.atMost);
        if (!std::isnan(r.independent)) {
            EXPECT_NEAR(Best().objval, r.independent, 6e-7);
        }
        EXPECT_GE(Points().size(), r.budget);
        // A pass always finishes: the last pass split at most every box
        // once, each for at most four samples.
        const std::vector<const OptBranchData*> splits = Splits();
        ASSERT_FALSE(splits.empty());
        const int lastPass = Points().size() - r.budget;
        EXPECT_LT(lastPass, 4 * int(splits.size()));
        for (int i = 1; i <= Points().size(); ++i) {
            EXPECT_GE(Points()[i]->pars[1], r.xlo);
            EXPECT_LE(Points()[i]->pars[1], r.xhi);
        }
    }
}

TEST_F(Methods, GlobalInOneVariable)
{
    TwoVariables("(x-0.3)**2", 0, 1, 0, -5, 5, 0);
    RemoveVariable(2);
    // A budget of 2n + 1 stops after the root's samples: 0.5, 5/6, 1/6.
    Set({"opt.params.optmethod=2", "opt.params.precision=1e-6", "opt.params.maxfnevals=3"});
    RunOk();
    ASSERT_EQ(Points().size(), 3);
    EXPECT_DOUBLE_EQ(Points()[1]->pars[1], 0.5);
    EXPECT_DOUBLE_EQ(Points()[2]->pars[1], 5.0 / 6);
    EXPECT_DOUBLE_EQ(Points()[3]->pars[1], 1.0 / 6);
    EXPECT_TRUE(Splits().empty());
    // Precision 0.5: the root's own split leaves boxes of 1/3, so the run
    // ends after the first pass, one candidate sampled.
    Set({"opt.params.maxfnevals=0", "opt.params.precision=0.5"});
    RunOk();
    EXPECT_EQ(Points().size(), 5);
    EXPECT_EQ(Splits().size(), 2u);
}

}  // namespace

namespace {

// The kill button as the event pump delivers it: error 503 at the k-th
// evaluation's pump.
int pumps = 0, killAt = -1;
void KillingPump()
{
    if (++pumps == killAt) zrerr().set(503, "%s", "Kill pressed\n");
}

TEST_F(Methods, AKilledRunKeepsItsPointsAndALaterRunGoesOnBitIdentically)
{
    struct Row {
        const char* method;
        int killAt;
        int pointsKept;
    };
    // Quasi-Newton: two pumps per request (value, gradient); a kill at the
    // second request's gradient keeps the first request's point only.
    const Row rows[] = {{"1", 4, 1}, {"3", 10, 9}, {"2", 10, 9}};
    void (*saved)() = zrProjectBreatheHook;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.method);
        std::vector<double> whole;
        for (int pass = 0; pass < 2; ++pass) {
            TearDown();
            SetUp();
            TwoVariables(kRosenbrock, -2, 2, -1.2, -2, 2, 1);
            Set({std::string("opt.params.optmethod=") + r.method, "opt.params.minboxsize=0.01",
                 "opt.params.precision=1e-6", "opt.params.maxfnevals=60"});
            pumps = 0;
            killAt = pass == 0 ? -1 : r.killAt;
            zrProjectBreatheHook = KillingPump;
            testing::internal::CaptureStdout();
            Run("opt.run()");
            if (pass == 1) {
                EXPECT_EQ(int(zrerr()), 503);
                EXPECT_EQ(Err(), "Kill pressed\n");
                EXPECT_EQ(Points().size(), r.pointsKept);
                const List<EventDataElt>& log = opt->getEventLog();
                ASSERT_GE(log.size(), 2);
                EXPECT_EQ(log[1].code, OPTEVT_RUNSTARTED);
                EXPECT_EQ(log[log.size()].code, OPTEVT_RUNFINISHED);
                // The same settings again: the stored values first, then on.
                killAt = -1;
                Run("opt.run()");
            }
            testing::internal::GetCapturedStdout();
            zrProjectBreatheHook = saved;
            ASSERT_EQ(int(zrerr()), 0) << Err();
            EXPECT_EQ(opt->getCachedRunCount(), 1);
            std::vector<double> v;
            for (int i = 1; i <= Points().size(); ++i) {
                v.push_back(Points()[i]->objval);
                for (int j = 1; j <= Points()[i]->derivs.size(); ++j) v.push_back(Points()[i]->derivs[j]);
            }
            if (pass == 0) {
                whole = v;
                ASSERT_GT(Points().size(), r.killAt);
            } else {
                ASSERT_EQ(v.size(), whole.size());
                EXPECT_EQ(std::memcmp(v.data(), whole.data(), v.size() * sizeof(double)), 0);
            }
        }
    }
}

}  // namespace
