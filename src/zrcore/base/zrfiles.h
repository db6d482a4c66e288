// Memory, file opening and path arithmetic, all reporting through the
// calling thread's Error record.
//
// Paths: projects written on Windows must stay readable, so both "/" and "\\"
// are separators on input and a leading drive letter with ":" counts as an
// absolute path.  Functions that assemble paths (sFullPath, sRelPath) write
// "/"; functions that only cut a path (sPathOnly, sFileNameOnly, sNoSuffix,
// sSuffix, sAddSuffix) return parts of their input unchanged.  Names are
// compared case-sensitively.  The functions that reach the file system
// (efopen, the file operations, sSetCWD) hand names over with every "\\"
// turned into "/"; their messages quote the names as given.
#ifndef ZRCORE_BASE_ZRFILES_H
#define ZRCORE_BASE_ZRFILES_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>
#include <cstdio>
#include <ctime>

#include "zrcore/base/zrstring.h"

// ---- memory ------------------------------------------------------------------
// All three return null and do nothing while the calling thread's record
// holds an error; a failed allocation of a non-zero size sets
// "Out of memory" with code 1.
void* ecalloc(std::size_t size);  // zero-filled
void* emalloc(std::size_t size);
void* erealloc(void* p, std::size_t size);  // p stays valid when resizing fails

// ---- opening files -----------------------------------------------------------
// fopen, or null.  Nothing is done while an error is pending.  A failure sets
// code 500 "Failed to open file \"<name>\"\n", and "File was read only?\n" is
// appended when the name can still be opened for reading.
FILE* efopen(const char* name, const char* mode);
// efopen of the name with its suffix replaced by suffix (which brings its own
// dot, e.g. ".txt"); the messages quote the changed name.
FILE* efopensuffix(const char* name, const char* mode, const char* suffix);
// The same change of suffix in the caller's buffer of size bytes (the result
// is cut to fit); returns name.
char* addsuffix(char* name, const char* suffix, int size);
// The text after the suffix dot, or "" when the name has none.
const char* getsuffix(const char* name);

// ---- file operations (true on success; nothing goes to the record) -----------
bool zrCopyFile(const char* from, const char* to);
bool zrRenameFile(const char* from, const char* to);
bool zrConcatFiles(const char* first, const char* second, const char* to);
bool zrFileExists(const char* name);
std::time_t zrFileModDate(const char* name);  // seconds since 1970, 0 when unknown
// A new, empty file with a unique name in the temporary-files folder
// ($TMPDIR or /tmp) made from the prefix; an empty string when none could be
// made.  The caller removes the file.
ZRString zrGetTempFileName(const char* prefix);

// ---- working directory --------------------------------------------------------
ZRString sGetCWD();
bool sSetCWD(const ZRString& dir);

// ---- path arithmetic -------------------------------------------------------------
bool sIsAbsolutePath(const ZRString& p);
ZRString sFullPath(const ZRString& p);
ZRString sFullPath(const ZRString& p, const ZRString& dir);
ZRString sFileNameOnly(const ZRString& p);
ZRString sPathOnly(const ZRString& p);
ZRString sNoSuffix(const ZRString& p);
ZRString sSuffix(const ZRString& p);
ZRString sAddSuffix(const ZRString& p, const ZRString& suffix);
// path relative to the directory base, with "../" for each level up; an
// empty string when it cannot be made relative (different drives or
// servers), in which case the caller keeps the absolute name.  A path that
// names base itself gives ".".
ZRString sRelPath(const ZRString& path, const ZRString& base);
ZRString CtoS(const char* text);

ZRCORE_API_END
#endif
