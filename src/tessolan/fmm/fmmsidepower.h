// The power a mode loses through the side walls of its guide: the lateral
// flux of the time-averaged Poynting vector across the wall, relative to
// the power the mode carries along the guide.  Written over the field-line
// records of both engine builds: a real engine stores components that are
// i times real numbers with their imaginary flag set.
#ifndef TESSOLAN_FMM_FMMSIDEPOWER_H
#define TESSOLAN_FMM_FMMSIDEPOWER_H

#include "tessolan/engines/wgcalcengine.h"

// int 1/2 Re(Ey Hz* - Ez Hy*) dy over the line's nseg + 1 points from y0 to
// y1 (the flux towards +x); the trapezoidal rule with Simpson's weights
// when nseg is even.
template <class T>
double FMMLineFluxX(const wgFieldLineData<T>& line, double y0, double y1, int nseg);

// int 1/2 Re(Ex Hy* - Ey Hx*) dy along the line (the flux along the guide).
template <class T>
double FMMLineFluxZ(const wgFieldLineData<T>& line, double y0, double y1, int nseg);

#endif
