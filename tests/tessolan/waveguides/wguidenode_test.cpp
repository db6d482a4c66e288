// Waveguide project nodes: the slab node read, written, saved with its
// project, reopened after the project folder moved, and refusing damaged
// blocks without losing the slab it holds.
#include "tessolan/waveguides/wguidenode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrsfhandler.h"
#include "tessolan/ribproject_support.h"
#include "wgtest_support.h"

namespace {

using wgtest::AppInterp;
using wgtest::TestPrj;

using ribtest::ReadFile;

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the function returns; a caller can open it at once. An existing file is
// replaced.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// GoogleTest builds a new fixture for each test, so no test sees another's manager or folder. The
// node pointers the tests take come from this manager's tree and must not be used after their
// project is closed or after TearDown.
class WaveguideNodes : public ::testing::Test {
protected:
    // Registration comes before any ProjectOpen, because the manager's table is what links the
    // block names in a project file to the node classes. The error text and the syntax error flag
    // are two separate states, so both are cleared.
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        SFHandler::InitialiseCacheDir("");
        // Installed before a project is opened, since opening the example brings in its material
        // database, whose materials are to be MaterB objects.
        Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
        manager = new zrProjectManager;
        // The list of classes a project may stand under ends with nullptr; here it holds the
        // manager alone.
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        manager->getMetaDataTable().AddNode(
            new zrMetaData(&TestPrj::cinfo, top, nullptr, nullptr, TestPrj::Sig(), "Project", 0, "prj"));
        wgRegisterWaveguideNodeTypes(manager->getMetaDataTable());
        // mkdtemp writes the unique name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal. dir is assigned only once the folder exists;
        // should that fail, the test body is skipped but TearDown still runs, with dir empty.
        char tmpl[] = "/tmp/wgnode_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // The manager goes first, so that an error raised while its nodes are destroyed is cleared
        // by the reset below and does not reach the next test.
        delete manager;
        zrerr().reset();
        std::system(("rm -rf " + dir).c_str());
    }
    // The example project and its database, laid out as in examples/.
    std::string CopyExample(const std::string& root)
    {
        const std::string src = ZR_SOURCE_DIR "/examples/";
        // The two folders are siblings because the project names its database relative to its own
        // folder, as "../materials/silicon.mat". With another layout the slab would open without
        // its materials.
        std::system(("mkdir -p " + root + "/waveguides " + root + "/materials").c_str());
        WriteFile(root + "/waveguides/soi_slab.prj", ReadFile(src + "waveguides/soi_slab.prj"));
        WriteFile(root + "/materials/silicon.mat", ReadFile(src + "materials/silicon.mat"));
        return root + "/waveguides/soi_slab.prj";
    }
    // Opens the file and returns the first node of the project opened last. Node lists count from
    // 1, so the newest project is at index ProjectCount(). Returns nullptr when no project is open
    // or the project is empty, so callers check with ASSERT_NE before using the slab.
    wgSlabWGNode* OpenSlabNode(const std::string& file)
    {
        EXPECT_TRUE(manager->ProjectOpen(file.c_str(), "")) << zrerr().chars();
        // The expectation above does not stop the function (the fatal ASSERT forms cannot be used
        // where a value is returned), so the count is tested before it serves as an index.
        if (manager->ProjectCount() < 1) return nullptr;
        zrProjectNode* p = manager->getNodes()[manager->ProjectCount()];
        zrProjectNode* n = p->getNodes().size() ? p->getNodes()[1] : nullptr;
        EXPECT_TRUE(n && n->IsKindOf(&wgSlabWGNode::cinfo_wgSlabWGNode));
        return static_cast<wgSlabWGNode*>(n);
    }
    zrProjectManager* manager = nullptr;
    std::string dir;
};

