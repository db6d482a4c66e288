// Powell's direction set without derivatives: line minimisations by
// golden-section bracketing and Brent's parabolic interpolation.
#include <cmath>
#include <cstdio>

#include "ostrakine/osrun.h"
#include "zrcore/base/zrerror.h"

namespace {

// Minimises a function of n variables without gradients by minimising along one line after
// another. PowellOptimise starts the local objective, sets up one direction per variable and hands
// over to PowellMinimise, which sweeps all directions until a sweep gains too little. Each line
// goes through LineMinimise: it loads gLine, brackets a minimum in the scalar t, then narrows it.
// The line functions take a bare function pointer, so the current line travels through the shared
// gLine, which allows one minimisation at a time. Pending errors in zrerr are checked after
// evaluations and unwind the search.
typedef double (*LineFunction)(double t);

// The line being minimised: origin + t * direction.
struct LineState {
    int n = 0;
    Vector<double> origin, direction, point;
} gLine;

double LineObjective(double t)
{
    for (int j = 1; j <= gLine.n; ++j) gLine.point[j] = gLine.origin[j] + t * gLine.direction[j];
    return osLocalObjective(gLine.point);
}

// A sign of 0 counts as positive, so a nonzero magnitude can't turn into 0 here.
double WithSign(double magnitude, double sign) { return sign >= 0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

// Walks downhill from a and b until the value rises again, leaving b between a and c with fb no
// higher than fa or fc, unless an error is pending. The points may come out in descending order.
void BracketMinimum(double& a, double& b, double& c, double& fa, double& fb, double& fc, LineFunction g)
{
    const double G = 1.618034, L = 100.0, eps = 1e-20;
    fa = g(a);
    fb = g(b);
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    // From a = 0 and b = 1 without a swap, c becomes 2.618034.
    c = b + G * (b - a);
    fc = g(c);
    // An error makes every value 0, which ends the loop.
    while (fb > fc && !zrerr()) {
        const double r = (b - a) * (fb - fc);
        const double q = (b - c) * (fb - fa);
        const double d = q - r;
        // With the three points on a straight line d is 0; eps keeps the division below finite.
        const double D = WithSign(std::fmax(std::fabs(d), eps), d);
        double u = b - ((b - c) * q - (b - a) * r) / (2.0 * D);
        const double ulim = b + L * (c - b);
        double fu;
        if ((b - u) * (u - c) > 0) {
            // The parabola's minimum lies between b and c. A value below fc makes b, u, c the
            // bracket, one above fb makes a, b, u; otherwise the fit gave nothing and a golden
            // step past c follows.
            fu = g(u);
            if (fu < fc) {
                a = b;
                b = u;
                fa = fb;
                fb = fu;
                return;
            }
            if (fu > fb) {
                c = u;
                fc = fu;
                return;
            }
            u = c + G * (c - b);
            fu = g(u);
        } else if ((c - u) * (u - ulim) > 0) {
            // Between c and the limit, a lower value means the descent goes on, so the points move
            // up one extra place before stepping again.
            fu = g(u);
            if (fu < fc) {
                b = c;
                c = u;
                u = c + G * (c - b);
                fb = fc;
                fc = fu;
                fu = g(u);
            }
        } else if ((u - ulim) * (ulim - c) >= 0) {
            u = ulim;
            fu = g(u);
        } else {
            // The parabola points back behind b, so its result is dropped for a plain golden step.
            u = c + G * (c - b);
            fu = g(u);
        }
        // Drops the oldest point; a must take b before b is overwritten.
        a = b;
        b = c;
        c = u;
        fa = fb;
        fb = fc;
        fc = fu;
    }
}

// The minimum inside the bracket; the abscissa is always the best point
// found, also at the iteration limit or on a pending error.
double BrentMinimise(double a, double b, double c, LineFunction g, double tolerance, double& abscissa)
{
    // The tolerance is relative to x, so floor keeps the step from vanishing when x is near 0.
    const double cgold = 0.381966, floor = 1e-10;
    double lo = std::fmin(a, c), hi = std::fmax(a, c);
    // x is the best point, w the second best and v the earlier w; d is the latest step and e the
    // one before it. As e starts at 0, the first pass takes a golden section step.
    double x = b, w = b, v = b, e = 0, d = 0;
    double fx = g(x), fw = fx, fv = fx;
    abscissa = x;
    if (zrerr()) return 0.0;
    for (int iter = 1; iter <= 100; ++iter) {
        const double m = 0.5 * (lo + hi);
        const double tol1 = tolerance * std::fabs(x) + floor, tol2 = 2.0 * tol1;
        // True once both ends of the interval lie within tol2 of x.
        if (std::fabs(x - m) <= tol2 - 0.5 * (hi - lo)) {
            abscissa = x;
            return fx;
        }
        bool parabola = false;
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0) p = -p;
            q = std::fabs(q);
            const double eold = e;
            e = d;
            // Accepts the parabolic step only if it is under half the step before last and lands
            // inside the interval. A q of 0 fails the first comparison, so p / q isn't reached
            // with it.
            if (!(std::fabs(p) >= std::fabs(0.5 * q * eold) || p <= q * (lo - x) || p >= q * (hi - x))) {
                d = p / q;
                const double u = x + d;
                if (u - lo < tol2 || hi - u < tol2) d = WithSign(tol1, m - x);
                parabola = true;
            }
        }
        if (!parabola) {
            // Steps into the longer part: with lo = 0, x = 1 and hi = 2.618, e is 1.618, d about
            // 0.618 and u about 1.618.
            e = x >= m ? lo - x : hi - x;
            d = cgold * e;
        }
        // Keeps u at least tol1 from x, as closer values would tell nothing new.
        const double u = std::fabs(d) >= tol1 ? x + d : x + WithSign(tol1, d);
        const double fu = g(u);
        if (zrerr()) {
            abscissa = x;
            return fu;
        }
        if (fu <= fx) {
            if (u >= x)
                lo = x;
            else
                hi = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x)
                lo = u;
            else
                hi = u;
            // w and v start out equal to x, so the tests for equality let worse points replace
            // these duplicates.
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    std::fprintf(stderr, "Too many iterations in brent\n");
    // The best point found and its own value: a value no point has would
    // enter the direction set's convergence test.
    abscissa = x;
    return fx;
}

// Minimises along p + t * direction, moves p to the minimum and makes the
// direction the displacement.
void LineMinimise(Vector<double>& p, Vector<double>& direction, int n, double& value)
{
    gLine.n = n;
    gLine.origin = p;
    gLine.direction = direction;
    gLine.point.alloc(n);
    double a = 0.0, b = 1.0, c = 0, fa = 0, fb = 0, fc = 0;
    BracketMinimum(a, b, c, fa, fb, fc, LineObjective);
    if (zrerr()) return;
    double len = 0;
    for (int j = 1; j <= n; ++j) len += direction[j] * direction[j];
    // A direction of (3, 4) has length 5 and gives 0.5, which BrentMinimise applies as a fraction
    // of t.
    const double tolerance = std::sqrt(len) / 10.0;
    double tmin = 0;
    value = BrentMinimise(a, b, c, LineObjective, tolerance, tmin);
    for (int j = 1; j <= n; ++j) {
        direction[j] *= tmin;
        p[j] += direction[j];
    }
}

void Column(const Matrix<double>& m, int i, int n, Vector<double>& out)
{
    for (int j = 1; j <= n; ++j) out[j] = m[j][i];
}

// The columns of dirs are the directions; p is moved in place and iteration holds the current
// sweep's number on return.
void PowellMinimise(Vector<double>& p, Matrix<double>& dirs, int n, double tolerance, int& iteration,
                    double& value)
{
    value = osLocalObjective(p);
    if (zrerr()) return;
    Vector<double> s(p), pe(n), d(n);
    bool warned = false;
    for (iteration = 1;; ++iteration) {
        const double f0 = value;
        double delta = 0;
        int k = 0;
        for (int i = 1; i <= n; ++i) {
            // LineMinimise overwrites its direction, so it gets a copy and the column keeps its
            // scale.
            Column(dirs, i, n, d);
            const double before = value;
            LineMinimise(p, d, n, value);
            if (zrerr()) return;
            if (std::fabs(before - value) > delta) {
                delta = std::fabs(before - value);
                k = i;
            }
        }
        // With tolerance 0.01, going from 100 to 99.5 stops (1 against 1.995), while 100 to 98
        // goes on (4 against 1.98). The equality also stops a run whose values are both 0.
        if (2.0 * std::fabs(f0 - value) <= tolerance * (std::fabs(f0) + std::fabs(value))) {
            char why[160];
            std::snprintf(why, sizeof why, "converged: sweep %d changed the value by less than the precision %g allows",
                          iteration, tolerance);
            osNoteStop(why);
            return;
        }
        // This only warns; the loop still ends by convergence or a pending error.
        if (iteration == 200 && !warned) {
            std::fprintf(stderr, "powell exceeding maximum iterations.\n");
            warned = true;
        }
        for (int j = 1; j <= n; ++j) {
            // Extrapolates the whole sweep once more: from s = 1 to p = 3 gives pe = 5 and d = 2.
            // s is reset last because both need the old start.
            pe[j] = 2.0 * p[j] - s[j];
            d[j] = p[j] - s[j];
            s[j] = p[j];
        }
        const double fe = osLocalObjective(pe);
        if (zrerr()) return;
        if (fe < f0) {
            const double a = f0 - value - delta, b = f0 - fe;
            // Negative when the sweep's overall direction is worth adopting. With f0 = 10, value =
            // 6, delta = 2 and fe = 5, t is 24 - 50 = -26, so it is taken.
            const double t = 2.0 * (f0 - 2.0 * value + fe) * a * a - delta * b * b;
            // k is 0 only when no line moved, which the convergence test
            // has already taken (a NaN value aside).
            if (t < 0 && k >= 1) {
                LineMinimise(p, d, n, value);
                if (zrerr()) return;
                for (int j = 1; j <= n; ++j) {
                    // The direction of largest decrease gives way, since the new one probably
                    // resembles it and keeping both would push the set towards linear dependence.
                    // The last column fills its place and the displacement goes last.
                    dirs[j][k] = dirs[j][n];
                    dirs[j][n] = d[j];
                }
            }
        }
    }
}

}  // namespace

void PowellOptimise(Vector<double>& x, int n, const Vector<double>& step, double precision, int budget,
                    int& iterations, double& value, osObjective objective, void* context)
{
    // Must come before PowellMinimise, whose evaluations all go through osLocalObjective.
    osStartLocal(objective, context, n, budget);
    iterations = 0;
    value = 0;
    if (n < 1) return;
    // A diagonal start: t = 1 along column i moves variable i by step[i], which is also the first
    // trial point of the bracketing.
    Matrix<double> dirs(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) dirs[i][j] = i == j ? step[i] : 0.0;
    PowellMinimise(x, dirs, n, precision, iterations, value);
}
