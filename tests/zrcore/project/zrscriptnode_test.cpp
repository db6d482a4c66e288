// The script node: its block with quoted parameters (and the older unquoted
// form), runs of command scripts and Python scripts through the command
// object, and a project holding variables, notes and scripts saved and
// opened again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrscriptnode.h"
#include "zrcore/project/zrvarnode.h"
#include "zrproject_fixture.h"

namespace {

std::string Write(zrProjectNode& n)
{
    TextBlock b;
    n.WriteTB(b);
    // The text can be null, and a std::string must not be built from a null pointer.
    return b.getText() ? b.getText() : "";
}

// Joins the parameters with bars, so "x|" means x followed by an empty one. No parameters and a
// single empty one both give "", so where that matters the size has to be checked as well.
std::string Params(const zrScriptNode& n)
{
    std::string s;
    for (int i = 1; i <= n.getParameters().size(); ++i)
        s += std::string(i > 1 ? "|" : "") + n.getParameters()[i].Chars();
    return s;
}

std::string Text(const zrScriptNode& n) { return n.getText().getText() ? n.getText().getText() : ""; }

bool Read(zrScriptNode& n, const char* text)
{
    TextBlock b;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns bool.
    EXPECT_TRUE(b.LoadBlock(text));
    return n.ReadTB(b);
}

TEST(ScriptNodeBlock, ParametersWithBlanksCommasAndQuotesComeBackWhole)
{
    zrerr().reset();
    zrScriptNode n;
    n.setName("s");
    n.setLanguage(1);
    for (const char* p : {"plain", "two words", "a, b", "say \"hi\"", "back\\slash", ""}) n.AppendParameter(p);
    n.setText("import sys\nprint(sys.argv)");
    const std::string block = Write(n);
    // Quotes and backslashes inside a parameter get a backslash before them. A text line that has
    // a line end is written after ">", while a last line without one is written in quotes, so the
    // reader can tell the two apart.
    EXPECT_EQ(block,
              "begin <scriptTB(1.0)> \"s\"\n"
              "  1 //script language\n"
              "  PARAMETER = \"plain\"\n"
              "  PARAMETER = \"two words\"\n"
              "  PARAMETER = \"a, b\"\n"
              "  PARAMETER = \"say \\\"hi\\\"\"\n"
              "  PARAMETER = \"back\\\\slash\"\n"
              "  PARAMETER = \"\"\n"
              "  >import sys\n"
              "  \"print(sys.argv)\"\n"
              "end\n");
    zrScriptNode back;
    ASSERT_TRUE(Read(back, block.c_str())) << zrerr().chars();
    EXPECT_EQ(back.getLanguage(), 1);
    // The closing bar stands for the sixth parameter, which is empty and must not be lost.
    EXPECT_EQ(Params(back), "plain|two words|a, b|say \"hi\"|back\\slash|");
    EXPECT_EQ(Text(back), "import sys\nprint(sys.argv)");
    // Read twice into one node: the parameters once, not twice.
    ASSERT_TRUE(Read(back, block.c_str()));
    EXPECT_EQ(back.getParameters().size(), 6);
}

// A parameter holding any byte, even line ends and block words, reads back
// whole and leaves the block one block.
TEST(ScriptNodeBlock, EveryByteInAParameterReadsBack)
{
    zrerr().reset();
    zrScriptNode n;
    n.setName("s");
    std::vector<std::string> params;
    // Starts at 1 because a zero byte would end the C string passed to AppendParameter. Each value
    // also carries "end" and a "begin" line, which would close the block or open a nested one if
    // they were written as they are.
    for (int c = 1; c < 256; ++c) {
        const std::string ch(1, char(c));
        params.push_back(ch + "end" + ch + "\nbegin <x(1.0)>" + ch);
        n.AppendParameter(params.back().c_str());
    }
    n.setText("print(1)\n");
    const std::string block = Write(n);
    zrScriptNode back;
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock(block.c_str()));
    // Loading a block stops at its end, so a parameter taken for the closing word would leave this
    // text shorter than what was written.
    EXPECT_EQ(std::string(b.getText()), block) << "the block ended early";
    ASSERT_TRUE(back.ReadTB(b)) << zrerr().chars();
    ASSERT_EQ(back.getParameters().size(), int(params.size()));
    for (size_t k = 0; k < params.size(); ++k) {
        SCOPED_TRACE("byte " + std::to_string(k + 1));
        // k counts from 0 and the parameter list from 1; the byte under test is k + 1 as well.
        const ZRString& p = back.getParameters()[int(k) + 1];
        EXPECT_EQ(std::string(p.Chars(), p.Length()), params[k]);
    }
    EXPECT_EQ(Text(back), "print(1)\n");
}

