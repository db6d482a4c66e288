#include "zrcore/project/zrserver.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/platform/zrsocket.h"

#include <unistd.h>

namespace {

const int kHeader = 20;

void logOut(const std::string& text)
{
    std::cout << text;
    std::cout.flush();
}

void errOut(const std::string& text)
{
    std::cerr << text;
    std::cerr.flush();
}

long long nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Results of receiveMessage.
enum {
    RECV_OK = 0,
    RECV_CLOSED = 1,  // peer closed or the receive failed
    RECV_BADLEN = 2,  // refused length, no payload can follow: stream in sync
    RECV_LOST = 3     // time limit or refused length with possible payload: stream lost
};

// Waits until fd is readable: at most limitMicros (negative: without limit),
// polling in steps of the callback's interval and calling it between polls.
// 1 readable, 0 timed out.
int waitReadable(int fd, long long limitMicros, const WaitCallback* cb)
{
    const long long deadline = limitMicros < 0 ? -1 : nowMicros() + limitMicros;
    const long long step = 1000LL * ((cb && cb->interval > 0) ? cb->interval : 1);
    for (;;) {
        long long slice = step;
        if (deadline >= 0) {
            const long long left = deadline - nowMicros();
            if (left <= 0)
                slice = 0;
            else if (left < slice)
                slice = left;
        }
        int e = 0;
        const int r = zrSockWait(fd, false, slice, e);
        if (r == 1) return 1;
        if (r < 0) {
            errOut("socket error: is_readready failed\n");
            // Do not spin on a broken descriptor: the time limit still ends it.
            std::this_thread::sleep_for(std::chrono::microseconds(slice > 0 ? slice : 1000));
        }
        if (deadline >= 0 && nowMicros() >= deadline) return 0;
        if (cb && cb->fn) cb->fn(cb->data);
    }
}

// Reads exactly n bytes into buf by the deadline.  RECV_OK, RECV_CLOSED or
// RECV_LOST (time limit).
int readExactly(int fd, char* buf, size_t n, long long deadline, const WaitCallback* cb)
{
    size_t got = 0;
    while (got < n) {
        const long long left = deadline - nowMicros();
        if (left <= 0 || !waitReadable(fd, left, cb)) return RECV_LOST;
        int e = 0;
        const long r = zrSockRecv(fd, buf + got, n - got, e);
        if (r == 0) return RECV_CLOSED;
        if (r < 0) {
            if (e == EAGAIN || e == EWOULDBLOCK) continue;
            return RECV_CLOSED;
        }
        got += static_cast<size_t>(r);
    }
    return RECV_OK;
}

// The header as it was sent, for messages: its trailing NULs left out,
// other bytes that do not print as \0 or \xNN.
std::string shownHeader(const char* header)
{
    int end = kHeader;
    while (end > 0 && header[end - 1] == '\0') --end;
    std::string out;
    for (int k = 0; k < end; ++k) {
        const unsigned char c = static_cast<unsigned char>(header[k]);
        if (c == 0) {
            out += "\\0";
        } else if (c < 32 || c > 126 || c == '"' || c == '\\') {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The length a header gives: the whole header is decimal digits followed
// by NULs only ("16abc", "16 16", "16e0", "16\0\0\099" are no length, and
// "99999999999999999999" is that many, not the largest number there is).
// RECV_OK with n set; RECV_BADLEN for a length of 0 or a header that is
// no length (taken as announcing no payload, as a length of 0 does: the
// stream stays in step); RECV_LOST for a length above the limit, whose
// payload follows; why quotes the header as sent.
int headerLength(const char* header, long long& n, std::string& why)
{
    n = 0;
    int k = 0;
    bool over = false;
    while (k < kHeader && header[k] >= '0' && header[k] <= '9') {
        if (n > (Server::MaxMessageSize + 9LL) / 10) over = true;
        if (!over) n = 10 * n + (header[k] - '0');
        ++k;
    }
    int rest = k;
    while (rest < kHeader && header[rest] == '\0') ++rest;
    const std::string shown = shownHeader(header);
    if (rest == kHeader && n == 0) {
        why = "message length 0 refused";
        return RECV_BADLEN;
    }
    if (k == 0 || rest < kHeader) {
        why = "message length header \"" + shown + "\" refused: not decimal digits followed by NULs";
        return RECV_BADLEN;
    }
    if (over || n > Server::MaxMessageSize) {
        why = "message length " + shown + " above the limit of " + std::to_string(Server::MaxMessageSize) + " bytes";
        return RECV_LOST;
    }
    return RECV_OK;
}

// Receives one message into buf (grown to n + 1 and NUL-terminated).  The
// start of the message is awaited at most firstWaitMicros (negative: as
// long as the connection lives); from then on the whole message must arrive
// within restMs.  On RECV_BADLEN and RECV_LOST, n holds the refused length
// and why the reason.
int receiveMessage(int fd, char*& buf, unsigned& cap, unsigned& size, const WaitCallback* cb, long long firstWaitMicros,
                   int restMs, long long& n, std::string& why)
{
    n = 0;
    if (fd < 0) return RECV_CLOSED;
    if (!waitReadable(fd, firstWaitMicros, cb)) {
        why = "no answer in time";
        return RECV_LOST;
    }
    const long long deadline = nowMicros() + 1000LL * restMs;
    char header[kHeader];
    int r = readExactly(fd, header, kHeader, deadline, cb);
    if (r == RECV_CLOSED) return RECV_CLOSED;
    if (r != RECV_OK) {
        why = "message header incomplete after " + std::to_string(restMs) + " ms";
        return RECV_LOST;
    }
    r = headerLength(header, n, why);
    if (r != RECV_OK) return r;
    const unsigned need = static_cast<unsigned>(n) + 1;
    if (cap < need) {
        char* nb = static_cast<char*>(std::malloc(need));
        if (!nb) {
            why = "no memory for a message of " + std::to_string(n) + " bytes";
            return RECV_LOST;
        }
        std::free(buf);
        buf = nb;
        cap = need;
    }
    r = readExactly(fd, buf, static_cast<size_t>(n), deadline, cb);
    if (r == RECV_CLOSED) return RECV_CLOSED;
    if (r != RECV_OK) {
        why = "message of " + std::to_string(n) + " bytes incomplete after " + std::to_string(restMs) + " ms";
        return RECV_LOST;
    }
    buf[n] = '\0';
    size = static_cast<unsigned>(n);
    return RECV_OK;
}

// Sends header and payload, waiting at most timeoutMs for the socket to
// take them.  False (after printing why) when they did not all go out.
bool sendFramed(int fd, std::vector<char>& sendBuf, const void* payload, unsigned n, int timeoutMs)
{
    if (fd < 0) return false;
    if (static_cast<long long>(n) > 0x7fffffffLL - kHeader) {
        logOut("sendMessage error! message too long\n");
        return false;
    }
    const size_t total = static_cast<size_t>(n) + kHeader;
    if (sendBuf.size() < total) sendBuf.resize(total);
    std::memset(sendBuf.data(), 0, kHeader);
    std::snprintf(sendBuf.data(), kHeader, "%d", static_cast<int>(n));
    if (n) std::memcpy(sendBuf.data() + kHeader, payload, n);
    const long long deadline = nowMicros() + 1000LL * timeoutMs;
    size_t sent = 0;
    while (sent < total) {
        int e = 0;
        const long r = zrSockSend(fd, sendBuf.data() + sent, total - sent, e);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && (e == EAGAIN || e == EWOULDBLOCK)) {
            const long long left = deadline - nowMicros();
            int we = 0;
            if (left > 0 && zrSockWait(fd, true, left, we) == 1) continue;
            logOut("socket error: send failed: timed out\n");
            break;
        }
        logOut("socket error: send failed: " + zrSockErrorText(e) + "\n");
        break;
    }
    if (sent < total) {
        logOut("sendMessage error!\n");
        return false;
    }
    return true;
}

std::vector<char>& serverSendBuffer()
{
    static std::vector<char> b;
    return b;
}

std::vector<char>& clientSendBuffer()
{
    static std::vector<char> b;
    return b;
}

void setCallback(WaitCallback*& w, zrWaitCallbackFn fn, int interval, void* data)
{
    if (!w) w = new WaitCallback;
    w->fn = fn;
    w->interval = interval;
    w->data = data;
}

// Sets the calling thread's error record aside while the server works on
// its connections: the application routes the error stream into that
// record, and a connection's failure must not become part of the reply to
// whatever command runs next.  What was reported meanwhile goes to the log.
class ConnectionErrorScope {
public:
    ConnectionErrorScope() : mPrev(zrBindErrorRecord(&mOwn)) {}
    ~ConnectionErrorScope()
    {
        zrBindErrorRecord(mPrev);
        if (mOwn) {
            std::string text = mOwn.chars();
            if (text.empty() || text.back() != '\n') text += '\n';
            logOut(text);
        }
    }
    ConnectionErrorScope(const ConnectionErrorScope&) = delete;
    ConnectionErrorScope& operator=(const ConnectionErrorScope&) = delete;

private:
    Error mOwn;
    Error* mPrev;
};

void closeSock(int& fd)
{
    if (fd < 0) return;
    int e = 0;
    if (!zrSockClose(fd, e)) errOut("Close failed with error " + std::to_string(e) + "\n");
    fd = -1;
}

}  // namespace

// ---------------------------------------------------------------- Server

// One connected client and the part of its next message that has arrived.
struct Server::Conn {
    zrSockFd fd;
    std::string peer;  // address text for the log
    char header[kHeader];
    unsigned headerGot = 0;
    long long length = -1;  // payload length once the header is complete
    std::vector<char> payload;
    size_t payloadGot = 0;
    long long startedMicros = 0;  // when the message began; 0 between messages
    long long lastMicros = 0;     // when the last bytes of it came
};

Server::Server() = default;

Server::~Server()
{
    Close();
    delete mWait;
}

void Server::Close()
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    mClients.clear();
    mCurrent = nullptr;
    mNext = 0;
    closeSock(mWatch);
    closeSock(mListen);
    std::free(mBuf);
    mBuf = nullptr;
    mCap = 0;
}

bool Server::Init(int port, long mask)
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    mMask = (mMask & 0x00FFFFFFu) | (static_cast<uint32_t>(mask) & 0xFF000000u);
    logOut("starting server on port " + std::to_string(port) + "...");
    Close();
    int fd = -1, e = 0;
    const int r = zrSockListen(mListenAll ? "0.0.0.0" : "127.0.0.1", port, 5, fd, e);
    if (r == ZRSOCK_NOSOCKET) {
        logOut("\n");
        errOut("socket error: unable to start server: " + zrSockErrorText(e) + "\n");
        return false;
    }
    if (r == ZRSOCK_NOBIND) {
        logOut("\n");
        errOut(" error: Could not bind to port number " + std::to_string(port) + "\n" +
               "This could be because this port number is being used,\n"
               "In which case please stop application using this port.\n"
               "Then wait a bit to give time to OS to clean up.\n\n");
        return false;
    }
    if (r == ZRSOCK_NOLISTEN) {
        logOut("\n");
        errOut("socket error: unable to listen: " + zrSockErrorText(e) + "\n");
        return false;
    }
    mListen = fd;
    // Without the readiness set the server still works; only an event loop
    // that waits for it must then poll on a timer.
    mWatch = zrSockWatchCreate(e);
    if (mWatch >= 0 && !zrSockWatchAdd(mWatch, mListen, e)) closeSock(mWatch);
    const char* host = localhost();
    logOut(std::string(host ? host : "") + ":" + std::to_string(localport()) + " done!\n");
    return true;
}

