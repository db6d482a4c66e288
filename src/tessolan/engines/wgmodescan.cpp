/*
 * Follows a set of waveguide modes while the guide changes step by step from one end (fraction 0)
 * to the other (fraction 1), and keeps the modes found along the way. PHmodeFinder predicts each
 * mode from earlier steps, refines it with a calculation engine and shortens the step when the
 * result cannot be trusted; PHmodeFinder1 instead solves the guide afresh at fixed steps. Both
 * report to a handler whose integer answer steers the scan. wgEVlistScanner solves the two end
 * guides, runs the tracker between them and files each accepted point through OnScanStep in
 * ascending fraction. FindEVs then brackets a requested fraction between two stored points and
 * refines the interpolated modes, so it needs a finished scan. Errors travel in the shared zrerr()
 * state, which is tested after nearly every call.
 */
#include "tessolan/engines/wgmodescan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "tessolan/engines/wgbinio.h"
#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrstepper.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

using cvec = Vector<cx>;
using rvec = Vector<double>;

const char* const kMinStepReached = "unable to scan for modes (min step reached)[4]\n";

// The cast is unchecked, so it relies on a guide's list being a wgEVlistImpl. A null guide gives a
// null list.
wgEVlistImpl* ListOf(WGuide* g) { return g ? static_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }

// std::norm is the squared magnitude, so one template serves real and complex vectors. Vector
// counts from 1, hence the loop bounds here and below. (3, 4) gives 9 + 16 = 25 and the result 5.
template <class T>
double Norm2(const Vector<T>& v)
{
    double s = 0;
    for (int i = 1; i <= v.size(); ++i) s += std::norm(v[i]);
    return std::sqrt(s);
}

void Normalise(rvec& v)
{
    const double n = Norm2(v);
    // A zero vector is left as it is, since there is no direction to scale.
    if (n > 0)
        for (int i = 1; i <= v.size(); ++i) v[i] /= n;
}

// Unit length and the phase of the first non-zero component removed.
void Normalise(cvec& v)
{
    // The negated test also catches a NaN length; such a vector is returned unchanged.
    const double n = Norm2(v);
    if (!(n > 0)) return;
    cx ph(1, 0);
    for (int i = 1; i <= v.size(); ++i)
        if (v[i] != cx(0, 0)) {
            ph = v[i] / std::abs(v[i]);
            break;
        }
    // Dividing by n * ph makes the first non-zero component real and positive. (3i, 4) has n = 5
    // and ph = i, so it becomes (0.6, -0.8i). Two copies of a vector that differ by a constant
    // phase thus end up equal.
    for (int i = 1; i <= v.size(); ++i) v[i] /= n * ph;
}

// a . b over the common length, with its sign.
double SignedProduct(const rvec& a, const rvec& b)
{
    double s = 0;
    for (int i = 1; i <= std::min(a.size(), b.size()); ++i) s += a[i] * b[i];
    return s;
}
// |a . b| without conjugation over the common length.
double Product(const rvec& a, const rvec& b) { return std::fabs(SignedProduct(a, b)); }
// Taking the magnitude drops a common phase on either vector. Nothing is conjugated, so this is
// not the Hermitian inner product.
double Product(const cvec& a, const cvec& b)
{
    cx s = 0;
    for (int i = 1; i <= std::min(a.size(), b.size()); ++i) s += a[i] * b[i];
    return std::abs(s);
}

// A weight of 0 gives a, and a weight outside 0 to 1 extrapolates.
double Lerp(double a, double b, double w) { return a + (b - a) * w; }

// The guide at frac on the moving copy (or from the generator); the weights
// used (zero with a generator).
bool BuildAt(zrRefPtr<WGuide>& moving, WGuide* wg1, WGuide* wg2, WeightFunc* wf, bool flag, wgGuideAtFraction gen,
             void* user, double frac, WeightType& w)
{
    // Reset before anything else, so that the generator path hands back zero weights. The scans
    // feed defaultWeight to Lerp, which then yields the first end's wavelength and curvature.
    w = WeightType();
    if (gen) {
        gen(moving, frac, user);
        return zrerr() == 0 && moving;
    }
    // The weighted path needs both ends, a weight function and an existing guide to move; the
    // generator path above needs none of them.
    if (!wf || !wg1 || !wg2 || !moving) {
        CodeError("PHmodeFinder: no family to scan", "wgmodescan", __LINE__);
        return false;
    }
    w = wf->WeightVal(frac);
    if (zrerr()) return false;
    moving->SetToWeighted(*wg1, *wg2, w, flag);
    return zrerr() == 0;
}

// One followed mode.
struct Followed {
    int index = 0;  // in the start list
    bool complexVec = false;
    cx lambda, lambdaPrev;
    rvec vec, vecPrev;
    cvec cvecCur, cvecPrev;
    // The block starts with the two parts of the eigenvalue, followed by the vector. A real mode
    // with a 3-component vector at var0 = 0 has nvars = 5, so the next mode starts at 5.
    int var0 = 0, nvars = 0;  // its first stepper variable and count
    // accepted, weight and frac belong together: they let the tracker rebuild the guide on which
    // the mode was stored when fields have to be compared.
    wgEval accepted;           // last accepted mode
    WeightType weight;
    double frac = 0;
};

// Writes the mode into its block of vars: real part, imaginary part, then the vector, with a
// complex component taking two slots. Predicted reads the same layout, so both must change
// together. The stepper holds pointers into vars, so this is also how corrected values reach it.
void LoadVars(const Followed& f, std::vector<double>& vars)
{
    vars[f.var0] = f.lambda.real();
    vars[f.var0 + 1] = f.lambda.imag();
    int k = f.var0 + 2;
    if (f.complexVec)
        for (int i = 1; i <= f.cvecCur.size(); ++i) {
            vars[k++] = f.cvecCur[i].real();
            vars[k++] = f.cvecCur[i].imag();
        }
    else
        for (int i = 1; i <= f.vec.size(); ++i) vars[k++] = f.vec[i];
}

// The predicted eigenvalue and eigenvector of f from the stepper variables.
void Predicted(const Followed& f, const std::vector<double>& vars, cx& lambda, rvec& v, cvec& c)
{
    lambda = cx(vars[f.var0], vars[f.var0 + 1]);
    int k = f.var0 + 2;
    if (f.complexVec) {
        c.alloc(f.cvecCur.size());
        for (int i = 1; i <= c.size(); ++i, k += 2) c[i] = cx(vars[k], vars[k + 1]);
        // Extrapolating each component by itself does not keep unit length, so the prediction is
        // scaled again before it is compared or used as a starting vector.
        Normalise(c);
    } else {
        v.alloc(f.vec.size());
        for (int i = 1; i <= v.size(); ++i) v[i] = vars[k++];
        Normalise(v);
    }
}

// Without a handler the answer is 1, which the scans read as "go on", so they run unattended. A
// null mode leaves the event's mode at its default. The meaning of the other answers depends on
// the event kind and is settled by the caller.
int Raise(wgScanStepHandler handler, void* context, int kind, int step, double frac, WGuide* g, int modeIndex,
          const wgEval* mode)
{
    if (!handler) return 1;
    wgScanStepEvent ev;
    if (mode) ev.mode = *mode;
    ev.kind = kind;
    ev.step = step;
    ev.frac = frac;
    ev.guide = g;
    ev.modeIndex = modeIndex;
    ev.context = context;
    return handler(ev);
}

