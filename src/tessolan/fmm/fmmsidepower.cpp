// Side power loss of a film mode matching mode: the outward lateral flux
// through the left wall and the right wall (or twice the left wall's for
// the half of a guide with a vertical symmetry plane), divided by the
// power the mode carries along the guide.  A lossless mode of a closed
// guide is a standing wave between its walls and carries no lateral power.
// With side PMLs (complex build) the walls are the inner faces of the
// PMLs, x = 0 and x = W: what crosses them is lost to the absorbers, and
// for a guide of lossless layers it is the whole of 2 Im beta.  Between
// periodic walls the two walls are one boundary of the period and the
// side loss is 0.
#include "tessolan/fmm/fmmsidepower.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <type_traits>
#include <vector>

#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fmm/fmmengine.h"
#include "zrcore/base/zrerror.h"

namespace {

using cd = std::complex<double>;
constexpr double kFmmZ0 = 376.7303134629946;

cd Value(const wgFieldLineData<double>& l, int c, int k)
{
    const double v = l.comp[c][k];
    return l.imag[c] ? cd(0, v) : cd(v, 0);
}
cd Value(const wgFieldLineData<cd>& l, int c, int k) { return l.comp[c][k]; }

double RuleWeight(int k, int nseg)
{
    if (k == 0 || k == nseg) return 1.0 / 3.0;
    return (k % 2) ? 4.0 / 3.0 : 2.0 / 3.0;
}

template <class T>
double LineIntegral(const wgFieldLineData<T>& line, double y0, double y1, int nseg, int a, int b, int c, int d)
{
    if (nseg < 1 || line.points != nseg + 1) return 0;
    const double h = (y1 - y0) / nseg;
    const bool simpson = nseg % 2 == 0;
    double sum = 0;
    for (int k = 0; k <= nseg; ++k) {
        const double w = simpson ? RuleWeight(k, nseg) : ((k == 0 || k == nseg) ? 0.5 : 1.0);
        const cd s =
            Value(line, a, k) * std::conj(Value(line, b, k)) - Value(line, c, k) * std::conj(Value(line, d, k));
        sum += w * 0.5 * s.real();
    }
    return sum * h;
}

// Points of a line across the stack: the fields bend at every layer
// interface, so the rule is kept fine.
constexpr int kLinePoints = 600;

// The total width W of the first K slices of guide and the height H their
// lines sample; a half stack is mirrored by the line code, so half doubles H
// to the whole height.
template <class G>
void StackExtent(G* guide, int K, bool half, double& W, double& H)
{
    W = 0;
    H = 0;
    for (int s = 1; s <= K; ++s) {
        W += guide->slice(s).width.GetValue();
        if (guide->slice(s).slab) H = std::max(H, guide->slice(s).slab->GetHeight());
    }
    if (half) H *= 2;
}

}  // namespace

template <class T>
double FMMLineFluxX(const wgFieldLineData<T>& line, double y0, double y1, int nseg)
{
    return LineIntegral(line, y0, y1, nseg, 1, 5, 2, 4);  // Ey Hz* - Ez Hy*
}

template <class T>
double FMMLineFluxZ(const wgFieldLineData<T>& line, double y0, double y1, int nseg)
{
    return LineIntegral(line, y0, y1, nseg, 0, 4, 1, 3);  // Ex Hy* - Ey Hx*
}

template double FMMLineFluxX<double>(const wgFieldLineData<double>&, double, double, int);
template double FMMLineFluxX<cd>(const wgFieldLineData<cd>&, double, double, int);
template double FMMLineFluxZ<double>(const wgFieldLineData<double>&, double, double, int);
template double FMMLineFluxZ<cd>(const wgFieldLineData<cd>&, double, double, int);

