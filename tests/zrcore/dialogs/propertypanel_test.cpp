// The property panel (column widths, titles, look-up, read-only rows, the
// event source), the property dialog (closing keeps the edits, what Execute
// returns, where it opens), and a dialog with one row of every kind edited
// end to end through posted mouse and key events, with its screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrcolourpicker.h"
#include "zrcore/dialogs/zrpopeditor.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/dialogs/zrshading.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

using C = std::complex<double>;

// Built from pointer and length, so a comparison covers the whole string and does not stop at an
// embedded zero byte.
std::string Z(const ZRString& s) { return std::string(s.Chars(), s.Length()); }

// wxWidgets appends each top-level window to the list as it is created, so the last modal dialog
// found is the innermost one. Returns null when no modal dialog is running.
wxDialog* TopModal()
{
    wxDialog* top = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog))
            if (d->IsModal()) top = d;
    return top;
}

// Must be called before the action that opens the dialog: showing a dialog modally blocks the
// caller, and the queued call then runs from the dialog's own event loop. The lambda holds a copy
// of the answer, so the caller's may be gone by then. With nested dialogs, the inner one has to be
// up when the call runs, otherwise the outer one is answered.
void AnswerNext(std::function<void(wxDialog*)> answer)
{
    wxTheApp->CallAfter([answer] {
        if (wxDialog* d = TopModal()) answer(d);
    });
}

// The event is handled before this returns, so its effect can be checked straight away. Only a
// key-down is sent and no character event follows, so this serves command keys such as Return and
// Escape, while text is put in with SetValue.
void Key(wxWindow* w, int code)
{
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

// A press and a release on a row, as the user clicks it.
void ClickRow(wxPropEditor* grid, wxPropEditorRow* row)
{
    const wxRect r = grid->GetRowRect(row);
    // Ten pixels in from the row's left edge and halfway down: a row at y 40 with height 20 is hit
    // at y 50.
    const wxPoint p(r.x + 10, r.y + r.height / 2);
    for (wxEventType t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(t);
        e.SetPosition(p);
        // The button state has to agree with the event type: down during the press, up at the
        // release.
        e.m_leftDown = t == wxEVT_LEFT_DOWN;
        e.SetEventObject(grid);
        grid->GetEventHandler()->ProcessEvent(e);
    }
}

// ---------------------------------------------------------------- panel

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testgui::Reset();
        frame = new wxFrame(testgui::Parent(), wxID_ANY, "panel", wxPoint(20, 20), wxSize(700, 500));
        frame->Show();
    }
    // Panels left in the frame go with it. Destroy on a top-level window only schedules the
    // deletion, so events are pumped afterwards to keep the old frame from reaching into the next
    // test.
    void TearDown() override
    {
        frame->Destroy();
        testgui::Pump();
    }
    // The frame owns the returned panel. A test may destroy it earlier but need not.
    PropertyEditorPnl* Make(bool units)
    {
        // A second child keeps the frame from sizing the panel to itself.
        new wxPanel(frame, wxID_ANY, wxPoint(650, 0), wxSize(10, 10));
        return new PropertyEditorPnl(frame, 0, 0, units);
    }
    // The fitted widths of a panel's grid, measured as Execute does.
    static int Fitted(PropertyEditorPnl* p, int column)
    {
        // Columns are 0 for names, 1 for values and 2 for units. Setting -1 drops the widths in
        // force, so the grid stays on automatic widths after this call; a test that wants the
        // grid's current widths must read them first.
        int w[3];
        p->GetGrid()->SetColumnWidths(-1, -1, -1);
        p->GetGrid()->GetColumnWidths(&w[0], &w[1], &w[2]);
        return w[column];
    }
    static int FittedValue(PropertyEditorPnl* p) { return Fitted(p, 1); }
    wxFrame* frame = nullptr;
};

