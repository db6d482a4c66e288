// Run levels, the kill button and the event pump during a calculation.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <wx/gauge.h>

#include "app_env.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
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

// A five-second calculation on the main thread that asks for a repaint of
// the main window and spins in its loop: the window repaints, never more
// often than every 0.2 s and with no gap much longer than that.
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
        while (Clock::now() - start < std::chrono::seconds(5)) {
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
    apptest::Pump();
    ASSERT_GE(paints.size(), 15u) << "the window must repaint during the calculation";
    ASSERT_GE(pumps.size(), 15u);
    double minPump = 1e9, maxPaintGap = 0;
    for (size_t i = 1; i < pumps.size(); ++i) minPump = std::min(minPump, pumps[i] - pumps[i - 1]);
    for (size_t i = 1; i < paints.size(); ++i) maxPaintGap = std::max(maxPaintGap, paints[i] - paints[i - 1]);
    // A pump begins at least 0.2 s after the previous one began; the posted
    // event runs somewhere inside its pump, after the repaint, so single
    // gaps between handlings vary with the painting.  Their number is bound.
    EXPECT_LE(pumps.size(), size_t(5.0 / 0.2) + 2)
        << "events are handled at most every 0.2 s (min gap " << minPump << " s)";
    EXPECT_LE(maxPaintGap, 0.6) << "and the window never waits much longer for its repaint";
    EXPECT_GT(RunSignal::getRunTime(), 4.9);
    EXPECT_LT(RunSignal::getRunTime(), 6.0);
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

}  // namespace
