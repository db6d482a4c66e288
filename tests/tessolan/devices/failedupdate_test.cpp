// A failed update has no result.  After a device's update fails, every
// result that the objects which failed publish, and those of the objects
// that depend on them, answers with the failure until an update succeeds;
// an input that still cannot be evaluated fails the next update again with
// the same words.  The results are found by walking what the project's
// objects publish, not listed by hand, and each kind of object that
// updates is made to fail in turn.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "../deviceproject_support.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/wgscannode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/project/zrproject.h"

namespace failedupdate {

const std::string kPrj = "app.subnodes[1]";

// One published result: its command path, the update it is a result of,
// whether it is a command.
struct Result {
    std::string path;
    Updatable* source;
    bool command;
};

// Every result published below o (its members, their members, each item
// of their lists), each object visited once.
void FindResults(ZRObject* o, const std::string& path, int depth, std::set<ZRObject*>& seen,
                 std::vector<Result>& out)
{
    if (!o || depth > 7 || !seen.insert(o).second) return;
    List<ZRCommandElt> members;
    o->getChildList(members, false);
    for (int i = 1; i <= members.size(); ++i) {
        ZRCommandElt& e = members[i];
        const std::string p = path + "." + e.getName().Chars();
        if (e.IsResult()) out.push_back({p, e.getResultSource(), e.getType() == ZRCMD_FUNCTION});
        if (e.getType() != ZRCMD_OBJECT || !e.alloced()) continue;
        if (e.getNdims() == 0) {
            FindResults(static_cast<ZRObject*>(e.getScalarPtr()), p, depth + 1, seen, out);
        } else if (e.getNdims() == 1) {
            Array2d<void*>& t = e.getArray();
            for (int k = t.get_lbd2(); k <= t.get_ubd2() && k < t.get_lbd2() + 20; ++k)
                FindResults(static_cast<ZRObject*>(t[t.get_lbd1()][k]), p + "[" + std::to_string(k) + "]",
                            depth + 1, seen, out);
        }
    }
}

// The kind of an object that updates: its class as the program declares
// it (many register no name of their own).
std::string KindOf(const Updatable& u)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(u).name(), nullptr, nullptr, &status);
    const std::string kind = status == 0 && name ? name : typeid(u).name();
    std::free(name);
    return kind;
}

// The objects the probe made fail, and the kind it fails.
std::string gFailKind;
std::set<Updatable*> gFailed;
std::map<std::string, std::set<std::string>> gEvaluatedKinds;  // kind -> the devices whose runs evaluate it
std::string gRunning;                                          // the device being run

void Probe(Updatable& u)
{
    const std::string kind = KindOf(u);
    if (!gRunning.empty()) gEvaluatedKinds[kind].insert(gRunning);
    // Each object fails once: a later evaluation of it would succeed, so a
    // read that ran the update again would find a value.
    if (gFailKind != kind || !gFailed.insert(&u).second) return;
    zrerr().set("injected failure of %s\n", kind.c_str());
}

