// The variables node: editing with its warnings and events, typed values of
// getvariable, and the two reading passes of a project file (variables used
// before their definition, duplicates, bad lines, unknown versions).
#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrvarnode.h"
#include "zrproject_fixture.h"

namespace {

using tfix::TNode;
using tfix::TProject;

// Records the variable events of one node: id and variable name (the name
// is read only for events whose variable still exists).
class VarEventLog : public ZRObject {
public:
    void OnEvent(zrEvent& e, int) override
    {
        ids.push_back(e.id);
        if (e.id != ZREVT_VARIABLE_REMOVED && e.data2)
            names.push_back(static_cast<zrNamedVariable*>(e.data2)->GetName().Chars());
    }
    std::vector<int> ids;
    std::vector<std::string> names;
    zrEventListener listener;
};

// A project and a folder node whose bodies are their child blocks alone.
const TBlockSig kGroupProjectSig{"grpprj", 1, 0};
const TBlockSig kFolderSig{"folder", 1, 0};

template <class Base, const TBlockSig& Sig>
class ChildrenOnly : public Base {
public:
    static ZRObject* Make() { return new ChildrenOnly; }
    static inline zrClassInfo cinfo{Sig.type, Base::getStaticClassInfo(), nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(Sig, true)) return false;
        this->CreateChildNodes(b);
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(Sig, this->getName().Chars(), nullptr);
        this->WriteChildNodes(b);
        b.EndWrite();
        return true;
    }
};
using GroupProject = ChildrenOnly<zrProject, kGroupProjectSig>;
using Folder = ChildrenOnly<zrProjectNode, kFolderSig>;

class VariablesNode : public tfix::ProjectTree {
protected:
    void SetUp() override
    {
        tfix::ProjectTree::SetUp();
        zrMetaDataTable& t = manager->getMetaDataTable();
        zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        zrClassInfo* parents[] = {zrProject::getStaticClassInfo(), &TNode::cinfo, &Folder::cinfo, nullptr};
        t.AddNode(new zrMetaData(&GroupProject::cinfo, projectParents, nullptr, nullptr, kGroupProjectSig,
                                 "Group project", 0, "gprj"));
        t.AddNode(new zrMetaData(&Folder::cinfo, parents, nullptr, nullptr, kFolderSig, "Folder", 0, ""));
        t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), parents, nullptr, nullptr,
                                 zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
        P = MakeProject();
        v1 = AddVars(P, "v1");
        v2 = AddVars(a, "v2");
    }
    static zrVariablesNode* AddVars(zrProjectNode* parent, const char* name)
    {
        auto* n = new zrVariablesNode;
        n->setName(name);
        EXPECT_TRUE(parent->AddNode(n));
        return n;
    }
    static std::string Names(zrVariablesNode* n)
    {
        std::string s;
        for (unsigned i = 0; i < n->GetNumVariables(); ++i)
            s += std::string(i ? "," : "") + n->GetVariable(int(i))->GetName().Chars();
        return s;
    }
    // Runs f and returns what it printed.
    template <class F>
    static std::string Printed(F f)
    {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    static ZRCommandElt Call(zrVariablesNode* n, const char* command, const char* args)
    {
        ZRCommandElt fn = n->getPublishedElt(command, false);
        return fn.ExecuteFn(args);
    }
    std::string TempFile()
    {
        ZRString t = zrGetTempFileName("h18var");
        files.push_back(t.Chars());
        return files.back();
    }
    void TearDown() override
    {
        for (const std::string& f : files) std::remove(f.c_str());
        tfix::ProjectTree::TearDown();
    }

    TProject* P = nullptr;
    zrVariablesNode* v1 = nullptr;
    zrVariablesNode* v2 = nullptr;
    std::vector<std::string> files;
};