// Follows the example from file to numbers: the layers as read, then the permittivities that
// Prepare works out from the database at a wavelength of 1.55.
TEST_F(WaveguideNodes, ExampleSoiSlabOpensWithItsDatabase)
{
    wgSlabWGNode* n = OpenSlabNode(CopyExample(dir + "/proj"));
    ASSERT_NE(n, nullptr);
    wgSlabWG& s = n->getSlab();
    ASSERT_EQ(s.nLayers(), 3);
    EXPECT_STREQ(s.layer(1).getMaterialName().Chars(), "oxide");
    EXPECT_STREQ(s.layer(2).getMaterialName().Chars(), "si_1550");
    EXPECT_DOUBLE_EQ(s.layer(2).size.GetValue(), 0.22);
    EXPECT_EQ(s.layer(2).cfseg, 1);
    ASSERT_NE(s.GetMaterbase(), nullptr);
    // The eps values checked below are those for this wavelength, so Prepare has to run first, and
    // an error in it ends the test before they are read.
    s.Prepare(1.55);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Published indices near 1.55 um: silicon 3.476, thermal oxide 1.444..1.451.
    EXPECT_NEAR(std::sqrt(s.layer(2).eps.xx).real(), 3.4757, 1e-4);
    // eps is the square of the index, hence the root: 3.4757 corresponds to an eps of about 12.08.
    // The tolerance here is wider than for silicon, 1.442 to 1.452, to take in the whole published
    // range of the oxide.
    EXPECT_NEAR(std::sqrt(s.layer(1).eps.xx).real(), 1.447, 5e-3);
    EXPECT_DOUBLE_EQ(s.layer(3).eps.xx.real(), 1.0);
    EXPECT_DOUBLE_EQ(s.GetHeight(), 3.22);
}

// The whole folder is renamed between save and reopening, so the project and its database keep
// their position relative to each other while an absolute path would lead nowhere. The slab must
// come back with the same checksum and find its database in the new place.
TEST_F(WaveguideNodes, SavedProjectReopensAfterItsFolderMoved)
{
    const std::string file = CopyExample(dir + "/proj");
    wgSlabWGNode* n = OpenSlabNode(file);
    ASSERT_NE(n, nullptr);
    // Kept by value, because the node it was taken from is gone once the project is closed.
    const CheckSum before = n->getSlab().GetCheckSum(1);
    zrProject* p = static_cast<zrProject*>(manager->getNodes()[1]);
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << zrerr().chars();
    const std::string saved = ReadFile(file);
    // The file must hold the relative name even though the database was loaded from a full path;
    // -1000 is the temperature a node has when none was given.
    EXPECT_NE(saved.find("\"../materials/silicon.mat\" -1000"), std::string::npos) << saved;
    EXPECT_NE(saved.find("// thickness (um) and material"), std::string::npos)
        << "comments of the block read are carried into the rewrite";
    ASSERT_TRUE(manager->ProjectClose(p));
    // Renamed only after the close, so that no open project still refers to the old folder.
    ASSERT_EQ(std::rename((dir + "/proj").c_str(), (dir + "/moved").c_str()), 0);

    wgSlabWGNode* again = OpenSlabNode(dir + "/moved/waveguides/soi_slab.prj");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getSlab().GetCheckSum(1), before);
    ASSERT_NE(again->getSlab().GetMaterbase(), nullptr);
    // The loaded database carries its resolved path, which shows that the file was found under the
    // new folder; the node itself still keeps the relative name, checked below.
    EXPECT_NE(std::strstr(again->getSlab().GetMaterbase()->fileName.c_str(), "/moved/materials/"), nullptr)
        << again->getSlab().GetMaterbase()->fileName;
    EXPECT_STREQ(again->getMaterialFileName().Chars(), "../materials/silicon.mat");
}

