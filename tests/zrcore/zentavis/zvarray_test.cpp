// Array charts: colour map bands and pixels against an independent lookup
// of the scheme path, contour lines against the analytic lines and circles,
// the level cap, the widget's data, coordinates and display modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <wx/dcmemory.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

// Builds small arrays with known contents, draws them, and checks the display list or the played
// pixels against values worked out separately. Maps and contours are drawn either directly on a
// zvZentavisW, whose axes must be set first, or through a zvArrayW, which takes its data before
// its coordinates and draws in CmPlot. StripRuns, Polylines and PolygonsOf turn records back into
// geometry, and UserX and UserY turn world units into user units. The tests own their arrays and
// free them with the bounds they were made with.
class ArrayMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        // This is a global flag, so it is cleared before and after each test to keep an error in
        // one from reaching the next.
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

// A zero-filled array [xl..xh][yl..yh] with f(i, j).
template <class F>
float** MakeArray(int xl, int xh, int yl, int yh, F f)
{
    // Both bounds are inclusive and need not start at 0. The caller frees the array with the same
    // four bounds. Elements are filled in order of i, then j, which matters when f returns a new
    // value at each call.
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
        // A 'k' record holds x1, x2 and a count n, then n triples of y1, y2 and fill. Two runs
        // thus take nine arguments, with the second triple starting at index 6.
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
        // A move starts a new polyline and a draw extends the latest one. A draw ahead of the
        // first move is skipped, which can happen when reading starts in the middle of a list.
        if (r.kind == 'P') out.push_back({PointT<int>(r.args[0], r.args[1])});
        if (r.kind == 'Q' && !out.empty()) out.back().push_back(PointT<int>(r.args[0], r.args[1]));
    }
    // Moves that no draw followed are dropped here, so a move, a move and two draws yield one line
    // of three points.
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

// Inverts world = user * scale + offset. With offset 1000 and scale 600, world 4000 gives 5. The
// axis must have been set, or there is no usable scale to divide by.
double UserX(const zvZentavisW& w, int dx) { return (dx - w.xOffset[1]) / w.xScale[1]; }
// World y grows downwards while user y grows upwards, so the scale's sign matters here; the
// tolerances below take its absolute value.
double UserY(const zvZentavisW& w, int dy) { return (dy - w.yOffset[1]) / w.yScale[1]; }

// An independent reading of a scheme path: linear between its points.
zvColour PathColour(const zvMapScheme& s, double x)
{
    // The first point at or above x closes the segment. With points at 0 and 0.5 and reds of 0 and
    // 200, x = 0.25 gives t = 0.5 and red 100. Beyond the last point the last colour holds.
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
    // Looking the scheme up by name keeps the test independent of the order of the table. The
    // caller must check for -1.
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
    // Two equal rows are enough to show that cells of one fill in a column are joined into a
    // single run.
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
    // These four settings fix the value limits at 0 to 1. Without them the limits would come from
    // the data, which runs from -2 to 0.25.
    neg.axis[2].min = 0;
    neg.axis[2].max = 1;
    neg.axis[2].style = 0;
    neg.axis[2].defined = 1;
    // The second scheme's fills follow the ten of the first, and a negative value is banded by its
    // magnitude.
    neg.SetMapscheme(0, 1);
    float** b = MakeArray(0, 2, 0, 1, [](int i, int) { return i == 0 ? -0.5 : (i == 1 ? 0.25 : -2.0); });
    neg.ColourMap(b, nullptr, nullptr, 0, 2, 0, 1, 10, true);
    runs = StripRuns(neg);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].fill, 6 + 10 + 5);
    EXPECT_EQ(runs[1].fill, 6 + 2);
    // The magnitude 2 lies beyond the upper limit, so it is held in the last band, 9.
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
        // Both 0 and -3 become 1, 256 stays, and 257 and 100000 become 256. At 256 levels the
        // fills run from 6 to 261.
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
    // A missing scheme would give -1, which must not be used as an index, hence the ASSERT.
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
            // Column 30 has the mean 30.5 / 99 = 0.308 and so band 3. A band is painted in the
            // path's colour at its upper end, here at 0.4. The min keeps a value of 1 in the last
            // band.
            const int band = std::min(9, int(10 * v));
            const zvColour want = PathColour(zvGetMapScheme(thermal), (band + 1) / 10.0);
            const double cx = w.CalcIX(i + 0.5, 1), cy = w.CalcIY(j + 0.5, 1);
            // World units span 8000 by 6000 whatever the bitmap's size, so at 1000 by 750 one
            // pixel covers eight units each way.
            const int px = int(cx * W / 8000.0), py = int(cy * H / 6000.0);
            ++checked;
            // PathColour cuts fractions off, so each channel may differ by one step.
            if (std::abs(img.GetRed(px, py) - want.red) > 1 || std::abs(img.GetGreen(px, py) - want.green) > 1 ||
                std::abs(img.GetBlue(px, py) - want.blue) > 1)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "of " << checked;
    free_farray2D(a, 0, 99, 0, 99);
}

