// The device node's z-field and power on the device of prop_cascade_bench
// (100 waveguide sections of 50 modes on one guide, 99 joints with dense
// random records), mode profiles on a 200 x 200 grid.  Prints the time of
// calczfield with nzStep 10^4 beside the same 10^4 element calls made
// directly (with the node's count of element calls), and the time of
// calctotpower after the first run.
// Targets: z sweep <= 1.2 x the direct calls, one call per column;
// calctotpower <= 0.1 s after the first run.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/shell/tsengines.h"
#include "zrcore/base/zrerror.h"

#include "propbench_device.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

using namespace propbench;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

bool Failed(const char* what)
{
    if (!zrerr()) return false;
    std::printf("error in %s: %s\n", what, zrerr().chars());
    return true;
}

}  // namespace

int main(int, char** argv)
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    solverbench::StartAsProgram(argv);
    const int modes = benchcase::Pick(50, 4), sections = benchcase::Pick(100, 3), nz = benchcase::Pick(10000, 50);
    std::mt19937 rng(7);
    zrRefPtr<RWGuide> guide = Guide();
    SVDeviceNode* node = new SVDeviceNode;
    node->lambda = 1.55;
    SVcomponent& dev = *node->Component();
    std::vector<SVWGsection*> secs = BuildDevice(dev, guide.get(), sections, modes, rng);
    for (SVWGsection* s : secs) {
        s->settings.mlp.nx = benchcase::Pick(200, 40);
        s->settings.mlp.ny = benchcase::Pick(200, 40);
    }
    node->lhsInput.inputType = SV_INPUT_VECTOR;
    node->lhsInput.vec.alloc(modes);
    for (int i = 1; i <= modes; ++i) node->lhsInput.vec[i] = Cx(1.0 / i, 0.5 / i);
    node->rhsInput.cpt = 1;

    auto t0 = Clock::now();
    node->Run("");
    const double run = Seconds(t0, Clock::now());
    if (Failed("run")) return 1;
    const double L = dev.GetLength();
    std::printf("device of %d sections and %d joints, %d modes, length %.2f um; run %.2f s\n", sections, sections - 1,
                dev.smat.nLeft(), L, run);

    // The sweep, first once to build the sampled records, then timed.
    node->CalcZField(nz, 0, L, 0, 0, 0);
    if (Failed("first z sweep")) return 1;

    // The same element calls made directly, their entries and local
    // positions found beforehand.
    SVfieldData& data = node->zFieldData;
    struct Call {
        SVfieldDataElt* e;
        double local;
    };
    std::vector<Call> plan;
    const double top = L * 0.999999999999, step = top / (nz - 1);
    int entry = 1;
    double acc = 0;
    for (int i = 1; i <= nz; ++i) {
        const double z = (i - 1) * step;
        while (entry < data.size() && z - acc > data[entry].elt->GetLength()) {
            acc += data[entry].elt->GetLength();
            ++entry;
        }
        if (data[entry].elt->IsKindOf(SVsection::getStaticClassInfo())) plan.push_back({&data[entry], z - acc});
    }
    Array2d<Cx> t, f, b;
    // Sweep and direct calls alternate, so that a change of the machine's
    // load falls on both alike; the best of five each.
    double sweep = 1e30, direct = 1e30;
    for (int rep = 0; rep < benchcase::Reps(5); ++rep) {
        t0 = Clock::now();
        node->CalcZField(nz, 0, L, 0, 0, 0);
        sweep = std::min(sweep, Seconds(t0, Clock::now()));
        if (Failed("z sweep")) return 1;
        t0 = Clock::now();
        for (const Call& c : plan)
            c.e->elt->getZsequence(t, f, b, c.e->fwdCoeffs, c.e->bwdCoeffs, c.local, 1, 0, 0, step);
        direct = std::min(direct, Seconds(t0, Clock::now()));
    }
    const long long calls = node->zFieldCalls;
    std::printf("calczfield nzStep %d: %.4f s, %lld element calls; the %zu calls made directly %.4f s; ratio %.2f "
                "(target <= 1.2)\n",
                nz, sweep, calls, plan.size(), direct, sweep / direct);

    // Total power: the first call builds the end profiles, later ones reuse
    // the mode profiles.
    t0 = Clock::now();
    double p = node->CalcPower(1) + node->CalcPower(2);
    const double first = Seconds(t0, Clock::now());
    if (Failed("first calctotpower")) return 1;
    double again = 1e30;
    for (int rep = 0; rep < benchcase::Reps(3); ++rep) {
        t0 = Clock::now();
        p = node->CalcPower(1) + node->CalcPower(2);
        again = std::min(again, Seconds(t0, Clock::now()));
    }
    if (Failed("calctotpower")) return 1;
    std::printf("calctotpower at %d x %d: first %.4f s, after that %.4f s (target <= 0.1 s); power %.6g\n",
                node->fieldProfile.grid.nx, node->fieldProfile.grid.ny, first, again, p);
    delete node;
    return 0;
}
