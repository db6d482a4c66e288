// The normalised slab modes of one slice, built from their stored records,
// for the overlap code of either arithmetic.
#ifndef TESSOLAN_FMM_DETAIL_FMMSLABSET_H
#define TESSOLAN_FMM_DETAIL_FMMSLABSET_H

#include <vector>

#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrerror.h"

// out[1..n] from src[1..n] (out[0] unused); false with the error record set
// when a mode cannot be built or normalised.
template <class Mode>
bool FMMBuildSlabModeSet(std::vector<Mode>& out, const wgSlabWG& slab, const Array1d<wgEvswg>& src, int n, bool tm,
                         double lambda)
{
    out.assign(size_t(n) + 1, Mode());
    for (int j = 1; j <= n; ++j) {
        Mode& m = out[size_t(j)];
        m.isTM = tm ? 1 : 0;
        m.SetLambda(lambda);
        m.slabEval = src[j];
        swg::BuildAA(m, slab);
        if (zrerr() != 0) return false;
        swg::Normalise(m, slab);
        if (zrerr() != 0) return false;
    }
    return true;
}

#endif
