// The device window as the program opens it: a device node added to the
// project of examples/waveguides/u_slab3.prj and built by commands (section
// A on guide U, a simple joint, section B, a periodic section of three
// periods), its canvas's recorded drawing, and every action as a posted
// event (menu, tool, key, mouse) checked by the command text it logs.
#include <gtest/gtest.h>

#include <cmath>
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
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmovie.h"
#include "tessolan/windows/svdevicecanvas.h"
#include "tessolan/windows/svdeviceframe.h"
#include "tessolan/windows/svdevicestatus.h"
#include "tessolan/windows/wgutilsgui.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

namespace {

namespace fs = std::filesystem;

AppClass* gDvApp = nullptr;
bool gDvInitOk = false;
std::string gDvLog;
std::vector<std::string> gDvBoxes;
// The answer the next message boxes get.
int gDvAnswer = wxOK;
// What modal dialogs do: by default cancelled and counted.
std::function<int(wxDialog*)> gDvDialog;
int gDvDialogs = 0;

int DvRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gDvBoxes.push_back(std::string(text.utf8_str()));
    return gDvAnswer;
}

class DvModalHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* d) override
    {
        ++gDvDialogs;
        return gDvDialog ? gDvDialog(d) : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
DvModalHook gDvHook;

void DvPump()
{
    for (int i = 0; i < 4; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

class DeviceWindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessolan_devframe_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        AppClass::setSettingsPath((std::string(tmpl) + "/TESSOLAN.conf").c_str());
        gDvLog = std::string(tmpl) + "/commands.log";
        static int argc = 1;
        static char name[] = "tessolan";
        static char* argv[] = {name, nullptr};
        gDvApp = new AppClass;
        wxApp::SetInstance(gDvApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        delete wxLog::SetActiveTarget(new wxLogStderr);
        zrSetMessageBoxSeam(DvRecordBox);
        gDvHook.Register();
        svRegisterDeviceFrames();
        SVDeviceCanvas::ShowMenus() = false;
        gDvInitOk = wxTheApp->CallOnInit();
        DvPump();
    }
    void TearDown() override
    {
        gDvHook.Unregister();
        zrTask::StopWorkerThreads();
        if (gDvApp) gDvApp->OnExit();
        wxEntryCleanup();
    }
};

::testing::Environment* const gDvEnv = ::testing::AddGlobalTestEnvironment(new DeviceWindowEnvironment);

zrCommandObject& Commands() { return zrAppBase::getCommandObj(); }

std::vector<std::string> TakeLog()
{
    std::vector<std::string> lines;
    {
        std::ifstream in(gDvLog);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
    }
    std::ofstream(gDvLog, std::ios::trunc);
    return lines;
}

void DvRun(const std::string& text)
{
    Commands().Execute(text.c_str());
    EXPECT_FALSE(zrerr()) << text << ": " << zrerr().chars();
    zrerr().reset();
}

void PostMenu(wxFrame* frame, int id)
{
    frame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, id));
    DvPump();
}

// A character as the toolkit delivers it; with ctrl a letter arrives as
// its control code.
void PostKey(wxWindow* window, int code, bool ctrl)
{
    auto* e = new wxKeyEvent(wxEVT_CHAR);
    e->m_keyCode = ctrl && code >= 'a' && code <= 'z' ? code - 96 : code;
    e->m_controlDown = ctrl;
    e->SetEventObject(window);
    window->GetEventHandler()->QueueEvent(e);
    DvPump();
}

void PostMouse(uiCanvas* canvas, wxEventType type, double z, double lat)
{
    const wxPoint p = canvas->ToDev(z, lat);
    auto* e = new wxMouseEvent(type);
    e->m_x = p.x;
    e->m_y = p.y;
    e->m_leftDown = type == wxEVT_LEFT_DOWN;
    e->m_rightDown = type == wxEVT_RIGHT_DOWN;
    e->SetEventObject(canvas);
    canvas->GetEventHandler()->QueueEvent(e);
    DvPump();
}

void Select(SVDeviceCanvas* canvas, std::initializer_list<int> positions)
{
    List<UICObject*> objects;
    for (int p : positions) objects.insert(objects.size() + 1, canvas->getLayer(canvas->elementLayer).getObject(p));
    canvas->setSelectionList(objects);
}

