// Run levels, the kill button and the event pump during a calculation.
#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <thread>
#include <vector>

#include <wx/gauge.h>
#include <wx/listbox.h>

#include "app_env.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/project/zrprojnode.h"

namespace {

using Clock = std::chrono::steady_clock;

class Runs : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ASSERT_EQ(running, 0);
    }
    void TearDown() override
    {
        zrerr().reset();
        EXPECT_EQ(running, 0);
    }
};

TEST_F(Runs, LevelsNestAndOnlyTheOuterOneStartsAndStopsTheIndicator)
{
    zrRunCtrl* rc = apptest::App().getRunCtrl();
    ASSERT_NE(rc, nullptr);
    {
        RunSignal outer;
        EXPECT_EQ(running, 1);
        EXPECT_TRUE(rc->GetRunGadget().IsRunning());
        EXPECT_TRUE(apptest::App().getProgressGauge()->IsShown());
        {
            RunSignal inner;
            EXPECT_EQ(running, 2);
            EXPECT_EQ(inner.getLevel(), 2);
        }
        EXPECT_EQ(running, 1);
        EXPECT_TRUE(rc->GetRunGadget().IsRunning()) << "the inner level's end leaves the run going";
    }
    EXPECT_EQ(running, 0);
    EXPECT_FALSE(rc->GetRunGadget().IsRunning());
    EXPECT_EQ(rc->GetRunGadget().getFrame(), 0);
    EXPECT_FALSE(apptest::App().getProgressGauge()->IsShown());
}

TEST_F(Runs, StartAndStopCountAndTheDestructorDoesNothingAfterStop)
{
    RunSignal r(false);
    EXPECT_EQ(running, 0);
    EXPECT_FALSE(r.IsRunning());
    r.Start();
    EXPECT_EQ(running, 1);
    r.Start();  // counted, no new level
    EXPECT_EQ(running, 1);
    r.Stop();
    EXPECT_EQ(running, 1);
    r.Stop();
    EXPECT_EQ(running, 0);
    EXPECT_FALSE(r.IsRunning());
    r.Stop();  // below zero: the next Start only brings the count back
    r.Start();
    EXPECT_EQ(running, 0);
}

TEST_F(Runs, ASignalOnAWorkerThreadOnlyCounts)
{
    bool workerRunning = false;
    int seen = -1;
    std::thread t([&] {
        RunSignal r;
        workerRunning = r.IsRunning();
        seen = running;
    });
    t.join();
    EXPECT_TRUE(workerRunning);
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(apptest::App().getRunCtrl()->GetRunGadget().IsRunning());
}

TEST_F(Runs, KillSetsCancellationOnlyWhileARunIsShown)
{
    zrRunCtrl* rc = apptest::App().getRunCtrl();
    rc->Kill();
    EXPECT_EQ(int(zrerr()), 0) << "nothing runs: the click does nothing";
    {
        RunSignal r;
        rc->Kill();
        EXPECT_EQ(int(zrerr()), 503);
        EXPECT_STREQ(zrerr().chars(), "Kill pressed\n");
        zrerr().set("later texts are not recorded");
        EXPECT_STREQ(zrerr().chars(), "Kill pressed\n");
    }
}

TEST_F(Runs, ProgressOfAnInnerLevelIsIgnoredWhileTheOuterOwnsTheGauge)
{
    wxGauge* g = apptest::App().getProgressGauge();
    RunSignal outer;
    outer.Progress(0.4);
    EXPECT_EQ(g->GetValue(), 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    {
        RunSignal inner;
        inner.Progress(0.9);
        EXPECT_EQ(g->GetValue(), 40);
    }
}

// The run scope a headless command opens for a long calculation (an
// optimisation) is a run level of the application's indicator: while it
// stands, `running` keeps the tree, the command line and the script server
// out of the calculation.
TEST_F(Runs, ACommandsRunScopeIsARunLevelWithItsProgress)
{
    zrRunCtrl* rc = apptest::App().getRunCtrl();
    wxGauge* g = apptest::App().getProgressGauge();
    ASSERT_NE(rc, nullptr);
    // Progress shows at most every 0.2 s: past the earlier tests' ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    {
        zrProjectRunScope scope;
        EXPECT_EQ(running, 1);
        EXPECT_TRUE(rc->GetRunGadget().IsRunning());
        EXPECT_TRUE(g->IsShown());
        scope.Progress(0.37);
        EXPECT_EQ(g->GetValue(), 37);
    }
    EXPECT_EQ(running, 0);
    EXPECT_FALSE(rc->GetRunGadget().IsRunning());
    EXPECT_FALSE(g->IsShown());
}

