// The plotting views fed through the node's run events: the line path and
// the tree of the global method; detaching a view.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/toplevel.h>

#include "os_win_env.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/base/zrerror.h"

namespace {

// Ends the program when a test is still running after three minutes: a
// hang guard far above any real run.
class Watchdog {
public:
    Watchdog()
        : mThread([this] {
              std::unique_lock<std::mutex> lock(mMutex);
              if (!mCv.wait_for(lock, std::chrono::minutes(3), [this] { return mDone; })) {
                  std::fprintf(stderr, "hang guard ran out\n");
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mCv.notify_one();
        mThread.join();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCv;
    bool mDone = false;
    std::thread mThread;
};

class OptimiserViews : public ostwin::WindowFixture {
protected:
    OptimiserPanel* Open()
    {
        OptimiserNodeFrame* f = OpenFrame();
        return f ? f->getPanel() : nullptr;
    }
    // Starts a recorded run of the run settings by hand: the run settings
    // take the current ones and event 0 goes out.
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
    static int Lines(const UICGraph& g)
    {
        int n = 0;
        for (int k = 1; k <= g.actions->size(); ++k)
            if ((*g.actions)[k].kind == 2) ++n;
        return n;
    }
};

TEST_F(OptimiserViews, LinePathRangesAndSelection)
{
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    StartRun(4);
    LinePathOutputPanel* lp = p->getLinePathView();
    ASSERT_EQ(p->getNotebook()->GetPage(0), lp);
    struct Step {
        int n;
        double f;
        double y1, y2, x2;  // the objective plot's rectangle after the point
        int lines;          // objective segments so far
    };
    // Point 1 fixes a range 0.02 high around its value and draws nothing;
    // a value above the range doubles its height upward, then below it
    // downward; point 11 widens x to 20.
    const Step steps[] = {
        {1, 5.0, 5.01, 4.99, 10, 0},  {2, 5.005, 5.01, 4.99, 10, 1}, {3, 5.02, 5.03, 4.99, 10, 2},
        {4, 4.9, 5.03, 4.87, 10, 3},  {5, 5, 5.03, 4.87, 10, 4},     {6, 5, 5.03, 4.87, 10, 5},
        {7, 5, 5.03, 4.87, 10, 6},    {8, 5, 5.03, 4.87, 10, 7},     {9, 5, 5.03, 4.87, 10, 8},
        {10, 5, 5.03, 4.87, 10, 9},   {11, 5, 5.03, 4.87, 20, 10},
    };
    for (const Step& s : steps) {
        Point(s.n, s.f, 0.1 * s.n, -0.1 * s.n);
        const RectT<double>& r = lp->getObjectivePlot()->plot.rect;
        EXPECT_NEAR(r.y1, s.y1, 1e-12) << s.n;
        EXPECT_NEAR(r.y2, s.y2, 1e-12) << s.n;
        EXPECT_EQ(r.x2, s.x2) << s.n;
        EXPECT_EQ(lp->getVariablePlot()->plot.rect.x2, s.x2) << s.n;
        EXPECT_EQ(Lines(lp->getObjectivePlot()->plot), s.lines) << s.n;
    }
    // Variables normalised to their ranges [-5, 5]: point 2's x = 0.2.
    const DrawAction* seg = nullptr;
    for (int k = 1; k <= lp->getVariablePlot()->plot.actions->size(); ++k)
        if ((*lp->getVariablePlot()->plot.actions)[k].kind == 2) {
            seg = &(*lp->getVariablePlot()->plot.actions)[k];
            break;
        }
    ASSERT_NE(seg, nullptr);
    EXPECT_NEAR(seg->values[2], (0.1 + 5) / 10, 1e-12);
    EXPECT_NEAR(seg->values[4], (0.2 + 5) / 10, 1e-12);
    // A click at x = 3.9 selects point 3; the arrows step and stop at the ends.
    lp->OnCanvasClick(3.9, 0, lp->getObjectivePlot());
    EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, 3);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    struct Key {
        int code;
        int after;
    };
    Run("opt.setselectedpoint(1)");
    for (const Key& k : {Key{WXK_LEFT, 1}, Key{WXK_RIGHT, 2}, Key{WXK_LEFT, 1}}) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = k.code;
        lp->OnCanvasKeyDown(e);
        EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, k.after);
    }
    Run("opt.setselectedpoint(11)");
    wxKeyEvent right(wxEVT_KEY_DOWN);
    right.m_keyCode = WXK_RIGHT;
    lp->OnCanvasKeyDown(right);
    EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, 11);
    // The selected iteration is marked by a vertical line.
    const UICGraph& mk = lp->getObjectivePlot()->marker;
    ASSERT_EQ(Lines(mk), 1);
    // Unchecking variable x replays the run without its curve.
    const int before = Lines(lp->getVariablePlot()->plot);
    EXPECT_EQ(before, 2 * 10);
    lp->getVariableGrid()->SetCellValue(0, 1, "");
    lp->ReplayRun();
    EXPECT_EQ(Lines(lp->getVariablePlot()->plot), 10);
    // The swatches: variable 0 black, variable 1 of two (base 1, n = 2).
    EXPECT_EQ(lp->getVariableGrid()->GetCellBackgroundColour(0, 2), wxColour(0, 0, 0));
    EXPECT_EQ(lp->getVariableGrid()->GetCellBackgroundColour(1, 2), CubeColour(1, 1));
    EXPECT_FALSE(lp->getObjectiveGrid()->IsShown());
}