// The window grabbed from the screen into the build folder; the share of
// pixels that are not black.
double Screenshot(wxFrame* frame, const std::string& file)
{
    frame->Hide();
    DvPump();
    frame->Move(120, 90);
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

// The canvas's picture drawn into memory and saved; its distinct colours.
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

const std::string kPrj = "app.subnodes[1]";
const std::string kDev = "app.subnodes[1].subnodes[2]";

class DeviceWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gDvInitOk);
        zrerr().reset();
        manager = gDvApp->getProjectManager();
        ASSERT_NE(manager, nullptr);
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gDvLog.c_str());
        gDvBoxes.clear();
        gDvAnswer = wxOK;
        gDvDialog = nullptr;
        gDvDialogs = 0;
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "u_slab3.prj").string();
        DvRun("app.openproject(\"" + prj + "\")");
        ASSERT_EQ(manager->getNodes().size(), 1);
        DvRun(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
    }
    void TearDown() override
    {
        Commands().Settings().commandLogFile[0] = 0;
        std::vector<zrNodeView*> views;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<wgObjectFrame*>(w))
                if (f->getNodeView()) views.push_back(f->getNodeView());
        for (zrNodeView* v : views) v->Undisplay();
        DvPump();
        zrTask::StopWorkerThreads();
        if (manager) manager->ProjectCloseAll();
        DvPump();
        zrerr().reset();
        gDvDialog = nullptr;
    }
    std::string Elt(int i) { return kDev + ".cdev.eltlist[" + std::to_string(i) + "]"; }
    // Section A (guide U, 1 um), a simple joint, section B (1 um), a
    // periodic of three periods of a 0.5 um section and a simple joint.
    void BuildDevice()
    {
        DvRun(kDev + ".cdev.newwgsect(1,\"U\",1)");
        DvRun(Elt(1) + ".length = 1");
        DvRun(kDev + ".cdev.newsjoint(2)");
        DvRun(kDev + ".cdev.newwgsect(3,\"U\",1)");
        DvRun(Elt(3) + ".length = 1");
        DvRun(kDev + ".cdev.newpsect(4)");
        DvRun(Elt(4) + ".nperiod = 3");
        DvRun(Elt(4) + ".newwgsect(\"U\",1)");
        DvRun(Elt(4) + ".subsect.length = 0.5");
        DvRun(Elt(4) + ".newsjoint()");
    }
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager->getNodes()[1]->getNodes()[2]); }
    SVDeviceFrame* Open()
    {
        DvRun(kDev + ".findorcreateview()");
        DvPump();
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(Node());
        if (!view) return nullptr;
        auto* f = dynamic_cast<SVDeviceFrame*>(view->getFrame());
        if (f) {
            // The frame's command name is defined once, by its first use.
            frameName = std::string(GetCmdName(f).Chars());
            DvRun(frameName + ".toggleplanside");
            DvRun(frameName + ".toggleplanside");
            frameName = std::string(GetCmdName(f).Chars());
        }
        TakeLog();
        return f;
    }

    zrProjectManager* manager = nullptr;
    std::string frameName;
};

TEST_F(DeviceWindow, OpensWithItsCanvasMenusAndTools)
{
    BuildDevice();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr) << "the device node opens the device window";
    SVDeviceCanvas* canvas = frame->getCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(frame->getSplitter()->GetWindow1(), frame->getCrossSectionCanvas());
    EXPECT_EQ(frame->getSplitter()->GetWindow2(), canvas);
    EXPECT_EQ(frame->getMainCanvas(), canvas);
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), 6u);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(5), "New Element");
    // Four groups, a separator, the symbolic switch, ten section tools, GDS.
    EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 4u + 1 + 1 + 10 + 1);
    EXPECT_EQ(canvas->getLayer(canvas->elementLayer).getNumObjects(), 4);
    EXPECT_GE(CanvasShot(canvas, "devicecanvas_symbolic.png"), 4) << "the canvas draws nothing";
    EXPECT_GT(Screenshot(frame, "deviceframe_symbolic.png"), 0.5) << "the window is not on the screen";
    EXPECT_TRUE(TakeLog().empty()) << "opening changes nothing";
}

