// Shared set-up of the optimiser tests: a project manager whose node types
// are a small project type, the variables and notes nodes and the optimiser
// as its plug-in registers it; an interpreter whose root "app" is the
// manager; and fixture T:
//
//   project "P" with the variables x = 0 and y = 0 (node "vars"), a notes
//   node "src" and an optimiser "opt" whose source is "src", with x and y in
//   [-5, 5] starting at 0 and the chosen user objective f, which has no
//   instructions and the expression (x-1)**2+(y-2)**2.
//
// Everything that a user does is done through commands; opt is reachable
// as the global reference "opt".
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ostrakine/osentry.h"
#include "ostrakine/ostrakinenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrvarnode.h"

namespace ostest {

inline const TBlockSig kProjectSig{"osprj", 1, 0};

// A project whose body is its child blocks.
class Project : public zrProject {
public:
    static ZRObject* Make() { return new Project; }
    static inline zrClassInfo cinfo{"OsTestProject", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(kProjectSig, true)) return false;
        CreateChildNodes(b);
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(kProjectSig, getName().Chars(), nullptr);
        WriteChildNodes(b);
        b.EndWrite();
        return true;
    }
};

// The optimiser's type as the core enters a plug-in's registration: an
// empty parent list means the project type, the core's own unless the
// program's project type is given.
inline void EnterOptimiserType(zrMetaDataTable& t, zrClassInfo* project = zrProject::getStaticClassInfo())
{
    zrProjectNodeInfo info = OstrakineNodeInfo().GetInfo();
    if (!info.parents[0]) info.parents[0] = project;
    t.AddNode(
        new zrMetaData(info.classInfo, info.parents, nullptr, nullptr, info.sig, info.label, info.flags, info.suffix));
}

// An interpreter whose only root is the project manager, "app".
class Interp : public ZRCommandBase {
public:
    ZRObject* FindInApp(const char* name) override
    {
        return std::strcmp(name, "app") == 0 ? zrProjectManager::getProjectManager() : nullptr;
    }
    bool IsKeyword(const char* name) override { return std::strcmp(name, "app") == 0; }
    bool OnParseCommand(const char*, const char* output, int mode) override
    {
        if (mode == 2 && output) last += output;
        return true;
    }
    // Runs a command text; returns its output without the final line end
    // and leaves any error pending.
    std::string Run(const std::string& text)
    {
        last.clear();
        Execute(text.c_str());
        if (!last.empty() && last.back() == '\n') last.pop_back();
        return last;
    }
    std::string last;
};

class Optimiser : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        char tmpl[] = "/tmp/ostrakine_test_XXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        SFHandler::InitialiseCacheDir((dir + "/cache").c_str());
        manager = new zrProjectManager;
        zrMetaDataTable& t = manager->getMetaDataTable();
        zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        zrClassInfo* nodeParents[] = {zrProject::getStaticClassInfo(), nullptr};
        t.AddNode(
            new zrMetaData(&Project::cinfo, projectParents, nullptr, nullptr, kProjectSig, "Test project", 0, "osprj"));
        t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                                 zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
        // Notes may also be kept inside an optimiser (its child nodes).
        zrClassInfo* notesParents[] = {zrProject::getStaticClassInfo(), OptimiserNode::getStaticClassInfo(), nullptr};
        t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), notesParents, nullptr, nullptr,
                                 zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
        EnterOptimiserType(t);
        interp = new Interp;
    }
    void TearDown() override
    {
        delete interp;
        delete manager;
        zrClearClipboard();
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Fixture T; every step must succeed.
    void MakeFixtureT()
    {
        project = new Project;
        project->setName("P");
        ASSERT_TRUE(manager->AddNode(project));
        auto* vars = new zrVariablesNode;
        vars->setName("vars");
        ASSERT_TRUE(project->AddNode(vars));
        vars->AddVariable("x");
        vars->SetVariable("x", "0");
        vars->AddVariable("y");
        vars->SetVariable("y", "0");
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        for (const char* c : {
                 "app.findnode(\"P\").addsubnode(\"notesTB\",\"src\")",
                 "app.findnode(\"P\").addsubnode(\"SVOptimiser\",\"opt\")",
                 "Ref& opt = app.findnode(\"P/opt\")",
                 "opt.params.sourcenode=\"src\"",
                 "opt.params.addindepvar(\"x\",-5,5,0)",
                 "opt.params.addindepvar(\"y\",-5,5,0)",
                 "opt.params.createuserobjfunc(\"f\")",
                 "opt.params.getuserobjfunc(\"f\").setobjfunc(\"(x-1)**2+(y-2)**2\")",
                 "opt.params.setobjfunc(\"f\")",
             }) {
            Run(c);
            ASSERT_EQ(int(zrerr()), 0) << c << ": " << zrerr().chars();
        }
        opt = dynamic_cast<OptimiserNode*>(project->FindNode("opt", nullptr, nullptr));
        ASSERT_NE(opt, nullptr);
    }

    // Fixture T's variables replaced by Powell's quartic's four, x, y, z, w
    // in [-4, 4] from (3, -1, 0, 1).
    void QuarticVariables()
    {
        auto* vars = dynamic_cast<zrVariablesNode*>(project->FindNode("vars", nullptr, nullptr));
        ASSERT_NE(vars, nullptr);
        vars->AddVariable("z");
        vars->SetVariable("z", "0");
        vars->AddVariable("w");
        vars->SetVariable("w", "0");
        for (const char* c : {"opt.params.removeindepvar(2)", "opt.params.removeindepvar(1)",
                              "opt.params.addindepvar(\"x\",-4,4,3)", "opt.params.addindepvar(\"y\",-4,4,-1)",
                              "opt.params.addindepvar(\"z\",-4,4,0)", "opt.params.addindepvar(\"w\",-4,4,1)"}) {
            Run(c);
            ASSERT_EQ(int(zrerr()), 0) << c << ": " << zrerr().chars();
        }
    }

    std::string Run(const std::string& text) { return interp->Run(text); }
    // The error text, the error reset.
    static std::string Err()
    {
        std::string s = zrerr().chars();
        zrerr().reset();
        return s;
    }
    static std::string Block(zrProjectNode* n)
    {
        TextBlock b;
        n->WriteTB(b);
        return b.getText() ? b.getText() : "";
    }
    // Reads a block text into a fresh optimiser; returns the reader's result.
    static bool ReadInto(OptimiserNode& n, const std::string& text)
    {
        TextBlock b;
        if (!b.LoadBlock(text.c_str())) return false;
        return n.ReadTB(b);
    }

    std::string dir;
    zrProjectManager* manager = nullptr;
    Interp* interp = nullptr;
    Project* project = nullptr;
    OptimiserNode* opt = nullptr;
};

// Fixture T's block as the node writes it.
inline const char* const kFixtureTBlock =
    "begin <SVOptimiser(1.2)> \"opt\"\n"
    "  PRJITEMNAME : \"src\"\n"
    "  PRECISION : 0.0001\n"
    "  MAXFUNCEVALS : 0\n"
    "  MAXIMISE : 0\n"
    "  OPTMETHOD : 0\n"
    "  OBJFUNCTYPE : f\n"
    "  ANALYTICMETHOD : 0\n"
    "  BOXSIZE : 0\n"
    "  INDEPENDENTVAR : x -5 5 0\n"
    "  INDEPENDENTVAR : y -5 5 0\n"
    "  begin <SVOptimiserObjFuncData(1.0)> \"f\"\n"
    "    OBJECTIVE : (x-1)**2+(y-2)**2\n"
    "  end\n"
    "end\n";

}  // namespace ostest
