#include "tessolan/shell/tsmovie.h"

#include <algorithm>
#include <string>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/event.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"

namespace {

const char* const kSourceFile = "apputilsgui";

std::vector<MovieContainer*>& Movies()
{
    static std::vector<MovieContainer*> movies;
    return movies;
}

}  // namespace

const std::vector<MovieContainer*>& MovieContainer::AllMovies() { return Movies(); }

MovieContainer::MovieContainer() { Movies().push_back(this); }

MovieContainer::~MovieContainer()
{
    wxTimer::Stop();
    Detach();
    DeleteFrames();
    auto& all = Movies();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void MovieContainer::DeleteFrames()
{
    for (wxBitmap* b : frames) delete b;
    frames.clear();
}

void MovieContainer::Detach()
{
    if (wxWindow* w = window.get()) w->Unbind(wxEVT_PAINT, &MovieContainer::OnPaint, this);
    window = nullptr;
    shown = 0;
}

void MovieContainer::AllocateFrames(int n, int w, int h)
{
    Stop();
    current = 1;
    width = w;
    height = h;
    Detach();
    DeleteFrames();
    if (n < 0) n = 0;
    frames.reserve(size_t(n));
    for (int i = 0; i < n; ++i) frames.push_back(new wxBitmap(w, h, wxBITMAP_SCREEN_DEPTH));
}

wxBitmap* MovieContainer::getFrame(int i)
{
    if (i < 1 || i > FrameCount()) {
        CodeError("MovieContainer::getFrame", kSourceFile, __LINE__);
        return nullptr;
    }
    return frames[size_t(i - 1)];
}

void MovieContainer::Start(int interval, wxWindow* w)
{
    if (!w) return;
    if (window.get() != w) {
        Detach();
        window = w;
        w->Bind(wxEVT_PAINT, &MovieContainer::OnPaint, this);
    }
    if (!wxTimer::Start(interval, wxTIMER_CONTINUOUS)) zrerr().set("failed to start movie");
    running = true;
}

void MovieContainer::Stop()
{
    running = false;
    wxTimer::Stop();
}

void MovieContainer::Notify()
{
    zrWindowAction([this] { Tick(); });
}

void MovieContainer::Tick()
{
    Error& e = zrerr();
    if (e) {
        for (MovieContainer* m : Movies()) m->Stop();
        if (int(e) == 503) {
            // A pending cancellation takes no further text: the message is
            // set again with the addition.
            const std::string text = e.chars();
            e.reset();
            e.set(503, "%s\nVideos Halted\n", text.c_str());
        }
        // A tick inside a running calculation (its pauses serve the event
        // loop) leaves the error to the calculation: shown and reset here, a
        // kill would be lost and the calculation would go on.  The
        // calculation shows it when it has unwound.
        if (::running == 0) e.display(1);  // the run levels, not this movie's flag
        return;
    }
    if (current > FrameCount()) current = 1;
    ShowFrame(current);
    ++current;
}

void MovieContainer::ShowFrame(int i)
{
    wxWindow* w = window.get();
    if (i < 1 || i > FrameCount() || !w) return;
    shown = i;
    w->Refresh(false);
    w->Update();
}

void MovieContainer::OnPaint(wxPaintEvent& e)
{
    wxWindow* w = window.get();
    if (!w || shown < 1 || shown > FrameCount() || width <= 0 || height <= 0) {
        e.Skip();
        return;
    }
    wxBitmap* b = frames[size_t(shown - 1)];
    wxPaintDC target(w);
    if (!b || !b->IsOk()) return;
    wxMemoryDC source(*b);
    const wxSize cs = w->GetClientSize();
    paintScaleX = float(cs.x) / float(width);
    paintScaleY = float(cs.y) / float(height);
    target.SetUserScale(paintScaleX, paintScaleY);
    target.Blit(0, 0, width, height, &source, 0, 0, wxCOPY, false);
    source.SelectObject(wxNullBitmap);
}

bool MovieContainer::SaveFrames(const char* base, int type)
{
    if (type == wxBITMAP_TYPE_GIF) {
        zrMessageBox("saving to gif format does not work yet...\n", wxMessageBoxCaptionStr, wxOK | wxCENTRE,
                     nullptr);
        return false;
    }
    if (type != wxBITMAP_TYPE_BMP) {
        zrerr().set("movie frames can be saved as BMP files only\n");
        return false;
    }
    const std::string stem = base ? base : "";
    bool all = true;
    wxLogNull quiet;  // a failure is reported once, below, not by the toolkit per file
    for (int i = 1; i <= FrameCount(); ++i) {
        const std::string name = stem + std::to_string(i) + ".bmp";
        wxBitmap* b = frames[size_t(i - 1)];
        if (!b || !b->SaveFile(wxString::FromUTF8(name.c_str()), wxBITMAP_TYPE_BMP)) {
            if (all) zrerr().set("could not write movie frame \"%s\"", name.c_str());
            all = false;
        }
    }
    return all;
}
