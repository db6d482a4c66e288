// The downhill simplex (Nelder-Mead) over the independent variables.
#include <cmath>
#include <cstdio>

#include "ostrakine/osrun.h"
#include "zrcore/base/zrerror.h"

namespace {

// The local objective adapter: numbers the evaluations of one local run.
struct LocalAdapter {
    osObjective objective = nullptr;
    void* context = nullptr;
    int n = 0;
    int count = 0;
    // Zero or less means no limit.
    int budget = 0;
} gLocal;

}  // namespace

void osStartLocal(osObjective objective, void* context, int n, int budget)
{
    gLocal.objective = objective;
    gLocal.context = context;
    gLocal.n = n;
    gLocal.count = 0;
    gLocal.budget = budget;
}

int osLocalCount() { return gLocal.count; }

double osLocalObjective(const Vector<double>& p)
{
    // An earlier error is kept and no evaluation is made. The 0 returned is then not an objective
    // value, so a method must look at zrerr() before relying on it.
    if (zrerr()) return 0;
    if (gLocal.budget > 0 && gLocal.count >= gLocal.budget) {
        // The run has made the evaluations it may make: the method stops on
        // the pending code, which the dispatcher clears.
        zrerr().set(1000, "%s", "");
        return 0;
    }
    // Counted before the call, so the first evaluation is number 1; with a budget of 3 the fourth
    // call sets the code instead.
    ++gLocal.count;
    return gLocal.objective(p, gLocal.count, gLocal.context);
}

namespace {

double LocalObjective(const Vector<double>& p) { return osLocalObjective(p); }

void Row(const Matrix<double>& m, int i, int n, Vector<double>& out)
{
    for (int j = 1; j <= n; ++j) out[j] = m[i][j];
}

// Moves the worst vertex along the line through the centroid of the others: fac -1 reflects it, 2
// doubles its distance, 0.5 halves it. For n = 2 and a coordinate of 0, 2 and 6 (worst), psum is 8
// and fac -1 gives 8 * 1 - 6 * 2 = -4, the mirror of 6 about 1. The trial value is returned even
// when the vertex stays.
double SimplexTry(Matrix<double>& p, Vector<double>& y, Vector<double>& psum, int n, int ihi, double fac)
{
    const double fac1 = (1.0 - fac) / n;
    const double fac2 = fac1 - fac;
    Vector<double> ptry(n);
    for (int j = 1; j <= n; ++j) ptry[j] = psum[j] * fac1 - p[ihi][j] * fac2;
    const double ytry = LocalObjective(ptry);
    if (ytry < y[ihi]) {
        y[ihi] = ytry;
        for (int j = 1; j <= n; ++j) {
            // Reads the old coordinate before the next line overwrites it, which keeps psum right
            // without a new VertexSum.
            psum[j] += ptry[j] - p[ihi][j];
            p[ihi][j] = ptry[j];
        }
    }
    return ytry;
}

void VertexSum(const Matrix<double>& p, int n, Vector<double>& psum)
{
    for (int j = 1; j <= n; ++j) {
        double s = 0;
        for (int i = 1; i <= n + 1; ++i) s += p[i][j];
        psum[j] = s;
    }
}

void SimplexMinimise(Matrix<double>& p, Vector<double>& y, int n, double ftol, int& nfunk)
{
    const int mpts = n + 1;
    Vector<double> psum(n), v(n);
    nfunk = 0;
    VertexSum(p, n, psum);
    if (zrerr()) return;
    for (;;) {
        int ilo = 1;
        for (int i = 1; i <= mpts; ++i)
            if (y[i] <= y[ilo]) ilo = i;
        int ihi, inhi;
        if (y[1] > y[2]) {
            ihi = 1;
            inhi = 2;
        } else {
            ihi = 2;
            inhi = 1;
        }
        // With values 3, 5, 4 the start is ihi 2, inhi 1, and vertex 3 then becomes inhi. Without
        // i != ihi the worst vertex would also be taken as second worst.
        for (int i = 1; i <= mpts; ++i) {
            if (y[i] > y[ihi]) {
                inhi = ihi;
                ihi = i;
            } else if (y[i] > y[inhi] && i != ihi) {
                inhi = i;
            }
        }
        // The added 1 keeps the divisor above zero and makes the test nearly absolute for small
        // values: 100 and 101 give 2 / 202, about 0.0099.
        const double rtol = 2.0 * std::fabs(y[ihi] - y[ilo]) / (std::fabs(y[ihi]) + std::fabs(y[ilo]) + 1.0);
        if (ftol > rtol) {
            char why[160];
            std::snprintf(why, sizeof why, "converged: the simplex's values agree within the precision %g", ftol);
            osNoteStop(why);
            std::swap(y[1], y[ilo]);
            for (int j = 1; j <= n; ++j) std::swap(p[1][j], p[ilo][j]);
            return;
        }
        if (nfunk >= 5000) zrerr().set(1, "NMAX exceeded");
        // Two trials are charged in advance; the last branch gives one back when the reflection
        // alone was enough.
        nfunk += 2;
        double ytry = SimplexTry(p, y, psum, n, ihi, -1.0);
        if (ytry <= y[ilo]) {
            SimplexTry(p, y, psum, n, ihi, 2.0);
        } else if (ytry >= y[inhi]) {
            const double ysave = y[ihi];
            ytry = SimplexTry(p, y, psum, n, ihi, 0.5);
            if (ytry >= ysave) {
                for (int i = 1; i <= mpts; ++i) {
                    if (i == ilo) continue;
                    for (int j = 1; j <= n; ++j) p[i][j] = psum[j] = 0.5 * (p[i][j] + p[ilo][j]);
                    Row(p, i, n, v);
                    y[i] = LocalObjective(v);
                }
                nfunk += n;
                // The shrink moved every vertex but the best and used psum as scratch, so the sums
                // are made afresh.
                VertexSum(p, n, psum);
            }
        } else {
            --nfunk;
        }
        if (zrerr()) return;
    }
}

}  // namespace

void SimplexOptimise(const Vector<double>& x, int n, const Vector<double>& step, double precision, int& evaluations,
                     osObjective objective, void* context)
{
    // Budget 0 turns the adapter's limit off; the loop's own count of 5000 bounds the run instead.
    osStartLocal(objective, context, n, 0);
    evaluations = 0;
    if (n < 1) return;
    Matrix<double> p(n + 1, n);
    Vector<double> y(n + 1), v(n);
    for (int k = 1; k <= n + 1; ++k) {
        for (int j = 1; j <= n; ++j) p[k][j] = x[j];
        // Vertices 1 to n each step along one axis and vertex n + 1 stays at x: from (1, 1) with
        // steps 0.5 and 0.2 come (1.5, 1), (1, 1.2) and (1, 1).
        if (k <= n) p[k][k] += step[k];
    }
    for (int k = 1; k <= n + 1; ++k) {
        Row(p, k, n, v);
        y[k] = LocalObjective(v);
    }
    SimplexMinimise(p, y, n, precision, evaluations);
}
