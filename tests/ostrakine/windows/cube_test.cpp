// The hypercube view and screenshots of the window after runs.
#include <cmath>
#include <filesystem>
#include <algorithm>
#include <set>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include "os_win_env.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"

namespace {

namespace fs = std::filesystem;

class OptimiserCube : public ostwin::WindowFixture {
protected:
    OptimiserPanel* Open()
    {
        OptimiserNodeFrame* f = OpenFrame();
        return f ? f->getPanel() : nullptr;
    }
    void StartRun(int method)
    {
        Run("opt.params.optmethod=" + std::to_string(method));
        opt->getRunParms() = opt->getParms();
        opt->RaiseRunEvent(OPTEVT_RUNSTARTED, nullptr);
    }
    void Point(int n, double f, double x, double y)
    {
        OptPointData p;
        p.evalNumber = n;
        p.objval = f;
        p.pars.alloc(2);
        p.pars[1] = x;
        p.pars[2] = y;
        opt->AddPoint(p);
    }
    static std::vector<const DrawAction*> Kind(const UICGraph& g, int kind)
    {
        std::vector<const DrawAction*> out;
        for (int k = 1; k <= g.actions->size(); ++k)
            if ((*g.actions)[k].kind == kind) out.push_back(&(*g.actions)[k]);
        return out;
    }
};

TEST(OptimiserCubeTiling, ColumnsAndRows)
{
    struct Case {
        int n, cols, rows;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 2, 2}, Case{4, 2, 2}, Case{5, 2, 3}, Case{7, 3, 3},
                          Case{9, 3, 3}, Case{12, 3, 4}}) {
        int cols = 0, rows = 0;
        HyperCubeOutputPanel::Tiling(c.n, cols, rows);
        EXPECT_EQ(cols, c.cols) << c.n;
        EXPECT_EQ(rows, c.rows) << c.n;
    }
}

TEST_F(OptimiserCube, PlotsPerNeighbouringPair)
{
    for (const char* c : {"opt.params.addindepvar(\"x\",0,1,0)", "opt.params.addindepvar(\"y\",0,1,0)"}) Run(c);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    StartRun(4);
    HyperCubeOutputPanel* h = p->getHyperCubeView();
    ASSERT_EQ(h->getCanvases().size(), 3u);
    ASSERT_EQ(h->GraphPairs().size(), 3u);
    EXPECT_EQ(h->GraphPairs()[2], std::make_pair(3, 4));
    // 2 x 2 tiles below the strip of the tools (at least 65 pixels, and
    // below every tool).
    h->SetSize(400, 465);
    wxSizeEvent e(wxSize(400, 465));
    h->GetEventHandler()->ProcessEvent(e);
    const wxSize s = h->GetClientSize();
    const int strip = h->getCanvases()[0]->GetRect().y;
    EXPECT_GE(strip, 65);
    for (wxWindow* c : h->GetChildren())
        if (!dynamic_cast<SelectableCanvas*>(c)) {
            EXPECT_LE(c->GetRect().GetBottom(), strip) << c->GetClassInfo()->GetClassName();
        }
    const wxRect third = h->getCanvases()[2]->GetRect();
    EXPECT_EQ(third.x, 0);
    EXPECT_EQ(third.y, strip + (s.y - strip) / 2);
    EXPECT_EQ(third.width, s.x / 2);
}

TEST_F(OptimiserCube, BoxesAndClicks)
{
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    StartRun(4);
    HyperCubeOutputPanel* h = p->getHyperCubeView();
    ASSERT_EQ(h->getCanvases().size(), 1u);
    // Into the boxes view: a replay, which makes the canvases anew.
    h->SetMode(1);
    SelectableCanvas* c = h->getCanvases()[0];
    // One point fills its plot.
    Point(1, 5, 1, 1);
    auto rects = Kind(c->plot, 9);
    ASSERT_EQ(rects.size(), 1u);
    const RectT<double> r = c->plot.rect;
    EXPECT_DOUBLE_EQ(rects[0]->values[1], r.x1);
    EXPECT_DOUBLE_EQ(rects[0]->values[2], r.y1);
    EXPECT_DOUBLE_EQ(rects[0]->values[3], r.x2);
    EXPECT_DOUBLE_EQ(rects[0]->values[4], r.y2);
    // A better point at the same place (ties go to it) and a better one far
    // off; the boxes run worst first.
    Point(2, 3, 1, 1);
    Point(3, 1, 4, 4);
    rects = Kind(c->plot, 9);
    ASSERT_EQ(rects.size(), 3u);
    // The last box is the best point's: half its reach around (4, 4).
    const double reach = std::hypot(3.0 / 10, 3.0 / 10);
    EXPECT_NEAR(rects[2]->values[1], 4 - reach * 10 / 2, 1e-12);
    // Its right and top edges are nearer than the reach: those sides lie on
    // the plot's edges.
    EXPECT_DOUBLE_EQ(rects[2]->values[3], r.x2);
    EXPECT_DOUBLE_EQ(rects[2]->values[2], r.y1);
    EXPECT_NEAR(rects[2]->values[4], 4 - reach * 10 / 2, 1e-12);
    h->OnCanvasClick(1.001, 1.001, c);
    EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, 2);
    h->OnCanvasClick(3.5, 3.5, c);
    EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, 3);
    // The selected point is marked in every plot.
    EXPECT_EQ(Kind(c->marker, 1).size(), 1u);
    // RGB <-> shade: a new scheme, no redraw; to points view: a replay.
    const int redraws = h->getBoxRedraws();
    h->SetMode(2);
    EXPECT_EQ(c->plot.scheme, 1);
    EXPECT_EQ(h->getBoxRedraws(), redraws);
    h->SetMode(1);
    EXPECT_EQ(c->plot.scheme, 0);
    h->SetMode(0);
    c = h->getCanvases()[0];
    EXPECT_EQ(Kind(c->plot, 1).size(), 3u);
    EXPECT_TRUE(Kind(c->plot, 9).empty());
    h->SetFilter(100);
    EXPECT_DOUBLE_EQ(c->plot.filter, 1.0);
}

