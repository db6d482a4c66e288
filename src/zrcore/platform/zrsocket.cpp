#include "zrcore/platform/zrsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

bool setNonBlockingCloexec(int fd)
{
    int fl = ::fcntl(fd, F_GETFL, 0);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) return false;
    int fd_fl = ::fcntl(fd, F_GETFD, 0);
    return fd_fl >= 0 && ::fcntl(fd, F_SETFD, fd_fl | FD_CLOEXEC) >= 0;
}

void noDelay(int fd)
{
    // Commands and replies are small request/answer pairs: do not let the
    // stack hold a reply back waiting for more data.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void fromSockaddr(const sockaddr_storage& ss, zrSockAddress& a)
{
    a = zrSockAddress();
    if (ss.ss_family == AF_INET) {
        const sockaddr_in& s = reinterpret_cast<const sockaddr_in&>(ss);
        a.family = 4;
        std::memcpy(a.bytes, &s.sin_addr, 4);
        a.port = ntohs(s.sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const sockaddr_in6& s = reinterpret_cast<const sockaddr_in6&>(ss);
        a.port = ntohs(s.sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&s.sin6_addr)) {
            a.family = 4;
            std::memcpy(a.bytes, s.sin6_addr.s6_addr + 12, 4);
        } else {
            a.family = 6;
            std::memcpy(a.bytes, s.sin6_addr.s6_addr, 16);
        }
    }
}

long long nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string zrSockAddress::text() const
{
    char buf[INET6_ADDRSTRLEN] = "";
    if (family == 4)
        ::inet_ntop(AF_INET, bytes, buf, sizeof buf);
    else if (family == 6)
        ::inet_ntop(AF_INET6, bytes, buf, sizeof buf);
    return buf;
}

bool zrSockAddress::isLoopback() const
{
    if (family == 4) return bytes[0] == 127;
    if (family == 6) {
        for (int i = 0; i < 15; ++i)
            if (bytes[i]) return false;
        return bytes[15] == 1;
    }
    return false;
}

bool zrSockAddress::isAny() const
{
    const int n = family == 4 ? 4 : (family == 6 ? 16 : 0);
    if (!n) return false;
    for (int i = 0; i < n; ++i)
        if (bytes[i]) return false;
    return true;
}

int zrSockListen(const char* host, int port, int backlog, int& fd, int& errnum)
{
    fd = -1;
    errnum = 0;
    sockaddr_storage ss{};
    socklen_t len = 0;
    int family = AF_INET;
    sockaddr_in6 s6{};
    sockaddr_in s4{};
    if (host && std::strchr(host, ':')) {
        family = AF_INET6;
        s6.sin6_family = AF_INET6;
        s6.sin6_port = htons(static_cast<uint16_t>(port));
        if (::inet_pton(AF_INET6, host, &s6.sin6_addr) != 1) {
            errnum = EINVAL;
            return ZRSOCK_NOBIND;
        }
        std::memcpy(&ss, &s6, sizeof s6);
        len = sizeof s6;
    } else {
        s4.sin_family = AF_INET;
        s4.sin_port = htons(static_cast<uint16_t>(port));
        if (::inet_pton(AF_INET, host && *host ? host : "0.0.0.0", &s4.sin_addr) != 1) {
            errnum = EINVAL;
            return ZRSOCK_NOBIND;
        }
        std::memcpy(&ss, &s4, sizeof s4);
        len = sizeof s4;
    }
    if (port < 0 || port > 65535) {
        errnum = EINVAL;
        return ZRSOCK_NOBIND;
    }
    zrSockFd s(::socket(family, SOCK_STREAM, 0));
    if (!s.valid()) {
        errnum = errno;
        return ZRSOCK_NOSOCKET;
    }
    if (!setNonBlockingCloexec(s.get())) {
        errnum = errno;
        return ZRSOCK_NOSOCKET;
    }
    // A restarted server must get its port back at once, not after the old
    // connections' TIME_WAIT; this does not allow two listeners on one port.
    int one = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&ss), len) < 0) {
        errnum = errno;
        return ZRSOCK_NOBIND;
    }
    if (::listen(s.get(), backlog) < 0) {
        errnum = errno;
        return ZRSOCK_NOLISTEN;
    }
    fd = s.release();
    return ZRSOCK_OK;
}

int zrSockAccept(int listenFd, int& errnum)
{
    errnum = 0;
    int accepted;
    do {
        accepted = ::accept(listenFd, nullptr, nullptr);
    } while (accepted < 0 && errno == EINTR);
    zrSockFd s(accepted);
    if (!s.valid()) {
        errnum = errno;
        return -1;
    }
    if (!setNonBlockingCloexec(s.get())) {
        errnum = errno;
        return -1;
    }
    noDelay(s.get());
    return s.release();
}

