/*
 * Checks the table of solver entries: lookup by id or class record, translation between ids and
 * names, and listing. An id combines the bits that select an entry with option bits, printed as a
 * suffix to the code: 0x10 TE, 0x20 TM, 0x30 TEM and 0x40 VEC. Lookups that find nothing return
 * the null entry, and names that cannot be parsed give -1, because 0 is the null solver. The tests
 * fill registries of their own, except the last, which reads the process-wide one and has to
 * tolerate rows added by other suites.
 */
#include "tessolan/engines/wgengineregistry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"

namespace {

// Class records standing in for the solver classes of the full table.
zrClassInfo fakeFMMR("testFMMR", nullptr, nullptr, nullptr);
zrClassInfo fakeFMMC("testFMMC", nullptr, nullptr, nullptr);
zrClassInfo fakeEIMR("testEIMR", nullptr, nullptr, nullptr);
zrClassInfo fakeEIMC("testEIMC", nullptr, nullptr, nullptr);
zrClassInfo fakeFDMR("testFDMR", nullptr, nullptr, nullptr);
zrClassInfo fakeFDMC("testFDMC", nullptr, nullptr, nullptr);
zrClassInfo fakeGMF("testGMF", nullptr, nullptr, nullptr);
zrClassInfo fakeSMF("testSMF", nullptr, nullptr, nullptr);

// The complete table of the program's twelve solvers, in registration order.
struct Row {
    // Rows without an engine of their own share the class record of wgCalcEngine, so a class
    // record does not identify a row by itself.
    const zrClassInfo* cls;
    int id;
    const char* code;
    const char* display;
    bool available;
    int options;
    // Held without the closing 0 that Register expects; SetUp adds it.
    std::vector<int> kinds;
    // Chooses between the two option texts in SetUp and a null list.
    bool fmmOptions;
    bool a, b, c;
};

// The order of the rows matters: the listing test compares the registry with this table position
// by position, and lookup by a shared class record gives the first row that has it.
const std::vector<Row>& FullTable()
{
    static const std::vector<Row> rows = {
        {&fakeFMMR, 1, "R", "FMM Solver (real)", true, 0x40, {1, 2, 4}, true, true, false, false},
        {&fakeFMMC, 9, "C", "FMM Solver (cx)", true, 0x40, {1, 2, 4}, true, true, false, false},
        {&fakeEIMR, 6, "REFFIDX", "Eff. Idx. Solver (real)", true, 0, {1, 4}, false, false, false, true},
        {&fakeEIMC, 14, "CEFFIDX", "Eff. Idx. Solver (complex)", true, 0, {1, 4}, false, false, false, true},
        {&wgCalcEngine::cinfo_wgCalcEngine, 11, "FEM", "FEM Solver", false, 0, {1, 4, 2}, false, true, true, false},
        {&fakeFDMR, 7, "RFDM", "FDM Solver (real)", true, 0x40, {1, 4}, false, true, true, true},
        {&fakeFDMC, 15, "CFDM", "FDM Solver (complex)", true, 0x40, {1, 4}, false, true, true, true},
        {&wgCalcEngine::cinfo_wgCalcEngine,
         128,
         "RFDMFS",
         "FDM Fibre Solver (real)",
         false,
         0x40,
         {2},
         false,
         true,
         true,
         false},
        {&wgCalcEngine::cinfo_wgCalcEngine,
         136,
         "CFDMFS",
         "FDM Fiber Solver (complex)",
         false,
         0x40,
         {2},
         false,
         true,
         true,
         false},
        {&wgCalcEngine::cinfo_wgCalcEngine, 4, "RGFS", "GFS Fiber Solver", false, 0x40, {2}, false, true, false, false},
        {&fakeGMF, 5, "GMF", "Gaussian Mode Fiber Solver", true, 0x30, {2}, false, true, false, false},
        {&fakeSMF, 2, "SMF", "SMF Fiber Solver", true, 0x30, {2}, false, true, false, false},
    };
    return rows;
}

class FullRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* fmmOpts[] = {"best", "fast", nullptr};
        for (const Row& r : FullTable()) {
            std::vector<int> kinds = r.kinds;
            // Register takes a bare pointer and finds the end of the list by this 0, so the kinds
            // are copied and closed here.
            kinds.push_back(0);
            reg.Register(r.cls, wgCalcEngine::CreateObject, wgNullSolverOps(), r.available, r.id, r.options, r.code,
                         r.display, kinds.data(), r.fmmOptions ? fmmOpts : nullptr, r.a, r.b, r.c);
        }
        // An alias may stand for a code with a suffix: RVGFS means RGFSVEC, which is 4 | 0x40 =
        // 0x44.
        reg.AddAlias("RVGFS", "RGFSVEC");
        reg.AddAlias("RSGFS", "RGFS");
    }
    // The framework builds a new fixture for each test, so rows added by one test do not reach the
    // next.
    wgCalcEngineRegistry reg;
};

