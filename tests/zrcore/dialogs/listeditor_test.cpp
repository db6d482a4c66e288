// The list editors: the typed list editor on a resource dialog (its list
// lines, type panels and New, Cut, Copy, Paste, Delete, OK), the list dialog
// of pop-up editors, and the editor of like elements beside a property
// panel (its geometry, selection and element operations).  Dialogs run
// modally and are answered by posted events as a user would.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sashwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrhomolisteditor.h"
#include "zrcore/dialogs/zrlisteditor.h"
#include "zrcore/dialogs/zrpopeditor.h"

namespace {

// Equality covers all three fields, so comparing whole lists also catches a note that was lost or
// attached to the wrong element.
struct Elt {
    std::string type, value, note;
    bool operator==(const Elt& o) const { return type == o.type && value == o.value && note == o.note; }
};

// GoogleTest finds this by argument-dependent lookup and prints a failing element as, for example,
// A:a1/n1 instead of raw bytes.
void PrintTo(const Elt& e, std::ostream* os) { *os << e.type << ":" << e.value << "/" << e.note; }

std::string S(const ZRString& z) { return std::string(z.Chars(), z.Length()); }

// A typed list over the test's own vector: types "A" (panel PA), "B" (panel
// PB) and "" (panel PC, shown for every element), as an editor of the main
// program binds its panels.
class TestListEditor : public ListEditorDlg {
public:
    // The vector is held by reference, so the dialog edits the caller's list directly and the list
    // must outlive it. PA and PB both connect to value and share one placeholder, which works
    // because at most one of them is shown at a time; PC has its own field and place and can stand
    // beside either.
    TestListEditor(std::vector<Elt>& l, int aStyle) : ListEditorDlg(testgui::Parent(), "IDD_LISTTEST", aStyle), list(l)
    {
        pa = new DPanel(this, "IDD_PA", 0);
        pb = new DPanel(this, "IDD_PB", 0);
        pc = new DPanel(this, "IDD_PC", 0);
        pa->DConnect(value, "txtA");
        pb->DConnect(value, "txtB");
        pc->DConnect(note, "txtC");
        DConnectType(pa, "IDC_PLACE_AB", "A");
        DConnectType(pb, "IDC_PLACE_AB", "B");
        DConnectType(pc, "IDC_PLACE_C", "");
    }
    // Answers from the fields filled by the last OnLoadElt, not from the vector, so the element in
    // question must have been loaded first.
    void OnGetSelectionType(ZRString& t) override { t = loadedType; }
    // Builds the list line from the loaded type and the bound value: type A with value a1 gives
    // "A:a1".
    void OnGetSelectionString(ZRString& t) override
    {
        t = loadedType;
        t += ":";
        t += value;
    }
    bool OnDeleteElt(int i) override
    {
        // Positions are one-based. With three elements the empty line is position 4, which is
        // refused here before the iterator arithmetic can run past the end.
        if (i < 1 || i > int(list.size())) return false;
        list.erase(list.begin() + (i - 1));
        return true;
    }
    // Inserts in front of element i. Position count + 1 appends: with three elements, i = 4 gives
    // begin() + 3, which is end().
    void OnInsertElt(int i, const ZRString& t) override { list.insert(list.begin() + (i - 1), Elt{S(t), "new", ""}); }
    void OnLoadElt(int i) override
    {
        const Elt& e = list[size_t(i - 1)];
        loadedType = ZRString(e.type.c_str());
        value = ZRString(e.value.c_str());
        note = ZRString(e.note.c_str());
    }
    void OnStoreElt(int i) override
    {
        // A refused store leaves the element untouched and reports only through the error object,
        // as the function has no return value. Tests switch failStore on to see how each command
        // reacts.
        if (failStore) {
            zrerr().set("element %d cannot be stored\n", i);
            return;
        }
        Elt& e = list[size_t(i - 1)];
        e.value = S(value);
        e.note = S(note);
    }
    // Copies the stored element, not the bound fields. Text still sitting in a panel reaches the
    // clipboard only if OnStoreElt ran before this.
    void OnCopyElt(int i) override { clip = list[size_t(i - 1)]; }
    void OnPasteElt(int i) override { list.insert(list.begin() + (i - 1), clip); }
    int OnGetNoOfElts() override { return int(list.size()); }

    std::vector<Elt>& list;
    Elt clip;
    ZRString value, note, loadedType;
    bool failStore = false;
    DPanel *pa, *pb, *pc;
};

// Looks the list up by its window name and yields null when the control is absent or of another
// class.
wxListBox* List(wxWindow* d) { return wxDynamicCast(d->FindWindow("IDC_DATALIST"), wxListBox); }

// The trailing empty line is included as "", so a growable list of three elements gives four
// entries.
std::vector<std::string> Lines(wxListBox* lb)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < lb->GetCount(); ++i) out.push_back(std::string(lb->GetString(i).utf8_str()));
    return out;
}

// Passing the wxListBox pointer selects the overload above as the closer match, so this does not
// call itself.
std::vector<std::string> Lines(wxWindow* d) { return Lines(List(d)); }

// A click on a line: the control selects it and reports the selection.
void SelectLine(wxWindow* d, int line)
{
    wxListBox* lb = List(d);
    lb->SetSelection(line);
    wxCommandEvent e(wxEVT_LISTBOX, lb->GetId());
    e.SetEventObject(lb);
    e.SetInt(line);
    lb->GetEventHandler()->ProcessEvent(e);
}

