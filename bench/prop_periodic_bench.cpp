// Periodic composition: n units of a dense 50-mode cell and joint composed
// by squaring, against the same n units chained one cascade at a time.
// Prints, for n = 10, 100, 1000 and 10^4, the cascades made and the time;
// for n up to 1000 also the chain's time and the speed-up.  Targets: at most
// 2 ceil(log2 n) cascades, and n = 1000 at least 40 times faster than the
// chain.
//
// Then the periodic section itself, dense 50-mode cell and joint, nperiod
// 1000: its evaluation time and the mean partial record (GetTR1) at 100
// random interfaces, both in units of one cascade.  Targets: at most 25 and
// at most 4 (the powers are reused from the section's cache).  All times
// are the thread's processor time; the first evaluation of a section
// writes its cache into fresh memory, an evaluation after a change reuses
// the heap's.
#include <time.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "tessolan/propagation/svcompose.h"
#include "tessolan/propagation/svperiodic.h"
#include "zrcore/base/zrerror.h"

namespace {

// Processor time of this thread: the machine is shared and loaded, and the
// figures that matter are ratios of one kind of work to another.
struct Clock {
    using time_point = double;
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    }
};
using Cx = std::complex<double>;

wgTRmatrix RandomRecord(int n, std::mt19937& rng)
{
    // Near-unitary transmissions and weak reflections keep a long chain
    // finite, as in a real grating.
    std::uniform_real_distribution<double> u(-1, 1);
    wgTRmatrix s;
    s.SetIdentity(n, n);
    const double scale = 0.2 / n;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            s.lr(i, j) =
                (i == j ? Cx(std::cos(0.1 * i), std::sin(0.1 * i)) * 0.98 : Cx(0)) + scale * Cx(u(rng), u(rng));
            s.rl(i, j) = s.lr(i, j);
            s.ll(i, j) = scale * Cx(u(rng), u(rng));
            s.rr(i, j) = scale * Cx(u(rng), u(rng));
        }
    return s;
}

double Seconds(double a, double b) { return b - a; }

// Parts whose records are set by the bench and kept by their evaluators.
class Keep : public Updatable {
protected:
    void OnDeclareChildren(DepTreeEvent& event) override
    {
        if (CheckSum* c = getEvtCsum(event)) c->Append(0);
    }
};