// Reads each block version, then writes the node and reads the result back. Whatever version was
// read, 1.1 is written, so a 1.0 block gains a material line: an empty name and -1000, the values
// the node holds without one.
TEST_F(WaveguideNodes, NodeBlockVersions)
{
    struct Row {
        const char* name;
        const char* block;
        bool ok;
        const char* material;
        double temp;
    };
    const Row rows[] = {
        {"1.0 without material line",
         "begin <slabwgNode(1.0)> \"n\"\n  begin <slabwg(3.3)> \"\"\n    1 1.5 0 0\n  end\nend\n", true, "", -1000},
        {"1.1 with material line",
         "begin <slabwgNode(1.1)> \"n\"\n  \"mats dir/x.mat\" 25\n  begin <slabwg(3.3)> \"\"\n"
         "    1 1.5 0 0\n  end\nend\n",
         true, "mats dir/x.mat", 25},
        {"1.1 with an unquoted name",
         "begin <slabwgNode(1.1)> \"n\"\n  x.mat 20\n  begin <slabwg(3.3)> \"\"\n"
         "    1 1.5 0 0\n  end\nend\n",
         true, "x.mat", 20},
        {"1.2 refused",
         "begin <slabwgNode(1.2)> \"n\"\n  \"\" 0\n  begin <slabwg(3.3)> \"\"\n    1 1.5 0 0\n  end\nend\n", false, "",
         -1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSlabWGNode node;
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(row.block));
        EXPECT_EQ(node.ReadTB(b), row.ok) << zrerr().chars();
        if (!row.ok) {
            // The whole text is compared, so a change of wording in the reader shows up here. It
            // names the offending line first and then the version, with 1.2 given as (1,2).
            EXPECT_STREQ(
                zrerr().chars(),
                "syntax error in line:\nbegin <slabwgNode(1.2)> \"n\"\nwgSlabWGNode version (1,2) not supported");
            continue;
        }
        EXPECT_STREQ(node.getMaterialFileName().Chars(), row.material);
        EXPECT_DOUBLE_EQ(node.getSlab().temp.GetValue(), row.temp);
        ASSERT_EQ(node.getSlab().nLayers(), 1);
        TextBlock out;
        node.WriteTB(out);
        const std::string text = out.getText();
        EXPECT_NE(text.find("<slabwgNode(1.1)>"), std::string::npos);
        // A second node is used for reading back, so that nothing left in the first can hide a
        // value missing from the text.
        wgSlabWGNode back;
        TextBlock in;
        ASSERT_TRUE(in.LoadBlock(text.c_str()));
        ASSERT_TRUE(back.ReadTB(in)) << text;
        EXPECT_STREQ(back.getMaterialFileName().Chars(), row.material);
        EXPECT_EQ(back.getSlab().GetCheckSum(1), node.getSlab().GetCheckSum(1));
    }
    // A node that never read anything still writes its material line, with the empty name in
    // quotes so that it remains a readable field.
    wgSlabWGNode empty;
    TextBlock out;
    empty.WriteTB(out);
    EXPECT_NE(std::string(out.getText()).find("\"\" -1000"), std::string::npos);
}

