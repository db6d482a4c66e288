// The stack a reader gets when the program runs it: a command runs on the
// main thread, whose stack is the system's default 8 MB, below the frames
// of the window toolkit's event loop.  A test of a recursive reader runs it
// at its depth bound on a thread of this size, so that a bound too large
// for the program's stack fails the test rather than a user's session.
#ifndef TESTS_ZRCORE_PROGRAM_STACK_H
#define TESTS_ZRCORE_PROGRAM_STACK_H

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace zrtest {

// 6 MB of the 8 leave room for the event loop above the command.  A
// sanitizer build's frames are several times larger: its tests run under
// a 64 MB stack limit, and its readers get 48 MB of it.
inline size_t ProgramStackBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return size_t(48) << 20;
#else
    return size_t(6) << 20;
#endif
}

// Runs work on a thread with the program's stack and waits for it; false
// when the thread could not be started.  The work's error record is the
// thread's own: read it inside work.
inline bool OnProgramStack(const std::function<void()>& work)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, ProgramStackBytes());
    pthread_t t;
    std::function<void()> job = work;
    const int rc = pthread_create(
        &t, &attr,
        [](void* p) -> void* {
            (*static_cast<std::function<void()>*>(p))();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    pthread_join(t, nullptr);
    return true;
}

}  // namespace zrtest

#endif
