// The finite-difference mode solver on a silicon wire (0.48 x 0.22 um Si in
// SiO2, lambda 1.55, metal walls), full-vector operator, four modes, started
// as the program starts and under an address-space cap of 6 GB: the address
// space mapped at start beside its target; then the whole search through a
// mode list in a 2.48 x 2.22 um window at 124 x 111, 248 x 222 and
// 496 x 444 steps (wall and processor time against the targets, the eigen
// solves split into ordering, numeric factorisation, back-solves and the
// Arnoldi iteration's own work, LU factorisations and back-solves counted
// and beside their targets, back-solves per mode, peak memory, the four
// effective indices against their reference values, the address space
// mapped before and after the solve and the most the process has mapped);
// the largest grid once more (marked +: the process kept the ordering and
// analysis of its pattern); then the eigen solver alone in a 2 x 2 um
// window (tolerance 1e-10); then the wire with PMLs through the mode lists
// of the real and the complex engine, with the same counts and address
// space.
//   bench_fdm_bench                 all of it
//   bench_fdm_bench search [NX]     the engine search only (one grid)
//   bench_fdm_bench richardson      two-grid Richardson extrapolation of the
//                                   quasi-TE0 (124 and 248 steps on one
//                                   engine, the fine search started from
//                                   the coarse modes)
//                                   beside MPB at resolution 50 and 100 when
//                                   the Debian package mpb is installed
//   bench_fdm_bench track [NX NY]  the four wavelength tracks of a mode-data
//                                   update of each mode (248 x 222 unless
//                                   given)
//   bench_fdm_bench order           the LU factors' fill, operations and times
//                                   when ordered by the LU library's nested
//                                   dissection and by the grid places
//   bench_fdm_bench concurrent      back-solves of one LU factorisation of the
//                                   496 x 444 operator run on 1, 2, 4 and 6
//                                   threads at once: what solving several
//                                   vectors at a time could gain (the solve
//                                   only reads the factors)
//   bench_fdm_bench blocksolve      the same LU read back as two triangular
//                                   matrices: the library's forward solve
//                                   followed by a plain sweep by U, then
//                                   plain sweeps by L and U for 1, 2, 4 and
//                                   8 right-hand sides at once: the cost
//                                   per vector of a solver that applies
//                                   the inverse to a block of vectors at a
//                                   time (the solves are bound by reading
//                                   the factors, which a block reads once)
#include <sys/resource.h>
#include <unistd.h>
#include <umfpack.h>

#include <thread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "tessolan/fdm/fdmeigs.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmoperator.h"
#include "tessolan/fdm/fdmorder.h"
#include "tessolan/fdm/fdmsample.h"
#include "tessolan/fdm/fdmthin.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgmodetrack.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/platform/zrsysinfo.h"
#include "benchcase.h"
#include "mpbpeer.h"
#include "solverbench.h"

extern "C" void openblas_set_num_threads(int n);

namespace {

const double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kLambda = 1.55;

class Wire : public fdmEpsSource {
public:
    double cx = 1.0, cy = 1.0, clad = kOx;
    std::complex<double> Eps(double x, double y, int) override
    {
        return (std::fabs(x - cx) < 0.24 && std::fabs(y - cy) < 0.11) ? kSi : clad;
    }
};

double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

bool WireMesh(fdmMesh& m, int nx, int ny, double winW = 2.0, double winH = 2.0, int bcX = fdmMETAL, double pml = 0,
              bool complexBuild = false, double clad = kOx)
{
    if (pml > 0)
        for (int side = 1; side <= 4; ++side) m.SetSide(side, pml, 0.1);
    m.Setup(nx, ny, winW, winH, bcX, bcX, fdmMETAL, fdmMETAL, 0, 3, 0);
    fdmGuideFeatures g;
    g.width = winW;
    g.height = winH;
    fdmShapeFeature s;
    const double cx = winW / 2, cy = winH / 2;
    s.outlines.push_back(
        {{cx - 0.24, cy - 0.11}, {cx - 0.24, cy + 0.11}, {cx + 0.24, cy + 0.11}, {cx + 0.24, cy - 0.11}});
    g.shapes.push_back(s);
    ThinShapeSet thin;
    CollectThinShapes(thin, g, m.dx, m.dy, 16);
    CellMarkingArray marks[3];
    for (auto& a : marks) a.Init(m.nx, m.ny);
    MarkCells(m, g, marks, thin);
    Wire src;
    src.cx = cx;
    src.cy = cy;
    src.clad = clad;
    fdmSampleParms parms;
    fdmSampler sampler(m, src, marks, thin, parms);
    double emax = 0;
    if (!sampler.Fill(m, emax)) return false;
    for (int i = m.xMin - 2; i <= m.xMax + 2; ++i)
        for (int j = m.yMin - 2; j <= m.yMax + 2; ++j)
            if (i < 0 || j < 0 || i >= nx || j >= ny)
                m.eps[i][j] = m.eps[std::min(std::max(i, 0), nx - 1)][std::min(std::max(j, 0), ny - 1)];
    m.lambda = kLambda;
    m.valid = true;
    m.Build(complexBuild);
    return true;
}

// The same wire as a slice guide, solved by the engine ("RFDMVEC", four
// modes): the whole search (sampling, operator, eigen solve, clean-up).
// The wire as a slice guide: 0.48 x 0.22 um Si centred in a window of SiO2
// (winW x winH), metal walls.
const double kWinW = 2.48, kWinH = 2.22;
zrRefPtr<RWGuide> WireGuide(double winW = 2.0, double winH = 2.0)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    auto slab = [](std::initializer_list<std::pair<double, double>> layers) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        for (const auto& l : layers) {
            wgLayer w;
            w.size = l.second;
            w.nr = zrParameter<double>(std::sqrt(l.first));
            s->AppendLayer(w);
        }
        return s;
    };
    const double side = (winW - 0.48) / 2, below = (winH - 0.22) / 2;
    const double widths[3] = {side, 0.48, side};
    zrRefPtr<wgSlabWG> clad = slab({{kOx, winH}}), core = slab({{kOx, below}, {kSi, 0.22}, {kOx, below}});
    for (int i = 1; i <= 3; ++i) {
        g->InsertSlice(i, i == 2 ? core.get() : clad.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    return g;
}

// Sets engine e (solver id solvid) to search four modes of the wire on
// an nx x ny grid; z receives the search's settings.
void FourModeSearch(wgCalcEngine& e, int solvid, int nx, int ny, wgZidodParms& z)
{
    wgSolverParms p;
    p.lambda = kLambda;
    p.solvid = solvid;
    char text[64];
    std::snprintf(text, sizeof text, "V1 %d %d 0 3", nx, ny);
    p.buff = text;
    e.SetCalcParms(p, nullptr);
    z.maxnmodes = 4;
    z.nx = nx;
    z.ny = ny;
}

std::vector<double> gNeff;
bool KeepAll(const wgEval& m, int, wgBasisSetContext*)
{
    gNeff.push_back(std::sqrt(m.rawReal()) / (2 * M_PI / kLambda));
    return true;
}

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

double PeakMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// The address space the process has mapped now, in MB: what a cap counts.
double MappedMB() { return zrmlAddressSpaceInUse() / 1048576.0; }

// The effective indices of the four modes as the search found them before
// it was made faster, and the time targets of the whole search (seconds).
// The targets of the work: the back-solves and the address space mapped
// after the search as measured when the search first went through the mode
// list (the address space with a tenth to spare for the C library's
// arenas): a search that needs more has grown.  The back-solves are met
// exactly, 102, 113 and 103, on the Zen, Haswell and Prescott kernels alike
// (no margin: the count is the same on each).
struct EngineGrid {
    int nx, ny;
    double neff[4];
    double target;
    double backSolves, mappedMB;
};
const EngineGrid kEngineGrids[3] = {
    {124, 111, {2.407267508512, 1.753812928627, 1.473924644576, 1.377257659913}, 0.22, 102, 300},
    {248, 222, {2.410696474678, 1.755630986360, 1.474199087569, 1.377246672988}, 1.5, 113, 360},
    {496, 444, {2.411520431283, 1.756028649669, 1.474276687931, 1.377244446420}, 5.7, 103, 470},
};

// The most address space the process has had mapped, in MB (VmPeak).
double PeakMappedMB()
{
    double kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmPeak: %lf", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024.0;
}

// The most address space a solve mapped, from the process's peak before
// and after it: exact when the solve raised the peak, otherwise only
// bounded by the peak before ("<=").
std::string SolvePeak(double before, double after)
{
    char t[32];
    std::snprintf(t, sizeof t, after > before ? "%.0f" : "<=%.0f", after);
    return t;
}

// The guide's mode list set to search four modes of the wire with solver
// solvid on an nx x ny grid, as a user sets it.
wgEVlistImpl& FourModeList(RWGuide& g, int solvid, int nx, int ny)
{
    wgEVlistImpl& l = *static_cast<wgEVlistImpl*>(g.getEVlist());
    l.svp.lambda = kLambda;
    l.svp.solvid = solvid;
    char text[64];
    std::snprintf(text, sizeof text, "V1 %d %d 0 3", nx, ny);
    l.svp.buff = text;
    l.mlp.maxnmodes = 4;
    l.mlp.nx = nx;
    l.mlp.ny = ny;
    return l;
}

}  // namespace

