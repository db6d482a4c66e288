// Field movies: frames drawn once into bitmaps (a mode field at successive
// phases), then played into a window on a timer and saved as image files.
// Every movie is known to one list, so that an error raised anywhere while
// movies play stops them all; it is shown at once, or left to the
// calculation during which it arose.
#ifndef TESSOLAN_SHELL_TSMOVIE_H
#define TESSOLAN_SHELL_TSMOVIE_H

#include <vector>

#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

class wxBitmap;
class wxPaintEvent;

class MovieContainer : public wxTimer {
public:
    MovieContainer();
    ~MovieContainer() override;
    MovieContainer(const MovieContainer&) = delete;
    MovieContainer& operator=(const MovieContainer&) = delete;

    // Stops, forgets the window and replaces the frames by n bitmaps of
    // width x height at the screen's depth (n < 0 counts as 0).
    void AllocateFrames(int n, int width, int height);
    // Frame i (1-based); a code error and null outside 1..n.
    wxBitmap* getFrame(int i);
    // Plays into the window every `interval` ms; nothing without a window.
    void Start(int interval, wxWindow* window);
    using wxTimer::Start;
    void Stop() override;
    // Each tick is an action of its own (see zrWindowAction).
    void Notify() override;
    // Shows frame i stretched over the window's client area (the window
    // repaints it: the toolkit draws on windows only while they paint).
    void ShowFrame(int i);
    // Writes frame i as base + i + ".bmp" (type wxBITMAP_TYPE_BMP).  The
    // GIF type only says that it cannot be written; every other type is
    // refused.  A failed file leaves "could not write movie frame" naming
    // the first such file in the error record; the other frames are still
    // written.  True when every frame was written.
    bool SaveFrames(const char* base, int type);

    int FrameCount() const { return int(frames.size()); }
    int Current() const { return current; }
    bool IsRunning() const { return running; }
    wxWindow* GetMovieWindow() const { return window.get(); }
    // The frame the window shows and the scale of its last painting.
    int ShownFrame() const { return shown; }
    double PaintScaleX() const { return paintScaleX; }
    double PaintScaleY() const { return paintScaleY; }
    int FrameWidth() const { return width; }
    int FrameHeight() const { return height; }

    // Every movie that exists, in creation order.
    static const std::vector<MovieContainer*>& AllMovies();

private:
    void Tick();
    void DeleteFrames();
    void Detach();
    void OnPaint(wxPaintEvent& e);

    std::vector<wxBitmap*> frames;  // frame i at index i - 1, owned
    int current = 1;
    int width = 0, height = 0;
    wxWeakRef<wxWindow> window;  // not owned; cleared when it is destroyed
    bool running = false;
    int shown = 0;
    double paintScaleX = 0, paintScaleY = 0;
};

#endif
