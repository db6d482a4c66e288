// Input as a user gives it, for the desktop workflows: the pointer moved
// onto a window and clicked, keys pressed, menus opened by their
// mnemonics, all through the display server (its test events), so that
// the program sees the events a person's mouse and keyboard make.  Waits
// pump the event loop that runs (a modal dialog's own one included) until
// what a step made happen has happened, or until the program and the
// server are at rest (Quiet); their only deadline is a hang guard of
// minutes.
#ifndef TESTS_TESSOLAN_WINDOWS_DESKTOP_DESKTOP_INPUT_H
#define TESTS_TESSOLAN_WINDOWS_DESKTOP_DESKTOP_INPUT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <gtk/gtk.h>

// The server's keyboard control, declared here instead of through the X
// headers, whose macros (None, Status, ...) would replace names of the
// program's own headers included after them.
extern "C" {
struct _XDisplay;
_XDisplay* gdk_x11_display_get_xdisplay(GdkDisplay* display);
int XAutoRepeatOff(_XDisplay* display);
int XSync(_XDisplay* display, int discard);
int XFlush(_XDisplay* display);
unsigned char XKeysymToKeycode(_XDisplay* display, unsigned long keysym);
int XTestFakeKeyEvent(_XDisplay* display, unsigned int keycode, int press, unsigned long delay);
int XTestFakeButtonEvent(_XDisplay* display, unsigned int button, int press, unsigned long delay);
int XTestFakeMotionEvent(_XDisplay* display, int screen, int x, int y, unsigned long delay);
}

namespace desk {

// A hang guard far above any real run on a loaded machine.
constexpr int kGuardMinutes = 3;

// One round of the event loop that runs now: what the server sent, the
// queued events and calls, then idle time (update handlers, deferred
// refreshes).  True when the round found something to do.
inline bool Round()
{
    // Outside every modal loop the test itself stands in for the program's
    // main loop.
    static wxGUIEventLoop own;
    bool busy = false;
    const auto drain = [&busy](wxEventLoopBase* loop) {
        for (int i = 0; i < 200 && loop->Pending(); ++i) {
            loop->Dispatch();
            busy = true;
        }
    };
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        drain(loop);
    } else {
        wxEventLoopActivator active(&own);
        drain(&own);
    }
    if (wxTheApp->HasPendingEvents()) busy = true;
    wxTheApp->ProcessPendingEvents();
    if (wxTheApp->ProcessIdle()) busy = true;
    return busy;
}

// Pumps until done() holds; false when the hang guard ran out.
inline bool Until(const std::function<bool()>& done)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(kGuardMinutes)) return false;
        Round();
        wxMilliSleep(5);
    }
    return true;
}

// Lets the server and the program catch up with what was sent: a few
// rounds with short sleeps between them (no condition to wait for).
inline void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        Round();
        wxMilliSleep(10);
    }
}

// Pumps until done() holds, at most rounds rounds with short sleeps between
// them: for what the window manager does in its own time and may not do at
// all (a raise that activates no window), which the step then tries
// another way.  Whether done() held.
inline bool Within(int rounds, const std::function<bool()>& done)
{
    for (int i = 0; i < rounds && !done(); ++i) {
        Round();
        wxMilliSleep(10);
    }
    return done();
}

// The connection to the display server.
inline _XDisplay* Server() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// Every top-level window the program shows is mapped: the window manager
// has placed it and put it on the screen (until then the program has
// neither its place nor its final size).
inline bool AllMapped()
{
    for (wxWindow* w : wxTopLevelWindows) {
        if (!w->IsShown() || w->IsBeingDeleted()) continue;
        GtkWidget* widget = static_cast<GtkWidget*>(w->GetHandle());
        GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
        if (!window || (gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN)) return false;
    }
    return true;
}

// Every shown top-level window through one frame of its own clock: what
// was queued for it (a new layout after its size changed, the drawing of
// what was invalidated) is done when the frame's painting ends.  A window
// that goes off the screen meanwhile (a dialog that ended) paints no more
// and is waited for no longer.  False when the hang guard ran out.
inline bool Framed()
{
    struct Clock {
        GdkWindow* window;
        GdkFrameClock* clock;
        gulong handler;
        bool painted;
    };
    std::vector<Clock> clocks;
    for (wxWindow* w : wxTopLevelWindows) {
        if (!w->IsShown() || w->IsBeingDeleted()) continue;
        GtkWidget* widget = static_cast<GtkWidget*>(w->GetHandle());
        GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
        if (GdkFrameClock* clock = window ? gdk_window_get_frame_clock(window) : nullptr)
            clocks.push_back({GDK_WINDOW(g_object_ref(window)), GDK_FRAME_CLOCK(g_object_ref(clock)), 0, false});
    }
    const auto painted = +[](GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; };
    for (Clock& c : clocks) {
        c.handler = g_signal_connect(c.clock, "after-paint", G_CALLBACK(painted), &c.painted);
        gdk_frame_clock_request_phase(c.clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    }
    const auto done = [](const Clock& c) {
        return c.painted || gdk_window_is_destroyed(c.window) || !gdk_window_is_viewable(c.window);
    };
    const auto start = std::chrono::steady_clock::now();
    bool all = false;
    while (!(all = std::all_of(clocks.begin(), clocks.end(), done))) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(kGuardMinutes)) break;
        if (!Round()) wxMilliSleep(1);
    }
    for (Clock& c : clocks) {
        g_signal_handler_disconnect(c.clock, c.handler);
        g_object_unref(c.clock);
        g_object_unref(c.window);
    }
    return all;
}

// Pumps until the program has caught up with everything sent to the
// display so far: a round trip to the server (every event the server made
// of what it was sent is then queued), then rounds until one finds nothing
// to do (no event, no queued call, no idle handler asking for more) with
// every shown top-level window mapped, and still nothing once each window
// went through a frame (its layout and drawing done).  What the window
// manager does in its own time (placing a window) ends in events that keep
// the rounds going.  A timer (a tip's delay) is no work to wait for: a step
// that waits for one waits for what it shows.  False when the hang guard
// ran out.
inline bool Quiet()
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(kGuardMinutes)) return false;
        XSync(Server(), 0);
        if (Round() || !AllMapped()) {
            wxMilliSleep(1);
            continue;
        }
        if (!Framed()) return false;
        XSync(Server(), 0);
        if (!Round() && AllMapped()) return true;
    }
}

