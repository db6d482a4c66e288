// The check made where an element's S matrix is filed (it must not make
// power, of lossless materials) against what each method promises: mode
// matching between truncated mode sets is not exactly power-conserving, a
// joint's defect shrinks as its sets grow, and a device is held to its
// joints' defects; the Fresnel methods, which keep no balance at all
// between unlike guides, are refused naming the method and what to use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "devicejoint_fixture.h"
#include "tessolan/propagation/svelement.h"

namespace powerguard {

// The butt joint's |lr11|^2 as the complete method converges, 160 modes
// a side on 800 points.
constexpr double kButtJointLimit = 0.88598;

constexpr double kGuardLambda = 1.55, kK0 = 2 * M_PI / kGuardLambda, kClad = 1.444;

// TE0 of a core of width a and index nCore centred in a box of width W
// between metal walls (E = 0 there), normalised to unit integral of E^2:
// kappa tan(kappa a / 2) = gamma coth(gamma (W - a) / 2).
struct SlabMode {
    double a, W, nCore, beta = 0, kappa = 0, gamma = 0, norm = 1;
    SlabMode(double core, double box, double index) : a(core), W(box), nCore(index)
    {
        const double top = kK0 * kK0 * (nCore * nCore - kClad * kClad), b = (W - a) / 2;
        auto f = [&](double g2) {
            const double k = std::sqrt(top - g2), g = std::sqrt(g2);
            return k * std::tan(k * a / 2) - g / std::tanh(g * b);
        };
        double lo = std::max(1e-9, top - std::pow(M_PI / a, 2) + 1e-9), hi = top - 1e-9;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
        }
        const double g2 = 0.5 * (lo + hi);
        gamma = std::sqrt(g2);
        kappa = std::sqrt(top - g2);
        beta = std::sqrt(kK0 * kK0 * kClad * kClad + g2);
        double s = 0;
        const int n = 20000;
        for (int i = 0; i <= n; ++i) s += (i == 0 || i == n ? 0.5 : 1.0) * std::pow(Raw(-W / 2 + W * i / n), 2);
        norm = std::sqrt(s * W / n);
    }
    double Raw(double x) const
    {
        const double u = std::fabs(x);
        if (u <= a / 2) return std::cos(kappa * x);
        return std::cos(kappa * a / 2) * std::sinh(gamma * (W / 2 - u)) / std::sinh(gamma * (W - a) / 2);
    }
    double E(double x) const { return Raw(x) / norm; }
    double Index(double x) const { return std::fabs(x) <= a / 2 ? nCore : kClad; }
};

// The local Fresnel coefficients (t12, t21, r12, r21) of a point from index
// n1 into n2: at normal incidence (method 1) from the indices, obliquely
// (method 2) from the incident mode's propagation constant.
void LocalFresnel(int method, double beta, double n1, double n2, double c[4])
{
    if (method == 1) {
        c[0] = 2 * n1 / (n1 + n2);
        c[1] = 2 * n2 / (n1 + n2);
        c[2] = (n1 - n2) / (n1 + n2);
        c[3] = -c[2];
        return;
    }
    const double x = (n2 * n2 - n1 * n1) * kK0 * kK0 + beta * beta;
    c[0] = x > 0 ? 2 * beta / (std::sqrt(x) + beta) : 0;
    c[1] = 2 - c[0];
    c[2] = c[0] - 1;
    c[3] = c[1] - 1;
}

// The one-mode Fresnel joint of the two slabs' TE0 by the plane-wave
// coefficients of each point, the modes normalised to unit power (for TE,
// E_a x H_b = sqrt(beta_b / beta_a) e_a e_b): transmission t, reflections
// rl and rr, and the largest singular value squared of [[rl, t], [t, rr]].
struct OneModeFresnel {
    double t = 0, rl = 0, rr = 0, top = 0;
    OneModeFresnel(const SlabMode& A, const SlabMode& B, int method)
    {
        const double rho = std::sqrt(B.beta / A.beta), W = A.W;
        const int n = 20000;
        for (int i = 0; i <= n; ++i) {
            const double x = -W / 2 + W * i / n, w = (i == 0 || i == n ? 0.5 : 1.0) * W / n;
            double ca[4], cb[4];
            LocalFresnel(method, A.beta, A.Index(x), B.Index(x), ca);
            LocalFresnel(method, B.beta, B.Index(x), A.Index(x), cb);
            const double ea = A.E(x), eb = B.E(x);
            t += w * 0.5 * (ca[0] * rho + ca[1] / rho) * ea * eb;
            rl += w * 0.5 * (ca[2] - ca[3]) * ea * ea;
            rr += w * 0.5 * (cb[2] - cb[3]) * eb * eb;
        }
        const double tr = rl + rr, det = rl * rr - t * t, d = std::sqrt(tr * tr / 4 - det);
        top = std::pow(std::max(std::fabs(tr / 2 + d), std::fabs(tr / 2 - d)), 2);
    }
};

