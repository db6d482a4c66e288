// The device window as the program opens it: a device node added to the
// project of examples/waveguides/u_slab3.prj and built by commands (section
// A on guide U, a simple joint, section B, a periodic section of three
// periods), its canvas's recorded drawing, and every action as a posted
// event (menu, tool, key, mouse) checked by the command text it logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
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
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/propagation/svtaperbase.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmovie.h"
#include "tessolan/windows/devicewindow/svcrosssection.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/devicewindow/svdevicestatus.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "../../window_env.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> gDvBoxes;
// The answer the next message boxes get.
int gDvAnswer = wxOK;
// What modal dialogs do: by default cancelled and counted.
std::function<int(wxDialog*)> gDvDialog;
int gDvDialogs = 0;

int DvRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gDvBoxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "message box: %s\n", gDvBoxes.back().c_str());
    return gDvAnswer;
}

class DvModalHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* d) override
    {
        ++gDvDialogs;
        // A dialog a test answers is shown and answered from its loop.
        return gDvDialog ? wxID_NONE : (d ? wxID_CANCEL : wxID_CANCEL);
    }
    void Exit(wxDialog*) override {}
};
DvModalHook gDvHook;

::testing::Environment* const gDvEnvBase = ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment(
    "devframe", DvRecordBox, &gDvHook,
    [] {
        svRegisterDeviceFrames();
        SVDeviceCanvas::ShowMenus() = false;
    },
    [] { zrTask::StopWorkerThreads(); }));
winenv::AppEnvironment* const gDvEnv = static_cast<winenv::AppEnvironment*>(gDvEnvBase);

using winenv::Commands;
using winenv::PostMenu;
void DvPump() { winenv::Pump(); }
std::vector<std::string> TakeLog() { return winenv::TakeLog(gDvEnv->log); }
void DvRun(const std::string& text) { winenv::Run(text); }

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

// A window's own pixels read back from the display into the build folder,
// grabbed until the server has painted it; its distinct colours (0 when
// it could not be captured).
int GrabWindow(wxWindow* w, const std::string& file)
{
    if (!w) return 0;
    w->Raise();
    return winenv::GrabClient(w, file, 10, 500, true);
}

// The frame's panes as shown (both canvases in their splitter), away from
// the display's corner.
int Screenshot(SVDeviceFrame* frame, const std::string& file)
{
    frame->Move(160, 120);
    frame->Show();
    frame->Raise();
    frame->getCanvas()->Refresh();
    return GrabWindow(frame->getCanvas(), file);
}

// The canvas's picture drawn into memory and saved; its distinct colours.
int CanvasShot(uiCanvas* canvas, const std::string& file) { return winenv::PaintCanvas(canvas, file, 100); }


// The recorded drawing of a graphic, one short text per action.
std::vector<std::string> Actions(UICGraph* g)
{
    std::vector<std::string> out;
    if (!g) return out;
    for (int i = 1; i <= g->actions->size(); ++i) {
        DrawAction& a = (*g->actions)[i];
        char t[96];
        switch (a.kind) {
            case 2: out.push_back("line"); break;
            case 3: std::snprintf(t, sizeof t, "lines %d", int(a.values[1])); out.push_back(t); break;
            case 4: std::snprintf(t, sizeof t, "polygon %d", int(a.values[1])); out.push_back(t); break;
            case 5:
                std::snprintf(t, sizeof t, "pen %d,%d,%d %d", int(a.values[1]), int(a.values[2]), int(a.values[3]),
                              int(a.values[4]));
                out.push_back(t);
                break;
            case 6:
                std::snprintf(t, sizeof t, "brush %d,%d,%d %d", int(a.values[1]), int(a.values[2]),
                              int(a.values[3]), int(a.values[4]));
                out.push_back(t);
                break;
            case 9: out.push_back("rect"); break;
            default: out.push_back("kind " + std::to_string(a.kind)); break;
        }
    }
    return out;
}

UICGraph* Graphic(SVDeviceCanvas* c, int i)
{
    if (c->elementLayer < 1 || c->getLayer(c->elementLayer).getNumObjects() < i) return nullptr;
    return dynamic_cast<UICGraph*>(c->getLayer(c->elementLayer).getObject(i));
}

std::vector<double> ErrorSymbolsAt(SVDeviceCanvas* c)
{
    std::vector<double> z;
    if (c->markerLayer < 1) return z;
    for (int i = 1; i <= c->getLayer(c->markerLayer).getNumObjects(); ++i)
        if (auto* s = dynamic_cast<ErrorSymbol*>(c->getLayer(c->markerLayer).getObject(i))) z.push_back(s->z);
    return z;
}

// The ids and labels of a menu, submenus as "label>" then their items.
std::vector<std::string> MenuItems(wxMenu* m)
{
    std::vector<std::string> out;
    if (!m) return out;
    for (wxMenuItem* it : m->GetMenuItems()) {
        if (it->IsSeparator()) {
            out.push_back("-");
            continue;
        }
        std::string t = std::to_string(it->GetId()) + " " + std::string(it->GetItemLabel().utf8_str());
        if (!it->IsEnabled()) t += " (off)";
        out.push_back(t);
    }
    return out;
}

bool HasItem(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Runs start, which opens a modal dialog; answer gets the dialog once it
// shows (a guard ends a dialog nothing answered after 10 s).
void RunAnswered(const std::function<void()>& start, const std::function<void(wxDialog*)>& answer)
{
    gDvDialog = [](wxDialog*) { return 0; };
    // Shared: an answer that runs late must not write into a finished call.
    auto answered = std::make_shared<bool>(false);
    // The dialog is looked for until it is there: a calculation before it
    // (the matrix the inspector shows) lets the windows' events run while
    // it goes on, so the first look may come before the dialog opens.
    auto modal = [] () -> wxDialog* {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* m = wxDynamicCast(top, wxDialog))
                if (m->IsModal()) return m;
        return nullptr;
    };
    bool posted = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [answered, answer, &look, &posted, modal](wxTimerEvent&) {
        if (posted || !modal()) return;
        posted = true;
        look.Stop();
        // Posted: it runs once the dialog's loop has handled what is pending.
        wxTheApp->CallAfter([answered, answer, modal] {
            if (wxDialog* m = modal()) {
                *answered = true;
                // Any further dialog is cancelled by the hook.
                gDvDialog = nullptr;
                answer(m);
            }
        });
    });
    look.Start(20);
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* m = wxDynamicCast(top, wxDialog))
                if (m->IsModal()) m->EndModal(-77);
    });
    guard.StartOnce(10000);
    start();
    guard.Stop();
    look.Stop();
    gDvDialog = nullptr;
    DvPump();
    EXPECT_TRUE(*answered) << "no dialog was shown";
}

void ClickIn(wxWindow* dialog, const char* name)
{
    wxWindow* b = wxWindow::FindWindowByName(name, dialog);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

void TypeIn(wxWindow* dialog, const char* name, const char* text)
{
    wxWindow* w = wxWindow::FindWindowByName(name, dialog);
    auto* t = wxDynamicCast(w, wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    // As typed: the control reports its change.
    t->SetValue(text);
    t->MarkDirty();
}

bool SameBitmap(const wxBitmap& a, const wxBitmap& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
    const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    return std::equal(x.GetData(), x.GetData() + 3 * x.GetWidth() * x.GetHeight(), y.GetData());
}

const std::string kPrj = "app.subnodes[1]";
const std::string kDev = "app.subnodes[1].subnodes[2]";

class DeviceWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gDvEnv->initOk);
        zrerr().reset();
        manager = gDvEnv->app->getProjectManager();
        ASSERT_NE(manager, nullptr);
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gDvEnv->log.c_str());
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
    EXPECT_GE(Screenshot(frame, "deviceframe_symbolic.png"), 4) << "the window shows nothing";
    EXPECT_TRUE(TakeLog().empty()) << "opening changes nothing";
}

// These cases go through the display's clipboard, one for every test
// program on the display: a "...Clipboard" suite runs under its lock.
class DeviceWindowClipboard : public DeviceWindow {};

