// PMLs above and below a guide whose slices differ, through the command
// language: a silicon strip in oxide, bound on every side, whose mode a PML
// cannot change.  A thin PML leaves the real solver's mode as it is; a thick
// one makes the slices' one-dimensional modes stop expanding in each other
// (their coefficients grow with the mode number), and the solver must
// refuse the search instead of listing a lossless strip with an Im n_eff of
// 1e-3 that drifts with the number of modes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

const char* const kStripGuide = "app.subnodes[1].subnodes[1]";

class CFmmPmlStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("cfmmpmlstrip", root));
        std::ofstream(root / "strip.mat") << "<materbase(2.21)>\nBEGIN oxide\n  LAMBDA_REF 1.55\n  RIX_POLYL 1 1.444\nEND\n"
                                          << "BEGIN si\n  LAMBDA_REF 1.55\n  RIX_POLYL 1 3.476\nEND\n";
        fs::current_path(root);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        fs::current_path(keep.old);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    void Run(std::initializer_list<std::string> lines) { ribtest::RunAll(cmd, lines); }
    std::string G(const std::string& rest) const { return std::string(kStripGuide) + rest; }

    // Oxide slices 2 um wide beside a 0.5 um strip of 0.22 um silicon with
    // 2 um of oxide below and 1 um above; metal walls all round.
    void BuildStrip()
    {
        Run({"app.addsubnode(\"tessolan_prj\",\"p\")", "app.subnodes[1].addsubnode(\"rwguideNode\",\"g\")",
             G(".setmaterbase(\"strip.mat\")"), G(".evlist.svp.lambda = 1.55")});
        const struct {
            double width;
            const char* mid;
        } slices[] = {{2.0, "oxide"}, {0.5, "si"}, {2.0, "oxide"}};
        for (int s = 1; s <= 3; ++s) {
            const std::string sl = G(".slices[" + std::to_string(s) + "]");
            Run({G(".insertslice(" + std::to_string(s) + ")"), sl + ".width = " + ribtest::Fmt(slices[s - 1].width),
                 sl + ".insertlayer(2)", sl + ".insertlayer(3)"});
            const double sizes[3] = {2.0, 0.22, 1.0};
            const char* mats[3] = {"oxide", slices[s - 1].mid, "oxide"};
            for (int k = 1; k <= 3; ++k) {
                const std::string l = sl + ".layers[" + std::to_string(k) + "]";
                Run({l + ".size = " + ribtest::Fmt(sizes[k - 1]), l + ".setMAT(\"" + mats[k - 1] + "\")"});
            }
        }
        for (const char* side : {"lhsbc", "rhsbc", "botbc", "topbc"}) Run({G(".") + side + ".type = 1"});
    }
    // The first mode of a search with the solver id and slab mode count;
    // false (the error left set) when the search fails.
    bool Solve(int solvid, int nmode, double pml, std::complex<double>& neff)
    {
        Run({G(".botbc.pmlpar = ") + ribtest::Fmt(pml), G(".topbc.pmlpar = ") + ribtest::Fmt(pml),
             G(".evlist.svp.solvid = ") + std::to_string(solvid),
             G(".evlist.svp.buff=\"V2 ") + std::to_string(nmode) + " 0 1\"", G(".evlist.mlp.maxnmodes = 1")});
        cmd.Run(G(".evlist.update()"));
        if (zrerr()) return false;
        const std::string n = ribtest::Do(cmd, G(".evlist.nevals()"));
        if (std::atoi(n.c_str()) < 1) return false;
        neff = ribtest::ParseValue(ribtest::Do(cmd, G(".evlist.list[1].neff()")));
        return true;
    }

    ribtest::CwdKeeper keep;
    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

}  // namespace

// The real solver (no PML) gives the strip's quasi-TE mode; the complex
// solver with a 0.05 um PML above and below gives the same mode, its
// Im n_eff no more than the expansion's own error (the real solver moves by
// 1e-5 between 80 and 100 modes).  With 0.5 or 1 um the same search is
// refused, naming the PMLs; before, it listed 2.4567 + 0.043 i (1 um, 20
// modes) as a sound mode.
TEST_F(CFmmPmlStrip, ThickPmlsAboveAndBelowAreRefusedThinOnesKeepTheMode)
{
    BuildStrip();
    std::complex<double> real = 0;
    ASSERT_TRUE(Solve(65, 100, 0.0, real)) << zrerr().chars();
    ASSERT_GT(real.real(), 2.4);
    ASSERT_LT(real.real(), 2.5);

    std::complex<double> thin = 0;
    ASSERT_TRUE(Solve(73, 100, 0.05, thin)) << zrerr().chars();
    EXPECT_NEAR(thin.real(), real.real(), 2e-5);
    EXPECT_LT(std::fabs(thin.imag()), 2e-5);

    const struct {
        double pml;
        int nmode;
    } refused[] = {{1.0, 20}, {1.0, 40}, {0.5, 60}};
    for (const auto& r : refused) {
        SCOPED_TRACE("PML " + std::to_string(r.pml) + ", " + std::to_string(r.nmode) + " modes");
        zrerr().reset();
        std::complex<double> n = 0;
        EXPECT_FALSE(Solve(73, r.nmode, r.pml, n)) << "listed " << n.real() << " " << n.imag();
        EXPECT_NE(std::string(zrerr().chars(true)).find("PMLs above and below"), std::string::npos)
            << zrerr().chars(true);
        zrerr().reset();
    }
}
