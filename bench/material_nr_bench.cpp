// The index of a material is asked for in the solvers' inner loops.  This
// program times MaterB::nr for a constant-index material and for a
// three-term Sellmeier glass, and the same Sellmeier formula written inline,
// each call depending on the result of the one before (as in a root search),
// so that neither side can be vectorised or hoisted out of the loop.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterial.h"
#include "benchcase.h"

namespace {

const long kCalls = benchcase::Pick(20000000L, 1000L);

// Fused silica, wavelengths in um.
const double kB[3] = {0.6961663, 0.4079426, 0.8974794};
const double kC[3] = {0.0684043 * 0.0684043, 0.1162414 * 0.1162414, 9.896161 * 9.896161};

// The wavelength of the next call depends on the last index only by a
// rounding-level amount.
inline double Next(double n) { return 1.55 + 1e-12 * n; }

template <class F>
double NsPerCall(F&& f, double& sink)
{
    double best = 1e300;
    for (int rep = 0; rep < benchcase::Reps(5); ++rep) {
        double n = 1.0;
        const auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < kCalls; ++i) n = f(Next(n));
        const auto t1 = std::chrono::steady_clock::now();
        sink += n;
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / kCalls;
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main()
{
    MaterB constant("constant");
    constant.rixTerms = 1;
    constant.rixCoefA[0] = 1.5;
    MaterB glass("silica");
    // The Sellmeier model, selected as its keyword does (B, C pairs of kB, kC).
    {
        FILE* f = std::tmpfile();
        std::fputs("3 0.6961663 0.00467914825849 0.4079426 0.01351206307396 0.8974794 97.934002537921\n", f);
        std::rewind(f);
        glass.ReadDef("RIX_SELLMEIER", f);
        std::fclose(f);
    }
    if (zrerr()) {
        std::fprintf(stderr, "setup failed: %s\n", zrerr().chars());
        return 1;
    }

    double sink = 0;
    const double tConst = NsPerCall([&](double l) { return constant.nr(0.0, l, 25.0); }, sink);
    const double tSell = NsPerCall([&](double l) { return glass.nr(0.0, l, 25.0); }, sink);
    const double tInline = NsPerCall(
        [&](double l) {
            const double l2 = l * l;
            double s = 1.0;
            for (int i = 0; i < 3; ++i) s += kB[i] * l2 / (l2 - kC[i]);
            return std::sqrt(s);
        },
        sink);
    const double check = std::fabs(glass.nr(0.0, 1.55, 25.0) - 1.4440236);
    std::printf("nr constant material: %.2f ns per call (target below 5 ns)\n", tConst);
    std::printf("nr Sellmeier material: %.2f ns per call; inline formula %.2f ns; ratio %.2f (target 1.5)\n", tSell,
                tInline, tSell / tInline);
    std::printf("check: |n(1.55 um) - 1.4440236| = %.1e\n", check);
    volatile double keep = sink;  // the timed results stay live
    (void)keep;
    return check < 1e-6 ? 0 : 1;
}
