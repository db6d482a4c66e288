// What the window benchmarks share: the toolkit started on the display
// without an application class of its own, event pumping, wall-clock
// seconds and the redraw of a chart canvas into a memory picture.
#pragma once

#include <chrono>
#include <cstdio>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

namespace guibench {

inline double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Lets the toolkit deliver what the last steps posted (sizes, paints).
inline void Pump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// False, with a message, when there is no display to start on.
inline bool StartToolkit(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return false;
    }
    wxTheApp->CallOnInit();
    return true;
}

// Seconds to play a chart window's display list onto a picture of its
// canvas's size.
template <class ChartWindow>
double RedrawSeconds(ChartWindow& w)
{
    const wxSize s = w.GetCanvas()->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    wxMemoryDC dc(bmp);
    const auto t = std::chrono::steady_clock::now();
    w.GetCanvas()->PaintAll(dc);
    return Seconds(t);
}

}  // namespace guibench