TEST_F(FullRegistry, FindSelectsByEntryBits)
{
    struct Case {
        const char* name;
        int id;
        const char* code;
    };
    // The option bits are dropped before the lookup: 0x49 is 9 | 0x40 and finds C, 0x90 is 128 |
    // 0x10 and finds RFDMFS. Id 3 finds nothing, since finite elements are registered as 11 (8 |
    // 3) alone.
    const Case cases[] = {
        {"complex FMM with VEC option", 0x49, "C"}, {"fibre bit with TE option", 0x90, "RFDMFS"},
        {"finite elements only complex", 3, "?"},   {"FDM with VEC", 7 | 0x40, "RFDM"},
        {"unused family bits", 0x300, "?"},         {"zero", 0, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(reg.Find(c.id).shortName.Chars(), c.code);
    }
    // A failed lookup still gives a valid reference. Its factory is null, so a caller has to look
    // at `available` or `create` before building.
    EXPECT_STREQ(reg.Find(3).displayName.Chars(), "Null Engine");
    EXPECT_EQ(reg.Find(3).id, 0);
    EXPECT_FALSE(reg.Find(3).available);
    EXPECT_EQ(reg.Find(3).create, nullptr);
    // The engine-less entries share the null engine's class: it maps to the first.
    EXPECT_STREQ(reg.FindByClassInfo(&wgCalcEngine::cinfo_wgCalcEngine).shortName.Chars(), "FEM");
    EXPECT_STREQ(reg.FindByClassInfo(&fakeSMF).shortName.Chars(), "SMF");
    // Compares addresses: the result is the registry's one null entry, not a copy of it.
    EXPECT_EQ(&reg.FindByClassInfo(nullptr), &reg.NullEntry());
}

TEST_F(FullRegistry, NamesParseAndPrint)
{
    struct Case {
        const char* name;
        const char* text;
        int id;
    };
    // A code is matched in either case, whereas suffixes and aliases must be written exactly: rfdm
    // gives 7, but RFDMte and rvgfs give -1. A suffix adds its bits to the id, so CFDMVEC is 15 |
    // 0x40 = 0x4f. The single letter C checks a text too short to hold a suffix.
    const Case parse[] = {
        {"null solver", "NULL", 0},
        {"alias to a suffixed code", "RVGFS", 0x44},
        {"alias to a plain code", "RSGFS", 4},
        {"code in lower case", "rfdm", 7},
        {"suffix in lower case", "RFDMte", -1},
        {"suffix TE", "RFDMTE", 0x17},
        {"suffix TEM", "SMFTEM", 0x32},
        {"suffix VEC", "CFDMVEC", 0x4f},
        {"complex effective index", "CEFFIDX", 14},
        {"shorter than every suffix", "C", 9},
        {"unknown", "XYZ", -1},
        {"empty", "", -1},
        {"alias names are exact", "rvgfs", -1},
        {"long text",
         "RFDMVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVECVEC", -1},
    };
    for (const Case& c : parse) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg.ParseSolverName(c.text), c.id);
    }
    struct Out {
        int id;
        const char* text;
    };
    // 0x50 joins the TE and VEC bits and has no suffix, so 9 | 0x50 prints as plain C. That name
    // would parse back to 9, which is why the round trip below leaves 0x50 out.
    const Out print[] = {{7 | 0x40, "RFDMVEC"}, {1, "R"},        {0x300, "?"},         {0, "NULL"},
                         {2 | 0x30, "SMFTEM"},  {9 | 0x50, "C"}, {15 | 0x20, "CFDMTM"}};
    for (const Out& o : print) {
        SCOPED_TRACE(o.text);
        EXPECT_STREQ(reg.GetSolverName(o.id), o.text);
    }
    // Every printed name parses back to the id it was printed from.
    for (const Row& r : FullTable())
        for (int opt : {0, 0x10, 0x20, 0x30, 0x40}) {
            // The round trip holds for options a row does not register, too: REFFIDX has none, yet
            // 6 | 0x10 prints as REFFIDXTE and parses back to 0x16.
            SCOPED_TRACE(std::string(r.code) + std::to_string(opt));
            EXPECT_EQ(reg.ParseSolverName(reg.GetSolverName(r.id | opt)), r.id | opt);
        }
}

