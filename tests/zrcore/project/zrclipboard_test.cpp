/*
 * Tests how nodes are named and addressed, and how node blocks travel through the local and the
 * system clipboard. The fake clipboard is handed over as a table of four functions, which lets a
 * test read exported text, supply text to import and make opening or reading fail. The clipboards
 * and the interpreter used for command names are set through free functions and outlive a test, so
 * the tests that set them also put them back.
 */
#include "zrcore/project/zrclipboard.h"

#include "zrproject_fixture.h"

using namespace tfix;

namespace {

// A system clipboard in memory, to watch what export and import do.
struct FakeClipboard {
    // The two flags give two different failures: without available the clipboard does not open,
    // without hasText it opens but has nothing to read. Being static, they keep their value until
    // a test sets them back.
    static inline bool available = true;
    static inline bool hasText = true;
    static inline std::string text;
    static bool Open() { return available; }
    static void Close() {}
    static bool Set(const char* t)
    {
        text = t;
        return true;
    }
    static bool Get(ZRString& t)
    {
        if (!hasText) return false;
        t = text.c_str();
        return true;
    }
};
const zrSystemClipboard kFake{FakeClipboard::Open, FakeClipboard::Close, FakeClipboard::Set, FakeClipboard::Get};

}  // namespace

TEST(NodeNames, Rule)
{
    // The limit is inclusive: a name of exactly kMaxNodeName characters is valid, one more is
    // refused.
    const std::string longest(kMaxNodeName, 'n');
    const std::string tooLong = longest + "n";
    const std::string invalid[] = {"",    "a/b", "a=b", "a;b",  "a\nb", "a<b",  "a>b",  "a|b",
                                   "a?b", "a:b", "a,b", "a\"b", "a\\b", "a\rb", tooLong};
    for (const std::string& n : invalid) EXPECT_FALSE(zrIsNodeNameValid(n.c_str())) << n;
    // Blanks, dots, brackets, a tab and even a control character are allowed, also at the ends of
    // a name.
    const std::string valid[] = {"Ring 1", "ring.1", "[a]", " ", "(x)", "a..b", "\tend\x01", longest};
    for (const std::string& n : valid) EXPECT_TRUE(zrIsNodeNameValid(n.c_str())) << n;
}

TEST_F(ProjectTree, PathNamesResolveBackToTheirTargets)
{
    TProject* p = MakeProject();
    TNode* d = AddChild(c, "d", 5);
    TNode* e = AddChild(b, "e", 6);
    TProject* q = new TProject;
    q->setName("Q");
    ASSERT_TRUE(manager->AddNode(q));
    TNode* y = AddChild(q, "y", 7);
    // The manager is the root and adds no name of its own, so it gives the same empty path as a
    // null node.
    EXPECT_STREQ(getAbsolutePathName(manager).Chars(), "");
    EXPECT_STREQ(getAbsolutePathName(nullptr).Chars(), "");
    EXPECT_STREQ(getAbsolutePathName(p).Chars(), "/P");
    EXPECT_STREQ(getAbsolutePathName(d).Chars(), "/P/a/c/d");
    // A path climbs one ".." per level to the nearest common ancestor, then descends. From e at
    // /P/b/e to d at /P/a/c/d it climbs two levels to P and goes down a/c/d. A node seen from
    // itself is "../a", and between projects the climb goes up to the manager.
    struct Case {
        zrProjectNode* target;
        zrProjectNode* reference;
        const char* path;
    } cases[] = {
        {d, e, "../../a/c/d"}, {c, a, "c"}, {a, a, "../a"}, {b, y, "../../P/b"}, {e, c, "../../b/e"}, {d, c, "d"},
    };
    for (const Case& k : cases) {
        const ZRString rel = getRelativePathName(k.target, k.reference);
        EXPECT_STREQ(rel.Chars(), k.path);
        EXPECT_EQ(k.reference->FindNode(rel, nullptr, nullptr), k.target) << k.path;
    }
}

TEST_F(ProjectTree, CommandNamesCountFromOne)
{
    MakeProject("P");
    // From here on a, b and c are the nodes of Q, as the names expected below show.
    TProject* q = MakeProject("Q");
    EXPECT_STREQ(getCommandName(manager).Chars(), "app");
    EXPECT_STREQ(getCommandName(q).Chars(), "app.subnodes[2]");
    EXPECT_STREQ(getCommandName(c).Chars(), "app.subnodes[2].subnodes[1].subnodes[1]");
    // Never added to a tree, so there is no route from app to it.
    TNode loose;
    EXPECT_STREQ(getCommandName(&loose).Chars(), "");
    // A node held in a global variable is named by it.
    Interp in;
    zrSetCommandNameInterpreter(&in);
    in.Run("Ref& ring = app.subnodes[2].subnodes[1]");
    EXPECT_EQ(zrerr(), 0) << Err();
    EXPECT_STREQ(getCommandName(a).Chars(), "ring");
    // The interpreter is a local object, so the pointer to it has to be withdrawn before the test
    // ends.
    zrSetCommandNameInterpreter(nullptr);
}