int zrSockConnect(const char* host, int port, int timeoutMs, std::string& err, void (*onEighthStep)())
{
    err.clear();
    if (!host || port <= 0 || port > 65535) {
        err = "Address not available";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    if (::getaddrinfo(host, service, &hints, &list) != 0 || !list) {
        err = "Server not found";
        return -1;
    }
    // Counted in steps, not read off the clock: the steps the timeout
    // allows, shared by the addresses the name resolves to.
    constexpr long long kStepMicros = 250000;
    const int steps = timeoutMs < 0 ? 0 : timeoutMs / 250;
    int waited = 0;
    int result = -1;
    for (addrinfo* ai = list; ai && result < 0; ai = ai->ai_next) {
        zrSockFd s(::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol));
        if (!s.valid()) {
            err = zrSockErrorText(errno);
            continue;
        }
        if (!setNonBlockingCloexec(s.get())) {
            err = zrSockErrorText(errno);
            continue;
        }
        int rc;
        do {
            rc = ::connect(s.get(), ai->ai_addr, ai->ai_addrlen);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) {
            result = s.release();
            break;
        }
        if (errno != EINPROGRESS) {
            err = zrSockErrorText(errno);
            continue;
        }
        // Still being set up: wait for writability, then read the outcome.
        int werr = 0;
        int w = zrSockWait(s.get(), true, 0, werr);
        while (w == 0 && waited < steps) {
            w = zrSockWait(s.get(), true, kStepMicros, werr);
            if (w != 0) break;
            ++waited;
            if (waited % 8 == 0 && onEighthStep) onEighthStep();
        }
        if (w == 1) {
            int soerr = 0;
            socklen_t l = sizeof soerr;
            if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &soerr, &l) == 0 && soerr == 0) {
                result = s.release();
                break;
            }
            err = zrSockErrorText(soerr ? soerr : errno);
        } else if (w == 0) {
            err = "Timeout";
        } else {
            err = zrSockErrorText(werr);
        }
    }
    ::freeaddrinfo(list);
    if (result >= 0) {
        noDelay(result);
        err.clear();
    }
    return result;
}

int zrSockWait(int fd, bool forWrite, long long timeoutMicros, int& errnum)
{
    errnum = 0;
    if (fd < 0) {
        errnum = EBADF;
        return -1;
    }
    pollfd p{};
    p.fd = fd;
    p.events = forWrite ? POLLOUT : POLLIN;
    const long long deadline = timeoutMicros < 0 ? -1 : nowMicros() + timeoutMicros;
    for (;;) {
        timespec ts{};
        timespec* tsp = nullptr;
        if (deadline >= 0) {
            long long left = deadline - nowMicros();
            if (left < 0) left = 0;
            ts.tv_sec = static_cast<time_t>(left / 1000000);
            ts.tv_nsec = static_cast<long>((left % 1000000) * 1000);
            tsp = &ts;
        }
        p.revents = 0;
        int rc = ::ppoll(&p, 1, tsp, nullptr);
        if (rc > 0) {
            if (p.revents & POLLNVAL) {
                errnum = EBADF;
                return -1;
            }
            return 1;
        }
        if (rc == 0) return 0;
        if (errno != EINTR) {
            errnum = errno;
            return -1;
        }
    }
}

long zrSockRecv(int fd, void* buf, std::size_t n, int& errnum)
{
    errnum = 0;
    ssize_t r;
    do {
        r = ::recv(fd, buf, n, MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) errnum = errno;
    return static_cast<long>(r);
}

void zrSockShutdownWrite(int fd)
{
    if (fd >= 0) ::shutdown(fd, SHUT_WR);
}

long zrSockSend(int fd, const void* buf, std::size_t n, int& errnum)
{
    errnum = 0;
    ssize_t r;
    do {
        r = ::send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) errnum = errno;
    return static_cast<long>(r);
}

bool zrSockClose(int fd, int& errnum)
{
    errnum = 0;
    if (fd < 0) return true;
    // close() is not retried on EINTR: on Linux the descriptor is gone anyway.
    if (::close(fd) < 0) {
        errnum = errno;
        return false;
    }
    return true;
}

void zrSockFd::reset(int fd)
{
    if (mFd >= 0 && mFd != fd) ::close(mFd);  // not retried on EINTR: on Linux the descriptor is gone anyway
    mFd = fd;
}

int zrSockPoll(zrSockPollItem* items, std::size_t n, long long timeoutMicros, int& errnum)
{
    errnum = 0;
    std::vector<pollfd> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[i].fd = items[i].fd;
        p[i].events = items[i].forWrite ? POLLOUT : POLLIN;
        items[i].ready = false;
    }
    const long long deadline = timeoutMicros < 0 ? -1 : nowMicros() + timeoutMicros;
    for (;;) {
        timespec ts{};
        timespec* tsp = nullptr;
        if (deadline >= 0) {
            long long left = deadline - nowMicros();
            if (left < 0) left = 0;
            ts.tv_sec = static_cast<time_t>(left / 1000000);
            ts.tv_nsec = static_cast<long>((left % 1000000) * 1000);
            tsp = &ts;
        }
        const int rc = ::ppoll(p.data(), static_cast<nfds_t>(n), tsp, nullptr);
        if (rc >= 0) {
            for (std::size_t i = 0; i < n; ++i) items[i].ready = p[i].fd >= 0 && p[i].revents != 0;
            return rc;
        }
        if (errno != EINTR) {
            errnum = errno;
            return -1;
        }
    }
}

