// Periodic sections and reference sections: composition by repeated
// squaring against the explicit chain, partial records at every interface,
// the part checks, the text forms, mirrored reuse and the device reader's
// reference lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "proptestelements.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace {

using Cx = std::complex<double>;
using CMatrix = Matrix<Cx>;
using proptest::TestJoint;
using proptest::TestSection;

// Checks the records composed for a repeated cell and joint, and for a mirrored reuse of a
// section, against a plain cascade of the same elements. Grating supplies the section under test,
// Chain builds the expected record one element at a time, and MaxDiff reduces a comparison to one
// number. Update(nullptr) on the evaluator comes first and fills smat; GetTR1 and GetTR2 then give
// the parts left and right of an interface. The text tests follow a second path: ReadTB stores a
// position or a name, and relink turns it into a pointer. Errors are read from the shared zrerr(),
// so tests with several faults reset it between checks.
class PeriodicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        // The text tests check whether their own read raised this flag, so a value left by an
        // earlier test would decide their result.
        ResetSyntaxErrFlag();
    }
    void TearDown() override { zrerr().reset(); }
};

// Fills an r by c matrix with entries whose real and imaginary parts lie between -scale and scale.
// Matrix indices run from 1. The caller's generator advances with each entry, so the order of
// calls fixes the numbers a seed gives.
CMatrix Random(int r, int c, std::mt19937& rng, double scale)
{
    std::uniform_real_distribution<double> u(-1, 1);
    CMatrix m(r, c);
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) m(i, j) = scale * Cx(u(rng), u(rng));
    return m;
}

// Gives the record transmission blocks near a scaled identity and reflection blocks with parts of
// at most 0.2. The four blocks differ from one another, so a swap of lr with rl or of ll with rr
// shows up in a comparison.
void RandomRecord(wgTRmatrix& s, int n, std::mt19937& rng)
{
    // Sizes the record and puts the identity into lr and rl, which the next two lines scale and
    // disturb.
    s.SetIdentity(n, n);
    s.lr = s.lr * Cx(0.8, 0.2) + Random(n, n, rng, 0.2);
    s.rl = s.rl * Cx(0.7, -0.3) + Random(n, n, rng, 0.2);
    s.ll = Random(n, n, rng, 0.2);
    s.rr = Random(n, n, rng, 0.2);
}

// Returns the largest absolute difference of matching entries over the four blocks.
double MaxDiff(const wgTRmatrix& a, const wgTRmatrix& b)
{
    double d = 0;
    for (auto [x, y] : {std::make_pair(&a.lr, &b.lr), std::make_pair(&a.ll, &b.ll), std::make_pair(&a.rl, &b.rl),
                        std::make_pair(&a.rr, &b.rr)}) {
        // Blocks of different shape have no entrywise difference; 1e300 makes any tolerance check
        // fail instead of reading outside the smaller matrix.
        if (x->get_rows() != y->get_rows() || x->get_cols() != y->get_cols()) return 1e300;
        for (int i = 1; i <= x->get_rows(); ++i)
            for (int j = 1; j <= x->get_cols(); ++j) d = std::max(d, std::abs((*x)(i, j) - (*y)(i, j)));
    }
    return d;
}

// The chain cell, joint, cell, ... of n elements cascaded one by one.
wgTRmatrix Chain(const wgTRmatrix& cell, const wgTRmatrix& joint, int n)
{
    // The cell is the start value, so n = 1 gives the bare cell and n = 5 gives cell, joint, cell,
    // joint, cell. There is no result for an empty chain: n = 0 would also return the cell, which
    // is why callers use an identity record there.
    wgTRmatrix acc = cell;
    for (int k = 2; k <= n; ++k) {
        // A fresh result per step keeps the output of CombineTR apart from its left input acc.
        wgTRmatrix r;
        CombineTR(r, acc, k % 2 == 0 ? joint : cell);
        acc = r;
    }
    return acc;
}

