// Joint S matrices from mode lists against closed forms: plane waves at an
// index step (Fresnel coefficients), Gaussians displaced, widened, tilted
// and rotated, the identity and no-overlap cases, reflective regions, and
// the refusals of the methods.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <memory>
#include <thread>

#include "planegaussengine.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofileoverlap.h"
#include "tessolan/propagation/svoverlap.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"

namespace {

using namespace pgtest;
using cxd = std::complex<double>;

// Returns element v[1] of the mode's eigenvector as an int, to be compared with the PG_ constants
// a guide was made from. The rotation test uses it so as not to rely on the order in which the
// engine lists its modes.
int KindOf(wgEVlistImpl* l, int i)
{
    Vector<double> v;
    l->getActiveEV(i)->getEvec(v);
    return int(v[1]);
}

// The arguments of one EvalJointTR call, with defaults for method 0, an aligned and untilted joint
// and no regions, so that a test sets just what it studies. The region pointers are borrowed: the
// lists must live until Eval returns.
struct Joint {
    int method = 0;
    wgJointAlignment align;
    double h1 = 0, h2 = 0, v1 = 0, v2 = 0, r1 = 0, r2 = 0;
    RTregionList* lreg = nullptr;
    RTregionList* rreg = nullptr;
    // Guide a is the left side and b the right. S.lr therefore has a row for each mode of b and a
    // column for each mode of a, and S.rl the other way round.
    void Eval(wgTRmatrix& out, PGGuide& a, PGGuide& b)
    {
        EvalJointTR(out, method, align, h1, h2, v1, v2, r1, r2, a.List(), b.List(), lreg, rreg, &a, &b);
    }
};

// The error record and the SpecialAllowed switch live outside the fixture, so both are put back
// before and after a test. Otherwise an error provoked on purpose, or a switch left on, would
// carry over into the next test.
class JointOverlaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SpecialAllowed() = false;
    }
    void TearDown() override
    {
        SpecialAllowed() = false;
        zrerr().reset();
    }
};

// n1 = 1 -> n2 = 1.5: t = 2 sqrt(n1 n2)/(n1 + n2), r = (n1 - n2)/(n1 + n2).
TEST_F(JointOverlaps, PlaneWaveStepGivesTheFresnelCoefficients)
{
    const double n1 = 1, n2 = 1.5;
    // Here t = 2 sqrt(1.5) / 2.5 = 0.9798 and r = -0.5 / 2.5 = -0.2, so that t^2 + r^2 = 0.96 +
    // 0.04 = 1.
    const double t = 2 * std::sqrt(n1 * n2) / (n1 + n2), r = (n1 - n2) / (n1 + n2);
    auto a = MakeGuide(n1, {{PG_PLANE, 0}});
    auto b = MakeGuide(n2, {{PG_PLANE, 0}});
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int method : {0, 1, 2, 3}) {
        SCOPED_TRACE(method);
        // The switch is on for method 3 alone; the other methods have to work while the solver
        // refuses its own overlaps.
        SpecialAllowed() = method == 3;
        // The counter runs on from call to call, so the check below compares it with its value
        // before this joint.
        const int special = SpecialOverlapCalls();
        wgTRmatrix S;
        Joint j;
        j.method = method;
        j.Eval(S, *a, *b);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(S.lr.get_rows(), 1);
        EXPECT_NEAR(std::abs(S.lr(1, 1) - t), 0, 1e-6);
        EXPECT_NEAR(std::abs(S.rl(1, 1) - t), 0, 1e-6);
        EXPECT_NEAR(std::abs(S.ll(1, 1) - r), 0, 1e-6);
        // Seen from the denser side the reflection changes sign: rr is +0.2 where ll is -0.2.
        EXPECT_NEAR(std::abs(S.rr(1, 1) + r), 0, 1e-6);
        EXPECT_NEAR(std::norm(S.lr(1, 1)) + std::norm(S.ll(1, 1)), 1, 1e-6);
        EXPECT_EQ(SpecialOverlapCalls() > special, method == 3) << "method 3 uses the engine's own overlaps";
    }
    // Method 3 where the solver refuses: sized, zero, and the message.
    SpecialAllowed() = false;
    wgTRmatrix S;
    Joint j;
    j.method = 3;
    j.Eval(S, *a, *b);
    ASSERT_TRUE(zrerr());
    // The message is searched for a part of its text, unlike in the refusal table further down,
    // which compares whole messages.
    EXPECT_NE(std::string(zrerr().chars()).find("Special-Complete overlap not available"), std::string::npos);
    ASSERT_EQ(S.lr.get_rows(), 1);
    EXPECT_EQ(S.lr(1, 1), cxd(0));
}