void Press(wxWindow* d, const char* name) { testgui::ClickButton(d->FindWindow(name)); }

void Type(wxWindow* panel, const char* name, const char* text)
{
    // ChangeValue sets the text without sending a text event, so the new text stays in the control
    // until the editor transfers it to the bound field.
    wxDynamicCast(panel->FindWindow(name), wxTextCtrl)->ChangeValue(wxString::FromUTF8(text));
}

std::string Label(wxWindow* d, const char* name)
{
    return std::string(wxDynamicCast(d->FindWindow(name), wxStaticText)->GetLabel().utf8_str());
}

// Neighbouring elements differ in type, so moving the selection by one line must also switch
// panels. Each call builds a fresh list, which lets a test compare its edited list with the
// untouched original.
std::vector<Elt> Three() { return {{"A", "a1", "n1"}, {"B", "b2", "n2"}, {"A", "a3", "n3"}}; }

int shownErrors = 0;
std::string lastError;
// Replaces the error display while a test runs. Counting the calls lets tests tell an error shown
// once from one shown twice; a null text is kept as an empty string.
void CountError(const char* text)
{
    ++shownErrors;
    lastError = text ? text : "";
}

class ListEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testgui::Reset();
        zrerr().reset();
        shownErrors = 0;
        // The hook is global, so the previous one is saved here and put back in TearDown;
        // otherwise later tests would report into these counters.
        oldHook = _errorDisplayHook;
        _errorDisplayHook = CountError;
    }
    void TearDown() override
    {
        _errorDisplayHook = oldHook;
        zrerr().reset();
        // Carries out the window deletions this test left pending, so that they do not run in the
        // middle of the next test.
        testgui::Pump();
    }
    // Runs a list editor over list modally with answer; the window goes at
    // the next idle time, after the caller has read what it needs.
    int Run(std::vector<Elt>& list, int style, std::function<void(TestListEditor*)> answer,
            std::function<void(TestListEditor*)> prepare = nullptr)
    {
        // The editor is created before the modal loop starts, so prepare can change it before it
        // is executed. The answer receives the typed editor through the capture rather than the
        // plain dialog pointer. The result is that of DoExecute, which the tests expect to be 1
        // after OK.
        auto* ed = new TestListEditor(list, style);
        if (prepare) prepare(ed);
        return testgui::RunAnswered([ed] { return ed->DoExecute(); }, [ed, answer](wxDialog*) { answer(ed); });
    }
    zrErrorDisplayHook oldHook = nullptr;
};

TEST_F(ListEditorTest, ThreeElementsShowFourLinesAndTheEmptyLineHidesTheTypePanels)
{
    std::vector<Elt> list = Three();
    std::vector<std::string> lines, after;
    // The flags start with the opposite of the expected outcome, so the checks after Run also fail
    // if the answer was never called.
    bool anyShownOnEmpty = true, paShownAfterNew = false;
    Run(list, 0, [&](TestListEditor* ed) {
        lines = Lines(ed);
        EXPECT_EQ(ed->GetListSelection(), 1u);
        EXPECT_TRUE(ed->pa->IsShown());
        SelectLine(ed, 3);  // the empty line
        // Selecting the empty line reports count + 1, here 4, which is the position where New will
        // insert.
        EXPECT_EQ(ed->GetListSelection(), 4u);
        anyShownOnEmpty = ed->pa->IsShown() || ed->pb->IsShown() || ed->pc->IsShown();
        Press(ed, "IDC_NEW");  // new type index 0: "A"
        EXPECT_EQ(ed->GetListSelection(), 4u);
        EXPECT_EQ(List(ed)->GetSelection(), 3);
        paShownAfterNew = ed->pa->IsShown() && ed->pc->IsShown() && !ed->pb->IsShown();
        EXPECT_EQ(Label(ed, "IDC_TYPESTRING"), "A");
        after = Lines(ed);
        // The type of the next element is picked in the new-type choice.
        auto* types = wxDynamicCast(ed->FindWindow("IDC_NEWTYPE"), zrChoice);
        ASSERT_NE(types, nullptr);
        // Three panels are connected but only A and B are offered: the "" type marks a panel for
        // all elements and is not something to create.
        ASSERT_EQ(types->GetCount(), 2u);
        EXPECT_EQ(types->GetString(1), "B");
        types->SetSelection(1);
        SelectLine(ed, 4);
        Press(ed, "IDC_NEW");
        EXPECT_TRUE(ed->pb->IsShown());
        EXPECT_FALSE(ed->pa->IsShown());
        Press(ed, "IDCANCEL");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"A:a1", "B:b2", "A:a3", ""}));
    EXPECT_FALSE(anyShownOnEmpty);
    EXPECT_TRUE(paShownAfterNew);
    EXPECT_EQ(after, (std::vector<std::string>{"A:a1", "B:b2", "A:a3", "A:new", ""}));
    // Cancel ends the dialog without taking anything back: both new elements are already in the
    // caller's vector.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3], (Elt{"A", "new", ""}));
    EXPECT_EQ(list[4], (Elt{"B", "new", ""}));
}

