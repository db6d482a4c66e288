// The element model: class registrations, the defaults every element
// inherits (records at its interfaces, locating a position, temperature),
// the identity joint, the element tests and labels.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "proptestelements.h"
#include "tessolan/propagation/svelement.h"
#include "zrcore/base/zrerror.h"

namespace {

using Cx = std::complex<double>;
using proptest::TestDeviceNode;
using proptest::TestSection;

// Tests here compare the text of the global error and some end with one pending, so it is cleared
// on both sides of every test; otherwise one test's error would fail the next.
class ElementTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(ElementTest, ClassesAreRegisteredWithTheirBases)
{
    // A row is creatable when its class record holds a constructor. Only the identity joint has
    // one, which is why it alone is built by name further down.
    const struct {
        const char* name;
        const char* base;
        bool creatable;
    } classes[] = {
        {"SVelement", "zrNodeObject", false},
        {"SVsection", "SVelement", false},
        {"SVjoint", "SVelement", false},
        {"SVdummyJoint", "SVjoint", true},
    };
    for (const auto& c : classes) {
        const zrClassInfo* info = FindClass(c.name);
        // These two checks assert rather than expect because the lines after them dereference the
        // pointers.
        ASSERT_NE(info, nullptr) << c.name;
        ASSERT_NE(info->firstBase, nullptr) << c.name;
        EXPECT_STREQ(info->firstBase->name, c.base) << c.name;
        EXPECT_TRUE(info->IsKindOf(SVelement::getStaticClassInfo()) || std::string(c.name) == "SVelement");
        EXPECT_EQ(info->GetConstructor() != nullptr, c.creatable) << c.name;
    }
    // What IsKindOf answers through the bases.
    std::unique_ptr<ZRObject> j(FindClass("SVdummyJoint")->CreateObject());
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(j->IsKindOf(SVjoint::getStaticClassInfo()));
    EXPECT_TRUE(j->IsKindOf(SVelement::getStaticClassInfo()));
    EXPECT_TRUE(j->IsKindOf(zrNodeObject::getStaticClassInfo()));
    EXPECT_FALSE(j->IsKindOf(SVsection::getStaticClassInfo()));
}

TEST_F(ElementTest, DefaultRecordsAtTheInterfaces)
{
    SVdummyJoint e;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    // The identity call only gives the four matrices their 2 x 2 size. The random values then make
    // the entries differ, so a swapped block or transposed index would show; the fixed seed keeps
    // them the same from run to run.
    e.smat.SetIdentity(2, 2);
    for (auto* m : {&e.smat.lr, &e.smat.ll, &e.smat.rl, &e.smat.rr})
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) (*m)(i, j) = Cx(u(rng), u(rng));

    wgTRmatrix out;
    // GetTR1 gives the record of what lies left of an interface and GetTR2 of what lies right of
    // it. For a single element, interface 1 is its left end and 2 its right end: GetTR1 is the
    // identity at 1 and the element's own record at 2, and GetTR2 the reverse.
    e.GetTR1(out, 1);
    ASSERT_EQ(out.nLeft(), 2);
    ASSERT_EQ(out.nRight(), 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            EXPECT_EQ(out.lr(i, j), Cx(i == j ? 1.0 : 0.0));
            EXPECT_EQ(out.rl(i, j), Cx(i == j ? 1.0 : 0.0));
            EXPECT_EQ(out.ll(i, j), Cx(0.0));
        }
    e.GetTR1(out, 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            EXPECT_EQ(out.lr(i, j), e.smat.lr(i, j));
            EXPECT_EQ(out.rr(i, j), e.smat.rr(i, j));
        }
    e.GetTR2(out, 1);
    EXPECT_EQ(out.ll(2, 1), e.smat.ll(2, 1));
    e.GetTR2(out, 2);
    EXPECT_EQ(out.lr(2, 1), Cx(0.0));
    EXPECT_EQ(out.lr(2, 2), Cx(1.0));

