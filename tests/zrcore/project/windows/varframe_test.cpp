// The variables window: every edit becomes a command on the node (recorded
// by the interpreter, with names and expressions quoted) and the grid
// follows the node, whoever changed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "win_env.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrmsgdialogs.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/windows/zrvarframe.h"

namespace {

using wintest::Pump;

// Opens the variables window on V, which starts with a = 2 and b = a*3. Tests act through cell
// edits, menu ids or direct commands and then compare three things: the recorded statements, the
// node and the grid.
class VarWindow : public wintest::ProjectFixture {
protected:
    void SetUp() override
    {
        wintest::ProjectFixture::SetUp();
        view = new zrVariablesNodeView(V);
        ASSERT_TRUE(view->Display());
        frame = view->getVariablesFrame();
        ASSERT_NE(frame, nullptr);
        Pump();
        // Leaves the record empty, so that a test may expect exactly one statement, or none.
        command->statements.clear();
    }
    void TearDown() override
    {
        view->Undisplay();
        Pump();
        delete view;
        wintest::ProjectFixture::TearDown();
    }
    wxGrid* Grid() { return frame->getGrid(); }
    std::string Cell(int row, int col) { return std::string(Grid()->GetCellValue(row, col).utf8_str()); }
    // Types text into the expression cell of a row, as the grid's editor
    // leaves it when the user ends the edit.
    void EditExpression(int row, const std::string& text)
    {
        // Setting a cell from code sends no event, so the change event that follows the end of an
        // edit is made by hand. Column 1 is the expression.
        Grid()->SetCellValue(row, 1, wxString::FromUTF8(text.c_str()));
        wxGridEvent e(Grid()->GetId(), wxEVT_GRID_CELL_CHANGED, Grid(), row, 1);
        Grid()->GetEventHandler()->ProcessEvent(e);
    }
    void Menu(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(e);
        Pump();
    }
    bool Enabled(int id)
    {
        // Asks the frame as wxWidgets does before it shows an item. The event reports disabled as
        // long as no handler enables it, so an id without a handler comes back as false.
        wxUpdateUIEvent e(id);
        e.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(e);
        return e.GetEnabled();
    }
    // The name dialog answered with text: its OK check decides.
    void AnswerName(const std::string& text)
    {
        wintest::SetDialogAnswer([text](wxDialog* d) {
            auto* n = dynamic_cast<zrVariableNameDialog*>(d);
            if (!n) return int(wxID_CANCEL);
            n->getNameField()->SetValue(wxString::FromUTF8(text.c_str()));
            const int r = n->CheckName();
            // CheckName gives 0 for a refused name, and the dialog would then stay open for
            // another try. Nobody is there to type one, so the answer is Cancel; any other result
            // ends the dialog as it is.
            return r == 0 ? int(wxID_CANCEL) : r;
        });
    }
    std::string Quoted(const std::string& s) { return InsertCtlChars(ZRString(s.c_str())).Chars(); }
    // Reads the names from the node, while GridNames reads them from the window. A test that
    // compares both sees a grid that has fallen behind.
    std::string Names()
    {
        std::string s;
        // Variables count from 0 here, unlike the entries of a List.
        for (unsigned i = 0; i < V->GetNumVariables(); ++i)
            s += std::string(i ? "," : "") + V->GetVariable(int(i))->GetName().Chars();
        return s;
    }
    std::string GridNames()
    {
        std::string s;
        for (int i = 0; i < Grid()->GetNumberRows(); ++i) s += std::string(i ? "," : "") + Cell(i, 0);
        return s;
    }