TEST(ScriptNodeBlock, ReadsTheOlderUnquotedForm)
{
    zrerr().reset();
    // Without quotes only the first word counts, so "first second" gives "first", and nothing
    // after the equals sign gives an empty parameter. The ">" marks script text, so a line that
    // reads like a parameter behind it stays text. The remark after the language number may be
    // absent.
    struct Case {
        const char* body;
        int language;
        const char* params;
        const char* text;
    } cases[] = {
        {"  0 //script language\n  PARAMETER = x\n  PARAMETER = \n  >app.a\n", 0, "x|", "app.a\n"},
        {"  1\n  PARAMETER = first second\n", 1, "first", ""},
        {"  1\n  PARAMETER =\n  PARAMETER = y\n", 1, "|y", ""},
        {"  7 //script language\n  >PARAMETER = not a parameter\n", 7, "", "PARAMETER = not a parameter\n"},
        {"  0\n  parameter = lower case ends the list\n  >t\n", 0, "", "t\n"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("begin <scriptTB(1.0)> \"s\"\n") + c.body + "end\n";
        zrScriptNode n;
        ASSERT_TRUE(Read(n, text.c_str())) << c.body;
        EXPECT_EQ(n.getLanguage(), c.language) << c.body;
        EXPECT_EQ(Params(n), c.params) << c.body;
        EXPECT_EQ(Text(n), c.text) << c.body;
    }
    // An old-form word longer than 99 characters is cut there.
    zrScriptNode n;
    const std::string longWord(120, 'q');
    ASSERT_TRUE(Read(n, ("begin <scriptTB(1.0)> \"s\"\n  0\n  PARAMETER = " + longWord + "\nend\n").c_str()));
    EXPECT_EQ(Params(n), longWord.substr(0, 99));
}

TEST(ScriptNodeBlock, OtherVersionIsRefusedAndTheNodeKeepsItsContent)
{
    zrerr().reset();
    zrScriptNode n;
    n.setLanguage(1);
    n.AppendParameter("kept");
    // The block would set language 0 and the parameter "new". Both old values must survive, so the
    // version has to be checked before anything is cleared or read.
    EXPECT_FALSE(Read(n, "begin <scriptTB(1.1)> \"s\"\n  0\n  PARAMETER = \"new\"\nend\n"));
    EXPECT_NE(std::string(zrerr().chars(true)).find("Expected version (1.0)"), std::string::npos);
    EXPECT_EQ(n.getLanguage(), 1);
    EXPECT_EQ(Params(n), "kept");
}

// A project with a variables node, a notes node and a script node; scripts
// run through a command object whose "app" is the project manager.
class ScriptProject : public tfix::ProjectTree {
protected:
    void SetUp() override
    {
        // The base goes first: the command object and the node types registered below are built on
        // its manager.
        tfix::ProjectTree::SetUp();
        cmdp.reset(new zrCommandObject(manager));
        zrCommandObject& cmd = *cmdp;
        zrCommandObject::EnableEcho(false);
        cmd.Settings().pauseOnError = false;
        cmd.Settings().scriptPort = 0;  // any free port
        cmd.Settings().pythonConnectTimeoutMs = 15000;
        // Lets the interpreter that a Python script starts find the client module in the source
        // tree.
        setenv("PYTHONPATH", ZR_SOURCE_DIR "/python", 1);
        // The script nodes share this one plain pointer, so it must be taken back before the
        // command object is destroyed.
        zrScriptNode::SetCommandObject(cmdp.get());
        // The list ends with a null. Each of the three kinds may stand in a project or in a test
        // node, and registering them lets a saved project be read back into nodes of these types.
        zrClassInfo* parents[] = {zrProject::getStaticClassInfo(), &tfix::TNode::cinfo, nullptr};
        zrMetaDataTable& t = manager->getMetaDataTable();
        t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), parents, nullptr, nullptr,
                                 zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
        t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), parents, nullptr, nullptr,
                                 zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
        t.AddNode(new zrMetaData(zrScriptNode::getStaticClassInfo(), parents, nullptr, nullptr,
                                 zrScriptNode::getTextBlockSignature(), "Script", 0, ""));
        // MakeProject already puts a and b at positions 1 and 2, so the three nodes added next get
        // 3, 4 and 5. The command strings in the tests are built on these numbers; another order
        // here would send them to the wrong nodes.
        P = MakeProject();
        vars = Add<zrVariablesNode>(P, "vars");   // app.subnodes[1].subnodes[3]
        notes = Add<zrNotesNode>(P, "notes");     // [4]
        script = Add<zrScriptNode>(P, "script");  // [5]
        vars->AddVariable("x");
    }
    // Takes things down in reverse: the connection is closed, the shared pointer is cleared, and
    // the command object goes while the manager it was built on is still there.
    void TearDown() override
    {
        cmdp->CloseConnection();
        zrScriptNode::SetCommandObject(nullptr);
        cmdp.reset();
        for (const std::string& f : files) std::remove(f.c_str());
        tfix::ProjectTree::TearDown();
    }
    template <class N>
    static N* Add(zrProjectNode* parent, const char* name)
    {
        N* n = new N;
        n->setName(name);
        EXPECT_TRUE(parent->AddNode(n));
        return n;
    }
    // The name is recorded so that TearDown removes the file even when a test stops early.
    std::string TempFile()
    {
        ZRString t = zrGetTempFileName("h18scr");
        files.push_back(t.Chars());
        return files.back();
    }
    std::string Expression(const char* name)
    {
        zrNamedVariable* v = vars->GetVariable(ZRString(name));
        return v ? v->GetExpression().Chars() : "<none>";
    }

    tfix::TProject* P = nullptr;
    zrVariablesNode* vars = nullptr;
    zrNotesNode* notes = nullptr;
    zrScriptNode* script = nullptr;
    std::unique_ptr<zrCommandObject> cmdp;
    std::vector<std::string> files;
};

