// Plain blocking loopback sockets for the tests of the script server: a
// peer that can send exactly the bytes a test needs and read what comes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace looptest {

// A socket connected to the loopback port with a receive limit of a minute
// (and the same send limit, which bounds the connect too, when sendLimit): a
// hang guard that a loaded machine does not reach; -1 when the connection
// failed.
inline int ConnectLoopback(int port, bool sendLimit)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (sendLimit) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Reads n bytes, or fewer when the connection ends or the receive limit
// passes.
inline std::string ReadBytes(int fd, size_t n)
{
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// The 20-byte header the protocol puts before a message: the length as
// text, padded with zero bytes.
inline std::string Header(const std::string& len)
{
    std::string h = len;
    h.resize(20, '\0');
    return h;
}

// One framed message: the header and the text with its closing zero byte.
inline std::string Frame(const std::string& text)
{
    return Header(std::to_string(text.size() + 1)) + text + std::string(1, '\0');
}

}  // namespace looptest
