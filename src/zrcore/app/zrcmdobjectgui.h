// The command object of the GUI: the interpreter of the process, which
// keeps the GUI alive while it serves a script and sends command output to
// the command window (or, before there is one, to the Messages page).  It
// asks before each typed statement in step-by-step mode, records macros only
// when recording is enabled, gives the command log its default extension
// ".sct", asks once per run whether existing log files should be cleared,
// and polls the script server from a timer while the server runs.
#ifndef ZRCORE_APP_ZRCMDOBJECTGUI_H
#define ZRCORE_APP_ZRCMDOBJECTGUI_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <memory>

#include <wx/timer.h>

#include "zrcore/project/zrcmdobject.h"

class zrCommandObjectGUI;

// Polls the script server of its command object.  It fires every 2 ms while
// remote commands arrive; after half a second without one it stops, and the
// event loop watches the server's readiness descriptor instead, which
// starts it again as soon as a client connects or sends: an idle program is
// not woken at all (each wake would also run the toolkit's idle and
// update-interface work).  Where the server has no such descriptor, or a
// message has begun and its time limit must be watched, the timer backs off
// to a quarter of a second instead of stopping.
class CommandTimer : public wxTimer {
public:
    explicit CommandTimer(zrCommandObjectGUI* owner) : mOwner(owner) {}
    void Notify() override;
    // Serve fast again (the server has something to do).
    void Wake();

    enum { FastMs = 2, SlowestMs = 256, QuietMsBeforeBackOff = 500 };

private:
    void Poll();
    zrCommandObjectGUI* mOwner;
    int mQuietMs = 0;
    unsigned mSeen = 0;
};

class zrCommandObjectGUI : public zrCommandObject {
public:
    explicit zrCommandObjectGUI(ZRObject* app);
    // Closes the script server and the client connection first.
    ~zrCommandObjectGUI() override;
    void WriteToOutput(const char* text) override;
    bool OnParseCommand(const char* statement, const char* output, int phase) override;
    void InitConnection(int port) override;
    void CloseConnection() override;
    void Record(const char* command) override;

    // Where command output goes; null: the Messages page.
    typedef void (*OutputFn)(const char* text);
    static OutputFn setOutputFn(OutputFn fn);

    // The polling timer; null while no server runs.
    CommandTimer* getTimer() const { return mTimer.get(); }
    // Counts the statements served for remote clients (the timer's activity).
    unsigned getRemoteActivity() const { return mRemoteActivity; }

protected:
    void SpinEvents() override;
    void GetData();

private:
    friend class CommandTimer;
    struct ServerWatch;
    bool AskStepByStep(const char* statement);
    // Lets the event loop wake the timer when the server has something to
    // do; false when the server offers no descriptor to watch.
    bool WatchServer();
    void UnwatchServer();

    std::unique_ptr<CommandTimer> mTimer;
    std::unique_ptr<ServerWatch> mWatch;
    unsigned mRemoteActivity = 0;
};

// Switches the output to the command window on or off; off drops it.
void zrEnableCommandWindowOutput(bool on);

ZRCORE_API_END
#endif
