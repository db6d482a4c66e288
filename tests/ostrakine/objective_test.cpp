// Objectives by command: those a source node offers (Mode Power, Total
// Power), indexed instructions, the instruction texts sent to the work node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

// Runs the optimiser against a small source node, OfferNode, that logs the commands it receives
// and can fail or call back into the interpreter on request. SetUp registers that node type,
// MakeSource adds one as "dev" and names it as the source, and opt.run() then turns the chosen
// objective into instructions. The tests compare those instructions, the device's log and the
// resulting points. MakeSource has to come first in a test, since dev is null until then.
const TBlockSig kOfferSig{"offerTB", 1, 0};

// Joins the arguments as text, from index 1, with commas between them: 3 and 1 give "3,1", no
// arguments give an empty string.
std::string Args(ZRCommandArgList& a)
{
    std::string s;
    for (int i = 1; i <= a.nargs(); ++i) s += (i > 1 ? "," : "") + std::string(static_cast<const char*>(a[i]));
    return s;
}

// A source node that offers objectives as a device node does: commands
// published with an objective label.  It logs the commands it receives.
class OfferNode : public zrProjectNode {
public:
    static ZRObject* Make() { return new OfferNode; }
    // Make is the factory through which the framework creates the node when addsubnode asks for
    // its block type.
    static inline zrClassInfo cinfo{"OsTestOfferNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    // The block carries the signature and name only; the log, the counters and the pending
    // commands are not stored.
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(kOfferSig, true)) return false;
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(kOfferSig, getName().Chars(), nullptr);
        b.EndWrite();
        return true;
    }
    template <class Body>
    void Offer(const char* name, const char* label, Body body)
    {
        // Each lambda has its own type, so each call with a different lambda gets its own static
        // command. It is built once and shared by all nodes of this class, which is why the bodies
        // capture nothing and take the node as an argument.
        static ZRBoundCommand<OfferNode, Body> command(body);
        PublishObj(name, command, "offer", false, nullptr, this, 0, nullptr, nullptr, label);
    }
    // Looks x up at each call, so it gives the value the project holds at that moment; 0 if there
    // is no such variable.
    double X()
    {
        zrNameSpace* ns = GetNameSpace();
        const int i = ns->FindVariable(ZRString("x"), true);
        return i < 0 ? 0.0 : ns->GetVariable(i)->GetValue().real();
    }
    static ZRCommandElt Double(double v)
    {
        // The number goes on the heap because the returned element still points to it after this
        // call.
        ZRCommandElt e;
        e.Init(new double(v), ZRCMD_DOUBLE, true, false, 0, nullptr, nullptr, nullptr);
        return e;
    }
    void OnPublish() override
    {
        Offer("calctotpower", "Total Power", [](OfferNode* n, ZRCommandArgList& a) -> ZRCommandElt {
            n->log.push_back("calctotpower(" + Args(a) + ")");
            const double x = n->X();
            // A parabola with its minimum of 0.25 at x = 0.3, which the tests can check by hand.
            return Double((x - 0.3) * (x - 0.3) + 0.25);
        });
        // Only the label matters here: a Mode Power objective is expanded into other instructions,
        // so this body does nothing and logs nothing.
        Offer("calcmodepower", "Mode Power(mode list)",
              [](OfferNode*, ZRCommandArgList&) -> ZRCommandElt { return ZRCommandElt(); });
        zrPublishCommand(this, "calcoutputfield", "(side,dir)", [](OfferNode* n, ZRCommandArgList& a) -> ZRCommandElt {
            n->log.push_back("calcoutputfield(" + Args(a) + ")");
            return ZRCommandElt();
        });
        // Takes an index as "[k]", as the substituted text of an indexed
        // command gives it.
        zrPublishCommand(this, "twice", "([v])", [](OfferNode* n, ZRCommandArgList& a) -> ZRCommandElt {
            double v = 0;
            // "[11]" gives v = 11 and a result of 22. Text that does not match sets an error and
            // leaves v at 0.
            if (std::sscanf(static_cast<const char*>(a[1]), "[%lf]", &v) != 1) zrerr().set("bad index\n");
            n->log.push_back("twice(" + Args(a) + ")");
            return Double(2 * v);
        });
        // Sends the commands of `reentry` through the interpreter, as a
        // window or a script would during a run, and keeps their errors.
        zrPublishCommand(this, "poke", "()", [](OfferNode* n, ZRCommandArgList&) -> ZRCommandElt {
            for (const std::string& c : n->reentry) {
                n->interp->Run(c);
                // The text is copied before the reset, which also keeps a refused command's error
                // from ending the run that called poke.
                n->reentryErrors.push_back(zrerr().chars());
                zrerr().reset();
            }
            // The run may evaluate this row again; the commands are to be sent once only.
            n->reentry.clear();
            // Zero, so that real(p) can stand in an objective without changing its value.
            return Double(0);
        });
        // The kill button pressed at the given call.
        zrPublishCommand(this, "tick", "()", [](OfferNode* n, ZRCommandArgList&) -> ZRCommandElt {
            // Counted before comparing, so the first call is 1. With killAt at -1 the two never
            // meet.
            if (++n->ticks == n->killAt) zrerr().set(503, "Kill pressed\n");
            return ZRCommandElt();
        });
        zrProjectNode::OnPublish();
    }
    std::vector<std::string> log;
    std::vector<std::string> reentry, reentryErrors;
    // Has to be set before poke runs with pending commands.
    ostest::Interp* interp = nullptr;
    int ticks = 0, killAt = -1;
};

