// The free-space joint's transform box against the plane-wave integral of
// the gap, computed here on its own: two sections of guide U of
// examples/devices/u_device.prj (a 0.22 um silicon slab in silica between
// metal walls, a window of 0.6 x 4.22 um) face each other across an air
// gap.  Each guide's field ends at its window and the gap is open, so the
// light leaving one window spreads sideways before it reaches the other.
//
// The reference takes the same launched fields (the TE0 slab mode times the
// local transmission into the medium of the mode's index, analytic), and
// integrates their continuous angular spectrum across the gap's stack,
// with no box: in polar coordinates, the branch point of the gap's kz at
// grazing incidence taken out by a change of variable.  For a field that
// does not vary across the window (a slab's TE mode) the box at scale 1 is
// the field's own period, and the reference is the slab's: the same
// integral over ky alone.
//
// The joint's transform is periodic: the windows have images one box
// apart, and the grazing waves of the gap carry the field to them with an
// amplitude that falls only as a power of the distance.  A box that leaves
// the coupling to those images above the tolerance is refused with the
// reason and the scale it needs; a box that holds the field gives the
// reference to 1e-3.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "../../deviceproject_support.h"
#include "../../ribproject_support.h"
#include "tessolan/walled_slab.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/project/zrprojnode.h"

namespace fsbox {

namespace fs = std::filesystem;
using cx = std::complex<double>;
constexpr double kPi = 3.141592653589793;

// Guide U: core index, cladding index, core half width, cladding out to
// the wall, window width; the wavelength.
constexpr double kCore = 3.476, kClad = 1.444, kHalf = 0.11, kCladT = 2.0, kWidth = 0.6, kLambda = 1.55;

// The TE0 mode of the walled slab: Ex = cos(kap y) in the core (y from
// the core's centre), cos(kap a) sinh(gam (a + b - |y|)) / sinh(gam b) in
// the cladding, zero at the walls.
struct SlabMode {
    double neff, kap, gam;
};

SlabMode TE0()
{
    const double k0 = 2 * kPi / kLambda, n = WalledSlabTE0(kCore, kClad, kHalf, kCladT, kLambda);
    return {n, k0 * std::sqrt(kCore * kCore - n * n), k0 * std::sqrt(n * n - kClad * kClad)};
}

// The Fourier transform over y of c(y) Ex(y), c = cc in the core and cl
// in the cladding: real, as Ex is even about the core's centre.
double SpectrumY(const SlabMode& m, double cc, double cl, double k)
{
    const double a = kHalf, c = kHalf + kCladT, g = m.gam;
    auto cosCos = [&](double w) {  // integral of cos(ky) cos(wy) over [0, a]
        const double sp = k + w, sm = k - w;
        return 0.5 * ((std::abs(sp) < 1e-9 ? a : std::sin(sp * a) / sp) + (std::abs(sm) < 1e-9 ? a : std::sin(sm * a) / sm));
    };
    // The integral of cos(ky) e^{gg (c - y)} over [a, c].
    auto cosExp = [&](double gg) {
        const cx q(-gg, k);
        return ((std::exp(q * c) - std::exp(q * a)) / q * std::exp(gg * c)).real();
    };
    const double core = cc * cosCos(m.kap);
    const double clad = cl * std::cos(m.kap * a) / std::sinh(g * kCladT) * 0.5 * (cosExp(g) - cosExp(-g));
    return 2 * (core + clad);
}

// The integral of Ex^2 over the guide's height.
double PowerY(const SlabMode& m)
{
    const double core = kHalf / 2 + std::sin(2 * m.kap * kHalf) / (4 * m.kap);
    const double s = std::cos(m.kap * kHalf) / std::sinh(m.gam * kCladT);
    const double clad = s * s * (std::sinh(2 * m.gam * kCladT) / (4 * m.gam) - kCladT / 2);
    return 2 * (core + clad);
}

// The stack nL | gap of index ng, length L | nR at normal-incidence
// interface factors: its transmission for a plane wave of transverse wave
// number q, the electric (H false) or magnetic block's.
cx StackTransmission(double q, double nL, double ng, double nR, double L, bool H)
{
    const double k0 = 2 * kPi / kLambda;
    cx kz = std::sqrt(cx(k0 * k0 * ng * ng - q * q, 0));
    if (kz.imag() < 0) kz = -kz;
    const cx P = std::exp(cx(0, 1) * kz * L);
    const double t12 = H ? 2 * ng / (nL + ng) : 2 * nL / (nL + ng);
    const double t23 = H ? 2 * nR / (ng + nR) : 2 * ng / (ng + nR);
    const double r21 = H ? (nL - ng) / (nL + ng) : (ng - nL) / (nL + ng);
    const double r23 = H ? (nR - ng) / (ng + nR) : (ng - nR) / (ng + nR);
    return t12 * t23 * P / (1.0 - r21 * r23 * P * P);
}

// 16-point Gauss-Legendre nodes and weights on [-1, 1].
struct Gauss16 {
    double x[16], w[16];
    Gauss16()
    {
        const int n = 16;
        for (int i = 0; i < n; ++i) {
            double z = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 1;
            for (int it = 0; it < 100; ++it) {
                double p1 = 1, p2 = 0;
                for (int j = 0; j < n; ++j) {
                    const double p3 = p2;
                    p2 = p1;
                    p1 = ((2 * j + 1) * z * p2 - j * p3) / (j + 1);
                }
                dp = n * (z * p1 - p2) / (z * z - 1);
                const double z1 = z;
                z = z1 - p1 / dp;
                if (std::abs(z - z1) < 1e-15) break;
            }
            x[i] = z;
            w[i] = 2 / ((1 - z * z) * dp * dp);
        }
    }
};

// The gap's problem: both sections of U, the gap of air and length L.
// Launched fields: Ex times 2 n / (n + nL), Hy times that and nL / n, with
// n the local index and nL the mode's effective index (the medium of each
// side); the overlap (∫E×Hj + ∫Ej×H)/2 over the mode's own ∫Ex Hy.
struct Gap {
    SlabMode m = TE0();
    double L;
    double nL() const { return m.neff; }
    double SpectraProduct(double ky) const
    {
        const double n = nL(), ec = 2 * kCore / (kCore + n), el = 2 * kClad / (kClad + n);
        return SpectrumY(m, ec, el, ky) * SpectrumY(m, ec * n / kCore, el * n / kClad, ky);
    }
    cx Tau(double q) const
    {
        return 0.5 * (StackTransmission(q, nL(), 1, nL(), L, false) + StackTransmission(q, nL(), 1, nL(), L, true));
    }
    // The radial integral of q Tau(q) f(q) from 0 to qmax, split at the
    // gap's light line k0 and with q = k0 (1 - t^2) below it, q = k0 + u^2
    // above it (the square-root branch point becomes smooth); panels of
    // 16 Gauss points.
    template <class F>
    cx Radial(const F& f, int panels, double qmax, bool withQ) const
    {
        static const Gauss16 g;
        const double k0 = 2 * kPi / kLambda;
        cx sum = 0;
        for (int p = 0; p < panels; ++p)
            for (int i = 0; i < 16; ++i) {
                const double t = (p + 0.5 + 0.5 * g.x[i]) / panels, q = k0 * (1 - t * t);
                sum += g.w[i] * 0.5 / panels * (withQ ? q : 1.0) * Tau(q) * f(q) * (2 * k0 * t);
            }
        const double U = std::sqrt(qmax - k0);
        const int outer = 8 * panels;
        for (int p = 0; p < outer; ++p)
            for (int i = 0; i < 16; ++i) {
                const double u = (p + 0.5 + 0.5 * g.x[i]) * U / outer, q = k0 + u * u;
                sum += g.w[i] * 0.5 * U / outer * (withQ ? q : 1.0) * Tau(q) * f(q) * (2 * u);
            }
        return sum;
    }
    // Open gap: the window's field is the slab mode across 0.6 um and zero
    // outside; (1/4π²) ∫∫ Tau |X(kx)|² A(ky) B(ky) d²k over the power.
    cx OpenLr(int panels, int angles) const
    {
        static const Gauss16 g;
        auto x2 = [](double kx) {
            const double h = kx * kWidth / 2, s = std::abs(h) < 1e-12 ? 1 : std::sin(h) / h;
            return kWidth * kWidth * s * s;
        };
        auto ring = [&](double q) {  // the integral over the angle, by symmetry 4 × [0, π/2]
            const double h = (kPi / 2) / angles;
            double s = 0;
            for (int p = 0; p < angles; ++p)
                for (int i = 0; i < 16; ++i) {
                    const double th = (p + 0.5) * h + 0.5 * h * g.x[i];
                    s += 0.5 * h * g.w[i] * x2(q * std::cos(th)) * SpectraProduct(q * std::sin(th));
                }
            return 4 * s;
        };
        return Radial(ring, panels, 300, true) / (4 * kPi * kPi) / (kWidth * PowerY(m));
    }
    // The field invariant across the window (the slab itself): (1/2π) ∫
    // Tau A(ky) B(ky) dky over the power per unit width.
    cx SlabLr(int panels) const
    {
        return 2.0 * Radial([&](double q) { return SpectraProduct(q); }, panels, 300, false) / (2 * kPi) / PowerY(m);
    }
};

class FreeSpaceBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("svfsbox", folder));
        const fs::path prj = folder / "u_device.prj";
        fs::copy_file(ribtest::Examples() / "devices" / "u_device.prj", prj);
        Do("app.openproject(\"" + prj.string() + "\")");
        ASSERT_EQ(manager.getNodes().size(), 1);
        dev = "app.subnodes[1].subnodes[3]";
        Do(dev + ".cdev.deletesubelt(1,2,3,4,5)");
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(folder);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string Elt(int i) { return dev + ".cdev.eltlist[" + std::to_string(i) + "]"; }
    // The error of a command, or "" when it succeeds.
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line); }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string dev;
    fs::path folder;
};

