// The node selector over a small tree of two node kinds: which children are
// listed and how, walking down and up (by "../" and by the level choice),
// the name field, the returned path (absolute and relative), OK and Cancel
// through the modal call, and a layout that cannot be loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/xrc/xmlres.h>

#include "panels_env.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

namespace {

// The wanted kind, and a kind that is never wanted.
class Wanted : public zrProjectNode {
public:
    static inline zrClassInfo cinfo{"SelWanted", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
};
class Other : public zrProjectNode {
public:
    static inline zrClassInfo cinfo{"SelOther", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
};

// The lines in display order, "../" included where the dialog offers it, so an index into the
// result is also an index for ListEvent.
std::vector<std::string> Labels(const zrNodeDialog& d)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < d.getList()->GetCount(); ++i)
        out.push_back(std::string(d.getList()->GetString(i).utf8_str()));
    return out;
}
std::vector<std::string> Levels(const zrNodeDialog& d)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < d.getLevelChoice()->GetCount(); ++i)
        out.push_back(std::string(d.getLevelChoice()->GetString(i).utf8_str()));
    return out;
}
std::string NameField(const zrNodeDialog& d) { return std::string(d.getNameField()->GetValue().utf8_str()); }
// The search is case-sensitive and wants the whole label with its decorations, "a [...]" and not
// "a"; a label that is not listed gives wxNOT_FOUND.
int Index(const zrNodeDialog& d, const char* label) { return d.getList()->FindString(wxString::FromUTF8(label), true); }
// Changing a selection from code sends no event in wxWidgets, so the event a click would cause is
// built here and handed to the list's handlers. They have run by the time this returns.
void ListEvent(zrNodeDialog& d, wxEventType type, int index)
{
    wxCommandEvent e(type, d.getList()->GetId());
    e.SetEventObject(d.getList());
    e.SetInt(index);
    // A click has moved the selection before its event arrives, so this is done first. A double
    // click carries its line in the event alone.
    if (type == wxEVT_LISTBOX) d.getList()->SetSelection(index);
    d.getList()->GetEventHandler()->ProcessEvent(e);
}
void Level(zrNodeDialog& d, int k)
{
    d.getLevelChoice()->SetSelection(k);
    wxCommandEvent e(wxEVT_CHOICE, d.getLevelChoice()->GetId());
    e.SetEventObject(d.getLevelChoice());
    e.SetInt(k);
    d.getLevelChoice()->GetEventHandler()->ProcessEvent(e);
}

// A layout that was never loaded: the user is told, no path comes back and
// the program goes on.  (First, before any test loads the core chapter.)
TEST(NodeSelectorResource, AMissingLayoutIsReportedAndGivesNoPath)
{
    panels::Reset();
    auto* manager = new zrProjectManager;
    {
        zrNodeDialog d(panels::Parent(), "pick", manager, ZRString("x"), nullptr, 0);
        // A loaded layout cannot be taken back here, so once another test has loaded it the
        // missing case cannot be produced and the test steps aside.
        if (d.IsLoaded()) {
            delete manager;
            GTEST_SKIP() << "the core chapter is already loaded in this process";
        }
    }
    ASSERT_EQ(panels::Boxes().size(), 1u);
    EXPECT_EQ(panels::Boxes()[0].text, "IDD_NODESELECTOR");
    EXPECT_EQ(panels::Boxes()[0].caption, "Resource not found:");
    // Drops the box of the first dialog, so the single box counted below comes from the
    // zrNodeSelector call.
    panels::Reset();
    EXPECT_EQ(std::string(zrNodeSelector("pick", manager, ZRString("x"), nullptr, 0, nullptr).Chars()), "");
    EXPECT_EQ(panels::Boxes().size(), 1u);
    delete manager;
}