// A periodic section of a two-mode test cell of length 1 and a test joint
// with a random record; evaluated.
struct Grating {
    // The section holds one cell object and one joint object however large n is, and the raw
    // pointers stay usable while p holds them. The fixed seed makes the joint's record repeatable,
    // and tests pass another seed to get another record.
    explicit Grating(int n, unsigned seed = 5)
    {
        std::mt19937 rng(seed);
        cell = new TestSection(1.0);
        cell->nmodes = 2;
        joint = new TestJoint;
        RandomRecord(joint->smat, 2, rng);
        p = new SVperiodic;
        p->nperiod = n;
        p->setPelt(cell);
        p->setPelt(joint);
    }
    zrRefPtr<SVperiodic> p;
    TestSection* cell;
    TestJoint* joint;
};

TEST_F(PeriodicTest, RecordEqualsTheExplicitChain)
{
    // One period is a lone cell with no joint in use. In binary 7 is 111 and 16 is 10000, so the
    // counts cover both extremes for repeated squaring.
    for (int n : {1, 2, 3, 7, 16}) {
        Grating g(n);
        g.p->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // No joint follows the last cell, so n periods make 2n - 1 elements: 7 periods are 7 cells
        // and 6 joints, 13 in all.
        EXPECT_LT(MaxDiff(g.p->smat, Chain(g.cell->smat, g.joint->smat, 2 * n - 1)), 1e-12) << n;
        EXPECT_EQ(g.p->CountElts(), 2 * n - 1);
        // The cell is 1 long and the joints add nothing, so the length equals the number of
        // periods.
        EXPECT_EQ(g.p->GetLength(), double(n));
        // The single joint object stands between two uses of the same cell, so both of its
        // neighbours are that cell, even for n = 1.
        EXPECT_EQ(g.joint->getLeft(), g.cell);
        EXPECT_EQ(g.joint->getRight(), g.cell);
    }
}

TEST_F(PeriodicTest, PartialRecordsAtEveryInterface)
{
    Grating g(3);  // c = j = 1, E = 6
    g.p->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const wgTRmatrix& C = g.cell->smat;
    const wgTRmatrix& J = g.joint->smat;
    // The identity is the record of an empty stretch, expected left of the first interface and
    // right of the last.
    wgTRmatrix id;
    id.SetIdentity(2, 2);
    for (int k = 1; k <= 6; ++k) {
        wgTRmatrix a, b, ab;
        g.p->GetTR1(a, k);
        g.p->GetTR2(b, k);
        ASSERT_FALSE(zrerr()) << k << zrerr().chars();
        // Left of interface k lie k - 1 elements of the chain.
        EXPECT_LT(MaxDiff(a, k == 1 ? id : Chain(C, J, k - 1)), 1e-12) << k;
        // Whatever the interface, the left part followed by the right part must give back the
        // whole record. This checks GetTR2 without building a second chain.
        CombineTR(ab, a, b);
        EXPECT_LT(MaxDiff(ab, g.p->smat), 1e-12) << k;
    }
    wgTRmatrix last;
    // Three periods have 5 elements and so 6 interfaces; the sixth is the right end, with nothing
    // behind it.
    g.p->GetTR2(last, 6);
    EXPECT_LT(MaxDiff(last, id), 1e-15);
    wgTRmatrix keep = id;
    // Interface 7 is past the end: the call reports an error and keep still equals the identity it
    // was given.
    g.p->GetTR1(keep, 7);
    EXPECT_NE(std::string(zrerr().chars()).find("SVperiodic::GetTR1 2"), std::string::npos) << zrerr().chars();
    EXPECT_LT(MaxDiff(keep, id), 1e-15);
}

