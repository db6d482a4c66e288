// Colour map schemes against an independent piecewise-linear lookup of
// their table (in single precision, as the schemes compute), and the level
// fills a widget records from a scheme.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

// The channels are ints so that the interpolation is not done in bytes.
struct SchemeRefPoint {
    float f;
    int r, g, b;
};
// pts runs upward in f from 0 to 1, with at least two points and no repeated f, since the lookup
// divides by the distance between neighbours. distortion is an exponent applied to x first; 1
// leaves x as it is.
struct SchemeRef {
    const char* name;
    float distortion;
    std::vector<SchemeRefPoint> pts;
};

// The order matters: entry n is compared with zvGetMapScheme(n), and other tests use the indexes
// directly.
const std::vector<SchemeRef>& SchemeRefTable()
{
    static const std::vector<SchemeRef> t = {
        {"Thermal", 1, {{0, 0, 0, 0}, {0.375f, 255, 0, 0}, {0.75f, 255, 255, 0}, {1, 255, 255, 255}}},
        {"Thermal-Negative", 1, {{0, 0, 0, 0}, {0.375f, 0, 0, 255}, {0.75f, 0, 255, 255}, {1, 255, 255, 255}}},
        {"Thermal-Plus",
         1,
         {{0, 0, 0, 128},
          {0.1f, 0, 0, 255},
          {0.2f, 0, 255, 255},
          {0.3f, 0, 255, 0},
          {0.4f, 128, 0, 128},
          {0.6f, 255, 0, 0},
          {0.8f, 255, 255, 0},
          {1, 255, 255, 255}}},
        {"Yellow on Blue", 1, {{0, 0, 0, 255}, {0.5f, 0, 128, 0}, {1, 255, 255, 0}}},
        {"Enhanced Yellow-Blue", 0.5f, {{0, 20, 40, 255}, {0.4f, 0, 255, 0}, {1, 255, 255, 0}}},
        {"RGB", 1, {{0, 0, 0, 255}, {0.5f, 0, 255, 0}, {1, 255, 0, 0}}},
        {"Spectrum",
         1,
         {{0, 143, 0, 220},
          {0.1f, 0, 0, 255},
          {0.3f, 0, 244, 244},
          {0.5f, 0, 255, 0},
          {0.55f, 127, 255, 0},
          {0.75f, 255, 255, 0},
          {0.9f, 255, 0, 0},
          {1, 217, 0, 0}}},
        {"Black on White", 1, {{0, 255, 255, 255}, {1, 0, 0, 0}}},
        {"White on Black", 1, {{0, 0, 0, 0}, {1, 255, 255, 255}}},
        {"Gouraud Shade", 0.5f, {{0, 0, 0, 121}, {0.3f, 78, 38, 196}, {1, 255, 255, 255}}},
        {"Bipolar Thermal",
         1,
         {{0, 255, 255, 255},
          {0.25f, 255, 255, 0},
          {0.4f, 255, 0, 0},
          {0.5f, 0, 0, 0},
          {0.59f, 0, 0, 255},
          {0.75f, 0, 255, 255},
          {1, 255, 255, 255}}},
        {"Bipolar RThermal",
         1,
         {{0, 0, 0, 0},
          {0.25f, 255, 0, 0},
          {0.4f, 255, 255, 0},
          {0.5f, 255, 255, 255},
          {0.6f, 0, 255, 255},
          {0.75f, 0, 0, 255},
          {1, 0, 0, 0}}},
        {"User1", 0.5f, {{0, 0, 0, 121}, {0.3f, 78, 38, 196}, {1, 255, 255, 255}}},
        {"User2", 1, {{0, 20, 40, 255}, {0.4f, 0, 255, 0}, {1, 255, 255, 0}}},
    };
    return t;
}

// The segment whose upper point is the first at or above x.
zvColour SchemeRefLookup(const SchemeRef& s, float x)
{
    // With distortion 0.5 this is a square root, so x = 0.25 is looked up at 0.5.
    if (s.distortion != 1) x = std::pow(std::fabs(x), std::fabs(s.distortion));
    // The search stops at the last segment, so i + 1 stays a valid index even for x above 1. An x
    // exactly on a point belongs to the segment below it.
    size_t i = 0;
    while (i + 2 < s.pts.size() && x > s.pts[i + 1].f) ++i;
    const SchemeRefPoint &a = s.pts[i], &b = s.pts[i + 1];
    const float e = (x - a.f) / (b.f - a.f);
    // The cast cuts off the fraction instead of rounding: half-way between 0 and 255 is 127.5,
    // which gives 127.
    auto ch = [e](int p, int q) { return static_cast<unsigned char>(int(p * (1 - double(e)) + q * double(e))); };
    return zvColour(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b));
}

class ColourSchemes : public ::testing::Test {
protected:
    void SetUp() override { zvtest::Reset(); }
};

