// Canvas objects and layers: rectangle geometry, drawing to the pixel,
// ownership counted by destructors, automatic placement, the ordered
// selection's cursors and insert cursor, and what removal clears.
#include <gtest/gtest.h>

#include "canvas_env.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uilayer.h"

using canvastest::Surface;

namespace {

// Raised by the destructor of CountedRect. It is a global shared by the whole test program, so
// each block that counts sets it back to 0 first.
int layerTestDestroyed = 0;

// Reports its own deletion through the counter, so a test can prove that an object was deleted
// once, or not at all, without reading a pointer that may dangle.
class CountedRect : public UICRectangle {
public:
    CountedRect(UICClassData* d, const RectT<double>& r) : UICRectangle(d, r) {}
    ~CountedRect() override { ++layerTestDestroyed; }
};

// A 100 x 100 canvas at one pixel per user unit with y pointing up, so user (x, y) is device (x,
// 100 - y). It records the cursor moves its layers report. It is a window with a parent, so the
// tests create it with new and end it with Destroy().
class CursorCanvas : public uiCanvas {
public:
    explicit CursorCanvas(wxWindow* parent) : uiCanvas(parent, wxPoint(0, 0), wxSize(100, 100), 0, false)
    {
        getRectTransform().SetDevRect(wxRect(0, 0, 100, 100));
        setUsrRect(RectT<double>(0, 100, 100, 0));
        setZoomRect(RectT<double>(0, 100, 100, 0));
    }
    void OnMoveObjListCursors(int anchor, int cursor) override
    {
        ++moves;
        lastAnchor = anchor;
        lastCursor = cursor;
    }
    // The cursors start at -1, which is not a position in a list, so a report that never came
    // cannot pass for one of 0.
    int moves = 0, lastAnchor = -1, lastCursor = -1;
};

// Compares the corners exactly and in stored order: (0, 10, 10, 0) and (10, 0, 0, 10) cover the
// same area but are not the same here. Exact equality works because the tests use small whole
// coordinates.
bool SameRect(const RectT<double>& a, const RectT<double>& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

TEST(CanvasObjectTest, RectangleGeometry)
{
    // Geometry needs no class data, so the objects that are never drawn get nullptr.
    UICRectangle r(nullptr, RectT<double>(0, 0, 0, 0));
    r.Resize(2, 3, PointT<double>(1, 1));
    // The point given to Resize becomes the lower left corner: x1 = 1, y2 = 1, then x2 = 1 + 2 and
    // y1 = 1 + 3. The order in RectT is x1, y1, x2, y2, with y1 the upper edge.
    EXPECT_TRUE(SameRect(r.getRect(), RectT<double>(1, 4, 3, 1)));
    EXPECT_EQ(r.getPosition().x, 1);
    EXPECT_EQ(r.getPosition().y, 1);
    // The whole diagonal of a 3 x 4 rectangle, not half of it.
    EXPECT_DOUBLE_EQ(UICRectangle(nullptr, RectT<double>(0, 4, 3, 0)).getBoundingCircle(), 5);

    struct Case {
        bool vertical;
        RectT<double> other;
        RectT<double> expected;
    } cases[] = {
        {false, RectT<double>(8, 9, 10, 2), RectT<double>(10, 6, 12, 5)},  // left edge on x2 = 10, y kept
        {true, RectT<double>(0, 3, 4, 1), RectT<double>(5, 4, 7, 3)},      // bottom edge on y1 = 3, x kept
    };
    for (const Case& c : cases) {
        // Made anew for each case, because MoveBeyond changes the rectangle it is called on.
        UICRectangle moving(nullptr, RectT<double>(5, 6, 7, 5));  // 2 x 1 at (5, 5)
        UICRectangle other(nullptr, c.other);
        Surface s(10, 10, RectT<double>(0, 10, 10, 0));
        moving.MoveBeyond(other, c.vertical, *s.canvas);
        EXPECT_TRUE(SameRect(moving.getRect(), c.expected)) << c.vertical;
    }

    // Stored un-normalised, it still hits what lies inside.
    UICRectangle flipped(nullptr, RectT<double>(10, 0, 0, 10));
    EXPECT_TRUE(flipped.Contains(PointT<double>(5, 5)));
    // The border belongs to the rectangle: 10 is inside, 10.5 is not.
    EXPECT_TRUE(flipped.Contains(PointT<double>(10, 10)));
    EXPECT_FALSE(flipped.Contains(PointT<double>(10.5, 5)));
    // ContainedBy compares as stored.
    UICRectangle inner(nullptr, RectT<double>(2, 8, 4, 6));
    EXPECT_TRUE(inner.ContainedBy(RectT<double>(0, 10, 10, 0)));
    // The same area as the line above with x1 and x2 swapped: the inner x1 = 2 is now less than
    // the outer x1 = 10, so the test fails. A caller has to normalise the outer rectangle first.
    EXPECT_FALSE(inner.ContainedBy(RectT<double>(10, 10, 0, 0)));
    // IsOutsideOf asks about corners only.
    UICRectangle big(nullptr, RectT<double>(-5, 15, 15, -5));
    // This one encloses the whole area, yet all four of its corners lie beyond it, so the answer
    // is true. "Outside" therefore does not mean that the two have nothing in common.
    EXPECT_TRUE(big.IsOutsideOf(RectT<double>(0, 10, 10, 0)));
    UICRectangle touching(nullptr, RectT<double>(10, 20, 20, 10));
    // Shares just the corner (10, 10), and a corner on the border counts as inside.
    EXPECT_FALSE(touching.IsOutsideOf(RectT<double>(0, 10, 10, 0)));

    EXPECT_TRUE(r.IsKindOf(UICObject::getStaticClassInfo()));
    // The class can be found by its name and created without arguments; the caller owns the result
    // and deletes it.
    ZRObject* made = FindClass("UICRectangle")->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getClassInfo(), UICRectangle::getStaticClassInfo());
    delete made;
    uiBackgroundObject bg;
    EXPECT_TRUE(bg.Contains(PointT<double>(-9e6, 9e6)));
}

TEST(CanvasObjectTest, RectanglesDrawWithBothCornerPixels)
{
    UICClassData data;
    data.pen = wxPen(*wxBLACK, 1);
    data.brush = wxBrush(*wxRED);
    Surface s(40, 40, RectT<double>(0, 40, 40, 0));
    uiLayer coloured(UI_LAYER_COLOURED | UI_LAYER_VISIBLE);
    // Draw takes the layer from the options, and its flags decide between the object's own colours
    // and grey.
    s.options->layer = &coloured;
    UICRectangle dot(&data, RectT<double>(20, 20, 20, 20));  // zero size: device (20, 20)
    dot.Draw(*s.options);
    wxImage img = s.Image();
    EXPECT_EQ(canvastest::CountNot(img, 255, 255, 255), 1);
    EXPECT_TRUE(canvastest::IsDark(img, 20, 20));
    // Its selection outline is the 3 x 3 square around it.
    s.dc.SetPen(wxPen(wxColour(0, 0, 255), 1));
    s.dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dot.DrawSelection(*s.options);
    img = s.Image();
    // Eight outline pixels and the dot drawn before, which the transparent brush leaves in the
    // middle.
    EXPECT_EQ(canvastest::CountNot(img, 255, 255, 255), 9);
    // (The outline's corner pixels take a little antialiasing.)
    for (const wxPoint& p : {wxPoint(19, 19), wxPoint(21, 21), wxPoint(20, 19), wxPoint(21, 20)}) {
        EXPECT_GE(img.GetBlue(p.x, p.y), 240) << p.x << "," << p.y;
        EXPECT_LE(img.GetRed(p.x, p.y), 40) << p.x << "," << p.y;
    }

    // An un-normalised rectangle covers the same pixels; on an uncoloured
    // layer it is grey.
    Surface a(40, 40, RectT<double>(0, 40, 40, 0)), b(40, 40, RectT<double>(0, 40, 40, 0));
    a.options->layer = &coloured;
    uiLayer plain(UI_LAYER_VISIBLE);
    b.options->layer = &plain;
    UICRectangle(&data, RectT<double>(5, 30, 15, 10)).Draw(*a.options);
    UICRectangle(&data, RectT<double>(15, 10, 5, 30)).Draw(*b.options);
    const wxImage ia = a.Image(), ib = b.Image();
    // Both end pixels count: columns 5 to 15 are 11, rows 10 to 30 are 21.
    EXPECT_EQ(canvastest::CountNot(ia, 255, 255, 255), 11 * 21);
    EXPECT_EQ(canvastest::CountNot(ib, 255, 255, 255), 11 * 21);
    EXPECT_TRUE(canvastest::IsColour(ia, 10, 20, 255, 0, 0));
    const wxColour grey = wxGREY_BRUSH->GetColour();
    EXPECT_TRUE(canvastest::IsColour(ib, 10, 20, grey.Red(), grey.Green(), grey.Blue()));
}

TEST(CanvasLayerTest, OwnsOnlyWhatIsAddedOwned)
{
    layerTestDestroyed = 0;
    auto* owned1 = new CountedRect(nullptr, RectT<double>(0, 1, 1, 0));
    auto* owned2 = new CountedRect(nullptr, RectT<double>(0, 1, 1, 0));
    CountedRect kept(nullptr, RectT<double>(0, 1, 1, 0));
    {
        uiLayer layer;
        layer.AddObject(owned1, true);
        layer.AddObject(&kept, false);
        layer.InsertObject(owned2, 1, true);
        // Positions count from 1, and inserting at 1 puts the object in front of owned1, so the
        // list is now owned2, owned1, kept.
        EXPECT_EQ(layer.getObject(1), owned2);
        EXPECT_EQ(layer.getNumObjects(), 3);
        layer.ClearObjects();
        EXPECT_EQ(layer.getNumObjects(), 0);
        // Only the two added as owned. Deleting kept as well would be a delete of an object on the
        // stack.
        EXPECT_EQ(layerTestDestroyed, 2);
    }
    // The layer's destructor has run after ClearObjects and must not delete the same objects a
    // second time.
    EXPECT_EQ(layerTestDestroyed, 2);

    // A detached object survives its layer.
    layerTestDestroyed = 0;
    auto* detached = new CountedRect(nullptr, RectT<double>(0, 1, 1, 0));
    {
        uiLayer layer;
        layer.AddObject(detached, true);
        layer.AddObject(new CountedRect(nullptr, RectT<double>(0, 1, 1, 0)), true);
        // Detaching hands the object back to the caller, who must delete it. The layer no longer
        // finds it, so RemoveObject returns false.
        EXPECT_TRUE(layer.DetachObject(detached));
        EXPECT_FALSE(detached->IsOwned());
        EXPECT_FALSE(layer.RemoveObject(detached));
    }
    EXPECT_EQ(layerTestDestroyed, 1);
    delete detached;

    // A copy shares the objects and owns none: each is deleted once.
    layerTestDestroyed = 0;
    {
        uiLayer original;
        original.AddObject(new CountedRect(nullptr, RectT<double>(0, 1, 1, 0)), true);
        original.AddObject(new CountedRect(nullptr, RectT<double>(0, 1, 1, 0)), true);
        {
            uiLayer copy(original);
            EXPECT_EQ(copy.getObject(2), original.getObject(2));
            uiLayer assigned;
            assigned = original;
            // Clearing one layer must not delete objects another still lists; neither may the
            // destructors of both copies at the end of this block.
            assigned.ClearObjects();
        }
        EXPECT_EQ(layerTestDestroyed, 0);
        EXPECT_EQ(original.getNumObjects(), 2);
    }
    EXPECT_EQ(layerTestDestroyed, 2);
}

TEST(CanvasLayerTest, PlacedLayersPutEachObjectBeyondTheLast)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0));
    auto* layer = new uiLayer;
    s.canvas->AddLayer(layer);
    layer->setXOrdered(true);
    auto* first = new UICRectangle(nullptr, RectT<double>(3, 5, 7, 2));
    auto* second = new UICRectangle(nullptr, RectT<double>(40, 9, 42, 8));
    layer->AddObject(first, true);
    EXPECT_TRUE(SameRect(first->getRect(), RectT<double>(3, 5, 7, 2)));
    layer->AddObject(second, true);
    // The first object stays where it was given. The second, 2 wide, starts at the first one's x2
    // = 7 and ends at 9, its y unchanged.
    EXPECT_TRUE(SameRect(second->getRect(), RectT<double>(7, 9, 9, 8)));

    layer->setYOrdered(true);
    auto* third = new UICRectangle(nullptr, RectT<double>(0, 1, 1, 0));
    layer->AddObject(third, true);
    // Now the lower edge goes to the second object's y1 = 9, and x stays as given.
    EXPECT_TRUE(SameRect(third->getRect(), RectT<double>(0, 10, 1, 9)));
    // setXOrdered(false) keeps the layer ordered, without placement.
    layer->setXOrdered(false);
    EXPECT_EQ(layer->getFlags() & (UI_LAYER_XORDERED | UI_LAYER_YORDERED | UI_LAYER_PLACED), UI_LAYER_XORDERED);
}

