// Periodic and reference sections on plane-wave guides: a quarter-wave
// Bragg grating against its closed form and a transfer-matrix loop written
// here, and a cavity made of a section and its own mirror image against
// the Airy formula.  The devices are built by commands where a command
// exists.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "planegaussengine.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"

namespace {

using namespace pgtest;
using cxd = std::complex<double>;

// The design wavelength fixes the layer thicknesses, 1 / (4 * 2) = 0.125 for H and 1 / (4 * 1.5) =
// 0.1667 for L. The substrate has the index of L.
constexpr double kLambda0 = 1.0, nH = 2.0, nL = 1.5, n0 = 1.0, nS = 1.5;

class PeriodicPhysics : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
    // Runs one command on a cleared error record and returns the error text, empty on success.
    // Tests compare it with an empty string, so a failure prints its message.
    std::string Run(const std::string& text)
    {
        zrerr().reset();
        cmd.Run(text);
        return zrerr() ? std::string(zrerr().chars()) : std::string();
    }
    // Must stay declared before cmd: members are initialised in this order, and cmd is bound to
    // *dev.
    zrRefPtr<SVcomponent> dev{new SVcomponent};
    wgtest::NamedInterp cmd{"dev", *dev};
};

SVsimpleJoint* CompleteJoint()
{
    SVsimpleJoint* j = new SVsimpleJoint;
    j->method = 0;
    return j;
}

// Normal-incidence reflectance of the stack (H L)^N between n0 and ns by
// characteristic matrices.
double StackReflectance(int N, double lambda)
{
    using M2 = std::complex<double>[2][2];
    // The start vector is the substrate's, [1; ns]; each layer then multiplies it from the left.
    cxd B = 1, C = nS;
    // Thicknesses come from kLambda0 and not from the argument, so another wavelength detunes a
    // fixed stack instead of designing a new one.
    const double dH = kLambda0 / (4 * nH), dL = kLambda0 / (4 * nL);
    // From the substrate side towards the cover: [B; C] = M1 ... Mk [1; ns].
    std::vector<std::pair<double, double>> layers;
    for (int k = 0; k < N; ++k) {
        layers.push_back({nH, dH});
        layers.push_back({nL, dL});
    }
    // The layers are stored from the cover down, hence the reverse walk. Going forwards would
    // compute the stack upside down.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        // At the design wavelength delta is pi / 2 in both layers, for H 2 pi * 2 * 0.125 / 1.
        const double n = it->first, d = it->second, delta = 2 * M_PI * n * d / lambda;
        M2 m = {{std::cos(delta), cxd(0, std::sin(delta) / n)}, {cxd(0, n * std::sin(delta)), std::cos(delta)}};
        // Both new values need the old B and C, so neither may be overwritten before the second is
        // computed.
        const cxd b = m[0][0] * B + m[0][1] * C, c = m[1][0] * B + m[1][1] * C;
        B = b;
        C = c;
    }
    const cxd r = (n0 * B - C) / (n0 * B + C);
    return std::norm(r);
}

// The guides of one wavelength.
struct Guides {
    // A mode list belongs to one wavelength, so a spectrum needs a new set of guides for each
    // point. The sections get plain pointers to these guides, which therefore have to live while a
    // device is evaluated.
    explicit Guides(double lambda)
        : cover(MakeGuide(n0, {{PG_PLANE, 0}}, 20, lambda)),
          high(MakeGuide(nH, {{PG_PLANE, 0}}, 20, lambda)),
          low(MakeGuide(nL, {{PG_PLANE, 0}}, 20, lambda)),
          substrate(MakeGuide(nS, {{PG_PLANE, 0}}, 20, lambda))
    {}
    std::unique_ptr<PGGuide> cover, high, low, substrate;
};

// The cell: a device H | joint | L, quarter-wave at lambda0.
SVcomponent* Cell(Guides& g)
{
    // The cell holds just the joint between H and L. The joint from L to the next H belongs to the
    // periodic section, which repeats the cell.
    SVcomponent* c = new SVcomponent;
    c->insertSubElt(new ListSection(g.high.get(), kLambda0 / (4 * nH)), 1);
    c->insertSubElt(CompleteJoint(), 2);
    c->insertSubElt(new ListSection(g.low.get(), kLambda0 / (4 * nL)), 3);
    return c;
}

TEST_F(PeriodicPhysics, BraggGratingFollowsTheQuarterWaveFormulaAndTheTransferMatrix)
{
    Guides g(kLambda0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    dev->insertSubElt(new ListSection(g.cover.get(), 0.3), 1);
    dev->insertSubElt(CompleteJoint(), 2);
    ASSERT_EQ(Run("dev.newpsect(3)"), "");
    dev->insertSubElt(CompleteJoint(), 4);
    dev->insertSubElt(new ListSection(g.substrate.get(), 0.2), 5);
    ASSERT_EQ(dev->nElts(), 5);
    SVperiodic* p = static_cast<SVperiodic*>(dev->Elt(3));
    // Confirms that the command made a periodic section before p, obtained by an unchecked cast,
    // is used.
    ASSERT_TRUE(p->IsMainType(SVperiodic::getStaticClassInfo()));
    p->setPelt(Cell(g));
    ASSERT_EQ(Run("dev.eltlist[3].newsjoint()"), "");
    ASSERT_EQ(Run("dev.eltlist[3].subjoint.method = 0"), "");
    // The device is linked once it is fully assembled and before its first evaluation.
    dev->relink(static_cast<zrProjectNode*>(nullptr));

    for (int N : {5, 10}) {
        SCOPED_TRACE(N);
        ASSERT_EQ(Run("dev.eltlist[3].nperiod = " + std::to_string(N)), "");
        dev->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // For N = 5, q = (4/3)^10 = 17.76 and R = (25.64 / 27.64)^2 = 0.8605.
        const double q = std::pow(nH / nL, 2 * N), R = std::pow((n0 - nS * q) / (n0 + nS * q), 2);
        EXPECT_NEAR(R, N == 5 ? 0.860501 : 0.991579, 1e-6);
        EXPECT_NEAR(std::norm(dev->smat.ll(1, 1)), R, 1e-6);
        // The helper is tied to the closed form here, at the one wavelength where that holds,
        // before the spectrum test relies on it elsewhere. No overlap integrals are involved,
        // hence the tight tolerance.
        EXPECT_NEAR(StackReflectance(N, kLambda0), R, 1e-12);
    }
}

TEST_F(PeriodicPhysics, BraggSpectrumAndTheExplicitChain)
{
    const double lambdas[] = {0.85, 0.90, 0.95, 1.05, 1.10, 1.20};
    const double published[] = {0.131189, 0.671763, 0.831047, 0.836840, 0.752209, 0.220097};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(lambdas[i]);
        Guides g(lambdas[i]);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        zrRefPtr<SVcomponent> d(new SVcomponent);
        d->insertSubElt(new ListSection(g.cover.get(), 0.3), 1);
        d->insertSubElt(CompleteJoint(), 2);
        SVperiodic* p = new SVperiodic;
        p->nperiod = 5;
        SVcomponent* cell = Cell(g);
        p->setPelt(cell);
        // setPelt tells its arguments apart by type: the cell became the repeated section, this
        // joint the one between periods.
        p->setPelt(CompleteJoint());
        d->insertSubElt(p, 3);
        d->insertSubElt(CompleteJoint(), 4);
        d->insertSubElt(new ListSection(g.substrate.get(), 0.2), 5);
        d->relink(static_cast<zrProjectNode*>(nullptr));
        d->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const double R = std::norm(d->smat.ll(1, 1)), T = std::norm(d->smat.lr(1, 1));
        // The helper is held to the tabulated values first, then the device to the helper, so a
        // failure shows which of the two is off.
        EXPECT_NEAR(StackReflectance(5, lambdas[i]), published[i], 1e-6);
        EXPECT_NEAR(R, StackReflectance(5, lambdas[i]), 1e-6);
        // Lossless, and the records are in power-normalised modes.
        EXPECT_NEAR(R + T, 1, 1e-6);

        // The same period written out: five references to the one cell
        // with four joints between them.
        zrRefPtr<SVcomponent> x(new SVcomponent);
        // Odd places 1, 3, 5, 7, 9 take the references and even places 2, 4, 6, 8 the joints.
        for (int k = 1; k <= 9; ++k) {
            if (k % 2 == 0) {
                x->insertSubElt(CompleteJoint(), k);
            } else {
                SVRefSection* r = new SVRefSection;
                r->setRef(cell);
                x->insertSubElt(r, k);
            }
        }
        x->relink(static_cast<zrProjectNode*>(nullptr));
        x->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // The periodic section p is compared, not the device d, since the chain has no cover or
        // substrate. All four blocks are compared as complex numbers, so phases count too.
        for (auto [a, b] : {std::make_pair(&p->smat.lr, &x->smat.lr), std::make_pair(&p->smat.ll, &x->smat.ll),
                            std::make_pair(&p->smat.rl, &x->smat.rl), std::make_pair(&p->smat.rr, &x->smat.rr)})
            EXPECT_NEAR(std::abs((*a)(1, 1) - (*b)(1, 1)), 0, 1e-10);
    }
}

