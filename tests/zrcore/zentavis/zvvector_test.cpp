// The vector chart: arrow geometry read back from the display list (the
// field (-y, x) turns about the origin), thinning by the grid spacings, the
// refusals, the properties dialog's corrections and its "Set As Default".
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvvector.h"
#include "zv_env.h"

namespace {

// One arrow as recorded: the shaft from (q, s) to (r, t) in device units,
// the barb's end, and the pen width.
struct Arrow {
    // ArrowsOf fills this by position, so the order of the fields has to match its braces.
    int q, s, r, t, bx, by, width;
};

// Arrows are a move, pen 20's style, the pen's selection, the shaft and the
// barb; nothing else records pen 20.
std::vector<Arrow> ArrowsOf(zvZentavisW& w)
{
    const std::vector<zvtest::Record> rec = zvtest::Records(*w.GetList());
    std::vector<Arrow> out;
    // The window runs from the move at k - 1 to the barb at k + 3, hence the start at 1. Adding to
    // k instead of subtracting from size() keeps the unsigned test right for a list shorter than
    // four records.
    for (size_t k = 1; k + 3 < rec.size(); ++k) {
        if (rec[k].kind != 'a' || rec[k].args.size() < 4 || rec[k].args[0] != 20) continue;
        const zvtest::Record &move = rec[k - 1], &shaft = rec[k + 2], &barb = rec[k + 3];
        // EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value; an
        // arrow with a wrong neighbour is reported and still collected.
        EXPECT_EQ(move.kind, 'P');
        EXPECT_EQ(rec[k + 1].kind, 'W');
        EXPECT_EQ(shaft.kind, 'Q');
        EXPECT_EQ(barb.kind, 'Q');
        out.push_back(Arrow{move.args[0], move.args[1], shaft.args[0], shaft.args[1], barb.args[0], barb.args[1],
                            rec[k].args[3]});
    }
    return out;
}

struct Grid {
    std::vector<std::vector<double>> u, v;
    std::vector<double*> ur, vr;
    // The first index is the column (x), the second the row (y), and all values start at zero. v
    // copies u, which works because u is declared first. ur and vr point into the inner vectors,
    // so those must not be resized, and a copied Grid would still point at the original's numbers.
    Grid(int nx, int ny) : u(size_t(nx), std::vector<double>(size_t(ny))), v(u)
    {
        for (int i = 0; i < nx; ++i) {
            ur.push_back(u[size_t(i)].data());
            vr.push_back(v[size_t(i)].data());
        }
    }
};

// The dialog's "Set As Default" writes to the program-wide vecProp, from which new charts take
// their properties; saving and restoring it keeps one test's default out of the next.
class VectorChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        saved = zvp().vecProp;
    }
    void TearDown() override
    {
        zvp().vecProp = saved;
        zvErrorRaised = 0;
    }
    zvVectorPlotProperties saved;
};

