// The command window: prompt protection, Enter and history, output trimming,
// the calculation lock, and Tab completion over the published object tree
// (which must never run a command).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels_env.h"
#include "zrcore/app/zrcmdcompletion.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

namespace {

using panels::Char;
using panels::KeyDown;

// Records what the control hands over and answers like the real processor.
class RecordingProcessor : public SimpleTerminalInputProcessor {
public:
    explicit RecordingProcessor(std::vector<std::string>* log) : m_log(log) {}
    bool OnTermnialTextEntered(const wxString& text, ZrCommandInputCtrl* ctrl) override
    {
        m_log->push_back(std::string(text.utf8_str()));
        return SimpleTerminalInputProcessor::OnTermnialTextEntered(text, ctrl);
    }

private:
    std::vector<std::string>* m_log;
};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        running = 0;
        ctrl = new ZrCommandInputCtrl(panels::Parent(), wxID_ANY, "", wxDefaultPosition, wxSize(500, 300));
        ctrl->setPromptText(">>>");
        ctrl->setInputProcessor(new RecordingProcessor(&entered));
    }
    void TearDown() override
    {
        running = 0;
        ctrl->Destroy();
        panels::Pump();
        zrerr().reset();
    }
    void Type(const wxString& s) { ctrl->WriteText(s); }
    void Enter(const wxString& s)
    {
        ctrl->SetInsertionPointEnd();
        Type(s);
        KeyDown(ctrl, WXK_RETURN);
    }
    std::string Text() { return std::string(ctrl->GetValue().utf8_str()); }
    std::string Input() { return std::string(ctrl->getInputText(false).utf8_str()); }
    int Column()
    {
        long x = 0, y = 0;
        ctrl->PositionToXY(ctrl->GetInsertionPoint(), &x, &y);
        return static_cast<int>(x);
    }

    ZrCommandInputCtrl* ctrl = nullptr;
    std::vector<std::string> entered;
};

TEST_F(CommandLine, PromptIsProtectedFromEditingKeys)
{
    struct Row {
        const char* name;
        int key;
        bool ctrlKey, shift;
        int caretCol;  // where the caret stands before the key
        bool passed;   // handed on to the native control
        int caretAfter;
    };
    // clang-format off
    const Row rows[] = {
        {"backspace right after the prompt", WXK_BACK, false, false, 3, false, 3},
        {"backspace inside the input",       WXK_BACK, false, false, 5, true,  5},
        {"left right after the prompt",      WXK_LEFT, false, false, 3, false, 3},
        {"left inside the input",            WXK_LEFT, false, false, 5, true,  5},
        {"home goes to the prompt's end",    WXK_HOME, false, false, 7, false, 3},
        {"ctrl+left into the prompt stops",  WXK_LEFT, true,  false, 5, false, 3},
        {"ctrl+left over a word is native",  WXK_LEFT, true,  false, 10, true, 10},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ctrl->setInputText(">>>abc defg");
        ctrl->SetInsertionPoint(ctrl->XYToPosition(row.caretCol, 0));
        EXPECT_EQ(KeyDown(ctrl, row.key, row.ctrlKey, row.shift), row.passed);
        EXPECT_EQ(Column(), row.caretAfter);
        EXPECT_EQ(Text(), ">>>abc defg");
    }
    // Shift+Home selects from the prompt's end to the caret.
    ctrl->SetInsertionPoint(ctrl->XYToPosition(6, 0));
    EXPECT_FALSE(KeyDown(ctrl, WXK_HOME, false, true));
    long from = 0, to = 0;
    ctrl->GetSelection(&from, &to);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 6);
    // Backspace as a character right after the prompt is swallowed too.
    ctrl->SetInsertionPoint(3);
    EXPECT_FALSE(Char(ctrl, WXK_BACK));
}

