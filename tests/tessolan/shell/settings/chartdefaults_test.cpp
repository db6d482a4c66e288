// The chart defaults dialog as the user reaches it: Options > "&Zentavis..."
// (command 2701) posted to the main window, the toolkit's colour dialog
// answered through its seam, and the chart defaults written with the
// program's settings.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/cmndata.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/shell/tsapp.h"
#include "zrcore/zentavis/zvconfig.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"

namespace {

// Handles queued events without starting an event loop. Several rounds are made because handling
// one event can queue another.
void Pump()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// Finds the dialog by its modal state, not by its title; gives nullptr when no modal dialog is
// open.
wxDialog* ShownModal()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (wxDialog* d = dynamic_cast<wxDialog*>(w))
            if (d->IsModal()) return d;
    return nullptr;
}

// Gives nullptr both for an unknown name and for a control of a type other than T.
template <class T>
T* Control(wxDialog* d, const char* name)
{
    return dynamic_cast<T*>(d->FindWindow(wxXmlResource::GetXRCID(name)));
}

// Delivers the event straight to the control's handler, so the dialog has reacted by the time this
// returns. An unknown name marks the test as failed but ends only this helper.
void Send(wxDialog* d, const char* name, wxEventType type)
{
    wxWindow* w = d->FindWindow(wxXmlResource::GetXRCID(name));
    ASSERT_NE(w, nullptr) << name;
    wxCommandEvent e(type, w->GetId());
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

void Press(wxDialog* d, const char* name) { Send(d, name, wxEVT_BUTTON); }

// Index 0 is the window background and 1 the graph background. SetSelection sends no event, so one
// is sent after it; that event carries no index, and the dialog has to read the selection from the
// control.
void Choose(wxDialog* d, int background)
{
    wxComboBox* c = Control<wxComboBox>(d, "IDC_COLOURCHOICE");
    ASSERT_NE(c, nullptr);
    c->SetSelection(background);
    Send(d, "IDC_COLOURCHOICE", wxEVT_COMBOBOX);
}

// No event follows the change, so the dialog learns of it only when it reads the box, on a change
// of background or on OK.
void Check(wxDialog* d, bool on)
{
    wxCheckBox* c = Control<wxCheckBox>(d, "IDC_ISTRANSPARENT");
    ASSERT_NE(c, nullptr);
    c->SetValue(on);
}

bool Checked(wxDialog* d) { return Control<wxCheckBox>(d, "IDC_ISTRANSPARENT")->GetValue(); }

// Opens the dialog as the menu does, by an event posted to the main window,
// and lets the hand act on it once it is up; false when none came up.
bool Drive(const std::function<void(wxDialog*)>& hand)
{
    bool shown = false;
    wxWindow* top = wxTheApp->GetTopWindow();
    if (!top) return false;
    // QueueEvent takes ownership of the event, so it must be on the heap and is not deleted here.
    top->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, TSID_CHARTOPTIONS));
    // The menu handler blocks inside the modal dialog, so this call is queued beforehand and runs
    // from the dialog's own loop. It refers to local variables and has to run before Drive
    // returns.
    wxTheApp->CallAfter([&] {
        wxDialog* d = ShownModal();
        if (!d) return;
        shown = true;
        hand(d);
        if (ShownModal() == d) Press(d, "IDCANCEL");  // never leave it open
    });
    // The first round opens the dialog and comes back once it has been closed; the second finishes
    // what closing left in the queue.
    Pump();
    Pump();
    return shown;
}

// The colour dialog's answers: what it was given, what it gives back.
struct ColourAnswer {
    // The defaults describe an OK that changes nothing: an invalid colour and a negative index
    // leave the data as they were given.
    bool ok = true;
    wxColour colour;
    int customIndex = -1;
    wxColour custom;
};
// Shared by the tests and the seam: a test queues answers, one is used up per colour dialog from
// the front, and SetUp empties both lists.
std::vector<ColourAnswer> answers;
std::vector<wxColourData> given;