TEST_F(ListEditorTest, CutSelectsTheNextElementAndPasteOnTheEmptyLineAppendsIt)
{
    std::vector<Elt> list = Three();
    std::vector<std::string> afterCut, afterPaste;
    std::string shownAfterCut;
    Run(list, 0, [&](TestListEditor* ed) {
        Press(ed, "IDC_PASTE");  // nothing copied yet: nothing happens
        EXPECT_EQ(ed->list.size(), 3u);
        SelectLine(ed, 1);
        Press(ed, "IDC_CUT");
        afterCut = Lines(ed);
        // Cutting element 2 of 3 moves the former element 3 up, and the selection stays at
        // position 2.
        EXPECT_EQ(ed->GetListSelection(), 2u);
        EXPECT_TRUE(ed->IsClipboardFull());
        shownAfterCut = std::string(wxDynamicCast(ed->pa->FindWindow("txtA"), wxTextCtrl)->GetValue().utf8_str());
        SelectLine(ed, 2);  // the empty line
        Press(ed, "IDC_PASTE");
        afterPaste = Lines(ed);
        EXPECT_EQ(ed->GetListSelection(), 3u);
        Press(ed, "IDCANCEL");
    });
    EXPECT_EQ(afterCut, (std::vector<std::string>{"A:a1", "A:a3", ""}));
    EXPECT_EQ(shownAfterCut, "a3");  // the former element 3 is element 2 and under edit
    EXPECT_EQ(afterPaste, (std::vector<std::string>{"A:a1", "A:a3", "B:b2", ""}));
    // The notes are compared as well, which shows that the cut element came back whole and that
    // loading its neighbour did not overwrite any stored field.
    EXPECT_EQ(list, (std::vector<Elt>{{"A", "a1", "n1"}, {"A", "a3", "n3"}, {"B", "b2", "n2"}}));
}

TEST_F(ListEditorTest, DeleteSelectsTheNewLastElementAndDeletingTheOnlyOneHidesEveryPanel)
{
    std::vector<Elt> list = Three();
    bool anyShown = true;
    Run(list, 0, [&](TestListEditor* ed) {
        SelectLine(ed, 2);
        Press(ed, "IDC_DELETE");
        // There is no element 3 any more, so the selection falls back to the new last one, element
        // 2.
        EXPECT_EQ(ed->GetListSelection(), 2u);
        EXPECT_EQ(Lines(ed), (std::vector<std::string>{"A:a1", "B:b2", ""}));
        EXPECT_TRUE(ed->pb->IsShown());
        // These two presses remove element 2 and then element 1, each time acting on the element
        // selected by the deletion before.
        Press(ed, "IDC_DELETE");
        Press(ed, "IDC_DELETE");
        // Position 0 stands for no selection. The empty line is still in the box, but it is not
        // selected after the last element goes.
        EXPECT_EQ(ed->GetListSelection(), 0u);
        EXPECT_EQ(Lines(ed), (std::vector<std::string>{""}));
        anyShown = ed->pa->IsShown() || ed->pb->IsShown() || ed->pc->IsShown();
        Press(ed, "IDC_DELETE");  // nothing selected, nothing left
        Press(ed, "IDCANCEL");
    });
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(anyShown);
}

TEST_F(ListEditorTest, AFixedLengthListHasNoEmptyLineAndNewCutDeleteDoNothing)
{
    std::vector<Elt> list = Three();
    std::vector<std::string> lines;
    Run(list, LISTEDITOR_FIXED_LENGTH, [&](TestListEditor* ed) {
        lines = Lines(ed);
        SelectLine(ed, 1);
        for (const char* b : {"IDC_NEW", "IDC_CUT", "IDC_DELETE"}) Press(ed, b);
        EXPECT_EQ(Lines(ed), lines);
        // An empty clipboard shows that Cut was refused as a whole and did not copy the element
        // before declining to remove it.
        EXPECT_FALSE(ed->IsClipboardFull());
        Press(ed, "IDC_COPY");  // copying still works
        EXPECT_TRUE(ed->IsClipboardFull());
        Press(ed, "IDCANCEL");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"A:a1", "B:b2", "A:a3"}));
    // Copy changed only the clipboard, so the elements must equal a freshly built list.
    EXPECT_EQ(list, Three());
}

TEST_F(ListEditorTest, TheSelectedTypesPanelAndTheUntypedPanelAreShownTheOthersHidden)
{
    std::vector<Elt> list = Three();
    // Each flag starts as the reverse of what is expected, so a dialog that was never answered
    // cannot pass.
    bool pa = true, pb = false, pc = false;
    wxPoint placeAB, pbAt;
    Run(list, 0, [&](TestListEditor* ed) {
        SelectLine(ed, 1);
        pa = ed->pa->IsShown();
        pb = ed->pb->IsShown();
        pc = ed->pc->IsShown();
        EXPECT_EQ(Label(ed, "IDC_TYPESTRING"), "B");
        // The placeholder is hidden but keeps its position, which makes it usable as the reference
        // for where the panel has to stand.
        placeAB = ed->FindWindow("IDC_PLACE_AB")->GetPosition();
        EXPECT_FALSE(ed->FindWindow("IDC_PLACE_AB")->IsShown());
        pbAt = ed->pb->GetPosition();
        Press(ed, "IDCANCEL");
    });
    EXPECT_FALSE(pa);
    EXPECT_TRUE(pb);
    EXPECT_TRUE(pc);
    EXPECT_EQ(pbAt, placeAB);  // the panel stands where its placeholder stood
}

