// The property grid as its owner meets it: rows of every kind, the metrics
// the layout is made of, the cell types and their editors, the event
// sequences an owner sees under posted mouse and key events, keyboard
// navigation, column-boundary drags, tooltips, and the painted picture
// (drawn by the grid's own paint code into a bitmap).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/tipwin.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "gui_env.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrpropeditor.h"

namespace {

// The parent of top-level rows.
wxPropEditorRow* const kTop = nullptr;

class TestGrid : public wxPropEditor {
public:
    TestGrid(wxWindow* parent, long style) : wxPropEditor(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), style) {}
    bool active = true;
    bool IsTopLevelActive() const override { return active; }
    using wxPropEditor::HideEditor;
    using wxPropEditor::PaintArea;
    using wxPropEditor::ShowEditor;

    // The grid's picture: the background the window erases, then its paint.
    wxImage Picture()
    {
        const wxSize s = GetClientSize();
        wxBitmap bmp(s.GetWidth(), s.GetHeight(), 24);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(wxBrush(GetBackgroundColour()));
            dc.Clear();
            GetScroller()->DoPrepareDC(dc);
            PaintArea(dc, wxRect(wxPoint(0, 0), s));
        }
        return bmp.ConvertToImage();
    }
};

const char* EventName(wxEventType t)
{
    if (t == wxEVT_PROPEDITOR_SEL_CHANGING) return "SEL_CHANGING";
    if (t == wxEVT_PROPEDITOR_SEL_CHANGED) return "SEL_CHANGED";
    if (t == wxEVT_PROPEDITOR_SHOW_EDITOR) return "SHOW_EDITOR";
    if (t == wxEVT_PROPEDITOR_START_EDIT) return "START_EDIT";
    if (t == wxEVT_PROPEDITOR_CHANGED) return "CHANGED";
    if (t == wxEVT_PROPEDITOR_END_EDIT) return "END_EDIT";
    if (t == wxEVT_PROPEDITOR_CLOSE) return "CLOSE";
    return "?";
}

// The owner: the frame the grid sits in, recording what reaches it.
struct Owner {
    std::vector<std::string> seen;
    std::vector<wxPropEditorRow*> rows;
    bool vetoSelChanging = false;
    std::function<void(wxPropEditorEvent&)> onShowEditor;
    void Attach(wxWindow* w)
    {
        for (wxEventType t :
             {wxEVT_PROPEDITOR_SEL_CHANGING, wxEVT_PROPEDITOR_SEL_CHANGED, wxEVT_PROPEDITOR_SHOW_EDITOR,
              wxEVT_PROPEDITOR_START_EDIT, wxEVT_PROPEDITOR_CHANGED, wxEVT_PROPEDITOR_END_EDIT, wxEVT_PROPEDITOR_CLOSE})
            w->Bind(wxEventTypeTag<wxPropEditorEvent>(t), [this](wxPropEditorEvent& e) {
                seen.push_back(EventName(e.GetEventType()));
                rows.push_back(e.GetRow());
                if (e.GetEventType() == wxEVT_PROPEDITOR_SEL_CHANGING && vetoSelChanging) e.Veto();
                if (e.GetEventType() == wxEVT_PROPEDITOR_SHOW_EDITOR && onShowEditor) onShowEditor(e);
            });
    }
    void Clear()
    {
        seen.clear();
        rows.clear();
    }
};

using Seq = std::vector<std::string>;

class PropEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(testgui::Parent(), wxID_ANY, "grid", wxPoint(20, 20), wxSize(500, 400));
        frame->Show();
        owner.Attach(frame);
    }
    void TearDown() override
    {
        if (frame) frame->Destroy();
        testgui::Pump();
    }
    TestGrid* Make(long style = 0)
    {
        grid = new TestGrid(frame, style);
        grid->SetClientSize(400, 300);
        return grid;
    }
    void Mouse(wxEventType t, const wxPoint& p)
    {
        wxMouseEvent e(t);
        e.SetPosition(p);
        e.m_leftDown = t == wxEVT_LEFT_DOWN || (t == wxEVT_MOTION && grid->HasCapture());
        e.SetEventObject(grid);
        grid->GetEventHandler()->ProcessEvent(e);
    }
    void Click(wxPropEditorRow* row)
    {
        const wxRect r = grid->GetRowRect(row);
        const wxPoint p(r.x + 10, r.y + r.height / 2);
        Mouse(wxEVT_LEFT_DOWN, p);
        Mouse(wxEVT_LEFT_UP, p);
    }
    static void Key(wxEvtHandler* h, int code, bool shift = false)
    {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetShiftDown(shift);
        h->ProcessEvent(e);
    }
    void GridKey(int code, bool shift = false) { Key(grid->GetEventHandler(), code, shift); }
    // Keys typed in the editor control reach the handler pushed onto it.
    void EditorKey(int code) { Key(grid->GetEditorControl()->GetEventHandler(), code); }
    wxTextCtrl* Text() { return dynamic_cast<wxTextCtrl*>(grid->GetEditorControl()); }

    wxFrame* frame = nullptr;
    TestGrid* grid = nullptr;
    Owner owner;
};

// A font small enough that the line height is the minimum of 18.
wxFont SmallFont() { return wxFont(6, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }

int CharHeight(const wxFont& f)
{
    wxBitmap b(10, 10);
    wxMemoryDC dc(b);
    dc.SetFont(f);
    return dc.GetCharHeight();
}

// ---------------------------------------------------------------- metrics

TEST_F(PropEditor, LineHeightAndSpacerFollowTheFont)
{
    Make();
    const int expected = std::max(18, CharHeight(grid->GetFont()) + 2 * 1);
    EXPECT_EQ(grid->GetLineHeight(), expected);
    grid->SetFont(SmallFont());
    ASSERT_LE(CharHeight(SmallFont()) + 2, 18) << "the test needs a font that gives the minimum line height";
    EXPECT_EQ(grid->GetLineHeight(), 18);
    grid->AddSpacer(-1);
    wxPropEditorRow* spacer = grid->GetRoot()->GetFirstChild();
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->GetHeight(), 6);
    EXPECT_TRUE(spacer->IsSpacer());
    // A large margin lifts the line height above the minimum.
    wxPropEditorRow* small = grid->AddRow(kTop, "small", 1L);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetHeight(), 18);
    grid->SetMargins(2, 10);
    const int tall = std::max(18, CharHeight(SmallFont()) + 20);
    EXPECT_EQ(grid->GetLineHeight(), tall);
    // Rows keep the height they were added with; new rows take the new one.
    EXPECT_EQ(small->GetHeight(), 18);
    wxPropEditorRow* later = grid->AddRow(kTop, "later", 2L);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetHeight(), tall);
    const wxFont big(20, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    grid->SetFont(big);
    EXPECT_EQ(grid->GetLineHeight(), std::max(18, CharHeight(big) + 20));
    wxPropEditorRow* bigRow = grid->AddRow(kTop, "big", 3L);
    ASSERT_NE(bigRow, nullptr);
    EXPECT_EQ(bigRow->GetHeight(), grid->GetLineHeight());
}

