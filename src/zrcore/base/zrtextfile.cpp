#include "zrcore/base/zrtextfile.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"

namespace {

const size_t kTextStep = 4096;  // the text grows in steps of this size

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Pointer to the last "//" of a zero-terminated line, or null ("///" counts
// as one comment mark, so its slashes are kept).
const char* LastComment(const char* line)
{
    const char* found = nullptr;
    for (const char* p = std::strstr(line, "//"); p; p = std::strstr(p + 2, "//")) found = p;
    return found;
}

// Whether the written piece already ends with the comment (both without
// their trailing blanks and line end).
bool EndsWithComment(const char* piece, size_t len, const char* comment)
{
    const auto trailing = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    size_t cl = std::strlen(comment);
    while (cl > 0 && trailing(comment[cl - 1])) --cl;
    while (len > 0 && trailing(piece[len - 1])) --len;
    return cl > 0 && len >= cl && std::memcmp(piece + len - cl, comment, cl) == 0;
}

}  // namespace

// ---------------------------------------------------------------- CBuff

void CBuff::setlen(size_t n)
{
    average = (n + 7 * average) / 8;
    if (n > size || n < average / 4 || n == 0) {
        // The new storage first: when it cannot be had, the old one stays
        // (and is freed once, by the destructor).
        char* fresh = n ? new char[n] : nullptr;
        delete[] data;
        data = fresh;
        size = n;
    }
}

void CBuff::copyfrom(const CBuff& other)
{
    if (this == &other) return;
    setlen(other.size);
    if (other.size) std::memcpy(data, other.data, other.size);
}

// ---------------------------------------------------------------- FBuff

struct FBuff::Loans {
    std::unordered_set<FBuff*> views;
    bool tableBuilt = false;
    // Start of a "begin" line -> (start of its "end" line, position after it).
    std::unordered_map<unsigned, std::pair<unsigned, unsigned>> blocks;
};

namespace {

// Copies the text of other into text: its whole storage when it owns it (the
// sizes stay as they were), its bytes and a terminator when it is a view.
void CopyTextOf(CBuff& text, const CBuff& other, unsigned len, bool otherIsView)
{
    if (!otherIsView) {
        text.copyfrom(other);
        return;
    }
    text.setlen(size_t(len) + 1);
    std::memcpy(text.data, other.data, len);
    text.data[len] = '\0';
}

}  // namespace

FBuff::FBuff(const FBuff& other)
    : m_indent(other.m_indent),
      m_skipComments(other.m_skipComments),
      m_skipWhite(other.m_skipWhite),
      m_pos(other.m_pos),
      m_len(other.m_len)
{
    CopyTextOf(m_text, other.m_text, other.m_len, other.m_lender != nullptr);
}

FBuff& FBuff::operator=(const FBuff& other)
{
    if (this != &other) {
        CallInLoans();
        DropView();
        CopyTextOf(m_text, other.m_text, other.m_len, other.m_lender != nullptr);
        m_len = other.m_len;
        m_pos = other.m_pos;
    }
    m_commentSrc = nullptr;
    return *this;
}

FBuff::~FBuff()
{
    CallInLoans();
    DropView();
    delete m_loans;
}

const char* FBuff::getText() const
{
    if (m_lender) const_cast<FBuff*>(this)->Own();
    return m_text.data;
}

void FBuff::Own()
{
    if (!m_lender) return;
    const char* from = m_text.data;
    m_lender->m_loans->views.erase(this);
    m_lender = nullptr;
    m_text.data = nullptr;
    m_text.size = 0;
    m_text.setlen(size_t(m_len) + 1);
    std::memcpy(m_text.data, from, m_len);
    m_text.data[m_len] = '\0';
}

void FBuff::DropView()
{
    if (!m_lender) return;
    m_lender->m_loans->views.erase(this);
    m_lender = nullptr;
    m_text.data = nullptr;
    m_text.size = 0;
    m_pos = m_len = 0;
}

void FBuff::CallInLoans()
{
    if (!m_loans) return;
    const std::unordered_set<FBuff*> views = std::move(m_loans->views);
    m_loans->views.clear();
    for (FBuff* v : views) {
        // Each view copies its bytes while they are still here.
        v->m_lender = nullptr;
        const char* from = v->m_text.data;
        v->m_text.data = nullptr;
        v->m_text.size = 0;
        v->m_text.setlen(size_t(v->m_len) + 1);
        std::memcpy(v->m_text.data, from, v->m_len);
        v->m_text.data[v->m_len] = '\0';
    }
    m_loans->tableBuilt = false;
    m_loans->blocks.clear();
}

void FBuff::BorrowFrom(FBuff& lender, unsigned from, unsigned len)
{
    FBuff* owner = lender.m_lender ? lender.m_lender : &lender;
    const char* at = lender.m_text.data + from;
    CallInLoans();
    DropView();
    m_text.unalloc();
    if (!owner->m_loans) owner->m_loans = new Loans;
    owner->m_loans->views.insert(this);
    m_lender = owner;
    m_text.data = const_cast<char*>(at);
    m_text.size = 0;
    m_len = len;
    m_pos = 0;
}

namespace {

// Whether the line [p, end) has word as its first white-space delimited
// word (any case), looking no further than the line.
bool LineStartsWithWord(const char* p, const char* end, const char* word)
{
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const size_t n = std::strlen(word);
    if (size_t(end - p) < n || strncasecmp(p, word, n) != 0) return false;
    return p + n == end || std::isspace(static_cast<unsigned char>(p[n]));
}

}  // namespace

bool FBuff::FindBlockEnd(unsigned p, unsigned& endLine, unsigned& blockEnd)
{
    if (m_lender || !m_text.data) return false;
    if (!m_loans) m_loans = new Loans;
    if (!m_loans->tableBuilt) {
        // One pass over the whole text pairs every "begin" line with the
        // "end" line that closes it, as the block reader would count them.
        std::vector<unsigned> open;
        const char* t = m_text.data;
        unsigned q = 0;
        while (q < m_len) {
            const void* nl = std::memchr(t + q, '\n', m_len - q);
            const unsigned e = nl ? unsigned(static_cast<const char*>(nl) - t) + 1 : m_len;
            if (LineStartsWithWord(t + q, t + e, "end")) {
                if (!open.empty()) {
                    m_loans->blocks[open.back()] = {q, e};
                    open.pop_back();
                }
            } else if (LineStartsWithWord(t + q, t + e, "begin")) {
                open.push_back(q);
            }
            q = e;
        }
        m_loans->tableBuilt = true;
    }
    const auto it = m_loans->blocks.find(p);
    if (it == m_loans->blocks.end()) return false;
    endLine = it->second.first;
    blockEnd = it->second.second;
    return true;
}

void FBuff::unalloc()
{
    CallInLoans();
    DropView();
    m_text.unalloc();
    m_line.unalloc();
    m_pos = m_len = 0;
}

void FBuff::ClearText()
{
    CallInLoans();
    DropView();
    m_pos = m_len = 0;
    if (m_text.data) m_text.data[0] = '\0';
}

void FBuff::AppendRaw(const char* s, size_t len, unsigned indent)
{
    CallInLoans();
    Own();
    // The piece may live inside this text (a line of it appended again):
    // keep a copy before the storage can move.
    std::string keep;
    if (s && m_text.data && s >= m_text.data && s < m_text.data + m_text.size) {
        keep.assign(s, len);
        s = keep.data();
    }
    const size_t need = size_t(m_len) + indent + len + 1;
    if (!m_text.data || need > m_text.size) {
        // Whole steps, and at least half as much again as the text had, so
        // that a text appended line by line (or loaded piece by piece) is
        // copied a bounded number of times in all, not once per step.
        const size_t want = std::max(need, m_text.size + m_text.size / 2);
        size_t newsize = m_text.size;
        if (newsize < want) newsize += ((want - newsize + kTextStep - 1) / kTextStep) * kTextStep;
        char* grown = new char[newsize];
        if (m_text.data)
            std::memcpy(grown, m_text.data, size_t(m_len) + 1);
        else
            grown[0] = '\0';
        delete[] m_text.data;
        m_text.data = grown;
        m_text.size = newsize;
        m_text.average = (newsize + 7 * m_text.average) / 8;
    }
    char* at = m_text.data + m_len;
    std::memset(at, ' ', indent);
    if (len) std::memcpy(at + indent, s, len);
    at[indent + len] = '\0';
    m_len += unsigned(indent + len);
    m_pos += unsigned(indent + len);
}

void FBuff::Append(const char* s)
{
    if (!s) s = "";
    AppendRaw(s, std::strlen(s), m_indent);
}

void FBuff::Append(const FBuff& other)
{
    if (&other == this) {
        const FBuff copy(other);
        Append(copy);
        return;
    }
    // Reading moves the other buffer's position; that is all that changes.
    FBuff& src = const_cast<FBuff&>(other);
    if (!src.alloced()) return;
    src.m_pos = 0;
    src.m_skipComments = false;
    while (src.m_pos < src.m_len) {
        const unsigned before = src.m_pos;
        const char* l = src.gets();
        if (src.m_pos == before)  // nothing consumed (cannot happen; be safe)
            break;
        AppendRaw(l, std::strlen(l), m_indent);
    }
}

void FBuff::LoadFile(const char* path)
{
    if (zrerr()) return;
    FILE* f = efopen(path, "r");
    if (!f) return;
    // Read into a fresh buffer so that a failed read leaves this one as it was.
    FBuff loaded;
    std::vector<char> piece(kTextStep);
    std::vector<char> clean;
    clean.reserve(kTextStep + 1);
    bool pendingCR = false;
    for (;;) {
        const size_t n = std::fread(piece.data(), 1, kTextStep, f);
        const char* z = static_cast<const char*>(std::memchr(piece.data(), '\0', n));
        const size_t use = z ? size_t(z - piece.data()) : n;
        // CR LF and a lone CR each read as LF (as zrNormaliseLineEnds makes
        // them); a CR at the end of a piece waits for the first byte of the
        // next.
        clean.clear();
        for (size_t i = 0; i < use; ++i) {
            const char c = piece[i];
            if (pendingCR) {
                clean.push_back('\n');
                pendingCR = false;
                if (c == '\n') continue;
            }
            if (c == '\r')
                pendingCR = true;
            else
                clean.push_back(c);
        }
        if (n < kTextStep && pendingCR) {
            clean.push_back('\n');
            pendingCR = false;
        }
        loaded.AppendRaw(clean.data(), clean.size(), 0);
        if (n < kTextStep) break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        zrerr().set(500, "Failed to read file \"%s\"\n", path);
        return;
    }
    CallInLoans();
    DropView();
    std::swap(m_text.data, loaded.m_text.data);
    std::swap(m_text.size, loaded.m_text.size);
    std::swap(m_text.average, loaded.m_text.average);
    m_len = loaded.m_len;
    m_pos = 0;
}

void FBuff::SaveFile(const char* path)
{
    if (zrerr()) return;
    FILE* f = efopen(path, "w");
    if (!f) return;
    bool ok = true;
    if (m_text.data && m_len) ok = std::fwrite(m_text.data, 1, m_len, f) == m_len;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) zrerr().set(500, "Failed to write file \"%s\"\n", path);
}