TEST_F(DeviceWindowClipboard, KeysAndMenuIdsRunTheElementCommands)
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
    EXPECT_EQ(canvas->getLayer(canvas->elementLayer).getNumObjects(), n - 1) << "the canvas follows the device";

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
    // Ctrl+T copies the node, from the canvas and from the frame; a plain
    // "t" in the frame does nothing.
    PostKey(canvas, 't', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".copy"});
    PostKey(frame, 't', false);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(gDvDialogs, 0);
}

// While a calculation runs the canvas's keys act on nothing; while a movie
// plays a left click describes nothing.
TEST_F(DeviceWindowClipboard, KeysWaitForTheCalculationAndClicksForTheMovie)
{
    BuildDevice();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    SVDeviceCanvas* canvas = frame->getCanvas();
    const int n = frame->getComponent()->nElts();
    {
        RunSignal calculation;
        Select(canvas, {1});
        for (int key : {'c', 'x', 'd', 'v', 'r'}) PostKey(canvas, key, true);
        PostKey(canvas, 127, false);
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_TRUE(gDvBoxes.empty()) << "not even asked";
    }
    EXPECT_EQ(frame->getComponent()->nElts(), n);
    // The same key afterwards acts.
    PostKey(canvas, 'c', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".cdev.copysubelt(1)"});

    frame->GetStatusBar()->SetStatusText("", 0);
    frame->getMainMovie().AllocateFrames(2, 8, 8);
    frame->getMainMovie().Start(100000, canvas);
    ASSERT_TRUE(frame->getMainMovie().IsRunning());
    PostMouse(canvas, wxEVT_LEFT_DOWN, 0.5, 0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");
    PostMouse(canvas, wxEVT_LEFT_UP, 0.5, 0);
    frame->getMainMovie().Stop();
    PostMouse(canvas, wxEVT_LEFT_DOWN, 0.5, 0);
    PostMouse(canvas, wxEVT_LEFT_UP, 0.5, 0);
    EXPECT_NE(frame->GetStatusBar()->GetStatusText(0), "") << "described once the movie stopped";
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
    // Nothing selected, the cursor behind the last element: its index n + 1
    // with the last element's description.
    Select(canvas, {});
    canvas->getLayer(canvas->elementLayer).SetObjListCursors(4, 4);
    EXPECT_EQ(std::string(frame->GetStatusBar()->GetStatusText(0).utf8_str()),
              " 5 ; " + std::string(SVDescribeElement(frame->getComponent()->Elt(4)).Chars()));
    EXPECT_EQ(std::string(SVDescribeElement(frame->getComponent()->Elt(4)).Chars()).substr(0, 16), "Periodic Section");
    // A top-level element announcing its evaluation moves the cursors in
    // front of it.
    SVcomponent* dev = frame->getComponent();
    auto* periodic = dynamic_cast<SVperiodic*>(dev->Elt(4));
    ASSERT_NE(periodic, nullptr);
    ASSERT_NE(periodic->Cell(), nullptr);
    dev->Elt(3)->getEventNode().RaiseEvent(SVEVT_EVALUATING, dev->Elt(3), nullptr);
    EXPECT_EQ(canvas->getLayer(canvas->elementLayer).getCursorPosn(), 2);
    dev->Elt(4)->getEventNode().RaiseEvent(SVEVT_EVALUATING, dev->Elt(4), nullptr);
    EXPECT_EQ(canvas->getLayer(canvas->elementLayer).getCursorPosn(), 3);
    PostMouse(canvas, wxEVT_RIGHT_DOWN, 9.0, 0);
    ASSERT_NE(canvas->getPopupMenu(), nullptr);
    ASSERT_EQ(canvas->menuPaths.size(), 1);
    EXPECT_EQ(std::string(canvas->menuPaths[1].Chars()), kDev + ".cdev");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(DeviceWindow, DrawingOfEachKindAsRecorded)
{
    // Empty: no objects, no lateral extent.
    {
        SVDeviceFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        SVDeviceCanvas* c = frame->getCanvas();
        int objects = 0;
        for (int l = 1; l <= c->getNumLayers(); ++l) objects += c->getLayer(l).getNumObjects();
        EXPECT_EQ(objects, 0);
        EXPECT_EQ(c->Geometry().latMin, 0);
        EXPECT_EQ(c->Geometry().latMax, -1);
    }
    // A joint first, then two sections side by side (one a bend), a
    // reference to the first section, and a joint at the end.
    const std::string d = kDev + ".cdev";
    DvRun(d + ".newsjoint(1)");
    DvRun(d + ".newwgsect(2,\"U\",1)");
    DvRun(Elt(2) + ".length = 1");
    DvRun(d + ".newbend(3,\"U\",1)");
    DvRun(Elt(3) + ".length = 2");
    DvRun(Elt(3) + ".v_angle = 5");
    DvRun(d + ".copysubelt(2)");
    DvRun(d + ".insertsubeltasref(4)");
    DvRun(d + ".newsjoint(5)");
    DvPump();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    SVDeviceCanvas* c = frame->getCanvas();
    ASSERT_EQ(c->getLayer(c->elementLayer).getNumObjects(), 5);
    // Symbolic: joint 0.1, sections 1 each, the reference as its section.
    const std::vector<std::string> section = {"pen 0,0,0 100", "brush 180,180,255 100", "rect",
                                              "pen 0,0,0 100", "brush 50,50,0 100",     "line", "line"};
    EXPECT_EQ(Actions(Graphic(c, 2)), section) << "a section: outlined box and its two slice boundaries";
    std::vector<std::string> bend = section;
    bend[4] = "brush 50,0,50 100";
    bend.push_back("lines 16");
    bend.push_back("lines 16");
    EXPECT_EQ(Actions(Graphic(c, 3)), bend) << "a bend adds two arches of 15 segments";
    std::vector<std::string> greyed = section;
    greyed[0] = greyed[3] = "pen 150,150,150 100";
    greyed[1] = "brush 220,220,220 100";
    greyed[4] = "brush 220,220,220 100";
    EXPECT_EQ(Actions(Graphic(c, 4)), greyed) << "a reference is greyed in the symbolic view";
    EXPECT_EQ(Actions(Graphic(c, 1)), (std::vector<std::string>{"pen 0,0,255 100", "brush 100,100,255 100", "rect"}));
    // Markers: the leading joint (z 0), the section next to the bend (1.1),
    // the bend next to the reference (2.1) and the trailing joint (3.2).
    const std::vector<double> marks = ErrorSymbolsAt(c);
    const double want[] = {0.0, 1.1, 2.1, 3.2};
    ASSERT_EQ(marks.size(), 4u);
    for (size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i], want[i], 1e-12) << i;
    EXPECT_GE(CanvasShot(c, "devicecanvas_kinds_symbolic.png"), 4);

    // To scale: joints have no graphic, the reference keeps the colours of
    // what it refers to.
    PostMenu(frame, SVID_REALSYMBOLIC);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".togglerealsymbolic"});
    EXPECT_EQ(frame->symbolicView, 0);
    ASSERT_EQ(c->getLayer(c->elementLayer).getNumObjects(), 5);
    EXPECT_TRUE(Actions(Graphic(c, 1)).empty());
    // (The reference's own transparent frame is greyed; inside, a piece
    // takes the solid look drawn just before it, so the boundary lines keep
    // the section's brush.)
    std::vector<std::string> ref = {"pen 150,150,150 106", "brush 220,220,220 106"};
    ref.insert(ref.end(), section.begin(), section.end());
    ref[6] = "brush 180,180,255 100";
    EXPECT_EQ(Actions(Graphic(c, 4)), ref);
    EXPECT_NEAR(c->getLayer(c->elementLayer).getObject(3)->getBoundingRect().x2, 3.0, 1e-12);
    EXPECT_GE(CanvasShot(c, "devicecanvas_kinds_real.png"), 4);
    EXPECT_GE(Screenshot(frame, "deviceframe_real.png"), 4);
}

