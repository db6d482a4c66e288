// Mode-list sharing inside a device, as scripts build it: a reference
// section whose referred section shares another's modes, bends on one
// waveguide, a bend and a straight section together.  Sharing only saves
// solves: every case is checked against the same device with sharing off,
// on one thread and on a pool of workers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <string>

#include "devicejoint_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

using ShareCx = std::complex<double>;

std::atomic<int> shareSolves{0};
void ShareCountSolve(ZRMessage& m, Updatable*)
{
    if (m.kind == ZRMSG_EVALUATED) ++shareSolves;
}

class ModeSharing : public proptest::DeviceJointsFixture {
protected:
    void SetUp() override
    {
        proptest::DeviceJointsFixture::SetUp();
        shareSolves = 0;
        // A Si slab guide (core 0.50 um in SiO2, metal walls 4 um apart).
        Guide("si", {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, 3, 60);
    }
    void TearDown() override
    {
        wgObjClipboard().Clear();
        proptest::DeviceJointsFixture::TearDown();
    }
    void CountSolvesOf(wgEVlistImpl* l)
    {
        ASSERT_TRUE(l);
        l->generator.sendMessage("", ZRMSG_PROGRESS, reinterpret_cast<void*>(&ShareCountSolve), nullptr);
    }
    void Joint(int pos)
    {
        DevOk(".newsjoint(" + std::to_string(pos) + ")");
        DevOk(".eltlist[" + std::to_string(pos) + "].method = 0");
    }
    void Bend(int pos, double length, double vAngle)
    {
        DevOk(".newbend(" + std::to_string(pos) + ",\"si\",1)");
        DevOk(".eltlist[" + std::to_string(pos) + "].length = " + Fmt(length));
        DevOk(".eltlist[" + std::to_string(pos) + "].v_angle = " + Fmt(vAngle));
    }
    // A worker pool of the given size afresh (1: none).
    static void UseThreads(int threads)
    {
        zrTask::StopWorkerThreads();
        if (threads > 1) {
            ASSERT_TRUE(zrTask::StartWorkerThreads(threads));
        }
    }
    // The device's record with sharing off, every element solving its own
    // modes, then sharing on again; the caller's pool is kept.
    wgTRmatrix Unshared()
    {
        node->modeSharing = 0;
        Update();
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        wgTRmatrix s = dev->smat;
        node->modeSharing = 1;
        return s;
    }
    // Lists solved apart differ in the last digits the solver keeps (its
    // start follows the previous solve), and so do the joints between
    // them: the records agree to the solver's tolerance, not bit for bit.
    static void ExpectSame(const wgTRmatrix& a, const wgTRmatrix& b, double tol = 2e-3)
    {
        ASSERT_GT(a.nLeft(), 0);
        ASSERT_EQ(a.nLeft(), b.nLeft());
        const int n = a.nLeft();
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                EXPECT_NEAR(std::abs(a.lr(i, j) - b.lr(i, j)), 0, tol) << i << "," << j;
                EXPECT_NEAR(std::abs(a.rl(i, j) - b.rl(i, j)), 0, tol) << i << "," << j;
                EXPECT_NEAR(std::abs(a.ll(i, j) - b.ll(i, j)), 0, tol) << i << "," << j;
                EXPECT_NEAR(std::abs(a.rr(i, j) - b.rr(i, j)), 0, tol) << i << "," << j;
            }
    }
};

// ref -> S5 | joint | S3 | joint | S5: the last section shares the middle
// one's modes, and the reference in front reaches it.  The reference must
// wait for the sharers' turn: updated beside the sources it would make its
// sharer read the source's modes before (or while) they are solved.
TEST_F(ModeSharing, ReferenceToASharerWaitsForTheSource)
{
    Build({{"si", 3.0}, {"si", 5.0}});
    DevOk(".copysubelt(3)");
    DevOk(".insertsubeltasref(1)");
    Joint(2);
    ASSERT_EQ(dev->nElts(), 5);
    ASSERT_TRUE(dev->Elt(1)->IsKindOf(SVRefSection::getStaticClassInfo()));
    ASSERT_EQ(static_cast<SVRefSection*>(dev->Elt(1))->Ref(), dev->Elt(5));
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ASSERT_NO_FATAL_FAILURE(UseThreads(threads));
        const wgTRmatrix alone = Unshared();
        // Every round moves the wavelength, so the source solves again in
        // the same update that its sharer and the reference read it.
        for (int round = 0; round < 2; ++round) {
            double lambda = round == 0 ? 1.54 : 1.55;
            dev->sendMessage("", SVMSG_LAMBDA, &lambda, nullptr);
            Update();
            ASSERT_FALSE(zrerr()) << round << ": " << zrerr().chars();
            EXPECT_EQ(Section(5)->GetEVlistSource(), Section(3));
            EXPECT_EQ(Section(5)->getLhsEVlist(), Section(3)->getLhsEVlist());
        }
        // The reference carries its section's propagation: |lr| 1 on the
        // diagonal, its phase that of 5 um of the source's fundamental.
        // Joints between one list are identities: the device is 13 um of
        // propagation of each mode, without reflection or coupling.
        wgEVlistImpl* l = Section(3)->getLhsEVlist();
        const int n = dev->smat.nLeft();
        ASSERT_EQ(n, l->nActiveEVs());
        for (int i = 1; i <= n; ++i) {
            const ShareCx beta = l->getActiveEV(i)->GetBetaWithLoss();
            EXPECT_NEAR(std::abs(dev->Elt(1)->smat.lr(i, i) - std::exp(ShareCx(0, 1) * beta * 5.0)), 0, 1e-9) << i;
            EXPECT_NEAR(std::abs(dev->smat.lr(i, i) - std::exp(ShareCx(0, 1) * beta * 13.0)), 0, 1e-9) << i;
            for (int j = 1; j <= n; ++j) {
                EXPECT_LT(std::abs(dev->smat.ll(i, j)), 1e-9) << i << "," << j;
                if (j != i) {
                    EXPECT_LT(std::abs(dev->smat.lr(i, j)), 1e-9) << i << "," << j;
                }
            }
        }
        ExpectSame(dev->smat, alone);
    }
}

// Bends on one waveguide solve its modes once, and a straight section on
// the same guide with the same settings joins them; the record is that of
// the device without sharing.
TEST_F(ModeSharing, BendsOnOneGuideSolveOnce)
{
    Bend(1, 3.0, 4.0);
    Joint(2);
    DevOk(".newwgsect(3,\"si\",1)");
    DevOk(".eltlist[3].length = 2");
    Joint(4);
    Bend(5, 5.0, 4.0);
    SVbend* first = static_cast<SVbend*>(dev->Elt(1));
    SVbend* last = static_cast<SVbend*>(dev->Elt(5));
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ASSERT_NO_FATAL_FAILURE(UseThreads(threads));
        const wgTRmatrix alone = Unshared();
        EXPECT_EQ(last->GetEVlistSource(), nullptr);
        shareSolves = 0;
        CountSolvesOf(first->OwnEVlist());
        CountSolvesOf(last->OwnEVlist());
        CountSolvesOf(Section(3)->OwnEVlist());
        double lambda = 1.54;
        dev->sendMessage("", SVMSG_LAMBDA, &lambda, nullptr);
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(shareSolves.load(), 1);
        EXPECT_EQ(first->GetEVlistSource(), nullptr);
        EXPECT_EQ(last->GetEVlistSource(), first);
        EXPECT_EQ(Section(3)->GetEVlistSource(), first);
        EXPECT_TRUE(HasEVlistSource(last));
        EXPECT_FALSE(HasEVlistSource(first));
        EXPECT_EQ(last->getLhsEVlist(), first->getLhsEVlist());
        lambda = 1.55;
        dev->sendMessage("", SVMSG_LAMBDA, &lambda, nullptr);
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ExpectSame(dev->smat, alone);
    }
}

}  // namespace
