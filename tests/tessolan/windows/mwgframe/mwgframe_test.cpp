// The shape and fibre waveguide editors as the program opens them: the wire
// of examples/waveguides/si_wire_mwg.prj and the fibre of smf_fibre.prj
// under the program's application class.  The canvas is driven by posted
// mouse, key and menu events and checked by the command text it logs and by
// the shapes it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <typeinfo>
#include <utility>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/dcclient.h>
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

#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/rwgframe/fwgeditdlg.h"
#include "tessolan/windows/rwgframe/fwgframe.h"
#include "tessolan/windows/mwgframe/mwgeditdlg.h"
#include "tessolan/windows/mwgframe/mwgframe.h"
#include "tessolan/windows/rixprofile/rixprofilepanels.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "../../window_env.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvdc.h"

namespace {

namespace fs = std::filesystem;

// The texts of the message boxes shown (refusals of dialog fields).
std::vector<std::string> gMwBoxes;
// Stands in for the program's message box. The text is kept for the test to count and compare, and
// wxOK is returned at once, so the code that raised the box goes on as if the user had confirmed
// it.
int MwRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gMwBoxes.push_back(std::string(text.utf8_str()));
    return wxOK;
}

// The program's modal dialogs are answered from a queue (see winenv).
winenv::AnswerQueue gMwHook;
// Both names are references into the hook, so a test that queues an answer or clears the count
// changes what the hook itself uses. They must stay below gMwHook, because objects in one source
// file are initialised in the order they are written.
std::deque<std::function<void(wxDialog*)>>& gMwAnswers = gMwHook.answers;
int& gMwUnanswered = gMwHook.unanswered;

// Registered while globals are initialised, so it is in place before the tests run. GoogleTest
// owns the environment and deletes it. This pointer is there for the tests to reach the
// application and the log path.
winenv::AppEnvironment* const gMwEnv = static_cast<winenv::AppEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment("mwgframe", MwRecordBox, &gMwHook)));

using winenv::Commands;
void MwPump() { winenv::Pump(); }
// Tests also call this without using the result, to drop the commands logged while a project was
// opened and prepared. A later comparison then sees the lines of the step under test alone.
std::vector<std::string> TakeLog() { return winenv::TakeLog(gMwEnv->log); }
void MwRun(const std::string& text) { winenv::Run(text); }

// Takes chart coordinates and turns them into canvas pixels, so a hit can be off by a fraction of
// a pixel. The queue takes ownership of the event, and the pump at the end delivers it. The left
// flag says whether the button is held: a motion with it is a drag, and one without it is a hover.
void PostMouse(uiCanvas* canvas, wxEventType t, double x, double y, bool left)
{
    const wxPoint p = canvas->ToDev(x, y);
    auto* e = new wxMouseEvent(t);
    e->m_x = p.x;
    e->m_y = p.y;
    e->m_leftDown = left;
    e->SetEventObject(canvas);
    canvas->GetEventHandler()->QueueEvent(e);
    MwPump();
}

// A press at (x, y), motions through the given offsets, the release at the
// last one.
void Drag(uiCanvas* c, double x, double y, std::initializer_list<PointT<double>> steps)
{
    // Each step is an offset from the press point and not from the step before, so {0.25, 0},
    // {0.5, 0} ends at x + 0.5. With no steps the release falls on the press point, which is how
    // Click uses it.
    PostMouse(c, wxEVT_LEFT_DOWN, x, y, true);
    PointT<double> last(x, y);
    for (const PointT<double>& d : steps) {
        last = PointT<double>(x + d.x, y + d.y);
        PostMouse(c, wxEVT_MOTION, last.x, last.y, true);
    }
    PostMouse(c, wxEVT_LEFT_UP, last.x, last.y, false);
}

void Click(uiCanvas* c, double x, double y) { Drag(c, x, y, {}); }

// Posts the command straight to the canvas, without a menu being open. The canvas acts at its
// recorded menu point, so a right click or setMenuPoint has to come first whenever the place
// matters.
void PostCanvasMenu(MwgCanvas* canvas, int id)
{
    canvas->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, id));
    MwPump();
}

void PostFrameMenu(wxFrame* frame, int id) { winenv::PostMenu(frame, id); }

void PostKey(wxWindow* window, int code, bool ctrl)
{
    auto* e = new wxKeyEvent(wxEVT_CHAR);
    // A character event for Ctrl and a letter carries the control code and not the letter: 't' is
    // 116, so Ctrl+T is sent as 116 - 96 = 20. Other codes, such as 127 for Delete, pass
    // unchanged.
    e->m_keyCode = ctrl && code >= 'a' && code <= 'z' ? code - 96 : code;
    e->m_controlDown = ctrl;
    e->SetEventObject(window);
    window->GetEventHandler()->QueueEvent(e);
    MwPump();
}

// The ids of a menu and its submenus.
void MenuIds(wxMenu& menu, std::set<int>& ids)
{
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        // The entry that opens a submenu is recorded too, and then the entries below it. The
        // result is one flat set in which the depth of an id is lost.
        ids.insert(item->GetId());
        if (item->GetSubMenu()) MenuIds(*item->GetSubMenu(), ids);
    }
}

// Right-clicks at (x, y) and returns the ids of the menu that pops up.
std::set<int> RightClick(MwgCanvas* canvas, double x, double y, std::string* title = nullptr)
{
    // The seam receives the menu that the canvas built, and its ids are copied out during that
    // call. If no menu comes up, the set stays empty and the title keeps its old value, which is
    // how a test sees that a right click was ignored.
    std::set<int> ids;
    MwgCanvas::popupSeam = [&](MwgCanvas&, wxMenu& m) {
        MenuIds(m, ids);
        if (title) *title = std::string(m.GetTitle().utf8_str());
    };
    auto* e = new wxMouseEvent(wxEVT_RIGHT_DOWN);
    const wxPoint p = canvas->ToDev(x, y);
    e->m_x = p.x;
    e->m_y = p.y;
    e->SetEventObject(canvas);
    canvas->GetEventHandler()->QueueEvent(e);
    MwPump();
    // The seam holds references to the locals of this function, so it has to be cleared before
    // they go out of scope.
    MwgCanvas::popupSeam = nullptr;
    return ids;
}

// Each picture at a place of its own: without a window manager the screen
// keeps what an earlier, destroyed window showed there.
double Screenshot(wxTopLevelWindow* frame, const std::string& file, const wxPoint& at)
{
    // A modal dialog is not hidden: that would end its loop.
    const bool modal = frame->IsKindOf(wxCLASSINFO(wxDialog)) && static_cast<wxDialog*>(frame)->IsModal();
    if (!modal) {
        frame->Hide();
        MwPump();
    }
    // Away from the display corner where other programs' windows stand.
    frame->Move(at);
    frame->Show();
    frame->Raise();
    frame->Refresh();
    return winenv::GrabFrame(frame, file, 25, 0.9);
}

// The chart canvas painted into a picture of its size and saved; the number
// of distinct colours (1 for a blank picture).
int ChartShot(zvCanvas* canvas, const std::string& file)
{
    wxSize size = canvas->GetClientSize();
    // A canvas under 200 by 150 pixels is drawn at 450 by 200 instead, so a window that was laid
    // out very small still gives a picture with something in it.
    if (size.x < 200 || size.y < 150) size = wxSize(450, 200);
    wxBitmap bmp(size.x, size.y, 24);
    {
        // The chart paints into a bitmap in memory, so the result doesn't depend on what covers
        // the window on the display. The inner block ends the memory DC, which releases the bitmap
        // before it is converted to an image.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        canvas->DoPaint(&dc, RectT<int>(0, 0, size.x, size.y), false);
    }
    const wxImage img = bmp.ConvertToImage();
    std::set<long> colours;
    const unsigned char* d = img.GetData();
    // Counting stops at 100 colours, since the callers ask for no more than a handful and a full
    // scan of a large picture adds nothing. The product is taken as long so that it has room for
    // large sizes.
    for (long i = 0; i < long(size.x) * size.y && colours.size() < 100; ++i)
        colours.insert((long(d[3 * i]) << 16) | (long(d[3 * i + 1]) << 8) | d[3 * i + 2]);
    // The picture is written to a fixed place under the build folder. The scale and ruler tests
    // load the same file again to look at its pixels, so they depend on this path.
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    img.SaveFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str()), wxBITMAP_TYPE_PNG);
    return int(colours.size());
}

// Counts the property-changed events of one source.
struct ChangeCounter : zrEventListener {
    int count = 0;
    void OnEvent(zrEvent& e, int) override
    {
        // A listener may be told of other events from the same source, and the id test keeps them
        // out of the count. Tests set the count back to zero between steps to check one edit at a
        // time.
        if (e.id == ZREVT_PROPCHANGED) ++count;
    }
};

// Command language path of the waveguide node. Its indices count from 1, and it names the same
// node that Open reaches through getNodes()[1]->getNodes()[1]. A project with a different tree
// would need a different path.
const char* const kNode = "app.subnodes[1].subnodes[1]";

// Base of the fixtures here. A test opens its project through Open, drives the frame, and TearDown
// closes whatever is still shown. Logging is switched on in SetUp, so each test can compare the
// commands it caused.
class ShapeFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gMwEnv->initOk);
        zrerr().reset();
        manager = gMwEnv->app->getProjectManager();
        ASSERT_NE(manager, nullptr);
        // The log path lives in a fixed character array in the settings, so it is copied with the
        // size of that array as the bound. TearDown empties the name before it closes the project,
        // so that the closing isn't logged.
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gMwEnv->log.c_str());
        gMwUnanswered = 0;
        // The snap switch is a static of the canvas class and outlives a frame. It is set here and
        // again in TearDown, so that a test which turned it off has no effect on the next one.
        MwgCanvas::snapToGrid = true;
    }
    void TearDown() override
    {
        Commands().Settings().commandLogFile[0] = 0;
        Close();
        MwgCanvas::snapToGrid = true;
    }
    void Close()
    {
        // The views are collected first and closed in a second loop, because closing a frame can
        // change the list of top level windows while it is being walked.
        std::vector<zrNodeView*> views;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<wgObjectFrame*>(w))
                if (f->getNodeView()) views.push_back(f->getNodeView());
        for (zrNodeView* v : views) v->Undisplay();
        // The pump lets the frames finish closing before the projects that own their nodes go. The
        // second pump handles whatever closing the projects has posted.
        MwPump();
        if (manager) manager->ProjectCloseAll();
        MwPump();
        zrerr().reset();
    }
    // Opens an example project and the editor of its waveguide node. Null comes back when the
    // project did not load, when there is no view, or when the frame has another type. In that
    // last case a failure naming the real type is recorded as well.
    template <class Frame>
    Frame* Open(const char* file)
    {
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / file).string();
        MwRun("app.openproject(\"" + prj + "\")");
        // Exactly one project must be open, as the node path starts at the first one. A project
        // left over from an earlier step would make the commands act on the wrong guide.
        if (manager->getNodes().size() != 1) return nullptr;
        MwRun(std::string(kNode) + ".findorcreateview()");
        MwPump();
        zrProjectNode* node = manager->getNodes()[1]->getNodes()[1];
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
        if (!view) return nullptr;
        TakeLog();
        if (!dynamic_cast<Frame*>(view->getFrame()))
            ADD_FAILURE() << "frame " << (view->getFrame() ? typeid(*view->getFrame()).name() : "none");
        return dynamic_cast<Frame*>(view->getFrame());
    }
    // The wire alone, then a rectangle and an ellipse in front of it.
    MWGuideFrame* OpenThreeShapes()
    {
        // Position 1 is the front and an insert there pushes the others back. After the cladding
        // is deleted and the two inserts are done, shape 1 is the ellipse at (0.4, 1.6), shape 2
        // the rectangle at (1.6, 1.6) and shape 3 the wire at (1, 1). Tests rely on these numbers.
        MWGuideFrame* f = Open<MWGuideFrame>("si_wire_mwg.prj");
        if (!f) return nullptr;
        const std::string t = kNode;
        MwRun(t + ".deleteshape(2)");
        MwRun(t + ".insertshape(1,rectangle,1.6,1.6)");
        MwRun(t + ".insertshape(1,ellipse,0.4,1.6)");
        MwPump();
        TakeLog();
        return f;
    }

    zrProjectManager* manager = nullptr;
};

TEST_F(ShapeFrames, WireOpensOnItsCanvasWithTools)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr) << "the shape node opens the shape editor";
    MwgCanvas* canvas = frame->getCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(frame->getGuide()->nShapes(), 2);
    EXPECT_EQ(GetCmdName(frame->getGuide()), std::string(kNode));
    EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 7u);
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), 5u);
    // The window is 2 um wide and high. The top edge is y1, because the chart has y pointing up,
    // so the far corner is checked as x2 and y1.
    EXPECT_NEAR(canvas->getContainerRect().x2, 2, 1e-12);
    EXPECT_NEAR(canvas->getContainerRect().y1, 2, 1e-12);
    EXPECT_EQ(std::string(canvas->getAxisLabel(0)), "x-size (um)");
    EXPECT_EQ(std::string(canvas->getAxisLabel(500)), "nyHint");
    EXPECT_EQ(std::string(canvas->getAxisLabel(900)), "y");
    // The wire is found at its centre, the cladding around it.
    EXPECT_EQ(frame->getGuide()->FindShapeAt(PointT<double>(1, 1)), 1);
    EXPECT_EQ(frame->getGuide()->FindShapeAt(PointT<double>(0.3, 0.4)), 2);
    EXPECT_GT(Screenshot(frame, "mwguideframe.png", wxPoint(220, 160)), 0.5);
    zrNodeView* view = frame->getNodeView();
    // Asking a shown view to display again must bring back the frame it has. A second frame on the
    // same guide would leave two editors open for one node.
    ASSERT_TRUE(view->Display());
    EXPECT_EQ(view->getFrame(), frame);
    EXPECT_TRUE(TakeLog().empty()) << "opening changes nothing";
}

