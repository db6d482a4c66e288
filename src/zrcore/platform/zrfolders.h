// The per-user cache folder and the careful file access that state files
// need: a folder no other user can write into, files opened without
// following symbolic links, and replacement of a file by rename so that a
// reader never sees half a file.
#ifndef ZRCORE_PLATFORM_ZRFOLDERS_H
#define ZRCORE_PLATFORM_ZRFOLDERS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdio>
#include <string>

// The program's folder of the user's cache: $XDG_CACHE_HOME when it is an
// absolute path, else $HOME/.cache (the password database's home when HOME
// is unset), then "/" and program.  Nothing is created.
std::string zrPlatformUserCacheDir(const char* program);

// Makes sure dir is a directory that only the calling user can enter:
// missing levels are created with mode 0700; the last level must be a real
// directory (not a symbolic link) owned by the effective user, and is set to
// mode 0700 when it allows others in.  false (with a reason in why, when
// given) when it cannot be had.  Uses stat/mkdir only: the working directory
// is never changed.
bool zrPlatformEnsurePrivateDir(const char* dir, std::string* why = nullptr);

// True when the name exists, a dangling symbolic link included.
bool zrPlatformNameTaken(const char* name);

// Opens without following a symbolic link in the last component.  mode "rb":
// reading; "wb": writing, created with mode 0600 and truncated.  Null on
// failure.
FILE* zrPlatformOpenNoFollow(const char* path, const char* mode);

// A new file "<dir>/<prefix>XXXXXX" (mode 0600, created exclusively) opened
// for binary writing; its name goes to name.  Null when none could be made.
FILE* zrPlatformCreateTempIn(const char* dir, const char* prefix, std::string& name);

// Flushes f's buffer and the file's data to the disk, then closes f; false
// when any of it fails.  f is closed in every case.
bool zrPlatformSyncClose(FILE* f);

// True when the regular file under name holds exactly the bytes written to
// f so far (f is flushed first, and must be readable at its descriptor, as
// zrPlatformCreateTempIn's files are) and would be taken for it: the same
// size, permissions and owner, and no other name linked to it.  Sizes are
// compared first, then the bytes up to the first difference.  Nothing is
// synced; false on any failure.
bool zrPlatformSameFileContent(FILE* f, const char* name);

// Atomically replaces (or creates) to by from; false on failure.
bool zrPlatformReplaceFile(const char* from, const char* to);

// Removes a file (a link itself, never its target); false on failure.
bool zrPlatformRemoveFile(const char* name);

// An identifying handle of the loaded module (shared library or program)
// that holds the address, or null.
void* zrPlatformModuleOf(const void* address);

ZRCORE_API_END
#endif
