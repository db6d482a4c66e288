// Range-tracking matrices: the ranges follow the writes, and the banded
// products agree with plain dense products computed here entry by entry.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <string>

#include "tessolan/cmatrix_support.h"
#include "tessolan/propagation/spmatrix.h"
#include "zrcore/base/zrerror.h"

namespace {

using Cx = std::complex<double>;
using CMatrix = Matrix<Cx>;

// The error state behind zrerr() is shared by the whole program, so it is cleared on both sides of
// each test: an error provoked on purpose in one must not fail the next.
class SPmatrixTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

// n x n with random entries within |i - j| <= w; rows listed in `blank`
// stay empty.  Half the rows go in by segments, half entry by entry.
SPmatrix Banded(int n, int w, std::mt19937& rng, const std::vector<int>& blank = {})
{
    std::uniform_real_distribution<double> u(-1, 1);
    SPmatrix m;
    m.alloc(n, n);
    m.Clear();
    for (int i = 1; i <= n; ++i) {
        if (std::find(blank.begin(), blank.end(), i) != blank.end()) continue;
        // The band is cut at the matrix edges: with n = 50 and w = 5, row 1 spans columns 1 to 6
        // and row 50 spans 45 to 50.
        const int j0 = std::max(1, i - w), j1 = std::min(n, i + w);
        if (i % 2) {
            Vector<Cx> seg(j1 - j0 + 1);
            for (int k = 1; k <= seg.size(); ++k) seg[k] = Cx(u(rng), u(rng));
            m.SetRowSegment(i, j0, seg);
        } else {
            // Going from the last column down makes each write after the first extend the row's
            // range at its lower end.
            for (int j = j1; j >= j0; --j) m.Set(i, j, Cx(u(rng), u(rng)));
        }
    }
    return m;
}

enum Form { AB, ABt, AtB };

// The reference product reads every entry and ignores the ranges, so an entry wrongly left out of
// a range shows up as a difference. Both operands must be square and of the same size, since n
// comes from A alone. The transposes are plain, without conjugation.
CMatrix Dense(const CMatrix& A, const CMatrix& B, Form f)
{
    const int n = A.get_rows();
    CMatrix C(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            Cx s = 0;
            for (int k = 1; k <= n; ++k) {
                const Cx a = f == AtB ? A(k, i) : A(i, k);
                const Cx b = f == ABt ? B(j, k) : B(k, j);
                s += a * b;
            }
            C(i, j) = s;
        }
    return C;
}

using cmtest::MaxDiff;

TEST_F(SPmatrixTest, RangesFollowTheWrites)
{
    SPmatrix m;
    m.setIdentity(3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(m.RowRange(i).x, i);
        EXPECT_EQ(m.RowRange(i).y, i);
        EXPECT_EQ(m.ColRange(i).x, i);
        EXPECT_EQ(m.ColRange(i).y, i);
        EXPECT_EQ(m(i, i), Cx(1.0));
    }
    EXPECT_EQ(m.get_type(), ZRMAT_DIAGONAL);

    m.Clear();
    EXPECT_EQ(m.RowRange(2).x, 0);
    EXPECT_EQ(m.get_type(), ZRMAT_ZERO);
    m.Set(2, 3, Cx(1, 1));  // an empty row takes the column as both ends
    EXPECT_EQ(m.RowRange(2).x, 3);
    EXPECT_EQ(m.RowRange(2).y, 3);
    // The range is a single interval: after columns 3 and 1 are written it is 1 to 3, although
    // column 2 was never set.
    m.Set(2, 1, Cx(2, 0));
    EXPECT_EQ(m.RowRange(2).x, 1);
    EXPECT_EQ(m.RowRange(2).y, 3);
    EXPECT_EQ(m.ColRange(3).x, 2);
    EXPECT_EQ(m.ColRange(3).y, 2);

    // A segment replaces the row's range and is clipped at the last column.
    Vector<Cx> v(4);
    for (int k = 1; k <= 4; ++k) v[k] = Cx(k, 0);
    // Of the four values only two fit from column 2 of 3: v[1] lands in (2, 2) and v[2] in (2, 3),
    // hence the 2.0 below. The old range 1 to 3 shrinks to 2 to 3.
    m.SetRowSegment(2, 2, v);
    EXPECT_EQ(m.RowRange(2).x, 2);
    EXPECT_EQ(m.RowRange(2).y, 3);
    EXPECT_EQ(m(2, 3), Cx(2.0));
    m.SetRowSegment(1, 1, Vector<Cx>());  // empty: nothing
    EXPECT_EQ(m.RowRange(1).x, 0);

    // A dense square assignment may be non-zero anywhere.
    CMatrix d(3, 3);
    d(1, 2) = 5.0;
    // Row 3 of d holds only zeros, yet its range becomes 1 to 3: the assignment does not scan the
    // values.
    m = d;
    EXPECT_FALSE(zrerr());
    EXPECT_EQ(m.RowRange(3).x, 1);
    EXPECT_EQ(m.RowRange(3).y, 3);
}

TEST_F(SPmatrixTest, NonSquareAssignmentIsACodeErrorAndKeepsTheRanges)
{
    SPmatrix m;
    m.setIdentity(3);
    CMatrix d(2, 3);
    d(1, 1) = 4.0;
    m = d;
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("SPmatrix& SPmatrix::operator="), std::string::npos);
    EXPECT_EQ(m.get_rows(), 2);  // the copy was made
    // These are still the identity's ranges, so rowRange keeps its third entry although the matrix
    // now has two rows.
    EXPECT_EQ(m.rowRange[2].x, 2);
    EXPECT_EQ(m.rowRange[3].y, 3);
}

