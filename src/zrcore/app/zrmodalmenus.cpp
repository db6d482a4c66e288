#include "zrcore/app/zrmodalmenus.h"

#include <wx/dialog.h>
#include <wx/frame.h>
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

// The toolkit's window-group calls, looked up once.
struct Groups {
    using NewGroupFn = void* (*)();
    using AddWindowFn = void (*)(void*, void*);
    using WindowFn = void* (*)(void*);
    using HasGroupFn = int (*)(void*);
    using RefFn = void* (*)(void*);
    using UnrefFn = void (*)(void*);
    using TypeFn = unsigned long (*)();
    using LookupFn = unsigned (*)(const char*, unsigned long);
    using HookFn = int (*)(void*, unsigned, const void*, void*);
    using AddHookFn = unsigned long (*)(unsigned, unsigned, HookFn, void*, void*);
    using PeekFn = void* (*)(const void*);
    using SourceFn = int (*)(void*);
    using IdleFn = unsigned (*)(int, SourceFn, void*, void*);

    NewGroupFn newGroup = Sym<NewGroupFn>("gtk_window_group_new");
    AddWindowFn addWindow = Sym<AddWindowFn>("gtk_window_group_add_window");
    WindowFn groupOf = Sym<WindowFn>("gtk_window_get_group");
    HasGroupFn hasGroup = Sym<HasGroupFn>("gtk_window_has_group");
    WindowFn transientFor = Sym<WindowFn>("gtk_window_get_transient_for");
    WindowFn toplevel = Sym<WindowFn>("gtk_widget_get_toplevel");
    HasGroupFn inDestruction = Sym<HasGroupFn>("gtk_widget_in_destruction");
    RefFn ref = Sym<RefFn>("g_object_ref");
    UnrefFn unref = Sym<UnrefFn>("g_object_unref");
    GetDataFn getData = Sym<GetDataFn>("g_object_get_data");
    SetDataFn setData = Sym<SetDataFn>("g_object_set_data");
    TypeFn widgetType = Sym<TypeFn>("gtk_widget_get_type");
    LookupFn lookup = Sym<LookupFn>("g_signal_lookup");
    AddHookFn addHook = Sym<AddHookFn>("g_signal_add_emission_hook");
    PeekFn peek = Sym<PeekFn>("g_value_peek_pointer");
    IdleFn idle = Sym<IdleFn>("g_idle_add_full");

    template <class F>
    static F Sym(const char* name)
    {
        return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    }
    bool Complete() const
    {
        return newGroup && addWindow && groupOf && hasGroup && transientFor && toplevel && inDestruction && ref &&
               unref && getData && setData && widgetType && lookup && addHook && peek && idle;
    }
};

const Groups& Gtk()
{
    static const Groups g;
    return g;
}

const char* const kOwnGroup = "zr-input-beside-modal";
const char* const kCheckDue = "zr-input-beside-modal-check";

// In a group of its own: not the default group, nor the group of the
// window it floats on.
bool HasOwnGroup(void* window)
{
    const Groups& g = Gtk();
    if (!g.hasGroup(window)) return false;
    void* parent = g.transientFor(window);
    return !parent || g.groupOf(parent) != g.groupOf(window);
}

// Moving a window out of a group also ends the grabs it holds there.
void GiveOwnGroup(void* window)
{
    const Groups& g = Gtk();
    void* group = g.newGroup();
    g.addWindow(group, window);
    // The group object is kept by the window it holds.
    g.unref(group);
}

int Recheck(void* window)
{
    const Groups& g = Gtk();
    g.setData(window, kCheckDue, nullptr);
    if (!g.inDestruction(window) && g.getData(window, kOwnGroup) && !HasOwnGroup(window)) GiveOwnGroup(window);
    g.unref(window);
    return 0;  // once
}

// Every widget realized inside a window that takes input beside a modal
// dialog: the toolkit's own hook, which runs after this one for the same
// realize, may have put the window back into its parent's group; the
// check runs before the next input is dispatched.
int Realized(void*, unsigned n, const void* values, void*)
{
    const Groups& g = Gtk();
    if (n < 1) return 1;
    void* widget = g.peek(values);
    void* top = widget ? g.toplevel(widget) : nullptr;
    if (top && g.getData(top, kOwnGroup) && !g.getData(top, kCheckDue)) {
        g.setData(top, kCheckDue, top);
        g.ref(top);
        const int highPriority = -100;
        g.idle(highPriority, &Recheck, top, nullptr);
    }
    return 1;  // stays installed
}

bool WatchRealize()
{
    static const bool watching = [] {
        const Groups& g = Gtk();
        const unsigned id = g.lookup("realize", g.widgetType());
        return id != 0 && g.addHook(id, 0, &Realized, nullptr, nullptr) != 0;
    }();
    return watching;
}
#endif

}  // namespace

void zrTakeInputBesideModal(wxTopLevelWindow* window)
{
    if (!window || window->IsBeingDeleted()) return;
#if defined(__WXGTK__)
    void* w = window->GetHandle();
    const Groups& g = Gtk();
    if (!w || !g.Complete() || !WatchRealize()) return;
    g.setData(w, kOwnGroup, w);
    if (!HasOwnGroup(w)) GiveOwnGroup(w);
#endif
    if (auto* f = wxDynamicCast(window, wxFrame)) zrAnswerMenuBarBesideModal(f->GetMenuBar());
}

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
