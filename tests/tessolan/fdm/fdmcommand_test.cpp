// The finite-difference engine as a script reaches it: a guide built by
// commands, the solver text and the mode-list settings set by name, then
// "update".  Which grid and which polarisation a search uses (and that an
// override of the solver text is reported), and grids that cannot be solved
// refused in words before anything is allocated.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/fdm/fdmeigs.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmenginetest.h"
#include "tessolan/fdm/fdmsample.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

const char* const kGuide = "app.subnodes[1].subnodes[1]";

using ribtest::CwdKeeper;

class FdmCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        calcDiagnostics.reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("fdmcommand", root));
        // Two materials of fixed index: a glass of 1.5 and a core of 3.5.
        std::ofstream(root / "fixed.mat") << "<materbase(2.21)>\nBEGIN glass\n  LAMBDA_REF 1.0\n  RIX_POLYL 1 1.5\nEND\n"
                                          << "BEGIN core\n  LAMBDA_REF 1.0\n  RIX_POLYL 1 3.5\nEND\n";
        fs::current_path(root);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        fs::current_path(keep.old);
        ribtest::RemoveDir(root);
        zrerr().reset();
        calcDiagnostics.reset();
    }

    // Runs each command; fails the test at the first error.
    void Run(std::initializer_list<std::string> lines) { ribtest::RunAll(cmd, lines); }
    std::string G(const std::string& rest) const { return std::string(kGuide) + rest; }

    // A slice guide of one slice `width` wide whose layers (material, size)
    // stand bottom first, metal walls all round, on the finite-difference
    // solver (real, full vector) at wavelength 1.
    void BuildGuide(double width, const std::vector<std::pair<const char*, double>>& layers)
    {
        Run({"app.addsubnode(\"tessolan_prj\",\"p\")", "app.subnodes[1].addsubnode(\"rwguideNode\",\"g\")",
             G(".setmaterbase(\"fixed.mat\")"), G(".evlist.svp.lambda = 1"), G(".evlist.svp.solvid = 71"),
             G(".insertslice(1)"), G(".slices[1].width = ") + std::to_string(width)});
        for (size_t k = 2; k <= layers.size(); ++k) Run({G(".slices[1].insertlayer(") + std::to_string(k) + ")"});
        for (size_t k = 1; k <= layers.size(); ++k) {
            const std::string l = G(".slices[1].layers[") + std::to_string(k) + "]";
            Run({l + ".size = " + std::to_string(layers[k - 1].second),
                 l + ".setMAT(\"" + layers[k - 1].first + "\")"});
        }
        for (const char* side : {"lhsbc", "rhsbc", "botbc", "topbc"}) Run({G(".") + side + ".type = 1"});
    }

    RWGuide* Guide() { return ribtest::RibGuide(manager); }
    wgEVlistImpl* ModeList() { return static_cast<wgEVlistImpl*>(Guide()->getEVlist()); }

    static bool Diagnosed(const std::string& part)
    {
        const List<ZRString>& lines = calcDiagnostics.getLines();
        for (int i = 1; i <= lines.size(); ++i)
            if (std::string(lines[i].Chars()).find(part) != std::string::npos) return true;
        return false;
    }

    CwdKeeper keep;
    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// The search solves on the mode list's grid (mlp.nx, mlp.ny); when the
