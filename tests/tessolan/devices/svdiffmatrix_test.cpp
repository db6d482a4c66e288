// Difference matrices of a mode list, checked against the perturbation
// theory of a slab solved here: a core between metal walls, its width and
// index changed through the project's variables, the change reduced to a
// difference map and integrated over the modes.  The first-order change of
// the propagation constant that the matrices give must equal the
// derivative of the slab's own dispersion relation.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../ribproject_support.h"
#include "tessolan/devices/rwgmap.h"
#include "tessolan/devices/svanalderivs.h"
#include "tessolan/devices/svdiffmatrix.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/slab_family.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"

namespace fs = std::filesystem;

namespace {

using cx = std::complex<double>;

constexpr double kDmLambda = 1.55, kDmK0 = 2 * M_PI / kDmLambda, kDmBox = 12.0;
constexpr double kDmClad = 1.45;
// ω ε0 in the units of the matrices (lengths in micrometres).
constexpr double kDmOmegaEps0 = 1883651567.3088531 / kDmLambda * 8.85418782e-12;

// The fundamental TE mode (E along y, tangential to the walls) of a core of
// width w and index n1 centred between metal walls kDmBox apart:
// κ tan(κw/2) = γ coth(γb), b = (kDmBox - w)/2, and its field
// u = cos κx in the core, cos(κw/2) sinh(γ(X - |x|))/sinh(γb) outside
// (X = kDmBox/2), normalised to ∫u² dx = 1.
struct DmSlabMode {
    double beta = 0, kappa = 0, gamma = 0;
    double edge2 = 0;  // u(w/2)², normalised
    double core2 = 0;  // ∫ over the core of u², normalised
};

DmSlabMode DmSolve(double w, double n1)
{
    const double b = (kDmBox - w) / 2, top = kDmK0 * kDmK0 * (n1 * n1 - kDmClad * kDmClad);
    const auto f = [&](double kappa) {
        const double g = std::sqrt(std::max(top - kappa * kappa, 1e-30));
        return kappa * std::sin(kappa * w / 2) - g / std::tanh(g * b) * std::cos(kappa * w / 2);
    };
    DmSlabMode m;
    m.kappa = slabfamily::Bisect(f, 1e-12, std::min(M_PI / w, std::sqrt(top)) - 1e-12);
    m.gamma = std::sqrt(top - m.kappa * m.kappa);
    m.beta = std::sqrt(kDmK0 * kDmK0 * n1 * n1 - m.kappa * m.kappa);
    const double k = m.kappa, g = m.gamma, c = std::cos(k * w / 2), s = std::sinh(g * b);
    const double core = w / 2 + std::sin(k * w) / (2 * k);                              // ∫ cos² over the core
    const double clad = 2 * c * c / (s * s) * (std::sinh(2 * g * b) / (4 * g) - b / 2);  // both claddings
    m.edge2 = c * c / (core + clad);
    m.core2 = core / (core + clad);
    return m;
}

// The fundamental mode with E along x (normal to the walls and to the
// core's sides) of the same slab: (κ/n1²) tan(κw/2) = (γ/n2²) coth(γb).
// Only β: its derivatives are taken from the dispersion relation itself.
double DmSolveNormal(double w, double n1, double n2 = kDmClad)
{
    const double b = (kDmBox - w) / 2, top = kDmK0 * kDmK0 * (n1 * n1 - n2 * n2);
    const auto f = [&](double kappa) {
        const double g = std::sqrt(std::max(top - kappa * kappa, 1e-30));
        return kappa / (n1 * n1) * std::sin(kappa * w / 2) -
               g / (n2 * n2) / std::tanh(g * b) * std::cos(kappa * w / 2);
    };
    const double kappa = slabfamily::Bisect(f, 1e-12, std::min(M_PI / w, std::sqrt(top)) - 1e-12);
    return std::sqrt(kDmK0 * kDmK0 * n1 * n1 - kappa * kappa);
}

const char* const kDmProject = R"(begin <tessolan_prj(1.0)> "diff"
  begin <zrVariablesNode(1.0)> "vars"
    w = 1
    t = 1
    n1 = 1.6
  end
  begin <rwguideNode(1.0)> "guide"
    begin <rwg_wguide(2.0)>
      "" -1000
      METALWALL 0
      METALWALL 0
      METALWALL 0
      METALWALL 0
SLICES
    end
    begin <zidod_parms(1.3)>
      1 0 SOLVERTE // autoRun <unused> minTEfrac maxTEfrac
      N(1e+50) N(-1e+50)  // evstart evend
      3 0 NX NY  // maxNmodes zidodOpt nx ny
      1.55 0 SOLVERID 0 0 SOLVERPARMS   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms
    end
  end
end
)";

