// A node's block that comes in by command ("readblock") or from the system
// clipboard reads as the same text would from a file, whatever its line
// ends: a lone CR, CR LF and CR CR LF each end a line, and no CR is kept in
// a line (where the next save would write it into the project file).
#include <string>

#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrclipboard.h"
#include "zrproject_fixture.h"

using namespace tfix;

namespace {

// The block of node "a" with one child "m", its lines joined by eol.
std::string NodeBlock(const std::string& eol)
{
    return "begin <tstnode(2.1)> \"a\"" + eol + "  value 8" + eol + "  // kept" + eol + "  begin <tstnode(2.1)> \"m\"" +
           eol + "    value 9" + eol + "  end" + eol + "end" + eol;
}

struct EolCase {
    const char* what;
    std::string eol;
};
const EolCase kEols[] = {
    {"LF", "\n"}, {"CR LF", "\r\n"}, {"lone CR", "\r"}, {"CR CR LF", "\r\r\n"}, {"LF CR", "\n\r"},
};

struct ClipText {
    static inline std::string text;
    static bool Open() { return true; }
    static void Close() {}
    static bool Set(const char* t)
    {
        text = t;
        return true;
    }
    static bool Get(ZRString& t)
    {
        t = text.c_str();
        return true;
    }
};
const zrSystemClipboard kClip{ClipText::Open, ClipText::Close, ClipText::Set, ClipText::Get};

}  // namespace

TEST_F(ProjectTree, ReadBlockTakesEveryLineEndAsAFileDoes)
{
    MakeProject();
    Interp in;
    for (const EolCase& k : kEols) {
        SCOPED_TRACE(k.what);
        a->value = 2;
        in.Run("app.subnodes[1].subnodes[1].readblock(" +
               std::string(InsertCtlChars(ZRString(NodeBlock(k.eol).c_str())).Chars()) + ")");
        ASSERT_EQ(zrerr(), 0) << Err();
        EXPECT_EQ(a->value, 8);
        ASSERT_EQ(a->getNodes().size(), 1);
        EXPECT_STREQ(a->getNodes()[1]->getName().Chars(), "m");
        EXPECT_EQ(static_cast<TNode*>(a->getNodes()[1])->value, 9);
        const std::string again = Write(a);
        EXPECT_EQ(again.find('\r'), std::string::npos) << again;
    }
}

TEST_F(ProjectTree, BlockFromTheSystemClipboardTakesEveryLineEndAsAFileDoes)
{
    TProject* p = MakeProject();
    zrSetSystemClipboard(&kClip);
    Interp in;
    int pastes = 0;
    for (const EolCase& k : kEols) {
        SCOPED_TRACE(k.what);
        ClipText::text = NodeBlock(k.eol);
        TextBlock got;
        ASSERT_TRUE(zrGetBlockFromClipboard(got)) << Err();
        ASSERT_EQ(zrerr(), 0) << Err();
        const std::string text = got.getText() ? got.getText() : "";
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
        EXPECT_STREQ(got.getName(), "a");
        // Pasted by command, as the paste menu does after the import.
        const int before = p->getNodes().size();
        in.Run("app.subnodes[1].paste(\"pasted" + std::to_string(++pastes) + "\")");
        ASSERT_EQ(zrerr(), 0) << Err();
        ASSERT_EQ(p->getNodes().size(), before + 1);
        TNode* pasted = static_cast<TNode*>(p->getNodes()[before + 1]);
        EXPECT_EQ(pasted->value, 8);
        ASSERT_EQ(pasted->getNodes().size(), 1);
        EXPECT_EQ(static_cast<TNode*>(pasted->getNodes()[1])->value, 9);
        EXPECT_EQ(Write(pasted).find('\r'), std::string::npos);
    }
    zrSetSystemClipboard(nullptr);
}
