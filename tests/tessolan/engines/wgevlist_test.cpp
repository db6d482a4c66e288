/*
 * Exercises a waveguide's mode list through a slab engine whose TE eigenvalues are also known
 * analytically, so that both the modes found and the work spent on them can be checked. The
 * fixture builds a guide, takes the list it owns, and holds an engine handle so that the engine's
 * counters of searches and root findings survive from one update to the next. A typical test
 * changes the settings, runs an update and compares the list with the analytic values or with an
 * earlier state. Later tests send the list through its binary record, text export, published
 * commands, copying and the state pack. Errors collect in the shared zrerr object, so a test that
 * provokes one on purpose reads it and resets it before going on.
 */
#include "tessolan/engines/wgevlist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "slabteengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "testguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

// Family bits no program solver uses and no other test of this program
// registers (the registry is one for the whole program).
constexpr int kSlabSolver = 0x301;
const Slab kSlab{3.5, 1.45, 1.0};  // five TE modes at 1.55 um
SlabTEEngine* lastEngine = nullptr;

// Factory given to the engine registry. Each call builds a separate engine, so a guide with its
// own engine also has its own counters, starting at zero.
wgCalcEngine* MakeSlab(WGuide* g)
{
    lastEngine = new SlabTEEngine(kSlab, g);
    return lastEngine;
}

// The guide owns the list, and the list pointer is only borrowed from it. The engine pointer is
// borrowed in the same way through the handle, so both are dead once TearDown has run.
class ModeList : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not once per test, because the registry it
    // fills is shared by the whole program.
    static void SetUpTestSuite()
    {
        wgRegisterStandardEngines(nullptr);
        wgInstallEVlistFactory();
        const int kinds[] = {1, 4, 0};
        wgCalcEngineRegistry::Instance().Register(&wgRCalcEngine::cinfo_wgRCalcEngine, MakeSlab, wgNullSolverOps(),
                                                  true, kSlabSolver, 0, "TSLAB", "Test Slab Solver", kinds, nullptr,
                                                  true, false, false);
    }
    void SetUp() override
    {
        // Floating-point flags raised by earlier tests (a deliberate 1/0)
        // would be reported by the first update as this test's fault.
        zrFPReset();
        // The error state is global too. Without the reset, a message left by an earlier test
        // would fail the zero check at the end of this method.
        zrerr().reset();
        wgEvalType = 1;
        guide.reset(new TestGuide(1));
        list = guide->List();
        list->svp.solvid = kSlabSolver;
        // The same wavelength is passed to AnalyticTE throughout, which is what makes the list's
        // results comparable with the analytic ones.
        list->svp.lambda = 1.55;
        // Keep one foreign handle, so that the engine (and its counters)
        // lives across updates.
        keep.Attach(list);
        // The cast holds because the factory registered under this solver id builds nothing but
        // SlabTEEngine.
        engine = static_cast<SlabTEEngine*>(keep.GetEngine(kSlabSolver));
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    }
    void TearDown() override
    {
        // The handle is attached to a list that dies with the guide, so it has to let go first.
        keep.Release();
        guide.reset();
        zrerr().reset();
    }
    // Runs one update and returns what it printed. Errors are not checked here; the caller looks
    // at zrerr. GoogleTest allows one stdout capture at a time, so this must not be called while
    // another is open.
    std::string Update()
    {
        testing::internal::CaptureStdout();
        list->UpdateModes();
        return testing::internal::GetCapturedStdout();
    }
    // A mode found by the engine, for direct insertion.
    wgEval AnyMode()
    {
        // The engine is called directly here and not through an update, so it must be given the
        // solver settings before it can look for a root.
        engine->SetCalcParms(list->GetSolverParms(), nullptr);
        const double k0 = 2 * M_PI / 1.55;
        const double x = AnalyticTE(kSlab, 1.55)[0];
        wgEval start;
        // AnalyticTE gives squared effective indices, while a raw eigenvalue carries the factor k0
        // squared. At 1.55 that is (2π/1.55)² ≈ 4.054² ≈ 16.43, so a squared index of 10 becomes a
        // raw value of about 164.3.
        start.SetRawEval(x * k0 * k0, list->GetSolverParms());
        return engine->FindRoot(start, wgRootIterLimit, 0);
    }
    std::vector<double> ActiveNeff2()
    {
        // The list counts from 1 and the vector from 0: active mode n lands at index n - 1, the
        // place of the same mode in the AnalyticTE result.
        std::vector<double> v;
        for (int n = 1; n <= list->nActiveEVs(); ++n) v.push_back(list->getActiveEV(n)->reval());
        return v;
    }

