// A failed request leaves no result behind.  A result that a command fills
// (a field request's cross-section and coefficients, a power, the field
// along z, a scan's results, a mode list's modes, its orthogonality error)
// answers with the failure of the last request that was to fill it, until
// one succeeds: never with the values of the request before, nor with the
// empty start of a program whose first request failed.  The commands that
// fill results, and the results each fills, are found by walking what the
// project's objects publish, not listed by hand; each is made to fail by
// each kind of failure its inputs allow (an input's mode index out of
// range, its mode file missing, of an unknown kind or damaged, memory
// running out in an evaluation), and every result it fills is read.  A
// variable whose definition names one that no longer exists gives no value
// either.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../deviceproject_support.h"
#include "tessolan/devices/svscannode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/project/zrproject.h"

namespace resultfill {

namespace fs = std::filesystem;

const std::string kPrj = "app.subnodes[1]";
const std::string kDev = kPrj + ".subnodes[3]";
const std::string kGuide = kPrj + ".subnodes[1]";

// A published command that fills results, and the results it fills.
struct Filler {
    std::string owner;  // the command path of the object that publishes it
    std::string name;
    Updatable* fills;
    std::vector<std::string> results;  // command paths
};

// Every member published below o (its members, their members, the first
// items of their lists), each object visited once: the commands that fill
// results by the object that publishes them, and every result with the
// update or request it is a result of.
void Walk(ZRObject* o, const std::string& path, int depth, std::set<ZRObject*>& seen, std::vector<Filler>& fillers,
          std::vector<std::pair<std::string, Updatable*>>& results)
{
    if (!o || depth > 7 || !seen.insert(o).second) return;
    List<ZRCommandElt> members;
    o->getChildList(members, false);
    for (int i = 1; i <= members.size(); ++i) {
        ZRCommandElt& e = members[i];
        const std::string p = path + "." + e.getName().Chars();
        if (e.getFills()) fillers.push_back({path, e.getName().Chars(), e.getFills(), {}});
        // A command among the results is read by calling it.
        if (e.IsResult()) results.emplace_back(e.getType() == ZRCMD_FUNCTION ? p + "()" : p, e.getResultSource());
        if (e.getType() != ZRCMD_OBJECT || !e.alloced()) continue;
        if (e.getNdims() == 0) {
            Walk(static_cast<ZRObject*>(e.getScalarPtr()), p, depth + 1, seen, fillers, results);
        } else if (e.getNdims() == 1) {
            Array2d<void*>& t = e.getArray();
            for (int k = t.get_lbd2(); k <= t.get_ubd2() && k < t.get_lbd2() + 8; ++k)
                Walk(static_cast<ZRObject*>(t[t.get_lbd1()][k]), p + "[" + std::to_string(k) + "]", depth + 1, seen,
                     fillers, results);
        }
    }
}

// A kind of failure of a request's inputs: the commands that make it (%O
// the object that publishes the command, %D the device, %F the scratch
// folder), and those that mend it; memory: an evaluation the request runs
// meets memory running out instead (after the commands, which make it
// evaluate).
struct Kind {
    const char* name;
    std::vector<const char*> make;
    std::vector<const char*> mend;
    bool memory;
};

// Which kinds each publisher's inputs allow, by the class that publishes
// the command, or by class and command where they differ.
const std::map<std::string, std::vector<Kind>>& Kinds()
{
    static const std::map<std::string, std::vector<Kind>> k = [] {
        std::map<std::string, std::vector<Kind>> m;
        std::vector<Kind> device;
        for (const char* side : {"lhsinput", "rhsinput"}) {
            const std::string s = side;
            // Kept alive for the table's life.
            static std::vector<std::string> texts;
            texts.reserve(64);
            auto keep = [](const std::string& t) {
                texts.push_back(t);
                return texts.back().c_str();
            };
            const char* one = keep("%D." + s + ".inputtype = 1");
            const char* mode1 = keep("%D." + s + ".cpt = 1");
            const char* file = keep("%D." + s + ".inputtype = 4");
            device.push_back(
                {keep(s + ": mode index out of range"), {one, keep("%D." + s + ".cpt = 99")}, {mode1}, false});
            device.push_back({keep(s + ": mode file missing"),
                              {file, keep("%D." + s + ".fname = \"%F/none.amf\"")},
                              {one, mode1},
                              false});
            device.push_back({keep(s + ": mode file of an unknown kind"),
                              {file, keep("%D." + s + ".fname = \"%F/mode.xyz\"")},
                              {one, mode1},
                              false});
            device.push_back({keep(s + ": mode file damaged"),
                              {file, keep("%D." + s + ".fname = \"%F/damaged.amf\"")},
                              {one, mode1},
                              false});
        }
        device.push_back({"memory running out", {"%D.reset0()"}, {}, true});
        m["SVDeviceNode"] = device;
        // The modes are solved again by the update; the orthogonality error
        // reads them (and evaluates nothing a probe could fail).
        m["wgEVlist.update"] = {{"memory running out", {"%O.unalloc()"}, {"%O.update()"}, true}};
        m["wgEVlist.calcevlisterr"] = {{"its modes gone", {"%O.unalloc()"}, {"%O.update()"}, false}};
        m["SVScanNode"] = {
            {"the device's mode index out of range",
             {"%D.lhsinput.inputtype = 1", "%D.lhsinput.cpt = 99"},
             {"%D.lhsinput.cpt = 1"},
             false},
            {"memory running out", {"%D.reset0()"}, {}, true},
        };
        return m;
    }();
    return k;
}

// The call of each command that fills results, by name: arguments within
// their ranges, so that only the kind made fails it.
const std::map<std::string, std::string>& Calls()
{
    static const std::map<std::string, std::string> c = {
        {"calcoutputfield", "(1,1)"},     {"calcfieldprofile", "(0.5,0)"},
        {"calczfield", "(10,0,1,0,0,1)"}, {"calctotpower", "()"},
        {"calcfwdpower", "()"},           {"calcbwdpower", "()"},
        {"calcmodepower", "(1)"},         {"update", "()"},
        {"calcevlisterr", "(0)"},         {"scan", "()"},
    };
    return c;
}

std::atomic<bool> gMemoryArmed{false};

// Memory running out in the first evaluation while armed.
void MemoryProbe(Updatable&)
{
    if (!gMemoryArmed.exchange(false)) return;
    zrOutOfMemory(nullptr, "injected: out of memory\n");
}

// The u-bend device with two guides, small grids; a scanner of the device
// over its first section's length L; scratch files: a mode file of an
// unknown kind and a damaged one.
class ResultFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterScanNodeType(manager.getMetaDataTable());
        ASSERT_TRUE(ribtest::MakeTempDir("resultfill", folder));
        fs::create_directories(folder / "devices");
        fs::copy(ribtest::Examples() / "materials", folder / "materials");
        fs::copy_file(ribtest::Examples() / "devices" / "u_device.prj", folder / "devices" / "u_device.prj");
        std::ofstream(folder / "mode.xyz") << "a mode of no kind the program reads\n";
        std::ofstream(folder / "damaged.amf") << "BEGIN AMF\nnot a mode file at all\n";
        zrEvaluationProbe = MemoryProbe;
    }
    void TearDown() override
    {
        zrEvaluationProbe = nullptr;
        gMemoryArmed = false;
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(folder);
        zrerr().reset();
    }
    void Open()
    {
        ASSERT_EQ(Refusal("app.openproject(\"" + (folder / "devices" / "u_device.prj").string() + "\")"), "");
        for (const char* s : {".subnodes[1].evlist.mlp.maxnmodes = 3", ".subnodes[2].evlist.mlp.maxnmodes = 3"})
            ASSERT_EQ(Refusal(kPrj + s), "") << s;
        for (const char* s : {".mlp.maxnmodes = 3", ".mlp.nx = 20", ".mlp.ny = 60"})
            ASSERT_EQ(Refusal(kDev + s), "") << s;
        ASSERT_EQ(Refusal(kPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")"), "");
        ASSERT_EQ(Refusal(kPrj + ".subnodes[4].addvariable(\"L\")"), "");
        ASSERT_EQ(Refusal(kPrj + ".subnodes[4].setvariable(\"L\",\"1\")"), "");
        ASSERT_EQ(Refusal(kDev + ".cdev.eltlist[1].length = L"), "");
        ASSERT_EQ(Refusal(kPrj + ".addsubnode(\"SVScanNode\",\"scan\")"), "");
        const std::string scan = kPrj + ".subnodes[5]";
        for (const char* s :
             {".cdname1 = \"dev\"", ".xlabel = \"L\"", ".scannermode = 1", ".nsteps = 2", ".xstart = 0.5", ".xend = 1"})
            ASSERT_EQ(Refusal(scan + s), "") << s;
        // The commands that fill results and what each fills.
        fillers.clear();
        std::set<ZRObject*> seen;
        std::vector<std::pair<std::string, Updatable*>> results;
        ZRCommandElt p = zrProjectManager::getProjectManager()->getPublishedElt("subnodes[1]", false);
        ASSERT_TRUE(p.IsKindOf(ZRCMD_OBJECT) && p.alloced());
        Walk(static_cast<ZRObject*>(p.getScalarPtr()), kPrj, 0, seen, fillers, results);
        for (Filler& f : fillers)
            for (const auto& [path, source] : results)
                if (source == f.fills && path.compare(0, f.owner.size() + 1, f.owner + ".") == 0)
                    f.results.push_back(path);
        zrerr().reset();
    }
    std::string Expand(const std::string& text, const Filler& f)
    {
        std::string s = text;
        const std::pair<const char*, std::string> keys[] = {{"%O", f.owner}, {"%D", kDev}, {"%F", folder.string()}};
        for (const auto& k : keys)
            for (size_t at; (at = s.find(k.first)) != std::string::npos;) s.replace(at, 2, k.second);
        return s;
    }
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line); }
    // The class that publishes f (its owner's object type).
    std::string ClassOf(const Filler& f)
    {
        std::string out;
        const std::string t = cmd.Run(f.owner + ".objtype");
        zrerr().reset();
        for (char c : t)
            if (!std::isspace(static_cast<unsigned char>(c)) && c != '"') out += c;
        return out;
    }
    std::string Call(const Filler& f) { return f.owner + "." + f.name + Calls().at(f.name); }
    // The kinds of failure f's inputs allow; none when the tables have none.
    const std::vector<Kind>* KindsOf(const Filler& f)
    {
        const std::string c = ClassOf(f);
        auto at = Kinds().find(c + "." + f.name);
        if (at == Kinds().end()) at = Kinds().find(c);
        return at == Kinds().end() ? nullptr : &at->second;
    }
    // Makes the kind, runs the request: its failure ("" when it succeeded).
    std::string FailWith(const Filler& f, const Kind& k)
    {
        for (const char* c : k.make) EXPECT_EQ(Refusal(Expand(c, f)), "") << c;
        gMemoryArmed = k.memory;
        const std::string failure = Refusal(Call(f));
        gMemoryArmed = false;
        return failure;
    }
    void Mend(const Filler& f, const Kind& k)
    {
        for (const char* c : k.mend) EXPECT_EQ(Refusal(Expand(c, f)), "") << c;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    fs::path folder;
    std::vector<Filler> fillers;
};