TEST_F(ShapeFrames, ContextMenuCommands)
{
    const std::string t = kNode;
    struct Case {
        double x, y;
        int id;
        std::string command;
    };
    const Case cases[] = {
        {0.3, 0.4, MWGID_ADDRECTANGLE, t + ".insertshape(1,rectangle,0.3,0.4)"},
        {0.3, 0.4, MWGID_ADDELLIPSE, t + ".insertshape(1,ellipse,0.3,0.4)"},
        {0.3, 0.4, MWGID_ADDPOLYGON, t + ".insertshape(1,polygon,0.3,0.4)"},
        {0.3, 0.4, MWGID_ADDHOLEY, t + ".insertshape(1,holeyfibre,0.3,0.4)"},
        {1.6, 1.6, MWGID_DELETESHAPE, t + ".deleteshape(2)"},
        {1.6, 1.6, MWGID_CLONESHAPE, t + ".cloneshape(2)"},
        {1.6, 1.6, MWGID_TOFRONT, t + ".ordershape(2,1)"},
        {1.6, 1.6, MWGID_TOBACK, t + ".ordershape(2,3)"},
        {1.6, 1.6, MWGID_FORWARD, t + ".ordershape(2,1)"},
        {1.6, 1.6, MWGID_BACKWARD, t + ".ordershape(2,3)"},
        {0.4, 1.6, MWGID_FORWARD, t + ".ordershape(1,1)"},
        {1.0, 1.0, MWGID_BACKWARD, t + ".ordershape(3,3)"},
    };
    // The project is opened anew for each case, because most of the commands change the number or
    // order of the shapes and the table's positions hold only for the fresh arrangement.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        MWGuideFrame* frame = OpenThreeShapes();
        ASSERT_NE(frame, nullptr);
        MwgCanvas* canvas = frame->getCanvas();
        // With three shapes the order runs from 1 to 3. Moving shape 2 forward gives 1 and
        // backward gives 3, while shape 1 forward and shape 3 backward are held at the ends, as
        // the last two cases expect.
        ASSERT_EQ(frame->getGuide()->nShapes(), 3);
        const std::set<int> ids = RightClick(canvas, c.x, c.y);
        EXPECT_TRUE(ids.count(c.id)) << "offered in the menu";
        // The right click went through whole pixels, so the recorded point is compared with a
        // tolerance of 0.01 um and not exactly.
        EXPECT_NEAR(canvas->getMenuPoint().x, c.x, 0.01);
        // The command carries the menu point exactly as it was recorded.
        canvas->setMenuPoint(PointT<double>(c.x, c.y));
        PostCanvasMenu(canvas, c.id);
        // The whole log is compared with one line, so a command sent twice or an extra one beside
        // it fails as well.
        EXPECT_EQ(TakeLog(), std::vector<std::string>{c.command});
        Close();
    }
}

// These cases go through the display's clipboard, one for every test
// program on the display: a "...Clipboard" suite runs under its lock.
class ShapeFramesClipboard : public ShapeFrames {};

TEST_F(ShapeFramesClipboard, MenusOverShapesAndEmptyCanvasAndWhileRunning)
{
    MWGuideFrame* frame = OpenThreeShapes();
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    std::string title;
    // The place (0.3, 0.4) is clear of all three shapes, so the menu is the one for the bare
    // window and takes the guide's title. The same click on a shape puts that shape's kind in the
    // title instead.
    std::set<int> empty = RightClick(canvas, 0.3, 0.4, &title);
    EXPECT_EQ(title, "MWGuide");
    // Away from shapes: the four new shapes, then the canvas's common
    // entries.
    std::set<int> own;
    for (int id : empty)
        if (id > 0 && id < 7899) own.insert(id);
    EXPECT_EQ(own, (std::set<int>{3, 60, 63, 64, 65, 70}));
    std::set<int> onShape = RightClick(canvas, 1.6, 1.6, &title);
    EXPECT_EQ(title, "Rectangle");
    for (int id : {61, 626, 3, 4, 66, 67, 68, 69}) EXPECT_TRUE(onShape.count(id)) << id;
    RightClick(canvas, 0.4, 1.6, &title);
    EXPECT_EQ(title, "Ellipse");

    // Keys: Delete removes the selection, Ctrl+T copies the node.
    const std::string t = kNode;
    PostKey(canvas, 127, false);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{t + ".deletesel"});
    PostKey(canvas, 't', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{t + ".copy"});

    // Nothing while a calculation runs.
    {
        // The signal counts as a running calculation for as long as this object lives. The block
        // ends it, so the checks below run in the normal state again.
        RunSignal busy;
        canvas->setMenuPoint(PointT<double>(1.6, 1.6));
        // The ids are posted without a menu, so this tests the command handlers themselves. A
        // canvas that merely kept the menu from opening would still fail here.
        for (int id : {61, 626, 63, 66, 67}) PostCanvasMenu(canvas, id);
        PostKey(canvas, 127, false);
        PostKey(canvas, 't', true);
        EXPECT_TRUE(RightClick(canvas, 0.3, 0.4).empty());
    }
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(frame->getGuide()->nShapes(), 3);
    // The count would have gone up if one of the posted ids had opened a dialog, since no answer
    // was queued.
    EXPECT_EQ(gMwUnanswered, 0);
}

TEST_F(ShapeFrames, DragResizeKeepsTheOppositeEdgeAndAPositiveWidth)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    // With snapping on, the edge would jump between grid lines. It is turned off so that the
    // widths below follow the pointer.
    PostFrameMenu(frame, MWGID_TOGGLESNAP);
    ASSERT_FALSE(MwgCanvas::snapToGrid);
    MwgCanvas* canvas = frame->getCanvas();
    MWGShape* wire = frame->getGuide()->GetShape(1);
    ChangeCounter changes;
    changes.ListenTo(frame->getGuide()->getEventNode());
    // The x-min edge of the wire (1 +- 0.24) dragged right, then past the
    // x-max edge.
    PostMouse(canvas, wxEVT_LEFT_DOWN, 0.77, 1.0, true);
    ASSERT_TRUE(canvas->isDragging());
    PostMouse(canvas, wxEVT_MOTION, 1.07, 1.0, true);
    double w = 0, h = 0;
    wire->getSize(w, h);
    // The press at 0.77 lies just inside the edge at 1 - 0.24 = 0.76. The motion to 1.07 is a
    // shift of 0.30, so the edge comes to 1.06 and the width is 1.24 - 1.06 = 0.18. The tolerance
    // allows for pixel rounding of the pointer.
    EXPECT_NEAR(w, 0.18, 0.012);
    EXPECT_NEAR(wire->placement.x.GetValue() + w / 2, 1.24, 1e-9) << "the x-max edge stays";
    // The pointer is now right of the fixed edge at 1.24. The width has to stay above zero there
    // instead of turning negative, and the far edge may not give way.
    PostMouse(canvas, wxEVT_MOTION, 1.47, 1.0, true);
    wire->getSize(w, h);
    EXPECT_GT(w, 0);
    EXPECT_NEAR(wire->placement.x.GetValue() + w / 2, 1.24, 1e-9);
    PostMouse(canvas, wxEVT_MOTION, 1.17, 1.0, true);
    PostMouse(canvas, wxEVT_LEFT_UP, 1.17, 1.0, false);
    wire->getSize(w, h);
    // The shift counts from the press, so going past the edge and back leaves no trace: 1.17 -
    // 0.77 = 0.40 puts the edge at 1.16 and leaves 1.24 - 1.16 = 0.08.
    EXPECT_NEAR(w, 0.08, 0.012);
    EXPECT_NEAR(h, 0.22, 1e-12);
    EXPECT_NEAR(wire->xposn.GetValue(), wire->placement.x.GetValue(), 1e-9) << "the published position follows";
    // Three motions and a release make up one change. Listeners hear of the finished drag and not
    // of every step on the way.
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(TakeLog().empty()) << "a drag sends no command";

    // Undo restores once; a second undo does nothing.
    PostFrameMenu(frame, MWGID_UNDOMOVE);
    wire->getSize(w, h);
    EXPECT_NEAR(w, 0.48, 1e-12);
    EXPECT_NEAR(wire->placement.x.GetValue(), 1, 1e-12);
    // A move by 0.1 is undone once, and the second undo finds nothing to do. If it swapped back to
    // the moved state instead, the position would read 1.1.
    Drag(canvas, 1.0, 1.0, {PointT<double>(0.1, 0)});
    PostFrameMenu(frame, MWGID_UNDOMOVE);
    PostFrameMenu(frame, MWGID_UNDOMOVE);
    EXPECT_NEAR(wire->placement.x.GetValue(), 1, 1e-12);
    EXPECT_FALSE(canvas->hasUndo());
    // An insert forgets the move.
    Drag(canvas, 1.0, 1.0, {PointT<double>(0.1, 0)});
    EXPECT_TRUE(canvas->hasUndo());
    canvas->setMenuPoint(PointT<double>(0.3, 0.4));
    PostCanvasMenu(canvas, MWGID_ADDRECTANGLE);
    EXPECT_FALSE(canvas->hasUndo());
    // The new rectangle took position 1, so the wire is now shape 2 and has to be fetched again by
    // its new number.
    wire = frame->getGuide()->GetShape(2);
    const double moved = wire->placement.x.GetValue();
    // The stored move belongs to the order of shapes before the insert. Undo must now do nothing,
    // so the wire keeps the exact position it had been dragged to.
    PostFrameMenu(frame, MWGID_UNDOMOVE);
    EXPECT_EQ(wire->placement.x.GetValue(), moved);
}

TEST_F(ShapeFrames, MovesSnapToTheGrid)
{
    struct Case {
        double dx, expected;
    };
    // Either way the shape waits until the pointer has crossed the next
    // grid line, then jumps to it.
    const Case cases[] = {{0.5, 0.3}, {0.8, 1.0}, {-0.2, 0.3}, {-0.4, 0.0}, {1.75, 2.0}, {-1.5, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
        ASSERT_NE(frame, nullptr);
        MWGuide* guide = frame->getGuide();
        // A step of 1 um against a start at 0.3 puts the shape off the grid, so a wrong rule such
        // as rounding the offset to whole steps would show up as 1.3.
        guide->snapX = guide->snapY = 1;
        const std::string t = kNode;
        MwRun(t + ".deleteshape(2)");
        MwRun(t + ".insertshape(1,rectangle,0.3,0.3)");
        MwPump();
        MWGShape* s = guide->GetShape(1);
        ASSERT_NEAR(s->placement.x.GetValue(), 0.3, 1e-12);
        // The drag goes in two motions, half way and then all the way. The result has to depend on
        // the total offset, so the half way stop must not leave a snapped position that the rest
        // is added to.
        Drag(frame->getCanvas(), 0.3, 0.3, {PointT<double>(c.dx / 2, 0), PointT<double>(c.dx, 0)});
        // From 0.3, an offset of 0.5 reaches 0.8 and stays short of the line at 1, so nothing
        // moves. With 0.8 the pointer is at 1.1 and the shape goes to 1. Likewise -0.2 stays, -0.4
        // passes 0, 1.75 reaches 2.05 and gives 2, and -1.5 reaches -1.2 and gives -1.
        EXPECT_NEAR(s->placement.x.GetValue(), c.expected, 1e-12);
        EXPECT_NEAR(s->placement.y.GetValue(), 0.3, 1e-12);
        Close();
    }
}

TEST_F(ShapeFrames, ClicksSelectAndCursorsFollowRotation)
{
    MWGuideFrame* frame = OpenThreeShapes();
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    MWGuide* g = frame->getGuide();
    Click(canvas, 1.6, 1.6);
    EXPECT_TRUE(g->GetShape(2)->selected);
    Click(canvas, 0.4, 1.6);
    EXPECT_TRUE(g->GetShape(1)->selected);
    EXPECT_FALSE(g->GetShape(2)->selected) << "a click clears the others";
    Click(canvas, 0.4, 1.6);
    EXPECT_FALSE(g->GetShape(1)->selected) << "a second click toggles";
    Click(canvas, 1.6, 1.6);
    Click(canvas, 0.05, 0.05);
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(g->GetShape(i)->selected) << i;
    // Selecting by a click is a matter of the view, so it may not appear in the command log.
    EXPECT_TRUE(TakeLog().empty());

    // The corners of an upright shape, drawn with y up: the arrow runs along
    // the diagonal through the corner (lower left: 45 degrees, upper left: 135).
    MWGShape* wire = g->GetShape(3);
    // The corner table below holds for y pointing up. With the axis the other way the two diagonal
    // arrows would swap, so this is settled before the corners are tried.
    ASSERT_GT(canvas->getUsrRect().y1, canvas->getUsrRect().y2) << "y up on the screen";
    {
        double w = 0, h = 0;
        wire->getSize(w, h);
        const struct {
            double u, v;
            int index;
        } corners[] = {{-0.48, -0.48, 6}, {-0.48, 0.48, 2}, {0.48, 0.48, 6}, {0.48, -0.48, 2}};
        // The points lie at 0.48 of the width and height from the centre, just inside the corners
        // at 0.5. ToAbs turns them from the shape's own frame into window coordinates.
        for (const auto& c : corners) {
            const PointT<double> at = wire->placement.ToAbs(PointT<double>(c.u * w, c.v * h));
            PostMouse(canvas, wxEVT_MOTION, at.x, at.y, false);
            EXPECT_EQ(canvas->getCursorKind(), 0) << c.u << " " << c.v;
            EXPECT_EQ(canvas->getCursorIndex(), c.index) << c.u << " " << c.v;
        }
    }
    // A wire turned by -60 degrees: its edges show named cursors.
    wire->placement.angle = -60.0;
    // The angle was written straight into the shape, so the canvas has not been told and its view
    // has to be rebuilt before the pointer is tried on the turned edge.
    canvas->RebuildView(true);
    // Just inside the edge (a point on it may round to a pixel outside).
    const PointT<double> edge = wire->placement.ToAbs(PointT<double>(0.23, 0));
    PostMouse(canvas, wxEVT_MOTION, edge.x, edge.y, false);
    EXPECT_EQ(canvas->getCursorKind(), 0);
    EXPECT_GE(canvas->getCursorIndex(), 0);
    EXPECT_LT(canvas->getCursorIndex(), 8);
    PostMouse(canvas, wxEVT_MOTION, 1.0, 1.0, false);
    EXPECT_EQ(canvas->getCursorKind(), int(wxCURSOR_HAND));
    PostMouse(canvas, wxEVT_MOTION, 0.05, 0.05, false);
    EXPECT_EQ(canvas->getCursorKind(), int(wxCURSOR_ARROW));

    struct Cursor {
        int handle;
        double angle;
        int index;
    };
    // Indices name "IDC_WGdouble_arrow_90", _117, _135, _153, _0, _27, _45, _63:
    // with y up the lower-left corner (5) takes the 45 degree arrow, the
    // lower-right (6) the 135 degree one; with y down the two swap.
    const Cursor cursors[] = {{1, 0, 4}, {8, 0, 0}, {5, 0, 6}, {2, -60, 2}, {4, -60, 6}, {6, -100, 7}, {1, 90, 0}};
    // The same handle gives different arrows as the shape turns: handle 1 takes entry 4, the 0
    // degree arrow, on an upright shape and entry 0, the 90 degree arrow, once the shape is turned
    // by 90 degrees.
    for (const Cursor& c : cursors)
        EXPECT_EQ(MwgCanvas::ResizeCursorIndex(c.handle, c.angle, false), c.index) << c.handle << " " << c.angle;
    // The last argument stands for y pointing down. Corner 5, which had entry 6 in the table
    // above, now takes entry 2.
    EXPECT_EQ(MwgCanvas::ResizeCursorIndex(5, 0, true), 2);
    EXPECT_EQ(MwgCanvas::ResizeCursorIndex(9, 0, true), 6);
}

TEST_F(ShapeFrames, GridDotsOnlyForReasonableSteps)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    MWGuide* g = frame->getGuide();
    // A step of 0.02 um cuts the 2 um window into 100 intervals. The dots stand at the 99 inner
    // lines in each direction and none on the border.
    EXPECT_EQ(canvas->getGridDotCount(), 99 * 99) << "0.02 um over 2 um";
    // The end mark of the display list grows with what is drawn, so comparing it with and without
    // the grid shows whether the dots really went into the list and were not merely counted.
    const uint32_t withDots = canvas->getChart().widget.GetList()->end;
    MwgCanvas::snapToGrid = false;
    canvas->RebuildView(true);
    const uint32_t structure = canvas->getChart().widget.GetList()->end;
    EXPECT_GT(structure, 100u);
    EXPECT_GT(withDots, structure + 99 * 99);
    MwgCanvas::snapToGrid = true;
    // A step of 5 um is wider than the window and has no inner line. At 0.0005 um there would be
    // 3999 lines each way, close to 16 million dots, so the canvas draws none instead of filling
    // the list with them.
    for (double step : {5.0, 0.0005}) {
        g->snapX = g->snapY = step;
        canvas->RebuildView(true);
        EXPECT_EQ(canvas->getGridDotCount(), 0) << step;
        EXPECT_EQ(canvas->getChart().widget.GetList()->end, structure) << "the structure alone is drawn";
    }
    g->snapX = g->snapY = 0.5;
    PostFrameMenu(frame, MWGID_TOGGLESNAP);
    EXPECT_EQ(canvas->getGridDotCount(), 0) << "snapping off";
    PostFrameMenu(frame, MWGID_TOGGLESNAP);
    // Half a micrometre over 2 um gives three inner lines each way, so nine dots.
    EXPECT_EQ(canvas->getGridDotCount(), 9);
    // The snap dialog, cancelled, keeps the steps.
    PostFrameMenu(frame, MWGID_SNAPPARS);
    // No answer is queued here, so the hook counts the dialog as unanswered and the program sees
    // it cancelled. The count of 1 also proves that the menu entry opened a dialog at all.
    EXPECT_EQ(gMwUnanswered, 1);
    EXPECT_EQ(g->snapX, 0.5);
}

