// The shared services of the program that need no window: lookups by node
// name, index sorting and index lists from command arguments,
// field-component labels, engine option names and the mode finder's
// settings record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "tessolan/engines/wgsettings.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrprojnode.h"

namespace {

// The tree is P with the children s1, g1 and sub, and s2 below sub. Names are looked up from P and
// from sub to show which way the search goes: up through the ancestors, but down only along an
// explicit path.
TEST(ShellUtils, LookupOfSlabWaveguidesByName)
{
    zrerr().reset();
    zrProjectNode root;
    root.setName("P");
    auto* slab = new wgSlabWGNode;
    slab->setName("s1");
    auto* guide = new RWGuideNode(new RWGuide);
    guide->setName("g1");
    auto* sub = new zrProjectNode;
    sub->setName("sub");
    auto* slab2 = new wgSlabWGNode;
    slab2->setName("s2");
    ASSERT_TRUE(root.AddNode(slab));
    ASSERT_TRUE(root.AddNode(guide));
    ASSERT_TRUE(root.AddNode(sub));
    ASSERT_TRUE(sub->AddNode(slab2));
    // Each case gives a name, the node the search starts from, and the slab expected, with null
    // for a miss.
    const struct {
        const char* name;
        zrProjectNode* from;
        wgSlabWG* found;
    } cases[] = {
        {"s1", &root, &slab->getSlab()},
        {"s1", sub, &slab->getSlab()},  // a plain name is looked for beside the ancestors too
        {"sub/s2", &root, &slab2->getSlab()},
        {"../s1", sub, &slab->getSlab()},
        {"s2", &root, nullptr},  // below a child, not beside
        {"g1", &root, nullptr},  // a waveguide node, not a slab
        {"none", &root, nullptr},
        {"", &root, nullptr},
        {nullptr, &root, nullptr},
    };
    // Addresses are compared, so the lookup must return the slab held by the node itself and not
    // an equal one. The conditional keeps a null name from being streamed as a string.
    for (const auto& c : cases) EXPECT_EQ(FindSlabWGByName(c.name, c.from), c.found) << (c.name ? c.name : "null");
    // g1 lies beside sub, not below it, so the waveguide lookup climbs to the ancestors just as
    // the slab lookup does for s1.
    EXPECT_EQ(FindWGuideByName("g1", sub), guide->getGuide());
    // A name that is not found, even an empty or null one, gives null without raising an error.
    EXPECT_FALSE(zrerr());
}

TEST(ShellUtils, CotangentAndCosecantFarFromTheRealAxis)
{
    using cx = std::complex<double>;
    // For z = x + iy with large |y|, cot z tends to -i above the real axis and to +i below it,
    // while csc z shrinks like 2 exp(-|y|). The rows marked exact must return these limits with no
    // rounding at all.
    const struct {
        cx z;
        cx cot, csc;
        bool exact;
    } cases[] = {
        {cx(2, 60), cx(0, -1), cx(0, 0), true},
        {cx(2, -60), cx(0, 1), cx(0, 0), true},
        {cx(1, 51), cx(0, -1), cx(0, 0), true},
        // Near the axis the plain identities hold.
        {cx(0.7, 0.3), 1.0 / std::tan(cx(0.7, 0.3)), 1.0 / std::sin(cx(0.7, 0.3)), false},
        // Just inside the threshold the exact values are already within
        // rounding of the limits.
        {cx(0.5, 49), cx(0, -1), cx(0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        if (c.exact) {
            EXPECT_EQ(swg::ccot(c.z), c.cot);
            EXPECT_EQ(swg::ccsc(c.z), c.csc);
        } else {
            EXPECT_LE(std::abs(swg::ccot(c.z) - c.cot), 1e-12 * std::abs(c.cot));
            // The expected csc is 0 in the row with imaginary part 49, where a purely relative
            // tolerance would demand an exact zero. The floor of 1.0 allows the true value there,
            // about 1e-21.
            EXPECT_LE(std::abs(swg::ccsc(c.z) - c.csc), 1e-12 * std::max(1.0, std::abs(c.csc)));
        }
    }
}

TEST(ShellUtils, SortIndicesIsAStableAscendingPermutation)
{
    // NaN compares false with any number, so an ordinary less-than gives it no place in the order.
    // The last row fixes that place at the end.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<double> values;
        // Holds 1-based positions in the input, in the order of their values. For {3, 1, 3, 2} the
        // 1 is at 2, the 2 at 4, and the two 3s at 1 and 3 keep their order, giving {2, 4, 1, 3}.
        std::vector<int> order;
    } cases[] = {
        {"ties keep index order", {3, 1, 3, 2}, {2, 4, 1, 3}},
        {"already sorted", {-1, 0, 5}, {1, 2, 3}},
        {"reversed", {9, 4, -2}, {3, 2, 1}},
        {"single", {7}, {1}},
        {"empty", {}, {}},
        {"NaN sorts last", {2, nan, 1}, {3, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vector<double> v;
        v.alloc(int(c.values.size()));
        // Vector counts from 1 and std::vector from 0, hence the shift by one here and in the
        // comparison below.
        for (size_t k = 0; k < c.values.size(); ++k) v[int(k) + 1] = c.values[k];
        const Vector<int> p = SortIndices(v);
        ASSERT_EQ(p.size(), int(c.order.size()));
        for (size_t k = 0; k < c.order.size(); ++k) EXPECT_EQ(p[int(k) + 1], c.order[k]) << "position " << k + 1;
    }
}

TEST(ShellUtils, IndexListFromCommandArguments)
{
    // The list comes out ascending and without duplicates: "5,2,5,9" gives 2, 5, 9. Zero and
    // negative numbers are accepted, as are blanks after the commas.
    const struct {
        const char* args;
        std::vector<int> list;
        bool error;
    } cases[] = {
        {"5,2,5,9", {2, 5, 9}, false},
        {"4,x,1", {4}, true},  // stops at the first bad argument
        {"", {}, false},
        {"-3, 0, -3", {-3, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        zrerr().reset();
        List<int> list;
        list.append(77);  // what was there before goes
        ZRCommandArgList args{ZRString(c.args)};
        SetFromArgs(list, args);
        EXPECT_EQ(bool(zrerr()), c.error);
        // The size is checked for the failing row too: "4,x,1" raises an error but keeps the 4
        // read before the bad argument, and the 1 after it is never reached.
        ASSERT_EQ(list.size(), int(c.list.size()));
        for (size_t k = 0; k < c.list.size(); ++k) EXPECT_EQ(list[int(k) + 1], c.list[k]);
    }
    zrerr().reset();
}

TEST(ShellUtils, FieldComponentLabels)
{
    // In these rows the quantity is the code shifted right by 9 bits, and the lower 9 bits select
    // the component. 0x420 gives quantity 2 (real), and the remaining 0x20 gives component 4
    // (H_y).
    const struct {
        int code;
        bool withQuantity;
        const char* label;
        int component, quantity;
    } cases[] = {
        {0x204, true, "phase(Ex)", 0, 1},
        {0x4, true, "abs (E_x) [V/um]", 0, 0},
        {0x4, false, "(E_x) [V/um]", 0, 0},
        {0x33c, true, "power density [W/um^2]", 6, 1},  // Pz never carries its quantity
        {0x420, true, "real (H_y) [mA/um]", 4, 2},
        {0x640, true, "imag (E_z) [V/um]", 2, 3},
        {0x1fc, true, "abs energy density [fJ/um^3]", 7, 0},
        {0x3, true, "abs ref. index", 8, 0},
        {0x1, true, "abs ref. index", 8, 0},  // no component matches: the index
        {0x7ff, false, "ref. index", 8, 3},   // every other code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // -1 is not among the expected values, so an output that DecodeFieldCpt left unset would
        // be noticed.
        int component = -1, quantity = -1;
        DecodeFieldCpt(c.code, component, quantity);
        EXPECT_EQ(component, c.component);
        EXPECT_EQ(quantity, c.quantity);
        // Without the quantity the leading word is dropped from the label, as "abs (E_x) [V/um]"
        // becomes "(E_x) [V/um]".
        EXPECT_STREQ(GetFieldCptLabel(c.code, c.withQuantity), c.label);
    }
    EXPECT_STREQ(GetFieldCptShortName(6), "Pz");
    // A component number without a name gives an empty string and not null, so the result can be
    // printed unchecked.
    EXPECT_STREQ(GetFieldCptShortName(9), "");
}

TEST(ShellUtils, EngineOptionNames)
{
    // The engines are registered before their ids are looked up below.
    tsRegisterCalcEngines(nullptr);
    const struct {
        const char* name;
        int id;
        std::vector<std::string> names;
    } cases[] = {
        {"FMM", 1, {"best", "fast"}},
        {"FDM", 7, {"none"}},
        {"unknown id", 0x300, {"none"}},
        {"no solver", 0, {"none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        List<ZRString> names;
        // An entry left from before must be gone afterwards: the call replaces the list and does
        // not append to it.
        names.append(ZRString("stale"));
        int count = -1;
        GetEngineOptionNames(names, c.id, count);
        // An id without options, known or not, still yields the single name "none", so the count
        // is 1 there and not 0.
        ASSERT_EQ(count, int(c.names.size()));
        ASSERT_EQ(names.size(), count);
        for (int k = 1; k <= count; ++k) EXPECT_STREQ(names[k].Chars(), c.names[size_t(k - 1)].c_str());
    }
}

TEST(ShellUtils, ModeFinderSettingsDefaults)
{
    // wgDefaultLambda is global. It is changed only while the record is constructed and put back
    // at once, so other tests keep their value. That s still holds 1.31 afterwards shows that the
    // record took the value and does not follow the global.
    const double keep = wgDefaultLambda;
    wgDefaultLambda = 1.31;
    ModeFinderSettings s;
    wgDefaultLambda = keep;
    EXPECT_EQ(s.nSteps, 50);
    EXPECT_EQ(s.solverParms.solvid, 71);
    EXPECT_EQ(s.solverParms.lambda.GetValue(), 1.31);  // read when the record is made
    EXPECT_EQ(s.solverParms.hcurv.GetValue(), 0.0);
    EXPECT_EQ(s.solverParms.hsymmetry, 0);
    EXPECT_EQ(s.solverParms.vsymmetry, 0);
    // The solver parameters inside the record stand alone, with no parent object.
    EXPECT_EQ(s.solverParms.GetParent(), nullptr);
    EXPECT_EQ(s.plotSetting1, 60);
    EXPECT_EQ(s.plotSetting2, 60);
    EXPECT_EQ(s.plot2DType, 1);
    EXPECT_EQ(s.numContours, 15);
    EXPECT_STREQ(s.numberFormat, "%10.6f");
    EXPECT_STREQ(s.plotRangeText[3], "");
    EXPECT_EQ(s.startRe, 0.0);
    EXPECT_EQ(s.endIm, 0.0);
    EXPECT_FALSE(s.showScanner);
    // A copy is independent of its original.
    ModeFinderSettings t = s;
    // Changes the copy only; if the two records shared their parameters, s would now read 0.8
    // instead of 1.31.
    t.solverParms.lambda = 0.8;
    EXPECT_EQ(s.solverParms.lambda.GetValue(), 1.31);
    // The two accessors must return different objects, so that a change to one set of settings
    // does not alter the other.
    EXPECT_NE(&tsModeFinderDefaults(), &tsModeFinderSettings2());
}

}  // namespace
