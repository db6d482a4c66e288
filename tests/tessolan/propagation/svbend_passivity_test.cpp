// A bend of a lossless guide is passive and reciprocal whatever its slice
// count and profile grid; it tends to the straight section as its angle
// vanishes and to unit transmission as its radius grows.  On a coarse
// grid the modes are orthonormal in the overlaps only to about 1e-3, so
// that every slice's joint carried that much defect: thousands of slices
// compounded it into a gain (x600 at resfactor 90).  And a tilted joint
// (between two guides, or of a face with tilted ports) is either
// reciprocal and passive or refused, never reported far from both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "devicejoint_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svoverlap.h"
#include "zrcore/base/zrerror.h"

namespace {

using PassCx = std::complex<double>;

class BendPassivity : public proptest::DeviceJointsFixture {
protected:
    // A Si slab guide (core 0.50 um in SiO2, metal walls 4 um apart).
    void SiGuide(const std::string& name, int modes, int nx)
    {
        Guide(name, {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, modes, nx);
    }
    void Clear()
    {
        zrerr().reset();
        while (dev->nElts() > 0) dev->deleteSubElt(1);
    }
};

// Coarse grids (3 modes, 60 points) and a finer one (8 modes, 400 points),
// turns from 1e-5 to 90 degrees, resolution factors up to 90 (9424
// slices).  A bend of a lossless guide is passive and reciprocal exactly:
// to rounding (1e-9), on whatever grid.
TEST_F(BendPassivity, EveryBendIsPassiveReciprocalAndTendsToItsLimits)
{
    SiGuide("coarse", 3, 60);
    SiGuide("fine", 8, 400);
    const struct {
        const char* guide;
        double angle, length, resfactor;
        // 1: the straight guide's S matrix, diag(exp(i beta L)), within
        // what the tilt's own coupling gives (linear in the angle);
        // 2: the fundamental's power transmission, 1 within the bound.
        int limit;
        double within;
    } rows[] = {
        {"coarse", 10, 1, 0, 0, 0},      {"coarse", 10, 1, 4, 0, 0},      {"coarse", 10, 1, 10, 0, 0},
        {"coarse", 10, 1, 90, 0, 0},     {"coarse", 90, 1, 0, 0, 0},      {"coarse", -90, 1, 2, 0, 0},
        {"coarse", 1e-3, 1, 0, 1, 2e-4}, {"coarse", 1e-5, 1, 0, 1, 2e-6}, {"coarse", 0.5, 20, 10, 2, 1e-3},
        {"fine", 90, 1, 0, 0, 0},        {"fine", 1e-3, 1, 0, 1, 2e-4},   {"fine", 0.5, 20, 1, 2, 1e-4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.guide) + " " + Fmt(r.angle) + " deg over " + Fmt(r.length) + " um, resfactor " +
                     Fmt(r.resfactor));
        Clear();
        DevOk(".newbend(1,\"" + std::string(r.guide) + "\",1)");
        DevOk(".eltlist[1].length = " + Fmt(r.length));
        DevOk(".eltlist[1].v_angle = " + Fmt(r.angle));
        DevOk(".eltlist[1].resfactor = " + Fmt(r.resfactor));
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        SVbend* b = dynamic_cast<SVbend*>(dev->Elt(1));
        ASSERT_TRUE(b);
        wgEVlistImpl* l = b->getLhsEVlist();
        const wgTRmatrix& S = dev->smat;
        double gain = 0, asymmetry = 0;
        proptest::SMatrixFaults(S, l, l, gain, asymmetry);
        EXPECT_LE(gain, 1e-9);
        EXPECT_LE(asymmetry, 1e-9);
        if (r.limit == 1) {
            double off = 0;
            for (int i = 1; i <= l->nActiveEVs(); ++i)
                for (int j = 1; j <= l->nActiveEVs(); ++j) {
                    const PassCx straight =
                        i == j ? std::exp(PassCx(0, 1) * l->getActiveEV(i)->GetBetaWithLoss() * r.length) : PassCx(0);
                    off = std::max({off, std::abs(S.lr(i, j) - straight), std::abs(S.rl(i, j) - straight),
                                    std::abs(S.ll(i, j)), std::abs(S.rr(i, j))});
                }
            EXPECT_LE(off, r.within);
        }
        if (r.limit == 2) {
            EXPECT_NEAR(std::norm(S.lr(1, 1)), 1, r.within);
        }
    }
}

// The result converges in the slice count instead of growing with it.
TEST_F(BendPassivity, CoarseBendConvergesInTheResolutionFactor)
{
    SiGuide("coarse", 3, 60);
    std::vector<double> t;
    for (double res : {4.0, 10.0, 90.0}) {
        SCOPED_TRACE(res);
        Clear();
        DevOk(".newbend(1,\"coarse\",1)");
        DevOk(".eltlist[1].v_angle = 10");
        DevOk(".eltlist[1].resfactor = " + Fmt(res));
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        t.push_back(std::norm(dev->smat.lr(1, 1)));
    }
    EXPECT_NEAR(t[1], t[0], 1e-4);
    EXPECT_NEAR(t[2], t[0], 1e-4);
}

// Joint tilts up to 90 degrees, each side and both: the joint computes a
// passive, reciprocal S matrix (to 1e-2, the joints' tolerance) or the
// update fails saying what to lower; small tilts always compute.
TEST_F(BendPassivity, TiltedJointIsSoundOrRefused)
{
    SiGuide("a", 3, 60);
    Guide("b", {{1.70, 1.444}, {0.60, 3.476}, {1.70, 1.444}}, 1, 1.55, 3, 60);
    const struct {
        double h1, h2, v1, v2;
        int method;
        bool mustCompute;
    } rows[] = {
        {0, 0, 10, 0, 0, true},     {5, 5, 0, 0, 0, true},         {0, 0, 89.9, 0, 0, false}, {0, 0, 0, 89.9, 0, false},
        {0, 0, -89.9, 0, 0, false}, {0, 0, 89.9, 89.9, 0, false},  {0, 0, 80, 0, 0, false},   {89.9, 0, 0, 0, 0, false},
        {0, 89.9, 0, 0, 0, false},  {89.9, -89.9, 0, 0, 0, false}, {0, 0, 89.9, 0, 1, false}, {0, 0, 89.9, 0, 2, false},
    };
    int refused = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(Fmt(r.h1) + " " + Fmt(r.h2) + " " + Fmt(r.v1) + " " + Fmt(r.v2) + " method " +
                     std::to_string(r.method));
        Clear();
        DevOk(".newwgsect(1,\"a\",1)");
        DevOk(".newsjoint(2)");
        DevOk(".eltlist[2].method = " + std::to_string(r.method));
        DevOk(".newwgsect(3,\"b\",1)");
        DevOk(".eltlist[2].h_tilt1 = " + Fmt(r.h1));
        DevOk(".eltlist[2].h_tilt2 = " + Fmt(r.h2));
        DevOk(".eltlist[2].v_tilt1 = " + Fmt(r.v1));
        DevOk(".eltlist[2].v_tilt2 = " + Fmt(r.v2));
        Update();
        if (zrerr()) {
            const std::string why = zrerr().chars(true);
            zrerr().reset();
            EXPECT_FALSE(r.mustCompute) << why;
            EXPECT_NE(why.find("lower the tilts"), std::string::npos) << why;
            ++refused;
            continue;
        }
        double gain = 0, asymmetry = 0;
        proptest::SMatrixFaults(dev->smat, Section(1)->getRhsEVlist(), Section(3)->getLhsEVlist(), gain, asymmetry);
        EXPECT_LE(gain, 1e-2);
        EXPECT_LE(asymmetry, 1e-2);
    }
    // The far tilts of the complete method are beyond it.
    EXPECT_GE(refused, 4);
}

// The same rule for a face joined to a tilted port (an I/O section's
// ports): a tilt the overlaps cannot follow is refused, not reported.
TEST_F(BendPassivity, TiltedPortJointIsSoundOrRefused)
{
    SiGuide("a", 3, 60);
    Guide("b", {{1.70, 1.444}, {0.60, 3.476}, {1.70, 1.444}}, 1, 1.55, 3, 60);
    DevOk(".newwgsect(1,\"a\",1)");
    DevOk(".newsjoint(2)");
    DevOk(".newwgsect(3,\"b\",1)");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    wgEVlistImpl* face = Section(1)->getRhsEVlist();
    wgEVlistImpl* port = Section(3)->getLhsEVlist();
    const struct {
        double tilt;
        bool computed;
    } rows[] = {{0, true}, {5, true}, {-5, true}, {89.9, false}, {-89.9, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tilt);
        zrerr().reset();
        svJointPort p;
        p.list = port;
        p.v_tilt = r.tilt;
        wgTRmatrix S;
        EvalPortsJointTR(S, 0, face, {p});
        if (!r.computed) {
            ASSERT_TRUE(zrerr());
            EXPECT_NE(std::string(zrerr().chars()).find("lower the tilts"), std::string::npos) << zrerr().chars();
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        double gain = 0, asymmetry = 0;
        proptest::SMatrixFaults(S, face, port, gain, asymmetry);
        EXPECT_LE(gain, 1e-2);
        EXPECT_LE(asymmetry, 1e-2);
    }
    zrerr().reset();
}

}  // namespace