TEST_F(ShapeFrames, HolesRemovedAndRestoredRaiseTheChange)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    const std::string t = kNode;
    // Shape 2 goes first. Deleting shape 1 first would renumber the other one and the second
    // command would name a shape that is gone.
    MwRun(t + ".deleteshape(2)");
    MwRun(t + ".deleteshape(1)");
    MwRun(t + ".insertshape(1,holeyfibre,1,1)");
    MwPump();
    TakeLog();
    MWGuide* g = frame->getGuide();
    auto* f = dynamic_cast<MWGHoleyFibre*>(g->GetShape(1));
    ASSERT_NE(f, nullptr);
    // The test works on hole 1 and needs other holes to be left over, so that removing it doesn't
    // leave the lattice empty.
    ASSERT_GE(f->NumHoles(), 2);
    MwgCanvas* canvas = frame->getCanvas();
    PointT<double> c;
    ASSERT_TRUE(f->GetHoleCentrePosition(1, c));
    ChangeCounter changes;
    changes.ListenTo(g->getEventNode());
    std::string title;
    std::set<int> ids = RightClick(canvas, c.x, c.y, &title);
    EXPECT_EQ(title, "Holey Fibre Hole");
    EXPECT_TRUE(ids.count(MWGID_REMOVEHOLE));
    EXPECT_TRUE(ids.count(MWGID_PROPERTIES));
    EXPECT_FALSE(ids.count(MWGID_DELETESHAPE));
    // The right click recorded a point rounded to a pixel. The exact centre is put back so that
    // the hole under it can't be missed.
    canvas->setMenuPoint(c);
    PostCanvasMenu(canvas, MWGID_REMOVEHOLE);
    // A removed hole stays part of the lattice numbering. It is marked through an override that
    // holds its index, and the lattice itself is left as it was.
    ASSERT_EQ(f->holeoverrides.size(), 1);
    EXPECT_TRUE(f->holeoverrides[1]->holeremoved);
    EXPECT_EQ(f->holeoverrides[1]->holeindex, 1);
    EXPECT_EQ(changes.count, 1);
    ids = RightClick(canvas, c.x, c.y);
    EXPECT_TRUE(ids.count(MWGID_ADDHOLE));
    canvas->setMenuPoint(c);
    PostCanvasMenu(canvas, MWGID_ADDHOLE);
    EXPECT_EQ(f->holeoverrides.size(), 0) << "an empty override goes";
    EXPECT_EQ(changes.count, 2);

    // An override with a radius stays, only its flag cleared.
    auto* o = new MWGHoleOverride;
    o->holeindex = 1;
    o->holeradius = 0.1;
    f->holeoverrides.append(o);
    canvas->setMenuPoint(c);
    PostCanvasMenu(canvas, MWGID_REMOVEHOLE);
    ASSERT_EQ(f->holeoverrides.size(), 1);
    EXPECT_TRUE(o->holeremoved);
    EXPECT_EQ(changes.count, 3) << "setting the flag of an existing override is a change too";
    PostCanvasMenu(canvas, MWGID_ADDHOLE);
    ASSERT_EQ(f->holeoverrides.size(), 1);
    EXPECT_FALSE(o->holeremoved);
    EXPECT_EQ(changes.count, 4);
    EXPECT_TRUE(TakeLog().empty()) << "hole edits send no command";
    // Properties on a hole opens its dialog; cancelled, nothing changes.
    canvas->setMenuPoint(c);
    PostCanvasMenu(canvas, MWGID_PROPERTIES);
    EXPECT_EQ(gMwUnanswered, 1);
    EXPECT_EQ(changes.count, 4);
    // The dialog works on one current hole. If its index were left set after Cancel, the next
    // action on the fibre could be taken for one on that hole.
    EXPECT_EQ(f->selectedSubShape, 0) << "the current hole is reset";
}

// The fibre's circles stay circles whatever the window's shape: one
// micrometre spans as many pixels across as up, and the drawn outline
// passes through the circle's diagonal points.
TEST_F(ShapeFrames, FibreCrossSectionIsDrawnToScale)
{
    FWGuideFrame* frame = Open<FWGuideFrame>("smf_fibre.prj");
    ASSERT_NE(frame, nullptr);
    const double r = 20;  // the cladding's outer radius
    ASSERT_EQ(frame->getDrawn().circleRadii.back(), r);
    // One window is much wider than it is high and the other higher than it is wide, so a chart
    // that simply fills its space would stretch the circle in a different direction in each.
    const wxSize sizes[] = {{1000, 360}, {420, 700}};
    for (const wxSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        frame->SetSize(size);
        winenv::Pump();
        zvCanvas* canvas = frame->getChartCanvas();
        const wxSize px = canvas->GetClientSize();
        const std::string file = "fibre_to_scale_" + std::to_string(size.x) + ".png";
        ASSERT_GT(ChartShot(canvas, file), 3);
        ZentavisW& chart = frame->getSectionChart();
        // The section chart covers the left 0.6 of the canvas.
        auto X = [&](double x) { return chart.CalcIX(x, 0) * 0.6 * px.x / chart.worldWidth; };
        // CalcIY gives a position in the chart's world units, and the factor turns that into
        // pixels. The chart takes the full canvas height, so no share is applied here as there is
        // for x.
        auto Y = [&](double y) { return chart.CalcIY(y, 0) * double(px.y) / chart.worldHeight; };
        // Pixel rows count downwards, so the point at -r has the larger row and the difference is
        // taken the other way round to come out positive.
        const double across = X(r) - X(-r), up = Y(-r) - Y(r);
        ASSERT_GT(up, 50);
        EXPECT_NEAR(across / up, 1.0, 0.02);
        wxImage img;
        ASSERT_TRUE(img.LoadFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str())));
        // The diagonal points of the 20 um circle lie at 20 / sqrt(2) = 14.14 on both axes. They
        // test the drawn curve itself, which the equal extents above do not: a square outline
        // would pass that check too.
        const double d = r / std::sqrt(2.0);
        for (const auto& [sx, sy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}}) {
            const int cx = int(std::lround(X(sx * d))), cy = int(std::lround(Y(sy * d)));
            bool line = false;
            // Positions are rounded to whole pixels and the line is thin, so a square of five by
            // five pixels around the expected place is searched.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int x = cx + dx, y = cy + dy;
                    if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) continue;
                    line |= img.GetRed(x, y) < 100 && img.GetGreen(x, y) < 100;  // the outline, not the fill
                }
            EXPECT_TRUE(line) << "no outline at (" << sx * d << ", " << sy * d << ")";
        }
    }
}

// The numbers of the index chart's x ruler, as the window shows them:
// over window widths from narrow to wide, the ruler's numbers (read from
// the chart's display list) each stand as one run of ink on the screen,
// a few pixels clear of the next, and every one keeps the digits that set
// it apart from its neighbours.
TEST_F(ShapeFrames, FibreIndexRulerNumbersStandApart)
{
    FWGuideFrame* frame = Open<FWGuideFrame>("smf_fibre.prj");
    ASSERT_NE(frame, nullptr);
    // Neighbours keep a few pixels of no ink between them, and at least a
    // character and a half (of the number's own mean character width):
    // closer, a row of numbers reads as one run of digits.
    const int kClear = 3;
    // The narrow widths are where numbers crowd and the wide ones are where more of them fit, so
    // the spacing rule is tried at both ends and between.
    for (int width : {420, 560, 760, 1000, 1400}) {
        SCOPED_TRACE("window width " + std::to_string(width));
        frame->SetSize(wxSize(width, 520));
        winenv::Pump();
        zvCanvas* canvas = frame->getChartCanvas();
        const wxSize px = canvas->GetClientSize();
        const std::string file = "fibre_ruler_" + std::to_string(width) + ".png";
        ASSERT_GT(ChartShot(canvas, file), 3);
        wxImage img;
        ASSERT_TRUE(img.LoadFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str())));
        ZentavisW& chart = frame->getProfileChart();
        // The numbers in the chart's display list; those of the x ruler share
        // one row (the y ruler has none: the profile chart's y axis is bare).
        struct Number {
            std::string text;
            int x, y;
        };
        std::vector<Number> numbers;
        const zvPrimData& list = *chart.GetList();
        // The entries sit in a byte buffer, so the integers are copied out with memcpy instead of
        // being read through a cast pointer, which keeps the read valid at any alignment.
        auto get = [&](unsigned at) {
            int32_t v;
            std::memcpy(&v, list.buffer + at, 4);
            return int(v);
        };
        // Walks the list entry by entry. An entry starts with its own length in bytes, has its
        // kind at offset 4, its position at 8 and 12 and, for text, the characters from 16 on. The
        // length leads to the next entry.
        for (unsigned at = 0; list.buffer && at + 12 <= list.end;) {
            const int len = get(at);
            // A length below 12 would stall the walk or step into the middle of an entry, and one
            // past the end would read outside the list. Either stops the loop, and the check on
            // the number count reports if too little was found.
            if (len < 12 || at + unsigned(len) > list.end) break;
            if (list.buffer[at + 4] == '[') {
                const char* t = reinterpret_cast<const char*>(list.buffer + at + 16);
                char* end = nullptr;
                std::strtod(t, &end);
                // Text counts as a number when strtod uses it up to its last character. "1.45" is
                // kept, while an axis title or a number with a unit behind it is passed over.
                if (*t && end && *end == 0) numbers.push_back({t, get(at + 8), get(at + 12)});
            }
            at += unsigned(len);
        }
        ASSERT_GE(numbers.size(), 2u) << "the index ruler holds fewer than two numbers";
        std::string all;
        for (const Number& n : numbers) all += " " + n.text;
        std::set<std::string> distinct;
        for (const Number& n : numbers) {
            EXPECT_EQ(n.y, numbers[0].y) << "the ruler's numbers are not in one row:" << all;
            // Equal lengths mean equal decimals along the row. If trailing zeros were cut, 1.45
            // would stand beside 1.445 and the row would read unevenly.
            EXPECT_EQ(n.text.size(), numbers[0].text.size()) << "a number lost a digit:" << all;
            EXPECT_EQ(n.text.compare(0, 2, "1."), 0) << "an index reads " << n.text << ":" << all;
            distinct.insert(n.text);
        }
        // Too few decimals would turn neighbours such as 1.445 and 1.446 into the same text. A set
        // drops repeats, so a smaller size reveals that.
        EXPECT_EQ(distinct.size(), numbers.size()) << "neighbours read alike:" << all;

        // On the screen: the band of rows the numbers' ink fills, across the
        // profile chart (the right 0.4 of the canvas).  Dark ink only: the
        // profile's steps are drawn blue.
        const double sx = 0.4 * px.x / chart.worldWidth, sy = double(px.y) / chart.worldHeight;
        const int left = int(0.6 * px.x) + 1, right = px.x - 1;
        // The character height is scaled to pixels but kept at 4 or more, so that the band
        // searched below doesn't shrink to nothing in a small picture.
        const int rowY = int(numbers[0].y * sy), h = std::max(4, int(chart.charHeight * sy));
        auto dark = [&](int x, int y) {
            return img.GetRed(x, y) < 110 && img.GetGreen(x, y) < 110 && img.GetBlue(x, y) < 110;
        };
        // The band: from just below the numbers' top (the ruler's line lies
        // above it) to above the axis title's line.  A column that holds ink
        // far above is the chart's vertical line at the lowest index.
        const int y1 = rowY + 1, y2 = std::min(img.GetHeight() - 1, rowY + h * 3 / 4), above = rowY - 2 * h;
        // The probe row lies two character heights above the numbers. A negative row would be
        // outside the image, so the test stops here before reading any pixel there.
        ASSERT_GE(above, 0);
        auto inked = [&](int x) {
            if (dark(x, above)) return false;
            for (int y = y1; y <= y2; ++y)
                if (dark(x, y)) return true;
            return false;
        };
        // Each number's ink: the inked columns from where the ruler wrote
        // it up to where it wrote the next one.
        std::vector<std::pair<int, int>> ink;
        for (size_t i = 0; i < numbers.size(); ++i) {
            // Starts two pixels early, because the scaled position is cut to a whole pixel and a
            // glyph may begin slightly before it.
            const int from = left + int(numbers[i].x * sx) - 2;
            // Each search ends where the next number begins, with the same margin, so no column is
            // given to two numbers. The last number has no neighbour and is searched up to the
            // right border.
            const int to = i + 1 < numbers.size() ? left + int(numbers[i + 1].x * sx) - 2 : right;
            int first = -1, last = -1;
            for (int x = std::max(left, from); x < to; ++x)
                if (inked(x)) {
                    if (first < 0) first = x;
                    last = x;
                }
            // The first column stays at -1 when nothing dark was found, so a number that is in the
            // display list but was covered or clipped on the screen fails here.
            EXPECT_GE(first, 0) << numbers[i].text << " left no ink on the screen";
            EXPECT_LE(first, from + 2 + h / 2) << numbers[i].text << " is not where the ruler wrote it";
            ink.push_back({first, last});
        }
        // The gap asked for grows with the digits. A number of 6 characters whose ink is 36 pixels
        // wide has a mean of 6 pixels, so 1.5 * 6 = 9 clear columns are needed. For very small
        // digits the fixed 3 pixels take over.
        for (size_t i = 0; i + 1 < ink.size(); ++i) {
            const int need =
                std::max(kClear, int(1.5 * (ink[i].second - ink[i].first + 1) / double(numbers[i].text.size())));
            EXPECT_GE(ink[i + 1].first - ink[i].second - 1, need)
                << numbers[i].text << " and " << numbers[i + 1].text << " stand closer than " << need
                << " pixels (columns " << ink[i].first << "-" << ink[i].second << " and " << ink[i + 1].first << "-"
                << ink[i + 1].second << "):" << all;
        }
        EXPECT_LT(ink.back().second, right - 1) << numbers.back().text << " runs into the window's edge";
    }
}