TEST_F(JointOverlaps, OneListBothSidesIsTheIdentityWithoutOverlaps)
{
    auto a = MakeGuide(1.5, {{PG_GAUSS_X, 2}, {PG_GAUSS_Y, 2}}, 40);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int method : {0, 1, 2, 3}) {
        SCOPED_TRACE(method);
        // Counts the mode pairs integrated so far. An unchanged count after Eval shows that the
        // identity was written down directly and not found by integration.
        const long long pairs = svJointPairOverlaps();
        wgTRmatrix S;
        Joint j;
        j.method = method;
        j.Eval(S, *a, *a);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(svJointPairOverlaps(), pairs);
        ASSERT_EQ(S.lr.get_rows(), 2);
        for (int p = 1; p <= 2; ++p)
            for (int q = 1; q <= 2; ++q) {
                // Exact comparison is right here: no integral is involved, so there is no rounding
                // to allow for.
                EXPECT_EQ(S.lr(p, q), cxd(p == q ? 1 : 0));
                EXPECT_EQ(S.rl(p, q), cxd(p == q ? 1 : 0));
            }
        // The reflection is checked by its matrix type, which is stronger than finding small or
        // zero elements.
        EXPECT_EQ(S.ll.get_type(), ZRMAT_ZERO);
    }
    // An offset runs the method.
    const long long pairs = svJointPairOverlaps();
    wgTRmatrix S;
    Joint j;
    j.align.xoff = 0.5;
    j.Eval(S, *a, *a);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_GT(svJointPairOverlaps(), pairs);
    // By the closed form for displaced Gaussians the amplitude is exp(-0.5^2 / (2 * 2^2)) = 0.969,
    // so 0.99 separates a real integration from the identity.
    EXPECT_LT(std::abs(S.lr(1, 1)), 0.99);
}

// Windows that do not meet (xoff 25 on 20 um windows).
TEST_F(JointOverlaps, BoxesThatDoNotMeet)
{
    auto a = MakeGuide(1.0, {{PG_PLANE, 0}});
    auto b = MakeGuide(1.5, {{PG_PLANE, 0}});
    struct Row {
        int method;
        double xoff;
        double lr, ll;  // expected; rr = -ll, rl = lr
    } rows[] = {
        // Normal Fresnel: a window that faces no medium reflects nothing.
        {1, 25, 0, 0},
        {0, 25, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.method << " " << row.xoff);
        wgTRmatrix S;
        Joint j;
        j.method = row.method;
        // With the windows aligned this step would reflect -0.2, so zeros in ll and rr can come
        // only from the shift.
        j.align.xoff = row.xoff;
        j.Eval(S, *a, *b);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(std::abs(S.lr(1, 1) - row.lr), 0, 1e-6);
        EXPECT_NEAR(std::abs(S.rl(1, 1) - row.lr), 0, 1e-6);
        EXPECT_NEAR(std::abs(S.ll(1, 1) - row.ll), 0, 1e-6);
        EXPECT_NEAR(std::abs(S.rr(1, 1) + row.ll), 0, 1e-6);
    }
}

