// Shared services of the waveguide windows: the command names windows put in
// front of what they run, the selection lists of canvas layers, the parent
// of a new chart window, and the cross-sections drawn over a chart, read
// back from the chart's display list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "guitoolkit.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

int WuRecordBox(const wxString&, const wxString&, long, wxWindow*) { return wxOK; }

class WuEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The solver dialogs' tests of this program may have started the
        // toolkit (with a recording message box) already: keep theirs.
        if (wxTheApp) return;
        ASSERT_TRUE(StartTestToolkit("test_tessolan_windows", WuRecordBox));
        zvInitialise(nullptr, nullptr);
        started = true;
    }
    void TearDown() override
    {
        if (!started) return;
        zvZentavis::CloseDown();
        wxEntryCleanup();
    }

private:
    bool started = false;
};

::testing::Environment* const gWuEnv = ::testing::AddGlobalTestEnvironment(new WuEnvironment);

void WuPump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// ---------------------------------------------------------------- display list

struct WuRecord {
    char kind;
    std::vector<int32_t> args;
};

// Each record: its length, its kind and two bytes, the arguments, its length.
std::vector<WuRecord> WuRecords(const zvPrimData& list, uint32_t at = 0)
{
    std::vector<WuRecord> out;
    while (list.buffer && at + 12 <= list.end) {
        int32_t len;
        std::memcpy(&len, list.buffer + at, 4);
        if (len < 12 || at + uint32_t(len) > list.end) break;
        WuRecord r{char(list.buffer[at + 4]), {}};
        for (uint32_t k = 8; k + 4 < uint32_t(len); k += 4) {
            int32_t v;
            std::memcpy(&v, list.buffer + at + k, 4);
            r.args.push_back(v);
        }
        out.push_back(r);
        at += uint32_t(len);
    }
    return out;
}

struct WuSegment {
    int x0, y0, x1, y1;
};

// The lines the list draws (a move then draws).
std::vector<WuSegment> WuLines(const std::vector<WuRecord>& recs)
{
    std::vector<WuSegment> out;
    int x = 0, y = 0;
    for (const WuRecord& r : recs) {
        if (r.kind == 'P') {
            x = r.args[0];
            y = r.args[1];
        } else if (r.kind == 'Q') {
            out.push_back({x, y, r.args[0], r.args[1]});
            x = r.args[0];
            y = r.args[1];
        }
    }
    return out;
}

int WuVerticalAt(const std::vector<WuSegment>& lines, int x)
{
    int n = 0;
    for (const WuSegment& s : lines) n += s.x0 == x && s.x1 == x && s.y0 != s.y1;
    return n;
}

// The fill colour each polygon is drawn with, in order.
std::vector<zvColour> WuPolygonFills(const std::vector<WuRecord>& recs)
{
    std::vector<zvColour> out;
    zvColour current;
    for (const WuRecord& r : recs) {
        if (r.kind == '_') current = zvColour(r.args[0]);
        if (r.kind == 'T') out.push_back(current);
    }
    return out;
}

// A chart with axes over the box, as a window sets it up before it draws a
// guide over it; returns where the guide's records start.
uint32_t WuAxes(zvZentavisW& w, double x0, double y0, double x1, double y1)
{
    w.OpenGraph(0);
    w.SetXAxis(x0, x1, 0, "", 0, 0);
    w.SetYAxis(y0, y1, 0, "", 0, 0);
    return w.GetList()->end;
}

// ---------------------------------------------------------------- guides

wgLayer WuLayer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

zrRefPtr<wgSlabWG> WuSlab(std::initializer_list<std::pair<double, double>> layers)
{
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    for (const auto& l : layers) s->AppendLayer(WuLayer(l.first, l.second));
    return s;
}

// Slices of width 1 from the slabs, none etched.
void WuSlices(RWGuide& g, const std::vector<zrRefPtr<wgSlabWG>>& slabs)
{
    for (size_t i = 0; i < slabs.size(); ++i) {
        ASSERT_TRUE(g.InsertSlice(int(i) + 1, slabs[i].get()));
        g.SetSliceWidth(int(i) + 1, zrParameter<double>(1.0));
    }
}

// ---------------------------------------------------------------- command names

class WuCommands : public zrCommandObject {
public:
    explicit WuCommands(ZRObject* app) : zrCommandObject(app) {}
};

class WuView : public zrNodeView {
public:
    explicit WuView(zrProjectNode* node) : zrNodeView(node) {}
    bool IsDisplayed() override { return false; }
    bool Display() override { return true; }
    bool Undisplay() override { return true; }
};