    zrVariablesNodeView* view = nullptr;
    zrVariablesFrame* frame = nullptr;
};

TEST_F(VarWindow, ShowsEveryVariableWithExpressionAndValue)
{
    ASSERT_EQ(Grid()->GetNumberRows(), 2);
    EXPECT_EQ(Cell(0, 0), "a");
    EXPECT_EQ(Cell(0, 1), "2");
    EXPECT_EQ(Cell(0, 2), "2");
    EXPECT_EQ(Cell(1, 0), "b");
    EXPECT_EQ(Cell(1, 1), "a*3");
    EXPECT_EQ(Cell(1, 2), "6");
    // Only the expression can be edited in place. A name is changed through the rename command,
    // and the value is worked out from the expression.
    EXPECT_TRUE(Grid()->IsReadOnly(0, 0));
    EXPECT_TRUE(Grid()->IsReadOnly(0, 2));
    EXPECT_FALSE(Grid()->IsReadOnly(0, 1));
    EXPECT_EQ(std::string(frame->GetTitle().utf8_str()), std::string(V->getTypeName().Chars()) + ": V");
}

// The rows build on each other. With a = 5, b = a*3 shows 15; max(1,7) makes them 7 and 21. The
// third text is refused, so the node must still hold the max(1,7) of the row before.
TEST_F(VarWindow, EditedExpressionBecomesOneQuotedCommandAndValuesFollow)
{
    struct Row {
        const char* name;
        const char* text;
        const char* expression;  // the node's afterwards
        const char* aValue;
        const char* bValue;
    };
    // clang-format off
    const Row rows[] = {
        {"plain number", "5", "5", "5", "15"},
        {"comma inside a call", "max(1,7)", "max(1,7)", "7", "21"},
        // Reaches the node whole as one argument: no second statement runs,
        // and as no number it is refused; the node keeps what it held.
        {"quotes and a semicolon", "1\";removevariable(b);\"", "max(1,7)", nullptr, nullptr},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        command->statements.clear();
        EditExpression(0, row.text);
        // The refused row leaves an error behind, which is cleared so that it can't affect what
        // comes after.
        zrerr().reset();
        ASSERT_EQ(command->statements.size(), 1u);
        EXPECT_EQ(command->statements[0], Path(V) + ".setvariable(" + Quoted("a") + ", " + Quoted(row.text) + ")");
        // Nothing else ran: both variables are still there.
        EXPECT_EQ(Names(), "a,b");
        EXPECT_EQ(std::string(V->GetVariable(0)->GetExpression().Chars()), row.expression);
        // The grid shows what the node holds, accepted or not.
        EXPECT_EQ(Cell(0, 1), row.expression);
        // Null marks a row whose values are not compared, because the edit was refused.
        if (!row.aValue) continue;
        EXPECT_EQ(Cell(0, 2), row.aValue);
        EXPECT_EQ(Cell(1, 2), row.bValue);
    }
}

TEST_F(VarWindow, UnchangedCellRunsNothing)
{
    // The text equals the node's expression. The change event arrives all the same, and the frame
    // has to notice that there is nothing to do.
    EditExpression(1, "a*3");
    EXPECT_TRUE(command->statements.empty());
}

TEST_F(VarWindow, ChangeMadeByCommandUpdatesDependentValues)
{
    // Goes to the node directly and not through the window, as a script would. The grid catches up
    // when Pump lets the event loop run.
    Run(Path(V) + ".setvariable(a, 10)");
    ASSERT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
    Pump();
    EXPECT_EQ(Cell(0, 1), "10");
    EXPECT_EQ(Cell(0, 2), "10");
    EXPECT_EQ(Cell(1, 2), "30");
    // A variable of another node that V's expressions use.
    Run(Path(V) + ".setvariable(b, \"w1+a\")");
    // b is now w1+a, so with a = 10 and w1 = 5 it has to show 15. The change happens in W, and
    // this window must follow it although V itself was not touched.
    Run(Path(W) + ".setvariable(w1, 5)");
    Pump();
    EXPECT_EQ(Cell(1, 2), "15");
}

// One variable goes through its whole life: created as c, renamed to d, moved up, moved back down
// and deleted. Each step checks the command and needs the order left by the one before.
TEST_F(VarWindow, CreateRenameRaiseLowerDeleteRunTheirCommands)
{
    const std::string p = Path(V);
    AnswerName("c");
    Menu(ZRID_VAR_NEW);
    EXPECT_EQ(command->statements.back(), p + ".addvariable(" + Quoted("c") + ")");
    EXPECT_EQ(Names(), "a,b,c");
    EXPECT_EQ(GridNames(), "a,b,c");

    // Rows count from 0, so this is c, the third variable.
    frame->SelectRow(2);
    AnswerName("d");
    Menu(ZRID_VAR_RENAME);
    EXPECT_EQ(command->statements.back(), p + ".renamevariable(" + Quoted("c") + ", " + Quoted("d") + ")");
    EXPECT_EQ(GridNames(), "a,b,d");

    frame->SelectRow(2);
    Menu(ZRID_VAR_RAISE);
    EXPECT_EQ(command->statements.back(), p + ".raisevariable(" + Quoted("d") + ")");
    EXPECT_EQ(Names(), "a,d,b");
    EXPECT_EQ(GridNames(), "a,d,b");
    EXPECT_EQ(frame->getSelectedRow(), 1);  // the moved variable stays selected

    // No row is selected anew. Lower acts on d only because the selection moved with it to row 1.
    Menu(ZRID_VAR_LOWER);
    EXPECT_EQ(command->statements.back(), p + ".lowervariable(" + Quoted("d") + ")");
    EXPECT_EQ(GridNames(), "a,b,d");
    EXPECT_EQ(frame->getSelectedRow(), 2);

    // Delete asks first; Cancel keeps the variable.
    std::string asked;
    wintest::SetDialogAnswer([&asked](wxDialog* d) {
        asked = std::string(d->GetTitle().utf8_str());
        return int(wxID_CANCEL);
    });
    // The statements so far are counted, so that the cancelled delete can be seen to have run
    // nothing.
    const size_t ran = command->statements.size();
    Menu(ZRID_VAR_DELETE);
    EXPECT_EQ(asked, "Delete Variable");
    EXPECT_EQ(command->statements.size(), ran);
    EXPECT_EQ(Names(), "a,b,d");
    wintest::SetDialogAnswer([](wxDialog*) { return int(wxID_OK); });
    frame->SelectRow(2);
    Menu(ZRID_VAR_DELETE);
    EXPECT_EQ(command->statements.back(), p + ".removevariable(" + Quoted("d") + ")");
    EXPECT_EQ(Names(), "a,b");
    EXPECT_EQ(GridNames(), "a,b");
    EXPECT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
}

TEST_F(VarWindow, RenameToTheSameNameOrCancelRunsNothing)
{
    frame->SelectRow(0);
    // The dialog starts with the old name and treats the same name as a cancel, so no rename
    // command is built.
    AnswerName("a");
    Menu(ZRID_VAR_RENAME);
    wintest::SetDialogAnswer(nullptr);
    Menu(ZRID_VAR_NEW);
    EXPECT_TRUE(command->statements.empty());
    EXPECT_EQ(Names(), "a,b");
}

// CheckName has three results: 0 for a refused name, wxID_CANCEL for the name the dialog started
// with, and wxID_OK for a usable one. A refusal also changes the prompt, except for an empty name,
// which leaves both the prompt and the message line as they were.
TEST_F(VarWindow, NameDialogRefusesBadNames)
{
    struct Row {
        const char* name;
        const char* text;
        int result;
        const char* message;
        const char* prompt;
    };
    // clang-format off
    const Row rows[] = {
        {"empty", "", 0, "", "Enter a name for the variable:"},
        {"unchanged name", "a", wxID_CANCEL, "", "Enter a name for the variable:"},
        {"blank inside", "x y", 0, "Variable names must not contain spaces.", "Enter a valid name for the variable:"},
        {"digit first", "1x", 0, "Variable names must start with a letter (A-Z or a-z).",
         "Enter a valid name for the variable:"},
        {"minus inside", "x-y", 0,
         "Variable names must contain only letters (A-Z and a-z),\ndigits (0-9) and underscores (_).",
         "Enter a valid name for the variable:"},
        {"name of another node's variable", "w1", 0,
         "This name has already been used for another variable in the same\nvariables node or another variables node "
         "in the same root project.", "Enter a unique name for the variable:"},
        {"fresh name", "x_2", wxID_OK, "", "Enter a name for the variable:"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so that no message or prompt is left from the row before. It is
        // never shown; CheckName is called directly.
        zrVariableNameDialog d(V->GetNameSpace(), frame, "Rename Variable", "a", wxDefaultPosition);
        d.getNameField()->SetValue(row.text);
        EXPECT_EQ(d.CheckName(), row.result);
        EXPECT_EQ(std::string(d.getMessage()->GetLabel().utf8_str()), row.message);
        EXPECT_EQ(std::string(d.getPrompt()->GetLabel().utf8_str()), row.prompt);
        // Shown whole: the line is as large as its text, inside the dialog.
        const wxSize best = d.getMessage()->GetBestSize(), got = d.getMessage()->GetSize();
        // The messages differ in length, and two of them have a line break. The label has to grow
        // with its text in both directions, and its right edge must stay within the dialog.
        EXPECT_GE(got.x, best.x) << "the message is cut at its right";
        EXPECT_GE(got.y, best.y) << "the message is cut below";
        EXPECT_LE(d.getMessage()->GetPosition().x + got.x, d.GetClientSize().x) << "the message runs off the dialog";
    }
}

// With two rows, the first can't be raised and the last can't be lowered. Selecting row -1 clears
// the selection, which turns off all four items.
TEST_F(VarWindow, ItemsAreEnabledOnlyWhereTheyApply)
{
    struct Row {
        const char* name;
        int selected;
        bool rename, raise, lower;
    };
    // clang-format off
    const Row rows[] = {
        {"nothing selected", -1, false, false, false},
        {"first row", 0, true, false, true},
        {"last row", 1, true, true, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame->SelectRow(row.selected);
        EXPECT_EQ(Enabled(ZRID_VAR_RENAME), row.rename);
        // Delete has no column of its own in the table: like Rename, it needs just a selected row.
        EXPECT_EQ(Enabled(ZRID_VAR_DELETE), row.rename);
        EXPECT_EQ(Enabled(ZRID_VAR_RAISE), row.raise);
        EXPECT_EQ(Enabled(ZRID_VAR_LOWER), row.lower);
    }
    // Save: only with unsaved changes and while nothing runs.
    P->MarkDirty(false);
    EXPECT_FALSE(Enabled(ZRID_VAR_SAVEPROJECT));
    P->MarkDirty(true);
    EXPECT_TRUE(Enabled(ZRID_VAR_SAVEPROJECT));
    running = 1;
    EXPECT_FALSE(Enabled(ZRID_VAR_SAVEPROJECT));
    EXPECT_FALSE(Enabled(ZRID_VAR_SAVEPROJECTAS));
    // The run flag is global and has to be back at 0 before the next check and for the tests that
    // follow.
    running = 0;
    EXPECT_TRUE(Enabled(ZRID_VAR_SAVEPROJECTAS));
}

TEST_F(VarWindow, ClosedWindowLeavesTheViewAndIgnoresLaterChanges)
{
    // The window closes itself here, without the view being asked. The view has to learn of it,
    // since the commands below would otherwise update a grid that no longer exists.
    frame->Close(true);
    Pump();
    EXPECT_FALSE(view->IsDisplayed());
    // The node goes on changing without a window.
    Run(Path(V) + ".addvariable(z)");
    Run(Path(V) + ".setvariable(a, 4)");
    EXPECT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
    // Shown again: a fresh window with the node's present state.
    ASSERT_TRUE(view->Display());
    // The old pointer belongs to the destroyed window, and Grid() and Cell() go through this
    // member, so it must be fetched again before they are used.
    frame = view->getVariablesFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(GridNames(), "a,b,z");
    // a was set to 4 while no window was open, so b = a*3 must show 12 at once.
    EXPECT_EQ(Cell(1, 2), "12");
}

}  // namespace
