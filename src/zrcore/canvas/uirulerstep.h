// The arithmetic of the canvas rulers: the major step for a range, the
// minor divisions of a step and the text of a major tick's number.
#ifndef ZRCORE_CANVAS_UIRULERSTEP_H
#define ZRCORE_CANVAS_UIRULERSTEP_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>

// A step of the series 1, 2, 5 times a power of ten giving between about
// 0.62 and 1.56 times `count` steps across `range`.
double uiRulerNiceStep(double range, double count);
// Minor intervals per major step (5 for a step beginning 1, 4 for 2, ...).
int uiRulerMinorDivisions(double step);
// The number shown at a major tick of value v on a ruler whose ticks run
// from first to last with the given major step (empty: no number).
std::string uiRulerNumber(double v, double first, double last, double major);

ZRCORE_API_END
#endif
