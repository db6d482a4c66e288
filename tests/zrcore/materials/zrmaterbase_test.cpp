// Material database files: loading, sharing, INCLUDE, data blocks, the
// failures a user meets, and reloading a changed file in place.
#include "zrcore/materials/zrmaterbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterial.h"

namespace fs = std::filesystem;

namespace {

// SetUp installs this as the function Materbase uses to make its materials. The objects come from
// plain new and no test deletes one: after a load the tests reach them through the database and
// release just that.
MaterB* NewMater(const char* name) { return new MaterB(name); }

// Gives each test a folder of its own and an empty error store. Load notes one reference per
// success, so TearDown can give them back even when an ASSERT ended the test early. This matters
// because loaded databases sit in a registry that all tests of the process share and that takes 20
// files at most.
class MaterbaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Materbase::setNewMaterFn(NewMater);
        zrerr().reset();
        // The process id keeps parallel runs apart, and the test name keeps the tests of one
        // process apart. A leftover folder of the same name is removed before use, so old files
        // cannot be picked up.
        dir = fs::temp_directory_path() / ("zrmatdb_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The list has one entry per successful Load, not per database. A file loaded three times
        // appears three times with the same pointer and gets three UnRef calls, which matches the
        // references taken.
        for (Materbase* db : held) db->UnRef();
        zrerr().reset();
        fs::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir / name;
        // Binary mode keeps line ends as written on platforms that would otherwise expand them.
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the caller loads it.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    Materbase* Load(const std::string& path)
    {
        // Tests that expect null, or that must release a database before they end, call
        // LoadMaterbase directly and do their own UnRef.
        Materbase* db = LoadMaterbase(path.c_str());
        if (db) held.push_back(db);
        return db;
    }
    // The failed-reload test expects an error count of 0 after this call without a reset of its
    // own, so it relies on the pending text being cleared here as well as returned.
    std::string TakeError() { return zrerr().chars(true); }

    fs::path dir;
    std::vector<Materbase*> held;
};

const char* kSig = "<materbase(2.21)>\n";

// Comments and blank lines may stand before the signature, and a stray line between blocks is
// passed over without failing the load. Checking maters by index pins the file order.
TEST_F(MaterbaseTest, LoadsMaterialsAndDataBlocksInFileOrder)
{
    const std::string p = Write("a.mat", std::string("// leading comment\n\n") + kSig +
                                             "BEGIN first(x) // a comment\n"
                                             "  RIX_POLYL 1 1.5\n"
                                             "END\n"
                                             "some ignored line\n"
                                             "BEGIN_DATABLOCK <POLY2D> grid\n"
                                             "  1 2 // comment inside\n  3\n"
                                             "END_DATABLOCK\n"
                                             "BEGIN second << first\n"
                                             "  MATLOSS_POLYL 1 10\n"
                                             "END\n");
    Materbase* db = Load(p);
    // gtest evaluates the streamed TakeError() only when the assertion fails, so on success the
    // error state is left untouched.
    ASSERT_NE(db, nullptr) << TakeError();
    ASSERT_EQ(db->numMaters, 2);
    EXPECT_STREQ(db->maters[0]->name, "first");
    EXPECT_STREQ(db->maters[1]->name, "second");
    // "<<" copies the base, then the block adds its own keywords.
    EXPECT_DOUBLE_EQ(db->maters[1]->nr(0, 1.0, 25), 1.5);
    // The file gives a loss of 10 and alpha returns 1e-3, a factor of 1e-4. The next check shows
    // that the copy went one way: the base itself stays without loss.
    EXPECT_DOUBLE_EQ(db->maters[1]->alpha(0, 1.0, 25, 3), 1e-3);
    EXPECT_DOUBLE_EQ(db->maters[0]->alpha(0, 1.0, 25, 3), 0.0);
    EXPECT_EQ(db->maters[0]->getDatabase(), db);

    // Lookups: the name part before "(", exact and case-sensitive.
    EXPECT_EQ(db->MaterHandle("first(0.3)", false), db->maters[0]);
    EXPECT_EQ(db->MaterHandle("  second", false), db->maters[1]);
    EXPECT_EQ(db->MaterHandle("First", false), nullptr);
    EXPECT_EQ(db->MaterHandle("", false), nullptr);
    // The misses above passed false and must leave no error behind. This has to be checked before
    // the next call, which passes true and records a message.
    EXPECT_EQ(zrerr().getErrNoRef(), 0);
    EXPECT_EQ(db->MaterHandle("nosuch", true), nullptr);
    EXPECT_NE(std::string(TakeError()).find("Material \"nosuch\" not found in"), std::string::npos);

    ASSERT_EQ(db->numDataBlocks, 1);
    const char* block = db->DataBlockHandle("POLY2D", "grid", true);
    ASSERT_NE(block, nullptr);
    // The block was written on two lines with a comment in the first. It is kept as one text with
    // the comment dropped and the line end turned into a space, so the three numbers follow each
    // other.
    EXPECT_NE(std::string(block).find("1 2 3 "), std::string::npos);
    // Signature and name must both match, the signature with its case. A hit on one of them alone
    // gives null.
    EXPECT_EQ(db->DataBlockHandle("POLY2D", "other", true), nullptr);
    EXPECT_EQ(db->DataBlockHandle("poly2d", "grid", true), nullptr);
}

TEST_F(MaterbaseTest, SharesOneDatabasePerFileAndNullMeansNone)
{
    const std::string p = Write("s.mat", std::string(kSig) + "BEGIN m\nEND\n");
    Materbase* a = Load(p);
    ASSERT_NE(a, nullptr);
    const fs::path cwd = fs::current_path();
    // From inside the folder, s.mat and ./s.mat must both lead to the database first loaded by its
    // full path. The working folder belongs to the whole process, so it is put back before any
    // check is made.
    fs::current_path(dir);
    Materbase* b = Load("s.mat");
    Materbase* c = Load("./s.mat");
    fs::current_path(cwd);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a->refCount, 3);

