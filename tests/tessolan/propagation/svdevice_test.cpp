// The device: its chain rules, insertion and removal, its text, the
// cascade of its elements and the records at its inner interfaces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "proptestelements.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svperiodic.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtextblock.h"

namespace {

using Cx = std::complex<double>;
using CMatrix = Matrix<Cx>;
using proptest::TestJoint;
using proptest::TestSection;

// The error object and the syntax error flag outlive a single test, so both are cleared before a
// test starts. The tests compare zrerr() against exact text right after a call, and a message left
// by an earlier test would make those comparisons fail.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
    void TearDown() override { zrerr().reset(); }
};

// Counts ZREVT_PROPCHANGED and ignores other events. It must be attached with ListenTo after the
// device is built and before the step under test, otherwise the count would include the building
// or miss the step.
struct PropChangeCounter : zrEventListener {
    void OnEvent(zrEvent& e, int) override
    {
        if (e.id == ZREVT_PROPCHANGED) ++count;
    }
    int count = 0;
};

// Builds a device from a pattern: S a test section, J a test joint, P a
// periodic section without a cell, C one with a test cell and joint.
SVcomponent* Build(const char* pattern)
{
    // The caller takes over the raw pointer; the tests put it into a zrRefPtr at once.
    SVcomponent* d = new SVcomponent;
    for (const char* p = pattern; *p; ++p) {
        SVelement* e = nullptr;
        if (*p == 'S') {
            // The length is 1 plus the character's offset in the pattern, and joints use up
            // offsets too: the sections of "SJSJS" have lengths 1, 3 and 5. Tests that sum lengths
            // rely on this.
            e = new TestSection(1.0 + (p - pattern));
        } else if (*p == 'P' || *p == 'C') {
            SVperiodic* q = new SVperiodic;
            if (*p == 'C') {
                q->setPelt(new TestSection(1.0));
                q->setPelt(new TestJoint);
            }
            e = q;
        } else {
            // Any other character also gives a joint, so a mistyped pattern is not reported here.
            e = new TestJoint;
        }
        // Position nElts() + 1 appends. Insertion does not enforce the alternation of sections and
        // joints, which is why patterns such as "SS" can be built at all and are left for
        // CheckStructure to judge.
        d->insertSubElt(e, d->nElts() + 1);
    }
    return d;
}

TEST_F(DeviceTest, ChainRules)
{
    // An empty message means the chain is accepted. Positions in the messages count from 1, so
    // "SJSS" names elements 3 and 4. A periodic section with a cell counts as a section, while one
    // without a cell is reported wherever it stands.
    const struct {
        const char* pattern;
        const char* message;
    } cases[] = {
        {"", "device is empty!"},
        {"S", ""},
        {"SJS", ""},
        {"SJSJS", ""},
        {"SS",
         "device must have alternate Sections and Joints\nelements eltlist[1] and eltlist[2] are both sections: insert "
         "a joint between them\n"},
        {"SJSS",
         "device must have alternate Sections and Joints\nelements eltlist[3] and eltlist[4] are both sections: insert "
         "a joint between them\n"},
        {"SJJS",
         "device must have alternate Sections and Joints\nelements eltlist[2] and eltlist[3] are both joints: delete "
         "one or insert a section between them\n"},
        {"SJC", ""},
        {"C", ""},
        {"SJP",
         "device must have alternate Sections and Joints\nelement eltlist[3] is a periodic section without a cell: "
         "set its subsect\n"},
        {"PJS",
         "device must have alternate Sections and Joints\nelement eltlist[1] is a periodic section without a cell: "
         "set its subsect\n"},
        {"J", "device must not start with a joint"},
        {"JS", "device must not start with a joint"},
        {"SJ", "error: device must not end with a joint"},
    };
    for (const auto& c : cases) {
        zrRefPtr<SVcomponent> d(Build(c.pattern));
        // Building must leave no error behind, so that the text compared below comes from
        // CheckStructure alone.
        ASSERT_FALSE(zrerr()) << c.pattern;
        d->CheckStructure();
        EXPECT_STREQ(zrerr().chars(), c.message) << c.pattern;
        zrerr().reset();
    }
}