// Three 10 x 20 objects in a row with gaps: [10, 20], [30, 40], [50, 60].
uiLayer* MakeRowOfThree(uiCanvas& canvas)
{
    auto* layer = new uiLayer;
    canvas.AddLayer(layer);
    // Has to come before the objects are added: with automatic placement they would be pushed edge
    // to edge and the gaps lost.
    layer->setXOrdered(false);
    for (int i = 0; i < 3; ++i) layer->AddObject(new UICRectangle(nullptr, RectT<double>(10 + 20 * i, 60, 20 + 20 * i, 40)), true);
    return layer;
}

TEST(CanvasLayerTest, OrderedSelectionCursors)
{
    auto* canvas = new CursorCanvas(canvastest::Parent());
    uiLayer* layer = MakeRowOfThree(*canvas);
    auto selected = [&] {
        std::string s;
        for (int i = 1; i <= 3; ++i) s += layer->getObject(i)->IsSelected() ? '1' : '0';
        return s;
    };
    // Cursors stand in the gaps, 0 before the first object and 3 after the last, and the objects
    // between the two are selected: 3 and 1 select objects 2 and 3. Values out of range are
    // clamped, so 5, -1 becomes 3, 0, and the direction is kept. Equal cursors select nothing and
    // show the insert cursor. The cases share one layer, so each must also clear what the one
    // before selected.
    struct Case {
        int anchor, cursor;
        int expectAnchor, expectCursor;
        const char* selection;
        bool insertCursor;
    } cases[] = {
        {2, 2, 2, 2, "000", true},  {0, 3, 0, 3, "111", false}, {5, -1, 3, 0, "111", false},
        {1, 2, 1, 2, "010", false}, {3, 1, 3, 1, "011", false}, {0, 0, 0, 0, "000", true},
    };
    for (const Case& c : cases) {
        layer->SetObjListCursors(c.anchor, c.cursor);
        int a = -1, k = -1;
        layer->GetObjListCursors(a, k);
        EXPECT_EQ(a, c.expectAnchor) << c.anchor << "," << c.cursor;
        EXPECT_EQ(k, c.expectCursor) << c.anchor << "," << c.cursor;
        EXPECT_EQ(selected(), c.selection) << c.anchor << "," << c.cursor;
        wxRect r;
        EXPECT_EQ(layer->getInsertCursorDevRect(r), c.insertCursor);
    }
    // The last case left both cursors in gap 0, so a new object would become number 1: the
    // position is the gap plus one.
    EXPECT_EQ(layer->getInsertPosn(), 1);
    // The same cursors again: no move reported.
    const int moves = canvas->moves;
    layer->SetObjListCursors(0, 0);
    EXPECT_EQ(canvas->moves, moves);
    layer->SetObjListCursors(1, 3);
    EXPECT_EQ(canvas->moves, moves + 1);
    EXPECT_EQ(canvas->lastAnchor, 1);
    EXPECT_EQ(canvas->lastCursor, 3);
    // A toggled object's area is composed at once, nothing left waiting.
    EXPECT_FALSE(canvas->HasDirtyRegions());
    canvas->Destroy();
}