// The core as a slice between two cladding slices (w across), or as the
// middle layer of one slice (t up), both inside the same 12 µm metal box.
const char* const kDmCoreSlice = R"(      "(12-w)/2" 0 1
      "w" 0 2
      "(12-w)/2" 0 1
      ENDSLICELIST
      begin <slabwg(3.3)>
        1.0 1.45 0 0
      end
      begin <slabwg(3.3)>
        1.0 "n1" 0 0
      end)";
// Two slices of the same layers, 0.8 and 3.7 wide: with 120 intervals
// across the guide the last sample of a line across either slice lies
// beyond its right edge by a rounding error.
const char* const kDmCoreLayer = R"(      0.8 0 1
      3.7 0 1
      ENDSLICELIST
      begin <slabwg(3.3)>
        "(12-t)/2" 1.45 0 0
        "t" "n1" 0 0
        "(12-t)/2" 1.45 0 0
      end)";

const std::string kDmPrj = "app.subnodes[1]";
const std::string kDmGuide = kDmPrj + ".subnodes[2]";

std::string DmReplace(std::string s, const std::string& from, const std::string& to)
{
    for (size_t k; (k = s.find(from)) != std::string::npos;) s.replace(k, from.size(), to);
    return s;
}

struct DmSetup {
    std::string solver = "REFFIDX", parms = "V3 1 300 300 15 25 0 5 5", teRange = "0 0";
    const char* slices = kDmCoreSlice;
    int nx = 120, ny = 20;
};

class DiffMatrixSlab : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, prj, nullptr,
                                                          nullptr, zrVariablesNode::getTextBlockSignature(),
                                                          "Variables", 0, ""));
        ASSERT_TRUE(ribtest::MakeTempDir("svdiffmatrix", root));
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    // The project with its solver: the effective-index solver in its
    // one-dimensional form unless told otherwise.
    void Open() { Open(DmSetup()); }
    void Open(const DmSetup& c)
    {
        std::string text = DmReplace(kDmProject, "SOLVERID", c.solver);
        text = DmReplace(text, "SLICES", c.slices);
        text = DmReplace(text, "NX", std::to_string(c.nx));
        text = DmReplace(text, "NY", std::to_string(c.ny));
        text = DmReplace(text, "SOLVERPARMS", c.parms);
        text = DmReplace(text, "SOLVERTE", c.teRange);
        const fs::path path = root / "diff.prj";
        std::ofstream(path) << text;
        ASSERT_TRUE(manager.ProjectOpen(path.c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
        Update();
    }
    std::string Run(const std::string& text) { return cmd.Run(text); }
    void Do(const std::string& text)
    {
        Run(text);
        ASSERT_EQ(int(zrerr()), 0) << text << ": " << zrerr().chars();
    }
    void Set(const char* var, double v)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        Do(kDmPrj + ".subnodes[1].setvariable(\"" + std::string(var) + "\",\"" + buf + "\")");
    }
    void Update() { Do(kDmGuide + ".evlist.update()"); }
    WGuide& Guide()
    {
        zrProjectNode* p = manager.getNodes()[1];
        return *static_cast<WGuideNode*>(p->getNodes()[2])->getGuide();
    }
    wgEVlistImpl& List() { return *static_cast<wgEVlistImpl*>(Guide().getEVlist()); }
    // The difference map of var moved from v0 to v0 + dv; the project is
    // left at v0 with its modes solved.
    RwgMap DiffMap(const char* var, double v0, double dv, bool* changed = nullptr)
    {
        Set(var, v0);
        Update();
        RwgMap U, T, D;
        U.Build(Guide());
        Set(var, v0 + dv);
        T.Build(Guide());
        Set(var, v0);
        Update();
        const bool c = D.GenerateDiff(T, U);
        if (changed) *changed = c;
        return D;
    }
    // β of the list's first active mode.
    double Beta()
    {
        wgEval* m = List().getActiveEV(1);
        return m ? std::sqrt(m->rawReal()) : 0.0;
    }

    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

}  // namespace

