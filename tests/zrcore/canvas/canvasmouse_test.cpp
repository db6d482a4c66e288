// Layers and objects of the canvas window, the selection and its deletion,
// searching by position, and the tools driven by posted mouse events: the
// ordered selection of a row, the scroll hand and the zoom tool.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "canvas_env.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicanvaseditors.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uilayer.h"

namespace {

// Shared by all tests here, so a test clears it just before the action whose entries it compares.
std::vector<std::string> cmLog;
// Also counts items destroyed by earlier tests; it is reset before a test relies on it.
int cmDestroyed = 0;

// A rectangle that logs removal requests and may have a parent.
class CmItem : public UICRectangle {
public:
    CmItem(const std::string& n, const RectT<double>& r, CmItem* p = nullptr)
        : UICRectangle(nullptr, r), name(n), parent(p)
    {
    }
    ~CmItem() override { ++cmDestroyed; }
    UICObject* getParentUi() override { return parent; }
    void OnRemove(uiCanvas&) override { cmLog.push_back("remove " + name); }
    void RemoveSelectedParts() override { cmLog.push_back("parts " + name); }
    // A wholly selected item counts as partly selected too, which matters for the two selection
    // counts.
    bool IsPartSelected() override { return selected || partSelected; }
    std::string name;
    CmItem* parent;
    bool partSelected = false;
};

// An editor that consumes left presses and counts them.
class CmCountingEditor : public UICObjectEditor {
public:
    // The flag lives in the test, so destruction can still be seen once the editor is gone.
    explicit CmCountingEditor(int* destroyedFlag = nullptr) : destroyed(destroyedFlag) {}
    ~CmCountingEditor() override
    {
        if (destroyed) *destroyed = 1;
    }
    bool OnLeftDown(wxMouseEvent&, PointT<double>&) override
    {
        ++presses;
        return true;
    }
    int presses = 0;
    int* destroyed;
};

// A canvas of 400 x 300 showing (0, 100, 100, 0) without border, so that
// device and user positions are easy to relate.
uiCanvas* CmCanvas()
{
    auto* c = new uiCanvas(canvastest::Parent(), wxPoint(0, 0), wxSize(400, 300), 0, false);
    c->setBorderWidth(0);
    c->ReserveRulerSpace(true, true);
    // User y grows upwards: the rectangle runs from the top left (0, 100) to the bottom right
    // (100, 0), while device y grows downwards.
    c->setUsrRect(RectT<double>(0, 100, 100, 0));
    return c;
}

// ProcessEvent runs the handlers before it returns, so results can be checked on the next line. A
// press sets the left button by itself; a motion needs left = true to count as a drag.
void CmPost(uiCanvas* c, wxEventType type, const wxPoint& p, bool shift = false, bool left = false)
{
    wxMouseEvent e(type);
    e.m_x = p.x;
    e.m_y = p.y;
    e.m_shiftDown = shift;
    e.m_leftDown = left || type == wxEVT_LEFT_DOWN;
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

void CmClick(uiCanvas* c, const wxPoint& p, bool shift = false)
{
    CmPost(c, wxEVT_LEFT_DOWN, p, shift);
    CmPost(c, wxEVT_LEFT_UP, p, shift);
}

// A tolerance of 0 demands identical numbers.
bool CmNear(const RectT<double>& a, const RectT<double>& b, double tol = 1e-9)
{
    return std::fabs(a.x1 - b.x1) <= tol && std::fabs(a.y1 - b.y1) <= tol && std::fabs(a.x2 - b.x2) <= tol &&
           std::fabs(a.y2 - b.y2) <= tol;
}

}  // namespace

TEST(CanvasObjects, LayersAreAddedMovedAndRemoved)
{
    uiCanvas* c = CmCanvas();
    EXPECT_EQ(c->AddLayer(UI_LAYER_VISIBLE), 1);
    EXPECT_EQ(c->AddLayer(UI_LAYER_VISIBLE), 2);
    // Layers are numbered from 1. The first one added becomes active and stays so when others
    // follow.
    EXPECT_EQ(c->getActiveLayerIndex(), 1);
    c->AddLayer(UI_LAYER_VISIBLE);
    // Comparing addresses shows that moving a layer reorders the objects themselves, so pointers
    // to them stay valid.
    uiLayer* A = &c->getLayer(1);
    uiLayer* B = &c->getLayer(2);
    uiLayer* C = &c->getLayer(3);
    // A, B, C becomes B, C, A: the layers in between move up one place. The reverse move restores
    // the order.
    c->MoveLayer(1, 3);
    EXPECT_EQ(&c->getLayer(1), B);
    EXPECT_EQ(&c->getLayer(2), C);
    EXPECT_EQ(&c->getLayer(3), A);
    c->MoveLayer(3, 1);
    EXPECT_EQ(&c->getLayer(1), A);

    cmDestroyed = 0;
    // This item lives on the stack and must be added as not owned, or the layer would delete it.
    CmItem kept("kept", RectT<double>(0, 10, 10, 0));
    c->AddObject(new CmItem("owned", RectT<double>(0, 10, 10, 0)), 1, true);
    c->AddObject(&kept, 2, false);
    EXPECT_EQ(c->getObjectLayer(&kept), B);
    // With three layers, 0 and 4 lie just outside the valid range and are ignored.
    c->RemoveLayer(0);
    c->RemoveLayer(4);
    EXPECT_EQ(c->getNumLayers(), 3);
    c->RemoveLayer(1);  // the active layer, with its owned object
    EXPECT_EQ(cmDestroyed, 1);
    // No other layer takes over when the active one is removed, so callers have to cope with null
    // and -1.
    EXPECT_EQ(c->getActiveLayer(), nullptr);
    EXPECT_EQ(c->getActiveLayerIndex(), -1);
    c->ClearObjects();
    EXPECT_EQ(c->getNumLayers(), 0);
    EXPECT_EQ(cmDestroyed, 1) << "an object the layer does not own survives";
    c->CreateDefaultLayers();
    EXPECT_EQ(c->getNumLayers(), 1);
    EXPECT_EQ(c->getLayer(1).getFlags(), UI_LAYER_VISIBLE | UI_LAYER_COLOURED);
    EXPECT_EQ(c->getActiveLayerIndex(), 1);
    c->Destroy();
}

TEST(CanvasObjects, DeleteSelectionAsksTheTopmostSelectedObjects)
{
    uiCanvas* c = CmCanvas();
    c->AddLayer(UI_LAYER_VISIBLE);
    c->AddLayer(UI_LAYER_VISIBLE);
    auto* parent = new CmItem("parent", RectT<double>(0, 50, 50, 0));
    auto* child = new CmItem("child", RectT<double>(10, 40, 20, 30), parent);
    auto* other = new CmItem("other", RectT<double>(60, 50, 70, 40));
    auto* parts = new CmItem("parts", RectT<double>(80, 50, 90, 40));
    c->AddObject(parent, 1, true);
    c->AddObject(child, 1, true);
    c->AddObject(other, 2, true);
    c->AddObject(parts, 2, true);
    // The order matters: the first object in the list becomes the selection focus.
    List<UICObject*> sel;
    sel.append(parent);
    sel.append(child);
    sel.append(other);
    c->setSelectionList(sel);
    parts->partSelected = true;
    EXPECT_EQ(c->getSelectionFocus(), parent);
    EXPECT_EQ(c->GetNumSelectedObjects(), 3);
    // The three selected items and the one with only a part selected.
    EXPECT_EQ(c->GetNumPartSelectedObjects(), 4);
    List<uiObjRef> refs;
    c->getSelectionList(refs);
    ASSERT_EQ(refs.size(), 3);
    // References are numbered from 1 in list order. The third is the item other, the first object
    // of layer 2.
    EXPECT_EQ(refs[3].layer, 2);
    EXPECT_EQ(refs[3].index, 1);
    cmLog.clear();
    // The higher layer comes first and, within it, the higher index: parts is index 2 and other
    // index 1 of layer 2. An item selected only in part is asked to remove its parts, not itself.
    c->DeleteSelection();
    // Last to first; the child goes with its parent.
    EXPECT_EQ(cmLog, (std::vector<std::string>{"parts parts", "remove other", "remove parent"}));
    // The selection is emptied even though OnRemove in CmItem only logs and leaves the items
    // alive.
    EXPECT_EQ(c->GetNumSelectedObjects(), 0);
    EXPECT_EQ(c->getSelectionFocus(), nullptr);
    // An empty list unselects everything.
    sel.unalloc();
    // The item still exists because its removal was only logged, so it can be selected again.
    sel.append(other);
    c->setSelectionList(sel);
    List<UICObject*> none;
    c->setSelectionList(none);
    EXPECT_EQ(c->GetNumSelectedObjects(), 0);
    EXPECT_EQ(c->getSelectionFocus(), nullptr);
    c->Destroy();
}

TEST(CanvasObjects, FindObjectCyclesThroughOverlappingObjects)
{
    uiCanvas* c = CmCanvas();
    c->AddLayer(UI_LAYER_VISIBLE);
    c->AddLayer(0);  // hidden
    auto* low = new CmItem("low", RectT<double>(0, 50, 50, 0));
    auto* high = new CmItem("high", RectT<double>(20, 60, 60, 20));
    auto* hidden = new CmItem("hidden", RectT<double>(0, 100, 100, 0));
    c->AddObject(low, 1, true);
    c->AddObject(high, 1, true);
    c->AddObject(hidden, 2, true);
    // Lies inside all three items: low spans 0 to 50, high 20 to 60 and hidden 0 to 100 in both
    // directions.
    const PointT<double> p(30, 30);
    uiObjRef r;
    // Without a starting object the search begins at the top, and high was added after low.
    ASSERT_TRUE(c->FindObject(r, p, 0xFFFF, UI_LAYER_VISIBLE, false, nullptr, -1));
    EXPECT_EQ(r.object, high);
    EXPECT_EQ(r.index, 2);
    // Passing the last hit continues below it, which lets repeated clicks reach covered objects.
    ASSERT_TRUE(c->FindObject(r, p, 0xFFFF, UI_LAYER_VISIBLE, false, high, 1));
    EXPECT_EQ(r.object, low);
    ASSERT_TRUE(c->FindObject(r, p, 0xFFFF, UI_LAYER_VISIBLE, false, low, 1));
    EXPECT_EQ(r.object, high) << "past the last one the search wraps to the top";
    ASSERT_TRUE(c->FindObject(r, p, 0xFFFF, 255, false, nullptr, -1));
    EXPECT_EQ(r.object, hidden) << "without the mask the hidden layer counts";
    EXPECT_FALSE(c->FindObject(r, p, 0xFFFF, UI_LAYER_VISIBLE, true, nullptr, -1));
    // A failed search also clears the object, which still held hidden from the call before.
    EXPECT_EQ(r.object, nullptr);
    // Touching the edge counts as meeting; enclosure needs the whole box.
    List<UICObject*> found;
    // low ends at x = 50, where the rectangle begins, and high covers it. hidden covers it too but
    // is not counted: the fourth argument is 1 here, against 0xFFFF in the other searches.
    c->FindObjectsInRect(found, RectT<double>(50, 25, 55, 22), false, 1, 255);
    EXPECT_EQ(found.size(), 2);
    // Emptied so that the size below counts the second search alone.
    found.unalloc();
    // The rectangle reaches 51 and so encloses low, which ends at 50, but not high, which extends
    // to 60.
    c->FindObjectsInRect(found, RectT<double>(-1, 51, 51, -1), true, 0xFFFF, UI_LAYER_VISIBLE);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[1], low);
    c->Destroy();
}

