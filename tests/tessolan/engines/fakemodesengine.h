// A fake real engine with analytic modes for the mode-field tests: on the
// unit square of a TestGuide every mode has the transverse field
//   Ex = ψ,  Hy = n_eff ψ,  Ez = i ∂ψ/∂x,  Ey = Hx = Hz = 0,
//   ψ = ca sin(πx) sin(πy) + cb sin(2πx) sin(πy),
// so that mixtures of the two shapes model coupled modes, and its n_eff and
// mixing follow a law in λ that each test chooses.
#ifndef TESTS_TESSOLAN_ENGINES_FAKEMODESENGINE_H
#define TESTS_TESSOLAN_ENGINES_FAKEMODESENGINE_H

#include <cmath>
#include <functional>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "testguide.h"
#include "zrcore/base/zrerror.h"

struct FakeMode {
    double neff, ca, cb;
};

// The analytic field of a mode, component c (0..5: Ex, Ey, Ez, Hx, Hy, Hz)
// at (x, y); Ez is returned as its imaginary part.
inline double FakeField(const FakeMode& m, int c, double x, double y)
{
    const double sy = std::sin(M_PI * y);
    const double psi = (m.ca * std::sin(M_PI * x) + m.cb * std::sin(2 * M_PI * x)) * sy;
    const double dpsi = (m.ca * M_PI * std::cos(M_PI * x) + m.cb * 2 * M_PI * std::cos(2 * M_PI * x)) * sy;
    switch (c) {
        case 0:
            return psi;
        case 2:
            return dpsi;
        case 4:
            return m.neff * psi;
        default:
            return 0;
    }
}

class FakeModesEngine : public wgRCalcEngine {
public:
    using Law = std::function<std::vector<FakeMode>(double lambda)>;
    FakeModesEngine(WGuide* g, Law l) : wgRCalcEngine(g), law(std::move(l)) {}

    void SetCalcParms(const wgSolverParms& svp, Materbase* db) override
    {
        wgRCalcEngine::SetCalcParms(svp, db);
        k0 = 2 * M_PI / origsvp.lambda.GetValue();
    }
    // The mode of the current wavelength whose n_eff² lies nearest the start.
    wgEval FindRoot(const wgEval& start, int, int) override
    {
        ++roots;
        const std::vector<FakeMode> ms = never ? std::vector<FakeMode>() : law(origsvp.lambda.GetValue());
        if (ms.empty()) return wgEval(true);
        size_t best = 0;
        for (size_t i = 1; i < ms.size(); ++i)
            if (std::fabs(ms[i].neff * ms[i].neff - start.reval()) <
                std::fabs(ms[best].neff * ms[best].neff - start.reval()))
                best = i;
        wgEval m(true);
        wgSolverParms p;
        GetCalcParms(p);
        m.StampGuide(*guideCopy, materbase);
        m.SetEval(ms[best].neff * ms[best].neff, p);
        Vector<double> v(2);
        v[1] = ms[best].ca;
        v[2] = ms[best].cb;
        m.setEvec(v);
        return m;
    }
    void SetFromEval(const wgEval& m, int) override
    {
        Vector<double> v;
        m.getEvec(v);
        held = {std::sqrt(m.reval()), v[1], v[2]};
    }
    void AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineDataR& line, unsigned) override
    {
        ++lines;
        for (int i = 0; i <= nseg; ++i) {
            const double y = y0 + (y1 - y0) * i / nseg;
            for (int c = 0; c < 6; ++c) line.comp[c][i] = FakeField(held, c, x, y);
        }
        line.imag[2] = true;
    }
    bool getNormFact(cx& f) override
    {
        if (!ownFactor) return false;
        f = factor;
        return true;
    }
    void CalcModeData(wgModeData&, int&) override { ++modeDataCalls; }

    Law law;
    FakeMode held{1, 1, 0};
    bool never = false;  // FindRoot finds nothing
    bool ownFactor = false;
    cx factor{1, 0};
    int roots = 0, lines = 0, modeDataCalls = 0;
};

#endif
