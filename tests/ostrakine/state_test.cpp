// The node's state file (the number of cached runs) and a whole project
// saved and opened again with every setting intact.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"

namespace {

using ostest::kFixtureTBlock;
using ostest::Optimiser;

// A state file as the state-file layer writes it: its header (format 1, the
// class name in 16 bytes, the state version, an empty checksum) and then
// the given 32-bit values.
std::string StateFile(const std::string& path, int32_t version, const std::vector<int32_t>& values)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    const int32_t format = 1;
    std::fwrite(&format, 4, 1, f);
    char name[16] = "OptimiserNode";
    std::fwrite(name, 1, 16, f);
    std::fwrite(&version, 4, 1, f);
    const uint32_t sum[4] = {0, 0, 0, 0};
    std::fwrite(sum, 4, 4, f);
    for (int32_t v : values) std::fwrite(&v, 4, 1, f);
    std::fclose(f);
    return path;
}

// Writes the node's state with the given count, then puts the file in the
// place of its state file and loads it as opening a project does.
TEST_F(Optimiser, StateFileCountsAreBounded)
{
    MakeFixtureT();
    const char* path = opt->getSFHandler().RegisterSFHandle("0");
    ASSERT_TRUE(path && *path);
    struct Row {
        const char* name;
        int32_t version;
        std::vector<int32_t> values;
        int count;
    };
    const std::vector<Row> rows = {
        {"a count", 1, {7}, 7},
        {"the largest count", 1, {100000}, 100000},
        {"a count above the bound", 1, {100001}, 0},
        {"a negative count", 1, {-1}, 0},
        {"a file that ends early", 1, {}, 0},
        {"a newer state version", 2, {5}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(StateFile(path, row.version, row.values), path);
        opt->Prepare();
        EXPECT_EQ(opt->getCachedRunCount(), row.count);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    }
}

TEST_F(Optimiser, SaveAndReopenKeepSettingsAndState)
{
    MakeFixtureT();
    Run("opt.params.minboxsize=4e-7");
    Run(R"~(opt.params.getuserobjfunc("f").addinstruction("evlist.svp.buff=\"V2 30 0 1\"","a"))~");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const std::string settings = Block(opt);
    // A count as a run would have left it, in the node's own state file.
    const char* path = opt->getSFHandler().RegisterSFHandle("0");
    ASSERT_EQ(StateFile(path, 1, {3}), path);
    opt->Prepare();
    ASSERT_EQ(opt->getCachedRunCount(), 3);

    const std::string file = dir + "/P.osprj";
    // Saving writes the block, which writes the state again.
    ASSERT_TRUE(project->SaveToFile(file.c_str())) << zrerr().chars();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    manager->ProjectClose(project);
    project = nullptr;
    opt = nullptr;
    ASSERT_EQ(manager->getNodes().size(), 0);

    ASSERT_TRUE(manager->ProjectOpen(file.c_str(), "")) << zrerr().chars();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(manager->getNodes().size(), 1);
    auto* reopened = dynamic_cast<OptimiserNode*>(manager->getNodes()[1]->FindNode("opt", nullptr, nullptr));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Block(reopened), settings);
    EXPECT_EQ(reopened->getParms().minboxsize, 4e-7);
    EXPECT_EQ(reopened->getCachedRunCount(), 3);
    // The rest starts afresh.
    EXPECT_EQ(reopened->getPointList().size(), 0);
    EXPECT_EQ(reopened->getRunParms().indepvarlist.size(), 0);
    Run("Ref& opt2 = app.findnode(\"P/opt\")");
    EXPECT_EQ(Run("opt2.params.indepvarlist[1].minval"), "-5");
}

}  // namespace
