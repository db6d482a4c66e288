// The chart widget core: series indices, line styles, clamping to the plot
// box, arcs, the half-polar box, undefined scales, the mapping to canvas
// pixels and back, the widget registry, and the numbered colours.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <wx/frame.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvutil.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

class ChartCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

// In these lists 'P' is a move and 'Q' a line to a point; the comparison adds 1 for each match.
int CoreCountKind(const std::vector<zvtest::Record>& r, char k)
{
    int n = 0;
    for (const auto& x : r) n += x.kind == k;
    return n;
}

// OpenGraph comes first because it sets up the plot box that the axes are scaled to. Tests rely on
// the ranges given here, x from 0 to 10 and y from -1 to 1, when they choose points inside or
// outside the box.
void CoreAxes(zvZentavisW& w, int flags = 0)
{
    w.OpenGraph(flags);
    w.SetXAxis(0, 10, 0, "", 0, 0);
    w.SetYAxis(-1, 1, 0, "", 0, 0);
}

TEST_F(ChartCore, DefaultCursorIsClampedAndOutOfRangeSeriesUseIt)
{
    zvZentavisW w;
    // Valid series are 0 to 9, so 10 is the first value that has to be clamped.
    const std::pair<int, int> cases[] = {{15, 9}, {-3, 0}, {4, 4}, {9, 9}, {10, 9}};
    for (const auto& c : cases) {
        w.SetDefaultCursor(c.first);
        EXPECT_EQ(w.defaultCursor, c.second) << c.first;
    }
    w.SetDefaultCursor(3);
    // Series 0 gets a different x range from series 3 on purpose: 0.5 lies halfway across 0 to 1
    // but only a twentieth of the way across 0 to 10, so a fallback to series 0 would miss the
    // middle of the box.
    CoreAxes(w);  // axes of series 0
    w.SetXAxis(0, 1, 0, "", 0x20, 3);
    w.SetYAxis(0, 1, 0, "", 0x20, 3);
    for (int bad : {-1, 10}) {
        w.Move(0.5, 0.5, bad);
        EXPECT_EQ(w.curX[3], w.CalcIX(0.5, 3)) << bad;
        EXPECT_NEAR(w.curX[3], (w.plotLeft + w.plotRight) / 2.0, 1.0) << bad;
    }
    // Falling back to the default series is silent.
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ChartCore, MarkerOnlySeriesRecordMovesAndMarkers)
{
    struct Case {
        int linestyle, markstyle, wantLines;
    };
    // three draws; a square marker is four lines, a plus two
    const Case cases[] = {{0, 0, 3}, {-1, 0, 0}, {-1, 2, 4 * 4}, {-1, 5, 4 * 2}, {0, 2, 3 + 4 * 4}};
    for (const Case& c : cases) {
        zvZentavisW w;
        CoreAxes(w);
        w.linestyle[0] = short(c.linestyle);
        w.markstyle[0] = short(c.markstyle);
        // Remembers where the axes end, so that their own lines are not counted with those of the
        // curve.
        const unsigned from = w.GetList()->end;
        // The move sets a marker too, so there are four markers but three lines: line style 0 with
        // squares gives 3 + 4 * 4 = 19 line records, and line style -1 leaves just the 16 of the
        // squares.
        w.Move(1, 0, 0);
        w.Draw(2, 0.5, 0);
        w.Draw(3, -0.5, 0);
        w.Draw(4, 0, 0);
        EXPECT_EQ(CoreCountKind(zvtest::Records(*w.GetList(), from), 'Q'), c.wantLines) << c.linestyle << c.markstyle;
    }
}