TEST_F(FullRegistry, EntriesKindsAndOptions)
{
    Array1d<const wgCalcEngineInfo*> listed, all;
    reg.GetEntries(listed, true);
    reg.GetEntries(all, false);
    // With true, four of the twelve rows come back, those whose last Register argument is true,
    // still in registration order.
    ASSERT_EQ(listed.get_dim(), 4);
    // An Array1d carries its own lower bound. These lists start at 0, unlike the eigenvectors
    // elsewhere in the tests, which start at 1.
    EXPECT_EQ(listed.get_lbd(), 0);
    const char* want[] = {"REFFIDX", "CEFFIDX", "RFDM", "CFDM"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(listed[i]->shortName.Chars(), want[i]);
    ASSERT_EQ(all.get_dim(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(all[i]->shortName.Chars(), FullTable()[size_t(i)].code);
    const wgCalcEngineInfo& smf = reg.Find(2);
    EXPECT_TRUE(smf.SupportsKind(2));
    EXPECT_FALSE(smf.SupportsKind(1));
    EXPECT_FALSE(reg.NullEntry().SupportsKind(1));
    EXPECT_STREQ(reg.Find(1).options[0].Chars(), "best");
    EXPECT_STREQ(reg.Find(1).options[1].Chars(), "fast");
    // Slots beyond the registered texts read as empty strings, and so do the slots of a row
    // registered with a null list.
    EXPECT_TRUE(reg.Find(1).options[2].Empty());
    EXPECT_TRUE(reg.Find(7).options[0].Empty());
    // Addresses stay valid while entries are added.
    const wgCalcEngineInfo* fem = &reg.Find(11);
    for (int i = 0; i < 100; ++i)
        reg.Register(nullptr, nullptr, wgNullSolverOps(), false, 0x300, 0, "X", "X", nullptr, nullptr, false, false,
                     false);
    EXPECT_EQ(fem, &reg.Find(11));
}

TEST(EngineRegistry, KindAndOptionListsAreBounded)
{
    wgCalcEngineRegistry reg;
    const int kinds[12] = {1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4};  // no terminator within ten
    const char* opts[12] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    reg.Register(nullptr, nullptr, wgNullSolverOps(), true, 1, 0, "R", "r", kinds, opts, false, false, false);
    const wgCalcEngineInfo& e = reg.Find(1);
    // Ten values are kept and the last is not given up for a terminator: index 9 holds the tenth
    // kind, 1, and the tenth text, "j". The eleventh and twelfth are ignored.
    EXPECT_EQ(e.wgKinds[9], 1);
    EXPECT_STREQ(e.options[9].Chars(), "j");
}

TEST(EngineRegistry, SolverNameBufferBelongsToEachThread)
{
    wgCalcEngineRegistry reg;
    const int k[] = {1, 0};
    reg.Register(nullptr, nullptr, wgNullSolverOps(), true, 7, 0, "RFDM", "d", k, nullptr, true, true, true);
    reg.Register(nullptr, nullptr, wgNullSolverOps(), true, 2, 0, "SMF", "s", k, nullptr, true, false, false);
    std::vector<std::thread> threads;
    // Integers, sized before the threads start, so that each thread can count in its own element
    // without a lock; the expectations run on the main thread after the joins.
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Odd and even threads ask for different names, so with one shared buffer a thread
            // asking for RFDMVEC could read SMFTEM. The many rounds make such an overlap likely to
            // show.
            const int id = t % 2 ? (7 | 0x40) : (2 | 0x30);
            const char* want = t % 2 ? "RFDMVEC" : "SMFTEM";
            for (int i = 0; i < 20000; ++i) {
                const char* s = reg.GetSolverName(id);
                if (std::string(s) != want) ++bad[size_t(t)];
            }
        });
    for (std::thread& th : threads) th.join();
    for (int b : bad) EXPECT_EQ(b, 0);
}

TEST(EngineRegistry, StandardTableFollowsRegistrationOrder)
{
    wgRegisterStandardEngines(nullptr);
    wgRegisterStandardEngines(nullptr);  // a second call adds nothing
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    Array1d<const wgCalcEngineInfo*> all;
    reg.GetEntries(all, false);
    // The rows present keep the program's order (FEM before the fibre FDMs
    // before GFS); solvers built later take their places among them.
    std::vector<std::string> codes;
    for (int i = all.get_lbd(); i <= all.get_ubd(); ++i) codes.push_back(all[i]->shortName.Chars());
    const std::vector<std::string> order = {"R",    "C",      "REFFIDX", "CEFFIDX", "FEM", "RFDM",
                                            "CFDM", "RFDMFS", "CFDMFS",  "RGFS",    "GMF", "SMF"};
    // Moves forward through `order` and does not go back: for R, C, FEM it stops at 0, 1 and 4. A
    // code that comes too late, such as C after FEM, runs it to the end and fails.
    size_t at = 0;
    for (const std::string& c : codes) {
        // Test solvers other suites of this program registered are no rows
        // of the table.
        if (std::find(order.begin(), order.end(), c) == order.end() && c.size() > 1 && c[0] == 'T') continue;
        while (at < order.size() && order[at] != c) ++at;
        EXPECT_LT(at, order.size()) << c << " out of order";
    }
    // The aliases belong to the standard table as well, not just to the fixture above.
    EXPECT_EQ(reg.ParseSolverName("RVGFS"), 0x44);
    EXPECT_EQ(reg.ParseSolverName("RSGFS"), 4);
    EXPECT_EQ(reg.ParseSolverName("NULL"), 0);
    const wgCalcEngineInfo& gfs = reg.Find(4);
    EXPECT_STREQ(gfs.displayName.Chars(), "GFS Fiber Solver");
    EXPECT_FALSE(gfs.available);
    EXPECT_TRUE(gfs.SupportsKind(2));
    EXPECT_STREQ(reg.Find(136).displayName.Chars(), "FDM Fiber Solver (complex)");
    EXPECT_STREQ(reg.Find(128).displayName.Chars(), "FDM Fibre Solver (real)");
    EXPECT_TRUE(reg.Find(11).matrixSolver);
    // Every present entry can build its engine, and it is a null engine.
    for (int i = all.get_lbd(); i <= all.get_ubd(); ++i) {
        // Rows with a solver class of their own are passed over; the others must build even from a
        // null guide.
        if (all[i]->classInfo != &wgCalcEngine::cinfo_wgCalcEngine) continue;
        // The factory returns a raw pointer that the caller owns.
        std::unique_ptr<wgCalcEngine> e(all[i]->create(nullptr));
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->getClassName(), "wgCalcEngine");
    }
}

}  // namespace