TEST_F(DeviceTest, InsertionOutOfRangeOrIntoItselfChangesNothing)
{
    zrRefPtr<SVcomponent> d(Build("SJS"));
    // With three elements the valid positions are 1 to 4, where 4 appends. The values 0 and 5 lie
    // just outside either end, and -1 checks a negative index.
    for (int index : {0, 5, -1}) {
        zrRefPtr<SVelement> e(new TestSection);
        d->insertSubElt(e.get(), index);
        EXPECT_EQ(std::string(zrerr().chars()), "insertion error: index " + std::to_string(index) + " out of range!\n");
        EXPECT_EQ(d->nElts(), 3);
        // A refused element must not keep a link to the device that refused it.
        EXPECT_EQ(e->getParent(), nullptr);
        zrerr().reset();
    }
    d->insertSubElt(d.get(), 2);
    EXPECT_STREQ(zrerr().chars(), "insertion error: Recursive structures not allowed!\n");
    EXPECT_EQ(d->nElts(), 3);
    zrerr().reset();

    // Into a device it contains.
    zrRefPtr<SVcomponent> inner(Build("S"));
    d->insertSubElt(inner.get(), 4);
    ASSERT_FALSE(zrerr());
    // This would close a loop in which d holds inner and inner holds d. The check therefore has to
    // look through nested devices and not just compare the element with its target.
    inner->insertSubElt(d.get(), 1);
    EXPECT_STREQ(zrerr().chars(), "insertion error: Recursive structures not allowed!\n");
    EXPECT_EQ(inner->nElts(), 1);
    zrerr().reset();
    d->deleteSubElt(4);  // break no cycle: there is none

    // Accepted at n + 1 and in the middle; parents and links follow.
    zrRefPtr<SVelement> j(new TestJoint), s(new TestSection(9.0));
    // The joint goes in first and has no right neighbour until the section arrives at 5. Finding s
    // as its right neighbour afterwards shows that an insertion also updates the links of the
    // elements next to it.
    d->insertSubElt(j.get(), 4);
    d->insertSubElt(s.get(), 5);
    ASSERT_FALSE(zrerr());
    EXPECT_EQ(d->nElts(), 5);
    EXPECT_EQ(j->getParent(), d.get());
    EXPECT_EQ(static_cast<SVjoint*>(j.get())->getLeft(), d->Elt(3));
    EXPECT_EQ(static_cast<SVjoint*>(j.get())->getRight(), s.get());
    // Joints add no length: the sections of "SJS" have 1 and 3, and the new one has 9.
    EXPECT_EQ(d->GetLength(), 1.0 + 3.0 + 9.0);
}

TEST_F(DeviceTest, DeletingPositionsRemovesHighestFirst)
{
    zrRefPtr<SVcomponent> d(Build("SJSJSJ"));
    // These are plain pointers and keep no element alive. After the deletion only the survivors
    // are compared: was[0], was[2], was[4] and was[5].
    std::vector<SVelement*> was;
    for (int i = 1; i <= 6; ++i) was.push_back(d->Elt(i));
    // Removing 2 first would shift the old fourth element to position 3, and the following removal
    // at 4 would then hit the old fifth. Going from the highest position down keeps the remaining
    // positions valid.
    d->deleteSubElts({2, 4});
    ASSERT_FALSE(zrerr());
    ASSERT_EQ(d->nElts(), 4);
    EXPECT_EQ(d->Elt(1), was[0]);
    EXPECT_EQ(d->Elt(2), was[2]);
    EXPECT_EQ(d->Elt(3), was[4]);
    EXPECT_EQ(d->Elt(4), was[5]);
    // The joint that now ends the chain lost its right neighbour.
    EXPECT_EQ(static_cast<SVjoint*>(d->Elt(4))->getRight(), nullptr);
    EXPECT_EQ(static_cast<SVjoint*>(d->Elt(4))->getLeft(), d->Elt(3));
    d->deleteSubElt(9);
    EXPECT_STREQ(zrerr().chars(), "out of range");
}

