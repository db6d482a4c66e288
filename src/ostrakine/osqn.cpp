// The bound-constrained quasi-Newton driver over L-BFGS-B 3.0: answers the
// library's requests for values and gradients until it stops.
#include <cfenv>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ostrakine/osrun.h"
#include "zrcore/base/zrerror.h"

extern "C" {
// L-BFGS-B 3.0's reverse-communication entry (gfortran: every argument by
// reference, the lengths of the two character arguments appended).
void setulb_(int* n, int* m, double* x, double* l, double* u, int* nbd, double* f, double* g, double* factr,
             double* pgtol, double* wa, int* iwa, char* task, int* iprint, char* csave, int* lsave, int* isave,
             double* dsave, size_t taskLength, size_t csaveLength);
}

namespace {

// The library's saved state between calls: one run at a time.
char gTask[60], gCsave[60];
int gLsave[4], gIsave[44], gIprint = 0;
double gDsave[29], gPgtol = 0;

void SetTask(const char* text)
{
    std::memset(gTask, ' ', sizeof gTask);
    std::memcpy(gTask, text, std::strlen(text));
}

}  // namespace

void QuasiNewtonOptimise(Vector<double>& x, const Vector<double>& lower, const Vector<double>& upper, int n,
                         double precision, int& evaluations, double& value, osQNValue valueFunction,
                         osQNGradient gradientFunction, QNContext& context)
{
    evaluations = 0;
    value = 0;
    if (n < 1 || x.size() != n || lower.size() != n || upper.size() != n) return;
    int m = 5;
    // The work vector of the linked version (3.0): 2mn + 5n + 11m^2 + 8m.
    std::vector<double> wa(size_t(2 * m * n + 5 * n + 11 * m * m + 8 * m));
    std::vector<int> iwa(size_t(3 * n)), nbd(size_t(n), 2);
    Vector<double> g(n);
    std::vector<double> l(lower.get_block(), lower.get_block() + n), u(upper.get_block(), upper.get_block() + n);
    double factr = 1.0e7, f = 0;
    gPgtol = precision;
    gIprint = 0;
    std::memset(gCsave, ' ', sizeof gCsave);
    std::memset(gLsave, 0, sizeof gLsave);
    std::memset(gIsave, 0, sizeof gIsave);
    std::memset(gDsave, 0, sizeof gDsave);
    // The run's opening empty message line.
    lprintf("\n");
    SetTask("START");
    int count = 0;
    for (;;) {
        // The library raises floating-point flags of its own (an overflow
        // at the start): they must not reach the project's calculations,
        // whose check points would report them as their own failure.
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        setulb_(&n, &m, x.get_block(), l.data(), u.data(), nbd.data(), &f, g.get_block(), &factr, &gPgtol, wa.data(),
                iwa.data(), gTask, &gIprint, gCsave, gLsave, gIsave, gDsave, sizeof gTask, sizeof gCsave);
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        if (std::strncmp(gTask, "FG", 2) == 0) {
            ++count;
            f = valueFunction(x, count, context);
            if (zrerr()) break;
            gradientFunction(f, n, x, g, count, context);
            if (zrerr()) break;
        } else if (std::strncmp(gTask, "NEW_X", 5) != 0) {
            // The library's own words for why it stopped.
            std::string text(gTask, sizeof gTask);
            text.erase(text.find_last_not_of(' ') + 1);
            osNoteStop("the quasi-Newton library stopped with \"" + text + "\"");
            // An input the library refuses (a lower bound above its upper
            // bound) ends the run before any evaluation: a failure, not a
            // result.
            if (std::strncmp(gTask, "ERROR", 5) == 0 && !zrerr())
                zrerr().set("the quasi-Newton method refused its input: %s\n", text.c_str());
            break;
        }
    }
    value = f;
    evaluations = count;
}