TEST_F(ResultFill, EveryResultACommandFillsAnswersWithTheFailureOfItsLastRequest)
{
    Open();
    ASSERT_FALSE(fillers.empty());
    // Every command found can be called and failed: one that fills results
    // and is missing from the tables fails here, not silently.
    std::set<std::string> names;
    for (const Filler& f : fillers) {
        SCOPED_TRACE(f.owner + "." + f.name);
        EXPECT_TRUE(Calls().count(f.name)) << "no call for this command in the table";
        EXPECT_TRUE(KindsOf(f)) << "no kinds of failure for " << ClassOf(f);
        EXPECT_FALSE(f.results.empty()) << "fills no result found";
        names.insert(f.name);
    }
    if (HasFailure()) return;
    // What the case and this project need found at least.
    for (const char* n : {"calcoutputfield", "calcfieldprofile", "calczfield", "calctotpower", "calcmodepower",
                          "update", "calcevlisterr", "scan"})
        EXPECT_TRUE(names.count(n)) << n;
    int requests = 0, reads = 0;
    std::set<std::string> resultsRead;
    // A fresh program: the first request of each fails before any has
    // succeeded; its results answer with that failure, not an empty value.
    for (const bool fresh : {true, false}) {
        if (fresh) {
            SCOPED_TRACE("fresh");
            for (const Filler& f : fillers) {
                SCOPED_TRACE(f.owner + "." + f.name);
                const Kind& k = KindsOf(f)->front();
                const std::string failure = FailWith(f, k);
                EXPECT_NE(failure, "") << k.name;
                for (const std::string& r : f.results) {
                    ++reads;
                    EXPECT_EQ(Refusal(r), failure) << r;
                }
                Mend(f, k);
            }
            continue;
        }
        for (const Filler& f : fillers) {
            for (const Kind& k : *KindsOf(f)) {
                SCOPED_TRACE(f.owner + "." + f.name + ", " + k.name);
                // A request that succeeds: its results read.
                ASSERT_EQ(Refusal(Call(f)), "");
                for (const std::string& r : f.results) EXPECT_EQ(Refusal(r), "") << r;
                const std::string failure = FailWith(f, k);
                ++requests;
                EXPECT_NE(failure, "");
                if (k.memory) {
                    EXPECT_NE(failure.find("out of memory"), std::string::npos) << failure;
                }
                for (const std::string& r : f.results) {
                    ++reads;
                    resultsRead.insert(r);
                    EXPECT_EQ(Refusal(r), failure) << r;
                }
                // Mended, the next request succeeds and they read again.
                Mend(f, k);
                EXPECT_EQ(Refusal(Call(f)), "");
                for (const std::string& r : f.results) EXPECT_EQ(Refusal(r), "") << r;
                if (HasFailure()) return;
            }
        }
    }
    std::printf(
        "commands that fill results: %zu (%zu names), failed requests: %d, results: %zu, reads of a "
        "failure: %d\n",
        fillers.size(), names.size(), requests, resultsRead.size(), reads);
    for (const Filler& f : fillers) {
        std::string rs;
        for (const std::string& r : f.results) rs += " " + r.substr(f.owner.size() + 1);
        std::printf("  %s.%s:%s\n", f.owner.c_str(), f.name.c_str(), rs.c_str());
    }
}