TEST_F(ShapeFrames, FibreFrameDrawsSectionAndProfile)
{
    FWGuideFrame* frame = Open<FWGuideFrame>("smf_fibre.prj");
    ASSERT_NE(frame, nullptr) << "the fibre node opens the fibre editor";
    const FWGuideFrame::Drawn& d = frame->getDrawn();
    ASSERT_TRUE(d.profile);
    // The profile's index axis reaches a tenth of the index span past both ends: the span is
    // 1.4504 - 1.4447 = 0.0057, so the margin is 0.00057.
    const double delta = (1.4504 - 1.4447) / 10;
    EXPECT_NEAR(delta, 0.00057, 1e-12);
    EXPECT_NEAR(d.xMin, 1.4447 - delta, 1e-9);
    EXPECT_NEAR(d.xMax, 1.4504 + delta, 1e-9);
    ASSERT_GE(d.stepRadius.size(), 1u);
    EXPECT_NEAR(d.stepIndex[0], 1.4504, 1e-9);
    EXPECT_NEAR(d.stepRadius[0], 4.1, 1e-12) << "the step lies at the core radius";
    // The circles are drawn at running sums of the ring widths, here 4.1 and 4.1 + 15.9 = 20.
    EXPECT_EQ(d.circleRadii, (std::vector<double>{4.1, 20}));
    EXPECT_EQ(frame->getChartCanvas()->CountWidgets(), 2);
    EXPECT_GT(ChartShot(frame->getChartCanvas(), "fwguideframe.png"), 3) << "both charts are drawn";

    FWGuide* fibre = frame->getFibre();
    struct Case {
        int subtype;
        std::vector<double> radii;
    };
    // All three cases use rings of width 1, 2 and 3. Step index draws the sums 1, 3 and 6. A
    // spline treats its first point as the centre, so the radii are 2 and 2 + 3 = 5. A Gaussian
    // fibre has no ring borders to draw.
    const Case cases[] = {{FWGuide::STEP, {1, 3, 6}}, {FWGuide::SPLINE, {2, 5}}, {FWGuide::GAUSS, {}}};
    // A Gaussian fibre's core index is its effective index.
    fibre->gaus_neff = 1.45;
    for (const Case& c : cases) {
        // The rings are built anew for each case, so a change that one profile kind makes to them
        // can't reach the next.
        fibre->RemoveAllLayers();
        for (double w : {1.0, 2.0, 3.0}) {
            wgLayer l;
            l.size = w;
            l.nr = zrParameter<double>(1.45);
            fibre->AppendLayer(l);
        }
        fibre->subtype = c.subtype;
        frame->OnRefreshView();
        zrerr().reset();
        EXPECT_EQ(frame->getDrawn().circleRadii, c.radii) << c.subtype;
    }
    // A Gaussian profile's range has no width around the first ring's index.
    EXPECT_TRUE(frame->getDrawn().profile);
    // The Gaussian index and the ring index are both 1.45 here, so the span is zero and so is its
    // tenth. Both ends of the axis fall on the same value, and the profile must still count as
    // drawn.
    EXPECT_NEAR(frame->getDrawn().xMin, 1.45, 1e-12);
    EXPECT_NEAR(frame->getDrawn().xMax, 1.45, 1e-12);

    // Without a wavelength the profile chart stays empty.
    auto* list = dynamic_cast<wgEVlistImpl*>(fibre->getEVlist());
    ASSERT_NE(list, nullptr);
    // The list hands out its solver parameters as read-only, so the test casts that away to set a
    // wavelength of zero directly.
    const_cast<wgSolverParms&>(list->GetSolverParms()).lambda = 0.0;
    fibre->subtype = FWGuide::STEP;
    frame->OnRefreshView();
    EXPECT_FALSE(frame->getDrawn().profile);
    EXPECT_TRUE(frame->getDrawn().stepIndex.empty());
    // The cross section depends on the ring widths alone, so it is still drawn in full while the
    // profile is left out.
    EXPECT_EQ(frame->getDrawn().circleRadii, (std::vector<double>{1, 3, 6}));
}

// ---- the fibre editor, opened from the frame's "&Waveguide" menu item

template <class T>
T* MwCtl(wxWindow* w, const char* name)
{
    // Null means that the name is unknown or that the control is of another class. A hidden or
    // disabled control is found all the same, so tests of visibility and state have to ask for
    // those separately.
    return wxDynamicCast(w->FindWindow(name), T);
}

// Controls driven inside the dialog's modal loop: events are handled at once.
void MwPress(wxWindow* w, const char* name)
{
    wxWindow* b = w->FindWindow(name);
    ASSERT_NE(b, nullptr) << name;
    // The event goes straight to the button's handler and travels up to the dialog like a real
    // press. A disabled button isn't checked for, so a test that cares about that must ask
    // IsEnabled itself.
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

// Queues the answer of the next dialog, which must be a D (another one
// fails the test and is cancelled); ran tells it opened, and a D the answer
// leaves open is cancelled.
template <class D>
void QueueAnswerTo(bool& ran, const char* otherwise, std::function<void(D&)> answer)
{
    // The queued function keeps a reference to ran, so the caller's variable has to live until the
    // dialog has closed. The helpers below post the command, which pumps, before they return.
    gMwAnswers.push_back([&ran, otherwise, answer](wxDialog* d) {
        ran = true;
        auto* e = dynamic_cast<D*>(d);
        if (!e) {
            ADD_FAILURE() << otherwise;
            d->EndModal(wxID_CANCEL);
            return;
        }
        answer(*e);
        // An answer may return early, for instance from a failed ASSERT or after a refusal.
        // Without the cancel the modal loop would go on waiting for a user.
        if (e->IsModal()) MwPress(e, "IDCANCEL");
    });
}

void MwType(wxWindow* w, const char* name, const std::string& text)
{
    auto* t = MwCtl<wxTextCtrl>(w, name);
    ASSERT_NE(t, nullptr) << name;
    // ChangeValue sets the text without a text event, so the field is marked as modified by hand,
    // as typing would do.
    t->ChangeValue(wxString::FromUTF8(text.c_str()));
    t->MarkDirty();
}

std::string MwText(wxWindow* w, const char* name)
{
    // The fallback text is one that a field would not hold, so a missing control shows up in the
    // failure message and isn't mistaken for an empty field.
    auto* t = MwCtl<wxTextCtrl>(w, name);
    return t ? std::string(t->GetValue().utf8_str()) : std::string("<none>");
}

void MwRadio(wxWindow* w, const char* name, int k)
{
    auto* r = MwCtl<wxRadioBox>(w, name);
    ASSERT_NE(r, nullptr) << name;
    // SetSelection on a radio box raises no event, so the button would change without the dialog
    // reacting. The event sent below makes the dialog switch its pages and take the typed fields.
    r->SetSelection(k);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetInt(k);
    e.SetEventObject(r);
    r->GetEventHandler()->ProcessEvent(e);
}

void MwCheck(wxWindow* w, const char* name, bool on)
{
    auto* c = MwCtl<wxCheckBox>(w, name);
    ASSERT_NE(c, nullptr) << name;
    // Setting the value raises no event either. The event is sent by hand so that the controls
    // which depend on the box are switched on or off.
    c->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, c->GetId());
    e.SetInt(on);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

void MwSelectLine(wxWindow* w, int line)
{
    auto* l = MwCtl<wxListBox>(w, "IDC_DATALIST");
    ASSERT_NE(l, nullptr);
    l->SetSelection(line);
    wxCommandEvent e(wxEVT_LISTBOX, l->GetId());
    e.SetInt(line);
    e.SetEventObject(l);
    l->GetEventHandler()->ProcessEvent(e);
}

// A dialog's own picture, grabbed from its client area until the server
// has painted it; the number of distinct colours in it.
int MwDialogShot(wxDialog* d, const std::string& file)
{
    d->Move(120, 90);
    d->Raise();
    wxImage img;
    std::set<unsigned> seen;
    // At least 15 rounds are made, so that a half painted dialog isn't taken, and then the loop
    // runs until more than 4 colours are seen. With a wait of 20 ms a round, 500 rounds end it
    // after about 10 seconds if nothing is painted.
    for (int attempt = 0; attempt < 500 && (attempt < 15 || seen.size() <= 4); ++attempt) {
        if (attempt > 0) wxMilliSleep(20);
        d->Update();
        wxTheApp->Yield(true);
        wxClientDC dc(d);
        const wxSize sz = d->GetClientSize();
        if (sz.x <= 0 || sz.y <= 0) continue;
        wxBitmap bmp(sz.x, sz.y, 24);
        {
            wxMemoryDC mem(bmp);
            mem.Blit(0, 0, sz.x, sz.y, &dc, 0, 0);
        }
        img = bmp.ConvertToImage();
        seen.clear();
        // Every third pixel in each direction is enough to tell a painted dialog from a blank one
        // and keeps the repeated scans short.
        for (int y = 0; y < img.GetHeight(); y += 3)
            for (int x = 0; x < img.GetWidth(); x += 3)
                seen.insert((unsigned(img.GetRed(x, y)) << 16) | (unsigned(img.GetGreen(x, y)) << 8) |
                            img.GetBlue(x, y));
    }
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    if (img.IsOk())
        img.SaveFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str()), wxBITMAP_TYPE_PNG);
    return int(seen.size());
}

std::vector<double> Widths(FWGuide& f)
{
    std::vector<double> w;
    // Layers count from 1. The values are read and not the expressions, so the result can be
    // compared with plain numbers.
    for (int j = 1; j <= f.nLayers(); ++j) w.push_back(f.layer(j).size.GetValue());
    return w;
}

std::vector<std::string> gMwErrors;
// Takes the place of the program's error display, so an error is recorded and shows no window. A
// null text is stored as an empty one, because a std::string can't be built from null.
void MwRecordError(const char* text) { gMwErrors.push_back(text ? text : ""); }

// Adds to the frame tests what a dialog test needs: the error texts are recorded, the answer queue
// starts empty, and a folder for profile files exists. The shape editor tests build on it too.
class FibreEditor : public ShapeFrames {
protected:
    void SetUp() override
    {
        ShapeFrames::SetUp();
        savedHook = _errorDisplayHook;
        _errorDisplayHook = MwRecordError;
        gMwErrors.clear();
        gMwAnswers.clear();
        dir = fs::path(ZR_BINARY_DIR) / "mwgframe_rix";
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // Answers that were not used hold references to the locals of the finished test, so they
        // are dropped before closing the project can open another dialog. The saved error display
        // goes back in before the base class closes anything.
        gMwAnswers.clear();
        _errorDisplayHook = savedHook;
        ShapeFrames::TearDown();
    }
    std::string WriteRix(const std::string& name, const std::string& body)
    {
        const std::string path = (dir / name).string();
        // The file gets a comment line and the header the loader expects, and then the rows of the
        // case. The stream is a temporary and closes at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(path) << "// written by the test\n<tsln-rix-profile(1,1)>\n" << body;
        return path;
    }
    // Opens the editor through the menu item; answer runs in its loop.
    void Edit(FWGuideFrame* frame, std::function<void(FWGEditDlg&)> answer)
    {
        bool ran = false;
        QueueAnswerTo<FWGEditDlg>(ran, "not the fibre editor", answer);
        PostFrameMenu(frame, WGID_EDITWG);
        EXPECT_TRUE(ran) << "the editor opened";
        // A message or second dialog that came up during the edit without a queued answer would
        // show here, even if the editor itself behaved.
        EXPECT_EQ(gMwUnanswered, 0);
    }
    zrErrorDisplayHook savedHook = nullptr;
    fs::path dir;
};