// U | air gap | U, the sections keeping their first mode (TE0: Ex only,
// the same at every x of the window).  Per gap, three boxes: the window
// itself (scale 1), the window's width with a tall box (x is the field's
// own period, the slab's problem), and a box open in both directions.
TEST_F(FreeSpaceBox, JointGivesThePlaneWaveIntegralOrRefusesTheBox)
{
    Do(dev + ".cdev.newwgsect(1,\"U\",1)");
    Do(dev + ".cdev.newfsjoint(2)");
    Do(dev + ".cdev.newwgsect(3,\"U\",1)");
    // The mode's profile fine enough across the 0.22 um core for the
    // launched field's steps at the core's faces (the transform grid
    // samples the profile, not the guide).
    for (int e : {1, 3}) {
        Do(Elt(e) + ".mlp.maxnmodes = 1");
        Do(Elt(e) + ".mlp.nx = 20");
        Do(Elt(e) + ".mlp.ny = 1000");
    }
    const SlabMode m = TE0();
    Do("app.subnodes[1].subnodes[1].evlist.update()");
    const double neff = ribtest::ParseValue(Do("app.subnodes[1].subnodes[1].evlist.list[1].neff()")).real();
    ASSERT_NEAR(neff, m.neff, 1e-6) << "the reference's mode is the solver's";

    struct Row {
        double L, xscale, yscale;
        int nx, ny;
        bool refused;
        const char* need;  // the scale the refusal names
    } rows[] = {
        {0.1, 1, 1, 16, 512, true, "yscale to about"},
        {0.1, 1, 16, 16, 8192, false, ""},
        {0.1, 4, 4, 64, 1024, true, "xscale to about"},
        {0.5, 1, 1, 16, 512, true, "yscale to about"},
        {0.5, 1, 32, 16, 8192, false, ""},
        {0.5, 4, 4, 64, 1024, true, "xscale to about"},
    };
    double L = -1;
    cx open = 0, slab = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE("gap " + ribtest::Fmt(r.L) + ", scale " + ribtest::Fmt(r.xscale) + " x " + ribtest::Fmt(r.yscale));
        if (r.L != L) {
            L = r.L;
            const Gap g{m, L};
            open = g.OpenLr(10, 20);
            slab = g.SlabLr(200);
            // Each reference is settled in its quadrature.
            EXPECT_NEAR(std::abs(open - g.OpenLr(20, 40)), 0, 1e-7);
            EXPECT_NEAR(std::abs(slab - g.SlabLr(800)), 0, 1e-7);
            std::printf("gap %.2f um: open gap |lr11|^2 = %.6f (lr11 = %.6f%+.6fi), slab %.6f (lr11 = %.6f%+.6fi)\n",
                        L, std::norm(open), open.real(), open.imag(), std::norm(slab), slab.real(), slab.imag());
            // The two problems differ by far more than the tolerance: the
            // box decides which one the joint solves.
            EXPECT_GT(std::abs(std::norm(slab) - std::norm(open)), 0.05);
        }
        Do(Elt(2) + ".length = " + ribtest::Fmt(r.L));
        Do(Elt(2) + ".xscale = " + ribtest::Fmt(r.xscale));
        Do(Elt(2) + ".yscale = " + ribtest::Fmt(r.yscale));
        Do(Elt(2) + ".nxsize = " + std::to_string(r.nx));
        Do(Elt(2) + ".nysize = " + std::to_string(r.ny));
        const std::string refusal = Refusal(dev + ".update()");
        if (r.refused) {
            EXPECT_NE(refusal.find("box cuts the field diffracted across the gap"), std::string::npos) << refusal;
            EXPECT_NE(refusal.find(r.need), std::string::npos) << refusal;
            std::printf("  scale %g x %g: refused: %s", r.xscale, r.yscale, refusal.c_str());
            continue;
        }
        ASSERT_EQ(refusal, "");
        const cx lr = ribtest::ParseValue(Do(Elt(2) + ".smat.lr[1][1]"));
        // A box of the window's width: the field is its own period across
        // it, the slab's problem.
        const cx want = r.xscale == 1 ? slab : open;
        std::printf("  scale %g x %g: |lr11|^2 = %.6f against %.6f (lr11 = %.6f%+.6fi)\n", r.xscale, r.yscale,
                    std::norm(lr), std::norm(want), lr.real(), lr.imag());
        EXPECT_NEAR(std::norm(lr), std::norm(want), 1e-3);
        EXPECT_NEAR(std::abs(lr - want), 0, 1e-3);
    }
}

}  // namespace fsbox