// Work that is no calculation (a project opened, saved or closed) shows the
// run indicator but keeps the warnings the last calculation left; a
// calculation's start clears them.
TEST_F(Runs, ProjectWorkKeepsTheWarningsACalculationClearsThem)
{
    zrApp& app = apptest::App();
    zrRunCtrl* rc = app.getRunCtrl();
    wxListBox* warnings = app.getWarningsListBox();
    ASSERT_TRUE(rc && warnings);
    app.ClearWarnings();
    app.PrintWarning("left by the last calculation\n");
    const unsigned shown = warnings->GetCount();
    ASSERT_GT(shown, 0u);
    {
        zrProjectRunScope work(false);
        EXPECT_EQ(running, 1);
        EXPECT_TRUE(rc->GetRunGadget().IsRunning()) << "the work shows the run indicator";
        EXPECT_EQ(warnings->GetCount(), shown) << "the work's start cleared the warnings";
    }
    EXPECT_EQ(warnings->GetCount(), shown);
    {
        zrProjectRunScope calculation;
        EXPECT_EQ(warnings->GetCount(), 0u) << "a calculation starts with an empty Warnings page";
    }
    app.ClearWarnings();
}

// A calculation on the main thread that asks for a repaint of the main
// window and spins in its loop until sixteen pumps have handled events: the
// window repaints during it, and events are handled never more often than
// every 0.2 s.  The loop ends on a count, not a clock: a loaded machine makes
// the gaps longer, which the checks allow, never shorter.
TEST_F(Runs, PumpKeepsTheWindowRepaintingDuringALongCalculation)
{
    zrLogoWindow* logo = dynamic_cast<zrLogoWindow*>(apptest::App().getMainWindow());
    ASSERT_NE(logo, nullptr);
    apptest::Pump();
    std::vector<double> paints, pumps;
    long last = logo->getPaintCount();
    bool posted = false;
    const Clock::time_point start = Clock::now();
    const auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    {
        RunSignal run;
        volatile double x = 0;
        // A hang guard only: sixteen pumps take about three seconds.
        while (pumps.size() < 16 && Clock::now() - start < std::chrono::minutes(5)) {
            for (int i = 0; i < 2000; ++i) x = x + 1e-9 * i;
            logo->Refresh();
            // One posted event at a time: it is handled only inside the pump,
            // so its handling times are the pump times.
            if (!posted) {
                posted = true;
                apptest::App().CallAfter([&] {
                    pumps.push_back(since());
                    posted = false;
                });
            }
            RunSignal::Spin();
            if (logo->getPaintCount() != last) {
                last = logo->getPaintCount();
                paints.push_back(since());
            }
        }
    }
    const double wall = since();
    apptest::Pump();
    ASSERT_EQ(pumps.size(), 16u) << "events must be handled during the calculation";
    // Each pump repaints the window it was asked to repaint.
    EXPECT_GE(paints.size(), 15u) << "the window must repaint during the calculation";
    // A pump begins at least 0.2 s after the previous one began; the posted
    // event runs somewhere inside its pump, after the repaint, so single
    // gaps between handlings vary with the painting, but fifteen gaps span
    // at least fourteen whole periods.
    EXPECT_GE(pumps.back() - pumps.front(), 14 * 0.2 - 1e-3) << "events are handled at most every 0.2 s";
    // The run's time is the calculation's: it spans the pumps and no more
    // than the loop.
    EXPECT_GE(RunSignal::getRunTime(), pumps.back() - 1e-3);
    EXPECT_LE(RunSignal::getRunTime(), wall + 1e-3);
}

TEST_F(Runs, PumpDoesNotReenterItself)
{
    bool inner = false;
    zrApp& app = apptest::App();
    app.CallAfter([&] {
        EXPECT_TRUE(zrDoingPeekMessage());
        zrPeekMessage();  // inside the pump: does nothing
        inner = true;
    });
    zrPeekMessage();
    EXPECT_TRUE(inner);
    EXPECT_FALSE(zrDoingPeekMessage());
}

// Between calculations the toolkit's drawing and layout raise flags of
// their own (a window laid out at a few pixels divides by zero); a project
// opened or closed breathes, and that check point has no calculation to
// blame them on.  Inside a calculation the breathing reports what it raised.
TEST_F(Runs, BreathingBetweenCalculationsReportsNoFlagsTheInterfaceRaised)
{
    ASSERT_NE(zrProjectBreatheHook, nullptr);
    apptest::ClearTap();
    std::feraiseexcept(FE_DIVBYZERO);
    zrProjectBreatheHook();
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID), 0) << "the flags stay for the next check";
    std::feraiseexcept(FE_OVERFLOW);
    RunSignal::Spin();
    zrPeekMessage();
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    for (const apptest::Line& l : apptest::Tapped()) EXPECT_FALSE(l.warning) << l.text;
    {
        RunSignal run;
        volatile double zero = 0;
        volatile double q = 1 / zero;
        (void)q;
        zrProjectBreatheHook();
        EXPECT_EQ(int(zrerr()), int(ZRERR_SIGNAL));
        EXPECT_STREQ(zrerr().chars(), "Divide by zero\n");
    }
    bool warned = false;
    for (const apptest::Line& l : apptest::Tapped()) warned = warned || (l.warning && l.text == "Divide by zero\n");
    EXPECT_TRUE(warned);
}

}  // namespace
