// The waveguide scanner as a user drives it: a project holding a variable,
// a slice guide whose core width is that variable and a scanner node, all
// reached through the command language.  The tracked effective indices are
// checked against the slab dispersion solved here (the guide is a lateral
// slab between metal walls, which film mode matching solves exactly), the
// scanner's text block and state file against what they must hold, and the
// faults that made scans loop, lose data or free what they still used.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tessolan/ribproject_support.h"
#include "tessolan/slab_family.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/fibre/fibreengines.h"
#include "tessolan/waveguides/fwguide.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"

namespace fs = std::filesystem;

namespace {

using namespace slabfamily;

// The blocks fix the node numbers used below: vars is subnode 1, guide 2 and scanner 3. The side
// slices of "(12-w)/2" keep the whole width at 12 whatever w is, so w = 2 gives 5 + 2 + 5 and w =
// 4 gives 4 + 4 + 4. The guide asks for two modes. The scanner takes 4 steps over w from 2 to 4,
// which makes the target widths 2, 2.5, 3, 3.5 and 4.
const char* const kProject = R"(begin <tessolan_prj(1.0)> "scan"
  begin <zrVariablesNode(1.0)> "vars"
    w = 1+1
  end
  begin <rwguideNode(1.0)> "guide"
    begin <rwg_wguide(2.0)>
      "" -1000
      METALWALL 0
      METALWALL 0
      METALWALL 0
      METALWALL 0
      "(12-w)/2" 0 1
      "w" 0 2
      "(12-w)/2" 0 1
      ENDSLICELIST
      begin <slabwg(3.3)>
        0.3 1.45 0 0
      end
      begin <slabwg(3.3)>
        0.3 1.60 0 0
      end
    end
    begin <zidod_parms(1.3)>
      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac
      N(1e+50) N(-1e+50)  // evstart evend
      2 0 120 90  // maxNmodes zidodOpt nx ny
      1.55 0 R 0 0 V2 20 0 1   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms
    end
  end
  begin <WGScanNode(1.2)> "scanner"
    "guide" //wgname1
    "" //wgname2
    0 //stepType
    4   0       2 "" //nstep,minstep,enablepol,itpFunction.string
    2 4 //xstart,xend
    "w" //xlabel
    1 //scannermode
  end
end
)";

// Command paths count nodes from 1 in the order of the blocks in kProject. A node put in before
// the scanner would shift these paths and the index that Scanner() uses.
const std::string kPrj = "app.subnodes[1]";
const std::string kGuide = kPrj + ".subnodes[2]";
const std::string kScan = kPrj + ".subnodes[3]";

// Every test gets a project of its own, written to a temporary folder and opened from there, so a
// test may edit nodes, modes and variables freely. The registry, the error object and the hooks
// are shared by the whole process, which is why SetUp and TearDown clear or check them.
class WGScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        // The error object is shared, and Do() and Value() expect it to be zero after their
        // command, so an error left by an earlier test would fail this one.
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        // The registry outlives the fixture, so the engines are registered just when looking up
        // their id does not give that id back. Without the test a second fixture in the same
        // process would register them again.
        if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
        if (reg.Find(7).id != 7) wgRegisterFDMEngines(reg);
        // The types a variables node may be placed under, closed by a null pointer. The type has
        // to be in the manager's table before ProjectOpen meets its block.
        zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, prj, nullptr,
                                                          nullptr, zrVariablesNode::getTextBlockSignature(),
                                                          "Variables", 0, ""));
        wgRegisterScanNodeType(manager.getMetaDataTable());
        wgEvalType = 1;
        ASSERT_TRUE(ribtest::MakeTempDir("wgscan", root));
        prjPath = root / "scan.prj";
        // The stream is a temporary that ends with this statement, so the text is flushed and the
        // file closed before the project is opened from it.
        std::ofstream(prjPath) << kProject;
        ASSERT_TRUE(manager.ProjectOpen(prjPath.c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
    }
    void TearDown() override
    {
        // Cleared here too because a test that stops at a failed ASSERT never reaches its own
        // clean-up, and the hook would then run in the next test.
        wgRunStepHook = nullptr;
        // The projects are closed while their folder still exists; the folder goes afterwards.
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }

    // Leaves any error set for the caller to examine. Tests that expect a command to fail use this
    // one and reset the error themselves.
    std::string Run(const std::string& text) { return cmd.Run(text); }
    // For commands that must succeed. A failed ASSERT leaves this helper and not the test that
    // called it, so the test carries on after the failure is recorded.
    void Do(const std::string& text)
    {
        Run(text);
        ASSERT_EQ(int(zrerr()), 0) << text << ": " << zrerr().chars();
    }
    double Value(const std::string& path)
    {
        const std::string out = Run(path);
        EXPECT_EQ(int(zrerr()), 0) << path << ": " << zrerr().chars();
        return std::strtod(out.c_str(), nullptr);
    }
    // Gives the real part of the mode's effective index. A complex result such as "(1.575,0)"
    // matches the pattern and yields 1.575; a plain "1.575" has no bracket, so the second reading
    // with strtod supplies the value.
    double Neff(const std::string& mode)
    {
        const std::string out = Run(mode + ".neff()");
        EXPECT_EQ(int(zrerr()), 0) << mode << ": " << zrerr().chars();
        double re = 0, im = 0;
        if (std::sscanf(out.c_str(), "(%lf,%lf)", &re, &im) != 2) re = std::strtod(out.c_str(), nullptr);
        return re;
    }
    // Looks the node up afresh at each call, so it still works after a project has been closed and
    // another opened. The cast is unchecked: the third subnode of the first project must be the
    // scanner.
    WGScanNode& Scanner()
    {
        zrProjectNode* p = manager.getNodes()[1];
        return *static_cast<WGScanNode*>(p->getNodes()[3]);
    }
    // Both the point number and the mode number start at 1, as xdata and ydata do.
    std::string Point(int i, int m) { return kScan + ".ydata[" + std::to_string(i) + "].evlist[" + std::to_string(m) + "]"; }
    // Solves the guide at the present value of w. The tracker starts from the modes this leaves in
    // the guide's list, so it has to be run again when w is changed before a scan.
    void SolveStart() { Do(kGuide + ".evlist.update()"); }

    fs::path root, prjPath;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// Row i is the width 2 + 0.5 i and column m the mode order. The other tests trust SlabTE as their
// reference, so a mistake in it shows up here first and is not taken for one in the scanner.
TEST_F(WGScan, AnalyticRootsOfTheReferenceSlab)
{
    // The figures the width scan must reproduce, from the dispersion alone.
    const double want[5][2] = {{1.575028076637, 1.504573092436},
                               {1.582080433399, 1.529763931735},
                               {1.586534301008, 1.546664932895},
                               {1.589518376293, 1.558277981321},
                               {1.591612476198, 1.566528091670}};
    for (int i = 0; i < 5; ++i)
        for (int m = 0; m < 2; ++m) EXPECT_NEAR(SlabTE(2.0 + 0.5 * i, m), want[i][m], 1e-11) << i << " " << m;
}

// Checks the whole path from the scan command to the stored points: widths, modes at accepted
// points between the targets as well as at them, and the variable's state afterwards.
TEST_F(WGScan, WidthScanFollowsTheSlabDispersion)
{
    SolveStart();
    ASSERT_EQ(Value(kGuide + ".evlist.nevals"), 2);
    Do(kScan + ".scan()");
    WGScanNode& s = Scanner();
    // Every accepted point is stored, the four target widths among them.
    ASSERT_GE(s.NPoints(), 5);
    EXPECT_EQ(s.nTrackedModes, 2);
    int targets = 0;
    double last = 0;
    for (int i = 1; i <= s.NPoints(); ++i) {
        const double w = Value(kScan + ".xdata[" + std::to_string(i) + "]");
        // Widths have to rise strictly, so a point stored twice fails as surely as one out of
        // order. The first point has nothing to be compared with.
        if (i > 1) {
            EXPECT_GT(w, last);
        }
        last = w;
        // The width counted in target steps: 2.5 gives k = 1 and is a target, 2.37 gives k = 0.74
        // and is a point in between.
        const double k = (w - 2.0) / 0.5;
        if (std::fabs(k - std::round(k)) < 1e-12) ++targets;
        // Descending order is the modes' own order here: they never swap.
        for (int m = 1; m <= 2; ++m) EXPECT_NEAR(Neff(Point(i, m)), SlabTE(w, m - 1), 1e-9) << "w " << w << " mode " << m;
    }
    // Four steps have five ends, the start width among them.
    EXPECT_EQ(targets, 5);
    EXPECT_DOUBLE_EQ(s.xdata[1], 2.0);
    EXPECT_DOUBLE_EQ(s.xdata[s.NPoints()], 4.0);
    // The variable keeps its own text, not the last scanned value.
    zrNameSpace* ns = s.GetNameSpace();
    zrNamedVariable* w = ns->GetVariable(ns->FindVariable(ZRString("w"), true));
    ASSERT_NE(w, nullptr);
    // The text "1+1" and the number 2 have the same value. Having an expression here is what lets
    // the test tell the variable's own text put back from a mere number written in its place.
    EXPECT_FALSE(w->IsConstant());
    EXPECT_STREQ(w->GetExpression().Chars(), "1+1");
}

}  // namespace