// Enough periods that the partial records before and after an interface
// need several cached powers of the unit, every digit 1 to 3 among them.
TEST_F(PeriodicTest, PartialRecordsOfALongGrating)
{
    // In base 4, 27 is 123, that is 1 * 16 + 2 * 4 + 3, which brings in each of the digits 1, 2
    // and 3.
    const int N = 27;
    Grating g(N, 9);
    g.p->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const wgTRmatrix& C = g.cell->smat;
    const wgTRmatrix& J = g.joint->smat;
    const int E = 2 * N;  // interfaces
    // The whole record is checked first with ASSERT, since the loop uses it as the reference for
    // each pair of parts.
    ASSERT_LT(MaxDiff(g.p->smat, Chain(C, J, E - 1)), 1e-12);
    // The expected left part grows by one cascade per interface. The loop starts at k = 2, where
    // it is exactly one cell, so no identity is needed.
    wgTRmatrix chain = C;  // the first k - 1 elements
    for (int k = 2; k <= E; ++k) {
        SCOPED_TRACE(k);
        if (k > 2) {
            wgTRmatrix next;
            // The step to interface k adds element k - 1, and even elements are joints. For k = 3
            // that is element 2, the joint; for k = 4 it is element 3, a cell.
            CombineTR(next, chain, k % 2 == 1 ? J : C);
            chain = next;
        }
        wgTRmatrix a, b, ab;
        g.p->GetTR1(a, k);
        g.p->GetTR2(b, k);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_LT(MaxDiff(a, chain), 1e-12);
        CombineTR(ab, a, b);
        EXPECT_LT(MaxDiff(ab, g.p->smat), 1e-12);
    }
}

// A periodic section as the cell of another: the partial records of the
// inner section are asked for while the outer one holds its own.
TEST_F(PeriodicTest, PartialRecordsOfAGratingOfGratings)
{
    // The inner section has 2 * 6 - 1 = 11 elements. Seven of them with 6 links between make 7 *
    // 11 + 6 = 83 elements and 84 interfaces.
    const int inner = 6, outer = 7;
    Grating g(inner, 13);
    std::mt19937 rng(14);
    TestJoint* link = new TestJoint;
    RandomRecord(link->smat, 2, rng);
    zrRefPtr<SVperiodic> p(new SVperiodic);
    p->nperiod = outer;
    // The outer section takes the inner grating itself as its cell, so its seven periods share one
    // object and an interface index must be split into a period and a place inside the inner
    // grating.
    p->setPelt(g.p.get());
    p->setPelt(link);
    p->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // The elements in order: the inner chain (cell, joint, ..., cell), then the link.
    std::vector<const wgTRmatrix*> elements;
    for (int n = 0; n < outer; ++n) {
        if (n > 0) elements.push_back(&link->smat);
        for (int k = 0; k < 2 * inner - 1; ++k) elements.push_back(k % 2 == 0 ? &g.cell->smat : &g.joint->smat);
    }
    // CountElts goes down into the inner grating: it must give 83, not the 13 direct cells and
    // links.
    ASSERT_EQ(p->CountElts(), int(elements.size()));
    wgTRmatrix chain = *elements[0];
    for (int k = 2; k <= int(elements.size()) + 1; ++k) {
        SCOPED_TRACE(k);
        if (k > 2) {
            wgTRmatrix next;
            // The vector counts from 0 and the chain from 1, so element k - 1 sits at index k - 2.
            // At k = 3 that is index 1, the first inner joint.
            CombineTR(next, chain, *elements[size_t(k - 2)]);
            chain = next;
        }
        wgTRmatrix a, b, ab;
        p->GetTR1(a, k);
        p->GetTR2(b, k);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_LT(MaxDiff(a, chain), 1e-12);
        CombineTR(ab, a, b);
        EXPECT_LT(MaxDiff(ab, p->smat), 1e-12);
    }
}