TEST_F(PropEditor, EmptyGridHasNoHeightNoRowsAndTheMinimumAutoWidth)
{
    Make();
    EXPECT_EQ(grid->GetTotalHeight(), 0);
    EXPECT_EQ(grid->HitTestRow(wxPoint(5, 5)), nullptr);
    EXPECT_EQ(grid->GetMaxWidth(0), 15);
    EXPECT_EQ(grid->GetMaxWidth(1), 15);
    EXPECT_EQ(grid->GetMaxWidth(3), 0);
    // An empty grid paints nothing at all.
    const wxImage img = grid->Picture();
    const wxColour bg = grid->GetBackgroundColour();
    for (int y = 0; y < img.GetHeight(); y += 3)
        for (int x = 0; x < img.GetWidth(); x += 3)
            ASSERT_EQ(wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)), bg) << x << "," << y;
}

TEST_F(PropEditor, HitTestCoversTheTotalColumnWidthInclusive)
{
    Make();
    grid->SetFont(SmallFont());
    wxPropEditorRow* a = grid->AddRow(kTop, "a", "text");
    wxPropEditorRow* b = grid->AddRow(kTop, "b", 3L);
    ASSERT_TRUE(a && b);
    const int total = grid->GetTotalColWidth();
    EXPECT_EQ(total, 200);
    EXPECT_EQ(grid->HitTestRow(wxPoint(total, 2)), a);
    EXPECT_EQ(grid->HitTestRow(wxPoint(total + 1, 2)), nullptr);
    EXPECT_EQ(grid->HitTestRow(wxPoint(-1, 2)), nullptr);
    EXPECT_EQ(grid->HitTestRow(wxPoint(0, a->GetHeight())), b);
    EXPECT_EQ(grid->HitTestRow(wxPoint(0, a->GetHeight() + b->GetHeight())), nullptr);
}

TEST_F(PropEditor, ScrollRangeCountsLines)
{
    struct Case {
        int clientHeight;
        bool shown;
        int units;
    } cases[] = {{100, true, 11}, {180, false, 0}, {90, true, 10}};
    for (const Case& c : cases) {
        Make();
        grid->SetFont(SmallFont());
        for (int i = 0; i < 10; ++i) ASSERT_NE(grid->AddRow(kTop, wxString::Format("r%d", i), long(i)), nullptr);
        for (wxPropEditorRow* r = grid->GetRoot()->GetFirstChild(); r; r = r->GetNext()) ASSERT_EQ(r->GetHeight(), 18);
        ASSERT_EQ(grid->GetTotalHeight(), 180);
        grid->SetClientSize(300, c.clientHeight);
        ASSERT_EQ(grid->GetClientSize().GetHeight(), c.clientHeight);
        grid->UpdateScrollbars();
        EXPECT_EQ(grid->IsScrollbarShown(), c.shown) << c.clientHeight;
        EXPECT_EQ(grid->GetScrollUnits(), c.units) << c.clientHeight;
        grid->Destroy();
    }
}

TEST_F(PropEditor, DisplayNamesShowDepthAndExpansion)
{
    Make();
    wxPropEditorRow* top = grid->AddRow(kTop, "Name", "x");
    wxPropEditorRow* leaf = grid->AddRow(kTop, "Leaf", "x");
    wxPropEditorRow* child = grid->AddRow(top, "Child", "y");
    ASSERT_TRUE(top && leaf && child);
    EXPECT_EQ(top->GetDisplayName(), "-Name");
    EXPECT_EQ(child->GetDisplayName(), "  Child");
    EXPECT_EQ(leaf->GetDisplayName(), "Leaf");
    EXPECT_TRUE(grid->CollapseRow(top));
    EXPECT_EQ(top->GetDisplayName(), "+Name");
    EXPECT_FALSE(grid->CollapseRow(top));
    EXPECT_EQ(top->GetNext(), leaf);
    EXPECT_EQ(child->GetPrev(), top);
    EXPECT_EQ(top->GetPrev(), nullptr);
}

// A child added to an earlier row moves every later row down at once.
TEST_F(PropEditor, AddingARowMovesTheRowsAfterIt)
{
    Make();
    wxPropEditorRow* a = grid->AddRow(kTop, "a", "x");
    wxPropEditorRow* b = grid->AddRow(kTop, "b", "x");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(grid->GetLogicalRowY(b), a->GetHeight());
    wxPropEditorRow* c = grid->AddRow(a, "c", "x");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(grid->GetLogicalRowY(b), a->GetHeight() + c->GetHeight());
    EXPECT_EQ(grid->HitTestRow(wxPoint(1, a->GetHeight() + 1)), c);
}

// ---------------------------------------------------------------- cell types

// The text the user types into a row's editor and what the row keeps.
TEST_F(PropEditor, IntegerAndRealCellsAcceptOnlyWhatReadsBack)
{
    Make();
    wxPropEditorRow* ir = grid->AddRow(kTop, "n", 7L);
    wxPropEditorRow* rr = grid->AddRow(kTop, "x", 1.5);
    ASSERT_TRUE(ir && rr);
    struct Case {
        wxPropEditorRow* row;
        const char* text;
        bool accepted;
        double stored;
    } cases[] = {
        {ir, " 42 ", true, 42},
        {ir, "4.2", false, 7},
        {ir, "12abc", false, 7},
        {ir, "", false, 7},
        {ir, "3000000000", false, 7},
        {ir, "-2147483648", true, -2147483648.0},
        {ir, "2147483647", true, 2147483647.0},
        {rr, "0.25", true, 0.25},
        {rr, "1e400", false, 1.5},
        {rr, "nan", false, 1.5},
        {rr, "x", false, 1.5},
    };
    for (const Case& c : cases) {
        const bool isInt = c.row == ir;
        if (isInt)
            grid->SetRowValue(ir, wxPropCellValue(7L));
        else
            grid->SetRowValue(rr, wxPropCellValue(1.5));
        grid->UnsetSelection();
        grid->SetSelection(c.row);
        ASSERT_TRUE(grid->StartEdit());
        ASSERT_NE(Text(), nullptr);
        Text()->ChangeValue(c.text);
        EXPECT_EQ(grid->EndEdit(false), c.accepted) << c.text;
        const wxPropCellValue v = grid->GetRowValue(c.row);
        EXPECT_EQ(v.GetName(), isInt ? "integer" : "real") << c.text;
        EXPECT_DOUBLE_EQ(isInt ? double(v.GetLong()) : v.GetDouble(), c.stored) << c.text;
        EXPECT_EQ(grid->GetEditedRow(), c.accepted ? nullptr : c.row) << c.text;
        grid->EndEdit(true);
    }
}

