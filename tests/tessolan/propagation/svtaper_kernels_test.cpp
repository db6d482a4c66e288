// The integration kernels of taper pieces and the matching of the modes at
// the two ends of a joint, on small matrices whose answers are known in
// closed form: a quadratic in the step length extrapolates to its constant
// term, an identity joint between equal guides is plain propagation, and
// the tracked basis of a matched joint is orthonormal, so that mapping
// into it and back is the identity.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tessolan/propagation/svtaperpiece.h"
#include "zrcore/base/zrerror.h"

namespace {

using TkCx = std::complex<double>;

Matrix<TkCx> TkSquare(int n, const std::vector<TkCx>& rowMajor)
{
    Matrix<TkCx> m(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m(i, j) = rowMajor[size_t((i - 1) * n + (j - 1))];
    return m;
}

// A + B h + C h^2 in every one of the four matrices, h = 1/n.
wgTRmatrix TkQuadraticInH(double h)
{
    const Matrix<TkCx> A = TkSquare(2, {{0.9, 0.1}, {0.2, -0.3}, {-0.1, 0.05}, {0.7, 0.2}});
    const Matrix<TkCx> B = TkSquare(2, {{0.3, -0.2}, {1.1, 0.4}, {-0.6, 0.0}, {0.25, -0.5}});
    const Matrix<TkCx> C = TkSquare(2, {{-0.8, 0.6}, {0.05, 0.9}, {2.0, -1.0}, {0.4, 0.3}});
    wgTRmatrix t;
    t.SetIdentity(2, 2);
    for (Matrix<TkCx>* m : {&t.lr, &t.ll, &t.rl, &t.rr})
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) (*m)(i, j) = A(i, j) + B(i, j) * h + C(i, j) * h * h;
    return t;
}

class TaperKernels : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(TaperKernels, ThreePointExtrapolationRemovesTheStepError)
{
    const wgTRmatrix want = TkQuadraticInH(0.0);  // the constant term
    struct Row {
        int f, m, c;
    };
    for (const Row& r : {Row{8, 4, 2}, Row{32, 16, 8}, Row{131072, 65536, 32768}}) {
        wgTRmatrix out;
        ExtrapolateTR3(out, TkQuadraticInH(1.0 / r.f), TkQuadraticInH(1.0 / r.m), TkQuadraticInH(1.0 / r.c), r.f, r.m,
                       r.c);
        EXPECT_LT(MaxTRDifference(out, want), 1e-12) << r.f;
    }
}

TEST_F(TaperKernels, IdentityJointBetweenEqualGuidesIsPlainPropagation)
{
    const int n = 3;
    const double L = 7.25;
    Vector<TkCx> beta(n);
    beta[1] = 6.1;
    beta[2] = TkCx(5.7, 0.002);
    beta[3] = 4.9;
    wgTRmatrix J, none, prop;
    J.SetIdentity(n, n);
    prop.SetPropagation(beta, L, n);
    for (int steps : {1, 2, 3, 8, 64}) {
        wgTRmatrix S;
        StepPieceTR(S, J, none, steps, L, beta, beta, n, 3);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_LT(MaxTRDifference(S, prop), 1e-12) << steps;
    }
    // The driver sees no change from the first doubling on.
    wgTRmatrix S;
    int last = 0;
    ExtrapolatePieceTR(S, J, none, L, beta, beta, n, 3, &last);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(last, 16);
    EXPECT_LT(MaxTRDifference(S, prop), 1e-12);
    for (int i = 1; i <= n; ++i) EXPECT_LT(std::abs(S.lr(i, i) - std::exp(TkCx(0, 1) * beta[i] * L)), 1e-12);
}

TEST_F(TaperKernels, StepsOfALinearChangeAddTheMeanPhase)
{
    // Propagation constants changing linearly along the piece: every step
    // count gives the phase of the integral, (bL + bR)/2 L.
    const int n = 2;
    Vector<TkCx> bL(n), bR(n);
    bL[1] = 6.0;
    bR[1] = 6.4;
    bL[2] = 5.0;
    bR[2] = 4.2;
    wgTRmatrix J, none;
    J.SetIdentity(n, n);
    for (int steps : {2, 4, 32}) {
        wgTRmatrix S;
        StepPieceTR(S, J, none, steps, 3.0, bL, bR, n, 3);
        for (int i = 1; i <= n; ++i)
            EXPECT_LT(std::abs(S.lr(i, i) - std::exp(TkCx(0, 1) * (bL[i] + bR[i]) * 1.5)), 1e-12) << steps;
    }
}

// A short piece between two ends of the same modes: the mean constant of
// each; ends that do not carry the same number of modes are an internal
// fault, and the result stays as it was.
TEST_F(TaperKernels, SectionBetweenTwoEndsNeedsTheSameModes)
{
    Vector<TkCx> b3(3), b4(4);
    for (int i = 1; i <= 4; ++i) {
        if (i <= 3) b3[i] = TkCx(6.0 - i, 0.01 * i);
        b4[i] = TkCx(6.5 - i, 0.0);
    }
    wgTRmatrix same, prop;
    EvalSectionTR(same, b3, b3, 2.5, -1);
    prop.SetPropagation(b3, 2.5, -1);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_LT(MaxTRDifference(same, prop), 1e-15);
    struct Case {
        const Vector<TkCx>&a, &b;
    } cases[] = {{b3, b4}, {b4, b3}, {b3, Vector<TkCx>()}};
    for (const Case& c : cases) {
        zrerr().reset();
        wgTRmatrix out;
        out.SetIdentity(1, 1);
        out.lr(1, 1) = TkCx(0.25, 0.5);
        EvalSectionTR(out, c.a, c.b, 2.5, -1);
        EXPECT_EQ(int(zrerr()), ZRERR_CODE);
        EXPECT_NE(std::string(zrerr() ? zrerr().chars() : "").find("EvalSectionTR(beta1,beta2)"), std::string::npos);
        ASSERT_EQ(out.lr.get_rows(), 1) << "left as it was";
        EXPECT_EQ(out.lr(1, 1), TkCx(0.25, 0.5));
    }
}

TEST_F(TaperKernels, ElementInterpolationFollowsItsCurves)
{
    const TkCx a(0.8, 0.3), b(0.5, -0.1);
    struct Row {
        const char* name;
        TkCx a, b;
        double x;
        int type;
        bool diagonal;
        TkCx want;
    };
    // Type 1 diagonal through t(1) = a and t(2) = b (k2 > 0 here).
    const TkCx k4 = a / 3.0 - b / 12.0 - 0.25, k2 = 1.0 - k4 - a;
    ASSERT_GE(k2.real(), 0);
    const Row rows[] = {
        {"type 3 diagonal at 1", a, b, 1.0, 3, true, a},
        {"type 3 off-diagonal at 1", a, b, 1.0, 3, false, a},
        {"type 3 diagonal, quadratic", a, b, 0.5, 3, true, 1.0 - (1.0 - a) * 0.25},
        {"type 1 off-diagonal, b = 2a", a, 2.0 * a, 0.3, 1, false, a * 0.3},
        {"type 1 off-diagonal, |a| > |b|", a, 0.5 * a, 0.3, 1, false, a * 0.3},
        {"type 1 diagonal at 1", a, b, 1.0, 1, true, a},
        {"type 1 diagonal at 2", a, b, 2.0, 1, true, b},
        {"type 1 diagonal at 0.5", a, b, 0.5, 1, true, 1.0 - k2 * 0.25 - k4 * 0.0625},
        // Type 2 interpolates as type 1 (only the whole record differs).
        {"type 2 off-diagonal, b = 2a", a, 2.0 * a, 0.3, 2, false, a * 0.3},
        {"type 2 diagonal at 0.5", a, b, 0.5, 2, true, 1.0 - k2 * 0.25 - k4 * 0.0625},
    };
    for (const Row& r : rows) {
        TkCx out(99, 99);
        EXPECT_TRUE(InterpolateVar(out, r.a, r.b, r.x, r.type, r.diagonal)) << r.name;
        EXPECT_LT(std::abs(out - r.want), 1e-14) << r.name;
    }
    TkCx untouched(7, 7);
    EXPECT_FALSE(InterpolateVar(untouched, a, b, 0.5, 4, true));
    EXPECT_EQ(untouched, TkCx(7, 7));
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

TEST_F(TaperKernels, MapResizesWithoutAUnitDiagonal)
{
    wgTRmatrix in;
    in.SetIdentity(3, 3);
    for (Matrix<TkCx>* m : {&in.lr, &in.ll, &in.rl, &in.rr})
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) (*m)(i, j) = TkCx(i, j);
    wgTRmatrix out;
    Map(out, in, 5);
    ASSERT_FALSE(zrerr());
    for (const Matrix<TkCx>* m : {&out.lr, &out.ll, &out.rl, &out.rr}) {
        ASSERT_EQ(m->get_rows(), 5);
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j) {
                const TkCx want = (i <= 3 && j <= 3) ? TkCx(i, j) : TkCx(0);
                EXPECT_EQ((*m)(i, j), want) << i << "," << j;
            }
    }
    // Cut back to 2 modes: the leading block.
    wgTRmatrix two;
    Map(two, out, 2);
    EXPECT_EQ(two.lr.get_rows(), 2);
    EXPECT_EQ(two.rr(2, 1), TkCx(2, 1));
}

