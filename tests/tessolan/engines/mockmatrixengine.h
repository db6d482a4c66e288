// A real or complex engine whose characteristic matrix is a closed-form
// function of β², for the tests of the root finders and the scans: the
// expected modes are the roots of that function, known exactly.
#ifndef TESTS_TESSOLAN_ENGINES_MOCKMATRIXENGINE_H
#define TESTS_TESSOLAN_ENGINES_MOCKMATRIXENGINE_H

#include <cmath>
#include <complex>
#include <functional>
#include <type_traits>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"

// Solver ids of the mock engines, registered once with polishing allowed.
constexpr int kMockRealId = 0x201, kMockComplexId = 0x209;

inline void RegisterMockEngines()
{
    static bool done = false;
    if (done) return;
    done = true;
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    const int kinds[] = {1, 0};
    wgSolverOps ops = wgNullSolverOps();
    // Two parameter sets count as the same when solver id and wavelength match exactly, with no
    // tolerance; no other setting is compared.
    ops.sameParms = [](const wgSolverParms& a, const wgSolverParms& b) {
        return a.solvid == b.solvid && a.lambda.GetValue() == b.lambda.GetValue();
    };
    reg.Register(&wgRCalcEngine::cinfo_wgRCalcEngine, nullptr, ops, true, kMockRealId, 0, "MOCKR", "mock real", kinds,
                 nullptr, true, true, false);
    reg.Register(&wgCCalcEngine::cinfo_wgCCalcEngine, nullptr, ops, true, kMockComplexId, 0, "MOCKC", "mock complex",
                 kinds, nullptr, true, true, false);
}

// double selects the real base engine; any other T falls through to the complex one.
template <class T>
using MockBase = std::conditional_t<std::is_same<T, double>::value, wgRCalcEngine, wgCCalcEngine>;

template <class T>
class MockMatrixEngine : public MockBase<T> {
public:
    using Fill = std::function<void(Matrix<T>& W, T beta2)>;
    // There is no waveguide behind the engine, so the constructor sets order, k0 and betaSqMax by
    // hand. At the default wavelength of 1.55, k0 is about 4.054.
    MockMatrixEngine(int order, Fill f, double lambda = 1.55) : MockBase<T>(nullptr), fill(std::move(f))
    {
        RegisterMockEngines();
        this->n = order;
        wgSolverParms p;
        p.solvid = std::is_same<T, double>::value ? kMockRealId : kMockComplexId;
        p.lambda = lambda;
        this->SetCalcParms(p, nullptr);
        this->k0 = 2 * M_PI / lambda;
        this->betaSqMax = 1e3;
    }
    void BuildW(T beta2) override
    {
        ++builds;
        lastBeta2.push_back(beta2);
        // The build is counted and its argument recorded before this test, so a failed build shows
        // in both. With failAfter = 2 the third build is the first to fail; 0 fails the first, and
        // a negative value turns this off.
        if (failAfter >= 0 && builds > failAfter) {
            zrerr().set(ZRERR_CANCEL, "Kill pressed");
            this->wReady = false;
            return;
        }
        if (this->work.get_rows() != this->n) this->AllocWork();
        // Clearing first means fill need only write the nonzero elements, and nothing survives
        // from the previous beta2.
        this->work.zero();
        fill(this->work, beta2);
        this->wReady = true;
    }
    void StoreInEval(wgEval& mode) override
    {
        // Without a valid, non-empty eigenvector the mode is left as it was.
        if (this->evecValid && this->evec.size() > 0) mode.setEvec(this->evec);
    }
    void SetFromEval(const wgEval& mode, int) override
    {
        if (mode.hasEvec()) mode.getEvec(this->evec);
    }
    void CheckEval(wgEval& mode) override
    {
        // Counts each call, whatever the base then makes of the mode.
        ++finished;
        MockBase<T>::CheckEval(mode);
    }

    Fill fill;
    int builds = 0, finished = 0;
    int failAfter = -1;  // builds after this many set error 503
    std::vector<T> lastBeta2;
};

// Q diag(eig - x) Q^T for an orthogonal Q (Householder reflection of v).
inline void HouseholderQ(Matrix<double>& Q, const std::vector<double>& v)
{
    const int n = int(v.size());
    double s = 0;
    for (double a : v) s += a * a;
    Q.alloc(n, n);
    // v need not have unit length, since s divides it out, but it must not be all zeros. For v =
    // (1, 1), s = 2 and Q is 0 on the diagonal and -1 off it. Matrix indices start at 1, vector
    // indices at 0.
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) Q[i][j] = (i == j ? 1.0 : 0.0) - 2 * v[i - 1] * v[j - 1] / s;
}

// W must already be allocated to the size of eig. Its eigenvalues are eig[k] - x, so it is
// singular just where x meets an entry: eig = {2, 5} at x = 3 gives -1 and 2, hence determinant
// -2. A repeated entry makes a multiple root.
inline void SymmetricWithEigenvalues(Matrix<double>& W, const Matrix<double>& Q, const std::vector<double>& eig,
                                     double x)
{
    const int n = int(eig.size());
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = 0;
            for (int k = 1; k <= n; ++k) s += Q[i][k] * (eig[size_t(k - 1)] - x) * Q[j][k];
            W[i][j] = s;
        }
}

#endif
