// Opening files of the old formats: old projects and stand-alone waveguide
// files become the current node blocks in a private temporary file, nothing
// of the old bodies is lost, and the result opens, saves and solves like a
// project written today.  The old files are written here from their formats.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/shell/tsconvert.h"
#include "tessolan/shell/tsprojman.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrnotesnode.h"

namespace {

namespace fs = std::filesystem;

// Messages pile up here across calls, so a test that converts more than once clears the string
// first when a message must come from the latest conversion.
std::string g_convLog;
// SetUp hands this to InitialiseZRUtils as its message callback. Text is appended as it comes, so
// a message printed in several pieces still reads as one string; the number passed with it is
// ignored.
void ConvCapture(int, const char* text) { g_convLog += text; }

void ConvWrite(const fs::path& p, const std::string& text)
{
    // Existing folders are no error here, so several files can go into one folder in any order.
    fs::create_directories(p.parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a conversion reads it.
    std::ofstream(p, std::ios::binary) << text;
}

// The body lines of every block of a text, keyed by the block's type and
// name (the nesting levels flattened), leading blanks removed.
std::map<std::string, std::vector<std::string>> ConvBodies(const std::string& text)
{
    // Blocks with the same key share one entry, their lines joined in text order. A block without
    // body lines of its own gets no entry, so ConvAt reports it as absent.
    std::map<std::string, std::vector<std::string>> out;
    // The keys of the blocks around the current line, innermost last.
    std::vector<std::string> open;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        const size_t a = l.find_first_not_of(" \t");
        if (a == std::string::npos) continue;
        l = l.substr(a);
        // This drops whole-line comments. A comment after a value stays part of its line, which is
        // why the tests expect "1.55 //lambda".
        if (l.rfind("//", 0) == 0) continue;
        if (l.rfind("begin <", 0) == 0) {
            // For begin <slabwg(1.0)> "Core" the bracket is at index 13, so substr(7, 6) gives
            // slabwg, and the text from the first quote makes the key slabwg "Core". The version
            // is left out of the key; tests that care about it search the raw text instead.
            const size_t close = l.find('(');
            const size_t q = l.find('"');
            std::string key = l.substr(7, close - 7);
            if (q != std::string::npos) key += " " + l.substr(q);
            open.push_back(key);
            continue;
        }
        if (l == "end") {
            // A surplus "end" is ignored rather than popping an empty stack.
            if (!open.empty()) open.pop_back();
            continue;
        }
        // A line belongs to the innermost open block alone, so a device's body does not include
        // the lines of its elements. Lines outside any block are dropped.
        if (!open.empty()) out[open.back()].push_back(l);
    }
    return out;
}

// The body of one block, or nothing (a failure naming the block) when the
// text has none.
std::vector<std::string> ConvAt(const std::map<std::string, std::vector<std::string>>& m, const std::string& key)
{
    // The failure is recorded without stopping the test, so the comparisons after it still run and
    // report.
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    ADD_FAILURE() << "no block " << key;
    return {};
}

// The converter leaves a blank at the end of some lines it rewrites; this lets a test compare such
// lines by content. Tabs are kept.
std::string ConvTrimEnd(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

// Fixture that gives each test its own scratch folder, cache folder and project manager, and
// collects the converter's messages in g_convLog. The error state, the message callback and
// XDG_CACHE_HOME belong to the whole process, so SetUp sets them and TearDown clears them, or one
// test would leak into the next.
class OldFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An error left by an earlier test would make the first check of zrerr() here fail.
        zrerr().reset();
        ResetSyntaxErrFlag();
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, ConvCapture, nullptr);
        g_convLog.clear();
        ASSERT_TRUE(ribtest::MakeTempDir("oldfmt", root));
        cache = root / "cache";
        // Set before any conversion, because the temporary file goes into the tessolan folder
        // below this path. That keeps the tests out of the user's real cache and lets them inspect
        // the folder.
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        ribtest::InstallProjectTypes(manager);
        svRegisterDeviceNodeType(manager.getMetaDataTable());
        // The parent lists passed to zrMetaData end with a null pointer. Both scanner types are
        // entered as children of a project.
        zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
        auto& t = manager.getMetaDataTable();
        t.AddNode(new zrMetaData(&WGScanNode::cinfo_WGScanNode, prj, nullptr, nullptr,
                                 WGScanNode::getTextBlockSignature(), "Waveguide Scanner", 0, ""));
        t.AddNode(new zrMetaData(&SVScanNode::cinfo_SVScanNode, prj, nullptr, nullptr,
                                 SVScanNode::getTextBlockSignature(), "Device Scanner", 0, ""));
        // Notes may sit below a project, either scanner or a device; opening the old project
        // relies on this for the notes inside its scan.
        zrClassInfo* notesParents[] = {&wgProject::cinfo_wgProject, &WGScanNode::cinfo_WGScanNode,
                                       &SVDeviceNode::cinfo_SVDeviceNode, &SVScanNode::cinfo_SVScanNode, nullptr};
        t.AddNode(new zrMetaData(&zrNotesNode::cinfo_zrNotesNode, notesParents, nullptr, nullptr,
                                 zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
    }
    void TearDown() override
    {
        // Projects are closed while their folder still exists; the folder goes afterwards.
        ribtest::CloseProjects(manager);
        unsetenv("XDG_CACHE_HOME");
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, nullptr, nullptr);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    // Converts path; the text of the temporary file ("" when none), which
    // is removed.
    std::string Convert(const fs::path& path)
    {
        // An empty name stands both for a file that needs no conversion and for a failed one.
        // Callers tell the two apart by zrerr(), which is left as the conversion set it.
        const ZRString t = ConvertOldFormat(ZRString(path.c_str()));
        if (t.Empty()) return std::string();
        tempName = t.Chars();
        const std::string text = ribtest::ReadFile(tempName);
        fs::remove(tempName);
        return text;
    }

    AppProjectManager manager;
    fs::path root, cache;
    std::string tempName;
};

// An old rib guide: slices with the left and right walls in the list,
// inline slab names before the first inline slab, a solver block and notes.
const char* const kOldRib =
    "begin <rwg_wguide(1.0)>\n"
    "  \"../materials/silicon.mat\" -1000\n"
    "  METALWALL 0\n"
    "  2 1.13 Core\n"
    "  0.5 0 core\n"
    "  2 1.13 CORE\n"
    "  METALWALL 0\n"
    "  begin <slabwg(1.0)> \"Core\"\n"
    "    MAGWALL 0\n"
    "    1 oxide(0) 0\n"
    "    0.22 si_1550(0) 1\n"
    "    2 oxide(0) 0\n"
    "    MAGWALL 0\n"
    "  end\n"
    "  begin <zidod_parms(1.0)>\n"
    "    1 0 0 100\n"
    "    N(1e+50) N(-1e+50)\n"
    "    10 0 120 90\n"
    "    1.55 0 RVEC 0 0\n"
    "  end\n"
    "  begin <notesTB(1.0)> \"n\"\n"
    "    >the rib of the example\n"
    "  end\n"
    "end\n";

// An old project: a waveguide scan with an empty and a filled notes block,
// a device scan, and two devices whose elements share one pool.
std::string OldProject()
{
    // In dev1, component 10 lists section 3, joint 5, section 3 again and 7, which is dev2's
    // component. In dev2, component 7 lists 3, a section written inside dev1. So references cross
    // between the devices in both directions. The scan and the section name the same guide file,
    // which must end up as a single guide node.
    return "begin <fmmproject(1.0)> \"old\"\n"
           "  begin <WGGenscan(2.2)> \"scan1\"\n"
           "    \"Guides/Rib1.rwg\"\n"
           "    \"Guides/Rib1.rwg\"\n"
           "    0\n"
           "    4 0.001 \"\"\n"
           "    0 1\n"
           "    \"x\"\n"
           "    begin <notesTB(1.0)> \"empty\"\n"
           "    end\n"
           "    begin <notesTB(1.0)> \"kept\"\n"
           "      >first line\n"
           "      >second line\n"
           "    end\n"
           "  end\n"
           "  begin <SVGenscan(1.0)> \"dscan\"\n"
           "    \"dev1\"\n"
           "    \"dev2\"\n"
           "    5\n"
           "    10 20\n"
           "    \"L\"\n"
           "  end\n"
           "  begin <SVComponentItem(1.0)> \"dev1\"\n"
           "    1.55\n"
           "    begin <SVcomponent(0.1)> \"10\"\n"
           "      3 5\n"
           "      3 7\n"
           "    end\n"
           "    begin <SVWGsection(1.1)> \"3\"\n"
           "      \"Guides/Rib1.rwg\" 10\n"
           "      begin <zidod_parms(1.3)>\n"
           "        1 0 0 100\n"
           "        N(1e+50) N(-1e+50)\n"
           "        4 0 60 40\n"
           "        1.55 0 RVEC 0 0 V2 10 0 1\n"
           "      end\n"
           "      begin <RTregionList(1.0)>\n"
           "      end\n"
           "      begin <RTregionList(1.0)>\n"
           "      end\n"
           "    end\n"
           "    begin <SVsimpleJoint(1.0)> \"5\"\n"
           "      0 0 0 0 0 0 0 0 0\n"
           "    end\n"
           "    begin <SVInputDefinition(2.2)>\n"
           "      1\n"
           "      1\n"
           "    end\n"
           "    begin <SVInputDefinition(2.2)>\n"
           "      1\n"
           "      2\n"
           "    end\n"
           "    begin <notesTB(1.0)> \"devnotes\"\n"
           "      >about dev1\n"
           "    end\n"
           "  end\n"
           "  begin <SVComponentItem(1.0)> \"dev2\"\n"
           "    1.3\n"
           "    begin <SVcomponent(0.1)> \"7\"\n"
           "      3\n"
           "    end\n"
           "  end\n"
           "end\n";
}

// Text already in the current format must give no file, no error and no message; with all three
// empty, the caller can go on with the file it was given.
TEST_F(OldFormats, OtherFilesAreLeftToTheNormalOpening)
{
    ConvWrite(root / "new.prj", "begin <tessolan_prj(1.0)> \"p\"\nend\n");
    EXPECT_EQ(Convert(root / "new.prj"), "");
    EXPECT_FALSE(zrerr());
    EXPECT_EQ(g_convLog, "");
}

TEST_F(OldFormats, ReferencesBecomeNodeNames)
{
    struct Row {
        const char* line;
        const char* suffix;
        const char* context;
        const char* want;
        size_t entries;
        bool ok;
    };
    // The context decides the prefix: empty gives "../b_rwg", "scan" gives plain "b_rwg". A bare
    // name gains quotes and a leading blank, and node names are lower case with the folder cut off
    // at either kind of slash. The suffix itself must match in case, so x.RWG is left alone.
    // Entries are counted by path: d/a.rwg and /abs/d/a.rwg share a node name yet make two
    // entries, while paths that differ in case alone make one.
    const Row rows[] = {
        {"\"../a/b.rwg\" 10\n", "rwg", "", "\"../b_rwg\" 10\n", 1, true},
        {"\"../a/b.rwg\" 10\n", "rwg", "scan", "\"b_rwg\" 10\n", 1, true},
        {"x.mwg\n", "mwg", "", " \"../x_mwg\"\n", 1, true},
        {"\"x.RWG\" 1\n", "rwg", "", "\"x.RWG\" 1\n", 0, true},
        {"\"C:\\Guides\\Rib1.rwg\"\n", "rwg", "", "\"../rib1_rwg\"\n", 1, true},
        {"\"a.rwg\" \"b.rwg\" \"a.rwg\"\n", "rwg", "", "\"../a_rwg\" \"../b_rwg\" \"../a_rwg\"\n", 2, true},
        {"\"d/a.rwg\" \"/abs/d/a.rwg\"\n", "rwg", "", "\"../a_rwg\" \"../a_rwg\"\n", 2, true},
        {"\"Guides/Rib1.rwg\" \"guides/rib1.rwg\"\n", "rwg", "", "\"../rib1_rwg\" \"../rib1_rwg\"\n", 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        // A new list for each row, so that the expected count covers that row's references and no
        // others.
        tsOldWaveguideList list;
        std::string line = r.line;
        // The line is rewritten in place, so the return value and the text are checked separately.
        EXPECT_EQ(tsRewriteFileReferences(line, list, r.suffix, r.context), r.ok);
        EXPECT_EQ(line, r.want);
        EXPECT_EQ(list.size(), r.entries);
    }
    // The path is opened as written; only the comparison ignores case.
    tsOldWaveguideList list;
    std::string line = "\"Guides/Rib1.rwg\" \"guides/RIB1.rwg\"\n";
    tsRewriteFileReferences(line, list, "rwg", "");
    ASSERT_EQ(list.size(), 1u);
    // The spelling met first is the one kept for opening the file; the second one finds this entry
    // and adds nothing.
    EXPECT_EQ(list[0].file, "Guides/Rib1.rwg");
    EXPECT_EQ(list[0].nodeName, "rib1_rwg");

    // No opening quote: the warning, the line as it was, and the other
    // suffixes of that line are not touched.
    g_convLog.clear();
    tsOldWaveguideList broken;
    line = "a.rwg\" \"c.fwg\"\n";
    EXPECT_FALSE(tsRewriteWaveguideReferences(line, broken, ""));
    EXPECT_EQ(line, "a.rwg\" \"c.fwg\"\n");
    EXPECT_EQ(broken.size(), 0u);
    // The quoted line brings its own newline and the message adds another, hence the two at the
    // end.
    EXPECT_EQ(g_convLog, "parse error in line \na.rwg\" \"c.fwg\"\n\n");
}

TEST_F(OldFormats, ProjectBecomesNodesWithNothingLost)
{
    const std::string old = OldProject();
    ConvWrite(root / "old.prj", old);
    // The guide lies in Guides/ beside the project because the project names it by that relative
    // path.
    ConvWrite(root / "Guides" / "Rib1.rwg", kOldRib);
    const std::string text = Convert(root / "old.prj");
    ASSERT_FALSE(text.empty()) << zrerr().chars() << g_convLog;
    // rfind with position 0 can match at the start alone, so this asks for the very first message
    // and not just for its presence.
    EXPECT_EQ(g_convLog.rfind("converting old project format...\n", 0), 0u) << g_convLog;
    EXPECT_NE(g_convLog.find("done\n"), std::string::npos);

    // The order of the nodes: scans, devices, waveguides.
    std::vector<std::string> tops;
    std::istringstream in(text);
    // Two blanks and then "begin" is the indentation of nodes directly inside the project; deeper
    // blocks have more blanks and do not match.
    for (std::string l; std::getline(in, l);)
        if (l.rfind("  begin <", 0) == 0) tops.push_back(l.substr(2));
    const std::vector<std::string> wantTops = {
        "begin <WGScanNode(1.0)> \"scan1\"", "begin <SVScanNode(1.0)> \"dscan\"",
        "begin <SVdeviceNode(1.0)> \"dev1\"", "begin <SVdeviceNode(1.0)> \"dev2\"",
        "begin <rwguideNode(1.0)> \"rib1_rwg\""};
    EXPECT_EQ(tops, wantTops) << text;
    // The project node is named "project"; the old name "old" is not carried over.
    EXPECT_EQ(text.rfind("begin <tessolan_prj(1.0)> \"project\"\n", 0), 0u);

    const auto got = ConvBodies(text);
    // The scan: references without "../", the empty notes block dropped.
    const std::vector<std::string> scan = {"\"rib1_rwg\"", "\"rib1_rwg\"", "0", "4 0.001 \"\"", "0 1", "\"x\""};
    // Both references of the scan are kept although they name the same guide.
    EXPECT_EQ(ConvAt(got, "WGScanNode \"scan1\""), scan);
    EXPECT_EQ(got.count("notesTB \"empty\""), 0u);
    EXPECT_EQ(ConvAt(got, "notesTB \"kept\""), (std::vector<std::string>{">first line", ">second line"}));
    // The list 3 5 3 7 (7 the other device's component): 1 2 1 "../dev2".
    const auto dev1 = ConvAt(got, "SVdeviceNode \"dev1\"");
    EXPECT_EQ(dev1, (std::vector<std::string>{"1.55 //lambda"}));
    const auto comp = ConvAt(got, "SVcomponent");
    // (Both devices' components, dev2's after dev1's.)
    EXPECT_EQ(comp, (std::vector<std::string>{"BEGINLIST", "1", "2", "1", "\"../dev2\"", "ENDLIST", "BEGINLIST", "1",
                                              "ENDLIST"}));
    // One section is dev1's own, used twice in its list but written once. The other is the copy
    // dev2 gets because its component names element 3 from dev1. The joint, which dev2 does not
    // use, appears once.
    EXPECT_EQ(ConvAt(got, "SVWGsection"), (std::vector<std::string>{"\"../rib1_rwg\" 10", "\"../rib1_rwg\" 10"}));
    EXPECT_EQ(ConvAt(got, "SVsimpleJoint"), (std::vector<std::string>{"0 0 0 0 0 0 0 0 0"}));
    EXPECT_EQ(ConvAt(got, "notesTB \"devnotes\""), (std::vector<std::string>{">about dev1"}));
    EXPECT_EQ(ConvAt(got, "SVScanNode \"dscan\""), (std::vector<std::string>{"\"dev1\"", "\"dev2\"", "5", "10 20", "\"L\""}));

    // Every body line of the old guide is in its node, with slab names
    // numbered before the inline slab and nothing changed after it.
    const std::vector<std::string> guide = {"\"../materials/silicon.mat\" -1000", "METALWALL 0", "2 1.13 1",
                                            "0.5 0 1",  "2 1.13 1", "METALWALL 0"};
    std::vector<std::string> g;
    // The rewritten lines may end in a blank, so they are trimmed before comparing. Core, core and
    // CORE all become 1, the number of the single inline slab, so slab names match without regard
    // to case.
    for (const std::string& l : ConvAt(got, "rwg_wguide")) g.push_back(ConvTrimEnd(l));
    EXPECT_EQ(g, guide) << text;
    EXPECT_EQ(ConvAt(got, "slabwg \"Core\""),
              (std::vector<std::string>{"MAGWALL 0", "1 oxide(0) 0", "0.22 si_1550(0) 1", "2 oxide(0) 0", "MAGWALL 0"}));
    // Checked on the raw text because ConvBodies drops versions. The old blocks carried 1.0 and
    // 1.3.
    EXPECT_NE(text.find("begin <zidod_parms(1.1)>"), std::string::npos);
    // Four lines in each of three blocks.
    EXPECT_EQ(ConvAt(got, "zidod_parms").size(), 12u);  // the guide's and the two sections' copies
    // The guide's notes were called "n" and arrive under the name "notes".
    EXPECT_EQ(ConvAt(got, "notesTB \"notes\""), (std::vector<std::string>{">the rib of the example"}));
}

// One old device item holding the given element blocks, its component first.
std::string ConvDeviceProject(const std::string& elements, const std::string& lambdaLine = "1.55")
{
    // The elements must be whole blocks, each ending in a newline, since they are pasted in as
    // they are. The lambda line gets its indentation and newline here.
    return "begin <fmmproject(1.0)> \"old\"\n  begin <SVComponentItem(1.0)> \"d\"\n    " + lambdaLine + "\n" +
           elements + "  end\nend\n";
}

// Faults inside a device are reported in the log while the rest is still converted, so each of
// these rows must give a text.
TEST_F(OldFormats, ElementsAndTheirMessages)
{
    // An empty messages or body list means that nothing of that kind is checked for the row.
    struct Row {
        const char* what;
        std::string elements;
        std::string lambdaLine;
        std::vector<std::string> messages;  // each must appear in the log
        std::vector<std::string> body;      // body of the device's top element, when given
    };
    // The test writes no g.rwg, so the rows using this section also show that a guide file which
    // cannot be found does not stop the conversion.
    const std::string wg = "    begin <SVWGsection(1.1)> \"3\"\n      \"g.rwg\" 2\n    end\n";
    // An element that cannot be used still keeps its place in the list: component 1 listing 1 and
    // 3 gives 1 and 2, and the unknown 9 still gives 1. The simple periodic line "5 3" is one
    // number short of the three it needs.
    const std::vector<Row> rows = {
        {"self-containing", "    begin <SVcomponent(0.1)> \"1\"\n      1 3\n    end\n" + wg, "1.55",
         {"element 1 contains itself\n"},
         {"BEGINLIST", "1", "2", "ENDLIST"}},
        {"missing element", "    begin <SVcomponent(0.1)> \"1\"\n      9\n    end\n", "1.55",
         {"could not find eltTB 9\n"},
         {"BEGINLIST", "1", "ENDLIST"}},
        {"unknown type", "    begin <SVcomponent(0.1)> \"1\"\n      4\n    end\n    begin <SVbend(1.1)> \"4\"\n    end\n",
         "1.55",
         {"Unrecognised type \"SVbend\"\n"},
         {}},
        {"lambda", "    begin <SVcomponent(0.1)> \"1\"\n    end\n", "lambda?",
         {"syntax error at line\n lambda?\n\n", "format required: lambda\n"},
         {}},
        {"simple periodic line", "    begin <SVcomponent(0.1)> \"1\"\n      2\n    end\n"
                                 "    begin <SVsimplePeriodic(1.0)> \"2\"\n      5 3\n    end\n" + wg,
         "1.55",
         {"syntax error in line:\n5 3\n\n", "format required: nperiod cdsref jointMethod\n"},
         {}},
        {"periodic", "    begin <SVcomponent(0.1)> \"1\"\n      2\n    end\n"
                     "    begin <SVperiodic(1.0)> \"2\"\n      7 3 0\n    end\n" + wg,
         "1.55",
         {},
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Otherwise a message from an earlier row could satisfy this one.
        g_convLog.clear();
        ConvWrite(root / "d.prj", ConvDeviceProject(r.elements, r.lambdaLine));
        const std::string text = Convert(root / "d.prj");
        ASSERT_FALSE(text.empty()) << zrerr().chars();
        for (const std::string& m : r.messages) EXPECT_NE(g_convLog.find(m), std::string::npos) << g_convLog;
        const auto got = ConvBodies(text);
        if (!r.body.empty()) {
            EXPECT_EQ(ConvAt(got, "SVcomponent"), r.body) << text;
        }
        // Compared as std::string, because two char pointers would be compared by address. A
        // lambda line that cannot be read leaves the device with the value 0.
        if (std::string(r.what) == "lambda") {
            EXPECT_EQ(ConvAt(got, "SVdeviceNode \"d\"")[0], "0 //lambda");
        }
        if (std::string(r.what) == "periodic") {
            // In "7 3 0" the period count stays 7, the reference to element 3 becomes 1, and the
            // joint reference 0 stays 0.
            EXPECT_EQ(ConvAt(got, "SVperiodic"), (std::vector<std::string>{"7 1 0 //nperiod cdsref cdjref"})) << text;
            EXPECT_EQ(ConvAt(got, "SVWGsection"), (std::vector<std::string>{"\"../g_rwg\" 2"}));
        }
    }
    // A device without a component block gets no element.
    ConvWrite(root / "d.prj", ConvDeviceProject(""));
    // With no element blocks the device holds its lambda and nothing else. The search respects
    // case, so it would not match a name spelled SVComponent.
    const std::string text = Convert(root / "d.prj");
    EXPECT_EQ(text.find("SVcomponent"), std::string::npos);
    EXPECT_EQ(ConvAt(ConvBodies(text), "SVdeviceNode \"d\""), (std::vector<std::string>{"1.55 //lambda"}));
}

TEST_F(OldFormats, DeepAndRepeatedListsStayBounded)
{
    // Each component lists the next one twice: converted naively this is
    // 2^40 conversions; and a chain deeper than any device reads.
    std::string elements = "    begin <SVcomponent(0.1)> \"1\"\n      2 2\n    end\n";
    // Elements 2 to 199 form one chain, each periodic naming its successor once with a count of 2;
    // element 1 alone names its successor twice. The last one names 200, for which there is no
    // block.
    for (int i = 2; i < 200; ++i)
        elements += "    begin <SVsimplePeriodic(1.0)> \"" + std::to_string(i) + "\"\n      2 " +
                    std::to_string(i + 1) + " 0\n    end\n";
    ConvWrite(root / "d.prj", ConvDeviceProject(elements));
    const std::string text = Convert(root / "d.prj");
    ASSERT_FALSE(text.empty());
    // The depth limit must be reported, and the conversion still has to return a text. The failure
    // output is cut to 400 characters because the log may be long.
    EXPECT_NE(g_convLog.find("nested deeper than"), std::string::npos) << g_convLog.substr(0, 400);
}

TEST_F(OldFormats, StandAloneGuideBecomesOneNode)
{
    // One reference is bare and one is quoted, and both files lie beside the guide, so this covers
    // both spellings and the lookup in the guide's own folder.
    ConvWrite(root / "wg" / "guide.rwg",
              "begin <rwg_wguide(1.0)>\n  \"\" -1000\n  METALWALL 0\n  1 0 s1.swg\n  1 0 \"other.mwg\"\n"
              "  METALWALL 0\nend\n");
    ConvWrite(root / "wg" / "s1.swg", "begin <slabwg(2.0)>\n  1 1.45 0 0\nend\n");
    ConvWrite(root / "wg" / "other.mwg", "begin <mwg_wguide(1.0)>\n  a line\nend\n");
    const std::string text = Convert(root / "wg" / "guide.rwg");
    ASSERT_FALSE(text.empty()) << zrerr().chars() << g_convLog;
    EXPECT_EQ(g_convLog.rfind("converting old waveguide format...\n", 0), 0u) << g_convLog;
    std::vector<std::string> tops;
    std::istringstream in(text);
    // Blocks starting in the first column are the top level. Just one may be there, so the guides
    // it refers to have to be nested inside it.
    for (std::string l; std::getline(in, l);)
        if (l.rfind("begin <", 0) == 0) tops.push_back(l);
    EXPECT_EQ(tops, (std::vector<std::string>{"begin <rwguideNode(1.0)> \"guide_rwg\""})) << text;
    const auto got = ConvBodies(text);
    // Index 2 follows the material line and the first wall. The references have no "../" because
    // the referenced guides are children of this node, not its siblings. The trailing blank is
    // compared as written.
    EXPECT_EQ(ConvAt(got, "rwg_wguide")[2], "1 0 \"s1_swg\" ") << text;
    EXPECT_EQ(ConvAt(got, "rwg_wguide")[3], "1 0 \"other_mwg\" ");
    EXPECT_EQ(ConvAt(got, "mwg_wguide"), (std::vector<std::string>{"a line "}));
    EXPECT_EQ(ConvAt(got, "slabwg"), (std::vector<std::string>{"1 1.45 0 0"}));
    // The two leading blanks show that the node sits one level inside the guide's node.
    EXPECT_NE(text.find("  begin <mwguideNode(1.0)> \"other_mwg\""), std::string::npos);
    EXPECT_NE(text.find("  begin <slabwgNode(1.0)> \"s1_swg\""), std::string::npos);
    EXPECT_NE(text.find("begin <slabwg(2.1)>"), std::string::npos);

    // A name without a three-letter suffix is refused; a cwg reference is
    // reported and skipped.
    ConvWrite(root / "wg" / "guide.rw", "begin <rwg_wguide(1.0)>\nend\n");
    // Here the empty result is a failure and not "nothing to convert", so the error code and its
    // text are checked as well.
    EXPECT_EQ(Convert(root / "wg" / "guide.rw"), "");
    EXPECT_EQ(int(zrerr()), 1);
    EXPECT_STREQ(zrerr().chars(), "unrecognised suffix in waveguide filename\n");
    zrerr().reset();
    g_convLog.clear();
    ConvWrite(root / "wg" / "c.rwg", "begin <rwg_wguide(1.0)>\n  \"\" -1000\n  1 0 \"x.cwg\"\nend\n");
    const std::string c = Convert(root / "wg" / "c.rwg");
    // The reference is still turned into a node name although no guide could be converted for it.
    EXPECT_NE(c.find("\"x_cwg\""), std::string::npos);
    EXPECT_NE(g_convLog.find("old cwg waveguide files are not supported: \"x.cwg\"\n"), std::string::npos);
    // An unreadable reference is a warning, the rest is converted.
    g_convLog.clear();
    ConvWrite(root / "wg" / "m.rwg", "begin <rwg_wguide(1.0)>\n  \"\" -1000\n  1 0 \"junk.fwg\"\nend\n");
    ConvWrite(root / "wg" / "junk.fwg", "no block here\n");
    EXPECT_NE(Convert(root / "wg" / "m.rwg"), "");
    EXPECT_NE(g_convLog.find("unable to interpret file \"junk.fwg\"\n"), std::string::npos) << g_convLog;
}

TEST_F(OldFormats, TemporaryFileIsPrivate)
{
    ConvWrite(root / "wg" / "guide.rwg", "begin <rwg_wguide(1.0)>\n  \"\" -1000\nend\n");
    // Called directly, because the fixture's Convert deletes the file before its mode and place
    // could be examined.
    const ZRString t = ConvertOldFormat(ZRString((root / "wg" / "guide.rwg").c_str()));
    ASSERT_FALSE(t.Empty()) << zrerr().chars();
    struct stat st {};
    ASSERT_EQ(stat(t.Chars(), &st), 0);
    // The mask leaves the permission bits without the file type: reading and writing for the
    // owner, nothing for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::path(t.Chars()).parent_path(), cache / "tessolan");
    fs::remove(t.Chars());

    // A cache folder that cannot be made: no file, no "done", the error kept.
    ConvWrite(root / "blocked", "a file where the folder should be\n");
    // The cache path now names an ordinary file, so no folder can be created below it.
    setenv("XDG_CACHE_HOME", (root / "blocked").c_str(), 1);
    g_convLog.clear();
    EXPECT_TRUE(ConvertOldFormat(ZRString((root / "wg" / "guide.rwg").c_str())).Empty());
    EXPECT_TRUE(zrerr());
    // The log must not announce success when no file was produced.
    EXPECT_EQ(g_convLog.find("done"), std::string::npos);
    zrerr().reset();
}

TEST_F(OldFormats, ProjectOpensSavesAndOpensAgain)
{
    // The project lies in waveguides/ so that the guide's "../materials/silicon.mat" leads to the
    // database copied below.
    const fs::path old = root / "waveguides" / "old.prj";
    ConvWrite(old, OldProject());
    ConvWrite(root / "waveguides" / "Guides" / "Rib1.rwg", kOldRib);
    ribtest::CopyRibMaterials(root);
    // Kept to show later that opening the old file leaves its bytes unchanged.
    const std::string before = ribtest::ReadFile(old);
    wgtest::AppInterp cmd;
    cmd.Run("app.openproject(\"" + old.string() + "\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars() << "\n" << g_convLog;
    ASSERT_EQ(manager.getNodes().size(), 1);
    // Node lists count from 1, here and in the loops below.
    zrProject* p = dynamic_cast<zrProject*>(manager.getNodes()[1]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->getFilename().Chars()), old.string());
    // The load report names the file the user opened, not the converted copy.
    EXPECT_NE(g_convLog.find("\nold.prj loaded successfully\n"), std::string::npos) << g_convLog;
    std::vector<std::string> names;
    for (int i = 1; i <= p->getNodes().size(); ++i) names.push_back(p->getNodes()[i]->getName().Chars());
    EXPECT_EQ(names, (std::vector<std::string>{"scan1", "dscan", "dev1", "dev2", "rib1_rwg"}));
    EXPECT_EQ(ribtest::ReadFile(old), before);
    // The scan's notes arrive as a notes node with their text.
    ASSERT_GE(p->getNodes()[1]->getNodes().size(), 1);
    zrNotesNode* notes = dynamic_cast<zrNotesNode*>(p->getNodes()[1]->getNodes()[1]);
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes->getText().getText(), "first line\nsecond line\n");
    // The temporary file was read and removed.
    size_t left = 0;
    // Iterating over a folder that does not exist would throw, so its presence is checked first.
    if (fs::exists(cache / "tessolan"))
        for (const auto& e : fs::directory_iterator(cache / "tessolan")) left += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(left, 0u);

    const fs::path saved = root / "waveguides" / "saved.prj";
    cmd.Run("app.subnodes[1].savetofile(\"" + saved.string() + "\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Closing everything makes the second opening read the saved file afresh. It also ends the
    // life of the project p pointed to, so p is looked up again below.
    ribtest::CloseProjects(manager);
    wgInstallEVlistFactory();  // the types stay registered; the mode lists come back
    g_convLog.clear();
    cmd.Run("app.openproject(\"" + saved.string() + "\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars() << g_convLog << ribtest::ReadFile(saved);
    p = dynamic_cast<zrProject*>(manager.getNodes()[1]);
    ASSERT_NE(p, nullptr);
    std::vector<std::string> again;
    for (int i = 1; i <= p->getNodes().size(); ++i) again.push_back(p->getNodes()[i]->getName().Chars());
    EXPECT_EQ(again, names);
    const fs::path second = root / "waveguides" / "second.prj";
    cmd.Run("app.subnodes[1].savetofile(\"" + second.string() + "\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Equal apart from the save date and time of the header block.
    auto drop = [](std::string t) {
        // Removes the line holding savedate together with the newline before it: "a\nsavedate
        // 1\nb" becomes "a\nb". This relies on the word being present and not on the first line of
        // the text.
        const size_t a = t.find("savedate");
        const size_t ls = t.rfind('\n', a);
        return t.erase(ls, t.find('\n', a) - ls);
    };
    EXPECT_EQ(drop(ribtest::ReadFile(second)), drop(ribtest::ReadFile(saved)));
}

TEST_F(OldFormats, OldRibSolvesLikeTheExample)
{
    // The rib of the example in the old form, beside the example itself.
    ribtest::CopyRibExample(root);
    ConvWrite(root / "waveguides" / "Rib1.rwg", kOldRib);
    wgtest::AppInterp cmd;
    // Both guides get the same solver settings, so any difference in the results comes from the
    // conversion. The update comes last because it computes the modes that neffs reads.
    const std::string solve[] = {".evlist.svp.buff=\"V2 30 0 1\"", ".evlist.mlp.maxnmodes = 2", ".evlist.update()"};
    auto neffs = [&](const std::string& node) {
        for (const std::string& s : solve) ribtest::Do(cmd, node + s);
        return std::make_pair(ribtest::ParseValue(ribtest::Do(cmd, node + ".evlist.list[1].neff()")),
                              ribtest::ParseValue(ribtest::Do(cmd, node + ".evlist.list[2].neff()")));
    };
    cmd.Run("app.openproject(\"" + (root / "waveguides" / "si_rib.prj").string() + "\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // In the project the guide is one level down; the stand-alone guide below is itself a top
    // node, so its path is one step shorter.
    const auto ref = neffs("app.subnodes[1].subnodes[1]");
    cmd.Run("app.openproject(\"" + (root / "waveguides" / "Rib1.rwg").string() + "\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars() << g_convLog;
    // The first project stays open, so the converted guide arrives as the second node.
    ASSERT_EQ(manager.getNodes().size(), 2);
    EXPECT_EQ(std::string(manager.getNodes()[2]->getName().Chars()), "rib1_rwg");
    const auto got = neffs("app.subnodes[2]");
    // ParseValue gives 0 for text that is not a number, so two failed solves would agree with each
    // other; this bound rules that out.
    EXPECT_GT(ref.first.real(), 2.5);
    EXPECT_NEAR(got.first.real(), ref.first.real(), 1e-12);
    EXPECT_NEAR(got.second.real(), ref.second.real(), 1e-12);
}

}  // namespace