int FBuff::writeline(const char* fmt, ...)
{
    // Lines may be far longer than any fixed buffer (shape lists write
    // thousands of vertices on one line): format into a growable buffer.
    char small[4096];
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return n;
    }
    if (size_t(n) < sizeof small) {
        va_end(ap2);
        WriteLine(small);
        return n;
    }
    std::vector<char> big(size_t(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, ap2);
    va_end(ap2);
    WriteLine(big.data());
    return n;
}

int FBuff::WriteLine(const char* s)
{
    if (!s) s = "";
    const size_t len = std::strlen(s);
    if (m_commentSrc && m_commentSrc != this)
        CarryComments(s, len);
    else
        AppendRaw(s, len, m_indent);
    return int(len);
}

namespace {

bool IsBlankLine(const char* l)
{
    for (; *l; ++l)
        if (*l != ' ' && *l != '\t' && *l != '\r' && *l != '\n') return false;
    return true;
}

// Whether the first white-space delimited word of line is word (any case).
bool TextFirstWordIs(const char* line, const char* word)
{
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n') ++line;
    const size_t n = std::strlen(word);
    if (strncasecmp(line, word, n) != 0) return false;
    const char c = line[n];
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void FBuff::CarryComments(const char* piece, size_t len)
{
    FBuff& src = *m_commentSrc;
    // Nested blocks of the old text are rewritten by their own blocks and
    // appended whole, so they pair with no line written here: pass them,
    // with the comments that follow them, before this line goes in.
    for (;;) {
        const unsigned back = src.m_pos;
        const char* l = src.gets();
        if (!l || !TextFirstWordIs(l, "begin")) {
            src.m_pos = back;
            break;
        }
        for (int depth = 1; depth > 0;) {
            l = src.gets();
            if (!l || !*l) break;
            if (TextFirstWordIs(l, "end"))
                --depth;
            else if (TextFirstWordIs(l, "begin"))
                ++depth;
        }
        CarryCommentRun(src);
    }
    AppendRaw(piece, len, m_indent);
    // The line end: the trailing comment of the matching old content line.
    // Blank lines are not content lines; they are passed (and normally have
    // been reproduced already by the run below).
    const char* old = src.gets();
    while (old && *old && IsBlankLine(old)) old = src.gets();
    const char* c = old ? LastComment(old) : nullptr;
    // A reader that keeps the rest of its line as text (flags, a name) hands
    // the trailing comment back to its writer, which then writes it itself:
    // adding it again would make the comment grow on every save.
    if (c && EndsWithComment(piece, len, c)) c = nullptr;
    if (c) {
        const size_t cl = std::strlen(c);
        AppendRaw(c, cl, 0);
        if (cl == 0 || c[cl - 1] != '\n') AppendRaw("\n", 1, 0);
    } else {
        AppendRaw("\n", 1, 0);
    }
    CarryCommentRun(src);
}

void FBuff::CarryCommentRun(FBuff& src)
{
    // The comment lines (and blank lines) that follow in the old text, up to
    // its next content line, which is put back.  Keeping the blank lines
    // keeps every comment beside the line it was written next to.
    for (;;) {
        const unsigned back = src.m_pos;
        const char* l = src.gets();
        if (!l || !*l) {
            src.m_pos = back;
            break;
        }
        if (IsBlankLine(l)) {
            AppendRaw("\n", 1, 0);
            continue;
        }
        while (IsBlank(*l)) ++l;
        if (l[0] != '/' || l[1] != '/') {
            src.m_pos = back;
            break;
        }
        const size_t ll = std::strlen(l);
        AppendRaw(l, ll, m_indent);
        if (l[ll - 1] != '\n') AppendRaw("\n", 1, 0);
    }
}

char* FBuff::SetLine(const char* from, size_t len)
{
    m_line.setlen(len + 1);
    if (len) std::memcpy(m_line.data, from, len);
    m_line.data[len] = '\0';
    return m_line.data;
}

unsigned FBuff::PassComments(unsigned p) const
{
    const char* t = m_text.data;
    while (p < m_len) {
        const char c = t[p];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++p;
        } else if (c == '/' && p + 1 < m_len && t[p + 1] == '/') {
            const void* nl = std::memchr(t + p, '\n', m_len - p);
            p = nl ? unsigned(static_cast<const char*>(nl) - t) + 1 : m_len;
        } else {
            break;
        }
    }
    return p;
}

void FBuff::DoSkipWhitespace()
{
    if (!m_text.data) return;
    while (m_pos < m_len && IsBlank(m_text.data[m_pos])) ++m_pos;
}

namespace {
thread_local std::string tLastLine;
constexpr size_t kLastLineKept = 400;
}  // namespace

const char* FBuff::LastLine() { return tLastLine.c_str(); }

char* FBuff::gets()
{
    if (!m_text.data) return nullptr;
    if (m_skipWhite) DoSkipWhitespace();
    const char* t = m_text.data;
    const unsigned start = m_pos;
    const void* nl = std::memchr(t + start, '\n', m_len - start);
    const unsigned end = nl ? unsigned(static_cast<const char*>(nl) - t) + 1 : m_len;
    char* l = SetLine(t + start, end - start);
    size_t kept = std::min<size_t>(end - start, kLastLineKept);
    while (kept && (t[start + kept - 1] == '\n' || t[start + kept - 1] == '\r')) --kept;
    tLastLine.assign(t + start, kept);
    m_pos = end;
    if (m_skipComments) m_pos = PassComments(m_pos);
    return l;
}

int FBuff::scanline(const char* fmt, ...)
{
    const char* l = gets();
    if (!l) return -1;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsscanf(l, fmt, ap);
    va_end(ap);
    return n;
}

const char* FBuff::getcl()
{
    if (!m_text.data) return "";
    if (m_skipWhite) DoSkipWhitespace();
    if (m_pos >= m_len) return "";
    const unsigned start = m_pos;
    const unsigned q = PassComments(start);
    if (q >= m_len) {
        m_pos = m_len;
        if (m_lender)  // a view is not terminated at its end
            return SetLine(m_text.data + start, m_len - start);
        return m_text.data + start;
    }
    size_t n = q - start;
    while (n && IsBlank(m_text.data[start + n - 1])) --n;
    m_pos = q;
    return SetLine(m_text.data + start, n);
}

const char* FBuff::getclB(bool trailing)
{
    if (!m_text.data) return trailing ? "\n" : "";
    if (trailing) {
        const char* l = gets();
        const char* c = LastComment(l);
        return c ? c : "\n";
    }
    const unsigned back = m_pos;
    const char* l = gets();
    while (IsBlank(*l)) ++l;
    if (l[0] == '/' && l[1] == '/') return l;
    m_pos = back;
    return "";
}

const char* FBuff::getnlc(int offset)
{
    if (!m_text.data) return "\n";
    const char* t = m_text.data;
    unsigned p = m_pos;
    if (offset > 0) p = (size_t(p) + unsigned(offset) > m_len) ? m_len : p + unsigned(offset);
    while (p < m_len && t[p] != '\n' && !(t[p] == '/' && p + 1 < m_len && t[p + 1] == '/')) ++p;
    if (p >= m_len) return "";
    const unsigned from = p;
    unsigned e;
    if (t[p] == '\n') {
        e = p + 1;
    } else {
        const void* nl = std::memchr(t + p, '\n', m_len - p);
        e = nl ? unsigned(static_cast<const char*>(nl) - t) + 1 : m_len;
    }
    const unsigned q = PassComments(e);
    if (q >= m_len) return "";
    size_t n = q - from;
    while (n && IsBlank(t[from + n - 1])) --n;
    m_pos = q;
    return SetLine(t + from, n);
}

void FBuff::SkipComments(bool on)
{
    m_skipComments = on;
    if (on) getcl();
}

// ---------------------------------------------------------------- signatures

namespace {

// Splits a signature such as "<materbase(2.21)>" into its name ("<materbase")
// and version ("2.21"), both cut to 59 characters.
void SplitSignature(const char* s, std::string& name, std::string& version)
{
    name.clear();
    version.clear();
    if (!s) return;
    while (*s && (unsigned char)*s < '!') ++s;
    while (*s && *s != '(' && (unsigned char)*s > ' ') name += *s++;
    if (*s == '(') {
        ++s;
        int depth = 1;
        for (; *s; ++s) {
            if (*s == '(')
                ++depth;
            else if (*s == ')' && --depth == 0)
                break;
            else if (*s == '\n' || *s == '\r')
                break;
            version += *s;
        }
    }
    if (name.size() > 59) name.resize(59);
    if (version.size() > 59) version.resize(59);
}

}  // namespace

int checksig(const char* line, const char* expected, const char* path)
{
    std::string gotName, gotVer, expName, expVer;
    SplitSignature(line, gotName, gotVer);
    SplitSignature(expected, expName, expVer);
    if (!path) path = "";
    if (strcasecmp(gotName.c_str(), expName.c_str()) != 0) {
        zrerr().set(1, "Invalid signature in file \"%s\" - wrong file?\nExpected signature \"%s\" ", path,
                    expected ? expected : "");
        return 1;
    }
    if (strcasecmp(gotVer.c_str(), expVer.c_str()) != 0) {
        zrerr().set(2, "Invalid version number in file %s\r\nExpected version %s", path, expVer.c_str());
        return 1;
    }
    return 0;
}

int checksig(FILE* f, const char* expected, const char* path)
{
    char line[200];
    if (!f || !std::fgets(line, sizeof line, f))
        line[0] = '\0';
    else if (!std::strchr(line, '\n')) {
        // An overlong first line: the rest of it is not content either.
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {}
    }
    if (f) {
        // Leave the stream at the next content character.
        for (;;) {
            const long at = std::ftell(f);
            int c = std::getc(f);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            if (c == '/') {
                const int d = std::getc(f);
                if (d == '/') {
                    while ((c = std::getc(f)) != EOF && c != '\n') {}
                    if (c == EOF) break;
                    continue;
                }
                std::fseek(f, at, SEEK_SET);
                break;
            }
            if (c != EOF) std::ungetc(c, f);
            break;
        }
    }
    return checksig(line, expected, path);
}
