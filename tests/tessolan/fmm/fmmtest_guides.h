// The slice waveguides of the film mode matching tests, built from tables of
// (width, layers) with exact permittivities, and an engine set up on them.
#ifndef TESTS_TESSOLAN_FMM_FMMTEST_GUIDES_H
#define TESTS_TESSOLAN_FMM_FMMTEST_GUIDES_H

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrerror.h"

namespace fmmtest {

constexpr double kLambda = 1.55;
constexpr double kK02 = 16.4322237687232;  // (2 pi / 1.55)^2

struct Lay {
    double eps, d;  // permittivity, thickness (bottom first)
};
struct Slice {
    double width;
    std::vector<Lay> layers;
};

inline zrRefPtr<wgSlabWG> MakeSlab(const std::vector<Lay>& layers)
{
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    for (const Lay& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(l.eps));
        s->AppendLayer(w);
    }
    return s;
}

// Walls: left, right, bottom, top.
inline std::unique_ptr<RWGuide> MakeGuide(const std::vector<Slice>& slices, int lhs = WGBC_METAL, int rhs = WGBC_METAL,
                                          int bot = WGBC_METAL, int top = WGBC_METAL)
{
    std::unique_ptr<RWGuide> g(new RWGuide);
    for (size_t i = 0; i < slices.size(); ++i) {
        zrRefPtr<wgSlabWG> s = MakeSlab(slices[i].layers);
        g->InsertSlice(int(i) + 1, s.get());
        g->SetSliceWidth(int(i) + 1, zrParameter<double>(slices[i].width));
    }
    g->lhsbc.type = lhs;
    g->rhsbc.type = rhs;
    g->botbc.type = bot;
    g->topbc.type = top;
    return g;
}

// Guide C: three homogeneous slices (2 / 0.4 / 2 um) of height 1 um.
inline std::vector<Slice> GuideC() { return {{2.0, {{2.1025, 1.0}}}, {0.4, {{12.25, 1.0}}}, {2.0, {{2.1025, 1.0}}}}; }
// The three-layer stack of guide D (2 / 0.4 / 2 um).
inline std::vector<Lay> StackD() { return {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, 2.0}}; }
// Guide D: two identical slices of that stack, each 2 um wide.
inline std::vector<Slice> GuideD() { return {{2.0, StackD()}, {2.0, StackD()}}; }

inline wgSolverParms Parms(const std::string& text, int pol = 0x40, int hsym = 0, int vsym = 0)
{
    wgSolverParms p;
    p.lambda = kLambda;
    p.solvid = kFMMSolverIdReal | pol;
    p.hsymmetry = hsym;
    p.vsymmetry = vsym;
    p.buff = ZRString(text.c_str());
    return p;
}

// The top nmodes TE (pol 1) or TM (pol 2) beta^2 of a slab from the slab
// finder, with the given boundary walls.
inline std::vector<double> SlabBeta2(const std::vector<Lay>& layers, int pol, int nmodes, int bot = WGBC_METAL,
                                     int top = WGBC_METAL)
{
    zrRefPtr<wgSlabWG> s = MakeSlab(layers);
    s->botBC.type = bot;
    s->topBC.type = top;
    s->Prepare(kLambda);
    Array1d<wgEvswg> out;
    swg::FindSlabModes(*s, out, pol, nmodes, 1e50, -1e50);
    std::vector<double> v;
    for (int i = 1; i <= out.get_dim(); ++i) v.push_back(out[i].bsq.real());
    return v;
}

// The complex engine's registry row, which its mode search needs.
inline void EnsureComplexRegistered()
{
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(kFMMSolverIdComplex).id != kFMMSolverIdComplex) wgRegisterFMMEngines(reg);
}

// A layer of complex permittivity eps (index Re sqrt(eps), intensity loss
// 2 k0 Im sqrt(eps) at kLambda).
inline wgLayer LossyLayer(std::complex<double> eps, double d)
{
    const std::complex<double> n = std::sqrt(eps);
    const double k0 = 2 * M_PI / kLambda;
    wgLayer w;
    w.size = d;
    w.nr = zrParameter<double>(n.real());
    w.alphaCM[1] = w.alphaCM[2] = w.alphaCM[3] = n.imag() * 2 * k0 * 1e4;
    return w;
}

// Guide D with the core's permittivity given and PMLs of width pml in
// front of both side walls.
inline std::unique_ptr<RWGuide> GuideDWithCore(std::complex<double> core, double pml = 0)
{
    std::unique_ptr<RWGuide> g = MakeGuide(GuideD());
    for (int s = 1; s <= g->nSlices(); ++s) {
        zrRefPtr<wgSlabWG> slab(new wgSlabWG);
        slab->AppendLayer(LossyLayer(2.1025, 2.0));
        slab->AppendLayer(LossyLayer(core, 0.4));
        slab->AppendLayer(LossyLayer(2.1025, 2.0));
        g->slice(s).slab = slab;
    }
    g->lhsbc.pmlpar = pml;
    g->rhsbc.pmlpar = pml;
    return g;
}

// A real engine on g with its count highest modes found by the engine's own
// search, as a mode list fills itself.
struct Solved {
    std::unique_ptr<RWGuide> guide;
    std::unique_ptr<rFMMEngine> engine;
    std::vector<wgEval> modes;

    Solved(std::unique_ptr<RWGuide> g, const wgSolverParms& p, int count) : guide(std::move(g))
    {
        zrerr().reset();
        engine.reset(new rFMMEngine(guide.get()));
        engine->SetCalcParms(p, nullptr);
        engine->UpdateEngine();
        wgZidodParms zp;
        zp.maxnmodes = count;
        Found().clear();
        engine->FindModes(zp, nullptr, Keep, nullptr);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        modes = Found();
    }
    // Makes mode i current, as a mode list does before asking for data.
    void Select(int i)
    {
        engine->SetCalcParms(modes[size_t(i)].solverParms, nullptr);
        engine->SetFromEval(modes[size_t(i)], 2);
        engine->UpdateEngine();
    }

private:
    static std::vector<wgEval>& Found()
    {
        static std::vector<wgEval> found;
        return found;
    }
    static bool Keep(const wgEval& m, int, wgBasisSetContext*)
    {
        Found().push_back(m);
        return true;
    }
};

}  // namespace fmmtest

#endif
