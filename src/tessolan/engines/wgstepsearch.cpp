/*
 * Locates modes as peaks of 1/W^2 in one list of samples kept in ascending order. StepSearchModes
 * updates the engine and runs StepSearchRoot once per symmetry class, all classes filing into the
 * same list. A pass samples inside each interval and tests the new point and its upper neighbour;
 * a peak must survive RefinePeak, a depth test, FindRoot and a bracket test before it is filed.
 * Errors travel through zrerr: a failed sample ends the search, while a non-fatal failure to
 * refine or polish one peak is cleared.
 */
#include "tessolan/engines/wgstepsearch.h"

#include <algorithm>
#include <cmath>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wglinemin.h"
#include "tessolan/engines/wgrootiso.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"

void wgStampFromEngineGuide(wgEval& mode, wgCalcEngine& e);

namespace {

using cx = std::complex<double>;

// Samples held at most: a search without a point limit ends with an error
// here rather than exhausting memory.
constexpr size_t kMaxSamples = size_t(1) << 20;

// Only the real part is kept. In the complex build the midpoints lie on the real axis; just the
// start values x0, x1 and x2 can carry an imaginary part.
struct WPoint {
    double x;
    bigdouble invW2;  // -1 marks a found mode
};

const bigdouble kMark(-1.0);

bool IsMark(const WPoint& p) { return p.invW2 == kMark; }
bool DebugTrace() { return (wgDebugLevel & 0x80) != 0; }
// A kill or an internal error ends the search; other failures of one peak
// only drop that peak.
bool Fatal() { return int(zrerr()) == ZRERR_CANCEL || int(zrerr()) == ZRERR_CODE; }

double Re(double v) { return v; }
double Re(cx v) { return v.real(); }
bigdouble Sq(const bigdouble& w) { return sqr(w); }
bigdouble Sq(const bigcomplex& w) { return norm(w); }

// 1/W^2; an exact zero of W gives the largest value a sample can hold.
template <class Big>
bigdouble InvSquare(const Big& W)
{
    const bigdouble w2 = Sq(W);
    if (w2 == bigdouble(0.0)) return bigdouble(1.0, 1000000);
    return bigdouble(1.0) / w2;
}

wgEval RefinePeak(double a, double b, double c, wgRCalcEngine& e) { return wgRefineModeBrent(a, b, c, e); }

// The complex build's mode estimate: Brent minimisation of |W|^2 along the
// real axis through the peak's bracket; FindRoot then leaves the axis.
struct CxBrent {
    wgCCalcEngine* e;
};

void CxObjective(bigdouble& result, double x, void* data)
{
    CxBrent& c = *static_cast<CxBrent*>(data);
    // Brent gets a defined value even when W cannot be evaluated. Once an error stands, further
    // calls return 1 without touching the engine, and RefinePeak checks zrerr afterwards.
    result = bigdouble(1.0);
    if (zrerr() != 0) return;
    const bigcomplex w = c.e->EvalW(cx(x, 0.0));
    if (zrerr() != 0 || !c.e->wReady) return;
    result = norm(w);
}

wgEval RefinePeak(double a, double b, double c, wgCCalcEngine& e)
{
    CxBrent ctx{&e};
    double x = b;
    BRENT(a, b, c, CxObjective, &ctx, 1e-11, x, 100);
    if (zrerr() != 0) return wgEval(true);
    wgSolverParms p;
    e.GetCalcParms(p);
    if (zrerr() != 0) return wgEval(true);
    wgEval mode(true);
    wgStampFromEngineGuide(mode, e);
    mode.SetEval(cx(x, 0.0), p);
    e.evecValid = false;
    e.StoreInEval(mode);
    return mode;
}

// The concrete engine type also selects the RefinePeak overload, so StepSearchRoot needs no branch
// of its own there.
template <class T>
using EngineOf = std::conditional_t<std::is_same<T, double>::value, wgRCalcEngine, wgCCalcEngine>;

}  // namespace