// Replacing the selection editor while a layer holds the old one as its
// layer editor: the layer takes the new one, and the next press reaches it.
TEST(CanvasObjects, ReplacedSelectionEditorLeavesNoLayerHoldingIt)
{
    uiCanvas* c = CmCanvas();
    c->AddLayer(UI_LAYER_VISIBLE);
    c->AddLayer(UI_LAYER_VISIBLE);
    int firstGone = 0;
    auto* first = new CmCountingEditor(&firstGone);
    c->setSelectionEditor(first);
    // Called once with each layer active, so that both layers hold the first editor.
    c->SetNormalTool();
    c->setActiveLayer(2);
    c->SetNormalTool();
    EXPECT_EQ(c->getLayer(1).getLayerEditor(), first);
    EXPECT_EQ(c->getLayer(2).getLayerEditor(), first);
    auto* second = new CmCountingEditor;
    c->setSelectionEditor(second);
    // Replacing the editor deletes the old one, so a layer still pointing to it would pass the
    // next press to a dead object.
    EXPECT_EQ(firstGone, 1);
    EXPECT_EQ(c->getLayer(1).getLayerEditor(), second);
    EXPECT_EQ(c->getLayer(2).getLayerEditor(), second);
    c->setActiveLayer(1);
    CmPost(c, wxEVT_LEFT_DOWN, wxPoint(100, 100));
    EXPECT_EQ(second->presses, 1);
    // While a calculation runs the canvas ignores the mouse.
    ++running;
    CmPost(c, wxEVT_LEFT_DOWN, wxPoint(100, 100));
    // The counter is shared by the whole program; left raised, it would make later tests lose
    // their mouse events.
    --running;
    EXPECT_EQ(second->presses, 1);
    c->Destroy();
}