TEST(DeviceColours, InterpolationIsClamped)
{
    const wxColour lo(234, 173, 255), hi(125, 100, 170);
    struct Case {
        double v;
        wxColour want;
    } cases[] = {{1.0, lo}, {3.0, hi}, {2.0, wxColour(180, 137, 213)}, {-5.0, lo}, {99.0, hi}};
    for (const Case& k : cases) EXPECT_EQ(InterpolateColour(k.v, 1.0, 3.0, lo, hi), k.want) << k.v;
    // Equal bounds: the lower colour.
    EXPECT_EQ(InterpolateColour(7.0, 2.0, 2.0, lo, hi), lo);
}

TEST_F(DeviceWindow, ElementMenusByRightClickAndEnter)
{
    BuildDevice();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    SVDeviceCanvas* c = frame->getCanvas();
    // Beyond the device: the top component, which its node owns.
    PostMouse(c, wxEVT_RIGHT_DOWN, 4.5, 0);
    ASSERT_EQ(c->menuPaths.size(), 1);
    EXPECT_EQ(std::string(c->menuPaths[1].Chars()), kDev + ".cdev");
    std::vector<std::string> top = MenuItems(c->getPopupMenu());
    ASSERT_GE(top.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + 5),
              (std::vector<std::string>{"8101 &Copy Element", "8125 View Element &S matrix",
                                        "8112 &View XY field at ...", "8111 &Show Component", "-"}));
    // Then the canvas's common entries.
    EXPECT_EQ(top[5].substr(0, 5), std::to_string(UIC_ID_SELECT) + " ");
    EXPECT_FALSE(HasItem(top, "8104 &Edit Properties ..."));
    // Section A.
    PostMouse(c, wxEVT_RIGHT_DOWN, 0.5, 0);
    EXPECT_EQ(std::string(c->menuPaths[1].Chars()), Elt(1));
    const std::vector<std::string> a = MenuItems(c->getPopupMenu());
    EXPECT_TRUE(HasItem(a, "8104 &Edit Properties ..."));
    EXPECT_TRUE(HasItem(a, "8107 &Edit WG"));
    // A periodic without a joint: its joint entry off; the cell's own menu
    // nested with the next block of ids.
    DvRun(Elt(4) + ".newwgsect(\"U\",1)");
    DvRun(kDev + ".cdev.newpsect(5)");
    DvRun(Elt(5) + ".newwgsect(\"U\",1)");
    DvPump();
    c->Rebuild(false);
    wxMenu* m = c->BuildElementMenu(ZRString(Elt(5).c_str()), true, PointT<double>(5, 0));
    const std::vector<std::string> p = MenuItems(m);
    EXPECT_TRUE(HasItem(p, "8106 edit Sub &Joint (off)"));
    wxMenuItem* sub = m->FindItem(8105);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->GetSubMenu(), nullptr);
    EXPECT_TRUE(HasItem(MenuItems(sub->GetSubMenu()), "8201 &Copy Element"));
    ASSERT_EQ(c->menuPaths.size(), 2);
    EXPECT_EQ(std::string(c->menuPaths[2].Chars()), Elt(5) + ".subsect");
    // Inside a periodic: no lens, periodic or I/O entries; inside a simple
    // periodic no joints.
    wxMenuItem* news = m->FindItem(8109);
    ASSERT_NE(news, nullptr);
    const std::vector<std::string> inPeriodic = MenuItems(news->GetSubMenu());
    for (const char* absent : {"8154 WG &Lens", "8171 &Periodic Section", "8172 S&Imple Periodic Section",
                               "8165 I/O Section"})
        EXPECT_FALSE(HasItem(inPeriodic, absent)) << absent;
    EXPECT_TRUE(HasItem(inPeriodic, "8161 &Simple Joint"));
    delete m;
    wxMenu* simple = SVDeviceCanvas::BuildNewElementMenu(&SVsection::cinfo_SVsection,
                                                         &SVsimplePeriodic::cinfo_SVsimplePeriodic, 300);
    const std::vector<std::string> inSimple = MenuItems(simple);
    EXPECT_FALSE(HasItem(inSimple, "361 &Simple Joint"));
    EXPECT_TRUE(HasItem(inSimple, "351 &WG Section"));
    delete simple;
    // The frame's own "New Element" menu: every kind.
    EXPECT_NE(frame->GetMenuBar()->FindItem(65), nullptr);
    EXPECT_NE(frame->GetMenuBar()->FindItem(62), nullptr);

    // Enter with the cursor behind the last element: the device's menu.
    const int n = frame->getComponent()->nElts();
    c->getLayer(c->elementLayer).SetObjListCursors(n, n);
    PostKey(c, WXK_RETURN, false);
    EXPECT_EQ(std::string(c->menuPaths[1].Chars()), kDev + ".cdev");
    c->getLayer(c->elementLayer).SetObjListCursors(1, 1);
    PostKey(c, WXK_RETURN, false);
    EXPECT_EQ(std::string(c->menuPaths[1].Chars()), Elt(2));

    // A menu id acts on its element: copy.
    PostMouse(c, wxEVT_RIGHT_DOWN, 0.5, 0);
    TakeLog();
    c->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8101));
    DvPump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(1) + ".copy"});

    // Paste Sub Element into the periodic, with one element on the clipboard.
    DvRun(Elt(2) + ".copy");
    TakeLog();
    PostMouse(c, wxEVT_RIGHT_DOWN, 3.0, 0);
    ASSERT_EQ(std::string(c->menuPaths[1].Chars()), Elt(4));
    c->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8102));
    DvPump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(4) + ".pastesubelt"});
    zrerr().reset();

    // While a movie plays only "Stop Movie" is offered.
    frame->getMainMovie().AllocateFrames(2, 8, 8);
    frame->getMainMovie().Start(100000, c);
    ASSERT_TRUE(frame->getMainMovie().IsRunning());
    PostMouse(c, wxEVT_RIGHT_DOWN, 0.5, 0);
    EXPECT_EQ(MenuItems(c->getPopupMenu()), std::vector<std::string>{"8000 &Stop Movie"});
    c->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8000));
    DvPump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".stopmovie()"});
    EXPECT_FALSE(frame->getMainMovie().IsRunning());

    // Export Image while the movie plays saves its frames: the dialog offers
    // "movieframe" afresh each time.
    const std::string base = (fs::path(ZR_BINARY_DIR) / "screenshots" / "devmovie").string();
    fs::remove(base + "1.bmp");
    frame->getMainMovie().Start(100000, c);
    std::string offered;
    RunAnswered([&] { frame->OnFrameCommand(SVID_EXPORTIMAGE); },
                [&](wxDialog* d) {
                    if (auto* t = wxDynamicCast(wxWindow::FindWindowByName("IDC_FILENAME", d), wxTextCtrl))
                        offered = std::string(t->GetValue().utf8_str());
                    TypeIn(d, "IDC_FILENAME", base.c_str());
                    ClickIn(d, "IDOK");
                });
    frame->getMainMovie().Stop();
    EXPECT_EQ(offered, "movieframe");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".exportmovie(\"" + base + "\",0)"});
    EXPECT_TRUE(fs::exists(base + "1.bmp"));
    EXPECT_TRUE(fs::exists(base + "2.bmp"));
}