TEST_F(ChartCore, DrawingOutsideTheBoxStopsAtItsEdgeUnlessClippingIsOff)
{
    // With 0x10 the point goes into the list unclamped, outside the box.
    for (int flags : {0, 0x10}) {
        zvZentavisW w;
        CoreAxes(w, flags);
        const unsigned from = w.GetList()->end;
        w.Move(5, 0, 0);
        // The segment from (5, 0) to (20, 3) crosses x = 10 at y = 1, exactly the box's corner.
        // Cutting along the segment and limiting each coordinate by itself therefore give the same
        // end point, and this test does not tell the two apart.
        w.Draw(20, 3, 0);
        const auto recs = zvtest::Records(*w.GetList(), from);
        ASSERT_EQ(recs.back().kind, 'Q');
        if (flags == 0) {
            EXPECT_EQ(recs.back().args[0], w.plotRight);
            EXPECT_EQ(recs.back().args[1], w.plotTop);
        } else {
            EXPECT_EQ(recs.back().args[0], w.CalcIX(20, 0));
            EXPECT_EQ(recs.back().args[1], w.CalcIY(3, 0));
            EXPECT_GT(recs.back().args[0], w.plotRight);
        }
    }
}

TEST_F(ChartCore, AFullCircleIsOneMoveAndEightyLinesOnTheCircle)
{
    zvZentavisW w;
    w.OpenGraph(0);
    w.SetXAxis(-2, 2, 0, "", 0, 0);
    w.SetYAxis(-2, 2, 0, "", 0, 0);
    const unsigned from = w.GetList()->end;
    // The arc starts at 0.3 rather than 0, so that a start angle that is ignored would not go
    // unnoticed in code that also draws partial arcs; after a full turn the last line ends where
    // the move began.
    w.DrawArc(0, 0, 1, 1, 0.3, 0.3 + 2 * M_PI, 0);
    const auto recs = zvtest::Records(*w.GetList(), from);
    EXPECT_EQ(CoreCountKind(recs, 'P'), 1);
    EXPECT_EQ(CoreCountKind(recs, 'Q'), 80);
    // yScale is negative because list coordinates grow downwards, hence the sign change for the
    // radius.
    const double cx = w.CalcIX(0, 0), cy = w.CalcIY(0, 0), rx = w.xScale[0], ry = -w.yScale[0];
    for (const auto& r : recs)
        if (r.kind == 'P' || r.kind == 'Q') {
            // Dividing by the radii turns the ellipse on the page into a unit circle. The points
            // are rounded to whole list units, so the tolerance is two such units as a fraction of
            // the x radius.
            EXPECT_NEAR(std::hypot((r.args[0] - cx) / rx, (r.args[1] - cy) / ry), 1.0, 2.0 / rx);
        }
}

TEST_F(ChartCore, AnArcShorterThanOneSegmentIsStillDrawnFromItsStartToItsEnd)
{
    // 0.01 rad rounds to no segment at the arc's spacing: the arc is still
    // one chord between its two ends, both on the circle.
    zvZentavisW w;
    w.OpenGraph(0);
    w.SetXAxis(-2, 2, 0, "", 0, 0);
    w.SetYAxis(-2, 2, 0, "", 0, 0);
    const unsigned from = w.GetList()->end;
    // At 80 segments to a turn one segment spans about 0.0785 rad, so this arc is 0.13 of a
    // segment.
    w.DrawArc(0, 0, 1, 1, 0.3, 0.31, 0);
    const auto recs = zvtest::Records(*w.GetList(), from);
    // Both counts are asserted first, since the loop below would check nothing if the records were
    // absent.
    ASSERT_EQ(CoreCountKind(recs, 'P'), 1);
    ASSERT_EQ(CoreCountKind(recs, 'Q'), 1);
    for (const auto& r : recs) {
        if (r.kind == 'P') {
            EXPECT_EQ(r.args[0], w.CalcIX(std::cos(0.3), 0));
            EXPECT_EQ(r.args[1], w.CalcIY(std::sin(0.3), 0));
        }
        if (r.kind == 'Q') {
            EXPECT_EQ(r.args[0], w.CalcIX(std::cos(0.31), 0));
            EXPECT_EQ(r.args[1], w.CalcIY(std::sin(0.31), 0));
        }
    }
}

TEST_F(ChartCore, TheHalfPolarBoxIsHalfAsHighAsWide)
{
    zvZentavisW w;
    w.OpenGraph(2);
    // The aspect factor converts a width in list units into the height that looks equally long.
    // Opening the graph again with flag 1 recomputes the box of the same widget at full height.
    EXPECT_NEAR(w.plotBottom - w.plotTop, (w.plotRight - w.plotLeft) * w.aspect / 2, 1.0);
    w.OpenGraph(1);
    EXPECT_NEAR(w.plotBottom - w.plotTop, (w.plotRight - w.plotLeft) * w.aspect, 1.0);
}