TEST_F(CommandLine, EnterHandsTheTextOverAndKeepsAShortHistory)
{
    Enter("first");
    Enter("first");  // the same again is stored once
    Enter("second");
    ASSERT_EQ(entered, (std::vector<std::string>{"first", "first", "second"}));
    ASSERT_EQ(ctrl->getHistory().size(), 2u);
    EXPECT_EQ(ctrl->getHistoryPosition(), 2);
    // The simple processor echoes: the output is above a fresh prompt.
    EXPECT_EQ(Text(), "first\nfirst\nsecond\n>>>");
    EXPECT_EQ(ctrl->getInputLine(), 3);

    for (int k = 0; k < 25; ++k) Enter(wxString::Format("cmd%d", k));
    ASSERT_EQ(static_cast<int>(ctrl->getHistory().size()), ZrCommandInputCtrl::kMaxHistory);
    EXPECT_EQ(ctrl->getHistory()[0], "cmd4");
    EXPECT_EQ(ctrl->getHistory().Last(), "cmd24");

    // Ctrl+Up from a fresh input shows the newest first, then older ones.
    KeyDown(ctrl, WXK_UP, true);
    EXPECT_EQ(Input(), "cmd24");
    KeyDown(ctrl, WXK_UP, true);
    EXPECT_EQ(Input(), "cmd23");
    KeyDown(ctrl, WXK_DOWN, true);
    EXPECT_EQ(Input(), "cmd24");
    // At the newest entry Ctrl+Down keeps the input as it is.
    KeyDown(ctrl, WXK_DOWN, true);
    EXPECT_EQ(Input(), "cmd24");
    // Escape leaves the prompt alone.
    EXPECT_FALSE(KeyDown(ctrl, WXK_ESCAPE));
    EXPECT_EQ(ctrl->getInputText(true), ">>>");
}

TEST_F(CommandLine, EnterOnAnOldLineTakesItDownWithoutRunningIt)
{
    Enter("alpha");
    Enter("beta");
    entered.clear();
    ctrl->SetInsertionPoint(ctrl->XYToPosition(2, 0));  // inside "alpha"
    EXPECT_FALSE(KeyDown(ctrl, WXK_RETURN));
    EXPECT_TRUE(entered.empty());
    EXPECT_EQ(Input(), "alpha");
    EXPECT_EQ(Text(), "alpha\nbeta\n>>>alpha");
}

TEST_F(CommandLine, ClsEmptiesTheWindowAndEntersTheHistory)
{
    Enter("one");
    Enter("cls");
    EXPECT_EQ(Text(), ">>>");
    EXPECT_EQ(ctrl->getInputLine(), 0);
    EXPECT_EQ(ctrl->getHistory().Last(), "cls");
}

TEST_F(CommandLine, OutputIsTrimmedAndReplacesUnenteredInput)
{
    Type("half typed");
    ctrl->AppendOutputText("result");
    EXPECT_EQ(Text(), "result\n>>>");

    // An output longer than the window holds keeps its last characters.
    std::string big(40000, 'a');
    for (size_t k = 0; k < big.size(); k += 97) big[k] = 'b';
    ctrl->AppendOutputText(wxString(big));
    EXPECT_EQ(Text(), big.substr(big.size() - 32000) + "\n>>>");

    // Outputs that add up past the limit drop the oldest characters.
    ctrl->ClearOutput();
    for (int k = 0; k < 50; ++k) ctrl->AppendOutputText(wxString(std::string(999, 'x')));
    const long len = ctrl->GetLastPosition();
    EXPECT_LE(len, ZrCommandInputCtrl::kMaxChars + 4);
    EXPECT_GE(len, ZrCommandInputCtrl::kTrimTo - 1000);
    EXPECT_TRUE(ctrl->getInputText(true) == ">>>");
}

