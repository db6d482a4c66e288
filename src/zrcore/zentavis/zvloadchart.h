// Opening any chart file of the library in a window of its kind, chosen by
// the file's first word.
#ifndef ZRCORE_ZENTAVIS_ZVLOADCHART_H
#define ZRCORE_ZENTAVIS_ZVLOADCHART_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class wxWindow;
class zvFrame;

// Opens the chart file at `path` in a new window and plots it; the window
// (also one left empty after a refused file), or none when the file could
// not be read or is of no chart kind.  Every refusal goes to the error box.
zvFrame* zvLoadChart(wxWindow* parent, const char* path);

ZRCORE_API_END
#endif
