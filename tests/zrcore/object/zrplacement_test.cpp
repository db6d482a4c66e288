/*
 * Checks how a placement maps points between object and absolute coordinates, comparing it with
 * results worked out by hand. The fixture sets up two name spaces that both hold a variable w,
 * with different values, so a test can tell in which space an expression was evaluated. The tests
 * go from plain mapping to placements driven by a variable, then to copies, where expressions,
 * values and the mode have to arrive in a consistent state.
 */
#include "zrcore/object/zrplacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "zrcore/base/zrerror.h"

namespace {

typedef std::complex<double> Cx;

void Quiet(int, const char*) {}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, Quiet, nullptr);
        w = new zrNamedVariable(&space);
        w->SetName("w");
        w->SetValue(Cx(1, 0));
        // The name is the same as in the first space but the value is -7, so "w*90" gives 90 in
        // one space and -630 in the other.
        other = new zrNamedVariable(&space2);
        other->SetName("w");
        other->SetValue(Cx(-7, 0));
    }
    // Later suites of this program expect the default outlets.
    void TearDown() override { InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, nullptr, nullptr); }
    zrNameSpace space, space2;
    zrNamedVariable* w = nullptr;
    zrNamedVariable* other = nullptr;
};

// Rotation by A then translation: (u, v) -> (X + u cos A - v sin A, Y + u sin A + v cos A).
TEST_F(PlacementTest, MapsBothWaysInEachPlane)
{
    // The meaning of a and b depends on the mode: x and y in mode 1, z and x in mode 0. That is
    // why (1, 2) in mode 0 sends the origin to (2, 1).
    const struct {
        double a, b, angle;
        int mode;
        PointT<double> obj, abs;
    } cases[] = {
        {1, 2, 90, 1, {1, 0}, {1, 3}},
        {1, 2, 0, 0, {0, 0}, {2, 1}},  // mode 0: z = 1, x = 2
        {0, 0, 180, 1, {2, 1}, {-2, -1}},
        {3,
         -1,
         30,
         1,
         {1, 1},
         {3 + std::cos(M_PI / 6) - std::sin(M_PI / 6), -1 + std::sin(M_PI / 6) + std::cos(M_PI / 6)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "placement (" << c.a << ", " << c.b << ", " << c.angle << "deg, mode "
                                        << c.mode << ")");
        ZRPlacement p(c.a, c.b, c.angle, c.mode);
        const PointT<double> abs = p.ToAbs(c.obj);
        EXPECT_NEAR(abs.x, c.abs.x, 1e-14);
        EXPECT_NEAR(abs.y, c.abs.y, 1e-14);
        // The inverse starts from the table's point, not from the result of ToAbs, so two errors
        // that cancel each other still show.
        const PointT<double> back = p.ToObj(c.abs);
        EXPECT_NEAR(back.x, c.obj.x, 1e-14);
        EXPECT_NEAR(back.y, c.obj.y, 1e-14);
    }
    // Exact equality is fair here: even if cos 90° comes out near 6e-17, adding it to 1 rounds
    // back to 1.
    ZRPlacement exact(1, 2, 90, 1);
    const PointT<double> e = exact.ToAbs(PointT<double>(1, 0));
    EXPECT_EQ(e.x, 1.0);
    EXPECT_EQ(e.y, 3.0);
    ZRPlacement id;
    EXPECT_EQ(id.ToAbs(PointT<double>(4, 5)).x, 4.0);
    ZRPlacement mode0(1, 2, 0, 0);
    EXPECT_EQ(mode0.z.GetValue(), 1.0);
    EXPECT_EQ(mode0.x.GetValue(), 2.0);
    EXPECT_EQ(mode0.y.GetValue(), 0.0);
}

TEST_F(PlacementTest, FollowsVariablesWithoutBeingTold)
{
    ZRPlacement p(0, 2, 0, 1);
    p.x.SetExpression(&space, "w");
    EXPECT_EQ(p.ToAbs(PointT<double>(0, 0)).x, 1.0);
    // Nothing is called on p after this change, so the next mapping has to notice the new w by
    // itself.
    w->SetValue(Cx(5, 0));
    const PointT<double> a = p.ToAbs(PointT<double>(0, 0));
    EXPECT_EQ(a.x, 5.0);
    EXPECT_EQ(a.y, 2.0);
    // The inverse must pick up the new x as well: 5 - 5 = 0.
    EXPECT_EQ(p.ToObj(PointT<double>(5, 2)).x, 0.0);
}

TEST_F(PlacementTest, CopiesEqualityAndExpressions)
{
    ZRPlacement p(1, 2, 0, 1);
    p.angle.SetExpression(&space, "w*90");
    // Copy construction freezes the expression to its present value, 1 * 90.
    ZRPlacement byCtor(p);
    EXPECT_TRUE(byCtor.angle.IsValue());
    EXPECT_EQ(byCtor.angle.GetValue(), 90.0);
    ZRPlacement byAssign;
    byAssign = p;  // a mode-0 target takes z and x, then the mode
    EXPECT_TRUE(byAssign.angle.IsValue());
    EXPECT_EQ(byAssign.GetMode(), 1);

    ZRPlacement kept(0, 0, 0, 1);
    // Given a name space, CopyFrom keeps the text and binds it to that space: -7 * 90 = -630.
    kept.CopyFrom(&space2, p);
    EXPECT_FALSE(kept.angle.IsValue());
    EXPECT_STREQ(kept.angle.GetExpression().Chars(), "w*90");
    EXPECT_EQ(kept.angle.GetValue(), -630.0);  // the other space's w
    ZRPlacement flat(0, 0, 0, 1);
    // With values only, the angle becomes a plain 90, so (1, 0) maps to (1 + 0, 2 + 1).
    flat.CopyFrom(ZRNS_VALUES_ONLY, p);
    EXPECT_TRUE(flat.angle.IsValue());
    const PointT<double> q = flat.ToAbs(PointT<double>(1, 0));
    EXPECT_NEAR(q.x, 1.0, 1e-14);
    EXPECT_NEAR(q.y, 3.0, 1e-14);

    // b differs from a by rounding noise only and must compare equal; c differs in the mode alone,
    // d by a real 0.1.
    ZRPlacement a(1, 2, 45, 1), b(1 * (1 + 1e-15), 2, 45, 1), c(1, 2, 45, 0), d(1.1, 2, 45, 1);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a != d);
}

}  // namespace

