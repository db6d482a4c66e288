#include "zrcore/platform/zrplatform.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        had = old != nullptr;
        saved = old ? old : "";
    }
    void TearDown() override
    {
        if (had)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool had = false;
    std::string saved;
};

TEST_F(TempDir, FollowsTmpdirWhenItIsAFolder)
{
    char tmpl[] = "/tmp/zrplatXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;

    struct {
        std::string env;
        std::string expected;
    } cases[] = {
        {dir, dir},
        {dir + "//", dir},           // trailing slashes dropped
        {dir + "/missing", "/tmp"},  // not a folder: the default
        {"", "/tmp"},
    };
    for (const auto& c : cases) {
        setenv("TMPDIR", c.env.c_str(), 1);
        EXPECT_EQ(zrPlatformTempDir(), c.expected) << c.env;
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(zrPlatformTempDir(), "/tmp");

    setenv("TMPDIR", dir.c_str(), 1);
    const std::string a = zrPlatformMakeTempFile("pre");
    ASSERT_EQ(a.compare(0, dir.size() + 4, dir + "/pre"), 0) << a;
    EXPECT_TRUE(zrPlatformPathExists(a.c_str()));
    EXPECT_TRUE(zrPlatformSameFile(a.c_str(), a.c_str()));
    unlink(a.c_str());
    EXPECT_FALSE(zrPlatformPathExists(a.c_str()));
    rmdir(dir.c_str());

    setenv("TMPDIR", "/proc", 1);  // a folder where no file can be made
    EXPECT_EQ(zrPlatformMakeTempFile("x"), "");
}

TEST(Platform, WorkingDirectoryAndClock)
{
    const std::string cwd = zrPlatformGetCWD();
    ASSERT_FALSE(cwd.empty());
    EXPECT_TRUE(zrPlatformSetCWD("/"));
    EXPECT_EQ(zrPlatformGetCWD(), "/");
    EXPECT_FALSE(zrPlatformSetCWD(nullptr));
    EXPECT_FALSE(zrPlatformSetCWD("/no/such/folder"));
    EXPECT_TRUE(zrPlatformSetCWD(cwd.c_str()));

    const auto t0 = zrPlatformMonotonicMicros();
    usleep(2000);
    const auto t1 = zrPlatformMonotonicMicros();
    EXPECT_GE(t1 - t0, 2000u);
}

}  // namespace

namespace {

// The address space this process has mapped, in megabytes.
double MappedMB()
{
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return double(pages) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

}  // namespace

// Under an address-space cap the heap keeps one arena: threads that
// allocate do not each take 64 MB of the cap, so what fits under it does
// not depend on how many threads happened to allocate.  The capped run is
// a process of its own, started under the cap (the setting is made as the
// library loads), the child test below.
TEST(Platform, UnderAnAddressSpaceCapThreadsShareOneHeap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory cannot be mapped under an address-space cap";
#endif
    const std::string out = std::string(::testing::TempDir()) + "arena_" + std::to_string(getpid()) + ".txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t bytes = rlim_t(3072) << 20;
        const rlimit cap = {bytes, bytes};
        setrlimit(RLIMIT_AS, &cap);
        setenv("ZR_ARENA_OUT", out.c_str(), 1);
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        execl("/proc/self/exe", "capped", "--gtest_filter=Platform.ArenaChild", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream f(out);
    double grown = -1;
    f >> grown;
    std::remove(out.c_str());
    ASSERT_GE(grown, 0.0) << "the child wrote nothing";
    // Eight threads: their stacks (8 MB each at most) and no arenas; eight
    // arenas would add 512 MB.
    EXPECT_LT(grown, 200.0) << "MB mapped by eight threads that each allocated";
}

TEST(Platform, ArenaChild)
{
    const char* out = std::getenv("ZR_ARENA_OUT");
    if (!out) GTEST_SKIP() << "the child of UnderAnAddressSpaceCapThreadsShareOneHeap";
    const double before = MappedMB();
    std::mutex m;
    std::condition_variable cv;
    int allocated = 0;
    bool release = false;
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&] {
            void* p = std::malloc(4096);
            std::unique_lock<std::mutex> l(m);
            ++allocated;
            cv.notify_all();
            cv.wait(l, [&] { return release; });
            std::free(p);
        });
    double grown;
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return allocated == 8; });
        grown = MappedMB() - before;
        release = true;
        cv.notify_all();
    }
    for (auto& t : threads) t.join();
    std::ofstream(out) << grown << "\n";
}
