// Fields inside a device: the device of prop_cascade_bench (100 waveguide
// sections of 50 modes on one guide, 99 joints with dense random records)
// under a section node.  Prints the time of the sampled field data
// (nSamples 1000) beside the device's own cascade made directly, with the
// number of GetTR1/GetTR2 calls; the time of an XY profile of 200 x 200
// points once the mode profiles exist; and that of the amplitudes of a
// second profile at the same z.
// Targets: records <= 3 x the cascade; profile <= 0.1 s; second amplitudes
// < 1 ms.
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
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/project/zrprojnode.h"

#include "propbench_device.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

using namespace propbench;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The section node as far as the field code sees one.
class BenchNode : public propbench::DeviceContext {
public:
    static inline zrClassInfo cinfo{"BenchNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    BenchNode()
    {
        onDemand.SetDeviceNode(this);
        sampled.SetDeviceNode(this);
    }
    SVfieldData onDemand{-1}, sampled{1000};
};

}  // namespace

int main(int, char** argv)
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    solverbench::StartAsProgram(argv);
    const int modes = benchcase::Pick(50, 4), sections = benchcase::Pick(100, 4);
    std::mt19937 rng(7);
    zrRefPtr<RWGuide> guide = Guide();
    zrRefPtr<SVcomponent> dev(new SVcomponent);
    std::vector<SVWGsection*> secs = BuildDevice(*dev, guide.get(), sections, modes, rng);
    BenchNode* node = new BenchNode;
    node->element = dev.get();
    // Light in every mode from the left, the first from the right.
    node->lhs.inputType = SV_INPUT_VECTOR;
    node->lhs.vec.alloc(modes);
    for (int i = 1; i <= modes; ++i) node->lhs.vec[i] = Cx(1.0 / i, 0.5 / i);
    node->rhs.cpt = 1;
    dev->GetEvaluator()->Update(nullptr);
    if (zrerr()) {
        std::printf("error: %s\n", zrerr().chars());
        return 1;
    }
    std::printf("device of %d sections and %d joints, %d modes, length %.2f um\n", sections, sections - 1,
                dev->smat.nLeft(), dev->GetLength());

    // The device's own cascade, made directly.
    setFPUcontrol();
    const int n = dev->nElts();
    std::vector<wgTRmatrix> partial(static_cast<size_t>(n));
    double cascade = 1e30;
    for (int rep = 0; rep < benchcase::Reps(3); ++rep) {
        auto t0 = Clock::now();
        CombineTR(partial[1], dev->Elt(1)->smat, dev->Elt(2)->smat);
        for (int k = 3; k <= n; ++k) CombineTR(partial[size_t(k - 1)], partial[size_t(k - 2)], dev->Elt(k)->smat);
        cascade = std::min(cascade, Seconds(t0, Clock::now()));
    }

    // Sampled field data: a changed sample count makes every record anew.
    double records = 1e30;
    long long fetches = 0;
    for (int rep = 0; rep < benchcase::Reps(3); ++rep) {
        node->sampled.nSamples = benchcase::Pick(1000, 20) + rep;
        node->sampled.trFetches = 0;
        auto t0 = Clock::now();
        node->sampled.coeffData.Update(nullptr);
        records = std::min(records, Seconds(t0, Clock::now()));
        fetches = node->sampled.trFetches;
        if (zrerr()) {
            std::printf("error: %s\n", zrerr().chars());
            return 1;
        }
    }
    std::printf("sampled field data (nSamples 1000): %d records in %.4f s, %lld GetTR1/GetTR2 calls; cascade %.4f s; "
                "ratio %.2f (target <= 3)\n",
                node->sampled.size(), records, fetches, cascade, records / cascade);

    // An XY profile of 200 x 200 points in section 50 once its modes'
    // profiles exist.
    const int mid = sections / 2 - 1;
    SVWGsection* s = secs[size_t(mid)];
    double zs = 0;
    for (int i = 1; i < 2 * mid + 1; ++i) zs += dev->Elt(i)->GetLength();
    SVfieldDataElt* r = node->onDemand.getDataEltFromZ(zs + 0.5);
    if (!r || zrerr()) {
        std::printf("error: %s\n", zrerr() ? zrerr().chars() : "no record");
        return 1;
    }
    wgEVlistImpl* l = s->getLhsEVlist();
    l->profiles.Update(nullptr);
    wgProfileGrid g = l->getActiveEV(1)->profile.Profile()->grid;
    g.nx = g.ny = benchcase::Pick(200, 20);
    wgVMProfile xy;
    Vector<Cx> F, B;
    double profile = 1e30;
    for (int rep = 0; rep < benchcase::Reps(3); ++rep) {
        auto t0 = Clock::now();
        buildXYprofile(xy, g, F, B, l, s->GetLength(), r->fwdCoeffs, r->bwdCoeffs, SV_FIELD_TOTAL, r->zLocal);
        profile = std::min(profile, Seconds(t0, Clock::now()));
    }
    if (zrerr()) {
        std::printf("error: %s\n", zrerr().chars());
        return 1;
    }
    // The amplitudes of a second profile at the same z.
    double second = 1e30;
    for (int rep = 0; rep < benchcase::Reps(20); ++rep) {
        auto t0 = Clock::now();
        SVfieldDataElt* q = node->onDemand.getDataEltFromZ(zs + 0.5);
        buildXYprofile(xy, g, F, B, l, s->GetLength(), q->fwdCoeffs, q->bwdCoeffs, SV_FIELD_AMPLITUDES, q->zLocal);
        second = std::min(second, Seconds(t0, Clock::now()));
    }
    std::printf("XY profile 200 x 200 of %d modes: %.4f s (target <= 0.1 s); second at the same z, amplitudes: "
                "%.3f ms (target < 1 ms)\n",
                l->nActiveEVs(), profile, second * 1e3);
    return 0;
}
