// Device cascade: 100 waveguide sections of 50 modes on one guide (the
// modes solved once and shared) and 99 joints with dense random records.
// After one evaluation one section's length changes; prints the
// re-evaluation's time beside the same 198 cascades made directly, the time
// of an update with nothing changed, and the rate of the dense 50-mode
// product inside every cascade beside zgemm.
// Targets: re-evaluation <= 1.15 x the direct cascades; kernel >= 60 % of
// zgemm; an unchanged update < 1 ms.
#include <cblas.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"

#include "propbench_device.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

using namespace propbench;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main(int, char** argv)
{
    // Freed record storage stays with the process: otherwise the direct
    // cascades pay the kernel's fresh pages on every round and the
    // comparison measures the allocator.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    solverbench::StartAsProgram(argv);
    const int modes = benchcase::Pick(50, 4), sections = benchcase::Pick(100, 4);
    std::mt19937 rng(7);
    zrRefPtr<RWGuide> guide = Guide();
    zrRefPtr<SVcomponent> dev(new SVcomponent);
    std::vector<SVWGsection*> secs = BuildDevice(*dev, guide.get(), sections, modes, rng);
    auto t0 = Clock::now();
    dev->GetEvaluator()->Update(nullptr);
    const double first = Seconds(t0, Clock::now());
    if (zrerr()) {
        std::printf("error: %s\n", zrerr().chars());
        return 1;
    }
    std::printf("device of %d sections and %d joints, %d modes: first evaluation %.3f s (modes solved once: %s)\n",
                sections, sections - 1, dev->smat.nLeft(), first,
                secs[1]->GetEVlistSource() == secs[0] ? "yes" : "no");

    // One length changes: one section's record and the whole cascade.
    double reeval = 1e30;
    for (int rep = 0; rep < benchcase::Reps(5); ++rep) {
        secs[size_t(sections / 2)]->length = 2.0 + 0.1 * rep;
        t0 = Clock::now();
        dev->GetEvaluator()->Update(nullptr);
        reeval = std::min(reeval, Seconds(t0, Clock::now()));
    }
    // Nothing changed.
    double unchanged = 1e30;
    for (int rep = 0; rep < benchcase::Reps(5); ++rep) {
        t0 = Clock::now();
        dev->GetEvaluator()->Update(nullptr);
        unchanged = std::min(unchanged, Seconds(t0, Clock::now()));
    }
    // The same cascades made directly, under the floating-point settings
    // that every evaluation runs with (evanescent modes give propagation
    // factors whose products underflow).
    setFPUcontrol();
    double direct = 1e30;
    const int n = dev->nElts();
    // The partial records are kept from one round to the next, as the
    // device keeps its own.
    std::vector<wgTRmatrix> partial(static_cast<size_t>(n));
    for (int rep = 0; rep < benchcase::Reps(5); ++rep) {
        t0 = Clock::now();
        CombineTR(partial[1], dev->Elt(1)->smat, dev->Elt(2)->smat);
        for (int k = 3; k <= n; ++k) CombineTR(partial[size_t(k - 1)], partial[size_t(k - 2)], dev->Elt(k)->smat);
        direct = std::min(direct, Seconds(t0, Clock::now()));
    }
    if (zrerr()) {
        std::printf("error: %s\n", zrerr().chars());
        return 1;
    }
    std::printf("re-evaluation after a length change: %.4f s; %d CombineTR made directly: %.4f s; ratio %.3f "
                "(target <= 1.15)\n",
                reeval, n - 1, direct, reeval / direct);
    std::printf("update with nothing changed: %.3f ms (target < 1 ms)\n", unchanged * 1e3);

    // The dense product of the cascades against zgemm itself.
    Matrix<Cx> a(modes, modes), b(modes, modes), c;
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 1; i <= modes; ++i)
        for (int j = 1; j <= modes; ++j) {
            a(i, j) = Cx(u(rng), u(rng));
            b(i, j) = Cx(u(rng), u(rng));
        }
    const int reps = benchcase::Pick(2000, 1);
    double kernel = 1e30, gemm = 1e30;
    std::vector<Cx> A(size_t(modes * modes)), B(A.size()), C(A.size());
    for (int i = 0; i < modes * modes; ++i) {
        A[size_t(i)] = Cx(u(rng), u(rng));
        B[size_t(i)] = Cx(u(rng), u(rng));
    }
    const Cx one(1), zero(0);
    for (int round = 0; round < benchcase::Reps(3); ++round) {
        t0 = Clock::now();
        for (int r = 0; r < reps; ++r) c = a * b;
        kernel = std::min(kernel, Seconds(t0, Clock::now()) / reps);
        t0 = Clock::now();
        for (int r = 0; r < reps; ++r)
            cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, modes, modes, modes, &one, A.data(), modes,
                        B.data(), modes, &zero, C.data(), modes);
        gemm = std::min(gemm, Seconds(t0, Clock::now()) / reps);
    }
    const double flops = 8.0 * modes * modes * modes;
    std::printf("dense %d-mode product: %.2f GFLOP/s; zgemm %.2f GFLOP/s; %.0f %% of zgemm (target >= 60 %%)\n",
                modes, flops / kernel * 1e-9, flops / gemm * 1e-9, 100 * gemm / kernel);
    return 0;
}
