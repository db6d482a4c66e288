// The list's synthetic-propagation-constant updater: each active mode of a
// real solver asks its engine for the attenuation once per solution and
// resolution, inactive modes are left alone, and a complex solver's modes
// (whose β carries the loss) never reach an engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakemodesengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodedata.h"
#include "testguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"

namespace {

constexpr int kRealSolver = 0x382, kComplexSolver = 0x38a;  // fake engines of the list's cache
FakeModesEngine* made = nullptr;
int enginesMade = 0;

wgCalcEngine* MakeEngine(WGuide* g)
{
    ++enginesMade;
    made = new FakeModesEngine(g, [](double) {
        return std::vector<FakeMode>{{1.50, 1, 0}, {1.49, 0, 1}, {1.48, 1, 1}};
    });
    return made;
}

// An absorbing guide (and so are the engines' copies of it): no lossless
// shortcut, the engine is asked.
class LossyGuide : public TestGuide {
public:
    static ZRObject* Create() { return new LossyGuide; }
    static inline zrClassInfo cinfo{"LossyGuide", &TestGuide::cinfo_TestGuide, nullptr, Create};
    LossyGuide() : TestGuide(1) {}
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool IsLossless() override { return false; }
};

class SynthBetas : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wgRegisterStandardEngines(nullptr);
        wgInstallEVlistFactory();
        const int kinds[] = {1, 0};
        for (int id : {kRealSolver, kComplexSolver})
            wgCalcEngineRegistry::Instance().Register(&wgRCalcEngine::cinfo_wgRCalcEngine, MakeEngine,
                                                      wgNullSolverOps(), true, id, 0, "TFAKES", "Test Synth Solver",
                                                      kinds, nullptr, true, false, false);
    }
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        guide.reset(new LossyGuide);
        list = guide->List();
        list->svp.lambda = 1.55;
        list->mlp.nx = 16;
        list->mlp.ny = 16;
        list->mlp.autorun = false;  // the modes are given, not searched
    }
    void TearDown() override
    {
        keep.Release();
        guide.reset();
        zrerr().reset();
    }
    // Three modes of solver id, active, inactive, active: found by the
    // engine for a real solver, given for a complex one (its β is final).
    void Fill(int id)
    {
        list->svp.solvid = id;
        keep.Attach(list);  // the list's engines live as long as a handle holds them
        wgCalcEngine* e = keep.GetEngine(id);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        e->SetCalcParms(list->GetSolverParms(), nullptr);
        e->UpdateEngine();
        for (double n : {1.50, 1.49, 1.48}) {
            wgEval m;
            m.SetEval(n * n, list->GetSolverParms());
            if (id == kRealSolver)
                m = e->FindRoot(m, wgRootIterLimit, 0);
            else
                m.StampGuide(*guide, nullptr);
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            ASSERT_GT(list->AddEval(m, true, true), 0);
        }
        list->Mode(2).state = wgActiveEVtype::INACTIVE;
    }
    int Calls()
    {
        FakeModesEngine* e = static_cast<FakeModesEngine*>(keep.GetEngine(list->svp.solvid));
        return zrerr() == 0 && e ? e->modeDataCalls : -1;
    }

    std::unique_ptr<LossyGuide> guide;
    wgEVlistImpl* list = nullptr;
    wgCalcEngineHandle keep;
};

}  // namespace

TEST_F(SynthBetas, ActiveRealModesAskTheirEngineOncePerSolutionAndResolution)
{
    Fill(kRealSolver);
    ASSERT_FALSE(HasFatalFailure());
    list->overlapData.alloc(2, 2);
    struct Step {
        const char* name;
        int nx;
        int calls;  // new engine calls
    } steps[] = {
        {"first update: each active mode", 16, 2},
        {"unchanged: nothing", 16, 0},
        {"new resolution: out of date again", 20, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        list->mlp.nx = s.nx;
        const int before = Calls();
        list->synthBetas.Update(nullptr);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(Calls() - before, s.calls);
        EXPECT_EQ(list->overlapData.get_rows(), 0) << "cached overlaps dropped";
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(list->Mode(i).eval.synthBeta.handle, nullptr) << "the list's handle is not kept";
            EXPECT_EQ(list->Mode(i).eval.synthBeta.engine, nullptr);
        }
    }
}

TEST_F(SynthBetas, ComplexSolversModesCallNoEngine)
{
    const int made0 = enginesMade;
    Fill(kComplexSolver);
    ASSERT_FALSE(HasFatalFailure());
    list->synthBetas.Update(nullptr);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(enginesMade, made0 + 1) << "none but the one the test holds";
    EXPECT_EQ(Calls(), 0);
}

// Outside the list updater an object without an engine reports it.
TEST_F(SynthBetas, EvaluationWithoutAnEngineIsAnInternalError)
{
    Fill(kRealSolver);
    ASSERT_FALSE(HasFatalFailure());
    wgEval alone(list->Mode(1).eval);
    alone.synthBeta.Update(nullptr);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("wgEVsynthBeta::OnEvaluate 2"), std::string::npos) << zrerr().chars();
    zrerr().reset();
}
