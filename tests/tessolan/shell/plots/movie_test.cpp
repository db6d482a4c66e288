// Field movies: frames saved as files another program reads, the stop of
// every movie on a pending error, and the scaling of a frame to its window.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "plots_support.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmovie.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"

namespace {

// Any failure of stat counts as absent, so the checks for unwritten files also hold when the
// folder itself is missing.
bool MovieExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// What python3 reads from each file head: signature, width and height, one
// line per file.
std::string PythonHeads(const std::vector<std::string>& paths)
{
    // Bytes 18 to 25 of a BMP file hold width and height as two little-endian 32-bit integers, so
    // 26 bytes are enough. A frame of 40 by 30 prints as "BM 40 30".
    std::string cmd = "python3 -c \"import struct,sys\n"
                      "for p in sys.argv[1:]:\n"
                      "    d=open(p,'rb').read(26); print(d[:2].decode(), *struct.unpack('<ii', d[18:26]))\"";
    // The quotes keep a path with blanks in one shell argument; a path must not hold a single
    // quote itself.
    for (const std::string& p : paths) cmd += " '" + p + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return "";
    // A line longer than the buffer arrives in pieces, which are appended in order, so its length
    // does not matter.
    std::array<char, 128> buf{};
    std::string out;
    while (fgets(buf.data(), int(buf.size()), pipe)) out += buf.data();
    pclose(pipe);
    return out;
}

// Paints all of frame i in one colour. Frames count from 1, and i must lie within the allocated
// range because the pointer from getFrame is used directly.
void Fill(MovieContainer& m, int i, const wxColour& c)
{
    wxMemoryDC dc(*m.getFrame(i));
    dc.SetBackground(wxBrush(c));
    dc.Clear();
    // A bitmap can be selected into only one memory DC at a time; letting go of it here frees the
    // frame for saving or drawing.
    dc.SelectObject(wxNullBitmap);
}

// The pending error and the recorded boxes belong to the whole process, so they are cleared before
// each test, and the error again after it; otherwise one test's error would stop the movies of the
// next.
class Movie : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plots::Started());
        zrerr().reset();
        plots::ClearBoxes();
        dir = plots::Folder("movie");
    }
    void TearDown() override { zrerr().reset(); }
    std::string dir;
};

TEST_F(Movie, FramesAreWrittenAsBitmapFiles)
{
    MovieContainer m;
    m.AllocateFrames(3, 40, 30);
    ASSERT_EQ(m.FrameCount(), 3);
    const wxColour colours[] = {*wxRED, *wxGREEN, *wxBLUE};
    for (int i = 1; i <= 3; ++i) Fill(m, i, colours[i - 1]);
    EXPECT_TRUE(m.SaveFrames((dir + "/movie").c_str(), wxBITMAP_TYPE_BMP));
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    std::vector<std::string> files;
    // SaveFrames takes a path without number or extension and adds both: "movie" gives movie1.bmp
    // to movie3.bmp.
    for (int i = 1; i <= 3; ++i) files.push_back(dir + "/movie" + std::to_string(i) + ".bmp");
    EXPECT_EQ(PythonHeads(files), "BM 40 30\nBM 40 30\nBM 40 30\n");
    for (int i = 1; i <= 3; ++i) {
        const std::string& file = files[size_t(i - 1)];
        // The header check says nothing about the pixels, so each file is also read back. The
        // frames are of one colour, so the single point (5, 5) stands for the whole.
        wxBitmap back(wxString::FromUTF8(file.c_str()), wxBITMAP_TYPE_BMP);
        ASSERT_TRUE(back.IsOk());
        const wxImage img = back.ConvertToImage();
        EXPECT_EQ(wxColour(img.GetRed(5, 5), img.GetGreen(5, 5), img.GetBlue(5, 5)), colours[i - 1]) << file;
    }
    EXPECT_FALSE(MovieExists(dir + "/movie4.bmp"));
    // Out of range frames are a code error.
    EXPECT_EQ(m.getFrame(4), nullptr);
    EXPECT_NE(std::string(zrerr().chars()).find("MovieContainer::getFrame"), std::string::npos);
    zrerr().reset();
    EXPECT_EQ(m.getFrame(0), nullptr);
    zrerr().reset();
}

TEST_F(Movie, OtherFormatsWriteNothing)
{
    MovieContainer m;
    m.AllocateFrames(2, 8, 8);
    // GIF: said once, nothing written.
    EXPECT_FALSE(m.SaveFrames((dir + "/gif").c_str(), wxBITMAP_TYPE_GIF));
    ASSERT_EQ(plots::Boxes().size(), 1u);
    EXPECT_EQ(plots::Box(0), "saving to gif format does not work yet...\n");
    EXPECT_FALSE(MovieExists(dir + "/gif1.gif"));
    // Both spellings are checked, since a format without a known extension could leave a name
    // ending in the bare dot.
    EXPECT_FALSE(MovieExists(dir + "/gif1."));
    // No type: refused instead of files "plain1.".
    EXPECT_FALSE(m.SaveFrames((dir + "/plain").c_str(), 0));
    EXPECT_TRUE(zrerr());
    EXPECT_FALSE(MovieExists(dir + "/plain1."));
    EXPECT_FALSE(MovieExists(dir + "/plain1.bmp"));
    // Cleared so that the message compared below can only come from the missing folder.
    zrerr().reset();
    // A folder that does not exist: the first failed file is named.
    const std::string missing = dir + "/no/such/folder/m";
    EXPECT_FALSE(m.SaveFrames(missing.c_str(), wxBITMAP_TYPE_BMP));
    EXPECT_STREQ(zrerr().chars(), ("could not write movie frame \"" + missing + "1.bmp\"").c_str());
    zrerr().reset();
}

