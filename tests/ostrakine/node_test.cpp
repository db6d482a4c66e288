// The optimiser node through the command language: what it publishes, the
// commands' refusals (each leaving the node as it was), the method number's
// range, the best and the selected point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ostrakine_fixture.h"

namespace {

using ostest::Optimiser;

// Sends command strings to the "opt" node through Run and checks either the text that comes back
// or the node's own C++ state, reached through opt. Each test calls MakeFixtureT first and so
// starts from a project with the objective f, the variables x and y and no points. Failures are
// reported through the shared zrerr(), so tests look at it after a command and clear it where a
// later check could pick up old text. Indices in the command language and in List start at 1,
// while the tables here start at 0.
TEST_F(Optimiser, PublishesItsMembersAndCommandsInOrder)
{
    MakeFixtureT();
    ZRCommandElt node = interp->getPublishedElt("opt", true);
    ASSERT_TRUE(node.alloced());
    List<ZRCommandElt> list;
    node.getChildList(list, true);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"params", "optimisation parameters"},
        {"selectedpoint", "selected point"},
        {"pointlistsize", "point list size"},
        {"run", "(): run optimiser"},
        {"loadcachedrun", "(idx): load cached run. omitting idx will just reload current run"},
        {"deletecachedrun", "(idx): delete cached run. omitting idx will just delete current run"},
        {"setselectedpointtobest", "(): sets selected point to best point in point list"},
        {"setselectedpoint", "(idx): sets selected point to idx point in point list"},
        {"setinitialpoint", "(): sets initial value of independent variables to selected point"},
        {"updateworknode", "(): updates the work node to selected point"},
        {"getworknode", ": returns a reference to the work node. Use syntax \"Ref& a = getworknode()\""},
    };
    // At least, not exactly: the list also holds the base node's members. Stopping here also keeps
    // the loop below from reading past the end of a short list.
    ASSERT_GE(list.size(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        // The lists are offset by one: expected[0], "params", is compared with list[1].
        EXPECT_EQ(std::string(list[int(i) + 1].getName().Chars()), expected[i].first);
        EXPECT_EQ(std::string(list[int(i) + 1].getDescription().Chars()), expected[i].second);
    }
    // The base node's members follow.
    bool baseFound = false;
    // Starts behind the eleven expected entries, at 12, so finding "findnode" here also shows that
    // the base members come after the node's own.
    for (int i = int(expected.size()) + 1; i <= list.size(); ++i)
        if (std::string(list[i].getName().Chars()) == "findnode") baseFound = true;
    EXPECT_TRUE(baseFound);
    EXPECT_EQ(Run("opt.objtype"), "OptimiserNode");
    EXPECT_EQ(Run("opt.pointlistsize()"), "0");
    EXPECT_EQ(Run("opt.params.precision"), "0.0001");
    EXPECT_EQ(Run("opt.params.indepvarlist[2].name"), "y");
    EXPECT_EQ(Run("opt.params.getuserobjfunc(\"f\").objfunc()"), "(x-1)**2+(y-2)**2");
}

