// The real slab mode finder on a 20-period Bragg stack (40 layers between
// metal walls): every guided TE and TM mode, timed per mode.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

int main()
{
    const double lambda = 1.55, hi = 12.25, lo = 2.1025;
    wgSlabWG s;
    for (int p = 0; p < 20; ++p) {
        for (int k = 0; k < 2; ++k) {
            wgLayer l;
            l.size = k ? 0.27 : 0.11;
            l.nr = zrParameter<double>(std::sqrt(k ? lo : hi));
            s.AppendLayer(l);
        }
    }
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.Prepare(lambda);
    const double k02 = std::pow(2 * M_PI / lambda, 2);
    const char* names[2] = {"TE", "TM"};
    for (int pol = 1; pol <= 2; ++pol) {
        const int reps = 20;
        int modes = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < reps; ++r) {
            Array1d<wgEvswg> out;
            swg::FindSlabModes(s, out, pol, 0, 1e50, k02 * lo);
            if (zrerr()) {
                std::printf("%s: error %s\n", names[pol - 1], zrerr().chars());
                return 1;
            }
            modes = out.get_dim();
        }
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / reps;
        std::printf("%s: %d guided modes, %.1f us per search, %.2f us per mode\n", names[pol - 1], modes, us,
                    modes ? us / modes : 0.0);
    }
    return 0;
}