// A pop-up of the toolkit's (a menu, a list, an entry's completions) holds
// the program's input: the keys go to it through its grab, whatever window
// has the focus.
inline bool PopupGrabs()
{
    bool grabbed = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !grabbed; l = l->next) {
        GtkWidget* g = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(l->data)));
        GtkWidget* top = g ? gtk_widget_get_toplevel(g) : nullptr;
        grabbed = top && GTK_IS_WINDOW(top) && gtk_window_get_window_type(GTK_WINDOW(top)) == GTK_WINDOW_POPUP &&
                  gtk_widget_get_mapped(top);
    }
    g_list_free(all);
    return grabbed;
}

// A key sent now reaches the program: the server sends a key to the
// window that has the keyboard focus, which the window manager gives in its
// own time (to a dialog some time after it came on the screen, back to a
// dialog after its message box closed), and meanwhile a key went to no
// window of the program and was lost.  So a key waits until a window of the
// program has the focus (the toolkit hands a key on to the modal window
// that holds the input), or a pop-up's grab holds the keyboard.
inline bool KeysReachTheProgram()
{
    if (PopupGrabs()) return true;
    bool active = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !active; l = l->next)
        active = gtk_widget_get_mapped(GTK_WIDGET(l->data)) && gtk_window_is_active(GTK_WINDOW(l->data));
    g_list_free(all);
    return active;
}

// The events of a person's mouse and keyboard, sent to the server as its
// test events (XTest) and flushed at once; the steps that follow wait for
// what they do.  (The toolkit's own simulator sleeps 20 ms after each
// press, release or move, which was a third of a dialog walk's time.)
class Input {
public:
    bool MouseMove(const wxPoint& p)
    {
        XTestFakeMotionEvent(Server(), -1, p.x, p.y, 0);
        return Flush();
    }
    bool MouseDown(int button = wxMOUSE_BTN_LEFT) { return Pressed(false, [&] { return Button(button, true); }); }
    bool MouseUp(int button = wxMOUSE_BTN_LEFT) { return Button(button, false); }
    bool MouseClick(int button = wxMOUSE_BTN_LEFT)
    {
        return Pressed(false, [&] { return Button(button, true) && Button(button, false); });
    }
    bool MouseDblClick(int button = wxMOUSE_BTN_LEFT)
    {
        return Pressed(true, [&] {
            return Button(button, true) && Button(button, false) && Button(button, true) && Button(button, false);
        });
    }
    // A key (a character or a WXK_ code) pressed and released with the
    // modifiers held; a character the keyboard map holds on a key's
    // second level ('_', upper case letters) is typed with Shift.  False
    // when no key types it.
    bool Char(int key, int modifiers = wxMOD_NONE)
    {
        unsigned code = 0;
        if (!KeyOf(key, code, modifiers)) return false;
        if (!Until(KeysReachTheProgram)) {
            ADD_FAILURE() << "no window of the program ever had the keyboard focus for a key";
            return false;
        }
        const std::pair<int, unsigned long> held[] = {
            {wxMOD_CONTROL, 0xffe3 /* Control_L */}, {wxMOD_SHIFT, 0xffe1 /* Shift_L */}, {wxMOD_ALT, 0xffe9 /* Alt_L */}};
        for (const auto& [mod, sym] : held)
            if (modifiers & mod) XTestFakeKeyEvent(Server(), XKeysymToKeycode(Server(), sym), 1, 0);
        XTestFakeKeyEvent(Server(), code, 1, 0);
        XTestFakeKeyEvent(Server(), code, 0, 0);
        for (auto it = std::rbegin(held); it != std::rend(held); ++it)
            if (modifiers & it->first) XTestFakeKeyEvent(Server(), XKeysymToKeycode(Server(), it->second), 0, 0);
        return Flush();
    }
    bool Text(const char* text)
    {
        for (const char* c = text; *c; ++c)
            if (!Char(static_cast<unsigned char>(*c))) return false;
        return true;
    }

private:
    static bool Flush()
    {
        XFlush(Server());
        return true;
    }
    // The toolkit makes one double click of two presses at one spot within
    // its double-click time, and a triple click of a press there within
    // twice that time of a double click's first press, timed by the
    // server's clock: a press at the spot of the one before stands alone
    // only once that time has passed, as between a person's clicks.  The
    // time is taken when the server has handled the press (a round trip),
    // not when it was sent: on a busy machine the server handles events
    // late, and two clicks sent far enough apart by the test's clock came
    // within the double-click time by the server's and merged.
    // One record for every press the input sends, whatever sends it (a
    // click, a double click, a press held): a double click after a click at
    // one spot is timed from that click.
    static bool Pressed(bool twice, const std::function<bool()>& send)
    {
        static std::chrono::steady_clock::time_point last;
        static wxPoint lastAt(-1000, -1000);
        static bool lastTwice = false;
        gint time = 400, distance = 5;
        g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time, "gtk-double-click-distance",
                     &distance, nullptr);
        const wxPoint at = wxGetMousePosition();
        const auto apart = std::chrono::milliseconds((lastTwice ? 2 * time : time) + 50);
        if (std::abs(at.x - lastAt.x) <= distance && std::abs(at.y - lastAt.y) <= distance)
            while (std::chrono::steady_clock::now() - last < apart) {
                Round();
                wxMilliSleep(5);
            }
        const bool sent = send();
        XSync(Server(), 0);
        last = std::chrono::steady_clock::now();
        lastAt = at;
        lastTwice = twice;
        return sent;
    }
    static bool Button(int button, bool down)
    {
        if (button != wxMOUSE_BTN_LEFT && button != wxMOUSE_BTN_MIDDLE && button != wxMOUSE_BTN_RIGHT) return false;
        // The toolkit's buttons are numbered as the server's: 1 left, 2
        // middle, 3 right.
        XTestFakeButtonEvent(Server(), unsigned(button), down, 0);
        return Flush();
    }
    // The server's key for key, Shift added to *modifiers where the
    // character lies on the key's second level.
    static bool KeyOf(int key, unsigned& code, int& modifiers)
    {
        static const std::pair<int, unsigned long> special[] = {
            {WXK_ESCAPE, 0xff1b}, {WXK_RETURN, 0xff0d}, {WXK_BACK, 0xff08},   {WXK_TAB, 0xff09},
            {WXK_DELETE, 0xffff}, {WXK_LEFT, 0xff51},   {WXK_UP, 0xff52},     {WXK_RIGHT, 0xff53},
            {WXK_DOWN, 0xff54},   {WXK_HOME, 0xff50},   {WXK_END, 0xff57},    {WXK_PAGEUP, 0xff55},
            {WXK_PAGEDOWN, 0xff56}, {WXK_SPACE, 0x20}};
        for (const auto& [wk, sym] : special)
            if (key == wk) {
                code = XKeysymToKeycode(Server(), sym);
                return code != 0;
            }
        if (key >= WXK_F1 && key <= WXK_F12) {
            code = XKeysymToKeycode(Server(), 0xffbe + unsigned(key - WXK_F1));
            return code != 0;
        }
        if (key < 0x21 || key > 0x7e) return false;
        GdkKeymap* map = gdk_keymap_get_for_display(gdk_display_get_default());
        GdkKeymapKey* keys = nullptr;
        gint n = 0;
        if (!gdk_keymap_get_entries_for_keyval(map, gdk_unicode_to_keyval(guint32(key)), &keys, &n)) return false;
        int best = -1;
        for (gint i = 0; i < n; ++i)
            if (keys[i].group == 0 && keys[i].level <= 1 && (best < 0 || keys[i].level < keys[best].level)) best = i;
        if (best >= 0) {
            code = keys[best].keycode;
            if (keys[best].level == 1) modifiers |= wxMOD_SHIFT;
        }
        g_free(keys);
        return best >= 0;
    }
};