TEST(WindowCommandNames, SlicesNodesAndViews)
{
    zrProjectManager manager;
    WuCommands commands(&manager);
    ZRCommandBase* const before = zrGetAppServices().commandObject;
    zrGetAppServices().commandObject = &commands;
    zrerr().reset();

    auto* guide = new RWGuide;
    WuSlices(*guide, {WuSlab({{1, 1.45}}), WuSlab({{1, 1.45}, {0.2, 3.4}}), WuSlab({{1, 1.45}, {0.3, 3.4}}),
                      WuSlab({{1, 1.45}})});
    auto* node = new RWGuideNode(guide);
    node->setName("rib");
    ASSERT_TRUE(manager.AddNode(node));
    EXPECT_STREQ(wgGetCmdName(guide, guide->slice(3).slab.get()).Chars(), "app.subnodes[1].slices[3]");
    EXPECT_STREQ(wgGetCmdName(guide, guide->slice(1).slab.get()).Chars(), "app.subnodes[1].slices[1]");
    EXPECT_FALSE(zrerr());
    EXPECT_STREQ(GetCmdName(node).Chars(), "app.subnodes[1]");
    EXPECT_STREQ(GetCmdName(guide).Chars(), "app.subnodes[1]") << "a node object by its node";

    zrRefPtr<wgSlabWG> stranger = WuSlab({{1, 2}});
    EXPECT_STREQ(wgGetCmdName(guide, stranger.get()).Chars(), "");
    EXPECT_EQ(int(zrerr()), 507);
    EXPECT_NE(std::string(zrerr().chars()).find("wgGetCmdName(RWGuide* rwg,wgSlabWG* swg)"), std::string::npos)
        << zrerr().chars();
    zrerr().reset();
    ZRObject plain;
    EXPECT_STREQ(GetCmdName(&plain).Chars(), "");
    EXPECT_EQ(int(zrerr()), 507);
    EXPECT_NE(std::string(zrerr().chars()).find("GetCmdName"), std::string::npos) << zrerr().chars();
    zrerr().reset();

    // A view: first the definition of its variable and the variable, once
    // that ran the variable alone.
    zrNodeViewManager views;
    auto* view = new WuView(node);
    views.AssociateObjectWithView(node, view);
    const std::string text = GetCmdName(view).Chars();
    const size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos) << text;
    const std::string var = text.substr(nl + 1);
    EXPECT_EQ(text, "Ref& " + var + " = app.subnodes[1].findorcreateview();\n" + var);
    commands.Execute((text + ".show()").c_str());
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    zrerr().reset();
    EXPECT_EQ(std::string(GetCmdName(view).Chars()), var);

    manager.ProjectCloseAll();
    views.ClearAllViews();
    zrGetAppServices().commandObject = before;
}

TEST(WindowCommandNames, SelectionListsOfCanvasLayers)
{
    uiLayer layer;
    for (int i = 0; i < 6; ++i) layer.AddObject(new uiBackgroundObject, true);
    EXPECT_STREQ(SelectedObjectIndexList(&layer).Chars(), "");
    layer.getObject(2)->Select();
    layer.getObject(5)->Select();
    EXPECT_STREQ(SelectedObjectIndexList(&layer).Chars(), "2,5");
    layer.UnselectAll();
    layer.getObject(6)->Select();
    EXPECT_STREQ(SelectedObjectIndexList(&layer).Chars(), "6");

    List<uiObjRef> one, three;
    one.append(uiObjRef(nullptr, 4, 1));
    for (int i : {7, 2, 9}) three.append(uiObjRef(nullptr, i, 1));
    const char* first = uiObjRefListToString(one);
    EXPECT_STREQ(first, "4");
    EXPECT_STREQ(uiObjRefListToString(three), "7,2,9");
    EXPECT_STREQ(first, "7,2,9") << "one buffer, refilled by every call";
    List<uiObjRef> none;
    EXPECT_STREQ(uiObjRefListToString(none), "");
}

// ---------------------------------------------------------------- chart parent

TEST(WindowCharts, PlotParentClosesTheChartOfTheGivenWindowOnly)
{
    auto* top = new wxFrame(nullptr, wxID_ANY, "top");
    wxTheApp->SetTopWindow(top);
    auto* editor = new wxFrame(top, wxID_ANY, "editor");
    auto* mine = new zvFrame(editor, "chart of the editor", 300, 200, false);
    auto* theirs = new zvFrame(top, "chart of the top window", 300, 200, false);
    (void)mine;
    auto charts = [](wxWindow* w) {
        int n = 0;
        for (wxWindow* c : w->GetChildren()) n += dynamic_cast<zvFrame*>(c) != nullptr;
        return n;
    };
    ASSERT_EQ(charts(editor), 1);
    EXPECT_EQ(GetPlotParent(editor, true), top);
    WuPump();
    EXPECT_EQ(charts(editor), 0) << "the editor's chart was asked to close";
    EXPECT_EQ(charts(top), 1);
    EXPECT_EQ(GetPlotParent(editor, false), editor);
    theirs->Destroy();
    editor->Destroy();
    top->Destroy();
    wxTheApp->SetTopWindow(nullptr);
    WuPump();
}