// ---------------------------------------------------------------- the tracker

namespace {

// Records every step event; answers from a rule.
struct Recorder {
    // The fields of one event that the tests look at, copied out because the finder passes the
    // event by reference and the records are read after it has returned.
    struct Ev {
        int kind, step, modeIndex;
        double frac;
    };
    std::vector<Ev> events;
    // Left empty, it lets everything pass: Handle then answers 1. The tests use 2 and 3 to refuse
    // a mode or a point.
    std::function<int(const wgScanStepEvent&)> answer;
    // Static, since the finder takes a plain function and a context pointer; the recorder itself
    // travels in the context. The event is stored before the rule is asked, so refused events are
    // in the record too.
    static int Handle(wgScanStepEvent& e)
    {
        Recorder* r = static_cast<Recorder*>(e.context);
        r->events.push_back({e.kind, e.step, e.modeIndex, e.frac});
        return r->answer ? r->answer(e) : 1;
    }
    // Picks the events of one kind and keeps their order, on which the tests of steps and of
    // falling fractions depend.
    std::vector<Ev> Kind(int k) const
    {
        std::vector<Ev> out;
        for (const Ev& e : events)
            if (e.kind == k) out.push_back(e);
        return out;
    }
};

}  // namespace

// Calls the finder directly with the node's guide generator, so that the events, answers and raw
// error texts can be checked without what the node's own scan command adds.
class WGScanTracker : public WGScan {
protected:
    // The scanner's start guide and list, solved, the variable at xstart.
    void SetUp() override
    {
        WGScan::SetUp();
        SolveStart();
        node = &Scanner();
        guideNode = node->FindStartItem(false);
        ASSERT_NE(guideNode, nullptr);
        list = static_cast<wgEVlistImpl*>(guideNode->getGuide()->getEVlist());
        ASSERT_EQ(list->NModes(), 2);
    }
    // Runs the tracking finder once over the modes now in the list, then puts the variable back
    // and leaves the finder's own error in zrerr() for the test. nsteps is the number of target
    // steps, and reverse with startFrac 1 runs the family from its end.
    void Track(Recorder& r, int nsteps, bool reverse = false, double startFrac = 0)
    {
        WeightFunc plain;
        const wgSolverParms* p = &list->GetSolverParms();
        PHmodeFinder(guideNode->getGuide(), nullptr, p, p, true, &plain, WGScanNode::GuideAtFraction, node, reverse,
                     startFrac, list, 1, list->NModes(), nsteps, &tol, Recorder::Handle, &r);
        // The generator moves the variable; the next run starts where the
        // modes belong.
        const int code = zrerr();
        // The text is copied before the reset, as the error object is about to be cleared and used
        // by the command that follows.
        const std::string text = zrerr().chars();
        zrerr().reset();
        // startW must name the width the start modes were solved at. With w left where the scan
        // ended, the modes in the list would belong to another guide and a further Track() would
        // find none to follow.
        Run(kPrj + ".subnodes[1].setvariable(\"w\",\"" + startW + "\")");
        zrerr().reset();
        // Setting the variable may have left an error of its own, so that is cleared first and the
        // finder's is put back. The text goes through "%s" so that a percent sign in it is not
        // read as a format.
        if (code) zrerr().set(code, "%s", text.c_str());
    }
    std::string startW = "1+1";
    WGScanNode* node = nullptr;
    WGuideNode* guideNode = nullptr;
    wgEVlistImpl* list = nullptr;
    // Lasts for the whole test and not for one run: a limit set for one case stays for the next
    // unless it is set again.
    wgScanTolerances tol;
};

// Four steps must report five finished steps, numbered 1 to 5 at fractions 0, 0.25, 0.5, 0.75 and
// 1. The start counts as step 1.
TEST_F(WGScanTracker, FourTargetStepsAndTheirEvents)
{
    Recorder r;
    Track(r, 4);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const std::vector<Recorder::Ev> done = Recorder().events.empty() ? r.Kind(wgSCAN_STEPDONE) : r.Kind(2);
    ASSERT_EQ(done.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(done[size_t(i)].step, i + 1);
        EXPECT_DOUBLE_EQ(done[size_t(i)].frac, 0.25 * i);
    }
    // Modes found at trial points between the targets carry step 0, those
    // at a target its number; every mode event names mode 1 or 2.
    int between = 0, atTarget = 0;
    for (const Recorder::Ev& e : r.Kind(wgSCAN_MODE)) {
        EXPECT_TRUE(e.modeIndex == 1 || e.modeIndex == 2);
        const double k = e.frac / 0.25;
        const bool target = std::fabs(k - std::round(k)) < 1e-15;
        if (target) {
            // Fraction 0.5 gives k = 2 and so step 3, the start being step 1.
            EXPECT_EQ(e.step, int(std::round(k)) + 1) << e.frac;
            ++atTarget;
        } else {
            EXPECT_EQ(e.step, 0) << e.frac;
            ++between;
        }
    }
    // Two modes at five targets make ten events at the least. It is a lower bound because a target
    // may be tried more than once; a between count above zero shows that the tracker took points
    // of its own choice.
    EXPECT_GE(atTarget, 10);
    EXPECT_GT(between, 0);
}

TEST_F(WGScanTracker, ReverseRunReportsFractionsFallingFromOne)
{
    // The start modes belong to w = 4, the end of the family.
    startW = "4";
    // Sets w and solves there, so that the modes and the start fraction 1.0 describe the same
    // guide. startW is changed along with them for Track() to restore.
    Do(kPrj + ".subnodes[1].setvariable(\"w\",\"4\")");
    SolveStart();
    Recorder r;
    Track(r, 2, true, 1.0);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const auto done = r.Kind(wgSCAN_STEPDONE);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_DOUBLE_EQ(done[0].frac, 1.0);
    EXPECT_DOUBLE_EQ(done[1].frac, 0.5);
    EXPECT_DOUBLE_EQ(done[2].frac, 0.0);
    // Starts above any fraction so that the first trial passes. Equal fractions are allowed, but a
    // trial withdrawn and repeated nearer the start would make the fraction rise and fail the
    // test.
    double last = 2;
    for (const Recorder::Ev& e : r.Kind(wgSCAN_TRIAL)) {
        EXPECT_LE(e.frac, last);
        last = e.frac;
    }
}

