// Command-language names of the objects windows hold: the text a window
// puts in front of a member or command it runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessolan/propagation/svlayout.h"
#include "tessolan/shell/tsapp.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrprojnode.h"

namespace {

class CmdNameCommands : public ZRCommandBase {
public:
    ZRObject* FindInApp(const char*) override { return nullptr; }
    bool IsKeyword(const char*) override { return false; }
    bool OnParseCommand(const char*, const char*, int) override { return true; }
};

class CmdNameView : public zrNodeView {
public:
    explicit CmdNameView(zrProjectNode* node) : zrNodeView(node) {}
    bool IsDisplayed() override { return false; }
    bool Undisplay() override { return true; }
};

TEST(ShellCommandNames, EachKindOfObjectHasItsRule)
{
    CmdNameCommands commands;
    ZRCommandBase* const before = zrGetAppServices().commandObject;
    zrGetAppServices().commandObject = &commands;
    zrerr().reset();
    zrProjectManager manager;
    auto* first = new zrProjectNode;
    first->setName("a");
    auto* second = new zrProjectNode;
    second->setName("b");
    ASSERT_TRUE(manager.AddNode(first));
    ASSERT_TRUE(manager.AddNode(second));
    auto* child = new zrProjectNode;
    child->setName("c");
    ASSERT_TRUE(second->AddNode(child));

    EXPECT_STREQ(CMDNAME(&manager).Chars(), "app");
    EXPECT_STREQ(CMDNAME(first).Chars(), "app.subnodes[1]");
    EXPECT_STREQ(CMDNAME(child).Chars(), "app.subnodes[2].subnodes[1]");

    // A view is reached through a fresh global variable bound first.
    CmdNameView view(second);
    const std::string text = CMDNAME(&view).Chars();
    const size_t eq = text.find(" = ");
    ASSERT_EQ(text.rfind("Ref& var", 0), 0u) << text;
    ASSERT_NE(eq, std::string::npos) << text;
    const std::string var = text.substr(5, eq - 5);
    EXPECT_EQ(text, "Ref& " + var + " = app.subnodes[2].findorcreateview();\n" + var);
    EXPECT_NE(std::string(CMDNAME(&view).Chars()), text);  // every call takes a new name

    // A layout section is named by its node and its member; other node
    // objects by their node.
    SVlayout layout;
    layout.setOwner(child);
    EXPECT_STREQ(CMDNAME(&layout).Chars(), "app.subnodes[2].subnodes[1].cdev");
    zrNodeObject object;
    object.setOwner(first);
    EXPECT_STREQ(CMDNAME(&object).Chars(), "app.subnodes[1]");
    zrNodeObject orphan;
    EXPECT_STREQ(CMDNAME(&orphan).Chars(), "");
    EXPECT_FALSE(zrerr());

    ZRObject plain;
    EXPECT_STREQ(CMDNAME(&plain).Chars(), "");
    EXPECT_EQ(int(zrerr()), 507);
    EXPECT_NE(std::string(zrerr().chars()).find("CMDNAME"), std::string::npos) << zrerr().chars();
    zrerr().reset();
    layout.setOwner(nullptr);
    object.setOwner(nullptr);
    zrGetAppServices().commandObject = before;
}

}  // namespace