TEST_F(ProjectTree, CopiedNodePastesManyTimesAndTheReferenceFollowsThePath)
{
    TProject* p = MakeProject();
    ASSERT_TRUE(a->Copy());
    EXPECT_EQ(zrGetPrjNodeRefFromClipboard(), a);
    // Blanks in a pasted name are kept; the block is still there afterwards.
    ASSERT_TRUE(p->Paste(" a2 ")) << Err();
    ASSERT_TRUE(p->Paste("a3")) << Err();
    // The original a and b plus two pastes. Nodes count from 1, so the first paste is number 3.
    ASSERT_EQ(p->getNodes().size(), 4);
    zrProjectNode* pasted = p->getNodes()[3];
    EXPECT_STREQ(pasted->getName().Chars(), " a2 ");
    EXPECT_EQ(pasted->getNodes().size(), 1);
    EXPECT_TRUE(pasted->IsPrepared());
    EXPECT_FALSE(p->Paste("a3"));
    EXPECT_EQ(Err(), "name \"a3\" is already in use.\n");
    zrerr().reset();
    // A node block cannot go under the manager, nor under a locked project.
    EXPECT_FALSE(manager->CanEnPaste());
    Interp in;
    {
        // The lock lasts only for this inner block; the unchanged count below shows that the paste
        // did nothing.
        zrProjNodeLock lock(p);
        in.Run("app.subnodes[1].paste(a4)");
    }
    EXPECT_EQ(p->getNodes().size(), 4);
    // After a rename the stored path finds nothing.
    a->Rename("renamed");
    EXPECT_EQ(zrGetPrjNodeRefFromClipboard(), nullptr);
    zrClearClipboard();
    EXPECT_FALSE(p->CanEnPaste());
}

TEST(Clipboard, ExportImportAndUnavailableSystemClipboard)
{
    zrClearClipboard();
    zrSetSystemClipboard(nullptr);
    TextBlock block;
    ASSERT_TRUE(block.LoadBlock("begin <tstnode(2.1)> \"x\"\n  value 1\nend\n"));
    EXPECT_FALSE(zrCopyBlockToClipboard(block));  // no system clipboard, local copy made
    TextBlock local;
    zrGetBlockFromLocalClipboard(local);
    EXPECT_STREQ(local.getText(), block.getText());
    EXPECT_FALSE(zrImportCB());

    zrSetSystemClipboard(&kFake);
    FakeClipboard::text.clear();
    zrExportCB();
    EXPECT_EQ(FakeClipboard::text, "begin <tstnode(2.1)> \"x\"\r\n  value 1\r\nend\r\n");
    // With the local copy gone, the block read back can only come from the system clipboard's
    // text.
    zrClearClipboard();
    TextBlock back;
    ASSERT_TRUE(zrGetBlockFromClipboard(back));
    // Export turned each LF into CR LF; import has to undo that for the texts to match.
    EXPECT_STREQ(back.getText(), block.getText());
    EXPECT_STREQ(back.getName(), "x");

    // Text that is no block: success, local clipboard unchanged.
    FakeClipboard::text = "just words\r\n";
    EXPECT_TRUE(zrImportCB());
    zrGetBlockFromLocalClipboard(local);
    EXPECT_STREQ(local.getText(), block.getText());
    // A broken block reports the loader's error.
    FakeClipboard::text = "begin <a(1.0)>\r\n  x\r\n";
    EXPECT_FALSE(zrImportCB());
    EXPECT_NE(zrerr(), 0);
    zrerr().reset();
    FakeClipboard::hasText = false;
    EXPECT_FALSE(zrImportCB());
    FakeClipboard::hasText = true;
    FakeClipboard::available = false;
    EXPECT_FALSE(zrImportCB());
    FakeClipboard::available = true;
    zrSetSystemClipboard(nullptr);
    zrClearClipboard();

    // Only CR LF pairs become LF here; the lone CR between b and c is kept.
    EXPECT_STREQ(zrConvertFromClipboardFormat("a\r\nb\rc\r\n").Chars(), "a\nb\rc\n");
}

TEST(Clipboard, ExtensionForFilterIndex)
{
    // Descriptions and patterns alternate between the bars, and the index counts such pairs from
    // 1.
    const char* filter = "Projects (*.prj)|*.prj|All files (*.*)|*.*";
    // An index outside the pairs, such as 0 or 3, gives an empty text, and so does the pattern
    // *.*. Several patterns keep their semicolon, as in "prj;wgp". In the last case the empty
    // piece between the doubled bars is skipped, so the second pair is still B with *.b.
    struct Case {
        int index;
        const char* filter;
        const char* ext;
    } cases[] = {
        {1, filter, "prj"},       {2, filter, ""}, {0, filter, ""},
        {3, filter, ""},          {1, "", ""},     {1, "A (*.prj;*.wgp)|*.prj;*.wgp", "prj;wgp"},
        {2, "A||*.a|B|*.b", "b"},
    };
    for (const Case& k : cases)
        EXPECT_STREQ(zrFindExtensionForFilterIndex(k.index, k.filter).Chars(), k.ext) << k.index << " " << k.filter;
}
