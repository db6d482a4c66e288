// What the window benchmarks share: the toolkit started on the display
// without an application class of its own, event pumping, wall-clock
// seconds and the redraw of a chart canvas into a memory picture.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>
#include <wx/log.h>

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

// An error the toolkit logs ends the benchmark with its message and exit
// status 2: a benchmark has no one to answer the message box the toolkit
// would otherwise show and wait on.
class FailOnError : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(msg.utf8_str()));
        if (level <= wxLOG_Error) {
            std::fprintf(stderr, "benchmark stopped: the toolkit reported an error\n");
            std::fflush(nullptr);
            std::_Exit(2);
        }
    }
};

// False, with a message, when there is no display to start on.
inline bool StartToolkit(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return false;
    }
    delete wxLog::SetActiveTarget(new FailOnError);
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