TEST_F(FibreEditor, MenuAndToolAreOnAndAGoodOkCopiesBack)
{
    FWGuideFrame* frame = Open<FWGuideFrame>("smf_fibre.prj");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(WGID_EDITWG));
    // View > RIX preview is on, as its tool button is
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(WGID_RIXVIEW));
    FWGuide* fibre = frame->getFibre();
    ChangeCounter changes;
    changes.ListenTo(fibre->getEventNode(), ZREVT_PROPCHANGED, 0);
    Edit(frame, [&](FWGEditDlg& d) {
        EXPECT_EQ(Widths(d.getEditFibre()), (std::vector<double>{4.1, 15.9}));
        EXPECT_EQ(MwText(&d, "IDC_TOTAL"), "20");
        // Passes when the material file field is missing as well as when it is there and disabled.
        EXPECT_FALSE(MwCtl<wxWindow>(&d, "IDC_MATFILE") && MwCtl<wxWindow>(&d, "IDC_MATFILE")->IsEnabled());
        auto* label = MwCtl<wxStaticText>(&d, "IDC_LAYERLISTLABEL");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetLabel(), "Layers (from centre)");
        EXPECT_FALSE(d.FindWindow("IDC_CORNERPOINT")->IsShown()) << "step index: no corner points";
        // The core ring made wider; the other rings keep their widths.
        MwSelectLine(&d, 0);
        MwType(d.getLayerPanel(), "IDC_WIDTH", "5");
        // Going to the other ring stores the typed width. The total then reads 5 + 15.9 = 20.9,
        // and the first line of the list starts with the new value padded to ten characters.
        MwSelectLine(&d, 1);
        EXPECT_EQ(MwText(&d, "IDC_TOTAL"), "20.9");
        auto* list = MwCtl<wxListBox>(&d, "IDC_DATALIST");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(std::string(list->GetString(0).utf8_str()).substr(0, 10), "5         ");
        EXPECT_GT(MwDialogShot(&d, "fwgeditdlg.png"), 4) << "the fibre editor is painted";
        MwPress(&d, "IDOK");
        EXPECT_FALSE(d.IsModal()) << "a good OK closes";
    });
    // The dialog edits a copy of the fibre, and OK brings that copy back to the node. The changed
    // event that follows is also what makes the frame draw the new circles.
    EXPECT_EQ(Widths(*fibre), (std::vector<double>{5, 15.9}));
    EXPECT_GE(changes.count, 1) << "the node hears of the edit";
    EXPECT_EQ(frame->getDrawn().circleRadii, (std::vector<double>{5, 20.9})) << "the frame redrew";
    EXPECT_GT(Screenshot(frame, "fwguideframe_edited.png", wxPoint(360, 120)), 0.5);

    // Cancel leaves the fibre alone.
    Edit(frame, [&](FWGEditDlg& d) {
        MwSelectLine(&d, 0);
        MwType(d.getLayerPanel(), "IDC_WIDTH", "1");
        MwSelectLine(&d, 1);
        MwPress(&d, "IDCANCEL");
    });
    EXPECT_EQ(Widths(*fibre), (std::vector<double>{5, 15.9}));
}

TEST_F(FibreEditor, OkWithNoRingKeepsTheDialogOpenWithItsEdits)
{
    FWGuideFrame* frame = Open<FWGuideFrame>("smf_fibre.prj");
    ASSERT_NE(frame, nullptr);
    FWGuide* fibre = frame->getFibre();
    Edit(frame, [&](FWGEditDlg& d) {
        MwType(&d, "IDC_TSUB", "35");
        for (int k = 0; k < 2; ++k) {
            MwSelectLine(&d, 0);
            MwPress(&d, "IDC_DELETE");
        }
        EXPECT_EQ(d.getEditFibre().nLayers(), 0);
        // OK checks the fibre before it copies anything back. The temperature typed earlier
        // therefore stays in the dialog, and it reaches the node only with the second OK, when
        // there is a ring again.
        MwPress(&d, "IDOK");
        EXPECT_TRUE(d.IsModal()) << "the dialog stays open";
        ASSERT_FALSE(gMwErrors.empty());
        EXPECT_NE(gMwErrors.back().find("Silly! fibre should have at least one layer."), std::string::npos);
        EXPECT_EQ(MwText(&d, "IDC_TSUB"), "35") << "the edits are still there";
        // Clears the error that the refusal raised, so the check at the end of the test sees only
        // what the second OK leaves behind.
        zrerr().reset();
        // A ring added again lets OK through.
        MwPress(&d, "IDC_NEW");
        EXPECT_EQ(d.getEditFibre().nLayers(), 1);
        MwPress(&d, "IDOK");
        EXPECT_FALSE(d.IsModal());
    });
    EXPECT_EQ(fibre->nLayers(), 1);
    EXPECT_EQ(fibre->temp.GetValue(), 35.0);
    EXPECT_FALSE(zrerr());
}

TEST_F(FibreEditor, RixFileFillsTheRingsOrLeavesThemAlone)
{
    FWGuideFrame* frame = Open<FWGuideFrame>("smf_fibre.prj");
    ASSERT_NE(frame, nullptr);
    // After the row count come rows of radius and index. Radii 0, 2 and 5 give ring widths of 2
    // and 3, each with the index at its outer radius. The row at radius 0 describes the centre and
    // is no ring of its own.
    const std::string good = WriteRix("good.txt", "3 0\n0 1.45\n2 1.46\n5 1.44\n");
    const std::string gap = WriteRix("gap.txt", "3 0\n0 1.45\n2\n5 1.44\n");
    const std::string negative = WriteRix("negative.txt", "-1 0\n0 1.45\n");
    const std::string down = WriteRix("down.txt", "3 0\n0 1.45\n5 1.46\n2 1.44\n");
    struct Case {
        const char* what;
        int subtype;
        std::string file;
        std::vector<double> widths;
        std::vector<double> indices;
        const char* error;
    };
    const std::vector<double> before{4.1, 15.9};
    const Case cases[] = {
        {"step index", FWGuide::STEP, good, {2, 3}, {1.46, 1.44}, nullptr},
        {"spline", FWGuide::SPLINE, good, {0, 2, 3}, {1.45, 1.46, 1.44}, nullptr},
        {"row 2 missing", FWGuide::STEP, gap, before, {}, "Missing data in row 2 of rix file"},
        {"negative count", FWGuide::STEP, negative, before, {}, ""},
        {"radii decrease", FWGuide::STEP, down, before, {}, "radii must increase in rix file: row 3"},
    };
    // Each case runs in an editor that ends with Cancel, so the fibre in the project stays at 4.1
    // and 15.9 and the cases don't build on each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gMwErrors.clear();
        Edit(frame, [&](FWGEditDlg& d) {
            if (c.subtype == FWGuide::SPLINE) {
                MwRadio(&d, "IDC_SUBTYPE", FWGuide::SPLINE);
                ASSERT_EQ(d.getEditFibre().nLayers(), 3) << "a centre point is put in front";
            }
            // Taken after the switch to spline, which has already put a centre point in front. The
            // comparison is therefore with the list as it stood right before the load.
            const std::vector<double> shown = Widths(d.getEditFibre());
            MwType(&d, "IDC_RIXFILE", c.file);
            MwPress(&d, "IDC_LOAD");
            FWGuide& f = d.getEditFibre();
            if (c.error) {
                // A file with a fault in a later row must not leave the rows before it in the
                // list, so all the widths have to be the old ones.
                EXPECT_EQ(Widths(f), shown) << "the list is unchanged";
                ASSERT_FALSE(gMwErrors.empty()) << "the fault is shown";
                EXPECT_NE(gMwErrors.back().find(c.error), std::string::npos) << gMwErrors.back();
                zrerr().reset();
                return;
            }
            EXPECT_TRUE(gMwErrors.empty()) << gMwErrors[0];
            ASSERT_EQ(Widths(f), c.widths);
            for (size_t j = 0; j < c.indices.size(); ++j)
                EXPECT_NEAR(f.layer(int(j) + 1).nr.xx.GetValue(), c.indices[j], 1e-12) << j;
            if (c.subtype == FWGuide::STEP) {
                char centre[80];
                // The centre row isn't shown as a ring in step index mode. It is kept as text, two
                // numbers of width 19 with 12 decimals, and the spline mode can take it up again.
                std::snprintf(centre, sizeof centre, "%19.12f %19.12f", 1.45, 0.0);
                EXPECT_EQ(std::string(d.getCentreText().Chars()), centre);
                EXPECT_EQ(MwText(&d, "IDC_TOTAL"), "5");
            }
            // eps = n^2 for a lossless ring.
            EXPECT_NEAR(f.layer(int(c.widths.size())).eps.xx.real(), 1.44 * 1.44, 1e-12);
        });
    }

    // The centre point kept by a step-index load comes back as the spline's
    // width-0 first point, and goes again with step index.
    Edit(frame, [&](FWGEditDlg& d) {
        MwType(&d, "IDC_RIXFILE", good);
        MwPress(&d, "IDC_LOAD");
        MwRadio(&d, "IDC_SUBTYPE", FWGuide::SPLINE);
        // The centre point has width 0, so the radii are the same as before: 0, 0 + 2 and 2 + 3.
        ASSERT_EQ(Widths(d.getEditFibre()), (std::vector<double>{0, 2, 3}));
        EXPECT_NEAR(d.getEditFibre().layer(1).nr.xx.GetValue(), 1.45, 1e-12);
        auto* label = MwCtl<wxStaticText>(&d, "IDC_LAYERLISTLABEL");
        EXPECT_EQ(label->GetLabel(), "Spline Points (from centre)");
        EXPECT_TRUE(d.FindWindow("IDC_CORNERPOINT")->IsShown());
        EXPECT_TRUE(MwCtl<wxWindow>(&d, "IDC_SPLINENSEG")->IsEnabled());
        MwRadio(&d, "IDC_SUBTYPE", FWGuide::STEP);
        EXPECT_EQ(Widths(d.getEditFibre()), (std::vector<double>{2, 3}));
    });
}

TEST_F(FibreEditor, GaussianModeDisablesTheListAndTheLoader)
{
    FWGuideFrame* frame = Open<FWGuideFrame>("smf_fibre.prj");
    ASSERT_NE(frame, nullptr);
    FWGuide* fibre = frame->getFibre();
    Edit(frame, [&](FWGEditDlg& d) {
        // A control that can't be found counts as disabled. The checks for true therefore prove
        // that a control exists, which the checks for false do not.
        auto enabled = [&](const char* n) { return d.FindWindow(n) && d.FindWindow(n)->IsEnabled(); };
        for (const char* n : {"IDC_GRADIUS", "IDC_GNEFF", "IDC_GSIGMA"}) EXPECT_FALSE(enabled(n)) << n;
        // The base index field is enabled first by choosing incremental values. Only then does
        // finding it disabled in Gaussian mode say something about that mode.
        MwCheck(&d, "IDC_ISINCREMENTAL", true);
        EXPECT_TRUE(enabled("IDC_RIXBASE"));
        MwRadio(&d, "IDC_SUBTYPE", FWGuide::GAUSS);
        for (const char* n : {"IDC_DATALIST", "IDC_CUT", "IDC_COPY", "IDC_PASTE", "IDC_NEW", "IDC_BC1", "IDC_RIXFILE",
                              "IDC_ISINCREMENTAL", "IDC_LOAD", "IDC_RIXBASE", "IDC_SPLINENSEG"})
            EXPECT_FALSE(enabled(n)) << n;
        for (const char* n : {"IDC_GRADIUS", "IDC_GNEFF", "IDC_GSIGMA"}) EXPECT_TRUE(enabled(n)) << n;
        EXPECT_FALSE(d.getRegionPanel()->IsShown());
        EXPECT_FALSE(d.getLayerPanel()->IsShown());
        // The rings are hidden and not thrown away, so going back to another profile kind can show
        // them again.
        EXPECT_EQ(d.getEditFibre().nLayers(), 2) << "the list is kept";
        MwType(&d, "IDC_GRADIUS", "3.5");
        MwType(&d, "IDC_GNEFF", "1.447");
        MwPress(&d, "IDOK");
    });
    EXPECT_EQ(fibre->subtype, FWGuide::GAUSS);
    EXPECT_EQ(fibre->layer(1).size.GetValue(), 3.5) << "the core is the Gaussian radius";
    EXPECT_EQ(fibre->layer(1).nr.xx.GetValue(), 1.447);
}

// ---- the shape waveguide editor, opened from the "&Waveguide" menu item

void MwChoose(wxWindow* w, const char* name, int k)
{
    wxWindow* c = w->FindWindow(name);
    ASSERT_NE(c, nullptr) << name;
    // The item container is a second base class beside wxWindow, so a dynamic_cast is needed to
    // get across to it. That lets one helper serve every control that holds a list of choices.
    auto* items = dynamic_cast<wxItemContainer*>(c);
    ASSERT_NE(items, nullptr) << name;
    items->SetSelection(k);
    wxCommandEvent e(wxEVT_CHOICE, c->GetId());
    e.SetInt(k);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

int MwChosen(wxWindow* w, const char* name)
{
    auto* items = dynamic_cast<wxItemContainer*>(w->FindWindow(name));
    // A control without a selection gives -1, so a missing control returns -2 to keep the two
    // apart.
    return items ? items->GetSelection() : -2;
}

class ShapeEditor : public FibreEditor {
protected:
    // The shape dialog of the shape at (x, y), opened by "&Properties" of
    // the canvas menu.
    void EditShapeAt(MwgCanvas* canvas, double x, double y, std::function<void(MWGShapeDlg&)> answer)
    {
        // The right click records the point that the properties command works on. The menu it
        // opens is taken by the seam, and the command is posted afterwards by its id.
        RightClick(canvas, x, y);
        bool ran = false;
        QueueAnswerTo<MWGShapeDlg>(ran, "not the shape dialog", answer);
        PostCanvasMenu(canvas, MWGID_PROPERTIES);
        EXPECT_TRUE(ran) << "the shape dialog opened at " << x << ", " << y;
        EXPECT_EQ(gMwUnanswered, 0);
    }
    void EditGuide(MWGuideFrame* frame, std::function<void(MWGEditDlg&)> answer)
    {
        bool ran = false;
        QueueAnswerTo<MWGEditDlg>(ran, "not the shape waveguide editor", answer);
        PostFrameMenu(frame, WGID_EDITWG);
        EXPECT_TRUE(ran) << "the editor opened";
        EXPECT_EQ(gMwUnanswered, 0);
    }
};

TEST_F(ShapeEditor, PeriodicWallsPairAndAGoodOkCopiesBack)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(WGID_EDITWG));
    // View > RIX preview is on, as its tool button is
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(WGID_RIXVIEW));
    MWGuide* g = frame->getGuide();
    ChangeCounter changes;
    changes.ListenTo(g->getEventNode(), ZREVT_PROPCHANGED, 0);
    const int n = g->nShapes();
    EditGuide(frame, [&](MWGEditDlg& d) {
        EXPECT_EQ(d.GetListBox()->GetCount(), unsigned(n + 1)) << "one line a shape and the empty line";
        EXPECT_EQ(std::string(d.GetListBox()->GetString(0).utf8_str()).substr(0, 4), "R - ");
        EXPECT_EQ(MwChosen(&d, "IDC_LHSBC"), 0) << "METAL walls";
        auto enabled = [&](const char* c) { return d.FindWindow(c) && d.FindWindow(c)->IsEnabled(); };
        EXPECT_TRUE(enabled("IDC_LHSPMLPAR"));
        // Periodic walls make sense only as a pair, so the opposite wall has to follow. The PML
        // fields of both go off, as a periodic side has no absorbing layer.
        MwChoose(&d, "IDC_LHSBC", 2);  // "Periodic wall"
        EXPECT_EQ(MwChosen(&d, "IDC_RHSBC"), 2) << "the right wall follows";
        EXPECT_FALSE(enabled("IDC_LHSPMLPAR"));
        EXPECT_FALSE(enabled("IDC_RHSPMLPAR"));
        MwChoose(&d, "IDC_LHSBC", 0);  // "Electric wall"
        EXPECT_EQ(MwChosen(&d, "IDC_RHSBC"), 0) << "leaves periodic on both sides";
        EXPECT_TRUE(enabled("IDC_RHSPMLPAR"));
        MwChoose(&d, "IDC_TOPBC", 3);  // "Impedance"
        EXPECT_TRUE(enabled("IDC_TOPIMPEDANCE"));
        // The lower wall stays electric, since an impedance wall can stand opposite any other
        // kind.
        EXPECT_EQ(MwChosen(&d, "IDC_BOTBC"), 0) << "only periodic walls pair";
        // The lower wall isn't set here. That it comes back as periodic after OK shows that the
        // pairing reaches the stored guide and not just the control.
        MwChoose(&d, "IDC_TOPBC", 2);
        MwType(&d, "IDC_TSUB", "40");
        // The wire moved in the element panel (its position set chosen: the
        // first dialog shows the material set).
        MwSelectLine(&d, 0);
        MwRadio(d.getShapePanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_POSITION);
        MwType(d.getShapePanel(), "IDC_XPOSN", "0.7");
        MwSelectLine(&d, 1);
        EXPECT_GT(MwDialogShot(&d, "mwgeditdlg.png"), 4) << "the shape waveguide editor is painted";
        MwPress(&d, "IDOK");
        EXPECT_FALSE(d.IsModal());
    });
    EXPECT_EQ(g->topbc.type.GetValue(), WGBC_PERIODIC);
    EXPECT_EQ(g->botbc.type.GetValue(), WGBC_PERIODIC);
    // The left wall went to periodic and back in the dialog, so the metal type must be stored
    // again with nothing left of the detour.
    EXPECT_EQ(g->lhsbc.type.GetValue(), WGBC_METAL);
    EXPECT_EQ(g->temp.GetValue(), 40.0);
    EXPECT_EQ(g->GetShape(1)->xposn.GetValue(), 0.7);
    EXPECT_GE(changes.count, 1);
    ASSERT_GE(g->nShapes(), 2);
    EXPECT_TRUE(g->GetShape(2)->selected) << "the shape last shown is selected";
    EXPECT_FALSE(g->GetShape(1)->selected);
}

TEST_F(ShapeEditor, PropertiesAwayFromShapesOpensTheEditor)
{
    MWGuideFrame* frame = OpenThreeShapes();
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    MWGuide* g = frame->getGuide();
    const int n = g->nShapes();
    // Properties means the shape under the menu point if there is one. This point lies on none of
    // the three, so the command has to open the editor of the whole guide.
    RightClick(canvas, 0.3, 0.4);
    bool ran = false;
    gMwAnswers.push_back([&](wxDialog* d) {
        ran = true;
        auto* e = dynamic_cast<MWGEditDlg*>(d);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getEditGuide().nShapes(), n);
        MwSelectLine(e, 2);
        MwPress(e, "IDC_DELETE");
        MwPress(e, "IDOK");
    });
    PostCanvasMenu(canvas, MWGID_PROPERTIES);
    EXPECT_TRUE(ran);
    EXPECT_EQ(g->nShapes(), n - 1) << "the edit is copied back";
}

TEST_F(ShapeEditor, PropertiesOnAShapeEditsItsPlaceAndSize)
{
    MWGuideFrame* frame = OpenThreeShapes();
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    MWGuide* g = frame->getGuide();
    ChangeCounter changes;
    changes.ListenTo(g->getEventNode(), ZREVT_PROPCHANGED, 0);
    // The rectangle at (1.6, 1.6): moved and made wider.
    MWGShape* rect = g->GetShapeAt(PointT<double>(1.6, 1.6));
    ASSERT_NE(rect, nullptr);
    ASSERT_EQ(rect->GetShapeType(), int(ZRSHAPE_RECTANGLE));
    const std::set<int> ids = RightClick(canvas, 1.6, 1.6);
    EXPECT_TRUE(ids.count(MWGID_PROPERTIES));
    struct Answer {
        bool ok;
        int expectChanges;
    };
    // Cancel comes first and OK second, on the same shape. The second dialog must show 1.6 again,
    // which it would not if the cancelled 1.2 had reached the shape.
    for (const Answer a : {Answer{false, 0}, Answer{true, 1}}) {
        changes.count = 0;
        gMwAnswers.push_back([&, a](wxDialog* d) {
            auto* e = dynamic_cast<MWGShapeDlg*>(d);
            ASSERT_NE(e, nullptr);
            MwRadio(e->getPanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_POSITION);
            EXPECT_EQ(MwText(e->getPanel(), "IDC_XPOSN"), "1.6");
            EXPECT_TRUE(e->getPanel()->FindWindow("IDC_ROTATIONANGLE")->IsShown());
            MwType(e->getPanel(), "IDC_XPOSN", "1.2");
            // The position typed stays when the geometry set is shown.
            MwRadio(e->getPanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_GEOMETRY);
            MwType(e->getPanel()->getShapePanel()->getKindPanel(ShapePanel::RECTANGLE), "IDC_WIDTH", "0.5");
            MwPress(e, a.ok ? "IDOK" : "IDCANCEL");
        });
        PostCanvasMenu(canvas, MWGID_PROPERTIES);
        EXPECT_TRUE(gMwAnswers.empty());
        // Position and width are both changed, but OK announces them as one change. After Cancel
        // nothing is announced.
        EXPECT_EQ(changes.count, a.expectChanges) << a.ok;
    }
    double w = 0, h = 0;
    rect->getSize(w, h);
    EXPECT_EQ(rect->xposn.GetValue(), 1.2);
    EXPECT_EQ(w, 0.5);
}

TEST_F(ShapeEditor, ResizeShiftsWindowAlignedShapesAndCancelKeepsTheGuide)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    ASSERT_GE(g->nShapes(), 1);
    MWGShape* wire = g->GetShape(1);
    // The shift tested here applies to shapes aligned to the window, which are those with codes 0
    // to 3. A wire with another alignment would stay where it is, and the numbers below would be
    // wrong for it.
    ASSERT_GE(wire->xalign, 0);
    ASSERT_LE(wire->xalign, 3);
    const double x0 = wire->xposn.GetValue(), y0 = wire->yposn.GetValue();
    EXPECT_EQ(MWGEditDlg::xBorderMode, 2);
    EXPECT_EQ(MWGEditDlg::yBorderMode, 2);
    EditGuide(frame, [&](MWGEditDlg& d) {
        // The resize dialog opens from inside the editor's own loop, so its answer is queued from
        // the editor's answer, just before the button that opens it is pressed.
        gMwAnswers.push_back([](wxDialog* r) {
            EXPECT_EQ(MwText(r, "IDC_XSIZE"), "2");
            EXPECT_EQ(MwText(r, "IDC_XBORDERMOVE"), "2");
            MwType(r, "IDC_XSIZE", "3");
            MwType(r, "IDC_YSIZE", "4");
            MwPress(r, "IDOK");
        });
        MwPress(&d, "IDC_RESIZE");
        EXPECT_TRUE(gMwAnswers.empty()) << "the resize dialog opened";
        MWGuide& e = d.getEditGuide();
        EXPECT_EQ(e.width.GetValue(), 3.0);
        EXPECT_EQ(e.height.GetValue(), 4.0);
        // The window grows from 2 to 3 across and from 2 to 4 up. Border mode 2 shares the change
        // between both sides, so the wire moves by 0.5 and 1.0 and keeps its place relative to the
        // middle.
        EXPECT_NEAR(e.GetShape(1)->xposn.GetValue(), x0 + 0.5, 1e-12) << "half the width change";
        EXPECT_NEAR(e.GetShape(1)->yposn.GetValue(), y0 + 1.0, 1e-12) << "half the height change";
        EXPECT_EQ(MwText(&d, "IDC_WIDTH"), "3");
        MwSelectLine(&d, 0);
        MwPress(&d, "IDCANCEL");
    });
    EXPECT_EQ(g->width.GetValue(), 2.0) << "Cancel leaves the guide";
    EXPECT_EQ(wire->xposn.GetValue(), x0);
    // The selection is set on the real guide even though the edits are dropped, so Cancel isn't
    // wholly without effect there.
    EXPECT_TRUE(g->GetShape(1)->selected) << "the shape last shown is selected after Cancel too";
}

TEST_F(ShapeEditor, ShapesAddedDeletedAndTheHoleyFibreHasNoRotation)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    const int n = g->nShapes();
    EditGuide(frame, [&](MWGEditDlg& d) {
        MwChoose(&d, "IDC_NEWTYPE2", 3);  // "Holey Fibre"
        MwType(&d, "IDC_NEWXALIGN", "4");
        MwSelectLine(&d, 0);
        MwPress(&d, "IDC_NEW");
        MWGuide& e = d.getEditGuide();
        ASSERT_EQ(e.nShapes(), n + 1);
        EXPECT_EQ(e.GetShape(1)->GetShapeType(), int(MWGHoleyFibre::SHAPE_TYPE));
        EXPECT_EQ(e.GetShape(1)->xalign, 4);
        MwSelectLine(&d, 0);
        EXPECT_EQ(std::string(d.GetListBox()->GetString(0).utf8_str()).substr(0, 4), "H - ");
        EXPECT_FALSE(d.getShapePanel()->FindWindow("IDC_ROTATIONANGLE")->IsShown());
        MwSelectLine(&d, 1);
        EXPECT_TRUE(d.getShapePanel()->FindWindow("IDC_ROTATIONANGLE")->IsShown());
        // Copy and paste the wire, then delete the fibre.
        MwPress(&d, "IDC_COPY");
        MwSelectLine(&d, 0);
        MwPress(&d, "IDC_PASTE");
        ASSERT_EQ(e.nShapes(), n + 2);
        EXPECT_EQ(e.GetShape(1)->GetShapeType(), int(ZRSHAPE_RECTANGLE));
        MwSelectLine(&d, 1);
        MwPress(&d, "IDC_DELETE");
        EXPECT_EQ(e.nShapes(), n + 1);
        for (int i = 1; i <= e.nShapes(); ++i) EXPECT_NE(e.GetShape(i)->GetShapeType(), int(MWGHoleyFibre::SHAPE_TYPE));
        MwPress(&d, "IDOK");
    });
    // One fibre was added and removed and one copy of the wire was added, so one shape more than
    // at the start is left.
    EXPECT_EQ(g->nShapes(), n + 1);
}

// A value of the node as the command language publishes it.
std::string Published(const std::string& path)
{
    // Asks for the value as a remote client of the program would. The answer comes with a
    // "RETVAL:" prefix and a line end, which are cut off so that the rest can be compared with
    // what was typed. An error left by the query is cleared, so it can't spoil later checks.
    std::string r = Commands().ExecuteFromRemote(path.c_str());
    zrerr().reset();
    if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
    while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
    return r;
}

// The guide written as its project text reads back and writes the same
// text again: what the panels stored is what a saved project holds.
void ExpectTextRoundTrip(MWGuide& g)
{
    TextBlock first;
    g.WriteTB(first, "");
    // The text is read into a fresh guide, so a value that the reader drops or changes shows up as
    // a difference in the second text. Comparing texts covers all written fields without naming
    // them.
    MWGuide back;
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(first.getText()));
    ZRString db;
    ASSERT_TRUE(back.ReadTB(in, db)) << first.getText() << zrerr().chars();
    TextBlock second;
    back.WriteTB(second, "");
    EXPECT_STREQ(second.getText(), first.getText());
}

int ShownSet(MWGShapePanel* p)
{
    auto* r = MwCtl<wxRadioBox>(p, "IDC_PARAMETERSET");
    // Gives -2 for a missing control, which is neither a set number nor the -1 of a radio box
    // without a selection.
    return r ? r->GetSelection() : -2;
}

