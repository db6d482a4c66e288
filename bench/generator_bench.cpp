// The waveguide generator on a shape guide of 50 shapes (disks and blocks on
// a 20 x 20 um window): sampled on a 1000 x 1000 grid and reduced by
// adaptive merging to 15 slices of at most 25 layers, then the per-element
// path of the same guide; then an engine's slice copy of the guide: made,
// asked for again unchanged, and read by a fresh generator from its state
// file.  Prints the time per sample point and the totals.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tessolan/engines/wgslicecopy.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"
#include "benchcase.h"

namespace {

void AddShapes(MWGuide& g)
{
    g.width = 20.0;
    g.height = 20.0;
    for (int k = 0; k < 50; ++k) {
        auto* s = new MWGSimpleShape;
        int count = 0;
        s->ParseString(nullptr, k % 2 ? "ELLIPSE(1.2,0.9)" : "RECTANGLE(1.5,0.6)", count);
        s->xalign = s->yalign = 1;
        s->xposn = 1.5 + (k % 7) * 2.7;
        s->yposn = 1.5 + (k / 7) * 2.5;
        s->nr = zrParameter<double>(1.5 + 0.02 * k);
        s->alphaCM = zrParameter<double>(0.0);
        g.AppendShape(s);
    }
    g.Prepare(true, 0);
}

double Run(MWGuide& g, const NEPOptions& o, int& slices)
{
    RWGuide out;
    RWGGenerator gen(&g);
    gen.output = &out;
    gen.lambda = 1.55;
    gen.opts = o;
    const auto t0 = std::chrono::steady_clock::now();
    gen.Generate();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    slices = out.nSlices();
    return s;
}

}  // namespace

int main()
{
    MWGuide g;
    AddShapes(g);
    NEPOptions o;
    o.genMode = NEPOptions::GEN_ADAPTIVE;
    o.sampleXRES = o.sampleYRES = benchcase::Pick(1000, 200);
    int slices = 0;
    double best = 1e30;
    for (int r = 0; r < benchcase::Reps(3); ++r) {
        const double t = Run(g, o, slices);
        if (zrerr()) {
            std::printf("error: %s\n", zrerr().chars());
            return 1;
        }
        if (t < best) best = t;
    }
    const double points = double(o.sampleXRES) * o.sampleYRES;
    std::printf("adaptive, 50 shapes, %d x %d samples: %.3f s total, %.1f ns per sample point, %d slices\n",
                int(o.sampleXRES), int(o.sampleYRES), best, best / points * 1e9, slices);
    o.genMode = NEPOptions::GEN_PERELEMENT;
    const double t = Run(g, o, slices);
    if (zrerr()) {
        std::printf("error: %s\n", zrerr().chars());
        return 1;
    }
    std::printf("per element, 50 shapes: %.3f s total, %d slices\n", t, slices);

    // The engines' slice copy (adaptive, as a film mode matching run of a
    // shape guide may ask), with a cache directory of its own.
    o.genMode = NEPOptions::GEN_ADAPTIVE;
    char dir[] = "/tmp/generator_benchXXXXXX";
    if (!mkdtemp(dir) || !SFHandler::InitialiseCacheDir(dir)) {
        std::printf("error: no cache directory\n");
        return 1;
    }
    double made = 0, again = 0, read = 0;
    {
        auto timed = [](RWGGenerator& gen, zrRefPtr<RWGuide>& out, MWGuide& source, const NEPOptions& opts) {
            const auto t0 = std::chrono::steady_clock::now();
            zrRefPtr<RWGuide> copy = wgUpdateSliceCopy(gen, out, source, 1.55, opts, &source);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        RWGGenerator gen;
        zrRefPtr<RWGuide> out;
        made = timed(gen, out, g, o);
        again = timed(gen, out, g, o);
        RWGGenerator fresh;
        zrRefPtr<RWGuide> back;
        read = timed(fresh, back, g, o);
        slices = back ? back->nSlices() : 0;
    }
    SFHandler::InitialiseCacheDir("");
    std::filesystem::remove_all(dir);
    if (zrerr()) {
        std::printf("error: %s\n", zrerr().chars());
        return 1;
    }
    std::printf("engine slice copy, adaptive: made %.3f s, unchanged %.6f s, read from its state file %.6f s "
                "(%d slices)\n",
                made, again, read, slices);
    return 0;
}
