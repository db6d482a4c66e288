// The string class and its buffer-level primitives.
#include "zrcore/base/zrstring.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "zrcore/base/zrregex.h"

// Stores text in counted, zero-terminated heap records and builds the whole string interface on a
// few functions that take an old record and return the one to use next. A string method passes its
// own record to such a function and stores the result, so the old pointer must be treated as gone
// after the call. Empty strings may share one static record, which the code here neither frees nor
// writes to. Requests outside the length range are reported and leave the old record in place.
// Searches return a position or -1, and the views, deletions and replacements are built on those
// positions.
ZRStrRep ZR_nilStrRep = {0, 1, {0}};
// The string that failed lookups refer to: a view with no match or a bad range is a zero-length
// view of this object.
ZRString ZR_nilString;

// Only reports; the caller carries on afterwards, so each caller has to pick a harmless result
// itself. Contrast strAssert, which ends the process.
void zrStringError(const char* cls, const char* msg)
{
    std::fprintf(stderr, "%s: %s\n", cls ? cls : "", msg ? msg : "");
    std::fflush(stderr);
}

namespace {

const char* const kClassWord = "ZRString";

// Programming errors that callers are required to avoid.
void strAssert(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "Assertion failed: %s\n", what);
        std::fflush(stderr);
        std::abort();
    }
}

inline int textLength(const char* t) { return t ? (int)std::strlen(t) : 0; }

// The test to make before freeing a record or writing to it. It is false both for a null pointer
// and for the shared empty record.
inline bool ownsRecord(const ZRStrRep* r) { return r && r != &ZR_nilStrRep; }

// Capacity decides, not current length, so a string that was once long keeps its big record and
// later short texts are written into it.
inline bool canReuse(const ZRStrRep* r, long long n) { return ownsRecord(r) && (long long)r->sz >= n; }

// Does p point into the characters of r?
inline bool inside(const ZRStrRep* r, const char* p)
{
    if (!ownsRecord(r) || !p) return false;
    // Compares addresses as integers because ordering pointers to unrelated objects is not
    // defined. The range covers the full capacity plus the terminator's byte, not just the len
    // characters in use.
    uintptr_t a = (uintptr_t)r->s, b = a + r->sz + 1, q = (uintptr_t)p;
    return q >= a && q < b;
}

inline void freeRep(ZRStrRep* r)
{
    if (ownsRecord(r)) ::operator delete(r);
}

// A fresh record for n characters by the allocation rule: the block size B is
// the smallest power of two >= 16 and >= n + 16; B - 4 bytes are allocated and
// the capacity is B - 16.  Null (after reporting) when n is out of range.
ZRStrRep* newRep(long long n)
{
    if (n < 0 || n > ZR_MaxStrLength) {
        zrStringError(kClassWord, "Requested length out of range");
        return nullptr;
    }
    // For n = 5 the loop stops at 32, giving a capacity of 16; n = 16 also fits 32, while n = 17
    // needs 33 and so moves to 64 with a capacity of 48. Repeated appends therefore reallocate
    // only when a power of two is crossed.
    uint32_t block = 16;
    while ((long long)block < n + 16) block <<= 1;
    ZRStrRep* r = static_cast<ZRStrRep*>(::operator new(block - 4));
    r->sz = block - 16;
    r->len = 0;
    r->s[0] = 0;
    return r;
}

// What a primitive returns when it could not allocate: the old record, or
// the shared one when there was none.
inline ZRStrRep* keep(ZRStrRep* old) { return old ? old : &ZR_nilStrRep; }

inline char upperOf(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }
inline char lowerOf(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 8-bit signed difference of two bytes.
inline int diff8(unsigned char a, unsigned char b) { return (int)(signed char)(unsigned char)(a - b); }

// Stops at the first zero byte and uses no stored length, so characters after an embedded zero
// play no part. Null compares like an empty text.
int cmpTexts(const char* a, const char* b)
{
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca != cb) return diff8(ca, cb);
        if (!ca) return 0;
    }
}

// Goes by the given lengths, so zero bytes are ordinary characters here. When one text is a prefix
// of the other, the length difference decides: "ab" against "abcd" gives -2.
int cmpCounted(const char* a, int al, const char* b, int bl)
{
    int n = al < bl ? al : bl;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca != cb) return diff8(ca, cb);
    }
    return al - bl;
}

// Same scheme as cmpCounted, but both bytes are raised to upper case first. Only the letters a to
// z are folded; other bytes compare as they are.
int cmpFolded(const char* a, int al, const char* b, int bl)
{
    int n = al < bl ? al : bl;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)upperOf(a[i]), cb = (unsigned char)upperOf(b[i]);
        if (ca != cb) return diff8(ca, cb);
    }
    return al - bl;
}

void capitalizeInPlace(char* p, int n)
{
    // A word starts at a letter and continues through letters, digits and apostrophes. So "don'T"
    // becomes "Don't" and "ab3CD" becomes "Ab3cd", but in "3RD" the digit comes before any word
    // has begun and the result is "3Rd".
    bool inWord = false;
    for (int i = 0; i < n; ++i) {
        char c = p[i];
        if (inWord) {
            if (isLetter(c))
                p[i] = lowerOf(c);
            else if (!(isDigit(c) || c == '\''))
                inWord = false;
        } else if (isLetter(c)) {
            p[i] = upperOf(c);
            inWord = true;
        }
    }
}