public:
    std::unique_ptr<TestGuide> guide;
    wgEVlistImpl* list = nullptr;
    wgCalcEngineHandle keep;
    SlabTEEngine* engine = nullptr;
};

TEST_F(ModeList, UpdatesReuseWhatTheSettingsStillAllow)
{
    const std::vector<double> all = AnalyticTE(kSlab, 1.55);
    ASSERT_EQ(all.size(), 5u);
    // One change of settings and the cost and result expected of the next update. The steps share
    // one list, so each relies on the modes left by the one before and they cannot be reordered
    // freely.
    struct Step {
        const char* name;
        std::function<void(ModeList&)> change;
        int searches;      // FindModes calls this update adds
        size_t active;     // active modes afterwards
        const char* said;  // printed, or null
    };
    // The number of modes asked for goes 3, 3, 3, 5, 8, 2, 4. Clearing the generator checksum in
    // the third step makes the update evaluate again, yet the known range still covers three modes
    // and no search is needed. Asking for 8 costs one search that finds nothing new, since five
    // modes exist.
    const std::vector<Step> steps = {
        {"first update searches", [](ModeList& t) { t.list->mlp.maxnmodes = 3; }, 1, 3, nullptr},
        {"unchanged settings: nothing evaluated", [](ModeList&) {}, 0, 3, nullptr},
        {"forced evaluation, covered range: no search", [](ModeList& t) { t.list->generator.SetCheckSum(CheckSum()); },
         0, 3, nullptr},
        {"more modes: only below the range", [](ModeList& t) { t.list->mlp.maxnmodes = 5; }, 1, 5, nullptr},
        {"more than exist", [](ModeList& t) { t.list->mlp.maxnmodes = 8; }, 1, 5,
         "could only find 5 instead of 8 modes\n"},
        {"fewer modes: trimmed, no search", [](ModeList& t) { t.list->mlp.maxnmodes = 2; }, 0, 2, nullptr},
        {"structure changed: from scratch",
         [](ModeList& t) {
             t.guide->structure = 9;
             t.list->mlp.maxnmodes = 4;
         },
         1, 4, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(*this);
        // After a structure change the engine of the fresh cache counts.
        const bool fresh = std::string(s.name).find("structure") != std::string::npos;
        // The handle is attached again before the counter is read, because the old pointer belongs
        // to the cache of the former structure. This branch and the searchHi check below are
        // chosen by words in the step names, so renaming a step can switch them on or off.
        if (fresh) {
            keep.Attach(list);
            engine = static_cast<SlabTEEngine*>(keep.GetEngine(kSlabSolver));
        }
        // The counter keeps running over the steps that share an engine, so only its increase
        // belongs to this update.
        const int before = engine->searches;
        const std::string printed = Update();
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(engine->searches - before, s.searches);
        const std::vector<double> got = ActiveNeff2();
        ASSERT_EQ(got.size(), s.active);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], all[i], 1e-9);
        if (s.said) {
            EXPECT_NE(printed.find(s.said), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed.find("could only find"), std::string::npos) << printed;
        }
        // Before this step modes 1 to 3 were known, so the bottom of the range is the third mode,
        // all[2]. A search starting at the top would give the same five modes, and only this bound
        // tells the two apart.
        if (std::string(s.name).find("only below") != std::string::npos) {
            // The search started just above the bottom of the known range.
            EXPECT_NEAR(engine->searchHi, all[2], 1e-9);
        }
    }
    EXPECT_EQ(list->NModes(), 4);
}

