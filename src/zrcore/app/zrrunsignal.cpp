#include "zrcore/app/zrrunsignal.h"

#include "zrcore/object/zrupdatable.h"

#include <cfenv>
#include <chrono>

#include <wx/app.h>
#include <wx/utils.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrdeferdestroy.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrprojnode.h"

namespace {

using Clock = std::chrono::steady_clock;

// Run state: main thread only.
Clock::time_point runStart;
Clock::time_point lastTick;      // last accepted tick
Clock::time_point lastProgress;  // last progress value shown
bool ticked = false;             // lastTick is valid
bool progressed = false;
int gaugeOwner = 0;
double lastRunTime = 0;
bool pumpEnabled = true;
bool pumping = false;
// The outermost level is work that is no calculation (a project opened,
// saved or closed): the warnings of the last calculation stay and its end
// rings no bell.
bool workOnly = false;

zrRunCtrl* Indicator()
{
    zrApp* app = zrApp::getInstance();
    return app ? app->getRunCtrl() : nullptr;
}

bool OnMainWithIndicator() { return zrIsMainThread() && Indicator() != nullptr; }

double Since(const Clock::time_point& t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The floating-point check point of the pump, the breathing and the ticks.
// On the main thread outside every calculation (a project opened or closed
// breathes too) the flags were raised by the interface -- the toolkit's
// drawing and layout between calculations, more of it the busier the
// machine -- and reporting them would blame that step for them: they are
// dropped.  Inside a calculation, and on the workers, which only ever work
// for one, they are the calculation's own and are reported.
void CheckPoint()
{
    if (zrIsMainThread() && !zrFPInCalculation())
        zrFPReset();
    else
        setFPUcontrol();
}

// The toolkit's drawing raises floating-point exception flags of its own
// (zrKeepFPFlags keeps them out of the calculation around it).

int OpenLevel(bool calculation = true)
{
    zrApp* app = zrApp::getInstance();
    if (running == 0) {
        workOnly = !calculation;
        // A calculation starts with no flags: those raised before belong
        // to the interface.
        std::feclearexcept(FE_ALL_EXCEPT);
        const zrKeepFPFlags keep;
        runStart = Clock::now();
        // Clients of the script server are answered busy until it ends.
        if (zrCommandObject* c = zrAppBase::getCommandObjPtr()) c->CalculationRuns(true);
        Indicator()->Start(calculation);
        app->ShowGauge(true);
        app->UpdateCPUPriority(true);
    }
    return ++running;
}

void CloseLevel()
{
    zrApp* app = zrApp::getInstance();
    if (gaugeOwner == running) gaugeOwner = 0;
    if (running == 1) lastRunTime = Since(runStart);
    --running;
    if (running < 0) running = 0;
    if (running > 0) return;
    if (zrCommandObject* c = zrAppBase::getCommandObjPtr()) c->CalculationRuns(false);
    const zrKeepFPFlags keep;
    Indicator()->Stop();
    app->ShowGauge(false);
    gaugeOwner = 0;
    app->UpdateCPUPriority(false);
    if (!workOnly && lastRunTime > 2 && app->getSoundEnabled()) wxBell();
    workOnly = false;
}

}  // namespace

RunSignal::RunSignal(bool active) : mStarts(0), mLevel(0)
{
    if (!active) return;
    zrFPBeginCalculation();
    mStarts = 1;
    if (OnMainWithIndicator()) mLevel = OpenLevel();
}

RunSignal::~RunSignal()
{
    if (mStarts > 0) zrFPEndCalculation();
    if (mLevel != 0 && OnMainWithIndicator()) CloseLevel();
    mLevel = 0;
}

void RunSignal::Start()
{
    if (mStarts != 0) {
        ++mStarts;
        return;
    }
    zrFPBeginCalculation();
    mLevel = OnMainWithIndicator() ? OpenLevel() : 0;
    mStarts = 1;
}

void RunSignal::Stop()
{
    if (--mStarts != 0) return;
    setFPUcontrol();
    zrFPEndCalculation();
    if (mLevel != 0 && OnMainWithIndicator()) CloseLevel();
    mLevel = 0;
}

void RunSignal::Progress(double fraction)
{
    if (mLevel != 0) zrRunTick(int(fraction * 100), mLevel);
}

double RunSignal::getRunTime() { return lastRunTime; }

void RunSignal::Spin()
{
    CheckPoint();
    if (!OnMainWithIndicator()) return;
    const Clock::time_point now = Clock::now();
    if (ticked && std::chrono::duration<double>(now - lastTick).count() < zrRunTickInterval) return;
    zrPeekMessage();
    if (running != 0) {
        if (zrRunCtrl* rc = Indicator()) rc->Click();
        lastTick = now;
        ticked = true;
        // The clients waiting at the script server hear that a calculation
        // runs.  The server's timer cannot do it while the calculation is a
        // client's command: that command runs inside the timer's own
        // handler, which the event loop does not enter again.
        if (zrCommandObject* c = zrAppBase::getCommandObjPtr()) c->AnswerBusy();
    }
}

void zrRunTick(int code, int owner)
{
    CheckPoint();
    if (!OnMainWithIndicator()) return;
    const Clock::time_point now = Clock::now();
    const bool valid = code >= 0 ? progressed : ticked;
    const Clock::time_point& ref = code >= 0 ? lastProgress : lastTick;
    if (valid && std::chrono::duration<double>(now - ref).count() < zrRunTickInterval) return;
    zrPeekMessage();
    if (running == 0) return;
    if (zrRunCtrl* rc = Indicator()) rc->Click();
    lastTick = now;
    ticked = true;
    if (code < 0) return;
    if (gaugeOwner == 0)
        gaugeOwner = owner;
    else if (owner != gaugeOwner)
        return;
    zrApp::getInstance()->SetGaugePercent(code);
    lastProgress = now;
    progressed = true;
}

bool zrPeekEnable(bool enable)
{
    const bool was = pumpEnabled;
    pumpEnabled = enable;
    return was;
}

bool zrDoingPeekMessage() { return pumping; }

void zrPeekMessage()
{
    if (!pumpEnabled || pumping || !zrIsMainThread() || !wxTheApp) return;
    pumping = true;
    {
        const zrKeepFPFlags keep;
        const zrPumpScope pump;
        wxTheApp->Yield(true);
    }
    pumping = false;
    CheckPoint();
}

namespace {
void WriteQueueHook() { zrWriteMessageQueue(); }
void BreatheHook() { RunSignal::Spin(); }
// Updates on the main thread are calculations; those of worker threads run
// inside one the main thread opened.
void UpdateScopeHook(bool begin)
{
    static RunSignal update(false);
    if (!zrIsMainThread()) return;
    if (begin)
        update.Start();
    else
        update.Stop();
}
// A command's long calculation: a run signal of its own for the scope.
void* OpenRunLevel() { return new RunSignal(true); }
void RunLevelProgress(void* level, double fraction) { static_cast<RunSignal*>(level)->Progress(fraction); }
void CloseRunLevel(void* level) { delete static_cast<RunSignal*>(level); }
// Work that is no calculation (a project opened, saved or closed): a run
// level alone, so that the check points drop the flags the interface
// raised meanwhile as they do outside every calculation.
struct WorkLevel {
    int level = 0;
};
void* OpenWorkLevel()
{
    auto* w = new WorkLevel;
    if (OnMainWithIndicator()) w->level = OpenLevel(false);
    return w;
}
void CloseWorkLevel(void* level)
{
    auto* w = static_cast<WorkLevel*>(level);
    if (w->level != 0 && OnMainWithIndicator()) CloseLevel();
    delete w;
}
}  // namespace

void zrInstallRunHooks()
{
    zrSetTaskWaitHooks(zrRunTick, WriteQueueHook);
    zrProjectBreatheHook = BreatheHook;
    zrUpdateScopeHook = UpdateScopeHook;
    zrProjectRunHooks.open = OpenRunLevel;
    zrProjectRunHooks.progress = RunLevelProgress;
    zrProjectRunHooks.close = CloseRunLevel;
    zrProjectRunHooks.openWork = OpenWorkLevel;
    zrProjectRunHooks.closeWork = CloseWorkLevel;
}