// Replace-all result builder: the result grows in a second record, then goes
// back into the string's own record when that has room.
class GsubBuilder {
public:
    // The hint is only a starting capacity; newRep returns null for a hint out of range, which
    // ok() reveals before the builder is used.
    explicit GsubBuilder(int hint) : r(newRep(hint)) {}
    // Frees the working record on every early return. After finish has handed the record over, r
    // is null and nothing happens here.
    ~GsubBuilder() { freeRep(r); }
    bool ok() const { return r != nullptr; }
    long long size() const { return used; }
    // Makes room for total characters; false when that is impossible.
    bool reserve(long long total)
    {
        if (!r) return false;
        if ((long long)r->sz >= total) return true;
        // A total above the limit is turned into -1 so that it is not cut down by the cast to int;
        // Sresize then reports it and returns the same record.
        ZRStrRep* n = Sresize(r, (int)(total > ZR_MaxStrLength ? -1 : total));
        // An unchanged pointer with too little capacity is how a failed resize shows. The text
        // built so far is still intact then.
        if (n == r && (long long)r->sz < total) return false;  // out of range, reported
        r = n;
        // Sresize set the length to the full requested total, but only the first used characters
        // are written, so the real count is put back.
        r->len = (uint32_t)used;
        return true;
    }
    // Does no bounds check: reserve must have succeeded for at least used + n characters first.
    // Keeping len in step matters because Sresize copies only len characters when it moves the
    // record.
    void add(const char* p, int n)
    {
        std::memcpy(r->s + used, p, n);
        used += n;
        r->len = (uint32_t)used;
    }
    // One match of a replace-all over the sl characters of s: the text from
    // pos up to the match at hit, then the replacement; room is made for the
    // rest of s as well.  False when that is impossible.
    bool addMatch(const char* s, int sl, int pos, int hit, int mlen, const char* repl, int rl)
    {
        // Counts the gap, the replacement, the unread rest and what is already built. Replacing
        // "-" by "--" in "a-b-c", the first match asks for 1 + 2 + 3 + 0 = 6 characters, so the
        // tail fits without another resize if no further match makes the text grow.
        if (!reserve((long long)(hit - pos) + rl + (sl - hit - mlen) + size())) return false;
        add(s + pos, hit - pos);
        add(repl, rl);
        return true;
    }
    // The text of s after the last match, then the result into *rep.
    bool finishWithTail(const char* s, int sl, int pos, ZRStrRep*& rep)
    {
        if (!reserve((long long)(sl - pos) + size())) return false;
        add(s + pos, sl - pos);
        finish(rep);
        return true;
    }
    // Moves the result into *rep.
    void finish(ZRStrRep*& rep)
    {
        // The capacity always leaves one extra byte for this zero, even when used equals sz.
        r->s[used] = 0;
        r->len = (uint32_t)used;
        // The string's own record is touched only here, after the last read of the source text.
        // Either the result is copied back, terminator included, or the old record is freed and
        // ownership of r passes to the string; r must then be null or the destructor would free
        // the string's new record.
        if (canReuse(rep, used)) {
            std::memcpy(rep->s, r->s, used + 1);
            rep->len = (uint32_t)used;
        } else {
            freeRep(rep);
            rep = r;
            r = nullptr;
        }
    }

private:
    ZRStrRep* r;
    long long used = 0;
};

}  // namespace

// ---- primitives ---------------------------------------------------------------

ZRStrRep* Salloc(ZRStrRep* old, const char* src, int srclen, int newlen)
{
    // This exact combination means "release": an owned record is freed and null is returned, while
    // null or the shared empty record comes back unchanged.
    if (!src && srclen == -1 && newlen == -1) {
        if (!ownsRecord(old)) return old;
        freeRep(old);
        return nullptr;
    }
    if (!src) srclen = 0;
    if (srclen < 0) srclen = textLength(src);
    // newlen is a capacity request and never cuts the text; the stored length is always srclen.
    if (newlen < srclen) newlen = srclen;
    ZRStrRep* rep;
    if (canReuse(old, newlen)) {
        // src may lie inside old itself, as when a string is assigned a piece of its own text, so
        // the ranges can overlap and memcpy would not do.
        if (srclen) std::memmove(old->s, src, srclen);
        rep = old;
    } else {
        rep = newRep(newlen);
        // Nothing has been freed yet, so on failure the string keeps its former text.
        if (!rep) return keep(old);
        if (srclen) std::memcpy(rep->s, src, srclen);
        // Freed only after the copy, since src may point into the old record.
        freeRep(old);
    }
    rep->len = (uint32_t)srclen;
    rep->s[srclen] = 0;
    return rep;
}

ZRStrRep* Salloc1(ZRStrRep* old, const char* src, int srclen, int newlen)
{
    // Turns null into an empty text with explicit lengths, so Salloc cannot take it for the
    // release request. Assigning a null text therefore leaves an empty string, not a null record.
    if (!src) {
        src = "";
        srclen = 0;
        if (newlen < 0) newlen = 0;
    }
    return Salloc(old, src, srclen, newlen);
}

// Copies the characters into a record of its own; only the shared empty record is ever handed out
// to several strings. Copying an empty source empties an owned record in place and keeps its
// capacity.
ZRStrRep* Scopy(ZRStrRep* old, const ZRStrRep* s)
{
    if (!s || s == &ZR_nilStrRep) {
        if (ownsRecord(old)) {
            old->len = 0;
            old->s[0] = 0;
            return old;
        }
        return &ZR_nilStrRep;
    }
    // With the same record on both sides there is nothing to copy.
    if (old == s) return old;
    return Salloc(old, s->s, (int)s->len, (int)s->len);
}

ZRStrRep* Scat(ZRStrRep* old, const char* s, int srclen, const char* t, int tlen)
{
    if (!s) s = "", srclen = 0;
    if (!t) t = "", tlen = 0;
    if (srclen < 0) srclen = textLength(s);
    if (tlen < 0) tlen = textLength(t);
    long long newlen = (long long)srclen + tlen;
    ZRStrRep* rep;
    // Placing s at the front may overwrite t when t lies in the same record, so such a call builds
    // a new record even if there is room. Appending a string to itself takes this path. s may
    // overlap, because it is placed first with memmove.
    if (canReuse(old, newlen) && !inside(old, t)) {
        // When appending, s is the record's own text and already in place, so no move is needed
        // and only t is copied.
        if (s != old->s && srclen) std::memmove(old->s, s, srclen);
        if (tlen) std::memcpy(old->s + srclen, t, tlen);
        rep = old;
    } else {
        rep = newRep(newlen);
        if (!rep) return keep(old);
        if (srclen) std::memcpy(rep->s, s, srclen);
        if (tlen) std::memcpy(rep->s + srclen, t, tlen);
        // s and t may both point into old, so it is released only after both copies are done.
        freeRep(old);
    }
    rep->len = (uint32_t)newlen;
    rep->s[newlen] = 0;
    return rep;
}

// The three-part form of the same scheme. Both t and u have to lie outside the old record for it
// to be reused, since writing the earlier parts could destroy them.
ZRStrRep* Scat(ZRStrRep* old, const char* s, int srclen, const char* t, int tlen, const char* u, int ulen)
{
    if (!s) s = "", srclen = 0;
    if (!t) t = "", tlen = 0;
    if (!u) u = "", ulen = 0;
    if (srclen < 0) srclen = textLength(s);
    if (tlen < 0) tlen = textLength(t);
    if (ulen < 0) ulen = textLength(u);
    long long newlen = (long long)srclen + tlen + ulen;
    ZRStrRep* rep;
    if (canReuse(old, newlen) && !inside(old, t) && !inside(old, u)) {
        if (s != old->s && srclen) std::memmove(old->s, s, srclen);
        if (tlen) std::memcpy(old->s + srclen, t, tlen);
        if (ulen) std::memcpy(old->s + srclen + tlen, u, ulen);
        rep = old;
    } else {
        rep = newRep(newlen);
        if (!rep) return keep(old);
        if (srclen) std::memcpy(rep->s, s, srclen);
        if (tlen) std::memcpy(rep->s + srclen, t, tlen);
        if (ulen) std::memcpy(rep->s + srclen + tlen, u, ulen);
        freeRep(old);
    }
    rep->len = (uint32_t)newlen;
    rep->s[newlen] = 0;
    return rep;
}

