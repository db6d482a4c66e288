// Periodic composition: n units of a dense 50-mode cell and joint composed
// by squaring, against the same n units chained one cascade at a time.
// Prints, for n = 10, 100, 1000 and 10^4, the cascades made and the time;
// for n up to 1000 also the chain's time and the speed-up.  Targets: at most
// 2 ceil(log2 n) cascades, and n = 1000 at least 40 times faster than the
// chain.
//
// Then the periodic section itself, dense 50-mode cell and joint, nperiod
// 1000: the first evaluation of a new section, an evaluation after a change
// and the mean partial records (GetTR1, GetTR2) at 100 random interfaces,
// all in units of one direct cascade (CombineTR, timed again before each
// section).  Targets: at most 25 and at most 4 for GetTR1 (the powers are
// reused from the section's cache; the queries that need them first
// compose them).  All times are the thread's processor time; each new
// section is evaluated after the heap gave its free pages back, so that its
// new records are fresh memory (the first section on the thread also finds
// the kept work records new), and an evaluation after a change reuses the
// heap's.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "tessolan/propagation/svcompose.h"
#include "tessolan/propagation/svperiodic.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Pages this thread has touched for the first time so far.
long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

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
    const int modes = benchcase::Pick(50, 4);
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
    for (int n : benchcase::Sizes({10, 100, 1000, 10000})) {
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

    // The periodic section.  Each of several new sections is evaluated
    // first after the heap has given its free pages back to the system, so
    // that every first evaluation writes into memory the process does not
    // hold (the worst case: on this kind of machine a fresh page costs about
    // 10 us); the median and the range over the sections are printed.
    {
        // One direct cascade, timed again before each section (the load on
        // this machine changes within a run).
        auto timeOne = [&]() {
            const int reps = benchcase::Reps(10);
            wgTRmatrix r;
            std::vector<double> t;
            for (int b = 0; b < benchcase::Reps(3); ++b) {
                const auto c0 = Clock::now();
                for (int k = 0; k < reps; ++k) CombineTR(r, cell, joint);
                t.push_back(Seconds(c0, Clock::now()) / reps);
            }
            return Median(t);
        };
        // The same into a new record each time (fresh memory).
        const int reps = benchcase::Reps(50);
        std::vector<wgTRmatrix> fresh(reps);
        const auto f0 = Clock::now();
        for (int k = 0; k < reps; ++k) CombineTR(fresh[size_t(k)], cell, joint);
        const double oneFresh = Seconds(f0, Clock::now()) / reps;
        std::vector<double> ones;

        const int sections = benchcase::Reps(9), queries = benchcase::Pick(100, 2);
        std::vector<zrRefPtr<SVperiodic>> kept;
        std::vector<double> evals, faults, agains, perQuery, composed, perQuery2;
        int64_t used = 0;
        for (int s = 0; s < sections; ++s) {
            zrRefPtr<SVperiodic> p(new SVperiodic);
            BenchCell* c = new BenchCell;
            BenchJoint* j = new BenchJoint;
            c->smat = cell;
            j->smat = joint;
            p->setPelt(c);
            p->setPelt(j);
            p->nperiod = benchcase::Pick(1000, 10);
            const double one = timeOne();
            ones.push_back(one);
            malloc_trim(0);
            const int64_t before = ComposePeriodicTRCombinations();
            const long pages0 = MinorFaults();
            const auto t0 = Clock::now();
            p->GetEvaluator()->Update(nullptr);
            evals.push_back(Seconds(t0, Clock::now()) / one);
            faults.push_back(double(MinorFaults() - pages0));
            if (zrerr()) {
                std::printf("error: %s\n", zrerr().chars());
                return 1;
            }
            used = ComposePeriodicTRCombinations() - before + 1;  // and the last cascade with the cell
            // Evaluated again after a change (as in a sweep): the storage
            // comes back from the heap.
            p->nperiod = benchcase::Pick(999, 9);
            p->GetEvaluator()->Update(nullptr);
            p->nperiod = benchcase::Pick(1000, 10);
            const auto e0 = Clock::now();
            p->GetEvaluator()->Update(nullptr);
            agains.push_back(Seconds(e0, Clock::now()) / one);
            // Partial records at random interfaces; the section's powers are
            // composed by the first queries that need them.
            std::uniform_int_distribution<int> pick(2, p->CountElts());
            const int64_t qBefore = ComposePeriodicTRCombinations();
            const auto q0 = Clock::now();
            for (int k = 0; k < queries; ++k) {
                wgTRmatrix out;
                p->GetTR1(out, pick(rng));
            }
            perQuery.push_back(Seconds(q0, Clock::now()) / queries / one);
            composed.push_back(double(ComposePeriodicTRCombinations() - qBefore) / queries);
            // The records after the same kind of interfaces.
            const auto q2 = Clock::now();
            for (int k = 0; k < queries; ++k) {
                wgTRmatrix out;
                p->GetTR2(out, pick(rng));
            }
            perQuery2.push_back(Seconds(q2, Clock::now()) / queries / one);
            if (zrerr()) {
                std::printf("error: %s\n", zrerr().chars());
                return 1;
            }
            kept.push_back(p);
        }
        std::printf(
            "periodic section, nperiod 1000 (processor time; median [range] of %d new sections): one cascade "
            "%.5f s (into a new record %.5f s)\n",
            sections, Median(ones), oneFresh);
        std::printf(
            "  evaluation %.1f [%.1f-%.1f] cascades (%lld made, %.0f fresh pages; target <= 25); the first on "
            "the thread %.1f (%.0f fresh pages)\n",
            Median(evals), Min(evals), Max(evals), (long long)used, Median(faults), evals[0], faults[0]);
        std::printf("  again after a change %.1f [%.1f-%.1f] cascades\n", Median(agains), Min(agains), Max(agains));
        std::printf(
            "  GetTR1 mean at %d random interfaces %.2f [%.2f-%.2f] cascades (target <= 4); %.2f composed per "
            "query, the section's powers included, plus at most 1 direct\n",
            queries, Median(perQuery), Min(perQuery), Max(perQuery), Median(composed));
        std::printf("  GetTR2 mean at %d random interfaces %.2f [%.2f-%.2f] cascades (up to 2 direct)\n", queries,
                    Median(perQuery2), Min(perQuery2), Max(perQuery2));
    }
    return 0;
}
