// A mode profile's field plotted by the windows: as a colour map in a chart
// window of its own and as contours over a chart.  The field is a Gaussian,
// so the contours must lie on the circles where it takes the level values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "../gaussian_beam.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/windows/inspect/wgprofileplot.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

// Ex = exp(-(x^2 + y^2) / w^2) on an n by n grid over -half..half.
void PpGaussian(wgVMProfile& p, int n, double half, double w)
{
    FillGaussian(p, w, half, n);
    p.components = WG_CPT_EX;
    p.lambda = 1.55;
}

void PpPump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

TEST(ProfilePlots, ColourMapWindowOverTheProfileGrid)
{
    wgVMProfile p;
    PpGaussian(p, 20, 1.0, 0.5);
    auto* parent = new wxFrame(nullptr, wxID_ANY, "inspector");
    zrerr().reset();
    zvFrame* f = PlotMap(p, parent, WG_CPT_EX, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(f->GetParent(), parent);
    EXPECT_EQ(std::string(f->GetTitle().utf8_str()), "Mode Profile");
    auto* chart = dynamic_cast<zvArrayW*>(f->GetCanvas()->GetCurWidget());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->ixHi, 20);
    EXPECT_EQ(chart->iyHi, 20);
    EXPECT_FLOAT_EQ(chart->xData[0], -1.0f);
    EXPECT_FLOAT_EQ(chart->xData[20], 1.0f);
    EXPECT_FLOAT_EQ(chart->yData[10], 0.0f);
    EXPECT_FLOAT_EQ(chart->data[10][10], 1.0f) << "the peak at the centre";
    EXPECT_STREQ(chart->zTitle, "abs (E_x) [V/um]");
    EXPECT_STREQ(chart->xTitle, "x axis/\\mm");
    EXPECT_STREQ(chart->yTitle, "y axis/\\mm");
    EXPECT_GT(chart->GetList()->end, 0u) << "the map is drawn";
    {
        PpPump();
        const wxSize size = f->GetCanvas()->GetClientSize();
        wxBitmap bmp(std::max(size.x, 100), std::max(size.y, 100), 24);
        {
            wxMemoryDC dc(bmp);
            f->GetCanvas()->PaintAll(dc);
        }
        std::filesystem::create_directories(ZR_BINARY_DIR "/screenshots");
        EXPECT_TRUE(bmp.ConvertToImage().SaveFile(ZR_BINARY_DIR "/screenshots/mode_map.png", wxBITMAP_TYPE_PNG));
    }

    // A component the profile does not hold: the window stays empty and the
    // error stays pending for the caller.
    zvFrame* empty = PlotMap(p, parent, WG_CPT_HZ, "Hz");
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    EXPECT_EQ(std::string(empty->GetTitle().utf8_str()), "Hz");
    EXPECT_EQ(empty->GetCanvas()->GetCurWidget(), nullptr);
    parent->Destroy();
    PpPump();
}

TEST(ProfilePlots, ContoursLieOnTheLevelCirclesOfAGaussian)
{
    const double w = 1.0;
    wgVMProfile p;
    PpGaussian(p, 80, 2.0, w);
    zvp().conProp.contourlabelspace = 7;
    zvZentavisW chart;
    zrerr().reset();
    PlotContour(p, &chart, WG_CPT_EX, 4, true);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(zvp().conProp.contourlabelspace, 0);
    // Levels 0.25, 0.5 and 0.75 of the peak: radii w sqrt(ln(1/v)).
    std::vector<double> radii;
    for (double v : {0.25, 0.5, 0.75}) radii.push_back(w * std::sqrt(std::log(1 / v)));
    std::vector<int> hits(radii.size(), 0);
    // Every point the list moves or draws to; those near the box edges
    // belong to the axes and the box.
    const zvPrimData& list = *chart.GetList();
    std::vector<std::pair<int, int>> points;
    for (uint32_t at = 0; list.buffer && at + 12 <= list.end;) {
        int32_t len;
        std::memcpy(&len, list.buffer + at, 4);
        if (len < 12) break;
        const char kind = char(list.buffer[at + 4]);
        if (kind == 'Q' || kind == 'P') {
            int32_t xy[2];
            std::memcpy(xy, list.buffer + at + 8, 8);
            points.emplace_back(xy[0], xy[1]);
        }
        at += uint32_t(len);
    }
    int onCircles = 0, inside = 0;
    const double cell = 4.0 / 80;
    for (const auto& q : points) {
        // World units back to the user's (the inverse of CalcIX and CalcIY).
        const int c = chart.defaultCursor;
        const PointT<double> u((q.first - chart.xOffset[c]) / chart.xScale[c],
                               (q.second - chart.yOffset[c]) / chart.yScale[c]);
        if (std::fabs(u.x) > 1.9 || std::fabs(u.y) > 1.9) continue;  // the axes and the box
        ++inside;
        const double r = std::hypot(u.x, u.y);
        for (size_t k = 0; k < radii.size(); ++k)
            if (std::fabs(r - radii[k]) < cell) {
                ++hits[k];
                ++onCircles;
                break;
            }
    }
    ASSERT_GT(inside, 100);
    EXPECT_GE(onCircles, inside * 95 / 100) << "points off every level circle";
    for (size_t k = 0; k < radii.size(); ++k) EXPECT_GT(hits[k], 20) << "level " << k + 1;

    // Nothing is drawn when the grid cannot be made.
    zvZentavisW other;
    PlotContour(p, &other, WG_CPT_HZ, 4, true);
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    EXPECT_EQ(other.GetList()->end, 0u);
}

}  // namespace
