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

// s in double quotes, inner quotes and backslashes escaped by a backslash.
inline std::string wgQuote(const char* s)
{
    std::string r = "\"";
    for (; *s; ++s) {
        if (*s == '"' || *s == '\\') r += '\\';
        r += *s;
    }
    return r + "\"";
}

// The quoted text at the front of s (blanks skipped), its backslash escapes
// removed (the reverse of wgQuote); false when there is none.  end, when
// given, receives where the text after the closing quote begins.
inline bool wgUnquote(const char* s, std::string& out, const char** end = nullptr)
{
    while (wgIsBlank(*s)) ++s;
    if (*s != '"') return false;
    out.clear();
    for (++s; *s; ++s) {
        if (*s == '\\' && s[1]) {
            out += *++s;
            continue;
        }
        if (*s == '"') {
            if (end) *end = s + 1;
            return true;
        }
        out += *s;
    }
    return false;
}

// True when s holds nothing but blanks and line ends.
inline bool wgOnlyBlanks(const char* s)
{
    for (; *s; ++s)
        if (!wgIsBlank(*s) && *s != '\n' && *s != '\r') return false;
    return true;
}

// Whether what is left of a line after its fields is nothing but blanks
// and a trailing comment: a field more is no part of the line's form.
inline bool wgLineEnds(const char* s)
{
    while (wgIsBlank(*s) || *s == '\n' || *s == '\r') ++s;
    return !*s || (s[0] == '/' && s[1] == '/');
}

// "KEY(content)" at p (leading blanks and line ends allowed): the keyword
// and the content between the outer brackets, brackets inside double quotes
// not counted; p moves past ")".  False, p anywhere, when the brackets do not
// balance.
inline bool wgSplitCall(const char*& p, std::string& key, std::string& content)
{
    auto blank = [](char c) { return wgIsBlank(c) || c == '\n' || c == '\r'; };
    while (blank(*p)) ++p;
    const char* k = p;
    while (*p && *p != '(' && !blank(*p)) ++p;
    if (*p != '(' || p == k) return false;
    key.assign(k, p);
    const char* c = ++p;
    int depth = 1;
    bool quoted = false;
    for (; *p; ++p) {
        if (quoted && *p == '\\' && p[1])
            ++p;  // an escaped character of a quoted name
        else if (*p == '"')
            quoted = !quoted;
        else if (!quoted && *p == '(')
            ++depth;
        else if (!quoted && *p == ')' && --depth == 0)
            break;
    }
    if (*p != ')') return false;
    content.assign(c, p);
    ++p;
    return true;
}

#endif  // TESSOLAN_WAVEGUIDES_WGTEXT_H
