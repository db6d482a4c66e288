/*
 * Turns sticky floating-point flags into error records at check points, and ends the process with
 * a short message on fatal signals. A calculation begins by dropping stale flags at its outermost
 * level; later check points restore the rounding mode, then test and clear the flags. Flags and
 * nesting depth belong to the thread, while the remembered rounding mode is shared by the process.
 */
#include "zrcore/base/zrfpu.h"

#include <atomic>
#include <cfenv>
#include <csignal>
#include <initializer_list>
#include <cstring>
#include <unistd.h>

#include "zrcore/base/zrerror.h"

bool disableFPErrorChecking = false;

namespace {

constexpr int kCheckedExceptions = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

std::atomic<bool> gFirstCheck{true};
std::atomic<int> gRemembered{FE_TONEAREST};

// Only async-signal-safe calls from here on: the handler reports with
// write(2) and ends the process with the signal's own default action.
void writeText(const char* text)
{
    std::size_t n = std::strlen(text);
    // write may take only part of the text, so the loop resumes after the bytes accepted and gives
    // up on an error.
    while (n > 0) {
        const ssize_t w = ::write(2, text, n);
        if (w <= 0) break;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

extern "C" void zrFatalSignalHandler(int sig, siginfo_t* info, void*)
{
    if (sig == SIGFPE)
        writeText(info && info->si_code == FPE_INTDIV ? "Divide by zero\n" : "Math error!\n");
    else
        writeText("An illegal instruction has occurrred!\n");
    // SA_RESETHAND restored the default action and SA_NODEFER lets the
    // signal through at once.
    ::raise(sig);
    ::_exit(128 + sig);
}

bool installFatal(int sig)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = zrFatalSignalHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
    return ::sigaction(sig, &sa, nullptr) == 0;
}

void roundingCheck()
{
    // exchange lets exactly one caller in the process through here, even when threads race; that
    // call fixes the mode the others compare with.
    if (gFirstCheck.exchange(false)) {
        std::fesetround(FE_TONEAREST);
        gRemembered.store(std::fegetround());
        return;
    }
    const int remembered = gRemembered.load();
    if (std::fegetround() == remembered) return;
    std::fesetround(FE_TONEAREST);
    // Read back instead of trusting fesetround, which can fail.
    const int found = std::fegetround();
    if (found != remembered)
        lprintf("Oops, still wrong ( %x instead of %x )\n", static_cast<unsigned>(found),
                static_cast<unsigned>(remembered));
}

}  // namespace

bool zrFPCheck()
{
    const int raised = std::fetestexcept(kCheckedExceptions);
    if (!raised) return false;
    // Cleared before the record is looked at, so flags raised while an error is pending are
    // dropped, not reported later.
    std::feclearexcept(FE_ALL_EXCEPT);
    Error& err = zrerr();
    if (disableFPErrorChecking || err) return false;
    // One text per check: with division by zero and overflow both raised, only "Divide by zero" is
    // reported.
    const char* text = (raised & FE_DIVBYZERO)  ? "Divide by zero\n"
                       : (raised & FE_OVERFLOW) ? "Numeric overflow\n"
                                                : "Math error!\n";
    err.set(ZRERR_SIGNAL, "%s", text);
    wlprintf("%s", err.chars());
    return true;
}

void zrFPRoundingCheck() { roundingCheck(); }

void setFPUcontrol()
{
    roundingCheck();
    zrFPCheck();
}

namespace {
thread_local int gCalculationDepth = 0;
}  // namespace

void zrFPBeginCalculation()
{
    // Tests the depth before raising it: the outermost start sees 0 and clears, a nested one sees
    // 1 or more and checks.
    if (gCalculationDepth++ == 0) {
        std::feclearexcept(FE_ALL_EXCEPT);
        roundingCheck();
        return;
    }
    setFPUcontrol();
}

void zrFPEndCalculation()
{
    // Never drops below 0; at -1 the next outermost start would take the nested branch and report
    // stale flags.
    if (gCalculationDepth > 0) --gCalculationDepth;
}

bool zrFPInCalculation() { return gCalculationDepth > 0; }

void zrFPReset()
{
    std::feclearexcept(FE_ALL_EXCEPT);
    setFPUcontrol();
}

void zrInstallSignals()
{
#if defined(__GLIBC__)
    // Foreign code may have unmasked traps; a trap could not be resumed.
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    if (!installFatal(SIGFPE)) warnfn("unable to set floating point exception handler\n");
    for (int sig : {SIGILL, SIGSEGV, SIGABRT})
        if (!installFatal(sig)) warnfn("unable to set general exception handler\n");
    zrFPReset();
}
