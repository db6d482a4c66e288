// The settings block stored in a cached-run file is read as a block when
// runs are matched: a damaged one is shown as a warning and matches no
// run, one of another block type never matches.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ostrakine_fixture.h"

namespace {

using ostest::Optimiser;

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces the first occurrence of from in the file; false when absent.
bool Edit(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = FileText(path);
    const size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    WriteFileText(path, text);
    return true;
}

class StoredBlock : public Optimiser {
protected:
    void FirstRun()
    {
        MakeFixtureT();
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        ASSERT_EQ(opt->getCachedRunCount(), 1);
        path = opt->getCachedRunPath(1).Chars();
    }
    // "run" again with the unchanged settings; returns what it printed.
    std::string RunAgain()
    {
        testing::internal::CaptureStdout();
        Run("opt.run()");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(int(zrerr()), 0) << Err();
        return out;
    }
    std::string path;
};

TEST_F(StoredBlock, AnUnchangedBlockMatches)
{
    FirstRun();
    const std::string out = RunAgain();
    EXPECT_EQ(opt->getCachedRunCount(), 1);
    EXPECT_EQ(out.find("Missing"), std::string::npos) << out;
}

TEST_F(StoredBlock, ADamagedBlockIsShownAndMatchesNoRun)
{
    FirstRun();
    // The block's closing line lost: it cannot be read as a block.
    ASSERT_TRUE(Edit(path, "  end\nend\n", "  end\n"));
    const std::string out = RunAgain();
    EXPECT_NE(out.find("Missing \"end\" in block beginning"), std::string::npos) << out;
    EXPECT_NE(out.find("begin <SVOptimiser(1.2)> \"opt\""), std::string::npos) << out;
    EXPECT_EQ(opt->getCachedRunCount(), 2);
    // The damaged run is passed over, not removed; "loadcachedrun" without
    // an index now finds the new run, and shows the damaged one again.
    testing::internal::CaptureStdout();
    Run("opt.loadcachedrun()");
    const std::string again = testing::internal::GetCapturedStdout();
    EXPECT_EQ(int(zrerr()), 0) << Err();
    EXPECT_NE(again.find("Missing \"end\""), std::string::npos) << again;
    EXPECT_EQ(opt->getPointList().size(), 1);
}

TEST_F(StoredBlock, ABlockOfAnotherTypeNeverMatches)
{
    FirstRun();
    // The same lines under another block type.
    ASSERT_TRUE(Edit(path, "begin <SVOptimiser(1.2)>", "begin <SVOptimiserX(1.2)>"));
    RunAgain();
    EXPECT_EQ(opt->getCachedRunCount(), 2);
    // Type names are compared without regard to case.
    ASSERT_TRUE(Edit(opt->getCachedRunPath(2).Chars(), "begin <SVOptimiser(1.2)>", "begin <svoptimiser(1.2)>"));
    RunAgain();
    EXPECT_EQ(opt->getCachedRunCount(), 2);
}

}  // namespace
