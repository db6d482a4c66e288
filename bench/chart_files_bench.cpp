// Chart files and vector plots: a 500 x 500 vector field plotted (thinned)
// in an 800 x 600 vector window, the time to record the plot and to redraw
// it; the vector chart file of that field written and read back; a
// 2000 x 2000 array chart file written and read back.  Run under Xvfb:
//   xvfb-run -a bench_chart_files_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "guibench.h"
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvvector.h"
#include "benchcase.h"

// Builds two data sets in memory, a swirling vector field and a Gaussian array, and times what the
// chart classes do with them. The field goes through a real window: CmPlot records the display
// list, PaintAll then plays it into a bitmap, and the same chart object writes its data file. The
// array chart has no plotting step and is only written and read. Each read goes into a newly made
// chart after the write of the same pass, and only times are taken: the values read back are not
// compared with those written.
int main(int argc, char** argv)
{
    if (!guibench::StartToolkit(argc, argv)) return 1;
    zvInitialise(nullptr, nullptr);

    const int n = benchcase::Pick(500, 50);
    std::vector<double> ub(size_t(n) * n), vb(ub.size());
    std::vector<double*> u(n), v(n);
    // The values sit in two contiguous blocks, and u and v hold only row pointers into them, so
    // the blocks must not be resized once these are set. Both coordinates run from -1 to 1, which
    // needs n of at least 2. At i = n - 1, j = 0 the point is (1, -1) and both components are
    // exp(-2), about 0.135.
    for (int i = 0; i < n; ++i) {
        u[size_t(i)] = ub.data() + size_t(i) * n;
        v[size_t(i)] = vb.data() + size_t(i) * n;
        for (int j = 0; j < n; ++j) {
            const double x = -1 + 2.0 * i / (n - 1), y = -1 + 2.0 * j / (n - 1);
            u[size_t(i)][j] = -y * std::exp(-x * x - y * y);
            v[size_t(i)][j] = x * std::exp(-x * x - y * y);
        }
    }
    auto* w = new zvVector(nullptr, "vector bench", 800, 600);
    w->SetData(u.data(), v.data(), 0, n - 1, 0, n - 1);
    w->SetXData(-1.f, 1.f, "x");
    w->SetYData(-1.f, 1.f, "y");
    guibench::Pump();

    double plot = 1e9, redraw = 1e9;
    for (int r = 0; r < benchcase::Reps(3); ++r) {
        const auto t = std::chrono::steady_clock::now();
        w->CmPlot();
        plot = std::min(plot, guibench::Seconds(t));
    }
    for (int r = 0; r < benchcase::Reps(3); ++r) {
        // The bitmap takes the size of the canvas's client area and is made before the clock
        // starts, so its allocation is not counted.
        const wxSize s = w->GetCanvas()->GetClientSize();
        wxBitmap bmp(s.x, s.y, 24);
        wxMemoryDC dc(bmp);
        const auto t = std::chrono::steady_clock::now();
        w->GetCanvas()->PaintAll(dc);
        redraw = std::min(redraw, guibench::Seconds(t));
    }
    // Read after the plots, since it is CmPlot that fills the list; the division turns bytes into
    // MB.
    const double listMB = w->GetList()->end / 1048576.0;
    const std::string path = "/tmp/chart_files_bench_" + std::to_string(getpid()) + ".cht";
    double write = 1e9, read = 1e9;
    for (int r = 0; r < benchcase::Reps(2); ++r) {
        auto t = std::chrono::steady_clock::now();
        w->ExportData(path.c_str());
        write = std::min(write, guibench::Seconds(t));
        zvVectorW back;
        t = std::chrono::steady_clock::now();
        back.ImportFile(path.c_str());
        read = std::min(read, guibench::Seconds(t));
    }
    std::remove(path.c_str());

    const int m = benchcase::Pick(2000, 100);
    float** d = farray2D(1, m, 1, m);
    // Indices run from 1 to m inclusive, matching the bounds given to farray2D. The peak of 1 is
    // at (1000, 900), and the value falls to 1/e about 447 cells away.
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) d[i][j] = float(std::exp(-((i - 1000.0) * (i - 1000.0) + (j - 900.0) * (j - 900.0)) / 2e5));
    zvArrayW array;
    array.SetData(d, 1, m, 1, m);
    // Freed with the bounds it was allocated with. The exports below still need the values, so
    // this order relies on SetData having taken its own copy.
    free_farray2D(d, 1, m, 1, m);
    array.SetXData(-10.f, 10.f, "x");
    array.SetYData(-10.f, 10.f, "y");
    const std::string apath = "/tmp/chart_files_bench_" + std::to_string(getpid()) + "_2d.cht";
    double awrite = 1e9, aread = 1e9;
    for (int r = 0; r < benchcase::Reps(2); ++r) {
        auto t = std::chrono::steady_clock::now();
        array.ExportData(apath.c_str());
        awrite = std::min(awrite, guibench::Seconds(t));
        zvArrayW back;
        t = std::chrono::steady_clock::now();
        back.ImportFile(apath.c_str());
        aread = std::min(aread, guibench::Seconds(t));
    }
    std::remove(apath.c_str());
    std::printf("array chart file 2000 x 2000: write %.2f s (target < 2), read %.2f s (target < 2)\n", awrite, aread);
    std::printf("vector field 500 x 500 in 800 x 600: plot %.1f ms (target < 200), redraw %.1f ms, display list "
                "%.1f MB; vector file write %.1f ms, read %.1f ms\n",
                1e3 * plot, 1e3 * redraw, listMB, 1e3 * write, 1e3 * read);
    // The window goes first, while the chart library and the toolkit are still up; the toolkit is
    // closed last.
    w->Destroy();
    guibench::Pump();
    zvZentavis::CloseDown();
    wxEntryCleanup();
    return 0;
}
