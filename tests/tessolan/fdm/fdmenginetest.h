// Guides and engine runs of the finite-difference engine tests: slice guides
// from tables of (width, layers), the mode sink, the discrete spectrum of a
// metal box.
#ifndef TESTS_TESSOLAN_FDM_FDMENGINETEST_H
#define TESTS_TESSOLAN_FDM_FDMENGINETEST_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessolan/engines/wgeval.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace fdmtest {

struct Lay {
    double eps, d;  // permittivity, thickness (bottom first)
};
struct Slice {
    double width;
    std::vector<Lay> layers;
};

inline zrRefPtr<RWGuide> MakeGuide(const std::vector<Slice>& slices, int walls = WGBC_METAL)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    for (size_t i = 0; i < slices.size(); ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        for (const Lay& l : slices[i].layers) {
            wgLayer w;
            w.size = l.d;
            w.nr = zrParameter<double>(std::sqrt(l.eps));
            s->AppendLayer(w);
        }
        g->InsertSlice(int(i) + 1, s.get());
        g->SetSliceWidth(int(i) + 1, zrParameter<double>(slices[i].width));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = walls;
    return g;
}

// BOX: one slice 2 wide, one layer 1 high, eps 2.25, metal all round.
inline zrRefPtr<RWGuide> Box() { return MakeGuide({{2.0, {{2.25, 1.0}}}}); }

inline wgSolverParms Parms(int options, const std::string& text, double lambda, int hsym = 0, int vsym = 0)
{
    wgSolverParms p;
    p.lambda = lambda;
    p.solvid = 7 | options;
    p.hsymmetry = hsym;
    p.vsymmetry = vsym;
    p.buff = ZRString(text.c_str());
    return p;
}

inline wgZidodParms Zidod(int maxModes, int nx, int ny)
{
    wgZidodParms z;
    z.maxnmodes = maxModes;
    z.nx = nx;
    z.ny = ny;
    return z;
}

struct Sink {
    static std::vector<wgEval>& modes()
    {
        thread_local std::vector<wgEval> m;
        return m;
    }
    static int& limit()
    {
        thread_local int l = 1 << 30;
        return l;
    }
    static bool Take(const wgEval& mode, int, wgBasisSetContext*)
    {
        modes().push_back(mode);
        return int(modes().size()) < limit();
    }
    static void Reset(int lim = 1 << 30)
    {
        modes().clear();
        limit() = lim;
    }
};

// The discrete spectrum of the metal box (W x H, eps, lambda, nx x ny
// steps): Ex modes cos(m pi x / W) sin(n pi y / H), m >= 0, n >= 1; Ey modes
// sin(m pi x / W) cos(n pi y / H), m >= 1, n >= 0.  Largest first.
inline std::vector<double> BoxBeta2(bool ex, bool ey, double W, double H, double eps, double lambda, int nx, int ny,
                                    int count)
{
    const double k0 = 2 * M_PI / lambda, dx = W / nx, dy = H / ny;
    std::vector<double> v;
    auto term = [](double d, int m, int n) {
        const double s = std::sin(m * M_PI / (2.0 * n));
        return 4 / (d * d) * s * s;
    };
    for (int m = 0; m < nx; ++m)
        for (int n = 0; n < ny; ++n) {
            const double b = k0 * k0 * eps - term(dx, m, nx) - term(dy, n, ny);
            if (ex && n >= 1) v.push_back(b);
            if (ey && m >= 1) v.push_back(b);
        }
    std::sort(v.rbegin(), v.rend());
    v.resize(std::min(v.size(), size_t(count)));
    return v;
}

}  // namespace fdmtest

#endif  // TESTS_TESSOLAN_FDM_FDMENGINETEST_H
