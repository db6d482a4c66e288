// The slice and slab waveguide editors as the program opens them: the rib of
// examples/waveguides/si_rib.prj and the slab of soi_slab.prj under the
// program's application class.  Every action is a posted event (menu,
// key, mouse) and is checked by the command text it logs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "../../window_env.h"
#include "drawingcompare.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/windows/mwgframe/mwgframe.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

namespace {

namespace fs = std::filesystem;

// Texts of the message boxes raised so far, in order. RfRecordBox appends to it,
// GuideFrames::SetUp empties it, and some tests empty it again just before the step whose boxes
// they count. Tests mostly compare the whole vector or its size, so an extra box fails them as
// surely as a wrong one.
std::vector<std::string> gRfBoxes;

// Stands in for the message box: it keeps the text, ignores title, style and parent, and answers
// wxOK. That answer lets a confirmation pass, which is why Ctrl+D on slices ends in a logged
// deleteslices command.
int RfRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gRfBoxes.push_back(std::string(text.utf8_str()));
    return wxOK;
}

// The program's modal dialogs are answered from a queue (see winenv).
winenv::AnswerQueue gRfHook;
// A test pushes its answer before it posts the event that opens the dialog, because the modal loop
// runs inside the pump that delivers that event. An answer may itself push another one for a
// dialog it is about to open. An empty queue afterwards shows that the dialog really came up.
std::deque<std::function<void(wxDialog*)>>& gRfAnswers = gRfHook.answers;
// Grows when a dialog appears and no answer is queued. Tests end by expecting 0, so an unplanned
// dialog is noticed; FrameMenusAndTheRunningState uses it the other way round and expects 1.
int& gRfUnanswered = gRfHook.unanswered;

// GoogleTest owns the environment once it is added and deletes it itself, so this pointer is only
// for looking at it. The registration runs during static initialisation, before the first test,
// and one application instance then serves the whole program.
winenv::AppEnvironment* const gRfEnv = static_cast<winenv::AppEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment("rwgframe", RfRecordBox, &gRfHook)));

using winenv::Commands;
using winenv::PostMenu;
// Gives the commands logged since the previous call. Many tests call it and ignore the result,
// just to drop what the preparation logged before the step they check.
std::vector<std::string> TakeLog() { return winenv::TakeLog(gRfEnv->log); }
void RfRun(const std::string& text) { winenv::Run(text); }

// A character as the toolkit delivers it; with ctrl, a letter arrives as
// its control code (Ctrl+N is 14).
void PostKey(wxWindow* window, int code, bool ctrl)
{
    wxKeyEvent* e = new wxKeyEvent(wxEVT_CHAR);
    // With ctrl, 'c' (99) becomes 99 - 96 = 3; without it the code stays 99. Only lower-case
    // letters are converted, so callers pass the key in lower case.
    e->m_keyCode = ctrl && code >= 'a' && code <= 'z' ? code - 96 : code;
    e->m_controlDown = ctrl;
    e->SetEventObject(window);
    // QueueEvent takes ownership of the event, so it has to come from the heap and must not be
    // deleted here. The pump that follows delivers it, and the caller can check the log as soon as
    // this returns.
    window->GetEventHandler()->QueueEvent(e);
    winenv::Pump();
}

// Clicks at a point given in the canvas's own units (micrometres for the guides).
void PostClick(uiCanvas* canvas, double x, double y)
{
    // Converted once, before either event, so that press and release hit the same pixel even if
    // handling the press changes the canvas's scale.
    const wxPoint p = canvas->ToDev(x, y);
    for (wxEventType t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent* e = new wxMouseEvent(t);
        e->m_x = p.x;
        e->m_y = p.y;
        // The button counts as held in the press event and as up in the release event, as in a
        // real click.
        e->m_leftDown = t == wxEVT_LEFT_DOWN;
        e->SetEventObject(canvas);
        canvas->GetEventHandler()->QueueEvent(e);
        winenv::Pump();
    }
}

// Selects objects of layer 2, the canvas layer in which the tests find the slices or slab layers.
// Positions count from 1 and keep the order in which they are given.
void SelectObjects(uiCanvas* canvas, std::initializer_list<int> positions)
{
    List<UICObject*> objects;
    // List positions start at 1, so inserting at size() + 1 appends.
    for (int p : positions) objects.insert(objects.size() + 1, canvas->getLayer(2).getObject(p));
    canvas->setSelectionList(objects);
}

double Screenshot(wxFrame* frame, const std::string& file)
{
    // Mapped afresh, so that the server paints it over whatever was there.
    frame->Hide();
    // Pumped between Hide and Show so that the hiding is dealt with before the frame is asked to
    // appear again.
    winenv::Pump();
    frame->Move(0, 0);
    frame->Show();
    frame->Raise();
    frame->Refresh();
    return winenv::GrabFrame(frame, file, 25, 0.9);
}

// The canvas's picture drawn into memory and saved; returns the number of
// distinct colours in it (1 for a blank picture).
int CanvasShot(uiCanvas* canvas, const std::string& file) { return winenv::PaintCanvas(canvas, file, 100); }

// Node paths count from 1: this is the first node of the first open project, the same one
// OpenFrame looks up through the project manager. The shape guide's project is opened with this
// path too.
const char* const kRib = "app.subnodes[1].subnodes[1]";

// Fixture for tests on an open editor: Open loads an example project, then OpenFrame opens its
// first node. The application, the log file and the message and answer stores are shared by all
// tests of the program, so SetUp and TearDown reset them. A few tests call TearDown and SetUp
// themselves between cases, so the pair must stay repeatable within one test.
class GuideFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gRfEnv->initOk);
        // The error state is global; an error left by an earlier step would otherwise be met by
        // the commands of this test.
        zrerr().reset();
        manager = gRfEnv->app->getProjectManager();
        ASSERT_NE(manager, nullptr);
        // Points the command log at the environment's file, where TakeLog reads it. The setting is
        // a fixed character array, so the path is copied with a bound and stays terminated.
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gRfEnv->log.c_str());
        gRfBoxes.clear();
        gRfUnanswered = 0;
        gRfAnswers.clear();
    }
    void TearDown() override
    {
        // Emptied before the windows and projects are closed, so that the setting no longer names
        // the log file while the clean-up runs.
        Commands().Settings().commandLogFile[0] = 0;
        // Each test starts with no editor window on the screen.
        std::vector<zrNodeView*> views;
        // The views are collected first and undisplayed afterwards: undisplaying may close a
        // frame, which would change wxTopLevelWindows in the middle of the loop.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<wgObjectFrame*>(w))
                if (f->getNodeView()) views.push_back(f->getNodeView());
        for (zrNodeView* v : views) v->Undisplay();
        winenv::Pump();
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so manager can still be
        // null here.
        if (manager) manager->ProjectCloseAll();
        winenv::Pump();
        zrerr().reset();
    }
    // Loads an example project through the command language and requires it to be the only one
    // open, since OpenFrame takes the manager's first project. A failed ASSERT leaves only this
    // function, not the calling test; the tests therefore check the frame they get from OpenFrame.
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
        winenv::Pump();
        // The node is looked up by position and not by path, so path has to name this same node,
        // or the view of another one would be returned.
        zrProjectNode* node = manager->getNodes()[1]->getNodes()[1];
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
        if (!view) return nullptr;
        // Drops what opening the project and the view logged, so that a test's first TakeLog holds
        // only its own actions.
        TakeLog();
        // Null when the view's frame is of another class, which is how the tests tell the slice
        // editor from the slab editor.
        return dynamic_cast<Frame*>(view->getFrame());
    }

    zrProjectManager* manager = nullptr;
};

TEST_F(GuideFrames, RibOpensWithItsSlicesAndTheCurrentSlicesLayers)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr) << "the rib opens the slice editor";
    // 450 x 280 at least: the first opening grows it to show its content
    EXPECT_GE(frame->GetSize().x, 450);
    EXPECT_GE(frame->GetSize().y, 280);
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
        // The height is the sum of the slab's layers, 2 + 0.22 + 1 = 3.22 um, and is the same for
        // all slices because they share the slab.
        EXPECT_NEAR(s->rect.y1, 3.22, 1e-12) << i;
        // The three slices hold one local slab: the first two boundaries
        // are dotted, the guide's right edge is not.
        EXPECT_EQ(s->sameSlabAsNext, i < 3) << i;
    }
    // The slab pane shows slice 1's three layers on the guide's scale.
    SwgCanvas* slab = frame->getSlabCanvas();
    ASSERT_NE(slab->GetSlab(), nullptr);
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), 3);
    // The slab pane takes its vertical range from the slice canvas's zoom rectangle, so a layer
    // lies at the same height in both panes. That range may be larger than the guide, hence the
    // lower bound of 3.22 and no exact value.
    EXPECT_DOUBLE_EQ(slab->getUsrRect().y1, slices->getZoomRect().y1) << "one vertical scale";
    EXPECT_DOUBLE_EQ(slab->getUsrRect().y2, slices->getZoomRect().y2) << "one vertical scale";
    EXPECT_GE(slab->getUsrRect().y1, 3.22);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "width: 2um ; etch: 1.13um ; slab: local:1");

    // A click selects the slice under it; left of 0 none.
    PostClick(slices, 2.1, 1.0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "width: 0.5um ; etch: 0um ; slab: local:1");
    // The pane shows the guide's own slab object and not a copy, so the pointers must be equal.
    EXPECT_EQ(slab->GetSlab(), frame->getGuide()->slice(2).slab.get());
    PostClick(slices, -0.25, 1.0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");
    EXPECT_EQ(slab->GetSlab(), nullptr);
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), 0);

    EXPECT_GT(Screenshot(frame, "rwguideframe.png"), 0.5) << "the window is not on the screen";

    // A second display shows the same window.
    zrNodeView* view = frame->getNodeView();
    // Display on a view that is already shown has to bring back its existing frame and must not
    // build a second one.
    ASSERT_TRUE(view->Display());
    EXPECT_EQ(view->getFrame(), frame);
    // OpenFrame emptied the log, so this covers the clicks, the screenshot and the second display
    // together.
    EXPECT_TRUE(TakeLog().empty()) << "opening and clicking change nothing";
}

