// The run machinery shared by the node's files: the instruction helpers,
// the module-wide run guard and the local methods.
#ifndef OSTRAKINE_OSRUN_H
#define OSTRAKINE_OSRUN_H

#include <complex>
#include <string>

#include "ostrakine/ostrakinenode.h"

// Reads a leading index range " [ name = lo : hi ]" of an instruction text;
// false with the error set when lo > hi.  Without a range var is empty,
// lo 0 and hi -1; rest is the remainder without surrounding blanks.
bool osReadIndexRange(const std::string& text, std::string& var, int& lo, int& hi, std::string& rest);
// Runs an instruction text on the work node; unknown (when given) tells
// that the text names nothing the work node publishes.
ZRCommandElt osExecuteCommandText(const std::string& text, ZRCommandElt& work, bool* unknown = nullptr);
// An objective's preparation over the name space ns (which holds the
// independent variables; the rows' output variables are put in front) with
// the call's arguments, and its evaluation: the rows run on the work node
// whose name is source, then the objective expression.  A run and the
// objective dialog's Test both go through these two, so that Test finds
// what a run will.  Failures in the error record.
bool osPrepareObjective(ObjFunc& f, List<ZRParameterC>& ns, const List<ZRString>& args);
std::complex<double> osRunObjective(ObjFunc& f, ZRCommandElt& work, Vector<std::complex<double>>& s,
                                    const char* source);

// True while any optimisation runs: the methods' state is module-wide.
bool osAnyRunning();
// Sets the re-entry error when a run is going; true when refused.
bool osRefuseWhileRunning();
// The same for a change of the settings that the running node holds.
bool osRefuseParmsChange(const OptimiserParms* parms);

// Why the method of the last run ended on its own terms (converged, no box
// left ...), noted by the method for the run's closing message; cleared
// when a run starts.
void osNoteStop(const std::string& why);
const std::string& osStopNote();

// The objective the local methods call: values 1..n, evaluation number.
typedef double (*osObjective)(const Vector<double>& x, int evalNumber, void* context);

// The local methods' objective adapter: numbers the evaluations of one
// local run from 1 and, once budget evaluations are made, stops the method
// with the internal code 1000 (cleared by the dispatcher: no failure).
void osStartLocal(osObjective objective, void* context, int n, int budget);
double osLocalObjective(const Vector<double>& x);
int osLocalCount();

// The downhill simplex from x with the initial steps; out: the loop count.
void SimplexOptimise(const Vector<double>& x, int n, const Vector<double>& step, double precision, int& evaluations,
                     osObjective objective, void* context);

// Powell's direction set from x (moved to the last point reached) with the
// initial steps, at most budget evaluations; out: the iteration number and
// the last minimum value.
void PowellOptimise(Vector<double>& x, int n, const Vector<double>& step, double precision, int budget,
                    int& iterations, double& value, osObjective objective, void* context);

// What the quasi-Newton callbacks share: the node, the sub-objective values
// of the last value evaluation and whether the work node holds its point.
struct QNContext {
    OptimiserNode* node = nullptr;
    Vector<std::complex<double>> subobjvals;
    bool fresh = false;
};
typedef double (*osQNValue)(const Vector<double>& x, int evalNumber, QNContext& context);
typedef void (*osQNGradient)(double f, int n, const Vector<double>& x, Vector<double>& g, int evalNumber,
                             QNContext& context);
double EvaluateObjectiveQN(const Vector<double>& x, int evalNumber, QNContext& context);
void BFGSOpt_dobjfunc(double f, int n, const Vector<double>& x, Vector<double>& g, int evalNumber,
                      QNContext& context);
void BFGSOpt_analytic_dobjfunc(double f, int n, const Vector<double>& x, Vector<double>& g, int evalNumber,
                               QNContext& context);

// Bound-constrained L-BFGS-B from x (moved to the last iterate) in
// [lower, upper]; pgtol is the precision.  Out: the requests made and the
// last value.
void QuasiNewtonOptimise(Vector<double>& x, const Vector<double>& lower, const Vector<double>& upper, int n,
                         double precision, int& evaluations, double& value, osQNValue valueFunction,
                         osQNGradient gradientFunction, QNContext& context);

// The global box-splitting search over [lower, upper]; the branch hook
// (may be null) receives every split.  Out: the best sample.
typedef void (*osBranchHook)(const OptBranchData& branch, void* context);
void ParetoOptimise(const Vector<double>& lower, const Vector<double>& upper, int n, double epsilon,
                    double precision, double minBoxSize, int maxEvaluations, Vector<double>& best,
                    double& bestValue, osObjective objective, osBranchHook branchHook, void* context);

#endif
