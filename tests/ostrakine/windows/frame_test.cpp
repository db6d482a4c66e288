// The optimiser window opened from its node: the frame's menus and tools,
// and every menu action as the command it sends.
#include <algorithm>

#include <wx/menu.h>
#include <wx/toolbar.h>

#include "os_win_env.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/app/zrblockeditor.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"

namespace {

using ostwin::Boxes;

// Keeps the ids in the order the events arrive, repeats included, so a test can check both how
// often an event came and which came first.
class EventCounter : public zrEventListener {
public:
    void OnEvent(zrEvent& e, int) override { ids.push_back(e.id); }
    std::vector<int> ids;
};

// Adds nothing to the window fixture; it gives the tests below a suite name of their own.
class OptimiserFrame : public ostwin::WindowFixture {};

TEST_F(OptimiserFrame, MenusToolsAndSize)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsShown());
    // The first size: 800 x 620, wider or taller where the panel's labels,
    // tabs and grid need it.
    EXPECT_GE(f->GetSize().x, 800);
    EXPECT_GE(f->GetSize().y, 620);
    // The panel must get at least its own minimum size, or the frame would cut off part of its
    // contents even when the two checks above hold.
    const wxSize least = f->getPanel()->GetMinSize(), panel = f->getPanel()->GetSize();
    EXPECT_GE(panel.x, least.x);
    EXPECT_GE(panel.y, least.y);
    EXPECT_NE(std::string(f->GetTitle().utf8_str()).find("opt"), std::string::npos);
    struct Item {
        const char* menu;
        const char* label;
        int id;
    };
    // The rows stand in menu bar order, menu after menu, so one running index can follow the
    // nested loops below. The labels include their & mnemonics, as wxWidgets returns them
    // unstripped.
    const Item items[] = {{"&Source node", "&Set source node", 2000},   {"&Source node", "&View source node", 2006},
                          {"&Optimiser", "&Run", 2002},                 {"&Optimiser", "R&eset Calc.", 2001},
                          {"&Optimiser", "&Previous Calc.", 2003},      {"&Optimiser", "&Edit Settings", 2004},
                          {"&Optimiser", "Edit Settings as &text", 2005}, {"&Help", "&About...", 2008}};
    wxMenuBar* bar = f->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    size_t k = 0;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m)
        for (wxMenuItem* it : bar->GetMenu(m)->GetMenuItems()) {
            // Stops the test before items[k] is read past its end, should a menu gain an entry. A
            // separator would count as an entry too.
            ASSERT_LT(k, sizeof(items) / sizeof(items[0]));
            EXPECT_EQ(bar->GetMenuLabel(m), items[k].menu);
            EXPECT_EQ(it->GetItemLabel(), items[k].label);
            EXPECT_EQ(it->GetId(), items[k].id);
            ++k;
        }
    // The loop only compares the entries it meets, so a missing last one shows up here and nowhere
    // else.
    EXPECT_EQ(k, 8u);
    struct Tool {
        int id;
        const char* tip;
    };
    // The same ids as in the menus but in toolbar order; 2008, the about box, has no tool.
    const Tool tools[] = {{2000, "set source node"}, {2006, "view source node"}, {2004, "edit settings"},
                          {2005, "edit settings as text"}, {2002, "run optimisation"}, {2001, "reset optimisation"},
                          {2003, "previous optimisation"}};
    wxToolBar* tb = f->GetToolBar();
    ASSERT_NE(tb, nullptr);
    ASSERT_EQ(tb->GetToolsCount(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        // Fetched by position and not by id, so the order of the tools is checked along with their
        // contents.
        const wxToolBarToolBase* t = tb->GetToolByPos(int(i));
        EXPECT_EQ(t->GetId(), tools[i].id);
        EXPECT_EQ(t->GetShortHelp(), tools[i].tip);
        EXPECT_EQ(t->GetLongHelp(), tools[i].tip);
        // The bitmap came from the plug-in's resources: 16 x 16, not a blank.
        EXPECT_TRUE(t->GetNormalBitmap().IsOk()) << tools[i].tip;
        EXPECT_EQ(t->GetNormalBitmap().GetWidth(), 16);
    }
}

