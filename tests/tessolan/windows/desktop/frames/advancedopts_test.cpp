// The layout window's Edit > Advanced options... driven as a user drives it:
// the dialog opened from the menu by the keyboard, its dimension chosen with
// a click or with the keyboard, a depth typed, OK clicked; the layout's
// dimension then read back by command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "../../../inprocess_app.h"
#include "../../../window_env.h"
#include "../desktop_fixture.h"
#include "frames_support.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/windows/layoutwindow/svlayoutframe.h"

namespace advancedopts {

class AdvancedOptions : public desk::Fixture {
protected:
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(OpenExample("waveguides/u_slab3.prj"));
        const int before = Project()->getNodes().size();
        winenv::Run("app.subnodes[1].addsubnode(\"SVLayoutNode\",\"lay\")");
        ASSERT_EQ(Project()->getNodes().size(), before + 1) << "no layout made in the project";
        lay = "app.subnodes[1].subnodes[" + std::to_string(before + 1) + "]";
        for (const char* c : {".cdev.width = 20", ".cdev.height = 4", ".cdev.insertshape(1,\"rectangle\",10,0)",
                              ".cdev.shapes[1].width = 20", ".cdev.shapes[1].height = 4"})
            winenv::Run(lay + c);
        node = Project()->getNodes()[before + 1];
        ASSERT_TRUE(node->IsKindOf(SVLayoutNode::getStaticClassInfo()));
        ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
        frame = dynamic_cast<SVLayoutFrame*>(WindowOf(node));
        ASSERT_TRUE(frame);
        frame->SetSize(300, 40, 900, 560);
        desk::Settle();
    }
    // What the command language answers, as a client reads it.
    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        EXPECT_EQ(r.find("ERROR"), std::string::npos) << command << ": " << r;
        zrerr().reset();
        return r;
    }
    double Number(const std::string& command) { return std::strtod(Reply(command).c_str(), nullptr); }

    // Pumps until done() holds, for at most a count of rounds: what an
    // input event changes shows within a few of them.
    static bool Soon(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && !done(); ++i) desk::Settle(1);
        return done();
    }

    zrProjectNode* node = nullptr;
    SVLayoutFrame* frame = nullptr;
    std::string lay;
};

