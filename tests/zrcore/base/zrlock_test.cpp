/*
 * Tests the locks, the thread ids they rely on, the atomic counters and the log ring. The
 * spin-lock cases run once for a lock with its own word and once for a lock over a word of the
 * caller, checking the word's exact value as entries nest and unwind. Other threads probe
 * exclusion, mostly with joins and flags to fix the order of events. Collisions in the checking
 * lock end the program, so those cases run as death tests.
 */
#include "zrcore/base/zrlock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zrcore/base/zrtask.h"

namespace {

// The upper 16 bits hold the owner's id plus one and the lower 16 the nesting count. Adding one
// keeps a lock held by thread 0 distinct from a free one: id 0 with two entries gives 65536 + 2 =
// 65538, and a free lock is 0. The shift is done unsigned because large ids reach the sign bit.
int32_t heldWord(int id, int count) { return static_cast<int32_t>((static_cast<uint32_t>(id + 1) << 16) + count); }

// Both spin-lock kinds, through one interface, so each case runs on both.
struct SpinKind {
    const char* name;
    bool overCallerWord;
};

class SpinLockTest : public ::testing::TestWithParam<SpinKind> {
protected:
    // Declared before the lock that takes its address, so the word is already initialised when
    // that lock is built.
    int32_t callerWord = 0;
    zrSpinLock own{"own"};
    zrSpinLockI over{&callerWord, "over"};

    zrLockBase& lock() { return GetParam().overCallerWord ? static_cast<zrLockBase&>(over) : own; }
    int32_t word() { return GetParam().overCallerWord ? callerWord : own.getWord(); }
    // TryEnter is called on the concrete lock types, so the choice is made here and not through
    // lock().
    bool tryEnter() { return GetParam().overCallerWord ? over.TryEnter() : own.TryEnter(); }
};

TEST_P(SpinLockTest, NestedEntriesCountAndReleaseToZero)
{
    const int me = zrLockThreadId();
    EXPECT_EQ(me, 0) << "the test runner's main thread loaded the library";
    for (int i = 1; i <= 3; ++i) {
        lock().Enter(i == 2 ? "message is ignored" : nullptr);
        EXPECT_EQ(word(), heldWord(me, i));
    }
    for (int i = 2; i >= 0; --i) {
        lock().Exit();
        EXPECT_EQ(word(), i ? heldWord(me, i) : 0);
    }
}

TEST_P(SpinLockTest, TryEnterFailsAtOnceForOtherThreadAndNestsForOwner)
{
    lock().Enter();
    std::atomic<int> result{-1};
    // A try that waited for the owner would never return: the owner leaves
    // only after the join.
    std::thread other([&] { result = tryEnter() ? 1 : 0; });
    other.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(tryEnter());
    // The other thread's failed try must leave the count alone: one Enter and one successful
    // nested try make 2.
    EXPECT_EQ(word(), heldWord(0, 2));
    lock().Exit();
    lock().Exit();
    EXPECT_EQ(word(), 0);

    // Free: another thread takes it.
    std::thread taker([&] {
        result = tryEnter() ? 1 : 0;
        if (result) lock().Exit();
    });
    taker.join();
    EXPECT_EQ(result.load(), 1);
}

TEST_P(SpinLockTest, ExitOnFreeLockThrowsAndLeavesLockUsable)
{
    try {
        lock().Exit();
        FAIL() << "no exception";
    } catch (const zrTaskErr& e) {
        EXPECT_STREQ(e.getMsg(), "Bad spin-lock");
    }
    // The refused Exit must not push the count below zero; a damaged word would make the Enter
    // that follows hang or miscount.
    EXPECT_EQ(word(), 0);
    lock().Enter();
    EXPECT_EQ(word(), heldWord(0, 1));
    // Reset frees the lock without a matching Exit.
    lock().Reset();
    EXPECT_EQ(word(), 0);
}

// Threads that are neither the main thread nor pool workers must still
// exclude one another: a shared identity would let them all "re-enter".
TEST_P(SpinLockTest, ThreadsOutsideThePoolExcludeEachOther)
{
    constexpr int kThreads = 4, kRounds = 20000;
    long plain = 0;  // guarded only by the lock
    std::atomic<int> inside{0}, overlaps{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                zrAutoLock g(lock());
                // fetch_add returns the value before the addition, so anything but 0 means that
                // another thread was already inside.
                if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                ++plain;
                inside.fetch_sub(1);
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    // The plain counter is not atomic, so entries that overlap could lose increments; with
    // exclusion the sum is exactly 4 * 20000 = 80000.
    EXPECT_EQ(plain, long(kThreads) * kRounds);
    EXPECT_EQ(word(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpinLockTest,
                         ::testing::Values(SpinKind{"zrSpinLock", false}, SpinKind{"zrSpinLockI", true}),
                         [](const ::testing::TestParamInfo<SpinKind>& i) { return std::string(i.param.name); });

TEST(LockThreadId, UniqueAmongLiveThreadsAndRecycledAfterExit)
{
    EXPECT_EQ(zrLockThreadId(), 0);
    constexpr int kThreads = 6;
    std::vector<int> ids(kThreads, -1);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            ids[t] = zrLockThreadId();
            EXPECT_EQ(zrLockThreadId(), ids[t]) << "stable for the thread's life";
            EXPECT_EQ(zrTaskThreadId(), 0) << "outside the pool";
            // Each thread stays alive until all six have read their ids. If one ended early, its
            // id could be handed out again and the set below would hold fewer than six.
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
        });
    while (ready.load() < kThreads) std::this_thread::yield();
    go = true;
    for (auto& t : ts) t.join();
    std::set<int> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), size_t(kThreads));
    for (int id : ids) {
        EXPECT_GE(id, 1024);
        // 65534 is the largest id that fits the spin-lock word, since 65534 + 1 = 65535 fills its
        // upper 16 bits.
        EXPECT_LE(id, 65534);
    }
    // Ended threads give their ids back.
    int later = -1;
    std::thread([&] { later = zrLockThreadId(); }).join();
    EXPECT_TRUE(distinct.count(later)) << later;
}

