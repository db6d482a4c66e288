/*
 * Implements a project node that holds free text, stores it in a text block line by line and
 * publishes it with commands to append and clear. The text methods change mText and then raise a
 * property change, and the commands go through them, so listeners hear of both routes. WriteTB and
 * ReadTB rely on the two quoted-line functions, which must stay in step with each other.
 */
#include "zrcore/project/zrnotesnode.h"

#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"

namespace {
ZRObject* MakeNotesNode() { return new zrNotesNode; }
}  // namespace

void zrWriteQuotedTextLines(TextBlock& block, const FBuff& text)
{
    // Each line of the text is written after ">" as it is, unless it holds a
    // character the line readers would not give back (a carriage return or
    // another control character) or is the unfinished last line: that one
    // is written in the quoted form of the line texts, its line end (if any)
    // included, so the text reads back byte for byte.
    const char* t = text.getText();
    const size_t len = t ? text.getLen() : 0;
    size_t i = 0;
    std::string line;
    while (i < len) {
        const void* nl = std::memchr(t + i, '\n', len - i);
        // One past the line end, or the text's end. For "ab\ncd" the first pass covers 0 to 3 and
        // writes ">ab" with its line end; the second covers 3 to 5, finds no line end and writes
        // "cd" quoted.
        const size_t end = nl ? size_t(static_cast<const char*>(nl) - t) + 1 : len;
        bool raw = t[end - 1] == '\n';
        for (size_t k = i; raw && k + 1 < end; ++k) {
            // Unsigned, so bytes from 0x80 up are not taken for control characters and stay raw.
            const unsigned char c = static_cast<unsigned char>(t[k]);
            if ((c < 0x20 && c != '\t') || c == 0x7f) raw = false;
        }
        if (raw) {
            line.assign(">");
            line.append(t + i, end - i);
        } else {
            line = zrQuoteLineText(t + i, end - i);
            line += '\n';
        }
        block.Append(line.c_str());
        i = end;
    }
}

void zrReadQuotedTextLines(TextBlock& block, FBuff& text)
{
    std::string all;
    while (!block.EOB()) {
        const char* line = block.gets();
        // A blank line of the text is stored as ">" plus its line end, so it does not stop the
        // loop here.
        if (!line || !*line) break;
        std::string decoded;
        if (line[0] == '"' && zrUnquoteLineText(line, decoded, nullptr)) {
            all += decoded;
            continue;
        }
        // Reached also by a line whose unquoting failed. Text before the first ">" is dropped, so
        // "abc>def" gives "def", and a line without ">" adds nothing.
        const char* p = line[0] == '>' ? line : std::strchr(line + 1, '>');
        if (p) all.append(p + 1);
    }
    // Adds to what text already holds, which is why ReadTB empties mText first.
    text.Append(all.c_str());
}

zrClassInfo zrNotesNode::cinfo_zrNotesNode("zrNotesNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, MakeNotesNode);

zrNotesNode::zrNotesNode() = default;
zrNotesNode::~zrNotesNode() { mText.unalloc(); }

zrClassInfo* zrNotesNode::getClassInfo() const { return &cinfo_zrNotesNode; }

// Null counts as empty text, and the event is raised even if the text is the same as before.
void zrNotesNode::setText(const char* text)
{
    mText.unalloc();
    mText.Append(text ? text : "");
    RaisePropChanged(mEventNode);
}

void zrNotesNode::AppendText(const char* text)
{
    mText.Append(text ? text : "");
    RaisePropChanged(mEventNode);
}

void zrNotesNode::ClearText()
{
    mText.unalloc();
    RaisePropChanged(mEventNode);
}

bool zrNotesNode::WriteTB(TextBlock& block)
{
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    block.setCommentSrc(nullptr);
    zrWriteQuotedTextLines(block, mText);
    block.EndWrite();
    return true;
}

bool zrNotesNode::ReadTB(TextBlock& block)
{
    // Tested before mText is emptied, so a block that does not match leaves the present text
    // alone.
    if (!block.StartRead(getTextBlockSignature(), true)) return false;
    mText.unalloc();
    zrReadQuotedTextLines(block, mText);
    block.EndRead();
    return true;
}

void zrNotesNode::OnPublish()
{
    // A copy taken at publishing time and kept in a member; later edits to mText do not reach it
    // until this runs again.
    mPublishedText = ZRString(mText.getText() ? mText.getText() : "");
    PublishVar("text", mPublishedText, "entire text", true);
    zrPublishCommand(this, "appendtext", "(string): append a string",
                     [](zrNotesNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString text = a[1];
                         // The argument is fetched first, so an error in fetching it shows up in
                         // zrerr and nothing is appended.
                         if (!zrerr()) n->AppendText(text.Chars());
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "cleartext", "(): clear contents", [](zrNotesNode* n, ZRCommandArgList&) -> ZRCommandElt {
        n->ClearText();
        return ZRCommandElt();
    });
    zrProjectNode::OnPublish();
}