template <class T>
void StepSearchRoot(std::vector<wgEval>& found, const std::vector<wgEval>& known, T x0, T x1, T x2, int pointLimit,
                    wgCalcEngineT<T>& e, wgWClassFunc<T> Wf, int cls, int ncls, const wgZidodParms& zp, int remaining)
{
    using Big = typename wgBig<T>::type;
    EngineOf<T>* engine = dynamic_cast<EngineOf<T>*>(&e);
    if (!engine || !Wf) {
        CodeError("StepSearchRoot", __FILE__, __LINE__);
        return;
    }
    if (wgMsgLevel >= 3) lprintf("S%d", cls);
    const double top = wgEvalFromBeta2(e.betaSqMax, e.origsvp.lambda.GetValue()) + 1e-6;
    // Clamped before lo and hi are formed, so that x0 is tested against the range actually
    // searched.
    if (Re(x1) > top) x1 = T(top);
    const double lo = std::min(Re(x1), Re(x2)), hi = std::max(Re(x1), Re(x2));
    if (Re(x0) < lo || Re(x0) > hi) x0 = (x1 + x2) / 2.0;
    // From here x1 is the upper end. The list starts as x2, x1 and must stay ascending for the
    // neighbour tests and the placing of marks.
    if (Re(x2) > Re(x1)) std::swap(x1, x2);

    Array1d<Matrix<T>> ws;
    Big W;
    // False means no usable W, either through an error or because wReady is unset; outside the
    // peak refinement every caller then leaves the search.
    auto eval = [&](T x, bigdouble& inv) {
        Wf(W, e, x, cls, ncls, zp, ws);
        if (zrerr() != 0 || !e.wReady) return false;
        inv = InvSquare(W);
        return true;
    };
    bigdouble kept;
    if (!eval(x0, kept)) return;
    std::vector<WPoint> pts;
    bigdouble v;
    if (!eval(x2, v)) return;
    pts.push_back({Re(x2), v});
    if (!eval(x1, v)) return;
    pts.push_back({Re(x1), v});
    const double xKept = Re(x0), upperEnd = Re(x1), lowerEnd = Re(x2);

    int dots = 0;
    bool first = true;
    // The limit is tested between passes, so the last pass can overshoot it: with pointLimit 10
    // and no marks the list grows 2, 3, 5, 9, 17 and then stops.
    while (pointLimit == 0 || int(pts.size()) <= pointLimit) {
        if (wgRunStep()) return;
        if (pts.size() >= kMaxSamples) {
            zrerr().set("step search stopped after %d samples\n", int(pts.size()));
            return;
        }
        ModeFinderTrace(0, "\ntrying step= %.14g\n", pts[0].x - pts[1].x);
        std::vector<double> marks;
        const int N = int(pts.size());
        // Runs from the top down because each insertion shifts only the positions above it; the
        // intervals still to be visited keep their indices. N stays the count at the start of the
        // pass.
        for (int a = N - 1; a >= 1; --a) {
            const int b = a + 1;  // 1-based positions
            WPoint mid;
            // The first pass has a single interval and splits it at x0, which need not be its
            // middle.
            if (first) {
                mid = {xKept, kept};
            } else {
                const double m = (pts[size_t(a - 1)].x + pts[size_t(b - 1)].x) / 2;
                bigdouble inv;
                if (!eval(T(m), inv)) return;
                mid = {m, inv};
            }
            pts.insert(pts.begin() + (b - 1), mid);
            if (dots > 100) {
                if (wgMsgLevel >= 3) lprintf("\n");
                dots = 0;
            } else {
                if (wgMsgLevel >= 3) lprintf(".");
                ++dots;
            }
            const WPoint L = pts[size_t(a - 1)], M = pts[size_t(b - 1)], R = pts[size_t(b)];
            // F is the midpoint of the next interval up, already inserted in this pass. The
            // topmost interval has none and gets a mark, which rules out type 2.
            const WPoint F = b + 1 <= N ? pts[size_t(b + 1)] : WPoint{0.0, kMark};
            // A mark lies below every real sample and would make its neighbour look like a peak.
            if (IsMark(L) || IsMark(R)) continue;
            int type = 0;
            // Type 1 peaks at the new point, type 2 at the old point R. With L, M, R, F = 2, 6, 5,
            // 4 it is type 1; with 2, 3, 5, 4 it is type 2, bracketed by L, R and F. M need not be
            // compared for type 2: an M above R would also exceed L and give type 1.
            if (M.invW2 > L.invW2 && M.invW2 > R.invW2)
                type = 1;
            else if (!IsMark(F) && R.invW2 > L.invW2 && R.invW2 > F.invW2)
                type = 2;
            if (type == 0) continue;
            const double bx1 = L.x, bx2 = type == 1 ? M.x : R.x, bx3 = type == 1 ? R.x : F.x;
            ModeFinderTrace(0, "\ndetected peak %d in [%.14g , %.14g]\n", type, L.x, bx3);
            wgEval mode = RefinePeak(bx1, bx2, bx3, *engine);
            if (Fatal()) return;
            const double vx = mode.reval();
            if (mode.solverParms.solvid == 0 || vx < lowerEnd || vx > upperEnd) {
                if (DebugTrace()) {
                    zrerr().set("W did not converge!\n");
                    zrerr().display();
                }
                // A standing error would make the next eval fail and end the whole search.
                zrerr().reset();
                continue;
            }
            // A minimum of W^2 that is no zero: W^2 there is not far below
            // its mean over the three samples.
            bigdouble invV;
            T xv;
            if constexpr (std::is_same<T, double>::value)
                xv = mode.reval();
            else
                xv = mode.revalCx();
            if (!eval(xv, invV)) return;
            const bigdouble sumW2 = bigdouble(1.0) / L.invW2 + bigdouble(1.0) / M.invW2 + bigdouble(1.0) / R.invW2;
            // The left side is W^2 at the estimate over the mean W^2 of L, M and R. For sample
            // values 1, 2, 3 the mean is 2: an estimate with 1e-3 gives 5e-4 and is dropped, one
            // with 1e-6 gives 5e-7 and passes.
            if (bigdouble(3.0) / invV / sumW2 > bigdouble(1e-5)) {
                if (DebugTrace()) lprintf("bogus point!\n");
                continue;
            }
            wgEval polished = e.FindRoot(mode, wgRootIterLimit, 0);
            if (Fatal()) return;
            if (polished.solverParms.solvid == 0) {
                zrerr().reset();
                continue;
            }
            const double pv = polished.reval();
            // FindRoot may converge to a root outside this peak's bracket.
            if (pv < std::min(L.x, bx3) || pv > std::max(L.x, bx3)) {
                if (DebugTrace()) lprintf("failed to find evec!!\n");
                continue;
            }
            if (!DebugTrace() && wgMsgLevel >= 3) lprintf("o");
            polished.profile.engine = &e;
            polished.profile.nx = zp.nx.GetValue();
            polished.profile.ny = zp.ny.GetValue();
            bool isKnown = false;
            for (const wgEval& k : known)
                if (wgIsSameMode(&e, k, polished, true)) isKnown = true;
            if (!isKnown && wgInsertMode(found, polished, &e) > 0) {
                if (wgMsgLevel >= 3) lprintf("found S2 mode\n");
                // Known modes and those not inserted do not count; -1 never reaches zero.
                if (remaining > 0 && --remaining == 0) return;
            }
            if (zrerr() != 0) return;
            marks.push_back(vx);
        }
        first = false;
        // Marks wait until the pass is over, since inserting them earlier would shift its indices.
        // A mark at 1.3 among 0, 1, 2 goes before 2; the next pass still samples 1.15 and 1.65 but
        // tests no peak in those two intervals.
        for (double m : marks) {
            auto it = std::find_if(pts.begin(), pts.end(), [m](const WPoint& p) { return !(p.x < m); });
            if (it != pts.end()) pts.insert(it, WPoint{m, kMark});
        }
    }
}