// The finite-difference settings of a parameter text "V1 nxres nyres
// dimension pol ...": false when the text holds fewer.
bool FDMSettingsOf(const wgSolverParms& p, int v[4])
{
    // sscanf returns the number of conversions, so 4 means all were read. " V1 100 80 2 1" gives v
    // = {100, 80, 2, 1}. On failure v may be partly filled, so its content counts only when the
    // result is true.
    return std::sscanf(p.buff.Chars(), " V1 %d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4;
}

// Two ends scanned with finite differences must be solved alike: the grid
// (an integer) and the kind of solve cannot be interpolated.
void CheckFDMSettings(const wgSolverParms& a, const wgSolverParms& b)
{
    int va[4] = {0, 0, 0, 0}, vb[4] = {0, 0, 0, 0};
    // If either text does not hold four settings there is nothing to compare, and the scan goes on
    // without an error.
    if (!FDMSettingsOf(a, va) || !FDMSettingsOf(b, vb)) return;
    if (va[2] != vb[2]) zrerr().set("FDM algorithm used must not be changed while scanning\n");
    if (va[0] != vb[0]) zrerr().set("Scanner cannot scan integers (resolution) \n please use python script instead\n");
    if (va[1] != vb[1]) zrerr().set("Scanner cannot scan integers (resolution) \n please use python script instead\n");
    if (va[3] != vb[3]) zrerr().set("FDM algorithm used must have the same polarisation for 1d+z modes\n");
}

// The negated comparison rejects a NaN wavelength as well as zero and negative ones.
bool BadWavelength(const wgSolverParms* p) { return !p || !(p->lambda.GetValue() > 0); }

}  // namespace

// Creates the copy through the class information, so it has the same dynamic class as g, then
// clones the content into it. The caller takes ownership of the raw pointer, and callers here put
// it in a zrRefPtr. Cloning errors show up in zrerr() and not in the result, so both have to be
// tested.
WGuide* wgCopyGuide(const WGuide& g, zrNameSpace* ns)
{
    ZRObject* o = g.getClassInfo()->CreateObject();
    WGuide* c = dynamic_cast<WGuide*>(o);
    if (!c) {
        delete o;
        CodeError("wgCopyGuide: waveguide class cannot be copied", "wgmodescan", __LINE__);
        return nullptr;
    }
    c->CloneFrom(g, nullptr, ns ? ns : ZRNS_OWN, 0);
    return c;
}

// Chooses the next step from how far the eigenvectors turned during the last one. For unit vectors
// the product c is the cosine of the angle and f its sine; the step is scaled so that f would come
// to about 0.1 if the turn grew linearly. With S = 0.05, c = 0.8 gives f = 0.6 and a step of about
// 0.0083. The mode that turned most decides.
double PHnextStepSize(double S, const List<rvec>& cur, const List<rvec>& prev, const List<cvec>& ccur,
                      const List<cvec>& cprev)
{
    double result = S;
    // Marks that no mode has been counted yet. The first value replaces S instead of being capped
    // by it, otherwise the step could shrink but not grow.
    bool first = true;
    const auto take = [&](double c) {
        const double f = std::sqrt(std::fabs(1 - c * c));
        // A vector that has not moved gives no usable scale, and dividing by f would yield a huge
        // step. If this holds for all modes, S is returned unchanged.
        if (f < 1e-14) return;
        const double h = 0.1 * S / f;
        result = first ? h : std::min(result, h);
        first = false;
    };
    // The lists are paired by position; empty vectors and pairs of different length do not take
    // part.
    for (int k = 1; k <= std::min(cur.size(), prev.size()); ++k)
        if (cur[k].size() > 0 && cur[k].size() == prev[k].size()) take(Product(cur[k], prev[k]));
    for (int k = 1; k <= std::min(ccur.size(), cprev.size()); ++k)
        if (ccur[k].size() > 0 && ccur[k].size() == cprev[k].size()) take(Product(ccur[k], cprev[k]));
    return result;
}

void wgInterpolateEval(wgEval& out, const wgEval& a, double fa, const wgEval& b, double fb, double f)
{
    // out is cleared before a and b are read, so it must not be the same object as either.
    out = wgEval();
    // For fa = 0.2, fb = 0.6 and f = 0.3, t is 0.25, so a counts 0.75 and b 0.25. Coinciding
    // points would divide by zero, so they are averaged. An f outside the two points extrapolates.
    const double t = std::fabs(fb - fa) > 1e-12 ? (f - fa) / (fb - fa) : 0.5;
    out.SetRawEval((1 - t) * a.rawEval() + t * b.rawEval(), a.solverParms);
    // Values that cannot be mixed, namely the solver parameters and the engine integers, come from
    // a.
    out.engineIntsA = a.engineIntsA;
    out.engineIntsB = a.engineIntsB;
    // Without both vectors the result carries an interpolated eigenvalue and no eigenvector.
    if (!a.hasEvec() || !b.hasEvec()) return;
    // This bit of solvid decides whether the mode's vector is read as complex or real.
    if (out.solverParms.solvid & 8) {
        cvec va, vb;
        a.getEvec(va);
        b.getEvec(vb);
        if (zrerr()) return;
        if (va.size() != vb.size()) {
            CodeError("wgInterpolateEval: eigenvectors of different lengths", "wgmodescan", __LINE__);
            return;
        }
        // Both vectors are brought to unit length first so that t weighs directions, not lengths.
        // The phase fixed by Normalise lines the two up, which is the job of the sign flip in the
        // real branch.
        Normalise(va);
        Normalise(vb);
        cvec m(va.size());
        for (int i = 1; i <= m.size(); ++i) m[i] = (1 - t) * va[i] + t * vb[i];
        out.setEvec(m);
    } else {
        rvec va, vb;
        a.getEvec(va);
        b.getEvec(vb);
        if (zrerr()) return;
        if (va.size() != vb.size()) {
            CodeError("wgInterpolateEval: eigenvectors of different lengths", "wgmodescan", __LINE__);
            return;
        }
        Normalise(va);
        Normalise(vb);
        // The two keypoints' modes may carry opposite signs: the mix is
        // taken between the same-signed vectors.
        if (SignedProduct(va, vb) < 0)
            for (int i = 1; i <= vb.size(); ++i) vb[i] = -vb[i];
        rvec m(va.size());
        for (int i = 1; i <= m.size(); ++i) m[i] = (1 - t) * va[i] + t * vb[i];
        out.setEvec(m);
    }
}

// ============================================================ the tracker

