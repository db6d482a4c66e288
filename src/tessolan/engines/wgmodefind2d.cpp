/*
 * Refines one mode of an engine from a start value by driving the determinant W to zero in x.
 * wgFindRootT first tries a secant search on W itself; if that fails and the start mode carries a
 * matching eigenvector, it alternates singular value decompositions with a secant search on the
 * one singular value whose vector overlaps the tracked one. Both searches work through the
 * engine's shared state (work, evec, wReady), so W has to be rebuilt at a new x before its
 * decomposition is read. wgVfindroot2 is a separate complex search that falls back on minimising
 * |W|^2 when its secant steps stall or leave a moving box. Failure is reported by a mode with
 * solvid 0, by false or through zrerr, and the loops check both zrerr and wReady as they go.
 */
#include "tessolan/engines/wgmodefind2d.h"

#include <algorithm>
#include <cmath>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wglinemin.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"

void wgStampFromEngineGuide(wgEval& mode, wgCalcEngine& e);

namespace {

double Mag(double v) { return std::fabs(v); }
// Sum of the absolute parts instead of the modulus: it avoids a square root and exceeds the
// modulus by at most a factor sqrt(2), which is enough for step limits and comparisons.
double Mag(cx v) { return std::fabs(v.real()) + std::fabs(v.imag()); }
double Re(double v) { return v; }
double Re(cx v) { return v.real(); }
double Conj(double v) { return v; }
cx Conj(cx v) { return std::conj(v); }
double ToScalar(const bigdouble& b, double) { return b.ToDouble(); }
cx ToScalar(const bigcomplex& b, cx) { return b.ToComplex(); }
bigdouble Modulus(const bigdouble& b) { return fabs(b); }
bigdouble Modulus(const bigcomplex& b) { return abs(b); }
const char* Text(cx x) { return bigcomplex(std::sqrt(x)).ToString(); }
// A step's trace: the real build prints sqrt|x| and W itself (its sign
// shows which side of the root the step is on), the complex one the text
// of sqrt(x) and |W|.
void TraceStep(int k, double x, const bigdouble& W)
{
    lprintf("%d eval=%.10f err=%s\n", k, std::sqrt(std::fabs(x)), W.ToString());
}
void TraceStep(int k, cx x, const bigcomplex& W) { lprintf("%d eval=%s err=%s\n", k, Text(x), abs(W).ToString()); }
void TraceTracked(int k, double x, double g) { lprintf("%d eval=%.10f err=%g\n", k, std::sqrt(std::fabs(x)), g); }
void TraceTracked(int k, cx x, cx g) { lprintf("%d eval=%s err=%g\n", k, Text(x), std::abs(g)); }
bool IsZero(const bigdouble& b) { return b == bigdouble(0.0); }
bool IsZero(const bigcomplex& b) { return b == bigcomplex(cx(0.0, 0.0)); }

// A complex root within rounding of the real axis is stored as real.
double Realish(double x) { return x; }
// For example 2 + 1e-15i becomes 2, since 2e-14 exceeds 1e-15, while 2 + 1e-13i is kept as it is.
cx Realish(cx x) { return std::fabs(x.real()) * 1e-14 > std::fabs(x.imag()) ? cx(x.real(), 0.0) : x; }

template <class T>
wgEval Failed(wgEval& mode)
{
    // A solvid of 0 is the failure mark that callers test; the other data already set in the mode
    // stay there.
    mode.solverParms.solvid = 0;
    return mode;
}

void GetEvec(const wgEval& m, Vector<double>& v) { m.getEvec(v); }
void GetEvec(const wgEval& m, Vector<cx>& v) { m.getEvec(v); }

// Unit length; for complex vectors the phase of the first non-zero
// component is removed as well.
template <class T>
void NormaliseEvec(Vector<T>& v)
{
    double s = 0;
    for (int i = 1; i <= v.size(); ++i) s += std::norm(v[i]);
    s = std::sqrt(s);
    // A zero vector, or one whose sum is NaN, is left unchanged instead of being divided by its
    // length.
    if (!(s > 0)) return;
    T ph = T(1.0);
    if constexpr (!std::is_same<T, double>::value) {
        for (int i = 1; i <= v.size(); ++i)
            if (std::abs(v[i]) > 0) {
                // This factor turns the chosen component real and positive: (i, 1) is multiplied
                // by -i and becomes (1, -i) before the scaling by its length.
                ph = std::conj(v[i]) / std::abs(v[i]);
                break;
            }
    }
    for (int i = 1; i <= v.size(); ++i) v[i] *= ph / s;
}

// e0^H v, the orientation measure (its real part decides).
template <class T>
T Dot(const Vector<T>& a, const Vector<T>& b)
{
    T s = T(0.0);
    const int n = std::min(a.size(), b.size());
    for (int i = 1; i <= n; ++i) s += Conj(a[i]) * b[i];
    return s;
}

// The mode at x: parameters, eigenvalue and the guide's checksums.
template <class T>
void SetModeAt(wgEval& mode, wgCalcEngineT<T>& e, T x)
{
    wgSolverParms p;
    e.GetCalcParms(p);
    // On an error the mode keeps its former contents, so callers test zrerr before they use it.
    if (zrerr() != 0) return;
    mode.SetEval(x, p);
    wgStampFromEngineGuide(mode, e);
}

// Right singular vector of the smallest singular value of `work`.
template <class T>
void NullVector(wgCalcEngineT<T>& e)
{
    wgSVDstateT<T> st;
    Vector<double> change;
    wgSVDscratch<T> sc;
    wgSVDUpdate(st, change, e.work, sc);
    if (zrerr() != 0) return;
    const int n = e.n;
    int m = 1;
    // The scan compares magnitudes and does not rely on the singular values being sorted; the
    // first of equal ones wins.
    for (int i = 2; i <= n; ++i)
        if (Mag(st.s[i]) < Mag(st.s[m])) m = i;
    e.evec.alloc(n);
    for (int j = 1; j <= n; ++j) e.evec[j] = st.V[j][m];
    e.evecValid = true;
}

}  // namespace