// The keys go through the server as a person's do: a press, then its
// release.  The server repeats a key held longer than its repeat delay
// (0.66 s), and on a busy machine the release of a simulated key can reach
// it that late: one arrow key then moved a menu's highlight by two items,
// past the one the walk waits for, and a Return could press a button
// twice.  The test's server repeats no key, so each key sent is one press
// however late its release comes.
inline Input& Sim()
{
    static Input input;
    static const bool once = [] {
        if (_XDisplay* x = Server()) {
            XAutoRepeatOff(x);
            XSync(x, 0);
        }
        return true;
    }();
    (void)once;
    return input;
}

// A window on the screen: shown, with a size, its top-level window
// placed by the window manager.
inline bool OnScreen(wxWindow* w)
{
    if (!w || !w->IsShownOnScreen()) return false;
    const wxSize s = w->GetSize();
    return s.x > 0 && s.y > 0;
}

// The pointer moved to p (screen coordinates) and there.
inline bool PointerTo(const wxPoint& p)
{
    Sim().MouseMove(p);
    return Until([&] { return wxGetMousePosition() == p; });
}

// The top-level window that holds w is no longer shown: a dialog an
// earlier step ended, a frame that was closed.  Nothing in it will come on
// the screen again, so a wait for it ends at once.
inline bool Closed(wxWindow* w)
{
    wxWindow* top = wxGetTopLevelParent(w);
    return !top || top->IsBeingDeleted() || !top->IsShown();
}

// The left button's presses, releases and double clicks a window heard
// while this lives, in order: what a click that did nothing reached.
struct MouseHeard {
    wxWindow* window;
    std::string heard;
    void On(wxMouseEvent& e)
    {
        const wxEventType t = e.GetEventType();
        heard += t == wxEVT_LEFT_DOWN ? " press" : t == wxEVT_LEFT_UP ? " release" : " double-click";
        e.Skip();
    }
    explicit MouseHeard(wxWindow* w) : window(w)
    {
        window->Bind(wxEVT_LEFT_DOWN, &MouseHeard::On, this);
        window->Bind(wxEVT_LEFT_UP, &MouseHeard::On, this);
        window->Bind(wxEVT_LEFT_DCLICK, &MouseHeard::On, this);
    }
    ~MouseHeard()
    {
        window->Unbind(wxEVT_LEFT_DOWN, &MouseHeard::On, this);
        window->Unbind(wxEVT_LEFT_UP, &MouseHeard::On, this);
        window->Unbind(wxEVT_LEFT_DCLICK, &MouseHeard::On, this);
    }
    std::string Told() const { return heard.empty() ? "nothing" : heard.substr(1); }
    bool DoubleClicked() const { return heard.find("double-click") != std::string::npos; }
};

// A click (or a double click) at p in w's client coordinates, the centre
// without p.
inline void Click(wxWindow* w, wxPoint p = wxDefaultPosition, bool twice = false)
{
    ASSERT_TRUE(w);
    const bool settled = Until([&] { return OnScreen(w) || Closed(w); });
    ASSERT_FALSE(settled && Closed(w)) << "the window that holds the " << w->GetClassInfo()->GetClassName()
                                       << " \"" << w->GetName().utf8_str() << "\" was closed before the click";
    ASSERT_TRUE(settled) << "the window never came on the screen";
    Quiet();
    if (p == wxDefaultPosition) p = wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2);
    // The window manager may still be placing a window that just came on
    // the screen (a dialog centred on its parent): the click is sent once
    // the window stays where the pointer was sent, or it lands on whatever
    // lay there before.
    for (int moves = 0;; ++moves) {
        const wxPoint at = w->ClientToScreen(p);
        ASSERT_TRUE(PointerTo(at));
        Quiet();
        if (w->ClientToScreen(p) == at && wxGetMousePosition() == at) break;
        ASSERT_LT(moves, 500) << "the window kept moving under the pointer";
    }
    // (A press at the spot of the one before waits out the toolkit's
    // double-click time: Input::Pressed.)
    if (twice)
        Sim().MouseDblClick();
    else
        Sim().MouseClick();
    Quiet();
}

// A double click at p in w's client coordinates, then done() awaited.  On a
// busy machine the window manager, which takes every press on a window
// first (to focus and raise it) and then hands it on, has been seen to hand
// on a double click's first press and release and never its second press.
// A person double-clicks again when nothing happens: so does this, when w
// has heard no double click within 20 s (it says so on the error stream),
// at most three times in all; a double click w heard must bring done()
// about.  What w heard of the last double click goes to *heard.
inline bool DoubleClickUntil(wxWindow* w, const wxPoint& p, const std::function<bool()>& done, std::string* heard)
{
    for (int tries = 1;; ++tries) {
        MouseHeard mouse(w);
        Click(w, p, true);
        if (::testing::Test::HasFatalFailure()) return false;
        const auto sent = std::chrono::steady_clock::now();
        const bool settled = Until([&] {
            return done() || mouse.DoubleClicked() ||
                   (tries < 3 && std::chrono::steady_clock::now() - sent > std::chrono::seconds(20));
        });
        if (heard) *heard = mouse.Told();
        if (done()) return true;
        if (settled && !mouse.DoubleClicked()) {
            std::fprintf(stderr, "the %s heard %s of a double click: double-clicked again\n",
                         wxString(w->GetClassInfo()->GetClassName()).utf8_str().data(), mouse.Told().c_str());
            continue;
        }
        return settled && Until(done);
    }
}

inline wxWindow* Control(wxWindow* parent, const char* name)
{
    return parent ? parent->FindWindow(wxXmlResource::GetXRCID(name)) : nullptr;
}