class PowerGuard : public proptest::DeviceJointsFixture {
protected:
    // Two slab guides of the given cores in a box of metal walls, 800 points.
    void Slabs(double box, double core1, double core2, double nCore)
    {
        Guide("a", {{(box - core1) / 2, kClad}, {core1, nCore}, {(box - core1) / 2, kClad}}, 1, kGuardLambda, 1, 800);
        Guide("b", {{(box - core2) / 2, kClad}, {core2, nCore}, {(box - core2) / 2, kClad}}, 1, kGuardLambda, 1, 800);
    }
    // The device section a | joint of the method | section b, both lists
    // holding n modes, updated.
    void ButtJoint(int n, int method)
    {
        for (int i : {2, 3})
            Do("app.subnodes[1].subnodes[" + std::to_string(i) + "].evlist.mlp.maxnmodes = " + std::to_string(n));
        zrerr().reset();
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        Build({{"a", 1.0}, {"b", 1.0}});
        DevOk(".eltlist[2].method = " + std::to_string(method));
        Update();
    }
    void FresnelJoints(double box, double core1, double core2, double nCore);
    // Power out for TE0 in from the left, over the modes that carry power.
    double PowerOut()
    {
        const wgTRmatrix& S = dev->smat;
        auto carries = [](wgEVlistImpl* l, int i) {
            const std::complex<double> b = l->getActiveEV(i)->GetBetaWithLoss();
            return (b * b).real() > 0;
        };
        double p = 0;
        for (int i = 1; i <= S.lr.get_rows(); ++i)
            if (carries(dev->getRhsEVlist(), i)) p += std::norm(S.lr(i, 1));
        for (int i = 1; i <= S.ll.get_rows(); ++i)
            if (carries(dev->getLhsEVlist(), i)) p += std::norm(S.ll(i, 1));
        return p;
    }
};

// Every count from 1 to 40 computes (9 and 10 modes, whose truncated sets
// give out 1.109 times the power, were refused), as passive as its own
// joint, and |lr11|^2 converges to the limit of many modes.
TEST_F(PowerGuard, ButtJointComputesAtEveryCountAndConverges)
{
    Slabs(4.5, 0.22, 0.60, 3.476);
    for (int n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        ButtJoint(n, 0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_TRUE(dev->smat.lr.alloced());
        double gain = 0, asymmetry = 0;
        ASSERT_TRUE(svPropagatingDefects(dev->smat, dev->getLhsEVlist(), dev->getRhsEVlist(), gain, asymmetry));
        // The device's defect is its one joint's, and shrinks with the count.
        EXPECT_LE(gain, svCompoundGain(dev->TruncationGain(), 1e-9));
        if (n >= 20) {
            EXPECT_LT(gain, 1e-3);
        }
        EXPECT_LE(PowerOut(), 1 + 1e-3);
        const double t = std::norm(dev->smat.lr(1, 1));
        EXPECT_NEAR(t, kButtJointLimit, n >= 30 ? 1e-3 : 2e-2);
    }
    // The solvers' own overlaps (method 3) at the counts refused before.
    for (int n : {9, 10, 40}) {
        SCOPED_TRACE(n);
        ButtJoint(n, 3);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(std::norm(dev->smat.lr(1, 1)), kButtJointLimit, n >= 30 ? 1e-3 : 2e-2);
    }
}

// The Fresnel methods weigh each point of the joint plane by the
// plane-wave coefficients between the two media: an approximation that
// keeps no power balance between unlike guides whatever the count.  With
// one mode a side the joint is the reference below, computed from the
// slabs' own modes: where that passes power, the device computes it; where
// it makes power (the oblique method between the silicon slabs, its
// reflections from the wide side far above those from the narrow side),
// the device is refused naming the joint, its method and method 0, and
// method 0 then computes.  More modes make no more than the method allows.
void PowerGuard::FresnelJoints(double box, double core1, double core2, double nCore)
{
    Slabs(box, core1, core2, nCore);
    const SlabMode A(core1, box, nCore), B(core2, box, nCore);
    for (int method : {1, 2}) {
        for (int modes : {1, 8, 14}) {
            SCOPED_TRACE("method " + std::to_string(method) + ", " + std::to_string(modes) + " modes");
            ButtJoint(modes, method);
            const OneModeFresnel ref(A, B, method);
            double gain = 0, asymmetry = 0;
            if (!zrerr()) {
                ASSERT_TRUE(svPropagatingDefects(dev->smat, dev->getLhsEVlist(), dev->getRhsEVlist(), gain, asymmetry));
                EXPECT_LE(gain, 1e-2);
                if (modes == 1) {
                    EXPECT_LE(ref.top, 1 + 1e-2);
                    EXPECT_NEAR(std::abs(dev->smat.lr(1, 1)), std::fabs(ref.t), 2e-3);
                    EXPECT_NEAR(std::abs(dev->smat.ll(1, 1)), std::fabs(ref.rl), 2e-3);
                    EXPECT_NEAR(std::abs(dev->smat.rr(1, 1)), std::fabs(ref.rr), 2e-3);
                }
                continue;
            }
            const std::string why = zrerr().chars();
            if (modes == 1) {
                EXPECT_GT(ref.top, 1 + 1e-2) << why;
            }
            EXPECT_NE(why.find("makes power"), std::string::npos) << why;
            EXPECT_NE(why.find("joint eltlist[2] takes joint method " + std::to_string(method)), std::string::npos)
                << why;
            EXPECT_NE(why.find("set that joint's method to 0"), std::string::npos) << why;
            EXPECT_FALSE(dev->smat.lr.alloced());
            // The remedy computes.
            DevOk(".eltlist[2].method = 0");
            Update();
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            ASSERT_TRUE(svPropagatingDefects(dev->smat, dev->getLhsEVlist(), dev->getRhsEVlist(), gain, asymmetry));
            EXPECT_LE(gain, svCompoundGain(dev->TruncationGain(), 1e-9));
            EXPECT_LE(PowerOut(), 1 + 1e-2);
        }
    }
}

TEST_F(PowerGuard, FresnelJointsBetweenSiliconSlabs) { FresnelJoints(4.5, 0.22, 0.60, 3.476); }

TEST_F(PowerGuard, FresnelJointsBetweenNitrideSlabs) { FresnelJoints(6.0, 1.5, 0.8, 2.0); }

}  // namespace powerguard
