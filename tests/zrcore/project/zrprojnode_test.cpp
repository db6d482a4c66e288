/*
 * Checks the project tree through direct calls and through command strings, on a small tree that
 * the shared fixture builds: project P holds nodes a and b, and a holds c. Positions in getNodes
 * and in subnodes[...] count from 1, so app.subnodes[1].subnodes[2] is b as long as nothing before
 * it is removed. Errors gather in the shared zrerr, and a pending one can stop a later operation,
 * so a test that expects an error reads and resets it before its next step. The last test needs no
 * tree and swaps the global run hooks for functions that log.
 */
#include "zrcore/project/zrprojnode.h"

#include <algorithm>
#include <cmath>

#include "zrproject_fixture.h"

using namespace tfix;

namespace {

bool Has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

TEST_F(ProjectTree, FindNodeFollowsPaths)
{
    TProject* p = MakeProject();
    TProject* q = new TProject;
    q->setName("Q");
    ASSERT_TRUE(manager->AddNode(q));
    // A path is followed from the node in from: "../b" climbs from a to P and comes down to b,
    // while "/P/a" starts at the top and so works even from the unrelated project Q. With a as
    // skip, the only match for "a" is passed over and the result is null.
    struct Case {
        zrProjectNode* from;
        const char* path;
        const zrProjectNode* skip;
        zrProjectNode* expected;
    } cases[] = {
        {a, "../b", nullptr, b},    {q, "/P/a", nullptr, a},      {c, "/P/a/c", nullptr, c},
        {c, "../../b", nullptr, b}, {p, "x/y", nullptr, nullptr}, {p, "a", a, nullptr},
        {p, "A", nullptr, nullptr}, {manager, "P", nullptr, p},   {p, "a/c", nullptr, c},
    };
    for (const Case& k : cases) EXPECT_EQ(k.from->FindNode(k.path, k.skip, nullptr), k.expected) << k.path;
    // The kind filter applies on the last level only.
    EXPECT_EQ(p->FindNode("a", nullptr, zrProject::getStaticClassInfo()), nullptr);
    EXPECT_EQ(p->FindNode("a", nullptr, &TNode::cinfo), a);
}

TEST_F(ProjectTree, AddNodeRefusesNamesakesAndNamesTheParent)
{
    TProject* p = MakeProject();
    // The refused nodes are locals, so a tree that kept one would point at a dead object once the
    // test returns.
    TNode dup;
    dup.setName("a");
    EXPECT_FALSE(p->AddNode(&dup));
    EXPECT_EQ(Err(), "Item with name \"a\" already exists in P\n");
    zrerr().reset();

    // With no name to show, the message drops its " in P" part.
    TNode parent;  // no name
    TNode* x = AddChild(&parent, "x", 0);
    TNode other;
    other.setName("x");
    EXPECT_FALSE(parent.AddNode(&other));
    EXPECT_EQ(Err(), "Item with name \"x\" already exists\n");
    zrerr().reset();
    // Names compare case-sensitively: A and a are siblings.
    TNode* big = AddChild(p, "A", 0);
    // Counts a, b and A; the refused namesake is not among them.
    EXPECT_EQ(p->getNodes().size(), 3);
    EXPECT_EQ(big->getParent(), p);
    EXPECT_EQ(x->getParent(), &parent);
    zrerr().reset();
}

TEST_F(ProjectTree, RenameStripsChecksAndRefusesNamesInUse)
{
    MakeProject();
    // Only the outer blanks go; the one inside the name stays.
    a->Rename("  ring 1  ");
    EXPECT_EQ(zrerr(), 0);
    EXPECT_STREQ(a->getName().Chars(), "ring 1");
    // Collides with the stripped name, not with the text that was passed to the first rename.
    b->Rename("ring 1");
    EXPECT_EQ(Err(), "name is already in use.\n");
    zrerr().reset();
    // A slash separates the levels of a path, so a node with one in its name could not be found by
    // FindNode.
    b->Rename("a/b");
    EXPECT_EQ(Err(), "invalid name.\n");
    zrerr().reset();
    EXPECT_STREQ(b->getName().Chars(), "b");
    // Nothing happens while an error is pending.
    zrerr().set("pending");
    b->Rename("z");
    EXPECT_STREQ(b->getName().Chars(), "b");
    zrerr().reset();
}

TEST_F(ProjectTree, ChangesClimbTheTreeAndMakeTheProjectDirty)
{
    TProject* p = MakeProject();
    EXPECT_FALSE(p->getDirty());
    // c sits two levels below the project, so the change has to pass through a to reach P.
    RaisePropChanged(c->getEventNode());
    EXPECT_TRUE(p->getDirty());
    // A node below the root can make its project dirty, never clean.
    c->MarkDirty(false);
    EXPECT_TRUE(p->getDirty());
    p->MarkDirty(false);
    EXPECT_FALSE(p->getDirty());
}

TEST_F(ProjectTree, CutAndDeleteAskListenersAndRespectTheLock)
{
    TProject* p = MakeProject();
    // The fixture's listener now refuses the removal, so Delete gives false and both children of P
    // stay.
    log.refuse = true;
    EXPECT_FALSE(b->Delete());
    EXPECT_EQ(p->getNodes().size(), 2);
    log.refuse = false;

    Interp in;
    {
        // Taken on c but reported by P: the lock holds for the whole project, which is why
        // deleting c's uncle b is refused too.
        zrProjNodeLock lock(c);
        EXPECT_TRUE(p->IsLocked());
        in.Run("app.subnodes[1].subnodes[2].delete()");
        EXPECT_EQ(zrerr(), 0);  // refused silently
        EXPECT_EQ(p->getNodes().size(), 2);
    }
    EXPECT_FALSE(p->IsLocked());
    // Cutting the only child leaves the parent empty and raises 10000 on it.
    log.ids.clear();
    EXPECT_TRUE(c->Cut());
    EXPECT_EQ(a->getNodes().size(), 0);
    EXPECT_TRUE(Has(log.ids, NODEEVT_REMOVING));
    EXPECT_TRUE(p->getDirty());
    // The very command that was refused under the lock now removes b, leaving a as the only child.
    in.Run("app.subnodes[1].subnodes[2].delete()");
    EXPECT_EQ(p->getNodes().size(), 1);
}

TEST_F(ProjectTree, NestedLocksHoldUntilTheOutermostEnds)
{
    TProject* p = MakeProject();
    Interp in;
    {
        // Both locks belong to the same project though they are taken on different nodes, so
        // ending one may not simply clear a flag.
        zrProjNodeLock outer(a);
        {
            zrProjNodeLock inner(c);
        }
        // The inner lock's end must not unlock the project.
        EXPECT_TRUE(p->IsLocked());
        in.Run("app.subnodes[1].subnodes[1].rename(\"z\")");
        in.Run("app.subnodes[1].close()");
        // The name and the project count show that the outer lock still held back both the rename
        // and the close.
        EXPECT_STREQ(a->getName().Chars(), "a");
        EXPECT_EQ(manager->ProjectCount(), 1);
    }
    EXPECT_FALSE(p->IsLocked());
    // Without a project the lock does nothing.
    TNode loose;
    // Both the start and the end of the lock must cope with a node that has no project above it.
    zrProjNodeLock none(&loose);
    EXPECT_FALSE(loose.IsLocked());
}

TEST_F(ProjectTree, ChildrenWithSyntaxErrorsAreAllLoadedAndReportedOnce)
{
    TProject* p = new TProject;
    p->setName("P");
    ASSERT_TRUE(manager->AddNode(p));
    TextBlock block;
    ASSERT_TRUE(
        block.LoadBlock("begin <tstprj(1.0)> \"P\"\n  value 1\n"
                        "  begin <tstnode(2.1)> \"x\"\n    value -1\n  end\n"
                        "  begin <unknown(1.0)> \"u\"\n  end\n"
                        "  begin <tstnode(2.1)> \"y\"\n    value -2\n  end\n"
                        "  begin <tstnode(2.1)> \"bad/name\"\n    value 5\n  end\n"
                        "  begin <tstnode(2.1)> \"z\"\n    value 3\n  end\n"
                        "end\n"));
    // True although errors are pending: syntax errors are collected while loading goes on, so x
    // and y stay in the tree and one message names them both.
    EXPECT_TRUE(p->ReadTB(block));
    EXPECT_EQ(zrerr(), ZRERR_SYNTAX);
    const std::string msg = Err();
    EXPECT_NE(msg.find("negative value in x"), std::string::npos);
    EXPECT_NE(msg.find("negative value in y"), std::string::npos);
    zrerr().reset();
    // The unknown type and the bad name are skipped; the rest is loaded.
    ASSERT_EQ(p->getNodes().size(), 3);
    // Neither "u" nor "bad/name" takes up a position, so the children are x, y, z and z is the
    // third.
    EXPECT_STREQ(p->getNodes()[3]->getName().Chars(), "z");
}

TEST_F(ProjectTree, ReadBlockWithABrokenTextLeavesTheChildrenIntact)
{
    TProject* p = MakeProject();
    Interp in;
    const char* broken[] = {
        "begin <tstnode(2.1)> \"a\"\n  value 7\n  begin <tstnode(2.1)> \"n\"\n  value 1\n",  // no end
        "begin <tstnode(2.1)> \"a\"\n  value 999\nend\n",                                    // the node refuses it
        "begin <tstprj(1.0)> \"a\"\n  value 1\nend\n",                                       // another node type
        "not a block",
    };
    for (const char* text : broken) {
        TextBlock blk;
        // Loading such a text may raise an error of its own. It is cleared before the read, so
        // that a refusal by ReadBlock comes from the text and not from an error left pending.
        zrLoadIntoBlock(blk, text);
        zrerr().reset();
        blk.setPosn(0);
        EXPECT_FALSE(a->ReadBlock(blk)) << text;
        zrerr().reset();
        ASSERT_EQ(a->getNodes().size(), 1) << text;
        // Compares the pointer, so a child that was dropped and built again under the same name
        // would fail here. The value must still be 2, not the 7 or 999 of the broken texts.
        EXPECT_EQ(a->getNodes()[1], c);
        EXPECT_EQ(a->value, 2);
    }
    // A good text replaces the children; while locked it is refused.
    const std::string good = "app.subnodes[1].subnodes[1].readblock(" +
                             std::string(InsertCtlChars("begin <tstnode(2.1)> \"a\"\n  value 8\n"
                                                        "  begin <tstnode(2.1)> \"m\"\n    value 9\n  end\nend\n")
                                             .Chars()) +
                             ")";
    {
        zrProjNodeLock lock(p);
        in.Run(good);
        EXPECT_EQ(a->value, 2);
    }
    // The same command as under the lock. It sets the value from 2 to 8 and puts m in the place of
    // c, so the child is now looked up by position and not through the fixture's pointer.
    in.Run(good);
    EXPECT_EQ(zrerr(), 0) << Err();
    EXPECT_EQ(a->value, 8);
    ASSERT_EQ(a->getNodes().size(), 1);
    EXPECT_STREQ(a->getNodes()[1]->getName().Chars(), "m");
    EXPECT_TRUE(a->IsPrepared());
}

TEST_F(ProjectTree, AddSubnodeChecksTypeNameAndPlace)
{
    TProject* p = MakeProject();
    // One case for each ground of refusal: an unknown type, a known type that may not stand under
    // a project, a name already taken, and a name with a character that is not allowed.
    struct Case {
        zrProjectNode* where;
        const char* type;
        const char* name;
        const char* error;
    } cases[] = {
        {p, "nosuch", "n", "node type \"nosuch\" unknown"},
        {p, "tstprj", "n", "child type Test project not allowed\n"},
        {p, "tstnode", "a", "name \"a\" is already in use.\n"},
        {p, "tstnode", "n=1", "invalid name \"n=1\"\n"},
    };
    for (const Case& k : cases) {
        k.where->AddSubnode(k.type, k.name);
        EXPECT_EQ(Err(), k.error);
        zrerr().reset();
    }
    // None of the four refusals may leave a half-made child behind.
    EXPECT_EQ(p->getNodes().size(), 2);
    log.ids.clear();
    p->AddSubnode("tstnode", "n");
    EXPECT_EQ(zrerr(), 0);
    ASSERT_EQ(p->getNodes().size(), 3);
    EXPECT_TRUE(p->getNodes()[3]->IsPrepared());
    EXPECT_TRUE(Has(log.ids, NODEEVT_ADDED));
    // A project added under the manager carries the working folder.
    manager->AddSubnode("tstprj", "New");
    ASSERT_EQ(manager->ProjectCount(), 2);
    // No file is chosen yet, so the name is just the folder with its closing slash. The new
    // project is at position 2, after P.
    EXPECT_EQ(static_cast<zrProject*>(manager->getNodes()[2])->getFilename(), sGetCWD() + "/");
}

TEST_F(ProjectTree, PublishedCommands)
{
    MakeProject();
    Interp in;
    struct Case {
        const char* command;
        const char* output;
    } cases[] = {
        {"app.numsubnodes()", "1\n"},
        {"app.subnodes[1].numsubnodes()", "2\n"},
        {"app.subnodes[1].subnodes[1].nodename()", "a\n"},
        {"app.subnodes[1].findnode(\"a/c\").nodename()", "c\n"},
        {"app.subnodes[1].subnodes[2].getparent().nodename()", "P\n"},
        {"app.subnodes[1].getdirty()", "0\n"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(in.Run(k.command), k.output) << k.command;
        EXPECT_EQ(zrerr(), 0) << k.command << ": " << Err();
        zrerr().reset();
    }
    // The command raises an error for a missing node, where the method FindNode just returns null.
    in.Run("app.subnodes[1].findnode(\"zz\")");
    EXPECT_EQ(Err(), "could not find node \"zz\"\n");
    zrerr().reset();
    in.Run("app.subnodes[1].addsubnode(tstnode, n)");
    EXPECT_EQ(in.Run("app.subnodes[1].numsubnodes()"), "3\n");
    EXPECT_EQ(in.Run("app.subnodes[1].getdirty()"), "1\n");
    // A child's block is written inside its parent's, two blanks deeper. The block ends with its
    // own line end and the command output adds another, hence the empty line at the end.
    EXPECT_EQ(in.Run("app.subnodes[1].subnodes[1].writeblock()"),
              "begin <tstnode(2.1)> \"a\"\n  value 2\n  begin <tstnode(2.1)> \"c\"\n"
              "    value 3\n  end\nend\n\n");
}

TEST_F(ProjectTree, HandlerNamesAndDetachedNodes)
{
    TProject* p = MakeProject();
    // The handler name is the path below the project, so the project itself has an empty one and c
    // gives "a/c".
    EXPECT_STREQ(getSFHandlerName(p).Chars(), "");
    EXPECT_STREQ(getSFHandlerName(a).Chars(), "a");
    EXPECT_STREQ(getSFHandlerName(c).Chars(), "a/c");
    TNode loose;
    EXPECT_EQ(loose.GetNameSpace(), nullptr);
    EXPECT_EQ(loose.getRootProject(), nullptr);
    EXPECT_FALSE(loose.IsLocked());
    // Every node of one project shares the project's name space.
    EXPECT_NE(c->GetNameSpace(), nullptr);
    // Two null results would be equal as well; the check just before rules that out.
    EXPECT_EQ(c->GetNameSpace(), p->GetNameSpace());
    EXPECT_EQ(c->FindPreviousSibling(false), nullptr);
    EXPECT_EQ(b->FindPreviousSibling(true), a);
    EXPECT_STREQ(a->getTypeName().Chars(), "Test node");
}

TEST_F(ProjectTree, PreloadingPassesOwnLinesAndStopsAtAnUnknownType)
{
    TProject* p = new TProject;
    p->setName("P");
    ASSERT_TRUE(manager->AddNode(p));
    TextBlock block;
    ASSERT_TRUE(
        block.LoadBlock("begin <tstprj(1.0)> \"P\"\n  value 1\n"
                        "  begin <tstnode(2.1)> \"x\"\n    value 2\n"
                        "    begin <tstnode(2.1)> \"deep\"\n      value 3\n    end\n"
                        "  end\n"
                        "  begin <unknown(1.0)> \"u\"\n  end\n"
                        "  begin <tstnode(2.1)> \"y\"\n    value 4\n  end\n"
                        "end\n"));
    // The list is static and outlives a test, so names from earlier loads would spoil the
    // comparison.
    TNode::preloaded.clear();
    EXPECT_TRUE(p->PreloadVariables(block));
    // Nested blocks at any depth are reached; the unknown type ends the pass.
    EXPECT_EQ(TNode::preloaded, (std::vector<std::string>{"x", "deep"}));
    // Reading still creates every readable node.
    EXPECT_TRUE(p->ReadTB(block));
    // x and y. The pass stopped at "u" and never reached y, but reading the same block afterwards
    // skips "u" and goes on.
    EXPECT_EQ(p->getNodes().size(), 2);
    EXPECT_NE(p->FindNode("x/deep", nullptr, nullptr), nullptr);
}

namespace {

// A stand-in for the application's run indicator: the levels it opened and
// closed and the fractions it was shown.
struct IndicatorLog {
    // open is the number of levels open at the moment, while opened and closed only grow.
    int open = 0, opened = 0, closed = 0;
    std::vector<double> fractions;
} indicator;
// Only its address matters: it is the handle that OpenLevel gives out and the other two functions
// expect back.
int levelToken = 0;
void* OpenLevel()
{
    ++indicator.open;
    ++indicator.opened;
    return &levelToken;
}
void ShowProgress(void* level, double f)
{
    if (level == &levelToken) indicator.fractions.push_back(f);
}
void CloseLevel(void* level)
{
    // A wrong handle is counted in closed but leaves open too high, so the test can tell a lost
    // handle from a missing close.
    if (level == &levelToken) --indicator.open;
    ++indicator.closed;
}

}  // namespace

TEST(RunScope, OpensOneLevelForItsLifetimeAndClampsTheProgress)
{
    indicator = IndicatorLog();
    {
        // Headless, without an application: nothing happens.
        zrProjectRunScope none;
        none.Progress(0.5);
    }
    EXPECT_EQ(indicator.opened, 0);
    // The hooks are global. The checks up to the restore use EXPECT, which does not leave the test
    // on a failure, so the old hooks are put back in either case.
    const zrRunIndicatorHooks saved = zrProjectRunHooks;
    zrProjectRunHooks.open = OpenLevel;
    zrProjectRunHooks.progress = ShowProgress;
    zrProjectRunHooks.close = CloseLevel;
    {
        zrProjectRunScope outer;
        EXPECT_EQ(indicator.open, 1);
        // Values outside 0 to 1 are pulled to the nearer end, so -1 is shown as 0 and 2 as 1. NaN
        // compares false with every number, so it needs care of its own, and is shown as 0.
        for (double f : {0.0, 0.25, -1.0, 2.0, std::nan("")}) outer.Progress(f);
        {
            zrProjectRunScope inner;
            EXPECT_EQ(indicator.open, 2);
        }
        EXPECT_EQ(indicator.open, 1);
    }
    // Restored only after outer has ended, so that its close is still counted.
    zrProjectRunHooks = saved;
    EXPECT_EQ(indicator.open, 0);
    EXPECT_EQ(indicator.closed, 2);
    EXPECT_EQ(indicator.fractions, (std::vector<double>{0.0, 0.25, 0.0, 1.0, 0.0}));
}