// A button of a dialog clicked with the pointer, and waited for until the
// dialog has heard it: the click reaches the program when the window
// manager lets it through, which on a busy machine can be after the click's
// own pumping, and what the button does is done when its handler returns.
inline void Press(wxWindow* dialog, const char* name)
{
    wxWindow* b = Control(dialog, name);
    ASSERT_TRUE(b) << name;
    ASSERT_TRUE(b->IsEnabled()) << name << " is greyed";
    if (!wxDynamicCast(b, wxButton)) {
        Click(b);
        return;
    }
    struct Heard {
        wxWindow* button;
        bool pressed = false;
        void On(wxCommandEvent& e)
        {
            pressed = true;
            e.Skip();
        }
        explicit Heard(wxWindow* w) : button(w) { button->Bind(wxEVT_BUTTON, &Heard::On, this); }
        ~Heard() { button->Unbind(wxEVT_BUTTON, &Heard::On, this); }
    } heard(b);
    ASSERT_NO_FATAL_FAILURE(Click(b));
    ASSERT_TRUE(Until([&] { return heard.pressed; })) << "the click on " << name << " never reached it";
}

// The close box of a top-level window clicked: the close request the
// window manager sends for it.
inline void CloseBox(wxWindow* top)
{
    ASSERT_TRUE(top && top->GetHandle());
    gtk_window_close(GTK_WINDOW(top->GetHandle()));
    Quiet();
}
// The kind of a control as a message names it ("wxCheckBox").
inline std::string KindOf(wxWindow* w) { return std::string(wxString(w->GetClassInfo()->GetClassName()).utf8_str()); }

// A top-level window closed: deleted, being deleted or hidden (the test
// of a window that may have been deleted looks it up first).
inline bool Gone(wxWindow* top)
{
    if (std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), top) == wxTopLevelWindows.end()) return true;
    return top->IsBeingDeleted() || !top->IsShown();
}

// A key pressed and released on the window that has the focus.
inline void Key(int key, int modifiers = wxMOD_NONE)
{
    Sim().Char(key, modifiers);
    Quiet();
}

// The keys typed now go to w: its top-level window has the keyboard focus
// and, inside it, the toolkit's focus is w or a part of it (the entry of a
// combo box).  Asked of the toolkit, which routes the keys: the program's
// own record of the focus can lag (a dialog opened from a pop-up menu
// still named the window under the menu).
inline bool HasKeys(wxWindow* w)
{
    wxWindow* top = wxGetTopLevelParent(w);
    auto* window = top ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
    auto* widget = static_cast<GtkWidget*>(w->GetHandle());
    if (!window || !widget || !GTK_IS_WINDOW(window) || !gtk_window_is_active(GTK_WINDOW(window))) return false;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// A field clicked into, and waited for until it has the keyboard focus:
// the keys typed next go to it.  The click reaches the field only once the
// window manager lets it through (it first gives the window the focus),
// and keys sent before that went to the field that had the focus before.
inline void ClickInto(wxWindow* field)
{
    ASSERT_NO_FATAL_FAILURE(Click(field));
    ASSERT_TRUE(Until([field] { return Closed(field) || HasKeys(field); }) && !Closed(field))
        << KindOf(field) << " \"" << field->GetName().utf8_str() << "\" never took the keyboard focus";
}

// A field's text typed as the user types it: clicked into, all of it
// selected, the new text typed over it.
inline void Type(wxWindow* dialog, const char* name, const std::string& text)
{
    wxWindow* t = Control(dialog, name);
    ASSERT_TRUE(t) << name;
    ASSERT_NO_FATAL_FAILURE(ClickInto(t));
    Sim().Char('a', wxMOD_CONTROL);
    Quiet();
    Sim().Text(text.c_str());
    Quiet();
}

// A menu command by its mnemonics: Alt and the title's letter, then the
// item's letter, on the frame that is active.
// A frame made the active one as a user does: a click on the empty end of
// its menu bar (just above the client area) when raising it was not enough.
inline void Activate(wxFrame* frame)
{
    ASSERT_TRUE(Until([&] { return OnScreen(frame); })) << "the frame never came on the screen";
    frame->Raise();
    Within(10, [frame] { return frame->IsActive(); });
    for (int tries = 0; tries < 5 && !frame->IsActive(); ++tries) {
        // The click goes to the empty right end of the menu bar, well
        // inside the bar: a point just above the client area can lie on
        // the title bar, whose right end holds the window manager's close
        // button (a click there closed the main window under a busy run).
        wxMenuBar* bar = frame->GetMenuBar();
        ASSERT_TRUE(bar && bar->IsShownOnScreen()) << "the frame has no menu bar on the screen to click";
        const wxRect r = bar->GetScreenRect();
        ASSERT_TRUE(r.width > 40 && r.height > 8) << "the menu bar is not laid out";
        const wxPoint p(r.GetRight() - 12, r.y + r.height / 2);
        ASSERT_TRUE(frame->GetScreenRect().Contains(p));
        ASSERT_TRUE(PointerTo(p));
        Sim().MouseClick();
        Within(20, [frame] { return frame->IsActive(); });
    }
    ASSERT_TRUE(frame->IsActive()) << "the frame never became active";
}

// An entry of a read-only combo box chosen as a user does with the
// keyboard: a click on the box's text gives it the focus, and each arrow
// key moves the choice by one entry, which the dialog hears at once; each
// key is waited for until the box shows its entry.  The click opens no list
// (the toolkit opens it from the box's button only), and no Return follows:
// in the closed box Return presses the dialog's default button, which
// would end the dialog under the steps still to come.
inline void Choose(wxWindow* dialog, const char* name, const char* label)
{
    auto* c = wxDynamicCast(Control(dialog, name), wxComboBox);
    ASSERT_TRUE(c) << "no combo box " << name;
    const int to = c->FindString(wxString::FromUTF8(label));
    std::string all;
    for (unsigned i = 0; i < c->GetCount(); ++i) all += " [" + std::string(c->GetString(i).utf8_str()) + "]";
    ASSERT_NE(to, wxNOT_FOUND) << "no entry " << label << " in " << name << ":" << all;
    ASSERT_NO_FATAL_FAILURE(Click(c));
    ASSERT_TRUE(Until([&] { return wxWindow::FindFocus() == c || Closed(c); }) && !Closed(c))
        << name << " never took the focus";
    for (int at = c->GetSelection(); at != to;) {
        const int next = at < 0 ? 0 : at + (to > at ? 1 : -1);
        Sim().Char(next > at ? WXK_DOWN : WXK_UP);
        ASSERT_TRUE(Until([&] { return c->GetSelection() != at || Closed(c); }) && !Closed(c))
            << name << " did not move on from entry " << at;
        ASSERT_EQ(c->GetSelection(), next) << name << " did not take entry [" << c->GetString(unsigned(next)).utf8_str()
                                           << "] (the dialog refused it?)";
        at = next;
    }
    Quiet();
}

// A menu command as the keyboard reaches it: F10 opens the frame's first
// menu, the arrow keys walk along the bar to the menu titled title and down
// its items (the toolkit skips separators and greyed items) to the one
// labelled item, and Return chooses it.
inline void Menu(wxFrame* frame, const char* title, const char* item)
{
    ASSERT_TRUE(frame);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar) << "the frame has no menu bar";
    int at = -1;
    for (size_t i = 0; i < bar->GetMenuCount() && at < 0; ++i)
        if (bar->GetMenuLabelText(i) == title) at = int(i);
    ASSERT_GE(at, 0) << "no menu " << title;
    ASSERT_NO_FATAL_FAILURE(Activate(frame));
    // Each key is followed by what it does on the screen (a menu open, an
    // item selected), however long a busy machine takes to show it.
    auto opened = [bar](int k) {
        GtkWidget* w = bar->GetMenu(size_t(k))->m_menu;
        return w && gtk_widget_get_mapped(w);
    };
    Sim().Char(WXK_F10);
    ASSERT_TRUE(Until([&] { return opened(0); })) << "F10 opened no menu";
    for (int i = 0; i < at; ++i) {
        Sim().Char(WXK_RIGHT);
        ASSERT_TRUE(Until([&] { return opened(i + 1); })) << "the arrow key opened no menu " << i + 2;
    }
    Quiet();
    // The menu is open: its items' states are the ones its update handlers
    // just gave them.
    wxMenu* menu = bar->GetMenu(size_t(at));
    int steps = 0;
    bool found = false;
    for (wxMenuItem* m : menu->GetMenuItems()) {
        if (m->IsSeparator() || !m->IsEnabled()) continue;
        ++steps;
        if (m->GetItemLabelText() == item) {
            found = true;
            break;
        }
    }
    if (!found) {
        std::string items;
        for (wxMenuItem* m : menu->GetMenuItems())
            items += std::string(" [") + std::string(m->GetItemLabelText().utf8_str()) + (m->IsEnabled() ? "" : " greyed") + "]";
        ADD_FAILURE() << items;
        Sim().Char(WXK_ESCAPE);
        Sim().Char(WXK_ESCAPE);
        Settle(5);
        FAIL() << "no item " << item << " that can be chosen in menu " << title;
    }
    std::vector<GtkWidget*> enabled;
    for (wxMenuItem* m : menu->GetMenuItems())
        if (!m->IsSeparator() && m->IsEnabled()) enabled.push_back(m->GetMenuItem());
    auto selected = [menu] { return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu->m_menu)); };
    // What the menu highlights instead, for the message.
    auto highlighted = [&]() -> std::string {
        for (wxMenuItem* m : menu->GetMenuItems())
            if (m->GetMenuItem() == selected()) return std::string(m->GetItemLabelText().utf8_str());
        return selected() ? "an item not of the menu" : "nothing";
    };
    for (int i = 0; i < steps; ++i) {
        Sim().Char(WXK_DOWN);
        ASSERT_TRUE(Until([&] { return selected() == enabled[size_t(i)]; }))
            << "the arrow key did not reach item " << i + 1 << " of menu " << title << " (it highlights "
            << highlighted() << ")";
    }
    Sim().Char(WXK_RETURN);
    Quiet();
}