class Objectives : public ostest::Optimiser {
protected:
    void SetUp() override
    {
        // The base comes first, because the manager used below belongs to its set-up.
        ostest::Optimiser::SetUp();
        zrClassInfo* parents[] = {zrProject::getStaticClassInfo(), nullptr};
        manager->getMetaDataTable().AddNode(
            new zrMetaData(&OfferNode::cinfo, parents, nullptr, nullptr, kOfferSig, "Offers", 0, ""));
    }
    void MakeSource()
    {
        MakeFixtureT();
        Run("app.findnode(\"P\").addsubnode(\"offerTB\",\"dev\")");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        Run("opt.params.sourcenode=\"dev\"");
        dev = dynamic_cast<OfferNode*>(project->FindNode("dev", nullptr, nullptr));
        ASSERT_NE(dev, nullptr);
    }
    // Reads the instructions of the current objective as the run expanded them, so it is meant to
    // be called after opt.run(). Each pair is the command text and its output variable, empty
    // where there is none.
    std::vector<std::pair<std::string, std::string>> Instructions()
    {
        std::vector<std::pair<std::string, std::string>> out;
        ObjFunc* f = opt->getCurrObjFunc();
        for (int i = 1; i <= f->instructionlist.size(); ++i)
            out.emplace_back(f->instructionlist[i].command.Chars(), f->instructionlist[i].outvar.Chars());
        return out;
    }
    OfferNode* dev = nullptr;
};