TEST_F(Movie, APendingErrorStopsEveryMovieOnce)
{
    auto* frame = new wxFrame(plots::App()->getMainFrame(), wxID_ANY, "movie", wxDefaultPosition, wxSize(200, 120));
    auto* panel = new wxPanel(frame);
    frame->Show();
    plots::Pump();
    struct Row {
        int code;
        const char* message;
        const char* shown;
    };
    // A kill (503) gets the line "Videos Halted" added to its message; another code is shown with
    // its text unchanged.
    const Row rows[] = {{503, "Kill pressed", "Kill pressed\nVideos Halted\n"},
                        {1, "something failed\n", "something failed\n"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        plots::ClearBoxes();
        MovieContainer a, b, idle;
        a.AllocateFrames(2, 10, 10);
        b.AllocateFrames(2, 10, 10);
        // The tests call Notify by hand, so a tick comes at a known point instead of after the
        // interval.
        a.Start(1000, panel);
        b.Start(1000, panel);
        ASSERT_TRUE(a.IsRunning() && b.IsRunning());
        EXPECT_FALSE(idle.IsRunning());
        idle.Start(1000, nullptr);  // no window: nothing
        EXPECT_FALSE(idle.IsRunning());
        zrerr().set(r.code, "%s", r.message);
        a.Notify();
        EXPECT_FALSE(a.IsRunning());
        EXPECT_FALSE(b.IsRunning());
        // Showing the message also consumes the error, which is why the later tick of b adds no
        // second box.
        EXPECT_FALSE(zrerr());
        ASSERT_EQ(plots::Boxes().size(), 1u);
        EXPECT_EQ(plots::Box(0), r.shown);
        b.Notify();  // nothing pending any more: a plain tick
        EXPECT_EQ(plots::Boxes().size(), 1u);
    }
    // During a calculation the kill stays pending for the calculation to
    // unwind; it shows the message itself.
    plots::ClearBoxes();
    MovieContainer a;
    a.AllocateFrames(1, 10, 10);
    a.Start(1000, panel);
    // This flag is global and tells the movie that a calculation is under way; the old value is
    // put back right after the tick so that later code does not see a calculation.
    const int32_t saved = running;
    running = 1;
    zrerr().set(503, "Kill pressed");
    a.Notify();
    running = saved;
    EXPECT_FALSE(a.IsRunning());
    EXPECT_TRUE(plots::Boxes().empty());
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_STREQ(zrerr().chars(), "Kill pressed\nVideos Halted\n");
    zrerr().reset();
    // Destroy only schedules the deletion of a top-level window; pumping events carries it out
    // before the next test.
    frame->Destroy();
    plots::Pump();
}

TEST_F(Movie, FramesLoopAndFillTheWindow)
{
    auto* frame = new wxFrame(plots::App()->getMainFrame(), wxID_ANY, "movie", wxDefaultPosition, wxSize(300, 200));
    auto* panel = new wxPanel(frame);
    frame->Show();
    panel->SetSize(200, 100);
    plots::Pump();
    MovieContainer empty;
    empty.Start(1000, panel);
    empty.Notify();  // no frames: nothing drawn
    EXPECT_EQ(empty.ShownFrame(), 0);
    empty.Stop();

    MovieContainer m;
    m.AllocateFrames(3, 20, 10);
    for (int i = 1; i <= 3; ++i) Fill(m, i, *wxRED);
    m.Start(1000, panel);
    std::vector<int> order;
    // Four ticks over three frames show the wrap: 1, 2, 3 and then 1 again.
    for (int k = 0; k < 4; ++k) {
        m.Notify();
        order.push_back(m.ShownFrame());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1}));
    // The scale is known only after a paint, which comes through the event queue and not from
    // Notify itself, so events are pumped until it is positive.
    EXPECT_TRUE(plots::PumpUntil([&] { return m.PaintScaleX() > 0; }));
    EXPECT_DOUBLE_EQ(m.PaintScaleX(), panel->GetClientSize().x / 20.0);
    EXPECT_DOUBLE_EQ(m.PaintScaleY(), panel->GetClientSize().y / 10.0);
    panel->SetSize(300, 150);
    m.Notify();
    // The old scale is already above 0, so the wait is for the new value: 300 / 20 = 15 across and
    // 150 / 10 = 15 down.
    EXPECT_TRUE(plots::PumpUntil([&] { return m.PaintScaleX() == 15; }));
    EXPECT_DOUBLE_EQ(m.PaintScaleX(), 300 / 20.0);
    EXPECT_DOUBLE_EQ(m.PaintScaleY(), 150 / 10.0);
    // A new set of frames waits for a new start.
    m.AllocateFrames(2, 10, 10);
    EXPECT_FALSE(m.IsRunning());
    // New frames stop the movie, drop its window and put the shown frame back to 0; a tick before
    // the next Start changes none of this.
    EXPECT_EQ(m.GetMovieWindow(), nullptr);
    m.Notify();
    EXPECT_EQ(m.ShownFrame(), 0);
    // A destroyed window is forgotten.
    m.Start(1000, panel);
    frame->Destroy();
    plots::Pump();
    EXPECT_EQ(m.GetMovieWindow(), nullptr);
    // The panel is deleted by now, so this tick must get by without the window.
    m.Notify();
    // Just "empty" and "m" are alive here. A stopped movie and one without a window stay in the
    // list, while movies of earlier tests have left it.
    EXPECT_EQ(MovieContainer::AllMovies().size(), 2u);
}

}  // namespace
