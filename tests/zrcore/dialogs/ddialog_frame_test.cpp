// Dialogs and panels from resources: close codes of a modal run, slave
// panels, "IDTABBED" switching, missing resources; the GUI hooks; the
// resource registry and window placement; a screenshot of the test dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "gui_env.h"
#include "zrcore/app/zrdeferdestroy.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/ddialog.h"

namespace {

// Sends the event straight through the window's own handler, so every reaction to it has run when
// this returns. Command events travel up to the parents, which is how a dialog hears of its
// button. The window must exist: a null from FindChild is not checked here. With the default
// selection of -1 the event's int is left alone.
void Command(wxWindow* w, wxEventType type, int selection = -1)
{
    wxCommandEvent e(type, w->GetId());
    e.SetEventObject(w);
    if (selection >= 0) e.SetInt(selection);
    w->GetEventHandler()->ProcessEvent(e);
}

// ChangeValue, unlike SetValue, sends no text event, so the dirty flag is set by hand to make the
// field look edited by a user. A missing or wrong control ends only this helper: the ASSERT
// returns from here, and the calling test goes on.
void Type(DDialogB& d, const char* name, const char* text)
{
    auto* t = wxDynamicCast(d.FindChild(name), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    t->ChangeValue(text);
    t->MarkDirty();
}

// Each test starts with a reset, which empties the list of recorded message boxes, and ends with a
// pump, so that windows a test closed or destroyed are gone before the next one starts.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { testgui::Reset(); }
    void TearDown() override { testgui::Pump(); }
};

TEST_F(FrameTest, ModalRunReturnsTheCloseCode)
{
    struct Case {
        const char* name;
        const char* button;  // null: the close box
        int code;
        double expect;
        bool dirty;
    };
    // The same text is typed in all five cases, but only OK carries it into the variable and marks
    // the dialog dirty. The close box has to give the same code as Cancel, 2.
    const Case cases[] = {{"OK", "IDOK", 1, 7.5, true},
                          {"Cancel", "IDCANCEL", 2, 1.0, false},
                          {"Yes", "IDYES", 6, 1.0, false},
                          {"No", "IDNO", 7, 1.0, false},
                          {"close box", nullptr, 2, 1.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double v = 1.0;
        DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
        d->DConnect(v, "txtDouble", "%g");
        const char* button = c.button;
        // DoExecute blocks until the dialog closes, so the answer is queued first and runs inside
        // the modal loop. Calling it directly would click before the run had started.
        wxTheApp->CallAfter([d, button] {
            Type(*d, "txtDouble", "7.5");
            if (button) {
                Command(d->FindChild(button), wxEVT_BUTTON);
            } else {
                d->Close();
            }
        });
        // The pointer is still good after the run, because the destruction waits for idle time.
        // That is why getDirty can be asked here and the pump comes last.
        EXPECT_EQ(d->DoExecute(), c.code);
        EXPECT_EQ(v, c.expect);
        EXPECT_EQ(d->getDirty(), c.dirty);
        testgui::Pump();
    }
}

// The code that ran a dialog reads its values after further questions,
// dialogs or a calculation's pump, each with an event loop of its own: the
// dialog stays whole through those loops and goes once the code that ran
// it has returned to its own level.
TEST_F(FrameTest, AnExecutedDialogOutlivesTheLoopsItsCallerRunsNext)
{
    double v = 1.0;
    DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
    d->DConnect(v, "txtDouble", "%g");
    wxTheApp->CallAfter([d] {
        Type(*d, "txtDouble", "7.5");
        Command(d->FindChild("IDOK"), wxEVT_BUTTON);
    });
    ASSERT_EQ(d->DoExecute(), 1);
    bool destroyed = false;
    // Destroy events are command events and come up from the child controls as well, so the object
    // is compared before the flag is set. Skip lets other handlers have the event too.
    d->Bind(wxEVT_DESTROY, [&destroyed, d](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == d) destroyed = true;
        e.Skip();
    });
    // A question asked next: its modal loop reaches idle time again and
    // again before it is answered.
    for (int question = 0; question < 2; ++question) {
        wxDialog q(testgui::Parent(), wxID_ANY, "question");
        int idles = 0;
        q.Bind(wxEVT_IDLE, [&](wxIdleEvent& e) {
            // RequestMore keeps the idle events coming; without it the loop would go to sleep
            // after the first one and nothing would answer the question. The fifth idle event
            // closes it.
            if (++idles >= 5 && q.IsModal())
                q.EndModal(wxID_YES);
            else
                e.RequestMore();
        });
        EXPECT_EQ(q.ShowModal(), wxID_YES);
        EXPECT_GE(idles, 5);
        ASSERT_FALSE(destroyed) << "the dialog was deleted inside question " << question + 1 << "'s loop";
    }
    // A calculation's pump runs the events too.
    {
        // The same Pump call is made twice in this test: inside this scope it must leave the
        // waiting dialog alone, and after the scope has ended it must destroy it.
        const zrPumpScope pump;
        testgui::Pump();
    }
    ASSERT_FALSE(destroyed) << "the dialog was deleted by a pump inside its caller";
    EXPECT_EQ(v, 7.5);
    EXPECT_TRUE(d->getDirty());
    EXPECT_FALSE(d->IsShown());
    EXPECT_EQ(zrWindowsAwaitingDestruction(), 1);
    // Back at the caller's level: idle time destroys it.
    testgui::Pump();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(zrWindowsAwaitingDestruction(), 0);
}

// A dialog on the stack that the code ran is simply deleted at the end of
// its scope: nothing is left waiting.
TEST_F(FrameTest, AnExecutedDialogOnTheStackLeavesNothingWaiting)
{
    {
        // The waiting count is 1 after the run and 0 after the closing brace, so the destructor
        // itself has to take the dialog off the list. Otherwise the pump at the end would come
        // upon a dialog that no longer exists.
        DDialog d(testgui::Parent(), "IDD_BINDTEST", 1);
        wxTheApp->CallAfter([&d] { Command(d.FindChild("IDCANCEL"), wxEVT_BUTTON); });
        EXPECT_EQ(d.DoExecute(), 2);
        EXPECT_EQ(zrWindowsAwaitingDestruction(), 1);
    }
    EXPECT_EQ(zrWindowsAwaitingDestruction(), 0);
    testgui::Pump();
}

// Adds its name to a log shared by several listeners, so the order of the entries is the order in
// which the sources reported a change. Neither the log nor the name is owned; both must outlive
// the listener.
class LoggingListener : public zrEventListener {
public:
    LoggingListener(std::vector<std::string>* sink, const char* name) : log(sink), who(name) {}
    void OnEvent(zrEvent& e, int) override
    {
        // Other kinds of event are left out, so that the log has one entry for each property
        // change and nothing else.
        if (e.id == ZREVT_PROPCHANGED) log->push_back(who);
    }

private:
    std::vector<std::string>* log;
    const char* who;
};

// Plain pointers, with no ownership: closing the dialog takes the panels with it, as they are its
// child windows.
struct SlaveSetup {
    DDialog* dialog;
    std::vector<DPanel*> slaves;
};

// The dialog comes first because it is the parent of the panels. The list takes every panel made,
// even one the dialog does not accept, so it can be longer than GetSlaveCount. SetupWindow is left
// to the caller, who may want to connect variables before it.
SlaveSetup MakeSlaves(int n)
{
    SlaveSetup s{new DDialog(testgui::Parent(), "IDD_BINDTEST", 1), {}};
    for (int k = 0; k < n; ++k) {
        DPanel* p = new DPanel(s.dialog, "IDD_SLAVE", 1);
        s.dialog->AddSlavePanel(p);
        s.slaves.push_back(p);
    }
    return s;
}

TEST_F(FrameTest, OkReadsTheSlavePanelsFirstInTheirOrder)
{
    std::vector<std::string> log;
    zrEventSource s1, s2, sd;
    LoggingListener l1(&log, "slave 1"), l2(&log, "slave 2"), ld(&log, "dialog");
    l1.ListenTo(s1);
    l2.ListenTo(s2);
    ld.ListenTo(sd);
    double a = 1, b = 2, own = 3;
    SlaveSetup s = MakeSlaves(2);
    s.slaves[0]->DConnect(a, "txtSlave", "%g");
    s.slaves[1]->DConnect(b, "txtSlave", "%g");
    s.dialog->DConnect(own, "txtDouble", "%g");
    s.slaves[0]->setEventSource(&s1);
    s.slaves[1]->setEventSource(&s2);
    s.dialog->setEventSource(&sd);
    // No modal run takes place in this test, so the setup is called by hand, after the variables
    // and event sources have been connected.
    static_cast<DDialogB*>(s.dialog)->SetupWindow();
    EXPECT_EQ(s.dialog->GetShownSlave(), s.slaves[0]);
    Type(*s.slaves[0], "txtSlave", "10");
    // The second slave is not the one shown, yet OK must read it as well.
    Type(*s.slaves[1], "txtSlave", "20");
    Type(*s.dialog, "txtDouble", "30");
    Command(s.dialog->FindChild("IDOK"), wxEVT_BUTTON);
    EXPECT_EQ(log, (std::vector<std::string>{"slave 1", "slave 2", "dialog"}));
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    EXPECT_EQ(own, 30);
}

// The selection counts from 0 and the shown slave from 1, so selection 2 shows slave 3, which is
// slaves[2]. A selection past the end goes to the last slave: 7 also gives 3.
TEST_F(FrameTest, TabbedSelectorSwitchesSlavePanels)
{
    struct Case {
        const char* name;
        int selection;
        int shown;  // 1-based slave
    };
    const Case cases[] = {{"first", 0, 1}, {"third", 2, 3}, {"beyond the last", 7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlaveSetup s = MakeSlaves(3);
        static_cast<DDialogB*>(s.dialog)->SetupWindow();
        // Only the event carries the selection; the control itself is not changed. The switch
        // therefore has to work from the event's int.
        Command(s.dialog->FindChild("IDTABBED"), wxEVT_CHOICE, c.selection);
        EXPECT_EQ(s.dialog->GetShownSlave(), s.slaves[c.shown - 1]);
        for (int k = 0; k < 3; ++k) {
            if (k != c.shown - 1) {
                EXPECT_FALSE(s.slaves[k]->IsShown()) << k;
            }
        }
        EXPECT_TRUE(s.slaves[c.shown - 1]->IsShown());
        // Closes the dialog and lets it be destroyed before the next case builds another with the
        // same names.
        s.dialog->CloseWindow(2);
        testgui::Pump();
    }
}

// The twenty-first panel is created but not taken in. GetSlave counts from 1, so number 20 is
// slaves[19].
TEST_F(FrameTest, SlaveCountStopsAtTwenty)
{
    SlaveSetup s = MakeSlaves(21);
    EXPECT_EQ(s.dialog->GetSlaveCount(), 20);
    EXPECT_EQ(s.dialog->GetSlave(20), s.slaves[19]);
    s.dialog->CloseWindow(2);
}

using FrameDeathTest = FrameTest;

// Each case ends the process, so it runs in a child whose exit status and error output are
// checked. The suite name ends in DeathTest, which makes googletest run it ahead of the ordinary
// suites.
TEST_F(FrameDeathTest, FatalResourceAndBindingFaultsEndWithStatusOne)
{
    // In this style the child starts the test program afresh instead of going on from a bare fork,
    // which would carry over only the calling thread of a GUI process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*run)();
        // A regular expression searched for in the child's error output. The bar in some messages
        // is escaped, since a plain one would mean "either side" and let half the message pass.
        const char* message;
    };
    const Case cases[] = {
        {"missing dialog", [] { new DDialog(testgui::Parent(), "IDD_NO_SUCH_DIALOG", 1); },
         "Resource not found: \\| IDD_NO_SUCH_DIALOG"},
        {"missing panel", [] { new DPanel(testgui::Parent(), "IDD_NO_SUCH_PANEL", 1); },
         "IDD_NO_SUCH_PANEL resource not found"},
        {"invalid resource kind", [] { new DDialog(testgui::Parent(), "IDD_BINDTEST", 3); }, "invalid resource type"},
        {"panel IDOK not a button", [] { new DPanel(testgui::Parent(), "IDD_BADPANEL", 1); }, "IDOK is not a wxButton"},
        {"int on a list box",
         [] {
             static int v;
             DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
             d->DConnect(v, "lstWrong");
             static_cast<DDialogB*>(d)->SetupWindow();
         },
         "lstWrong is wrong window class"},
        {"missing control",
         [] {
             static bool v;
             DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
             d->DConnect(v, "noSuchControl");
             static_cast<DDialogB*>(d)->SetupWindow();
         },
         "Window noSuchControl not found"},
        {"exit hook", [] { exitfnHookGUI("bye", 1); }, "\\| bye"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message);
    }
    // A status other than 1 shows that the hook passes on the code it is given.
    EXPECT_EXIT(exitfnHookGUI("status three", 3), ::testing::ExitedWithCode(3), "status three");
}

// Types 0, 1 and 2 stand for OK, Yes/No and OK/Cancel boxes; the last case shows a larger value
// going through unchanged as style bits. The result is true for OK and Yes, false for No and
// Cancel.
TEST_F(FrameTest, QuestionHookStylesAndAnswers)
{
    struct Case {
        const char* name;
        int type;
        int answer;
        long style;
        bool result;
    };
    const Case cases[] = {
        {"OK box closed with OK", 0, wxOK, wxOK, true},
        {"Yes/No answered Yes", 1, wxYES, wxYES_NO, true},
        {"Yes/No answered No", 1, wxNO, wxYES_NO, false},
        {"OK/Cancel answered OK", 2, wxOK, wxOK | wxCANCEL, true},
        {"OK/Cancel answered Cancel", 2, wxCANCEL, wxOK | wxCANCEL, false},
        {"raw style bits", wxYES_NO | wxCANCEL, wxCANCEL, wxYES_NO | wxCANCEL, false},
    };
    zrProgTitle = "Test Program";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the recorded boxes, so that the count of 1 below holds for this case alone.
        testgui::Reset();
        testgui::SetAnswer(c.answer);
        EXPECT_EQ(zrWarnfnHookGUI(c.type, "question?"), c.result);
        ASSERT_EQ(testgui::Boxes().size(), 1u);
        EXPECT_EQ(testgui::Boxes()[0].style, c.style);
        EXPECT_EQ(testgui::Boxes()[0].caption, "Test Program");
        EXPECT_EQ(testgui::Boxes()[0].text, "question?");
    }
}

