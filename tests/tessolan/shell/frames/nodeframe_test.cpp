// The windows of project nodes as the program opens them: the project of
// examples/waveguides/si_rib.prj in a project-node frame, its rib in a
// waveguide node frame.  Both kinds share the table below: the window
// itself, its two menu commands as the commands they log, its behaviour
// while a calculation runs, its "hide" command and its refresh on variable
// changes; and a screenshot of each under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "../../window_env.h"
#include "tessolan/shell/prjnodeframe.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/windows/wgnodeframe.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

namespace {

namespace fs = std::filesystem;

int NfRecordBox(const wxString&, const wxString&, long, wxWindow*) { return wxOK; }

winenv::AppEnvironment* const gNfEnv = static_cast<winenv::AppEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment("frames", NfRecordBox)));

using winenv::Commands;
using winenv::PostMenu;
std::vector<std::string> TakeLog() { return winenv::TakeLog(gNfEnv->log); }
void NfRun(const std::string& text) { winenv::Run(text); }

std::string SystemClipboardText()
{
    std::string text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT))
            if (wxTheClipboard->GetData(data)) text = std::string(data.GetText().utf8_str());
        wxTheClipboard->Close();
    }
    return text;
}

void SetSystemClipboardText(const char* text)
{
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
}

// The frame as it is on the screen, saved as a PNG; returns the share of
// its pixels that differ from the black of the bare screen (0 when it could
// not be grabbed).
double Screenshot(wxFrame* frame, const std::string& file)
{
    // Other test programs share the display and put their windows at its
    // top left corner: grab this one away from them.
    // (the corner's place, kept on the screen for a frame of any size)
    const wxRect area = wxDisplay(0u).GetClientArea();
    frame->Move(std::max(0, std::min(860, area.GetRight() + 1 - frame->GetSize().x)),
                std::max(0, std::min(700, area.GetBottom() + 1 - frame->GetSize().y)));
    frame->Raise();
    return winenv::GrabFrame(frame, file, 0, 0.99);
}

// A frame of each kind that counts its redraws.
template <class Frame>
class CountingFrame : public Frame {
public:
    using Frame::Frame;
    void OnRefreshView() override { ++refreshes; }
    int refreshes = 0;
};

struct FrameKind {
    const char* name;
    const char* path;        // the node's command-language name
    const char* viewClass;   // the node view the program registers for it
    const char* frameClass;  // the class of the window it opens
    const char* blockHead;   // what the node's text block starts with
    const char* screenshot;
};

const FrameKind kFrameKinds[] = {
    {"project", "app.subnodes[1]", "PrjNodeFrameView", "PrjNodeFrame", "begin <tessolan_prj(1.0)> \"si_rib\"",
     "prjnodeframe.png"},
    {"rib", "app.subnodes[1].subnodes[1]", "wgNodeFrameView", "wgNodeFrame", "begin <rwguideNode(1.0)> \"rib\"",
     "wgnodeframe.png"},
};

class NodeFrames : public ::testing::TestWithParam<FrameKind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gNfEnv->initOk);
        zrerr().reset();
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "si_rib.prj").string();
        const std::string other = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "soi_slab.prj").string();
        NfRun("app.openproject(\"" + prj + "\")");
        NfRun("app.openproject(\"" + other + "\")");
        manager = gNfEnv->app->getProjectManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->getNodes().size(), 2);
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gNfEnv->log.c_str());
        TakeLog();
    }
    void TearDown() override
    {
        Commands().Settings().commandLogFile[0] = 0;
        if (manager) manager->ProjectCloseAll();
        winenv::Pump();
        zrerr().reset();
    }

    zrProjectNode* Node(const FrameKind& k)
    {
        zrProjectNode* project = manager->getNodes()[1];
        return std::string(k.name) == "project" ? project : project->getNodes()[1];
    }

    zrProjectManager* manager = nullptr;
};