TEST_F(ColourSchemes, EveryBuiltInSchemeFollowsItsTable)
{
    const auto& t = SchemeRefTable();
    ASSERT_EQ(t.size(), 14u);
    for (int n = 0; n < 14; ++n) {
        zvMapScheme& s = zvGetMapScheme(n);
        EXPECT_STREQ(s.name, t[size_t(n)].name);
        // Steps of 0.005 from 0 to 1, both ends included. The assertion ends the test at the first
        // wrong colour, and its message names the scheme and x.
        for (int k = 0; k <= 200; ++k) {
            const float x = float(k) / 200;
            const zvColour got = s.GetColour(x), want = SchemeRefLookup(t[size_t(n)], x);
            ASSERT_TRUE(got.SameRGB(want)) << s.name << " at " << x << ": " << int(got.red) << "," << int(got.green)
                                           << "," << int(got.blue);
        }
        const auto& p = t[size_t(n)].pts;
        EXPECT_TRUE(s.GetColour(0).SameRGB(zvColour(p.front().r, p.front().g, p.front().b))) << s.name;
        EXPECT_TRUE(s.GetColour(1).SameRGB(zvColour(p.back().r, p.back().g, p.back().b))) << s.name;
    }
}

TEST_F(ColourSchemes, ChosenPointsAndNumbering)
{
    struct Case {
        int scheme;
        float x;
        zvColour want;
    };
    // In scheme 0, x = 0.5 is a third of the way from 0.375 to 0.75, so green is 255 / 3 = 85. In
    // scheme 4, 0.25 becomes 0.5, a sixth of the way from 0.4 to 1, so red is 42.5, cut to 42. The
    // numbers 14 and -1 lie outside the table and give scheme 0.
    const Case cases[] = {{0, 0.5f, zvColour(255, 85, 0)},
                          {8, 0.5f, zvColour(127, 127, 127)},
                          {4, 0.25f, zvColour(42, 255, 0)},
                          {14, 0.5f, zvColour(255, 85, 0)},
                          {-1, 0.5f, zvColour(255, 85, 0)}};
    for (const Case& c : cases) EXPECT_TRUE(zvGetMapScheme(c.scheme).GetColour(c.x).SameRGB(c.want)) << c.scheme;
    EXPECT_STREQ(zvGetMapScheme(14).name, "Thermal");
    EXPECT_STREQ(zvGetMapScheme(-1).name, "Thermal");
    EXPECT_TRUE(weightColour(zvColour(0, 0, 0), zvColour(255, 255, 255), 0.5).SameRGB(zvColour(127, 127, 127)));
}

TEST_F(ColourSchemes, APointCountAboveEightIsStoredBackAsEight)
{
    // s refers to the shared scheme itself, so it is saved by value and put back at the end;
    // otherwise later tests would see the changed point count.
    zvMapScheme& s = zvGetMapScheme(12);
    const zvMapScheme saved = s;
    s.npoints = 9;
    // The colour is not needed here: the call is what brings npoints down to 8.
    s.GetColour(0.5f);
    EXPECT_EQ(s.npoints, 8);
    s = saved;
}

TEST_F(ColourSchemes, LevelFillsTakeTheColourAtTheTopOfTheirBand)
{
    zvZentavisW w;
    w.nlevels = 4;
    // Only the records added by SetMapscheme are examined, whatever the list held before.
    const unsigned from = w.GetList()->end;
    w.SetMapscheme(3, -1);
    EXPECT_EQ(w.GetMapscheme(), 3);
    EXPECT_EQ(w.negscheme, -1);
    const auto recs = zvtest::Records(*w.GetList(), from);
    ASSERT_EQ(recs.size(), 4u);
    const SchemeRef& ref = SchemeRefTable()[3];
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(recs[size_t(k)].kind, '_');
        EXPECT_EQ(recs[size_t(k)].args[2], 6 + k);
        EXPECT_EQ(recs[size_t(k)].args[1], 100);
        const zvColour got(recs[size_t(k)].args[0]);
        // Band k takes the colour at (k + 1) / 4. For scheme 3, band 0 is looked up at 0.25,
        // half-way from blue to green, giving (0, 127, 127), and band 3 at 1 is pure red.
        EXPECT_TRUE(got.SameRGB(SchemeRefLookup(ref, float(k + 1) / 4))) << k;
    }
    // with a second scheme for negative values: fills 10 .. 13
    const unsigned from2 = w.GetList()->end;
    w.SetMapscheme(0, 8);
    const auto recs2 = zvtest::Records(*w.GetList(), from2);
    // Four fills for the first scheme come first, then four for the second. Record 5 is therefore
    // the second negative band, scheme 8 at 0.5, which is the grey 127.
    ASSERT_EQ(recs2.size(), 8u);
    EXPECT_EQ(recs2[4].args[2], 10);
    EXPECT_TRUE(zvColour(recs2[5].args[0]).SameRGB(zvColour(127, 127, 127)));
}

}  // namespace