namespace {

// The slab's own derivatives: first-order perturbation theory on its
// normalised field, ∂β/∂w = k0²(n1² − n2²)·u(w/2)²/(2β) and
// ∂β/∂n1 = k0²·n1·∫core u²/β.
double DmDbetaDw(double w = 1.0, double n1 = 1.6)
{
    const DmSlabMode m = DmSolve(w, n1);
    return kDmK0 * kDmK0 * (n1 * n1 - kDmClad * kDmClad) * m.edge2 / (2 * m.beta);
}
double DmDbetaDn1(double w = 1.0, double n1 = 1.6)
{
    const DmSlabMode m = DmSolve(w, n1);
    return kDmK0 * kDmK0 * n1 * m.core2 / m.beta;
}

// The first-order change of β of active mode k that the matrices give: a
// mode with itself is a forward with a backward wave (the longitudinal
// field's product taken with the opposite sign).
double DmDeltaBeta(const wgEVlistImpl& l, int k) { return 0.5 * kDmOmegaEps0 * l.mDiffContra[k][k].real(); }

bool DmAllZero(const Matrix<cx>& M, int n)
{
    if (M.get_rows() != n || M.get_cols() != n) return false;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            if (M[i][j] != cx(0)) return false;
    return true;
}

}  // namespace

TEST(DiffMatrixReference, SlabPerturbationAgreesWithItsDispersion)
{
    const DmSlabMode m = DmSolve(1.0, 1.6);
    EXPECT_NEAR(m.beta / kDmK0, 1.540405036785, 1e-12);
    EXPECT_NEAR(DmDbetaDw(), 0.252707934542, 1e-11);
    EXPECT_NEAR(DmDbetaDn1(), 3.371869760221, 1e-11);
    // The same derivatives of the dispersion relation itself.
    const double h = 1e-5;
    const double dw = (DmSolve(1.0 + h, 1.6).beta - DmSolve(1.0 - h, 1.6).beta) / (2 * h);
    const double dn = (DmSolve(1.0, 1.6 + h).beta - DmSolve(1.0, 1.6 - h).beta) / (2 * h);
    EXPECT_NEAR(dw / DmDbetaDw(), 1.0, 1e-8);
    EXPECT_NEAR(dn / DmDbetaDn1(), 1.0, 1e-8);
}