TEST_F(VariablesNode, EditingRaisesEventsInOrderAndReordersTheFileLines)
{
    VarEventLog events;
    events.listener.setEventHandler(events);
    events.listener.ListenTo(v1->GetEventSource(), 0);
    v1->AddVariable("a");
    v1->AddVariable("b");
    v1->RaiseVariable("b");
    v1->RaiseVariable("b");  // first already: nothing
    v1->LowerVariable("a");  // last already: nothing
    v1->SetVariable("a", "b+1");
    v1->RenameVariable("b", "c");
    v1->RemoveVariable("c");
    EXPECT_EQ(events.ids,
              (std::vector<int>{ZREVT_VARIABLE_ADDED, ZREVT_VARIABLE_ADDED, ZREVT_VARIABLE_RAISED, ZREVT_VARIABLE_SET,
                                ZREVT_VARIABLE_NAME_CHANGED, ZREVT_VARIABLE_WILL_REMOVE, ZREVT_VARIABLE_REMOVED}));
    EXPECT_EQ(events.names, (std::vector<std::string>{"a", "b", "b", "a", "c", "c"}));
    EXPECT_EQ(Names(v1), "a");
    EXPECT_TRUE(P->getDirty());
    events.listener.RemoveAllSources();

    v1->AddVariable("d");
    v1->RaiseVariable("d");
    v1->SetVariable("d", "3");
    EXPECT_EQ(Write(v1),
              "begin <zrVariablesNode(1.0)> \"v1\"\n"
              "  d = 3\n"
              "  a = b+1\n"
              "end\n");
}

// Each refusal fails with the offending name (quoted when it is empty or
// holds a blank, so that it is seen) and changes nothing.
TEST_F(VariablesNode, RefusalsFailAndChangeNothing)
{
    v1->AddVariable("x");
    v2->AddVariable("w");
    struct Case {
        std::function<void()> op;
        const char* warning;
    } cases[] = {
        {[&] { v1->AddVariable("sqrt"); }, "Invalid variable name sqrt\n"},
        {[&] { v1->AddVariable("2x"); }, "Invalid variable name 2x\n"},
        {[&] { v1->AddVariable("w"); }, "Duplicate variable name w\n"},
        // A line starting with the word "end" or "begin" would close or
        // open a block in the file.
        {[&] { v1->AddVariable("end"); }, "Invalid variable name end\n"},
        {[&] { v1->AddVariable("BEGIN"); }, "Invalid variable name BEGIN\n"},
        {[&] { v1->RenameVariable("x", "End"); }, "Invalid variable name End\n"},
        {[&] { v1->RenameVariable("x", "w"); }, "Duplicate variable name w\n"},
        {[&] { v1->RenameVariable("w", "q"); }, "Variable w not found in this variables node\n"},
        {[&] { v1->SetVariable("w", "1"); }, "Variable w not found in this variables node\n"},
        {[&] { v1->RemoveVariable("nope"); }, "Variable nope not found\n"},
        {[&] { v1->RemoveVariable("w"); }, "Variable w not in this variables node\n"},
        {[&] { v1->RaiseVariable("w"); }, "Variable w not in this variables node\n"},
        {[&] { v1->LowerVariable("nope"); }, "Variable nope not found\n"},
        {[&] { v1->AddVariable(""); }, "Invalid variable name \"\"\n"},
        {[&] { v1->AddVariable("a b"); }, "Invalid variable name \"a b\"\n"},
        {[&] { v1->AddVariable("1x"); }, "Invalid variable name 1x\n"},
        {[&] { v1->RenameVariable("x", "a b"); }, "Invalid variable name \"a b\"\n"},
        {[&] { v1->RenameVariable("x", ""); }, "Invalid variable name \"\"\n"},
        {[&] { v1->SetVariable("x ", "5"); }, "Variable \"x \" not found in this variables node\n"},
        {[&] { v1->SetVariable("nosuch", "5"); }, "Variable nosuch not found in this variables node\n"},
    };
    for (const Case& row : cases) {
        zrerr().reset();
        EXPECT_EQ(Printed(row.op), "") << row.warning;
        EXPECT_STREQ(zrerr().chars(), row.warning);
        EXPECT_EQ(Names(v1), "x") << row.warning;
        EXPECT_EQ(Names(v2), "w") << row.warning;
    }
    zrerr().reset();
    // The refused removal still announced itself first.
    VarEventLog events;
    events.listener.setEventHandler(events);
    events.listener.ListenTo(v1->GetEventSource(), 0);
    Printed([&] { v1->RemoveVariable("w"); });
    EXPECT_EQ(events.ids, std::vector<int>{ZREVT_VARIABLE_WILL_REMOVE});
    EXPECT_TRUE(zrerr());
    zrerr().reset();
}

