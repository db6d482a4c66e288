// The layout window of a layout added to examples/waveguides/u_slab3.prj:
// a 2-D layout shows its cross-section as a lateral profile and a 3-D one
// as a map, from its opening and at every refresh; the "view RIX profile" tool
// opens the index view without a depth grid, in the plan and in the side
// view; the 2-D layout's editor takes a new rectangle and its index by a
// click on OK.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/listbox.h>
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
        dialogs.answers.push_back([&](wxDialog* d) {
            title = std::string(d->GetTitle().utf8_str());
            wxWindow* ny = d->FindWindow(wxXmlResource::GetXRCID("IDC_NY"));
            nyShown = ny && ny->IsShown();
            desk::Press(d, "IDOK");
        });
        ASSERT_NO_FATAL_FAILURE(frames::ClickTool(frame, SVID_RIXVIEW));
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen() && running == 0; }))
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

// Edit > Layout, New (a rectangle), its index 3.476 typed, and a click on
// OK: the editor closes and the layout holds the new shape with that index.
// (The 2-D layout's editor hides its top and bottom walls after the shape
// panel was placed: the panel stayed where it was and lay over OK.)
TEST_F(LayoutWindow, EditorTakesANewRectangleByAClickOnOk)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    auto ask = [](const std::string& c) {
        std::string r = winenv::Commands().ExecuteFromRemote(c.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
        return r;
    };
    const int before = std::atoi(ask(lay + ".cdev.nshapes()").c_str());
    bool closed = false;
    dialogs.answers.push_back([&](wxDialog* d) {
        auto* list = wxDynamicCast(desk::Control(d, "IDC_DATALIST"), wxListBox);
        ASSERT_TRUE(list);
        const unsigned n = list->GetCount();
        desk::Press(d, "IDC_NEW");
        ASSERT_TRUE(desk::Until([&] { return list->GetCount() == n + 1; })) << "New added no shape";
        ASSERT_NO_FATAL_FAILURE(desk::Type(d, "IDC_RIX", "3.476"));
        ASSERT_NO_FATAL_FAILURE(desk::Press(d, "IDOK"));
        closed = desk::Until([&] { return !d->IsModal(); });
    });
    desk::Menu(frame, "Edit", "Layout");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    EXPECT_TRUE(closed) << "the click on OK left the editor open\n" << Boxes();
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    const int after = std::atoi(ask(lay + ".cdev.nshapes()").c_str());
    ASSERT_EQ(after, before + 1) << "no shape added";
    int withIndex = 0;
    for (int k = 1; k <= after; ++k)
        withIndex += std::fabs(std::atof(ask(lay + ".cdev.shapes[" + std::to_string(k) + "].nr11").c_str()) - 3.476) < 1e-12;
    EXPECT_EQ(withIndex, 1) << "the new shape does not hold the index typed";
}

}  // namespace layoutframe
