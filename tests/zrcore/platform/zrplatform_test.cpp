#include "zrcore/platform/zrplatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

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
