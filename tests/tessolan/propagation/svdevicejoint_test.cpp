// Whole devices of waveguide sections and simple joints, built as scripts
// build them ("newwgsect", "newsjoint", the joints' "method"), on guides
// of the project solved by the effective-index engine in its 1-D XZ form:
//  - a Fabry-Perot cavity between uniform guides (one material between
//    magnetic side walls, whose fundamental mode is the plane wave with
//    beta = 2 pi n / lambda) against the Airy formula;
//  - the butt joint between two silicon slabs in a metal box against the
//    closed-box values, the regions of the sections reaching the joint.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "devicejoint_fixture.h"
#include "proptestelements.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

using Cx = std::complex<double>;

class DeviceJoints : public proptest::DeviceJointsFixture {};

using proptest::Slice;

// n = 1 | n = 1.5, length L | n = 1 at lambda 1: the Airy transmission of
// the cavity with the Fresnel reflection of its faces.
TEST_F(DeviceJoints, FabryPerotFollowsTheAiryFormula)
{
    Guide("air", {{4.0, 1.0}}, 2, 1.0, 1, 40);
    Guide("glass", {{4.0, 1.5}}, 2, 1.0, 1, 40);
    Build({{"air", 1.0}, {"glass", 0.25}, {"air", 1.0}});
    ASSERT_EQ(dev->nElts(), 5);
    const double n1 = 1.0, n2 = 1.5, R = std::pow((n1 - n2) / (n1 + n2), 2), F = 4 * R / ((1 - R) * (1 - R));
    EXPECT_NEAR(F, 0.173611, 1e-6);
    const struct {
        double L, expected;
    } rows[] = {{1.0 / 6, 0.852071}, {0.25, 0.920128}, {0.3, 0.983692}, {1.0 / 3, 1.000000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.L);
        DevOk(".eltlist[3].length = " + Fmt(row.L));
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // The cavity's mode is the plane wave of its material.
        ASSERT_EQ(Section(3)->getLhsEVlist()->nActiveEVs(), 1);
        EXPECT_NEAR(Section(3)->getLhsEVlist()->getActiveEV(1)->GetBetaWithLoss().real(), 2 * M_PI * n2, 1e-9);
        const double s = std::sin(2 * M_PI * n2 * row.L / 1.0);
        const double airy = 1 / (1 + F * s * s);
        EXPECT_NEAR(airy, row.expected, 1e-6);
        const Cx t = dev->smat.lr(1, 1), r = dev->smat.ll(1, 1);
        EXPECT_NEAR(std::norm(t), airy, 1e-6);
        EXPECT_NEAR(std::norm(t) + std::norm(r), 1, 1e-6);
        // Reciprocal and symmetric: the same transmission from the right.
        EXPECT_NEAR(std::abs(dev->smat.rl(1, 1) - t), 0, 1e-6);
    }
}

// A region over the whole interface of a section is seen by the joint
// beside it: between equal guides, setcoeffs(0.36, 30) makes the normal
// Fresnel joint's reflection 0.6 e^{i 30 deg}.
TEST_F(DeviceJoints, SectionRegionsReachTheJoint)
{
    Guide("air", {{4.0, 1.0}}, 2, 1.0, 1, 40);
    Build({{"air", 1.0}, {"air", 1.0}});
    DevOk(".eltlist[2].method = 1");
    DevOk(".eltlist[1].getrhsrtreglist().insertregion(1,0)");
    DevOk(".eltlist[1].getrhsrtreglist().list[1].setSize(50,50)");
    DevOk(".eltlist[1].getrhsrtreglist().list[1].setcoeffs(0.36,30)");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const wgTRmatrix& J = dev->Elt(2)->smat;
    ASSERT_EQ(J.nLeft(), 1);
    EXPECT_NEAR(std::abs(J.ll(1, 1) - std::polar(0.6, M_PI / 6)), 0, 1e-6);
    EXPECT_NEAR(std::abs(J.lr(1, 1) - std::polar(0.8, 2 * M_PI / 3)), 0, 1e-6);
    // A changed region is a changed joint: r = 0.5, t = i sqrt(0.75).
    DevOk(".eltlist[1].getrhsrtreglist().list[1].setcoeffs(0.25,0)");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NEAR(std::abs(dev->Elt(2)->smat.ll(1, 1) - 0.5), 0, 1e-6);
    EXPECT_NEAR(std::abs(dev->smat.lr(1, 1)), std::sqrt(0.75), 1e-6);
    // The complete method refuses regions.
    DevOk(".eltlist[2].method = 0");
    Update();
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::string(zrerr().chars()).find("cannot use reflective layers with this joint method!"),
              std::string::npos)
        << zrerr().chars();
}

// SiO2 | Si 0.30 um | SiO2 into SiO2 | Si 0.50 um | SiO2, 4 um between metal
// walls, lambda 1.55: the device's transmission and reflection of the
// fundamental mode converge to the closed-box values as the lists take in
// their evanescent modes.
TEST_F(DeviceJoints, ButtJointDeviceConverges)
{
    const double ox = 1.444, si = 3.476;
    const struct {
        int modes;
        double lr2, tol, ll2, lltol;
    } rows[] = {
        {1, 0.958046, 2e-4, 0.001139, 2e-4},
        {40, 0.97171, 1e-3, -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.modes);
        const std::string a = "thin" + std::to_string(row.modes), b = "thick" + std::to_string(row.modes);
        Guide(a, {{1.85, ox}, {0.30, si}, {1.85, ox}}, 1, 1.55, row.modes, 800);
        Guide(b, {{1.75, ox}, {0.50, si}, {1.75, ox}}, 1, 1.55, row.modes, 800);
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        Build({{a.c_str(), 2.0}, {b.c_str(), 3.0}});
        ASSERT_EQ(dev->nElts(), 3);
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        wgEVlistImpl* la = Section(1)->getLhsEVlist();
        wgEVlistImpl* lb = Section(3)->getLhsEVlist();
        ASSERT_EQ(la->nActiveEVs(), row.modes);
        ASSERT_EQ(lb->nActiveEVs(), row.modes);
        const wgTRmatrix& S = dev->smat;
        EXPECT_NEAR(std::norm(S.lr(1, 1)), row.lr2, row.tol);
        if (row.ll2 > 0) {
            EXPECT_NEAR(std::norm(S.ll(1, 1)), row.ll2, row.lltol);
        }
        if (row.modes > 1) {
            // The propagating modes of both sides carry all the power.
            double power = 0;
            for (int i = 1; i <= row.modes; ++i) {
                if (lb->getActiveEV(i)->reval() > 0) power += std::norm(S.lr(i, 1));
                if (la->getActiveEV(i)->reval() > 0) power += std::norm(S.ll(i, 1));
            }
            EXPECT_NEAR(power, 1, 1e-3);
        }
    }
}

}  // namespace