void PHmodeFinder(WGuide* wg1, WGuide* wg2, const wgSolverParms* svp1, const wgSolverParms* svp2, bool weightFlag,
                  WeightFunc* wf, wgGuideAtFraction gen, void* user, bool reverse, double startFrac,
                  wgEVlistImpl* start, int first, int last, int nsteps, const wgScanTolerances* tol,
                  wgScanStepHandler handler, void* context)
{
    // The scan runs in u, which grows towards 1 in both directions; frac is u, or 1 - u when
    // reversed. The outer loop sets a target U, and the inner loop reaches it through one or more
    // trial fractions, shortening them on failure.
    if (zrerr()) return;
    if (last < first) {
        CodeError("bad nmode range\n", "wgmodescan", __LINE__);
        return;
    }
    if (!start || !tol || BadWavelength(svp1) || BadWavelength(svp2) || BadWavelength(&start->GetSolverParms())) {
        CodeError("PHmodeFinder", "wgmodescan", __LINE__);
        return;
    }
    WGuide* startGuide = start->GetWGuide();
    if (!startGuide) {
        CodeError("PHmodeFinder", "wgmodescan", __LINE__);
        return;
    }
    // ---- the followed modes
    std::vector<Followed> modes;
    // The requested range is clipped to the list, and modes that no longer fit the start guide are
    // passed over. index keeps the mode's place in the list, while its place in modes counts from
    // 0 without gaps.
    for (int i = std::max(first, 1); i <= std::min(last, start->NModes()); ++i) {
        if (!start->Mode(i).eval.IsValidFor(*startGuide, start->GetMaterbase())) continue;
        Followed f;
        f.index = i;
        modes.push_back(f);
    }
    if (zrerr()) return;
    if (modes.empty()) {
        zrerr().set("no consistent modes found in initial waveguide\n");
        return;
    }
    // With nsteps = 20 the step is 0.05, the same as the starting value when the step size is left
    // to the scan.
    double S = nsteps > 0 ? 1.0 / nsteps : 0.05;
    // A reversed scan from startFrac = 1 starts at u0 = 0.
    const double u0 = reverse ? 1 - startFrac : startFrac;
    if (!gen && wf) {
        wf->Update(nullptr);
        wf->UpdateParamValues();
        if (zrerr()) return;
    }
    const double listLambda = start->GetSolverParms().lambda.GetValue();
    int nvars = 0;
    for (Followed& f : modes) {
        const wgEval& m = start->Mode(f.index).eval;
        f.lambda = m.revalCx();
        // The comparison is exact: each mode must have been solved at the list's own wavelength.
        if (m.solverParms.lambda.GetValue() != listLambda) {
            zrerr().set("wavelengths of eigenvals must match default in waveguide.\n");
            return;
        }
        if (!m.hasEvec()) {
            CodeError("PHmodeFinder 1\n", "wgmodescan", __LINE__);
            return;
        }
        f.complexVec = m.IsComplexSolver();
        if (f.complexVec) {
            m.getEvec(f.cvecCur);
            Normalise(f.cvecCur);
            f.cvecPrev = f.cvecCur;
        } else {
            m.getEvec(f.vec);
            Normalise(f.vec);
            f.vecPrev = f.vec;
        }
        if (zrerr()) return;
        f.lambdaPrev = f.lambda;
        f.accepted = m;
        f.frac = startFrac;
        f.var0 = nvars;
        // Two slots for the eigenvalue plus the vector; a complex component needs two doubles.
        f.nvars = 2 + (f.complexVec ? 2 * f.cvecCur.size() : f.vec.size());
        nvars += f.nvars;
    }
    std::vector<double> vars(nvars), tol1(nvars, 0.0), kinks(nvars, 2.0);
    std::vector<int> flags(nvars, 0);
    std::vector<double*> ptrs(nvars);
    // The stepper works through these pointers, so vars must keep its size from here on; a
    // reallocation would leave them dangling.
    for (int i = 0; i < nvars; ++i) ptrs[i] = &vars[i];
    for (const Followed& f : modes) {
        LoadVars(f, vars);
        // Just the real part of each eigenvalue gets control flags and a tolerance. The imaginary
        // part and the vector components keep flags of 0, though they are stepper variables too.
        flags[f.var0] = Stepper::kUseTol1 | Stepper::kUseSlope | Stepper::kUseCurvature;
        tol1[f.var0] = 1e-8;
    }
    // ---- the moving waveguide
    zrRefPtr<WGuide> moving;
    WeightType w0;
    if (gen) {
        // This call is needed to obtain a guide at all. The fraction 0 is not where the scan
        // starts, because BuildAt calls the generator again for each new trial fraction.
        gen(moving, 0.0, user);
        if (zrerr() || !moving) {
            if (!zrerr()) CodeError("PHmodeFinder: no waveguide from the generator", "wgmodescan", __LINE__);
            return;
        }
    } else {
        if (!wg1) {
            CodeError("PHmodeFinder", "wgmodescan", __LINE__);
            return;
        }
        // A copy is moved along the path so that wg1 itself is not changed; it is still needed as
        // one end of the weighting.
        moving = wgCopyGuide(*wg1, wg1->GetNameSpace());
        if (zrerr() || !moving) return;
    }
    // This list supplies the engines, the material base and the profile size. The modes themselves
    // come from start and from the followed set, so its own are cleared.
    if (wgEVlistImpl* l = ListOf(moving.get())) {
        l->MarkChanged();
        l->Clear();
        l->mlp.autorun = false;
    }
    Stepper stepper;
    stepper.start(ptrs.data(), u0, S, 2.0, nvars);
    stepper.gradient_control(tol1.data(), nullptr, kinks.data(), flags.data());
    if (zrerr()) return;
    // Lower limit for the automatically chosen step size. A minstep of 0.001 is used as it is; 0
    // becomes 1e-5.
    const double fracMin = tol->minstep > 1e-5 ? tol->minstep : 1e-5;
    // While positive, FindRoot is called with wgFR_TRACK_ONLY. It is set to 4 when a mode changed
    // too much and drops by one with each accepted fraction.
    int countdown = 0;
    int retry = -1;  // index into modes of the retried mode
    double uAccepted = u0;
    double U = u0;
    const int M = int(modes.size());
    List<rvec> cur, prev;
    List<cvec> ccur, cprev;
    // Step 1 solves the starting point itself, so nsteps = 10 means 11 targets.
    for (int step = 1;; ++step) {
        bool rerun = false;
        double u = U, frac = 0;
        WeightType w;
        wgCalcEngineHandle handle;
        double lam = 0, hcurv = 0;
        // ---- attempts until the target is reached
        for (;;) {
            // On a rerun the guide, the engine handle, lam and hcurv of the previous attempt are
            // still valid for the same fraction and are used again.
            if (!rerun) {
                // Every trial point is a step of the run: a kill ends the scan.
                if (wgRunStep()) return;
                if (wgMsgLevel >= 1) lprintf("new frac_request=%.14g, dfrac=%.14g\n", reverse ? 1 - U : U, S);
                u = U;
                // The stepper may change u. From here on u == U means that the target itself is
                // being tried, and any other value is a stop on the way.
                stepper.request_step(u);
                // The last piece of a target step lands on the target, not an
                // ulp beside it (which would leave a step too small to take).
                if (u != U && std::fabs(u - U) <= 8 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(U))) {
                    u = U;
                    stepper.demand_step(u);
                }
                if (zrerr()) return;
                // A trial that no longer moves cannot succeed where the last
                // one failed: without this the halving would go on for ever.
                if (step >= 2 && (std::fabs(u - uAccepted) < tol->minAbsStep || u == uAccepted)) {
                    // Step 1 is exempt from this test, because there u and uAccepted both equal u0
                    // and no movement is expected.
                    zrerr().set(wgSCAN_FAILED, "%s", kMinStepReached);
                    return;
                }
                frac = reverse ? 1 - u : u;
                if (!BuildAt(moving, wg1, wg2, wf, weightFlag, gen, user, frac, w)) return;
                // The event carries the step number when the trial is the target and 0 for a point
                // on the way. Any answer but 1 ends the scan without setting an error.
                const int r = Raise(handler, context, wgSCAN_TRIAL, u == U ? step : 0, frac, moving.get(), 0, nullptr);
                if (r != 1 || zrerr()) return;
                if (!handler && wgMsgLevel >= 2) lprintf("Trying fraction %.4g\n", frac);
                lam = Lerp(svp1->lambda.GetValue(), svp2->lambda.GetValue(), w.defaultWeight);
                hcurv = Lerp(svp1->hcurv.GetValue(), svp2->hcurv.GetValue(), w.defaultWeight);
                if ((svp1->solvid & 0x387) == 7) CheckFDMSettings(svp1->FindActive(), svp2->FindActive());
                // Attached again for each new fraction, because a generator may have put a
                // different guide into moving.
                handle.Attach(ListOf(moving.get()));
                if (zrerr()) return;
            }
            rerun = false;
            wgEVlistImpl* trialList = ListOf(moving.get());
            bool overlap = false, rejected = false, abort = false;
            int failed = -1;
            std::vector<wgEval> found(M);
            const int stepMark = u == U ? step : 0;
            for (int m = 0; m < M; ++m) {
                // After a failure blamed on one mode, that mode alone is tried at the shorter
                // step. This saves solving the whole set again before the difficult mode has
                // passed.
                if (retry >= 0 && m != retry) continue;
                Followed& f = modes[m];
                // The work copy takes its settings from the start mode; the eigenvalue and the
                // vector are then replaced by the stepper's prediction for this fraction.
                wgEval work(start->Mode(f.index).eval);
                wgSolverParms p = work.solverParms;
                p.lambda = lam;
                p.hcurv = hcurv;
                cx lp;
                rvec pv;
                cvec pc;
                Predicted(f, vars, lp, pv, pc);
                work.SetEval(lp, p);
                wgCalcEngine* e = handle.GetEngine(work.solverParms.solvid);
                if (zrerr()) break;
                e->SetCalcParms(work.solverParms, trialList ? trialList->GetMaterbase() : nullptr);
                e->SetFromEval(work, 1);
                if (zrerr()) break;
                if (f.complexVec)
                    work.setEvec(pc);
                else
                    work.setEvec(pv);
                work = e->FindRoot(work, 10, countdown > 0 ? wgFR_TRACK_ONLY : 0);
                if (zrerr()) break;
                if (trialList) {
                    work.profile.nx = trialList->mlp.nx.GetValue();
                    work.profile.ny = trialList->mlp.ny.GetValue();
                }
                // FindRoot reports "no root" through a solvid of 0, not through zrerr(), so it has
                // to be tested separately.
                if (work.solverParms.solvid == 0) {
                    if (wgMsgLevel >= 2) lprintf("eval %d:failed to find root\n", f.index);
                    failed = m;
                    break;
                }
                double p2 = 0;
                if (f.complexVec) {
                    cvec nv;
                    work.getEvec(nv);
                    Normalise(nv);
                    p2 = Product(nv, pc);
                } else {
                    rvec nv;
                    work.getEvec(nv);
                    Normalise(nv);
                    p2 = Product(nv, pv);
                }
                if (zrerr()) break;
                // Both vectors have unit length, so for real ones this is the sine of the angle
                // between the prediction and the solution. A product of 0.8 gives 0.6, and
                // parallel vectors give 0 whatever their sign.
                double dnorm = std::sqrt(std::fabs(1 - p2 * p2));
                if (wgMsgLevel >= 4) {
                    const cx d = work.revalCx() - lp;
                    lprintf("corrections for eval %d: devsq=%.14g ; dnorm=%.14g\n", f.index,
                            std::fabs(d.real()) + std::fabs(d.imag()), dnorm);
                }
                if (dnorm > tol->modetol) {
                    // At the starting fraction there is no earlier point to compare fields with,
                    // so the vector test alone decides there.
                    if (frac != startFrac) {
                        // The eigenvectors moved more than allowed; the fields
                        // themselves decide.
                        zrRefPtr<WGuide> back;
                        WeightType wb;
                        if (gen) {
                            gen(back, f.frac, user);
                        } else {
                            // Rebuilds the guide at the fraction where this mode was last stored,
                            // using the weights kept with it. moving cannot serve, as it already
                            // stands at the new fraction.
                            back = wgCopyGuide(*wg1, wg1->GetNameSpace());
                            if (back && !zrerr()) back->SetToWeighted(*wg1, *wg2, f.weight, weightFlag);
                        }
                        if (zrerr() || !back) break;
                        // A second handle on the rebuilt guide, so that the stored mode's profile
                        // is computed with its own guide's engine while e goes on serving the new
                        // one.
                        wgCalcEngineHandle hb(ListOf(back.get()));
                        wgEval stored(f.accepted);
                        wgCalcEngine* eb = hb.GetEngine(stored.solverParms.solvid);
                        if (zrerr()) break;
                        wgSetCalcEngine(stored.profile, eb);
                        stored.profile.Update();
                        wgSetCalcEngine(work.profile, e);
                        work.profile.Update();
                        if (zrerr()) break;
                        // If either profile is absent, the value from the vectors stands and the
                        // mode fails below.
                        if (stored.profile.Profile() && work.profile.Profile()) {
                            const cx o = wgProfileOverlap(*stored.profile.Profile(), *work.profile.Profile());
                            if (zrerr()) break;
                            // std::norm gives the squared magnitude of the overlap. A magnitude of
                            // 0.98 leaves 1 - 0.9604, so dnorm is about 0.2.
                            dnorm = std::sqrt(std::fabs(1 - std::norm(o)));
                        }
                    }
                    if (dnorm > tol->modetol) {
                        if (wgMsgLevel >= 2) lprintf("eval %d:norm change too large\n", f.index);
                        failed = m;
                        // The next four accepted fractions are solved in track-only mode.
                        countdown = 4;
                        break;
                    }
                }
                // Two followed modes may have run into the same solution. On a retry the other
                // modes have not been solved at this fraction, so there is nothing to compare
                // with. An overlap blames no single mode, so by itself it does not start a retry.
                if (retry < 0 && m > 0) {
                    for (int j = 0; j < m && !overlap; ++j)
                        if (wgIsSameMode(e, work, found[size_t(j)], false)) {
                            if (wgMsgLevel >= 2) lprintf("eval %d:overlap with %d\n", m + 1, j + 1);
                            overlap = true;
                        }
                    if (zrerr() || overlap) break;
                }
                if (handler) {
                    wgSetCalcEngine(work.profile, e);
                    // The mode is numbered by its place in the followed set, counting from 1, not
                    // by its index in the start list. The handler sees it before it is stored in
                    // f.
                    const int r = Raise(handler, context, wgSCAN_MODE, stepMark, frac, moving.get(), m + 1, &work);
                    if (zrerr()) break;
                    // At u = 0 there is no earlier point to draw back towards, so a refusal here
                    // is a scan error and not a reason to shorten the step.
                    if ((r == 2 || r == 3) && u == 0) {
                        zrerr().set(wgSCAN_FAILED, "unable to scan for modes [3]\n");
                        break;
                    }
                    // Answer 2 blames this mode, which is then retried alone. Answer 3 refuses the
                    // step as a whole, and 4 ends the scan without an error.
                    if (r == 2) {
                        failed = m;
                        break;
                    }
                    if (r == 3) {
                        rejected = true;
                        break;
                    }
                    if (r == 4) {
                        abort = true;
                        break;
                    }
                }
                found[size_t(m)] = work;
                f.accepted = work;
                f.weight = w;
                f.frac = frac;
                f.lambda = work.revalCx();
                if (!work.hasEvec()) {
                    CodeError("PHmodeFinder", "wgmodescan", __LINE__);
                    break;
                }
                if (f.complexVec) {
                    work.getEvec(f.cvecCur);
                    Normalise(f.cvecCur);
                } else {
                    work.getEvec(f.vec);
                    Normalise(f.vec);
                    // The engine fixes each mode's sign by a rule of its
                    // own; the followed vector keeps the sign it had, so
                    // that the steps extrapolate a continuous curve.
                    if (SignedProduct(f.vec, pv) < 0)
                        for (int i = 1; i <= f.vec.size(); ++i) f.vec[i] = -f.vec[i];
                }
                // Replaces the predicted values with the solved ones, which check_gradients then
                // judges and the stepper extrapolates from.
                LoadVars(f, vars);
                if (retry >= 0) break;
            }
            if (zrerr() || abort) return;
            double err = 0;
            bool kinked = false;
            if (!stepper.check_gradients(&err)) {
                if (wgMsgLevel >= 1) lprintf("STEP kinked - reducing step size\n");
                kinked = true;
                const double* ge = stepper.get_gradient_errors();
                for (int m = 0; m < M; ++m)
                    if (ge[modes[size_t(m)].var0] > 1) {
                        if (failed < 0) failed = m;
                        break;
                    }
            }
            if (overlap || failed >= 0 || kinked || rejected) {
                // Step 1 is the starting point, so there is no shorter step to fall back on.
                if (step == 1) {
                    zrerr().set(wgSCAN_FAILED, "unable to scan for modes (starting mode set was bad)[4]\n");
                    return;
                }
                if (wgMsgLevel >= 1) lprintf("STEP FAILED - reducing step size\n");
                stepper.step_failed(nullptr);
                if (failed >= 0) retry = failed;
                // The modes keep their last accepted values for the next
                // prediction.
                continue;
            }
            // The retried mode has passed, so the full set is now solved at the same fraction.
            // Nothing is accepted until that rerun succeeds as well.
            if (retry >= 0) {
                retry = -1;
                rerun = true;
                continue;
            }
            const int r = Raise(handler, context, wgSCAN_ACCEPT, stepMark, frac, moving.get(), 0, nullptr);
            if (zrerr()) return;
            if ((r == 2 || r == 3) && u == 0) {
                zrerr().set(wgSCAN_FAILED, "unable to scan for modes [5]\n");
                return;
            }
            if (r == 4) return;
            // The handler refused the point: a shorter step is tried, with no mode singled out.
            if (r != 1) {
                stepper.step_failed(nullptr);
                continue;
            }
            stepper.step_succeeded(&err);
            if (countdown > 0) --countdown;
            uAccepted = u;
            // A point short of the target was accepted; the loop goes on towards the same U.
            if (u == U) break;
        }
        // ---- the target step is done
        const double fracU = reverse ? 1 - U : U;
        const int r = Raise(handler, context, wgSCAN_STEPDONE, step, fracU, moving.get(), 0, nullptr);
        if (r != 1 || zrerr()) return;
        if (!handler && wgMsgLevel >= 1) lprintf("SCAN STEP %d DONE frac=%.14g\n", step, fracU);
        // With automatic steps the exact comparison works because U is clamped to 1.0 when it is
        // advanced.
        if ((nsteps > 0 && step == nsteps + 1) || (nsteps <= 0 && U == 1)) return;
        // Step 1 just solves the starting point again, so there is no change from which to judge a
        // step size.
        if (nsteps <= 0 && step >= 2) {
            cur.unalloc();
            prev.unalloc();
            ccur.unalloc();
            cprev.unalloc();
            for (const Followed& f : modes) {
                if (f.complexVec) {
                    ccur.append(f.cvecCur);
                    cprev.append(f.cvecPrev);
                } else {
                    cur.append(f.vec);
                    prev.append(f.vecPrev);
                }
            }
            S = std::max(PHnextStepSize(S, cur, prev, ccur, cprev), fracMin);
        }
        // Copied once per target and not per trial fraction, so the change measured by
        // PHnextStepSize spans the whole distance between two targets.
        for (Followed& f : modes) {
            f.lambdaPrev = f.lambda;
            f.vecPrev = f.vec;
            f.cvecPrev = f.cvecCur;
        }
        U = std::min(U + S, 1.0);
    }
}

