// The far field of a film-mode-matching mode, asked for through the mode
// list in the command language as a user would, against the radiant
// intensity of the same near field computed here by a direct Fourier sum.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgfarfield.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrcommandfn.h"

using namespace fmmtest;

namespace {

using cd = std::complex<double>;

// Published member names, the base's "objtype" left out.
std::vector<std::string> Names(ZRCommandElt e)
{
    List<ZRCommandElt> l;
    e.getChildList(l, false);
    std::vector<std::string> out;
    for (int i = 1; i <= l.size(); ++i)
        if (l[i].getName() != "objtype") out.push_back(l[i].getName().Chars());
    return out;
}

// Radiant intensity of an aperture field along one plane of incidence,
// J(θ) ∝ cos²θ |Ẽ(k sinθ)|² for both transverse components (the
// angular-spectrum result, no solver code involved).  alongX: θ in the xz
// plane (ky = 0), else in the yz plane.
double Radiant(const wgModeFieldSample& s, double theta, bool alongX)
{
    const double k = 2 * M_PI / s.lambda;
    const double q = k * std::sin(theta);
    const wgProfileGrid& g = s.grid;
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    cd fx = 0, fy = 0;
    for (int i = 0; i <= g.nx; ++i)
        for (int j = 0; j <= g.ny; ++j) {
            const double u = alongX ? g.xmin + i * dx : g.ymin + j * dy;
            const cd ph = std::exp(cd(0, -q * u));
            fx += s.At(wgModeFieldSample::EX, i, j) * ph;
            fy += s.At(wgModeFieldSample::EY, i, j) * ph;
        }
    const double c = std::cos(theta);
    return c * c * (std::norm(fx) + std::norm(fy));
}

// Full width in degrees at half the peak (the peak on axis by symmetry).
double HalfWidth(const wgModeFieldSample& s, bool alongX)
{
    const double top = Radiant(s, 0, alongX);
    const double step = 0.02 * M_PI / 180;
    double prev = top, t = 0;
    for (; t < M_PI / 2; t += step) {
        const double v = Radiant(s, t + step, alongX);
        if (v < 0.5 * top) {
            const double at = t + step * (prev - 0.5 * top) / (prev - v);
            return 2 * at * 180 / M_PI;
        }
        prev = v;
    }
    return 0;
}

class ModeFarFieldFMM : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
        wgInstallEVlistFactory();
    }
    void TearDown() override
    {
        guide.reset();
        wgFreeSpareVMPs();
        zrerr().reset();
    }
    ZRCommandElt Run(const char* path, const char* args = "")
    {
        return list->getPublishedElt(path, false).ExecuteFn(args);
    }
    void Set(const char* path, double v)
    {
        ZRCommandElt e = list->getPublishedElt(path, false);
        ASSERT_TRUE(e.alloced()) << path << ": " << zrerr().chars();
        ASSERT_TRUE(e.SetVal(v)) << path;
    }
    double Get(const char* path)
    {
        double v = -1;
        ZRCommandElt e = list->getPublishedElt(path, false);
        EXPECT_TRUE(e.alloced()) << path;
        EXPECT_TRUE(SafeCast(v, e.getScalarPtr(), e.getType())) << path;
        return v;
    }

    std::unique_ptr<RWGuide> guide;
    wgEVlistImpl* list = nullptr;
};

