// The device window of examples/devices/u_device.prj driven as a user
// drives it: "Set Input" asks nothing of a device with an end that has no
// modes, the diagnostics hold the project lock while they evaluate, the
// frame's commands come in their published order, the status line names a
// periodic section's period count under the pointer, a parameter scan's
// quiet evaluations leave the drawing alone, and a taper's right-click menu
// follows its shape type.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <wx/statusbr.h>

#include "../../../inprocess_app.h"
#include "../../../window_env.h"
#include "../desktop_fixture.h"
#include "frames_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/object/zrcommandelt.h"

namespace deviceframe {

// Whether the project was locked each time an element began its
// evaluation (raised on whichever thread evaluates it).
struct LockProbe : zrEventListener {
    // While node is null, an evaluation counts as unlocked, so a probe that was never given its
    // node cannot report a held lock.
    zrProjectNode* node = nullptr;
    std::atomic<int> locked{0}, unlocked{0};
    void OnEvent(zrEvent& e, int) override
    {
        // Listeners are handed other events too; anything but the start of an evaluation leaves
        // both counters alone.
        if (e.id != SVEVT_EVALUATING) return;
        (node && node->IsLocked() ? locked : unlocked)++;
    }
};

// Each test calls Open first: until then device and frame are null and cdev is empty.
class DeviceWindow : public desk::Fixture {
protected:
    // The ASSERT macros return only from the function they stand in, so this returns void and each
    // test wraps the call in ASSERT_NO_FATAL_FAILURE to stop when opening fails.
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(OpenExample("devices/u_device.prj"));
        device = NodeOfKind<SVDeviceNode>();
        ASSERT_TRUE(device);
        ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
        frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
        ASSERT_TRUE(frame);
        // Tests that aim the pointer turn canvas points into screen points, so the window gets its
        // place and size before any of them measures.
        frame->SetSize(300, 40, 960, 600);
        desk::Settle();
        // Script path of the device's component, with the index counted from 1: for the third node
        // it reads "app.subnodes[1].subnodes[3].cdev". It is text fixed here, so a node put in
        // ahead of the device would make it point elsewhere.
        cdev = "app.subnodes[1].subnodes[" + std::to_string(IndexOf(device)) + "].cdev";
    }
    // Searches the project's direct nodes only, counting from 1 as its lists do; 0 means the node
    // is not among them.
    int IndexOf(zrProjectNode* n)
    {
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (Project()->getNodes()[i] == n) return i;
        return 0;
    }
    SVcomponent* Component() { return frame->getComponent(); }
    std::string Status() { return std::string(frame->GetStatusBar()->GetStatusText(0).utf8_str()); }
    zrProjectNode* device = nullptr;
    SVDeviceFrame* frame = nullptr;
    std::string cdev;
};

TEST_F(DeviceWindow, SetInputAsksNothingWhenAnEndHasNoModes)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Kept as the count before the change: with 4 elements the joint goes in at 5, past the last
    // one, and deleting element 5 later restores the first state.
    const int n = Component()->nElts();
    // A joint at the right end: that end has no modes of its own.
    winenv::Run(cdev + ".newsjoint(" + std::to_string(n + 1) + ")");
    ASSERT_EQ(Component()->nElts(), n + 1);
    // Baseline for the check after the command: an unchanged number of titles means no dialog was
    // recorded in between.
    const size_t shown = dialogs.titles.size();
    ASSERT_NO_FATAL_FAILURE(desk::Menu(frame, "View", "Set Input"));
    desk::Settle();
    EXPECT_EQ(dialogs.titles.size(), shown) << "a dialog opened: " << dialogs.titles.back() << "\n" << Boxes();
    EXPECT_EQ(dialogs.unanswered, 0);
    EXPECT_GT(inproc::Screenshot(frame, "deviceframe_setinput_joint_end.png"), 3);

    // Without it both ends have modes: the input dialog opens.
    winenv::Run(cdev + ".deletesubelt(" + std::to_string(n + 1) + ")");
    std::string title;
    // Queued before the menu command, since the handler has to be ready when the dialog opens. It
    // writes to title by reference, so title must outlive it.
    dialogs.answers.push_back([&title](wxDialog* d) {
        title = std::string(d->GetTitle().utf8_str());
        desk::Press(d, "IDCANCEL");
    });
    ASSERT_NO_FATAL_FAILURE(desk::Menu(frame, "View", "Set Input"));
    // The empty queue shows that the answer was taken, and AnyOpen that the dialog has closed;
    // title is read only after both.
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << "no input dialog came";
    EXPECT_EQ(title, "Input Field Profile");
}