class BenchCell : public SVsection {
public:
    void GetOffsets(double& x, double& y, double& a3, double& a4, double) override { x = y = a3 = a4 = 0; }
    double GetLength() override { return 1; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    bool ReadTB(TextBlock&) override { return false; }
    bool WriteTB(TextBlock&, zrProjectNode*) override { return false; }
    Updatable* GetEvaluator() override { return &keep; }
    zrRefPtr<WGuide> GetWG(double) override { return zrRefPtr<WGuide>(); }
    wgEVlistImpl* getLhsEVlist() override { return nullptr; }
    wgEVlistImpl* getRhsEVlist() override { return nullptr; }
    wgZidodParms* getLhsMLP() override { return nullptr; }
    wgZidodParms* getRhsMLP() override { return nullptr; }
    const wgSolverParms* getLhsSVP() override { return nullptr; }
    const wgSolverParms* getRhsSVP() override { return nullptr; }
    RTregionList* getLhsRTregList() override { return nullptr; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override { w = h = 0; }
    void getRhsSize(double& w, double& h) override { w = h = 0; }
    Keep keep;
};

class BenchJoint : public SVjoint {
public:
    void GetOffsets(double& x, double& y, double& a3, double& a4, double) override { x = y = a3 = a4 = 0; }
    double GetLength() override { return 0; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    bool ReadTB(TextBlock&) override { return false; }
    bool WriteTB(TextBlock&, zrProjectNode*) override { return false; }
    Updatable* GetEvaluator() override { return &keep; }
    Keep keep;
};

}  // namespace

int main()
{
    const int modes = 50;
    std::mt19937 rng(1);
    const wgTRmatrix cell = RandomRecord(modes, rng), joint = RandomRecord(modes, rng);
    {
        // Warm up the library's threads and buffers before anything is timed.
        std::vector<TRmatrixCpt> warm;
        wgTRmatrix out;
        ComposePeriodicTR(out, cell, joint, 64, warm);
    }
    std::printf("periodic composition, %d modes\n", modes);
    std::printf("%8s %12s %8s %12s %12s %10s\n", "n", "cascades", "bound", "compose s", "chain s", "speed-up");
    for (int n : {10, 100, 1000, 10000}) {
        std::vector<TRmatrixCpt> cache;
        wgTRmatrix out;
        const int64_t before = ComposePeriodicTRCombinations();
        const auto t0 = Clock::now();
        ComposePeriodicTR(out, cell, joint, n, cache);
        const auto t1 = Clock::now();
        if (zrerr()) {
            std::printf("error: %s\n", zrerr().chars());
            return 1;
        }
        const int64_t used = ComposePeriodicTRCombinations() - before;
        const int bound = 2 * int(std::ceil(std::log2(double(n))));
        double chain = 0;
        if (n <= 1000) {
            wgTRmatrix acc, next;
            const auto c0 = Clock::now();
            CombineTR(acc, cell, joint);
            for (int k = 2; k <= n; ++k) {
                CombineTR(next, acc, cell);
                CombineTR(acc, next, joint);
            }
            chain = Seconds(c0, Clock::now());
        }
        const double t = Seconds(t0, t1);
        if (chain > 0)
            std::printf("%8d %12lld %8d %12.4f %12.4f %10.1f\n", n, (long long)used, bound, t, chain, chain / t);
        else
            std::printf("%8d %12lld %8d %12.4f %12s %10s\n", n, (long long)used, bound, t, "-", "-");
    }

    // The periodic section.
    {
        const int reps = 50;
        wgTRmatrix r;
        const auto c0 = Clock::now();
        for (int k = 0; k < reps; ++k) CombineTR(r, cell, joint);
        const double one = Seconds(c0, Clock::now()) / reps;
        // The same into a new record each time, as a growing cache does
        // (its storage is fresh memory).
        std::vector<wgTRmatrix> fresh(reps);
        const auto f0 = Clock::now();
        for (int k = 0; k < reps; ++k) CombineTR(fresh[size_t(k)], cell, joint);
        const double oneFresh = Seconds(f0, Clock::now()) / reps;
        zrRefPtr<SVperiodic> p(new SVperiodic);
        BenchCell* c = new BenchCell;
        BenchJoint* j = new BenchJoint;
        c->smat = cell;
        j->smat = joint;
        p->setPelt(c);
        p->setPelt(j);
        p->nperiod = 1000;
        const int64_t before = ComposePeriodicTRCombinations();
        const auto t0 = Clock::now();
        p->GetEvaluator()->Update(nullptr);
        const double evalTime = Seconds(t0, Clock::now());
        if (zrerr()) {
            std::printf("error: %s\n", zrerr().chars());
            return 1;
        }
        const int64_t used = ComposePeriodicTRCombinations() - before + 1;
        // Evaluated again after a change (as in a sweep): the cache's
        // storage comes back from the heap.
        p->nperiod = 999;
        p->GetEvaluator()->Update(nullptr);
        p->nperiod = 1000;
        const auto e0 = Clock::now();
        p->GetEvaluator()->Update(nullptr);
        const double evalAgain = Seconds(e0, Clock::now());
        std::uniform_int_distribution<int> pick(2, p->CountElts());
        const int queries = 100;
        const int64_t qBefore = ComposePeriodicTRCombinations();
        const auto q0 = Clock::now();
        for (int k = 0; k < queries; ++k) {
            wgTRmatrix out;
            p->GetTR1(out, pick(rng));
        }
        const double perQuery = Seconds(q0, Clock::now()) / queries;
        const double composed = double(ComposePeriodicTRCombinations() - qBefore) / queries;
        std::printf(
            "periodic section, nperiod 1000 (processor time): one cascade %.5f s (into a new record "
            "%.5f s)\n",
            one, oneFresh);
        std::printf(
            "  evaluation %.4f s = %.1f cascades (%lld made; target <= 25); again after a change %.4f s = "
            "%.1f cascades\n",
            evalTime, evalTime / one, (long long)used, evalAgain, evalAgain / one);
        std::printf(
            "  GetTR1 mean at %d random interfaces %.5f s = %.2f cascades (target <= 4); %.2f composed "
            "per query beyond the cached powers, plus at most 1 direct\n",
            queries, perQuery, perQuery / one, composed);
    }
    return 0;
}
