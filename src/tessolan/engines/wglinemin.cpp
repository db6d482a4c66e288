/*
 * Finds a minimum of a function of several variables along one direction. DESCENTSTEP gets the
 * direction from NUMGRAD and passes it to LINEMIN, which stores start and direction in a
 * LineMinContext and reduces the problem to one variable. BRACKET then finds three abscissae
 * enclosing a minimum and BRENT narrows them, both calling LINEFUNC through LineFuncAdapter.
 * Problems are reported on the error record, not by a return value.
 */
#include "tessolan/engines/wglinemin.h"

#include <cmath>
#include <utility>

#include "zrcore/base/zrerror.h"

namespace {
constexpr double kGold = 0.381966;   // golden-section fraction
constexpr double kRatio = 1.618034;  // golden ratio
constexpr double kTiny = 1e-20;      // parabola denominator floor
constexpr double kLimit = 100.0;     // parabolic magnification limit
constexpr int kBracketSteps = 1000;
// Keeps the tolerance above zero when the minimum lies at or near x = 0, where tol * |x| vanishes.
constexpr double kZeps = 1e-10;  // absolute tolerance floor
}  // namespace

bigdouble BRENT(double ax, double bx, double cx, wgBigFunc1 f, void* data, double tol, double& xmin, int itmax)
{
    double a = ax < cx ? ax : cx;
    double b = ax > cx ? ax : cx;
    // x is the best point so far, w the second best and v the previous w; a and b enclose the
    // minimum. They start equal, and e = 0 makes the first step a golden section, since a parabola
    // needs three distinct points.
    double x = bx, w = bx, v = bx;
    bigdouble fx;
    f(fx, bx, data);
    bigdouble fw = fx, fv = fx;
    double e = 0.0, d = 0.0;
    for (int iter = 1; iter <= itmax; ++iter) {
        if (zrerr() == ZRERR_CANCEL) break;
        const double xm = 0.5 * (a + b);
        const double tol1 = tol * std::fabs(x) + kZeps;
        const double tol2 = 2.0 * tol1;
        // The farther end of the interval lies |x - xm| + (b - a) / 2 from x, so this stops once
        // both ends are within tol2 of x.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            xmin = x;
            return fx;
        }
        bool golden = true;
        if (std::fabs(e) > tol1) {
            const bigdouble r = bigdouble(x - w) * (fx - fv);
            bigdouble q = bigdouble(x - v) * (fx - fw);
            bigdouble p = bigdouble(x - v) * q - bigdouble(x - w) * r;
            q = bigdouble(2.0) * (q - r);
            if (q > bigdouble(0.0)) p = -p;
            q = fabs(q);
            const bigdouble etemp(e);
            e = d;
            // The parabola's step p / q is taken only if it is shorter than half the step before
            // last and lands inside (a, b). Comparing products avoids dividing too early: with q =
            // 0 the first test holds, and the golden section is used instead.
            if (!(fabs(p) >= fabs(bigdouble(0.5) * q * etemp) || p <= q * bigdouble(a - x) ||
                  p >= q * bigdouble(b - x))) {
                d = (p / q).ToDouble();
                const double u = x + d;
                // A point almost on an end of the interval would tell little, so the step becomes
                // tol1 towards the middle.
                if (u - a < tol2 || b - u < tol2) d = xm - x > 0 ? tol1 : -tol1;
                golden = false;
            }
        }
        if (golden) {
            // The golden section goes into the larger of the two parts, and e records that part's
            // full length for the next parabola test.
            e = x >= xm ? a - x : b - x;
            d = kGold * e;
        }
        // Points closer than tol1 to x are not tried, because their values could not be told apart
        // reliably.
        const double u = std::fabs(d) >= tol1 ? x + d : (d > 0 ? x + tol1 : x - tol1);
        bigdouble fu;
        f(fu, u, data);
        if (fu <= fx) {
            // The new point is at least as good, so the old x becomes the end of the interval on
            // the side away from u.
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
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
    // Reached when the iterations run out or a kill is pending; a kill keeps its own error, and
    // the best point is returned in both cases.
    if (zrerr() != ZRERR_CANCEL) zrerr().set("Too many iterations in BRENT");
    xmin = x;
    return fx;
}

void BRACKET(double& ax, double& bx, double& cx, bigdouble& fa, bigdouble& fb, bigdouble& fc, wgBigFunc1 f, void* data)
{
    f(fa, ax, data);
    f(fb, bx, data);
    // The swap makes a to b the downhill direction, so bx may end up below ax and the triple may
    // run either way. The tests below use products of differences for that reason.
    if (fb > fa) {
        std::swap(ax, bx);
        std::swap(fa, fb);
    }
    cx = bx + kRatio * (bx - ax);
    f(fc, cx, data);
    for (int step = 0; fb > fc; ++step) {
        if (step >= kBracketSteps || !std::isfinite(cx)) {
            zrerr().set("No minimum bracketed in BRACKET\n");
            return;
        }
        if (zrerr() == ZRERR_CANCEL) return;
        // u is the vertex of the parabola through the three points. For (x - 3)^2 from 0 and 1, cx
        // is 2.618 and u comes out as 3; the step beyond it is 3.618, and the triple ends as
        // 2.618, 3, 3.618.
        const bigdouble r = bigdouble(bx - ax) * (fb - fc);
        const bigdouble q = bigdouble(bx - cx) * (fb - fa);
        const bigdouble qr = q - r;
        // The floor avoids a division by zero when the three points lie on a straight line.
        bigdouble s = fabs(qr) > bigdouble(kTiny) ? fabs(qr) : bigdouble(kTiny);
        if (!(qr > bigdouble(0.0))) s = -s;
        double u =
            (bigdouble(bx) - (bigdouble(bx - cx) * q - bigdouble(bx - ax) * r) / (bigdouble(2.0) * s)).ToDouble();
        const double ulim = bx + kLimit * (cx - bx);
        bigdouble fu;
        // u lies between bx and cx: a value below fc puts a minimum between bx and cx, and one
        // above fb puts it between ax and u. Otherwise the parabola was no help and a golden step
        // follows.
        if ((bx - u) * (u - cx) > 0.0) {
            f(fu, u, data);
            if (fu < fc) {
                ax = bx;
                bx = u;
                fa = fb;
                fb = fu;
                return;
            }
            if (fu > fb) {
                cx = u;
                fc = fu;
                return;
            }
            u = cx + kRatio * (cx - bx);
            f(fu, u, data);
        } else if ((cx - u) * (u - ulim) > 0.0) {
            f(fu, u, data);
            if (fu < fc) {
                bx = cx;
                cx = u;
                u = u + kRatio * (u - bx);
                fb = fc;
                fc = fu;
                f(fu, u, data);
            }
        } else if ((u - ulim) * (ulim - cx) >= 0.0) {
            // Caps the jump at kLimit times the last interval, since a nearly straight parabola
            // can have its vertex very far away.
            u = ulim;
            f(fu, u, data);
        } else {
            u = cx + kRatio * (cx - bx);
            f(fu, u, data);
        }
        ax = bx;
        bx = cx;
        cx = u;
        fa = fb;
        fb = fc;
        fc = fu;
    }
    // Values at infinite abscissae compare as nothing: no bracket was found.
    if (!std::isfinite(ax) || !std::isfinite(bx) || !std::isfinite(cx))
        zrerr().set("No minimum bracketed in BRACKET\n");
}

bigdouble LINEFUNC(double x, LineMinContext& context)
{
    std::vector<double> xt(static_cast<size_t>(context.n) + 1, 0.0);
    // The product is formed as a bigdouble and only then converted, so a direction component
    // outside the range of a double can still give a usable step.
    for (int j = 1; j <= context.n; ++j)
        xt[static_cast<size_t>(j)] = context.start[static_cast<size_t>(j)] +
                                     (bigdouble(x, 0) * context.direction[static_cast<size_t>(j)]).ToDouble();
    bigdouble value;
    context.func(value, xt.data(), context.data);
    return value;
}

namespace {
void LineFuncAdapter(bigdouble& result, double x, void* context)
{
    result = LINEFUNC(x, *static_cast<LineMinContext*>(context));
}
}  // namespace

void LINEMIN(double* p, bigdouble* xi, int n, bigdouble& fret, wgBigFuncN func, void* data, int itmax, double tol)
{
    LineMinContext context;
    context.n = n;
    // Copied because p and xi are overwritten below; entry 0 is copied too, so both arrays need n
    // + 1 entries.
    context.start.assign(p, p + n + 1);
    context.direction.assign(xi, xi + n + 1);
    context.func = func;
    context.data = data;
    double ax = 0.0, xx = 1.0, bx = 2.0, xmin = 0.0;
    bigdouble fa, fx, fb;
    // The search starts from steps 0 and 1, and BRACKET computes the third point itself.
    BRACKET(ax, xx, bx, fa, fx, fb, LineFuncAdapter, &context);
    fret = BRENT(ax, xx, bx, LineFuncAdapter, &context, tol, xmin, itmax);
    for (int j = 1; j <= n; ++j) {
        xi[j] = xi[j] * bigdouble(xmin, 0);
        p[j] = p[j] + xi[j].ToDouble();
    }
}

void NUMGRAD(const Vector<double>& x, const bigdouble& f0, bigdouble* g, wgBigFuncN func, void* data)
{
    const int n = x.size();
    std::vector<double> xt(static_cast<size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) xt[static_cast<size_t>(i)] = x[i];
    const double h = 1e-6;
    for (int i = 1; i <= n; ++i) {
        // Puts back the previous coordinate, so that each call sees exactly one coordinate
        // displaced from x.
        if (i > 1) xt[static_cast<size_t>(i - 1)] = x[i - 1];
        xt[static_cast<size_t>(i)] = x[i] + h;
        bigdouble fi;
        func(fi, xt.data(), data);
        g[i] = (fi - f0) / bigdouble(h, 0);
    }
}

void DESCENTSTEP(Vector<double>& x, double tol, bigdouble& fret, wgBigFuncN func, void* data, int itmax)
{
    double p[3] = {0.0, x[1], x[2]};
    bigdouble f0;
    func(f0, p, data);
    bigdouble g[3], d[3];
    NUMGRAD(x, f0, g, func, data);
    bigdouble s(0.0, 0);
    for (int i = 1; i <= 2; ++i) {
        s = s + fabs(g[i]);
        d[i] = -g[i];
    }
    if (s == bigdouble(0.0, 0)) {
        // No direction to go: a flat point stays where it is.
        fret = f0;
        return;
    }
    // Dividing by the sum of sizes makes step 1 move the coordinates by 1 in total, however large
    // the gradient: (3, -4) gives (-3/7, 4/7).
    for (int i = 1; i <= 2; ++i) d[i] = d[i] / s;
    LINEMIN(p, d, 2, fret, func, data, itmax, tol);
    x[1] = p[1];
    x[2] = p[2];
}