namespace {
// One report per thread, so searches running in parallel do not overwrite each other's step
// counts.
thread_local wgPolishReport lastPolish;
}  // namespace

wgPolishReport wgLastPolishReport() { return lastPolish; }

template <class T>
wgEval wgFind2DMode(wgCalcEngineT<T>& e, T x0)
{
    // Cleared before the first possible return, so that a search failing at its start does not
    // leave the report of the previous one.
    lastPolish = wgPolishReport();
    using Big = typename wgBig<T>::type;
    wgEval mode(true);
    // The mode has to be set before the loop because its ko() scales the offset of the second
    // secant point.
    SetModeAt(mode, e, x0);
    if (zrerr() != 0) return Failed<T>(mode);
    const double eps = mode.ko() * 1e-8;
    T x = x0, xOld = x0, xPrev = x0;
    Big W = e.EvalW(x), WPrev;
    if (zrerr() != 0) return Failed<T>(mode);
    const bigdouble W0 = Modulus(W);
    for (int k = 0;; ++k) {
        if (!e.wReady || wgRunStep()) return Failed<T>(mode);
        if (wgMsgLevel >= 3) TraceStep(k, x, W);
        if (k == 0) {
            xOld = x;
            // The secant needs a second point: with eps = 4e-8 and x = 10 it lies at 10.0000004.
            // Near x = 0 a relative offset would vanish, so an absolute one is used.
            xPrev = std::abs(x) > 1e-8 ? (1 + eps) * x : T(eps / 1000);
            WPrev = e.EvalW(xPrev);
            if (zrerr() != 0 || !e.wReady) return Failed<T>(mode);
        }
        if (k >= wgRootIterLimit) {
            if (wgMsgLevel >= 3) lprintf("OVERRUN in 2D mode finder\n");
            return Failed<T>(mode);
        }
        T s = T(0.0);
        if (!IsZero(W)) {
            // Equal values give no secant: a flat W is no root.
            if (W == WPrev) return Failed<T>(mode);
            // The line through both points is followed to its zero. With W = 2 at x = 3 and WPrev
            // = 4 at xPrev = 4, s = 1 * 2 / (2 - 4) = -1 and x becomes 2. Only the ratio is
            // converted to the scalar type, not the determinants themselves.
            s = (xPrev - x) * ToScalar(W / (W - WPrev), T(0.0));
        }
        // The separate finiteness test is needed because a NaN compares false with 10 and would
        // otherwise pass.
        if (Mag(s) > 10 || !std::isfinite(Mag(s))) return Failed<T>(mode);
        x += s;
        const double scale = std::max(std::abs(x), 1e-300);
        ++lastPolish.steps;
        lastPolish.lastRelStep = std::abs(x - xOld) / scale;
        // A W of exactly zero leaves s at 0, so this test ends the search at that x. Otherwise W
        // still belongs to xOld here, the point before the step just taken.
        if (std::abs(x - xOld) / scale < wgErrLim) {
            // Converged only where |W| has not grown from its start value
            // (or has vanished): a search drifting on a plateau is no root.
            if (!IsZero(W) && k > 0 && !(Modulus(W) <= W0)) return Failed<T>(mode);
            lastPolish.converged = true;
            break;
        }
        // The order matters: WPrev and xPrev must take the values of the same old point before
        // xOld and W are overwritten.
        WPrev = W;
        xPrev = xOld;
        xOld = x;
        W = e.EvalW(x);
        if (zrerr() != 0) return Failed<T>(mode);
    }
    x = Realish(x);
    SetModeAt(mode, e, x);
    // Realish may have moved x, and NullVector decomposes e.work, so the matrix is built once more
    // at the final x.
    e.BuildW(e.Beta2FromEval(x));
    if (zrerr() != 0 || !e.wReady) return wgEval(true);
    NullVector(e);
    if (zrerr() != 0) return wgEval(true);
    wgSolverParms p;
    e.GetCalcParms(p);
    mode.SetEval(x, p);
    e.StoreInEval(mode);
    return mode;
}