// Edits in the type panels reach the element when another line is
// selected and at OK; Cancel does not undo what was stored before.
TEST_F(ListEditorTest, PanelEditsAreStoredOnSelectionAndOk)
{
    std::vector<Elt> list = Three();
    int code = 0;
    code = Run(list, 0, [&](TestListEditor* ed) {
        Type(ed->pa, "txtA", "edited");
        Type(ed->pc, "txtC", "note 1");
        SelectLine(ed, 1);
        EXPECT_EQ(Lines(ed)[0], "A:edited");
        // No other line is selected after this edit, so only OK can carry it into the element.
        Type(ed->pb, "txtB", "b edited");
        Press(ed, "IDOK");
    });
    EXPECT_EQ(code, 1);
    // Element 3 was never shown and must come through unchanged.
    EXPECT_EQ(list, (std::vector<Elt>{{"A", "edited", "note 1"}, {"B", "b edited", "n2"}, {"A", "a3", "n3"}}));
}

TEST_F(ListEditorTest, OkWhileTheElementCannotBeStoredKeepsTheDialogOpenAndShowsTheError)
{
    std::vector<Elt> list = Three();
    bool stillOpen = false;
    int errorsSeen = 0;
    std::string error;
    const int code = Run(list, 0, [&](TestListEditor* ed) {
        // The first OK has to fail in OnStoreElt, show the message once, clear the error object
        // and leave the dialog modal. The values are recorded here because the second OK, with
        // storing allowed again, closes the dialog with code 1.
        ed->failStore = true;
        Press(ed, "IDOK");
        stillOpen = ed->IsModal();
        errorsSeen = shownErrors;
        error = lastError;
        EXPECT_FALSE(zrerr());
        ed->failStore = false;
        Press(ed, "IDOK");
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(errorsSeen, 1);
    EXPECT_NE(error.find("element 1 cannot be stored"), std::string::npos) << error;
    EXPECT_EQ(code, 1);
}

// What was typed for the element shown is stored before New, Copy, Cut and
// Paste load other values over it; the copy and the cut element carry it.
TEST_F(ListEditorTest, TypedValuesAreStoredBeforeNewCopyCutAndPaste)
{
    const Elt typed{"A", "typed", "typed note"};
    struct Case {
        const char* name;
        const char* button;
        std::vector<Elt> expect;
    };
    // In each case the clipboard holds a3 and element 1 has unsaved text. New puts a fresh element
    // in front of the typed one, and Paste puts a3 there. Copy leaves three elements and the later
    // paste appends the typed one as the fourth. Cut leaves b2 and a3, and the paste brings the
    // typed one back as the third.
    const Case cases[] = {
        {"new", "IDC_NEW", {{"A", "new", ""}, typed, {"B", "b2", "n2"}, {"A", "a3", "n3"}}},
        {"copy", "IDC_COPY", {typed, {"B", "b2", "n2"}, {"A", "a3", "n3"}, typed}},
        {"cut", "IDC_CUT", {{"B", "b2", "n2"}, {"A", "a3", "n3"}, typed}},
        {"paste", "IDC_PASTE", {{"A", "a3", "n3"}, typed, {"B", "b2", "n2"}, {"A", "a3", "n3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Elt> list = Three();
        // Copy and Cut put their result on the clipboard, where the list comparison cannot see it,
        // so these two cases paste it at the end afterwards.
        const bool copying = std::string(c.button) == "IDC_COPY" || std::string(c.button) == "IDC_CUT";
        Run(list, 0, [&](TestListEditor* ed) {
            SelectLine(ed, 2);
            Press(ed, "IDC_COPY");  // the clipboard holds element 3
            SelectLine(ed, 0);
            Type(ed->pa, "txtA", "typed");
            Type(ed->pc, "txtC", "typed note");
            Press(ed, c.button);
            if (copying) {
                SelectLine(ed, int(ed->list.size()));  // the empty line
                Press(ed, "IDC_PASTE");
            }
            Press(ed, "IDCANCEL");
        });
        EXPECT_EQ(list, c.expect);
        EXPECT_EQ(shownErrors, 0) << lastError;
    }
}

// An element shown that cannot be stored stops the command: the list stays
// as it was and the error is shown once.
TEST_F(ListEditorTest, NewCopyCutAndPasteDoNothingWhenTheElementShownCannotBeStored)
{
    for (const char* button : {"IDC_NEW", "IDC_COPY", "IDC_CUT", "IDC_PASTE"}) {
        SCOPED_TRACE(button);
        // SetUp runs once for the whole test, not once per button, so the count is cleared here
        // for each case.
        shownErrors = 0;
        std::vector<Elt> list = Three();
        bool clipboardFull = true;
        std::vector<std::string> lines;
        Run(list, 0, [&](TestListEditor* ed) {
            SelectLine(ed, 1);
            Type(ed->pb, "txtB", "typed");
            ed->failStore = true;
            Press(ed, button);
            clipboardFull = ed->IsClipboardFull();
            lines = Lines(ed);
            EXPECT_EQ(ed->GetListSelection(), 2u);
            // Storing works again from here on, so a Cancel that stored the panel would write
            // "typed" into element 2 and fail the list comparison below.
            ed->failStore = false;
            Press(ed, "IDCANCEL");
        });
        EXPECT_EQ(list, Three());
        EXPECT_EQ(lines, (std::vector<std::string>{"A:a1", "B:b2", "A:a3", ""}));
        EXPECT_FALSE(clipboardFull);
        EXPECT_EQ(shownErrors, 1);
        EXPECT_NE(lastError.find("element 2 cannot be stored"), std::string::npos) << lastError;
    }
}

// A list editor on a panel inside a window.
class PanelListEditor : public ListEditorPanel {
public:
    // An untyped editor: it connects no types and so does not override OnGetSelectionType. The
    // line text is whatever OnLoadElt read last. Store, copy and paste are empty because the test
    // uses only New and Delete.
    PanelListEditor(wxWindow* parent, std::vector<std::string>& l)
        : ListEditorPanel(parent, "IDD_LISTPANELTEST", 0), list(l)
    {}
    void OnGetSelectionString(ZRString& t) override { t = ZRString(loaded.c_str()); }
    bool OnDeleteElt(int i) override
    {
        list.erase(list.begin() + (i - 1));
        return true;
    }
    void OnInsertElt(int i, const ZRString&) override { list.insert(list.begin() + (i - 1), "fresh"); }
    void OnLoadElt(int i) override { loaded = list[size_t(i - 1)]; }
    void OnStoreElt(int) override {}
    void OnCopyElt(int) override {}
    void OnPasteElt(int) override {}
    int OnGetNoOfElts() override { return int(list.size()); }
    std::vector<std::string>& list;
    std::string loaded;
};

TEST_F(ListEditorTest, APanelListEditorWorksInsideItsWindow)
{
    wxFrame* frame = new wxFrame(testgui::Parent(), wxID_ANY, "host", wxPoint(10, 10), wxSize(320, 240));
    std::vector<std::string> list{"x", "y"};
    auto* ed = new PanelListEditor(frame, list);
    // A panel has no DoExecute, so the caller has to set it up by hand before the list holds any
    // lines.
    ed->SetupWindow();
    EXPECT_EQ(Lines(ed), (std::vector<std::string>{"x", "y", ""}));
    SelectLine(ed, 0);
    Press(ed, "IDC_NEW");  // inserted before the selected element
    EXPECT_EQ(list, (std::vector<std::string>{"fresh", "x", "y"}));
    EXPECT_EQ(Lines(ed), (std::vector<std::string>{"fresh", "x", "y", ""}));
    // The new element stays selected after New, so Delete removes "fresh" again and not "x".
    Press(ed, "IDC_DELETE");
    EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));
    // Takes the editor with it as its child; the deletion itself happens in the Pump of TearDown.
    frame->Destroy();
}

// The bare editor of a resource, its operations over a one-element list.
class BareListEditor : public ListEditorPanel {
public:
    // The callbacks do the least an editor can: one element is always reported and deletion is
    // always refused. OnGetSelectionType is left to the base class, which the typed case of the
    // death test depends on.
    explicit BareListEditor(const char* resource) : ListEditorPanel(testgui::Parent(), resource, 0) {}
    bool OnDeleteElt(int) override { return false; }
    void OnInsertElt(int, const ZRString&) override {}
    void OnLoadElt(int) override {}
    void OnStoreElt(int) override {}
    void OnCopyElt(int) override {}
    void OnPasteElt(int) override {}
    int OnGetNoOfElts() override { return 1; }
};

using ListEditorDeathTest = ListEditorTest;

// The alias reuses the fixture under a suite name ending in DeathTest, which GoogleTest runs ahead
// of the other suites.
TEST_F(ListEditorDeathTest, AMissingOrUnusableDataListAndAnUntypedEditorOfTypesEndTheProgram)
{
    // In this style the child process starts the test program again and runs only up to the
    // statement that must die, instead of carrying on from a fork of a process with a running
    // toolkit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    const Case cases[] = {
        {"no list", [] { new BareListEditor("IDD_LISTNOLIST"); },
         "fatal error in ListEditorPanel. IDC_DATALIST Resource not found."},
        {"not a list", [] { new BareListEditor("IDD_LISTWRONGLIST"); },
         "fatal error in ListEditorPanel. IDC_DATALIST is of incompatible type."},
        {"typed elements without their type",
         [] {
             auto* ed = new BareListEditor("IDD_LISTPANELTEST");
             // Any control will do as the panel of a type. Once a type is connected the editor
             // must know each element's type, which this class does not supply, so SetupWindow
             // ends the program.
             ed->DConnectType(wxDynamicCast(ed->FindWindow("IDC_NEW"), wxControl), "A");
             ed->SetupWindow();
         },
         "ListEditorBase fatal error 101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parts must hold: exit code 1, and the message on standard error, where the
        // message-box seam repeats the text of each box. The message is matched as a regular
        // expression.
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message);
    }
    // The same panel with no types sets up and lists its element.
    auto* ed = new BareListEditor("IDD_LISTPANELTEST");
    ed->SetupWindow();
    // One line for the reported element and one empty line.
    EXPECT_EQ(Lines(ed).size(), 2u);
    ed->Destroy();
}

// ---------------------------------------------------------------- list property dialog

// The list dialog of a pop-up editor over a vector of texts.
class TextListDialog : public zrListPropEditorBase {
public:
    // The pop-up editor may be null, as in the test of the empty list; the texts belong to the
    // caller and are edited in place.
    TextListDialog(wxWindow* parent, PopEditor* e, std::vector<std::string>& l)
        : zrListPropEditorBase(parent, "texts", e), list(l)
    {}
    wxString getListLine(int n) override { return wxString::FromUTF8(list[size_t(n - 1)].c_str()); }
    int getCount() override { return int(list.size()); }
    void newItem(int n) override { list.insert(list.begin() + (n - 1), "new"); }
    void cutItem(int n) override
    {
        clip = list[size_t(n - 1)];
        list.erase(list.begin() + (n - 1));
    }
    void copyItem(int n) override { clip = list[size_t(n - 1)]; }
    void pasteItem(int n) override { list.insert(list.begin() + (n - 1), clip); }
    // Leaves a visible mark, so a test can tell which element was edited and how often.
    void editItem(int n) override { list[size_t(n - 1)] += "!"; }
    std::vector<std::string>& list;
    // Starts with a text, so a paste works before anything was copied and can be recognised in the
    // list.
    std::string clip = "pasted";
};

class TextsPopEditor : public zrHomoListPopEditor {
public:
    explicit TextsPopEditor(wxWindow* p) : zrHomoListPopEditor(p, "texts") {}
    bool Edit(bool) override { return false; }
};

TEST_F(ListEditorTest, PopEditorsShowMoreAndOpenFortyPixelsFromTheirParent)
{
    TextsPopEditor pop(testgui::Parent());
    EXPECT_EQ(pop.GetValueString(), "more...");
    EXPECT_EQ(pop.getListLine(nullptr, 3), "Element 3");
    EXPECT_EQ(pop.GetEditorPosn(), testgui::Parent()->GetScreenPosition() + wxPoint(40, 40));
}

TEST_F(ListEditorTest, TheListPropertyDialogActsAtTheTrailingLineAsAtTheEndOfTheList)
{
    ASSERT_TRUE(zrLoadResourceChapter("wxZruCommonWxr", "WXRDATA", nullptr, zrCoreModule()));
    std::vector<std::string> list{"a", "b"};
    TextsPopEditor pop(testgui::Parent());
    auto* d = new TextListDialog(testgui::Parent(), &pop, list);
    // Constructing the dialog also makes it the parent recorded in the pop-up editor.
    EXPECT_EQ(pop.getParent(), d);
    // Read before the dialog is executed, so the position checked below is the one set during
    // construction.
    const wxPoint opened = d->GetScreenPosition();
    std::vector<std::string> lines;
    int selAfterPaste = -1, selAfterEdit = -1;
    auto lb = [d] { return d->GetListBox(); };
    // Does the same as SelectLine, but takes the box from the dialog's accessor instead of looking
    // it up by name.
    auto select = [&](int line) {
        lb()->SetSelection(line);
        wxCommandEvent e(wxEVT_LISTBOX, lb()->GetId());
        e.SetEventObject(lb());
        e.SetInt(line);
        lb()->GetEventHandler()->ProcessEvent(e);
    };
    // Traced through: Cut, Copy and Edit do nothing at position 3, then Paste makes the list a, b,
    // pasted. Edit turns b into "b!" and Cut removes it, leaving a, pasted. New at position 3 then
    // gives a, pasted, new.
    const int code = testgui::RunAnswered([d] { return d->DoExecute(); },
                                          [&](wxDialog*) {
                                              lines = Lines(d->GetListBox());
                                              EXPECT_EQ(d->GetTitle(), "texts");
                                              select(2);  // the trailing empty line
                                              for (const char* b : {"IDC_CUT", "IDC_COPY", "IDC_EDIT"}) Press(d, b);
                                              EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
                                              Press(d, "IDC_PASTE");  // appends the clipboard's text
                                              EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "pasted"}));
                                              selAfterPaste = lb()->GetSelection();
                                              select(1);
                                              Press(d, "IDC_EDIT");
                                              selAfterEdit = lb()->GetSelection();
                                              Press(d, "IDC_CUT");  // "b!" leaves; the line now holds "pasted"
                                              EXPECT_EQ(lb()->GetSelection(), 1);
                                              select(2);
                                              Press(d, "IDC_NEW");  // on the empty line: at count + 1
                                              Press(d, "IDOK");
                                          });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(opened, testgui::Parent()->GetScreenPosition() + wxPoint(40, 40));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(selAfterPaste, 2);
    EXPECT_EQ(selAfterEdit, 1);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "pasted", "new"}));
}

