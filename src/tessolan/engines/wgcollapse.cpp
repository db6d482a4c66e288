#include "tessolan/engines/wgcollapse.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "tessolan/engines/wgclocale.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"

namespace {

using cx = std::complex<double>;

// The slices of a guide as the collapse walks them: left edges, widths and
// per slice the layer stack (the slab with its etch removed) from the
// bottom, each layer's thickness and complex index.
struct SliceStacks {
    struct Layer {
        double t;
        cx n;
    };
    std::vector<double> width;
    std::vector<std::vector<Layer>> layers;

    // The index of a layer is the guide's prepared permittivity at the
    // layer's centre (the slab copy carries no prepared values).
    explicit SliceStacks(RWGuide& g)
    {
        wgGetRixWorkSp ws;
        double left = 0;
        for (int s = 1; s <= g.nSlices(); ++s) {
            const double w = g.slice(s).width.GetValue();
            width.push_back(w);
            wgSlabWG slab;
            g.GetSliceSlab(s, slab);
            std::vector<Layer> ls;
            double bottom = 0;
            for (int l = 1; l <= slab.nLayers(); ++l) {
                const double t = slab.layer(l).size.GetValue();
                CStensor eps;
                g.GetEpsAt(eps, left + w / 2, bottom + t / 2, ws);
                ls.push_back({t, std::sqrt(eps.xx)});
                bottom += t;
            }
            layers.push_back(ls);
            left += w;
        }
        g.FreeWorkSpace(ws);
    }
    // The slice holding x (negative x is 0; beyond the last, the last).
    int SliceAt(double x) const
    {
        if (x < 0) x = 0;
        double right = 0;
        for (size_t s = 0; s < width.size(); ++s) {
            right += width[s];
            if (x < right) return int(s);
        }
        return int(width.size()) - 1;
    }
    // The layer of slice s holding y, in the same way.
    int LayerAt(int s, double y) const
    {
        if (y < 0) y = 0;
        const std::vector<Layer>& ls = layers[size_t(s)];
        double top = 0;
        for (size_t l = 0; l < ls.size(); ++l) {
            top += ls[l].t;
            if (y < top) return int(l);
        }
        return int(ls.size()) - 1;
    }
    bool Empty() const
    {
        if (width.empty()) return true;
        for (const auto& ls : layers)
            if (ls.empty()) return true;
        return false;
    }
};

// The power density of the profile as array P[i][j] over the display
// window, with its upper bounds.
bool PowerArray(wgVMProfile& profile, Array2d<float>& P, int& NX, int& NY)
{
    if (zrerr()) return false;
    profile.MakeArray(P, 316, false, nullptr, nullptr, true);
    if (zrerr() || !P.alloced()) return false;
    NX = P.get_ubd1();
    NY = P.get_ubd2();
    return NX >= 0 && NY >= 0;
}

void Prepare(RWGuide& guide, const wgVMProfile& profile, Materbase* db)
{
    if (profile.lambda > 0 && guide.getLambda() != profile.lambda) guide.Prepare(profile.lambda, db);
}

// result(k) = acc / W; a line without weight repeats the one before (1 on
// the first two lines, where there is nothing sound to repeat).
void Finish(std::vector<cx>& result, const std::vector<cx>& acc, const std::vector<double>& W)
{
    for (size_t k = 0; k < acc.size(); ++k) {
        if (W[k] > 0)
            result[k] = acc[k] / W[k];
        else
            result[k] = k <= 1 ? cx(1, 0) : result[k - 1];
    }
}

void Write(const char* fileName, const std::vector<cx>& result, double step)
{
    if (zrerr()) return;
    FILE* f = efopen(fileName, "w");
    if (!f) {
        if (!zrerr()) zrerr().set("Failed to open file \"%s\"\n", fileName ? fileName : "");
        return;
    }
    wgCLocaleScope cLocale;
    for (size_t k = 0; k < result.size(); ++k)
        std::fprintf(f, "%12.14g %12.7f %12.7f\n", double(k) * step, result[k].real(), result[k].imag());
    std::fclose(f);
}

// The mode's power on the profile's grid and the guide prepared at its
// wavelength, with the grid steps and the guide's height; false with the
// error pending when either fails.
bool SetUp(RWGuide& guide, wgVMProfile& profile, Materbase* db, Array2d<float>& P, int& NX, int& NY, double& dx,
           double& dy, double& h)
{
    if (!PowerArray(profile, P, NX, NY)) return false;
    Prepare(guide, profile, db);
    if (zrerr()) return false;
    double w = 0;
    guide.GetSize(w, h);
    dx = NX > 0 ? w / NX : w;
    dy = NY > 0 ? h / NY : h;
    return true;
}

}  // namespace

