// The finite-difference mode solver on a silicon wire (0.48 x 0.22 um Si in
// SiO2, lambda 1.55, window 2 x 2 um, metal walls): full-vector operator,
// four modes by shift-invert Arnoldi (tolerance 1e-10) at three grids.  Per grid: the time of
// the LU factorisation alone, of the whole solve, the number of back-solves,
// the peak memory of the process so far and the fundamental's n_eff; then
// the same wire through the engine's whole search at the same grids.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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
zrRefPtr<RWGuide> WireGuide()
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
    const double widths[3] = {0.76, 0.48, 0.76};
    zrRefPtr<wgSlabWG> clad = slab({{kOx, 2.0}}), core = slab({{kOx, 0.89}, {kSi, 0.22}, {kOx, 0.89}});
    for (int i = 1; i <= 3; ++i) {
        g->InsertSlice(i, i == 2 ? core.get() : clad.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    return g;
}

double gFirst = 0;
bool KeepFirst(const wgEval& m, int, wgBasisSetContext*)
{
    if (gFirst == 0) gFirst = std::sqrt(m.rawReal()) / (2 * M_PI / kLambda);
    return true;
}

}  // namespace

int EngineRuns(const int grids[3][2])
{
    std::printf("\nengine search (RFDMVEC, 4 modes)\n%-10s %9s %9s %8s %9s %7s %9s %12s\n", "grid", "search s",
                "factor s", "solves", "solves s", "ratio", "peak MB", "n_eff");
    for (int k = 0; k < 3; ++k) {
        const int nx = grids[k][0], ny = grids[k][1];
        zrRefPtr<RWGuide> g = WireGuide();
        wgFDMEngineR e(g.get());
        wgSolverParms p;
        p.lambda = kLambda;
        p.solvid = 7 | 0x40;
        char text[64];
        std::snprintf(text, sizeof text, "V1 %d %d 0 3", nx, ny);
        p.buff = text;
        e.SetCalcParms(p, nullptr);
        wgZidodParms z;
        z.maxnmodes = 4;
        z.nx = nx;
        z.ny = ny;
        gFirst = 0;
        const auto t0 = std::chrono::steady_clock::now();
        e.FindModes(z, nullptr, KeepFirst, nullptr);
        const double t = Seconds(t0);
        if (zrerr()) {
            std::printf("search failed: %s\n", zrerr().chars());
            return 1;
        }
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        const fdmEigenStats& st = e.lastStats;
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", nx, ny);
        std::printf("%-10s %9.3f %9.3f %8lld %9.3f %7.2f %9.0f %12.8f\n", name, t, st.factorSeconds,
                    (long long)st.backSolves, st.backSolveSeconds, t / (st.factorSeconds + st.backSolveSeconds),
                    ru.ru_maxrss / 1024.0, gFirst);
    }
    return 0;
}

int ComplexRuns(const int grids[3][2]);

int main()
{
    const int grids[3][2] = {{125, 112}, {250, 224}, {400, 358}};
    const double k0 = 2 * M_PI / kLambda;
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
    if (const int rc = EngineRuns(grids)) return rc;
    return ComplexRuns(grids);
}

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
