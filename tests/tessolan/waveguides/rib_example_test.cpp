// The silicon rib example of examples/waveguides/: its command script is run
// as a script would send it, in a copy of the examples tree, and what it
// saves must be the checked-in project; the project then reopens equal and
// its materials give the silicon and oxide indices at 1.55 um.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "tessolan/shell/tsengines.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

using ribtest::CwdKeeper;
using ribtest::ReadLines;

// The guide's own block: the header names the program that saved the file
// and when, and the mode-list settings name the solver as the program's
// registry spells it; neither belongs to the structure, nor do the comment
// lines that explain the checked-in file (a script writes none).
std::vector<std::string> GuideBlock(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    int depth = 0;
    for (const auto& l : lines) {
        const auto first = l.find_first_not_of(' ');
        const std::string t = first == std::string::npos ? "" : l.substr(first);
        if (depth == 0 && t.rfind("begin <rwg_wguide", 0) != 0) continue;
        if (t.rfind("//", 0) == 0) continue;
        out.push_back(l);
        if (t.rfind("begin ", 0) == 0) ++depth;
        if (t == "end" && --depth == 0) break;
    }
    return out;
}

class RibExample : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        // The program registers its solvers before it reads a project.
        ribtest::InstallProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("wgribex", root));
        ribtest::CopyRibMaterials(root);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }

    RWGuide* RibOf(zrProjectNode* project)
    {
        if (!project || project->getNodes().size() != 1) return nullptr;
        WGuideNode* n = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
        return n ? dynamic_cast<RWGuide*>(n->getGuide()) : nullptr;
    }

    const fs::path examples = ribtest::Examples();
    fs::path root;
    zrProjectManager manager;
};

struct LayerRow {
    const char* name;
    int slice;
    std::vector<double> sizes;  // bottom up
    std::vector<const char*> materials;
};

