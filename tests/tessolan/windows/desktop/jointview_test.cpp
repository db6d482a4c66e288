// The free-space joint's view in the device window, driven as a user does:
// the device opened from the tree, the joint's properties dialog reached
// from its right-click menu and filled in by typing, the joint picked on
// the canvas; then the geometry of the joint view's plan and side charts
// is read back from what they drew: each guide's axis runs at its tilt,
// and the right guide's facet stands at the gap's wedge angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "../../../drawingcompare.h"
#include "desktop_fixture.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/devicewindow/svcrosssection.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/uiczvobject.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvdc.h"
#include "zrcore/zentavis/zvwidget.h"

namespace jointview {

// The filled polygons a chart recorded, in its user coordinates (the
// display list holds the points as the chart's scale mapped them).
std::vector<std::vector<PointT<double>>> Polygons(zvZentavisW& chart)
{
    std::vector<std::vector<PointT<double>>> out;
    const zvPrimData* list = chart.GetList();
    for (uint32_t at = 0; at + 12 <= list->end;) {
        int32_t length = 0;
        std::memcpy(&length, list->buffer + at, 4);
        if (length < 12) break;
        const int n = list->buffer[at + 5];
        if (list->buffer[at + 4] == 'T' && 12 + 8 * uint32_t(n) <= uint32_t(length)) {
            std::vector<PointT<double>> polygon;
            for (int k = 0; k < n; ++k) {
                int32_t xy[2];
                std::memcpy(xy, list->buffer + at + 8 + 8 * k, 8);
                // (the charts draw with their default series, 0)
                polygon.push_back(PointT<double>((xy[0] - chart.xOffset[0]) / chart.xScale[0],
                                                 (xy[1] - chart.yOffset[0]) / chart.yScale[0]));
            }
            out.push_back(polygon);
        }
        at += uint32_t(length);
    }
    return out;
}

constexpr double kDeg = M_PI / 180;

std::string Number(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// The angles (degrees) a profile chart shows, from its two guide polygons
// (left, then right; corners: facet end, facet end, far end, far end): the
// left guide's axis, the right guide's axis and the right facet's angle to
// the facet plane.  The axes are measured from the facets' centres to the
// centres of the guides' far ends.
struct Profile {
    double left = NAN, right = NAN, facet = NAN;
};

Profile Angles(zvZentavisW& chart)
{
    Profile p;
    const auto polygons = Polygons(chart);
    if (polygons.size() != 2 || polygons[0].size() != 4 || polygons[1].size() != 4) return p;
    auto mid = [](const PointT<double>& a, const PointT<double>& b) {
        return PointT<double>((a.x + b.x) / 2, (a.y + b.y) / 2);
    };
    auto axis = [&](const std::vector<PointT<double>>& q) {
        const PointT<double> a = mid(q[0], q[1]), b = mid(q[2], q[3]);
        return std::atan((b.y - a.y) / (b.x - a.x)) / kDeg;
    };
    const auto& r = polygons[1];
    p.left = axis(polygons[0]);
    p.right = axis(r);
    p.facet = std::atan2(r[1].x - r[0].x, r[1].y - r[0].y) / kDeg;
    return p;
}


// What a chart's display list draws, played back here in its world units
// (8000 x 6000, y down) with the colours of its pens and fills: the line
// segments with their pen's colour and the filled rectangles with theirs
// (see-through ones left out).
struct Segment {
    int x1, y1, x2, y2;
    wxColour colour;
    int run;  // segments drawn on from one move share it
};
struct Ground {
    int x1, y1, x2, y2;
    wxColour colour;
};
struct Played {
    std::vector<Segment> segments;
    std::vector<Ground> grounds;  // in the order drawn
};

Played Play(zvZentavisW& chart)
{
    Played out;
    wxColour pen[21];
    for (int i = 0; i < 21; ++i) pen[i] = zvColourPaletteColour(i);
    std::map<int, std::pair<wxColour, int>> fills;  // slot: colour, style
    int curPen = 1, curFill = 0, run = 0;
    int px = 0, py = 0;
    auto unpack = [](int32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    const zvPrimData* list = chart.GetList();
    for (uint32_t at = 0; at + 12 <= list->end;) {
        int32_t length = 0;
        std::memcpy(&length, list->buffer + at, 4);
        if (length < 12 || at + uint32_t(length) > list->end) break;
        const char kind = char(list->buffer[at + 4]);
        int32_t a[4] = {0, 0, 0, 0};
        std::memcpy(a, list->buffer + at + 8, std::min<size_t>(16, size_t(length) - 12));
        switch (kind) {
            case 'W':
                curPen = a[0];
                break;
            case 'X':
                if (a[0] >= 0 && a[0] <= 20 && a[1] >= 0) pen[a[0]] = zvColourPaletteColour(a[1]);
                break;
            case 'a':
                if (a[0] >= 0 && a[0] <= 20) pen[a[0]] = unpack(a[1]);
                curPen = a[0];
                break;
            case '_':
                fills[a[2]] = {unpack(a[0]), a[1]};
                curFill = a[2];
                break;
            case 'd':
                fills[a[2]] = {zvColourPaletteColour(a[0]), a[1]};
                curFill = a[2];
                break;
            case 'Z':
                if (a[0] >= 0) curFill = a[0];
                break;
            case 'R': {
                const auto f = fills.find(curFill);
                if (f != fills.end() && f->second.second != 106)
                    out.grounds.push_back({a[0], a[1], a[2], a[3], f->second.first});
                break;
            }
            case 'P':
                px = a[0];
                py = a[1];
                ++run;
                break;
            case 'Q':
                if (curPen >= 0 && curPen <= 20) out.segments.push_back({px, py, a[0], a[1], pen[curPen], run});
                px = a[0];
                py = a[1];
                break;
            default:
                break;
        }
        at += uint32_t(length);
    }
    return out;
}

// The colour under a point: the last opaque rectangle drawn there.
wxColour GroundAt(const Played& p, int x, int y)
{
    wxColour c(*wxWHITE);
    for (const Ground& g : p.grounds)
        if (std::min(g.x1, g.x2) <= x && x <= std::max(g.x1, g.x2) && std::min(g.y1, g.y2) <= y &&
            y <= std::max(g.y1, g.y2))
            c = g.colour;
    return c;
}

int Distance(const wxColour& a, const wxColour& b)
{
    return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) + std::abs(a.Blue() - b.Blue());
}

// The closed axis-parallel boxes of four segments drawn on from one move
// (the guides' outlines), in the order drawn: left, top, right, bottom in
// world units.
std::vector<RectT<int>> Boxes(const Played& p, std::set<int>* runsOfBoxes = nullptr)
{
    std::vector<RectT<int>> out;
    std::map<int, std::vector<const Segment*>> runs;
    for (const Segment& s : p.segments) runs[s.run].push_back(&s);
    for (const auto& r : runs) {
        const auto& q = r.second;
        if (q.size() != 4 || q[0]->x1 != q[3]->x2 || q[0]->y1 != q[3]->y2) continue;
        bool parallel = true;
        int x1 = q[0]->x1, x2 = x1, y1 = q[0]->y1, y2 = y1;
        for (const Segment* s : q) {
            parallel = parallel && (s->x1 == s->x2 || s->y1 == s->y2);
            x1 = std::min({x1, s->x1, s->x2});
            x2 = std::max({x2, s->x1, s->x2});
            y1 = std::min({y1, s->y1, s->y2});
            y2 = std::max({y2, s->y1, s->y2});
        }
        if (!parallel || x2 <= x1 || y2 <= y1) continue;
        out.push_back(RectT<int>(x1, y1, x2, y2));
        if (runsOfBoxes) runsOfBoxes->insert(r.first);
    }
    return out;
}

// Chart 3 of a joint as the joint's transform sees its two guides: each
// guide's width over the cosine of its tilt in the plan (vertical tilt),
// its height over that of its tilt in the side view (horizontal tilt), the
// right guide's tilts taken against the gap's wedge, its centre shifted by
// the joint's offsets; both outlines in a pen that stands out from the
// ground they lie on.
void ExpectCrossSection(zvZentavisW& chart, double w1, double h1, double w2, double h2, double hTilt1, double vTilt1,
                        double hTilt2, double vTilt2, double dx, double dy, const char* where)
{
    SCOPED_TRACE(where);
    const Played p = Play(chart);
    std::set<int> outlines;
    const std::vector<RectT<int>> boxes = Boxes(p, &outlines);
    ASSERT_EQ(boxes.size(), 2u) << "the two guides' outlines";
    for (const Segment& s : p.segments) {
        if (!outlines.count(s.run)) continue;
        const wxColour ground = GroundAt(p, (s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2);
        EXPECT_GE(Distance(s.colour, ground), 300)
            << "a line of colour " << s.colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_str() << " drawn on "
            << ground.GetAsString(wxC2S_HTML_SYNTAX).utf8_str();
    }
    // The half-sizes of each guide's window in the joint's transform.
    const double hwL = w1 / 2 / std::cos(vTilt1 * kDeg), hhL = h1 / 2 / std::cos(hTilt1 * kDeg);
    const double hwR = w2 / 2 / std::cos(vTilt2 * kDeg), hhR = h2 / 2 / std::cos(hTilt2 * kDeg);
    // The chart frames both with half the box's size to spare on each side.
    const double spanX = 2 * (std::max(hwL, dx + hwR) - std::min(-hwL, dx - hwR));
    const double spanY = 2 * (std::max(hhL, dy + hhR) - std::min(-hhL, dy - hhR));
    const double ux = spanX / (chart.plotRight - chart.plotLeft), uy = spanY / (chart.plotBottom - chart.plotTop);
    auto width = [&](const RectT<int>& b) { return (b.x2 - b.x1) * ux; };
    auto height = [&](const RectT<int>& b) { return (b.y2 - b.y1) * uy; };
    const double tol = 0.01 * std::max(spanX, spanY);
    EXPECT_NEAR(width(boxes[0]), 2 * hwL, tol) << "left guide's width";
    EXPECT_NEAR(height(boxes[0]), 2 * hhL, tol) << "left guide's height";
    EXPECT_NEAR(width(boxes[1]), 2 * hwR, tol) << "right guide's width";
    EXPECT_NEAR(height(boxes[1]), 2 * hhR, tol) << "right guide's height";
    EXPECT_NEAR((boxes[1].x1 + boxes[1].x2 - boxes[0].x1 - boxes[0].x2) / 2.0 * ux, dx, tol) << "across";
    // (y grows down the chart)
    EXPECT_NEAR((boxes[0].y1 + boxes[0].y2 - boxes[1].y1 - boxes[1].y2) / 2.0 * uy, dy, tol) << "up";
}

// A shot's strip of a ruler switched off holds no ink of numbers or ticks.
int DarkPixels(const std::string& png, const wxRect& strip)
{
    wxImage im;
    if (!im.LoadFile(wxString::FromUTF8(png.c_str()), wxBITMAP_TYPE_PNG)) return -1;
    int n = 0;
    for (int y = std::max(strip.y, 0); y < std::min(strip.GetBottom() + 1, im.GetHeight()); ++y)
        for (int x = std::max(strip.x, 0); x < std::min(strip.GetRight() + 1, im.GetWidth()); ++x)
            n += im.GetRed(x, y) + im.GetGreen(x, y) + im.GetBlue(x, y) < 3 * 100;
    return n;
}

class JointView : public desk::Fixture {
protected:
    // A right click on the canvas at the user point (z, lateral), and the
    // item at position `item` (1 the first) of the menu it opens chosen by
    // the arrow keys and Return once the menu is on the screen.
    void ChooseFromElementMenu(SVDeviceCanvas* canvas, double z, double lateral, int item)
    {
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(canvas, canvas->ToDev(z, lateral), item));
    }
    // The same for the right-click menu of any window, at p (client
    // coordinates).
    void ChooseFromMenu(wxWindow* canvas, const wxPoint& p, int item)
    {
        bool opened = false;
        auto onOpen = [&opened, item](wxMenuEvent& e) {
            e.Skip();
            if (opened || !e.IsPopup()) return;
            opened = true;
            wxTheApp->CallAfter([item] {
                for (int i = 0; i < item; ++i) desk::Sim().Char(WXK_DOWN);
                desk::Sim().Char(WXK_RETURN);
            });
        };
        canvas->Bind(wxEVT_MENU_OPEN, onOpen);
        ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(p)));
        desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
        const bool shown = desk::Until([&] { return opened; });
        desk::Settle(10);
        canvas->Unbind(wxEVT_MENU_OPEN, onOpen);
        ASSERT_TRUE(shown) << "the right click opened no menu";
    }