TEST_F(ModeList, InsertionOrderDuplicatesAndRange)
{
    // No limit, over a window with a floor (below every guided mode): all
    // the modes it holds.
    list->mlp.maxnmodes = 0;
    list->mlp.evend = 1.0;
    Update();
    ASSERT_EQ(list->NModes(), 5);
    EXPECT_EQ(list->rangeStart, 1);
    EXPECT_EQ(list->rangeEnd, 5);
    EXPECT_TRUE(list->openTop);
    for (int i = 1; i < 5; ++i) EXPECT_GT(list->Mode(i).eval.rawReal(), list->Mode(i + 1).eval.rawReal());

    // The same mode again is refused and named.
    wgEval again = list->Mode(3).eval;
    EXPECT_EQ(list->AddEval(again, true, false), -1);
    EXPECT_EQ(list->lastIndex, 3);
    EXPECT_EQ(list->NModes(), 5);
    // β differing by 2e-4 k0 is another mode, without asking the engine.
    wgEval near = list->Mode(3).eval;
    const double k0 = near.ko();
    const std::complex<double> b = near.beta() + 2e-4 * k0;
    near.SetBeta(b, near.solverParms);
    // Orders count from 0, so 2 is the order of stored mode 3. With equal orders, the distance in
    // β alone has to make the modes different.
    near.engineIntsA[1] = 2;
    EXPECT_FALSE(wgIsSameMode(engine, near, list->Mode(3).eval, true));
    // Within 5e-5 k0 the engine's own comparison decides.
    wgEval close = list->Mode(3).eval;
    // A quarter of the shift used above, which is close enough for the order to matter: the same
    // order gives the same mode, order 7 another one.
    close.SetBeta(close.beta() + 5e-5 * k0, close.solverParms);
    EXPECT_TRUE(wgIsSameMode(engine, close, list->Mode(3).eval, true));
    close.engineIntsA[1] = 7;  // another order: different before any field work
    EXPECT_FALSE(wgIsSameMode(engine, close, list->Mode(3).eval, true));

    // Removing a mode inside the range leaves a gap: the range key is void.
    const CheckSum key = list->rangeKey;
    list->RemoveEval(3);
    EXPECT_EQ(list->NModes(), 4);
    EXPECT_EQ(list->rangeEnd, 4);
    EXPECT_NE(list->rangeKey, key);
    // Removing the first mode moves the range start to the next one.
    list->rangeKey = key;
    list->RemoveEval(1);
    // The indices close up after a removal, so the start is 1 again although it now names the
    // former second mode. openTop drops because the range no longer reaches up to the highest
    // mode.
    EXPECT_EQ(list->rangeStart, 1);
    EXPECT_FALSE(list->openTop);
    // A mode whose eigenvalue equals a stored one goes before it.
    wgEval twin = list->Mode(2).eval;
    twin.engineIntsA[1] = 9;
    twin.SetBeta(twin.beta() * (1 + 1e-3), twin.solverParms);
    twin.SetRawEval(list->Mode(2).eval.rawEval(), twin.solverParms);
    wgEval::cx shifted = twin.beta() * 1.001;  // keep |Δβ| large: another mode
    twin.SetBeta(shifted, twin.solverParms);
    const int at = list->AddEval(twin, false, false);
    ASSERT_GT(at, 0);
    EXPECT_GE(list->Mode(at).eval.rawReal(), list->Mode(at + 1).eval.rawReal());
}

TEST_F(ModeList, ActiveModesInListOrder)
{
    list->mlp.maxnmodes = 3;
    Update();
    ASSERT_EQ(list->nActiveEVs(), 3);
    // Switching off the middle mode shows that the active array closes the gap: its indices 1 and
    // 2 hold list modes 1 and 3. The entries are pointers into the list, not copies, as the
    // address comparisons below check.
    list->SetEvalState(2, false);
    Array1d<wgEval*> active;
    list->getActiveEVs(active);
    ASSERT_EQ(active.get_lbd(), 1);
    ASSERT_EQ(active.get_ubd(), 2);
    EXPECT_EQ(active[1], &list->Mode(1).eval);
    EXPECT_EQ(active[2], &list->Mode(3).eval);
    EXPECT_EQ(active[2], list->getActiveEV(2));
    for (int i = 1; i <= 3; ++i) list->SetEvalState(i, false);
    // The array still holds two entries from the earlier call, so this also checks that it is
    // emptied when no mode is active.
    list->getActiveEVs(active);
    EXPECT_EQ(active.get_dim(), 0);
}

TEST_F(ModeList, StatesFollowConsistency)
{
    list->mlp.maxnmodes = 2;
    Update();
    ASSERT_EQ(list->nActiveEVs(), 2);
    list->SetEvalState(1, false);
    EXPECT_EQ(list->Mode(1).state, wgActiveEVtype::INACTIVE);
    list->SetEvalState(1, true);
    EXPECT_EQ(list->Mode(1).state, wgActiveEVtype::ACTIVE);
    // Activating a mode flagged as imprecise is answered with an error message. The flag is
    // cleared again afterwards so that it plays no part in the consistency checks that follow.
    list->Mode(2).eval.imprecise = 1;
    list->SetEvalState(2, true);
    EXPECT_STREQ(zrerr().chars(), "numerically imprecise eigenvalue!\n");
    zrerr().reset();
    list->Mode(2).eval.imprecise = 0;
    // A new wavelength makes the stored modes inconsistent: BAD.
    list->svp.lambda = 1.3;
    // Refreshes the states alone. No update runs, so the stored modes stay those of 1.55 while the
    // settings say 1.3.
    list->state.Update(nullptr);
    EXPECT_EQ(list->Mode(1).state, wgActiveEVtype::BAD);
    list->SetEvalState(1, true);
    EXPECT_STREQ(zrerr().chars(), "inconsistent mode!\n");
    zrerr().reset();
    // Back to the old wavelength: BAD drops to INACTIVE, never to ACTIVE.
    list->svp.lambda = 1.55;
    list->state.Update(nullptr);
    EXPECT_EQ(list->Mode(1).state, wgActiveEVtype::INACTIVE);
}

