// The physics of a tight bend of a silicon slab guide, 40 modes on a fine
// profile grid (three evaluations of thousands of slices: slow under the
// sanitizers): convergence in the slice count, mirror symmetry and
// passivity, none of which needs a bend formula.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tessolan/propagation/devicejoint_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "zrcore/base/zrerror.h"

namespace {

using TightBendCx = std::complex<double>;

class TightBend : public proptest::DeviceJointsFixture {
protected:
    SVbend* Bend() { return dynamic_cast<SVbend*>(dev->Elt(1)); }
    // One bend of the turn and resolution factor on guide g, with the
    // guide's mode-list settings.
    void OneBend(const std::string& g, double length, double vAngle, double resfactor)
    {
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        DevOk(".newbend(1,\"" + g + "\",1)");
        DevOk(".eltlist[1].length = " + Fmt(length));
        DevOk(".eltlist[1].v_angle = " + Fmt(vAngle));
        DevOk(".eltlist[1].resfactor = " + Fmt(resfactor));
    }
};

// A tight bend (30 degrees, radius 10 um): the result converges with the
// slice count, a mirrored bend transmits as much, and no power is made.
TEST_F(TightBend, ConvergesIsMirrorSymmetricAndPassive)
{
    Guide("si", {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, 40, 800);
    const double L = 10 * M_PI / 6;
    const struct {
        double angle, res;
    } runs[] = {{30, 1}, {30, 2}, {-30, 1}};
    std::vector<TightBendCx> lr, ll;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.angle * r.res);
        OneBend("si", L, r.angle, r.res);
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        lr.push_back(dev->smat.lr(1, 1));
        ll.push_back(dev->smat.ll(1, 1));
        EXPECT_LE(std::norm(lr.back()) + std::norm(ll.back()), 1 + 1e-9);
        // Nor over all the modes that carry power.
        wgEVlistImpl* l = Bend()->getLhsEVlist();
        double power = 0;
        for (int j = 1; j <= l->nActiveEVs(); ++j)
            if (l->getActiveEV(j)->reval() > 0)
                power += std::norm(dev->smat.lr(j, 1)) + std::norm(dev->smat.ll(j, 1));
        EXPECT_LE(power, 1 + 1e-9);
    }
    EXPECT_LT(std::fabs(std::norm(lr[0]) - std::norm(lr[1])), 1e-3);
    EXPECT_NEAR(std::abs(lr[0]), std::abs(lr[2]), 1e-8);
    // The bend does couple: not the straight guide's unit transmission.
    EXPECT_LT(std::norm(lr[0]), 1 - 1e-6);
}

}  // namespace
