// Memory running out in the middle of a command: a hook of this program
// (the global operator new replaced) fails the N-th allocation of one
// command, armed only while that command runs.  Over a table of commands
// that allocate by what the user asked (mode solves of each solver family,
// mode profiles and far fields, field profiles of sections, joints, tapers
// and the free-space gap, a device's S matrix with its overlaps, a length
// scan, the exports, a project's save and open), N swept over the command's own
// allocations (sampled: the first few, then spread over the rest), each run
// must end with success or with an error saying that memory ran out; the
// same command then answers as it did without the failure, and the
// project saves to the same text as after an undisturbed run, and reopens
// to that text again.  Under the address sanitizer the leak check covers
// the whole program: a command cut off leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "tessolan/deviceproject_support.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

// ---------------------------------------------------------------- the hook

namespace {

std::atomic<bool> gArmed{false};
std::atomic<long> gCount{0};
std::atomic<long> gFailAt{0};  // 0: none fails

// Counts an allocation while armed; true when it is the one to fail.
bool FailsNow()
{
    if (!gArmed.load(std::memory_order_relaxed)) return false;
    const long n = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
    return n == gFailAt.load(std::memory_order_relaxed);
}

void* Allocate(std::size_t n)
{
    if (FailsNow()) throw std::bad_alloc();
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* AllocateNoThrow(std::size_t n) noexcept
{
    if (FailsNow()) return nullptr;
    return std::malloc(n ? n : 1);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return AllocateNoThrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateNoThrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace allocfault {

namespace fs = std::filesystem;

// Arms the hook for one command: the allocation numbered failAt fails (0:
// none); the count of the command's allocations afterwards.
struct Armed {
    explicit Armed(long failAt)
    {
        gCount = 0;
        gFailAt = failAt;
        gArmed = true;
    }
    ~Armed() { gArmed = false; }
    long count() const { return gCount.load(); }
};

struct Case {
    const char* name;
    const char* example;  // the example project the setup starts from
    // Commands that make the state the command runs on (run unarmed, then
    // saved): %D is the device, %G the first guide, %F the scratch folder.
    std::vector<const char*> setup;
    const char* command;  // armed
    // What shows the command's result (run after it, unarmed); none: the
    // saved project alone.
    const char* result;
};

const char* const kRib = "waveguides/si_rib.prj";
const char* const kDev = "devices/u_device.prj";

// Settings that keep each solve small.
#define RIB_SMALL "%G.evlist.mlp.maxnmodes = 1", "%G.evlist.mlp.nx = 40", "%G.evlist.mlp.ny = 30"
#define DEV_SMALL                                                                                          \
    "app.subnodes[1].subnodes[1].evlist.mlp.maxnmodes = 1", "app.subnodes[1].subnodes[2].evlist.mlp.maxnmodes = 1", \
        "%D.mlp.maxnmodes = 1", "%D.mlp.nx = 20", "%D.mlp.ny = 60"

const Case kCases[] = {
    {"film mode matching modes", kRib, {RIB_SMALL, "%G.evlist.svp.buff=\"V2 12 0 1\""}, "%G.evlist.update()",
     "%G.evlist.list[1].neff()"},
    {"complex film mode matching modes", kRib, {RIB_SMALL, "%G.evlist.svp.solvid = 73", "%G.evlist.svp.buff=\"V2 12 0 1\""},
     "%G.evlist.update()", "%G.evlist.list[1].neff()"},
    {"finite-difference modes", kRib,
     {RIB_SMALL, "%G.evlist.svp.solvid = 71", "%G.evlist.svp.buff=\"V1 40 30 0 3 0.000010 8\""}, "%G.evlist.update()",
     "%G.evlist.list[1].neff()"},
    {"effective-index modes", kRib, {RIB_SMALL, "%G.evlist.svp.solvid = 14", "%G.evlist.svp.buff=\"\""},
     "%G.evlist.update()", "%G.evlist.list[1].neff()"},
    {"mode profile", kRib, {RIB_SMALL, "%G.evlist.svp.buff=\"V2 12 0 1\""},
     "%G.evlist.update(); %G.evlist.list[1].profile.update()", "%G.evlist.list[1].neff()"},
    {"far field", kRib,
     {RIB_SMALL, "%G.evlist.svp.buff=\"V2 12 0 1\""},
     "%G.evlist.update(); %G.evlist.list[1].farfield.opts.nxfft = 64; %G.evlist.list[1].farfield.opts.nyfft = 64; "
     "%G.evlist.list[1].farfield.update()",
     "%G.evlist.list[1].neff()"},
    {"mode file export", kRib, {RIB_SMALL, "%G.evlist.svp.buff=\"V2 12 0 1\""},
     "%G.evlist.update(); %G.evlist.list[1].profile.update(); %G.evlist.list[1].profile.data.writeamf(\"%F/modes.amf\")", "%G.evlist.list[1].neff()"},
    {"device S matrix (sections, joints' overlaps, a periodic section)", kDev, {DEV_SMALL}, "%D.update()",
     "%D.cdev.smat.lr[1][1]"},
    {"field profile in a section", kDev, {DEV_SMALL, "%D.update()"}, "%D.calcfieldprofile(0.5,0)",
     "%D.cdev.smat.lr[1][1]"},
    {"field profile at a joint", kDev, {DEV_SMALL, "%D.update()"}, "%D.calcfieldprofile(1,0)",
     "%D.cdev.smat.lr[1][1]"},
    {"field profile in a taper", kDev,
     {DEV_SMALL, "%D.cdev.deletesubelt(1,2,3,4,5)", "%D.cdev.newwgsect(1,\"U\",1)", "%D.cdev.newsjoint(2)",
      "%D.cdev.newtaper(3,\"U\",\"U25\")", "%D.cdev.newsjoint(4)", "%D.cdev.newwgsect(5,\"U25\",1)",
      "%D.cdev.eltlist[1].mlp.maxnmodes = 1", "%D.cdev.eltlist[5].mlp.maxnmodes = 1", "%D.cdev.eltlist[3].length = 2",
      "%D.update()"},
     "%D.calcfieldprofile(2,0)", "%D.cdev.smat.lr[1][1]"},
    {"field profile in the free-space gap", kDev,
     {DEV_SMALL, "%D.cdev.deletesubelt(1,2,3,4,5)", "%D.cdev.newwgsect(1,\"U\",1)", "%D.cdev.newfsjoint(2)",
      "%D.cdev.newwgsect(3,\"U\",1)", "%D.cdev.eltlist[1].mlp.maxnmodes = 1", "%D.cdev.eltlist[3].mlp.maxnmodes = 1",
      "%D.cdev.eltlist[2].xscale = 1", "%D.cdev.eltlist[2].yscale = 16", "%D.cdev.eltlist[2].nxsize = 16",
      "%D.cdev.eltlist[2].nysize = 512", "%D.cdev.eltlist[2].length = 0.02", "%D.update()"},
     "%D.calcfieldprofile(1.01,0)", "%D.cdev.smat.lr[1][1]"},
    {"length scan", kDev,
     {DEV_SMALL, "app.subnodes[1].addsubnode(\"zrVariablesNode\",\"vars\")",
      "app.subnodes[1].subnodes[4].addvariable(\"len\")", "app.subnodes[1].subnodes[4].setvariable(\"len\",\"1\")",
      "%D.cdev.eltlist[1].length = len", "app.subnodes[1].addsubnode(\"SVScanNode\",\"scan\")",
      "app.subnodes[1].subnodes[5].cdname1 = \"dev\"", "app.subnodes[1].subnodes[5].xlabel = \"len\"",
      "app.subnodes[1].subnodes[5].scannermode = 1", "app.subnodes[1].subnodes[5].nsteps = 2",
      "app.subnodes[1].subnodes[5].xstart = 0.5", "app.subnodes[1].subnodes[5].xend = 1"},
     "app.subnodes[1].subnodes[5].scan()", "%D.cdev.smat.lr[1][1]"},
    {"GDS-II export", kDev, {DEV_SMALL}, "%D.exportgdsii(\"%F/dev.gds\",1,0.1,1,8000,0.05,2,0)", nullptr},
    {"project save", kDev, {DEV_SMALL, "%D.update()"}, "app.subnodes[1].savetofile(\"%F/copy.prj\")", nullptr},
    {"project open", kDev, {DEV_SMALL, "%D.update()"}, "app.openproject(\"%F/devices/state.prj\",\"again\")", nullptr},
};

// The N to fail for a command of count allocations: each of the first 4,
// then about 8 more spread evenly over the rest (and the last).
std::vector<long> Samples(long count)
{
    std::vector<long> n;
    for (long i = 1; i <= count && i <= 4; ++i) n.push_back(i);
    if (count > 4) {
        const long step = std::max(1L, (count - 4) / 8);
        for (long i = 4 + step; i < count; i += step) n.push_back(i);
        n.push_back(count);
    }
    return n;
}

class OutOfMemory : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        // One thread: a command's allocations come in the same order each run.
        zrTask::StopWorkerThreads();
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterScanNodeType(manager.getMetaDataTable());
        ASSERT_TRUE(ribtest::MakeTempDir("allocfault", folder));
        for (const char* sub : {"waveguides", "devices"}) fs::create_directories(folder / sub);
        fs::copy(ribtest::Examples() / "materials", folder / "materials");
        fs::copy_file(ribtest::Examples() / kRib, folder / kRib);
        fs::copy_file(ribtest::Examples() / kDev, folder / kDev);
    }
    void TearDown() override
    {
        gArmed = false;
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(folder);
        zrerr().reset();
    }
    std::string Expand(const std::string& text)
    {
        std::string s = text;
        const std::pair<const char*, std::string> keys[] = {{"%D", "app.subnodes[1].subnodes[3]"},
                                                            {"%G", "app.subnodes[1].subnodes[1]"},
                                                            {"%F", folder.string()}};
        for (const auto& k : keys)
            for (size_t at; (at = s.find(k.first)) != std::string::npos;) s.replace(at, 2, k.second);
        return s;
    }
    // Runs a command; its output, or "ERROR: " and the error it left.
    std::string Run(const std::string& line)
    {
        zrerr().reset();
        const std::string out = cmd.Run(Expand(line));
        std::string e = zrerr() ? std::string("ERROR: ") + zrerr().chars() : std::string();
        zrerr().reset();
        return e.empty() ? out : e;
    }
    // Runs a command with the hook armed around the interpreter alone; what
    // Run gives, and the command's allocations in count.
    std::string RunArmed(const std::string& line, long failAt, long* count = nullptr)
    {
        const std::string text = Expand(line);
        zrerr().reset();
        cmd.last.clear();
        cmd.last.reserve(1 << 16);
        {
            const Armed armed(failAt);
            cmd.Execute(text.c_str());
            if (count) *count = armed.count();
        }
        std::string e = zrerr() ? std::string("ERROR: ") + zrerr().chars() : std::string();
        zrerr().reset();
        return e.empty() ? cmd.last : e;
    }
    // The project's saved text (saved to the scratch folder's state.prj,
    // where the setup's own save lies, so that relative names stay).
    std::string Saved()
    {
        const fs::path p = folder / (std::string(current->example).substr(0, std::string(current->example).find('/'))) /
                           "state.prj";
        const std::string r = Run("app.subnodes[1].savetofile(\"" + p.string() + "\")");
        EXPECT_EQ(r, "") << "the save";
        // Without the line of the save's date and time.
        std::string text = ribtest::ReadFile(p);
        const size_t at = text.find(" // savedate");
        if (at != std::string::npos) {
            const size_t from = text.rfind('\n', at) + 1;
            text.erase(from, text.find('\n', at) + 1 - from);
        }
        return text;
    }
    std::string StatePath()
    {
        return (folder / std::string(current->example).substr(0, std::string(current->example).find('/')) /
                "state.prj")
            .string();
    }
    // Closes every project and opens the state file.
    void Reopen()
    {
        manager.ProjectCloseAll();
        EXPECT_EQ(Run("app.openproject(\"" + StatePath() + "\")"), "");
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    fs::path folder;
    const Case* current = nullptr;
};

TEST_P(OutOfMemory, EndsWithAnErrorAndLeavesTheProjectAsItWas)
{
    const Case& c = kCases[GetParam()];
    current = &c;
    ASSERT_EQ(Run("app.openproject(\"" + (folder / c.example).string() + "\")"), "");
    for (const char* s : c.setup) {
        const std::string r = Run(s);
        ASSERT_EQ(r.rfind("ERROR", 0), std::string::npos) << s << ": " << r;
    }
    const std::string start = Saved();
    Reopen();
    // Undisturbed: the command's allocations, its result, the saved text.
    long count = 0;
    const std::string answer = RunArmed(c.command, 0, &count);
    ASSERT_EQ(answer.rfind("ERROR", 0), std::string::npos) << answer;
    const std::string result = c.result ? Run(c.result) : "";
    const std::string after = Saved();
    const std::vector<long> ns = Samples(count);
    long failed = 0;
    for (long n : ns) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
        // From the state before the command, as saved.
        std::ofstream(StatePath()) << start;
        Reopen();
        const std::string r = RunArmed(c.command, n);
        if (r.rfind("ERROR", 0) == 0) {
            ++failed;
            std::string lower = r;
            for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_NE(lower.find("out of memory"), std::string::npos) << r;
            // An open whose project was complete when only building the
            // reply failed stands as opened: whole, then, and put away for
            // the checks below.
            if (std::string(c.command).find("openproject") != std::string::npos && manager.getNodes().size() == 2) {
                EXPECT_EQ(Run("app.subnodes[2].savetofile(\"" + (folder / "opened.prj").string() + "\")"), "");
                std::string opened = ribtest::ReadFile(folder / "opened.prj");
                EXPECT_NE(opened.find("\"again\""), std::string::npos);
                manager.getNodes()[2]->getParent()->RemoveNode(manager.getNodes()[2], true);
            }
        }
        // The program answers, and the same command, tried again with
        // memory to spare, gives what it gave undisturbed (memory running
        // out is no answer any object keeps); the project saves to the
        // same text and reopens to it.
        EXPECT_EQ(Run(c.command), answer);
        if (c.result) {
            EXPECT_EQ(Run(c.result), result);
        }
        EXPECT_EQ(Saved(), after);
        Reopen();
        EXPECT_EQ(Saved(), after) << "reopened";
        EXPECT_EQ(Run(c.command), answer) << "reopened";
        if (c.result) {
            EXPECT_EQ(Run(c.result), result) << "reopened";
        }
        if (HasFailure()) break;
    }
    std::printf("%-66s %7ld allocations, %3zu failed in turn, %3ld ended with an error\n", c.name, count, ns.size(),
                failed);
}

// Inside the free-space gap the field is the work that grows with what the
// user asked (the transform grid): memory running out anywhere in it is
// told as that field's need, with its size, and the field is then built as
// it was.
TEST_F(OutOfMemory, TheFreeSpaceFieldSaysWhatItNeeds)
{
    const Case& c = kCases[11];
    ASSERT_STREQ(c.name, "field profile in the free-space gap");
    current = &c;
    ASSERT_EQ(Run("app.openproject(\"" + (folder / c.example).string() + "\")"), "");
    for (const char* s : c.setup) ASSERT_EQ(Run(s), "") << s;
    long count = 0;
    const std::string answer = RunArmed(c.command, 0, &count);
    ASSERT_EQ(answer, "");
    const std::string field = Run("%D.fieldprofile.writeamf(\"%F/gap.amf\")");
    const std::string amf = ribtest::ReadFile(folder / "gap.amf");
    ASSERT_GT(amf.size(), 1000u) << field;
    int named = 0, failed = 0;
    const std::string need = "out of memory: the free-space field of 16 \u00d7 512 points needs about ";
    for (long n = 1; n <= count; n += std::max(1L, count / 40)) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
        const std::string r = RunArmed(c.command, n);
        if (r.rfind("ERROR", 0) == 0) ++failed;
        if (r.find(need) != std::string::npos) {
            ++named;
            const long mb = std::atol(r.c_str() + r.find(need) + need.size());
            // Sixteen plane-wave vectors of 2 x 16 x 512 entries and the profile.
            EXPECT_GT(mb, 1) << r;
            EXPECT_LT(mb, 20) << r;
        }
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(Run("%D.fieldprofile.writeamf(\"%F/gap.amf\")"), field);
        EXPECT_EQ(ribtest::ReadFile(folder / "gap.amf"), amf) << "the same field";
        if (HasFailure()) break;
    }
    std::printf("the gap's field: %ld allocations, %d failed with an error, %d naming the field's need\n", count,
                failed, named);
    EXPECT_GT(named, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, OutOfMemory, ::testing::Range(0, int(sizeof kCases / sizeof kCases[0])),
                         [](const ::testing::TestParamInfo<int>& i) {
                             std::string n;
                             for (const char* p = kCases[i.param].name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

}  // namespace allocfault