TEST_F(DiffMatrixSlab, OneDimensionalSolverGivesTheSlabDerivatives)
{
    Open();
    ASSERT_GE(List().nActiveEVs(), 2);
    ASSERT_NEAR(Beta() / kDmK0, 1.540405036785, 1e-10);
    struct Row {
        const char* var;
        double v0, dv, want;
    };
    // The width moves two slice edges (the change is linear in the shift);
    // the index enters through δε = (n1 + dv)² − n1², so a small dv.
    const Row rows[] = {{"w", 1.0, 1e-4, DmDbetaDw()},
                        {"w", 1.0, -1e-3, DmDbetaDw()},
                        {"n1", 1.6, 1e-7, DmDbetaDn1()},
                        {"n1", 1.6, -1e-7, DmDbetaDn1()}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.var << " " << r.dv);
        bool changed = false;
        const RwgMap D = DiffMap(r.var, r.v0, r.dv, &changed);
        EXPECT_TRUE(changed);
        wgEVlistImpl& l = List();
        wgGenerateDiffMatrices(l, D);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const int n = l.nActiveEVs();
        ASSERT_EQ(l.mDiffCo.get_rows(), n);
        EXPECT_NEAR(DmDeltaBeta(l, 1) / r.dv / r.want, 1.0, 1e-6);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                // E along y only: no longitudinal E, so both signs agree.
                EXPECT_EQ(l.mDiffCo[i][j], l.mDiffContra[i][j]) << i << "," << j;
                EXPECT_EQ(l.mDiffCo[i][j], l.mDiffCo[j][i]) << i << "," << j;
            }
    }
    // The solver's own difference quotients approach the first-order value.
    double gap[2];
    const double steps[2] = {1e-2, 1e-3};
    for (int k = 0; k < 2; ++k) {
        Set("w", 1.0 + steps[k]);
        Update();
        const double b1 = Beta();
        Set("w", 1.0);
        Update();
        gap[k] = std::fabs((b1 - Beta()) / steps[k] - DmDbetaDw());
    }
    EXPECT_LT(gap[1], gap[0] / 5) << gap[0] << " " << gap[1];
}

TEST_F(DiffMatrixSlab, MatricesScaleWithTheChangeAndZeroLoadsNothing)
{
    Open();
    wgEVlistImpl& l = List();
    const int n = l.nActiveEVs();
    ASSERT_GE(n, 2);
    RwgMap U;
    U.Build(Guide());
    ASSERT_EQ(U.nSlices(), 3);
    struct Row {
        const char* name;
        double shift1, shift2;
        cx deps2;
    };
    const Row rows[] = {{"nothing changes", 0, 0, 0},
                        {"edges move", -0.01, 0.02, 0},
                        {"core index changes", 0, 0, cx(0.003, 0)},
                        {"both", 0.004, -0.001, cx(-0.002, 0)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Matrix<cx> co[2], contra[2];
        for (int scale = 1; scale <= 2; ++scale) {
            RwgMap D = U;
            D.slice(1).shift = scale * r.shift1;
            D.slice(2).shift = scale * r.shift2;
            D.slice(2).layers[1].deps = double(scale) * r.deps2;
            const long loads = wgDiffMatrixFieldLoads();
            wgGenerateDiffMatrices(l, D);
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            const bool none = r.shift1 == 0 && r.shift2 == 0 && r.deps2 == cx(0);
            if (none) {
                EXPECT_EQ(wgDiffMatrixFieldLoads(), loads);
                EXPECT_TRUE(DmAllZero(l.mDiffCo, n));
                EXPECT_TRUE(DmAllZero(l.mDiffContra, n));
            } else {
                EXPECT_GT(wgDiffMatrixFieldLoads(), loads);
            }
            co[scale - 1] = l.mDiffCo;
            contra[scale - 1] = l.mDiffContra;
        }
        double size = 0;
        for (int i = 1; i <= n; ++i) size = std::max(size, std::abs(co[0][i][i]));
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                EXPECT_LE(std::abs(co[1][i][j] - 2.0 * co[0][i][j]), 1e-9 * size) << i << "," << j;
                EXPECT_LE(std::abs(contra[1][i][j] - 2.0 * contra[0][i][j]), 1e-9 * size) << i << "," << j;
            }
    }
    // Moving the first edge right widens the first cladding slice into the
    // core: the fundamental's β falls.
    RwgMap D = U;
    D.slice(1).shift = 0.01;
    wgGenerateDiffMatrices(l, D);
    EXPECT_LT(DmDeltaBeta(l, 1), 0.0);
}

