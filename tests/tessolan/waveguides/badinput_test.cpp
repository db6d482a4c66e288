// Bad input on the silicon rib example, as a script sends it: values that
// cannot be sizes or wavelengths are refused with a message naming them,
// when they are set or, when a file brought them in, when the mode list is
// brought up to date; the program stays up and what reads is saved so that
// it reads back the same.  Material file names holding quotes and other
// characters the block escapes survive every block that carries them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

using ribtest::CwdKeeper;
using ribtest::ReadFile;

// The file without its first block, which names the program and the time of
// the save.
std::string Body(const std::string& text)
{
    const size_t e = text.find("\nend\n");
    return e == std::string::npos ? text : text.substr(e + 5);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("wgbadinput", root));
        ribtest::CopyRibMaterials(root);
        // The example with the solver settings of si_rib_fmm.cmd, one mode.
        example = ReadFile(examples / "waveguides" / "si_rib.prj");
        example = Replaced(example, "RVEC 0 0 V2 30 0 1 300 300 15 25 0 5 5  //", "RVEC 0 0 V2 10 0 1  //");
        example = Replaced(example, "4 0 120 90", "1 0 120 90");
        fs::current_path(root / "waveguides");
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        fs::current_path(keep.old);
        ribtest::RemoveDir(root);
        zrerr().reset();
        ResetSyntaxErrFlag();
    }

    // Opens text as a project file of its own; the load result stays pending.
    bool Open(const std::string& text, const char* name = "case.prj")
    {
        manager.ProjectCloseAll();
        std::ofstream(root / "waveguides" / name) << text;
        ResetSyntaxErrFlag();
        return manager.ProjectOpen((root / "waveguides" / name).c_str(), "");
    }
    // One command on the rib's node; the error it leaves stays pending.
    void Rib(const std::string& command) { cmd.Run("app.subnodes[1].subnodes[1]." + command); }
    RWGuide* Guide() { return ribtest::RibGuide(manager); }
    wgEVlistImpl* List() { return Guide() ? static_cast<wgEVlistImpl*>(Guide()->getEVlist()) : nullptr; }

    // Saves, reopens and saves again: the two saves must be the same file.
    void ExpectSaveReadsBackTheSame(const char* what)
    {
        SCOPED_TRACE(what);
        zrerr().reset();
        cmd.Run("app.subnodes[1].savetofile(\"first.prj\")");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const std::string first = ReadFile(root / "waveguides" / "first.prj");
        Open(first, "reopened.prj");
        zrerr().reset();
        cmd.Run("app.subnodes[1].savetofile(\"second.prj\")");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(Body(ReadFile(root / "waveguides" / "second.prj")), Body(first));
    }

    const fs::path examples = ribtest::Examples();
    CwdKeeper keep;
    fs::path root;
    std::string example;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(BadInput, ValuesThatAreNoSizeOrWavelengthAreRefusedWhenSet)
{
    struct Row {
        const char* command;
        const char* message;
    };
    const Row rows[] = {
        {"slices[2].width = 0/0", "width = 0/0 cannot be evaluated: division by zero\n"},
        {"slices[2].width = 1/0", "width = 1/0 cannot be evaluated: division by zero\n"},
        {"slices[2].etch = -1/0", "etch = -1/0 cannot be evaluated: division by zero\n"},
        {"slices[1].layers[2].size = 0/0", "size = 0/0 cannot be evaluated: division by zero\n"},
        {"slices[1].layers[2].mx = 0/0", "mx = 0/0 cannot be evaluated: division by zero\n"},
        {"evlist.svp.lambda = 0", "lambda = 0 is outside its allowed range: 0.05 to 1000"},
        {"evlist.svp.lambda = -1.55", "lambda = -1.55 is outside its allowed range: 0.05 to 1000"},
        {"evlist.svp.lambda = 0/0", "lambda = 0/0 cannot be evaluated: division by zero\n"},
        {"evlist.svp.buff=\"V2 30\\n0 1\"", "a solver text is one line"},
    };
    ASSERT_TRUE(Open(example)) << zrerr().chars();
    RWGuide* rib = Guide();
    ASSERT_NE(rib, nullptr);
    const CheckSum before = rib->GetCheckSum(2, nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        zrerr().reset();
        Rib(r.command);
        ASSERT_TRUE(zrerr());
        EXPECT_NE(std::strstr(zrerr().chars(), r.message), nullptr) << zrerr().chars();
        zrerr().reset();
        EXPECT_EQ(rib->GetCheckSum(2, nullptr), before) << "the value stays as it was";
        EXPECT_DOUBLE_EQ(List()->GetSolverParms().lambda.GetValue(), 1.55);
        EXPECT_STREQ(List()->GetSolverParms().buff.Chars(), "V2 10 0 1");
    }
    EXPECT_DOUBLE_EQ(rib->slice(2).width.GetValue(), 0.5);
}