TEST_F(PropEditor, ValuesAreShownInTheirTypesForm)
{
    Make();
    wxPropCellValue plain(0.1), fixed(0.1);
    fixed.SetFormat("%.3f");
    wxPropCellRealHandler real;
    EXPECT_EQ(real.FormatValue(plain), "0.1");
    EXPECT_EQ(real.FormatValue(fixed), "0.100");
    wxPropCellIntegerHandler integer;
    wxPropCellValue n(-12L);
    n.SetFormat("%.3f");  // the integer form ignores the format
    EXPECT_EQ(integer.FormatValue(n), "-12");
    // The editor opens with the shown text, all of it selected.
    wxPropEditorRow* r = grid->AddRow(kTop, "x", fixed);
    ASSERT_NE(r, nullptr);
    grid->SetSelection(r);
    ASSERT_NE(Text(), nullptr);
    EXPECT_EQ(Text()->GetValue(), "0.100");
}

TEST_F(PropEditor, BoolCellsAreAChoiceOfTrueAndFalse)
{
    Make();
    wxPropEditorRow* r = grid->AddRowBool(kTop, "flag", true);
    ASSERT_NE(r, nullptr);
    grid->SetSelection(r);
    zrChoice* choice = dynamic_cast<zrChoice*>(grid->GetEditorControl());
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(0), wxGetTranslation("True"));
    EXPECT_EQ(choice->GetSelection(), 0);
    ASSERT_TRUE(grid->StartEdit());
    choice->SetSelection(1);
    EXPECT_TRUE(grid->EndEdit(false));
    const wxPropCellValue v = grid->GetRowValue(r);
    EXPECT_EQ(v.GetName(), "bool");
    EXPECT_FALSE(v.GetBool());
    // A choice with nothing chosen is refused and the edit stays open.
    ASSERT_TRUE(grid->StartEdit());
    choice->SetSelection(wxNOT_FOUND);
    EXPECT_FALSE(grid->EndEdit(false));
    EXPECT_EQ(grid->GetEditedRow(), r);
}

TEST_F(PropEditor, ChoiceCellsDrawTheirEntryOrNothing)
{
    Make();
    wxArrayString entries;
    entries.Add("alpha");
    entries.Add("beta");
    wxPropCellValue v(entries);
    wxPropCellChoiceHandler h;
    auto inkOf = [&](const wxPropCellValue& value) {
        wxBitmap bmp(120, 20, 24);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            dc.SetFont(grid->GetFont());
            dc.SetTextForeground(*wxBLACK);
            h.Draw(value, dc, wxRect(0, 0, 120, 20));
        }
        const wxImage img = bmp.ConvertToImage();
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 120; ++x) ink += img.GetRed(x, y) < 128;
        return ink;
    };
    v.SetIndex(1);
    EXPECT_GT(inkOf(v), 0);
    v.SetIndex(2);
    EXPECT_EQ(inkOf(v), 0);
    // New entries by assignment keep the old index, which may then lie
    // beyond them.
    v.SetIndex(1);
    wxArrayString one;
    one.Add("only");
    v = one;
    EXPECT_EQ(v.GetIndex(), 1u);
    EXPECT_EQ(inkOf(v), 0);
}

TEST_F(PropEditor, SpacerRowsHaveNoEditor)
{
    Make();
    wxPropCellDataTypeHandler* none = grid->GetHandlerByName("none");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetEditor(wxPropCellValue(nullptr, "none"), grid), nullptr);
    wxPropCellValue v(nullptr, "none");
    EXPECT_FALSE(none->AcceptChanges(&v));
    // A "none" value row cannot be measured through an editor: not added.
    EXPECT_EQ(grid->AddRow(kTop, "n", wxPropCellValue(nullptr, "none")), nullptr);
    EXPECT_EQ(grid->GetRowCount(), 0u);
}

// A handler that counts its lives.
struct Counted : wxPropCellStringHandler {
    static int made, gone, madeB;
    Counted() { ++made; }
    ~Counted() override { ++gone; }
};
int Counted::made = 0, Counted::gone = 0, Counted::madeB = 0;
wxPropCellDataTypeHandler* MakeA() { return new Counted; }
wxPropCellDataTypeHandler* MakeB()
{
    ++Counted::madeB;
    return new Counted;
}

