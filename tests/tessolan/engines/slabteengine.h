// A fake real engine for the engine-framework tests: the TE modes of a
// symmetric dielectric slab, with the dispersion relation solved
// independently for the expected values.
#ifndef TESTS_TESSOLAN_ENGINES_SLABTEENGINE_H
#define TESTS_TESSOLAN_ENGINES_SLABTEENGINE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"

// A symmetric dielectric slab: core index n1, thickness d, cladding n2.
struct Slab {
    double n1, n2, d;
};

// The TE modes of the slab from their even and odd dispersion relations,
// u tan u = w and -u cot u = w with u² + w² = V², V = k0 d/2 sqrt(n1²-n2²),
// solved by bisection on each branch.  Returns n_eff² in descending order.
inline std::vector<double> AnalyticTE(const Slab& s, double lambda)
{
    const double k0 = 2 * M_PI / lambda;
    const double V = k0 * s.d / 2 * std::sqrt(s.n1 * s.n1 - s.n2 * s.n2);
    std::vector<double> out;
    for (int m = 0; m * M_PI / 2 < V; ++m) {
        const bool even = m % 2 == 0;
        auto f = [&](double u) {
            const double w = std::sqrt(std::max(V * V - u * u, 0.0));
            return even ? u * std::tan(u) - w : -u / std::tan(u) - w;
        };
        double lo = m * M_PI / 2 + 1e-12, hi = std::min((m + 1) * M_PI / 2 - 1e-12, V);
        if (f(lo) > 0 || f(hi) < 0) continue;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (f(mid) > 0 ? hi : lo) = mid;
        }
        const double u = 0.5 * (lo + hi);
        const double kappa = 2 * u / s.d;
        out.push_back(s.n1 * s.n1 - kappa * kappa / (k0 * k0));
    }
    return out;
}

// A real engine whose characteristic function is the transverse-resonance
// condition of the symmetric slab for TE fields,
//   W(β²) = (κ² − γ²) sin κd − 2κγ cos κd,  κ² = k0²n1² − β², γ² = β² − k0²n2²,
// held as the 1×1 matrix W, so that the base's determinant path gives EvalW.
class SlabTEEngine : public wgRCalcEngine {
public:
    explicit SlabTEEngine(const Slab& s, WGuide* guide = nullptr) : wgRCalcEngine(guide), slab(s) {}

    void SetCalcParms(const wgSolverParms& svp, Materbase* db) override
    {
        wgRCalcEngine::SetCalcParms(svp, db);
        k0 = 2 * M_PI / origsvp.lambda.GetValue();
        betaSqMax = k0 * k0 * slab.n1 * slab.n1;
        ++parmsCalls;
    }
    void OnEvaluate() override
    {
        wgRCalcEngine::OnEvaluate();
        ++evaluations;
    }
    void BuildW(double beta2) override
    {
        const double kc2 = k0 * k0 * slab.n1 * slab.n1 - beta2;
        const double g2 = beta2 - k0 * k0 * slab.n2 * slab.n2;
        if (kc2 <= 0 || g2 <= 0) {
            wReady = false;
            return;
        }
        if (n != 1) {
            n = 1;
            AllocWork();
        }
        const double kc = std::sqrt(kc2), g = std::sqrt(g2);
        work[1][1] = (kc2 - g2) * std::sin(kc * slab.d) - 2 * kc * g * std::cos(kc * slab.d);
        wReady = true;
    }
    // Scans the guided range of n_eff² from the top, refines each sign
    // change of W and reports the mode; the sink decides when to stop.
    void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode, wgBasisSetContext* ctx) override
    {
        ++searches;
        zp.GetEvRange(searchHi, searchLo);
        const double l = origsvp.lambda.GetValue();
        const double top = wgEvalFromBeta2(betaSqMax, l);
        const double bottom = wgEvalFromBeta2(k0 * k0 * slab.n2 * slab.n2, l);
        const int steps = 2000;
        const double h = (top - bottom) / steps;
        double xPrev = top - 1e-9 * std::fabs(top);
        double wPrev = EvalW(xPrev).ToDouble();
        for (int i = 1; i <= steps && zrerr() == 0; ++i) {
            const double x = top - i * h + (i == steps ? 1e-9 * std::fabs(bottom) : 0.0);
            const double w = EvalW(x).ToDouble();
            if (wPrev * w < 0 && x <= searchHi && xPrev >= searchLo) {
                const double guess = xPrev - wPrev * (x - xPrev) / (w - wPrev);
                wgEval m = wgRefineModeBrent(x, guess, xPrev, *this);
                if (m.solverParms.solvid == 0) return;
                CheckEval(m);
                if (progress) {
                    ZidodProgress p;
                    p.phase = 2;
                    progress(p);
                }
                if (!perMode(m, 0, ctx)) return;
            }
            xPrev = x;
            wPrev = w;
        }
    }
    // Polishes a mode from a nearby guess.
    wgEval FindRoot(const wgEval& start, int innerLimit, int flags) override
    {
        (void)innerLimit;
        (void)flags;
        ++roots;
        if (start.engineIntsA.alloced() && start.engineIntsA[1] == failOrder)
            return wgEval(true);  // this mode cannot be polished
        const double x = start.reval();
        const double d = 1e-3 * std::fabs(x);
        return wgRefineModeBrent(x - d, x, x + d, *this);
    }
    // The mode order, counted by the half-waves across the core.
    void StoreInEval(wgEval& mode) override
    {
        const double kc2 = k0 * k0 * slab.n1 * slab.n1 - mode.rawReal();
        mode.engineIntsA.alloc(1, 1);
        mode.engineIntsA[1] = int(std::floor(std::sqrt(std::max(kc2, 0.0)) * slab.d / M_PI));
        ++stored;
    }
    void CheckEval(wgEval& mode) override
    {
        wgRCalcEngine::CheckEval(mode);
        ++checks;
    }
    int AreEqual(const wgEval& a, const wgEval& b) override
    {
        if (!a.engineIntsA.alloced() || !b.engineIntsA.alloced()) return -1;
        return a.engineIntsA[1] == b.engineIntsA[1] ? 1 : 0;
    }

    Slab slab;
    int parmsCalls = 0, evaluations = 0, stored = 0, checks = 0, searches = 0, roots = 0;
    double searchHi = 0, searchLo = 0;
    int failOrder = -1;  // FindRoot gives up on the mode of this order  // squared user units of the last search
};

#endif