namespace {

// An address of a socket table: the hexadecimal words the kernel prints
// (each 32-bit word of the address as a number of this machine), ":", the
// port in hexadecimal.
bool parseTableAddress(const std::string& text, zrSockAddress& a)
{
    a = zrSockAddress();
    const size_t colon = text.find(':');
    if (colon == std::string::npos || (colon != 8 && colon != 32)) return false;
    unsigned char bytes[16];
    for (size_t w = 0; w < colon / 8; ++w) {
        char* end = nullptr;
        const std::string word = text.substr(w * 8, 8);
        const unsigned long v = std::strtoul(word.c_str(), &end, 16);
        if (!end || *end) return false;
        const uint32_t u = static_cast<uint32_t>(v);
        std::memcpy(bytes + 4 * w, &u, 4);
    }
    char* end = nullptr;
    const unsigned long port = std::strtoul(text.c_str() + colon + 1, &end, 16);
    if (!end || *end || port > 65535) return false;
    a.port = static_cast<int>(port);
    if (colon == 8) {
        a.family = 4;
        std::memcpy(a.bytes, bytes, 4);
        return true;
    }
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(bytes, mapped, 12) == 0) {
        a.family = 4;
        std::memcpy(a.bytes, bytes + 12, 4);
    } else {
        a.family = 6;
        std::memcpy(a.bytes, bytes, 16);
    }
    return true;
}

bool sameEndpoint(const zrSockAddress& x, const zrSockAddress& y)
{
    return x.family == y.family && x.port == y.port && std::memcmp(x.bytes, y.bytes, x.family == 4 ? 4 : 16) == 0;
}

// The text of a kernel table, at most limit bytes (a machine with more
// sockets than that is not served: the lookup then fails).
std::string readTable(const char* path, size_t limit)
{
    std::string text;
    FILE* f = std::fopen(path, "r");
    if (!f) return text;
    char buf[65536];
    size_t k;
    while (text.size() < limit && (k = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
    std::fclose(f);
    return text;
}

}  // namespace

bool zrSockFindUidInTable(const std::string& table, const zrSockAddress& local, const zrSockAddress& remote,
                          unsigned& uid)
{
    size_t at = table.find('\n');  // the first line names the columns
    while (at != std::string::npos && at + 1 < table.size()) {
        const size_t next = table.find('\n', at + 1);
        const std::string line = table.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at = next;
        // sl local remote st tx:rx tr:when retrnsmt uid ...
        char sl[32], loc[64], rem[64], st[8], q[40], tr[40], re[16];
        unsigned owner = 0;
        if (std::sscanf(line.c_str(), "%31s %63s %63s %7s %39s %39s %15s %u", sl, loc, rem, st, q, tr, re, &owner) != 8)
            continue;
        zrSockAddress l, r;
        if (!parseTableAddress(loc, l) || !parseTableAddress(rem, r)) continue;
        if (sameEndpoint(l, local) && sameEndpoint(r, remote)) {
            uid = owner;
            return true;
        }
    }
    return false;
}

bool zrSockPeerUid(int fd, unsigned& uid)
{
    zrSockAddress own, peer;
    int e = 0;
    if (!zrSockLocalAddress(fd, own, e) || !zrSockPeerAddress(fd, peer, e)) return false;
    const size_t limit = 64u << 20;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (zrSockFindUidInTable(readTable(table, limit), peer, own, uid)) return true;
    return false;
}

bool zrSockLocalAddress(int fd, zrSockAddress& a, int& errnum)
{
    errnum = 0;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) {
        errnum = errno;
        a = zrSockAddress();
        return false;
    }
    fromSockaddr(ss, a);
    return true;
}

bool zrSockPeerAddress(int fd, zrSockAddress& a, int& errnum)
{
    errnum = 0;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) {
        errnum = errno;
        a = zrSockAddress();
        return false;
    }
    fromSockaddr(ss, a);
    return true;
}

bool zrSockHostName(std::string& name)
{
    char buf[64] = "";
    if (::gethostname(buf, sizeof buf - 1) < 0) {
        name.clear();
        return false;
    }
    buf[63] = '\0';
    name = buf;
    return true;
}

std::string zrSockErrorText(int errnum)
{
    char buf[256] = "";
#if (_POSIX_C_SOURCE >= 200112L) && !_GNU_SOURCE
    strerror_r(errnum, buf, sizeof buf);
    return buf;
#else
    return ::strerror_r(errnum, buf, sizeof buf);
#endif
}

int zrSockWatchCreate(int& errnum)
{
    errnum = 0;
    const int fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0) errnum = errno;
    return fd;
}

bool zrSockWatchAdd(int watch, int fd, int& errnum)
{
    errnum = 0;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    if (::epoll_ctl(watch, EPOLL_CTL_ADD, fd, &ev) == 0) return true;
    errnum = errno;
    return false;
}

void zrSockWatchRemove(int watch, int fd)
{
    if (watch < 0 || fd < 0) return;
    epoll_event ev{};
    ::epoll_ctl(watch, EPOLL_CTL_DEL, fd, &ev);
}
