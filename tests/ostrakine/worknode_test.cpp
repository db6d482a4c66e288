// The work node follows the selected point: after a fresh run, after a
// replayed cached run, through "updateworknode", and in a project that was
// saved and opened again.  And the events of loading a cached run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"
#include "zrcore/base/zrevent.h"

namespace {

using ostest::Optimiser;

class WorkNode : public Optimiser {
protected:
    // Fixture T run by the simplex method: many points, the best one away
    // from the initial point (0, 0).
    void SimplexRun()
    {
        MakeFixtureT();
        for (const char* c : {"opt.params.optmethod=4", "opt.params.minboxsize=0.01", "opt.params.precision=1e-6",
                              "opt.run()"}) {
            Run(c);
            ASSERT_EQ(int(zrerr()), 0) << c << ": " << Err();
        }
        ASSERT_GE(opt->getPointList().size(), 8);
    }
    // The project variable as the variables node reports it.
    double Var(const char* name)
    {
        const std::string v = Run(std::string("app.findnode(\"P/vars\").getvariable(\"") + name + "\")");
        EXPECT_EQ(int(zrerr()), 0) << Err();
        return std::atof(v.c_str());
    }
    void ZeroVars()
    {
        Run("app.findnode(\"P/vars\").setvariable(\"x\",\"0\")");
        Run("app.findnode(\"P/vars\").setvariable(\"y\",\"0\")");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        ASSERT_EQ(Var("x"), 0.0);
        ASSERT_EQ(Var("y"), 0.0);
    }
    // The project variables equal the selected point's values.
    void ExpectAtSelectedPoint(const char* where)
    {
        OptimiserNode* n = dynamic_cast<OptimiserNode*>(project->FindNode("opt", nullptr, nullptr));
        ASSERT_NE(n, nullptr);
        const Vector<double>& p = n->getSelectedPoint().point.pars;
        ASSERT_EQ(p.size(), 2) << where;
        EXPECT_NE(p[1], 0.0) << where;
        EXPECT_NEAR(Var("x"), p[1], 1e-9 * (1 + std::abs(p[1]))) << where;
        EXPECT_NEAR(Var("y"), p[2], 1e-9 * (1 + std::abs(p[2]))) << where;
    }
    // Selects point k and moves the work node there by command.
    void UpdateTo(int k)
    {
        ZeroVars();
        Run("opt.setselectedpoint(" + std::to_string(k) + ")");
        Run("opt.updateworknode()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
    }
};

TEST_F(WorkNode, FollowsTheSelectedPointAfterARunAndAReplay)
{
    SimplexRun();
    ExpectAtSelectedPoint("after the run");
    // The replay computes nothing, yet leaves the work node at its chosen
    // point as the run did.
    ZeroVars();
    Run("opt.loadcachedrun(1)");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    ExpectAtSelectedPoint("after loadcachedrun(1)");
    UpdateTo(5);
    ExpectAtSelectedPoint("after updateworknode on point 5 of the replay");
    // The same without an index (the current run).
    ZeroVars();
    Run("opt.loadcachedrun()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    ExpectAtSelectedPoint("after loadcachedrun()");
}

TEST_F(WorkNode, FollowsTheSelectedPointInAReopenedProject)
{
    SimplexRun();
    const std::string file = dir + "/P.osprj";
    ASSERT_TRUE(project->SaveToFile(file.c_str())) << Err();
    manager->ProjectClose(project);
    project = nullptr;
    opt = nullptr;
    ASSERT_TRUE(manager->ProjectOpen(file.c_str(), "")) << Err();
    ASSERT_EQ(manager->getNodes().size(), 1);
    project = dynamic_cast<ostest::Project*>(manager->getNodes()[1]);
    ASSERT_NE(project, nullptr);
    Run("Ref& opt = app.findnode(\"P/opt\")");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    ZeroVars();
    Run("opt.loadcachedrun(1)");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    ExpectAtSelectedPoint("after loadcachedrun(1) in the reopened project");
    UpdateTo(7);
    ExpectAtSelectedPoint("after updateworknode in the reopened project");
}

TEST_F(WorkNode, AVariableGoneSinceTheRunIsReported)
{
    SimplexRun();
    Run("app.findnode(\"P/vars\").removevariable(\"y\")");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    Run("opt.setselectedpoint(3)");
    Run("opt.updateworknode()");
    EXPECT_EQ(Err(), "variable \"y\" not found in project tree\n");
}

// Records the node's own events and, at the settings' change, the
// precision then in force.
class Recorder : public zrEventListener {
public:
    explicit Recorder(OptimiserNode* n) : node(n) {}
    void OnEvent(zrEvent& e, int) override
    {
        codes.push_back(e.id);
        if (e.id == ZREVT_PROPCHANGED) {
            precisionSeen = node->getParms().precision;
            pointsSeen = node->getPointList().size();
        }
    }
    OptimiserNode* node;
    std::vector<int> codes;
    double precisionSeen = -1;
    int pointsSeen = -1;
};

TEST_F(WorkNode, LoadingACachedRunAnnouncesItsSettingsBeforeTheReplay)
{
    SimplexRun();
    const int points = opt->getPointList().size();
    Run("opt.params.precision=0.25");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    Recorder r(opt);
    r.ListenTo(opt->getEventNode());
    Run("opt.loadcachedrun(1)");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    // The property change, followed by the change, each once.
    const auto at = std::find(r.codes.begin(), r.codes.end(), ZREVT_PROPCHANGED);
    ASSERT_NE(at, r.codes.end());
    ASSERT_NE(at + 1, r.codes.end());
    EXPECT_EQ(*(at + 1), ZREVT_CHANGED);
    EXPECT_EQ(std::count(r.codes.begin(), r.codes.end(), ZREVT_PROPCHANGED), 1);
    EXPECT_EQ(std::count(r.codes.begin(), r.codes.end(), ZREVT_CHANGED), 1);
    EXPECT_EQ(r.precisionSeen, 1e-6);  // the stored settings, already taken
    EXPECT_EQ(r.pointsSeen, points);   // and the replay still to come
    EXPECT_EQ(opt->getPointList().size(), points);
}

}  // namespace