void CollapseToXProfile(RWGuide& guide, wgVMProfile& profile, int mode, const char* fileName, Materbase* db)
{
    Array2d<float> P;
    int NX = 0, NY = 0;
    double dx = 0, dy = 0, h = 0;
    if (!SetUp(guide, profile, db, P, NX, NY, dx, dy, h)) return;
    const SliceStacks st(guide);
    if (st.Empty()) {
        zrerr().set("Can only collapse an RWG guide");
        return;
    }
    if (mode != 0) {
        for (int j = 0; j <= NY; ++j) {
            double s = 0;
            for (int i = 0; i <= NX; ++i) s += P[i][j];
            for (int i = 0; i <= NX; ++i) P[i][j] = float(s);
        }
    }
    std::vector<cx> acc(size_t(NX) + 1), result(size_t(NX) + 1);
    std::vector<double> W(size_t(NX) + 1);
    for (int i = 0; i <= NX; ++i) {
        const int s = st.SliceAt(i * dx);
        const auto& ls = st.layers[size_t(s)];
        double y = 0;
        for (size_t l = size_t(st.LayerAt(s, 0)); l < ls.size(); ++l) {
            const double t = ls[l].t;
            int nsub = int(t / dy + 0.5);
            if (nsub < 1) nsub = 1;
            const double step = t / nsub;
            for (int q = 0; q < nsub; ++q) {
                y += step / 2;
                int k = int(y / dy + 0.5);
                if (k > NY) k = NY;
                const double v = std::sqrt(std::fabs(double(P[i][k])));
                acc[size_t(i)] += ls[l].n * v * step;
                W[size_t(i)] += v * step;
                y += step / 2;
            }
            if (y >= h) break;
        }
    }
    Finish(result, acc, W);
    Write(fileName, result, dx);
}

void CollapseToYProfile(RWGuide& guide, wgVMProfile& profile, int mode, const char* fileName, Materbase* db)
{
    Array2d<float> P;
    int NX = 0, NY = 0;
    double dx = 0, dy = 0, h = 0;
    if (!SetUp(guide, profile, db, P, NX, NY, dx, dy, h)) return;
    const SliceStacks st(guide);
    if (st.Empty()) {
        zrerr().set("Can only collapse an RWG guide");
        return;
    }
    if (mode != 0) {
        for (int i = 0; i <= NX; ++i) {
            double s = 0;
            for (int j = 0; j <= NY; ++j) s += P[i][j];
            for (int j = 0; j <= NY; ++j) P[i][j] = float(s);
        }
    }
    std::vector<cx> acc(size_t(NY) + 1), result(size_t(NY) + 1);
    std::vector<double> W(size_t(NY) + 1);
    for (int j = 0; j <= NY; ++j) {
        for (int i = 0; i <= NX; ++i) {
            const int s = st.SliceAt(i * dx);
            const int l = st.LayerAt(s, j * dy);
            const double v = std::sqrt(std::fabs(double(P[i][j])));
            acc[size_t(j)] += st.layers[size_t(s)][size_t(l)].n * v;
            W[size_t(j)] += v;
        }
    }
    Finish(result, acc, W);
    Write(fileName, result, dy);
}

void wgCollapseGuide(WGuide& guide, wgVMProfile& profile, int direction, int mode, const char* fileName,
                     Materbase* db)
{
    auto* rwg = dynamic_cast<RWGuide*>(&guide);
    if (!rwg) {
        zrerr().set("Can only collapse an RWG guide");
        return;
    }
    if (direction != 0)
        CollapseToYProfile(*rwg, profile, mode, fileName, db);
    else
        CollapseToXProfile(*rwg, profile, mode, fileName, db);
}