bool AnswerColourDialog(wxWindow*, wxColourData& data)
{
    // Copied before the answer is applied, so the record shows what the dialog started with.
    given.push_back(data);
    // A colour dialog the test did not plan for counts as cancelled.
    if (answers.empty()) return false;
    const ColourAnswer a = answers.front();
    answers.erase(answers.begin());
    if (a.colour.IsOk()) data.SetColour(a.colour);
    if (a.customIndex >= 0) data.SetCustomColour(a.customIndex, a.custom);
    return a.ok;
}

class ChartDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The chart defaults are one object for the whole process, so a full copy is kept and put
        // back after each test, along with the seam that was set before.
        saved = zvp();
        previous = zvSetColourDialogSeam(AnswerColourDialog);
        answers.clear();
        given.clear();
    }
    void TearDown() override
    {
        zvSetColourDialogSeam(previous);
        zvp() = saved;
    }
    zvDefaults saved;
    zvColourDialogFn previous = nullptr;
};

TEST_F(ChartDefaults, TheMenuCommandOpensTheDialogAndReopeningShowsTheLastBackground)
{
    ASSERT_TRUE(zvIsInitialised());
    wxWindow* top = wxTheApp->GetTopWindow();
    ASSERT_NE(top, nullptr);
    wxUpdateUIEvent u(TSID_CHARTOPTIONS);
    u.SetEventObject(top);
    top->GetEventHandler()->ProcessEvent(u);
    // When no handler sets the state, the toolkit leaves the item as it is, so only an explicit
    // "disabled" fails here.
    EXPECT_TRUE(!u.GetSetEnabled() || u.GetEnabled()) << "the menu item is enabled";
    // Using both indices, 1 first, shows that the choice is remembered and not just a fixed
    // starting value.
    for (int background : {1, 0}) {
        SCOPED_TRACE(background);
        ASSERT_TRUE(Drive([&](wxDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Zentavis Defaults");
            Choose(d, background);
            Press(d, "IDCANCEL");
        }));
        ASSERT_TRUE(Drive([&](wxDialog* d) {
            // This hand presses nothing; Drive itself cancels the dialog afterwards.
            EXPECT_EQ(Control<wxComboBox>(d, "IDC_COLOURCHOICE")->GetSelection(), background);
        }));
    }
}

TEST_F(ChartDefaults, WindowAndGraphBackgroundsKeepTheirOwnTransparency)
{
    struct Row {
        bool window, graph;
    };
    // The two rows mirror each other, so one flag shared by both backgrounds could not pass: in
    // the first row, going back to the window would then show the graph's false.
    for (const Row r : {Row{true, false}, Row{false, true}}) {
        SCOPED_TRACE(r.window);
        ASSERT_TRUE(Drive([&](wxDialog* d) {
            Choose(d, 0);
            Check(d, r.window);
            Choose(d, 1);
            Check(d, r.graph);
            Choose(d, 0);
            EXPECT_EQ(Checked(d), r.window);
            Choose(d, 1);
            EXPECT_EQ(Checked(d), r.graph);
            Press(d, "IDOK");
        }));
        // A nonzero flag in the colour entry means transparent.
        EXPECT_EQ(zvp().componentColour[0].flag != 0, r.window);
        EXPECT_EQ(zvp().componentColour[1].flag != 0, r.graph);
    }
}

