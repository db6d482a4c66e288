// The script server and client on loopback: framing on the wire, headers
// split across sends, refused lengths, stalled peers, queued clients.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "zrcore/platform/zrsocket.h"
#include "zrcore/project/zrserver.h"

namespace {

using Clock = std::chrono::steady_clock;

// A protocol peer written with plain blocking sockets, so that it can send
// exactly the bytes a test needs.
struct RawPeer {
    int fd = -1;
    explicit RawPeer(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawPeer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void send(const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    static std::string header(const std::string& len)
    {
        std::string h = len;
        h.resize(20, '\0');
        return h;
    }
    static std::string message(const std::string& text)
    {
        return header(std::to_string(text.size() + 1)) + text + std::string(1, '\0');
    }
    // Reads n bytes, or fewer when the connection ends or 3 s pass.
    std::string read(size_t n)
    {
        std::string out;
        char buf[4096];
        while (out.size() < n) {
            const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0)
                break;
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }
    // One framed reply's text, "" when none came.
    std::string reply()
    {
        const std::string h = read(20);
        if (h.size() < 20)
            return "";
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
    // time runs out; counts the messages run.
    template <class Done>
    void serve(Done done, int ms = 4000)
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
    const auto end = Clock::now() + std::chrono::seconds(4);
    while (!got && Clock::now() < end)
        got = server.getData(size, 0, 2000);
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
    const Case cases[] = {{"-5", true}, {"0", true}, {"xyz", true}, {"2147483647", false},
                          {"67108865", false}};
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
        serve([&] { return !server.isConnected() && handled > 0; }, 3000);
        peer.join();
        serve([&] { return !server.isConnected(); }, 500);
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

TEST_F(ScriptServer, QueuedClientIsServedAfterTheFirstCloses)
{
    LogCapture log;
    std::string a, b;
    std::thread peers([&] {
        RawPeer first(port);
        RawPeer second(port);  // waits in the listen queue
        second.send(RawPeer::message("from b"));
        first.send(RawPeer::message("from a"));
        a = first.reply();
        ::close(first.fd);
        first.fd = -1;
        b = second.reply();
    });
    serve([&] { return handled == 2; });
    peers.join();
    EXPECT_EQ(a, "RETVAL:from a\n");
    EXPECT_EQ(b, "RETVAL:from b\n");
    EXPECT_NE(log.text.str().find("Client not talking anymore. Server reset.\n"), std::string::npos);
    EXPECT_NE(log.text.str().find("client connected: 127.0.0.1:"), std::string::npos);
}

TEST_F(ScriptServer, StalledPeerTimesOutAndTheServerStaysUsable)
{
    server.setReceiveTimeout(200);
    LogCapture log;
    std::string stalledGot, laterGot;
    bool released = false;
    std::thread peers([&] {
        RawPeer stalled(port);
        stalled.send(RawPeer::header("10") + "abc");  // 7 payload bytes never come
        stalledGot = stalled.reply();
        released = stalled.closedByServer();
        RawPeer later(port);
        later.send(RawPeer::message("next"));
        laterGot = later.reply();
    });
    const auto t0 = Clock::now();
    const char* m = nullptr;
    while (!m && Clock::now() - t0 < std::chrono::seconds(3) && handled == 0) {
        m = server.getMessage(0, 2000);
        if (!server.isConnected() && Clock::now() - t0 > std::chrono::milliseconds(100))
            break;
    }
    EXPECT_EQ(m, nullptr);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    serve([&] { return handled == 1; });
    peers.join();
    EXPECT_EQ(stalledGot.rfind("ERROR:", 0), 0u) << stalledGot;
    EXPECT_TRUE(released);
    EXPECT_EQ(laterGot, "RETVAL:next\n");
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
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (!m && Clock::now() < end)
        m = server.getMessage(0, 2000);
    peer.join();
    ASSERT_NE(m, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LogCapture log;
    const std::string big(8 * 1024 * 1024, 'z');
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
        ok = server.sendMessage(big.c_str());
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
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (!m && Clock::now() < end)
        m = s.getMessage(0, 2000);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(s.sendMessage("ok"));
    peer.join();
    EXPECT_EQ(got, "ok");
}

TEST(SocketLayer, Ipv6LoopbackListenConnectAndAddresses)
{
    int fd = -1, e = 0;
    if (zrSockListen("::1", 0, 5, fd, e) != ZRSOCK_OK)
        GTEST_SKIP() << "no IPv6 loopback here: " << zrSockErrorText(e);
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

} // namespace
