#include "zrcore/base/zrtextblock.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlineends.h"

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Whether the first white-space delimited word of line is word (any case).
bool FirstWordIs(const char* line, const char* word)
{
    if (!line) return false;
    while (*line && IsSpace(*line)) ++line;
    const size_t n = std::strlen(word);
    if (strncasecmp(line, word, n) != 0) return false;
    return line[n] == '\0' || IsSpace(line[n]);
}

char* CopyText(const char* s)
{
    if (!s) return nullptr;
    const size_t n = std::strlen(s);
    char* c = new char[n + 1];
    std::memcpy(c, s, n + 1);
    return c;
}

// Longest header text between "<" and ">", and longest name.
const size_t kMaxBracket = 255;
const size_t kMaxName = 255;

}  // namespace

TextBlock::TextBlock(const TextBlock& other) : FBuff(other) { CopyFields(other); }

TextBlock& TextBlock::operator=(const TextBlock& other)
{
    if (this != &other) {
        FBuff::operator=(other);
        CopyFields(other);
    }
    return *this;
}

TextBlock::~TextBlock()
{
    delete[] m_name;
    delete m_old;
}

void TextBlock::CopyFields(const TextBlock& other)
{
    setName(other.m_name);
    std::memcpy(m_type, other.m_type, sizeof m_type);
    m_major = other.m_major;
    m_minor = other.m_minor;
    m_blockEnd = other.m_blockEnd;
    m_bodyStart = other.m_bodyStart;
    m_endLine = other.m_endLine;
}

void TextBlock::setName(const char* name)
{
    char* c = CopyText(name);  // name may be our own
    delete[] m_name;
    m_name = c;
}

void TextBlock::setType(const char* type)
{
    char t[32] = {0};
    if (type) std::strncpy(t, type, 31);
    std::memcpy(m_type, t, sizeof m_type);
}

// ---------------------------------------------------------------- reading

