// Inputs that nest: every reader that recurses bounds its depth, names
// the bound when it refuses, and costs work that grows with the file, not
// with the number of paths through its levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tessolan/deviceproject_support.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/program_stack.h"

namespace fs = std::filesystem;

namespace {

class DeepInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("deepinputs", root));
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    std::string Open(const fs::path& file, std::string* reply = nullptr)
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        cmd.Run("app.closeall()");
        testing::internal::CaptureStdout();
        cmd.Run("app.openproject(\"" + file.string() + "\")");
        const std::string out = testing::internal::GetCapturedStdout();
        if (reply) *reply = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return out;
    }
    // A command whose printout is not wanted.
    std::string Quiet(const std::string& what)
    {
        testing::internal::CaptureStdout();
        const std::string reply = cmd.Run(what);
        testing::internal::GetCapturedStdout();
        return reply;
    }
    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// u_device.prj with its periodic section nested k deep: each outer level
// holds one period of the level inside (and, for the general section, a
// plain joint).
std::string NestedPeriodic(int k, const std::string& open, const std::string& joint)
{
    std::string text = ReadAll(ribtest::Examples() / "devices" / "u_device.prj");
    const size_t at = text.find("      begin <SVperiodic(1.0)>");
    const size_t endAt = text.find("    //lhs input field");
    EXPECT_NE(at, std::string::npos);
    EXPECT_NE(endAt, std::string::npos);
    std::string cell = text.substr(at, endAt - at);
    const size_t cellEnd = cell.rfind("      end\n") + 10;  // the device's own "end" follows
    const std::string rest = cell.substr(cellEnd);
    cell = cell.substr(0, cellEnd);
    for (int i = 1; i < k; ++i) cell = open + cell + joint + "end\n";
    return text.substr(0, at) + cell + rest + text.substr(endAt);
}

// The innermost cell of the device's periodic element.
SVWGsection* InnermostCell(zrProjectManager& m, int& depth)
{
    depth = 0;
    auto* node = dynamic_cast<SVDeviceNode*>(m.getNodes()[1]->getNodes()[3]);
    if (!node || !node->Component() || node->Component()->nElts() < 5) return nullptr;
    SVelement* e = node->Component()->elts[4].get();
    while (e && e->IsKindOf(SVperiodic::getStaticClassInfo())) {
        ++depth;
        e = static_cast<SVperiodic*>(e)->subsect.get();
    }
    return e && e->IsKindOf(SVWGsection::getStaticClassInfo()) ? static_cast<SVWGsection*>(e) : nullptr;
}

// A cell of cells 64 deep (a 22 KB file) is bound to its project once per
// open, not once per path through the levels (2^64), and evaluates to the
// unnested device's record; so does it after a save and a reopen.  One
// level more than the reader's bound is refused with the bound.
TEST_F(DeepInputs, NestedPeriodicCellsCostWhatTheFileHolds)
{
    const std::string dev = "app.subnodes[1].subnodes[3]";
    const fs::path file = root / "u_device.prj";
    std::ofstream(file, std::ios::trunc) << NestedPeriodic(1, "", "");
    Open(file);
    ASSERT_EQ(manager.ProjectCount(), 1);
    ASSERT_EQ(Quiet(dev + ".update()"), "") << zrerr().chars(true);
    const std::string unnested = cmd.Run(dev + ".cdev.smat.lr[1][1]");
    ASSERT_NE(unnested, "");
    struct Case {
        const char* name;
        std::string open, joint;
    } cases[] = {
        {"periodic", "begin <SVperiodic(1.0)>\n1 1 1\n",
         "begin <SVsimpleJoint(1.2)>\n0 0 0 0 0 0 0 0 0 0 \"\" 0\nend\n"},
        {"simple periodic", "begin <SVsimplePeriodic(1.1)>\n1 1 0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::trunc) << NestedPeriodic(64, c.open, c.joint);
        for (const char* pass : {"open", "reopen after a save"}) {
            SCOPED_TRACE(pass);
            const std::string out = Open(file);
            ASSERT_EQ(manager.ProjectCount(), 1) << out;
            EXPECT_FALSE(GetSyntaxErrFlag()) << out;
            int depth = 0;
            SVWGsection* cell = InnermostCell(manager, depth);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(depth, 64);
            EXPECT_LE(cell->Bindings(), 2);
            EXPECT_EQ(Quiet(dev + ".update()"), "") << zrerr().chars(true);
            EXPECT_EQ(cmd.Run(dev + ".cdev.smat.lr[1][1]"), unnested);
            EXPECT_LE(cell->Bindings(), 2);
            Quiet("app.subnodes[1].savetofile(\"" + file.string() + "\")");
            ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        }
    }
    std::ofstream(file, std::ios::trunc) << NestedPeriodic(65, cases[0].open, cases[0].joint);
    const std::string out = Open(file);
    EXPECT_NE(out.find("SVperiodic blocks nested deeper than 64"), std::string::npos) << out.substr(0, 600);
}

}  // namespace

