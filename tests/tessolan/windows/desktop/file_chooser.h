// The toolkit's own file chooser (File > Open Project..., Save As, the name
// of an exported picture, a material file) answered as a user answers it:
// once the chooser is on the screen and has the input focus, Ctrl+L opens
// its location entry when it is not already the focus, the whole path is
// typed over what the entry holds and Return ends the chooser.  On a save
// over an existing file the chooser asks whether to replace it; that box is
// answered by a click on its Replace button.  The answer returns once the
// chooser has gone from the screen.  As in desktop_input.h, every event
// goes through the display server and every wait ends at the hang guard.
#ifndef TESTS_TESSOLAN_WINDOWS_DESKTOP_FILE_CHOOSER_H
#define TESTS_TESSOLAN_WINDOWS_DESKTOP_FILE_CHOOSER_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include "desktop_input.h"

// The server's test events (the XTest extension), declared here instead of
// through the X headers, whose macros (YValue, None, Status, ...) would
// replace names of the program's own headers included after them.
// (The display's own declarations come with desktop_input.h.)
extern "C" {
int XTestFakeMotionEvent(_XDisplay* display, int screen, int x, int y, unsigned long delay);
int XTestFakeButtonEvent(_XDisplay* display, unsigned int button, int press, unsigned long delay);
int XFlush(_XDisplay* display);
}

namespace desk {

// The chooser's native window, when d is the toolkit's file chooser.
inline GtkWidget* ChooserOf(wxDialog* d)
{
    if (!dynamic_cast<wxFileDialog*>(d)) return nullptr;
    auto* w = static_cast<GtkWidget*>(d->GetHandle());
    return w && GTK_IS_FILE_CHOOSER_DIALOG(w) ? w : nullptr;
}

// A key that types ch on the server's keyboard map: the character itself,
// with Shift where the map holds it on the key's second level ('_', upper
// case letters).  False when no key types it.
inline bool TypeChar(char ch)
{
    GdkKeymap* map = gdk_keymap_get_for_display(gdk_display_get_default());
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (!gdk_keymap_get_entries_for_keyval(map, gdk_unicode_to_keyval(guint32(static_cast<unsigned char>(ch))), &keys,
                                           &n))
        return false;
    int level = -1;
    for (gint i = 0; i < n; ++i)
        if (keys[i].group == 0 && (level < 0 || keys[i].level < level)) level = keys[i].level;
    g_free(keys);
    if (level < 0 || level > 1) return false;
    Sim().Char(static_cast<unsigned char>(ch), level == 1 ? wxMOD_SHIFT : wxMOD_NONE);
    return true;
}

// The text of the entry that has the chooser's input focus, if an entry has.
inline GtkEntry* FocusedEntry(GtkWidget* chooser)
{
    GtkWidget* f = gtk_window_get_focus(GTK_WINDOW(chooser));
    return f && GTK_IS_ENTRY(f) && gtk_widget_get_mapped(f) ? GTK_ENTRY(f) : nullptr;
}

// The "replace?" box of a save over an existing file: the chooser runs it
// in a loop of its own, started from whatever loop runs when the chooser
// has looked the file up, so that the answer's own steps wait under it.
// It is answered from a source of the toolkit's main loop, which every
// nested loop runs too, with the server's test events sent directly (the
// simulator's events pump the loops, which a source must not do): the
// pointer moved onto the Replace button and, once the button stays under
// it, clicked.  A box still open at the hang guard is cancelled and counted
// as failed.
class ReplaceClicker {
public:
    explicit ReplaceClicker(GtkWidget* of)
        : chooser(of), start(std::chrono::steady_clock::now())
    {
        source = g_timeout_add(20, &ReplaceClicker::Tick, this);
    }
    ~ReplaceClicker() { g_source_remove(source); }
    ReplaceClicker(const ReplaceClicker&) = delete;
    ReplaceClicker& operator=(const ReplaceClicker&) = delete;

    int clicked = 0;      // Replace buttons clicked
    bool failed = false;  // a box was still open at the hang guard
    bool BoxShown() const { return Box() != nullptr; }

private:
    // The box the chooser opened, mapped and with the input focus.
    GtkWidget* Box() const
    {
        GtkWidget* box = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l && !box; l = l->next) {
            auto* w = static_cast<GtkWidget*>(l->data);
            if (GTK_IS_MESSAGE_DIALOG(w) && gtk_window_get_transient_for(GTK_WINDOW(w)) == GTK_WINDOW(chooser) &&
                gtk_widget_get_mapped(w))
                box = w;
        }
        g_list_free(all);
        return box;
    }
    static gboolean Tick(gpointer self)
    {
        auto* c = static_cast<ReplaceClicker*>(self);
        GtkWidget* box = c->Box();
        if (!box) {
            c->moved = false;
            return G_SOURCE_CONTINUE;
        }
        if (std::chrono::steady_clock::now() - c->start > std::chrono::minutes(kGuardMinutes)) {
            c->failed = true;
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
            return G_SOURCE_CONTINUE;
        }
        wxPoint at;
        if (!gtk_window_is_active(GTK_WINDOW(box)) || !ButtonCentre(box, GTK_RESPONSE_ACCEPT, at))
            return G_SOURCE_CONTINUE;
        _XDisplay* x = gdk_x11_display_get_xdisplay(gtk_widget_get_display(box));
        if (!c->moved || c->target != at) {
            XTestFakeMotionEvent(x, -1, at.x, at.y, 0);
            XFlush(x);
            c->moved = true;
            c->target = at;
            return G_SOURCE_CONTINUE;
        }
        if (wxGetMousePosition() != at || c->pressedAt == at) return G_SOURCE_CONTINUE;
        XTestFakeButtonEvent(x, 1, 1, 0);
        XTestFakeButtonEvent(x, 1, 0, 0);
        XFlush(x);
        c->pressedAt = at;
        ++c->clicked;
        return G_SOURCE_CONTINUE;
    }