TEST_F(ModeList, PolishRefindsEveryMode)
{
    list->mlp.maxnmodes = 3;
    Update();
    ASSERT_EQ(list->NModes(), 3);
    std::vector<double> before;
    for (int i = 1; i <= 3; ++i) {
        before.push_back(list->Mode(i).eval.reval());
        // Move each stored mode a little off its root.
        wgEval& m = list->Mode(i).eval;
        // A relative shift of 1e-4 moves an eigenvalue of 10 by 0.001, a million times the 1e-9
        // tolerance at the end, so the test can pass only if the roots are really found again.
        m.SetEval(m.reval() * (1 + 1e-4), m.solverParms);
    }
    list->polishOnUpdate = true;
    // With an unchanged checksum the update would evaluate nothing and the polishing would not be
    // reached.
    list->generator.SetCheckSum(CheckSum());
    const int roots = engine->roots, searches = engine->searches;
    testing::internal::CaptureStderr();
    Update();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    // One root finding per stored mode and no new search: polishing starts from the eigenvalues
    // already in the list.
    EXPECT_EQ(engine->roots - roots, 3);
    EXPECT_EQ(engine->searches, searches);
    ASSERT_EQ(list->NModes(), 3);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(list->Mode(i).eval.reval(), before[size_t(i - 1)], 1e-9);
}

TEST_F(ModeList, BadRangeAndWavelengthAreRefused)
{
    // Ranges run downwards, with the second value as the floor, so 2.0 to 9.0 is upside down.
    list->mlp.SetEvRange(2.0, 9.0);
    Update();
    EXPECT_STREQ(zrerr().chars(), "bad eff-index range in ZIDOD options\n");
    zrerr().reset();
    EXPECT_EQ(list->NModes(), 0);
    // A range this wide accepts any eigenvalue met here, which leaves the wavelength as the only
    // thing to refuse. The zero goes into a copy of the parameters, and the list's own settings
    // keep 1.55.
    list->mlp.SetEvRange(1e50, -1e50);
    wgSolverParms p = list->GetSolverParms();
    p.lambda = 0.0;
    list->AddEvs(keep, list->mlp, p, nullptr);
    EXPECT_STREQ(zrerr().chars(), "invalid wavelength\n");
    zrerr().reset();
}

}  // namespace

namespace {

// Returns the list's state record as bytes in memory.
std::vector<unsigned char> SaveList(wgEVlistImpl& l)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    l.OnSaveState(f);
    // open_memstream guarantees the pointer and length only after a flush or close, so the stream
    // is closed before the bytes are copied. The buffer then belongs to the caller, hence the
    // free.
    std::fclose(f);
    std::vector<unsigned char> out(buf, buf + len);
    std::free(buf);
    return out;
}

// Reads a record from memory. The version is an argument and not part of the bytes, which lets the
// tests read one record under several versions.
bool LoadList(wgEVlistImpl& l, std::vector<unsigned char> b, int version)
{
    // fmemopen may refuse a size of zero, so an empty record is passed as a single zero byte.
    if (b.empty()) b.push_back(0);
    FILE* f = fmemopen(b.data(), b.size(), "rb");
    const bool ok = l.OnLoadState(f, version);
    std::fclose(f);
    return ok;
}

