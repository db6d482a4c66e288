// The real root polishers' step traces: sqrt|x| with ten decimals and the
// signed value the step works on (W, or the tracked singular value g), so
// that a trace shows from which side each step approaches the root.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "mockmatrixengine.h"
#include "tessolan/engines/wgmodefind2d.h"
#include "tessolan/engines/wgsettings.h"

namespace wgpolishtrace {

class PolishTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        savedEvalType = wgEvalType;
        savedMsgLevel = wgMsgLevel;
        wgEvalType = 0;
    }
    void TearDown() override
    {
        wgEvalType = savedEvalType;
        wgMsgLevel = savedMsgLevel;
        zrerr().reset();
    }
    int savedEvalType = 0, savedMsgLevel = 1;
};

TEST_F(PolishTrace, SecantStepsPrintTheSignedCharacteristicValue)
{
    MockMatrixEngine<double> e(1, [](Matrix<double>& W, double x) { W[1][1] = x * x - 2; });
    wgMsgLevel = 3;
    testing::internal::CaptureStdout();
    const wgEval m = wgFind2DMode<double>(e, 1.3);
    const std::string text = testing::internal::GetCapturedStdout();
    ASSERT_NE(m.solverParms.solvid, 0) << zrerr().chars();
    // W(1.3) = 1.69 - 2 < 0: the first line shows the minus sign.
    EXPECT_EQ(text.rfind("0 eval=1.1401754251 err=-", 0), 0u) << text;
    std::istringstream in(text);
    const std::regex line(R"(\d+ eval=\d+\.\d{10} err=-?[0-9.]+e-?\d+)");
    int n = 0;
    for (std::string l; std::getline(in, l); ++n) EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_GE(n, 3);
}

TEST_F(PolishTrace, TrackingStepsPrintTheSignedTrackedValue)
{
    Matrix<double> Q;
    HouseholderQ(Q, {1, -2, 0.5});
    MockMatrixEngine<double> e(3, [&](Matrix<double>& W, double x) { SymmetricWithEigenvalues(W, Q, {5, 3, 1}, x); });
    wgEval start(true);
    start.SetEval(2.95, e.origsvp);
    Vector<double> guess(3);
    for (int i = 1; i <= 3; ++i) guess[i] = Q[i][2] + 0.05 * Q[i][1];
    start.setEvec(guess);
    wgMsgLevel = 4;
    testing::internal::CaptureStdout();
    const wgEval t = e.FindRoot(start, wgRootIterLimit, wgFR_TRACK_ONLY);
    const std::string text = testing::internal::GetCapturedStdout();
    ASSERT_NE(t.solverParms.solvid, 0) << zrerr().chars();
    EXPECT_NEAR(t.reval(), 3, 1e-10);
    const std::regex line(R"(\d+ eval=\d+\.\d{10} err=-?[0-9.]+(e[-+]\d+)?)");
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l);)
        if (l.find(" eval=") != std::string::npos && l.find(" err=") != std::string::npos) {
            ++n;
            EXPECT_TRUE(std::regex_match(l, line)) << l;
        }
    EXPECT_GE(n, 2) << text;
    // The first step starts at 2.95: sqrt(2.95) to ten decimals.
    EXPECT_NE(text.find("0 eval=1.7175564037 err="), std::string::npos) << text;
}

}  // namespace wgpolishtrace
