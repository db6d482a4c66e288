/*
 * Starts the toolkit once for the whole test program, builds a fresh project for each test and
 * stands in for the user at boxes and modal dialogs. Message boxes go to a recorder and modal
 * dialogs to a hook; both work from variables shared by the whole file, which the tests reach
 * through the small ostwin functions and the fixture resets before each test. The fixture fills
 * its project through command texts and then finds the optimiser node that the tests work on.
 * Windows must go before the nodes they show, and the command object must be unhooked before it is
 * deleted, so the order in both teardowns matters.
 */
#include "os_win_env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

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
#include "zrcore/object/zrcommandbind.h"

namespace {

std::vector<ostwin::Box> boxes;
int boxAnswer = wxOK;
// While this is empty, nobody is answering: the hook then cancels the dialog and adds one to
// unanswered, so a test can notice a dialog it did not expect.
std::function<int(wxDialog*)> dialogAnswer;
int unanswered = 0;
wxFrame* top = nullptr;

// Handed to the toolkit at start-up as its message box function. It returns at once, so no box
// ever waits for a click.
int RecordBox(const wxString& text, const wxString& caption, long style, wxWindow*)
{
    boxes.push_back(ostwin::Box{std::string(text.utf8_str()), std::string(caption.utf8_str()), style});
    return boxAnswer;
}

// wx calls Enter before a modal dialog is shown. A return value other than wxID_NONE becomes the
// result of ShowModal and the dialog never appears, so the answer function has to do all its work
// on the dialog inside this call.
class AnswerHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        // The answer may itself cause another modal dialog, and Enter is then called again before
        // this call has returned.
        if (dialogAnswer) return dialogAnswer(dialog);
        ++unanswered;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
AnswerHook hook;

// Set up once before the first test and taken down after the last. A failed ASSERT leaves SetUp
// early with started still false, and TearDown then touches nothing.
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
        // Stays open for the whole run, so the application keeps a top window while the tests' own
        // windows come and go.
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
        // Destroy only schedules the frame; it has to be deleted while the application object
        // still exists, so before wxEntryCleanup.
        ostwin::Pump();
        wxEntryCleanup();
    }

private:
    bool started = false;
};
::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new Environment);

const TBlockSig kSig{"oswprj", 1, 0};
// A project class with nothing of its own but its class info, whose Make function creates new
// instances.
class TestProject : public zrProject {
public:
    static ZRObject* Make() { return new TestProject; }
    static inline zrClassInfo cinfo{"OsWinTestProject", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
};

}  // namespace

namespace ostwin {

namespace fs = std::filesystem;

// No event loop runs in the tests, so queued events and idle work are carried out here, including
// the deletion of windows passed to Destroy. Three rounds let work queued by one round be handled
// in the next.
void Pump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}
// Returned by reference, so that tests can clear the list as well as read it.
std::vector<Box>& Boxes() { return boxes; }
void SetBoxAnswer(int answer) { boxAnswer = answer; }
void SetDialogAnswer(std::function<int(wxDialog*)> answer) { dialogAnswer = std::move(answer); }
int& UnansweredDialogs() { return unanswered; }