// The bounding box, in pixels, of the picture's most frequent colour other
// than white and the greys of rulers and etched parts (the guide's fill).
wxRect FillBox(const wxImage& img)
{
    // Counts the pixels per colour, with red, green and blue packed into one number. A pixel with
    // three equal components is a grey, black or white and is left out before counting.
    std::map<long, long> counts;
    const unsigned char* d = img.GetData();
    const long n = long(img.GetWidth()) * img.GetHeight();
    for (long i = 0; i < n; ++i)
        if (d[3 * i] != d[3 * i + 1] || d[3 * i + 1] != d[3 * i + 2])
            ++counts[(long(d[3 * i]) << 16) | (long(d[3 * i + 1]) << 8) | d[3 * i + 2]];
    long fill = -1, most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) most = count, fill = colour;
    // The limits start inverted, so the first matching pixel sets all four of them.
    int x0 = img.GetWidth(), y0 = img.GetHeight(), x1 = -1, y1 = -1;
    for (long i = 0; i < n; ++i)
        if (((long(d[3 * i]) << 16) | (long(d[3 * i + 1]) << 8) | d[3 * i + 2]) == fill) {
            // Pixels are stored row by row: in a picture 100 pixels wide, index 250 is x = 50, y =
            // 2.
            const int x = int(i % img.GetWidth()), y = int(i / img.GetWidth());
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // Both corner points belong to the rectangle, so x0 = 10 and x1 = 19 give a width of 10
    // pixels.
    return wxRect(wxPoint(x0, y0), wxPoint(x1, y1));
}

// The rib is drawn to scale whatever the window's shape: its drawn width
// over its drawn height is the guide's 4.5 um over 3.22 um.
TEST_F(GuideFrames, RibIsDrawnToScale)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    // One window is far wider than the guide's shape and the other far taller, so a different axis
    // limits the scale in each. A picture stretched to the window would fail both.
    const wxSize sizes[] = {{1000, 320}, {460, 700}};
    for (const wxSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        frame->SetSize(size);
        winenv::Pump();
        const std::string file = "rib_to_scale_" + std::to_string(size.x) + ".png";
        // The shot is written to the screenshots folder under this name and read back from there
        // below. More than two colours means that the guide was drawn and the picture is not
        // blank.
        ASSERT_GT(CanvasShot(frame->getSliceCanvas(), file), 2);
        wxImage img;
        ASSERT_TRUE(img.LoadFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / file).c_str())));
        const wxRect box = FillBox(img);
        ASSERT_GT(box.height, 40);
        // The ratio is about 1.398. The check above asks for more than 40 pixels of height, and at
        // 41 pixels one pixel of rounding moves the ratio by about 0.034, which still fits the
        // tolerance of 0.04.
        EXPECT_NEAR(double(box.width) / box.height, 4.5 / 3.22, 0.04);
        EXPECT_DOUBLE_EQ(frame->getSlabCanvas()->getUsrRect().y1, frame->getSliceCanvas()->getZoomRect().y1);
    }
}

// These cases go through the display's clipboard, one for every test
// program on the display: a "...Clipboard" suite runs under its lock.
class GuideFramesClipboard : public GuideFrames {};

// Walks through the slice commands in one session, so each step starts from the slices, cursor and
// clipboard the one before it left. The comments on the counts follow that state; inserting a step
// in the middle changes the numbers after it.
TEST_F(GuideFramesClipboard, SliceCommandsByKeysAndMenus)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    RwgCanvas* slices = frame->getSliceCanvas();
    const std::string g = kRib;

    // Insert after the cursor; the cursor lands after the new slice.
    slices->getLayer(2).SetObjListCursors(1, 1);
    // The cursor stands after slice 1, so the new slice becomes number 2 and the cursor moves on
    // to 3. The canvas is rebuilt by the guide's change, and the restore cursor carries the
    // position over that rebuild.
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
    // Four slices less numbers 1 and 3 leave two. The message box was answered with wxOK, so the
    // command follows it; the restore cursor is then 0.
    PostKey(slices, 'd', true);
    EXPECT_EQ(gRfBoxes, std::vector<std::string>{"delete selected slices?"});
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".deleteslices(1,3)"});
    EXPECT_EQ(slices->getRestoreCursor(), 0);
    ASSERT_EQ(frame->getGuide()->nSlices(), 2);

    // Menu ids do the same as the keys.
    RfRun(g + ".insertslice(1)");
    RfRun(g + ".insertslice(1)");
    RfRun(g + ".insertslice(1)");
    winenv::Pump();
    ASSERT_EQ(slices->getLayer(2).getNumObjects(), 5);
    TakeLog();
    // Puts two slices on the clipboard for the paste below; the log is dropped so that only the
    // menu's own commands are compared.
    RfRun(g + ".copyslices(1,2)");
    TakeLog();
    slices->getLayer(2).SetObjListCursors(5, 5);
    SelectObjects(slices, {3, 5});
    PostMenu(frame, 42);
    // A paste over a selection inserts first and deletes afterwards. The two copied slices go in
    // at 3, which moves the old slices 3 and 5 to 5 and 7, and these are then deleted: 5 + 2 - 2 =
    // 5 slices remain.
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
    // Sent to the canvas and not through PostMenu to the frame, because the slice menu belongs to
    // the canvas.
    slices->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WGID_COPYSWG));
    winenv::Pump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".copyslab(2)"});
    // "Paste SWG Ref." only with a slab on the clipboard.
    RfRun(g + ".copyslices(1)");
    TakeLog();
    slices->setClickX(float(double(frame->getGuide()->slice(1).width) + 0.1));
    slices->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WGID_PASTESWGREF));
    winenv::Pump();
    EXPECT_TRUE(TakeLog().empty());
    RfRun(g + ".copyslab(1)");
    TakeLog();
    slices->setClickX(float(double(frame->getGuide()->slice(1).width) + 0.1));
    slices->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WGID_PASTESWGREF));
    winenv::Pump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".pasteslabref(2)"});

    // Plain letters are consumed and do nothing.
    SelectObjects(slices, {1});
    // These are the letters of the Ctrl shortcuts, sent without Ctrl. Slice 1 is selected, so a
    // letter mistaken for its shortcut would find something to work on and show up in the log.
    for (int c : {'c', 'd', 'n', 't', 'v', 'x'}) PostKey(slices, c, false);
    EXPECT_TRUE(TakeLog().empty());
    // Ctrl+T copies the node, also onto the system clipboard.
    PostKey(slices, 't', true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".copy"});
    TextBlock copied;
    ASSERT_TRUE(zrGetBlockFromClipboard(copied));
    // A text block may have no text; a null pointer must not reach std::string, so it becomes an
    // empty string and the search below fails with a message.
    const std::string text = copied.getText() ? copied.getText() : "";
    EXPECT_NE(text.find("rwguideNode"), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(gRfUnanswered, 0);
}

// The slab pane inside the slice editor edits the current slice's slab, so its commands are
// addressed through ".slices[1]" and not to the guide itself.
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
    // The menu event goes to the frame, which turns id 49 into a deletion of the layers selected
    // in the slab pane.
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
    // No answer is queued on purpose: the dialog is counted as unanswered and cancelled, which
    // proves it opened without changing anything.
    PostMenu(frame, 24);
    EXPECT_EQ(gRfUnanswered, 1) << "the options dialog was shown";
    EXPECT_TRUE(TakeLog().empty());
    // The mode finder is run on the rib: it opens, or (the example's solver
    // settings are refused by it) says why it does not.
    const size_t windows = wxTopLevelWindows.size();
    gRfBoxes.clear();
    PostMenu(frame, 21);
    const bool refused = !gRfBoxes.empty() && gRfBoxes[0].find("Solver parameters not sensible") == 0;
    // The outcome depends on the example's solver settings, so each visible result counts: a new
    // window, a second unanswered dialog after the one above, or a box with the refusal.
    EXPECT_TRUE(wxTopLevelWindows.size() > windows || gRfUnanswered > 1 || refused) << "the mode finder was not run";
    // Closes whatever the mode finder opened and spares the editor frames and the main window.
    // Destroying a top-level window only queues it for deletion, so the list is still whole during
    // the loop; the pump afterwards carries the deletion out.
    for (wxWindow* w : wxTopLevelWindows)
        if (w != frame && w != wxTheApp->GetTopWindow() && !dynamic_cast<wgObjectFrame*>(w)) w->Destroy();
    winenv::Pump();
    gRfUnanswered = 0;
    TakeLog();
    PostMenu(frame, 38);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{g + ".setmaterbase()"});

    // Marks a calculation as running for as long as this object lives, which is until the end of
    // the test body and so before TearDown closes the project.
    RunSignal calculation;
    ASSERT_GT(running, 0);
    // Cursor and selection are set so that the commands below have something to act on. Without
    // them an empty log could mean only that nothing was selected.
    frame->getSliceCanvas()->getLayer(2).SetObjListCursors(1, 1);
    SelectObjects(frame->getSliceCanvas(), {1});
    for (int id : {21, 24, 30, 37, 38, 40, 41, 42, 43, 44, 46, 47, 48, 49, 50, 113, 115}) PostMenu(frame, id);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(gRfUnanswered, 0) << "no dialog while a calculation runs";
}