// What the shape dialog writes is what the node publishes and what the
// dialog shows when it opens again.
TEST_F(ShapeEditor, ShapeDialogEditsReadBackThroughTheNode)
{
    MWGuideFrame* frame = OpenThreeShapes();
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    MWGuide* g = frame->getGuide();
    ChangeCounter changes;
    changes.ListenTo(g->getEventNode(), ZREVT_PROPCHANGED, 0);
    struct Row {
        const char* what;
        double x, y;  // a point of the shape
        int set;
        int kind;  // geometry page, -1 for the set's own page
        const char* control;
        const char* typed;
        const char* field;
    };
    // The move comes last: the rows find their shapes where they were.
    const Row rows[] = {
        {"rectangle width", 1.6, 1.6, MWGShapePanel::SET_GEOMETRY, ShapePanel::RECTANGLE, "IDC_WIDTH", "0.35", "width"},
        {"ellipse height", 0.4, 1.6, MWGShapePanel::SET_GEOMETRY, ShapePanel::ELLIPSE, "IDC_HEIGHT", "0.3", "height"},
        {"rectangle hint", 1.6, 1.6, MWGShapePanel::SET_HINTS, -1, "IDC_NXHINT", "17", "nxhint"},
        {"ellipse rotation", 0.4, 1.6, MWGShapePanel::SET_POSITION, -1, "IDC_ROTATIONANGLE", "30", nullptr},
        {"ellipse position", 0.4, 1.6, MWGShapePanel::SET_POSITION, -1, "IDC_YPOSN", "1.5", "yposn"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The shape is found by its place and not by a fixed number, since the number is also
        // needed for the path under which the node publishes the field.
        const int i = g->FindShapeAt(PointT<double>(r.x, r.y));
        ASSERT_GT(i, 0);
        MWGShape* shape = g->GetShape(i);
        // Rectangle and ellipse pages have controls with the same names, so the search has to
        // start at the page of the right kind. For the other rows the page of the set itself is
        // enough.
        auto page = [&](MWGShapeDlg& d) -> wxWindow* {
            if (r.kind >= 0) return d.getPanel()->getShapePanel()->getKindPanel(r.kind);
            return d.getPanel()->GetSetPanel(r.set);
        };
        changes.count = 0;
        EditShapeAt(canvas, r.x, r.y, [&](MWGShapeDlg& d) {
            MwRadio(d.getPanel(), "IDC_PARAMETERSET", r.set);
            EXPECT_TRUE(page(d)->IsShown());
            MwType(page(d), r.control, r.typed);
            MwPress(&d, "IDOK");
            EXPECT_FALSE(d.IsModal());
        });
        EXPECT_EQ(changes.count, 1) << "the edit is announced";
        // The rotation row has no published field to ask for, so its angle is read from the
        // shape's placement instead.
        if (r.field)
            EXPECT_EQ(Published(std::string(kNode) + ".shapes[" + std::to_string(i) + "]." + r.field), r.typed);
        else
            EXPECT_EQ(shape->placement.angle.GetValue(), std::atof(r.typed));
        // Reopened at the shape's present centre, because the last row has moved it. The answer
        // only looks, and the queue helper then cancels the dialog.
        EditShapeAt(canvas, shape->placement.x.GetValue(), shape->placement.y.GetValue(), [&](MWGShapeDlg& d) {
            EXPECT_EQ(ShownSet(d.getPanel()), r.set) << "the set of the last dialog";
            EXPECT_EQ(MwText(page(d), r.control), r.typed) << "the dialog shows what it wrote";
        });
    }
    // A hint that is not a whole number keeps the dialog open and the shape
    // as it was, with the other fields typed.
    MWGShape* rect = g->GetShapeAt(PointT<double>(1.6, 1.6));
    ASSERT_NE(rect, nullptr);
    const double x0 = rect->xposn.GetValue();
    changes.count = 0;
    EditShapeAt(canvas, 1.6, 1.6, [&](MWGShapeDlg& d) {
        MwRadio(d.getPanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_POSITION);
        // The position typed here is valid and the hint after it isn't. If the fields were stored
        // one by one as they pass, the shape would end at 1.1 although OK was refused.
        MwType(d.getPanel(), "IDC_XPOSN", "1.1");
        MwRadio(d.getPanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_HINTS);
        MwType(d.getPanel(), "IDC_NXHINT", "1.5");
        MwPress(&d, "IDOK");
        EXPECT_TRUE(d.IsModal()) << "refused";
        EXPECT_GT(MwDialogShot(&d, "mwgshapedlg.png"), 4) << "the shape dialog is painted";
    });
    // 17 is the hint that the table above stored, so the refused 1.5 neither replaced it nor was
    // cut to 1.
    EXPECT_EQ(rect->nxhint, 17);
    EXPECT_EQ(rect->xposn.GetValue(), x0) << "Cancel after the refusal";
    EXPECT_EQ(changes.count, 0);
    ExpectTextRoundTrip(*g);
}

TEST_F(ShapeEditor, ParameterSetChosenLastIsShownNext)
{
    MWGuideFrame* frame = OpenThreeShapes();
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    // Closed by Cancel or by OK, the set last chosen is the next one shown,
    // from the shape dialog to the waveguide editor and back.
    EditShapeAt(canvas, 1.6, 1.6, [&](MWGShapeDlg& d) {
        MwRadio(d.getPanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_HINTS);
        MwPress(&d, "IDCANCEL");
    });
    EditGuide(frame, [&](MWGEditDlg& d) {
        MwSelectLine(&d, 0);
        MWGShapePanel* p = d.getShapePanel();
        // The choice is shared by the two dialogs through the panel class, so the waveguide editor
        // opens on the set that the cancelled shape dialog left behind.
        EXPECT_EQ(ShownSet(p), MWGShapePanel::SET_HINTS);
        EXPECT_TRUE(p->GetSetPanel(MWGShapePanel::SET_HINTS)->IsShown());
        EXPECT_FALSE(p->GetSetPanel(MWGShapePanel::SET_POSITION)->IsShown());
        EXPECT_FALSE(p->GetSetPanel(MWGShapePanel::SET_GEOMETRY)->IsShown());
        MwRadio(p, "IDC_PARAMETERSET", MWGShapePanel::SET_GEOMETRY);
        MwPress(&d, "IDOK");
    });
    EditShapeAt(canvas, 1.6, 1.6, [&](MWGShapeDlg& d) {
        EXPECT_EQ(ShownSet(d.getPanel()), MWGShapePanel::SET_GEOMETRY);
        EXPECT_TRUE(d.getPanel()->getShapePanel()->getKindPanel(ShapePanel::RECTANGLE)->IsShown());
        EXPECT_FALSE(d.getPanel()->getShapePanel()->getKindPanel(ShapePanel::ELLIPSE)->IsShown());
        EXPECT_EQ(MwCtl<wxStaticText>(d.getPanel()->getShapePanel(), "IDC_TYPESTRING")->GetLabel(), "Rectangle");
    });
}

// The overrides name holes by their place in the lattice: a new hole
// radius keeps them, a new period or boundary distance drops them.
TEST_F(ShapeEditor, HoleyFibreKeepsOverridesOnlyWhileTheLatticeStands)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    MWGuide* g = frame->getGuide();
    MwRun(std::string(kNode) + ".insertshape(1,holeyfibre,1,1)");
    MwPump();
    // Looked up on every use instead of being kept, because OK copies an edited guide back and a
    // pointer taken before that might not be the shape the guide holds afterwards.
    auto fibre = [&] { return dynamic_cast<MWGHoleyFibre*>(g->GetShape(1)); };
    ASSERT_NE(fibre(), nullptr);
    const double radius = fibre()->holeradius.GetValue(), period = fibre()->latticeperiod.GetValue();
    const double distance = fibre()->boundarydistance.GetValue();
    // Writes a number with 14 significant digits, the form in which the dialog shows it, so typed
    // and displayed texts can be compared as strings.
    auto number = [](double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%.14g", v);
        return std::string(b);
    };
    // Its shape dialog, opened in the bulk between the centre hole and hole
    // 1, has no rotation and shows the lattice.
    PointT<double> c1, cH;
    ASSERT_TRUE(fibre()->GetHoleCentrePosition(1, c1));
    ASSERT_TRUE(fibre()->GetHoleCentrePosition(fibre()->NumHoles(), cH));
    // Half way between two neighbouring hole centres lies the solid part of the fibre. The two
    // checks that follow confirm that the point is on the fibre and on no hole, since a hole there
    // would open the hole's own dialog.
    const PointT<double> bulk((c1.x + cH.x) / 2, (c1.y + cH.y) / 2);
    ASSERT_EQ(g->FindShapeAt(bulk), 1);
    ASSERT_EQ(fibre()->FindHoleAt(bulk), 0);
    EditShapeAt(canvas, bulk.x, bulk.y, [&](MWGShapeDlg& d) {
        MwRadio(d.getPanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_POSITION);
        EXPECT_FALSE(d.getPanel()->FindWindow("IDC_ROTATIONANGLE")->IsShown());
        EXPECT_FALSE(d.getPanel()->FindWindow("statictext2")->IsShown());
        MwRadio(d.getPanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_GEOMETRY);
        wxWindow* page = d.getPanel()->getShapePanel()->getKindPanel(ShapePanel::HOLEYFIBRE);
        EXPECT_TRUE(page->IsShown());
        EXPECT_EQ(MwText(page, "IDC_LATTICE_PERIOD"), number(period));
        EXPECT_GT(MwDialogShot(&d, "mwgshapedlg_holey.png"), 4);
    });
    struct Row {
        const char* control;
        std::string typed;
        bool kept;
    };
    // Radius and index change how a hole looks and leave it where it is. Period, boundary distance
    // and ring count change the number or place of the holes, so an index such as 1 could then
    // mean a different hole.
    const Row rows[] = {{"IDC_HOLE_RADIUS", number(radius * 0.8), true},
                        {"IDC_HOLERIX", "1.2", true},
                        {"IDC_LATTICE_PERIOD", number(period * 1.1), false},
                        {"IDC_DISTANCE_TO_BOUNDARY", number(distance + 0.5), false},
                        {"IDC_NUM_RINGS", std::to_string(fibre()->numrings.GetValue() - 1), false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control);
        // Hole 1 removed from the canvas menu.
        if (fibre()->holeoverrides.size() == 0) {
            PointT<double> c;
            ASSERT_TRUE(fibre()->GetHoleCentrePosition(1, c));
            RightClick(canvas, c.x, c.y);
            PostCanvasMenu(canvas, MWGID_REMOVEHOLE);
        }
        ASSERT_EQ(fibre()->holeoverrides.size(), 1);
        EditGuide(frame, [&](MWGEditDlg& d) {
            MwSelectLine(&d, 0);
            MwRadio(d.getShapePanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_GEOMETRY);
            wxWindow* page = d.getShapePanel()->getShapePanel()->getKindPanel(ShapePanel::HOLEYFIBRE);
            EXPECT_TRUE(page->IsShown());
            EXPECT_EQ(MwCtl<wxStaticText>(d.getShapePanel()->getShapePanel(), "IDC_TYPESTRING")->GetLabel(),
                      "Holey Fibre");
            MwType(page, r.control, r.typed);
            MwPress(&d, "IDOK");
        });
        ASSERT_NE(fibre(), nullptr);
        EXPECT_EQ(fibre()->holeoverrides.size(), r.kept ? 1 : 0);
        // The editor is opened a second time to see that the typed value itself was stored.
        // Without this, a dropped override could come from an edit that was otherwise lost.
        EditGuide(frame, [&](MWGEditDlg& d) {
            MwSelectLine(&d, 0);
            EXPECT_EQ(MwText(d.getShapePanel()->getShapePanel()->getKindPanel(ShapePanel::HOLEYFIBRE), r.control),
                      r.typed);
        });
    }
    EXPECT_EQ(fibre()->holerix.GetValue(), 1.2);
    ExpectTextRoundTrip(*g);
}

TEST_F(ShapeEditor, PolygonVerticesAreEditedInTheirList)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    MwRun(std::string(kNode) + ".insertshape(1,polygon,1,1)");
    MwPump();
    // Collects the vertices of shape 1 as the model holds them, counted from 1. It gives an empty
    // list if the shape isn't a polygon, so the size check below stops the test in that case.
    auto vertices = [&] {
        std::vector<std::pair<double, double>> v;
        auto* s = dynamic_cast<MWGSimpleShape*>(g->GetShape(1));
        if (!s || s->held.IsEmpty()) return v;
        auto* p = dynamic_cast<ZRPolygon*>(&s->held.GetShape());
        for (int k = 1; p && k <= p->plist.size(); ++k)
            v.emplace_back(p->plist[k].x.GetValue(), p->plist[k].y.GetValue());
        return v;
    };
    const size_t n0 = vertices().size();
    ASSERT_GE(n0, 3u);
    auto lines = [](PolygonPanel* p) {
        std::vector<std::string> l;
        for (unsigned k = 0; k < p->GetListBox()->GetCount(); ++k)
            l.push_back(std::string(p->GetListBox()->GetString(k).utf8_str()));
        return l;
    };
    EditGuide(frame, [&](MWGEditDlg& d) {
        MwSelectLine(&d, 0);
        MwRadio(d.getShapePanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_GEOMETRY);
        PolygonPanel* p = d.getShapePanel()->getShapePanel()->getPolygonPanel();
        ASSERT_TRUE(p->IsShown());
        EXPECT_EQ(lines(p).size(), n0 + 1) << "a line a vertex and the empty line";
        // The first line is deleted as many times as there are vertices, since the rest move up
        // after each one.
        for (size_t k = 0; k < n0; ++k) {
            MwSelectLine(p, 0);
            MwPress(p, "IDC_DELETE");
        }
        EXPECT_EQ(lines(p), std::vector<std::string>{""}) << "no vertex, nothing listed";
        MwPress(p, "IDC_NEW");
        // The new vertex starts at the origin. Each coordinate is padded to ten characters, and
        // the empty line that allows appending stays last.
        EXPECT_EQ(lines(p), (std::vector<std::string>{"(0         0        )", ""}));
        EXPECT_EQ(MwText(p, "IDC_X"), "0");
        MwType(p, "IDC_X", "0.5");
        MwType(p, "IDC_Y", "0.25");
        MwPress(p, "IDC_NEW");  // before it, at position 1; the vertex typed is kept
        MwType(p, "IDC_X", "-0.5");
        MwSelectLine(p, 2);  // the empty line: the next one is appended
        // Pressing New also stores what was typed for the vertex shown before. Here that is the
        // -0.5, which was taken when the line changed.
        MwPress(p, "IDC_NEW");
        MwType(p, "IDC_Y", "-0.75");
        EXPECT_EQ(lines(p)[1], "(0.5       0.25     )");
        // A vertex copied and pasted before the first.
        MwSelectLine(p, 1);
        MwPress(p, "IDC_COPY");
        MwSelectLine(p, 0);
        MwPress(p, "IDC_PASTE");
        MwPress(&d, "IDOK");
    });
    const std::vector<std::pair<double, double>> want = {{0.5, 0.25}, {-0.5, 0}, {0.5, 0.25}, {0, -0.75}};
    EXPECT_EQ(vertices(), want);
    ExpectTextRoundTrip(*g);
    // And the editor lists them so when it opens again.
    EditGuide(frame, [&](MWGEditDlg& d) {
        MwSelectLine(&d, 0);
        MwRadio(d.getShapePanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_GEOMETRY);
        PolygonPanel* p = d.getShapePanel()->getShapePanel()->getPolygonPanel();
        EXPECT_EQ(lines(p), (std::vector<std::string>{"(0.5       0.25     )", "(-0.5      0        )",
                                                      "(0.5       0.25     )", "(0         -0.75    )", ""}));
    });
}

