// The command object: exact remote replies, errors on the command line,
// command and output logs, script files, and Python scripts that connect
// back through the shipped client module.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/base/zrtextfile.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/platform/zrspawn.h"
#include "zrcore/project/zrcmdobject.h"
#include "loopback_peer.h"
#include "zrcore/project/zrserver.h"

namespace {

// The application object of the tests: an int, a command that fails like a
// node lookup, and a command that gives a text.
class TestApp : public ZRObject {
public:
    static inline zrClassInfo cinfo_TestApp{"H16TestApp", &ZRObject::cinfo_ZRObject, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo_TestApp; }
    int i = 7;

    void OnPublish() override
    {
        ZRObject::OnPublish();
        PublishVar("i", i, "an int", false);
        {
            class unnamedclass : public ZRCommandFNClass {
            public:
                ZRCommandElt Invoke(ZRCommandArgList& a) override
                {
                    const ZRString name = static_cast<const ZRString&>(a[1]);
                    zrerr().set("could not find node \"%s\"\n", name.Chars());
                    return ZRCommandElt();
                }
            };
            static unnamedclass fn;
            PublishObj("node", fn, "( name ): a node", false, nullptr, this, 0, nullptr, nullptr, nullptr);
        }
    }
    void SetParam(ZRCommandElt& e, const char* v, const char* n) override { zrStoreParam(e, v, n); }
};

std::string readFile(const std::string& name)
{
    std::ifstream f(name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string tempName()
{
    ZRString t = zrGetTempFileName("h16cmd");
    std::remove(t.Chars());
    return t.Chars();
}

class CommandObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        zrCommandObject::EnableEcho(false);
        cmd.Settings().pauseOnError = false;
        cmd.Settings().pythonConnectTimeoutMs = 15000;
        setenv("PYTHONPATH", ZR_SOURCE_DIR "/python", 1);
    }
    void TearDown() override
    {
        cmd.CloseConnection();
        zrerr().reset();
        for (const std::string& f : files) std::remove(f.c_str());
    }
    std::string file()
    {
        files.push_back(tempName());
        return files.back();
    }
    TestApp app;
    zrCommandObject cmd{&app};
    std::vector<std::string> files;
};

TEST_F(CommandObject, RemoteRepliesAreExact)
{
    struct Case {
        const char* text;
        const char* reply;
    };
    const Case cases[] = {
        {"app.i=3", "RETVAL:\n"},
        {"app.i", "RETVAL:3\n"},
        {"app.node(\"nonexistent\")", "ERROR:could not find node \"nonexistent\"\n\n"},
        {"app.node(\"nonexistent\"); app.i=4; app.i", "ERROR:could not find node \"nonexistent\"\n\nRETVAL:4\n"},
        {"app.i // note", "RETVAL:4  // note\n"},
        {"", "RETVAL:\n"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(cmd.ExecuteFromRemote(c.text), c.reply) << c.text;
        EXPECT_FALSE(zrerr()) << c.text;
        EXPECT_EQ(cmd.getMode(), 0);
    }
}

TEST_F(CommandObject, CommandLineStopsOnErrorOnlyWhenAsked)
{
    cmd.ExecuteFromCommandLine("app.node(\"x\"); app.i=9");
    EXPECT_EQ(app.i, 7);
    EXPECT_FALSE(zrerr());  // shown or dropped, never left behind
    cmd.Settings().stopOnError = false;
    cmd.ExecuteFromCommandLine("app.node(\"x\"); app.i=9");
    EXPECT_EQ(app.i, 9);
    // Idle executions leave the error for the caller.
    cmd.Execute("app.node(\"y\")");
    EXPECT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "could not find node \"y\"\n");
}

TEST_F(CommandObject, LogsRecordStatementsOutputsAndErrors)
{
    const std::string clog = file(), olog = file();
    std::snprintf(cmd.Settings().commandLogFile, 260, "%s", clog.c_str());
    std::snprintf(cmd.Settings().outputLogFile, 260, "%s", olog.c_str());
    cmd.Settings().stopOnError = false;
    cmd.ExecuteFromCommandLine("app.i=2; app.i\napp.i // \\nocr\napp.node(\"q\")");
    EXPECT_EQ(readFile(clog), "app.i=2\napp.i\napp.i  // \\nocr\napp.node(\"q\")\n");
    EXPECT_EQ(readFile(olog), "2\n2  ERROR: could not find node \"q\"\n");
    cmd.Record("app.i=1");
    const std::string logged = readFile(clog);
    EXPECT_EQ(logged.substr(logged.size() - 9), "app.i=1;\n");
}

TEST_F(CommandObject, EchoWritesStatementsAndCanBeSwitchedOff)
{
    zrCommandObject::EnableEcho(true);
    testing::internal::CaptureStdout();
    cmd.ExecuteFromCommandLine("app.i");
    EXPECT_FALSE(zrCommandObject::EnableEcho(true) == false);
    EXPECT_TRUE(zrCommandObject::EnableEcho(false));
    cmd.ExecuteFromCommandLine("app.i=1");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "app.i\n    7\n    \n");
}

