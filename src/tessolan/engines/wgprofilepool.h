// The profile pool: the project's memory manager for mode profiles.
//
// Every constructed profile is on one global list, most recently used first.
// Profiles handed out by the pool are on the in-use list (reference count at
// least 1); released ones wait on the spare list for reuse.  A memory limit
// (megabytes, 0 = none) is kept by swapping the storage of the least
// recently used profiles to files in the user's private cache folder; the
// next line view of such a profile reads it back.  Storage is reserved
// before it is allocated or read back, under one reservation lock, so the
// limit holds however many threads allocate at once: the pool holds at
// most the limit, or one profile more when that one alone exceeds it (or
// every other profile is pinned by a line view).
//
// Locks, always taken in this order and never the other way round: the
// spare-list lock, the in-use lock; the global list lock, a profile's own
// lock.  The reservation lock comes before the global list lock, and a
// reservation only try-locks the profiles it swaps out (a busy one is
// passed over), so it never waits for a profile's lock.  No pool lock is held while
// the global list lock is taken.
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
// One more reference to a profile the caller already holds one of (a copy
// of its owner shares it); an internal error for a profile not in use.
void wgRefVMP(wgVMProfile* p);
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
// The limit the pool keeps to without one of the user's: half of the
// smaller of the machine's memory and the process's address-space cap, in
// megabytes; and the limit in force (the user's when set).
double wgMachineVMPMemoryLimitMB();
double wgEffectiveVMPMemoryLimitMB();
// Which limit is in force and how large, for messages.
std::string wgVMPMemoryLimitText();

// The folder of the swap files; made private (mode 0700) before use.  Empty:
// the state files' cache folder.
void wgSetVMPSwapDir(const char* dir);
std::string wgGetVMPSwapDir();

// Counts for checks: all constructed profiles, in use, spare, swapped out.
struct wgVMPoolCounts {
    long live = 0, inUse = 0, spare = 0, swapped = 0;
    double inMemoryMB = 0;  // storage held in memory by all profiles
    double heldMB = 0;      // the pool's running count: storage plus reservations
    double peakMB = 0;      // largest heldMB since the last wgResetVMPoolPeak
    long long swapWrites = 0;  // profiles sent to their swap files so far
    double swapWriteMB = 0;    // and the megabytes written
    long long swapKept = 0;    // sent out unchanged to the file they were read from (nothing written)
};
wgVMPoolCounts wgGetVMPoolCounts();
void wgResetVMPoolPeak();

// Deletes every spare profile (done at exit; also when memory must be
// given back at once).
void wgFreeSpareVMPs();

#endif  // TESSOLAN_ENGINES_WGPROFILEPOOL_H
