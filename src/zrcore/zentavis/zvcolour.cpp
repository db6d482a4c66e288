/*
 * Builds the table of colour schemes once and works out colours by mixing two neighbours channel
 * by channel. Table() holds the schemes in a static array filled through Make and SetName, and
 * zvGetMapScheme hands out references into it, so a change made through one reference is seen by
 * later callers. GetColour reads a scheme's points to place a position on the path, while
 * weightColour mixes two given colours and needs no scheme.
 */
#include "zrcore/zentavis/zvcolour.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

void zvMapScheme::SetName(const char* text)
{
    // strncpy writes no terminating zero when the text fills the whole count, so the next line
    // sets the last byte itself.
    std::strncpy(name, text ? text : "", ZV_SCHEME_NAME_MAX);
    name[ZV_SCHEME_NAME_MAX] = 0;
}

namespace {

struct Point {
    float f;
    int r, g, b;
};

// The list must hold at most eight points, in rising order of f, because GetColour searches the
// positions from the front.
zvMapScheme Make(const char* name, float distortion, std::initializer_list<Point> pts, bool yellowTail = false)
{
    zvMapScheme s{};
    s.SetName(name);
    s.distortion = distortion;
    s.npoints = int(pts.size());
    int i = 0;
    for (const Point& p : pts) {
        s.fvalue[i] = p.f;
        s.colour[i] = zvColour(static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                               static_cast<unsigned char>(p.b));
        ++i;
    }
    // npoints stays 3 here, so GetColour reads this fourth point only after the count has been
    // raised.
    if (yellowTail) {  // the stored fourth point of the three-point yellow schemes
        s.fvalue[3] = 1;
        s.colour[3] = zvColour(255, 255, 0);
    }
    return s;
}

// The array is built on the first call. The order of its entries is the numbering that
// zvGetMapScheme uses.
zvMapScheme* Table()
{
    static zvMapScheme table[14] = {
        Make("Thermal", 1, {{0, 0, 0, 0}, {0.375f, 255, 0, 0}, {0.75f, 255, 255, 0}, {1, 255, 255, 255}}),
        Make("Thermal-Negative", 1, {{0, 0, 0, 0}, {0.375f, 0, 0, 255}, {0.75f, 0, 255, 255}, {1, 255, 255, 255}}),
        Make("Thermal-Plus", 1,
             {{0, 0, 0, 128},
              {0.1f, 0, 0, 255},
              {0.2f, 0, 255, 255},
              {0.3f, 0, 255, 0},
              {0.4f, 128, 0, 128},
              {0.6f, 255, 0, 0},
              {0.8f, 255, 255, 0},
              {1, 255, 255, 255}}),
        Make("Yellow on Blue", 1, {{0, 0, 0, 255}, {0.5f, 0, 128, 0}, {1, 255, 255, 0}}, true),
        Make("Enhanced Yellow-Blue", 0.5f, {{0, 20, 40, 255}, {0.4f, 0, 255, 0}, {1, 255, 255, 0}}, true),
        Make("RGB", 1, {{0, 0, 0, 255}, {0.5f, 0, 255, 0}, {1, 255, 0, 0}}),
        Make("Spectrum", 1,
             {{0, 143, 0, 220},
              {0.1f, 0, 0, 255},
              {0.3f, 0, 244, 244},
              {0.5f, 0, 255, 0},
              {0.55f, 127, 255, 0},
              {0.75f, 255, 255, 0},
              {0.9f, 255, 0, 0},
              {1, 217, 0, 0}}),
        Make("Black on White", 1, {{0, 255, 255, 255}, {1, 0, 0, 0}}),
        Make("White on Black", 1, {{0, 0, 0, 0}, {1, 255, 255, 255}}),
        Make("Gouraud Shade", 0.5f, {{0, 0, 0, 121}, {0.3f, 78, 38, 196}, {1, 255, 255, 255}}),
        Make("Bipolar Thermal", 1,
             {{0, 255, 255, 255},
              {0.25f, 255, 255, 0},
              {0.4f, 255, 0, 0},
              {0.5f, 0, 0, 0},
              {0.59f, 0, 0, 255},
              {0.75f, 0, 255, 255},
              {1, 255, 255, 255}}),
        Make("Bipolar RThermal", 1,
             {{0, 0, 0, 0},
              {0.25f, 255, 0, 0},
              {0.4f, 255, 255, 0},
              {0.5f, 255, 255, 255},
              {0.6f, 0, 255, 255},
              {0.75f, 0, 0, 255},
              {1, 0, 0, 0}}),
        Make("User1", 0.5f, {{0, 0, 0, 121}, {0.3f, 78, 38, 196}, {1, 255, 255, 255}}),
        Make("User2", 1, {{0, 20, 40, 255}, {0.4f, 0, 255, 0}, {1, 255, 255, 0}}, true),
    };
    return table;
}

}  // namespace

zvMapScheme& zvGetMapScheme(int n)
{
    if (n < 0 || n > 13) n = 0;
    return Table()[n];
}

zvColour zvMapScheme::GetColour(float x)
{
    if (npoints > 8) npoints = 8;
    if (npoints < 2) return colour[0];
    // A distortion of 0.5 takes the square root, so x = 0.25 is looked up at 0.5 and the low end
    // of the path is passed through faster.
    if (distortion != 1) x = std::pow(std::fabs(x), std::fabs(distortion));
    int i = 0;
    // Finds i so that x lies between points i and i + 1. The step back to npoints - 2 keeps i + 1
    // a valid point when x is beyond the last one.
    if (x > fvalue[1]) {
        while (i < npoints - 1 && x > fvalue[i + 1]) ++i;
        if (i > npoints - 2) i = npoints - 2;
    }
    const float span = fvalue[i + 1] - fvalue[i];
    // Two points at the same position would divide by zero; e = 0 then picks the first. In "RGB",
    // x = 0.25 gives i = 0, e = 0.5 and the colour (0, 127, 127).
    const float e = span != 0 ? (x - fvalue[i]) / span : 0.0f;
    auto mix = [e](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>(int(a * (1 - double(e)) + b * double(e)) & 0xFF);
    };
    return zvColour(mix(colour[i].red, colour[i + 1].red), mix(colour[i].green, colour[i + 1].green),
                    mix(colour[i].blue, colour[i + 1].blue));
}

zvColour weightColour(zvColour a, zvColour b, double w)
{
    auto mix = [w](unsigned char p, unsigned char q) {
        return static_cast<unsigned char>(int(p * (1 - w) + q * w) & 0xFF);
    };
    return zvColour(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue));
}
