// Array charts: colour map bands and pixels against an independent lookup
// of the scheme path, contour lines against the analytic lines and circles,
// the level cap, the widget's data, coordinates and display modes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

class ArrayMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

// A zero-filled array [xl..xh][yl..yh] with f(i, j).
template <class F>
float** MakeArray(int xl, int xh, int yl, int yh, F f)
{
    float** a = farray2D(xl, xh, yl, yh);
    for (int i = xl; i <= xh; ++i)
        for (int j = yl; j <= yh; ++j) a[i][j] = float(f(i, j));
    return a;
}

// The cell strips of a list: (column x1, x2, then runs y1, y2, fill).
struct CellRun {
    int x1, x2, y1, y2, fill;
};
std::vector<CellRun> StripRuns(zvZentavisW& w)
{
    std::vector<CellRun> out;
    for (const zvtest::Record& r : zvtest::Records(*w.GetList())) {
        if (r.kind != 'k') continue;
        const int n = r.args[2];
        for (int k = 0; k < n; ++k)
            out.push_back(CellRun{r.args[0], r.args[1], r.args[3 + 3 * k], r.args[4 + 3 * k], r.args[5 + 3 * k]});
    }
    return out;
}

// The polylines of a list in world units: each starts at a move.
std::vector<std::vector<PointT<int>>> Polylines(zvZentavisW& w, unsigned from = 0)
{
    std::vector<std::vector<PointT<int>>> out;
    for (const zvtest::Record& r : zvtest::Records(*w.GetList(), from)) {
        if (r.kind == 'P') out.push_back({PointT<int>(r.args[0], r.args[1])});
        if (r.kind == 'Q' && !out.empty()) out.back().push_back(PointT<int>(r.args[0], r.args[1]));
    }
    std::vector<std::vector<PointT<int>>> lines;
    for (auto& l : out)
        if (l.size() >= 2) lines.push_back(l);
    return lines;
}

// An open 2-D plot over x 0..xmax, y 0..ymax whose axes set the scales only.
void OpenPlot(zvZentavisW& w, double xlo, double xhi, double ylo, double yhi)
{
    w.SetDefaultCursor(1);
    w.OpenGraph(0);
    w.SetXAxis(xlo, xhi, 0, "", 0x20, 1);
    w.SetYAxis(ylo, yhi, 0, "", 0x20, 1);
}

double UserX(const zvZentavisW& w, int dx) { return (dx - w.xOffset[1]) / w.xScale[1]; }
double UserY(const zvZentavisW& w, int dy) { return (dy - w.yOffset[1]) / w.yScale[1]; }

// An independent reading of a scheme path: linear between its points.
zvColour PathColour(const zvMapScheme& s, double x)
{
    for (int k = 1; k < s.npoints; ++k)
        if (x <= s.fvalue[k]) {
            const double t = (x - s.fvalue[k - 1]) / (s.fvalue[k] - s.fvalue[k - 1]);
            auto mix = [t](int a, int b) { return static_cast<unsigned char>(a + t * (b - a)); };
            return zvColour(mix(s.colour[k - 1].red, s.colour[k].red), mix(s.colour[k - 1].green, s.colour[k].green),
                            mix(s.colour[k - 1].blue, s.colour[k].blue));
        }
    return s.colour[s.npoints - 1];
}

int SchemeNumber(const char* name)
{
    for (int n = 0; n < 14; ++n)
        if (std::strcmp(zvGetMapScheme(n).name, name) == 0) return n;
    return -1;
}