TEST_F(VariablesNode, GetVariableReturnsIntDoubleOrComplex)
{
    v1->AddVariable("y");
    v2->AddVariable("other");
    struct Case {
        const char* expression;
        int type;
        std::complex<double> value;
    } cases[] = {
        {"3", ZRCMD_INT, 3.0},
        {"6/2", ZRCMD_INT, 3.0},
        {"-2.5+0", ZRCMD_DOUBLE, -2.5},
        {"3e10", ZRCMD_DOUBLE, 3e10},
        {"2147483647", ZRCMD_INT, 2147483647.0},
        {"sqrt(-4)", ZRCMD_COMPLEX, std::complex<double>(0, 2)},
    };
    for (const Case& row : cases) {
        v1->SetVariable("y", row.expression);
        ZRCommandElt r = Call(v1, "getvariable", "y");
        ASSERT_EQ(r.getType(), row.type) << row.expression;
        std::complex<double> got;
        ASSERT_TRUE(SafeCast(got, r.getScalarPtr(), r.getType()));
        EXPECT_NEAR(std::abs(got - row.value), 0.0, 1e-9 * std::abs(row.value)) << row.expression;
    }
    // Not a member, unknown, or the wrong argument count: an empty result
    // and a failure naming what is wrong.
    const struct {
        const char* args;
        const char* message;
    } refused[] = {
        {"other", "Variable other not found in this variables node\n"},
        {"nope", "Variable nope not found in this variables node\n"},
        {"y, y", "getvariable takes at most 1 argument ( name ); 2 given\n"},
        {"", "getvariable takes 1 argument ( name ); 0 given\n"},
    };
    for (const auto& row : refused) {
        zrerr().reset();
        EXPECT_EQ(Printed([&] { EXPECT_EQ(Call(v1, "getvariable", row.args).getType(), 0) << row.args; }), "");
        EXPECT_STREQ(zrerr().chars(), row.message);
    }
    zrerr().reset();
}

TEST_F(VariablesNode, CommandsQuoteTextSoItStaysOneArgument)
{
    tfix::Interp in;
    v1->AddVariable("x");
    // v1 is P's third child.
    const ZRString path("app.subnodes[1].subnodes[3]");
    const ZRString hostile("x);app.subnodes[1].delete(");
    in.Run(zrVariablesNode::MakeSetVariableCommand(path, "x", "max(1, 2)").Chars());
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(Write(v1), "begin <zrVariablesNode(1.0)> \"v1\"\n  x = max(1, 2)\nend\n");
    in.Run(zrVariablesNode::MakeSetVariableCommand(path, "x", hostile).Chars());
    // Stayed one argument, and as no number it is refused.
    EXPECT_NE(std::string(zrerr().chars()).find("x = x);app.subnodes[1].delete( is not a number"), std::string::npos)
        << zrerr().chars();
    zrerr().reset();
    ASSERT_EQ(manager->ProjectCount(), 1);  // the project was not deleted
    EXPECT_STREQ(v1->GetVariable("x")->GetExpression().Chars(), "max(1, 2)");

    in.Run((std::string(path.Chars()) + ".addvariable(z)").c_str());
    in.Run((std::string(path.Chars()) + ".setvariable(z, 2*x)").c_str());
    in.Run((std::string(path.Chars()) + ".setvariable(z)").c_str());  // too few: refused
    EXPECT_NE(std::string(zrerr().chars()).find("setvariable takes 2 arguments ( name, expression ); 1 given"),
              std::string::npos)
        << zrerr().chars();
    zrerr().reset();
    EXPECT_EQ(Names(v1), "x,z");
    EXPECT_STREQ(v1->GetVariable("z")->GetExpression().Chars(), "2*x");
}

// The project file used by the reading tests: v1 defines x before y, and
// the nested node a holds a second variables node that defines w again.
const char* kProjectText =
    "begin <grpprj(1.0)> \"R\"\n"
    "  begin <folder(1.0)> \"a\"\n"
    "    begin <zrVariablesNode(1.0)> \"late\"\n"
    "      w = 99\n"
    "      u = x + w\n"
    "    end\n"
    "  end\n"
    "  begin <zrVariablesNode(1.0)> \"v1\"\n"
    "    // a comment line\n"
    "    x = 2*y // twice y\n"
    "    y = 3\n"
    "    no equals here\n"
    "    w = 7\n"
    "  end\n"
    "end\n";

