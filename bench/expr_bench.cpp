// Formulas are compiled once and evaluated in the solvers' inner loops:
// the evaluation of a 20-operator formula should stay well under 200 ns.
#include <benchmark/benchmark.h>

#include <complex>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrexpr.h"

#include "gbenchcase.h"

namespace {

// 20 binary operators over four parameters and numbers.
const char* kFormula = "a*x*x+b*x-c/(1+x)+(a-b)*(c+x)-x/7+a*b-c*2+x*3-b+1";

template <class E>
void Prepare(E& e)
{
    for (const char* n : {"a", "b", "c", "x"}) e.DeclareParam(n, "", 0, -1);
    // Parameters are addressed from 1 in the order declared above, so e[4] is x; reordering the
    // names would give the values to the wrong ones.
    e[1].values[0] = 1.5;
    e[2].values[0] = -0.5;
    e[3].values[0] = 2.0;
    e[4].values[0] = 0.25;
    e.setExpression(kFormula);
    Error err;
    e.Compile(err);
}

void BM_EvaluateReal(benchmark::State& state)
{
    ZRExpressionR e;
    Prepare(e);
    Error err;
    double* x = e[4].values;
    double sum = 0;
    for (auto _ : state) {
        // A new x on each pass keeps the input from being constant; over 10000000 passes it drifts
        // only from 0.25 to about 0.26, so 1+x stays far from zero.
        x[0] += 1e-9;
        sum += e.Evaluate(err);
    }
    // Using the sum keeps the compiler from dropping the evaluations.
    benchmark::DoNotOptimize(sum);
    if (static_cast<int>(err) != 0) state.SkipWithError(err.chars());
}
BENCHMARK(BM_EvaluateReal)->Iterations(benchcase::Pick(10000000, 1));

void BM_EvaluateComplex(benchmark::State& state)
{
    ZRExpressionC e;
    Prepare(e);
    Error err;
    std::complex<double>* x = e[4].values;
    std::complex<double> sum = 0;
    for (auto _ : state) {
        // The step is real, so only the real part of x moves.
        x[0] += 1e-9;
        sum += e.Evaluate(err);
    }
    benchmark::DoNotOptimize(sum);
    if (static_cast<int>(err) != 0) state.SkipWithError(err.chars());
}
BENCHMARK(BM_EvaluateComplex)->Iterations(benchcase::Pick(10000000, 1));

void BM_CompileReal(benchmark::State& state)
{
    ZRExpressionR e;
    Prepare(e);
    Error err;
    for (auto _ : state) {
        // Reset is timed together with Compile; the first compilation, in Prepare, is not.
        e.Reset();
        e.Compile(err);
    }
}
BENCHMARK(BM_CompileReal);

}  // namespace

ZR_BENCHMARK_MAIN("")