const char* Server::localhost()
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    static std::string name;
    if (!isInitialised()) return nullptr;
    name.clear();
    zrSockAddress a;
    int e = 0;
    if (!zrSockLocalAddress(mListen, a, e)) {
        errOut("socket error: Unable to get local addr. info\n");
        return name.c_str();
    }
    if (a.isAny() && !zrSockHostName(name)) {
        errOut("socket error: gethostname failed\n");
        name.clear();
    }
    return name.c_str();
}

int Server::localport()
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!isInitialised()) return 0;
    zrSockAddress a;
    int e = 0;
    if (!zrSockLocalAddress(mListen, a, e)) {
        errOut("socket error: Unable to get local addr. info\n");
        return 0;
    }
    return a.port;
}

void Server::setWaitCallback(zrWaitCallbackFn fn, int interval, void* data)
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    setCallback(mWait, fn, interval, data);
}

bool Server::isInitialised() const
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    return mListen >= 0;
}

bool Server::isConnected() const
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    return !mClients.empty();
}

int Server::clientCount() const
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    return int(mClients.size());
}

int Server::activityFd() const
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    return mWatch;
}

bool Server::Authorised(int fd, std::string& peerText)
{
    zrSockAddress peer, local;
    int e1 = 0, e2 = 0;
    const bool okPeer = zrSockPeerAddress(fd, peer, e1);
    const bool okLocal = zrSockLocalAddress(fd, local, e2);
    if (!okPeer || !okLocal) {
        errOut("socket error: getsockname\n");
        return false;
    }
    peerText = local.text() + ":" + std::to_string(local.port) + " -> " + peer.text() + ":" + std::to_string(peer.port);
    // A process of this machine: only one of our own user may command us
    // (scripts run programs as the user).  Through loopback the peer must be
    // found; a peer elsewhere is judged by its address.
    unsigned uid = 0;
    if (zrSockPeerUid(fd, uid)) return uid == static_cast<unsigned>(geteuid());
    if (peer.isLoopback()) return false;
    bool match = peer.family == local.family;
    if (match && peer.family == 4) {
        // Octet k (dotted order) is covered by mask byte k-1 counted from
        // the lowest byte: the top byte covers the fourth octet.
        for (int k = 3; k >= 0 && match; --k) {
            const unsigned m = (mMask >> (8 * k)) & 0xFFu;
            if ((peer.bytes[k] & m) != (local.bytes[k] & m)) match = false;
        }
    } else if (match) {
        match = std::memcmp(peer.bytes, local.bytes, 16) == 0;
    }
    return match;
}

