// Transmission/reflection sets and their cascade, checked against the
// physics they describe: a Fabry-Perot etalon, energy conservation and
// reciprocity of lossless cascades, and the algebra of taking a cascade
// apart again.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>

#include "tessolan/cmatrix_support.h"
#include "tessolan/engines/wgtrmatrix.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandelt.h"

namespace {

using Cx = std::complex<double>;
using CMatrix = Matrix<Cx>;

class TRTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

CMatrix Random(int rows, int cols, std::mt19937& rng, double scale = 1.0)
{
    std::uniform_real_distribution<double> u(-1, 1);
    CMatrix m(rows, cols);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) m(i, j) = scale * Cx(u(rng), u(rng));
    return m;
}

wgTRmatrix RandomSet(int nL, int nR, std::mt19937& rng)
{
    // Transmissions near one and small reflections keep the inverses well
    // conditioned, as in a real cascade.
    wgTRmatrix s;
    s.SetIdentity(nL, nR);
    s.lr = s.lr + Random(nR, nL, rng, 0.3);
    s.rl = s.rl + Random(nL, nR, rng, 0.3);
    s.ll = Random(nL, nL, rng, 0.3);
    s.rr = Random(nR, nR, rng, 0.3);
    return s;
}

using cmtest::MaxDiff;

double MaxDiff(const wgTRmatrix& a, const wgTRmatrix& b)
{
    return std::max(std::max(MaxDiff(a.lr, b.lr), MaxDiff(a.ll, b.ll)),
                    std::max(MaxDiff(a.rl, b.rl), MaxDiff(a.rr, b.rr)));
}

// One mode at normal incidence through an interface from index n1 to n2,
// power-normalised amplitudes.
wgTRmatrix Interface(double n1, double n2)
{
    wgTRmatrix s;
    s.SetIdentity(1, 1);
    const double r = (n1 - n2) / (n1 + n2), t = 2 * std::sqrt(n1 * n2) / (n1 + n2);
    s.lr(1, 1) = t;
    s.rl(1, 1) = t;
    s.ll(1, 1) = r;
    s.rr(1, 1) = -r;
    return s;
}

wgTRmatrix Propagation(int n, const Cx& phase)
{
    wgTRmatrix s;
    s.SetIdentity(n, n);
    for (int i = 1; i <= n; ++i) {
        s.lr(i, i) = std::exp(Cx(0, -1) * phase * double(i));
        s.rl(i, i) = s.lr(i, i);
    }
    return s;
}

wgTRmatrix Cascade(const wgTRmatrix& a, const wgTRmatrix& b)
{
    wgTRmatrix r;
    CombineTR(r, a, b);
    return r;
}

TEST_F(TRTest, FabryPerotEtalonTransmissionAndEnergy)
{
    const double lambda = 1.55, k0 = 2 * M_PI / lambda;
    const struct {
        const char* name;
        double nOut, nIn, thickness;
    } rows[] = {
        {"glass in air, 1 um", 1.0, 1.5, 1.0},
        {"silicon in air, quarter wave", 1.0, 3.476, lambda / (4 * 3.476)},
        {"silicon in air, half wave (resonant)", 1.0, 3.476, lambda / (2 * 3.476)},
        {"silicon in silica, 2.3 um", 1.444, 3.476, 2.3},
        {"low contrast, 10 um", 1.444, 1.46, 10.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const double delta = k0 * row.nIn * row.thickness;
        const wgTRmatrix etalon =
            Cascade(Cascade(Interface(row.nOut, row.nIn), Propagation(1, delta)), Interface(row.nIn, row.nOut));
        ASSERT_FALSE(zrerr());
        const double R = std::pow((row.nOut - row.nIn) / (row.nOut + row.nIn), 2);
        const double F = 4 * R / ((1 - R) * (1 - R));
        const double T = 1 / (1 + F * std::pow(std::sin(delta), 2));
        const double t2 = std::norm(etalon.lr(1, 1)), r2 = std::norm(etalon.ll(1, 1));
        EXPECT_NEAR(t2, T, 1e-13);
        EXPECT_NEAR(t2 + r2, 1, 1e-13);
        EXPECT_NEAR(std::norm(etalon.rl(1, 1)) + std::norm(etalon.rr(1, 1)), 1, 1e-13);
        EXPECT_NEAR(std::abs(etalon.lr(1, 1) - etalon.rl(1, 1)), 0, 1e-13);  // reciprocity
    }
}

// Unitary and symmetric: a lossless reciprocal scattering matrix.
CMatrix UnitarySymmetric(int n, std::mt19937& rng)
{
    CMatrix q = Random(n, n, rng);
    // Conjugated Gram-Schmidt makes q unitary; q q^T is then unitary and symmetric.
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            Cx d = 0;
            for (int k = 1; k <= n; ++k) d += std::conj(q(k, i)) * q(k, j);
            for (int k = 1; k <= n; ++k) q(k, j) -= d * q(k, i);
        }
        double s = 0;
        for (int k = 1; k <= n; ++k) s += std::norm(q(k, j));
        for (int k = 1; k <= n; ++k) q(k, j) /= std::sqrt(s);
    }
    return q * MatrixTranspose(q);
}