TEST_F(ModeList, StateRecordRoundTripAndDamage)
{
    list->mlp.maxnmodes = 3;
    Update();
    ASSERT_EQ(list->NModes(), 3);
    // One inactive mode among active ones shows that the states come from the record and are not
    // just set to a default on loading.
    list->SetEvalState(2, false);
    const std::vector<unsigned char> good = SaveList(*list);

    TestGuide other(1);
    wgEVlistImpl& r = *other.List();
    r.svp = list->svp;
    ASSERT_TRUE(LoadList(r, good, 20));
    ASSERT_EQ(r.NModes(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(r.Mode(i).state, list->Mode(i).state);
        EXPECT_EQ(r.Mode(i).eval.rawEval(), list->Mode(i).eval.rawEval());
        EXPECT_EQ(r.Mode(i).eval.srcCheckSum, list->Mode(i).eval.srcCheckSum);
    }
    EXPECT_EQ(r.rangeKey, list->rangeKey);
    EXPECT_EQ(r.rangeStart, list->rangeStart);
    EXPECT_EQ(r.rangeEnd, list->rangeEnd);
    EXPECT_EQ(r.openTop, list->openTop);
    EXPECT_EQ(r.generator.GetCheckSum(), list->generator.GetCheckSum());
    // Saving the loaded list must give the same bytes again, which also covers stored fields not
    // compared one by one above.
    EXPECT_EQ(SaveList(r), good);

    // An empty list saves 62 bytes and reads under every version from 1.
    TestGuide g2(1);
    wgEVlistImpl& e = *g2.List();
    const std::vector<unsigned char> empty = SaveList(e);
    EXPECT_EQ(empty.size(), 62u);
    for (int v : {1, 5, 6, 17, 18, 20}) EXPECT_TRUE(LoadList(e, empty, v)) << v;
    EXPECT_EQ(e.rangeStart, 0);

    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        int version;
    };
    // Overwrites four bytes of the record. memcpy is used because the offsets are not aligned: the
    // entry count begins at byte 1 and the state of the first entry at byte 5.
    auto put = [](std::vector<unsigned char>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    const std::vector<Case> cases = {
        {"mode records need version 20", [](std::vector<unsigned char>&) {}, 19},
        {"version 0", [](std::vector<unsigned char>&) {}, 0},
        {"entry state 3", [&](std::vector<unsigned char>& b) { put(b, 5, 3); }, 20},
        {"negative count", [&](std::vector<unsigned char>& b) { put(b, 1, -1); }, 20},
        {"count of two thousand million", [&](std::vector<unsigned char>& b) { put(b, 1, 0x7fffffff); }, 20},
        {"one entry more than stored", [&](std::vector<unsigned char>& b) { put(b, 1, 4); }, 20},
        {"cut short", [](std::vector<unsigned char>& b) { b.resize(b.size() - 20); }, 20},
        {"range beyond the entries", [&](std::vector<unsigned char>& b) { put(b, b.size() - 36, 9); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy and loads it into a new guide, so no case sees the
        // effects of another.
        std::vector<unsigned char> b = good;
        c.damage(b);
        TestGuide g(1);
        wgEVlistImpl& l = *g.List();
        EXPECT_FALSE(LoadList(l, b, c.version));
        EXPECT_EQ(l.NModes(), 0);  // empty, not half read
        EXPECT_EQ(l.rangeStart, 0);
        EXPECT_EQ(l.generator.GetCheckSum(), CheckSum());
    }
}

TEST_F(ModeList, TextExportReadsBack)
{
    list->mlp.maxnmodes = 3;
    Update();
    // Together with the line below this gives each mode a different output: mode 1 is active, mode
    // 2 is active with a known TE fraction, and mode 3 is inactive.
    list->SetEvalState(3, false);
    list->Mode(2).eval.modedata.tefrac = 98;
    const std::string path = std::string(ZR_BINARY_DIR) + "/engines_export_test.txt";
    ASSERT_TRUE(list->ExportText(path.c_str())) << zrerr().chars();
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) lines.push_back(buf);
    std::fclose(f);
    std::remove(path.c_str());
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0], "begin <evals(1.0)>\n");
    EXPECT_NE(lines[1].find("//eigenvalue list"), std::string::npos);
    // The embedded settings block and then one line per mode.
    size_t at = 0;
    while (at < lines.size() && lines[at].find("//eval list follows:") == std::string::npos) ++at;
    ASSERT_LT(at, lines.size());
    bool sawSettings = false;
    for (size_t i = 0; i < at; ++i)
        sawSettings = sawSettings || lines[i].find("begin <zidod_parms(1.3)>") != std::string::npos;
    EXPECT_TRUE(sawSettings);
    const char wantMark[] = {'+', '+', ' '};
    // Mode i stands i lines below the marker line, which fits the list's counting from 1.
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& body = lines[at + size_t(i)];
        ASSERT_EQ(body.compare(0, 2, "  "), 0);  // block bodies are indented by two
        const std::string l = body.substr(2);
        // An independent reader: mark, TE fraction or "?", "(re , im)".
        const size_t open = l.find('('), comma = l.find(" , "), close = l.find(')');
        ASSERT_TRUE(open != std::string::npos && comma != std::string::npos && close != std::string::npos);
        const std::string lead = l.substr(0, open);
        EXPECT_EQ(l[0], wantMark[i - 1]);
        // Skips the mark and the character after it, so that what remains up to the bracket is the
        // TE fraction field.
        const std::string tf = lead.substr(2);
        if (i == 2) {
            EXPECT_NE(tf.find("98"), std::string::npos) << l;
        } else {
            EXPECT_NE(tf.find("?"), std::string::npos) << l;
        }
        // In "(3.4 , 0)" the bracket is at 0, the separator at 4 and the closing bracket at 8. The
        // real part is then the 3 characters from 1, and the imaginary part the 1 character from
        // 7, past the three-character separator.
        const double re = std::stod(l.substr(open + 1, comma - open - 1));
        const double im = std::stod(l.substr(comma + 3, close - comma - 3));
        // The export writes the effective index, while reval holds its square.
        EXPECT_NEAR(re, std::sqrt(list->Mode(i).eval.reval()), 1e-12);
        EXPECT_EQ(im, 0.0);
    }
    // A mode of another structure is marked x.
    guide->definition = 7;
    const std::string path2 = path + "2";
    ASSERT_TRUE(list->ExportText(path2.c_str()));
    FILE* g = std::fopen(path2.c_str(), "r");
    std::string text;
    while (std::fgets(buf, sizeof buf, g)) text += buf;
    std::fclose(g);
    std::remove(path2.c_str());
    EXPECT_NE(text.find("\n  x "), std::string::npos) << text;
    EXPECT_FALSE(list->ExportText("/nonexistent-dir/x.txt"));
    EXPECT_STREQ(zrerr().chars(), "failed to open file /nonexistent-dir/x.txt");
    zrerr().reset();
}

