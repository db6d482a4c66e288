// The slice and slab waveguide editors as the program opens them: the rib of
// examples/waveguides/si_rib.prj and the slab of soi_slab.prj under the
// program's application class.  Every action is a posted event (menu,
// key, mouse) and is checked by the command text it logs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/rwgframe.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

namespace {

namespace fs = std::filesystem;

AppClass* gRfApp = nullptr;
bool gRfInitOk = false;
std::string gRfLog;
std::vector<std::string> gRfBoxes;
int gRfUnanswered = 0;

int RfRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gRfBoxes.push_back(std::string(text.utf8_str()));
    return wxOK;
}

// No test waits for a person: every modal dialog is cancelled and counted.
class RfCancelHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override
    {
        ++gRfUnanswered;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
RfCancelHook gRfHook;

void RfPump()
{
    for (int i = 0; i < 4; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

class RwgFrameEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessolan_rwgframe_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        AppClass::setSettingsPath((std::string(tmpl) + "/TESSOLAN.conf").c_str());
        gRfLog = std::string(tmpl) + "/commands.log";
        static int argc = 1;
        static char name[] = "tessolan";
        static char* argv[] = {name, nullptr};
        gRfApp = new AppClass;
        wxApp::SetInstance(gRfApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        delete wxLog::SetActiveTarget(new wxLogStderr);
        zrSetMessageBoxSeam(RfRecordBox);
        gRfHook.Register();
        gRfInitOk = wxTheApp->CallOnInit();
        RfPump();
    }
    void TearDown() override
    {
        gRfHook.Unregister();
        if (gRfApp) gRfApp->OnExit();
        wxEntryCleanup();
    }
};

::testing::Environment* const gRfEnv = ::testing::AddGlobalTestEnvironment(new RwgFrameEnvironment);

zrCommandObject& Commands() { return zrAppBase::getCommandObj(); }

std::vector<std::string> TakeLog()
{
    std::vector<std::string> lines;
    {
        std::ifstream in(gRfLog);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
    }
    std::ofstream(gRfLog, std::ios::trunc);
    return lines;
}

void RfRun(const std::string& text)
{
    Commands().Execute(text.c_str());
    EXPECT_FALSE(zrerr()) << text << ": " << zrerr().chars();
    zrerr().reset();
}

void PostMenu(wxFrame* frame, int id)
{
    frame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, id));
    RfPump();
}

// A character as the toolkit delivers it; with ctrl, a letter arrives as
// its control code (Ctrl+N is 14).
void PostKey(wxWindow* window, int code, bool ctrl)
{
    wxKeyEvent* e = new wxKeyEvent(wxEVT_CHAR);
    e->m_keyCode = ctrl && code >= 'a' && code <= 'z' ? code - 96 : code;
    e->m_controlDown = ctrl;
    e->SetEventObject(window);
    window->GetEventHandler()->QueueEvent(e);
    RfPump();
}

void PostClick(uiCanvas* canvas, double x, double y)
{
    const wxPoint p = canvas->ToDev(x, y);
    for (wxEventType t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent* e = new wxMouseEvent(t);
        e->m_x = p.x;
        e->m_y = p.y;
        e->m_leftDown = t == wxEVT_LEFT_DOWN;
        e->SetEventObject(canvas);
        canvas->GetEventHandler()->QueueEvent(e);
        RfPump();
    }
}

void SelectObjects(uiCanvas* canvas, std::initializer_list<int> positions)
{
    List<UICObject*> objects;
    for (int p : positions) objects.insert(objects.size() + 1, canvas->getLayer(2).getObject(p));
    canvas->setSelectionList(objects);
}

double Screenshot(wxFrame* frame, const std::string& file)
{
    // Mapped afresh, so that the server paints it over whatever was there.
    frame->Hide();
    RfPump();
    frame->Move(0, 0);
    frame->Show();
    frame->Raise();
    frame->Refresh();
    const wxRect r = frame->GetScreenRect();
    if (r.width <= 0 || r.height <= 0) return 0;
    wxImage img;
    double share = 0;
    for (int attempt = 0; attempt < 500 && (attempt < 25 || share < 0.9); ++attempt) {
        wxYield();
        wxMilliSleep(20);
        wxBitmap bmp(r.width, r.height, 24);
        {
            wxScreenDC screen;
            wxMemoryDC mem(bmp);
            mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        }
        img = bmp.ConvertToImage();
        const unsigned char* d = img.GetData();
        long painted = 0;
        for (long i = 0; i < long(r.width) * r.height; ++i)
            if (d[3 * i] || d[3 * i + 1] || d[3 * i + 2]) ++painted;
        share = double(painted) / (double(r.width) * r.height);
    }
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    img.SaveFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str()), wxBITMAP_TYPE_PNG);
    return share;
}

