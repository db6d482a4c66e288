// The ready-made message, choice, viewer and entry dialogs, the progress bar
// and the splash window.  Modal runs are answered by events posted before
// ShowModal starts, so no test ever waits for a person.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "gui_env.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/dialogs/zrmsgdialogs.h"
#include "zrcore/dialogs/zrprogressbar.h"

namespace {

// The answers a test can give: three buttons found by identifier, the Escape key, and the window's
// close box. Do() turns each into the matching event.
enum Action { ClickOk, ClickMiddle, ClickCancel, PressEscape, CloseBox };

// Returns void because ASSERT_NE can only leave a void function. A missing button records a
// failure and sends no event, so the modal loop then ends through the timer in RunModal.
void Click(wxDialog* d, int id)
{
    wxWindow* b = d->FindWindow(id);
    ASSERT_NE(b, nullptr) << "button " << id;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    // ProcessEvent runs the handlers before it returns. A command event also travels from the
    // button up to its parents, so a handler bound on the dialog sees it as it would a real click.
    b->GetEventHandler()->ProcessEvent(e);
}

void Do(wxDialog* d, Action a)
{
    switch (a) {
        case ClickOk:
            Click(d, wxID_OK);
            break;
        case ClickMiddle:
            Click(d, ZRID_MIDDLEBUTTON);
            break;
        case ClickCancel:
            Click(d, wxID_CANCEL);
            break;
        case PressEscape: {
            // Escape goes to the dialog as a char hook event because wxDialog looks for the key
            // there, before the focused control would get an ordinary key event.
            wxKeyEvent k(wxEVT_CHAR_HOOK);
            k.m_keyCode = WXK_ESCAPE;
            k.SetEventObject(d);
            d->GetEventHandler()->ProcessEvent(k);
            break;
        }
        case CloseBox:
            d->Close();
            break;
    }
}

// Runs the dialog modally; `before` runs inside the modal loop, then the
// action answers it.  A safety timer ends a run that nothing answered, so a
// broken dialog fails the test instead of hanging it.
int RunModal(wxDialog* d, Action a, std::function<void()> before = {})
{
    // CallAfter only queues the lambda; it runs once ShowModal below starts handling events.
    // Queued after ShowModal it would never answer. The lambda copies `before` but holds the
    // dialog by pointer, so the dialog must live until the run ends.
    wxTheApp->CallAfter([d, a, before] {
        if (before) before();
        Do(d, a);
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [d](wxTimerEvent&) {
        // IsModal() is checked because EndModal is only valid while a modal loop runs. No case
        // expects -77, so a run that nothing answered shows up as a wrong return code.
        if (d->IsModal()) d->EndModal(-77);
    });
    // The limit is 5000 ms. The timer is a local object, so returning from this function stops it
    // and it cannot fire later on a deleted dialog.
    guard.StartOnce(5000);
    return d->ShowModal();
}

// Lists direct children only, in the order they were added to the window, so comparing the result
// checks the button order as well as the set. Buttons inside a nested panel would not appear.
std::vector<int> ButtonIds(wxWindow* w)
{
    std::vector<int> ids;
    for (wxWindow* c : w->GetChildren())
        if (wxDynamicCast(c, wxButton)) ids.push_back(c->GetId());
    return ids;
}

// Gives a placeholder text instead of a null access when the identifier is absent, so the
// comparison fails with a readable value.
wxString Label(wxWindow* w, int id)
{
    wxWindow* b = w->FindWindow(id);
    return b ? b->GetLabel() : wxString("<none>");
}

class MsgDialogTest : public ::testing::Test {
protected:
    void TearDown() override { testgui::Pump(); }
};

// Each case builds a fresh dialog, checks its buttons, then answers it once. Escape and the close
// box give wxID_CANCEL even for the one-button dialog, which has no Cancel button, so a caller
// cannot assume that wxID_OK is the only result there.
TEST_F(MsgDialogTest, ButtonDialogsAnswerWithTheButtonsIdentifier)
{
    struct Case {
        const char* name;
        int buttons;
        Action action;
        int code;
    };
    const Case cases[] = {
        {"one: its button", 1, ClickOk, wxID_OK},       {"one: Escape", 1, PressEscape, wxID_CANCEL},
        {"one: close box", 1, CloseBox, wxID_CANCEL},   {"two: first", 2, ClickOk, wxID_OK},
        {"two: last", 2, ClickCancel, wxID_CANCEL},     {"two: Escape", 2, PressEscape, wxID_CANCEL},
        {"three: first", 3, ClickOk, wxID_OK},          {"three: middle", 3, ClickMiddle, ZRID_MIDDLEBUTTON},
        {"three: last", 3, ClickCancel, wxID_CANCEL},   {"three: Escape", 3, PressEscape, wxID_CANCEL},
        {"three: close box", 3, CloseBox, wxID_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<wxDialog> d;
        std::vector<int> ids;
        if (c.buttons == 1) {
            d.reset(new zrOneButtonDialog(testgui::Parent(), "T", "message", "Fine"));
            ids = {wxID_OK};
            EXPECT_EQ(Label(d.get(), wxID_OK), "Fine");
        } else if (c.buttons == 2) {
            d.reset(new zrTwoButtonDialog(testgui::Parent(), "T", "message", "Go", "Stop"));
            ids = {wxID_OK, wxID_CANCEL};
            EXPECT_EQ(Label(d.get(), wxID_OK), "Go");
            EXPECT_EQ(Label(d.get(), wxID_CANCEL), "Stop");
        } else {
            d.reset(new zrThreeButtonDialog(testgui::Parent(), "T", "message", "Save", "Discard", "Back"));
            ids = {wxID_OK, ZRID_MIDDLEBUTTON, wxID_CANCEL};
            EXPECT_EQ(Label(d.get(), ZRID_MIDDLEBUTTON), "Discard");
        }
        // The whole vector is compared, so an extra, missing or reordered button fails. For three
        // buttons the order is OK, middle, Cancel.
        EXPECT_EQ(ButtonIds(d.get()), ids) << "buttons in order, with the standard identifiers";
        auto* ok = wxDynamicCast(d->FindWindow(wxID_OK), wxButton);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(d->GetDefaultItem(), ok) << "the first button is the default";
        EXPECT_EQ(RunModal(d.get(), c.action), c.code);
    }
}

// The selection is read after the modal run has ended, and it reports the checked button whether
// the dialog was accepted or cancelled. A caller therefore has to look at the return code before
// using it.
TEST_F(MsgDialogTest, RadioChoiceOpensOnTheFirstAndReportsTheChecked)
{
    {
        SCOPED_TRACE("empty list");
        zrRadioChoiceDialog d(testgui::Parent(), "Pick", wxArrayString());
        EXPECT_EQ(d.GetCount(), 0);
        EXPECT_EQ(d.GetSelection(), -1);
        EXPECT_EQ(ButtonIds(&d), (std::vector<int>{wxID_OK, wxID_CANCEL}));
        // With no choices OK still returns wxID_OK, so -1 from GetSelection() is the only sign
        // that nothing was picked.
        EXPECT_EQ(RunModal(&d, ClickOk), wxID_OK);
        EXPECT_EQ(d.GetSelection(), -1);
    }
    struct Case {
        const char* name;
        int check;  // -1: leave the first
        Action action;
        int code, selection;
    };
    // The last number is the selection expected after closing. For "second, cancelled" button 1 is
    // checked first and Cancel follows: the code is wxID_CANCEL, yet the selection stays 1 and
    // does not fall back to 0.
    const Case cases[] = {{"first kept", -1, ClickOk, wxID_OK, 0},
                          {"third chosen", 2, ClickOk, wxID_OK, 2},
                          {"second, cancelled", 1, ClickCancel, wxID_CANCEL, 1},
                          {"Escape", 2, PressEscape, wxID_CANCEL, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxArrayString choices;
        for (const char* s : {"TE", "TM", "hybrid", "all"}) choices.Add(s);
        zrRadioChoiceDialog d(testgui::Parent(), "Pick", choices);
        ASSERT_EQ(d.GetCount(), 4);
        EXPECT_EQ(d.GetButton(2)->GetLabel(), "hybrid");
        EXPECT_EQ(d.GetSelection(), 0) << "opens with the first checked";
        const int check = c.check;
        EXPECT_EQ(RunModal(&d, c.action,
                           [&d, check] {
                               // Checking one button of a group unchecks the others.
                               if (check >= 0) d.GetButton(check)->SetValue(true);
                           }),
                  c.code);
        EXPECT_EQ(d.GetSelection(), c.selection);
        int checked = 0;
        // Counts the checked buttons directly, since GetSelection() alone would not reveal a
        // second one. In "third chosen" button 2 is set while button 0 was checked at opening; the
        // sum is 1 only if button 0 was cleared.
        for (int i = 0; i < d.GetCount(); ++i) checked += d.GetButton(i)->GetValue() ? 1 : 0;
        EXPECT_EQ(checked, 1) << "the buttons form one group";
    }
}

// Both entry dialogs must hand back the text exactly: leading and trailing blanks and a tab
// survive. As with the radio choice, the getter still returns the typed text after Cancel or
// Escape.
TEST_F(MsgDialogTest, EntriesReturnWhatWasTyped)
{
    struct Case {
        const char* name;
        bool hidden;
        const char* typed;  // null: leave as opened
        Action action;
        int code;
        const char* result;
    };
    const Case cases[] = {{"text, default kept", false, nullptr, ClickOk, wxID_OK, "1.55"},
                          {"text, edited", false, "  1.31 um ", ClickOk, wxID_OK, "  1.31 um "},
                          {"text, cancelled", false, "x", ClickCancel, wxID_CANCEL, "x"},
                          {"hidden, nothing typed", true, nullptr, ClickOk, wxID_OK, ""},
                          {"hidden, typed exactly", true, " s3cr et\t", ClickOk, wxID_OK, " s3cr et\t"},
                          {"hidden, Escape", true, "abc", PressEscape, wxID_CANCEL, "abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<wxDialog> d;
        // A borrowed pointer to a control inside the dialog. The dialog owns it, so it is valid
        // only while `d` holds that dialog, within one pass of the loop.
        wxTextCtrl* entry = nullptr;
        if (c.hidden) {
            auto* p = new zrPasswordEntryDialog(testgui::Parent(), "Login", "password:");
            entry = p->GetEntry();
            d.reset(p);
            EXPECT_TRUE(entry->HasFlag(wxTE_PASSWORD)) << "typed characters are never shown";
            EXPECT_EQ(entry->GetValue(), "");
        } else {
            auto* t = new zrTextEntryDialog(testgui::Parent(), "Lambda", "wavelength:", "1.55");
            entry = t->GetEntry();
            d.reset(t);
            EXPECT_FALSE(entry->HasFlag(wxTE_PASSWORD));
            EXPECT_EQ(entry->GetValue(), "1.55") << "opens with the default value";
        }
        EXPECT_EQ(entry->GetSize().GetWidth(), 300);
        const char* typed = c.typed;
        EXPECT_EQ(RunModal(d.get(), c.action,
                           [entry, typed] {
                               // ChangeValue replaces the whole text without sending a text event.
                               // When `typed` is null the control is left alone, so "1.55" comes
                               // back for the text dialog and an empty string for the hidden one.
                               if (typed) entry->ChangeValue(wxString::FromUTF8(typed));
                           }),
                  c.code);
        // Each cast matches the type built above because both places branch on c.hidden. They have
        // to be changed together.
        const wxString got = c.hidden ? static_cast<zrPasswordEntryDialog*>(d.get())->GetPassword()
                                      : static_cast<zrTextEntryDialog*>(d.get())->GetText();
        EXPECT_EQ(std::string(got.utf8_str()), c.result);
    }
}

TEST_F(MsgDialogTest, TextViewerIsReadOnlyAndKeepsItsSize)
{
    const wxString text = "line 1\nline 2\n";
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed font" : "default font");
        zrTextDialog d(testgui::Parent(), "Log", text, fixed, wxDefaultPosition, wxSize(420, 260));
        wxTextCtrl* view = nullptr;
        // Searches the direct children for the text control and keeps the last one found. This has
        // to run before `plain` is created below, because that control is also a child of the
        // dialog and would be found instead.
        for (wxWindow* c : d.GetChildren())
            if (auto* t = wxDynamicCast(c, wxTextCtrl)) view = t;
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetValue(), text);
        EXPECT_FALSE(view->IsEditable());
        EXPECT_TRUE(view->IsMultiLine());
        EXPECT_EQ(d.GetSize(), wxSize(420, 260)) << "not fitted to the text";
        EXPECT_EQ(d.GetMinSize(), wxSize(64, 64));
        // A control of the same kind with nothing set, used as the reference for the default font.
        // It is declared after the dialog so that it is destroyed first; otherwise the dialog
        // would delete a child that lives on the stack.
        wxTextCtrl plain(&d, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
        if (fixed) {
            EXPECT_EQ(view->GetFont().GetPointSize(), 9);
            EXPECT_TRUE(view->GetFont().IsFixedWidth());
        } else {
            EXPECT_EQ(view->GetFont(), plain.GetFont()) << "keeps the control's default font";
        }
        EXPECT_TRUE(ButtonIds(&d).empty());
        // There is no button to press, so the dialog itself has to answer Escape.
        EXPECT_EQ(RunModal(&d, PressEscape), wxID_CANCEL);
    }
}

TEST_F(MsgDialogTest, PlacementCentresOnTheParentOrKeepsOnTheDisplay)
{
    wxFrame parent(nullptr, wxID_ANY, "p", wxPoint(120, 90), wxSize(500, 400));
    parent.Show();
    // Lets the window system place the frame before its rectangle is read; the centre is compared
    // with that real position, not with the one asked for.
    testgui::Pump();
    {
        SCOPED_TRACE("default position: centred on the parent");
        zrOneButtonDialog d(&parent, "T", "centred", "OK");
        const wxRect p = parent.GetScreenRect(), r = d.GetScreenRect();
        // Both rectangles are in screen coordinates. The halves are integer divisions, and the
        // tolerance of 3 pixels absorbs rounding.
        EXPECT_NEAR(r.x + r.width / 2, p.x + p.width / 2, 3);
        EXPECT_NEAR(r.y + r.height / 2, p.y + p.height / 2, 3);
    }
    // The client area leaves out panels and task bars. The suffix in 0u picks the constructor that
    // takes a display index, as a plain 0 could also be read as a null window pointer.
    const wxRect area = wxDisplay(0u).GetClientArea();
    struct Case {
        const char* name;
        wxPoint pos;
    };
    // The first case starts just inside the corner so that the dialog would hang over two edges.
    // For an area of 1920 x 1080 at (0, 0), GetRight() is 1919 and GetBottom() 1079, which asks
    // for (1909, 1074).
    const Case cases[] = {{"beyond the bottom right", wxPoint(area.GetRight() - 10, area.GetBottom() - 5)},
                          {"left of and above the display", wxPoint(area.x - 300, area.y - 200)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrTwoButtonDialog d(&parent, "T", "a message of some length", "Yes", "No", c.pos);
        // The dialog has not been shown, so its position must already be corrected when the
        // constructor returns.
        const wxRect r = d.GetRect();
        EXPECT_TRUE(area.Contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    {
        SCOPED_TRACE("inside: left where it was asked to be");
        const wxPoint at(area.x + 40, area.y + 30);
        zrTwoButtonDialog d(&parent, "T", "m", "Yes", "No", at);
        EXPECT_EQ(d.GetPosition(), at);
    }
    parent.Hide();
}

TEST_F(MsgDialogTest, MessageWindowWithoutButtonsDisablesTheOthersUntilDeleted)
{
    // Three starting states: `a` is shown and enabled, `b` is shown but disabled below, and
    // `hidden` is never shown. Together they tell apart restoring what was changed from simply
    // enabling everything.
    wxFrame a(nullptr, wxID_ANY, "a"), b(nullptr, wxID_ANY, "b"), hidden(nullptr, wxID_ANY, "hidden");
    a.Show();
    b.Show();
    b.Disable();  // already disabled: must stay so afterwards
    testgui::Pump();
    auto* w = new zrNoButtonMessageDialog(&a, "Exporting", "please wait ...");
    w->Show();
    testgui::Pump();
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_FALSE(b.IsEnabled());
    EXPECT_TRUE(w->IsEnabled());
    EXPECT_TRUE(ButtonIds(w).empty());
    // Close() returns false when the close event is vetoed. The events are then handled once more,
    // so a destruction that was only postponed would show in the next check.
    EXPECT_FALSE(w->Close()) << "the user cannot close it";
    testgui::Pump();
    EXPECT_TRUE(w->IsShown());
    // Deleted directly instead of through Destroy(), which postpones the deletion of a top-level
    // window. The other windows are therefore enabled by the time the next line looks.
    delete w;
    EXPECT_TRUE(a.IsEnabled()) << "enabled again";
    EXPECT_FALSE(b.IsEnabled()) << "only the windows it disabled are enabled again";
    EXPECT_TRUE(hidden.IsEnabled());
    a.Hide();
    b.Hide();
}

// ---------------------------------------------------------------- progress bar

class CountingBar : public ZRProgressBar {
public:
    using ZRProgressBar::ZRProgressBar;
    // Refresh is virtual, so requests made by ZRProgressBar itself are counted too. Calls during
    // the base constructor are not, because the override is not yet in effect. The count is of
    // repaint requests, not of actual painting.
    void Refresh(bool erase = true, const wxRect* rect = nullptr) override
    {
        ++refreshes;
        ZRProgressBar::Refresh(erase, rect);
    }
    // Makes the base class's computation callable from the tests, which need it after a resize.
    void Recalc() { RecalcPixels(); }
    int refreshes = 0;
};

// The fill is width * value / range with the fraction dropped, held between 0 and the width, and 0
// for a range of 0. With width 101, 5 of 10 gives 50.5 and so 50; with width 100, 2 of 3 gives 66.
TEST_F(MsgDialogTest, ProgressBarFillsTheTruncatedFraction)
{
    struct Case {
        const char* name;
        int range, value, width, filled;
    };
    const Case cases[] = {{"range 0", 0, 5, 101, 0},         {"negative value", 10, -3, 101, 0},
                          {"zero value", 10, 0, 101, 0},     {"half, truncated", 10, 5, 101, 50},
                          {"2/3 truncated", 3, 2, 100, 66},  {"complete", 10, 10, 101, 101},
                          {"beyond range", 10, 12, 101, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingBar bar(testgui::Parent(), wxID_ANY, wxPoint(0, 0), wxSize(c.width, 12));
        EXPECT_EQ(bar.GetRange(), 0);
        EXPECT_EQ(bar.GetValue(), 0);
        // The expected fills are worked out from the client width, so a border that took pixels
        // away would make them meaningless; hence an assertion that stops the test.
        ASSERT_EQ(bar.GetClientSize().GetWidth(), c.width);
        bar.SetRange(c.range);
        bar.SetValue(c.value);
        EXPECT_EQ(bar.GetFilledWidth(), c.filled);
        EXPECT_EQ(bar.GetRange(), c.range);
        // Only the fill is limited. The value itself is kept as given, so -3 and 12 are read back
        // unchanged for a range of 10.
        EXPECT_EQ(bar.GetValue(), c.value);
    }
}

TEST_F(MsgDialogTest, ProgressBarRepaintsOnlyWhenTheFillChanges)
{
    CountingBar bar(testgui::Parent(), wxID_ANY, wxPoint(0, 0), wxSize(100, 10));
    // Starts the count afresh so that only the calls below matter. At 100 pixels and a range of
    // 1000, ten units make one pixel.
    bar.refreshes = 0;
    bar.SetRange(1000);
    EXPECT_EQ(bar.refreshes, 1) << "SetRange always repaints";
    bar.SetRange(1000);
    EXPECT_EQ(bar.refreshes, 2);
    bar.SetValue(5);  // 0.5 pixel: still empty
    EXPECT_EQ(bar.refreshes, 2);
    bar.SetValue(9);
    EXPECT_EQ(bar.refreshes, 2);
    bar.SetValue(10);  // one pixel
    EXPECT_EQ(bar.refreshes, 3);
    // 1.9 pixels truncates to 1, the width already shown, so no repaint is asked for.
    bar.SetValue(19);
    EXPECT_EQ(bar.refreshes, 3);
    bar.SetCompletedColour(*wxGREEN);
    // A colour change has to repaint although the filled width is still one pixel.
    EXPECT_EQ(bar.refreshes, 4);
    // A resize is seen by the next computation, not before.
    bar.SetValue(500);
    EXPECT_EQ(bar.GetFilledWidth(), 50);
    bar.SetSize(wxSize(200, 10));
    EXPECT_EQ(bar.GetFilledWidth(), 50);
    bar.Recalc();
    // The new width counts now: 200 * 500 / 1000 is 100.
    EXPECT_EQ(bar.GetFilledWidth(), 100);
}

TEST_F(MsgDialogTest, ProgressBarPaintsBothParts)
{
    wxFrame f(nullptr, wxID_ANY, "bar", wxPoint(10, 10), wxSize(220, 60));
    // Created with new because the frame deletes its children; a bar on the stack would be deleted
    // twice.
    ZRProgressBar* bar = new ZRProgressBar(&f, wxID_ANY, wxPoint(0, 0), wxSize(200, 20));
    bar->SetCompletedColour(wxColour(255, 0, 0));
    bar->SetUncompletedColour(wxColour(0, 0, 255));
    bar->SetRange(4);
    bar->SetValue(1);  // 50 pixels
    f.Show();
    // What the paint handler draws, into a bitmap: reading the bar back from
    // the screen depends on no other test's window covering it, which a
    // shared display under parallel tests does not promise.
    wxBitmap shot(200, 20);
    {
        // The block ends the memory DC before the bitmap is converted, since a bitmap still
        // selected into a DC must not be used elsewhere.
        wxMemoryDC mem(shot);
        bar->Draw(mem);
    }
    const wxImage img = shot.ConvertToImage();
    // The fill covers x from 0 to 49, so x = 10 lies well inside it and x = 150 well outside. Red
    // and blue are both read, which would reveal swapped colours.
    EXPECT_EQ(img.GetRed(10, 10), 255);
    EXPECT_EQ(img.GetBlue(10, 10), 0);
    EXPECT_EQ(img.GetRed(150, 10), 0);
    EXPECT_EQ(img.GetBlue(150, 10), 255);
    f.Hide();
}

// ---------------------------------------------------------------- splash

TEST_F(MsgDialogTest, SplashShowsItsBitmapCentredAndRaised)
{
    wxImage image(64, 32);
    image.SetRGB(wxRect(0, 0, 64, 32), 10, 200, 30);
    wxMemoryOutputStream out;
    ASSERT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    // Static, so the registered bytes stay in place after the test returns.
    static std::vector<char> png;
    png.resize(out.GetSize());
    out.CopyTo(png.data(), png.size());
    zrRegisterResource(testgui::TestModule(), "PNG", "testsplash", png.data(), png.size());

    // The previous module is kept and put back at the end, as the setting is shared with the other
    // tests.
    zrname__* old = zrSetResourceModule(testgui::TestModule());
    const int screenH = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    const int screenW = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    struct Case {
        const char* name;
        double xs, ys;
    };
    const Case cases[] = {{"centred", 0, 0}, {"shifted", 0.5, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<zrSplashWindow> s(new zrSplashWindow("testsplash", c.xs, c.ys));
        EXPECT_TRUE(s->IsShown());
        EXPECT_EQ(s->GetClientSize(), wxSize(64, 32));
        const wxPoint p = s->GetPosition();
        const int cx = (screenW - s->GetSize().GetWidth()) / 2, cy = (screenH - s->GetSize().GetHeight()) / 2;
        // The shifts are fractions of the bitmap's size: 0.5 moves it 32 pixels right and -1.0
        // moves it 32 up. The window also sits a sixteenth of the screen height above the centre.
        // For a window 32 high on a screen of 1080 that is 524 - 67 - 32 = 425.
        EXPECT_NEAR(p.x, cx + static_cast<int>(64 * c.xs), 1);
        EXPECT_NEAR(p.y, cy - screenH / 16 + static_cast<int>(32 * c.ys), 1);
    }
    {
        SCOPED_TRACE("missing bitmap");
        zrSplashWindow s("no such bitmap", 0, 0);
        // An empty client area; GTK keeps every window at least 1 x 1.
        EXPECT_LE(s.GetClientSize().GetWidth(), 1);
        EXPECT_LE(s.GetClientSize().GetHeight(), 1);
    }
    zrSetResourceModule(old);
}

}  // namespace
