// A plain RGBA colour value and its packing into an int (0x00BBGGRR), the
// form in which colours are stored in settings and project files.
#ifndef ZRCORE_MATERIALS_ZRCOLOUR_H
#define ZRCORE_MATERIALS_ZRCOLOUR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

struct ZRColour {
    unsigned char r;
    unsigned char g;
    unsigned char b;
    unsigned char a;
    ZRColour() : r(0), g(0), b(0), a(255) {}
    ZRColour(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha = 255)
        : r(red), g(green), b(blue), a(alpha)
    {}
    unsigned char Red() const { return r; }
    unsigned char Green() const { return g; }
    unsigned char Blue() const { return b; }
    unsigned char Alpha() const { return a; }
};

// Red from bits 0-7, green from 8-15, blue from 16-23; always opaque.
ZRColour int_to_colour(int c);
// red + (green << 8) + (blue << 16); alpha is not stored.
int colour_to_int(const ZRColour& c);

ZRCORE_API_END
#endif
