// A section's context menu as a user reaches it in the device window: a
// right click on the middle of the section, and the menu's entry chosen by
// the arrow keys once the menu is shown.
#ifndef TESTS_TESSOLAN_WINDOWS_DESKTOP_SECTION_MENU_H
#define TESTS_TESSOLAN_WINDOWS_DESKTOP_SECTION_MENU_H

#include <gtest/gtest.h>

#include <wx/menu.h>

#include "desktop_input.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"

namespace desk {

// downs: how many times the down arrow moves before Return (3 reaches
// "Edit Properties ...").
inline void SectionMenu(SVDeviceFrame* frame, int section, int downs)
{
    ASSERT_TRUE(frame);
    SVDeviceCanvas* canvas = frame->getCanvas();
    ASSERT_TRUE(canvas);
    const double z = (frame->GetZStart(section) + frame->GetZStart(section + 1)) / 2;
    bool opened = false;
    auto onOpen = [&opened, downs](wxMenuEvent& e) {
        e.Skip();
        if (opened || !e.IsPopup()) return;
        opened = true;
        wxTheApp->CallAfter([downs] {
            for (int i = 0; i < downs; ++i) Sim().Char(WXK_DOWN);
            Sim().Char(WXK_RETURN);
        });
    };
    canvas->Bind(wxEVT_MENU_OPEN, onOpen);
    ASSERT_TRUE(PointerTo(canvas->ClientToScreen(canvas->ToDev(z, 0))));
    Sim().MouseClick(wxMOUSE_BTN_RIGHT);
    const bool shown = Until([&] { return opened; });
    canvas->Unbind(wxEVT_MENU_OPEN, onOpen);
    ASSERT_TRUE(shown) << "the right click opened no menu";
}

}  // namespace desk

#endif
