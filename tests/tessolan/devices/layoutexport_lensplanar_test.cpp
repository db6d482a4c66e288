// Lenses and planar ridge sections in the layout of a device: both are
// drawn from their own cross-sections sampled along their length.  A
// planar section's ridges become bands whose edges follow each ridge's
// width and offset in z; a lens's core strip is bounded by the circle of
// its radius.  Every expected vertex and area is worked out here from the
// geometry (the ridge's width and offset functions, the circle), and one
// planar layout is read back from the stream by an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../ribproject_support.h"
#include "gds_readback_support.h"
#include "tessolan/devices/layoutexport.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svplanar.h"
#include "zrcore/base/zrerror.h"

namespace {

namespace fs = std::filesystem;
using LpPt = std::pair<double, double>;  // (z, x) in um
using LpPoly = std::vector<LpPt>;

const std::string kLpPrj = "app.subnodes[1]";
constexpr double kLpPi = 3.14159265358979323846;

double LpArea(const LpPoly& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const LpPt& u = p[i];
        const LpPt& v = p[(i + 1) % p.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return std::fabs(a) / 2;
}

class LayoutLensPlanarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallProjectTypes(manager);
        svRegisterDeviceNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        ASSERT_TRUE(ribtest::MakeTempDir("layoutlensplanar", dir));
        // A slab of one 0.3 um layer for the ridge sections.
        Do(kLpPrj + ".addsubnode(\"slabwgNode\",\"core\")");
        const std::string slab = Last();
        Do(slab + ".insertlayer(1)");
        Do(slab + ".layers[1].size = 0.3");
        // The lens guide, 8 um wide: an etched cladding either side of a
        // 2 um core.
        Do(kLpPrj + ".addsubnode(\"rwguideNode\",\"g\")");
        const std::string g = Last();
        const double widths[3] = {3, 2, 3}, etch[3] = {1, 0, 1};
        for (int k = 1; k <= 3; ++k) {
            Do(g + ".insertslice(" + std::to_string(k) + ")");
            Do(g + ".slices[" + std::to_string(k) + "].width = " + ribtest::Fmt(widths[k - 1]));
            Do(g + ".slices[" + std::to_string(k) + "].etch = " + ribtest::Fmt(etch[k - 1]));
        }
        Do(kLpPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = Last();
        node = dynamic_cast<SVDeviceNode*>(Project()->getNodes()[Project()->getNodes().size()]);
        ASSERT_TRUE(node);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(dir);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    void DoOk(const std::string& line)
    {
        zrerr().reset();
        Do(line);
        ASSERT_FALSE(zrerr()) << line << ": " << zrerr().chars();
    }
    zrProjectNode* Project() { return manager.getNodes()[1]; }
    std::string Last() { return kLpPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]"; }
    void Clear()
    {
        SVcomponent* c = node->Component();
        while (c->nElts() > 0) c->deleteSubElt(1);
    }
    std::vector<LpPoly> Render(double chord, double threshold)
    {
        List<List<PointT<double>>> out;
        zrerr().reset();
        node->Component()->RenderLayout(out, chord, 1, threshold);
        std::vector<LpPoly> polys;
        for (int i = 1; i <= out.size(); ++i) {
            polys.emplace_back();
            for (int k = 1; k <= out[i].size(); ++k) polys.back().emplace_back(out[i][k].x, out[i][k].y);
        }
        return polys;
    }
    // A planar section of width 10 and etch depth 0.1 around its ridges,
    // length L, holding one default ridge of the kind command.
    void RidgeSection(const std::string& command, double L)
    {
        Clear();
        DoOk(dev + ".cdev." + command + "(1,\"core\")");
        ASSERT_TRUE(dynamic_cast<SVPlanarSection*>(node->Component()->Elt(1)));
        DoOk(dev + ".cdev.eltlist[1].width = 10");
        DoOk(dev + ".cdev.eltlist[1].etchdepth = 0.1");
        DoOk(dev + ".cdev.eltlist[1].length = " + ribtest::Fmt(L));
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    fs::path dir;
    std::string dev;
    SVDeviceNode* node = nullptr;
};

// A ridge's band at fraction u of the section: centre and width.
struct LpBand {
    double centre, width;
};

struct LpRidgeCase {
    const char* label;
    const char* command;
    std::vector<std::string> settings;  // on the ridge: paths.list[1].<setting>
    // The bands drawn at fraction u (the mirror image second when there is
    // one); their areas over the length.
    std::function<std::vector<LpBand>(double)> bands;
    std::vector<double> areas;
};

// Each ridge (unetched, in a section etched 0.1 around it) is one outline
// whose vertices lie on the band's two edges at every sample, from z = 0
// to exactly z = L; the slab around it is not drawn.
TEST_F(LayoutLensPlanarTest, PlanarRidgesAreDrawnAlongTheirEdges)
{
    const double L = 10, chord = 0.1;
    auto sfrac = [](double u) { return 0.5 * (1 - std::cos(kLpPi * u)); };
    const LpRidgeCase cases[] = {
        // 1 um wide over 10 um: a 10 um^2 rectangle centred on the axis.
        {"straight", "newstraightridge", {}, [](double) { return std::vector<LpBand>{{0, 1}}; }, {10}},
        {"shifted", "newstraightridge", {"offsettype = 0", "offsetL = 2"},
         [](double) { return std::vector<LpBand>{{2, 1}}; }, {10}},
        // Linear 1 -> 3 um: a trapezoid of area 20 um^2.
        {"linear taper", "newtaperridge", {"widthR = 3"},
         [](double u) { return std::vector<LpBand>{{0, 1 + 2 * u}}; }, {20}},
        // An S-shaped centre 0 -> 1.5 um, width 1: area still 10 um^2.
        {"s-bend", "newsinridge", {}, [sfrac](double u) { return std::vector<LpBand>{{1.5 * sfrac(u), 1}}; },
         {10}},
        // A mirrored ridge: its image across the axis is a second outline.
        {"shifted and its image", "newstraightridge", {"offsettype = 0", "offsetL = 2", "ismirrored = 1"},
         [](double) { return std::vector<LpBand>{{-2, 1}, {2, 1}}; }, {10, 10}},
    };
    const int n = int(std::trunc(L / (chord / 1.4) + 0.5));
    for (const LpRidgeCase& c : cases) {
        SCOPED_TRACE(c.label);
        RidgeSection(c.command, L);
        for (const std::string& s : c.settings) DoOk(dev + ".cdev.eltlist[1].paths.list[1]." + s);
        const std::vector<LpPoly> polys = Render(chord, 0.05);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(polys.size(), c.areas.size());
        for (size_t r = 0; r < polys.size(); ++r) {
            SCOPED_TRACE(r);
            const LpPoly& p = polys[r];
            // end_n ... end_0, start_0 ... start_n.
            ASSERT_EQ(p.size(), size_t(2 * (n + 1)));
            double area = 0;
            for (int j = 0; j <= n; ++j) {
                const double z = j == n ? L : j * L / n;
                const LpBand b = c.bands(z / L)[r];
                const LpPt& lower = p[size_t(n + 1 + j)];
                const LpPt& upper = p[size_t(n - j)];
                EXPECT_NEAR(lower.first, z, 1e-12) << j;
                EXPECT_NEAR(upper.first, z, 1e-12) << j;
                EXPECT_NEAR(lower.second, b.centre - b.width / 2, 1e-12) << j;
                EXPECT_NEAR(upper.second, b.centre + b.width / 2, 1e-12) << j;
                if (j > 0) {
                    const double zp = (j - 1) * L / n;
                    area += (z - zp) * (b.width + c.bands(zp / L)[r].width) / 2;
                }
            }
            EXPECT_EQ(p.front().first, L);
            EXPECT_EQ(p[size_t(n)].first, 0.0);
            EXPECT_NEAR(area, c.areas[r], 1e-9);
            EXPECT_NEAR(LpArea(p), c.areas[r], 1e-9);
        }
    }
}

// The straight ridge, then a joint and 5 um of a taper ridge: the second
// section starts where the first ends; the stream read back by gdspy holds
// the rectangle 0..10 x -0.5..0.5 (y = -x) and the trapezoid of area 10.
TEST_F(LayoutLensPlanarTest, RidgeSectionsReadBackFromTheStream)
{
    RidgeSection("newstraightridge", 10);
    DoOk(dev + ".cdev.newsjoint(2)");
    DoOk(dev + ".cdev.newtaperridge(3,\"core\")");
    DoOk(dev + ".cdev.eltlist[3].width = 10");
    DoOk(dev + ".cdev.eltlist[3].etchdepth = 0.1");
    DoOk(dev + ".cdev.eltlist[3].length = 5");
    DoOk(dev + ".cdev.eltlist[3].paths.list[1].widthL = 1");
    DoOk(dev + ".cdev.eltlist[3].paths.list[1].widthR = 3");
    const fs::path file = dir / "ridges.gds";
    zrerr().reset();
    cmd.Run(dev + ".exportgdsii(\"" + file.string() + "\",1,0.1,1,8000,0.05,2,0)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const gdsread::Stream s = gdsread::Read(file.string());
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.cells.size(), 1u);
    ASSERT_EQ(s.cells[0].boundaries.size(), 2u);
    const struct {
        double area, z0, z1, y0, y1;
    } want[] = {{10, 0, 10, -0.5, 0.5}, {10, 10, 15, -1.5, 1.5}};
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const gdsread::Boundary& b = s.cells[0].boundaries[k];
        EXPECT_EQ(b.layer, 2);
        EXPECT_NEAR(b.area, want[k].area, 1e-9);
        double z0 = 1e9, z1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& p : b.pts) {
            z0 = std::min(z0, p.first);
            z1 = std::max(z1, p.first);
            y0 = std::min(y0, p.second);
            y1 = std::max(y1, p.second);
        }
        EXPECT_NEAR(z0, want[k].z0, 1e-12);
        EXPECT_NEAR(z1, want[k].z1, 1e-12);
        EXPECT_NEAR(y0, want[k].y0, 1e-12);
        EXPECT_NEAR(y1, want[k].y1, 1e-12);
    }
}

struct LpLensCase {
    const char* label;
    int type, end;
    double R, chord;  // chord: the width the arc spans (the core, or the whole guide when polished)
};

// A lens over the 2 um core of the 8 um guide: its length is the sagitta
// L = R (1 - A), A = sqrt(1 - f^2), f = chord / 2R, and the core strip is
// bounded by the circle of radius R centred on the axis R A before the
// lens's full end (which_end 1: full at z = 0; which_end 0: at z = L).
// The deformed lens squeezes the core to the circle's width; the convex
// polish cuts the whole guide to it, so the strip keeps the core's width
// 2 until the circle becomes narrower.  Every vertex lies on that
// boundary; the outline, inscribed in a convex region, has an area just
// below the region's, integrated here on a fine grid.
TEST_F(LayoutLensPlanarTest, LensCoreFollowsTheCircle)
{
    const LpLensCase cases[] = {
        {"deformed", SVLENS_DEFORMED, 1, 2, 2},
        {"deformed, full at the right", SVLENS_DEFORMED, 0, 2, 2},
        {"convex polish", SVLENS_CONVEX, 1, 5, 8},
    };
    const double stepChord = 0.01;
    for (const LpLensCase& c : cases) {
        SCOPED_TRACE(c.label);
        const double f = c.chord / (2 * c.R), A = std::sqrt(1 - f * f), L = c.R * (1 - A);
        const double centre = c.end == 1 ? -c.R * A : L + c.R * A;
        auto half = [&](double z) {
            const double u = z - centre;
            return std::min(1.0, std::sqrt(std::max(0.0, c.R * c.R - u * u)));
        };
        double region = 0;
        const int fine = 200000;
        for (int k = 0; k < fine; ++k) region += 2 * half((k + 0.5) * L / fine) * L / fine;
        Clear();
        DoOk(dev + ".cdev.newwglens(1,\"g\")");
        SVWGLens* lens = dynamic_cast<SVWGLens*>(node->Component()->Elt(1));
        ASSERT_TRUE(lens);
        DoOk(dev + ".cdev.eltlist[1].R = " + ribtest::Fmt(c.R));
        DoOk(dev + ".cdev.eltlist[1].lens_type = " + std::to_string(c.type));
        DoOk(dev + ".cdev.eltlist[1].which_end = " + std::to_string(c.end));
        // The polished-off parts are etched deeper than the threshold.
        DoOk(dev + ".cdev.eltlist[1].etchdepth = 1");
        ASSERT_NEAR(lens->GetLength(), L, 1e-12);
        const std::vector<LpPoly> polys = Render(stepChord, 0.1);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(polys.size(), 1u);
        const LpPoly& p = polys[0];
        const int n = int(std::trunc(L / (stepChord / 1.4) + 0.5));
        ASSERT_EQ(p.size(), size_t(2 * (n + 1)));
        for (size_t k = 0; k < p.size(); ++k) {
            const double z = p[k].first, x = std::fabs(p[k].second), r = std::hypot(z - centre, x);
            // On the circle or on the core's edge, and inside both.  (The
            // lens builds its far face 1e-6 of its length short of it: the
            // last vertices lie up to L 1e-6 outside the circle.)
            const double tol = 1e-6 * (1 + L);
            EXPECT_LE(r, c.R + tol) << k;
            EXPECT_LE(x, 1 + tol) << k;
            EXPECT_LT(std::min(std::fabs(r - c.R), std::fabs(x - 1)), tol) << k << ": " << z << ", " << x;
        }
        // Lower and upper edges mirror each other across the axis.
        for (int j = 0; j <= n; ++j) {
            EXPECT_NEAR(p[size_t(n + 1 + j)].second, -p[size_t(n - j)].second, 1e-9) << j;
        }
        const double area = LpArea(p);
        EXPECT_LT(area, region);
        EXPECT_GT(area, 0.99 * region);
    }
}

}  // namespace