wgTRmatrix FromScattering(const CMatrix& S, int nL, int nR)
{
    // S maps (left inputs, right inputs) to (left outputs, right outputs).
    wgTRmatrix t;
    t.SetIdentity(nL, nR);
    for (int i = 1; i <= nL + nR; ++i)
        for (int j = 1; j <= nL + nR; ++j) {
            const Cx v = S(i, j);
            if (i <= nL && j <= nL) t.ll(i, j) = v;
            if (i > nL && j <= nL) t.lr(i - nL, j) = v;
            if (i <= nL && j > nL) t.rl(i, j - nL) = v;
            if (i > nL && j > nL) t.rr(i - nL, j - nL) = v;
        }
    return t;
}

TEST_F(TRTest, LosslessReciprocalCascadesStayLosslessAndReciprocal)
{
    std::mt19937 rng(7);
    const struct {
        const char* name;
        int nL, nMid, nR;
    } rows[] = {{"one mode", 1, 1, 1}, {"three modes", 3, 3, 3}, {"2 -> 4 -> 3 modes", 2, 4, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const wgTRmatrix a = FromScattering(UnitarySymmetric(row.nL + row.nMid, rng), row.nL, row.nMid);
        const wgTRmatrix b = FromScattering(UnitarySymmetric(row.nMid + row.nR, rng), row.nMid, row.nR);
        const wgTRmatrix c = Cascade(a, b);
        ASSERT_FALSE(zrerr());
        // Power: every input's outputs sum to one, different inputs' outputs
        // are orthogonal (S^H S = I).
        const int n = row.nL + row.nR;
        CMatrix S(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                if (i <= row.nL && j <= row.nL) S(i, j) = c.ll(i, j);
                if (i > row.nL && j <= row.nL) S(i, j) = c.lr(i - row.nL, j);
                if (i <= row.nL && j > row.nL) S(i, j) = c.rl(i, j - row.nL);
                if (i > row.nL && j > row.nL) S(i, j) = c.rr(i - row.nL, j - row.nL);
            }
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                Cx dot = 0;
                for (int k = 1; k <= n; ++k) dot += std::conj(S(k, i)) * S(k, j);
                EXPECT_NEAR(std::abs(dot - (i == j ? 1.0 : 0.0)), 0, 1e-12);
                EXPECT_NEAR(std::abs(S(i, j) - S(j, i)), 0, 1e-12);
            }
    }
}

