// Cached optimiser runs as a run finds them after a crash: the input is the
// file a recovery list names, picked up by the next run of a small
// optimiser (two variables, an expression objective), which then compares
// its settings and replays or appends to its values.
#include <cstring>

#include "fuzz_support.h"
#include "ostrakine/osentry.h"
#include "ostrakine/ostrakinenode.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrvarnode.h"

namespace {

// Used for reading, for writing and in the type table, so a project block written by this class is
// recognised when it is read.
const TBlockSig kSig{"osprj", 1, 0};

class FuzzPrj : public zrProject {
public:
    static ZRObject* Make() { return new FuzzPrj; }
    static inline zrClassInfo cinfo{"FuzzOsPrj", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    // A block that does not match returns before anything is opened, so EndRead is called only
    // after a successful StartRead. The child nodes are created between the two, while the block
    // is open.
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(kSig, true)) return false;
        CreateChildNodes(b);
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(kSig, getName().Chars(), nullptr);
        WriteChildNodes(b);
        b.EndWrite();
        return true;
    }
};

// A minimal command interpreter: the one name it resolves is "app", which leads to the project
// manager. FindInApp and IsKeyword must agree on that name, since the setup commands all start
// from it or from the reference made through it.
class Interp : public ZRCommandBase {
public:
    ZRObject* FindInApp(const char* name) override
    {
        return std::strcmp(name, "app") == 0 ? zrProjectManager::getProjectManager() : nullptr;
    }
    bool IsKeyword(const char* name) override { return std::strcmp(name, "app") == 0; }
    bool OnParseCommand(const char*, const char*, int) override { return true; }
};

struct Fixture {
    zrProjectManager manager;
    Interp cmd;
    OptimiserNode* opt = nullptr;
    Fixture()
    {
        SFHandler::InitialiseCacheDir(fuzzsupport::ScratchPath("").c_str());
        zrMetaDataTable& t = manager.getMetaDataTable();
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        zrClassInfo* prj[] = {zrProject::getStaticClassInfo(), nullptr};
        t.AddNode(new zrMetaData(&FuzzPrj::cinfo, top, nullptr, nullptr, kSig, "Project", 0, "osprj"));
        t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), prj, nullptr, nullptr,
                                 zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
        zrProjectNodeInfo info = OstrakineNodeInfo().GetInfo();
        // The parent is filled in only when the node's own info names none, so that the optimiser
        // can be added below the project.
        if (!info.parents[0]) info.parents[0] = zrProject::getStaticClassInfo();
        t.AddNode(new zrMetaData(info.classInfo, info.parents, nullptr, nullptr, info.sig, info.label, info.flags,
                                 info.suffix));
        auto* p = new FuzzPrj;
        p->setName("P");
        manager.AddNode(p);
        auto* vars = new zrVariablesNode;
        vars->setName("vars");
        p->AddNode(vars);
        vars->AddVariable("x");
        vars->SetVariable("x", "0");
        vars->AddVariable("y");
        vars->SetVariable("y", "0");
        // Order matters: the notes node exists before it is named as source, the optimiser before
        // opt refers to it, and f before it is filled and selected. The objective is 5 at the
        // start (0, 0) and 0 at (1, 2), inside both ranges; the limit of 20 evaluations keeps each
        // input short.
        for (const char* c : {"app.findnode(\"P\").addsubnode(\"notesTB\",\"src\")",
                              "app.findnode(\"P\").addsubnode(\"SVOptimiser\",\"opt\")",
                              "Ref& opt = app.findnode(\"P/opt\")", "opt.params.sourcenode=\"src\"",
                              "opt.params.addindepvar(\"x\",-5,5,0)", "opt.params.addindepvar(\"y\",-5,5,0)",
                              "opt.params.createuserobjfunc(\"f\")",
                              "opt.params.getuserobjfunc(\"f\").setobjfunc(\"(x-1)**2+(y-2)**2\")",
                              "opt.params.setobjfunc(\"f\")", "opt.params.optmethod=4", "opt.params.minboxsize=0.01",
                              "opt.params.maxfnevals=20"})
            cmd.Execute(c);
        // Stays null when a setup command did not produce the node; the entry point then returns
        // without running.
        opt = dynamic_cast<OptimiserNode*>(p->FindNode("opt", nullptr, nullptr));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the life of the process, so later inputs reuse the
    // same project and optimiser.
    static Fixture* f = new Fixture;
    if (!f->opt) return 0;
    fuzzsupport::Clear();
    const std::string run = fuzzsupport::Write("lost-run", data, size);
    // The input file is written first, then the list is replaced by a single line with its path,
    // so the run finds exactly this input.
    if (FILE* list = std::fopen(f->opt->RecoveryListPath().Chars(), "wb")) {
        std::fprintf(list, "%s\n", run.c_str());
        std::fclose(list);
    }
    f->cmd.Execute("opt.run()");
    fuzzsupport::Clear();
    // Deletes from the highest number down, for example 3, 2, 1, so that runs do not pile up from
    // input to input. A failed delete ends the loop, which could otherwise repeat for ever on the
    // same run.
    while (f->opt->getCachedRunCount() > 0 && f->opt->DeleteCachedRun(f->opt->getCachedRunCount())) {}
    fuzzsupport::Clear();
    return 0;
}