// ---------------------------------------------------------------- drawings

TEST(WindowDrawings, SliceBordersOnlyWhereTheMaterialsDiffer)
{
    // Slices 1 and 2 are equal, slice 3 has another core: one border, at x = 2.
    RWGuide g;
    WuSlices(g, {WuSlab({{2, 1.45}, {0.22, 3.48}, {1, 1.45}}), WuSlab({{2, 1.45}, {0.22, 3.48}, {1, 1.45}}),
                 WuSlab({{2, 1.45}, {0.22, 2.0}, {1, 1.45}})});
    zvZentavisW w;
    const uint32_t from = WuAxes(w, 0, 0, 3, 3.22);
    DrawWGStructure(&g, &w, 0, 0, 3, 3.22, 0, WGDRAW_OVER, -1);
    const auto recs = WuRecords(*w.GetList(), from);
    const auto lines = WuLines(recs);
    EXPECT_EQ(WuVerticalAt(lines, w.CalcIX(1, 0)), 0) << "equal neighbours show no border";

    // Only the core differs: one step, from 2 to 2.22.
    ASSERT_EQ(WuVerticalAt(lines, w.CalcIX(2, 0)), 1);
    for (const WuSegment& s : lines)
        if (s.x0 == w.CalcIX(2, 0) && s.x1 == s.x0) {
            EXPECT_EQ(std::min(s.y0, s.y1), w.CalcIY(2.22, 0));
            EXPECT_EQ(std::max(s.y0, s.y1), w.CalcIY(2, 0));
        }
    // The layer tops: three per slice.
    int horizontal = 0;
    for (const WuSegment& s : lines) horizontal += s.y0 == s.y1 && s.x0 != s.x1;
    EXPECT_EQ(horizontal, 9 + 2) << "nine layer tops and the box's two horizontal sides";
    // The box in the low-index colour first, the space above the guide last.
    const auto fills = WuPolygonFills(recs);
    ASSERT_GE(fills.size(), 2u);
    EXPECT_EQ(int(fills.front()), int(wgLowIndexColour));

    // Outline only: no fills at all, the lines stay.
    zvZentavisW bare;
    const uint32_t bareFrom = WuAxes(bare, 0, 0, 3, 3.22);
    DrawWGStructure(&g, &bare, 0, 0, 3, 3.22, 0, WGDRAW_OVER | WGDRAW_OUTLINE_ONLY, -1);
    const auto bareRecs = WuRecords(*bare.GetList(), bareFrom);
    int polygons = 0;
    for (const WuRecord& r : bareRecs) polygons += r.kind == 'T';
    EXPECT_EQ(polygons, 0);
    EXPECT_EQ(WuLines(bareRecs).size(), lines.size());
}

TEST(WindowDrawings, ShapeGuideColoursFollowTheIndexRange)
{
    struct Case {
        double shapeIndex;
        zvColour background, shape;
    } cases[] = {
        // 1.0 is the top of the range: the background takes the high colour.
        {0.9, wgHighIndexColour, wgLowIndexColour},
        {2.5, wgLowIndexColour, wgHighIndexColour},
        {1.0, wgLowIndexColour, wgLowIndexColour},  // an empty range: t = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shapeIndex);
        MWGuide g;
        g.width = 4.0;
        g.height = 3.0;
        zrerr().reset();
        g.InsertNewShape(1, "rectangle", 2, 1.5);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(g.nShapes(), 1);
        g.GetShape(1)->nr = DStensor(zrParameter<double>(c.shapeIndex));
        g.Prepare(true, 0);
        zvZentavisW w;
        DrawWGStructure(&g, &w, 0, 0, 4, 3, 0, 0, -1);
        const auto fills = WuPolygonFills(WuRecords(*w.GetList()));
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(int(fills[0]), int(c.background));
        EXPECT_EQ(int(fills[1]), int(c.shape));
    }
}

