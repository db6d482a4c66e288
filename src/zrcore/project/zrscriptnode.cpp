#include "zrcore/project/zrscriptnode.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrnotesnode.h"

zrCommandObject* zrScriptNode::sm_commandObject = nullptr;

namespace {

ZRObject* MakeScriptNode() { return new zrScriptNode; }

// The value of a "PARAMETER = value" line: the quoted form as written now
// (one text, blanks and commas included), or the old form, a single word of
// at most 99 characters.  p points just after the first word.
ZRString ParameterValue(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '=') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '"') {
        const int n = int(std::strlen(p));
        for (int k = 1; k < n; ++k)
            if (p[k] == '"' && !zrIsEscapedQuote(p, k)) return UnquoteText(ZRString(p, k + 1));
        // No closing quote: take the line as an old-form word.
    }
    char word[100] = "";
    if (std::sscanf(p, "%99s", word) != 1) return ZRString("");
    return ZRString(word);
}

}  // namespace

zrClassInfo zrScriptNode::cinfo_zrScriptNode("zrScriptNode", &zrProjectNode::cinfo_zrProjectNode, nullptr,
                                             MakeScriptNode);

zrScriptNode::zrScriptNode() : mLanguage(0) {}

zrScriptNode::~zrScriptNode()
{
    mText.unalloc();
    mParams.unalloc();
}

zrClassInfo* zrScriptNode::getClassInfo() const { return &cinfo_zrScriptNode; }

void zrScriptNode::setText(const char* text)
{
    mText.unalloc();
    mText.Append(text ? text : "");
    RaisePropChanged(mEventNode);
}

void zrScriptNode::AppendText(const char* text)
{
    mText.Append(text ? text : "");
    RaisePropChanged(mEventNode);
}

void zrScriptNode::ClearText()
{
    mText.unalloc();
    RaisePropChanged(mEventNode);
}

void zrScriptNode::setLanguage(int language)
{
    mLanguage = language;
    RaisePropChanged(mEventNode);
}

void zrScriptNode::AppendParameter(const ZRString& parameter)
{
    mParams.append(parameter);
    RaisePropChanged(mEventNode);
}

void zrScriptNode::ClearParameters()
{
    mParams.unalloc();
    RaisePropChanged(mEventNode);
}

ZRString zrScriptNode::MakeAppendParCommand(const ZRString& nodePath, const ZRString& parameter)
{
    ZRString s(nodePath);
    s += ".appendpar(";
    s += InsertCtlChars(parameter);
    s += ")";
    return s;
}

ZRString zrScriptNode::MakeAppendTextCommand(const ZRString& nodePath, const ZRString& text)
{
    ZRString s(nodePath);
    s += ".appendtext(";
    s += InsertCtlChars(text);
    s += ")";
    return s;
}

void zrScriptNode::RunScript()
{
    if (zrerr()) return;
    // Each parameter reaches the script as one argument, blanks included.
    std::vector<std::string> arguments;
    for (int i = 1; i <= mParams.size(); ++i) arguments.emplace_back(mParams[i].Chars(), mParams[i].Length());
    if (!sm_commandObject) {
        zrerr().set("no command interpreter to run the script\n");
        return;
    }
    sm_commandObject->RunScript(mLanguage, mText, arguments);
}

bool zrScriptNode::WriteTB(TextBlock& block)
{
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    block.setCommentSrc(nullptr);
    block.writeline("%d //script language\n", mLanguage);
    // Quoted, so that blanks, commas and quotes of a parameter come back.
    for (int i = 1; i <= mParams.size(); ++i) block.writeline("PARAMETER = %s\n", InsertCtlChars(mParams[i]).Chars());
    zrWriteQuotedTextLines(block, mText);
    block.EndWrite();
    return true;
}

bool zrScriptNode::ReadTB(TextBlock& block)
{
    if (!block.StartRead(getTextBlockSignature(), true)) return false;
    mText.unalloc();
    mParams.unalloc();
    int language = 0;
    if (block.scanline("%d", &language) == 1) mLanguage = language;
    while (!block.EOB()) {
        const unsigned back = block.getPosn();
        const char* line = block.gets();
        char first[100] = "";
        int consumed = 0;
        if (!line || std::sscanf(line, " %99s%n", first, &consumed) != 1 || std::strcmp(first, "PARAMETER") != 0) {
            block.setPosn(back);
            break;
        }
        mParams.append(ParameterValue(line + consumed));
    }
    zrReadQuotedTextLines(block, mText);
    block.EndRead();
    return true;
}

void zrScriptNode::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    if (zrStoreParam(elt, value, name)) RaisePropChanged(mEventNode);
}

void zrScriptNode::OnPublish()
{
    mPublishedText = ZRString(mText.getText() ? mText.getText() : "");
    PublishVar("text", mPublishedText, "entire text", true);
    PublishVar("language", mLanguage, "script language: 0 for app commands, 1 for python", false);
    {
        PublishContainerList<ZRString> c(mParams);
        PublishObj("parlist", c, "parameter list", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    zrPublishCommand(this, "appendtext", "(string): append a string",
                     [](zrScriptNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString text = a[1];
                         if (!zrerr()) n->AppendText(text.Chars());
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "cleartext", "(): clear contents", [](zrScriptNode* n, ZRCommandArgList&) -> ZRCommandElt {
        n->ClearText();
        return ZRCommandElt();
    });
    zrPublishCommand(this, "runscript", "(): run the script.", [](zrScriptNode* n, ZRCommandArgList&) -> ZRCommandElt {
        n->RunScript();
        return ZRCommandElt();
    });
    zrPublishCommand(this, "appendpar", "(string): append a parameter to the parameter list",
                     [](zrScriptNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString par = a[1];
                         if (!zrerr()) n->AppendParameter(par);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "clearparlist", "(): clear parameter list",
                     [](zrScriptNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         n->ClearParameters();
                         return ZRCommandElt();
                     });
    zrProjectNode::OnPublish();
}
