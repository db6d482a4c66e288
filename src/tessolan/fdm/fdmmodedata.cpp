/*
 * Reduces a mode's six-component field arrays to a TE fraction and a loss figure, and samples them
 * along a vertical line for the profile display. Each job is one template shared by the real and
 * complex fields, and the public overloads pick the type. Both loops poll CheckAbort and also read
 * the thread's error record, so an abort or an error already pending ends them. The bits of the
 * figures tell fdmStoreModeData whether there is anything to store.
 */
#include "tessolan/fdm/fdmmodedata.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fdm/fdminterp.h"
#include "tessolan/fdm/fdmmessages.h"
#include "zrcore/base/zrerror.h"

using cplx = std::complex<double>;

namespace {

inline bool Finite(double v) { return std::isfinite(v); }
inline bool Finite(const cplx& v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

template <class T>
fdmModeFigures CalcModeData(const fdmMesh& m, const Array2d<fdmField6<T>>& fields, double lambda)
{
    fdmModeFigures out;
    if (!fields.alloced() || !std::isfinite(lambda) || !(lambda > 0)) return out;
    const double k0 = 2 * M_PI / lambda;
    const int lo1 = fields.get_lbd1(), hi1 = fields.get_ubd1(), lo2 = fields.get_lbd2(), hi2 = fields.get_ubd2();
    const int e1 = m.eps.get_lbd1(), e2 = m.eps.get_ubd1(), e3 = m.eps.get_lbd2(), e4 = m.eps.get_ubd2();
    if (e2 < e1 || e4 < e3) return out;
    const fdmField6<T>* const* F = fields;
    const fdmEpsilon* const* E = m.eps;
    // With n = sqrt(eps), Im(eps) is 2 Re(n) Im(n), so this equals k0 Im(eps): eps = 4 + 0.04i
    // gives 0.04 k0, and a lossless sample gives 0.
    auto loss = [&](const cplx& eps) {
        const cplx n = std::sqrt(eps);
        return n.real() * 2 * k0 * n.imag();
    };
    double P = 0, Q = 0, L = 0;
    for (int i = lo1; i <= hi1; ++i) {
        if ((CheckAbort() != 0 || int(zrerr()) != 0)) return fdmModeFigures();
        for (int j = lo2; j <= hi2; ++j) {
            const fdmField6<T>& f = F[i][j];
            // A non-finite field has no figures; it is refused before any
            // arithmetic on it, which would leave the processor's invalid
            // flag raised for the next calculation to report.
            for (int c = 0; c < 6; ++c)
                if (!Finite(f.c[c])) return fdmModeFigures();
            // Field nodes outside the permittivity samples take the nearest sample: with rows 0 to
            // 10, i = -1 reads row 0 and i = 12 reads row 10.
            const fdmEpsilon& e = E[std::min(std::max(i, e1), e2)][std::min(std::max(j, e3), e4)];
            // Magnitudes are summed, so regions where the product changes sign do not cancel.
            P += std::abs(f.ex() * f.hy());
            Q += std::abs(f.ey() * f.hx());
            L += loss(e.epsX) * std::norm(f.ex()) + loss(e.epsY) * std::norm(f.ey()) + loss(e.epsZ) * std::norm(f.ez());
        }
    }
    const double S = P + Q;
    // The test written as !(S > 0) also catches an all-zero field, which would divide by zero
    // below.
    if (!std::isfinite(S) || !std::isfinite(L) || !(S > 0)) return out;
    // Rounds to the nearest percent with exact halves going down: 0.996 gives 100.099 and so 100,
    // while 0.625 gives 62.999 and so 62.
    out.tefrac = int(100 * P / S + 0.499);
    // The cell area is left out of both sums because the steps are uniform and it would cancel in
    // this ratio.
    out.alpha = L * fdmInvZ0 / S;
    out.bits = wgMD_TEFRAC | wgMD_ALPHA;
    return out;
}

}  // namespace

fdmModeFigures fdmCalcModeData(const fdmMesh& m, const fdmFieldArrays& fields, double lambda)
{
    return CalcModeData(m, fields, lambda);
}
fdmModeFigures fdmCalcModeData(const fdmMesh& m, const fdmFieldArraysC& fields, double lambda)
{
    return CalcModeData(m, fields, lambda);
}

void fdmStoreModeData(const fdmModeFigures& f, wgModeData& data, int& done)
{
    // Figures that could not be formed (no field) leave the mark "not
    // calculated" rather than an earlier mode's value.
    if (!f.bits) {
        // alpha and done keep what they held.
        data.tefrac = -99;
        return;
    }
    data.tefrac = f.tefrac;
    data.alpha = f.alpha;
    done |= f.bits;
}

namespace {

// The unused pointer argument selects the overload: the double form picks one part of the value,
// the complex form returns it whole.
inline double Shown(const cplx& v, bool imag, double*) { return imag ? v.imag() : v.real(); }
inline cplx Shown(const cplx& v, bool, cplx*) { return v; }

template <class T>
bool AmplitudeLine(const fdmMesh& m, const Array2d<fdmField6<T>>& fields, cplx beta2, int hsym, int vsym, double x,
                   double y0, double y1, int nseg, wgFieldLineData<T>& line)
{
    constexpr bool kComplex = !std::is_same<T, double>::value;
    T* const tag = nullptr;
    Error& err = zrerr();
    if (nseg < 1) {
        // An error already pending is kept, so the first cause is the one reported.
        if (int(err) == 0) err.set("nyseg not set while building 2d mode profile\n");
        return false;
    }
    // The limit counts points, and nseg segments need nseg + 1 of them, hence >=.
    if (nseg >= fdmMaxProfilePoints || !std::isfinite(x) || !std::isfinite(y0) || !std::isfinite(y1)) {
        err.set("FDM mode profile: bad line (%d segments from %g to %g at x %g)\n", nseg, y0, y1, x);
        return false;
    }
    if (!fields.alloced()) {
        ZRCODEERROR("FDM mode profile: the mode's fields are not built");
        return false;
    }
    // The line grows but does not shrink; in a longer one the entries past nseg keep their old
    // contents.
    if (line.points < nseg + 1) line.Alloc(nseg);
    const double W = m.width, H = m.height;
    double sE = 1, sM = 1;
    // Folds once about the plane: x = 1.25 W becomes 0.75 W. A point on the plane itself is not
    // mirrored and keeps its sign.
    if ((hsym == 1 || hsym == 2) && x > W) {
        x = 2 * W - x;
        (hsym == 1 ? sE : sM) = -1;
    }
    const cplx beta = fdmModeBeta(beta2);
    const bool guided = beta2.real() > 0;
    // Which part each component shows: true for the imaginary part.
    const bool im[6] = {false, false, guided, !guided, !guided, true};
    for (int c = 0; c < 6; ++c) line.imag[c] = kComplex ? false : im[c];
    for (int p = 0; p <= nseg; ++p) {
        // Polled at the first point and then every 1024 points; a stop here leaves the line partly
        // filled.
        if ((p & 1023) == 0 && (CheckAbort() != 0 || int(zrerr()) != 0)) return false;
        double y = y0 + p * (y1 - y0) / nseg;
        double tE = 1, tM = 1;
        if ((vsym == 1 || vsym == 2) && y > H) {
            y = 2 * H - y;
            (vsym == 1 ? tE : tM) = -1;
        }
        // clang-format off
        const double sign[6] = {tE * sM, tM * sE, -tE * sE, tM * sE, tE * sM, -tM * sM};
        // clang-format on
        for (int c = 0; c < 6; ++c) {
            const cplx v = fdmInterpolateField(m, fields, beta, x, y, c + 1);
            // The sign is one x factor times one y factor. Ez and Hz carry a minus even without
            // mirroring: with all factors 1 the signs are +, +, -, +, +, -.
            line.comp[c][p] = sign[c] * Shown(v, im[c], tag);
        }
    }
    return true;
}

}  // namespace

bool fdmAmplitudeLine(const fdmMesh& m, const fdmFieldArrays& fields, cplx beta2, int hsym, int vsym, double x,
                      double y0, double y1, int nseg, wgFieldLineDataR& line)
{
    return AmplitudeLine(m, fields, beta2, hsym, vsym, x, y0, y1, nseg, line);
}
bool fdmAmplitudeLine(const fdmMesh& m, const fdmFieldArraysC& fields, cplx beta2, int hsym, int vsym, double x,
                      double y0, double y1, int nseg, wgFieldLineDataC& line)
{
    return AmplitudeLine(m, fields, beta2, hsym, vsym, x, y0, y1, nseg, line);
}
