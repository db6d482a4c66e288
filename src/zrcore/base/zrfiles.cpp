/*
 * Allocates memory, opens and moves files, and does arithmetic on path names. The allocators and
 * openers share the calling thread's Error record: while it holds a code they return null without
 * trying, so a chain of calls stops at its first failure. Copying, renaming and joining files
 * ignore that record and answer with a bool; a rename falls back on a copy, and a join ends in a
 * rename. The path functions work on the text alone and never check that a name exists, though the
 * one-argument sFullPath asks for the working directory.
 */
#include "zrcore/base/zrfiles.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/platform/zrplatform.h"

namespace {

inline bool isSep(char c) { return c == '/' || c == '\\'; }
inline bool isBlankOrEol(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
inline bool hasDriveLetter(const std::string& s) { return s.size() >= 2 && isLetter(s[0]) && s[1] == ':'; }

std::string toStd(const ZRString& s) { return std::string(s.Chars(), s.Length()); }
ZRString toZR(const std::string& s) { return ZRString(s.c_str(), static_cast<int>(s.size())); }

std::string trimmed(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlankOrEol(s[b])) ++b;
    while (e > b && isBlankOrEol(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string withSlashes(std::string s)
{
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Removes the suffix as the suffix-changing functions do: scanning from the
// end, a separator stops the scan and the first "." cuts the name there.
void cutSuffix(std::string& s)
{
    for (std::size_t i = s.size(); i-- > 0;) {
        if (isSep(s[i])) return;
        if (s[i] == '.') {
            // Index 0 is tested too, so ".mat" becomes empty here, while sNoSuffix leaves such a
            // name whole. In "a.b/c" the separator is met first and nothing is cut.
            s.resize(i);
            return;
        }
    }
}

// A backslash is a separator here as in names written on Windows
// ("materials\\glass.mat"), so every name goes to the system with "/".
std::string native(const char* name) { return withSlashes(name ? name : ""); }

FILE* openNative(const char* name, const char* mode) { return std::fopen(native(name).c_str(), mode); }

void* reportedAlloc(void* p, std::size_t size)
{
    // A null result for a zero-byte request is not reported.
    if (!p && size) zrOutOfMemory(nullptr, "Out of memory");
    return p;
}

}  // namespace

// ---- memory ------------------------------------------------------------------
void* ecalloc(std::size_t size)
{
    if (zrerr()) return nullptr;
    return reportedAlloc(std::calloc(size ? size : 1, 1), size);
}

void* emalloc(std::size_t size)
{
    if (zrerr()) return nullptr;
    // malloc(0) may return null, which a caller would take for a failure; one byte keeps the two
    // apart.
    return reportedAlloc(std::malloc(size ? size : 1), size);
}

void* erealloc(void* p, std::size_t size)
{
    // A null result from here leaves p allocated and still owned by the caller, so it must not
    // overwrite the only pointer to the block.
    if (zrerr()) return nullptr;
    // realloc(p, 0) may free p and return null, which the caller could not
    // tell from a failure that left p alive; ask for one byte instead.
    return reportedAlloc(std::realloc(p, size ? size : 1), size);
}

// ---- opening files -----------------------------------------------------------
FILE* efopen(const char* name, const char* mode)
{
    Error& err = zrerr();
    if (err) return nullptr;
    FILE* f = (name && mode) ? openNative(name, mode) : nullptr;
    if (f) return f;
    // A null name or mode also ends here, so each null result leaves a code in the record.
    err.set(ZRERR_OPENFILE, "Failed to open file \"%s\"\n", name ? name : "");
    if (name) {
        // Opening again for reading tells a file that is there but refuses this mode from one that
        // cannot be opened at all. The second text is appended to the first, and the code stays
        // 500.
        if (FILE* r = openNative(name, "r")) {
            std::fclose(r);
            err.set(ZRERR_OPENFILE, "File was read only?\n");
        }
    }
    return nullptr;
}

// The suffix must bring its own dot: "a/glass.old" with ".mat" opens "a/glass.mat". A null suffix
// only cuts the old one.
FILE* efopensuffix(const char* name, const char* mode, const char* suffix)
{
    if (zrerr()) return nullptr;
    std::string s = name ? name : "";
    cutSuffix(s);
    s += suffix ? suffix : "";
    return efopen(s.c_str(), mode);
}

// Works in place; size is the whole capacity of the buffer, terminator included. A result that
// does not fit is cut: "glass.x" with ".mat" and size 8 gives "glass.m".
char* addsuffix(char* name, const char* suffix, int size)
{
    if (!name || size <= 0) return name;
    std::string s(name, strnlen(name, static_cast<std::size_t>(size)));
    cutSuffix(s);
    s += suffix ? suffix : "";
    const std::size_t n = s.size() < static_cast<std::size_t>(size - 1) ? s.size() : static_cast<std::size_t>(size - 1);
    std::memcpy(name, s.data(), n);
    name[n] = '\0';
    return name;
}

// Returns a pointer into name, just behind the dot, or to its terminator when there is no suffix,
// so the result lives no longer than name. Index 0 is never tested: ".profile" has no suffix. In a
// run of dots the first one counts, so "a..b" gives ".b".
const char* getsuffix(const char* name)
{
    if (!name) return "";
    const std::size_t len = std::strlen(name);
    for (std::size_t i = len; i-- > 1;) {
        const char c = name[i];
        if (c == '.' && name[i - 1] != '.') return name + i + 1;
        if (isSep(c) || c == ':') break;
    }
    return name + len;
}

// ---- file operations -----------------------------------------------------------
bool zrCopyFile(const char* fromName, const char* toName)
{
    if (!fromName || !toName) return false;
    const std::string fromS = native(fromName), toS = native(toName);
    const char* from = fromS.c_str();
    const char* to = toS.c_str();
    // Opening the target for writing would empty the source first.
    if (zrPlatformSameFile(from, to)) return true;
    FILE* in = std::fopen(from, "rb");
    if (!in) return false;
    FILE* out = std::fopen(to, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n && std::fwrite(buf.data(), 1, n, out) != n) {
            ok = false;
            break;
        }
        // A short read means either the end or an error, and only ferror tells which. A file of
        // exactly 65536 bytes takes a second read that returns 0.
        if (n < buf.size()) {
            ok = !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    // Buffered bytes may be written only at the close, so a full disk can first show here.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::remove(to);  // a partial copy must not pass for the file
    return ok;
}

bool zrRenameFile(const char* fromName, const char* toName)
{
    if (!fromName || !toName) return false;
    const std::string from = native(fromName), to = native(toName);
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    // A rename can fail where a copy works, for instance between two file systems. The source is
    // removed only after the copy has succeeded.
    if (!zrCopyFile(from.c_str(), to.c_str())) return false;
    if (std::remove(from.c_str()) != 0) lprintf("***WARNING*** could not remove file \n%s\n", fromName);
    // The target is complete, so this counts as success even when the old file could not be
    // removed and both now exist.
    return true;
}

// The result is built in a temporary file and moved to its place only after both inputs are
// closed. So the target may be one of the inputs, and a failed read or write leaves it untouched.
bool zrConcatFiles(const char* first, const char* second, const char* to)
{
    if (!first || !second || !to) return false;
    FILE* a = openNative(first, "rb");
    // Each step runs only if the one before succeeded, so a null out covers every failure and the
    // clean-up tests what was really obtained.
    FILE* b = a ? openNative(second, "rb") : nullptr;
    ZRString tmp = (a && b) ? zrGetTempFileName("cat") : ZRString();
    FILE* out = (tmp.Length() > 0) ? std::fopen(tmp.Chars(), "wb") : nullptr;
    if (!out) {
        if (a) std::fclose(a);
        if (b) std::fclose(b);
        if (tmp.Length() > 0) std::remove(tmp.Chars());
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (FILE* in : {a, b}) {
        std::size_t n;
        while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) ok = std::fwrite(buf.data(), 1, n, out) == n;
        // The read loop ends alike at the end of the file and on an error. After a failure in the
        // first input the second is still visited, just to be closed.
        if (std::ferror(in)) ok = false;
        std::fclose(in);
    }
    if (std::fclose(out) != 0) ok = false;
    if (ok) ok = zrRenameFile(tmp.Chars(), to);
    if (!ok) std::remove(tmp.Chars());
    return ok;
}

bool zrFileExists(const char* name) { return name && zrPlatformPathExists(native(name).c_str()); }

std::time_t zrFileModDate(const char* name)
{
    return name ? static_cast<std::time_t>(zrPlatformFileModTime(native(name).c_str())) : 0;
}

ZRString zrGetTempFileName(const char* prefix) { return toZR(zrPlatformMakeTempFile(prefix)); }

// ---- working directory ------------------------------------------------------------
ZRString sGetCWD() { return toZR(zrPlatformGetCWD()); }

bool sSetCWD(const ZRString& dir) { return zrPlatformSetCWD(native(dir.Chars()).c_str()); }

// ---- path arithmetic -------------------------------------------------------------
bool sIsAbsolutePath(const ZRString& p)
{
    const std::string s = toStd(p);
    // Any drive prefix counts, even "c:glass.mat" without a separator, so sFullPath puts no
    // directory before it.
    return !s.empty() && (isSep(s[0]) || hasDriveLetter(s));
}

// With "/work" as directory, " sub\a.mat " gives "/work/sub/a.mat". Levels such as ".." are kept
// as written, and an empty directory leaves the name relative.
ZRString sFullPath(const ZRString& p, const ZRString& dir)
{
    const std::string t = trimmed(toStd(p));
    if (sIsAbsolutePath(toZR(t))) return toZR(withSlashes(t));
    std::string d = toStd(dir);
    if (d.empty()) return toZR(withSlashes(t));
    if (!isSep(d.back())) d += '/';
    return toZR(withSlashes(d + t));
}

ZRString sFullPath(const ZRString& p) { return sFullPath(p, sGetCWD()); }

ZRString sFileNameOnly(const ZRString& p)
{
    const std::string s = toStd(p);
    const std::size_t i = s.find_last_of("/\\");
    if (i != std::string::npos) return toZR(s.substr(i + 1));
    if (hasDriveLetter(s)) return toZR(s.substr(2));
    return p.IsNull() ? ZRString("") : p;
}

ZRString sPathOnly(const ZRString& p)
{
    const std::string s = toStd(p);
    const std::size_t i = s.find_last_of("/\\]");
    if (i != std::string::npos) {
        // A file in the root folder keeps the root, which on this system is
        // written "/".
        if (i == 0 && isSep(s[0])) return ZRString("/");
        return toZR(s.substr(0, i));
    }
    // "c:glass.mat" names a file in the current directory of that drive, hence "c:." and not an
    // empty path.
    if (hasDriveLetter(s)) return toZR(s.substr(0, 2) + ".");
    return ZRString("");
}

ZRString sNoSuffix(const ZRString& p)
{
    const std::string s = toStd(p);
    for (std::size_t i = s.size(); i-- > 1;) {
        if (s[i] == '.') return toZR(s.substr(0, i));
        if (isSep(s[i])) break;
    }
    return toZR(s);
}

// The result has no dot, "mat" for "glass.mat  ", whereas sAddSuffix appends its argument as it
// stands and needs the dot in it.
ZRString sSuffix(const ZRString& p)
{
    std::string s = toStd(p);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return ZRString(getsuffix(s.c_str()));
}

ZRString sAddSuffix(const ZRString& p, const ZRString& suffix)
{
    std::string s = toStd(p);
    cutSuffix(s);
    return toZR(s + toStd(suffix));
}

namespace {

// "\\server\..." (or "//server/..."): the server name and where it ends.
bool networkServer(const std::string& s, std::string& server, std::size_t& end)
{
    if (s.size() < 2 || !isSep(s[0]) || !isSep(s[1])) return false;
    end = s.find_first_of("/\\", 2);
    if (end == std::string::npos) end = s.size();
    server = s.substr(2, end - 2);
    return true;
}

// Only pieces closed by a separator are collected: "a/b/" gives a and b, but "a/b" gives just a.
// The caller must therefore add the last separator.
std::vector<std::string> components(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (isSep(s[i])) {
            if (i == start) break;  // a doubled separator ends the list
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

}  // namespace

// Path "/w/a/x" from base "/w/b" shares one component; the b left in the base gives "../", and the
// rest of the path makes it "../a/x". The base is taken as a directory, and components must match
// exactly, case included.
ZRString sRelPath(const ZRString& path, const ZRString& base)
{
    const std::string given = trimmed(toStd(path));
    std::string P = given;
    std::string B = trimmed(toStd(base));

    // Drives.
    const bool dp = hasDriveLetter(P), db = hasDriveLetter(B);
    if (dp && !db) return toZR(given);
    // An empty result says that no relative path can be given; "." is the answer for equal
    // directories.
    if (!dp && db) return ZRString("");
    if (dp && db) {
        if (P[0] != B[0]) return toZR(given);
        P.erase(0, 2);
        B.erase(0, 2);
    }

    // Network servers.
    std::string sp, sb;
    std::size_t ep = 0, eb = 0;
    const bool np = networkServer(P, sp, ep), nb = networkServer(B, sb, eb);
    if (np && !nb) return toZR(given);
    if (!np && nb) return ZRString("");
    if (np && nb) {
        if (sp != sb) return toZR(given);
        P.erase(0, ep);
        B.erase(0, eb);
    }

    for (std::string* s : {&P, &B}) {
        // A leading separator would be an empty first piece and end the component list at once.
        if (!s->empty() && isSep((*s)[0])) s->erase(0, 1);
        if (s->empty() || !isSep(s->back())) *s += '/';
    }

    const std::vector<std::string> pc = components(P), bc = components(B);
    std::size_t common = 0;
    while (common < pc.size() && common < bc.size() && pc[common] == bc[common]) ++common;

    std::string out;
    for (std::size_t i = common; i < bc.size(); ++i) out += "../";
    for (std::size_t i = common; i < pc.size(); ++i) {
        if (i > common) out += '/';
        out += pc[i];
    }
    if (out.empty()) return ZRString(".");    // the path is the base directory itself
    // Nothing follows the levels here, so out ends in a surplus "/": "/w" from "/w/a/b" first
    // gives "../../".
    if (common == pc.size()) out.pop_back();  // only levels up: "..", "../.."
    return toZR(out);
}

ZRString CtoS(const char* text) { return ZRString(text ? text : ""); }
