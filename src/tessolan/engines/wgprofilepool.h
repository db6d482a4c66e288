// The profile pool: the project's memory manager for mode profiles.
//
// Every constructed profile is on one global list, most recently used first.
// Profiles handed out by the pool are on the in-use list (reference count at
// least 1); released ones wait on the spare list for reuse.  A memory limit
// (megabytes, 0 = none) is kept by swapping the storage of the least
// recently used profiles to files in the user's private cache folder; the
// next line view of such a profile reads it back.
//
// Locks, always taken in this order and never the other way round: the
// spare-list lock, the in-use lock; the global list lock, a profile's own
// lock.  No pool lock is held while the global list lock is taken.
#ifndef TESSOLAN_ENGINES_WGPROFILEPOOL_H
#define TESSOLAN_ENGINES_WGPROFILEPOOL_H

#include <complex>
#include <string>

#include "tessolan/engines/wgprofile.h"

// A profile in use whose checksum is key and whose beta is beta, with its
// reference count raised; null when none.
wgVMProfile* wgFindInUseVMP(const CheckSum& key, std::complex<double> beta);
// A profile for the grid and kind: a matching spare, else the oldest spare,
// else a new one; its reference count raised.  The caller gives it the grid
// when it was not a matching one (HasGrid tells).
wgVMProfile* wgAcquireVMP(const wgProfileGrid& grid, bool complex);
// Releases one reference; the last one moves the profile to the spare list
// or deletes it when that list is full.
void unref(wgVMProfile* p);
// Stores the owner's checksum into a profile it holds, once the profile is
// built: from then on wgFindInUseVMP finds it (the key changes under the
// in-use lock that the finder holds).
void wgSetVMPKey(wgVMProfile* p, const CheckSum& key);

void BringToFrontInGlobalList(wgVMProfile* p);
void EnforceVMPMemoryLimit(const wgVMProfile* except);

// Megabytes of profile storage kept in memory; 0 or less means no limit.
void wgSetVMPMemoryLimit(double megabytes);
double wgGetVMPMemoryLimit();

// The folder of the swap files; made private (mode 0700) before use.  Empty:
// the state files' cache folder.
void wgSetVMPSwapDir(const char* dir);
std::string wgGetVMPSwapDir();

// Counts for checks: all constructed profiles, in use, spare, swapped out.
struct wgVMPoolCounts {
    long live = 0, inUse = 0, spare = 0, swapped = 0;
    double inMemoryMB = 0;  // storage held in memory by all profiles
};
wgVMPoolCounts wgGetVMPoolCounts();

// Deletes every spare profile (done at exit; also when memory must be
// given back at once).
void wgFreeSpareVMPs();

#endif  // TESSOLAN_ENGINES_WGPROFILEPOOL_H
