// Root isolation between scan points, the mode-list scan and the mode
// finders' trace file, on engines with known singular points.
#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mockmatrixengine.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgrootiso.h"
#include "tessolan/engines/wgcxscan.h"
#include "tessolan/engines/wgscan.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgregion.h"

namespace {

using cx_t = std::complex<double>;

// Fixture for the real and complex scan tests. The error object, the evaluation type and the
// message and debug levels are globals, so SetUp puts them in a known state before each test;
// TearDown clears the error and the debug level again, which keeps a failing test from colouring
// the next one.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        wgEvalType = 0;
        wgMsgLevel = 1;
        wgDebugLevel = 0;
        // Four components, so tests with four eigenvalues use this Q as it stands; Eigen replaces
        // it for any other size.
        HouseholderQ(Q, {1, -0.5, 2, 0.25});
    }
    void TearDown() override
    {
        zrerr().reset();
        wgDebugLevel = 0;
    }
    // Returns a filler whose matrix has the given eigenvalues, less x, along the columns of Q. The
    // list is captured by value but Q is read through the fixture at each build, so a later call
    // with another size also changes the matrix behind fillers handed out earlier.
    MockMatrixEngine<double>::Fill Eigen(std::vector<double> eig)
    {
        const int n = int(eig.size());
        if (Q.get_rows() != n) {
            std::vector<double> v;
            // Distinct components of alternating sign keep the reflection from being trivial: for
            // n = 3 the vector is 1, 0.3, 2.4.
            for (int i = 0; i < n; ++i) v.push_back(1.0 + 0.7 * i * (i % 2 ? -1 : 1));
            HouseholderQ(Q, v);
        }
        return [this, eig](Matrix<double>& W, double x) { SymmetricWithEigenvalues(W, Q, eig, x); };
    }
    Matrix<double> Q;
};

// ---------------------------------------------------------------- root isolation

struct Interval {
    wgSVDstateR S1, S2, S3;
};

// Prepares the three states root isolation starts from. The order of the steps matters: x3 is
// decomposed first, S1 begins as a copy of S3 and S2 as a copy of S1, so each update starts from
// the decomposition at the neighbouring point and not from an empty state.
Interval StatesAt(MockMatrixEngine<double>& e, double x3, double x1, double x2)
{
    Interval iv;
    wgSVDscratch<double> sc;
    Vector<double> change;
    e.BuildW(x3);
    iv.S3.x = x3;
    wgSVDUpdate(iv.S3, change, e.work, sc);
    iv.S1 = iv.S3;
    e.BuildW(x1);
    iv.S1.x = x1;
    wgSVDUpdate(iv.S1, change, e.work, sc);
    iv.S2 = iv.S1;
    e.BuildW(x2);
    iv.S2.x = x2;
    wgSVDUpdate(iv.S2, change, e.work, sc);
    return iv;
}

