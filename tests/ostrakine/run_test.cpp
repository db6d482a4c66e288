// Runs by command on fixture T: the null method, the preparation errors,
// the downhill simplex and the cached runs.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"

namespace {

using ostest::Optimiser;

// Binary mode keeps CR characters and the exact data text, which the format tests compare. A file
// that cannot be opened gives an empty string, so a wrong path shows up as a failed size or
// content check in the caller.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// getline drops the line feed but leaves a CR at the end of the string. A final line end adds no
// empty line: "a\nb\n" gives two entries, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string l;
    while (std::getline(s, l)) out.push_back(l);
    return out;
}

// The data lines of a cached-run file (after the separator).
std::vector<std::string> DataLines(const std::string& text)
{
    std::vector<std::string> l = Lines(text), out;
    bool data = false;
    for (const std::string& s : l) {
        // The push stands before the separator test, so the separator line that switches data on
        // is not itself returned. With the two lines swapped, each count of stored values would be
        // one too high.
        if (data) out.push_back(s);
        if (s == "************************") data = true;
    }
    return out;
}

// The codes come out in the order in which they were logged; the log is a list that counts from 1.
std::vector<int> EventCodes(OptimiserNode* n)
{
    std::vector<int> out;
    for (int i = 1; i <= n->getEventLog().size(); ++i) out.push_back(n->getEventLog()[i].code);
    return out;
}