// A slab guide, variables M = 1 and L = 2/M, and devices that follow L:
// sections, simple joints and a taper of length L; a bend; a lens of
// radius L; a periodic section of cell length L; sections across a
// free-space joint of gap L/40; a scanner of the first device over a
// variable W that nothing follows; a second slab whose core is T = 0.3/N
// wide and a scanner of its modes over T.
class FailedUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterScanNodeType(manager.getMetaDataTable());
        wgRegisterScanNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        Do(kPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
        vars = kPrj + ".subnodes[1]";
        Do(vars + ".addvariable(\"M\")");
        Do(vars + ".setvariable(\"M\",\"1\")");
        Do(vars + ".addvariable(\"L\")");
        Do(vars + ".setvariable(\"L\",\"2/M\")");
        Do(vars + ".addvariable(\"W\")");
        Do(vars + ".setvariable(\"W\",\"1\")");
        Do(kPrj + ".addsubnode(\"rwguideNode\",\"slab\")");
        guide = kPrj + ".subnodes[2]";
        Do(guide + ".evlist.svp.lambda = 1.55");
        Do(guide + ".evlist.svp.solvid = 6");
        Do(guide + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(guide + ".evlist.mlp.maxnmodes = 2");
        const double widths[] = {1.85, 0.3, 1.85}, index[] = {1.444, 3.476, 1.444};
        ribtest::SlabSlices([this](const std::string& l) { return Do(l); }, guide, widths, index);
        const std::vector<std::vector<std::string>> builds = {
            {"newwgsect(1,\"slab\",1)", "eltlist[1].length = L", "newsjoint(2)", "newtaper(3,\"slab\",\"slab\")",
             "eltlist[3].length = L", "newsjoint(4)", "newwgsect(5,\"slab\",1)"},
            {"newbend(1,\"slab\",1)", "eltlist[1].length = L"},
            {"newwglens(1,\"slab\")", "eltlist[1].joint_method = 0", "eltlist[1].R = L"},
            {"newpsect(1)", "eltlist[1].newwgsect(\"slab\",1)", "eltlist[1].newsjoint()",
             "eltlist[1].subsect.length = L", "eltlist[1].nperiod = 3"},
            {"newwgsect(1,\"slab\",1)", "newfsjoint(2)", "newwgsect(3,\"slab\",1)", "eltlist[2].length = L/40",
             "eltlist[2].xscale = 12", "eltlist[2].yscale = 1", "eltlist[2].nxsize = 4096", "eltlist[2].nysize = 16"},
        };
        for (size_t d = 0; d < builds.size(); ++d) {
            Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev" + std::to_string(d) + "\")");
            const std::string node = kPrj + ".subnodes[" + std::to_string(3 + d) + "]";
            devs.push_back(node);
            // The elements whose own values follow L.
            for (const std::string& c : builds[d]) {
                const size_t at = c.find(" = L");
                if (at != std::string::npos) followL.insert(node + ".cdev." + c.substr(0, c.find('.')) + ".");
            }
            Do(node + ".lambda = 1.55");
            Do(node + ".svp.solvid = 6");
            Do(node + ".svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
            Do(node + ".mlp.maxnmodes = 2");
            for (const std::string& c : builds[d]) Do(node + ".cdev." + c);
            ASSERT_EQ(Refusal(node + ".update()"), "") << node;
        }
        Do(kPrj + ".addsubnode(\"SVScanNode\",\"scan\")");
        scanner = kPrj + ".subnodes[" + std::to_string(3 + builds.size()) + "]";
        Do(scanner + ".cdname1 = \"dev0\"");
        Do(scanner + ".xlabel = \"W\"");
        Do(scanner + ".scannermode = 1");
        Do(scanner + ".nsteps = 3");
        Do(vars + ".addvariable(\"N\")");
        Do(vars + ".setvariable(\"N\",\"1\")");
        Do(vars + ".addvariable(\"T\")");
        Do(vars + ".setvariable(\"T\",\"0.3/N\")");
        Do(kPrj + ".addsubnode(\"rwguideNode\",\"slab2\")");
        guide2 = kPrj + ".subnodes[" + std::to_string(4 + builds.size()) + "]";
        Do(guide2 + ".evlist.svp.lambda = 1.55");
        Do(guide2 + ".evlist.svp.solvid = 6");
        Do(guide2 + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(guide2 + ".evlist.mlp.maxnmodes = 2");
        ribtest::SlabSlices([this](const std::string& l) { return Do(l); }, guide2, widths, index);
        Do(guide2 + ".slices[2].width = T");
        Do(guide2 + ".evlist.update()");
        Do(kPrj + ".addsubnode(\"WGScanNode\",\"wscan\")");
        guideScanner = kPrj + ".subnodes[" + std::to_string(5 + builds.size()) + "]";
        Do(guideScanner + ".wgname1 = \"slab2\"");
        Do(guideScanner + ".scannermode = 1");
        Do(guideScanner + ".xlabel = \"T\"");
        Do(guideScanner + ".xstart = 0.3");
        Do(guideScanner + ".xend = 0.35");
        Do(guideScanner + ".nsteps = 3");
        std::set<ZRObject*> seen;
        ZRCommandElt p = zrProjectManager::getProjectManager()->getPublishedElt("subnodes[1]", false);
        ASSERT_TRUE(p.IsKindOf(ZRCMD_OBJECT) && p.alloced());
        FindResults(static_cast<ZRObject*>(p.getScalarPtr()), kPrj, 0, seen, results);
        zrerr().reset();
    }
    void TearDown() override
    {
        zrEvaluationProbe = nullptr;
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line); }
    // What computes a device's results, in order.
    static std::vector<std::string> Runs(const std::string& dev)
    {
        return {dev + ".update()", dev + ".calcfieldprofile(0,0)", dev + ".calczfield(20,0,0.005,0,0.5,1)"};
    }
    // Computes every device's fields and the scan, so that every result
    // holds a value.
    void ComputeAll()
    {
        for (const std::string& d : devs)
            for (const std::string& run : Runs(d)) ASSERT_EQ(Refusal(run), "") << run;
        ASSERT_EQ(Refusal(scanner + ".scan()"), "");
        ASSERT_EQ(Refusal(guideScanner + ".scan()"), "");
    }
    // Every member that is no command reads once its update succeeded.
    void ExpectAllRead()
    {
        for (const Result& r : results) {
            if (!r.command) {
                EXPECT_EQ(Refusal(r.path), "") << r.path;
            }
        }
    }
    static bool Under(const Result& r, const std::string& node)
    {
        return r.path.compare(0, node.size() + 1, node + ".") == 0;
    }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string vars, guide, scanner, guide2, guideScanner;
    std::vector<std::string> devs;
    std::set<std::string> followL;  // path prefixes of the elements whose values follow L
    std::vector<Result> results;
};