// The name and units columns have only a lower bound (110 and 50), while the value column is held
// between 160 and 240.
TEST_F(PanelTest, ValueColumnsAreFittedWithinTheirBoundsAndKeptByLaterRuns)
{
    // Texts whose fitted widths fall below, inside and above 160 ... 240.
    std::string mid = "m";
    {
        PropertyEditorPnl* probe = Make(true);
        ZRString t;
        probe->AddProp("probe", nullptr, t, "");
        // The text grows by one letter until its fitted width reaches 190, well inside the range,
        // so the result suits whatever font is in use. The limit of 200 letters ends the loop if
        // the width never gets there.
        for (;;) {
            t = ZRString(mid.c_str());
            // The row is bound to t, so a changed variable shows up in the grid only after
            // SetData.
            probe->SetData();
            if (FittedValue(probe) >= 190 || mid.size() > 200) break;
            mid += "m";
        }
        probe->Destroy();
    }
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {{"narrow", "ab"}, {"inside", mid}, {"wide", std::string(80, 'W')}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PropertyEditorPnl* p = Make(true);
        ZRString text(k.text.c_str());
        p->AddProp("n", nullptr, text, "u");
        p->Execute(false);
        int name, value, units;
        // Read before the calls to Fitted below, which reset the grid's own columns.
        p->GetSettledWidths(&name, &value, &units);
        const int fit = FittedValue(p);
        // For example, a fit of 90 gives 160, a fit of 200 stays 200 and a fit of 500 gives 240.
        EXPECT_EQ(value, std::min(std::max(fit, 160), 240)) << "fit " << fit;
        EXPECT_EQ(name, std::max(Fitted(p, 0), 110));
        EXPECT_EQ(units, std::max(Fitted(p, 2), 50));
        EXPECT_GE(name, 110);
        EXPECT_GE(units, 50);
        if (std::string(k.name) == "inside") {
            // Without this check the test would still pass if the probe text had missed the range
            // and been clamped like the other two.
            EXPECT_EQ(value, fit);
        }
        // A second run keeps what the first settled, whatever was added.
        ZRString longer(std::string(120, 'X').c_str());
        p->AddProp("a much longer parameter name than before", nullptr, longer, "long units text here");
        p->Execute(false);
        int name2, value2, units2;
        p->GetSettledWidths(&name2, &value2, &units2);
        EXPECT_EQ(name2, name);
        EXPECT_EQ(value2, value);
        EXPECT_EQ(units2, units);
        int gn, gv, gu;
        // Fitted left the grid on automatic widths, so this shows that the second run puts the
        // settled width back into the grid as well as remembering it.
        p->GetGrid()->GetColumnWidths(&gn, &gv, &gu);
        EXPECT_EQ(gn, name);
        p->Destroy();
    }
}

// A panel sized before its rows are added (its owner lays it out first)
// fits the columns to the rows, not to what it held at the first size.
TEST_F(PanelTest, ColumnsAreFittedToTheRowsAddedAfterAnEarlierResize)
{
    PropertyEditorPnl* p = Make(true);
    p->SetSize(400, 200);  // fits the header alone
    ZRString wide(std::string(80, 'W').c_str());
    p->AddProp("a parameter with a long name of many words", nullptr, wide, "");
    p->Execute(false);
    int name, value, units;
    p->GetSettledWidths(&name, &value, &units);
    // Eighty wide letters go past the upper bound. Had the widths from the header alone been kept,
    // the short title "Value" could not have brought the column to 240.
    EXPECT_EQ(value, 240);
    EXPECT_GT(name, 110);
}

TEST_F(PanelTest, WithoutUnitsTheThirdTitleIsEmptyAndHeadersAreNoValueRows)
{
    PropertyEditorPnl* p = Make(false);
    double d = 1;
    // A unit is passed although the panel was made without units; the row's extra text must still
    // come out empty.
    wxPropEditorRow* row = p->AddProp("d", nullptr, d, "um", "%g");
    wxPropEditorRow* sub = p->AddSubheader("section");
    p->AddSpacer();
    p->Execute(false);
    wxPropEditor* grid = p->GetGrid();
    wxPropEditorRow* header = grid->GetRoot()->GetFirstChild();
    ASSERT_TRUE(header->IsHeader());
    EXPECT_EQ(header->GetName(), "Parameter");
    EXPECT_EQ(header->GetValue().GetString(), "Value");
    EXPECT_EQ(header->GetExtra(), "");
    EXPECT_EQ(grid->GetRowExtra(row), "");
    // Row numbers start at 1 and count value rows only. Headers, subheaders and rows of another
    // panel all give -1.
    EXPECT_EQ(p->GetRowIndex(row), 1);
    EXPECT_EQ(p->GetRowIndex(header), -1);
    EXPECT_EQ(p->GetRowIndex(sub), -1);
    PropertyEditorPnl* other = Make(true);
    double e = 2;
    EXPECT_EQ(p->GetRowIndex(other->AddProp("e", nullptr, e, "", "")), -1);
    // The header, the subheader and the spacer are in the grid too, yet only the one value row is
    // counted.
    EXPECT_EQ(p->GetNumRows(), 1);
    // With units the third title is "Units".
    EXPECT_EQ(other->GetGrid()->GetRoot()->GetFirstChild()->GetExtra(), "Units");
    // Clear takes the header too.
    p->Clear();
    // Running again after Clear must not bring the header back. The row pointers taken above are
    // not to be used from here on.
    p->Execute(false);
    EXPECT_EQ(grid->GetRowCount(), 0u);
    EXPECT_EQ(p->GetNoOfProperties(), 0);
}