TEST_F(BadInput, UpdateRefusesWhatNoGuideCanHaveAndNamesIt)
{
    // Negative sizes are numbers, so they pass the setter; and a file may
    // bring any value in, an expression giving no number among them.
    struct Row {
        const char* name;
        const char* command;  // or, when empty, the file edit below
        const char* from;
        const char* to;
        const char* message;
    };
    const Row rows[] = {
        // (A command setting it is refused at once: WideSlices.)
        {"negative slice width in the file", "", "      0.5 0 1\n", "      -0.5 0 1\n",
         "slice 2: width -0.5 is not a finite number >= 0"},
        {"negative layer", "slices[1].layers[2].size = -0.22", "", "", "slice 1, layer 2: size -0.22 is not"},
        {"no number as a width in the file", "", "      0.5 0 1\n", "      nan 0 1\n",
         "slice 2: width nan is not a finite number >= 0"},
        {"negative layer in the file", "", "0.22 si_1550(0)", "-0.22 si_1550(0)", "slice 1, layer 2: size -0.22"},
        {"no number as a layer in the file", "", "0.22 si_1550(0)", "inf si_1550(0)",
         "slice 1, layer 2: size inf is not"},
        {"wavelength 0 in the file", "", "1.55 0 RVEC", "0 0 RVEC",
         "lambda = 0 is outside its allowed range: 0.05 to 1000"},
        {"negative wavelength in the file", "", "1.55 0 RVEC", "-1.55 0 RVEC",
         "lambda = -1.55 is outside its allowed range: 0.05 to 1000"},
        {"no number as a wavelength in the file", "", "1.55 0 RVEC", "nan 0 RVEC",
         "lambda = nan is outside its allowed range: 0.05 to 1000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const bool fromFile = !*r.command;
        ASSERT_TRUE(Open(fromFile ? Replaced(example, r.from, r.to) : example)) << zrerr().chars();
        if (zrerr() && (std::strstr(r.to, "nan") || std::strstr(r.to, "inf"))) {
            // A number reader that takes no "nan" or "inf" refuses the line,
            // and the load says so; one that takes them leaves the value to
            // the update.
            EXPECT_NE(std::strstr(zrerr().chars(), "could not be loaded"), nullptr) << zrerr().chars();
            zrerr().reset();
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        if (!fromFile) {
            Rib(r.command);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
        }
        Rib("evlist.update()");
        ASSERT_TRUE(zrerr()) << "the update must not report success";
        EXPECT_NE(zrerr().getErrNoRef(), ZRERR_CODE) << zrerr().chars();
        EXPECT_NE(std::strstr(zrerr().chars(), r.message), nullptr) << zrerr().chars();
        zrerr().reset();
        EXPECT_EQ(List()->NModes(), 0);
        if (fromFile) ExpectSaveReadsBackTheSame(r.name);
    }
}

TEST_F(BadInput, ZeroSizesAreGuidesTheSolverAnswers)
{
    // Zero is a size: a guide of zero-width slices or zero-thick layers
    // passes preparation, and the solver either finds its modes or says
    // why not; never a code error, never an end of the program.
    struct Row {
        const char* name;
        std::vector<const char*> commands;
        bool solves;
    };
    const Row rows[] = {
        {"the ridge vanishes: the slab of the etched sides is left", {"slices[2].width = 0"}, true},
        {"every slice of width 0", {"slices[1].width = 0", "slices[2].width = 0", "slices[3].width = 0"}, false},
        {"every layer of thickness 0",
         {"slices[1].layers[1].size = 0", "slices[1].layers[2].size = 0", "slices[1].layers[3].size = 0"},
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(Open(example)) << zrerr().chars();
        for (const char* c : r.commands) Rib(c);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        Rib("evlist.update()");
        if (r.solves) {
            EXPECT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_EQ(List()->NModes(), 1);
        } else {
            ASSERT_TRUE(zrerr());
            EXPECT_NE(zrerr().getErrNoRef(), ZRERR_CODE) << zrerr().chars();
            EXPECT_EQ(std::strstr(zrerr().chars(), "is not a finite number"), nullptr) << zrerr().chars();
        }
        zrerr().reset();
    }
}

TEST_F(BadInput, SolverTextIsKeptWithoutItsOuterBlanks)
{
    ASSERT_TRUE(Open(example)) << zrerr().chars();
    Rib("evlist.svp.buff=\"  V2 30 0 1   \"");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_STREQ(List()->GetSolverParms().buff.Chars(), "V2 30 0 1");
    ExpectSaveReadsBackTheSame("solver text");
    EXPECT_STREQ(List()->GetSolverParms().buff.Chars(), "V2 30 0 1");
}

// With a blank after the "=" the command language hands the text over with
// its quotes; the solver text is what stands inside them.
TEST_F(BadInput, SolverTextGivenWithABlankAfterTheAssignmentLosesItsQuotes)
{
    ASSERT_TRUE(Open(example)) << zrerr().chars();
    Rib("evlist.svp.buff = \"V2 30 0 1\"");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_STREQ(List()->GetSolverParms().buff.Chars(), "V2 30 0 1");
    Rib("evlist.svp.buff = \" V2 20 0 1 \"");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_STREQ(List()->GetSolverParms().buff.Chars(), "V2 20 0 1");
    ExpectSaveReadsBackTheSame("quoted solver text");
    EXPECT_STREQ(List()->GetSolverParms().buff.Chars(), "V2 20 0 1");
}

// Names the blocks quote: a double quote, a backslash, a tab, and a
// backslash before a letter as names written before the escapes have them.
const char* const kNames[] = {"mat\"erials.mat", "back\\slash.mat", "tab\there.mat", "C:\\dir\\x.mat"};

template <class Guide>
void ExpectNameSurvivesTheBlock(const char* name)
{
    SCOPED_TRACE(name);
    zrRefPtr<Guide> g(new Guide);
    TextBlock first;
    g->WriteTB(first, name);
    zrRefPtr<Guide> back(new Guide);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(first.getText()));
    ZRString read;
    ASSERT_TRUE(back->ReadTB(in, read)) << first.getText() << zrerr().chars();
    EXPECT_STREQ(read.Chars(), name) << first.getText();
    TextBlock second;
    back->WriteTB(second, read.Chars());
    EXPECT_STREQ(second.getText(), first.getText());
}

TEST_F(BadInput, MaterialFileNamesReadBackFromEveryBlock)
{
    for (const char* name : kNames) {
        ExpectNameSurvivesTheBlock<RWGuide>(name);
        ExpectNameSurvivesTheBlock<MWGuide>(name);
        ExpectNameSurvivesTheBlock<FWGuide>(name);
    }
    // The file of a shape's imported profile is quoted the same way (the
    // file is opened, and the core reads a backslash in a path as a slash).
    for (const char* name : {"mat\"erials.mat", "tab\there.mat"}) {
        SCOPED_TRACE(name);
        fs::copy_file(fs::path(ZR_TEST_DATA_DIR) / "waveguides" / "grid_profile.rix", name);
        MWGuide g;
        auto* s = new MWGSimpleShape;
        int count = 0;
        ASSERT_GT(s->ParseString(nullptr, "RECTANGLE(2,2)", count), 0);  // the profile's size
        s->transparencymode = MWG_OPQFILE;
        s->importFile = name;
        g.AppendShape(s);
        TextBlock first;
        g.WriteTB(first, "");
        MWGuide back;
        TextBlock in;
        ASSERT_TRUE(in.LoadBlock(first.getText()));
        ZRString db;
        ASSERT_TRUE(back.ReadTB(in, db)) << first.getText() << zrerr().chars();
        ASSERT_EQ(back.nShapes(), 1) << first.getText();
        EXPECT_STREQ(back.GetShape(1)->importFile.Chars(), name) << first.getText();
        TextBlock second;
        back.WriteTB(second, "");
        EXPECT_STREQ(second.getText(), first.getText());
    }
    // A bare word holding a quote could not be written back as it was read.
    TextBlock bad;
    ASSERT_TRUE(bad.LoadBlock("begin <x(1.0)>\n  ma\"t.mat -1000\nend\n"));
    ASSERT_TRUE(bad.StartRead(TBlockSig{"x", 1, 0}, false));
    ZRString name;
    zrParameter<double> t;
    EXPECT_FALSE(wgReadQuotedName(nullptr, bad, name, t));
    // Names written before the escapes existed read as they were.
    TextBlock old;
    ASSERT_TRUE(old.LoadBlock("begin <x(1.0)>\n  \"..\\materials\\silicon.mat\" 20\nend\n"));
    ASSERT_TRUE(old.StartRead(TBlockSig{"x", 1, 0}, false));
    ASSERT_TRUE(wgReadQuotedName(nullptr, old, name, t));
    EXPECT_STREQ(name.Chars(), "..\\materials\\silicon.mat");
    EXPECT_DOUBLE_EQ(t.GetValue(), 20);
}

// A guide block the reader refuses (here a bare material file name holding
// a double quote) is reported when the project opens, and the next save
// writes that block as it was, slices and solver settings with it, instead
// of the empty guide the refused read left; until someone edits the guide.
TEST_F(BadInput, AGuideTheReaderRefusesIsSavedAsItWasRead)
{
    const std::string text = Replaced(example, "\"../materials/silicon.mat\" -1000", "../materials/sili\"con.mat -1000");
    const size_t from = text.find("  begin <rwguideNode(1.0)> \"rib\"");
    const size_t to = text.find("\n  end\n", from);
    ASSERT_NE(to, std::string::npos);
    const std::string guide = text.substr(from, to + 7 - from);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Open(round == 1 ? text : ReadFile(root / "waveguides" / "first.prj"));
        EXPECT_NE(std::string(zrerr().chars()).find("could not be loaded due to syntax errors"), std::string::npos)
            << "the open reports the refused block: " << zrerr().chars();
        zrerr().reset();
        ASSERT_NE(Guide(), nullptr);
        cmd.Run("app.subnodes[1].savetofile(\"first.prj\")");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const std::string saved = ReadFile(root / "waveguides" / "first.prj");
        EXPECT_NE(saved.find(guide), std::string::npos) << saved;
    }
    // An edit makes the guide the user's: it is saved as it now stands.
    Rib("insertslice(1)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    cmd.Run("app.subnodes[1].savetofile(\"edited.prj\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(ReadFile(root / "waveguides" / "edited.prj").find(guide), std::string::npos);
}

TEST_F(BadInput, ProjectWhoseDatabaseCannotBeLoadedSaysSoAndKeepsTheName)
{
    const std::string text =
        Replaced(example, "\"../materials/silicon.mat\"", "\"../materials/sili\\\"con.mat\"");
    Open(text);
    ASSERT_TRUE(zrerr()) << "the load result reports the database";
    EXPECT_NE(std::strstr(zrerr().chars(), "could not be loaded"), nullptr) << zrerr().chars();
    zrerr().reset();
    ASSERT_NE(Guide(), nullptr);
    cmd.Run("app.subnodes[1].savetofile(\"first.prj\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::string first = ReadFile(root / "waveguides" / "first.prj");
    EXPECT_NE(first.find("\"../materials/sili\\\"con.mat\" -1000"), std::string::npos) << first;
    Open(first, "reopened.prj");
    zrerr().reset();
    cmd.Run("app.subnodes[1].savetofile(\"second.prj\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(Body(ReadFile(root / "waveguides" / "second.prj")), Body(first));
    // The example itself still loads without a word.
    EXPECT_TRUE(Open(example));
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

}  // namespace

namespace {

class WideSlices : public BadInput {};

// A side slice as wide as a metre is solved as the narrow one: the rib's
// mode, held by the ridge, stays where it was with the metal wall 2 um
// away.  Wider slices are refused where they are set and where the
// guide is prepared: over 1e12 um the phases keep no digit and the search
// found a slab mode in its place.
TEST_F(WideSlices, AreSolvedUpToAMetreAndRefusedBeyond)
{
    ASSERT_TRUE(Open(example)) << zrerr().chars();
    Rib("evlist.update()");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(List()->NModes(), 1);
    const double narrow = List()->Mode(1).eval.eval().real();
    ASSERT_TRUE(Open(example)) << zrerr().chars();
    Rib("slices[1].width = 1e6");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    Rib("evlist.update()");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(List()->NModes(), 1);
    EXPECT_NEAR(List()->Mode(1).eval.eval().real(), narrow, 5e-4 * narrow);
    for (const char* width : {"-0.5", "1.000001e6", "1e12", "1e15", "99999999999999999999"}) {
        SCOPED_TRACE(width);
        Rib(std::string("slices[1].width = ") + width);
        ASSERT_TRUE(zrerr());
        EXPECT_NE(std::string(zrerr().chars()).find("outside its allowed range: 0 to 1000000"), std::string::npos)
            << zrerr().chars();
        zrerr().reset();
        EXPECT_DOUBLE_EQ(Guide()->slice(1).width.GetValue(), 1e6);
        // From a file: the guide's preparation refuses it, naming the slice.
        ASSERT_TRUE(Open(Replaced(example, "      2 1.13 1\n", std::string("      ") + width + " 1.13 1\n")))
            << zrerr().chars();
        zrerr().reset();
        Rib("evlist.update()");
        ASSERT_TRUE(zrerr());
        EXPECT_NE(std::string(zrerr().chars()).find("slice 1: width"), std::string::npos) << zrerr().chars();
        zrerr().reset();
        ASSERT_TRUE(Open(example)) << zrerr().chars();
        Rib("slices[1].width = 1e6");
    }
}

}  // namespace
