// The optimiser's counts in a saved project, opened by command as a user
// opens it: each read by the rule of its command (the value's whole text a
// whole number in range, "1e3" being 1000), or refused with a syntax error
// naming the field and its text, the count then not taken from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ostrakine_fixture.h"

using ostest::Optimiser;

namespace {

std::string ReadText(const std::string& f)
{
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(Optimiser, SavedCountsAreReadAsTheCommandReadsThem)
{
    MakeFixtureT();
    Run("opt.params.maxfnevals = 77");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const std::string file = dir + "/P.osprj";
    ASSERT_TRUE(project->SaveToFile(file.c_str())) << zrerr().chars();
    manager->ProjectClose(project);
    project = nullptr;
    opt = nullptr;
    const std::string text = ReadText(file);
    const size_t at = text.find("MAXFUNCEVALS : 77");
    ASSERT_NE(at, std::string::npos) << text;
    const int fresh = OptimiserNode().getParms().maxfnevals;
    ASSERT_NE(fresh, 77);

    const struct {
        const char* key;  // the line's key, for the message
        const char* line;
        const char* message;  // "" when taken
        int maxfnevals;
    } rows[] = {
        {"MAXFUNCEVALS", "MAXFUNCEVALS : 77", "", 77},
        {"MAXFUNCEVALS", "MAXFUNCEVALS : 1e3", "", 1000},
        {"MAXFUNCEVALS", "MAXFUNCEVALS : 5abc", "MAXFUNCEVALS = 5abc is not a number", fresh},
        {"MAXFUNCEVALS", "MAXFUNCEVALS : 7.5", "MAXFUNCEVALS = 7.5 is not a whole number", fresh},
        {"MAXFUNCEVALS", "MAXFUNCEVALS : 5 6", "MAXFUNCEVALS = 5 6 is not a number: a blank splits", fresh},
        {"MAXFUNCEVALS", "MAXFUNCEVALS : -1", "MAXFUNCEVALS = -1 is outside its allowed range: 0 to 10000000", fresh},
        {"MAXFUNCEVALS", "MAXFUNCEVALS : inf", "MAXFUNCEVALS = inf is not a finite number", fresh},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        std::string t = text;
        t.replace(at, std::string("MAXFUNCEVALS : 77").size(), r.line);
        const std::string damaged = dir + "/damaged.osprj";
        std::ofstream(damaged, std::ios::trunc) << t;
        zrerr().reset();
        ResetSyntaxErrFlag();
        testing::internal::CaptureStdout();
        Run("app.openproject(\"" + damaged + "\")");
        const std::string said = testing::internal::GetCapturedStdout();
        zrerr().reset();
        ASSERT_EQ(manager->getNodes().size(), 1) << said;
        auto* o = dynamic_cast<OptimiserNode*>(manager->getNodes()[1]->FindNode("opt", nullptr, nullptr));
        if (*r.message == 0) {
            EXPECT_FALSE(GetSyntaxErrFlag()) << said;
            ASSERT_NE(o, nullptr) << said;
            EXPECT_EQ(o->getParms().maxfnevals, r.maxfnevals);
        } else {
            EXPECT_TRUE(GetSyntaxErrFlag()) << said;
            EXPECT_NE(said.find(r.message), std::string::npos) << said;
            if (o) {
                EXPECT_EQ(o->getParms().maxfnevals, r.maxfnevals);
            }
        }
        manager->ProjectClose(static_cast<zrProject*>(manager->getNodes()[1]));
        ASSERT_EQ(manager->getNodes().size(), 0);
    }
}
