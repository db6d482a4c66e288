// Guides and runs of the complex finite-difference engine tests: lossy
// layers (index and loss chosen so that the permittivity is a given complex
// value), walls with PMLs, and a solve through either engine.
#ifndef TESTS_TESSOLAN_FDM_CFDM_TEST_H
#define TESTS_TESSOLAN_FDM_CFDM_TEST_H

#include <complex>
#include <string>
#include <vector>

#include "tessolan/fdm/fdmenginetest.h"
#include "zrcore/base/zrstreambuf.h"

namespace cfdmtest {

using cd = std::complex<double>;

struct CLay {
    cd eps;
    double d;  // thickness, bottom first
};
struct CSlice {
    double width;
    std::vector<CLay> layers;
};
struct Pmls {
    double left = 0, right = 0, bottom = 0, top = 0;
};

// A slice guide whose layers have permittivity eps at wavelength lambda:
// index Re sqrt(eps), intensity loss 2 k0 Im sqrt(eps).
inline zrRefPtr<RWGuide> MakeLossyGuide(const std::vector<CSlice>& slices, double lambda, Pmls pml = Pmls(),
                                        int walls = WGBC_METAL)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double k0 = 2 * M_PI / lambda;
    for (size_t i = 0; i < slices.size(); ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        for (const CLay& l : slices[i].layers) {
            const cd n = std::sqrt(l.eps);
            wgLayer w;
            w.size = l.d;
            w.nr = zrParameter<double>(n.real());
            w.alphaCM = zrParameter<double>(2 * k0 * n.imag() * 1e4);
            s->AppendLayer(w);
        }
        g->InsertSlice(int(i) + 1, s.get());
        g->SetSliceWidth(int(i) + 1, zrParameter<double>(slices[i].width));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = walls;
    g->lhsbc.pmlpar = pml.left;
    g->rhsbc.pmlpar = pml.right;
    g->botbc.pmlpar = pml.bottom;
    g->topbc.pmlpar = pml.top;
    return g;
}

// Solver ids: the complex bit on the real family.
constexpr int kComplexBit = 8;

// The two engines a case runs through: the real one and the complex one
// (kComplexBit in the options).
struct EngineCase {
    const char* name;
    bool complex;
};
inline constexpr EngineCase kBothEngines[] = {{"real engine", false}, {"complex engine", true}};

// One search through engine e: `text` the parameter text, options the
// solver's option bits (kComplexBit for the complex engine), modes the list
// length; a positive upper bounds n_eff from above.
template <class Engine>
std::vector<wgEval> Search(Engine& e, int options, const std::string& text, double lambda, int modes, int nx, int ny,
                           int minTE = 0, int maxTE = 100, double upper = 0)
{
    fdmtest::Sink::Reset();
    e.SetCalcParms(fdmtest::Parms(options, text, lambda), nullptr);
    wgZidodParms z = fdmtest::Zidod(modes, nx, ny);
    z.mintefrac = minTE;
    z.maxtefrac = maxTE;
    if (upper > 0) z.evstart = upper;
    e.FindModes(z, nullptr, fdmtest::Sink::Take, nullptr);
    return fdmtest::Sink::modes();
}

inline bool Said(const char* text)
{
    const List<ZRString>& l = calcDiagnostics.getLines();
    for (int i = 1; i <= l.size(); ++i)
        if (std::string(l[i].Chars()) == text) return true;
    return false;
}

// n_eff of a mode (complex).
inline cd Neff(const wgEval& m) { return m.beta() / m.ko(); }

}  // namespace cfdmtest

#endif  // TESTS_TESSOLAN_FDM_CFDM_TEST_H
