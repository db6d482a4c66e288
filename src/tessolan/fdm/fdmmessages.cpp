/*
 * Lets a long solve step the interface and stop on an abort, and turns the eigen drivers' numeric
 * failure codes into text. Scopes form a per-thread stack: the constructor pushes, the destructor
 * pops, and CheckAbort steps the innermost one and hands back the code on the thread's error
 * record. The two report tables share just that record with the scopes, and they pick their
 * wording by code first and by detail second.
 */
#include "tessolan/fdm/fdmmessages.h"

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"

namespace {
// Head of a list linked through the scopes' own previous pointers; it owns none of them. As it is
// thread_local, pushing and popping need no lock.
thread_local const fdmRunScope* tActiveScope = nullptr;
}

// previous takes the old head in the initialiser list, before the body overwrites it. With scope A
// active, building B stores A in B, and ending B makes A the head again.
fdmRunScope::fdmRunScope(fdmStepFn step_, void* context_) : step(step_), context(context_), previous(tActiveScope)
{
    tActiveScope = this;
}

// The old head is put back without a check that this scope is the innermost, so scopes must end in
// reverse order of construction and on the thread that built them.
fdmRunScope::~fdmRunScope() { tActiveScope = previous; }

const fdmRunScope* fdmRunScope::Active() { return tActiveScope; }

void fdmRunScope::Step() const
{
    // A null step function is allowed: nothing is stepped, but CheckAbort still returns the
    // record's code.
    if (step) step(context);
}

int CheckAbort()
{
    const fdmRunScope* s = tActiveScope;
    // Without a scope the result is 0 even when the record holds an error, so callers that must
    // stop on a pending error read zrerr() as well.
    if (!s) return 0;
    s->Step();
    // Read after the step, so that a code the step sets is returned by this same call.
    return int(zrerr());
}

int ReportFDMSolverError(int& code, int& detail)
{
    Error& e = zrerr();
    switch (code) {
        case 1:
            e.set("FDM Solver error 1 - no modes found\n");
            break;
        case 2:
            if (detail == -1) {
                zrOutOfMemory(&e, "FDM Solver error 2. Out of Memory\n");
                e.set("the eigensolver's work did not fit in the memory this process may use: "
                      "use a coarser grid, a smaller window or fewer modes\n");
            } else
                e.set("FDM Solver error 2. Contact Veltrane\n");
            break;
        case 3:
            if (detail == -1) {
                zrOutOfMemory(&e, "FDM Solver error 3. Problem is too big\n");
                e.set("the sparse factorisation did not fit in the memory this process may use: "
                      "use a coarser grid or a smaller window\n");
            } else
                e.set("FDM Solver error 3. Contact Veltrane\n");
            break;
        case 4:
            e.set("FDM Solver error 4. Try to vary (or leave blank)\n 'neff/beta scan range'or Contact Veltrane\n");
            break;
        case 5:
            // Detail -14 selects the accuracy advice; another value, say -9, is printed in the
            // parentheses instead.
            if (detail == -14)
                e.set(
                    "FDM Solver did not find any eigenvalues to sufficient accuracy.\n Please try to decrease the "
                    "tolerance ('errlim' in TESSOLAN application options) or vary resolution/number of modes\n");
            else
                e.set(
                    "FDM Solver error 5 (%d): Try to vary (or leave blank)\n 'neff/beta scan range'or Contact "
                    "Veltrane\n",
                    detail);
            break;
        case 6:
            e.set("FDM Solver error 6. Contact Veltrane\n");
            break;
        case 7:
            e.set("FDM Solver error 7. Contact Veltrane\n");
            break;
        default:
            break;
    }
    // Also reached for a code without a message, so the result does not tell whether one was set.
    return 1;
}

int ReportEigensolverError(int& code, int& detail)
{
    Error& e = zrerr();
    switch (code) {
        case 1:
            e.set("Eigensolver: error 1 - no modes found\n");
            break;
        case 2:
            if (detail == -1) {
                zrOutOfMemory(&e, "Eigensolver: error 2. Out of Memory\n");
                e.set("the eigensolver's work did not fit in the memory this process may use: "
                      "use a coarser grid, a smaller window or fewer modes\n");
            } else
                e.set("Eigensolver: error 2. Contact Veltrane\n");
            break;
        case 3:
            if (detail == -1) {
                zrOutOfMemory(&e, "FDM Solver error 3: Problem is too big\n");
                e.set("the sparse factorisation did not fit in the memory this process may use: "
                      "use a coarser grid or a smaller window\n");
            } else
                e.set("FDM Solver error 3. Contact Veltrane\n");
            break;
        case 4:
            e.set(
                "Eigensolver: error 4. Try to vary (or leave blank)\n 'neff/beta scan range'or increase the "
                "resolution\n");
            break;
        case 5:
            if (detail == -14)
                e.set(
                    "Eigenmode solver did not find any eigenvalues to sufficient accuracy. \n Please try to decrease "
                    "the "
                    "tolerance ('errlim' in TESSOLAN application options) or vary resolution/number of modes\n");
            else
                e.set(
                    "Eigensolver: error 5 (%d). Try to vary (or leave blank)\n 'neff/beta scan range'or Contact "
                    "Veltrane\n",
                    detail);
            break;
        case 6:
            e.set("Eigensolver: error 6. Contact Veltrane\n");
            break;
        case 7:
            e.set("Eigensolver: error 7. Contact Veltrane\n");
            break;
        case 8:
            // Here detail is the number of converged modes, not an error number as under code 5.
            e.set(
                "Eigensolver: only %d modes converged in solver to prescribed accuracy. Try to vary the tolerance in "
                "eigenmode finders or the grid resolution. \n",
                detail);
            break;
        default:
            break;
    }
    return 1;
}