TEST_F(ArrayMaps, BandsOfTenLevelsAndTheSecondSchemeForNegativeValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float v;
        int fill;
    };
    // limits 0 .. 1 from the data (0 and 1 are in it)
    const Case cases[] = {{0, 6}, {1, 15}, {0.05f, 6}, {0.95f, 15}, {nan, 15}, {0.5f, 11}};
    const int n = int(sizeof cases / sizeof cases[0]);
    float** a = MakeArray(0, n - 1, 0, 1, [&](int i, int) { return cases[i].v; });
    zvZentavisW w;
    OpenPlot(w, 0, n - 1, 0, 1);
    w.ColourMap(a, nullptr, nullptr, 0, n - 1, 0, 1, 10, true);
    std::vector<CellRun> runs = StripRuns(w);
    ASSERT_EQ(int(runs.size()), n);  // the two cells of a column are one run
    for (int i = 0; i < n; ++i) EXPECT_EQ(runs[size_t(i)].fill, cases[i].fill) << "value " << cases[i].v;

    // a second scheme: -0.5 on fixed limits 0 .. 1 takes fill 6 + 10 + 5
    zvZentavisW neg;
    OpenPlot(neg, 0, 2, 0, 1);
    neg.axis[2].min = 0;
    neg.axis[2].max = 1;
    neg.axis[2].style = 0;
    neg.axis[2].defined = 1;
    neg.SetMapscheme(0, 1);
    float** b = MakeArray(0, 2, 0, 1, [](int i, int) { return i == 0 ? -0.5 : (i == 1 ? 0.25 : -2.0); });
    neg.ColourMap(b, nullptr, nullptr, 0, 2, 0, 1, 10, true);
    runs = StripRuns(neg);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].fill, 6 + 10 + 5);
    EXPECT_EQ(runs[1].fill, 6 + 2);
    EXPECT_EQ(runs[2].fill, 6 + 10 + 9);
    free_farray2D(a, 0, n - 1, 0, 1);
    free_farray2D(b, 0, 2, 0, 1);
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ArrayMaps, LevelCountsOutsideTheFillTableAreClamped)
{
    // 0 levels would give band -1, 100000 fills far past the table's 517.
    for (int levels : {0, -3, 100000, 256, 257}) {
        SCOPED_TRACE(levels);
        float** a = MakeArray(0, 40, 0, 1, [](int i, int) { return i / 40.0; });
        zvZentavisW w;
        OpenPlot(w, 0, 40, 0, 1);
        w.ColourMap(a, nullptr, nullptr, 0, 40, 0, 1, levels, true);
        const int expected = levels < 1 ? 1 : (levels > 256 ? 256 : levels);
        EXPECT_EQ(w.nlevels, expected);
        for (const CellRun& r : StripRuns(w)) {
            EXPECT_GE(r.fill, 6);
            EXPECT_LT(r.fill, 6 + expected);
        }
        free_farray2D(a, 0, 40, 0, 1);
    }
    EXPECT_TRUE(zvtest::Boxes().empty());  // no "brushIdx is out of range"
}

