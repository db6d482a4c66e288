// The run machinery shared by the node's files: the instruction helpers,
// the module-wide run guard and the local methods.
#ifndef OSTRAKINE_OSRUN_H
#define OSTRAKINE_OSRUN_H

#include <string>

#include "ostrakine/ostrakinenode.h"

// Reads a leading index range " [ name = lo : hi ]" of an instruction text;
// false with the error set when lo > hi.  Without a range var is empty,
// lo 0 and hi -1; rest is the remainder without surrounding blanks.
bool osReadIndexRange(const std::string& text, std::string& var, int& lo, int& hi, std::string& rest);
// Runs an instruction text on the work node.
ZRCommandElt osExecuteCommandText(const std::string& text, ZRCommandElt& work);

// True while any optimisation runs: the methods' state is module-wide.
bool osAnyRunning();
// Sets the re-entry error when a run is going; true when refused.
bool osRefuseWhileRunning();
// The same for a change of the settings that the running node holds.
bool osRefuseParmsChange(const OptimiserParms* parms);

// The objective the local methods call: values 1..n, evaluation number.
typedef double (*osObjective)(const Vector<double>& x, int evalNumber, void* context);

// The downhill simplex from x with the initial steps; out: the loop count.
void SimplexOptimise(const Vector<double>& x, int n, const Vector<double>& step, double precision, int& evaluations,
                     osObjective objective, void* context);

#endif
