#include "tessolan/engines/wgscan.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgrootiso.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/engines/wgsvtrack.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/project/zrprojnode.h"

namespace {

using States = Array1d<wgSVDstateR>;
using Mats = Array1d<Matrix<double>>;

bool DebugTrace() { return (wgDebugLevel & 0x80) != 0; }

// The step control heeds only the singular values that could reach zero
// soon: a value that stands, at both of the latest samples, more than
// kStepRelevance times above the scale of its class's smallest values is
// left out.  Such a value's large step errors come from its vectors
// turning where it passes another value of about its own size (or from a
// pole's approach), which decides nothing about a root; its sign changes
// are still examined, and close pairs are what the engine's checks look
// for.  The scale is the kStepScaleRank-th smallest magnitude: the one or
// two values that pass through zero at a (nearly degenerate) root must not
// make every other value look large.
constexpr double kStepRelevance = 10.0;
constexpr int kStepScaleRank = 3;

// A step is tried first on the singular vectors predicted at the new trial
// value (interpolated from the last two states), before a decomposition:
// the four matrices projected on any one set of vectors are four samples
// of a smooth function of x, and their extrapolation error measures how
// smoothly W moves over the step as the decomposition's vectors would.
// The two errors differ by the vectors' directions: a step whose error on
// the predicted vectors exceeds the tolerance this many times is rejected
// without the decomposition it would have paid for, and shortened as if
// its error were that many times less.  (A fifth of a scan's trial values
// are rejected; on the wire and rib examples this catches two fifths of
// them, and rejects one step in 250 that the decomposition would have
// taken.)  A step that passes is decided on the decomposition's vectors as
// before.
constexpr double kPredictedRejection = 3.0;

// The kStepScaleRank-th smallest |s(i)| of a state (its smallest when it
// holds fewer values).
double StepScale(const Vector<double>& s, std::vector<double>& mags)
{
    const int n = s.size();
    if (n <= 0) return 0.0;
    mags.resize(size_t(n));
    for (int i = 1; i <= n; ++i) mags[size_t(i - 1)] = std::fabs(s[i]);
    const size_t k = size_t(std::min(n, kStepScaleRank) - 1);
    std::nth_element(mags.begin(), mags.begin() + long(k), mags.end());
    return mags[k];
}

// The scan's steps are powers of 2^(1/4), the one nearest the step the
// control asks for.  The control reads third differences of singular
// values, whose rounding depends on the linear-algebra kernels: taken as
// asked, a step would carry that rounding into the next trial value, each
// step into the next, until a step is accepted on one processor and
// rejected on another and the scan takes another path (and other work).
// On a grid of steps two processors take the same trial values unless the
// control's request falls within rounding of a grid point.
double GridStep(double step)
{
    if (!(step < 0) || !std::isfinite(step)) return step;
    return -std::exp2(std::round(4 * std::log2(-step)) / 4);
}

Array1d<int> Selection(int ncls, int only)
{
    Array1d<int> sel(1, ncls);
    for (int i = 1; i <= ncls; ++i) sel[i] = only == 0 || i == only ? 1 : 0;
    return sel;
}

void ExtrapolateStates(States& t, const States& a, const States& b, double x, const Array1d<int>& sel)
{
    for (int j = 1; j <= t.get_dim(); ++j) {
        if (!sel[j]) continue;
        t[j].x = x;
        wgSVDExtrapolate(t[j], a[j], b[j]);
        if (zrerr() != 0) return;
    }
}

void UpdateStates(States& st, Vector<double>& change, const Mats& W, double x, const Array1d<int>& sel,
                  wgSVDscratch<double>& sc)
{
    for (int j = 1; j <= st.get_dim(); ++j) {
        if (!sel[j]) continue;
        st[j].x = x;
        wgSVDUpdate(st[j], change, W[j], sc);
        if (zrerr() != 0) return;
    }
}

void ProjectStates(States& st, const Mats& W, double x, const Array1d<int>& sel, wgSVDscratch<double>& sc)
{
    for (int j = 1; j <= st.get_dim(); ++j) {
        if (!sel[j]) continue;
        st[j].x = x;
        wgSVDProject(st[j], W[j], sc, false);
    }
}

// Step error of singular index l: the worse-predicted of the value and,
// when no sample is zero, its reciprocal (smooth towards a pole).
double SingularValueStepError(int l, const Vector<double>& Pu, const Vector<double>& Pv, const Vector<double>& Pw,
                              const Vector<double>& PL, double xu, double xv, double xw, double xL)
{
    const double y1 = Pu[l], y2 = Pv[l], y3 = Pw[l], y4 = PL[l];
    const double r = wgExtrapError(xu, xv, xw, xL, y1, y2, y3, y4);
    if (y1 != 0 && y2 != 0 && y3 != 0 && y4 != 0)
        return std::min(r, wgExtrapError(xu, xv, xw, xL, 1 / y1, 1 / y2, 1 / y3, 1 / y4));
    return r;
}

std::mutex checksMutex;
std::vector<std::pair<const zrClassInfo*, wgScanChecks>>& ChecksTable()
{
    static std::vector<std::pair<const zrClassInfo*, wgScanChecks>> table;
    return table;
}

wgScanChecks ChecksFor(const zrClassInfo* info)
{
    std::lock_guard<std::mutex> lock(checksMutex);
    for (const auto& row : ChecksTable())
        if (row.first == info) return row.second;
    return wgScanChecks();
}

bool Between(double lo, double v, double hi) { return (lo <= v && v <= hi) || (hi <= v && v <= lo); }
bool SignsDiffer(double a, double b) { return (a <= 0 && 0 <= b) || (a >= 0 && 0 >= b); }

}  // namespace

