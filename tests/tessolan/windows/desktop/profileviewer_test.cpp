// The profile viewer of a field a device window computed, reached as a
// user reaches it: the device window's View > Optical Field > Output
// field, its dialog answered with OK; the viewer opens on the guide the
// field leaves by, with that guide's engine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <wx/dialog.h>
#include <wx/menu.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "zrcore/base/zrerror.h"

namespace profileviewer_test {

// An item of a submenu as the keyboard reaches it: F10, the arrows along
// the bar to title, down to the submenu's item, Right into it (which
// selects its first item), down to item, Return.
void SubMenu(wxFrame* frame, const char* title, const char* sub, const char* item)
{
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar);
    int at = bar->FindMenu(title);
    ASSERT_GE(at, 0) << title;
    wxMenu* menu = bar->GetMenu(size_t(at));
    int steps = 0, inner = -1;
    wxMenu* subMenu = nullptr;
    for (wxMenuItem* m : menu->GetMenuItems()) {
        if (m->IsSeparator() || !m->IsEnabled()) continue;
        ++steps;
        if (m->GetItemLabelText() == sub) {
            subMenu = m->GetSubMenu();
            break;
        }
    }
    ASSERT_TRUE(subMenu) << "no submenu " << sub;
    int k = 0;
    for (wxMenuItem* m : subMenu->GetMenuItems()) {
        if (m->IsSeparator() || !m->IsEnabled()) continue;
        if (m->GetItemLabelText() == item) inner = k;
        ++k;
    }
    ASSERT_GE(inner, 0) << "no item " << item;
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    desk::Sim().Char(WXK_F10);
    desk::Settle(10);
    for (int i = 0; i < at; ++i) desk::Key(WXK_RIGHT);
    for (int i = 0; i < steps; ++i) desk::Key(WXK_DOWN);
    desk::Key(WXK_RIGHT);
    for (int i = 0; i < inner; ++i) desk::Key(WXK_DOWN);
    desk::Key(WXK_RETURN);
}

class ProfileViewer : public desk::Fixture {};

// The field leaving the device shown in the viewer: a sum of the guide's
// modes, it has no propagation constant of its own (the viewer's mode has
// none either), and the collapse of the guide, which needs an eigenmode,
// says the profile is none instead of doing nothing.
TEST_F(ProfileViewer, OutputFieldHasTheGuidesEngine)
{
    OpenExample("devices/u_device.prj");
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    bool asked = false, viewed = false;
    std::complex<double> modeBeta(-1, 0);
    bool fieldHasBeta = true;
    dialogs.answers.push_back([&](wxDialog* d) {
        asked = true;
        desk::Press(d, "IDOK");
    });
    dialogs.answers.push_back([&](wxDialog* d) {
        auto* v = dynamic_cast<VMPInspectDlg*>(d);
        ASSERT_TRUE(v) << d->GetTitle().utf8_str();
        viewed = true;
        desk::Settle();
        modeBeta = v->Mode().beta();
        fieldHasBeta = dynamic_cast<SVDeviceNode*>(device)->fieldProfile.hasBeta();
        dialogs.answers.push_back(dialogs.Reply(wxID_OK));
        desk::Press(d, "IDC_COLLAPSEWG");
        EXPECT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "Collapse showed no box";
        desk::Settle();
        EXPECT_GT(inproc::Screenshot(d, "profileviewer_output.png"), 3);
        desk::Press(d, "IDOK");
    });
    ASSERT_NO_FATAL_FAILURE(SubMenu(frame, "View", "Optical Field", "Output field"));
    ASSERT_TRUE(desk::Until([&] { return viewed && dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(fieldHasBeta);
    EXPECT_EQ(modeBeta, std::complex<double>(0, 0));
    ASSERT_EQ(dialogs.boxes.size(), 1u) << Boxes();
    EXPECT_NE(dialogs.boxes[0].find("Mode data not available - profile not an eigenmde"), std::string::npos) << Boxes();
}

}  // namespace profileviewer_test
