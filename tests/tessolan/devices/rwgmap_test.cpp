// Difference maps: a slice guide read into slices and layers with their
// prepared permittivities, any other guide through the waveguide
// generator, and the comparison of a perturbed map with the unperturbed one
// (edge and interface shifts by position, permittivity changes, refusals
// of maps of another topology).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tessolan/devices/rwgmap.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/shape_support.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;

// One layer, with its height and real index. Lists run from the bottom up: the first layer of a
// slice starts at height 0.
struct RmLay {
    double h, n;
};
// A column of layers; the slices of a guide are listed from left to right, the first starting at
// 0.
struct RmSlice {
    double width;
    std::vector<RmLay> layers;
};

// A map written out directly (eps = n²).
RwgMap RmMap(const std::vector<RmSlice>& slices)
{
    RwgMap m;
    for (const RmSlice& s : slices) {
        RwgSlice out;
        out.width = s.width;
        for (const RmLay& l : s.layers) {
            RwgLayer L;
            L.height = l.h;
            L.eps = l.n * l.n;
            out.layers.append(L);
        }
        m.slices.append(out);
    }
    return m;
}

// Interfaces at 1.0 and 1.4 and a total height of 2.0, with the index 3.5 layer between the two
// interfaces.
const std::vector<RmLay> kRmStack = {{1.0, 1.45}, {0.4, 3.5}, {0.6, 1.0}};

// Right edges at 2.0, 2.5, 3.2 and 5.2. Each call returns a new vector, so a test can change its
// copy without touching the reference guide.
std::vector<RmSlice> RmFour() { return {{2.0, kRmStack}, {0.5, kRmStack}, {0.7, kRmStack}, {2.0, kRmStack}}; }

}  // namespace

TEST(RwgMap, CoordinatesAreSumsOfThePrecedingSlicesAndLayers)
{
    std::vector<RmSlice> s = RmFour();
    // Slice 2 gets a stack of its own, 0.3 + 1.1 = 1.4 high, so LayerTop(2, 1) is 0.3 only if
    // heights are summed within the slice asked for.
    s[1].layers = {{0.3, 1.45}, {1.1, 3.5}};
    const RwgMap m = RmMap(s);
    const double left[4] = {0, 2.0, 2.5, 3.2}, right[4] = {2.0, 2.5, 3.2, 5.2};
    // The map counts slices and layers from 1, the expected arrays from 0.
    for (int a = 1; a <= 4; ++a) {
        EXPECT_DOUBLE_EQ(m.SliceLeft(a), left[a - 1]) << a;
        EXPECT_DOUBLE_EQ(m.SliceRight(a), right[a - 1]) << a;
    }
    EXPECT_DOUBLE_EQ(m.LayerBottom(1, 1), 0.0);
    EXPECT_DOUBLE_EQ(m.LayerTop(1, 2), 1.4);
    EXPECT_DOUBLE_EQ(m.LayerBottom(1, 3), 1.4);
    EXPECT_DOUBLE_EQ(m.LayerTop(1, 3), 2.0);
    EXPECT_DOUBLE_EQ(m.LayerTop(2, 1), 0.3);
    EXPECT_DOUBLE_EQ(m.LayerTop(2, 2), 1.4);
    // A copy owns its slices and does not name a mode list.
    RwgMap named = m;
    // Just a non-null address to compare with: there is no wgEVlist behind it, so nothing may
    // follow this pointer.
    named.modeList = reinterpret_cast<wgEVlist*>(&named);
    RwgMap copy = named;
    copy.slice(1).width = 9;
    EXPECT_EQ(copy.modeList, nullptr);
    EXPECT_DOUBLE_EQ(named.slice(1).width, 2.0);
    // Assignment is checked apart from copy construction: it has to replace the width of 9 set
    // above with 2.0 and still leave the mode list null.
    copy = named;
    EXPECT_EQ(copy.modeList, nullptr);
    EXPECT_DOUBLE_EQ(copy.slice(1).width, 2.0);
}

