// The waveguide generator: shape and slice guides turned into slice guides
// whose permittivity matches the source, the merge thresholds, the segment
// grids and the equal-area ellipse staircase, the options block, the state
// file, and a generated guide going out of date when its material data or
// boundary conditions change.
#include "tessolan/waveguides/rwggenerator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/shape_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "wgtest_support.h"

namespace {

using wgtest::Layer;
using wgtest::Slab;

constexpr double kPi = 3.14159265358979323846;

class Generator : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
    void TearDown() override { zrerr().reset(); }
};

using wgtest::AddShape;

// Sum of width x height of the cells whose permittivity is eps.
double AreaOf(const RWGGenerator& gen, std::complex<double> eps)
{
    double a = 0;
    for (int i = 1; i <= gen.ncols(); ++i) {
        const auto& c = gen.column(i);
        for (size_t j = 0; j < c.cells.size(); ++j)
            if (std::abs(c.cells[j].eps[0] - eps) < 1e-12) a += c.width * c.heights[j];
    }
    return a;
}

// The generated profile's cell at (x, y), found from the column widths and
// cell heights alone.
const WGRegionDataElt* CellAt(const RWGGenerator& gen, double x, double y, double* x0 = nullptr, double* x1 = nullptr,
                              double* y0 = nullptr, double* y1 = nullptr)
{
    double l = 0;
    for (int i = 1; i <= gen.ncols(); ++i) {
        const auto& c = gen.column(i);
        if (x >= l && x < l + c.width) {
            double b = 0;
            for (size_t j = 0; j < c.cells.size(); ++j) {
                if (y >= b && y < b + c.heights[j]) {
                    if (x0) *x0 = l, *x1 = l + c.width, *y0 = b, *y1 = b + c.heights[j];
                    return &c.cells[j];
                }
                b += c.heights[j];
            }
        }
        l += c.width;
    }
    return nullptr;
}

// A 10 x 8 window: a cladding block covering it all, a core rectangle, a
// disk and a graded (incremental) strip in front of the core.
struct ShapeScene {
    MWGuide guide;
    MWGSimpleShape *strip, *core, *disk, *cladding;
    ShapeScene()
    {
        guide.width = 10.0;
        guide.height = 8.0;
        strip = AddShape(guide, "RECTANGLE(1,0.5)", 3.0, 4.0, 0.05, MWG_DRIX);
        strip->hfunctype = 7;  // a profile across the strip: sampled, not one value
        strip->gpar[0] = 0.3;
        core = AddShape(guide, "RECTANGLE(4,1)", 3.0, 4.0, 3.5);
        disk = AddShape(guide, "ELLIPSE(2,3)", 7.5, 4.0, 2.0);
        cladding = AddShape(guide, "RECTANGLE(10,8)", 5.0, 4.0, 1.45);
        guide.Prepare(true, 0);
    }
};

