/*
 * Copies the text byte by byte, turning "a\r\n\rb" into "a\n\nb"; the result never exceeds len.
 */
#include "zrcore/base/zrlineends.h"

std::string zrNormaliseLineEnds(const char* text, size_t len)
{
    std::string out;
    out.reserve(len);
    for (size_t i = 0; i < len; ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < len && text[i + 1] == '\n') ++i;
    }
    return out;
}