TEST_F(VectorChart, ArrowsOfARotationPointAlongTheFieldAndTheLongestIsOneGridStep)
{
    const int n = 21;
    Grid g(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = -1 + 0.1 * i, y = -1 + 0.1 * j;
            g.u[size_t(i)][size_t(j)] = -y;
            g.v[size_t(i)][size_t(j)] = x;
        }
    zvVectorW w;
    // The index bounds are inclusive. SetData has to come before SetXData, which otherwise reports
    // an error, as the missing-data test shows.
    w.SetData(g.ur.data(), g.vr.data(), 0, n - 1, 0, n - 1);
    w.SetXData(-1.f, 1.f, "x");
    w.SetYData(-1.f, 1.f, "y");
    // room beyond the outer points: no arrow leaves the plot
    w.SetXAxisLimits(-1.2f, 1.2f);
    w.SetYAxisLimits(-1.2f, 1.2f);
    w.CmPlot();
    EXPECT_TRUE(zvtest::Boxes().empty());
    const std::vector<Arrow> arrows = ArrowsOf(w);
    ASSERT_GT(arrows.size(), 300u);
    // Scales and offsets are kept per cursor; device = user * scale + offset, which the loop below
    // inverts.
    const int c = w.defaultCursor;
    const double sx = w.xScale[c], sy = w.yScale[c];
    double longest = 0;
    std::set<std::pair<int, int>> seen;
    for (const Arrow& a : arrows) {
        // back to user units: the centre names the grid point
        const double cx = ((a.q + a.r) / 2.0 - w.xOffset[c]) / sx, cy = ((a.s + a.t) / 2.0 - w.yOffset[c]) / sy;
        // A centre read back as 0.3 gives (0.3 + 1) / 0.1 = 13. Rounding is needed because the
        // ends were stored as whole device units.
        const int i = int(std::lround((cx + 1) / 0.1)), j = int(std::lround((cy + 1) / 0.1));
        ASSERT_TRUE(i >= 0 && i < n && j >= 0 && j < n);
        // Recorded before the origin is skipped, so the centre point counts in the n * n arrows
        // expected below.
        seen.insert({i, j});
        const double x = -1 + 0.1 * i, y = -1 + 0.1 * j;
        const double du = (a.r - a.q) / sx, dv = (a.t - a.s) / sy;
        const double len = std::hypot(du, dv);
        longest = std::max(longest, len);
        // atan2(0, 0) gives no usable direction to compare.
        if (i == 10 && j == 10) continue;  // no field at the origin
        // the ends are whole device units: a short shaft's direction is
        // only known to within the angle one unit subtends
        const double devLen = std::hypot(double(a.r - a.q), double(a.t - a.s));
        // A shaft of 10 units is allowed atan(0.15), about 8.5 degrees; from about 86 units on,
        // the floor of one degree takes over.
        const double tol = std::max(M_PI / 180, std::atan(1.5 / devLen));
        double diff = std::atan2(dv, du) - std::atan2(x, -y);
        // Folds the difference into -pi..pi: directions of 3.1 and -3.1 differ by 6.2, which
        // becomes about -0.08 instead of failing as nearly a full turn.
        diff = std::remainder(diff, 2 * M_PI);
        EXPECT_LT(std::fabs(diff), tol) << i << "," << j;
        // width follows the magnitude: truncate(|F| / |F|max * 20)
        EXPECT_EQ(a.width, int(float(std::hypot(x, y) / std::sqrt(2.0)) * 20)) << i << "," << j;
    }
    // Two arrows centred on the same grid point would leave the set smaller than the list.
    EXPECT_EQ(seen.size(), arrows.size()) << "one arrow per grid point";
    EXPECT_EQ(arrows.size(), size_t(n * n));
    // the grid step is 0.1; one device unit either way at either end
    EXPECT_NEAR(longest, 0.1, 2.5 / std::min(std::fabs(sx), std::fabs(sy)));
    // A lower bound that holds even where a coarse scale makes the tolerance above wide.
    EXPECT_GT(longest, 0.09);
}