TEST_F(ScriptProject, CommandScriptRunChangesVariables)
{
    script->setText(
        "app.subnodes[1].subnodes[3].setvariable(x, 41)\n"
        "app.subnodes[1].subnodes[3].addvariable(y)\n"
        "app.subnodes[1].subnodes[3].setvariable(y, x+1)\n");
    // Starts the script through its published command, as a command string would, and not by
    // calling RunScript directly.
    script->getPublishedElt("runscript", false).ExecuteFn("");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(Expression("x"), "41");
    // The expression of y is x+1, so its value comes from the 41 set by the first line: 41 + 1 =
    // 42.
    EXPECT_EQ(vars->GetVariable(ZRString("y"))->GetValue(), std::complex<double>(42, 0));
}

TEST_F(ScriptProject, RunRefusesUnknownLanguagesAndPendingErrors)
{
    script->setText("app.subnodes[1].subnodes[3].setvariable(x, 5)\n");
    zrerr().set("earlier failure\n");
    script->RunScript();
    EXPECT_STREQ(zrerr().chars(true), "earlier failure\n");
    // "0" is what a newly added variable holds, so the script did not run at all.
    EXPECT_EQ(Expression("x"), "0");

    tfix::Interp in;
    // Any number can be assigned as the language; it is the run that refuses one it does not know.
    in.Run("app.subnodes[1].subnodes[5].language = 2");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(script->getLanguage(), 2);
    script->RunScript();
    EXPECT_STREQ(zrerr().chars(true), "unknown language type\n");
    EXPECT_EQ(Expression("x"), "0");
}

