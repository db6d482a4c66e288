#include "tessolan/engines/wgprofile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

// A private swap folder per test, no memory limit, no spare profiles left.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        char tmpl[] = "/tmp/vmptestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mDir = std::string(tmpl) + "/swap";
        wgSetVMPSwapDir(mDir.c_str());
        wgSetVMPMemoryLimit(0);
        mStart = wgGetVMPoolCounts();
    }
    void TearDown() override
    {
        wgSetVMPMemoryLimit(0);
        wgFreeSpareVMPs();
        zrerr().reset();
        const std::string top = mDir.substr(0, mDir.size() - 5);
        rmdir(mDir.c_str());
        rmdir(top.c_str());
    }
    std::string mDir;
    wgVMPoolCounts mStart;
};

// The swap file of a profile has no name once it is made; this process
// still reaches it through its descriptor: "/proc/self/fd/N", "" when no
// descriptor of this process holds the file.
std::string openSwapFile(const std::string& name)
{
    DIR* d = opendir("/proc/self/fd");
    std::string found;
    if (!d) return found;
    while (const dirent* e = readdir(d)) {
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        if (std::string(target) == name + " (deleted)") found = link;
    }
    closedir(d);
    return found;
}

// Entries of a folder whose names start with prefix.
int countEntries(const std::string& dir, const char* prefix)
{
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    int n = 0;
    while (const dirent* e = readdir(d))
        if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0) ++n;
    closedir(d);
    return n;
}

wgProfileGrid makeGrid(int nx, int ny)
{
    wgProfileGrid g;
    g.nx = nx;
    g.ny = ny;
    g.xmin = -1.0;
    g.xmax = 1.0;
    g.ymin = -0.5;
    g.ymax = 0.5;
    return g;
}

// Value of stored point (i, j) of block c: distinct everywhere.
float pattern(int c, int i, int j, int part) { return float(1000 * c + 10 * i + j) + 0.25f * part + 0.125f; }

void fill(wgVMProfile& p)
{
    wgVMPLine line;
    int nxs, nys;
    p.GetStoredSize(nxs, nys);
    for (int i = 0; i <= nxs; ++i) {
        p.GetStoredLine(line, i);
        ASSERT_EQ(line.size, nys + 1);
        for (int c = 0; c < kWgProfileBlocks; ++c)
            for (int j = 0; j <= nys; ++j) {
                line.re[c][j] = pattern(c, i, j, 0);
                if (line.im[c]) line.im[c][j] = pattern(c, i, j, 1);
            }
    }
    p.components = WG_CPT_ALL;
}

// Every stored value equals the pattern (bit for bit).
int mismatches(wgVMProfile& p)
{
    wgVMPLine line;
    int nxs, nys, bad = 0;
    p.GetStoredSize(nxs, nys);
    for (int i = 0; i <= nxs; ++i) {
        p.GetStoredLine(line, i);
        if (line.size != nys + 1) return -1;
        for (int c = 0; c < kWgProfileBlocks; ++c)
            for (int j = 0; j <= nys; ++j) {
                bad += line.re[c][j] != pattern(c, i, j, 0);
                if (p.isComplex) bad += line.im[c][j] != pattern(c, i, j, 1);
            }
    }
    return bad;
}

TEST_F(ProfileTest, HasGridNeedsStorageGridAndComponents)
{
    wgVMProfile p;
    EXPECT_FALSE(p.HasGrid(p.grid, 0)) << "nothing allocated";
    p.SetGrid(makeGrid(4, 3), false);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    struct Row {
        const char* name;
        wgProfileGrid grid;
        uint32_t present, asked;
        bool expected;
    };
    wgProfileGrid other = makeGrid(4, 3);
    other.xmax = 1.0000000001;
    const Row rows[] = {
        {"codes 0 on the same grid", makeGrid(4, 3), 0, 0, true},
        {"all six need all six", makeGrid(4, 3), WG_CPT_EX | WG_CPT_HY, WG_CPT_ALL, false},
        {"all six present", makeGrid(4, 3), WG_CPT_ALL, WG_CPT_ALL, true},
        {"derived bits ignored", makeGrid(4, 3), WG_CPT_EX, WG_CPT_EX | 256 | 2, true},
        {"another range", other, WG_CPT_ALL, 0, false},
        {"another size", makeGrid(4, 4), WG_CPT_ALL, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        p.components = r.present;
        EXPECT_EQ(p.HasGrid(r.grid, r.asked), r.expected);
    }
}

TEST_F(ProfileTest, RefusesGridsBeyondTheLimitsBeforeAllocating)
{
    struct Row {
        const char* name;
        int nx, ny;
    };
    const Row rows[] = {
        {"negative", -1, 4}, {"too many segments", kWgProfileMaxSegments + 1, 1}, {"too many points", 20000, 20000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile p;
        p.SetGrid(makeGrid(r.nx, r.ny), true);
        EXPECT_TRUE(zrerr());
        EXPECT_FALSE(p.allocated);
        EXPECT_EQ(p.MemSize(), 0.0);
        zrerr().reset();
    }
}

TEST_F(ProfileTest, ZeroMarksUndefinedMaterialAndForgetsBeta)
{
    wgVMProfile p;
    p.SetGrid(makeGrid(3, 2), true);
    fill(p);
    p.setBeta({2.0, 0.1});
    p.Zero(true);
    EXPECT_FALSE(p.hasBeta());
    wgVMPLine line;
    for (int i = 0; i <= 3; ++i) {
        p.GetStoredLine(line, i);
        for (int j = 0; j <= 2; ++j) {
            for (int c = 0; c < 6; ++c) {
                EXPECT_EQ(line.re[c][j], 0.0f);
                EXPECT_EQ(line.im[c][j], 0.0f);
            }
            EXPECT_EQ(line.re[6][j], -99999.0f);
            EXPECT_EQ(line.im[6][j], 0.0f);
        }
    }
    p.getBeta();
    EXPECT_EQ(int(zrerr()), ZRERR_CODE) << "beta of a profile without one";
}

// Half-size storage (xSym = 1, nx = 4: three stored rows) is unfolded with
// the mirror signs of each component.
TEST_F(ProfileTest, SymmetricStorageUnfoldsWithComponentSigns)
{
    struct Row {
        const char* name;
        int xSym, ySym;
        int sx[7];  // signs of the mirrored rows
        int sy[7];  // signs of the mirrored columns
    };
    const Row rows[] = {
        {"x symmetric, Ex even", 1, 0, {+1, -1, -1, -1, +1, +1, +1}, {1, 1, 1, 1, 1, 1, 1}},
        {"x symmetric, Ey even", 2, 0, {-1, +1, +1, +1, -1, -1, +1}, {1, 1, 1, 1, 1, 1, 1}},
        {"y symmetric, Ey even", 0, 1, {1, 1, 1, 1, 1, 1, 1}, {-1, +1, -1, +1, -1, +1, +1}},
        {"both", 1, 2, {+1, -1, -1, -1, +1, +1, +1}, {+1, -1, +1, -1, +1, -1, +1}},
    };
    const int nx = 4, ny = 4;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile p;
        p.grid = makeGrid(nx, ny);
        p.Allocate(false, r.xSym != 0, r.ySym != 0);
        p.xSym = r.xSym;
        p.ySym = r.ySym;
        fill(p);
        const int nxs = p.storedNx(), nys = p.storedNy();
        EXPECT_EQ(nxs, r.xSym ? 2 : 4);
        EXPECT_EQ(nys, r.ySym ? 2 : 4);
        wgVMPLine line;
        for (int i = -3; i <= nx + 5; ++i) {
            p.GetLine(line, i);
            ASSERT_EQ(line.size, ny + 1);
            const int ic = std::max(0, std::min(i, nx));
            const bool mx = r.xSym && ic > nxs;
            const int si = mx ? nx - ic : ic;
            for (int c = 0; c < 7; ++c)
                for (int j = 0; j <= ny; ++j) {
                    // At the centre column the mirrored write comes last.
                    const bool my = r.ySym && j >= ny - nys;
                    const int sj = my ? ny - j : j;
                    const float expect = (mx ? r.sx[c] : 1) * (my ? r.sy[c] : 1) * pattern(c, si, sj, 0);
                    EXPECT_EQ(line.re[c][j], expect) << "row " << i << " block " << c << " column " << j;
                }
        }
        // Unfolding stores the same full rows.
        std::vector<std::vector<float>> full;
        for (int i = 0; i <= nx; ++i) {
            p.GetLine(line, i);
            full.emplace_back(line.re[0], line.re[0] + line.size);
        }
        p.Unfold(true, true);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(p.xSym, 0);
        EXPECT_EQ(p.ySym, 0);
        EXPECT_EQ(p.components, WG_CPT_ALL);
        for (int i = 0; i <= nx; ++i) {
            p.GetStoredLine(line, i);
            EXPECT_EQ(std::vector<float>(line.re[0], line.re[0] + line.size), full[i]) << "row " << i;
        }
    }
}

// With half storage a stored row beyond nx' would lie in the next
// component's block: it is clamped to the last stored row.
TEST_F(ProfileTest, StoredLineClampsToTheStoredRows)
{
    wgVMProfile p;
    p.grid = makeGrid(4, 2);
    p.Allocate(false, true, false);
    p.xSym = 1;
    fill(p);
    wgVMPLine line;
    p.GetStoredLine(line, 4);
    EXPECT_EQ(line.re[0][0], pattern(0, 2, 0, 0)) << "Ex of stored row 2, not Ey of row 1";
    p.GetStoredLine(line, -7);
    EXPECT_EQ(line.re[0][0], pattern(0, 0, 0, 0));
}

TEST_F(ProfileTest, MakeComplexMovesFlaggedComponentsToImaginaryParts)
{
    wgVMProfile p;
    p.SetGrid(makeGrid(2, 2), false);
    fill(p);
    p.imagFlags[2] = true;  // Ez
    p.MakeComplex();
    ASSERT_TRUE(p.isComplex);
    for (bool f : p.imagFlags) EXPECT_FALSE(f);
    wgVMPLine line;
    for (int i = 0; i <= 2; ++i) {
        p.GetStoredLine(line, i);
        for (int j = 0; j <= 2; ++j) {
            EXPECT_EQ(line.re[2][j], 0.0f);
            EXPECT_EQ(line.im[2][j], pattern(2, i, j, 0));
            EXPECT_EQ(line.re[0][j], pattern(0, i, j, 0));
            EXPECT_EQ(line.im[0][j], 0.0f);
        }
    }
    p.MakeComplex();  // again: nothing changes
    p.GetStoredLine(line, 1);
    EXPECT_EQ(line.im[2][1], pattern(2, 1, 1, 0));
}

// ---- the pool --------------------------------------------------------------------

TEST_F(ProfileTest, ReleasedProfilesAreReusedAndFoundByKey)
{
    const wgProfileGrid g = makeGrid(3, 3);
    wgVMProfile* a = wgAcquireVMP(g, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->managedGuard, wgVMProfile::kGuard);
    a->SetGrid(g, true);
    a->setBeta({1.5, 0});
    CheckSum key;
    key.Append(42);
    EXPECT_EQ(wgFindInUseVMP(key, {1.5, 0}), nullptr) << "not before its key is stored";
    wgSetVMPKey(a, key);
    EXPECT_EQ(wgFindInUseVMP(key, {1.5, 0}), a);
    EXPECT_EQ(a->refCount.load(), 2);
    EXPECT_EQ(wgFindInUseVMP(key, {1.6, 0}), nullptr) << "another beta";
    EXPECT_EQ(wgFindInUseVMP(CheckSum(), {1.5, 0}), nullptr) << "the empty key names nothing";
    unref(a);
    unref(a);
    EXPECT_EQ(a->refCount.load(), 0);
    EXPECT_EQ(wgFindInUseVMP(key, {1.5, 0}), nullptr) << "released profiles lose their key";
    wgVMProfile* b = wgAcquireVMP(g, true);
    EXPECT_EQ(b, a) << "the matching spare";
    EXPECT_TRUE(b->HasGrid(g, 0));
    unref(b);
    unref(b);  // one too many
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::strstr(zrerr().chars(), "unref(wgVMProfile* vmpPtr) 1"), nullptr);
    zrerr().reset();
    wgFreeSpareVMPs();
    EXPECT_EQ(wgGetVMPoolCounts().live, mStart.live);
}