// The whole engine search ("RFDMVEC", four modes) of the wire at three
// grids (or the one whose x steps are onlyNx): sampling, operator, eigen
// solve and clean-up, in wall and processor time; the eigen solve's split
// (ordering and symbolic analysis, numeric factorisation, back-solves, the
// Arnoldi iteration's own work); the back-solves per mode; the process's
// peak memory; the four effective indices and their largest change from
// the reference values.
int EngineRuns(int onlyNx)
{
    std::printf(
        "engine search through the mode list (RFDMVEC, 4 modes, Si wire 0.48 x 0.22 um, window %.2f x %.2f "
        "um, one BLAS thread, %d cores)\n",
        kWinW, kWinH, zrGetNumLogicalProcessors());
    // LUs, solves: counted where the LU library is called; AS: the address
    // space mapped before and after the solve and the most the solve mapped
    // (what a cap counts).
    std::printf("%-9s %8s %8s %8s %7s %8s %8s %8s %8s %8s %4s %7s %8s %8s %9s %7s %7s %7s\n", "grid", "2 nx ny",
                "wall s", "cpu s", "target", "eigs s", "order s", "numer s", "solves s", "arnoldi", "LUs", "solves",
                "per mode", "peak MB", "max dn", "AS MB<", "AS MB>", "AS peak");
    int rc = 0;
    bool missed = false;  // a target of the work: the run goes on
    auto run = [&](const EngineGrid& eg, bool again) {
        zrRefPtr<RWGuide> g = WireGuide(kWinW, kWinH);
        wgEVlistImpl& l = FourModeList(*g, 7 | 0x40, eg.nx, eg.ny);
        const double before = MappedMB(), peakBefore = PeakMappedMB();
        const solverbench::Work w = solverbench::Update(l);
        const double after = MappedMB();
        const std::string peak = SolvePeak(peakBefore, PeakMappedMB());
        if (zrerr() || l.nActiveEVs() < 4) {
            std::printf("search failed: %s\n", zrerr() ? zrerr().chars() : "fewer than four modes");
            rc = 1;
            return;
        }
        double dn = 0;
        for (int k = 0; k < 4; ++k) dn = std::max(dn, std::fabs(l.getActiveEV(k + 1)->eval().real() - eg.neff[k]));
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d%s", eg.nx, eg.ny, again ? "+" : "");
        std::printf(
            "%-9s %8d %8.3f %8.3f %7.2f %8.3f %8.3f %8.3f %8.3f %8.3f %4ld %7ld %8.1f %8.0f %9.1e %7.0f "
            "%7.0f %7s\n",
            name, 2 * eg.nx * eg.ny, w.wall, w.cpu, eg.target, w.eigsSeconds, w.symbolicSeconds,
            w.factorSeconds - w.symbolicSeconds, w.backSolveSeconds, w.iterationSeconds - w.backSolveSeconds,
            w.factorisations, w.backSolves, double(w.backSolves) / 4.0, PeakMB(), dn, before, after, peak.c_str());
        std::printf("          n_eff");
        for (int k = 1; k <= 4; ++k) std::printf(" %.12f", l.getActiveEV(k)->eval().real());
        std::printf("\n");
        if (dn > 1e-9) {
            std::printf("          the effective indices moved by %.1e from the reference\n", dn);
            rc = 1;
        }
        if (!again && !benchcase::Smallest()) {
            char what[80];
            std::snprintf(what, sizeof what, "fdm_bench search %dx%d: processor time", eg.nx, eg.ny);
            solverbench::Figure(what, w.cpu, "s", eg.target);
            std::snprintf(what, sizeof what, "fdm_bench search %dx%d: back-solves", eg.nx, eg.ny);
            if (!solverbench::Figure(what, double(w.backSolves), "", eg.backSolves)) missed = true;
            std::snprintf(what, sizeof what, "fdm_bench search %dx%d: address space after", eg.nx, eg.ny);
            solverbench::Figure(what, after, "MB", eg.mappedMB);
        }
    };
    const EngineGrid* last = nullptr;
    for (const EngineGrid& eg : kEngineGrids) {
        if (onlyNx > 0 && eg.nx != onlyNx) continue;
        run(eg, false);
        if (rc) return rc;
        last = &eg;
    }
    // The last grid once more: the process kept its ordering and analysis.
    if (last && !benchcase::Smallest()) run(*last, true);
    return rc || missed ? 1 : 0;
}

int ComplexRuns(const int grids[3][2], int count);

std::vector<wgEval> gModes;
bool KeepModes(const wgEval& m, int, wgBasisSetContext*)
{
    gModes.push_back(m);
    return true;
}

