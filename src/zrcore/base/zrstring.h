// ZRString: the system's own string class, its non-owning view ZRSubString,
// the free functions over both and the buffer-level primitives they stand on.
//
// A string is one pointer to a privately owned record (ZRStrRep) holding the
// length, the capacity and the characters.  Records are never shared, except
// that every string without text points at the one read-only ZR_nilStrRep.
// Three states are kept apart: null (points at ZR_nilStrRep), empty (own
// record of length 0) and non-empty.
//
// String errors (bad index, impossible length, broken invariant, a pattern
// that does not compile) never touch the thread's Error record: they are
// written to standard error as "<class word>: <message>\n" and the operation
// goes on.
#ifndef ZRCORE_BASE_ZRSTRING_H
#define ZRCORE_BASE_ZRSTRING_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>

class ZRString;
class ZRSubString;
class ZRRegex;

// The buffer record.  The characters follow the two counters in the same
// heap block; text[length] is always 0.
struct ZRStrRep {
    uint32_t len;  // characters in use
    uint32_t sz;   // characters that fit without reallocation (terminator extra)
    char s[1];     // really sz + 1 characters
};

// The one shared empty record {0, 1, ""}: never written, never freed.
extern ZRStrRep ZR_nilStrRep;

// Largest length a record may be asked for (block size must stay below 2^31).
constexpr int ZR_MaxStrLength = 1073741808;

// The string error handler: writes "<cls>: <msg>\n" to standard error and
// returns.
void zrStringError(const char* cls, const char* msg);

// ---- buffer-level primitives ------------------------------------------------
// Each takes the old record (null or ZR_nilStrRep allowed) and returns the
// record the string must point at afterwards; a replaced record is freed
// unless it is the shared one.
ZRStrRep* Salloc(ZRStrRep* old, const char* src, int srclen, int newlen);
ZRStrRep* Salloc1(ZRStrRep* old, const char* src, int srclen, int newlen);
ZRStrRep* Scopy(ZRStrRep* old, const ZRStrRep* s);
ZRStrRep* Scat(ZRStrRep* old, const char* s, int srclen, const char* t, int tlen);
ZRStrRep* Scat(ZRStrRep* old, const char* s, int srclen, const char* t, int tlen, const char* u, int ulen);
ZRStrRep* Sprepend(ZRStrRep* old, const char* t, int tlen);
ZRStrRep* Sresize(ZRStrRep* old, int newlen);
ZRStrRep* Sreverse(const ZRStrRep* src, ZRStrRep* dest);
ZRStrRep* Supcase(const ZRStrRep* src, ZRStrRep* dest);
ZRStrRep* Sdowncase(const ZRStrRep* src, ZRStrRep* dest);
ZRStrRep* Scapitalize(const ZRStrRep* src, ZRStrRep* dest);

// ---- ZRSubString --------------------------------------------------------------
// A view of the characters pos .. pos + len - 1 of a string.  Valid only while
// the viewed string is unchanged; its characters are NOT zero-terminated.
class ZRSubString {
    friend class ZRString;

protected:
    const ZRString& S;
    int pos;
    int len;

    ZRSubString(const ZRString& x, int p, int l) : S(x), pos(p), len(l) {}

public:
    ZRSubString(const ZRSubString& x) : S(x.S), pos(x.pos), len(x.len) {}
    ZRSubString& operator=(const ZRSubString&) = delete;

    unsigned Length() const { return (unsigned)len; }
    int Empty() const { return len == 0; }
    int Pos() const { return pos; }
    const ZRString& Str() const { return S; }
    // Pointer to the first viewed character (not terminated after len chars).
    const char* Chars() const;

    int OK() const;
};

// ---- ZRString -----------------------------------------------------------------
class ZRString {
    friend class ZRSubString;

protected:
    ZRStrRep* rep;

    // Length of t when t occurs at start (start < 0: ending at sl + start);
    // with exact set the match must also reach sl (or begin at 0); else -1.
    int Match(int start, int sl, int exact, const char* t, int tl = -1) const;
    int _gsub(const char* pat, int pl, const char* repl, int rl);
    int _gsub(const ZRRegex& pat, const char* repl, int rl);
    // Positions and lengths are taken in 64 bits so that callers' sums near
    // INT_MAX cannot wrap; anything outside the string gives the nil view.
    ZRSubString _substr(long long first, long long l) const;

public:
    enum CaseCompare { exact = 0, ignoreCase = 1 };
    enum StripType { leading = 1, trailing = 2, both = 3 };

    // construction, assignment, storage
    constexpr ZRString() : rep(&ZR_nilStrRep) {}
    ZRString(const ZRString& x);
    ZRString(const ZRSubString& x);
    ZRString(const char* t);
    ZRString(const char* t, int len);
    ZRString(char c);
    ~ZRString();

    ZRString& operator=(const ZRString& y);
    ZRString& operator=(const char* y);
    ZRString& operator=(char c);
    ZRString& operator=(const ZRSubString& y);

    ZRString Copy() const;