TEST_F(ListEditorTest, AnEmptyListPropertyDialogActsAtPositionOne)
{
    ASSERT_TRUE(zrLoadResourceChapter("wxZruCommonWxr", "WXRDATA", nullptr, zrCoreModule()));
    std::vector<std::string> list;
    auto* d = new TextListDialog(testgui::Parent(), nullptr, list);
    testgui::RunAnswered([d] { return d->DoExecute(); },
                         [&](wxDialog*) {
                             EXPECT_EQ(Lines(d->GetListBox()), (std::vector<std::string>{""}));
                             for (const char* b : {"IDC_CUT", "IDC_COPY", "IDC_EDIT"}) Press(d, b);
                             EXPECT_TRUE(list.empty());
                             Press(d, "IDC_NEW");
                             Press(d, "IDC_PASTE");
                             // New inserts at position 1 and Paste again at position 1, so the
                             // pasted text comes before the new one.
                             EXPECT_EQ(Lines(d->GetListBox()), (std::vector<std::string>{"pasted", "new", ""}));
                             Press(d, "IDOK");
                         });
}

// ---------------------------------------------------------------- like elements

// A list of lengths beside a property panel whose one row shows the
// selected element; the host is a plain panel 1000 pixels wide.
class LengthsEditor : public zrHomoListEditorBase {
public:
    LengthsEditor(wxWindow* h, std::vector<double>& l) : host(h), list(l)
    {
        // Binds the panel's row to the member shown, not to a list element, so the row stays valid
        // while the vector grows and shrinks. showItem moves values between the two.
        AddProp("length", "the element's length", shown, "um", "%g");
    }
    wxString getListLine(int n) override { return wxString::Format("L%d = %g", n, list[size_t(n - 1)]); }
    int getCount() override { return int(list.size()); }
    void newItem(int n) override { list.insert(list.begin() + (n - 1), 0.0); }
    void cutItem(int n) override
    {
        clip = list[size_t(n - 1)];
        list.erase(list.begin() + (n - 1));
    }
    void copyItem(int n) override { clip = list[size_t(n - 1)]; }
    void pasteItem(int n) override { list.insert(list.begin() + (n - 1), clip); }
    // Keeps what the panel wrote into the element shown, then shows n.
    void showItem(int n) override
    {
        // Logs every call, so tests can check both which positions were shown and that a selection
        // caused no call.
        shows.push_back(n);
        // The check is needed because at can lie outside the list: it is -1 before the first call,
        // and after cutting the last of three elements it is 3 with only two left. Nothing is
        // stored in either case.
        if (at >= 1 && at <= int(list.size())) list[size_t(at - 1)] = shown;
        at = n;
        if (n >= 1 && n <= int(list.size())) shown = list[size_t(n - 1)];
    }
    wxWindow* getWindow() override { return host; }
    PropertyEditorPnl* Panel() const { return PropEd(); }