TEST_F(WGScanTracker, FailuresEndWithTheirErrors)
{
    // One run that must fail: the rule that answers the events, the smallest step allowed, and the
    // code and exact text expected. The number in brackets tells apart the places where the finder
    // gave up.
    struct Case {
        const char* what;
        std::function<int(const wgScanStepEvent&)> answer;
        double minAbsStep;
        int code;
        const char* message;
    };
    {
        // A mode refused at a start inside the family: the start set is bad.
        Recorder r;
        // The run starts at fraction 0.5, so the first modes refused are those of the start point
        // itself. The answer 3 gives the bad start set message [4], while the answer 2 to a start
        // mode in the table below ends with [3].
        r.answer = [](const wgScanStepEvent& e) { return e.kind == wgSCAN_MODE ? 3 : 1; };
        Track(r, 4, false, 0.5);
        EXPECT_EQ(int(zrerr()), 600);
        EXPECT_STREQ(zrerr().chars(), "unable to scan for modes (starting mode set was bad)[4]\n");
        zrerr().reset();
    }
    const Case cases[] = {
        // The start point refused: nothing to start from.
        {"start rejected", [](const wgScanStepEvent& e) { return e.kind == wgSCAN_ACCEPT && e.frac == 0 ? 3 : 1; },
         1e-10, 600, "unable to scan for modes [5]\n"},
        {"start mode refused", [](const wgScanStepEvent& e) { return e.kind == wgSCAN_MODE && e.frac == 0 ? 2 : 1; },
         1e-10, 600, "unable to scan for modes [3]\n"},
        // A mode that is refused everywhere after the start halves the step
        // until it no longer moves: with no smallest step set that used to
        // repeat for ever.
        {"mode always refused", [](const wgScanStepEvent& e) { return e.kind == wgSCAN_MODE && e.frac > 0 ? 2 : 1; },
         0.0, 600, "unable to scan for modes (min step reached)[4]\n"},
        {"mode refused, negative limit",
         [](const wgScanStepEvent& e) { return e.kind == wgSCAN_MODE && e.frac > 0 ? 2 : 1; }, -1.0, 600,
         "unable to scan for modes (min step reached)[4]\n"},
        {"point refused", [](const wgScanStepEvent& e) { return e.kind == wgSCAN_ACCEPT && e.frac > 0 ? 3 : 1; },
         1e-10, 600, "unable to scan for modes (min step reached)[4]\n"},
    };
    // Four steps put the first target at 0.25, and a step of that size falls below 1e-10 after 32
    // halvings. With a limit of zero or less a double can be halved over a thousand times before
    // it vanishes, so the bound on the events is in the thousands: it shows that the run ends, not
    // how quickly.
    for (const Case& c : cases) {
        zrerr().reset();
        Recorder r;
        r.answer = c.answer;
        // Set for each case because tol belongs to the fixture and would otherwise keep the limit
        // of the case before.
        tol.minAbsStep = c.minAbsStep;
        Track(r, 4);
        EXPECT_EQ(int(zrerr()), c.code) << c.what << ": " << zrerr().chars();
        EXPECT_STREQ(zrerr().chars(), c.message) << c.what;
        EXPECT_LT(r.events.size(), 5000u) << c.what;
    }
    zrerr().reset();
}

// Two start sets that cannot be followed, told apart by the events they cause: copies of one mode
// are noticed while the start point is being confirmed, modes of another guide before any event is
// sent.
TEST_F(WGScanTracker, BadStartSetsAndStartPoints)
{
    // Two copies of one mode: the second converges onto the first at once.
    {
        wgEval m = list->Mode(1).eval;
        // Mode 1 overwrites mode 2, so the list still counts two modes but holds one solution
        // twice.
        list->Mode(2).eval = m;
        Recorder r;
        Track(r, 4);
        EXPECT_EQ(int(zrerr()), 600);
        EXPECT_STREQ(zrerr().chars(), "unable to scan for modes (starting mode set was bad)[4]\n");
        EXPECT_TRUE(r.Kind(wgSCAN_ACCEPT).empty());
        zrerr().reset();
    }
    // Modes of another guide definition: none to follow, no event at all.
    SolveStart();
    // The width changes after the solve and the list is not updated, so its modes still belong to
    // w = 2 while the guide is now the one of w = 2.2.
    Do(kPrj + ".subnodes[1].setvariable(\"w\",\"2.2\")");
    Recorder r;
    Track(r, 4);
    EXPECT_STREQ(zrerr().chars(), "no consistent modes found in initial waveguide\n");
    EXPECT_TRUE(r.events.empty());
    zrerr().reset();
}

TEST_F(WGScanTracker, AKillEndsTheScanAtATrialPoint)
{
    // Static, so the hook reaches it without a capture, and set to zero in the next line because a
    // static keeps its value when the test is repeated.
    static int calls;
    calls = 0;
    wgRunStepHook = [] {
        // Comparing for equality raises the cancel once, at the 40th call, which comes in the
        // middle of the scan. A finder that lost the error would run on to the end and leave no
        // code for the test to find.
        if (++calls == 40) zrerr().set(ZRERR_CANCEL, "killed\n");
    };
    Recorder r;
    Track(r, 0);
    EXPECT_EQ(int(zrerr()), ZRERR_CANCEL);
    wgRunStepHook = nullptr;
    zrerr().reset();
}

// The vector b has the part sin(t) across a, and that is taken as the turn made over S. The next
// step scales it to 0.1: with S = 0.05 and t = 0.02 it is 0.005 / 0.0199987, about 0.25, five
// times the last one.
TEST(WGScanStepSize, NextIncrementTurnsTheVectorsByATenth)
{
    // Unit vectors turned by angle t over S: the next S turns them by 0.1.
    const double S = 0.05, t = 0.02;
    // Vectors count from 1. The entries not set here, a[2] and c[2], have to be zero for a and c
    // to be the same unit vector.
    Vector<double> a(2), b(2), c(2);
    a[1] = 1;
    b[1] = std::cos(t);
    b[2] = std::sin(t);
    c[1] = 1;  // an unchanged vector gives no bound
    List<Vector<double>> cur, prev;
    cur.append(b);
    prev.append(a);
    cur.append(c);
    prev.append(c);
    List<Vector<cx>> none;
    EXPECT_NEAR(PHnextStepSize(S, cur, prev, none, none), 0.1 * S / std::sin(t), 1e-12);
    List<Vector<double>> same;
    same.append(c);
    // With no vector turned there is no angle to scale by, and the old step is handed back instead
    // of a division by zero.
    EXPECT_DOUBLE_EQ(PHnextStepSize(S, same, same, none, none), S);
}

// The values are squares of indices, 1.5 * 1.5 = 2.25 and 1.6 * 1.6 = 2.56. A quarter of the way
// the result is 1.6875 + 0.64 = 2.3275; going linearly in the index itself would give 1.525 *
// 1.525 = 2.325625, which the tolerance tells apart.
TEST(WGScanInterpolate, LinearInBetaSquaredAndAverageAtOnePoint)
{
    wgEvalType = 1;
    wgSolverParms p;
    p.lambda = 1.55;
    p.solvid = 1;
    wgEval a, b, out;
    a.SetEval(2.25, p);
    b.SetEval(2.56, p);
    Vector<double> va(2), vb(2);
    va[1] = 2;  // lengths differ: both are made unit first
    vb[2] = 1;
    a.setEvec(va);
    b.setEvec(vb);
    wgInterpolateEval(out, a, 0.0, b, 1.0, 0.25);
    EXPECT_NEAR(out.reval(), 0.75 * 2.25 + 0.25 * 2.56, 1e-12);
    Vector<double> v;
    out.getEvec(v);
    // The vectors become (1,0) and (0,1) before they are mixed, so the length 2 of the first does
    // not weigh in. The mix (0.75, 0.25) is not made unit again; its length is about 0.79.
    EXPECT_NEAR(v[1], 0.75, 1e-15);
    EXPECT_NEAR(v[2], 0.25, 1e-15);
    // Both points lie at x = 0.5, so the usual slope would divide by zero. The mean 2.405 comes
    // back and the position 0.9 has no effect.
    wgInterpolateEval(out, a, 0.5, b, 0.5, 0.9);
    EXPECT_NEAR(out.reval(), 0.5 * (2.25 + 2.56), 1e-12);
}

// ---------------------------------------------------------------- fixed steps

TEST_F(WGScanTracker, FixedStepsSolveAfreshAtEveryStep)
{
    // steps counts the finished steps with the start included. When nsteps is 0 the spacing comes
    // from minstep; the 0.02 case expects 21 steps, which is what a spacing of 0.05 gives, and not
    // the 51 that 0.02 itself would.
    struct Case {
        int nsteps;
        double minstep;
        size_t steps;
    };
    // minstep 0.1: ten additions of 0.1 fall just short of 1, so a last
    // step at 1 follows.
    const Case cases[] = {{4, 0, 5}, {0, 0.02, 21}, {0, 0.1, 12}};
    for (const Case& c : cases) {
        Recorder r;
        tol.minstep = c.minstep;
        WeightFunc plain;
        const wgSolverParms* p = &list->GetSolverParms();
        // This finder is called directly and not through Track(), so the test has to put the
        // variable back itself after each case.
        PHmodeFinder1(guideNode->getGuide(), nullptr, p, p, true, &plain, WGScanNode::GuideAtFraction, node, false, 0,
                      list, 1, 2, c.nsteps, &tol, Recorder::Handle, &r);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const auto done = r.Kind(wgSCAN_STEPDONE);
        ASSERT_EQ(done.size(), c.steps) << c.nsteps << " " << c.minstep;
        // Compared exactly: the last step is at 1 itself, however the additions before it were
        // rounded.
        EXPECT_EQ(done.back().frac, 1.0);
        // Two modes for each finished step and no others, which shows that this finder solves at
        // no points in between.
        EXPECT_EQ(r.Kind(wgSCAN_MODE).size(), 2 * c.steps);
        // The run leaves w at the end of the family, while the next case starts at fraction 0 and
        // needs the width 2 again.
        Do(kPrj + ".subnodes[1].setvariable(\"w\",\"1+1\")");
    }
}

