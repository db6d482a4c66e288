// A shape waveguide solved by the finite-difference engines in two
// dimensions: its modes are those of the same structure described in slices,
// and so are their confinement factors, which the mode data takes from the
// engine's slice copy of the shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/shape_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

class FdmShapeGuide : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

// Window 4 x 3, metal walls; a 1.6 x 0.8 core of index 2 (counted in the
// confinement factor) centred in a cladding of index 1.45.
constexpr double kW = 4, kH = 3, kCoreW = 1.6, kCoreH = 0.8, kCore = 2.0, kClad = 1.45;

void AddRect(MWGuide& g, double w, double h, double n, int cf)
{
    const std::string def = "RECTANGLE(" + std::to_string(w) + "," + std::to_string(h) + ")";
    MWGSimpleShape* s = wgtest::AddShape(g, def, kW / 2, kH / 2, n);
    ASSERT_NE(s, nullptr);
    s->cfseg = cf;
}

zrRefPtr<MWGuide> ShapeGuide()
{
    zrRefPtr<MWGuide> g(new MWGuide);
    g->width = zrParameter<double>(kW);
    g->height = zrParameter<double>(kH);
    AddRect(*g, kCoreW, kCoreH, kCore, 1);  // the first shape lies in front
    AddRect(*g, kW, kH, kClad, 0);
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    // Placed, and prepared as its mode list prepares it before a search.
    g->Prepare(true, 0);
    g->Prepare(1.0, nullptr);
    return g;
}

wgLayer Layer(double d, double n, int cf)
{
    wgLayer l;
    l.size = d;
    l.nr = zrParameter<double>(n);
    l.cfseg = cf;
    return l;
}