    // Past the right end: a code error naming the operation, out unchanged.
    const struct {
        bool first;
        const char* text;
    } bad[] = {{true, "SVelement::GetTR1"}, {false, "SVelement::GetTR2"}};
    // The error is cleared per row so that the second call's text is not searched for in the first
    // one's error. The 3 x 3 record differs in size from the element's 2 x 2, so an overwritten
    // output would show in nLeft().
    for (const auto& b : bad) {
        zrerr().reset();
        wgTRmatrix keep;
        keep.SetIdentity(3, 3);
        if (b.first)
            e.GetTR1(keep, 3);
        else
            e.GetTR2(keep, 3);
        EXPECT_EQ(int(zrerr()), ZRERR_CODE);
        EXPECT_NE(std::string(zrerr().chars()).find(b.text), std::string::npos);
        EXPECT_EQ(keep.nLeft(), 3);
    }
}

// The span held is half open, 0 <= z < length: with length 5.0, 4.999 is inside and 5.0 is not. A
// miss returns a null element, index 0 and local position 0, never a position clamped to an end.
TEST_F(ElementTest, LocateZHoldsTheLeftEndButNotTheRight)
{
    TestSection s(5.0);
    const struct {
        double z;
        bool held;
    } cases[] = {{0.0, true}, {2.5, true}, {4.999, true}, {5.0, false}, {-1.0, false}, {7.0, false}};
    for (const auto& c : cases) {
        const SVeltLocation at = s.LocateZ(c.z, false);
        EXPECT_EQ(at.elt == &s, c.held) << c.z;
        EXPECT_EQ(at.eltIndex, c.held ? 1 : 0) << c.z;
        EXPECT_EQ(at.zLocal, c.held ? c.z : 0.0) << c.z;
        EXPECT_EQ(at.zStart, 0.0);
        EXPECT_FALSE(at.reversed);
    }
    // The span from 0 up to but excluding 0 is empty, so even z = 0 misses.
    SVdummyJoint j;  // length 0: never holds a position
    EXPECT_EQ(j.LocateZ(0.0, true).elt, nullptr);
}

TEST_F(ElementTest, TemperatureFollowsTheDeviceNodeOnceRelinked)
{
    TestSection s;
    // With neither a value of its own nor a device node to ask, the section answers -1000. The
    // lookup order the test walks through is own value, then the node's subtemp, then -1000.
    EXPECT_EQ(s.TemperatureValue(), -1000);
    TestDeviceNode node;
    node.subtemp = 20.0;
    s.relink(&node);
    EXPECT_EQ(s.TemperatureValue(), 20);
    node.subtemp = 35.5;  // followed, not copied
    EXPECT_EQ(s.TemperatureValue(), 35.5);
    s.temperature = 80.0;  // the section's own value wins
    EXPECT_EQ(s.TemperatureValue(), 80);

    // Under a node that is not a section node nothing is followed.
    TestSection t;
    zrProjectNode plain;
    t.relink(&plain);
    EXPECT_EQ(t.TemperatureValue(), -1000);
}

TEST_F(ElementTest, IdentityJointBetweenLinkedSections)
{
    SVdummyJoint j;
    // Created empty: four empty matrices, and unlinked it keeps what its
    // owner puts there.
    EXPECT_FALSE(j.smat.lr.alloced());
    // Updating without neighbours is no error for this joint and allocates nothing, unlike the
    // direct Evaluate() call in JointEvaluationNeedsBothLinks.
    j.GetEvaluator()->Update(nullptr);
    EXPECT_FALSE(zrerr());
    EXPECT_FALSE(j.smat.lr.alloced());

    TestSection a, b;
    a.nmodes = b.nmodes = 3;
    j.SetLhsSection(&a);
    j.SetRhsSection(&b);
    // The size comes from the neighbours' mode counts: 3 on both sides gives 3 x 3 matrices, with
    // full transmission on the diagonal and no reflection.
    j.GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr());
    ASSERT_EQ(j.smat.nLeft(), 3);
    ASSERT_EQ(j.smat.nRight(), 3);
    EXPECT_EQ(j.smat.lr(2, 2), Cx(1.0));
    EXPECT_EQ(j.smat.ll(2, 2), Cx(0.0));

    // A change of the neighbours' mode count is seen by the next update.
    a.nmodes = b.nmodes = 4;
    // The joint itself is not touched between the two updates, so the update has to notice the
    // neighbours' new count by itself; a record kept from before would still be 3 x 3.
    j.GetEvaluator()->Update(nullptr);
    EXPECT_EQ(j.smat.nLeft(), 4);

    // Only sections are kept as neighbours.
    SVdummyJoint other;
    // The rejected element also displaces the link to b: the right neighbour becomes null instead
    // of staying what it was.
    j.SetRhsSection(&other);
    EXPECT_EQ(j.getRight(), nullptr);
}

