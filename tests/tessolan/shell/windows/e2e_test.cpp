// The program as a user starts it: tessolan -pt PORT with an empty settings
// folder, driven over TCP by the project's Python client.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../freeport.h"

namespace {

using cd = std::complex<double>;

std::string Home()
{
    char tmpl[] = "/tmp/tessolan_e2e_XXXXXX";
    return mkdtemp(tmpl);
}

// Starts the program with the arguments and a home of its own, at the nice
// value given; returns its pid.
pid_t Start(const std::string& home, const std::vector<std::string>& args, int nice = 0)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (nice != 0 && setpriority(PRIO_PROCESS, 0, nice) != 0) _exit(126);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        std::vector<char*> argv;
        static std::string prog = ZR_BINARY_DIR "/bin/tessolan";
        argv.push_back(const_cast<char*>(prog.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process to end; -1 when it did not within the time.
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

std::map<std::string, std::string> RunClient(int port, const std::string& work)
{
    std::map<std::string, std::string> out;
    const std::string cmd = "ZR_SOURCE_DIR=" ZR_SOURCE_DIR " python3 " ZR_SOURCE_DIR
                            "/tests/tessolan/shell/windows/e2e_client.py " +
                            std::to_string(port) + " '" + work + "' 2>&1";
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

// Runs a client script of this folder against the port; its KEY=VALUE lines.
std::map<std::string, std::string> RunScript(const char* script, int port, const std::string& work)
{
    std::map<std::string, std::string> out;
    const std::string cmd = "ZR_SOURCE_DIR=" ZR_SOURCE_DIR " python3 " ZR_SOURCE_DIR "/tests/tessolan/shell/windows/" +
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

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A published value "RETVAL:v" or "RETVAL:(re,im)".
std::complex<double> ParseComplex(const std::string& reply)
{
    if (reply.rfind("RETVAL:", 0) != 0) return std::complex<double>(0, 0);
    const char* s = reply.c_str() + 7;
    if (*s != '(') return std::complex<double>(std::atof(s), 0);
    char* end = nullptr;
    const double re = std::strtod(s + 1, &end);
    while (end && (*end == ',' || *end == ' ')) ++end;
    return std::complex<double>(re, end ? std::atof(end) : 0.0);
}

TEST(Program, StartsAnswersSavesAndWritesItsSettings)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    const std::string home = Home();
    const int port = FreeLoopbackPort();
    const pid_t pid = Start(home, {"-pt", std::to_string(port)});
    std::map<std::string, std::string> r = RunClient(port, home);
    const int rc = WaitFor(pid, 30);
    ASSERT_EQ(r["CONNECT"], "ok");
    EXPECT_EQ(r["VERSION"], "RETVAL:6.0.1");
    EXPECT_EQ(r["CORES"], "RETVAL:4") << "the built-in thread count with an empty configuration";
    EXPECT_EQ(r["ERRLIM"], "RETVAL:1e-12");
    EXPECT_EQ(r["SAVE"], "RETVAL:");
    EXPECT_EQ(rc, 0) << "app.exit() ends the program with status 0";
    // The rib example solved over the script server: the quasi-TE
    // fundamental lies between the indices of the 0.09 um and 0.22 um
    // silicon slabs (about 2.0 and 2.85).
    EXPECT_EQ(r["OPEN"].rfind("RETVAL", 0), 0u) << r["OPEN"];
    EXPECT_EQ(r["UPDATE"].rfind("RETVAL", 0), 0u) << r["UPDATE"];
    EXPECT_NE(r["NMODES"], "RETVAL:0") << r["NMODES"];
    const std::string neff = r["NEFF1"];
    ASSERT_EQ(neff.rfind("RETVAL:", 0), 0u) << neff;
    // A complex value reads "(re, im)".
    const char* v = neff.c_str() + 7;
    const double n = std::atof(*v == '(' ? v + 1 : v);
    EXPECT_GT(n, 2.0) << neff;
    EXPECT_LT(n, 2.85);
    // The finite-difference solver on the same rib: a hybrid mode between
    // the two slab indices, near the film mode matching result (the coarse
    // grid keeps them apart by a few parts in a thousand).
    EXPECT_EQ(r["FDMUPDATE"].rfind("RETVAL", 0), 0u) << r["FDMUPDATE"] << " " << r["FDMSOLV"] << " " << r["FDMBUFF"];
    EXPECT_NE(r["FDMNMODES"], "RETVAL:0") << r["FDMNMODES"];
    const std::string fneff = r["FDMNEFF1"];
    const char* fv = fneff.c_str() + std::min<size_t>(7, fneff.size());
    const double f = std::atof(*fv == '(' ? fv + 1 : fv);
    std::printf("rib n_eff: film mode matching %s, finite differences %s\n", neff.c_str(), fneff.c_str());
    EXPECT_NEAR(f, n, 2e-2) << fneff;
    EXPECT_EQ(r["RIBSAVE"], "RETVAL:") << r["RIBSAVE"];
    EXPECT_EQ(r["REOPEN"].rfind("RETVAL", 0), 0u) << r["REOPEN"] << " (close: " << r["CLOSEALL"] << ")";
    EXPECT_EQ(r["REOPENNMODES"], r["FDMNMODES"]) << "the saved modes come back without a solve";
    EXPECT_EQ(r["REOPENNEFF1"], fneff);
    // The complex solvers on the reopened rib with a lossy core: both list
    // the fundamental with the loss of 10 dB/cm in the silicon (Im n_eff
    // about 2.8e-5), the effective-index one within 5 % of film mode
    // matching; both build its profile.
    cd cneff[2];
    const char* const ckeys[2] = {"C", "CEIM"};
    for (int k = 0; k < 2; ++k) {
        const std::string key = ckeys[k];
        SCOPED_TRACE(key);
        EXPECT_EQ(r[key + "UPDATE"].rfind("RETVAL", 0), 0u) << r[key + "UPDATE"] << " " << r[key + "SOLV"];
        EXPECT_EQ(r[key + "NMODES"], "RETVAL:2");
        EXPECT_EQ(r[key + "STATE1"], "RETVAL:1");
        EXPECT_EQ(r[key + "PROFILE"].rfind("RETVAL", 0), 0u) << r[key + "PROFILE"];
        cneff[k] = ParseComplex(r[key + "NEFF1"]);
        std::printf("lossy rib, %s: n_eff %s\n", key.c_str(), r[key + "NEFF1"].c_str());
    }
    EXPECT_NEAR(cneff[0].real(), n, 1e-6) << "the loss leaves the index";
    EXPECT_NEAR(cneff[0].imag(), 2.84e-5, 0.02e-5);
    EXPECT_NEAR(cneff[1].imag(), cneff[0].imag(), 0.05 * cneff[0].imag());
    const std::string prj = ReadFile(home + "/p.prj");
    EXPECT_NE(prj.find("begin <tessolan_prj(1.0)> \"p\"\n"), std::string::npos) << prj;
    EXPECT_NE(prj.find("\nend"), std::string::npos) << prj;
    const std::string conf = ReadFile(home + "/.config/Veltrane/TESSOLAN.conf");
    for (const char* key : {"defaultLambda=1.55", "errlim=1e-12", "maxCpuCores=4", "[baseSettings]", "mainWidth=500",
                            "mainHeight=400", "mainX=20", "projectWindowWidth=200"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(conf.find(key), std::string::npos) << conf;
    }
    struct stat st;
    if (stat((home + "/shot.png").c_str(), &st) == 0) {
        EXPECT_GT(st.st_size, 2000) << "a screenshot of the main window that is not blank";
        std::system(("cp '" + home + "/shot.png' " ZR_BINARY_DIR "/tessolan_main_window.png").c_str());
    }

    // A silly stored tolerance is reset at the next start.
    std::string silly = conf;
    silly.replace(silly.find("errlim=1e-12"), 12, "errlim=0.5");
    std::ofstream(home + "/.config/Veltrane/TESSOLAN.conf") << silly;
    const int port2 = FreeLoopbackPort();
    const pid_t pid2 = Start(home, {"-pt", std::to_string(port2)});
    r = RunClient(port2, home);
    WaitFor(pid2, 30);
    EXPECT_EQ(r["ERRLIM"], "RETVAL:1e-12");
    std::system(("rm -rf '" + home + "'").c_str());
}

std::string Conf(const std::string& home) { return ReadFile(home + "/.config/Veltrane/TESSOLAN.conf"); }

// Starts the program, lets the client look at it and end it; the client's
// CONNECT line.
std::string StartLookAndExit(const std::string& home, int port, const std::string& shot)
{
    const pid_t pid = Start(home, {"-pt", std::to_string(port)});
    const std::string cmd = "ZR_SOURCE_DIR=" ZR_SOURCE_DIR " python3 " ZR_SOURCE_DIR
                            "/tests/tessolan/shell/windows/firstwindow_client.py " +
                            std::to_string(port) + " " + shot + " 2>&1";
    std::string connect;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[1024];
    while (p && std::fgets(buf, sizeof buf, p))
        if (std::string(buf).rfind("CONNECT=", 0) == 0) connect = std::string(buf).substr(8, 2);
    if (p) pclose(p);
    EXPECT_EQ(WaitFor(pid, 30), 0);
    return connect;
}

// The first start on a fresh home folder: the window at its default place
// and size (a screenshot is left in the build folder to look at), written
// on exit; a geometry stored in the settings is where the next start opens
// the window, and is what that start writes back.
TEST(Program, FirstWindowGeometryIsWrittenOnExitAndRestoredOnTheNextStart)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    const std::string home = Home();
    const int port = FreeLoopbackPort();
    ASSERT_EQ(StartLookAndExit(home, port, "'" + home + "/first.png'"), "ok");
    std::string conf = Conf(home);
    for (const char* key : {"mainX=20\n", "mainY=20\n", "mainWidth=500\n", "mainHeight=400\n"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(conf.find(key), std::string::npos) << conf;
    }
    struct stat st;
    if (stat((home + "/first.png").c_str(), &st) == 0)
        std::system(("cp '" + home + "/first.png' " ZR_BINARY_DIR "/tessolan_first_window.png").c_str());

    const char* const from[] = {"mainX=20\n", "mainY=20\n", "mainWidth=500\n", "mainHeight=400\n"};
    const char* const to[] = {"mainX=64\n", "mainY=48\n", "mainWidth=720\n", "mainHeight=560\n"};
    for (int i = 0; i < 4; ++i) {
        const size_t at = conf.find(from[i]);
        ASSERT_NE(at, std::string::npos) << from[i];
        conf.replace(at, std::strlen(from[i]), to[i]);
    }
    std::ofstream(home + "/.config/Veltrane/TESSOLAN.conf") << conf;
    ASSERT_EQ(StartLookAndExit(home, FreeLoopbackPort(), ""), "ok");
    const std::string again = Conf(home);
    for (const char* key : to) {
        SCOPED_TRACE(key);
        EXPECT_NE(again.find(key), std::string::npos) << again;
    }
    std::system(("rm -rf '" + home + "'").c_str());
}

// The longest texts a client may send, through the program's script
// server with its windows: a 64 MB and a 60 MB command whose error message
// repeats them, then a 64 KB expression to every numeric field of the rib
// and the device examples.  Each is answered (its message cut, with a mark)
// and a new client is answered after each; no window holds the program.
TEST(Program, LongTextsAreAnsweredAndNeverHoldTheServer)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    const std::string home = Home();
    const int port = FreeLoopbackPort();
    const pid_t pid = Start(home, {"-pt", std::to_string(port)});
    const std::map<std::string, std::string> r = RunScript("longtext_client.py", port, home);
    const int rc = WaitFor(pid, 60);
    auto at = [&](const std::string& k) {
        const auto i = r.find(k);
        return i == r.end() ? std::string("(none)") : i->second;
    };
    ASSERT_EQ(at("CONNECT"), "ok");
    for (const char* key : {"CMD64MB", "CMD60MB"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(at(key), "answered");
        EXPECT_EQ(at(std::string(key) + "ERROR"), "yes");
        EXPECT_EQ(at(std::string(key) + "CUT"), "yes");
        const long len = std::atol(at(std::string(key) + "LEN").c_str());
        EXPECT_GT(len, 60000) << "the message keeps what fits";
        EXPECT_LT(len, 70000) << "and no more";
    }
    EXPECT_GT(std::atoi(at("FIELDS").c_str()), 50) << "the walk found the examples' numeric fields";
    EXPECT_EQ(at("FIELDSANSWERED"), at("FIELDS"));
    EXPECT_EQ(at("FAILURES"), "");
    EXPECT_EQ(rc, 0) << "app.exit() still ends the program";
    std::system(("rm -rf '" + home + "'").c_str());
}

// A user who starts a long run at a low priority keeps it: started at nice
// 5 with the highest calculation priority chosen, every thread of the
// program is still at nice 5 after a solve (the run's start and end both
// set the calculation thread's priority).
TEST(Program, KeepsTheNiceValueItWasStartedWith)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    const std::string home = Home();
    const int port = FreeLoopbackPort();
    std::system(("mkdir -p '" + home + "/.config/Veltrane'").c_str());
    std::ofstream(home + "/.config/Veltrane/TESSOLAN.conf") << "[baseSettings]\ncpuPriority=5\n";
    const pid_t pid = Start(home, {"-pt", std::to_string(port)}, 5);
    const std::string cmd = "ZR_SOURCE_DIR=" ZR_SOURCE_DIR " python3 " ZR_SOURCE_DIR
                            "/tests/tessolan/shell/windows/nice_client.py " +
                            std::to_string(port) + " '" + home + "' " + std::to_string(pid) + " 2>&1";
    std::map<std::string, std::string> r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        const size_t eq = l.find('=');
        if (eq != std::string::npos) r[l.substr(0, eq)] = l.substr(eq + 1);
    }
    if (p) pclose(p);
    const int rc = WaitFor(pid, 60);
    ASSERT_EQ(r["CONNECT"], "ok");
    EXPECT_EQ(r["UPDATE"].rfind("RETVAL", 0), 0u) << r["UPDATE"];
    EXPECT_NE(r["NMODES"], "RETVAL:0") << r["NMODES"];
    for (const char* key : {"NICESTART", "NICE"}) {
        SCOPED_TRACE(key);
        std::stringstream list(r[key]);
        std::string item;
        int threads = 0;
        while (std::getline(list, item, ',')) {
            ++threads;
            EXPECT_EQ(item.substr(item.find(':') + 1), "5") << "thread " << item;
        }
        EXPECT_GT(threads, 0) << r[key];
    }
    EXPECT_EQ(rc, 0);
    std::system(("rm -rf '" + home + "'").c_str());
}

TEST(Program, BadPortValuesAreIgnoredAndTheProgramRuns)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    const std::string home = Home();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-pt", "0"}, {"-pt", "-3"}, {"-pt", "abc"}, {"-pt"}, {"-pt", "70000"}}) {
        SCOPED_TRACE(args.size() > 1 ? args[1] : "(bare)");
        const pid_t pid = Start(home, args);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        int st = 0;
        EXPECT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the program keeps running";
        kill(pid, SIGTERM);
        WaitFor(pid, 10);
    }
    std::system(("rm -rf '" + home + "'").c_str());
}

}  // namespace