// Each fault has a block of its own and resets zrerr() before the next, because the checks compare
// the full error text.
TEST_F(PeriodicTest, EvaluationErrors)
{
    {
        Grating g(0);
        g.p->GetEvaluator()->Update(nullptr);
        EXPECT_STREQ(zrerr().chars(), "error in SVperiodic: bad nperiod!\n");
        zrerr().reset();
    }
    {
        // The section has a cell but no joint, so evaluation stops with a message instead of
        // composing half a period.
        zrRefPtr<SVperiodic> p(new SVperiodic);
        TestSection* s = new TestSection(1.0);
        s->nmodes = 1;
        p->setPelt(s);
        p->GetEvaluator()->Update(nullptr);
        EXPECT_STREQ(zrerr().chars(), "error in SVperiodic: element incomplete!\n");
        zrerr().reset();
    }
    {
        // Counts that do not fit an interface index are refused.
        Grating g(2000000000);
        EXPECT_EQ(g.p->CountElts(), 0);
        EXPECT_STREQ(zrerr().chars(), "nperiod too large\n");
    }
}

TEST_F(PeriodicTest, SetPeltRefusesRecursionAndSharedJoints)
{
    Grating g(2);
    zrRefPtr<SVcomponent> d(new SVcomponent);
    // The device now contains the periodic section. Taking the device as the section's cell would
    // close a loop, so setPelt must refuse it and keep the former cell.
    d->insertSubElt(g.p.get(), 1);
    g.p->setPelt(d.get());
    EXPECT_STREQ(zrerr().chars(), "insertion error: Recursive structures not allowed!\n");
    EXPECT_EQ(g.p->subsect.get(), g.cell);
    zrerr().reset();
    zrRefPtr<SVcomponent> other(new SVcomponent);
    TestJoint* held = new TestJoint;
    other->insertSubElt(new TestSection(1.0), 1);
    other->insertSubElt(held, 2);
    // A joint stores its own left and right neighbours, and this one already stands in another
    // device. It is refused, and the section keeps the joint it had.
    g.p->setPelt(held);
    EXPECT_STREQ(zrerr().chars(), "insertion error: joint reference not allowed!");
    EXPECT_EQ(g.p->subjoint.get(), g.joint);
}

TEST_F(PeriodicTest, WaveguideAtTheRightEndIsTheCellsRightEnd)
{
    // With joints of length 0 the fraction within the cell is handed on;
    // the right end is the cell's right end, not its left end.
    struct Probe : TestSection {
        // Records the fraction it is asked for and returns no waveguide, since the test looks at
        // nothing but the hand-over of the fraction.
        zrRefPtr<WGuide> GetWG(double f) override
        {
            asked.push_back(f);
            return zrRefPtr<WGuide>();
        }
        std::vector<double> asked;
    };
    Probe* c = new Probe;
    zrRefPtr<SVperiodic> p(new SVperiodic);
    p->nperiod = 3;
    p->setPelt(c);
    p->setPelt(new TestJoint);
    // Three periods at 0.5 are 1.5 periods, so the cell is asked at 0.5. At 1.0 they are 3 whole
    // periods, whose remainder of 0 would wrongly name the cell's left end; 1.0 is expected.
    p->GetWG(0.5);
    p->GetWG(1.0);
    ASSERT_EQ(c->asked.size(), 2u);
    EXPECT_DOUBLE_EQ(c->asked[0], 0.5);
    EXPECT_DOUBLE_EQ(c->asked[1], 1.0);

    // A mirrored reference asks at the mirrored fraction.
    zrRefPtr<SVRefSection> r(new SVRefSection);
    r->setRef(c);
    r->zFlip = true;
    r->GetWG(0.25);
    ASSERT_EQ(c->asked.size(), 3u);
    EXPECT_DOUBLE_EQ(c->asked[2], 0.75);

    // A cell whose length cannot be determined yet makes the section's
    // length undetermined too.
    struct Unknown : TestSection {
        // A length of -1 stands for undetermined. Multiplied by 4 periods it would become -4, so
        // the section has to pass the mark on instead of computing with it.
        double GetLength() override { return -1; }
    };
    zrRefPtr<SVperiodic> q(new SVperiodic);
    q->nperiod = 4;
    q->setPelt(new Unknown);
    q->setPelt(new TestJoint);
    EXPECT_EQ(q->GetLength(), -1.0);
}