TEST_F(DeviceWindow, DiagnosticsHoldTheProjectLockAndCommandsComeInOrder)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    List<ZRCommandElt> published;
    frame->getChildList(published, false);
    std::vector<std::string> names;
    // "objtype" is left out wherever it stands; the rest must match in name, number and order, so
    // an added, dropped or moved command fails the comparison.
    for (int i = 1; i <= published.size(); ++i)
        if (published[i].getName() != "objtype") names.push_back(published[i].getName().Chars());
    const std::vector<std::string> expected = {
        "togglerealsymbolic", "viewpowerdiagnostic", "viewjointdiagnostic", "toggleplanside", "toggleviewcalcdata",
        "stopmovie",          "exportmovie",         "viewzfield",          "viewzrix",       "togglefieldview",
        "togglerixview",      "print",               "export",              "exportdata",     "hide"};
    EXPECT_EQ(names, expected);

    LockProbe probe;
    probe.node = device;
    // The elements and the component each have their own event node, so the probe listens to all
    // of them. An element added after this loop would go unheard.
    for (int i = 1; i <= Component()->nElts(); ++i) probe.ListenTo(Component()->Elt(i)->getEventNode(), SVEVT_EVALUATING);
    probe.ListenTo(Component()->getEventNode(), SVEVT_EVALUATING);
    const std::string f = std::string(GetCmdName(frame).Chars());
    // Open before the command and open again after it: a lock seen during the evaluation was
    // therefore taken for the command.
    EXPECT_FALSE(device->IsLocked());
    winenv::Commands().Execute((f + ".viewpowerdiagnostic(20,0)").c_str());
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    // Without this check the next one would also pass when nothing was evaluated at all.
    EXPECT_GT(probe.locked.load(), 0) << "the device was not evaluated";
    EXPECT_EQ(probe.unlocked.load(), 0) << "elements evaluated while the project stood open";
    EXPECT_FALSE(device->IsLocked()) << "the lock outlived the command";
    // Once more from scratch, by the joint diagnostic.
    winenv::Run(std::string(GetCmdName(device).Chars()) + ".reset0");
    // Only the locked count starts over, to show that the second command evaluates as well; the
    // unlocked count runs on and must still be 0.
    probe.locked = 0;
    winenv::Commands().Execute((f + ".viewjointdiagnostic()").c_str());
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_GT(probe.locked.load(), 0) << "the device was not evaluated";
    EXPECT_EQ(probe.unlocked.load(), 0) << "elements evaluated while the project stood open";
    EXPECT_FALSE(device->IsLocked());
    // The probe is a local object, so it is detached here, while the elements it listens to still
    // exist.
    probe.RemoveAllSources();
    desk::Settle();
    EXPECT_GT(inproc::Screenshot(frame, "deviceframe_diagnostics.png"), 3);
}