// One node reads a good block and then a damaged one. The refused read must leave layers, checksum
// and temperature as they were, so a slab may be replaced only after the whole new block has been
// read.
TEST_F(WaveguideNodes, DamagedSlabBlockLeavesTheNodeAsItWas)
{
    // The values differ from those in the bad blocks on purpose: three layers, and a temperature
    // of -1000 where the readable bad blocks say 0. A reader that applied the material line before
    // failing on the slab would leave 0 and be caught by the last check of the loop.
    const char* good =
        "begin <slabwgNode(1.1)> \"n\"\n  \"\" -1000\n  begin <slabwg(3.3)> \"\"\n"
        "    1 1 0 0\n    0.5 3.5 0 1\n    2 1.5 0 0\n  end\nend\n";
    struct Row {
        const char* name;
        const char* block;
        // A fragment is enough, as it is searched for within the message. With the slab block
        // missing there is no line to quote, so the words "slab block" are looked for instead.
        const char* line;  // the line the error names
    };
    const Row rows[] = {
        {"thickness not a number",
         "begin <slabwgNode(1.1)> \"n\"\n  \"\" 0\n  begin <slabwg(3.3)> \"\"\n    1 1 0 0\n"
         "    thick 3.5 0 1\n  end\nend\n",
         "thick 3.5 0 1"},
        {"tensor with a value missing",
         "begin <slabwgNode(1.1)> \"n\"\n  \"\" 0\n  begin <slabwg(3.3)> \"\"\n"
         "    1 [3.5 0;3.4 0;3.3] 0\n  end\nend\n",
         "[3.5 0;3.4 0;3.3]"},
        {"more layers promised than lines: a line cut short",
         "begin <slabwgNode(1.1)> \"n\"\n  \"\" 0\n  begin <slabwg(3.3)> \"\"\n    1 1 0 0\n    0.5\n"
         "  end\nend\n",
         "0.5"},
        {"slab block missing", "begin <slabwgNode(1.1)> \"n\"\n  \"\" 0\nend\n", "slab block"},
        {"material line unreadable",
         "begin <slabwgNode(1.1)> \"n\"\n  \"unclosed 0\n  begin <slabwg(3.3)> \"\"\n    1 1 0 0\n"
         "  end\nend\n",
         "unclosed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        ResetSyntaxErrFlag();
        wgSlabWGNode node;
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(good));
        ASSERT_TRUE(node.ReadTB(b));
        const CheckSum before = node.getSlab().GetCheckSum(1);
        const double temp = node.getSlab().temp.GetValue();
        TextBlock bad;
        ASSERT_TRUE(bad.LoadBlock(row.block));
        EXPECT_FALSE(node.ReadTB(bad));
        EXPECT_TRUE(zrerr());
        EXPECT_NE(std::string(zrerr().chars()).find(row.line), std::string::npos) << zrerr().chars();
        EXPECT_EQ(node.getSlab().nLayers(), 3);
        EXPECT_EQ(node.getSlab().GetCheckSum(1), before);
        EXPECT_EQ(node.getSlab().temp.GetValue(), temp);
    }
    // A text cut inside the slab never becomes a block at all.
    TextBlock cut;
    // Two blocks are begun and neither is ended, so LoadBlock itself refuses the text and no node
    // gets to read it.
    EXPECT_FALSE(
        cut.LoadBlock("begin <slabwgNode(1.1)> \"n\"\n  \"\" 0\n  begin <slabwg(3.3)> \"\"\n"
                      "    1 1 0 0\n"));
}

// Opening succeeds although a syntax error is reported: a caller has to look at zrerr() as well as
// at the result. The damaged node stays in the tree with no layers, so the good one is still the
// second node.
TEST_F(WaveguideNodes, DamagedSlabInAProjectIsReportedAndTheRestLoads)
{
    const std::string file = dir + "/p.prj";
    WriteFile(file,
              "begin <tessolan_prj(1.0)> \"P\"\n"
              "  begin <slabwgNode(1.1)> \"bad\"\n    \"\" 0\n    begin <slabwg(3.3)> \"\"\n"
              "      x 1 0 0\n    end\n  end\n"
              "  begin <slabwgNode(1.1)> \"good\"\n    \"\" 0\n    begin <slabwg(3.3)> \"\"\n"
              "      1 1 0 0\n    end\n  end\nend\n");
    EXPECT_TRUE(manager->ProjectOpen(file.c_str(), ""));
    // Copied before the reset below clears the error, as the text is checked for both the summary
    // and the offending line.
    const std::string msg = zrerr().chars();
    EXPECT_NE(msg.find("syntax errors"), std::string::npos) << msg;
    EXPECT_NE(msg.find("x 1 0 0"), std::string::npos) << msg;
    zrerr().reset();
    ASSERT_EQ(manager->ProjectCount(), 1);
    zrProjectNode* p = manager->getNodes()[1];
    ASSERT_EQ(p->getNodes().size(), 2);
    EXPECT_EQ(static_cast<wgSlabWGNode*>(p->getNodes()[1])->getSlab().nLayers(), 0);
    EXPECT_EQ(static_cast<wgSlabWGNode*>(p->getNodes()[2])->getSlab().nLayers(), 1);
}

