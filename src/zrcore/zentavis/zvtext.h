// Stroke-font text of the charts: the process-wide text state (current
// font, scale and rotation) and the functions that measure text or turn it
// into polylines.
//
// Markup: a backslash and a letter give a Greek letter (a..z lower case,
// A..Z capitals); any other character after a backslash is itself.  '^'
// starts a superscript, '_' a subscript, for the next character or for a
// "{...}" group; scripts are drawn at three quarters of the size, raised or
// lowered by half the capital height.
#ifndef ZRCORE_ZENTAVIS_ZVTEXT_H
#define ZRCORE_ZENTAVIS_ZVTEXT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

// One font of the table: its bytes in the stroke layout (16-byte header,
// int16 offsets, byte widths, 16-bit stroke words).
struct zvStrokeFont {
    const unsigned char* data;
    unsigned size;
};

struct zvTextState {
    int fontNo = -1;  // -1 none chosen yet, -2 a font failed its check (no text)
    int angle16 = 0, size = 0;
    int numerator = 1, denominator = 1;
    const unsigned char* font = nullptr;
    unsigned fontSize = 0;
    int xx = 0, xy = 0, yx = 0, yy = 0;
};

zvTextState& zvGetTextState();
// The font table entry n (0..3); a program may put other data in it, which
// the next font selection checks.
zvStrokeFont* zvGetStrokeFont(int n);

int zvTextWidth(const char* text, float divisor);
int zvTextHeight(const char* text);
void zvTextTransform(int& x, int& y);
RectT<double> zvGetTextBoundingRect(const char* text, const PointT<double>& origin, double angle, double height,
                                    double aspect, int alignH, int alignV, int font, int flags);
void zvGenerateTextPolylines(List<List<PointT<double>>*>& out, const char* text, const PointT<double>& origin,
                             double angle, double height, double aspect, int alignH, int alignV, int font, int flags);

ZRCORE_API_END
#endif