TEST_F(WGScanTracker, FixedStepsRefuseAnEmptySolve)
{
    // A search range above every mode: the solve at the first step finds
    // nothing, which cannot be reported as a mode.
    list->mlp.SetEvRange(1e50, 1.7 * 1.7);
    Recorder r;
    WeightFunc plain;
    const wgSolverParms* p = &list->GetSolverParms();
    PHmodeFinder1(guideNode->getGuide(), nullptr, p, p, true, &plain, WGScanNode::GuideAtFraction, node, false, 0,
                  list, 1, 2, 4, &tol, Recorder::Handle, &r);
    EXPECT_EQ(int(zrerr()), 600);
    EXPECT_STREQ(zrerr().chars(), "unable to scan for modes [1]\n");
    zrerr().reset();
}

// ---------------------------------------------------------------- the node

// A scan is a run: one run level stays open for the whole scan (the program
// fills it with its indicator, which keeps other commands out), and its
// progress rises to 1 at the last step.
namespace runlevel {
// open is the number of levels held at the moment and must return to 0; opened counts all that
// were ever opened, so a level taken separately for each solve would show.
int open = 0, opened = 0;
std::vector<double> fractions;
// Hands out a pointer that is not null, so that the caller has a level to pass on to the other two
// hooks. Those ignore it and work on the counters.
void* Open()
{
    ++open;
    ++opened;
    return &open;
}
void Progress(void*, double f) { fractions.push_back(f); }
void Close(void*) { --open; }
}  // namespace runlevel

TEST_F(WGScan, AScanHoldsOneRunLevelWithRisingProgress)
{
    // Solved before the hooks are put in place, so that a run level opened by this solve does not
    // count as one of the scan's.
    SolveStart();
    const zrRunIndicatorHooks saved = zrProjectRunHooks;
    zrProjectRunHooks.open = runlevel::Open;
    zrProjectRunHooks.progress = runlevel::Progress;
    zrProjectRunHooks.close = runlevel::Close;
    runlevel::fractions.clear();
    runlevel::opened = 0;
    Do(kScan + ".scan()");
    // Put back before any check of this test that can end it. A failed command above leaves only
    // Do(), so this line is still reached and no later test runs with these hooks.
    zrProjectRunHooks = saved;
    EXPECT_EQ(runlevel::open, 0);
    EXPECT_EQ(runlevel::opened, 1);
    ASSERT_FALSE(runlevel::fractions.empty());
    EXPECT_TRUE(std::is_sorted(runlevel::fractions.begin(), runlevel::fractions.end()));
    EXPECT_DOUBLE_EQ(runlevel::fractions.back(), 1.0);
}