TEST_F(DiffMatrixSlab, OneDimensionalSliceOfTwoLayersIsRefused)
{
    Open();
    wgEVlistImpl& l = List();
    const int n = l.nActiveEVs();
    RwgMap D;
    D.Build(Guide());
    D.slice(2).layers[1].deps = 0.01;
    RwgLayer extra;
    extra.height = 0.5;
    extra.eps = 2.1025;
    D.slice(2).layers.append(extra);
    wgGenerateDiffMatrices(l, D);
    EXPECT_EQ(int(zrerr()), 507);
    EXPECT_NE(std::string(zrerr().chars()).find("not a 2d geometry"), std::string::npos) << zrerr().chars();
    zrerr().reset();
    EXPECT_TRUE(DmAllZero(l.mDiffCo, n));
    EXPECT_TRUE(DmAllZero(l.mDiffContra, n));
}

TEST_F(DiffMatrixSlab, GridSolverIntegratesEdgesAndAreas)
{
    // The same slab under film mode matching (exact for it): the moved
    // edges are integrated along vertical lines, the index change over the
    // profile grid, whose error must fall as the grid is refined.
    double gapN1[2] = {0, 0};
    const int nxs[2] = {120, 240};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(nxs[k]);
        DmSetup c;
        c.solver = "R";
        c.parms = "V2 20 0 1";
        c.teRange = "0 100";
        c.nx = nxs[k];
        c.ny = 20;
        if (k) manager.ProjectCloseAll();
        Open(c);
        ASSERT_GE(List().nActiveEVs(), 1);
        ASSERT_NEAR(Beta() / kDmK0, 1.540405036785, 1e-9);
        const RwgMap Dw = DiffMap("w", 1.0, 1e-4);
        wgGenerateDiffMatrices(List(), Dw);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_NEAR(DmDeltaBeta(List(), 1) / 1e-4 / DmDbetaDw(), 1.0, 1e-4);
        const RwgMap Dn = DiffMap("n1", 1.6, 1e-7);
        wgGenerateDiffMatrices(List(), Dn);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const double r = DmDeltaBeta(List(), 1) / 1e-7 / DmDbetaDn1();
        EXPECT_NEAR(r, 1.0, 0.02);
        gapN1[k] = std::fabs(r - 1);
        EXPECT_EQ(List().mDiffCo[1][1], List().mDiffContra[1][1]);
    }
    EXPECT_LT(gapN1[1], gapN1[0] / 2) << gapN1[0] << " " << gapN1[1];
}

TEST_F(DiffMatrixSlab, InterfaceLineEndingOnTheSliceEdge)
{
    // The core as a layer: its thickness moves two horizontal interfaces,
    // integrated along lines across the slice whose last sample lands a
    // rounding error beyond the slice's right edge.
    DmSetup c;
    c.solver = "R";
    c.parms = "V2 20 0 1";
    c.teRange = "0 100";
    c.slices = kDmCoreLayer;
    c.nx = 120;
    c.ny = 240;
    Open(c);
    const double edges[3] = {0.0, 0.8, 0.8 + 3.7};
    for (int k = 0; k < 2; ++k) {
        const double len = edges[k + 1] - edges[k];
        const int g = int(len / edges[2] * 120) + 1;
        ASSERT_GT(edges[k] + g * (len / g), edges[k + 1]) << "the line no longer ends beyond the edge";
    }
    ASSERT_GE(List().nActiveEVs(), 1);
    ASSERT_NEAR(Beta() / kDmK0, 1.540405036785, 1e-9);
    bool changed = false;
    const RwgMap D = DiffMap("t", 1.0, 1e-4, &changed);
    ASSERT_TRUE(changed);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(D.slice(k).shift, 0.0);
        EXPECT_NEAR(D.slice(k).layers[1].shift, -0.5e-4, 1e-15);
        EXPECT_NEAR(D.slice(k).layers[2].shift, 0.5e-4, 1e-15);
        EXPECT_EQ(D.slice(k).layers[3].shift, 0.0);
    }
    wgGenerateDiffMatrices(List(), D);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_NEAR(DmDeltaBeta(List(), 1) / 1e-4 / DmDbetaDw(), 1.0, 1e-4);
}