TEST_F(TRTest, CascadeIdentitiesAndTakingACascadeApart)
{
    std::mt19937 rng(11);
    const wgTRmatrix a = RandomSet(4, 4, rng), b = RandomSet(4, 4, rng);
    wgTRmatrix unit;
    unit.SetIdentity(4, 4);
    EXPECT_LT(MaxDiff(Cascade(unit, a), a), 1e-14);
    EXPECT_LT(MaxDiff(Cascade(a, unit), a), 1e-14);

    // No reflections anywhere: transmissions simply multiply.
    wgTRmatrix p = RandomSet(3, 4, rng), q = RandomSet(4, 2, rng);
    p.ll.SetDiagonal(0.0);
    p.rr.SetDiagonal(0.0);
    q.ll.SetDiagonal(0.0);
    q.rr.SetDiagonal(0.0);
    const wgTRmatrix pq = Cascade(p, q);
    EXPECT_LT(MaxDiff(pq.lr, q.lr * p.lr), 1e-14);
    EXPECT_LT(MaxDiff(pq.rl, p.rl * q.rl), 1e-14);
    EXPECT_LT(MaxDiff(pq.ll, CMatrix(3, 3)), 1e-14);

    // X with b then X = a, for a left part whose rr does not vanish (and
    // does not commute with the reflections of the rest).
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        const wgTRmatrix whole = RandomSet(5, 5, rng), left = RandomSet(5, 5, rng);
        wgTRmatrix right;
        CombineInvTR(right, whole, left);
        ASSERT_FALSE(zrerr());
        EXPECT_LT(MaxDiff(Cascade(left, right), whole), 1e-10);
    }
    wgTRmatrix x;
    CombineInvTR(x, a, unit);
    EXPECT_LT(MaxDiff(x, a), 1e-13);
}

TEST_F(TRTest, SizeMismatchesAreCodeErrorsAndLeaveResultsAlone)
{
    std::mt19937 rng(3);
    const wgTRmatrix a = RandomSet(2, 3, rng), b = RandomSet(2, 2, rng);
    wgTRmatrix r;
    r.SetIdentity(1, 1);
    CombineTR(r, a, b);
    EXPECT_EQ(int(zrerr()), 507);
    EXPECT_NE(std::string(zrerr().chars()).find("CombineTR"), std::string::npos);
    EXPECT_EQ(r.nLeft(), 1);
    zrerr().reset();

    // A pending error: nothing is computed.
    zrerr().set("earlier failure\n");
    CombineTR(r, b, b);
    EXPECT_EQ(r.nLeft(), 1);
    zrerr().reset();

    // The vector forms check their sizes in a fixed order.
    const wgTRmatrix t = RandomSet(2, 2, rng), j = RandomSet(2, 3, rng);
    const struct {
        const char* name;
        int nx, ny;
        const char* tag;
    } rows[] = {{"y too short", 2, 2, "CalcCintf-3"}, {"x and y wrong", 3, 1, "CalcCintf-2"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Vector<Cx> v, x(row.nx), y(row.ny);
        CalcCintf(v, x, y, t, j);
        EXPECT_NE(std::string(zrerr().chars()).find(row.tag), std::string::npos) << zrerr().chars();
        EXPECT_FALSE(v.alloced());
        zrerr().reset();
    }
}

TEST_F(TRTest, InterfaceAmplitudesSatisfyTheBalanceAtTheInterface)
{
    std::mt19937 rng(5);
    const wgTRmatrix T = RandomSet(2, 3, rng), J = RandomSet(3, 2, rng);
    Vector<Cx> x(2), y(2);
    x[1] = Cx(1, 0.5);
    x[2] = Cx(-0.3, 0.2);
    y[1] = Cx(0.1, -1);
    y[2] = Cx(0.7, 0);
    Vector<Cx> a, b;
    CalcCintf(a, x, y, T, J);  // right-going at the T/J interface
    CalcCintb(b, x, y, T, J);  // left-going at the same interface
    ASSERT_FALSE(zrerr());
    // a = T.lr x + T.rr b and b = J.ll a + J.rl y.
    const Vector<Cx> ra = T.lr * x + T.rr * b - a, rb = J.ll * a + J.rl * y - b;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(std::abs(ra[i]), 0, 1e-13);
        EXPECT_NEAR(std::abs(rb[i]), 0, 1e-13);
    }
    CMatrix M1, M2, C1, C2;
    CalcMintf(M1, M2, T, J);
    CalcCintb(C1, C2, T, J);
    const Vector<Cx> am = M1 * x + M2 * y - a, bm = C1 * x + C2 * y - b;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(std::abs(am[i]), 0, 1e-13);
        EXPECT_NEAR(std::abs(bm[i]), 0, 1e-13);
    }
}