TEST(RwgMap, GenerateDiffRecordsWhatMoved)
{
    struct Row {
        const char* name;
        std::vector<RmSlice> perturbed;
        // The expected return value. It can be false although something differs: a moved outer
        // boundary does not count, nor does a permittivity change as small as 1e-11.
        bool changed;
        // Entry a is the move of the right edge of slice a. With slice 2 wider by 0.1 the edges go
        // from 2.0, 2.5, 3.2 to 2.0, 2.6, 3.3, giving 0, 0.1, 0.1; the last edge is the outer one
        // and stays at 0.
        std::vector<double> sliceShifts;             // per slice
        // The same for the top of each layer. A bottom layer thicker by 0.05 lifts the interfaces
        // at 1.0 and 1.4 by 0.05 each, while the top at 2.0 is the outer boundary and is recorded
        // as 0.
        std::vector<std::vector<double>> layerShift;  // per slice, per layer
        cx deps;                                     // of slice 2, layer 2
    };
    // Applies one change to a fresh copy of the four slices, so that the rows do not build on each
    // other.
    auto with = [](auto change) {
        std::vector<RmSlice> s = RmFour();
        change(s);
        return s;
    };
    const std::vector<double> noLayers = {0, 0, 0};
    const std::vector<std::vector<double>> still(4, noLayers);
    const Row rows[] = {
        {"the same guide", RmFour(), false, {0, 0, 0, 0}, still, 0},
        {"slice 2 wider by 0.1", with([](std::vector<RmSlice>& s) { s[1].width += 0.1; }), true, {0, 0.1, 0.1, 0},
         still, 0},
        {"only the outer edge moves", with([](std::vector<RmSlice>& s) { s[3].width += 0.3; }), false, {0, 0, 0, 0},
         still, 0},
        {"bottom layer of slice 1 thicker", with([](std::vector<RmSlice>& s) { s[0].layers[0].h += 0.05; }), true,
         {0, 0, 0, 0}, {{0.05, 0.05, 0}, noLayers, noLayers, noLayers}, 0},
        {"top layer thicker: the outer boundary", with([](std::vector<RmSlice>& s) { s[2].layers[2].h += 0.2; }), false,
         {0, 0, 0, 0}, still, 0},
        {"a permittivity change of 1e-11", with([](std::vector<RmSlice>& s) { s[1].layers[1].n = std::sqrt(3.5 * 3.5 + 1e-11); }),
         false, {0, 0, 0, 0}, still, 1e-11},
        {"a permittivity change of 1e-6", with([](std::vector<RmSlice>& s) { s[1].layers[1].n = std::sqrt(3.5 * 3.5 + 1e-6); }),
         true, {0, 0, 0, 0}, still, 1e-6},
    };
    const RwgMap U = RmMap(RmFour());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const RwgMap T = RmMap(r.perturbed);
        // A new result map for each row, so no shift from the row before can show up in this one.
        RwgMap D;
        EXPECT_EQ(D.GenerateDiff(T, U), r.changed);
        // A refused pair also returns false, so only the clear error code tells "unchanged" from
        // "not comparable".
        EXPECT_EQ(int(zrerr()), 0);
        ASSERT_EQ(D.nSlices(), 4);
        for (int a = 1; a <= 4; ++a) {
            // Shifts are differences of sums such as (2.0 + 0.6) - 2.5, which need not be exactly
            // 0.1, hence the tolerance; the widths must equal those of U exactly.
            EXPECT_NEAR(D.slice(a).shift, r.sliceShifts[size_t(a - 1)], 1e-14) << a;
            // D keeps U's own geometry.
            EXPECT_EQ(D.slice(a).width, U.slice(a).width) << a;
            for (int b = 1; b <= 3; ++b) {
                EXPECT_NEAR(D.slice(a).layers[b].shift, r.layerShift[size_t(a - 1)][size_t(b - 1)], 1e-14) << a << "," << b;
                EXPECT_EQ(D.slice(a).layers[b].eps, U.slice(a).layers[b].eps);
                // The change is the perturbed permittivity minus the unperturbed one, and it is
                // recorded even where the return value is false, as with 1e-11.
                const cx want = a == 2 && b == 2 ? r.deps : cx(0);
                EXPECT_NEAR(std::abs(D.slice(a).layers[b].deps - want), 0.0, 1e-14) << a << "," << b;
            }
        }
    }
}

TEST(RwgMap, MapsOfAnotherTopologyAreRefused)
{
    const RwgMap U = RmMap(RmFour());
    struct Row {
        const char* name;
        std::vector<RmSlice> perturbed;
    };
    std::vector<RmSlice> fewer = RmFour();
    fewer.pop_back();
    fewer[1].layers[1].n = 2.0;  // a real change that must not be reported
    std::vector<RmSlice> layers = RmFour();
    layers[0].width += 0.2;  // found before the mismatch: still no change
    // The slice counts agree here; the mismatch shows only in slice 3, with four layers against
    // three.
    layers[2].layers.push_back({0.1, 1.0});
    const Row rows[] = {{"three slices", fewer}, {"a slice with another layer count", layers}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The error state outlives a row, so it is cleared before the call and again after the
        // checks.
        zrerr().reset();
        RwgMap D;
        EXPECT_FALSE(D.GenerateDiff(RmMap(r.perturbed), U));
        EXPECT_EQ(int(zrerr()), 507);
        EXPECT_NE(std::string(zrerr().chars()).find("RwgMap::GenerateDiff"), std::string::npos) << zrerr().chars();
        zrerr().reset();
    }
}