// The four tracks of a mode-data update (lambda +- 1 % and +- 0.5 %) of
// each of the four modes the search found: the wall time of each track,
// the factorisation and back-solves of its last eigen solve, the effective
// index it reached.
int TrackRuns(int nx, int ny)
{
    zrRefPtr<RWGuide> g = WireGuide(kWinW, kWinH);
    wgFDMEngineR e(g.get());
    wgZidodParms z;
    FourModeSearch(e, 7 | 0x40, nx, ny, z);
    gModes.clear();
    e.FindModes(z, nullptr, KeepModes, nullptr);
    if (zrerr() || gModes.size() < 4) {
        std::printf("search failed: %s\n", zrerr().chars());
        return 1;
    }
    std::printf("tracks of a mode-data update (%dx%d; the last solve of each track)\n%-5s %8s %8s %8s %8s %8s %16s\n",
                nx, ny, "mode", "dlambda", "wall s", "factor s", "solves s", "solves", "n_eff");
    const double d = 0.01 * kLambda;
    for (size_t k = 0; k < 4; ++k) {
        for (double dl : {d, -d, d / 2, -d / 2}) {
            wgSolverParms t = gModes[k].solverParms;
            t.lambda = kLambda + dl;
            const auto t0 = std::chrono::steady_clock::now();
            const wgEval r = wgTrackMode(gModes[k], t, e);
            const double s = Seconds(t0);
            if (zrerr() || r.solverParms.solvid == 0) {
                std::printf("track failed: %s\n", zrerr().chars());
                return 1;
            }
            const fdmEigenStats& st = e.lastStats;
            std::printf("%-5zu %8.4f %8.3f %8.3f %8.3f %8lld %16.12f\n", k + 1, dl, s, st.factorSeconds,
                        st.backSolveSeconds, (long long)st.backSolves, r.beta().real() / r.ko());
        }
    }
    return 0;
}

// The operator of the wire at 496 x 444 (2.48 x 2.22 um window) shifted
// to the middle of the guided range and factorised once, in compressed
// columns (the engine's ordering for this size).
struct WireLU {
    int64_t n = 0;
    std::vector<int64_t> ap, ai;
    std::vector<double> ax;
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    void *sym = nullptr, *num = nullptr;
    double seconds = 0;
    ~WireLU()
    {
        if (num) umfpack_dl_free_numeric(&num);
        if (sym) umfpack_dl_free_symbolic(&sym);
    }
    bool Make()
    {
        fdmMesh m;
        if (!WireMesh(m, 496, 444)) return false;
        SparseMatrix<double> A, B;
        fdmBuildOperator(A, B, kLambda, m, 0, 3, 1, 1, 1, 1, 0);
        n = A.nrows;
        const int64_t nz = A.rowStart[size_t(n)];
        const double k0 = 2 * M_PI / kLambda, sigma = 0.5 * k0 * k0 * (kSi + kOx);
        // A - sigma B on A's pattern (B is diagonal there), as compressed columns.
        std::vector<double> shifted(A.values.begin(), A.values.begin() + nz);
        for (int64_t r = 0; r < n; ++r)
            for (int64_t k = B.rowStart[size_t(r)]; k < B.rowStart[size_t(r + 1)]; ++k) {
                const int64_t c = B.colIndex[size_t(k)];
                for (int64_t q = A.rowStart[size_t(r)]; q < A.rowStart[size_t(r + 1)]; ++q)
                    if (A.colIndex[size_t(q)] == c) shifted[size_t(q)] -= sigma * B.values[size_t(k)];
            }
        ap.resize(size_t(n) + 1);
        ai.resize(size_t(nz));
        ax.resize(size_t(nz));
        umfpack_dl_defaults(control);
        control[UMFPACK_IRSTEP] = 0;
        control[UMFPACK_ORDERING] = UMFPACK_ORDERING_METIS;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = umfpack_dl_transpose(n, n, A.rowStart.data(), A.colIndex.data(), shifted.data(), nullptr,
                                             nullptr, ap.data(), ai.data(), ax.data()) == UMFPACK_OK &&
                        umfpack_dl_symbolic(n, n, ap.data(), ai.data(), ax.data(), &sym, control, info) >= 0 &&
                        umfpack_dl_numeric(ap.data(), ai.data(), ax.data(), sym, &num, control, info) >= 0;
        seconds = Seconds(t0);
        if (!ok) std::printf("factorisation failed\n");
        return ok;
    }
};

// 24 back-solves of the wire's LU shared among 1, 2, 4 and 6 threads, each
// with its own work arrays.  Prints the wall time of the 24 solves and
// their throughput against one thread (the solves are bound by memory
// traffic, not by arithmetic).
int ConcurrentSolves()
{
    WireLU lu;
    if (!lu.Make()) return 1;
    const int64_t n = lu.n;
    std::printf("concurrent back-solves of one LU (%lld unknowns, %.3g entries in L and U, factorised in %.2f s, "
                "%d cores)\n",
                (long long)n, lu.info[UMFPACK_LNZ] + lu.info[UMFPACK_UNZ], lu.seconds, zrGetNumLogicalProcessors());
    std::printf("%8s %10s %10s %12s\n", "threads", "24 solves", "per solve", "throughput");
    const int total = 24;
    std::vector<double> rhs(static_cast<size_t>(n), 1.0);
    double one = 0;
    int rc = 0;
    for (int threads : {1, 2, 4, 6}) {
        std::vector<std::thread> pool;
        std::vector<int> failed(size_t(threads), 0);
        const auto t1 = std::chrono::steady_clock::now();
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                std::vector<double> x(static_cast<size_t>(n)), w(5 * static_cast<size_t>(n));
                std::vector<int64_t> wi(static_cast<size_t>(n));
                double inf[UMFPACK_INFO];
                for (int k = t; k < total; k += threads)
                    if (umfpack_dl_wsolve(UMFPACK_A, lu.ap.data(), lu.ai.data(), lu.ax.data(), x.data(), rhs.data(),
                                          lu.num, lu.control, inf, wi.data(), w.data()) != UMFPACK_OK)
                        failed[size_t(t)] = 1;
            });
        for (std::thread& t : pool) t.join();
        const double t = Seconds(t1);
        if (threads == 1) one = t;
        for (int f : failed) rc |= f;
        std::printf("%8d %9.3fs %9.1fms %11.2fx\n", threads, t, 1e3 * t / total, one / t);
    }
    if (rc) std::printf("a back-solve failed\n");
    return rc;
}