TEST_F(VariablesNode, TwoPassLoadDefinesVariablesUsedBeforeTheirLine)
{
    const std::string file = TempFile();
    {
        std::ofstream f(file);
        f << kProjectText;
    }
    std::string out = Printed([&] { manager->ProjectOpen(file.c_str(), "R"); });
    zrerr().reset();  // the syntax messages of the bad lines
    EXPECT_NE(out.find("Missing equals in variable definition: no equals here   "
                       "required format: name = expression\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Duplicate variable name w\n   in variable definition: w = 7"), std::string::npos) << out;
    ASSERT_EQ(manager->ProjectCount(), 2);
    zrProjectNode* R = manager->getNodes()[2];
    auto* late = static_cast<zrVariablesNode*>(R->FindNode("a/late", nullptr, nullptr));
    auto* first = static_cast<zrVariablesNode*>(R->FindNode("v1", nullptr, nullptr));
    ASSERT_TRUE(late && first);
    EXPECT_EQ(Names(late), "w,u");
    EXPECT_EQ(Names(first), "x,y");  // w stays with the node that defined it first
    ZRCommandElt x = Call(first, "getvariable", "x");
    ASSERT_EQ(x.getType(), ZRCMD_INT);
    EXPECT_EQ(*static_cast<int*>(x.getScalarPtr()), 6);
    EXPECT_EQ(late->GetVariable("u")->GetValue(), std::complex<double>(105, 0));
    EXPECT_STREQ(first->GetVariable("x")->GetExpression().Chars(), "2*y");
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(first->GetVariable(i)->IsPreloaded());

    // Saved and opened again, the definitions read back the same; the
    // lines that were refused are kept (nothing the reader could not take
    // is lost by a save) and refused again.
    const std::string file2 = TempFile();
    ASSERT_TRUE(static_cast<zrProject*>(R)->SaveToFile(file2.c_str()));
    const std::string written = Write(R);
    {
        std::ifstream saved(file2);
        const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("no equals here"), std::string::npos) << text;
    }
    manager->ProjectClose(static_cast<zrProject*>(R));
    out = Printed([&] { manager->ProjectOpen(file2.c_str(), "R"); });
    zrerr().reset();
    EXPECT_NE(out.find("Missing equals in variable definition: no equals here"), std::string::npos) << out;
    EXPECT_NE(out.find("Duplicate variable name w\n   in variable definition: w = 7"), std::string::npos) << out;
    ASSERT_EQ(manager->ProjectCount(), 2);
    EXPECT_EQ(Write(manager->getNodes()[2]), written);
    late = static_cast<zrVariablesNode*>(manager->getNodes()[2]->FindNode("a/late", nullptr, nullptr));
    first = static_cast<zrVariablesNode*>(manager->getNodes()[2]->FindNode("v1", nullptr, nullptr));
    ASSERT_TRUE(late && first);
    EXPECT_EQ(Names(late), "w,u");
    EXPECT_EQ(Names(first), "x,y");
}