TEST_F(DeviceTest, AnElementDeletedElsewhereLeavesEveryEntry)
{
    zrRefPtr<SVcomponent> d(Build("SJ"));
    zrRefPtr<SVelement> shared(new TestSection(2.0));
    // The same element is entered twice, at 3 and at 5, so the chain has five entries but four
    // distinct elements.
    d->insertSubElt(shared.get(), 3);
    d->insertSubElt(new TestJoint, 4);
    d->insertSubElt(shared.get(), 5);
    ASSERT_EQ(d->nElts(), 5);
    PropChangeCounter counter;
    counter.ListenTo(d->getEventNode(), 0, 0);
    // The deletion event is raised by hand while shared still holds the element, so its parent can
    // be examined afterwards. One event must clear both entries, taking the count from 5 to 3, and
    // the device must announce the change once, not once per entry.
    shared->getEventNode().RaiseEvent(ZREVT_OBJDELETING, shared.get(), nullptr);
    EXPECT_EQ(d->nElts(), 3);
    // Positions start at 1, so indexOf can use 0 for an element that is not in the device.
    EXPECT_EQ(d->indexOf(shared.get()), 0);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(shared->getParent(), nullptr);
}

TEST_F(DeviceTest, TextRoundTripIsByteIdentical)
{
    zrNameSpace space;
    zrNamedVariable* w = new zrNamedVariable(&space);  // owned by the space
    ASSERT_TRUE(w->SetName("w"));
    w->SetValueOrExpression("2.5");
    zrRefPtr<SVcomponent> d(new SVcomponent);
    d->SetNameSpace(&space);
    // Three sections without joints are no valid chain, yet writing and reading must carry them:
    // the text does not depend on the chain rules.
    for (int i = 0; i < 3; ++i) d->insertSubElt(new TestSection(1.0), i + 1);
    static_cast<TestSection*>(d->Elt(2))->length.SetExpression(&space, "2*w");
    static_cast<TestSection*>(d->Elt(3))->length = 0.125;
    TextBlock first;
    ASSERT_TRUE(d->WriteTB(first, nullptr));
    const std::string text = first.getText();
    EXPECT_EQ(text.rfind("begin <SVcomponent(2.0)>", 0), 0u) << text;
    EXPECT_NE(text.find("//list of subelements follow:"), std::string::npos);

    // The expression itself must be written, not its present value 5; otherwise the section read
    // back could no longer follow w.
    EXPECT_NE(text.find("\"2*w\""), std::string::npos) << text;
    zrRefPtr<SVcomponent> back(new SVcomponent);
    // The name space is set before reading because the expression "2*w" needs it to find w. With w
    // at 2.5 the second section then has length 5.
    back->SetNameSpace(&space);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in)) << zrerr().chars();
    EXPECT_FALSE(GetSyntaxErrFlag());
    ASSERT_EQ(back->nElts(), 3);
    EXPECT_EQ(back->Elt(2)->GetLength(), 5.0) << text;
    EXPECT_EQ(back->Elt(1)->getParent(), back.get());
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, nullptr));
    EXPECT_EQ(std::string(second.getText()), text);
    // The expression stays bound: the section follows the variable.
    w->SetValueOrExpression("3");
    EXPECT_EQ(back->Elt(2)->GetLength(), 6.0);
}

