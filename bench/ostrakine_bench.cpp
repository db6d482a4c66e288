// The optimiser's own costs, apart from the project it drives: the time per
// evaluation of a precision-0 simplex (about 5,000 evaluations) on a
// six-variable expression objective with its cached run written (aim: under
// 50 us), the same run replayed from the cache (under 5 us per value), and
// the search for a matching run among 100 stored runs of 1,000 values
// (under 50 ms).  Prints its figures.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ostrakine/osentry.h"
#include "ostrakine/ostrakinenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrvarnode.h"

namespace {

const TBlockSig kSig{"osbench", 1, 0};

class Project : public zrProject {
public:
    static ZRObject* Make() { return new Project; }
    static inline zrClassInfo cinfo{"OsBenchProject", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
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

class Interp : public ZRCommandBase {
public:
    ZRObject* FindInApp(const char* name) override
    {
        return std::strcmp(name, "app") == 0 ? zrProjectManager::getProjectManager() : nullptr;
    }
    bool IsKeyword(const char* name) override { return std::strcmp(name, "app") == 0; }
    bool OnParseCommand(const char*, const char*, int) override { return true; }
};

double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void Check(const char* what)
{
    if (zrerr()) {
        std::fprintf(stderr, "%s: %s\n", what, zrerr().chars());
        std::exit(1);
    }
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/ostrakine_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    SFHandler::InitialiseCacheDir((dir + "/cache").c_str());
    auto* manager = new zrProjectManager;
    zrMetaDataTable& t = manager->getMetaDataTable();
    zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    zrClassInfo* nodeParents[] = {zrProject::getStaticClassInfo(), nullptr};
    t.AddNode(new zrMetaData(&Project::cinfo, projectParents, nullptr, nullptr, kSig, "Bench project", 0, "osb"));
    t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
    t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
    zrProjectNodeInfo info = OstrakineNodeInfo().GetInfo();
    if (!info.parents[0]) info.parents[0] = zrProject::getStaticClassInfo();
    t.AddNode(
        new zrMetaData(info.classInfo, info.parents, nullptr, nullptr, info.sig, info.label, info.flags, info.suffix));
    auto* interp = new Interp;

    auto* project = new Project;
    project->setName("P");
    manager->AddNode(project);
    auto* vars = new zrVariablesNode;
    vars->setName("vars");
    project->AddNode(vars);
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    for (const char* n : names) {
        vars->AddVariable(n);
        vars->SetVariable(n, "0");
    }
    for (const char* c :
         {"app.findnode(\"P\").addsubnode(\"notesTB\",\"src\")",
          "app.findnode(\"P\").addsubnode(\"SVOptimiser\",\"opt\")", "Ref& opt = app.findnode(\"P/opt\")",
          "opt.params.sourcenode=\"src\"", "opt.params.createuserobjfunc(\"g\")",
          "opt.params.getuserobjfunc(\"g\").setobjfunc(\"(a-1)**2+(b-2)**2+(c-3)**2+(d+1)**2+(e+2)**2+"
          "(f-0.5)**2\")",
          "opt.params.setobjfunc(\"g\")", "opt.params.optmethod=4", "opt.params.minboxsize=0.01",
          "opt.params.precision=0"}) {
        interp->Execute(c);
        Check(c);
    }
    for (const char* n : names) {
        interp->Execute((std::string("opt.params.addindepvar(\"") + n + "\",-5,5,0)").c_str());
        Check(n);
    }
    auto* opt = dynamic_cast<OptimiserNode*>(project->FindNode("opt", nullptr, nullptr));

    auto t0 = std::chrono::steady_clock::now();
    interp->Execute("opt.run()");
    const double tRun = Seconds(t0);
    zrerr().reset();  // "NMAX exceeded"
    const int evals = opt->getPointList().size();
    std::printf("simplex, precision 0: %d evaluations, %.2f us per evaluation with the cached run written\n", evals,
                1e6 * tRun / evals);

    interp->Execute("opt.params.maxfnevals=7");
    t0 = std::chrono::steady_clock::now();
    interp->Execute("opt.run()");
    const double tReplay = Seconds(t0);
    zrerr().reset();
    std::printf("the same run replayed: %d values, %.2f us per value\n", opt->getPointList().size(),
                1e6 * tReplay / opt->getPointList().size());

    // 100 stored runs of 1,000 values that differ in their first variable's
    // start, the matching one last.
    const std::string header = "Mon Jan  5 10:00:00 2026 VERSION 2\n";
    std::string list;
    for (int k = 1; k <= 100; ++k) {
        interp->Execute(("opt.params.indepvarlist[1].initval=" + std::to_string(k == 100 ? 4 : -k * 0.01)).c_str());
        Check("initval");
        const std::string path = dir + "/run" + std::to_string(k);
        FILE* f = std::fopen(path.c_str(), "w");
        std::string text = header;
        {
            opt->getRunParms() = opt->getParms();
            text += opt->RunSettingsText();
        }
        text += "************************\n";
        for (int i = 0; i < 1000; ++i) text += "0 3ff00000 \n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        list += path + "\n";
    }
    FILE* bak = std::fopen(opt->RecoveryListPath().Chars(), "w");
    std::fwrite(list.data(), 1, list.size(), bak);
    std::fclose(bak);
    opt->RecoverLostCacheFiles();
    t0 = std::chrono::steady_clock::now();
    const int found = opt->FindMatchingCachedRun();
    const double tFind = Seconds(t0);
    std::printf("FindMatchingCachedRun over %d runs of 1,000 values: run %d in %.2f ms\n", opt->getCachedRunCount(),
                found, 1e3 * tFind);

    delete interp;
    delete manager;
    SFHandler::InitialiseCacheDir("");
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
