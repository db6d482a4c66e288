// The device pieces the propagation benchmarks share: a joint with a record
// the bench sets, dense random records, a silicon slab guide with its
// section settings, and the settings of a device node at 1.55 um.
#pragma once

#include <complex>
#include <random>
#include <vector>

#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/project/zrprojnode.h"

namespace propbench {

using Cx = std::complex<double>;

// A joint whose record the bench sets; its inputs never change.
class BenchJoint : public SVjoint {
public:
    class Evaluator : public Updatable {
    protected:
        void OnDeclareChildren(DepTreeEvent& event) override
        {
            if (CheckSum* c = getEvtCsum(event)) c->Append(1);
        }
    };
    bool ReadTB(TextBlock&) override { return false; }
    bool WriteTB(TextBlock&, zrProjectNode*) override { return false; }
    void GetOffsets(double& x, double& y, double& a3, double& a4, double) override { x = y = a3 = a4 = 0; }
    double GetLength() override { return 0; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    Updatable* GetEvaluator() override { return &evaluator; }
    Evaluator evaluator;
};

inline void RandomRecord(wgTRmatrix& s, int n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1, 1);
    s.SetIdentity(n, n);
    s.lr.alloc(n, n);
    s.rl.alloc(n, n);
    s.ll.alloc(n, n);
    s.rr.alloc(n, n);
    const double scale = 0.2 / n;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            s.lr(i, j) = (i == j ? Cx(0.98) : Cx(0)) + scale * Cx(u(rng), u(rng));
            s.rl(i, j) = (i == j ? Cx(0.98) : Cx(0)) + scale * Cx(u(rng), u(rng));
            s.ll(i, j) = scale * Cx(u(rng), u(rng));
            s.rr(i, j) = scale * Cx(u(rng), u(rng));
        }
}

inline wgLayer Layer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

// A lateral silicon slab between oxide, 4 um wide between metal walls:
// with the walls every count of modes exists.
inline zrRefPtr<RWGuide> Guide()
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[] = {1.85, 0.30, 1.85}, index[] = {1.444, 3.476, 1.444};
    for (int i = 0; i < 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        s->AppendLayer(Layer(1.0, index[i]));
        g->InsertSlice(i + 1, s.get());
        g->SetSliceWidth(i + 1, zrParameter<double>(widths[i]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    return g;
}

inline void Settle(SVWGsection& s, int modes)
{
    s.settings.svp.lambda = 1.55;
    s.settings.svp.solvid = 6;
    s.settings.svp.buff = "V3 1 300 300 15 25 0 5 5";
    s.settings.mlp.maxnmodes = modes;
    s.settings.mlp.nx = 60;
    s.settings.mlp.ny = 60;
    s.settings.mlp.mintefrac = 0;
    s.settings.mlp.maxtefrac = 100;
    s.settings.mlp.speed = 0;
}

// Sections of one guide (lengths 1, 1.01, ...) alternating with joints of
// dense random records, appended to dev; returns the sections in order.
inline std::vector<SVWGsection*> BuildDevice(SVcomponent& dev, RWGuide* guide, int sections, int modes,
                                             std::mt19937& rng)
{
    std::vector<SVWGsection*> secs;
    for (int i = 0; i < sections; ++i) {
        if (i > 0) {
            BenchJoint* j = new BenchJoint;
            RandomRecord(j->smat, modes, rng);
            dev.insertSubElt(j, dev.nElts() + 1);
        }
        SVWGsection* s = new SVWGsection;
        Settle(*s, modes);
        s->SetWG(guide);
        s->length = 1.0 + 0.01 * i;
        dev.insertSubElt(s, dev.nElts() + 1);
        secs.push_back(s);
    }
    return secs;
}

// A device node of fixed settings (1.55 um, modes shared, no material
// database) holding the element it is given; the benches add their field
// data.
class DeviceContext : public zrProjectNode, public SVnodeContext {
public:
    bool IsDeviceNode() override { return true; }
    SVelement* Element() override { return element; }
    zrParameter<double>& SubTemp() override { return subtemp; }
    zrParameter<int>& JointMethod() override { return jointMethod; }
    int ModeSharing() override { return 1; }
    wgZidodSettings& DeviceZidod() override { return zidod; }
    ZRString MaterbaseName() override { return ZRString(""); }
    void SetMaterialDatabase(const char*) override {}
    double GetLambda() override { return 1.55; }
    SVInputDefinition& Input(int side) override { return side == SV_SIDE_LHS ? lhs : rhs; }
    zrParameter<double>& PropTolerance() override { return propTolerance; }
    zrParameter<double>& PropMinStepFrac() override { return propMinStepFrac; }
    zrParameter<int>& PropMethod() override { return propMethod; }
    zrParameter<int>& EnableEVScan() override { return enableEVScan; }
    zrParameter<double>& PSWidth() override { return psWidth; }
    zrParameter<double>& PSEtchDepth() override { return psEtchDepth; }
    wgBCpars& BC(int side) override { return bc[side & 3]; }

    SVelement* element = nullptr;
    zrParameter<double> subtemp;
    zrParameter<int> jointMethod;
    wgZidodSettings zidod;
    SVInputDefinition lhs{this, SV_SIDE_LHS}, rhs{this, SV_SIDE_RHS};
    zrParameter<double> propTolerance{0.01}, propMinStepFrac{0.01}, psWidth{5.0}, psEtchDepth{0.3};
    zrParameter<int> propMethod{1}, enableEVScan{1};
    wgBCpars bc[4];
};

}  // namespace propbench