TEST_F(ModeList, PublishedCommands)
{
    // The list is driven here by name and argument text, as a script would do it, and the effects
    // are then checked on the C++ object.
    list->mlp.maxnmodes = 3;
    ZRCommandElt update = list->getPublishedElt("update", false);
    update.ExecuteFn("");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(list->NModes(), 3);
    // Null args read the published element as a value, while an empty string calls it as a
    // function without arguments. If the conversion fails, v stays -1, which none of the expected
    // values equals.
    auto intOf = [&](const char* path, const char* args) {
        ZRCommandElt e = list->getPublishedElt(path, false);
        ZRCommandElt r = args ? e.ExecuteFn(args) : e;
        int v = -1;
        EXPECT_TRUE(SafeCast(v, r.getScalarPtr(), r.getType()));
        return v;
    };
    EXPECT_EQ(intOf("nevals", ""), 3);
    list->getPublishedElt("setstate", false).ExecuteFn("2, 0");
    EXPECT_EQ(list->Mode(2).state, wgActiveEVtype::INACTIVE);
    list->getPublishedElt("setstate", false).ExecuteFn("2, 2");  // any non-zero activates
    EXPECT_EQ(list->Mode(2).state, wgActiveEVtype::ACTIVE);
    // The state was set with 2 but reads back as 1: the argument only chooses between active and
    // inactive and is not stored.
    EXPECT_EQ(intOf("list[2].state", nullptr), 1);
    EXPECT_EQ(intOf("list[1].solvid", nullptr), kSlabSolver);
    EXPECT_EQ(intOf("svp.solvid", nullptr), kSlabSolver);
    EXPECT_EQ(intOf("mlp.maxnmodes", nullptr), 3);
    list->getPublishedElt("unalloc", false).ExecuteFn("");
    EXPECT_EQ(intOf("nevals", ""), 0);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
}

}  // namespace

namespace {

TEST_F(ModeList, PolishFailureIsWarnedAndTheNextModeTakesItsPlace)
{
    list->mlp.maxnmodes = 5;
    Update();
    ASSERT_EQ(list->NModes(), 5);
    const double fourth = list->Mode(4).eval.reval();
    // The engine counts orders from 0, so order 2 is list mode 3, the number named in the warning.
    engine->failOrder = 2;  // the third mode
    testing::internal::CaptureStdout();
    list->PolishEvals();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("WARNING: failed to polish eval 3\n"), std::string::npos) << said;
    ASSERT_EQ(list->NModes(), 4);
    // The failed mode is taken out and the former fourth moves up to index 3. The failure ends as
    // a printed warning, and the error state is left at zero.
    EXPECT_NEAR(list->Mode(3).eval.reval(), fourth, 1e-9);
    EXPECT_EQ(int(zrerr()), 0);
}