TEST_F(TRTest, BinaryFormRoundTripsAndRefusesDamage)
{
    std::mt19937 rng(9);
    const wgTRmatrix a = RandomSet(3, 2, rng);
    FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    a.WriteBinary(f);
    EXPECT_EQ(std::ftell(f), 8 + 16 * (2 * 3 + 3 * 3 + 3 * 2 + 2 * 2));
    std::rewind(f);
    wgTRmatrix b;
    ASSERT_TRUE(b.ReadBinary(f));
    EXPECT_EQ(MaxDiff(a, b), 0.0);
    EXPECT_EQ(b.ll.get_type(), ZRMAT_GENERAL);  // the marks of SetIdentity no longer hold
    std::fclose(f);

    // Empty sets: two zero counts.
    wgTRmatrix empty;
    empty.SetIdentity(0, 0);
    f = std::tmpfile();
    empty.WriteBinary(f);
    EXPECT_EQ(std::ftell(f), 8);
    std::rewind(f);
    EXPECT_TRUE(b.ReadBinary(f));
    EXPECT_FALSE(b.lr.alloced());
    std::fclose(f);

    const auto counts = [](int nL, int nR, int extraBytes) {
        FILE* g = std::tmpfile();
        const int32_t c[2] = {nL, nR};
        std::fwrite(c, 4, 2, g);
        for (int i = 0; i < extraBytes; ++i) std::fputc(0, g);
        std::rewind(g);
        return g;
    };
    const struct {
        const char* name;
        int nL, nR, extra;
        bool ok;
    } rows[] = {
        {"count above 10000", 10001, 1, 0, false},
        {"negative count", -1, 1, 0, false},
        {"10000 modes but no data", 10000, 0, 0, false},
        {"one element short", 1, 1, 63, false},
        {"complete 1 x 1", 1, 1, 64, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wgTRmatrix keep = a;
        FILE* g = counts(row.nL, row.nR, row.extra);
        EXPECT_EQ(keep.ReadBinary(g), row.ok);
        if (!row.ok) {
            EXPECT_EQ(MaxDiff(keep, a), 0.0);  // a refused read changes nothing
        }
        std::fclose(g);
    }
}

TEST_F(TRTest, GramSchmidtInTheUnconjugatedForm)
{
    std::mt19937 rng(13);
    CMatrix q = Random(4, 4, rng);
    const CMatrix before = q;
    GramSchmidtColumns(q, 0, true);
    double conjugatedOffDiagonal = 0;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            Cx plain = 0, conj = 0;
            for (int k = 1; k <= 4; ++k) {
                plain += q(k, i) * q(k, j);
                conj += std::conj(q(k, i)) * q(k, j);
            }
            EXPECT_NEAR(std::abs(plain - (i == j ? 1.0 : 0.0)), 0, 1e-12);
            if (i != j) conjugatedOffDiagonal = std::max(conjugatedOffDiagonal, std::abs(conj));
        }
    EXPECT_GT(conjugatedOffDiagonal, 1e-3);

    // n = 2 touches the leading 2 x 2 block only.
    CMatrix part = before;
    GramSchmidtColumns(part, 2, true);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            if (i > 2 || j > 2) {
                EXPECT_EQ(part(i, j), before(i, j)) << i << "," << j;
            }
    EXPECT_NEAR(std::abs(part(1, 1) * part(1, 2) + part(2, 1) * part(2, 2)), 0, 1e-12);
}

// ---- power normalisation: the nearest unitary S matrix --------------------