namespace {

// The factors P R A Q = L U read back from the LU library: L's strict lower
// part and U's strict upper part by rows (32-bit column indices), U's
// diagonal as reciprocals.
struct Triangles {
    int64_t n = 0;
    std::vector<int64_t> lp, up;
    std::vector<int32_t> lj, uj;
    std::vector<double> lx, ux, invDiag, rs;
    std::vector<int64_t> p, q;
    bool recip = false;
};

bool ReadTriangles(const WireLU& lu, Triangles& t)
{
    int64_t lnz = 0, unz = 0, nr = 0, nc = 0, nzud = 0;
    if (umfpack_dl_get_lunz(&lnz, &unz, &nr, &nc, &nzud, lu.num) != UMFPACK_OK || nr != lu.n || nc != lu.n)
        return false;
    const int64_t n = lu.n;
    std::vector<int64_t> Lp(static_cast<size_t>(n) + 1), Lj(static_cast<size_t>(lnz)), Up(static_cast<size_t>(n) + 1),
        Ui(static_cast<size_t>(unz));
    std::vector<double> Lx(static_cast<size_t>(lnz)), Ux(static_cast<size_t>(unz)), Dx(static_cast<size_t>(n));
    t.n = n;
    t.p.resize(size_t(n));
    t.q.resize(size_t(n));
    t.rs.resize(size_t(n));
    int64_t recip = 0;
    if (umfpack_dl_get_numeric(Lp.data(), Lj.data(), Lx.data(), Up.data(), Ui.data(), Ux.data(), t.p.data(),
                               t.q.data(), Dx.data(), &recip, t.rs.data(), lu.num) != UMFPACK_OK)
        return false;
    t.recip = recip != 0;
    // L by rows, its unit diagonal (the last entry of each row) left out.
    t.lp.assign(size_t(n) + 1, 0);
    t.lj.reserve(size_t(lnz - n));
    t.lx.reserve(size_t(lnz - n));
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t k = Lp[size_t(i)]; k < Lp[size_t(i + 1)]; ++k)
            if (Lj[size_t(k)] != i) {
                t.lj.push_back(int32_t(Lj[size_t(k)]));
                t.lx.push_back(Lx[size_t(k)]);
            }
        t.lp[size_t(i + 1)] = int64_t(t.lj.size());
    }
    // U's columns turned into rows, the diagonal kept apart.
    t.up.assign(size_t(n) + 1, 0);
    for (int64_t j = 0; j < n; ++j)
        for (int64_t k = Up[size_t(j)]; k < Up[size_t(j + 1)]; ++k)
            if (Ui[size_t(k)] != j) ++t.up[size_t(Ui[size_t(k)]) + 1];
    for (int64_t i = 0; i < n; ++i) t.up[size_t(i + 1)] += t.up[size_t(i)];
    t.uj.resize(size_t(t.up[size_t(n)]));
    t.ux.resize(size_t(t.up[size_t(n)]));
    std::vector<int64_t> next(t.up.begin(), t.up.end() - 1);
    for (int64_t j = 0; j < n; ++j)
        for (int64_t k = Up[size_t(j)]; k < Up[size_t(j + 1)]; ++k) {
            const int64_t i = Ui[size_t(k)];
            if (i == j) continue;
            t.uj[size_t(next[size_t(i)])] = int32_t(j);
            t.ux[size_t(next[size_t(i)]++)] = Ux[size_t(k)];
        }
    t.invDiag.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i) t.invDiag[size_t(i)] = 1.0 / Dx[size_t(i)];
    return true;
}

// x = A^-1 b for NB right-hand sides stored side by side (entry i of
// vector r at i * NB + r): row scaling and permutation, the two triangular
// sweeps reading every factor entry once for all NB vectors, the column
// permutation back.  w holds n * NB values.
template <int NB>
void BlockSolve(const Triangles& t, const double* b, double* x, double* w)
{
    const int64_t n = t.n;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t i = t.p[size_t(k)];
        const double s = t.recip ? t.rs[size_t(i)] : 1.0 / t.rs[size_t(i)];
        for (int r = 0; r < NB; ++r) w[k * NB + r] = s * b[i * NB + r];
    }
    for (int64_t i = 0; i < n; ++i) {
        double s[NB];
        for (int r = 0; r < NB; ++r) s[r] = w[i * NB + r];
        for (int64_t k = t.lp[size_t(i)]; k < t.lp[size_t(i + 1)]; ++k) {
            const double l = t.lx[size_t(k)];
            const double* y = w + int64_t(t.lj[size_t(k)]) * NB;
            for (int r = 0; r < NB; ++r) s[r] -= l * y[r];
        }
        for (int r = 0; r < NB; ++r) w[i * NB + r] = s[r];
    }
    for (int64_t i = n - 1; i >= 0; --i) {
        double s[NB];
        for (int r = 0; r < NB; ++r) s[r] = w[i * NB + r];
        for (int64_t k = t.up[size_t(i)]; k < t.up[size_t(i + 1)]; ++k) {
            const double u = t.ux[size_t(k)];
            const double* z = w + int64_t(t.uj[size_t(k)]) * NB;
            for (int r = 0; r < NB; ++r) s[r] -= u * z[r];
        }
        for (int r = 0; r < NB; ++r) w[i * NB + r] = s[r] * t.invDiag[size_t(i)];
    }
    for (int64_t k = 0; k < n; ++k)
        for (int r = 0; r < NB; ++r) x[t.q[size_t(k)] * NB + r] = w[k * NB + r];
}

template <int NB>
double TimeBlock(const Triangles& t, const std::vector<double>& b1, const std::vector<double>& x1, int sweeps,
                 double& dev)
{
    const size_t n = size_t(t.n);
    std::vector<double> b(n * NB), x(n * NB), w(n * NB);
    for (size_t i = 0; i < n; ++i)
        for (int r = 0; r < NB; ++r) b[i * NB + size_t(r)] = b1[i] * (1.0 + r);
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < sweeps; ++s) BlockSolve<NB>(t, b.data(), x.data(), w.data());
    const double sec = Seconds(t0) / sweeps;
    // Against the LU library's own solve of the first vector (scaled).
    double xmax = 0;
    dev = 0;
    for (size_t i = 0; i < n; ++i) xmax = std::max(xmax, std::fabs(x1[i]));
    for (size_t i = 0; i < n; ++i)
        for (int r = 0; r < NB; ++r) dev = std::max(dev, std::fabs(x[i * NB + size_t(r)] / (1.0 + r) - x1[i]));
    dev /= xmax > 0 ? xmax : 1;
    return sec;
}

}  // namespace