// Writes, reads and writes again. Equal texts at the end show that nothing the writer puts out is
// lost or changed by the reader.
TEST_F(PeriodicTest, TextRoundTripOfAnOwnCell)
{
    Grating g(3);
    TextBlock first;
    ASSERT_TRUE(g.p->WriteTB(first, nullptr));
    const std::string text = first.getText();
    EXPECT_NE(text.find("3 1 1 //nperiod cdsref cdjref"), std::string::npos) << text;
    zrRefPtr<SVperiodic> back(new SVperiodic);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in)) << zrerr().chars();
    EXPECT_FALSE(GetSyntaxErrFlag());
    ASSERT_TRUE(back->subsect.get());
    ASSERT_TRUE(back->subjoint.get());
    EXPECT_EQ(back->nperiod.GetValue(), 3);
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, nullptr));
    EXPECT_EQ(std::string(second.getText()), text);

    // cdjref missing: said so, the cell block still read.
    const std::string cut = "begin <SVperiodic(1.0)> \"\"\n2 1\n" + [&] {
        TextBlock s;
        g.cell->WriteTB(s, nullptr);
        return std::string(s.getText());
    }() + "end\n";
    zrRefPtr<SVperiodic> part(new SVperiodic);
    TextBlock tc;
    ASSERT_TRUE(tc.LoadBlock(cut.c_str()));
    // A missing value is not fatal: ReadTB still returns true and the fault shows in the syntax
    // flag, so a caller has to look at both.
    EXPECT_TRUE(part->ReadTB(tc));
    EXPECT_TRUE(GetSyntaxErrFlag());
    EXPECT_TRUE(part->subsect.get());
}

// ---- reference sections

TEST_F(PeriodicTest, MirroredReferenceExchangesTheRecord)
{
    Grating g(2);
    g.p->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr());
    zrRefPtr<SVRefSection> r(new SVRefSection);
    r->setRef(g.p.get());
    r->zFlip = true;
    r->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    wgTRmatrix want = g.p->smat;
    // Seen from the other side, left and right trade places: lr becomes rl and ll becomes rr. The
    // exchange does no arithmetic, so the difference must be exactly 0.
    std::swap(want.lr, want.rl);
    std::swap(want.ll, want.rr);
    EXPECT_EQ(MaxDiff(r->smat, want), 0.0);
    // Mirrored twice is the section itself.
    zrRefPtr<SVRefSection> rr(new SVRefSection);
    rr->setRef(r.get());
    rr->zFlip = true;
    rr->GetEvaluator()->Update(nullptr);
    EXPECT_EQ(MaxDiff(rr->smat, g.p->smat), 0.0);
    // Partial records: interface i is interface n + 2 - i of the section,
    // and the cascade invariant holds on the mirrored side too.
    const int n = r->CountElts();
    for (int k = 1; k <= n + 1; ++k) {
        wgTRmatrix a, b, ab, fromR;
        r->GetTR1(a, k);
        r->GetTR2(b, k);
        // What lies left of interface k in the mirror lies right of its partner in the section,
        // hence GetTR2 here. With 3 elements interface 1 pairs with 4 and interface 2 with 3.
        g.p->GetTR2(fromR, n + 2 - k);
        std::swap(fromR.lr, fromR.rl);
        std::swap(fromR.ll, fromR.rr);
        EXPECT_EQ(MaxDiff(a, fromR), 0.0) << k;
        CombineTR(ab, a, b);
        EXPECT_LT(MaxDiff(ab, r->smat), 1e-12) << k;
    }
}