TEST_F(DeviceTest, ReadingRefusesStrangersNamingTheirLineAndWhatItCannotHold)
{
    const char* unknown =
        "begin <SVcomponent(2.0)> \"\"\n"
        "//list of subelements follow:\n"
        "begin <NoSuchElement(1.0)> \"\"\nfoo\nend\n"
        "begin <TestSection(1.0)> \"\"\n4  // length\nend\n"
        "end\n";
    zrRefPtr<SVcomponent> d(new SVcomponent);
    TextBlock tb;
    ASSERT_TRUE(tb.LoadBlock(unknown));
    // A block of no element's kind is said, naming its line, and the
    // device is not read whole (its holder keeps the text for the save);
    // the elements it knows are read all the same.
    ResetSyntaxErrFlag();
    EXPECT_FALSE(d->ReadTB(tb));
    EXPECT_NE(std::string(GetSyntaxErrText()).find("syntax error in line:\nbegin <NoSuchElement(1.0)> \"\"\n"),
              std::string::npos)
        << GetSyntaxErrText();
    ASSERT_EQ(d->nElts(), 1);
    EXPECT_EQ(d->Elt(1)->GetLength(), 4.0);
    ResetSyntaxErrFlag();

    // An element that fails to read its block fails the device.
    const char* joint =
        "begin <SVcomponent(2.0)> \"\"\n"
        "begin <TestJoint(1.0)> \"\"\nend\n"
        "end\n";
    // The flag is static and so shared by all test joints. It has to be cleared again after the
    // read, or joints read by later tests would fail as well.
    TestJoint::failRead = true;
    TextBlock tj;
    ASSERT_TRUE(tj.LoadBlock(joint));
    EXPECT_FALSE(d->ReadTB(tj));
    TestJoint::failRead = false;

    // A newer device version.
    zrerr().reset();
    TextBlock tv;
    ASSERT_TRUE(tv.LoadBlock("begin <SVcomponent(3.0)> \"\"\nend\n"));
    EXPECT_FALSE(d->ReadTB(tv));
    EXPECT_TRUE(GetSyntaxErrFlag());
}

TEST_F(DeviceTest, NestingDepthIsBounded)
{
    // The depth includes the outermost device: nested(1) is one device block around a single
    // section.
    auto nested = [](int depth) {
        std::string t;
        for (int i = 0; i < depth; ++i) t += "begin <SVcomponent(2.0)> \"\"\n";
        t += "begin <TestSection(1.0)> \"\"\n1\nend\n";
        for (int i = 0; i < depth; ++i) t += "end\n";
        return t;
    };
    {
        zrRefPtr<SVcomponent> d(new SVcomponent);
        TextBlock tb;
        // The limit is tested from both sides: kMaxReadDepth levels are read without error, and
        // one more is refused with the syntax error flag set.
        ASSERT_TRUE(tb.LoadBlock(nested(SVcomponent::kMaxReadDepth).c_str()));
        EXPECT_TRUE(d->ReadTB(tb));
        EXPECT_FALSE(GetSyntaxErrFlag());
        // Only the innermost section is counted; the devices wrapped around it add nothing.
        EXPECT_EQ(d->CountElts(), 1);
    }
    {
        zrRefPtr<SVcomponent> d(new SVcomponent);
        TextBlock tb;
        ASSERT_TRUE(tb.LoadBlock(nested(SVcomponent::kMaxReadDepth + 1).c_str()));
        EXPECT_FALSE(d->ReadTB(tb));
        EXPECT_TRUE(GetSyntaxErrFlag());
    }
}

TEST_F(DeviceTest, StateFilesOfElementsAreNamedByPosition)
{
    zrRefPtr<SVcomponent> d(Build("SJS"));
    // The name is the given prefix, "~elt" and the position in the device. The joint takes up
    // position 2, so the second section stores as elt3.
    d->StoreSFiles(nullptr, "dev");
    EXPECT_EQ(static_cast<TestSection*>(d->Elt(1))->storedAs, "dev~elt1");
    EXPECT_EQ(static_cast<TestSection*>(d->Elt(3))->storedAs, "dev~elt3");
}

// ---- cascade

CMatrix Random(int r, int c, std::mt19937& rng, double scale)
{
    std::uniform_real_distribution<double> u(-1, 1);
    CMatrix m(r, c);
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) m(i, j) = scale * Cx(u(rng), u(rng));
    return m;
}