TEST_F(ArrayMaps, StripPlaybackEqualsTheToolkitsRectanglesAtEveryCellCentre)
{
    // random values: nearly every cell a run of its own
    unsigned seed = 7;
    // A fixed seed and wrapping unsigned arithmetic give the same values in every run. Sixteen
    // bits of the state are scaled to 0 to 1, both ends included.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    float** a = MakeArray(0, 149, 0, 99, [&](int, int) { return next(); });
    zvArrayW w;
    w.SetData(a, 0, 149, 0, 99);
    w.SetXData(0, 1, "x");
    w.SetYData(0, 1, "y");
    w.CmPlot(1, 2, false);  // no frame and axes over the cells
    const int W = 800, H = 600;
    const wxImage played = zvtest::Play(w, W, H);
    // The same cells drawn one by one by the toolkit, in the fills' colours.
    const std::vector<CellRun> runs = StripRuns(w);
    // The grid has 149 * 99 = 14751 cells, and only equal neighbours join. The bound makes sure
    // that the comparison below has many separate runs to work on.
    ASSERT_GT(runs.size(), 10000u);
    const int scheme = w.GetCfg()->colMapProp.fillSchemeIdx, levels = w.GetCfg()->colMapProp.nlevels;
    wxBitmap bmp(W, H, 24);
    // Rounds world units to the nearest pixel: at 800 pixels, 1234 becomes 123. Using one formula
    // for both edges of a rectangle lets neighbours meet without a gap or an overlap.
    auto mapX = [W](int x) { return int(x * (W / 8000.0) + 0.5); };
    auto mapY = [H](int y) { return int(y * (H / 6000.0) + 0.5); };
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // Without a pen the rectangle is filled over exactly its width and height; an outline
        // would colour its border pixels differently.
        dc.SetPen(*wxTRANSPARENT_PEN);
        for (const CellRun& r : runs) {
            // Fill 6 is band 0 and takes the colour at 1 / levels, the upper end of its band.
            const zvColour c = zvGetMapScheme(scheme).GetColour(float(r.fill - 6 + 1) / float(levels));
            dc.SetBrush(wxBrush(wxColour(c.red, c.green, c.blue)));
            dc.DrawRectangle(mapX(r.x1), mapY(r.y1), mapX(r.x2) - mapX(r.x1), mapY(r.y2) - mapY(r.y1));
        }
    }
    const wxImage plain = bmp.ConvertToImage();
    int compared = 0, differ = 0;
    for (const CellRun& r : runs) {
        const int x1 = mapX(r.x1), x2 = mapX(r.x2), y1 = mapY(r.y1), y2 = mapY(r.y2);
        // In a cell of one or two pixels the centre lies on an edge, where rounding decides which
        // cell owns the pixel, so only larger cells are compared.
        if (x2 - x1 <= 2 || y2 - y1 <= 2) continue;
        const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        ++compared;
        if (played.GetRed(cx, cy) != plain.GetRed(cx, cy) || played.GetGreen(cx, cy) != plain.GetGreen(cx, cy) ||
            played.GetBlue(cx, cy) != plain.GetBlue(cx, cy))
            ++differ;
    }
    // Guards against a pass that comes from nearly every cell having been skipped.
    EXPECT_GT(compared, 10000);
    EXPECT_EQ(differ, 0);
    free_farray2D(a, 0, 149, 0, 99);
}

