// What a mode profile costs: bytes per grid point of a real and a complex
// profile (the six field arrays and the permittivity in single precision,
// plus the fixed header), and the time to swap a profile out and back in.
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

// Measures how much the heap grows when eight profiles are given the same grid, then times sending
// them all out to the swap directory and loading them back, for real and complex values at each
// grid size. The heap figure is the sum of two glibc counters, because large blocks are mapped
// separately and do not appear among the ordinary ones. The swap directory is set before any
// profile exists, and library errors are read from zrerr at the end, where they decide the exit
// code.
size_t heapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/profilebenchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    wgSetVMPSwapDir((std::string(tmpl) + "/swap").c_str());
    std::printf("mode profile memory and swapping\n");
    for (bool complex : {false, true}) {
        for (int n : benchcase::Sizes({63, 255})) {
            wgProfileGrid g;
            g.nx = g.ny = n;
            g.xmax = g.ymax = 1;
            // A grid of n intervals has n + 1 points each way, so n = 63 gives 64 x 64 = 4096
            // points.
            const double points = double(n + 1) * (n + 1);
            const size_t before = heapInUse();
            std::vector<wgVMProfile*> ps;
            for (int k = 0; k < 8; ++k) {
                ps.push_back(new wgVMProfile);
                ps.back()->SetGrid(g, complex);
            }
            const double perProfile = double(heapInUse() - before) / ps.size();
            // Seven single-precision arrays take 7 x 4 = 28 bytes per point, and twice that when
            // the values are complex.
            std::printf("%-8s profile %4d x %-4d %10.2f bytes/point (field values alone %d)   header %zu bytes\n",
                        complex ? "complex" : "real", n + 1, n + 1, perProfile / points, complex ? 56 : 28,
                        sizeof(wgVMProfile));
            const auto t0 = std::chrono::steady_clock::now();
            for (wgVMProfile* p : ps) p->SendToCache();
            const auto t1 = std::chrono::steady_clock::now();
            for (wgVMProfile* p : ps) p->LoadFromCache();
            const auto t2 = std::chrono::steady_clock::now();
            const double mb = ps[0]->MemSize() * ps.size();
            std::printf("%-8s swap out %8.1f MB/s   swap in %8.1f MB/s\n", "",
                        mb / std::chrono::duration<double>(t1 - t0).count(),
                        mb / std::chrono::duration<double>(t2 - t1).count());
            for (wgVMProfile* p : ps) delete p;
        }
    }
    if (zrerr()) std::printf("error: %s\n", zrerr().chars());
    const std::string cmd = std::string("rm -rf '") + tmpl + "'";
    return std::system(cmd.c_str()) == 0 && !zrerr() ? 0 : 1;
}