// A variables node's lines with the carriage returns an editor or another
// system leaves: a lone CR ends its line as the editor shows it, so the
// definition after a comment is read, not hidden in the comment.  Saved and
// reopened three times, the node and the saved text stay the same, with no
// CR in it (the node writes its definitions only, no comments).
TEST_F(VariablesNode, CarriageReturnsInCommentsHideNoDefinition)
{
    const std::string head = "begin <grpprj(1.0)> \"R\"\n  begin <zrVariablesNode(1.0)> \"v\"\n";
    const struct Row {
        const char* what;
        std::string text;
    } rows[] = {
        {"a lone CR after a comment line", head + "    // lengths\r    x = 2*y\n    y = 3 // um\n  end\nend\n"},
        {"a lone CR after a trailing comment", head + "    x = 2*y // twice y\r    y = 3\n  end\nend\n"},
        {"CR CR LF and CR LF", head + "    // lengths\r\r\n    x = 2*y\r\n    y = 3\r\n  end\r\nend\r\n"},
        {"lone CRs throughout", head + "    // lengths\r    x = 2*y\r    y = 3\r  end\rend\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = TempFile();
        std::ofstream(file) << row.text;
        std::string first;
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("open " + std::to_string(round + 1));
            const std::string out = Printed([&] { manager->ProjectOpen(file.c_str(), "R"); });
            ASSERT_FALSE(zrerr()) << zrerr().chars() << out;
            ASSERT_EQ(manager->ProjectCount(), 2);
            zrProjectNode* R = manager->getNodes()[2];
            auto* v = static_cast<zrVariablesNode*>(R->FindNode("v", nullptr, nullptr));
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(Names(v), "x,y");
            ASSERT_EQ(v->GetNumVariables(), 2u);
            EXPECT_STREQ(v->GetVariable("x")->GetExpression().Chars(), "2*y");
            EXPECT_EQ(v->GetVariable("x")->GetValue(), std::complex<double>(6, 0));
            if (round < 3) {
                ASSERT_TRUE(static_cast<zrProject*>(R)->SaveToFile(file.c_str()));
            }
            manager->ProjectClose(static_cast<zrProject*>(R));
            if (round == 3) break;
            std::ifstream in(file);
            std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(saved.find('\r'), std::string::npos) << saved;
            // The save's date line is the only one that may differ.
            saved.erase(0, saved.find("begin <grpprj"));
            if (round == 0)
                first = saved;
            else
                EXPECT_EQ(saved, first);
        }
    }
}