TEST_F(DiffMatrixSlab, UniformSectionObjectiveDerivative)
{
    // One straight 10 µm section, TE0 in, F = Re(forward output of mode 1):
    // the adjoint enters backward at the right end with 0.5i, and
    // dF/dw = −L·sin(βL)·∂β/∂w.
    Open();
    const RwgMap D = DiffMap("w", 1.0, 1e-4);
    wgEVlistImpl& l = List();
    wgGenerateDiffMatrices(l, D);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const int n = l.nActiveEVs();
    const double L = 10.0;
    svCxVector beta(n), b(n), g(n), f(n), a(n), p(n), e(n), d(n), q(n);
    for (int k = 1; k <= n; ++k) {
        beta[k] = l.getActiveEV(k)->beta();
        b[k] = g[k] = f[k] = a[k] = p[k] = e[k] = d[k] = q[k] = 0;
    }
    const cx ph = std::exp(cx(0, 1) * beta[1] * L);
    b[1] = 1;
    f[1] = ph;
    q[1] = cx(0, 0.5);
    e[1] = q[1] * ph;
    const double dF = CalcSectionDiff(b, g, f, a, p, e, d, q, L, kDmLambda, beta, l.mDiffCo, l.mDiffContra) / 1e-4;
    const double want = -L * std::sin(DmSolve(1.0, 1.6).beta * L) * DmDbetaDw();
    EXPECT_NEAR(want, 0.958306778607, 1e-11);
    EXPECT_NEAR(dF / want, 1.0, 1e-6);
}

namespace {

// ω ε0 ∫ Re Σ (co-directional products)·Mco + (contra-directional)·Mcontra
// along a uniform piece, by Simpson's rule: forward waves b e^{iβz},
// backward waves g e^{−iβz} (g = a e^{iβL}).
double DmQuadrature(const svCxVector& b, const svCxVector& a, const svCxVector& p, const svCxVector& q, double L,
                    const svCxVector& beta, const svCxMatrix& Mco, const svCxMatrix& Mcontra)
{
    const int n = beta.size(), N = 4000;
    const cx I(0, 1);
    double sum = 0;
    for (int s = 0; s <= N; ++s) {
        const double z = L * s / N, wgt = (s == 0 || s == N) ? 1 : (s % 2 ? 4 : 2);
        double v = 0;
        for (int k = 1; k <= n; ++k)
            for (int m = 1; m <= n; ++m) {
                const cx fk = b[k] * std::exp(I * beta[k] * z), bk = a[k] * std::exp(I * beta[k] * (L - z));
                const cx fm = p[m] * std::exp(I * beta[m] * z), bm = q[m] * std::exp(I * beta[m] * (L - z));
                v += ((fk * fm + bk * bm) * Mco[k][m] + (fk * bm + bk * fm) * Mcontra[k][m]).real();
            }
        sum += wgt * v;
    }
    return kDmOmegaEps0 * sum * L / N / 3;
}

}  // namespace

