#include "os_win_env.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/modalhook.h>

#include "guitoolkit.h"
#include "ostrakine/osentry.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrvarnode.h"

namespace {

std::vector<ostwin::Box> boxes;
int boxAnswer = wxOK;
std::function<int(wxDialog*)> dialogAnswer;
int unanswered = 0;
wxFrame* top = nullptr;

int RecordBox(const wxString& text, const wxString& caption, long style, wxWindow*)
{
    boxes.push_back(ostwin::Box{std::string(text.utf8_str()), std::string(caption.utf8_str()), style});
    return boxAnswer;
}

class AnswerHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        if (dialogAnswer) return dialogAnswer(dialog);
        ++unanswered;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
AnswerHook hook;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_ostrakine_windows", RecordBox));
        zrRegisterCoreResources();
        osRegisterResources();
        // The core's node selector and the optimiser's own layouts.
        ASSERT_TRUE(zrLoadResourceChapter("zruireswxr", "XRCDATA", nullptr, zrCoreModule()));
        ASSERT_TRUE(zrLoadResourceChapter("optdialogswxr", "XRCDATA", nullptr, OstrakineHandle));
        hook.Register();
        top = new wxFrame(nullptr, wxID_ANY, "top", wxPoint(0, 0), wxSize(600, 400));
        wxTheApp->SetTopWindow(top);
        top->Show();
        started = true;
    }
    void TearDown() override
    {
        if (!started) return;
        hook.Unregister();
        top->Destroy();
        ostwin::Pump();
        wxEntryCleanup();
    }

private:
    bool started = false;
};
::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new Environment);

const TBlockSig kSig{"oswprj", 1, 0};
class TestProject : public zrProject {
public:
    static ZRObject* Make() { return new TestProject; }
    static inline zrClassInfo cinfo{"OsWinTestProject", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
};

}  // namespace

namespace ostwin {

void Pump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}
std::vector<Box>& Boxes() { return boxes; }
void SetBoxAnswer(int answer) { boxAnswer = answer; }
void SetDialogAnswer(std::function<int(wxDialog*)> answer) { dialogAnswer = std::move(answer); }
int& UnansweredDialogs() { return unanswered; }

void WindowFixture::SetUp()
{
    zrerr().reset();
    running = 0;
    boxes.clear();
    boxAnswer = wxOK;
    dialogAnswer = nullptr;
    unanswered = 0;
    char tmpl[] = "/tmp/ostrakine_win_XXXXXX";
    const char* d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    dir = d;
    SFHandler::InitialiseCacheDir((dir + "/cache").c_str());
    manager = new zrProjectManager;
    zrMetaDataTable& t = manager->getMetaDataTable();
    zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    zrClassInfo* nodeParents[] = {zrProject::getStaticClassInfo(), nullptr};
    t.AddNode(new zrMetaData(&TestProject::cinfo, projectParents, nullptr, nullptr, kSig, "Test project", 0, "oswprj"));
    t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
    t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
    const zrProjectNodeInfo info = OstrakineNodeInfo().GetInfo();
    const zrProjectNodeViewInfo vinfo = OstrakineViewInfo().GetInfo();
    ASSERT_EQ(vinfo.nodeViewClass, OptimiserNodeView::getStaticClassInfo());
    t.AddNode(new zrMetaData(info.classInfo, nodeParents, vinfo.nodeViewClass, nullptr, info.sig, info.label,
                             info.flags, info.suffix));
    views = new zrNodeViewManager;
    command = new wintest::RecordingCommand(manager);
    command->Settings().pauseOnError = false;
    command->Settings().stopOnError = false;
    zrGetAppServices().commandObject = command;
    project = new TestProject;
    project->setName("P");
    ASSERT_TRUE(manager->AddNode(project));
    auto* vars = new zrVariablesNode;
    vars->setName("vars");
    ASSERT_TRUE(project->AddNode(vars));
    vars->AddVariable("x");
    vars->SetVariable("x", "0");
    vars->AddVariable("y");
    vars->SetVariable("y", "0");
    for (const char* c : {
             "app.findnode(\"P\").addsubnode(\"notesTB\",\"src\")",
             "app.findnode(\"P\").addsubnode(\"SVOptimiser\",\"opt\")",
             "Ref& opt = app.findnode(\"P/opt\")",
             "opt.params.sourcenode=\"src\"",
             "opt.params.addindepvar(\"x\",-5,5,0)",
             "opt.params.addindepvar(\"y\",-5,5,0)",
             "opt.params.createuserobjfunc(\"f\")",
             "opt.params.getuserobjfunc(\"f\").setobjfunc(\"(x-1)**2+(y-2)**2\")",
             "opt.params.setobjfunc(\"f\")",
         }) {
        Run(c);
        ASSERT_EQ(int(zrerr()), 0) << c << ": " << zrerr().chars();
    }
    opt = dynamic_cast<OptimiserNode*>(project->FindNode("opt", nullptr, nullptr));
    ASSERT_NE(opt, nullptr);
    Clear();
}

void WindowFixture::TearDown()
{
    Pump();
    dialogAnswer = nullptr;
    running = 0;
    delete views;
    Pump();
    zrGetAppServices().commandObject = nullptr;
    command->CloseConnection();
    delete command;
    delete manager;
    Pump();
    zrClearClipboard();
    zrerr().reset();
    SFHandler::InitialiseCacheDir("");
    std::system(("rm -rf '" + dir + "'").c_str());
}

void WindowFixture::Run(const std::string& text) { command->Execute(text.c_str()); }

std::string WindowFixture::Path(const zrProjectNode* n) const { return getCommandName(n).Chars(); }

OptimiserNode* WindowFixture::AddSecondOptimiser()
{
    Run("app.findnode(\"P\").addsubnode(\"SVOptimiser\",\"opt2\")");
    return dynamic_cast<OptimiserNode*>(project->FindNode("opt2", nullptr, nullptr));
}

OptimiserNodeFrame* WindowFixture::OpenFrame()
{
    Run("opt.findorcreateview()");
    zrNodeView* v = views->FindNodeViewForObject(opt);
    if (!v) return nullptr;
    Pump();
    return dynamic_cast<OptimiserNodeFrame*>(v->getFrame());
}

void WindowFixture::Menu(OptimiserNodeFrame* f, int id)
{
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(f);
    f->GetEventHandler()->ProcessEvent(e);
}

}  // namespace ostwin
