// The optimiser's grids: width adjustment, member completion in command
// cells, the row clipboard; and the colour rules of the views.
#include <cmath>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "os_win_env.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/app/zrcmdcompletion.h"
#include "zrcore/base/zrerror.h"

namespace {

using ostwin::Boxes;

class OptimiserGrids : public ostwin::WindowFixture {
protected:
    void SetUp() override
    {
        ostwin::WindowFixture::SetUp();
        host = new wxFrame(wxTheApp->GetTopWindow(), -1, "grids", wxPoint(0, 0), wxSize(500, 400));
        wxPanel* inner = new wxPanel(host, -1);
        grid = new MkGrid(inner, 1, wxPoint(0, 0), wxSize(200, 120), 0, "grid");
        grid->CreateGrid(0, 2);
        grid->ApplyStandardLook();
        host->Show();
    }
    void TearDown() override
    {
        host->Destroy();
        ostwin::WindowFixture::TearDown();
    }
    // A command cell's text control on its own, with text and cursor.
    CmdTextCtrl* Ctrl(const char* text, long cursor = -1)
    {
        auto* c = new CmdTextCtrl(grid->GetParent(), -1, opt);
        c->SetValue(text);
        c->SetInsertionPoint(cursor < 0 ? c->GetLastPosition() : cursor);
        return c;
    }
    wxFrame* host = nullptr;
    MkGrid* grid = nullptr;
};

TEST_F(OptimiserGrids, WidensPastTheRowsThatFit)
{
    const int w = grid->getBaseWidth(), h = grid->getBaseHeight();
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 120);
    const int fit = h / grid->GetRowLabelSize();  // 4 rows at label width 30
    grid->AppendRows(fit);
    EXPECT_EQ(grid->GetSize(), wxSize(w, h));
    grid->AppendRows(1);
    EXPECT_EQ(grid->GetSize(), wxSize(w + 16, h));
    grid->DeleteRows(0, 2);
    EXPECT_EQ(grid->GetSize(), wxSize(w, h));
}

int gBoxRuns = 0;
wxString gBoxText;
int ChooseFirst(ZrCommandCompletionBox& box)
{
    ++gBoxRuns;
    box.getListBox()->SetSelection(0);
    gBoxText = box.getListBox()->GetString(0);
    return wxID_CANCEL;
}

// Tab in a cell that is not a command (the bounds grid's name, lower,
// upper, initial) ends the cell's edit and moves to the next cell, where
// the next value is typed; it no longer stays in the cell it was typed in.
TEST_F(OptimiserGrids, TabMovesFromAPlainCellToTheNext)
{
    grid->AppendRows(1);
    grid->SetGridCursor(0, 0);
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    wxGridCellEditor* ed = grid->GetCellEditor(0, 0);
    auto* text = dynamic_cast<wxTextCtrl*>(ed->GetControl());
    ed->DecRef();
    ASSERT_NE(text, nullptr);
    text->SetValue("x");
    wxKeyEvent tab(wxEVT_KEY_DOWN);
    tab.m_keyCode = WXK_TAB;
    // As the toolkit delivers it: to the cell's own control first.
    text->GetEventHandler()->ProcessEvent(tab);
    EXPECT_EQ(grid->GetGridCursorCol(), 1) << "Tab left the cursor in the first cell";
    EXPECT_EQ(grid->GetCellValue(0, 0), "x");
    EXPECT_FALSE(text->GetValue().Contains("\t"));
}

