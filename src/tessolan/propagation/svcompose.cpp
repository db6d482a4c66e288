#include "tessolan/propagation/svcompose.h"

#include <algorithm>

#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"

namespace {

thread_local int64_t combinations = 0;

void Combine(wgTRmatrix& R, const wgTRmatrix& A, const wgTRmatrix& B)
{
    ++combinations;
    CombineTR(R, A, B);
}

// Long compositions keep the user interface live; only the main thread
// may let it run (a kill shows as error 503).
void Breathe()
{
    if (zrProjectBreatheHook && zrIsMainThread()) zrProjectBreatheHook();
}

}  // namespace

int64_t ComposePeriodicTRCombinations() { return combinations; }

const TRmatrixCpt* FindTRmatrixCpt(int n, const std::vector<TRmatrixCpt>& cache)
{
    for (const TRmatrixCpt& c : cache)
        if (c.n == n) return &c;
    return nullptr;
}

namespace {

// The records are large (four matrices of the mode count squared): the
// composition works on the cache's entries in place, never on copies, and
// the cache grows ahead of a composition, so that its entries stay where
// they are while it runs.
void ReserveFor(int n, std::vector<TRmatrixCpt>& cache)
{
    // Entries one composition can add: the unit, the powers of two below n
    // and one per remainder, each at most log2(n) + 1.
    size_t bits = 1;
    for (int64_t h = 1; h < n; h *= 2) ++bits;
    const size_t need = cache.size() + 2 * bits + 1;
    if (cache.capacity() >= need) return;
    cache.reserve(std::max(need, 2 * cache.capacity()));
}

// A new entry of count k computed from a and b in place; false (and no
// entry) when the cascade fails.  The capacity is reserved: a and b stay.
bool Append(std::vector<TRmatrixCpt>& cache, int k, const wgTRmatrix& a, const wgTRmatrix& b)
{
    cache.emplace_back();
    cache.back().n = int32_t(k);
    Combine(cache.back().tr, a, b);
    if (!zrerr()) return true;
    cache.pop_back();
    return false;
}

int IndexOf(int n, const std::vector<TRmatrixCpt>& cache)
{
    for (size_t k = 0; k < cache.size(); ++k)
        if (cache[k].n == n) return int(k);
    return -1;
}

// The entry of count n (composed and appended when missing), or -1 on an
// error.  The capacity for everything it appends is reserved.
int ComposeInCache(const wgTRmatrix& cell, const wgTRmatrix& joint, int n, std::vector<TRmatrixCpt>& cache)
{
    int at = IndexOf(n, cache);
    if (at >= 0) return at;
    // The walk through U, U^2, U^4, ... up to the largest power g below n.
    int cur = IndexOf(1, cache);
    if (cur < 0) {
        if (!Append(cache, 1, cell, joint)) return -1;
        cur = int(cache.size()) - 1;
    }
    int g = 1;
    for (int64_t h = 2; h < n; h *= 2) {
        const int hit = IndexOf(int(h), cache);
        if (hit >= 0) {
            cur = hit;
        } else {
            if (!Append(cache, int(h), cache[size_t(cur)].tr, cache[size_t(cur)].tr)) return -1;
            cur = int(cache.size()) - 1;
            Breathe();
            if (zrerr()) return -1;
        }
        g = int(h);
    }
    if (n == g) return cur;
    if (n < g) {
        CodeError("ComposePeriodicTR 2", "svutils", __LINE__);
        return -1;
    }
    // The remainder n - g is below g, so the recursion ends after at most
    // log2(n) steps and finds its powers in the cache.
    const int rest = ComposeInCache(cell, joint, n - g, cache);
    if (rest < 0) return -1;
    if (!Append(cache, n, cache[size_t(cur)].tr, cache[size_t(rest)].tr)) return -1;
    return int(cache.size()) - 1;
}

}  // namespace

const wgTRmatrix* ComposePeriodicTRCached(const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                                          std::vector<TRmatrixCpt>& cache)
{
    if (zrerr()) return nullptr;
    if (const TRmatrixCpt* hit = FindTRmatrixCpt(n, cache)) return &hit->tr;
    ReserveFor(n, cache);
    const int at = ComposeInCache(cell, joint, n, cache);
    return at < 0 ? nullptr : &cache[size_t(at)].tr;
}

void ComposePeriodicTR(wgTRmatrix& result, const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                       std::vector<TRmatrixCpt>& cache)
{
    if (const wgTRmatrix* r = ComposePeriodicTRCached(cell, joint, n, cache)) result = *r;
}

const wgTRmatrix* ComposePeriodicTRFromPowers(const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                                              std::vector<TRmatrixCpt>& cache, wgTRmatrix& workA, wgTRmatrix& workB)
{
    if (zrerr()) return nullptr;
    if (n < 1) {
        CodeError("ComposePeriodicTRFromPowers", "svutils", __LINE__);
        return nullptr;
    }
    if (const TRmatrixCpt* hit = FindTRmatrixCpt(n, cache)) return &hit->tr;
    // n = g1 + r1, r1 = g2 + r2, ... with g the largest power of two below
    // each remainder, down to the first remainder the cache holds (a
    // power at the latest; the section's own composition leaves others).
    // The powers are cached first (the cache may grow), and only then are
    // records taken.
    std::vector<int> powers;
    int rest = n;
    while (rest > 0 && !FindTRmatrixCpt(rest, cache)) {
        int g = 1;
        while (int64_t(g) * 2 < rest) g *= 2;
        if (g == rest) break;  // the unit, not cached yet
        powers.push_back(g);
        rest -= g;
    }
    for (int p : powers)
        if (!ComposePeriodicTRCached(cell, joint, p, cache)) return nullptr;
    const wgTRmatrix* acc = ComposePeriodicTRCached(cell, joint, rest, cache);
    if (!acc) return nullptr;
    // The association of ComposePeriodicTR: U^g1 (U^g2 (... U^rest)), the
    // innermost first.
    wgTRmatrix* work[2] = {&workA, &workB};
    for (size_t k = powers.size(), w = 0; k-- > 0; w ^= 1) {
        Combine(*work[w], FindTRmatrixCpt(powers[k], cache)->tr, *acc);
        if (zrerr()) return nullptr;
        acc = work[w];
    }
    return acc;
}
