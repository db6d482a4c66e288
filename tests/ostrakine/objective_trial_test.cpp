// What the objective dialog's Test finds against what a run finds, for a
// table of objectives and rows; what a run leaves for the windows (the
// selected point, the message that says why it ended); and the run's
// points found again after the project is saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"

namespace trials {

const TBlockSig kGaugeSig{"gaugeTB", 1, 0};

// The values a row may read from a source node: a number of the node's own
// and one of an object inside it.
class Inner : public ZRObject {
public:
    void OnPublish() override { PublishVar("value", value, "a value inside", false); }
    double value = 3;
};

class GaugeNode : public zrProjectNode {
public:
    static ZRObject* Make() { return new GaugeNode; }
    static inline zrClassInfo cinfo{"OsTestGaugeNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(kGaugeSig, true)) return false;
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(kGaugeSig, getName().Chars(), nullptr);
        b.EndWrite();
        return true;
    }
    void OnPublish() override
    {
        PublishVar("gain", gain, "a value", false);
        PublishVar("inner", inner, "an object", false, nullptr);
        PublishVar("label", label, "a text", false);
        zrProjectNode::OnPublish();
    }
    double gain = 2;
    Inner inner;
    ZRString label = ZRString("gauge");
};

std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}
void Capture(int, const char* text) { Lines().push_back(text ? text : ""); }

class Trials : public ostest::Optimiser {
protected:
    void SetUp() override
    {
        ostest::Optimiser::SetUp();
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, Capture, nullptr);
        Lines().clear();
        zrClassInfo* parents[] = {zrProject::getStaticClassInfo(), nullptr};
        manager->getMetaDataTable().AddNode(
            new zrMetaData(&GaugeNode::cinfo, parents, nullptr, nullptr, kGaugeSig, "Gauge", 0, ""));
        MakeFixtureT();
        Run("app.findnode(\"P\").addsubnode(\"gaugeTB\",\"dev\")");
        Run("opt.params.sourcenode=\"dev\"");
        // The run starts from x = 0.5, where the project's x stands too.
        Run("opt.params.indepvarlist[1].initval=0.5");
        Run("app.findnode(\"P/vars\").setvariable(\"x\",\"0.5\")");
        ASSERT_EQ(int(zrerr()), 0) << Err();
    }
    void TearDown() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, nullptr, nullptr);
        ostest::Optimiser::TearDown();
    }
    ObjFunc& F() { return opt->getParms().userobjfunclist[1]; }
    std::string Said()
    {
        std::string all;
        for (const std::string& l : Lines()) all += l;
        return all;
    }
};

TEST_F(Trials, TestFindsWhatARunFinds)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> rows;
        const char* objective;
        double value;                    // when both succeed
        std::vector<const char*> error;  // else the parts of the message
    };
    const Case cases[] = {
        // Paths to what the source node publishes, and expressions over them.
        {{{"inner.value", "t"}}, "abs(t)**2", 9, {}},
        {{{"gain", "g"}}, "g*x", 1, {}},
        {{{"inner.value", "t"}, {"t*x", "p"}}, "p", 1.5, {}},
        // A command row without a result; an expression row with none kept.
        {{{"updateviews()", ""}, {"x*4", ""}}, "x+y", 0.5, {}},
        // An objective that is no expression over the names it may use.
        {{{"inner.value", "t"}},
         "abs(q)**2",
         0,
         {"the objective \"abs(q)**2\" of \"f\" must be an expression over the rows' output variables and the "
          "independent variables (t, x, y), such as abs(t)**2"}},
        {{{"inner.value", "t"}}, "abs(t)**2+", 0, {"must be an expression over", "(t, x, y)"}},
        // Rows that are neither an expression nor a path the node publishes.
        {{{"inner.value", "t"}, {"abs(t)**2+", "p"}},
         "p",
         0,
         {"unable to parse \"abs(t)**2+\"\n", "row 2 of \"f\", \"abs(t)**2+\", is not an expression over t, x, y (",
          "nor a value or command of the source node \"dev\"", "written as after \"dev.\" on the command line"}},
        // A power written as other languages write it: the row says how.
        {{{"inner.value", "t"}, {"abs(t)^2", "p"}},
         "p",
         0,
         {"row 2 of \"f\", \"abs(t)^2\", is not an expression over t, x, y (", "a power is written **"}},
        {{{"inner.nosuch", "t"}}, "t", 0, {"unable to parse \"inner.nosuch\"\n", "row 1 of \"f\""}},
        {{{"q*2", "p"}}, "p", 0, {"unable to parse \"q*2\"\n", "is not an expression over x, y ("}},
        // A value that is not a number.
        {{{"label", "t"}}, "t", 0, {"Variable array is of the wrong type."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective);
        Run("app.findnode(\"P/vars\").setvariable(\"x\",\"0.5\")");
        F().ClearInstructions();
        for (const auto& r : c.rows) ASSERT_TRUE(F().AddInstruction(ZRString(r.first), ZRString(r.second)));
        F().objexpr.setExpression(ZRString(c.objective));
        std::vector<std::pair<std::string, std::complex<double>>> rows;
        double tested = 0;
        const bool ok = opt->TestObjective(F(), rows, tested);
        const std::string testError = Err();
        Run("opt.run()");
        const std::string runError = Err();
        EXPECT_EQ(testError, runError);
        if (c.error.empty()) {
            ASSERT_TRUE(ok) << testError;
            ASSERT_EQ(Run("opt.pointlistsize()"), "1");
            EXPECT_DOUBLE_EQ(tested, c.value);
            EXPECT_DOUBLE_EQ(opt->getPointList()[1]->objval, c.value);
        } else {
            EXPECT_FALSE(ok);
            for (const char* part : c.error) EXPECT_NE(testError.find(part), std::string::npos) << testError;
        }
    }
}