TEST_F(JointOverlaps, RefusalsLeaveTheRecord)
{
    auto a = MakeGuide(1.0, {{PG_PLANE, 0}});
    auto b = MakeGuide(1.5, {{PG_PLANE, 0}});
    // The last argument, false, is what sets this guide apart from b: method 1 refuses it as
    // anisotropic.
    auto aniso = MakeGuide(1.5, {{PG_PLANE, 0}}, 20, 1.0, false);
    RTregionList reg;
    reg.InsertRegion(1, 0);
    struct Row {
        const char* name;
        int method;
        bool anisotropic, regions;
        const char* message;
    } rows[] = {
        {"code 4", 4, false, false, "joint method 4 not known (0..3)\n"},
        {"code -1", -1, false, false, "joint method -1 not known (0..3)\n"},
        {"complete with a region", 0, false, true, "cannot use reflective layers with this joint method!"},
        {"special complete with a region", 3, false, true, "cannot use reflective layers with this joint method!"},
        {"Fresnel on an anisotropic guide", 1, true, false,
         "this joint overlap method not implemented yet for anistropic waveguides\n"
         "please use complete joint overlap method instead\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this reset the error of the previous row would satisfy the check for an error in
        // this one.
        zrerr().reset();
        wgTRmatrix S;
        // Both guides have one mode, so a method that had begun to size its result would leave one
        // row. Starting from 3 x 3 makes an untouched record visible. The solver's refusal in
        // method 3 differs: it leaves a sized record of zeros.
        S.SetIdentity(3, 3);
        Joint j;
        j.method = row.method;
        j.rreg = row.regions ? &reg : nullptr;
        j.Eval(S, *a, row.anisotropic ? *aniso : *b);
        ASSERT_TRUE(zrerr());
        // The whole text is compared, line ends included, so a change of wording in a refusal has
        // to be made here too.
        EXPECT_EQ(std::string(zrerr().chars()), row.message);
        EXPECT_EQ(S.lr.get_rows(), 3) << "record untouched";
    }
    // An empty region list is no region.
    zrerr().reset();
    RTregionList none;
    wgTRmatrix S;
    Joint j;
    // The pointer is not null but its list is empty. Method 0, which refuses a region in the table
    // above, has to accept this.
    j.rreg = &none;
    j.Eval(S, *a, *b);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

// Windows shifted by half their width (20 um windows, 1 um nodes, the right
// one 10 um to the right): each side reflects only where the other side's
// material lies behind it, and sees nothing (no reflection) beyond it, even
// at the node next to the other window's edge.  By the trapezoid rule over
// the 21 nodes across a window: the left reflection has -0.2 on the nodes
// 10..20 of its window (weights 1, 9 x 1, 0.5 of 20), the right +0.2 on
// its nodes 0..10; the transmission covers half of each window.
TEST_F(JointOverlaps, HalfOverlappingWindowsReflectOnlyWhereTheyMeet)
{
    const double n1 = 1, n2 = 1.5;
    const double t = 2 * std::sqrt(n1 * n2) / (n1 + n2), r = (n1 - n2) / (n1 + n2);
    auto a = MakeGuide(n1, {{PG_PLANE, 0}});
    auto b = MakeGuide(n2, {{PG_PLANE, 0}});
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // This is 10.5 / 20 = 0.525, which makes the expected reflections -0.105 on the left and
    // +0.105 on the right.
    const double share = (1 + 9 + 0.5) / 20;
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        wgTRmatrix S;
        Joint j;
        j.method = method;
        j.align.xoff = 10.0;
        j.Eval(S, *a, *b);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(S.ll(1, 1).real(), r * share, 1e-6);
        EXPECT_NEAR(S.rr(1, 1).real(), -r * share, 1e-6);
        // For the transmission both ends of the shared strip count half: (0.5 + 9 + 0.5) / 20 =
        // 0.5. The reflection gives its inner end node full weight, hence the larger share there.
        EXPECT_NEAR(S.lr(1, 1).real(), 0.5 * t, 1e-6);
        EXPECT_EQ(S.rl(1, 1), S.lr(1, 1));
    }
}

// A region over the whole window between equal media prescribes t and r.
TEST_F(JointOverlaps, RegionCoefficientsReplaceTheInterface)
{
    // Equal media have no reflection of their own, so whatever ll and rr show comes from the
    // region.
    auto a = MakeGuide(1.2, {{PG_PLANE, 0}});
    auto b = MakeGuide(1.2, {{PG_PLANE, 0}});
    RTregionList reg;
    wgtest::NamedInterp cmd("reg", reg);
    // The 50 x 50 region is larger than the 20 um window and covers it wholly. Its coefficients
    // are a reflected power of 0.36 and a phase of 30 degrees.
    for (const char* line : {"reg.insertregion(1,0)", "reg.list[1].setSize(50,50)", "reg.list[1].setcoeffs(0.36,30)"}) {
        cmd.Run(line);
        ASSERT_FALSE(zrerr()) << line << ": " << zrerr().chars();
    }
    const double d = M_PI / 180;
    // |r| = sqrt(0.36) = 0.6 and |t| = sqrt(1 - 0.36) = 0.8. The transmission leads the reflection
    // by 90 degrees, 120 against 30, as a lossless symmetric layer requires.
    const cxd t = std::polar(0.8, 120 * d), r = std::polar(0.6, 30 * d);
    // Both Fresnel methods, the oblique one too, take the region in.
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        wgTRmatrix S;
        Joint j;
        j.method = method;
        j.lreg = &reg;
        j.Eval(S, *a, *b);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(std::abs(S.lr(1, 1) - t), 0, 1e-6);
        EXPECT_NEAR(std::abs(S.rl(1, 1) - t), 0, 1e-6);
        EXPECT_NEAR(std::abs(S.ll(1, 1) - r), 0, 1e-6);
        // The region reflects alike from both sides: no change of sign here, unlike at a bare
        // index step.
        EXPECT_NEAR(std::abs(S.rr(1, 1) - r), 0, 1e-6);
    }
}