    wxWindow* host;
    std::vector<double>& list;
    double shown = 0, clip = 0;
    int at = -1;
    std::vector<int> shows;
};

class LikeElementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(testgui::Parent(), wxID_ANY, "host", wxPoint(0, 0), wxSize(1100, 500));
        host = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(1000, 400));
        frame->SetClientSize(1000, 400);  // the frame sizes its one child to its client area
        frame->Show();
        // The pixel values expected by the layout tests are worked out from a width of 1000, so a
        // window of another size stops the test here with a clear message.
        ASSERT_EQ(host->GetSize(), wxSize(1000, 400));
    }
    void TearDown() override
    {
        // The editors are locals of the test bodies and are already destroyed at this point, so
        // the host window outlives them.
        frame->Destroy();
        testgui::Pump();
    }
    // Inside this fixture the name hides the free Lines functions and gives the box itself, not
    // its texts.
    static wxListBox* Lines(LengthsEditor& e) { return e.GetController()->listBox; }
    static void Click(LengthsEditor& e, int id)
    {
        wxCommandEvent ev(wxEVT_BUTTON, id);
        ev.SetEventObject(e.host->FindWindow(id));
        // The event goes straight to the host's handlers, so whether the button is shown or
        // enabled plays no part.
        e.host->GetEventHandler()->ProcessEvent(ev);
    }
    static void Select(LengthsEditor& e, int line)
    {
        wxListBox* lb = Lines(e);
        lb->SetSelection(line);
        wxCommandEvent ev(wxEVT_LISTBOX, lb->GetId());
        ev.SetEventObject(lb);
        ev.SetInt(line);
        lb->GetEventHandler()->ProcessEvent(ev);
    }
    static void Drag(LengthsEditor& e, int width)
    {
        wxSashEvent ev(zrHomoListEditorController::ID_SASH, wxSASH_RIGHT);
        ev.SetEventObject(e.GetController()->sash);
        // The new ratio is the width plus the 60 pixels left of the sash, divided by 1000. A width
        // of 940 gives 1 and -60 gives 0, the two limits that are refused.
        ev.SetDragRect(wxRect(60, 0, width, 400));
        e.host->GetEventHandler()->ProcessEvent(ev);
    }
    wxFrame* frame = nullptr;
    wxPanel* host = nullptr;
};

