/*
 * Packs a colour into an int as 0x00BBGGRR and back; alpha is dropped when packing and returns as
 * 255.
 */
#include "zrcore/materials/zrcolour.h"

ZRColour int_to_colour(int c)
{
    return ZRColour(static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>((c >> 8) & 0xFF),
                    static_cast<unsigned char>((c >> 16) & 0xFF), 255);
}

int colour_to_int(const ZRColour& c)
{
    return static_cast<int>(c.r) + (static_cast<int>(c.g) << 8) + (static_cast<int>(c.b) << 16);
}
