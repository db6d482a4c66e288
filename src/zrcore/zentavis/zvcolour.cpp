#include "zrcore/zentavis/zvcolour.h"

#include <cstring>
#include <initializer_list>

void zvMapScheme::SetName(const char* text)
{
    std::strncpy(name, text ? text : "", ZV_SCHEME_NAME_MAX);
    name[ZV_SCHEME_NAME_MAX] = 0;
}

namespace {

struct Point {
    float f;
    int r, g, b;
};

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
    if (yellowTail) {  // the stored fourth point of the three-point yellow schemes
        s.fvalue[3] = 1;
        s.colour[3] = zvColour(255, 255, 0);
    }
    return s;
}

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