void wgRegisterScanChecks(const zrClassInfo* engineClass, const wgScanChecks& checks)
{
    std::lock_guard<std::mutex> lock(checksMutex);
    for (auto& row : ChecksTable())
        if (row.first == engineClass) {
            row.second = checks;
            return;
        }
    ChecksTable().emplace_back(engineClass, checks);
}

void wgZidodScanReal(wgRCalcEngine& e, const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                     wgBasisSetContext* ctx)
{
    Error& err = zrerr();
    if (err) return;
    const wgSolverParms svp = e.origsvp;
    e.UpdateEngine();
    if (err) return;
    const int C = e.SymmetryFactor(zp);
    if (err) return;
    if (C < 1) {
        CodeError("ZidodScan: no symmetry class", __FILE__, __LINE__);
        return;
    }
    if (wgMsgLevel > 2) lprintf("-----------------\n    begin scan.  \n-----------------\n");
    if (e.guideCopy) {
        double l = 0, r = 0, b = 0, t = 0;
        e.guideCopy->GetPMLPars(l, r, b, t);
        if (l != 0 || r != 0 || b != 0 || t != 0) calcDiagnostics.set("pml's ignored by real solver\n\n");
    }
    // The whole scan is one run level: the indicator turns while it runs.
    zrProjectRunScope run;

    double upper = 0, lower = 0;
    zp.GetEvRange(upper, lower);
    if (lower >= upper) {
        err.set("bad eff-index range in ZIDOD options\n");
        return;
    }
    const wgScanChecks checks = ChecksFor(e.getClassInfo());
    std::vector<wgEval> estimates;
    if (checks.estimate) {
        // Twice the modes asked for, and no more than twice the most a list
        // holds: a count the caller did not bound must not overflow here.
        const int maxN = std::min(zp.maxnmodes.GetValue(), wgMaxModes);
        checks.estimate(e, zp, upper, lower, 2 * (maxN > 0 ? maxN : 10), estimates);
        if (int(err) == ZRERR_CANCEL || int(err) == ZRERR_CODE) return;
        if (err) {
            // A failed estimate only costs the checks it would feed.
            lprintf("%s", err.chars());
            err.reset();
        }
    }
    const double lambda = svp.lambda.GetValue();
    double b = wgEvalFromBeta2(e.betaSqMax, lambda);
    b += (svp.solvid & 0x387) == 4 ? -1e-9 : 1e-6;
    upper = std::min(upper, b);
    if (upper < lower) return;

    const Array1d<int> all = Selection(C, 0);
    // The states and matrices of the latest trial values live in rings that
    // an accepted step turns by one: Su, Sv, Sw, SL and Wu, Wv, Ww, WL name
    // their members in the order of the scan (Su keeps its place; of it
    // only x and s are kept).  Turning the rings instead of copying them
    // moves no matrix.
    States stateRing[4] = {States(1, C), States(1, C), States(1, C), States(1, C)};
    Mats matRing[4] = {Mats(1, C), Mats(1, C), Mats(1, C), Mats(1, C)};
    States* ps[4] = {&stateRing[0], &stateRing[1], &stateRing[2], &stateRing[3]};
    Mats* pm[4] = {&matRing[0], &matRing[1], &matRing[2], &matRing[3]};
    Mats ws(1, C);
    Vector<double> change;
    wgSVDscratch<double> sc;
    const int nx = zp.nx.GetValue(), ny = zp.ny.GetValue();

    ZidodProgress prog;
    Matrix<double> dWshown;
    prog.dW = &dWshown;
    auto startValue = [&](States& S, Mats& W, double x) {
        ModeFinderTrace(0, "trying xval= %.14g\n", x);
        if (!wgBuildClasses(e, W, e.Beta2FromEval(x), all, zp)) return false;
        UpdateStates(S, change, W, x, all, sc);
        if (err) return false;
        prog.states = &S;
        prog.phase = 0;
        return !progress || progress(prog);
    };
    const double x0 = upper;
    if (!startValue(*ps[0], *pm[0], x0)) return;
    *ps[1] = *ps[0];
    if (!startValue(*ps[1], *pm[1], x0 - 1e-8)) return;
    *ps[2] = *ps[1];
    if (!startValue(*ps[2], *pm[2], x0 - 2e-8)) return;
    const int n = (*ps[0])[1].s.size();
    Matrix<double> dW(C, n);
    dWshown.alloc(C, n);
    Vector<double> pu, pv, pw, pl;
    std::vector<double> mags;
    std::vector<int> relevant;

    double X = x0 - 2e-8, step = -1e-8;
    int dots = 0;
    bool rejected = false;
    std::vector<wgEval> prevModes, recordedModes;
    std::vector<wgSVDstateR> foundStates, prevStates;
    e.SetCalcParms(svp, e.materbase);
    if (wgRunStep()) return;

    for (long trial = 0;; ++trial) {
        if (trial >= wgScanMaxTrials) {
            err.set("mode scan stopped after %ld trial values\n", trial);
            return;
        }
        States &Su = *ps[0], &Sv = *ps[1], &Sw = *ps[2], &SL = *ps[3];
        Mats &Wu = *pm[0], &Wv = *pm[1], &Ww = *pm[2], &WL = *pm[3];
        prog.states = &SL;
        // The last step lands on the lower limit, so that the roots between
        // the last accepted value and the limit are examined too.
        if (X <= lower) break;
        double xval = X + step;
        if (xval < lower) xval = lower;
        if (DebugTrace()) {
            ModeFinderTrace(0, "trying xval= %.14g ; step=%.14g\n", xval, step);
        } else if (dots < 101) {
            if (wgMsgLevel > 2) lprintf(".");
            ++dots;
        } else {
            if (wgMsgLevel > 2) lprintf("\n");
            dots = 0;
        }
        if (!wgBuildClasses(e, WL, e.Beta2FromEval(xval), all, zp)) break;
        // The newest state starts as Sw; its vectors are the prediction.
        for (int j = 1; j <= C; ++j) {
            SL[j].s = Sw[j].s;
            SL[j].tracked = Sw[j].tracked;
            SL[j].rootIndex = Sw[j].rootIndex;
        }
        ExtrapolateStates(SL, Sw, Sv, xval, all);
        if (err) break;
        if (step < -1e-10) {
            double dWpred = 0;
            for (int j = 1; j <= C; ++j) {
                if (!SL[j].tracked) continue;
                const double far = kStepRelevance * StepScale(Sw[j].s, mags);
                relevant.clear();
                for (int l = 1; l <= n; ++l) {
                    dW[j][l] = 0;
                    if (!(std::fabs(Sw[j].s[l]) > far)) relevant.push_back(l);
                }
                wgSVDProjectSome(SL[j], WL[j], relevant, sc, pl);
                wgSVDProjectSome(SL[j], Wu[j], relevant, sc, pu);
                wgSVDProjectSome(SL[j], Wv[j], relevant, sc, pv);
                wgSVDProjectSome(SL[j], Ww[j], relevant, sc, pw);
                if (err) break;
                for (int l : relevant) {
                    const double ev = SingularValueStepError(l, pu, pv, pw, pl, Su[j].x, Sv[j].x, Sw[j].x, xval);
                    dW[j][l] = ev / wgScanStepTolerance;
                    dWpred = std::max(dWpred, ev);
                }
            }
            if (err) break;
            if (dWpred > kPredictedRejection * wgScanStepTolerance) {
                // Shortened as for the least error the rejection allows.
                step = GridStep(step * 0.5 * std::sqrt(kPredictedRejection * wgScanStepTolerance / dWpred));
                if (step > -1e-10) step = -1e-10;
                ModeFinderTrace(0, "dWmax = %.14g > DWTOL on the predicted vectors. Reducing step to %.14g \n", dWpred,
                                step);
                dWshown = dW;
                rejected = true;
                e.SetCalcParms(svp, e.materbase);
                if (wgRunStep()) break;
                continue;
            }
        }
        UpdateStates(SL, change, WL, xval, all, sc);
        if (err) break;

        // Step control: the older matrices projected on the newest vectors.
        double dWmax = 0;
        for (int j = 1; j <= C; ++j) {
            // Only the values that heed the step are projected: the
            // products for the others would be thrown away.
            const double far = kStepRelevance * StepScale(SL[j].s, mags);
            relevant.clear();
            for (int l = 1; l <= n; ++l) {
                if (std::fabs(SL[j].s[l]) > far && std::fabs(Sw[j].s[l]) > far)
                    dW[j][l] = 0;
                else
                    relevant.push_back(l);
            }
            wgSVDProjectSome(SL[j], Wu[j], relevant, sc, pu);
            wgSVDProjectSome(SL[j], Wv[j], relevant, sc, pv);
            wgSVDProjectSome(SL[j], Ww[j], relevant, sc, pw);
            if (err) break;
            for (int l : relevant) {
                const double ev = SingularValueStepError(l, pu, pv, pw, SL[j].s, Su[j].x, Sv[j].x, Sw[j].x, SL[j].x);
                dW[j][l] = ev / wgScanStepTolerance;
                dWmax = std::max(dWmax, ev);
            }
        }
        if (dWmax > wgScanStepTolerance && step < -1e-10) {
            step = GridStep(step * 0.5 * std::sqrt(wgScanStepTolerance / dWmax));
            if (step > -1e-10) step = -1e-10;
            ModeFinderTrace(0, "dWmax = %.14g > DWTOL. Reducing step to %.14g \n", dWmax, step);
            dWshown = dW;
            rejected = true;
            e.SetCalcParms(svp, e.materbase);
            if (wgRunStep()) break;
            continue;
        }
        if (dWmax > wgScanStepTolerance) {
            ModeFinderTrace(0, "dWmax = %.14g < DWTOL. keeping dx at %.14g ...\n", dWmax, -1e-10);
            step = -1e-10;
        } else {
            const double f = dWmax == 0 ? 10.0 : std::min(10.0, 1 + 0.5 * (std::sqrt(wgScanStepTolerance / dWmax) - 1));
            step = GridStep(step * f);
            ModeFinderTrace(0, "dWmax = %.14g < DWTOL. Increasing step to %.14g \n", dWmax, step);
        }

        // Sign bookkeeping.
        std::vector<int> count(size_t(C) + 1, 0);
        bool failed = false;
        for (int j = 1; j <= C && !failed; ++j) {
            int changes = 0;
            for (int k = 1; k <= n; ++k)
                if (SignsDiffer(SL[j].s[k], Sw[j].s[k])) ++changes;
            for (int k = 1; k <= n && !failed; ++k) {
                const double sL = SL[j].s[k], sw = Sw[j].s[k], sv = Sv[j].s[k];
                if (sL == 0) {
                    ModeFinderTrace(0, "W[%d][%d] has hit a zero at xval=%.14g\n", j, k, xval);
                    ++count[size_t(j)];
                    xval -= 1e-10;
                    if (!wgBuildClasses(e, WL, e.Beta2FromEval(xval), all, zp)) {
                        failed = true;
                        break;
                    }
                    ProjectStates(SL, WL, xval, all, sc);
                } else if (SignsDiffer(sL, sw)) {
                    if (Between(sv, sw, sL)) {
                        ++count[size_t(j)];
                        ModeFinderTrace(0, "W[%d][%d] has changed sign (type ROOT)\n", j, k);
                        continue;
                    }
                    ModeFinderTrace(0, "W[%d][%d] changed sign - root or pole - CHECK\n", j, k);
                    // The class's only sign change of the step, over an even
                    // number of roots by the pole-free determinant: a pole.
                    // The bisection below would take seven builds and
                    // decompositions to say so.
                    if (checks.rootParity && changes == 1) {
                        const int parity = checks.rootParity(e, e.Beta2FromEval(Sw[j].x), e.Beta2FromEval(SL[j].x));
                        if (err) {
                            failed = true;
                            break;
                        }
                        if (parity == 0) {
                            ModeFinderTrace(0, "W[%d][%d] has POLE (the pole-free determinant keeps its sign)\n", j, k);
                            continue;
                        }
                    }
                    States A = SL, B = Sw, M = Sv;
                    const Array1d<int> one = Selection(C, j);
                    bool root = false;
                    for (int m = 1; m <= 7; ++m) {
                        const double xm = (A[j].x + B[j].x) / 2;
                        // Built into the work set: WL keeps the matrix of
                        // SL for the step control of the next steps.
                        if (!wgBuildClasses(e, ws, e.Beta2FromEval(xm), one, zp)) {
                            failed = true;
                            break;
                        }
                        ExtrapolateStates(M, A, B, xm, one);
                        UpdateStates(M, change, ws, xm, one, sc);
                        if (err) {
                            failed = true;
                            break;
                        }
                        ModeFinderTrace(0, "%2d ROOT/POLE CHK [MM%d]: x=%16.12g f=%16.12g\n", m, j, xm, M[j].s[k]);
                        if (Between(A[j].s[k], M[j].s[k], B[j].s[k])) {
                            ++count[size_t(j)];
                            SL[j] = M[j];
                            WL[j] = ws[j];
                            ModeFinderTrace(0, "W[%d][%d] has ROOT\n", j, k);
                            root = true;
                            break;
                        }
                        if (SignsDiffer(A[j].s[k], M[j].s[k]))
                            B = M;
                        else
                            A = M;
                    }
                    if (!root && !failed) ModeFinderTrace(0, "W[%d][%d] has POLE\n", j, k);
                } else if (!SignsDiffer(sw, sv) && std::fabs(sw) < std::fabs(sL) && std::fabs(sw) < std::fabs(sv)) {
                    ModeFinderTrace(0, "W[%d][%d] has possible minimum\n", j, k);
                }
            }
        }
        if (failed || err) break;

        // Root isolation, class by class; a later class's interval is split
        // at the highest mode already found in this step.
        std::vector<wgEval> stepModes;
        for (int i = 1; i <= C; ++i) {
            if (count[size_t(i)] <= 0) continue;
            ModeFinderTrace(0, "finding W[%d] roots...\n", i);
            if (wgMsgLevel > 2 && !DebugTrace()) lprintf("WI");
            std::vector<wgEval> classModes;
            wgRootSearch rs{&classModes, nx, ny, i, C, &e, &change, &ws, true, &foundStates, &zp};
            if (stepModes.empty()) {
                wgSVDstateR a = SL[i], c = Sw[i], d = Sv[i];
                SVDfindroots(rs, a, c, d, count[size_t(i)]);
            } else {
                const double xs = stepModes.front().reval() + 1e-14;
                if (!wgBuildClasses(e, ws, e.Beta2FromEval(xs), Selection(C, i), zp)) break;
                Su[i].x = xs;
                wgSVDExtrapolate(Su[i], SL[i], Sw[i]);
                wgSVDUpdate(Su[i], change, ws[i], sc);
                if (err) break;
                rs.record = false;
                wgSVDstateR a = Su[i], c = SL[i], d = Sv[i];
                const int got = SVDfindroots(rs, a, c, d, count[size_t(i)]);
                if (got < count[size_t(i)] && !err) {
                    classModes.clear();
                    wgSVDstateR a2 = Su[i], c2 = Sw[i], d2 = Sv[i];
                    SVDfindroots(rs, a2, c2, d2, count[size_t(i)] - got);
                }
            }
            for (const wgEval& m : classModes) wgInsertMode(stepModes, m, &e);
            if (wgMsgLevel > 2 && !DebugTrace()) lprintf("\n");
            if (err) break;
        }

        // States recorded at roots: one per mode over the whole scan.
        for (size_t q = 0; q < foundStates.size();) {
            wgEval m(true);
            m.SetEval(foundStates[q].x, svp);
            m.engineIntsA.alloc(1, 2);
            m.engineIntsA[1] = foundStates[q].rootIndex;
            m.engineIntsA[2] = 0;
            if (wgInsertMode(recordedModes, m, &e) < 0)
                foundStates.erase(foundStates.begin() + long(q));
            else
                ++q;
        }

        if (!foundStates.empty() && !estimates.empty()) {
            if (checks.intermediate) checks.intermediate(stepModes, prevModes, estimates, e, zp);
            if (err) return;
            if (checks.degenerate)
                for (const wgSVDstateR& st : prevStates) {
                    checks.degenerate(stepModes, prevModes, st, recordedModes, estimates, e, zp);
                    if (err) return;
                }
        }

        // Handing over, in descending order across all classes.
        bool go = true;
        for (wgEval& m : stepModes) {
            bool again = false;
            for (const wgEval& p : prevModes)
                if (wgIsSameMode(&e, p, m, true)) again = true;
            if (again) {
                ModeFinderTrace(0, "argh builder has re-found a previous mode!!!\n");
                continue;
            }
            m.profile.engine = &e;
            e.CheckEval(m);
            if (perMode) go = perMode(m, 0, ctx);
            if (progress) {
                prog.phase = 2;
                progress(prog);
            }
            if (!go) break;
        }
        if (!foundStates.empty()) {
            prevModes = stepModes;
            prevStates.swap(foundStates);
            foundStates.clear();
        }
        if (!go) break;
        if (!rejected)
            dWshown = dW;
        else
            rejected = false;
        prog.phase = 1;
        if (progress && !progress(prog)) break;
        dWshown.zero();

        for (int j = 1; j <= C; ++j) {
            Su[j].x = Sv[j].x;
            Su[j].s = Sv[j].s;
        }
        // Sv, Sw, SL := Sw, SL, (free); Wu, Wv, Ww, WL := Wv, Ww, WL, (free).
        std::swap(ps[1], ps[2]);
        std::swap(ps[2], ps[3]);
        std::swap(pm[0], pm[1]);
        std::swap(pm[1], pm[2]);
        std::swap(pm[2], pm[3]);
        ModeFinderTrace(0, "going to next step\n");
        X = xval;
        e.SetCalcParms(svp, e.materbase);
        if (wgRunStep()) break;
    }
}

void wgRCalcEngine::FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                              wgBasisSetContext* ctx)
{
    wgZidodScanReal(*this, zp, progress, perMode, ctx);
}

std::complex<double> ExtrapolateLinear(double t, double x1, std::complex<double> y1, double x2, std::complex<double> y2)
{
    return y2 + (y1 - y2) * ((t - x2) / (x1 - x2));
}

std::complex<double> ExtrapolateQuadratic(double t, double x1, std::complex<double> y1, double x2,
                                          std::complex<double> y2, double x3, std::complex<double> y3)
{
    const double a = x3, d1 = x1 - a, d2 = x2 - a, q = (d1 - d2) * d1 * d2;
    const std::complex<double> A = ((y1 - y3) * d2 - (y2 - y3) * d1) / q;
    const std::complex<double> B = ((y2 - y3) * (d1 * d1) - (y1 - y3) * (d2 * d2)) / q;
    return y3 + B * (t - a) + A * ((t - a) * (t - a));
}
