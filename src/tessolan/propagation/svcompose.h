// Repetitions of a unit (a cell followed by a joint) composed by repeated
// squaring: n units cost about 2 log2(n) cascades instead of n.  The caller
// keeps a cache of the counts composed so far for one (cell, joint) pair;
// later partial compositions of the same pair are served from it.
#ifndef TESSOLAN_PROPAGATION_SVCOMPOSE_H
#define TESSOLAN_PROPAGATION_SVCOMPOSE_H

#include <cstdint>
#include <type_traits>
#include <vector>

#include "tessolan/engines/wgtrmatrix.h"

// R = A then B: the cascade of CombineTR (the same two resolvents
// (I - B.ll A.rr)^-1 and (I - A.rr B.ll)^-1, applied by LU solves instead of
// explicit inverses), with every product a single zgemm into storage that
// is kept: R's matrices when their shapes already fit, the thread's work
// otherwise.  Equal to CombineTR to rounding.  R must be another object
// than A and B (a code error otherwise) and is left unchanged on an error
// (a singular resolvent: "tried inverting singular matrix!\n").  Records
// whose reflections are marked zero go through CombineTR, whose products
// skip them.  Nothing happens while an error is pending.
void CascadeTR(wgTRmatrix& R, const wgTRmatrix& A, const wgTRmatrix& B);

// One composed result: the record of n units.
struct TRmatrixCpt {
    wgTRmatrix tr;
    int32_t n;
};
// A growing cache moves its entries, it does not copy them.
static_assert(std::is_nothrow_move_constructible<TRmatrixCpt>::value, "cache entries move without copying");

// The first cache entry of count n, or null.
const TRmatrixCpt* FindTRmatrixCpt(int n, const std::vector<TRmatrixCpt>& cache);

// result := (cell joint)^n.  Every count composed on the way is appended to
// the cache (counts stay unique).  A cache that is not empty must hold the
// unit and every power of two up to the largest count asked so far: empty
// it whenever the cell or the joint changes and ask the largest count
// first.  n < 1 is a code error (result unchanged).  Nothing happens while
// an error is pending.
void ComposePeriodicTR(wgTRmatrix& result, const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                       std::vector<TRmatrixCpt>& cache);
// The same without the copy: the cached record of n units, valid until the
// cache changes again; null on an error.
const wgTRmatrix* ComposePeriodicTRCached(const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                                          std::vector<TRmatrixCpt>& cache);

// (cell joint)^n by squaring from the leading bit of n down, in three
// records of the caller's (the unit and two alternating results) and no
// others: what an evaluation needs, without the partial counts of a cache.
// 1 + floor(log2 n) + (set bits of n) - 1 cascades.  The result is one of
// the three records; null on an error (n < 1 is a code error).
const wgTRmatrix* ComposePeriodicTRInto(const wgTRmatrix& cell, const wgTRmatrix& joint, int n, wgTRmatrix& unit,
                                        wgTRmatrix& workA, wgTRmatrix& workB);

// (cell joint)^n for a partial record: the powers of two come from the
// cache (composed and cached when missing), the rest is composed into the
// two work records, in the association of ComposePeriodicTR (the same
// values), and nothing but powers is added to the cache.  The result is a
// cached record or one of the work records; null on an error (n < 1 is a
// code error).
const wgTRmatrix* ComposePeriodicTRFromPowers(const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                                              std::vector<TRmatrixCpt>& cache, wgTRmatrix& workA, wgTRmatrix& workB);

// (cell joint)^n for a partial record from cached digit powers: the cache
// holds U^(d 4^k), d = 1, 2, 3 (U the unit), each composed from two others
// in one cascade when first needed, and n is their product over the
// non-zero base-4 digits of n, composed into the two work records: a
// digit less than the base-2 form needs.  A cache that is not empty must
// hold only such counts of the same cell and joint (empty it when either
// changes).  The result is a cached record or one of the work records;
// null on an error (n < 1 is a code error).
const wgTRmatrix* ComposePeriodicTRFromDigits(const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                                              std::vector<TRmatrixCpt>& cache, wgTRmatrix& workA, wgTRmatrix& workB);

// Cascades made by the compositions above on this thread so far: what the
// caches save can be seen.
int64_t ComposePeriodicTRCombinations();

#endif
