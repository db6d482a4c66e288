// The script server and its client: length-prefixed messages over TCP.
//
// Every message is a 20-byte header holding the payload length n as decimal
// text followed by a NUL (the rest of the header is zero), then n payload
// bytes.  Texts travel with their terminating NUL.  The server is polled from
// the main thread; it keeps every connected client with the part of a
// message that has arrived so far, and answers each message on the
// connection it came from, so an idle or stalled client never holds up
// another.  The client is the counterpart for programs linked against the
// library.
//
// Robustness rules both sides keep:
//  - a header may arrive in pieces: what has arrived is kept until the rest
//    comes, within the receive time limit;
//  - a length n <= 0 or above MaxMessageSize is refused: the server answers
//    "ERROR:..." and, when payload may follow (n too large), drops the
//    client since the stream can no longer be followed;
//  - once a message has begun, the rest must arrive within the receive time
//    limit, otherwise the connection is dropped; a send that cannot finish
//    within the send time limit fails;
//  - failures are printed (log and error streams: std::cout and std::cerr,
//    which the application shows in its message windows) and reported to
//    the caller through the results;
//  - what goes wrong with one connection stays with that connection: while
//    the server works on its clients the thread's error record is set
//    aside (the application turns the error stream into that record), so a
//    failed accept or a reset peer never shows up in the reply of the
//    command that runs next; such texts end in the log instead.
//
// The server listens on the loopback address unless told to listen on all
// interfaces; a peer must then share the server's own address on the bits
// the mask selects.  A connection from a process of this machine (found in
// the kernel's socket tables) is accepted only when that process runs as
// the same user; a loopback peer that cannot be found is refused too.
//
// A Server may be used from more than one thread (the main thread serves,
// a thread of the command object answers busy while a command runs): its
// operations take one lock, so each runs whole, one at a time, and a
// message is either answered busy or handed to the caller, never both.
#ifndef ZRCORE_PROJECT_ZRSERVER_H
#define ZRCORE_PROJECT_ZRSERVER_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Called between polls while a receive waits: (user data).
typedef void (*zrWaitCallbackFn)(void* data);

struct WaitCallback {
    zrWaitCallbackFn fn = nullptr;
    int interval = 1;  // milliseconds between polls
    void* data = nullptr;
};

class Server {
public:
    // Largest payload accepted.
    static const long MaxMessageSize = 64L * 1024 * 1024;
    // Most clients connected at once; a further one takes the place of the
    // client whose begun message has stalled longest, or is answered busy
    // and closed.
    static const int MaxClients = 32;

    Server();
    virtual ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts listening at port (0: the system picks one, see localport).
    // The top byte of mask selects the bits of a client's fourth address
    // octet that must equal the server's own; the first three must be equal.
    bool Init(int port, long mask);
    // Closes both sockets and frees the receive buffer.
    void Close();
    bool isInitialised() const;
    // Whether any client is connected.
    bool isConnected() const;
    int clientCount() const;

    // Accepts waiting clients, reads what has arrived from each, and returns
    // the next complete message with its size, or null when none completed
    // within sec s + usec us (sec -1: without limit).  Clients are taken in
    // turn.  Answers (sendMessage, sendData) go to the client whose message
    // was returned last.  The text stays valid until the next receive or
    // Close; it is always followed by a terminating NUL.
    const char* getData(unsigned& size, int sec, int usec);
    const char* getMessage(int sec, int usec);
    // Sends a text (with its NUL) or bytes to the client of the last message;
    // false when there is none or the send failed (it is then dropped).
    bool sendMessage(const char* text);
    bool sendData(const void* bytes, unsigned n);
    // While a command runs: accepts waiting clients, reads what they have
    // sent, and answers each complete message at once with text (nothing is
    // run for it).  With skipCurrent the client of the last message (the
    // one whose command runs) is not read, so its next message keeps its
    // place.  Returns how many messages were answered.
    int AnswerBusy(const char* text, bool skipCurrent);