// The canvas's picture drawn into memory and saved; returns the number of
// distinct colours in it (1 for a blank picture).
int CanvasShot(uiCanvas* canvas, const std::string& file)
{
    const wxSize size = canvas->GetClientSize();
    if (size.x <= 0 || size.y <= 0) return 0;
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        canvas->DoPaint(&dc, RectT<int>(0, 0, size.x, size.y), false, true, true);
    }
    const wxImage img = bmp.ConvertToImage();
    std::set<long> colours;
    const unsigned char* d = img.GetData();
    for (long i = 0; i < long(size.x) * size.y && colours.size() < 100; ++i)
        colours.insert((long(d[3 * i]) << 16) | (long(d[3 * i + 1]) << 8) | d[3 * i + 2]);
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    img.SaveFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str()), wxBITMAP_TYPE_PNG);
    return int(colours.size());
}

const char* const kRib = "app.subnodes[1].subnodes[1]";

class GuideFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gRfInitOk);
        zrerr().reset();
        manager = gRfApp->getProjectManager();
        ASSERT_NE(manager, nullptr);
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gRfLog.c_str());
        gRfBoxes.clear();
        gRfUnanswered = 0;
    }
    void TearDown() override
    {
        Commands().Settings().commandLogFile[0] = 0;
        // Each test starts with no editor window on the screen.
        std::vector<zrNodeView*> views;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<wgObjectFrame*>(w))
                if (f->getNodeView()) views.push_back(f->getNodeView());
        for (zrNodeView* v : views) v->Undisplay();
        RfPump();
        if (manager) manager->ProjectCloseAll();
        RfPump();
        zrerr().reset();
    }
    void Open(const char* file)
    {
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / file).string();
        RfRun("app.openproject(\"" + prj + "\")");
        ASSERT_EQ(manager->getNodes().size(), 1);
    }
    // The frame of the project's first node, opened as the tree opens it.
    template <class Frame>
    Frame* OpenFrame(const char* path)
    {
        RfRun(std::string(path) + ".findorcreateview()");
        RfPump();
        zrProjectNode* node = manager->getNodes()[1]->getNodes()[1];
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
        if (!view) return nullptr;
        TakeLog();
        return dynamic_cast<Frame*>(view->getFrame());
    }

    zrProjectManager* manager = nullptr;
};

TEST_F(GuideFrames, RibOpensWithItsSlicesAndTheCurrentSlicesLayers)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr) << "the rib opens the slice editor";
    EXPECT_EQ(frame->GetSize(), wxSize(450, 280));
    EXPECT_EQ(frame->GetParent(), wxTheApp->GetTopWindow());
    ASSERT_NE(frame->GetToolBar(), nullptr);
    EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 5u);
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), 6u);

    RwgCanvas* slices = frame->getSliceCanvas();
    ASSERT_EQ(slices->getNumLayers(), 2);
    uiLayer& layer = slices->getLayer(2);
    ASSERT_EQ(layer.getNumObjects(), 3);
    const double spans[3][2] = {{0, 2}, {2, 2.5}, {2.5, 4.5}};
    for (int i = 1; i <= 3; ++i) {
        auto* s = dynamic_cast<UICSlice*>(layer.getObject(i));
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->rect.x1, spans[i - 1][0], 1e-12) << i;
        EXPECT_NEAR(s->rect.x2, spans[i - 1][1], 1e-12) << i;
        EXPECT_NEAR(s->rect.y1, 3.22, 1e-12) << i;
        // The three slices hold one local slab: the first two boundaries
        // are dotted, the guide's right edge is not.
        EXPECT_EQ(s->sameSlabAsNext, i < 3) << i;
    }
    // The slab pane shows slice 1's three layers on the guide's scale.
    SwgCanvas* slab = frame->getSlabCanvas();
    ASSERT_NE(slab->GetSlab(), nullptr);
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), 3);
    EXPECT_NEAR(slab->getUsrRect().y1, 3.22, 1e-12);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "width: 2um ; etch: 1.13um ; slab: ");

    // A click selects the slice under it; left of 0 none.
    PostClick(slices, 2.1, 1.0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "width: 0.5um ; etch: 0um ; slab: local:1");
    EXPECT_EQ(slab->GetSlab(), frame->getGuide()->slice(2).slab.get());
    PostClick(slices, -0.25, 1.0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");
    EXPECT_EQ(slab->GetSlab(), nullptr);
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), 0);

    EXPECT_GT(Screenshot(frame, "rwguideframe.png"), 0.5) << "the window is not on the screen";

    // A second display shows the same window.
    zrNodeView* view = frame->getNodeView();
    ASSERT_TRUE(view->Display());
    EXPECT_EQ(view->getFrame(), frame);
    EXPECT_TRUE(TakeLog().empty()) << "opening and clicking change nothing";
}