TEST_F(DeviceWindow, FrameCommandsAndDialogs)
{
    BuildDevice();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    const std::string node = kDev;
    PostMenu(frame, SVID_PLANSIDE);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".toggleplanside"});
    EXPECT_EQ(frame->orientation, 2);
    EXPECT_EQ(frame->getCanvas()->Geometry().orientation, 2);
    PostMenu(frame, SVID_TOGGLEFIELD);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".togglefieldview"});
    EXPECT_EQ(frame->viewState, 1);
    // Reset level 1 asks first.
    gDvAnswer = wxCANCEL;
    PostMenu(frame, SVID_RESET1);
    EXPECT_TRUE(TakeLog().empty());
    gDvAnswer = wxOK;
    gDvBoxes.clear();
    PostMenu(frame, SVID_RESET1);
    EXPECT_EQ(gDvBoxes, std::vector<std::string>{
                            "this will reset EVERYTHING, including the Mode Lists.\nAre you sure you want to continue?"});
    EXPECT_EQ(TakeLog(), std::vector<std::string>{node + ".reset1"});
    PostMenu(frame, SVID_RESET0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{node + ".reset0"});

    // Export data: a name without a dot gets ".txt"; the format is kept.
    RunAnswered([&] { frame->OnFrameCommand(SVID_EXPORTDATA); },
                [](wxDialog* d) {
                    TypeIn(d, "IDC_FILENAME", "out");
                    ClickIn(d, "IDOK");
                });
    EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".exportdata(\"out.txt\",\"%10.6f\")"});
    zrerr().reset();
    // A movie type other than BMP and GIF is refused.
    Commands().Execute((frameName + ".exportmovie(\"m\",7)").c_str());
    EXPECT_TRUE(zrerr());
    EXPECT_NE(std::string(zrerr().chars()).find("movie type 7 unknown"), std::string::npos);
    zrerr().reset();

    // The device options send only what changed.
    TakeLog();
    RunAnswered([&] { EXPECT_TRUE(frame->EditDeviceOptions()); },
                [](wxDialog* d) {
                    TypeIn(d, "IDC_LAMBDA", "1.3");
                    ClickIn(d, "IDOK");
                });
    // (The record holds the statement "NODE.lambda=1.3;" without its ";".)
    EXPECT_EQ(TakeLog(), std::vector<std::string>{node + ".lambda=1.3"});
    EXPECT_DOUBLE_EQ(Node()->GetLambda(), 1.3);
    DvRun(node + ".lambda = 1.55");
    TakeLog();

    // The solver defaults open their dialog (cancelled: nothing changes).
    gDvDialogs = 0;
    PostMenu(frame, SVID_ZIDODOPTIONS);
    EXPECT_EQ(gDvDialogs, 1);
    EXPECT_TRUE(TakeLog().empty());

    // While a calculation runs the idle-only commands do nothing.
    {
        RunSignal calculation;
        for (int id : {int(SVID_RESET0), int(SVID_RESET1), int(SVID_SMATRIX), int(SVID_COPY), int(SVID_DELETE),
                       int(SVID_DEVICEOPTIONS), 51, 61})
            PostMenu(frame, id);
        EXPECT_TRUE(TakeLog().empty());
    }
}

TEST_F(DeviceWindow, SMatrixOfSectionAShowsThePhaseOfItsMode)
{
    DvRun(kDev + ".cdev.newwgsect(1,\"U\",1)");
    DvRun(Elt(1) + ".length = 1");
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    std::vector<std::string> lines;
    RunAnswered([&] { frame->OnFrameCommand(SVID_SMATRIX); },
                [&lines](wxDialog* d) {
                    auto* list = wxDynamicCast(wxWindow::FindWindowByName("IDC_COEFLIST", d), wxListBox);
                    if (list)
                        for (unsigned i = 0; i < list->GetCount(); ++i)
                            lines.push_back(std::string(list->GetString(i).utf8_str()));
                    d->EndModal(wxID_CANCEL);
                });
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".update"});
    ASSERT_GE(lines.size(), 2u) << "the inspector lists the modes of column 1";
    int mode = 0;
    double norm = 0, phase = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%d %lf %lf", &mode, &norm, &phase), 3) << lines[0];
    EXPECT_EQ(mode, 1);
    EXPECT_NEAR(norm, 1.0, 1e-6);
    // The slab's TE0 index 2.847782243446 over 1 um at 1.55 um, reduced by
    // two turns; the sign is the element's phase convention.
    const double beta = 2 * M_PI * 2.847782243446 / 1.55;
    EXPECT_NEAR(std::fabs(phase), std::fabs(beta * 1.0 - 4 * M_PI), 1e-6);
    EXPECT_NEAR(std::fabs(phase), 1.0224070, 1e-6);
    for (size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d %lf %lf", &mode, &norm, &phase), 3) << lines[i];
        EXPECT_NEAR(norm, 0.0, 1e-12) << lines[i];
    }
}

TEST_F(DeviceWindow, DropDownToolGroupsPerFrame)
{
    DvRun(kDev + ".cdev.newwgsect(1,\"U\",1)");
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    wxToolBar* bar = frame->GetToolBar();
    EXPECT_EQ(bar->GetToolShortHelp(60), "simple joint");
    // The drop-down of the joint group lists its three tools.
    frame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_TOOL_DROPDOWN, 60));
    DvPump();
    ASSERT_NE(frame->getDropDownWindow(), nullptr);
    wxToolBar* drop = frame->getDropDownToolBar();
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetToolsCount(), 3u);
    EXPECT_GE(GrabWindow(frame->getDropDownWindow(), "deviceframe_dropdown.png"), 4) << "the open drop-down shows nothing";
    // Hovering shows the long help; leaving clears it.
    wxCommandEvent enter(wxEVT_TOOL_ENTER, drop->GetId());
    enter.SetInt(1065);
    drop->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "add an I/O port section at end of device");
    enter.SetInt(-1);
    drop->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");
    // Choosing the free-space joint sets the button and inserts one.
    frame->getCanvas()->getLayer(frame->getCanvas()->elementLayer).SetObjListCursors(1, 1);
    drop->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_TOOL, 1062));
    DvPump();
    DvPump();
    EXPECT_EQ(frame->getDropDownWindow(), nullptr) << "choosing closes the drop-down";
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".cdev.newfsjoint(2)"});
    EXPECT_EQ(frame->getToolGroups().jointTools.SelectedId(), 62);
    EXPECT_EQ(bar->GetToolShortHelp(60), "free-space joint");
    const wxColour green = *wxGREEN;
    EXPECT_TRUE(SameBitmap(bar->FindById(60)->GetNormalBitmap(),
                           zrGetMaskedBitmap("IDB_SVfspaceJoint", &green, zrMainProgramModule())));
    // The button now performs the chosen tool.
    PostMenu(frame, 60);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".cdev.newfsjoint(3)"});
    // The periodic group's button performs its tool too.
    PostMenu(frame, 70);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".cdev.newspsect(4)"});

    // A second device window has its own groups: the first keeps its
    // choice, and closing the second leaves the first working.
    DvRun(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev2\")");
    const std::string dev2 = kPrj + ".subnodes[3]";
    DvRun(dev2 + ".findorcreateview()");
    DvPump();
    zrNodeView* view2 =
        zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(manager->getNodes()[1]->getNodes()[3]);
    ASSERT_NE(view2, nullptr);
    auto* frame2 = dynamic_cast<SVDeviceFrame*>(view2->getFrame());
    ASSERT_NE(frame2, nullptr);
    EXPECT_EQ(frame2->getToolGroups().jointTools.SelectedId(), 61);
    EXPECT_EQ(frame->getToolGroups().jointTools.SelectedId(), 62);
    TakeLog();
    PostMenu(frame2, 60);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{dev2 + ".cdev.newsjoint(1)"});
    view2->Undisplay();
    DvPump();
    PostMenu(frame, 60);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".cdev.newfsjoint(5)"});
}