    // The host name when listening on all interfaces, "" on a specific
    // address; null when not initialised.
    const char* localhost();
    // The listening port, 0 when not initialised.
    int localport();

    void setWaitCallback(zrWaitCallbackFn fn, int interval, void* data);

    // A descriptor that is readable whenever a poll would find something to
    // do: a waiting connection, arrived data or a closed client.  An event
    // loop watches it instead of polling on a timer, so an idle server
    // costs no wake-ups.  -1 when not initialised.
    int activityFd() const;
    // Whether a client's message has begun but not ended: its receive time
    // limit is then checked by polls, which must come on time.
    bool hasPartialMessage() const;

    // Listen on every interface (with the peer check) instead of loopback
    // only; takes effect at the next Init.
    void setListenOnAllInterfaces(bool on) { mListenAll = on; }
    bool getListenOnAllInterfaces() const { return mListenAll; }
    // Time limits in milliseconds for finishing a message once it has begun
    // and for sending one (defaults 10000 each).
    void setReceiveTimeout(int ms) { mRecvTimeoutMs = ms > 0 ? ms : 1; }
    void setSendTimeout(int ms) { mSendTimeoutMs = ms > 0 ? ms : 1; }

private:
    struct Conn;
    void AcceptWaiting();
    bool Authorised(int fd, std::string& peerText);
    // Reads what has arrived from c; 1 when a message is complete (then in
    // mBuf), 0 when more must come, -1 when c was dropped.
    int ReadSome(Conn& c, unsigned& size);
    void Drop(Conn* c, const char* why, bool clean = false);
    bool SendTo(Conn* c, const void* bytes, unsigned n);
    void DropStalled();
    // Answers and drops the client whose begun message has waited longest
    // for its next bytes; false when no client is in a message.
    bool DropSlowest();

    mutable std::recursive_mutex mLock;  // held by every public operation
    int mListen = -1;
    int mWatch = -1;  // readiness set of the listening and client sockets
    std::vector<std::unique_ptr<Conn>> mClients;
    Conn* mCurrent = nullptr;  // the client whose message was returned last
    size_t mNext = 0;          // the client looked at first by the next receive
    uint32_t mMask = 0xFFFFFFFFu;
    char* mBuf = nullptr;
    unsigned mCap = 0;
    WaitCallback* mWait = nullptr;
    bool mListenAll = false;
    int mRecvTimeoutMs = 10000;
    int mSendTimeoutMs = 10000;
};

class Client {
public:
    Client();
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connect(int port, const char* serverName);
    bool IsConnected() const { return mSock >= 0; }
    void setConnectTimeout(int ms) { mConnectTimeoutMs = ms; }
    // Limit on waiting for the start of an answer; 0 (the default) waits as
    // long as the server keeps the connection, since a command may run long.
    void setReplyTimeout(int ms) { mReplyTimeoutMs = ms < 0 ? 0 : ms; }
    // Limit on finishing a message once begun, and on sending (10000 each).
    void setReceiveTimeout(int ms) { mRecvTimeoutMs = ms > 0 ? ms : 1; }

    // Sends the text and waits for the answer; null on failure.
    const char* sendMessage(const char* text);
    // Sends the text without reading an answer; false on failure.
    bool sendMessageBlind(const char* text);
    const char* sendData(unsigned& size, const void* bytes, unsigned n);
    void CloseConnection();

    void setWaitCallback(zrWaitCallbackFn fn, int interval, void* data);

private:
    const char* Receive(unsigned& size);

    int mSock = -1;
    int mConnectTimeoutMs = 15000;
    int mReplyTimeoutMs = 0;
    int mRecvTimeoutMs = 10000;
    char* mBuf = nullptr;
    unsigned mCap = 0;
    WaitCallback* mWait = nullptr;
};

ZRCORE_API_END
#endif
