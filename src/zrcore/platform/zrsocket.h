// Thin POSIX socket calls behind the script server and client.
//
// Every socket made here is non-blocking and close-on-exec; waits go through
// poll with an explicit limit, and sends never raise SIGPIPE (a peer that
// went away gives an error result instead of ending the process).  Error
// texts come from errno.  Addresses are IPv4 or IPv6; numeric hosts and
// names are both accepted by zrSockConnect.
#ifndef ZRCORE_PLATFORM_ZRSOCKET_H
#define ZRCORE_PLATFORM_ZRSOCKET_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>
#include <string>

// An endpoint as read back from a socket.
struct zrSockAddress {
    int family = 0;             // 4 or 6; 0 when unknown
    unsigned char bytes[16]{};  // IPv4 in bytes[0..3] (dotted order), IPv6 in all 16
    int port = 0;
    // The IPv4 address an IPv6 peer carries as a mapped address
    // (::ffff:a.b.c.d) is reported as family 4.
    std::string text() const;  // dotted or colon form, without the port
    bool isLoopback() const;
    bool isAny() const;  // 0.0.0.0 or ::
};

// Owns one socket descriptor and closes it when it ends; moved, never
// copied, so that every path out of a function that made a socket closes it.
class zrSockFd {
public:
    zrSockFd() = default;
    explicit zrSockFd(int fd) : mFd(fd) {}
    zrSockFd(zrSockFd&& other) noexcept : mFd(other.release()) {}
    zrSockFd& operator=(zrSockFd&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    zrSockFd(const zrSockFd&) = delete;
    zrSockFd& operator=(const zrSockFd&) = delete;
    ~zrSockFd() { reset(); }

    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }
    // Gives the descriptor up without closing it.
    int release()
    {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }
    // Closes the present descriptor (if any) and holds fd.
    void reset(int fd = -1);

private:
    int mFd = -1;
};

// Results of zrSockListen.
enum {
    ZRSOCK_OK = 0,
    ZRSOCK_NOSOCKET = 1,  // socket() failed
    ZRSOCK_NOBIND = 2,    // bind() failed (port in use, not permitted, ...)
    ZRSOCK_NOLISTEN = 3   // listen() failed
};

// Opens a listening TCP socket on the numeric address host ("127.0.0.1",
// "0.0.0.0", "::1", "::") at port (0: the system picks one).  Returns one
// of the results above; fd is the socket on ZRSOCK_OK, else -1, and errnum
// the failing call's errno.
int zrSockListen(const char* host, int port, int backlog, int& fd, int& errnum);

// Accepts one waiting connection (non-blocking): the new socket, or -1 with
// errnum set (EAGAIN when none was waiting).
int zrSockAccept(int listenFd, int& errnum);

// Connects to host:port, trying every address the name resolves to, each
// with the remaining part of timeoutMs.  The connected socket, or -1 with a
// failure text in err ("Timeout", "Server not found" or the errno text).
// A connection still being set up is waited for in steps of 250 ms, at most
// timeoutMs / 250 of them; onEighthStep (when given) is called after every
// 8th step that found it not yet set up.
int zrSockConnect(const char* host, int port, int timeoutMs, std::string& err, void (*onEighthStep)() = nullptr);

// Waits at most timeoutMicros (negative: without limit) until fd can be read
// (forWrite false) or written.  1 ready (also when the peer closed or the
// socket failed: the next call tells which), 0 timed out, -1 the wait failed
// (errnum set).
int zrSockWait(int fd, bool forWrite, long long timeoutMicros, int& errnum);

// One non-blocking receive: bytes read, 0 when the peer closed, -1 on an
// error (errnum set; EAGAIN when nothing is there).
long zrSockRecv(int fd, void* buf, std::size_t n, int& errnum);
// One non-blocking send without SIGPIPE: bytes sent or -1 (errnum set).
long zrSockSend(int fd, const void* buf, std::size_t n, int& errnum);

// Closes the socket; false when close() failed (errnum set).
bool zrSockClose(int fd, int& errnum);
// Ends the sending direction (the peer reads the end of the stream after
// what was sent), so that a closing reply is not lost to a reset.
void zrSockShutdownWrite(int fd);

bool zrSockLocalAddress(int fd, zrSockAddress& a, int& errnum);
bool zrSockPeerAddress(int fd, zrSockAddress& a, int& errnum);

// One descriptor of a zrSockPoll call: fd (negative: left out), whether to
// wait for writing rather than reading, and on return whether it is ready
// (also when the peer closed or the socket failed).
struct zrSockPollItem {
    int fd = -1;
    bool forWrite = false;
    bool ready = false;
};
// Waits at most timeoutMicros (negative: without limit) until one of the
// descriptors is ready: the number ready, 0 on time out, -1 when the wait
// failed (errnum set).
int zrSockPoll(zrSockPollItem* items, std::size_t n, long long timeoutMicros, int& errnum);

// A readiness set: one descriptor that is readable whenever one of the
// sockets added to it is (a waiting connection, arrived data, a closed
// peer), so that an event loop can wait for all of them by watching one
// descriptor instead of polling them.  Level-triggered: it stays readable
// until what made it so has been read.  -1 when it cannot be created.
int zrSockWatchCreate(int& errnum);
bool zrSockWatchAdd(int watch, int fd, int& errnum);
// Removes fd (before fd is closed); a descriptor not in the set is ignored.
void zrSockWatchRemove(int watch, int fd);

// The owner (user id) of the socket at the other end of a connection made
// on this machine: found in the kernel's socket tables (/proc/net/tcp and
// tcp6) as the socket whose own address is this connection's peer and whose
// peer is this connection's own address.  False when no socket of this
// machine is that peer (the peer is remote, or gone).
bool zrSockPeerUid(int fd, unsigned& uid);
// The lookup in the text of one such table, for tests: local is the address
// of the socket sought, remote its peer.
bool zrSockFindUidInTable(const std::string& table, const zrSockAddress& local, const zrSockAddress& remote,
                          unsigned& uid);

// The machine's host name, at most 63 characters; false when unknown.
bool zrSockHostName(std::string& name);

// The text of an errno value.
std::string zrSockErrorText(int errnum);

ZRCORE_API_END
#endif