TEST_F(PropEditor, RegisteringATypeAgainReplacesItsHandler)
{
    Make();
    Counted::made = Counted::gone = Counted::madeB = 0;
    grid->RegisterDataType("custom", MakeA);
    wxPropEditorRow* r = grid->AddRow(kTop, "c", wxPropCellValue(nullptr, "custom"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Counted::made, 1);
    grid->SetSelection(r);
    wxControl* oldControl = grid->GetEditorControl();
    ASSERT_NE(oldControl, nullptr);
    grid->RegisterDataType("custom", MakeB);
    EXPECT_EQ(Counted::gone, 1);
    EXPECT_EQ(grid->GetEditorControl(), nullptr);
    EXPECT_EQ(Counted::madeB, 0);
    EXPECT_NE(grid->GetHandler(r), nullptr);
    EXPECT_EQ(Counted::madeB, 1);
    // Type names are exact: neither an unknown nor a differently cased
    // name adds a row.
    const size_t before = grid->GetRowCount();
    EXPECT_EQ(grid->AddRow(kTop, "u", wxPropCellValue(nullptr, "unknown")), nullptr);
    EXPECT_EQ(grid->AddRow(kTop, "u", wxPropCellValue(nullptr, "Custom")), nullptr);
    EXPECT_EQ(grid->GetRowCount(), before);
}

// A custom type edited by an action of its own: each action adds one to
// the handler's copy of the value.
struct Stepper : wxPropCellCustomHandler {
    static int edits;
    void Draw(const wxPropCellValue& v, wxDC& dc, const wxRect& r) override
    {
        dc.DrawLabel(wxString::Format("%ld", long(wxPtrToUInt(v.GetVoidPtr()))), r, wxALIGN_CENTER_VERTICAL);
    }
    int GetWidth(const wxPropCellValue& v, wxDC& dc) const override { return wxPropCellCustomHandler::GetWidth(v, dc); }
    bool EditValue(wxPropCellValue& v, wxPropEditor*) override
    {
        ++edits;
        v = wxPropCellValue(wxUIntToPtr(wxPtrToUInt(v.GetVoidPtr()) + 1), "stepper");
        return true;
    }
};
int Stepper::edits = 0;
wxPropCellDataTypeHandler* MakeStepper() { return new Stepper; }

TEST_F(PropEditor, CustomCellsEditThroughTheirControlAndCommitOnReturn)
{
    Make();
    Stepper::edits = 0;
    grid->RegisterDataType("stepper", MakeStepper);
    wxPropEditorRow* r = grid->AddRow(kTop, "steps", wxPropCellValue(wxUIntToPtr(4), "stepper"));
    ASSERT_NE(r, nullptr);
    Click(r);
    auto* control = dynamic_cast<wxPropCellCustomControl*>(grid->GetEditorControl());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetButton()->GetLabel(), wxString::FromUTF8("\xE2\x80\xA6"));  // one ellipsis character
    // The button fills the right end of the control.
    const wxSize cs = control->GetClientSize();
    EXPECT_EQ(control->GetButton()->GetPosition().x, cs.GetWidth() - control->GetButtonWidth() + 1);
    // A click on the painted part and the space key run the edit action.
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(up);
    wxKeyEvent space(wxEVT_CHAR);
    space.m_keyCode = WXK_SPACE;
    control->GetEventHandler()->ProcessEvent(space);
    EXPECT_EQ(Stepper::edits, 2);
    EXPECT_EQ(wxPtrToUInt(grid->GetRowValue(r).GetVoidPtr()), 4u);  // not yet committed
    owner.Clear();
    EditorKey(WXK_RETURN);
    EXPECT_EQ(owner.seen, (Seq{"CHANGED", "END_EDIT"}));
    EXPECT_EQ(wxPtrToUInt(grid->GetRowValue(r).GetVoidPtr()), 6u);
    EXPECT_EQ(grid->GetRowValue(r).GetName(), "stepper");
}

// A copy of a custom handler has its own control: destroying the copy
// leaves the original's control alive.
TEST_F(PropEditor, CustomHandlerCopiesDoNotShareTheControl)
{
    Make();
    auto* original = new Stepper;
    const wxPropCellValue v(wxUIntToPtr(1), "stepper");
    wxControl* control = original->GetEditor(v, grid);
    ASSERT_NE(control, nullptr);
    {
        Stepper copy(*original);
        EXPECT_EQ(wxPtrToUInt(copy.GetValue().GetVoidPtr()), 1u);
    }
    const wxWindowList& children = grid->GetChildren();
    EXPECT_NE(std::find(children.begin(), children.end(), control), children.end());
    EXPECT_EQ(original->GetEditor(v, grid), control);
    delete original;
    EXPECT_EQ(std::find(children.begin(), children.end(), control), children.end());
}

// Rows added while an edit is open leave the user's typing alone, also when
// the new row has to be measured again.
TEST_F(PropEditor, AddingARowOfTheEditedTypeKeepsTheTyping)
{
    Make();
    wxPropEditorRow* a = grid->AddRow(kTop, "a", "text");
    ASSERT_NE(a, nullptr);
    Click(a);
    ASSERT_EQ(grid->GetEditedRow(), a);
    Text()->ChangeValue("typing");
    grid->SetMargins(2, 12);
    ASSERT_NE(grid->AddRow(kTop, "b", "other"), nullptr);
    EXPECT_EQ(Text()->GetValue(), "typing");
    EditorKey(WXK_RETURN);
    EXPECT_EQ(grid->GetRowValue(a).GetString(), "typing");
}

// ---------------------------------------------------------------- events

struct Rows {
    wxPropEditorRow *header, *a, *n, *b, *flag, *spacer;
};

Rows Fill(wxPropEditor* g)
{
    Rows r{};
    r.header = g->AddHeader("Name", "Value", "Units");
    r.a = g->AddRow(kTop, "a", "text", "m");
    r.n = g->AddRow(kTop, "n", 5L, "m");
    r.b = g->AddRow(kTop, "b", 2.5);
    r.flag = g->AddRowBool(kTop, "flag", true);
    g->AddSpacer(-1);
    r.spacer = g->GetRoot()->GetLastChild();
    return r;
}

TEST_F(PropEditor, ClickSelectsOnPressAndEditsOnRelease)
{
    Make();
    Rows r = Fill(grid);
    const wxRect rr = grid->GetRowRect(r.a);
    Mouse(wxEVT_LEFT_DOWN, wxPoint(10, rr.y + 2));
    EXPECT_EQ(owner.seen, (Seq{"SEL_CHANGING", "SEL_CHANGED"}));
    EXPECT_EQ(grid->GetSelection(), r.a);
    EXPECT_EQ(grid->GetEditedRow(), nullptr);
    Mouse(wxEVT_LEFT_UP, wxPoint(10, rr.y + 2));
    EXPECT_EQ(owner.seen, (Seq{"SEL_CHANGING", "SEL_CHANGED", "SHOW_EDITOR", "START_EDIT"}));
    EXPECT_EQ(owner.rows, (std::vector<wxPropEditorRow*>{r.a, r.a, r.a, r.a}));
    EXPECT_EQ(grid->GetEditedRow(), r.a);
    ASSERT_NE(Text(), nullptr);
    EXPECT_TRUE(Text()->IsShown());
    // The control lies over the value cell.
    int nw = 0, vw = 0;
    grid->GetColumnWidths(&nw, &vw, nullptr);
    EXPECT_GE(Text()->GetPosition().x, nw);
    EXPECT_LE(Text()->GetPosition().x + Text()->GetSize().GetWidth(), nw + vw);
    EXPECT_GE(Text()->GetPosition().y, rr.y);
    EXPECT_LE(Text()->GetPosition().y + Text()->GetSize().GetHeight(), rr.y + rr.height);

    owner.Clear();
    Text()->ChangeValue("new");
    EditorKey(WXK_RETURN);
    EXPECT_EQ(owner.seen, (Seq{"CHANGED", "END_EDIT"}));
    EXPECT_EQ(grid->GetRowValue(r.a).GetString(), "new");
    EXPECT_EQ(grid->GetEditedRow(), nullptr);
    EXPECT_EQ(grid->GetSelection(), r.a);

    // A click on the row being edited does nothing more.
    grid->StartEdit();
    owner.Clear();
    Click(r.a);
    EXPECT_TRUE(owner.seen.empty());
}

