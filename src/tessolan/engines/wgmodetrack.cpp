#include "tessolan/engines/wgmodetrack.h"

#include <cmath>

#include "tessolan/engines/wgcalcengine.h"
#include "zrcore/base/zrerror.h"

namespace {

constexpr double kSameModeLimit = 0.1;  // on sqrt(|1 - |o|²|)
constexpr double kGrowth = 2.0, kShrink = 0.1, kSmallestStep = 1e-12;
// Steps that alternate between success and failure could creep forward for
// ever; no smooth mode needs more trials than this.
constexpr int kMaxTrials = 1000;

bool Found(const wgEval& m) { return m.solverParms.solvid != 0; }
double Lambda(const wgEval& m) { return m.solverParms.lambda.GetValue(); }

// The start value at wavelength l from the modes accepted so far: the last
// one, the line through the last two, or the parabola through the last three.
double StartValue(const wgEval& current, const wgEval& previous, const wgEval& before, double l)
{
    if (!Found(previous)) return current.reval();
    if (!Found(before)) {
        const double lp = Lambda(previous), lc = Lambda(current);
        return previous.reval() + (current.reval() - previous.reval()) * (l - lp) / (lc - lp);
    }
    const double U = Lambda(current) - Lambda(before), V = Lambda(previous) - Lambda(before);
    const double P = current.reval() - before.reval(), S = previous.reval() - before.reval();
    const double D = (U - V) * V * U;
    const double a = (P * V - S * U) / D, b = (S * U * U - P * V * V) / D;
    const double x = l - Lambda(before);
    return a * x * x + b * x + before.reval();
}

}  // namespace

wgEval wgTrackMode(const wgEval& mode, const wgSolverParms& target, wgCalcEngine& e)
{
    wgEval current(mode), previous, before;
    wgSetCalcEngine(current.profile, &e);
    current.profile.Update();
    if (zrerr() != 0 || !current.profile.Profile()) return wgEval();
    const double lt = target.lambda.GetValue(), l0 = Lambda(mode);
    double J = 1, K = 1;
    for (int n = 0; n < kMaxTrials; ++n) {
        wgEval trial(current);
        wgSolverParms p = trial.solverParms;
        p.lambda = l0 + J * (lt - l0);
        const double s = StartValue(current, previous, before, p.lambda.GetValue());
        trial.SetEval(s, p);
        e.SetCalcParms(trial.solverParms, e.materbase);
        e.SetFromEval(trial, 2);
        bool same = false;
        if (zrerr() == 0) {
            trial = e.FindRoot(trial, wgRootIterLimit, 0);
            if (zrerr() == 0 && Found(trial)) {
                trial.profile.nx = current.profile.nx;
                trial.profile.ny = current.profile.ny;
                wgSetCalcEngine(trial.profile, &e);
                trial.profile.Update();
                if (zrerr() != 0 || !trial.profile.Profile()) return wgEval();
                const cx o = wgProfileOverlap(*trial.profile.Profile(), *current.profile.Profile());
                if (zrerr() != 0) return wgEval();
                same = std::sqrt(std::fabs(1 - std::norm(o))) < kSameModeLimit;
            }
        }
        // After an engine failure (a kill included) no smaller step can
        // succeed with the error pending: the track ends, the error left for
        // the caller.
        if (same) {
            if (J == 1) return trial;
            before = previous;
            previous = current;
            current = trial;
            K *= kGrowth;
            J += K;
            if (J > 1) J = 1;
            continue;
        }
        if (zrerr() != 0) return wgEval();
        J -= K;
        K *= kShrink;
        if (K < kSmallestStep) return wgEval();
        J += K;
    }
    return wgEval();
}
