// The optimiser's own costs, apart from the project it drives: the time per
// evaluation of a precision-0 simplex (about 5,000 evaluations) on a
// six-variable expression objective with its cached run written (aim: under
// 50 us), the same run replayed from the cache (under 5 us per value), and
// the search for a matching run among 100 stored runs of 1,000 values
// (under 50 ms); the global method's own time for 1,000 and 10,000
// Branin evaluations (under 2 s at 10,000) and the quasi-Newton driver's own
// time per request at 100 variables (under 20 us), both with objectives
// that cost next to nothing.  Prints its figures.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ostrakine/osentry.h"
#include "ostrakine/osrun.h"
#include "ostrakine/ostrakinenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrvarnode.h"
#include "benchcase.h"

namespace {

// Registration in main and both text block methods of the project below use this one signature, so
// a block written by WriteTB is the kind that ReadTB asks for.
const TBlockSig kSig{"osbench", 1, 0};

// The smallest project that can hold the bench's nodes: it has no data of its own, so reading and
// writing pass straight to the child nodes between the start and end of one text block.
class Project : public zrProject {
public:
    static ZRObject* Make() { return new Project; }
    static inline zrClassInfo cinfo{"OsBenchProject", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        // A refused block returns before any child is created and without EndRead, which is
        // reached only after a successful start.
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
    // Scripts reach the project tree through the single name "app", which resolves to the project
    // manager. IsKeyword must accept the same name, and every other name gives null here.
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

// Ends the process at the first pending error, naming the step, so that no timing is taken on a
// half-built optimiser.
void Check(const char* what)
{
    if (zrerr()) {
        std::fprintf(stderr, "%s: %s\n", what, zrerr().chars());
        std::exit(1);
    }
}

// Branin's function, with p indexed from 1. Its global minimum is about 0.3979: at x = pi, y =
// 2.275 the squared term vanishes (2.275 - 1.275 + 5 - 6 = 0) and 10 / (8 pi) remains. The best
// value printed for the global method can be judged against that.
double Branin(const Vector<double>& p, int, void*)
{
    const double pi = 3.14159265358979323846, x = p[1], y = p[2];
    const double a = y - 5.1 / (4 * pi * pi) * x * x + 5 / pi * x - 6;
    return a * a + 10 * (1 - 1 / (8 * pi)) * std::cos(x) + 10;
}
int branches = 0;
void CountBranch(const OptBranchData&, void*) { ++branches; }

// The chained Rosenbrock function of 100 variables with its exact
// gradient: hundreds of requests, so that the driver's fixed costs (the
// library's opening and closing report) fade.
double Rosenbrock100(const Vector<double>& x, int, QNContext&)
{
    double f = 0;
    // Stops one short of the size because each term reads x[i + 1]; 100 variables give 99 terms,
    // all zero when every x is 1.
    for (int i = 1; i < x.size(); ++i) {
        const double a = x[i + 1] - x[i] * x[i], b = 1 - x[i];
        f += 100 * a * a + b * b;
    }
    return f;
}
void Rosenbrock100Gradient(double, int n, const Vector<double>& x, Vector<double>& g, int, QNContext&)
{
    // Each term below adds to two neighbouring components, so the whole gradient has to be cleared
    // before the sums start.
    for (int i = 1; i <= n; ++i) g[i] = 0;
    for (int i = 1; i < n; ++i) {
        const double a = x[i + 1] - x[i] * x[i];
        // Derivative of term i by its own variable; the next line is the derivative by its
        // neighbour. At the start point x[1] = -1.2, x[2] = 1, so a = -0.44: g[1] gains -211.2 -
        // 4.4 = -215.6 and g[2] gains -88.
        g[i] += -400 * a * x[i] - 2 * (1 - x[i]);
        g[i + 1] += 200 * a;
    }
}
int requests = 0;
// Counts value requests only. Gradient calls are not counted, so their time is spread over the
// value requests in the printed figure.
double CountedRosenbrock100(const Vector<double>& x, int e, QNContext& c)
{
    ++requests;
    return Rosenbrock100(x, e, c);
}

void MethodsOwnTimes()
{
    // Branin's usual domain, x in [-5, 10] and y in [0, 15]; the vectors are indexed from 1.
    Vector<double> lo(2), hi(2), best;
    lo[1] = -5;
    hi[1] = 10;
    lo[2] = 0;
    hi[2] = 15;
    for (int budget : benchcase::Sizes({1000, 10000})) {
        double value = 0;
        // The counter is a global that CountBranch increments, so without this reset the second
        // budget would also report the splits of the first.
        branches = 0;
        const auto t0 = std::chrono::steady_clock::now();
        ParetoOptimise(lo, hi, 2, 0.01, 1e-12, 0.0, budget, best, value, Branin, CountBranch, nullptr);
        const double t = Seconds(t0);
        std::printf("global method, budget %d on Branin: %.3f s own time (%d splits, best %.7f)\n", budget, t,
                    branches, value);
    }
    const int n = 100;
    Vector<double> x(n), l(n), u(n);
    for (int i = 1; i <= n; ++i) {
        // The box holds both the alternating start (-1.2, 1.0) and the minimum at all ones, so the
        // bounds do not cut off the solution.
        l[i] = -2;
        u[i] = 2;
        x[i] = i % 2 ? -1.2 : 1.0;
    }
    QNContext context;
    int evaluations = 0;
    double value = 0;
    requests = 0;
    // Processor time is taken beside wall time: it sums over all threads of the process, so a
    // figure well above the wall time points to work on several threads.
    const std::clock_t c0 = std::clock();
    const auto t0 = std::chrono::steady_clock::now();
    QuasiNewtonOptimise(x, l, u, n, 1e-10, evaluations, value, CountedRosenbrock100, Rosenbrock100Gradient, context);
    const double t = Seconds(t0);
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    std::fflush(stdout);
    std::printf("quasi-Newton driver, n = %d: %d requests, %.2f us own time per request (processor time %.2f us; "
                "f %.3g)\n",
                n, requests, 1e6 * t / requests, 1e6 * cpu / requests, value);
}

}  // namespace

int main()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/ostrakine_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    SFHandler::InitialiseCacheDir((dir + "/cache").c_str());
    auto* manager = new zrProjectManager;
    zrMetaDataTable& t = manager->getMetaDataTable();
    // Parent lists end with a null entry: projects go under the manager, and the nodes registered
    // below go under a project.
    zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    zrClassInfo* nodeParents[] = {zrProject::getStaticClassInfo(), nullptr};
    t.AddNode(new zrMetaData(&Project::cinfo, projectParents, nullptr, nullptr, kSig, "Bench project", 0, "osb"));
    t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
    t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
    zrProjectNodeInfo info = OstrakineNodeInfo().GetInfo();
    // An optimiser description that names no parent is given the project class, so that the node
    // can be added under "P".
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
    // The objective set further down is an expression in these six names, so they are created
    // first, each starting at 0.
    for (const char* n : names) {
        vars->AddVariable(n);
        vars->SetVariable(n, "0");
    }
    // The order matters: the nodes exist before "opt" refers to one, and the function "g" is
    // created before it gets its expression and is chosen as the objective. The objective is a sum
    // of squares, zero at (1, 2, 3, -1, -2, 0.5).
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
    // All six coordinates of the minimum lie between the -5 and 5 given here.
    for (const char* n : names) {
        interp->Execute((std::string("opt.params.addindepvar(\"") + n + "\",-5,5,0)").c_str());
        Check(n);
    }
    auto* opt = dynamic_cast<OptimiserNode*>(project->FindNode("opt", nullptr, nullptr));

    auto t0 = std::chrono::steady_clock::now();
    interp->Execute("opt.run()");
    const double tRun = Seconds(t0);
    // Cleared because the Check calls further down would take a leftover error for their own and
    // exit.
    zrerr().reset();  // "NMAX exceeded"
    const int evals = opt->getPointList().size();
    std::printf("simplex, precision 0: %d evaluations, %.2f us per evaluation with the cached run written\n", evals,
                1e6 * tRun / evals);

    interp->Execute("opt.params.maxfnevals=7");
    t0 = std::chrono::steady_clock::now();
    interp->Execute("opt.run()");
    const double tReplay = Seconds(t0);
    zrerr().reset();
    // The point list is read again, so the time is divided by the values this run delivered and
    // not by the earlier count.
    std::printf("the same run replayed: %d values, %.2f us per value\n", opt->getPointList().size(),
                1e6 * tReplay / opt->getPointList().size());

    // 100 stored runs of 1,000 values that differ in their first variable's
    // start, the matching one last.
    const std::string header = "Mon Jan  5 10:00:00 2026 VERSION 2\n";
    std::string list;
    const int runs = benchcase::Pick(100, 2);
    for (int k = 1; k <= runs; ++k) {
        // Starts run -0.01, -0.02 and so on, down to -0.99 for the 99th of 100 runs, so no two are
        // alike. The last gets 4, which is also what the optimiser is left with after the loop;
        // only that file agrees with its current settings.
        interp->Execute(("opt.params.indepvarlist[1].initval=" + std::to_string(k == runs ? 4 : -k * 0.01)).c_str());
        Check("initval");
        const std::string path = dir + "/run" + std::to_string(k);
        FILE* f = std::fopen(path.c_str(), "w");
        std::string text = header;
        {
            // The current parameters are copied into the run's before the settings text is taken,
            // so that the text carries this round's start value.
            opt->getRunParms() = opt->getParms();
            text += opt->RunSettingsText();
        }
        text += "************************\n";
        for (int i = 0; i < benchcase::Pick(1000, 10); ++i) text += "0 3ff00000 \n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        list += path + "\n";
    }
    // One path per line, in the order written, which puts the matching run last. The file is
    // closed before the recovery call so that no buffered text is still unwritten.
    FILE* bak = std::fopen(opt->RecoveryListPath().Chars(), "w");
    std::fwrite(list.data(), 1, list.size(), bak);
    std::fclose(bak);
    opt->RecoverLostCacheFiles();
    // The clock starts after the recovery, so the figure covers the search alone.
    t0 = std::chrono::steady_clock::now();
    const int found = opt->FindMatchingCachedRun();
    const double tFind = Seconds(t0);
    std::printf("FindMatchingCachedRun over %d runs of 1,000 values: run %d in %.2f ms\n", opt->getCachedRunCount(),
                found, 1e3 * tFind);

    MethodsOwnTimes();

    // The interpreter goes before the manager, since it resolves "app" to the manager and was
    // given a reference to a node of its tree.
    delete interp;
    delete manager;
    SFHandler::InitialiseCacheDir("");
    // Removes the cache and the stored runs together, as both were placed under this one
    // directory.
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