// The wire's LU read back as two triangular matrices: the library's
// forward solve followed by a sweep by U (U read back alone), then
// sweeps by both for 1, 2, 4 and 8 right-hand sides at a time, on one
// thread: the time per vector against the LU library's own solve, and the
// largest difference of the solutions relative to the largest entry.
int BlockSolves()
{
    WireLU lu;
    if (!lu.Make()) return 1;
    const int64_t n = lu.n;
    std::vector<double> b(static_cast<size_t>(n)), x1(static_cast<size_t>(n)), w(5 * static_cast<size_t>(n));
    std::vector<int64_t> wi(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) b[size_t(i)] = std::sin(0.001 * double(i)) + 0.5;
    double inf[UMFPACK_INFO];
    const int sweeps = 8;
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < sweeps; ++s)
        if (umfpack_dl_wsolve(UMFPACK_A, lu.ap.data(), lu.ai.data(), lu.ax.data(), x1.data(), b.data(), lu.num,
                              lu.control, inf, wi.data(), w.data()) != UMFPACK_OK) {
            std::printf("a back-solve failed\n");
            return 1;
        }
    const double own = Seconds(t0) / sweeps;
    Triangles t;
    t0 = std::chrono::steady_clock::now();
    if (!ReadTriangles(lu, t)) {
        std::printf("the factors could not be read back\n");
        return 1;
    }
    const double readBack = Seconds(t0);
    std::printf("block back-solves of one LU (%lld unknowns, %lld + %lld entries off the diagonal of L and U, read "
                "back in %.2f s, one thread, %d cores)\n",
                (long long)n, (long long)t.lp[size_t(n)], (long long)t.up[size_t(n)], readBack,
                zrGetNumLogicalProcessors());
    std::printf("%8s %12s %12s %10s %10s\n", "vectors", "per sweep", "per vector", "speed-up", "max dev");
    int rc = 0;
    std::printf("%8s %10.1fms %10.1fms %9.2fx %10s\n", "library", 1e3 * own, 1e3 * own, 1.0, "-");
    // The library's forward solve with L, then the sweep by U.
    {
        std::vector<double> c(static_cast<size_t>(n)), y(static_cast<size_t>(n)), x(static_cast<size_t>(n));
        const auto th = std::chrono::steady_clock::now();
        for (int s = 0; s < sweeps; ++s) {
            for (int64_t k = 0; k < n; ++k) {
                const int64_t i = t.p[size_t(k)];
                c[size_t(k)] = t.recip ? b[size_t(i)] * t.rs[size_t(i)] : b[size_t(i)] / t.rs[size_t(i)];
            }
            umfpack_dl_wsolve(UMFPACK_L, nullptr, nullptr, nullptr, y.data(), c.data(), lu.num, lu.control, inf,
                              wi.data(), w.data());
            for (int64_t i = n - 1; i >= 0; --i) {
                double z = y[size_t(i)];
                for (int64_t k = t.up[size_t(i)]; k < t.up[size_t(i + 1)]; ++k)
                    z -= t.ux[size_t(k)] * y[size_t(t.uj[size_t(k)])];
                y[size_t(i)] = z * t.invDiag[size_t(i)];
            }
            for (int64_t k = 0; k < n; ++k) x[size_t(t.q[size_t(k)])] = y[size_t(k)];
        }
        const double hy = Seconds(th) / sweeps;
        double dv = 0, xm = 0;
        for (int64_t i = 0; i < n; ++i) xm = std::max(xm, std::fabs(x1[size_t(i)]));
        for (int64_t i = 0; i < n; ++i) dv = std::max(dv, std::fabs(x[size_t(i)] - x1[size_t(i)]) / xm);
        std::printf("%8s %10.1fms %10.1fms %9.2fx %10.1e\n", "lib L, U", 1e3 * hy, 1e3 * hy, own / hy, dv);
        if (!(dv < 1e-10)) rc = 1;
    }
    auto row = [&](int nb, double sec, double dev) {
        std::printf("%8d %10.1fms %10.1fms %9.2fx %10.1e\n", nb, 1e3 * sec, 1e3 * sec / nb, own * nb / sec, dev);
        if (!(dev < 1e-10)) rc = 1;
    };
    double dev = 0;
    double sec = TimeBlock<1>(t, b, x1, sweeps, dev);
    row(1, sec, dev);
    sec = TimeBlock<2>(t, b, x1, sweeps, dev);
    row(2, sec, dev);
    sec = TimeBlock<4>(t, b, x1, sweeps, dev);
    row(4, sec, dev);
    sec = TimeBlock<8>(t, b, x1, sweeps / 2, dev);
    row(8, sec, dev);
    if (rc) std::printf("a block solution differs from the library's\n");
    return rc;
}


namespace {

// The LU library's calls for both value types, on compressed columns.
struct LuCalls {
    static void Defaults(double* c, double) { umfpack_dl_defaults(c); }
    static void Defaults(double* c, std::complex<double>) { umfpack_zl_defaults(c); }
    static long Sym(int64_t n, const std::vector<int64_t>& ap, const std::vector<int64_t>& ai,
                    const std::vector<double>& ax, const int64_t* q, void** s, double* c, double* i)
    {
        return q ? umfpack_dl_qsymbolic(n, n, ap.data(), ai.data(), ax.data(), q, s, c, i)
                 : umfpack_dl_symbolic(n, n, ap.data(), ai.data(), ax.data(), s, c, i);
    }
    static long Sym(int64_t n, const std::vector<int64_t>& ap, const std::vector<int64_t>& ai,
                    const std::vector<std::complex<double>>& ax, const int64_t* q, void** s, double* c, double* i)
    {
        const double* x = reinterpret_cast<const double*>(ax.data());
        return q ? umfpack_zl_qsymbolic(n, n, ap.data(), ai.data(), x, nullptr, q, s, c, i)
                 : umfpack_zl_symbolic(n, n, ap.data(), ai.data(), x, nullptr, s, c, i);
    }
    static long Num(const std::vector<int64_t>& ap, const std::vector<int64_t>& ai, const std::vector<double>& ax,
                    void* s, void** nm, double* c, double* i)
    {
        return umfpack_dl_numeric(ap.data(), ai.data(), ax.data(), s, nm, c, i);
    }
    static long Num(const std::vector<int64_t>& ap, const std::vector<int64_t>& ai,
                    const std::vector<std::complex<double>>& ax, void* s, void** nm, double* c, double* i)
    {
        return umfpack_zl_numeric(ap.data(), ai.data(), reinterpret_cast<const double*>(ax.data()), nullptr, s, nm, c,
                                  i);
    }
    static void Free(void*& s, void*& nm, double)
    {
        if (nm) umfpack_dl_free_numeric(&nm);
        if (s) umfpack_dl_free_symbolic(&s);
    }
    static void Free(void*& s, void*& nm, std::complex<double>)
    {
        if (nm) umfpack_zl_free_numeric(&nm);
        if (s) umfpack_zl_free_symbolic(&s);
    }
    static long Transpose(int64_t n, const SparseMatrix<double>& A, const double* x, std::vector<int64_t>& ap,
                          std::vector<int64_t>& ai, std::vector<double>& ax)
    {
        return umfpack_dl_transpose(n, n, A.rowStart.data(), A.colIndex.data(), x, nullptr, nullptr, ap.data(),
                                    ai.data(), ax.data());
    }
    static long Transpose(int64_t n, const SparseMatrix<std::complex<double>>& A, const std::complex<double>* x,
                          std::vector<int64_t>& ap, std::vector<int64_t>& ai, std::vector<std::complex<double>>& ax)
    {
        return umfpack_zl_transpose(n, n, A.rowStart.data(), A.colIndex.data(), reinterpret_cast<const double*>(x),
                                    nullptr, nullptr, nullptr, ap.data(), ai.data(),
                                    reinterpret_cast<double*>(ax.data()), nullptr, 0);
    }
};

struct OrderFigures {
    double order = 0, symbolic = 0, numeric = 0, lnz = 0, unz = 0, flops = 0, peakMB = 0;
    bool ok = false;
};

// One factorisation of the shifted wire operator: by the library's nested
// dissection or minimum degree, or by the order from the grid places.
enum class Ordering { Metis, Amd, Places };
template <class T>
OrderFigures FactorOnce(const SparseMatrix<T>& A, double sigma, Ordering how)
{
    const bool places = how == Ordering::Places;
    OrderFigures f;
    const int64_t n = A.nrows, nz = A.rowStart[size_t(n)];
    std::vector<T> shifted(A.values.begin(), A.values.begin() + nz);
    for (int64_t r = 0; r < n; ++r)
        for (int64_t q = A.rowStart[size_t(r)]; q < A.rowStart[size_t(r + 1)]; ++q)
            if (A.colIndex[size_t(q)] == r) shifted[size_t(q)] -= sigma;
    std::vector<int64_t> ap(static_cast<size_t>(n) + 1), ai(static_cast<size_t>(nz));
    std::vector<T> ax(static_cast<size_t>(nz));
    if (LuCalls::Transpose(n, A, shifted.data(), ap, ai, ax) != UMFPACK_OK) return f;
    std::vector<T>().swap(shifted);
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    LuCalls::Defaults(control, T());
    control[UMFPACK_IRSTEP] = 0;
    void *sym = nullptr, *num = nullptr;
    std::vector<int64_t> q;
    auto t0 = std::chrono::steady_clock::now();
    if (places) {
        if (!fdmPlaceOrder(n, ap.data(), ai.data(), A.placeX.data(), A.placeY.data(), q)) return f;
        f.order = Seconds(t0);
        control[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_SYMMETRIC;
    } else {
        control[UMFPACK_ORDERING] = how == Ordering::Metis ? UMFPACK_ORDERING_METIS : UMFPACK_ORDERING_AMD;
    }
    t0 = std::chrono::steady_clock::now();
    long st = LuCalls::Sym(n, ap, ai, ax, places ? q.data() : nullptr, &sym, control, info);
    f.symbolic = Seconds(t0);
    if (st < 0) return f;
    t0 = std::chrono::steady_clock::now();
    st = LuCalls::Num(ap, ai, ax, sym, &num, control, info);
    f.numeric = Seconds(t0);
    f.lnz = info[UMFPACK_LNZ];
    f.unz = info[UMFPACK_UNZ];
    f.flops = info[UMFPACK_FLOPS];
    f.peakMB = info[UMFPACK_PEAK_MEMORY] * info[UMFPACK_SIZE_OF_UNIT] / 1048576.0;
    f.ok = st >= 0;
    LuCalls::Free(sym, num, T());
    return f;
}

template <class T>
int OrderCase(const char* name, int nx, int ny, double winW, double winH, int bcX, double pml, int pol = 3,
              double clad = kOx)
{
    fdmMesh m;
    if (!WireMesh(m, nx, ny, winW, winH, bcX, pml, !std::is_same<T, double>::value, clad)) return 1;
    SparseMatrix<T> A, B;
    fdmBuildOperator(A, B, kLambda, m, 0, pol, bcX, bcX, fdmMETAL, fdmMETAL, 0);
    if (zrerr() || A.nrows == 0) {
        std::printf("operator failed: %s\n", zrerr().chars());
        return 1;
    }
    const double k0 = 2 * M_PI / kLambda, sigma = 0.5 * k0 * k0 * (kSi + kOx);
    const OrderFigures lib = FactorOnce(A, sigma, Ordering::Metis), own = FactorOnce(A, sigma, Ordering::Places);
    const OrderFigures amd = FactorOnce(A, sigma, Ordering::Amd);
    if (!lib.ok || !own.ok || !amd.ok) {
        std::printf("%s: a factorisation failed\n", name);
        return 1;
    }
    auto row = [&](const char* how, const OrderFigures& f) {
        std::printf("%-16s %-7s %8lld %8.3f %8.3f %8.3f %9.2f %9.2f %9.3g %8.0f\n", name, how, (long long)A.nrows,
                    f.order, f.symbolic, f.numeric, f.lnz / 1e6, f.unz / 1e6, f.flops, f.peakMB);
    };
    row("metis", lib);
    row("amd", amd);
    row("places", own);
    std::printf("%-16s %-7s %8s %8s %8s %8s %9.3f %9.3f %9.3f\n", "", "ratio", "", "", "", "", own.lnz / lib.lnz,
                own.unz / lib.unz, own.flops / lib.flops);
    return 0;
}

}  // namespace

// The fill of the LU factors of the wire's shifted operator ordered by the
// library's nested dissection, by its minimum degree and by the grid
// places (ratio: places over nested dissection), at the engine's three
// grids with metal walls, with PMLs (complex) and with periodic side walls,
// the scalar TE operator (one 5-point grid) and a cladding whose
// permittivity couples the two components everywhere: times of the
// ordering, the symbolic and the numeric factorisation, the entries of L
// and U, the operations and the LU library's peak memory.
int OrderRuns()
{
    std::printf("LU fill by ordering (wire, window %.2f x %.2f um)\n", kWinW, kWinH);
    std::printf("%-16s %-7s %8s %8s %8s %8s %9s %9s %9s %8s\n", "case", "order", "unknowns", "order s", "symbol s",
                "numer s", "LNZ M", "UNZ M", "flops", "peak MB");
    int rc = 0;
    const int grids[3][2] = {{124, 111}, {248, 222}, {496, 444}};
    for (const auto& g : grids) {
        char name[32];
        std::snprintf(name, sizeof name, "metal %dx%d", g[0], g[1]);
        rc |= OrderCase<double>(name, g[0], g[1], kWinW, kWinH, fdmMETAL, 0);
    }
    for (int k = 1; k < 3; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "pml %dx%d", grids[k][0], grids[k][1]);
        rc |= OrderCase<std::complex<double>>(name, grids[k][0], grids[k][1], kWinW, kWinH, fdmMETAL, 0.5);
        std::snprintf(name, sizeof name, "periodic %dx%d", grids[k][0], grids[k][1]);
        rc |= OrderCase<double>(name, grids[k][0], grids[k][1], kWinW, kWinH, fdmPERIODIC, 0);
    }
    rc |= OrderCase<double>("TE 496x444", 496, 444, kWinW, kWinH, fdmMETAL, 0, 1);
    // A cladding of permittivity 1.9, for which (1 / eps) eps rounds below
    // 1: the two components couple at every unknown.
    rc |= OrderCase<double>("clad1.9 248x222", 248, 222, kWinW, kWinH, fdmMETAL, 0, 3, 1.9);
    rc |= OrderCase<double>("clad1.9 496x444", 496, 444, kWinW, kWinH, fdmMETAL, 0, 3, 1.9);
    return rc;
}

namespace {

// The quasi-TE0 effective index of the wire by the plane-wave solver MPB
// in the same window (periodic there, where the engine has metal walls).
bool MpbRun(int resolution, double guess, double& neff, double& cpu, double& wall)
{
    const mpbpeer::Wire w{kWinW, kWinH, 0.48, 0.22, 3.476, 1.444, kLambda};
    return mpbpeer::Run(w, resolution, guess, neff, cpu, wall);
}

// One engine search of `modes` modes of the wire at nx x ny on engine e:
// processor seconds, the first effective index and the back-solves.
fdmEigenStats gLastSearch;
bool EngineSearch(wgFDMEngineR& e, int modes, int nx, int ny, double& cpu, double& neff, int64_t& solves, int& lus)
{
    wgZidodParms z;
    FourModeSearch(e, 7 | 0x40, nx, ny, z);
    z.maxnmodes = modes;
    gNeff.clear();
    const double c0 = CpuSeconds();
    e.FindModes(z, nullptr, KeepAll, nullptr);
    cpu = CpuSeconds() - c0;
    if (zrerr() || gNeff.empty()) {
        std::printf("search failed: %s\n", zrerr().chars());
        return false;
    }
    neff = gNeff[0];
    solves = e.searchStats.backSolves;
    lus = e.searchStats.factorisations;
    gLastSearch = e.searchStats;
    return true;
}

}  // namespace

// Two-grid Richardson extrapolation of the wire's quasi-TE0 (reference
// 2.4119908), n = (4 n_fine - n_coarse) / 3: the engine at 124 x 111 and
// 248 x 222 on one engine (the fine search starts from the coarse modes),
// for one and four modes, its fine search once more on a new engine (cold
// start: the eigenvalues must agree to 1e-10), beside MPB at resolution 50
// and 100 (the same steps).  Processor seconds; ratio: the engine's pair
// over MPB's pair.
int RichardsonRuns()
{
    const double ref = 2.4119908;
    std::printf("\ntwo-grid Richardson on the quasi-TE0 (reference %.7f; processor seconds)\n", ref);
    // solves, LUs: the fine search's back-solves and factorisations, started
    // from the coarse modes / cold; vs cold: the largest difference of their
    // effective indices; cold s: the cold fine search's time.
    std::printf("%-22s %9s %9s %9s %13s %10s %9s %7s %9s %9s\n", "solver", "coarse s", "fine s", "pair s",
                "n_eff (R)", "error", "solves", "LUs", "vs cold", "cold s");
    double pairs[2] = {0, 0};
    int rc = 0;
    for (int modes : {1, 4}) {
        double c1 = 0, c2 = 0, n1 = 0, n2 = 0, c3 = 0, n3 = 0;
        int64_t s1 = 0, s2 = 0, s3 = 0;
        int l1 = 0, l2 = 0, l3 = 0;
        std::vector<double> cold;
        fdmEigenStats coldStats;
        {
            zrRefPtr<RWGuide> g = WireGuide(kWinW, kWinH);
            wgFDMEngineR e(g.get());
            if (!EngineSearch(e, modes, 248, 222, c3, n3, s3, l3)) return 1;
            cold = gNeff;
            coldStats = gLastSearch;
        }
        zrRefPtr<RWGuide> g = WireGuide(kWinW, kWinH);
        wgFDMEngineR e(g.get());
        if (!EngineSearch(e, modes, 124, 111, c1, n1, s1, l1) ||
            !EngineSearch(e, modes, 248, 222, c2, n2, s2, l2))
            return 1;
        const std::vector<double>& primed = gNeff;
        const fdmEigenStats primedStats = gLastSearch;
        double dn = 0;
        for (size_t k = 0; k < std::min(primed.size(), cold.size()); ++k)
            dn = std::max(dn, std::fabs(primed[k] - cold[k]));
        if (primed.size() != cold.size()) dn = 1;
        const double r = (4 * n2 - n1) / 3;
        char name[48];
        std::snprintf(name, sizeof name, "FDM %d mode%s 124+248", modes, modes > 1 ? "s" : "");
        std::printf("%-22s %9.3f %9.3f %9.3f %13.9f %10.1e %4lld/%-4lld %3d/%-3d %9.1e %9.3f\n", name, c1, c2, c1 + c2,
                    r, std::fabs(r - ref), (long long)s2, (long long)s3, l2, l3, dn, c3);
        for (const fdmEigenStats* st : {&primedStats, static_cast<const fdmEigenStats*>(&coldStats)})
            std::printf("          fine %-6s eigs %.3f s: order %.3f, numeric %.3f, back-solves %.3f, Arnoldi %.3f\n",
                        st == &coldStats ? "cold" : "primed", st->solveSeconds, st->symbolicSeconds,
                        st->factorSeconds - st->symbolicSeconds, st->backSolveSeconds,
                        st->iterationSeconds - st->backSolveSeconds);
        pairs[modes == 1 ? 0 : 1] = c1 + c2;
        if (dn > 1e-10) {
            std::printf("          the fine grid's indices moved by %.1e from a cold start\n", dn);
            rc = 1;
        }
    }
    double m1 = 0, m2 = 0, cm1 = 0, cm2 = 0, w1 = 0, w2 = 0;
    if (!mpbpeer::Installed()) {
        std::printf("MPB: not installed (the Debian package mpb); no peer figures\n");
        return rc;
    }
    if (!MpbRun(50, 2.4, m1, cm1, w1) || !MpbRun(100, m1, m2, cm2, w2)) {
        std::printf("MPB: a run failed\n");
        return rc;
    }
    const double r = (4 * m2 - m1) / 3;
    std::printf("%-22s %9.3f %9.3f %9.3f %13.9f %10.1e\n", "MPB 1 band 50+100", cm1, cm2, cm1 + cm2, r,
                std::fabs(r - ref));
    std::printf("ratio FDM pair / MPB pair: 1 mode %.2f, 4 modes %.2f (target <= 1.0)\n", pairs[0] / (cm1 + cm2),
                pairs[1] / (cm1 + cm2));
    return rc;
}