TEST_P(NodeFrames, OpenHideCopyAndCloseByCommands)
{
    const FrameKind& k = GetParam();
    zrProjectNode* node = Node(k);
    ASSERT_NE(node, nullptr);

    // Opened as the tree opens it: the node's view shows its frame.
    NfRun(std::string(k.path) + ".findorcreateview()");
    zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->getClassName(), k.viewClass);
    ASSERT_TRUE(view->IsDisplayed());
    wxFrame* frame = view->getFrame();
    ASSERT_NE(frame, nullptr);
    auto* object = dynamic_cast<wgObjectFrame*>(frame);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->getClassName(), k.frameClass);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetSize(), wxSize(400, 300));
    ASSERT_NE(frame->GetToolBar(), nullptr);
    EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 0u);
    EXPECT_NE(std::string(frame->GetTitle().utf8_str()).find(node->getName().Chars()), std::string::npos);
    EXPECT_EQ(frame->GetParent(), wxTheApp->GetTopWindow());
    winenv::Pump();
    EXPECT_GT(Screenshot(frame, k.screenshot), 0.99) << "the window is not on the screen";

    // The frame's command name is its view's: a variable bound to the view.
    const std::string named = CMDNAME(object).Chars();
    EXPECT_EQ(named.rfind("Ref& var", 0), 0u) << named;
    EXPECT_NE(named.find(std::string(" = ") + k.path + ".findorcreateview();\nvar"), std::string::npos) << named;

    // "Hide this": the frame's name is defined by the first command, then used.
    TakeLog();
    PostMenu(frame, 111);
    const std::vector<std::string> first = TakeLog();
    ASSERT_EQ(first.size(), 2u);
    const std::string var = first[1].substr(0, first[1].find('.'));
    EXPECT_EQ(var.rfind("var", 0), 0u) << var;
    EXPECT_EQ(var.find_first_not_of("0123456789", 3), std::string::npos) << var;
    EXPECT_EQ(first,
              (std::vector<std::string>{"Ref& " + var + " = " + k.path + ".findorcreateview()", var + ".hide()"}));
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(view->IsDisplayed()) << "hiding keeps the window";
    ASSERT_TRUE(view->Display());
    EXPECT_EQ(view->getFrame(), frame) << "the same window again";
    EXPECT_TRUE(frame->IsShown());
    PostMenu(frame, 111);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{var + ".hide()"});
    EXPECT_FALSE(frame->IsShown());
    // "hide" on a hidden window: still hidden, still there, no value.
    NfRun(var + ".hide()");
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(view->IsDisplayed());
    // The frame's commands are reached through the view.
    NfRun(var + ".show()");
    EXPECT_TRUE(frame->IsShown());
    TakeLog();

    // "Copy This Node": the node's copy command, then the system clipboard.
    SetSystemClipboardText("before");
    PostMenu(frame, 136);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{std::string(k.path) + ".copy"});
    EXPECT_EQ(SystemClipboardText().rfind(k.blockHead, 0), 0u) << SystemClipboardText().substr(0, 200);

    // While a calculation runs: copying does nothing, closing only hides.
    {
        RunSignal calculation;
        ASSERT_GT(running, 0);
        SetSystemClipboardText("during");
        PostMenu(frame, 136);
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_EQ(SystemClipboardText(), "during");
        frame->CallAfter([frame] { frame->Close(); });
        winenv::Pump();
        EXPECT_EQ(view->getFrame(), frame);
        EXPECT_FALSE(frame->IsShown());
        EXPECT_TRUE(view->IsDisplayed());
    }
    ASSERT_EQ(running, 0);
    ASSERT_TRUE(view->Display());
    EXPECT_EQ(view->getFrame(), frame);
    EXPECT_TRUE(frame->IsShown());

    // Afterwards closing ends the window.
    frame->CallAfter([frame] { frame->Close(); });
    winenv::Pump();
    EXPECT_FALSE(view->IsDisplayed());
    EXPECT_EQ(view->getFrame(), nullptr);
    // Every menu command went to the frame: nothing else ran.
    EXPECT_TRUE(TakeLog().empty());
}

