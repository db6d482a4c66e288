#include "tessolan/engines/wgcharfn.h"

#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrmatroutines.h"
#include "zrcore/project/zrprojnode.h"

void (*wgRunStepHook)() = nullptr;
double wgErrLim = 1e-12;

bool wgRunStep()
{
    if (zrerr() != 0) return true;
    // Without a hook of its own the step is the project's breath: in the
    // program it keeps the windows live and lets the kill button be
    // pressed (error 503); in a headless program it does nothing.
    if (wgRunStepHook)
        wgRunStepHook();
    else if (zrProjectBreatheHook)
        zrProjectBreatheHook();
    return zrerr() != 0;
}

namespace {
bigdouble BigOf(double v) { return bigdouble(v, 0); }
bigcomplex BigOf(std::complex<double> v) { return bigcomplex(v, 0); }
}  // namespace

template <class T>
typename wgBig<T>::type wgLUDeterminant(Matrix<T>& lu, int n, Array1d<int>& pivots)
{
    using Big = typename wgBig<T>::type;
    if (n <= 0) return Big(T(1.0), 0);
    if (lu.get_rows() != n || lu.get_cols() != n) {
        CodeError("wgLUDeterminant", __FILE__, __LINE__);
        return Big(T(1.0), 0);
    }
    if (pivots.get_dim() != n) pivots.alloc(1, n);
    lu.set_type(4);
    T parity = T(1.0);
    int* swaps = pivots;  // biased: swaps[1..n]
    // An exactly zero pivot is replaced by 1e-20 so that a singular but
    // otherwise regular matrix gives a tiny W instead of a failure.
    if (!Mludcmp(lu.get_rowtable(), n, swaps, &parity, 1e-20, 0)) return Big(T(0.0), 0);
    Big det = BigOf(parity);
    for (int i = 1; i <= n; ++i) det *= BigOf(lu[i][i]);
    return det;
}

template <class T>
void EvalWClass(typename wgBig<T>::type& W, wgCalcEngineT<T>& e, T x, int cls, int ncls, const wgZidodParms& zp,
                Array1d<Matrix<T>>& ws)
{
    using Big = typename wgBig<T>::type;
    if (ncls == 0) {
        W = e.EvalW(x);
        return;
    }
    W = Big(T(1.0), 0);
    if (wgRunStep()) return;
    if (cls < 1 || cls > ncls) {
        CodeError("EvalWClass", __FILE__, __LINE__);
        return;
    }
    Array1d<int> sel(1, ncls);
    for (int i = 1; i <= ncls; ++i) sel[i] = i == cls ? 1 : 0;
    e.BuildWSym(ws, e.Beta2FromEval(x), sel, zp);
    if (zrerr() != 0 || !e.wReady || e.n <= 0 || e.work.get_rows() != e.n) return;
    Matrix<T> lu = e.work;
    W = wgLUDeterminant(lu, e.n, e.pivots);
}

template bigdouble wgLUDeterminant<double>(Matrix<double>&, int, Array1d<int>&);
template bigcomplex wgLUDeterminant<cx>(Matrix<cx>&, int, Array1d<int>&);
template void EvalWClass<double>(bigdouble&, wgCalcEngineT<double>&, double, int, int, const wgZidodParms&,
                                 Array1d<Matrix<double>>&);
template void EvalWClass<cx>(bigcomplex&, wgCalcEngineT<cx>&, cx, int, int, const wgZidodParms&, Array1d<Matrix<cx>>&);