// The dimension chosen in the radio box by a click on its button, or with
// the keyboard as the toolkit offers it (an arrow key moves the focus
// along the buttons, Space chooses the one with the focus): the box shows
// the choice at once, the depth field is enabled for "3D" only, and OK
// gives the layout the dimension and the depth typed.
TEST_F(AdvancedOptions, DimensionChosenByInputReachesTheLayout)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Case {
        const char* how;
        bool from2D;  // the layout's dimension when the dialog opens
        bool keys;    // the keyboard rather than a click
        const char* depth;
        double depthAfter;
    };
    const Case cases[] = {
        {"3D by a click", true, false, "2.5", 2.5},
        {"3D by arrow key and Space", true, true, "3.25", 3.25},
        {"2D by a click", false, false, nullptr, 3.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        winenv::Run(lay + ".cdev.is2dmode=" + (c.from2D ? "1" : "0"));
        ASSERT_EQ(Number(lay + ".cdev.is2dmode"), c.from2D ? 1 : 0);
        const int wanted = c.from2D ? 1 : 0;
        int shown = -1;
        bool depthBefore = !c.from2D, depthAfter = c.from2D;
        dialogs.answers.push_back([&](wxDialog* d) {
            auto* box = wxDynamicCast(desk::Control(d, "IDC_IS2DMODE"), wxRadioBox);
            auto* depth = wxDynamicCast(desk::Control(d, "IDC_DEPTH"), wxTextCtrl);
            ASSERT_TRUE(box && depth);
            ASSERT_TRUE(desk::Until([&] { return desk::OnScreen(d); }));
            desk::Settle(5);
            EXPECT_EQ(box->GetSelection(), 1 - wanted) << "the dialog opened on the other dimension";
            depthBefore = depth->IsEnabled();
            // The keyboard starts from the button chosen now, which a click
            // gives the focus without changing the choice.
            wxPoint at;
            const int target = c.keys ? 1 - wanted : wanted;
            ASSERT_TRUE(desk::Until([&] { return frames::RadioItemCentre(box, target, at); }))
                << "the button of item " << target << " is not on the screen";
            ASSERT_TRUE(desk::PointerTo(at));
            desk::Settle(3);
            desk::Sim().MouseClick();
            desk::Settle(5);
            if (c.keys) {
                EXPECT_EQ(box->GetSelection(), 1 - wanted) << "a click on the chosen button changed the choice";
                desk::Key(WXK_DOWN);
                desk::Key(WXK_SPACE);
            }
            Soon([&] { return box->GetSelection() == wanted && depth->IsEnabled() == (wanted == 1); });
            shown = box->GetSelection();
            depthAfter = depth->IsEnabled();
            desk::Settle(40);  // the toolkit's short fade of the button's mark
            EXPECT_GT(inproc::Screenshot(d, std::string("advancedopts_") + (wanted ? "3d" : "2d") +
                                                (c.keys ? "_keys" : "_click") + ".png"),
                      3);
            ASSERT_EQ(shown, wanted) << "the radio box did not take the choice";
            if (c.depth) {
                ASSERT_NO_FATAL_FAILURE(desk::Type(d, "IDC_DEPTH", c.depth));
            }
            desk::Press(d, "IDOK");
        });
        ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
        desk::Menu(frame, "Edit", "Advanced options...");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); }))
            << "Edit > Advanced options... opened no dialog\n"
            << Boxes();
        EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
        EXPECT_EQ(depthBefore, !c.from2D) << "the depth is editable for 3D only";
        EXPECT_EQ(shown, wanted);
        EXPECT_EQ(depthAfter, wanted == 1) << "the depth is editable for 3D only";
        EXPECT_EQ(Number(lay + ".cdev.is2dmode"), c.from2D ? 0 : 1) << "OK left the layout's dimension as it was";
        // The depth has no command of its own: the dialog binds it directly.
        EXPECT_EQ(frame->getLayout()->depth.GetValue(), c.depthAfter);
    }
}

// A depth typed, the dimension switched to "2D" and back, then Cancel: the
// layout keeps its depth and its dimension (a switch of the radio box reads
// back nothing but the choice).
TEST_F(AdvancedOptions, CancelAfterSwitchingKeepsTheDepth)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    winenv::Run(lay + ".cdev.is2dmode=0");
    const double depthBefore = frame->getLayout()->depth.GetValue();
    bool answered = false;
    dialogs.answers.push_back([&](wxDialog* d) {
        auto* box = wxDynamicCast(desk::Control(d, "IDC_IS2DMODE"), wxRadioBox);
        ASSERT_TRUE(box);
        ASSERT_TRUE(desk::Until([&] { return desk::OnScreen(d); }));
        desk::Settle(5);
        ASSERT_EQ(box->GetSelection(), 1);
        ASSERT_NO_FATAL_FAILURE(desk::Type(d, "IDC_DEPTH", "7"));
        for (int item : {0, 1}) {
            wxPoint at;
            ASSERT_TRUE(desk::Until([&] { return frames::RadioItemCentre(box, item, at); }));
            ASSERT_TRUE(desk::PointerTo(at));
            desk::Settle(3);
            desk::Sim().MouseClick();
            ASSERT_TRUE(Soon([&] { return box->GetSelection() == item; })) << "the click on item " << item;
        }
        desk::Settle(40);
        EXPECT_GT(inproc::Screenshot(d, "advancedopts_before_cancel.png"), 3);
        answered = true;
        desk::Press(d, "IDCANCEL");
    });
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    desk::Menu(frame, "Edit", "Advanced options...");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); }))
        << "Edit > Advanced options... opened no dialog\n"
        << Boxes();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    EXPECT_EQ(Number(lay + ".cdev.is2dmode"), 0);
    EXPECT_EQ(frame->getLayout()->depth.GetValue(), depthBefore) << "Cancel kept a depth typed in the dialog";
}

}  // namespace advancedopts