TEST(CanvasLayerTest, RemovingPartOfASelectedRunKeepsTheCursorsInTheList)
{
    auto* canvas = new CursorCanvas(canvastest::Parent());
    uiLayer* layer = MakeRowOfThree(*canvas);
    layer->SetObjListCursors(1, 3);  // objects 2 and 3
    // The higher number goes first; removing object 2 first would turn object 3 into number 2.
    layer->RemoveObject(3);
    layer->RemoveObject(2);
    int a = -1, k = -1;
    layer->GetObjListCursors(a, k);
    // One object is left, so 1 is the last gap there is; a cursor still at 3 would point past the
    // list.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(k, 1);
    // Once read getObject(count + 1) and ended the program.
    layer->SetObjListCursors(0, 0);
    layer->GetObjListCursors(a, k);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(k, 0);
    EXPECT_FALSE(layer->getObject(1)->IsSelected());
    canvas->Destroy();
}

TEST(CanvasLayerTest, InsertCursorIsDrawnInTheGap)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0), wxColour(0, 0, 128));
    uiLayer* layer = MakeRowOfThree(*s.canvas);
    layer->SetObjListCursors(2, 2);
    layer->DrawInsertCursor(s.dc);
    const wxImage img = s.Image();
    // Between object 2 (x2 = 40) and object 3 (x1 = 50): a vertical bar at
    // x = 45 from device y 40 to 60 with end bars 8 px either side.
    auto lit = [&](int x, int y) { return img.GetRed(x, y) > 128 && img.GetGreen(x, y) > 128; };
    EXPECT_TRUE(lit(45, 50));
    // The end bars, tested 6 px to the left at the top and 6 px to the right at the bottom.
    EXPECT_TRUE(lit(39, 40));
    EXPECT_TRUE(lit(51, 60));
    EXPECT_FALSE(lit(45, 30));
    EXPECT_FALSE(lit(45, 70));
    EXPECT_FALSE(lit(30, 50));
    EXPECT_FALSE(lit(60, 50));
    wxRect r;
    ASSERT_TRUE(layer->getInsertCursorDevRect(r));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (lit(x, y)) {
                // The reported rectangle has to hold every pixel of the cursor, or repainting just
                // that area would leave parts of it behind.
                EXPECT_TRUE(r.Contains(x, y)) << x << "," << y;
            }
    // A run, not a gap: nothing is drawn.
    Surface t(100, 100, RectT<double>(0, 100, 100, 0), wxColour(0, 0, 128));
    uiLayer* other = MakeRowOfThree(*t.canvas);
    other->SetObjListCursors(1, 2);
    other->DrawInsertCursor(t.dc);
    EXPECT_EQ(canvastest::CountNot(t.Image(), 0, 0, 128), 0);
}