void Server::AcceptWaiting()
{
    // Every waiting connection, but no more than the backlog can hold in one
    // go: a flood of connections cannot keep the poll in here.
    for (int k = 0; k < 2 * MaxClients; ++k) {
        int e = 0;
        zrSockFd c(zrSockAccept(mListen, e));
        if (!c.valid()) {
            if (e != EAGAIN && e != EWOULDBLOCK) errOut("socket error: accept: " + zrSockErrorText(e) + "\n");
            return;
        }
        std::string peer;
        if (!Authorised(c.get(), peer)) {
            logOut("unauthorised connection attempted\n");
            continue;
        }
        if (int(mClients.size()) >= MaxClients && !DropSlowest()) {
            // Refused with an answer, so that the client knows why, and with
            // its stream ended before the close, so that the answer is not
            // lost to a reset.
            logOut("too many clients: connection " + peer + " refused\n");
            static const char kFull[] = "ERROR:busy: too many clients; connect again when another has closed\n";
            std::vector<char> buf;
            sendFramed(c.get(), buf, kFull, unsigned(sizeof kFull), 0);
            zrSockShutdownWrite(c.get());
            char sink[512];
            for (int d = 0; d < 64 && zrSockRecv(c.get(), sink, sizeof sink, e) > 0; ++d) {
            }
            continue;
        }
        std::unique_ptr<Conn> conn(new Conn);
        conn->fd = std::move(c);
        conn->peer = peer;
        if (mWatch >= 0 && !zrSockWatchAdd(mWatch, conn->fd.get(), e)) {
            // A client the event loop would not hear from would wait in vain.
            logOut("connection " + peer + " refused: " + zrSockErrorText(e) + "\n");
            continue;
        }
        logOut("client connected: " + peer + "\n");
        mClients.push_back(std::move(conn));
    }
}