TEST_F(DeviceWindow, TaperOutlineAndItsPiecesWithCalcData)
{
    DvRun(kDev + ".cdev.newtaper(1,\"U\",\"U\")");
    DvRun(Elt(1) + ".length = 2");
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    PostMenu(frame, SVID_REALSYMBOLIC);
    SVDeviceCanvas* c = frame->getCanvas();
    // The outline of 200 samples a side, then U's two slice boundaries.
    const std::vector<std::string> taper = {"pen 0,0,0 100", "brush 180,180,255 100", "polygon 400",
                                            "pen 0,0,0 100", "brush 50,50,0 100",     "lines 200", "lines 200"};
    EXPECT_EQ(Actions(Graphic(c, 1)), taper);
    // With calc data, once evaluated: a line at the end of each piece.
    DvRun(kDev + ".update");
    DvPump();
    TakeLog();
    PostMenu(frame, SVID_CALCDATA);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".toggleviewcalcdata"});
    EXPECT_TRUE(frame->showCalcData);
    const std::vector<std::string> a = Actions(Graphic(c, 1));
    ASSERT_GT(a.size(), taper.size());
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + long(taper.size())), taper);
    int lines = 0;
    for (size_t i = taper.size(); i < a.size(); ++i) {
        if (a[i] == "line") ++lines;
        else EXPECT_TRUE(a[i] == "pen 0,0,160 100" || a[i] == "pen 0,0,0 100") << a[i];
    }
    EXPECT_GE(lines, 1);
}

TEST_F(DeviceWindow, TaperPiecesMarkedByTheirState)
{
    DvRun(kDev + ".cdev.newtaper(1,\"U\",\"U\")");
    DvRun(Elt(1) + ".length = 2");
    DvRun(kDev + ".update");
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    PostMenu(frame, SVID_REALSYMBOLIC);
    PostMenu(frame, SVID_CALCDATA);
    ASSERT_TRUE(frame->showCalcData);
    auto* t = dynamic_cast<SVtaperBase*>(frame->getComponent()->Elt(1));
    ASSERT_NE(t, nullptr);
    std::vector<SVTPsection*> pieces;
    for (SVTPsection* p = SVtaperBase::FirstPiece(t->Root()); p; p = SVtaperBase::NextPiece(p))
        if (p->size > 0) pieces.push_back(p);
    ASSERT_GE(pieces.size(), 2u) << "the evaluation cut the taper";
    // The marks of each state, then the line at the piece's end.
    struct Row {
        uint32_t state;
        std::vector<std::string> marks;
    } rows[] = {
        {0, {}},
        {1, {"brush 255,0,0 100", "rect"}},
        {1 | 8, {"brush 255,255,0 100", "rect"}},
        {2, {"pen 0,255,0 100", "line", "pen 0,0,0 100"}},
        {4, {}},
        {1 | 2 | 4, {"brush 255,0,0 100", "rect", "pen 0,255,0 100", "line", "pen 0,0,0 100"}},
    };
    const size_t nRows = sizeof rows / sizeof rows[0];
    std::vector<std::string> want;
    const double minFrac = t->minSTPfrac.GetValue();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Row& r = rows[i % nRows];
        pieces[i]->stateFlags = r.state;
        want.insert(want.end(), r.marks.begin(), r.marks.end());
        if (r.state & 4)
            want.insert(want.end(), {"pen 0,255,0 100", "line", "pen 0,0,0 100"});
        else if (minFrac >= pieces[i]->size / double(1 << 28))
            want.insert(want.end(), {"pen 0,0,160 100", "line", "pen 0,0,0 100"});
        else
            want.push_back("line");
    }
    frame->getCanvas()->Rebuild(false);
    const std::vector<std::string> a = Actions(Graphic(frame->getCanvas(), 1));
    const size_t outline = 7;  // the taper's outline and its two boundaries
    ASSERT_GE(a.size(), outline);
    EXPECT_EQ(std::vector<std::string>(a.begin() + long(outline), a.end()), want);
    // A shaded piece spans its share of the taper across the device.
    UICGraph* g = Graphic(frame->getCanvas(), 1);
    int rects = 0;
    for (int i = 1; i <= g->actions->size(); ++i) {
        DrawAction& d = (*g->actions)[i];
        if (d.kind != 9) continue;
        ++rects;
        EXPECT_NEAR(d.values[2], frame->getCanvas()->Geometry().latMax, 1e-12);
        EXPECT_NEAR(d.values[4], frame->getCanvas()->Geometry().latMin, 1e-12);
    }
    EXPECT_GE(rects, 1);
    for (SVTPsection* p : pieces) p->stateFlags = 0;
}

// Before a calculation the joint check asks once whether joints whose
// "special complete" method their sections' solver cannot give (the film
// mode solver of guide U) should be set to one it can: Yes switches them
// to "complete", No leaves them; either way it does not ask again.  With
// nothing to advise it says nothing and keeps watching.
TEST_F(DeviceWindow, JointCheckAsksOnceAboutAnUnsupportedMethod)
{
    const std::string unsupported =
        "You have chosen \"Special Complete\" joint method in one\nor more joints that does not support this.\n"
        "Would you like SORVANTE to fix affected joints now?\nWARNING: this will set the joints directly and "
        "override\nyour settings at device-level\n";
    struct Case {
        int answer;
        int methodAfter;
    } cases[] = {{wxYES, 0}, {wxNO, 3}};
    for (const Case& k : cases) {
        // Two sections of U and a simple joint between them.
        DvRun(kDev + ".cdev.newwgsect(1,\"U\",1)");
        DvRun(kDev + ".cdev.newsjoint(2)");
        DvRun(kDev + ".cdev.newwgsect(3,\"U\",1)");
        SVDeviceFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        SVDeviceNode* n = Node();
        auto* j = dynamic_cast<SVsimpleJoint*>(frame->getComponent()->Elt(2));
        ASSERT_NE(j, nullptr);
        // "complete" leaves nothing to say.
        DvRun(Elt(2) + ".method = 0");
        n->jointCheckPending = true;
        gDvBoxes.clear();
        PostMenu(frame, SVID_UNAVAILABLE);
        ASSERT_EQ(gDvBoxes.size(), 1u);
        EXPECT_EQ(gDvBoxes[0].find("This option is not available"), 0u) << gDvBoxes[0];
        EXPECT_TRUE(n->jointCheckPending) << "checked again next time";
        // "special complete" between film-mode sections is not supported.
        DvRun(Elt(2) + ".method = 3");
        gDvBoxes.clear();
        gDvAnswer = k.answer;
        PostMenu(frame, SVID_UNAVAILABLE);
        ASSERT_EQ(gDvBoxes.size(), 2u);
        EXPECT_EQ(gDvBoxes[0], unsupported);
        EXPECT_FALSE(n->jointCheckPending);
        EXPECT_EQ(j->method.GetValue(), k.methodAfter) << k.answer;
        gDvBoxes.clear();
        PostMenu(frame, SVID_UNAVAILABLE);
        EXPECT_EQ(gDvBoxes.size(), 1u) << "asked only once";
        gDvAnswer = wxOK;
        zrerr().reset();
        TearDown();
        SetUp();
    }
}

// "Export data": ".txt" is added when the file's own name has no dot,
// whatever the folders are called.
TEST_F(DeviceWindow, ExportDataNamesTakeTxtByTheirLastComponent)
{
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    struct Case {
        const char* typed;
        const char* sent;
    } cases[] = {{"out", "out.txt"}, {"run.2/out", "run.2/out.txt"}, {"run/out.dat", "run/out.dat"},
                 {"a.b/c.d", "a.b/c.d"}};
    for (const Case& k : cases) {
        RunAnswered([&] { frame->OnFrameCommand(SVID_EXPORTDATA); },
                    [&](wxDialog* d) {
                        TypeIn(d, "IDC_FILENAME", k.typed);
                        ClickIn(d, "IDOK");
                    });
        EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".exportdata(\"" + k.sent + "\",\"%10.6f\")"})
            << k.typed;
        zrerr().reset();
    }
}

// The z of the start of each rectangle a graphic records, in order.
std::vector<double> RectStarts(UICGraph* g)
{
    std::vector<double> z;
    if (!g) return z;
    for (int i = 1; i <= g->actions->size(); ++i)
        if ((*g->actions)[i].kind == 9) z.push_back((*g->actions)[i].values[1]);
    return z;
}