// Three parts: a node written, read and written again must give the same text; blocks of other
// versions must fill what they lack with set values; and values that do not fit must be refused
// and leave the node as it was.
TEST_F(WGScan, BlockRoundTripAndOlderVersions)
{
    WGScanNode& s = Scanner();
    // The numbers are told from those in kProject, and 0.125 and 4.25 are exact in binary, so they
    // can be compared with EXPECT_EQ after passing through text.
    Do(kScan + ".nsteps = 7");
    Do(kScan + ".minstep = 0.125");
    Do(kScan + ".xend = 4.25");
    s.itpfunc.cmdString = "POWER 2";
    TextBlock b;
    ASSERT_TRUE(s.WriteTB(b));
    const std::string text = b.getText();
    EXPECT_NE(text.find("begin <WGScanNode(1.2)> \"scanner\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"POWER 2\""), std::string::npos) << text;
    EXPECT_EQ(text.find("BEGINPARS"), std::string::npos) << text;
    WGScanNode back;
    TextBlock r;
    ASSERT_TRUE(r.LoadBlock(text.c_str()));
    ASSERT_TRUE(back.ReadTB(r)) << zrerr().chars();
    EXPECT_EQ(back.nstep, 7);
    EXPECT_EQ(back.tolerances.minstep, 0.125);
    EXPECT_EQ(back.tolerances.enablepol, 2);
    EXPECT_EQ(back.xstart, 2.0);
    EXPECT_EQ(back.xend, 4.25);
    EXPECT_STREQ(back.xlabel, "w");
    EXPECT_STREQ(back.itpfunc.cmdString.Chars(), "POWER 2");
    EXPECT_EQ(back.scannermode, 1);
    TextBlock again;
    // The block's first line holds the node's name, so the second node is given the same name
    // before the two texts are compared as a whole.
    back.setName(ZRString("scanner"));
    ASSERT_TRUE(back.WriteTB(again));
    EXPECT_EQ(std::string(again.getText()), text);

    struct Case {
        const char* version;
        const char* line4;
        int enablepol, scannermode;
        const char* error;
    };
    // Version 1.1 has no polishing entry in its fourth line and gets 2; version 1.0 also lacks the
    // scanner mode and gets 0. Version 1.3 reports an error, yet its fields are expected to be
    // read as those of 1.2.
    const Case cases[] = {
        {"1.2", "5 0.02 0 \"\"", 0, 1, ""},
        {"1.1", "5 0.02 \"\"", 2, 1, ""},
        {"1.0", "5 0.02 \"\"", 2, 0, ""},
        {"1.3", "5 0.02 1 \"\"", 1, 1,
         "syntax error in line:\nbegin <WGScanNode(1.3)> \"s\"\nWGScanNode(1,2) version not supported\n"}};
    for (const Case& c : cases) {
        zrerr().reset();
        std::string blk = std::string("begin <WGScanNode(") + c.version + ")> \"s\"\n \"a\" //wgname1\n \"b\" //wgname2\n 0\n " +
                          c.line4 + "\n 0 1\n \"x\"\n";
        // A 1.0 block ends after the label. A mode line added to it would be text that this
        // version does not know.
        if (std::string(c.version) != "1.0") blk += " 1\n";
        blk += "end\n";
        WGScanNode n;
        TextBlock t;
        ASSERT_TRUE(t.LoadBlock(blk.c_str()));
        n.ReadTB(t);
        EXPECT_STREQ(zrerr().chars(), c.error) << c.version;
        EXPECT_EQ(n.tolerances.enablepol, c.enablepol) << c.version;
        EXPECT_EQ(n.scannermode, c.scannermode) << c.version;
        EXPECT_STREQ(n.wgname2.Chars(), "b") << c.version;
    }
    zrerr().reset();
    // A step count that does not fit is refused, named as written, never
    // wrapped into another count.
    for (const char* count : {"1000000000000", "2147483648", "-2147483648"}) {
        SCOPED_TRACE(count);
        const std::string blk = std::string("begin <WGScanNode(1.2)> \"s\"\n \"a\"\n \"b\"\n 0\n ") + count +
                                " 0.02 0 \"\"\n 0 1\n \"x\"\n 1\nend\n";
        WGScanNode n;
        // A value that none of the counts could give, so the check after the failed read can tell
        // an untouched field from one that was written.
        n.nstep = 3;
        TextBlock t;
        ASSERT_TRUE(t.LoadBlock(blk.c_str()));
        // The message about the range goes to standard output and not into zrerr(), so it has to
        // be caught there. The capture is ended before any other check can write to it.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(n.ReadTB(t));
        const std::string said = testing::internal::GetCapturedStdout();
        // 2147483648 is one more than a 32-bit int holds. -2147483648 would fit, but the range is
        // the same on both sides of zero and stops at -2147483647, so it is refused as well.
        EXPECT_NE(said.find(std::string("nstep = ") + count + " is outside its allowed range: -2147483647 to 2147483647\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(n.nstep, 3);
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
    // A label longer than its 99 characters is refused, not written past.
    const std::string longLabel(150, 'q');
    const std::string blk = "begin <WGScanNode(1.2)> \"s\"\n \"a\"\n \"b\"\n 0\n 5 0 2 \"\"\n 0 1\n \"" + longLabel +
                            "\"\n 1\nend\n";
    WGScanNode n;
    TextBlock t;
    ASSERT_TRUE(t.LoadBlock(blk.c_str()));
    EXPECT_FALSE(n.ReadTB(t));
    // The label the node was made with is still there: a label that is too long is not cut to fit,
    // and no part of it is stored.
    EXPECT_STREQ(n.xlabel, "x-parameter");
    zrerr().reset();
}

// Files are written by hand to control the counts in them, then one is saved by the node itself. A
// load that fails must leave no points, even if some of them could be read.
TEST_F(WGScan, StateFileKeepsPointsAndRefusesDamage)
{
    SolveStart();
    WGScanNode& s = Scanner();
    // A reference into the guide's own list and not a copy. It serves as the one mode written over
    // and over by the lambda below.
    const wgEval& m = static_cast<wgEVlistImpl*>(s.FindStartItem(false)->getGuide()->getEVlist())->Mode(1).eval;
    const fs::path file = root / "state.bin";
    // Writes the layout the loader expects: the number of points, a second integer, then for each
    // point x as a double, its mode count and the modes. For a count above 10 no modes follow, so
    // a count of 1001 has to be refused for its own sake, before the missing data are read.
    const auto write = [&](std::vector<int> counts, double x) {
        FILE* f = std::fopen(file.c_str(), "wb");
        const int32_t n = int32_t(counts.size()), v = 20;
        std::fwrite(&n, 4, 1, f);
        std::fwrite(&v, 4, 1, f);
        for (int c : counts) {
            std::fwrite(&x, 8, 1, f);
            const int32_t c32 = c;
            std::fwrite(&c32, 4, 1, f);
            if (c <= 10)
                for (int k = 0; k < c; ++k) const_cast<wgEval&>(m).OnSaveState(f);
        }
        std::fclose(f);
    };
    const auto read = [&] {
        FILE* f = std::fopen(file.c_str(), "rb");
        const bool ok = s.OnLoadState(f, 1);
        std::fclose(f);
        return ok;
    };
    write({5, 3, 4}, 2.5);
    ASSERT_TRUE(read());
    EXPECT_EQ(s.NPoints(), 3);
    // The tracked number is the smallest count among the points, 3 out of 5, 3 and 4, as no more
    // modes than that are present at all of them.
    EXPECT_EQ(s.nTrackedModes, 3);
    EXPECT_EQ(s.xdata[2], 2.5);
    EXPECT_EQ(s.ydata[1].evlist->size(), 5);
    // The first point is sound and holds two modes, but the second makes the load fail, and then
    // the first is dropped too.
    write({2, 1001}, 2.5);
    EXPECT_FALSE(read());
    EXPECT_EQ(s.NPoints(), 0);
    write({2}, 2.5);
    FILE* f = std::fopen(file.c_str(), "rb");
    // The same kind of file that version 1 accepts is refused when it is presented as version 2.
    EXPECT_FALSE(s.OnLoadState(f, 2));
    std::fclose(f);
    // A scan's own file reads back with every x.
    Do(kScan + ".nsteps = 2");
    Do(kScan + ".scan()");
    const int n = s.NPoints();
    // The widths are copied out first, since the load replaces the points they are compared with.
    // They are stored as binary doubles, so they must come back exactly.
    std::vector<double> xs;
    for (int i = 1; i <= n; ++i) xs.push_back(s.xdata[i]);
    ASSERT_GE(n, 3);
    f = std::fopen(file.c_str(), "wb");
    s.OnSaveState(f);
    std::fclose(f);
    ASSERT_TRUE(read());
    ASSERT_EQ(s.NPoints(), n);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(s.xdata[i], xs[size_t(i - 1)]);
    EXPECT_EQ(s.nTrackedModes, 2);
}

TEST_F(WGScan, ModesAtAnyXAndIntermediateGuides)
{
    SolveStart();
    Do(kScan + ".nsteps = 2");
    Do(kScan + ".scan()");
    WGScanNode& s = Scanner();
    const int n = s.NPoints();
    List<wgEval>* l = nullptr;
    Array1d<int> none;
    // A width that is already stored is answered from its point, and the number of points stays
    // the same.
    EXPECT_EQ(s.ModeListAt(l, s.xdata[2], none), 2);
    EXPECT_EQ(s.NPoints(), n);
    // Between two points: one point more, its modes the slab's own.
    const double x = 0.5 * (s.xdata[1] + s.xdata[2]);
    // The first width that is not stored. The node solves there and keeps the result as a new
    // point, so a mere question for modes changes the scan's data and moves the numbers of the
    // points after it.
    const int at = s.ModeListAt(l, x, none);
    ASSERT_EQ(at, 2);
    ASSERT_EQ(s.NPoints(), n + 1);
    ASSERT_EQ(l->size(), 2);
    EXPECT_NEAR((*l)[1].eval().real(), SlabTE(x, 0), 1e-9);
    EXPECT_NEAR((*l)[2].eval().real(), SlabTE(x, 1), 1e-9);
    // 4.1 lies beyond xend. Nothing is extrapolated: the count is 0 and the list pointer, which
    // still pointed at the last answer, is set to null.
    EXPECT_EQ(s.ModeListAt(l, 4.1, none), 0);
    EXPECT_EQ(l, nullptr);
    // Intermediate guides belong to scans between two guides.
    Run(kScan + ".generatewgx(3, 1, \"mid\")");
    EXPECT_STREQ(zrerr().chars(), "This option is not available when scanning parameters.\n");
    zrerr().reset();
}

// The family is the same as in the width scan, from core 2 to core 4, but made by mixing two
// guides. The slab solution therefore stays the reference for the end, for the intermediate guides
// and for the weighting curve.
TEST_F(WGScan, ScansBetweenTwoGuidesAndTheirIntermediates)
{
    // A second guide of fixed core width 4 beside the first (at w = 2), the
    // scanner between the two.
    Do(kPrj + ".subnodes[1].setvariable(\"w\",\"2\")");
    SolveStart();
    zrProjectNode* p = manager.getNodes()[1];
    WGScanNode& s = Scanner();
    WGuideNode* g = s.FindStartItem(false);
    TextBlock b;
    ASSERT_TRUE(g->WriteTB(b));
    std::string text = b.getText();
    const std::string from = "\"guide\"";
    // The first place where the name stands is the block's own heading. It has to differ from
    // "guide", since nodes are looked up by name.
    text.replace(text.find(from), from.size(), "\"wide\"");
    // Both replacements turn expressions into the number 4, which gives the slices 4 + 4 + 4 = 12,
    // the width the first guide has too. The loops end because the new text holds nothing they
    // look for.
    for (size_t k; (k = text.find("\"w\" ")) != std::string::npos;) text.replace(k, 4, "4 ");
    for (size_t k; (k = text.find("(12-w)/2")) != std::string::npos;) text.replace(k, 8, "4");
    p->AddSubnode(ZRString(g->GetBlockSig().type), ZRString("wide"));
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    zrProjectNode* wide = p->FindNode(ZRString("wide"), nullptr, WGuideNode::getStaticClassInfo());
    ASSERT_NE(wide, nullptr);
    TextBlock e;
    ASSERT_TRUE(e.LoadBlock(text.c_str()));
    // The node was added empty under its type and name; reading the edited text fills it with the
    // slices, slabs and solver settings of the first guide.
    ASSERT_TRUE(wide->ReadBlock(e)) << zrerr().chars() << text;
    Do(kScan + ".scannermode = 0");
    Do(kScan + ".wgname2=\"wide\"");
    Do(kScan + ".nsteps = 2");
    Do(kScan + ".scan()");
    ASSERT_GE(s.NPoints(), 3);
    EXPECT_DOUBLE_EQ(s.xdata[s.NPoints()], 4.0);
    // The end of the scan is the end guide solved directly.
    Do(kPrj + ".subnodes[4].evlist.update()");
    wgEVlistImpl* wl = static_cast<wgEVlistImpl*>(static_cast<WGuideNode*>(wide)->getGuide()->getEVlist());
    ASSERT_EQ(wl->NModes(), 2);
    // A reference to the scan's own stored list, compared next with the end guide solved without
    // any tracking.
    List<wgEval>& last = *s.ydata[s.NPoints()].evlist;
    for (int m = 1; m <= 2; ++m) {
        EXPECT_NEAR(last[m].eval().real(), wl->Mode(m).eval.eval().real(), 1e-10);
        EXPECT_NEAR(last[m].eval().real(), SlabTE(4.0, m - 1), 1e-9);
    }
    // Names that would delete what the command reads are refused.
    for (const char* name : {"scanner", "guide", "wide", "vars"}) {
        Run(kScan + ".generatewgx(3, 0, \"" + name + "\")");
        EXPECT_EQ(std::string(zrerr().chars()), std::string("cannot replace node ") + name + "\n");
        zrerr().reset();
    }
    Run(kScan + ".generatewgx(5, 1, \"mid\")");
    EXPECT_STREQ(zrerr().chars(), "x-value out of range of scanned data");
    zrerr().reset();
    Do(kScan + ".generatewgx(3, 0, \"mid\")");
    zrProjectNode* mid = p->FindNode(ZRString("mid"), nullptr, WGuideNode::getStaticClassInfo());
    ASSERT_NE(mid, nullptr);
    wgEVlistImpl* ml = static_cast<wgEVlistImpl*>(static_cast<WGuideNode*>(mid)->getGuide()->getEVlist());
    ASSERT_EQ(ml->NModes(), 2);
    // x = 3 is half way between 2 and 4, and without a weighting curve that gives the core width
    // 3.
    for (int m = 1; m <= 2; ++m) EXPECT_NEAR(ml->Mode(m).eval.eval().real(), SlabTE(3.0, m - 1), 1e-9);
    // A weighting curve named without a folder is the one beside the
    // project, wherever the program was started: weight 0.9 half way, so
    // the guide generated at x = 3 has the core 2 + 0.9 * 2.
    std::ofstream(root / "curve.txt") << "scan weight\n0 0\n0.5 0.9\n1 1\n";
    Do(kScan + ".itpfunc.string = \"FILE curve.txt\"");
    fs::path elsewhere;
    ASSERT_TRUE(ribtest::MakeTempDir("wgscanwd", elsewhere));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // Changes the folder of the whole process, so it is put back before the result is checked. The
    // error text is copied first because the reset in between clears it.
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    Run(kScan + ".generatewgx(3, 0, \"curved\")");
    const std::string why = zrerr().chars();
    zrerr().reset();
    ASSERT_EQ(chdir(old), 0);
    ribtest::RemoveDir(elsewhere);
    ASSERT_TRUE(why.empty()) << why;
    zrProjectNode* curved = p->FindNode(ZRString("curved"), nullptr, WGuideNode::getStaticClassInfo());
    ASSERT_NE(curved, nullptr);
    wgEVlistImpl* cl = static_cast<wgEVlistImpl*>(static_cast<WGuideNode*>(curved)->getGuide()->getEVlist());
    ASSERT_EQ(cl->NModes(), 2);
    // 2 + 0.9 * 2 = 3.8. Had the curve not been found or not been used, the modes would be those
    // of width 3.0, as for the guide "mid".
    for (int m = 1; m <= 2; ++m) EXPECT_NEAR(cl->Mode(m).eval.eval().real(), SlabTE(3.8, m - 1), 1e-9);
    // An empty text takes the curve away again, so that the replicas are made without it.
    Do(kScan + ".itpfunc.string = \"\"");
    // Twice replicated: one child, the scan's end named after it.
    Do(kScan + ".replicate()");
    Do(kScan + ".replicate()");
    int replicas = 0;
    for (int i = 1; i <= s.getNodes().size(); ++i)
        if (s.getNodes()[i]->getName() == "REPLICA") ++replicas;
    EXPECT_EQ(replicas, 1);
    EXPECT_STREQ(s.wgname2.Chars(), "REPLICA");
}

TEST_F(WGScan, AFailedScanCarriesTheHint)
{
    SolveStart();
    // Two copies of one mode: the start point itself cannot be confirmed.
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(Scanner().FindStartItem(false)->getGuide()->getEVlist());
    // Changed in the guide's list after the solve. The scan has to start from the list as it
    // stands, since solving again would bring the second mode back and the failure would not
    // occur.
    l->Mode(2).eval = l->Mode(1).eval;
    Run(kScan + ".scan()");
    EXPECT_EQ(int(zrerr()), 600);
    const std::string msg = zrerr().chars();
    EXPECT_NE(msg.find("unable to scan for modes"), std::string::npos) << msg;
    // The finder's own message is kept and the hint added to it, so both are looked for as parts
    // of the text and not by comparing the whole.
    EXPECT_NE(msg.find("try increasing the accuracy parameters"), std::string::npos) << msg;
    zrerr().reset();
}

// ---------------------------------------------------------------- mode-list scanner

namespace {

// Gathers the modes handed over by FindEVs, in the order they arrive. The context must be a vector
// of doubles, as the cast cannot check it.
bool Collect(wgEval& m, int, void* c)
{
    static_cast<std::vector<double>*>(c)->push_back(m.eval().real());
    return true;
}

}  // namespace

class ModeListScanner : public FamilyScan {
protected:
    void SetUp() override
    {
        FamilyScan::SetUp();
        ASSERT_TRUE(ribtest::MakeTempDir("wgscanstate", root));
    }
    void TearDown() override
    {
        FamilyScan::TearDown();
        ribtest::RemoveDir(root);
    }
    // Saves the scanner's points and loads them into the same scanner, so afterwards it holds what
    // came from the file or, if the load fails, nothing. The version is the one told to the
    // loader.
    bool Reload(int version)
    {
        const fs::path file = root / "scan.bin";
        FILE* f = std::fopen(file.c_str(), "wb");
        scanner.OnSaveState(f);
        std::fclose(f);
        f = std::fopen(file.c_str(), "rb");
        const bool ok = scanner.OnLoadState(f, version);
        std::fclose(f);
        return ok;
    }
    // The file of one point holding m modes at x.
    bool LoadPoint(int32_t m, double x)
    {
        const fs::path file = root / "bad.bin";
        FILE* f = std::fopen(file.c_str(), "wb");
        const int32_t n = 1, v = 20;
        std::fwrite(&n, 4, 1, f);
        std::fwrite(&v, 4, 1, f);
        // Here the mode count comes before x, the other way round from the scanner node's file, so
        // the two layouts cannot be exchanged. No mode data follow: these files are there for the
        // checks of the count and the position.
        std::fwrite(&m, 4, 1, f);
        std::fwrite(&x, 8, 1, f);
        std::fclose(f);
        f = std::fopen(file.c_str(), "rb");
        const bool ok = scanner.OnLoadState(f, 1);
        std::fclose(f);
        return ok;
    }
    fs::path root;
};

TEST_F(ModeListScanner, ModesAtAFractionAreTheSlabsOwn)
{
    scanner.Update(nullptr);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const int n = scanner.NPoints();
    ASSERT_GE(n, 2);
    // Positions are fractions of the family and not widths: 0 is the core width 2 and 1 the width
    // 4, and in between w = 2 + 2 x.
    EXPECT_EQ(scanner.Point(1).x, 0.0);
    EXPECT_EQ(scanner.Point(n).x, 1.0);
    for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(scanner.Point(i).modes->size(), 2);
        const double w = 2.0 + 2.0 * scanner.Point(i).x;
        for (int m = 1; m <= 2; ++m)
            EXPECT_NEAR((*scanner.Point(i).modes)[m].eval().real(), SlabTE(w, m - 1), 1e-9) << w;
    }
    // Linear weights: fraction 0.37 is the core width 2.74.
    zrRefPtr<RWGuide> t = FmmGuide(2.74, 2);
    std::vector<double> found;
    EXPECT_EQ(scanner.FindEVs(Collect, &found, 0.37, *static_cast<wgEVlistImpl*>(t->getEVlist())), 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0], SlabTE(2.74, 0), 1e-9);
    EXPECT_NEAR(found[1], SlabTE(2.74, 1), 1e-9);
    // Unchanged inputs: the stored scan stands.
    const List<wgEval>* first = scanner.Point(1).modes;
    scanner.Update(nullptr);
    EXPECT_EQ(scanner.Point(1).modes, first);
    EXPECT_EQ(scanner.NPoints(), n);
    // The state file keeps every x.
    std::vector<double> xs;
    for (int i = 1; i <= n; ++i) xs.push_back(scanner.Point(i).x);
    ASSERT_TRUE(Reload(1));
    ASSERT_EQ(scanner.NPoints(), n);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(scanner.Point(i).x, xs[size_t(i - 1)]);
    // Another version holds nothing usable: the load fails, so the next
    // update scans again instead of asking for data that is not there.
    EXPECT_FALSE(Reload(0));
    EXPECT_EQ(scanner.NPoints(), 0);
}

TEST_F(ModeListScanner, DamagedStateLoadsNothing)
{
    EXPECT_FALSE(LoadPoint(1001, 0.5));
    EXPECT_EQ(scanner.NPoints(), 0);
    // No modes, so the count can be read without data behind it, but the position 1.5 lies outside
    // the family's range from 0 to 1.
    EXPECT_FALSE(LoadPoint(0, 1.5));
    EXPECT_EQ(scanner.NPoints(), 0);
    EXPECT_FALSE(LoadPoint(-1, 0.5));
    std::vector<double> found;
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(a->getEVlist());
    // The same return value of 0 comes back from a search that succeeds, so it says nothing about
    // failure. The code in zrerr() does.
    EXPECT_EQ(scanner.FindEVs(Collect, &found, 0.5, *l), 0);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    zrerr().reset();
}

TEST_F(ModeListScanner, AListOfAScannedFamilyTakesTheScannersModes)
{
    // Not brought up to date by an owner: the list's settings go into the
    // scanner and the scan runs on the list's update.
    {
        zrRefPtr<RWGuide> t = FmmGuide(2.5, 2);
        wgEVlistImpl* l = static_cast<wgEVlistImpl*>(t->getEVlist());
        l->scanner = &scanner;
        l->scanPosition = 0.25;
        l->UpdateModes();
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_GE(scanner.NPoints(), 2);
        ASSERT_EQ(l->NModes(), 2);
        for (int m = 1; m <= 2; ++m) EXPECT_NEAR(l->Mode(m).eval.eval().real(), SlabTE(2.5, m - 1), 1e-9);
    }
    // From here on the list must use the points the first list's update left in the scanner. The
    // position 0.75 then gives the width 2 + 0.75 * 2 = 3.5.
    scanner.updatedByOwner = true;
    zrRefPtr<RWGuide> t = FmmGuide(3.5, 2);
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(t->getEVlist());
    l->scanner = &scanner;
    l->scanPosition = 0.75;
    l->UpdateModes();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(l->NModes(), 2);
    for (int m = 1; m <= 2; ++m) EXPECT_NEAR(l->Mode(m).eval.eval().real(), SlabTE(3.5, m - 1), 1e-9);
}

// ---------------------------------------------------------------- a fibre family

namespace {

constexpr double kFibreCore = 1.4504, kFibreClad = 1.4447;
constexpr int kSMF = 2 | 0x30;

// LP01 of the step-index fibre of core radius a: u J1(u)/J0(u) = v K1(v)/K0(v),
// u^2 + v^2 = V^2.
double LP01(double a)
{
    const double V = kK0 * a * std::sqrt(kFibreCore * kFibreCore - kFibreClad * kFibreClad);
    // The difference of the two sides of the equation. It needs u no larger than V, as v would
    // otherwise be the root of a negative number.
    const auto f = [&](double u) {
        const double v = std::sqrt(V * V - u * u);
        return u * std::cyl_bessel_j(1, u) / std::cyl_bessel_j(0, u) - v * std::cyl_bessel_k(1, v) / std::cyl_bessel_k(0, v);
    };
    // At u near 0 the function is below zero. Its upper end is V, where the cladding term fades,
    // or the first zero of J0, where the core term grows without bound, whichever is smaller; near
    // it the function is above zero. The factor just below 1 keeps clear of the end itself, and
    // the one sign change between is LP01.
    const double u = Bisect(f, 1e-9, std::min(V, 2.404825557695773) * (1 - 1e-12));
    // Follows from u = a * k0 * sqrt(ncore^2 - neff^2), solved for neff.
    return std::sqrt(kFibreCore * kFibreCore - u * u / (kK0 * kK0 * a * a));
}

zrRefPtr<WGuide> Fibre(double a)
{
    zrRefPtr<FWGuide> f(new FWGuide);
    f->AppendLayer(wgtest::Layer(a, kFibreCore));
    f->AppendLayer(wgtest::Layer(20.0, kFibreClad));
    f->subtype = FWGuide::STEP;
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(f->getEVlist());
    l->svp.solvid = kSMF;
    l->svp.lambda = kLambda;
    l->mlp.maxnmodes = 1;
    // Takes a second reference on the same guide. The local one is given up on return, and this is
    // what keeps the guide alive for the caller.
    return zrRefPtr<WGuide>(f.get());
}

// The family a = 3 .. 6 um.
void FibreAt(zrRefPtr<WGuide>& out, double f, void*) { out = Fibre(3.0 + 3.0 * f); }

}  // namespace

TEST(WGScanFibre, RadiusScanFollowsTheLP01Equation)
{
    zrerr().reset();
    tsRegisterCalcEngines(nullptr);
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(kSMF).id != kSMF) wgRegisterFibreEngines(reg);
    wgInstallEVlistFactory();
    wgEvalType = 1;
    const double want[5] = {1.446154351681, 1.446986103401, 1.447642444867, 1.448143827007, 1.448527410941};
    // Checks the table against the equation before the scan is compared with it, so a wrong
    // reference is not blamed on the tracker.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(LP01(3.0 + 0.75 * i), want[i], 1e-11);
    zrRefPtr<WGuide> start = Fibre(3.0);
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(start->getEVlist());
    l->UpdateModes();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(l->NModes(), 1);
    struct Points {
        std::vector<std::pair<double, double>> found;  // (radius, n_eff)
        static int Handle(wgScanStepEvent& e)
        {
            // Step 0 marks a mode found at a trial point between the targets. Leaving these out
            // makes the list line up with the five radii of the table, 3, 3.75, 4.5, 5.25 and 6.
            if (e.kind == wgSCAN_MODE && e.step > 0)
                static_cast<Points*>(e.context)->found.push_back({3.0 + 3.0 * e.frac, e.mode.eval().real()});
            return 1;
        }
    } points;
    wgScanTolerances tol;
    // The generator FibreAt builds a new guide for each fraction and needs no context, hence the
    // null. The start guide must be what it gives at fraction 0, a radius of 3, because the start
    // modes were solved there.
    PHmodeFinder(start.get(), nullptr, &l->GetSolverParms(), &l->GetSolverParms(), true, nullptr, FibreAt, nullptr,
                 false, 0, l, 1, 1, 4, &tol, Points::Handle, &points);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(points.found.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(points.found[size_t(i)].first, 3.0 + 0.75 * i, 1e-12);
        EXPECT_NEAR(points.found[size_t(i)].second, want[i], 1e-7) << "a " << points.found[size_t(i)].first;
    }
    // The factory is a setting of the whole process that this test installed without a fixture, so
    // it takes it out again itself.
    wgSetEVlistFactory(nullptr);
}