// The two hooks differ in style by the lowest bit, 2053 against 2052, so the order of the boxes
// matters in these checks: the warning is first, the error second.
TEST_F(FrameTest, WarningAndErrorHooksShowInformationBoxes)
{
    zrProgTitle = "Test Program";
    warnfnHookGUI("careful");
    errorDisplayHookGUI("it failed");
    ASSERT_EQ(testgui::Boxes().size(), 2u);
    EXPECT_EQ(testgui::Boxes()[0].style, 2053);
    EXPECT_EQ(testgui::Boxes()[1].style, 2052);
    EXPECT_EQ(testgui::Boxes()[1].text, "it failed");
    EXPECT_EQ(testgui::Boxes()[1].caption, "Test Program");
}

// A 4 x 4 PNG: red background with one blue pixel at (1, 2).
std::string MakePng()
{
    wxImage img(4, 4);
    img.SetRGB(wxRect(0, 0, 4, 4), 255, 0, 0);
    img.SetRGB(1, 2, 0, 0, 255);
    wxMemoryOutputStream out;
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // a string.
    EXPECT_TRUE(img.SaveFile(out, wxBITMAP_TYPE_PNG));
    // The size is known only once the image has been written, so the buffer is made afterwards and
    // filled in one copy.
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

TEST_F(FrameTest, ResourcesAreFoundInTheirModuleAndTheModuleIsRestored)
{
    // Static, because the registration is not undone at the end of the test and the bytes should
    // still be there for later lookups.
    static const std::string png = MakePng();
    zrRegisterResource(testgui::TestModule(), "PNG", "dot", png.data(), png.size());
    struct Case {
        const char* name;
        zrname__* module;
        bool found;
    };
    // The resource is registered in the test module only, so just the first case may find it. Null
    // does not mean "search everywhere": the lookup stays with the current module, here the main
    // program's.
    const Case cases[] = {{"own module", testgui::TestModule(), true},
                          {"null keeps the main program's", nullptr, false},
                          {"the core's module", zrCoreModule(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(zrGetResourceModule(), zrMainProgramModule());
        // Registered as "dot" of type "PNG" but asked for as "DOT" here and as type "png" below:
        // case must not matter in either.
        EXPECT_EQ(zrGetBitmap("DOT", c.module).IsOk(), c.found);
        EXPECT_EQ(zrGetIcon("dot", c.module).IsOk(), c.found);
        // The caller owns the returned array, and the smart pointer frees it with delete[].
        std::unique_ptr<char[]> raw(zrLoadUserResource("dot", "png", c.module));
        EXPECT_EQ(raw != nullptr, c.found);
        // Each lookup may switch the current module but must put it back, also when it finds
        // nothing.
        EXPECT_EQ(zrGetResourceModule(), zrMainProgramModule());
    }
    // The icon is 16 wide although the image is only 4.
    EXPECT_EQ(zrGetIcon("dot", testgui::TestModule()).GetWidth(), 16);
}

TEST_F(FrameTest, MaskedBitmapIsTransparentWhereTheMaskColourWas)
{
    static const std::string png = MakePng();
    zrRegisterResource(testgui::TestModule(), "PNG", "masked", png.data(), png.size());
    wxBitmap bmp = zrGetMaskedBitmap("masked", testgui::TestModule());
    ASSERT_TRUE(bmp.IsOk());
    ASSERT_NE(bmp.GetMask(), nullptr);
    wxBitmap canvas(4, 4);
    {
        // The inner scope ends the drawing context before the canvas is read, as a bitmap should
        // not be converted while it is still selected.
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.DrawBitmap(bmp, 0, 0, true);
    }
    wxImage out = canvas.ConvertToImage();
    // Pixel (0, 0) was red and is masked out, so the white canvas shows through. Pixel (1, 2) was
    // blue and must be drawn.
    EXPECT_EQ(wxColour(out.GetRed(0, 0), out.GetGreen(0, 0), out.GetBlue(0, 0)), *wxWHITE);
    EXPECT_EQ(wxColour(out.GetRed(1, 2), out.GetGreen(1, 2), out.GetBlue(1, 2)), wxColour(0, 0, 255));
}

TEST_F(FrameTest, ChapterLoading)
{
    static const char good[] =
        "<?xml version=\"1.0\"?><resource><object class=\"wxPanel\" name=\"IDD_XX\"/></resource>";
    static const char broken[] = "<resource><object class=\"wxPanel\"";
    // The size leaves out the terminating null of the literal, hence the - 1.
    zrRegisterResource(testgui::TestModule(), "XRCDATA", "GOODCH", good, sizeof good - 1);
    zrRegisterResource(testgui::TestModule(), "WXRDATA", "BROKENCH", broken, sizeof broken - 1);
    // Static, so that the lambda in the table can count without a capture; with one it would not
    // convert to a plain function pointer. It is set to 0 separately so that a repeated run of the
    // test starts anew.
    static int calls;
    calls = 0;
    struct Case {
        const char* name;
        const char* chapter;
        const char* type;
        // Gets the chapter's text in a writable buffer before it is parsed, which is how a
        // callback can turn a broken chapter into a good one. It is told no size, so a replacement
        // must not be longer than the text: "<resource/>" has 11 characters, the broken chapter
        // 33.
        void (*callback)(char*);
        bool ok;
        const char* box;  // expected message, or null
    };
    const Case cases[] = {
        {"XRC chapter", "goodch", "XRCDATA", nullptr, true, nullptr},
        {"callback sees the text", "GOODCH", "XRCDATA",
         [](char* t) { calls += std::string(t).find("IDD_XX") != std::string::npos; }, true, nullptr},
        {"missing chapter", "NOSUCH", "XRCDATA", nullptr, false, "Failed to find resource chapter NOSUCH"},
        {"broken chapter", "BROKENCH", "WXRDATA", nullptr, false, "Resource parse error in chapter BROKENCH"},
        {"callback repairs the text", "BROKENCH", "WXRDATA", [](char* t) { std::strcpy(t, "<resource/>"); }, true,
         nullptr},
        {"other type", "GOODCH", "XRCDATA2", nullptr, false, "Failed to find resource chapter GOODCH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testgui::Reset();
        EXPECT_EQ(zrLoadResourceChapter(c.chapter, c.type, c.callback, testgui::TestModule()), c.ok);
        if (c.box) {
            ASSERT_EQ(testgui::Boxes().size(), 1u);
            EXPECT_EQ(testgui::Boxes()[0].text, c.box);
        } else {
            EXPECT_TRUE(testgui::Boxes().empty());
        }
    }
    EXPECT_EQ(calls, 1);
}

TEST_F(FrameTest, DropDownSize)
{
    // Both results fit columns * (width + 7) by rows * (height + 6): 2 * 17 = 34 and 3 * 26 = 78,
    // then 1 * 23 = 23 and 5 * 22 = 110.
    EXPECT_EQ(zrCalcDropDownWindowSize(2, 3, 10, 20), wxSize(34, 78));
    EXPECT_EQ(zrCalcDropDownWindowSize(1, 5, 16, 16), wxSize(23, 110));
}

// The area spans 10 to 810 across and 20 to 620 down. A window at x = 660 ends at 860, 50 too far,
// and moves to 610; one at y = 590 ends at 690, 70 too far, and moves to 520. Past the left or top
// edge it goes to the edge itself.
TEST_F(FrameTest, WindowIsMovedOntoTheDisplayNeverResized)
{
    struct Case {
        const char* name;
        wxPoint at;
        wxPoint expect;
    };
    // Client area (10, 20) 800 x 600; the window is 200 x 100.
    const Case cases[] = {{"inside", {100, 100}, {100, 100}},
                          {"50 beyond the right edge", {660, 300}, {610, 300}},
                          {"beyond the bottom", {100, 590}, {100, 520}},
                          {"negative left edge", {-30, 300}, {10, 300}},
                          {"above the top", {100, 5}, {100, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxFrame* f = new wxFrame(nullptr, wxID_ANY, "w", c.at, wxSize(200, 100));
        // Read back instead of assuming 200 x 100, so that the later check compares the window
        // with itself.
        const wxSize size = f->GetSize();
        f->Move(c.at);
        zrFitWindowInArea(f, 10, 20, 800, 600);
        EXPECT_EQ(f->GetPosition(), c.expect);
        EXPECT_EQ(f->GetSize(), size);
        f->Destroy();
    }
}

TEST_F(FrameTest, ScreenshotOfTheTestDialogIsNotBlank)
{
    DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
    double v = 1.0 / 3;
    ZRString s("binding test");
    d->DConnect(v, "txtDouble", "%.3g");
    d->DConnect(s, "txtString");
    static_cast<DDialogB*>(d)->SetupWindow();
    d->Fit();
    // The captured rectangle starts at the screen's origin, so the dialog has to be there and
    // visible before the capture.
    d->Move(0, 0);
    d->Show();
    const std::string file = std::string(ZR_BINARY_DIR) + "/test_dialog_screenshot.png";
    const std::set<unsigned> colours = testgui::ScreenColours(wxRect(wxPoint(0, 0), d->GetSize()), file);
    // An empty or evenly filled area has only a few colours; text, borders and controls bring more
    // than 8. The message names the picture for a look at what went wrong.
    EXPECT_GT(colours.size(), 8u) << "the dialog area shows almost nothing: " << file;
    d->CloseWindow(2);
}

}  // namespace