template <class T>
void StepSearchModes(std::vector<wgEval>& found, const std::vector<wgEval>& known, T x0, T x1, T x2, int pointLimit,
                     wgCalcEngineT<T>& e, const wgZidodParms& zp, int modeLimit)
{
    const int count = e.SymmetryFactor(zp);
    e.UpdateEngine();
    if (zrerr() != 0) return;
    for (int c = 1; c <= count; ++c) {
        int left = -1;
        if (modeLimit != -1) {
            // Modes already in found at entry count too: with modeLimit 5 and 3 present, left is
            // 2. Returning here also keeps left from being 0, which StepSearchRoot would treat as
            // no limit.
            if (int(found.size()) >= modeLimit) return;
            left = modeLimit - int(found.size());
        }
        StepSearchRoot<T>(found, known, x0, x1, x2, pointLimit, e, EvalWClass<T>, c, count, zp, left);
        if (zrerr() != 0) return;
    }
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here.
template void StepSearchRoot<double>(std::vector<wgEval>&, const std::vector<wgEval>&, double, double, double, int,
                                     wgCalcEngineT<double>&, wgWClassFunc<double>, int, int, const wgZidodParms&, int);
template void StepSearchRoot<cx>(std::vector<wgEval>&, const std::vector<wgEval>&, cx, cx, cx, int, wgCalcEngineT<cx>&,
                                 wgWClassFunc<cx>, int, int, const wgZidodParms&, int);
template void StepSearchModes<double>(std::vector<wgEval>&, const std::vector<wgEval>&, double, double, double, int,
                                      wgCalcEngineT<double>&, const wgZidodParms&, int);
template void StepSearchModes<cx>(std::vector<wgEval>&, const std::vector<wgEval>&, cx, cx, cx, int, wgCalcEngineT<cx>&,
                                  const wgZidodParms&, int);