TEST_F(CommandLine, NothingIsTypedOrRunWhileACalculationRuns)
{
    ctrl->SetInsertionPointEnd();
    running = 1;
    struct Row {
        const char* name;
        int key;
        bool ctrlKey;
    };
    const Row rows[] = {{"enter", WXK_RETURN, false},
                        {"a letter", 'a', false},
                        {"history", WXK_UP, true},
                        {"tab", WXK_TAB, false},
                        {"escape", WXK_ESCAPE, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(KeyDown(ctrl, row.key, row.ctrlKey));
        EXPECT_FALSE(Char(ctrl, row.key, row.ctrlKey));
    }
    EXPECT_TRUE(entered.empty());
    running = 0;
    EXPECT_TRUE(Char(ctrl, 'a'));  // typed once the calculation is over
}

TEST_F(CommandLine, TextAboveTheInputLineCanBeCopiedButNotChanged)
{
    Enter("old output");
    ctrl->SetInsertionPoint(2);
    EXPECT_FALSE(Char(ctrl, 'x'));
    EXPECT_TRUE(Char(ctrl, 'c', true));
    EXPECT_TRUE(Char(ctrl, WXK_LEFT));  // special keys move the caret
    // Down on the line just above the input line jumps into the input.
    EXPECT_FALSE(KeyDown(ctrl, WXK_DOWN));
    EXPECT_EQ(ctrl->GetInsertionPoint(), ctrl->GetLastPosition());
}

// ---------------------------------------------------------------- completion

// The captured boxes: candidates as listed, and what the test does in them.
struct BoxScript {
    std::vector<std::string> names;
    std::string typed;  // typed into the box's line (empty: nothing)
    int end = wxID_OK;  // wxID_OK accepts through Enter, wxID_CANCEL escapes
    bool seen = false;
    bool above = false;
    int selectedAtOpen = -2;
};
BoxScript* script = nullptr;

int DriveBox(ZrCommandCompletionBox& box)
{
    script->seen = true;
    script->selectedAtOpen = box.getListBox()->GetSelection();
    for (unsigned k = 0; k < box.getListBox()->GetCount(); ++k)
        script->names.push_back(std::string(box.getListBox()->GetString(k).utf8_str()));
    if (!script->typed.empty()) box.getLineCtrl()->SetValue(script->typed);  // raises the text event
    if (script->end == wxID_CANCEL)
        panels::KeyDown(box.getLineCtrl(), WXK_ESCAPE);
    else {
        wxCommandEvent e;
        box.OnEnter(e);
    }
    return box.GetReturnCode();
}

class Completion : public CommandLine {
protected:
    void SetUp() override
    {
        CommandLine::SetUp();
        manager = new zrProjectManager;
        project = new zrProject;
        project->setName("P");
        ASSERT_TRUE(manager->AddNode(project));
        command = new panels::RecordingCommand(manager);
        ctrl->setInputProcessor(new ZrCommandInputProcessor(command));
        old = zrSetCompletionBoxSeam(DriveBox);
        script = &box;
    }
    void TearDown() override
    {
        zrSetCompletionBoxSeam(old);
        script = nullptr;
        delete command;
        delete manager;
        CommandLine::TearDown();
    }
    // Writes the input and presses Tab with the caret at column col of the
    // input (after the prompt; -1: at the end).
    void Tab(const std::string& input, int col = -1)
    {
        ctrl->setInputText(">>>" + wxString(input));
        const int c = col < 0 ? static_cast<int>(input.size()) : col;
        ctrl->SetInsertionPoint(ctrl->XYToPosition(3 + c, ctrl->getInputLine()));
        EXPECT_FALSE(KeyDown(ctrl, WXK_TAB));
    }

    zrProjectManager* manager = nullptr;
    zrProject* project = nullptr;
    panels::RecordingCommand* command = nullptr;
    zrCompletionBoxRunFn old = nullptr;
    BoxScript box;
};

TEST_F(Completion, AUniqueBeginningCompletesWithoutABox)
{
    Tab("app.closeal");
    EXPECT_FALSE(box.seen);
    EXPECT_EQ(Input(), "app.closeall");
    EXPECT_TRUE(command->statements.empty());  // completing runs nothing
    EXPECT_EQ(manager->ProjectCount(), 1);

    // The whole name under the caret is replaced, also its part to the right.
    Tab("app.closeaXYZ", 10);
    EXPECT_EQ(Input(), "app.closeall");
}

TEST_F(Completion, ABoxListsTheSortedMembersWithNothingSelected)
{
    box.end = wxID_CANCEL;
    Tab("app.");
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.selectedAtOpen, wxNOT_FOUND);
    ASSERT_GT(box.names.size(), 3u);
    std::vector<std::string> sorted = box.names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(box.names, sorted);
    EXPECT_NE(std::find(box.names.begin(), box.names.end(), "closeall"), box.names.end());
    EXPECT_NE(std::find(box.names.begin(), box.names.end(), "subnodes"), box.names.end());
    // Escape leaves the command line as it was.
    EXPECT_EQ(Input(), "app.");
}

TEST_F(Completion, TypingInTheBoxPicksTheClosestNameAndEnterTakesIt)
{
    box.typed = "SUBN";  // case does not matter
    Tab("app.");
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(Input(), "app.subnodes");
    // A typed text holding "(" is taken as typed.
    box = BoxScript();
    box.typed = "subnodes(1";
    Tab("app.");
    EXPECT_EQ(Input(), "app.subnodes(1");
}

TEST_F(Completion, NeverRunsACommandWrittenInThePath)
{
    struct Row {
        const char* name;
        const char* input;
    };
    // clang-format off
    const Row rows[] = {
        {"a call before the dot",          "app.closeall()."},
        {"a call in the middle",           "app.closeall().name."},
        {"a command named without a call", "app.closeall."},
        {"a command deeper in the path",   "app.closeall.subnodes."},
        {"an unknown name",                "app.nosuchthing."},
        {"an unknown root",                "nosuch."},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        box = BoxScript();
        Tab(row.input);
        EXPECT_FALSE(box.seen);
        EXPECT_EQ(Input(), row.input);
        EXPECT_EQ(manager->ProjectCount(), 1);
        EXPECT_TRUE(command->statements.empty());
        EXPECT_EQ(static_cast<int>(zrerr()), 0);
    }
}

