// ZRRegex: a compiled regular expression for the pattern operations of
// ZRString, a thin wrapper over the C library's GNU regex functions
// (default syntax, all syntax bits clear: groups "\\(" "\\)", alternation
// "\\|", operators "*", "+", "?", bracket lists with named classes).
#ifndef ZRCORE_BASE_ZRREGEX_H
#define ZRCORE_BASE_ZRREGEX_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

struct re_pattern_buffer;
struct re_registers;

class ZRRegex {
public:
    // Compiles the whole pattern and builds its fast map; a compile error is
    // written through the string error handler with the class word "ZRRegex".
    explicit ZRRegex(const char* pattern);
    ~ZRRegex();
    ZRRegex(const ZRRegex&) = delete;
    ZRRegex& operator=(const ZRRegex&) = delete;

    // Anchored match: pos in [0, len]: match of s[0, len) starting at pos;
    // pos < 0: match of the first len + pos characters starting at 0;
    // pos > len: -1.  Returns the matched length, -1 none, -2 engine failure.
    int Match(const char* s, int len, int pos = 0) const;
    // startpos >= 0: forward for the first match starting in [startpos, len];
    // startpos < 0: backward from len + startpos down to 0.  Returns the match
    // position (-1 none, -2 failure); matchlen gets the length of the match, 0
    // when nothing was found.
    int Search(const char* s, int len, int& matchlen, int startpos = 0) const;

    // false when the pattern failed to compile (matching then gives -2).
    bool OK() const { return compiled; }

private:
    re_pattern_buffer* buf;
    re_registers* reg;
    bool compiled;
};

ZRCORE_API_END
#endif
