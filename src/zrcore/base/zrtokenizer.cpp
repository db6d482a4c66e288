/*
 * The constructor cuts the whole text and appends the pieces to the inherited one-based list,
 * which GetNextToken then walks with a cursor.
 */
#include "zrcore/base/zrtokenizer.h"

#include <cstring>

ZRStringTokenizer::ZRStringTokenizer(const ZRString& text, const ZRString& delimiters, bool returnDelimiters)
{
    const char* s = text.Chars();
    const int n = static_cast<int>(text.Length());
    const char* d = delimiters.Chars();
    const int nd = static_cast<int>(delimiters.Length());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        // memchr, not strchr: a NUL byte in the text is not a delimiter.
        if (nd == 0 || !std::memchr(d, static_cast<unsigned char>(s[i]), static_cast<size_t>(nd))) continue;
        // Two delimiters in a row leave i equal to start: "a,,b" cut at "," gives just "a" and
        // "b".
        if (i > start) append(ZRString(s + start, i - start));
        if (returnDelimiters) append(ZRString(s + i, 1));
        start = i + 1;
    }
    if (n > start) append(ZRString(s + start, n - start));
}

ZRString ZRStringTokenizer::GetNextToken()
{
    if (!HasMoreTokens()) return ZRString();
    return (*this)[cursor_++];
}