TEST_F(ProfileTest, FullSpareListDeletesReleasedProfiles)
{
    std::vector<wgVMProfile*> held;
    for (int k = 0; k < 25; ++k) held.push_back(wgAcquireVMP(makeGrid(1, 1), false));
    for (wgVMProfile* p : held) unref(p);
    const wgVMPoolCounts c = wgGetVMPoolCounts();
    EXPECT_EQ(c.inUse, mStart.inUse);
    EXPECT_EQ(c.spare, 21) << "max(20, in use / 3) kept, plus the one that made it full";
    EXPECT_EQ(c.live - mStart.live, 21);
}

// Three profiles of about 0.6 MB under a 1 MB limit.
TEST_F(ProfileTest, MemoryLimitSwapsLeastRecentlyUsedBitIdentically)
{
    wgSetVMPMemoryLimit(1.0);
    const wgProfileGrid g = makeGrid(149, 149);  // 7 * 150 * 150 * 4 bytes = 0.60 MB
    wgVMProfile a, b, c;
    a.SetGrid(g, false);
    fill(a);
    b.SetGrid(g, false);
    fill(b);
    EXPECT_FALSE(a.isSwapped());
    c.SetGrid(g, false);
    fill(c);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_TRUE(a.isSwapped()) << "the oldest goes to disk";
    EXPECT_FALSE(b.isSwapped());
    EXPECT_FALSE(c.isSwapped());
    EXPECT_NEAR(a.MemSize(), 0.6008, 1e-3) << "counted from the swap header";

    const std::string file = a.swapFileName();
    struct stat st;
    EXPECT_NE(lstat(file.c_str(), &st), 0) << "no name on the disk: a signal or crash leaves nothing";
    const std::string held = openSwapFile(file);
    ASSERT_FALSE(held.empty()) << "kept by its descriptor";
    ASSERT_EQ(stat(held.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 64 + 7 * 150 * 150 * 4);
    ASSERT_EQ(stat(mDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder only this user enters";

    EXPECT_EQ(mismatches(a), 0) << "read back bit for bit";
    EXPECT_FALSE(a.isSwapped());
    EXPECT_FALSE(openSwapFile(file).empty()) << "the file is kept beside the unchanged storage";
    EXPECT_TRUE(b.isSwapped()) << "now b is the least recently used";
    EXPECT_FALSE(c.isSwapped());
    EXPECT_LE(wgGetVMPoolCounts().inMemoryMB, 1.0 + a.MemSize() + 1e-9) << "the limit plus one profile";

    const std::string fileB = b.swapFileName();
    {
        wgVMProfile gone(b);
    }  // a copy of a swapped profile is made from its file
    EXPECT_TRUE(b.isSwapped());
    EXPECT_EQ(mismatches(b), 0);
    EXPECT_EQ(wgGetVMPoolCounts().swapped, 1);
    wgSetVMPMemoryLimit(0);
    EXPECT_EQ(mismatches(a), 0);
    EXPECT_EQ(mismatches(c), 0);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

// A pool under pressure sends the same profiles out and back again: an
// unchanged profile goes back to the file it was read from without being
// written again, and a changed one is written anew; both read back bit
// for bit.
TEST_F(ProfileTest, UnchangedProfilesAreNotWrittenAgain)
{
    const wgProfileGrid g = makeGrid(59, 59);
    for (const bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "real");
        wgVMProfile a;
        a.SetGrid(g, complex);
        fill(a);
        const wgVMPoolCounts start = wgGetVMPoolCounts();
        a.SendToCache();
        ASSERT_TRUE(a.isSwapped());
        for (int round = 0; round < 20; ++round) {
            ASSERT_EQ(mismatches(a), 0) << round;
            a.SendToCache();
            ASSERT_TRUE(a.isSwapped()) << round;
        }
        wgVMPoolCounts now = wgGetVMPoolCounts();
        EXPECT_EQ(now.swapWrites - start.swapWrites, 1) << "written once, sent out 21 times";
        EXPECT_EQ(now.swapKept - start.swapKept, 20);

        // One value changed after the read: the kept file no longer holds
        // the storage, and a new one is written.
        wgVMPLine line;
        a.GetStoredLine(line, 3);
        line.re[2][4] = 1234.5f;
        line.release();
        a.SendToCache();
        now = wgGetVMPoolCounts();
        EXPECT_EQ(now.swapWrites - start.swapWrites, 2);
        a.GetStoredLine(line, 3);
        EXPECT_EQ(line.re[2][4], 1234.5f);
        line.re[2][4] = pattern(2, 3, 4, 0);
        line.release();
        EXPECT_EQ(mismatches(a), 0);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
    }
}

// At message level 3 every swap out and back is told in the message
// window, the reuse of a profile by its key under debug bit 0x80; below
// them nothing is printed.
TEST_F(ProfileTest, SwapsAndReusesAreToldAtTheirMessageLevels)
{
    const int msg = wgMsgLevel, debug = wgDebugLevel;
    const wgProfileGrid g = makeGrid(5, 5);
    const struct {
        int msgLevel, debugLevel;
        const char* told;
    } cases[] = {
        {2, 0, ""},
        {3, 0,
         "sending VMP to cache...done\nloading VMP from cache...done\nsending VMP to cache...done\n"
         "loading VMP from cache...done\n"},
        {0, 0x80, "reusing vmp from inuseVMPs cache\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msgLevel * 1000 + c.debugLevel);
        wgVMProfile* a = wgAcquireVMP(g, false);
        ASSERT_NE(a, nullptr);
        a->SetGrid(g, false);
        fill(*a);
        a->setBeta({2.5, 0});
        CheckSum key;
        key.Append(7);
        wgSetVMPKey(a, key);
        wgMsgLevel = c.msgLevel;
        wgDebugLevel = c.debugLevel;
        testing::internal::CaptureStdout();
        // Written out, read back; sent out again unchanged (its kept file
        // takes it), read back; then found by its key.
        a->SendToCache();
        EXPECT_EQ(mismatches(*a), 0);
        a->SendToCache();
        EXPECT_EQ(mismatches(*a), 0);
        wgVMProfile* again = wgFindInUseVMP(key, {2.5, 0});
        const std::string out = testing::internal::GetCapturedStdout();
        wgMsgLevel = msg;
        wgDebugLevel = debug;
        EXPECT_EQ(again, a);
        EXPECT_EQ(out, c.told);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        unref(a);
        unref(a);
    }
    wgFreeSpareVMPs();
}

TEST_F(ProfileTest, NoSwappingWithoutLimitOrWhilePinned)
{
    const wgProfileGrid g = makeGrid(149, 149);
    wgVMProfile a, b;
    a.SetGrid(g, false);
    b.SetGrid(g, false);
    EXPECT_FALSE(a.isSwapped()) << "limit 0: nothing is swapped";
    wgVMPLine pin;
    a.GetStoredLine(pin, 0);
    wgSetVMPMemoryLimit(0.5);
    b.SetGrid(g, false);
    EXPECT_FALSE(a.isSwapped()) << "a line view pins the storage";
    a.SendToCache();
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::strstr(zrerr().chars(), "SendToCache"), nullptr);
    zrerr().reset();
    pin.release();
    EXPECT_EQ(a.lineViews(), 0);
    a.SendToCache();
    EXPECT_TRUE(a.isSwapped());
    a.DecrementVMPLineCounter();  // unbalanced
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

// The address space this process has mapped, in megabytes.
double MappedMB()
{
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key) {
        if (key == "VmSize:") {
            double kb = 0;
            f >> kb;
            return kb / 1024;
        }
        std::getline(f, key);
    }
    return 0;
}

// Runs body in a child process whose address space is capped at what is
// mapped now plus headMB; its exit status (0 when body returned 0).
int InCappedChild(double headMB, int (*body)())
{
    const double cap = MappedMB() + headMB;
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit r;
        r.rlim_cur = r.rlim_max = rlim_t(cap * 1024 * 1024);
        _exit(setrlimit(RLIMIT_AS, &r) == 0 ? body() : 90);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 91;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

// Without a limit of the user's, the profiles keep to half of what the
// process may map: under an address-space cap 768 MB above what is mapped,
// 1.2 GB of profiles are all built, the least recently used in their cache
// files, and read back bit for bit.  (Without the limit the fifteenth or
// so would fail.)
int ManyProfilesUnderTheCap()
{
    wgSetVMPMemoryLimit(0);
    const wgProfileGrid g = makeGrid(999, 999);  // 7 * 1000 * 1000 * 4 bytes = 26.7 MB
    std::vector<std::unique_ptr<wgVMProfile>> all;
    for (int k = 0; k < 45; ++k) {
        all.emplace_back(new wgVMProfile);
        all.back()->SetGrid(g, false);
        if (zrerr()) return 1;
    }
    fill(*all.front());
    fill(*all.back());
    if (zrerr()) return 2;
    if (wgGetVMPoolCounts().swapped < 10) return 3;
    if (wgGetVMPoolCounts().inMemoryMB > wgMachineVMPMemoryLimitMB() + 27) return 4;
    if (mismatches(*all.front()) != 0 || mismatches(*all.back()) != 0) return 5;
    return zrerr() ? 6 : 0;
}

// A profile that does not fit even with every other one in its cache file:
// the message says so and names the limit the profiles were kept to.
int OneProfileBeyondTheCap()
{
    wgSetVMPMemoryLimit(100000);
    wgVMProfile p;
    p.SetGrid(makeGrid(3999, 3999), false);  // 448 MB
    if (!zrerr()) return 1;
    const std::string m = zrerr().chars();
    if (m.find("Not enough memory to build mode profile") == std::string::npos) return 2;
    if (m.find("their limit is 100000 MB (moderamcache)") == std::string::npos) return 3;
    return 0;
}

TEST_F(ProfileTest, ProfilesKeepToTheAddressSpaceTheProcessMayMap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory and allocator cannot run under an address-space cap";
#endif
    EXPECT_EQ(InCappedChild(768, ManyProfilesUnderTheCap), 0);
    EXPECT_EQ(InCappedChild(256, OneProfileBeyondTheCap), 0);
    // The limit follows the cap.
    struct rlimit r;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &r), 0);
    if (r.rlim_cur == RLIM_INFINITY) {
        EXPECT_GT(wgMachineVMPMemoryLimitMB(), 100);
    }
}

// A program that set up no cache folder (a batch run, a benchmark) still
// sends profiles to disk: into a private folder of the temporary directory.
TEST_F(ProfileTest, WithoutACacheFolderSwapFilesGoToTheTemporaryDirectory)
{
    if (!std::string(SFHandler::getCacheDir().Chars()).empty()) GTEST_SKIP() << "a cache folder is set";
    char tmpl[] = "/tmp/vmptmpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const char* was = std::getenv("TMPDIR");
    const std::string saved = was ? was : "";
    setenv("TMPDIR", tmpl, 1);
    wgSetVMPSwapDir("");
    const std::string dir = std::string(tmpl) + "/tessolan-vmpcache-" + std::to_string(unsigned(getuid()));
    EXPECT_EQ(wgGetVMPSwapDir(), dir);
    {
        wgVMProfile a;
        a.SetGrid(makeGrid(9, 9), false);
        fill(a);
        a.SendToCache();
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_TRUE(a.isSwapped());
        EXPECT_EQ(a.swapFileName().rfind(dir + "/vmpcache", 0), 0u) << a.swapFileName();
        EXPECT_EQ(mismatches(a), 0);
    }
    rmdir(dir.c_str());
    rmdir(tmpl);
    if (was)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    wgSetVMPSwapDir(mDir.c_str());
}

// A damaged swap file is never read: its message, the file removed, and the
// profile empty so that its owner builds it again.
TEST_F(ProfileTest, DamagedSwapFileIsDeletedNeverRead)
{
    struct Row {
        const char* name;
        long offset;
        const char* bytes;
        const char* message;
    };
    const Row rows[] = {
        {"signature", 0, "<VMPCacheHeader(9.9)>", "signature in vmp cache file"},
        {"bounds", 36, "\x7f\x7f\x7f\x7f", "incompatible data in vmp cache file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile p;
        p.SetGrid(makeGrid(5, 5), true);
        fill(p);
        p.SendToCache();
        const std::string file = openSwapFile(p.swapFileName());
        FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, r.offset, SEEK_SET);
        std::fwrite(r.bytes, 1, std::strlen(r.bytes), f);
        std::fclose(f);
        wgVMPLine line;
        p.GetStoredLine(line, 0);
        EXPECT_TRUE(zrerr());
        EXPECT_NE(std::strstr(zrerr().chars(), r.message), nullptr) << zrerr().chars();
        EXPECT_EQ(line.size, 0) << "nothing to read";
        EXPECT_FALSE(p.allocated);
        EXPECT_EQ(p.components, 0u);
        EXPECT_FALSE(p.isSwapped());
        EXPECT_NE(access(file.c_str(), F_OK), 0) << "closed";
        zrerr().reset();
    }
}

TEST_F(ProfileTest, SwapFilesGoWithTheirProfiles)
{
    std::string file;
    {
        wgVMProfile p;
        p.SetGrid(makeGrid(3, 3), false);
        p.SendToCache();
        file = p.swapFileName();
        EXPECT_FALSE(openSwapFile(file).empty());
    }
    EXPECT_TRUE(openSwapFile(file).empty());
    wgVMProfile q;
    q.SetGrid(makeGrid(3, 3), false);
    q.SendToCache();
    file = q.swapFileName();
    q.Clear();
    EXPECT_TRUE(openSwapFile(file).empty());
    EXPECT_EQ(q.MemSize(), 0.0);
    EXPECT_EQ(countEntries(mDir, "vmpcache"), 0);
}

// A process ended by a signal leaves no swap file behind, and the files an
// older program or a dead process left in the folder go when the folder is
// next used.
TEST_F(ProfileTest, NoSwapFileOutlivesItsProcess)
{
    ASSERT_EQ(mkdir(mDir.c_str(), 0700), 0);
    const std::string left = mDir + "/vmpcacheAbC123";
    {
        std::ofstream f(left);
        f << "a file of a process that ended";
    }
    const std::string other = mDir + "/notes.txt";
    {
        std::ofstream f(other);
        f << "not ours";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        wgVMProfile a, b;
        a.SetGrid(makeGrid(20, 20), false);
        b.SetGrid(makeGrid(20, 20), true);
        a.SendToCache();
        b.SendToCache();
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(countEntries(mDir, "vmpcache"), 0) << "the old file swept, the child's never named";
    EXPECT_EQ(access(other.c_str(), F_OK), 0) << "other files stay";
    unlink(other.c_str());
}

// Eight threads allocate at the same moment under a limit of a few
// profiles: room is made before each allocation, so the pool never holds
// more than the limit plus the one profile being allocated, and its count
// of held memory returns to where it started once all are gone.
TEST_F(ProfileTest, SimultaneousAllocationsKeepTheLimit)
{
    const wgProfileGrid g = makeGrid(99, 99);  // 7 * 100 * 100 * 4 bytes = 0.27 MB real
    struct Row {
        const char* name;
        bool complex;
        double limitMB;
    };
    const Row rows[] = {{"real", false, 1.0}, {"complex", true, 1.2}, {"tight limit", false, 0.1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        constexpr int kThreads = 8, kEach = 4;
        const double one = 7.0 * 100 * 100 * 4 * (r.complex ? 2 : 1) / (1024.0 * 1024.0);
        const double before = wgGetVMPoolCounts().heldMB;
        wgSetVMPMemoryLimit(r.limitMB);
        wgResetVMPoolPeak();
        std::atomic<int> ready{0};
        std::atomic<int> failed{0};
        std::vector<std::vector<wgVMProfile*>> held(kThreads);
        std::vector<std::thread> ts;
        for (int t = 0; t < kThreads; ++t)
            ts.emplace_back([&, t] {
                zrerr().reset();
                ready.fetch_add(1);
                while (ready.load() < kThreads) std::this_thread::yield();
                for (int k = 0; k < kEach; ++k) {
                    wgVMProfile* p = wgAcquireVMP(g, r.complex);
                    if (!p) {
                        failed.fetch_add(1);
                        continue;
                    }
                    p->SetGrid(g, r.complex);
                    if (zrerr() || !p->allocated) failed.fetch_add(1);
                    held[t].push_back(p);
                }
            });
        for (std::thread& t : ts) t.join();
        const wgVMPoolCounts c = wgGetVMPoolCounts();
        EXPECT_EQ(failed.load(), 0);
        EXPECT_LE(c.peakMB - before, r.limitMB + one + 1e-9) << "the limit plus one profile";
        EXPECT_LE(c.inMemoryMB, r.limitMB + one + 1e-9);
        EXPECT_NEAR(c.heldMB, c.inMemoryMB, 1e-9) << "the running count matches the storage";
        EXPECT_GE(c.swapped, kThreads * kEach - int((r.limitMB + one) / one) - 1);
        // Every profile still reads back what it holds after swapping.
        for (auto& v : held)
            for (wgVMProfile* p : v) {
                wgVMPLine line;
                p->GetStoredLine(line, 3);
                EXPECT_EQ(line.size, 100);
            }
        for (auto& v : held)
            for (wgVMProfile* p : v) unref(p);
        wgSetVMPMemoryLimit(0);
        wgFreeSpareVMPs();
        EXPECT_NEAR(wgGetVMPoolCounts().heldMB, before, 1e-9) << "memory back to the start";
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        zrerr().reset();
    }
}

}  // namespace

#include "profilestress.h"

namespace {
TEST_F(ProfileTest, ThreadsSharingKeysNeverMixProfiles) { runProfileStress(2000, 8); }
}  // namespace