TEST_F(PropEditor, EscapeCancelsThenUnselectsThenCloses)
{
    Make();
    Rows r = Fill(grid);
    Click(r.a);
    Text()->ChangeValue("typed");
    owner.Clear();
    EditorKey(WXK_ESCAPE);
    EXPECT_EQ(owner.seen, (Seq{"END_EDIT"}));
    EXPECT_EQ(grid->GetRowValue(r.a).GetString(), "text");
    EXPECT_EQ(Text()->GetValue(), "text");
    EXPECT_EQ(grid->GetSelection(), r.a);
    GridKey(WXK_ESCAPE);
    EXPECT_EQ(grid->GetSelection(), nullptr);
    EXPECT_EQ(owner.seen, (Seq{"END_EDIT"}));
    GridKey(WXK_ESCAPE);
    EXPECT_EQ(owner.seen, (Seq{"END_EDIT", "CLOSE"}));
    EXPECT_EQ(owner.rows.back(), nullptr);
}

TEST_F(PropEditor, AVetoedSelectionChangeKeepsTheOldSelection)
{
    Make();
    Rows r = Fill(grid);
    Click(r.a);
    EditorKey(WXK_ESCAPE);
    owner.Clear();
    owner.vetoSelChanging = true;
    Click(r.b);
    EXPECT_EQ(grid->GetSelection(), r.a);
    // The release opens the old selection's editor again.
    EXPECT_EQ(owner.seen, (Seq{"SEL_CHANGING", "SHOW_EDITOR", "START_EDIT"}));
    EXPECT_EQ(grid->GetEditedRow(), r.a);
}

// Refused input keeps the edit, sends nothing, and a click elsewhere
// leaves the row with the bad input selected.
TEST_F(PropEditor, RefusedInputKeepsTheEditAndTheSelection)
{
    Make();
    Rows r = Fill(grid);
    Click(r.n);
    ASSERT_EQ(grid->GetEditedRow(), r.n);
    Text()->ChangeValue("abc");
    owner.Clear();
    EditorKey(WXK_RETURN);
    EXPECT_TRUE(owner.seen.empty());
    EXPECT_EQ(grid->GetEditedRow(), r.n);
    EXPECT_TRUE(Text()->IsShown());
    EditorKey(WXK_DOWN);  // navigation keys commit first: refused, no move
    EXPECT_EQ(grid->GetSelection(), r.n);
    EXPECT_TRUE(owner.seen.empty());

    Click(r.flag);
    EXPECT_EQ(grid->GetSelection(), r.n);
    EXPECT_EQ(grid->GetRowValue(r.n).GetLong(), 5);
    // The press cancelled the edit, the release opened it again with the
    // stored value; no SEL_CHANGING ever left the grid.
    EXPECT_EQ(owner.seen, (Seq{"END_EDIT", "SHOW_EDITOR", "START_EDIT"}));
    EXPECT_EQ(Text()->GetValue(), "5");
    // One editor control on the grid, never two.
    int shown = 0;
    for (wxWindow* c : grid->GetChildren()) shown += c->IsShown();
    EXPECT_EQ(shown, 1);
}

// An owner may change a row's type when its editor is about to show: the
// previous control goes away.
TEST_F(PropEditor, ShowingAnotherTypesEditorHidesThePreviousControl)
{
    Make();
    Rows r = Fill(grid);
    Click(r.a);
    wxControl* text = grid->GetEditorControl();
    ASSERT_NE(dynamic_cast<wxTextCtrl*>(text), nullptr);
    EditorKey(WXK_ESCAPE);
    owner.onShowEditor = [&](wxPropEditorEvent& e) { e.GetRow()->SetValue(wxPropCellValue(true)); };
    grid->ShowEditor();
    EXPECT_NE(dynamic_cast<zrChoice*>(grid->GetEditorControl()), nullptr);
    EXPECT_FALSE(text->IsShown());
    int shown = 0;
    for (wxWindow* c : grid->GetChildren()) shown += c->IsShown();
    EXPECT_EQ(shown, 1);
}

TEST_F(PropEditor, ClickOutsideTheRowsCommitsAndUnselects)
{
    Make();
    Rows r = Fill(grid);
    Click(r.a);
    Text()->ChangeValue("kept");
    owner.Clear();
    Mouse(wxEVT_LEFT_DOWN, wxPoint(grid->GetTotalColWidth() + 20, 5));
    Mouse(wxEVT_LEFT_UP, wxPoint(grid->GetTotalColWidth() + 20, 5));
    EXPECT_EQ(owner.seen, (Seq{"CHANGED", "END_EDIT"}));
    EXPECT_EQ(grid->GetRowValue(r.a).GetString(), "kept");
    EXPECT_EQ(grid->GetSelection(), nullptr);
}

// ---------------------------------------------------------------- keys

TEST_F(PropEditor, KeysMoveOverSelectableRowsOnly)
{
    Make();
    Rows r = Fill(grid);
    // Down with nothing selected: from the first row (a header) one step.
    GridKey(WXK_DOWN);
    EXPECT_EQ(grid->GetSelection(), r.a);
    EXPECT_EQ(grid->GetEditedRow(), r.a);
    // Up on the first value row below the header keeps it.
    EditorKey(WXK_UP);
    EXPECT_EQ(grid->GetSelection(), r.a);
    EXPECT_EQ(grid->GetEditedRow(), r.a);
    EditorKey(WXK_DOWN);
    EXPECT_EQ(grid->GetSelection(), r.n);
    // End on a trailing spacer selects nothing new.
    owner.Clear();
    EditorKey(WXK_END);
    EXPECT_EQ(grid->GetSelection(), r.n);
    EXPECT_EQ(owner.seen, (Seq{"CHANGED", "END_EDIT"}));
    GridKey(WXK_HOME);
    EXPECT_EQ(grid->GetSelection(), r.a);
    // Up with nothing selected: from the last row (the spacer) one step up.
    grid->UnsetSelection();
    GridKey(WXK_UP);
    EXPECT_EQ(grid->GetSelection(), r.flag);
}

