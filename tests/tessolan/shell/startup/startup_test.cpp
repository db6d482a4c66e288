// The program's start-up in this process, as the toolkit runs it: an empty
// settings file, a command line whose "-pt" value is no number.  What the
// user sees first: the messages, the window layout, the chapters loaded, the
// splash gone; and the settings written on exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/log.h>

#include "tessolan/shell/tsapp.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/shell/tssettings.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/platform/zrsysinfo.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/dialogs/zrprogressbar.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

AppClass* app = nullptr;
bool initOk = false;
std::string settingsFile;
std::vector<std::string> boxes;
std::vector<std::string> splashesDuringInit;

int RecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    boxes.push_back(std::string(text.utf8_str()));
    return wxOK;
}

// Counts the splash windows alive while the start-up prints its first line.
void Tap(const ZRString& text, bool)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<zrSplashWindow*>(w) && w->IsShown()) splashesDuringInit.push_back(text.Chars());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class StartupEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessolan_startup_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        settingsFile = std::string(tmpl) + "/TESSOLAN.conf";
        AppClass::setSettingsPath(settingsFile.c_str());
        static int argc = 3;
        static char name[] = "tessolan", pt[] = "-pt", bad[] = "abc";
        static char* argv[] = {name, pt, bad, nullptr};
        app = new AppClass;
        wxApp::SetInstance(app);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        delete wxLog::SetActiveTarget(new wxLogStderr);
        zrSetMessageBoxSeam(RecordBox);
        zrApp::setMessageTap(Tap);
        initOk = wxTheApp->CallOnInit();
        zrApp::setMessageTap(nullptr);
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    void TearDown() override
    {
        if (app) app->OnExit();
        wxEntryCleanup();
    }
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new StartupEnvironment);

std::vector<std::string> Messages()
{
    std::vector<std::string> out;
    wxListBox* list = app->getMessagesListBox();
    if (!list) return out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(std::string(list->GetString(i).utf8_str()));
    return out;
}

TEST(Startup, ShowsTheWelcomeAndTheThreadCountInTheMessageWindow)
{
    ASSERT_TRUE(initOk);
    const std::vector<std::string> m = Messages();
    std::string all;
    for (const std::string& l : m) all += l + "\n";
    auto index = [&m](const std::string& line) {
        for (size_t i = 0; i < m.size(); ++i)
            if (m[i] == line) return int(i);
        return -1;
    };
    const int threads = index("4 threads started");
    const int welcome = index("Welcome to TESSOLAN!");
    EXPECT_GE(threads, 0) << all;
    EXPECT_GE(welcome, 0) << all;
    EXPECT_LT(threads, welcome) << "the workers start before the welcome";
    // The line names the setting; the pool holds no more threads than the
    // processors the program may run on (fewer under an affinity mask).
    EXPECT_EQ(zrTask::getNumThreads(), std::min(4, zrGetNumLogicalProcessors()));
    // "-pt abc" starts no server and says nothing about it.
    EXPECT_FALSE(zrAppBase::getCommandObj().IsConnectionInitialised());
    for (const std::string& l : m) {
        EXPECT_EQ(l.find("server"), std::string::npos) << l;
        EXPECT_EQ(l.find("port"), std::string::npos) << l;
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST(Startup, MainWindowLayoutWithAnEmptyConfiguration)
{
    ASSERT_TRUE(initOk);
    wxFrame* frame = app->getMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), "TESSOLAN");
    EXPECT_EQ(frame->GetPosition(), wxPoint(20, 20));
    // A first start sizes the window to the screen (at least 60 x 75 % of
    // it), never below its minimum of 500 x 400, and within the screen.
    const wxSize screen = wxGetDisplaySize(), size = frame->GetSize();
    EXPECT_GE(size.x, 500);
    EXPECT_GE(size.y, 400);
    EXPECT_GE(size.x, int(screen.x * 0.6));
    EXPECT_GE(size.y, int(screen.y * 0.75));
    EXPECT_LE(size.x, screen.x);
    EXPECT_LE(size.y, screen.y);
    EXPECT_EQ(app->projectWindowWidth, 200);
    EXPECT_EQ(tsSettings.maxCpuCores, 4);
}