ZRStrRep* Sprepend(ZRStrRep* old, const char* t, int tlen)
{
    if (!t) t = "", tlen = 0;
    if (tlen < 0) tlen = textLength(t);
    int oldlen = old ? (int)old->len : 0;
    long long newlen = (long long)oldlen + tlen;
    ZRStrRep* rep;
    if (canReuse(old, newlen) && !inside(old, t)) {
        // The old text moves right before t is written over the front; in the other order its
        // first characters would be lost. The ranges overlap, hence memmove.
        if (oldlen) std::memmove(old->s + tlen, old->s, oldlen);
        if (tlen) std::memcpy(old->s, t, tlen);
        rep = old;
    } else {
        rep = newRep(newlen);
        if (!rep) return keep(old);
        if (tlen) std::memcpy(rep->s, t, tlen);
        if (oldlen) std::memcpy(rep->s + tlen, old->s, oldlen);
        freeRep(old);
    }
    rep->len = (uint32_t)newlen;
    rep->s[newlen] = 0;
    return rep;
}

// Sets the length, not just the capacity. When the text grows, the characters past the old length
// are not initialised and the caller has to fill them: growing "abc" to 10 leaves 7 characters to
// write.
ZRStrRep* Sresize(ZRStrRep* old, int newlen)
{
    if (newlen < 0) {
        zrStringError(kClassWord, "Requested length out of range");
        return keep(old);
    }
    ZRStrRep* rep;
    if (canReuse(old, newlen)) {
        rep = old;
    } else {
        rep = newRep(newlen);
        if (!rep) return keep(old);
        int oldlen = old ? (int)old->len : 0;
        // Copies the smaller of the old and new lengths. With sufficient capacity this branch is
        // not taken, and shortening merely moves the terminator.
        int keepn = oldlen < newlen ? oldlen : newlen;
        if (keepn) std::memcpy(rep->s, old->s, keepn);
        freeRep(old);
    }
    rep->len = (uint32_t)newlen;
    rep->s[newlen] = 0;
    return rep;
}

namespace {
// Copy of src into dest (in place when they are the same record); the
// caller then converts dest's characters in place.
ZRStrRep* copyForConversion(const ZRStrRep* src, ZRStrRep* dest)
{
    if (src == dest) return dest ? dest : &ZR_nilStrRep;
    return Scopy(dest, src);
}
}  // namespace

// Passing the same record as source and destination reverses it in place; otherwise dest is
// overwritten with a copy first. The returned record replaces dest, which may have been freed.
ZRStrRep* Sreverse(const ZRStrRep* src, ZRStrRep* dest)
{
    dest = copyForConversion(src, dest);
    // The copy can be the shared empty record, which must not be written to.
    if (ownsRecord(dest) && dest->len > 1) {
        char* a = dest->s;
        char* b = dest->s + dest->len - 1;
        while (a < b) {
            char t = *a;
            *a++ = *b;
            *b-- = t;
        }
    }
    return dest;
}

ZRStrRep* Supcase(const ZRStrRep* src, ZRStrRep* dest)
{
    dest = copyForConversion(src, dest);
    if (ownsRecord(dest))
        for (uint32_t i = 0; i < dest->len; ++i) dest->s[i] = upperOf(dest->s[i]);
    return dest;
}

ZRStrRep* Sdowncase(const ZRStrRep* src, ZRStrRep* dest)
{
    dest = copyForConversion(src, dest);
    if (ownsRecord(dest))
        for (uint32_t i = 0; i < dest->len; ++i) dest->s[i] = lowerOf(dest->s[i]);
    return dest;
}

ZRStrRep* Scapitalize(const ZRStrRep* src, ZRStrRep* dest)
{
    dest = copyForConversion(src, dest);
    if (ownsRecord(dest)) capitalizeInPlace(dest->s, (int)dest->len);
    return dest;
}

// ---- ZRSubString ----------------------------------------------------------------

const char* ZRSubString::Chars() const { return S.rep->s + pos; }

// Adds in long long so that a large pos plus len cannot overflow and pass the test. A broken view
// is reported, and the result is 1 in either case.
int ZRSubString::OK() const
{
    S.OK();
    if (pos < 0 || len < 0 || static_cast<long long>(pos) + len > static_cast<long long>(S.Length()))
        zrStringError("ZRSubString", "invariant failure");
    return 1;
}

// ---- ZRString: construction and storage -------------------------------------------

ZRString::ZRString(const ZRString& x) : rep(Scopy(nullptr, x.rep)) {}
ZRString::ZRString(const ZRSubString& x) : rep(Salloc(nullptr, x.Chars(), x.len, x.len)) {}
ZRString::ZRString(const char* t) : rep(Salloc1(nullptr, t, -1, -1)) {}
// A null text gives an empty string whatever len says, and a negative len means "measure to the
// first zero byte".
ZRString::ZRString(const char* t, int len) : rep(&ZR_nilStrRep)
{
    if (!t) t = "", len = 0;
    if (len < 0) len = textLength(t);
    rep = Salloc(nullptr, t, len, len);
}
ZRString::ZRString(char c) : rep(Salloc(nullptr, &c, 1, 1)) {}
ZRString::~ZRString() { freeRep(rep); }

ZRString& ZRString::operator=(const ZRString& y)
{
    if (&y != this) rep = Scopy(rep, y.rep);
    return *this;
}
// y may point into this string's own text: with "abcdef", assigning Chars() + 2 gives "cdef",
// because Salloc measures first and then moves with memmove.
ZRString& ZRString::operator=(const char* y)
{
    rep = Salloc1(rep, y, -1, -1);
    return *this;
}
ZRString& ZRString::operator=(char c)
{
    rep = Salloc(rep, &c, 1, 1);
    return *this;
}
ZRString& ZRString::operator=(const ZRSubString& y)
{
    rep = Salloc(rep, y.Chars(), y.len, y.len);
    return *this;
}

ZRString ZRString::Copy() const { return ZRString(*this); }

// Changes the length as well as making room; growing exposes characters that must be written
// before they are read.
void ZRString::Alloc(int newsize) { rep = Sresize(rep, newsize); }

