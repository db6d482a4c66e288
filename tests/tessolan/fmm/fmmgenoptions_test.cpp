// The generator options of the film mode matching solver's text: what its
// registry row reads from the text, and a shape guide whose mode list holds
// that text turned into slices with them by the guide's command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/shape_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"

namespace {

// A lookup that misses comes back as a row with a different id, so comparing the ids decides
// whether the FMM engines still have to be registered. Once the row is there, later calls leave
// the registry alone, and the tests can run in any order.
const wgCalcEngineInfo& FmmRow(int id)
{
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(id).id != id) wgRegisterFMMEngines(reg);
    return reg.Find(id);
}

}  // namespace

TEST(FMMGenOptions, TheTextsOptionsWithDimensionZero)
{
    zrerr().reset();
    struct Row {
        const char* name;
        const char* text;
        // Expected options in the order of the text's fourth to tenth numbers. In the first row 30
        // 0 1 are the solver's own settings, then 100 lands in sx and the final 8 in ny.
        int sx, sy, px, py, mode, nx, ny;
    } const rows[] = {
        {"all ten numbers", "V2 30 0 1 100 200 10 20 3 7 8", 100, 200, 10, 20, 3, 7, 8},
        {"version 2 without options", "V2 30 0 1", 300, 300, 15, 25, 0, 5, 5},
        {"first version", "V1 30 2.5 2", 300, 300, 15, 25, 0, 5, 5},
        {"unreadable text", "V2 x", 300, 300, 15, 25, 0, 5, 5},
    };
    for (int id : {kFMMSolverIdReal, kFMMSolverIdComplex}) {
        const wgCalcEngineInfo& e = FmmRow(id);
        ASSERT_NE(e.ops.getGenOptions, nullptr) << id;
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(id));
            wgSolverParms p;
            p.solvid = id | 0x40;
            p.lambda = 1.55;
            p.buff = r.text;
            // dimension and sampleXRES start at values no row expects, so the results checked
            // below can only come from the call.
            int dimension = 2;
            NEPOptions o;
            o.sampleXRES = 1;
            e.ops.getGenOptions(p, dimension, o);
            EXPECT_EQ(dimension, 0);
            EXPECT_EQ(o.sampleXRES, r.sx);
            EXPECT_EQ(o.sampleYRES, r.sy);
            EXPECT_EQ(o.profileXRES, r.px);
            EXPECT_EQ(o.profileYRES, r.py);
            EXPECT_EQ(o.genMode, r.mode);
            EXPECT_EQ(o.nxHint, r.nx);
            EXPECT_EQ(o.nyHint, r.ny);
        }
    }
    zrerr().reset();
}

// A 4 x 2 um shape guide cut uniformly (generator mode 2) into as many
// slices as its FMM list's text asks for.
TEST(FMMGenOptions, AShapeGuideIsCutAsItsListsTextSays)
{
    zrerr().reset();
    // Called only to get the engines registered; the row itself is not needed.
    FmmRow(kFMMSolverIdReal);
    // The factory is global state. It is removed again at the end, after the inner block has
    // destroyed the node.
    wgInstallEVlistFactory();
    {
        MWGuideNode node;
        MWGuide& g = static_cast<MWGuide&>(*node.getGuide());
        g.width = 4.0;
        g.height = 2.0;
        ASSERT_NE(wgtest::AddShape(g, "RECTANGLE(2,1)", 2.0, 1.0, 3.5), nullptr);
        g.Prepare(true, 0);
        wgtest::NamedInterp cmd("wg", node);
        // Both counts run on the same node, so the second pass shows that a changed text leads to
        // a new cut.
        for (int slices : {4, 6}) {
            SCOPED_TRACE(slices);
            cmd.Run("wg.evlist.svp.solvid = 65");
            cmd.Run("wg.evlist.svp.lambda = 1.55");
            // The count is the sixth number, profileXRES, and the eighth selects mode 2. With 4,
            // the 4 um width is cut into slices of 1 um.
            cmd.Run("wg.evlist.svp.buff = \"V2 30 0 1 300 300 " + std::to_string(slices) + " 2 2 5 5\"");
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            cmd.Run("wg.generaterwg().nslice()");
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_EQ(std::atoi(cmd.last.c_str()), slices) << cmd.last;
        }
    }
    wgSetEVlistFactory(nullptr);
    zrerr().reset();
}