// A = [n = 1, L1 | joint | n = 1.5, L2]; [A | joint | A mirrored] is the
// cavity 1 | 1.5 over 2 L2 | 1.
TEST_F(PeriodicPhysics, SectionAndItsMirrorImageMakeAFabryPerotCavity)
{
    auto outer = MakeGuide(1.0, {{PG_PLANE, 0}});
    auto inner = MakeGuide(1.5, {{PG_PLANE, 0}});
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // The cavity is 2 * L2 = 1/6 long, a phase of 2 pi * 1.5 / 6 = pi / 2. The sine is 1, so this
    // is the transmission minimum.
    const double L2 = 1.0 / 12;
    SVcomponent* A = new SVcomponent;
    A->insertSubElt(new ListSection(outer.get(), 0.4), 1);
    A->insertSubElt(CompleteJoint(), 2);
    A->insertSubElt(new ListSection(inner.get(), L2), 3);
    dev->insertSubElt(A, 1);
    dev->insertSubElt(CompleteJoint(), 2);
    SVRefSection* mirror = new SVRefSection;
    mirror->setRef(A);
    dev->insertSubElt(mirror, 3);
    ASSERT_EQ(Run("dev.eltlist[3].flip = 1"), "");
    EXPECT_TRUE(mirror->zFlip);
    dev->relink(static_cast<zrProjectNode*>(nullptr));
    dev->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // R = (0.5 / 2.5)^2 = 0.04 gives F = 0.1736 and a transmission of 1 / 1.1736 = 0.852.
    const double R = 0.04, F = 4 * R / ((1 - R) * (1 - R)), s = std::sin(2 * M_PI * 1.5 * 2 * L2 / 1.0);
    EXPECT_NEAR(1 / (1 + F * s * s), 0.852071, 1e-6);
    EXPECT_NEAR(std::norm(dev->smat.lr(1, 1)), 1 / (1 + F * s * s), 1e-6);
    EXPECT_NEAR(std::norm(dev->smat.lr(1, 1)) + std::norm(dev->smat.ll(1, 1)), 1, 1e-6);
    // Both sides of the middle joint are one list: it passes everything.
    const wgTRmatrix& J = dev->Elt(2)->smat;
    EXPECT_NEAR(std::abs(J.lr(1, 1) - 1.0), 0, 1e-6);
    EXPECT_NEAR(std::abs(J.ll(1, 1)), 0, 1e-6);
    // Flipping swaps the ends: the image's left list is the very list on the right of A, which
    // lets the middle joint be the identity.
    EXPECT_EQ(mirror->getLhsEVlist(), A->getRhsEVlist());
}