// The whole S matrix [ll rl; lr rr] (outputs left, right over inputs left,
// right) and back.
CMatrix WholeS(const wgTRmatrix& t)
{
    const int nL = t.nLeft(), nR = t.nRight();
    CMatrix S(nL + nR, nL + nR);
    for (int i = 1; i <= nL + nR; ++i)
        for (int j = 1; j <= nL + nR; ++j) {
            const bool li = i <= nL, lj = j <= nL;
            const int a = li ? i : i - nL, b = lj ? j : j - nL;
            S(i, j) = li ? (lj ? t.ll(a, b) : t.rl(a, b)) : (lj ? t.lr(a, b) : t.rr(a, b));
        }
    return S;
}

wgTRmatrix FromWholeS(const CMatrix& S, int nL)
{
    const int nR = S.get_rows() - nL;
    wgTRmatrix t;
    t.SetIdentity(nL, nR);
    for (int i = 1; i <= nL + nR; ++i)
        for (int j = 1; j <= nL + nR; ++j) {
            const bool li = i <= nL, lj = j <= nL;
            const int a = li ? i : i - nL, b = lj ? j : j - nL;
            (li ? (lj ? t.ll : t.rl) : (lj ? t.lr : t.rr))(a, b) = S(i, j);
        }
    return t;
}

// Largest |(S^H S - I)_ij| and |S_ij - S_ji|.
double Ununitarity(const CMatrix& S)
{
    double worst = 0;
    for (int i = 1; i <= S.get_cols(); ++i)
        for (int j = 1; j <= S.get_cols(); ++j) {
            Cx p = 0;
            for (int k = 1; k <= S.get_rows(); ++k) p += std::conj(S(k, i)) * S(k, j);
            worst = std::max(worst, std::abs(p - (i == j ? 1.0 : 0.0)));
        }
    return worst;
}
double Unreciprocity(const CMatrix& S)
{
    double worst = 0;
    for (int i = 1; i <= S.get_rows(); ++i)
        for (int j = 1; j <= S.get_cols(); ++j) worst = std::max(worst, std::abs(S(i, j) - S(j, i)));
    return worst;
}
double Distance(const CMatrix& a, const CMatrix& b)
{
    double d = 0;
    for (int i = 1; i <= a.get_rows(); ++i)
        for (int j = 1; j <= a.get_cols(); ++j) d += std::norm(a(i, j) - b(i, j));
    return std::sqrt(d);
}

// Columns orthonormalised in the conjugated (power) product.
CMatrix Orthonormal(CMatrix q)
{
    const int n = q.get_rows();
    for (int i = 1; i <= q.get_cols(); ++i) {
        for (int j = 1; j < i; ++j) {
            Cx d = 0;
            for (int k = 1; k <= n; ++k) d += std::conj(q(k, j)) * q(k, i);
            for (int k = 1; k <= n; ++k) q(k, i) -= d * q(k, j);
        }
        double s = 0;
        for (int k = 1; k <= n; ++k) s += std::norm(q(k, i));
        for (int k = 1; k <= n; ++k) q(k, i) /= std::sqrt(s);
    }
    return q;
}

// Q diag(d) Q^T: symmetric for any d; unitary when |d_i| = 1.  For real
// positive d its nearest unitary matrix is Q Q^T, at the distance
// sqrt(sum (d_i - 1)^2) (Q Q^T is its polar factor: Q diag(d) Q^T =
// (Q diag(d) Q^H) (conj(Q) Q^T) with conj(Q) Q^T unitary).
CMatrix Takagi(const CMatrix& q, const std::vector<double>& d)
{
    const int n = q.get_rows();
    CMatrix m(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            Cx v = 0;
            for (int k = 1; k <= n; ++k) v += q(i, k) * d[static_cast<size_t>(k - 1)] * q(j, k);
            m(i, j) = v;
        }
    return m;
}