// The node is not rebuilt between rows, so its text is taken once, before the first command, and
// compared after each one. A command that changed something before refusing would show up at its
// own row, which SCOPED_TRACE names.
TEST_F(Optimiser, RefusedCommandsLeaveTheNodeUnchanged)
{
    MakeFixtureT();
    struct Row {
        const char* command;
        const char* error;
    };
    // Where a command holds "\\n", C++ passes on a backslash and an n, and the command language
    // makes the line end of it. The indices 0 and 3 lie just outside the two variables, as -1 and
    // 5 do for the methods 0 to 4. With no points stored, even setselectedpoint(1) is out of
    // range.
    const std::vector<Row> rows = {
        {"opt.params.addindepvar(\"a(1)\",0,1,0.5)", "variable cannot contain square or round brackets!\n"},
        {"opt.params.addindepvar(\"a[1]\",0,1,0.5)", "variable cannot contain square or round brackets!\n"},
        {"opt.params.addindepvar(\"a b\",0,1,0.5)", "variable name cannot contain blanks!\n"},
        {"opt.params.indepvarlist[1].name=\"x y\"", "variable name cannot contain blanks!\n"},
        {"opt.params.addindepvar(\"\",0,1,0.5)", "name is blank\n"},
        {"opt.params.getuserobjfunc(\"f\").addinstruction(\"calc()\\ncalc()\",\"v\")",
         "text cannot contain line ends\n"},
        {"opt.params.getuserobjfunc(\"f\").setobjfunc(\"x\\ny\")", "text cannot contain line ends\n"},
        {"opt.params.removeindepvar(0)", "idx out of range\n"},
        {"opt.params.removeindepvar(3)", "idx out of range\n"},
        {"opt.params.createuserobjfunc(\"\")", "name is blank\n"},
        {"opt.params.createuserobjfunc(\"f\")", "name already in use\n"},
        {"opt.params.getuserobjfunc(\"zz\")", "user objective function with this name not found\n"},
        {"opt.params.getuserobjfunc(\"f\").addinstruction(\"calc()\",\"v(1)\")",
         "variable cannot contain square or round brackets!\n"},
        {"opt.params.getuserobjfunc(\"f\").addinstruction(\"calc()\",\"v w\")",
         "variable name cannot contain blanks!\n"},
        {"opt.params.getuserobjfunc(\"f\").removeinstruction(1)", "idx out of range\n"},
        {"opt.params.optmethod=5", "optmethod must be between 0 and 4\n"},
        {"opt.params.optmethod=-1", "optmethod must be between 0 and 4\n"},
        {"opt.setselectedpoint(0)", "point idx out of range\n"},
        {"opt.setselectedpoint(1)", "point idx out of range\n"},
        {"opt.setinitialpoint()", "Unable to update: incompatible parameters!\n"},
    };
    const std::string before = Block(opt);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Run(row.command);
        // Looks for the message inside the error text, so other text around it does not matter.
        EXPECT_NE(std::string(zrerr().chars()).find(row.error), std::string::npos) << zrerr().chars();
        // Neighbouring rows expect the same message; text left over from one row must not pass for
        // the next row's refusal.
        zrerr().reset();
        EXPECT_EQ(Block(opt), before);
        EXPECT_EQ(Run("opt.pointlistsize()"), "0");
    }
}

// The commands build on each other, so their order matters: z is added as third variable and then
// x is removed, which moves y to 1 and z to 2.
TEST_F(Optimiser, AcceptedCommandsChangeTheSettings)
{
    MakeFixtureT();
    for (const char* c : {"opt.params.optmethod=4", "opt.params.addindepvar(\"z\",1,2,1.5)",
                          "opt.params.removeindepvar(1)", "opt.params.maximise=1", "opt.params.setobjfunc(\"g(1,2)\")",
                          "opt.params.getuserobjfunc(\"f\").addinstruction(\"calc(1,2)\",\"v\")",
                          "opt.params.createuserobjfunc(\"h(a,b)\")"}) {
        Run(c);
        ASSERT_EQ(int(zrerr()), 0) << c << ": " << zrerr().chars();
    }
    // A reference to the node's own settings, not a copy: the removal by command at the end of the
    // test is seen through it.
    OptimiserParms& p = opt->getParms();
    EXPECT_EQ(p.optmethod, 4);
    EXPECT_EQ(p.maximise, 1);
    ASSERT_EQ(p.indepvarlist.size(), 2);
    EXPECT_STREQ(p.indepvarlist[1].name.Chars(), "y");
    EXPECT_STREQ(p.indepvarlist[2].name.Chars(), "z");
    EXPECT_EQ(p.indepvarlist[2].initval, 1.5);
    EXPECT_STREQ(p.ObjFuncText().Chars(), "g(1,2)");
    ASSERT_EQ(p.userobjfunclist.size(), 2);
    EXPECT_STREQ(p.userobjfunclist[2].CallText().Chars(), "h(a,b)");
    ASSERT_EQ(p.userobjfunclist[1].instructionlist.size(), 1);
    EXPECT_STREQ(p.userobjfunclist[1].instructionlist[1].command.Chars(), "calc(1,2)");
    // Created as "h(a,b)" but removed by the bare name, without the argument list.
    Run("opt.params.removeuserobjfunc(\"h\")");
    EXPECT_EQ(p.userobjfunclist.size(), 1);
}

TEST_F(Optimiser, SourceNodeIsFoundThroughTheParent)
{
    MakeFixtureT();
    ZRCommandElt src = opt->FindSourceNode();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_TRUE(src.alloced());
    // The element holds an untyped pointer. The node is converted to ZRObject* before void*, since
    // the address of a base part can differ from that of the whole object.
    EXPECT_EQ(src.getScalarPtr(),
              static_cast<void*>(static_cast<ZRObject*>(project->FindNode("src", nullptr, nullptr))));
    // Two statements in one text: the first binds w to the work node, the second reads a member
    // through it.
    EXPECT_EQ(Run("Ref& w = opt.getworknode()\nw.objtype"), "zrNotesNode");

    Run("opt.params.sourcenode=\"\"");
    // The setting itself is accepted without an error; the complaint comes from FindSourceNode.
    ASSERT_EQ(int(zrerr()), 0);
    EXPECT_FALSE(opt->FindSourceNode().alloced());
    EXPECT_EQ(Err(), "must specify a source node\n");

    Run("opt.params.sourcenode=\"nowhere\"");
    EXPECT_FALSE(opt->FindSourceNode().alloced());
    EXPECT_EQ(Err(), "could not find node \"nowhere\"\n");
}

