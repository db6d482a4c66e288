// The collapse of a slice guide into a one-dimensional index profile,
// against averages worked out by hand: a guide of one material, a layered
// guide under a uniform field (the thickness-weighted mean), columns
// without field, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/engines/wgcollapse.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

// Slices of the given widths, each the same stack of (index, thickness)
// from the bottom, prepared at 1.55 um.
std::unique_ptr<RWGuide> ClGuide(const std::vector<double>& widths, const std::vector<std::pair<double, double>>& stack)
{
    std::unique_ptr<RWGuide> g(new RWGuide);
    for (size_t s = 0; s < widths.size(); ++s) {
        zrRefPtr<wgSlabWG> slab(new wgSlabWG);
        for (const auto& l : stack) {
            wgLayer w;
            w.nr = zrParameter<double>(l.first);
            w.size = l.second;
            slab->AppendLayer(w);
        }
        g->InsertSlice(int(s) + 1, slab.get());
        g->SetSliceWidth(int(s) + 1, zrParameter<double>(widths[s]));
    }
    g->Prepare(1.55, nullptr);
    return g;
}

// Ex = Hy = f(x) over the guide's window on an nx by ny grid (Pz = f^2).
void ClUniform(wgVMProfile& p, double w, double h, int nx, int ny, double (*f)(int i))
{
    wgProfileGrid g;
    g.nx = nx;
    g.ny = ny;
    g.xmax = w;
    g.ymax = h;
    p.SetGrid(g, false);
    p.Zero(false);
    wgVMPLine l;
    for (int i = 0; i <= nx; ++i) {
        p.GetStoredLine(l, i);
        for (int j = 0; j <= ny; ++j) {
            l.re[0][j] = float(f(i));  // Ex
            l.re[4][j] = float(f(i));  // Hy
        }
    }
    p.components = WG_CPT_ALL;
    p.lambda = 1.55;
    // A propagating mode: the transverse product is its power.
    p.setBeta(std::complex<double>(6.0, 0.0));
}

double ClOne(int) { return 1.0; }
// No field in columns 0, 1 and 3.
double ClGaps(int i) { return (i <= 1 || i == 3) ? 0.0 : 1.0; }

struct ClLine {
    double pos, re, im;
    std::string text;
};

std::vector<ClLine> ClRead(const std::string& path)
{
    std::vector<ClLine> out;
    std::ifstream in(path);
    for (std::string s; std::getline(in, s);) {
        ClLine l;
        l.text = s;
        std::istringstream(s) >> l.pos >> l.re >> l.im;
        out.push_back(l);
    }
    return out;
}

std::string ClFile(const char* name) { return std::string(ZR_BINARY_DIR) + "/tests/collapse_" + name; }

TEST(Collapse, OneMaterialGivesItsIndexOnEveryLine)
{
    std::unique_ptr<RWGuide> g = ClGuide({1.0, 2.0, 1.0}, {{1.7, 0.5}, {1.7, 1.5}});
    wgVMProfile p;
    ClUniform(p, 4.0, 2.0, 60, 40, ClOne);
    struct ClRow {
        int direction, mode;
        size_t lines;
        double step;
    };
    for (const ClRow& r : {ClRow{0, 0, 61, 4.0 / 60}, ClRow{0, 1, 61, 4.0 / 60}, ClRow{1, 0, 41, 0.05}, ClRow{1, 1, 41, 0.05}}) {
        SCOPED_TRACE("direction " + std::to_string(r.direction) + " mode " + std::to_string(r.mode));
        zrerr().reset();
        const std::string f = ClFile("one.out");
        std::remove(f.c_str());
        wgCollapseGuide(*g, p, r.direction, r.mode, f.c_str());
        ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        const std::vector<ClLine> lines = ClRead(f);
        ASSERT_EQ(lines.size(), r.lines);
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_NEAR(lines[k].pos, k * r.step, 1e-12);
            EXPECT_NEAR(lines[k].re, 1.7, 1e-7) << lines[k].text;
            EXPECT_EQ(lines[k].im, 0.0);
        }
        char want[100];
        std::snprintf(want, sizeof want, "%12.14g %12.7f %12.7f", 0.05 * 40, 1.7, 0.0);
        if (r.direction == 1) {
            EXPECT_EQ(lines.back().text, want);
        }
    }
}

TEST(Collapse, LayersUnderAUniformFieldGiveTheThicknessWeightedMean)
{
    // n 1.5 (1 um) under n 2.0 (3 um): (1.5 * 1 + 2 * 3) / 4 = 1.875 on
    // every line along x, whatever the grid.
    std::unique_ptr<RWGuide> g = ClGuide({0.5, 0.5}, {{1.5, 1.0}, {2.0, 3.0}});
    for (int ny : {40, 37}) {
        SCOPED_TRACE(ny);
        wgVMProfile p;
        ClUniform(p, 1.0, 4.0, 10, ny, ClOne);
        const std::string f = ClFile("layers.out");
        zrerr().reset();
        CollapseToXProfile(*g, p, 1, f.c_str());
        ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        const std::vector<ClLine> lines = ClRead(f);
        ASSERT_EQ(lines.size(), 11u);
        for (const ClLine& l : lines) EXPECT_NEAR(l.re, 1.875, 1e-6) << l.text;
    }
    // Along y each row is one material.
    wgVMProfile p;
    ClUniform(p, 1.0, 4.0, 10, 40, ClOne);
    const std::string f = ClFile("layers_y.out");
    CollapseToYProfile(*g, p, 0, f.c_str());
    const std::vector<ClLine> lines = ClRead(f);
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_NEAR(lines[5].re, 1.5, 1e-7);
    EXPECT_NEAR(lines[30].re, 2.0, 1e-7);
}

TEST(Collapse, ColumnsWithoutFieldRepeatTheLineBefore)
{
    std::unique_ptr<RWGuide> g = ClGuide({0.5, 0.5}, {{1.5, 1.0}, {2.0, 3.0}});
    wgVMProfile p;
    ClUniform(p, 1.0, 4.0, 10, 40, ClGaps);
    const std::string f = ClFile("gaps.out");
    zrerr().reset();
    CollapseToXProfile(*g, p, 0, f.c_str());
    ASSERT_FALSE(zrerr()) << zrerr().chars(true);
    const std::vector<ClLine> lines = ClRead(f);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].re, 1.0);
    EXPECT_EQ(lines[0].im, 0.0);
    EXPECT_EQ(lines[1].re, 1.0);
    EXPECT_NEAR(lines[2].re, 1.875, 1e-6);
    EXPECT_EQ(lines[3].text.substr(12), lines[2].text.substr(12)) << "column 3 repeats column 2";
}

TEST(Collapse, Refusals)
{
    wgVMProfile p;
    ClUniform(p, 1.0, 4.0, 10, 40, ClOne);
    FWGuide fibre;
    const std::string f = ClFile("refused.out");
    std::remove(f.c_str());
    zrerr().reset();
    wgCollapseGuide(fibre, p, 0, 1, f.c_str());
    EXPECT_STREQ(zrerr().chars(), "Can only collapse an RWG guide");
    EXPECT_FALSE(std::ifstream(f).good());

    // A file that cannot be opened: the error stays, nothing is written.
    std::unique_ptr<RWGuide> g = ClGuide({1.0}, {{1.5, 4.0}});
    zrerr().reset();
    CollapseToXProfile(*g, p, 0, (std::string(ZR_BINARY_DIR) + "/no/such/folder/c.out").c_str());
    EXPECT_TRUE(zrerr());
    zrerr().reset();
}

}  // namespace