TEST_F(OptimiserViews, ZeroRangeVariableDrawsFinite)
{
    Run("opt.params.removeindepvar(2)");
    Run("opt.params.addindepvar(\"y\",1,1,1)");
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    StartRun(4);
    Point(1, 1, 0, 1);
    Point(2, 2, 0, 1);
    const UICGraph& g = p->getLinePathView()->getVariablePlot()->plot;
    for (int k = 1; k <= g.actions->size(); ++k)
        if ((*g.actions)[k].kind == 2) {
            for (int i = 1; i <= 4; ++i) EXPECT_TRUE(std::isfinite((*g.actions)[k].values[i]));
        }
}

// A first value so large that 0.01 is below its rounding gave a range of
// height 0, and the next value outside it doubled that height for ever (on
// every replay too).  The watchdog ends the program should it hang again.
TEST_F(OptimiserViews, LinePathRangeFromHugeValues)
{
    Watchdog guard;
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    LinePathOutputPanel* lp = p->getLinePathView();
    const double cases[][2] = {{1e15, 2e15}, {-1e15, -2e15}, {2e14, -2e14}};
    for (const auto& c : cases) {
        StartRun(4);
        Point(1, c[0], 0, 0);
        const RectT<double> first = lp->getObjectivePlot()->plot.rect;
        EXPECT_GT(first.y1, c[0]) << c[0];
        EXPECT_LT(first.y2, c[0]) << c[0];
        Point(2, c[1], 0, 0);
        lp->ReplayRun();
        const RectT<double>& r = lp->getObjectivePlot()->plot.rect;
        for (double f : c) {
            EXPECT_GE(r.y1, f) << c[0];
            EXPECT_LE(r.y2, f) << c[0];
        }
        EXPECT_TRUE(std::isfinite(r.y1) && std::isfinite(r.y2)) << c[0];
        // The last segment drawn joins the two values.
        const UICGraph& g = lp->getObjectivePlot()->plot;
        const DrawAction* seg = nullptr;
        for (int k = 1; k <= g.actions->size(); ++k)
            if ((*g.actions)[k].kind == 2) seg = &(*g.actions)[k];
        ASSERT_NE(seg, nullptr);
        EXPECT_EQ(seg->values[2], c[0]);
        EXPECT_EQ(seg->values[4], c[1]);
    }
    // The last run drawn: one segment across the whole objective range.
    auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(p));
    ASSERT_NE(frame, nullptr);
    EXPECT_GT(ostwin::Screenshot(frame, "optimiser_linepath_huge.png"), 2);
}