// The top-level window of kind T that is shown and not going, if any.
template <class T>
T* Shown()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w))
            if (t->IsShown() && !t->IsBeingDeleted()) return t;
    return nullptr;
}

// The first control of kind T inside a window, depth first, not looking
// into other top-level windows; null when there is none.
template <class T>
T* FirstChild(wxWindow* w)
{
    for (wxWindow* c : w->GetChildren()) {
        if (c->IsTopLevel()) continue;
        if (auto* t = dynamic_cast<T*>(c)) return t;
        if (T* t = FirstChild<T>(c)) return t;
    }
    return nullptr;
}

// The toolkit's own message box (wxMessageBox and the program's questions
// through it): a native dialog whose buttons are no windows of ours.  Its
// button for an answer is found through the toolkit underneath, and the
// answer given as a user gives it, a click with the pointer on that button,
// once the box is on the screen and has the input focus.
inline bool IsMessageBox(wxDialog* d) { return dynamic_cast<wxMessageDialogBase*>(d) != nullptr; }

inline int ResponseOf(int id)
{
    switch (id) {
        case wxID_YES:
            return GTK_RESPONSE_YES;
        case wxID_NO:
            return GTK_RESPONSE_NO;
        case wxID_OK:
            return GTK_RESPONSE_OK;
        case wxID_CANCEL:
            return GTK_RESPONSE_CANCEL;
        default:
            return GTK_RESPONSE_NONE;
    }
}

// The centre on the screen of the button of a native dialog (a GtkDialog)
// that gives response, once the button is mapped and laid out.
inline bool ButtonCentre(GtkWidget* w, int response, wxPoint& at)
{
    GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), response);
    if (!b || !gtk_widget_get_mapped(b)) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(b, &a);
    if (a.width < 4 || a.height < 4) return false;
    int x = 0, y = 0, ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(b, w, a.width / 2, a.height / 2, &x, &y)) return false;
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw) return false;
    gdk_window_get_origin(gw, &ox, &oy);
    at = wxPoint(ox + x, oy + y);
    return true;
}

// The centre of the box's button for answer id on the screen, once the box
// is mapped, active and laid out.
// The first of ids that the box has a button for counts.
inline bool BoxButton(wxDialog* d, const std::vector<int>& ids, wxPoint& at)
{
    auto* w = static_cast<GtkWidget*>(d->GetHandle());
    if (!w || !GTK_IS_DIALOG(w) || !gtk_widget_get_mapped(w) || !gtk_window_is_active(GTK_WINDOW(w))) return false;
    for (int id : ids)
        if (gtk_dialog_get_widget_for_response(GTK_DIALOG(w), ResponseOf(id))) return ButtonCentre(w, ResponseOf(id), at);
    return false;
}