TEST_F(ArrayMaps, ThermalMapPixelsMatchTheSchemePathAtEveryCellCentre)
{
    const int thermal = SchemeNumber("Thermal");
    ASSERT_GE(thermal, 0);
    float** a = MakeArray(0, 99, 0, 99, [](int i, int) { return i / 99.0; });
    zvArrayW w;
    w.SetData(a, 0, 99, 0, 99);
    w.SetXData(0, 99, "x");
    w.SetYData(0, 99, "y");
    w.GetCfg()->colMapProp.fillSchemeIdx = thermal;
    w.GetCfg()->colMapProp.nlevels = 10;
    w.CmPlot(1, 2, true);
    const int W = 1000, H = 750;
    const wxImage img = zvtest::Play(w, W, H);
    int checked = 0, wrong = 0;
    for (int i = 0; i < 99; ++i)
        for (int j = 0; j < 99; j += 7) {
            // the cell's value: the mean of its corners as the array holds them (floats)
            const double v = (double(a[i][j]) + a[i + 1][j]) / 2;
            const int band = std::min(9, int(10 * v));
            const zvColour want = PathColour(zvGetMapScheme(thermal), (band + 1) / 10.0);
            const double cx = w.CalcIX(i + 0.5, 1), cy = w.CalcIY(j + 0.5, 1);
            const int px = int(cx * W / 8000.0), py = int(cy * H / 6000.0);
            ++checked;
            if (std::abs(img.GetRed(px, py) - want.red) > 1 || std::abs(img.GetGreen(px, py) - want.green) > 1 ||
                std::abs(img.GetBlue(px, py) - want.blue) > 1)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "of " << checked;
    free_farray2D(a, 0, 99, 0, 99);
}

TEST_F(ArrayMaps, ContoursOfAPlaneAreTheTenStraightLines)
{
    float x[11], y[6];
    for (int i = 0; i <= 10; ++i) x[i] = float(i + 0.25);
    for (int j = 0; j <= 5; ++j) y[j] = float(j);
    float** a = MakeArray(0, 10, 0, 5, [&](int i, int) { return x[i]; });
    zvZentavisW w;
    OpenPlot(w, 0, 11, 0, 5);
    const unsigned from = w.GetList()->end;
    w.Contour(a, x, y, 0, 10, 0, 5, 1.0);
    const auto lines = Polylines(w, from);
    ASSERT_EQ(lines.size(), 10u);
    std::vector<int> seen(11, 0);
    for (const auto& l : lines) {
        const double lx = UserX(w, l[0].x);
        const int k = int(std::lround(lx));
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 10);
        ++seen[size_t(k)];
        double ylo = 1e9, yhi = -1e9;
        for (const PointT<int>& p : l) {
            // world units are integers: a tolerance of one unit in user terms
            EXPECT_NEAR(UserX(w, p.x), k, 1.0 / w.xScale[1] + 1e-5);
            ylo = std::min(ylo, UserY(w, p.y));
            yhi = std::max(yhi, UserY(w, p.y));
        }
        EXPECT_NEAR(ylo, 0, 0.01);
        EXPECT_NEAR(yhi, 5, 0.01);
    }
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(seen[size_t(k)], 1) << k;
    free_farray2D(a, 0, 10, 0, 5);
}

TEST_F(ArrayMaps, ContoursOfAParaboloidAreClosedCirclesOfTheRightRadius)
{
    const int n = 40;
    std::vector<float> c(n);
    for (int k = 0; k < n; ++k) c[size_t(k)] = float(-0.975 + 0.05 * k);
    float** a = MakeArray(0, n - 1, 0, n - 1, [&](int i, int j) {
        return double(c[size_t(i)]) * c[size_t(i)] + double(c[size_t(j)]) * c[size_t(j)];
    });
    // Large world scale: a square plot of 4000 units over 2 user units.
    zvZentavisW w;
    w.SetDefaultCursor(1);
    w.SetBorders(2000, 2000, 1000, 1000);
    OpenPlot(w, -1, 1, -1, 1);
    const unsigned from = w.GetList()->end;
    w.Contour(a, c.data(), c.data(), 0, n - 1, 0, n - 1, 0.3);
    const auto lines = Polylines(w, from);
    const double unit = std::max(1.0 / std::fabs(w.xScale[1]), 1.0 / std::fabs(w.yScale[1]));
    for (double level : {0.3, 0.6, 0.9}) {
        SCOPED_TRACE(level);
        int found = 0;
        for (const auto& l : lines) {
            const double r0 = std::hypot(UserX(w, l[0].x), UserY(w, l[0].y));
            if (std::fabs(r0 - std::sqrt(level)) > 0.01) continue;
            ++found;
            EXPECT_EQ(l.front().x, l.back().x);  // closed
            EXPECT_EQ(l.front().y, l.back().y);
            EXPECT_GT(l.size(), 20u);
            for (const PointT<int>& p : l)
                EXPECT_NEAR(std::hypot(UserX(w, p.x), UserY(w, p.y)), std::sqrt(level), 0.002 + unit);
        }
        EXPECT_EQ(found, 1);
    }
    free_farray2D(a, 0, n - 1, 0, n - 1);
}