// "fdm_bench search" runs the engine search only, "fdm_bench search 496"
// only its grid of 496 x steps.
int main(int argc, char** argv)
{
    // Started as the program starts: the BLAS on one thread, the engines
    // registered by the program's own registration.
    solverbench::StartAsProgram(argv);
    openblas_set_num_threads(1);
    // Every case runs under an address-space cap of 6 GB (a lower one set
    // from outside stands), as a cluster's ulimit -v sets it: a solve that
    // fits must not be refused for what the process merely has mapped.
    {
        const rlim_t cap = 6000000000ULL;
        rlimit r{};
        if (getrlimit(RLIMIT_AS, &r) == 0 && (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > cap)) {
            r.rlim_cur = cap;
            setrlimit(RLIMIT_AS, &r);
        }
        getrlimit(RLIMIT_AS, &r);
        std::printf("address-space cap %.0f MB; mapped at start %.0f MB\n",
                    r.rlim_cur == RLIM_INFINITY ? -1.0 : double(r.rlim_cur) / 1048576.0, MappedMB());
        // What the program maps before its first solve: the libraries, the
        // one BLAS thread's buffers, the heap of the start (113 MB when the
        // BLAS library was first started single-threaded).
        if (!benchcase::Smallest()) solverbench::Figure("fdm_bench address space at start", MappedMB(), "MB", 128);
    }
    // The engine search first: the peak memory it prints is its own.
    if (argc > 1 && std::strcmp(argv[1], "concurrent") == 0) return ConcurrentSolves();
    if (argc > 1 && std::strcmp(argv[1], "blocksolve") == 0) return BlockSolves();
    if (argc > 1 && std::strcmp(argv[1], "order") == 0) return OrderRuns();
    if (argc > 1 && std::strcmp(argv[1], "track") == 0) return TrackRuns(argc > 2 ? std::atoi(argv[2]) : 248, argc > 3 ? std::atoi(argv[3]) : 222);
    if (argc > 1 && std::strcmp(argv[1], "richardson") == 0) return RichardsonRuns();
    if (argc > 1 && std::strcmp(argv[1], "pml") == 0) {
        const int g[3][2] = {{argc > 2 ? std::atoi(argv[2]) : 250, argc > 3 ? std::atoi(argv[3]) : 224}, {0, 0}, {0, 0}};
        return ComplexRuns(g, 1);
    }
    const bool searchOnly = argc > 1 && std::strcmp(argv[1], "search") == 0;
    const int searchRc = EngineRuns(benchcase::Smallest()    ? kEngineGrids[0].nx
                                    : searchOnly && argc > 2 ? std::atoi(argv[2])
                                                             : 0);
    if (searchOnly) return searchRc;
    // The smallest case solves one coarse grid (the engine search above keeps
    // its reference grid).
    const int full[3][2] = {{125, 112}, {250, 224}, {400, 358}}, small[3][2] = {{40, 36}, {40, 36}, {40, 36}};
    const int(&grids)[3][2] = benchcase::Smallest() ? small : full;
    const double k0 = 2 * M_PI / kLambda;
    std::printf("\neigen solver alone (4 modes, 2 x 2 um window, tolerance 1e-10)\n");
    std::printf("%-10s %9s %9s %9s %9s %8s %9s %7s %9s %12s\n", "grid", "unknowns", "build s", "factor s", "solve s",
                "solves", "solves s", "ratio", "peak MB", "n_eff");
    for (int gi = 0; gi < benchcase::Pick(3, 1); ++gi) {
        const auto& g = grids[gi];
        fdmMesh m;
        if (!WireMesh(m, g[0], g[1])) return 1;
        auto t0 = std::chrono::steady_clock::now();
        SparseMatrix<double> A, B;
        fdmBuildOperator(A, B, kLambda, m, 0, 3, 1, 1, 1, 1, 0);
        const double tBuild = Seconds(t0);
        std::vector<std::complex<double>> w;
        std::vector<double> v;
        int count = 0;
        fdmEigenStats st;
        if (!fdmSparseEigs(A, B, 4, k0 * k0 * kSi, 1e-10, false, w, v, count, ReportFDMSolverError, &st)) {
            std::printf("solve failed: %s\n", zrerr().chars());
            return 1;
        }
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", g[0], g[1]);
        // ratio: the whole solve over factorisation plus back-solves.
        std::printf("%-10s %9lld %9.3f %9.3f %9.3f %8lld %9.3f %7.2f %9.0f %12.8f\n", name, (long long)A.nrows, tBuild,
                    st.factorSeconds, st.solveSeconds, (long long)st.backSolves, st.backSolveSeconds,
                    st.solveSeconds / (st.factorSeconds + st.backSolveSeconds), ru.ru_maxrss / 1024.0,
                    std::sqrt(w[0].real()) / k0);
    }
    if (const int rc = ComplexRuns(grids, benchcase::Pick(3, 1))) return rc;
    // The two-grid extrapolation needs a grid finer than the smallest case's.
    if (benchcase::Smallest()) return searchRc;
    if (const int rc = RichardsonRuns()) return rc;
    return searchRc;
}

// ---------------------------------------------------------------- complex engine
// ---------------------------------------------------------------- complex engine

namespace {

// One search of the wire with 0.5 um PMLs on every side through its mode
// list: its work, the split of its eigen solves, its first mode's index,
// the address space mapped before and after it.
struct PmlSearch {
    solverbench::Work work;
    std::complex<double> neff;
    double before = 0, after = 0;
    std::string peak;
};
bool SearchWithPml(bool complexEngine, int nx, int ny, PmlSearch& out)
{
    zrRefPtr<RWGuide> g = WireGuide();
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->pmlpar = 0.5;
    wgEVlistImpl& l = FourModeList(*g, (complexEngine ? 15 : 7) | 0x40, nx, ny);
    out.before = MappedMB();
    const double peakBefore = PeakMappedMB();
    out.work = solverbench::Update(l);
    out.after = MappedMB();
    out.peak = SolvePeak(peakBefore, PeakMappedMB());
    if (zrerr() || l.nActiveEVs() < 1) return false;
    out.neff = l.getActiveEV(1)->eval();
    return true;
}

}  // namespace

// The wire with PMLs through both engines at the same grids (the real one
// treats the PMLs as plain cladding): the complex search time, its
// factorisation time, LU factorisations and back-solves, the ratio of
// complex to real search time, and the address space mapped before and
// after the complex search and the most it mapped.
int ComplexRuns(const int grids[3][2], int count)
{
    // eigs s: the complex search's eigen solves (the rest is the mode
    // list's sampling, operator and checks of each mode).
    std::printf(
        "\nwire with 0.5 um PMLs through the mode list: CFDMVEC against RFDMVEC, 4 modes\n%-10s %9s %9s %9s "
        "%9s %4s %7s %7s %9s %12s %11s %7s %7s %7s\n",
        "grid", "real s", "cplx s", "eigs s", "factor s", "LUs", "solves", "ratio", "peak MB", "n_eff", "Im n_eff",
        "AS MB<", "AS MB>", "AS peak");
    for (int k = 0; k < count; ++k) {
        const int nx = grids[k][0], ny = grids[k][1];
        PmlSearch r, c;
        if (!SearchWithPml(false, nx, ny, r) || !SearchWithPml(true, nx, ny, c)) {
            std::printf("search failed: %s\n", zrerr() ? zrerr().chars() : "no mode");
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", nx, ny);
        std::printf("%-10s %9.3f %9.3f %9.3f %9.3f %4ld %7ld %7.2f %9.0f %12.8f %11.2e %7.0f %7.0f %7s\n", name,
                    r.work.wall, c.work.wall, c.work.eigsSeconds, c.work.factorSeconds, c.work.factorisations,
                    c.work.backSolves, c.work.wall / r.work.wall, PeakMB(), c.neff.real(), c.neff.imag(), c.before,
                    c.after, c.peak.c_str());
    }
    return 0;
}