// solver text asks for another grid, the user is told which one is used.
// The box of glass (2 x 1, metal walls) has a known discrete spectrum on
// each grid, so the mode's value tells which grid was solved.
TEST_F(FdmCommands, ModeListGridIsSolvedAndAnOverrideIsReported)
{
    BuildGuide(2.0, {{"glass", 1.0}});
    const struct {
        const char* text;
        int textNx, textNy;
        int nx, ny;
        bool reported;
    } rows[] = {
        {"V1 60 40 0 3", 60, 40, 30, 20, true},
        {"V1 30 20 0 3", 30, 20, 30, 20, false},
        {"V1 24 16 0 3", 24, 16, 48, 32, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        calcDiagnostics.reset();
        Run({G(".evlist.svp.buff=\"") + row.text + "\"", G(".evlist.mlp.nx = ") + std::to_string(row.nx),
             G(".evlist.mlp.ny = ") + std::to_string(row.ny), G(".evlist.mlp.maxnmodes = 1"), G(".evlist.update()")});
        ASSERT_GE(ModeList()->NModes(), 1);
        const wgEval& m = ModeList()->Mode(1).eval;
        const double want = fdmtest::BoxBeta2(true, true, 2, 1, 2.25, 1.0, row.nx, row.ny, 1)[0];
        EXPECT_NEAR(m.rawReal(), want, 1e-9);
        if (row.reported) {
            const double asked = fdmtest::BoxBeta2(true, true, 2, 1, 2.25, 1.0, row.textNx, row.textNy, 1)[0];
            ASSERT_GT(std::fabs(want - asked), 1e-4) << "the grids must be told apart";
        }
        const std::string grid = std::to_string(row.nx) + " " + std::to_string(row.ny);
        EXPECT_EQ(std::string(m.solverParms.buff.Chars()).rfind("V1 " + grid + " ", 0), 0u) << m.solverParms.buff.Chars();
        EXPECT_EQ(Diagnosed("solving on the mode list's grid " + std::to_string(row.nx) + " x " +
                            std::to_string(row.ny) + " (mlp.nx, mlp.ny)"),
                  row.reported);
    }
}

// A one-dimensional run (dimension 2: the slab varies along y) solves TE or
// TM as the mode list's minimum TE fraction says (below 50: TM); a text
// asking for the other polarisation is reported.  The slab's TE and TM
// fundamentals come from the slab mode solver.
TEST_F(FdmCommands, OneDimensionalRunTakesItsPolarisationFromTheTEWindow)
{
    BuildGuide(1.0, {{"glass", 1.5}, {"core", 0.3}, {"glass", 1.5}});
    RWGuide* g = Guide();
    ASSERT_NE(g, nullptr);
    double slabIndex[3] = {0, 0, 0};
    for (int pol = 1; pol <= 2; ++pol) {
        wgSlabWG s;
        g->GetSliceSlab(1, s);
        s.botBC.type = 1;
        s.topBC.type = 1;
        s.Prepare(1.0, ModeList()->GetMaterbase());
        Array1d<wgEvswg> out;
        swg::FindSlabModes(s, out, pol, 1, 1e50, -1e50);
        ASSERT_EQ(out.get_dim(), 1);
        slabIndex[pol] = std::sqrt(out[1].bsq.real()) / (2 * M_PI);
    }
    ASSERT_GT(slabIndex[1] - slabIndex[2], 0.1) << "TE and TM must be told apart";
    const struct {
        int textPol, minTE;
        int solved;  // 1 TE, 2 TM
        bool reported;
    } rows[] = {
        {1, 60, 1, false},
        {1, 0, 2, true},
        {2, 0, 2, false},
        {2, 60, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("text pol " + std::to_string(row.textPol) + ", mintefrac " + std::to_string(row.minTE));
        calcDiagnostics.reset();
        Run({G(".evlist.svp.buff=\"V1 4 330 2 ") + std::to_string(row.textPol) + "\"", G(".evlist.mlp.nx = 4"),
             G(".evlist.mlp.ny = 330"), G(".evlist.mlp.mintefrac = ") + std::to_string(row.minTE),
             G(".evlist.mlp.maxnmodes = 1"), G(".evlist.update()")});
        ASSERT_GE(ModeList()->NModes(), 1);
        const double neff = std::sqrt(ModeList()->Mode(1).eval.rawReal()) / (2 * M_PI);
        EXPECT_NEAR(neff, slabIndex[row.solved], 5e-3);
        EXPECT_EQ(Diagnosed(std::string("one-dimensional run solved for ") + (row.solved == 1 ? "TE" : "TM")),
                  row.reported);
    }
}

// A grid whose search cannot fit in memory, or that has no step on a side,
// is refused with a message before it is allocated: the search delivers no
// mode, and an engine given such a grid holds none.
TEST_F(FdmCommands, GridsThatCannotBeSolvedAreRefusedBeforeAllocation)
{
    BuildGuide(2.0, {{"glass", 1.0}});
    const double oldLimit = wgGetVMPMemoryLimit();
    const struct {
        const char* name;
        int nx, ny;
        double limitMB;
        const char* said;
    } rows[] = {
        {"480 GB of grid", 100000, 100000, 0, "the grid 100000 x 100000 needs about"},
        {"a 20000 x 20000 grid", 20000, 20000, 0, "the grid 20000 x 20000 needs about"},
        {"the pool's memory limit", 400, 300, 20, "more than the memory limit: the memory limit (moderamcache) is 20 MB"},
        {"no step across", 0, 40, 0, "a grid of 0 x 40 steps is not allowed"},
        {"negative steps", 30, -5, 0, "a grid of 30 x -5 steps is not allowed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wgSetVMPMemoryLimit(row.limitMB);
        const std::string grid = std::to_string(row.nx) + " " + std::to_string(row.ny);
        // The profile grid takes only counts it can hold (its own refusal is
        // tested with the mode list's bounds); the solver's grid is the one
        // refused here.
        Run({G(".evlist.svp.buff=\"V1 ") + grid + " 0 3\"", G(".evlist.mlp.maxnmodes = 2")});
        const bool listHolds = row.nx >= 1 && row.nx <= 4096 && row.ny >= 1 && row.ny <= 4096;
        if (listHolds)
            Run({G(".evlist.mlp.nx = ") + std::to_string(row.nx), G(".evlist.mlp.ny = ") + std::to_string(row.ny)});
        calcDiagnostics.reset();
        cmd.Run(G(".evlist.update()"));
        if (listHolds || row.nx < 1 || row.ny < 1) {
            EXPECT_NE(std::string(zrerr().chars()).find(row.said), std::string::npos) << zrerr().chars();
            EXPECT_EQ(ModeList()->NModes(), 0);
        } else {
            // A readable text grid the list cannot hold is not the grid the
            // list's search solves on: the update solves on the list's own
            // grid, says so, and never builds the text's.
            EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
            EXPECT_EQ(ModeList()->NModes(), 2);
            EXPECT_TRUE(Diagnosed("not on the " + std::to_string(row.nx) + " x " + std::to_string(row.ny) +
                                  " of the solver parameters"));
        }
        zrerr().reset();

        // The engine itself: no grid of that size was set up.
        wgFDMEngineR e(Guide());
        e.SetCalcParms(fdmtest::Parms(0x40, "V1 " + grid + " 0 3", 1.0), ModeList()->GetMaterbase());
        e.UpdateEngine();
        EXPECT_NE(std::string(zrerr().chars()).find(row.said), std::string::npos) << zrerr().chars();
        for (int k = 1; k <= e.GridCount(); ++k) {
            EXPECT_FALSE(e.grids[k].setUp) << k;
            EXPECT_FALSE(e.grids[k].valid) << k;
        }
        zrerr().reset();
    }
    wgSetVMPMemoryLimit(oldLimit);
    // Solver texts whose numbers are no numbers of their kind: named as
    // given, never wrapped round ("a grid of -727379968 x -727379968 steps").
    const struct {
        const char* text;
        const char* said;
    } texts[] = {
        {"V1 1000000000000 1000000000000 0 3", "holds \"1000000000000\" where a whole number is wanted"},
        {"V1 30 20abc 0 3", "holds \"20abc\" where a whole number is wanted"},
        {"V1 30 20 0 3 1e-5x", "holds \"1e-5x\" where a number is wanted"},
        {"V1 30 20 0 3 nan", "holds \"nan\" where a number is wanted"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        Run({G(".evlist.svp.buff=\"") + t.text + "\"", G(".evlist.mlp.maxnmodes = 2")});
        cmd.Run(G(".evlist.update()"));
        EXPECT_NE(std::string(zrerr().chars()).find(t.said), std::string::npos) << zrerr().chars();
        EXPECT_NE(std::string(zrerr().chars()).find(t.text), std::string::npos) << zrerr().chars();
        EXPECT_EQ(ModeList()->NModes(), 0);
        zrerr().reset();
    }
    // The same guide on a grid that fits still solves.
    Run({G(".evlist.svp.buff=\"V1 30 20 0 3\""), G(".evlist.mlp.nx = 30"), G(".evlist.mlp.ny = 20"),
         G(".evlist.update()")});
    EXPECT_GE(ModeList()->NModes(), 1);
}

// A grid with fewer unknowns than the eigen solve needs for the modes
// asked (a one-dimensional TE run over 8 steps asked for 10 modes, which
// the grid's count of places allows, and the spare modes of the solve) is
// one the Arnoldi iteration refuses: the user is told to vary the range
// (error 4), not that the program failed inside (error 7), and the update
// fails with no mode.  The same grid asked for one mode still solves.
TEST_F(FdmCommands, TooManyModesForTheGridIsTheIterationsRefusal)
{
    BuildGuide(1.0, {{"glass", 0.4}, {"core", 0.2}, {"glass", 0.4}});
    Run({G(".evlist.svp.buff=\"V1 4 8 2 1\""), G(".evlist.mlp.nx = 4"), G(".evlist.mlp.ny = 8"),
         G(".evlist.mlp.mintefrac = 60"), G(".evlist.mlp.maxnmodes = 10")});
    cmd.Run(G(".evlist.update()"));
    EXPECT_NE(int(zrerr()), 0);
    EXPECT_NE(
        std::string(zrerr().chars())
            .find("FDM Solver error 4. Try to vary (or leave blank)\n 'neff/beta scan range'or Contact Veltrane\n"),
        std::string::npos)
        << zrerr().chars();
    EXPECT_EQ(std::string(zrerr().chars()).find("error 7"), std::string::npos) << zrerr().chars();
    EXPECT_EQ(ModeList()->NModes(), 0);
    zrerr().reset();
    Run({G(".evlist.mlp.maxnmodes = 1"), G(".evlist.update()")});
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(ModeList()->NModes(), 1);
}

// A search on a grid of 5.4e4 unknowns (factors ordered from the grid
// places, the engine's choice from 5e4 on) and one of 1.4e4 (minimum
// degree) both deliver the box's discrete spectrum: six modes through
// "update", a degenerate pair (the Ex and Ey modes of one index pair)
// among them, each value the analytic one.
TEST_F(FdmCommands, SearchesEitherSideOfTheOrderingFloorGiveTheBoxSpectrum)
{
    BuildGuide(2.0, {{"glass", 1.0}});
    const struct {
        int nx, ny;
    } rows[] = {{180, 150}, {120, 60}};
    for (const auto& row : rows) {
        const std::string grid = std::to_string(row.nx) + " " + std::to_string(row.ny);
        SCOPED_TRACE(grid);
        Run({G(".evlist.svp.buff=\"V1 ") + grid + " 0 3\"", G(".evlist.mlp.nx = ") + std::to_string(row.nx),
             G(".evlist.mlp.ny = ") + std::to_string(row.ny), G(".evlist.mlp.maxnmodes = 6"), G(".evlist.update()")});
        ASSERT_GE(ModeList()->NModes(), 6);
        const std::vector<double> want = fdmtest::BoxBeta2(true, true, 2, 1, 2.25, 1.0, row.nx, row.ny, 6);
        int pairs = 0;
        for (size_t k = 1; k < want.size(); ++k)
            if (std::fabs(want[k] - want[k - 1]) < 1e-9) ++pairs;
        EXPECT_GE(pairs, 1) << "the case must hold a degenerate pair";
        for (int k = 1; k <= 6; ++k) {
            EXPECT_NEAR(ModeList()->Mode(k).eval.rawReal(), want[size_t(k - 1)], 1e-9) << k;
        }
    }
}

// The search of the box of glass on a 248 x 222 grid, as the program runs
// it under address-space caps (ulimit -v, as batch systems set it): each
// in a process of its own started with the cap, the child test below.  At
// every cap it ends with the grid's exact eigenvalue or with an error that
// says the memory did not suffice and what to change, never with an error
// that blames the program (a solve refused its working memory once read
// "FDM Solver error 3. Contact Veltrane"), never hangs; the parent waits
// minutes at most.  The caps fall where the grid, where the eigensolver's
// work and where nothing is refused (on this search, at the time of
// writing; the process keeps one heap arena under a cap, so the same cap
// gives the same answer every run).
// A four-mode search through the mode list counts its work: one LU
// factorisation of the shifted operator, and back-solves within what the
// search took when its work was first counted (a search that factorises
// again or iterates far longer fails here, not only in a benchmark), with
// the box's discrete spectrum for its modes.
TEST_F(FdmCommands, AFourModeSearchFactorisesOnceAndBacksolvesWithinItsBudget)
{
    BuildGuide(2.0, {{"glass", 1.0}});
    // The search solves on the mode list's grid whatever the solver text
    // says: the update samples the permittivity of that grid alone, once.
    for (const char* text : {"V1 40 20 0 3", "V1 20 10 0 3"}) {
        SCOPED_TRACE(text);
        Run({G(".evlist.svp.buff=\"") + text + "\"", G(".evlist.mlp.nx = 40"), G(".evlist.mlp.ny = 20"),
             G(".evlist.mlp.maxnmodes = 4")});
        const fdmEigenStats before = fdmThreadStats();
        const int64_t fills = fdmThreadGridFills();
        Run({G(".evlist.update()")});
        const long lus = fdmThreadStats().factorisations - before.factorisations;
        const long solves = long(fdmThreadStats().backSolves - before.backSolves);
        std::printf("four modes of the box at 40 x 20: %ld LU factorisations, %ld back-solves\n", lus, solves);
        EXPECT_EQ(lus, 1);
        EXPECT_GT(solves, 0);
        // 42 back-solves on the Zen and Haswell kernels, 52 on Prescott (the
        // bound leaves 8, a sixth of the most).
        EXPECT_LE(solves, 60) << "52 when first counted";
        EXPECT_EQ(fdmThreadGridFills() - fills, 1);
        const std::vector<double> want = fdmtest::BoxBeta2(true, true, 2, 1, 2.25, 1.0, 40, 20, 4);
        ASSERT_EQ(ModeList()->NModes(), 4);
        for (int i = 1; i <= 4; ++i)
            EXPECT_NEAR(ModeList()->Mode(i).eval.rawReal(), want[size_t(i - 1)], 1e-9 * want[size_t(i - 1)]) << i;
    }
}

constexpr int kCapNx = 248, kCapNy = 222;

// The most address space the process has had mapped, in MB (VmPeak).
double PeakMappedMB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmPeak:", 0) == 0) return std::stod(line.substr(7)) / 1024.0;
    return -1;
}

// The address-space cap the process runs under, in MB (-1: none).
double CapMB()
{
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return -1;
    return double(r.rlim_cur) / 1048576.0;
}

// Runs the child test below in a process of its own started under an
// address-space cap of `bytes`, on the case named: what it wrote ("" when
// it hung or did not end well).
std::string CappedChild(rlim_t bytes, const std::string& out, const char* which)
{
    const pid_t child = fork();
    if (child < 0) return "";
    if (child == 0) {
        const rlimit cap = {bytes, bytes};
        setrlimit(RLIMIT_AS, &cap);
        setenv("FDM_CAPPED_OUT", out.c_str(), 1);
        setenv("FDM_CAPPED_CASE", which, 1);
        // The BLAS library makes a thread with its buffers for every
        // processor as it loads, before the program can set it to the one
        // thread it uses: on a machine of many processors that alone
        // overruns a cap of a gigabyte and ends the process at its start.
        // The program runs itself again with the library's own count set
        // to one (its main does); a test program's main does not.
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        execl("/proc/self/exe", "capped", "--gtest_filter=FdmCommands.CappedChildSearch", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Hang guard only: a search of this size takes seconds.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           std::chrono::steady_clock::now() - start < std::chrono::minutes(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return "";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return ribtest::ReadFile(out);
}

TEST_F(FdmCommands, UnderAnAddressSpaceCapASearchAnswersOrSaysWhy)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory cannot be mapped under an address-space cap";
#endif
    int answers = 0;
    for (const int megabytes : {250, 500, 4096}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const rlim_t bytes = rlim_t(megabytes) << 20;
        const std::string out = (root / ("capped" + std::to_string(megabytes) + ".txt")).string();
        const std::string said = CappedChild(bytes, out, "box");
        ASSERT_FALSE(said.empty()) << "the capped search hung or died";
        std::printf("cap %d MB: %s\n", megabytes, said.substr(0, 120).c_str());
        if (said.rfind("answer ", 0) == 0) {
            ++answers;
            const double want = fdmtest::BoxBeta2(true, true, 2, 1, 2.25, 1.0, kCapNx, kCapNy, 1)[0];
            EXPECT_NEAR(std::stod(said.substr(7)), want, 1e-9 * want) << said;
        } else {
            EXPECT_EQ(said.rfind("error ", 0), 0u) << said;
            EXPECT_NE(said.find("memory"), std::string::npos) << said;
            EXPECT_EQ(said.find("Contact Veltrane"), std::string::npos) << said;
        }
    }
    EXPECT_GT(answers, 0) << "the largest cap leaves room for the search";
}

// A solve that fits is not refused for what the process has mapped besides
// its own need: the complex engine on a 250 x 224 grid with PMLs on every
// side under a cap of 4 GB, where it needs about 0.6 GB.  The LU library's
// first request is a bound many times its need (2.8 GB here); taken whole
// it left the rest of the solve only what chance spared (the 250 x 224
// PML case of the benchmark was refused as "Problem is too big"), and the
// process mapped 3.4 GB of its 4.  Its mode is the slab's guided mode:
// its index between the cladding's and the core's, its loss small and not
// a gain.
TEST_F(FdmCommands, UnderAFourGigabyteCapAPmlSolveThatFitsIsSolved)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory cannot be mapped under an address-space cap";
#endif
    const std::string out = (root / "cappedpml.txt").string();
    const std::string said = CappedChild(rlim_t(4000) << 20, out, "pml");
    ASSERT_EQ(said.rfind("complex ", 0), 0u) << said;
    std::istringstream in(said.substr(8));
    double re = 0, im = 0, peak = -1, capMB = -1;
    in >> re >> im >> peak >> capMB;
    std::printf("PML solve under a %.0f MB cap: n_eff %.8f%+.2ei, peak mapped %.0f MB\n", capMB, re, im, peak);
    // The child solved under the cap it was given, not under none.
    EXPECT_EQ(capMB, 4000.0);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 2000) << "the solve took address space it does not use (half the cap)";
    EXPECT_GT(re, 1.5);
    EXPECT_LT(re, 3.5);
    EXPECT_GE(im, -1e-9) << "no gain";
    EXPECT_LT(im, 1e-3);
}

// Runs only as the child of the tests above.
TEST_F(FdmCommands, CappedChildSearch)
{
    const char* out = std::getenv("FDM_CAPPED_OUT");
    if (!out) GTEST_SKIP() << "the child of the capped searches";
    const char* which = std::getenv("FDM_CAPPED_CASE");
    if (which && std::string(which) == "pml") {
        // A core of 3.5 in glass, PMLs 0.3 um deep on every side, the
        // complex engine (full vector) on 250 x 224.
        BuildGuide(2.0, {{"glass", 0.6}, {"core", 0.22}, {"glass", 0.6}});
        Run({G(".evlist.svp.solvid = 79"), G(".evlist.svp.buff=\"V1 250 224 0 3\""), G(".evlist.mlp.nx = 250"),
             G(".evlist.mlp.ny = 224"), G(".evlist.mlp.maxnmodes = 1")});
        for (const char* side : {"lhsbc", "rhsbc", "botbc", "topbc"}) Run({G(".") + side + ".pmlpar = 0.3"});
        cmd.Run(G(".evlist.update()"));
        std::ofstream f(out);
        if (zrerr())
            f << "error " << zrerr().chars();
        else if (ModeList()->NModes() < 1)
            f << "no mode and no error";
        else
            f << "complex " << std::setprecision(17) << ModeList()->Mode(1).eval.eval().real() << " "
              << ModeList()->Mode(1).eval.eval().imag() << " " << PeakMappedMB() << " " << CapMB();
        f.close();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    BuildGuide(2.0, {{"glass", 1.0}});
    const std::string grid = std::to_string(kCapNx) + " " + std::to_string(kCapNy);
    for (const std::string& c : {G(".evlist.svp.buff=\"V1 " + grid + " 0 3\""),
                                 G(".evlist.mlp.nx = " + std::to_string(kCapNx)),
                                 G(".evlist.mlp.ny = " + std::to_string(kCapNy)), G(".evlist.mlp.maxnmodes = 1")})
        Run({c});
    cmd.Run(G(".evlist.update()"));
    std::ofstream f(out);
    if (zrerr())
        f << "error " << zrerr().chars();
    else if (ModeList()->NModes() < 1)
        f << "no mode and no error";
    else
        f << "answer " << std::setprecision(17) << ModeList()->Mode(1).eval.rawReal();
    f.close();
    // Ended here: under the cap the BLAS library's own threads may wait
    // forever for buffers at the process's end, which is not the search's
    // answer.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace
