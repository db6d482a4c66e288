// The profile builders on PLANEGAUSS modes: amplitudes at a position
// (lossy and gaining modes), superposed fields, nearest-point sampling,
// the z sequence of a plane wave, averaging, ranges and morphing.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "planegaussengine.h"
#include "tessolan/propagation/svprofiles.h"
#include "zrcore/base/zrerror.h"

namespace {

using Cx = std::complex<double>;

class Profiles : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
    wgEVlistImpl* List() { return guide->List(); }
    wgVMProfile& Mode(int i) { return *List()->getActiveEV(i)->profile.Profile(); }
    static Cx At(wgVMProfile& p, int c, int i, int j)
    {
        wgVMPLine l;
        p.GetLine(l, i);
        return p.isComplex ? Cx(l.re[c][j], l.im[c][j]) : Cx(l.re[c][j], 0);
    }
    static Vector<Cx> Vec(std::initializer_list<Cx> v)
    {
        Vector<Cx> r(int(v.size()));
        int i = 1;
        for (Cx c : v) r[i++] = c;
        return r;
    }
    std::unique_ptr<pgtest::PGGuide> guide;
};

// Type 3 gives only the amplitudes: Clf at z = 0, Crb at z = L; a lossy
// factor is exactly 0 from an exponent of -100 on, a gaining one stops at
// e^7.
TEST_F(Profiles, AmplitudesAtAPosition)
{
    guide = pgtest::MakeGuide(1.0, {{pgtest::PG_PLANE, 0}, {pgtest::PG_GAUSS_X, 2}}, 20);
    wgVMProfile out;
    Vector<Cx> F, B;
    const Vector<Cx> Clf = Vec({{1, 2}, {3, 0}}), Crb = Vec({{0, 1}, {-2, 0}});
    buildXYprofile(out, wgProfileGrid(), F, B, List(), 5, Clf, Crb, SV_FIELD_AMPLITUDES, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(F[1], Clf[1]);
    EXPECT_EQ(F[2], Clf[2]);
    buildXYprofile(out, wgProfileGrid(), F, B, List(), 5, Clf, Crb, SV_FIELD_AMPLITUDES, 5);
    EXPECT_EQ(B[1], Crb[1]);
    EXPECT_EQ(B[2], Crb[2]);
    EXPECT_FALSE(out.allocated);

    // Mode 1 loses (Im beta = 1/um), mode 2 gains (Im beta = -1/um).
    List()->getActiveEV(1)->modedata.alpha = 2;
    List()->getActiveEV(2)->modedata.alpha = -2;
    const Vector<Cx> one = Vec({1, 1});
    const struct {
        double z, f1, f2;
    } rows[] = {
        {99.9, std::exp(-99.9), std::exp(7.0)},
        {100, 0, std::exp(7.0)},
        {150, 0, std::exp(7.0)},
        {3, std::exp(-3.0), std::exp(3.0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.z);
        buildXYprofile(out, wgProfileGrid(), F, B, List(), 200, one, one, SV_FIELD_AMPLITUDES, row.z);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        if (row.f1 == 0)
            EXPECT_EQ(std::abs(F[1]), 0.0);
        else
            EXPECT_NEAR(std::abs(F[1]) / row.f1, 1, 1e-12);
        EXPECT_NEAR(std::abs(F[2]) / row.f2, 1, 1e-12);
    }
    // Sizes that do not match the active modes are refused.
    buildXYprofile(out, wgProfileGrid(), F, B, List(), 5, Vec({1}), Crb, SV_FIELD_AMPLITUDES, 0);
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::string(zrerr().chars()).find("buildXYprofile 4"), std::string::npos);
}

// One mode launched from both ends at a section of no length: E adds, H
// cancels.  Forward and backward parts alone, and nearest-point sampling
// with halves going up.
TEST_F(Profiles, SuperposedFieldAndSampling)
{
    guide = pgtest::MakeGuide(1.5, {{pgtest::PG_GAUSS_X, 3}}, 20);
    wgVMProfile& m = Mode(1);
    const wgProfileGrid g = m.grid;
    wgVMProfile out;
    Vector<Cx> F, B;
    const Vector<Cx> one = Vec({1});
    buildXYprofile(out, g, F, B, List(), 0, one, one, SV_FIELD_TOTAL, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_TRUE(out.isComplex);
    for (int i : {4, 10, 13})
        for (int j : {5, 10}) {
            EXPECT_NEAR(std::abs(At(out, 0, i, j) - 2.0 * At(m, 0, i, j)), 0, 1e-6);
            EXPECT_NEAR(std::abs(At(out, 4, i, j)), 0, 1e-9);
            EXPECT_NEAR(std::abs(At(out, 3, i, j)), 0, 1e-9);
            EXPECT_NEAR(At(out, 6, i, j).real(), 1.5 * 1.5, 1e-6);
        }
    // Forward alone is the mode; backward alone its reversed field.
    buildXYprofile(out, g, F, B, List(), 0, one, one, SV_FIELD_FWD, 0);
    EXPECT_NEAR(std::abs(At(out, 4, 10, 10) - At(m, 4, 10, 10)), 0, 1e-9);
    buildXYprofile(out, g, F, B, List(), 0, one, one, SV_FIELD_BWD, 0);
    EXPECT_NEAR(std::abs(At(out, 0, 10, 10) + At(m, 0, 10, 10)), 0, 1e-9);
    EXPECT_NEAR(std::abs(At(out, 4, 10, 10) - At(m, 4, 10, 10)), 0, 1e-9);

    // A grid shifted by half a mode step takes the upper neighbour; points
    // beyond the mode's window get nothing.
    wgProfileGrid h = g;
    const double step = (g.xmax - g.xmin) / g.nx;
    h.xmin += step / 2;
    h.xmax += step / 2;
    buildXYprofile(out, h, F, B, List(), 0, one, Vec({0}), SV_FIELD_FWD, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(At(out, 0, 6, 10), At(m, 0, 7, 10));
    EXPECT_EQ(At(out, 0, 12, 10), At(m, 0, 13, 10));
    EXPECT_EQ(At(out, 0, g.nx, 10), Cx(0));
}

// A forward plane wave in index n: its energy density splits evenly,
// 314.15926536 |H|^2 = 0.002213546955 n^2 |E|^2, its Poynting vector is
// along +z and real, and its phase advances by beta dz per sample.
TEST_F(Profiles, PlaneWaveAlongZ)
{
    const double n = 1.5;
    guide = pgtest::MakeGuide(n, {{pgtest::PG_PLANE, 0}}, 20);
    Array2d<Cx> tot, fwd, bwd;
    const Cx eps[3] = {n * n, n * n, n * n};
    buildZseqinXY(tot, fwd, bwd, List(), 2.0, Vec({1}), Vec({0}), 0, 11, 0.2, 1.5, -2, eps, eps);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(fwd.get_ubd1(), 11);
    const double beta = 2 * M_PI * n;
    for (int j = 1; j <= 11; ++j) {
        const Array1d<Cx>& f = fwd[j];
        const double h2 = std::norm(f[SV_ZS_HX]) + std::norm(f[SV_ZS_HY]) + std::norm(f[SV_ZS_HZ]);
        const double e2 = std::norm(f[SV_ZS_EX]) + std::norm(f[SV_ZS_EY]) + std::norm(f[SV_ZS_EZ]);
        EXPECT_NEAR(314.15926536 * h2 / (0.002213546955 * n * n * e2), 1, 1e-6);
        EXPECT_GT(f[SV_ZS_PZ].real(), 0);
        EXPECT_NEAR(f[SV_ZS_PZ].imag(), 0, 1e-12);
        EXPECT_NEAR(std::abs(f[SV_ZS_PX]) + std::abs(f[SV_ZS_PY]), 0, 1e-12);
        EXPECT_NEAR(f[SV_ZS_REFYY].real(), n, 1e-12);
        const Cx expected = fwd[1][SV_ZS_EX] * std::exp(Cx(0, beta * 0.2 * (j - 1)));
        EXPECT_NEAR(std::abs(f[SV_ZS_EX] - expected), 0, 1e-6);
        // Nothing travels back; the total is the forward wave.
        EXPECT_EQ(bwd[j][SV_ZS_EX], Cx(0));
        EXPECT_EQ(tot[j][SV_ZS_EX], f[SV_ZS_EX]);
    }
}

TEST_F(Profiles, AveragesRangesAndMorphs)
{
    Array2d<float> ones;
    ones.alloc(0, 2, 0, 2);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j) ones[i][j] = 1;
    for (int dir : {1, 2}) {
        Array1d<float> out;
        ASSERT_TRUE(AverageProfile2D(out, ones, dir));
        ASSERT_EQ(out.get_ubd(), 2);
        for (int i = 0; i <= 2; ++i) EXPECT_FLOAT_EQ(out[i], 1);
    }
    // Trapezoidal over y: (1/2 + 2 + 3 + 4/2) / 3 per row.
    Array2d<float> ramp;
    ramp.alloc(0, 1, 0, 3);
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 3; ++j) ramp[i][j] = float(j + 1 + 10 * i);
    Array1d<float> avg;
    ASSERT_TRUE(AverageProfile2D(avg, ramp, 1));
    EXPECT_FLOAT_EQ(avg[0], 2.5f);
    EXPECT_FLOAT_EQ(avg[1], 12.5f);
    Array2d<float> thin;
    thin.alloc(0, 0, 0, 3);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(AverageProfile2D(avg, thin, 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x dimendion of XZprofile is zero. No profile created\n");

    // Ranges: widened from empty; the squared magnitude of two parts.
    Array1d<float> v(0, 2), w(0, 2);
    v[0] = -1;
    v[1] = 3;
    v[2] = 0.5f;
    w[0] = 2;
    w[1] = 0;
    w[2] = 0;
    float lo = 0, hi = -1;
    GetProfileRange(lo, hi, v, w, 1);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 3);
    lo = 5;
    hi = -1;
    GetProfileRange(lo, hi, v, w, 2);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 9);

    // Morphing keeps A's index, takes B's fields and window at x = 1.
    guide = pgtest::MakeGuide(1.0, {{pgtest::PG_GAUSS_X, 2}, {pgtest::PG_GAUSS_Y, 4}}, 20);
    wgVMProfile a(Mode(1)), b(Mode(2));
    b.grid.xmin += 1;
    b.grid.xmax += 1;
    wgVMProfile a0(a);
    MorphVmp(a, b, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(At(a, 0, 7, 9), At(a0, 0, 7, 9));
    EXPECT_EQ(a.grid.xmin, a0.grid.xmin);
    // The two modes differ in polarisation.
    ASSERT_NE(std::abs(At(a0, 0, 7, 9) - At(b, 0, 7, 9)) + std::abs(At(a0, 1, 7, 9) - At(b, 1, 7, 9)), 0);
    MorphVmp(a, b, 1);
    EXPECT_EQ(At(a, 0, 7, 9), At(b, 0, 7, 9));
    EXPECT_EQ(At(a, 1, 7, 9), At(b, 1, 7, 9));
    EXPECT_EQ(At(a, 4, 3, 15), At(b, 4, 3, 15));
    EXPECT_EQ(At(a, 6, 7, 9), At(a0, 6, 7, 9));
    EXPECT_EQ(a.grid.xmin, b.grid.xmin);
    Array1d<Cx> p(1, 2), q(1, 2);
    p[1] = 1;
    p[2] = Cx(0, 2);
    q[1] = 3;
    q[2] = 0;
    MorphComplexArray(p, q, 0.25);
    EXPECT_EQ(p[1], Cx(1.5));
    EXPECT_EQ(p[2], Cx(0, 1.5));
}

}  // namespace
