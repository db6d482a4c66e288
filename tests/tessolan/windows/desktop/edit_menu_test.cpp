// The main window's Edit menu acts on the node selected in the project
// tree, as the tree's own keys and context menu do: Copy then Paste makes a
// copy of the node under the pasting target, Delete removes the selected
// node once its question is answered.  Driven through the menu bar with the keyboard's
// input events, the tree clicked with the pointer, the question answered
// by clicking the real box, the result read by command.
#include <gtest/gtest.h>

#include <string>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"

namespace editmenu {

class EditMenu : public desk::Fixture {
protected:
    // What the command language answers to a client, "ERROR..." when the
    // command failed; the error record left clear.
    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        zrerr().reset();
        return r;
    }
    bool Exists(const std::string& name)
    {
        const std::string r = Reply("app.subnodes[1].findnode(\"" + name + "\")");
        return r.find("ERROR") == std::string::npos;
    }
    void Select(zrProjectNode* n)
    {
        Tree()->Expand(ItemOf(Project()));
        desk::Settle(5);
        ASSERT_NO_FATAL_FAILURE(desk::Click(Tree(), LabelOf(n)));
        ASSERT_TRUE(desk::Until([&] { return Tree()->GetSelection() == ItemOf(n); }))
            << "the click did not select " << n->getName().Chars();
    }
    // Whether the Edit menu offers item, as its update handlers decide when
    // the menu opens (for the window with the focus).
    bool Offered(const char* item)
    {
        wxMenuBar* bar = main->GetMenuBar();
        wxMenu* edit = bar->GetMenu(size_t(bar->FindMenu("Edit")));
        main->DoMenuUpdates(edit);
        for (wxMenuItem* m : edit->GetMenuItems())
            if (m->GetItemLabelText() == item) return m->IsEnabled();
        ADD_FAILURE() << "no item " << item << " in the Edit menu";
        return false;
    }
    // The answer to the paste's name prompt: the name typed into its field
    // over the proposal, then OK clicked.
    std::function<void(wxDialog*)> NameAnswer(const std::string& name)
    {
        return [name](wxDialog* d) {
            auto* text = desk::FirstChild<wxTextCtrl>(d);
            ASSERT_TRUE(text) << "the dialog \"" << d->GetTitle().utf8_str() << "\" has no field";
            ASSERT_NO_FATAL_FAILURE(desk::Click(text));
            desk::Sim().Char('a', wxMOD_CONTROL);
            desk::Settle(2);
            desk::Sim().Text(name.c_str());
            desk::Settle(5);
            ASSERT_TRUE(desk::Until([&] { return text->GetValue() == wxString(name); }))
                << "the field shows " << text->GetValue().utf8_str();
            wxWindow* ok = d->FindWindow(wxID_OK);
            ASSERT_TRUE(ok);
            ASSERT_NO_FATAL_FAILURE(desk::Click(ok));
            ASSERT_TRUE(desk::Until([&] { return !d->IsModal(); })) << "OK did not end the prompt";
        };
    }
};

TEST_F(EditMenu, CopyPasteAndDeleteActOnTheTreesSelection)
{
    ASSERT_NO_FATAL_FAILURE(OpenExample("waveguides/si_rib.prj"));
    zrProjectNode* guide = Guide();
    const std::string name = guide->getName().Chars();
    ASSERT_FALSE(Exists("copy1"));

    // Copy the guide; paste it into the project, where its name is taken,
    // so the program asks for another one.
    ASSERT_NO_FATAL_FAILURE(Select(guide));
    ASSERT_TRUE(Offered("Copy"));
    ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "Edit", "Copy"));
    ASSERT_NO_FATAL_FAILURE(Select(Project()));
    ASSERT_TRUE(Offered("Paste")) << "a node was copied, the project takes it";
    dialogs.answers.push_back(NameAnswer("copy1"));
    ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "Edit", "Paste"));
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && Exists("copy1"); }))
        << "Edit > Paste made no copy\n" << Boxes();
    EXPECT_EQ(dialogs.titles.back(), "New Node");
    ASSERT_TRUE(Exists(name)) << "the original went";
    zrProjectNode* copy = Project()->FindNode("copy1", nullptr, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getClassInfo(), guide->getClassInfo());
    desk::Settle();
    EXPECT_GT(inproc::Screenshot(main, "editmenu_pasted.png"), 2);

    // Delete asked, and the question dismissed with Escape: nothing goes.
    ASSERT_NO_FATAL_FAILURE(Select(copy));
    ASSERT_TRUE(Offered("Delete"));
    dialogs.answers.push_back(dialogs.Dismiss());
    ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "Edit", "Delete"));
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    EXPECT_EQ(dialogs.BoxCount("Are you sure you want to delete this node?"), 1) << Boxes();
    ASSERT_TRUE(Exists("copy1")) << "the dismissed question deleted the node";
    dialogs.boxes.clear();

    // Delete the copy, the question answered Yes with a click.
    ASSERT_NO_FATAL_FAILURE(Select(copy));
    ASSERT_TRUE(Offered("Delete"));
    dialogs.answers.push_back(dialogs.Reply(wxID_YES));
    ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "Edit", "Delete"));
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !Exists("copy1"); }))
        << "Edit > Delete left the node\n" << Boxes();
    EXPECT_EQ(dialogs.BoxCount("Are you sure you want to delete this node?"), 1) << Boxes();
    EXPECT_TRUE(Exists(name));
}

}  // namespace editmenu
