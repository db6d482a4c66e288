// An objective read from a device node's results: after a project
// variable, a section's own length, a guide's variable or the wavelength
// changed, a read of "cdev.smat" gives the matrices of the device as it now
// stands (the device is computed again first), never those of the last
// run; and the optimiser, which only sets its variables and reads its
// instructions, so sees a different value at every point, each the one an
// explicit "update()" gives at the same variables.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <set>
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

// A multimode guide of width wb between two narrower ones: the
// transmission of the first mode beats with the length LB of the wide one.
const std::string kObjProject = DerivSlabProject("odo",
                                                 "    w = 1\n"
                                                 "    n1 = 1.6\n"
                                                 "    wb = 2\n"
                                                 "    LB = 5\n",
                                                 6);

class DeviceObjective : public ribtest::ScratchProjectTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MakeScratch("odo", ribtest::InstallDeviceProjectTypes));
        ostest::EnterOptimiserType(manager.getMetaDataTable(), &wgProject::cinfo_wgProject);
        ASSERT_NO_FATAL_FAILURE(OpenProjectText("odo.prj", kObjProject));
        ResetSyntaxErrFlag();
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        Do(dev + ".lambda = 1.55");
        ribtest::JoinSections([this](const std::string& l) { return Do(l); }, dev,
                              {{"guide", 2.0}, {"guideB", 5.0}, {"guide", 2.0}});
        Do(dev + ".cdev.eltlist[3].length = LB");
    }
    // The first mode's transmission as the command language prints it.
    std::string T11() { return Do(dev + ".cdev.smat.lr[1][1]"); }
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[4]); }
    // |t11|^2 after an explicit run.
    double Updated()
    {
        Do(dev + ".update()");
        return std::norm(Node()->Element()->smat.lr[1][1]);
    }
    // An optimiser "opt" of the project on node source, run: it maximises
    // by method 3, in at most maxEvals evaluations, its user objective f,
    // the expression objective of what the instruction (its arguments, as
    // a command gives them) reads, over the one variable indepVar (name,
    // bounds and start).  opt is its node.
    void RunOptimiser(const std::string& source, const std::string& indepVar, const std::string& instruction,
                      const std::string& objective, int maxEvals, OptimiserNode*& opt)
    {
        Do(kPrj + ".addsubnode(\"SVOptimiser\",\"opt\")");
        const std::string o = kPrj + ".subnodes[5]";
        opt = dynamic_cast<OptimiserNode*>(manager.getNodes()[1]->getNodes()[5]);
        ASSERT_NE(opt, nullptr);
        for (const std::string& c :
             {o + ".params.sourcenode=\"" + source + "\"", o + ".params.addindepvar(" + indepVar + ")",
              o + ".params.createuserobjfunc(\"f\")",
              o + ".params.getuserobjfunc(\"f\").addinstruction(" + instruction + ")",
              o + ".params.getuserobjfunc(\"f\").setobjfunc(\"" + objective + "\")", o + ".params.setobjfunc(\"f\")",
              o + ".params.optmethod=3", o + ".params.maxfnevals=" + std::to_string(maxEvals), o + ".params.maximise=1",
              o + ".params.precision=0.001", o + ".params.minboxsize=0.001"})
            Do(c);
        Do(o + ".run()");
    }

    const std::string kPrj = "app.subnodes[1]";
    const std::string vars = kPrj + ".subnodes[1]";
    const std::string dev = kPrj + ".subnodes[4]";
};

}  // namespace

