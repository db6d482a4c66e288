#include "zrcore/project/zrnotesnode.h"

#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"

namespace {
ZRObject* MakeNotesNode() { return new zrNotesNode; }
}  // namespace

void zrWriteQuotedTextLines(TextBlock& block, const FBuff& text)
{
    const char* t = text.getText();
    const size_t len = t ? text.getLen() : 0;
    size_t i = 0;
    std::string line;
    while (i < len) {
        const void* nl = std::memchr(t + i, '\n', len - i);
        const size_t end = nl ? size_t(static_cast<const char*>(nl) - t) + 1 : len;
        line.assign(">");
        line.append(t + i, end - i);
        // Keeps the block line-structured when the text ends inside a line
        // (added to the line itself: a line end appended on its own would be
        // indented).
        const char last = t[end - 1];
        if (last != '\n' && last != '\r')
            line += '\n';
        block.Append(line.c_str());
        i = end;
    }
}

void zrReadQuotedTextLines(TextBlock& block, FBuff& text)
{
    std::string all;
    while (!block.EOB()) {
        const char* line = block.gets();
        if (!line || !*line)
            break;
        const char* p = line[0] == '>' ? line : std::strchr(line + 1, '>');
        if (p)
            all.append(p + 1);
    }
    text.Append(all.c_str());
}

zrClassInfo zrNotesNode::cinfo_zrNotesNode("zrNotesNode", &zrProjectNode::cinfo_zrProjectNode,
                                           nullptr, MakeNotesNode);

zrNotesNode::zrNotesNode() = default;
zrNotesNode::~zrNotesNode() { mText.unalloc(); }

zrClassInfo* zrNotesNode::getClassInfo() const { return &cinfo_zrNotesNode; }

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
    if (!block.StartRead(getTextBlockSignature(), true))
        return false;
    mText.unalloc();
    zrReadQuotedTextLines(block, mText);
    block.EndRead();
    return true;
}

void zrNotesNode::OnPublish()
{
    mPublishedText = ZRString(mText.getText() ? mText.getText() : "");
    PublishVar("text", mPublishedText, "entire text", true);
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                zrNotesNode* n = static_cast<zrNotesNode*>(a.getCommandObject());
                const ZRString text = a[1];
                if (!zrerr())
                    n->AppendText(text.Chars());
                return ZRCommandElt();
            }
        };
        static unnamedclass fn;
        PublishObj("appendtext", fn, "(string): append a string", false, nullptr, this, 0, nullptr,
                   nullptr, nullptr);
    }
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                static_cast<zrNotesNode*>(a.getCommandObject())->ClearText();
                return ZRCommandElt();
            }
        };
        static unnamedclass fn;
        PublishObj("cleartext", fn, "(): clear contents", false, nullptr, this, 0, nullptr, nullptr,
                   nullptr);
    }
    zrProjectNode::OnPublish();
}