// The slab editor standing alone, with commands addressed to the node itself. One session covers
// opening, inserting, cutting and the drawing of grating layers.
TEST_F(GuideFrames, SlabNodeOpensItsOwnFrame)
{
    Open("soi_slab.prj");
    SlabWGFrame* frame = OpenFrame<SlabWGFrame>("app.subnodes[1].subnodes[1]");
    ASSERT_NE(frame, nullptr) << "the slab node opens the slab editor";
    // 450 x 280 at least: the first opening grows it to show its content
    EXPECT_GE(frame->GetSize().x, 450);
    EXPECT_GE(frame->GetSize().y, 280);
    EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 1u);
    SwgCanvas* slab = frame->getSlabCanvas();
    ASSERT_NE(slab->GetSlab(), nullptr);
    const int n = slab->GetSlab()->nLayers();
    ASSERT_GT(n, 0);
    EXPECT_EQ(slab->getLayer(2).getNumObjects(), n);
    // In its own frame the column fills the pane's height.
    EXPECT_NEAR(slab->getUsrRect().y1, slab->GetSlab()->GetHeight(), 1e-12);
    // No cursor was set, so the new layer goes in as number 1. Cutting layer 1 below brings the
    // count back to n.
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
        // Each text is put on every layer and the canvas rebuilt, so the loop below can expect the
        // same answer for all of them. Changing the flags does not redraw by itself in this test,
        // hence the explicit Rebuild.
        for (int j = 1; j <= shown->nLayers(); ++j) shown->layer(j).setFlags(f);
        slab->Rebuild(false);
        const bool expected = std::string(f) == "grating:1";
        for (int j = 1; j <= shown->nLayers(); ++j) {
            auto* l = dynamic_cast<UICLayer*>(slab->getLayer(2).getObject(j));
            ASSERT_NE(l, nullptr);
            // Checked besides the brush, because the colour alone is ambiguous: a grating layer
            // with cfseg set and an ordinary layer without it are both painted 180, 180, 255.
            EXPECT_EQ(l->gratingLayer, expected) << f;
            const wxColour brush = l->getUIClassData()->brush.GetColour();
            // With cfseg set, a grating is 180, 180, 255 and an ordinary layer 248, 126, 123; with
            // cfseg clear, they are 220, 220, 255 and 180, 180, 255.
            const wxColour want = shown->layer(j).cfseg ? wxColour(expected ? 180 : 248, expected ? 180 : 126,
                                                                   expected ? 255 : 123)
                                                        : wxColour(expected ? 220 : 180, expected ? 220 : 180, 255);
            EXPECT_EQ(brush, want) << f << " layer " << j;
        }
    }
    // The flags are emptied again so that the saved picture shows the ordinary brushes.
    for (int j = 1; j <= shown->nLayers(); ++j) shown->layer(j).setFlags("");
    slab->Rebuild(false);
    // The layer column in two brushes, the labels and the ruler.
    EXPECT_GE(CanvasShot(slab, "slabwgcanvas.png"), 4) << "the slab canvas draws nothing";
}

// A grating needs a name, a colon and a number above zero. "grating:12" passes; a zero, a negative
// number, no number, no name or another separator does not.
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

// ---------------------------------------------------------------- region panel

// Controls of a panel and its sub-panels by name, and the user's gestures
// on them as posted events.
template <class T>
T* RfCtl(wxWindow* w, const char* name)
{
    // FindWindow searches the children at every depth, so the panel or dialog itself can be
    // passed. The result is null both when no window has the name and when it is of another class.
    return wxDynamicCast(w->FindWindow(name), T);
}

// Puts text into a field without an event being sent. The ASSERT leaves only this function, so
// after a failure the test goes on with the field unchanged.
void RfType(wxWindow* w, const char* name, const std::string& text)
{
    auto* t = RfCtl<wxTextCtrl>(w, name);
    ASSERT_NE(t, nullptr) << name;
    // ChangeValue sends no text event and leaves the field unmodified, so it is marked dirty by
    // hand for code that asks whether the user edited it.
    t->ChangeValue(wxString::FromUTF8(text.c_str()));
    t->MarkDirty();  // as typing does
}

std::string RfText(wxWindow* w, const char* name)
{
    auto* t = RfCtl<wxTextCtrl>(w, name);
    // The marker keeps an absent field apart from one that is there but empty, which several tests
    // expect.
    return t ? std::string(t->GetValue().utf8_str()) : std::string("<none>");
}

void RfPostRadio(wxWindow* w, const char* name, int k)
{
    auto* r = RfCtl<wxRadioBox>(w, name);
    ASSERT_NE(r, nullptr) << name;
    // Setting a selection from code sends no event in wxWidgets, so the event a user's click would
    // cause is built and queued separately, with the position in its int.
    r->SetSelection(k);
    auto* e = new wxCommandEvent(wxEVT_RADIOBOX, r->GetId());
    e->SetInt(k);
    e->SetEventObject(r);
    r->GetEventHandler()->QueueEvent(e);
    winenv::Pump();
}

void RfPostChoice(wxWindow* w, const char* name, int k)
{
    wxWindow* c = w->FindWindow(name);
    ASSERT_NE(c, nullptr) << name;
    // wxItemContainer is a base beside wxWindow, so a dynamic_cast is needed to get across to it.
    // It lets one helper serve different kinds of list control.
    auto* items = dynamic_cast<wxItemContainer*>(c);
    ASSERT_NE(items, nullptr) << name;
    items->SetSelection(k);
    auto* e = new wxCommandEvent(wxEVT_COMBOBOX, c->GetId());
    e->SetInt(k);
    e->SetEventObject(c);
    c->GetEventHandler()->QueueEvent(e);
    winenv::Pump();
}

// Presses a button by a queued event. When the handler opens a modal dialog, the dialog runs
// inside the pump, so its answer must be in the queue before this is called.
void RfPostButton(wxWindow* w, const char* name)
{
    wxWindow* b = w->FindWindow(name);
    ASSERT_NE(b, nullptr) << name;
    auto* e = new wxCommandEvent(wxEVT_BUTTON, b->GetId());
    e->SetEventObject(b);
    b->GetEventHandler()->QueueEvent(e);
    winenv::Pump();
}

// A button pressed inside a modal loop (the answer of a queued dialog).
void RfPress(wxWindow* w, const char* name)
{
    wxWindow* b = w->FindWindow(name);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    // Processed at once and not queued: the caller already runs inside a modal loop, and its next
    // line expects the press to have taken effect.
    b->GetEventHandler()->ProcessEvent(e);
}

// Reads the window's own flag and takes a null pointer as not shown.
bool RfShown(wxWindow* w) { return w && w->IsShown(); }

// Fixture for the region panel outside any editor. It supplies a plain frame to hold the panel and
// the silicon material database; tests make their own wgRegion and pass it to Make.
class RegionPanel : public GuideFrames {
protected:
    void SetUp() override
    {
        GuideFrames::SetUp();
        host = new wxFrame(wxTheApp->GetTopWindow(), wxID_ANY, "region", wxPoint(200, 150), wxSize(420, 320));
        host->Show();
        // Loaded afresh for each test; TearDown gives the reference back with UnRef.
        db = LoadMaterbase((fs::path(ZR_SOURCE_DIR) / "examples" / "materials" / "silicon.mat").string().c_str());
        ASSERT_NE(db, nullptr);
    }
    void TearDown() override
    {
        // The panels are children of host and were given the database, so host goes first, the
        // pump lets the deletion happen, and the database is released after that.
        host->Destroy();
        winenv::Pump();
        if (db) db->UnRef();
        GuideFrames::TearDown();
    }
    // Builds a panel on a region. The panel works on the caller's object: GetData writes the
    // fields back into r. A null base stands for no database and a lambda of 0 for no wavelength.
    // SetupWindow has to run after construction, before the panel is used.
    WGRegionPanel* Make(wgRegion& r, Materbase* base, double lambda)
    {
        auto* p = new WGRegionPanel(host, &r, base, lambda, nullptr);
        p->SetupWindow();
        host->Layout();
        winenv::Pump();
        return p;
    }
    // Exactly the sub-panel of the type is shown.
    void ExpectShown(WGRegionPanel* p, int type)
    {
        // The type numbers are also the positions in the radio box: 0 for one index, 1 for the
        // anisotropic tensors, 2 for a material.
        EXPECT_EQ(RfShown(p->getRixPanel()), type == 0) << type;
        EXPECT_EQ(RfShown(p->getAniPanel()), type == 1) << type;
        EXPECT_EQ(RfShown(p->getMatPanel()), type == 2) << type;
        EXPECT_EQ(RfCtl<wxRadioBox>(p, "IDC_RIXTYPE")->GetSelection(), type);
    }
    wxFrame* host = nullptr;
    Materbase* db = nullptr;
};

// The type follows from the region's content. Three equal indices and losses give 0; a differing
// index (2.1 beside 2) or a differing loss (3 beside 0) gives 1; a material name gives 2, even
// though the indices are equal.
TEST_F(RegionPanel, OpensWithTheTypeOfItsRegionAndOneSubPanelAtATime)
{
    struct Case {
        double nr[3];
        double loss[3];
        const char* material;
        int type;
    } cases[] = {{{2, 2, 2}, {0, 0, 0}, "", 0},
                 {{2, 2.1, 2}, {0, 0, 0}, "", 1},
                 {{2, 2, 2}, {0, 3, 0}, "", 1},
                 {{1, 1, 1}, {0, 0, 0}, "oxide", 2}};
    for (const Case& c : cases) {
        wgRegion r;
        for (int i = 1; i <= 3; ++i) {
            // The region's axes count from 1 and the case's arrays from 0.
            r.nr[i] = c.nr[i - 1];
            r.alphaCM[i] = c.loss[i - 1];
        }
        r.setMaterialName(ZRString(c.material));
        WGRegionPanel* p = Make(r, db, 1.55);
        EXPECT_EQ(p->getIndexType(), c.type) << c.material << c.nr[1];
        ExpectShown(p, c.type);
        // The three sub-panels lie on top of each other.
        EXPECT_EQ(p->getRixPanel()->GetPosition(), p->getAniPanel()->GetPosition());
        EXPECT_EQ(p->getRixPanel()->GetPosition(), p->getMatPanel()->GetPosition());
        EXPECT_FALSE(RfShown(p->FindWindow("IDC_RIXPARS")));
        EXPECT_FALSE(p->FindWindow("IDC_T")->IsEnabled());
        // The panel points to r, which ends with this pass of the loop, so it is destroyed before
        // that.
        p->Destroy();
    }
    // Switching by the radio box shows one sub-panel at a time.
    wgRegion r;
    WGRegionPanel* p = Make(r, db, 1.55);
    // Starting from type 0, this order visits each type both from its lower and its higher
    // neighbours: 0 to 1, 1 to 2, 2 to 0, 0 to 2 and 2 to 1.
    for (int type : {1, 2, 0, 2, 1}) {
        RfPostRadio(p, "IDC_RIXTYPE", type);
        ExpectShown(p, type);
    }
    EXPECT_TRUE(gRfBoxes.empty());
}