namespace {

// The text with the first occurrence of from replaced by to.
std::string FirstReplaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Each reader that recurses, given input nested to its bound and one level
// beyond (and far beyond), on the stack a command gets in the program:
// at the bound it reads, beyond it refuses with a message naming the
// bound, and it never runs the stack out.
TEST_F(DeepInputs, EveryNestingReaderStopsAtItsBound)
{
    const fs::path device = root / "u_device.prj";
    const std::string deviceText = ReadAll(ribtest::Examples() / "devices" / "u_device.prj");
    // si_rib.prj naming the head of a chain of n material files, each
    // only an INCLUDE of the next, the last the shipped silicon.mat.
    auto materials = [&](int n, bool replyOnly) {
        const fs::path dir = root / ("chain" + std::to_string(n));
        fs::create_directories(dir);
        for (int i = 1; i < n; ++i) {
            const std::string next = i + 1 < n ? "m" + std::to_string(i + 1) + ".mat"
                                               : (ribtest::Examples() / "materials" / "silicon.mat").string();
            std::ofstream(dir / ("m" + std::to_string(i) + ".mat")) << "<materbase(2.21)>\nINCLUDE " << next << "\n";
        }
        const fs::path prj = dir / "si_rib.prj";
        std::ofstream(prj) << FirstReplaced(ReadAll(ribtest::Examples() / "waveguides" / "si_rib.prj"),
                                            "\"../materials/silicon.mat\"", "\"" + (dir / "m1.mat").string() + "\"");
        std::string reply;
        const std::string out = Open(prj, &reply);
        return replyOnly ? reply : out;
    };
    // u_device.prj with a chain of n devices, one inside the other, as
    // one more element of its device.
    auto devices = [&](int n) {
        std::string chain;
        for (int i = 1; i < n; ++i) chain += "begin <SVcomponent(2.0)>\n//list of subelements follow:\n";
        for (int i = 1; i < n; ++i) chain += "end\n";
        std::ofstream(device, std::ios::trunc)
            << FirstReplaced(deviceText, "    begin <SVcomponent(2.0)>\n", "    begin <SVcomponent(2.0)>\n" + chain);
        return Open(device);
    };
    auto periodic = [&](int n) {
        std::ofstream(device, std::ios::trunc) << NestedPeriodic(
            n, "begin <SVperiodic(1.0)>\n1 1 1\n", "begin <SVsimpleJoint(1.2)>\n0 0 0 0 0 0 0 0 0 0 \"\" 0\nend\n");
        return Open(device);
    };
    const std::string section = "app.subnodes[1].subnodes[3].cdev.eltlist[1]";
    auto expression = [&](int n) {
        std::ofstream(device, std::ios::trunc) << deviceText;
        Open(device);
        cmd.Run(section + ".length = " + std::string(n, '(') + "0.75" + std::string(n, ')'));
        const std::string error = zrerr().chars(true);
        zrerr().reset();
        return error + "length " + cmd.Run(section + ".length");
    };
    // A path of n names after "app", the project's first node reached
    // again and again through its parent.
    auto path = [&](int n) {
        std::ofstream(device, std::ios::trunc) << deviceText;
        Open(device);
        std::string p = "app.subnodes[1]";
        for (int i = 0; i < (n - 2) / 2; ++i) p += ".subnodes[1].getparent()";
        const std::string reply = cmd.Run(p + ".nodename()");
        return std::string(zrerr().chars(true)) + "reply " + reply;
    };
    struct Row {
        const char* reader;
        std::function<std::string(int)> read;
        int bound, far;                    // the bound, and a depth far beyond it
        const char* accepted;              // in what the read at the bound gives
        const char* refusal;               // in what a read beyond the bound gives, and only then
        const char* farRefusal = nullptr;  // and what the read far beyond gives, when it meets another bound
    } rows[] = {
        {"material INCLUDE", [&](int n) { return materials(n, false); }, 64, 4000, "si_rib.prj loaded successfully",
         "m65.mat is included more than 64 files deep"},
        // The open's reply itself names the file and the depth.
        {"material INCLUDE, the reply", [&](int n) { return materials(n, true); }, 64, 70, "",
         "m65.mat is included more than 64 files deep"},
        {"devices", devices, 64, 2560, "u_device.prj loaded successfully", "SVcomponent blocks nested deeper than 64"},
        {"periodic cells", periodic, 64, 2560, "u_device.prj loaded successfully",
         "SVperiodic blocks nested deeper than 64"},
        {"expressions", expression, 4999, 200000, "0.75))))",
         "expression too complicated: its translation goes more than 5000 levels deep",
         "expression too complicated: its translation scans more than 100000000 characters"},
        {"command paths", path, 256, 10240, "reply u_device", "command path nested more than 256 names deep"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reader);
        for (int depth : {row.bound, row.bound + 2, row.far}) {
            SCOPED_TRACE(depth);
            std::string out;
            ASSERT_TRUE(zrtest::OnProgramStack([&] {
                out = row.read(depth);
                zrerr().reset();
            }));
            const char* refusal = depth == row.far && row.farRefusal ? row.farRefusal : row.refusal;
            const bool refused = out.find(refusal) != std::string::npos;
            EXPECT_EQ(refused, depth > row.bound) << out.substr(0, 800);
            if (depth == row.bound) {
                EXPECT_NE(out.find(row.accepted), std::string::npos) << out.substr(0, 800);
            }
        }
    }
}

}  // namespace