// A modal window of the toolkit's own that no window of the program holds
// (a message box, the file chooser, another toolkit dialog), stood in for by
// an object of the kind that shows it, which knows what the screen shows:
// its handle is the window on the screen, its title the window's, and it
// is modal while the window is on the screen, modal, and has heard no
// response.  It holds no reference: the window's end clears its handle.
template <class Kind>
class StandIn : public Kind {
public:
    template <class... Args>
    explicit StandIn(GtkWidget* shown, Args&&... args) : Kind(std::forward<Args>(args)...)
    {
        this->m_widget = shown;
        const char* t = gtk_window_get_title(GTK_WINDOW(shown));
        this->m_title = wxString::FromUTF8(t ? t : "");
        // The chooser's message is its title.
        if constexpr (std::is_base_of_v<wxFileDialogBase, Kind>) this->m_message = this->m_title;
        ended = g_signal_connect(shown, "destroy", G_CALLBACK(OnDestroy), this);
        if (GTK_IS_DIALOG(shown)) heard = g_signal_connect(shown, "response", G_CALLBACK(OnResponse), this);
    }
    ~StandIn() override
    {
        if (GtkWidget* w = this->m_widget) {
            for (gulong h : {ended, heard})
                if (h && g_signal_handler_is_connected(w, h)) g_signal_handler_disconnect(w, h);
        }
        this->m_widget = nullptr;
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    bool IsModal() const override
    {
        GtkWidget* w = this->m_widget;
        return w && !responded && gtk_widget_get_mapped(w) && gtk_window_get_modal(GTK_WINDOW(w));
    }

private:
    static void OnDestroy(GtkWidget*, gpointer self) { static_cast<StandIn*>(self)->m_widget = nullptr; }
    static void OnResponse(GtkDialog*, gint, gpointer self) { static_cast<StandIn*>(self)->responded = true; }
    gulong ended = 0, heard = 0;
    bool responded = false;
};

// The text a message box shows: its text, and below it the secondary text
// when it has one (as the program's message and its extended message).
inline std::string BoxText(GtkWidget* box)
{
    gchar* text = nullptr;
    gchar* more = nullptr;
    g_object_get(box, "text", &text, "secondary-text", &more, nullptr);
    std::string all = text ? text : "";
    if (more && *more) all += std::string("\n\n") + more;
    g_free(text);
    g_free(more);
    return all;
}

// Watches the screen for the modal windows the program shows, as a user
// sees them come: a source of the toolkit's main loop, which every nested
// loop runs too (a dialog's own, a message box's), looks at the toolkit's
// top-level windows and takes each window that has come on the screen as
// a modal one since it last looked, the window it is transient for before
// it.  Each is handed to Opened as the program's dialog that shows it
// (found among the program's top-level windows by its handle) or as a
// stand-in for a window of the toolkit's own; Left hears that it has gone
// from the screen.  Opened runs inside the loop that showed the window and
// must not pump it (an answer that does is called after).  A box the file
// chooser asks is the chooser's own business (its answer gives it), not a
// window of the program's.
class ModalWatch {
public:
    ModalWatch() = default;
    virtual ~ModalWatch() { Unregister(); }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    void Register()
    {
        if (!source) source = g_timeout_add(kLookMs, &ModalWatch::Tick, this);
    }
    void Unregister()
    {
        if (source) g_source_remove(source);
        source = 0;
        for (auto& s : seen) Forget(*s);
        seen.clear();
        standIns.clear();
    }

protected:
    virtual void Opened(wxDialog* d) = 0;
    virtual void Left(wxDialog*) {}

    // The windows that have gone from the screen (ended, hidden or
    // destroyed) are told Left.
    void Sweep()
    {
        for (size_t i = 0; i < seen.size();) {
            Seen& s = *seen[i];
            if (s.window && gtk_widget_get_mapped(s.window) && gtk_window_get_modal(GTK_WINDOW(s.window))) {
                ++i;
                continue;
            }
            wxDialog* d = s.dialog;
            Forget(s);
            seen.erase(seen.begin() + std::ptrdiff_t(i));
            Left(d);
        }
    }

private:
    // Often enough that a dialog waits for nothing a user would notice.
    static constexpr guint kLookMs = 10;

    struct Seen {
        GtkWidget* window = nullptr;  // cleared when the window is destroyed
        wxDialog* dialog = nullptr;
        gulong ended = 0;
    };
    static void OnDestroy(GtkWidget*, gpointer s) { static_cast<Seen*>(s)->window = nullptr; }
    static void Forget(Seen& s)
    {
        if (s.window && g_signal_handler_is_connected(s.window, s.ended))
            g_signal_handler_disconnect(s.window, s.ended);
        s.window = nullptr;
    }

    bool Known(GtkWidget* w) const
    {
        return std::any_of(seen.begin(), seen.end(), [w](const std::unique_ptr<Seen>& s) { return s->window == w; });
    }
    static bool ModalOnScreen(GtkWidget* w)
    {
        if (!GTK_IS_WINDOW(w) || !gtk_widget_get_mapped(w) || !gtk_window_get_modal(GTK_WINDOW(w))) return false;
        GtkWindow* over = gtk_window_get_transient_for(GTK_WINDOW(w));
        return !(over && GTK_IS_FILE_CHOOSER_DIALOG(over));
    }
    wxDialog* DialogOf(GtkWidget* w)
    {
        for (wxWindow* t : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(t))
                if (d->GetHandle() == w && !d->IsBeingDeleted()) return d;
        if (GTK_IS_MESSAGE_DIALOG(w)) {
            const char* title = gtk_window_get_title(GTK_WINDOW(w));
            standIns.push_back(std::make_unique<StandIn<wxMessageDialog>>(
                w, nullptr, wxString::FromUTF8(BoxText(w).c_str()), wxString::FromUTF8(title ? title : ""),
                long(wxOK | wxDIALOG_NO_PARENT)));
        } else if (GTK_IS_FILE_CHOOSER_DIALOG(w)) {
            standIns.push_back(std::make_unique<StandIn<wxFileDialog>>(w));
        } else {
            standIns.push_back(std::make_unique<StandIn<wxDialog>>(w));
        }
        return standIns.back().get();
    }

    void Look()
    {
        Sweep();
        std::vector<GtkWidget*> come;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            auto* w = static_cast<GtkWidget*>(l->data);
            if (ModalOnScreen(w) && !Known(w)) {
                g_object_ref(w);
                come.push_back(w);
            }
        }
        g_list_free(all);
        // A window before those transient for it.
        while (!come.empty()) {
            auto first = std::find_if(come.begin(), come.end(), [&](GtkWidget* w) {
                auto* over = GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(w)));
                return std::find(come.begin(), come.end(), over) == come.end();
            });
            if (first == come.end()) first = come.begin();
            GtkWidget* w = *first;
            come.erase(first);
            if (ModalOnScreen(w) && !Known(w)) {
                auto s = std::make_unique<Seen>();
                s->window = w;
                s->dialog = DialogOf(w);
                s->ended = g_signal_connect(w, "destroy", G_CALLBACK(OnDestroy), s.get());
                wxDialog* d = s->dialog;
                seen.push_back(std::move(s));
                Opened(d);
            }
            g_object_unref(w);
        }
    }
    static gboolean Tick(gpointer self)
    {
        static_cast<ModalWatch*>(self)->Look();
        return G_SOURCE_CONTINUE;
    }

    guint source = 0;
    std::vector<std::unique_ptr<Seen>> seen;
    // Kept until the watch ends: an answer may still hold its dialog.
    std::vector<std::unique_ptr<wxDialog>> standIns;
};

// A modal dialog the watch handed over ended by the test itself, when
// nothing was to answer it or its answer failed to end it: the program's
// own dialog cancelled, a window of the toolkit's told Cancel (or, one
// without responses, closed).
inline void EndShown(wxDialog* d)
{
    auto* w = static_cast<GtkWidget*>(d->GetHandle());
    if (!w || !d->IsModal()) return;
    if (wxTopLevelWindows.Find(d))
        d->EndModal(wxID_CANCEL);
    else if (GTK_IS_DIALOG(w))
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
    else
        gtk_window_close(GTK_WINDOW(w));
}

// Answers the program's modal dialogs and message boxes in the order they
// come on the screen, each from inside the dialog's own modal loop (shown
// and taking input), by the events a user's mouse and keyboard send; the
// answer's last event ends the dialog.  A dialog nothing answers is
// cancelled and counted; one its answer left open (the answer failed) is
// ended, so that no test waits for a person.  The texts of the message
// boxes are kept as the boxes show them.
class Answers : public ModalWatch {
public:
    std::deque<std::function<void(wxDialog*)>> answers;
    std::vector<std::string> titles;
    std::vector<std::string> boxes;  // the texts of the message boxes shown
    int unanswered = 0;

    // An answered dialog still on the screen.
    bool IsOpen(wxDialog* d)
    {
        Sweep();
        return std::find(open.begin(), open.end(), d) != open.end();
    }
    bool AnyOpen()
    {
        Sweep();
        return !open.empty();
    }
    int BoxCount(const std::string& text) const
    {
        int n = 0;
        for (const std::string& b : boxes) n += b.find(text) != std::string::npos;
        return n;
    }
    std::string Boxes() const
    {
        std::string all;
        for (const std::string& b : boxes) all += "[" + b + "]\n";
        return all;
    }

    // The answer that clicks the message box's button for id (wxID_YES,
    // wxID_NO, wxID_OK, wxID_CANCEL; the first of ids the box has) and
    // waits until the box has heard it.
    std::function<void(wxDialog*)> Reply(int id) { return Reply(std::vector<int>{id}); }
    std::function<void(wxDialog*)> Reply(std::vector<int> ids)
    {
        return [ids](wxDialog* d) {
            ASSERT_TRUE(IsMessageBox(d)) << "a dialog \"" << d->GetTitle().utf8_str()
                                         << "\" opened where a message box was expected";
            wxPoint at;
            ASSERT_TRUE(Until([&] { return BoxButton(d, ids, at); }))
                << "the message box never came on the screen with its button";
            ASSERT_FALSE(Answered(d)) << "the message box ended before it was answered";
            ASSERT_TRUE(PointerTo(at));
            Sim().MouseClick();
            ASSERT_TRUE(Until([&] { return Answered(d); })) << "the click on the message box's button went unheard";
        };
    }

    // The answer that closes the message box without choosing any of its
    // buttons: Escape typed into it once it is on the screen with the
    // focus, waited for until the box has heard it.
    std::function<void(wxDialog*)> Dismiss()
    {
        return [](wxDialog* d) {
            ASSERT_TRUE(IsMessageBox(d)) << "a dialog \"" << d->GetTitle().utf8_str()
                                         << "\" opened where a message box was expected";
            wxPoint at;
            ASSERT_TRUE(Until([&] { return BoxButton(d, {wxID_YES, wxID_NO, wxID_OK, wxID_CANCEL}, at); }))
                << "the message box never came on the screen";
            ASSERT_FALSE(Answered(d)) << "the message box ended before it was answered";
            Sim().Char(WXK_ESCAPE);
            ASSERT_TRUE(Until([&] { return Answered(d); })) << "Escape did not close the message box";
        };
    }

protected:
    // An answer runs inside the dialog's own loop, which cannot end before
    // the answer returns: the dialog is whole all through it, and "ended"
    // means its loop was told to end (a dialog no longer modal; a box of the
    // toolkit's is no longer modal once it heard a response).
    void Opened(wxDialog* d) override
    {
        auto* shown = GTK_WINDOW(d->GetHandle());
        const char* title = gtk_window_get_title(shown);
        titles.push_back(title ? title : "");
        if (IsMessageBox(d)) {
            boxes.push_back(std::string(static_cast<wxMessageDialogBase*>(d)->GetMessage().utf8_str()));
            std::fprintf(stderr, "box: %s\n", boxes.back().c_str());
            // A box says whose it is, and opens above the dialog the user
            // is in (behind it, it would leave that dialog frozen).
            EXPECT_FALSE(titles.back().empty() || titles.back() == std::string(wxMessageBoxCaptionStr))
                << "a message box without the program's title: " << boxes.back();
            if (!open.empty() && !IsMessageBox(open.back())) {
                EXPECT_EQ(static_cast<void*>(gtk_window_get_transient_for(shown)),
                          static_cast<void*>(open.back()->GetHandle()))
                    << "a message box opened away from the dialog \"" << open.back()->GetTitle().utf8_str()
                    << "\" in use: " << boxes.back();
            }
        }
        if (answers.empty()) {
            ++unanswered;
            EndShown(d);
            return;
        }
        auto answer = answers.front();
        answers.pop_front();
        open.push_back(d);
        wxTheApp->CallAfter([this, answer, d] {
            if (!IsOpen(d)) {
                ADD_FAILURE() << "the dialog \"" << d->GetTitle().utf8_str() << "\" left the screen before its answer";
                return;
            }
            answer(d);
            if (IsOpen(d) && !Answered(d) && ::testing::Test::HasFailure()) EndShown(d);
            if (IsOpen(d) && !Until([&] { return !IsOpen(d) || Answered(d); })) {
                ADD_FAILURE() << "the dialog stayed open after its answer";
                EndShown(d);
            }
        });
    }
    void Left(wxDialog* d) override { open.erase(std::remove(open.begin(), open.end(), d), open.end()); }

    static bool Answered(wxDialog* d) { return !d->IsModal(); }

private:
    std::vector<wxDialog*> open;
};

// The tabs of a notebook as it lays them out: for each page, the span of
// its tab in the notebook's client coordinates (empty when no point hits
// it: a tab scrolled out of view), found by asking the notebook which tab
// lies under each point (every third row: a tab is taller than that).
inline std::vector<wxRect> TabRects(wxNotebook* book)
{
    std::vector<wxRect> tabs(book->GetPageCount());
    const wxSize size = book->GetClientSize();
    for (int y = 0; y < size.y; y += 3)
        for (int x = 0; x < size.x; ++x) {
            const int at = book->HitTest(wxPoint(x, y));
            if (at < 0 || size_t(at) >= tabs.size()) continue;
            wxRect& r = tabs[size_t(at)];
            r = r.IsEmpty() ? wxRect(x, y, 1, 1) : r.Union(wxRect(x, y, 1, 1));
        }
    return tabs;
}

// The controls of a window whose text is wider than what the control shows
// of it, one line each with the control's kind: static texts, buttons,
// check boxes and radio buttons (their text measured with the control's
// own font against its client width; a check box or radio button also
// needs room for its mark, which its best size holds beside the text),
// the tabs of notebooks (each tab's label against the tab the notebook
// laid out, which must lie whole inside the notebook) and the column
// headings of grids (against their columns).  Hidden controls
// and those of other top-level windows are not looked at.
inline std::vector<std::string> CutTexts(wxWindow* top)
{
    std::vector<std::string> cut;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (c->IsTopLevel() || !c->IsShown()) continue;
            const bool mark = wxDynamicCast(c, wxCheckBox) || wxDynamicCast(c, wxRadioButton);
            if (mark || wxDynamicCast(c, wxStaticText) || wxDynamicCast(c, wxButton)) {
                const wxString text = wxControl::RemoveMnemonics(c->GetLabel());
                wxClientDC dc(c);
                dc.SetFont(c->GetFont());
                wxCoord tw = 0, th = 0;
                dc.GetMultiLineTextExtent(text, &tw, &th);
                int need = tw;
                if (mark && !text.empty()) need = std::max(need, c->GetBestSize().x);
                const int has = c->GetClientSize().x;
                if (!text.empty() && need > has)
                    cut.push_back(KindOf(c) + " \"" + std::string(text.utf8_str()) + "\" needs " +
                                  std::to_string(need) + " pixels, has " + std::to_string(has));
            }
            if (auto* grid = wxDynamicCast(c, wxGrid)) {
                // A grid's column headings, each against its column.
                wxClientDC dc(grid->GetGridColLabelWindow());
                dc.SetFont(grid->GetLabelFont());
                for (int col = 0; col < grid->GetNumberCols(); ++col) {
                    const wxString text = grid->GetColLabelValue(col);
                    const int tw = dc.GetTextExtent(text).x;
                    if (!text.empty() && grid->GetColLabelSize() > 0 && tw > grid->GetColSize(col))
                        cut.push_back(KindOf(grid) + " heading \"" + std::string(text.utf8_str()) + "\" needs " +
                                      std::to_string(tw) + " pixels, its column has " +
                                      std::to_string(grid->GetColSize(col)));
                }
            }
            if (auto* book = wxDynamicCast(c, wxNotebook)) {
                const std::vector<wxRect> tabs = TabRects(book);
                const wxRect inside(wxPoint(0, 0), book->GetClientSize());
                wxClientDC dc(book);
                dc.SetFont(book->GetFont());
                for (size_t i = 0; i < tabs.size(); ++i) {
                    const wxString text = wxControl::RemoveMnemonics(book->GetPageText(i));
                    const int tw = dc.GetTextExtent(text).x;
                    const wxRect& r = tabs[i];
                    if (r.IsEmpty() || r.width < tw || !inside.Contains(r))
                        cut.push_back(KindOf(book) + " tab \"" + std::string(text.utf8_str()) + "\" needs " +
                                      std::to_string(tw) + " pixels, its tab shows " +
                                      (r.IsEmpty() ? std::string("nothing (not in view: the tabs do not fit the notebook)")
                                                   : std::to_string(r.width) + " pixels"));
                }
            }
            walk(c);
        }
    };
    walk(top);
    return cut;
}

// A top-level window a user can read: it lies fully on the display's
// client area, no control's text is cut (CutTexts: each cut control is
// listed by its kind), no control runs over the edge of its pane, and no
// two controls side by side cover each other.
inline void ExpectReadable(wxWindow* top, const std::string& what)
{
    ASSERT_TRUE(top) << what;
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxRect r = top->GetScreenRect();
    EXPECT_TRUE(area.Contains(r)) << what << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height
                                  << " off " << area.x << "," << area.y << " " << area.width << "x" << area.height;
    for (const std::string& c : CutTexts(top)) ADD_FAILURE() << what << ": " << c;
    auto rect = [](const wxRect& q) {
        return std::to_string(q.x) + "," + std::to_string(q.y) + " " + std::to_string(q.width) + "x" +
               std::to_string(q.height);
    };
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren())
            if (!c->IsTopLevel() && c->IsShown()) walk(c);
        // Each child lies whole inside the window that holds it (a frame's
        // status and tool bars lie outside its client area), and controls
        // side by side never cover each other (a button left out of its
        // dialog's layout lies on another one), but for a box's own
        // controls inside it.
        // (On the screen: the toolkit places the pages of a notebook in the
        // coordinates of the notebook's parent.)
        const wxRect inside(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize());
        auto onScreen = [w](wxWindow* c) {
            return wxDynamicCast(w, wxNotebook) ? c->GetScreenRect()
                                                : wxRect(w->ClientToScreen(c->GetPosition()), c->GetSize());
        };
        std::vector<wxWindow*> shown;
        for (wxWindow* c : w->GetChildren()) {
            if (c->IsTopLevel() || !c->IsShown() || wxDynamicCast(c, wxScrollBar)) continue;
            if (wxDynamicCast(c, wxStatusBar) || wxDynamicCast(c, wxToolBar)) continue;
            const wxRect at = onScreen(c);
            EXPECT_TRUE(inside.Contains(at))
                << what << ": " << KindOf(c) << " \"" << c->GetLabel().utf8_str() << "\" at " << rect(at)
                << " is cut by the edge of its pane (" << KindOf(w) << " " << rect(inside) << ")";
            if (wxDynamicCast(c, wxControl)) shown.push_back(c);
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const wxRect a = onScreen(shown[i]), b = onScreen(shown[j]);
                if (!a.Intersects(b)) continue;
                if (wxDynamicCast(shown[i], wxStaticBox) && a.Contains(b)) continue;
                if (wxDynamicCast(shown[j], wxStaticBox) && b.Contains(a)) continue;
                ADD_FAILURE() << what << ": " << KindOf(shown[i]) << " \"" << shown[i]->GetLabel().utf8_str() << "\" at "
                              << rect(a) << " and " << KindOf(shown[j]) << " \"" << shown[j]->GetLabel().utf8_str()
                              << "\" at " << rect(b) << " lie on each other";
            }
    };
    walk(top);
}

}  // namespace desk

#endif