// ============================================================ fixed steps

void PHmodeFinder1(WGuide* wg1, WGuide* wg2, const wgSolverParms* svp1, const wgSolverParms* svp2, bool weightFlag,
                   WeightFunc* wf, wgGuideAtFraction gen, void* user, bool reverse, double startFrac,
                   wgEVlistImpl* start, int, int, int nsteps, const wgScanTolerances* tol, wgScanStepHandler handler,
                   void* context)
{
    // Solves the guide anew at evenly spaced fractions. Nothing is predicted and no step is
    // shortened, so a mode is identified by its place in the list at each fraction.
    if (zrerr()) return;
    if (!start || !tol || BadWavelength(svp1) || BadWavelength(svp2) || BadWavelength(&start->GetSolverParms())) {
        CodeError("PHmodeFinder1", "wgmodescan", __LINE__);
        return;
    }
    // Without a step count the step is at least 0.05: a minstep of 0.1 gives 0.1, and 0.01 gives
    // 0.05.
    const double dfrac = nsteps > 0 ? 1.0 / nsteps : std::max(tol->minstep, 0.05);
    if (wf) {
        wf->Update(nullptr);
        wf->UpdateParamValues();
        if (zrerr()) return;
    }
    zrRefPtr<WGuide> moving;
    if (gen) {
        gen(moving, 0.0, user);
        if (zrerr() || !moving) {
            if (!zrerr()) CodeError("PHmodeFinder1: no waveguide from the generator", "wgmodescan", __LINE__);
            return;
        }
    } else {
        if (!wg1) {
            CodeError("PHmodeFinder1", "wgmodescan", __LINE__);
            return;
        }
        moving = wgCopyGuide(*wg1, wg1->GetNameSpace());
        if (zrerr() || !moving) return;
    }
    if (wgEVlistImpl* l = ListOf(moving.get())) l->MarkChanged();
    // The number of modes reported at each step is fixed here for the whole scan.
    const int N = start->mlp.maxnmodes.GetValue();
    if (N <= 0) {
        zrerr().set("no modes found in original waveguide");
        return;
    }
    double u = reverse ? 1 - startFrac : startFrac;
    for (int step = 1;; ++step) {
        if (wgRunStep()) return;
        if (wgMsgLevel >= 3) lprintf("new frac=%.14g, dfrac=%.14g\n", u, dfrac);
        const double frac = reverse ? 1 - u : u;
        WeightType w;
        if (!BuildAt(moving, wg1, wg2, wf, weightFlag, gen, user, frac, w)) return;
        int r = Raise(handler, context, wgSCAN_TRIAL, step, frac, moving.get(), 0, nullptr);
        if (r != 1 || zrerr()) return;
        if (!handler && wgMsgLevel >= 2) lprintf("Trying fraction %.4g\n", u);
        wgEVlistImpl* l = ListOf(moving.get());
        if (!l) {
            CodeError("PHmodeFinder1: waveguide without a mode list", "wgmodescan", __LINE__);
            return;
        }
        // The interpolated wavelength and curvature must be in the list before UpdateModes solves
        // with them.
        l->svp.lambda = Lerp(svp1->lambda.GetValue(), svp2->lambda.GetValue(), w.defaultWeight);
        l->svp.hcurv = Lerp(svp1->hcurv.GetValue(), svp2->hcurv.GetValue(), w.defaultWeight);
        l->UpdateModes();
        // A solve that found nothing is this step's failure (the scan's own
        // error, which its callers act on), not the list's.
        if (zrerr() && handler &&
            std::strncmp(zrerr().chars(), "no modes found: the search ran", 30) == 0) {
            // The 30 is the length of the compared text, so whatever follows it in the message may
            // vary. Changing that wording in the list would break this test. Without a handler the
            // list's own error stands.
            zrerr().reset();
            zrerr().set(wgSCAN_FAILED, "unable to scan for modes [1]\n");
        }
        if (zrerr()) return;
        wgCalcEngineHandle h(l);
        wgCalcEngine* e = h.GetEngine(l->GetSolverParms().solvid);
        if (zrerr()) return;
        if (handler) {
            const int count = l->NModes();
            // A solve that found nothing has no mode to report: the step
            // cannot be filed.
            if (count < 1) {
                zrerr().set(wgSCAN_FAILED, "unable to scan for modes [1]\n");
                return;
            }
            for (int i = 1; i <= N; ++i) {
                // Each step reports N modes even if fewer were found, by repeating the last one.
                // With N = 5 and 3 found, list places 1, 2, 3, 3, 3 are sent. A copy is used so
                // that the engine is set on its profile and not on the list's entry.
                wgEval m(l->Mode(std::min(i, count)).eval);
                wgSetCalcEngine(m.profile, e);
                r = Raise(handler, context, wgSCAN_MODE, step, frac, moving.get(), i, &m);
                if (zrerr()) return;
                if (r == 2 || r == 3) {
                    zrerr().set(wgSCAN_FAILED, "unable to scan for modes [1]\n");
                    return;
                }
                if (r == 4) break;
            }
        }
        r = Raise(handler, context, wgSCAN_ACCEPT, step, frac, moving.get(), 0, nullptr);
        if (zrerr()) return;
        // The steps are fixed, so a refused point cannot be tried closer by and the scan fails.
        if (r == 2 || r == 3) {
            zrerr().set(wgSCAN_FAILED, "unable to scan for modes [2]\n");
            return;
        }
        if (r == 4) return;
        r = Raise(handler, context, wgSCAN_STEPDONE, step, frac, moving.get(), 0, nullptr);
        if (r != 1 || zrerr()) return;
        if (!handler && wgMsgLevel >= 1) lprintf("SCAN STEP %d DONE frac=%.14g\n", step, u);
        if ((nsteps > 0 && step == nsteps + 1) || (nsteps <= 0 && u == 1)) return;
        u = std::min(u + dfrac, 1.0);
    }
}