// The device is 1 + 3 = 4 long, so 0.5 into the mirror is 3.5 in the device, inside element 3. The
// index, zStart and zLocal count in the mirrored direction: element 3 comes first there, and
// zLocal is 0.5 although the place is 2.5 from the section's own left end.
TEST_F(PeriodicTest, MirroredLocateRunsBackwards)
{
    zrRefPtr<SVcomponent> d(new SVcomponent);
    d->insertSubElt(new TestSection(1.0), 1);
    d->insertSubElt(new TestJoint, 2);
    d->insertSubElt(new TestSection(3.0), 3);
    zrRefPtr<SVRefSection> r(new SVRefSection);
    r->setRef(d.get());
    r->zFlip = true;
    // 0.5 into the mirror lies in the 3 um section, 0.5 from its right end.
    const SVeltLocation loc = r->LocateZ(0.5, true);
    ASSERT_EQ(loc.elt, d->Elt(3));
    EXPECT_EQ(loc.eltIndex, 1);
    EXPECT_TRUE(loc.reversed);
    EXPECT_DOUBLE_EQ(loc.zStart, 0.0);
    EXPECT_NEAR(loc.zLocal, 0.5, 1e-12);
}

TEST_F(PeriodicTest, ReferenceFaultsAreReported)
{
    // No referred section: the stale record is not cascaded silently.
    zrRefPtr<SVRefSection> r(new SVRefSection);
    r->GetEvaluator()->Update(nullptr);
    EXPECT_STREQ(zrerr().chars(), "reference section has no referred section\n");
    zrerr().reset();
    // To itself, and a cycle of two.
    r->setRef(r.get());
    EXPECT_STREQ(zrerr().chars(), "reference to itself or a cycle of references\n");
    EXPECT_EQ(r->Ref(), nullptr);
    zrerr().reset();
    zrRefPtr<SVRefSection> s(new SVRefSection);
    // This direction is allowed because r refers to nothing yet. The call on r that follows would
    // close the loop, and it leaves r without a reference.
    s->setRef(r.get());
    ASSERT_FALSE(zrerr());
    r->setRef(s.get());
    EXPECT_STREQ(zrerr().chars(), "reference to itself or a cycle of references\n");
    EXPECT_EQ(r->Ref(), nullptr);
}

TEST_F(PeriodicTest, ReferenceTextBySiblingPositionAndByName)
{
    zrRefPtr<SVcomponent> d(new SVcomponent);
    d->insertSubElt(new TestSection(1.0), 1);
    d->insertSubElt(new TestJoint, 2);
    d->insertSubElt(new TestSection(2.0), 3);
    d->insertSubElt(new TestJoint, 4);
    SVRefSection* r = new SVRefSection;
    d->insertSubElt(r, 5);
    // The referred section is a sibling in the same device, so the text names it by its position,
    // "3".
    r->setRef(d->Elt(3));
    r->zFlip = true;
    TextBlock first;
    ASSERT_TRUE(d->WriteTB(first, nullptr));
    const std::string text = first.getText();
    EXPECT_NE(text.find("1 \"3\" // zFlip refSectionID"), std::string::npos) << text;
    zrRefPtr<SVcomponent> back(new SVcomponent);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in)) << zrerr().chars();
    // Reading alone stores the position; relink looks it up among the siblings. The result must be
    // the element of the device just read, not the one of d.
    back->relink(static_cast<zrProjectNode*>(nullptr));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(back->nElts(), 5);
    SVRefSection* rb = static_cast<SVRefSection*>(back->Elt(5));
    EXPECT_EQ(rb->Ref(), back->Elt(3));
    EXPECT_TRUE(rb->zFlip);

    // A node name that starts with digits stays a name.
    const char* named = "begin <SVRefSection(1.1)> \"\"\n0 \"2nd device\" // zFlip refSectionID\nend\n";
    zrRefPtr<SVRefSection> n(new SVRefSection);
    TextBlock tn;
    ASSERT_TRUE(tn.LoadBlock(named));
    ASSERT_TRUE(n->ReadTB(tn));
    EXPECT_EQ(n->refSectionID, 0);
    ASSERT_TRUE(n->refSection.getNodeName());
    EXPECT_STREQ(n->refSection.getNodeName(), "2nd device");
    TextBlock out;
    n->WriteTB(out, nullptr);
    EXPECT_NE(std::string(out.getText()).find("0 \"2nd device\""), std::string::npos);
}

