/*
 * Exercises the engine cache through wgCalcEngineHandle objects attached to a test guide's list,
 * with fake solvers whose factories count, throw or return null. The tests compare engine and
 * cache addresses, reference counts and the construction counter to tell whether a request built,
 * reused or refused an engine. A refusal shows twice: as a null engine of class wgCalcEngine and
 * as a text in the thread's zrerr record, which has to be reset before the next text is compared.
 * The solvers go into the process-wide registry, so they outlast this suite.
 */
#include "tessolan/engines/wgenginecache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "testguide.h"
#include "zrcore/base/zrerror.h"

namespace {

// Counts FakeEngine constructions over the whole process. It is atomic because the thread test may
// build from several threads; tests use the difference to an earlier reading, since tests that ran
// before have raised it.
std::atomic<int> made{0};

// Adds nothing but the count, so getClassName() still gives wgRCalcEngine; that tells a built
// engine from the null engine.
class FakeEngine : public wgRCalcEngine {
public:
    explicit FakeEngine(WGuide* g) : wgRCalcEngine(g) { ++made; }
};

wgCalcEngine* MakeFake(WGuide* g) { return new FakeEngine(g); }
wgCalcEngine* MakeThrowing(WGuide*) { throw std::bad_alloc(); }
wgCalcEngine* MakeNothing(WGuide*) { return nullptr; }

// Test solvers under family bits no program solver uses.
constexpr int kSliceSolver = 0x100;  // slice and shape guides
constexpr int kFibreSolver = 0x200;  // fibres only
// Refusal texts print ids in decimal: these two appear as 384 and 640. The slice solver appears as
// 320, its 0x100 with the registered option 0x40, under the name TSLICEVEC.
constexpr int kThrowing = 0x180;
constexpr int kNothing = 0x280;

// The refusal in the thread's record is `want`, where a list of the test
// solvers that serve the guide (it ends the text) may follow the program's
// own solvers that serve slice guides too, when another suite of this
// program has registered them.
void ExpectRefusal(const std::string& want)
{
    const std::string said = zrerr().chars();
    const size_t list = want.find("320 (TSLICEVEC)");
    if (list == std::string::npos) {
        EXPECT_EQ(said, want);
        return;
    }
    const std::string head = want.substr(0, list), tail = want.substr(list);
    EXPECT_EQ(said.compare(0, head.size(), head), 0) << said;
    // Whatever lies between head and tail is accepted. The size test comes first: it keeps the two
    // from overlapping in a short text and said.size() - tail.size() from wrapping round, which
    // would make compare throw.
    EXPECT_TRUE(said.size() >= head.size() + tail.size() &&
                said.compare(said.size() - tail.size(), tail.size(), tail) == 0)
        << said;
}

class EngineCache : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wgRegisterStandardEngines(nullptr);
        wgInstallEVlistFactory();
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        // Kind lists end with 0. Guides of kind 1 and 4 are served by the slice solvers, kind 2 by
        // the fibre solver.
        const int slice[] = {1, 4, 0}, fibre[] = {2, 0};
        reg.Register(&wgRCalcEngine::cinfo_wgRCalcEngine, MakeFake, wgNullSolverOps(), true, kSliceSolver, 0x40,
                     "TSLICE", "Test Slice Solver", slice, nullptr, true, false, false);
        reg.Register(nullptr, MakeFake, wgNullSolverOps(), true, kFibreSolver, 0, "TFIBRE", "Test Fibre Solver", fibre,
                     nullptr, true, false, false);
        // Registered as available, so that a request gets as far as the factory and fails there.
        reg.Register(nullptr, MakeThrowing, wgNullSolverOps(), true, kThrowing, 0, "TTHROW", "Test Throwing", slice,
                     nullptr, false, false, false);
        reg.Register(nullptr, MakeNothing, wgNullSolverOps(), true, kNothing, 0, "TNONE", "Test Nothing", slice,
                     nullptr, false, false, false);
    }
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(EngineCache, OneEnginePerKeyNeverNull)
{
    TestGuide g(1);
    ASSERT_NE(g.List(), nullptr);
    wgCalcEngineHandle a(g.List()), b(g.List());
    ASSERT_NE(a.cache, nullptr);
    EXPECT_EQ(a.cache, b.cache);
    EXPECT_EQ(a.cache->refCount, 3);  // a, b and the list's own handle

    const int before = made;
    wgCalcEngine* e1 = a.GetEngine(kSliceSolver);
    EXPECT_EQ(int(zrerr()), 0);
    EXPECT_EQ(b.GetEngine(kSliceSolver), e1);
    EXPECT_EQ(a.GetEngine(kSliceSolver | 0x40), e1);  // options do not enter the key
    // 0x10 is not the option registered for this solver, yet it stays out of the key as well.
    EXPECT_EQ(a.GetEngine(kSliceSolver | 0x10), e1);
    EXPECT_EQ(made - before, 1);
    EXPECT_STREQ(e1->getClassName(), "wgRCalcEngine");
    ASSERT_TRUE(e1->guideCopy);
    EXPECT_NE(e1->guideCopy.get(), &g);  // a private copy
    EXPECT_EQ(e1->OwnerGuide(), &g);

    struct Case {
        const char* name;
        int id;
        const char* message;
    };
    // Each refusal of the guide names the solvers that serve it.
    const std::string serving = "320 (TSLICEVEC), 384 (TTHROW), 640 (TNONE)";
    const std::string notAvailable = "set svp.solvid to a solver of this guide: " + serving + "\n";
    const std::string gfs = "GFS Fiber Solver solver not available\n" + notAvailable;
    // An unregistered id is refused under the display name of the registry's null entry; the rest
    // of the text is that of a solver which is registered but unavailable.
    const std::string none = "Null Engine solver not available\n" + notAvailable;
    const std::string kind = "solver incompatible with waveguide type\nthe Test Fibre Solver does not solve this "
                             "guide: set svp.solvid to a solver that does: " +
                             serving + "\n";
    // The messages point into the strings above, which therefore have to outlive this array.
    const Case refused[] = {
        {"registered but not available", 4, gfs.c_str()},
        {"unregistered", 0x300, none.c_str()},
        {"wrong waveguide kind", kFibreSolver, kind.c_str()},
        {"factory throws", kThrowing, "out of memory\n"},
        {"factory gives nothing", kNothing, "out of memory\n"},
    };
    wgCalcEngine* null = nullptr;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        wgCalcEngine* e = a.GetEngine(c.id);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->getClassName(), "wgCalcEngine");
        ExpectRefusal(c.message);
        zrerr().reset();
        if (!null) null = e;
        EXPECT_EQ(e, null);  // one null engine per cache
    }
    // The slice engine and the shared null engine; the five refusals added nothing more.
    EXPECT_EQ(a.cache->EngineCount(), 2);
}