// The interval from 3.1 down to 2.9 holds two roots only 1e-4 apart, while 5 and 1 lie outside it
// and the reference point 3.2 has no root between itself and 3.1.
TEST_F(ScanTest, RootIsolationFindsCloseRootsOnce)
{
    struct Row {
        const char* name;
        int maxRoots;
        std::vector<double> want;
    };
    const Row rows[] = {
        {"both roots, descending", 2, {3.0001, 3.0}},
        {"one asked, one given", 1, {3.0001}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MockMatrixEngine<double> e(4, Eigen({5, 3.0001, 3.0, 1}));
        Interval iv = StatesAt(e, 3.2, 3.1, 2.9);
        std::vector<wgEval> modes;
        Vector<double> change;
        Array1d<Matrix<double>> ws;
        wgZidodParms zp;
        std::vector<wgSVDstateR> rec;
        wgRootSearch rs{&modes, 60, 60, 1, 1, &e, &change, &ws, true, &rec, &zp};
        const int got = SVDfindroots(rs, iv.S1, iv.S2, iv.S3, row.maxRoots);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(got, int(row.want.size()));
        ASSERT_EQ(modes.size(), row.want.size());
        // The tolerance is far below the 1e-4 gap, so the same root reported twice fails here even
        // though the count would be right.
        for (size_t i = 0; i < modes.size(); ++i) EXPECT_NEAR(modes[i].reval(), row.want[i], 1e-11);
        // The recorder gets one state per root returned, not one per trial point.
        EXPECT_EQ(rec.size(), row.want.size());
    }
}

// When the bracket is already narrower than the tolerance there is nothing left to refine, and the
// answer is the x of S1 itself.
TEST_F(ScanTest, EndsCloserThanTheToleranceTakeTheReferenceEnd)
{
    MockMatrixEngine<double> e(4, Eigen({5, 3, 2, 1}));
    // The ends lie 8e-14 apart around the root at 3. Doubles near 3 are about 4.4e-16 apart, so
    // the two ends are still distinct numbers.
    Interval iv = StatesAt(e, 3.0 + 1e-9, 3.0 + 4e-14, 3.0 - 4e-14);
    // Taken after StatesAt, whose own builds must not count against the search.
    const int before = e.builds;
    std::vector<wgEval> modes;
    Vector<double> change;
    Array1d<Matrix<double>> ws;
    wgZidodParms zp;
    wgRootSearch rs{&modes, 60, 60, 1, 1, &e, &change, &ws, false, nullptr, &zp};
    EXPECT_EQ(SVDfindroots(rs, iv.S1, iv.S2, iv.S3, 1), 1);
    EXPECT_EQ(e.builds, before);  // no matrix was built
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_DOUBLE_EQ(modes[0].reval(), iv.S1.x);
}

// The states are made by hand with the same singular value, 0.5, at x = 2 and x = 1, and the
// engine's matrix does not depend on x. No step can therefore bring the value nearer zero, and the
// refinement has to return 0 instead of looping or dividing by the zero slope.
TEST_F(ScanTest, RefinementGivesUpOnAFlatValue)
{
    MockMatrixEngine<double> e(1, [](Matrix<double>& W, double) { W[1][1] = 1; });
    wgSVDstateR G, F;
    G.x = 2;
    F.x = 1;
    G.s.alloc(1);
    F.s.alloc(1);
    G.s[1] = F.s[1] = 0.5;
    G.U.alloc(1, 1);
    G.V.alloc(1, 1);
    G.U[1][1] = G.V[1][1] = 1;
    Array1d<Matrix<double>> ws;
    wgZidodParms zp;
    double root = 0;
    EXPECT_EQ(SVDrefineRoot(root, ws, 1, 1, G, F, e, 1, wgErrLim, zp), 0);
}

// ---------------------------------------------------------------- the scan

struct Seen {
    std::vector<double> modes;
    std::vector<int> phases;
    // Number of modes after which Sink asks to stop; a negative value means no limit.
    int stopAfter = -1;
};
// Sink and Progress are plain functions, so they reach the running test's record through this
// pointer. It has to be set before FindModes is called with either of them, as neither checks it.
Seen* seen = nullptr;

// The mode is stored before the limit is tested, so stopAfter = 1 keeps one mode and then returns
// false (1 < 1). With -1 the first half of the condition holds and the scan goes on.
bool Sink(const wgEval& m, int flag, wgBasisSetContext*)
{
    EXPECT_EQ(flag, 0);
    seen->modes.push_back(m.reval());
    return seen->stopAfter < 0 || int(seen->modes.size()) < seen->stopAfter;
}

bool Progress(const ZidodProgress& p)
{
    seen->phases.push_back(p.phase);
    return true;
}

// Each row scans the same four eigenvalues, two of them 1e-4 apart, and differs only in the window
// and in when the sink stops. The window [4, 2] leaves out 5 above and 1 below.
TEST_F(ScanTest, ScanHandsEveryModeOverOnceInDescendingOrder)
{
    const std::vector<double> eig = {5, 3, 2.9999, 1};
    struct Row {
        const char* name;
        double upper, lower;
        int stopAfter;
        std::vector<double> want;
    };
    const Row rows[] = {
        {"whole range", 10, 0, -1, {5, 3, 2.9999, 1}},
        {"window [4, 2]", 4, 2, -1, {3, 2.9999}},
        {"sink stops at the first mode", 10, 0, 1, {5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MockMatrixEngine<double> e(4, Eigen(eig));
        // Above the largest eigenvalue, so in the first and last rows this bound cuts off no mode.
        e.betaSqMax = 10;
        wgZidodParms zp;
        zp.SetEvRange(row.upper, row.lower);
        Seen s;
        s.stopAfter = row.stopAfter;
        seen = &s;
        e.FindModes(zp, Progress, Sink, nullptr);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(s.modes.size(), row.want.size());
        for (size_t i = 0; i < s.modes.size(); ++i) EXPECT_NEAR(s.modes[i], row.want[i], 1e-10);
        // Guards the indexing below. The first three reports belong to phase 0 and the fourth to a
        // later phase; this holds too when the sink stops at the first mode.
        ASSERT_GE(s.phases.size(), 4u);
        EXPECT_EQ(s.phases[0], 0);
        EXPECT_EQ(s.phases[1], 0);
        EXPECT_EQ(s.phases[2], 0);
        EXPECT_NE(s.phases[3], 0);
        seen = nullptr;
    }
}

// Three ways for a scan to end without a full list: a range refused with an error, a range above
// the guide's limit that is simply empty, and a cancel in the middle of the work.
TEST_F(ScanTest, ScanRefusesABadRangeAndStopsOnAKill)
{
    {
        SCOPED_TRACE("lower >= upper");
        MockMatrixEngine<double> e(4, Eigen({5, 3, 2, 1}));
        wgZidodParms zp;
        // The arguments are upper, then lower, so this asks for a range from 2 up to 4. It must be
        // refused before the progress or the sink function is called.
        zp.SetEvRange(2, 4);
        Seen s;
        seen = &s;
        e.FindModes(zp, Progress, Sink, nullptr);
        EXPECT_STREQ(zrerr().chars(), "bad eff-index range in ZIDOD options\n");
        EXPECT_TRUE(s.modes.empty());
        EXPECT_TRUE(s.phases.empty());
        // Clears the refusal, or the next block's check for no error would see it.
        zrerr().reset();
    }
    {
        SCOPED_TRACE("betaSqMax below the range: nothing, no error");
        MockMatrixEngine<double> e(4, Eigen({5, 3, 2, 1}));
        // The largest possible value, 0.5, is below the lower limit of 1. No mode can exist there,
        // which is a valid result and not an error.
        e.betaSqMax = 0.5;
        wgZidodParms zp;
        zp.SetEvRange(10, 1);
        Seen s;
        seen = &s;
        e.FindModes(zp, Progress, Sink, nullptr);
        EXPECT_EQ(int(zrerr()), 0);
        EXPECT_TRUE(s.phases.empty());
    }
    {
        SCOPED_TRACE("a kill during the scan");
        MockMatrixEngine<double> e(4, Eigen({5, 3, 2, 1}));
        e.betaSqMax = 10;
        e.failAfter = 12;
        wgZidodParms zp;
        zp.SetEvRange(10, 0);
        Seen s;
        seen = &s;
        e.FindModes(zp, Progress, Sink, nullptr);
        EXPECT_EQ(int(zrerr()), ZRERR_CANCEL);
        // One more than failAfter: the build that meets the kill is counted, and any further
        // attempt would raise the number.
        EXPECT_EQ(e.builds, 13);  // nothing built after the kill
        zrerr().reset();
    }
    seen = nullptr;
}

TEST_F(ScanTest, TwoClassesMergeTheirModes)
{
    // Class 1 has roots {4, 2}, class 2 has {3, 1}: the sink sees all four
    // in descending order, each once.
    struct TwoClass : MockMatrixEngine<double> {
        // The filler does nothing because BuildWSym below writes the matrices itself.
        TwoClass() : MockMatrixEngine<double>(2, [](Matrix<double>&, double) {}) {}
        int SymmetryFactor(const wgZidodParms&) override { return 2; }
        // Fills ws only for the classes marked in sel and counts one build per call, however many
        // classes that covers. Classes and matrix indices start at 1, hence r[c - 1].
        void BuildWSym(Array1d<Matrix<double>>& ws, double x, const Array1d<int>& sel, const wgZidodParms&) override
        {
            ++builds;
            const double r[2][2] = {{4, 2}, {3, 1}};
            int count = 0;
            for (int c = 1; c <= 2; ++c) {
                if (!sel[c]) continue;
                ++count;
                ws[c].alloc(2, 2);
                ws[c].zero();
                ws[c][1][1] = r[c - 1][0] - x;
                ws[c][2][2] = r[c - 1][1] - x;
                ws[c][1][2] = ws[c][2][1] = 0.1;  // rotates the vectors a little
                // The first selected class also goes into work, the engine's single matrix.
                if (count == 1) {
                    if (work.get_rows() != n) AllocWork();
                    work = ws[c];
                }
            }
            // work stands for the whole request only if exactly one class was selected; with two,
            // it holds just the first of them.
            wReady = count == 1;
        }
    } e;
    e.betaSqMax = 6;
    wgZidodParms zp;
    zp.SetEvRange(6, 0);
    Seen s;
    seen = &s;
    e.FindModes(zp, nullptr, Sink, nullptr);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    // Roots of [[r1-x, .1], [.1, r2-x]]: x = (r1+r2)/2 +- sqrt(((r1-r2)/2)^2 + .01).
    std::vector<double> want;
    for (auto [a, b] : {std::pair<double, double>{4, 2}, {3, 1}}) {
        const double m = (a + b) / 2, h = std::sqrt((a - b) * (a - b) / 4 + 0.01);
        want.push_back(m + h);
        want.push_back(m - h);
    }
    // Sorting through reverse iterators gives descending order. The roots are about 4.005, 3.005,
    // 1.995 and 0.995, taken alternately from the two classes, so handing over one class after the
    // other would fail.
    std::sort(want.rbegin(), want.rend());
    ASSERT_EQ(s.modes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(s.modes[i], want[i], 1e-10);
    seen = nullptr;
}

TEST_F(ScanTest, EngineChecksJoinTheScan)
{
    // Checks registered for the engine's class see the estimates and may
    // add a mode to a step; the added mode is handed over in order.
    static int estimateCalls = 0, intermediateCalls = 0;
    wgScanChecks checks;
    // The estimate added here carries no value; it only has to turn up as the single entry of est
    // in the intermediate check.
    checks.estimate = [](wgRCalcEngine&, const wgZidodParms&, double, double, int, std::vector<wgEval>& out) {
        ++estimateCalls;
        out.emplace_back(true);
    };
    checks.intermediate = [](std::vector<wgEval>& step, const std::vector<wgEval>&, const std::vector<wgEval>& est,
                             wgRCalcEngine& e, const wgZidodParms&) {
        ++intermediateCalls;
        EXPECT_EQ(est.size(), 1u);
        // Only the first step gets an extra mode, 1e-3 above its highest one and placed in front,
        // because a step is kept in descending order. The scan then delivers 5.001, 5, 3, 2 and 1.
        if (intermediateCalls == 1) {
            wgEval extra(true);
            extra.SetEval(step.front().reval() + 1e-3, e.origsvp);
            step.insert(step.begin(), extra);
        }
    };
    wgRegisterScanChecks(&wgRCalcEngine::cinfo_wgRCalcEngine, checks);
    MockMatrixEngine<double> e(4, Eigen({5, 3, 2, 1}));
    e.betaSqMax = 10;
    wgZidodParms zp;
    zp.SetEvRange(10, 0);
    Seen s;
    seen = &s;
    e.FindModes(zp, nullptr, Sink, nullptr);
    // The registration belongs to the engine class and outlives this engine, so empty checks
    // replace it before any assertion can leave the test.
    wgRegisterScanChecks(&wgRCalcEngine::cinfo_wgRCalcEngine, wgScanChecks());
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(estimateCalls, 1);
    EXPECT_GE(intermediateCalls, 1);
    ASSERT_EQ(s.modes.size(), 5u);
    EXPECT_NEAR(s.modes[0] - s.modes[1], 1e-3, 1e-9);
    for (size_t i = 1; i < s.modes.size(); ++i) EXPECT_LT(s.modes[i], s.modes[i - 1]);
    seen = nullptr;
}

// The estimates are asked for twice the modes wanted: a mode count that
// reached the scan unchecked (set in code, read from an old file) must not
// make that request overflow; it is no more than twice the most modes a list
// holds.
TEST_F(ScanTest, TheEstimateRequestIsBoundedWhateverTheModeCount)
{
    static int asked = 0;
    wgScanChecks checks;
    checks.estimate = [](wgRCalcEngine&, const wgZidodParms&, double, double, int n, std::vector<wgEval>&) {
        asked = n;
    };
    wgRegisterScanChecks(&wgRCalcEngine::cinfo_wgRCalcEngine, checks);
    const struct {
        int maxnmodes, asked;
    } rows[] = {{0, 20}, {3, 6}, {2000000000, 2 * wgMaxModes}, {INT_MAX, 2 * wgMaxModes}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.maxnmodes);
        MockMatrixEngine<double> e(4, Eigen({5, 3, 2, 1}));
        e.betaSqMax = 10;
        wgZidodParms zp;
        zp.SetEvRange(10, 0);
        zp.maxnmodes = r.maxnmodes;
        Seen s;
        seen = &s;
        // No request can have this value, so a check that was never called is not mistaken for the
        // previous row's result.
        asked = -1;
        e.FindModes(zp, nullptr, Sink, nullptr);
        EXPECT_EQ(asked, r.asked);
        // All four modes arrive in every row, also with a mode count of 3: with an explicit range
        // the count shapes the estimate request but does not cut the list.
        EXPECT_EQ(s.modes.size(), 4u);
        zrerr().reset();
        seen = nullptr;
    }
    wgRegisterScanChecks(&wgRCalcEngine::cinfo_wgRCalcEngine, wgScanChecks());
}

// A quadratic through three points must reproduce a parabola, and a line through two points a
// line, up to rounding, also outside the points. Here f(0.7) is 1.28 + 2.51i and g(1) is 2 + i.
TEST(ContinuationExtrapolation, LineAndParabolaThroughTheirPoints)
{
    using cx = std::complex<double>;
    auto f = [](double t) { return cx(2 * t * t - t + 1, -t * t + 3); };
    EXPECT_LT(std::abs(ExtrapolateQuadratic(0.7, 0.0, f(0.0), 0.25, f(0.25), 0.5, f(0.5)) - f(0.7)), 1e-13);
    auto g = [](double t) { return cx(3 * t - 1, 2 - t); };
    EXPECT_LT(std::abs(ExtrapolateLinear(1.0, 0.5, g(0.5), 0.25, g(0.25)) - g(1.0)), 1e-14);
}

// ---------------------------------------------------------------- trace file

TEST_F(ScanTest, TraceFileIsPrivateAndNeverFollowsALink)
{
    // mkdtemp writes the final name into its argument, so this has to be a writable array.
    char tmpl[] = "/tmp/zrtraceXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the string getenv returned; afterwards old serves only
    // to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_CACHE_HOME", root.c_str(), 1);
    wgCloseModeFinderTrace();
    const std::string path = wgModeFinderTracePath();
    // rfind with position 0 tests for a prefix. Everything made and removed below must lie in the
    // temporary directory, so the test stops if the path is elsewhere.
    ASSERT_EQ(path.rfind(root, 0), 0u);
    const std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string target = root + "/victim.txt";
    {
        std::ofstream(target) << "keep\n";
    }
    // The trace path now leads to a file with known content, which a plain open for writing would
    // follow and change.
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    wgDebugLevel = 0x80;
    // The percent signs are in the argument, not the format, and have to come out literally; used
    // as a format they would read and write through arguments that do not exist.
    ModeFinderTrace(0, "%s", "100%n%s line\n");
    wgCloseModeFinderTrace();
    {
        std::ifstream in(target);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), "keep\n");
    }
    // Without the link the line is written as data, into a 0600 file.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ModeFinderTrace(0, "%s", "100%n%s line\n");
    ModeFinderTrace(0, "%d\n", 7);
    // Closing flushes the lines before the file is read back.
    wgCloseModeFinderTrace();
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), "100%n%s line\n7\n");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Files go before their directories, as rmdir removes only empty ones, and the cache variable
    // returns to its old value or to being unset.
    wgDebugLevel = 0;
    unlink(path.c_str());
    unlink(target.c_str());
    rmdir(dir.c_str());
    rmdir(root.c_str());
    if (old)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

}  // namespace