TEST_F(ChartCore, AnUndefinedScaleIsReportedOncePerSeriesAndDrawsNothing)
{
    zvZentavisW w;
    w.OpenGraph(0);
    // Series 0 gets an x scale but no y scale, and series 4 gets neither. The first Draw thus
    // reports y for series 0, the second is silent, and the Move reports both axes for series 4.
    w.SetXAxis(0, 1, 0, "", 0, 0);
    const unsigned from = w.GetList()->end;
    w.Draw(0.5, 0.5, 0);
    w.Draw(0.7, 0.5, 0);
    w.Move(0.5, 0.5, 4);
    auto count = [](const char* text) {
        int n = 0;
        for (const Box& b : zvtest::Boxes()) n += b.text.find(text) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("Code Error: undefined y-axis scale"), 2);  // series 0 and 4
    EXPECT_EQ(count("Code Error: undefined x-axis scale"), 1);  // series 4 only
    // These reports do not set the error flag, unlike a polygon with too many points.
    EXPECT_EQ(zvErrorRaised, 0);
    EXPECT_EQ(CoreCountKind(zvtest::Records(*w.GetList(), from), 'Q'), 0);
    // Starting from 7 shows that GetXY really writes zeros when the scale is undefined.
    int dx = 7, dy = 7;
    w.GetXY(0.5, 0.5, dx, dy, 0);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(ChartCore, CanvasPixelsMapBackToTheUserPointWithinOnePixel)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "core", wxDefaultPosition, wxSize(900, 700));
    wxWindow* canvas = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
    // The frame is shown and events are handled before the size is read, because a wxFrame
    // stretches its only child over its client area. The canvas may therefore not be 800 by 600,
    // and the test uses the actual size.
    frame->Show();
    zvtest::Pump();
    const wxSize s = canvas->GetClientSize();
    zvZentavisW w;
    w.GetCanvasLink().canvas = canvas;
    // The drawing takes the canvas from 0.1 to 0.9 across and 0.2 to 0.8 down, hence the factors
    // 0.8 and 0.6 below.
    w.GetCanvasLink().fractions = RectT<double>(0.1, 0.2, 0.9, 0.8);
    CoreAxes(w);
    // The size of one pixel in user units: the axis range divided by the plot box's width in
    // pixels, the full page being 8000 by 6000 list units. A box 4000 units wide on a canvas 1000
    // pixels wide would cover 400 pixels, or 0.025 user units each.
    const double pxUser = 10.0 / ((w.plotRight - w.plotLeft) * s.x * 0.8 / 8000);
    const double pyUser = 2.0 / ((w.plotBottom - w.plotTop) * s.y * 0.6 / 6000);
    for (double x : {0.0, 1.3, 5.0, 9.99})
        for (double y : {-1.0, -0.25, 0.6}) {
            const PointT<int> q = w.ToDevice(PointT<double>(x, y), 0);
            EXPECT_GE(q.x, int(s.x * 0.1));
            EXPECT_LE(q.x, int(s.x * 0.9) + 1);
            const PointT<double> p = w.ToUser(q, 0);
            // ToDevice yields whole pixels, so the way back can be off by up to one; the extra 1%
            // absorbs floating-point error.
            EXPECT_NEAR(p.x, x, pxUser * 1.01) << x << "," << y;
            EXPECT_NEAR(p.y, y, pyUser * 1.01) << x << "," << y;
        }
    // The widget outlives the frame, so its link is cut before the window it points to goes away.
    w.GetCanvasLink().canvas = nullptr;
    frame->Destroy();
    // Destroying a top-level window is deferred by wxWidgets until events are handled.
    zvtest::Pump();
}