TEST_F(OptimiserViews, TreeOfTheGlobalRun)
{
    // A 1-D global run of (x-0.3)**2 on [0, 1].
    Run("opt.params.removeindepvar(2)");
    Run("opt.params.removeindepvar(1)");
    Run("opt.params.addindepvar(\"x\",0,1,0.5)");
    Run("opt.params.getuserobjfunc(\"f\").setobjfunc(\"(x-0.3)**2\")");
    Run("opt.params.minboxsize=0.001");
    Run("opt.params.maxfnevals=60");
    Run("opt.params.optmethod=2");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(p->getNotebook()->GetPageCount(), 3u);
    EXPECT_EQ(p->getNotebook()->GetPageText(0), "tree view");
    EXPECT_EQ(p->getNotebook()->GetPageText(1), "hypercube view");
    EXPECT_EQ(p->getNotebook()->GetPageText(2), "data view");
    TreeOutputPanel* t = p->getTreeView();
    const UICGraph& g = t->getCanvas()->plot;
    // The first split: three thirds from the root at (0, 0.5).
    std::vector<const DrawAction*> lines;
    for (int k = 1; k <= g.actions->size(); ++k)
        if ((*g.actions)[k].kind == 2) lines.push_back(&(*g.actions)[k]);
    ASSERT_GE(lines.size(), 3u);
    const double ends[] = {1.0 / 6, 0.5, 5.0 / 6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(lines[size_t(i)]->values[1], 0);
        EXPECT_DOUBLE_EQ(lines[size_t(i)]->values[2], 0.5);
        EXPECT_DOUBLE_EQ(lines[size_t(i)]->values[3], 1);
        EXPECT_NEAR(lines[size_t(i)]->values[4], ends[i], 1e-12) << i;
    }
    // The leaves' shares fill 0 to 1.
    double total = 0;
    for (const TreeDataElt& l : t->getLeaves()) total += l.box.volume;
    EXPECT_NEAR(total, 1, 1e-9);
    // A click selects the nearest leaf's centre evaluation.
    const TreeDataElt& l0 = t->getLeaves().front();
    t->OnCanvasClick(l0.level, l0.centre, t->getCanvas());
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, l0.box.evalNumber);
    // The view reopened replays the same tree.
    const int actions = g.getNumActions();
    zrNodeView* v = views->FindNodeViewForObject(opt);
    v->Undisplay();
    p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getTreeView()->getCanvas()->plot.getNumActions(), actions);
}

TEST_F(OptimiserViews, TreeWidensPastLevelTen)
{
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    StartRun(2);
    TreeOutputPanel* t = p->getTreeView();
    // A chain of splits of the first child, one level deeper each time.
    int box = 1;
    for (int level = 0; level <= 11; ++level) {
        OptBranchData b;
        b.parent.boxNumber = level == 0 ? 0 : box;
        for (int c = 0; c < 2; ++c) {
            HRectInfo h;
            h.boxNumber = ++box;
            h.evalNumber = box;
            h.volume = std::pow(0.5, level + 1);
            b.children.append(h);
        }
        box -= 1;  // split the first child next
        opt->RecordBranch(b);
        EXPECT_EQ(t->getCanvas()->plot.rect.x2, level <= 11 && level < 11 ? 10 : 20) << level;
    }
}

TEST_F(OptimiserViews, DetachAndReturn)
{
    OptimiserPanel* p = Open();
    ASSERT_NE(p, nullptr);
    StartRun(4);
    ASSERT_EQ(p->getNotebook()->GetPageCount(), 3u);
    wxCommandEvent detach(wxEVT_BUTTON, OSID_BTN_DETACH);
    p->GetEventHandler()->ProcessEvent(detach);
    EXPECT_EQ(p->getNotebook()->GetPageCount(), 2u);
    EXPECT_TRUE(p->getDetachButton()->IsEnabled());
    // A second detached view leaves one page: detaching is off.
    p->GetEventHandler()->ProcessEvent(detach);
    EXPECT_EQ(p->getNotebook()->GetPageCount(), 1u);
    EXPECT_FALSE(p->getDetachButton()->IsEnabled());
    wxWindow* second = p->getHyperCubeView()->GetParent();
    ASSERT_NE(second, p->getNotebook());
    second->Close(true);
    ostwin::Pump();
    EXPECT_EQ(p->getNotebook()->GetPageCount(), 2u);
    wxWindow* frame = p->getLinePathView()->GetParent();
    ASSERT_NE(frame, p->getNotebook());
    EXPECT_EQ(frame->GetLabel(), "linepath view");
    frame->Close(true);
    ostwin::Pump();
    EXPECT_EQ(p->getLinePathView()->GetParent(), p->getNotebook());
    EXPECT_EQ(p->getNotebook()->GetPageCount(), 3u);
    EXPECT_TRUE(p->getDetachButton()->IsEnabled());
}

}  // namespace