namespace {

// A copy between modes must convert with the coordinates it now holds,
// never with the transform the source built for its own mode.
TEST_F(PlacementTest, CopyAcrossModesConvertsWithItsOwnValues)
{
    const struct {
        const char* name;
        int targetMode;
        double a, b, angle;
        int sourceMode;
        bool keepExpressions;
    } rows[] = {
        {"mode0 = mode1", 0, 1, 2, 0, 1, false},        {"mode1 = mode0", 1, 1, 2, 0, 0, false},
        {"mode0 CopyFrom mode1", 0, 1, 2, 30, 1, true}, {"mode1 CopyFrom mode0, rotated", 1, 3, -4, 90, 0, true},
        {"same mode", 1, 5, 6, 45, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ZRPlacement d(0, 0, 0, row.targetMode);
        const ZRPlacement src(row.a, row.b, row.angle, row.sourceMode);
        if (row.keepExpressions)
            d.CopyFrom(nullptr, src);
        else
            d = src;
        // What the parameters now say, mapped by hand.
        const double X = d.x.GetValue();
        // The mode is read from d after the copy, since assignment may have changed it from
        // row.targetMode.
        const double Y = d.GetMode() ? d.y.GetValue() : d.z.GetValue();
        const double A = d.angle.GetValue() * M_PI / 180;
        // The origin shows the translation alone; (1, 2) brings in the rotation.
        for (const PointT<double> p : {PointT<double>(0, 0), PointT<double>(1, 2)}) {
            const PointT<double> abs = d.ToAbs(p);
            EXPECT_NEAR(abs.x, X + p.x * std::cos(A) - p.y * std::sin(A), 1e-12);
            EXPECT_NEAR(abs.y, Y + p.x * std::sin(A) + p.y * std::cos(A), 1e-12);
            const PointT<double> back = d.ToObj(abs);
            EXPECT_NEAR(back.x, p.x, 1e-12);
            EXPECT_NEAR(back.y, p.y, 1e-12);
        }
    }
    // The reported case: the parameters say (1, 0), so must the transform.
    ZRPlacement d;
    // The mode-0 target takes x = 1 and then mode 1, but not the source's y = 2, so its own y = 0
    // counts and the origin lands on (1, 0).
    d = ZRPlacement(1, 2, 0, 1);
    const PointT<double> o = d.ToAbs(PointT<double>(0, 0));
    EXPECT_EQ(o.x, 1.0);
    EXPECT_EQ(o.y, 0.0);
}

}  // namespace
