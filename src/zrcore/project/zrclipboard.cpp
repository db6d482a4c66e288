#include "zrcore/project/zrclipboard.h"

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlineends.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/project/zrproject.h"

namespace {

TextBlock& LocalBlock()
{
    static TextBlock block;
    return block;
}

ZRString& NodeRef()
{
    static ZRString ref;
    return ref;
}

const zrSystemClipboard* gSystemClipboard = nullptr;
ZRCommandBase* gCommandNames = nullptr;

// The first path component, and the rest after its "/" (empty without one).
bool SplitFirst(const std::string& s, std::string& head, std::string& rest)
{
    const size_t p = s.find('/');
    if (p == std::string::npos) {
        head = s;
        rest.clear();
        return false;
    }
    head = s.substr(0, p);
    rest = s.substr(p + 1);
    return true;
}

}  // namespace

bool zrIsNodeNameValid(const ZRString& name)
{
    // Exactly the names a block header gives back: the header reader stops
    // a name at a double quote, a line end or a carriage return, and after
    // kMaxNodeName characters.
    if (name.Empty() || name.Length() > kMaxNodeName) return false;
    static const char bad[] = "<>|?:,;\"\\/\n\r=";
    for (unsigned i = 0; i < name.Length(); ++i)
        if (std::strchr(bad, name.Chars()[i])) return false;
    return true;
}

ZRString getAbsolutePathName(const zrProjectNode* node)
{
    if (!node || node->IsKindOf(zrProjectManager::getStaticClassInfo())) return ZRString("");
    return getAbsolutePathName(node->getParent()) + "/" + node->getName();
}

ZRString getRelativePathName(const zrProjectNode* target, const zrProjectNode* reference)
{
    std::string r = getAbsolutePathName(reference).Chars();
    std::string t = getAbsolutePathName(target).Chars();
    for (;;) {
        std::string rh, rr, th, tr;
        const bool rs = SplitFirst(r, rh, rr);
        const bool ts = SplitFirst(t, th, tr);
        if (rh != th || (!rs && !ts)) break;
        r = rr;
        t = tr;
    }
    if (t.empty() && target) t = target->getName().Chars();
    if (!r.empty()) {
        const size_t ups = size_t(std::count(r.begin(), r.end(), '/')) + 1;
        std::string prefix;
        for (size_t i = 0; i < ups; ++i) prefix += "../";
        t = prefix + t;
    }
    return ZRString(t.c_str());
}

void zrSetCommandNameInterpreter(ZRCommandBase* interpreter) { gCommandNames = interpreter; }

ZRString getCommandName(const zrProjectNode* node)
{
    if (!node) return ZRString("");
    if (node->IsKindOf(zrProjectManager::getStaticClassInfo())) return ZRString("app");
    if (gCommandNames) {
        const ZRString var = gCommandNames->getGVARCommandName(static_cast<const ZRObject*>(node));
        if (!var.Empty()) return var;
    }
    const zrProjectNode* parent = node->getParent();
    if (!parent) return ZRString("");
    const List<zrProjectNode*>& l = parent->getNodes();
    for (int i = 1; i <= l.size(); ++i)
        if (l[i] == node) {
            ZRString s;
            s.sprintf("%s.subnodes[%d]", getCommandName(parent).Chars(), i);
            return s;
        }
    CodeError("zrCommandObject::getCommandName", "zrutils/ui/zrprojman", 922);
    return ZRString("");
}

bool zrGetBlockSignature(TextBlock& block, TBlockSig* out)
{
    if (out) {
        out->type = block.getType();
        out->major = block.getMajorVer();
        out->minor = block.getMinorVer();
    }
    return true;
}

ZRString zrConvertFromClipboardFormat(const char* text)
{
    std::string s;
    for (const char* p = text ? text : ""; *p; ++p)
        if (!(p[0] == '\r' && p[1] == '\n')) s += *p;
    return ZRString(s.c_str());
}

bool zrLoadIntoBlock(TextBlock& block, const char* text)
{
    // Line ends read as a file's are: a lone CR, CR LF and the CRs before
    // them each end a line, so that a block from the command language or
    // the clipboard reads as the same text saved in a file would.
    const std::string clean = zrNormaliseLineEnds(text ? text : "", text ? std::strlen(text) : 0);
    FBuff buffer;
    buffer.Append(clean.c_str());
    buffer.setPosn(0);
    // A text without a block leaves the target as it was.
    TextBlock loaded;
    if (loaded.LoadBlock(buffer)) block = loaded;
    return !zrerr();
}

bool zrGetBlockFromLocalClipboard(TextBlock& block)
{
    block = LocalBlock();
    return true;
}

bool zrCopyBlockToLocalClipboard(TextBlock& block)
{
    LocalBlock() = block;
    return true;
}

bool zrExportCB()
{
    const zrSystemClipboard* cb = gSystemClipboard;
    if (!cb || !cb->open || !cb->open()) return false;
    const char* text = LocalBlock().getText();
    if (text && *text && cb->setText) {
        std::string s;
        for (const char* p = text; *p; ++p) {
            if (*p == '\n') s += '\r';
            s += *p;
        }
        cb->setText(s.c_str());
    }
    if (cb->close) cb->close();
    return false;
}

bool zrCopyBlockToClipboard(TextBlock& block)
{
    zrCopyBlockToLocalClipboard(block);
    return zrExportCB();
}

bool zrImportCB()
{
    const zrSystemClipboard* cb = gSystemClipboard;
    if (!cb || !cb->open || !cb->open()) return false;
    ZRString text;
    const bool has = cb->getText && cb->getText(text);
    if (cb->close) cb->close();
    if (!has) return false;
    return zrLoadIntoBlock(LocalBlock(), text.Chars());
}

bool zrGetBlockFromClipboard(TextBlock& block)
{
    if (!zrImportCB()) return false;
    block = LocalBlock();
    return true;
}

void zrClearClipboard()
{
    if (gSystemClipboard && gSystemClipboard->close) gSystemClipboard->close();
    LocalBlock() = TextBlock();
    NodeRef() = "";
}

bool zrCopyPrjNodeRefToClipboard(zrProjectNode* node)
{
    if (!node) return false;
    NodeRef() = getAbsolutePathName(node);
    return !NodeRef().Empty();
}

zrProjectNode* zrGetPrjNodeRefFromClipboard()
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    if (!m || NodeRef().Empty()) return nullptr;
    return m->FindNode(NodeRef(), nullptr, nullptr);
}

ZRString zrFindExtensionForFilterIndex(int index, const ZRString& filter)
{
    if (index < 1 || filter.Empty()) return ZRString("");
    std::string f = filter.Chars();
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t p = f.find('|', start);
        const std::string part = f.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (!part.empty()) parts.push_back(part);
        if (p == std::string::npos) break;
        start = p + 1;
    }
    // parts: description, pattern, description, pattern ...
    const size_t at = size_t(index) * 2 - 1;
    if (at >= parts.size()) return ZRString("");
    std::string out;
    for (char c : parts[at])
        if (!std::strchr(" *.?|", c)) out += c;
    return ZRString(out.c_str());
}

void zrSetSystemClipboard(const zrSystemClipboard* clipboard) { gSystemClipboard = clipboard; }