TEST_F(EngineCache, LifetimeFollowsTheForeignHandles)
{
    TestGuide g(1);
    wgEVlistImpl* list = g.List();
    {
        wgCalcEngineHandle h(list);
        h.GetEngine(kSliceSolver);
        EXPECT_NE(list->engineHandle.cache, nullptr);
    }
    // A lone list holds no engines between updates.
    EXPECT_EQ(list->engineHandle.cache, nullptr);

    // A structure change gives a fresh cache; engines of the old one stay
    // valid while its handles live.
    wgCalcEngineHandle old(list);
    wgCalcEngine* oldEngine = old.GetEngine(kSliceSolver);
    g.structure = 3.0;
    // The changed structure is noticed when a new handle attaches: the list's own handle moves to
    // the fresh cache, while `old` keeps the one it has.
    wgCalcEngineHandle fresh(list);
    EXPECT_NE(fresh.cache, old.cache);
    EXPECT_EQ(list->engineHandle.cache, fresh.cache);
    wgCalcEngine* newEngine = fresh.GetEngine(kSliceSolver);
    // Comparing addresses proves something here because `old` keeps the first engine alive; a
    // freed address could have been handed out again.
    EXPECT_NE(newEngine, oldEngine);
    EXPECT_EQ(old.GetEngine(kSliceSolver), oldEngine);
    // The list has let go of the old cache, so `old` is its last holder.
    EXPECT_EQ(old.cache->refCount, 1);
    // Assignment shares the cache (but not the database pointer).
    wgCalcEngineHandle copy;
    copy = fresh;
    EXPECT_EQ(copy.cache, fresh.cache);
    EXPECT_EQ(copy.GetEngine(kSliceSolver), newEngine);
    // Caller-owned engines are never cached.
    std::unique_ptr<wgCalcEngine> own = fresh.NewEngine(kSliceSolver);
    EXPECT_NE(own.get(), newEngine);
    EXPECT_EQ(int(zrerr()), 0);
    std::unique_ptr<wgCalcEngine> refused = fresh.NewEngine(4);
    // A refused NewEngine gives the caller a null engine to own, not an empty pointer, so the
    // result can be used without a null check.
    ASSERT_TRUE(refused);
    EXPECT_STREQ(refused->getClassName(), "wgCalcEngine");
    ExpectRefusal("GFS Fiber Solver solver not available\nset svp.solvid to a solver of this guide: 320 (TSLICEVEC), "
                  "384 (TTHROW), 640 (TNONE)\n");
    zrerr().reset();
}