TEST_P(NodeFrames, RedrawOnAChangedVariableOfItsOwnNameSpaceOnly)
{
    const FrameKind& k = GetParam();
    zrProjectNode* node = Node(k);
    zrProjectNode* other = manager->getNodes()[2];
    ASSERT_NE(node->GetNameSpace(), other->GetNameSpace());
    ASSERT_TRUE(zrIsNameSpace(node->GetNameSpace()));

    std::unique_ptr<zrNodeView> view;
    wgObjectFrame* frame = nullptr;
    int* refreshes = nullptr;
    if (std::string(k.frameClass) == "PrjNodeFrame") {
        view.reset(new PrjNodeFrameView(node));
        auto* f = new CountingFrame<PrjNodeFrame>(view.get(), nullptr, true, 400, 300);
        frame = f;
        refreshes = &f->refreshes;
    } else {
        view.reset(new wgNodeFrameView(node));
        auto* f = new CountingFrame<wgNodeFrame>(view.get(), nullptr, false, 400, 300);
        frame = f;
        refreshes = &f->refreshes;
        EXPECT_EQ(f->GetToolBar(), nullptr);
    }
    view->setFrame(frame);

    zrNamedVariable* mine = new zrNamedVariable(node->GetNameSpace(), 0);
    ASSERT_TRUE(mine->SetName("nfwidth"));
    *refreshes = 0;
    mine->SetValue(std::complex<double>(2.0, 0));
    EXPECT_EQ(*refreshes, 1) << "one redraw per change, none for the announcement";
    zrNamedVariable* theirs = new zrNamedVariable(other->GetNameSpace(), 0);
    ASSERT_TRUE(theirs->SetName("nfwidth"));
    theirs->SetValue(std::complex<double>(3.0, 0));
    EXPECT_EQ(*refreshes, 1) << "another project's variable";

    view.reset();  // the view takes its frame with it
    winenv::Pump();
}

INSTANTIATE_TEST_SUITE_P(BothKinds, NodeFrames, ::testing::ValuesIn(kFrameKinds),
                         [](const ::testing::TestParamInfo<FrameKind>& i) { return std::string(i.param.name); });

TEST(WaveguideNodeFrameView, OpensNothingForANodeThatIsNoWaveguide)
{
    ASSERT_TRUE(gNfEnv->initOk);
    zrProjectNode plain;
    wgNodeFrameView view(&plain);
    EXPECT_FALSE(view.Display());
    EXPECT_FALSE(view.IsDisplayed());
    EXPECT_EQ(view.getFrame(), nullptr);
    wgNodeFrameView empty;
    EXPECT_FALSE(empty.Display());
}

// Opening, saving and closing a project let the windows breathe.  At every
// breath the run indicator shows a run, so the windows, the tree and the
// command line that would close or change a project refuse meanwhile,
// instead of deleting the project under the operation that works on it.
class BreathCounter : public wxEvtHandler {
public:
    void OnIdle(wxIdleEvent& e)
    {
        e.Skip();
        ++breaths;
        if (running == 0) ++withoutRun;
    }
    int breaths = 0, withoutRun = 0;
};

TEST(ProjectOperations, BreatheUnderTheRunIndicator)
{
    ASSERT_TRUE(gNfEnv->initOk);
    zrProjectManager* manager = gNfEnv->app->getProjectManager();
    ASSERT_NE(manager, nullptr);
    manager->ProjectCloseAll();
    winenv::Pump();
    ASSERT_EQ(manager->getNodes().size(), 0);
    const fs::path dir = fs::path(gNfEnv->log).parent_path();
    const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "si_rib.prj").string();
    const std::string copy = (dir / "si_rib_copy.prj").string();
    const struct {
        const char* what;
        std::string command;
        bool breathes;  // (saving writes without letting the windows in)
    } rows[] = {
        {"open", "app.openproject(\"" + prj + "\")", true},
        {"save", "app.subnodes[1].savetofile(\"" + copy + "\")", false},
        {"close", "app.subnodes[1].close()", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A run lets the windows in once per tick interval: one has passed
        // since the last, so the operation's first breath lets them in.
        wxMilliSleep(unsigned(zrRunTickInterval * 1000) + 50);
        BreathCounter counter;
        wxTheApp->Bind(wxEVT_IDLE, &BreathCounter::OnIdle, &counter);
        NfRun(row.command);
        wxTheApp->Unbind(wxEVT_IDLE, &BreathCounter::OnIdle, &counter);
        if (row.breathes) {
            EXPECT_GT(counter.breaths, 0) << "the operation never let the windows breathe";
        }
        EXPECT_EQ(counter.withoutRun, 0) << "breaths with no run shown, of " << counter.breaths;
        EXPECT_EQ(running, 0) << "the run outlived the operation";
    }
    EXPECT_EQ(manager->getNodes().size(), 0);
    EXPECT_TRUE(fs::exists(copy));
}

}  // namespace