// Fills a record with nL modes on the left and nR on the right. The transmission blocks are lr (nR
// by nL) and rl (nL by nR); the reflection blocks ll and rr are square. Starting from a scaled
// identity with small random additions keeps transmission dominant, while the blocks stay full and
// unsymmetric, so a swapped block or order shows up.
void RandomRecord(wgTRmatrix& s, int nL, int nR, std::mt19937& rng)
{
    s.SetIdentity(nL, nR);
    s.lr = s.lr * Cx(0.8, 0.2) + Random(nR, nL, rng, 0.2);
    s.rl = s.rl * Cx(0.7, -0.3) + Random(nL, nR, rng, 0.2);
    s.ll = Random(nL, nL, rng, 0.2);
    s.rr = Random(nR, nR, rng, 0.2);
}

// Gives the largest absolute difference over the four blocks. Blocks of different size give 1e300,
// which fails any tolerance used here, and the early return keeps the loop from indexing y beyond
// its size.
double MaxDiff(const wgTRmatrix& a, const wgTRmatrix& b)
{
    double d = 0;
    for (auto [x, y] : {std::make_pair(&a.lr, &b.lr), std::make_pair(&a.ll, &b.ll), std::make_pair(&a.rl, &b.rl),
                        std::make_pair(&a.rr, &b.rr)}) {
        EXPECT_EQ(x->get_rows(), y->get_rows());
        EXPECT_EQ(x->get_cols(), y->get_cols());
        if (x->get_rows() != y->get_rows() || x->get_cols() != y->get_cols()) return 1e300;
        for (int i = 1; i <= x->get_rows(); ++i)
            for (int j = 1; j <= x->get_cols(); ++j) d = std::max(d, std::abs((*x)(i, j) - (*y)(i, j)));
    }
    return d;
}

TEST_F(DeviceTest, CascadeAndRecordsAtEveryInterface)
{
    // S J S J S with 2, 3 and 2 modes: records of unequal sizes.
    zrRefPtr<SVcomponent> d(Build("SJSJS"));
    std::mt19937 rng(17);
    // The right count of an element must equal the left count of the next: 2 to 2, 2 to 3, 3 to 3,
    // 3 to 2, 2 to 2. Records that disagree at an interface could not be combined.
    const int counts[] = {2, 2, 3, 3, 2};  // left mode count of element i
    const int rights[] = {2, 3, 3, 2, 2};
    for (int i = 1; i <= 5; ++i) RandomRecord(d->Elt(i)->smat, counts[i - 1], rights[i - 1], rng);
    PropChangeCounter counter;
    counter.ListenTo(d->getEventNode(), 0, 0);
    d->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(counter.count, 1);

    // Independent left-to-right chain.
    std::vector<wgTRmatrix> upTo(6);  // upTo[k]: elements 1..k
    upTo[1] = d->Elt(1)->smat;
    for (int k = 2; k <= 5; ++k) CombineTR(upTo[k], upTo[k - 1], d->Elt(k)->smat);
    std::vector<wgTRmatrix> from(7);  // from[k]: elements k..5
    from[5] = d->Elt(5)->smat;
    for (int k = 4; k >= 1; --k) CombineTR(from[k], d->Elt(k)->smat, from[k + 1]);
    EXPECT_LT(MaxDiff(d->smat, upTo[5]), 1e-12);

    wgTRmatrix out;
    // GetTR1(out, k) gives the part to the left of element k, that is elements 1 to k - 1. For k =
    // 1 nothing lies there, so the result is an identity with the first element's 2 left modes;
    // for k = 6 it is the whole device.
    d->GetTR1(out, 1);
    EXPECT_EQ(out.nLeft(), 2);
    EXPECT_EQ(out.lr(2, 2), Cx(1.0));
    for (int k = 2; k <= 6; ++k) {
        d->GetTR1(out, k);
        ASSERT_FALSE(zrerr()) << k;
        EXPECT_LT(MaxDiff(out, upTo[k - 1]), 1e-12) << "GetTR1 " << k;
    }
    for (int k = 1; k <= 5; ++k) {
        // GetTR2(out, k) gives elements k to 5. Together with GetTR1 at the same k it covers the
        // device without gap or overlap, which the recombination below checks.
        d->GetTR2(out, k);
        ASSERT_FALSE(zrerr()) << k;
        EXPECT_LT(MaxDiff(out, from[k]), 1e-12) << "GetTR2 " << k;
        // Left part then right part is the whole device.
        wgTRmatrix left, whole;
        if (k > 1) {
            d->GetTR1(left, k);
            CombineTR(whole, left, out);
            EXPECT_LT(MaxDiff(whole, d->smat), 1e-12) << k;
        }
    }
    // Position 6 lies past the last element: the result is an identity with that element's 2 right
    // modes and no reflection.
    d->GetTR2(out, 6);
    EXPECT_EQ(out.nLeft(), 2);
    EXPECT_EQ(out.ll(1, 1), Cx(0.0));

    const struct {
        bool first;
        int k;
        const char* text;
    } bad[] = {{true, 0, "SVcomponent::GetTR1 1"}, {true, 7, "SVcomponent::GetTR1 2"},
               {false, 0, "SVcomponent::GetTR2 1"}, {false, 7, "SVcomponent::GetTR2 2"}};
    for (const auto& b : bad) {
        zrerr().reset();
        wgTRmatrix keep;
        // Interfaces run from 1 to 6, so 0 and 7 are refused. The record is filled with 4 modes
        // beforehand, a count that occurs nowhere in this device, so a changed output would be
        // noticed.
        keep.SetIdentity(4, 4);
        if (b.first)
            d->GetTR1(keep, b.k);
        else
            d->GetTR2(keep, b.k);
        EXPECT_NE(std::string(zrerr().chars()).find(b.text), std::string::npos) << b.text;
        EXPECT_EQ(keep.nLeft(), 4);
    }
}

