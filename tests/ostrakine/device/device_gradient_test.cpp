// The optimiser's quasi-Newton gradient on a real device node: a wide
// section between two narrow ones of a slab guide (cores between metal
// walls, solved by the one-dimensional effective-index form), joined by
// mode matching; objective Mode Power(1) = |a1|², variable the wide core's
// width.  The adjoint gradient the device's derivative commands give must
// agree with the optimiser's own forward difference of full runs, and with
// the converged derivative of the mode-matching model, −0.279059 (an
// independent staircase solution).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ostrakine/osentry.h"
#include "ostrakine/ostrakinenode.h"
#include "../ostrakine_fixture.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/deviceproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrvarnode.h"
#include "../../tessolan/devices/derivslab_project.h"

namespace {

const std::string kOdgProject = DerivSlabProject("odg",
                                                 "    w = 1\n"
                                                 "    n1 = 1.6\n"
                                                 "    wb = 2\n",
                                                 24);

class DeviceGradient : public ribtest::ScratchProjectTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MakeScratch("odg", ribtest::InstallDeviceProjectTypes));
        ostest::EnterOptimiserType(manager.getMetaDataTable(), &wgProject::cinfo_wgProject);
        ASSERT_NO_FATAL_FAILURE(OpenProjectText("odg.prj", kOdgProject));
        ResetSyntaxErrFlag();
    }

    const std::string kPrj = "app.subnodes[1]";
};

}  // namespace

TEST_F(DeviceGradient, AdjointGradientOfAWideSectionAgreesWithFullRuns)
{
    Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
    const std::string d = kPrj + ".subnodes[4]";
    Do(d + ".lambda = 1.55");
    ribtest::JoinSections([this](const std::string& l) { return Do(l); }, d,
                          {{"guide", 2.0}, {"guideB", 5.0}, {"guide", 2.0}});
    Do(kPrj + ".addsubnode(\"SVOptimiser\",\"opt\")");
    const std::string o = kPrj + ".subnodes[5]";
    OptimiserNode* opt = dynamic_cast<OptimiserNode*>(manager.getNodes()[1]->getNodes()[5]);
    ASSERT_NE(opt, nullptr);
    for (const std::string& c :
         {o + ".params.sourcenode=\"dev\"", o + ".params.addindepvar(\"wb\",1.9,2.1,2)",
          o + ".params.setobjfunc(\"Mode Power(1)\")", o + ".params.optmethod=1", o + ".params.precision=0.1"})
        Do(c);
    double first[2] = {0, 0};
    for (int analytic = 0; analytic < 2; ++analytic) {
        SCOPED_TRACE(analytic);
        Do(o + ".params.analyticderivs=" + std::to_string(analytic));
        Do(o + ".run()");
        ASSERT_GE(opt->getPointList().size(), 1);
        const OptPointData& p = *opt->getPointList()[1];
        ASSERT_EQ(p.derivs.size(), 1);
        EXPECT_DOUBLE_EQ(p.pars[1], 2.0);
        first[analytic] = p.derivs[1];
    }
    EXPECT_NEAR(first[1] / first[0], 1.0, 0.02) << first[1] << " " << first[0];
    EXPECT_NEAR(first[1] / -0.279059, 1.0, 2e-3) << first[1];
}