TEST(CanvasObjects, OrderedRowIsSelectedByClicksAndKeys)
{
    uiCanvas* c = CmCanvas();
    c->AddLayer(UI_LAYER_VISIBLE);
    // The items touch: object 1 spans x 10 to 30, object 2 30 to 50 and object 3 50 to 70, with
    // middles at 20, 40 and 60.
    uiLayer& L = c->getLayer(1);
    for (int i = 0; i < 3; ++i)
        L.AddObject(new CmItem("o" + std::to_string(i + 1), RectT<double>(10 + 20 * i, 60, 30 + 20 * i, 40)), true);
    // Set before the tool is chosen, because SetNormalTool then gives the layer the ordered
    // selection editor.
    L.setXOrdered(true);
    c->SetNormalTool();
    ASSERT_EQ(L.getLayerEditor(), c->getOrderedSelectionEditor());
    // y = 50 runs through the middle of the row, so only x decides where a click lands.
    auto dev = [c](double x) { return c->ToDev(x, 50); };
    // Right half of object 2 (x 30 ... 50): the gap after it.
    CmClick(c, dev(45));
    int a = -1, k = -1;
    // Anchor and cursor count gaps from 0 to 3, where gap n lies behind object n. The selected
    // objects are those between the two.
    L.GetObjListCursors(a, k);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(k, 2);
    // Shift and the left half of object 1: objects 1 and 2.
    CmClick(c, dev(12), true);
    // 12 lies left of the middle at 20, so the cursor goes to gap 0 while Shift keeps the anchor
    // at 2.
    L.GetObjListCursors(a, k);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(k, 0);
    EXPECT_TRUE(L.getObject(1)->IsSelected());
    EXPECT_TRUE(L.getObject(2)->IsSelected());
    EXPECT_FALSE(L.getObject(3)->IsSelected());
    // Arrow keys move the cursor and stop at both ends.
    struct Key {
        int code;
        bool shift;
        int anchor, cursor;
    };
    // Each row starts from the state the row before left, beginning at anchor 2 and cursor 0.
    // Without Shift the anchor follows the cursor; with Shift it stays. Up moves on like Right,
    // from 2 to 3, and Down goes back like Left, from 3 to 2.
    const Key keys[] = {{WXK_LEFT, false, 0, 0}, {WXK_RIGHT, false, 1, 1}, {WXK_RIGHT, true, 1, 2},
                        {WXK_UP, false, 3, 3},   {WXK_RIGHT, false, 3, 3}, {WXK_DOWN, false, 2, 2}};
    for (const Key& key : keys) {
        wxKeyEvent e(wxEVT_CHAR);
        e.m_keyCode = key.code;
        e.m_shiftDown = key.shift;
        c->GetEventHandler()->ProcessEvent(e);
        L.GetObjListCursors(a, k);
        EXPECT_EQ(a, key.anchor) << key.code;
        EXPECT_EQ(k, key.cursor) << key.code;
    }
    // A drag from the left of object 1 to the right of object 3 takes all.
    CmPost(c, wxEVT_LEFT_DOWN, dev(11));
    CmPost(c, wxEVT_MOTION, dev(69), false, true);
    CmPost(c, wxEVT_LEFT_UP, dev(69));
    // 11 is left of the first middle and 69 right of the last, so the drag runs from gap 0 to gap
    // 3.
    L.GetObjListCursors(a, k);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(k, 3);
    c->Destroy();
}