TEST_F(RegionPanel, MaterialTypeNeedsADatabase)
{
    wgRegion r;
    WGRegionPanel* p = Make(r, nullptr, 1.55);
    EXPECT_FALSE(p->FindWindow("IDC_MATERCOMBO")->IsEnabled());
    // Type 1 is chosen first so that the undone choice has somewhere other than the initial type 0
    // to return to. This shows that the previous type is restored and not a default.
    RfPostRadio(p, "IDC_RIXTYPE", 1);
    RfPostRadio(p, "IDC_RIXTYPE", 2);
    EXPECT_EQ(gRfBoxes, std::vector<std::string>{"no materal database defined!"});
    EXPECT_EQ(p->getIndexType(), 1) << "the choice is undone";
    ExpectShown(p, 1);
    // Read back as the anisotropic type it stayed.
    p->GetData();
    EXPECT_TRUE(r.getMaterialName().Empty());
}

// One panel goes through isotropic data, an empty temperature and the material type in turn, each
// read back into the same region r.
TEST_F(RegionPanel, ReadsBackEachTypeAndTheTemperature)
{
    wgRegion r;
    r.T = 25.0;
    WGRegionPanel* p = Make(r, db, 1.55);
    EXPECT_EQ(RfText(p, "IDC_T"), "25");
    // Isotropic: one index and one loss for the three axes.
    RfType(p, "IDC_RIX", "1.75");
    RfType(p, "IDC_ALPHA", "0.5");
    RfType(p, "IDC_CFSEG", "1");
    // The fields take effect in the region only here; typing alone has not touched it.
    p->GetData();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(double(r.nr[i]), 1.75) << i;
        EXPECT_EQ(double(r.alphaCM[i]), 0.5) << i;
    }
    EXPECT_EQ(r.cfseg, 1);
    EXPECT_EQ(double(r.T), 25.0);
    // An empty temperature is the default marker, and shows empty again.
    p->SetDlgItemText("IDC_T", "");
    p->GetData();
    EXPECT_EQ(double(r.T), -1000.0);
    p->SetData();
    EXPECT_EQ(RfText(p, "IDC_T"), "");
    p->SetDlgItemText("IDC_T", "40");
    p->GetData();
    EXPECT_EQ(double(r.T), 40.0);

    // The material type without a material chosen falls back.
    RfPostRadio(p, "IDC_RIXTYPE", 2);
    p->GetData();
    EXPECT_TRUE(r.getMaterialName().Empty());
    EXPECT_EQ(p->getIndexType(), 0);
    EXPECT_EQ(RfCtl<wxRadioBox>(p, "IDC_RIXTYPE")->GetSelection(), 0);
    // Choosing a material reads it back and previews what it gives.
    RfPostRadio(p, "IDC_RIXTYPE", 2);
    wxItemContainer* combo = dynamic_cast<wxItemContainer*>(p->FindWindow("IDC_MATERCOMBO"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(int(combo->GetCount()), db->numMaters);
    const int oxide = combo->FindString("oxide");
    ASSERT_GE(oxide, 0);
    // Choosing from the list is enough: the region has the name without a call of GetData here.
    RfPostChoice(p, "IDC_MATERCOMBO", oxide);
    EXPECT_EQ(std::string(r.getMaterialName().Chars()), "oxide");
    EXPECT_EQ(p->getIndexType(), 2);
    ExpectShown(p, 2);
    const double l2 = 1.55 * 1.55;
    // At 1.55 um l2 is 2.4025, so the index is sqrt(1 + 1.0996 * 2.4025 / 2.3933), about 1.4505.
    // The preview field must show the number with nearly full precision to pass.
    const double sellmeier = std::sqrt(1 + 1.0996 * l2 / (l2 - 0.0092));
    EXPECT_NEAR(std::stod(RfText(p, "IDC_RIX")), sellmeier, 1e-12);
}

TEST_F(RegionPanel, MaterialPreviewAtTheWavelength)
{
    wgRegion r;
    r.setMaterialName(ZRString("si_1550"));
    MaterB* si = db->MaterHandle("si_1550", true);
    ASSERT_NE(si, nullptr);
    WGRegionPanel* p = Make(r, db, 1.55);
    ExpectShown(p, 2);
    // The expected index comes from the same material object, at the panel's wavelength and with
    // -1000 for no temperature. The check that it exceeds 3.4 keeps the comparison from passing on
    // a value the database did not supply.
    const double n = si->nr(0.0, 0.0, 1.55, -1000.0);
    EXPECT_GT(n, 3.4);
    // The fields of the other types show what the material gives.
    EXPECT_NEAR(std::stod(RfText(p, "IDC_RIX")), n, 1e-12);
    EXPECT_NEAR(double(p->getAniIndex().zz), n, 1e-12);
    auto* combo = dynamic_cast<wxItemContainer*>(p->FindWindow("IDC_MATERCOMBO"));
    EXPECT_EQ(combo->GetString(combo->GetSelection()), "si_1550");
    // Without a wavelength there is no preview and no evaluation.
    wgRegion plain;
    plain.setMaterialName(ZRString("si_1550"));
    // With a wavelength of 0 the index field keeps the region's own 1, yet the region is still
    // linked to the material in the database.
    WGRegionPanel* q = Make(plain, db, 0.0);
    EXPECT_EQ(RfText(q, "IDC_RIX"), "1");
    EXPECT_EQ(plain.getMaterial(), si) << "bound to the database, not evaluated";
    EXPECT_FALSE(zrerr());
}

TEST_F(RegionPanel, AnisotropyDialogEditsTheDiagonalOnly)
{
    wgRegion r;
    // One differing axis makes the panel open with the anisotropic type, where the button for the
    // tensors is found.
    r.nr.yy = 2.1;
    WGRegionPanel* p = Make(r, db, 1.55);
    ExpectShown(p, 1);
    std::vector<std::string> enabled, disabled;
    // Runs inside RfPostButton below, while the dialog is open. It sorts the twelve fields into
    // those the user may edit and those locked, and the lists are compared after the dialog has
    // closed.
    gRfAnswers.push_back([&](wxDialog* d) {
        for (const char* n : {"IDC_RIX11", "IDC_RIX22", "IDC_RIX33", "IDC_ALPHA11", "IDC_ALPHA22", "IDC_ALPHA33",
                              "IDC_RIX12", "IDC_RIX23", "IDC_RIX13", "IDC_ALPHA12", "IDC_ALPHA23", "IDC_ALPHA13"})
            (d->FindWindow(n) && d->FindWindow(n)->IsEnabled() ? enabled : disabled).push_back(n);
        EXPECT_EQ(RfText(d, "IDC_RIX22"), "2.1");
        RfType(d, "IDC_RIX33", "2.3");
        RfType(d, "IDC_ALPHA22", "7");
        RfPress(d, "IDOK");
    });
    RfPostButton(p, "IDC_ANISOTROPIC");
    EXPECT_TRUE(gRfAnswers.empty()) << "the dialog was not shown";
    EXPECT_EQ(enabled, (std::vector<std::string>{"IDC_RIX11", "IDC_RIX22", "IDC_RIX33", "IDC_ALPHA11", "IDC_ALPHA22",
                                                 "IDC_ALPHA33"}));
    EXPECT_EQ(disabled.size(), 6u);
    // The dialog's OK hands the tensors to the panel; the region receives them only with this
    // call. The axes not typed into keep their values, 1 for the xx index and 0 for the xx loss.
    p->GetData();
    EXPECT_EQ(double(r.nr.xx), 1.0);
    EXPECT_EQ(double(r.nr.yy), 2.1);
    EXPECT_EQ(double(r.nr.zz), 2.3);
    EXPECT_EQ(double(r.alphaCM.yy), 7.0);
    EXPECT_EQ(double(r.alphaCM.xx), 0.0);
    // Cancel leaves the tensors.
    gRfAnswers.push_back([](wxDialog* d) {
        RfType(d, "IDC_RIX11", "9");
        RfPress(d, "IDCANCEL");
    });
    RfPostButton(p, "IDC_ANISOTROPIC");
    p->GetData();
    EXPECT_EQ(double(r.nr.xx), 1.0);
    EXPECT_EQ(gRfUnanswered, 0);
}

// ---------------------------------------------------------------- editors

// Gestures inside a modal dialog's loop, processed at once.
void RfSelect(wxWindow* w, const char* name, int k)
{
    wxWindow* c = w->FindWindow(name);
    ASSERT_NE(c, nullptr) << name;
    auto* items = dynamic_cast<wxItemContainer*>(c);
    ASSERT_NE(items, nullptr) << name;
    items->SetSelection(k);
    // A list box and a drop-down list report a choice by different event types, so the type is
    // picked from the control's class; with the wrong one the dialog would not react.
    const wxEventType type = wxDynamicCast(c, wxListBox) ? wxEVT_LISTBOX : wxEVT_COMBOBOX;
    wxCommandEvent e(type, c->GetId());
    e.SetInt(k);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

void RfDoubleClick(wxWindow* w, const char* name, int k)
{
    // A real double click selects the line before it reports the double click, and the dialog gets
    // the two events in that order.
    RfSelect(w, name, k);
    wxWindow* c = w->FindWindow(name);
    wxCommandEvent e(wxEVT_LISTBOX_DCLICK, c->GetId());
    e.SetInt(k);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

int RfSelection(wxWindow* w, const char* name)
{
    auto* items = dynamic_cast<wxItemContainer*>(w->FindWindow(name));
    // -99 cannot be mistaken for a position or for wxNOT_FOUND, which is -1, so an absent control
    // shows up in the comparison.
    return items ? items->GetSelection() : -99;
}

bool RfEnabled(wxWindow* w, const char* name)
{
    wxWindow* c = w->FindWindow(name);
    return c && c->IsEnabled();
}

// The lines of an editor's list. Both editors close it with an empty line, the place for adding at
// the end, so a list of three slices gives four lines.
std::vector<std::string> RfLines(wxWindow* w)
{
    std::vector<std::string> lines;
    if (auto* l = wxDynamicCast(w->FindWindow("IDC_DATALIST"), wxListBox))
        for (unsigned i = 0; i < l->GetCount(); ++i) lines.push_back(std::string(l->GetString(i).utf8_str()));
    return lines;
}

// A dialog's own picture, grabbed until the server has painted it; the
// number of distinct colours in it.
int RfDialogShot(wxDialog* d, const std::string& file)
{
    d->Move(120, 90);
    d->Raise();
    wxImage img;
    std::set<unsigned> seen;
    // Looks at least 15 times and then goes on until more than 4 colours are seen, at most 500
    // times. With 20 ms between looks the longest wait is about 10 seconds, after which the low
    // count makes the caller's check fail.
    for (int attempt = 0; attempt < 500 && (attempt < 15 || seen.size() <= 4); ++attempt) {
        if (attempt > 0) wxMilliSleep(20);
        d->Update();
        // The argument allows this call while another yield is under way, which would otherwise
        // raise an assertion; the function runs inside a dialog's modal loop.
        wxTheApp->Yield(true);
        winenv::Pump();
        wxClientDC dc(d);
        const wxSize sz = d->GetClientSize();
        if (sz.x <= 0 || sz.y <= 0) continue;
        wxBitmap bmp(sz.x, sz.y, 24);
        {
            // The memory DC lives in its own block because the bitmap has to be released from it
            // before it is converted to an image.
            wxMemoryDC mem(bmp);
            mem.Blit(0, 0, sz.x, sz.y, &dc, 0, 0);
        }
        img = bmp.ConvertToImage();
        // Emptied on each look, so the result belongs to the last picture and does not add up
        // colours over several.
        seen.clear();
        // Every third pixel in both directions is enough to tell a drawn dialog from a blank one,
        // at a ninth of the work.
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

// Counts the change announcements of an event source.
class RfChangeCounter : public zrEventListener {
public:
    void OnEvent(zrEvent& e, int) override
    {
        // Other events of the source are passed over, so the count can be compared with an exact
        // number of changes.
        if (e.id == ZREVT_PROPCHANGED) ++count;
    }
    int count = 0;
};

CheckSum RfGuideSum(RWGuide& g) { return g.GetCheckSum(1, nullptr); }

// Makes many edits in the slice editor and then cancels. The guide's checksum, its slice count and
// an empty log show that the dialog worked on a copy.
TEST_F(GuideFrames, SliceEditorCouplesBoundariesAndCancelChangesNothing)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    RWGuide& guide = *frame->getGuide();
    const CheckSum before = RfGuideSum(guide);
    bool answered = false;
    // The answer runs while PostMenu below pumps, so it may refer to the test's local variables.
    // The flag is needed because its checks would silently not happen if the dialog did not open.
    gRfAnswers.push_back([&](wxDialog* d) {
        answered = true;
        EXPECT_EQ(RfSelection(d, "IDC_LHSBC"), 0) << "METALWALL is \"Electric wall\"";
        EXPECT_EQ(RfSelection(d, "IDC_TOPBC"), 1) << "MAGWALL is \"Magnetic wall\"";
        EXPECT_EQ(RfText(d, "IDC_TSUB"), "") << "temperature -1000 shows empty";
        // Each line gives width, etch and slab of one slice.
        EXPECT_EQ(RfLines(d), (std::vector<std::string>{"2         1.13      local:1", "0.5       0         local:1",
                                                        "2         1.13      local:1", ""}));
        // A periodic wall on one side is one on the other; no PML on either.
        RfSelect(d, "IDC_LHSBC", 2);
        EXPECT_EQ(RfSelection(d, "IDC_RHSBC"), 2);
        EXPECT_FALSE(RfEnabled(d, "IDC_LHSPMLPAR"));
        EXPECT_FALSE(RfEnabled(d, "IDC_RHSPMLPAR"));
        // Leaving it on either side leaves it on both.
        RfSelect(d, "IDC_RHSBC", 0);
        EXPECT_EQ(RfSelection(d, "IDC_LHSBC"), 0);
        EXPECT_TRUE(RfEnabled(d, "IDC_LHSPMLPAR"));
        EXPECT_TRUE(RfEnabled(d, "IDC_RHSPMLPAR"));
        // Impedance enables its own field only; transparent has no PML.
        RfSelect(d, "IDC_TOPBC", 3);
        EXPECT_TRUE(RfEnabled(d, "IDC_TOPIMPEDANCE"));
        EXPECT_FALSE(RfEnabled(d, "IDC_BOTIMPEDANCE"));
        EXPECT_FALSE(RfEnabled(d, "IDC_LHSIMPEDANCE"));
        RfSelect(d, "IDC_BOTBC", 4);
        EXPECT_FALSE(RfEnabled(d, "IDC_BOTPMLPAR"));
        EXPECT_TRUE(RfEnabled(d, "IDC_TOPPMLPAR"));
        EXPECT_EQ(RfSelection(d, "IDC_TOPBC"), 3);
        // Slice edits and a nested slab edit, all thrown away by Cancel.
        RfSelect(d, "IDC_DATALIST", 1);
        EXPECT_EQ(RfText(d, "IDC_WIDTH"), "0.5");
        RfType(d, "IDC_WIDTH", "0.8");
        RfPress(d, "IDC_NEW");
        EXPECT_GT(RfDialogShot(d, "rwgeditdlg.png"), 4) << "the slice editor draws nothing";
        RfPress(d, "IDCANCEL");
    });
    PostMenu(frame, 30);
    EXPECT_TRUE(answered) << "the editor did not open";
    EXPECT_TRUE(RfGuideSum(guide) == before) << "Cancel changed the guide";
    EXPECT_EQ(guide.nSlices(), 3);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(gRfUnanswered, 0);
}

TEST_F(GuideFrames, SliceEditorOkCopiesBackAndRedraws)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    RWGuide& guide = *frame->getGuide();
    std::vector<std::string> afterPaste;
    gRfAnswers.push_back([&](wxDialog* d) {
        RfSelect(d, "IDC_DATALIST", 1);
        RfType(d, "IDC_WIDTH", "0.7");
        RfSelect(d, "IDC_LHSBC", 2);
        RfType(d, "IDC_TSUB", "25");
        // Slice 1 copied and pasted before itself: the slice that was first
        // now shares the slab of the new first slice, and every line says so
        // (the first by its own number).
        RfSelect(d, "IDC_DATALIST", 0);
        RfPress(d, "IDC_COPY");
        RfPress(d, "IDC_PASTE");
        afterPaste = RfLines(d);
        RfPress(d, "IDOK");
    });
    PostMenu(frame, 30);
    EXPECT_EQ(afterPaste, (std::vector<std::string>{"2         1.13      local:1", "2         1.13      local:1",
                                                    "0.7       0         local:1", "2         1.13      local:1",
                                                    ""}));
    ASSERT_EQ(guide.nSlices(), 4);
    EXPECT_EQ(double(guide.slice(3).width), 0.7);
    // Only the left side was chosen in the dialog; the right side is periodic through the
    // coupling. The top wall was not touched and keeps its type.
    EXPECT_EQ(int(guide.lhsbc.type), WGBC_PERIODIC);
    EXPECT_EQ(int(guide.rhsbc.type), WGBC_PERIODIC);
    EXPECT_EQ(int(guide.topbc.type), WGBC_MAGWALL);
    EXPECT_EQ(double(guide.temp), 25.0);
    // The canvas follows the guide's change by events, so they are delivered before its objects
    // are counted.
    winenv::Pump();
    EXPECT_EQ(frame->getSliceCanvas()->getLayer(2).getNumObjects(), 4) << "the guide's change redraws the frame";
    EXPECT_NE(guide.getCachedBlock(), nullptr) << "the text before the edit is kept";

    // An emptied temperature is the default marker again.
    gRfAnswers.push_back([&](wxDialog* d) {
        EXPECT_EQ(RfText(d, "IDC_TSUB"), "25");
        RfType(d, "IDC_TSUB", "");
        RfPress(d, "IDOK");
    });
    PostMenu(frame, 30);
    EXPECT_EQ(double(guide.temp), -1000.0);
    EXPECT_EQ(gRfUnanswered, 0);
}

// What was typed for the slice shown is kept when New inserts before it
// and when it is copied or cut: the slice editor as the menu opens it.
TEST_F(GuideFrames, SliceEditorKeepsTheTypedSliceOnNewCopyAndCut)
{
    struct Case {
        const char* name;
        const char* button;
        std::vector<double> widths;  // after OK
    };
    // The guide starts with widths 2, 0.5, 2 and the middle one is retyped as 0.8. New puts a
    // slice of width 1 before it: 2, 1, 0.8, 2. Copy and paste at the end give 2, 0.8, 2, 0.8, and
    // cut and paste give 2, 2, 0.8.
    const Case cases[] = {
        {"new", "IDC_NEW", {2, 1, 0.8, 2}},
        {"copy", "IDC_COPY", {2, 0.8, 2, 0.8}},
        {"cut", "IDC_CUT", {2, 2, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open("si_rib.prj");
        RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
        ASSERT_NE(frame, nullptr);
        RWGuide& guide = *frame->getGuide();
        bool answered = false;
        gRfAnswers.push_back([&](wxDialog* d) {
            answered = true;
            RfSelect(d, "IDC_DATALIST", 1);
            RfType(d, "IDC_WIDTH", "0.8");
            RfPress(d, c.button);
            if (std::string(c.button) != "IDC_NEW") {
                // The last position is the empty line: after a copy there are four lines and it is
                // 3, after a cut three lines and it is 2. Pasting there appends.
                RfSelect(d, "IDC_DATALIST", int(RfLines(d).size()) - 1);  // the empty line
                RfPress(d, "IDC_PASTE");
            }
            RfPress(d, "IDOK");
        });
        PostMenu(frame, 30);
        EXPECT_TRUE(answered) << "the editor did not open";
        std::vector<double> widths;
        for (int i = 1; i <= guide.nSlices(); ++i) widths.push_back(double(guide.slice(i).width));
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(gRfUnanswered, 0);
        // The next case opens the project afresh.
        TearDown();
        SetUp();
    }
}

// Two dialogs, one inside the other: the slab editor's OK changes the slice editor's copy of the
// slab, and the slice editor's Cancel then throws that copy away. The guide keeps its 3 layers
// while the copy had 4.
TEST_F(GuideFrames, SlabEditorInsideTheSliceEditor)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    RWGuide& guide = *frame->getGuide();
    const CheckSum before = RfGuideSum(guide);
    RfChangeCounter heard;
    int nestedLayers = 0;
    std::vector<std::string> lines;
    int initial = -99;
    gRfAnswers.push_back([&](wxDialog* d) {
        auto* dlg = dynamic_cast<RWGEditDlg*>(d);
        ASSERT_NE(dlg, nullptr);
        // Taken from the guide the dialog edits and not from the one in the project, so that the
        // nested change can be counted before Cancel.
        wgSlabWG* slab = dlg->getEditGuide().slice(1).slab.get();
        heard.ListenTo(slab->getEventNode(), ZREVT_PROPCHANGED, 0);
        // Queued before the double click below, which opens the slab editor and returns only once
        // that dialog is closed.
        gRfAnswers.push_back([&](wxDialog* s) {
            lines = RfLines(s);
            initial = RfSelection(s, "IDC_DATALIST");
            // The top line is the top layer; New there adds above it.
            RfSelect(s, "IDC_DATALIST", 0);
            RfPress(s, "IDC_NEW");
            RfType(s, "IDC_WIDTH", "0.5");
            EXPECT_GT(RfDialogShot(s, "swgeditdlg.png"), 4) << "the slab editor draws nothing";
            RfPress(s, "IDOK");
        });
        RfDoubleClick(d, "IDC_DATALIST", 0);
        nestedLayers = slab->nLayers();
        RfPress(d, "IDCANCEL");
    });
    PostMenu(frame, 30);
    EXPECT_EQ(lines, (std::vector<std::string>{"1         oxide(0)            0", "0.22      si_1550(0)          1",
                                               "2         oxide(0)            0", ""}));
    // The list runs from the top layer down, so position 2 of three layers is the bottom one.
    EXPECT_EQ(initial, 2) << "the nested editor opens on the bottom layer";
    EXPECT_EQ(nestedLayers, 4);
    EXPECT_EQ(heard.count, 1) << "the nested OK announces the slab's change";
    EXPECT_TRUE(RfGuideSum(guide) == before) << "the slice editor's Cancel keeps the guide";
    EXPECT_EQ(guide.slice(1).slab->nLayers(), 3);
    EXPECT_EQ(gRfUnanswered, 0);
}

// The slab editor opened from the slab's own frame, first cancelled after a deletion and then
// confirmed. Unlike the commands of keys and menus, it changes the slab without a line in the log.
TEST_F(GuideFrames, SlabEditorOfTheSlabFrame)
{
    Open("soi_slab.prj");
    SlabWGFrame* frame = OpenFrame<SlabWGFrame>("app.subnodes[1].subnodes[1]");
    ASSERT_NE(frame, nullptr);
    wgSlabWG& slab = *frame->getSlab();
    const CheckSum before = slab.GetCheckSum(1);
    unsigned selected = 99;
    bool editingShown = true;
    std::vector<std::string> lines;
    int typeOfCore = -1, typeOfCover = -1;
    gRfAnswers.push_back([&](wxDialog* d) {
        lines = RfLines(d);
        auto* dlg = dynamic_cast<SWGEditDlg*>(d);
        ASSERT_NE(dlg, nullptr);
        selected = dlg->GetListSelection();
        editingShown = dlg->getLayerPanel()->IsShown() || dlg->getRegionPanel()->IsShown();
        RfSelect(d, "IDC_DATALIST", 1);
        // The core names a material, so the region panel changes to type 2; the cover has a plain
        // index of 1 and gives type 0.
        typeOfCore = dlg->getRegionPanel()->getIndexType();
        EXPECT_EQ(RfText(d, "IDC_FLAGS"), "silicon core");
        RfSelect(d, "IDC_DATALIST", 0);
        typeOfCover = dlg->getRegionPanel()->getIndexType();
        RfPress(d, "IDC_DELETE");
        RfPress(d, "IDCANCEL");
    });
    PostMenu(frame, 31);
    EXPECT_EQ(lines, (std::vector<std::string>{"1         1         0         0", "0.22      si_1550(0)          1",
                                               "2         oxide(0)            0", ""}));
    // None of the three layers may be selected on opening. The selection is unsigned, so "none"
    // may come as 0 or as a number above the layer count.
    EXPECT_TRUE(selected == 0 || selected > 3) << "no layer preselected: " << selected;
    EXPECT_FALSE(editingShown);
    EXPECT_EQ(typeOfCore, 2);
    EXPECT_EQ(typeOfCover, 0);
    EXPECT_TRUE(slab.GetCheckSum(1) == before);
    EXPECT_EQ(slab.nLayers(), 3);

    // OK applies: the cover deleted, the canvas follows.
    gRfAnswers.push_back([&](wxDialog* d) {
        RfSelect(d, "IDC_DATALIST", 0);
        RfPress(d, "IDC_DELETE");
        RfPress(d, "IDOK");
    });
    PostMenu(frame, 31);
    ASSERT_EQ(slab.nLayers(), 2);
    EXPECT_EQ(std::string(slab.layer(2).getMaterialName().Chars()), "si_1550");
    winenv::Pump();
    EXPECT_EQ(frame->getSlabCanvas()->getLayer(2).getNumObjects(), 2);
    EXPECT_TRUE(TakeLog().empty()) << "the editor changes the slab directly";
    EXPECT_EQ(gRfUnanswered, 0);
}

// Here the editor works on the guide's own slab and not on a copy held by the slice editor. Since
// the three slices share it, a layer deleted through slice 2 is gone from slice 1 as well.
TEST_F(GuideFrames, EditSWGOfTheSliceMenuEditsTheSlabUnderTheClick)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    RWGuide& guide = *frame->getGuide();
    RwgCanvas* slices = frame->getSliceCanvas();
    wgSlabWG* slab = guide.slice(2).slab.get();
    RfChangeCounter heard;
    heard.ListenTo(slab->getEventNode(), ZREVT_PROPCHANGED, 0);
    // Cancelled: nothing changes, the slab still announces itself.
    unsigned preselected = 99;
    gRfAnswers.push_back([&](wxDialog* d) {
        preselected = dynamic_cast<SWGEditDlg*>(d)->GetListSelection();
        RfPress(d, "IDCANCEL");
    });
    // 2.1 lies in slice 2, which runs from 2 to 2.5.
    slices->setClickX(2.1f);
    slices->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WGID_EDITSWGDLG));
    winenv::Pump();
    EXPECT_TRUE(gRfAnswers.empty()) << "the slab editor did not open";
    EXPECT_TRUE(preselected == 0 || preselected > 3) << preselected;
    // One announcement comes even after Cancel, with the layers unchanged; OK then brings the
    // count to 2.
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(slab->nLayers(), 3);
    // OK: the cover goes, the frame redraws from the guide.
    gRfAnswers.push_back([](wxDialog* d) {
        RfSelect(d, "IDC_DATALIST", 0);
        RfPress(d, "IDC_DELETE");
        RfPress(d, "IDOK");
    });
    slices->setClickX(2.1f);
    slices->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WGID_EDITSWGDLG));
    winenv::Pump();
    EXPECT_EQ(heard.count, 2);
    EXPECT_EQ(slab->nLayers(), 2);
    EXPECT_EQ(guide.slice(1).slab->nLayers(), 2) << "the three slices share the slab";
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(gRfUnanswered, 0);
}