TEST_F(ScriptProject, QuotedParameterStaysOneArgumentOfAppendpar)
{
    tfix::Interp in;
    const ZRString path("app.subnodes[1].subnodes[5]");
    // The first text closes the bracket and goes on with a delete command. Passed on without
    // quoting, it would be carried out as a command; here it must arrive as plain text, and the
    // project count shows that nothing was deleted.
    const char* hostile[] = {"x);app.subnodes[1].delete(", "a, b", "quote \" inside", "two words"};
    for (const char* p : hostile) in.Run(zrScriptNode::MakeAppendParCommand(path, p).Chars());
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(manager->ProjectCount(), 1);
    EXPECT_EQ(Params(*script), "x);app.subnodes[1].delete(|a, b|quote \" inside|two words");
    // The semicolon and the line end have to reach the script text as characters, not end the
    // command.
    in.Run(zrScriptNode::MakeAppendTextCommand(path, "line;\n").Chars());
    EXPECT_EQ(Text(*script), "line;\n");
    in.Run((std::string(path.Chars()) + ".clearparlist()").c_str());
    EXPECT_EQ(script->getParameters().size(), 0);
}

TEST_F(ScriptProject, ProjectWithVariablesNotesAndScriptsReopensIntact)
{
    vars->SetVariable("x", "2.5");
    vars->AddVariable("z");
    vars->SetVariable("z", "x*2 + 1");
    notes->setText("Remember:\n  ends without a line end");
    script->setLanguage(1);
    script->AppendParameter("with blank");
    script->AppendParameter("comma, here");
    script->setText("print(1)\n");
    const std::string file = TempFile();
    ASSERT_TRUE(P->SaveToFile(file.c_str())) << zrerr().chars();
    // The block of the whole project, children included, so comparing it after reopening covers
    // every value that is written out.
    const std::string before = Write(P);
    manager->ProjectClose(P);
    testing::internal::CaptureStdout();
    manager->ProjectOpen(file.c_str(), "P");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(manager->ProjectCount(), 1);
    // Closing has taken the old project out of the manager, so the nodes are looked up anew
    // instead of through the fixture's pointers.
    zrProjectNode* Q = manager->getNodes()[1];
    EXPECT_EQ(Write(Q), before);
    auto* s = static_cast<zrScriptNode*>(Q->FindNode("script", nullptr, nullptr));
    auto* n = static_cast<zrNotesNode*>(Q->FindNode("notes", nullptr, nullptr));
    auto* v = static_cast<zrVariablesNode*>(Q->FindNode("vars", nullptr, nullptr));
    ASSERT_TRUE(s && n && v);
    EXPECT_EQ(Params(*s), "with blank|comma, here");
    // The unfinished last line reads back unfinished.
    EXPECT_STREQ(n->getText().getText(), "Remember:\n  ends without a line end");
    // z was saved as the expression x*2 + 1 and has to be worked out again from the reopened x:
    // 2.5 * 2 + 1 = 6.
    EXPECT_EQ(v->GetVariable(ZRString("z"))->GetValue(), std::complex<double>(6, 0));
}

TEST_F(ScriptProject, PythonScriptConnectsBackSetsAVariableAndExits)
{
    script->setLanguage(1);
    script->AppendParameter("two words");
    script->AppendParameter("x");
    // sys.argv[0] is the script itself, so two parameters make x = 3 - 1 = 2, and seen is the
    // length of the first one, 9. Split at the blank, the same parameters would give 3 for both.
    script->setText(
        "import sys\n"
        "import tessolan_client as tc\n"
        "with tc.Client() as c:\n"
        "    c.command('app.subnodes[1].subnodes[3].setvariable(x, %d)' % (len(sys.argv) - 1))\n"
        "    c.command('app.subnodes[1].subnodes[3].addvariable(seen)')\n"
        "    c.command('app.subnodes[1].subnodes[3].setvariable(seen, %d)' % len(sys.argv[1]))\n");
    // The captured output is shown only if the run fails, where it can hold what the interpreter
    // printed.
    testing::internal::CaptureStdout();
    script->getPublishedElt("runscript", false).ExecuteFn("");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(zrerr()) << zrerr().chars() << out;
    // Each parameter reaches the interpreter as one argument, blanks included.
    EXPECT_EQ(Expression("x"), "2");
    EXPECT_EQ(Expression("seen"), "9");  // "two words"
}

}  // namespace