TEST_F(EngineCache, DeletedListLeavesAWaveguidelessCache)
{
    // On the heap, so that the guide can be destroyed while the handle still holds the cache.
    auto* g = new TestGuide(1);
    wgCalcEngineHandle h(g->List());
    wgCalcEngine* e = h.GetEngine(kSliceSolver);
    ASSERT_NE(e, nullptr);
    delete g;  // the list goes with its waveguide
    ASSERT_NE(h.cache, nullptr);
    EXPECT_EQ(h.cache->owner, nullptr);
    EXPECT_EQ(h.cache->guide, nullptr);
    // Even the key whose engine was built before is refused now, and without a guide the text has
    // no second line naming solvers that would serve.
    EXPECT_EQ(h.GetEngine(kSliceSolver)->getClassInfo(), &wgCalcEngine::cinfo_wgCalcEngine);
    EXPECT_STREQ(zrerr().chars(), "solver incompatible with waveguide type\n");
    zrerr().reset();
    h.Release();
    EXPECT_EQ(h.cache, nullptr);
}

TEST_F(EngineCache, HandleWithoutCacheReportsAndOwnsItsNullEngine)
{
    wgCalcEngineHandle h;
    wgCalcEngine* e = h.GetEngine(kSliceSolver);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    zrerr().reset();
    // Another id gives the same object: the handle keeps one null engine of its own when it has no
    // cache.
    EXPECT_EQ(h.GetEngine(7), e);
    zrerr().reset();
    h.Attach(nullptr);
    EXPECT_EQ(h.cache, nullptr);
}

TEST_F(EngineCache, EngineFollowsItsWaveguide)
{
    // Kind 4 is the second kind in the slice solver's list.
    TestGuide g(4);
    wgCalcEngineHandle h(g.List());
    wgCalcEngine* e = h.GetEngine(kSliceSolver);
    ASSERT_EQ(int(zrerr()), 0);
    wgSolverParms p;
    p.solvid = kSliceSolver;
    p.lambda = 1.31;
    e->SetCalcParms(p, nullptr);
    e->UpdateEngine();
    auto* copy = static_cast<TestGuide*>(e->guideCopy.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(copy->preparedLambda, 1.31);
    EXPECT_EQ(copy->prepared, 1);
    e->UpdateEngine();  // unchanged inputs: nothing to do
    EXPECT_EQ(static_cast<TestGuide*>(e->guideCopy.get())->prepared, 1);
    g.structure = 5.0;  // the structure enters the engine's inputs
    e->UpdateEngine();
    // Fetched again because the update replaced guideCopy; the earlier raw pointer may no longer
    // be valid.
    copy = static_cast<TestGuide*>(e->guideCopy.get());
    EXPECT_DOUBLE_EQ(copy->structure, 5.0);
    EXPECT_EQ(copy->prepared, 1);  // a fresh copy, prepared once
    g.temp = 25.0;
    // Read after the temperature changed but before the update, so the difference below comes from
    // UpdateEngine and not from the assignment.
    const CheckSum before = e->GetCheckSum();
    e->UpdateEngine();
    EXPECT_NE(e->GetCheckSum(), before);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
}

TEST_F(EngineCache, ThreadsAskingForOneKeyShareOneEngine)
{
    TestGuide g(1);
    wgCalcEngineHandle root(g.List());
    const int before = made;
    std::vector<wgCalcEngine*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            wgCalcEngineHandle h;
            h = root;
            // Each thread writes its own element of a vector sized beforehand, so no lock is
            // needed. Odd threads add an option bit, which must not lead to a second engine.
            got[size_t(t)] = h.GetEngine(kSliceSolver | (t % 2 ? 0x40 : 0));
            // The error record belongs to the thread, so the main thread could not see a failure
            // here; a null entry carries it over.
            if (zrerr() != 0) got[size_t(t)] = nullptr;
        });
    for (std::thread& th : threads) th.join();
    for (wgCalcEngine* e : got) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e, got[0]);
    }
    EXPECT_EQ(made - before, 1);
    // What remains is `root` and the list's own handle.
    EXPECT_EQ(root.cache->refCount, 2);  // the threads' handles are gone
}

}  // namespace