TEST_F(CommandObject, RunsCommandScriptsAndRefusesPythonWithoutServer)
{
    const std::string before = sGetCWD().Chars();
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/set_i.sct");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(app.i, 11);
    EXPECT_EQ(std::string(sGetCWD().Chars()), before);

    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/client_run.py");
    EXPECT_STREQ(zrerr().chars(true), "Script server not running");
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/missing.py");
    EXPECT_EQ(std::string(zrerr().chars(true)).rfind("could not open file:\n", 0), 0u);
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/missing.sct");
    EXPECT_EQ(zrerr().getErrNoRef(), 500);
    zrerr().reset();
    EXPECT_EQ(std::string(sGetCWD().Chars()), before);
}

TEST_F(CommandObject, PythonFileConnectsBackAndRunsCommands)
{
    const std::string out = file();
    setenv("SCRIPT_OUT", out.c_str(), 1);
    cmd.InitConnection(0);
    ASSERT_TRUE(cmd.IsConnectionInitialised());
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/client_run.py");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(readFile(out),
              "argc=1 port=True args=\nRETVAL:5\n"
              "ERROR:could not find node \"nonexistent\"\n\n");
    EXPECT_EQ(app.i, 5);
    EXPECT_FALSE(cmd.IsConnectionActive());
    EXPECT_TRUE(cmd.IsConnectionInitialised());
}

TEST_F(CommandObject, ScriptNodePythonRunPassesParametersAsSeparateArguments)
{
    const std::string out = file();
    setenv("SCRIPT_OUT", out.c_str(), 1);
    cmd.Settings().scriptPort = 0;  // the system picks a free port
    FBuff text;
    text.Append(readFile(ZR_TEST_DATA_DIR "/scripts/client_run.py").c_str());
    testing::internal::CaptureStdout();
    cmd.RunScript(1, text, ZRString("a b "));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NE(log.find("EXECUTING PYTHON SCRIPT...\n"), std::string::npos);
    EXPECT_EQ(readFile(out),
              "argc=3 port=True args=a|b\nRETVAL:5\n"
              "ERROR:could not find node \"nonexistent\"\n\n");

    cmd.RunScript(7, text, ZRString(""));
    EXPECT_STREQ(zrerr().chars(true), "unknown language type\n");
}

