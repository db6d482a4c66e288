// Killing a process while it saves a project never leaves a project file and
// a state pack that are taken for each other: after every kill the file
// opens, and its pack is either the one saved with it or recognised as
// another version's and not loaded.  The next save clears what the killed
// one left behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrproject_fixture.h"

using namespace tfix;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The generation a saved pack holds: the number after the last "gen=".
int PackGeneration(const std::string& pack)
{
    const size_t at = pack.rfind("gen=");
    return at == std::string::npos ? -1 : std::atoi(pack.c_str() + at + 4);
}

class KilledSaves : public ProjectTree {
protected:
    void SetUp() override
    {
        ProjectTree::SetUp();
        char tmpl[] = "/tmp/zrsavekill_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir.c_str()));
    }
    void TearDown() override
    {
        SFHandler::InitialiseCacheDir("");
        ProjectTree::TearDown();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string dir;
};

TEST_F(KilledSaves, ProjectAndPackNeverDisagreeAfterAKill)
{
    TProject* p = MakeProject("K");
    const std::string file = dir + "/keep.prj";
    const std::string pack = dir + "/keep_prj.sta";
    const std::string padding(32 * 1024, 'x');  // long enough to be caught mid-write
    auto saveGeneration = [&](int g) {
        p->value = g;
        c->state = padding + "gen=" + std::to_string(g);
        return p->SaveToFile(file.c_str());
    };
    ASSERT_TRUE(saveGeneration(1)) << Err();

    std::mt19937 random(12345);
    int stale = 0;
    for (int kill = 0; kill < 100; ++kill) {
        const int base = 1000 * (kill + 1);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!std::freopen("/dev/null", "w", stdout)) _exit(2);
            for (int g = base;; ++g) saveGeneration(g);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        // The file reads as a whole project of one generation.
        const std::string text = ReadFile(file);
        const size_t at = text.find("value ");
        ASSERT_NE(at, std::string::npos) << "kill " << kill;
        const int g = std::atoi(text.c_str() + at + 6);
        testing::internal::CaptureStdout();
        const bool opened = manager->ProjectOpen(file.c_str(), "L");
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(opened) << "kill " << kill << ": " << Err();
        manager->ProjectClose(static_cast<zrProject*>(manager->getNodes()[2]));
        if (out.find("does not belong") != std::string::npos) {
            ++stale;
            EXPECT_NE(PackGeneration(ReadFile(pack)), g) << "kill " << kill;
        } else {
            EXPECT_NE(out.find("loading statefile"), std::string::npos) << out;
            EXPECT_EQ(PackGeneration(ReadFile(pack)), g) << "kill " << kill;
        }
    }
    std::printf("kills that fell between the two renames: %d of 100\n", stale);

    // The next save leaves no temporary file of the killed ones.
    ASSERT_TRUE(saveGeneration(1)) << Err();
    EXPECT_EQ(std::system(("test $(ls -A " + dir + " | grep -c '^\\.keep') -eq 0").c_str()), 0);
}

}  // namespace
