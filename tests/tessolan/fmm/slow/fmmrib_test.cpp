// The silicon rib example end to end: the example's command scripts build
// the guide and ask the film mode matching solver for its modes, as a
// script would send them; the quasi-TE and quasi-TM fundamentals must lie
// between the slab modes of the etched sides and of the ridge.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessolan/fmm/fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;
using fmmtest::kK02;

namespace {

using ribtest::CwdKeeper;

class RibModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("fmmrib", root));
        ribtest::CopyRibMaterials(root);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    void RunScript(const char* name) { ribtest::RunExampleScript(cmd, name); }

    const fs::path examples = ribtest::Examples();
    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// The effective index of the fundamental slab mode of a stack.
double SlabIndex(RWGuide& rib, int slice, int pol, Materbase* db)
{
    wgSlabWG s;
    rib.GetSliceSlab(slice, s);
    s.botBC.type = rib.botbc.type.GetValue();
    s.topBC.type = rib.topbc.type.GetValue();
    s.Prepare(1.55, db);
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, pol, 1, 1e50, -1e50);
    EXPECT_EQ(out.get_dim(), 1);
    return out.get_dim() ? std::sqrt(out[1].bsq.real() / kK02) : 0;
}

// The share of the mode vector on TE slab modes (in the slice of the
// matching line): near 1 for the quasi-TE fundamental, well below one half
// for the quasi-TM one.
double TEFraction(const wgEval& m)
{
    Vector<double> v;
    m.getEvec(v);
    const int half = v.size() / 2;
    double te = 0, all = 0;
    for (int i = 1; i <= v.size(); ++i) {
        all += v[i] * v[i];
        if (i <= half) te += v[i] * v[i];
    }
    return all > 0 ? te / all : -1;
}

}  // namespace

TEST_F(RibModes, FundamentalsLieBetweenTheSlabIndices)
{
    CwdKeeper keep;
    fs::current_path(root / "waveguides");
    RunScript("si_rib.cmd");
    RunScript("si_rib_fmm.cmd");
    ASSERT_EQ(manager.getNodes().size(), 1);
    zrProjectNode* project = manager.getNodes()[1];
    WGuideNode* node = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
    ASSERT_NE(node, nullptr);
    RWGuide* rib = dynamic_cast<RWGuide*>(node->getGuide());
    ASSERT_NE(rib, nullptr);
    wgEVlistImpl* list = static_cast<wgEVlistImpl*>(rib->getEVlist());
    ASSERT_GE(list->NModes(), 2);
    Materbase* db = list->GetMaterbase();
    for (int i = 1; i <= list->NModes(); ++i)
        std::printf("mode %d: n_eff %.8f, TE share %.3f\n", i, std::sqrt(list->Mode(i).eval.rawReal() / kK02),
                    TEFraction(list->Mode(i).eval));
    struct Row {
        const char* name;
        int pol;
        bool teLike;
    };
    const Row rows[] = {{"quasi-TE", 1, true}, {"quasi-TM", 2, false}};
    double prev = 1e9;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double lo = SlabIndex(*rib, 1, row.pol, db), hi = SlabIndex(*rib, 2, row.pol, db);
        ASSERT_LT(lo, hi);
        // The first clearly polarised mode of this kind in the list (the
        // closed box also guides modes of the etched sides).
        int found = 0;
        for (int i = 1; i <= list->NModes() && !found; ++i)
            if (row.teLike ? TEFraction(list->Mode(i).eval) > 0.9 : TEFraction(list->Mode(i).eval) < 0.4) found = i;
        ASSERT_GT(found, 0);
        const wgEval& m = list->Mode(found).eval;
        const double neff = std::sqrt(m.rawReal() / kK02);
        EXPECT_GT(neff, lo);
        EXPECT_LT(neff, hi);
        EXPECT_LT(neff, prev) << "the quasi-TE fundamental comes first";
        if (row.teLike) {
            EXPECT_EQ(found, 1);
        }
        prev = neff;
        std::printf("%s: n_eff %.8f between %.6f and %.6f, mode %d\n", row.name, neff, lo, hi, found);
    }
}

// The same rib on the finite-difference solver (real, full vector): its
// quasi-TE fundamental lies close to the film mode matching one, and the
// program's floating-point checks (on in the program, off in the tests) see
// no division by zero or invalid operation on the way.
TEST_F(RibModes, FiniteDifferencesAgreeWithFilmModeMatching)
{
    CwdKeeper keep;
    fs::current_path(root / "waveguides");
    RunScript("si_rib.cmd");
    RunScript("si_rib_fmm.cmd");
    zrProjectNode* project = manager.getNodes()[1];
    WGuideNode* node = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
    ASSERT_NE(node, nullptr);
    RWGuide* rib = dynamic_cast<RWGuide*>(node->getGuide());
    wgEVlistImpl* list = static_cast<wgEVlistImpl*>(rib->getEVlist());
    ASSERT_GE(list->NModes(), 1);
    const double fmm = std::sqrt(list->Mode(1).eval.rawReal() / kK02);

    const char* ev = "app.subnodes[1].subnodes[1].evlist";
    for (const std::string& line :
         {std::string(ev) + ".svp.solvid = 71", std::string(ev) + ".svp.buff=\"V1 100 60 0 3 0.000010 8\"",
          std::string(ev) + ".mlp.maxnmodes = 2"}) {
        cmd.Run(line);
        ASSERT_FALSE(zrerr()) << line << ": " << zrerr().chars();
    }
    zrFPReset();
    cmd.Run(std::string(ev) + ".update()");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_FALSE(zrFPCheck()) << zrerr().chars();
    ASSERT_GE(list->NModes(), 1);
    const double fdm = std::sqrt(list->Mode(1).eval.rawReal() / kK02);
    std::printf("rib quasi-TE fundamental: film mode matching %.6f, finite differences %.6f\n", fmm, fdm);
    EXPECT_NEAR(fdm, fmm, 2e-2);
}
