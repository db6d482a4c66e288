// Chart windows and the older call set: one widget covering the canvas with
// its menu bar, deletion through the widget part, the lower-case calls'
// conversions; opening chart files of every kind by their first word.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/menu.h>

#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvloadchart.h"
#include "zrcore/zentavis/zvvector.h"
#include "zrcore/zentavis/zvwindows.h"
#include "zv_env.h"

namespace {

// Creates chart windows, each of which is both a frame and a chart widget, and checks that the two
// halves agree on canvas, menu bar and lifetime. Another group compares the lower-case calls with
// their newer counterparts through the widget state and the recorded drawing list. The loading
// tests write a chart file first, pass its path to zvLoadChart and inspect the window that comes
// back. The fixture clears the recorded message boxes before each test and pumps events after it.
std::vector<int> MenuIds(wxMenuBar* mb)
{
    std::vector<int> ids;
    // The bar is tested before each use, so a window without one gives an empty list. Items inside
    // submenus are not visited.
    for (size_t m = 0; mb && m < mb->GetMenuCount(); ++m)
        for (wxMenuItem* it : mb->GetMenu(m)->GetMenuItems())
            if (!it->IsSeparator()) ids.push_back(it->GetId());
    return ids;
}

int DarkPixels(zvCanvas* c, const char* save)
{
    const wxSize s = c->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    {
        // The inner block ends the memory DC, which releases the bitmap before it is converted to
        // an image.
        wxMemoryDC dc(bmp);
        c->PaintAll(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    if (save) img.SaveFile(std::string(ZR_BINARY_DIR "/") + save, wxBITMAP_TYPE_PNG);
    int dark = 0;
    // The sum is formed before the comparison, so each pixel adds 0 or 1. Black (0) and pure red
    // (255) count as dark; white (765) does not.
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) dark += img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) < 300;
    return dark;
}

class ChartWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override
    {
        // wxWidgets defers the deletion of a frame closed with Destroy(), so events are run here
        // to keep that work out of the next test.
        zvtest::Pump();
        zvErrorRaised = 0;
    }
};

TEST_F(ChartWindows, AWindowShowsItsOwnWidgetOverTheWholeCanvasWithItsMenuBar)
{
    struct Kind {
        const char* name;
        zvFrame* frame;
        zvZentavisW* widget;
        std::vector<int> menu;
    };
    auto* a = new zvZentavis(nullptr, "plain", 400, 300);
    auto* b = new Zentavis(nullptr, "older", 400, 300);
    auto* c = new zvVector(nullptr, "vectors", 400, 300);
    const std::vector<int> plain = {11002, 11003, 11004, 11006, 11007, 11008, 11009, 11011, 11017};
    // Order matters in the comparison: the vector window has the plain entries in the same
    // sequence, with 11031 and 11012 put before 11011, and 11014 before 11017.
    const std::vector<int> vector = {11002, 11003, 11004, 11006, 11007, 11008, 11009, 11031, 11012, 11011, 11014, 11017};
    // Each window is held through both of its base classes, since the frame and widget pointers to
    // one object need not have the same address.
    const Kind kinds[] = {{"zvZentavis", a, static_cast<zvZentavisW*>(a), plain},
                          {"Zentavis", b, static_cast<zvZentavisW*>(b), plain},
                          {"zvVector", c, static_cast<zvZentavisW*>(c), vector}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        zvCanvas* cv = k.frame->GetCanvas();
        ASSERT_NE(cv, nullptr);
        EXPECT_EQ(cv->CountWidgets(), 1);
        EXPECT_EQ(cv->GetCurWidget(), k.widget);
        EXPECT_EQ(k.widget->getCanvas(), cv);
        const RectT<double> f = k.widget->GetCanvasLink().fractions;
        EXPECT_EQ(f.x1, 0);
        EXPECT_EQ(f.y1, 0);
        EXPECT_EQ(f.x2, 1);
        EXPECT_EQ(f.y2, 1);
        ASSERT_NE(k.frame->wxFrame::GetMenuBar(), nullptr);
        // The qualified call asks wxFrame itself for its bar, which must be the very object the
        // widget reports, not an equal copy.
        EXPECT_EQ(k.frame->wxFrame::GetMenuBar(), k.widget->GetMenuBar());
        EXPECT_EQ(MenuIds(k.widget->GetMenuBar()), k.menu);
        EXPECT_EQ(k.widget->errorParent, k.frame);
    }
    a->Destroy();
    b->Destroy();
    c->Destroy();
}

