// The command object: exact remote replies, errors on the command line,
// command and output logs, script files, and Python scripts that connect
// back through the shipped client module.
#include <gtest/gtest.h>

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
#include "zrcore/base/zrtextfile.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/platform/zrspawn.h"
#include "zrcore/project/zrcmdobject.h"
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
    const auto t0 = std::chrono::steady_clock::now();
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/quit_early.py");
    EXPECT_NE(std::string(zrerr().chars(true)).find("exit status 3"), std::string::npos);
    EXPECT_EQ(cmd.getMode(), 0);

    // A script that runs on without connecting is given up after the timeout.
    cmd.Settings().pythonConnectTimeoutMs = 300;
    const auto t1 = std::chrono::steady_clock::now();
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/never_connects.py");
    EXPECT_STREQ(zrerr().chars(true), "python script did not connect to the script server within 300 ms\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(2000));
    EXPECT_TRUE(cmd.IsConnectionInitialised());

    std::snprintf(cmd.Settings().pythonInterpreter, 260, "%s", "no-such-interpreter-h16");
    cmd.Runfromfile(ZR_TEST_DATA_DIR "/scripts/quit_early.py");
    EXPECT_STREQ(zrerr().chars(true), "unable to run python script\nmake sure the python executable is in your path\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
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
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!zrChildHasExited(pid, &status) && std::chrono::steady_clock::now() < end) {
        cmd.PeekMsg();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(out), "RETVAL:21\nERROR:could not find node \"nonexistent\"\n\nRETVAL:21\n");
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