// The window as on the screen, saved under the build folder; the number
// of distinct colours in it.
int Screenshot(wxTopLevelWindow* frame, const std::string& file)
{
    // Other test programs share the display and put their windows at its
    // top left corner: grab this one away from them.
    frame->Move(470, 400);
    frame->Show();
    frame->Raise();
    // The client area: a frame's menu and tool bars lie outside it.
    const wxRect r(wxPoint(0, 0), frame->GetClientSize());
    wxImage img;
    double share = 0;
    // The server paints a new window in its own time: grab until it shows
    // and the picture is no longer the previous window's.
    static std::vector<unsigned char> previous;
    bool same = true;
    // Ends when at least 99 % of the pixels are painted and the picture is new. The 500 attempts
    // sleep 20 ms each, so the wait can last ten seconds or more; after that the last picture is
    // used as it is.
    for (int attempt = 0; attempt < 500 && (share < 0.99 || same); ++attempt) {
        // Asks for a repaint on the first attempt and then on every 25th, about twice a second,
        // not on every grab.
        if (attempt % 25 == 0) {
            frame->Refresh();
            frame->Update();
        }
        wxYield();
        wxMilliSleep(20);
        wxBitmap bmp(r.width, r.height, 24);
        {
            // From the window itself: grabs of the root window keep
            // returning the first picture taken in the program.
            wxClientDC screen(frame);
            // The memory DC must be gone before the bitmap is converted, since a bitmap should not
            // be read while it is selected into a DC; the inner block ends its life in time.
            wxMemoryDC mem(bmp);
            mem.Blit(0, 0, r.width, r.height, &screen, 0, 0);
        }
        img = bmp.ConvertToImage();
        const unsigned char* d = img.GetData();
        long painted = 0;
        // A pixel that is not pure black counts as painted. For a 600 by 400 area, 237600 of the
        // 240000 pixels must be.
        for (long i = 0; i < long(r.width) * r.height; ++i)
            if (d[3 * i] || d[3 * i + 1] || d[3 * i + 2]) ++painted;
        share = double(painted) / (double(r.width) * r.height);
        const size_t bytes = size_t(img.GetWidth()) * size_t(img.GetHeight()) * 3;
        // The size is compared first, so that std::equal never reads past the end of the new
        // picture.
        same = previous.size() == bytes && std::equal(previous.begin(), previous.end(), d);
    }
    previous.assign(img.GetData(), img.GetData() + size_t(img.GetWidth()) * size_t(img.GetHeight()) * 3);
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    const fs::path out = fs::path(ZR_BINARY_DIR) / "screenshots" / file;
    img.SaveFile(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
    std::set<long> colours;
    const unsigned char* d = img.GetData();
    // Packs the three bytes of a pixel into one number, so (255, 128, 0) becomes 16744448.
    // Counting stops at 1000, so that result means 1000 or more.
    for (long i = 0; i < long(img.GetWidth()) * img.GetHeight() && colours.size() < 1000; ++i)
        colours.insert((long(d[3 * i]) << 16) | (long(d[3 * i + 1]) << 8) | d[3 * i + 2]);
    EXPECT_GT(fs::file_size(out), 2048u) << file;
    return int(colours.size());
}

// Clears what an earlier test may have left, then builds from the bottom up: folder, manager, type
// table, views, command object, nodes. An ASSERT that fails stops the building there.
void WindowFixture::SetUp()
{
    zrerr().reset();
    running = 0;
    boxes.clear();
    boxAnswer = wxOK;
    dialogAnswer = nullptr;
    unanswered = 0;
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ostrakine_win_XXXXXX";
    const char* d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    dir = d;
    SFHandler::InitialiseCacheDir((dir + "/cache").c_str());
    manager = new zrProjectManager;
    zrMetaDataTable& t = manager->getMetaDataTable();
    // The parent lists end with nullptr. The project type goes under the manager, and the node
    // types under any zrProject.
    zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    zrClassInfo* nodeParents[] = {zrProject::getStaticClassInfo(), nullptr};
    t.AddNode(new zrMetaData(&TestProject::cinfo, projectParents, nullptr, nullptr, kSig, "Test project", 0, "oswprj"));
    t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
    t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
    t.AddNode(new zrMetaData(&OfferNode::cinfo, nodeParents, nullptr, nullptr, OfferNode::kSig, "Offers", 0, ""));
    const zrProjectNodeInfo info = OstrakineNodeInfo().GetInfo();
    const zrProjectNodeViewInfo vinfo = OstrakineViewInfo().GetInfo();
    ASSERT_EQ(vinfo.nodeViewClass, OptimiserNodeView::getStaticClassInfo());
    t.AddNode(new zrMetaData(info.classInfo, nodeParents, vinfo.nodeViewClass, nullptr, info.sig, info.label,
                             info.flags, info.suffix));
    views = new zrNodeViewManager;
    command = new wintest::RecordingCommand(manager);
    // A failing command must neither wait for a user nor stop later ones; its error is read from
    // zrerr instead.
    command->Settings().pauseOnError = false;
    command->Settings().stopOnError = false;
    zrGetAppServices().commandObject = command;
    project = new TestProject;
    project->setName("P");
    ASSERT_TRUE(manager->AddNode(project));
    // Gives x and y a value in the project, the two names used by the objective below.
    auto* vars = new zrVariablesNode;
    vars->setName("vars");
    ASSERT_TRUE(project->AddNode(vars));
    vars->AddVariable("x");
    vars->SetVariable("x", "0");
    vars->AddVariable("y");
    vars->SetVariable("y", "0");
    // The order matters: nodes come before the reference to them, and f is created before it is
    // given its formula and chosen. The name opt declared here is also what the tests use in their
    // own commands.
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
    // The answer may refer to local variables of the test that has just ended.
    dialogAnswer = nullptr;
    running = 0;
    // The windows go before their nodes, as the program's main frame closes
    // them: a window left open would paint a node deleted below.
    views->ClearAllViews();
    Pump();
    delete views;
    Pump();
    // The shared services must not keep a pointer to the command object deleted below.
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

// The node is bare: it gets no source node, variables or objective. The result is null if the
// command did not create it.
OptimiserNode* WindowFixture::AddSecondOptimiser()
{
    Run("app.findnode(\"P\").addsubnode(\"SVOptimiser\",\"opt2\")");
    return dynamic_cast<OptimiserNode*>(project->FindNode("opt2", nullptr, nullptr));
}

OfferNode* WindowFixture::AddOfferNode()
{
    Run("app.findnode(\"P\").addsubnode(\"offerTB\",\"dev\")");
    return dynamic_cast<OfferNode*>(project->FindNode("dev", nullptr, nullptr));
}

// The block carries no data, so reading checks only its signature; a mismatch is passed on as
// false.
bool OfferNode::ReadTB(TextBlock& b)
{
    if (!b.StartRead(kSig, true)) return false;
    b.EndRead();
    return true;
}

bool OfferNode::WriteTB(TextBlock& b)
{
    b.StartWrite(kSig, getName().Chars(), nullptr);
    b.EndWrite();
    return true;
}

namespace {

// The command is static because it must outlive this call. Each lambda has a type of its own, so
// each call below gets its own instance; two calls with the same Body type would share the first
// command. The node is passed in when the command runs, so several OfferNodes can share it.
template <class Body>
void Offer(OfferNode* n, const char* name, const char* label, Body body)
{
    static ZRBoundCommand<OfferNode, Body> command(body);
    n->PublishObj(name, command, "offered objective", false, nullptr, n, 0, nullptr, nullptr, label);
}

}  // namespace

// Publishes two commands with a label, as offered objectives, and a plain one called fail that
// always sets an error. Each notes its name in the node's log, so a test can see which ones ran
// and in what order.
void OfferNode::OnPublish()
{
    Offer(this, "calcmodepower", "Mode Power(mode list)", [](OfferNode* n, ZRCommandArgList&) -> ZRCommandElt {
        n->log.push_back("calcmodepower");
        return ZRCommandElt();
    });
    Offer(this, "calctotpower", "Total Power", [](OfferNode* n, ZRCommandArgList&) -> ZRCommandElt {
        n->log.push_back("calctotpower");
        return ZRCommandElt();
    });
    zrPublishCommand(this, "fail", "()", [](OfferNode* n, ZRCommandArgList&) -> ZRCommandElt {
        n->log.push_back("fail");
        zrerr().set("fail refused\n");
        return ZRCommandElt();
    });
    zrProjectNode::OnPublish();
}

// Uses the existing view if there is one. Null means that no view was found or that its frame is
// of another class; Pump lets the new window settle before a test uses it.
OptimiserNodeFrame* WindowFixture::OpenFrame()
{
    Run("opt.findorcreateview()");
    zrNodeView* v = views->FindNodeViewForObject(opt);
    if (!v) return nullptr;
    Pump();
    return dynamic_cast<OptimiserNodeFrame*>(v->getFrame());
}

// Sends the menu command straight to the frame, whether or not the item is enabled. It returns
// only when the handler is done, including any modal dialog answered by the hook.
void WindowFixture::Menu(OptimiserNodeFrame* f, int id)
{
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(f);
    f->GetEventHandler()->ProcessEvent(e);
}

}  // namespace ostwin
