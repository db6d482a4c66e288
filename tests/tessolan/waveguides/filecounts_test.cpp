// Counts in project files are read by the rule of their commands, through
// the project's open as a user does it: a field's whole text must be a
// whole number in its range ("1e2" is 100; "7.5", "5abc", "-1" for a mode
// count and 0 for a grid are not), an empty field never takes its
// neighbour's text, and a refused line leaves every value it holds as it
// was, with a syntax error naming the field, its text and the line.  Every
// project shipped with the program opens unchanged without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessolan/deviceproject_support.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

class FileCounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("filecounts", root));
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    // Opens the file by command; what the open printed.
    std::string Open(const fs::path& file)
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        cmd.Run("app.closeall()");
        testing::internal::CaptureStdout();
        cmd.Run("app.openproject(\"" + file.string() + "\")");
        const std::string out = testing::internal::GetCapturedStdout();
        zrerr().reset();
        return out;
    }
    std::string Value(const std::string& what)
    {
        std::string out = cmd.Run(what);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // The file with the line holding `mark` replaced by `line`.
    fs::path WithLine(const fs::path& from, const std::string& mark, const std::string& line)
    {
        std::ifstream in(from);
        std::string text, l;
        bool found = false;
        while (std::getline(in, l)) {
            if (!found && l.find(mark) != std::string::npos) {
                l = line;
                found = true;
            }
            text += l + "\n";
        }
        EXPECT_TRUE(found) << mark;
        const fs::path to = root / from.filename();
        std::ofstream(to, std::ios::trunc) << text;
        return to;
    }

    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(FileCounts, EveryShippedProjectOpensWithoutASyntaxError)
{
    std::vector<fs::path> files;
    for (const fs::path& top : {ribtest::Examples(), fs::path(ZR_SOURCE_DIR) / "tests" / "data" / "projects"})
        for (const auto& e : fs::recursive_directory_iterator(top))
            // The core's own fixtures (projects of its test node types) are
            // opened by the core's tests.
            if (e.path().extension() == ".prj" && ribtest::ReadFile(e.path()).find("<tstprj(") == std::string::npos)
                files.push_back(e.path());
    ASSERT_GE(files.size(), 6u);
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const std::string out = Open(f);
        EXPECT_FALSE(GetSyntaxErrFlag()) << out;
        EXPECT_EQ(manager.ProjectCount(), 1);
    }
}

TEST_F(FileCounts, SolverSettingsCountsAreReadWholeOrNotAtAll)
{
    const fs::path rib = ribtest::Examples() / "waveguides" / "si_rib.prj";
    const std::string mark = "// maxNmodes zidodOpt nx ny";
    const std::string mlp = "app.subnodes[1].subnodes[1].evlist.mlp.";
    struct Case {
        std::string line;
        std::string message;  // "" when the line is taken
        const char* maxnmodes;
        const char* nx;
        const char* ny;
    };
    // The values of a fresh mode list, which a refused line leaves.
    const char* kMax = "10";
    const char* kNx = "120";
    const char* kNy = "90";
    const std::vector<Case> cases = {
        {"4 0 130 80", "", "4", "130", "80"},
        {"4 0 1e2 80", "", "4", "100", "80"},
        {"-1 0 130 80", "maxNmodes = -1 is outside its allowed range", kMax, kNx, kNy},
        {"4.5 0 130 80", "maxNmodes = 4.5 is not a whole number", kMax, kNx, kNy},
        {"4 0 0 80", "nx = 0 is outside its allowed range", kMax, kNx, kNy},
        {"4 0 7.5 80", "nx = 7.5 is not a whole number", kMax, kNx, kNy},
        {"4 0 5abc 80", "nx = 5abc is not a number", kMax, kNx, kNy},
        {"4 0  80", "ny is missing", kMax, kNx, kNy},
        {"4 0 130 1e9", "ny = 1e9 is outside its allowed range", kMax, kNx, kNy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string out = Open(WithLine(rib, mark, "      " + c.line + "  " + mark));
        ASSERT_EQ(manager.ProjectCount(), 1) << out;
        EXPECT_EQ(GetSyntaxErrFlag(), !c.message.empty()) << out;
        if (!c.message.empty()) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
            EXPECT_NE(out.find("parse error in line\n" + c.line), std::string::npos) << out;
        }
        EXPECT_EQ(Value(mlp + "maxnmodes"), c.maxnmodes);
        EXPECT_EQ(Value(mlp + "nx"), c.nx);
        EXPECT_EQ(Value(mlp + "ny"), c.ny);
    }
}

TEST_F(FileCounts, PeriodCountsAreWholeNumbersFromOne)
{
    const fs::path device = ribtest::Examples() / "devices" / "u_device.prj";
    const std::string mark = "//nperiod cdsref cdjref";
    // The periodic section: the device's fifth element.
    const std::string nperiod = "app.subnodes[1].subnodes[3].cdev.eltlist[5].nperiod";
    struct Case {
        const char* nperiod;
        const char* message;
        const char* value;  // a refused count leaves a new section's 1
    } cases[] = {
        {"3", "", "3"},
        {"1e1", "", "10"},
        {"7.5", "nperiod = 7.5 is not a whole number", "1"},
        {"0", "nperiod = 0 is outside its allowed range: 1 to 2147483647", "1"},
        {"2x", "nperiod = 2x is not a number", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nperiod);
        const std::string out = Open(WithLine(device, mark, std::string("        ") + c.nperiod + " 1 1 " + mark));
        ASSERT_EQ(manager.ProjectCount(), 1) << out;
        EXPECT_EQ(GetSyntaxErrFlag(), *c.message != 0) << out;
        if (*c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
        EXPECT_EQ(Value(nperiod), c.value);
    }
}

}  // namespace
