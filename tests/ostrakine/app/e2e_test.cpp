// The program with the optimiser plug-in beside it, as a user starts it
// (tessolan -pt PORT with an empty settings folder) and drives it over TCP
// with the project's Python client: an optimiser added to a project, set up
// by commands, saved and opened again with its settings intact.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../freeport.h"

namespace {

pid_t Start(const std::string& home, int port)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        static std::string prog = ZR_BINARY_DIR "/bin/tessolan";
        static std::string pt = "-pt", ps = std::to_string(port);
        char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(pt.c_str()), const_cast<char*>(ps.c_str()),
                        nullptr};
        if (!freopen((home + "/out.txt").c_str(), "w", stdout)) _exit(126);
        execv(prog.c_str(), argv);
        _exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::map<std::string, std::string> RunClient(int port, const std::string& work, const char* script = "e2e_client.py")
{
    std::map<std::string, std::string> out;
    const std::string cmd = "ZR_SOURCE_DIR=" ZR_SOURCE_DIR " python3 " ZR_SOURCE_DIR "/tests/ostrakine/app/" +
                            std::string(script) + " " + std::to_string(port) + " '" + work + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        const size_t eq = l.find('=');
        if (eq != std::string::npos) out[l.substr(0, eq)] = l.substr(eq + 1);
    }
    if (p) pclose(p);
    return out;
}

// The program started with an empty settings folder and driven by a client
// script to its end: the client's KEY=VALUE lines and the program's exit
// code.
struct ClientRun {
    std::string home;
    std::map<std::string, std::string> out;
    int rc = -1;
    ~ClientRun()
    {
        if (!home.empty()) std::system(("rm -rf '" + home + "'").c_str());
    }
};

void RunProgramWith(ClientRun& run, const char* script, int seconds)
{
    char tmpl[] = "/tmp/ostrakine_run_XXXXXX";
    run.home = mkdtemp(tmpl);
    const int port = FreeLoopbackPort();
    const pid_t pid = Start(run.home, port);
    run.out = RunClient(port, run.home, script);
    run.rc = WaitFor(pid, seconds);
    EXPECT_EQ(run.out["CONNECT"], "ok");
    EXPECT_EQ(run.rc, 0);
    for (const auto& kv : run.out) EXPECT_NE(kv.first.rfind("SETUP", 0), 0u) << kv.first << " " << kv.second;
}

TEST(ProgramWithOptimiser, AddsSetsSavesAndReopensAnOptimiser)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    char tmpl[] = "/tmp/ostrakine_e2e_XXXXXX";
    const std::string home = mkdtemp(tmpl);
    const int port = FreeLoopbackPort();
    const pid_t pid = Start(home, port);
    std::map<std::string, std::string> r = RunClient(port, home);
    const int rc = WaitFor(pid, 30);
    ASSERT_EQ(r["CONNECT"], "ok");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(r["ADD"].rfind("RETVAL", 0), 0u) << r["ADD"];
    EXPECT_EQ(r["TYPE"], "RETVAL:OptimiserNode");
    EXPECT_NE(r["BADMETHOD"].find("optmethod must be between 0 and 4"), std::string::npos) << r["BADMETHOD"];
    EXPECT_NE(r["BADVAR"].find("variable name cannot contain blanks!"), std::string::npos) << r["BADVAR"];
    EXPECT_EQ(r["SIZE"], "RETVAL:0");
    EXPECT_EQ(r["SAVE"], "RETVAL:") << r["SAVE"];
    EXPECT_EQ(r["REOPEN"].rfind("RETVAL", 0), 0u) << r["REOPEN"] << " (close: " << r["CLOSEALL"] << ")";
    EXPECT_EQ(r["METHOD"], "RETVAL:2");
    EXPECT_EQ(r["BOX"], "RETVAL:4e-07");
    EXPECT_EQ(r["VAR"], "RETVAL:x");
    EXPECT_EQ(r["EXPR"], "RETVAL:(x-1)**2");
    EXPECT_EQ(r["SELECTED"], "RETVAL:0");
    std::system(("rm -rf '" + home + "'").c_str());
}

