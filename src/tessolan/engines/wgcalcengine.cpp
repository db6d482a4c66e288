/*
 * Holds the storage for field samples along a line, the neutral defaults of the base engine, and
 * the evaluation of the characteristic function W shared by real and complex engines. SetCalcParms
 * stores the settings that GetCalcParms returns and that the conversion to beta squared takes its
 * wavelength from, so it has to run before W is evaluated. EvalW then lets BuildW fill the matrix
 * and returns its determinant. The Brent refinement minimises the square of that value and writes
 * the result into a mode. Errors travel through the pending state of zrerr, which is tested
 * between these steps.
 */
#include "tessolan/engines/wgcalcengine.h"

#include <cmath>
#include <new>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wglinemin.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrmatroutines.h"

// ---------------------------------------------------------------- field lines

template <class T>
void wgFieldLineData<T>::Alloc(int nseg)
{
    // Frees first, so a line can be reused with another size. This also clears the imag flags and
    // deletes ws, so both have to be set after Alloc, not before.
    Free();
    if (nseg < 0) return;
    points = nseg + 1;
    // The trailing parentheses zero the block. Example: nseg = 4 gives 5 points and 30 values, and
    // comp[2] starts at value 10.
    block = new T[size_t(6) * size_t(points)]();
    for (int i = 0; i < 6; ++i) comp[i] = block + size_t(i) * size_t(points);
}

template <class T>
void wgFieldLineData<T>::Free()
{
    // Alloc and the destructor both come through here. Deleting null does nothing and each pointer
    // is reset, so repeated calls do no harm.
    delete[] block;
    block = nullptr;
    for (int i = 0; i < 6; ++i) {
        comp[i] = nullptr;
        imag[i] = false;
    }
    delete ws;
    ws = nullptr;
    points = 0;
}

// The member templates are defined in this source file, so other element types would not link
// without a line here.
template struct wgFieldLineData<double>;
template struct wgFieldLineData<cx>;

// ---------------------------------------------------------------- wgCalcEngine

zrClassInfo wgCalcEngine::cinfo_wgCalcEngine("wgCalcEngine", &Updatable::cinfo_Updatable, nullptr, nullptr);
zrClassInfo wgRCalcEngine::cinfo_wgRCalcEngine("wgRCalcEngine", &wgCalcEngine::cinfo_wgCalcEngine, nullptr, nullptr);
zrClassInfo wgCCalcEngine::cinfo_wgCCalcEngine("wgCCalcEngine", &wgCalcEngine::cinfo_wgCalcEngine, nullptr, nullptr);

zrClassInfo* wgCalcEngine::getClassInfo() const { return &cinfo_wgCalcEngine; }
zrClassInfo* wgRCalcEngine::getClassInfo() const { return &cinfo_wgRCalcEngine; }
zrClassInfo* wgCCalcEngine::getClassInfo() const { return &cinfo_wgCCalcEngine; }

wgCalcEngine* wgCalcEngine::CreateObject(WGuide* guideNode) { return new (std::nothrow) wgCalcEngine(guideNode); }

wgCalcEngine::~wgCalcEngine() = default;

void wgCalcEngine::UpdateEngine() { Update(nullptr); }

void wgCalcEngine::SetCalcParms(const wgSolverParms& svp, Materbase* db)
{
    origsvp = svp.FindActive();
    materbase = db;
}

void wgCalcEngine::GetCalcParms(wgSolverParms& out) const
{
    // A solver id of 0 marks settings that were never stored; out then keeps what the caller had
    // in it.
    if (origsvp.solvid == 0) {
        CodeError("wgCalcEngine::GetCalcParms\nforgot to set origsvp in overridden SetCalcParms(..)?", "wgce",
                  __LINE__);
        return;
    }
    out = origsvp;
}

void wgCalcEngine::SetFromEval(const wgEval&, int) {}
void wgCalcEngine::StoreInEval(wgEval&) {}
WGuide* wgCalcEngine::GetSolvedGuide() { return nullptr; }

wgEval wgCalcEngine::FindRoot(const wgEval&, int, int) { return wgEval(true); }

void wgCalcEngine::FindModes(const wgZidodParms&, wgProgressSink, wgModeSink, wgBasisSetContext*) {}

void wgCalcEngine::SearchSettings(wgSolverParms&, const wgZidodParms&, bool) const {}

bool wgCalcEngine::FindModesNear(const std::vector<double>&, const wgZidodParms&, wgModeSink, wgBasisSetContext*)
{
    return false;
}

void wgCalcEngine::CheckEval(wgEval& mode) { mode.imprecise = 0; }

void wgCalcEngine::CalcModeData(wgModeData&, int&) {}

