// Fields of modes between periodic side walls: the laterally uniform mode
// and the standing-wave pair of one uniform slice against the separable
// closed form (slab profile times cos(kx x + phi0)), a cell of two
// homogeneous slices against its Bloch condition, with tangential fields
// continuous across the inner interface and across the period boundary,
// the period-closure check that tells a mode from a value that is none,
// the refusals, and the side power loss of a periodic mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgmodedata.h"
#include "zrcore/numerics/zrmatroutines.h"

using namespace fmmtest;

namespace {

using cd = std::complex<double>;
constexpr double kZ0 = 376.7303134629946;
const double kK0 = 2 * M_PI / kLambda;
constexpr double kTE0 = 169.847199597962;  // TE0 of the three-layer stack
constexpr double kH = 4.4;                 // its height

// The six components along x = const: comp[c][k], k = 0..ny.
struct Line {
    std::vector<double> comp[6];
};

Line Sample(rFMMEngine& e, double x, double y0, double y1, int ny)
{
    wgFieldLineDataR line;
    e.AmplitudeLine(x, y0, y1, ny, line, 0xFC);
    Line out;
    if (zrerr() != 0) return out;
    for (int c = 0; c < 6; ++c) out.comp[c].assign(line.comp[c], line.comp[c] + ny + 1);
    return out;
}

double MaxOf(const std::vector<Line>& lines, std::initializer_list<int> comps)
{
    double m = 0;
    for (const Line& l : lines)
        for (int c : comps)
            for (double v : l.comp[c]) m = std::max(m, std::fabs(v));
    return m;
}

// The TE0 profile of the stack between metal walls, relative to its value
// at the core's middle (y = 2.2): sinh in the claddings, cos in the core;
// and its derivative.
double SlabProfile(double y, double g2, bool derivative = false)
{
    const double gam = std::sqrt(g2 - 2.1025 * kK0 * kK0), kap = std::sqrt(12.25 * kK0 * kK0 - g2);
    double sign = 1;
    if (y > 2.2) {
        y = 4.4 - y;
        sign = -1;  // the derivative of an even profile is odd
    }
    if (y >= 2.0) return derivative ? -sign * kap * std::sin(kap * (y - 2.2)) : std::cos(kap * (y - 2.2));
    const double c = std::cos(0.2 * kap) / std::sinh(2 * gam);
    return derivative ? sign * gam * std::cosh(gam * y) * c : std::sinh(gam * y) * c;
}

std::unique_ptr<Solved> SolvePeriodic(const std::vector<Slice>& slices, const char* parms, int count)
{
    return std::unique_ptr<Solved>(new Solved(MakeGuide(slices, WGBC_PERIODIC, WGBC_PERIODIC), Parms(parms), count));
}

// A cell of homogeneous slices (width, permittivity), 1 um high between
// metal walls.
struct Cell {
    std::vector<std::pair<double, double>> slices;
    std::vector<Slice> Slices() const
    {
        std::vector<Slice> out;
        for (const auto& sl : slices) out.push_back({sl.first, {{sl.second, 1.0}}});
        return out;
    }
    double EpsMax() const
    {
        double m = 0;
        for (const auto& sl : slices) m = std::max(m, sl.second);
        return m;
    }
};

// The Bloch condition of a cell for a field uniform in y with E along y
// (tangential to the slice interfaces, so E and dE/dx are continuous):
// cos K L = 1, cos K L being half the trace of the product of the slices'
// transfer matrices [[cos kw, sin kw / k], [-k sin kw, cos kw]],
// k = sqrt(eps k0^2 - beta^2).
double BlochCos(const Cell& c, double beta2)
{
    const double k02 = kK0 * kK0;
    cd m11 = 1, m12 = 0, m21 = 0, m22 = 1;
    for (const auto& sl : c.slices) {
        const cd k = std::sqrt(cd(sl.second * k02 - beta2)), cs = std::cos(k * sl.first), sn = std::sin(k * sl.first);
        const cd t11 = cs, t12 = sn / k, t21 = -k * sn, t22 = cs;
        const cd n11 = t11 * m11 + t12 * m21, n12 = t11 * m12 + t12 * m22, n21 = t21 * m11 + t22 * m21,
                 n22 = t21 * m12 + t22 * m22;
        m11 = n11;
        m12 = n12;
        m21 = n21;
        m22 = n22;
    }
    return (0.5 * (m11 + m22)).real();
}

// The highest beta^2 below the largest eps k0^2 where the Bloch condition
// holds: step down until cos K L - 1 changes sign, then bisect.
double BlochFundamental(const Cell& c)
{
    double hi = c.EpsMax() * kK0 * kK0 - 1e-9, lo = hi;
    const double fhi = BlochCos(c, hi) - 1;
    while (lo > 0 && (BlochCos(c, lo) - 1) * fhi > 0) lo -= 0.01;
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (hi + lo);
        ((BlochCos(c, mid) - 1) * fhi > 0 ? hi : lo) = mid;
    }
    return 0.5 * (hi + lo);
}

}  // namespace

// The laterally uniform mode of one 2 um slice: the TE0 slab mode with no
// lateral variation, Hy / Ex = n_eff / Z0, no longitudinal field; and the
// pair of the first lateral order: two standing waves cos(pi x + phi0) a
// quarter period apart, Ez from the lateral derivative, fields that agree
// at x = 0 and x = W.
TEST(FMMPeriodicFields, UniformSliceModesAreTheSeparableFields)
{
    auto s = SolvePeriodic({{2.0, StackD()}}, "V2 8 0 1", 3);
    ASSERT_EQ(s->modes.size(), 3u);
    EXPECT_NEAR(s->modes[0].rawReal(), 169.847199597962, 1e-9);
    EXPECT_NEAR(s->modes[1].rawReal(), 159.977595196873, 1e-9);
    EXPECT_NEAR(s->modes[2].rawReal(), 159.977595196873, 1e-9);
    const int NY = 40, NX = 16;
    const double W = 2.0, kx = M_PI;
    std::vector<double> phase;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        s->Select(i);
        rFMMEngine& e = *s->engine;
        const double beta2 = s->modes[size_t(i)].rawReal(), beta = std::sqrt(beta2);
        std::vector<Line> lines;
        for (int ix = 0; ix <= NX; ++ix) lines.push_back(Sample(e, W * ix / NX, 0, kH, NY));
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_EQ(e.numFailure, 0);
        const double big = MaxOf(lines, {0});
        ASSERT_GT(big, 0);
        // Ex is the TE0 slab profile in y at every x (sample 20 is y = 2.2).
        double profile = 0;
        for (const Line& l : lines)
            for (int k = 0; k <= NY; ++k)
                profile =
                    std::max(profile, std::fabs(l.comp[0][size_t(k)] - l.comp[0][20] * SlabProfile(kH * k / NY, kTE0)));
        EXPECT_LT(profile / big, 1e-7);
        // Ey (TM only) vanishes: the mode is a pure TE0 slab mode.
        EXPECT_LT(MaxOf(lines, {1}), 1e-8 * big);
        // The period boundary: x = 0 and x = W are one line.
        const double sE = MaxOf(lines, {0, 1, 2}), sH = MaxOf(lines, {3, 4, 5});
        double closure = 0;
        for (int c = 0; c < 6; ++c)
            for (int k = 0; k <= NY; ++k)
                closure =
                    std::max(closure, std::fabs(lines.front().comp[c][size_t(k)] - lines.back().comp[c][size_t(k)]) /
                                          (c < 3 ? sE : sH));
        EXPECT_LT(closure, 1e-9);
        // No power leaves a period sideways.
        wgModeData d;
        int done = 0;
        d.sideploss = 1.0;
        e.CalcModeData(d, done);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_EQ(d.sideploss, 0.0);
        EXPECT_TRUE(done & wgMD_SIDEPLOSS);
        if (i == 0) {
            // Uniform in x, Hy = n_eff Ex / Z0, no Ez or Hx, and Hz the curl
            // of Ex alone, -(dEx/dy) / (k0 Z0).
            const double neff = beta / kK0;
            double uniform = 0, hy = 0, hz = 0;
            for (const Line& l : lines)
                for (int k = 0; k <= NY; ++k) {
                    const size_t q = size_t(k);
                    uniform = std::max(uniform, std::fabs(l.comp[0][q] - lines[0].comp[0][q]) / big);
                    hy = std::max(hy, std::fabs(l.comp[4][q] - l.comp[0][q] * neff / kZ0) * kZ0 / big);
                    hz = std::max(hz, std::fabs(l.comp[5][q] +
                                                l.comp[0][20] * SlabProfile(kH * k / NY, kTE0, true) / (kK0 * kZ0)) *
                                          kZ0 / big);
                }
            EXPECT_LT(uniform, 1e-9);
            EXPECT_LT(hy, 1e-8);
            EXPECT_LT(hz, 1e-7);
            EXPECT_LT(MaxOf(lines, {2}), 1e-8 * big);
            EXPECT_LT(MaxOf(lines, {3}), 1e-8 * big / kZ0);
            continue;
        }
        // Ex on the core's middle line = a cos(pi x) + b sin(pi x): fit a and b
        // by least squares, then every sample and Ez against them.
        double cc = 0, ss = 0, cs = 0, ec = 0, es = 0;
        for (int ix = 0; ix <= NX; ++ix) {
            const double x = W * ix / NX, c = std::cos(kx * x), sn = std::sin(kx * x),
                         v = lines[size_t(ix)].comp[0][20];
            cc += c * c;
            ss += sn * sn;
            cs += c * sn;
            ec += v * c;
            es += v * sn;
        }
        const double det = cc * ss - cs * cs, a = (ec * ss - es * cs) / det, b = (es * cc - ec * cs) / det;
        const double amp = std::hypot(a, b);
        ASSERT_GT(amp, 0.5 * big);
        double fit = 0, ez = 0;
        for (int ix = 0; ix <= NX; ++ix) {
            const double x = W * ix / NX;
            const Line& l = lines[size_t(ix)];
            fit = std::max(fit, std::fabs(l.comp[0][20] - (a * std::cos(kx * x) + b * std::sin(kx * x))) / amp);
            // Ez = -(1/k0) phi' psi and Ex = (beta/k0) phi psi.
            const double want = -(kx / beta) * (-a * std::sin(kx * x) + b * std::cos(kx * x));
            ez = std::max(ez, std::fabs(l.comp[2][20] - want) / amp);
        }
        EXPECT_LT(fit, 1e-9);
        EXPECT_LT(ez, 1e-9);
        phase.push_back(std::atan2(b, a));
    }
    // The two members are the even and the odd standing wave.
    ASSERT_EQ(phase.size(), 2u);
    EXPECT_NEAR(std::fabs(std::cos(phase[0] - phase[1])), 0.0, 1e-6);
}

// Cells of different homogeneous slices: the fundamental at the Bloch
// condition of the cell; for the two top modes the tangential fields (Ey,
// Ez, Hy, Hz) and Hx continuous across every inner interface and across
// the period boundary; the same field whichever form found the mode,
// whichever slice the sweep starts from (the period then wraps round: from
// slice 3 of 4 it runs 3, 4, 1, 2) and when the mode's stored matching
// position lies outside the guide.  In the first cell every slab mode dies
// away across the wide low-index slice; in the second the slab modes run
// through both slices; the third has four slices.  The scan itself is
// asked only with the reference plane in the first (highest-index) slice.
TEST(FMMPeriodicFields, CellsAreContinuousAndPeriodic)
{
    struct Row {
        int cell;
        const char* parms;
        bool first;  // the reference field of its cell
    };
    const Cell cells[] = {{{{0.4, 12.25}, {2.0, 2.1025}}},
                          {{{1.0, 12.25}, {1.3, 11.0}}},
                          {{{0.5, 12.25}, {0.4, 2.1025}, {0.6, 11.0}, {0.5, 2.1025}}}};
    const Row rows[] = {
        {0, "V2 8 1.5 1", true}, {0, "V2 8 1.5 2", false}, {1, "V2 8 1.5 1", true}, {2, "V2 8 1.5 1", true}};
    const int NY = 10;
    std::vector<Line> reference;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.parms);
        SCOPED_TRACE(r.cell);
        const Cell& cell = cells[r.cell];
        std::vector<double> edges = {0.0};
        for (const auto& sl : cell.slices) edges.push_back(edges.back() + sl.first);
        const double bloch = BlochFundamental(cell);
        auto s = SolvePeriodic(cell.Slices(), r.parms, 2);
        ASSERT_EQ(s->modes.size(), 2u);
        EXPECT_NEAR(s->modes[0].rawReal(), bloch, 1e-9 * bloch);
        // Lines: x = 0, x = W, the middle of slice 1, then both sides of
        // every inner interface.
        auto sample = [&](rFMMEngine& e) {
            std::vector<Line> l = {Sample(e, 0.0, 0, 1, NY), Sample(e, edges.back(), 0, 1, NY),
                                   Sample(e, 0.5 * edges[1], 0, 1, NY)};
            for (size_t q = 1; q + 1 < edges.size(); ++q) {
                l.push_back(Sample(e, edges[q] - 1e-9, 0, 1, NY));
                l.push_back(Sample(e, edges[q] + 1e-9, 0, 1, NY));
            }
            return l;
        };
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            s->Select(i);
            rFMMEngine& e = *s->engine;
            const std::vector<Line> lines = sample(e);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            if (e.numFailure) {
                // Flagged: a root of the real W that is no mode (see below).
                const double x = s->modes[size_t(i)].rawReal();
                EXPECT_GT(x, cell.EpsMax() * kK0 * kK0 - M_PI * M_PI);
                EXPECT_GT(std::fabs(BlochCos(cell, x) - 1), 1.0);
                continue;
            }
            const double sE = MaxOf(lines, {0, 1, 2}), sH = MaxOf(lines, {3, 4, 5});
            ASSERT_GT(sE, 0);
            double inner = 0, closure = 0;
            for (int c : {1, 2, 3, 4, 5})
                for (size_t k = 0; k <= size_t(NY); ++k) {
                    const double sc = c < 3 ? sE : sH;
                    closure = std::max(closure, std::fabs(lines[0].comp[c][k] - lines[1].comp[c][k]) / sc);
                    for (size_t q = 3; q + 1 < lines.size(); q += 2)
                        inner = std::max(inner, std::fabs(lines[q].comp[c][k] - lines[q + 1].comp[c][k]) / sc);
                }
            EXPECT_LT(inner, 1e-7);  // the two lines are 2e-9 apart
            EXPECT_LT(closure, 1e-9);
            if (i != 0) continue;
            ASSERT_EQ(e.numFailure, 0);
            // The fundamental is uniform in y with E along y.
            const Line& mid = lines[2];
            for (int k = 0; k <= NY; ++k) EXPECT_NEAR(mid.comp[1][size_t(k)], mid.comp[1][0], 1e-7 * sE);
            EXPECT_LT(MaxOf(lines, {0}), 1e-7 * sE);
            ASSERT_NE(mid.comp[1][0], 0);
            auto sameField = [&](const std::vector<Line>& other) {
                const double scale = reference[2].comp[1][0] / other[2].comp[1][0];
                double diff = 0;
                for (size_t l = 0; l < other.size(); ++l)
                    for (int c = 0; c < 6; ++c)
                        for (size_t k = 0; k <= size_t(NY); ++k)
                            diff = std::max(diff, std::fabs(other[l].comp[c][k] * scale - reference[l].comp[c][k]) /
                                                      ((c < 3 ? sE : sH) * std::fabs(scale)));
                return diff;
            };
            if (!r.first) {
                EXPECT_LT(sameField(lines), 1e-7);
                continue;
            }
            reference = lines;
            // The sweep started from another slice: the mode's vector as the
            // null vector of W with the reference plane there.
            for (int from = 2; from <= int(cell.slices.size()); ++from)
                for (int form = 1; form <= 2; ++form) {
                    SCOPED_TRACE(testing::Message() << "from slice " << from << ", form " << form);
                    rFMMEngine o(s->guide.get());
                    o.SetCalcParms(Parms("V2 8 " + std::to_string(from) + ".5 " + std::to_string(form)), nullptr);
                    o.UpdateEngine();
                    const double x = s->modes[0].rawReal();
                    o.BuildW(x);
                    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
                    Matrix<double> w = o.work, v(o.n, o.n);
                    Vector<double> sv(o.n), u(o.n);
                    MatrixTSVDB(w, sv, v);
                    for (int j = 1; j <= o.n; ++j) u[j] = v[j][o.n];
                    wgEval m(true);
                    wgSolverParms p;
                    o.GetCalcParms(p);
                    m.SetRawEval(x, p);
                    m.setEvec(u);
                    o.StoreInEval(m);
                    ASSERT_EQ(int(m.engineIntsB[2]), form);
                    o.SetCalcParms(m.solverParms, nullptr);
                    o.SetFromEval(m, 2);
                    o.UpdateEngine();
                    const std::vector<Line> other = sample(o);
                    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
                    EXPECT_EQ(o.numFailure, 0);
                    // (1e-7 from the wide low-index slice of the first cell,
                    // where W is nearly singular everywhere: 1e-6 relative.)
                    EXPECT_LT(sameField(other), 1e-6);
                }
            // A stored matching position outside the guide: the sweep starts
            // from the slice the W build settles on.
            for (double mm : {-2.0, 0.0, 9.0}) {
                SCOPED_TRACE(mm);
                wgEval m = s->modes[0];
                std::memcpy(&m.engineIntsB[3], &mm, sizeof mm);
                e.SetFromEval(m, 2);
                const std::vector<Line> moved = sample(e);
                ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
                EXPECT_EQ(e.numFailure, 0);
                EXPECT_LT(sameField(moved), 1e-7);
            }
        }
    }
}

// The period closure tells a mode from a value that is none.  In the cell
// of two high-index slices the real W of the scan also vanishes at a value
// that fails the cell's Bloch condition and lies above every slab mode
// with vertical variation: no mode.  A true mode comes back after one
// period (nothing printed, not flagged); that root and a mode's vector at a
// beta^2 that is no root do not, which is printed and flagged while the
// vector is still built, and the mode check marks them imprecise.
TEST(FMMPeriodicFields, PeriodClosureFlagsAValueThatIsNoMode)
{
    const Cell cell{{{1.0, 12.25}, {1.3, 11.0}}};
    auto s = SolvePeriodic(cell.Slices(), "V2 8 1.5 1", 2);
    ASSERT_EQ(s->modes.size(), 2u);
    // Slab modes of the cell with vertical variation lie below
    // 12.25 k0^2 - pi^2; between it and the fundamental only the uniform
    // family, whose values obey the Bloch condition.
    const double top = 12.25 * kK0 * kK0 - M_PI * M_PI;
    EXPECT_NEAR(BlochCos(cell, s->modes[0].rawReal()), 1.0, 1e-9);
    ASSERT_GT(s->modes[1].rawReal(), top);
    EXPECT_GT(std::fabs(BlochCos(cell, s->modes[1].rawReal()) - 1), 1.0);
    rFMMEngine& e = *s->engine;
    struct Row {
        const char* name;
        int mode;
        double beta2;  // 0: the mode's own
        int failure;
    };
    const Row rows[] = {{"the fundamental", 0, 0.0, 0},
                        {"a root of W that is no mode", 1, 0.0, 1},
                        {"the fundamental's vector at another value", 0, 190.0, 1},
                        {"the fundamental again", 0, 0.0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgEval m = s->modes[size_t(r.mode)];
        if (r.beta2 != 0) m.SetRawEval(r.beta2, m.solverParms);
        e.SetCalcParms(m.solverParms, nullptr);
        e.SetFromEval(m, 2);
        e.UpdateEngine();
        testing::internal::CaptureStdout();
        e.BuildLongEV();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_TRUE(e.longEvecValid);
        EXPECT_EQ(e.numFailure, r.failure);
        const bool printed =
            out.find("numerical failure in calculation of periodic coefficients\n") != std::string::npos;
        EXPECT_EQ(printed, r.failure == 1) << out;
        // Built again for the same mode, the vector is the same.
        const Vector<double> first = e.longEvec;
        e.longEvecValid = false;
        testing::internal::CaptureStdout();
        e.BuildLongEV();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(e.longEvec.size(), first.size());
        for (int j = 1; j <= first.size(); ++j) EXPECT_EQ(e.longEvec[j], first[j]) << j;
        m.imprecise = 1 - r.failure;
        testing::internal::CaptureStdout();
        e.CheckEval(m);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_EQ(m.imprecise, r.failure);
    }
}

// Refusals: a semi-vectorial mode between periodic walls, a mode without
// its eigenvector, and the field of a periodic guide from the complex
// engine, which has no periodic characteristic matrix.
TEST(FMMPeriodicFields, Refusals)
{
    {
        zrerr().reset();
        auto g = MakeGuide({{2.0, StackD()}}, WGBC_PERIODIC, WGBC_PERIODIC);
        cFMMEngine e(g.get());
        wgSolverParms p = Parms("V2 8 0 1");
        p.solvid = kFMMSolverIdComplex | 0x40;
        e.SetCalcParms(p, nullptr);
        e.UpdateEngine();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        e.GetCalcParms(p);
        wgEval m(true);
        m.SetRawEval(cd(160.0, 0.0), p);
        Vector<cd> v(16);
        for (int i = 1; i <= 16; ++i) v[i] = 1.0 / i;
        m.setEvec(v);
        e.StoreInEval(m);
        e.SetFromEval(m, 2);
        wgFieldLineData<cd> line;
        e.AmplitudeLine(1.0, 0, kH, 4, line, 0xFC);
        EXPECT_STREQ(zrerr().chars(true), "periodic FMM mode vectors not available in this build\n");
        zrerr().reset();
    }
    {
        zrerr().reset();
        auto g = MakeGuide({{2.0, StackD()}}, WGBC_PERIODIC, WGBC_PERIODIC);
        rFMMEngine e(g.get());
        e.SetCalcParms(Parms("V2 8 0 1", 0x10), nullptr);
        e.UpdateEngine();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        wgEval m(true);
        wgSolverParms p;
        e.GetCalcParms(p);
        m.SetRawEval(160.0, p);
        Vector<double> v(8);
        for (int i = 1; i <= 8; ++i) v[i] = 1.0 / i;
        m.setEvec(v);
        e.StoreInEval(m);
        e.SetFromEval(m, 2);
        wgFieldLineDataR line;
        e.AmplitudeLine(1.0, 0, kH, 4, line, 0xFC);
        EXPECT_STREQ(zrerr().chars(true), "semivec not implemented yet ....\n");
        zrerr().reset();
    }
    {
        auto s = SolvePeriodic({{2.0, StackD()}}, "V2 8 0 1", 1);
        ASSERT_EQ(s->modes.size(), 1u);
        wgEval m(true);
        m.SetRawEval(s->modes[0].rawReal(), s->modes[0].solverParms);
        m.engineIntsA = s->modes[0].engineIntsA;
        m.engineIntsB = s->modes[0].engineIntsB;
        s->engine->SetFromEval(m, 2);
        wgFieldLineDataR line;
        s->engine->AmplitudeLine(1.0, 0, kH, 4, line, 0xFC);
        EXPECT_EQ(int(zrerr()), int(ZRERR_CODE));
        EXPECT_NE(std::string(zrerr().chars(true)).find("BuildLongEV_PW"), std::string::npos) << zrerr().chars(true);
        EXPECT_FALSE(s->engine->longEvecValid);
        zrerr().reset();
    }
}