// Follows singular value j of the fixed reference R while x changes. Each trial builds W(x) and
// projects it on R, so index j keeps its meaning throughout the search, whereas a new
// decomposition could order the values differently. x is changed in place even when the search
// fails.
template <class T>
bool wgFind2DMode2(T& x, const wgSVDstateT<T>& R, wgCalcEngineT<T>& e, int j, int limit)
{
    T xOld = x, xPrev = T(0.0), gPrev = T(0.0);
    wgSVDscratch<T> sc;
    e.BuildW(e.Beta2FromEval(x));
    if (zrerr() != 0) return false;
    for (int k = 0;; ++k) {
        if (!e.wReady) return false;
        // The projection writes into its state, so each one starts from a fresh copy of R.
        wgSVDstateT<T> loc = R;
        wgSVDProject(loc, e.work, sc, false);
        const T g = loc.s[j];
        if (wgRunStep()) return false;
        if (wgMsgLevel >= 4) TraceTracked(k, x, g);
        if (k == 0) {
            xOld = x;
            xPrev = std::abs(x) > 1e-8 ? x * 1.00000001 : T(1e-11);
            e.BuildW(e.Beta2FromEval(xPrev));
            if (zrerr() != 0 || !e.wReady) return false;
            wgSVDstateT<T> p2 = R;
            wgSVDProject(p2, e.work, sc, false);
            gPrev = p2.s[j];
            if (wgRunStep()) return false;
        }
        // Tested before the step is taken, so at most `limit` steps are made and a limit of 0
        // fails without moving x.
        if (k >= limit) {
            if (wgMsgLevel >= 3) lprintf("OVERRUN in 2D mode finder2\n");
            return false;
        }
        if (zrerr() != 0) return false;
        T s = T(0.0);
        if (g != T(0.0)) {
            if (g == gPrev) return false;  // flat: no secant, no root
            s = (xPrev - x) * g / (g - gPrev);
        }
        if (Mag(s) > 10 || !std::isfinite(Mag(s))) return false;
        x += s;
        // Returns without building W at the new x: e.work still holds the matrix of an earlier
        // point, and a caller that needs it must call BuildW again.
        if (std::abs(x - xOld) / std::max(std::abs(x), 1e-300) < wgErrLim) return true;
        gPrev = g;
        xPrev = xOld;
        xOld = x;
        e.BuildW(e.Beta2FromEval(x));
        if (zrerr() != 0) return false;
    }
}

