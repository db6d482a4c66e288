// A taper in the layout of a device: drawn from its own cross-sections
// sampled along its length, so that a linear taper between two core widths
// is a trapezoid and a taper with a curved weighting follows its curve.
// Every expected vertex and area is worked out here from the two end
// widths, the weighting and the chord length; the stream is read back by
// an independent reader (gdspy).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../ribproject_support.h"
#include "gds_readback_support.h"
#include "tessolan/devices/layoutexport.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svtaper.h"
#include "zrcore/base/zrerror.h"

namespace {

namespace fs = std::filesystem;
using LtPt = std::pair<double, double>;  // (z, x) in um
using LtPoly = std::vector<LtPt>;

const std::string kLtPrj = "app.subnodes[1]";

double LtArea(const LtPoly& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const LtPt& u = p[i];
        const LtPt& v = p[(i + 1) % p.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return std::fabs(a) / 2;
}

class LayoutTaperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallProjectTypes(manager);
        svRegisterDeviceNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        ASSERT_TRUE(ribtest::MakeTempDir("layouttaper", dir));
        // Guides 12 um wide: an etched cladding either side of one core.
        Rib("narrow", 0.5);
        Rib("wide", 1.5);
        Do(kLtPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = kLtPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]";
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
    zrProjectNode* Project() { return manager.getNodes()[1]; }
    void Rib(const std::string& name, double core)
    {
        Do(kLtPrj + ".addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = kLtPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]";
        const double widths[3] = {(12 - core) / 2, core, (12 - core) / 2}, etch[3] = {1, 0, 1};
        for (int k = 1; k <= 3; ++k) {
            Do(g + ".insertslice(" + std::to_string(k) + ")");
            Do(g + ".slices[" + std::to_string(k) + "].width = " + ribtest::Fmt(widths[k - 1]));
            Do(g + ".slices[" + std::to_string(k) + "].etch = " + ribtest::Fmt(etch[k - 1]));
        }
    }
    std::vector<LtPoly> Render(double chord)
    {
        List<List<PointT<double>>> out;
        zrerr().reset();
        node->Component()->RenderLayout(out, chord, 1, 0.1);
        std::vector<LtPoly> polys;
        for (int i = 1; i <= out.size(); ++i) {
            polys.emplace_back();
            for (int k = 1; k <= out[i].size(); ++k) polys.back().emplace_back(out[i][k].x, out[i][k].y);
        }
        return polys;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    fs::path dir;
    std::string dev;
    SVDeviceNode* node = nullptr;
};

// A taper 0.5 -> 1.5 um over 10 um, then a joint and 2 um of the wide
// guide: the taper is one outline whose vertices lie on the two edges
// x = -/+ w(z)/2, sampled every chord/1.4 from z = 0 to exactly z = 10; the
// straight section starts where the taper ends.
TEST_F(LayoutTaperTest, ATaperIsDrawnAlongItsCrossSections)
{
    Do(dev + ".cdev.newtaper(1,\"narrow\",\"wide\")");
    Do(dev + ".cdev.eltlist[1].length = 10");
    Do(dev + ".cdev.newsjoint(2)");
    Do(dev + ".cdev.newwgsect(3,\"wide\",1)");
    Do(dev + ".cdev.eltlist[3].length = 2");
    ASSERT_TRUE(dynamic_cast<SVtaper*>(node->Component()->Elt(1)));
    struct Row {
        const char* label;
        const char* weighting;  // empty: the default, linear
        double (*weight)(double);
        double area;
    };
    // Areas: the integral of w(z) dz for the linear taper; for the curved
    // one 1 - (1 - t)^2 the outline is the polygon through the samples,
    // whose area the test adds up below.
    const Row rows[] = {
        {"linear", "", [](double t) { return t; }, 10.0},
        {"curved", "POWER 2", [](double t) { return 1 - (1 - t) * (1 - t); }, 0.0},
    };
    const double L = 10, chord = 0.1;
    const int n = int(std::trunc(L / (chord / 1.4) + 0.5));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // (Written without a blank after "=": the assignment keeps what
        // follows it, quotes included, when a blank comes first.)
        if (*r.weighting) Do(dev + ".cdev.eltlist[1].itpfunc.string=\"" + std::string(r.weighting) + "\"");
        const std::vector<LtPoly> polys = Render(chord);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(polys.size(), 2u);
        const LtPoly& t = polys[0];
        // end_n ... end_0, start_0 ... start_n.
        ASSERT_EQ(t.size(), size_t(2 * (n + 1)));
        double area = 0;
        for (int j = 0; j <= n; ++j) {
            const double z = j == n ? L : j * L / n;
            const double w = 0.5 + 1.0 * r.weight(z / L);
            const LtPt& lower = t[size_t(n + 1 + j)];
            const LtPt& upper = t[size_t(n - j)];
            EXPECT_NEAR(lower.first, z, 1e-12) << j;
            EXPECT_NEAR(upper.first, z, 1e-12) << j;
            EXPECT_NEAR(lower.second, -w / 2, 1e-12) << j;
            EXPECT_NEAR(upper.second, w / 2, 1e-12) << j;
            if (j > 0) {
                const double zp = (j - 1) * L / n, wp = 0.5 + 1.0 * r.weight(zp / L);
                area += (z - zp) * (w + wp) / 2;
            }
        }
        EXPECT_EQ(t.front().first, L);
        EXPECT_EQ(t.back().first, L);
        EXPECT_EQ(t[size_t(n)].first, 0.0);
        if (r.area > 0) {
            EXPECT_NEAR(area, r.area, 1e-12);
        }
        EXPECT_NEAR(LtArea(t), area, 1e-9);
        // The wide straight section: 10 <= z <= 12, -0.75 <= x <= 0.75.
        const LtPoly want = {{10, -0.75}, {12, -0.75}, {12, 0.75}, {10, 0.75}};
        ASSERT_EQ(polys[1].size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_NEAR(polys[1][k].first, want[k].first, 1e-12) << k;
            EXPECT_NEAR(polys[1][k].second, want[k].second, 1e-12) << k;
        }
    }
}

// The linear taper through "exportgdsii" and back through gdspy: one
// boundary for the taper, its corners at (0, +/-0.25) and (10, +/-0.75) in
// stream coordinates (z, -x), its area 10 um^2 to the 1 nm grid.
TEST_F(LayoutTaperTest, TheTaperReadsBackFromTheStream)
{
    Do(dev + ".cdev.newtaper(1,\"narrow\",\"wide\")");
    Do(dev + ".cdev.eltlist[1].length = 10");
    const fs::path file = dir / "taper.gds";
    zrerr().reset();
    cmd.Run(dev + ".exportgdsii(\"" + file.string() + "\",1,0.1,1,8000,0.1,2,0)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const gdsread::Stream s = gdsread::Read(file.string());
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.cells.size(), 1u);
    ASSERT_EQ(s.cells[0].boundaries.size(), 1u);
    const gdsread::Boundary& b = s.cells[0].boundaries[0];
    EXPECT_EQ(b.layer, 2);
    EXPECT_NEAR(b.area, 10, 1e-9);
    double z0 = 1e9, z1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& p : b.pts) {
        z0 = std::min(z0, p.first);
        z1 = std::max(z1, p.first);
        y0 = std::min(y0, p.second);
        y1 = std::max(y1, p.second);
    }
    EXPECT_EQ(z0, 0.0);
    EXPECT_EQ(z1, 10.0);
    EXPECT_NEAR(y0, -0.75, 1e-12);
    EXPECT_NEAR(y1, 0.75, 1e-12);
    for (const auto& corner : std::vector<LtPt>{{0, 0.25}, {0, -0.25}, {10, 0.75}, {10, -0.75}})
        EXPECT_NE(std::find(b.pts.begin(), b.pts.end(), corner), b.pts.end())
            << corner.first << ", " << corner.second;
}

}  // namespace