// The variables node's commands that change what a definition refers to
// leave a variable defined over one that no longer exists, or no longer
// has a value: every read of it fails, getvariable's and an update's
// alike, until it evaluates again.  Each such command is found among the
// node's commands; the others are named as defining nothing another
// variable reads.
TEST_F(ResultFill, AVariableThatLostWhatItRefersToGivesNoValue)
{
    Open();
    const std::string vars = kPrj + ".subnodes[4]";
    // name -> a call that leaves L = 2*M without its M, and what mends it.
    const std::map<std::string, std::pair<std::string, std::string>> breaks = {
        {"removevariable", {"removevariable(\"M\")", "addvariable(\"M\")"}},
        {"renamevariable", {"renamevariable(\"M\",\"Q\")", "renamevariable(\"Q\",\"M\")"}},
    };
    // setvariable refuses a definition that gives no value where it is set.
    const std::set<std::string> others = {"addvariable", "raisevariable", "lowervariable", "getvariable",
                                          "setvariable"};
    List<ZRCommandElt> members;
    ZRCommandElt node = zrProjectManager::getProjectManager()->getPublishedElt("subnodes[1].subnodes[4]", false);
    ASSERT_TRUE(node.IsKindOf(ZRCMD_OBJECT) && node.alloced());
    static_cast<ZRObject*>(node.getScalarPtr())->getChildList(members, false);
    int commands = 0;
    for (int i = 1; i <= members.size(); ++i) {
        if (members[i].getType() != ZRCMD_FUNCTION) continue;
        const std::string name = members[i].getName().Chars();
        if (others.count(name)) continue;
        if (name.find("variable") == std::string::npos) continue;  // the node's own commands
        SCOPED_TRACE(name);
        ASSERT_TRUE(breaks.count(name)) << "a command on variables that the table does not know";
        ++commands;
        ASSERT_EQ(Refusal(vars + ".addvariable(\"M\")"), "");
        ASSERT_EQ(Refusal(vars + ".setvariable(\"M\",\"1\")"), "");
        ASSERT_EQ(Refusal(vars + ".setvariable(\"L\",\"2*M\")"), "");
        ASSERT_EQ(Refusal(vars + ".getvariable(\"L\")"), "");
        ASSERT_EQ(Refusal(kDev + ".update()"), "");
        ASSERT_EQ(Refusal(vars + "." + breaks.at(name).first), "");
        const std::string read = Refusal(vars + ".getvariable(\"L\")");
        EXPECT_NE(read, "") << "L read as a value";
        EXPECT_NE(Refusal(vars + ".getvariable(\"L\")"), "") << "a second read";
        EXPECT_NE(Refusal(kDev + ".update()"), "") << "the device's update over L";
        ASSERT_EQ(Refusal(vars + "." + breaks.at(name).second), "");
        ASSERT_EQ(Refusal(vars + ".setvariable(\"M\",\"1\")"), "");
        EXPECT_EQ(Refusal(vars + ".getvariable(\"L\")"), "") << "mended";
        EXPECT_EQ(Refusal(kDev + ".update()"), "") << "mended";
        ASSERT_EQ(Refusal(vars + ".removevariable(\"M\")"), "");
    }
    EXPECT_EQ(commands, 2);
    // A definition that gives no value is refused where it is set, and L
    // keeps the value it had.
    ASSERT_EQ(Refusal(vars + ".addvariable(\"M\")"), "");
    ASSERT_EQ(Refusal(vars + ".setvariable(\"M\",\"1\")"), "");
    std::string before, after;
    ASSERT_EQ(ribtest::Refusal(cmd, vars + ".getvariable(\"L\")", &before), "");
    EXPECT_NE(Refusal(vars + ".setvariable(\"M\",\"1/0\")"), "");
    EXPECT_EQ(ribtest::Refusal(cmd, vars + ".getvariable(\"L\")", &after), "");
    EXPECT_EQ(after, before);
    EXPECT_NE(before.find('2'), std::string::npos) << before;
}

}  // namespace resultfill