template <class T>
wgEval wgFindRootT(wgCalcEngineT<T>& e, const wgEval& start, int innerLimit, int flags)
{
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(e.origsvp.solvid);
    if (!info.canRefine) {
        zrerr().set("this operation not available for %s\n", info.displayName.Chars());
        return wgEval(true);
    }
    e.UpdateEngine();
    if (zrerr() != 0) return wgEval(true);
    e.AllocWork();
    if (zrerr() != 0) return wgEval(true);
    e.wReady = false;
    Vector<T> e0;
    // The start vector can serve for tracking only if it was computed with the same solver
    // parameters; its length is checked below against the engine's current size.
    bool usable = start.hasEvec() && start.solverParms.SameSolverParms(e.origsvp);
    if (usable) {
        GetEvec(start, e0);
        if (zrerr() != 0) return wgEval(true);
        usable = e0.size() == e.evec.size() && e0.size() == e.n;
    }
    T x;
    if constexpr (std::is_same<T, double>::value)
        x = start.reval();
    else
        x = start.revalCx();
    const T x0 = x;
    // Tracking has nothing to follow without a start vector, so this combination of arguments is
    // treated as a programming error, not as a failed search.
    if ((flags & wgFR_TRACK_ONLY) && !usable) {
        CodeError("MWGCE::FindRoot", __FILE__, __LINE__);
        return wgEval(true);
    }
    if (!(flags & wgFR_TRACK_ONLY)) {
        wgEval found = wgFind2DMode(e, x0);
        if (found.solverParms.solvid != 0) {
            if (usable) {
                Vector<T> v;
                GetEvec(found, v);
                // An eigenvector is defined only up to a factor, so the sign is chosen to agree
                // with the start vector; a repeated refinement then does not flip the field.
                if (zrerr() == 0 && v.size() == e0.size() && Re(Dot(e0, v)) < 0) {
                    for (int i = 1; i <= v.size(); ++i) v[i] = -v[i];
                    found.setEvec(v);
                }
            }
            e.CheckEval(found);
            return found;
        }
        // Flat W, too large a step or the iteration limit fail without setting zrerr in the search
        // itself; those cases go on to tracking if a start vector exists. A reported error ends
        // the refinement here.
        if (!usable || zrerr() != 0) {
            if (wgMsgLevel >= 3) lprintf("2D mode finder failed\n");
            return wgEval(true);
        }
    }
    // The failed search has moved the engine's state, so tracking begins again from the start
    // mode.
    e.SetFromEval(start, 0);
    if (zrerr() != 0) return wgEval(true);
    e.evec = e0;
    NormaliseEvec(e.evec);
    // e0 keeps the normalised start vector for the final orientation, while e.evec is replaced as
    // tracking proceeds.
    e0 = e.evec;
    x = x0;
    e.BuildW(e.Beta2FromEval(x));
    if (zrerr() != 0) return wgEval(true);
    wgSVDscratch<T> sc;
    Vector<double> change;
    // Each pass decomposes W at the current x, picks the singular vector closest to the tracked
    // one and lets the inner search drive its singular value to zero. The loop ends when a
    // converged inner search hardly moves x, so that the reference and the root belong together.
    for (int t = 1;; ++t) {
        if (!e.wReady) return wgEval(true);
        wgSVDstateT<T> st;
        wgSVDUpdate(st, change, e.work, sc);
        if (zrerr() != 0) return wgEval(true);
        int b = 1;
        // Starting below zero makes the first column win even with no overlap; ties keep the lower
        // index.
        double best = -1;
        for (int k = 1; k <= e.n; ++k) {
            T o = T(0.0);
            for (int i = 1; i <= e.n; ++i) o += Conj(st.V[i][k]) * e.evec[i];
            // The modulus is compared, so the arbitrary sign or phase of a singular vector does
            // not affect the choice.
            if (std::abs(o) > best) {
                best = std::abs(o);
                b = k;
            }
        }
        const T xBefore = x;
        const bool ok = wgFind2DMode2(x, st, e, b, innerLimit);
        if (zrerr() != 0) return wgEval(true);
        // Absolute tolerance scaled by |x|: for large eigenvalues an
        // unscaled errlim/100 would only be met by an unchanged x.
        if (ok && std::abs(x - xBefore) < wgErrLim / 100 * std::max(1.0, std::abs(x))) break;
        if (t >= wgRootIterLimit) {
            if (wgMsgLevel >= 3) lprintf("2D mode finder failed\n");
            return wgEval(true);
        }
        // A failed inner search does not replace the tracked vector, though x stays at its last
        // iterate and the next pass decomposes W there.
        if (ok)
            for (int i = 1; i <= e.n; ++i) e.evec[i] = st.V[i][b];
        e.BuildW(e.Beta2FromEval(x));
        if (zrerr() != 0) return wgEval(true);
    }
    // Orientation of the result against the start vector (its phase in the
    // complex build).
    const T d = Dot(e0, e.evec);
    if constexpr (std::is_same<T, double>::value) {
        if (d < 0)
            for (int i = 1; i <= e.n; ++i) e.evec[i] = -e.evec[i];
    } else {
        if (std::abs(d) > 0) {
            // With d = e0^H v, multiplying v by conj(d)/|d| makes the product real and positive;
            // an overlap of zero has no phase and leaves the vector alone.
            const T ph = std::conj(d) / std::abs(d);
            for (int i = 1; i <= e.n; ++i) e.evec[i] *= ph;
        }
    }
    x = Realish(x);
    wgEval result(true);
    SetModeAt(result, e, x);
    e.evecValid = true;
    e.StoreInEval(result);
    if (zrerr() != 0) return wgEval(true);
    if (result.solverParms.solvid != 0) e.CheckEval(result);
    return result;
}

