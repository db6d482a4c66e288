// Whole devices of waveguide sections and simple joints as scripts build
// them ("newwgsect", "newsjoint", the joints' "method"), on guide nodes of
// lateral slices solved by the effective-index engine in its 1-D XZ form,
// under a test section node.
#ifndef TESTS_TESSOLAN_PROPAGATION_DEVICEJOINT_FIXTURE_H
#define TESTS_TESSOLAN_PROPAGATION_DEVICEJOINT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>

#include "proptestelements.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace proptest {

struct Slice {
    double width, index;
};

// How far S is from passive (power out beyond one for one unit in, over
// the modes that carry power at the two ends) and from reciprocal (|lr -
// rl^T| between them); a non-finite value is far.
inline void SMatrixFaults(const wgTRmatrix& S, wgEVlistImpl* left, wgEVlistImpl* right, double& gain, double& asymmetry)
{
    gain = asymmetry = 0;
    auto guided = [](wgEVlistImpl* l, int i) { return l->getActiveEV(i)->reval() > 0; };
    const int nl = S.lr.get_cols(), nr = S.lr.get_rows();
    for (int j = 1; j <= nl; ++j) {
        if (!guided(left, j)) continue;
        double p = 0;
        for (int i = 1; i <= nr; ++i)
            if (guided(right, i)) p += std::norm(S.lr(i, j));
        for (int i = 1; i <= nl; ++i)
            if (guided(left, i)) p += std::norm(S.ll(i, j));
        gain = std::max(gain, std::isfinite(p) ? p - 1 : HUGE_VAL);
        for (int i = 1; i <= nr; ++i)
            if (guided(right, i)) {
                const double d = std::abs(S.lr(i, j) - S.rl(j, i));
                asymmetry = std::max(asymmetry, std::isfinite(d) ? d : HUGE_VAL);
            }
    }
    for (int j = 1; j <= nr; ++j) {
        if (!guided(right, j)) continue;
        double p = 0;
        for (int i = 1; i <= nl; ++i)
            if (guided(left, i)) p += std::norm(S.rl(i, j));
        for (int i = 1; i <= nr; ++i)
            if (guided(right, i)) p += std::norm(S.rr(i, j));
        gain = std::max(gain, std::isfinite(p) ? p - 1 : HUGE_VAL);
    }
}

class DeviceJointsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        node = new proptest::TestDeviceNode;
        node->Rename("dev");
        ASSERT_TRUE(manager.getNodes()[1]->AddNode(node));
        dev = new SVcomponent;
        dev->setOwner(node);
        node->element = dev.get();
        devCmd.reset(new wgtest::NamedInterp("dev", *dev));
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        devCmd.reset();
        node->element = nullptr;
        dev = nullptr;
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    static std::string Fmt(double v)
    {
        char b[64];
        std::snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
    // A guide node of lateral slices (one layer each), its modes those whose
    // E lies along y, down to n_eff^2 = -300; side walls of the given type,
    // metal above and below.
    void Guide(const std::string& name, std::initializer_list<Slice> slices, int sideWall, double lambda, int nmodes,
               int nx)
    {
        ++guides;
        Do("app.subnodes[1].addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = "app.subnodes[1].subnodes[" + std::to_string(guides + 1) + "]";
        Do(g + ".evlist.svp.lambda = " + Fmt(lambda));
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = " + std::to_string(nmodes));
        Do(g + ".evlist.mlp.mintefrac = 0");
        Do(g + ".evlist.mlp.maxtefrac = 0");
        Do(g + ".evlist.mlp.evend = " + Fmt(-std::sqrt(300.0)));
        Do(g + ".evlist.mlp.nx = " + std::to_string(nx));
        Do(g + ".evlist.mlp.ny = 2");
        int s = 0;
        for (const Slice& sl : slices) {
            ++s;
            Do(g + ".insertslice(" + std::to_string(s) + ")");
            const std::string l = g + ".slices[" + std::to_string(s) + "]";
            Do(l + ".width = " + Fmt(sl.width));
            Do(l + ".layers[1].size = 1");
            for (const char* c : {"11", "22", "33"}) Do(l + ".layers[1].nr" + c + " = " + Fmt(sl.index));
        }
        Do(g + ".lhsbc.type = " + std::to_string(sideWall));
        Do(g + ".rhsbc.type = " + std::to_string(sideWall));
        Do(g + ".topbc.type = 1");
        Do(g + ".botbc.type = 1");
    }
    void DevOk(const std::string& rest)
    {
        zrerr().reset();
        devCmd->Run("dev" + rest);
        ASSERT_FALSE(zrerr()) << rest << ": " << zrerr().chars();
    }
    void Update()
    {
        zrerr().reset();
        dev->GetEvaluator()->Update(nullptr);
    }
    SVWGsection* Section(int i) { return static_cast<SVWGsection*>(dev->Elt(i)); }
    // S(a, length la) | complete joint | S(b) [| complete joint | S(c)].
    void Build(std::initializer_list<std::pair<const char*, double>> sections)
    {
        int pos = 1;
        for (const auto& s : sections) {
            if (pos > 1) {
                DevOk(".newsjoint(" + std::to_string(pos) + ")");
                DevOk(".eltlist[" + std::to_string(pos) + "].method = 0");
                ++pos;
            }
            DevOk(".newwgsect(" + std::to_string(pos) + ",\"" + s.first + "\",1)");
            DevOk(".eltlist[" + std::to_string(pos) + "].length = " + Fmt(s.second));
            ++pos;
        }
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    proptest::TestDeviceNode* node = nullptr;  // owned by the project
    zrRefPtr<SVcomponent> dev;
    std::unique_ptr<wgtest::NamedInterp> devCmd;
    int guides = 0;
};

}  // namespace proptest

#endif