namespace {

// A project of n slice guides, each empty but for its settings, nested
// one in another: the deepest tree of real nodes the reader takes.
std::string NestedGuides(int n)
{
    std::string head = "begin <tessolan_prj(1.0)> \"deep\"\n", tail = "end\n";
    for (int i = 1; i <= n; ++i) {
        head += "begin <rwguideNode(1.0)> \"g" + std::to_string(i) +
                "\"\n"
                "begin <rwg_wguide(2.0)>\n\"\" -1000\nMETALWALL 0\nMETALWALL 0\nMAGWALL 0\nMAGWALL 0\nENDSLICELIST\n"
                "begin <slabwg(3.3)>\nend\nend\n"
                "begin <zidod_parms(1.3)>\n1 0 0 100\nN(1e+50) N(-1e+50)\n4 0 120 90\n"
                "1.55 0 RVEC 0 0 V2 30 0 1 300 300 15 25 0 5 5\nend\n";
        tail += "end\n";
    }
    return head + tail;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

size_t WidestIndent(const std::string& text)
{
    size_t widest = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const size_t blanks = text.find_first_not_of(' ', at);
        if (blanks != std::string::npos && blanks < end) widest = std::max(widest, blanks - at);
        at = end;
    }
    return widest;
}

}  // namespace

// A tree the reader takes is saved, written as text and copied whole, on
// the stack a command gets, at the reader's bound and at half of it; what
// each writes grows as the tree does (twice the levels, twice the text),
// so its work does too: each level's text is written once, not once for
// every level above it, and its indentation stops growing.
TEST_F(DeepInputs, DeepTreesAreSavedWrittenAndCopiedWhole)
{
    struct Written {
        size_t saved = 0, block = 0, pasted = 0;
    };
    auto run = [&](int n, Written& w) {
        SCOPED_TRACE(n);
        const fs::path file = root / ("deep" + std::to_string(n) + ".prj");
        std::ofstream(file) << NestedGuides(n);
        ASSERT_TRUE(zrtest::OnProgramStack([&] {
            const std::string opened = Open(file);
            EXPECT_NE(opened.find("loaded successfully"), std::string::npos) << opened.substr(0, 400);
            const fs::path again = root / ("again" + std::to_string(n) + ".prj");
            Quiet("app.subnodes[1].savetofile(\"" + again.string() + "\")");
            EXPECT_FALSE(zrerr()) << zrerr().chars();
            zrerr().reset();
            const std::string text = ReadAll(again);
            EXPECT_EQ(Count(text, "begin <rwguideNode(1.0)>"), size_t(n));
            EXPECT_LE(WidestIndent(text), 210u);
            w.saved = text.size();
            const std::string block = Quiet("app.subnodes[1].subnodes[1].writeblock()");
            EXPECT_FALSE(zrerr()) << zrerr().chars();
            zrerr().reset();
            EXPECT_EQ(Count(block, "begin <rwguideNode(1.0)>"), size_t(n));
            w.block = block.size();
            // The copy, pasted beside the original, reads back as deep.
            Quiet("app.subnodes[1].subnodes[1].copy()");
            Quiet("app.subnodes[1].paste(\"c\")");
            EXPECT_FALSE(zrerr()) << zrerr().chars();
            zrerr().reset();
            const std::string pasted = Quiet("app.subnodes[1].subnodes[2].writeblock()");
            EXPECT_EQ(Count(pasted, "begin <rwguideNode(1.0)>"), size_t(n));
            w.pasted = pasted.size();
            // The saved file opens as the tree it was.
            const std::string reopened = Open(again);
            EXPECT_NE(reopened.find("loaded successfully"), std::string::npos) << reopened.substr(0, 400);
            int levels = 0;
            for (zrProjectNode* p = manager.getNodes()[1]; p->getNodes().size() == 1; p = p->getNodes()[1]) ++levels;
            EXPECT_EQ(levels, n);
            manager.ProjectCloseAll();
        }));
    };
    // The project is the first level: the deepest guide stands at the bound.
    const int bound = 9999;
    Written half, full;
    run(bound / 2, half);
    run(bound, full);
    for (auto pick : {&Written::saved, &Written::block, &Written::pasted}) {
        const double ratio = double(full.*pick) / double(half.*pick);
        EXPECT_GT(ratio, 1.9);
        EXPECT_LT(ratio, 2.1);
    }
}