TEST_F(VectorChart, AZeroFieldDrawsItsAxesButNoArrows)
{
    // Left unfilled: a new Grid is zero everywhere.
    Grid g(5, 4);
    zvVectorW w;
    w.props.hasColourMap = false;
    w.SetData(g.ur.data(), g.vr.data(), 0, 4, 0, 3);
    w.SetXData(0.f, 4.f, "x");
    w.SetYData(0.f, 3.f, "y");
    w.CmPlot();
    EXPECT_TRUE(ArrowsOf(w).empty());
    int lines = 0;
    for (const zvtest::Record& r : zvtest::Records(*w.GetList())) lines += r.kind == 'Q';
    EXPECT_GT(lines, 8) << "axes and ticks";
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(VectorChart, SpacingsOneAndAQuarterDrawEveryFourthRowWithTheStepOfFourRows)
{
    const int nx = 9, ny = 33;  // x 0..8 step 1, y 0..8 step 0.25
    Grid g(nx, ny);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) g.u[size_t(i)][size_t(j)] = 1;  // all along x, all the longest
    zvVectorW w;
    w.SetData(g.ur.data(), g.vr.data(), 0, nx - 1, 0, ny - 1);
    w.SetXData(0.f, 8.f, "x");
    w.SetYData(0.f, 8.f, "y");
    w.CmPlot();
    const std::vector<Arrow> arrows = ArrowsOf(w);
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_FALSE(arrows.empty());
    const int c = w.defaultCursor;
    std::set<long> rows;
    for (const Arrow& a : arrows) {
        const double cy = ((a.s + a.t) / 2.0 - w.yOffset[c]) / w.yScale[c];
        // A centre at y = 2 gives row 8, which is kept; one at 1.25 would give row 5 and fail the
        // test for multiples of four.
        const long j = std::lround(cy / 0.25);
        EXPECT_EQ(j % 4, 0) << "row " << j;
        rows.insert(j);
        // the unit is min(x step, four rows) = 1
        EXPECT_NEAR((a.r - a.q) / w.xScale[c], 1.0, 2.0 / w.xScale[c]);
    }
    // Nine rows qualify (0, 4, up to 32), so the bound allows for up to three not being drawn.
    EXPECT_GE(rows.size(), 6u);
}

TEST_F(VectorChart, ASingleRowOrColumnIsRefusedAndMissingDataIsReported)
{
    struct Case {
        int nx, ny;
        const char* box;
    };
    const Case cases[] = {{1, 5, "vector chart needs at least two columns and two rows"},
                          {5, 1, "vector chart needs at least two columns and two rows"}};
    for (const Case& k : cases) {
        // Inside the loop, so that the count of exactly one box applies to this case alone.
        zvtest::Reset();
        Grid g(k.nx, k.ny);
        zvVectorW w;
        w.SetData(g.ur.data(), g.vr.data(), 0, k.nx - 1, 0, k.ny - 1);
        w.SetXData(0.f, 1.f, "x");
        w.SetYData(0.f, 1.f, "y");
        w.CmPlot();
        ASSERT_EQ(zvtest::Boxes().size(), 1u);
        EXPECT_EQ(zvtest::Boxes()[0].text, k.box);
        EXPECT_EQ(w.GetList()->end, 0u) << "nothing drawn";
    }
    zvtest::Reset();
    // SetData and SetYData are left out on purpose. The comparison below also fixes the order of
    // the messages: SetXData's complaint first, then the two from CmPlot.
    zvVectorW empty;
    empty.SetXData(0.f, 1.f, "x");
    empty.CmPlot();
    std::vector<std::string> texts;
    for (const Box& b : zvtest::Boxes()) texts.push_back(b.text);
    const std::vector<std::string> want = {
        "Code error in zvVectorW::SetXData(), zvVectorW::SetData() must be called first",
        "Code error - zvVectorW::SetYData() not called", "Code error - zvVectorW has no data"};
    EXPECT_EQ(texts, want);
    EXPECT_EQ(empty.GetList()->end, 0u);
}

// ------------------------------------------------------------ dialog

wxFrame* DialogParent()
{
    // Made on the first call, not at static initialisation, because a window can't be created
    // before wxWidgets is running; later calls share it.
    static wxFrame* f = nullptr;
    if (!f) f = new wxFrame(nullptr, wxID_ANY, "vector dialogs");
    return f;
}

// ChangeValue sends no text event, unlike SetValue, so the dialog gets to know the new text when
// it reads the control. A failed ASSERT leaves this helper, not the calling test.
void SetText(wxDialog* d, const char* name, const char* text)
{
    auto* t = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID(name)), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    t->ChangeValue(text);
}

void Press(wxDialog* d, const char* name) { testgui::ClickButton(d->FindWindow(wxXmlResource::GetXRCID(name))); }

