/*
 * Runs one toolkit application for the whole test program: the environment starts it before the
 * first test, shows a parent frame, and takes both down after the last. Message boxes go to
 * RecordBox, which notes them and returns the scripted answer without waiting for anyone. Boxes
 * and answer are shared by all tests until Reset, so a test resets them first. Key events are
 * built by hand and sent straight to a window's handlers.
 */
#include "panels_env.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "guitoolkit.h"
#include "zrcore/app/zrguihooks.h"

namespace {

wxFrame* parentFrame = nullptr;
std::vector<RecordedBox> boxes;
int answer = wxOK;

int RecordBox(const wxString& text, const wxString& caption, long style, wxWindow*)
{
    boxes.push_back(RecordedBox{std::string(text.utf8_str()), std::string(caption.utf8_str()), style});
    return answer;
}

class PanelsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_zrcore_app_panels", RecordBox));
        parentFrame = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(600, 400));
        parentFrame->Show();
        started_ = true;
    }
    void TearDown() override
    {
        if (!started_) return;  // the toolkit never started: nothing to take down
        parentFrame->Destroy();
        // Destroy only queues the frame; it has to be deleted while the toolkit still runs.
        panels::Pump();
        wxEntryCleanup();
    }

private:
    bool started_ = false;
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new PanelsEnvironment);

}  // namespace

namespace panels {
wxFrame* Parent() { return parentFrame; }
std::vector<RecordedBox>& Boxes() { return boxes; }
void SetAnswer(int a) { answer = a; }
void Reset()
{
    boxes.clear();
    answer = wxOK;
}
void Pump()
{
    // Several rounds, since work done in one may queue more for the next.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

bool KeyDown(wxWindow* w, int code, bool ctrl, bool shift)
{
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetControlDown(ctrl);
    e.SetShiftDown(shift);
    e.SetEventObject(w);
    e.SetId(w->GetId());
    w->GetEventHandler()->ProcessEvent(e);
    return e.GetSkipped();
}

bool Char(wxWindow* w, int code, bool ctrl)
{
    wxKeyEvent e(wxEVT_CHAR);
    e.m_keyCode = code;
    // wxWidgets numbers its special keys from 300 up; those carry no character.
    e.m_uniChar = code < 300 ? code : 0;
    e.SetControlDown(ctrl);
    e.SetEventObject(w);
    e.SetId(w->GetId());
    w->GetEventHandler()->ProcessEvent(e);
    return e.GetSkipped();
}
}  // namespace panels