// Nothing has run, so no index is valid, not even 1. An explicit 0 or -1 is refused too and does
// not count as an omitted index.
TEST_F(Optimiser, CachedRunIndicesOutsideTheStoredRunsAreRefused)
{
    MakeFixtureT();
    for (const char* c : {"opt.loadcachedrun(1)", "opt.loadcachedrun(0)", "opt.deletecachedrun(0)",
                          "opt.deletecachedrun(1)", "opt.deletecachedrun(-1)"}) {
        Run(c);
        EXPECT_EQ(Err(), "idx out of range\n") << c;
    }
    EXPECT_EQ(Run("opt.pointlistsize()"), "0");
}

// Points as a run adds them; the best one and the selected one as the
// commands see them.
TEST_F(Optimiser, BestAndSelectedPoint)
{
    MakeFixtureT();
    struct Row {
        const char* name;
        std::vector<double> values;
        int maximise;
        int best;  // 1-based
    };
    // The rows with only negative values to maximise, or only positive ones to minimise, would
    // fail if the search for the best began at 0 instead of at the first point.
    const std::vector<Row> rows = {
        {"minimising 3, 1", {3, 1}, 0, 2},          {"minimising -3, -5", {-3, -5}, 0, 2},
        {"maximising -5, -3", {-5, -3}, 1, 2},      {"maximising 4, 2", {4, 2}, 1, 1},
        {"ties keep the earlier", {2, 1, 1}, 0, 2}, {"ties keep the earlier, maximising", {1, 3, 3}, 1, 2},
        {"one negative point", {-7}, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Empties the points and the event log, so the counts checked below belong to this row
        // alone.
        opt->ClearPoints();
        // The direction is set in the run's settings, not in those that getParms() gives for
        // editing.
        opt->getRunParms().maximise = row.maximise;
        int evals = 0;
        for (double v : row.values) {
            OptPointData p;
            p.evalNumber = ++evals;
            p.objval = v;
            p.pars.alloc(2);
            p.pars[1] = v;
            // Marks each point by its position. For 1, 3, 3 the second and third values tie, and
            // only 20 against 30 here tells which was selected.
            p.pars[2] = 10 * evals;
            opt->AddPoint(p);
        }
        EXPECT_EQ(Run("opt.pointlistsize()"), std::to_string(row.values.size()));
        // Seeded with the first value, so that -5, -3 gives a maximum of -3 and not 0.
        double lo = row.values[0], hi = row.values[0];
        for (double v : row.values) lo = std::min(lo, v), hi = std::max(hi, v);
        EXPECT_EQ(opt->minobjval, lo);
        EXPECT_EQ(opt->maxobjval, hi);
        Run("opt.setselectedpointtobest()");
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, row.best);
        EXPECT_EQ(Run("opt.selectedpoint.pars[2]"), std::to_string(10 * row.best));
        // Each added point leaves one event in the log.
        EXPECT_EQ(opt->getEventLog().size(), int(row.values.size()));
    }
    // Point 1 of the last row, then its values as the initial point.
    Run("opt.setselectedpoint(1)");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(Run("opt.selectedpoint.objval"), "-7");
    Run("opt.setinitialpoint()");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    // The point was stored with the parameters -7 and 10 * 1, which become the initial values of x
    // and y in that order.
    EXPECT_EQ(Run("opt.params.indepvarlist[1].initval"), "-7");
    EXPECT_EQ(Run("opt.params.indepvarlist[2].initval"), "10");
    // The selected point outlives the points.
    Run("opt.deletecachedrun()");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(Run("opt.pointlistsize()"), "0");
    EXPECT_EQ(opt->getEventLog().size(), 0);
    // Without points the extremes go back to 0 and do not keep the -7.
    EXPECT_EQ(opt->minobjval, 0);
    EXPECT_EQ(Run("opt.selectedpoint.objval"), "-7");
    // An empty list has no best point: nothing changes.
    Run("opt.setselectedpointtobest()");
    // Not an error, unlike setselectedpoint(1) on an empty list.
    EXPECT_EQ(int(zrerr()), 0);
    EXPECT_EQ(Run("opt.selectedpoint.objval"), "-7");
}

}  // namespace