TEST_F(ArrayMaps, ContoursOfAPlaneAreTheTenStraightLines)
{
    float x[11], y[6];
    // The offset of 0.25 keeps the whole-number levels off the grid points, so each crossing lies
    // inside an edge.
    for (int i = 0; i <= 10; ++i) x[i] = float(i + 0.25);
    for (int j = 0; j <= 5; ++j) y[j] = float(j);
    // The value equals the x coordinate, so the contour of level k must be the upright line x = k.
    // The data runs from 0.25 to 10.25, which holds the levels 1 to 10.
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
        // The extent in y shows that the line runs from border to border; a line broken in two
        // would also raise the count of lines.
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
    // The samples run from -0.975 to 0.975 in steps of 0.05, placed evenly about 0 without
    // touching it.
    for (int k = 0; k < n; ++k) c[size_t(k)] = float(-0.975 + 0.05 * k);
    float** a = MakeArray(0, n - 1, 0, n - 1, [&](int i, int j) {
        return double(c[size_t(i)]) * c[size_t(i)] + double(c[size_t(j)]) * c[size_t(j)];
    });
    // Large world scale: a square plot of 4000 units over 2 user units.
    zvZentavisW w;
    w.SetDefaultCursor(1);
    // Borders of 2000 on two sides and 1000 on the other two leave 4000 by 4000 of the 8000 by
    // 6000 units. Two user units then span 4000, so one world unit is 0.0005.
    w.SetBorders(2000, 2000, 1000, 1000);
    OpenPlot(w, -1, 1, -1, 1);
    const unsigned from = w.GetList()->end;
    w.Contour(a, c.data(), c.data(), 0, n - 1, 0, n - 1, 0.3);
    const auto lines = Polylines(w, from);
    const double unit = std::max(1.0 / std::fabs(w.xScale[1]), 1.0 / std::fabs(w.yScale[1]));
    // The radii are 0.548, 0.775 and 0.949, all inside the grid's 0.975, so these circles close.
    // The next level, 1.2, has radius 1.095 and leaves the grid, so it is not examined.
    for (double level : {0.3, 0.6, 0.9}) {
        SCOPED_TRACE(level);
        int found = 0;
        for (const auto& l : lines) {
            const double r0 = std::hypot(UserX(w, l[0].x), UserY(w, l[0].y));
            // The first point's radius decides which level a line belongs to; the levels lie much
            // further apart than 0.01.
            if (std::fabs(r0 - std::sqrt(level)) > 0.01) continue;
            ++found;
            EXPECT_EQ(l.front().x, l.back().x);  // closed
            EXPECT_EQ(l.front().y, l.back().y);
            EXPECT_GT(l.size(), 20u);
            // Linear interpolation over a step of 0.05 misses x squared by at most 0.000625. At
            // radius 0.548 that shifts a point by about 0.0006, well within the 0.002 allowed
            // below.
            for (const PointT<int>& p : l)
                EXPECT_NEAR(std::hypot(UserX(w, p.x), UserY(w, p.y)), std::sqrt(level), 0.002 + unit);
        }
        EXPECT_EQ(found, 1);
    }
    free_farray2D(a, 0, n - 1, 0, n - 1);
}

TEST_F(ArrayMaps, LabelsGoAtEveryNthContourPointOnlyWhenSwitchedOn)
{
    // With x running from 0.25 to 10.25 the value equals x again, so a label's number can be
    // compared directly with its position.
    float** a = MakeArray(0, 10, 0, 5, [](int i, int) { return i + 0.25; });
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        zvArrayW w;
        w.SetData(a, 0, 10, 0, 5);
        w.SetXData(0.25f, 10.25f, "x");
        w.SetYData(0, 5, "y");
        zvArrayCfg& c = *w.GetCfg();
        c.conProp.interval = 1;
        c.conProp.contourlabelspace = 4;
        c.conProp.contourLabels = on;
        // Mode 0 draws contours without a colour map.
        w.CmPlot(1, 0, true);
        int points = 0;
        // Only upright lines longer than half the plot's height and strictly inside the frame
        // count, which leaves out tick marks and the frame itself.
        for (const auto& l : Polylines(w)) {
            // the contour lines: vertical, inside the frame
            if (l.front().x == l.back().x && std::abs(l.front().y - l.back().y) > (w.plotBottom - w.plotTop) / 2 &&
                l.front().x > w.plotLeft && l.front().x < w.plotRight)
                points += int(l.size());
        }
        int labels = 0;
        for (const zvtest::Record& r : zvtest::Records(*w.GetList())) {
            if (r.kind != '[') continue;
            // labels sit on the lines; the axes' numbers lie outside the frame
            const bool inside = r.args[0] > w.plotLeft && r.args[0] < w.plotRight && r.args[1] >= w.plotTop &&
                                r.args[1] <= w.plotBottom;
            if (!inside) continue;
            ++labels;
            // a level 1 .. 10 written with the level format
            const double v = std::atof(r.text.c_str());
            EXPECT_EQ(v, std::floor(v)) << r.text;
            EXPECT_NEAR(UserX(w, r.args[0]), v, 0.01) << r.text;
        }
        // Ten levels each cross the six rows of the grid, which makes 60 points.
        EXPECT_EQ(points, 10 * 6);
        if (on) {
            // With a label at every fourth point, 60 points give 15 labels. One more is accepted,
            // so the test does not fix where the counting starts.
            EXPECT_GE(labels, points / 4);
            EXPECT_LE(labels, points / 4 + 1);
        } else {
            EXPECT_EQ(labels, 0);
        }
    }
    free_farray2D(a, 0, 10, 0, 5);
}