TEST(DiffMatrixSection, ClosedFormIsTheIntegralAlongThePiece)
{
    struct Row {
        const char* name;
        double beta1, beta2, L;
    };
    const Row rows[] = {{"distinct modes", 6.2, 5.9, 3.0},
                        {"degenerate pair", 6.0, 6.0, 2.5},
                        {"nearly opposite sum", 6.0, -6.0 + 1e-12, 1.5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int n = 2;
        svCxVector beta(n), b(n), a(n), p(n), q(n), f(n), g(n), d(n), e(n);
        beta[1] = r.beta1;
        beta[2] = r.beta2;
        const cx in[4][2] = {{{0.8, 0.1}, {-0.3, 0.4}}, {{0.2, -0.5}, {0.6, 0.0}},
                             {{0.0, 0.7}, {0.25, -0.1}}, {{-0.4, 0.3}, {0.1, 0.9}}};
        for (int k = 1; k <= n; ++k) {
            b[k] = in[0][k - 1];
            a[k] = in[1][k - 1];
            p[k] = in[2][k - 1];
            q[k] = in[3][k - 1];
            const cx ph = std::exp(cx(0, 1) * beta[k] * r.L);
            f[k] = b[k] * ph;
            g[k] = a[k] * ph;
            d[k] = p[k] * ph;
            e[k] = q[k] * ph;
        }
        svCxMatrix Mco(n, n), Mcontra(n, n);
        Mco[1][1] = {1.0, 0.1};
        Mco[1][2] = Mco[2][1] = {-0.4, 0.2};
        Mco[2][2] = {0.7, 0};
        Mcontra[1][1] = {0.9, -0.2};
        Mcontra[1][2] = Mcontra[2][1] = {0.3, 0.5};
        Mcontra[2][2] = {-0.6, 0.1};
        const double closed = CalcSectionDiff(b, g, f, a, p, e, d, q, r.L, kDmLambda, beta, Mco, Mcontra);
        const double quad = DmQuadrature(b, a, p, q, r.L, beta, Mco, Mcontra);
        EXPECT_NEAR(closed, quad, 1e-9 * kDmOmegaEps0 * r.L) << closed << " " << quad;
    }
}

TEST_F(DiffMatrixSlab, NormalFieldModeTakesTheOppositeSigns)
{
    // E along x has a longitudinal part: the two matrices differ, and a
    // mode's own change of β is the one with opposite signs.  The moved
    // edges carry the normal field across (D continuous).
    DmSetup c;
    c.teRange = "100 100";
    Open(c);
    ASSERT_GE(List().nActiveEVs(), 1);
    ASSERT_NEAR(Beta() / kDmK0, DmSolveNormal(1.0, 1.6) / kDmK0, 1e-10);
    ASSERT_NEAR(Beta() / kDmK0, 1.533398127923, 1e-10);
    struct Row {
        const char* var;
        double v0, dv;
    };
    const Row rows[] = {{"w", 1.0, 1e-4}, {"n1", 1.6, 1e-7}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.var);
        const double h = 1e-4;
        const double want = r.var[0] == 'w' ? (DmSolveNormal(1.0 + h, 1.6) - DmSolveNormal(1.0 - h, 1.6)) / (2 * h)
                                            : (DmSolveNormal(1.0, 1.6 + h) - DmSolveNormal(1.0, 1.6 - h)) / (2 * h);
        const RwgMap D = DiffMap(r.var, r.v0, r.dv);
        wgGenerateDiffMatrices(List(), D);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_NEAR(DmDeltaBeta(List(), 1) / r.dv / want, 1.0, 1e-6);
        const cx co = List().mDiffCo[1][1], contra = List().mDiffContra[1][1];
        EXPECT_GT(std::abs(co - contra), 1e-3 * std::abs(contra));
    }
    // The cladding's index, changed in both cladding slices at once.
    const double h = 1e-4, dn = 1e-7;
    const double want = (DmSolveNormal(1.0, 1.6, kDmClad + h) - DmSolveNormal(1.0, 1.6, kDmClad - h)) / (2 * h);
    RwgMap D;
    D.Build(Guide());
    for (int s : {1, 3}) D.slice(s).layers[1].deps = 2 * kDmClad * dn;
    wgGenerateDiffMatrices(List(), D);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_NEAR(DmDeltaBeta(List(), 1) / dn / want, 1.0, 1e-6);
}