// ---------------------------------------------------------------- complex scan


namespace {

struct CxSeen {
    std::vector<cx_t> modes;
    // Starts true and is combined with each mode's result in CxSink, so one mode delivered without
    // the scan slot in its context leaves it false for good.
    bool slotSet = true;
};
CxSeen* cxSeen = nullptr;

bool CxSink(const wgEval& m, int, wgBasisSetContext* ctx)
{
    cxSeen->modes.push_back(m.revalCx());
    cxSeen->slotSet = cxSeen->slotSet && ctx && ctx->cxScan != nullptr;
    EXPECT_NE(m.solverParms.solvid & 8, 0);
    return true;
}

// The real engine gives the lossless modes, and the complex engine has the same eigenvectors with
// an imaginary part that grows with the weight. The scan must carry each mode from the first to
// the second.
TEST_F(ScanTest, ComplexScanFollowsTheLosslessModes)
{
    const std::vector<double> eig = {5, 3, 1};
    struct Row {
        const char* name;
        double loss;  // imaginary part added to every eigenvalue
        bool allAtWeightOne;
    };
    const Row rows[] = {
        {"lossless: every mode accepted at the first trial", 0.0, true},
        {"weakly lossy", 0.02, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MockMatrixEngine<double> real(3, Eigen(eig));
        real.betaSqMax = 10;
        // Taken after Eigen has made Q 3 by 3 for the real engine; copied earlier it would still
        // be the 4 by 4 matrix from SetUp.
        const Matrix<double> Qc = Q;
        std::vector<double> weights;
        // Builds Q D Q^T, where D holds eigenvalue + i * loss * weight - x, using the weight last
        // asked for. At loss 0.02 and weight 0.5 the first root is 5 + 0.01i; before any request
        // the weight counts as 1.
        MockMatrixEngine<cx_t> cxe(3, [&](Matrix<cx_t>& W, cx_t x) {
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    cx_t s = 0;
                    for (int k = 1; k <= 3; ++k)
                        s += Qc[i][k] *
                             (cx_t(eig[size_t(k - 1)], row.loss * (weights.empty() ? 1.0 : weights.back())) - x) *
                             Qc[j][k];
                    W[i][j] = s;
                }
        });
        wgCxScanEngines engines;
        engines.realEngine = [&](const wgSolverParms&) -> wgRCalcEngine* { return &real; };
        // The same engine is returned for every weight. Recording the weight is what changes its
        // matrix, so this has to happen before the next build.
        engines.engineAt = [&](double w, const wgEval&) -> wgCCalcEngine* {
            weights.push_back(w);
            return &cxe;
        };
        wgZidodParms zp;
        zp.SetEvRange(10, 0);
        wgBasisSetContext ctx;
        CxSeen s;
        cxSeen = &s;
        wgZidodScanComplex(cxe, zp, nullptr, CxSink, &ctx, engines);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(ctx.cxScan, nullptr);  // never left pointing into the scan's frame
        EXPECT_TRUE(s.slotSet);
        ASSERT_EQ(s.modes.size(), eig.size());
        // At full weight each root is the real eigenvalue plus i times the loss, and the order is
        // still that of the real scan.
        for (size_t i = 0; i < eig.size(); ++i) EXPECT_LT(std::abs(s.modes[i] - cx_t(eig[i], row.loss)), 1e-10);
        if (row.allAtWeightOne) {
            for (double w : weights) EXPECT_EQ(w, 1.0);
        }
        cxSeen = nullptr;
    }
}

// A transparent side wall must be refused before any work starts: the real engine is not even
// requested, and the context's scan pointer stays null.
TEST_F(ScanTest, ComplexScanRefusesTransparentSideWalls)
{
    MockMatrixEngine<cx_t> cxe(1, [](Matrix<cx_t>& W, cx_t x) { W[1][1] = x - 2.0; });
    RWGuide* g = new RWGuide();
    g->lhsbc.type = WGBC_TRANSPARENT;
    cxe.guideCopy = g;
    bool asked = false;
    wgCxScanEngines engines;
    engines.realEngine = [&](const wgSolverParms&) -> wgRCalcEngine* {
        asked = true;
        return nullptr;
    };
    wgZidodParms zp;
    wgBasisSetContext ctx;
    wgZidodScanComplex(cxe, zp, nullptr, CxSink, &ctx, engines);
    EXPECT_STREQ(zrerr().chars(),
                 "real or complex ZIDOD cannot deal with lhs/rhs trasparent boundaries.\nUse PML's instead\n");
    EXPECT_FALSE(asked);
    EXPECT_EQ(ctx.cxScan, nullptr);
    zrerr().reset();
}

// The real index comes from the real part of (n + ik)^2, that is sqrt(n^2 - k^2): n = 2, k = 1
// gives sqrt(3). For n = 1.5, k = 2 the difference is -1.75, which has no real root, so the index
// becomes 1.
TEST(RegionSetToReal, LossBeyondTheIndexLeavesIndexOne)
{
    const double lambda = 1.55, k0 = 2 * M_PI / lambda;
    struct Row {
        const char* name;
        double n, k, want;
    };
    const Row rows[] = {
        {"n 2, k 1", 2, 1, std::sqrt(3.0)},
        {"k above n", 1.5, 2, 1.0},
        {"lossless stays", 1.7, 0, 1.7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgRegion reg;
        for (int i = 1; i <= 3; ++i) {
            reg.nr[i] = r.n;
            // The factor 10000 turns a loss per micrometre into one per cm; k = 1 at 1.55 gives
            // about 81073.
            reg.alphaCM[i] = r.k * 2 * k0 * 10000.0;  // intensity loss 2 k k0, per cm
        }
        wgRegionSetToReal(reg, lambda, true);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(reg.nr[i].GetValue(), r.want, 1e-12);
            EXPECT_EQ(reg.alphaCM[i].GetValue(), 0.0);
        }
    }
}

}  // namespace
