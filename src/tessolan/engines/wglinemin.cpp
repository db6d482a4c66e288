#include "tessolan/engines/wglinemin.h"

#include <cmath>

#include "zrcore/base/zrerror.h"

namespace {
constexpr double kGold = 0.381966;  // golden-section fraction
constexpr double kZeps = 1e-10;     // absolute tolerance floor
}  // namespace

bigdouble BRENT(double ax, double bx, double cx, wgBigFunc1 f, void* data, double tol, double& xmin, int itmax)
{
    double a = ax < cx ? ax : cx;
    double b = ax > cx ? ax : cx;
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
            if (!(fabs(p) >= fabs(bigdouble(0.5) * q * etemp) || p <= q * bigdouble(a - x) ||
                  p >= q * bigdouble(b - x))) {
                d = (p / q).ToDouble();
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = xm - x > 0 ? tol1 : -tol1;
                golden = false;
            }
        }
        if (golden) {
            e = x >= xm ? a - x : b - x;
            d = kGold * e;
        }
        const double u = std::fabs(d) >= tol1 ? x + d : (d > 0 ? x + tol1 : x - tol1);
        bigdouble fu;
        f(fu, u, data);
        if (fu <= fx) {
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
    if (zrerr() != ZRERR_CANCEL) zrerr().set("Too many iterations in BRENT");
    xmin = x;
    return fx;
}