TEST_F(Generator, ShapeGuideBecomesASliceGuideOfTheSamePermittivity)
{
    ShapeScene sc;
    RWGuide out;
    RWGGenerator gen(&sc.guide);
    gen.output = &out;
    gen.lambda = 1.55;
    gen.opts.nxHint = 8;
    gen.opts.nyHint = 8;
    gen.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GT(out.nSlices(), 3);
    EXPECT_TRUE(out.isGenerated());
    double w = 0, h = 0;
    out.GetSize(w, h);
    EXPECT_NEAR(w, 10.0, 1e-9);
    EXPECT_NEAR(h, 8.0, 1e-9);

    // Point by point on a fine grid, away from the outlines: the slice
    // guide's permittivity is the shape guide's.  The disk is a staircase,
    // so its outline gets a band one staircase step wide.
    out.Prepare(1.55, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    wgGetRixWorkSp wsSrc, wsOut;
    auto nearEdge = [](double x, double y) {
        auto band = [](double v, double a, double b, double m) { return std::fabs(v - a) < m || std::fabs(v - b) < m; };
        const bool rect =
            (x > 0.9 && x < 5.1 && band(y, 3.5, 4.5, 0.01)) || (y > 3.4 && y < 4.6 && band(x, 1, 5, 0.01));
        const bool strip = x > 2.4 && x < 3.6 && y > 3.7 && y < 4.3;  // graded: compared cell by cell below
        const double r = std::hypot((x - 7.5) / 1.0, (y - 4.0) / 1.5);
        return rect || strip || std::fabs(r - 1) < 0.25;
    };
    int compared = 0;
    for (int i = 0; i <= 200; ++i)
        for (int j = 0; j <= 160; ++j) {
            const double x = 0.025 + i * 0.04975, y = 0.025 + j * 0.0496875;
            if (nearEdge(x, y)) continue;
            CStensor a, b;
            sc.guide.GetEpsAt(a, x, y, wsSrc);
            out.GetEpsAt(b, x, y, wsOut);
            ASSERT_NEAR(std::abs(a.xx - b.xx), 0.0, 1e-9) << x << "," << y;
            ASSERT_NEAR(std::abs(a.zz - b.zz), 0.0, 1e-9) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 25000);

    // The disk keeps its area: the staircase matches the ellipse sector by
    // sector (hints 8 and 8 give 9 columns, an odd corner count).
    EXPECT_NEAR(AreaOf(gen, 4.0), kPi * 1.0 * 1.5, 1e-9);

    // Cells without a region of their own (the graded strip's) hold the
    // mean of the source sampled at the centres of the sub-cells that the
    // sample spacing gives: recomputed here from the source alone.
    const double sx = 10.0 / gen.opts.sampleXRES, sy = 8.0 / gen.opts.sampleYRES;
    for (double px : {2.55, 2.8, 3.05, 3.3}) {
        SCOPED_TRACE(px);
        double x0, x1, y0, y1;
        const WGRegionDataElt* c = CellAt(gen, px, 4.02, &x0, &x1, &y0, &y1);
        ASSERT_NE(c, nullptr);
        const int nsx = std::max(int((x1 - x0) / sx + 0.5), 1), nsy = std::max(int((y1 - y0) / sy + 0.5), 1);
        std::complex<double> mean = 0;
        for (int l = 1; l <= nsx; ++l)
            for (int m = 1; m <= nsy; ++m) {
                wgRegion r;
                sc.guide.GetRegionAt(r, (l - 0.5) * (x1 - x0) / nsx + x0, (m - 0.5) * (y1 - y0) / nsy + y0, wsSrc);
                mean += r.eps.xx;
            }
        mean /= double(nsx) * nsy;
        EXPECT_NEAR(std::abs(c->eps[0] - mean), 0.0, 1e-12);
        EXPECT_GT(c->eps[0].real(), 3.5 * 3.5) << "the strip adds to the core";
    }
}

TEST_F(Generator, FrontShapeWinsWhereShapesOverlapInPerElementMode)
{
    MWGuide g;
    g.width = 6.0;
    g.height = 4.0;
    AddShape(g, "RECTANGLE(2,2)", 2.5, 2.0, 3.0);  // shape 1, in front
    AddShape(g, "RECTANGLE(2,2)", 3.5, 2.0, 2.0);  // shape 2 behind it
    g.Prepare(true, 0);
    RWGuide out;
    RWGGenerator gen(&g);
    gen.output = &out;
    gen.lambda = 1.0;
    gen.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    struct Row {
        const char* name;
        double x, y, eps;
    } rows[] = {{"only shape 1", 1.75, 2.0, 9.0},
                {"both: shape 1 wins", 3.0, 2.0, 9.0},
                {"only shape 2", 4.25, 2.0, 4.0},
                {"neither: vacuum", 5.5, 3.5, 1.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const WGRegionDataElt* c = CellAt(gen, r.x, r.y);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(std::abs(c->eps[0] - r.eps), 0.0, 1e-12);
    }
    // Boundaries at 1.5, 2.5, 3.5 and 4.5: five columns, nothing thinner.
    EXPECT_EQ(gen.ncols(), 5);
}

TEST_F(Generator, MissingHintsStopPerElementGeneration)
{
    MWGuide g;
    g.width = 4.0;
    g.height = 4.0;
    AddShape(g, "RECTANGLE(1,1)", 2.0, 2.0, 3.0);
    g.Prepare(true, 0);
    RWGuide out;
    RWGGenerator gen(&g);
    gen.output = &out;
    gen.lambda = 1.0;
    gen.opts.nxHint = 0;
    gen.Update(nullptr);
    ASSERT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "nxHint or nyHint unset in RWG Generator options");
}

TEST_F(Generator, RibPerElementKeepsEverySliceAndLayer)
{
    zrRefPtr<RWGuide> rib(new RWGuide);
    zrRefPtr<wgSlabWG> soi = Slab({{2.0, 1.444}, {0.22, 3.476}, {1.0, 1.0}});
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(rib->InsertSlice(i, soi.get()));
        rib->SetSliceWidth(i, zrParameter<double>(i == 2 ? 0.5 : 2.0));
        rib->SetSliceEtch(i, zrParameter<double>(i == 2 ? 0.0 : 1.13));
    }
    rib->lhsbc.type = WGBC_MAGWALL;
    RWGuide out;
    RWGGenerator gen(rib.get());
    gen.output = &out;
    gen.lambda = 1.55;
    gen.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(out.nSlices(), 3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        wgSlabWG want, got;
        rib->GetSliceSlab(i, want);
        out.GetSliceSlab(i, got);
        EXPECT_DOUBLE_EQ(out.slice(i).width.GetValue(), rib->slice(i).width.GetValue());
        ASSERT_EQ(got.nLayers(), want.nLayers());
        for (int l = 1; l <= want.nLayers(); ++l) {
            EXPECT_NEAR(got.layer(l).size.GetValue(), want.layer(l).size.GetValue(), 1e-12);
            EXPECT_NEAR(got.layer(l).nr.xx.GetValue(), want.layer(l).nr.xx.GetValue(), 1e-12);
        }
    }
    EXPECT_EQ(out.lhsbc.type.GetValue(), WGBC_MAGWALL) << "the generated guide keeps the source's walls";
}