TEST_F(DeviceTest, OneElementDeviceTakesItsRecordWithoutEvent)
{
    zrRefPtr<SVcomponent> d(Build("S"));
    std::mt19937 rng(2);
    RandomRecord(d->Elt(1)->smat, 3, 3, rng);
    PropChangeCounter counter;
    counter.ListenTo(d->getEventNode(), 0, 0);
    d->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr());
    // The difference must be exactly zero, not merely small: with one element there is nothing to
    // combine and the record is taken over as it is. Unlike the five-element chain above, this
    // raises no event.
    EXPECT_EQ(MaxDiff(d->smat, d->Elt(1)->smat), 0.0);
    EXPECT_EQ(counter.count, 0);
}

TEST_F(DeviceTest, BadChainStopsTheEvaluationWithItsMessage)
{
    zrRefPtr<SVcomponent> d(Build("JS"));
    d->GetEvaluator()->Update(nullptr);
    EXPECT_NE(std::string(zrerr().chars()).find("device must not start with a joint"), std::string::npos);
    // The chain is checked before any record is computed, so the device's own record stays
    // unallocated.
    EXPECT_FALSE(d->smat.lr.alloced());
}

TEST_F(DeviceTest, IdentityJointsJoinSectionsOfEqualModeCounts)
{
    zrRefPtr<SVcomponent> d(new SVcomponent);
    std::mt19937 rng(9);
    for (int i = 0; i < 3; ++i) {
        TestSection* s = new TestSection(1.0);
        // The mode count is set to match the 2 by 2 records, since an identity joint needs equal
        // counts on both sides.
        s->nmodes = 2;
        RandomRecord(s->smat, 2, 2, rng);
        if (i > 0) d->insertSubElt(new SVdummyJoint, d->nElts() + 1);
        d->insertSubElt(s, d->nElts() + 1);
    }
    d->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    wgTRmatrix a, b;
    // Sections sit at 1, 3 and 5. Leaving the joints out of the reference must make no difference,
    // because they pass the modes through unchanged.
    CombineTR(a, d->Elt(1)->smat, d->Elt(3)->smat);
    CombineTR(b, a, d->Elt(5)->smat);
    EXPECT_LT(MaxDiff(d->smat, b), 1e-12);
}