TEST_F(GuideFrames, SliceCommandsByKeysAndMenus)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    RwgCanvas* slices = frame->getSliceCanvas();
    const std::string g = kRib;

    // Insert after the cursor; the cursor lands after the new slice.
    slices->getLayer(2).SetObjListCursors(1, 1);
    PostKey(slices, 'n', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".insertslice(2)"});
    EXPECT_EQ(slices->getRestoreCursor(), 3);
    ASSERT_EQ(frame->getGuide()->nSlices(), 4);
    ASSERT_EQ(slices->getLayer(2).getNumObjects(), 4) << "the guide's change redraws the canvas";
    EXPECT_EQ(slices->getLayer(2).getCursorPosn(), 3);

    // Copy and delete the selection; the box asks first.
    SelectObjects(slices, {1, 3});
    PostKey(slices, 'c', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".copyslices(1,3)"});
    PostKey(slices, 'd', true);
    EXPECT_EQ(gRfBoxes, std::vector<std::string>{"delete selected slices?"});
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".deleteslices(1,3)"});
    EXPECT_EQ(slices->getRestoreCursor(), 0);
    ASSERT_EQ(frame->getGuide()->nSlices(), 2);

    // Menu ids do the same as the keys.
    RfRun(g + ".insertslice(1)");
    RfRun(g + ".insertslice(1)");
    RfRun(g + ".insertslice(1)");
    RfPump();
    ASSERT_EQ(slices->getLayer(2).getNumObjects(), 5);
    TakeLog();
    RfRun(g + ".copyslices(1,2)");
    TakeLog();
    slices->getLayer(2).SetObjListCursors(5, 5);
    SelectObjects(slices, {3, 5});
    PostMenu(frame, 42);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{g + ".pasteslices(3)", g + ".deleteslices(5,7)"}));
    EXPECT_EQ(slices->getRestoreCursor(), 4);
    ASSERT_EQ(frame->getGuide()->nSlices(), 5);
    SelectObjects(slices, {2});
    PostMenu(frame, 44);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".cutslices(2)"});
    EXPECT_EQ(frame->getGuide()->nSlices(), 4);
    SelectObjects(slices, {1});
    PostMenu(frame, 41);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".copyslices(1)"});

    // The slice menu works on the slice under the right click.
    slices->setClickX(float(double(frame->getGuide()->slice(1).width) + 0.1));
    slices->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WGID_COPYSWG));
    RfPump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".copyslab(2)"});
    // "Paste SWG Ref." only with a slab on the clipboard.
    RfRun(g + ".copyslices(1)");
    TakeLog();
    slices->setClickX(float(double(frame->getGuide()->slice(1).width) + 0.1));
    slices->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WGID_PASTESWGREF));
    RfPump();
    EXPECT_TRUE(TakeLog().empty());
    RfRun(g + ".copyslab(1)");
    TakeLog();
    slices->setClickX(float(double(frame->getGuide()->slice(1).width) + 0.1));
    slices->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WGID_PASTESWGREF));
    RfPump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".pasteslabref(2)"});

    // Plain letters are consumed and do nothing.
    SelectObjects(slices, {1});
    for (int c : {'c', 'd', 'n', 't', 'v', 'x'}) PostKey(slices, c, false);
    EXPECT_TRUE(TakeLog().empty());
    // Ctrl+T copies the node.
    PostKey(slices, 't', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".copy"});
    EXPECT_EQ(gRfUnanswered, 0);
}

TEST_F(GuideFrames, LayerCommandsOfTheRibsSlabPane)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    SwgCanvas* slab = frame->getSlabCanvas();
    const std::string s = std::string(kRib) + ".slices[1]";
    slab->getLayer(2).SetObjListCursors(1, 1);
    PostKey(slab, 'n', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{s + ".insertlayer(2)"});
    ASSERT_EQ(frame->getGuide()->slice(1).slab->nLayers(), 4);
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), 4);
    SelectObjects(slab, {2});
    PostMenu(frame, 49);
    EXPECT_EQ(gRfBoxes, std::vector<std::string>{"are you sure you want to delete selected layers?"});
    EXPECT_EQ(TakeLog(), std::vector<std::string>{s + ".deletelayers(2)"});
    EXPECT_EQ(frame->getGuide()->slice(1).slab->nLayers(), 3);
}