TEST_F(OptimiserCube, ZeroRangeStaysFinite)
{
    Run("opt.params.removeindepvar(2)");
    Run("opt.params.addindepvar(\"y\",2,2,2)");
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    StartRun(4);
    HyperCubeOutputPanel* h = p->getHyperCubeView();
    h->SetMode(1);
    Point(1, 5, 0, 2);
    Point(2, 4, 1, 2);
    Point(3, 3, 1, 2);
    for (const DrawAction* a : Kind(h->getCanvases()[0]->plot, 9))
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(std::isfinite(a->values[i]));
    h->OnCanvasClick(1, 2, h->getCanvases()[0]);
    EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, 3);
}

TEST_F(OptimiserCube, LiveBoxModeRedrawsAreCoalesced)
{
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    p->getHyperCubeView()->SetMode(1);
    Run("opt.params.optmethod=2");
    Run("opt.params.minboxsize=0.0001");
    Run("opt.params.precision=1e-10");
    Run("opt.params.maxfnevals=300");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    HyperCubeOutputPanel* h = p->getHyperCubeView();
    const int n = opt->getPointList().size();
    ASSERT_GT(n, 50);
    EXPECT_LT(h->getBoxRedraws(), n);
    // The final picture: one box per point, as a replay draws it.
    const size_t live = Kind(h->getCanvases()[0]->plot, 9).size();
    EXPECT_EQ(live, size_t(n));
    h->ReplayRun();
    EXPECT_EQ(Kind(h->getCanvases()[0]->plot, 9).size(), live);
}

// The canvas drawn into a picture of its own, saved under the build folder;
// the number of distinct colours in it.
int CanvasPicture(SelectableCanvas* c, const std::string& file)
{
    const int w = 600, h = 450;
    wxBitmap bmp(w, h, 24);
    {
        wxMemoryDC mem(bmp);
        mem.SetBackground(*wxWHITE_BRUSH);
        mem.Clear();
        c->DoPaint(&mem, RectT<int>(0, 0, w, h), false, true, true);
    }
    const wxImage img = bmp.ConvertToImage();
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    const fs::path out = fs::path(ZR_BINARY_DIR) / "screenshots" / file;
    img.SaveFile(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
    EXPECT_GT(fs::file_size(out), 2048u) << file;
    std::set<long> colours;
    const unsigned char* d = img.GetData();
    for (long i = 0; i < long(w) * h && colours.size() < 1000; ++i)
        colours.insert((long(d[3 * i]) << 16) | (long(d[3 * i + 1]) << 8) | d[3 * i + 2]);
    return int(colours.size());
}

// The window after a local and after a global run as on the screen; the
// box mode and the tree of a global run as their canvases draw them.
TEST_F(OptimiserCube, Screenshots)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    OptimiserPanel* p = f->getPanel();
    f->SetSize(800, 620);
    Run("opt.params.optmethod=4");
    Run("opt.params.minboxsize=0.001");
    Run("opt.params.maxfnevals=80");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ostwin::Pump();
    EXPECT_GT(ostwin::Screenshot(f, "optimiser_linepath.png"), 8);
    Run("opt.params.optmethod=2");
    Run("opt.params.maxfnevals=200");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ostwin::Pump();
    EXPECT_GT(ostwin::Screenshot(f, "optimiser_global.png"), 8);
    EXPECT_GT(CanvasPicture(p->getTreeView()->getCanvas(), "optimiser_tree.png"), 8);
    p->getHyperCubeView()->SetMode(1);
    ASSERT_EQ(p->getHyperCubeView()->getCanvases().size(), 1u);
    EXPECT_GT(CanvasPicture(p->getHyperCubeView()->getCanvases()[0], "optimiser_boxes.png"), 8);
}

}  // namespace
