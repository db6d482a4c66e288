// The eigen drivers' callbacks: the abort poll that keeps the interface live
// and lets a kill stop a solve, and the two tables that turn the drivers'
// numeric failure codes into messages on the calling thread's error record.
//
// A solve registers how the interface is stepped with an fdmRunScope for the
// scope of its run; the registration is per thread and the previous one is
// restored when the scope ends, so solves on two threads never see each
// other's indicator and nothing dangles after a solve.
#ifndef TESSOLAN_FDM_FDMMESSAGES_H
#define TESSOLAN_FDM_FDMMESSAGES_H

// Lets the interface process its events; may set 503 on the thread's record.
using fdmStepFn = void (*)(void* context);

class fdmRunScope {
public:
    fdmRunScope(fdmStepFn step, void* context);
    ~fdmRunScope();
    fdmRunScope(const fdmRunScope&) = delete;
    fdmRunScope& operator=(const fdmRunScope&) = delete;

    // The innermost scope of the calling thread, or null.
    static const fdmRunScope* Active();
    void Step() const;

private:
    fdmStepFn step;
    void* context;
    const fdmRunScope* previous;
};

// Steps the active scope of the thread (if any) and returns the code of the
// thread's error record (0 without a scope: nothing is stepped then either).
int CheckAbort();

// Sets the message of the real driver's code (1..7) with its detail code;
// any other code sets nothing.  Always returns 1.
int ReportFDMSolverError(int& code, int& detail);
// The complex driver's table (codes 1..8).  Always returns 1.
int ReportEigensolverError(int& code, int& detail);

#endif  // TESSOLAN_FDM_FDMMESSAGES_H
