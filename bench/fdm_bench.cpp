// The finite-difference mode solver on a silicon wire (0.48 x 0.22 um Si in
// SiO2, lambda 1.55, metal walls), full-vector operator, four modes.  First
// the engine's whole search in a 2.48 x 2.22 um window at 124 x 111,
// 248 x 222 and 496 x 444 steps (wall and processor time against the
// targets, the eigen solve split into ordering, numeric factorisation,
// back-solves and the Arnoldi iteration's own work, LU factorisations,
// back-solves per mode, peak memory, the four effective indices against
// their reference values); the largest grid once more (marked +: the
// process kept the ordering and analysis of its pattern); then the eigen solver
// alone in a 2 x 2 um window (tolerance 1e-10); then the wire with PMLs
// through the real and the complex engine.
//   bench_fdm_bench                 all of it
//   bench_fdm_bench search [NX]     the engine search only (one grid)
//   bench_fdm_bench concurrent      back-solves of one LU factorisation of the
//                                   496 x 444 operator run on 1, 2, 4 and 6
//                                   threads at once: what solving several
//                                   vectors at a time could gain (the solve
//                                   only reads the factors)
#include <sys/resource.h>
#include <umfpack.h>

#include <thread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessolan/fdm/fdmeigs.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmoperator.h"
#include "tessolan/fdm/fdmsample.h"
#include "tessolan/fdm/fdmthin.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

extern "C" void openblas_set_num_threads(int n);