TEST_F(ArrayMaps, AutomaticIntervalIsFourSpreadsOverSixteenRounded)
{
    // f = x on 0, 0.1, .. 1 (each twice): spread 0.3237, 4 x 0.3237 / 16 =
    // 0.0809 rounds to 0.08; lines at its multiples inside 0 .. 1
    float** a = MakeArray(0, 10, 0, 1, [](int i, int) { return i / 10.0; });
    zvZentavisW w;
    OpenPlot(w, 0, 10, 0, 1);
    const unsigned from = w.GetList()->end;
    // Interval 0 asks for the automatic one. Without coordinate vectors the indices serve as
    // coordinates, so x / 10 is the value itself.
    w.Contour(a, nullptr, nullptr, 0, 10, 0, 1, 0);
    const auto lines = Polylines(w, from);
    // Twelve multiples of 0.08 lie between 0 and 1: the last is 0.96, and the thirteenth would be
    // 1.04. The loop below also expects the lines in rising order of level.
    ASSERT_EQ(lines.size(), 12u);
    for (size_t k = 0; k < lines.size(); ++k)
        EXPECT_NEAR(UserX(w, lines[k][0].x) / 10, 0.08 * double(k + 1), 1.0 / w.xScale[1] / 10 + 1e-6);
    free_farray2D(a, 0, 10, 0, 1);
}

