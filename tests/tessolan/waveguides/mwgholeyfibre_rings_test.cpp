// A holey fibre's ring count set as an expression over a project variable
// that later leaves the count's range: generating the guide, or solving
// for its modes, fails with the range message instead of building a fibre
// of another ring count, and succeeds again once the variable is back in
// range.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"

namespace {

using wgtest::TestPrj;

// A project manager and command interpreter of the fixtures below.
class HoleyFibreRingsBase : public ::testing::Test {
protected:
    // A variables node may be added to a project.
    void AllowVariables()
    {
        zrClassInfo* inProject[] = {&TestPrj::cinfo, nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), inProject, nullptr,
                                                          nullptr, zrVariablesNode::getTextBlockSignature(),
                                                          "Variables", 0, ""));
    }
    // The error a command leaves ("" for none), reset.
    std::string Run(const std::string& line)
    {
        cmd.Run(line);
        const std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

class HoleyFibreRings : public HoleyFibreRingsBase {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        wgtest::InstallFakeList();
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        zrMetaDataTable& t = manager.getMetaDataTable();
        t.AddNode(new zrMetaData(&TestPrj::cinfo, top, nullptr, nullptr, TestPrj::Sig(), "Project", 0, "prj"));
        AllowVariables();
        wgRegisterWaveguideNodeTypes(t);
    }
    void TearDown() override
    {
        manager.ProjectCloseAll();
        wgSetEVlistFactory(nullptr);
        zrerr().reset();
    }
};

TEST_F(HoleyFibreRings, ACountMovedOutOfRangeFailsTheGeneration)
{
    const std::string V = "app.subnodes[1].subnodes[1]", G = "app.subnodes[1].subnodes[2]";
    for (const std::string& line :
         {std::string("app.addsubnode(\"tessolan_prj\",\"pcf\")"),
          std::string("app.subnodes[1].addsubnode(\"zrVariablesNode\",\"vars\")"), V + ".addvariable(R)",
          V + ".setvariable(R, 2)", std::string("app.subnodes[1].addsubnode(\"mwguideNode\",\"guide\")"),
          G + ".width = 30", G + ".height = 30", G + ".insertshape(1,holeyfibre,15,15)", G + ".shapes[1].numrings = R"})
        ASSERT_EQ(Run(line), "") << line;
    const std::string generate = G + ".generaterwg(1.55,2,40,40,4,4,5,5)";
    const struct {
        const char* value;
        const char* message;  // "" when the generation succeeds
    } rows[] = {
        {"2", ""},
        {"1001", "numrings = 1001 is outside its allowed range: 0 to 1000\n"},
        {"-1", "numrings = -1 is outside its allowed range: 0 to 1000\n"},
        {"1", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        ASSERT_EQ(Run(V + ".setvariable(R, " + r.value + ")"), "");
        EXPECT_EQ(Run(generate + ".nslice()"), r.message);
    }
}

// The shape example's wire with a holey fibre laid over it, solved by the
// vectorial finite-difference solver on a coarse grid.  (A count too large
// is left to the generation above: clamped to 1000 rings it took minutes.)
class HoleyFibreRingsSolved : public HoleyFibreRingsBase {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        AllowVariables();
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
};

TEST_F(HoleyFibreRingsSolved, ACountMovedOutOfRangeFailsTheUpdate)
{
    const std::filesystem::path file = ribtest::Examples() / "waveguides" / "si_wire_mwg.prj";
    ASSERT_TRUE(manager.ProjectOpen(file.c_str(), "")) << zrerr().chars();
    const std::string P = "app.subnodes[1]", G = P + ".subnodes[1]", V = P + ".subnodes[2]";
    for (const std::string& line :
         {P + ".addsubnode(\"zrVariablesNode\",\"vars\")", V + ".addvariable(R)", V + ".setvariable(R, 1)",
          G + ".insertshape(1,holeyfibre,1,1)", G + ".shapes[1].claddingradius = 0.9", G + ".shapes[1].numrings = R",
          G + ".evlist.mlp.maxnmodes = 1", G + ".evlist.mlp.nx = 24", G + ".evlist.mlp.ny = 24",
          G + ".evlist.svp.buff = \"V1 24 24 0 100 0.0001 16\""})
        ASSERT_EQ(Run(line), "") << line;
    auto* list = static_cast<wgEVlistImpl*>(static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1])->getGuide()->getEVlist());
    ASSERT_NE(list, nullptr);
    const struct {
        const char* value;
        const char* message;  // "" when the update succeeds
    } rows[] = {
        {"-1", "numrings = -1 is outside its allowed range: 0 to 1000\n"},
        {"1", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        ASSERT_EQ(Run(V + ".setvariable(R, " + r.value + ")"), "");
        const std::string e = Run(G + ".evlist.update()");
        if (*r.message) {
            EXPECT_NE(e.find(r.message), std::string::npos) << e;
        } else {
            EXPECT_EQ(e, "");
            EXPECT_EQ(list->NModes(), 1);
        }
    }
}

}  // namespace
