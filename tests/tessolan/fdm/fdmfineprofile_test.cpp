// The profile of a mode solved on a fine grid, built by command as the
// inspect dialog and the mode finder's preview build it: si_wire_mwg's wire
// solved on its own 120 x 120 grid and on 480 x 480 (the mode list's mlp.nx,
// mlp.ny).  The build is refused by nothing the interface left behind (the
// toolkit's event handling leaves a division-by-zero flag raised, which
// the profile's cache key once reported as its own "Divide by zero"), and
// the fine grid's power-normalised field agrees with the coarse grid's.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <string>

#include "tessolan/deviceproject_support.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

class FineProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        zrFPReset();
        zrerr().reset();
    }
    std::string Cmd(const std::string& text)
    {
        zrerr().reset();
        cmd.Run(text);
        std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }
    wgEVlistImpl* List()
    {
        zrProjectNode* project = manager.getNodes()[manager.getNodes().size()];
        auto* n = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
        return n ? static_cast<wgEVlistImpl*>(n->getGuide()->getEVlist()) : nullptr;
    }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// What the toolkit's event handling leaves on the main thread.
void RaiseDivideByZeroFlag()
{
    volatile double zero = 0;
    volatile double r = 1.0 / zero;
    (void)r;
}

// The quasi-TE mode's Ex along the horizontal line through the wire's
// centre, power-normalised, as the profile holds it: Ex(x_i) at the row of
// y = 1 um, i = 0..nx.
std::vector<double> CentreLine(wgVMProfile& p)
{
    std::vector<double> ex;
    const wgProfileGrid& g = p.grid;
    const int j = int(std::lround((1.0 - g.ymin) / (g.ymax - g.ymin) * g.ny));
    wgVMPLine l;
    for (int i = 0; i <= g.nx; ++i) {
        p.GetLine(l, i);
        if (zrerr() || l.size <= j) return {};
        ex.push_back(double(l.re[0][j]));
    }
    return ex;
}

TEST_F(FineProfile, FineGridsProfileBuildsAndAgreesWithTheCoarseGrids)
{
    const std::filesystem::path p = ribtest::Examples() / "waveguides" / "si_wire_mwg.prj";
    ASSERT_EQ(Cmd("app.openproject(\"" + p.string() + "\")"), "");
    const std::string ev = "app.subnodes[" + std::to_string(manager.getNodes().size()) + "].subnodes[1].evlist";
    std::vector<double> coarse;
    for (int n : {120, 480}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Cmd(ev + ".mlp.nx = " + std::to_string(n)), "");
        ASSERT_EQ(Cmd(ev + ".mlp.ny = " + std::to_string(n)), "");
        ASSERT_EQ(Cmd(ev + ".update()"), "");
        wgEVlistImpl* l = List();
        ASSERT_TRUE(l);
        ASSERT_GE(l->nActiveEVs(), 1);
        // The quasi-TE mode, near the wire's converged index 2.4118.
        EXPECT_NEAR(l->getActiveEV(1)->eval().real(), 2.4118, 3e-3);
        RaiseDivideByZeroFlag();
        ASSERT_EQ(Cmd(ev + ".list[1].profile.update()"), "");
        wgVMProfile* prof = l->getActiveEV(1)->profile.Profile();
        ASSERT_TRUE(prof);
        ASSERT_EQ(prof->grid.nx, n);
        std::vector<double> ex = CentreLine(*prof);
        ASSERT_EQ(ex.size(), size_t(n + 1));
        // A mode's sign is free: both taken positive at the centre.
        if (ex[size_t(n / 2)] < 0)
            for (double& v : ex) v = -v;
        // The mode is even about the wire's centre line x = 1 um.
        double peak = 0;
        for (double v : ex) peak = std::max(peak, std::fabs(v));
        ASSERT_GT(peak, 0);
        for (int i = 0; i <= n; ++i) EXPECT_NEAR(ex[size_t(i)], ex[size_t(n - i)], 2e-3 * peak) << "x index " << i;
        if (n == 120) {
            coarse = ex;
            continue;
        }
        // Every fourth fine point lies on a coarse one: the power-normalised
        // field is the same mode's, within the coarse grid's error.  Ex
        // jumps at the wire's sides (x = 0.76 and 1.24 um, by the ratio of
        // the permittivities): the points within a coarse cell and a half
        // of them lie on either side of the jump as each grid places it.
        const double cell = 2.0 / 120;
        for (int i = 0; i <= 120; ++i) {
            if (std::fabs(i * cell - 0.76) <= 1.5 * cell || std::fabs(i * cell - 1.24) <= 1.5 * cell) continue;
            EXPECT_NEAR(ex[size_t(4 * i)], coarse[size_t(i)], 0.03 * peak) << "x index " << i;
        }
    }
}

}  // namespace