TEST_F(ChartWindows, DeletingThroughTheWidgetPartDestroysTheWholeWindowOnce)
{
    for (int kind = 0; kind < 3; ++kind) {
        zvZentavisW* w = nullptr;
        zvFrame* f = nullptr;
        if (kind == 0) {
            auto* x = new zvZentavis(nullptr, "delete me", 300, 200);
            w = x;
            f = x;
        } else if (kind == 1) {
            auto* x = new zvVector(nullptr, "delete me", 300, 200);
            w = x;
            f = x;
        } else {
            auto* x = new zvChart(nullptr, "delete me", 0, 10, 300, 200);
            w = x;
            f = x;
        }
        w->MoveToW(10, 10);
        w->LineToW(7000, 5000);
        // Events are run after drawing, so the window being deleted has been in use and is not one
        // just constructed.
        zvtest::Pump();
        ASSERT_TRUE(zvIsLiveFrame(f));
        ASSERT_TRUE(zvIsLiveWidget(w));
        // Deleting the widget part must take the frame with it at once, without waiting for the
        // event loop. From here on w and f are used only for lookup and comparison, not to reach
        // the object.
        delete w;
        EXPECT_FALSE(zvIsLiveFrame(f)) << kind;
        EXPECT_FALSE(zvIsLiveWidget(w)) << kind;
        for (wxWindow* t : wxTopLevelWindows) EXPECT_NE(t, static_cast<wxWindow*>(f)) << kind;
        zvtest::Pump();  // nothing pending may touch it again
    }
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ChartWindows, TheOlderCallsConvertAsTheyShould)
{
    ZentavisW z;
    // Any non-zero value, negative ones included, is stored as 1; zero is stored as 0.
    for (int v : {5, 1, -3}) {
        z.xaxislock(v);
        EXPECT_EQ(z.axisLock[0], 1) << v;
        z.yaxislock(v);
        EXPECT_EQ(z.axisLock[1], 1) << v;
    }
    z.xaxislock(0);
    EXPECT_EQ(z.axisLock[0], 0);
    ZentavisW a;
    zvZentavisW b;
    a.putpixelw();
    b.PutPixelW(1);
    ASSERT_EQ(a.GetList()->end, b.GetList()->end);
    // end serves as the byte count for memcmp, so two empty lists would compare equal and prove
    // nothing.
    ASSERT_GT(a.GetList()->end, 0u);
    EXPECT_EQ(std::memcmp(a.GetList()->buffer, b.GetList()->buffer, a.GetList()->end), 0);
    a.SetTextStyle(0, 0, 10, 3);
    // The three-argument call changes font and size but has no flags argument, so the flags value
    // 3 set just before must survive.
    a.settextstyle(1, 0, 20);
    EXPECT_EQ(a.GetDC().textFlags, 3);
    EXPECT_EQ(a.GetDC().font, 1);
    EXPECT_EQ(a.GetDC().size, 20);

    // Plot is overridden to count its calls, which shows whether the lower-case call goes through
    // virtual dispatch.
    struct Counted : zvchartW {
        Counted() : zvchartW(0, 4) {}
        void Plot() override { ++plots; }
        int plots = 0;
    } chart;
    chart.plot();
    EXPECT_EQ(chart.plots, 1) << "plot() runs the derived Plot";
}

// ------------------------------------------------------------ loading

