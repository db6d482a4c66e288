// Small scanning helpers shared by the waveguides' text-block readers.
#ifndef TESSOLAN_WAVEGUIDES_WGTEXT_H
#define TESSOLAN_WAVEGUIDES_WGTEXT_H

#include <string>

inline bool wgIsBlank(char c) { return c == ' ' || c == '\t'; }

// s without leading and trailing blanks and line ends.
inline std::string wgTrimmed(const char* s)
{
    std::string t(s ? s : "");
    size_t b = 0;
    while (b < t.size() && (wgIsBlank(t[b]) || t[b] == '\r' || t[b] == '\n')) ++b;
    size_t e = t.size();
    while (e > b && (wgIsBlank(t[e - 1]) || t[e - 1] == '\r' || t[e - 1] == '\n')) --e;
    return t.substr(b, e - b);
}

// True when s holds nothing but blanks and line ends.
inline bool wgOnlyBlanks(const char* s)
{
    for (; *s; ++s)
        if (!wgIsBlank(*s) && *s != '\n' && *s != '\r') return false;
    return true;
}

#endif  // TESSOLAN_WAVEGUIDES_WGTEXT_H