// |lr11|^2 of single Gaussian modes against the closed forms.
TEST_F(JointOverlaps, GaussiansDisplacedWidenedTiltedRotated)
{
    const double w0 = 2;
    auto g2 = MakeGuide(1.0, {{PG_GAUSS_X, w0}}, 800);
    auto g3 = MakeGuide(1.0, {{PG_GAUSS_X, 3}}, 800);
    auto xy = MakeGuide(1.0, {{PG_GAUSS_X, w0}, {PG_GAUSS_Y, w0}}, 200);
    auto g2c = MakeGuide(1.0, {{PG_GAUSS_X, w0}}, 200);
    // Same modes as g2 but a list of its own. With g2 on both sides the case dx = 0 would take the
    // identity shortcut and integrate nothing.
    auto g2b = MakeGuide(1.0, {{PG_GAUSS_X, w0}}, 800);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (double dx : {0.0, 1.0, 2.0, 3.0}) {
        SCOPED_TRACE(dx);
        wgTRmatrix S;
        Joint j;
        j.align.xoff = dx;
        j.Eval(S, *g2, *g2b);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // The expected powers are 1, 0.7788, 0.3679 and 0.1054 for shifts of 0, 1, 2 and 3 um.
        EXPECT_NEAR(std::norm(S.lr(1, 1)), std::exp(-dx * dx / (w0 * w0)), 1e-4);
    }
    {
        wgTRmatrix S;
        Joint j;
        j.Eval(S, *g2, *g3);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // p = 12 / 13 = 0.923 is the overlap amplitude of the two round Gaussians, so the power is
        // p^2 = 0.852.
        const double w1 = 2, w2 = 3, p = 2 * w1 * w2 / (w1 * w1 + w2 * w2);
        EXPECT_NEAR(std::norm(S.lr(1, 1)), p * p, 1e-4);
    }
    {
        wgTRmatrix S;
        Joint j;
        j.h2 = 1;
        j.Eval(S, *g2, *g2b);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // One degree gives a = 0.1097 and a power of 0.988. The tolerance of 2e-3 is well below
        // the loss of 0.012, so a tilt that was ignored would still fail.
        const double a = M_PI * 1.0 * w0 * std::tan(M_PI / 180) / 1.0;
        EXPECT_NEAR(std::norm(S.lr(1, 1)), std::exp(-a * a), 2e-3);
    }
    {
        wgTRmatrix S;
        Joint j;
        j.r2 = 90;
        j.Eval(S, *g2c, *xy);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(S.lr.get_rows(), 2);
        // The turned x mode must land on the y mode, whichever of the two numbers it has; 3 - iy
        // is then the other mode.
        const int iy = KindOf(xy->List(), 1) == PG_GAUSS_Y ? 1 : 2;
        EXPECT_NEAR(std::norm(S.lr(iy, 1)), 1, 1e-3) << "x couples to the turned y mode";
        EXPECT_NEAR(std::norm(S.lr(3 - iy, 1)), 0, 1e-3);
    }
}