TEST_F(LikeElementsTest, ControlsAreLaidOutByTheRatioInSinglePrecision)
{
    std::vector<double> list{1, 2, 3};
    LengthsEditor e(host, list);
    e.SetupWindow();
    zrHomoListEditorController* c = e.GetController();
    // The ratio 0.35f is slightly less than 0.35. Multiplied by 1000 in single precision it rounds
    // to 350, while in double precision it would truncate to 349. The numbers follow from 350: the
    // sash is 350 - 55 = 295 wide, the panel starts at 350 + 10 = 360 and takes the remaining 640,
    // and the list is 10 narrower than the sash.
    EXPECT_EQ(c->sash->GetPosition(), wxPoint(60, 0));
    EXPECT_EQ(c->sash->GetSize().GetWidth(), 295);
    EXPECT_EQ(c->panel->GetPosition().x, 360);
    EXPECT_EQ(c->panel->GetSize().GetWidth(), 640);
    EXPECT_EQ(c->listBox->GetSize().GetWidth(), 285);
    for (int id : {1004, 1003, 1001, 1002}) EXPECT_NE(host->FindWindow(id), nullptr);
    EXPECT_EQ(Lines(e)->GetCount(), 4u);  // three lines and the empty one
    EXPECT_EQ(Lines(e)->GetSelection(), 0);
    EXPECT_EQ(e.getCurrentIdx(), 1);
    EXPECT_TRUE(e.shows.empty());  // set-up shows the rows bound before
    // Drags that would give the whole width or none are ignored.
    Drag(e, 940);
    Drag(e, -60);
    EXPECT_FLOAT_EQ(e.getSashRatio(), 0.35f);
    Drag(e, 440);  // (440 + 60) / 1000
    EXPECT_FLOAT_EQ(e.getSashRatio(), 0.5f);
    EXPECT_EQ(c->panel->GetPosition().x, 510);
}

