// What the window tests that start the program's application class
// themselves share: the start and end of the toolkit with the settings and
// the command log in a fresh folder, the event pump, the command log read
// line by line, a command run that must succeed, a menu command as the
// toolkit delivers it, and a grab of a frame from the screen.  A program
// registers one environment (one toolkit start and cleanup per program).
#ifndef TESTS_TESSOLAN_WINDOW_ENV_H
#define TESTS_TESSOLAN_WINDOW_ENV_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

#include "tessolan/shell/tsapp.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/project/zrcmdobject.h"

namespace winenv {

inline void Pump()
{
    for (int i = 0; i < 4; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// The application class started once for the program: its settings file
// and command log in a fresh folder under /tmp named after the program,
// message boxes through box, and hook (if any) registered for the modal
// dialogs while it runs.  A program whose windows need more set up before
// the application starts (frame registrations, canvas options) passes
// beforeInit; one that keeps worker threads passes beforeExit to stop them
// while the application still stands.
class AppEnvironment : public ::testing::Environment {
public:
    AppEnvironment(const char* folderName, zrMessageBoxFn boxFn, wxModalDialogHook* modalHook = nullptr,
                   std::function<void()> beforeInitFn = {}, std::function<void()> beforeExitFn = {})
        : folder(folderName), box(boxFn), hook(modalHook), beforeInit(std::move(beforeInitFn)),
          beforeExit(std::move(beforeExitFn))
    {
    }
    void SetUp() override
    {
        std::string path = std::string("/tmp/tessolan_") + folder + "_XXXXXX";
        std::vector<char> tmpl(path.begin(), path.end());
        tmpl.push_back(0);
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        const std::string dir = tmpl.data();
        AppClass::setSettingsPath((dir + "/TESSOLAN.conf").c_str());
        log = dir + "/commands.log";
        static int argc = 1;
        static char name[] = "tessolan";
        static char* argv[] = {name, nullptr};
        app = new AppClass;
        wxApp::SetInstance(app);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        delete wxLog::SetActiveTarget(new wxLogStderr);
        zrSetMessageBoxSeam(box);
        if (hook) hook->Register();
        if (beforeInit) beforeInit();
        initOk = wxTheApp->CallOnInit();
        Pump();
    }
    void TearDown() override
    {
        if (hook) hook->Unregister();
        if (beforeExit) beforeExit();
        if (app) app->OnExit();
        wxEntryCleanup();
    }

    AppClass* app = nullptr;
    bool initOk = false;
    std::string log;

private:
    const char* folder;
    zrMessageBoxFn box;
    wxModalDialogHook* hook;
    std::function<void()> beforeInit;
    std::function<void()> beforeExit;
};

// Answers the program's modal dialogs from a queue, in the order they
// open: each answer runs inside the dialog's modal loop and ends it itself.
// No test waits for a person: a dialog without a queued answer is
// cancelled and counted.
class AnswerQueue : public wxModalDialogHook {
public:
    std::deque<std::function<void(wxDialog*)>> answers;
    int unanswered = 0;

protected:
    int Enter(wxDialog* d) override
    {
        if (!answers.empty()) {
            auto answer = answers.front();
            answers.pop_front();
            wxTheApp->CallAfter([answer, d] { answer(d); });
            return wxID_NONE;
        }
        ++unanswered;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

inline zrCommandObject& Commands() { return zrAppBase::getCommandObj(); }

// What the command log holds since the last call, one statement a line.
inline std::vector<std::string> TakeLog(const std::string& log)
{
    std::vector<std::string> lines;
    {
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
    }
    std::ofstream(log, std::ios::trunc);
    return lines;
}

// A command that must succeed; its error, if any, is reported and cleared.
inline void Run(const std::string& text)
{
    Commands().Execute(text.c_str());
    EXPECT_FALSE(zrerr()) << text << ": " << zrerr().chars();
    zrerr().reset();
}

// A menu command as the toolkit delivers it: queued, then handled in the loop.
inline void PostMenu(wxFrame* frame, int id)
{
    frame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, id));
    Pump();
}

// The window as it is on the screen (placed by the caller), saved as a PNG
// under the build folder's screenshots; returns the share of its pixels
// that differ from the black of the bare screen (0 when it could not be
// grabbed).  The server maps and paints the window in its own time: it is
// grabbed at least minGrabs times and until that share reaches enough, at
// most maxGrabs times (500: about ten seconds on a loaded machine).
inline double GrabFrame(wxWindow* frame, const std::string& file, int minGrabs, double enough, int maxGrabs = 500)
{
    const wxRect r = frame->GetScreenRect();
    if (r.width <= 0 || r.height <= 0) return 0;
    wxImage img;
    double share = 0;
    for (int attempt = 0; attempt < maxGrabs && (attempt < minGrabs || share < enough); ++attempt) {
        // Still partly bare after the first tries: with other programs'
        // windows coming and going on the same display, an expose can come
        // before the window is laid out, and nothing asks again.
        if (attempt >= minGrabs && attempt % 10 == 0) {
            frame->Refresh();
            frame->Update();
        }
        wxYield();
        wxMilliSleep(20);
        wxBitmap bmp(r.width, r.height, 24);
        {
            wxScreenDC screen;
            wxMemoryDC mem(bmp);
            mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        }
        img = bmp.ConvertToImage();
        const unsigned char* d = img.GetData();
        long painted = 0;
        for (long i = 0; i < long(r.width) * r.height; ++i)
            if (d[3 * i] || d[3 * i + 1] || d[3 * i + 2]) ++painted;
        share = double(painted) / (double(r.width) * r.height);
    }
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    img.SaveFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str()), wxBITMAP_TYPE_PNG);
    return share;
}

// A window's own pixels read back from the display (placed and raised by
// the caller), saved as a PNG under the build folder's screenshots; returns
// its distinct colours (0 when it could not be captured, at most 100).
// Grabbed at least minGrabs times and until more than three colours show,
// at most maxGrabs times; with pump the events are handled between grabs
// (not from inside a dialog that must not yet see them).
inline int GrabClient(wxWindow* w, const std::string& file, int minGrabs, int maxGrabs, bool pump)
{
    wxImage img;
    std::set<long> colours;
    for (int attempt = 0; attempt < maxGrabs && (attempt < minGrabs || colours.size() <= 3); ++attempt) {
        wxYield();
        wxMilliSleep(20);
        // A blank picture after the first tries: the expose may have come
        // before the window's content was laid out, so ask for a repaint.
        if (attempt >= minGrabs) w->Refresh();
        w->Update();
        if (pump) Pump();
        const wxSize size = w->GetClientSize();
        if (size.x <= 0 || size.y <= 0) return 0;
        wxBitmap bmp(size.x, size.y, 24);
        {
            wxClientDC source(w);
            wxMemoryDC target(bmp);
            target.Blit(0, 0, size.x, size.y, &source, 0, 0);
        }
        img = bmp.ConvertToImage();
        colours.clear();
        const unsigned char* d = img.GetData();
        for (long i = 0; i < long(size.x) * size.y && colours.size() < 100; ++i)
            colours.insert((long(d[3 * i]) << 16) | (long(d[3 * i + 1]) << 8) | d[3 * i + 2]);
    }
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    img.SaveFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str()), wxBITMAP_TYPE_PNG);
    return int(colours.size());
}

// The canvas's picture painted into memory on white and saved as a PNG
// under the build folder's screenshots; returns its distinct colours,
// counted up to maxColours (1 for a blank picture, 0 for no size).
inline int PaintCanvas(uiCanvas* canvas, const std::string& file, size_t maxColours)
{
    const wxSize size = canvas->GetClientSize();
    if (size.x <= 0 || size.y <= 0) return 0;
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        canvas->DoPaint(&dc, RectT<int>(0, 0, size.x, size.y), false, true, true);
    }
    const wxImage img = bmp.ConvertToImage();
    std::set<long> colours;
    const unsigned char* d = img.GetData();
    for (long i = 0; i < long(size.x) * size.y && colours.size() < maxColours; ++i)
        colours.insert((long(d[3 * i]) << 16) | (long(d[3 * i + 1]) << 8) | d[3 * i + 2]);
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    img.SaveFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str()), wxBITMAP_TYPE_PNG);
    return int(colours.size());
}

}  // namespace winenv

#endif
