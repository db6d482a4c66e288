#include "zrcore/base/zrguard.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

// The need of the innermost scope that an exception left, kept in a fixed
// buffer: nothing may be allocated while memory is short.
thread_local char tlNeed[192];

}  // namespace

zrMemoryNeed::zrMemoryNeed(const char* what, double bytes) : mUncaught(std::uncaught_exceptions())
{
    const double mb = bytes / (1024.0 * 1024.0);
    std::snprintf(mText, sizeof mText, "%s needs about %.0f MB", what ? what : "the work", mb < 1 ? 1 : mb);
    // A need an earlier failure left and someone handled is not this one's.
    tlNeed[0] = 0;
}

zrMemoryNeed::~zrMemoryNeed()
{
    // Left by an exception: the first (innermost) scope to go names it.
    if (std::uncaught_exceptions() > mUncaught && !tlNeed[0]) std::memcpy(tlNeed, mText, sizeof tlNeed);
}

zrActionScope::zrActionScope()
{
    std::memcpy(mSaved, tlNeed, sizeof mSaved);
    tlNeed[0] = 0;
}

zrActionScope::~zrActionScope() { std::memcpy(tlNeed, mSaved, sizeof tlNeed); }

void zrOutOfMemory(Error* rec, const char* format, ...)
{
    Error& r = rec ? *rec : zrerr();
    va_list ap;
    va_start(ap, format);
    r.vset(ZRERR_GENERAL, format, ap);
    va_end(ap);
    r.detail = ZRDETAIL_OUT_OF_MEMORY;
}

namespace {
void OutOfMemory(Error& r, const char* need)
{
    if (need[0])
        zrOutOfMemory(&r, "out of memory: %s\n", need);
    else
        zrOutOfMemory(&r, "out of memory\n");
}
}  // namespace

void zrActionFailed(const char* other, Error* rec)
{
    Error& r = rec ? *rec : zrerr();
    char need[sizeof tlNeed];
    std::memcpy(need, tlNeed, sizeof need);
    tlNeed[0] = 0;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // bad_array_new_length among them: a size too large to allocate.
        OutOfMemory(r, need);
    } catch (const std::length_error&) {
        // A container asked for more than it can ever hold.
        OutOfMemory(r, need);
    } catch (const zrTaskErr& e) {
        r.set(ZRERR_GENERAL, "%s", e.getMsg());
    } catch (const zrExceptionError& e) {
        r.set(ZRERR_GENERAL, "%s\n", e.GetMessage() ? e.GetMessage() : "");
    } catch (...) {
        r.set(ZRERR_GENERAL, "%s", other && *other ? other : "unknown error");
    }
}