TEST_F(PropEditor, PageKeysMoveByAPageAndScrollTheRowIntoView)
{
    Make();
    grid->SetFont(SmallFont());
    std::vector<wxPropEditorRow*> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(grid->AddRow(kTop, wxString::Format("r%d", i), long(i)));
    grid->SetClientSize(300, 100);
    ASSERT_EQ(grid->CalcItemsPerPage(), 100 / 18);
    grid->UpdateScrollbars();
    GridKey(WXK_HOME);
    EXPECT_EQ(grid->GetSelection(), rows[0]);
    EditorKey(WXK_PAGEDOWN);
    EXPECT_EQ(grid->GetSelection(), rows[5]);
    EditorKey(WXK_PAGEDOWN);
    EXPECT_EQ(grid->GetSelection(), rows[10]);
    // The selected row lies inside the client area.
    const wxRect r = grid->GetRowRect(rows[10]);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.y + r.height, 100);
    EXPECT_EQ(grid->HitTestRow(wxPoint(5, r.y + 1)), rows[10]);
    EditorKey(WXK_END);
    EXPECT_EQ(grid->GetSelection(), rows[29]);
    EditorKey(WXK_PAGEUP);
    EXPECT_EQ(grid->GetSelection(), rows[24]);
}

TEST_F(PropEditor, TabMovesOrEditsAsNavigationIsSet)
{
    Make();
    Rows r = Fill(grid);
    grid->SetSelection(r.a);
    owner.Clear();
    GridKey(WXK_TAB);
    EXPECT_EQ(grid->GetSelection(), r.a);
    EXPECT_EQ(owner.seen, (Seq{"START_EDIT"}));
    EditorKey(WXK_TAB);  // commits, then edits the same row again
    EXPECT_EQ(grid->GetSelection(), r.a);
    EXPECT_EQ(grid->GetEditedRow(), r.a);

    grid->SetTabNavigation(true);
    EditorKey(WXK_TAB);
    EXPECT_EQ(grid->GetSelection(), r.n);
    EditorKey(WXK_TAB);
    EXPECT_EQ(grid->GetSelection(), r.b);
    {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = WXK_TAB;
        e.SetShiftDown(true);
        grid->GetEditorControl()->GetEventHandler()->ProcessEvent(e);
    }
    EXPECT_EQ(grid->GetSelection(), r.n);
}

// Either Enter key of the keyboard starts the edit of the selected row in
// the grid and commits it in the editor control.
TEST_F(PropEditor, BothEnterKeysStartAndCommitAnEdit)
{
    Make();
    Rows r = Fill(grid);
    for (int key : {WXK_RETURN, WXK_NUMPAD_ENTER}) {
        SCOPED_TRACE(key);
        grid->SetSelection(r.a);
        ASSERT_EQ(grid->GetEditedRow(), nullptr);
        GridKey(key);
        EXPECT_EQ(grid->GetEditedRow(), r.a) << "the key did not start the edit";
        const wxString typed = wxString::Format("typed %d", key);
        Text()->ChangeValue(typed);
        owner.Clear();
        EditorKey(key);
        EXPECT_EQ(grid->GetEditedRow(), nullptr) << "the key did not end the edit";
        EXPECT_EQ(owner.seen, (Seq{"CHANGED", "END_EDIT"}));
        EXPECT_EQ(grid->GetRowValue(r.a).GetString(), typed);
    }
}

TEST_F(PropEditor, StarPlusAndMinusToggleExpandAndCollapse)
{
    Make();
    wxPropEditorRow* group = grid->AddRow(kTop, "group", "g");
    wxPropEditorRow* child = grid->AddRow(group, "child", "c");
    wxPropEditorRow* after = grid->AddRow(kTop, "after", "x");
    ASSERT_TRUE(group && child && after);
    grid->SetSelection(group);
    const int afterY = grid->GetLogicalRowY(after);
    GridKey('-');
    EXPECT_FALSE(group->IsExpanded());
    EXPECT_EQ(grid->GetLogicalRowY(after), afterY - child->GetHeight());
    GridKey('+');
    EXPECT_TRUE(group->IsExpanded());
    GridKey('*');
    EXPECT_FALSE(group->IsExpanded());
    GridKey(WXK_NUMPAD_MULTIPLY);
    EXPECT_TRUE(group->IsExpanded());
    EXPECT_EQ(grid->GetLogicalRowY(after), afterY);
    // A double click toggles a row with children.
    Mouse(wxEVT_LEFT_DCLICK, wxPoint(5, grid->GetRowRect(group).y + 2));
    EXPECT_FALSE(group->IsExpanded());
}

// ---------------------------------------------------------------- column drag

TEST_F(PropEditor, HeaderBoundariesDragWithinTheClient)
{
    Make(wxPE_COLUMN_RESIZE);
    grid->AddExtraColumn();
    Rows r = Fill(grid);
    grid->SetClientSize(400, 300);
    grid->UpdateLastColWidth();
    int nw = 0, vw = 0, ew = 0;
    grid->GetColumnWidths(&nw, &vw, &ew);
    ASSERT_EQ(nw + vw + ew, grid->GetClientSize().GetWidth());
    const int hy = grid->GetRowRect(r.header).y + 2;
    const int vy = grid->GetRowRect(r.a).y + 2;
    struct Case {
        int x, y;
        bool on;
    } cases[] = {{nw + 4, hy, true},  {nw - 4, hy, true},  {nw + 5, hy, false},
                 {nw - 5, hy, false}, {nw + vw, hy, true}, {nw, vy, false}};
    for (const Case& c : cases) {
        Mouse(wxEVT_MOTION, wxPoint(c.x, c.y));
        EXPECT_EQ(grid->IsOnBoundary(), c.on) << c.x << "," << c.y;
    }
    // Drag the first boundary far left and far right: clamped.
    Click(r.a);
    Mouse(wxEVT_MOTION, wxPoint(nw + 2, hy));
    ASSERT_TRUE(grid->IsOnBoundary());
    Mouse(wxEVT_LEFT_DOWN, wxPoint(nw + 2, hy));
    EXPECT_TRUE(grid->IsColumnDragging());
    EXPECT_EQ(grid->GetSelection(), nullptr);
    Mouse(wxEVT_MOTION, wxPoint(-50, hy));
    int w0 = -1;
    grid->GetColumnWidths(&w0, nullptr, nullptr);
    EXPECT_EQ(w0, 0);
    Mouse(wxEVT_MOTION, wxPoint(5000, hy));
    grid->GetColumnWidths(&w0, nullptr, nullptr);
    EXPECT_EQ(w0, grid->GetClientSize().GetWidth());
    // Escape puts the width back.
    GridKey(WXK_ESCAPE);
    grid->GetColumnWidths(&w0, nullptr, nullptr);
    EXPECT_EQ(w0, nw);
    EXPECT_FALSE(grid->IsColumnDragging());
    Mouse(wxEVT_LEFT_UP, wxPoint(5000, hy));

    // A drag released keeps its width and the last column fills the rest.
    Mouse(wxEVT_MOTION, wxPoint(nw + 1, hy));
    Mouse(wxEVT_LEFT_DOWN, wxPoint(nw + 1, hy));
    Mouse(wxEVT_MOTION, wxPoint(nw + 31, hy));
    Mouse(wxEVT_LEFT_UP, wxPoint(nw + 31, hy));
    grid->GetColumnWidths(&w0, &vw, &ew);
    EXPECT_EQ(w0, nw + 31);
    EXPECT_EQ(w0 + vw + ew, grid->GetClientSize().GetWidth());
    EXPECT_FALSE(grid->IsColumnDragging());
}

