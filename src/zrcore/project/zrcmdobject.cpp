#include "zrcore/project/zrcmdobject.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/base/zrtextfile.h"
#include "zrcore/platform/zrspawn.h"
#include "zrcore/project/zrserver.h"

namespace {

bool g_echo = true;

// Mask handed to the server: the top byte 0 leaves a peer's fourth octet
// free, so a peer on the server's own /24 network passes when the server
// listens on all interfaces.
const unsigned char kMaskBytes[4] = {0xFF, 0xFF, 0xFF, 0x00};

long buildMask()
{
    return static_cast<long>((static_cast<unsigned long>(kMaskBytes[3]) << 24) |
                             (static_cast<unsigned long>(kMaskBytes[2]) << 16) |
                             (static_cast<unsigned long>(kMaskBytes[1]) << 8) | kMaskBytes[0]);
}

std::string trimmed(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

void copyField(char (&dst)[260], const char* src) { std::snprintf(dst, sizeof dst, "%s", src ? src : ""); }

// Runs f with the working folder changed to dir, restoring it afterwards.
struct FolderScope {
    ZRString saved;
    explicit FolderScope(const ZRString& dir) : saved(sGetCWD())
    {
        if (dir.Length()) sSetCWD(dir);
    }
    ~FolderScope() { sSetCWD(saved); }
};

}  // namespace

Server& zrCommandObject::GetServer()
{
    static Server server;
    return server;
}

// The thread that answers busy while a command or a calculation runs: the
// calculation keeps the main thread, which cannot poll the server then
// (a solver library's call or a wait for worker threads may last long
// without a tick of the run indicator).  It sleeps while nothing runs.
struct zrCommandObject::BusyAnswers {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

namespace {
// How often the busy-answering thread looks at the server while a command runs.
constexpr std::chrono::milliseconds kBusyPoll(20);
}  // namespace

zrCommandObject::zrCommandObject(ZRObject* app) : mApp(app) {}

zrCommandObject::~zrCommandObject()
{
    StopBusyAnswers();
    GetServer().Close();
    if (mTempScript.Length()) std::remove(mTempScript.Chars());
}

ZRObject* zrCommandObject::FindInApp(const char* name)
{
    return name && std::strcmp(name, "app") == 0 ? mApp : nullptr;
}

bool zrCommandObject::IsKeyword(const char* name) { return name && std::strcmp(name, "app") == 0; }

bool zrCommandObject::EnableEcho(bool on)
{
    const bool old = g_echo;
    g_echo = on;
    return old;
}

void zrCommandObject::WriteToOutput(const char* text)
{
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void zrCommandObject::WriteIndented(const char* text)
{
    std::string out = "    ";
    for (const char* p = text ? text : ""; *p; ++p) {
        out += *p;
        if (*p == '\n') out += "    ";
    }
    WriteToOutput(out.c_str());
}

void zrCommandObject::AppendToFile(const char* file, const char* text)
{
    if (!file || !*file) return;
    // Opened and closed for each write: a log that becomes writable later is
    // written from then on; one that cannot be opened is skipped silently.
    FILE* f = std::fopen(file, "a");
    if (!f) return;
    std::fputs(text, f);
    std::fclose(f);
}

bool zrCommandObject::OnParseCommand(const char* statement, const char* output, int mode)
{
    if (!statement) statement = "";
    if (!output) output = "";
    if (mode == 1) {
        if (g_echo) WriteToOutput(statement);
        if (mSettings.commandLogFile[0])
            AppendToFile(mSettings.commandLogFile, (std::string(statement) + "\n").c_str());
        return true;
    }
    if (mode == 2) {
        Error& err = zrerr();
        if (err) {
            const std::string message = err.chars();
            if (mMode == 2) {
                WriteIndented(message.c_str());
                AppendToFile(mSettings.outputLogFile, ("ERROR: " + message).c_str());
                if (mSettings.pauseOnError)
                    err.display(1);
                else
                    err.reset();
                return !mSettings.stopOnError;
            }
            if (mMode == 1) {
                WriteIndented(message.c_str());
                AppendToFile(mSettings.outputLogFile, ("ERROR: " + message).c_str());
                err.reset();
                mReply += "ERROR:";
                mReply += message.c_str();
                mReply += "\n";
                return true;
            }
            return !mSettings.stopOnError;
        }
        if (*output) {
            WriteIndented(output);
            mReply += "RETVAL:";
            mReply += output;
            if (mSettings.outputLogFile[0]) {
                std::string out = output;
                const size_t c = out.find("//");
                if (c != std::string::npos && trimmed(out.substr(c + 2)) == "\\nocr") out = out.substr(0, c);
                AppendToFile(mSettings.outputLogFile, out.c_str());
            }
        }
        return true;
    }
    if (mode == 3 && mMode == 1 && mReply.Length() == 0) mReply = "RETVAL:\n";
    return true;
}

void zrCommandObject::SetMode(int mode, bool runningRemote)
{
    mMode = mode;
    mRunningRemote = runningRemote;
    if (!mBusy) return;
    { const std::lock_guard<std::mutex> g(mBusy->lock); }
    mBusy->wake.notify_one();
}

void zrCommandObject::CalculationRuns(bool begins)
{
    if (begins)
        ++mCalculations;
    else if (mCalculations > 0)
        --mCalculations;
    SetMode(mMode, mRunningRemote);
}

bool zrCommandObject::AnswersBusy() const
{
    // Between the messages of a Python script served by ExecuteRemoteScript
    // nothing runs: its own loop serves the clients.
    if (mRunningRemote) return true;
    if (mMode == 1) return false;
    return mMode == 2 || mCalculations > 0;
}

void zrCommandObject::StartBusyAnswers()
{
    if (mBusy) return;
    mBusy.reset(new BusyAnswers);
    BusyAnswers* b = mBusy.get();
    b->thread = std::thread([this, b] {
        std::unique_lock<std::mutex> g(b->lock);
        while (!b->stop) {
            if (!AnswersBusy()) {
                b->wake.wait(g);
                continue;
            }
            g.unlock();
            // A round of busy answers that fails (memory short) drops only
            // that round: the clients are answered again at the next.
            if (!zrGuardAction("unknown error", [this] { AnswerBusy(); })) zrerr().reset();
            g.lock();
            b->wake.wait_for(g, kBusyPoll, [b] { return b->stop; });
        }
    });
}

void zrCommandObject::StopBusyAnswers()
{
    if (!mBusy) return;
    {
        const std::lock_guard<std::mutex> g(mBusy->lock);
        mBusy->stop = true;
    }
    mBusy->wake.notify_one();
    mBusy->thread.join();
    mBusy.reset();
}

void zrCommandObject::ExecuteFromCommandLine(const char* text)
{
    SetMode(2, false);
    Execute(text);
    SetMode(0, false);
}

const char* zrCommandObject::ExecuteFromRemote(const char* text)
{
    SetMode(1, true);
    mReply = "";
    Execute(text);
    SetMode(0, false);
    return mReply.Chars();
}

void zrCommandObject::Record(const char* command)
{
    WriteToOutput(">");
    WriteToOutput(command);
    WriteToOutput("\n");
    if (mSettings.commandLogFile[0])
        AppendToFile(mSettings.commandLogFile, (std::string(command ? command : "") + ";\n").c_str());
}

void zrCommandObject::InitConnection(int port)
{
    CloseConnection();
    Server& s = GetServer();
    s.setListenOnAllInterfaces(mSettings.listenOnAllInterfaces);
    if (s.Init(port, buildMask())) StartBusyAnswers();
}

void zrCommandObject::CloseConnection()
{
    StopBusyAnswers();
    GetServer().Close();
}

bool zrCommandObject::IsConnectionInitialised() const { return GetServer().isInitialised(); }

bool zrCommandObject::IsConnectionActive() const { return GetServer().isConnected(); }

const char* const zrCommandObject::kBusyReply =
    "ERROR:busy: another command is running; send this message again when it has ended\n";

void zrCommandObject::AnswerBusy()
{
    // The client whose message runs is not answered: its next message keeps
    // its place.
    if (AnswersBusy()) GetServer().AnswerBusy(kBusyReply, mRunningRemote);
}

void zrCommandObject::PeekMsg()
{
    if (mMode != 0) {
        AnswerBusy();
        return;
    }
    Server& s = GetServer();
    while (const char* msg = s.getMessage(0, 0)) {
        const std::string text = msg;  // the buffer is reused by the next receive
        SetMode(1, true);
        mReply = "";
        Execute(text.c_str());
        SetMode(0, false);
        s.sendMessage(mReply.Chars());
    }
}

void zrCommandObject::ExecuteRemoteScript(int childPid)
{
    Server& s = GetServer();
    const int before = mMode;
    SetMode(1, false);
    const auto start = std::chrono::steady_clock::now();
    const auto serveOne = [&]() {
        if (const char* msg = s.getMessage(0, 50)) {
            const std::string text = msg;
            mReply = "";
            SetMode(1, true);
            Execute(text.c_str());
            SetMode(1, false);
            s.sendMessage(mReply.Chars());
        }
        SpinEvents();
    };
    int exitCode = -1;
    bool exited = false;
    while (!zrerr() && !s.isConnected()) {
        serveOne();
        if (s.isConnected()) break;
        if (zrChildHasExited(childPid, &exitCode)) {
            exited = true;
            // A last look: the script may have connected just before ending.
            serveOne();
            if (!s.isConnected())
                zrerr().set("python script ended (exit status %d) without connecting to the script server\n", exitCode);
            break;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited > mSettings.pythonConnectTimeoutMs) {
            zrerr().set("python script did not connect to the script server within %d ms\n",
                        mSettings.pythonConnectTimeoutMs);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!zrerr() && s.isConnected()) serveOne();
    SetMode(before, false);
    if (!exited) zrChildRelease(childPid);
}

bool zrCommandObject::RestartForPython()
{
    if (!zrWarnfn(2,
                  "there is currently another program talking to the application\n"
                  "if you continue you will disconnect them\n"))
        return false;
    lprintf("EXECUTING PYTHON SCRIPT...\n");
    InitConnection(GetServer().localport());
    return true;
}

bool zrCommandObject::StartPython(const std::vector<std::string>& args)
{
    std::vector<std::string> argv;
    argv.push_back(mSettings.pythonInterpreter[0] ? mSettings.pythonInterpreter : "python3");
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::pair<std::string, std::string>> env = {
        {"TESSOLAN_PORT", std::to_string(GetServer().localport())}};
    const int pid = zrSpawnChild(argv, env);
    if (pid < 0) {
        zrerr().set("unable to run python script\n");
        zrerr().set("make sure the python executable is in your path\n");
        return false;
    }
    ExecuteRemoteScript(pid);
    return true;
}

void zrCommandObject::Runfromfile(const char* path)
{
    if (!path || !*path) return;
    const ZRString full = sFullPath(ZRString(path));
    if (mSettings.commandLogFile[0] && zrFileExists(mSettings.commandLogFile) &&
        sFullPath(ZRString(mSettings.commandLogFile)) == full) {
        if (!zrWarnfn(1, "batch file is also the COMMAND log file\nthis will be overwitten. Continue?")) return;
    }
    FolderScope folder(sPathOnly(full));
    const char* dot = std::strrchr(path, '.');
    const bool isPython = dot && std::strcmp(dot + 1, "py") == 0;
    if (isPython) {
        if (!zrFileExists(full.Chars())) {
            zrerr().set("could not open file:\n%s\n", path);
            return;
        }
        if (IsConnectionActive()) {
            if (!RestartForPython()) return;
        } else if (!IsConnectionInitialised()) {
            zrerr().set("Script server not running");
        }
        if (zrerr()) return;
        StartPython({std::string(full.Chars())});
        return;
    }
    FBuff text;
    text.LoadFile(full.Chars());
    if (zrerr()) return;
    SetMode(2, false);
    Execute(text.getText() ? text.getText() : "");
    SetMode(0, false);
}

void zrCommandObject::RunScript(int language, const FBuff& text, const ZRString& parameters)
{
    // The parameter text is split into words at blanks.
    std::vector<std::string> arguments;
    const std::string words = parameters.Chars();
    size_t i = 0;
    while (i < words.size()) {
        while (i < words.size() && words[i] == ' ') ++i;
        size_t j = i;
        while (j < words.size() && words[j] != ' ') ++j;
        if (j > i) arguments.push_back(words.substr(i, j - i));
        i = j;
    }
    RunScript(language, text, arguments);
}

void zrCommandObject::RunScript(int language, const FBuff& text, const std::vector<std::string>& arguments)
{
    if (language == 0) {
        SetMode(2, false);
        Execute(text.getText() ? text.getText() : "");
        SetMode(0, false);
        return;
    }
    if (language != 1) {
        zrerr().set("unknown language type\n");
        return;
    }
    if (mTempScript.Length()) std::remove(mTempScript.Chars());
    mTempScript = zrGetTempFileName("");
    if (mTempScript.Length()) {
        FBuff copy(text);
        copy.SaveFile(mTempScript.Chars());
    }
    if (!mTempScript.Length() || !zrFileExists(mTempScript.Chars())) {
        zrerr().set("could not open file:\n%s\n", mTempScript.Chars());
        return;
    }
    if (IsConnectionActive()) {
        if (!RestartForPython()) return;
    } else if (!IsConnectionInitialised()) {
        lprintf("EXECUTING PYTHON SCRIPT...\n");
        InitConnection(mSettings.scriptPort);
        if (!IsConnectionInitialised())
            zrerr().set("could not start the script server on port %d\n", mSettings.scriptPort);
    }
    if (zrerr()) return;
    std::vector<std::string> args{std::string(mTempScript.Chars())};
    args.insert(args.end(), arguments.begin(), arguments.end());
    StartPython(args);
}

void zrCommandObject::LoadSettings(zrSettingsStore& store)
{
    copyField(mSettings.commandLogFile, store.ReadString("commandLogFile", mSettings.commandLogFile));
    copyField(mSettings.outputLogFile, store.ReadString("outputLogFile", mSettings.outputLogFile));
    mSettings.pauseOnError = store.ReadBool("pauseOnError", mSettings.pauseOnError);
    mSettings.stopOnError = store.ReadBool("stopOnError", mSettings.stopOnError);
    mSettings.stepByStep = store.ReadBool("stepByStep", mSettings.stepByStep);
    mSettings.enableRecord = store.ReadBool("enableRecord", mSettings.enableRecord);
    mSettings.scriptPort = store.ReadInt("scriptPort", mSettings.scriptPort);
    mSettings.listenOnAllInterfaces = store.ReadBool("listenOnAllInterfaces", mSettings.listenOnAllInterfaces);
    copyField(mSettings.pythonInterpreter, store.ReadString("pythonInterpreter", mSettings.pythonInterpreter));
    mSettings.pythonConnectTimeoutMs = store.ReadInt("pythonConnectTimeout", mSettings.pythonConnectTimeoutMs);
}

void zrCommandObject::SaveSettings(zrSettingsStore& store) const
{
    store.WriteString("commandLogFile", mSettings.commandLogFile);
    store.WriteString("outputLogFile", mSettings.outputLogFile);
    store.WriteBool("pauseOnError", mSettings.pauseOnError);
    store.WriteBool("stopOnError", mSettings.stopOnError);
    store.WriteBool("stepByStep", mSettings.stepByStep);
    store.WriteBool("enableRecord", mSettings.enableRecord);
    store.WriteInt("scriptPort", mSettings.scriptPort);
    store.WriteBool("listenOnAllInterfaces", mSettings.listenOnAllInterfaces);
    store.WriteString("pythonInterpreter", mSettings.pythonInterpreter);
    store.WriteInt("pythonConnectTimeout", mSettings.pythonConnectTimeoutMs);
}
