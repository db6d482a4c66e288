// The matrix inspector on a 2,000 x 2,000 complex matrix: listing one input
// mode and building the whole S-matrix text (target < 0.5 s together).
#include <chrono>
#include <complex>
#include <cstdio>

#include <wx/defs.h>

#include "tessolan/windows/wgmatrixinspect.h"

int main()
{
    const int n = 2000;
    Matrix<std::complex<double>> m(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) m(j, i) = std::complex<double>(1.0 / (i + j), 0.5 / (1 + i * j % 7));
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = wgMatrixListLines(m, n / 2, 1, false);
    const auto t1 = std::chrono::steady_clock::now();
    const std::string text = wgSMatrixText(m, 1, false, wgMatrixInspectFormat().c_str());
    const auto t2 = std::chrono::steady_clock::now();
    const double list = std::chrono::duration<double>(t1 - t0).count();
    const double exp = std::chrono::duration<double>(t2 - t1).count();
    std::printf("list one column of %d x %d: %.4f s (%zu lines)\n", n, n, list, lines.size());
    std::printf("S-matrix text: %.3f s (%.1f MB)\n", exp, text.size() / 1e6);
    std::printf("together: %.3f s (target < 0.5 s)\n", list + exp);
    return 0;
}