TEST_F(DeviceObjective, AReadAfterAChangedInputGivesTheDeviceAsItNowStands)
{
    const struct {
        const char* label;
        std::string change;
    } cases[] = {
        {"project variable of a length", vars + ".setvariable(\"LB\",\"5.7\")"},
        {"the section's own length", dev + ".cdev.eltlist[3].length = 4.6"},
        {"a variable of a guide", vars + ".setvariable(\"wb\",\"2.2\")"},
        {"the device's wavelength", dev + ".lambda = 1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Do(vars + ".setvariable(\"LB\",\"5\")");
        Do(vars + ".setvariable(\"wb\",\"2\")");
        Do(dev + ".cdev.eltlist[3].length = LB");
        Do(dev + ".lambda = 1.55");
        Do(dev + ".update()");
        const std::string before = T11();
        Do(c.change);
        Do(dev + ".updateviews()");
        const std::string read = T11();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        Do(dev + ".update()");
        const std::string updated = T11();
        EXPECT_NE(read, before);
        EXPECT_EQ(read, updated);
    }
    // With nothing changed the read computes nothing again: the run count
    // of the device stays.
    SVDeviceNode* d = Node();
    ASSERT_NE(d, nullptr);
    const int runs = d->evalCount;
    T11();
    T11();
    EXPECT_EQ(d->evalCount, runs);
    // Asking for the description computes nothing either; the next read
    // does, once.
    Do(vars + ".setvariable(\"LB\",\"5.3\")");
    cmd.Run("help " + dev + ".cdev.smat");
    zrerr().reset();
    EXPECT_EQ(d->evalCount, runs);
    T11();
    T11();
    EXPECT_EQ(d->evalCount, runs + 1);
}

TEST_F(DeviceObjective, OptimiserOverALengthSeesTheDeviceAtEachPoint)
{
    OptimiserNode* opt = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        RunOptimiser("dev", "\"LB\",4,6,5", "\"cdev.smat.lr[1][1]\",\"t\"", "abs(t)*abs(t)", 8, opt));
    const List<OptPointData*>& points = opt->getPointList();
    ASSERT_GE(points.size(), 4);
    std::set<double> values, lengths;
    for (int i = 1; i <= points.size(); ++i) {
        values.insert(points[i]->objval);
        lengths.insert(points[i]->pars[1]);
    }
    EXPECT_GE(lengths.size(), 3u);
    EXPECT_GE(values.size(), 3u) << "a flat objective over " << lengths.size() << " lengths";
    // Each point's value is the one the device gives by an explicit run at
    // that point's length.
    for (int i : {1, 2, points.size()}) {
        SCOPED_TRACE(i);
        const OptPointData& p = *points[i];
        char v[64];
        std::snprintf(v, sizeof v, "%.17g", p.pars[1]);
        Do(vars + ".setvariable(\"LB\",\"" + std::string(v) + "\")");
        EXPECT_NEAR(Updated(), p.objval, 1e-9 * (1 + std::fabs(p.objval)));
    }
}

// The same on a guide: its first mode's index read after a variable of the
// guide changed is the index an explicit update gives, and the optimiser
// over that variable sees it at every point.
TEST_F(DeviceObjective, GuideModesReadAfterAChangedVariableAreCurrent)
{
    const std::string g = kPrj + ".subnodes[3]";  // guideB, core width wb
    Do(g + ".evlist.update()");
    const std::string before = Do(g + ".evlist.list[1].neff");
    Do(vars + ".setvariable(\"wb\",\"2.5\")");
    Do(g + ".updateviews()");
    const std::string read = Do(g + ".evlist.list[1].neff");
    Do(g + ".evlist.update()");
    EXPECT_NE(read, before);
    EXPECT_EQ(read, Do(g + ".evlist.list[1].neff"));

    OptimiserNode* opt = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        RunOptimiser("guideB", "\"wb\",1.5,2.5,2", "\"evlist.list[1].neff\",\"n\"", "real(n)", 6, opt));
    const List<OptPointData*>& points = opt->getPointList();
    ASSERT_GE(points.size(), 3);
    std::set<double> values;
    for (int i = 1; i <= points.size(); ++i) values.insert(points[i]->objval);
    EXPECT_GE(values.size(), 3u);
    for (int i : {1, points.size()}) {
        SCOPED_TRACE(i);
        char v[64];
        std::snprintf(v, sizeof v, "%.17g", points[i]->pars[1]);
        Do(vars + ".setvariable(\"wb\",\"" + std::string(v) + "\")");
        Do(g + ".evlist.update()");
        EXPECT_NEAR(ribtest::ParseValue(Do(g + ".evlist.list[1].neff")).real(), points[i]->objval, 1e-6);
    }
}