TEST_F(ArrayMaps, NarrowGridsTraceFromTheBordersAndTinyIntervalsAreCapped)
{
    // 2 x n: a line across the two columns from the lower border to the upper
    float x[2] = {0, 1}, y[6] = {0, 1, 2, 3, 4, 5};
    float** a = MakeArray(0, 1, 0, 5, [](int i, int j) { return i + 0.1 * j; });
    zvZentavisW w;
    OpenPlot(w, 0, 1, 0, 5);
    unsigned from = w.GetList()->end;
    w.Contour(a, x, y, 0, 1, 0, 5, 0.25);
    const auto lines = Polylines(w, from);
    // f = x + 0.1 y is linear: the levels 0.25 .. 1.25 are exact segments
    ASSERT_EQ(lines.size(), 5u);
    for (size_t k = 0; k < lines.size(); ++k) {
        const double level = 0.25 * double(k + 1);
        for (const PointT<int>& p : lines[k])
            EXPECT_NEAR(UserX(w, p.x) + 0.1 * UserY(w, p.y), level, 2.0 / w.xScale[1] + 0.2 / std::fabs(w.yScale[1]));
    }

    // 1e-9 on 0 .. 1 returns at once with at most 400 levels
    float** b = MakeArray(0, 3, 0, 3, [](int i, int) { return i / 3.0; });
    zvZentavisW v;
    OpenPlot(v, 0, 3, 0, 3);
    from = v.GetList()->end;
    v.Contour(b, nullptr, nullptr, 0, 3, 0, 3, 1e-9);
    const auto capped = Polylines(v, from);
    EXPECT_GT(capped.size(), 100u);
    EXPECT_LE(capped.size(), 400u);
    free_farray2D(a, 0, 1, 0, 5);
    free_farray2D(b, 0, 3, 0, 3);
}

// ------------------------------------------------------------------ widget

class ArrayWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

TEST_F(ArrayWidget, NearestIndexAtTheEndsHalfWayAndOutside)
{
    zvArrayW w;
    EXPECT_EQ(w.GetXDataIndex(0), -1);  // no coordinates
    float** a = MakeArray(2, 6, -1, 1, [](int, int) { return 0; });
    w.SetData(a, 2, 6, -1, 1);
    const float x[7] = {0, 0, 10, 11, 12, 13, 14};  // indexed 2..6
    w.SetXData(x, "x");
    w.SetYData(-1, 1, "y");
    struct Case {
        double at;
        int index;
    };
    for (const Case& k : {Case{10, 2}, Case{14, 6}, Case{11.5, 4}, Case{12.4, 4}, Case{9.99, -1}, Case{14.01, -1}})
        EXPECT_EQ(w.GetXDataIndex(k.at), k.index) << k.at;
    EXPECT_EQ(w.GetYDataIndex(-1), -1 + 0);
    EXPECT_EQ(w.GetYDataIndex(1), 1);
    EXPECT_EQ(w.GetYDataIndex(0.5), 1);
    free_farray2D(a, 2, 6, -1, 1);
}