namespace {
// Stands in for a character that does not exist. It is cleared on every call, so something written
// through an invalid index is not seen by the next one, and each thread has its own.
char& badIndexChar()
{
    thread_local char dummy;
    dummy = 0;
    return dummy;
}
}  // namespace

char& ZRString::operator[](int i)
{
    // The cast turns a negative index into a very large one, so a single test catches both ends.
    // Index -1 becomes 4294967295.
    if ((unsigned)i >= rep->len) {
        Error("invalid index");
        return badIndexChar();
    }
    return rep->s[i];
}
const char& ZRString::operator[](int i) const
{
    if ((unsigned)i >= rep->len) {
        Error("invalid index");
        return badIndexChar();
    }
    return rep->s[i];
}
char& ZRString::operator()(int i) { return (*this)[i]; }
const char& ZRString::operator()(int i) const { return (*this)[i]; }
char ZRString::Elem(int i) const { return (*this)[i]; }
char ZRString::Firstchar() const { return (*this)[0]; }
// On an empty string this asks for index -1, so it reports an invalid index and yields a zero
// character. Firstchar does the same with index 0.
char ZRString::Lastchar() const { return (*this)[(int)rep->len - 1]; }

int ZRString::OK() const
{
    // The order counts: s[len] is read only after len has been found to be within the capacity.
    if (!rep || rep->len > rep->sz || rep->s[rep->len] != 0) Error("invariant failure");
    return 1;
}

void ZRString::Error(const char* msg) const { zrStringError(kClassWord, msg); }

// ---- changing the text ------------------------------------------------------------

ZRString& ZRString::operator+=(const ZRString& y)
{
    rep = Scat(rep, rep->s, (int)rep->len, y.rep->s, (int)y.rep->len);
    return *this;
}
ZRString& ZRString::operator+=(const ZRSubString& y)
{
    rep = Scat(rep, rep->s, (int)rep->len, y.Chars(), y.len);
    return *this;
}
ZRString& ZRString::operator+=(const char* t)
{
    rep = Scat(rep, rep->s, (int)rep->len, t, -1);
    return *this;
}
ZRString& ZRString::operator+=(char c)
{
    rep = Scat(rep, rep->s, (int)rep->len, &c, 1);
    return *this;
}
ZRString& ZRString::Append(const char* t) { return *this += t; }
ZRString& ZRString::Append(const ZRString& y) { return *this += y; }
// A count of zero or less gives an empty replicate, so the text stays the same.
ZRString& ZRString::Append(char c, int n) { return *this += ZR_Replicate(c, n); }

ZRString& ZRString::Prepend(const ZRString& y)
{
    rep = Sprepend(rep, y.rep->s, (int)y.rep->len);
    return *this;
}
ZRString& ZRString::Prepend(const char* t)
{
    rep = Sprepend(rep, t, -1);
    return *this;
}
ZRString& ZRString::Prepend(char c)
{
    rep = Sprepend(rep, &c, 1);
    return *this;
}
ZRString& ZRString::Prepend(const ZRSubString& y)
{
    rep = Sprepend(rep, y.Chars(), y.len);
    return *this;
}
ZRString& ZRString::Prepend(char c, int n) { return Prepend(ZR_Replicate(c, n)); }

ZRString& ZRString::Insert(int pos, const char* t)
{
    strAssert(t != nullptr, "ZRString::Insert: null text");
    // Position len is not accepted, so text cannot be inserted at the end, nor into an empty
    // string; a bad position aborts the process.
    strAssert(pos >= 0 && (unsigned)pos < rep->len, "ZRString::Insert: position outside the string");
    int rest = textLength(rep->s + pos);
    // The tail lies in the string's own record, so Scat always builds a new one here, even with
    // room to spare. "abcd" with "XY" at 2 is joined from "ab", "XY" and "cd".
    rep = Scat(rep, rep->s, pos, t, -1, rep->s + pos, rest);
    return *this;
}
ZRString& ZRString::Insert(int pos, const ZRString& y) { return Insert(pos, y.Chars()); }

ZRString& ZRString::Del(int pos, int len)
{
    long long end = (long long)pos + len;
    // All or nothing: a range reaching past the end is not clipped, it deletes nothing. An empty
    // string always leaves here, which keeps the shared record from being written to.
    if (pos < 0 || len <= 0 || end > rep->len) return *this;
    // The extra 1 carries the terminator along. Deleting 2 characters at 1 from "abcdef" gives end
    // = 3 and moves 4 bytes, "def" and the zero, leaving "adef".
    std::memmove(rep->s + pos, rep->s + end, rep->len - end + 1);
    rep->len -= (uint32_t)len;
    return *this;
}
ZRString& ZRString::Remove(int pos, int len) { return Del(pos, len); }
// Deletes from pos to the end. With pos equal to the length the count is 0 and nothing changes.
ZRString& ZRString::Remove(int pos) { return Del(pos, (int)rep->len - pos); }
ZRString& ZRString::RemoveLast()
{
    // Prevents the unsigned length from wrapping below zero and avoids writing to the shared empty
    // record.
    if (rep->len > 0) {
        rep->len--;
        rep->s[rep->len] = 0;
    }
    return *this;
}
// Removes only the first match found. A negative startpos searches leftwards from the end, so -1
// removes the last occurrence.
ZRString& ZRString::Del(const char* t, int startpos)
{
    int tl = textLength(t);
    int p = Search(startpos, (int)rep->len, t, tl);
    if (p >= 0) Del(p, tl);
    return *this;
}
ZRString& ZRString::Del(const ZRString& y, int startpos)
{
    int p = Search(startpos, (int)rep->len, y.Chars(), (int)y.Length());
    if (p >= 0) Del(p, (int)y.Length());
    return *this;
}
ZRString& ZRString::Del(const ZRSubString& y, int startpos)
{
    int p = Search(startpos, (int)rep->len, y.Chars(), y.len);
    if (p >= 0) Del(p, y.len);
    return *this;
}
ZRString& ZRString::Del(char c, int startpos)
{
    int p = Search(startpos, (int)rep->len, c);
    if (p >= 0) Del(p, 1);
    return *this;
}
ZRString& ZRString::Del(const ZRRegex& r, int startpos)
{
    int mlen = 0;
    int p = r.Search(rep->s, (int)rep->len, mlen, startpos);
    // An empty match removes nothing.
    if (p >= 0 && mlen > 0) Del(p, mlen);
    return *this;
}

