/*
 * Reduces a guide to slices of layers and subtracts two such reductions. Build fills the slice
 * list, and the edge functions sum widths and heights from it on each call, so no position is
 * stored that could go stale. GenerateDiff compares two filled maps by those sums. It tests counts
 * but not the pending error, so a map cut short by an error must be caught after Build.
 */
#include "tessolan/devices/rwgmap.h"

#include <cmath>

#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgmodelist.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

// Absolute, and shared by lengths and permittivities; it absorbs the rounding of the summed edges.
constexpr double kMapTol = 1e-10;

void AppendSlabLayers(RwgSlice& s, const wgSlabWG& slab)
{
    for (int k = 1; k <= slab.nLayers(); ++k) {
        RwgLayer l;
        l.height = slab.layer(k).size.GetValue();
        l.eps = slab.layer(k).eps.xx;
        s.layers.append(l);
    }
}

}  // namespace

// Indices count from 1: with widths 2, 3, 4, slice 3 starts at 0 + 2 + 3 = 5. An index past the
// end gives the full width, but SliceRight needs an existing slice.
double RwgMap::SliceLeft(int a) const
{
    double x = 0;
    for (int i = 1; i < a && i <= slices.size(); ++i) x += slices[i].width;
    return x;
}

double RwgMap::SliceRight(int a) const { return SliceLeft(a) + slices[a].width; }

double RwgMap::LayerBottom(int a, int b) const
{
    const List<RwgLayer>& l = slices[a].layers;
    double y = 0;
    for (int i = 1; i < b && i <= l.size(); ++i) y += l[i].height;
    return y;
}

double RwgMap::LayerTop(int a, int b) const { return LayerBottom(a, b) + slices[a].layers[b].height; }

void RwgMap::Build(WGuide& wg)
{
    Clear();
    NEPOptions opts;
    double svLambda = 0;
    wgEVlist* list = wg.getEVlist();
    if (list) list->GetGeneratorSettings(svLambda, opts);
    Materbase* db = list ? list->GetMaterbase() : nullptr;
    if (RWGuide* r = dynamic_cast<RWGuide*>(&wg)) {
        // The permittivities at the guide's wavelength (its mode list's when
        // the guide itself was never prepared: the solvers prepare copies).
        const double lambda = wg.getLambda() > 0 ? wg.getLambda() : svLambda;
        for (int i = 1; i <= r->nSlices(); ++i) {
            RwgSlice s;
            s.width = r->slice(i).width.GetValue();
            wgSlabWG slab;
            r->GetSliceSlab(i, slab);
            if (lambda > 0) slab.Prepare(lambda, db);
            // Tested before the append, so the failing slice is left out while earlier ones stay.
            if (zrerr()) return;
            AppendSlabLayers(s, slab);
            slices.append(s);
        }
        return;
    }
    // Any other guide: its slice form as the mode list's solver would build
    // it, at the wavelength the guide was prepared for.
    zrRefPtr<RWGuide> tmp(new RWGuide);
    if (!tmp->BuildFromGuide(wg, wg.getLambda(), opts)) return;
    tmp->Prepare(wg.getLambda(), db);
    if (zrerr()) return;
    for (int i = 1; i <= tmp->nSlices(); ++i) {
        RwgSlice s;
        s.width = tmp->slice(i).width.GetValue();
        // A slice without a slab is still appended with its width, which keeps the edges to its
        // right in place.
        if (const wgSlabWG* slab = tmp->slice(i).slab.get()) AppendSlabLayers(s, *slab);
        slices.append(s);
    }
}

// T must be a different object from this map, which is overwritten with U before T is read.
bool RwgMap::GenerateDiff(const RwgMap& T, const RwgMap& U)
{
    *this = U;
    if (T.nSlices() != U.nSlices()) {
        CodeError("RwgMap::GenerateDiff", "svanalderivs", 120);
        return false;
    }
    bool changed = false;
    for (int i = 1; i <= U.nSlices(); ++i) {
        RwgSlice& D = slices[i];
        if (i < U.nSlices()) {
            // Edges are compared, not widths: if slice 1 grows from 2 to 2.1 and slice 2 stays 3,
            // both right edges shift by 0.1.
            const double d = T.SliceRight(i) - U.SliceRight(i);
            if (d > kMapTol || d < -kMapTol) {
                D.shift = d;
                changed = true;
            }
        }
        const int nl = U.slice(i).layers.size();
        if (T.slice(i).layers.size() != nl) {
            CodeError("RwgMap::GenerateDiff", "svanalderivs", 133);
            return false;
        }
        for (int j = 1; j <= nl; ++j) {
            RwgLayer& L = D.layers[j];
            if (j < nl) {
                const double d = T.LayerTop(i, j) - U.LayerTop(i, j);
                if (std::fabs(d) > kMapTol) {
                    L.shift = d;
                    changed = true;
                }
            }
            // Stored even within the tolerance, unlike the shifts, which then keep the value
            // copied from U.
            L.deps = T.slice(i).layers[j].eps - U.slice(i).layers[j].eps;
            if (std::abs(L.deps) > kMapTol) changed = true;
        }
    }
    return changed;
}