TEST_F(LikeElementsTest, ARatioSetBeforeTheLayoutIsUsedByIt)
{
    std::vector<double> list{1};
    LengthsEditor e(host, list);
    e.setSashRatio(0.5f);
    e.setSashRatio(1.0f);  // refused
    EXPECT_FLOAT_EQ(e.getSashRatio(), 0.5f);
    e.SetupWindow();
    // Half of 1000 is 500, so the panel starts at 500 + 10 and the sash is 500 - 55 = 445 wide.
    EXPECT_EQ(e.GetController()->panel->GetPosition().x, 510);
    EXPECT_EQ(e.GetController()->sash->GetSize().GetWidth(), 445);
}

TEST_F(LikeElementsTest, SelectingShowsTheElementAndCuttingTheLastPassesOnePastTheEnd)
{
    std::vector<double> list{1, 2, 3};
    LengthsEditor e(host, list);
    e.SetupWindow();
    Select(e, 0);  // the element already shown: nothing
    EXPECT_TRUE(e.shows.empty());
    Select(e, 2);
    EXPECT_EQ(e.shows, (std::vector<int>{3}));
    EXPECT_EQ(e.shown, 3.0);
    Select(e, 3);  // the empty line hides the panel
    EXPECT_FALSE(e.Panel()->IsShown());
    Select(e, 2);  // current is still 3: nothing to show again
    EXPECT_EQ(e.shows.size(), 1u);
    Click(e, zrHomoListEditorController::ID_CUT);
    EXPECT_EQ(list, (std::vector<double>{1, 2}));
    EXPECT_EQ(e.shows.back(), 3);  // one past the last element
    EXPECT_EQ(e.getCurrentIdx(), 3);
    EXPECT_EQ(Lines(e)->GetSelection(), 0);
    EXPECT_TRUE(e.getDirty());
}

TEST_F(LikeElementsTest, PanelEditsReachTheElementAndNewAndPasteActAtTheLine)
{
    std::vector<double> list{1, 2};
    LengthsEditor e(host, list);
    e.SetupWindow();
    Select(e, 1);
    EXPECT_EQ(e.shown, 2.0);
    // The user types a new length into the row.
    wxPropEditor* grid = e.Panel()->GetGrid();
    e.Panel()->SetSelection(1);
    ASSERT_TRUE(grid->StartEdit());
    // Puts the text into the open cell editor only; neither the bound value nor the list element
    // has changed yet.
    dynamic_cast<wxTextCtrl*>(grid->GetEditorControl())->SetValue("7.5");
    Click(e, zrHomoListEditorController::ID_COPY);  // accepts the edit, copies element 2
    EXPECT_EQ(e.clip, 2.0);                         // copied before the element is stored
    Select(e, 0);                                   // stores 7.5 into element 2
    EXPECT_EQ(list, (std::vector<double>{1, 7.5}));
    Select(e, 2);  // the empty line
    Click(e, zrHomoListEditorController::ID_PASTE);
    // The empty line is position 3, so the copied 2 is appended; it still has the value from
    // before the edit.
    EXPECT_EQ(list, (std::vector<double>{1, 7.5, 2}));
    Select(e, 0);
    Click(e, zrHomoListEditorController::ID_NEW);
    EXPECT_EQ(list, (std::vector<double>{0, 1, 7.5, 2}));
    EXPECT_EQ(Lines(e)->GetCount(), 5u);
    EXPECT_TRUE(e.getDirty());
}

TEST_F(LikeElementsTest, AnEmptyListHasOneLineNoPanelAndClosingShowsMinusOne)
{
    std::vector<double> list;
    LengthsEditor e(host, list);
    e.SetupWindow();
    EXPECT_EQ(Lines(e)->GetCount(), 1u);
    EXPECT_FALSE(e.Panel()->IsShown());
    EXPECT_EQ(e.getCurrentIdx(), -1);
    // Sent directly to the host, the event runs the close handlers but leaves the panel alive, and
    // the New below still needs it. The call with -1 gives showItem a last chance to store the
    // element shown; here there is none.
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, host->GetId());
    close.SetEventObject(host);
    host->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(e.shows, (std::vector<int>{-1}));
    Click(e, zrHomoListEditorController::ID_NEW);  // at position 1
    EXPECT_EQ(list, (std::vector<double>{0}));
    // The panel was hidden for lack of an element and has to appear with the first one.
    EXPECT_TRUE(e.Panel()->IsShown());
}

}  // namespace
