// The numbers at the ticks of a line chart's axes never overlap: over a
// table of data ranges, text sizes and window sizes, every tick number the
// chart writes is drawn alone (the same text record on its own) and its ink
// measured; no two numbers' ink boxes meet, and numbers side by side keep
// a few pixels apart.  The axes still carry numbers
// enough to read (at least two on each).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

bool TickIsNumber(const std::string& s)
{
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

struct TickBox {
    std::string text;
    wxRect ink;
};

// The ink of one text record of `chart`, drawn alone with the text style in
// force at it, on a picture of the chart's size.
wxRect TickInk(const zvZentavisW& chart, const std::vector<int>& style, const zvtest::Record& r, int width,
               int height)
{
    zvZentavisW alone;
    alone.aspect = chart.aspect;
    if (style.size() >= 4) alone.SetTextStyle(style[0], style[1] / 16.0f, float(style[2]), style[3]);
    alone.TextAlign(r.alignH, r.alignV);
    alone.OutTextXY(r.args[0], r.args[1], r.text.c_str());
    const wxImage img = zvtest::Play(alone, width, height);
    int x1 = width, y1 = height, x2 = -1, y2 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!zvtest::IsWhite(img, x, y)) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
            }
    return x2 < 0 ? wxRect() : wxRect(wxPoint(x1, y1), wxPoint(x2, y2));
}

class TickLabels : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (frame && zvIsLiveFrame(frame)) frame->Destroy();
        zvtest::Pump();
        zvErrorRaised = 0;
    }
    zvFrame* frame = nullptr;
};

TEST_F(TickLabels, NoTwoTickNumbersOfAChartOverlap)
{
    struct Case {
        double x0, x1, y0, y1;
        float textSize;
        int width, height;
    };
    const Case cases[] = {
        {0, 1e6, 0, 1, 18, 600, 450},          // a million samples: long numbers in exponent form
        {0, 1e6, -3e-7, 5e-7, 18, 600, 450},
        {-4, 4, 0, 1, 18, 600, 450},
        {1530, 1570, 1.4433, 1.4471, 18, 600, 450},  // wavelength against index: long fixed numbers
        {0, 0.00123, -1e5, 1e5, 18, 400, 300},
        {-123456, 987654, 0, 2.5e-9, 18, 400, 300},
        {-4, 4, 0, 1, 24, 600, 450},           // large text
        {0, 1e6, 0, 1, 24, 600, 450},
        {1530, 1570, 1.4433, 1.4471, 24, 400, 300},
        {0, 100, -1, 1, 30, 400, 300},
        {1.44413, 1.45097, 0, 1, 18, 300, 300},  // a fibre's index range on a narrow chart
        {1.44413, 1.45097, 0, 1, 18, 800, 300},
    };
    // Neighbours side by side keep a few columns of no ink between them.
    const int kClear = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x0 << ".." << c.x1 << ", y " << c.y0 << ".." << c.y1
                                          << ", text " << c.textSize << ", " << c.width << "x" << c.height);
        zvtest::Reset();
        frame = new zvFrame(nullptr, "tick labels", c.width, c.height, false);
        zvtest::Pump();
        zvCanvas* canvas = frame->GetCanvas();
        const int n = 201;
        auto* chart = new zvChartW(0, n - 1);
        std::vector<float> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[size_t(i)] = float(c.x0 + (c.x1 - c.x0) * i / (n - 1));
            y[size_t(i)] = float(c.y0 + (c.y1 - c.y0) * (i % 7) / 6.0);
        }
        chart->SetXData(x.data(), "x", 0);
        chart->SetYData(y.data(), "y", 0);
        chart->fontsize = c.textSize;
        frame->Insert(chart, true, 0);
        chart->Plot();
        zvtest::Pump();
        const RectT<int> area = canvas->GetArea();
        const int w = area.x2 - area.x1, h = area.y2 - area.y1;
        ASSERT_GT(w, 100);
        std::vector<TickBox> labels;
        std::vector<int> style;
        int alongX = 0, alongY = 0;
        for (const zvtest::Record& r : zvtest::Records(*chart->GetList())) {
            if (r.kind == 'Y') style = r.args;
            if (r.kind != '[' || !TickIsNumber(r.text)) continue;
            const wxRect ink = TickInk(*chart, style, r, w, h);
            if (ink.IsEmpty()) continue;
            labels.push_back({r.text, ink});
            // numbers under the plot are the x axis's
            if (ink.GetTop() > h * 0.6 && ink.GetLeft() > w * 0.1) ++alongX;
            else ++alongY;
        }
        EXPECT_GE(alongX, 2);
        EXPECT_GE(alongY, 2);
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(wxRect(labels[i].ink).Inflate(kClear, 0).Intersects(labels[j].ink))
                    << "\"" << labels[i].text << "\" and \"" << labels[j].text << "\" overlap or touch";
        frame->Destroy();
        frame = nullptr;
        zvtest::Pump();
    }
}

}  // namespace