bool Server::DropSlowest()
{
    // A client that has begun a message and sent nothing of it for the
    // longest time gives its place to a new one: slow or stalled clients
    // must not keep every other client out until their time limit.  A
    // client between messages keeps its place, and so does one whose
    // message is still arriving (it sent bytes since the others did).
    Conn* slowest = nullptr;
    for (const auto& p : mClients) {
        Conn* c = p.get();
        if (!c->startedMicros || c == mCurrent) continue;
        if (!slowest || c->lastMicros < slowest->lastMicros) slowest = c;
    }
    if (!slowest) return false;
    const std::string why = "message incomplete while another client waited";
    logOut("getMessage error! " + why + "\n");
    const std::string reply = "ERROR:" + why + "\n";
    // A stalled client may not read either: the answer is sent if the
    // socket takes it at once, and the client is dropped either way.
    std::vector<char> buf;
    sendFramed(slowest->fd.get(), buf, reply.c_str(), unsigned(reply.size() + 1), 0);
    Drop(slowest, "stream out of step");
    return true;
}

void Server::Drop(Conn* c, const char* why, bool clean)
{
    if (why) logOut(std::string("getMessage error! ") + why + "; connection dropped\n");
    // A client that closes between messages has said all it had to say: the
    // log says so plainly.  The reset is news only when the connection broke
    // off (in a message, a failed receive or send, a stream out of step).
    if (clean)
        logOut("client disconnected: " + c->peer + "\n");
    else
        logOut("Client not talking anymore. Server reset.\n");
    for (size_t i = 0; i < mClients.size(); ++i) {
        if (mClients[i].get() != c) continue;
        zrSockWatchRemove(mWatch, c->fd.get());
        mClients.erase(mClients.begin() + long(i));
        if (mNext > i) --mNext;
        break;
    }
    if (mCurrent == c) mCurrent = nullptr;
}