TEST_F(ChartCore, LiveWidgetsAreKnownUntilDestroyed)
{
    auto* w = new zvZentavisW;
    // After the delete this address may only be compared, never followed, so the lookup has to
    // work without reading the object. The same holds for the address of the int below, which was
    // never a widget.
    const void* p = w;
    EXPECT_TRUE(w->ValidObject());
    EXPECT_TRUE(zvIsLiveWidget(p));
    delete w;
    EXPECT_FALSE(zvIsLiveWidget(p));
    EXPECT_FALSE(zvIsLiveWidget(nullptr));
    int local = 0;
    EXPECT_FALSE(zvIsLiveWidget(&local));
}

TEST_F(ChartCore, NumberedColoursHaveTheirNamesAndOutOfRangeMeansBlack)
{
    struct Case {
        int n;
        const char* name;
        // Red is in the low byte: Pale Blue, 0xFFD0C0, is red 0xC0, green 0xD0 and blue 0xFF.
        uint32_t rgb;
    };
    const Case cases[] = {{0, "White", 0xFFFFFF},     {1, "Black", 0},         {10, "Brown", 0x8080FF},
                          {5, "Cyan", 0x808000},      {25, "Pale Blue", 0xFFD0C0}, {26, "Black", 0},
                          {-1, "Black", 0},           {1000, "Black", 0}};
    for (const Case& c : cases) {
        EXPECT_STREQ(zvGetColourString(c.n), c.name) << c.n;
        // The value is both returned and stored; 7 is no expected colour, so an output left
        // unwritten shows up.
        uint32_t out = 7;
        EXPECT_EQ(zvGetColourValue(c.n, out), c.rgb) << c.n;
        EXPECT_EQ(out, c.rgb);
    }
}

TEST_F(ChartCore, SuggestedPositionsStayOnTheScreen)
{
    const wxSize screen(1280, 1024), size(500, 400);
    struct Case {
        wxRect rect;
        wxPoint want;
    };
    const Case cases[] = {
        {wxRect(100, 100, 300, 200), wxPoint(403, 100)},   // to the right
        {wxRect(900, 100, 300, 200), wxPoint(396, 100)},   // at the right edge: to the left
        {wxRect(200, 800, 900, 200), wxPoint(0, 624)},     // neither side fits; moved up to end at the bottom
        {wxRect(600, -30, 500, 200), wxPoint(96, 0)},      // negative y
        {wxRect(10, 10, 1000, 200), wxPoint(780, 10)},
    };
    for (const Case& c : cases) {
        const wxRect& r = c.rect;
        // the rule, written out independently
        int x;
        // For the first case 100 + 300 + 500 + 3 = 903 fits, giving 403. If neither side fits, the
        // overlaps decide: the third case compares 319 with 300 and goes to 0, while the last
        // compares 229 with 490 and goes to 1280 - 500 = 780.
        if (r.x + r.width + size.x + 3 < screen.x)
            x = r.x + r.width + 3;
        else if (r.x - size.x - 4 > 0)
            x = r.x - size.x - 4;
        else
            x = (r.x + r.width + size.x - screen.x - 1 > size.x - r.x) ? 0 : screen.x - size.x;
        const int y = std::min(std::max(r.y, 0), screen.y - size.y);
        // First the table is checked against the rule, then the function against the table.
        EXPECT_EQ(wxPoint(x, y), c.want);
        EXPECT_EQ(getSuggestedScreenPosition(r, size, screen), c.want) << r.x << "," << r.y;
    }
}

}  // namespace