TEST_F(CommandObject, PythonRunEndsWithAnErrorWhenTheScriptNeverConnects)
{
    cmd.InitConnection(0);
    // A script that exits without connecting ends the run as soon as it
    // exits: with a ten-minute connect timeout, a run that waited for it
    // would take ten minutes, however busy the machine is.
    cmd.Settings().pythonConnectTimeoutMs = 600000;
    const auto t0 = std::chrono::steady_clock::now();
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/quit_early.py");
    EXPECT_NE(std::string(zrerr().chars(true)).find("exit status 3"), std::string::npos);
    EXPECT_EQ(cmd.getMode(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(300));

    // A script that runs on without connecting is given up after the
    // timeout (the script itself sleeps for twenty seconds).
    cmd.Settings().pythonConnectTimeoutMs = 300;
    const auto t1 = std::chrono::steady_clock::now();
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/never_connects.py");
    EXPECT_STREQ(zrerr().chars(true), "python script did not connect to the script server within 300 ms\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(30));
    EXPECT_TRUE(cmd.IsConnectionInitialised());

    cmd.Settings().pythonConnectTimeoutMs = 600000;
    const auto t2 = std::chrono::steady_clock::now();
    std::snprintf(cmd.Settings().pythonInterpreter, 260, "%s", "no-such-interpreter-h16");
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/quit_early.py");
    EXPECT_STREQ(zrerr().chars(true), "unable to run python script\nmake sure the python executable is in your path\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t2, std::chrono::seconds(300));
}

TEST_F(CommandObject, PeekMsgServesAClientOfTheShippedModule)
{
    cmd.InitConnection(0);
    const int port = zrCommandObject::GetServer().localport();
    const std::string out = file();
    const std::string code =
        "import sys, tessolan_client as tc\n"
        "c = tc.Client(port=int(sys.argv[1]))\n"
        "r = c.send_raw('app.i=21; app.i')\n"
        "r += c.send_raw('app.node(\"nonexistent\"); app.i')\n"
        "open(sys.argv[2], 'w').write(r)\n";
    const int pid = zrSpawnChild({"python3", "-c", code, std::to_string(port), out}, {});
    ASSERT_GT(pid, 0);
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!zrChildHasExited(pid, &status) && std::chrono::steady_clock::now() < end) {
        cmd.PeekMsg();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(out), "RETVAL:21\nERROR:could not find node \"nonexistent\"\n\nRETVAL:21\n");
}

// The shipped client against a server that closes the connection after
// one command without replying, as the program does when it ends: that is
// the reply of "app.exit()" (empty, no exception), and a lost connection for
// any other command.
TEST_F(CommandObject, TheShippedClientTakesAClosedConnectionAsTheReplyOfExitOnly)
{
    const std::string out = file();
    const std::string code =
        "import socket, sys, threading, tessolan_client as tc\n"
        "def serve(s):\n"
        "    conn, _ = s.accept()\n"
        "    conn.recv(65536)\n"
        "    conn.close()\n"
        "r = []\n"
        "for text in ('app.exit()', 'a = 1; app.exit()', 'app.i'):\n"
        "    s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)\n"
        "    t = threading.Thread(target=serve, args=(s,)); t.start()\n"
        "    c = tc.Client(port=s.getsockname()[1])\n"
        "    try:\n"
        "        r.append('[' + c.command(text) + ']')\n"
        "    except ConnectionError:\n"
        "        r.append('lost')\n"
        "    t.join(); s.close(); c.close()\n"
        "open(sys.argv[1], 'w').write(' '.join(r))\n";
    const int pid = zrSpawnChild({"python3", "-c", code, out}, {});
    ASSERT_GT(pid, 0);
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!zrChildHasExited(pid, &status) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(out), "[] [] lost");
}

TEST_F(CommandObject, SettingsGoThroughTheStoreUnderTheirKeys)
{
    struct Store : zrSettingsStore {
        std::map<std::string, std::string> v;
        bool ReadBool(const char* k, bool d) override { return v.count(k) ? v[k] == "1" : d; }
        int ReadInt(const char* k, int d) override { return v.count(k) ? std::atoi(v[k].c_str()) : d; }
        ZRString ReadString(const char* k, const char* d) override
        {
            return v.count(k) ? ZRString(v[k].c_str()) : ZRString(d);
        }
        void WriteBool(const char* k, bool b) override { v[k] = b ? "1" : "0"; }
        void WriteInt(const char* k, int i) override { v[k] = std::to_string(i); }
        void WriteString(const char* k, const char* s) override { v[k] = s; }
    } store;
    zrCommandObject fresh(&app);
    EXPECT_TRUE(fresh.Settings().stopOnError);
    EXPECT_TRUE(fresh.Settings().pauseOnError);
    EXPECT_EQ(fresh.Settings().scriptPort, 5101);
    EXPECT_FALSE(fresh.Settings().listenOnAllInterfaces);
    store.v["stopOnError"] = "0";
    store.v["commandLogFile"] = "/tmp/x.log";
    store.v["scriptPort"] = "6000";
    fresh.LoadSettings(store);
    EXPECT_FALSE(fresh.Settings().stopOnError);
    EXPECT_STREQ(fresh.Settings().commandLogFile, "/tmp/x.log");
    EXPECT_EQ(fresh.Settings().scriptPort, 6000);
    store.v.clear();
    fresh.SaveSettings(store);
    EXPECT_EQ(store.v["stopOnError"], "0");
    EXPECT_EQ(store.v["pauseOnError"], "1");
    EXPECT_EQ(store.v["pythonInterpreter"], "python3");
}

int g_questions = 0;
bool answerNo(int, const char*)
{
    ++g_questions;
    return false;
}

TEST_F(CommandObject, AsksBeforeRunningTheCommandLogItself)
{
    const std::string script = file();
    std::snprintf(cmd.Settings().commandLogFile, 260, "%s", script.c_str());
    InitialiseZRUtils("t", ZRString("v"), nullptr, nullptr, answerNo, nullptr, nullptr);
    g_questions = 0;
    // No log file yet: nothing to overwrite, so no question; the run fails
    // only because the script is missing.
    cmd.Runfromfile(script.c_str());
    EXPECT_EQ(g_questions, 0);
    EXPECT_EQ(zrerr().getErrNoRef(), 500);
    zrerr().reset();
    {
        std::ofstream(script) << "app.i=30\n";
    }
    cmd.Runfromfile(script.c_str());
    InitialiseZRUtils("t", ZRString("v"), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_questions, 1);
    EXPECT_EQ(app.i, 7);  // answered No: not run
    EXPECT_FALSE(zrerr());
}

}  // namespace

