// Cross-section builds of a planar ridge section: 20 ridges (etched and
// grown bands, mirrored ones, arcs and a function of Z) over a three-layer
// slab, built at 10^4 positions along the section.  Prints the time per
// build, the slices per build, and the slab clones and private slab copies
// per build (one clone, copies only for slices under grow ridges).
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tessolan/propagation/svplanar.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

zrRefPtr<wgSlabWG> BenchSlab()
{
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    const double t[3] = {2.0, 0.4, 1.0}, n[3] = {1.45, 3.2, 1.0};
    for (int i = 0; i < 3; ++i) {
        wgLayer l;
        l.size = t[i];
        l.nr = zrParameter<double>(n[i]);
        s->AppendLayer(l);
    }
    return s;
}

void AddRidges(SVPlanarSection& s)
{
    for (int k = 0; k < 20; ++k) {
        SVPath p(&s);
        const double x = -9 + k * 0.9;
        switch (k % 5) {
            case 0:  // straight etch
                p.widthL = 0.6;
                p.offsetL = x;
                p.depth.SetExpression(p.PathNameSpace(), "0.2");
                break;
            case 1:  // linear taper, mirrored
                p.widthtype = SVPATH_LINEAR;
                p.widthL = 0.4;
                p.widthR = 1.2;
                p.offsetL = x;
                p.ismirrored = true;
                p.depth.SetExpression(p.PathNameSpace(), "0.1");
                break;
            case 2:  // grown strip
                p.etchgrowtype = SVPATH_GROW;
                p.widthL = 0.8;
                p.offsetL = x;
                p.depth.SetExpression(p.PathNameSpace(), "0.3");
                p.growthickness.SetExpression(p.PathNameSpace(), "0.2");
                p.growlayer.nr = zrParameter<double>(2.0);
                break;
            case 3:  // arc
                p.widthtype = SVPATH_ARC;
                p.widthL = 0.5;
                p.widthR = 30;
                p.offsetL = x;
                p.offsetR = 0.5;
                break;
            default:  // s-bend whose width follows Z
                p.widthtype = SVPATH_FUNCTION;
                p.widthfn.SetExpression(p.PathNameSpace(), "0.5+0.5*Z");
                p.offsettype = SVPATH_SFUNC;
                p.offsetL = x;
                p.offsetR = x + 0.5;
                p.ismirrored = true;
                break;
        }
        s.paths.append(p);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    zrRefPtr<wgSlabWG> slab = BenchSlab();
    zrRefPtr<SVPlanarSection> s(new SVPlanarSection);
    s->SetSlab(slab.get());
    s->width = 20.0;
    s->etchdepth = 0.05;
    s->length = 100.0;
    AddRidges(*s);
    for (wgBCpars* bc : {&s->lhsbc, &s->rhsbc, &s->topbc, &s->botbc}) bc->type = WGBC_METAL;
    // The build count may be given (10^4 by default), for profiling.
    const int builds = argc > 1 ? std::max(2, std::min(std::atoi(argv[1]), 10000000)) : benchcase::Pick(10000, 2);
    zrRefPtr<RWGuide> g(new RWGuide);
    long long slices = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < builds; ++i) {
        s->BuildRWG(*g, double(i) / (builds - 1));
        if (zrerr()) {
            std::printf("build %d failed: %s\n", i, zrerr().chars());
            return 1;
        }
        slices += g->nSlices();
    }
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("planar section: %d ridges, %d builds\n", s->GetNumRidges(), builds);
    std::printf("time per build     %.2f us\n", sec / builds * 1e6);
    std::printf("slices per build   %.1f\n", double(slices) / builds);
    std::printf("slab clones/build  %.2f\n", double(s->SlabClones()) / builds);
    std::printf("slab copies/build  %.2f\n", double(s->SlabCopies()) / builds);
    return 0;
}
