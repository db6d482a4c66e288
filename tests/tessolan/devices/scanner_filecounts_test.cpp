// The device scanner's step count in a saved project, opened by command as
// a user opens it: read by the rule of the "nsteps" command (the field's
// whole text a whole number in range, "1e3" being 1000), or refused with a
// syntax error naming the field, its text and the line, and then no
// scanner takes a count from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../deviceproject_support.h"
#include "../ribproject_support.h"
#include "tessolan/devices/svscannode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

class ScannerFileCounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterScanNodeType(manager.getMetaDataTable());
        ASSERT_TRUE(ribtest::MakeTempDir("scancounts", root));
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }

    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(ScannerFileCounts, StepCountsAreReadAsTheCommandReadsThem)
{
    Do("app.addsubnode(\"tessolan_prj\",\"p\")");
    Do("app.subnodes[1].addsubnode(\"SVScanNode\",\"scan\")");
    Do("app.subnodes[1].subnodes[1].nsteps = 7");
    const fs::path saved = root / "scan.prj";
    Do("app.subnodes[1].savetofile(\"" + saved.string() + "\")");
    Do("app.closeall()");
    std::string text = ribtest::ReadFile(saved);
    const size_t at = text.find("7 //nstep");
    ASSERT_NE(at, std::string::npos) << text;

    const struct {
        const char* nstep;
        const char* message;  // "" when taken
        int value;
    } rows[] = {
        {"7", "", 7},
        {"1e3", "", 1000},
        {"5abc", "nstep = 5abc is not a number", 0},
        {"7.5", "nstep = 7.5 is not a whole number", 0},
        {"1e12", "nstep = 1e12 is outside its allowed range: -2147483647 to 2147483647", 0},
        {"nan", "nstep = nan is not a finite number", 0},
        // An emptied line is a comment line, which the reader passes: the
        // next line's two values are refused whole, not taken as the count.
        {"", "nstep = 0 1 is not a number: a blank splits a number or a name", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.nstep);
        std::string t = text;
        t.replace(at, 1, r.nstep);
        const fs::path f = root / "damaged.prj";
        std::ofstream(f, std::ios::trunc) << t;
        ResetSyntaxErrFlag();
        zrerr().reset();
        testing::internal::CaptureStdout();
        cmd.Run("app.openproject(\"" + f.string() + "\")");
        const std::string said = testing::internal::GetCapturedStdout();
        zrerr().reset();
        ASSERT_EQ(manager.ProjectCount(), 1) << said;
        zrProjectNode* p = manager.getNodes()[1];
        SVScanNode* s = p->getNodes().size() >= 1 ? dynamic_cast<SVScanNode*>(p->getNodes()[1]) : nullptr;
        if (*r.message == 0) {
            EXPECT_FALSE(GetSyntaxErrFlag()) << said;
            ASSERT_NE(s, nullptr) << said;
            EXPECT_EQ(s->nstep, r.value);
        } else {
            EXPECT_TRUE(GetSyntaxErrFlag());
            EXPECT_NE(said.find(r.message), std::string::npos) << said;
            EXPECT_NE(said.find(std::string("Syntax error on line:\n ") + r.nstep), std::string::npos) << said;
            // A scanner kept after its block failed holds a fresh one's
            // count, none from the refused text.
            if (s) {
                EXPECT_EQ(s->nstep, SVScanNode().nstep);
            }
        }
        Do("app.closeall()");
    }
}

}  // namespace