ZRString& ZRString::Replace(int pos, int len, const char* t)
{
    if (pos < 0 || (unsigned)pos >= rep->len || len <= 0 || !t) return *this;
    int n = (int)rep->len - pos;
    if (len < n) n = len;
    std::memmove(rep->s + pos, t, n);
    return *this;
}
ZRString& ZRString::Replace(int pos, int len, const ZRString& y) { return Replace(pos, len, y.Chars()); }

// Passes the same record as source and destination, so the characters are converted in place
// without a copy. The other case and order methods do likewise.
ZRString& ZRString::UpperCase()
{
    rep = Supcase(rep, rep);
    return *this;
}
ZRString& ZRString::Upcase() { return UpperCase(); }
ZRString& ZRString::LowerCase()
{
    rep = Sdowncase(rep, rep);
    return *this;
}
ZRString& ZRString::Downcase() { return LowerCase(); }
ZRString& ZRString::Capitalize()
{
    rep = Scapitalize(rep, rep);
    return *this;
}
ZRString& ZRString::Reverse()
{
    rep = Sreverse(rep, rep);
    return *this;
}

// Formats into separate memory and replaces the text only at the end, so the arguments may point
// at this string's own characters. A formatting error leaves the string empty.
ZRString& ZRString::sprintf(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf uses up ap; the second pass for long results needs its own copy, and
    // va_end has to be called for it on every path.
    va_copy(ap2, ap);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        rep = Salloc1(rep, "", 0, 0);
        return *this;
    }
    // n does not count the terminator, so 1023 characters still fit and 1024 do not.
    if (n < (int)sizeof buf) {
        va_end(ap2);
        rep = Salloc(rep, buf, n, n);
        return *this;
    }
    // Doubles from 2048 until the size exceeds n, leaving space for the zero: n = 5000 ends at
    // 8192.
    size_t size = 2 * sizeof buf;
    while (size <= (size_t)n) size *= 2;
    char* heap = static_cast<char*>(::operator new(size));
    std::vsnprintf(heap, size, fmt, ap2);
    va_end(ap2);
    rep = Salloc(rep, heap, n, n);
    ::operator delete(heap);
    return *this;
}

// Replaces matches from left to right and returns their number; 0 means the text was left as it
// was, whether nothing matched or the result would be too long. The result grows in a separate
// record, so pat and repl may point into this string.
int ZRString::_gsub(const char* pat, int pl, const char* repl, int rl)
{
    int sl = (int)rep->len;
    if (pl < 0) pl = textLength(pat);
    if (rl < 0) rl = textLength(repl);
    if (sl == 0 || pl <= 0 || pl > sl) return 0;
    const char* s = rep->s;
    GsubBuilder b(sl);
    if (!b.ok()) return 0;
    int pos = 0, count = 0, hit;
    while (pos <= sl - pl && (hit = Search(pos, sl, pat, pl)) >= 0) {
        if (!b.addMatch(s, sl, pos, hit, pl, repl, rl)) return 0;
        // Continues behind the match, so matches do not overlap and inserted text is not searched
        // again. In "aaa" the pattern "aa" is replaced once and the last "a" is copied as tail.
        pos = hit + pl;
        ++count;
    }
    if (count == 0 || !b.finishWithTail(s, sl, pos, rep)) return 0;
    return count;
}

// Works like the text form, but each match can have a different length, reported in mlen. The
// whole text is passed every time along with a start position.
int ZRString::_gsub(const ZRRegex& pat, const char* repl, int rl)
{
    int sl = (int)rep->len;
    if (rl < 0) rl = textLength(repl);
    const char* s = rep->s;
    GsubBuilder b(sl);
    if (!b.ok()) return 0;
    int pos = 0, count = 0, mlen = 0;
    while (pos <= sl) {
        int hit = pat.Search(s, sl, mlen, pos);
        // An empty match ends the replacing: pos would not move past it and the loop would not
        // finish.
        if (hit < 0 || mlen <= 0) break;
        if (!b.addMatch(s, sl, pos, hit, mlen, repl, rl)) return 0;
        pos = hit + mlen;
        ++count;
    }
    if (count == 0 || !b.finishWithTail(s, sl, pos, rep)) return 0;
    return count;
}

int ZRString::GSub(const ZRString& pat, const ZRString& repl)
{
    return _gsub(pat.Chars(), (int)pat.Length(), repl.Chars(), (int)repl.Length());
}
int ZRString::GSub(const ZRSubString& pat, const ZRString& repl)
{
    return _gsub(pat.Chars(), pat.len, repl.Chars(), (int)repl.Length());
}
int ZRString::GSub(const char* pat, const ZRString& repl)
{
    return _gsub(pat, textLength(pat), repl.Chars(), (int)repl.Length());
}
int ZRString::GSub(const char* pat, const char* repl)
{
    // A null replacement counts as empty, so the matches are simply deleted.
    return _gsub(pat, textLength(pat), repl ? repl : "", textLength(repl));
}
int ZRString::GSub(const ZRRegex& pat, const ZRString& repl) { return _gsub(pat, repl.Chars(), (int)repl.Length()); }

// ---- views ----------------------------------------------------------------------

ZRSubString ZRString::_substr(long long first, long long l) const
{
    // A range that does not fit yields the nil view instead of being clipped: on "hello", position
    // 3 with length 5 reaches 8 and gives nothing. The long long parameters keep that sum from
    // overflowing.
    if (first < 0 || l < 0 || first + l > static_cast<long long>(rep->len)) return ZRSubString(ZR_nilString, 0, 0);
    return ZRSubString(*this, static_cast<int>(first), static_cast<int>(l));
}

ZRSubString ZRString::At(int pos, int len) const { return _substr(pos, len); }
ZRSubString ZRString::operator()(int pos, int len) const { return _substr(pos, len); }
ZRSubString ZRString::Before(int pos) const { return _substr(0, pos); }
// The character at pos is included, so the length is pos + 1, computed in long long because pos
// may be the largest int. After uses the same sum as its starting position.
ZRSubString ZRString::Through(int pos) const { return _substr(0, pos + 1LL); }
ZRSubString ZRString::After(int pos) const
{
    return _substr(pos + 1LL, static_cast<long long>(rep->len) - (pos + 1LL));
}
ZRSubString ZRString::From(int pos) const { return _substr(pos, static_cast<long long>(rep->len) - pos); }

namespace {
enum ViewKind { vAt, vBefore, vThrough, vAfter, vFrom };
}