namespace {

TEST(ChartCoreDeathTest, AWidgetBeforeTheLibraryStartsEndsTheProgram)
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The statement runs in a child process, so closing the library there does not affect the
    // other tests. Reaching exit(0) would mean the constructor returned, and the test would fail
    // on the exit code.
    EXPECT_EXIT(
        {
            zvZentavis::CloseDown();
            zvZentavisW w;
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "cannot construct widget before call to zvInitialise");
}

class DrawOptions : public ::testing::Test {
protected:
    void SetUp() override { zvtest::Reset(); }
};

TEST_F(DrawOptions, OkAppendsATextStyleOnlyWhenFontOrSizeChanged)
{
    struct Case {
        int pen, size, font;
        bool ok;
        int wantPenRecords, wantStyleRecords;
    };
    const Case cases[] = {
        {4, 320, 2, true, 1, 1},   // pen, size and font changed
        {1, 0, 0, true, 0, 0},     // unchanged (size 0: kept as it is)
        {4, 100, 3, false, 0, 0},  // cancelled
        {1, 200, 0, true, 0, 1},   // size only
    };
    for (const Case& c : cases) {
        // Each case gets a new frame and widget, so the pen, size and font changed by one case are
        // not the starting values of the next.
        auto* f = new zvFrame(nullptr, "options", 400, 300, false);
        auto* w = new zvZentavisW;
        w->OpenGraph(0);
        f->Insert(w, true, 0);
        // A case with size 0 types the current size back in, which has to count as no change.
        const int size0 = w->GetDC().size;
        const unsigned from = w->GetList()->end;
        // The first function opens the dialog through the menu command; the second fills it in and
        // closes it while the first is still waiting.
        testgui::RunAnswered(
            [f] {
                wxCommandEvent cmd(wxEVT_MENU, 11011);
                f->GetEventHandler()->ProcessEvent(cmd);
                return 0;
            },
            [&](wxDialog* d) {
                EXPECT_EQ(d->GetTitle(), "Zentavis Options");
                wxDynamicCast(d->FindWindow("IDC_ZVPEN"), wxRadioBox)->SetSelection(c.pen);
                wxDynamicCast(d->FindWindow("IDC_ZVSIZE"), wxTextCtrl)
                    ->ChangeValue(wxString::Format("%d", c.size ? c.size : size0));
                wxDynamicCast(d->FindWindow("IDC_ZVFONT"), zrChoice)->SetSelection(c.font);
                testgui::ClickButton(d->FindWindow(c.ok ? "IDOK" : "IDCANCEL"));
            });
        int pens = 0, styles = 0;
        zvtest::Record style{};
        for (const auto& r : zvtest::Records(*w->GetList(), from)) {
            pens += r.kind == 'W';
            if (r.kind == 'Y') {
                ++styles;
                style = r;
            }
        }
        EXPECT_EQ(pens, c.wantPenRecords) << c.pen << " " << c.size;
        EXPECT_EQ(styles, c.wantStyleRecords) << c.pen << " " << c.size;
        // Argument 0 of a 'Y' record is the font and argument 2 the size. A size-only change still
        // records the font, here 0.
        if (styles) {
            EXPECT_EQ(style.args[0], c.font);
            EXPECT_EQ(style.args[2], c.size);
        }
        f->Destroy();
        zvtest::Pump();
    }
}

}  // namespace