TEST_F(Objectives, ModePowerInstructions)
{
    MakeSource();
    // Positive modes turn into fwdcoeffs after calcoutputfield(3,1), with 4-6 spread to 4, 5 and
    // 6. Negative ones turn into bwdcoeffs after calcoutputfield(3,0), and the range from -1 to -2
    // comes out as 2, then 1.
    Run("opt.params.setobjfunc(\"Mode Power(1,3,4-6,-1->-2)\")");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    Run("opt.run()");
    // The device offers no coefficients here: the run stops at the first.
    EXPECT_EQ(Err().rfind("unable to parse \"fwdcoeffs[1]\"\n", 0), 0u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"calcoutputfield(3,1)", ""}, {"fwdcoeffs[1]", "a1"}, {"fwdcoeffs[3]", "a3"},
        {"fwdcoeffs[4]", "a4"},       {"fwdcoeffs[5]", "a5"}, {"fwdcoeffs[6]", "a6"},
        {"calcoutputfield(3,0)", ""}, {"bwdcoeffs[2]", "b2"}, {"bwdcoeffs[1]", "b1"},
    };
    EXPECT_EQ(Instructions(), expected);
    EXPECT_EQ(std::string(opt->getCurrObjFunc()->objexpr.getExpression().Chars()),
              "abs(a1)**2+abs(a3)**2+abs(a4)**2+abs(a5)**2+abs(a6)**2+abs(b2)**2+abs(b1)**2");
    // The whole list was built, but only the first command reached the device before the second
    // row failed.
    EXPECT_EQ(dev->log, (std::vector<std::string>{"calcoutputfield(3,1)"}));
    EXPECT_EQ(opt->getCurrObjFunc()->modepower, 1);

    Run("opt.params.setobjfunc(\"Mode Power(-1)\")");
    Run("opt.run()");
    EXPECT_EQ(Err(), "parse error in modepower parameters");
}

TEST_F(Objectives, TotalPowerIsTheOfferedCommandAndHasNoSubObjectives)
{
    MakeSource();
    // This run is here to leave Mode Power's instructions and flag behind; the checks below show
    // that Total Power replaces both. It fails for want of coefficients, hence the reset.
    Run("opt.params.setobjfunc(\"Mode Power(1)\")");
    Run("opt.run()");
    zrerr().reset();
    Run("opt.params.setobjfunc(\"Total Power\")");
    Run("opt.params.indepvarlist[1].initval=2");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(Instructions(), (std::vector<std::pair<std::string, std::string>>{{"calctotpower()", "a"}}));
    EXPECT_EQ(std::string(opt->getCurrObjFunc()->objexpr.getExpression().Chars()), "real(a)");
    EXPECT_EQ(opt->getCurrObjFunc()->modepower, 0);
    ASSERT_EQ(opt->getPointList().size(), 1);
    // Evaluated by the device at x = 2: (2 - 0.3)^2 + 0.25.
    EXPECT_DOUBLE_EQ(opt->getPointList()[1]->objval, 1.7 * 1.7 + 0.25);
    EXPECT_EQ(opt->getPointList()[1]->subobjvals.size(), 0);
    EXPECT_EQ(dev->log.back(), "calctotpower()");
    // The simplex on the device's value finds its minimum at x = 0.3.
    Run("opt.params.removeindepvar(2)");
    Run("opt.params.optmethod=4");
    Run("opt.params.minboxsize=0.01");
    // Near the minimum the value is flat: an error of 1e-4 in x changes it by only 1e-8. The
    // precision has to be well below that for the tolerance checked below.
    Run("opt.params.precision=1e-12");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    Run("opt.setselectedpointtobest()");
    EXPECT_NEAR(opt->getSelectedPoint().point.pars[1], 0.3, 1e-4);
    Run("opt.updateworknode()");
    // updateworknode moves the project's x to the selected point, and the device reads it from
    // there.
    EXPECT_NEAR(dev->X(), opt->getSelectedPoint().point.pars[1], 1e-15);
}