// Flipped references to other devices, drawn to scale: one flip draws the
// referenced device back to front; a flipped reference inside a flipped
// one reads forwards again.
TEST_F(DeviceWindow, FlippedReferencesTurnTheirContentRound)
{
    // d2: a section of 1 um, a simple joint, a bend of 2 um.
    DvRun(kPrj + ".addsubnode(\"SVdeviceNode\",\"d2\")");
    const std::string d2 = kPrj + ".subnodes[3]";
    DvRun(d2 + ".cdev.newwgsect(1,\"U\",1)");
    DvRun(d2 + ".cdev.eltlist[1].length = 1");
    DvRun(d2 + ".cdev.newsjoint(2)");
    DvRun(d2 + ".cdev.newbend(3,\"U\",1)");
    DvRun(d2 + ".cdev.eltlist[3].length = 2");
    // d3: a flipped reference to d2.
    DvRun(kPrj + ".addsubnode(\"SVdeviceNode\",\"d3\")");
    const std::string d3 = kPrj + ".subnodes[4]";
    DvRun(d2 + ".cdev.copy");
    DvRun(d3 + ".cdev.insertsubelt(1)");
    DvRun(d3 + ".cdev.eltlist[1].flip = 1");
    struct Case {
        const char* source;  // what the device's flipped reference refers to
        bool bendFirst;
        const char* what;
    } cases[] = {
        {"d2", true, "one flip: the bend (0 .. 2) before the section (2 .. 3)"},
        {"d3", false, "two flips: the section (0 .. 1) before the bend (1 .. 3)"},
    };
    for (const Case& k : cases) {
        // The reference the case before put in goes (the device starts
        // empty, where there is nothing to delete).
        if (&k != &cases[0]) DvRun(kDev + ".cdev.deletesubelt(1)");
        DvRun((std::string(k.source) == "d2" ? d2 : d3) + ".cdev.copy");
        DvRun(kDev + ".cdev.insertsubelt(1)");
        DvRun(Elt(1) + ".flip = 1");
        DvPump();
        SVDeviceFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        if (frame->symbolicView) PostMenu(frame, SVID_REALSYMBOLIC);
        ASSERT_EQ(frame->symbolicView, 0);
        SVDeviceCanvas* c = frame->getCanvas();
        c->Rebuild(false);
        ASSERT_EQ(c->getLayer(c->elementLayer).getNumObjects(), 1);
        // The boxes of the section and the bend, by their start.
        const std::vector<double> starts = RectStarts(Graphic(c, 1));
        ASSERT_EQ(starts.size(), 2u) << k.what;
        const std::vector<std::string> a = Actions(Graphic(c, 1));
        // Which box the arches follow tells the bend.
        size_t firstRect = 0, firstArch = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == "rect" && !firstRect) firstRect = i + 1;
            if (a[i] == "lines 16" && !firstArch) firstArch = i + 1;
        }
        const bool bendFirst = firstArch > firstRect && std::count(a.begin(), a.begin() + long(firstArch), "rect") == 1;
        EXPECT_EQ(bendFirst, k.bendFirst) << k.what;
        // The bend drawn first starts at 0 and the section after it at 2;
        // forwards the section starts at 0 and the bend at 1.
        const std::vector<double> want = bendFirst ? std::vector<double>{0.0, 2.0} : std::vector<double>{0.0, 1.0};
        EXPECT_NEAR(starts[0], want[0], 1e-12) << k.what;
        EXPECT_NEAR(starts[1], want[1], 1e-12) << k.what;
        TakeLog();
    }
}

TEST_F(DeviceWindow, XYFieldAtAPosition)
{
    DvRun(kDev + ".cdev.newwgsect(1,\"U\",1)");
    DvRun(Elt(1) + ".length = 2");
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // Symbolic: 0.25 of the drawn unit length is 0.5 um of the section.
    bool disabled = true;
    RunAnswered([&] { frame->ShowXYProfile(0.25); },
                [&](wxDialog* d) {
                    if (wxWindow* w = wxWindow::FindWindowByName("IDC_UNDERMOUSE", d)) disabled = !w->IsEnabled();
                    ClickIn(d, "IDOK");
                });
    EXPECT_FALSE(disabled);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".calcfieldprofile(0.5,0,1,0)"});
    zrerr().reset();
    // Without a position (menu item 37): the whole device, the box off.
    RunAnswered([&] { frame->OnFrameCommand(SVID_FIELDXY); },
                [&](wxDialog* d) {
                    if (wxWindow* w = wxWindow::FindWindowByName("IDC_UNDERMOUSE", d)) disabled = !w->IsEnabled();
                    TypeIn(d, "IDC_OFFSETPOS", "1.5");
                    ClickIn(d, "IDOK");
                });
    EXPECT_TRUE(disabled);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{kDev + ".calcfieldprofile(1.5,0,0,0)"});
    zrerr().reset();
    // An offset beyond the element is refused before any command.
    gDvBoxes.clear();
    RunAnswered([&] { frame->OnFrameCommand(SVID_FIELDXY); },
                [&](wxDialog* d) {
                    TypeIn(d, "IDC_OFFSETPOS", "7");
                    ClickIn(d, "IDOK");
                });
    EXPECT_TRUE(TakeLog().empty());
    ASSERT_EQ(gDvBoxes.size(), 1u);
    EXPECT_EQ(gDvBoxes[0].find("offset pos must be >=0 and <= 2\n"), 0u) << gDvBoxes[0];
}

// The chart windows titled title that are open.
std::vector<zvFrame*> ChartFrames(const char* title)
{
    std::vector<zvFrame*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* f = dynamic_cast<zvFrame*>(w))
            if (f->GetTitle() == title && !f->IsBeingDeleted()) out.push_back(f);
    return out;
}

void CloseChartFrames(const char* title)
{
    for (zvFrame* f : ChartFrames(title)) f->Destroy();
    DvPump();
}

// The chart of quadrant q (1 upper left, 2 upper right, 3 lower left, 4
// lower right) of a chart window.
zvZentavisW* Quadrant(zvFrame* f, int q)
{
    zvCanvas* c = f->GetCanvas();
    const wxSize s = c->GetClientSize();
    const int x = (q == 1 || q == 3) ? s.x / 4 : 3 * s.x / 4, y = q <= 2 ? s.y / 4 : 3 * s.y / 4;
    return c->GetWidget(x, y);
}