namespace {

TEST_F(ChartCore, PolarCurvesTurnByAQuarterInTheHalfPlane)
{
    zvZentavisW w;
    const float theta[3] = {0, 0.5f * float(M_PI), float(M_PI) / 4}, r[3] = {1, 0.5f, 0.8f};
    w.AutoP(theta, r, 2, 3);
    // The whole list is read, axes included; the curve is recorded last, so its points are the
    // final three.
    const auto recs = zvtest::Records(*w.GetList());
    std::vector<zvtest::Record> curve;
    for (const auto& x : recs)
        if (x.kind == 'P' || x.kind == 'Q') curve.push_back(x);
    // Guards the subtraction of 3 from an unsigned size below.
    ASSERT_GE(curve.size(), 3u);
    // the last three points: angle 0 points straight up, pi/2 to the left
    const double c = M_PI / 2;
    // With the quarter turn, angle 0 and radius 1 give (0, 1), and pi/2 with radius 0.5 gives
    // (-0.5, 0).
    for (int i = 0; i < 3; ++i) {
        const auto& p = curve[curve.size() - 3 + size_t(i)];
        EXPECT_EQ(p.args[0], w.CalcIX(r[i] * std::cos(theta[i] + c), 0)) << i;
        EXPECT_EQ(p.args[1], w.CalcIY(r[i] * std::sin(theta[i] + c), 0)) << i;
    }
    EXPECT_NEAR(w.CalcIY(1, 0), w.plotTop, 1);
    EXPECT_NEAR(w.CalcIX(0, 0), (w.plotLeft + w.plotRight) / 2.0, 1);
}

TEST_F(ChartCore, IndexRangeArraysHoldExactlyTheirRange)
{
    const float source[5] = {10, 11, 12, 13, 14};
    float* a = nullptr;
    int base = 0;
    // The copy is addressed with the source's own indices: a[1] to a[3] hold 11 to 13, and a[0]
    // does not belong to it.
    ASSERT_TRUE(zvCopyFloatRange(a, source, base, 1, 3));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(base, 1);
    EXPECT_EQ(a[1], 11);
    EXPECT_EQ(a[3], 13);
    // An upper bound of 0 counts as an empty range even from 0; the call succeeds and leaves a
    // null pointer.
    for (int ub : {0, -4}) {
        EXPECT_TRUE(zvCopyFloatRange(a, source, base, 0, ub));
        EXPECT_EQ(a, nullptr) << ub;
    }
    // 2^29 + 1 floats of 4 bytes are just over 2 GiB.
    EXPECT_FALSE(zvCopyFloatRange(a, nullptr, base, 0, 1 << 29));  // refused, nothing allocated
    EXPECT_EQ(a, nullptr);
}

TEST(ChartCoreDeathTest, AGraphTitleWithoutAPlotEndsTheProgram)
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // SetGraphTitle must end the child with code 1 and the message; exit(0) is reached only if it
    // returns.
    EXPECT_EXIT(
        {
            zvZentavisW w;
            w.SetGraphTitle(0, 1, "title");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Must call OpenGraph first");
}

}  // namespace

namespace {

TEST_F(ChartCore, TheInputBoxCutsItsAnswerAndLeavesTheBufferOnCancel)
{
    struct Case {
        const char* typed;
        bool ok;
        int length;
        int want;
        const char* buffer;
    };
    // The length includes the closing zero, so 6 keeps "hello". Confirming an empty text counts as
    // a cancel: the result is 0 and the buffer stays unchanged.
    const Case cases[] = {{"hello world", true, 6, 1, "hello"},
                          {"abc", true, 50, 1, "abc"},
                          {"ignored", false, 50, 0, "before"},
                          {"", true, 50, 0, "before"}};
    for (const Case& c : cases) {
        // The old content serves twice, as the text the box must show at first and as the mark of
        // an untouched buffer.
        char buffer[64] = "before";
        std::string shown;
        const int got = testgui::RunAnswered(
            [&] { return zvInputBox(nullptr, "Zentavis", "Enter your text", buffer, c.length); },
            [&](wxDialog* d) {
                wxTextCtrl* t = nullptr;
                for (wxWindow* w : d->GetChildren())
                    if (!t) t = wxDynamicCast(w, wxTextCtrl);
                ASSERT_NE(t, nullptr);
                shown = std::string(t->GetValue().utf8_str());
                t->ChangeValue(wxString::FromUTF8(c.typed));
                testgui::ClickButton(d->FindWindow(c.ok ? wxID_OK : wxID_CANCEL));
            });
        EXPECT_EQ(shown, "before") << c.typed;
        EXPECT_EQ(got, c.want) << c.typed;
        EXPECT_STREQ(buffer, c.buffer) << c.typed;
    }
}

TEST_F(ChartCore, ComplexRangeArraysStartAtZeroAndCopyTheirRange)
{
    const std::complex<double> src[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    std::complex<double>* a = nullptr;
    int base = 0;
    // Without a source the elements of the range are set to zero.
    ASSERT_TRUE(zvCopyComplexRange(a, nullptr, base, 2, 3));
    EXPECT_EQ(a[2], std::complex<double>(0, 0));
    EXPECT_EQ(a[3], std::complex<double>(0, 0));
    // The pointer still holds the range 2 to 3 here; the call replaces it and moves base to 1.
    ASSERT_TRUE(zvCopyComplexRange(a, src, base, 1, 3));
    EXPECT_EQ(base, 1);
    EXPECT_EQ(a[1], src[1]);
    EXPECT_EQ(a[3], src[3]);
    // The base belongs to the array and is passed along with it; the pointer comes back null.
    zvFreeComplexRange(a, base);
    EXPECT_EQ(a, nullptr);
}

}  // namespace
