/*
 * Runs one GUI application for the whole test program and gives the tests access to it. A static
 * initialiser registers the environment, so gtest calls SetUp before the first test and TearDown
 * after the last; App() and Frame() have nothing to hand out before that. SetUp starts the
 * toolkit, installs the output hooks and opens the main frame. From then on message boxes and
 * printed text land in two vectors that keep their entries from test to test until someone clears
 * them.
 */
#include "app_env.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toolbar.h>

#include "guitoolkit.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

namespace {

class TestApp : public zrApp {
public:
    void InitToolBar(wxToolBar* bar) override
    {
        bar->AddStretchableSpace();
        CreateWarnSignal(bar, ZRID_WARNSIGNAL, wxPoint(228, 4), wxSize(16, 16));
        bar->AddControl(getWarnSignal());
        CreateRunCtrl(bar, ZRID_RUNCTRL, wxPoint(250, 4), wxSize(16, 16));
        bar->AddControl(getRunCtrl());
        bar->Realize();
    }
};

TestApp* app = nullptr;
zrMainFrame* frame = nullptr;
std::vector<apptest::Box> boxes;
int answer = wxOK;
std::vector<apptest::Line> tapped;

int RecordBox(const wxString& text, const wxString& caption, long, wxWindow* parent)
{
    boxes.push_back(apptest::Box{std::string(text.utf8_str()), std::string(caption.utf8_str()), parent});
    return answer;
}

void Tap(const ZRString& text, bool warning) { tapped.push_back(apptest::Line{text.Chars(), warning}); }

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        app = new TestApp;
        ASSERT_TRUE(StartTestToolkit("test_zrcore_app", RecordBox, app));
        zrRegisterCoreResources();
        InitialiseZRUtils("TESTAPP", ZRString("1.0"), exitfnHookGUI, warnfnHookGUI, zrWarnfnHookGUI, printLineHookGUI,
                          errorDisplayHookGUI);
        app->setProjectManager(new zrProjectManager);
        frame = new zrMainFrame(nullptr, wxID_ANY, "TESTAPP", wxDEFAULT_FRAME_STYLE);
        app->SetTopWindow(frame);
        frame->Show();
        zrApp::setMessageTap(Tap);
        apptest::Pump();
        started_ = true;
    }
    void TearDown() override
    {
        if (!started_) return;  // the toolkit never started: nothing to take down
        zrApp::setMessageTap(nullptr);
        // Destroy only schedules the frame for deletion; the idle pass in Pump carries it out,
        // which has to happen before wxEntryCleanup takes the toolkit down.
        frame->Destroy();
        apptest::Pump();
        wxEntryCleanup();
    }

private:
    bool started_ = false;
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

namespace apptest {
zrApp& App() { return *app; }
zrMainFrame* Frame() { return frame; }
std::vector<Box>& Boxes() { return boxes; }
void SetAnswer(int a) { answer = a; }
void Pump()
{
    // Handling one event may queue another, so a single round could leave work behind; a fixed
    // count also ends when handlers keep queueing.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}
std::vector<Line>& Tapped() { return tapped; }
void ClearTap() { tapped.clear(); }
}  // namespace apptest
