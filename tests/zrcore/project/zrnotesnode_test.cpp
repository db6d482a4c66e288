// The notes node: its block format, reading of hand-edited blocks, the
// published commands and the refusal of other block versions.
#include <gtest/gtest.h>

#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrproject_fixture.h"

namespace {

// The guard is needed because a std::string cannot be built from a null pointer; a block that
// holds no text gives an empty string.
std::string Write(zrNotesNode& n)
{
    TextBlock b;
    n.WriteTB(b);
    return b.getText() ? b.getText() : "";
}

// The first getText() asks the node, the second takes the characters of what it returned. Null
// reads as empty, so the comparisons below need no case of their own for a node without text.
std::string Text(const zrNotesNode& n) { return n.getText().getText() ? n.getText().getText() : ""; }

TEST(NotesNode, TextRoundTripsThroughItsBlock)
{
    // The block column is compared character for character. Finished plain lines are written
    // behind a > mark, while an unfinished last line or one with a carriage return becomes a
    // quoted string with escapes: "a\r\nb\rend" is split after its line feed into two quoted
    // pieces.
    struct Case {
        const char* text;
        const char* block;
        const char* readBack;
    } cases[] = {
        {"", "begin <notesTB(1.0)> \"n\"\nend\n", ""},
        {"one\ntwo\n", "begin <notesTB(1.0)> \"n\"\n  >one\n  >two\nend\n", "one\ntwo\n"},
        // An unfinished last line stays unfinished.
        {"no end", "begin <notesTB(1.0)> \"n\"\n  \"no end\"\nend\n", "no end"},
        {"a\r\nb\rend", "begin <notesTB(1.0)> \"n\"\n  \"a\\r\\n\"\n  \"b\\rend\"\nend\n", "a\r\nb\rend"},
        {"\n// not a comment\nend\n  begin x\n",
         "begin <notesTB(1.0)> \"n\"\n  >\n  >// not a comment\n  >end\n  >  begin x\nend\n",
         "\n// not a comment\nend\n  begin x\n"},
        {"50% > 20%\n", "begin <notesTB(1.0)> \"n\"\n  >50% > 20%\nend\n", "50% > 20%\n"},
    };
    for (const Case& c : cases) {
        // Clears the record so that a message printed for a failing case belongs to that case.
        zrerr().reset();
        zrNotesNode n;
        n.setName("n");
        n.setText(c.text);
        const std::string block = Write(n);
        EXPECT_EQ(block, c.block) << c.text;
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(block.c_str()));
        zrNotesNode back;
        // Reading has to replace the text, not add to it. The empty case depends on this most, as
        // its block has no line that could overwrite the old content.
        back.setText("old content\n");
        ASSERT_TRUE(back.ReadTB(b)) << zrerr().chars();
        EXPECT_EQ(Text(back), c.readBack) << c.text;
    }
}

// Every byte, on a line of its own, at a line's start and end, and ending
// the text, reads back from a saved block, which stays one block.
TEST(NotesNode, EveryByteReadsBackAndCannotEndTheBlock)
{
    // Starts at 1 because a zero byte would end the C string handed to setText.
    for (int c = 1; c < 256; ++c) {
        const std::string ch(1, char(c));
        SCOPED_TRACE("byte " + std::to_string(c));
        // For the byte A this is "A\nxA\nAy\nendA\nA". When the byte is itself a line feed, "end"
        // stands alone on a line, which is the text most like the end of a block.
        const std::string text = ch + "\nx" + ch + "\n" + ch + "y\nend" + ch + "\n" + ch;
        zrNotesNode n;
        n.setName("n");
        n.setText(text.c_str());
        // Nested in an enclosing block, as in a project file.
        TextBlock outer;
        outer.StartWrite(TBlockSig{"outer", 1, 0}, "o", nullptr);
        outer.setCommentSrc(nullptr);
        TextBlock inner;
        n.WriteTB(inner);
        outer.Append(inner);
        outer.WriteLine("after\n");
        outer.EndWrite();
        TextBlock o;
        ASSERT_TRUE(o.LoadBlock(outer.getText()));
        ASSERT_TRUE(o.StartRead(TBlockSig{"outer", 1, 0}, true));
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(o));
        // Loading b has consumed the nested block, so the next line must be the one written behind
        // it. Had a byte closed that block early, leftover note text would come here instead.
        const char* rest = o.gets();
        EXPECT_STREQ(rest, "after\n");
        zrNotesNode back;
        ASSERT_TRUE(back.ReadTB(b)) << zrerr().chars();
        EXPECT_EQ(Text(back), text);
    }
}

TEST(NotesNode, ReadsTextAfterTheFirstMarkAndSkipsLinesWithout)
{
    TextBlock b;
    ASSERT_TRUE(
        b.LoadBlock("begin <notesTB(1.0)> \"n\"\n"
                    "      >indented\n"
                    "  xx>after text\n"
                    "  no mark at all\n"
                    "  >>double\n"
                    "end\n"));
    zrNotesNode n;
    ASSERT_TRUE(n.ReadTB(b));
    // "xx" goes together with the mark behind it, ">>double" loses one mark and keeps the other,
    // and the unmarked line does not even leave an empty line.
    EXPECT_EQ(Text(n), "indented\nafter text\n>double\n");
}

TEST(NotesNode, OtherVersionOrTypeIsRefusedAndTheNodeKeepsItsText)
{
    // The first block differs in the minor version, the second in the type name; both bodies are
    // well formed, so the refusal has to come from the signature.
    for (const char* text :
         {"begin <notesTB(1.1)> \"n\"\n  >new\nend\n", "begin <scriptTB(1.0)> \"n\"\n  >new\nend\n"}) {
        zrerr().reset();
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(text));
        zrNotesNode n;
        // Set before reading, so that a reader which cleared the node before checking the
        // signature would be noticed.
        n.setText("kept\n");
        EXPECT_FALSE(n.ReadTB(b)) << text;
        EXPECT_TRUE(zrerr()) << text;
        EXPECT_EQ(Text(n), "kept\n");
    }
    zrerr().reset();
}

TEST(NotesNode, CommandsAppendClearAndPublishTheText)
{
    zrerr().reset();
    zrNotesNode n;
    n.setText("first line");
    tfix::EventLog log;
    log.listener.setEventHandler(log);
    // Listening starts after setText, so the first text is not among the two changes counted
    // below.
    log.listener.ListenTo(n.getEventNode(), NODEEVT_CHANGED);
    // The argument is command source, quotes included: the command receives a backslash and an n
    // and has to turn them into a line feed itself.
    n.getPublishedElt("appendtext", false).ExecuteFn("\", continued\\n\"");
    EXPECT_EQ(Text(n), "first line, continued\n");  // no line end added, none lost
    ZRCommandElt t = n.getPublishedElt("text", false);
    ZRString s;
    ASSERT_TRUE(SafeCast(s, t.getScalarPtr(), t.getType()));
    EXPECT_STREQ(s.Chars(), "first line, continued\n");
    EXPECT_TRUE(t.IsReadOnly());
    n.getPublishedElt("cleartext", false).ExecuteFn("");
    EXPECT_EQ(Text(n), "");
    EXPECT_EQ(log.ids.size(), 2u);  // each change tells the tree
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    log.listener.RemoveAllSources();
}

}  // namespace