TEST_F(ModeFarFieldFMM, PublishedFarFieldOfAWeaklyGuidingCoreMatchesItsRadiantIntensity)
{
    // A 4 x 4 µm core of index 1.47 in 1.45 inside a 16 x 16 µm metal box:
    // a round, nearly Gaussian fundamental whose far field is some 15
    // degrees wide, so the box walls see almost no field.
    const double clad = 1.45 * 1.45, core = 1.47 * 1.47;
    guide = MakeGuide({{6, {{clad, 16}}}, {4, {{clad, 6}, {core, 4}, {clad, 6}}}, {6, {{clad, 16}}}});
    list = static_cast<wgEVlistImpl*>(guide->getEVlist());
    ASSERT_NE(list, nullptr);
    list->svp = Parms("V2 20 0 1");
    list->mlp.maxnmodes = 1;
    list->mlp.nx = 64;
    list->mlp.ny = 64;
    Run("update");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_GE(list->NModes(), 1);
    wgEval& mode = list->Mode(1).eval;
    const double neff = mode.eval().real();
    ASSERT_GT(neff, 1.45);
    ASSERT_LT(neff, 1.47);

    EXPECT_EQ(Names(list->getPublishedElt("list[1].farfield", false)),
              (std::vector<std::string>{"opts", "update", "unalloc"}));

    // Options through the mode: a fine transform and a ±30° window with a
    // sample on each axis.
    wgFSoptions& shared = wgModeFarFieldOptions();
    const wgFSoptions saved(shared);
    Set("list[1].farfield.opts.nxfft", 512);
    Set("list[1].farfield.opts.nyfft", 512);
    Set("list[1].farfield.opts.nffxsize", 181);
    Set("list[1].farfield.opts.nffysize", 181);
    Set("list[1].farfield.opts.ffxmin", -30);
    Set("list[1].farfield.opts.ffxmax", 30);
    Set("list[1].farfield.opts.ffymin", -30);
    Set("list[1].farfield.opts.ffymax", 30);
    Set("list[1].farfield.opts.peakwidthtype", 0);

    Run("list[1].farfield.update");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_NE(mode.farfield.FarField(), nullptr);
    EXPECT_EQ(
        Names(list->getPublishedElt("list[1].farfield", false)),
        (std::vector<std::string>{"opts", "xdata", "ydata", "data", "hpeakwidth", "vpeakwidth", "update", "unalloc"}));
    EXPECT_EQ(list->getPublishedElt("list[1].farfield.data", false).getNdims(), 2);
    EXPECT_EQ(Get("list[1].farfield.xdata[1]"), -30);
    EXPECT_EQ(Get("list[1].farfield.ydata[181]"), 30);
    const double h = Get("list[1].farfield.hpeakwidth"), v = Get("list[1].farfield.vpeakwidth");

    ASSERT_NE(mode.profile.Profile(), nullptr) << "the profile view built the near field";
    const wgModeFieldSample s = wgSampleOfProfile(*mode.profile.Profile());
    const double hWant = HalfWidth(s, true), vWant = HalfWidth(s, false);
    std::printf("far-field FWHM: published %.3f x %.3f deg, direct sum %.3f x %.3f deg\n", h, v, hWant, vWant);
    ASSERT_GT(hWant, 5);
    ASSERT_LT(hWant, 40);
    // The published widths carry the full vector projection and a spline
    // between plane waves; the sum here only the scalar obliquity.
    EXPECT_NEAR(h, hWant, 0.02 * hWant);
    EXPECT_NEAR(v, vWant, 0.02 * vWant);

    // unalloc: the data disappears; a second update makes it afresh.
    Run("list[1].farfield.unalloc");
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(mode.farfield.FarField(), nullptr);
    EXPECT_EQ(Names(list->getPublishedElt("list[1].farfield", false)),
              (std::vector<std::string>{"opts", "update", "unalloc"}));
    EXPECT_FALSE(list->getPublishedElt("list[1].farfield.hpeakwidth", false).alloced());
    zrerr().reset();
    Run("list[1].farfield.update");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_NE(mode.farfield.FarField(), nullptr);
    EXPECT_EQ(Get("list[1].farfield.hpeakwidth"), h);

    // The 1/e² level, set through the shared options, widens the measure.
    Set("list[1].farfield.opts.peakwidthtype", 2);
    Run("list[1].farfield.update");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const double wide = Get("list[1].farfield.hpeakwidth");
    EXPECT_GT(wide, 1.5 * h);

    // A failed transform is reported; the far field keeps what it had.
    Set("list[1].farfield.opts.refindex", 0.5);
    Run("list[1].farfield.update");
    EXPECT_STREQ(zrerr().chars(), "freespace: refractive index was < 1.0");
    zrerr().reset();
    ASSERT_NE(mode.farfield.FarField(), nullptr);
    EXPECT_EQ(mode.farfield.FarField()->hpeakwidth, wide);
    shared = saved;

    // A copy of the mode has a publisher of its own and no far field; a
    // mode assigned another's data drops the far field it held.
    wgEval copy(mode);
    EXPECT_EQ(copy.farfield.owner, &copy);
    EXPECT_EQ(copy.farfield.FarField(), nullptr);
    mode = copy;
    EXPECT_EQ(mode.farfield.owner, &mode);
    EXPECT_EQ(mode.farfield.FarField(), nullptr);
}

}  // namespace
