// Memory refused by the system itself: a process started under an
// address-space cap (ulimit -v, as batch systems start one), a solve too
// large for what the cap leaves is refused, and the same process must then
// solve what it solved before: a refused solve keeps nothing of what it
// took.  The cap is set for a copy of this test program started for the
// purpose (the library reads at load whether it runs under one), and
// lowered there to the copy's own address space in use plus a budget: the
// fresh solve's need measured in another such copy, with room to spare, so
// that the case does not depend on what the program's start maps.  Under
// the address sanitizer the shadow memory is mapped at start and no cap
// leaves it room: the case runs in the optimised build only.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZR_AS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZR_AS_SANITIZED 1
#endif
#endif

namespace addressspace {

namespace fs = std::filesystem;

const char* const kModeEnv = "ZR_ADDRESS_SPACE_MODE";      // "measure" or "refuse"
const char* const kBudgetEnv = "ZR_ADDRESS_SPACE_BUDGET";  // MB above the address space in use
const char* const kReportEnv = "ZR_ADDRESS_SPACE_REPORT";  // the file the copy writes its figures to

// A field of /proc/self/status in kB ("VmSize", "VmPeak"), or -1.
long StatusKB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// The example's guide: the mode list, and the commands that solve it.
const char* const kList = "app.subnodes[1].subnodes[1].evlist";

class AddressSpaceChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("addressspace", folder));
        fs::copy_file(ribtest::Examples() / "waveguides" / "si_wire_mwg.prj", folder / "si_wire_mwg.prj");
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(folder);
        zrerr().reset();
    }
    std::string Open()
    {
        return ribtest::Refusal(cmd, "app.openproject(\"" + (folder / "si_wire_mwg.prj").string() + "\")");
    }
    void Report(const std::string& text)
    {
        if (const char* p = std::getenv(kReportEnv)) std::ofstream(p, std::ios::app) << text << "\n";
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    fs::path folder;
};

// Run only as a copy started by the case below.
TEST_F(AddressSpaceChild, Solve)
{
    const char* mode = std::getenv(kModeEnv);
    if (!mode) GTEST_SKIP() << "a part of AddressSpaceCap, started by it";
    ASSERT_EQ(Open(), "");
    const long before = StatusKB("VmSize");
    if (std::string(mode) == "measure") {
        ASSERT_EQ(ribtest::Refusal(cmd, std::string(kList) + ".update()"), "");
        Report("need " + std::to_string((StatusKB("VmPeak") - before) / 1024));
        return;
    }
    const long budget = std::atol(std::getenv(kBudgetEnv));
    rlimit r{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &r), 0);
    r.rlim_cur = rlim_t(before + budget * 1024) * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &r), 0);
    // The same guide on a grid 300 x 300: more than the cap leaves.
    ASSERT_EQ(ribtest::Refusal(cmd, std::string(kList) + ".svp.buff=\"V1 300 300 0 100 0.0001 16\""), "");
    ASSERT_EQ(ribtest::Refusal(cmd, std::string(kList) + ".mlp.nx = 300"), "");
    ASSERT_EQ(ribtest::Refusal(cmd, std::string(kList) + ".mlp.ny = 300"), "");
    const std::string refused = ribtest::Refusal(cmd, std::string(kList) + ".update()");
    Report("refused " + std::to_string(StatusKB("VmSize") / 1024) + " MB: " + refused);
    std::string lower = refused;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(lower.find("memory"), std::string::npos) << refused;
    // What the refused solve filled answers with its refusal.
    EXPECT_NE(ribtest::Refusal(cmd, std::string(kList) + ".nevals()"), "");
    EXPECT_NE(ribtest::Refusal(cmd, std::string(kList) + ".evlisterr"), "");
    // The example again, at its own grid: solved as in a fresh program.
    manager.ProjectCloseAll();
    ASSERT_EQ(Open(), "");
    const long reopened = StatusKB("VmSize");
    const std::string again = ribtest::Refusal(cmd, std::string(kList) + ".update()");
    Report("again from " + std::to_string(reopened / 1024) + " MB, cap " + std::to_string(r.rlim_cur >> 20) +
           " MB: " + (again.empty() ? "solved" : again));
    ASSERT_EQ(again, "") << "from " << reopened / 1024 << " MB in use, the cap " << (r.rlim_cur >> 20) << " MB";
    // The quasi-TE mode of the example's own statement.
    const std::string neff = cmd.Run(std::string(kList) + ".list[1].neff()");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NEAR(ribtest::ParseValue(neff).real(), 2.409201, 2e-6) << neff;
}

// Starts a copy of this program running AddressSpaceChild.Solve in mode,
// under a cap from its start; the figures it wrote.
std::vector<std::string> RunCopy(const std::string& mode, long budgetMB, int& status)
{
    fs::path report = fs::temp_directory_path() / ("addressspace_" + std::to_string(getpid()) + "_" + mode);
    fs::remove(report);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(std::string(kModeEnv) + "=" + mode);
    env.push_back(std::string(kBudgetEnv) + "=" + std::to_string(budgetMB));
    env.push_back(std::string(kReportEnv) + "=" + report.string());
    // One thread for the solver's work: the copy's need is the same each run.
    env.push_back("OPENBLAS_NUM_THREADS=1");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=AddressSpaceChild.Solve";
    std::vector<char*> argv{self.data(), filter.data(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        // Far above what the copy maps, so that only its own lowering counts;
        // set before the start so that the library knows it runs under one.
        rlimit r{};
        r.rlim_cur = rlim_t(64) << 30;
        r.rlim_max = RLIM_INFINITY;
        setrlimit(RLIMIT_AS, &r);
        execve(self.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    std::ifstream in(report);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    fs::remove(report);
    return lines;
}

TEST(AddressSpaceCap, ARefusedSolveLeavesTheProgramAbleToSolveAgain)
{
#ifdef ZR_AS_SANITIZED
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no cap room to run; the optimised build runs this case";
#endif
    if (std::getenv(kModeEnv)) GTEST_SKIP();
    int status = 0;
    const std::vector<std::string> measured = RunCopy("measure", 0, status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(measured.size(), 1u);
    const long need = std::atol(measured[0].c_str() + 5);
    ASSERT_GT(need, 20) << measured[0];
    // The fresh solve's need and a tenth more, and the reserve a
    // factorisation under a cap leaves for the BLAS library's buffers (320
    // MB): the example solves within it, the larger grid does not, and a
    // refused solve that kept what it took leaves too little for the next.
    const long budget = need + need / 10 + 320;
    const std::vector<std::string> lines = RunCopy("refuse", budget, status);
    std::string shown =
        "the fresh solve needs " + std::to_string(need) + " MB; budget " + std::to_string(budget) + " MB\n";
    for (const std::string& l : lines) shown += l + "\n";
    std::printf("%s", shown.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << shown;
    // The copy got as far as the second solve, and it solved.
    bool solved = false;
    for (const std::string& l : lines)
        solved = solved || (l.rfind("again", 0) == 0 && l.find(": solved") != std::string::npos);
    EXPECT_TRUE(solved) << shown;
}

}  // namespace addressspace