    unsigned Length() const { return rep->len; }
    int Empty() const { return rep->len == 0; }
    bool IsNull() const { return rep == &ZR_nilStrRep; }
    bool IsDefined() const { return rep != &ZR_nilStrRep; }
    unsigned Allocation() const { return rep->sz; }
    void Alloc(int newsize);

    const char* Chars() const { return rep->s; }
    operator const char*() const { return rep->s; }
    char* GetData() { return rep->s; }

    char& operator[](int i);
    const char& operator[](int i) const;
    char& operator()(int i);
    const char& operator()(int i) const;
    char Elem(int i) const;
    char Firstchar() const;
    char Lastchar() const;

    int OK() const;
    void Error(const char* msg) const;

    // changing the text
    ZRString& operator+=(const ZRString& y);
    ZRString& operator+=(const ZRSubString& y);
    ZRString& operator+=(const char* t);
    ZRString& operator+=(char c);
    ZRString& Append(const char* t);
    ZRString& Append(const ZRString& y);
    ZRString& Append(char c, int n);

    ZRString& Prepend(const ZRString& y);
    ZRString& Prepend(const char* t);
    ZRString& Prepend(char c);
    ZRString& Prepend(const ZRSubString& y);
    ZRString& Prepend(char c, int n);

    // pos must be smaller than the current length; t must not be null.
    ZRString& Insert(int pos, const char* t);
    ZRString& Insert(int pos, const ZRString& y);

    ZRString& Del(int pos, int len);
    ZRString& Remove(int pos, int len);
    ZRString& Remove(int pos);
    ZRString& RemoveLast();
    ZRString& Del(const char* t, int startpos = 0);
    ZRString& Del(const ZRString& y, int startpos = 0);
    ZRString& Del(const ZRSubString& y, int startpos = 0);
    ZRString& Del(char c, int startpos = 0);
    ZRString& Del(const ZRRegex& r, int startpos = 0);

    ZRString& Replace(int pos, int len, const char* t);
    ZRString& Replace(int pos, int len, const ZRString& y);

    ZRString& UpperCase();
    ZRString& Upcase();
    ZRString& LowerCase();
    ZRString& Downcase();
    ZRString& Capitalize();
    ZRString& Reverse();

    ZRString& sprintf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    int GSub(const ZRString& pat, const ZRString& repl);
    int GSub(const ZRSubString& pat, const ZRString& repl);
    int GSub(const char* pat, const ZRString& repl);
    int GSub(const char* pat, const char* repl);
    int GSub(const ZRRegex& pat, const ZRString& repl);

    // views
    ZRSubString At(int pos, int len) const;
    ZRSubString operator()(int pos, int len) const;
    ZRSubString Before(int pos) const;
    ZRSubString Through(int pos) const;
    ZRSubString After(int pos) const;
    ZRSubString From(int pos) const;

    ZRSubString At(const ZRString& x, int startpos = 0) const;
    ZRSubString At(const ZRSubString& x, int startpos = 0) const;
    ZRSubString At(const char* t, int startpos = 0) const;
    ZRSubString At(char c, int startpos = 0) const;
    ZRSubString At(const ZRRegex& r, int startpos = 0) const;

    ZRSubString Before(const ZRString& x, int startpos = 0) const;
    ZRSubString Before(const ZRSubString& x, int startpos = 0) const;
    ZRSubString Before(const char* t, int startpos = 0) const;
    ZRSubString Before(char c, int startpos = 0) const;
    ZRSubString Before(const ZRRegex& r, int startpos = 0) const;

    ZRSubString Through(const ZRString& x, int startpos = 0) const;
    ZRSubString Through(const ZRSubString& x, int startpos = 0) const;
    ZRSubString Through(const char* t, int startpos = 0) const;
    ZRSubString Through(char c, int startpos = 0) const;
    ZRSubString Through(const ZRRegex& r, int startpos = 0) const;

    ZRSubString After(const ZRString& x, int startpos = 0) const;
    ZRSubString After(const ZRSubString& x, int startpos = 0) const;
    ZRSubString After(const char* t, int startpos = 0) const;
    ZRSubString After(char c, int startpos = 0) const;
    ZRSubString After(const ZRRegex& r, int startpos = 0) const;

    ZRSubString From(const ZRString& x, int startpos = 0) const;
    ZRSubString From(const ZRSubString& x, int startpos = 0) const;
    ZRSubString From(const char* t, int startpos = 0) const;
    ZRSubString From(char c, int startpos = 0) const;
    ZRSubString From(const ZRRegex& r, int startpos = 0) const;

    ZRSubString Strip(StripType t = both, char c = ' ') const;
    ZRString SubString(int from, int to) const;

    // searching and testing
    // Core search over the first sl characters of the text (tl < 0: length of
    // t).  start >= 0: forward from start, the match inside [start, sl).
    // start < 0: backward, the match ending at or before index sl + start.
    int Search(int start, int sl, char c) const;
    int Search(int start, int sl, const char* t, int tl = -1) const;
    int Index(char c, int startpos = 0) const;
    int Index(const char* t, int startpos = 0) const;
    int Index(const ZRString& y, int startpos = 0) const;
    int Index(const ZRSubString& y, int startpos = 0) const;
    int Index(const ZRRegex& r, int startpos = 0) const;
    int Index(const char* t, int startpos, CaseCompare cmp) const;
    int Index(const ZRString& y, int startpos, CaseCompare cmp) const;