TEST_F(DiffMatrixSlab, GridRectanglesSmallerThanACell)
{
    // The slab's field does not depend on y: a strip of the core slice 1/10
    // of a grid cell high takes exactly its share of the whole slice's
    // integral, from the cells it overlaps.  A map without changes loads
    // no field at all.
    DmSetup c;
    c.solver = "R";
    c.parms = "V2 20 0 1";
    c.teRange = "0 100";
    c.nx = 120;
    c.ny = 20;  // cells 0.05 high
    Open(c);
    wgEVlistImpl& l = List();
    const int n = l.nActiveEVs();
    ASSERT_GE(n, 1);
    RwgMap U;
    U.Build(Guide());
    const long loads = wgDiffMatrixFieldLoads();
    wgGenerateDiffMatrices(l, U);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(wgDiffMatrixFieldLoads(), loads);
    EXPECT_TRUE(DmAllZero(l.mDiffCo, n));
    EXPECT_TRUE(DmAllZero(l.mDiffContra, n));

    RwgMap whole = U;
    whole.slice(2).layers[1].deps = 0.01;
    wgGenerateDiffMatrices(l, whole);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const cx full = l.mDiffCo[1][1];
    ASSERT_GT(std::abs(full), 0.0);
    struct Row {
        double bottom, height;
    };
    const Row rows[] = {{0.5, 0.005}, {0.512, 0.005}, {0.0, 0.003}, {0.997, 0.003}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.bottom << " + " << r.height);
        RwgMap strip = U;
        auto& L = strip.slice(2).layers;
        const RwgLayer core = L[1];
        L.unalloc();
        RwgLayer below = core, mid = core, above = core;
        below.height = r.bottom;
        mid.height = r.height;
        mid.deps = 0.01;
        above.height = 1.0 - r.bottom - r.height;
        if (below.height > 0) L.append(below);
        L.append(mid);
        if (above.height > 0) L.append(above);
        wgGenerateDiffMatrices(l, strip);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_NEAR(std::abs(l.mDiffCo[1][1] / full - r.height), 0.0, 1e-6 * r.height);
    }
}

TEST_F(DiffMatrixSlab, ComplexOneDimensionalSolverGivesTheSameDerivatives)
{
    // The complex build of the effective-index solver on the lossless slab:
    // both polarisations, width and index, against the slab's dispersion.
    struct Row {
        const char* teRange;
        const char* var;
        double v0, dv;
    };
    const Row rows[] = {{"0 0", "w", 1.0, 1e-4}, {"0 0", "n1", 1.6, 1e-7}, {"100 100", "w", 1.0, 1e-4},
                        {"100 100", "n1", 1.6, 1e-7}};
    std::string open;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.teRange << " " << r.var);
        if (open != r.teRange) {
            if (!open.empty()) manager.ProjectCloseAll();
            DmSetup c;
            c.solver = "CEFFIDX";
            c.teRange = r.teRange;
            Open(c);
            open = r.teRange;
            ASSERT_EQ(List().GetSolverParms().solvid & 8, 8) << "not the complex build";
        }
        const bool normal = open == "100 100";
        const double h = 1e-4;
        double want = 0;
        if (normal)
            want = r.var[0] == 'w' ? (DmSolveNormal(1.0 + h, 1.6) - DmSolveNormal(1.0 - h, 1.6)) / (2 * h)
                                   : (DmSolveNormal(1.0, 1.6 + h) - DmSolveNormal(1.0, 1.6 - h)) / (2 * h);
        else
            want = r.var[0] == 'w' ? DmDbetaDw() : DmDbetaDn1();
        ASSERT_GE(List().nActiveEVs(), 1);
        ASSERT_NEAR(Beta() / kDmK0, (normal ? DmSolveNormal(1.0, 1.6) : DmSolve(1.0, 1.6).beta) / kDmK0, 1e-9);
        const RwgMap D = DiffMap(r.var, r.v0, r.dv);
        wgGenerateDiffMatrices(List(), D);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_NEAR(DmDeltaBeta(List(), 1) / r.dv / want, 1.0, 1e-6);
        EXPECT_NEAR(List().mDiffContra[1][1].imag(), 0.0, 1e-9 * std::abs(List().mDiffContra[1][1]));
    }
}