// A fresh start prints no warning (the shipped plug-in loads quietly), so
// the project tree stays in front; a warning after start-up brings the
// Warnings page forward.
TEST(Startup, TheProjectTreeIsInFrontUntilAWarningArrives)
{
    ASSERT_TRUE(initOk);
    wxListBox* warnings = app->getWarningsListBox();
    ASSERT_NE(warnings, nullptr);
    std::string all;
    for (unsigned i = 0; i < warnings->GetCount(); ++i) all += std::string(warnings->GetString(i).utf8_str()) + "\n";
    EXPECT_EQ(warnings->GetCount(), 0u) << all;
    zrNotebook* nb = app->getNotebookWindow();
    ASSERT_NE(nb, nullptr);
    ASSERT_NE(nb->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(nb->GetCurrentPage(), app->getTreeWindow()) << "page " << nb->GetSelection();
    EXPECT_TRUE(app->getCmdlineWindow() && app->getCmdlineWindow()->IsShownOnScreen());
    EXPECT_TRUE(app->getMainWindow() && app->getMainWindow()->IsShownOnScreen());

    wlprintf("a warning after start-up\n");
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    EXPECT_EQ(nb->GetCurrentPage(), static_cast<wxWindow*>(warnings));
    nb->SetSelection(0);
    app->ClearWarnings();
}

TEST(Startup, SplashStaysUpDuringStartupAndIsGoneAfter)
{
    ASSERT_TRUE(initOk);
    EXPECT_FALSE(splashesDuringInit.empty()) << "the splash is shown while the start-up prints";
    for (wxWindow* w : wxTopLevelWindows) EXPECT_EQ(dynamic_cast<zrSplashWindow*>(w), nullptr);
}

TEST(Startup, LoadsTheCoreAndProgramChapters)
{
    ASSERT_TRUE(initOk);
    EXPECT_EQ(app->getQueuedResourceCount(), 0u);
    for (const char* chapter : {"tsdialogswxr", "wgdialogswxr", "menuswxr", "svdialogswxr", "wgmenuswxr", "svmenuswxr",
                                "wgthermdwxr", "wgthermmwxr"}) {
        SCOPED_TRACE(chapter);
        char* text = zrLoadUserResource(chapter, "WXRDATA", zrMainProgramModule());
        EXPECT_NE(text, nullptr) << "embedded in the program";
        delete[] text;
    }
    wxDialog d;
    EXPECT_TRUE(wxXmlResourceStat::Get()->LoadDialog(&d, nullptr, "IDD_STEPBYSTEP"));
    d.Destroy();
}

// "moderamcache" is the profile pool's memory limit: a value stored through
// the command language, the settings read at start-up and "setdefaults"
// each set it at once.
TEST(Startup, ModeRamCacheSetsTheProfileMemoryLimit)
{
    ASSERT_TRUE(initOk);
    struct Row {
        const char* name;
        const char* value;
        double limit;
    };
    const Row rows[] = {{"a limit", "3", 3}, {"another", "12", 12}, {"none", "0", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ZRCommandElt e = app->getPublishedElt("moderamcache", false);
        ASSERT_TRUE(e.alloced());
        app->SetParam(e, r.value, "moderamcache");
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(tsSettings.modeRamCache, int(r.limit));
        EXPECT_EQ(wgGetVMPMemoryLimit(), r.limit);
    }
    tsSettings.modeRamCache = 7;
    tsApplySettings();
    EXPECT_EQ(wgGetVMPMemoryLimit(), 7);
    app->getPublishedElt("setdefaults", false).ExecuteFn("");
    EXPECT_EQ(wgGetVMPMemoryLimit(), 0);
    EXPECT_EQ(tsSettings.modeRamCache, 0);
}

TEST(Startup, ExitWritesTheSettingsFile)
{
    ASSERT_TRUE(initOk);
    std::remove(settingsFile.c_str());
    app->OnExit();
    const std::string conf = ReadFile(settingsFile);
    for (const char* key :
         {"defaultLambda=1.55", "errlim=1e-12", "maxCpuCores=4", "[baseSettings]", "mainWidth=500", "mainX=20"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(conf.find(key), std::string::npos) << conf;
    }
}

}  // namespace