TEST_F(Objectives, IndexedInstructionsAndArguments)
{
    MakeSource();
    // Blanks are allowed around the range's parts except before "=".
    Run("opt.params.createuserobjfunc(\"g(s)\")");
    Run("opt.params.getuserobjfunc(\"g\").addinstruction(\"[k=2:4]k*x\",\"v\")");
    // The argument 10 replaces %s%, then the bracket is worked out for each j: [1+10] and [2+10]
    // reach the device as "[11]" and "[12]".
    Run("opt.params.getuserobjfunc(\"g\").addinstruction(\"[ j= 1 : 2 ]twice([j+%s%])\",\"w\")");
    Run("opt.params.getuserobjfunc(\"g\").setobjfunc(\"v[2]+v[3]+v[4]+w[1]+w[2]\")");
    Run("opt.params.setobjfunc(\"g(10)\")");
    Run("opt.params.indepvarlist[1].initval=1.5");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    ASSERT_EQ(opt->getPointList().size(), 1);
    const OptPointData& p = *opt->getPointList()[1];
    // v[k] = k x, w[j] = 2 (j + 10).
    ASSERT_EQ(p.subobjvals.size(), 5);
    const double expected[] = {3.0, 4.5, 6.0, 22.0, 24.0};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(p.subobjvals[i + 1].real(), expected[i]) << i;
    EXPECT_DOUBLE_EQ(p.objval, 3.0 + 4.5 + 6.0 + 22.0 + 24.0);
    EXPECT_EQ(dev->log, (std::vector<std::string>{"twice([11])", "twice([12])"}));
    // One name for each index, in the order of the rows: v[2] to v[4], then w[1] and w[2].
    const List<ZRString>& names = opt->getCurrObjFunc()->SubobjNames();
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(std::string(names[1].Chars()), "v[2]");
    EXPECT_EQ(std::string(names[5].Chars()), "w[2]");
}

TEST_F(Objectives, NothingChangesTheRunWhileItGoes)
{
    MakeSource();
    // Gives loadcachedrun(1) and deletecachedrun(1) a valid target, so that they are refused
    // because of the running optimisation and not for their index.
    Run("opt.run()");  // cached run 1
    ASSERT_EQ(int(zrerr()), 0) << Err();
    dev->interp = interp;
    Run("opt.params.getuserobjfunc(\"f\").addinstruction(\"poke()\",\"p\")");
    Run("opt.params.getuserobjfunc(\"f\").setobjfunc(\"real(p)+(x-1)**2+(y-2)**2\")");
    dev->reentry = {"opt.run()",
                    "opt.loadcachedrun(1)",
                    "opt.deletecachedrun(1)",
                    "opt.setinitialpoint()",
                    "opt.updateworknode()",
                    "opt.params.precision=1",
                    "opt.params.addindepvar(\"z\",0,1,0)",
                    "opt.params.setobjfunc(\"Total Power\")"};
    // Taken before the run, because poke empties the list.
    const size_t n = dev->reentry.size();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    ASSERT_EQ(dev->reentryErrors.size(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(dev->reentryErrors[i], "an optimisation is already running\n") << i;
    EXPECT_EQ(Run("opt.params.precision"), "0.0001");
    EXPECT_EQ(opt->getParms().indepvarlist.size(), 2);
    // The changed objective was stored as a second run, and the first survived the attempt to
    // delete it.
    EXPECT_EQ(opt->getCachedRunCount(), 2);
    // Once the run is over the commands work again.
    Run("opt.params.precision=0.001");
    EXPECT_EQ(int(zrerr()), 0) << Err();
}

TEST_F(Objectives, AKilledRunKeepsItsPoints)
{
    MakeSource();
    Run("opt.params.getuserobjfunc(\"f\").addinstruction(\"tick()\")");
    Run("opt.params.optmethod=4");
    Run("opt.params.minboxsize=0.01");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    // The fourth evaluation fails before it has a value, which leaves three points.
    dev->killAt = 4;
    Run("opt.run()");
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_EQ(Err(), "Kill pressed\n");
    ASSERT_EQ(opt->getPointList().size(), 3);
    const List<EventDataElt>& log = opt->getEventLog();
    // The start, three points and the finish: a killed run still logs its end.
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[1].code, OPTEVT_RUNSTARTED);
    EXPECT_EQ(log[5].code, OPTEVT_RUNFINISHED);
    // The three values are in the cached run: a later run replays them
    // and computes on.
    dev->killAt = -1;
    dev->ticks = 0;
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(opt->getCachedRunCount(), 1);
    // Replayed points do not call the device, so tick counts only the new ones: 20 points in all
    // would mean 17 calls.
    EXPECT_EQ(dev->ticks, opt->getPointList().size() - 3);
}

}  // namespace
