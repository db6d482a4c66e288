// The text editor frame over a source held in the test: the text arrives at
// the first idle event, apply and revert follow the modified state, the
// editing tools follow the control, a refusing source keeps the edits, and a
// close writes unapplied edits back.
#include <gtest/gtest.h>

#include <string>

#include <wx/app.h>
#include <wx/toolbar.h>

#include "gui_env.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrtextedframe.h"

namespace {

// A source the test can inspect and make fail.
struct Source {
    std::string text;
    bool loadFails = false;
    bool saveRefuses = false;
    int loads = 0;
    int saves = 0;
};

class SourceFrame : public zrTextEdFrame {
public:
    SourceFrame(Source& s, bool* destroyed = nullptr)
        : zrTextEdFrame(testgui::Parent(), "source"), src(s), gone(destroyed)
    {}
    ~SourceFrame() override
    {
        if (gone) *gone = true;
    }
    bool OnLoadTextFromSrc(ZRString& text) override
    {
        ++src.loads;
        if (src.loadFails) {
            zrerr().set(ZRERR_GENERAL, "source unreadable");
            return false;
        }
        text = ZRString(src.text.data(), static_cast<int>(src.text.size()));
        return true;
    }
    bool OnSaveTextToSrc(ZRString& text) override
    {
        ++src.saves;
        if (src.saveRefuses) return false;
        src.text.assign(text.Chars(), text.Length());
        return true;
    }
    using zrTextEdFrame::ReadFromSrc;
    using zrTextEdFrame::WriteToSrc;

    void Idle()
    {
        wxIdleEvent e;
        ProcessWindowEvent(e);
    }
    void Tool(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(this);
        ProcessWindowEvent(e);
    }
    bool Enabled(int id)
    {
        wxUpdateUIEvent e(id);
        e.SetEventObject(this);
        ProcessWindowEvent(e);
        return e.GetSetEnabled() && e.GetEnabled();
    }
    // Text put in by the program does not count as the user's edit: mark it.
    void Type(const char* s)
    {
        GetTextCtrl()->WriteText(wxString::FromUTF8(s));
        GetTextCtrl()->MarkDirty();
    }
    std::string Shown() const { return std::string(GetTextCtrl()->GetValue().utf8_str()); }

    Source& src;
    bool* gone;
};

class TextEdFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testgui::Reset();
        zrerr().reset();
        src.text = "first line\nsecond line\n";
    }
    void TearDown() override
    {
        if (frame) frame->Destroy();
        testgui::Pump();
        zrerr().reset();
    }
    SourceFrame* Open()
    {
        frame = new SourceFrame(src);
        return frame;
    }
    Source src;
    SourceFrame* frame = nullptr;
};

TEST_F(TextEdFrameTest, TextArrivesAtTheFirstIdleEventCleanWithTheCaretAtTheStart)
{
    SourceFrame* f = Open();
    // The constructor cannot reach the derived loader.
    EXPECT_EQ(src.loads, 0);
    EXPECT_EQ(f->Shown(), "");
    EXPECT_FALSE(f->IsLoaded());
    EXPECT_FALSE(f->IsShown());

    f->Idle();
    EXPECT_TRUE(f->IsLoaded());
    EXPECT_EQ(src.loads, 1);
    EXPECT_EQ(f->Shown(), src.text);
    EXPECT_EQ(f->GetTextCtrl()->GetInsertionPoint(), 0);
    EXPECT_FALSE(f->GetTextCtrl()->IsModified());
    EXPECT_FALSE(f->Enabled(wxID_APPLY));
    EXPECT_FALSE(f->Enabled(wxID_REVERT));

    // Later idle events never overwrite what the user typed.
    src.text = "changed behind the frame";
    f->Type("typed ");
    f->Idle();
    f->Idle();
    EXPECT_EQ(src.loads, 1);
    EXPECT_NE(f->Shown().find("typed "), std::string::npos);
}