TEST_F(PropEditor, NoBoundariesWithoutTheResizeStyle)
{
    Make();
    Rows r = Fill(grid);
    Mouse(wxEVT_MOTION, wxPoint(100, grid->GetRowRect(r.header).y + 2));
    EXPECT_FALSE(grid->IsOnBoundary());
}

// ---------------------------------------------------------------- tooltips

TEST_F(PropEditor, TooltipWaitsHalfASecondInAnActiveWindow)
{
    Make();
    Rows r = Fill(grid);
    grid->SetRowTooltip(r.b, "the b value");
    const int by = grid->GetRowRect(r.b).y + 2;
    Mouse(wxEVT_MOTION, wxPoint(10, by));
    const wxTimer& t = grid->GetToolTipTimer();
    ASSERT_TRUE(t.IsRunning());
    EXPECT_EQ(t.GetInterval(), 500);
    EXPECT_TRUE(t.IsOneShot());
    // Movement inside the row does not restart it; the timer opens the tip.
    Mouse(wxEVT_MOTION, wxPoint(30, by));
    wxTimerEvent fire(const_cast<wxTimer&>(t));
    grid->GetEventHandler()->ProcessEvent(fire);
    ASSERT_NE(grid->GetTipWindow(), nullptr);
    // Entering another row closes it.
    Mouse(wxEVT_MOTION, wxPoint(10, grid->GetRowRect(r.a).y + 2));
    EXPECT_EQ(grid->GetTipWindow(), nullptr);
    EXPECT_FALSE(t.IsRunning());
    // Not while another application's window is active.
    grid->active = false;
    Mouse(wxEVT_MOTION, wxPoint(10, by));
    EXPECT_FALSE(t.IsRunning());
    // A tip left open when the grid goes is closed with it.
    grid->active = true;
    Mouse(wxEVT_MOTION, wxPoint(10, grid->GetRowRect(r.a).y + 2));
    Mouse(wxEVT_MOTION, wxPoint(10, by));
    wxTimerEvent again(const_cast<wxTimer&>(t));
    grid->GetEventHandler()->ProcessEvent(again);
    ASSERT_NE(grid->GetTipWindow(), nullptr);
    grid->Destroy();
    testgui::Pump();
}

// The tip as the toolkit shows it under the real pointer, and where it
// goes: it never outlives its grid's window on the screen, its rows, or
// the pointer's stay on its row.
class PropEditorTip : public PropEditor {
protected:
    // The pointer put on the screen point p, and the events it made run.
    void PointerTo(const wxPoint& p)
    {
        sim.MouseMove(p);
        for (int i = 0; i < 500 && wxGetMousePosition() != p; ++i) Round();
        ASSERT_EQ(wxGetMousePosition(), p);
        for (int i = 0; i < 5; ++i) Round();
    }
    void Round()
    {
        wxYield();
        testgui::Pump();
        wxMilliSleep(5);
    }
    // The pointer on row b of a shown grid, and its tip open (the timer's
    // half second stands in for by its event).
    void TipOnB(const Rows& r)
    {
        frame->Raise();
        for (int i = 0; i < 20; ++i) Round();
        const wxRect rr = grid->GetRowRect(r.b);
        ASSERT_NO_FATAL_FAILURE(PointerTo(grid->ClientToScreen(wxPoint(30, rr.y + rr.height / 2))));
        // The motion the pointer made, as the toolkit delivers it.
        Mouse(wxEVT_MOTION, wxPoint(30, rr.y + rr.height / 2));
        ASSERT_TRUE(grid->GetToolTipTimer().IsRunning());
        wxTimerEvent fire(const_cast<wxTimer&>(grid->GetToolTipTimer()));
        grid->GetEventHandler()->ProcessEvent(fire);
        ASSERT_NE(grid->GetTipWindow(), nullptr);
        for (int i = 0; i < 20; ++i) Round();
        ASSERT_NE(grid->GetTipWindow(), nullptr) << "the tip went while the pointer stayed on its row";
        EXPECT_TRUE(grid->GetTipWindow()->IsShown());
        EXPECT_TRUE(grid->GetTipWatchTimer().IsRunning());
    }
    // No tip window of the program is on the screen.
    static int ShownTips()
    {
        int n = 0;
        for (wxWindow* w : wxTopLevelWindows)
            if (wxDynamicCast(w, wxTipWindow) && w->IsShown() && !w->IsBeingDeleted()) ++n;
        return n;
    }
    wxUIActionSimulator sim;
};

TEST_F(PropEditorTip, GoesWhenThePointerLeavesTheGrid)
{
    Make();
    Rows r = Fill(grid);
    grid->SetRowTooltip(r.b, "the b value");
    ASSERT_NO_FATAL_FAILURE(TipOnB(r));
    // Out of the grid and its window: the grid's leave, or its watch when
    // the toolkit sent none, closes the tip.
    ASSERT_NO_FATAL_FAILURE(PointerTo(frame->GetScreenRect().GetBottomRight() + wxPoint(40, 40)));
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(grid);
    grid->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(grid->GetTipWindow(), nullptr);
    EXPECT_FALSE(grid->GetToolTipTimer().IsRunning());
    for (int i = 0; i < 20; ++i) Round();
    EXPECT_EQ(ShownTips(), 0);
    // Back on the row, the tip comes again.
    ASSERT_NO_FATAL_FAILURE(TipOnB(r));
    // A pointer that left the row unseen (no motion reached the grid): the
    // watch closes the tip.
    ASSERT_NO_FATAL_FAILURE(PointerTo(frame->GetScreenRect().GetBottomRight() + wxPoint(40, 40)));
    wxTimerEvent watch(const_cast<wxTimer&>(grid->GetTipWatchTimer()));
    grid->GetEventHandler()->ProcessEvent(watch);
    EXPECT_EQ(grid->GetTipWindow(), nullptr);
    EXPECT_FALSE(grid->GetTipWatchTimer().IsRunning());
    for (int i = 0; i < 20; ++i) Round();
    EXPECT_EQ(ShownTips(), 0);
    // A tip that closed itself (a click on it, or the pointer out of its
    // bounds unseen by the grid): the next motion on its row starts it
    // anew.
    ASSERT_NO_FATAL_FAILURE(TipOnB(r));
    grid->GetTipWindow()->Close();
    EXPECT_EQ(grid->GetTipWindow(), nullptr);
    const wxRect rb = grid->GetRowRect(r.b);
    Mouse(wxEVT_MOTION, wxPoint(31, rb.y + rb.height / 2));
    EXPECT_TRUE(grid->GetToolTipTimer().IsRunning()) << "the row's tip does not come back";
}