TEST_F(DeviceWindow, StatusNamesThePeriodCountAndQuietEvaluationsLeaveTheDrawing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The pointer over the periodic section (the last element).
    const int n = Component()->nElts();
    SVelement* last = Component()->Elt(n);
    ASSERT_TRUE(last->IsKindOf(SVperiodic::getStaticClassInfo()));
    SVDeviceCanvas* canvas = frame->getCanvas();
    // Middle of the section along Z: a start of 10 and a length of 6 give 13. ToDev makes it a
    // canvas point, ClientToScreen a screen point.
    const double z = frame->GetZStart(n) + frame->GetLength(last) / 2;
    ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(canvas->ToDev(z, 0))));
    ASSERT_TRUE(desk::Until([&] { return Status().find("elt " + std::to_string(n)) != std::string::npos; }))
        << Status();
    EXPECT_NE(Status().find("Periodic Section"), std::string::npos) << Status();
    const std::string tail = " ; Nperiods=3";
    // Compares just the last 13 characters, so the period count has to close the line, not merely
    // occur in it.
    EXPECT_EQ(Status().substr(Status().size() - tail.size()), tail) << Status();
    EXPECT_GT(inproc::Screenshot(frame, "deviceframe_status_periodic.png"), 3);
    ASSERT_TRUE(desk::PointerTo(main->ClientToScreen(wxPoint(10, 10))));

    // Live updates off, as a parameter scan sets them: the device changes,
    // the drawing stays until they are on again.
    // (the layer is made anew by every rebuild)
    auto drawnNow = [canvas] { return canvas->getLayer(canvas->elementLayer).getNumObjects(); };
    const int drawn = drawnNow();
    ASSERT_GT(drawn, 0);
    // This flag is global. It is set back before the result is checked, and no ASSERT stands
    // between the two in this body, so a failed check cannot leave it off for later tests.
    svRaiseEvalEvents = false;
    winenv::Run(cdev + ".newsjoint(1)");
    device->RefreshView(true);
    desk::Settle();
    const int quiet = drawnNow();
    svRaiseEvalEvents = true;
    EXPECT_EQ(quiet, drawn) << "the frame rebuilt while live updates were off";
    device->RefreshView(true);
    // The joint inserted during the quiet phase is what raises the count above the old one; this
    // refresh only gets it drawn.
    ASSERT_TRUE(desk::Until([&] { return drawnNow() > drawn; })) << "no rebuild once they were on";
}

TEST_F(DeviceWindow, TaperMenuFollowsItsShapeType)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The taper becomes element 1, which Elt(1) and every eltlist[1] below rely on.
    winenv::Run(cdev + ".newtaper(1)");
    auto* taper = dynamic_cast<SVtaper*>(Component()->Elt(1));
    ASSERT_TRUE(taper);
    SVDeviceCanvas* canvas = frame->getCanvas();
    struct Row {
        const char* what;
        int shape;
        const char* guide1;  // "" none
        std::vector<std::string> items;
        std::vector<std::string> absent;
    };
    // The rows share one taper and run in order. No row removes a guide, so the one without a
    // guide must come first. Labels that start with two spaces are submenu entries, as
    // frames::Labels indents them.
    const Row rows[] = {
        {"expression of Z, no guide yet", 1, "", {"New WG...", "Paste WG", "  Original"}, {"New Lhs WG...", "  At Lhs"}},
        {"interpolated, one guide so far", 0, "../U",
         {"New Lhs WG...", "New Rhs WG...", "Paste Lhs WG", "Paste Rhs WG", "  At Lhs", "  At Rhs"},
         {"New WG...", "  Original"}},
        {"expression of Z with its guide", 1, "../U", {"New WG...", "  Original"}, {"New Rhs WG..."}},
    };
    int shot = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        winenv::Run(cdev + ".eltlist[1].shape_type=" + std::to_string(r.shape));
        // An empty guide1 begins with the terminating zero, so the first row sends no setwg1.
        if (*r.guide1) winenv::Run(cdev + ".eltlist[1].setwg1(\"" + r.guide1 + "\")");
        ASSERT_EQ(taper->shape_type, r.shape);
        desk::Settle();
        const double z = frame->GetZStart(1) + frame->GetLength(taper) / 2;
        const std::vector<std::string> labels = frames::RightClickMenu(canvas, canvas->ToDev(z, 0));
        std::string all;
        for (const std::string& l : labels) all += "[" + l + "]";
        // Labels are compared whole, indent included: "New Lhs WG..." does not count as "New
        // WG...".
        for (const std::string& i : r.items)
            EXPECT_NE(std::find(labels.begin(), labels.end(), i), labels.end()) << i << " missing: " << all;
        for (const std::string& i : r.absent)
            EXPECT_EQ(std::find(labels.begin(), labels.end(), i), labels.end()) << i << " offered: " << all;
        EXPECT_GT(inproc::Screenshot(frame, "deviceframe_taper_" + std::to_string(++shot) + ".png"), 3);
    }
}

}  // namespace deviceframe