TEST_F(ElementTest, JointEvaluationNeedsBothLinks)
{
    // The stubs only make the abstract joint instantiable. Evaluate() is not overridden, so the
    // calls below run the inherited code, directly because this probe has no evaluator to update
    // through.
    struct Probe : SVjoint {
        bool ReadTB(TextBlock&) override { return false; }
        bool WriteTB(TextBlock&, zrProjectNode*) override { return false; }
        void GetOffsets(double& x, double& y, double& a, double& b, double) override { x = y = a = b = 0; }
        double GetLength() override { return 0; }
        void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
        Updatable* GetEvaluator() override { return nullptr; }
    } p;
    p.Evaluate();
    EXPECT_STREQ(zrerr().chars(), "joint link missing");
    // Without this the second exact comparison would start from an error already pending.
    zrerr().reset();
    TestSection a, b;  // sections without mode lists
    p.SetLhsSection(&a);
    p.SetRhsSection(&b);
    p.Evaluate();
    EXPECT_STREQ(zrerr().chars(), "no wg specified in a section\n");
}

TEST_F(ElementTest, ContainmentAndSameType)
{
    TestSection s;
    EXPECT_TRUE(SVelementContains(&s, &s));
    TestSection other;
    EXPECT_FALSE(SVelementContains(&s, &other));

    // The third element is held to the same type as the first two: a section passes here, while
    // the joint below raises the error.
    SVelementsSameType(&s, &other, &s);
    EXPECT_FALSE(zrerr());
    SVdummyJoint j;
    SVelementsSameType(&s, &other, &j);
    EXPECT_STREQ(zrerr().chars(), "Elements are not of the same type!\n");
    // A missing element is reported even with an error pending.
    SVelementsSameType(&s, nullptr, &j);
    // The type error from the previous call is deliberately left pending, so the text is searched
    // for the new message instead of being compared whole.
    EXPECT_NE(std::string(zrerr().chars()).find("One of devices possibly incomplete!\n"), std::string::npos);
}

TEST_F(ElementTest, LabelsOfElementClasses)
{
    // Records of those classes (copies are not linked into the registry).
    zrClassInfo spInfo = *SVsection::getStaticClassInfo();
    // The copies differ from the SVsection record in nothing but the name, so the two labels can
    // only have been chosen by class name.
    spInfo.name = "SVsimplePeriodic";
    zrClassInfo wgInfo = *SVsection::getStaticClassInfo();
    wgInfo.name = "SVWGsection";
    const zrClassInfo* sp = &spInfo;
    const zrClassInfo* wg = &wgInfo;
    // The second argument asks for the menu form, with an ampersand in the label; without it the
    // plain text comes back.
    EXPECT_EQ(std::string(getEltName(sp, true).Chars()), "S&Imple Periodic Section");
    EXPECT_EQ(std::string(getEltName(sp, false).Chars()), "Simple Periodic Section");
    EXPECT_EQ(std::string(getEltName(wg, true).Chars()), "&WG Section");

    // Another class: the code error is shown at once, the label is empty.
    testing::internal::CaptureStdout();
    const ZRString none = getEltName(SVdummyJoint::getStaticClassInfo(), false);
    // The message is looked for on standard output because showing the error also clears it,
    // leaving nothing in zrerr() to inspect.
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(none.Chars()), "");
    EXPECT_NE(shown.find("getEltName"), std::string::npos);
    EXPECT_FALSE(zrerr());  // displayed, not left pending
}

}  // namespace