// Carriage returns wherever an editor or another system leaves them in a
// slab's comments: every line end (CR LF, a lone CR, CR CR LF, a CR ending
// the file or standing before the block's "end") reads as the line end an
// editor shows, so that no layer is hidden in a comment.  Opened, saved and
// reopened by command three times: every layer reads back the same, and
// each save writes the same text, with the comments and no CR.
TEST_F(WaveguideNodes, CarriageReturnsInCommentsNeverHideALayerOrChangeASave)
{
    const std::string head =
        "begin <tessolan_prj(1.0)> \"P\"\n  begin <slabwgNode(1.1)> \"slab\"\n    \"\" -1000\n"
        "    begin <slabwg(3.3)> \"\"\n";
    const std::string tail = "    end\n  end\nend\n";
    const std::string top = "      1 1 0                          0 air cover\n";
    const std::string core = "      0.22 3.48 0                    1 silicon core\n";
    const std::string box = "      2 1.45 0                       0 buried oxide\n";
    // Each line end of a text given its CR form.
    const auto lineEnds = [](const std::string& text, const char* end) {
        // Only '\n' is replaced, so the text passed in must have no CR of its own. With "\r\n" as
        // the end, "a\nb" becomes "a\r\nb".
        std::string out;
        for (char c : text) out += c == '\n' ? std::string(end) : std::string(1, c);
        return out;
    };
    const std::string plain = head + "      // the slab's own comment\n" + top + core + box + tail;
    struct Row {
        const char* what;
        std::string text;
        std::vector<std::string> comments;  // in the saved text, in order
    };
    // The layer count tells whether a CR was taken as a line end. In the third row, "// the core:"
    // and the silicon layer are parted by a lone CR; were it read as part of the comment, the
    // layer would vanish into it and nlayers() would give 2 instead of 3.
    const std::vector<Row> rows = {
        {"CR LF line ends throughout", lineEnds(plain, "\r\n"), {"// the slab's own comment"}},
        {"lone CR line ends throughout", lineEnds(plain, "\r"), {"// the slab's own comment"}},
        {"a lone CR ends the comment before a layer",
         head + top + "      // the core:\r" + core + box + tail,
         {"// the core:"}},
        {"CR CR LF after a comment", head + "      // first\r\r\n" + top + core + box + tail, {"// first"}},
        {"a lone CR between two comment lines",
         head + "      // one\r      // two\n" + top + core + box + tail,
         {"// one", "// two"}},
        {"a layer's trailing comment ends in a lone CR",
         head + top + "      0.22 3.48 0                    1 silicon core // thin\r" + box + tail,
         {"// thin"}},
        {"a CR before the end of the slab block",
         head + top + core + box + "      // last\r    end\r\n  end\nend\n",
         {"// last"}},
        {"a CR ending the file",
         head + "      // the slab's own comment\n" + top + core + box + "    end\n  end\nend\r",
         {"// the slab's own comment"}},
    };
    AppInterp cmd;
    const std::string node = "app.subnodes[1].subnodes[1]";
    // Takes the line end and spaces off the printed result, so that it can be compared exactly
    // with a plain number such as "0.22".
    const auto Value = [&](const std::string& what) {
        std::string out = cmd.Run(what);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = dir + "/cr.prj";
        // Written once per row: the first open reads the CR text, the later ones read what the
        // round before saved.
        WriteFile(file, row.text);
        std::string firstSave;
        // Four opens but three saves: the last round only checks that the third save reads back
        // correctly.
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("open " + std::to_string(round + 1));
            zrerr().reset();
            ResetSyntaxErrFlag();
            cmd.Run("app.openproject(\"" + file + "\")");
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            ASSERT_FALSE(GetSyntaxErrFlag());
            ASSERT_EQ(Value(node + ".nlayers()"), "3");
            EXPECT_EQ(Value(node + ".layers[1].size"), "2");
            EXPECT_EQ(Value(node + ".layers[2].size"), "0.22");
            EXPECT_EQ(Value(node + ".layers[2].nr11"), "3.48");
            EXPECT_EQ(Value(node + ".layers[2].cfseg"), "1");
            EXPECT_EQ(Value(node + ".layers[3].nr11"), "1");
            ASSERT_EQ(manager->ProjectCount(), 1);
            const std::string flags = static_cast<wgSlabWGNode*>(manager->getNodes()[1]->getNodes()[1])
                                          ->getSlab()
                                          .layer(2)
                                          .getFlags()
                                          .Chars();
            // Looks for a CR in memory, beside the search of the saved file below, so that one
            // kept in the layer's text is found even if the writer would drop it.
            EXPECT_EQ(flags.find('\r'), std::string::npos);
            // The project is left open here and is closed by closeall() after the loop, so the
            // next row starts with no project again.
            if (round == 3) break;
            cmd.Run("app.subnodes[1].savetofile(\"" + file + "\")");
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            cmd.Run("app.subnodes[1].close()");
            ASSERT_EQ(manager->ProjectCount(), 0);
            std::string saved = ReadFile(file);
            EXPECT_EQ(saved.find('\r'), std::string::npos) << saved;
            // If the project block is missing, find gives npos and the erase empties the text, so
            // the search for the comments below fails rather than passing unnoticed.
            saved.erase(0, saved.find("begin <tessolan_prj"));  // the save's date may differ
            size_t at = 0;
            for (const std::string& c : row.comments) {
                // Each search starts where the previous comment was found, which checks the order
                // as well as the presence. After a miss, at is npos and the remaining searches
                // miss too.
                at = saved.find(c, at);
                EXPECT_NE(at, std::string::npos) << c << " in\n" << saved;
            }
            // The first save is the reference, not the text written by the test, since saving may
            // lay out the lines differently; from then on the text has to stay the same.
            if (round == 0)
                firstSave = saved;
            else
                EXPECT_EQ(saved, firstSave);
        }
        cmd.Run("app.closeall()");
        zrerr().reset();
    }
}