TEST(RwgMap, BuildsSliceGuidesWithTheirEtchAndPermittivities)
{
    zrerr().reset();
    zrRefPtr<RWGuide> g(new RWGuide);
    // An etch of 0.8 removes the 0.6 top layer and 0.2 of the 0.4 core. The filling is then 0.8
    // high, and the total stays 1.0 + 0.2 + 0.8 = 2.0.
    const double widths[3] = {2.0, 0.8, 2.0}, etch[3] = {0.8, 0.0, 0.8};
    for (int i = 0; i < 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        for (const RmLay& l : kRmStack) {
            wgLayer w;
            w.size = l.h;
            w.nr = zrParameter<double>(l.n);
            s->AppendLayer(w);
        }
        ASSERT_TRUE(g->InsertSlice(i + 1, s.get()));
        // Width and etch are addressed by slice position, so the slice has to be inserted first.
        g->SetSliceWidth(i + 1, zrParameter<double>(widths[i]));
        g->SetSliceEtch(i + 1, zrParameter<double>(etch[i]));
    }
    g->Prepare(1.55, nullptr);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    RwgMap m;
    m.Build(*g);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(m.nSlices(), 3);
    for (int a = 1; a <= 3; ++a) {
        SCOPED_TRACE(a);
        EXPECT_DOUBLE_EQ(m.slice(a).width, widths[a - 1]);
        EXPECT_EQ(m.slice(a).shift, 0.0);
        // The etch takes 0.8 off the top: the core keeps 0.2 and the top
        // layer's material fills the rest.
        const std::vector<RmLay> want =
            etch[a - 1] > 0 ? std::vector<RmLay>{{1.0, 1.45}, {0.2, 3.5}, {0.8, 1.0}} : kRmStack;
        ASSERT_EQ(m.slice(a).layers.size(), 3);
        for (int b = 1; b <= 3; ++b) {
            EXPECT_NEAR(m.slice(a).layers[b].height, want[size_t(b - 1)].h, 1e-14) << b;
            EXPECT_NEAR(std::abs(m.slice(a).layers[b].eps - want[size_t(b - 1)].n * want[size_t(b - 1)].n), 0.0, 1e-12) << b;
            EXPECT_EQ(m.slice(a).layers[b].deps, cx(0));
            EXPECT_EQ(m.slice(a).layers[b].shift, 0.0);
        }
    }
    // Two maps of one guide: nothing changes.
    RwgMap again, D;
    again.Build(*g);
    EXPECT_FALSE(D.GenerateDiff(again, m));
}

TEST(RwgMap, OtherGuidesGoThroughTheGenerator)
{
    // A 4 x 2 window holding a 2 x 1 core of index 3.5 at its centre.
    zrerr().reset();
    MWGuide g;
    g.width = 4.0;
    g.height = 2.0;
    // Centred at (2, 1), the core spans 1 to 3 across and 0.5 to 1.5 in height, which gives the
    // widths 1, 2, 1 and the heights 0.5, 1, 0.5 expected below.
    ASSERT_NE(wgtest::AddShape(g, "RECTANGLE(2,1)", 2.0, 1.0, 3.5), nullptr);
    RwgMap m;
    m.Build(g);  // never prepared: no wavelength
    EXPECT_STREQ(zrerr().chars(), "lambda in solver parms must be positive!\n");
    // Without this the error provoked above would fail the check after Prepare.
    zrerr().reset();
    g.Prepare(1.55, nullptr);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    // The same map object is used again, so the three slices also show that the failed attempt
    // left none behind.
    m.Build(g);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(m.nSlices(), 3);
    const double widths[3] = {1.0, 2.0, 1.0};
    for (int a = 1; a <= 3; ++a) EXPECT_NEAR(m.slice(a).width, widths[a - 1], 1e-12) << a;
    // The core's column: background, core, background.
    ASSERT_EQ(m.slice(2).layers.size(), 3);
    const double heights[3] = {0.5, 1.0, 0.5};
    for (int b = 1; b <= 3; ++b) EXPECT_NEAR(m.slice(2).layers[b].height, heights[b - 1], 1e-12) << b;
    EXPECT_NEAR(std::abs(m.slice(2).layers[2].eps - 12.25), 0.0, 1e-12);
    // However many layers the side column is cut into, the last must end at the window height of
    // 2.
    EXPECT_NEAR(m.LayerTop(1, m.slice(1).layers.size()), 2.0, 1e-12);
    // Side and middle columns share one background, so their bottom layers must agree in
    // permittivity.
    EXPECT_NEAR(std::abs(m.slice(1).layers[1].eps - m.slice(2).layers[1].eps), 0.0, 1e-12);
}