    GtkWidget* chooser;
    std::chrono::steady_clock::time_point start;
    guint source = 0;
    bool moved = false;
    wxPoint target{-1, -1}, pressedAt{-1, -1};
};

// What a chooser's answer met.
struct ChooserLog {
    int replaced = 0;  // "replace?" boxes answered Replace
};

// The answer that gives the toolkit's file chooser `path` (absolute), for
// Answers; log, when given, counts the replace boxes answered.
inline std::function<void(wxDialog*)> ChooseFile(const std::string& path, std::shared_ptr<ChooserLog> log = nullptr)
{
    return [path, log](wxDialog* d) {
        GtkWidget* w = ChooserOf(d);
        ASSERT_TRUE(w) << "a dialog \"" << d->GetTitle().utf8_str() << "\" opened where the file chooser was expected";
        ASSERT_TRUE(Until([&] { return gtk_widget_get_mapped(w) && gtk_window_is_active(GTK_WINDOW(w)); }))
            << "the file chooser never came on the screen with the input focus";
        // The pointer out of the chooser's way: its location entry lists
        // the names that match what is typed in a pop-up below it, whose
        // rows follow the pointer, and Return would take the row under it.
        const wxRect screen = wxDisplay(0u).GetGeometry();
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(w), &ox, &oy);
        const wxRect chooserRect(ox, oy, a.width, a.height);
        wxPoint away(screen.GetRight() - 2, screen.GetBottom() - 2);
        if (chooserRect.Contains(away)) away = wxPoint(screen.x + 2, screen.GetBottom() - 2);
        ASSERT_FALSE(chooserRect.Contains(away)) << "the file chooser covers the screen";
        ASSERT_TRUE(PointerTo(away));
        // The location entry: a save chooser has its name entry focused
        // from the start; an open chooser shows it on Ctrl+L.
        if (!FocusedEntry(w)) {
            Sim().Char('l', wxMOD_CONTROL);
            ASSERT_TRUE(Until([&] { return FocusedEntry(w) != nullptr; })) << "Ctrl+L gave no location entry the focus";
        }
        GtkEntry* entry = FocusedEntry(w);
        Sim().Char('a', wxMOD_CONTROL);
        Settle(2);
        for (char ch : path) ASSERT_TRUE(TypeChar(ch)) << "no key types '" << ch << "'";
        ASSERT_TRUE(Until([&] { return FocusedEntry(w) == entry && path == gtk_entry_get_text(entry); }))
            << "the location entry holds \"" << (FocusedEntry(w) ? gtk_entry_get_text(FocusedEntry(w)) : "")
            << "\", not the path typed";
        // The chooser greys its accept button while it looks at what was
        // typed (the folder of a new name): Return does nothing until then.
        ASSERT_TRUE(Until([&] {
            GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
            return accept && gtk_widget_get_mapped(accept) && gtk_widget_is_sensitive(accept);
        })) << "the file chooser's accept button stayed greyed";
        ReplaceClicker replace(w);
        const auto closed = [&] { return !d->IsModal() && !gtk_widget_get_mapped(w); };
        Sim().Char(WXK_RETURN);
        // On a loaded machine the location entry's completion pop-up can
        // come up after the path is typed and take a Return for itself (it
        // closes and the chooser stays): while the chooser stays open with
        // the input focus and no "replace?" box, Return is given again.
        for (int again = 0; again < 5 && !closed(); ++again) {
            const auto t0 = std::chrono::steady_clock::now();
            while (!closed() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
                Round();
                wxMilliSleep(5);
            }
            if (!closed() && !replace.BoxShown() && replace.clicked == 0 && gtk_window_is_active(GTK_WINDOW(w)))
                Sim().Char(WXK_RETURN);
        }
        ASSERT_TRUE(Until(closed)) << "Return left the file chooser open";
        EXPECT_FALSE(replace.failed) << "the \"replace?\" box was never answered";
        if (log) log->replaced += replace.clicked;
    };
}

}  // namespace desk

#endif