TEST(CritSection, RecursiveSharedByCopiesAndExclusive)
{
    zrCritSection cs("cs");
    zrCritSection copy(cs);
    cs.Enter();
    copy.Enter("nested through the copy");
    std::atomic<bool> got{false};
    std::thread other([&] {
        copy.Enter();
        got = true;
        copy.Exit();
    });
    // The pause gives the other thread time to get in if the copy were a separate lock. On a slow
    // machine it can only let such a fault slip by, not make a correct lock fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load()) << "the copy is the same section";
    cs.Exit();
    // Two entries were made, one through each object, so one Exit still leaves the section held.
    EXPECT_FALSE(got.load());
    copy.Exit();
    other.join();
    EXPECT_TRUE(got.load());
}

TEST(TestLockDeathTest, SecondThreadEndsProgramNamingBothThreads)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statement runs in a child process, where the main thread enters first and so appears
    // with id 0. The second thread's id varies, hence the digit pattern.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the fatal text goes to standard output
            zrTestLock tl("guarded");
            tl.Enter("first");
            std::thread([&] { tl.Enter("second"); }).join();
        },
        ::testing::ExitedWithCode(1),
        "Fatal thread collision 1 in guarded; LockingThreadId=0 myThreadId=[0-9]+ lockMsg=first myMsg=second");
}

TEST(TestLock, OwnerReentersAndCounts)
{
    zrTestLock tl("t");
    tl.Enter("a");
    tl.Enter();
    EXPECT_EQ(tl.getCount(), 2);
    EXPECT_EQ(tl.getOwner(), 0);
    tl.Exit();
    tl.Exit();
    EXPECT_EQ(tl.getCount(), 0);
    // Sequential use by another thread is no collision.
    std::thread([&] {
        tl.Enter("b");
        tl.Exit();
    }).join();
    // Ownership ends when the count returns to 0, so a different thread may enter next without a
    // collision.
    EXPECT_EQ(tl.getCount(), 0);
}

TEST(TestLockDeathTest, ExitByOtherThreadAndUnderflowAreFatal)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            dup2(2, 1);
            zrTestLock tl("held");
            tl.Enter("x");
            std::thread([&] { tl.Exit(); }).join();
        },
        ::testing::ExitedWithCode(1), "Fatal thread collision 2 in held");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            zrTestLock tl("empty");
            tl.Exit();
        },
        ::testing::ExitedWithCode(1), "Bad spin-lock in empty");
}

TEST(AtomicCounter, ExactUnderContention)
{
    AtomicCounter c;
    long raw = 0;
    constexpr int kThreads = 4, kEach = 250000;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                c++;
                zrAtomicIncrement(raw);
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(long(c), long(kThreads) * kEach);
    EXPECT_EQ(raw, long(kThreads) * kEach);
    // Although written as postfix, the operator gives the value after the change, unlike the
    // built-in one: 1000000 becomes 999999, and that is returned.
    EXPECT_EQ(c--, long(kThreads) * kEach - 1) << "returns the new value";
    EXPECT_EQ(zrAtomicDecrement(raw), long(kThreads) * kEach - 1);
    AtomicCounter d;
    d = c;
    EXPECT_EQ(long(d), long(c));
    EXPECT_EQ(d = 7L, 7L);
}

TEST(TestLogRing, OverwritesOldestAndDumpsFromNext)
{
    TestLog* log = new TestLog;  // 312 kB: not on the stack
    // One call more than the 1000 entries: entry 1000 overwrites entry 0, and the dump starts at
    // the next slot to be overwritten, so entry 1 comes first and entry 1000 last.
    for (int i = 0; i < 1001; ++i) log->Append("entry %d", i);
    const std::string path = ::testing::TempDir() + "zrlock_testlog.txt";
    log->Dump(path.c_str());
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.front(), "entry 1");
    EXPECT_EQ(lines[998], "entry 999");
    EXPECT_EQ(lines.back(), "entry 1000") << "the 1001st call took the first entry";
    std::remove(path.c_str());

    // Fewer appends than entries: the unwritten ones come first, as empty lines.
    TestLog* fresh = new TestLog;
    // The 400 characters are cut to 311, which leaves room for the terminating null in an entry of
    // 312 bytes.
    fresh->Append("%s", std::string(400, 'x').c_str());
    fresh->Dump(path.c_str());
    std::ifstream in2(path);
    std::vector<std::string> l2;
    for (std::string l; std::getline(in2, l);) l2.push_back(l);
    ASSERT_EQ(l2.size(), 1000u);
    EXPECT_EQ(l2[0], "");
    EXPECT_EQ(l2.back(), std::string(311, 'x')) << "entries hold at most 311 characters";
    std::remove(path.c_str());
    fresh->Dump("/nonexistent-dir/x/log.txt");  // nothing happens
    delete fresh;
    delete log;
}

}  // namespace