int Server::ReadSome(Conn& c, unsigned& size)
{
    for (;;) {
        char* to;
        size_t want;
        if (c.headerGot < unsigned(kHeader)) {
            to = c.header + c.headerGot;
            want = size_t(kHeader) - c.headerGot;
        } else {
            to = c.payload.data() + c.payloadGot;
            want = size_t(c.length) - c.payloadGot;
        }
        int e = 0;
        const long r = want ? zrSockRecv(c.fd.get(), to, want, e) : 0;
        if (want && r == 0) {
            Drop(&c, nullptr, c.headerGot == 0);
            return -1;
        }
        if (r < 0) {
            if (e == EAGAIN || e == EWOULDBLOCK) return 0;
            Drop(&c, nullptr);
            return -1;
        }
        c.lastMicros = nowMicros();
        if (!c.startedMicros) c.startedMicros = c.lastMicros;
        if (c.headerGot < unsigned(kHeader)) {
            c.headerGot += unsigned(r);
            if (c.headerGot < unsigned(kHeader)) continue;
            long long n = 0;
            std::string why;
            const int taken = headerLength(c.header, n, why);
            const bool lost = taken == RECV_LOST;
            if (taken != RECV_OK) {
                // A refused message is answered, so that a waiting client
                // does not wait in vain; nothing is run.  When payload may
                // follow, the stream can no longer be followed.
                logOut("getMessage error! " + why + "\n");
                c.headerGot = 0;
                c.startedMicros = 0;
                const std::string reply = "ERROR:" + why + "\n";
                if (!SendTo(&c, reply.c_str(), unsigned(reply.size() + 1))) return -1;
                if (lost) {
                    Drop(&c, "stream out of step");
                    return -1;
                }
                return 0;
            }
            c.length = n;
            c.payload.assign(size_t(n) + 1, '\0');
            c.payloadGot = 0;
            continue;
        }
        c.payloadGot += size_t(r);
        if (c.payloadGot < size_t(c.length)) continue;
        // Complete: hand the payload over, NUL-terminated.
        const unsigned need = unsigned(c.length) + 1;
        if (mCap < need) {
            char* nb = static_cast<char*>(std::malloc(need));
            if (!nb) {
                Drop(&c, "no memory for a message");
                return -1;
            }
            std::free(mBuf);
            mBuf = nb;
            mCap = need;
        }
        std::memcpy(mBuf, c.payload.data(), size_t(c.length));
        mBuf[c.length] = '\0';
        size = unsigned(c.length);
        c.headerGot = 0;
        c.length = -1;
        c.payload.clear();
        c.payload.shrink_to_fit();
        c.payloadGot = 0;
        c.startedMicros = 0;
        return 1;
    }
}