// P1 (Other) / { a (Wanted) / { e (Wanted) }, o (Other) / { w (Wanted) }, x (Other) }
// P2 (Other) / { y (Other) }
class NodeSelector : public ::testing::Test {
protected:
    // Loaded once for the suite and not in a program-wide set-up, because NodeSelectorResource
    // above needs a process in which the layout is still missing.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(zrLoadResourceChapter("zruireswxr", "WXRDATA", nullptr, zrCoreModule()));
    }
    void SetUp() override
    {
        zrerr().reset();
        panels::Reset();
        manager = new zrProjectManager;
        p1 = Add<Other>(manager, "P1");
        a = Add<Wanted>(p1, "a");
        e = Add<Wanted>(a, "e");
        o = Add<Other>(p1, "o");
        w = Add<Wanted>(o, "w");
        Add<Other>(p1, "x");
        p2 = Add<Other>(manager, "P2");
        Add<Other>(p2, "y");
    }
    // Destroy only queues a top-level window for deletion; Pump lets that happen. It has to be
    // finished before the manager goes, since the dialog works on nodes of the manager's tree.
    void TearDown() override
    {
        if (dialog) dialog->Destroy();
        panels::Pump();
        delete manager;
        zrerr().reset();
    }
    // Names the node before it is added, so the parent sees the final name. From then on the node
    // belongs to the tree and goes with the manager; the returned pointer is for looking, not for
    // deleting.
    template <class T>
    zrProjectNode* Add(zrProjectNode* parent, const char* name)
    {
        zrProjectNode* n = new T;
        n->setName(ZRString(name));
        EXPECT_TRUE(parent->AddNode(n));
        return n;
    }
    // Remembers the dialog for TearDown, which destroys just this one. A test that opens several
    // must destroy the current one and clear the pointer before it calls Open again. A null filter
    // accepts every kind of node; top is the depth above which the dialog does not climb, 0 being
    // the project manager.
    zrNodeDialog& Open(zrProjectNode* start, zrClassInfo* filter, int top, const char* initial = "")
    {
        dialog = new zrNodeDialog(panels::Parent(), "Select", start, ZRString(initial), filter, top);
        EXPECT_TRUE(dialog->IsLoaded());
        return *dialog;
    }
    zrProjectManager* manager = nullptr;
    zrProjectNode *p1 = nullptr, *a = nullptr, *e = nullptr, *o = nullptr, *w = nullptr, *p2 = nullptr;
    zrNodeDialog* dialog = nullptr;
};