// ============================================================ the mode-list scanner

namespace {

ZRObject* MakeScanner() { return new wgEVlistScanner; }

// Largest mode count of a stored point: a damaged file cannot ask for more.
constexpr int32_t kMaxPointModes = 1000;
// The mode-list class's record version with which mode records are written.
constexpr int32_t kEvalRecordVersion = 20;

// One more point copied deeply.
wgEVScannerData CopyPoint(const wgEVScannerData& p)
{
    wgEVScannerData c;
    // A point owns its list through a raw pointer that ClearScanData deletes. Copying the struct
    // alone would leave two scanners deleting the same list.
    c.modes = new List<wgEval>(*p.modes);
    c.x = p.x;
    return c;
}

}  // namespace

zrClassInfo wgEVlistScanner::cinfo_wgEVlistScanner("wgEVlistScanner", &Updatable::cinfo_Updatable, nullptr,
                                                   MakeScanner);
zrClassInfo* wgEVlistScanner::getClassInfo() const { return &cinfo_wgEVlistScanner; }
ZRObject* wgEVlistScanner::CreateObject() { return new wgEVlistScanner; }

wgEVlistScanner::wgEVlistScanner() : evlist1(new wgEVlistImpl), evlist2(new wgEVlistImpl)
{
    // OnLoadState accepts version 1, so this number and that test have to change together whenever
    // the record layout does.
    mStateVersion = 1;
    settings.svp.lambda = wgDefaultLambda;
    setSFHandle(sfHandler, "scandata");
}

