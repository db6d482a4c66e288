/*
 * Trims, pads, copies and splits character strings, passes comments in stdio streams, formats
 * complex numbers, gathers option values and appends to debug logs. The copying helpers hand out
 * new[] storage, and the token chain that sliceup builds rests on them. Str, the option lookup and
 * the log slots keep their state in function statics: the first two return text held in storage
 * that later calls reuse, and a log slot writes nothing until DbgLogInit has managed to open its
 * file.
 */
#include "zrcore/base/zrtextutil.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zrcore/base/zrlock.h"

// ---- trimming and padding ----------------------------------------------------
void RemoveLeadSpace(char* s)
{
    if (!s) return;
    char* p = s;
    while (*p && static_cast<signed char>(*p) <= 32) ++p;
    if (p == s || !*p) return;  // nothing to remove, or nothing but such bytes: left as it is
    // The two ranges overlap, which rules out memcpy; the extra byte moves the terminator along.
    std::memmove(s, p, std::strlen(p) + 1);
}

// Trims the end only, in any mix of blanks, c and CR: with c = '0', "ab0 0\r" becomes "ab".
void minimisestring(char* s, char c)
{
    if (!s) return;
    std::size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == c || s[n - 1] == '\r')) --n;
    s[n] = '\0';
}

// Unlike the char* version this trims both ends, and takes tabs and line feeds too. Text of
// nothing but such characters becomes empty.
void minimisestring(ZRString& s)
{
    const char* t = s.Chars();
    std::size_t b = 0, e = s.Length();
    auto ws = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (b < e && ws(t[b])) ++b;
    while (e > b && ws(t[e - 1])) --e;
    if (b == 0 && e == s.Length()) return;
    s = ZRString(t + b, static_cast<int>(e - b));
}

// Makes s exactly len characters long, so its storage must hold len + 1 bytes; longer text is cut.
// Blanks at the end turn into c as well: "ab " with c = '.' and len = 5 gives "ab...".
void maximisestring(char* s, char c, int len)
{
    if (!s || len <= 0) return;
    int i = 0;
    while (i < len && s[i]) ++i;
    for (; i < len; ++i) s[i] = c;
    for (i = len - 1; i >= 0 && (s[i] == ' ' || s[i] == c); --i) s[i] = c;
    s[len] = '\0';
}

// ---- copies ------------------------------------------------------------------------
char* strdupnew(const char* s)
{
    if (!s) return nullptr;
    const std::size_t n = std::strlen(s) + 1;
    // The caller owns the copy and must release it with delete[], as the overload below does with
    // its old target.
    char* d = new char[n];
    std::memcpy(d, s, n);
    return d;
}

void strdupnew(char*& target, const char* s)
{
    char* copy = strdupnew(s);  // s may lie inside target
    delete[] target;
    target = copy;
}

char* CopyTextOrEmpty(const char* s) { return strdupnew(s ? s : ""); }

// ---- splitting ------------------------------------------------------------------------
namespace {

// Here size counts the whole destination, terminator included, so at most size - 1 characters are
// copied. A null dst is skipped, which lets a caller of parsefunc ask for just the name or just
// the arguments.
void putText(char* dst, const char* src, int n, int size)
{
    if (!dst || size <= 0) return;
    if (n > size - 1) n = size - 1;
    if (n < 0) n = 0;
    std::memcpy(dst, src, static_cast<std::size_t>(n));
    dst[n] = '\0';
}

}  // namespace

// Splits a call such as "f(a,(b))" into name "f" and args "a,(b)" and returns the position after
// the closing bracket, here 8. A plain word gives its name, empty args and its end position. Null
// or empty text returns 0 with both outputs untouched.
int parsefunc(const char* text, char* name, char* args, int size)
{
    if (!text || !*text) return 0;
    int pos = 0;
    while (text[pos] && static_cast<signed char>(text[pos]) <= 32) ++pos;
    putText(name, "", 0, size);
    putText(args, "", 0, size);

    const int start = pos;
    int nameEnd = -1, argStart = -1, depth = 0;
    while (text[pos]) {
        const char c = text[pos++];
        // A blank inside the brackets is part of the arguments; outside them it refuses the text,
        // with both outputs already emptied.
        if (c == ' ' && depth <= 0) return 0;
        if (c == '(') {
            if (depth <= 0 && argStart < 0) {
                if (nameEnd < 0) nameEnd = pos - 1;
                argStart = pos;
            }
            ++depth;
        } else if (c == ')') {
            --depth;
            if (depth <= 0) {
                if (argStart >= 0) {
                    putText(args, text + argStart, pos - 1 - argStart, size);
                    break;
                }
                if (nameEnd < 0) nameEnd = pos - 1;  // a ")" that closed nothing
            }
        }
    }
    putText(name, text + start, (nameEnd < 0 ? pos : nameEnd) - start, size);
    // A bracket left open also yields 0, but the name has been filled in by then: "f(a" gives "f".
    return depth == 0 ? pos : 0;
}

