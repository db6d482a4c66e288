#include "tessolan/propagation/svcompose.h"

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

void ComposePeriodicTR(wgTRmatrix& result, const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                       std::vector<TRmatrixCpt>& cache)
{
    if (zrerr()) return;
    if (const TRmatrixCpt* hit = FindTRmatrixCpt(n, cache)) {
        result = hit->tr;
        return;
    }
    // tmp walks through U, U^2, U^4, ... up to the largest power g below n.
    wgTRmatrix tmp;
    if (const TRmatrixCpt* unit = FindTRmatrixCpt(1, cache)) {
        tmp = unit->tr;
    } else {
        Combine(tmp, cell, joint);
        if (zrerr()) return;
        cache.push_back({tmp, 1});
    }
    int g = 1;
    for (int64_t h = 2; h < n; h *= 2) {
        if (const TRmatrixCpt* hit = FindTRmatrixCpt(int(h), cache)) {
            tmp = hit->tr;
        } else {
            wgTRmatrix sq;
            Combine(sq, tmp, tmp);
            if (zrerr()) return;
            tmp = sq;
            cache.push_back({tmp, int32_t(h)});
            Breathe();
            if (zrerr()) return;
        }
        g = int(h);
    }
    if (n == g) {
        result = tmp;
        return;
    }
    if (n < g) {
        CodeError("ComposePeriodicTR 2", "svutils", __LINE__);
        return;
    }
    // The remainder n - g is below g, so the recursion ends after at most
    // log2(n) steps and finds its powers in the cache.
    wgTRmatrix rest;
    ComposePeriodicTR(rest, cell, joint, n - g, cache);
    if (zrerr()) return;
    wgTRmatrix whole;
    Combine(whole, tmp, rest);
    if (zrerr()) return;
    result = whole;
    cache.push_back({whole, int32_t(n)});
}
