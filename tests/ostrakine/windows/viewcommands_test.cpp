// The optimiser view's published commands (the frame's "hide" reached on
// the view itself) and a pending error shown before a canvas menu command.
#include <cmath>
#include <string>

#include <wx/notebook.h>

#include "os_win_env.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"

namespace {

class OptimiserViewCommands : public ostwin::WindowFixture {};

bool Lists(ZRObject* o, const char* name)
{
    List<ZRCommandElt> list;
    o->getChildList(list, false);
    for (int i = 1; i <= list.size(); ++i)
        if (std::string(list[i].getName().Chars()) == name) return true;
    return false;
}

TEST_F(OptimiserViewCommands, HideIsTheViewsOwnCommandWhileAFrameExists)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    zrNodeView* v = views->FindNodeViewForObject(opt);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(Lists(v, "hide"));
    EXPECT_TRUE(Lists(v, "show"));
    EXPECT_FALSE(Lists(v, "frame"));
    ASSERT_TRUE(f->IsShown());
    Run(Path(opt) + ".findorcreateview().hide()");
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    zrerr().reset();
    EXPECT_FALSE(f->IsShown());
    Run(Path(opt) + ".findorcreateview().show()");
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    zrerr().reset();
    EXPECT_TRUE(f->IsShown());
    // Without a frame the view has "show" and "close" only.
    f->Close(false);
    ostwin::Pump();
    ASSERT_EQ(v->getFrame(), nullptr);
    EXPECT_FALSE(Lists(v, "hide"));
    EXPECT_TRUE(Lists(v, "show"));
    EXPECT_FALSE(v->getPublishedElt("hide", false).alloced());
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    zrerr().reset();
}

TEST_F(OptimiserViewCommands, APendingErrorIsShownBeforeACanvasMenuCommand)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    LinePathOutputPanel* lp = f->getPanel()->getLinePathView();
    ASSERT_NE(lp, nullptr);
    SelectableCanvas* c = lp->getObjectivePlot();
    ASSERT_NE(c, nullptr);
    const RectT<double> before = c->getVisibleRect();
    // Without a display hook the error's text goes to standard output.
    zrerr().set("a pending error\n");
    wxCommandEvent e(wxEVT_MENU, UIC_ID_ZOOM_IN);
    e.SetEventObject(c);
    testing::internal::CaptureStdout();
    c->GetEventHandler()->ProcessEvent(e);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(int(zrerr()), 0);
    EXPECT_NE(shown.find("a pending error"), std::string::npos) << shown;
    // and the canvas's own command ran as well.
    const RectT<double> after = c->getVisibleRect();
    EXPECT_LT(std::abs(after.Width()), std::abs(before.Width()));
    // No error, nothing shown.
    testing::internal::CaptureStdout();
    c->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