TEST_F(GuideFrames, SolverOptionsChangeTheListAndAnnounceTheNode)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    zrProjectNode* node = manager->getNodes()[1]->getNodes()[1];
    RfChangeCounter heard;
    // Listens to the project node and not to the options themselves, since it is the node whose
    // change has to be announced.
    heard.ListenTo(node->getEventNode(), ZREVT_PROPCHANGED, 0);
    gRfAnswers.push_back([](wxDialog* d) {
        RfType(d, "IDC_MAXNMODES", "7");
        RfPress(d, "IDOK");
    });
    PostMenu(frame, 24);
    EXPECT_TRUE(gRfAnswers.empty()) << "the options dialog did not open";
    const std::vector<std::string> log = TakeLog();
    bool svp = false, mlp = false;
    // The dialog's OK is written as commands for both parts of the list, svp and mlp, so at least
    // one line of each must be in the log; the new value 7 may stand in any line.
    for (const std::string& l : log) {
        svp = svp || l.find(std::string(kRib) + ".evlist.svp.") == 0;
        mlp = mlp || l.find(std::string(kRib) + ".evlist.mlp.") != std::string::npos;
    }
    EXPECT_TRUE(svp && mlp) << (log.empty() ? std::string("no command") : log[0]);
    bool seven = false;
    for (const std::string& l : log) seven = seven || l.find(".maxnmodes=7") != std::string::npos;
    EXPECT_TRUE(seven);
    EXPECT_GE(heard.count, 1) << "the node's change was not announced";
    EXPECT_EQ(gRfUnanswered, 0);
}

