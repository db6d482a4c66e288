// Real and complex formula evaluation, side by side with a widely used
// formula library on the same texts and the same inputs (when it is
// installed).  Prints one line per formula: our time per evaluation, the
// peer's and the ratio (ours / peer; at most 1.0 is the goal for the real
// build).  A plain timed program: run it, read the figures.
#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrexpr.h"

#ifdef ZR_BENCH_HAVE_MUPARSER
#include <muParser.h>
#include "benchcase.h"
#endif

namespace {

struct Formula {
    const char* name;
    const char* ours;  // "**" is the power operator here
    const char* peer;  // the same formula in the peer's syntax ("^")
};

// The Sellmeier index of fused silica (wavelength L in micrometres) as a
// material file writes it; a 20-operator polynomial-like formula; one with
// the common elementary functions.
const Formula kFormulas[] = {
    {"silica Sellmeier",
     "sqrt(1+0.6961663*L**2/(L**2-0.0684043**2)+0.4079426*L**2/(L**2-0.1162414**2)+0.8974794*L**2/(L**2-9.896161**2))",
     "sqrt(1+0.6961663*L^2/(L^2-0.0684043^2)+0.4079426*L^2/(L^2-0.1162414^2)+0.8974794*L^2/(L^2-9.896161^2))"},
    {"21 operators", "a*L*L+b*L-c/(1+L)+(a-b)*(c+L)-L/7+a*b-c*2+L*3-b+1-a",
     "a*L*L+b*L-c/(1+L)+(a-b)*(c+L)-L/7+a*b-c*2+L*3-b+1-a"},
    {"sqrt exp sin ln", "sqrt(a*L+b*b)+exp(-L/c)*sin(a*L)-ln(1+L*L)/b+cos(b*L)",
     "sqrt(a*L+b*b)+exp(-L/c)*sin(a*L)-ln(1+L*L)/b+cos(b*L)"},
};

const int kEvaluations = benchcase::Pick(2000000, 1000);
const int kRepeats = benchcase::Reps(7);

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Time of one run of f over kEvaluations inputs, in nanoseconds per call;
// sum keeps the work from being optimised away.
template <class F>
double OneRun(F& f, double& sum)
{
    const double t0 = Now();
    for (int i = 0; i < kEvaluations; ++i) sum += f(i);
    return (Now() - t0) / kEvaluations * 1e9;
}

// The best of several runs of each, taken in turn so that a busy moment of
// a shared machine weighs on both alike.
template <class F, class G>
void BestOfBoth(F f, G g, double& bestF, double& bestG, double& sum)
{
    bestF = bestG = 1e30;
    for (int r = 0; r < kRepeats; ++r) {
        bestF = std::min(bestF, OneRun(f, sum));
        bestG = std::min(bestG, OneRun(g, sum));
    }
}

template <class T>
struct Ours {
    ZRExpressionM<T> e;
    T* L;
    explicit Ours(const char* text)
    {
        for (const char* n : {"a", "b", "c", "L"}) e.DeclareParam(n, "", 0, -1);
        static_cast<T*>(e[1].values)[0] = 1.5;
        static_cast<T*>(e[2].values)[0] = -0.5;
        static_cast<T*>(e[3].values)[0] = 2.0;
        L = e[4].values;
        L[0] = 1.55;
        e.setExpression(text);
        Error err;
        e.Compile(err);
        if (static_cast<int>(err) != 0) std::printf("compile failed: %s", err.chars());
    }
};


}  // namespace

int main()
{
    std::printf("formula evaluation, ns per evaluation (best of %d x %d)\n", kRepeats, kEvaluations);
    double sink = 0;
    for (const Formula& f : kFormulas) {
        Ours<double> r(f.ours);
        Ours<std::complex<double>> c(f.ours);
        Error err;
        auto ourReal = [&](int i) {
            r.L[0] = 1.2 + 1e-7 * i;
            return r.e.Evaluate(err);
        };
        auto ourComplex = [&](int i) {
            c.L[0] = 1.2 + 1e-7 * i;
            return c.e.Evaluate(err).real();
        };
#ifdef ZR_BENCH_HAVE_MUPARSER
        mu::Parser p;
        double a = 1.5, b = -0.5, cc = 2.0, L = 1.55;
        p.DefineVar("a", &a);
        p.DefineVar("b", &b);
        p.DefineVar("c", &cc);
        p.DefineVar("L", &L);
        p.DefineFun("ln", static_cast<double (*)(double)>(std::log));
        p.SetExpr(f.peer);
        auto peerReal = [&](int i) {
            L = 1.2 + 1e-7 * i;
            return p.Eval();
        };
        double ours = 0, peer = 0, oursC = 0, unused = 0;
        BestOfBoth(ourReal, peerReal, ours, peer, sink);
        BestOfBoth(ourComplex, ourComplex, oursC, unused, sink);
        if (static_cast<int>(err) != 0) std::printf("evaluation failed: %s", err.chars());
        // The two must agree, or the comparison means nothing.
        L = 1.55;
        r.L[0] = 1.55;
        const double vOurs = r.e.Evaluate(err), vPeer = p.Eval();
        if (std::abs(vOurs - vPeer) > 1e-12 * std::max(1.0, std::abs(vPeer)))
            std::printf("  values differ: %.17g vs %.17g\n", vOurs, vPeer);
        std::printf("real    %-18s ours %7.1f ns  peer %7.1f ns  ratio %.2f\n", f.name, ours, peer, ours / peer);
        std::printf("complex %-18s ours %7.1f ns\n", f.name, oursC);
#else
        double ours = 0, oursC = 0;
        BestOfBoth(ourReal, ourComplex, ours, oursC, sink);
        if (static_cast<int>(err) != 0) std::printf("evaluation failed: %s", err.chars());
        std::printf("real    %-18s ours %7.1f ns  (peer not installed)\n", f.name, ours);
        std::printf("complex %-18s ours %7.1f ns\n", f.name, oursC);
#endif
    }
    std::printf("(checksum %g)\n", sink);
    return 0;
}