wgEVlistScanner::~wgEVlistScanner() { ClearScanData(); }

wgEVlistScanner& wgEVlistScanner::operator=(const wgEVlistScanner& o)
{
    // Without this test, ClearScanData below would delete the very points that are to be copied.
    if (&o == this) return *this;
    // Guides, generator and checksum callback are not taken over; the copy must be given its own
    // before it can be evaluated.
    wg1 = wg2 = nullptr;
    makeGuide = nullptr;
    userData = nullptr;
    addCheckSum = nullptr;
    evlist1->CopyFrom(*o.evlist1);
    evlist2->CopyFrom(*o.evlist2);
    weightFunc = o.weightFunc;
    options = o.options;
    settings = o.settings;
    updatedByOwner = false;
    // This also resets the checksum, which is not copied from o. The copied points are there for
    // FindEVs, but OnEvaluate gets no stored sum of o to compare with.
    ClearScanData();
    for (int i = 1; i <= o.scanData.size(); ++i) scanData.append(CopyPoint(o.scanData[i]));
    return *this;
}

void wgEVlistScanner::ClearScanData()
{
    for (int i = 1; i <= scanData.size(); ++i) delete scanData[i].modes;
    scanData.unalloc();
    // Points and checksum go together: an emptied scan must not keep the sum of the points it has
    // lost.
    scanCheckSum = CheckSum();
}

// OnEvaluate binds the two lists to guides held by its own local references. They have to be
// unbound on each way out after that, before those guides go.
void wgEVlistScanner::ReleaseGuides()
{
    evlist1->SetWGuide(nullptr, nullptr);
    evlist2->SetWGuide(nullptr, nullptr);
}

void wgEVlistScanner::OnReset() { ClearScanData(); }

bool wgEVlistScanner::GuideAt(zrRefPtr<WGuide>& out, double x)
{
    if (makeGuide) {
        makeGuide(out, x, userData);
        return zrerr() == 0 && out;
    }
    if (!wg1 || !wg2) {
        CodeError("wgEVlistScanner::OnEvaluate\n", "wgmodescan", __LINE__);
        return false;
    }
    // Makes a new guide for each call, unlike BuildAt, which moves an existing one. OnEvaluate
    // needs both ends at the same time.
    out = wgCopyGuide(*wg1, ZRNS_VALUES_ONLY);
    if (!out || zrerr()) return false;
    const WeightType w = weightFunc.WeightVal(x);
    if (zrerr()) return false;
    out->SetToWeighted(*wg1, *wg2, w, false);
    return zrerr() == 0;
}

void wgEVlistScanner::OnDeclareChildren(DepTreeEvent& ev)
{
    ev.DeclareChild(&weightFunc);
    // The same method serves two purposes. Without a checksum it declares the end lists as
    // children; with one it adds the inputs on which the scan depends.
    CheckSum* c = getEvtCsum(ev);
    if (!c) {
        ev.DeclareChild(evlist1.get());
        ev.DeclareChild(evlist2.get());
        return;
    }
    c->Append(options.minstep);
    c->Append(options.kinktol);
    c->Append(options.modetol);
    c->Append(options.minAbsStep);
    const wgSolverParms& p = settings.svp.FindActive();
    c->Append(wgSolverParmsCheckSum(p, true));
    c->Append(int(options.enablepol));
    if (addCheckSum) {
        // With a generator the scanner does not know what shapes the guide, so the owner of
        // userData adds that to the sum.
        addCheckSum(*c, userData);
    } else {
        for (int i = 1; i <= weightFunc.params.size(); ++i) c->Append(weightFunc.params[i].GetValue());
        if (p.lambda.GetValue() == 0) return;
        for (WGuide* g : {wg1, wg2})
            if (g) c->Append(wgGuideCheckSum(*g, 5, g->getEVlist() ? g->getEVlist()->GetMaterbase() : nullptr));
    }
    c->Append(int(settings.mlp.maxnmodes.GetValue()));
    c->Append(settings.mlp.evstart.GetValue());
    c->Append(settings.mlp.evend.GetValue());
    c->Append(int(settings.mlp.mintefrac.GetValue()));
    c->Append(int(settings.mlp.maxtefrac.GetValue()));
}

