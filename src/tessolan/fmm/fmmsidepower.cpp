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

#include <cmath>
#include <complex>

#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fmm/fmmengine.h"
#include "zrcore/base/zrerror.h"

namespace {

using cd = std::complex<double>;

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
    double W = 0, H = 0;
    for (int s = 1; s <= K; ++s) {
        W += workGuide->slice(s).width.GetValue();
        if (workGuide->slice(s).slab) H = std::max(H, workGuide->slice(s).slab->GetHeight());
    }
    // A half stack is mirrored by the line code: sample the whole height.
    if (Classes() == 2) H *= 2;
    // Points per line: the fields bend at every layer interface, so the rule
    // is kept fine; columns per slice on Gauss-Legendre nodes, which never
    // fall on a slice edge.
    const int ny = 600;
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
                if (zrerr() != 0) return;
                const double x = xL + w * (p + 0.5 + 0.5 * gx[q]) / panels;
                AmplitudeLine(x, 0, H, ny, line, 0xFC);
                if (zrerr() != 0) return;
                P += 0.5 * w / panels * gw[q] * FMMLineFluxZ(line, 0, H, ny);
            }
        xL += w;
    }
    if (hsymUsed != 0) P *= 2;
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