TEST_F(PanelTest, ReadOnlyRowsAreSkippedByGetDataAndNamesReachTheFirstProperty)
{
    PropertyEditorPnl* p = Make(true);
    int first = 1, second = 2;
    double x = 0.5;
    // Two rows share a name on purpose, each bound to its own variable, so the look-ups below can
    // tell by address which one was found.
    p->AddProp("dup", nullptr, first, "");
    p->AddProp("dup", nullptr, second, "");
    p->AddProp("x", nullptr, x, "", "%g");
    EXPECT_EQ(p->FindPropertyInList("dup"), &first);
    EXPECT_EQ(p->FindPropertyInList("none"), nullptr);
    int n = 0;
    // On a miss the index is still written: with three properties it becomes 4, one past the last.
    EXPECT_FALSE(p->GetPropListIdx("none", n));
    EXPECT_EQ(n, 4);
    p->GreyProp("dup", true);
    // Greying by name reaches only the first row of that name; the second "dup" stays editable.
    EXPECT_TRUE(p->GetGrid()->IsReadOnly(p->GetRow(1)));
    EXPECT_FALSE(p->GetGrid()->IsReadOnly(p->GetRow(2)));
    // Undone so that the read-only state checked next can come only from Execute(true).
    p->GreyProp("dup", false);

    p->Execute(true);
    wxPropEditor* grid = p->GetGrid();
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(grid->IsReadOnly(p->GetRow(k)));
    // Values forced into the rows are not read back while they are read-only.
    grid->SetRowValue(p->GetRow(1), wxPropCellValue(long(10)));
    grid->SetRowValue(p->GetRow(2), wxPropCellValue(long(20)));
    grid->SetRowValue(p->GetRow(3), wxPropCellValue(9.0));
    p->GetData();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(x, 0.5);
    // Skipped rows must not mark the panel dirty either, even though their cells differ from the
    // variables.
    EXPECT_FALSE(p->getDirty());
    // Only the second row is released. The 20 forced into it earlier is still there, so the next
    // GetData picks it up, while the first row holds 10 and its variable stays 1.
    p->SetPropReadOnly(2, false);
    p->GetData();
    EXPECT_EQ(second, 20);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(p->getDirty());
}

TEST_F(PanelTest, ResizingGivesTheValueColumnTheRoomLeftAndRowsKeepHelpAndReadOnlyState)
{
    PropertyEditorPnl* p = Make(true);
    double d = 1;
    C z(1, 1);
    p->AddProp("d", "the help text", d, "um", "%g");
    // The last argument makes this one row read-only, and Execute(false) must not lift that.
    p->AddProp("z", "", z, "", "%g", 1, true);
    p->Execute(false);
    wxPropEditor* grid = p->GetGrid();
    EXPECT_EQ(grid->GetRowTooltip(p->GetRow(1)), "the help text");
    EXPECT_EQ(grid->GetRowTooltip(p->GetRow(2)), "");
    EXPECT_TRUE(grid->IsReadOnly(p->GetRow(2)));
    int name, value, units;
    p->GetSettledWidths(&name, &value, &units);
    p->SetSize(800, 300);
    EXPECT_EQ(grid->GetSize(), p->GetClientSize());
    int gn, gv, gu;
    grid->GetColumnWidths(&gn, &gv, &gu);
    EXPECT_EQ(gn, name);
    EXPECT_EQ(gu, units);
    // With a client width of 800, a name column of 110 and a units column of 50, the value column
    // would get 640.
    EXPECT_EQ(gv, p->GetClientSize().GetWidth() - name - units);
    // Narrower than the columns: the value column keeps its settled width.
    p->SetSize(200, 300);
    grid->GetColumnWidths(&gn, &gv, &gu);
    EXPECT_EQ(gv, value);
    // The read-only complex row's control cannot run the editor.
    p->SetSelection(2);
    ASSERT_NE(grid->GetEditorControl(), nullptr);
    EXPECT_FALSE(grid->GetEditorControl()->IsEnabled());
}