    // The upper-case word means that no database is wanted, so null comes back here without an
    // error. A null result alone therefore does not tell a failure.
    EXPECT_EQ(LoadMaterbase("NULL"), nullptr);
    EXPECT_EQ(zrerr().getErrNoRef(), 0);
    EXPECT_EQ(LoadMaterbase("null"), nullptr);  // an ordinary (missing) file name
    EXPECT_NE(std::string(TakeError()).find("Could not find material file null"), std::string::npos);

    // ChangeMaterbase to the same file keeps the database alive.
    Materbase* holder = a;
    // This reference belongs to holder and raises the count from 3 to 4. Changing to the same file
    // must end at 4 again. Changing to "NULL" gives up holder's reference and clears the pointer,
    // which leaves the 3 that TearDown releases.
    a->Ref();
    ChangeMaterbase(holder, p.c_str());
    EXPECT_EQ(holder, a);
    EXPECT_EQ(a->refCount, 4);
    ChangeMaterbase(holder, "NULL");
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(a->refCount, 3);
}

TEST_F(MaterbaseTest, FindsRelativeNamesInTheMaterialFolder)
{
    Write("infolder.mat", std::string(kSig) + "BEGIN m\nEND\n");
    // The folder setting is global. It is emptied right after the load and before the ASSERT,
    // because a failed ASSERT returns at once and would leave the setting in force for later
    // tests.
    std::snprintf(materbaseDir, sizeof materbaseDir, "%s", dir.string().c_str());
    Materbase* db = Load("infolder.mat");
    materbaseDir[0] = '\0';
    ASSERT_NE(db, nullptr) << TakeError();
    EXPECT_EQ(db->numMaters, 1);
}