// The node file asks for automatic polishing with the value 2. Scanning replaces that by what was
// chosen for the solver, so later scans of the same node see 0.
TEST_F(WGScan, FiniteDifferenceGuidesScanWithoutPolishing)
{
    Do(kGuide + ".evlist.svp.solvid = 71");
    Do(kGuide + ".evlist.svp.buff=\"V1 60 6 0 3\"");
    Do(kGuide + ".evlist.mlp.nx = 60");
    Do(kGuide + ".evlist.mlp.ny = 6");
    Do(kScan + ".nsteps = 1");
    Do(kScan + ".scan()");
    WGScanNode& s = Scanner();
    // Automatic polishing is off for a matrix solver: the fixed-step finder
    // solves at both ends, nothing in between.
    EXPECT_EQ(s.tolerances.enablepol, 0);
    ASSERT_EQ(s.NPoints(), 2);
    EXPECT_EQ(s.xdata[1], 2.0);
    EXPECT_EQ(s.xdata[2], 4.0);
    // A coarse grid: the fundamental within its discretisation error.
    EXPECT_NEAR((*s.ydata[2].evlist)[1].eval().real(), SlabTE(4.0, 0), 5e-3);
    // Emptied so that the hint found below can come only from the scan with polishing forced on.
    calcDiagnostics.reset();
    Do(kScan + ".enablepol = 1");
    // Only the hint matters here. Whether the polished scan succeeds on this coarse grid is left
    // open, so its error is dropped without a check.
    Run(kScan + ".scan()");
    zrerr().reset();
    EXPECT_EQ(s.tolerances.enablepol, 1);
    bool hint = false;
    const List<ZRString>& lines = calcDiagnostics.getLines();
    for (int i = 1; i <= lines.size(); ++i)
        if (std::string(lines[i].Chars()).find("more efficient to disable polishing") != std::string::npos) hint = true;
    EXPECT_TRUE(hint);
}

