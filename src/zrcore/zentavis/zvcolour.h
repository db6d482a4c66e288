// Chart colours and colour map schemes.  A zvColour is four bytes (red,
// green, blue and a transparent flag); its integer form packs red in the
// lowest byte.  A scheme is a piecewise-linear colour path of up to eight
// points; fourteen live for the whole run, 12 and 13 being the user's own.
#ifndef ZRCORE_ZENTAVIS_ZVCOLOUR_H
#define ZRCORE_ZENTAVIS_ZVCOLOUR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

struct zvColour {
    unsigned char red = 0, green = 0, blue = 0, flag = 0;
    zvColour() = default;
    zvColour(unsigned char r, unsigned char g, unsigned char b) : red(r), green(g), blue(b), flag(0) {}
    explicit zvColour(int packed)
        : red(static_cast<unsigned char>(packed & 0xFF)), green(static_cast<unsigned char>((packed >> 8) & 0xFF)),
          blue(static_cast<unsigned char>((packed >> 16) & 0xFF)),
          flag(static_cast<unsigned char>((unsigned(packed) >> 24) & 0xFF))
    {
    }
    operator int() const { return int(unsigned(red) | unsigned(green) << 8 | unsigned(blue) << 16 | unsigned(flag) << 24); }
    bool SameRGB(const zvColour& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

// Longest scheme name; the name field holds it and its terminating zero.
enum { ZV_SCHEME_NAME_MAX = 24 };

struct zvMapScheme {
    char name[ZV_SCHEME_NAME_MAX + 1];
    int npoints;
    float fvalue[8];
    float distortion;
    zvColour colour[8];
    // Copies at most ZV_SCHEME_NAME_MAX characters and terminates the field.
    void SetName(const char* text);
    // The colour at position x of the path (after the distortion); a point
    // count above 8 is stored back as 8, one below 2 gives the first colour.
    zvColour GetColour(float x);
    zvColour getColour(float x) { return GetColour(x); }
};

// Channel by channel a(1 - w) + b w, truncated; flag 0.
zvColour weightColour(zvColour a, zvColour b, double w);

// Schemes 0..13; any other number gives scheme 0.
zvMapScheme& zvGetMapScheme(int n);

ZRCORE_API_END
#endif