// ---------------------------------------------------------------- boxed complex finder

namespace {

// Maps the plane (a, b) to eigenvalues centre + scale * (a + ib), so that the minimiser works with
// numbers of order one.
struct VfindContext {
    wgCCalcEngine* e;
    double scale;
    // Value of |W|^2 at the first point evaluated, which therefore gets rho = 1; negative while
    // unset. With ref = 4, a later |W|^2 of 1 gives 0.25.
    bigdouble ref;
    cx centre;
};

bigdouble Rho(VfindContext& c, double a, double b)
{
    const cx z = c.centre + c.scale * cx(a, b);
    const bigcomplex W = c.e->EvalW(z);
    // A failed or cancelled evaluation yields 1, the value at the first point, so it does not look
    // like an improvement to the line search.
    if (zrerr() != 0 || !c.e->wReady || wgRunStep()) return bigdouble(1.0);
    const bigdouble r = norm(W);
    if (c.ref < bigdouble(0.0)) c.ref = r;
    if (wgMsgLevel >= 4) lprintf("eval=%s, norm=%s\n", Text(z), r.ToString());
    return r / c.ref;
}

struct LineContext {
    VfindContext* c;
    // Start point and direction of the line; the direction has unit length, so t measures distance
    // in units of the context's scale.
    double a, b, da, db;
};

void LineValue(bigdouble& out, double t, void* p)
{
    LineContext& l = *static_cast<LineContext*>(p);
    out = Rho(*l.c, l.a + t * l.da, l.b + t * l.db);
}

// One steepest-descent step of rho from (a, b): forward-difference
// gradient, a bracket along the descent direction and Brent's line search.
void SteepestDescentStep(VfindContext& c, double& a, double& b, double tol, int itmax)
{
    const double h = 1e-6;
    // Evaluated first so that this point fixes the reference of a fresh context.
    const bigdouble f0 = Rho(c, a, b);
    const double ga = ((Rho(c, a + h, b) - f0) / bigdouble(h)).ToDouble();
    const double gb = ((Rho(c, a, b + h) - f0) / bigdouble(h)).ToDouble();
    const double g = std::hypot(ga, gb);
    // At a stationary point there is no descent direction, and (a, b) stays unchanged.
    if (zrerr() != 0 || !(g > 0) || !std::isfinite(g)) return;
    LineContext l{&c, a, b, -ga / g, -gb / g};
    double t1 = 0.01;
    bigdouble f1;
    LineValue(f1, t1, &l);
    // Bracket: shrink until the first trial improves, then grow while it does.
    for (int i = 0; i < 30 && !(f1 < f0) && zrerr() == 0; ++i) {
        t1 /= 4;
        LineValue(f1, t1, &l);
    }
    if (!(f1 < f0)) return;
    // Growing from t1 = 0.01 tries 0.02, 0.04 and so on until the value stops falling; then 0, t1
    // and t2 enclose a minimum.
    double t2 = 2 * t1;
    bigdouble f2;
    LineValue(f2, t2, &l);
    for (int i = 0; i < 40 && f2 < f1 && zrerr() == 0; ++i) {
        t1 = t2;
        f1 = f2;
        t2 *= 2;
        LineValue(f2, t2, &l);
    }
    double tmin = t1;
    BRENT(0.0, t1, t2, LineValue, &l, tol, tmin, itmax);
    // A cancel request is kept so that the caller sees it and gives up.
    if (int(zrerr()) != 0 && int(zrerr()) != ZRERR_CANCEL) zrerr().reset();  // iteration limit: keep best
    a += tmin * l.da;
    b += tmin * l.db;
}

}  // namespace