// ---------------------------------------------------------------- index preview

std::vector<std::string> gRfErrors;
// A null text is stored as an empty string, as std::string must not be built from a null pointer.
void RfRecordError(const char* text) { gRfErrors.push_back(text ? text : ""); }

// Answers the plot dialog: the component's position and the grid.
std::function<void(wxDialog*)> RfPlotAnswer(int component, const char* nx, const char* ny, bool ok = true)
{
    // Captures by value, because the function is called long after this one has returned. The grid
    // texts are only pointers, so callers pass literals or other strings that live until the
    // dialog closes.
    return [=](wxDialog* d) {
        RfSelect(d, "IDC_TENSORCPT", component);
        RfType(d, "IDC_NXSEG", nx);
        RfType(d, "IDC_NYSEG", ny);
        RfPress(d, ok ? "IDOK" : "IDCANCEL");
    };
}

// The sample nearest to (x, y) of the view's grid.
double RfSampleAt(wgRIXView* v, double x, double y)
{
    const auto& values = v->getValues();
    if (values.empty()) return std::nan("");
    // A grid of 200 steps has 201 samples, from one edge to the other, so the number of steps is
    // one less than the size.
    const int nx = int(values.size()) - 1, ny = int(values[0].size()) - 1;
    // Rounds to the nearest sample. On the rib with 200 steps each way, x = 2.25 of 4.5 gives 100,
    // and y = 2.11 of 3.22 gives 131.06 and so 131.
    const int i = int(std::lround((x - v->getXMin()) / (v->getXMax() - v->getXMin()) * nx));
    const int j = int(std::lround((y - v->getYMin()) / (v->getYMax() - v->getYMin()) * ny));
    // A point outside the view gives NaN, as an empty view does above; no tolerance accepts it, so
    // the comparison fails and nothing is read out of range.
    if (i < 0 || i > nx || j < 0 || j > ny) return std::nan("");
    return values[size_t(i)][size_t(j)];
}