// The command is run three ways: with the file already in use, with a missing file, and without an
// argument. Only the last one may change what the node holds.
TEST_F(WaveguideNodes, SetMaterbaseCommand)
{
    const std::string file = CopyExample(dir + "/proj");
    wgSlabWGNode* n = OpenSlabNode(file);
    ASSERT_NE(n, nullptr);
    Materbase* db = n->getSlab().GetMaterbase();
    ASSERT_NE(db, nullptr);
    AppInterp cmd;
    cmd.Run("app.subnodes[1].subnodes[1].setmaterbase(\"../materials/silicon.mat\")");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    // Compares pointers: naming the file already loaded must give the same database object, not a
    // second copy.
    EXPECT_EQ(n->getSlab().GetMaterbase(), db);
    cmd.Run("app.subnodes[1].subnodes[1].setmaterbase(\"../materials/none.mat\")");
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    EXPECT_EQ(n->getSlab().GetMaterbase(), db) << "a failed load keeps the database";
    EXPECT_STREQ(n->getMaterialFileName().Chars(), "../materials/silicon.mat");
    // Without an argument the slab lets go of its database, and the stored file name is emptied
    // with it, so that a later save does not name the old file.
    cmd.Run("app.subnodes[1].subnodes[1].setmaterbase()");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(n->getSlab().GetMaterbase(), nullptr);
    EXPECT_STREQ(n->getMaterialFileName().Chars(), "");
    // The slab's own vocabulary is reached on the node.
    cmd.Run("app.subnodes[1].subnodes[1].insertlayer(1)");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    // The three layers of the example plus the inserted one.
    EXPECT_EQ(n->getSlab().nLayers(), 4);
}

}  // namespace

