// Writing frames of 1004 x 602 pixels (a 1001 x 601 picture padded) to an
// uncompressed AVI file: pictures per second through the capture (pixel
// conversion and writing) and frames per second of the writer alone.
//   bench_video_bench
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

#include "zrcore/base/zravi.h"
#include "zrcore/dialogs/zrvideocapture.h"
#include "benchcase.h"

namespace {

// The interval ends when this is called, so each caller takes it after Release or Close and the
// finishing of the file counts in the rate.
double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main()
{
    wxInitializer init;
    // The process id in the name keeps two runs at the same time from writing to one file.
    const std::string path =
        (wxFileName::GetTempDir() + "/video_bench_" + std::to_string(getpid()) + ".avi").ToStdString();
    const int frames = benchcase::Pick(200, 2);
    wxImage picture(1001, 601);
    // Each channel wraps at 256, so x = 300 gives red 44.
    for (int y = 0; y < 601; ++y)
        for (int x = 0; x < 1001; ++x) picture.SetRGB(x, y, x % 256, y % 256, (x + y) % 256);

    std::remove(path.c_str());
    double capture;
    bool ok = true;
    {
        ZrVideoCapture v;
        ok = v.Initialise(path.c_str(), 1001, 601, 25, -1);
        const auto t = std::chrono::steady_clock::now();
        // The first failed frame ends the loop through ok, and the result line is then marked
        // FAILED.
        for (int i = 0; i < frames && ok; ++i) ok = v.AddNextFrame(picture);
        v.Release();
        capture = Seconds(t);
    }
    std::remove(path.c_str());

    // Four bytes per pixel, 2,417,632 in all; every frame sends this same buffer, so no pixel
    // conversion enters the writer's figure.
    std::vector<unsigned char> raw(size_t(1004) * 602 * 4, 7);
    double writer;
    {
        zrAviWriter w;
        // After a failed capture the && skips Open, and with it the frames and Close.
        ok = ok && w.Open(path, 1004, 602, 25, 0x20424944);
        const auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < frames && ok; ++i) ok = w.AddFrame(raw.data());
        ok = ok && w.Close();
        writer = Seconds(t);
    }
    std::remove(path.c_str());
    std::printf("video capture 1004 x 602: %.0f pictures/s through the capture, %.0f frames/s of the writer "
                "(target >= 100)%s\n",
                frames / capture, frames / writer, ok ? "" : "  [FAILED]");
    return ok ? 0 : 1;
}