TEST_F(JointOverlaps, FresnelTransmissionsAreEachOthersTranspose)
{
    auto a = MakeGuide(1.0, {{PG_GAUSS_X, 2}, {PG_GAUSS_Y, 3}}, 100);
    auto b = MakeGuide(1.4, {{PG_GAUSS_X, 2.5}, {PG_GAUSS_Y, 2}, {PG_GAUSS_X, 4}}, 100);
    for (int method : {1, 2}) {
        wgTRmatrix S;
        Joint j;
        j.method = method;
        // Offsets in both directions and unequal waists leave no symmetry that could make the two
        // transmissions agree by chance.
        j.align.xoff = 0.7;
        j.align.yoff = -0.3;
        j.Eval(S, *a, *b);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(S.lr.get_rows(), 3);
        ASSERT_EQ(S.rl.get_rows(), 2);
        for (int p = 1; p <= 3; ++p)
            for (int q = 1; q <= 2; ++q) EXPECT_EQ(S.rl(q, p), S.lr(p, q));
    }
}

TEST_F(JointOverlaps, FactorsAreSharedAndMakeTheModesBiorthonormal)
{
    // Two x-polarised Gaussians of different waists overlap: their factors
    // are not diagonal.
    auto a = MakeGuide(1.0, {{PG_GAUSS_X, 2}, {PG_GAUSS_X, 3}, {PG_GAUSS_Y, 2}}, 40);
    auto b = MakeGuide(1.5, {{PG_GAUSS_X, 2}}, 40);
    auto c = MakeGuide(2.0, {{PG_GAUSS_X, 2}}, 40);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Runs are counted from here, since earlier joints have already moved the counter.
    const long long runs = svOverlapFactorRuns();
    wgTRmatrix S1, S2;
    Joint j;
    j.Eval(S1, *a, *b);
    j.Eval(S2, *c, *a);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Three lists take part, a on the left of one joint and on the right of the other. Factors
    // kept per joint side would give 4 runs.
    EXPECT_EQ(svOverlapFactorRuns() - runs, 3) << "a's factors serve both joints";

    // D S C^T = I with S the self-overlaps integrated here.
    wgEVlistImpl* l = a->List();
    const int n = l->nActiveEVs();
    ASSERT_EQ(l->overlapData.get_rows(), n);
    Matrix<cxd> S(n, n);
    for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q) {
            wgVMProfile& P = *l->getActiveEV(p)->profile.Profile();
            wgVMProfile& Q = *l->getActiveEV(q)->profile.Profile();
            const IntegWeight wx(P.grid.nx), wy(P.grid.ny);
            // Area of one grid cell. The weights wx and wy carry the treatment of the nodes at the
            // window's edge.
            const double dA = (P.grid.xmax - P.grid.xmin) / P.grid.nx * (P.grid.ymax - P.grid.ymin) / P.grid.ny;
            double sum = 0;
            wgVMPLine lp, lq;
            for (int i = 0; i <= P.grid.nx; ++i) {
                P.GetLine(lp, i);
                Q.GetLine(lq, i);
                // The integrand has the form of the z component of a cross product, elements 0 and
                // 1 of mode p with 4 and 3 of mode q. Only real parts enter.
                for (int k = 0; k <= P.grid.ny; ++k)
                    sum += wx.weight(i) * wy.weight(k) * dA * (lp.re[0][k] * lq.re[4][k] - lp.re[1][k] * lq.re[3][k]);
            }
            S(p, q) = sum;
        }
    double offDiagonal = 0;
    for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q)
            if (p != q) offDiagonal = std::max(offDiagonal, std::abs(S(p, q)));
    // With no overlap between different modes, diagonal factors would pass the check below. Waists
    // 2 and 3 give about 12 / 13 here.
    EXPECT_GT(offDiagonal, 0.5) << "the test needs overlapping modes";
    Matrix<cxd> D, C;
    SplitOverlapFactors(D, C, l->overlapData);
    // The transpose is plain, without conjugation, so the relation is biorthogonality and not a
    // power product.
    const Matrix<cxd> P = D * S * MatrixTranspose(C);
    for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q) EXPECT_NEAR(std::abs(P(p, q) - cxd(p == q ? 1 : 0)), 0, 1e-5) << p << q;

    // New profiles drop the factors; the next joint computes them again.
    l->mlp.nx = 42;
    l->mlp.ny = 42;
    l->profiles.Update(nullptr);
    // An empty overlapData marks the factors as not computed; that is what makes the next joint
    // run them again.
    EXPECT_EQ(l->overlapData.get_rows(), 0);
    j.Eval(S1, *a, *b);
    // One run more, not two: the factors of b are still valid, as its profiles were not touched.
    EXPECT_EQ(svOverlapFactorRuns() - runs, 4);

    // A zero pivot.
    Matrix<cxd> Z(2, 2);
    // This matrix can be inverted, its determinant is -1, but its first pivot is zero. LUDecompose
    // refuses it, so success needs nonzero pivots in the given order.
    Z(1, 2) = 1;
    Z(2, 1) = 1;
    EXPECT_FALSE(LUDecompose(Z, 2));
    EXPECT_EQ(std::string(zrerr().chars()), "singular matrix?");
}