TEST_F(ArrayMaps, SaddlesIsolateTheHighCornersAboveTheCentreAndTheLowOnesBelow)
{
    // one cell, 0.9 at (0, 0) and (1, 1), 0 at the other corners: level 0.5
    // crosses each edge 0.444 away from its high corner
    float x[2] = {0, 1}, y[2] = {0, 1};
    float** a = MakeArray(0, 1, 0, 1, [](int i, int j) { return i == j ? 0.9 : 0.0; });
    // Going from 0.9 down to 0, the level 0.5 is reached after 0.4 of the 0.9.
    const double f = 0.4 / 0.9;
    struct Case {
        bool fixedLimits;  // 0 .. 2: centre 1, above the level; else the mean 0.45
        PointT<double> ends[2][2];
    };
    // With the mean 0.45 the centre is below the level, so each high corner is cut off by itself.
    // With the centre at 1 the high corners are joined and the lines go round the low corners (0,
    // 1) and (1, 0).
    const Case cases[] = {
        {false, {{{0, f}, {f, 0}}, {{1, 1 - f}, {1 - f, 1}}}},
        {true, {{{0, f}, {1 - f, 1}}, {{1, 1 - f}, {f, 0}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fixedLimits);
        // Each case has a widget of its own, so the fixed limits of one cannot reach another.
        zvZentavisW w;
        OpenPlot(w, 0, 1, 0, 1);
        if (k.fixedLimits) {
            w.axis[2].min = 0;
            w.axis[2].max = 2;
            w.axis[2].style = 0;
            w.axis[2].defined = 1;
        }
        const unsigned from = w.GetList()->end;
        w.Contour(a, x, y, 0, 1, 0, 1, 0.5);
        const auto lines = Polylines(w, from);
        ASSERT_EQ(lines.size(), 2u);
        // World units are whole numbers, so an end may be off by about one unit; the smaller scale
        // gives the wider tolerance.
        const double tol = 1.5 / std::min(std::fabs(w.xScale[1]), std::fabs(w.yScale[1]));
        for (const auto& want : k.ends) {
            int found = 0;
            for (const auto& l : lines) {
                const PointT<double> p(UserX(w, l.front().x), UserY(w, l.front().y)),
                    q(UserX(w, l.back().x), UserY(w, l.back().y));
                auto near = [tol](PointT<double> u, PointT<double> v) {
                    return std::fabs(u.x - v.x) < tol && std::fabs(u.y - v.y) < tol;
                };
                // The direction in which a line is traced is not part of the contract, so its ends
                // may match either way round.
                if ((near(p, want[0]) && near(q, want[1])) || (near(p, want[1]) && near(q, want[0]))) ++found;
            }
            EXPECT_EQ(found, 1) << want[0].x << "," << want[0].y << " - " << want[1].x << "," << want[1].y;
        }
    }
    free_farray2D(a, 0, 1, 0, 1);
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
    // Taken literally, this interval would mean a billion levels.
    v.Contour(b, nullptr, nullptr, 0, 3, 0, 3, 1e-9);
    const auto capped = Polylines(v, from);
    // The lower bound shows that a capped interval still draws contours and does not just give up.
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
        // Several tests below check the exact number of boxes, so they must start from an empty
        // record.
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
    // The vector is indexed by the array's own bounds, so with a lower bound of 2 its first two
    // entries are mere padding.
    const float x[7] = {0, 0, 10, 11, 12, 13, 14};  // indexed 2..6
    w.SetXData(x, "x");
    w.SetYData(-1, 1, "y");
    struct Case {
        double at;
        int index;
    };
    // 11.5 lies midway between 11 at index 3 and 12 at index 4 and goes to the upper one. A value
    // just outside either end gives -1 and is not drawn to the nearest index.
    for (const Case& k : {Case{10, 2}, Case{14, 6}, Case{11.5, 4}, Case{12.4, 4}, Case{9.99, -1}, Case{14.01, -1}})
        EXPECT_EQ(w.GetXDataIndex(k.at), k.index) << k.at;
    // The y indices start at -1, so here -1 is the index of the first row, though it is also the
    // answer for a value outside the range.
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
    // Other bounds make the old coordinate vectors too short, so SetData drops them and both must
    // be set again.
    w.SetData(b, 0, 19, 0, 19);
    zvtest::Reset();
    w.CmPlot(1, 2, true);  // would read x and y past their ends
    // Both missing vectors are reported, y before x, each in its own box.
    ASSERT_EQ(zvtest::Boxes().size(), 2u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Code error - zvArrayW::SetYData() not called");
    EXPECT_EQ(zvtest::Boxes()[1].text, "Code error - zvArrayW::SetXData() not called");
    // the same bounds keep them
    zvArrayW v;
    v.SetData(a, 0, 9, 0, 9);
    v.SetXData(0, 9, "x");
    v.SetYData(0, 9, "y");
    // Repeating SetData with equal bounds must not cost the widget its coordinates.
    v.SetData(a, 0, 9, 0, 9);
    zvtest::Reset();
    EXPECT_TRUE(v.Check());
    free_farray2D(a, 0, 9, 0, 9);
    free_farray2D(b, 0, 19, 0, 19);
}

TEST_F(ArrayWidget, CoordinateEdgeCasesLabelsAndLogFlags)
{
    float** one = MakeArray(3, 3, 0, 4, [](int, int j) { return j; });
    zvArrayW w;
    w.SetXData(0, 1, "early");  // before any data
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Code error in zvArrayW::SetXData(), zvArrayW::SetData() must be called first");
    w.SetData(one, 3, 3, 0, 4);
    // One index leaves no interval to spread the range over, so the end value 9 is not used.
    w.SetXData(7.5f, 9, "x");  // a single index holds the first coordinate
    ASSERT_NE(w.xData, nullptr);
    // The vector is read at the array's own index 3, not at 0.
    EXPECT_EQ(w.xData[3], 7.5f);
    // A null vector is answered with the same text as missing data, and yData stays null.
    w.SetYData(nullptr, "y");
    ASSERT_EQ(zvtest::Boxes().size(), 2u);
    EXPECT_EQ(zvtest::Boxes()[1].text, "Code error in zvArrayW::SetYData(), zvArrayW::SetData() must be called first");
    EXPECT_EQ(w.yData, nullptr);

    // bounds 0 .. 0 in x: no x vector can be made
    float** zero = MakeArray(0, 0, 0, 4, [](int, int j) { return j; });
    zvArrayW z;
    z.SetData(zero, 0, 0, 0, 4);
    z.SetXData(1, 2, "x");
    z.SetYData(0, 4, "y");
    // Clears the boxes raised while setting up, so that only those from Check are counted.
    zvtest::Reset();
    EXPECT_FALSE(z.Check());
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Code error - zvArrayW::SetXData() not called");

    // titles fill empty labels once; a typed label stays
    zvArrayW t;
    t.SetData(one, 3, 3, 0, 4);
    t.SetYData(0, 4, "first y");
    // Typed before any title arrives, so Check finds a label that is not empty and leaves it
    // alone.
    std::strcpy(t.GetCfg()->xlabel, "typed");
    t.SetXData(1, 1, "x title");
    t.SetZTitle("a value title far longer than thirty-four characters");
    t.Check();
    EXPECT_STREQ(t.GetCfg()->xlabel, "typed");
    EXPECT_STREQ(t.GetCfg()->ylabel, "first y");
    // The title is cut to 34 characters when it is copied into the label.
    EXPECT_EQ(std::strlen(t.GetCfg()->zlabel), 34u);
    // By now the label holds the first title and counts as filled, so a later title does not
    // replace it.
    t.SetYData(0, 4, "second y");
    t.Check();
    EXPECT_STREQ(t.GetCfg()->ylabel, "first y");
    t.SetLogX(0x10001);
    // Only 1 is kept of 0x10001; the higher bit must not reach the stored flag.
    EXPECT_EQ(t.GetCfg()->xlog, 1);
    free_farray2D(one, 3, 3, 0, 4);
    free_farray2D(zero, 0, 0, 0, 4);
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
        // The starting values differ from what most modes set, so a setting that a mode fails to
        // write shows up.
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
    // Mode -1 is needed here because another mode would overwrite the flags just cleared.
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
    // A fill record holds for the polygons after it until the next one, so it is followed even
    // past polygons that are not wanted. -1 marks a polygon drawn before any fill was chosen.
    int fill = -1;
    for (const zvtest::Record& r : zvtest::Records(*w.GetList())) {
        if (r.kind == 'Z') fill = r.args[0];
        // A 'T' record holds an x and a y per point, so a polygon of five points has ten
        // arguments.
        if (r.kind != 'T' || r.args.size() != 2 * count) continue;
        SurfacePolygon p{fill, {}};
        for (size_t k = 0; k < count; ++k) p.points.push_back(PointT<int>(r.args[2 * k], r.args[2 * k + 1]));
        out.push_back(p);
    }
    return out;
}

void FillWidget(zvArrayW& w, float** a, int nx, int ny)
{
    // nx and ny are counts, so the last index is one less. Coordinates equal the indices, and the
    // data goes first because the coordinate calls need its bounds.
    w.SetData(a, 0, nx - 1, 0, ny - 1);
    w.SetXData(0, float(nx - 1), "x");
    w.SetYData(0, float(ny - 1), "y");
}

TEST_F(ArraySurface, ViewMatrixOfTheAnglesInFixedPoint)
{
    zvZentavisW w;
    w.aspect = 1;
    w.ViewPoint3D(0.5f, 0.5f, 0);
    // The entries are products of sines and cosines scaled by 2048 and cut to whole numbers. The
    // cosine of 0.5 is 0.8776 and gives 1797, its sine 0.4794 gives 981, and their product gives
    // 861.
    const int want[9] = {1797, 0, 981, 470, 1797, -861, -861, 981, 1577};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(zvCurrentProjection().R[k], want[k]) << k;
    w.ViewPoint3D(0, 0, 0);
    // The indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix, so zero angles give the
    // identity, with 2048 standing for 1.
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
    // A closed cell outline has 2 * (xskip + yskip) + 1 points: 10 and 9 give 39, while 10 and 10
    // give 41 and are refused. The 20 by 18 intervals hold 2 * 2 cells of 10 by 9. A skip of 21
    // exceeds the 20 intervals, so no cell arises and no box is shown.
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
        // The point count tells the cells from the walls, which are polygons of four points.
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
        // The cosine from -1 to 1 is spread over the 256 fills that start at 6. An angle of 0
        // gives 261, 60 degrees gives 6 + 191 = 197, 120 degrees gives 69 and 180 degrees gives 6.
        const int expected = 6 + int(255 * ((std::cos(t) + 1) / 2));
        float** a = MakeArray(0, 4, 0, 3, [](int, int) { return 2.5; });
        zvArrayW w;
        FillWidget(w, a, 5, 4);
        zvArrayCfg& c = *w.GetCfg();
        c.thetax = c.thetay = c.thetaz = 0;
        // At 0 degrees the direction is (0, -1, 0), straight up the screen and along the normal; a
        // larger angle turns it towards positive x.
        c.gorProp.lightDirX = float(std::sin(t));
        c.gorProp.lightDirY = float(-std::cos(t));
        c.gorProp.lightDirZ = 0;
        w.CmPlot(1, 3, true);
        const auto cells = PolygonsOf(w, 5);
        // Five by four samples make 4 * 3 cells, each a closed outline of five points.
        ASSERT_EQ(cells.size(), 12u);
        for (const SurfacePolygon& p : cells) EXPECT_EQ(p.fill, expected);
        free_farray2D(a, 0, 4, 0, 3);
    }
    // a cell of no width has no normal: the middle shade
    float** a = MakeArray(0, 2, 0, 1, [](int, int) { return 1.0; });
    zvArrayW w;
    w.SetData(a, 0, 2, 0, 1);
    // The first two columns share x = 0, so the first cell collapses to a line while the second
    // stays normal.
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
    // Sorted because the order in which the two cells are drawn is not what is tested.
    std::sort(fills.begin(), fills.end());
    // The middle shade is 6 + int(255 * 0.5) = 133; the ordinary cell faces the light and gets the
    // full 261.
    EXPECT_EQ(fills[0], 133);
    EXPECT_EQ(fills[1], 261);
    free_farray2D(a, 0, 2, 0, 1);
}

TEST_F(ArraySurface, InvertedXPutsThePeakWhereTheReversedAxisSaysAndKeepsTheArray)
{
    const int nx = 20, ny = 11;
    // The peak is off the middle, so an unreversed picture cannot pass for a reversed one. Its
    // index 17 lies at x = 100 + 17 = 117.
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
        // The smallest y is the highest point on the screen, so the search starts from a value
        // above any coordinate and keeps the x found with the smallest y.
        int topX = 0, topY = 1 << 30;
        for (const SurfacePolygon& p : PolygonsOf(w, 5))
            for (const PointT<int>& q : p.points)
                if (q.y < topY) {
                    topY = q.y;
                    topX = q.x;
                }
        // The fraction is 17 / 19 = 0.895 of the box's width, measured from x1 normally and from
        // x2 when the axis is reversed.
        const double f = (117.0 - 100) / 19;
        const double expected = flip ? w.x2 - f * (w.x2 - w.x1) : w.x1 + f * (w.x2 - w.x1);
        EXPECT_NEAR(topX, expected, 2);
        // Reversing the axis must happen in the drawing only; the elements have to stay in their
        // places.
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
    // The array has three columns of four samples. By columns that gives three slices of four
    // samples, by rows four slices of three.
    for (const Case& k : {Case{false, 3, 4}, Case{true, 4, 3}}) {
        SCOPED_TRACE(k.rows);
        zvArrayW w;
        FillWidget(w, a, 3, 4);
        w.GetCfg()->sliceProp.doRows = k.rows;
        w.CmPlot(1, 5, true);
        // Each slice outline has two points more than it has samples: six for columns and five for
        // rows. Neither count is that of the walls' four-point polygons.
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
            // Packs the three channels into one number, so that a colour is found again with a
            // single comparison.
            const unsigned c = unsigned(img.GetRed(x, y)) << 16 | unsigned(img.GetGreen(x, y)) << 8 | img.GetBlue(x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            // The search through the colours seen is linear, so counting stops at 201, far above
            // the largest minimum asked for.
            if (seen.size() > 200) return int(seen.size());
        }
    return int(seen.size());
}

TEST_F(ArrayPictures, MapWithContoursGouraudSurfaceAndSlicePlotAreDrawn)
{
    const int nx = 61, ny = 41;
    float** a = MakeArray(0, nx - 1, 0, ny - 1, [](int i, int j) {
        // The 61 by 41 samples cover -3 to 3 and -2 to 2, the same ranges given to SetXData and
        // SetYData. The two hills differ in height and place, so a reversed axis changes the
        // picture.
        const double x = (i - 30) / 10.0, y = (j - 20) / 10.0;
        return std::exp(-(x - 0.8) * (x - 0.8) - y * y) +
               0.6 * std::exp(-(x + 1.2) * (x + 1.2) - 2 * (y - 0.5) * (y - 0.5));
    });
    struct Case {
        const char* file;
        int mode;
        int minColours;
        bool flipped;
    };
    // Maps and shaded surfaces need at least 30 colours, while meshes and slices drawn with few
    // fills need only 4. A blank picture has one and fails either way.
    for (const Case& k : {Case{"array_map_contours.png", 4, 30, false}, Case{"array_gouraud.png", 3, 30, false},
                          Case{"array_gouraud_inverted.png", 3, 30, true}, Case{"array_mesh.png", 1, 4, false},
                          Case{"array_slices.png", 5, 4, false}, Case{"array_mesh_overlays.png", -1, 30, false}}) {
        SCOPED_TRACE(k.file);
        zvArrayW w;
        w.SetData(a, 0, nx - 1, 0, ny - 1);
        w.SetXData(-3, 3, "x (um)");
        w.SetYData(-2, 2, "y (um)");
        w.SetZTitle("field");
        w.GetCfg()->flipx = w.GetCfg()->flipz = k.flipped;
        // Mode -1 keeps the settings made here, which no other mode produces together; they must
        // be in place before CmPlot.
        if (k.mode == -1) {
            // a mesh with the colour map on the top face and contours on the floor
            zvArrayCfg& c = *w.GetCfg();
            c.type3d = ZV_MESH;
            c.isColourMapShown = c.isContourShown = 1;
            c.colourMapPosition = 2;
            c.contourPosition = 0;
            c.meshProp.areWallsTransparent = true;
        }
        w.CmPlot(1, k.mode, true);
        const wxImage img = zvtest::Play(w, 800, 600);
        EXPECT_GE(DistinctColours(img), k.minColours);
        // The pictures stay in the build directory to be looked at. Saving a PNG needs its image
        // handler to be registered.
        EXPECT_TRUE(img.SaveFile(std::string(ZR_BINARY_DIR) + "/" + k.file, wxBITMAP_TYPE_PNG));
    }
    free_farray2D(a, 0, nx - 1, 0, ny - 1);
    EXPECT_TRUE(zvtest::Boxes().empty());
}

}  // namespace

namespace {

class Box3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

TEST_F(Box3D, OutlineLeavesOutTheEdgesAtHighXHighYLowZ)
{
    zvZentavisW w;
    w.OpenGraph(0x73);
    w.ViewPoint3D(0.5f, 0.5f, 0);
    const unsigned from = w.GetList()->end;
    w.DrawBox3D();
    const auto lines = Polylines(w, from);
    ASSERT_EQ(lines.size(), 1u);
    auto corner = [&](const PointT<int>& p) {
        // Bits 1, 2 and 4 of the number stand for the high side in x, y and z. The projected point
        // is compared exactly, since the outline is expected to pass through the same integer
        // projection; -1 means that the point is no corner.
        for (int c = 0; c < 8; ++c) {
            int X, Y;
            zvProjectPoint(zvCurrentProjection(), (c & 1) ? w.x2 : w.x1, (c & 2) ? w.y2 : w.y1, (c & 4) ? w.z2 : w.z1,
                           X, Y);
            if (X == p.x && Y == p.y) return c;
        }
        return -1;
    };
    std::vector<std::pair<int, int>> edges;
    for (size_t k = 1; k < lines[0].size(); ++k) {
        int a = corner(lines[0][k - 1]), b = corner(lines[0][k]);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Putting the smaller corner first makes an edge count as the same one whichever way it is
        // drawn. The single stroke may run along an edge twice, so repeats are dropped.
        if (a > b) std::swap(a, b);
        // one box edge: the corners differ in one coordinate
        const int d = a ^ b;
        // Corners 1 and 5 give 4, a step in z alone; corners 1 and 2 would give 3, a diagonal
        // across a face.
        EXPECT_TRUE(d == 1 || d == 2 || d == 4);
        if (std::find(edges.begin(), edges.end(), std::make_pair(a, b)) == edges.end()) edges.push_back({a, b});
    }
    // A box has twelve edges, and the three that meet at the left-out corner are missing.
    EXPECT_EQ(edges.size(), 9u);
    for (const auto& e : edges) {
        EXPECT_NE(e.first, 1 | 2);  // high x, high y (upwards), low z
        EXPECT_NE(e.second, 1 | 2);
    }
}

TEST_F(Box3D, ComputingAPointRecordsNothingAndALogZeroIsMinusThirty)
{
    zvZentavisW w;
    w.SetDefaultCursor(1);
    w.OpenGraph(0x73);
    w.ViewPoint3D(0.3f, 0.2f, 0.1f);
    w.SetAxisScale3D(0, 10, 0, 0);
    w.SetAxisScale3D(0, 1, 1, 0);
    w.SetAxisScale3D(1e-40, 1, 2, 0x80);  // decades -40 .. 0
    w.zLog[1] = 0x80;
    const unsigned before = w.GetList()->end;
    // The last argument is false, so the point is only worked out and stored as the current one.
    w.MoveDraw3D(5, 0.5, 0, 1, 0, false);
    EXPECT_EQ(w.GetList()->end, before);
    // z = 0 on a log axis is log10 -> -30: the scale's value there
    EXPECT_EQ(w.curZ[1], int(-30 * w.zScale[1] + w.zOffset[1] + 0.5));
    // -30 lies ten decades up from -40 on an axis of forty, which is a quarter of the box's
    // height.
    EXPECT_NEAR(w.curZ[1], w.z1 + 0.25 * (w.z2 - w.z1), 1);
    EXPECT_EQ(w.curX[1], (w.x1 + w.x2) / 2);
    int X, Y, D, px, py;
    // MoveDraw3D leaves its projected point in state outside the widget, so this has to be read
    // before anything else is projected through it.
    zvLastProjectedPoint(X, Y, D);
    zvProjectPoint(zvCurrentProjection(), w.curX[1], w.curY[1], w.curZ[1], px, py);
    EXPECT_EQ(X, px);
    EXPECT_EQ(Y, py);
    // clamped into the box
    w.MoveDraw3D(50, 0.5, 1, 1, 0, true);
    EXPECT_EQ(w.curX[1], std::max(w.x1, w.x2));
}

TEST_F(Box3D, IntersectingAxesWaitForAllThreeAndPassThroughTheOrigin)
{
    zvZentavisW w;
    w.SetDefaultCursor(1);
    w.OpenGraph(0x73);
    w.ViewPoint3D(0.5f, 0.5f, 0);
    // An axis of this style crosses the others at the origin, whose place is known only when all
    // three scales are. Each axis therefore waits as pending, and the third one draws them all.
    w.XAxis3D(-1, 1, 0, "x", 0x10, 1);
    const unsigned afterX = w.GetList()->end;
    w.YAxis3D(-2, 2, 0, "y", 0x10, 1);
    EXPECT_EQ(w.axis[0].pending, 1);  // nothing drawn yet
    const unsigned beforeZ = w.GetList()->end;
    w.ZAxis3D(-3, 3, 0, "z", 0x10, 1);
    EXPECT_EQ(w.axis[0].pending + w.axis[1].pending + w.axis[2].pending, 0);
    EXPECT_GT(w.GetList()->end, beforeZ);
    EXPECT_GE(beforeZ, afterX);
    // the x axis line runs through the box point of (0, 0, 0)
    w.MoveDraw3D(0, 0, 0, 1, 0, false);
    EXPECT_EQ(w.xAxisY, w.curY[1]);
    EXPECT_EQ(w.zAxisPos, w.curZ[1]);
}

}  // namespace
