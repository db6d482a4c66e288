// The layout window of a layout added to examples/waveguides/u_slab3.prj:
// a 2-D layout shows its cross-section as a lateral profile and a 3-D one
// as a map, from its opening and at every refresh; the "view RIX profile" tool
// opens the index view without a depth grid, in the plan and in the side
// view.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <wx/xrc/xmlres.h>

#include "../../../inprocess_app.h"
#include "../../../window_env.h"
#include "../desktop_fixture.h"
#include "frames_support.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/windows/devicewindow/svcrosssection.h"
#include "tessolan/windows/fieldview/svfieldplot.h"
#include "tessolan/windows/fieldview/svsectionframe.h"
#include "tessolan/windows/layoutwindow/svlayoutframe.h"
#include "zrcore/app/zrrunlevel.h"

namespace layoutframe {

class LayoutWindow : public desk::Fixture {
protected:
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(OpenExample("waveguides/u_slab3.prj"));
        const int before = Project()->getNodes().size();
        winenv::Run("app.subnodes[1].addsubnode(\"SVLayoutNode\",\"lay\")");
        ASSERT_EQ(Project()->getNodes().size(), before + 1) << "no layout made in the project";
        lay = "app.subnodes[1].subnodes[" + std::to_string(before + 1) + "]";
        for (const char* c : {".cdev.width = 20", ".cdev.height = 4", ".cdev.insertshape(1,\"rectangle\",10,0)",
                              ".cdev.shapes[1].width = 20", ".cdev.shapes[1].height = 4",
                              ".cdev.insertshape(1,\"rectangle\",5,0)", ".cdev.shapes[1].width = 10",
                              ".cdev.shapes[1].height = 1", ".cdev.shapes[1].nr11 = 1.6", ".cdev.shapes[1].nr22 = 1.6",
                              ".cdev.shapes[1].nr33 = 1.6", ".svp.lambda = 1.55", ".mlp.nx = 20", ".mlp.maxnmodes = 2"})
            winenv::Run(lay + c);
        node = Project()->getNodes()[before + 1];
        ASSERT_TRUE(node->IsKindOf(SVLayoutNode::getStaticClassInfo()));
        ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
        frame = dynamic_cast<SVLayoutFrame*>(WindowOf(node));
        ASSERT_TRUE(frame);
        frame->SetSize(300, 40, 900, 560);
        desk::Settle();
    }
    SVXCanvas* Cross() { return dynamic_cast<SVXCanvas*>(frame->getCrossSectionCanvas()); }
    zrProjectNode* node = nullptr;
    SVLayoutFrame* frame = nullptr;
    std::string lay;
};

TEST_F(LayoutWindow, CrossSectionIsALateralProfileForA2DLayout)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(frame->getLayout()->is2Dmode);
    ASSERT_TRUE(Cross());
    EXPECT_TRUE(Cross()->lateralMode) << "a 2-D layout opened with a map for its cross-section";
    EXPECT_GT(inproc::Screenshot(frame, "layoutframe_2d.png"), 3);

    // Made 3-D (what the advanced options' "3D" sends): the refresh that
    // follows draws the cross-section as a map again.
    winenv::Run(lay + ".cdev.is2dmode=0");
    ASSERT_FALSE(frame->getLayout()->is2Dmode);
    node->RefreshView(true);
    ASSERT_TRUE(desk::Until([&] { return !Cross()->lateralMode; })) << "a 3-D layout kept the lateral profile";
    EXPECT_GT(inproc::Screenshot(frame, "layoutframe_3d.png"), 3);

    // And back.
    winenv::Run(lay + ".cdev.is2dmode=1");
    node->RefreshView(true);
    ASSERT_TRUE(desk::Until([&] { return Cross()->lateralMode; }));
}

TEST_F(LayoutWindow, RixToolOpensTheIndexViewWithoutADepthGrid)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    for (int orientation : {1, 2}) {
        SCOPED_TRACE(orientation == 1 ? "plan" : "side");
        if (frame->orientation != orientation) {
            ASSERT_NO_FATAL_FAILURE(frames::ClickTool(frame, SVID_PLANSIDE));
            ASSERT_TRUE(desk::Until([&] { return frame->orientation == orientation; })) << "the view did not turn";
        }
        bool nyShown = true;
        std::string title;
        hook.answers.push_back([&](wxDialog* d) {
            title = std::string(d->GetTitle().utf8_str());
            wxWindow* ny = d->FindWindow(wxXmlResource::GetXRCID("IDC_NY"));
            nyShown = ny && ny->IsShown();
            desk::Press(d, "IDOK");
        });
        ASSERT_NO_FATAL_FAILURE(frames::ClickTool(frame, SVID_RIXVIEW));
        ASSERT_TRUE(desk::Until([&] { return hook.answers.empty() && !hook.AnyOpen() && running == 0; }))
            << "the tool opened no index view dialog\n" << Boxes();
        EXPECT_EQ(title, "View Z RIX Profile");
        EXPECT_FALSE(nyShown) << "the layout's index view asks for a depth grid";
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        SVrixGraph* g = frame->GetRixGraph();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->ny, 1);
        EXPECT_EQ(frame->orientation, orientation);
        desk::Settle();
        EXPECT_GT(inproc::Screenshot(frame, std::string("layoutframe_rix_") + (orientation == 1 ? "plan" : "side") +
                                               ".png"),
                  3);
    }
}

}  // namespace layoutframe
