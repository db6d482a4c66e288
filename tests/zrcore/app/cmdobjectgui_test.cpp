// The GUI command object: step by step asks once per typed statement and
// Cancel stops the rest of the line; remote and program texts are not
// asked about; recording only when enabled; the command log's ".sct"; a
// script client's command waits while the user answers a dialog.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "app_env.h"
#include "zrcore/app/zrcmdobjectgui.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/loopback_peer.h"
#include "zrcore/project/zrserver.h"

namespace {

std::vector<std::string> output;
void Capture(const char* text) { output.push_back(text); }

// Answers every step-by-step question from a script of answers (true: Yes)
// and notes the statement each question showed.
class StepAnswerer {
public:
    explicit StepAnswerer(std::deque<bool> answers) : mAnswers(std::move(answers))
    {
        mTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        mTimer.Start(20);
    }
    std::vector<std::string> asked;

private:
    void Tick()
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = wxDynamicCast(w, wxDialog);
            if (!d || !d->IsModal() || d->GetTitle() != "Step by step") continue;
            auto* text = wxDynamicCast(d->FindWindow("IDC_STATEMENT"), wxStaticText);
            asked.push_back(text ? std::string(text->GetLabel().utf8_str()) : "?");
            const bool yes = mAnswers.empty() ? false : mAnswers.front();
            if (!mAnswers.empty()) mAnswers.pop_front();
            wxWindow* b = d->FindWindow(XRCID(yes ? "IDOK" : "IDCANCEL"));
            wxCommandEvent e(wxEVT_BUTTON, b ? b->GetId() : wxID_ANY);
            e.SetEventObject(b);
            if (b) b->GetEventHandler()->ProcessEvent(e);
            return;
        }
    }
    std::deque<bool> mAnswers;
    wxTimer mTimer;
};

class CmdObjectGUI : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(apptest::App().LoadStaticResources());
        output.clear();
        old = zrCommandObjectGUI::setOutputFn(Capture);
        saved = apptest::App().getCommandObj().Settings();
    }
    void TearDown() override
    {
        apptest::App().getCommandObj().Settings() = saved;
        zrCommandObjectGUI::setOutputFn(old);
        zrerr().reset();
    }
    zrCommandObjectGUI::OutputFn old = nullptr;
    zrCommandSettings saved;
};

TEST_F(CmdObjectGUI, StepByStepAsksPerStatementAndCancelStopsTheRest)
{
    struct Case {
        const char* name;
        std::deque<bool> answers;
        size_t asked, ran;
    };
    const Case cases[] = {{"yes, yes", {true, true}, 2, 2},
                          {"yes, cancel", {true, false}, 2, 1},
                          {"cancel first: neither runs", {false}, 1, 0}};
    zrCommandObject& cmd = apptest::App().getCommandObj();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmd.Settings().stepByStep = true;
        output.clear();
        StepAnswerer answerer(c.answers);
        cmd.ExecuteFromCommandLine("app.stepbystep; app.stepbystep");
        EXPECT_EQ(answerer.asked.size(), c.asked);
        if (!answerer.asked.empty()) {
            EXPECT_EQ(answerer.asked[0], "app.stepbystep");
        }
        size_t ran = 0;
        for (const std::string& o : output) ran += o.find("1") != std::string::npos ? 1 : 0;
        EXPECT_EQ(ran, c.ran);
    }
    {
        SCOPED_TRACE("remote texts are never asked about");
        StepAnswerer answerer({});
        const std::string reply = cmd.ExecuteFromRemote("app.stepbystep");
        EXPECT_TRUE(answerer.asked.empty());
        EXPECT_EQ(reply.rfind("RETVAL:", 0), 0u) << reply;
    }
}