TEST_F(ChartDefaults, ASetColourStaysWhenTheDialogIsCancelledAndCustomColoursCarryOver)
{
    // The first answer confirms a colour and fills custom slot 5; the second cancels without
    // changing anything.
    answers = {ColourAnswer{true, wxColour(1, 2, 3), 5, wxColour(9, 8, 7)}, ColourAnswer{false, wxColour(), -1, {}}};
    ASSERT_TRUE(Drive([&](wxDialog* d) {
        Choose(d, 0);
        Press(d, "IDC_SETCOLOUR");
        Choose(d, 1);  // another colour, the next colour dialog
        Press(d, "IDC_SETCOLOUR");
        Press(d, "IDCANCEL");
    }));
    // The colour took effect when the colour dialog was confirmed, so cancelling the defaults
    // dialog does not take it back.
    const zvColour c = zvp().componentColour[0];
    EXPECT_EQ(int(c.red), 1);
    EXPECT_EQ(int(c.green), 2);
    EXPECT_EQ(int(c.blue), 3);
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].GetColour(), wxColour(255, 255, 255));  // it starts at the colour edited
    EXPECT_EQ(given[1].GetCustomColour(5), wxColour(9, 8, 7));
    EXPECT_EQ(given[1].GetColour(), wxColour(200, 207, 227));
    // The second dialog was cancelled: the graph background is as it was.
    EXPECT_EQ(int(zvp().componentColour[1]) & 0xFFFFFF, int(zvColour(200, 207, 227)));
}

TEST_F(ChartDefaults, AFontChangeCountsOnlyOnOk)
{
    zvp().fontnum = 0;
    // Cancel has to come first: it leaves the font at 0, which the second opening expects to find,
    // while OK changes it to 2.
    for (const char* button : {"IDCANCEL", "IDOK"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(Drive([&](wxDialog* d) {
            wxRadioBox* r = Control<wxRadioBox>(d, "IDC_ZVFONT");
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->GetSelection(), 0);
            r->SetSelection(2);
            Press(d, button);
        }));
        EXPECT_EQ(zvp().fontnum, std::strcmp(button, "IDOK") == 0 ? 2 : 0);
    }
}

// The dialog's layout: every control it names is shown, has a size, and
// lies inside the dialog (the display is shared, so no pixels are read
// back from it).
TEST_F(ChartDefaults, EveryControlIsLaidOutInsideTheDialog)
{
    // Only controls listed here are checked, so a control added to the dialog needs its name added
    // too.
    const char* const names[] = {"IDC_ININAME",     "IDC_ZVWINX",     "IDC_ZVWINY",     "IDC_ZVFONT",
                                 "IDC_ZVCHARSIZE",  "IDC_ZVMARKERSIZE", "IDC_ZVOUTTICKS", "IDC_ZVWINFRAME",
                                 "IDC_ZVASPECT",    "IDC_ZVNXANO",    "IDC_ZVNYANO",    "IDC_ZVNZANO",
                                 "IDC_ZVNUMSPACE",  "IDC_COLOURCHOICE", "IDC_SETCOLOUR", "IDC_ISTRANSPARENT",
                                 "IDOK",            "IDCANCEL"};
    ASSERT_TRUE(Drive([&](wxDialog* d) {
        const wxSize client = d->GetClientSize();
        for (const char* n : names) {
            SCOPED_TRACE(n);
            wxWindow* w = d->FindWindow(wxXmlResource::GetXRCID(n));
            // A missing control ends the hand at once; Drive still closes the dialog, and the test
            // is marked as failed.
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->IsShown());
            const wxRect r = w->GetRect();
            EXPECT_GT(r.width, 0);
            EXPECT_GT(r.height, 0);
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            // GetRight and GetBottom give the last pixel inside the rectangle: a control at x = 0
            // with width 100 has its right edge at 99.
            EXPECT_LE(r.GetRight(), client.x);
            EXPECT_LE(r.GetBottom(), client.y);
        }
    }));
}

TEST_F(ChartDefaults, TheDefaultsAreWrittenWithTheProgramsSettings)
{
    // A chosen value, so that the line found in the file must come from the defaults in memory at
    // this moment.
    zvp().winx = 640;
    static_cast<AppClass*>(wxTheApp)->WriteSettings();
    // Opened only after WriteSettings returns, so the settings must be on disk by then and not
    // just held in memory.
    std::ifstream in(AppClass::getSettingsPath());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    EXPECT_NE(text.find("[Zentavis]"), std::string::npos);
    EXPECT_NE(text.find("winx=640"), std::string::npos);
    EXPECT_NE(text.find("[Zentavis/zvUSER2MAPSCHEME]"), std::string::npos);
}

}  // namespace