TEST_F(DeviceWindow, JointViewWindowFromTheJointsMenu)
{
    const char* kTitle = "Joint Crossectional View";
    BuildDevice();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    SVDeviceCanvas* c = frame->getCanvas();
    // Symbolic: the joint spans 1 .. 1.1.
    PostMouse(c, wxEVT_RIGHT_DOWN, 1.05, 0);
    ASSERT_EQ(std::string(c->menuPaths[1].Chars()), Elt(2));
    EXPECT_TRUE(HasItem(MenuItems(c->getPopupMenu()), "8108 view &Join"));
    // The left guide tilted by 60 degrees in the plan view: its half-width
    // on the joint plane doubles (w / (2 cos 60)).
    DvRun(Elt(2) + ".v_tilt1 = 60");
    DvPump();
    TakeLog();
    CloseChartFrames(kTitle);
    c->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8108));
    DvPump();
    EXPECT_TRUE(TakeLog().empty()) << "the view changes nothing";
    EXPECT_TRUE(gDvBoxes.empty());
    std::vector<zvFrame*> views = ChartFrames(kTitle);
    ASSERT_EQ(views.size(), 1u);
    zvFrame* v = views[0];
    ASSERT_EQ(v->GetCanvas()->CountWidgets(), 4);
    zrRefPtr<WGuide> u = static_cast<SVsection*>(frame->getComponent()->Elt(1))->GetWG(1);
    ASSERT_TRUE(bool(u));
    double w = 0, h = 0;
    u->GetSize(w, h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    for (int q = 1; q <= 4; ++q) {
        ASSERT_NE(Quadrant(v, q), nullptr) << q;
        EXPECT_GT(Quadrant(v, q)->GetList()->end, 0u) << "chart " << q << " is empty";
    }
    // Plan profile (upper right): on the joint plane the guides span -w to
    // w; the left guide, turned by 60 degrees, reaches t tan 60 + w at the
    // chart's far left (t = 2h, the taller span, the side view's), and the
    // range holds it, widened by half the span each way, drawn top down.
    zvZentavisW* plan = Quadrant(v, 2);
    EXPECT_EQ(std::string(plan->axis[1].title), "x/um");
    const double top = 2 * h * std::tan(M_PI / 3) + w, bottom = -w;
    EXPECT_NEAR(plan->axis[1].min, top + (top - bottom) / 2, 1e-9);
    EXPECT_NEAR(plan->axis[1].max, bottom - (top - bottom) / 2, 1e-9);
    // Side profile (lower right): untilted, from -h/2 to h/2, widened.
    zvZentavisW* side = Quadrant(v, 4);
    EXPECT_EQ(std::string(side->axis[1].title), "y/um");
    EXPECT_NEAR(side->axis[1].min, -h, 1e-9);
    EXPECT_NEAR(side->axis[1].max, h, 1e-9);
    EXPECT_GE(GrabWindow(v->GetCanvas(), "deviceframe_jointview.png"), 3);
    CloseChartFrames(kTitle);

    // A right angle leaves the plan profile and the alignment chart empty.
    DvRun(Elt(2) + ".v_tilt1 = 90");
    DvPump();
    c->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8108));
    DvPump();
    views = ChartFrames(kTitle);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(Quadrant(views[0], 1)->GetList()->end, 0u);
    EXPECT_EQ(Quadrant(views[0], 2)->GetList()->end, 0u);
    EXPECT_GT(Quadrant(views[0], 4)->GetList()->end, 0u);
    CloseChartFrames(kTitle);

    // Joints missing a neighbour open nothing and say which side.
    struct Case {
        int position;
        const char* message;
    } cases[] = {{1, "no lhs section set!"}, {0, "no rhs section set!"}};
    for (const Case& k : cases) {
        const int n = frame->getComponent()->nElts();
        const int at = k.position ? k.position : n + 1;
        DvRun(kDev + ".cdev.newsjoint(" + std::to_string(at) + ")");
        DvPump();
        c->Rebuild(false);
        wxMenu* m = c->BuildElementMenu(ZRString(Elt(at).c_str()), true, PointT<double>(0, 0));
        delete m;
        gDvBoxes.clear();
        c->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8108));
        DvPump();
        EXPECT_TRUE(ChartFrames(kTitle).empty()) << k.message;
        ASSERT_EQ(gDvBoxes.size(), 1u) << k.message;
        EXPECT_NE(gDvBoxes[0].find(k.message), std::string::npos) << gDvBoxes[0];
        zrerr().reset();
    }
}

// The bounding box of the n-th polygon a graphic records.
RectT<double> PolygonBox(UICGraph* g, int n)
{
    RectT<double> r(0, 0, 0, 0);
    if (!g) return r;
    int seen = 0;
    for (int i = 1; i <= g->actions->size(); ++i) {
        DrawAction& a = (*g->actions)[i];
        if (a.kind != 4 || ++seen != n) continue;
        const int m = int(a.values[1]);
        r = RectT<double>(1e300, -1e300, -1e300, 1e300);
        for (int k = 0; k < m; ++k) {
            const double x = a.values[2 + 2 * k], y = a.values[3 + 2 * k];
            r.x1 = std::min(r.x1, x);
            r.x2 = std::max(r.x2, x);
            r.y1 = std::max(r.y1, y);
            r.y2 = std::min(r.y2, y);
        }
        return r;
    }
    return r;
}

std::string BrushText(const wxColour& c)
{
    char t[48];
    std::snprintf(t, sizeof t, "brush %d,%d,%d 100", c.Red(), c.Green(), c.Blue());
    return t;
}

TEST_F(DeviceWindow, LayoutShapesDrawnToScale)
{
    // A layout 20 um long and 4 um high: a cladding rectangle over the
    // whole window and a 10 x 1 um core of index 1.6 centred at z = 5.
    DvRun(kPrj + ".addsubnode(\"SVLayoutNode\",\"lay\")");
    const std::string lay = kPrj + ".subnodes[3]";
    DvRun(lay + ".cdev.width = 20");
    DvRun(lay + ".cdev.height = 4");
    DvRun(lay + ".cdev.insertshape(1,\"rectangle\",10,0)");
    DvRun(lay + ".cdev.shapes[1].width = 20");
    DvRun(lay + ".cdev.shapes[1].height = 4");
    DvRun(lay + ".cdev.insertshape(1,\"rectangle\",5,0)");
    DvRun(lay + ".cdev.shapes[1].width = 10");
    DvRun(lay + ".cdev.shapes[1].height = 1");
    for (const char* c : {"11", "22", "33"}) DvRun(lay + ".cdev.shapes[1].nr" + c + " = 1.6");
    for (const char* c : {"11", "22", "33"}) DvRun(lay + ".cdev.shapes[2].nr" + c + " = 1.45");
    DvRun(lay + ".svp.lambda = 1.55");
    DvRun(lay + ".cdev.copy");
    DvRun(kDev + ".cdev.insertsubelt(1)");
    DvPump();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->getComponent()->nElts(), 1);
    SVDeviceCanvas* c = frame->getCanvas();
    // Symbolic: one hatched box.
    // (A layout enters another node's device as a reference; the layout
    // rule keeps its own colours in the symbolic view.)
    EXPECT_EQ(Actions(Graphic(c, 1)),
              (std::vector<std::string>{"pen 234,173,255 100", "brush 125,100,170 111", "brush 125,100,170 100",
                                        "rect", "brush 234,173,255 111", "rect", "brush 125,100,170 111"}));
    PostMenu(frame, SVID_REALSYMBOLIC);
    ASSERT_EQ(frame->symbolicView, 0);
    // To scale, as the layout itself drawn at depth 0: indices from 1 (the
    // background) to 1.6 shade light to dark; the shapes from the last to
    // the first, placed along z from the element's start and laterally
    // about its centre.
    const wxColour lo(234, 173, 255), hi(125, 100, 170);
    auto shade = [&](double n) {
        const double f = (n - 1.0) / 0.6;
        auto mix = [f](int x, int y) { return int(std::lround(x * (1 - f) + y * f)); };
        return wxColour(mix(lo.Red(), hi.Red()), mix(lo.Green(), hi.Green()), mix(lo.Blue(), hi.Blue()));
    };
    struct Row {
        double n;
        RectT<double> box;  // z from, lateral top, z to, lateral bottom
    } rows[] = {{1.45, RectT<double>(0, 2, 20, -2)}, {1.6, RectT<double>(0, 0.5, 10, -0.5)}};
    auto* ref = dynamic_cast<SVRefSection*>(frame->getComponent()->Elt(1));
    ASSERT_NE(ref, nullptr) << "a layout enters another node's device as a reference";
    UICelement own(c);
    c->penStyle = c->brushStyle = -1;
    c->Draw(&own, ref->Ref(), 0, 0, 0, 0, false, false);
    std::vector<std::string> want = {"pen 0,0,0 100", BrushText(lo), "rect"};
    for (const Row& r : rows) {
        want.push_back("pen 0,0,0 100");
        want.push_back(BrushText(shade(r.n)));
        want.push_back("polygon 4");
    }
    EXPECT_EQ(Actions(&own), want);
    // In the device's own drawing the reference lends its pieces the look
    // drawn first (the background), and the outlines lie where the layout
    // puts them.
    std::vector<std::string> inRef = {"pen 150,150,150 106", "brush 220,220,220 106"};
    for (size_t i = 0; i < want.size(); ++i) inRef.push_back(want[i].rfind("brush", 0) == 0 ? BrushText(lo) : want[i]);
    EXPECT_EQ(Actions(Graphic(c, 1)), inRef);
    for (int k = 0; k < 2; ++k)
        for (UICGraph* g : {static_cast<UICGraph*>(&own), Graphic(c, 1)}) {
            const RectT<double> got = PolygonBox(g, k + 1), want2 = rows[k].box;
            EXPECT_NEAR(got.x1, want2.x1, 1e-9) << rows[k].n;
            EXPECT_NEAR(got.y1, want2.y1, 1e-9) << rows[k].n;
            EXPECT_NEAR(got.x2, want2.x2, 1e-9) << rows[k].n;
            EXPECT_NEAR(got.y2, want2.y2, 1e-9) << rows[k].n;
        }
    EXPECT_GE(CanvasShot(c, "devicecanvas_layout_real.png"), 3);
    // The side view shows the background only.
    PostMenu(frame, SVID_PLANSIDE);
    EXPECT_EQ(Actions(Graphic(c, 1)), (std::vector<std::string>{"pen 150,150,150 106", "brush 220,220,220 106",
                                                                "pen 0,0,0 100", BrushText(lo), "rect"}));
    EXPECT_FALSE(zrerr());
}