// Produces the five overloads of one view method: string, view, plain text, character and regular
// expression. Each finds a match from startpos, negative meaning leftwards from the end, and
// passes position and length to view, a macro that has to be defined before the family is
// expanded.
#define ZR_VIEW_FAMILY(NAME, KIND)                                                                       \
    ZRSubString ZRString::NAME(const ZRString& x, int startpos) const                                    \
    {                                                                                                    \
        return view(KIND, Search(startpos, (int)rep->len, x.Chars(), (int)x.Length()), (int)x.Length()); \
    }                                                                                                    \
    ZRSubString ZRString::NAME(const ZRSubString& x, int startpos) const                                 \
    {                                                                                                    \
        return view(KIND, Search(startpos, (int)rep->len, x.Chars(), x.len), x.len);                     \
    }                                                                                                    \
    ZRSubString ZRString::NAME(const char* t, int startpos) const                                        \
    {                                                                                                    \
        int tl = textLength(t);                                                                          \
        return view(KIND, Search(startpos, (int)rep->len, t, tl), tl);                                   \
    }                                                                                                    \
    ZRSubString ZRString::NAME(char c, int startpos) const                                               \
    {                                                                                                    \
        return view(KIND, Search(startpos, (int)rep->len, c), 1);                                        \
    }                                                                                                    \
    ZRSubString ZRString::NAME(const ZRRegex& r, int startpos) const                                     \
    {                                                                                                    \
        int mlen = 0;                                                                                    \
        int p = r.Search(rep->s, (int)rep->len, mlen, startpos);                                         \
        return view(KIND, p, mlen);                                                                      \
    }

// Shared by the pattern views: the piece of the string around a match at p
// of length ml (p < 0: no match, the nil view).
static inline ZRSubString viewOf(const ZRString& s, int kind, int p, int ml,
                                 ZRSubString (ZRString::*sub)(int, int) const)
{
    // Splits the string around the match. In "key=value" with "=", p = 3, ml = 1 and n = 9: At
    // gives "=", Before "key", Through "key=", After starts at 4 with length 5 for "value", and
    // From starts at 3 with length 6 for "=value".
    if (p < 0) return (ZR_nilString.*sub)(0, 0);
    int n = (int)s.Length();
    switch (kind) {
        case vAt:
            return (s.*sub)(p, ml);
        case vBefore:
            return (s.*sub)(0, p);
        case vThrough:
            return (s.*sub)(0, p + ml);
        case vAfter:
            return (s.*sub)(p + ml, n - p - ml);
        default:
            return (s.*sub)(p, n - p);
    }
}
// &ZRString::At names many overloads; the type of viewOf's last parameter selects the one taking
// two ints.
#define view(KIND, P, ML) viewOf(*this, KIND, P, ML, &ZRString::At)

ZR_VIEW_FAMILY(At, vAt)
ZR_VIEW_FAMILY(Before, vBefore)
ZR_VIEW_FAMILY(Through, vThrough)
ZR_VIEW_FAMILY(After, vAfter)
ZR_VIEW_FAMILY(From, vFrom)
#undef view
#undef ZR_VIEW_FAMILY

ZRSubString ZRString::Strip(StripType t, char c) const
{
    // Shrinks the range i to j from the chosen ends and returns a view, leaving the string
    // unchanged. If every character equals c, the first loop brings i up to j and the second stops
    // at once, giving an empty view.
    int i = 0, j = (int)rep->len;
    if (t & leading)
        while (i < j && rep->s[i] == c) ++i;
    if (t & trailing)
        while (j > i && rep->s[j - 1] == c) --j;
    return _substr(i, j - i);
}

ZRString ZRString::SubString(int from, int to) const
{
    // Both ends are included, hence the 1: from 1 to 3 in "hello" is 3 characters, "ell". A range
    // that does not fit gives an empty string.
    return ZRString(_substr(from, static_cast<long long>(to) - from + 1));
}

// ---- searching ------------------------------------------------------------------

int ZRString::Search(int start, int sl, char c) const
{
    if (sl <= 0) return -1;
    const char* s = rep->s;
    if (start >= 0) {
        for (int i = start; i < sl; ++i)
            if (s[i] == c) return i;
    } else {
        for (int i = sl + start; i >= 0; --i)
            if (s[i] == c) return i;
    }
    return -1;
}

int ZRString::Search(int start, int sl, const char* t, int tl) const
{
    if (tl < 0) tl = textLength(t);
    // An empty pattern is never found, so callers such as Contains and Del treat it as absent.
    if (sl <= 0 || tl <= 0 || !t) return -1;
    const char* s = rep->s;
    if (start >= 0) {
        for (int i = start; i <= sl - tl; ++i)
            if (s[i] == t[0] && std::memcmp(s + i, t, tl) == 0) return i;
    } else {
        // Scan with the pattern's last character at sl + start, moving left.
        for (int e = sl + start; e - tl + 1 >= 0; --e) {
            // Compares backwards from the pattern's last character. Looking for "bc" in "abcabc"
            // with start -1 begins at e = 5 and returns 4; with -2 it begins at e = 4 and finds
            // the earlier one at 1.
            int k = tl - 1, i = e;
            while (k >= 0 && s[i] == t[k]) --k, --i;
            if (k < 0) return e - tl + 1;
        }
    }
    return -1;
}

// Tests a single position without scanning and returns the pattern length or -1. An empty pattern
// matches with 0, which is why callers test for >= 0 and not for a nonzero result.
int ZRString::Match(int start, int sl, int wholeText, const char* t, int tl) const
{
    if (tl < 0) tl = textLength(t);
    if (!t) return -1;
    int b;
    if (start >= 0) {
        if ((long long)start + tl > sl) return -1;
        if (wholeText && start + tl != sl) return -1;
        b = start;
    } else {
        // A negative start fixes where the pattern ends. With sl = 5, start = -1 and tl = 2 the
        // comparison begins at 3 and covers the last two characters.
        const long long lb = static_cast<long long>(sl) + start - tl + 1;
        if (lb < 0) return -1;
        b = static_cast<int>(lb);
        // Counting from the right, "whole" means that the pattern reaches back to the first
        // character; counting from the left, it means that the pattern runs to the end.
        if (wholeText && b != 0) return -1;
    }
    return std::memcmp(rep->s + b, t, tl) == 0 ? tl : -1;
}