StringTok::StringTok(const char* t) : text(strdupnew(t ? t : "")), next(nullptr) {}

StringTok::~StringTok()
{
    delete[] text;
    // Long chains are released in a loop rather than by recursion.
    StringTok* n = next;
    while (n) {
        StringTok* after = n->next;
        // Unlinking first means the destructor run by the delete finds no successor and cannot
        // recurse down the chain.
        n->next = nullptr;
        delete n;
        n = after;
    }
}

namespace {

char openerOf(char close)
{
    switch (close) {
        case ')':
            return '(';
        case ']':
            return '[';
        case '}':
            return '{';
        default:
            return 0;
    }
}

}  // namespace

// Each '%' in pattern asks for one field, and the characters up to the next '%' are its stops;
// without stops it takes the rest. Text "a(1,2),b" with "%,%" gives "a(1,2)" and "b", since a
// comma inside brackets does not stop. The head node holds the leading blanks and is not in count.
// The caller owns the chain and frees it by deleting the head.
StringTok* sliceup(char* text, const char* pattern, int& count)
{
    count = 0;
    const char* t = text ? text : "";
    const char* lead = t;
    while (*t == ' ' || *t == '\t') ++t;
    StringTok* head = new StringTok(std::string(lead, t).c_str());
    StringTok* tail = head;

    char kind = 0;  // kind of the open bracket; carries over between fields
    const char* pp = pattern ? pattern : "";
    while (*pp) {
        if (*pp++ != '%') continue;
        const char* stopBegin = pp;
        while (*pp && *pp != '%') ++pp;
        const std::string stops(stopBegin, pp);
        if (!*t) break;  // text exhausted: no further fields

        std::string field;
        int depth = 0;
        while (*t) {
            const char c = *t;
            if (depth == 0 && stops.find(c) != std::string::npos) {
                ++t;  // the stop character is consumed, not kept
                break;
            }
            if (c == '"') {
                if (depth == 0) {
                    kind = '"';
                    depth = 1;
                } else {
                    depth = 0;  // a quote closes whatever is open
                }
            } else if (c == '(' || c == '[' || c == '{') {
                // Only the kind that was opened first is counted, so in "(a[b)" the "[" is plain
                // text and the ")" closes the field's bracket.
                if (depth == 0 || kind == c) {
                    kind = c;
                    ++depth;
                }
            } else if (const char o = openerOf(c)) {
                if (depth > 0 && kind == o) --depth;
            }
            field += c;
            ++t;
        }
        // When the first stop is a blank, a run of blanks acts as one separator; otherwise "a   b"
        // would yield empty fields.
        if (!stops.empty() && stops[0] == ' ')
            while (*t == ' ' || *t == '\t') ++t;
        tail->next = new StringTok(field.c_str());
        tail = tail->next;
        ++count;
    }
    return head;
}

// ---- streams ------------------------------------------------------------------------------
int getnl(FILE* f)
{
    if (!f) return EOF;
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n') {}
    return c;
}

int getcl(FILE* f)
{
    for (;;) {
        int c = std::getc(f);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '/') {
            const int d = std::getc(f);
            if (d == '/') {
                while ((c = std::getc(f)) != EOF && c != '\n') {}
                if (c == EOF) return EOF;
                continue;
            }
            // The standard guarantees one pushed-back character, and d takes that place; the lone
            // slash is dropped, so "/5" reads as '5'.
            if (d != EOF) std::ungetc(d, f);
            continue;
        }
        if (c != EOF) std::ungetc(c, f);
        return c;
    }
}