// Each menu action and what reaches the command object.
TEST_F(OptimiserFrame, MenuCommands)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    const std::string p = Path(opt);
    struct Case {
        int id;
        int boxAnswer;
        std::vector<std::string> sent;
    };
    // The reset is tried with both answers: OK sends the one statement, Cancel sends none. The
    // about box sends none even when answered with OK.
    const Case cases[] = {
        {2001, wxOK, {p + ".deletecachedrun()"}},
        {2001, wxCANCEL, {}},
        {2008, wxOK, {}},
        {2002, wxOK, {p + ".run()"}},
    };
    for (const Case& c : cases) {
        // Each case is compared with the whole list of statements, so what the case before it sent
        // must be gone first.
        Clear();
        Boxes().clear();
        ostwin::SetBoxAnswer(c.boxAnswer);
        Menu(f, c.id);
        EXPECT_EQ(Statements(), c.sent) << c.id;
    }
    // The about box of the cases above.
    bool about = false;
    zrerr().reset();
    // The about box of the third case was dropped when the fourth case emptied the list, so the
    // item is chosen once more and the list now holds only what this choice shows.
    Boxes().clear();
    Menu(f, 2008);
    for (const auto& b : Boxes())
        if (b.text == "OSTRAKINE version 1.5.1" && b.caption == "About OSTRAKINE") about = true;
    EXPECT_TRUE(about);
}

TEST_F(OptimiserFrame, ResetPromptText)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    Clear();
    ostwin::SetBoxAnswer(wxCANCEL);
    Menu(f, 2001);
    // An assertion and not an expectation, because the next line reads the first box and must not
    // run on an empty list.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "This will erase all data in the current run.\nDo you want to continue?");
    EXPECT_TRUE(Statements().empty());
}

TEST_F(OptimiserFrame, SetSourceNodeRaisesChangeEvents)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    Run("app.findnode(\"P\").addsubnode(\"notesTB\",\"src2\")");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EventCounter counter;
    // Listening starts after src2 has been added and lasts through all three picks below, so the
    // counts at the end cover the cancelled, the accepted and the refused one together.
    counter.ListenTo(opt->getEventNode(), 0);
    // Cancelled: nothing changes.
    ostwin::SetDialogAnswer([](wxDialog*) { return int(wxID_CANCEL); });
    Menu(f, 2000);
    EXPECT_STREQ(opt->getParms().sourcenode.Chars(), "src");
    EXPECT_TRUE(counter.ids.empty());
    // Plays the user: types the name into the picker that is shown and returns the button pressed.
    // If no picker is shown nothing is typed, and the check of the source below fails.
    ostwin::SetDialogAnswer([](wxDialog*) {
        zrNodeDialog* d = zrNodeDialog::getShown();
        if (d) d->getNameField()->SetValue("src2");
        return int(wxID_OK);
    });
    Menu(f, 2000);
    EXPECT_STREQ(opt->getParms().sourcenode.Chars(), "src2");
    // The optimiser itself picked: refused with a word, the source kept.
    const size_t boxes = Boxes().size();
    ostwin::SetDialogAnswer([f](wxDialog* d) {
        EXPECT_EQ(d->GetParent(), static_cast<wxWindow*>(f)) << "the picker opened over another window";
        zrNodeDialog* n = zrNodeDialog::getShown();
        if (n) n->getNameField()->SetValue("opt");
        return int(wxID_OK);
    });
    Menu(f, 2000);
    EXPECT_STREQ(opt->getParms().sourcenode.Chars(), "src2");
    // Counted from the number taken before the pick, since the list is not emptied in this test.
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_NE(Boxes().back().text.find("is this optimiser"), std::string::npos) << Boxes().back().text;
    // The node's own source also passes on events of its children; the two
    // change events come once each, the property change first.
    auto at = [&](int id) { return std::find(counter.ids.begin(), counter.ids.end(), id) - counter.ids.begin(); };
    // Exactly one over three picks means that only the accepted pick raised it.
    EXPECT_EQ(std::count(counter.ids.begin(), counter.ids.end(), ZREVT_PROPCHANGED), 1);
    EXPECT_EQ(std::count(counter.ids.begin(), counter.ids.end(), ZREVT_CHANGED), 1);
    // For an id that never came, at() gives the size of the list, so a missing ZREVT_CHANGED would
    // still pass this line; the two counts above rule that out.
    EXPECT_LT(at(ZREVT_PROPCHANGED), at(ZREVT_CHANGED));
    // The counter is a local of this test, so it is detached from the node's events before it goes
    // out of scope.
    counter.RemoveAllSources();
}