void wgEVlistScanner::OnEvaluate()
{
    const wgSolverParms& p = settings.svp.FindActive();
    if (!(p.lambda.GetValue() > 0)) {
        zrerr().set("wavelength<=0 in wgEVlistScanner\n");
        return;
    }
    // Both the tracker and FindEVs refine estimated modes with FindRoot, so a solver that cannot
    // refine is turned away before any work is done.
    if (!wgCalcEngineRegistry::Instance().Find(p.solvid).canRefine) {
        CodeError("wgEVlistScanner::OnEvaluate", "wgmodescan", __LINE__);
        return;
    }
    zrRefPtr<WGuide> g0, g1;
    if (!makeGuide && (!wg1 || !wg2)) {
        CodeError("wgEVlistScanner::OnEvaluate\n", "wgmodescan", __LINE__);
        return;
    }
    if (!GuideAt(g0, 0.0) || !GuideAt(g1, 1.0)) return;
    const auto dbOf = [](WGuide* g) { return g && g->getEVlist() ? g->getEVlist()->GetMaterbase() : nullptr; };
    wgEVlistImpl* lists[2] = {evlist1.get(), evlist2.get()};
    WGuide* guides[2] = {g0.get(), g1.get()};
    // Without a generator the material bases come from the original guides, not from the copies
    // made by GuideAt.
    Materbase* dbs[2] = {makeGuide ? dbOf(g0.get()) : dbOf(wg1), makeGuide ? dbOf(g1.get()) : dbOf(wg2)};
    const char* keys[2] = {"evlist1", "evlist2"};
    for (int k = 0; k < 2; ++k) {
        lists[k]->SetWGuide(guides[k], dbs[k]);
        lists[k]->setSFHandle(sfHandler, keys[k]);
        // The error state before loading is remembered, so that just an error raised by the load
        // itself is dropped. A cancel is kept.
        const int before = zrerr();
        lists[k]->LoadState();
        // A missing or stale state file only means solving.
        if (!before && zrerr() && zrerr() != ZRERR_CANCEL) zrerr().reset();
        lists[k]->SetSettings(settings);
    }
    for (int k = 0; k < 2 && !zrerr(); ++k) lists[k]->UpdateModes();
    if (zrerr()) {
        ReleaseGuides();
        return;
    }
    if (evlist1->NModes() == 0 || evlist2->NModes() == 0) {
        zrerr().set("mode list in initial waveguide empty\n");
        ReleaseGuides();
        return;
    }
    // The sum covers the valid modes at both ends and the weight function with its parameters. It
    // is compared with the sum of the last successful scan to decide whether the points can stay.
    CheckSum sum;
    for (int k = 0; k < 2; ++k)
        for (int i = 1; i <= lists[k]->NModes(); ++i) {
            wgEval& m = lists[k]->Mode(i).eval;
            if (m.IsValidFor(*guides[k], lists[k]->GetMaterbase())) sum.Append(m.getCurrCheckSum());
        }
    sum.Append(weightFunc.getCurrCheckSum());
    for (int i = 1; i <= weightFunc.params.size(); ++i) sum.Append(weightFunc.params[i].GetValue());
    if (zrerr()) {
        ReleaseGuides();
        return;
    }
    // Two points are the least from which FindEVs can form a bracket, so a smaller set is scanned
    // again even if the sum agrees.
    if (sum == scanCheckSum && scanData.size() >= 2) {
        ReleaseGuides();
        return;
    }
    wgScannerStepContext ctx;
    ctx.scanner = this;
    const int runs = ScanForModes(*g0, *evlist1, ctx, false);
    if (!zrerr() && scanData.size() > 0) {
        // The points are kept in ascending x, so the last one holds the modes nearest to fraction
        // 1.
        const List<wgEval>& lastModes = *scanData[scanData.size()].modes;
        // evlist2 is bound to the fraction-1 guide: its own cache serves.
        wgCalcEngineHandle h(evlist2.get());
        // More than one run means that the forward scan failed somewhere and had to start again
        // further on.
        bool backward = runs >= 2;
        for (int i = 1; i <= lastModes.size() && !zrerr(); ++i) {
            wgEval m(lastModes[i]);
            wgSetCalcEngine(m.profile, h.GetEngine(m.solverParms.solvid));
            if (zrerr()) break;
            const int pos = evlist2->AddEval(m, true, true);
            // The scanned modes are filed among those solved at fraction 1. If the scan brought A
            // and C while the list holds A, B and C, C lands at 3 instead of 2: the scan did not
            // reach B, so a scan from the other end is made.
            if (pos > i) backward = true;
        }
        if (!zrerr() && backward) {
            const int maxn = settings.mlp.maxnmodes.GetValue();
            // Filing may have pushed the list over its limit; the surplus at the end is removed
            // before these modes become the start of the reverse scan.
            if (maxn > 0)
                while (evlist2->NModes() > maxn) evlist2->RemoveEval(maxn + 1);
            wgScannerStepContext back;
            back.scanner = this;
            // ScanForModes begins by clearing the stored points, so the reverse scan replaces the
            // forward one. lastModes refers to a deleted list after this call.
            ScanForModes(*g1, *evlist2, back, true);
        }
        evlist2->WaitUnlocked();
    }
    ReleaseGuides();
    // Stored just after success, so a failed scan does not pass for an up-to-date one later.
    if (!zrerr()) scanCheckSum = sum;
}

int wgEVlistScanner::ScanForModes(WGuide& startGuide, wgEVlistImpl& startList, wgScannerStepContext& ctx,
                                  bool reverse)
{
    ClearScanData();
    ctx.modes.unalloc();
    ctx.reverse = reverse;
    zrRefPtr<WGuide> copy(wgCopyGuide(startGuide, ZRNS_VALUES_ONLY));
    if (!copy || zrerr()) return 0;
    wgEVlistImpl* cl = ListOf(copy.get());
    if (!cl) {
        CodeError("wgEVlistScanner::ScanForModes", "wgmodescan", __LINE__);
        return 0;
    }
    cl->CopyFrom(startList);
    cl->MarkChanged();
    // Each restart must offer at least this many active modes, or the scan gives up.
    const int n = startList.NModes();
    double x = reverse ? 1 : 0;
    int runs = 0;
    // The same parameters are passed for both ends, so wavelength and curvature stay constant
    // along the scan and only the guide changes.
    const wgSolverParms* p = &settings.svp.FindActive();
    // Every run ends past the last; minstep > 0 moves the start at least
    // that far each time, so the runs end.
    for (;;) {
        ++runs;
        PHmodeFinder(wg1, wg2, p, p, false, &weightFunc, makeGuide, userData, reverse, x, cl, 1, n, 0, &options,
                     OnScanStep, &ctx);
        // A failed track is expected here and answered by a restart further on. Other errors, a
        // cancel among them, end the loop.
        if (zrerr() == wgSCAN_FAILED) zrerr().reset();
        if (zrerr() || scanData.size() == 0) break;
        // A reverse scan inserts its points at the front, so the one it reached furthest is the
        // first.
        const double far = reverse ? scanData[1].x : scanData[scanData.size()].x;
        if ((!reverse && far == 1) || (reverse && far == 0)) break;
        // A negative smallest step counts as none: it would restart behind
        // the failure for ever.
        const double minstep = std::max(options.minstep, 0.0);
        if (minstep == 0) {
            zrerr().set(wgSCAN_FAILED, "unable to scan for modes [7]\n");
            break;
        }
        // If the track ended at 0.4 and minstep is 0.01, the next run starts at 0.41 with modes
        // solved afresh there. The clamp keeps the start within 0 to 1.
        x = reverse ? std::max(far - minstep, 0.0) : std::min(far + minstep, 1.0);
        if (!GuideAt(copy, x)) break;
        cl = ListOf(copy.get());
        if (!cl) break;
        cl->SetSettings(settings);
        cl->Clear();
        cl->UpdateModes();
        if (zrerr()) break;
        if (cl->nActiveEVs() < n) {
            zrerr().set(wgSCAN_FAILED, "unable to scan for modes [8]\n");
            break;
        }
    }
    const int code = zrerr();
    if (code != ZRERR_CANCEL && code != wgSCAN_FAILED && scanData.size() < 2)
        zrerr().set(wgSCAN_FAILED, "unable to scan for modes [9]\n");
    return runs;
}