// Whatever is left of the current line is discarded first; from there on it searches as getcl
// does, and the character returned is still in the stream.
int getnlc(FILE* f)
{
    if (!f || getnl(f) == EOF) return EOF;
    for (;;) {
        const int c = std::getc(f);
        if (c == EOF) return EOF;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '/') {
            const int d = std::getc(f);
            if (d == '/') {
                if (getnl(f) == EOF) return EOF;
                continue;
            }
            if (d != EOF) std::ungetc(d, f);
            continue;  // a lone "/" is dropped
        }
        std::ungetc(c, f);
        return c;
    }
}

bool zrScanInt(const char*& p, int& v)
{
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const long l = std::strtol(p, &end, 10);
    // The range test also catches overflow, because strtol then returns its extreme value. On
    // failure v is unchanged, though p has moved past leading blanks.
    if (end == p || l < -1000000 || l > 1000000) return false;
    v = static_cast<int>(l);
    p = end;
    return true;
}

// ---- complex numbers -----------------------------------------------------------------------
const char* Str(std::complex<double> z, bool polar)
{
    // Sixteen slots let one printf call show several numbers; a result holds until the sixteenth
    // call after it takes the same slot.
    static ZRString ring[16];
    static unsigned next = 0;
    char buf[128];
    if (polar)
        std::snprintf(buf, sizeof buf, "P{%12.5g %6.1f}", std::abs(z), std::arg(z) * 180.0 / 3.141592653589793);
    else
        std::snprintf(buf, sizeof buf, "{%12.5g %12.5g}", z.real(), z.imag());
    ZRString& s = ring[next];
    next = (next + 1) % 16;
    s = buf;
    return s.Chars();
}

// ---- program options -------------------------------------------------------------------------
const char* zrGetOSCmdLineOpt(const char* option, int argc, char** argv)
{
    static ZRString value;
    if (!option || !argv) return nullptr;
    int i = 1;
    while (i < argc && !(argv[i] && std::strcmp(argv[i], option) == 0)) ++i;
    // Null means the option is absent; an option with no words after it gives an empty string
    // instead.
    if (i >= argc) return nullptr;
    std::string v;
    bool first = true;
    for (int j = i + 1; j < argc; ++j) {
        const char* w = argv[j];
        if (!w) continue;
        // A dash followed by a letter starts the next option, while a negative number stays in the
        // value: "-o a -5 -x" gives "a -5" for "-o".
        if (w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[1]))) break;
        if (!first) v += ' ';
        v += w;
        first = false;
    }
    ZRString s(v.c_str(), static_cast<int>(v.size()));
    minimisestring(s);
    value = s;
    return value.Chars();
}

// ---- debug logs ----------------------------------------------------------------------------------
namespace {

struct DbgLogSlot {
    std::string path;
    bool enabled = false;
    zrSpinLock lock;
};

DbgLogSlot& dbgSlot(int slot)
{
    static DbgLogSlot slots[10];
    return slots[slot];
}

constexpr int kDbgLogMaxText = 5007;

}  // namespace

void DbgLogInit(int slot, const char* path)
{
    if (slot < 0 || slot > 9) return;
    DbgLogSlot& s = dbgSlot(slot);
    // Switched off first, so that a null path or a failed open leaves the slot silent.
    s.enabled = false;
    if (!path) return;
    s.path = path;
    // Mode "w" empties an existing log and shows that the path can be written; DbgLogWrite then
    // only appends.
    if (FILE* f = std::fopen(path, "w")) {
        std::fclose(f);
        s.enabled = true;
    }
}

void DbgLogWrite(int slot, const char* format, ...)
{
    if (slot < 0 || slot > 9 || !format) return;
    DbgLogSlot& s = dbgSlot(slot);
    if (!s.enabled) return;
    // Longer texts are cut: a log line never grows without bound.
    char buf[kDbgLogMaxText + 1];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length the full text would have had, which for cut text is more than
    // buf holds.
    if (n > kDbgLogMaxText) n = kDbgLogMaxText;
    // Formatting is done before the lock is taken; holding it from open to close keeps the texts
    // of several threads from mixing within a slot. No line end is added, so the format must
    // supply it.
    zrAutoLock guard(s.lock);
    if (FILE* f = std::fopen(s.path.c_str(), "a")) {
        std::fwrite(buf, 1, static_cast<std::size_t>(n), f);
        std::fclose(f);
    }
}
