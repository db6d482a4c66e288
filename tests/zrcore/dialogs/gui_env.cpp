/*
 * Starts the GUI toolkit once for the whole test program, creates the parent frame and registers a
 * resource chapter read from disk under a private module handle. The environment object is handed
 * to GoogleTest during static initialisation, so its SetUp runs before the first test and its
 * TearDown after the last. Tests reach the frame, the recorded boxes and the configured answer
 * through the testgui functions; boxes and answer live at file scope and carry over from test to
 * test until Reset is called.
 */
#include "gui_env.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "guitoolkit.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"

namespace {

wxFrame* parentFrame = nullptr;
std::vector<RecordedBox> boxes;
int answer = wxOK;
// Only the address of this byte is used: it gives the test module a handle that no other object
// shares.
char testModuleTag;
// Lives at file scope because the resource registration receives a pointer into it.
std::string chapterText;

int RecordBox(const wxString& text, const wxString& caption, long style, wxWindow*)
{
    boxes.push_back(RecordedBox{std::string(text.utf8_str()), std::string(caption.utf8_str()), style});
    // Death tests read what a fatal box said from standard error.
    std::fprintf(stderr, "[box] %s | %s\n", static_cast<const char*>(caption.utf8_str()),
                 static_cast<const char*>(text.utf8_str()));
    return answer;
}

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_zrcore_dialogs", RecordBox));
        parentFrame = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(200, 100));
        std::ifstream in(ZR_TEST_DATA_DIR "/dialogs/BINDTEST.xrc");
        std::stringstream ss;
        ss << in.rdbuf();
        chapterText = ss.str();
        ASSERT_FALSE(chapterText.empty());
        zrRegisterResource(testgui::TestModule(), "XRCDATA", "BINDTEST", chapterText.data(), chapterText.size());
        ASSERT_TRUE(zrLoadResourceChapter("BINDTEST", "XRCDATA", nullptr, testgui::TestModule()));
        started_ = true;
    }
    void TearDown() override
    {
        if (!started_) return;  // the toolkit never started: nothing to take down
        parentFrame->Destroy();
        // Destroy only queues the frame for deletion, so the queue is run before the toolkit is
        // shut down.
        testgui::Pump();
        wxEntryCleanup();
    }

private:
    bool started_ = false;
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

namespace testgui {
wxFrame* Parent() { return parentFrame; }
zrname__* TestModule() { return reinterpret_cast<zrname__*>(&testModuleTag); }
std::vector<RecordedBox>& Boxes() { return boxes; }
void SetAnswer(int a) { answer = a; }
void Reset()
{
    boxes.clear();
    answer = wxOK;
}
void Pump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}
std::set<unsigned> ScreenColours(const wxRect& area, const std::string& file)
{
    const std::string cmd = "import -window root '" + file + "' 2>/dev/null";
    std::set<unsigned> colours;
    // Each attempt waits 20 times 20 ms, so 300 attempts take at least two minutes; more than
    // eight colours ends the loop early.
    for (int attempt = 0; attempt < 300 && colours.size() <= 8u; ++attempt) {
        for (int k = 0; k < 20; ++k) {
            wxYield();
            wxMilliSleep(20);
        }
        colours.clear();
        if (std::system(cmd.c_str()) != 0) continue;
        wxImage shot;
        if (!shot.LoadFile(file, wxBITMAP_TYPE_PNG)) continue;
        for (int y = std::max(area.y, 0); y < std::min(area.GetBottom(), shot.GetHeight()); y += 2)
            for (int x = std::max(area.x, 0); x < std::min(area.GetRight(), shot.GetWidth()); x += 2)
                colours.insert((shot.GetRed(x, y) << 16) | (shot.GetGreen(x, y) << 8) | shot.GetBlue(x, y));
    }
    return colours;
}
}  // namespace testgui