// The former normalisation, for comparison: each input's response
// orthonormalised on its own side.
wgTRmatrix SideBySide(wgTRmatrix t)
{
    const Cx half = 0.5;
    t.lr = (t.lr + MatrixTranspose(t.rl)) * half;
    t.rl = MatrixTranspose(t.lr);
    t.ll = (t.ll + MatrixTranspose(t.ll)) * half;
    t.rr = (t.rr + MatrixTranspose(t.rr)) * half;
    GramSchmidtStacked(t.lr, t.ll, true);
    GramSchmidtStacked(t.rl, t.rr, true);
    return t;
}

TEST_F(TRTest, PowerNormalisationGivesTheNearestUnitaryReciprocalSet)
{
    std::mt19937 rng(17);
    const int nL = 2, nR = 3;
    const CMatrix Q = Orthonormal(Random(nL + nR, nL + nR, rng));
    const CMatrix lossless = Takagi(Q, std::vector<double>(nL + nR, 1.0));
    ASSERT_LT(Ununitarity(lossless), 1e-13);
    ASSERT_LT(Unreciprocity(lossless), 1e-13);

    // A lossless reciprocal set is left as it is; so is the etalon of two
    // interfaces around a piece of guide (complex, lossless, reciprocal).
    wgTRmatrix etalon, half;
    CombineTR(half, Interface(1.0, 1.5), Propagation(1, Cx(0.7, 0)));
    CombineTR(etalon, half, Interface(1.5, 1.0));
    for (const auto& kept : {FromWholeS(lossless, nL), etalon, Interface(1.0, 3.476)}) {
        wgTRmatrix t = kept;
        t.Symmetrise(0, true);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const CMatrix S = WholeS(t);
        EXPECT_LT(Ununitarity(S), 1e-12);
        EXPECT_EQ(Unreciprocity(S), 0.0) << "rl = lr^T, ll and rr symmetric, exactly";
        EXPECT_LT(MaxDiff(t, kept), 1e-12);
    }

    // Slightly lossy (or gaining) and reciprocal: Q diag(1 + delta) Q^T
    // becomes Q Q^T, the nearest unitary matrix, and stays reciprocal.
    const std::vector<double> d = {1.03, 0.97, 0.99, 1.05, 0.92};
    const CMatrix lossy = Takagi(Q, d);
    wgTRmatrix t = FromWholeS(lossy, nL);
    t.Symmetrise(0, true);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const CMatrix W = WholeS(t);
    EXPECT_LT(Ununitarity(W), 1e-12);
    EXPECT_EQ(Unreciprocity(W), 0.0);
    EXPECT_LT(cmtest::MaxDiff(W, lossless), 1e-12);
    double expected = 0;
    for (double x : d) expected += (x - 1) * (x - 1);
    EXPECT_NEAR(Distance(W, lossy), std::sqrt(expected), 1e-12);

    // No unitary matrix is nearer: not the responses orthonormalised side by
    // side (which is not even unitary as a whole, nor reciprocal), nor
    // unitary matrices around W.
    const CMatrix old = WholeS(SideBySide(FromWholeS(lossy, nL)));
    EXPECT_LE(Distance(W, lossy), Distance(old, lossy));
    EXPECT_GT(Unreciprocity(old) + Ununitarity(old), 1e-3) << "the comparison needs the former fault";
    for (int trial = 0; trial < 20; ++trial) {
        // W times a unitary close to the identity.
        CMatrix near = Random(nL + nR, nL + nR, rng, 0.02);
        for (int i = 1; i <= nL + nR; ++i) near(i, i) += 1.0;
        const CMatrix nearU = Orthonormal(near);
        EXPECT_GT(Distance(W * nearU, lossy), Distance(W, lossy)) << trial;
    }
}