TEST(CanvasObjects, ScrollHandDragsTheViewAndBackRestoresIt)
{
    uiCanvas* c = CmCanvas();
    c->AddLayer(UI_LAYER_VISIBLE);
    // A view smaller than the user rectangle leaves room to scroll in every direction.
    c->setZoomRect(RectT<double>(25, 75, 75, 25));
    c->SetScrollTool();
    ASSERT_EQ(c->getLayer(1).getLayerEditor(), c->getScrollHandEditor());
    const RectT<double> start = c->getZoomRect();
    // User units per pixel, read before the drag. Scrolling only shifts the view, so they hold
    // throughout.
    const double ux = c->getRectTransform().ToUsrDistanceX(1), uy = c->getRectTransform().ToUsrDistanceY(1);
    CmPost(c, wxEVT_LEFT_DOWN, wxPoint(200, 150));
    CmPost(c, wxEVT_MOTION, wxPoint(210, 155), false, true);
    // Dragging right and down shows what lay left and above.
    EXPECT_TRUE(CmNear(c->getZoomRect(),
                       RectT<double>(start.x1 - 10 * ux, start.y1 + 5 * uy, start.x2 - 10 * ux, start.y2 + 5 * uy)));
    CmPost(c, wxEVT_MOTION, wxPoint(200, 150), false, true);
    CmPost(c, wxEVT_LEFT_UP, wxPoint(200, 150));
    // Exact equality: returning to the press position must give the starting view without rounding
    // left over from the steps.
    EXPECT_TRUE(CmNear(c->getZoomRect(), start, 0));
    // A press outside the drawing area (on a ruler) is not a drag.
    CmPost(c, wxEVT_LEFT_DOWN, wxPoint(5, 150));
    // The button is reported as held, but without an accepted press the motion must not scroll.
    CmPost(c, wxEVT_MOTION, wxPoint(50, 150), false, true);
    EXPECT_TRUE(CmNear(c->getZoomRect(), start, 0));
    c->Destroy();
}