TEST_F(ModeList, TEFractionWindowDecidesActivation)
{
    list->mlp.maxnmodes = 3;
    list->mlp.mintefrac = 50;
    Update();
    ASSERT_EQ(list->NModes(), 3);
    wgCalcEngineHandle h(list);
    // The context is filled by hand and the callback called directly, so the TE fraction of the
    // mode can be chosen at will.
    wgBasisSetContext c;
    c.zidod = list->mlp;
    c.list = list;
    c.engine = engine;
    struct Case {
        const char* name;
        int tefrac;
        bool counted;
    };
    const Case cases[] = {{"below the window", 20, false}, {"inside", 80, true}, {"not calculated", -99, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // AnyMode returns the same mode each time, so without clearing the list the second case
        // would be refused as a duplicate. The counters are zeroed with it.
        list->Clear();
        c.nFound = c.first = c.last = 0;
        wgEval m = AnyMode();
        m.modedata.tefrac = k.tefrac;
        EXPECT_TRUE(wgAddToBasisSet(m, 0, &c));  // the search goes on
        ASSERT_EQ(list->NModes(), 1);
        // A mode outside the window is still stored, but inactive and not counted: with a minimum
        // of 50, 20 gives nFound 0 and 80 gives 1. The value -99 is also below 50, yet it counts,
        // because it means that no fraction is known.
        EXPECT_EQ(c.nFound, k.counted ? 1 : 0);
        EXPECT_EQ(list->Mode(1).state, k.counted ? wgActiveEVtype::ACTIVE : wgActiveEVtype::INACTIVE);
    }
}

}  // namespace

namespace {

TEST_F(ModeList, CopiedListNeedsNoNewSearch)
{
    list->mlp.maxnmodes = 3;
    Update();
    ASSERT_EQ(list->NModes(), 3);
    // An arbitrary value that shows below whether the error estimate is copied along with the
    // modes.
    list->evlisterr = 0.25;
    {
        SCOPED_TRACE("onto itself: nothing changes");
        list->CopyFrom(*list);
        EXPECT_EQ(list->NModes(), 3);
    }
    TestGuide other(1);  // the same structure and definition
    wgEVlistImpl* copy = other.List();
    copy->CopyFrom(*list);
    ASSERT_EQ(copy->NModes(), 3);
    EXPECT_EQ(copy->svp.solvid, kSlabSolver);
    EXPECT_EQ(copy->mlp.maxnmodes.GetValue(), 3);
    EXPECT_EQ(copy->rangeKey, list->rangeKey);
    EXPECT_EQ(copy->rangeStart, list->rangeStart);
    EXPECT_EQ(copy->rangeEnd, list->rangeEnd);
    EXPECT_EQ(copy->evlisterr, 0.25);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(copy->Mode(i).eval.rawEval(), list->Mode(i).eval.rawEval());
        EXPECT_EQ(copy->Mode(i).state, list->Mode(i).state);
        // The mode data point back to the mode they belong to. If that pointer were copied as it
        // is, it would refer to the original list, which is cleared at the end of this test.
        EXPECT_EQ(copy->Mode(i).eval.modedata.mode, &copy->Mode(i).eval) << "parts re-linked to the copy";
    }
    // The copied generator checksum and range make the copy's first update
    // a re-registration of its modes without any search.
    wgCalcEngineHandle h(copy);
    // The copy lives in another guide with an engine of its own, so its search counter can be
    // compared with zero directly.
    SlabTEEngine* e = static_cast<SlabTEEngine*>(h.GetEngine(kSlabSolver));
    ASSERT_EQ(int(zrerr()), 0);
    copy->generator.SetCheckSum(CheckSum());
    testing::internal::CaptureStdout();
    copy->UpdateModes();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(e->searches, 0);
    EXPECT_EQ(copy->nActiveEVs(), 3);
    // Clearing the original leaves the copy intact.
    list->Clear();
    EXPECT_EQ(copy->NModes(), 3);
}

}  // namespace