// A mode that couples to nothing (a zero row and column of S): the former
// normalisation divided by its zero norm.  Its power goes back into itself.
TEST_F(TRTest, PowerNormalisationReflectsAModeThatCouplesToNothing)
{
    // One interface mode with its transmission 2 % too large, and a second
    // left mode with no coupling at all.
    const double r = -0.2, tr = 2 * std::sqrt(1.5) / 2.5, c = 1.02;
    wgTRmatrix two;
    two.SetIdentity(2, 1);
    two.lr(1, 1) = c * tr;
    two.rl(1, 1) = c * tr;
    two.ll(1, 1) = r;
    two.rr(1, 1) = -r;
    two.lr(1, 2) = 0.0;
    two.rl(2, 1) = 0.0;
    two.Symmetrise(0, true);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const CMatrix S = WholeS(two);
    EXPECT_LT(Ununitarity(S), 1e-12);
    EXPECT_EQ(Unreciprocity(S), 0.0);
    EXPECT_NEAR(std::abs(two.ll(2, 2) - 1.0), 0, 1e-12);
    // [r ct; ct -r] is a multiple of a real reflection: its polar factor is
    // the matrix over its norm.
    const double norm = std::sqrt(r * r + c * c * tr * tr);
    EXPECT_NEAR(std::abs(two.lr(1, 1) - c * tr / norm), 0, 1e-12);
    EXPECT_NEAR(std::abs(two.ll(1, 1) - r / norm), 0, 1e-12);
    EXPECT_NEAR(std::abs(two.ll(1, 2)), 0, 1e-12);
    // Nothing at all couples: every mode reflects into itself.
    wgTRmatrix none;
    none.SetIdentity(2, 2);
    none.lr.zero();
    none.rl.zero();
    none.Symmetrise(0, true);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const CMatrix N = WholeS(none);
    EXPECT_LT(Ununitarity(N), 1e-12);
    EXPECT_EQ(Unreciprocity(N), 0.0);
    EXPECT_LT(cmtest::MaxDiff(none.lr, CMatrix(2, 2)), 1e-15);
}

TEST_F(TRTest, PublishedMembersAddressTheirElements)
{
    std::mt19937 rng(19);
    wgTRmatrix s = RandomSet(2, 3, rng);
    ZRCommandElt e = s.getPublishedElt("lr[2][1]", false);
    EXPECT_EQ(e.getType(), 7);
    EXPECT_EQ(e.getScalarPtr(), &s.lr(2, 1));
    EXPECT_FALSE(e.SetVal(Cx(1, 1)));  // read-only
    ZRCommandElt row = s.getPublishedElt("rl[2]", false);
    EXPECT_EQ(row.getArray().get_ubd2() - row.getArray().get_lbd2() + 1, 3);
    ZRCommandElt whole = s.getPublishedElt("rr", false);
    EXPECT_EQ(whole.getArray().get_ubd1() - whole.getArray().get_lbd1() + 1, 3);
    zrerr().reset();
    s.getPublishedElt("lr[4][1]", false);
    EXPECT_NE(std::string(zrerr().chars()).find("index 4 out of bounds"), std::string::npos);
}

// Straight propagation: each mode picks up exp(i beta L) in both directions,
// lossy modes decay, and nothing reflects or couples.
TEST_F(TRTest, PropagationFactorsOfAStraightGuide)
{
    const double k0 = 2 * M_PI / 1.55;
    Vector<Cx> betas(5);
    for (int i = 1; i <= 5; ++i) betas[i] = Cx(k0 * (3.0 - 0.2 * i), 0.001 * (i - 1));
    const double L = 12.5;
    wgTRmatrix s;
    s.SetPropagation(betas, L, -1);
    ASSERT_FALSE(zrerr());
    ASSERT_EQ(s.nLeft(), 5);
    ASSERT_EQ(s.nRight(), 5);
    EXPECT_EQ(s.lr.get_type(), ZRMAT_DIAGONAL);
    EXPECT_EQ(s.rl.get_type(), ZRMAT_DIAGONAL);
    EXPECT_EQ(s.ll.get_type(), ZRMAT_ZERO);
    EXPECT_EQ(s.rr.get_type(), ZRMAT_ZERO);
    for (int i = 1; i <= 5; ++i) {
        const double phase = betas[i].real() * L;
        const Cx expect = std::exp(-betas[i].imag() * L) * Cx(std::cos(phase), std::sin(phase));
        EXPECT_NEAR(std::abs(s.lr(i, i) - expect), 0, 1e-13) << i;
        EXPECT_EQ(s.lr(i, i), s.rl(i, i));
        for (int j = 1; j <= 5; ++j) {
            if (j != i) {
                EXPECT_EQ(s.lr(i, j), Cx(0.0));
            }
            EXPECT_EQ(s.ll(i, j), Cx(0.0));
            EXPECT_EQ(s.rr(i, j), Cx(0.0));
        }
    }
    EXPECT_NEAR(std::abs(s.lr(1, 1)), 1.0, 1e-15);  // the lossless mode keeps its power

    // Two passes of L are one pass of 2L (the cascade of straight pieces).
    wgTRmatrix twice, joined;
    twice.SetPropagation(betas, 2 * L, -1);
    CombineTR(joined, s, s);
    ASSERT_FALSE(zrerr());
    EXPECT_LT(MaxDiff(joined, twice), 1e-12);
}

