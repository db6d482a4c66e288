// The device window's measure of a long device: 2,000 top-level elements
// (sections of length 1 and simple joints alternating).  Prints the time of
// the lateral-extent pass, of one z and one point hit test and of one
// mouse-motion status text, to scale and schematic; then, on a display, of
// the device canvas's rebuild, of one repaint of it and of one mouse-motion
// status update shown in a frame's status line.
#include <wx/dcmemory.h>
#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/windows/devicewindow/svdevicegeom.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdevicestatus.h"
#include "zrcore/canvas/uilayer.h"
#include "guibench.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main(int argc, char** argv)
{
    const int kElements = benchcase::Pick(2000, 20);
    zrRefPtr<SVcomponent> dev(new SVcomponent);
    for (int i = 1; i <= kElements; ++i) {
        dev->NewElement(i % 2 ? "SVWGsection" : "SVsimpleJoint", i);
        if (i % 2) static_cast<SVWGsection*>(dev->Elt(i))->length = 1.0;
    }
    if (zrerr() || dev->nElts() != kElements) {
        std::printf("device not built: %d elements\n", dev->nElts());
        return 1;
    }
    for (bool symbolic : {false, true}) {
        SVDeviceGeometry g(dev.get());
        g.symbolicView = symbolic;
        const Clock::time_point t0 = Clock::now();
        g.UpdateLateralExtent();
        const Clock::time_point t1 = Clock::now();
        const double total = g.getLength(dev.get());
        const int kCalls = benchcase::Pick(2000, 2);
        long sum = 0;
        const Clock::time_point t2 = Clock::now();
        for (int k = 0; k < kCalls; ++k) sum += g.findElementAtZ(total * (k + 0.5) / kCalls).index;
        const Clock::time_point t3 = Clock::now();
        for (int k = 0; k < kCalls; ++k) sum += g.findElementAtPoint({total * (k + 0.5) / kCalls, 0.0}).index;
        const Clock::time_point t4 = Clock::now();
        for (int k = 0; k < kCalls; ++k) sum += long(SVDeviceStatusAt(g, 1.55, total * (k + 0.5) / kCalls).Length());
        const Clock::time_point t5 = Clock::now();
        // The bench's sections have no guide, so the device has no lateral
        // extent and the point test above finds nothing; given one, every
        // element spans it and the test finds the element at the point.
        SVDeviceGeometry wide = g;
        wide.latMin = -1;
        wide.latMax = 1;
        long found = 0;
        const Clock::time_point t6 = Clock::now();
        for (int k = 0; k < kCalls; ++k) found += wide.findElementAtPoint({total * (k + 0.5) / kCalls, 0.0}).index;
        const Clock::time_point t7 = Clock::now();
        std::printf("%s: %d elements, length %g um\n", symbolic ? "schematic" : "to scale", kElements, total);
        std::printf("  lateral extent pass      %10.3f ms\n", 1e3 * Seconds(t0, t1));
        std::printf("  findElementAtZ           %10.3f us/call\n", 1e6 * Seconds(t2, t3) / kCalls);
        std::printf("  findElementAtPoint       %10.3f us/call\n", 1e6 * Seconds(t3, t4) / kCalls);
        std::printf("  status text at the mouse %10.3f us/call\n", 1e6 * Seconds(t4, t5) / kCalls);
        std::printf("  findElementAtPoint, hit  %10.3f us/call\n", 1e6 * Seconds(t6, t7) / kCalls);
        std::printf("  (checksum %ld, %ld)\n", sum, found);
    }
    if (!guibench::StartToolkit(argc, argv)) return 0;
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "device", wxDefaultPosition, wxSize(900, 400));
        frame->CreateStatusBar(1);
        auto* canvas = new SVDeviceCanvas(frame, dev.get());
        frame->Show();
        guibench::Pump();
        for (bool symbolic : {false, true}) {
            canvas->Geometry().symbolicView = symbolic;
            const int kRebuilds = benchcase::Reps(5);
            const Clock::time_point t0 = Clock::now();
            for (int k = 0; k < kRebuilds; ++k) canvas->Rebuild(false);
            const Clock::time_point t1 = Clock::now();
            const wxSize s = canvas->GetClientSize();
            wxBitmap bmp(std::max(s.x, 1), std::max(s.y, 1), 24);
            {
                wxMemoryDC dc(bmp);
                canvas->DoPaint(&dc, RectT<int>(0, 0, s.x, s.y), false, true, true);
            }
            const Clock::time_point t2 = Clock::now();
            SVDeviceGeometry& g = canvas->Geometry();
            const double total = g.getLength(dev.get());
            const int kMoves = benchcase::Pick(2000, 2);
            const Clock::time_point t3 = Clock::now();
            for (int k = 0; k < kMoves; ++k) {
                const double z = total * (k + 0.5) / kMoves;
                const SVDeviceHit h = g.findElementAtZ(z);
                (void)h;
                frame->SetStatusText(wxString::FromUTF8(SVDeviceStatusAt(g, 1.55, z).Chars()), 0);
            }
            const Clock::time_point t4 = Clock::now();
            const int objects = canvas->getLayer(canvas->elementLayer).getNumObjects();
            std::printf("device canvas, %s: %d element graphics\n", symbolic ? "schematic" : "to scale", objects);
            std::printf("  Rebuild                  %10.3f ms\n", 1e3 * Seconds(t0, t1) / kRebuilds);
            std::printf("  repaint into memory      %10.3f ms\n", 1e3 * Seconds(t1, t2));
            std::printf("  mouse-motion status      %10.3f us/call\n", 1e6 * Seconds(t3, t4) / kMoves);
        }
        frame->Destroy();
        guibench::Pump();
    }
    wxEntryCleanup();
    return 0;
}