TEST(CanvasLayerTest, ClickPositionsAndSelectionLists)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0));
    uiLayer* layer = MakeRowOfThree(*s.canvas);
    // Whole numbers are gaps, and a fraction tells how far into an object the click fell. At 35 it
    // is 1 + (35 - 30) / (50 - 30) = 1.25, measured from one left edge to the next; the last
    // object has no next one, so 55 gives 2 + (55 - 50) / (60 - 50) = 2.5. Clicks before the row
    // give 0, those after it 3.
    struct Case {
        int x;
        double gap;
    } cases[] = {{5, 0}, {10, 0}, {35, 1.25}, {75, 3}, {60, 3}, {55, 2.5}};
    for (const Case& c : cases) {
        wxPoint p(c.x, 50);
        EXPECT_DOUBLE_EQ(layer->getSelectedObjClickPosn(p), c.gap) << c.x;
    }
    auto* plain = new uiLayer;
    s.canvas->AddLayer(plain);
    wxPoint p(35, 50);
    // -2 stands for "no position", since 0 is a valid one. A layer that is not ordered and an
    // ordered one without objects both give it.
    EXPECT_EQ(plain->getSelectedObjClickPosn(p), -2);
    plain->setXOrdered(false);
    EXPECT_EQ(plain->getSelectedObjClickPosn(p), -2);  // no objects

    layer->getObject(1)->Select();
    layer->getObject(3)->Select();
    List<uiObjRef> refs;
    // The 4 is the caller's layer number and is passed through into each reference.
    layer->getSelectionList(refs, 4);
    ASSERT_EQ(refs.size(), 2);
    EXPECT_EQ(refs[2].object, layer->getObject(3));
    // The index is the position in the layer, not the one among the selected objects.
    EXPECT_EQ(refs[2].index, 3);
    EXPECT_EQ(refs[2].layer, 4);
    List<UICObject*> objects;
    List<uiLayer*> layers;
    layer->getSelectionList(objects, &layers);
    EXPECT_EQ(objects.size(), 2);
    // The two lists run in parallel, with one layer entry for each object, even when the layer is
    // the same.
    EXPECT_EQ(layers.size(), 2);
    layer->UnselectAll();
    EXPECT_EQ(layer->GetNumSelectedObjects(), 0);
    layer->getObject(2)->canSelect = false;
    layer->SelectAll();
    // SelectAll passes over the object whose canSelect is false.
    EXPECT_EQ(layer->GetNumSelectedObjects(), 2);
}

TEST(CanvasLayerTest, RemovalClearsEditorsActiveObjectAndFocus)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0));
    uiLayer* layer = MakeRowOfThree(*s.canvas);
    UICObjectEditor editor;
    // The editor is registered for a class, and making an object of that class active attaches it,
    // so this comes before setActiveObject.
    s.canvas->AssociateEditor(&editor, UICRectangle::getStaticClassInfo());
    UICObject* obj = layer->getObject(2);
    layer->setActiveObject(obj);
    EXPECT_EQ(layer->getObjectEditor(), &editor);
    EXPECT_EQ(editor.getEditee(), obj);
    EXPECT_EQ(editor.getLayer(), layer);
    s.canvas->setSelectionFocus(obj);
    // The layer owns the object, so obj dangles from here on. The active object, the editor's
    // editee and the canvas's focus each held a pointer to it, and all three must be cleared.
    layer->RemoveObject(2);
    EXPECT_EQ(layer->getActiveObject(), nullptr);
    EXPECT_EQ(editor.getEditee(), nullptr);
    EXPECT_EQ(s.canvas->getSelectionFocus(), nullptr);
    EXPECT_EQ(layer->getNumObjects(), 2);
}

}  // namespace