TEST_F(DeviceTest, CopyDuplicatesElementsAndLinks)
{
    zrRefPtr<SVcomponent> d(Build("SJS"));
    zrRefPtr<SVcomponent> c(new SVcomponent);
    c->CopyFrom(*d, nullptr, ZRNS_OWN, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(c->nElts(), 3);
    EXPECT_NE(c->Elt(1), d->Elt(1));
    EXPECT_EQ(c->Elt(1)->getParent(), c.get());
    // The copied joint must point at the copied section; a link into the original device would
    // break once that device changes or goes away.
    EXPECT_EQ(static_cast<SVjoint*>(c->Elt(2))->getLeft(), c->Elt(1));
    EXPECT_EQ(c->GetLength(), d->GetLength());
}

TEST_F(DeviceTest, LocateZCountsElementaryElements)
{
    zrRefPtr<SVcomponent> inner(Build("SJS"));  // lengths 1, 0, 3
    zrRefPtr<SVcomponent> d(Build("SJ"));        // length 1
    d->insertSubElt(inner.get(), 3);
    ASSERT_FALSE(zrerr());
    const SVeltLocation at = d->LocateZ(3.5, true);  // 1 + 1 + 1.5: inside the inner third element
    EXPECT_EQ(at.elt, inner->Elt(3));
    // The index runs through nested devices: the outer section and joint are 1 and 2, and the
    // inner elements are 3, 4 and 5. The inner device gets no number of its own.
    EXPECT_EQ(at.eltIndex, 5);
    EXPECT_DOUBLE_EQ(at.zStart, 2.0);
    EXPECT_DOUBLE_EQ(at.zLocal, 1.5);
    // The total length is 1 + 1 + 3 = 5, and a position exactly at the far end belongs to no
    // element.
    EXPECT_EQ(d->LocateZ(5.0, true).elt, nullptr);
    EXPECT_EQ(d->CountElts(), 5);
}

}  // namespace

namespace {

// A device from a pattern: S section, J joint, I input/output section.
SVcomponent* BuildWithIO(const char* pattern)
{
    SVcomponent* d = new SVcomponent;
    for (const char* p = pattern; *p; ++p) {
        SVelement* e = *p == 'S'   ? static_cast<SVelement*>(new TestSection(1.0))
                       : *p == 'I' ? static_cast<SVelement*>(new SVioSection)
                                   : static_cast<SVelement*>(new TestJoint);
        d->insertSubElt(e, d->nElts() + 1);
        // Insertion itself refuses a misplaced I/O section, so a pattern that breaks the rule is
        // reported here rather than as a puzzling result later.
        EXPECT_FALSE(zrerr()) << pattern << ": " << zrerr().chars();
    }
    return d;
}

}  // namespace