TEST_F(RibExample, ScriptBuildsTheCheckedInProjectWhichReopensEqual)
{
    CwdKeeper keep;
    // The shipped project lies beside the script, as in examples/.
    fs::copy_file(examples / "waveguides" / "si_rib.prj", root / "waveguides" / "si_rib.prj");
    fs::current_path(root / "waveguides");
    wgtest::AppInterp cmd;
    ribtest::RunExampleScript(cmd, "si_rib.cmd");
    if (HasFatalFailure()) return;
    ASSERT_EQ(manager.getNodes().size(), 1);
    RWGuide* rib = RibOf(manager.getNodes()[1]);
    ASSERT_NE(rib, nullptr);
    ASSERT_EQ(rib->nSlices(), 3);
    EXPECT_EQ(rib->slice(1).slab.get(), rib->slice(2).slab.get()) << "one local slab for all slices";
    EXPECT_EQ(rib->slice(3).slab.get(), rib->slice(2).slab.get());
    double w = 0, h = 0;
    rib->GetSize(w, h);
    EXPECT_NEAR(w, 4.5, 1e-12);
    EXPECT_NEAR(h, 3.22, 1e-12);

    const std::vector<LayerRow> rows = {
        {"etched side: 0.09 um silicon slab, oxide above", 1, {2, 0.09, 1.13}, {"oxide", "si_1550", "oxide"}},
        {"ridge: 0.22 um silicon", 2, {2, 0.22, 1}, {"oxide", "si_1550", "oxide"}},
        {"other side", 3, {2, 0.09, 1.13}, {"oxide", "si_1550", "oxide"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wgSlabWG s;
        rib->GetSliceSlab(row.slice, s);
        ASSERT_EQ(s.nLayers(), static_cast<int>(row.sizes.size()));
        for (int k = 1; k <= s.nLayers(); ++k) {
            EXPECT_NEAR(s.layer(k).size.GetValue(), row.sizes[k - 1], 1e-12) << k;
            EXPECT_STREQ(s.layer(k).getMaterialName().Chars(), row.materials[k - 1]) << k;
        }
    }

    // The materials at 1.55 um, computed here from the database's own
    // formulas: silicon 3.4757 at its reference wavelength, the oxide's
    // one-term Sellmeier n^2 = 1 + 1.0996 l^2 / (l^2 - 0.0092).
    Materbase* db = rib->getEVlist()->GetMaterbase();
    ASSERT_NE(db, nullptr);
    rib->Prepare(1.55, db);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const double l2 = 1.55 * 1.55;
    const double nOx = std::sqrt(1 + 1.0996 * l2 / (l2 - 0.0092));
    struct Probe {
        const char* name;
        double x, y, n;
    } probes[] = {
        {"ridge core", 2.25, 2.11, 3.4757},     {"ridge top edge inside", 2.25, 2.219, 3.4757},
        {"side slab", 1.0, 2.05, 3.4757},       {"etched above the side slab", 1.0, 2.15, nOx},
        {"buried oxide", 2.25, 1.0, nOx},       {"cover above the ridge", 2.25, 2.5, nOx},
        {"right side slab", 3.5, 2.01, 3.4757},
        // Back across two slice edges with the same work space: each slice
        // keeps its own cut of the stack.
        {"side slab again", 1.0, 2.05, 3.4757}, {"etched above the side slab again", 1.0, 2.15, nOx},
        {"ridge above the side slab's height again", 2.25, 2.15, 3.4757},
    };
    wgGetRixWorkSp ws;
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        CStensor eps;
        rib->GetEpsAt(eps, p.x, p.y, ws);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(eps[1].real(), p.n * p.n, 1e-9);
        EXPECT_NEAR(eps[1].imag(), 0.0, 1e-12);
    }
    rib->FreeWorkSpace(ws);
    EXPECT_NEAR(static_cast<wgEVlistImpl*>(rib->getEVlist())->GetSolverParms().lambda.GetValue(), 1.55, 1e-15);

    // The script saves under a name of its own: the shipped example beside
    // it keeps its text, notes included.
    EXPECT_EQ(ribtest::ReadFile(root / "waveguides" / "si_rib.prj"),
              ribtest::ReadFile(examples / "waveguides" / "si_rib.prj"));
    // What the script saved is the checked-in example's guide.
    const auto saved = GuideBlock(ReadLines(root / "waveguides" / "si_rib_built.prj"));
    const auto checkedIn = GuideBlock(ReadLines(examples / "waveguides" / "si_rib.prj"));
    ASSERT_GT(saved.size(), 10u);
    EXPECT_EQ(saved, checkedIn);
    ResetSyntaxErrFlag();

    const CheckSum built = rib->GetCheckSum(2, nullptr);
    ASSERT_TRUE(manager.ProjectClose(static_cast<zrProject*>(manager.getNodes()[1])));
    ASSERT_EQ(manager.getNodes().size(), 0);

    // Reopened from what the script saved.
    ResetSyntaxErrFlag();
    ASSERT_TRUE(manager.ProjectOpen((root / "waveguides" / "si_rib_built.prj").c_str(), "")) << zrerr().chars();
    EXPECT_FALSE(GetSyntaxErrFlag());
    RWGuide* again = RibOf(manager.getNodes()[1]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCheckSum(2, nullptr), built);
    ASSERT_TRUE(manager.ProjectClose(static_cast<zrProject*>(manager.getNodes()[1])));

    // Reopened from the checked-in file in its own folder.
    ASSERT_TRUE(manager.ProjectOpen((examples / "waveguides" / "si_rib.prj").c_str(), "")) << zrerr().chars();
    RWGuide* back = RibOf(manager.getNodes()[1]);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(GetSyntaxErrFlag()) << "the checked-in file reads without a syntax error";
    ASSERT_EQ(back->nSlices(), 3);
    EXPECT_EQ(back->slice(1).slab.get(), back->slice(3).slab.get()) << "sharing survives the file";
    EXPECT_EQ(back->slice(1).slab.get(), back->slice(2).slab.get());
    Materbase* db2 = back->getEVlist()->GetMaterbase();
    ASSERT_NE(db2, nullptr);
    EXPECT_EQ(back->GetCheckSum(2, nullptr), built);
    EXPECT_NEAR(static_cast<wgEVlistImpl*>(back->getEVlist())->GetSolverParms().lambda.GetValue(), 1.55, 1e-15);
}

// Saved into another folder, the rib keeps its material database: the
// name is written from the new folder (or absolute where no relative path
// reaches it), the project reopens from there with the database, and a
// later save in place keeps the name.  A database that is not there is
// reported as a missing file, not as a syntax error.
TEST_F(RibExample, SaveAsIntoAnotherFolderKeepsTheMaterialDatabase)
{
    const fs::path prj = root / "waveguides" / "si_rib.prj";
    fs::copy_file(examples / "waveguides" / "si_rib.prj", prj);
    svRegisterDeviceNodeType(manager.getMetaDataTable());
    fs::path other;
    ASSERT_TRUE(ribtest::MakeTempDir("wgribas", other));
    const struct {
        const char* label;
        fs::path to;
    } cases[] = {
        {"a folder below the tree", root / "elsewhere" / "deeper" / "copy.prj"},
        {"a folder in another tree", other / "copy.prj"},
    };
    wgtest::AppInterp cmd;
    const std::string db = fs::canonical(root / "materials" / "silicon.mat").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directories(c.to.parent_path());
        ASSERT_TRUE(manager.ProjectOpen(prj.c_str(), "")) << zrerr().chars();
        // A device beside the rib names the same database.
        ribtest::Do(cmd, "app.subnodes[1].addsubnode(\"SVdeviceNode\",\"dev\")");
        ribtest::Do(cmd, "app.subnodes[1].subnodes[2].setmaterbase(\"../materials/silicon.mat\")");
        ribtest::Do(cmd, "app.subnodes[1].savetofile(\"" + c.to.string() + "\")");
        ASSERT_TRUE(manager.ProjectClose(static_cast<zrProject*>(manager.getNodes()[1])));
        ResetSyntaxErrFlag();
        ASSERT_TRUE(manager.ProjectOpen(c.to.c_str(), "")) << zrerr().chars();
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_FALSE(GetSyntaxErrFlag());
        EXPECT_EQ(ribtest::Do(cmd, "app.subnodes[1].subnodes[1].materbasename"), db + "\n");
        auto* dev = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[2]);
        ASSERT_NE(dev, nullptr);
        ASSERT_NE(dev->Element(), nullptr);
        ASSERT_NE(dev->Element()->GetMaterbase(), nullptr);
        EXPECT_EQ(dev->Element()->GetMaterbase()->fileName, db);
        // Saved again where it now is, the name stays.
        const std::string first = ribtest::ReadFile(c.to);
        ribtest::Do(cmd, "app.subnodes[1].savetofile()");
        const std::string second = ribtest::ReadFile(c.to);
        auto nameLine = [](const std::string& text) {
            const size_t at = text.find("silicon.mat\"");
            const size_t from = text.rfind('"', at);
            return at == std::string::npos ? std::string() : text.substr(from, at + 12 - from);
        };
        EXPECT_NE(nameLine(first), "\"../materials/silicon.mat\"");
        EXPECT_EQ(nameLine(second), nameLine(first));
        ASSERT_TRUE(manager.ProjectClose(static_cast<zrProject*>(manager.getNodes()[1])));
        zrerr().reset();
    }

    // The database taken away: a missing file, said as such.
    fs::rename(root / "materials" / "silicon.mat", root / "materials" / "gone.mat");
    ResetSyntaxErrFlag();
    manager.ProjectOpen(cases[0].to.c_str(), "");
    const std::string msg = zrerr().chars();
    zrerr().reset();
    EXPECT_NE(msg.find("Could not find material file"), std::string::npos) << msg;
    EXPECT_NE(msg.find("materials/silicon.mat"), std::string::npos) << "where it was looked for: " << msg;
    EXPECT_EQ(msg.find("syntax error"), std::string::npos) << msg;
    ribtest::RemoveDir(other);
}

}  // namespace