// Adds a recorder for displayed errors to the guide fixture. The hook is global, so the former one
// is kept and put back for the tests that follow.
class RixPreview : public GuideFrames {
protected:
    void SetUp() override
    {
        GuideFrames::SetUp();
        savedHook = _errorDisplayHook;
        _errorDisplayHook = RfRecordError;
        gRfErrors.clear();
    }
    void TearDown() override
    {
        _errorDisplayHook = savedHook;
        GuideFrames::TearDown();
    }
    zrErrorDisplayHook savedHook = nullptr;
};

// Checks the preview's samples against values worked out from the materials, then changes a layer
// and asks for the loss in the same view.
TEST_F(RixPreview, IndexAndLossOfTheRibAtTheWavelength)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(22));
    gRfAnswers.push_back(RfPlotAnswer(0, "200", "200"));
    PostMenu(frame, 22);
    wgRIXView* view = frame->getRIXView();
    ASSERT_NE(view, nullptr) << "no preview";
    EXPECT_EQ(view->GetTitle(), "RIX/Loss profile");
    EXPECT_EQ(std::string(view->getValueTitle()), "ref. index");
    ASSERT_EQ(view->getValues().size(), 201u);
    ASSERT_EQ(view->getValues()[0].size(), 201u);
    // The whole guide, shrunk by a ten-millionth of each extent.
    EXPECT_NEAR(view->getXMin(), 4.5e-7, 1e-15);
    EXPECT_NEAR(view->getXMax(), 4.5 - 4.5e-7, 1e-12);
    EXPECT_NEAR(view->getYMax(), 3.22 - 3.22e-7, 1e-12);
    // si_1550 at its reference wavelength is its first coefficient; the
    // oxide is its one-term Sellmeier form.
    const double l2 = 1.55 * 1.55;
    const double oxide = std::sqrt(1 + 1.0996 * l2 / (l2 - 0.0092));
    // The slab has oxide from 0 to 2, the core from 2 to 2.22 and the cover up to 3.22. 2.11 is
    // the middle of the core, 1.0 and 3.0 lie well inside the other two, and x = 2.25 is the
    // middle of the rib.
    EXPECT_NEAR(RfSampleAt(view, 2.25, 2.11), 3.4757, 1e-12) << "core centre";
    EXPECT_NEAR(RfSampleAt(view, 2.25, 1.0), oxide, 1e-12) << "buried oxide";
    EXPECT_NEAR(RfSampleAt(view, 2.25, 3.0), oxide, 1e-12) << "cover";
    // The chart holds the same samples.
    ASSERT_NE(view->getChart()->data, nullptr);
    EXPECT_NEAR(view->getChart()->data[100][131], view->getValues()[100][131], 1e-6);

    // A layer of explicit loss 10 /cm: ALPHAyy reads it back.
    wgLayer& cover = frame->getGuide()->slice(2).slab->layer(3);
    // The material name is emptied first, because a named material would decide index and loss
    // instead of the numbers set here. Layer 3 is the top layer of the slab shared by all slices.
    cover.setMaterialName(ZRString(""));
    cover.nr = 1.5;
    cover.alphaCM = 10.0;
    gRfAnswers.push_back(RfPlotAnswer(4, "200", "200"));
    PostMenu(frame, 22);
    ASSERT_EQ(frame->getRIXView(), view) << "one view per frame";
    EXPECT_EQ(std::string(view->getValueTitle()), "loss (1/cm)");
    EXPECT_NEAR(RfSampleAt(view, 2.25, 3.0), 10.0, 1e-8);
    EXPECT_NEAR(RfSampleAt(view, 2.25, 2.11), 0.0, 1e-12);
    // The message after << is evaluated only if the check fails, that is, when there is a first
    // error to show.
    EXPECT_TRUE(gRfErrors.empty()) << gRfErrors[0];

    // The chart is drawn: more than the background.
    zvCanvas* canvas = view->getCanvas();
    const wxSize size = canvas->GetClientSize();
    ASSERT_GT(size.x, 0);
    wxBitmap bmp(size.x, size.y, 24);
    {
        // Painted straight into a bitmap, so the result does not depend on the window being
        // visible. The DC ends with its block, before the bitmap is converted.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        canvas->DoPaint(&dc, RectT<int>(0, 0, size.x, size.y), false);
    }
    const wxImage img = bmp.ConvertToImage();
    std::set<long> colours;
    // Stops at 100 colours, since only more than 5 are asked for.
    for (long i = 0; i < long(size.x) * size.y && colours.size() < 100; ++i)
        colours.insert((long(img.GetData()[3 * i]) << 16) | (long(img.GetData()[3 * i + 1]) << 8) |
                       img.GetData()[3 * i + 2]);
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    img.SaveFile(wxString::FromUTF8((fs::path(ZR_BINARY_DIR) / "screenshots" / "rixview.png").c_str()),
                 wxBITMAP_TYPE_PNG);
    EXPECT_GT(colours.size(), 5u) << "the preview draws nothing";
    EXPECT_EQ(gRfUnanswered, 0);
}

TEST_F(RixPreview, SecondRequestMovesTheViewBesideTheFrame)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    gRfAnswers.push_back(RfPlotAnswer(0, "20", "20"));
    PostMenu(frame, 22);
    wgRIXView* view = frame->getRIXView();
    ASSERT_NE(view, nullptr);
    // A known place and size: the view is expected directly to the right, near (300 + 450, 200),
    // as a square with the frame's height for its side. The checks use the frame's real position
    // and size, as the window manager may have changed them.
    frame->SetSize(300, 200, 450, 280);
    winenv::Pump();
    gRfAnswers.push_back(RfPlotAnswer(2, "20", "20"));
    PostMenu(frame, 22);
    ASSERT_EQ(frame->getRIXView(), view);
    const wxPoint p = frame->GetPosition();
    const wxSize s = frame->GetSize();
    EXPECT_EQ(view->GetPosition(), wxPoint(p.x + s.x, p.y));
    EXPECT_EQ(view->GetSize(), wxSize(s.y, s.y));
    // Hiding the frame hides the view; showing shows it.
    frame->Show(false);
    EXPECT_FALSE(view->IsShown());
    frame->Show(true);
    EXPECT_TRUE(view->IsShown());
    // Cancel changes nothing.
    gRfAnswers.push_back(RfPlotAnswer(4, "30", "30", false));
    PostMenu(frame, 22);
    EXPECT_EQ(frame->rixNx, 20);
    EXPECT_EQ(frame->rixComponent, 2);
    // Closing the view tells the frame.
    view->Destroy();
    winenv::Pump();
    EXPECT_EQ(frame->getRIXView(), nullptr);
}

// An open preview follows its guide: the shape guide's wire taken away by
// command leaves the window's silica at the centre, as the slice guide's
// preview follows its slices.
TEST_F(RixPreview, AShapeGuideChangedRedrawsItsOpenPreview)
{
    Open("si_wire_mwg.prj");
    MWGuideFrame* frame = OpenFrame<MWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    gRfAnswers.push_back(RfPlotAnswer(0, "40", "40"));
    PostMenu(frame, 22);
    wgRIXView* view = frame->getRIXView();
    ASSERT_NE(view, nullptr);
    EXPECT_NEAR(RfSampleAt(view, 1.0, 1.0), 3.476, 1e-12) << "the wire";
    // Changes the guide without asking for the preview again, so the new values can come only from
    // the view following its guide. The centre falls from the wire's 3.476 to 1.444, and the point
    // at x = 0.2 outside the wire shows the same 1.444.
    RfRun(std::string(kRib) + ".deleteshape(1)");
    winenv::Pump();
    ASSERT_EQ(frame->getRIXView(), view);
    EXPECT_NEAR(RfSampleAt(view, 1.0, 1.0), 1.444, 1e-12) << "the preview still shows the wire taken away";
    EXPECT_NEAR(RfSampleAt(view, 0.2, 1.0), 1.444, 1e-12);
    EXPECT_TRUE(gRfErrors.empty()) << gRfErrors[0];
    EXPECT_EQ(gRfUnanswered, 0);
}

TEST_F(RixPreview, InvalidWavelengthAndOversizedGrids)
{
    Open("si_rib.prj");
    RWGuideFrame* frame = OpenFrame<RWGuideFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    // Grids above 2000 steps either way are refused at OK with one box, the
    // dialog still open; cancelled then, they change nothing.
    for (const char* nx : {"2001", "0"}) {
        gRfErrors.clear();
        gRfBoxes.clear();
        bool stayedOpen = false;
        gRfAnswers.push_back([&, nx](wxDialog* d) {
            // The answer is called directly because more has to happen in the same dialog: OK is
            // refused, so the dialog is still open and must be cancelled, or its modal loop would
            // not end.
            RfPlotAnswer(0, nx, "200")(d);
            stayedOpen = d->IsShown();
            RfPress(d, "IDCANCEL");
        });
        PostMenu(frame, 22);
        EXPECT_TRUE(stayedOpen) << nx;
        EXPECT_EQ(frame->getRIXView(), nullptr) << nx;
        EXPECT_EQ(frame->rixNx, 200) << nx;
        ASSERT_EQ(gRfBoxes.size(), 1u) << nx;
        // The field by its label, never by its control's id.
        EXPECT_EQ(gRfBoxes[0].find(std::string("x steps = ") + nx + " is outside its allowed range: 1 to 2000"), 0u)
            << gRfBoxes[0];
        EXPECT_TRUE(gRfErrors.empty()) << gRfErrors[0];
    }
    gRfErrors.clear();
    // The largest and the smallest allowed number of steps; this grid is accepted, and only the
    // wavelength stops the preview.
    gRfAnswers.push_back(RfPlotAnswer(0, "2000", "1"));
    // The command language refuses a wavelength 0; a guide built in code
    // may still have one.
    auto* list = dynamic_cast<wgEVlistImpl*>(frame->getGuide()->getEVlist());
    ASSERT_NE(list, nullptr);
    // Written straight into the solver settings of the guide, since a command could not set it.
    list->svp.lambda = 0.0;
    PostMenu(frame, 22);
    wgRIXView* view = frame->getRIXView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->getMessagePanel()->IsShown());
    EXPECT_FALSE(view->getCanvas()->IsShown());
    EXPECT_EQ(view->getMessage()->GetLabel(), "ERROR: invalid wavelength");
    const wxSize client = view->GetClientSize();
    const wxSize text = view->getMessage()->GetSize();
    // Centred across the window: a text 100 pixels wide in a client area of 400 starts at 150.
    // When the text is wider than the window it starts at 0 and not to the left of it.
    EXPECT_EQ(view->getMessage()->GetPosition(), wxPoint(std::max(0, client.x / 2 - text.x / 2), client.y / 2));
    EXPECT_TRUE(view->getValues().empty());
    EXPECT_TRUE(gRfErrors.empty()) << gRfErrors[0];

    // The preview stays available while a calculation runs.
    RunSignal calculation;
    gRfAnswers.push_back(RfPlotAnswer(0, "10", "10"));
    PostMenu(frame, 22);
    EXPECT_TRUE(gRfAnswers.empty()) << "the plot dialog did not open while running";
    EXPECT_EQ(frame->rixNx, 10);
}