TEST_F(OptimiserFrame, ViewSourceNodeOpensItsWindow)
{
    OptimiserNode* opt2 = AddSecondOptimiser();
    ASSERT_NE(opt2, nullptr);
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    Run("opt.params.sourcenode=\"\"");
    Menu(f, 2006);
    // Besides the empty source doing nothing, this shows that opt2 has no view yet, so the one
    // found further down was made by the second menu action.
    EXPECT_EQ(views->FindNodeViewForObject(opt2), nullptr);
    EXPECT_EQ(int(zrerr()), 0);
    Run("opt.params.sourcenode=\"opt2\"");
    Menu(f, 2006);
    zrNodeView* v = views->FindNodeViewForObject(opt2);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsDisplayed());
    // An unknown source leaves its message displayed once, and opens nothing.
    Run("opt.params.sourcenode=\"nosuch\"");
    Menu(f, 2006);
    EXPECT_EQ(int(zrerr()), 0);
}

TEST_F(OptimiserFrame, CloseWhileRunningHides)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    // Held from here on because the view is asked for its frame after the close, when f may no
    // longer be used.
    zrNodeView* v = views->FindNodeViewForObject(opt);
    // Stands for a run in progress without starting one, which lets the test close the frame in
    // the middle of it.
    running = 1;
    f->Close(false);
    // wxWidgets deletes a closed top-level window later, from the event loop. Handling the pending
    // events here makes sure that the frame is really kept and not just waiting for deletion.
    ostwin::Pump();
    EXPECT_EQ(v->getFrame(), f);
    EXPECT_FALSE(f->IsShown());
    running = 0;
    Run("opt.findorcreateview().show()");
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_TRUE(f->IsShown());
    // Without a run the close ends the frame.
    f->Close(false);
    // The deletion is carried out here; after it f points to nothing usable, so only the view is
    // checked.
    ostwin::Pump();
    EXPECT_EQ(v->getFrame(), nullptr);
}

TEST_F(OptimiserFrame, EditAsTextOpensTheBlock)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    Menu(f, 2005);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    zrGlobalBlockEditorFrame* ed = zrGlobalBlockEditorFrame::sm_blockEditorFrame;
    ASSERT_NE(ed, nullptr);
    zrBlockEditorWindow* w = ed->getEditorWindow();
    ASSERT_NE(w, nullptr);
    // The page is looked up by the node itself; a negative result means that the editor has no
    // page for it, and must not reach getTextCtrl().
    const int page = w->FindPage(opt);
    ASSERT_GE(page, 0);
    const std::string text(w->getTextCtrl(page)->GetValue().utf8_str());
    EXPECT_NE(text.find("begin <SVOptimiser("), std::string::npos) << text;
    EXPECT_NE(text.find("OBJFUNCTYPE : f"), std::string::npos) << text;
    // The editor frame is reached through a static pointer and is not owned by this test, so the
    // node's page is taken out again before the test ends.
    zrGlobalBlockEditorFrame::RemoveBlock(opt);
}

}  // namespace
