// Device evaluation on the worker pool: the cascade of computed sections
// is the accumulated phase of each mode whatever the number of workers,
// and a failing section stops the update before the joints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>

#include "proptestelements.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

using Cx = std::complex<double>;
using proptest::TestSection;

class DeviceEvaluation : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        zrerr().reset();
    }
    // Eight sections of three modes, identity joints between them.
    static SVcomponent* Build(double& total)
    {
        SVcomponent* d = new SVcomponent;
        total = 0;
        for (int i = 0; i < 8; ++i) {
            TestSection* s = new TestSection(1.5 + 0.37 * i);
            s->nmodes = 3;
            total += s->GetLength();
            if (i > 0) d->insertSubElt(new SVdummyJoint, d->nElts() + 1);
            d->insertSubElt(s, d->nElts() + 1);
        }
        return d;
    }
};

TEST_F(DeviceEvaluation, SameRecordForAnyPoolAndItIsTheAccumulatedPhase)
{
    wgTRmatrix reference;
    for (int threads : {1, 2, 8}) {
        zrTask::StopWorkerThreads();
        if (threads > 1) {
            ASSERT_TRUE(zrTask::StartWorkerThreads(threads));
        }
        double total = 0;
        zrRefPtr<SVcomponent> d(Build(total));
        d->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(d->smat.nLeft(), 3);
        for (int i = 1; i <= 3; ++i) {
            // exp(i beta L_total) of an independent evaluation.
            const Cx b = TestSection::Beta(i);
            const Cx expect = std::exp(-b.imag() * total) * Cx(std::cos(b.real() * total), std::sin(b.real() * total));
            EXPECT_NEAR(std::abs(d->smat.lr(i, i) - expect), 0, 1e-12) << i;
            EXPECT_NEAR(std::abs(d->smat.ll(i, i)), 0, 1e-15);
        }
        if (threads == 1) {
            reference = d->smat;
            continue;
        }
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                EXPECT_EQ(std::memcmp(&d->smat.lr(i, j), &reference.lr(i, j), sizeof(Cx)), 0) << threads;
                EXPECT_EQ(std::memcmp(&d->smat.rl(i, j), &reference.rl(i, j), sizeof(Cx)), 0) << threads;
            }
    }
}

TEST_F(DeviceEvaluation, LengthChangeReevaluatesOnlyThatSection)
{
    double total = 0;
    zrRefPtr<SVcomponent> d(Build(total));
    d->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr());
    auto* s1 = static_cast<TestSection*>(d->Elt(1));
    auto* s3 = static_cast<TestSection*>(d->Elt(3));
    const int e1 = s1->evaluator.evaluations, e3 = s3->evaluator.evaluations;
    s3->length = 10.0;
    d->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr());
    EXPECT_EQ(s1->evaluator.evaluations, e1);
    EXPECT_EQ(s3->evaluator.evaluations, e3 + 1);
    const double now = total - (1.5 + 0.37) + 10.0;
    const Cx b = TestSection::Beta(1);
    EXPECT_NEAR(std::arg(d->smat.lr(1, 1) / Cx(std::cos(b.real() * now), std::sin(b.real() * now))), 0, 1e-9);
}

TEST_F(DeviceEvaluation, FailingSectionStopsBeforeTheJointsOnAnyWorker)
{
    for (int threads : {1, 8}) {
        zrTask::StopWorkerThreads();
        if (threads > 1) {
            ASSERT_TRUE(zrTask::StartWorkerThreads(threads));
        }
        zrerr().reset();
        double total = 0;
        zrRefPtr<SVcomponent> d(Build(total));
        d->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr());
        const wgTRmatrix before = d->smat;
        // The last section (run by a worker when there are several) loses
        // its modes; its joint must not be evaluated.
        auto* last = static_cast<TestSection*>(d->Elt(15));
        last->nmodes = 0;
        last->failWithoutModes = true;
        auto* joint = static_cast<SVdummyJoint*>(d->Elt(14));
        const CheckSum jointInputs = joint->evaluator.GetCheckSum();
        d->GetEvaluator()->Update(nullptr);
        EXPECT_NE(std::string(zrerr().chars()).find("wgEVlist: no active modes found"), std::string::npos)
            << threads;
        // The joint's inputs changed (its right neighbour has no modes now),
        // yet it was not brought up to date.
        EXPECT_TRUE(joint->evaluator.GetCheckSum() == jointInputs) << threads;
        EXPECT_EQ(joint->smat.nLeft(), 3);
        EXPECT_EQ(d->smat.nLeft(), 3);
        EXPECT_EQ(d->smat.lr(2, 2), before.lr(2, 2));
    }
}


// With bit 0x80 of the debug setting, a device of one element dumps its
// record's lr to the debug log; a longer device and a cleared bit do not.
TEST(DeviceDebugLog, OneElementDeviceDumpsItsRecord)
{
    zrerr().reset();
    char dir[] = "/tmp/svdevlogXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    const int savedDebug = wgDebugLevel;
    const auto logText = [] {
        const std::string text = ribtest::ReadFile("logfile.txt");
        std::remove("logfile.txt");
        return text;
    };
    const struct {
        int sections;
        int debug;
        bool logged;
    } rows[] = {{1, 0x80, true}, {1, 0x7f, false}, {2, 0x80, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sections * 1000 + r.debug);
        zrRefPtr<SVcomponent> d(new SVcomponent);
        for (int i = 0; i < r.sections; ++i) {
            TestSection* s = new TestSection(2.0);
            s->nmodes = 2;
            if (i > 0) d->insertSubElt(new SVdummyJoint, d->nElts() + 1);
            d->insertSubElt(s, d->nElts() + 1);
        }
        wgDebugLevel = r.debug;
        d->GetEvaluator()->Update(nullptr);
        wgDebugLevel = savedDebug;
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        const std::string text = logText();
        if (r.logged) {
            // Two rows of two entries, the name first.
            EXPECT_EQ(text.rfind("matrix tr.Tl = [", 0), 0u) << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 1) << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '{'), 4) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        zrerr().reset();
    }
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
}

}  // namespace