TEST_F(TaperKernels, InterpolatedJointKeepsModesBeyondTheTrackedOnesOut)
{
    wgTRmatrix J, none, out;
    J.SetIdentity(3, 3);
    J.lr(1, 2) = 0.2;
    J.lr(3, 3) = 0.5;
    InterpolateTR(out, J, none, 2, 0.5, 3);
    ASSERT_FALSE(zrerr());
    EXPECT_EQ(out.lr(3, 3), TkCx(0));
    EXPECT_LT(std::abs(out.lr(1, 2) - 0.1), 1e-15);
    EXPECT_EQ(out.lr(1, 1), TkCx(1));
    // Without a doubled joint only type 3 can interpolate.
    InterpolateTR(out, J, none, 2, 0.5, 1);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

TEST_F(TaperKernels, PiecesMeasureInUnitsOfTheTaper)
{
    zrParameter<double> length(10.0);
    zrRefPtr<SVTPsection> p(new SVTPsection);
    p->Init(nullptr, &length, 1 << 27, 1 << 27, 0, 1);
    EXPECT_DOUBLE_EQ(p->GetLength(), 5.0);
    p->Init(nullptr, &length, 2, 5, 0, 1);
    EXPECT_DOUBLE_EQ(p->GetLength(), 10.0 * 2 / 268435456.0);
    // Pieces are never stored as text, and their settings are the taper's.
    TextBlock b;
    EXPECT_FALSE(p->WriteTB(b, nullptr));
    EXPECT_EQ(p->getLhsSVP(), nullptr);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

// ---------------------------------------------------------------- matching

// Rows of the map orthonormal in the unconjugated product.
double TkMapOrthoError(const SPmatrix& m, int n)
{
    double e = 0;
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= n; ++k) {
            TkCx s = 0;
            for (int j = 1; j <= n; ++j) s += m(i, j) * m(k, j);
            e = std::max(e, std::abs(s - (i == k ? 1.0 : 0.0)));
        }
    return e;
}

struct TkMatchCase {
    const char* name;
    int n;
    std::vector<TkCx> T;  // row major, T(right, left)
    int method;
    int result;
    int tracked;
    SVmissingModes lhsMissing, rhsMissing;
};

TEST_F(TaperKernels, ModesAreMatchedOrTheJointIsCut)
{
    const double r5 = std::sqrt(0.5), r45 = std::sqrt(0.45), r4 = std::sqrt(0.4);
    const TkMatchCase cases[] = {
        {"one to one with a sign", 2, {0, 0.99, -0.98, 0}, 1, SVTP_MATCHED, 2, {}, {}},
        {"half transmitted", 2, {r5, 0, 0, 1}, 1, SVTP_UNMATCHED, 0, {}, {}},
        {"all lost", 2, {0.1, 0, 0, 0.2}, 2, SVTP_UNMATCHED, 0, {}, {}},
        {"mixed pair, method 2", 3, {1, 0, 0, 0, r5, r45, 0, r45, -r5}, 2, SVTP_MATCHED, 3, {}, {}},
        {"mixed pair, method 1", 3, {1, 0, 0, 0, r5, r45, 0, r45, -r5}, 1, SVTP_UNMATCHED, 0, {}, {}},
        // The last mode is not examined for mixing; alone it finds no
        // partner group and is lost, and a loss at the end asks for nothing.
        {"last mode mixed, method 1", 2, {1, 0.6, 0, r4}, 1, SVTP_MATCHED, 1, {}, {}},
        {"middle mode lost", 3, {1, 0, 0, 0, 0.1, 0, 0, 0, 1}, 1, SVTP_MATCHED, 2, {1, 1}, {1, 1}},
    };
    for (const TkMatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPmatrix L, R;
        int tracked = -1;
        SVmissingModes lm{9, 9}, rm{9, 9};
        const int got = MatchTaperModes(TkSquare(c.n, c.T), c.n, c.method, L, R, tracked, lm, rm);
        ASSERT_EQ(got, c.result);
        if (got != SVTP_MATCHED) continue;
        EXPECT_EQ(tracked, c.tracked);
        EXPECT_EQ(lm.count, c.lhsMissing.count);
        EXPECT_EQ(rm.count, c.rhsMissing.count);
        if (c.lhsMissing.count) {
            EXPECT_EQ(lm.start, c.lhsMissing.start);
        }
        if (c.rhsMissing.count) {
            EXPECT_EQ(rm.start, c.rhsMissing.start);
        }
        EXPECT_LT(TkMapOrthoError(L, c.n), 1e-12);
        EXPECT_LT(TkMapOrthoError(R, c.n), 1e-12);
    }
}

TEST_F(TaperKernels, OneToOneMapsCarryTheSignOfTheTransmission)
{
    SPmatrix L, R;
    int tracked = 0;
    SVmissingModes lm, rm;
    ASSERT_EQ(MatchTaperModes(TkSquare(2, {0, 0.99, -0.98, 0}), 2, 1, L, R, tracked, lm, rm), SVTP_MATCHED);
    // Left mode 1 went to right mode 2 with a negative amplitude.
    EXPECT_EQ(L(1, 1), TkCx(1));
    EXPECT_EQ(R(1, 2), TkCx(-1));
    EXPECT_EQ(R(2, 1), TkCx(1));
    EXPECT_EQ(R.RowRange(1).x, 2);
    EXPECT_EQ(R.RowRange(1).y, 2);
}

TEST_F(TaperKernels, AMixedGroupIsAnOrthonormalBasisThatTheMapsUndo)
{
    // Three left modes whose power spreads over three right modes with raw
    // columns that are far from orthogonal; projecting each column on the
    // previous one only would leave the rows skewed.
    const int n = 4;
    const Matrix<TkCx> T = TkSquare(n, {1, 0, 0, 0,                                          //
                                        0, TkCx(0.62, 0.1), TkCx(0.55, 0), TkCx(0.35, 0.05),  //
                                        0, TkCx(0.55, 0), TkCx(-0.25, 0.1), TkCx(0.6, 0),     //
                                        0, TkCx(0.4, -0.05), TkCx(0.6, 0.02), TkCx(-0.62, 0)});
    SPmatrix L, R;
    int tracked = 0;
    SVmissingModes lm, rm;
    ASSERT_EQ(MatchTaperModes(T, n, 2, L, R, tracked, lm, rm), SVTP_MATCHED);
    EXPECT_EQ(tracked, 4);
    EXPECT_LT(TkMapOrthoError(R, n), 1e-12);
    EXPECT_LT(TkMapOrthoError(L, n), 1e-12);
    // Into the tracked basis and back returns the joint itself.
    wgTRmatrix S, B, back;
    S.SetIdentity(n, n);
    S.lr = T;
    for (int i = 1; i <= n; ++i) S.ll(i, i) = TkCx(0.01 * i, 0.002);
    ToTrackedBasis(B, S, L, R);
    FromTrackedBasis(back, B, L, R);
    ASSERT_FALSE(zrerr());
    EXPECT_LT(MaxTRDifference(back, S), 1e-12);
}

TEST_F(TaperKernels, TransmissionTestsReadTheDiagonal)
{
    wgTRmatrix S;
    S.SetIdentity(2, 2);
    S.lr(2, 2) = std::polar(std::sqrt(1 - 0.0004), 0.3);  // sqrt(|1 - |T|^2|) = 0.02
    S.rl(2, 2) = S.lr(2, 2);
    EXPECT_TRUE(TransmissionsNearUnit(S, 0.021));
    EXPECT_FALSE(TransmissionsNearUnit(S, 0.019));
    const TkCx d = 1.0 - S.lr(2, 2);
    EXPECT_DOUBLE_EQ(MaxTransmissionDefect(S, 2), std::abs(d.real()) + std::abs(d.imag()));
    EXPECT_DOUBLE_EQ(MaxTransmissionDefect(S, 1), 0.0);
}

}  // namespace