// Two sampled columns of width 1 that differ by d in every permittivity
// component over the whole height: their cost is 3 d (weights 1^1.5, the
// mean half-way), so they merge below 1e-10 and stay apart above it.  One
// column's neighbouring layers merge likewise when 3 d < 1e-10.
TEST_F(Generator, NearIdenticalNeighboursMergeAtTheThreshold)
{
    struct Row {
        const char* name;
        double d;
        int cols;
    } rows[] = {
        {"identical", 0.0, 1},
        {"just below the threshold", 0.9e-10 / 3, 1},
        {"just above the threshold", 1.1e-10 / 3, 2},
        {"clearly different", 1e-3, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrRefPtr<RWGuide> g(new RWGuide);
        // The index n is chosen so that n^2 = 2.25 + d exactly enough.
        zrRefPtr<wgSlabWG> a = Slab({{1.0, 1.5}});
        zrRefPtr<wgSlabWG> b = Slab({{1.0, std::sqrt(2.25 + r.d)}});
        ASSERT_TRUE(g->InsertSlice(1, a.get()));
        ASSERT_TRUE(g->InsertSlice(2, b.get()));
        RWGuide out;
        RWGGenerator gen(g.get());
        gen.output = &out;
        gen.lambda = 1.0;
        gen.opts.genMode = NEPOptions::GEN_ADAPTIVE;
        gen.opts.sampleXRES = 2;
        gen.opts.sampleYRES = 4;
        gen.opts.profileXRES = 2;
        gen.opts.profileYRES = 4;
        gen.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // The real difference after squaring, against the rule itself.
        const double d = std::fabs(b->layer(1).eps.xx.real() - 2.25);
        ASSERT_EQ(3 * d < 1e-10, r.cols == 1) << "row sits on the side of the threshold it names";
        EXPECT_EQ(gen.ncols(), r.cols);
        EXPECT_EQ(out.nSlices(), r.cols);
        for (int i = 1; i <= gen.ncols(); ++i) EXPECT_EQ(gen.column(i).cells.size(), 1u) << "uniform column";
    }
}

TEST_F(Generator, LayeredGuideReducesToOneColumnOfItsLayers)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    zrRefPtr<wgSlabWG> s = Slab({{1.0, 1.45}, {0.5, 3.5}, {1.0, 1.0}});
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(g->InsertSlice(i, s.get()));
        g->SetSliceWidth(i, zrParameter<double>(0.5 + i));
    }
    RWGuide out;
    RWGGenerator gen(g.get());
    gen.output = &out;
    gen.lambda = 1.0;
    gen.opts.genMode = NEPOptions::GEN_ADAPTIVE;
    gen.opts.sampleXRES = 40;
    gen.opts.sampleYRES = 50;  // rows of 0.05: the boundaries fall on rows
    gen.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(gen.ncols(), 1);
    EXPECT_NEAR(gen.column(1).width, 1.5 + 2.5 + 3.5 + 4.5, 1e-9);
    const std::vector<std::pair<double, double>> want = {{1.0, 1.45 * 1.45}, {0.5, 12.25}, {1.0, 1.0}};
    ASSERT_EQ(gen.column(1).cells.size(), want.size());
    for (size_t j = 0; j < want.size(); ++j) {
        EXPECT_NEAR(gen.column(1).heights[j], want[j].first, 1e-9) << j;
        EXPECT_NEAR(gen.column(1).cells[j].eps[0].real(), want[j].second, 1e-12) << j;
    }
}