TEST_F(GuideFrames, FrameMenusAndTheRunningState)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    const std::string g = kRib;
    // The solver options open their dialog (cancelled here: nothing runs,
    // the node is not changed).
    ASSERT_EQ(gRfUnanswered, 0);
    PostMenu(frame, 24);
    EXPECT_EQ(gRfUnanswered, 1) << "the options dialog was shown";
    EXPECT_TRUE(TakeLog().empty());
    // The mode finder is run on the rib: it opens, or (the example's solver
    // settings are refused by it) says why it does not.
    const size_t windows = wxTopLevelWindows.size();
    gRfBoxes.clear();
    PostMenu(frame, 21);
    const bool refused = !gRfBoxes.empty() && gRfBoxes[0].find("Solver parameters not sensible") == 0;
    EXPECT_TRUE(wxTopLevelWindows.size() > windows || gRfUnanswered > 1 || refused) << "the mode finder was not run";
    for (wxWindow* w : wxTopLevelWindows)
        if (w != frame && w != wxTheApp->GetTopWindow() && !dynamic_cast<wgObjectFrame*>(w)) w->Destroy();
    RfPump();
    gRfUnanswered = 0;
    TakeLog();
    PostMenu(frame, 38);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".setmaterbase()"});

    RunSignal calculation;
    ASSERT_GT(running, 0);
    frame->getSliceCanvas()->getLayer(2).SetObjListCursors(1, 1);
    SelectObjects(frame->getSliceCanvas(), {1});
    for (int id : {21, 24, 30, 37, 38, 40, 41, 42, 43, 44, 46, 47, 48, 49, 50, 113, 115}) PostMenu(frame, id);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(gRfUnanswered, 0) << "no dialog while a calculation runs";
}

TEST_F(GuideFrames, SlabNodeOpensItsOwnFrame)
{
    Open("soi_slab.prj");
    SlabWGFrame* frame = OpenFrame<SlabWGFrame>("app.subnodes[1].subnodes[1]");
    ASSERT_NE(frame, nullptr) << "the slab node opens the slab editor";
    EXPECT_EQ(frame->GetSize(), wxSize(450, 280));
    EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 1u);
    SwgCanvas* slab = frame->getSlabCanvas();
    ASSERT_NE(slab->GetSlab(), nullptr);
    const int n = slab->GetSlab()->nLayers();
    ASSERT_GT(n, 0);
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), n);
    // In its own frame the column fills the pane's height.
    EXPECT_NEAR(slab->getUsrRect().y1, slab->GetSlab()->GetHeight(), 1e-12);
    PostKey(slab, 'n', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"app.subnodes[1].subnodes[1].insertlayer(1)"});
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), n + 1);
    SelectObjects(slab, {1});
    PostMenu(frame, 50);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"app.subnodes[1].subnodes[1].cutlayers(1)"});
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), n);
    PostMenu(frame, 38);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"app.subnodes[1].subnodes[1].setmaterbase()"});
    // A layer flagged as a grating gets the grating brush and menu.
    wgSlabWG* shown = slab->GetSlab();
    const char* const flagTexts[] = {"grating:1", "grating:0", "grating", ":1"};
    for (const char* f : flagTexts) {
        for (int j = 1; j <= shown->nLayers(); ++j) shown->layer(j).setFlags(f);
        slab->Rebuild(false);
        const bool expected = std::string(f) == "grating:1";
        for (int j = 1; j <= shown->nLayers(); ++j) {
            auto* l = dynamic_cast<UICLayer*>(slab->getLayer(2).getObject(j));
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->gratingLayer, expected) << f;
            const wxColour brush = l->getUIClassData()->brush.GetColour();
            const wxColour want = shown->layer(j).cfseg ? wxColour(expected ? 180 : 248, expected ? 180 : 126,
                                                                   expected ? 255 : 123)
                                                        : wxColour(expected ? 220 : 180, expected ? 220 : 180, 255);
            EXPECT_EQ(brush, want) << f << " layer " << j;
        }
    }
    for (int j = 1; j <= shown->nLayers(); ++j) shown->layer(j).setFlags("");
    slab->Rebuild(false);
    // The layer column in two brushes, the labels and the ruler.
    EXPECT_GE(CanvasShot(slab, "slabwgcanvas.png"), 4) << "the slab canvas draws nothing";
}

TEST(GratingFlags, NameColonPositiveNumberOnly)
{
    struct Case {
        const char* flags;
        bool grating;
    } cases[] = {{"grating:1", true},  {"grating:12", true}, {"grating:0", false}, {"grating", false},
                 {":1", false},        {"grating;1", false}, {"", false},          {"g:-1", false}};
    for (const Case& c : cases) EXPECT_EQ(wgIsGratingFlags(c.flags), c.grating) << c.flags;
    // A flags text longer than any name buffer stays inside it.
    const std::string longName(200, 'a');
    EXPECT_FALSE(wgIsGratingFlags((longName + ":1").c_str()));
}

}  // namespace