// Every expression text a variable takes reads back from the project file
// as it was set, whatever bytes it holds, and none can add or drop a line
// of the file; a text that is no number is refused and the variable keeps
// what it held.
TEST_F(VariablesNode, EveryExpressionTextReadsBackFromTheProjectFile)
{
    struct Row {
        std::string name;
        std::string text;
    };
    std::vector<Row> rows = {
        {"injection", "1+\nend\n+(\nbegin <tstnode(2.1)> \"injected\"\n+value+5+\nend\n)"},
        {"crlf", "2+\r\n3"},
        {"padded", "  4 + 5\t "},
        {"quoted", "\"text\""},
        {"comment", "6 // comment"},
        {"slashes", "a///b/"},
        {"backslash", "7\\"},
        {"escapes", "\\n\\x41\\\""},
        {"empty", ""},
        {"word", "end"},
    };
    for (int ch = 1; ch < 256; ++ch)
        rows.push_back({"byte" + std::to_string(ch), "1+" + std::string(1, char(ch)) + "+2"});
    // What each variable must hold after the round trip: its text when
    // taken, the 0 it was made with when refused.
    std::vector<std::string> held;
    size_t taken = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        const ZRString name(("e" + std::to_string(k)).c_str());
        v1->AddVariable(name);
        // Through the command language, as a script client sends it.
        tfix::Interp in;
        in.Run(zrVariablesNode::MakeSetVariableCommand("app.subnodes[1].subnodes[3]", name,
                                                       ZRString(rows[k].text.c_str(), int(rows[k].text.size())))
                   .Chars());
        const bool refused = zrerr();
        zrerr().reset();
        held.push_back(refused ? "0" : rows[k].text);
        taken += refused ? 0 : 1;
        const ZRString& now = v1->GetVariable(name)->GetExpression();
        EXPECT_EQ(std::string(now.Chars(), now.Length()), held.back()) << rows[k].name;
    }
    // Blanks around operators are taken; words that name no variable,
    // quotes and stray bytes are not.
    EXPECT_EQ(held[0], "0");
    EXPECT_EQ(held[2], rows[2].text);
    EXPECT_GE(taken, 10u);
    const std::string file = TempFile();
    ASSERT_TRUE(P->SaveToFile(file.c_str())) << zrerr().chars();
    const std::string before = Write(P);
    manager->ProjectClose(P);
    const std::string out = Printed([&] { manager->ProjectOpen(file.c_str(), "P"); });
    ASSERT_FALSE(zrerr()) << zrerr().chars() << out;
    ASSERT_EQ(manager->ProjectCount(), 1);
    zrProjectNode* q = manager->getNodes()[1];
    EXPECT_EQ(q->getNodes().size(), 3) << "a node was added or lost";
    EXPECT_EQ(q->FindNode("injected", nullptr, nullptr), nullptr);
    auto* back = static_cast<zrVariablesNode*>(q->FindNode("v1", nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetNumVariables(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        const ZRString& e = back->GetVariable(int(k))->GetExpression();
        EXPECT_EQ(std::string(e.Chars(), e.Length()), held[k]);
    }
    EXPECT_EQ(Write(q), before);
}

// Numbers given to variables through the command language come back from
// the project file as the same doubles, bit for bit; an expression stays
// the expression it was.
TEST_F(VariablesNode, NumbersReadBackBitExactFromTheProjectFile)
{
    const struct Row {
        const char* text;
        double value;
        bool expression;
    } rows[] = {
        {"1.23456789012", 1.23456789012, false},
        {"9.9999999999999e-51", 9.9999999999999e-51, false},
        {"1e50", 1e50, false},
        {"1.0e50", 1e50, false},
        {"5e-324", 5e-324, false},
        {"0.30000000000000004", 0.1 + 0.2, false},
        {"-0", -0.0, false},
        {"0.1 + 0.2", 0.1 + 0.2, true},
        {"123456789012", 123456789012.0, false},
    };
    tfix::Interp in;
    const size_t n = sizeof rows / sizeof rows[0];
    for (size_t k = 0; k < n; ++k) {
        const ZRString name(("d" + std::to_string(k)).c_str());
        v1->AddVariable(name);
        in.Run(zrVariablesNode::MakeSetVariableCommand("app.subnodes[1].subnodes[3]", name, rows[k].text).Chars());
        ASSERT_FALSE(zrerr()) << rows[k].text << ": " << zrerr().chars();
    }
    const std::string file = TempFile();
    ASSERT_TRUE(P->SaveToFile(file.c_str())) << zrerr().chars();
    const std::string before = Write(P);
    manager->ProjectClose(P);
    Printed([&] { manager->ProjectOpen(file.c_str(), "P"); });
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    zrProjectNode* q = manager->getNodes()[1];
    auto* back = static_cast<zrVariablesNode*>(q->FindNode("v1", nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetNumVariables(), n);
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(rows[k].text);
        zrNamedVariable* v = back->GetVariable(int(k));
        const std::complex<double> got = v->GetValue();
        const double re = got.real();
        EXPECT_EQ(std::memcmp(&re, &rows[k].value, sizeof re), 0) << v->GetExpression().Chars();
        EXPECT_EQ(got.imag(), 0.0);
        if (rows[k].expression) {
            EXPECT_STREQ(v->GetExpression().Chars(), rows[k].text);
        }
    }
    EXPECT_EQ(Write(q), before);
}

// A definition whose blank splits a number or a name ("2 3" would compile
// as 23) is refused by the command, as any number typed is, and by the file
// reader; the variable keeps what it held, the other lines are read.
TEST_F(VariablesNode, ABlankSplittingANumberOrANameIsRefused)
{
    v1->AddVariable("x");
    v1->SetVariable("x", "4");
    tfix::Interp in;
    const char* refused[] = {"2 3", "1\nend", "2\r\n3", "L b*2", "6 // not a comment", "2.5 5"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        in.Run(zrVariablesNode::MakeSetVariableCommand("app.subnodes[1].subnodes[3]", "x", text).Chars());
        ASSERT_TRUE(zrerr());
        EXPECT_NE(std::string(zrerr().chars()).find("is not a number: a blank splits a number or a name"),
                  std::string::npos)
            << zrerr().chars();
        zrerr().reset();
        EXPECT_STREQ(v1->GetVariable("x")->GetExpression().Chars(), "4");
    }
    // Blanks beside operators are no split.
    in.Run(zrVariablesNode::MakeSetVariableCommand("app.subnodes[1].subnodes[3]", "x", " 2 * 3 + 1 ").Chars());
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(v1->GetVariable("x")->GetValue(), std::complex<double>(7, 0));

    const std::string file = TempFile();
    std::ofstream(file) << "begin <grpprj(1.0)> \"R\"\n"
                           "  begin <zrVariablesNode(1.0)> \"v\"\n"
                           "    a1 = 1\n"
                           "    w = 2 3\n"
                           "    a2 = 2\n"
                           "  end\n"
                           "end\n";
    const std::string out = Printed([&] { manager->ProjectOpen(file.c_str(), "R"); });
    EXPECT_NE(out.find("w = 2 3 is not a number: a blank splits a number or a name\n"
                       "   in variable definition: w = 2 3"),
              std::string::npos)
        << out;
    zrerr().reset();
    ASSERT_EQ(manager->ProjectCount(), 2);
    auto* v = static_cast<zrVariablesNode*>(manager->getNodes()[2]->FindNode("v", nullptr, nullptr));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Names(v), "a1,a2");
}

