// The GUI command object: step by step asks once per typed statement and
// Cancel stops the rest of the line; remote and program texts are not
// asked about; recording only when enabled; the command log's ".sct".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "app_env.h"
#include "zrcore/app/zrcmdobjectgui.h"
#include "zrcore/base/zrerror.h"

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

}  // namespace