TEST_F(OptimiserGrids, CompletionLooksMembersUpOnly)
{
    OptimiserNode* opt2 = AddSecondOptimiser();
    ASSERT_NE(opt2, nullptr);
    Run("opt.params.sourcenode=\"opt2\"");
    zrCompletionBoxRunFn old = zrSetCompletionBoxSeam(ChooseFirst);
    gBoxRuns = 0;
    struct Case {
        const char* text;
        const char* after;  // the text after Tab
        int boxes;          // completion boxes shown
    };
    const Case cases[] = {
        {"deletecac", "deletecachedrun", 0},          // unique member: inserted without the box
        {"params.optmet", "params.optmethod", 0},     // a member of a published object
        {"run().", "run().", 0},                      // a call is never made: nothing offered
        {"getworknode().x", "getworknode().x", 0},    // nor after a call's result
        {"set", "set", 1},                            // several: the box, cancelled
        {"zz_no_member", "zz_no_member", 1},          // none begins with it: the box
    };
    for (const Case& c : cases) {
        CmdTextCtrl* ctl = Ctrl(c.text);
        const int before = gBoxRuns;
        zrerr().reset();
        ctl->Complete();
        EXPECT_EQ(std::string(ctl->GetValue().utf8_str()), c.after) << c.text;
        EXPECT_EQ(gBoxRuns - before, c.boxes) << c.text;
        EXPECT_EQ(int(zrerr()), 0) << c.text << ": " << zrerr().chars();
        ctl->Destroy();
    }
    // Nothing ran: the source node made no evaluation.
    EXPECT_EQ(opt2->getPointList().size(), 0);
    EXPECT_EQ(opt2->getEventLog().size(), 0);
    // The Tab key of a command cell in a grid reaches the completion.
    grid->AppendRows(1);
    grid->SetCellEditor(0, 0, new CmdTextEditor(opt));
    grid->SetGridCursor(0, 0);
    grid->EnableCellEditControl();
    wxGridCellEditor* ed = grid->GetCellEditor(0, 0);
    auto* cell = dynamic_cast<CmdTextCtrl*>(ed->GetControl());
    ed->DecRef();
    ASSERT_NE(cell, nullptr);
    cell->SetValue("deletecac");
    cell->SetInsertionPointEnd();
    wxKeyEvent tab(wxEVT_KEY_DOWN);
    tab.m_keyCode = WXK_TAB;
    grid->GetEventHandler()->ProcessEvent(tab);
    EXPECT_EQ(cell->GetValue(), "deletecachedrun");
    grid->DisableCellEditControl();
    // The word right of the cursor is replaced as a whole.
    CmdTextCtrl* ctl = Ctrl("deletecac", 5);
    ctl->Complete();
    EXPECT_EQ(ctl->GetValue(), "deletecachedrun");
    ctl->Destroy();
    // After "name(" the box shows the function's own line.
    ctl = Ctrl("loadcachedrun(");
    const int before = gBoxRuns;
    ctl->Complete();
    EXPECT_EQ(gBoxRuns - before, 1);
    EXPECT_TRUE(gBoxText.StartsWith("loadcachedrun")) << gBoxText;
    ctl->Destroy();
    zrSetCompletionBoxSeam(old);
}

TEST_F(OptimiserGrids, CompletionWithoutSourceChangesNothing)
{
    Run("opt.params.sourcenode=\"\"");
    CmdTextCtrl* ctl = Ctrl("calct");
    ctl->Complete();
    EXPECT_EQ(ctl->GetValue(), "calct");
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    ctl->Destroy();
}

TEST_F(OptimiserGrids, RowClipboard)
{
    RowClipboard clip;
    grid->AppendRows(3);
    for (int r = 0; r < 3; ++r) {
        grid->SetCellValue(r, 0, wxString::Format("cmd%d", r));
        grid->SetCellValue(r, 1, wxString::Format("out%d", r));
    }
    Boxes().clear();
    clip.PasteRows(grid, opt);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "The clipboard is empty!");
    EXPECT_EQ(Boxes()[0].caption, "Table Error");
    clip.CopySelectedRows(grid);
    EXPECT_EQ(Boxes().back().text, "You have not selected any rows!");
    EXPECT_EQ(clip.getRows(), 0);
    clip.PasteRows(grid, opt);
    EXPECT_EQ(Boxes().back().text, "The clipboard is empty!");
    grid->SelectRow(1);
    clip.CopySelectedRows(grid);
    ASSERT_EQ(clip.getRows(), 1);
    clip.PasteRows(grid, opt);
    ASSERT_EQ(grid->GetNumberRows(), 4);
    EXPECT_EQ(grid->GetCellValue(3, 0), "cmd1");
    EXPECT_EQ(grid->GetCellValue(3, 1), "out1");
    // A grid of another width takes nothing.
    MkGrid other(grid->GetParent(), 2, wxPoint(0, 200), wxSize(200, 100), 0, "other");
    other.CreateGrid(0, 3);
    other.ApplyStandardLook();
    Boxes().clear();
    clip.PasteRows(&other, opt);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Paste areas are of different sizes!");
    EXPECT_EQ(other.GetNumberRows(), 0);
    // Deletion of the selected rows; none selected is reported.
    grid->ClearSelection();
    grid->SelectRow(0);
    grid->SelectRow(3, true);
    clip.DeleteSelectedRows(grid);
    ASSERT_EQ(grid->GetNumberRows(), 2);
    EXPECT_EQ(grid->GetCellValue(0, 0), "cmd1");
    EXPECT_EQ(grid->GetCellValue(1, 0), "cmd2");
    grid->ClearSelection();
    Boxes().clear();
    clip.DeleteSelectedRows(grid);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "You have not selected any rows!");
}