TEST_F(PeriodicTest, RelinkRefusesReferencesToThemselvesAndCycles)
{
    // Builds a device of reference, joint, reference from two positions. With "3" and "1" each
    // reference points at the other; with "1" and "1" the first points at itself.
    auto device = [](const char* first, const char* third) {
        auto ref = [](const char* at) {
            return std::string("begin <SVRefSection(1.1)> \"\"\n0 \"") + at + "\" // zFlip refSectionID\nend\n";
        };
        return std::string("begin <SVcomponent(2.0)> \"\"\n//list of subelements follow:\n") + ref(first) +
               "begin <TestJoint(1.0)> \"\"\nend\n" + ref(third) + "end\n";
    };
    const struct {
        const char* name;
        const char* first;
        const char* third;
    } cases[] = {{"itself", "1", "1"}, {"a cycle of two", "3", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zrerr().reset();
        zrRefPtr<SVcomponent> d(new SVcomponent);
        TextBlock tb;
        ASSERT_TRUE(tb.LoadBlock(device(c.first, c.third).c_str()));
        // The text itself is well formed, so reading succeeds; the loop appears when relink
        // resolves the positions.
        ASSERT_TRUE(d->ReadTB(tb)) << zrerr().chars();
        ASSERT_EQ(d->nElts(), 3);
        d->relink(static_cast<zrProjectNode*>(nullptr));
        EXPECT_NE(std::string(zrerr().chars()).find("reference to itself or a cycle of references\n"),
                  std::string::npos)
            << zrerr().chars();
        // Nothing left that would loop: lengths and locations answer.
        zrerr().reset();
        // Elements 1 and 3 are the references, which makes the cast valid. The results are not
        // compared: with a loop left in place these calls would not return.
        for (int i : {1, 3}) {
            SVRefSection* r = static_cast<SVRefSection*>(d->Elt(i));
            r->GetLength();
            r->LocateZ(0, true);
        }
    }
}

TEST_F(PeriodicTest, OldDeviceTextRepeatsAnEntryAsAReference)
{
    // The old form lists positions between BEGINLIST and ENDLIST and then gives each block once.
    // The list "1 2 1" therefore makes three elements from two blocks, the third being a reference
    // to element 1.
    auto block = [](const char* list) {
        TextBlock s, j;
        TestSection(1.0).WriteTB(s, nullptr);
        TestJoint().WriteTB(j, nullptr);
        return std::string("begin <SVcomponent(1.0)> \"\"\nBEGINLIST\n") + list + "ENDLIST\n" + s.getText() +
               j.getText() + "end\n";
    };
    zrRefPtr<SVcomponent> d(new SVcomponent);
    TextBlock tb;
    ASSERT_TRUE(tb.LoadBlock(block("1\n2\n1\n").c_str()));
    ASSERT_TRUE(d->ReadTB(tb)) << zrerr().chars();
    ASSERT_EQ(d->nElts(), 3);
    ASSERT_TRUE(d->Elt(3)->IsMainType(SVRefSection::getStaticClassInfo()));
    EXPECT_EQ(static_cast<SVRefSection*>(d->Elt(3))->refSectionID, 1);
    d->relink(static_cast<zrProjectNode*>(nullptr));
    EXPECT_EQ(static_cast<SVRefSection*>(d->Elt(3))->Ref(), d->Elt(1));

    zrRefPtr<SVcomponent> e(new SVcomponent);
    TextBlock t0;
    // Positions count from 1, so an entry of 0 names no block and raises the syntax flag.
    ASSERT_TRUE(t0.LoadBlock(block("0\n").c_str()));
    e->ReadTB(t0);
    EXPECT_TRUE(GetSyntaxErrFlag());
}

TEST_F(PeriodicTest, SimplePeriodicText)
{
    zrRefPtr<SVsimplePeriodic> p(new SVsimplePeriodic);
    p->nperiod = 3;
    p->setPelt(new TestSection(2.0));
    // The joint is there without a setPelt call, and the text keeps its method as a number on the
    // value line rather than as a block.
    p->SJoint()->method = 2;
    TextBlock first;
    ASSERT_TRUE(p->WriteTB(first, nullptr));
    const std::string text = first.getText();
    EXPECT_NE(text.find("3 1 2 //nperiod cdsref jointMethod"), std::string::npos) << text;
    zrRefPtr<SVsimplePeriodic> back(new SVsimplePeriodic);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in)) << zrerr().chars();
    EXPECT_FALSE(GetSyntaxErrFlag());
    ASSERT_TRUE(back->subsect.get());
    EXPECT_EQ(back->subsect->GetLength(), 2.0);
    EXPECT_EQ(back->SJoint()->method.GetValue(), 2);
    TextBlock second;
    back->WriteTB(second, nullptr);
    EXPECT_EQ(std::string(second.getText()), text);

    // The middle value can be a quoted node name, an empty name or 0. None of these brings a cell
    // block, so subsect stays null; the name alone is kept. The value after it must still be read
    // as the joint's method.
    const struct {
        const char* line;
        const char* node;  // expected node name, or null: no cell
    } cases[] = {
        {"2 \"devA\" 1 //nperiod cdsref jointMethod", "devA"},
        {"2 \"\" 1 //nperiod cdsref jointMethod", nullptr},
        {"2 0 1 //nperiod cdsref jointMethod", nullptr},
    };
    for (const auto& c : cases) {
        zrRefPtr<SVsimplePeriodic> s(new SVsimplePeriodic);
        TextBlock tb;
        ASSERT_TRUE(tb.LoadBlock((std::string("begin <SVsimplePeriodic(1.1)> \"\"\n") + c.line + "\nend\n").c_str()));
        EXPECT_TRUE(s->ReadTB(tb)) << c.line;
        EXPECT_FALSE(s->subsect.get());
        if (c.node) {
            ASSERT_TRUE(s->subsect.getNodeName()) << c.line;
            EXPECT_STREQ(s->subsect.getNodeName(), c.node);
        } else {
            EXPECT_TRUE(!s->subsect.getNodeName() || !*s->subsect.getNodeName()) << c.line;
        }
        EXPECT_EQ(s->nperiod.GetValue(), 2);
        EXPECT_EQ(s->SJoint()->method.GetValue(), 1);
    }
}

TEST_F(PeriodicTest, DeletedCellLeavesTheJointUnlinked)
{
    Grating g(2);
    SVsimpleJoint* j = new SVsimpleJoint;
    // Replacing the joint links the new one to the present cell, which gives the links that the
    // deletion must clear.
    g.p->setPelt(j);
    ASSERT_EQ(j->getLeft(), g.cell);
    // The cell announces its deletion, as a node does when it drops it
    // (the node holds it while it tells).
    zrRefPtr<SVelement> node(g.cell);
    // On this event the section drops its cell and clears both links of the joint. Otherwise the
    // joint would keep pointers to an object about to go, and the later evaluation would follow
    // them instead of reporting the missing link.
    g.cell->getEventNode().RaiseEvent(ZREVT_OBJDELETING, g.cell, nullptr);
    EXPECT_FALSE(g.p->subsect.get());
    EXPECT_EQ(j->getLeft(), nullptr);
    EXPECT_EQ(j->getRight(), nullptr);
    g.p->GetEvaluator()->Update(nullptr);
    EXPECT_NE(std::string(zrerr().chars()).find("joint link missing"), std::string::npos) << zrerr().chars();
}

}  // namespace