TEST_F(CmdObjectGUI, CommandLogGetsItsExtensionAndRecordingIsGated)
{
    char dir[] = "/tmp/zr_cmdlog_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    zrCommandObjectGUI& cmd = static_cast<zrCommandObjectGUI&>(apptest::App().getCommandObj());
    struct Case {
        const char* name;
        std::string path, expect;
    };
    const std::string d = dir;
    const Case cases[] = {{"no extension", d + "/macro", d + "/macro.sct"},
                          {"own extension kept", d + "/macro.txt", d + "/macro.txt"},
                          {"dot in the folder only", d + "/a.b/macro", d + "/a.b/macro.sct"},
                          {"too long for the extension", d + "/" + std::string(256 - d.size(), 'x'),
                           d + "/" + std::string(256 - d.size(), 'x')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::snprintf(cmd.Settings().commandLogFile, sizeof cmd.Settings().commandLogFile, "%s", c.path.c_str());
        cmd.ExecuteFromCommandLine("app.stepbystep");
        EXPECT_EQ(std::string(cmd.Settings().commandLogFile), c.expect);
    }
    const std::string log = d + "/rec.sct";
    std::snprintf(cmd.Settings().commandLogFile, sizeof cmd.Settings().commandLogFile, "%s", log.c_str());
    cmd.Settings().enableRecord = false;
    cmd.Record("app.stepbystep = 0");
    std::ifstream none(log);
    EXPECT_FALSE(none.good()) << "nothing recorded while recording is off";
    cmd.Settings().enableRecord = true;
    cmd.Record("app.stepbystep = 0");
    std::stringstream ss;
    ss << std::ifstream(log).rdbuf();
    EXPECT_EQ(ss.str(), "app.stepbystep = 0;\n");
    std::system(("rm -rf '" + d + "'").c_str());
}

// A client's command that arrives while the user answers a dialog waits
// until the dialog has ended: the code that opened it goes on afterwards
// with the windows and nodes it holds, which the command could delete.  The
// command is served once the dialog is gone, and answered as usual.
TEST_F(CmdObjectGUI, AClientsCommandWaitsWhileADialogIsOpen)
{
    zrCommandObjectGUI& cmd = static_cast<zrCommandObjectGUI&>(apptest::App().getCommandObj());
    cmd.Settings().stepByStep = false;
    cmd.InitConnection(0);
    ASSERT_TRUE(cmd.IsConnectionInitialised()) << zrerr().chars();
    const int port = zrCommandObject::GetServer().localport();
    ASSERT_GT(port, 0);
    const int fd = looptest::ConnectLoopback(port, true);
    ASSERT_GE(fd, 0);
    struct Closer {
        int fd;
        zrCommandObjectGUI& cmd;
        ~Closer()
        {
            ::close(fd);
            cmd.CloseConnection();
        }
    } closer{fd, cmd};
    const std::string message = looptest::Frame("app.stepbystep = 1");
    ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), ssize_t(message.size()));

    // The dialog's loop dispatches every timer that is due at each of its
    // turns, the server's own among them: forty turns of a timer of the test
    // are forty chances for the server to run the command.
    bool ranWhileOpen = false, answeredWhileOpen = false;
    {
        wxDialog question(apptest::Frame(), wxID_ANY, "Question");
        int turns = 0;
        wxTimer t;
        t.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!question.IsModal() || ++turns < 40) return;
            ranWhileOpen = cmd.Settings().stepByStep;
            char c;
            answeredWhileOpen = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
            question.EndModal(wxID_OK);
        });
        t.Start(10);
        question.ShowModal();
    }
    EXPECT_FALSE(ranWhileOpen) << "a client's command ran under an open dialog";
    EXPECT_FALSE(answeredWhileOpen);

    // Afterwards the ordinary loop serves it (the guard only ends a hang).
    {
        wxGUIEventLoop loop;
        int turns = 0;
        wxTimer t;
        t.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (cmd.Settings().stepByStep || ++turns > 30000) loop.Exit();
        });
        t.Start(10);
        loop.Run();
    }
    EXPECT_TRUE(cmd.Settings().stepByStep) << "the waiting command never ran";
    const std::string header = looptest::ReadBytes(fd, 20);
    ASSERT_EQ(header.size(), 20u);
    const std::string reply = looptest::ReadBytes(fd, size_t(std::strtol(header.c_str(), nullptr, 10)));
    EXPECT_EQ(std::string(reply.c_str()).rfind("RETVAL:", 0), 0u) << reply;
}

}  // namespace
