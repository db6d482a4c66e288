// State-file handlers: map the state keys of objects to files in the cache
// directory, and pack the state files of a project into its state file.
//
// Handlers form a tree; every handle of a tree lives in its root's list
// under a full ID made of the handler names from the root's child down and
// the key, joined by "@".  File names in the cache directory are made from
// the ID with every byte outside [A-Za-z0-9_.@-] encoded, so that no text
// read from a project can name a file elsewhere.
#ifndef ZRCORE_OBJECT_ZRSFHANDLER_H
#define ZRCORE_OBJECT_ZRSFHANDLER_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <cstdio>
#include <string>

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrlock.h"
#include "zrcore/base/zrstring.h"

// The record of one state-file handle.
struct SVcacheElt {
    int32_t used = 0;  // registered and not released since; only these are packed
    ZRString id;       // full ID
    ZRString path;     // the file in the cache directory; empty until made
};

class SFHandler {
public:
    // Stores the cache directory; creates nothing.  An empty text switches
    // state files off.
    static bool InitialiseCacheDir(const char* path);
    static const ZRString& getCacheDir();
    // The private per-user cache directory of a program: its folder of the
    // user's cache, then "zrcache" (empty when the user has no home).  The
    // application hands it to InitialiseCacheDir in place of a folder of the
    // shared temporary-files folder, where another user could plant files.
    static ZRString UserCacheDir(const char* program);

    SFHandler();
    SFHandler(const SFHandler&) = delete;
    // Only on a root: replaces its handles by copies of the other's files.
    SFHandler& operator=(const SFHandler& other);
    ~SFHandler();

    // The key's state-file path, registering the handle on first use; the
    // empty text when no file can be had.  The text stays valid until the
    // handle is deleted or the handler destroyed.
    const char* RegisterSFHandle(const char* key);
    // With a key: that handle is no longer used.  Without: every handle of
    // this handler and of the handlers under it.  No file is deleted.
    void ReleaseSFHandle(const char* key);
    // Deletes the files and handles, chosen as ReleaseSFHandle chooses.
    void DeleteSFHandle(const char* key);
    // Only on a root: deletes every file of the tree and empties the list.
    void DeleteAll();

    void RegisterChild(SFHandler& child, const char* name);
    void ReleaseChild(SFHandler& child);

    // Only on a root: the project state pack.
    void StoreSFiles(FILE* out, const char* owner);
    void ExtractSFiles(FILE* in, const char* owner);

    // The record that ties a pack to the project text it was saved with: an
    // ordinary record under an owner no node can have, so every handler
    // passes over it.  ReadPackStamp looks at the first record only and
    // leaves the pack at its start; false when that record is no stamp.
    static bool WritePackStamp(FILE* out, const char* stamp);
    static bool ReadPackStamp(FILE* in, std::string& stamp);

    // Whether the pack is of the current format, in which every record but
    // the stamp is followed by its check (the stamp's own check or any
    // record's marks it); a record without its check is then dropped as one
    // whose check fails.  An older pack has none.  The pack is left at its
    // start.
    static bool PackHasChecks(FILE* in);
    // Whether the state file at path came from a pack without checks; while
    // an object loads such a file, zrLoadingUncheckedState() is true on the
    // loading thread, so that its loader takes only values in range.
    static bool IsFromUncheckedPack(const char* path);

    // Handles of this handler's root, for inspection.
    const ItList<SVcacheElt>& getHandles() const;
    SFHandler* getParent() const { return mParent; }
    const ZRString& getPrefix() const { return mPrefix; }

    // The cache file name made of a prefix and an ID, or the empty text when
    // the name would be unsafe ("..", empty).  Exposed for tests.
    static ZRString EncodeFileName(const char* prefix, const char* id);

private:
    struct Table;

    ZRString getFullID(const char* key) const;
    SFHandler* getRoot();
    void AppendCacheElt(const SVcacheElt& elt);
    // Makes (once) and returns the record's path; prefix starts the name.
    static const char* MakePath(SVcacheElt& elt, const char* prefix);
    // Records chosen by a key (exact ID) or, without key, by this handler.
    bool Selects(const SVcacheElt& elt, const ZRString& full, bool withKey) const;

    zrSpinLock mLock;
    SFHandler* mParent;
    Table* mTable;
    ZRString mPrefix;
};

bool zrLoadingUncheckedState();
// Marks the loading thread while it loads a state file of a pack without
// checks.
class zrUncheckedStateScope {
public:
    explicit zrUncheckedStateScope(bool unchecked);
    ~zrUncheckedStateScope();
    zrUncheckedStateScope(const zrUncheckedStateScope&) = delete;
    zrUncheckedStateScope& operator=(const zrUncheckedStateScope&) = delete;

private:
    bool mWas;
};

ZRCORE_API_END
#endif