zrRefPtr<RWGuide> SliceGuide()
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double side = (kW - kCoreW) / 2, below = (kH - kCoreH) / 2;
    const double widths[3] = {side, kCoreW, side};
    for (int i = 0; i < 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        if (i == 1) {
            s->AppendLayer(Layer(below, kClad, 0));
            s->AppendLayer(Layer(kCoreH, kCore, 1));
            s->AppendLayer(Layer(below, kClad, 0));
        } else {
            s->AppendLayer(Layer(kH, kClad, 0));
        }
        g->InsertSlice(i + 1, s.get());
        g->SetSliceWidth(i + 1, zrParameter<double>(widths[i]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    return g;
}

// The mode data of mode m through engine e, its profile on the run's grid.
template <class Engine>
void DataOf(wgEval m, Engine& e, double& gamma, int& mask)
{
    m.profile.nx = 40;
    m.profile.ny = 30;
    m.modedata.Update(e, wgMD_ALL_BUT_DISPERSION);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    gamma = m.modedata.gammaE;
    mask = m.modedata.mask;
}

// The fundamental of engine e's guide and its mode data.
template <class Engine>
void FundamentalOf(Engine& e, int options, double& neff, double& gamma, int& mask)
{
    // 40 x 30 steps of 0.1: every interface lies on a grid line.
    std::vector<wgEval> modes = cfdmtest::Search(e, options, "V1 40 30 0 3", 1.0, 1, 40, 30);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(modes.size(), 1u);
    neff = modes[0].beta().real() / modes[0].ko();
    DataOf(modes[0], e, gamma, mask);
}

template <class Engine>
void FundamentalWithData(WGuide* guide, int options, double& neff, double& gamma, int& mask)
{
    Engine e(guide);
    FundamentalOf(e, options, neff, gamma, mask);
}

TEST_F(FdmShapeGuide, TwoDimensionalRunGivesTheSliceGuidesModeData)
{
    for (const cfdmtest::EngineCase& r : cfdmtest::kBothEngines) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        zrRefPtr<MWGuide> shapes = ShapeGuide();
        zrRefPtr<RWGuide> slices = SliceGuide();
        double nShape = 0, nSlice = 0, gShape = -1, gSlice = -1;
        int maskShape = 0, maskSlice = 0;
        const int opts = 0x10 | (r.complex ? cfdmtest::kComplexBit : 0);
        if (r.complex) {
            FundamentalWithData<wgFDMEngineC>(shapes.get(), opts, nShape, gShape, maskShape);
            FundamentalWithData<wgFDMEngineC>(slices.get(), opts, nSlice, gSlice, maskSlice);
        } else {
            FundamentalWithData<wgFDMEngineR>(shapes.get(), opts, nShape, gShape, maskShape);
            FundamentalWithData<wgFDMEngineR>(slices.get(), opts, nSlice, gSlice, maskSlice);
        }
        ASSERT_FALSE(HasFatalFailure());
        // A guided mode of the core: between the two indices.
        EXPECT_GT(nSlice, kClad);
        EXPECT_LT(nSlice, kCore);
        EXPECT_NEAR(nShape, nSlice, 1e-6);
        EXPECT_EQ(maskShape, maskSlice) << "the shape guide's mode has every item the slice guide's has";
        // Most of a well guided mode's energy lies in the core (the
        // confinement factor of a high-contrast core may exceed 1).
        EXPECT_GT(gSlice, 0.5);
        EXPECT_LT(gSlice, 1.5);
        EXPECT_NEAR(gShape, gSlice, 1e-4 * gSlice);
    }
}

// The slice copy is kept from one evaluation to the next: a guide changed
// since is cut into slices again, and its mode data are those a fresh
// engine gives it.
TEST_F(FdmShapeGuide, AChangedGuideIsSlicedAgain)
{
    zrRefPtr<MWGuide> shapes = ShapeGuide();
    wgFDMEngineR kept(shapes.get());
    double n0 = 0, g0 = 0;
    int mask = 0;
    FundamentalOf(kept, 0x10, n0, g0, mask);
    ASSERT_FALSE(HasFatalFailure());
    // The core's index raised: a guide that holds the mode closer.
    static_cast<MWGSimpleShape*>(shapes->ShapeList()[1])->nr = zrParameter<double>(2.2);
    shapes->Prepare(true, 0);
    shapes->Prepare(1.0, nullptr);
    double n1 = 0, g1 = 0, nFresh = 0, gFresh = 0;
    FundamentalOf(kept, 0x10, n1, g1, mask);
    FundamentalWithData<wgFDMEngineR>(shapes.get(), 0x10, nFresh, gFresh, mask);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(n1, n0 + 0.1);
    EXPECT_GT(g1, g0);
    EXPECT_NEAR(n1, nFresh, 1e-12);
    EXPECT_NEAR(g1, gFresh, 1e-12);
}

// A project opened again finds its engines' states in the cache: the
// engine that reads its state instead of solving gives the mode the same
// data as the one that solved, integrated over the same slices.
TEST_F(FdmShapeGuide, AStateReadFromTheCacheGivesTheSameModeData)
{
    const std::string oldCache = SFHandler::getCacheDir().Chars();
    char dir[] = "/tmp/fdmshapestateXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir));
    zrRefPtr<MWGuide> shapes = ShapeGuide();
    double solved = -1, read = -2;
    int maskSolved = 0, maskRead = 0;
    {
        wgFDMEngineR e(shapes.get());
        std::vector<wgEval> modes = cfdmtest::Search(e, 0x10, "V1 40 30 0 3", 1.0, 1, 40, 30);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_GE(modes.size(), 1u);
        DataOf(modes[0], e, solved, maskSolved);
        ASSERT_FALSE(HasFatalFailure());
        // The slice copy is kept in a state file of its own beside the
        // engine's.
        std::vector<std::string> keys;
        for (auto* h = shapes->getSFHandler().getHandles().first_element(); h; h = h->next) {
            const std::string id = h->value.id.Chars();
            keys.push_back(id.substr(id.rfind('@') == std::string::npos ? 0 : id.rfind('@') + 1));
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"rfdmte", "rwgGen"}));
        // The same mode handed to an engine that has not solved: its update
        // finds the state file written above.
        wgFDMEngineR again(shapes.get());
        DataOf(modes[0], again, read, maskRead);
    }
    shapes = nullptr;
    SFHandler::InitialiseCacheDir(oldCache.c_str());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(maskRead, maskSolved);
    EXPECT_NEAR(read, solved, 1e-9);
}

}  // namespace