// L = 2/M with M = 0 cannot be evaluated: the update fails, again and
// again with the same words, also when the variable was read first (which
// answers so too, not 0);
// every result of the device answers with that failure, the guide's modes
// (which do not depend on L) still read; M = 1 computes again.
TEST_F(FailedUpdate, AnInputThatCannotBeEvaluatedFailsEveryResultOfTheDevice)
{
    ASSERT_FALSE(results.empty());
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "variable read before the update" : "update first");
        ComputeAll();
        ExpectAllRead();
        Do(vars + ".setvariable(\"M\",\"0\")");
        if (readFirst) {
            EXPECT_EQ(Refusal(vars + ".getvariable(\"L\")"), "L = 2/M cannot be evaluated: division by zero\n");
        }
        int device = 0, guideModes = 0;
        for (const std::string& dev : devs) {
            SCOPED_TRACE(dev);
            const std::string failure = Refusal(dev + ".update()");
            EXPECT_NE(failure.find("cannot be evaluated: division by zero"), std::string::npos) << failure;
            EXPECT_EQ(Refusal(dev + ".update()"), failure) << "a second update";
            // The device's results and those of its elements that follow
            // L; a read may meet the input's refusal in other words first
            // (a lens's radius), never a value.  An element that does not
            // follow L keeps its own result.
            for (const Result& r : results) {
                if (!Under(r, dev)) continue;
                bool element = r.path.find(".eltlist[") != std::string::npos, followsL = false;
                for (const std::string& f : followL) followsL = followsL || r.path.compare(0, f.size(), f) == 0;
                if (element && !followsL) continue;
                SCOPED_TRACE(r.path);
                ++device;
                EXPECT_NE(Refusal(r.path + (r.command ? "()" : "")), "");
            }
        }
        // The scan of the first device: its results depend on that device
        // and answer with its failure; a scan run now fails and answers
        // with its own.
        int scan = 0;
        for (const bool rescan : {false, true}) {
            const std::string failure = rescan ? Refusal(scanner + ".scan()") : Refusal(devs[0] + ".update()");
            EXPECT_NE(failure, "");
            for (const Result& r : results) {
                if (!Under(r, scanner)) continue;
                SCOPED_TRACE(r.path);
                ++scan;
                EXPECT_EQ(Refusal(r.path), failure);
            }
        }
        EXPECT_GE(scan, 4);
        // The guide scan: its results depend on the second slab's modes,
        // whose core T = 0.3/N cannot be evaluated with N = 0.
        Do(vars + ".setvariable(\"N\",\"0\")");
        const std::string modes = Refusal(guide2 + ".evlist.update()");
        EXPECT_NE(modes.find("cannot be evaluated: division by zero"), std::string::npos) << modes;
        for (const Result& r : results) {
            if (!Under(r, guideScanner)) continue;
            SCOPED_TRACE(r.path);
            ++scan;
            EXPECT_EQ(Refusal(r.path), modes);
        }
        EXPECT_GE(scan, 6);
        Do(vars + ".setvariable(\"N\",\"1\")");
        for (const Result& r : results) {
            if (!Under(r, guide) || r.command) continue;
            SCOPED_TRACE(r.path);
            ++guideModes;
            EXPECT_EQ(Refusal(r.path), "");
        }
        if (!readFirst)
            std::printf("results of %zu devices read after an input failed: %d; of the guide: %d\n", devs.size(),
                        device, guideModes);
        EXPECT_GT(device, 10);
        EXPECT_GT(guideModes, 0);
        Do(vars + ".setvariable(\"M\",\"1\")");
    }
    ComputeAll();
    ExpectAllRead();
}

// Each kind of object that updates fails its evaluation in turn, once per
// object: every result of the objects that failed, and every result of the
// device that depends on them, answers with that failure (no read runs the
// failed update again, which would now succeed); the next update succeeds
// and makes them read again.
TEST_F(FailedUpdate, EachKindThatFailsItsEvaluationHasNoResults)
{
    std::map<std::string, int> kinds;  // kind of update -> results of it found
    for (const Result& r : results) ++kinds[KindOf(*r.source)];
    // What else evaluates in a full computation.
    zrEvaluationProbe = Probe;
    for (const std::string& d : devs) {
        gRunning = d;
        Do(d + ".reset1()");
        for (const std::string& run : Runs(d)) ASSERT_EQ(Refusal(run), "") << run;
    }
    gRunning.clear();
    for (const auto& [k, where] : gEvaluatedKinds) kinds.emplace(k, 0);
    int kindsFailed = 0, membersRead = 0;
    std::map<std::string, Updatable*> device;  // node -> its device's evaluator
    for (const std::string& d : devs)
        for (const Result& r : results)
            if (r.path == d + ".cdev.smat") device[d] = r.source;
    ASSERT_EQ(device.size(), devs.size());
    for (const auto& [kind, count] : kinds) {
        SCOPED_TRACE(kind);
        // The devices that evaluate the kind, computed afresh.
        const std::set<std::string>& where = gEvaluatedKinds[kind];
        for (const std::string& d : where) Do(d + ".reset1()");
        gFailKind = kind;
        gFailed.clear();
        const std::string failure = "injected failure of " + kind + "\n";
        std::set<Updatable*> failedDevices;
        for (const std::string& d : where) {
            // The device's own update, or the field data's after it.
            for (const std::string& run : Runs(d)) {
                const std::string e = Refusal(run);
                if (e.empty()) continue;
                EXPECT_EQ(e, failure) << run;
                if (run == Runs(d)[0]) failedDevices.insert(device[d]);
                break;
            }
        }
        if (gFailed.empty()) continue;
        ++kindsFailed;
        for (const Result& r : results) {
            // The results of what failed, and those of the devices that
            // depend on it.
            // A result a request fills reads the update it is built from.
            const auto* fill = dynamic_cast<const zrResultFill*>(r.source);
            const bool fromFailed = gFailed.count(r.source) || (fill && gFailed.count(fill->GetData()));
            if (!fromFailed && !failedDevices.count(r.source)) continue;
            SCOPED_TRACE(r.path);
            ++membersRead;
            EXPECT_EQ(Refusal(r.path + (r.command ? "()" : "")), failure);
        }
        // The failure mended, they compute again.
        gFailKind.clear();
        for (const std::string& d : where)
            for (const std::string& run : Runs(d)) ASSERT_EQ(Refusal(run), "") << run;
        ExpectAllRead();
    }
    EXPECT_GE(kindsFailed, 4);
    std::printf("kinds of update failed: %d of %zu, result members found: %zu, read after a failure: %d\n",
                kindsFailed, kinds.size(), results.size(), membersRead);
    for (const auto& [kind, count] : kinds) std::printf("  %s: %d results\n", kind.c_str(), count);
}

}  // namespace failedupdate