    int Contains(char c) const;
    int Contains(const char* t) const;
    int Contains(const ZRString& y) const;
    int Contains(const ZRSubString& y) const;
    int Contains(const ZRRegex& r) const;
    int Contains(char c, int pos) const;
    int Contains(const char* t, int pos) const;
    int Contains(const ZRString& y, int pos) const;
    int Contains(const ZRSubString& y, int pos) const;
    int Contains(const ZRRegex& r, int pos) const;
    int Contains(const char* t, CaseCompare cmp) const;
    int Contains(const ZRString& y, CaseCompare cmp) const;

    int Matches(char c, int pos = 0) const;
    int Matches(const char* t, int pos = 0) const;
    int Matches(const ZRString& y, int pos = 0) const;
    int Matches(const ZRSubString& y, int pos = 0) const;
    int Matches(const ZRRegex& r, int pos = 0) const;

    int First(char c) const;
    int First(const char* t) const;
    int First(const ZRString& y) const;
    int Last(char c) const;
    int Last(const char* t) const;
    int Last(const ZRString& y) const;

    int Freq(char c) const;
    int Freq(const char* t) const;
    int Freq(const ZRString& y) const;
    int Freq(const ZRSubString& y) const;

    int IsAscii() const;
    int IsWord() const;
    int IsNumber() const;

    // comparison
    int CompareTo(const ZRString& y, CaseCompare cmp = exact) const;
    int CompareTo(const char* t, CaseCompare cmp = exact) const;
};

// The exported null string; views that fall outside their string view it.
extern ZRString ZR_nilString;

// ---- comparisons ---------------------------------------------------------------
// Byte-wise over the zero-terminated texts; order is the 8-bit signed
// difference of the first differing bytes.  A null const char* is "".
int compare(const ZRString& x, const ZRString& y);
int compare(const ZRString& x, const char* y);
// Views: over min(length) characters, then the shorter first.
int compare(const ZRSubString& x, const ZRSubString& y);
int compare(const ZRSubString& x, const ZRString& y);
int compare(const ZRString& x, const ZRSubString& y);
int compare(const ZRSubString& x, const char* y);
// Case-insensitive comparison of two strings (a-z folded to A-Z).
int FCompare(const ZRString& x, const ZRString& y);

#define ZR_STR_CMP_OPS(L, R, EXPR)                           \
    inline bool operator==(L x, R y) { return (EXPR) == 0; } \
    inline bool operator!=(L x, R y) { return (EXPR) != 0; } \
    inline bool operator<(L x, R y) { return (EXPR) < 0; }   \
    inline bool operator<=(L x, R y) { return (EXPR) <= 0; } \
    inline bool operator>(L x, R y) { return (EXPR) > 0; }   \
    inline bool operator>=(L x, R y) { return (EXPR) >= 0; }

ZR_STR_CMP_OPS(const ZRString&, const ZRString&, compare(x, y))
ZR_STR_CMP_OPS(const ZRString&, const char*, compare(x, y))
ZR_STR_CMP_OPS(const char*, const ZRString&, -compare(y, x))
ZR_STR_CMP_OPS(const ZRSubString&, const ZRSubString&, compare(x, y))
ZR_STR_CMP_OPS(const ZRSubString&, const ZRString&, compare(x, y))
ZR_STR_CMP_OPS(const ZRString&, const ZRSubString&, compare(x, y))
ZR_STR_CMP_OPS(const ZRSubString&, const char*, compare(x, y))
ZR_STR_CMP_OPS(const char*, const ZRSubString&, -compare(y, x))
#undef ZR_STR_CMP_OPS

// ---- free functions ------------------------------------------------------------
ZRString operator+(const ZRString& x, const ZRString& y);
ZRString operator+(const ZRString& x, const ZRSubString& y);
ZRString operator+(const ZRString& x, const char* y);
ZRString operator+(const ZRString& x, char y);
ZRString operator+(const ZRSubString& x, const ZRString& y);
ZRString operator+(const ZRSubString& x, const ZRSubString& y);
ZRString operator+(const ZRSubString& x, const char* y);
ZRString operator+(const ZRSubString& x, char y);
ZRString operator+(const char* x, const ZRString& y);
ZRString operator+(const char* x, const ZRSubString& y);

ZRString Reverse(const ZRString& x);
ZRString Upcase(const ZRString& x);
ZRString Downcase(const ZRString& x);
ZRString Capitalize(const ZRString& x);

ZRString ZR_Replicate(char c, int n);
ZRString ZR_Replicate(const ZRString& y, int n);

// Removes every "//" comment up to (not including) the next "\n", then every
// "\n", joining the lines.
void RemoveComments(ZRString& s);

ZRCORE_API_END
#endif