void Server::DropStalled()
{
    // A client whose message stalls is answered and dropped once the
    // receive limit has passed; the others are not held up meanwhile.
    const long long now = nowMicros();
    for (size_t i = 0; i < mClients.size();) {
        Conn* c = mClients[i].get();
        if (c->startedMicros && now - c->startedMicros > 1000LL * mRecvTimeoutMs) {
            const std::string why = "message incomplete after " + std::to_string(mRecvTimeoutMs) + " ms";
            logOut("getMessage error! " + why + "\n");
            const std::string reply = "ERROR:" + why + "\n";
            if (SendTo(c, reply.c_str(), unsigned(reply.size() + 1))) Drop(c, "stream out of step");
            continue;  // dropped either way: position i now holds the next one
        }
        ++i;
    }
}

bool Server::hasPartialMessage() const
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    for (const auto& c : mClients)
        if (c->startedMicros) return true;
    return false;
}

int Server::AnswerBusy(const char* text, bool skipCurrent)
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mListen < 0) return 0;
    if (!text) text = "";
    ConnectionErrorScope scope;
    DropStalled();
    std::vector<zrSockPollItem> items(mClients.size() + 1);
    items[0].fd = mListen;
    for (size_t i = 0; i < mClients.size(); ++i) items[i + 1].fd = mClients[i]->fd.get();
    int e = 0;
    const int ready = zrSockPoll(items.data(), items.size(), 0, e);
    if (ready <= 0) return 0;
    std::vector<Conn*> readyConns;
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].ready && !(skipCurrent && mClients[i - 1].get() == mCurrent)) readyConns.push_back(mClients[i - 1].get());
    if (items[0].ready) AcceptWaiting();
    int answered = 0;
    const unsigned n = unsigned(std::strlen(text) + 1);
    for (Conn* c : readyConns) {
        // Every complete message that has arrived from c, each answered at
        // once; a bounded number per call, so a flooding client cannot keep
        // the running command from going on.
        for (int k = 0; k < 16; ++k) {
            bool alive = false;
            for (const auto& p : mClients) alive = alive || p.get() == c;
            if (!alive) break;
            unsigned size = 0;
            if (ReadSome(*c, size) != 1) break;
            logOut("busy: a message from " + c->peer + " was answered without running it\n");
            if (!SendTo(c, text, n)) break;
            ++answered;
        }
    }
    return answered;
}

const char* Server::getData(unsigned& size, int sec, int usec)
{
    std::unique_lock<std::recursive_mutex> lock(mLock);
    size = 0;
    if (mListen < 0) return nullptr;
    std::optional<ConnectionErrorScope> scope(std::in_place);
    const long long limit = sec < 0 ? -1 : 1000000LL * sec + (usec > 0 ? usec : 0);
    const long long deadline = limit < 0 ? -1 : nowMicros() + limit;
    const long long step = 1000LL * ((mWait && mWait->interval > 0) ? mWait->interval : 10);
    for (;;) {
        DropStalled();

        std::vector<zrSockPollItem> items(mClients.size() + 1);
        items[0].fd = mListen;
        for (size_t i = 0; i < mClients.size(); ++i) items[i + 1].fd = mClients[i]->fd.get();
        long long slice = 0;
        if (deadline < 0) {
            slice = step;
        } else {
            const long long left = deadline - nowMicros();
            slice = left <= 0 ? 0 : (left < step ? left : step);
        }
        int e = 0;
        const int ready = zrSockPoll(items.data(), items.size(), slice, e);
        if (ready < 0) {
            errOut("socket error: is_readready failed\n");
            return nullptr;
        }
        if (ready > 0) {
            // Ready clients in turn, starting after the one served last.
            // They are taken before the new connections are accepted: a new
            // one may take the place of a stalled client.
            std::vector<Conn*> readyConns;
            for (size_t i = 1; i < items.size(); ++i)
                if (items[i].ready) readyConns.push_back(mClients[i - 1].get());
            if (items[0].ready) AcceptWaiting();
            const size_t n = mClients.size();
            for (size_t k = 0; k < n; ++k) {
                const size_t i = (mNext + k) % n;
                if (i >= mClients.size()) continue;
                Conn* c = mClients[i].get();
                bool isReady = false;
                for (Conn* r : readyConns) isReady = isReady || r == c;
                if (!isReady) continue;
                const int r = ReadSome(*c, size);
                if (r == 1) {
                    mCurrent = c;
                    for (size_t j = 0; j < mClients.size(); ++j)
                        if (mClients[j].get() == c) mNext = j + 1;
                    return mBuf;
                }
            }
        }
        if (deadline >= 0 && nowMicros() >= deadline) return nullptr;
        if (mWait && mWait->fn) {
            // The caller's work: its errors are its own, and the other
            // users of the server may go on meanwhile.
            scope.reset();
            const WaitCallback cb = *mWait;
            lock.unlock();
            cb.fn(cb.data);
            lock.lock();
            scope.emplace();
            if (mListen < 0) return nullptr;
        }
    }
}