// ------------------------------------------------- several clients at once

namespace clients {

// The command object of the process while the tests below run, so that a
// command can do what the event pump of a long calculation does.
zrCommandObject* gCmd = nullptr;
std::atomic<bool> gSlowStarted{false};
std::atomic<bool> gOtherAnswered{false};
std::atomic<bool> gSlowTimedOut{false};

// An application object with a long command: it runs until another client
// has had its answer (at most 20 s), polling the server in between as the
// GUI's timer does while a calculation lets events through.
class SlowApp : public ZRObject {
public:
    static inline zrClassInfo cinfo_SlowApp{"H16SlowApp", &ZRObject::cinfo_ZRObject, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo_SlowApp; }
    int i = 7;

    void OnPublish() override
    {
        ZRObject::OnPublish();
        PublishVar("i", i, "an int", false);
        zrPublishCommand(this, "slow", "(): runs until another client is answered",
                         [](SlowApp*, ZRCommandArgList&) -> ZRCommandElt {
                             gSlowStarted = true;
                             const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
                             while (!gOtherAnswered && std::chrono::steady_clock::now() < end) {
                                 gCmd->PeekMsg();
                                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
                             }
                             gSlowTimedOut = !gOtherAnswered;
                             return ZRCommandElt();
                         });
    }
    void SetParam(ZRCommandElt& e, const char* v, const char* n) override { zrStoreParam(e, v, n); }
};

// A loopback client with plain blocking sockets (3 s receive limit).
struct Peer {
    int fd = -1;
    explicit Peer(int port) : fd(looptest::ConnectLoopback(port, true)) {}
    ~Peer()
    {
        if (fd >= 0) ::close(fd);
    }
    // Connects and resets at once (a zero linger time makes the close an RST).
    static void ConnectAndReset(int port)
    {
        Peer p(port);
        if (p.fd < 0) return;
        linger l{1, 0};
        ::setsockopt(p.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    void send(const std::string& text)
    {
        const std::string m = looptest::Frame(text);
        ::send(fd, m.data(), m.size(), MSG_NOSIGNAL);
    }
    std::string read(size_t n) { return looptest::ReadBytes(fd, n); }
    // The text of one framed reply; waits in 3 s steps while keepWaiting().
    template <class Wait>
    std::string reply(Wait keepWaiting)
    {
        std::string h;
        while ((h += read(20 - h.size())).size() < 20 && keepWaiting()) {
        }
        if (h.size() < 20) return "";
        const long n = std::strtol(h.c_str(), nullptr, 10);
        const std::string p = read(static_cast<size_t>(n));
        return std::string(p.c_str());
    }
};

// The application's routing of the error stream into the error record.
void ErrorStreamToRecord(const char* text) { zrerr().set("%s", text); }

class ScriptServerClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        zrCommandObject::EnableEcho(false);
        gCmd = &cmd;
        gSlowStarted = gOtherAnswered = gSlowTimedOut = false;
        errors.Open(ErrorStreamToRecord);
        cmd.InitConnection(0);
        port = zrCommandObject::GetServer().localport();
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        cmd.CloseConnection();
        errors.Close();
        zrerr().reset();
        gCmd = nullptr;
    }
    SlowApp app;
    zrCommandObject cmd{&app};
    zrStreambuf errors{&std::cerr};
    int port = 0;
};

// Connections that reset before they are accepted make the server's peer
// check fail; that failure belongs to them and must not become the answer
// of the next client's command.
TEST_F(ScriptServerClients, ResettingClientsDoNotSpoilAnotherClientsReply)
{
    std::string answer;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // At once, while the server polls: more than its listen queue holds.
        for (int k = 0; k < 20; ++k) Peer::ConnectAndReset(port);
        Peer p(port);
        p.send("app.i");
        answer = p.reply([&] { return false; });
        p.send("app.i=8; app.i");
        answer += p.reply([&] { return false; });
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done && std::chrono::steady_clock::now() < end) {
        cmd.PeekMsg();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    EXPECT_EQ(answer, "RETVAL:7\nRETVAL:8\n");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

// While one client's command runs, another client that connects gets the
// busy reply at once, and its command runs only when asked again later:
// commands never nest and run one at a time.
TEST_F(ScriptServerClients, AnotherClientIsAnsweredBusyWhileACommandRuns)
{
    std::string slowReply;
    std::atomic<bool> slowDone{false};
    std::thread slowClient([&] {
        Peer p(port);
        p.send("app.slow(); app.i");
        slowReply = p.reply([&] { return !gSlowTimedOut; });
        slowDone = true;
    });
    std::string busy, later;
    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!gSlowStarted && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Peer p(port);
        p.send("app.i=9");
        busy = p.reply([&] { return !gSlowTimedOut && !slowDone; });
        gOtherAnswered = true;
        while (!slowDone && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        p.send("app.i=9; app.i");
        later = p.reply([&] { return false; });
        otherDone = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!otherDone && std::chrono::steady_clock::now() < end) {
        cmd.PeekMsg();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    slowClient.join();
    other.join();
    EXPECT_FALSE(gSlowTimedOut) << "the other client was not answered while the command ran";
    EXPECT_EQ(busy, zrCommandObject::kBusyReply);
    EXPECT_EQ(slowReply, "RETVAL:7\n") << "the refused command must not have run";
    EXPECT_EQ(later, "RETVAL:9\n");
    EXPECT_EQ(app.i, 9);
}

}  // namespace clients
