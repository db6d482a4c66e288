// Compiled regular expressions over the C library's GNU regex functions.
#include "zrcore/base/zrregex.h"

#include <regex.h>

#include <cstdlib>
#include <cstring>

#include "zrcore/base/zrstring.h"

ZRRegex::ZRRegex(const char* pattern) : buf(nullptr), reg(nullptr), compiled(false)
{
    if (!pattern) pattern = "";
    size_t plen = std::strlen(pattern);

    buf = static_cast<re_pattern_buffer*>(std::calloc(1, sizeof(re_pattern_buffer)));
    reg = static_cast<re_registers*>(std::calloc(1, sizeof(re_registers)));
    if (!buf || !reg) {
        zrStringError("ZRRegex", "Memory exhausted");
        return;
    }
    size_t initial = plen > 40 ? plen : 40;
    buf->buffer = static_cast<decltype(buf->buffer)>(std::malloc(initial));
    buf->allocated = buf->buffer ? initial : 0;
    buf->fastmap = static_cast<char*>(std::malloc(256));
    buf->translate = nullptr;
    // The registers are allocated by the engine on first use and freed here.
    buf->regs_allocated = REGS_UNALLOCATED;

    // Default syntax ("\\(", "\\|", plain "*", "+", "?") with the named
    // bracket classes ([:alpha:], [:digit:], ...) that patterns rely on;
    // glibc only knows those with its class bit set.  The syntax word is
    // process-wide; it is only written when someone changed it, so that
    // concurrent compiles of this class never race on it.
    if (re_syntax_options != RE_CHAR_CLASSES) re_set_syntax(RE_CHAR_CLASSES);
    const char* err = re_compile_pattern(pattern, plen, buf);
    if (err) {
        zrStringError("ZRRegex", err);
        return;
    }
    if (buf->fastmap) re_compile_fastmap(buf);
    compiled = true;
}

ZRRegex::~ZRRegex()
{
    if (buf) {
        regfree(buf);  // program storage, fast map and translation table
        std::free(buf);
    }
    if (reg) {
        std::free(reg->start);
        std::free(reg->end);
        std::free(reg);
    }
}

int ZRRegex::Match(const char* s, int len, int pos) const
{
    if (!compiled) return -2;
    if (!s) s = "";
    if (pos > len) return -1;
    int r;
    if (pos >= 0) {
        r = re_match(buf, s, len, pos, reg);
    } else {
        if (len + pos < 0) return -1;
        r = re_match(buf, s, len + pos, 0, reg);
    }
    return r < -1 ? -2 : r;
}

int ZRRegex::Search(const char* s, int len, int& matchlen, int startpos) const
{
    matchlen = 0;
    if (!compiled) return -2;
    if (!s) s = "";
    int r;
    if (startpos >= 0) {
        if (startpos > len) return -1;
        r = re_search(buf, s, len, startpos, len - startpos, reg);
    } else {
        int from = len + startpos;
        if (from < 0) return -1;
        r = re_search(buf, s, len, from, -from, reg);
    }
    if (r >= 0)
        matchlen = reg->end[0] - reg->start[0];
    else if (r < -1)
        r = -2;
    return r;
}
