// The chart defaults dialog and the library's colour picker.
#ifndef ZRCORE_ZENTAVIS_ZVCONFIG_H
#define ZRCORE_ZENTAVIS_ZVCONFIG_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/zentavis/zvcolour.h"

class wxWindow;
class wxColourData;

// Runs the defaults dialog (starting the library first when needed).
void zvConfig(wxWindow* parent);
// Edits the colour's red, green and blue in the toolkit's colour dialog;
// true when the user confirmed.  The dialog's custom colours are kept for
// the next one.
bool zvColourEdit(wxWindow* parent, zvColour& colour);

// Which background the defaults dialog edits: 0 window, 1 graph.  Kept
// between openings of the dialog.
extern int zvSelectedBackground;

// The colour dialog runs through this function (a test answers instead of
// the user): it gets the dialog's data, may change them and returns true
// for OK.  Null restores the toolkit's dialog; returns the previous one.
typedef bool (*zvColourDialogFn)(wxWindow* parent, wxColourData& data);
zvColourDialogFn zvSetColourDialogSeam(zvColourDialogFn fn);

ZRCORE_API_END
#endif
