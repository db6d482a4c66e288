#include "zrcore/app/zrcmdobjectgui.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrdeferdestroy.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/project/zrserver.h"

namespace {
zrCommandObjectGUI::OutputFn outputFn = nullptr;
bool windowOutput = true;
// The question about existing log files comes at most once per run.
bool askAboutLogs = true;

void AskToClear(const char* file, const char* what)
{
    if (!file[0] || !zrFileExists(file)) return;
    const wxString text = wxString("Macro recording is enabled. Clear existing ") + what +
                          " log file?\n(If you click \"No\" commands will be appended to existing file.)";
    if (zrMessageBox(text, wxString::FromUTF8(zrProgTitle.Chars()), wxYES_NO, nullptr) == wxYES)
        std::remove(file);  // one that cannot be deleted is appended to
}
}  // namespace

void zrEnableCommandWindowOutput(bool on) { windowOutput = on; }

namespace {
bool Yielding()
{
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop && loop->IsYielding();
}
}  // namespace

void CommandTimer::Notify()
{
    // The poll is an action of its own: what reading or answering a
    // client's message throws ends this tick, and the next tick serves on.
    zrWindowAction([this] { Poll(); });
}

void CommandTimer::Poll()
{
    if (!mOwner || !mOwner->IsConnectionInitialised()) return;
    // A tick during a calculation or a served message runs nothing (commands
    // never nest); the other clients get the busy reply at once instead of
    // waiting for the calculation to end.
    if (zrDoingPeekMessage() || running != 0) {
        mOwner->AnswerBusy();
        return;
    }
    // While the user answers a box or a dialog, or the toolkit's events are
    // let through from inside running code, a client's command waits: the
    // code that opened the box goes on afterwards with the windows, nodes
    // and projects it holds, which the command could delete under it.  The
    // timer polls slowly meanwhile and serves the command once that code has
    // returned.  (Under a command or a script of its own the command object
    // answers the others busy, as before.)
    if (mOwner->getMode() == 0 && (zrModalDepth() > 0 || Yielding())) {
        if (GetInterval() != SlowestMs) Start(SlowestMs);
        return;
    }
    mOwner->PeekMsg();
    const int now = GetInterval();
    int next = now;
    if (mOwner->getRemoteActivity() != mSeen) {
        mSeen = mOwner->getRemoteActivity();
        mQuietMs = 0;
        next = FastMs;
    } else {
        mQuietMs += now;
        if (mQuietMs >= QuietMsBeforeBackOff) {
            // Quiet: wait for the server's descriptor rather than polling.
            if (!zrCommandObject::GetServer().hasPartialMessage() && mOwner->WatchServer()) {
                Stop();
                return;
            }
            next = std::min(now * 2, int(SlowestMs));
        }
    }
    if (next != now) Start(next);
}

void CommandTimer::Wake()
{
    mQuietMs = 0;
    if (!IsRunning() || GetInterval() != FastMs) Start(FastMs);
}

// Watches the server's readiness descriptor while the timer is stopped.  The
// first sign of activity removes the watch and starts the timer, which does
// the serving; so the watch never fires twice for the same data, also not
// while a calculation lets events through.
struct zrCommandObjectGUI::ServerWatch : public wxEventLoopSourceHandler {
    explicit ServerWatch(zrCommandObjectGUI* o) : owner(o) {}
    void OnReadWaiting() override { Fire(); }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override { Fire(); }
    void Fire()
    {
        // The handler outlives its source: the event loop may still call it
        // for the same wake-up after the source is gone.
        delete source;
        source = nullptr;
        if (owner->mTimer) owner->mTimer->Wake();
    }
    zrCommandObjectGUI* owner;
    wxEventLoopSource* source = nullptr;
};

bool zrCommandObjectGUI::WatchServer()
{
    const int fd = GetServer().activityFd();
    if (fd < 0) return false;
    if (!mWatch) mWatch.reset(new ServerWatch(this));
    if (!mWatch->source) mWatch->source = wxEventLoopBase::AddSourceForFD(fd, mWatch.get(), wxEVENT_SOURCE_INPUT);
    return mWatch->source != nullptr;
}

void zrCommandObjectGUI::UnwatchServer()
{
    if (!mWatch) return;
    delete mWatch->source;
    mWatch->source = nullptr;
}

zrCommandObjectGUI::zrCommandObjectGUI(ZRObject* app) : zrCommandObject(app) {}

