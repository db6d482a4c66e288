// Every number an element takes, walked through the element's own
// published fields so that a field added later is walked too: zero, a
// negative and a huge value are each either refused where they are set
// (with the range, the old value kept) or computed, through the device, to
// a passive and reciprocal S matrix.  A value that would keep the program
// busy for minutes (a tolerance of 0, a bend of a million degrees) or
// describe no structure (a negative diameter) must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devicejoint_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "zrcore/base/zrerror.h"

namespace {

class ElementRanges : public proptest::DeviceJointsFixture {
protected:
    void SetUp() override
    {
        proptest::DeviceJointsFixture::SetUp();
        // Slab-like silicon guides (one row of points, a few modes): each
        // solve is cheap.
        Guide("a", {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, 3, 60);
        Guide("b", {{1.70, 1.444}, {0.60, 3.476}, {1.70, 1.444}}, 1, 1.55, 3, 60);
        WGuide* g = FindWGuideByName("a", node);
        ASSERT_TRUE(g);
        const wgZidodSettings own = dynamic_cast<wgEVlistImpl*>(g->getEVlist())->GetSettings();
        node->zidod.svp = own.svp;
        node->zidod.mlp = own.mlp;
    }
    void Clear()
    {
        zrerr().reset();
        while (dev->nElts() > 0) dev->deleteSubElt(1);
    }
    std::string Read(const std::string& path)
    {
        zrerr().reset();
        std::string r = devCmd->Run("dev" + path);
        zrerr().reset();
        return r;
    }
    // How far the device's S matrix is from passive (power out beyond
    // power in, over the propagating modes of both ends) and from
    // reciprocal (rl against lr transposed); a non-finite entry is far.
    void Faults(double& gain, double& asymmetry)
    {
        gain = asymmetry = 0;
        auto end = [&](int i) {
            SVelement* e = dev->Elt(i);
            return e && e->IsKindOf(SVsection::getStaticClassInfo()) ? static_cast<SVsection*>(e) : nullptr;
        };
        SVsection* first = end(1);
        SVsection* last = end(dev->nElts());
        wgEVlistImpl* left = first ? first->getLhsEVlist() : nullptr;
        wgEVlistImpl* right = last ? last->getRhsEVlist() : nullptr;
        const wgTRmatrix& S = dev->smat;
        if (!left || !right || !S.lr.alloced()) {
            gain = asymmetry = HUGE_VAL;
            return;
        }
        proptest::SMatrixFaults(S, left, right, gain, asymmetry);
    }
};

TEST_F(ElementRanges, EveryNumberIsRefusedAtSetOrComputedPassiveAndReciprocal)
{
    struct Kind {
        const char* name;
        std::vector<std::string> build;  // device commands
        int position;                    // of the element walked
    } kinds[] = {
        {"waveguide section", {".newwgsect(1,\"a\",1)"}, 1},
        {"simple joint",
         {".newwgsect(1,\"a\",1)", ".newsjoint(2)", ".eltlist[2].method = 0", ".newwgsect(3,\"b\",1)"},
         2},
        {"bend", {".newbend(1,\"a\")", ".eltlist[1].v_angle = 10"}, 1},
        {"taper", {".newtaper(1,\"a\",\"b\")"}, 1},
        {"lens", {".newwglens(1,\"a\")", ".eltlist[1].R = 1"}, 1},
        {"periodic section",
         {".newpsect(1)", ".eltlist[1].newwgsect(\"a\",1)", ".eltlist[1].newsjoint()", ".eltlist[1].nperiod = 2"},
         1},
        {"simple periodic section", {".newspsect(1)", ".eltlist[1].newwgsect(\"a\",1)"}, 1},
    };
    const double values[] = {0, -1, 1e6};
    int refused = 0, computed = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto build = [&] {
            Clear();
            for (const std::string& c : kind.build) DevOk(c);
        };
        build();
        if (HasFatalFailure()) return;
        // The element as built is as passive and reciprocal as its method
        // computes it (a taper's pieces to their tolerance); no value taken
        // may make it less so.
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        double gain0 = 0, asymmetry0 = 0;
        Faults(gain0, asymmetry0);
        const double allowedGain = std::max(1e-2, 2 * gain0), allowedAsymmetry = std::max(1e-2, 2 * asymmetry0);
        List<ZRCommandElt> fields;
        dev->Elt(kind.position)->getChildList(fields, true);
        int walked = 0;
        for (int f = 1; f <= fields.size(); ++f) {
            ZRCommandElt& e = fields[f];
            const int t = e.getType();
            if (e.getNdims() != 0 || e.IsReadOnly() ||
                (t != ZRCMD_INT && t != ZRCMD_DOUBLE && t != ZRCMD_PARAM_INT && t != ZRCMD_PARAM_DOUBLE))
                continue;
            ++walked;
            const std::string field = ".eltlist[" + std::to_string(kind.position) + "]." + e.getName().Chars();
            for (double v : values) {
                SCOPED_TRACE(field + " = " + Fmt(v));
                build();
                const std::string before = Read(field);
                zrerr().reset();
                devCmd->Run("dev" + field + " = " + Fmt(v));
                if (zrerr()) {
                    const std::string why = zrerr().chars(true);
                    zrerr().reset();
                    ++refused;
                    EXPECT_NE(why.find("allowed range"), std::string::npos) << why;
                    EXPECT_EQ(Read(field), before);
                    continue;
                }
                ++computed;
                Update();
                if (zrerr()) {
                    ADD_FAILURE() << "taken, but not computed: " << zrerr().chars(true);
                    continue;
                }
                double gain = 0, asymmetry = 0;
                Faults(gain, asymmetry);
                EXPECT_LE(gain, allowedGain);
                EXPECT_LE(asymmetry, allowedAsymmetry);
            }
        }
        EXPECT_GT(walked, 0);
    }
    std::printf("%d values refused at set, %d computed\n", refused, computed);
}

}  // namespace
