// The application's command interpreter: the root name "app", the modes of
// execution (idle, remote, command line), echo, command and output logs,
// replies of "RETVAL:"/"ERROR:" parts for remote clients, script files,
// script-node texts and Python scripts that run as separate processes and
// send their commands back through the process's one script server.
#ifndef ZRCORE_PROJECT_ZRCMDOBJECT_H
#define ZRCORE_PROJECT_ZRCMDOBJECT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrstring.h"
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "zrcore/object/zrcommand.h"

class FBuff;
class Server;
class ZRObject;

// Where the application keeps its settings; the application fills it (from
// its configuration file) and hands it to LoadSettings / SaveSettings.
class zrSettingsStore {
public:
    virtual ~zrSettingsStore() = default;
    virtual bool ReadBool(const char* key, bool def) = 0;
    virtual int ReadInt(const char* key, int def) = 0;
    virtual ZRString ReadString(const char* key, const char* def) = 0;
    virtual void WriteBool(const char* key, bool value) = 0;
    virtual void WriteInt(const char* key, int value) = 0;
    virtual void WriteString(const char* key, const char* value) = 0;
};

struct zrCommandSettings {
    char commandLogFile[260] = "";
    char outputLogFile[260] = "";
    bool pauseOnError = true;
    bool stopOnError = true;
    bool stepByStep = false;
    bool enableRecord = false;
    // Script server and Python runs.
    int scriptPort = 5101;               // port a script node's Python run starts the server on
    bool listenOnAllInterfaces = false;  // otherwise loopback only
    char pythonInterpreter[260] = "python3";
    int pythonConnectTimeoutMs = 30000;  // a started script must connect within this
};

class zrCommandObject : public ZRCommandBase {
public:
    explicit zrCommandObject(ZRObject* app);
    ~zrCommandObject() override;

    ZRObject* FindInApp(const char* name) override;
    bool IsKeyword(const char* name) override;
    bool OnParseCommand(const char* statement, const char* output, int mode) override;
    virtual void InitConnection(int port);
    virtual void CloseConnection();
    virtual void Record(const char* command);
    virtual void WriteToOutput(const char* text);

    void ExecuteFromCommandLine(const char* text);
    // The reply; valid until the next remote execution.
    const char* ExecuteFromRemote(const char* text);
    static bool EnableEcho(bool on);

    bool IsConnectionInitialised() const;
    bool IsConnectionActive() const;
    // Answers every message already waiting at the script server.  Called
    // while an execution is under way (from the event pump of a running
    // command), it runs nothing and answers the other clients' messages at
    // once with the busy reply instead (see AnswerBusy).
    void PeekMsg();
    // While a command runs (a remote client's, or a calculation started in
    // the GUI): accepts waiting clients and answers each message of a
    // client other than the one being served with kBusyReply, so that no
    // client waits for another's command to end.  Commands still run one at
    // a time, in the order they are served.  Does nothing between the
    // messages of a Python script that the application serves itself.
    // Safe on any thread: while the server runs, a thread of this object
    // calls it whenever a command or a calculation runs, however long the
    // calculation goes without letting events through.
    void AnswerBusy();
    static const char* const kBusyReply;
    // Calculations that do not come as a command (the GUI's run levels)
    // mark their run, so that clients are answered busy meanwhile.
    void CalculationRuns(bool begins);
    void Runfromfile(const char* path);
    // language 0 commands, 1 Python (parameters: blank-separated words).
    void RunScript(int language, const FBuff& text, const ZRString& parameters);
    // The same with the script's arguments given one by one, so that an
    // argument may hold blanks (script nodes keep each parameter whole).
    void RunScript(int language, const FBuff& text, const std::vector<std::string>& arguments);

    zrCommandSettings& Settings() { return mSettings; }
    void LoadSettings(zrSettingsStore& store);
    void SaveSettings(zrSettingsStore& store) const;
    int getMode() const { return mMode; }
    // Whether a client's message now gets the busy reply.
    bool AnswersBusy() const;
    // The process's script server.
    static Server& GetServer();

protected:
    // Lets the GUI handle its events while a Python script is served; a
    // cancellation it raises (error 503) ends the serving.
    virtual void SpinEvents() {}

private:
    void ExecuteRemoteScript(int childPid);
    void WriteIndented(const char* text);
    void AppendToFile(const char* file, const char* text);
    bool StartPython(const std::vector<std::string>& argv);
    bool RestartForPython();
    // The mode and whether a remote client's message runs; wakes the
    // busy-answering thread.
    void SetMode(int mode, bool runningRemote);
    void StartBusyAnswers();
    void StopBusyAnswers();
    struct BusyAnswers;

    zrCommandSettings mSettings;
    std::atomic<int> mMode{0};
    std::atomic<bool> mRunningRemote{false};  // a remote client's message is being executed
    std::atomic<int> mCalculations{0};        // open calculation runs (CalculationRuns)
    std::unique_ptr<BusyAnswers> mBusy;
    ZRString mReply;
    ZRObject* mApp;
    ZRString mTempScript;
};

ZRCORE_API_END
#endif
