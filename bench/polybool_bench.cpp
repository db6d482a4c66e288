// Polygon booleans: time per operation for operands of 10 to 10,000
// vertices, its growth from one size to the next, and the time of an
// independent clipping library on the same operands in the same run.
//
// Operands: two wavy rings (smooth star-shaped outlines) turned and offset
// against each other, so that their outlines cross a few dozen times at
// every size, with a trace of random jitter on every vertex; and, as a
// second table, two jagged stars (random radius at every vertex), whose
// outlines cross about once every few edges and whose union holds
// thousands of holes.
//
// Third table: the union of a whole list in one pass, for rows of n squares
// (0.5 wide) at pitch 0.6 (apart) and 0.3 (each overlapping the next: one
// outline), against the peer's union of the same list.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "zrcore/materials/zrpolybool.h"

#ifdef ZR_HAVE_POLYCLIPPING
#include <clipper.hpp>
#include "benchcase.h"
#endif

namespace {

typedef PointT<double> P2;
typedef List<PointT<double>> Poly;
typedef List<List<PointT<double>>*> PolyList;

std::vector<P2> Ring(std::mt19937& rng, int n, double cx, double cy, double phase, bool jagged)
{
    std::uniform_real_distribution<double> r(0.7, 1.0), jitter(-1e-4, 1e-4);
    std::vector<P2> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        const double rr = jagged ? r(rng) : 1 + 0.2 * std::sin(9 * t + phase) + jitter(rng) / n;
        v.push_back(P2(cx + rr * std::cos(t), cy + rr * std::sin(t)));
    }
    return v;
}

Poly ToPoly(const std::vector<P2>& v)
{
    Poly p;
    for (const P2& q : v) p.append(q);
    return p;
}

template <class F>
double SecondsPerCall(F&& f)
{
    // Repeat until at least 0.2 s have passed; the best of three rounds.
    double best = 1e300;
    for (int round = 0; round < benchcase::Reps(3); ++round) {
        int calls = 0;
        const auto t0 = std::chrono::steady_clock::now();
        double dt = 0;
        do {
            f();
            ++calls;
            dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } while (dt < benchcase::Pick(0.2, 0.0));
        best = std::min(best, dt / calls);
    }
    return best;
}

#ifdef ZR_HAVE_POLYCLIPPING
ClipperLib::Path ToPath(const std::vector<P2>& v)
{
    const double scale = std::ldexp(1.0, 36);
    ClipperLib::Path p;
    for (const P2& q : v)
        p.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * scale)),
                                         static_cast<ClipperLib::cInt>(std::llround(q.y * scale))));
    return p;
}
#endif

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<int> sizes = benchcase::Sizes({10, 100, 1000, 10000});
    const char* names[] = {"intersect", "union", "difference"};
    for (int jagged = 0; jagged < 2; ++jagged) {
        std::printf("%s\n%-10s %7s %14s %8s %14s %8s\n", jagged ? "\njagged stars" : "wavy rings", "operation", "n",
                    "ours [us/op]", "growth", "peer [us/op]", "ratio");
        for (int op = 0; op < 3; ++op) {
            double prev = 0;
            for (int n : sizes) {
                std::mt19937 rng(42u + static_cast<unsigned>(n));
                const std::vector<P2> a = Ring(rng, n, 0, 0, 0, jagged), b = Ring(rng, n, 0.15, 0.1, 1.3, jagged);
                const Poly pa = ToPoly(a), pb = ToPoly(b);
                int pieces = 0;
                const double ours = SecondsPerCall([&] {
                    PolyList r;
                    pieces = op == 0   ? zrIntersectPolygons(r, pa, pb, 1e-9)
                             : op == 1 ? zrAddPolygons(r, pa, pb, 1e-9)
                                       : zrSubtractPolygons(r, pa, pb, 1e-9);
                    for (int i = 1; i <= r.size(); ++i) delete r[i];
                    r.unalloc();
                });
                double peer = 0;
#ifdef ZR_HAVE_POLYCLIPPING
                const ClipperLib::Path ca = ToPath(a), cb = ToPath(b);
                peer = SecondsPerCall([&] {
                    ClipperLib::Clipper c;
                    c.AddPath(op == 2 ? cb : ca, ClipperLib::ptSubject, true);
                    c.AddPath(op == 2 ? ca : cb, ClipperLib::ptClip, true);
                    ClipperLib::Paths out;
                    c.Execute(op == 0   ? ClipperLib::ctIntersection
                              : op == 1 ? ClipperLib::ctUnion
                                        : ClipperLib::ctDifference,
                              out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
                });
#endif
                char growth[32] = "-";
                if (prev > 0) std::snprintf(growth, sizeof growth, "%.1fx", ours / prev);
                std::printf("%-10s %7d %14.1f %8s %14.1f %7.2fx   (%d pieces)\n", names[op], n, ours * 1e6, growth,
                            peer * 1e6, peer > 0 ? ours / peer : 0.0, pieces);
                prev = ours;
            }
        }
    }
    std::printf("\nlist union of a row of n squares\n%-12s %7s %12s %8s %12s %8s\n", "row", "n", "ours [s]", "growth",
                "peer [s]", "ratio");
    for (double pitch : {0.6, 0.3}) {
        double prev = 0;
        for (int n : benchcase::Sizes({1000, 10000, 100000})) {
            PolyList in;
            for (int k = 0; k < n; ++k) {
                Poly* p = new Poly;
                const double x = k * pitch;
                p->append(P2(x, 0));
                p->append(P2(x + 0.5, 0));
                p->append(P2(x + 0.5, 0.5));
                p->append(P2(x, 0.5));
                in.append(p);
            }
            int pieces = 0;
            auto t0 = std::chrono::steady_clock::now();
            PolyList out;
            pieces = zrUnitePolygons(out, in, 1e-9);
            const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            for (int i = 1; i <= out.size(); ++i) delete out[i];
            double peer = 0;
#ifdef ZR_HAVE_POLYCLIPPING
            // The peer's sweep takes minutes for 10^5 squares on one row.
            if (n <= 10000) {
                t0 = std::chrono::steady_clock::now();
                ClipperLib::Clipper c;
                for (int i = 1; i <= in.size(); ++i) {
                    std::vector<P2> v;
                    for (int k = 1; k <= in[i]->size(); ++k) v.push_back((*in[i])[k]);
                    c.AddPath(ToPath(v), ClipperLib::ptSubject, true);
                }
                ClipperLib::Paths res;
                c.Execute(ClipperLib::ctUnion, res, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
                peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
#endif
            for (int i = 1; i <= in.size(); ++i) delete in[i];
            char growth[32] = "-";
            if (prev > 0) std::snprintf(growth, sizeof growth, "%.1fx", ours / prev);
            std::printf("%-12s %7d %12.3f %8s %12.3f %7.2fx   (%d pieces)\n", pitch > 0.5 ? "apart" : "overlapping", n,
                        ours, growth, peer, peer > 0 ? ours / peer : 0.0, pieces);
            prev = ours;
        }
    }
    return 0;
}