namespace {

// The project's state pack: the list's state file goes into the pack with
// its waveguide and comes back into another waveguide's handler, whose
// list then loads it complete, so that its first update searches nothing.
TEST_F(ModeList, SavedInTheStatePackAndReloaded)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/wgevlist-pack-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir));
    // A failed ASSERT returns from the test at once. The destructor still runs then, so the cache
    // directory, which is a setting shared by all handlers, does not stay on for later tests.
    struct CacheOff {
        ~CacheOff() { SFHandler::InitialiseCacheDir(""); }
    } off;
    list->mlp.maxnmodes = 3;
    Update();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(list->NModes(), 3);

    FILE* pack = std::tmpfile();
    ASSERT_NE(pack, nullptr);
    guide->getSFHandler().StoreSFiles(pack, "guide1");
    std::rewind(pack);

    TestGuide other(1);
    wgEVlistImpl& back = *other.List();
    // The settings are copied by hand, so that the reloaded range is judged against the same
    // solver, wavelength and limits it was found with.
    back.svp = list->svp;
    back.mlp = list->mlp;
    // The name must be the one used for storing. Extraction fills the guide's handler, and the
    // list takes its modes from there when LoadState is called.
    other.getSFHandler().ExtractSFiles(pack, "guide1");
    std::fclose(pack);
    ASSERT_TRUE(back.LoadState()) << zrerr().chars();
    ASSERT_EQ(back.NModes(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(back.Mode(i).eval.rawEval(), list->Mode(i).eval.rawEval());
        EXPECT_EQ(back.Mode(i).state, list->Mode(i).state);
    }
    wgCalcEngineHandle h(&back);
    SlabTEEngine* e = static_cast<SlabTEEngine*>(h.GetEngine(kSlabSolver));
    ASSERT_EQ(int(zrerr()), 0);
    testing::internal::CaptureStdout();
    back.UpdateModes();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(e->searches, 0) << "the reloaded list is complete";
    EXPECT_EQ(back.nActiveEVs(), 3);
    // rmdir removes only an empty directory, so both handlers delete their files first.
    other.getSFHandler().DeleteAll();
    guide->getSFHandler().DeleteAll();
    rmdir(dir);
}

// One changed byte in the list's record of the pack (once read as an
// n_eff of 8.7e+38): the record is dropped with one warning, and the list
// finds its modes again when asked, the same modes.
TEST_F(ModeList, ADamagedStateRecordIsDroppedAndComputedAgain)
{
    char dir[] = "/tmp/wgevlist-damage-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir));
    struct CacheOff {
        ~CacheOff() { SFHandler::InitialiseCacheDir(""); }
    } off;
    list->mlp.maxnmodes = 3;
    Update();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(list->NModes(), 3);
    FILE* pack = std::tmpfile();
    ASSERT_NE(pack, nullptr);
    guide->getSFHandler().StoreSFiles(pack, "guide1");
    // After storing, the file position is the size of the pack, so it has to be read before the
    // rewind.
    std::string bytes(size_t(std::ftell(pack)), '\0');
    std::rewind(pack);
    ASSERT_EQ(std::fread(&bytes[0], 1, bytes.size(), pack), bytes.size());
    std::fclose(pack);
    // The last check marker in the pack serves as a reference point, and the bytes to be changed
    // are chosen at positions before it.
    const size_t guard = bytes.rfind("<record check>");
    ASSERT_NE(guard, std::string::npos);
    // A byte of the record's body, well inside it.
    for (const size_t at : {guard / 2, guard - 40}) {
        SCOPED_TRACE(at);
        std::string damaged = bytes;
        // Flipping the lowest bit changes the byte whatever its value: 0x40 becomes 0x41, and 0x41
        // becomes 0x40.
        damaged[at] = char(damaged[at] ^ 0x01);
        FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fwrite(damaged.data(), 1, damaged.size(), in);
        std::rewind(in);
        TestGuide other(1);
        wgEVlistImpl& back = *other.List();
        back.svp = list->svp;
        back.mlp = list->mlp;
        testing::internal::CaptureStdout();
        other.getSFHandler().ExtractSFiles(in, "guide1");
        const std::string said = testing::internal::GetCapturedStdout();
        std::fclose(in);
        // rfind with position 0 can match only at the start, so this tests that the output begins
        // with the warning. The search from position 1 on the next line then rules out a second
        // one.
        EXPECT_EQ(said.rfind("***WARNING*** damaged record \"", 0), 0u) << said;
        EXPECT_EQ(said.find("***WARNING***", 1), std::string::npos) << "one warning: " << said;
        EXPECT_FALSE(back.LoadState()) << "nothing of the damaged record is believed";
        // Drops any message left by the refused load, so that the zero checks below concern only
        // the engine and the new update.
        zrerr().reset();
        wgCalcEngineHandle h(&back);
        SlabTEEngine* e = static_cast<SlabTEEngine*>(h.GetEngine(kSlabSolver));
        ASSERT_EQ(int(zrerr()), 0);
        testing::internal::CaptureStdout();
        back.UpdateModes();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_GT(e->searches, 0) << "computed again";
        ASSERT_EQ(back.NModes(), 3);
        // Raw eigenvalues are compared here, so at this wavelength the 1e-9 is about 16 times
        // stricter than the same figure applied to squared effective indices.
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(std::abs(back.Mode(i).eval.rawEval() - list->Mode(i).eval.rawEval()), 0, 1e-9);
        other.getSFHandler().DeleteAll();
    }
    guide->getSFHandler().DeleteAll();
    rmdir(dir);
}

}  // namespace
