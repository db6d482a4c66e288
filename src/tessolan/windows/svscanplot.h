// The plot list of the device scanner: which S-matrix element, output
// coefficient or power of every stored scan step is drawn, its label, and
// its value at one step.
#ifndef TESSOLAN_WINDOWS_SVSCANPLOT_H
#define TESSOLAN_WINDOWS_SVSCANPLOT_H

#include <memory>
#include <string>

#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrexpr.h"

class SVGenscanData;

// One plot-list entry.
class SVSmatCpt {
public:
    enum { LHS_INPUT = 0, RHS_INPUT = 1, DEVICE_INPUT = 2 };
    enum { NORM = 0, ABS, ARG, REAL, IMAG, TOTPOWER, EXPRESSION };

    SVSmatCpt() = default;
    SVSmatCpt(const SVSmatCpt& o);
    SVSmatCpt& operator=(const SVSmatCpt& o);

    int inputMode = 1;   // 1-based, ignored for device input
    int outputMode = 1;  // 1-based, ignored for TotPower and Expression
    int inputType = DEVICE_INPUT;
    int outputPos = 1;  // 0 LHS facet, 1 RHS facet
    // In the coefficients "a"; compiled with bounds checking, so an index
    // past the vector fails the step instead of reading past it.
    ZRExpressionC expression;
    int profile = NORM;

    // Same quantity (the equality the plot list keeps its entries unique by).
    bool Same(const SVSmatCpt& o) const;
};

// "input DEV - output RHS norm(mode[1])" and the like.
std::string SVSmatCptLabel(const SVSmatCpt& c);

// The entry's value at one step; false when the step does not have it
// (mode outside the stored vector or S matrix, an expression that fails).
bool SVSmatCptValue(SVSmatCpt& c, const SVGenscanData& step, float& value);

// The two entries an empty list starts with: device input, RHS output,
// output modes 1 and 2 of the given profile.
void SVScanAddDefaults(List<SVSmatCpt>& list, int profile);

// The process-wide texts of the plot dialog.
std::string& SVScanInputRange();
std::string& SVScanOutputRange();
std::string& SVScanExpression();

// What the dialog's Add does: appends an entry for every input mode of the
// input range text and output mode of the output range text (device input
// and expressions take the range 0..0) unless an equal entry is there.
// nLeft, nRight are the device's mode counts (0 when not known: ranges are
// then only clamped below at 1).  Refusals set the error and add nothing;
// returns the number of entries added.
int SVScanAddEntries(List<SVSmatCpt>& list, int inputType, int outputPos, int profile, int nLeft, int nRight,
                     bool lhsPowerAvailable, bool rhsPowerAvailable);

#endif
