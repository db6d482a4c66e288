// Reading a polygon definition takes time in proportion to its length: this
// program times POLYGON texts of 10k and 100k vertices and prints both and
// their ratio (10 for linear reading, 100 for quadratic).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrshape.h"
#include "benchcase.h"

namespace {

double SecondsToParse(int n)
{
    std::string text = "POLYGON(";
    for (int i = 0; i < n; ++i) text += std::to_string(i) + ".25," + std::to_string(-i) + ".5,";
    text.back() = ')';
    double best = 1e300;
    for (int rep = 0; rep < benchcase::Reps(3); ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<ZRShape> s(ZRShape::ParseShape(text.c_str()));
        const auto t1 = std::chrono::steady_clock::now();
        if (!s || static_cast<ZRPolygon&>(*s).plist.size() != n) {
            std::fprintf(stderr, "polygon of %d vertices not read\n", n);
            return -1;
        }
        const double t = std::chrono::duration<double>(t1 - t0).count();
        if (t < best) best = t;
    }
    return best;
}

}  // namespace

int main()
{
    const double t10k = SecondsToParse(10000), t100k = SecondsToParse(benchcase::Pick(100000, 10000));
    if (t10k < 0 || t100k < 0) return 1;
    std::printf("POLYGON parse, 10k vertices: %.2f ms\n", t10k * 1e3);
    std::printf("POLYGON parse, 100k vertices: %.2f ms; ratio to 10k %.1f (linear 10)\n", t100k * 1e3, t100k / t10k);
    return 0;
}