// A plane-wave section that moves the guide by (2, -1) um over its length.
class OffsetSection : public ListSection {
public:
    using ListSection::ListSection;
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override
    {
        // The fraction is held within 0 and 1, and a section of no length has the full offset. For
        // length 0.5 and z = 0.25, f = 0.5 and the offset is (1, -0.5).
        const double f = length > 0 ? std::min(std::max(z / length, 0.0), 1.0) : 1.0;
        x = 2 * f;
        y = -f;
        a3 = a4 = 0;
    }
};

// Counts the evaluations announced by the node it listens to and ignores other events, so a test
// can tell a recomputation from a result kept.
struct EvaluationCounter : zrEventListener {
    void OnEvent(zrEvent& e, int) override
    {
        if (e.id == SVEVT_EVALUATING) ++count;
    }
    int count = 0;
};

TEST_F(PeriodicPhysics, SimplePeriodicJointUndoesTheCellsOffset)
{
    auto guide = MakeGuide(1.5, {{PG_PLANE, 0}});
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(Run("dev.newspsect(1)"), "");
    ASSERT_EQ(dev->nElts(), 1);
    SVsimplePeriodic* p = static_cast<SVsimplePeriodic*>(dev->Elt(1));
    ASSERT_TRUE(p->IsMainType(SVsimplePeriodic::getStaticClassInfo()));
    p->setPelt(new OffsetSection(guide.get(), 0.5));
    ASSERT_EQ(Run("dev.eltlist[1].nperiod = 3"), "");
    ASSERT_EQ(Run("dev.eltlist[1].joint_method = 0"), "");
    SVsimpleJoint* j = p->SJoint();
    ASSERT_TRUE(j);
    // These angles are set to nonzero values on purpose: the zeros expected after the update show
    // that the section overwrites what the joint held.
    j->h_tilt1 = 4.0;
    j->v_tilt2 = -3.0;
    j->rotation1 = 10.0;
    dev->relink(static_cast<zrProjectNode*>(nullptr));
    EvaluationCounter counter;
    counter.ListenTo(p->getEventNode(), 0, 0);
    dev->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // The cell ends at (2, -1), so the joint shifts by (-2, 1) to set the next cell against the
    // end of the last.
    EXPECT_EQ(j->alignment.xoff.GetValue(), -2.0);
    EXPECT_EQ(j->alignment.yoff.GetValue(), 1.0);
    for (auto* t : {&j->h_tilt1, &j->h_tilt2, &j->v_tilt1, &j->v_tilt2, &j->rotation1, &j->rotation2})
        EXPECT_EQ(t->GetValue(), 0.0);
    double x = 0, y = 0, h = 0, v = 0;
    // Over the whole section the offsets of the cells still add up, 3 * (2, -1) = (6, -3).
    p->GetOffsets(x, y, h, v, p->GetLength());
    EXPECT_DOUBLE_EQ(x, 6.0);
    EXPECT_DOUBLE_EQ(y, -3.0);
    // The joint's method is part of what the section depends on.
    const int once = counter.count;
    EXPECT_GE(once, 1);
    dev->GetEvaluator()->Update(nullptr);
    // Nothing changed since the first update, so the second must not evaluate again; the new joint
    // method below must cause exactly one more evaluation.
    EXPECT_EQ(counter.count, once);
    ASSERT_EQ(Run("dev.eltlist[1].joint_method = 1"), "");
    dev->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(counter.count, once + 1);

    // Only sections and simple joints are taken.
    SVdummyJoint* dummy = new SVdummyJoint;
    testing::internal::CaptureStdout();
    p->setPelt(dummy);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string(zrerr().chars()).find("SVsimplePeriodic::setPelt"), std::string::npos);
    EXPECT_EQ(p->SJoint(), j);
    // The refused joint was not taken over, so it is still the test's to delete, and the section
    // keeps its former joint.
    delete dummy;
}

}  // namespace