// Each row is a file text with the message fragments that its load must leave. Fragments are
// searched one by one, so the wording around them is free, but one with a line break inside, as in
// the unknown keyword row, also fixes how two message parts join.
TEST_F(MaterbaseTest, FailuresLeaveNoDatabaseAndSayWhy)
{
    struct Case {
        // Shown with a failure, and its first two letters also choose the file name below: a new
        // row starting with "se" would be written to self.mat.
        const char* what;
        std::string text;
        std::vector<const char*> expect;
    };
    const std::vector<Case> cases = {
        {"wrong signature", "<materials(2.21)>\nBEGIN m\nEND\n", {"Invalid signature in file"}},
        {"wrong version",
         "<materbase(2.20)>\nBEGIN m\nEND\n",
         {"Invalid version number in file", "Expected version 2.21"}},
        {"missing include",
         std::string(kSig) + "INCLUDE nothere.mat\n",
         {"Failed to open file", "- referenced in line: \"INCLUDE nothere.mat\"", "Failed to load material file"}},
        {"include a device",
         std::string(kSig) + "INCLUDE /dev/zero\n",
         {"/dev/zero is not a regular file", "- referenced in line: \"INCLUDE /dev/zero\"",
          "Failed to load material file"}},
        {"include a folder", std::string(kSig) + "INCLUDE /\n", {"is not a regular file", "- referenced in line"}},
        {"self include",
         std::string(kSig) + "INCLUDE self.mat\nBEGIN m\nEND\n",
         {"cyclic INCLUDE", "Failed to load material file"}},
        {"unknown keyword",
         std::string(kSig) + "BEGIN m\n RIX_POLYQ 1 2\nEND\n",
         {"Error in material \"m\"\nunrecognised parameter name \"RIX_POLYQ\" "}},
        {"refused keyword",
         std::string(kSig) + "BEGIN m\n ANAL_SIN1\nEND\n",
         {"unrecognised parameter name \"ANAL_SIN1\""}},
        {"end of file in block",
         std::string(kSig) + "BEGIN m\n RIX_POLYL 1 1.5\n",
         {"Error in material \"m\"\nUnexpected end-of-file"}},
        {"no name", std::string(kSig) + "BEGIN   \nEND\n", {":syntax error, name() not found"}},
        {"single <",
         std::string(kSig) + "BEGIN base\nEND\nBEGIN Si < base\nEND\n",
         {"< :syntax error, extra characters after name()"}},
        {"empty signature",
         std::string(kSig) + "BEGIN_DATABLOCK <> x\n1\nEND_DATABLOCK\n",
         {":syntax error, incorrect format"}},
        {"block without name",
         std::string(kSig) + "BEGIN_DATABLOCK <T>\n1\nEND_DATABLOCK\n",
         {":syntax error, incorrect format"}},
        {"end of file in data block",
         std::string(kSig) + "BEGIN_DATABLOCK <T> x\n1 2\n",
         {"Error in datablock. Unexpected end-of-file after line"}},
        {"51 materials",
         [] {
             std::string t = kSig;
             // The names m0 to m50 differ, so no block replaces an earlier one and the last goes
             // one past the limit of 50.
             for (int i = 0; i < 51; ++i) t += "BEGIN m" + std::to_string(i) + "\nEND\n";
             return t;
         }(),
         {"Too many materials in one database (max 50)"}},
        {"overlong word",
         std::string(kSig) + "BEGIN m\n" + std::string(150, 'A') + "\nEND\n",
         {"longer than 99 characters"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zrerr().reset();
        // Just the self include row needs a fixed name, because its INCLUDE line has to name the
        // very file it stands in. The other rows overwrite bad.mat in turn.
        const std::string p = Write(c.what[0] == 's' && c.what[1] == 'e' ? "self.mat" : "bad.mat", c.text);
        Materbase* db = LoadMaterbase(p.c_str());
        EXPECT_EQ(db, nullptr);
        // A database that loads against expectation is not in held. Without this release it would
        // keep its place in the registry and disturb the later rows and tests.
        if (db) db->UnRef();
        const std::string msg = TakeError();
        for (const char* e : c.expect) EXPECT_NE(msg.find(e), std::string::npos) << msg;
    }
}

TEST_F(MaterbaseTest, OversizedIncludeIsRefusedUnread)
{
    const std::string big = Write("big.mat", kSig);
    // 64u << 20 is 67108864 bytes and the file is made one byte longer. It still begins with a
    // valid signature, so the size is what the load has to object to.
    fs::resize_file(big, (64u << 20) + 1);  // sparse: nothing is written
    const std::string p = Write("main.mat", std::string(kSig) + "INCLUDE big.mat\n");
    EXPECT_EQ(LoadMaterbase(p.c_str()), nullptr);
    const std::string err = TakeError();
    EXPECT_NE(err.find("is larger than"), std::string::npos) << err;
    EXPECT_NE(err.find("- referenced in line: \"INCLUDE big.mat\""), std::string::npos) << err;
}

TEST_F(MaterbaseTest, LongPathsAreKeptWhole)
{
    fs::path deep = dir;
    // Six names of 60 letters with their separators make 366 characters and /long.mat nine more,
    // so the path passes 360 whatever the temporary folder is. Each single name stays below the
    // usual limit of 255 for one path component.
    for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const fs::path p = deep / "long.mat";
    std::ofstream(p, std::ios::binary) << kSig << "BEGIN m\nEND\n";
    ASSERT_GT(p.string().size(), 360u);
    Materbase* db = Load(p.string());
    ASSERT_NE(db, nullptr) << TakeError();
    // The stored name is the canonical one, so the expected value is made canonical too; the
    // temporary folder may itself be reached through a symbolic link.
    EXPECT_EQ(db->fileName, fs::canonical(p).string());
    EXPECT_FALSE(db->HasFileChanged());
    // The same file is recognised again by its whole name.
    EXPECT_EQ(Load(p.string()), db);
    EXPECT_EQ(db->MaterHandle("none", true), nullptr);
    EXPECT_NE(TakeError().find(fs::canonical(p).string()), std::string::npos);
}

// start.mat includes one.mat, which includes two.mat, which includes one.mat again. The loop does
// not touch the starting file and its last step is spelled ./one.mat, so comparing with the first
// file alone, or comparing raw names, would miss it.
TEST_F(MaterbaseTest, CyclicIncludeThroughTwoFilesIsReported)
{
    Write("one.mat", std::string(kSig) + "INCLUDE two.mat\n");
    const std::string p = Write("start.mat", std::string(kSig) + "INCLUDE one.mat\n");
    Write("two.mat", std::string(kSig) + "INCLUDE ./one.mat\n");
    EXPECT_EQ(LoadMaterbase(p.c_str()), nullptr);
    EXPECT_NE(std::string(TakeError()).find("cyclic INCLUDE"), std::string::npos);
}

// The second block for a keeps slot 0 and replaces 1.1 by 1.2. Five definitions therefore give
// four materials in the order a, inner, b, c.
TEST_F(MaterbaseTest, IncludedMaterialsStandAtTheIncludeAndLaterBlocksReplace)
{
    fs::create_directories(dir / "sub");
    // An included file carries a signature line of its own. The relative name in the INCLUDE line
    // is found from the folder of main.mat, since the working folder is elsewhere during this
    // load.
    Write("sub/inc.mat", std::string(kSig) + "BEGIN inner\n RIX_POLYL 1 2.0\nEND\n");
    const std::string p = Write("main.mat", std::string(kSig) +
                                                "BEGIN a\n RIX_POLYL 1 1.1\nEND\n"
                                                "INCLUDE sub/inc.mat\n"
                                                "BEGIN a\n RIX_POLYL 1 1.2\nEND\n"
                                                "BEGIN b <<inner\nEND\n"
                                                "BEGIN c <<missing\nEND\n");
    const fs::path cwd = fs::current_path();
    Materbase* db = Load(p);
    EXPECT_EQ(fs::current_path(), cwd);  // INCLUDE never changes the working folder
    ASSERT_NE(db, nullptr) << TakeError();
    ASSERT_EQ(db->numMaters, 4);
    EXPECT_STREQ(db->maters[0]->name, "a");
    EXPECT_STREQ(db->maters[1]->name, "inner");
    EXPECT_DOUBLE_EQ(db->maters[0]->nr(0, 1.0, 25), 1.2);  // the second definition
    // b copies the included material and so gets 2.0. c names a base that does not exist, which
    // does not fail the load and leaves c at 1.0.
    EXPECT_DOUBLE_EQ(db->maters[2]->nr(0, 1.0, 25), 2.0);
    EXPECT_DOUBLE_EQ(db->maters[3]->nr(0, 1.0, 25), 1.0);  // defaults
}

// A signature without any block is a valid file: the result is an empty database and a warning on
// standard output, not a pending error.
TEST_F(MaterbaseTest, FileWithoutMaterialsLoadsEmpty)
{
    const std::string p = Write("empty.mat", std::string(kSig) + "// nothing here\n");
    ::testing::internal::CaptureStdout();
    Materbase* db = Load(p);
    // Capturing ends before the first ASSERT, so a failure there cannot leave standard output
    // redirected.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->numMaters, 0);
    EXPECT_EQ(zrerr().getErrNoRef(), 0);
    EXPECT_NE(out.find("WARNING: No valid materials found in"), std::string::npos);
}

// The lookups compare names exactly, so a carriage return left on the end of a word would make
// them miss.
TEST_F(MaterbaseTest, CrlfDatabaseReadsLikeLf)
{
    Materbase* db = Load(std::string(ZR_TEST_DATA_DIR) + "/materials/crlf.mat");
    ASSERT_NE(db, nullptr) << TakeError();
    MaterB* m = db->MaterHandle("crlfglass", false);
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(m->nr(0, 1.0, 25), 1.51);
    EXPECT_DOUBLE_EQ(m->alpha(0, 1.0, 25, 3), 2e-4);
    ASSERT_NE(db->DataBlockHandle("POLY2D", "table1", false), nullptr);
}

TEST_F(MaterbaseTest, TwentyFirstFileIsRefused)
{
    // Other tests release their databases, so the registry starts empty here.
    std::vector<Materbase*> mine;
    int made = 0;
    std::string msg;
    // The bound of 25 just ends the loop should no refusal come. f0.mat to f19.mat take the 20
    // places, and f20.mat is the one to be refused.
    for (int i = 0; i < 25 && msg.empty(); ++i) {
        const std::string p = Write("f" + std::to_string(i) + ".mat", std::string(kSig) + "BEGIN m\nEND\n");
        Materbase* db = LoadMaterbase(p.c_str());
        if (db) {
            // Kept apart from held because these references must be given back within the test,
            // before after.mat is loaded.
            mine.push_back(db);
            ++made;
        } else {
            msg = TakeError();
        }
    }
    EXPECT_EQ(made, 20);
    EXPECT_NE(msg.find("Too many .mat files loaded (max 20)"), std::string::npos) << msg;
    for (Materbase* db : mine) db->UnRef();
    // Slots are free again.
    const std::string p = Write("after.mat", std::string(kSig) + "BEGIN m\nEND\n");
    EXPECT_NE(Load(p), nullptr);
}

// Moves the time stamp forward from its present value. A rewrite soon after the first load can
// fall into the same clock step of the file system, and a check by time would not notice it.
void Touch(const std::string& path, int secondsAhead)
{
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(secondsAhead));
}

// A reload works on the existing objects, so pointers taken before it stay usable. A material gone
// from the file stays in the database with default values, because other code may still point to
// it.
TEST_F(MaterbaseTest, ChangedFileIsReloadedInPlace)
{
    const std::string p = Write("r.mat", std::string(kSig) +
                                             "BEGIN keep\n RIX_POLYL 1 1.5\n EGAP 1.42\nEND\n"
                                             "BEGIN dropped\n RIX_POLYL 1 1.7\nEND\n");
    Materbase* db = Load(p);
    ASSERT_NE(db, nullptr);
    MaterB* keep = db->MaterHandle("keep", false);
    MaterB* dropped = db->MaterHandle("dropped", false);
    EXPECT_FALSE(db->HasFileChanged());

    Write("r.mat", std::string(kSig) + "BEGIN keep\n RIX_POLYL 1 1.6\nEND\nBEGIN added\nEND\n");
    Touch(p, 5);
    EXPECT_TRUE(db->HasFileChanged());
    ::testing::internal::CaptureStdout();
    Materbase* again = Load(p);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(again, db);
    EXPECT_NE(out.find("NOTICE! reloading file altered on disk:\n  "), std::string::npos) << out;
    EXPECT_EQ(db->MaterHandle("keep", false), keep);  // same object, new values
    EXPECT_DOUBLE_EQ(keep->nr(0, 1.0, 25), 1.6);
    EXPECT_DOUBLE_EQ(keep->constantEg, 1.42);  // a field the reset keeps
    EXPECT_EQ(keep->getDatabase(), db);
    EXPECT_EQ(db->MaterHandle("dropped", false), dropped);
    EXPECT_DOUBLE_EQ(dropped->nr(0, 1.0, 25), 1.0);  // defaults
    EXPECT_NE(db->MaterHandle("added", false), nullptr);
    EXPECT_FALSE(db->HasFileChanged());
}

// After a failed reload the old values stay in force and the stored time stays old. The file thus
// still counts as changed, and the next Load tries it again.
TEST_F(MaterbaseTest, FailedReloadKeepsOldContentsAndRetries)
{
    const std::string p = Write("fr.mat", std::string(kSig) + "BEGIN m\n RIX_POLYL 1 1.5\nEND\n");
    Materbase* db = Load(p);
    ASSERT_NE(db, nullptr);
    MaterB* m = db->maters[0];
    const int64_t t0 = db->getModTime();

    Write("fr.mat", std::string(kSig) + "BEGIN m\n RIX_POLYL 1 1.6\n BOGUS\nEND\n");
    Touch(p, 5);
    ::testing::internal::CaptureStdout();
    Materbase* again = Load(p);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(again, db);  // returned all the same, with the error pending
    EXPECT_NE(std::string(TakeError()).find("unrecognised parameter name \"BOGUS\""), std::string::npos);
    EXPECT_EQ(db->getModTime(), t0);  // the failed read did not count as a load
    EXPECT_DOUBLE_EQ(m->nr(0, 1.0, 25), 1.5);
    EXPECT_TRUE(db->HasFileChanged());

    Write("fr.mat", std::string(kSig) + "BEGIN m\n RIX_POLYL 1 1.6\nEND\n");
    // Write set the stamp back to the present, so 10 seconds ahead is later than both the loaded
    // time and the one of the refused text.
    Touch(p, 10);
    ::testing::internal::CaptureStdout();
    Load(p);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(zrerr().getErrNoRef(), 0);
    EXPECT_DOUBLE_EQ(m->nr(0, 1.0, 25), 1.6);
}

TEST_F(MaterbaseTest, ReaderHoldingTheLockNeverSeesAHalfReload)
{
    // A Sellmeier material is replaced by another one; a reader under the
    // content lock always sees one complete definition or the other.
    const std::string a = std::string(kSig) + "BEGIN m\n RIX_SELLMEIER 1 1.0 0.01\n RIX_EXPRESSION \"1.25\"\nEND\n";
    const std::string b = std::string(kSig) + "BEGIN m\n RIX_SELLMEIER 1 1.0 0.01\nEND\n";
    const std::string p = Write("c.mat", a);
    Materbase* db = Load(p);
    ASSERT_NE(db, nullptr);
    MaterB* m = db->maters[0];
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Definition b gives sqrt(1 + 1 / 0.99), about 1.4178. Definition a has the same Sellmeier
    // term, but its expression makes the index 1.25. The two lie far apart, so a value from a
    // half-replaced material matches neither.
    const double sell = std::sqrt(1.0 + 1.0 / (1.0 - 0.01));
    std::thread reader([&] {
        while (!stop) {
            // Taken anew in each pass and given up at its end, so the reloading thread gets a
            // chance between two evaluations.
            zrMaterbaseReadLock lock(db);
            const double n = m->nr(0, 1.0, 25);
            if (!(n == 1.25 || std::fabs(n - sell) < 1e-12)) ++bad;
            zrerr().reset();
        }
    });
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i) {
        // Even passes write b and odd ones a. The first write therefore differs from the loaded a,
        // and each later one swaps the definition again.
        Write("c.mat", i % 2 ? a : b);
        Touch(p, i + 1);
        Materbase* again = LoadMaterbase(p.c_str());
        // Returns just this pass's reference. The one noted by Load above keeps the database and m
        // alive while the reader runs.
        again->UnRef();
    }
    ::testing::internal::GetCapturedStdout();
    stop = true;
    // The count is compared after the join, when the reader can no longer add to it.
    reader.join();
    EXPECT_EQ(bad, 0);
}

// Each database stays held until TearDown, so the examples are all open together and count towards
// the limit of 20 files.
TEST_F(MaterbaseTest, ExampleDatabasesLoad)
{
    const fs::path ex = fs::path(ZR_SOURCE_DIR) / "examples" / "materials";
    int files = 0;
    for (const auto& e : fs::directory_iterator(ex)) {
        if (e.path().extension() != ".mat") continue;
        SCOPED_TRACE(e.path().string());
        ++files;
        Materbase* db = Load(e.path().string());
        ASSERT_NE(db, nullptr) << TakeError();
        EXPECT_GT(db->numMaters, 0);
    }
    // With an empty folder the loop would pass without a single check, hence the minimum.
    EXPECT_GE(files, 3);
}

}  // namespace