TEST(CanvasObjects, ZoomToolClicksAndDrags)
{
    uiCanvas* c = CmCanvas();
    c->AddLayer(UI_LAYER_VISIBLE);
    c->setZoomRect(RectT<double>(20, 80, 80, 20));
    // The factor scales the visible extent: a plain click halves it, a click with Shift doubles
    // it.
    struct Case {
        bool shift;
        double factor;
    };
    for (const Case& k : {Case{false, 0.5}, Case{true, 2.0}}) {
        c->setZoomRect(RectT<double>(40, 60, 60, 40));
        c->SetZoomTool();
        const wxPoint p = c->ToDev(45, 55);
        // The pixel is converted back because rounding moves it slightly off (45, 55), and the new
        // view is centred on the pixel.
        const PointT<double> u = c->ToUsr(p);
        CmClick(c, p, k.shift);
        // The view is 20 units wide, so half of it is 10: the new half width is 5 for a plain
        // click and 20 with Shift.
        const double h = 10 * k.factor;
        EXPECT_TRUE(CmNear(c->getZoomRect(), RectT<double>(u.x - h, u.y + h, u.x + h, u.y - h))) << k.factor;
        EXPECT_EQ(c->getCurrentTool(), 2) << "a click keeps the zoom tool";
    }
    c->setZoomRect(RectT<double>(20, 80, 80, 20));
    c->SetZoomTool();
    // a is the upper left corner and b the lower right, since the larger user y lies higher on the
    // screen.
    const wxPoint a = c->ToDev(30, 70), b = c->ToDev(50, 40);
    // The dragged pixels in the view of the press.
    const RectT<double> want = c->getRectTransform().ToUsr(wxRect(a.x, a.y, b.x - a.x, b.y - a.y));
    CmPost(c, wxEVT_LEFT_DOWN, a);
    // A motion of a few pixels makes this a drag; the end comes from the release at b, not from
    // this point.
    CmPost(c, wxEVT_MOTION, wxPoint(a.x + 3, a.y + 3), false, true);
    CmPost(c, wxEVT_LEFT_UP, b);
    EXPECT_TRUE(CmNear(c->getZoomRect(), want));
    // The corners were rounded to whole pixels, so they match the chosen user positions only
    // within a fraction of a unit.
    EXPECT_NEAR(c->getZoomRect().x1, 30, 0.2);
    EXPECT_NEAR(c->getZoomRect().y2, 40, 0.2);
    EXPECT_EQ(c->getCurrentTool(), 0) << "a drag returns to the select tool";
    c->Destroy();
}
