#include "zrcore/app/zrmodalmenus.h"

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#if defined(__WXGTK__)
#include <dlfcn.h>
#endif

namespace {

#if defined(__WXGTK__)
// The toolkit's object library is loaded with the program (the toolkit
// runs on it); its functions are looked up there rather than linked, as
// its development headers need not be installed.
using Callback = void (*)();
using ConnectFn = unsigned long (*)(void*, const char*, Callback, void*, void*, int);
using GetDataFn = void* (*)(void*, const char*);
using SetDataFn = void (*)(void*, const char*, void*);

const char* const kMark = "zr-answers-beside-modal";

// The toolkit's own handler has dropped the command when a modal dialog is
// open and the menu's window is not in a dialog: then it is sent here, so
// that it arrives exactly once either way.
void Activated(void*, void* data)
{
    auto* item = static_cast<wxMenuItem*>(data);
    wxMenu* menu = item ? item->GetMenu() : nullptr;
    if (!menu || !item->IsEnabled() || item->IsSubMenu() || item->IsSeparator()) return;
    bool modal = false;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog)) modal = modal || d->IsModal();
    if (!modal) return;
    wxWindow* top = wxGetTopLevelParent(menu->GetWindow());
    if (!top || wxDynamicCast(top, wxDialog)) return;
    // A radio or check item's new state is already its state.
    menu->SendEvent(item->GetId(), item->IsCheckable() ? int(item->IsChecked()) : -1);
}
#endif

}  // namespace

void zrAnswerMenuBesideModal(wxMenu* menu)
{
#if defined(__WXGTK__)
    if (!menu) return;
    static const auto connect = reinterpret_cast<ConnectFn>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
    static const auto getData = reinterpret_cast<GetDataFn>(dlsym(RTLD_DEFAULT, "g_object_get_data"));
    static const auto setData = reinterpret_cast<SetDataFn>(dlsym(RTLD_DEFAULT, "g_object_set_data"));
    if (!connect || !getData || !setData) return;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            zrAnswerMenuBesideModal(item->GetSubMenu());
            continue;
        }
        void* widget = item->GetMenuItem();
        if (!widget || item->IsSeparator() || getData(widget, kMark)) continue;
        setData(widget, kMark, item);
        connect(widget, "activate", reinterpret_cast<Callback>(&Activated), item, nullptr, 0);
    }
#else
    (void)menu;
#endif
}

void zrAnswerMenuBarBesideModal(wxMenuBar* bar)
{
    if (!bar) return;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) zrAnswerMenuBesideModal(bar->GetMenu(i));
}