TEST_F(WGScan, AReplicaOwnsCopiesOfItsSlabNodesAndIsSaved)
{
    // The core slab as a node below the guide, used by its middle slice.
    Do(kGuide + ".addsubnode(\"slabwgNode\",\"core\")");
    // The first subnode of the guide, the slab node just added. The lines below give it one layer
    // with the size and index of the core slab in kProject.
    const std::string core = kGuide + ".subnodes[1]";
    Do(core + ".insertlayer(1)");
    Do(core + ".layers[1].size = 0.3");
    for (const char* c : {"nr11", "nr22", "nr33"}) Do(core + ".layers[1]." + c + " = 1.6");
    Do(kGuide + ".setslabfromnode(2,\"core\")");
    Do(kScan + ".replicate()");
    WGScanNode& s = Scanner();
    ASSERT_EQ(s.getNodes().size(), 1);
    zrProjectNode* r = s.getNodes()[1];
    EXPECT_EQ(r->getName(), "REPLICA");
    ASSERT_EQ(r->getNodes().size(), 1);
    EXPECT_EQ(r->getNodes()[1]->getName(), "core (replica)");
    RWGuide* rg = static_cast<RWGuide*>(static_cast<WGuideNode*>(r)->getGuide());
    ASSERT_EQ(rg->nSlices(), 3);
    // The replica's core is its own: editing the project's slab leaves it.
    EXPECT_EQ(rg->slice(2).slab->getOwner(), r->getNodes()[1]);
    wgSlabWG& projectCore = static_cast<wgSlabWGNode*>(manager.getNodes()[1]->getNodes()[2]->getNodes()[1])->getSlab();
    // Both sums are taken before the edit. They are equal at first, which shows a true copy; after
    // the edit the project's sum must differ and the replica's must not, which shows a copy of its
    // own.
    const CheckSum before = rg->slice(2).slab->GetCheckSum(1), was = projectCore.GetCheckSum(1);
    EXPECT_EQ(before, was);
    Do(core + ".layers[1].nr22 = 1.7");
    EXPECT_NE(projectCore.GetCheckSum(1), was);
    EXPECT_EQ(rg->slice(2).slab->GetCheckSum(1), before);
    // Saved and opened again, the replica and its slab node are there.
    zrProject* p = static_cast<zrProject*>(manager.getNodes()[1]);
    const fs::path saved = root / "saved.prj";
    ASSERT_TRUE(p->SaveToFile(saved.c_str())) << zrerr().chars();
    ASSERT_TRUE(manager.ProjectClose(p));
    ASSERT_TRUE(manager.ProjectOpen(saved.c_str(), "")) << zrerr().chars();
    // Closing the project ended the nodes behind s, r, rg and projectCore, so everything is looked
    // up again from here on and the old names must not be used.
    WGScanNode& back = Scanner();
    ASSERT_EQ(back.getNodes().size(), 1);
    EXPECT_EQ(back.getNodes()[1]->getName(), "REPLICA");
    ASSERT_EQ(back.getNodes()[1]->getNodes().size(), 1);
    EXPECT_EQ(back.getNodes()[1]->getNodes()[1]->getName(), "core (replica)");
    EXPECT_STREQ(back.wgname2.Chars(), "REPLICA");
    EXPECT_NE(back.FindNode(ZRString("REPLICA"), nullptr, WGuideNode::getStaticClassInfo()), nullptr);
    RWGuide* bg = static_cast<RWGuide*>(static_cast<WGuideNode*>(back.getNodes()[1])->getGuide());
    ASSERT_EQ(bg->nSlices(), 3);
    // The saved slice has to be tied to the slab node below the replica again, and not merely hold
    // a slab of equal content.
    EXPECT_EQ(bg->slice(2).slab->getOwner(), back.getNodes()[1]->getNodes()[1]);
}

