// Two clients of the script server while one of them runs a long
// calculation (a finite-difference mode solve of the rib example, and a
// device update that solves it for its section): the other gets the busy
// reply for every message it sends meanwhile, and once the calculation has
// ended its replies are its own again, one per message, in order.  The
// calculation is long by its grid, and the test looks at the order and the
// content of the replies only; the deadline is a hang guard.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/loopback_peer.h"
#include "zrcore/project/zrserver.h"

namespace serverbusy {

namespace fs = std::filesystem;

const std::string kPrj = "app.subnodes[1]";
const std::string kRib = kPrj + ".subnodes[1]";
const std::string kVars = kPrj + ".subnodes[2]";
const std::string kDev = kPrj + ".subnodes[3]";

class ServerWhileComputing : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        zrCommandObject::EnableEcho(false);
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("serverbusy", root));
        const fs::path prj = ribtest::CopyRibExample(root);
        ASSERT_TRUE(manager.ProjectOpen(prj.c_str(), "")) << zrerr().chars();
        const std::string db = (root / "materials" / "silicon.mat").string();
        // The rib solved by finite differences on a grid fine enough to take
        // a while on any machine.
        const std::string ev = kRib + ".evlist";
        for (const std::string& c :
             {ev + ".svp.solvid = 71", ev + ".svp.buff=\"V1 200 120 0 3 0.000010 8\"", ev + ".mlp.nx = 200",
              ev + ".mlp.ny = 120", ev + ".mlp.maxnmodes = 2",
              kPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")", kVars + ".addvariable(\"k\")",
              kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")", kDev + ".setmaterbase(\"" + db + "\")",
              kDev + ".lambda = 1.55",
              kDev + ".cdev.newwgsect(1,\"rib\",1)", kDev + ".cdev.eltlist[1].length = 10"})
            Do(c);
        cmd.InitConnection(0);
        port = zrCommandObject::GetServer().localport();
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        cmd.CloseConnection();
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(interp, line); }

    zrProjectManager manager;
    wgtest::AppInterp interp;
    zrCommandObject cmd{&manager};
    fs::path root;
    int port = 0;
};

// A client on plain sockets: it sends when told and reads a reply when told,
// so that the test decides what is waiting at the server when.
struct Peer {
    int fd;
    explicit Peer(int port) : fd(looptest::ConnectLoopback(port, true)) {}
    ~Peer()
    {
        if (fd >= 0) ::close(fd);
    }
    void Send(const std::string& text)
    {
        const std::string m = looptest::Frame(text);
        ::send(fd, m.data(), m.size(), MSG_NOSIGNAL);
    }
    // The text of the next reply; "" when the connection ended or the hang
    // guard passed (reads wait in steps of the socket's receive limit).
    std::string Reply()
    {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        std::string h;
        while (h.size() < 20 && std::chrono::steady_clock::now() < guard) {
            errno = 0;
            const std::string more = looptest::ReadBytes(fd, 20 - h.size());
            if (more.empty() && errno != EAGAIN && errno != EWOULDBLOCK) return "";
            h += more;
        }
        if (h.size() < 20) return "";
        const std::string p = looptest::ReadBytes(fd, size_t(std::strtol(h.c_str(), nullptr, 10)));
        return std::string(p.c_str());
    }
};

// Probe k sets and reads the variable k: its own reply names k, and a busy
// reply means it did not run.
std::string Probe(int k)
{
    return kVars + ".setvariable(\"k\",\"" + std::to_string(k) + "\"); " + kVars + ".getvariable(\"k\")";
}

TEST_F(ServerWhileComputing, AnotherClientIsAnsweredBusyAndStaysInStep)
{
    const struct {
        const char* what;
        std::string command;  // the long one, and what it prints afterwards
    } rows[] = {
        {"mode solve", kRib + ".evlist.update(); " + kRib + ".evlist.nevals()"},
        {"device update", kDev + ".update(); " + kDev + ".cdev.eltlist[1].length"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::atomic<bool> longSent{false}, probeSent{false}, longDone{false}, probesDone{false};
        std::string longReply;
        std::vector<std::string> replies;
        // The long command is sent first and the first probe after it, both
        // before the server is polled: the server takes them in that order,
        // so the first probe waits while the long command runs.
        std::thread a([&] {
            Peer c(port);
            c.Send(row.command);
            longSent = true;
            longReply = c.Reply();
            longDone = true;
        });
        while (!longSent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::thread b([&] {
            Peer c(port);
            int k = 1;
            c.Send(Probe(k));
            probeSent = true;
            // Probes while the long command runs, then three more.
            for (int after = 0; after < 3; ++k) {
                const std::string r = c.Reply();
                if (r.empty()) break;
                replies.push_back(r);
                if (longDone) ++after;
                if (after == 3) break;
                // A little apart, so that the log is not all busy lines.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                c.Send(Probe(k + 1));
            }
            probesDone = true;
        });
        while (!probeSent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!(longDone && probesDone) && std::chrono::steady_clock::now() < guard) {
            cmd.PeekMsg();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The clients end when their connections close.
        if (!(longDone && probesDone)) cmd.CloseConnection();
        a.join();
        b.join();
        ASSERT_TRUE(longDone && probesDone) << "hang guard";

        EXPECT_EQ(longReply.find("ERROR"), std::string::npos) << longReply;
        EXPECT_EQ(longReply.rfind("RETVAL:", 0), 0u) << longReply;
        // Busy replies first, at least for the probe that waited, then each
        // probe's own reply, in order: none lost, none twice, none crossed.
        ASSERT_GE(replies.size(), 3u);
        size_t busy = 0;
        while (busy < replies.size() && replies[busy] == zrCommandObject::kBusyReply) ++busy;
        EXPECT_GE(busy, 1u) << "the probe sent during the long command must be answered busy: " << replies[0];
        for (size_t i = busy; i < replies.size(); ++i)
            EXPECT_EQ(replies[i], "RETVAL:" + std::to_string(i + 1) + "\n") << "reply " << i + 1;
    }
}

}  // namespace serverbusy