// Two joints on one list at once: its factors are computed once, under its
// lock, and both joints get the same result as one after the other.
TEST_F(JointOverlaps, ConcurrentJointsShareTheFactors)
{
    auto a = MakeGuide(1.0, {{PG_GAUSS_X, 2}, {PG_GAUSS_X, 3}, {PG_GAUSS_Y, 2}}, 60);
    auto b = MakeGuide(1.5, {{PG_GAUSS_X, 2.5}}, 60);
    auto c = MakeGuide(2.0, {{PG_GAUSS_X, 2}, {PG_GAUSS_Y, 3}}, 60);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    wgTRmatrix S1, S2, R1, R2;
    const long long runs = svOverlapFactorRuns();
    bool ok1 = false, ok2 = false;
    // Each thread checks zrerr() itself directly after its joint and passes the outcome on in a
    // flag. The results and flags are read only after both joins, so they need no lock.
    std::thread t1([&] {
        Joint j;
        j.Eval(S1, *a, *b);
        ok1 = !zrerr();
    });
    std::thread t2([&] {
        Joint j;
        j.Eval(S2, *c, *a);
        ok2 = !zrerr();
    });
    t1.join();
    t2.join();
    ASSERT_TRUE(ok1 && ok2);
    // One run each for a, b and c. A fourth would mean that both threads had computed the factors
    // of a.
    EXPECT_EQ(svOverlapFactorRuns() - runs, 3);
    // The joints are repeated one after the other on the factors already stored. The comparison is
    // exact, so the order of the threads must not change even the last digit.
    Joint j;
    j.Eval(R1, *a, *b);
    j.Eval(R2, *c, *a);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(S1.lr(1, p), R1.lr(1, p));
        for (int q = 1; q <= 2; ++q) EXPECT_EQ(S2.lr(p, q), R2.lr(p, q));
    }
}

}  // namespace