// x is the current iterate with value Wx, and f the other secant point with value Wf. i counts
// passes since the last restart and j the minimisation steps.
wgEval wgVfindroot2(wgCCalcEngine& e, cx& x, cx r, double h)
{
    wgEval result(true);
    // Absolute values keep lo below hi whatever signs the caller passes.
    r = cx(std::fabs(r.real()), std::fabs(r.imag()));
    cx lo = x - r, hi = x + r, f = 0.0, best = 0.0;
    bigcomplex Wx = e.EvalW(x), Wf;
    if (wgRunStep()) return Failed<cx>(result);
    int i = 0, j = 0;
    bool inside = true;
    cx xSaved = x;
    // Every pass either moves the iterate or counts towards the limit of
    // three minimisation steps; the pass count is bounded as well.
    for (long pass = 0;; ++pass) {
        if (zrerr() != 0 || !e.wReady) return Failed<cx>(result);
        if (pass > 100L * wgRootIterLimit) {
            zrerr().set("error in VFINDROOT2: unable to find root\n");
            return Failed<cx>(result);
        }
        // After a start or a minimisation step the older point is of no use, so a new partner is
        // placed at distance h.
        if (i == 0) {
            xSaved = x;
            best = x;
            f = x + h;
            Wf = e.EvalW(f);
            if (wgRunStep() || !e.wReady) return Failed<cx>(result);
        }
        const bool improved = abs(Wx) < abs(Wf);
        if (improved) best = x;
        if (wgMsgLevel >= 4) lprintf("%d eval=%s err=%s\n", i, Text(x), abs(Wx).ToString());
        if (std::abs(1.0 - f / x) < 1e-14) break;
        if (Wx != Wf) {
            // Same secant as in wgFind2DMode: for Wx = -2 at x = 1 and Wf = -1 at f = 2 the new x
            // is 1 + 1 * (-2 / -1) = 3.
            x = x + (f - x) * (Wx / (Wx - Wf)).ToComplex();
            // The comparisons are strict, so a half-width of zero rejects every secant step.
            inside = (x - lo).real() > 0 && (x - lo).imag() > 0 && (hi - x).real() > 0 && (hi - x).imag() > 0;
        } else {
            if (wgMsgLevel >= 4) lprintf("wgVfindroot2(): probably step too small...\n");
            // Equal values at points further apart than h call for a minimisation; closer points
            // get one more trial beyond f, for example x = 1 and f = 1.5 give 1.75.
            if (std::abs(f - x) > h) {
                inside = false;
            } else {
                x = f + (f - x) / 2.0;
                Wx = e.EvalW(x);
                if (wgRunStep() || !e.wReady) return Failed<cx>(result);
                if (Wx == Wf) {
                    if (wgMsgLevel >= 3) lprintf("wgVfindroot2(): yes, step IS too small!!\n");
                    zrerr().set("error in VFINDROOT2: required accuracy not achived\n");
                }
            }
        }
        if (j > 2) zrerr().set("error in VFINDROOT2: unable to find root\n");
        if (zrerr() != 0) return Failed<cx>(result);
        const int k = i++;
        // The first 14 passes after a restart may raise |W|; from then on a pass has to improve on
        // the other point. Leaving the box triggers a minimisation at any time.
        if (!((k < 14 || improved) && inside)) {
            if (std::abs(1.0 - f / x) < 1e-14) {
                zrerr().set("error in VFINDROOT2: required accuracy not achived\n");
                return Failed<cx>(result);
            }
            ++j;
            i = 0;
            if (wgMsgLevel >= 4) lprintf("\nzero search failed. doing a minimization step ...\n");
            VfindContext c{&e, std::fabs(h), bigdouble(-1.0), x};
            // The descent starts from the better point in units of |h|: with h = 0.001 and best -
            // x = 0.002, a is 2.
            double a = (best - x).real() / std::fabs(h), b = (best - x).imag() / std::fabs(h);
            SteepestDescentStep(c, a, b, wgErrLim, 10);
            if (zrerr() != 0) return Failed<cx>(result);
            x = c.centre + std::fabs(h) * cx(a, b);
            if (wgMsgLevel >= 4) lprintf("relooking for zero...\n");
        }
        lo = x - r;
        hi = x + r;
        Wf = Wx;
        // After a secant step xSaved is the point where the value just moved to Wf was taken, so f
        // and Wf stay a pair. After a restart both are replaced at the top of the next pass.
        f = xSaved;
        xSaved = x;
        Wx = e.EvalW(x);
        if (wgRunStep()) return Failed<cx>(result);
    }
    wgSolverParms p;
    e.GetCalcParms(p);
    if (zrerr() != 0) return Failed<cx>(result);
    // x is a reference, so the caller receives the cleaned root as well as the mode.
    x = Realish(x);
    result.SetEval(x, p);
    wgStampFromEngineGuide(result, e);
    return result;
}

// The template bodies live in this source file, so other files can link only the types
// instantiated here; a further scalar type needs its own lines.
template wgEval wgFind2DMode<double>(wgCalcEngineT<double>&, double);
template wgEval wgFind2DMode<cx>(wgCalcEngineT<cx>&, cx);
template bool wgFind2DMode2<double>(double&, const wgSVDstateT<double>&, wgCalcEngineT<double>&, int, int);
template bool wgFind2DMode2<cx>(cx&, const wgSVDstateT<cx>&, wgCalcEngineT<cx>&, int, int);
template wgEval wgFindRootT<double>(wgCalcEngineT<double>&, const wgEval&, int, int);
template wgEval wgFindRootT<cx>(wgCalcEngineT<cx>&, const wgEval&, int, int);

wgEval wgRCalcEngine::FindRoot(const wgEval& start, int innerLimit, int flags)
{
    return wgFindRootT<double>(*this, start, innerLimit, flags);
}

wgEval wgCCalcEngine::FindRoot(const wgEval& start, int innerLimit, int flags)
{
    return wgFindRootT<cx>(*this, start, innerLimit, flags);
}
