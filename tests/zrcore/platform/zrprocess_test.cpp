/*
 * Starts real programs through zrRunCommand and zrPlatformSpawnDetached and judges them by return
 * value and by the files they leave in a fresh folder for each test. With false as its last
 * argument zrRunCommand may return before the program has done its work, so such tests poll with
 * waitFor before looking; with true a shell runs the line to its end and the result can be read at
 * once.
 */
#include "zrcore/platform/zrprocess.h"
#include "zrcore/base/zrrun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class RunCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp puts the unique name in place of the X's.
        char tmpl[] = "/tmp/zrprocessXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!std::system(cmd.c_str());
    }
    // Names come in readdir order, unsorted, so comparing the whole list suits a folder with a
    // single entry.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    // The started program runs on its own; wait a while for its work.
    bool waitFor(const std::string& path) const
    {
        struct stat st;
        // 500 tries 10 ms apart give at least five seconds. Only existence is tested, not that the
        // file is completely written.
        for (int i = 0; i < 500; ++i) {
            if (::stat(path.c_str(), &st) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string dir;
};

TEST_F(RunCommand, ArgumentWithBlanksAndQuoteStaysOneArgument)
{
    // A shell would split this at the blanks, expand $(echo no) and end the command at the
    // semicolon. A single entry with exactly this name shows that none of that happened.
    const std::string name = "my file \"quoted\" 'x' $(echo no) ; a.txt";
    const std::string target = dir + "/" + name;
    EXPECT_EQ(zrRunCommand(ZRString("touch"), ZRString(target.c_str()), false), 0);
    ASSERT_TRUE(waitFor(target));
    EXPECT_EQ(entries(), std::vector<std::string>{name});
}

TEST_F(RunCommand, ProgramThatCannotStartGivesOne)
{
    EXPECT_EQ(zrRunCommand(ZRString("zr-no-such-program-here"), ZRString("x"), false), 1);
    EXPECT_EQ(zrRunCommand(ZRString(""), ZRString("x"), false), 1);
    // An empty list has not even a program name.
    EXPECT_EQ(zrPlatformSpawnDetached({}), 1);
}

TEST_F(RunCommand, ShellLineRunsToTheEndAndGivesItsStatus)
{
    const std::string out = dir + "/out.txt";
    EXPECT_EQ(zrRunCommand(ZRString("echo"), ZRString(("one two > '" + out + "'").c_str()), true), 0);
    std::ifstream in(out);  // already written: the shell form waits
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "one two\n");
    // The plain exit code is expected, not the raw wait status, which on Linux would be 768 for
    // exit code 3.
    EXPECT_EQ(zrRunCommand(ZRString("exit"), ZRString("3"), true), 3);
}

TEST_F(RunCommand, ChildGetsNoInheritedDescriptors)
{
    // A descriptor of ours (as the script server's socket would be) must not
    // be open in the child.
    const std::string mine = dir + "/held";
    // Opened without close-on-exec and kept open across the spawn, so a plain fork and exec would
    // hand it down.
    std::FILE* held = std::fopen(mine.c_str(), "w");
    ASSERT_NE(held, nullptr);
    const int fd = fileno(held);
    const std::string report = dir + "/report";
    // The answer is written under a temporary name and then renamed, so once waitFor sees the
    // report its word is complete.
    const std::string script = "if [ -e /proc/self/fd/" + std::to_string(fd) +
                               " ]; then echo open; else echo closed; fi > '" + report + ".tmp' && mv '" + report +
                               ".tmp' '" + report + "'";
    EXPECT_EQ(zrPlatformSpawnDetached({"sh", "-c", script}), 0);
    ASSERT_TRUE(waitFor(report));
    std::ifstream in(report);
    std::string word;
    in >> word;
    EXPECT_EQ(word, "closed");
    std::fclose(held);
}

}  // namespace