TEST_F(DeviceWindow, PlanarSectionRidgesInPlanView)
{
    DvRun(kDev + ".cdev.newstraightridge(1)");
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    SVDeviceCanvas* c = frame->getCanvas();
    const std::vector<std::string> a = Actions(Graphic(c, 1));
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 3),
              (std::vector<std::string>{"pen 0,0,0 100", "brush 180,180,255 100", "rect"}));
    // Each ridge a band of 201 samples along each edge.
    int bands = 0;
    for (const std::string& x : a) bands += x == "polygon 402";
    EXPECT_GE(bands, 1);
    EXPECT_TRUE(std::find(a.begin(), a.end(), "brush 140,140,255 100") != a.end());
    zrerr().reset();
}

// A device window whose frame supplies a plot, as the field views will.
UICRectangle gDvPlot;
int gDvPlotStyle = 1;

class PlotFrame : public SVDeviceFrame {
public:
    using SVDeviceFrame::SVDeviceFrame;
    UICObject* GetOverlayPlot(int& style) override
    {
        style = gDvPlotStyle;
        return &gDvPlot;
    }
};

TEST_F(DeviceWindow, PlotLayersUnderOrOverTheDevice)
{
    PrjRegisterNodeFrame("SVDeviceNode", [](zrNodeView* view, wxWindow* parent) -> PrjNodeFrame* {
        return new PlotFrame(view, parent);
    });
    BuildDevice();
    SVDeviceFrame* frame = Open();
    svRegisterDeviceFrames();
    ASSERT_NE(dynamic_cast<PlotFrame*>(frame), nullptr);
    SVDeviceCanvas* c = frame->getCanvas();
    // The symbolic view shows no plot.
    PostMenu(frame, SVID_TOGGLEFIELD);
    EXPECT_EQ(c->graphLayer, 0);
    PostMenu(frame, SVID_REALSYMBOLIC);
    ASSERT_EQ(frame->viewState, 1);
    // A colour map lies under black outlines.
    ASSERT_EQ(c->graphLayer, 1);
    EXPECT_EQ(c->elementLayer, 2);
    EXPECT_FALSE(c->fillMode);
    EXPECT_EQ(c->getLayer(1).getObject(1), &gDvPlot);
    EXPECT_NEAR(gDvPlot.rect.x2, 1 + 0 + 1 + 1.5, 1e-12) << "the plot spans the device";
    const std::vector<std::string> a = Actions(Graphic(c, 1));
    ASSERT_GE(a.size(), 2u);
    EXPECT_EQ(a[0], "pen 0,0,0 100");
    EXPECT_EQ(a[1], "brush 0,0,0 106");
    // Contours lie over filled elements.
    gDvPlotStyle = 0;
    c->Rebuild(false);
    EXPECT_EQ(c->elementLayer, 1);
    EXPECT_EQ(c->graphLayer, 3);
    EXPECT_TRUE(c->fillMode);
    // The second field state: plot first, then the elements and markers.
    gDvPlotStyle = 1;
    PostMenu(frame, SVID_TOGGLEFIELD);
    ASSERT_EQ(frame->viewState, 2);
    EXPECT_EQ(c->graphLayer, 1);
    EXPECT_EQ(c->getLayer(c->elementLayer).getFlags() & 3, 1);
    // Off: no plot layer.
    PostMenu(frame, SVID_TOGGLEFIELD);
    EXPECT_EQ(frame->viewState, 0);
    EXPECT_EQ(c->graphLayer, 0);
}

// The example device of examples/devices/u_device.prj as the window shows
// it: A (guide U), a simple joint, B (guide U25, the 0.25 um core), a
// simple joint and a periodic of three periods; the joint's window shows
// the two guides.
TEST_F(DeviceWindow, ExampleDeviceOpensWithItsJointView)
{
    manager->ProjectCloseAll();
    DvPump();
    const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "devices" / "u_device.prj").string();
    DvRun("app.openproject(\"" + prj + "\")");
    ASSERT_EQ(manager->getNodes().size(), 1);
    auto& nodes = manager->getNodes()[1]->getNodes();
    ASSERT_EQ(nodes.size(), 3);
    auto* node = dynamic_cast<SVDeviceNode*>(nodes[3]);
    ASSERT_NE(node, nullptr);
    const std::string dev = kPrj + ".subnodes[3]";
    DvRun(dev + ".findorcreateview()");
    DvPump();
    zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<SVDeviceFrame*>(view->getFrame());
    ASSERT_NE(frame, nullptr);
    SVcomponent* c = frame->getComponent();
    ASSERT_EQ(c->nElts(), 5);
    // Symbolic: 1 + 0.1 + 1 + 0.1 + 2; to scale 1 + 0 + 1 + 0 + 3 x 0.5.
    EXPECT_NEAR(frame->getCanvas()->Geometry().getLength(c), 4.2, 1e-12);
    auto* p = dynamic_cast<SVperiodic*>(c->Elt(5));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nperiod.GetValue(), 3);
    EXPECT_NEAR(c->GetLength(), 3.5, 1e-12);
    // Sections and joints alternate: no error marker.
    EXPECT_EQ(ErrorSymbolsAt(frame->getCanvas()).size(), 0u);
    zrRefPtr<WGuide> a = static_cast<SVsection*>(c->Elt(1))->GetWG(1);
    zrRefPtr<WGuide> b = static_cast<SVsection*>(c->Elt(3))->GetWG(0);
    ASSERT_TRUE(bool(a) && bool(b));
    double wa = 0, ha = 0, wb = 0, hb = 0;
    a->GetSize(wa, ha);
    b->GetSize(wb, hb);
    EXPECT_NEAR(wa, 0.6, 1e-12);
    EXPECT_NEAR(ha, 4.22, 1e-12);
    EXPECT_NEAR(hb, 4.25, 1e-12) << "B's core is 0.25 um";

    // The joint's menu item opens its window; the side profile spans the
    // taller guide B, widened by half its height each way.
    const char* kTitle = "Joint Crossectional View";
    CloseChartFrames(kTitle);
    SVDeviceCanvas* canvas = frame->getCanvas();
    PostMouse(canvas, wxEVT_RIGHT_DOWN, 1.05, 0);
    ASSERT_EQ(std::string(canvas->menuPaths[1].Chars()), dev + ".cdev.eltlist[2]");
    TakeLog();
    canvas->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8108));
    DvPump();
    const std::vector<zvFrame*> views = ChartFrames(kTitle);
    ASSERT_EQ(views.size(), 1u);
    zvZentavisW* side = Quadrant(views[0], 4);
    ASSERT_NE(side, nullptr);
    EXPECT_NEAR(side->axis[1].min, -hb, 1e-9);
    EXPECT_NEAR(side->axis[1].max, hb, 1e-9);
    zvZentavisW* plan = Quadrant(views[0], 2);
    ASSERT_NE(plan, nullptr);
    EXPECT_NEAR(plan->axis[1].min, wa, 1e-9);
    EXPECT_NEAR(plan->axis[1].max, -wa, 1e-9);
    EXPECT_GT(Quadrant(views[0], 3)->GetList()->end, 0u) << "the cross-section of both guides";
    CloseChartFrames(kTitle);
}

}  // namespace