// ---------------------------------------------------------------- print and export

std::string gRfExportPath;
// Replaces the file dialog of the export: it hands over gRfExportPath and reports that the user
// confirmed. The path must be set before the export is started, and the former dialog is put back
// at the end of each test that installs this.
bool RfAnswerSavePath(wxWindow*, const wxString&, const wxString&, wxString& path)
{
    path = wxString::FromUTF8(gRfExportPath.c_str());
    return true;
}

// The counterpart of RfPostRadio for use inside a modal dialog: the event is processed before this
// returns, so the fields it enables can be filled in next.
void RfChooseRadio(wxWindow* w, const char* name, int k)
{
    auto* r = RfCtl<wxRadioBox>(w, name);
    ASSERT_NE(r, nullptr) << name;
    r->SetSelection(k);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetInt(k);
    e.SetEventObject(r);
    r->GetEventHandler()->ProcessEvent(e);
}

// Both frames export their drawing through their own "export" command.
TEST_F(GuideFrames, ExportRunsTheFramesOwnCommand)
{
    const zrSaveFileDialogFn saved = zrSetExportFileDialog(RfAnswerSavePath);
    struct Case {
        const char* project;
        const char* file;
    } cases[] = {{"si_rib.prj", "rib_export.bmp"}, {"soi_slab.prj", "slab_export.bmp"}};
    for (const Case& c : cases) {
        Open(c.project);
        wgObjectFrame* frame = OpenFrame<wgObjectFrame>("app.subnodes[1].subnodes[1]");
        ASSERT_NE(frame, nullptr) << c.project;
        fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
        gRfExportPath = (fs::path(ZR_BINARY_DIR) / "screenshots" / c.file).string();
        // A file from an earlier run is deleted, so that finding it afterwards proves this export
        // wrote it.
        fs::remove(gRfExportPath);
        gRfAnswers.push_back([](wxDialog* d) {
            RfChooseRadio(d, "IDC_EXPFORMAT", ZR_EXPORT_BMP);
            RfChooseRadio(d, "IDC_EXPDESTINATION", 1);
            RfPress(d, "IDOK");
        });
        PostMenu(frame, 115);
        const std::vector<std::string> log = TakeLog();
        ASSERT_FALSE(log.empty()) << c.project;
        // Compares the last logged command piece by piece: the path and the 0 after it here, the
        // closing ",1)" below; the arguments between them are left open.
        const std::string tail = "export(\"" + gRfExportPath + "\",0,";
        EXPECT_NE(log.back().find(tail), std::string::npos) << log.back();
        EXPECT_EQ(log.back().substr(log.back().size() - 3), ",1)") << log.back();
        EXPECT_TRUE(fs::exists(gRfExportPath)) << c.file;
        EXPECT_GT(fs::exists(gRfExportPath) ? fs::file_size(gRfExportPath) : 0u, 200u) << c.file;
        // While a calculation runs the dialog does not open.
        {
            // Lives in its own block so that the calculation counts as ended before the next
            // project is opened.
            RunSignal calculation;
            PostMenu(frame, 115);
            PostMenu(frame, 113);
        }
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_EQ(gRfUnanswered, 0);
        // The next project replaces this one.
        TearDown();
        SetUp();
    }
    zrSetExportFileDialog(saved);
}


// A print with no printer to print on says so in one message, and what the
// user does next (an export, a command) does not meet the failure again.
wxDC* RfNoPrinter() { return nullptr; }

TEST_F(GuideFrames, APrintWithoutAPrinterSaysSoOnceAndLeavesNoErrorPending)
{
    const zrSaveFileDialogFn savedDialog = zrSetExportFileDialog(RfAnswerSavePath);
    // The factory returns no device context, which is what printing meets when there is no
    // printer.
    const zrPrinterDCFactory savedPrinter = zrSetPrinterDCFactory(RfNoPrinter);
    Open("si_rib.prj");
    wgObjectFrame* frame = OpenFrame<wgObjectFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    gRfBoxes.clear();
    gRfAnswers.push_back([](wxDialog* d) { RfPress(d, "IDOK"); });
    PostMenu(frame, WGID_PRINT);
    EXPECT_EQ(gRfUnanswered, 0);
    ASSERT_EQ(gRfBoxes.size(), 1u);
    EXPECT_NE(gRfBoxes[0].find("There was a problem setting up the printer"), std::string::npos) << gRfBoxes[0];
    // The failure has been reported in a box, so the global error must be cleared; an error still
    // pending would stop the export and the command that follow.
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    // the next export writes its file
    fs::create_directories(fs::path(ZR_BINARY_DIR) / "screenshots");
    gRfExportPath = (fs::path(ZR_BINARY_DIR) / "screenshots" / "rib_after_print.bmp").string();
    fs::remove(gRfExportPath);
    gRfAnswers.push_back([](wxDialog* d) {
        RfChooseRadio(d, "IDC_EXPFORMAT", ZR_EXPORT_BMP);
        RfChooseRadio(d, "IDC_EXPDESTINATION", 1);
        RfPress(d, "IDOK");
    });
    PostMenu(frame, WGID_EXPORT);
    EXPECT_TRUE(fs::exists(gRfExportPath));
    // and the next command runs
    RfRun(std::string(kRib) + ".findorcreateview()");
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    // Still the one box from the print: neither the export nor the command added another.
    EXPECT_EQ(gRfBoxes.size(), 1u);
    zrSetPrinterDCFactory(savedPrinter);
    zrSetExportFileDialog(savedDialog);
}

// ---------------------------------------------------------------- SVG export

// The rib's cross-section exported as an SVG drawing renders (by an
// independent renderer) as its bitmap export does, with no toolkit
// assertion on the way.
TEST_F(GuideFrames, AnSvgOfTheRibsCrossSectionRendersAsItsBitmap)
{
    // Asked before anything is opened, so the test is skipped cleanly where the renderer is not
    // installed.
    if (!drawcmp::HaveRenderer()) GTEST_SKIP() << "rsvg-convert is missing";
    Open("si_rib.prj");
    wgObjectFrame* frame = OpenFrame<wgObjectFrame>(kRib);
    ASSERT_NE(frame, nullptr);
    const fs::path dir = fs::path(ZR_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    const std::string svg = (dir / "rib_export.svg").string(), bmp = (dir / "rib_export_800.bmp").string(),
                      png = (dir / "rib_export_svg.png").string();
    // Old results are removed, so the comparison cannot pass on pictures from an earlier run.
    for (const std::string& f : {svg, bmp, png}) fs::remove(f);
    const zrSaveFileDialogFn saved = zrSetExportFileDialog(RfAnswerSavePath);
    // Held by pointer so that recording can end at a chosen point: it covers both exports and is
    // over before the pictures are rendered and loaded.
    auto asserts = std::make_unique<drawcmp::AssertRecorder>();
    // Image > Export as the user does it: SVG, then an 800 x 600 bitmap
    gRfExportPath = svg;
    gRfAnswers.push_back([](wxDialog* d) {
        RfChooseRadio(d, "IDC_EXPFORMAT", ZR_EXPORT_SVG);
        RfPress(d, "IDOK");
    });
    PostMenu(frame, WGID_EXPORT);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    gRfExportPath = bmp;
    gRfAnswers.push_back([](wxDialog* d) {
        RfChooseRadio(d, "IDC_EXPFORMAT", ZR_EXPORT_BMP);
        RfChooseRadio(d, "IDC_EXPDESTINATION", 1);
        RfChooseRadio(d, "IDC_EXPCOLOURMODE", 1);
        // The bitmap gets the size the SVG is rendered at below, because the two pictures can be
        // compared pixel by pixel only at equal size.
        RfType(d, "IDC_EXPXPIXELS", "800");
        RfType(d, "IDC_EXPYPIXELS", "600");
        RfPress(d, "IDOK");
    });
    PostMenu(frame, WGID_EXPORT);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(gRfUnanswered, 0);
    zrSetExportFileDialog(saved);
    for (const std::string& a : asserts->seen()) ADD_FAILURE() << "assertion: " << a;
    asserts.reset();
    const wxImage fromSvg = drawcmp::RenderSvg(svg, png, 800, 600);
    ASSERT_TRUE(fromSvg.IsOk()) << "rsvg-convert could not render " << svg;
    wxImage fromBitmap;
    ASSERT_TRUE(fromBitmap.LoadFile(wxString::FromUTF8(bmp), wxBITMAP_TYPE_BMP));
    ASSERT_EQ(fromSvg.GetSize(), fromBitmap.GetSize());
    // Compared in both directions: one alone would accept a picture that holds everything in the
    // other and something more besides.
    EXPECT_GT(drawcmp::Covered(fromBitmap, fromSvg, 2), 0.97);
    EXPECT_GT(drawcmp::Covered(fromSvg, fromBitmap, 2), 0.97);
}
}  // namespace