TEST_F(TRTest, PropagationCutsAbsorbedAndDroppedModes)
{
    // beta'' = 50/um: L = 2 attenuates to e^-100 (absorbed, exactly 0); 1.9
    // to e^-95 times its phase.
    Vector<Cx> lossy(1);
    lossy[1] = Cx(10.0, 50.0);
    wgTRmatrix s;
    s.SetPropagation(lossy, 2.0, -1);
    EXPECT_EQ(s.lr(1, 1), Cx(0.0));
    EXPECT_EQ(s.rl(1, 1), Cx(0.0));
    s.SetPropagation(lossy, 1.9, -1);
    const Cx expect = std::exp(-95.0) * Cx(std::cos(19.0), std::sin(19.0));
    EXPECT_NEAR(std::abs(s.lr(1, 1) - expect) / std::exp(-95.0), 0, 1e-12);

    Vector<Cx> five(5);
    for (int i = 1; i <= 5; ++i) five[i] = Cx(1.0 + i, 0.0);
    s.SetPropagation(five, 3.0, 2);
    ASSERT_EQ(s.nLeft(), 5);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(std::abs(s.lr(i, i)) == 0.0, i > 2) << i;
        EXPECT_EQ(std::abs(s.rl(i, i)) == 0.0, i > 2) << i;
    }
    s.SetPropagation(five, 3.0, -1);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(std::abs(s.lr(i, i)), 1.0, 1e-15);

    // No modes: four empty blocks.
    s.SetPropagation(Vector<Cx>(), 3.0, -1);
    EXPECT_FALSE(zrerr());
    EXPECT_EQ(s.nLeft(), 0);
    EXPECT_EQ(s.nRight(), 0);
    EXPECT_FALSE(s.ll.alloced());
    EXPECT_FALSE(s.rr.alloced());
}

TEST_F(TRTest, PropagationOfAGainingModeOverflowsAsAnError)
{
    Vector<Cx> betas(2);
    betas[1] = Cx(5.0, 0.0);
    betas[2] = Cx(5.0, -1.0);  // gain: exp(+L)
    wgTRmatrix s;
    s.SetPropagation(betas, 699.0, -1);  // e^699 still representable
    ASSERT_FALSE(zrerr());
    EXPECT_NEAR(std::log(std::abs(s.lr(2, 2))), 699.0, 1e-9);
    const wgTRmatrix before = s;
    s.SetPropagation(betas, 701.0, -1);
    EXPECT_EQ(int(zrerr()), 1);
    EXPECT_STREQ(zrerr().chars(), "propagation factor overflows\n");
    EXPECT_EQ(MaxDiff(s, before), 0.0);
    // A pending error: nothing is done.
    s.SetPropagation(betas, 1.0, -1);
    EXPECT_EQ(MaxDiff(s, before), 0.0);
    zrerr().reset();
    // The same mode beyond nkeep is not propagated, hence no overflow.
    s.SetPropagation(betas, 701.0, 1);
    EXPECT_FALSE(zrerr());
    EXPECT_EQ(s.lr(2, 2), Cx(0.0));
}

}  // namespace
