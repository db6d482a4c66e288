// The material database: one loaded .mat file (signature
// "<materbase(2.21)>") holding up to 50 materials and 20 named data blocks,
// shared by reference counting and reloaded in place when its file changes
// on disk.  Material objects keep their addresses across reloads.
//
// Loads are serialised.  A reload reads the changed file completely aside
// and then moves the new definitions into the live materials under the
// database's content lock; code that evaluates materials while another
// thread may reload holds a zrMaterbaseReadLock for the duration.
#ifndef ZRCORE_MATERIALS_ZRMATERBASE_H
#define ZRCORE_MATERIALS_ZRMATERBASE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <shared_mutex>
#include <string>

class MaterB;

enum { ZR_MATERBASE_MAXMATERS = 50, ZR_MATERBASE_MAXBLOCKS = 20, ZR_MATERBASE_MAXFILES = 20 };

class Materbase {
public:
    typedef MaterB* (*NewMaterFn)(const char* name);

    int numMaters;
    int numDataBlocks;
    MaterB* maters[ZR_MATERBASE_MAXMATERS];    // owned, in file order
    char* dataBlocks[ZR_MATERBASE_MAXBLOCKS];  // owned texts
    std::string fileName;                      // canonical path of the file: the registry key
    long refCount;
    int64_t modTime;  // file time at the last successful load (ns)

    static void setNewMaterFn(NewMaterFn fn);
    static NewMaterFn getNewMaterFn();

    void Ref();
    void UnRef();
    bool HasFileChanged() const;
    int64_t getModTime() const { return modTime; }

    // The material named by the part of name before "(" (leading blanks
    // dropped), compared exactly; null when none (reported when asked).
    MaterB* MaterHandle(const char* name, bool report);
    // The stored text of the data block "<type>" name, or null.
    const char* DataBlockHandle(const char* type, const char* name, bool report);

    // Held by readers while a reload may run on another thread.
    std::shared_mutex& contentLock() { return lock_; }

    Materbase(const Materbase&) = delete;
    Materbase& operator=(const Materbase&) = delete;

private:
    Materbase();
    ~Materbase();
    friend Materbase* LoadMaterbase(const char* path);
    friend struct MaterbaseLoader;
    friend struct MaterbaseRegistry;

    std::shared_mutex lock_;
};

// A referenced database for the file, or null with the reason in the
// calling thread's error record.  "NULL" gives null without an error.
Materbase* LoadMaterbase(const char* path);
// holder = LoadMaterbase(path), then the old holder's reference is dropped.
void ChangeMaterbase(Materbase*& holder, const char* path);

// Folder searched for a relative file name that does not exist as given.
extern char materbaseDir[264];

class zrMaterbaseReadLock {
public:
    explicit zrMaterbaseReadLock(Materbase* db) : db_(db)
    {
        if (db_) db_->contentLock().lock_shared();
    }
    ~zrMaterbaseReadLock()
    {
        if (db_) db_->contentLock().unlock_shared();
    }
    zrMaterbaseReadLock(const zrMaterbaseReadLock&) = delete;
    zrMaterbaseReadLock& operator=(const zrMaterbaseReadLock&) = delete;

private:
    Materbase* db_;
};

ZRCORE_API_END
#endif
