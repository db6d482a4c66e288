// What a finite-difference mode tells a script about the calculation that
// found it, for the real engine as for the complex one: its grid, tolerance,
// oversampling and dimension as read-only variables, and its walls and grid
// in the mode's details text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"

namespace {

class FdmModePublish : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        // The registry is a single shared instance that outlives each test, so the engines are
        // registered just when the lookup does not already return id 7.
        if (reg.Find(7 | 0x40).id != 7) wgRegisterFDMEngines(reg);
    }
    void TearDown() override { zrerr().reset(); }
};

// Runs one search with the given engine type and hands back its first mode. If nothing is found
// the expectation fails and an empty wgEval is returned, so found[0] is not read from an empty
// list.
template <class Engine>
wgEval FirstBoxMode(int options)
{
    // Holds the guide for the whole search, since the engine is given a plain pointer to it.
    zrRefPtr<RWGuide> g = fdmtest::Box();
    Engine e(g.get());
    // The grid size 24 by 12 appears both in the parameter text and as arguments; the script
    // variables are later expected to report it.
    const std::vector<wgEval> found = cfdmtest::Search(e, options, "V1 24 12 0 3 1e-05 8", 1.0, 1, 24, 12);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_GE(found.size(), 1u);
    return found.empty() ? wgEval() : found[0];
}

std::string Said(wgtest::NamedInterp& cmd, const std::string& line)
{
    std::string out = cmd.Run(line);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    // Trailing newlines and blanks are stripped so that answers compare as bare numbers.
    return out;
}

TEST_F(FdmModePublish, RealAndComplexModesTellTheirGridAndWalls)
{
    for (const cfdmtest::EngineCase& r : cfdmtest::kBothEngines) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        wgEval m = r.complex ? FirstBoxMode<wgFDMEngineC>(cfdmtest::kComplexBit | 0x10)
                             : FirstBoxMode<wgFDMEngineR>(0x10);
        ASSERT_FALSE(HasFatalFailure());
        const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(m.solverParms.solvid);
        // Fatal, because the next statement calls through this pointer.
        ASSERT_NE(info.ops.describe, nullptr);
        const std::string text = info.ops.describe(m).Chars();
        EXPECT_NE(text.find("       lhsBC: METAL"), std::string::npos) << text;
        EXPECT_NE(text.find("   dimension: 3D\n       nxres: 24\n       nyres: 12\n"), std::string::npos) << text;
        wgtest::NamedInterp cmd("m", m);
        EXPECT_EQ(Said(cmd, "m.nxres"), "24");
        EXPECT_EQ(Said(cmd, "m.nyres"), "12");
        EXPECT_EQ(Said(cmd, "m.overSample"), "8");
        EXPECT_EQ(Said(cmd, "m.dimension"), "0");
        EXPECT_FALSE(zrerr()) << zrerr().chars();
    }
}

}  // namespace