zrCommandObjectGUI::~zrCommandObjectGUI()
{
    CloseConnection();
    mWatch.reset();
}

zrCommandObjectGUI::OutputFn zrCommandObjectGUI::setOutputFn(OutputFn fn)
{
    OutputFn old = outputFn;
    outputFn = fn;
    return old;
}

void zrCommandObjectGUI::WriteToOutput(const char* text)
{
    if (!text || !windowOutput) return;
    if (outputFn)
        outputFn(text);
    else
        lprintf("%s\n", text);
}

void zrCommandObjectGUI::SpinEvents() { RunSignal::Spin(); }

void zrCommandObjectGUI::GetData()
{
    if (getMode() == 1) return;
    zrCommandSettings& s = Settings();
    if (s.commandLogFile[0]) {
        // Only the file-name part decides: a folder with a dot does not count.
        const ZRString name = sFileNameOnly(ZRString(s.commandLogFile));
        const size_t n = std::strlen(s.commandLogFile);
        // A path too long for the extension keeps its name unchanged.
        if (!std::strchr(name.Chars(), '.') && n + 4 < sizeof s.commandLogFile)
            std::memcpy(s.commandLogFile + n, ".sct", 5);
    }
    if (askAboutLogs) {
        askAboutLogs = false;
        AskToClear(s.commandLogFile, "COMMAND");
        AskToClear(s.outputLogFile, "OUTPUT");
    }
}

void zrCommandObjectGUI::Record(const char* command)
{
    GetData();
    if (Settings().enableRecord) zrCommandObject::Record(command);
}

bool zrCommandObjectGUI::AskStepByStep(const char* statement)
{
    zrApp* app = zrApp::getInstance();
    wxWindow* parent = app ? app->getMainWindow() : nullptr;
    wxDialog dialog;
    if (!wxXmlResourceStat::Get()->LoadDialog(&dialog, parent, "IDD_STEPBYSTEP"))
        return zrMessageBox(wxString("proceed with this command?\n") + wxString::FromUTF8(statement), "Step by step",
                            wxYES_NO, parent) == wxYES;
    dialog.Bind(
        wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_OK); }, XRCID("IDOK"));
    dialog.Bind(
        wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_CANCEL); }, XRCID("IDCANCEL"));
    dialog.Bind(wxEVT_CLOSE_WINDOW, [&dialog](wxCloseEvent&) { dialog.EndModal(wxID_CANCEL); });
    wxWindow* placeholder = dialog.FindWindow(XRCID("IDC_COMMAND"));
    wxStaticText* text = new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(statement), wxDefaultPosition,
                                          wxDefaultSize, 0, "IDC_STATEMENT");
    if (placeholder) {
        placeholder->Hide();
        if (wxSizer* sizer = placeholder->GetContainingSizer()) sizer->Replace(placeholder, text);
    }
    dialog.Layout();
    if (wxSizer* sizer = dialog.GetSizer()) sizer->Fit(&dialog);
    const wxSize size = dialog.GetSize();
    dialog.SetSize(std::max(text->GetBestSize().GetWidth(), size.GetWidth()) + 20, size.GetHeight());
    dialog.CentreOnParent();
    return dialog.ShowModal() == wxID_OK;
}

bool zrCommandObjectGUI::OnParseCommand(const char* statement, const char* output, int phase)
{
    // Floating-point flags raised before a statement were raised by the
    // interface (the toolkit's drawing), not by the statement's calculation.
    if (phase == 1) std::feclearexcept(FE_ALL_EXCEPT);
    GetData();
    if (getMode() == 1) ++mRemoteActivity;
    if (phase == 1 && getMode() == 2 && Settings().stepByStep && !AskStepByStep(statement ? statement : ""))
        return false;
    return zrCommandObject::OnParseCommand(statement, output, phase);
}

void zrCommandObjectGUI::InitConnection(int port)
{
    zrCommandObject::InitConnection(port);
    // Give the server a moment to come up before its first poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (zrerr()) {
        zrerr().display(1);
        return;
    }
    if (!mTimer) mTimer.reset(new CommandTimer(this));
    if (!mTimer->Start(CommandTimer::FastMs)) lprintf("failed to start timer\n");
}

void zrCommandObjectGUI::CloseConnection()
{
    UnwatchServer();
    zrCommandObject::CloseConnection();
    mTimer.reset();
}