TEST_F(Completion, ReachesIntoListElementsAndShowsAFunctionsSignature)
{
    ZrCommandInputProcessor p(command);
    wxArrayString c;
    EXPECT_TRUE(p.OnTerminalCmdCompletion("app.subnodes[1].", c));
    bool hasName = false;
    for (const wxString& s : c) hasName = hasName || s.StartsWith("nodename");
    EXPECT_TRUE(hasName);
    c.clear();
    EXPECT_TRUE(p.OnTerminalCmdCompletion("x = app.closeall(", c));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(c[0].StartsWith("closeall"));
    c.clear();
    EXPECT_FALSE(p.OnTerminalCmdCompletion("", c));
    EXPECT_EQ(manager->ProjectCount(), 1);
}

TEST_F(Completion, EnterRunsTheLineThroughTheCommandObject)
{
    command->sink = ctrl;
    const bool echo = zrCommandObject::EnableEcho(true);
    Enter("app.numsubnodes()");
    ASSERT_EQ(command->statements, (std::vector<std::string>{"app.numsubnodes()"}));
    EXPECT_NE(command->written.find("app.numsubnodes()"), std::string::npos);  // echoed
    EXPECT_NE(Text().find("app.numsubnodes()"), std::string::npos);
    EXPECT_EQ(ctrl->getInputText(true), ">>>");
    Enter("app.subnodes[1].rename(\"R (x)\")");
    EXPECT_EQ(std::string(project->getName().Chars()), "R (x)");
    EXPECT_EQ(ctrl->getHistory().size(), 2u);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);  // the record is reset after each line
    zrCommandObject::EnableEcho(echo);
    command->sink = nullptr;
}

TEST_F(Completion, TabWithoutAProcessorInsertsNothing)
{
    ctrl->setInputProcessor(nullptr);
    Tab("app.closeal");
    EXPECT_EQ(Input(), "app.closeal");
}

TEST(CompletionBox, SplitsCandidatesAndMatchesIgnoringCase)
{
    struct Row {
        const char* name;
        const char* candidate;
        const char* expectName;
        const char* expectDesc;
    };
    // clang-format off
    const Row rows[] = {
        {"name, type and description", "open     function - (file): opens", "open", "function - (file): opens"},
        {"a name alone",               "value",                             "value", ""},
        {"punctuation dropped",        "x_1  :: int",                       "x_1", "int"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wxString n, d;
        ZrCommandCompletionBox::SplitCandidate(row.candidate, n, d);
        EXPECT_EQ(n, row.expectName);
        EXPECT_EQ(d, row.expectDesc);
    }

    wxArrayString c;
    c.Add("alpha  int - first");
    c.Add("Beta  int - second");
    c.Add("bet  int - third");
    ZrCommandCompletionBox b(panels::Parent(), "Complete", "", *wxNORMAL_FONT, c, wxDefaultPosition, wxSize(250, 150),
                             false);
    EXPECT_EQ(b.getListBox()->GetSelection(), wxNOT_FOUND);
    struct Match {
        const char* typed;
        int expect;
    };
    const Match matches[] = {{"BE", 1}, {"bet", 1}, {"beta", 1}, {"zz", 0}, {"ALP", 0}};
    for (const Match& m : matches) {
        SCOPED_TRACE(m.typed);
        b.getLineCtrl()->SetValue(m.typed);
        EXPECT_EQ(b.getListBox()->GetSelection(), m.expect);
        EXPECT_EQ(b.getLineCtrl()->GetValue(), m.typed);  // the line is not changed
    }
    EXPECT_EQ(b.getDescriptionPane()->GetValue(), "int - first");
    b.OnMoveSelection(false);
    EXPECT_EQ(b.getLineCtrl()->GetValue(), "Beta");
    b.OnMoveToEnd(true);
    EXPECT_EQ(b.getLineCtrl()->GetValue(), "bet");
    b.OnMoveSelection(false);  // stays at the last
    EXPECT_EQ(b.getListBox()->GetSelection(), 2);
    panels::Char(b.getLineCtrl(), '`');
    EXPECT_EQ(b.GetReturnCode(), wxID_CANCEL);
}

}  // namespace