// Counts the events it is sent, whatever they contain, so a test can tell how often the panel
// raised one.
class CountingListener : public zrEventListener {
public:
    void OnEvent(zrEvent&, int) override { ++events; }
    int events = 0;
};

TEST_F(PanelTest, ADestroyedEventSourceIsForgotten)
{
    PropertyEditorPnl* p = Make(true);
    auto* source = new zrEventSource;
    CountingListener counter;
    // Registered on the source and not on the panel: the event has to travel from setDirty through
    // the panel's source to get here.
    counter.ListenTo(*source, ZREVT_PROPCHANGED, 0);
    p->setEventSource(source);
    p->setDirty(true);
    EXPECT_EQ(counter.events, 1);
    // The test owns the source and deletes it while the panel still refers to it. The panel has to
    // drop its pointer by itself, since nothing here calls setEventSource(nullptr).
    delete source;
    EXPECT_EQ(p->getEventSource(), nullptr);
    p->setDirty(true);  // raises nothing, touches nothing freed
    EXPECT_TRUE(p->getDirty());
}

// ---------------------------------------------------------------- dialog

class DialogTest : public PanelTest {};

TEST_F(DialogTest, ClosingWithAnOpenEditorKeepsTheTypedValue)
{
    double d = 1.0 / 3.0;
    int i = 4;
    zrPropertyEditor dlg(frame, "values");
    dlg.AddProp("d", nullptr, d, "um", "%g");
    dlg.AddProp("i", nullptr, i, "");
    bool changed = false;
    // The first callable runs the dialog and blocks in Execute; the second is handed the dialog
    // while it is modal and has to end it.
    testgui::RunAnswered(
        [&] {
            changed = dlg.Execute();
            return 0;
        },
        [&](wxDialog* m) {
            PropertyEditorPnl* p = dlg.GetPanel();
            p->SetSelection(2);
            // The editor is opened and filled but Return is never sent, so the value can reach the
            // variable only if closing commits the open editor.
            ASSERT_TRUE(p->GetGrid()->StartEdit());
            dynamic_cast<wxTextCtrl*>(p->GetGrid()->GetEditorControl())->SetValue("17");
            m->Close();
        });
    EXPECT_TRUE(changed);
    EXPECT_EQ(i, 17);
    EXPECT_EQ(d, 1.0 / 3.0);  // shown as 0.333333, never rounded
}