namespace {

const double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kLambda = 1.55;

class Wire : public fdmEpsSource {
public:
    std::complex<double> Eps(double x, double y, int) override
    {
        return (std::fabs(x - 1.0) < 0.24 && std::fabs(y - 1.0) < 0.11) ? kSi : kOx;
    }
};

double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

bool WireMesh(fdmMesh& m, int nx, int ny)
{
    m.Setup(nx, ny, 2.0, 2.0, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    fdmGuideFeatures g;
    g.width = g.height = 2.0;
    fdmShapeFeature s;
    s.outlines.push_back({{0.76, 0.89}, {0.76, 1.11}, {1.24, 1.11}, {1.24, 0.89}});
    g.shapes.push_back(s);
    ThinShapeSet thin;
    CollectThinShapes(thin, g, m.dx, m.dy, 16);
    CellMarkingArray marks[3];
    for (auto& a : marks) a.Init(m.nx, m.ny);
    MarkCells(m, g, marks, thin);
    Wire src;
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
    m.Build(false);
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

// The effective indices of the four modes as the search found them before
// it was made faster, and the time targets of the whole search (seconds).
struct EngineGrid {
    int nx, ny;
    double neff[4];
    double target;
};
const EngineGrid kEngineGrids[3] = {
    {124, 111, {2.407267508512, 1.753812928627, 1.473924644576, 1.377257659913}, 0.22},
    {248, 222, {2.410696474678, 1.755630986360, 1.474199087569, 1.377246672988}, 1.5},
    {496, 444, {2.411520431283, 1.756028649669, 1.474276687931, 1.377244446420}, 5.7},
};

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
    std::printf("engine search (RFDMVEC, 4 modes, Si wire 0.48 x 0.22 um, window %.2f x %.2f um, one BLAS thread)\n",
                kWinW, kWinH);
    std::printf("%-9s %8s %8s %8s %7s %8s %8s %8s %8s %8s %4s %7s %8s %8s %9s\n", "grid", "unknowns", "wall s",
                "cpu s", "target", "eigs s", "order s", "numer s", "solves s", "arnoldi", "LUs", "solves", "per mode",
                "peak MB", "max dn");
    int rc = 0;
    auto run = [&](const EngineGrid& eg, bool again) {
        zrRefPtr<RWGuide> g = WireGuide(kWinW, kWinH);
        wgFDMEngineR e(g.get());
        wgSolverParms p;
        p.lambda = kLambda;
        p.solvid = 7 | 0x40;
        char text[64];
        std::snprintf(text, sizeof text, "V1 %d %d 0 3", eg.nx, eg.ny);
        p.buff = text;
        e.SetCalcParms(p, nullptr);
        wgZidodParms z;
        z.maxnmodes = 4;
        z.nx = eg.nx;
        z.ny = eg.ny;
        gNeff.clear();
        const double c0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        e.FindModes(z, nullptr, KeepAll, nullptr);
        const double t = Seconds(t0), cpu = CpuSeconds() - c0;
        if (zrerr() || gNeff.size() < 4) {
            std::printf("search failed: %s\n", zrerr().chars());
            rc = 1;
            return;
        }
        const fdmEigenStats& st = e.searchStats;
        double dn = 0;
        for (int k = 0; k < 4; ++k) dn = std::max(dn, std::fabs(gNeff[size_t(k)] - eg.neff[k]));
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d%s", eg.nx, eg.ny, again ? "+" : "");
        std::printf("%-9s %8lld %8.3f %8.3f %7.2f %8.3f %8.3f %8.3f %8.3f %8.3f %4d %7lld %8.1f %8.0f %9.1e\n", name,
                    (long long)e.vectorLength, t, cpu, eg.target, st.solveSeconds, st.symbolicSeconds,
                    st.factorSeconds - st.symbolicSeconds, st.backSolveSeconds,
                    st.iterationSeconds - st.backSolveSeconds, st.factorisations, (long long)st.backSolves,
                    double(st.backSolves) / 4.0, PeakMB(), dn);
        std::printf("          n_eff %.12f %.12f %.12f %.12f\n", gNeff[0], gNeff[1], gNeff[2], gNeff[3]);
        if (dn > 1e-9) {
            std::printf("          the effective indices moved by %.1e from the reference\n", dn);
            rc = 1;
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
    if (last) run(*last, true);
    return rc;
}

int ComplexRuns(const int grids[3][2]);

// The operator of the wire at 496 x 444 (2.48 x 2.22 um window) shifted
// to the middle of the guided range, factorised once; then 24 back-solves
// shared among 1, 2, 4 and 6 threads, each with its own work arrays.
// Prints the wall time of the 24 solves and their throughput against one
// thread (the solves are bound by memory traffic, not by arithmetic).
int ConcurrentSolves()
{
    fdmMesh m;
    if (!WireMesh(m, 496, 444)) return 1;
    SparseMatrix<double> A, B;
    fdmBuildOperator(A, B, kLambda, m, 0, 3, 1, 1, 1, 1, 0);
    const int64_t n = A.nrows, nz = A.rowStart[size_t(n)];
    const double k0 = 2 * M_PI / kLambda, sigma = 0.5 * k0 * k0 * (kSi + kOx);
    // A - sigma B on A's pattern (B is diagonal there), as compressed columns.
    std::vector<double> shifted(A.values.begin(), A.values.begin() + nz);
    for (int64_t r = 0; r < n; ++r)
        for (int64_t k = B.rowStart[size_t(r)]; k < B.rowStart[size_t(r + 1)]; ++k) {
            const int64_t c = B.colIndex[size_t(k)];
            for (int64_t q = A.rowStart[size_t(r)]; q < A.rowStart[size_t(r + 1)]; ++q)
                if (A.colIndex[size_t(q)] == c) shifted[size_t(q)] -= sigma * B.values[size_t(k)];
        }
    std::vector<int64_t> ap(size_t(n) + 1), ai(static_cast<size_t>(nz));
    std::vector<double> ax(static_cast<size_t>(nz));
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    umfpack_dl_defaults(control);
    control[UMFPACK_IRSTEP] = 0;
    control[UMFPACK_ORDERING] = UMFPACK_ORDERING_METIS;
    void *sym = nullptr, *num = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    if (umfpack_dl_transpose(n, n, A.rowStart.data(), A.colIndex.data(), shifted.data(), nullptr, nullptr, ap.data(),
                             ai.data(), ax.data()) != UMFPACK_OK ||
        umfpack_dl_symbolic(n, n, ap.data(), ai.data(), ax.data(), &sym, control, info) < 0 ||
        umfpack_dl_numeric(ap.data(), ai.data(), ax.data(), sym, &num, control, info) < 0) {
        std::printf("factorisation failed\n");
        umfpack_dl_free_symbolic(&sym);
        umfpack_dl_free_numeric(&num);
        return 1;
    }
    std::printf("concurrent back-solves of one LU (%lld unknowns, %.3g entries in L and U, factorised in %.2f s)\n",
                (long long)n, info[UMFPACK_LNZ] + info[UMFPACK_UNZ], Seconds(t0));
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
                    if (umfpack_dl_wsolve(UMFPACK_A, ap.data(), ai.data(), ax.data(), x.data(), rhs.data(), num,
                                          control, inf, wi.data(), w.data()) != UMFPACK_OK)
                        failed[size_t(t)] = 1;
            });
        for (std::thread& t : pool) t.join();
        const double t = Seconds(t1);
        if (threads == 1) one = t;
        for (int f : failed) rc |= f;
        std::printf("%8d %9.3fs %9.1fms %11.2fx\n", threads, t, 1e3 * t / total, one / t);
    }
    umfpack_dl_free_numeric(&num);
    umfpack_dl_free_symbolic(&sym);
    if (rc) std::printf("a back-solve failed\n");
    return rc;
}

// "fdm_bench search" runs the engine search only, "fdm_bench search 496"
// only its grid of 496 x steps.
int main(int argc, char** argv)
{
    // The BLAS runs on one thread, as in the program.
    openblas_set_num_threads(1);
    // The engine search first: the peak memory it prints is its own.
    if (argc > 1 && std::strcmp(argv[1], "concurrent") == 0) return ConcurrentSolves();
    const bool searchOnly = argc > 1 && std::strcmp(argv[1], "search") == 0;
    const int searchRc = EngineRuns(searchOnly && argc > 2 ? std::atoi(argv[2]) : 0);
    if (searchOnly) return searchRc;
    const int grids[3][2] = {{125, 112}, {250, 224}, {400, 358}};
    const double k0 = 2 * M_PI / kLambda;
    std::printf("\neigen solver alone (4 modes, 2 x 2 um window, tolerance 1e-10)\n");
    std::printf("%-10s %9s %9s %9s %9s %8s %9s %7s %9s %12s\n", "grid", "unknowns", "build s", "factor s", "solve s",
                "solves", "solves s", "ratio", "peak MB", "n_eff");
    for (const auto& g : grids) {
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
    if (const int rc = ComplexRuns(grids)) return rc;
    return searchRc;
}

// ---------------------------------------------------------------- complex engine
// ---------------------------------------------------------------- complex engine

namespace {

double gFirstC = 0, gLossC = 0;
bool KeepFirstC(const wgEval& m, int, wgBasisSetContext*)
{
    if (gFirstC == 0) {
        const std::complex<double> n = m.beta() / (2 * M_PI / kLambda);
        gFirstC = n.real();
        gLossC = n.imag();
    }
    return true;
}

// One engine search of the wire with 0.5 um PMLs on every side: its time.
double SearchWithPml(bool complexEngine, int nx, int ny, fdmEigenStats& st)
{
    zrRefPtr<RWGuide> g = WireGuide();
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->pmlpar = 0.5;
    wgFDMEngineR er(g.get());
    wgFDMEngineC ec(g.get());
    wgCalcEngine& e = complexEngine ? static_cast<wgCalcEngine&>(ec) : er;
    wgSolverParms p;
    p.lambda = kLambda;
    p.solvid = (complexEngine ? 15 : 7) | 0x40;
    char text[64];
    std::snprintf(text, sizeof text, "V1 %d %d 0 3", nx, ny);
    p.buff = text;
    e.SetCalcParms(p, nullptr);
    wgZidodParms z;
    z.maxnmodes = 4;
    z.nx = nx;
    z.ny = ny;
    gFirstC = gLossC = 0;
    const auto t0 = std::chrono::steady_clock::now();
    e.FindModes(z, nullptr, KeepFirstC, nullptr);
    const double t = Seconds(t0);
    st = complexEngine ? ec.lastStats : er.lastStats;
    return zrerr() ? -1 : t;
}

}  // namespace

// The wire with PMLs through both engines at the same grids (the real one
// treats the PMLs as plain cladding): the complex search time, its
// factorisation, and the ratio of complex to real search time.
int ComplexRuns(const int grids[3][2])
{
    std::printf("\nwire with 0.5 um PMLs: CFDMVEC against RFDMVEC, 4 modes\n%-10s %9s %9s %9s %9s %7s %9s %12s %11s\n",
                "grid", "real s", "cplx s", "factor s", "solves", "ratio", "peak MB", "n_eff", "Im n_eff");
    for (int k = 0; k < 3; ++k) {
        const int nx = grids[k][0], ny = grids[k][1];
        fdmEigenStats sr, sc;
        const double tr = SearchWithPml(false, nx, ny, sr);
        const double tc = SearchWithPml(true, nx, ny, sc);
        if (tr < 0 || tc < 0) {
            std::printf("search failed: %s\n", zrerr().chars());
            return 1;
        }
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", nx, ny);
        std::printf("%-10s %9.3f %9.3f %9.3f %9lld %7.2f %9.0f %12.8f %11.2e\n", name, tr, tc, sc.factorSeconds,
                    (long long)sc.backSolves, tc / tr, ru.ru_maxrss / 1024.0, gFirstC, gLossC);
    }
    return 0;
}