// The optimiser on a real device: the thickness t of a slab's silicon core
// (examples/materials/silicon.mat) found by the simplex so that the top
// mode, the slab's TE0, has the effective index 2.9.
TEST(ProgramWithOptimiser, SimplexFindsTheSlabThicknessOfAGivenIndex)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // The symmetric-slab TE root: tan(kx t / 2) = gamma / kx, with the
    // database's silicon index and its oxide Sellmeier value at 1.55 um.
    const double pi = std::acos(-1.0), k0 = 2 * pi / 1.55, nSi = 3.4757, nOx = 1.450457491112, n = 2.9;
    const double kx = k0 * std::sqrt(nSi * nSi - n * n), gamma = k0 * std::sqrt(n * n - nOx * nOx);
    const double tStar = 2 / kx * std::atan(gamma / kx);
    ASSERT_NEAR(tStar, 0.236685625282, 1e-11);

    ClientRun run;
    RunProgramWith(run, "slab_client.py", 120);
    std::map<std::string, std::string>& r = run.out;
    ASSERT_EQ(r["CONNECT"], "ok");
    auto value = [&](const char* key) {
        const std::string& v = r[key];
        EXPECT_EQ(v.rfind("RETVAL:", 0), 0u) << key << ": " << v;
        return v.size() > 7 ? std::atof(v.c_str() + 7) : -1.0;
    };
    EXPECT_EQ(r["FINERUN"], "RETVAL:");
    EXPECT_NEAR(value("FINEBEST"), tStar, 1e-5);
    EXPECT_LE(value("FINEN"), 40);
    EXPECT_NEAR(value("COARSEBEST"), tStar, 3e-3);
    EXPECT_EQ(r["UPDATE"], "RETVAL:");
    EXPECT_DOUBLE_EQ(value("T"), value("COARSEBEST"));
}

// The value of a "RETVAL:x" or "RETVAL:(re,im)" reply (the real part).
double ReplyValue(const std::string& v)
{
    if (v.rfind("RETVAL:", 0) != 0) return NAN;
    const char* p = v.c_str() + 7;
    if (*p == '(') ++p;
    return std::atof(p);
}

// The rib width at which the top mode's index is 2.55, found by each method
// on examples/waveguides/si_rib.prj (its ridge width a project variable),
// against the crossing interpolated from a scan with the same solver.
TEST(ProgramWithOptimiser, EveryMethodFindsTheRibWidthOfAGivenIndex)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    ClientRun run;
    RunProgramWith(run, "rib_client.py", 900);
    std::map<std::string, std::string>& r = run.out;
    ASSERT_EQ(r["CONNECT"], "ok");
    // The scan: "w:reply" entries for w = 0.40 ... 0.60.
    std::vector<double> ws, ns;
    const std::string scan = r["SCAN"];
    for (size_t at = 0; at < scan.size();) {
        size_t end = scan.find(';', at);
        if (end == std::string::npos) end = scan.size();
        const std::string item = scan.substr(at, end - at);
        const size_t colon = item.find(':');
        ASSERT_NE(colon, std::string::npos) << item;
        ws.push_back(std::atof(item.c_str()));
        ns.push_back(ReplyValue(item.substr(colon + 1)));
        at = end + 1;
    }
    ASSERT_EQ(ws.size(), 21u) << scan;
    for (size_t k = 1; k < ns.size(); ++k) ASSERT_GT(ns[k], ns[k - 1]) << "the index grows with the width";
    // The crossing of 2.55 by the cubic through the four scan points around it.
    size_t k = 1;
    while (k + 2 < ns.size() && ns[k + 1] < 2.55) ++k;
    ASSERT_TRUE(ns[k] <= 2.55 && 2.55 < ns[k + 1]);
    auto cubic = [&](double w) {
        double sum = 0;
        for (size_t i = k - 1; i <= k + 2; ++i) {
            double l = ns[i];
            for (size_t j = k - 1; j <= k + 2; ++j)
                if (j != i) l *= (w - ws[j]) / (ws[i] - ws[j]);
            sum += l;
        }
        return sum - 2.55;
    };
    double lo = ws[k], hi = ws[k + 1];
    for (int it = 0; it < 100; ++it) {
        const double mid = 0.5 * (lo + hi);
        (cubic(mid) < 0 ? lo : hi) = mid;
    }
    const double ws255 = 0.5 * (lo + hi);
    // Independent anchor: a plane-wave eigensolver (resolution 256, sub-pixel
    // averaging) gives n_eff(0.5) = 2.5682 and the crossing at 0.4793 um.
    EXPECT_NEAR(ns[10], 2.5682, 1e-3);
    EXPECT_NEAR(ws255, 0.4793, 2e-3);
    struct Row {
        const char* key;
        double within;
    } rows[] = {{"POWELL", 2e-4}, {"QN", 1.5e-4}, {"GLOBAL", 1e-4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const std::string k2 = row.key;
        EXPECT_EQ(r[k2 + "RUN"], "RETVAL:");
        EXPECT_NEAR(ReplyValue(r[k2 + "BEST"]), ws255, row.within) << r[k2 + "BEST"];
    }
    EXPECT_LE(ReplyValue(r["GLOBALN"]), 210);
    // A second client during the run is told to send again.
    EXPECT_NE(r["BUSY"].find("busy"), std::string::npos) << r["BUSY"] << " " << r["REPLIES"];
    // The program's "run time of the last calculation" is the whole run
    // (dozens of solves), not its last solve.
    EXPECT_GT(ReplyValue(r["POWELLRUNTIME"]), ReplyValue(r["SOLVERUNTIME"])) << r["POWELLN"];
}

}  // namespace