template <class T, class EB>
double FMMEngineT<T, EB>::ModePowerZ()
{
    const int K = workGuide ? workGuide->nSlices() : 0;
    double W = 0, H = 0;
    StackExtent(workGuide.get(), K, Classes() == 2, W, H);
    // Columns per slice on Gauss-Legendre nodes, which never fall on a slice
    // edge.
    const int ny = kLinePoints;
    static const double gx[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                                 0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
    static const double gw[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                                 0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    wgFieldLineData<T> line;
    double P = 0, xL = 0;
    for (int s = 1; s <= K; ++s) {
        const double w = workGuide->slice(s).width.GetValue();
        const int panels = 4;
        for (int p = 0; p < panels; ++p)
            for (int q = 0; q < 8; ++q) {
                if (zrerr() != 0) return 0;
                const double x = xL + w * (p + 0.5 + 0.5 * gx[q]) / panels;
                AmplitudeLine(x, 0, H, ny, line, 0xFC);
                if (zrerr() != 0) return 0;
                P += 0.5 * w / panels * gw[q] * FMMLineFluxZ(line, 0, H, ny);
            }
        xL += w;
    }
    if (hsymUsed != 0) P *= 2;
    return P;
}

template <class T, class EB>
double FMMEngineT<T, EB>::OuterSlicePower(int R)
{
    if constexpr (!std::is_same<T, double>::value) {
        return 0;
    } else {
        // Each 1-D mode j of the outer slice with gamma_j^2 > beta^2 runs
        // sideways with kx = sqrt(gamma_j^2 - beta^2).  Its lateral function
        // phi, with value p and slope q at the outer edge, is a standing
        // wave whose outgoing part has |a|^2 = (p^2 + q^2 / kx^2) / 4 and
        // carries |a|^2 kx gamma_j^2 / (2 Z0 k0^3) sideways (TM: times beta^2).
        const int K = workGuide->nSlices(), nm = nmode, m = n, blocks = VectorialBlocks();
        if (R < 1 || R > K || int(longEvec.size()) < (K + 1) * m) return 0;
        const bool useTE = blocks == 2 || SingleTE(), useTM = blocks == 2 || !SingleTE();
        const int cls = ClassIndex();
        const double beta2 = startMode.rawReal(), k02 = k0 * k0;
        double xL = 0;
        for (int s = 1; s < R; ++s) xL += workGuide->slice(s).width.GetValue();
        const double xR = xL + workGuide->slice(R).width.GetValue();
        const double edge = R == 1 ? xL : xR;
        std::vector<double> left(static_cast<size_t>(m)), right(static_cast<size_t>(m));
        for (int i = 1; i <= m; ++i) left[size_t(i - 1)] = longEvec[(R - 1) * m + i];
        if (R < K)
            Interface(&longEvec[R * m + 1], right.data(), R);
        else
            for (int i = 1; i <= m; ++i) right[size_t(i - 1)] = longEvec[K * m + i];
        const double nan = std::numeric_limits<double>::quiet_NaN();
        double P = 0;
        for (int fam = 0; fam < 2; ++fam) {
            if ((fam == 0 && !useTE) || (fam == 1 && !useTM)) continue;
            const Array1d<wgEvswg>& list = fam == 0 ? teModes[cls][R] : tmModes[cls][R];
            const int off = (blocks == 2 && fam == 1) ? nm : 0;
            for (int j = 1; j <= nm; ++j) {
                const double g2 = list[j].bsq.real(), d = g2 - beta2;
                // Rounding leaves a mode at its lateral cut-off a d of a few
                // ulps of beta^2: that is no sideways wave.
                if (!(d > 1e-12 * std::fabs(g2))) continue;
                const int e = off + j - 1;
                const double sc = k02 / g2;
                double phi, dphi;
                FMMSegmentInterpolate(phi, dphi, sc * left[size_t(e)], sc * right[size_t(e)], g2, beta2, edge, xL, xR);
                if (FMMSegmentResonant(g2, beta2, xR - xL)) {
                    const double DL = longDvec.size() == longEvec.size() ? longDvec[(R - 1) * m + e + 1] : nan;
                    const double DR = longDRvec.size() == K * m ? longDRvec[(R - 1) * m + e + 1] : nan;
                    if (!std::isnan(DL))
                        FMMSegmentFromEdge(phi, dphi, sc * left[size_t(e)], DL, g2, beta2, edge, xL);
                    else if (!std::isnan(DR))
                        FMMSegmentFromEdge(phi, dphi, sc * right[size_t(e)], DR, g2, beta2, edge, xR);
                    else {
                        zrerr().set("FMM mode field undetermined in slice %d (whole half waves across it)\n", R);
                        return 0;
                    }
                }
                double t = (dphi * dphi / d + phi * phi) * g2 * std::sqrt(d);
                if (fam == 1) t *= beta2;
                P += t;
            }
        }
        return P / (8 * kFmmZ0 * k0 * k02);
    }
}

template <class T, class EB>
void FMMEngineT<T, EB>::CalcModeData(wgModeData& data, int& done)
{
    if (zrerr() != 0) return;
    BuildLongEV();
    if (zrerr() != 0) return;
    if (Periodic()) {
        // Between periodic walls x = 0 and x = W are one line of the
        // period: what flows out through the right wall flows in through
        // the left one, and nothing is lost sideways.
        data.sideploss = 0.0;
        done |= wgMD_SIDEPLOSS;
        return;
    }
    const int K = workGuide ? workGuide->nSlices() : 0;
    if (K < 1) return;
    if constexpr (std::is_same<T, double>::value) {
        // A real mode is a standing wave between its walls: what it would
        // lose sideways is the outgoing half of the 1-D modes that run
        // sideways in the outer slices.  A guided mode has none there: it
        // loses nothing whatever its power, and the power's quadrature (the
        // field on columns across the whole guide) is not needed.
        double out = OuterSlicePower(1);
        if (zrerr() != 0) return;
        if (hsymUsed != 0)
            out *= 2;
        else
            out += OuterSlicePower(K);
        if (zrerr() != 0) return;
        if (out == 0) {
            data.sideploss = 0.0;
            done |= wgMD_SIDEPLOSS;
            return;
        }
        const double P = ModePowerZ();
        if (zrerr() != 0) return;
        data.sideploss = P == 0 ? 0.0 : out / P;
        done |= wgMD_SIDEPLOSS;
        return;
    }
    const double P = ModePowerZ();
    if (zrerr() != 0) return;
    double W = 0, H = 0;
    StackExtent(workGuide.get(), K, Classes() == 2, W, H);
    const int ny = kLinePoints;
    wgFieldLineData<T> line;
    // Outward fluxes: -Sx at the left wall, +Sx at the right one.
    AmplitudeLine(0.0, 0, H, ny, line, 0xFC);
    if (zrerr() != 0) return;
    const double left = -FMMLineFluxX(line, 0, H, ny);
    double total = 2 * left;
    if (hsymUsed == 0) {
        AmplitudeLine(W, 0, H, ny, line, 0xFC);
        if (zrerr() != 0) return;
        total = left + FMMLineFluxX(line, 0, H, ny);
    }
    data.sideploss = P == 0 ? 0.0 : total / P;
    done |= wgMD_SIDEPLOSS;
}

template void FMMEngineT<double, wgRCalcEngine>::CalcModeData(wgModeData&, int&);
template void FMMEngineT<cx, wgCCalcEngine>::CalcModeData(wgModeData&, int&);
template double FMMEngineT<double, wgRCalcEngine>::ModePowerZ();
template double FMMEngineT<cx, wgCCalcEngine>::ModePowerZ();
template double FMMEngineT<double, wgRCalcEngine>::OuterSlicePower(int);
template double FMMEngineT<cx, wgCCalcEngine>::OuterSlicePower(int);
