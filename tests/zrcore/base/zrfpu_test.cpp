#include "zrcore/base/zrfpu.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"

namespace {

std::vector<std::pair<int, std::string>> gLines;

void recordLine(int kind, const char* text) { gLines.emplace_back(kind, text); }

// The calculations go through volatile values so that the compiler cannot
// fold them (and their exceptions) away.
volatile double gZero = 0.0;
volatile double gOne = 1.0;
volatile double gSink = 0.0;
volatile double gTiny = DBL_MIN;

class FPGuard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitialiseZRUtils("test", ZRString("0"), nullptr, nullptr, nullptr, recordLine, nullptr);
        zrInstallSignals();
    }
    void SetUp() override
    {
        disableFPErrorChecking = false;
        zrFPReset();
        zrerr().reset();
        gLines.clear();
    }
    void TearDown() override
    {
        disableFPErrorChecking = false;
        std::fesetround(FE_TONEAREST);
        std::feclearexcept(FE_ALL_EXCEPT);
        zrerr().reset();
    }
    int warnings() const
    {
        int n = 0;
        for (const auto& l : gLines) n += l.first == 1;
        return n;
    }
};

TEST_F(FPGuard, DivisionByZeroIsCaughtOnceAtTheCheckPoint)
{
    gSink = gOne / gZero;  // traps are masked: the calculation goes on
    EXPECT_TRUE(std::isinf(gSink));
    EXPECT_TRUE(zrFPCheck());
    EXPECT_EQ(static_cast<int>(zrerr()), 501);
    EXPECT_STREQ(zrerr().chars(), "Divide by zero\n");
    ASSERT_EQ(warnings(), 1);
    EXPECT_EQ(gLines[0].second, "Divide by zero\n");

    // A second one while the error is pending adds nothing.
    gSink = gOne / gZero;
    EXPECT_FALSE(zrFPCheck());
    EXPECT_STREQ(zrerr().chars(), "Divide by zero\n");
    EXPECT_EQ(warnings(), 1);

    // Nor does the first leave anything behind for a later check.
    zrerr().reset();
    EXPECT_FALSE(zrFPCheck());
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(FPGuard, ACalculationReportsWhatItRaisedNotWhatCameBefore)
{
    // Raised outside every calculation (the toolkit's drawing, say): the
    // outermost calculation starts clear and ends clear.
    gSink = gOne / gZero;
    zrFPBeginCalculation();
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    // Raised inside it: the next check point reports it, a nested
    // calculation's start among them.
    gSink = gOne / gZero;
    zrFPBeginCalculation();
    EXPECT_EQ(static_cast<int>(zrerr()), 501);
    EXPECT_STREQ(zrerr().chars(), "Divide by zero\n");
    zrFPEndCalculation();
    zrFPEndCalculation();
    zrerr().reset();
    // Once every calculation has ended the next one is outermost again.
    gSink = gOne / gZero;
    zrFPBeginCalculation();
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    zrFPEndCalculation();
    EXPECT_EQ(warnings(), 1);
}

TEST_F(FPGuard, EachCheckedExceptionHasItsText)
{
    struct Case {
        const char* what;
        void (*run)();
        const char* text;
    } cases[] = {
        {"1/0", [] { gSink = gOne / gZero; }, "Divide by zero\n"},
        {"overflow", [] { gSink = DBL_MAX * (gOne + 1.0); }, "Numeric overflow\n"},
        {"0/0", [] { gSink = gZero / gZero; }, "Math error!\n"},
        {"sqrt(-1)", [] { gSink = std::sqrt(-gOne); }, "Math error!\n"},
        // Underflow and inexact results are part of ordinary arithmetic.
        {"underflow", [] { gSink = gTiny * gTiny; }, nullptr},
        {"inexact", [] { gSink = gOne / 3.0; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zrerr().reset();
        c.run();
        setFPUcontrol();  // setFPUcontrol is a check point too
        if (c.text) {
            EXPECT_EQ(static_cast<int>(zrerr()), 501);
            EXPECT_STREQ(zrerr().chars(), c.text);
        } else {
            EXPECT_EQ(static_cast<int>(zrerr()), 0);
        }
    }
}

TEST_F(FPGuard, NothingIsReportedWithCheckingDisabledOrAfterReset)
{
    disableFPErrorChecking = true;
    gSink = gOne / gZero;
    EXPECT_FALSE(zrFPCheck());
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    disableFPErrorChecking = false;
    EXPECT_FALSE(zrFPCheck());  // the flags went with the disabled check
    EXPECT_EQ(static_cast<int>(zrerr()), 0);

    gSink = gOne / gZero;
    zrFPReset();  // discards what foreign code raised
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    EXPECT_EQ(warnings(), 0);
}

TEST_F(FPGuard, RoundingModeIsPutBackSilently)
{
    for (int mode : {FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        std::fesetround(mode);
        setFPUcontrol();
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    }
    EXPECT_TRUE(gLines.empty());
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(FPGuard, TrapsStayMaskedAfterInstalling)
{
    feenableexcept(FE_DIVBYZERO | FE_INVALID);  // as foreign code might
    zrInstallSignals();
    EXPECT_EQ(fegetexcept(), 0);
    gSink = gOne / gZero;  // would kill the process if it trapped
    EXPECT_TRUE(zrFPCheck());
}

TEST(FatalSignals, WriteAFixedTextAndEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        int sig;
        const char* text;
    } cases[] = {
        {SIGSEGV, "An illegal instruction has occurrred!"},
        {SIGILL, "An illegal instruction has occurrred!"},
        {SIGABRT, "An illegal instruction has occurrred!"},
        {SIGFPE, "Math error!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        EXPECT_EXIT(
            {
                zrInstallSignals();
                std::raise(c.sig);
                std::_Exit(0);  // never reached
            },
            ::testing::KilledBySignal(c.sig), c.text);
    }
}

}  // namespace