TEST_F(DeviceWindow, KeysAndMenuIdsRunTheElementCommands)
{
    BuildDevice();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    SVDeviceCanvas* canvas = frame->getCanvas();
    const std::string d = kDev + ".cdev";

    Select(canvas, {1, 3});
    PostKey(canvas, 'c', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{d + ".copysubelt(1,3)"});
    // Plain letters are eaten and run nothing.
    for (int c : {'a', 'c', 'd', 'r', 't', 'v', 'x'}) PostKey(canvas, c, false);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(gDvBoxes.empty());

    // Delete asks first; Ctrl+D and the Delete key do the same.
    for (int key : {int('d'), 127}) {
        DvRun(d + ".insertsubelt(1)");
        DvPump();
        TakeLog();
        gDvBoxes.clear();
        Select(canvas, {1, 3});
        PostKey(canvas, key, key == 'd');
        EXPECT_EQ(gDvBoxes, std::vector<std::string>{"delete selected items?"}) << key;
        EXPECT_EQ(TakeLog(), std::vector<std::string>{d + ".deletesubelt(1,3)"}) << key;
        EXPECT_EQ(canvas->insertCursor, 0) << key;
    }
    // Refused: nothing deleted.
    gDvBoxes.clear();
    gDvAnswer = wxCANCEL;
    Select(canvas, {1});
    PostMenu(frame, SVID_DELETE);
    EXPECT_EQ(gDvBoxes.size(), 1u);
    EXPECT_TRUE(TakeLog().empty());
    gDvAnswer = wxOK;

    // Cut: the cursor goes in front of the first selected.
    const int n = frame->getComponent()->nElts();
    ASSERT_GE(n, 3);
    Select(canvas, {2});
    PostKey(canvas, 'x', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{d + ".cutsubelt(2)"});
    EXPECT_EQ(canvas->insertCursor, 1);
    EXPECT_EQ(frame->getComponent()->nElts(), n - 1);

    // A two-element clipboard pasted over 3 and 5: inserted at 3, then the
    // old 3 and 5 (now 5 and 7) deleted; the cursor behind the pasted pair.
    while (frame->getComponent()->nElts() < 7) DvRun(d + ".newsjoint(1)");
    DvRun(d + ".copysubelt(1,2)");
    DvPump();
    TakeLog();
    canvas->getLayer(canvas->elementLayer).SetObjListCursors(6, 6);
    Select(canvas, {3, 5});
    gDvBoxes.clear();
    PostKey(canvas, 'v', true);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{d + ".insertsubelt(3)", d + ".deletesubelt(5,7)"}));
    EXPECT_EQ(canvas->insertCursor, 4);
    EXPECT_EQ(gDvBoxes, std::vector<std::string>{"delete selected items?"});
    Select(canvas, {});
    canvas->getLayer(canvas->elementLayer).SetObjListCursors(1, 1);
    PostKey(canvas, 'r', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{d + ".insertsubeltasref(2)"});
    EXPECT_EQ(canvas->insertCursor, 3);
    // The same by menu ids.
    Select(canvas, {1});
    PostMenu(frame, SVID_COPY);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{d + ".copysubelt(1)"});
    EXPECT_EQ(gDvDialogs, 0);
}

TEST_F(DeviceWindow, MouseClicksDescribeAndRightClicksBuildMenus)
{
    BuildDevice();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    SVDeviceCanvas* canvas = frame->getCanvas();
    // Symbolic view: A 0..1, joint 1..1.1, B 1.1..2.1, periodic 2.1..4.1.
    PostMouse(canvas, wxEVT_LEFT_DOWN, 0.5, 0);
    PostMouse(canvas, wxEVT_LEFT_UP, 0.5, 0);
    // The guide is named by its node's path.
    EXPECT_EQ(std::string(frame->GetStatusBar()->GetStatusText(0).utf8_str()),
              "wavelength = 1.55um ; elt 1 ; WG Section ; 1um ; /u_slab3/U");
    PostMouse(canvas, wxEVT_RIGHT_DOWN, 9.0, 0);
    ASSERT_NE(canvas->getPopupMenu(), nullptr);
    ASSERT_EQ(canvas->menuPaths.size(), 1);
    EXPECT_EQ(std::string(canvas->menuPaths[1].Chars()), kDev + ".cdev");
    EXPECT_TRUE(TakeLog().empty());
}

}  // namespace