TEST_F(NodeSelector, ListingFollowsTheFilter)
{
    struct Row {
        const char* name;
        bool filtered;
        std::vector<std::string> top, inP1;
    };
    // Brackets mark a node that is not of the wanted kind and is listed for what lies below it;
    // "[...]" marks one that can be entered. Under the filter P1 shows as "[P1] [...]" because a,
    // e and w are below it, while P2 with its lone y is dropped. Inside P1, x is dropped for the
    // same reason.
    const Row rows[] = {
        // Without a filter every child counts; a project without wanted
        // nodes below is left out under the filter.
        {"no filter", false, {"P1 [...]", "P2 [...]"}, {"../", "a [...]", "o [...]", "x"}},
        {"wanted kind", true, {"[P1] [...]"}, {"../", "a [...]", "[o] [...]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrNodeDialog& d = Open(manager, row.filtered ? &Wanted::cinfo : nullptr, 0, "typed");
        EXPECT_EQ(Labels(d), row.top);
        EXPECT_EQ(NameField(d), "typed") << "the initial name fills the field";
        EXPECT_EQ(Levels(d), (std::vector<std::string>{"<ROOT>"}));
        ListEvent(d, wxEVT_LISTBOX_DCLICK, 0);
        EXPECT_EQ(d.getCurrentNode(), p1);
        EXPECT_EQ(Labels(d), row.inP1);
        // The choice lists the path from the top to the current node, indented by two blanks per
        // level, with the current node last and selected.
        EXPECT_EQ(Levels(d), (std::vector<std::string>{"<ROOT>", "  P1"}));
        EXPECT_EQ(d.getLevelChoice()->GetSelection(), 1);
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(NodeSelector, TopDepthHidesTheWayUp)
{
    // P1 lies at depth 1, right under the manager. With top depth 1 it is the highest place to go,
    // so "../" is absent and the choice begins with P1 in place of "<ROOT>".
    zrNodeDialog& d = Open(p1, &Wanted::cinfo, 1);
    EXPECT_EQ(Labels(d), (std::vector<std::string>{"a [...]", "[o] [...]"}));
    EXPECT_EQ(Levels(d), (std::vector<std::string>{"P1"}));
    // Down into a, then "../" is there, but only back to the top depth.
    ListEvent(d, wxEVT_LISTBOX_DCLICK, Index(d, "a [...]"));
    EXPECT_EQ(d.getCurrentNode(), a);
    EXPECT_EQ(Labels(d), (std::vector<std::string>{"../", "e"}));
    ListEvent(d, wxEVT_LISTBOX_DCLICK, 0);
    EXPECT_EQ(d.getCurrentNode(), p1);
    EXPECT_EQ(Labels(d)[0], "a [...]");
}

TEST_F(NodeSelector, SelectingAndGoingUpFillTheNameFieldOnlyWithWantedNodes)
{
    zrNodeDialog& d = Open(p1, &Wanted::cinfo, 0, "start");
    ListEvent(d, wxEVT_LISTBOX, Index(d, "[o] [...]"));
    EXPECT_EQ(NameField(d), "start") << "a bracketed entry cannot be chosen";
    ListEvent(d, wxEVT_LISTBOX, Index(d, "a [...]"));
    EXPECT_EQ(NameField(d), "a");
    // "../" is a way up and not a node, so a click on it leaves the name alone.
    ListEvent(d, wxEVT_LISTBOX, 0);  // "../"
    EXPECT_EQ(NameField(d), "a");

    // Into o and back up: o is preselected, but it is not of the wanted
    // kind, so the field is emptied.
    ListEvent(d, wxEVT_LISTBOX_DCLICK, Index(d, "[o] [...]"));
    EXPECT_EQ(d.getCurrentNode(), o);
    // Entering a node empties the field, since the name typed or picked before belonged to another
    // level.
    EXPECT_EQ(NameField(d), "");
    ListEvent(d, wxEVT_LISTBOX_DCLICK, 0);
    EXPECT_EQ(d.getList()->GetSelection(), Index(d, "[o] [...]"));
    EXPECT_EQ(NameField(d), "");
    // Into a and back up: a is wanted and comes back into the field.
    ListEvent(d, wxEVT_LISTBOX_DCLICK, Index(d, "a [...]"));
    ListEvent(d, wxEVT_LISTBOX_DCLICK, Index(d, "e"));  // a leaf: nothing happens
    EXPECT_EQ(d.getCurrentNode(), a);
    ListEvent(d, wxEVT_LISTBOX_DCLICK, 0);
    EXPECT_EQ(d.getList()->GetSelection(), Index(d, "a [...]"));
    EXPECT_EQ(NameField(d), "a");
}

TEST_F(NodeSelector, TheLevelChoiceJumpsUpAndPreselectsTheWayBack)
{
    zrNodeDialog& d = Open(e->getParent(), nullptr, 0);
    ListEvent(d, wxEVT_LISTBOX, 1);
    EXPECT_EQ(Levels(d), (std::vector<std::string>{"<ROOT>", "  P1", "    a"}));
    Level(d, 2);  // the current level: nothing changes
    EXPECT_EQ(d.getCurrentNode(), a);
    EXPECT_EQ(NameField(d), "e");
    // Jumps two levels at once. What gets preselected is the child of the new node on the way
    // back, P1, and not a, where the walk began. Without a filter P1 may be chosen, so its name
    // also fills the field.
    Level(d, 0);
    EXPECT_EQ(d.getCurrentNode(), manager);
    EXPECT_EQ(d.getList()->GetSelection(), Index(d, "P1 [...]"));
    EXPECT_EQ(NameField(d), "P1");
    EXPECT_EQ(Levels(d), (std::vector<std::string>{"<ROOT>"}));
}

TEST_F(NodeSelector, AVanishedEntryIsAnInternalErrorThatChangesNothing)
{
    zrNodeDialog& d = Open(p1, nullptr, 0, "kept");
    // Taken before the removal: the list is not rebuilt when the tree changes, so this index goes
    // on naming the line of the node that is gone.
    const int x = Index(d, "x");
    p1->RemoveNode(p1->getNodes()[3], true);  // x goes behind the dialog's back
    // Without a display hook the error record prints what it shows.
    testing::internal::CaptureStdout();
    ListEvent(d, wxEVT_LISTBOX, x);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("zrNodeDialog::OnSelect"), std::string::npos) << shown;
    EXPECT_EQ(NameField(d), "kept");
    // Google Test allows one capture of stdout at a time, so the click's output was collected
    // before the double click gets a capture of its own.
    testing::internal::CaptureStdout();
    ListEvent(d, wxEVT_LISTBOX_DCLICK, x);
    const std::string shown2 = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown2.find("zrNodeDialog::OnDClick"), std::string::npos) << shown2;
    EXPECT_EQ(d.getCurrentNode(), p1);
    // Both errors were shown and cleared by the dialog; none is left behind for the next command
    // to trip over.
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

// A relative path counts the reference node itself as the starting place. From a, "../" is P1,
// which gives "../o/w" for w. From e it takes three steps to leave a, P1 and the manager's level:
// "../../../P2/y". Names are not checked for existence, so a path to a node yet to be made is
// possible.
TEST_F(NodeSelector, PathsAbsoluteAndRelative)
{
    struct Row {
        const char* name;
        zrProjectNode* current;
        const char* text;
        zrProjectNode* reference;
        const char* expect;
    };
    // clang-format off
    const Row rows[] = {
        {"absolute",                      p1,      "a",        nullptr, "/P1/a"},
        {"empty name, absolute",          p1,      "",         nullptr, "/P1/"},
        {"from the top of the tree",      manager, "P2",       nullptr, "/P2"},
        {"blanks and line ends trimmed",  p1,      " \ta \r\n", nullptr, "/P1/a"},
        {"child of the reference's sibling", o,    "w",        a,       "../o/w"},
        {"reference is the current node", a,       "e",        a,       "e"},
        {"another project",               p2,      "y",        e,       "../../../P2/y"},
        {"a name that does not exist",    p1,      "new one",  nullptr, "/P1/new one"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZRString text(row.text);
        zrNodeDialog& d = Open(row.current, nullptr, 0);
        // ChangeValue sets the text without sending a text event, so the path is built from what
        // stands in the field and not from a reaction to typing.
        d.getNameField()->ChangeValue(wxString::FromUTF8(row.text));
        EXPECT_EQ(std::string(d.getPath(row.reference).Chars()), row.expect);
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(NodeSelector, TheModalCallReturnsThePathOnOkAndNothingOtherwise)
{
    struct Row {
        const char* name;
        const char* button;  // null: the dialog is closed
        const char* expect;
    };
    const Row rows[] = {{"OK", "IDOK", "/P1/a"}, {"Cancel", "IDCANCEL", ""}, {"closed", nullptr, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const char* button = row.button;
        bool ran = false;
        // Queued before the modal call, because that call does not return until the dialog ends;
        // the dialog's own event loop then runs this script. The button is captured by value,
        // while ran is shared with the row, which outlives the dialog.
        wxTheApp->CallAfter([&ran, button] {
            zrNodeDialog* d = zrNodeDialog::getShown();
            ASSERT_NE(d, nullptr);
            // A failed ASSERT_NE above leaves the lambda alone and not the test, so this flag
            // tells the outer body that the script got past it.
            ran = true;
            ListEvent(*d, wxEVT_LISTBOX, Index(*d, "a [...]"));
            if (button) {
                // The button's number is derived from its name in the layout, the same way
                // wxWidgets numbers the controls it loads.
                wxCommandEvent c(wxEVT_BUTTON, wxXmlResource::GetXRCID(button));
                c.SetEventObject(d);
                d->GetEventHandler()->ProcessEvent(c);
            } else {
                d->Close();
            }
        });
        const ZRString got = zrNodeSelector("Select", p1, ZRString(""), &Wanted::cinfo, 1, nullptr);
        EXPECT_TRUE(ran);
        // The script picks a in every row, so the field is filled in the Cancel and closed rows
        // too; they return nothing because of how the dialog ended.
        EXPECT_EQ(std::string(got.Chars()), row.expect);
        EXPECT_EQ(zrNodeDialog::getShown(), nullptr);
    }
}

}  // namespace
