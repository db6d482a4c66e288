// The matrix inspector on a 2,000 x 2,000 complex matrix: listing one input
// mode and exporting the whole S-matrix text to a file (target < 0.5 s
// together); building the text in memory, as the clipboard does, is shown
// beside it.
#include <chrono>
#include <complex>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include <wx/defs.h>

#include "tessolan/windows/inspect/wgmatrixinspect.h"
#include "benchcase.h"

int main()
{
    const int n = benchcase::Pick(2000, 50);
    Matrix<std::complex<double>> m(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) m(j, i) = std::complex<double>(1.0 / (i + j), 0.5 / (1 + i * j % 7));
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = wgMatrixListLines(m, n / 2, 1, false);
    const auto t1 = std::chrono::steady_clock::now();
    char path[] = "/tmp/matrixinspect_benchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);
    const bool written = wgWriteSMatrixFile(m, 1, false, wgMatrixInspectFormat().c_str(), path);
    const auto t2 = std::chrono::steady_clock::now();
    unlink(path);
    if (!written) return 1;
    const std::string text = wgSMatrixText(m, 1, false, wgMatrixInspectFormat().c_str());
    const auto t2b = std::chrono::steady_clock::now();
    const double list = std::chrono::duration<double>(t1 - t0).count();
    const double file = std::chrono::duration<double>(t2 - t1).count();
    const double exp = std::chrono::duration<double>(t2b - t2).count();
    std::printf("list one column of %d x %d: %.4f s (%zu lines)\n", n, n, list, lines.size());
    std::printf("S-matrix file (%.1f MB): %.3f s\n", text.size() / 1e6, file);
    std::printf("together: %.3f s (target < 0.5 s)\n", list + file);
    std::printf("S-matrix text in memory (clipboard): %.3f s\n", exp);
    const auto t4 = std::chrono::steady_clock::now();
    wgWriteSMatrixText(m, 1, false, wgMatrixInspectFormat().c_str(), [](const char*, size_t) { return true; });
    std::printf("formatting alone, %u threads at hand: %.3f s\n", std::thread::hardware_concurrency(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t4).count());
    // The floor on this machine: writing the same number of bytes into new
    // memory, without any formatting (first-touch page faults).
    const auto t3 = std::chrono::steady_clock::now();
    std::string touch(text.size(), ' ');
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - t3).count();
    std::printf("writing %.1f MB into new memory alone: %.3f s (text %.2f x that)\n", touch.size() / 1e6, floor,
                exp / floor);
    return 0;
}