    // The device window of the example's device, with the splitter's sash
    // dragged to the right so that the joint view can be looked at.
    void OpenDeviceWindow(zrProjectNode*& device, int& at, SVDeviceFrame*& frame)
    {
        ASSERT_NO_FATAL_FAILURE(OpenExample("devices/u_device.prj"));
        device = nullptr;
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (Project()->getNodes()[i]->IsKindOf(SVDeviceNode::getStaticClassInfo())) {
                device = Project()->getNodes()[i];
                at = i;
            }
        ASSERT_TRUE(device);
        ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
        frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
        ASSERT_TRUE(frame);
        frame->SetSize(300, 40, 960, 700);
        desk::Settle();
        wxSplitterWindow* splitter = frame->getSplitter();
        ASSERT_TRUE(splitter);
        const int sash = splitter->GetSashPosition() + splitter->GetSashSize() / 2;
        ASSERT_TRUE(desk::PointerTo(splitter->ClientToScreen(wxPoint(sash, splitter->GetClientSize().y / 2))));
        desk::Sim().MouseDown();
        desk::Settle(5);
        ASSERT_TRUE(desk::PointerTo(splitter->ClientToScreen(wxPoint(480, splitter->GetClientSize().y / 2))));
        desk::Sim().MouseUp();
        ASSERT_TRUE(desk::Until([&] { return splitter->GetSashPosition() > 300; })) << "the sash did not move";
        desk::Settle();
    }
};

