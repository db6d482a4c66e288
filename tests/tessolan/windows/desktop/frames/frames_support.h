// What the device and layout window tests share: a tool of a frame's tool
// bar clicked with the pointer, and the labels of the right-click menu a
// click opens (read as it opens, then closed with Escape).
#ifndef TESTS_TESSOLAN_WINDOWS_DESKTOP_FRAMES_FRAMES_SUPPORT_H
#define TESTS_TESSOLAN_WINDOWS_DESKTOP_FRAMES_FRAMES_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/toolbar.h>

#include <gtk/gtk.h>

#include "../desktop_input.h"

namespace frames {

// The toolkit's tool bar widget under a frame's tool bar window.
inline GtkToolbar* ToolbarOf(GtkWidget* w)
{
    if (!w) return nullptr;
    if (GTK_IS_TOOLBAR(w)) return GTK_TOOLBAR(w);
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GtkToolbar* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k && !found; k = k->next) found = ToolbarOf(GTK_WIDGET(k->data));
    g_list_free(kids);
    return found;
}

// The centre on the screen of widget w, once it is mapped and laid out.
inline bool WidgetCentre(GtkWidget* w, wxPoint& at)
{
    if (!w || !gtk_widget_get_mapped(w)) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    if (a.width <= 1 || a.height <= 1) return false;
    GtkWidget* top = gtk_widget_get_toplevel(w);
    int x = 0, y = 0, ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(w, top, a.width / 2, a.height / 2, &x, &y)) return false;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    at = wxPoint(ox + x, oy + y);
    return true;
}

// The radio buttons under a widget, as the toolkit holds them (a grid
// gives its children last placed first: not the order of the items).
inline void RadioButtons(GtkWidget* w, std::vector<GtkWidget*>& out)
{
    if (!w) return;
    if (GTK_IS_RADIO_BUTTON(w)) {
        out.push_back(w);
        return;
    }
    if (!GTK_IS_CONTAINER(w)) return;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k; k = k->next) RadioButtons(GTK_WIDGET(k->data), out);
    g_list_free(kids);
}

// The text a radio button shows, without its mnemonic mark.
inline std::string ShownLabel(GtkWidget* b)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(b));
    return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

// The centre on the screen of item k (0 the first) of a radio box: the
// button that shows the item's label (a box's labels are distinct).
inline bool RadioItemCentre(wxRadioBox* box, int k, wxPoint& at)
{
    if (!box || k < 0 || unsigned(k) >= box->GetCount()) return false;
    const std::string label(wxControl::RemoveMnemonics(box->GetString(unsigned(k))).utf8_str());
    std::vector<GtkWidget*> buttons;
    auto* w = static_cast<GtkWidget*>(box->GetHandle());
    RadioButtons(w, buttons);
    GtkWidget* b = nullptr;
    for (GtkWidget* c : buttons)
        if (ShownLabel(c) == label) b = c;
    if (!b || !gtk_widget_get_mapped(b)) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(b, &a);
    int x = 0, y = 0;
    if (a.width <= 1 || !gtk_widget_translate_coordinates(b, w, a.width / 2, a.height / 2, &x, &y)) return false;
    // Placed from the box's own position on the screen, which the toolkit
    // knows whatever the window manager's frame.
    at = box->GetScreenPosition() + wxPoint(x, y);
    return true;
}

// The centre of tool id of the frame's tool bar on the screen.
inline bool ToolCentre(wxFrame* frame, int id, wxPoint& at)
{
    wxToolBar* bar = frame ? frame->GetToolBar() : nullptr;
    if (!bar) return false;
    const int pos = bar->GetToolPos(id);
    GtkToolbar* tb = ToolbarOf(static_cast<GtkWidget*>(bar->GetHandle()));
    if (pos < 0 || !tb) return false;
    GtkToolItem* item = gtk_toolbar_get_nth_item(tb, pos);
    return item && WidgetCentre(GTK_WIDGET(item), at);
}

// A click with the pointer on tool id of the frame's tool bar.
inline void ClickTool(wxFrame* frame, int id)
{
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    wxPoint at;
    ASSERT_TRUE(desk::Until([&] { return ToolCentre(frame, id, at); })) << "tool " << id << " is not on the screen";
    ASSERT_TRUE(desk::PointerTo(at));
    desk::Settle(3);
    desk::Sim().MouseClick();
    desk::Settle(5);
}

// The labels of a menu and of its submenus (a submenu's items follow its
// own label, indented by "  ").
inline void Labels(wxMenu* menu, const std::string& indent, std::vector<std::string>& out)
{
    for (wxMenuItem* m : menu->GetMenuItems()) {
        if (m->IsSeparator()) continue;
        out.push_back(indent + std::string(m->GetItemLabelText().utf8_str()));
        if (m->GetSubMenu()) Labels(m->GetSubMenu(), indent + "  ", out);
    }
}

// A right click on w at p (client coordinates): the labels of the menu it
// opens, the menu then closed with Escape.
inline std::vector<std::string> RightClickMenu(wxWindow* w, const wxPoint& p)
{
    std::vector<std::string> labels;
    bool opened = false;
    auto onOpen = [&](wxMenuEvent& e) {
        e.Skip();
        if (opened || !e.IsPopup() || !e.GetMenu()) return;
        opened = true;
        Labels(e.GetMenu(), "", labels);
        wxTheApp->CallAfter([] { desk::Sim().Char(WXK_ESCAPE); });
    };
    w->Bind(wxEVT_MENU_OPEN, onOpen);
    EXPECT_TRUE(desk::PointerTo(w->ClientToScreen(p)));
    desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
    const bool shown = desk::Until([&] { return opened; });
    desk::Settle(10);
    w->Unbind(wxEVT_MENU_OPEN, onOpen);
    EXPECT_TRUE(shown) << "the right click opened no menu";
    return labels;
}

}  // namespace frames

#endif
