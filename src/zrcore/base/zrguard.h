// The one guard where an action begins: a statement of the command
// language (whatever sent it: a script, a client, a Python run, a menu), a
// window's event handler, a timer, the script server's poll, a task of the
// worker pool.  What the action throws, std::bad_alloc among them, ends that
// action with an error on an Error record and never the program.
//
// Work that allocates by what the user asked names its need first
// (zrMemoryNeed): when memory runs out inside the scope, the error says what
// ran out and about how much it wanted ("out of memory: the free-space
// field of 512 × 2048 points needs about 180 MB").  Without a named need
// it says "out of memory".
#ifndef ZRCORE_BASE_ZRGUARD_H
#define ZRCORE_BASE_ZRGUARD_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class Error;

// Names what the enclosed work allocates; copies what (cut to fit), takes
// no memory of its own.  The innermost scope left by an exception is the
// one the next guard reports.
class zrMemoryNeed {
public:
    zrMemoryNeed(const char* what, double bytes);
    ~zrMemoryNeed();
    zrMemoryNeed(const zrMemoryNeed&) = delete;
    zrMemoryNeed& operator=(const zrMemoryNeed&) = delete;

private:
    char mText[192];
    int mUncaught;
};

// The detail a guard gives an error it made of memory running out: such a
// failure is not the answer to the inputs (the same work may succeed once
// memory is free), so nothing keeps it as their outcome.
enum { ZRDETAIL_OUT_OF_MEMORY = 0x6f6f6d };

// Sets on rec (the calling thread's record when null) the error of memory
// running out in the words of the work that met it (printf-style), code 1
// when none was set, and the detail ZRDETAIL_OUT_OF_MEMORY.  Every routine
// that tells of memory running out in its own words tells it through
// this, so that no object keeps it as the outcome of its inputs.
void zrOutOfMemory(Error* rec, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Within a catch handler only: sets on rec (the calling thread's record
// when null), with code 1, the error that the exception being handled
// makes: running out of memory (std::bad_alloc, or a size beyond what can
// be allocated) "out of memory\n", or "out of memory: NEED\n" when a need
// was named, with the detail ZRDETAIL_OUT_OF_MEMORY; a zrTaskErr its message; a zrExceptionError its message and a
// line end; anything else other (the action's own text, e.g. "unknown
// error").
void zrActionFailed(const char* other, Error* rec = nullptr);
// One action's hold on the named need: begun, it sets aside the need
// another action's unwinding left and holds none; ended, it puts that need
// back.  Actions nest (a window event handled while a failed command
// unwinds, a task run inline): the inner one neither forgets the outer
// one's need nor hands it its own.
class zrActionScope {
public:
    zrActionScope();
    ~zrActionScope();
    zrActionScope(const zrActionScope&) = delete;
    zrActionScope& operator=(const zrActionScope&) = delete;

private:
    char mSaved[192];
};

// Runs f() as one action; false when it threw, the error then set as
// zrActionFailed sets it.
template <class F>
bool zrGuardAction(const char* other, F&& f, Error* rec = nullptr)
{
    const zrActionScope scope;
    try {
        f();
        return true;
    } catch (...) {
        zrActionFailed(other, rec);
        return false;
    }
}

ZRCORE_API_END
#endif