namespace {

// The text between the angle brackets: type(major.minor), the type a word
// of letters, digits, '_', '-' and '.', both versions digits.  Anything else
// is no header of a block; blanks may follow the version.
bool ParseSignature(const std::string& inner, std::string& type, int& major, int& minor)
{
    const size_t open = inner.find('(');
    if (open == 0 || open == std::string::npos || open > 31) return false;
    for (size_t i = 0; i < open; ++i) {
        const char c = inner[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    }
    auto number = [&](size_t& at, int& v) {
        const size_t from = at;
        long n = 0;
        while (at < inner.size() && std::isdigit(static_cast<unsigned char>(inner[at])) && at - from < 6)
            n = n * 10 + (inner[at++] - '0');
        v = int(n);
        return at > from && (at == inner.size() || !std::isdigit(static_cast<unsigned char>(inner[at])));
    };
    size_t at = open + 1;
    if (!number(at, major) || at >= inner.size() || inner[at] != '.') return false;
    ++at;
    if (!number(at, minor) || at >= inner.size() || inner[at] != ')') return false;
    while (++at < inner.size())
        if (!IsSpace(inner[at])) return false;
    type = inner.substr(0, open);
    return true;
}

}  // namespace

void TextBlock::ParseHeader()
{
    // begin <type(major.minor)> "name"
    // The text between the angle brackets is at most 255 characters: a
    // longer header is not a block header.  The name stands on the header
    // line itself (writers never put it anywhere else), so a body line that
    // happens to start with a double quote is never taken for it.
    //
    // A "begin" line is always a block header (writers quote any text whose
    // first word is "begin"), so one that does not parse is a syntax error
    // of the text, said here naming the line for every reader: the block
    // is left without type or version, which its reader refuses.
    m_type[0] = '\0';
    m_major = m_minor = -1;
    setName("");
    const char* p = m_text.data;
    const char* end = m_text.data + m_bodyStart;
    auto refuse = [&]() { SyntaxErr("syntax error in line:\n%s\n", getHeader()); };
    while (p < end && IsSpace(*p)) ++p;
    while (p < end && !IsSpace(*p)) ++p;
    while (p < end && IsSpace(*p)) ++p;
    if (p >= end || *p != '<') return refuse();
    ++p;
    const char* close = p;
    while (close < end && *close != '>' && *close != '\n' && size_t(close - p) <= kMaxBracket) ++close;
    if (close >= end || *close != '>' || close == p || size_t(close - p) > kMaxBracket) return refuse();
    const std::string inner(p, close);
    std::string name;
    const char* q = close + 1;
    while (q < end && *q != '\n' && IsSpace(*q)) ++q;
    if (q < end && *q == '"') {
        ++q;
        while (q < end && *q != '"' && *q != '\n' && *q != '\r' && name.size() < kMaxName) name += *q++;
    }
    std::string type;
    int major = -1, minor = -1;
    if (!ParseSignature(inner, type, major, minor)) return refuse();
    setType(type.c_str());
    m_major = major;
    m_minor = minor;
    setName(name.c_str());
}

bool TextBlock::LoadBlock(FBuff& src)
{
    if (&src == this) return false;
    const bool skip = src.m_skipComments;
    src.m_skipComments = false;
    m_major = m_minor = -1;

    const unsigned headerAt = src.m_pos;
    const char* line = src.gets();
    if (!line || !FirstWordIs(line, "begin")) {
        src.m_skipComments = skip;
        return false;
    }

    // The block as a view of the source's text, when the source's owner
    // knows where it ends: no line is copied or read twice.
    {
        const unsigned lineLen = unsigned(std::strlen(line));
        const unsigned lineAt = src.m_pos - lineLen;
        FBuff* owner = src.m_lender ? src.m_lender : &src;
        const unsigned base = unsigned(src.m_text.data - owner->m_text.data);
        unsigned physical = base + lineAt;  // the line's first column in the owner
        while (physical > 0 && (owner->m_text.data[physical - 1] == ' ' || owner->m_text.data[physical - 1] == '\t'))
            --physical;
        unsigned endLine = 0, blockEnd = 0;
        if (owner != this && (physical == 0 || owner->m_text.data[physical - 1] == '\n') &&
            owner->FindBlockEnd(physical, endLine, blockEnd) && blockEnd <= base + src.m_len &&
            endLine >= base + lineAt + lineLen) {
            m_line.unalloc();
            BorrowFrom(*owner, base + lineAt, blockEnd - (base + lineAt));
            m_bodyStart = lineLen;
            m_endLine = endLine - (base + lineAt);
            m_blockEnd = m_len;
            src.m_pos = blockEnd - base;
            ParseHeader();
            src.getcl();
            src.m_skipComments = skip;
            return true;
        }
    }

    ClearText();
    m_line.unalloc();
    m_blockEnd = m_bodyStart = m_endLine = 0;
    AppendRaw(line, std::strlen(line), 0);
    m_bodyStart = m_endLine = m_len;
    int depth = 1;
    for (;;) {
        line = src.gets();
        if (!line || !*line) {
            src.m_pos = headerAt;
            const char* header = src.gets();
            zrerr().set("Missing \"end\" in block beginning\r\n%s\r\n", header ? header : "");
            src.m_skipComments = skip;
            return false;
        }
        m_endLine = m_len;
        AppendRaw(line, std::strlen(line), 0);
        if (FirstWordIs(line, "end"))
            --depth;
        else if (FirstWordIs(line, "begin"))
            ++depth;
        if (depth == 0) {
            m_blockEnd = m_len;
            break;
        }
    }
    m_pos = 0;
    ParseHeader();
    src.getcl();
    src.m_skipComments = skip;
    return true;
}

bool TextBlock::LoadBlock(const char* text)
{
    FBuff src;
    if (text) {
        // Line ends read as a file's are.
        src.Append(zrNormaliseLineEnds(text, std::strlen(text)).c_str());
    } else {
        src.Append("");
    }
    src.setPosn(0);
    return LoadBlock(src);
}

bool TextBlock::StartRead(const TBlockSig& sig, bool exactVersion)
{
    if (!Loaded() && !alloced()) {
        CodeError("TextBlock::LoadBlock not called?", __FILE__, __LINE__);
        return false;
    }
    // A header that did not parse has no type: refused below, naming it.
    if (!IsType(sig.type)) {
        zrerr().set("Expected \"begin <%s(?.?)>\" in block beginning\r\n%s\r\n", sig.type ? sig.type : "", getHeader());
        return false;
    }
    if (exactVersion && (m_major != sig.major || (sig.minor >= 0 && m_minor != sig.minor))) {
        zrerr().set("Expected version (%d.%d) in block beginning\r\n%s\r\n", sig.major, sig.minor, getHeader());
        return false;
    }
    // A later major version than the reader's is a text of a later format,
    // which no reader of this one can take for its own.  A signature of
    // major version 0 names the type alone: its reader checks the versions
    // it takes itself (the optimiser's blocks are read so).
    if (!exactVersion && sig.major > 0 && m_major > sig.major) {
        SyntaxErr("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                  getHeader(), m_type, m_major, m_minor);
        zrerr().set(ZRERR_SYNTAX, "%s data version (%d,%d) not supported in this program version\n", m_type, m_major,
                    m_minor);
        return false;
    }
    m_pos = m_bodyStart;
    SkipComments(true);
    return true;
}

bool TextBlock::CheckStartRead(const TBlockSig& sig, bool exactVersion)
{
    if (!Loaded() && !alloced()) {
        CodeError("TextBlock::LoadBlock not called?", __FILE__, __LINE__);
        return false;
    }
    if (!IsType(sig.type)) {
        SyntaxErr("Unexpected type in block beginning: %s   required type: %s\n", getHeader(),
                  sig.type ? sig.type : "");
        return false;
    }
    if (exactVersion && (m_major != sig.major || (sig.minor >= 0 && m_minor != sig.minor))) {
        SyntaxErr("Unexpected version in block beginning: %s   required version: %d.%d\n", getHeader(), sig.major,
                  sig.minor);
        return false;
    }
    m_pos = m_bodyStart;
    SkipComments(true);
    return true;
}

bool TextBlock::EOB() const { return !alloced() || m_pos >= m_endLine || m_pos >= m_len; }

int TextBlock::getNBodyLines()
{
    if (!alloced()) return 0;
    const unsigned back = m_pos;
    m_pos = m_bodyStart;
    if (m_skipComments) m_pos = PassComments(m_pos);
    int n = 0;
    while (!EOB()) {
        const unsigned before = m_pos;
        gets();
        if (m_pos == before) break;
        ++n;
    }
    m_pos = back;
    return n;
}

const char* TextBlock::getHeader()
{
    if (!alloced()) return "";
    return SetLine(m_text.data, m_bodyStart);
}

bool TextBlock::IsType(const char* type) const { return strcasecmp(m_type, type ? type : "") == 0; }

bool TextBlock::IsVersion(int major, int lo, int hi) const
{
    if (m_major != major) return false;
    if (lo < 0) return true;
    return lo <= m_minor && m_minor <= (hi < 0 ? lo : hi);
}

bool TextBlock::VersionAtLeast(int major, int minor) const
{
    return m_major == major ? m_minor >= minor : m_major > major;
}

bool TextBlock::eCheckType(const char* type)
{
    if (IsType(type)) return false;
    zrerr().set("Expected \"begin <%s(?.?)>\" in block beginning\r\n%s\r\n", type ? type : "", getHeader());
    return true;
}

bool TextBlock::eCheckVersion(int major, int lo, int hi)
{
    if (hi < 0) hi = lo;
    if (m_major == major && (lo < 0 || (lo <= m_minor && m_minor <= hi))) return false;
    zrerr().set("Expected version (%d.%d) in block beginning\r\n%s\r\n", major, hi, getHeader());
    return true;
}

bool TextBlock::eCheckSig(const TBlockSig& sig)
{
    if (!IsType(sig.type)) {
        zrerr().set("Expected \"begin <%s(%d.%d)>\" in block beginning\r\n%s\r\n", sig.type ? sig.type : "", sig.major,
                    sig.minor, getHeader());
        return true;
    }
    if (m_major != sig.major || (sig.minor >= 0 && m_minor != sig.minor)) {
        zrerr().set("Expected block version (%d.%d) in block beginning\r\n%s\r\n", sig.major, sig.minor, getHeader());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- writing

const char* TextBlock::MakeTBlockHeader(const TBlockSig& sig, const char* name)
{
    static CBuff buf;
    const char* type = sig.type ? sig.type : "";
    const bool named = name && *name;
    // Sized for the name as the library always did, plus the type, so that
    // no type or name can overflow it.
    buf.setlen((named ? std::strlen(name) : 0) + std::strlen(type) + 62);
    int n = std::snprintf(buf.data, buf.size, "begin <%s(%d.%d)>", type, sig.major, sig.minor);
    if (named)
        std::snprintf(buf.data + n, buf.size - size_t(n), " \"%s\"\n", name);
    else
        std::snprintf(buf.data + n, buf.size - size_t(n), "\n");
    return buf.data;
}

void TextBlock::setHeader(const TBlockSig& sig, const char* name)
{
    const TBlockSig s = {sig.type, sig.major, sig.minor};
    std::string keepName = name ? name : "";
    std::string keepType = s.type ? s.type : "";
    setName(name ? keepName.c_str() : nullptr);
    setType(keepType.c_str());
    m_major = s.major;
    m_minor = s.minor;
    const TBlockSig own = {keepType.c_str(), s.major, s.minor};
    const char* h = MakeTBlockHeader(own, keepName.c_str());
    AppendRaw(h, std::strlen(h), 0);
    m_bodyStart = m_len;
}

void TextBlock::StartWrite(const TBlockSig& sig, const char* name, const char* tmpl)
{
    // The arguments may point into this block (its own name or type).
    const std::string keepType = sig.type ? sig.type : "";
    const bool hasName = name != nullptr;
    const std::string keepName = hasName ? name : "";

    if (!m_old) m_old = new TextBlock;
    *m_old = *this;
    if ((!m_old->alloced() || m_old->getLen() == 0) && tmpl) {
        m_old->ClearText();
        m_old->AppendRaw(tmpl, std::strlen(tmpl), 0);
    }
    m_old->m_pos = 0;
    m_old->m_skipComments = false;
    m_old->m_skipWhite = true;
    m_old->gets();  // the old header line

    ClearText();
    m_line.unalloc();
    m_commentSrc = nullptr;
    setName(hasName ? keepName.c_str() : nullptr);
    setType(keepType.c_str());
    m_major = sig.major;
    m_minor = sig.minor;
    const TBlockSig own = {keepType.c_str(), sig.major, sig.minor};
    const char* h = MakeTBlockHeader(own, keepName.c_str());
    AppendRaw(h, std::strlen(h), 0);
    m_bodyStart = m_len;
    m_endLine = m_blockEnd = 0;

    setBlockIndent(2);
    m_commentSrc = m_old;

    // The comment lines at the top of the old body come first.
    CarryCommentRun(*m_old);
}

void TextBlock::EndWrite()
{
    m_commentSrc = nullptr;
    delete m_old;
    m_old = nullptr;
    m_endLine = m_len;
    AppendRaw("end\n", 4, 0);
    m_blockEnd = m_len;
}

void TextBlock::AppendEnd()
{
    const int indent = m_indent;
    setBlockIndent(0);
    m_endLine = m_len;
    // Through the ordinary line writing: with a comment source the line end
    // (and the old "end" line's comment) comes from the carry-over.
    if (m_commentSrc)
        WriteLine("end");
    else
        WriteLine("end\n");
    m_blockEnd = m_len;
    setBlockIndent(indent);
}

// ---------------------------------------------------------------- line texts

bool zrLineTextIsPlain(const char* text, size_t len, bool atLineStart)
{
    if (len == 0) return true;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    const unsigned char last = static_cast<unsigned char>(text[len - 1]);
    if (first == ' ' || first == '\t' || first == '"' || last == ' ' || last == '\t') return false;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
        if (c == '/' && i + 1 < len && text[i + 1] == '/') return false;
    }
    if (atLineStart) {
        const std::string t(text, len);
        if (FirstWordIs(t.c_str(), "begin") || FirstWordIs(t.c_str(), "end")) return false;
    }
    return true;
}

std::string zrQuoteLineText(const char* text, size_t len)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len + 2);
    out += '"';
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else if (c == '/' && i > 0 && text[i - 1] == '/') {
                    out += "\\/";
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string zrEncodeLineText(const std::string& text, bool atLineStart)
{
    if (zrLineTextIsPlain(text.data(), text.size(), atLineStart)) return text;
    return zrQuoteLineText(text.data(), text.size());
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool zrUnquoteLineText(const char* p, std::string& out, const char** end)
{
    out.clear();
    if (!p || *p != '"') return false;
    for (const char* q = p + 1; *q; ++q) {
        if (*q == '"') {
            if (end) *end = q + 1;
            return true;
        }
        if (*q == '\n' || *q == '\r') return false;  // a quoted text never spans lines
        if (*q != '\\') {
            out += *q;
            continue;
        }
        const char e = *++q;
        switch (e) {
            case '\0':
                return false;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                const int hi = HexDigit(q[1]);
                const int lo = hi < 0 ? -1 : HexDigit(q[2]);
                if (lo < 0 || hi * 16 + lo == 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                q += 2;
                break;
            }
            default:
                out += e;
                break;
        }
    }
    return false;
}
