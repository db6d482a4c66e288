#include "tessolan/shell/tsproject.h"

#include <cstring>
#include <vector>

#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgobjclip.h"

namespace {
ZRObject* MakeFMMProject() { return new FMMProject; }
}  // namespace

zrClassInfo FMMProject::cinfo_FMMProject("FMMProject", &wgProject::cinfo_wgProject, nullptr, MakeFMMProject);

FMMProject::FMMProject() = default;

FMMProject::~FMMProject()
{
    // A slice list on the clipboard may refer into this project's guides.
    ObjClipboard& clip = wgObjClipboard();
    if (clip.size() >= 1) {
        ZRObject* first = clip.getObject(1);
        if (first && first->IsKindOf(&RWGsliceDataList::cinfo_RWGsliceDataList)) clip.Clear();
    }
}

zrClassInfo* FMMProject::getClassInfo() const { return &cinfo_FMMProject; }

bool FMMProject::ReadTB(TextBlock& block)
{
    if (!block.StartRead(getTextBlockSignature(), true)) return false;
    CreateChildNodes(block);
    block.EndRead();
    return true;
}

bool FMMProject::WriteTB(TextBlock& block)
{
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    WriteChildNodes(block);
    block.EndWrite();
    return true;
}

TBlockSig MakeTBlockSig(const ZRObject& obj, int major, int minor)
{
    return TBlockSig{obj.getClassName(), major, minor};
}

ZRString QuoteString(const char* text)
{
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"') out += '\\';
        out += *p;
    }
    out += '"';
    return ZRString(out.c_str());
}

void ReadQuotedString(char* out, const char* in)
{
    out[0] = 0;
    if (!in) return;
    const char* p = in;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p != '"') return;
    ++p;
    size_t len = 0;
    for (;;) {
        const size_t start = len;
        while (*p && *p != '"') out[len++] = *p++;
        if (!*p) {
            // No closing quote: this piece is dropped.
            out[start] = 0;
            return;
        }
        out[len] = 0;
        if (len == start) return;
        if (out[len - 1] != '\\') return;
        out[len - 1] = '"';
        ++p;  // past the escaped quote
    }
}