TEST_F(WGScan, PublishedItemsAndTheLabelsBound)
{
    // Parameter mode: the start guide is an item, the end none.
    EXPECT_NE(Run(kScan + ".item1.objtype"), "");
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    Run(kScan + ".item2");
    zrerr().reset();
    // A label longer than its field is not written past it.
    Run(kScan + ".xlabel=\"" + std::string(150, 'q') + "\"");
    // Whether the long label is cut or refused is left open, so its error is cleared and only the
    // length is checked: 99 characters and the closing zero.
    zrerr().reset();
    EXPECT_LE(std::strlen(Scanner().xlabel), 99u);
    Do(kScan + ".xlabel=\"w\"");
    EXPECT_STREQ(Scanner().xlabel, "w");
    // Names are written between quotes: a quoted value loses its quotes,
    // one that holds a quote is refused and the old name stays.
    Do(kScan + ".wgname2 = \"wide\"");
    EXPECT_STREQ(Scanner().wgname2.Chars(), "wide");
    // The command sent is wgname1="a\"b", with an escaped quote inside the value. A name holding a
    // quote could not be read back from the quoted text of the block.
    Run(kScan + ".wgname1=\"a\\\"b\"");
    EXPECT_NE(std::string(zrerr().chars()).find("may not hold a double quote"), std::string::npos) << zrerr().chars();
    zrerr().reset();
    EXPECT_STREQ(Scanner().wgname1.Chars(), "guide");
}

TEST_F(WGScan, ScanEventsAndModeDataAtTargetSteps)
{
    SolveStart();
    // Notes the scan's events by their id: 0 opens the scan with the mode count and the range of
    // the modes, 1 brings a mode, 2 ends it. The cast needs the listener to be tied to the scan
    // events and nothing else.
    struct Listener : zrEventListener {
        std::vector<int> ids;
        std::vector<double> xs;
        // Starts at -1, a number no scan reports, so a start event that never came cannot pass for
        // one.
        int started = -1;
        double lo = 0, hi = 0;
        void OnEvent(zrEvent& e, int) override
        {
            WGScanEvent& ev = static_cast<WGScanEvent&>(e);
            ids.push_back(ev.id);
            if (ev.id == 0) {
                started = ev.nTrackedModes;
                lo = ev.minAbsEval;
                hi = ev.maxAbsEval;
            }
            if (ev.id == 1) {
                xs.push_back(ev.x);
                EXPECT_TRUE(ev.modeIndex == 1 || ev.modeIndex == 2);
                EXPECT_NE(ev.mode, nullptr);
            }
        }
    } listener;
    WGScanNode& s = Scanner();
    listener.ListenTo(s.getScanEvents());
    Do(kScan + ".calcmodedata = 1");
    Do(kScan + ".scan()");
    ASSERT_GE(listener.ids.size(), 3u);
    EXPECT_EQ(listener.ids.front(), 0);
    EXPECT_EQ(listener.ids.back(), 2);
    EXPECT_EQ(listener.started, 2);
    // The range comes from the start modes at w = 2: the fundamental, about 1.5750, is the highest
    // and the second mode, about 1.5046, the lowest.
    EXPECT_NEAR(listener.hi, SlabTE(2.0, 0), 1e-9);
    EXPECT_NEAR(listener.lo, SlabTE(2.0, 1), 1e-9);
    for (double x : listener.xs) {
        EXPECT_GE(x, 2.0 - 1e-12);
        EXPECT_LE(x, 4.0 + 1e-12);
    }
    // Mode data at the four target steps and the start, none between them.
    int withData = 0;
    for (int i = 1; i <= s.NPoints(); ++i) {
        const double k = (s.xdata[i] - 2.0) / 0.5;
        const bool target = std::fabs(k - std::round(k)) < 1e-12;
        for (int m = 1; m <= 2; ++m) {
            const wgEval& e = (*s.ydata[i].evlist)[m];
            // Data must be present at targets and absent elsewhere. For the points in between,
            // which the tracker chose for itself, the mask has to stay 0.
            EXPECT_EQ(e.modedata.mask != 0, target) << "x " << s.xdata[i];
            if (target) {
                ++withData;
                // E along y, the waveguide's height: a TE fraction near 0 or
                // 100 whichever way the solver counts it, never between.
                EXPECT_TRUE(e.modedata.tefrac <= 1 || e.modedata.tefrac >= 99) << e.modedata.tefrac;
            }
        }
    }
    // Two modes at each of the five target widths. The count also guards the loop above, which
    // would pass without testing any data if no point were taken for a target.
    EXPECT_EQ(withData, 10);
}
