// The script server and client on loopback: framing on the wire, headers
// split across sends, refused lengths, stalled peers, queued clients.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <thread>
#include <vector>
#include <algorithm>
#include <atomic>
#include <unistd.h>

#include "zrcore/platform/zrsocket.h"
#include "loopback_peer.h"
#include "zrcore/project/zrserver.h"

namespace {

using Clock = std::chrono::steady_clock;

// A protocol peer written with plain blocking sockets, so that it can send
// exactly the bytes a test needs.
struct RawPeer {
    int fd = -1;
    explicit RawPeer(int port) : fd(looptest::ConnectLoopback(port, false)) {}
    ~RawPeer()
    {
        if (fd >= 0) ::close(fd);
    }
    void send(const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    static std::string header(const std::string& len) { return looptest::Header(len); }
    static std::string message(const std::string& text) { return looptest::Frame(text); }
    // Reads n bytes, or fewer when the connection ends or 3 s pass.
    std::string read(size_t n) { return looptest::ReadBytes(fd, n); }
    // One framed reply's text, "" when none came.
    std::string reply()
    {
        const std::string h = read(20);
        if (h.size() < 20) return "";
        const long n = std::strtol(h.c_str(), nullptr, 10);
        std::string p = read(static_cast<size_t>(n));
        return std::string(p.c_str());
    }
    bool closedByServer()
    {
        char c;
        return ::recv(fd, &c, 1, 0) == 0;
    }
};

// Captures the log stream (std::cout) for the life of the object.
struct LogCapture {
    std::ostringstream text;
    std::streambuf* old;
    LogCapture() : old(std::cout.rdbuf(text.rdbuf())) {}
    ~LogCapture() { std::cout.rdbuf(old); }
};

class ScriptServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Init(0, 0x00FFFFFF));
        port = server.localport();
        ASSERT_GT(port, 0);
    }
    // Answers every message with "RETVAL:" + text + "\n" until done() or the
    // time runs out; counts the messages run.  The time is a hang guard far
    // above any real exchange, never a measure of the machine.
    template <class Done>
    void serve(Done done, int ms = 120000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done() && Clock::now() < end) {
            if (const char* m = server.getMessage(0, 2000)) {
                ++handled;
                server.sendMessage((std::string("RETVAL:") + m + "\n").c_str());
            }
        }
    }
    Server server;
    int port = 0;
    int handled = 0;
};

TEST_F(ScriptServer, FramesTextsWithLengthNulAndZeroPadding)
{
    std::string wire;
    std::thread peer([&] {
        RawPeer p(port);
        p.send(RawPeer::message("hello"));
        wire = p.read(26);
    });
    unsigned size = 0;
    const char* got = nullptr;
    const auto end = Clock::now() + std::chrono::minutes(2);
    while (!got && Clock::now() < end) got = server.getData(size, 0, 2000);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(got, "hello");
    EXPECT_TRUE(server.sendMessage("abcde"));
    peer.join();
    const std::string expected = std::string("6") + std::string(19, '\0') + "abcde" + std::string(1, '\0');
    EXPECT_EQ(wire, expected);
}