TEST_F(TextEdFrameTest, ApplyAndRevertFollowTheModifiedState)
{
    struct Case {
        const char* name;
        int tool;
        const char* sourceAfter;  // what the source holds afterwards
        const char* shownAfter;   // what the control shows afterwards
    };
    const Case cases[] = {
        {"apply stores the edit", wxID_APPLY, "new text", "new text"},
        {"revert restores the source", wxID_REVERT, "old text", "old text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src.text = "old text";
        SourceFrame* f = Open();
        f->Idle();
        f->GetTextCtrl()->SelectAll();
        f->Type("new text");
        EXPECT_TRUE(f->GetTextCtrl()->IsModified());
        EXPECT_TRUE(f->Enabled(wxID_APPLY));
        EXPECT_TRUE(f->Enabled(wxID_REVERT));
        f->Tool(c.tool);
        EXPECT_EQ(src.text, c.sourceAfter);
        EXPECT_EQ(f->Shown(), c.shownAfter);
        EXPECT_FALSE(f->Enabled(wxID_APPLY));
        EXPECT_FALSE(f->Enabled(wxID_REVERT));
        frame->Destroy();
        frame = nullptr;
        testgui::Pump();
    }
}

TEST_F(TextEdFrameTest, SourceFailuresKeepTheControlAndItsEdits)
{
    SourceFrame* f = Open();
    f->Idle();
    f->Type("edit ");
    const std::string edited = f->Shown();

    // A refused store leaves the edit pending, so apply stays enabled.
    src.saveRefuses = true;
    f->Tool(wxID_APPLY);
    EXPECT_EQ(src.saves, 1);
    EXPECT_EQ(src.text, "first line\nsecond line\n");
    EXPECT_TRUE(f->Enabled(wxID_APPLY));

    // A source that cannot deliver leaves the control as it was; the revert
    // shows its error and clears the record.
    src.loadFails = true;
    f->Tool(wxID_REVERT);
    EXPECT_EQ(f->Shown(), edited);
    EXPECT_TRUE(f->GetTextCtrl()->IsModified());
    EXPECT_EQ(static_cast<int>(zrerr()), 0);

    // Once the source takes the text again, apply succeeds.
    src.saveRefuses = false;
    f->Tool(wxID_APPLY);
    EXPECT_EQ(src.text, edited);
    EXPECT_FALSE(f->Enabled(wxID_APPLY));
}

TEST_F(TextEdFrameTest, CloseWritesUnappliedEditsBackWithoutAQuestion)
{
    struct Case {
        const char* name;
        bool edit;
        bool refuse;
        int saves;
        const char* sourceAfter;
    };
    const Case cases[] = {
        {"edited", true, false, 1, "closing edit first line\nsecond line\n"},
        {"unedited", false, false, 0, "first line\nsecond line\n"},
        {"edited, source refuses", true, true, 1, "first line\nsecond line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src = Source{};
        src.text = "first line\nsecond line\n";
        src.saveRefuses = c.refuse;
        bool gone = false;
        auto* f = new SourceFrame(src, &gone);
        f->Idle();
        if (c.edit) f->Type("closing edit ");
        f->Close(false);
        testgui::Pump();
        // The frame goes whether or not the source took the text.
        EXPECT_TRUE(gone);
        EXPECT_EQ(src.saves, c.saves);
        EXPECT_EQ(src.text, c.sourceAfter);
        EXPECT_TRUE(testgui::Boxes().empty());
    }
}

// Cut goes through the display's clipboard, shared with the other test
// programs: a "...Clipboard" suite runs one at a time.
class TextEdFrameClipboard : public TextEdFrameTest {};

TEST_F(TextEdFrameClipboard, EditingToolsFollowTheControl)
{
    SourceFrame* f = Open();
    f->Idle();
    wxTextCtrl* t = f->GetTextCtrl();

    t->SetSelection(0, 0);
    EXPECT_FALSE(f->Enabled(wxID_COPY));
    EXPECT_FALSE(f->Enabled(wxID_CUT));
    EXPECT_FALSE(f->Enabled(wxID_UNDO));
    EXPECT_FALSE(f->Enabled(wxID_REDO));

    t->SetSelection(0, 5);  // "first"
    EXPECT_TRUE(f->Enabled(wxID_COPY));
    EXPECT_TRUE(f->Enabled(wxID_CUT));
    f->Tool(wxID_CUT);
    EXPECT_EQ(f->Shown(), " line\nsecond line\n");
    EXPECT_TRUE(f->Enabled(wxID_APPLY));

    // Undo brings the cut text back; only then can it be redone.
    EXPECT_TRUE(f->Enabled(wxID_UNDO));
    EXPECT_FALSE(f->Enabled(wxID_REDO));
    f->Tool(wxID_UNDO);
    EXPECT_EQ(f->Shown(), "first line\nsecond line\n");
    EXPECT_TRUE(f->Enabled(wxID_REDO));
    f->Tool(wxID_REDO);
    EXPECT_EQ(f->Shown(), " line\nsecond line\n");
    EXPECT_FALSE(f->Enabled(wxID_REDO));
}

TEST_F(TextEdFrameTest, ToolBarCarriesTheSevenToolsInOrder)
{
    SourceFrame* f = Open();
    wxToolBar* bar = f->GetToolBarOf();
    ASSERT_NE(bar, nullptr);
    const int ids[] = {wxID_APPLY, wxID_REVERT,    wxID_SEPARATOR, wxID_COPY, wxID_CUT,
                       wxID_PASTE, wxID_SEPARATOR, wxID_UNDO,      wxID_REDO};
    ASSERT_EQ(bar->GetToolsCount(), sizeof(ids) / sizeof(ids[0]));
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        SCOPED_TRACE(i);
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (ids[i] == wxID_SEPARATOR) {
            EXPECT_TRUE(tool->IsSeparator());
        } else {
            EXPECT_EQ(tool->GetId(), ids[i]);
            EXPECT_TRUE(tool->GetNormalBitmap().IsOk()) << "bitmap of tool " << ids[i];
        }
    }
    EXPECT_EQ(bar->GetToolShortHelp(wxID_APPLY), "Commit changes");
    EXPECT_EQ(bar->GetToolShortHelp(wxID_REVERT), "Revert (discard changes)");
    EXPECT_EQ(bar->GetToolShortHelp(wxID_UNDO), "Undo last command");
    EXPECT_EQ(f->GetName(), "zrTextEdFrame");
}

TEST_F(TextEdFrameTest, LongTextIsTakenWholeAndRoundTrips)
{
    // Far beyond a text control's default limit; non-ASCII survives too.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + " \xc2\xb5m\n";
    src.text = big;
    SourceFrame* f = Open();
    f->Idle();
    EXPECT_EQ(f->Shown().size(), big.size());
    f->GetTextCtrl()->SetInsertionPointEnd();
    f->Type("end");
    f->Tool(wxID_APPLY);
    EXPECT_EQ(src.text, big + "end");
}

TEST_F(TextEdFrameTest, UndoHistoryIsBoundedAndStartsAfresh)
{
    src.text = "";
    SourceFrame* f = Open();
    f->Idle();
    TextEdCtrl* t = f->GetTextCtrl();
    // The oldest steps are forgotten beyond the bound: undoing everything
    // that is kept stops at the text after the first few edits.
    const size_t extra = 5;
    for (size_t i = 0; i < TextEdCtrl::kMaxSteps + extra; ++i) {
        t->SetInsertionPointEnd();
        t->WriteText("x");
    }
    size_t undone = 0;
    while (t->CanUndo() && undone <= TextEdCtrl::kMaxSteps) {
        t->Undo();
        ++undone;
    }
    EXPECT_EQ(undone, TextEdCtrl::kMaxSteps);
    EXPECT_EQ(f->Shown(), std::string(extra, 'x'));
    EXPECT_TRUE(t->CanRedo());
    // Loading the source again leaves nothing to undo or redo.
    src.text = "fresh";
    f->ReloadFromSrc();
    EXPECT_FALSE(t->CanUndo());
    EXPECT_FALSE(t->CanRedo());
    EXPECT_EQ(f->Shown(), "fresh");
}

}  // namespace
