/*
 * Brings up one toolkit application for the whole test program and builds a small project tree
 * afresh around each test. A global gtest environment starts the toolkit, registers the modal hook
 * and shows the top frame. Message boxes and dialogs then end up in file-level variables, which
 * tests read and set through the wintest accessors. The fixture clears those variables before and
 * after each test, so answers and counts do not carry over to the next one.
 */
#include "win_env.h"

#include <unistd.h>

#include <cstdio>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include "zrcore/app/zrappservices.h"
#include "guitoolkit.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/project/zrclipboard.h"

namespace {

wxFrame* top = nullptr;
std::vector<wintest::Box> boxes;
std::function<int(wxDialog*)> dialogAnswer;
int unanswered = 0;

int RecordBox(const wxString& text, const wxString& caption, long, wxWindow*)
{
    boxes.push_back(wintest::Box{std::string(text.utf8_str()), std::string(caption.utf8_str())});
    return wxOK;
}

class AnswerHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        // wxWidgets skips showing the dialog for any result except wxID_NONE, so an answerer that
        // returns wxID_NONE lets the real dialog open and wait.
        if (dialogAnswer) return dialogAnswer(dialog);
        ++unanswered;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

AnswerHook hook;

class WindowsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_zrcore_project_windows", RecordBox));
        zrRegisterCoreResources();
        hook.Register();
        top = new wxFrame(nullptr, wxID_ANY, "top", wxPoint(0, 0), wxSize(600, 400));
        wxTheApp->SetTopWindow(top);
        top->Show();
        // Set last: a failed ASSERT_TRUE above returns early and leaves this false, so TearDown
        // leaves the hook and the frame alone.
        started_ = true;
    }
    void TearDown() override
    {
        if (!started_) return;  // the toolkit never started: nothing to take down
        hook.Unregister();
        top->Destroy();
        // Destroy only queues a top-level window for deletion; idle processing deletes it, which
        // has to happen before the toolkit is cleaned up.
        wintest::Pump();
        wxEntryCleanup();
    }

private:
    bool started_ = false;
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new WindowsEnvironment);

}  // namespace

namespace wintest {

wxFrame* Top() { return top; }
void Pump()
{
    // Handling one event can queue another, so a single round is not enough. Work that needs a
    // fourth round stays queued.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}
std::vector<Box>& Boxes() { return boxes; }
void SetDialogAnswer(std::function<int(wxDialog*)> answer) { dialogAnswer = std::move(answer); }
int& UnansweredDialogs() { return unanswered; }
void Reset()
{
    boxes.clear();
    // Empties the function, so the hook goes back to cancelling and counting.
    dialogAnswer = nullptr;
    unanswered = 0;
}

void ProjectFixture::SetUp()
{
    // Starts from an empty error record, so the check at the end sees only errors raised while
    // building the tree.
    zrerr().reset();
    running = 0;
    Reset();
    manager = new zrProjectManager;
    command = new RecordingCommand(manager);
    command->Settings().pauseOnError = false;
    command->Settings().stopOnError = false;
    zrGetAppServices().commandObject = command;
    P = new zrProject;
    P->setName("P");
    ASSERT_TRUE(manager->AddNode(P));
    V = new zrVariablesNode;
    V->setName("V");
    ASSERT_TRUE(P->AddNode(V));
    W = new zrVariablesNode;
    W->setName("W");
    ASSERT_TRUE(P->AddNode(W));
    V->AddVariable("a");
    V->SetVariable("a", "2");
    V->AddVariable("b");
    V->SetVariable("b", "a*3");
    W->AddVariable("w1");
    W->SetVariable("w1", "1");
    ASSERT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
}

void ProjectFixture::TearDown()
{
    // Handles events the test left behind while the tree, the command object and the test's dialog
    // answerer still exist. Reset comes after it and so also drops boxes recorded here.
    Pump();
    Reset();
    running = 0;
    // Unhooked before the delete, so the application services never hold a dangling pointer.
    zrGetAppServices().commandObject = nullptr;
    command->CloseConnection();
    // Goes before the manager, which it was given as its application object.
    delete command;
    delete manager;
    Pump();
    zrerr().reset();
    for (const std::string& f : files) std::remove(f.c_str());
}

std::string ProjectFixture::Path(const zrProjectNode* n) const { return getCommandName(n).Chars(); }

std::string ProjectFixture::TempFile(const char* suffix)
{
    // A writable array, because mkstemp overwrites the six X in place.
    char name[] = "/tmp/zrwinXXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    // Only the unique stem is wanted: the returned path, stem plus suffix, names a file not yet
    // created here.
    std::remove(name);
    files.push_back(std::string(name) + suffix);
    return files.back();
}

}  // namespace wintest