int ZRString::Index(char c, int startpos) const { return Search(startpos, (int)rep->len, c); }
int ZRString::Index(const char* t, int startpos) const { return Search(startpos, (int)rep->len, t, -1); }
int ZRString::Index(const ZRString& y, int startpos) const
{
    return Search(startpos, (int)rep->len, y.Chars(), (int)y.Length());
}
int ZRString::Index(const ZRSubString& y, int startpos) const
{
    return Search(startpos, (int)rep->len, y.Chars(), y.len);
}
int ZRString::Index(const ZRRegex& r, int startpos) const
{
    int mlen = 0;
    return r.Search(rep->s, (int)rep->len, mlen, startpos);
}
int ZRString::Index(const char* t, int startpos, CaseCompare cmp) const
{
    strAssert(t != nullptr, "ZRString::Index: null text");
    int tl = textLength(t), sl = (int)rep->len;
    // Differs from the other Index forms: a negative start finds nothing instead of searching
    // leftwards, and an empty text is found at startpos.
    if (startpos < 0 || (long long)startpos + tl > sl) return -1;
    if (tl == 0) return startpos;
    for (int i = startpos; i <= sl - tl; ++i) {
        int k = 0;
        if (cmp == ignoreCase)
            while (k < tl && upperOf(rep->s[i + k]) == upperOf(t[k])) ++k;
        else
            while (k < tl && rep->s[i + k] == t[k]) ++k;
        if (k == tl) return i;
    }
    return -1;
}
int ZRString::Index(const ZRString& y, int startpos, CaseCompare cmp) const { return Index(y.Chars(), startpos, cmp); }

// With no position given, Contains looks anywhere in the string.
int ZRString::Contains(char c) const { return Search(0, (int)rep->len, c) >= 0; }
int ZRString::Contains(const char* t) const { return Search(0, (int)rep->len, t, -1) >= 0; }
int ZRString::Contains(const ZRString& y) const { return Search(0, (int)rep->len, y.Chars(), (int)y.Length()) >= 0; }
int ZRString::Contains(const ZRSubString& y) const { return Search(0, (int)rep->len, y.Chars(), y.len) >= 0; }
int ZRString::Contains(const ZRRegex& r) const
{
    int mlen = 0;
    return r.Search(rep->s, (int)rep->len, mlen, 0) >= 0;
}
// With a position, the pattern must sit exactly there; nothing is scanned. A negative position
// aligns the pattern's end, so -1 tests whether the string ends with it.
int ZRString::Contains(char c, int pos) const { return Match(pos, (int)rep->len, 0, &c, 1) >= 0; }
int ZRString::Contains(const char* t, int pos) const { return Match(pos, (int)rep->len, 0, t, -1) >= 0; }
int ZRString::Contains(const ZRString& y, int pos) const
{
    return Match(pos, (int)rep->len, 0, y.Chars(), (int)y.Length()) >= 0;
}
int ZRString::Contains(const ZRSubString& y, int pos) const
{
    return Match(pos, (int)rep->len, 0, y.Chars(), y.len) >= 0;
}
int ZRString::Contains(const ZRRegex& r, int pos) const { return r.Match(rep->s, (int)rep->len, pos) >= 0; }
int ZRString::Contains(const char* t, CaseCompare cmp) const { return Index(t, 0, cmp) >= 0; }
int ZRString::Contains(const ZRString& y, CaseCompare cmp) const { return Index(y.Chars(), 0, cmp) >= 0; }

int ZRString::Matches(char c, int pos) const { return Match(pos, (int)rep->len, 1, &c, 1) >= 0; }
int ZRString::Matches(const char* t, int pos) const { return Match(pos, (int)rep->len, 1, t, -1) >= 0; }
int ZRString::Matches(const ZRString& y, int pos) const
{
    return Match(pos, (int)rep->len, 1, y.Chars(), (int)y.Length()) >= 0;
}
int ZRString::Matches(const ZRSubString& y, int pos) const
{
    return Match(pos, (int)rep->len, 1, y.Chars(), y.len) >= 0;
}
int ZRString::Matches(const ZRRegex& r, int pos) const
{
    int sl = (int)rep->len;
    // The match has to reach the end of the string. In 7 characters, position 2 requires a length
    // of 5 and position -3 a length of 3.
    int want = pos >= 0 ? sl - pos : -pos;
    return r.Match(rep->s, sl, pos) == want;
}

int ZRString::First(char c) const
{
    // strchr would find the terminator for a zero character and return the length as a position.
    if (!c) return -1;
    const char* p = std::strchr(rep->s, c);
    return p ? (int)(p - rep->s) : -1;
}
int ZRString::First(const char* t) const
{
    strAssert(t != nullptr, "ZRString::First: null text");
    // strstr reports an empty pattern at 0; returning -1 here agrees with Search.
    if (!*t) return -1;
    const char* p = std::strstr(rep->s, t);
    return p ? (int)(p - rep->s) : -1;
}
int ZRString::First(const ZRString& y) const { return First(y.Chars()); }
int ZRString::Last(char c) const
{
    if (!c) return -1;
    const char* p = std::strrchr(rep->s, c);
    return p ? (int)(p - rep->s) : -1;
}
int ZRString::Last(const char* t) const
{
    strAssert(t != nullptr, "ZRString::Last: null text");
    // Start -1 lets the leftward scan begin at the last character, so the first hit is the
    // rightmost occurrence.
    return Search(-1, (int)rep->len, t, -1);
}
int ZRString::Last(const ZRString& y) const { return Last(y.Chars()); }

namespace {
int countAt(const char* s, int sl, const char* t, int tl)
{
    if (tl <= 0 || !t) return 0;
    int n = 0;
    // Moves on by one character even after a match, so overlapping occurrences count: "aa" occurs
    // twice in "aaa", although GSub would replace it once.
    for (int i = 0; i <= sl - tl; ++i)
        if (s[i] == t[0] && std::memcmp(s + i, t, tl) == 0) ++n;
    return n;
}
}  // namespace

int ZRString::Freq(char c) const { return countAt(rep->s, (int)rep->len, &c, 1); }
int ZRString::Freq(const char* t) const { return countAt(rep->s, (int)rep->len, t, textLength(t)); }
int ZRString::Freq(const ZRString& y) const { return countAt(rep->s, (int)rep->len, y.Chars(), (int)y.Length()); }
int ZRString::Freq(const ZRSubString& y) const { return countAt(rep->s, (int)rep->len, y.Chars(), y.len); }

// An empty string passes this test, as it does IsWord and IsNumber, since there is no character to
// fail it.
int ZRString::IsAscii() const
{
    for (uint32_t i = 0; i < rep->len; ++i)
        if ((unsigned char)rep->s[i] & 0x80) return 0;
    return 1;
}
int ZRString::IsWord() const
{
    for (uint32_t i = 0; i < rep->len; ++i)
        if (!isLetter(rep->s[i])) return 0;
    return 1;
}
// Accepts digits only; a sign or a decimal point makes it fail.
int ZRString::IsNumber() const
{
    for (uint32_t i = 0; i < rep->len; ++i)
        if (!isDigit(rep->s[i])) return 0;
    return 1;
}

// ---- comparison -----------------------------------------------------------------