const char* Server::getMessage(int sec, int usec)
{
    unsigned size = 0;
    return getData(size, sec, usec);
}

bool Server::sendMessage(const char* text)
{
    if (!text) text = "";
    return sendData(text, static_cast<unsigned>(std::strlen(text) + 1));
}

bool Server::sendData(const void* bytes, unsigned n)
{
    const std::lock_guard<std::recursive_mutex> lock(mLock);
    ConnectionErrorScope scope;
    if (!mCurrent) {
        logOut("sendMessage error! no client connected\n");
        return false;
    }
    return SendTo(mCurrent, bytes, n);
}

bool Server::SendTo(Conn* c, const void* bytes, unsigned n)
{
    if (sendFramed(c->fd.get(), serverSendBuffer(), bytes, n, mSendTimeoutMs)) return true;
    // The reply could not be delivered: the client is gone or stuck, and a
    // half-sent message leaves the stream out of step.
    Drop(c, nullptr);
    return false;
}

// ---------------------------------------------------------------- Client

Client::Client() = default;

Client::~Client()
{
    CloseConnection();
    std::free(mBuf);
    delete mWait;
}

void Client::CloseConnection() { closeSock(mSock); }

void Client::setWaitCallback(zrWaitCallbackFn fn, int interval, void* data) { setCallback(mWait, fn, interval, data); }

bool Client::Connect(int port, const char* serverName)
{
    CloseConnection();
    if (!serverName) {
        errOut("CODEERROR in Client::Init: serverName=NULL");
        return false;
    }
    std::string err;
    // A dot per 2 s of waiting shows that the client is still trying.
    mSock = zrSockConnect(serverName, port, mConnectTimeoutMs, err, [] { errOut("."); });
    if (mSock >= 0) return true;
    errOut("\nClient error " + err + ": could not connect to server at " + serverName + ":" + std::to_string(port) +
           "\n");
    return false;
}

const char* Client::Receive(unsigned& size)
{
    long long n = 0;
    std::string why;
    const long long first = mReplyTimeoutMs > 0 ? 1000LL * mReplyTimeoutMs : -1;
    const int r = receiveMessage(mSock, mBuf, mCap, size, mWait, first, mRecvTimeoutMs, n, why);
    if (r == RECV_OK) return mBuf;
    if (r == RECV_CLOSED) {
        errOut("Client error: connection closed by the server\n");
        CloseConnection();
        return nullptr;
    }
    errOut("Client error: " + why + "\n");
    if (r == RECV_LOST) CloseConnection();
    return nullptr;
}

bool Client::sendMessageBlind(const char* text)
{
    if (!text) text = "";
    return sendFramed(mSock, clientSendBuffer(), text, static_cast<unsigned>(std::strlen(text) + 1), mRecvTimeoutMs);
}

const char* Client::sendMessage(const char* text)
{
    if (!sendMessageBlind(text)) return nullptr;
    unsigned size = 0;
    return Receive(size);
}

const char* Client::sendData(unsigned& size, const void* bytes, unsigned n)
{
    size = 0;
    if (!sendFramed(mSock, clientSendBuffer(), bytes, n, mRecvTimeoutMs)) return nullptr;
    return Receive(size);
}