bool wgCalcEngine::CalcOverlaps(wgCalcEngine*, const Array1d<wgEval*>&, const Array1d<wgEval*>&, Matrix<cx>&,
                                Matrix<cx>&, Matrix<cx>&, Matrix<cx>&, Matrix<cx>&, Matrix<cx>&, double, double, double,
                                double)
{
    // The error is set before returning false, which keeps the rule that the result is true only
    // when none is pending.
    zrerr().set("%s does not support Special Complete joint method\n", getClassName());
    return false;
}

bool wgCalcEngine::getNormFact(cx&) { return false; }

int wgCalcEngine::AreEqual(const wgEval&, const wgEval&) { return -1; }
bool wgCalcEngine::RicherBasis(wgSolverParms&) const { return false; }

// ---------------------------------------------------------------- wgCalcEngineT

namespace {
double K0At(const wgSolverParms& p)
{
    const double l = p.lambda.GetValue();
    // A wavelength of zero or less yields 0, which Beta2FromEval takes as the sign to leave its
    // value unscaled.
    return l > 0 ? 2 * M_PI / l : 0.0;
}

}  // namespace

template <class T>
T wgCalcEngineT<T>::Beta2FromEval(T x) const
{
    // Type 0 means x already is beta squared; otherwise x is scaled by k squared. Example: a
    // wavelength of 1.5 gives k of about 4.19, so x = 4 becomes about 70.2.
    if (wgEvalType == 0) return x;
    const double k = K0At(origsvp);
    return k > 0 ? x * (k * k) : x;
}

template <class T>
void wgCalcEngineT<T>::AllocWork()
{
    // n must be set before the call; an order of zero or less releases the buffers instead of
    // sizing them.
    if (n <= 0) {
        FreeWork();
        return;
    }
    evec.alloc(n);
    work.alloc(n, n);
    pivots.alloc(1, n);
}

template <class T>
void wgCalcEngineT<T>::FreeWork()
{
    evec.unalloc();
    work.unalloc();
    pivots.unalloc();
}

template <class T>
typename wgCalcEngineT<T>::Big wgCalcEngineT<T>::EvalW(T x)
{
    // A pending error or a kill gives 1, which no finder takes for a root.
    if (wgRunStep()) return Big(T(1.0), 0);
    // BuildW reports through wReady and the base version leaves it false, so an engine has to
    // override BuildW or EvalW to obtain a W.
    BuildW(Beta2FromEval(x));
    // The row count guards against a work matrix whose size no longer matches n, which the
    // factorisation below relies on.
    if (zrerr() != 0 || !wReady || n <= 0 || work.get_rows() != n) return Big(T(1.0), 0);
    // Factorised in a copy: `work` keeps the matrix for the singular-value
    // tracking, which reads it after W.
    Matrix<T> lu = work;
    return wgLUDeterminant(lu, n, pivots);
}

template class wgCalcEngineT<double>;
template class wgCalcEngineT<cx>;

// ---------------------------------------------------------------- Brent refinement

namespace {

struct BrentContext {
    wgRCalcEngine* engine;
    bigdouble last;
};

void BrentObjective(bigdouble& result, double x, void* data)
{
    BrentContext& c = *static_cast<BrentContext*>(data);
    // Preset so that each early return hands the minimiser a defined value. Once an error is
    // pending, further calls return at once without building W.
    result = bigdouble(1.0);
    if (zrerr() != 0) return;
    const bigdouble w = c.engine->EvalW(x);
    if (zrerr() != 0 || !c.engine->wReady) return;
    c.last = w;
    if (wgMsgLevel >= 4) lprintf("eval=%.14f err=%s\n", std::sqrt(std::fabs(x)), w.ToString());
    // W can change sign at a root, where it has no minimum; its square touches zero there. It
    // stays a bigdouble because squaring doubles the exponent.
    result = sqr(w);
}

}  // namespace

void wgStampFromEngineGuide(wgEval& mode, wgCalcEngine& e);

wgEval wgRefineModeBrent(double a, double b, double c, wgRCalcEngine& e)
{
    wgEval mode(true);
    BrentContext ctx{&e, bigdouble(1.0)};
    // Starts from the best guess b; the x left after the search becomes the eigenvalue of the
    // mode.
    double x = b;
    BRENT(a, b, c, BrentObjective, &ctx, 1e-11, x, 100);
    // The objective returns 1 after an error, so x would mean nothing then and an empty mode is
    // returned.
    if (zrerr() != 0) return wgEval(true);
    wgSolverParms p;
    e.GetCalcParms(p);
    if (zrerr() != 0) return mode;
    wgStampFromEngineGuide(mode, e);
    mode.SetEval(x, p);
    // The last W evaluated need not belong to the final x, so an eigenvector kept from earlier
    // must not count as valid when the mode is stored.
    e.evecValid = false;
    e.StoreInEval(mode);
    return mode;
}