TEST_F(PropEditorTip, GoesWithItsWindowAndItsRows)
{
    Make();
    Rows r = Fill(grid);
    grid->SetRowTooltip(r.b, "the b value");
    // The window hidden (closed without being destroyed): the tip goes
    // with it.
    ASSERT_NO_FATAL_FAILURE(TipOnB(r));
    frame->Hide();
    for (int i = 0; i < 20; ++i) Round();
    EXPECT_EQ(grid->GetTipWindow(), nullptr) << "the tip outlived its window on the screen";
    EXPECT_EQ(ShownTips(), 0);
    frame->Show();
    // The rows cleared: the tip of a row that went goes too.
    ASSERT_NO_FATAL_FAILURE(TipOnB(r));
    grid->Clear();
    EXPECT_EQ(grid->GetTipWindow(), nullptr);
    for (int i = 0; i < 20; ++i) Round();
    EXPECT_EQ(ShownTips(), 0);
    // The window destroyed with its tip up.
    r = Fill(grid);
    grid->SetRowTooltip(r.b, "the b value");
    ASSERT_NO_FATAL_FAILURE(TipOnB(r));
    frame->Destroy();
    frame = nullptr;
    for (int i = 0; i < 20; ++i) Round();
    EXPECT_EQ(ShownTips(), 0) << "the tip outlived its window";
}

// ---------------------------------------------------------------- painting

struct Ink {
    int blue = 0, grey = 0;
};

Ink InkIn(const wxImage& img, const wxRect& r)
{
    Ink k;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const int R = img.GetRed(x, y), G = img.GetGreen(x, y), B = img.GetBlue(x, y);
            if (B > 200 && R < 60 && G < 60) ++k.blue;
            if (std::abs(R - 128) <= 2 && std::abs(G - 128) <= 2 && std::abs(B - 128) <= 2) ++k.grey;
        }
    return k;
}

wxColour At(const wxImage& img, int x, int y)
{
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

int LeftmostInk(const wxImage& img, const wxRect& r, const wxColour& bg)
{
    for (int x = r.x; x < r.x + r.width; ++x)
        for (int y = r.y; y < r.y + r.height; ++y)
            if (At(img, x, y) != bg) return x;
    return -1;
}

TEST_F(PropEditor, PaintShowsEveryRowKind)
{
    Make();
    grid->AddExtraColumn();
    Rows r = Fill(grid);
    grid->AddSubheader("Section");
    wxPropEditorRow* ro = grid->AddRow(kTop, "ro", "fixed", "m");
    ASSERT_NE(ro, nullptr);
    grid->SetReadOnly(ro, true);
    EXPECT_TRUE(grid->IsReadOnly(ro));
    // Only value rows change: a header keeps its kind.
    grid->SetReadOnly(r.header, false);
    EXPECT_EQ(r.header->GetStyle(), 5);
    grid->SetColumnWidths(100, 100, 100);

    const wxImage img = grid->Picture();
    const int lh = r.a->GetHeight();
    auto valueCell = [&](wxPropEditorRow* row) {
        const wxRect rr = grid->GetRowRect(row);
        return wxRect(102, rr.y + 1, 96, rr.height - 2);
    };
    EXPECT_GT(InkIn(img, valueCell(r.a)).blue, 0);
    EXPECT_EQ(InkIn(img, valueCell(r.a)).grey, 0);
    EXPECT_GT(InkIn(img, valueCell(ro)).grey, 0);
    EXPECT_EQ(InkIn(img, valueCell(ro)).blue, 0);
    EXPECT_EQ(InkIn(img, valueCell(r.header)).blue, 0);  // a header's value is no value

    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    ASSERT_NE(shadow, highlight);
    // Header cells are framed, highlight on each cell's left edge.
    const int hy = grid->GetRowRect(r.header).y;
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    for (int x : {0, 100, 200}) {
        EXPECT_EQ(At(img, x, hy + 3), highlight) << x;
        EXPECT_EQ(At(img, x + 1, hy + 3), face) << x;
        EXPECT_EQ(At(img, x + 99, hy + 3), dark) << x;
    }
    // A row line under an unselected row.
    const int ay = grid->GetRowRect(r.a).y + lh - 1;
    EXPECT_EQ(At(img, 50, ay), shadow);

    // The selected row: no row line, a sunken frame instead.
    grid->SetSelection(r.a);
    ASSERT_TRUE(grid->GetEditorControl() && grid->GetEditorControl()->IsShown());
    const wxImage sel = grid->Picture();
    EXPECT_NE(At(sel, 50, ay), shadow);
    EXPECT_EQ(At(sel, 50, ay), highlight);
    // The units cell starts 2 pixels further left while the editor shows.
    const wxColour bg = grid->GetBackgroundColour();
    const wxRect units(201, grid->GetRowRect(r.a).y + 2, 30, lh - 4);
    const int withEditor = LeftmostInk(sel, units, bg);
    grid->HideEditor();
    const int without = LeftmostInk(grid->Picture(), units, bg);
    ASSERT_GT(withEditor, 0);
    EXPECT_EQ(without - withEditor, 2);

    grid->ShowEditor();
    const wxString file = wxString(ZR_BINARY_DIR) + "/propeditor_rows.png";
    ASSERT_TRUE(grid->Picture().SaveFile(file, wxBITMAP_TYPE_PNG));
    wxImage back(file);
    ASSERT_TRUE(back.IsOk());
    std::vector<unsigned long> colours;
    for (int y = 0; y < back.GetHeight(); y += 2)
        for (int x = 0; x < back.GetWidth(); x += 2)
            colours.push_back((unsigned long)back.GetRed(x, y) << 16 | back.GetGreen(x, y) << 8 | back.GetBlue(x, y));
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 4);
}

}  // namespace