// After a Save As into another folder the open project names its database as
// the written file does: the device's `materbasename` is the name in the
// file and the one the reopened project reads, and the device loads its
// database again by that name (before, the open project kept the old name,
// which from the new folder reaches nothing).
TEST_F(RibExample, SaveAsRenamesTheDatabaseInTheOpenProjectAsInItsFile)
{
    const fs::path prj = root / "waveguides" / "si_rib.prj";
    fs::copy_file(examples / "waveguides" / "si_rib.prj", prj);
    svRegisterDeviceNodeType(manager.getMetaDataTable());
    fs::path other;
    ASSERT_TRUE(ribtest::MakeTempDir("wgribname", other));
    const struct {
        const char* label;
        fs::path to;
        const char* name;  // the name the file holds
    } cases[] = {
        {"a folder below the tree", root / "elsewhere" / "deeper" / "copy.prj", "../../materials/silicon.mat"},
        {"a folder in another tree", other / "copy.prj", nullptr},  // the absolute name or a long climb
    };
    wgtest::AppInterp cmd;
    const std::string dev = "app.subnodes[1].subnodes[2]";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directories(c.to.parent_path());
        ASSERT_TRUE(manager.ProjectOpen(prj.c_str(), "")) << zrerr().chars();
        ribtest::Do(cmd, "app.subnodes[1].addsubnode(\"SVdeviceNode\",\"dev\")");
        ribtest::Do(cmd, dev + ".setmaterbase(\"../materials/silicon.mat\")");
        ASSERT_EQ(ribtest::Do(cmd, dev + ".materbasename"), "../materials/silicon.mat\n");
        ribtest::Do(cmd, "app.subnodes[1].savetofile(\"" + c.to.string() + "\")");
        const std::string open = ribtest::Do(cmd, dev + ".materbasename");
        const std::string file = ribtest::ReadFile(c.to);
        // The device's line in the file: "NAME" // materialDatabase.
        const size_t tag = file.find("\" // materialDatabase");
        ASSERT_NE(tag, std::string::npos) << file;
        const size_t from = file.rfind('"', tag - 1);
        const std::string written = file.substr(from + 1, tag - from - 1);
        if (c.name) {
            EXPECT_EQ(written, c.name);
        }
        EXPECT_NE(written, "../materials/silicon.mat");
        EXPECT_EQ(open, written + "\n") << "the open project still names the old path";
        // The device loads its database by the name it now holds.
        ribtest::Do(cmd, dev + ".setmaterbase(\"" + written + "\")");
        auto* node = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[2]);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->Element(), nullptr);
        ASSERT_NE(node->Element()->GetMaterbase(), nullptr);
        // Saved again where it now is, the name stays.
        ribtest::Do(cmd, "app.subnodes[1].savetofile()");
        EXPECT_NE(ribtest::ReadFile(c.to).find("\"" + written + "\" // materialDatabase"), std::string::npos);
        ASSERT_TRUE(manager.ProjectClose(static_cast<zrProject*>(manager.getNodes()[1])));
        ResetSyntaxErrFlag();
        ASSERT_TRUE(manager.ProjectOpen(c.to.c_str(), "")) << zrerr().chars();
        EXPECT_FALSE(GetSyntaxErrFlag());
        EXPECT_EQ(ribtest::Do(cmd, dev + ".materbasename"), open) << "the reopened project names another path";
        ASSERT_TRUE(manager.ProjectClose(static_cast<zrProject*>(manager.getNodes()[1])));
        zrerr().reset();
    }
    ribtest::RemoveDir(other);
}