std::string VectorFixture()
{
    zvVectorW w;
    double rows[4][3];
    double* u[4];
    double* v[4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) rows[i][j] = 1 + i - j;
        // Both components share the same rows, so u = v = 1 + i - j: 4 at column 3, row 0 and -1
        // at column 0, row 2.
        u[i] = v[i] = rows[i];
    }
    w.SetData(u, v, 0, 3, 0, 2);
    w.SetXData(0.f, 3.f, "x");
    w.SetYData(0.f, 2.f, "y");
    const std::string path = zvtest::TempPath("vector.cht");
    // EXPECT is used because a fatal ASSERT can appear only in a function returning void, and this
    // one returns the path.
    EXPECT_TRUE(w.ExportData(path.c_str()));
    return path;
}

std::string LineFixture()
{
    zvChartW c(0, 10);
    // Indices 0 to 10 are inclusive, hence eleven points, with y running from 0 to 100.
    std::vector<float> x(11), y(11);
    for (int i = 0; i <= 10; ++i) {
        x[size_t(i)] = float(i);
        y[size_t(i)] = float(i * i);
    }
    c.SetXData(x.data(), "x", 0);
    c.SetYData(y.data(), "square", 0);
    const std::string path = zvtest::TempPath("line.cht");
    EXPECT_TRUE(c.ExportData(path.c_str(), true));
    return path;
}

size_t TopWindows() { return wxTopLevelWindows.GetCount(); }

TEST_F(ChartWindows, EachChartFileOpensInAWindowOfItsKindAndIsPlotted)
{
    {
        // The returned string is a temporary that lives until the end of this statement, so the
        // pointer stays valid for the whole load.
        zvFrame* f = zvLoadChart(nullptr, VectorFixture().c_str());
        auto* v = dynamic_cast<zvVector*>(f);
        // The cast gives null for a window of another kind, so this checks the kind and guards the
        // calls below.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetTitle(), "Vector Plot");
        // The test itself does not call Plot, so a non-empty list shows that loading already drew
        // the chart.
        EXPECT_GT(v->GetList()->end, 0u) << "plotted";
        EXPECT_EQ(v->ix2, 3);
        zvtest::Pump();
        EXPECT_GT(DarkPixels(v->GetCanvas(), "zentavis_vector_window.png"), 200);
        v->Destroy();
    }
    {
        zvFrame* f = zvLoadChart(nullptr, LineFixture().c_str());
        auto* c = dynamic_cast<zvChart*>(f);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetTitle(), "ZV Chart");
        EXPECT_EQ(c->nDatasets, 1);
        EXPECT_GT(c->GetList()->end, 0u);
        c->Destroy();
    }
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ChartWindows, UnknownAndUnreadableFilesOpenNoWindow)
{
    const std::string unknown = zvtest::TempPath("unknown.cht");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // loader reads it.
    std::ofstream(unknown) << "HELLO(1.0) // what\n1 2 3\n";
    const std::string missing = zvtest::TempPath("missing.cht");
    struct Case {
        std::string path, box;
    };
    const Case cases[] = {{unknown, "unrecognised chart file, corrupt?"}, {missing, "failed to open file " + missing}};
    for (const Case& k : cases) {
        zvtest::Reset();
        // Counted before the call, so that a window created and then left behind on failure would
        // be noticed even though null is returned.
        const size_t before = TopWindows();
        EXPECT_EQ(zvLoadChart(nullptr, k.path.c_str()), nullptr);
        EXPECT_EQ(TopWindows(), before);
        ASSERT_EQ(zvtest::Boxes().size(), 1u);
        EXPECT_EQ(zvtest::Boxes()[0].text, k.box);
    }
}

TEST_F(ChartWindows, ARefusedVectorFileLeavesItsWindowEmpty)
{
    const std::string path = zvtest::TempPath("vector11.cht");
    std::ofstream(path) << "ZVVECTORCHART(1.1)\t//signature\n";
    zvFrame* f = zvLoadChart(nullptr, path.c_str());
    auto* v = dynamic_cast<zvVector*>(f);
    // The first word is enough to choose the window kind. The version is refused only when the
    // data is imported, so a window is returned even though the load failed.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetList()->end, 0u) << "nothing plotted";
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Invalid Vector Chart file");
    v->Destroy();
}

}  // namespace