TEST_F(ScriptServer, HeaderSplitAcrossTwoSendsIsStillAnswered)
{
    std::string answer;
    bool finished = false;
    std::thread peer([&] {
        RawPeer p(port);
        const std::string m = RawPeer::message("app.i");
        p.send(m.substr(0, 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p.send(m.substr(7));
        answer = p.reply();
        finished = true;
    });
    serve([&] { return handled == 1; });
    peer.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(answer, "RETVAL:app.i\n");
}

TEST_F(ScriptServer, RefusedLengthsAreAnsweredWithErrorsAndNothingRuns)
{
    struct Case {
        const char* length;
        bool connectionKept;
    };
    const Case cases[] = {{"-5", true}, {"0", true}, {"xyz", true}, {"2147483647", false}, {"67108865", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        handled = 0;
        std::string first, second;
        bool closed = false;
        std::thread peer([&] {
            RawPeer p(port);
            // A good message first, so that a length of 0 would have
            // something to re-run if the old buffer were reused.
            p.send(RawPeer::message("good"));
            first = p.reply();
            p.send(RawPeer::header(c.length));
            second = p.reply();
            if (c.connectionKept) {
                p.send(RawPeer::message("after"));
                second += p.reply();
            } else {
                closed = p.closedByServer();
            }
        });
        serve([&] { return !server.isConnected() && handled > 0; });
        peer.join();
        serve([&] { return !server.isConnected(); });
        EXPECT_EQ(first, "RETVAL:good\n");
        EXPECT_EQ(second.rfind("ERROR:", 0), 0u) << second;
        if (c.connectionKept) {
            EXPECT_NE(second.find("RETVAL:after\n"), std::string::npos) << second;
            EXPECT_EQ(handled, 2);
        } else {
            EXPECT_TRUE(closed);
            EXPECT_EQ(handled, 1);
        }
        EXPECT_TRUE(server.isInitialised());
    }
}

// A header is its whole 20 bytes: decimal digits, then NULs only.  Any
// other header (a number that only begins it included) is refused with the
// header as it was sent, and nothing runs; a length too large to send is
// told by the digits sent, not by the largest number there is.
TEST_F(ScriptServer, AHeaderIsReadWholeAndQuotedAsSent)
{
    struct Case {
        std::string header;
        const char* told;
        bool connectionKept;
    };
    const Case cases[] = {
        {"16abc", "message length header \"16abc\" refused", true},
        {"16 16", "message length header \"16 16\" refused", true},
        {"16e0", "message length header \"16e0\" refused", true},
        {"16.0", "message length header \"16.0\" refused", true},
        {" 16", "message length header \" 16\" refused", true},
        {"+16", "message length header \"+16\" refused", true},
        {std::string("16\0\0\099", 7), "message length header \"16\\0\\0\\099\" refused", true},
        {"16" + std::string(17, ' '), "message length header \"16                 \" refused", true},
        {"99999999999999999999", "message length 99999999999999999999 above the limit of 67108864 bytes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        handled = 0;
        std::string first, second;
        bool closed = false;
        std::thread peer([&] {
            RawPeer p(port);
            p.send(RawPeer::message("good"));
            first = p.reply();
            p.send(RawPeer::header(c.header));
            second = p.reply();
            if (c.connectionKept) {
                p.send(RawPeer::message("after"));
                second += p.reply();
            } else {
                closed = p.closedByServer();
            }
        });
        serve([&] { return !server.isConnected() && handled > 0; });
        peer.join();
        serve([&] { return !server.isConnected(); });
        EXPECT_EQ(first, "RETVAL:good\n");
        EXPECT_EQ(second.rfind(std::string("ERROR:") + c.told, 0), 0u) << second;
        EXPECT_EQ(handled, c.connectionKept ? 2 : 1);
        if (!c.connectionKept) {
            EXPECT_TRUE(closed);
        }
    }
}

// One client connected and silent, another stalled in the middle of a
// message: a third is answered, every time; the others are kept.  The
// stalled client's receive time-out is far longer than the whole exchange,
// so a server that waited for it would never answer the third within it.
TEST_F(ScriptServer, IdleAndStalledClientsDoNotDelayAnother)
{
    server.setReceiveTimeout(10 * 60 * 1000);
    LogCapture log;
    std::vector<std::string> answers;
    std::atomic<bool> done{false}, seen{false};
    std::thread peers([&] {
        RawPeer idle(port);
        RawPeer stalled(port);
        stalled.send(RawPeer::header("100") + "abc");  // the rest never comes
        RawPeer busy(port);
        for (int i = 0; i < 20; ++i) {
            busy.send(RawPeer::message("m" + std::to_string(i)));
            answers.push_back(busy.reply());
        }
        ::close(idle.fd);
        idle.fd = -1;
        done = true;
        // The other two stay connected until the server has seen the first go.
        const auto end = Clock::now() + std::chrono::minutes(2);
        while (!seen && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    serve([&] {
        if (done && server.clientCount() == 2) seen = true;
        return seen.load();
    });
    peers.join();
    ASSERT_EQ(answers.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(answers[size_t(i)], "RETVAL:m" + std::to_string(i) + "\n");
    EXPECT_TRUE(seen.load()) << "the answers waited for the other clients";
    EXPECT_EQ(handled, 20);
    // The idle client closed between messages: a plain disconnect, no reset.
    EXPECT_NE(log.text.str().find("client disconnected: 127.0.0.1:"), std::string::npos) << log.text.str();
    EXPECT_EQ(log.text.str().find("Client not talking anymore. Server reset.\n"), std::string::npos)
        << log.text.str();
    EXPECT_NE(log.text.str().find("client connected: 127.0.0.1:"), std::string::npos);
}

// A client that goes after its answer is a normal end; one that breaks off
// in the middle of a message is the server's reset, and the log tells the
// two apart.
TEST_F(ScriptServer, OnlyABrokenOffConnectionIsLoggedAsAReset)
{
    struct Case {
        const char* what;
        std::string last;  // sent after one answered message, before closing
        bool reset;
    };
    const Case cases[] = {
        {"closed after the answer", "", false},
        {"closed inside a header", RawPeer::header("12").substr(0, 7), true},
        {"closed inside a message", RawPeer::header("12") + "abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        std::string answer;
        std::atomic<bool> closed{false};
        std::thread peer([&] {
            RawPeer p(port);
            p.send(RawPeer::message("one"));
            answer = p.reply();
            if (!c.last.empty()) p.send(c.last);
            ::close(p.fd);
            p.fd = -1;
            closed = true;
        });
        serve([&] { return closed && handled > 0 && !server.isConnected() && server.clientCount() == 0; });
        peer.join();
        handled = 0;
        EXPECT_EQ(answer, "RETVAL:one\n");
        const std::string text = log.text.str();
        EXPECT_EQ(text.find("Client not talking anymore. Server reset.\n") != std::string::npos, c.reset) << text;
        EXPECT_EQ(text.find("client disconnected: 127.0.0.1:") != std::string::npos, !c.reset) << text;
    }
}

// The readiness descriptor lets an event loop sleep until there is work:
// readable for a waiting connection, arrived data and a closed client, and
// no longer readable once the server has taken what made it so.
TEST_F(ScriptServer, ActivityDescriptorIsReadableExactlyWhileThereIsWork)
{
    LogCapture log;
    const int fd = server.activityFd();
    ASSERT_GE(fd, 0);
    const auto readable = [fd] {
        int e = 0;
        return zrSockWait(fd, false, 0, e) == 1;
    };
    // Waits (bounded) until the descriptor shows what the peer did.
    const auto becomesReadable = [&] {
        int e = 0;
        return zrSockWait(fd, false, 3000000, e) == 1;
    };
    EXPECT_FALSE(readable());
    {
        RawPeer p(port);
        ASSERT_GE(p.fd, 0);
        EXPECT_TRUE(becomesReadable()) << "a waiting connection";
        EXPECT_EQ(server.getMessage(0, 0), nullptr);
        EXPECT_EQ(server.clientCount(), 1);
        EXPECT_FALSE(readable());
        p.send(RawPeer::header("6") + "ab");
        EXPECT_TRUE(becomesReadable()) << "arrived data";
        EXPECT_EQ(server.getMessage(0, 0), nullptr);
        EXPECT_TRUE(server.hasPartialMessage());
        EXPECT_FALSE(readable());
        p.send(std::string("cde") + std::string(1, '\0'));
        EXPECT_TRUE(becomesReadable());
        const char* m = server.getMessage(0, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m, "abcde");
        EXPECT_FALSE(server.hasPartialMessage());
        EXPECT_TRUE(server.sendMessage("RETVAL:\n"));
        EXPECT_FALSE(readable());
    }
    EXPECT_TRUE(becomesReadable()) << "a closed client";
    EXPECT_EQ(server.getMessage(0, 0), nullptr);
    EXPECT_EQ(server.clientCount(), 0);
    EXPECT_FALSE(readable());
    server.Close();
    EXPECT_EQ(server.activityFd(), -1);
}

TEST_F(ScriptServer, StalledPeerTimesOutAndTheServerStaysUsable)
{
    server.setReceiveTimeout(200);
    LogCapture log;
    std::string stalledGot, laterGot;
    bool released = false;
    long long stallMs = 0;
    std::thread peers([&] {
        RawPeer stalled(port);
        const auto t0 = Clock::now();
        stalled.send(RawPeer::header("10") + "abc");  // 7 payload bytes never come
        stalledGot = stalled.reply();
        stallMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        released = stalled.closedByServer();
        RawPeer later(port);
        later.send(RawPeer::message("next"));
        laterGot = later.reply();
    });
    serve([&] { return handled == 1; });
    peers.join();
    EXPECT_EQ(stalledGot.rfind("ERROR:", 0), 0u) << stalledGot;
    // It waited for the time-out, and the time-out ended the wait (the bound
    // above is a hang guard).
    EXPECT_GE(stallMs, 150);
    EXPECT_LT(stallMs, 60000);
    EXPECT_TRUE(released);
    EXPECT_EQ(laterGot, "RETVAL:next\n");
}

// Clients beyond the limit: a newcomer is told why it is refused, and
// clients that hold their places with begun messages that do not go on
// give way to it, so that slow clients never keep the others out until
// their time limit.
TEST_F(ScriptServer, ClientsBeyondTheLimitAreAnsweredAndStalledOnesGiveWay)
{
    server.setReceiveTimeout(10 * 60 * 1000);
    LogCapture log;
    std::string refusedGot, newcomerGot, stalledGot;
    bool refusedClosed = false;
    std::atomic<bool> done{false};
    auto waitFor = [](auto cond) {
        const auto end = Clock::now() + std::chrono::minutes(2);  // hang guard
        while (!cond() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    std::thread peers([&] {
        {
            // Idle clients between messages keep their places.
            std::vector<std::unique_ptr<RawPeer>> idle;
            for (int i = 0; i < Server::MaxClients; ++i) idle.emplace_back(new RawPeer(port));
            waitFor([&] { return server.clientCount() == Server::MaxClients; });
            RawPeer refused(port);
            refused.send(RawPeer::message("anything"));
            refusedGot = refused.reply();
            refusedClosed = refused.closedByServer();
        }
        waitFor([&] { return server.clientCount() == 0; });
        // Clients that sent 10 bytes of a header and nothing more.
        std::vector<std::unique_ptr<RawPeer>> slow;
        for (int i = 0; i < Server::MaxClients; ++i) {
            slow.emplace_back(new RawPeer(port));
            slow.back()->send(std::string(10, '1'));
        }
        waitFor([&] { return server.clientCount() == Server::MaxClients && server.hasPartialMessage(); });
        RawPeer newcomer(port);
        newcomer.send(RawPeer::message("next"));
        newcomerGot = newcomer.reply();
        for (auto& p : slow) {
            int flags = fcntl(p->fd, F_GETFL);
            fcntl(p->fd, F_SETFL, flags | O_NONBLOCK);
            char h[20];
            if (::recv(p->fd, h, sizeof h, MSG_PEEK) > 0) {
                fcntl(p->fd, F_SETFL, flags);
                stalledGot = p->reply();
                break;
            }
            fcntl(p->fd, F_SETFL, flags);
        }
        done = true;
    });
    serve([&] { return done.load(); });
    peers.join();
    EXPECT_EQ(refusedGot.rfind("ERROR:busy: too many clients", 0), 0u) << refusedGot;
    EXPECT_TRUE(refusedClosed);
    EXPECT_EQ(newcomerGot, "RETVAL:next\n");
    EXPECT_EQ(stalledGot, "ERROR:message incomplete while another client waited\n");
    EXPECT_EQ(handled, 1);
    EXPECT_NE(log.text.str().find("too many clients: connection 127.0.0.1:"), std::string::npos) << log.text.str();
}

// A process of another user may not command the server: its connection is
// closed unread.  (Needs the right to change user: run as root.)
TEST_F(ScriptServer, ConnectionFromAnotherUserIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    LogCapture log;
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFd[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        RawPeer p(port);
        p.send(RawPeer::message("app.subnodes[1].delete()"));
        // Closed unread: an orderly end, or a reset when the message had
        // already arrived.
        char byte;
        const ssize_t r = ::recv(p.fd, &byte, 1, 0);
        const char verdict = r == 0 || (r < 0 && errno == ECONNRESET) ? 'c' : 'o';
        (void)!::write(pipeFd[1], &verdict, 1);
        _exit(0);
    }
    ::close(pipeFd[1]);
    const auto end = Clock::now() + std::chrono::minutes(2);
    while (Clock::now() < end && log.text.str().find("unauthorised") == std::string::npos)
        if (server.getMessage(0, 2000)) ++handled;
    char verdict = '?';
    EXPECT_EQ(::read(pipeFd[0], &verdict, 1), 1);
    ::close(pipeFd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(verdict, 'c');
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(server.isConnected());
    EXPECT_NE(log.text.str().find("unauthorised connection attempted\n"), std::string::npos);

    // The same user is served as before.
    std::string got;
    std::thread peer([&] {
        RawPeer p(port);
        p.send(RawPeer::message("mine"));
        got = p.reply();
    });
    serve([&] { return handled == 1; });
    peer.join();
    EXPECT_EQ(got, "RETVAL:mine\n");
}

// The owner of a socket found in the kernel's tables, IPv4 and IPv6 (with
// mapped IPv4 addresses), as the lines of /proc/net/tcp and tcp6 read.
TEST(SocketLayer, PeerOwnerFromTheSocketTables)
{
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   2: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n"
        "   3: garbage\n";
    const std::string tcp6 =
        "  sl  local_address                         remote_address                        st ...\n"
        "   0: 0000000000000000FFFF00000100007F:D432 0000000000000000FFFF00000100007F:1F90 01 "
        "00000000:00000000 00:00000000 00000000  1001        0 4 1\n"
        "   1: 00000000000000000000000001000000:D433 00000000000000000000000001000000:1F90 01 "
        "00000000:00000000 00:00000000 00000000  1002        0 5 1\n";
    auto v4 = [](int port) {
        zrSockAddress a;
        a.family = 4;
        a.bytes[0] = 127;
        a.bytes[3] = 1;
        a.port = port;
        return a;
    };
    auto v6 = [](int port) {
        zrSockAddress a;
        a.family = 6;
        a.bytes[15] = 1;
        a.port = port;
        return a;
    };
    struct Row {
        const char* name;
        const std::string* table;
        zrSockAddress local, remote;
        bool found;
        unsigned uid;
    } rows[] = {
        {"client side of a v4 connection", &tcp, v4(0xD431), v4(0x1F90), true, 1000},
        {"server side", &tcp, v4(0x1F90), v4(0xD431), true, 0},
        {"no such connection", &tcp, v4(0xD439), v4(0x1F90), false, 0},
        {"mapped v4 in tcp6", &tcp6, v4(0xD432), v4(0x1F90), true, 1001},
        {"v6 loopback", &tcp6, v6(0xD433), v6(0x1F90), true, 1002},
        {"v6 address in the v4 table", &tcp, v6(0xD433), v6(0x1F90), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        unsigned uid = 12345;
        EXPECT_EQ(zrSockFindUidInTable(*row.table, row.local, row.remote, uid), row.found);
        if (row.found) {
            EXPECT_EQ(uid, row.uid);
        }
    }
}

TEST_F(ScriptServer, ClientExchangesMessagesAndReportsFailures)
{
    std::string reply;
    bool connectedBefore = true, connectedAfter = false;
    std::thread user([&] {
        Client c;
        connectedBefore = c.IsConnected();
        ASSERT_TRUE(c.Connect(port, "localhost"));
        connectedAfter = c.IsConnected();
        const char* r = c.sendMessage("ping");
        reply = r ? r : "(null)";
        c.CloseConnection();
    });
    serve([&] { return handled == 1; });
    user.join();
    EXPECT_FALSE(connectedBefore);
    EXPECT_TRUE(connectedAfter);
    EXPECT_EQ(reply, "RETVAL:ping\n");

    // Nobody listens on the port any more: refused, quickly, and no socket kept.
    server.Close();
    EXPECT_FALSE(server.isInitialised());
    EXPECT_EQ(server.localhost(), nullptr);
    Client c;
    c.setConnectTimeout(1000);
    std::stringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    EXPECT_FALSE(c.Connect(port, "127.0.0.1"));
    EXPECT_EQ(c.sendMessage("x"), nullptr);
    std::cerr.rdbuf(old);
    EXPECT_FALSE(c.IsConnected());
    EXPECT_NE(err.str().find("could not connect to server at 127.0.0.1:"), std::string::npos) << err.str();
    // Sending without a client is reported as a failure.
    EXPECT_FALSE(server.sendMessage("lost"));
}

TEST_F(ScriptServer, BusyPortFailsToBindAndStaysUninitialised)
{
    Server other;
    std::stringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    LogCapture log;
    EXPECT_FALSE(other.Init(port, 0x00FFFFFF));
    std::cerr.rdbuf(old);
    EXPECT_FALSE(other.isInitialised());
    EXPECT_NE(err.str().find(" error: Could not bind to port number " + std::to_string(port) + "\n"),
              std::string::npos);
    EXPECT_EQ(log.text.str(), "starting server on port " + std::to_string(port) + "...\n");
}

TEST_F(ScriptServer, PeerClosingMidReplyDoesNotKillTheProcess)
{
    // A big reply to a peer that has gone: the send fails (no SIGPIPE) and is
    // reported, and the client is dropped.
    std::thread peer([&] {
        RawPeer p(port);
        p.send(RawPeer::message("x"));
    });
    const char* m = nullptr;
    const auto end = Clock::now() + std::chrono::minutes(2);
    while (!m && Clock::now() < end) m = server.getMessage(0, 2000);
    peer.join();
    ASSERT_NE(m, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LogCapture log;
    const std::string big(8 * 1024 * 1024, 'z');
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) ok = server.sendMessage(big.c_str());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(server.isConnected());
    EXPECT_NE(log.text.str().find("sendMessage error!"), std::string::npos);
}

TEST(ScriptServerListening, LoopbackByDefaultAllInterfacesOnRequest)
{
    LogCapture log;
    Server s;
    ASSERT_TRUE(s.Init(0, 0x00FFFFFF));
    EXPECT_STREQ(s.localhost(), "");  // a specific (loopback) address
    s.setListenOnAllInterfaces(true);
    ASSERT_TRUE(s.Init(0, 0x00FFFFFF));
    std::string host;
    ASSERT_TRUE(zrSockHostName(host));
    EXPECT_EQ(std::string(s.localhost()), host);
    // Through loopback both ends of the connection share the address, so the
    // peer check passes.
    const int port = s.localport();
    std::string got;
    std::thread peer([&] {
        RawPeer p(port);
        p.send(RawPeer::message("wide"));
        got = p.reply();
    });
    const char* m = nullptr;
    const auto end = Clock::now() + std::chrono::minutes(2);
    while (!m && Clock::now() < end) m = s.getMessage(0, 2000);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(s.sendMessage("ok"));
    peer.join();
    EXPECT_EQ(got, "ok");
}

TEST(SocketLayer, Ipv6LoopbackListenConnectAndAddresses)
{
    int fd = -1, e = 0;
    if (zrSockListen("::1", 0, 5, fd, e) != ZRSOCK_OK) GTEST_SKIP() << "no IPv6 loopback here: " << zrSockErrorText(e);
    zrSockAddress local;
    ASSERT_TRUE(zrSockLocalAddress(fd, local, e));
    EXPECT_EQ(local.family, 6);
    EXPECT_TRUE(local.isLoopback());
    EXPECT_EQ(local.text(), "::1");
    std::string err;
    const int c = zrSockConnect("::1", local.port, 2000, err);
    ASSERT_GE(c, 0) << err;
    ASSERT_EQ(zrSockWait(fd, false, 2000000, e), 1);
    const int a = zrSockAccept(fd, e);
    ASSERT_GE(a, 0);
    zrSockAddress peer;
    ASSERT_TRUE(zrSockPeerAddress(a, peer, e));
    EXPECT_EQ(peer.family, 6);
    // Nothing to read yet: a bounded wait times out instead of blocking.
    EXPECT_EQ(zrSockWait(a, false, 20000, e), 0);
    zrSockClose(c, e);
    char b;
    ASSERT_EQ(zrSockWait(a, false, 2000000, e), 1);
    EXPECT_EQ(zrSockRecv(a, &b, 1, e), 0);  // peer closed
    zrSockClose(a, e);
    zrSockClose(fd, e);
    // A port nobody listens on is refused with the errno text.
    EXPECT_LT(zrSockConnect("::1", local.port, 500, err), 0);
    EXPECT_FALSE(err.empty());
}

}  // namespace

// The descriptor holder closes what it holds exactly once, wherever the
// descriptor ends up after moves, and not what it gave away.
TEST(SocketLayer, DescriptorHolderClosesOnceAfterMoves)
{
    auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    const int a = ::socket(AF_INET, SOCK_STREAM, 0);
    const int b = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    {
        zrSockFd first(a);
        zrSockFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), a);
        zrSockFd third(b);
        third = std::move(second);  // b is closed, a moves on
        EXPECT_FALSE(isOpen(b));
        EXPECT_TRUE(isOpen(a));
        EXPECT_EQ(third.get(), a);
    }
    EXPECT_FALSE(isOpen(a));
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(c, 0);
    {
        zrSockFd kept(c);
        EXPECT_EQ(kept.release(), c);
    }
    EXPECT_TRUE(isOpen(c));
    ::close(c);
}