namespace {

// A shape guide in a project, saved, closed and reopened: the same shapes,
// so the same checksum.
TEST_F(WaveguideNodes, ShapeGuideInAProjectReopensWithItsChecksum)
{
    // Installed before the shape guide node is created, and the factory is set back to null at the
    // end of the test, so that the fake does not reach tests that run later.
    wgtest::InstallFakeList();
    const std::string file = dir + "/shapes.prj";
    {
        // The commands only build the tree. The scope ends the interpreter before the project is
        // saved and closed by direct calls.
        AppInterp cmd;
        cmd.Run("app.addsubnode(\"tessolan_prj\",\"P\")");
        cmd.Run("app.subnodes[1].addsubnode(\"mwguideNode\",\"m\")");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(manager->ProjectCount(), 1);
    }
    zrProject* p = static_cast<zrProject*>(manager->getNodes()[1]);
    ASSERT_EQ(p->getNodes().size(), 1);
    // getGuide() returns the base class; the cast holds because the node was created as
    // "mwguideNode" just above.
    MWGuide* g = static_cast<MWGuide*>(static_cast<WGuideNode*>(p->getNodes()[1])->getGuide());
    TextBlock shapes;
    ASSERT_TRUE(shapes.LoadBlock(ReadFile(ZR_TEST_DATA_DIR "/waveguides/three_shapes.mwg").c_str()));
    ZRString db;
    ASSERT_TRUE(g->ReadTB(shapes, db)) << zrerr().chars();
    ASSERT_EQ(g->nShapes(), 3);
    // Taken before the close, after which g and p are no longer usable. The reopened guide is
    // asked with the same arguments, as only then can the two values be compared.
    const CheckSum before = g->GetCheckSum(5, nullptr);
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << zrerr().chars();
    ASSERT_TRUE(manager->ProjectClose(p));

    ASSERT_TRUE(manager->ProjectOpen(file.c_str(), "")) << zrerr().chars();
    zrProjectNode* q = manager->getNodes()[1];
    ASSERT_EQ(q->getNodes().size(), 1);
    MWGuide* back = static_cast<MWGuide*>(static_cast<WGuideNode*>(q->getNodes()[1])->getGuide());
    ASSERT_EQ(back->nShapes(), 3);
    EXPECT_EQ(back->GetCheckSum(5, nullptr), before);
    // A check on an actual value, independent of the checksum, which would also agree if both
    // guides were wrong in the same way.
    EXPECT_DOUBLE_EQ(back->width.GetValue(), 12.0);
    wgSetEVlistFactory(nullptr);
}

}  // namespace

namespace {

// Elements name their waveguides by node paths relative to their own node.
TEST(WaveguideByName, PathsAndPlainNamesFromANode)
{
    zrerr().reset();
    // The tree built here is P with wg1, dev and sub as its children, and wg2 below sub. The names
    // in the table are looked up from dev or from P itself.
    zrProjectNode root;
    root.setName("P");
    auto* wg1 = new RWGuideNode(new RWGuide);
    wg1->setName("wg1");
    auto* dev = new zrProjectNode;
    dev->setName("dev");
    auto* sub = new zrProjectNode;
    sub->setName("sub");
    auto* wg2 = new RWGuideNode(new RWGuide);
    wg2->setName("wg2");
    ASSERT_TRUE(root.AddNode(wg1));
    ASSERT_TRUE(root.AddNode(dev));
    ASSERT_TRUE(root.AddNode(sub));
    ASSERT_TRUE(sub->AddNode(wg2));
    // A plain name is also found beside the starting node: "wg1" from dev gives the same guide as
    // "../wg1", which climbs to P and comes down again. The search does not go down into siblings,
    // so "wg2" from dev finds nothing while "../sub/wg2" does.
    const struct {
        const char* name;
        zrProjectNode* from;
        WGuide* found;
    } cases[] = {
        {"wg1", dev, wg1->getGuide()},      // beside the device
        {"../wg1", dev, wg1->getGuide()},   // as written relative to it
        {"sub/wg2", &root, wg2->getGuide()},
        {"../sub/wg2", dev, wg2->getGuide()},
        {"wg2", dev, nullptr},              // below a sibling: not beside
        {"nowg", dev, nullptr},
        {"dev", &root, nullptr},            // not a waveguide node
        {"", dev, nullptr},
        {nullptr, dev, nullptr},
        {"wg1", nullptr, nullptr},
    };
    // Pointers are compared, so the very guide held by the node must come back and not an equal
    // one. A name that leads nowhere, an empty or null name and a null starting node give nullptr
    // without raising an error, so a caller has to report a missing guide itself.
    for (const auto& c : cases) EXPECT_EQ(FindWGuideByName(c.name, c.from), c.found) << (c.name ? c.name : "null");
    EXPECT_FALSE(zrerr());
}

}  // namespace