TEST_F(Generator, BoxAveragingAndTheModesWithoutAPath)
{
    FWGuide f;  // a fibre has no per-element path
    f.AppendLayer(Layer(2.0, 1.5));
    f.AppendLayer(Layer(3.0, 1.45));
    RWGuide out;
    RWGGenerator gen(&f);
    gen.output = &out;
    gen.lambda = 1.0;
    struct Row {
        const char* name;
        int mode, px, py;
        const char* error;
    } rows[] = {
        // Refused naming what to set.
        {"per element on a fibre", 0, 15, 25,
         "RWGGenerator: this guide has no elements to cut into slices by: generator mode 0 (per element) serves "
         "shape guides only\nset the generator mode of the solver parameters (svp.buff) to 1 (uniform, box "
         "averages), 2 (uniform) or 3 (adaptive); for film mode matching it is the 9th number of \"V2 nmode mmatch "
         "inverseMM sampleNX sampleNY finalNX finalNY genMode nxHint nyHint\"\n"},
        {"unknown mode", 7, 15, 25, "invalid generator mode\n"},
        {"box average", 1, 6, 6, nullptr},
        {"box average, more columns than samples", 2, 45, 6, nullptr},
        {"box average, finer than the samples both ways", 1, 45, 45, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        gen.opts.genMode = r.mode;
        gen.opts.sampleXRES = gen.opts.sampleYRES = 30;
        gen.opts.profileXRES = r.px;
        gen.opts.profileYRES = r.py;
        gen.Generate();
        if (r.error) {
            ASSERT_TRUE(zrerr());
            EXPECT_STREQ(zrerr().chars(), r.error);
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(gen.ncols(), r.px);
        double w = 0, h = 0;
        f.GetSize(w, h);
        wgGetRixWorkSp ws;
        // The fibre's permittivity in the sample cell that holds the centre
        // of output cell (i, j), found in integers: the centre (2i + 1) /
        // (2 px) lies in sample cell k when k / 30 <= it < (k + 1) / 30 (a
        // centre on a sample boundary takes the sample above it).
        auto sampled = [&](int i, int j) {
            const int k = 30 * (2 * i + 1) / (2 * r.px), m = 30 * (2 * j + 1) / (2 * r.py);
            wgRegion reg;
            f.GetRegionAt(reg, (k + 0.5) * w / 30, (m + 0.5) * h / 30, ws);
            return reg.eps.xx;
        };
        // Output columns holding no sample centre, counted in integers: the
        // centre (2k + 1) / 60 lies strictly inside (i / px, (i + 1) / px)
        // when 60 i < (2k + 1) px < 60 (i + 1).  (With px = 45 no centre
        // falls on a boundary.)  Such a column takes the samples nearest
        // its cells' centres: no cell is left without a material.
        int without = 0, empty = 0;
        for (int i = 0; i < r.px; ++i) {
            bool any = false;
            for (int k = 0; k < 30; ++k)
                any = any || (60 * i < (2 * k + 1) * r.px && (2 * k + 1) * r.px < 60 * (i + 1));
            without += any ? 0 : 1;
            const auto& c = gen.column(i + 1);
            for (size_t j = 0; j < c.cells.size(); ++j) {
                empty += std::abs(c.cells[j].eps[0]) < 1.0 ? 1 : 0;
                if (any) continue;
                EXPECT_EQ(c.cells[j].eps[0], sampled(i, int(j))) << i << " " << j;
            }
        }
        EXPECT_EQ(without, r.px > 30 ? r.px - 30 : 0);
        EXPECT_EQ(empty, 0);
        if (r.px != 6) continue;
        // 5 x 5 samples in every cell: the area integral of the permittivity
        // over the cells is the one over the samples, taken here from the
        // fibre at the sample centres.
        std::complex<double> cells = 0, samples = 0;
        for (int i = 1; i <= gen.ncols(); ++i)
            for (size_t j = 0; j < gen.column(i).cells.size(); ++j)
                cells += gen.column(i).cells[j].eps[0] * gen.column(i).width * gen.column(i).heights[j];
        for (int i = 0; i < 30; ++i)
            for (int j = 0; j < 30; ++j) {
                wgRegion reg;
                f.GetRegionAt(reg, (i + 0.5) * w / 30, (j + 0.5) * h / 30, ws);
                samples += reg.eps.xx * (w / 30) * (h / 30);
            }
        EXPECT_NEAR(std::abs(cells - samples), 0.0, 1e-9 * std::abs(samples));
        EXPECT_GT(std::abs(samples), 1.45 * 1.45 * w * h * 0.99);
    }
}

TEST_F(Generator, SegmentBoundariesMergeWithinTheTolerance)
{
    const double W = 10.0, tol = 1e-5;
    struct Row {
        const char* name;
        double gap;  // between a's and b's inner boundary, in units of W
        int segments;
    } rows[] = {
        {"half the tolerance apart: one boundary", 0.5e-5, 2},
        {"twice the tolerance apart: two", 2e-5, 3},
        {"the same boundary", 0, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SegWList a, b, out;
        a.lengths = {4.0, 6.0};
        b.lengths = {4.0 + r.gap * W, 6.0 - r.gap * W};
        MergeBoundaries(out, a, b, tol, 0, W);
        ASSERT_EQ(out.n(), r.segments);
        double sum = 0;
        for (double l : out.lengths) sum += l;
        EXPECT_NEAR(sum, W, 1e-12);
        EXPECT_DOUBLE_EQ(out.start, 0.0);
    }
    SegWList a, empty, out;
    a.lengths = {1, 2};
    MergeBoundaries(out, a, empty, tol, 0, W);
    EXPECT_EQ(out.lengths, a.lengths) << "an empty list adds nothing";
    // A list reaching past the window is cut at its top.
    SegWList longer;
    longer.lengths = {3, 9};
    MergeBoundaries(out, a, longer, tol, 0, W);
    EXPECT_EQ(out.lengths, (std::vector<double>{1, 2, 7}));
}

TEST_F(Generator, EllipseStaircaseKeepsTheAreaForOddCornerCounts)
{
    std::vector<double> x, y;
    EqualAreaQuadrant(1, x, y);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_NEAR(x[0], std::sqrt(kPi / 4), 1e-15);
    EXPECT_NEAR(y[0], std::sqrt(kPi / 4), 1e-15);

    MWGuide g;
    g.width = 20.0;
    g.height = 20.0;
    MWGSimpleShape* e = AddShape(g, "ELLIPSE(6,4)", 10.0, 10.0, 2.0);
    ASSERT_NE(e, nullptr);
    g.Prepare(true, 0);
    const double gg = 3.0, hh = 2.0;
    struct Row {
        const char* name;
        int nx, ny, columns;
        double area;  // over g h
    } rows[] = {
        {"one column: the ellipse's area as a rectangle", 1, 1, 1, kPi},
        {"hints 4 and 5: 4 raised to 5 columns", 4, 5, 5, kPi},
        {"3 columns: an even corner count misses a sector", 3, 3, 3, 2.9796},
        {"61 columns", 60, 61, 61, kPi},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SegWGrid s;
        ShapeGrid(s, *e, r.nx, r.ny);
        ASSERT_EQ(s.ncols(), r.columns);
        double area = 0, w = 0;
        for (int i = 0; i < s.ncols(); ++i) {
            ASSERT_EQ(s.columns[i].n(), 1);
            EXPECT_EQ(s.regions[i][0], e);
            area += s.widths[i] * s.columns[i].lengths[0];
            w += s.widths[i];
            // mirror images, centred on the ellipse
            const int k = s.ncols() - 1 - i;
            EXPECT_NEAR(s.widths[i], s.widths[k], 1e-12);
            EXPECT_NEAR(s.columns[i].start + s.columns[i].lengths[0] / 2, 10.0, 1e-12);
        }
        EXPECT_NEAR(s.start + w / 2, 10.0, 1e-12);
        EXPECT_NEAR(area / (gg * hh), r.area, r.area == kPi ? 1e-12 : 1e-4);
    }
    // Rotated or graded ellipses are sampled on their bounding box.
    e->placement.angle = 10.0;
    SegWGrid s;
    ShapeGrid(s, *e, 3, 4);
    EXPECT_EQ(s.ncols(), 3);
    EXPECT_EQ(s.columns[0].n(), 4);
    EXPECT_EQ(s.regions[0][0], nullptr);
}

TEST_F(Generator, OptionsBlockVersionsAndBounds)
{
    NEPOptions a, b;
    b.nxHint = 9;
    EXPECT_TRUE(a == b) << "hints take no part in the comparison";
    b.profileYRES = 7;
    EXPECT_FALSE(a == b);

    NEPOptions w;
    w.genMode = 3;
    w.sampleXRES = 120;
    w.sampleYRES = 80;
    w.profileXRES = 11;
    w.profileYRES = 13;
    w.nxHint = 2;
    w.nyHint = 4;
    TextBlock* written = w.WriteTB();
    ASSERT_NE(written, nullptr);
    NEPOptions r;
    ASSERT_TRUE(r.ReadTB(*written)) << zrerr().chars();
    EXPECT_TRUE(r == w);
    EXPECT_EQ(r.nxHint, 2);
    EXPECT_EQ(r.nyHint, 4);

    struct Row {
        const char* name;
        const char* text;
        bool ok;
        int genMode, nxHint;
    } rows[] = {
        {"1.1 keeps the hints", "begin <nep_options(1.1)>\n 2\n 10 10\n 5 5\nend\n", true, 2, 5},
        {"1.0 reads", "begin <nep_options(1.0)>\n 1 // genMode\n 10 20\n 5 6\nend\n", true, 1, 5},
        {"1.2 reads the hints", "begin <nep_options(1.2)>\n 0\n 10 10\n 5 5\n 7 8\nend\n", true, 0, 7},
        {"1.3 refused", "begin <nep_options(1.3)>\n 0\n 10 10\n 5 5\n 7 8\nend\n", false, 0, 5},
        {"a sample grid of 10^10 points refused", "begin <nep_options(1.2)>\n 0\n 100000 100000\n 5 5\n 1 1\nend\n",
         false, 0, 5},
        {"a zero resolution refused", "begin <nep_options(1.2)>\n 0\n 0 10\n 5 5\n 1 1\nend\n", false, 0, 5},
        {"a missing line refused", "begin <nep_options(1.2)>\n 0\n 10 10\nend\n", false, 0, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        NEPOptions o;
        TextBlock blk;
        ASSERT_TRUE(blk.LoadBlock(row.text));
        EXPECT_EQ(o.ReadTB(blk), row.ok);
        EXPECT_EQ(o.genMode, row.genMode);
        EXPECT_EQ(o.nxHint, row.nxHint);
        if (!row.ok) {
            EXPECT_EQ(o.sampleXRES, 300) << "a refused block changes nothing";
        }
    }
    zrerr().reset();
    NEPOptions big;
    big.sampleXRES = 100000;
    big.sampleYRES = 100000;
    EXPECT_FALSE(big.Check());
}

TEST_F(Generator, StateFileRoundTripAndRejections)
{
    zrRefPtr<RWGuide> src(new RWGuide);
    zrRefPtr<wgSlabWG> s = Slab({{1.0, 1.45}, {0.5, 3.5}});
    ASSERT_TRUE(src->InsertSlice(1, s.get()));
    ASSERT_TRUE(src->InsertSlice(2, Slab({{1.5, 1.45}}).get()));
    RWGuide out;
    RWGGenerator gen(src.get());
    gen.output = &out;
    gen.lambda = 1.3;
    gen.Update(nullptr);
    ASSERT_FALSE(zrerr());

    struct StateIO : RWGGenerator {
        using RWGGenerator::OnLoadState;
        using RWGGenerator::OnSaveState;
        using RWGGenerator::RWGGenerator;
    };
    auto save = [&](RWGGenerator& g) {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::tmpfile(), &std::fclose);
        static_cast<StateIO&>(g).OnSaveState(f.get());
        std::rewind(f.get());
        std::vector<unsigned char> bytes;
        for (int c; (c = std::fgetc(f.get())) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
        return bytes;
    };
    const std::vector<unsigned char> good = save(gen);
    ASSERT_EQ(good.size(), 4u * 3 + 16 + 2 * (4 + 8) + (2 + 1) * (64 + 8));

    auto load = [&](const std::vector<unsigned char>& bytes, int version, RWGuide& target) {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::tmpfile(), &std::fclose);
        std::fwrite(bytes.data(), 1, bytes.size(), f.get());
        std::rewind(f.get());
        StateIO g(src.get());
        g.output = &target;
        g.lambda = 1.3;
        return static_cast<RWGGenerator&>(g).ncols() == 0 && g.OnLoadState(f.get(), version);
    };
    RWGuide back;
    ASSERT_TRUE(load(good, 5, back));
    ASSERT_EQ(back.nSlices(), 2);
    wgSlabWG a, b;
    back.GetSliceSlab(1, a);
    out.GetSliceSlab(1, b);
    ASSERT_EQ(a.nLayers(), 2);
    EXPECT_DOUBLE_EQ(a.layer(2).nr.xx.GetValue(), b.layer(2).nr.xx.GetValue());

    auto patched = [&](size_t at, int32_t v) {
        std::vector<unsigned char> c = good;
        std::memcpy(&c[at], &v, 4);
        return c;
    };
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
        int version;
    } rows[] = {
        {"tag 47", patched(0, 47), 5},
        {"version 4", good, 4},
        {"column count beyond the bound", patched(4, 100001), 5},
        {"negative row count", patched(8, -1), 5},
        {"a cell count the file cannot hold", patched(28, 99999), 5},
        {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 9), 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RWGuide t;
        EXPECT_FALSE(load(r.bytes, r.version, t));
        EXPECT_FALSE(zrerr()) << "a rejected file is no error";
    }
}

TEST_F(Generator, LossyCellBecomesALayerWithThatLoss)
{
    struct Row {
        const char* name;
        std::complex<double> eps;
        int sign;
    } rows[] = {{"loss", {12.25, 0.01}, 1}, {"gain", {12.25, -0.01}, -1}, {"lossless", {12.25, 0}, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MWGuide g;
        g.width = 2.0;
        g.height = 2.0;
        MWGSimpleShape* s = AddShape(g, "RECTANGLE(2,2)", 1.0, 1.0, 1.0);
        ASSERT_NE(s, nullptr);
        g.Prepare(true, 0);
        RWGuide out;
        RWGGenerator gen(&g);
        gen.output = &out;
        gen.lambda = 1.55;
        // The cell as the grid gives it: the shape's prepared permittivity.
        g.Prepare(1.55, nullptr);
        s->eps = CStensor(r.eps);
        SegWGrid grid;
        ShapeGrid(grid, *s, 1, 1);
        gen.width = gen.height = 2.0;
        gen.FillProfile(grid);
        gen.NEProfile2RWG();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        wgSlabWG slab;
        out.GetSliceSlab(1, slab);
        ASSERT_EQ(slab.nLayers(), 1);
        const std::complex<double> n = std::sqrt(r.eps);
        const double k0 = 2 * kPi / 1.55;
        EXPECT_NEAR(slab.layer(1).nr.xx.GetValue(), n.real(), 1e-15);
        EXPECT_GT(slab.layer(1).nr.xx.GetValue(), 3.5 - 1e-15);
        const double alpha = slab.layer(1).alphaCM.xx.GetValue();
        EXPECT_NEAR(alpha, 2 * n.imag() * k0 * 1e4, 1e-9);
        EXPECT_EQ((alpha > 0) - (alpha < 0), r.sign);
        // Prepared again from index and loss, the layer gives the cell back.
        out.Prepare(1.55, nullptr);
        out.GetSliceSlab(1, slab);
        EXPECT_NEAR(std::abs(slab.layer(1).eps.xx - r.eps), 0.0, 1e-12);
        EXPECT_DOUBLE_EQ(out.temp.GetValue(), -1000.0);
    }
}

TEST_F(Generator, BuildFromGuideAndTheCommand)
{
    MWGuide g;
    g.width = 4.0;
    g.height = 2.0;
    AddShape(g, "RECTANGLE(2,1)", 2.0, 1.0, 3.5);
    g.Prepare(true, 0);
    RWGuide out;
    NEPOptions o;
    EXPECT_FALSE(out.BuildFromGuide(g, 0.0, o));
    EXPECT_STREQ(zrerr().chars(), "lambda in solver parms must be positive!\n");
    zrerr().reset();
    ASSERT_TRUE(out.BuildFromGuide(g, 1.55, o)) << zrerr().chars();
    EXPECT_EQ(out.nSlices(), 3);
    EXPECT_TRUE(out.isGenerated());

    // The node's command, as a script sends it, gives a new unattached
    // slice-guide node; a zero wavelength gives nothing.
    wgtest::InstallFakeList();
    {
        MWGuideNode node;
        MWGuide& mg = static_cast<MWGuide&>(*node.getGuide());
        mg.width = 4.0;
        mg.height = 2.0;
        AddShape(mg, "RECTANGLE(2,1)", 2.0, 1.0, 3.5);
        mg.Prepare(true, 0);
        wgtest::NamedInterp cmd("wg", node);
        cmd.Run("wg.generaterwg(0,0,300,300,15,25,5,5)");
        EXPECT_STREQ(zrerr().chars(), "lambda in solver parms must be positive!\n");
        zrerr().reset();
        cmd.Run("wg.generaterwg()");
        EXPECT_TRUE(zrerr()) << "the test's mode list cannot tell its settings";
        zrerr().reset();
        cmd.Run("wg.generaterwg(1.55,0,300,300,15,25,5)");
        EXPECT_TRUE(zrerr()) << "a partial argument list is refused";
        zrerr().reset();
        // The new node belongs to whoever keeps it: here a script variable.
        cmd.Run("Set gen = wg.generaterwg(1.55,2,300,300,4,2,5,5)");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ZRCommandElt kept = cmd.getGvar("gen");
        const ZRObject* made = static_cast<ZRObject*>(kept.getScalarPtr());
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->IsKindOf(&RWGuideNode::cinfo_RWGuideNode));
        const RWGuide* rg = static_cast<RWGuide*>(static_cast<const WGuideNode*>(made)->getGuide());
        EXPECT_EQ(rg->nSlices(), 4);
        EXPECT_TRUE(rg->isGenerated());
        EXPECT_NE(cmd.Run("gen.nslice()").find('4'), std::string::npos) << cmd.last;
        // A result nobody keeps is not left behind.
        cmd.Run("wg.generaterwg(1.55,2,300,300,3,2,5,5).nslice()");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NE(cmd.last.find('3'), std::string::npos) << cmd.last;
    }
    wgSetEVlistFactory(nullptr);
}

TEST_F(Generator, FibreWallsBecomeMetalUnlessAWall)
{
    struct Row {
        const char* name;
        int type, want;
    } rows[] = {{"transparent", WGBC_TRANSPARENT, WGBC_METAL},
                {"magnetic wall", WGBC_MAGWALL, WGBC_MAGWALL},
                {"impedance", WGBC_IMPEDANCE, WGBC_METAL}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FWGuide f;
        f.bc.type = r.type;
        wgBCpars b[4];
        wgGetWGuideBCs(b[0], b[1], b[2], b[3], f);
        for (const auto& x : b) EXPECT_EQ(x.type.GetValue(), r.want);
    }
}

// A material file whose "core" index is n, with a modification time of
// stamp seconds.
void WriteMaterials(const std::string& path, double n, long stamp)
{
    std::ofstream(path) << "<materbase(2.21)>\nBEGIN core\n  RIX_POLYL 1 " << n << "\nEND\n";
    struct timespec t[2] = {{stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}

TEST_F(Generator, EditedMaterialsOrWallsMakeTheGeneratedGuideStale)
{
    Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
    wgtest::InstallFakeList();
    char tmpl[] = "/tmp/wggen_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/core.mat";
    WriteMaterials(path, 3.0, 1000000000);
    Materbase* db = LoadMaterbase(path.c_str());
    ASSERT_NE(db, nullptr) << zrerr().chars();
    {
        zrRefPtr<RWGuide> src(new RWGuide);
        src->getEVlist()->SetMaterbase(db);
        zrRefPtr<wgSlabWG> s = Slab({{1.0, 1.0}});
        s->layer(1).setMaterialName("core");
        ASSERT_TRUE(src->InsertSlice(1, s.get()));
        RWGuide out;
        RWGGenerator gen(src.get());
        gen.output = &out;
        gen.lambda = 1.55;
        auto eps = [&] { return gen.ncols() ? gen.column(1).cells[0].eps[0].real() : -1.0; };
        const CheckSum first = gen.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(eps(), 9.0, 1e-9);
        EXPECT_FALSE(gen.IsOutOfDate());

        // The database file is edited and reloaded in place.
        WriteMaterials(path, 3.2, 1000000100);
        Materbase* again = LoadMaterbase(path.c_str());
        ASSERT_EQ(again, db) << "reloaded in place";
        again->UnRef();
        EXPECT_TRUE(gen.IsOutOfDate()) << "the generated guide depends on the material data";
        const CheckSum second = gen.Update(nullptr);
        EXPECT_NE(second, first);
        EXPECT_NEAR(eps(), 10.24, 1e-9) << "regeneration picks the edit up";

        // A wall of the source is changed.
        src->rhsbc.type = WGBC_MAGWALL;
        EXPECT_TRUE(gen.IsOutOfDate()) << "the generated guide takes the source's walls";
        gen.Update(nullptr);
        EXPECT_EQ(out.rhsbc.type.GetValue(), WGBC_MAGWALL);
        EXPECT_FALSE(gen.IsOutOfDate());
        // The hints do not matter outside per-element mode.
        gen.opts.genMode = NEPOptions::GEN_ADAPTIVE;
        gen.Update(nullptr);
        gen.opts.nxHint = 17;
        EXPECT_FALSE(gen.IsOutOfDate());
        gen.opts.genMode = NEPOptions::GEN_PERELEMENT;
        gen.Update(nullptr);
        gen.opts.nxHint = 18;
        EXPECT_TRUE(gen.IsOutOfDate());
    }
    db->UnRef();
    wgSetEVlistFactory(nullptr);
    std::remove(path.c_str());
    std::remove(tmpl);
}

}  // namespace