TEST(OptimiserColours, SchemeTable)
{
    struct Case {
        double lo, hi, value;
        bool maximise;
        double filter;
        int scheme;
        int r, g, b;
    };
    const Case cases[] = {
        {1, 1, 1, false, 0, 0, 0, 255, 0},       // hi = lo: the middle
        {0, 10, 0, false, 0, 0, 255, 0, 0},      // minimising: the low value is the best end
        {0, 10, 10, false, 0, 0, 0, 0, 255},     // and the high value the worst
        {0, 10, 10, true, 0, 0, 255, 0, 0},      // maximising turns it round
        {0, 10, 5, false, 0, 0, 0, 255, 0},      // halfway
        {0, 10, 0, false, 1, 0, 255, 0, 0},      // filter 1 keeps the best end
        {0, 10, 0.5, false, 1, 0, 0, 0, 255},    // and gives everything else position 0
        {0, 10, 5, false, 1, 0, 0, 0, 255},
        {4, 4, 4, false, 0, 1, 0, 131, 255},     // scheme 1 at t = 0.5
        {0, 10, 0, false, 0, 1, 255, 255, 255},  // scheme 1's best end
        // outside the range: the nearer end, never a wrapped component
        {0, 10, 20, false, 0, 0, 0, 0, 255},
        {0, 10, -5, false, 0, 0, 255, 0, 0},
        {0, 10, -5, false, 0, 1, 255, 255, 255},
        {0, 10, std::nan(""), false, 0, 0, 0, 0, 255},
        {0, HUGE_VAL, HUGE_VAL, true, 0, 0, 0, 0, 255},
    };
    for (const Case& c : cases) {
        const wxColour col = getScheme(c.lo, c.hi, c.value, c.maximise, c.filter, c.scheme);
        EXPECT_EQ(int(col.Red()), c.r) << c.value << " scheme " << c.scheme << " filter " << c.filter;
        EXPECT_EQ(int(col.Green()), c.g) << c.value << " scheme " << c.scheme << " filter " << c.filter;
        EXPECT_EQ(int(col.Blue()), c.b) << c.value << " scheme " << c.scheme << " filter " << c.filter;
    }
}

TEST(OptimiserColours, CubeColours)
{
    // Base 7: n = 2, the corners of levels 0 and 127 (red from c, green
    // from a, blue from b).
    const int corners[8][3] = {{0, 0, 0},     {0, 127, 0},     {0, 0, 127},   {0, 127, 127},
                               {127, 0, 0},   {127, 127, 0},   {127, 0, 127}, {127, 127, 127}};
    for (int i = 0; i < 8; ++i) {
        const wxColour c = CubeColour(i, 7);
        EXPECT_EQ(int(c.Red()), corners[i][0]) << i;
        EXPECT_EQ(int(c.Green()), corners[i][1]) << i;
        EXPECT_EQ(int(c.Blue()), corners[i][2]) << i;
    }
    EXPECT_EQ(CubeColour(1, 8), wxColour(0, 85, 0));
    for (int b : {0, 1, 7, 26, 100}) EXPECT_EQ(CubeColour(0, b), wxColour(0, 0, 0)) << b;
    EXPECT_EQ(CubeColour(0, 0), wxColour(0, 0, 0));
}

}  // namespace