TEST_F(JointView, DrawsEachTiltOfAFreeSpaceJoint)
{
    zrProjectNode* device = nullptr;
    int at = 0;
    SVDeviceFrame* frame = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDeviceWindow(device, at, frame));
    // The example's first joint (between sections A and B, 0.6 um wide
    // guides of 4.22 and 4.25 um height) becomes a free-space joint.
    const std::string cdev = "app.subnodes[1].subnodes[" + std::to_string(at) + "].cdev";
    winenv::Run(cdev + ".deletesubelt(2)");
    winenv::Run(cdev + ".newfsjoint(2)");
    auto* comp = dynamic_cast<SVcomponent*>(static_cast<SVDeviceNode*>(device)->Element());
    ASSERT_TRUE(comp);
    auto* joint = dynamic_cast<SVfspaceJoint*>(comp->Elt(2));
    ASSERT_TRUE(joint);
    SVDeviceCanvas* canvas = frame->getCanvas();
    auto* xc = dynamic_cast<SVXCanvas*>(frame->getCrossSectionCanvas());
    ASSERT_TRUE(canvas && xc);

    // Each row: the six angles typed into the joint's dialog, and the
    // angles the plan view (vertical tilts) and the side view (horizontal
    // tilts) must show.  The left guide's axis turns against the joint's
    // angle (its polygon runs to z < 0), the right guide's by its tilt less
    // the wedge, and the right facet by the wedge.
    const struct Row {
        const char* what;
        double hTilt1, vTilt1, hTilt2, vTilt2, hTiltS, vTiltS;
    } rows[] = {
        {"untilted", 0, 0, 0, 0, 0, 0},
        {"each tilt its own angle", -15, 20, 8, 12, 3, 5},
    };
    struct Field {
        const char* control;
        double Row::*angle;
    } fields[] = {{"IDC_HTILT1", &Row::hTilt1}, {"IDC_VTILT1", &Row::vTilt1}, {"IDC_HTILT2", &Row::hTilt2},
                  {"IDC_VTILT2", &Row::vTilt2}, {"IDC_HTILTS", &Row::hTiltS}, {"IDC_VTILTS", &Row::vTiltS}};
    const double zJoint = (frame->GetZStart(2) + frame->GetZStart(3)) / 2;
    int shot = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Right click on the joint, "Edit Properties ...": the angles typed
        // into the dialog, the gap 0.5 um, OK.
        bool edited = false;
        dialogs.answers.push_back([&](wxDialog* d) {
            edited = true;
            for (const Field& f : fields) desk::Type(d, f.control, Number(r.*f.angle));
            desk::Type(d, "IDC_LENGTH", "0.5");
            desk::Press(d, "IDOK");
        });
        ASSERT_NO_FATAL_FAILURE(ChooseFromElementMenu(canvas, zJoint, 0, 3));
        ASSERT_TRUE(desk::Until([&] { return edited && dialogs.answers.empty() && running == 0; }))
            << "Edit Properties opened no dialog";
        desk::Settle();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.Boxes();
        EXPECT_DOUBLE_EQ(joint->fsOptions.h_tilt1.GetValue(), r.hTilt1);
        EXPECT_DOUBLE_EQ(joint->fsOptions.v_tiltS.GetValue(), r.vTiltS);
        EXPECT_DOUBLE_EQ(joint->GetLength(), 0.5);

        // A click on the joint: the cross-section canvas shows its view.
        desk::Click(canvas, canvas->ToDev(zJoint, 0));
        ASSERT_TRUE(desk::Until([&] { return xc->jointViewAvailable; })) << "the click did not pick the joint";
        desk::Settle();
        zvZentavisW& plan = frame->jointCharts[1]->widget;
        zvZentavisW& side = frame->jointCharts[3]->widget;
        const Profile p = Angles(plan), s = Angles(side);
        EXPECT_NEAR(p.left, -r.vTilt1, 0.5) << "plan view, left guide";
        EXPECT_NEAR(p.right, r.vTilt2 - r.vTiltS, 0.5) << "plan view, right guide";
        EXPECT_NEAR(p.facet, r.vTiltS, 0.5) << "plan view, right facet";
        EXPECT_NEAR(s.left, -r.hTilt1, 0.5) << "side view, left guide";
        EXPECT_NEAR(s.right, r.hTilt2 - r.hTiltS, 0.5) << "side view, right guide";
        EXPECT_NEAR(s.facet, r.hTiltS, 0.5) << "side view, right facet";
        // Each guide's drawn corners lie inside its chart's ranges: none runs
        // over the neighbouring charts.
        for (zvZentavisW* chart : {&plan, &side})
            for (const auto& polygon : Polygons(*chart))
                for (const PointT<double>& q : polygon) {
                    // (within the rounding of the recorded points)
                    const zvAxisParams& x = chart->axis[0];
                    const zvAxisParams& y = chart->axis[1];
                    const double ex = std::fabs(x.max - x.min) / 500, ey = std::fabs(y.max - y.min) / 500;
                    const char* which = chart == &plan ? "plan view" : "side view";
                    EXPECT_LE(std::min(x.min, x.max) - ex, q.x) << which;
                    EXPECT_GE(std::max(x.min, x.max) + ex, q.x) << which;
                    EXPECT_LE(std::min(y.min, y.max) - ey, q.y) << which;
                    EXPECT_GE(std::max(y.min, y.max) + ey, q.y) << which;
                }
        // The cross-section of both guides and their alignment are drawn.
        EXPECT_GT(frame->jointCharts[0]->widget.GetList()->end, 0u);
        EXPECT_GT(frame->jointCharts[2]->widget.GetList()->end, 0u);
        EXPECT_GT(inproc::Screenshot(xc, "jointview_" + std::to_string(++shot) + ".png"), 3);
    }
}