// An editor opened on 1/3 holds the rounded text 0.333333. Closing must not write that back or
// report a change, so each case also checks the variable's exact value.
TEST_F(DialogTest, ExecuteTellsWhetherAVariableChangedAndReadOnlyRunsChangeNothing)
{
    struct Case {
        const char* name;
        bool readOnly;
        std::function<void(zrPropertyEditor&)> act;
        bool expect;
        double value;
    };
    const Case cases[] = {
        {"opened and closed", false, [](zrPropertyEditor&) {}, false, 1.0 / 3.0},
        {"editor opened, nothing typed", false,
         [](zrPropertyEditor& dlg) {
             dlg.GetPanel()->SetSelection(1);
             dlg.GetPanel()->GetGrid()->StartEdit();
         },
         false, 1.0 / 3.0},
        {"typed", false,
         [](zrPropertyEditor& dlg) {
             dlg.GetPanel()->SetSelection(1);
             dlg.GetPanel()->GetGrid()->StartEdit();
             dynamic_cast<wxTextCtrl*>(dlg.GetPanel()->GetGrid()->GetEditorControl())->SetValue("2");
         },
         true, 2.0},
        {"read-only", true,
         [](zrPropertyEditor& dlg) {
             dlg.GetPanel()->SetSelection(1);
             dlg.GetPanel()->GetGrid()->StartEdit();
             // The row may have no text control when it is read-only, hence the test for null. If
             // there is one, the text put into it must not reach the variable.
             if (auto* t = dynamic_cast<wxTextCtrl*>(dlg.GetPanel()->GetGrid()->GetEditorControl())) t->SetValue("2");
         },
         false, 1.0 / 3.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double d = 1.0 / 3.0;
        zrPropertyEditor dlg(frame, "values");
        dlg.AddProp("d", nullptr, d, "", "%g");
        // Starts as true, so the cases that expect false show that Execute really returned it.
        bool changed = true;
        testgui::RunAnswered(
            [&] {
                changed = dlg.Execute(k.readOnly);
                return 0;
            },
            [&](wxDialog* m) {
                k.act(dlg);
                m->Close();
            });
        EXPECT_EQ(changed, k.expect);
        EXPECT_EQ(d, k.value);
    }
}

TEST_F(DialogTest, EscapeWithoutSelectionClosesAndTheDialogIsCentredOnItsParent)
{
    int i = 1;
    zrPropertyEditor dlg(frame, "centred");
    dlg.AddProp("i", nullptr, i, "");
    wxRect parentRect, dialogRect;
    // The 5 comes back only if Execute returned after the Escape key, which proves that the dialog
    // closed.
    const int code = testgui::RunAnswered(
        [&] {
            dlg.Execute();
            return 5;
        },
        [&](wxDialog* m) {
            // About a tenth of a second of event handling, giving the window system time to place
            // both windows before they are measured.
            for (int k = 0; k < 10; ++k) {
                wxYield();
                wxMilliSleep(10);
            }
            parentRect = frame->GetScreenRect();
            dialogRect = m->GetScreenRect();
            wxPropEditor* grid = dlg.GetPanel()->GetGrid();
            // With a row selected, Escape would only unselect it; the dialog closes on Escape when
            // nothing is selected.
            grid->UnsetSelection();
            Key(grid, WXK_ESCAPE);
        });
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(dlg.IsModal());
    const wxPoint pc(parentRect.x + parentRect.width / 2, parentRect.y + parentRect.height / 2);
    const wxPoint dc(dialogRect.x + dialogRect.width / 2, dialogRect.y + dialogRect.height / 2);
    // Halving the sizes in whole numbers can shift a centre by a pixel, so a difference of up to 2
    // is accepted.
    EXPECT_LE(std::abs(pc.x - dc.x), 2) << pc.x << " " << dc.x;
    EXPECT_LE(std::abs(pc.y - dc.y), 2) << pc.y << " " << dc.y;
}

TEST_F(DialogTest, ADialogGivenAPositionOpensThereOnTheScreen)
{
    struct Case {
        wxPoint at, expect;
    };
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // The first position lies on the screen and is kept. The second starts 500 pixels to the left
    // of it, so x is moved to the edge of the client area while y stays 100.
    const Case cases[] = {{wxPoint(300, 200), wxPoint(300, 200)}, {wxPoint(-500, 100), wxPoint(screen.x, 100)}};
    for (const Case& k : cases) {
        int i = 1;
        zrPropertyEditor dlg(frame, "placed", k.at);
        dlg.AddProp("i", nullptr, i, "");
        wxPoint seen;
        testgui::RunAnswered(
            [&] {
                dlg.Execute();
                return 0;
            },
            [&](wxDialog* m) {
                for (int n = 0; n < 10; ++n) {
                    wxYield();
                    wxMilliSleep(10);
                }
                // Taken while the dialog is still open and after the waiting loop, so that it is
                // the settled position.
                seen = m->GetPosition();
                m->Close();
            });
        EXPECT_EQ(seen, k.expect);
    }
}

// A derived dialog takes part in filling the rows.
class CountingDialog : public zrPropertyEditor {
public:
    explicit CountingDialog(wxWindow* parent) : zrPropertyEditor(parent, "derived") {}
    // Counts the call and then passes it on. Without the call to the base class the rows would
    // stay unfilled and the shown text below would not be "3".
    void SetData() override
    {
        ++fills;
        zrPropertyEditor::SetData();
    }
    int fills = 0;
};

TEST_F(DialogTest, ADerivedDialogsFillIsCalledByExecute)
{
    int i = 3;
    CountingDialog dlg(frame);
    dlg.AddProp("i", nullptr, i, "");
    wxString shown;
    testgui::RunAnswered(
        [&] {
            dlg.Execute();
            return 0;
        },
        [&](wxDialog* m) {
            PropertyEditorPnl* p = dlg.GetPanel();
            shown = p->GetGrid()->GetRowValue(p->GetRow(1)).MakeString();
            m->Close();
        });
    // Exactly one fill per run: a second one would show here.
    EXPECT_EQ(dlg.fills, 1);
    EXPECT_EQ(shown, "3");
}

// ---------------------------------------------------------------- end to end

// The list dialog of a pop-up row: a list of texts.
class NamesDialog : public zrListPropEditorBase {
public:
    // Keeps a reference to the caller's vector, so each edit takes effect there at once and the
    // vector must outlive the dialog.
    NamesDialog(wxWindow* parent, PopEditor* e, std::vector<std::string>& l)
        : zrListPropEditorBase(parent, "names", e), list(l)
    {}
    wxString getListLine(int n) override { return wxString::FromUTF8(list[size_t(n - 1)].c_str()); }
    int getCount() override { return int(list.size()); }
    // Inserts in front of line n: at n = 1 the new text becomes the first entry.
    void newItem(int n) override { list.insert(list.begin() + (n - 1), "added"); }
    void cutItem(int n) override { list.erase(list.begin() + (n - 1)); }
    void copyItem(int) override {}
    void pasteItem(int) override {}
    void editItem(int) override {}
    std::vector<std::string>& list;
};

class NamesPopEditor : public zrHomoListPopEditor {
public:
    explicit NamesPopEditor(wxWindow* p) : zrHomoListPopEditor(p, "names") {}
    bool Edit(bool) override
    {
        // The property is held as an untyped pointer, so this cast must match the vector type that
        // was passed to AddProp.
        auto& list = *static_cast<std::vector<std::string>*>(prop);
        // The dialog changes the list in place, so a copy is needed to tell afterwards whether
        // anything changed.
        const std::vector<std::string> before = list;
        auto* d = new NamesDialog(parent, this, list);
        d->DoExecute();
        return list != before;
    }
    wxString GetValueString() override
    {
        return wxString::Format("%d names", int(static_cast<std::vector<std::string>*>(prop)->size()));
    }
};

// Answers a file selection at once with a fixed path and ignores its arguments, so no system
// dialog opens that the test could not operate.
wxString ChosenFile(const wxString&, const wxString&, const wxString&, const wxString&, const wxString&, int, wxWindow*)
{
    return "/projects/guide/chosen.dat";
}

// Writes a fixed colour into the caller's data and returns true, as when the user confirms a
// choice.
bool ChosenColour(wxWindow*, wxColourData& data, const wxString&, const wxPoint&)
{
    data.SetColour(wxColour(12, 34, 56));
    return true;
}

TEST_F(DialogTest, EveryKindIsEditedEndToEndAndTheDialogIsNotBlank)
{
    // Checked before the two selector functions are replaced, so a failure that ends the test here
    // leaves them untouched.
    ASSERT_TRUE(zrLoadResourceChapter("wxZruCommonWxr", "WXRDATA", nullptr, zrCoreModule()));
    zrFileSelectorFn oldFiles = zrSetFileSelectorSeam(ChosenFile);
    zrColourDataDialogFn oldColours = zrSetColourDataDialogSeam(ChosenColour);
    // Declared ahead of the parameters that are given it below, so it is destroyed after them.
    zrNameSpace space;
    zrNamedVariable* w = new zrNamedVariable(&space);
    w->SetName("w");
    // With w at 3, the expression "2*w" entered later must evaluate to 6.
    w->SetValue(C(3, 0));

    float f = 1.5f;
    double d = 1.0 / 3.0;
    C z(3, 4);
    int i = 7, mode = 20;
    // Values matching the labels "ten;twenty;thirty" by position, so the variable holds 10, 20 or
    // 30 and never the index.
    int modes[] = {10, 20, 30};
    bool flag = false;
    ZRString text("old text");
    char buffer[12] = "buffer";
    char letter = 'a';
    ZRString path("/old/path.dat");
    wxColour colour(*wxRED), custom(*wxBLUE);
    zrColourData defaults(wxColour(0, 128, 0));
    zrShading shading = static_cast<zrShading>(2);
    std::vector<std::string> names{"first"};
    zrParameter<int> pi(1);
    zrParameter<float> pf(0.5f);
    zrParameter<double> pd(1.0);
    zrParameter<C> pc(C(0, 1));

    zrPropertyEditor dlg(frame, "every kind");
    // Rows are numbered from 1 in the order they are added. The numbers used in the answer below,
    // 1 to 18, depend on this order, so a row inserted here shifts all those after it.
    dlg.AddProp("float", "a float", f, "um", "%g");
    dlg.AddProp("double", "a double", d, "um", "%g");
    dlg.AddProp("complex", "a complex number", z, "", "%g", 1);
    dlg.AddProp("int", "an int", i, "");
    dlg.AddProp("choice", "a choice", mode, "ten;twenty;thirty", modes);
    dlg.AddProp("bool", "a flag", flag);
    dlg.AddProp("text", "a text", text, "");
    dlg.AddProp("buffer", "a buffer", buffer, int(sizeof buffer));
    dlg.AddCharProp("letter", "a letter", letter);
    dlg.AddFileProp("file", "a file", path, "Data files (*.dat)|*.dat", "dat", 0);
    dlg.AddProp("colour", "a colour", colour, static_cast<const wxColourData*>(nullptr));
    dlg.AddColourProp("custom", "a custom colour", custom, &defaults);
    dlg.AddShadingProp("shading", "a shading", shading);
    dlg.AddProp("names", "a list", static_cast<void*>(&names), new NamesPopEditor(frame), "");
    dlg.AddProp("p int", nullptr, pi, "", &space);
    dlg.AddProp("p float", nullptr, pf, "", &space);
    dlg.AddProp("p double", nullptr, pd, "um", &space);
    dlg.AddProp("p complex", nullptr, pc, "", &space);

    // Starts as "none", so the check at the end notices if the shading dialog was never answered.
    zrShading picked = zrShadingNone;
    wxPoint complexAt, complexRowAt;
    std::set<unsigned> colours;
    std::string shotFile = std::string(ZR_BINARY_DIR) + "/property_dialog_screenshot.png";
    bool changed = false;
    testgui::RunAnswered(
        [&] {
            changed = dlg.Execute();
            return 0;
        },
        [&](wxDialog* m) {
            PropertyEditorPnl* p = dlg.GetPanel();
            wxPropEditor* grid = p->GetGrid();
            auto row = [&](int n) { return p->GetRow(n); };
            // Clicks the row to open its editor, replaces the text and commits it with Return. A
            // failed ASSERT leaves only this lambda, so the remaining rows are still tried.
            auto type = [&](int n, const char* t) {
                ClickRow(grid, row(n));
                auto* edit = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
                ASSERT_NE(edit, nullptr) << n;
                edit->SetValue(wxString::FromUTF8(t));
                Key(edit, WXK_RETURN);
            };
            // Here k is the zero-based position in the choice list, unlike the row number n, which
            // starts at 1.
            auto choose = [&](int n, int k) {
                ClickRow(grid, row(n));
                auto* c = dynamic_cast<zrChoice*>(grid->GetEditorControl());
                ASSERT_NE(c, nullptr) << n;
                c->SetSelection(k);
                Key(c, WXK_RETURN);
            };
            auto pop = [&](int n, std::function<void(wxDialog*)> answer) {
                ClickRow(grid, row(n));
                wxControl* c = grid->GetEditorControl();
                ASSERT_NE(dynamic_cast<wxPropCellCustomControl*>(c), nullptr) << n;
                // Queued before the release is sent, because the release opens a modal dialog and
                // does not return until that is closed. Rows whose selector function replies
                // directly pass no answer.
                if (answer) AnswerNext(answer);
                wxMouseEvent up(wxEVT_LEFT_UP);
                up.SetEventObject(c);
                c->GetEventHandler()->ProcessEvent(up);
                Key(c, WXK_RETURN);
            };
            type(1, "2.25");
            type(2, "-0.125");
            pop(3, [&](wxDialog* e) {
                // Both positions are taken while the editor is open. It is expected 8 pixels right
                // of and below the row's top left corner, in screen coordinates.
                complexAt = e->GetPosition();
                complexRowAt = grid->ClientToScreen(grid->GetRowRect(row(3)).GetTopLeft()) + wxPoint(8, 8);
                dynamic_cast<wxTextCtrl*>(e->FindWindow("IDC_VAL1"))->SetValue("1.5");
                dynamic_cast<wxTextCtrl*>(e->FindWindow("IDC_VAL2"))->SetValue("-2");
                testgui::ClickButton(e->FindWindow("IDC_OK"));
            });
            type(4, "-12");
            // Position 2 is "thirty", which stores modes[2] = 30.
            choose(5, 2);
            choose(6, 0);  // "True"
            type(7, "new text");
            // Sixteen characters for a buffer of 12 bytes: the first 11 are kept, "0123456789a",
            // and the last byte holds the terminating zero.
            type(8, "0123456789abcdef");
            type(9, "Q");
            pop(10, nullptr);
            pop(11, nullptr);
            pop(12, [](wxDialog* e) {
                // Picks the default swatch, which must yield the green of the defaults passed to
                // AddColourProp and not the original blue.
                dynamic_cast<zrColourDialog*>(e)->SetSelectedSwatch(zrColourDialog::DefaultIndex);
                testgui::ClickButton(e->FindWindow(wxID_OK));
            });
            pop(13, [&](wxDialog* e) {
                auto* s = dynamic_cast<zrShadingDialog*>(e);
                s->SetSelectedSwatch(12);
                // The dialog itself tells which shading swatch 12 means, so the test does not
                // depend on the order of the swatches.
                picked = s->GetShading();
                testgui::ClickButton(e->FindWindow(wxID_OK));
            });
            pop(14, [](wxDialog* e) {
                // The new entry ends up before the existing one, giving "added", "first".
                testgui::ClickButton(e->FindWindow("IDC_NEW"));
                testgui::ClickButton(e->FindWindow("IDOK"));
            });
            type(15, "42");
            type(16, "0.75");
            type(17, "2*w");
            type(18, "(1, -1)");

            // Has to come before the Escape keys, while the dialog is still on the screen.
            colours = testgui::ScreenColours(m->GetScreenRect(), shotFile);
            // Escape unselects, a second Escape closes.
            Key(grid, WXK_ESCAPE);
            Key(grid, WXK_ESCAPE);
        });
    // Put back as soon as the dialog is done, so that later tests get the previous functions.
    zrSetFileSelectorSeam(oldFiles);
    zrSetColourDataDialogSeam(oldColours);

    EXPECT_TRUE(changed);
    // The typed fractions, 2.25, -0.125 and 0.75, are exact in binary, so plain equality holds
    // even for float.
    EXPECT_EQ(f, 2.25f);
    EXPECT_EQ(d, -0.125);
    EXPECT_EQ(z, C(1.5, -2));
    EXPECT_EQ(complexAt, complexRowAt);  // the editor opens at the row
    EXPECT_EQ(i, -12);
    EXPECT_EQ(mode, 30);
    EXPECT_TRUE(flag);
    EXPECT_EQ(Z(text), "new text");
    EXPECT_STREQ(buffer, "0123456789a");
    EXPECT_EQ(letter, 'Q');
    EXPECT_EQ(Z(path), "/projects/guide/chosen.dat");
    EXPECT_EQ(colour, wxColour(12, 34, 56));
    EXPECT_EQ(custom, wxColour(0, 128, 0));
    EXPECT_NE(picked, zrShadingNone);
    EXPECT_EQ(shading, picked);
    EXPECT_EQ(names, (std::vector<std::string>{"added", "first"}));
    EXPECT_EQ(pi.GetValue(), 42);
    EXPECT_EQ(pf.GetValue(), 0.75f);
    // The parameter keeps the expression as typed along with its value, so both are checked.
    EXPECT_EQ(Z(pd.GetExpression()), "2*w");
    EXPECT_EQ(pd.GetValue(), 6.0);
    EXPECT_EQ(pc.GetValue(), C(1, -1));
    // A blank window would show only a handful of colours; text, swatches and row lines bring in
    // more.
    EXPECT_GT(colours.size(), 8u) << "the dialog shows almost nothing: " << shotFile;
}

}  // namespace