int wgEVlistScanner::OnScanStep(wgScanStepEvent& event)
{
    wgScannerStepContext* ctx = static_cast<wgScannerStepContext*>(event.context);
    switch (event.kind) {
        case wgSCAN_TRIAL:
            if (wgMsgLevel > 1) lprintf("Trying step at x=%.4g\n", event.frac);
            // Drops the modes gathered for an earlier trial, which may have been refused.
            ctx->modes.unalloc();
            return 1;
        case wgSCAN_MODE:
            // A mode can be reported twice for one fraction. If mode 3 is retried alone it is
            // appended as entry 1; the rerun, which raises no new trial event, then overwrites
            // entry 1 with mode 1 and appends modes 2 and 3.
            if (ctx->modes.size() < event.modeIndex)
                ctx->modes.append(event.mode);
            else
                ctx->modes[event.modeIndex] = event.mode;
            return 1;
        case wgSCAN_ACCEPT: {
            wgCalcEngineHandle h(ListOf(event.guide));
            if (zrerr()) return 4;
            wgEVScannerData pt;
            pt.modes = new List<wgEval>;
            pt.x = event.frac;
            for (int i = 1; i <= ctx->modes.size(); ++i) {
                wgCalcEngine* e = h.GetEngine(ctx->modes[i].solverParms.solvid);
                // A mode that cannot be filed makes the point unusable. The list is not yet owned
                // by scanData, so it is deleted here, and answer 3 has the tracker try a shorter
                // step.
                if (zrerr() || wgAddToEvalList(*pt.modes, ctx->modes[i], e, true) < 0 || zrerr()) {
                    delete pt.modes;
                    return 3;
                }
            }
            // The profiles are reset before storing; the point keeps the modes and FindEVs sets an
            // engine again on what it hands out.
            for (int i = 1; i <= pt.modes->size(); ++i) (*pt.modes)[i].profile.Reset();
            List<wgEVScannerData>& data = ctx->scanner->scanData;
            // Inserting at the front when going backwards keeps x ascending, on which the search
            // in FindEVs relies.
            if (ctx->reverse)
                data.insert(1, pt);
            else
                data.append(pt);
            if (wgMsgLevel > 0) lprintf("frac %.14g DONE\n", event.frac);
            return 1;
        }
        default:
            return 1;
    }
}

int wgEVlistScanner::FindEVs(wgScanModeHandler handler, void* context, double x, wgEVlistImpl& target)
{
    if (zrerr()) return 0;
    const int n = scanData.size();
    if (n < 2) {
        CodeError("wgEVlistScanner::FindEVs: call update first!\n", "wgmodescan", __LINE__);
        return 0;
    }
    int i = 1;
    while (i < n && !(scanData[i].x > x)) ++i;
    // The loop stops at the first point beyond x, and the bracket starts one before it. With
    // points 0, 0.3, 0.7, 1 and x = 0.5 it stops at 3, so 0.3 and 0.7 are used. The clamp makes x
    // = 1 use the last pair, and an x before the first point extrapolates from the first pair.
    i = std::max(1, std::min(i - 1, n - 1));
    const wgEVScannerData& a = scanData[i];
    const wgEVScannerData& b = scanData[i + 1];
    double hi = 0, lo = 0;
    target.mlp.GetEvRange(hi, lo);
    wgCalcEngineHandle h(&target);
    List<wgEval> local;
    int result = 0;
    // Modes of the two points are paired by position, and those beyond the shorter list have no
    // partner.
    for (int k = 1; k <= std::min(a.modes->size(), b.modes->size()); ++k) {
        wgEval est;
        wgInterpolateEval(est, (*a.modes)[k], a.x, (*b.modes)[k], b.x, x);
        if (zrerr()) break;
        wgCalcEngine* e = h.GetEngine(est.solverParms.solvid);
        if (zrerr()) break;
        // Held until the end of the iteration, so the engine stays locked while the handler runs.
        zrAutoLock lock(e->lock);
        e->SetCalcParms(est.solverParms, target.GetMaterbase());
        e->SetFromEval(est, 2);
        if (zrerr()) break;
        wgEval m = e->FindRoot(est, wgRootIterLimit, 0);
        if (zrerr()) break;
        if (m.solverParms.solvid == 0) {
            // One lost mode does not stop the others. The result becomes 1 for a missing root and
            // 2 for a mode that could not be filed; the later event wins. An error also ends the
            // loop, so zrerr() has to be tested besides the result.
            lprintf("eval %d:failed to find root\n", k);
            result = 1;
            continue;
        }
        const double v = m.reval();
        if ((!wgIsNoUpperBound(hi) && v > hi) || (!wgIsNoLowerBound(lo) && v < lo)) continue;
        const int pos = wgAddToEvalList(local, m, e, true);
        if (pos < 0) {
            result = 2;
            continue;
        }
        if (wgMsgLevel > 1) lprintf("found mode %d\n", pos);
        if (handler) {
            // The mode lives in a list that ends with this call, so a handler that wants to keep
            // it must copy it.
            wgEval& filed = local[pos];
            wgSetCalcEngine(filed.profile, e);
            if (!handler(filed, 0, context)) break;
        }
    }
    return result;
}

void wgEVlistScanner::OnSaveState(FILE* f)
{
    // OnLoadState reads the fields in exactly this order: point count, mode record version, then
    // for each point its mode count, x and modes, and last the four checksum words.
    wgbin::Put(f, int32_t(scanData.size()));
    wgbin::Put(f, kEvalRecordVersion);
    for (int i = 1; i <= scanData.size(); ++i) {
        const List<wgEval>& l = *scanData[i].modes;
        wgbin::Put(f, int32_t(l.size()));
        wgbin::Put(f, scanData[i].x);
        for (int j = 1; j <= l.size(); ++j) const_cast<wgEval&>(l[j]).OnSaveState(f);
    }
    wgbin::Put(f, scanCheckSum.w0);
    wgbin::Put(f, scanCheckSum.w1);
    wgbin::Put(f, scanCheckSum.w2);
    wgbin::Put(f, scanCheckSum.w3);
}

bool wgEVlistScanner::OnLoadState(FILE* f, int version)
{
    // Cleared first, so that each way out with false leaves an empty scan and a reset checksum.
    ClearScanData();
    // A file of another version holds nothing this scanner can use: it must
    // not count as an evaluated (empty) scan.
    if (version != 1) return false;
    int32_t n = 0, v = 0;
    // A point takes at least its mode count and its x, 4 + 8 = 12 bytes, which gives the size
    // against which a claimed count is checked before the loop trusts it.
    if (!wgbin::Get(f, n) || !wgbin::Get(f, v) || n < 0 ||
        !wgbin::CountFits(f, n, sizeof(int32_t) + sizeof(double)))
        return false;
    const auto fail = [this] {
        ClearScanData();
        return false;
    };
    for (int i = 1; i <= n; ++i) {
        if (zrerr() == ZRERR_CANCEL) return fail();
        int32_t m = 0;
        double x = 0;
        if (!wgbin::Get(f, m) || m < 0 || m > kMaxPointModes) return fail();
        // Written as a negated range test so that a NaN is refused too.
        if (!wgbin::Get(f, x) || !(x >= 0 && x <= 1)) return fail();
        wgEVScannerData pt;
        pt.modes = new List<wgEval>;
        pt.x = x;
        // Appended before its modes are read, so that fail() also frees a half-read list. pt.modes
        // still points to the stored list, and the loop fills it through that pointer.
        scanData.append(pt);
        for (int j = 1; j <= m; ++j) {
            wgEval e;
            // The version found in the file is passed on, so each mode is read by the layout with
            // which it was written.
            if (!e.OnLoadState(f, v)) return fail();
            pt.modes->append(e);
        }
    }
    CheckSum c;
    if (!wgbin::Get(f, c.w0) || !wgbin::Get(f, c.w1) || !wgbin::Get(f, c.w2) || !wgbin::Get(f, c.w3)) return fail();
    // Taken over once all four words have been read; a truncated file leaves no partial checksum
    // behind.
    scanCheckSum = c;
    return true;
}
