// The shape waveguide canvas under load: 100 motion events dragging one
// vertex of a 2,000-vertex polygon (each restores the press-time shape,
// deforms it and takes its outline for the rubber band), and the rebuild
// of the view of a guide of 500 shapes.  Prints ms per motion event and ms
// per rebuild.
#include <wx/frame.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "guibench.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/windows/mwgframe/mwgcanvas.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/zentavis/zventavis.h"
#include "benchcase.h"

namespace {

void Post(MwgCanvas& c, wxEventType t, double x, double y, bool left)
{
    const wxPoint p = c.ToDev(x, y);
    wxMouseEvent e(t);
    e.m_x = p.x;
    e.m_y = p.y;
    e.m_leftDown = left;
    e.SetEventObject(&c);
    c.GetEventHandler()->ProcessEvent(e);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!guibench::StartToolkit(argc, argv)) return 1;
    zvInitialise(nullptr, nullptr);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(200, 150), wxSize(600, 500));
    frame->Show();

    // ---- a polygon of 2,000 vertices on a circle of radius 4 in a 10 x 10 window
    MWGuide guide;
    guide.width = 10.0;
    guide.height = 10.0;
    MwgCanvas::snapToGrid = false;
    guide.InsertNewShape(1, "polygon", 5, 5);
    auto* poly = static_cast<MWGSimpleShape*>(guide.GetShape(1));
    const int kVertices = benchcase::Pick(2000, 20);
    std::string def = "POLYGON(";
    char b[64];
    for (int k = 0; k < kVertices; ++k) {
        const double a = 6.283185307179586 * k / kVertices;
        std::snprintf(b, sizeof b, "%s%.9g,%.9g", k ? "," : "", 4 * std::cos(a), 4 * std::sin(a));
        def += b;
    }
    def += ")";
    poly->held.SetShape(poly->GetNameSpace(), def.c_str());
    poly->SetShapeParent(poly);
    poly->xposn = 5.0;
    poly->yposn = 5.0;
    poly->xalign = poly->yalign = 3;
    auto* canvas = new MwgCanvas(frame, &guide, nullptr, &guide, "MWGuide", nullptr, nullptr, "x", "y", true, nullptr);
    frame->Layout();
    guibench::Pump();
    canvas->RebuildView(true);
    guibench::Pump();
    const double vx = poly->placement.x.GetValue() + 3.95, vy = poly->placement.y.GetValue();
    Post(*canvas, wxEVT_LEFT_DOWN, vx, vy, true);
    if (!canvas->isDragging() || zrerr()) {
        std::printf("no drag started: %s\n", zrerr().chars());
        return 1;
    }
    const int kMotions = benchcase::Pick(100, 2);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= kMotions; ++i) Post(*canvas, wxEVT_MOTION, vx - 0.01 * i, vy + 0.005 * i, true);
    const double motion = guibench::Seconds(t0) / kMotions;
    Post(*canvas, wxEVT_LEFT_UP, vx - 0.01 * kMotions, vy + 0.005 * kMotions, false);
    std::printf("drag of a %d-vertex polygon: %.3f ms per motion event (restore, deform, outline)\n", kVertices,
                1e3 * motion);

    // ---- 500 shapes
    MWGuide many;
    many.width = 50.0;
    many.height = 50.0;
    const int kShapes = benchcase::Pick(500, 5);
    for (int i = 0; i < kShapes; ++i)
        many.InsertNewShape(1, i % 2 ? "rectangle" : "ellipse", 1 + (i % 25) * 2, 1 + (i / 25) * 2.5);
    if (many.nShapes() != kShapes || zrerr()) {
        std::printf("guide not built: %d shapes %s\n", many.nShapes(), zrerr().chars());
        return 1;
    }
    auto* canvas2 =
        new MwgCanvas(frame, &many, nullptr, &many, "MWGuide", nullptr, nullptr, "x", "y", true, nullptr);
    guibench::Pump();
    const int kRebuilds = benchcase::Reps(5);
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRebuilds; ++i) canvas2->RebuildView(false);
    std::printf("RebuildView of %d shapes: %.2f ms\n", kShapes, 1e3 * guibench::Seconds(t1) / kRebuilds);
    // The guides live on this stack: the windows go first.
    delete frame;
    std::fflush(stdout);
    return 0;
}
