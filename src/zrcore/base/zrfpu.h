// Floating-point guard of long calculations and the fatal-signal handlers.
//
// Floating-point traps stay masked: a trapping instruction cannot be resumed
// safely, and nothing useful may be done inside a signal handler.  Instead
// the sticky exception flags of the calling thread are tested at check
// points -- setFPUcontrol, zrFPCheck -- and an invalid operation, a division
// by zero or an overflow raised since the last check becomes code 501 on
// the calling thread's record, with one warning line.  Fatal signals
// (SIGSEGV, SIGILL, SIGABRT, and SIGFPE, which with masked traps only comes
// from integer arithmetic) write a fixed text to standard error and end the
// process.
#ifndef ZRCORE_BASE_ZRFPU_H
#define ZRCORE_BASE_ZRFPU_H

#include <cfenv>

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// When set, check points only clear the exception flags and report nothing.
extern bool disableFPErrorChecking;

// Called once by the main program at start: masks the floating-point traps,
// installs the fatal-signal handlers, clears the exception flags and runs
// setFPUcontrol.
void zrInstallSignals();

// Puts the rounding mode back to round-to-nearest when foreign code changed
// it ("Oops, still wrong ( %x instead of %x )\n" when that fails), then runs
// the exception check of zrFPCheck.
void setFPUcontrol();

// The rounding part of setFPUcontrol alone: the exception flags are neither
// tested nor cleared (for code that is no check point of a calculation).
void zrFPRoundingCheck();

// Clears the exception flags (whatever raised them is discarded), then does
// what setFPUcontrol does.
void zrFPReset();

// The check point: when checking is enabled and the calling thread's record
// is clear, a raised division by zero ("Divide by zero\n"), overflow
// ("Numeric overflow\n") or invalid operation ("Math error!\n") sets code 501
// with that text and prints the record's message as a warning.  The flags
// are cleared in every case.  Returns true when it reported something.
bool zrFPCheck();

// The start and end of a calculation on the calling thread (an update, a
// run).  The outermost start drops the exception flags raised before it:
// they belong to what ran before (the toolkit's drawing, a caller's own
// arithmetic), and its check points would report them as its own failure.
// A start inside a running calculation keeps them, and checks as
// setFPUcontrol does.  Every start is paired with an end.
void zrFPBeginCalculation();
void zrFPEndCalculation();
// True between a start and its end on the calling thread.
bool zrFPInCalculation();

struct zrFPCalculation {
    zrFPCalculation() { zrFPBeginCalculation(); }
    ~zrFPCalculation() { zrFPEndCalculation(); }
    zrFPCalculation(const zrFPCalculation&) = delete;
    zrFPCalculation& operator=(const zrFPCalculation&) = delete;
};

// Keeps the calling thread's exception flags as they were for its lifetime:
// work that may raise them harmlessly (reading "1e400" from a user's text,
// the toolkit's drawing) must not leave them to the next calculation, whose
// check point would report them as its own failure.
struct zrKeepFPFlags {
    zrKeepFPFlags() { std::fegetexceptflag(&flags, FE_ALL_EXCEPT); }
    ~zrKeepFPFlags() { std::fesetexceptflag(&flags, FE_ALL_EXCEPT); }
    zrKeepFPFlags(const zrKeepFPFlags&) = delete;
    zrKeepFPFlags& operator=(const zrKeepFPFlags&) = delete;
    std::fexcept_t flags;
};

ZRCORE_API_END
#endif