// A hand-written line "end=1" is a refused definition: it is reported and
// the lines and nodes after it are still read.
TEST_F(VariablesNode, AFileVariableNamedEndIsReportedAndLosesNothing)
{
    const std::string file = TempFile();
    std::ofstream(file) << "begin <grpprj(1.0)> \"R\"\n"
                           "  begin <zrVariablesNode(1.0)> \"v\"\n"
                           "    a1 = 1\n"
                           "    end=1\n"
                           "    a2 = 2\n"
                           "  end\n"
                           "  begin <folder(1.0)> \"sibling\"\n"
                           "  end\n"
                           "end\n";
    const std::string out = Printed([&] { manager->ProjectOpen(file.c_str(), "R"); });
    EXPECT_NE(out.find("Invalid variable name end\n   in variable definition: end=1"), std::string::npos) << out;
    zrerr().reset();
    ASSERT_EQ(manager->ProjectCount(), 2);
    zrProjectNode* R = manager->getNodes()[2];
    auto* v = static_cast<zrVariablesNode*>(R->FindNode("v", nullptr, nullptr));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Names(v), "a1,a2");
    EXPECT_NE(R->FindNode("sibling", nullptr, nullptr), nullptr);
}

TEST_F(VariablesNode, BlockOfAnotherVersionDefinesNothing)
{
    TextBlock blk;
    ASSERT_TRUE(blk.LoadBlock("begin <zrVariablesNode(1.1)> \"v9\"\n  k = 1\nend\n"));
    auto* n = AddVars(P, "v9");
    const std::string out = Printed([&] {
        EXPECT_FALSE(n->PreloadVariables(blk));
        EXPECT_FALSE(n->ReadTB(blk));
    });
    EXPECT_NE(out.find("Unsupported version in block beginning: begin <zrVariablesNode(1.1)> "
                       "\"v9\"\n   current version: 1.0\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(P->GetNameSpace()->FindVariable("k", true), -1);
    EXPECT_EQ(n->GetNumVariables(), 0u);
}

TEST_F(VariablesNode, ReadBlockReplacesTheNodesVariables)
{
    v1->AddVariable("x");
    v1->AddVariable("old");
    v2->AddVariable("w");
    TextBlock blk;
    ASSERT_TRUE(blk.LoadBlock("begin <zrVariablesNode(1.0)> \"v1\"\n  x = 2*w\n  w = 1\nend\n"));
    const std::string out = Printed([&] { EXPECT_TRUE(v1->ReadBlock(blk)); });
    zrerr().reset();
    EXPECT_NE(out.find("Duplicate variable name w"), std::string::npos) << out;
    EXPECT_EQ(Names(v1), "x");  // w is v2's
    EXPECT_EQ(Names(v2), "w");
    EXPECT_EQ(P->GetNameSpace()->FindVariable("old", true), -1);
    EXPECT_STREQ(v1->GetVariable("x")->GetExpression().Chars(), "2*w");
}

TEST_F(VariablesNode, DestructionRemovesOnlyTheNodesOwnVariables)
{
    v1->AddVariable("p");
    v2->AddVariable("q");
    zrNameSpace* ns = P->GetNameSpace();
    a->RemoveNode(v2, true);
    EXPECT_EQ(ns->FindVariable("q", true), -1);
    EXPECT_NE(ns->FindVariable("p", true), -1);
    EXPECT_EQ(Names(v1), "p");
}

}  // namespace
