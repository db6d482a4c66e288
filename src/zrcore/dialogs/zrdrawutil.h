// Small helpers for windows that draw: lighter and darker shades of a
// colour and a tolerant comparison, recolouring of blue template bitmaps,
// the markers drawn on the handles of selected objects, the Greek letter
// typed as a Latin one, the size of a multi-line text and a short English
// phrase for a remaining time.
#ifndef ZRCORE_DIALOGS_ZRDRAWUTIL_H
#define ZRCORE_DIALOGS_ZRDRAWUTIL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxDC;
class wxWindow;

// factor 1 leaves the colour as it is; a factor below 1 hands over to the
// other function with 1 / factor.  A factor of 0 or below, or NaN, returns
// the colour unchanged.
wxColour zrBrightenColour(const wxColour& colour, double factor);
wxColour zrDarkenColour(const wxColour& colour, double factor);
bool zrColoursMatch(const wxColour& a, const wxColour& b, int tolerance);

// A copy of a template drawn in blues, drawn in the target colour instead;
// masked pixels keep their mask.
wxBitmap zrChangeBlueBitmapColour(const wxBitmap& bitmap, const wxColour& colour);

// Markers centred on a point in device coordinates.
void zrDrawDeformHandle(wxDC* dc, const wxPoint& centre);
void zrDrawRotationCentre(wxDC* dc, const wxPoint& centre);
void zrDrawDisabledHandle(wxDC* dc, const wxPoint& centre);

// The code (Greek code page 1253) of the Greek letter for a Latin letter;
// J, Q, V and non-letters are returned unchanged.
char zrRomanToGreek(char ch);

// Size of a multi-line text in the window's font; a final line break adds
// no line, an empty line between two breaks counts as a space.
void zrGetTextExtent(wxWindow* window, const wxString& text, int& width, int& height);

// "2 hours 10 minutes", "1 minute 30 seconds", "less than 10 seconds"...
// Negative seconds count as 0.
wxString zrGetTimeRemainingDescription(int seconds);

ZRCORE_API_END
#endif