TEST_F(VectorChart, ThePropertiesDialogCorrectsThicknessAndLevels)
{
    struct Case {
        const char *thickness, *levels;
        int wantThickness, wantLevels;
    };
    // A value out of range is replaced, not clamped to the nearest limit: a thickness of 55
    // becomes 1, not the upper limit, and a level count of 1 becomes 80. Thickness 40 and levels 2
    // and 80 are kept.
    const Case cases[] = {{"0", "10", 1, 10}, {"55", "2", 1, 2}, {"1", "1", 1, 80}, {"40", "80", 40, 80}};
    for (const Case& k : cases) {
        zvVectorPlotProperties p = zvp().vecProp;
        // The second lambda acts on the open dialog; the result is what EditVectorPlotProps
        // returns, 1 after OK and 2 after Cancel.
        const int r = testgui::RunAnswered([&] { return EditVectorPlotProps(DialogParent(), p); },
                                           [&](wxDialog* d) {
                                               EXPECT_EQ(d->GetTitle(), "Display Options");
                                               SetText(d, "IDC_THICKNESSES", k.thickness);
                                               SetText(d, "IDC_COLOURLEVELS", k.levels);
                                               Press(d, "IDC_OK");
                                           });
        EXPECT_EQ(r, 1) << k.thickness;
        EXPECT_EQ(p.noOfThicknesses, k.wantThickness) << k.thickness;
        EXPECT_EQ(p.noOfColLevels, k.wantLevels) << k.levels;
    }
}

TEST_F(VectorChart, CancelAfterSetAsDefaultKeepsTheChartAndChangesTheDefault)
{
    zvVectorW w;
    const zvVectorPlotProperties before = w.props;
    // The chart's own properties are passed, not a copy, so a change that Cancel failed to hold
    // back would show in w.props.
    const int r = testgui::RunAnswered([&] { return EditVectorPlotProps(DialogParent(), w.props); },
                                       [&](wxDialog* d) {
                                           SetText(d, "IDC_THICKNESSES", "7");
                                           SetText(d, "IDC_COLOURLEVELS", "1");
                                           Press(d, "IDC_SETASDEFAULT");
                                           Press(d, "IDC_CANCEL");
                                       });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(w.props.noOfThicknesses, before.noOfThicknesses);
    EXPECT_EQ(w.props.noOfColLevels, before.noOfColLevels);
    EXPECT_EQ(zvp().vecProp.noOfThicknesses, 7);
    EXPECT_EQ(zvp().vecProp.noOfColLevels, 80) << "the default is corrected too";
    // Built after the default changed, so it shows that new charts start from it.
    zvVectorW later;
    EXPECT_EQ(later.props.noOfThicknesses, 7);
}

TEST_F(VectorChart, TheSchemeCheckBoxSwitchesTheArrowColourControls)
{
    zvVectorPlotProperties p = zvp().vecProp;
    // Set explicitly so that the first checks don't depend on the default in force.
    p.usePenScheme = false;
    testgui::RunAnswered([&] { return EditVectorPlotProps(DialogParent(), p); },
                         [&](wxDialog* d) {
                             auto find = [&](const char* n) { return d->FindWindow(wxXmlResource::GetXRCID(n)); };
                             EXPECT_FALSE(find("IDC_PENSCHEMEIDX")->IsEnabled());
                             EXPECT_TRUE(find("IDC_EDITPENCOLOUR")->IsEnabled());
                             auto* box = wxDynamicCast(find("IDC_USEPENSCHEME"), wxCheckBox);
                             ASSERT_NE(box, nullptr);
                             box->SetValue(true);
                             // SetValue raises no event, so the click's event is made by hand. Its
                             // checked state is not filled in, so a handler has to ask the box
                             // itself.
                             wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
                             e.SetEventObject(box);
                             box->GetEventHandler()->ProcessEvent(e);
                             EXPECT_TRUE(find("IDC_PENSCHEMEIDX")->IsEnabled());
                             EXPECT_TRUE(find("IDC_EDITCOLOURSCHEME")->IsEnabled());
                             EXPECT_FALSE(find("IDC_EDITPENCOLOUR")->IsEnabled());
                             Press(d, "IDC_OK");
                         });
    EXPECT_TRUE(p.usePenScheme);
}

}  // namespace
