// A failed update has no result.  After a device's update fails, every
// result that the objects which failed publish, and those of the objects
// that depend on them, answers with the failure until an update succeeds;
// an input that still cannot be evaluated fails the next update again with
// the same words.  The results are found by walking what the project's
// objects publish, not listed by hand, and each kind of object that
// updates is made to fail in turn.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../deviceproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrcommandelt.h"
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

// The objects the probe made fail, and the kind it fails.
std::string gFailKind;
std::set<Updatable*> gFailed;
std::set<std::string> gEvaluatedKinds;

void Probe(Updatable& u)
{
    gEvaluatedKinds.insert(u.getClassName());
    if (gFailKind != u.getClassName()) return;
    gFailed.insert(&u);
    zrerr().set("injected failure of %s\n", u.getClassName());
}

// A slab guide, variables M = 1 and L = 2/M, and a device of a section and
// a taper of length L and a section of length 1, joined by simple joints.
class FailedUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallDeviceProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        Do(kPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
        vars = kPrj + ".subnodes[1]";
        Do(vars + ".addvariable(\"M\")");
        Do(vars + ".setvariable(\"M\",\"1\")");
        Do(vars + ".addvariable(\"L\")");
        Do(vars + ".setvariable(\"L\",\"2/M\")");
        Do(kPrj + ".addsubnode(\"rwguideNode\",\"slab\")");
        guide = kPrj + ".subnodes[2]";
        Do(guide + ".evlist.svp.lambda = 1.55");
        Do(guide + ".evlist.svp.solvid = 6");
        Do(guide + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(guide + ".evlist.mlp.maxnmodes = 2");
        const double widths[] = {1.85, 0.3, 1.85}, index[] = {1.444, 3.476, 1.444};
        ribtest::SlabSlices([this](const std::string& l) { return Do(l); }, guide, widths, index);
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = kPrj + ".subnodes[3]";
        const std::string cdev = dev + ".cdev";
        Do(dev + ".lambda = 1.55");
        Do(dev + ".svp.solvid = 6");
        Do(dev + ".svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(dev + ".mlp.maxnmodes = 2");
        Do(cdev + ".newwgsect(1,\"slab\",1)");
        Do(cdev + ".eltlist[1].length = L");
        Do(cdev + ".newsjoint(2)");
        Do(cdev + ".newtaper(3,\"slab\",\"slab\")");
        Do(cdev + ".eltlist[3].length = L");
        Do(cdev + ".newsjoint(4)");
        Do(cdev + ".newwgsect(5,\"slab\",1)");
        ASSERT_EQ(Refusal(dev + ".update()"), "");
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
    // Computes the device's fields, so that every result holds a value.
    void ComputeAll()
    {
        ASSERT_EQ(Refusal(dev + ".update()"), "");
        ASSERT_EQ(Refusal(dev + ".calcfieldprofile(0.5,0)"), "");
        ASSERT_EQ(Refusal(dev + ".calczfield(20,0,5,0,0.5,1)"), "");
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
    bool UnderDevice(const Result& r) const { return r.path.compare(0, dev.size() + 1, dev + ".") == 0; }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string vars, guide, dev;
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
        const std::string failure = Refusal(dev + ".update()");
        EXPECT_NE(failure.find("length = L cannot be evaluated: division by zero"), std::string::npos) << failure;
        EXPECT_EQ(Refusal(dev + ".update()"), failure) << "a second update";
        int device = 0, guideModes = 0;
        for (const Result& r : results) {
            SCOPED_TRACE(r.path);
            if (UnderDevice(r)) {
                ++device;
                EXPECT_EQ(Refusal(r.path + (r.command ? "()" : "")), failure);
            } else if (!r.command) {
                ++guideModes;
                EXPECT_EQ(Refusal(r.path), "");
            }
        }
        EXPECT_GT(device, 10);
        EXPECT_GT(guideModes, 0);
        Do(vars + ".setvariable(\"M\",\"1\")");
    }
    ComputeAll();
    ExpectAllRead();
}

// Each kind of object that updates fails its evaluation in turn: every
// result of the objects that failed, and every result of the device that
// depends on them, answers with that failure; the next successful update
// makes them read again.
TEST_F(FailedUpdate, EachKindThatFailsItsEvaluationHasNoResults)
{
    std::map<std::string, int> kinds;  // kind of update -> results of it found
    for (const Result& r : results) ++kinds[r.source->getClassName()];
    // What else evaluates in a full computation.
    zrEvaluationProbe = Probe;
    Do(dev + ".reset1()");
    ComputeAll();
    for (const std::string& k : gEvaluatedKinds) kinds.emplace(k, 0);
    int kindsFailed = 0, membersRead = 0;
    Updatable* device = nullptr;
    for (const Result& r : results)
        if (r.path == dev + ".cdev.smat") device = r.source;
    ASSERT_NE(device, nullptr);
    for (const auto& [kind, count] : kinds) {
        SCOPED_TRACE(kind);
        Do(dev + ".reset1()");
        // Failing as a real failure does: every evaluation of the kind,
        // the reads' own included.
        gFailKind = kind;
        gFailed.clear();
        std::string failure;
        // The device's own update, or the field data's after it.
        bool deviceFailed = false;
        for (const std::string& run :
             {dev + ".update()", dev + ".calcfieldprofile(0.5,0)", dev + ".calczfield(20,0,5,0,0.5,1)"}) {
            failure = Refusal(run);
            deviceFailed = run == dev + ".update()";
            if (!failure.empty()) break;
        }
        if (gFailed.empty()) continue;
        ++kindsFailed;
        EXPECT_EQ(failure, "injected failure of " + kind + "\n");
        for (const Result& r : results) {
            // The results of what failed, and those of the device that
            // depends on it.
            if (!gFailed.count(r.source) && !(deviceFailed && r.source == device)) continue;
            SCOPED_TRACE(r.path);
            ++membersRead;
            EXPECT_EQ(Refusal(r.path + (r.command ? "()" : "")), failure);
        }
        // The failure mended, they compute again.
        gFailKind.clear();
        ComputeAll();
        ExpectAllRead();
    }
    EXPECT_GE(kindsFailed, 4);
    std::printf("kinds of update failed: %d of %zu, result members read after a failure: %d\n", kindsFailed,
                kinds.size(), membersRead);
}

}  // namespace failedupdate