TEST_F(ArrayWidget, NewBoundsDropCoordinatesOfTheOldRange)
{
    zvArrayW w;
    float** a = MakeArray(0, 9, 0, 9, [](int i, int j) { return i + j; });
    float** b = MakeArray(0, 19, 0, 19, [](int i, int j) { return i * j; });
    w.SetData(a, 0, 9, 0, 9);
    w.SetXData(0, 9, "x");
    w.SetYData(0, 9, "y");
    EXPECT_TRUE(w.Check());
    w.SetData(b, 0, 19, 0, 19);
    zvtest::Reset();
    w.CmPlot(1, 2, true);  // would read x and y past their ends
    ASSERT_EQ(zvtest::Boxes().size(), 2u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Code error - zvArrayW::SetYData() not called");
    EXPECT_EQ(zvtest::Boxes()[1].text, "Code error - zvArrayW::SetXData() not called");
    // the same bounds keep them
    zvArrayW v;
    v.SetData(a, 0, 9, 0, 9);
    v.SetXData(0, 9, "x");
    v.SetYData(0, 9, "y");
    v.SetData(a, 0, 9, 0, 9);
    zvtest::Reset();
    EXPECT_TRUE(v.Check());
    free_farray2D(a, 0, 9, 0, 9);
    free_farray2D(b, 0, 19, 0, 19);
}

TEST_F(ArrayWidget, PlotModesSetTheDisplayType)
{
    struct Case {
        int mode, type3d, contour, map;
    };
    // starting from type 3, contour 0, map 1
    const Case cases[] = {{-1, 3, 0, 1}, {1, 1, 0, 0}, {2, 4, 0, 1}, {3, 3, 0, 0},
                          {4, 4, 1, 1},  {5, 5, 0, 1}, {0, 4, 1, 0}, {9, 4, 1, 0}};
    float** a = MakeArray(0, 4, 0, 4, [](int i, int j) { return i * j; });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        zvArrayW w;
        w.SetData(a, 0, 4, 0, 4);
        w.SetXData(0, 4, "x");
        w.SetYData(0, 4, "y");
        zvArrayCfg& c = *w.GetCfg();
        c.type3d = 3;
        c.isContourShown = 0;
        c.isColourMapShown = 1;
        w.CmPlot(1, k.mode, true);
        EXPECT_EQ(c.type3d, k.type3d);
        EXPECT_EQ(c.isContourShown, k.contour);
        EXPECT_EQ(c.isColourMapShown, k.map);
        EXPECT_GT(w.GetList()->end, 0u);
    }
    // type 4 with both flags off: nothing is drawn
    zvArrayW w;
    w.SetData(a, 0, 4, 0, 4);
    w.SetXData(0, 4, "x");
    w.SetYData(0, 4, "y");
    w.GetCfg()->type3d = 4;
    w.GetCfg()->isContourShown = w.GetCfg()->isColourMapShown = 0;
    w.CmPlot(1, -1, true);
    EXPECT_EQ(w.GetList()->end, 0u);
    free_farray2D(a, 0, 4, 0, 4);
    EXPECT_TRUE(zvtest::Boxes().empty());
}

}  // namespace

namespace {

// ---------------------------------------------------------------- 3-D

class ArraySurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

struct SurfacePolygon {
    int fill;
    std::vector<PointT<int>> points;
};

// The polygons of `count` points with the fill selected when each is drawn.
std::vector<SurfacePolygon> PolygonsOf(zvZentavisW& w, size_t count)
{
    std::vector<SurfacePolygon> out;
    int fill = -1;
    for (const zvtest::Record& r : zvtest::Records(*w.GetList())) {
        if (r.kind == 'Z') fill = r.args[0];
        if (r.kind != 'T' || r.args.size() != 2 * count) continue;
        SurfacePolygon p{fill, {}};
        for (size_t k = 0; k < count; ++k) p.points.push_back(PointT<int>(r.args[2 * k], r.args[2 * k + 1]));
        out.push_back(p);
    }
    return out;
}

void FillWidget(zvArrayW& w, float** a, int nx, int ny)
{
    w.SetData(a, 0, nx - 1, 0, ny - 1);
    w.SetXData(0, float(nx - 1), "x");
    w.SetYData(0, float(ny - 1), "y");
}

TEST_F(ArraySurface, ViewMatrixOfTheAnglesInFixedPoint)
{
    zvZentavisW w;
    w.aspect = 1;
    w.ViewPoint3D(0.5f, 0.5f, 0);
    const int want[9] = {1797, 0, 981, 470, 1797, -861, -861, 981, 1577};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(zvCurrentProjection().R[k], want[k]) << k;
    w.ViewPoint3D(0, 0, 0);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(zvCurrentProjection().R[k], k % 4 == 0 ? 2048 : 0) << k;
}

TEST_F(ArraySurface, CellsSpanTheSkipsAndTooLargeCellsAreRefused)
{
    float** a = MakeArray(0, 20, 0, 18, [](int i, int j) { return std::sin(0.3 * i) * std::cos(0.2 * j); });
    struct Case {
        short xskip, yskip;
        size_t points, cells;
        bool refused;
    };
    const Case cases[] = {
        {10, 9, 39, 4, false}, {10, 10, 41, 0, true}, {1, 1, 5, 20 * 18, false}, {21, 1, 45, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.xskip * 100 + k.yskip);
        zvtest::Reset();
        zvArrayW w;
        FillWidget(w, a, 21, 19);
        w.GetCfg()->xskip = k.xskip;
        w.GetCfg()->yskip = k.yskip;
        w.CmPlot(1, 1, true);
        EXPECT_EQ(PolygonsOf(w, k.points).size(), k.cells);
        ASSERT_EQ(zvtest::Boxes().size(), k.refused ? 1u : 0u);
        if (k.refused) {
            EXPECT_EQ(zvtest::Boxes()[0].text, "mesh square too large");
        }
        EXPECT_GT(PolygonsOf(w, 4).size(), 2u);  // the walls stay
    }
    free_farray2D(a, 0, 20, 0, 18);
}

TEST_F(ArraySurface, GouraudShadesFollowLambertsCosineOfTheLight)
{
    // A flat array seen along the depth axis: every cell's normal points up
    // the screen (device y decreasing), exactly.
    const double pi = 3.14159265358979;
    struct Case {
        double degrees;
        int fill;
    };
    for (const Case& k : {Case{0, 0}, Case{180, 0}, Case{60, 0}, Case{120, 0}}) {
        SCOPED_TRACE(k.degrees);
        const double t = k.degrees * pi / 180;
        const int expected = 6 + int(255 * ((std::cos(t) + 1) / 2));
        float** a = MakeArray(0, 4, 0, 3, [](int, int) { return 2.5; });
        zvArrayW w;
        FillWidget(w, a, 5, 4);
        zvArrayCfg& c = *w.GetCfg();
        c.thetax = c.thetay = c.thetaz = 0;
        c.gorProp.lightDirX = float(std::sin(t));
        c.gorProp.lightDirY = float(-std::cos(t));
        c.gorProp.lightDirZ = 0;
        w.CmPlot(1, 3, true);
        const auto cells = PolygonsOf(w, 5);
        ASSERT_EQ(cells.size(), 12u);
        for (const SurfacePolygon& p : cells) EXPECT_EQ(p.fill, expected);
        free_farray2D(a, 0, 4, 0, 3);
    }
    // a cell of no width has no normal: the middle shade
    float** a = MakeArray(0, 2, 0, 1, [](int, int) { return 1.0; });
    zvArrayW w;
    w.SetData(a, 0, 2, 0, 1);
    const float x[3] = {0, 0, 1};
    w.SetXData(x, "x");
    w.SetYData(0, 1, "y");
    zvArrayCfg& c = *w.GetCfg();
    c.thetax = c.thetay = c.thetaz = 0;
    c.gorProp.lightDirX = 0;
    c.gorProp.lightDirY = -1;
    c.gorProp.lightDirZ = 0;
    w.CmPlot(1, 3, true);
    const auto cells = PolygonsOf(w, 5);
    ASSERT_EQ(cells.size(), 2u);
    std::vector<int> fills = {cells[0].fill, cells[1].fill};
    std::sort(fills.begin(), fills.end());
    EXPECT_EQ(fills[0], 133);
    EXPECT_EQ(fills[1], 261);
    free_farray2D(a, 0, 2, 0, 1);
}

TEST_F(ArraySurface, InvertedXPutsThePeakWhereTheReversedAxisSaysAndKeepsTheArray)
{
    const int nx = 20, ny = 11;
    float** a = MakeArray(0, nx - 1, 0, ny - 1, [](int i, int j) { return i == 17 && j == 5 ? 10.0 : 0.0; });
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        zvArrayW w;
        w.aspect = 1;
        w.SetData(a, 0, nx - 1, 0, ny - 1);
        w.SetXData(100, 119, "x");  // the peak at x = 117
        w.SetYData(0, 10, "y");
        zvArrayCfg& c = *w.GetCfg();
        c.thetax = 0.5f;  // a tilt only: screen x is box x
        c.thetay = c.thetaz = 0;
        c.flipx = flip;
        w.CmPlot(1, 1, true);
        int topX = 0, topY = 1 << 30;
        for (const SurfacePolygon& p : PolygonsOf(w, 5))
            for (const PointT<int>& q : p.points)
                if (q.y < topY) {
                    topY = q.y;
                    topX = q.x;
                }
        const double f = (117.0 - 100) / 19;
        const double expected = flip ? w.x2 - f * (w.x2 - w.x1) : w.x1 + f * (w.x2 - w.x1);
        EXPECT_NEAR(topX, expected, 2);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) ASSERT_EQ(w.data[i][j], a[i][j]) << i << " " << j;
    }
    free_farray2D(a, 0, nx - 1, 0, ny - 1);
}

TEST_F(ArraySurface, SlicePlotsHoldOneSliceAlongEachRowOrColumn)
{
    float** a = MakeArray(0, 2, 0, 3, [](int i, int j) { return 1 + i + j; });
    struct Case {
        bool rows;
        size_t slices, samples;
    };
    for (const Case& k : {Case{false, 3, 4}, Case{true, 4, 3}}) {
        SCOPED_TRACE(k.rows);
        zvArrayW w;
        FillWidget(w, a, 3, 4);
        w.GetCfg()->sliceProp.doRows = k.rows;
        w.CmPlot(1, 5, true);
        EXPECT_EQ(PolygonsOf(w, k.samples + 2).size(), k.slices);
    }
    free_farray2D(a, 0, 2, 0, 3);
    EXPECT_TRUE(zvtest::Boxes().empty());
}

}  // namespace

namespace {

// ------------------------------------------------------------ screenshots

class ArrayPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

// Colours a picture holds, counted over a grid of its pixels.
int DistinctColours(const wxImage& img)
{
    std::vector<unsigned> seen;
    for (int y = 0; y < img.GetHeight(); y += 3)
        for (int x = 0; x < img.GetWidth(); x += 3) {
            const unsigned c = unsigned(img.GetRed(x, y)) << 16 | unsigned(img.GetGreen(x, y)) << 8 | img.GetBlue(x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            if (seen.size() > 200) return int(seen.size());
        }
    return int(seen.size());
}

TEST_F(ArrayPictures, MapWithContoursGouraudSurfaceAndSlicePlotAreDrawn)
{
    const int nx = 61, ny = 41;
    float** a = MakeArray(0, nx - 1, 0, ny - 1, [](int i, int j) {
        const double x = (i - 30) / 10.0, y = (j - 20) / 10.0;
        return std::exp(-(x - 0.8) * (x - 0.8) - y * y) +
               0.6 * std::exp(-(x + 1.2) * (x + 1.2) - 2 * (y - 0.5) * (y - 0.5));
    });
    struct Case {
        const char* file;
        int mode;
        int minColours;
    };
    for (const Case& k : {Case{"array_map_contours.png", 4, 30}, Case{"array_gouraud.png", 3, 30},
                          Case{"array_mesh.png", 1, 4}, Case{"array_slices.png", 5, 4}}) {
        SCOPED_TRACE(k.file);
        zvArrayW w;
        w.SetData(a, 0, nx - 1, 0, ny - 1);
        w.SetXData(-3, 3, "x (um)");
        w.SetYData(-2, 2, "y (um)");
        w.SetZTitle("field");
        w.CmPlot(1, k.mode, true);
        const wxImage img = zvtest::Play(w, 800, 600);
        EXPECT_GE(DistinctColours(img), k.minColours);
        EXPECT_TRUE(img.SaveFile(std::string(ZR_BINARY_DIR) + "/" + k.file, wxBITMAP_TYPE_PNG));
    }
    free_farray2D(a, 0, nx - 1, 0, ny - 1);
    EXPECT_TRUE(zvtest::Boxes().empty());
}

}  // namespace
