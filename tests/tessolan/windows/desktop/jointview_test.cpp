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
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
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

class JointView : public desk::Fixture {
protected:
    // A right click on the canvas at the user point (z, lateral), and the
    // item at position `item` (1 the first) of the menu it opens chosen by
    // the arrow keys and Return once the menu is on the screen.
    void ChooseFromElementMenu(SVDeviceCanvas* canvas, double z, double lateral, int item)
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
        ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(canvas->ToDev(z, lateral))));
        desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
        const bool shown = desk::Until([&] { return opened; });
        desk::Settle(10);
        canvas->Unbind(wxEVT_MENU_OPEN, onOpen);
        ASSERT_TRUE(shown) << "the right click opened no menu";
    }

};

TEST_F(JointView, DrawsEachTiltOfAFreeSpaceJoint)
{
    ASSERT_NO_FATAL_FAILURE(OpenExample("devices/u_device.prj"));
    zrProjectNode* device = nullptr;
    int at = 0;
    for (int i = 1; i <= Project()->getNodes().size(); ++i)
        if (Project()->getNodes()[i]->IsKindOf(SVDeviceNode::getStaticClassInfo())) {
            device = Project()->getNodes()[i];
            at = i;
        }
    ASSERT_TRUE(device);
    // The example's first joint (between sections A and B, 0.6 um wide
    // guides of 4.22 and 4.25 um height) becomes a free-space joint.
    const std::string cdev = "app.subnodes[1].subnodes[" + std::to_string(at) + "].cdev";
    winenv::Run(cdev + ".deletesubelt(2)");
    winenv::Run(cdev + ".newfsjoint(2)");
    auto* comp = dynamic_cast<SVcomponent*>(static_cast<SVDeviceNode*>(device)->Element());
    ASSERT_TRUE(comp);
    auto* joint = dynamic_cast<SVfspaceJoint*>(comp->Elt(2));
    ASSERT_TRUE(joint);

    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    frame->SetSize(300, 40, 960, 700);
    desk::Settle();
    SVDeviceCanvas* canvas = frame->getCanvas();
    auto* xc = dynamic_cast<SVXCanvas*>(frame->getCrossSectionCanvas());
    ASSERT_TRUE(canvas && xc);
    // The splitter's sash dragged to the right, so that the joint view can
    // be looked at.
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
        hook.answers.push_back([&](wxDialog* d) {
            edited = true;
            for (const Field& f : fields) desk::Type(d, f.control, Number(r.*f.angle));
            desk::Type(d, "IDC_LENGTH", "0.5");
            desk::Press(d, "IDOK");
        });
        ASSERT_NO_FATAL_FAILURE(ChooseFromElementMenu(canvas, zJoint, 0, 3));
        ASSERT_TRUE(desk::Until([&] { return edited && hook.answers.empty() && running == 0; }))
            << "Edit Properties opened no dialog";
        desk::Settle();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        EXPECT_TRUE(hook.boxes.empty()) << hook.Boxes();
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

}  // namespace jointview
