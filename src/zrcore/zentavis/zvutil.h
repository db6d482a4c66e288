// Small services of the charts: the 26 numbered colours, brush and colour
// conversion, index-range arrays, and where to put a window beside another.
#ifndef ZRCORE_ZENTAVIS_ZVUTIL_H
#define ZRCORE_ZENTAVIS_ZVUTIL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstdint>
#include <string>

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>

#include "zrcore/zentavis/zvcolour.h"

// Colour numbers outside 0..25 mean 1 (Black), as pen numbers do.
const char* zvGetColourString(int n);
uint32_t zvGetColourValue(int n, uint32_t& out);  // R + 256 G + 65536 B
wxColour zvToWxColour(const zvColour& c);
void zvSetBrushStyle(wxBrush& brush, const zvColour& c);

// Frees `array` (allocated over base..), then for ub > 0 allocates lb..ub and
// copies source[lb..ub] when a source is given.  Returns false (and leaves
// no array) for a range of more than 2^28 values.
bool zvCopyFloatRange(float*& array, const float* source, int& base, int lb, int ub);
void zvFreeFloatRange(float*& array, int base);
// The same for complex values; new elements are (0, 0) before the copy.
bool zvCopyComplexRange(std::complex<double>*& array, const std::complex<double>* source, int& base, int lb, int ub);
void zvFreeComplexRange(std::complex<double>*& array, int base);

// Whether `format` prints exactly one double: plain text with one e, E, f,
// F, g or G conversion (flags, a width and a precision of at most 100 each,
// no length modifier) and "%%" as the only other use of "%".  Anything else
// ("%s", "%n", two conversions, "%*f") could read or write memory it was
// never given, so an export keeps its previous format instead.
bool zvIsOneDoubleFormat(const char* format);

// Appends v printed with such a format, however long the text comes out
// (a precision of 100 prints a value of 1e300 in some 400 characters).
void zvAppendDouble(std::string& out, const char* format, double v);

class wxWindow;
// A one-line text box: the buffer's text is the default; an answer (not
// empty, not cancelled) is copied back cut to length - 1 characters and
// terminated, and gives 1; otherwise 0 and the buffer is left alone.
int zvInputBox(wxWindow* parent, const char* caption, const char* prompt, char* buffer, int length);

// A position for a window of `size` beside `rect` on a screen of
// screen.x x screen.y pixels.
wxPoint getSuggestedScreenPosition(const wxRect& rect, const wxSize& size, const wxSize& screen);
wxPoint getSuggestedScreenPosition(const wxRect& rect, const wxSize& size);

ZRCORE_API_END
#endif