// The page a set is given with SetSetPanel (the material page is given so)
// can be chosen, is shown alone and is loaded and read only while shown.
struct CountingPage : DPanel {
    // A stand-alone page for the test, built on an existing panel resource. It counts the calls
    // and passes them on to the base class, so it behaves like an ordinary page.
    explicit CountingPage(wxWindow* parent) : DPanel(parent, "IDP_MWGGENHINTSPARS", 1) {}
    void SetData() override
    {
        ++loads;
        DPanel::SetData();
    }
    void GetData() override
    {
        ++reads;
        DPanel::GetData();
    }
    int loads = 0, reads = 0;
};

TEST_F(ShapeEditor, AGivenPageJoinsTheParameterSets)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    char labels[1000];
    mwgFillAxisLabels(labels, "x", "y");
    // The wanted set is chosen before the dialog is built, since the panel looks at this shared
    // value to decide what to show first.
    MWGShapePanel::lastParameterSet = MWGShapePanel::SET_MATERIAL;
    auto* d = new MWGShapeDlg(frame, g, g->GetShape(1), 1.55, nullptr, labels, frame->GetNameSpace());
    MWGShapePanel* p = d->getPanel();
    // The panel comes with its material page, which the new one replaces.
    EXPECT_NE(dynamic_cast<RixProfilePanel*>(p->GetSetPanel(MWGShapePanel::SET_MATERIAL)), nullptr);
    EXPECT_EQ(d->getProfilePanel(), p->GetSetPanel(MWGShapePanel::SET_MATERIAL));
    auto* page = new CountingPage(p);
    p->SetSetPanel(MWGShapePanel::SET_MATERIAL, page);
    // The profile panel was the old material page. Once that page is replaced the dialog must give
    // null and not a pointer to the panel it no longer uses.
    EXPECT_EQ(d->getProfilePanel(), nullptr);
    // The dialog isn't run modally in this test, so its set-up is called directly. It loads the
    // fields and shows the page of the chosen set.
    static_cast<DDialogB*>(d)->SetupWindow();
    auto* r = MwCtl<wxRadioBox>(p, "IDC_PARAMETERSET");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsItemEnabled(MWGShapePanel::SET_MATERIAL));
    EXPECT_EQ(p->GetShownSet(), MWGShapePanel::SET_MATERIAL) << "the set asked for has its page now";
    EXPECT_TRUE(page->IsShown());
    EXPECT_FALSE(p->GetSetPanel(MWGShapePanel::SET_POSITION)->IsShown());
    // Set-up may load the page more than once, so the count is remembered here and later compared
    // with itself instead of with a fixed number.
    const int loads = page->loads;
    EXPECT_GE(loads, 1);
    MwRadio(p, "IDC_PARAMETERSET", MWGShapePanel::SET_POSITION);
    EXPECT_EQ(page->reads, 1) << "read as it is left";
    EXPECT_FALSE(page->IsShown());
    // Both calls go through the whole panel while another set is shown. A hidden page that was
    // read would write its old fields over newer values.
    p->GetData();
    p->SetData();
    EXPECT_EQ(page->reads, 1) << "not read while hidden";
    EXPECT_EQ(page->loads, loads) << "not loaded while hidden";
    // Destroy on a top level window takes effect later, from the event loop, so the pump is needed
    // for the dialog to be gone before the test ends.
    d->Destroy();
    MwPump();
    EXPECT_EQ(MWGShapePanel::lastParameterSet, MWGShapePanel::SET_POSITION);
}

TEST_F(ShapeEditor, NoSelectedShapeOpensWithNoSelectionAndCancelSelectsNone)
{
    MWGuideFrame* frame = OpenThreeShapes();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    // Clears the selection that opening the project may have left, so the editor starts with no
    // shape to show.
    g->SelectShape(nullptr, false, true);
    EditGuide(frame, [&](MWGEditDlg& d) {
        EXPECT_EQ(d.GetListBox()->GetSelection(), wxNOT_FOUND);
        EXPECT_FALSE(d.getShapePanel()->IsShown()) << "no shape, no shape panel";
        EXPECT_EQ(d.getLastSelected(), 0);
        MwPress(&d, "IDCANCEL");
    });
    for (int i = 1; i <= g->nShapes(); ++i) EXPECT_FALSE(g->GetShape(i)->selected) << i;
    // With the second shape selected, it is the one shown.
    g->SelectShape(g->GetShape(2), true, true);
    EditGuide(frame, [&](MWGEditDlg& d) {
        EXPECT_EQ(d.GetListBox()->GetSelection(), 1);
        EXPECT_EQ(d.getLastSelected(), 2);
        MwPress(&d, "IDCANCEL");
    });
    EXPECT_TRUE(g->GetShape(2)->selected);
    EXPECT_FALSE(g->GetShape(3)->selected);
}

// A value typed for the shape shown is kept when the list changes under it
// or the shape is copied.
TEST_F(ShapeEditor, TypedValuesSurviveNewCopyAndPaste)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    const int n = g->nShapes();
    EditGuide(frame, [&](MWGEditDlg& d) {
        MWGuide& e = d.getEditGuide();
        MwSelectLine(&d, 0);
        MwRadio(d.getShapePanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_POSITION);
        MwType(d.getShapePanel(), "IDC_XPOSN", "0.3");
        // New reads the fields of the shape shown before it changes the list. If it inserted
        // first, the typed 0.3 could be lost or end up in the new rectangle, which is now shape 1
        // while the wire is shape 2.
        MwPress(&d, "IDC_NEW");  // a rectangle before the wire
        ASSERT_EQ(e.nShapes(), n + 1);
        EXPECT_EQ(e.GetShape(2)->xposn.GetValue(), 0.3) << "typed before New";
        MwSelectLine(&d, 1);
        MwType(d.getShapePanel(), "IDC_XPOSN", "0.45");
        MwPress(&d, "IDC_COPY");
        MwSelectLine(&d, n + 1);  // the empty line
        MwPress(&d, "IDC_PASTE");
        ASSERT_EQ(e.nShapes(), n + 2);
        EXPECT_EQ(e.GetShape(2)->xposn.GetValue(), 0.45) << "typed before Copy";
        EXPECT_EQ(e.GetShape(n + 2)->xposn.GetValue(), 0.45) << "the copy holds it";
        MwPress(&d, "IDOK");
    });
    ASSERT_EQ(g->nShapes(), n + 2);
    EXPECT_EQ(g->GetShape(2)->xposn.GetValue(), 0.45);
}

// What the panels write must read back from the project text: a quote in an
// expression or a count beyond the reader's bounds is refused with the
// model's own message, the dialog stays open and the shape keeps its value.
TEST_F(ShapeEditor, ValuesTheProjectTextCannotHoldAreRefused)
{
    MWGuideFrame* frame = OpenThreeShapes();
    ASSERT_NE(frame, nullptr);
    MwgCanvas* canvas = frame->getCanvas();
    MWGuide* g = frame->getGuide();
    MWGShape* rect = g->GetShapeAt(PointT<double>(1.6, 1.6));
    ASSERT_NE(rect, nullptr);
    struct Row {
        int set, kind;
        const char* control;
        const char* typed;
        const char* message;
    };
    const Row rows[] = {
        {MWGShapePanel::SET_HINTS, -1, "IDC_NXHINT", "100001", "nxhint: 100001 is outside 0..100000"},
        {MWGShapePanel::SET_POSITION, -1, "IDC_XPOSN", "1\"+1", "x-posn (um): a value holding a double quote"},
        {MWGShapePanel::SET_GEOMETRY, ShapePanel::RECTANGLE, "IDC_WIDTH", "w\"",
         "x-size (um): a value holding a double quote"},
    };
    // The width is kept as published text, so a refused expression that replaced the old one would
    // show even if its value came out the same.
    const std::string before = Published(std::string(kNode) + ".shapes[" +
                                         std::to_string(g->FindShapeAt(PointT<double>(1.6, 1.6))) + "].width");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control);
        gMwErrors.clear();
        gMwBoxes.clear();
        const double x0 = rect->xposn.GetValue();
        const int h0 = rect->nxhint;
        EditShapeAt(canvas, 1.6, 1.6, [&](MWGShapeDlg& d) {
            MwRadio(d.getPanel(), "IDC_PARAMETERSET", r.set);
            wxWindow* page =
                r.kind >= 0 ? d.getPanel()->getShapePanel()->getKindPanel(r.kind) : d.getPanel()->GetSetPanel(r.set);
            MwType(page, r.control, r.typed);
            MwPress(&d, "IDOK");
            EXPECT_TRUE(d.IsModal()) << "refused";
        });
        // Shown once: as the model's error or as the field's refusal.
        std::vector<std::string> shown = gMwErrors;
        // A hint out of range is reported through the error display and a bad field through a
        // message box. Both records are joined, and exactly one message in all means that the user
        // isn't told twice.
        shown.insert(shown.end(), gMwBoxes.begin(), gMwBoxes.end());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(r.message), std::string::npos) << shown[0];
        EXPECT_EQ(rect->xposn.GetValue(), x0);
        EXPECT_EQ(rect->nxhint, h0);
    }
    EXPECT_EQ(Published(std::string(kNode) + ".shapes[" + std::to_string(g->FindShapeAt(PointT<double>(1.6, 1.6))) +
                        "].width"),
              before);
    // A holey fibre's ring count, in the waveguide editor.
    MwRun(std::string(kNode) + ".insertshape(1,holeyfibre,1,1)");
    MwPump();
    auto* fibre = dynamic_cast<MWGHoleyFibre*>(g->GetShape(1));
    ASSERT_NE(fibre, nullptr);
    const int rings = fibre->numrings.GetValue();
    gMwErrors.clear();
    EditGuide(frame, [&](MWGEditDlg& d) {
        MwSelectLine(&d, 0);
        MwRadio(d.getShapePanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_GEOMETRY);
        // The reader accepts ring counts from 0 to 1000, so 1001 is the first value above the
        // range. The dialog has to refuse it, because a project saved with it could not be loaded
        // again.
        MwType(d.getShapePanel()->getShapePanel()->getKindPanel(ShapePanel::HOLEYFIBRE), "IDC_NUM_RINGS", "1001");
        MwPress(&d, "IDOK");
        EXPECT_TRUE(d.IsModal()) << "refused";
    });
    ASSERT_FALSE(gMwErrors.empty());
    EXPECT_NE(gMwErrors[0].find("numrings: 1001 is outside 0..1000"), std::string::npos) << gMwErrors[0];
    fibre = dynamic_cast<MWGHoleyFibre*>(g->GetShape(1));
    ASSERT_NE(fibre, nullptr);
    EXPECT_EQ(fibre->numrings.GetValue(), rings);
    ExpectTextRoundTrip(*g);
}

// The guide's own fields refuse what its block could not hold or what does
// not parse: OK keeps the editor open with one message naming the field and
// the guide untouched; the values taken after it write a block that reads
// back the same.
TEST_F(ShapeEditor, GuideFieldsRefuseAQuoteAndTextThatDoesNotParse)
{
    MWGuideFrame* frame = Open<MWGuideFrame>("si_wire_mwg.prj");
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    // The whole guide as project text is the measure for "unchanged", so a field changed by
    // mistake beside the one typed is noticed as well.
    auto text = [&] {
        TextBlock b;
        g->WriteTB(b, "");
        return std::string(b.getText());
    };
    const std::string before = text();
    const struct {
        const char* control;
        const char* typed;
        const char* message;
    } rows[] = {
        {"IDC_WIDTH", "w\"", "x-size (um): a value holding a double quote cannot be stored"},
        {"IDC_HEIGHT", "\"2\"", "y-size (um): a value holding a double quote cannot be stored"},
        {"IDC_TSUB", "2\"0", "temperature [deg]: a value holding a double quote cannot be stored"},
        {"IDC_LHSIMPEDANCE", "1\"", "impedance (left): a value holding a double quote cannot be stored"},
        {"IDC_TOPPMLPAR", "\"", "pml (top): a value holding a double quote cannot be stored"},
        {"IDC_WIDTH", "0.5x", "x-size (um) = 0.5x is not a number"},
    };
    // Each row opens a new editor and types a single bad field, so the one message that comes up
    // can belong to that field alone. The leftover dialog is cancelled by the queue helper.
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.control) + " " + r.typed);
        gMwErrors.clear();
        gMwBoxes.clear();
        // Starts as false, so an editor that failed to open can't pass for one that stayed open.
        bool open = false;
        EditGuide(frame, [&](MWGEditDlg& d) {
            MwType(&d, r.control, r.typed);
            MwPress(&d, "IDOK");
            open = d.IsModal();
        });
        EXPECT_TRUE(open) << "refused";
        EXPECT_TRUE(gMwErrors.empty());
        ASSERT_EQ(gMwBoxes.size(), 1u);
        EXPECT_NE(gMwBoxes[0].find(r.message), std::string::npos) << gMwBoxes[0];
        EXPECT_EQ(text(), before);
    }
    // A field of the shape shown is refused the same way at OK, and at New
    // before the list changes.
    for (const char* button : {"IDOK", "IDC_NEW"}) {
        SCOPED_TRACE(button);
        gMwErrors.clear();
        gMwBoxes.clear();
        bool open = false;
        // Starts at -1, which is no possible count, so the comparison below fails if the answer
        // did not run.
        int shapes = -1;
        EditGuide(frame, [&](MWGEditDlg& d) {
            MwSelectLine(&d, 0);
            MwRadio(d.getShapePanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_POSITION);
            MwType(d.getShapePanel(), "IDC_XPOSN", "0.5x");
            // New has to store the shown shape first and must stop when that fails. If it went on,
            // the list would have one shape more and the bad text would have lost its field.
            MwPress(&d, button);
            open = d.IsModal();
            shapes = d.getEditGuide().nShapes();
        });
        EXPECT_TRUE(open) << "refused";
        EXPECT_EQ(shapes, g->nShapes());
        ASSERT_EQ(gMwBoxes.size(), 1u);
        EXPECT_NE(gMwBoxes[0].find("x-posn (um) = 0.5x is not a number"), std::string::npos) << gMwBoxes[0];
        EXPECT_EQ(text(), before);
    }
    gMwBoxes.clear();
    EditGuide(frame, [&](MWGEditDlg& d) {
        // The last edit uses valid values in the same fields that were refused above, which shows
        // that the refusals left nothing behind that would block a good OK.
        MwType(&d, "IDC_WIDTH", "4.5");
        MwType(&d, "IDC_TSUB", "35");
        MwPress(&d, "IDOK");
    });
    EXPECT_TRUE(gMwBoxes.empty());
    EXPECT_EQ(g->width.GetValue(), 4.5);
    EXPECT_EQ(g->temp.GetValue(), 35.0);
    ExpectTextRoundTrip(*g);
}

}  // namespace
