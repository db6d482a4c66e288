// The program started as a user starts it (-pt PORT, an empty settings
// folder) and then left alone must not keep a processor busy, however busy
// the machine is: the scheduler's run time of all its threads over five
// seconds of idling stays below 1 % of one core while the test keeps every
// processor of the machine busy with threads of its own.  A program that
// spins or yields while it waits takes far more under such load (each wait
// that ends by polling lasts longer when the thread waits for a processor),
// so the load makes the fault show on any machine, quiet or not.  Own run
// time, not wall-clock share, so other programs on the machine do not make
// the figure noisy.  The program gets a display of its own: windows of
// other programs on a shared display would send it events, and answering
// them is not idling.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../freeport.h"

namespace {

// Starts a virtual X server that picks a free display; returns its pid and
// the display name, or -1 when none could be started.
pid_t StartDisplay(std::string& display)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {0};
    size_t got = 0;
    // The server writes its display number and a line end once it is ready.
    while (got + 1 < sizeof buf) {
        const ssize_t n = read(fds[0], buf + got, 1);
        if (n <= 0 || buf[got] == '\n') break;
        got += size_t(n);
    }
    close(fds[0]);
    if (got == 0) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    buf[got] = 0;
    display = std::string(":") + buf;
    return pid;
}

pid_t StartProgram(const std::string& home, int port, const std::string& display)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        static std::string prog = ZR_BINARY_DIR "/bin/tessolan";
        const std::string p = std::to_string(port);
        char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>("-pt"), const_cast<char*>(p.c_str()),
                        nullptr};
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execv(prog.c_str(), argv);
        _exit(127);
    }
    return pid;
}

// utime + stime of the whole process in clock ticks; -1 once it is gone.
long long StatTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    // The command name may hold blanks: count fields after its ")".
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// The scheduler's exact figures of every thread, in nanoseconds: field 0 the
// time run, field 1 the time spent runnable but waiting for a processor; -1
// when the kernel does not keep them.
long long SchedNanos(pid_t pid, int field)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    long long sum = 0;
    bool any = false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name + "/schedstat");
        long long ns = 0, waited = 0;
        if (in >> ns >> waited) {
            if (field == 1) ns = waited;
            sum += ns;
            any = true;
        }
    }
    closedir(d);
    return any ? sum : -1;
}

long long RunNanos(pid_t pid) { return SchedNanos(pid, 0); }

// Sends one command to the program's script server on loopback and returns
// the reply text, "" when none came within 20 s.
std::string Ask(int port, const std::string& text)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::string m = std::to_string(text.size() + 1);
        m.resize(20, '\0');
        m += text;
        m += '\0';
        ::send(fd, m.data(), m.size(), MSG_NOSIGNAL);
        std::string in;
        char buf[512];
        for (;;) {
            const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r <= 0) break;
            in.append(buf, size_t(r));
            if (in.size() >= 20 && in.size() >= 20 + size_t(std::atol(in.c_str()))) break;
        }
        if (in.size() > 20) reply = std::string(in.c_str() + 20);
    }
    ::close(fd);
    return reply;
}

// Keeps every processor busy while it lives: one spinning thread per
// processor (at least two), so that a waiting program competes for them.
class MachineLoad {
public:
    MachineLoad()
    {
        unsigned n = std::thread::hardware_concurrency();
        if (n < 2) n = 2;
        for (unsigned i = 0; i < n; ++i)
            mThreads.emplace_back([this] {
                volatile double x = 1.0;
                while (!mStop.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
            });
    }
    ~MachineLoad()
    {
        mStop = true;
        for (std::thread& t : mThreads) t.join();
    }
    size_t threads() const { return mThreads.size(); }

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

TEST(Idle, TheProgramLeftAloneUsesLessThanOnePercentOfACoreOnALoadedMachine)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    char tmpl[] = "/tmp/tessolan_idle_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string home = tmpl;
    std::string display;
    const pid_t server = StartDisplay(display);
    if (server < 0) GTEST_SKIP() << "no virtual X server could be started";
    const int port = FreeLoopbackPort();
    const pid_t pid = StartProgram(home, port, display);
    ASSERT_GT(pid, 0);

    // Start-up is over once the program answers a client (its event loop
    // runs) and then two whole seconds pass in which neither it nor its
    // display server ran or waited for a processor (at most 60 s on a loaded
    // machine).  Run time alone is not enough: on a busy machine a program
    // still starting may get no processor for a second, or wait a second for
    // its starved display server, and the rest of its start-up would then be
    // measured as idling.
    std::string first;
    for (int i = 0; i < 120 && first.empty(); ++i) {
        first = Ask(port, "");
        if (first.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const long hz = sysconf(_SC_CLK_TCK);
    const bool exact = SchedNanos(pid, 1) >= 0 && SchedNanos(server, 1) >= 0;
    const auto busy = [&] {
        if (!exact) return StatTicks(pid);
        return SchedNanos(pid, 0) + SchedNanos(pid, 1) + SchedNanos(server, 0) + SchedNanos(server, 1);
    };
    const long long quiet = exact ? 20000000LL : hz / 50;
    long long before = busy();
    bool settled = false;
    int quietSeconds = 0;
    for (int i = 0; i < 60 && before >= 0 && !first.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long long now = busy();
        quietSeconds = (now >= 0 && now - before <= quiet) ? quietSeconds + 1 : 0;
        before = now;
        if (quietSeconds == 2) {
            settled = true;
            break;
        }
    }
    // Then two seconds more, so that every poll has backed off.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    long long t0 = -1, t1 = -1, n0 = -1, n1 = -1;
    double wall = 0;
    size_t loadThreads = 0;
    {
        MachineLoad load;
        loadThreads = load.threads();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        t0 = StatTicks(pid);
        n0 = RunNanos(pid);
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        t1 = StatTicks(pid);
        n1 = RunNanos(pid);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    // Idle, not deaf: a client that comes now is served without delay.
    const std::string reply = Ask(port, "");

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::system(("rm -rf '" + home + "'").c_str());

    ASSERT_TRUE(settled) << "the program did not come to rest after start-up";
    EXPECT_EQ(reply, "RETVAL:\n") << "the idle program did not answer a client";
    ASSERT_GE(t0, 0) << "the program ended during the measurement";
    ASSERT_GE(t1, 0) << "the program ended during the measurement";
    const double statShare = double(t1 - t0) / double(hz) / wall;
    std::printf("idle processor time over %.1f s beside %zu busy threads: %.2f %% of a core (utime+stime)", wall,
                loadThreads, 100 * statShare);
    if (n0 >= 0 && n1 >= 0) std::printf(", %.2f %% (scheduler run time)", 100 * double(n1 - n0) * 1e-9 / wall);
    std::printf("\n");
    // The scheduler's figure is exact where clock-tick sampling is coarse;
    // the ticks are the fallback where the kernel keeps no such figure.
    if (n0 >= 0 && n1 >= 0)
        EXPECT_LT(double(n1 - n0) * 1e-9 / wall, 0.01);
    else
        EXPECT_LT(statShare, 0.01);
}

}  // namespace