TEST(WindowDrawings, FibreRingsAndGradedProfiles)
{
    for (int subtype : {FWGuide::STEP, FWGuide::GAUSS}) {
        FWGuide g;
        for (double size : {1.0, 2.0, 3.0}) g.AppendLayer(WuLayer(size, 1.45));
        g.subtype = subtype;
        double w = 0, h = 0;
        g.GetSize(w, h);
        ASSERT_GT(w, 0);
        zvZentavisW chart;
        DrawWGStructure(&g, &chart, 0, 0, w, h, 0, 0, -1);
        std::vector<int> points;
        for (const WuRecord& r : WuRecords(*chart.GetList()))
            if (r.kind == 'T') points.push_back(int(r.args.size() / 2));
        EXPECT_EQ(points, std::vector<int>(subtype == FWGuide::STEP ? 3 : 1, 50)) << subtype;
    }
}

TEST(WindowDrawings, RotationTurnsAboutTheBoxCentre)
{
    RWGuide g;
    WuSlices(g, {WuSlab({{1, 1.45}}), WuSlab({{1, 3.0}})});
    zvZentavisW plain, turned;
    // The box is square so that a quarter turn maps it onto itself.
    const uint32_t plainFrom = WuAxes(plain, 0, 0, 2, 2), turnedFrom = WuAxes(turned, 0, 0, 2, 2);
    DrawWGStructure(&g, &plain, 0, 0, 2, 2, 0, WGDRAW_OVER | WGDRAW_OUTLINE_ONLY, -1);
    DrawWGStructure(&g, &turned, 0, 0, 2, 2, 90, WGDRAW_OVER | WGDRAW_OUTLINE_ONLY, -1);
    // The border between the slices (x = 1, y 0..1) turns into a horizontal
    // line at y = 1 from x = 1 to x = 2.
    const auto plainLines = WuLines(WuRecords(*plain.GetList(), plainFrom));
    EXPECT_EQ(WuVerticalAt(plainLines, plain.CalcIX(1, 0)), 1);
    bool found = false;
    for (const WuSegment& s : WuLines(WuRecords(*turned.GetList(), turnedFrom)))
        found |= s.y0 == turned.CalcIY(1, 0) && s.y1 == s.y0 && std::min(s.x0, s.x1) == turned.CalcIX(1, 0) &&
                 std::max(s.x0, s.x1) == turned.CalcIX(2, 0);
    EXPECT_TRUE(found);
}

TEST(WindowDrawings, TheRibExampleInAChartWindow)
{
    // The rib of examples/waveguides/si_rib.prj: 2 um of oxide, 0.22 um of
    // silicon, 1 um of oxide; the 0.5 um ridge between two slices etched by
    // 1.13 um.
    RWGuide g;
    zrRefPtr<wgSlabWG> soi = WuSlab({{2, 1.444}, {0.22, 3.476}, {1, 1.444}});
    WuSlices(g, {soi, soi, soi});
    g.SetSliceWidth(1, zrParameter<double>(2.0));
    g.SetSliceWidth(3, zrParameter<double>(2.0));
    g.SetSliceWidth(2, zrParameter<double>(0.5));
    g.SetSliceEtch(1, zrParameter<double>(1.13));
    g.SetSliceEtch(3, zrParameter<double>(1.13));
    auto* frame = new zvFrame(nullptr, "rib", 600, 450, false);
    auto* chart = new zvZentavisW;
    DrawWGStructure(&g, chart, 0, 0, 4.5, 3.22, 0, 0, 1);
    frame->Insert(chart, true, 0);
    WuPump();
    const wxSize size = frame->GetCanvas()->GetClientSize();
    ASSERT_GT(size.x, 100);
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC dc(bmp);
        frame->GetCanvas()->PaintAll(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    std::filesystem::create_directories(ZR_BINARY_DIR "/screenshots");
    EXPECT_TRUE(img.SaveFile(ZR_BINARY_DIR "/screenshots/rib_drawing.png", wxBITMAP_TYPE_PNG));
    auto colourAt = [&](double x, double y) {
        const int px = chart->CalcIX(x, 0) * size.x / 8000, py = chart->CalcIY(y, 0) * size.y / 6000;
        return zvColour(img.GetRed(px, py), img.GetGreen(px, py), img.GetBlue(px, py));
    };
    // Inside the guide the low-index colour; above the etched slices the
    // space is cleared; above the ridge the guide goes on to its top.
    EXPECT_EQ(int(colourAt(1.0, 1.0)), int(wgLowIndexColour));
    EXPECT_EQ(int(colourAt(2.25, 2.9)), int(wgLowIndexColour));
    EXPECT_NE(int(colourAt(1.0, 2.9)), int(wgLowIndexColour));
    EXPECT_NE(int(colourAt(3.5, 2.9)), int(wgLowIndexColour));
    frame->Destroy();
    WuPump();
}

}  // namespace