TEST_F(DeviceTest, InputOutputSectionsOnlyAtTheEnds)
{
    const struct {
        const char* device;
        char inserted;
        int at;
        bool refused;
    } cases[] = {
        // An I/O section opening the device: nothing goes before it.
        {"IS", 'J', 1, true},
        {"IS", 'J', 2, false},
        {"IS", 'I', 2, true},
        // Closing the device: nothing goes after it.
        {"SI", 'J', 3, true},
        {"SI", 'J', 2, false},
        {"SI", 'I', 3, true},
        // Alone it closes nothing yet.
        {"I", 'S', 2, false},
        {"I", 'S', 1, false},
        // A second one only at a free end.
        {"S", 'I', 1, false},
        {"S", 'I', 2, false},
        {"SJS", 'I', 2, true},
        {"ISJS", 'I', 5, false},
        {"ISJS", 'I', 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " + " + c.inserted + " at " + std::to_string(c.at));
        zrerr().reset();
        zrRefPtr<SVcomponent> d(BuildWithIO(c.device));
        const int n = d->nElts();
        // The reference held here keeps the element alive whether or not the device accepts it, so
        // the pointer comparison below stays meaningful.
        zrRefPtr<SVelement> e(c.inserted == 'I'   ? static_cast<SVelement*>(new SVioSection)
                              : c.inserted == 'S' ? static_cast<SVelement*>(new TestSection(1.0))
                                                  : static_cast<SVelement*>(new TestJoint));
        d->insertSubElt(e.get(), c.at);
        if (c.refused) {
            EXPECT_STREQ(zrerr().chars(), "Can only have an I/O Section at ends");
            EXPECT_EQ(d->nElts(), n);
        } else {
            EXPECT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_EQ(d->Elt(c.at), e.get());
        }
    }
    // Next to a section an I/O section keeps the chain valid.
    zrerr().reset();
    zrRefPtr<SVcomponent> d(BuildWithIO("ISJSI"));
    d->CheckStructure();
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

TEST_F(DeviceTest, OlderTextListsItsEntriesFirst)
{
    // The numbers between BEGINLIST and ENDLIST count the element blocks that follow, from 1: a
    // section of length 2, a joint, and a section of length 7. The list decides which blocks
    // become entries and in what order, so "3" alone gives a device of one section with length 7.
    auto text = [](const std::string& refs) {
        return "begin <SVcomponent(1.0)> \"\"\nBEGINLIST\n" + refs +
               "ENDLIST\n"
               "begin <TestSection(1.0)> \"\"\n2  // length\nend\n"
               "begin <TestJoint(1.0)> \"\"\nend\n"
               "begin <TestSection(1.0)> \"\"\n7  // length\nend\n"
               "end\n";
    };
    const struct {
        const char* name;
        std::string block;
        // A bad entry is skipped with a syntax error and the read still succeeds: of 0, 1 and 4
        // only 1 names a block, which leaves one entry and two errors. A missing list marker fails
        // the whole read.
        bool ok;
        std::vector<double> lengths;  // of the entries, joints 0
        int syntax;
    } cases[] = {
        {"in order", text("1\n2\n3\n"), true, {2, 0, 7}, 0},
        {"reordered, one left out", text("3\n"), true, {7}, 0},
        {"index out of range", text("0\n1\n4\n"), true, {2}, 2},
        {"ill formed", text("x\n1\n"), true, {2}, 1},
        // A repeated index or a node name is a reference section, of no
        // length until it is relinked.
        {"repeated", text("1\n2\n1\n"), true, {2, 0, 0}, 0},
        {"node name", text("\"dev2\"\n1\n"), true, {0, 2}, 0},
        {"no BEGINLIST", "begin <SVcomponent(1.0)> \"\"\n1\nENDLIST\nend\n", false, {}, 1},
        {"no ENDLIST", "begin <SVcomponent(1.0)> \"\"\nBEGINLIST\n1\nend\n", false, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zrerr().reset();
        // The errors of a case are taken as the difference from this count, because the counter is
        // not reset between cases.
        const int before = GetSyntaxErrCount();
        zrRefPtr<SVcomponent> d(new SVcomponent);
        TextBlock tb;
        ASSERT_TRUE(tb.LoadBlock(c.block.c_str()));
        EXPECT_EQ(d->ReadTB(tb), c.ok);
        EXPECT_EQ(GetSyntaxErrCount() - before, c.syntax);
        // This must stop the test on a mismatch, since the loop below uses the device's count to
        // index the expected lengths.
        ASSERT_EQ(d->nElts(), int(c.lengths.size()));
        for (int i = 1; i <= d->nElts(); ++i) {
            EXPECT_EQ(d->Elt(i)->GetLength(), c.lengths[size_t(i - 1)]) << i;
            EXPECT_EQ(d->Elt(i)->getParent(), d.get());
        }
    }
}