TEST_F(Optimiser, NullMethodEvaluatesTheInitialPointAndSelectsIt)
{
    MakeFixtureT();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(Run("opt.pointlistsize()"), "1");
    EXPECT_DOUBLE_EQ(opt->getSelectedPoint().point.objval, 5.0);  // (0-1)^2 + (0-2)^2
    // Code 3 stands between 0 and 1 here, where a point is evaluated. It is missing in the simplex
    // test below that refuses before its first evaluation and expects {0, 1}.
    EXPECT_EQ(EventCodes(opt), (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(opt->getCachedRunCount(), 1);
}

TEST_F(Optimiser, PreparationErrorsLeaveThePointListAsItWas)
{
    MakeFixtureT();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    // Errors of the preparation leave the previous run's point; errors of
    // an evaluation come after the run started (which empties the list).
    struct Row {
        // Commands applied after one good run. Each must succeed by itself, so that the error
        // compared belongs to the second run and not to the set-up.
        std::vector<std::string> setup;
        const char* error;
        const char* points = "1";
        // When given: the message is error, then the parser's own words,
        // then this.
        const char* then = nullptr;
    };
    // The rows start from fixture T. "g(1)" passes one argument to a function of two parameters,
    // and "[k=4:2]" counts downwards. The last row removes variable 2 before variable 1 so that
    // both indices exist when used, and its constant objective names no variable that is gone.
    const std::vector<Row> rows = {
        {{"opt.params.addindepvar(\"x\",-1,1,0)"}, "multiple definition of independent variable \"x\"\n"},
        {{"opt.params.addindepvar(\"zz\",-1,1,0)"}, "variable \"zz\" not found in project tree\n"},
        {{"opt.params.setobjfunc(\"\")"}, "undefined objective function\n"},
        {{"opt.params.setobjfunc(\"nosuch\")"}, "invalid objective function \"nosuch\"\n"},
        {{"opt.params.createuserobjfunc(\"g(a,b)\")", "opt.params.getuserobjfunc(\"g\").setobjfunc(\"x\")",
          "opt.params.setobjfunc(\"g(1)\")"},
         "function g requires 2 parameters\n"},
        {{"opt.params.getuserobjfunc(\"f\").addinstruction(\"x*2\",\"v\")",
          "opt.params.getuserobjfunc(\"f\").addinstruction(\"y*2\",\"v\")"},
         "multiple definition of user objective function variable \"v\"\n"},
        {{"opt.params.getuserobjfunc(\"f\").addinstruction(\"[k=4:2]x\",\"v\")"}, "silly index range in [k=4:2]x\n"},
        {{"opt.params.getuserobjfunc(\"f\").addinstruction(\"updateviews()\",\"v\")"},
         "Ostrakine: command \"updateviews()\" did not return a value for \"v\"",
         "0"},
        {{"opt.params.getuserobjfunc(\"f\").addinstruction(\"nosuchcommand(1)\",\"v\")"},
         "unable to parse \"nosuchcommand(1)\"\nrow 1 of \"f\", \"nosuchcommand(1)\", is not an expression over x, y "
         "(",
         "0",
         "), nor a value or command of the source node \"src\"; a row is an expression over those names, or a path to "
         "what the source node publishes, written as after \"src.\" on the command line\n"},
        {{"opt.params.optmethod=3", "opt.params.minboxsize=0.01", "opt.params.precision=0"},
         "precision must be positive for the Powell method\n",
         "0"},
        {{"opt.params.optmethod=3", "opt.params.minboxsize=-0.01"},
         "minBoxSize must be positive!\n"
         "Set \"min. box size\" in Optimiser > Edit Settings > Advanced options... (params.minboxsize).\n",
         "0"},
        {{"opt.params.getuserobjfunc(\"f\").setobjfunc(\"1\")", "opt.params.optmethod=4",
          "opt.params.removeindepvar(2)", "opt.params.removeindepvar(1)"},
         "no independent variables\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        // The test framework has already called SetUp and will call TearDown after the body, so
        // the pair is called in this order to stay balanced. Each row gets a new manager and
        // directory; otherwise the settings and cached runs of one row would reach the next.
        TearDown();
        SetUp();
        MakeFixtureT();
        // This run leaves the single point that a row with points "1" expects to find again after
        // the failed run.
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        for (const std::string& c : row.setup) {
            Run(c);
            ASSERT_EQ(int(zrerr()), 0) << c << ": " << Err();
        }
        Run("opt.run()");
        const std::string e = Err();
        if (row.then) {
            const std::string a = row.error, b = row.then;
            // The size must be greater than the two parts together, so the parser's own words
            // between them may not be empty, and the two parts cannot overlap in a short message.
            EXPECT_TRUE(e.size() > a.size() + b.size() && e.compare(0, a.size(), a) == 0 &&
                        e.compare(e.size() - b.size(), b.size(), b) == 0)
                << e;
        } else {
            EXPECT_EQ(e, row.error);
        }
        EXPECT_EQ(Run("opt.pointlistsize()"), row.points);
    }
}

TEST_F(Optimiser, SimplexWithANegativeBoxSizeRefusesAfterStarting)
{
    MakeFixtureT();
    Run("opt.params.optmethod=4");
    Run("opt.params.minboxsize=-1");
    Run("opt.run()");
    // rfind with start position 0 can match only at the beginning, so this is a prefix test and
    // the rest of the message is left open.
    EXPECT_EQ(Err().rfind("minBoxSize must be positive!\n", 0), 0u) << Err();
    // The start is logged although nothing is evaluated, and the point list is empty afterwards:
    // the box size is refused once the run has begun.
    EXPECT_EQ(EventCodes(opt), (std::vector<int>{0, 1}));
    EXPECT_EQ(Run("opt.pointlistsize()"), "0");
}

// Local Powell runs from the node's defaults (the box size left at 0) to
// the minimum of (x-1)^2+(y-2)^2.
TEST_F(Optimiser, PowellRunsFromTheDefaults)
{
    for (const char* method : {"3"}) {
        SCOPED_TRACE(method);
        TearDown();
        SetUp();
        MakeFixtureT();
        Run(std::string("opt.params.optmethod=") + method);
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        EXPECT_NE(Run("opt.pointlistsize()"), "0");
        // The list holds points in the order of evaluation, so the last one need not be the best;
        // this command selects the best before it is read.
        Run("opt.setselectedpointtobest()");
        const OptPointData& best = opt->getSelectedPoint().point;
        // The tolerance goes with the node's default precision of 0.0001, seen in kFixtureTBlock.
        // The simplex test below sets 1e-10 and asks for 1e-4.
        EXPECT_NEAR(best.pars[1], 1.0, 1e-2);
        EXPECT_NEAR(best.pars[2], 2.0, 1e-2);
    }
}

TEST_F(Optimiser, SimplexFindsTheMinimumAndRecordsEveryPoint)
{
    MakeFixtureT();
    // A start off the objective's symmetry lines: from (0, 0) with steps of
    // 1 the simplex lands on three points of equal value, which the
    // relative-spread test rightly takes for convergence.
    for (const char* c : {"opt.params.optmethod=4", "opt.params.minboxsize=0.013", "opt.params.precision=1e-10",
                          "opt.params.indepvarlist[1].initval=0.3", "opt.params.indepvarlist[2].initval=-0.7"}) {
        Run(c);
        ASSERT_EQ(int(zrerr()), 0) << c << Err();
    }
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const List<OptPointData*>& pts = opt->getPointList();
    // Guards the reads of points 1 to 3 below; two variables need three vertices, and at least one
    // step must follow them.
    ASSERT_GT(pts.size(), 3);
    // Initial simplex: x + step_1, x + step_2, x with steps 10*0.013*10 = 1.3.
    EXPECT_DOUBLE_EQ(pts[1]->pars[1], 0.3 + 1.3);
    EXPECT_DOUBLE_EQ(pts[1]->pars[2], -0.7);
    EXPECT_DOUBLE_EQ(pts[2]->pars[1], 0.3);
    EXPECT_DOUBLE_EQ(pts[2]->pars[2], -0.7 + 1.3);
    EXPECT_DOUBLE_EQ(pts[3]->pars[1], 0.3);
    // The third point is the start itself: (0.3-1)^2 = 0.49 and (-0.7-2)^2 = 7.29, together 7.78.
    // The start is evaluated last of the three vertices.
    EXPECT_DOUBLE_EQ(pts[3]->objval, 0.49 + 2.7 * 2.7);
    for (int i = 1; i <= pts.size(); ++i) {
        // The evaluation number equals the position in the list, so trial points that the simplex
        // rejects must be recorded too, without gaps or reordering.
        EXPECT_EQ(pts[i]->evalNumber, i);
        const double x = pts[i]->pars[1], y = pts[i]->pars[2];
        EXPECT_DOUBLE_EQ(pts[i]->objval, (x - 1) * (x - 1) + (y - 2) * (y - 2));
    }
    Run("opt.setselectedpointtobest()");
    const OptPointData& best = opt->getSelectedPoint().point;
    EXPECT_NEAR(best.pars[1], 1.0, 1e-4);
    EXPECT_NEAR(best.pars[2], 2.0, 1e-4);
    EXPECT_LT(best.objval, 1e-8);
}

TEST_F(Optimiser, SimplexOnRosenbrockFromTheClassicStart)
{
    MakeFixtureT();
    for (const char* c : {"opt.params.optmethod=4", "opt.params.minboxsize=0.01", "opt.params.precision=1e-10",
                          "opt.params.indepvarlist[1].minval=-2", "opt.params.indepvarlist[1].maxval=2",
                          "opt.params.indepvarlist[1].initval=-1.2", "opt.params.indepvarlist[2].minval=-2",
                          "opt.params.indepvarlist[2].maxval=2", "opt.params.indepvarlist[2].initval=1",
                          "opt.params.getuserobjfunc(\"f\").setobjfunc(\"100*(y-x**2)**2+(1-x)**2\")"}) {
        Run(c);
        ASSERT_EQ(int(zrerr()), 0) << c << Err();
    }
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const List<OptPointData*>& pts = opt->getPointList();
    // These values rank the vertices in the trace below: (-0.8, 1) gives 16.2, (-1.2, 1.4) gives 5
    // and (-1.2, 1) gives 24.2, the worst. Its reflection (-0.8, 1.4) gives 61, so the contraction
    // to (-1.1, 1.1) follows with 5.62, which leaves (-0.8, 1) as the new worst. The steps are 10
    // * 0.01 * 4 = 0.4.
    auto rosen = [](double x, double y) { return 100 * (y - x * x) * (y - x * x) + (1 - x) * (1 - x); };
    // Vertices (-0.8, 1), (-1.2, 1.4), (-1.2, 1); then the first reflection
    // of the worst (-1.2, 1) through the centroid (-1, 1.2).
    // That is worse than every vertex, so the contraction halfway back to
    // the centroid gives (-1.1, 1.1); then the new worst (-0.8, 1) is
    // reflected through (-1.15, 1.25) to (-1.5, 1.5).
    const double first[][2] = {{-0.8, 1}, {-1.2, 1.4}, {-1.2, 1}, {-0.8, 1.4}, {-1.1, 1.1}, {-1.5, 1.5}};
    ASSERT_GT(pts.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(pts[i + 1]->pars[1], first[i][0], 1e-12) << i;
        EXPECT_NEAR(pts[i + 1]->pars[2], first[i][1], 1e-12) << i;
        EXPECT_NEAR(pts[i + 1]->objval, rosen(first[i][0], first[i][1]), 1e-9) << i;
    }
    // 173 evaluations in an independent implementation of the same rules.
    EXPECT_EQ(pts.size(), 173);
    Run("opt.setselectedpointtobest()");
    const OptPointData& best = opt->getSelectedPoint().point;
    EXPECT_NEAR(best.pars[1], 1.0, 1e-5);
    EXPECT_NEAR(best.pars[2], 1.0, 1e-5);
    EXPECT_LT(best.objval, 1e-10);
}

TEST_F(Optimiser, SimplexOnPowellsQuartic)
{
    MakeFixtureT();
    // The start point and the ranges come from this helper; the objective still has to be set
    // below, since fixture T's uses x and y alone.
    QuarticVariables();
    for (const char* c :
         {"opt.params.optmethod=4", "opt.params.minboxsize=0.01", "opt.params.precision=1e-10",
          "opt.params.getuserobjfunc(\"f\").setobjfunc(\"(x+10*y)**2+5*(z-w)**2+(y-2*z)**4+10*(x-w)**4\")"}) {
        Run(c);
        ASSERT_EQ(int(zrerr()), 0) << c << Err();
    }
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const List<OptPointData*>& pts = opt->getPointList();
    // The parameters follow the order in which the variables were added: p[1] to p[4] are x, y, z
    // and w.
    auto quartic = [](const Vector<double>& p) {
        const double a = p[1] + 10 * p[2], b = p[3] - p[4], c = p[2] - 2 * p[3], d = p[1] - p[4];
        return a * a + 5 * b * b + c * c * c * c + 10 * d * d * d * d;
    };
    // The first vertex: x moved by the step 10 * 0.01 * 8 = 0.8.
    EXPECT_DOUBLE_EQ(pts[1]->pars[1], 3.8);
    // With four variables the four stepped vertices come first and the start is fifth. At (3, -1,
    // 0, 1) the terms are 49 + 5 + 1 + 160 = 215.
    EXPECT_NEAR(pts[5]->objval, 215.0, 1e-9);  // the start itself
    // The tolerance is close to absolute for values near zero and relative for large ones: at 215
    // it is about 2.2e-7. The objective is a sum of even powers, so the factor stays positive.
    for (int i = 1; i <= pts.size(); ++i)
        EXPECT_NEAR(pts[i]->objval, quartic(pts[i]->pars), 1e-9 * (1 + pts[i]->objval));
    EXPECT_EQ(pts.size(), 299);  // as in an independent implementation
    Run("opt.setselectedpointtobest()");
    EXPECT_LT(opt->getSelectedPoint().point.objval, 1e-9);
}

// The three parts build on each other's settings, so their order matters. The precision set to 0
// in the second part has to be raised again before the third, which would otherwise run into the
// evaluation limit as well.
TEST_F(Optimiser, SimplexEdgeCases)
{
    MakeFixtureT();
    Run("opt.params.optmethod=4");
    Run("opt.params.minboxsize=0.01");
    // A flat objective stops after the initial simplex.
    Run("opt.params.getuserobjfunc(\"f\").setobjfunc(\"0*x+1\")");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    // Two variables give three vertices. All have the value 1, so the spread is zero and the run
    // ends without a further step.
    EXPECT_EQ(Run("opt.pointlistsize()"), "3");
    // Precision 0 never converges.
    Run("opt.params.precision=0");
    Run("opt.params.getuserobjfunc(\"f\").setobjfunc(\"(x-1)**2+(y-2)**2\")");
    Run("opt.run()");
    // Err also resets the error, so the next run starts with none pending.
    EXPECT_EQ(Err(), "NMAX exceeded");
    // This and the next check set a band, not a count: the run has to stop after more than 4000
    // and at most 5005 evaluations.
    EXPECT_LE(opt->getPointList().size(), 5005);
    EXPECT_GT(opt->getPointList().size(), 4000);
    // Maximising keeps the recorded values' own sign.
    Run("opt.params.precision=1e-10");
    Run("opt.params.maximise=1");
    Run("opt.params.removeindepvar(2)");
    // With variable 2 gone, x alone is left. This objective has no value above 0, so a value
    // recorded with its sign turned for the search would be positive and fail the loop below.
    Run("opt.params.getuserobjfunc(\"f\").setobjfunc(\"-(x-1)**2\")");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    for (int i = 1; i <= opt->getPointList().size(); ++i) EXPECT_LE(opt->getPointList()[i]->objval, 0.0);
    Run("opt.setselectedpointtobest()");
    EXPECT_NEAR(opt->getSelectedPoint().point.pars[1], 1.0, 1e-3);
}

// A stand-in for the application's run indicator and event pump: the
// levels open at each pump and the fractions shown.
struct Indicator {
    // open rises and falls with the levels while opened only counts up; opened 1 with open 0
    // therefore means that one level was opened and closed again. The record is global because the
    // breathe hook is a plain function pointer and cannot carry captured data.
    int open = 0, opened = 0;
    std::vector<int> openAtPump;
    std::vector<double> fractions;
} indicator;
// Only the address is used, as a handle that is not null for the level; the value is not read.
int token = 0;

TEST_F(Optimiser, ARunHoldsOneRunLevelOnEveryPath)
{
    indicator = Indicator();
    // The hooks are global to the program, so the previous ones are kept here and put back at the
    // end for the tests that follow.
    const zrRunIndicatorHooks savedHooks = zrProjectRunHooks;
    void (*savedBreathe)() = zrProjectBreatheHook;
    zrProjectRunHooks.open = [] {
        ++indicator.open;
        ++indicator.opened;
        return static_cast<void*>(&token);
    };
    zrProjectRunHooks.progress = [](void*, double f) { indicator.fractions.push_back(f); };
    zrProjectRunHooks.close = [](void*) { --indicator.open; };
    zrProjectBreatheHook = [] { indicator.openAtPump.push_back(indicator.open); };
    MakeFixtureT();
    for (const char* c : {"opt.params.optmethod=4", "opt.params.minboxsize=0.01", "opt.params.precision=1e-6"})
        Run(c);
    Run("opt.run()");
    const int points = opt->getPointList().size();
    EXPECT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(indicator.opened, 1);
    EXPECT_EQ(indicator.open, 0);
    // Every evaluation pumps inside the run level, which starts at 0 %.
    EXPECT_EQ(int(indicator.openAtPump.size()), points);
    for (int n : indicator.openAtPump) EXPECT_EQ(n, 1);
    EXPECT_EQ(indicator.fractions, (std::vector<double>{0.0}));
    // A replay shows the fraction of the stored values read.
    indicator.fractions.clear();
    Run("opt.loadcachedrun(1)");
    EXPECT_EQ(int(zrerr()), 0) << Err();
    // One entry for the 0 shown at the opening and one for each value read back. The first value
    // read shows 1/points and the last shows 1.
    ASSERT_EQ(int(indicator.fractions.size()), 1 + points);
    EXPECT_DOUBLE_EQ(indicator.fractions[1], 1.0 / points);
    EXPECT_DOUBLE_EQ(indicator.fractions.back(), 1.0);
    // Refused and failing runs close their level too.
    Run("opt.params.addindepvar(\"x\",-1,1,0)");
    Run("opt.run()");
    EXPECT_EQ(Err(), "multiple definition of independent variable \"x\"\n");
    // The duplicate x was added behind x and y, so it is number 3. Removing it lets the next run
    // get past the preparation and fail in an evaluation instead.
    Run("opt.params.removeindepvar(3)");
    Run("opt.params.getuserobjfunc(\"f\").addinstruction(\"nosuchcommand(1)\",\"v\")");
    Run("opt.run()");
    EXPECT_EQ(Err().rfind("unable to parse \"nosuchcommand(1)\"\n", 0), 0u);
    // The four are the run, the replay, the run refused in its preparation and the run whose
    // instruction cannot be parsed.
    EXPECT_EQ(indicator.opened, 4);
    EXPECT_EQ(indicator.open, 0);
    zrProjectRunHooks = savedHooks;
    zrProjectBreatheHook = savedBreathe;
}

class CachedRuns : public Optimiser {
protected:
    // The steps are 10 * 0.01 * 10 = 1 from (0, 0), the start that
    // SimplexFindsTheMinimumAndRecordsEveryPoint avoids because it converges early. The tests
    // using this set-up therefore compare runs with each other and do not ask for the minimum.
    void Simplex()
    {
        MakeFixtureT();
        for (const char* c : {"opt.params.optmethod=4", "opt.params.minboxsize=0.01", "opt.params.precision=1e-6"})
            Run(c);
        ASSERT_EQ(int(zrerr()), 0) << Err();
    }
    // Returns a copy, since the next run empties the point list and the earlier values are still
    // needed for comparison.
    std::vector<double> Values()
    {
        std::vector<double> v;
        for (int i = 1; i <= opt->getPointList().size(); ++i) v.push_back(opt->getPointList()[i]->objval);
        return v;
    }
};

TEST_F(CachedRuns, FileFormatAndValueEncoding)
{
    MakeFixtureT();
    Run("opt.params.getuserobjfunc(\"f\").setobjfunc(\"x+1\")");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const std::string text = ReadAll(opt->getCachedRunPath(1).Chars());
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 3u);
    // The day may be padded with a space, as in "Jan  5", so two spaces can follow the month.
    // regex_match needs the entire line to fit, which also rules out a CR at its end.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(^\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4} VERSION 2$)")))
        << lines[0];
    EXPECT_EQ(lines[1], "begin <SVOptimiser(1.2)> \"opt\"");
    // The value is x+1 = 1 at the start. It is stored as the two 32-bit halves of the double in
    // hexadecimal, low half first, without leading zeros and with a space after each:
    // 3ff0000000000000 becomes "0 3ff00000 ".
    EXPECT_EQ(DataLines(text), (std::vector<std::string>{"0 3ff00000 "}));
    Run("opt.params.indepvarlist[1].initval=-3.5");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    // Here x+1 = -2.5, whose bits are c004000000000000; the sign is part of the high half. The
    // changed start makes this a second run, hence path 2.
    EXPECT_EQ(DataLines(ReadAll(opt->getCachedRunPath(2).Chars())), (std::vector<std::string>{"0 c0040000 "}));
}

TEST_F(CachedRuns, AMatchingRunReplaysBitIdenticalValues)
{
    Simplex();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const std::vector<double> first = Values();
    // Counted before the replay, to show afterwards that a replay appends nothing to the file.
    const size_t stored = DataLines(ReadAll(opt->getCachedRunPath(1).Chars())).size();
    EXPECT_EQ(stored, first.size());
    // Only the evaluation limit differs: the same run, replayed.
    Run("opt.params.maxfnevals=1000");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(opt->getCachedRunCount(), 1);
    const std::vector<double> again = Values();
    ASSERT_EQ(again.size(), first.size());
    // memcmp compares the bits, where == would take 0 and -0 as equal. The size check before it is
    // needed because the number of bytes is taken from the first run.
    EXPECT_EQ(std::memcmp(again.data(), first.data(), first.size() * sizeof(double)), 0);
    EXPECT_EQ(DataLines(ReadAll(opt->getCachedRunPath(1).Chars())).size(), stored);
    // A changed precision is another run.
    Run("opt.params.precision=1e-8");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(opt->getCachedRunCount(), 2);
}

TEST_F(CachedRuns, IgnoredKeysAreWholeKeys)
{
    MakeFixtureT();
    auto* vars = dynamic_cast<zrVariablesNode*>(project->FindNode("vars", nullptr, nullptr));
    ASSERT_NE(vars, nullptr);
    // The name begins with the key MAXFUNCEVALS, whose line is left out when settings are
    // compared. A search for that text anywhere in a line would also skip this variable's line,
    // and the changed bound below would wrongly replay the first run and leave the count at 1.
    vars->AddVariable("MAXFUNCEVALSw");
    vars->SetVariable("MAXFUNCEVALSw", "0");
    Run("opt.params.addindepvar(\"MAXFUNCEVALSw\",0,1,0)");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    // Its line holds the ignored key's text, but its bounds are settings.
    Run("opt.params.indepvarlist[3].maxval=2");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(opt->getCachedRunCount(), 2);
}

TEST_F(CachedRuns, ARunLoadsAfterTheSourceWasRenamed)
{
    Simplex();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const std::vector<double> first = Values();
    Run("opt.params.sourcenode=\"gone\"");
    // No node is called "gone", so the load has to work from the stored run. It also puts the
    // run's own settings back, which is why the source reads "src" again below.
    Run("opt.loadcachedrun(1)");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(Values(), first);
    EXPECT_EQ(Run("opt.params.sourcenode"), "src");
}

TEST_F(CachedRuns, DeletingRunOneMovesTheLastRunInItsPlace)
{
    MakeFixtureT();
    // The null method evaluates the start alone, so the three files hold different values: (1, 0)
    // gives 4, (2, 0) gives 5 and (3, 0) gives 8. That makes the moved file recognisable by its
    // content.
    for (const char* init : {"1", "2", "3"}) {
        Run(std::string("opt.params.indepvarlist[1].initval=") + init);
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
    }
    ASSERT_EQ(opt->getCachedRunCount(), 3);
    // Read before the deletion, because afterwards the same file content is found under number 1.
    const std::string third = ReadAll(opt->getCachedRunPath(3).Chars());
    Run("opt.deletecachedrun(1)");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(opt->getCachedRunCount(), 2);
    EXPECT_EQ(ReadAll(opt->getCachedRunPath(1).Chars()), third);
    // Two runs are left, so 3 is just past the end; the command must report it and delete nothing.
    Run("opt.deletecachedrun(3)");
    EXPECT_EQ(Err(), "idx out of range\n");
    EXPECT_EQ(opt->getCachedRunCount(), 2);
}

TEST_F(CachedRuns, WithoutAnIndexTheLastRunsSettingsChooseTheRun)
{
    Simplex();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const std::vector<double> first = Values();
    // Edited settings that match no stored run do not decide.
    Run("opt.params.precision=0.5");
    Run("opt.loadcachedrun()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(Values(), first);
    // Loading has put the stored precision back, so it is changed again to give the deletion the
    // same mismatch between settings and run.
    Run("opt.params.precision=0.5");
    Run("opt.deletecachedrun()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(opt->getCachedRunCount(), 0);
    // Deleting the run that is shown also empties the point list.
    EXPECT_EQ(Run("opt.pointlistsize()"), "0");
}

TEST_F(CachedRuns, OlderVersionsReplay)
{
    MakeFixtureT();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const std::string path = opt->getCachedRunPath(1).Chars();
    std::string text = ReadAll(path);
    // The searched text includes the line end, 24 stars and one line feed. The sep + 25 below
    // therefore cuts just behind the separator line and leaves out the run's own value.
    const size_t sep = text.find("************************\n");
    ASSERT_NE(sep, std::string::npos);
    for (const char* version : {"1", "0"}) {
        SCOPED_TRACE(version);
        // A decimal value, a header with CR line ends.
        std::string old = "Mon Jan  5 10:00:00 2026 VERSION " + std::string(version) + "\r\n" +
                          text.substr(text.find('\n') + 1, sep + 25 - text.find('\n') - 1) + "7.25\r\n";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is loaded. The value 7.25 differs from the 5 that the objective gives at the
        // start, which proves that it was read and not evaluated, and it is exact in binary, so
        // EXPECT_EQ is fitting.
        std::ofstream(path, std::ios::binary) << old;
        Run("opt.loadcachedrun(1)");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        ASSERT_EQ(opt->getPointList().size(), 1);
        EXPECT_EQ(opt->getPointList()[1]->objval, 7.25);
    }
}

TEST_F(CachedRuns, ARecoveryListIsPickedUp)
{
    MakeFixtureT();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    // As after a crash: the run's file under another name, the list naming it.
    const std::string lost = dir + "/lost-run";
    ASSERT_EQ(std::rename(opt->getCachedRunPath(1).Chars(), lost.c_str()), 0);
    std::ofstream(opt->RecoveryListPath().Chars()) << lost << "\n";
    std::string printed;
    testing::internal::CaptureStdout();
    // The evaluation limit is not part of the comparison of runs, so the recovered run still
    // matches these settings.
    Run("opt.params.maxfnevals=5");
    Run("opt.run()");
    printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_NE(printed.find("recovered lost cache files"), std::string::npos) << printed;
    EXPECT_EQ(opt->getCachedRunCount(), 1);
    // The list must be gone after the run; if it stayed, a later run would find the same name in
    // it again.
    EXPECT_FALSE(std::ifstream(opt->RecoveryListPath().Chars()).good());
}

// The evaluation at which the child of the kill test stops and tells its
// parent, and the pipe it tells it through.
int gKillAt = 0, gKillPipe = -1, gEvaluations = 0;
// Installed as the breathe hook, which takes no arguments, hence the globals above. It runs once
// at the start of each evaluation, so stopping in call 5 leaves four evaluations finished.
void StopAtEvaluation()
{
    if (++gEvaluations != gKillAt) return;
    const char c = 'k';
    (void)!write(gKillPipe, &c, 1);
    // pause returns after a signal that has a handler, so the loop keeps the child here; SIGKILL
    // cannot be handled and ends it.
    for (;;) pause();  // until the parent's kill -9
}

// A run killed with signal 9 in the middle (in a child process, at the
// start of its fifth evaluation) has recorded every evaluation before that;
// the project opened again resumes that run: the recorded values come
// back in the same file, and the rest are appended.
TEST_F(CachedRuns, AKilledRunResumesFromItsRecordedPoints)
{
    Simplex();
    // The project is saved before the fork because the parent later opens it from this file, as a
    // new start of the program would.
    const std::string file = dir + "/P.osprj";
    ASSERT_TRUE(project->SaveToFile(file.c_str())) << Err();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int stopAt = 5;
    // The child works on a copy of the memory, so its run leaves the parent's opt and counters as
    // they were. What the parent learns comes through the pipe, the exit status and the files in
    // dir.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        gKillAt = stopAt;
        gKillPipe = fds[1];
        zrProjectBreatheHook = StopAtEvaluation;
        Run("opt.run()");
        std::fprintf(stderr, "child: %d evaluations, error %d %s\n", gEvaluations, int(zrerr()), zrerr().chars());
        // _exit leaves without the test's TearDown, which would delete the directory that the
        // parent still needs.
        _exit(3);  // the run ended before it was stopped
    }
    // The parent must give up its own copy of the write end. Then a child that ends early closes
    // the pipe, and the read returns 0 at once instead of poll waiting out its five minutes.
    close(fds[1]);
    // Hang guard only: the child reaches its fifth evaluation at once.
    pollfd wait = {fds[0], POLLIN, 0};
    const int ready = poll(&wait, 1, 5 * 60 * 1000);
    char c = 0;
    const bool told = ready == 1 && read(fds[0], &c, 1) == 1;
    // Sent whether or not the child reported, so that waitpid cannot wait for a child that hangs.
    // The checks follow only after the child has been collected and the pipe closed.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(told) << "the child ended without reaching evaluation " << stopAt;
    // The status tells a child stopped in the middle of its run from one that ended by itself with
    // code 3.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The run's file, as the list a run keeps for its recovery names it.
    const std::vector<std::string> listed = Lines(ReadAll(opt->RecoveryListPath().Chars()));
    ASSERT_EQ(listed.size(), 1u);
    const std::vector<std::string> recorded = DataLines(ReadAll(listed[0]));
    // The child stops before it evaluates the fifth point, so exactly four values must already be
    // in the file, although the process had no chance to close it.
    ASSERT_EQ(recorded.size(), size_t(stopAt - 1)) << ReadAll(listed[0]);

    manager->ProjectClose(project);
    project = nullptr;
    ASSERT_TRUE(manager->ProjectOpen(file.c_str(), "")) << Err();
    // The nodes of the closed project are no longer usable, so opt is looked up again in the
    // project just opened. The command line's reference "opt" is bound anew below for the same
    // reason.
    opt = dynamic_cast<OptimiserNode*>(manager->getNodes()[1]->FindNode("opt", nullptr, nullptr));
    ASSERT_NE(opt, nullptr);
    Run("Ref& opt = app.findnode(\"P/opt\")");
    // The capture keeps the text that a recovery prints out of the test's output; it is not
    // compared here.
    testing::internal::CaptureStdout();
    Run("opt.run()");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(opt->getCachedRunCount(), 1);
    const std::vector<std::string> all = DataLines(ReadAll(opt->getCachedRunPath(1).Chars()));
    ASSERT_EQ(all.size(), size_t(opt->getPointList().size()));
    // The resumed run must have added values of its own. The check also makes the comparison below
    // valid, since std::equal reads as many entries of all as recorded has.
    ASSERT_GT(all.size(), recorded.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), all.begin()));
    // The resumed run is the run an uninterrupted one gives.
    const std::vector<double> resumed = Values();
    // Without this deletion the next run would match the stored one and replay it, and the
    // comparison would hold the values against themselves.
    Run("opt.deletecachedrun(1)");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    const std::vector<double> fresh = Values();
    ASSERT_EQ(fresh.size(), resumed.size());
    EXPECT_EQ(std::memcmp(fresh.data(), resumed.data(), fresh.size() * sizeof(double)), 0);
}

}  // namespace