// Chart 3 of the joint view, the two guides' cross-sections, for a simple
// and a free-space joint, tilted and not: both outlines in a pen that
// stands out from the chart's ground, each as wide and tall as the joint's
// transform takes it (the side chart agrees), in the 2 x 2 view, in the
// simple joint view and in the joint's own window; the rulers of the
// section shown before are off.
TEST_F(JointView, CrossSectionChartShowsBothGuidesAsTheJointTakesThem)
{
    zrProjectNode* device = nullptr;
    int at = 0;
    SVDeviceFrame* frame = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDeviceWindow(device, at, frame));
    SVDeviceCanvas* canvas = frame->getCanvas();
    auto* xc = dynamic_cast<SVXCanvas*>(frame->getCrossSectionCanvas());
    ASSERT_TRUE(canvas && xc);
    auto* comp = dynamic_cast<SVcomponent*>(static_cast<SVDeviceNode*>(device)->Element());
    ASSERT_TRUE(comp);
    ASSERT_TRUE(dynamic_cast<SVsimpleJoint*>(comp->Elt(2)));
    auto guides = [&](double& w1, double& h1, double& w2, double& h2) {
        auto* j = static_cast<SVjoint*>(comp->Elt(2));
        zrRefPtr<WGuide> l = j->getLeft()->GetWG(1), r = j->getRight()->GetWG(0);
        ASSERT_TRUE(l && r);
        l->GetSize(w1, h1);
        r->GetSize(w2, h2);
    };
    const std::string cdev = "app.subnodes[1].subnodes[" + std::to_string(at) + "].cdev";
    const struct Row {
        const char* what;
        bool freeSpace;
        double hTilt1, vTilt1, hTilt2, vTilt2, hTiltS, vTiltS;
    } rows[] = {
        {"simple joint, untilted", false, 0, 0, 0, 0, 0, 0},
        {"simple joint, tilted", false, 25, 0, 0, 35, 0, 0},
        {"free-space joint, untilted", true, 0, 0, 0, 0, 0, 0},
        {"free-space joint, tilted", true, 30, 10, -5, 40, 3, 6},
    };
    struct Field {
        const char* control;
        double Row::*angle;
        bool freeSpaceOnly;
    } fields[] = {{"IDC_HTILT1", &Row::hTilt1, false}, {"IDC_VTILT1", &Row::vTilt1, false},
                  {"IDC_HTILT2", &Row::hTilt2, false}, {"IDC_VTILT2", &Row::vTilt2, false},
                  {"IDC_HTILTS", &Row::hTiltS, true},  {"IDC_VTILTS", &Row::vTiltS, true}};
    const double zJoint = (frame->GetZStart(2) + frame->GetZStart(3)) / 2;
    const double zSection = (frame->GetZStart(1) + frame->GetZStart(2)) / 2;
    int shot = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.freeSpace && !dynamic_cast<SVfspaceJoint*>(comp->Elt(2))) {
            winenv::Run(cdev + ".deletesubelt(2)");
            winenv::Run(cdev + ".newfsjoint(2)");
            desk::Settle();
            ASSERT_TRUE(dynamic_cast<SVfspaceJoint*>(comp->Elt(2)));
        }
        bool edited = false;
        dialogs.answers.push_back([&](wxDialog* d) {
            edited = true;
            for (const Field& f : fields)
                if (r.freeSpace || !f.freeSpaceOnly) desk::Type(d, f.control, Number(r.*f.angle));
            if (r.freeSpace) desk::Type(d, "IDC_LENGTH", "0.5");
            desk::Press(d, "IDOK");
        });
        ASSERT_NO_FATAL_FAILURE(ChooseFromElementMenu(canvas, zJoint, 0, 3));
        ASSERT_TRUE(desk::Until([&] { return edited && dialogs.answers.empty() && running == 0; }))
            << "Edit Properties opened no dialog";
        desk::Settle();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.Boxes();
        double w1 = 0, h1 = 0, w2 = 0, h2 = 0, dx = 0, dy = 0, a3 = 0, a4 = 0;
        guides(w1, h1, w2, h2);
        comp->Elt(2)->GetOffsets(dx, dy, a3, a4, comp->Elt(2)->GetLength());

        // A section picked first shows its cross-section with rulers; then
        // the joint.
        desk::Click(canvas, canvas->ToDev(zSection, 0));
        ASSERT_TRUE(desk::Until([&] { return !xc->jointViewAvailable; }));
        desk::Settle();
        desk::Click(canvas, canvas->ToDev(zJoint, 0));
        ASSERT_TRUE(desk::Until([&] { return xc->jointViewAvailable; })) << "the click did not pick the joint";
        desk::Settle();
        zvZentavisW& c3 = frame->jointCharts[2]->widget;
        ExpectCrossSection(c3, w1, h1, w2, h2, r.hTilt1, r.vTilt1, r.hTilt2 - r.hTiltS, r.vTilt2 - r.vTiltS, dx, dy,
                           "the 2 x 2 view");
        const std::string png = "jointcharts_" + std::to_string(++shot) + ".png";
        ASSERT_GT(inproc::Screenshot(xc, png), 3);
        const uiRulerInfo& ri = xc->getRulerInfo();
        const std::string path = std::string(ZR_BINARY_DIR) + "/tests/windows_desktop/" + png;
        EXPECT_EQ(DarkPixels(path, wxRect(ri.areaLeft, ri.xRulerTop, ri.areaWidth, ri.xRulerHeight)), 0)
            << "the x ruler still shows in " << path;
        EXPECT_EQ(DarkPixels(path, wxRect(ri.yRulerLeft, ri.areaTop, ri.yRulerWidth, ri.areaHeight)), 0)
            << "the y ruler still shows in " << path;
        // Chart 1, the alignment, lies on a light ground.
        const Played align = Play(frame->jointCharts[0]->widget);
        ASSERT_FALSE(align.segments.empty());
        for (const Segment& s : align.segments)
            EXPECT_GE(Distance(s.colour, GroundAt(align, (s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2)), 250)
                << "alignment chart";
    }

    // The simple joint view: chart 3 alone over the whole canvas, drawn the
    // same.
    const wxSize size = xc->GetClientSize();
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(xc, wxPoint(size.x / 2, size.y / 2), 1));
    ASSERT_TRUE(desk::Until([&] { return xc->simpleJointView; })) << "Simple Joint View was not taken";
    desk::Settle();
    const RectT<double> whole = frame->jointCharts[2]->getBoundingRect();
    EXPECT_DOUBLE_EQ(std::fabs(whole.x2 - whole.x1), 1.0);
    EXPECT_DOUBLE_EQ(std::fabs(whole.y2 - whole.y1), 1.0);
    const Row& last = rows[3];
    double w1 = 0, h1 = 0, w2 = 0, h2 = 0, dx = 0, dy = 0, a3 = 0, a4 = 0;
    guides(w1, h1, w2, h2);
    comp->Elt(2)->GetOffsets(dx, dy, a3, a4, comp->Elt(2)->GetLength());
    ExpectCrossSection(frame->jointCharts[2]->widget, w1, h1, w2, h2, last.hTilt1, last.vTilt1,
                       last.hTilt2 - last.hTiltS, last.vTilt2 - last.vTiltS, dx, dy, "the simple joint view");
    EXPECT_GT(inproc::Screenshot(xc, "jointcharts_simple.png"), 3);
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(xc, wxPoint(size.x / 2, size.y / 2), 1));
    ASSERT_TRUE(desk::Until([&] { return !xc->simpleJointView; }));

    // The joint's own window, "view Join" (the fifth entry of a free-space
    // joint's menu): its chart 3, the lower left one, drawn the same.
    std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    ASSERT_NO_FATAL_FAILURE(ChooseFromElementMenu(canvas, zJoint, 0, 5));
    zvFrame* view = nullptr;
    ASSERT_TRUE(desk::Until([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<zvFrame*>(w))
                if (!before.count(w) && desk::OnScreen(f)) view = f;
        return view != nullptr;
    })) << "view Join opened no window\n"
        << Boxes();
    EXPECT_EQ(std::string(view->GetTitle().utf8_str()), "Joint Crossectional View");
    desk::Settle();
    zvCanvas* vc = view->GetCanvas();
    ASSERT_TRUE(vc);
    const wxSize vs = vc->GetClientSize();
    zvZentavisW* v3 = vc->GetWidget(vs.x / 4, vs.y * 3 / 4);
    ASSERT_TRUE(v3);
    ExpectCrossSection(*v3, w1, h1, w2, h2, last.hTilt1, last.vTilt1, last.hTilt2 - last.hTiltS,
                       last.vTilt2 - last.vTiltS, dx, dy, "the joint's window");
    zvZentavisW* v1 = vc->GetWidget(vs.x / 4, vs.y / 4);
    ASSERT_TRUE(v1);
    const Played align = Play(*v1);
    for (const Segment& s : align.segments)
        EXPECT_GE(Distance(s.colour, GroundAt(align, (s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2)), 250)
            << "the joint window's alignment chart";
    EXPECT_GT(inproc::Screenshot(view, "jointcharts_window.png"), 3);

    // Export > Image as an SVG drawing, rendered by an independent
    // renderer: the cross-section's quarter holds the outlines' ink on a
    // light ground.
    if (drawcmp::HaveRenderer()) {
        const std::string svg = folder + "/jointview.svg";
        bool asked = false;
        dialogs.answers.push_back([&](wxDialog* d) {
            asked = true;
            desk::Key('s', wxMOD_ALT);  // &SVG
            desk::Key('o', wxMOD_ALT);  // C&olour
            desk::Press(d, "IDOK");
        });
        dialogs.answers.push_back(desk::ChooseFile(svg));
        desk::Menu(view, "Export", "Image");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "Export > Image opened no dialog";
        EXPECT_TRUE(asked);
        desk::Settle();
        const wxImage im = drawcmp::RenderSvg(svg, folder + "/jointview_svg.png", 600, 500);
        ASSERT_TRUE(im.IsOk()) << svg << " was not rendered";
        long dark = 0, all = 0;
        for (int y = im.GetHeight() / 2 + 5; y < im.GetHeight() - 5; ++y)
            for (int x = 5; x < im.GetWidth() / 2 - 5; ++x) {
                ++all;
                dark += im.GetRed(x, y) + im.GetGreen(x, y) + im.GetBlue(x, y) < 3 * 100;
            }
        EXPECT_GT(dark, 0) << "no outline in the cross-section's quarter of " << svg;
        EXPECT_LT(dark * 5, all) << "the cross-section's quarter of " << svg << " is dark";
    }
    view->Close(true);
    desk::Settle();
}

}  // namespace jointview
