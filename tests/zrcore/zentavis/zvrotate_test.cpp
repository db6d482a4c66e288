// Rotation drags over a 3-D chart: a plain drag tilts by one radian per
// mean box extent, a shift drag spins by the angle swept about the centre,
// the new view angles are those of the rotation built, and the preview is
// the box outline turned by it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "zrcore/zentavis/zvrotate.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

void RotateTestBox(zvZentavisW& w)
{
    w.x1 = w.y1 = w.z1 = 0;
    w.x2 = w.y2 = w.z2 = 3000;  // mean extent 3000, centre (1500, 1500, 1500)
    w.aspect = 1;
}

TEST(ChartRotation, DragsBecomeTiltsAndSpinsAndTheAnglesFollow)
{
    const double pi = std::acos(-1.0);
    struct Case {
        const char* name;
        int anchor[2], pointer[2];
        bool shift;
        double tiltX, tiltY, spin;
        double angle1, angle2, angle3;  // from rest, the angles of the step itself
    } cases[] = {
        {"right by the mean extent", {1500, 1500}, {4500, 1500}, false, 0, -1, 0, 0, -1, 0},
        {"down by half of it", {1500, 1500}, {1500, 3000}, false, 0.5, 0, 0, 0.5, 0, 0},
        {"quarter turn with shift", {1600, 1500}, {1500, 1600}, true, 0, 0, -pi / 2, 0, 0, -pi / 2},
        {"no sweep with shift", {1600, 1500}, {1700, 1500}, true, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        zvZentavisW w;
        RotateTestBox(w);
        zvRotationState s;
        zvRotateDrag(s, nullptr, &w, c.anchor, c.pointer, c.shift, false);
        EXPECT_NEAR(s.tiltX, c.tiltX, 1e-12) << c.name;
        EXPECT_NEAR(s.tiltY, c.tiltY, 1e-12) << c.name;
        EXPECT_NEAR(s.spin, c.spin, 1e-12) << c.name;
        // fixed point of 1/2048 limits the recovered angles
        EXPECT_NEAR(s.angle1, c.angle1, 2e-3) << c.name;
        EXPECT_NEAR(s.angle2, c.angle2, 2e-3) << c.name;
        EXPECT_NEAR(s.angle3, c.angle3, 2e-3) << c.name;
        EXPECT_EQ(s.view[0], 1500);
        EXPECT_EQ(s.view[2], 1500);
    }
    // Two quarter turns about the viewing direction make a half turn.
    zvZentavisW w;
    RotateTestBox(w);
    zvRotationState s;
    const int a[2] = {1600, 1500}, b[2] = {1500, 1600};
    zvRotateDrag(s, nullptr, &w, a, b, true, false);
    zvRotateDrag(s, nullptr, &w, a, b, true, false);
    EXPECT_NEAR(std::fabs(s.angle3), pi, 2e-3);
    EXPECT_NEAR(s.angle1, 0, 2e-3);
}

// A dark pixel within one pixel of (x, y).
bool RotateTestDarkNear(const wxImage& img, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.GetRed(x + dx, y + dy) < 128) return true;
    return false;
}

TEST(ChartRotation, ThePreviewIsTheBoxOutlineTurnedByTheDrag)
{
    // a cube 1000 ... 3000 about (2000, 2000, 2000), drawn at 1/10 scale
    zvZentavisW w;
    w.x1 = w.y1 = w.z1 = 1000;
    w.x2 = w.y2 = w.z2 = 3000;
    w.aspect = 1;
    struct Case {
        const char* name;
        int anchor[2], pointer[2];
        bool shift;
        int dark[4][2];  // pixels on the outline
        int white[2][2];
    } cases[] = {
        // no drag: the front and back faces are one square 100 ... 300
        {"at rest",
         {2000, 2000},
         {2000, 2000},
         false,
         {{200, 100}, {100, 200}, {300, 200}, {200, 300}},
         {{200, 200}, {150, 150}}},
        // an eighth turn about the viewing direction: a diamond whose
        // vertices lie 1000 sqrt(2) world units from the centre
        {"eighth turn",
         {2100, 2000},
         {2100, 2100},
         true,
         {{59, 200}, {341, 200}, {200, 59}, {200, 341}},
         {{100, 100}, {200, 200}}},
    };
    for (const Case& c : cases) {
        zvRotationState s;
        wxBitmap bmp(400, 400, 24);
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetUserScale(0.1, 0.1);
        dc.SetPen(wxPen(*wxBLACK, 20));  // two pixels wide at this scale
        zvRotateDrag(s, nullptr, &w, c.anchor, c.pointer, c.shift, false);
        zvRotateDrag(s, &dc, &w, c.anchor, c.pointer, c.shift, true);
        dc.SelectObject(wxNullBitmap);
        const wxImage img = bmp.ConvertToImage();
        for (const auto& p : c.dark)
            EXPECT_TRUE(RotateTestDarkNear(img, p[0], p[1])) << c.name << " " << p[0] << "," << p[1];
        for (const auto& p : c.white)
            EXPECT_TRUE(zvtest::IsWhite(img, p[0], p[1])) << c.name << " " << p[0] << "," << p[1];
    }
}

}  // namespace