int ZRString::CompareTo(const ZRString& y, CaseCompare cmp) const
{
    // Ignoring case compares by stored length, while the exact comparison below stops at a zero
    // byte.
    if (cmp == ignoreCase) return cmpFolded(rep->s, (int)rep->len, y.Chars(), (int)y.Length());
    return cmpTexts(rep->s, y.Chars());
}
int ZRString::CompareTo(const char* t, CaseCompare cmp) const
{
    if (cmp == ignoreCase) return cmpFolded(rep->s, (int)rep->len, t ? t : "", textLength(t));
    return cmpTexts(rep->s, t);
}

int compare(const ZRString& x, const ZRString& y) { return cmpTexts(x.Chars(), y.Chars()); }
int compare(const ZRString& x, const char* y) { return cmpTexts(x.Chars(), y); }
int compare(const ZRSubString& x, const ZRSubString& y)
{
    return cmpCounted(x.Chars(), (int)x.Length(), y.Chars(), (int)y.Length());
}
int compare(const ZRSubString& x, const ZRString& y)
{
    return cmpCounted(x.Chars(), (int)x.Length(), y.Chars(), (int)y.Length());
}
int compare(const ZRString& x, const ZRSubString& y)
{
    return cmpCounted(x.Chars(), (int)x.Length(), y.Chars(), (int)y.Length());
}
int compare(const ZRSubString& x, const char* y)
{
    if (!y) y = "";
    const char* a = x.Chars();
    int n = (int)x.Length();
    for (int i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)y[i];
        // The terminator of y differs from a nonzero character in the view, so the loop returns
        // here before reading past the end of y. The view "abc" against "ab" ends at 'c' against
        // zero and gives 99.
        if (ca != cb) return diff8(ca, cb);
        if (!cb) return 1;  // the text ended inside the view (at a zero byte of it)
    }
    // Reached when all n characters were equal and nonzero, so y[n] can be read. A y that
    // continues is the greater one.
    return y[n] ? -1 : 0;
}
int FCompare(const ZRString& x, const ZRString& y) { return x.CompareTo(y, ZRString::ignoreCase); }

// ---- free functions ---------------------------------------------------------------

namespace {
// Sums the lengths in long long and turns a total above the limit into -1, which makes Alloc
// report it. The length then differs from n, the copies are skipped and r is returned as it
// stands.
ZRString joined(const char* a, int al, const char* b, int bl)
{
    ZRString r;
    long long n = (long long)al + bl;
    r.Alloc(n > ZR_MaxStrLength ? -1 : (int)n);
    if ((long long)r.Length() == n && r.IsDefined()) {
        if (al) std::memcpy(r.GetData(), a, al);
        if (bl) std::memcpy(r.GetData() + al, b, bl);
    }
    return r;
}
}  // namespace

ZRString operator+(const ZRString& x, const ZRString& y)
{
    return joined(x.Chars(), (int)x.Length(), y.Chars(), (int)y.Length());
}
ZRString operator+(const ZRString& x, const ZRSubString& y)
{
    return joined(x.Chars(), (int)x.Length(), y.Chars(), (int)y.Length());
}
ZRString operator+(const ZRString& x, const char* y) { return joined(x.Chars(), (int)x.Length(), y, textLength(y)); }
ZRString operator+(const ZRString& x, char y) { return joined(x.Chars(), (int)x.Length(), &y, 1); }
ZRString operator+(const ZRSubString& x, const ZRString& y)
{
    return joined(x.Chars(), (int)x.Length(), y.Chars(), (int)y.Length());
}
ZRString operator+(const ZRSubString& x, const ZRSubString& y)
{
    return joined(x.Chars(), (int)x.Length(), y.Chars(), (int)y.Length());
}
ZRString operator+(const ZRSubString& x, const char* y) { return joined(x.Chars(), (int)x.Length(), y, textLength(y)); }
ZRString operator+(const ZRSubString& x, char y) { return joined(x.Chars(), (int)x.Length(), &y, 1); }
ZRString operator+(const char* x, const ZRString& y) { return joined(x, textLength(x), y.Chars(), (int)y.Length()); }
ZRString operator+(const char* x, const ZRSubString& y) { return joined(x, textLength(x), y.Chars(), (int)y.Length()); }

ZRString Reverse(const ZRString& x)
{
    ZRString r(x);
    r.Reverse();
    return r;
}
ZRString Upcase(const ZRString& x)
{
    ZRString r(x);
    r.Upcase();
    return r;
}
ZRString Downcase(const ZRString& x)
{
    ZRString r(x);
    r.Downcase();
    return r;
}
ZRString Capitalize(const ZRString& x)
{
    ZRString r(x);
    r.Capitalize();
    return r;
}

ZRString ZR_Replicate(char c, int n)
{
    ZRString r("");
    if (n <= 0) return r;
    r.Alloc(n);
    // A rejected Alloc leaves the length at 0, so the comparison keeps memset from writing without
    // room.
    if ((int)r.Length() == n) std::memset(r.GetData(), c, n);
    return r;
}

ZRString ZR_Replicate(const ZRString& y, int n)
{
    ZRString r("");
    int yl = (int)y.Length();
    if (n <= 0 || yl == 0) return r;
    // Multiplied in long long because length times count can exceed an int.
    long long total = (long long)yl * n;
    r.Alloc(total > ZR_MaxStrLength ? -1 : (int)total);
    if ((long long)r.Length() != total) return r;
    char* p = r.GetData();
    // p moves on by one text length per round: "ab" three times is written at offsets 0, 2 and 4.
    for (int i = 0; i < n; ++i, p += yl) std::memcpy(p, y.Chars(), yl);
    return r;
}

// Drops each "//" up to the end of its line and then joins the lines. The first pass leaves the
// newline in place, since that is what ends the comment; the second removes all newlines. "a//x",
// newline, "b" becomes "a", newline, "b" and finally "ab".
void RemoveComments(ZRString& s)
{
    const char* p = s.Chars();
    int n = (int)s.Length();
    ZRString out;
    // The output can only get shorter, so n characters are enough for both passes.
    out.Alloc(n);
    char* o = out.GetData();
    int k = 0;
    for (int i = 0; i < n;) {
        if (p[i] == '/' && i + 1 < n && p[i + 1] == '/') {
            while (i < n && p[i] != '\n') ++i;
        } else {
            o[k++] = p[i++];
        }
    }
    int m = 0;
    for (int i = 0; i < k; ++i)
        if (o[i] != '\n') o[m++] = o[i];
    // Cuts the length to the characters kept and sets the terminator behind them.
    out.Alloc(m);
    if (s.IsNull() && m == 0) return;
    s = out;
}
