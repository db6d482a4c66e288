// The client's connect to a server that does not answer in time: it waits
// in steps of 250 ms up to its connect timeout, printing a dot to the error
// stream after every 8th step (2 s), then reports the timeout.  The server
// is a listening socket whose queue of waiting connections is full, so the
// kernel leaves the client's connection request unanswered.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>

#include "zrcore/project/zrserver.h"

namespace {

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

TEST(ClientConnect, WaitsInStepsPrintingADotPerEighthStepThenTimesOut)
{
    // A loopback listener with no room in its queue: one connection waits
    // in it, never accepted, and every further request goes unanswered.
    Fd listener, queued;
    listener.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener.fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener.fd, 0), 0);
    socklen_t l = sizeof a;
    ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&a), &l), 0);
    const int port = ntohs(a.sin_port);
    queued.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(queued.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    struct Row {
        int timeoutMs;
        size_t dots;  // one per 8 steps of 250 ms
    };
    for (const Row& r : {Row{1999, 0}, Row{4000, 2}}) {
        SCOPED_TRACE(r.timeoutMs);
        Client c;
        c.setConnectTimeout(r.timeoutMs);
        std::stringstream err;
        std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
        const bool connected = c.Connect(port, "127.0.0.1");
        std::cerr.rdbuf(old);
        EXPECT_FALSE(connected);
        EXPECT_FALSE(c.IsConnected());
        const std::string text = err.str();
        const size_t report = text.find("\nClient error Timeout: could not connect to server at 127.0.0.1:" +
                                        std::to_string(port) + "\n");
        ASSERT_NE(report, std::string::npos) << text;
        EXPECT_EQ(text.substr(0, report), std::string(r.dots, '.')) << text;
    }
}

}  // namespace