TEST_F(SPmatrixTest, BandedProductsEqualDenseProducts)
{
    const int n = 50;
    const struct {
        int w;
        std::vector<int> blank;
    } cases[] = {{0, {}}, {1, {}}, {5, {}}, {49, {}}, {5, {1, 2, 3, 17, 33, 34, 35, 50}}, {0, {}}};
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        const SPmatrix A = Banded(n, c.w, rng, c.blank);
        // A diagonal A is paired with a B of width 3, so the two operands have different ranges.
        const SPmatrix B = Banded(n, c.w == 0 ? 3 : c.w, rng);
        const struct {
            Form f;
            void (*op)(CMatrix&, const SPmatrix&, const SPmatrix&);
        } ops[] = {{AB, MMmult}, {ABt, MTMmult}, {AtB, TMMmult}};
        for (const auto& o : ops) {
            CMatrix C(3, 7);  // resized by the product
            o.op(C, A, B);
            ASSERT_FALSE(zrerr());
            EXPECT_LT(MaxDiff(C, Dense(A, B, o.f)), 1e-13) << "w " << c.w << " form " << o.f;
            // Either order of the operands (A B^T against B A^T ...).
            o.op(C, B, A);
            EXPECT_LT(MaxDiff(C, Dense(B, A, o.f)), 1e-13) << "w " << c.w << " form " << o.f;
        }
    }
}

TEST_F(SPmatrixTest, ProductMayOverwriteAnOperand)
{
    std::mt19937 rng(8);
    SPmatrix A = Banded(40, 2, rng);
    const SPmatrix B = Banded(40, 3, rng);
    // Taken before the product, which overwrites A. The result's band reaches |i - j| = 5, wider
    // than either operand's.
    const CMatrix expect = Dense(A, B, AB);
    MMmult(A, A, B);
    EXPECT_LT(MaxDiff(A, expect), 1e-13);
}

TEST_F(SPmatrixTest, EmptyOperandGivesAZeroProduct)
{
    SPmatrix A, B;
    A.alloc(4, 4);
    A.Clear();
    std::mt19937 rng(2);
    B = Banded(4, 1, rng);
    CMatrix C;
    MMmult(C, A, B);
    ASSERT_EQ(C.get_rows(), 4);
    EXPECT_EQ(C.get_type(), ZRMAT_ZERO);
    EXPECT_EQ(MaxDiff(C, CMatrix(4, 4)), 0.0);
}

TEST_F(SPmatrixTest, OperandsOfDifferentSizesAreACodeError)
{
    SPmatrix A, B;
    A.setIdentity(3);
    B.setIdentity(4);
    // The size and the 7 are marks: a refused product must leave its target as it was.
    CMatrix C(2, 2);
    C(1, 1) = 7.0;
    const struct {
        void (*op)(CMatrix&, const SPmatrix&, const SPmatrix&);
        const char* text;
    } ops[] = {{MMmult, "MMmult(Matrix<complex>& c,const SPmatrix& a,const SPmatrix& b)"},
               {MTMmult, "MTMmult(Matrix<complex>& c,const SPmatrix& a,const SPmatrix& b)"},
               {TMMmult, "TMMmult(Matrix<complex>& c,const SPmatrix& a,const SPmatrix& b)"}};
    for (const auto& o : ops) {
        // Without this reset the error of the previous product would satisfy the check for the
        // next one.
        zrerr().reset();
        o.op(C, A, B);
        EXPECT_EQ(int(zrerr()), ZRERR_CODE);
        EXPECT_NE(std::string(zrerr().chars()).find(o.text), std::string::npos) << o.text;
        EXPECT_EQ(C.get_rows(), 2);
        EXPECT_EQ(C(1, 1), Cx(7.0));
    }
}

}  // namespace
