// The shipped step-index fibre under every solver the program registers,
// chosen by command as a user does: a solver that solves fibres runs (film
// mode matching on the fibre cut into slices by its generator settings) and
// gives the fibre's LP01 root; any other is refused by the update with a
// message that names the solvers to set, and the list holds no mode of
// another solver in its name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/step_index_fibre.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"

namespace fibresolvers {

class FibreSolvers : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    // The fibre of smf_fibre.prj opened afresh; its command path.
    std::string OpenFibre()
    {
        if (manager.getNodes().size() > 0) manager.ProjectCloseAll();
        const std::filesystem::path p = ribtest::Examples() / "waveguides" / "smf_fibre.prj";
        ribtest::Do(cmd, "app.openproject(\"" + p.string() + "\")");
        return "app.subnodes[" + std::to_string(manager.getNodes().size()) + "].subnodes[1]";
    }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(FibreSolvers, EachSolverRunsOnTheFibreOrIsRefusedNamingWhatToSet)
{
    const double lp01 = StepIndexLP01(4.1, 1.4504, 1.4447, 1.55);
    // Film mode matching samples the fibre and cuts it into slices: the
    // staircase of 40 x 40 cells leaves the index a few 1e-5 off.
    const char* kSliced = "V2 20 0 1 120 120 40 40 3 5 5";
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    Array1d<const wgCalcEngineInfo*> entries;
    reg.GetEntries(entries, false);
    int ran = 0, refused = 0;
    for (int i = 0; i < reg.EntryCount(); ++i) {
        const wgCalcEngineInfo& e = *entries[i];
        if (!e.create) continue;  // no engine behind the entry
        const int id = e.id | e.defaultOptions;
        const bool fmm = (id & wgSOLVER_FAMILY_MASK) == 1;
        SCOPED_TRACE(std::string(reg.GetSolverName(id)) + " " + std::to_string(id));
        const std::string g = OpenFibre();
        ribtest::Do(cmd, g + ".evlist.svp.solvid = " + std::to_string(id));
        if (fmm) ribtest::Do(cmd, g + ".evlist.svp.buff = \"" + std::string(kSliced) + "\"");
        const std::string err = ribtest::Refusal(cmd, g + ".evlist.update()");
        // The list keeps the solver chosen.
        EXPECT_EQ(std::atoi(ribtest::Do(cmd, g + ".evlist.svp.solvid").c_str()), id);
        // The registry's kinds say which solvers take fibres; the fibre is
        // no Gaussian one.
        const bool serves = e.available && e.SupportsKind(2) && (id & wgSOLVER_FAMILY_MASK) != 5;
        if (serves) {
            ++ran;
            ASSERT_EQ(err, "");
            ASSERT_GE(std::atoi(ribtest::Do(cmd, g + ".evlist.nevals()").c_str()), 1);
            const std::complex<double> neff = ribtest::ParseValue(ribtest::Do(cmd, g + ".evlist.list[1].neff()"));
            EXPECT_NEAR(neff.real(), lp01, fmm ? 1e-4 : 1e-8);
            EXPECT_NEAR(neff.imag(), 0, 1e-8);
            // Another solver's analytic root would match to every digit.
            if (fmm) {
                EXPECT_NE(neff.real(), lp01);
            }
        } else {
            ++refused;
            EXPECT_NE(err.find("set svp.solvid to a solver"), std::string::npos) << err;
            EXPECT_NE(err.find("50 (SMFTEM)"), std::string::npos) << err;
            EXPECT_NE(err.find("65 (RVEC)"), std::string::npos) << err;
            // The list answers the failure, never another solver's modes.
            EXPECT_NE(ribtest::Refusal(cmd, g + ".evlist.nevals()"), "");
            EXPECT_NE(ribtest::Refusal(cmd, g + ".evlist.list[1].neff()"), "");
        }
    }
    std::printf("%d solvers ran on the fibre, %d were refused\n", ran, refused);
    EXPECT_GE(ran, 3);
    EXPECT_GE(refused, 4);

    // Film mode matching with the generator mode of slice and shape guides,
    // per element: refused naming the setting.
    const std::string g = OpenFibre();
    ribtest::Do(cmd, g + ".evlist.svp.solvid = 65");
    ribtest::Do(cmd, g + ".evlist.svp.buff = \"V2 20 0 1 120 120 40 40 0 5 5\"");
    const std::string err = ribtest::Refusal(cmd, g + ".evlist.update()");
    EXPECT_NE(err.find("set the generator mode of the solver parameters (svp.buff)"), std::string::npos) << err;
    EXPECT_NE(ribtest::Refusal(cmd, g + ".evlist.nevals()"), "");
}

// Box averaging onto an output grid finer than the samples: 16 x 16
// samples of 2.5 um averaged onto 20 x 20 cells leave four columns and four
// rows of cells that hold no sample centre.  The guide solved must still be
// the fibre drawn: its LP01 index within the error of the samples'
// staircase (a few 1e-4 at 2.5 um, a twentieth of the index contrast).
TEST_F(FibreSolvers, BoxAveragingFinerThanTheSamplesSolvesTheFibreDrawn)
{
    const double lp01 = StepIndexLP01(4.1, 1.4504, 1.4447, 1.55);
    const std::string g = OpenFibre();
    ribtest::Do(cmd, g + ".evlist.svp.solvid = 65");
    ribtest::Do(cmd, g + ".evlist.svp.buff = \"V2 10 0 1 16 16 20 20 1 5 5\"");
    ASSERT_EQ(ribtest::Refusal(cmd, g + ".evlist.update()"), "");
    ASSERT_GE(std::atoi(ribtest::Do(cmd, g + ".evlist.nevals()").c_str()), 1);
    const std::complex<double> neff = ribtest::ParseValue(ribtest::Do(cmd, g + ".evlist.list[1].neff()"));
    EXPECT_NEAR(neff.real(), lp01, 3e-4);
    EXPECT_NEAR(neff.imag(), 0, 1e-8);
}

}  // namespace fibresolvers