TEST_F(Trials, TestShowsEachRowsValue)
{
    F().ClearInstructions();
    ASSERT_TRUE(F().AddInstruction(ZRString("inner.value"), ZRString("t")));
    ASSERT_TRUE(F().AddInstruction(ZRString("[k=1:2]t*k"), ZRString("v")));
    ASSERT_TRUE(F().AddInstruction(ZRString("updateviews()"), ZRString("")));
    F().objexpr.setExpression(ZRString("v[2]-t"));
    std::vector<std::pair<std::string, std::complex<double>>> rows;
    double value = 0;
    ASSERT_TRUE(opt->TestObjective(F(), rows, value)) << Err();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, "inner.value");
    EXPECT_EQ(rows[0].second, std::complex<double>(3, 0));
    EXPECT_EQ(rows[1].first, "v[1]");
    EXPECT_EQ(rows[2].first, "v[2]");
    EXPECT_EQ(rows[2].second, std::complex<double>(6, 0));
    EXPECT_DOUBLE_EQ(value, 3);
    // Test records nothing and leaves the run's settings alone.
    EXPECT_EQ(Run("opt.pointlistsize()"), "0");
    EXPECT_EQ(opt->getCachedRunCount(), 0);
}

// (x-1)**2+(y-2)**2 from (0.5, 0): a run ends at its best point, which it
// selects, and says why it ended.
TEST_F(Trials, ARunSelectsItsBestPointAndSaysWhyItEnded)
{
    struct Case {
        const char* method;
        const char* limit;
        const char* why;
    };
    const Case cases[] = {
        {"3", "5", "Local Powell ended after 5 evaluations of at most 5: the limit of 5 evaluations was reached"},
        {"3", "0", "Local Powell ended after"},
        {"4", "7", "(the limit of 7 evaluations is not one that Local Simplex takes): converged: the simplex's "
                   "values agree within the precision 0.0001"},
        {"2", "9", "Global ended after"},
        {"1", "0", "Local Quasi Newton ended after"},
        {"0", "0", "Null ended after 1 evaluation: method Null evaluates the initial point only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Lines().clear();
        for (const std::string& s : {std::string("opt.params.optmethod=") + c.method,
                                     std::string("opt.params.maxfnevals=") + c.limit, std::string("opt.params.minboxsize=0.01")})
            Run(s);
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        const std::string said = Said();
        EXPECT_NE(said.find("optimiser \"app.subnodes[1].subnodes[3]\": "), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        if (std::string(c.method) == "3" && std::string(c.limit) == "0") {
            EXPECT_NE(said.find("converged: sweep"), std::string::npos) << said;
        }
        if (std::string(c.method) == "2") {
            EXPECT_NE(said.find("the limit of 9 evaluations was reached"), std::string::npos) << said;
        }
        // The best point is the selected one, and the project's variables
        // stand at it.
        const int n = opt->getPointList().size();
        ASSERT_GE(n, 1);
        double best = opt->getPointList()[1]->objval;
        for (int i = 2; i <= n; ++i) best = std::fmin(best, opt->getPointList()[i]->objval);
        const OptPointData& s = opt->getSelectedPoint().point;
        EXPECT_EQ(s.objval, best);
        ASSERT_EQ(s.pars.size(), 2);
        EXPECT_EQ(s.objval, (s.pars[1] - 1) * (s.pars[1] - 1) + (s.pars[2] - 2) * (s.pars[2] - 2));
        const double x = std::strtod(Run("app.findnode(\"P/vars\").getvariable(\"x\")").c_str(), nullptr);
        EXPECT_NEAR(x, s.pars[1], 1e-9 * (1 + std::fabs(x)));
        zrerr().reset();
    }
}

TEST_F(Trials, ARunsPointsComeBackAfterSavingAndReopening)
{
    for (const char* c : {"opt.params.optmethod=3", "opt.params.minboxsize=0.01", "opt.params.maxfnevals=6"}) Run(c);
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    std::vector<double> before;
    for (int i = 1; i <= opt->getPointList().size(); ++i) before.push_back(opt->getPointList()[i]->objval);
    ASSERT_EQ(before.size(), 6u);
    const double selected = opt->getSelectedPoint().point.objval;
    const std::string file = dir + "/P.osprj";
    ASSERT_TRUE(project->SaveToFile(file.c_str())) << zrerr().chars();
    manager->ProjectClose(project);
    project = nullptr;
    opt = nullptr;
    ASSERT_TRUE(manager->ProjectOpen(file.c_str(), "")) << zrerr().chars();
    auto* again = dynamic_cast<OptimiserNode*>(manager->getNodes()[1]->FindNode("opt", nullptr, nullptr));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->getCachedRunCount(), 1);
    // The reopened node has run nothing: its settings find the stored run,
    // which the window offers and loading without an index takes.
    EXPECT_EQ(again->FindMatchingCachedRun(), 1);
    Run("Ref& opt2 = app.findnode(\"P/opt\")");
    Run("opt2.loadcachedrun()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(Run("opt2.pointlistsize()"), "6");
    std::vector<double> after;
    for (int i = 1; i <= again->getPointList().size(); ++i) after.push_back(again->getPointList()[i]->objval);
    EXPECT_EQ(after, before);
    EXPECT_EQ(again->getSelectedPoint().point.objval, selected);
    EXPECT_NE(Said().find("cached run 1 was replayed to its end"), std::string::npos) << Said();
}

}  // namespace trials
