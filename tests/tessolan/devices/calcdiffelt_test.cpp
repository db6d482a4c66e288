// The analytic derivative of a device's output at the element level: a
// straight section of the slab guide (a core between metal walls, solved by
// the one-dimensional effective-index form), its amplitude record built
// from the device's partial S matrices, and the section's first-order
// contribution for a change of the core's width or index.  The objective is
// F = Re(forward output of mode 1) for mode 1 in; its derivative is
// dF/dv = −L·sin(βL)·∂β/∂v with ∂β/∂v from the slab's own perturbation
// theory, and it must agree with central differences of full runs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tessolan/devices/rwgmap.h"
#include "tessolan/devices/svanalderivs.h"
#include "tessolan/devices/svdiffmatrix.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/proptestelements.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/slab_family.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"
#include "derivslab_project.h"

namespace fs = std::filesystem;

namespace {

using cx = std::complex<double>;

constexpr double kCdLambda = 1.55, kCdK0 = 2 * M_PI / kCdLambda, kCdBox = 12.0, kCdClad = 1.45;

// The fundamental mode with E along y of a core of width w, index n1,
// centred between metal walls kCdBox apart: β and the derivatives of β
// from first-order perturbation of its normalised field u,
// ∂β/∂w = k0²(n1² − n2²)u(w/2)²/(2β), ∂β/∂n1 = k0² n1 ∫core u²/β.
struct CdSlab {
    double beta, dbdw, dbdn1;
};
CdSlab CdSolve(double w, double n1)
{
    const double b = (kCdBox - w) / 2, top = kCdK0 * kCdK0 * (n1 * n1 - kCdClad * kCdClad);
    const auto f = [&](double kappa) {
        const double g = std::sqrt(std::max(top - kappa * kappa, 1e-30));
        return kappa * std::sin(kappa * w / 2) - g / std::tanh(g * b) * std::cos(kappa * w / 2);
    };
    const double k = slabfamily::Bisect(f, 1e-12, std::min(M_PI / w, std::sqrt(top)) - 1e-12);
    const double g = std::sqrt(top - k * k), beta = std::sqrt(kCdK0 * kCdK0 * n1 * n1 - k * k);
    const double c = std::cos(k * w / 2), s = std::sinh(g * b);
    const double core = w / 2 + std::sin(k * w) / (2 * k);
    const double clad = 2 * c * c / (s * s) * (std::sinh(2 * g * b) / (4 * g) - b / 2);
    return {beta, kCdK0 * kCdK0 * (n1 * n1 - kCdClad * kCdClad) * c * c / (core + clad) / (2 * beta),
            kCdK0 * kCdK0 * n1 * core / (core + clad) / beta};
}

const std::string kCdProject = DerivSlabProject("deriv",
                                                "    w = 1\n"
                                                "    n1 = 1.6\n"
                                                "    wb = 2\n",
                                                3);

class SectionDerivative : public ::testing::Test {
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
        ASSERT_TRUE(ribtest::MakeTempDir("calcdiffelt", root));
        const fs::path path = root / "deriv.prj";
        std::ofstream(path) << kCdProject;
        ASSERT_TRUE(manager.ProjectOpen(path.c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
        node = new proptest::TestDeviceNode;
        node->Rename("dev");
        ASSERT_TRUE(manager.getNodes()[1]->AddNode(node));
        dev = new SVcomponent;
        dev->setOwner(node);
        node->element = dev.get();
        node->zidod.svp.lambda = kCdLambda;
        node->zidod.svp.solvid = 6;
        node->zidod.svp.buff = "V3 1 300 300 15 25 0 5 5";
        devCmd.reset(new wgtest::NamedInterp("dev", *dev));
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        devCmd.reset();
        node->element = nullptr;
        dev = nullptr;
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    void DevOk(const std::string& rest)
    {
        zrerr().reset();
        devCmd->Run("dev" + rest);
        ASSERT_FALSE(zrerr()) << rest << ": " << zrerr().chars();
    }
    // Sections of the given lengths on the guide, identity joints between.
    void Chain(std::initializer_list<double> lengths)
    {
        int pos = 1;
        for (double L : lengths) {
            if (pos > 1) dev->insertSubElt(new SVdummyJoint, pos++);
            DevOk(".newwgsect(" + std::to_string(pos) + ",\"guide\",1)");
            char b[64];
            std::snprintf(b, sizeof b, "%.17g", L);
            DevOk(".eltlist[" + std::to_string(pos) + "].length = " + b);
            ++pos;
        }
    }
    void Set(const char* var, double v)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        ribtest::Do(cmd, "app.subnodes[1].subnodes[1].setvariable(\"" + std::string(var) + "\",\"" + buf + "\")");
    }
    void Update()
    {
        dev->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }
    WGuide& Guide() { return *static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2])->getGuide(); }
    SVWGsection* Section(int i) { return static_cast<SVWGsection*>(dev->Elt(i)); }
    Vector<cx> Unit(int n, int k, cx v)
    {
        Vector<cx> x(n);
        for (int i = 1; i <= n; ++i) x[i] = 0;
        if (k >= 1 && k <= n) x[k] = v;
        return x;
    }
    // F = Re(forward output of mode 1) for mode 1 in, after a full run.
    double F()
    {
        Update();
        return dev->smat.lr[1][1].real();
    }
    // The difference map of the section's guide for var moved by dv; the
    // device is left evaluated at v0.
    RwgMap Diff(const char* var, double v0, double dv)
    {
        RwgMap U, T, D;
        Set(var, v0);
        U.Build(Guide());
        Set(var, v0 + dv);
        T.Build(Guide());
        Set(var, v0);
        Update();
        EXPECT_TRUE(D.GenerateDiff(T, U));
        return D;
    }

    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    proptest::TestDeviceNode* node = nullptr;  // owned by the project
    zrRefPtr<SVcomponent> dev;
    std::unique_ptr<wgtest::NamedInterp> devCmd;
};

}  // namespace

TEST_F(SectionDerivative, ForwardCoefficientOfOneStraightSection)
{
    const double L = 10.0;
    const CdSlab s = CdSolve(1.0, 1.6);
    ASSERT_NEAR(s.beta / kCdK0, 1.540405036785, 1e-12);
    EXPECT_NEAR(-L * std::sin(s.beta * L) * s.dbdw, 0.958306778607, 1e-11);
    EXPECT_NEAR(-L * std::sin(s.beta * L) * s.dbdn1, 12.786641043380, 1e-10);
    Chain({L});
    Update();
    const int nL = dev->smat.nLeft(), nR = dev->smat.nRight();
    ASSERT_GE(nL, 2);
    ASSERT_NEAR(std::arg(dev->smat.lr[1][1]), std::arg(std::exp(cx(0, s.beta * L))), 1e-9);
    CalcDiffElt R;
    ASSERT_TRUE(svBuildCalcDiffElt(R, *dev, 1, dev->Elt(1))) << zrerr().chars();
    EXPECT_EQ(R.mFwdL0.get_rows(), nL);
    EXPECT_EQ(R.mFwdM0.get_rows(), 0);
    struct Row {
        const char* var;
        double v0, dv, want, h, fdTol;
    };
    // A central difference in the index with h = 1e-4 is itself some 3e-6
    // off; in the width with h = 1e-5 it is far closer.
    const Row rows[] = {{"w", 1.0, 1e-4, -L * std::sin(s.beta * L) * s.dbdw, 1e-5, 1e-6},
                        {"n1", 1.6, 1e-7, -L * std::sin(s.beta * L) * s.dbdn1, 1e-4, 1e-5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.var);
        const RwgMap D = Diff(r.var, r.v0, r.dv);
        wgEVlistImpl* list = Section(1)->getLhsEVlist();
        list->mDiffCo.alloc(0, 0);
        list->mDiffContra.alloc(0, 0);
        const double dF = svWGsectionDiff(R, *Section(1), D, Unit(nL, 1, 1.0), Unit(nR, 0, 0), Unit(nL, 0, 0),
                                          Unit(nR, 1, cx(0, 0.5)), kCdLambda) /
                          r.dv;
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(dF / r.want, 1.0, 1e-6);
        Set(r.var, r.v0 + r.h);
        const double Fp = F();
        Set(r.var, r.v0 - r.h);
        const double Fm = F();
        Set(r.var, r.v0);
        EXPECT_NEAR((Fp - Fm) / (2 * r.h) / dF, 1.0, r.fdTol);
    }
}

TEST_F(SectionDerivative, SectionsOfOneGuideShareTheirMatrices)
{
    // 4 + 6 µm through an identity joint: the same objective as 10 µm in
    // one piece, the contributions of the two sections adding up to it, the
    // guide's matrices computed for the first and reused by the second.
    const CdSlab s = CdSolve(1.0, 1.6);
    Chain({4.0, 6.0});
    Update();
    ASSERT_EQ(dev->CountElts(), 3);
    const int nL = dev->smat.nLeft(), nR = dev->smat.nRight();
    const RwgMap D = Diff("w", 1.0, 1e-4);
    ASSERT_EQ(Section(1)->getLhsEVlist(), Section(3)->getLhsEVlist()) << "the sections no longer share their modes";
    wgEVlistImpl* list = Section(1)->getLhsEVlist();
    list->mDiffCo.alloc(0, 0);
    list->mDiffContra.alloc(0, 0);
    double total = 0;
    long loads[2] = {0, 0};
    for (int k : {1, 3}) {
        CalcDiffElt R;
        ASSERT_TRUE(svBuildCalcDiffElt(R, *dev, k, dev->Elt(k))) << zrerr().chars();
        const long before = wgDiffMatrixFieldLoads();
        total += svWGsectionDiff(R, *Section(k), D, Unit(nL, 1, 1.0), Unit(nR, 0, 0), Unit(nL, 0, 0),
                                 Unit(nR, 1, cx(0, 0.5)), kCdLambda);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        loads[k / 2] = wgDiffMatrixFieldLoads() - before;
    }
    EXPECT_GT(loads[0], 0);
    EXPECT_EQ(loads[1], 0);
    EXPECT_NEAR(total / 1e-4 / (-10.0 * std::sin(s.beta * 10.0) * s.dbdw), 1.0, 1e-6);
}

TEST_F(SectionDerivative, InputsThatNoLongerFitTheRecordAreRefused)
{
    Chain({10.0});
    Update();
    const int nL = dev->smat.nLeft(), nR = dev->smat.nRight();
    CalcDiffElt R;
    ASSERT_TRUE(svBuildCalcDiffElt(R, *dev, 1, dev->Elt(1))) << zrerr().chars();
    const RwgMap D = Diff("w", 1.0, 1e-4);
    struct Row {
        const char* name;
        int inL, inR, adjL, adjR;
    };
    const Row rows[] = {{"left input one mode short", nL - 1, nR, nL, nR},
                        {"right input one mode more", nL, nR + 1, nL, nR},
                        {"adjoint left input empty", nL, nR, 0, nR},
                        {"adjoint right input one mode more", nL, nR, nL, nR + 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        const double v = svWGsectionDiff(R, *Section(1), D, Unit(r.inL, 1, 1.0), Unit(r.inR, 0, 0), Unit(r.adjL, 0, 0),
                                         Unit(r.adjR, 1, cx(0, 0.5)), kCdLambda);
        EXPECT_EQ(v, 0.0);
        EXPECT_STREQ(zrerr().chars(), "device changed since analderivs_setinput\n");
    }
    zrerr().reset();
    // Anything but a waveguide section has no record here.
    CalcDiffElt J;
    dev->insertSubElt(new SVdummyJoint, 2);
    EXPECT_FALSE(svBuildCalcDiffElt(J, *dev, 2, dev->Elt(2)));
    EXPECT_EQ(int(zrerr()), 507);
    zrerr().reset();
}

TEST_F(SectionDerivative, RecordsAreBuiltOnceAndKeptInDeviceOrder)
{
    Chain({4.0, 6.0});
    Update();
    CalcDiffEltCache cache;
    const long before = cache.Builds();
    const CalcDiffElt* r3 = cache.Get(*dev, 3, dev->Elt(3));
    ASSERT_NE(r3, nullptr) << zrerr().chars();
    const CalcDiffElt* r1 = cache.Get(*dev, 1, dev->Elt(1));
    ASSERT_NE(r1, nullptr) << zrerr().chars();
    EXPECT_EQ(cache.Get(*dev, 3, dev->Elt(3)), r3);
    EXPECT_EQ(cache.Get(*dev, 1, dev->Elt(1)), r1);
    EXPECT_EQ(cache.Builds() - before, 2);
    ASSERT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.at(1).index, 1);
    EXPECT_EQ(cache.at(2).index, 3);
    EXPECT_EQ(cache.at(2).element, dev->Elt(3));
    // The record of the second section sees the first section's 4 µm of
    // phase between the device's left end and its own.
    const cx ph = dev->Elt(1)->smat.lr[1][1];
    EXPECT_LT(std::abs(r3->mFwdL0[1][1] - ph), 1e-12);
    EXPECT_LT(std::abs(r1->mFwdL0[1][1] - 1.0), 1e-12);
    // The joint has no record: nothing is inserted.
    EXPECT_EQ(cache.Get(*dev, 2, dev->Elt(2)), nullptr);
    EXPECT_EQ(int(zrerr()), 507);
    zrerr().reset();
    EXPECT_EQ(cache.size(), 2);
    cache.Clear();
    EXPECT_EQ(cache.size(), 0);
}

TEST_F(SectionDerivative, WideSectionBetweenTwoJoints)
{
    // A (w 1) | joint | B (wb 2, 5 µm) | joint | A, the joints matching the
    // modes; F = |forward output of mode 1|², so the adjoint enters at the
    // right with i·conj(a1).  Only B's cross-section changes.  The result
    // must agree with central differences of full runs (what the truncated
    // mode sets leave out) and with the converged derivative of the mode
    // matching model, −0.279059, from an independent staircase solution.
    const double converged = -0.279059;
    const int counts[2] = {24, 48};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(counts[k]);
        if (k) {
            dev->deleteSubElt(5);
            dev->deleteSubElt(4);
            dev->deleteSubElt(3);
            dev->deleteSubElt(2);
            dev->deleteSubElt(1);
        }
        ASSERT_EQ(dev->nElts(), 0);
        for (int g : {2, 3})
            ribtest::Do(cmd, "app.subnodes[1].subnodes[" + std::to_string(g) +
                                 "].evlist.mlp.maxnmodes = " + std::to_string(counts[k]));
        const char* guides[3] = {"guide", "guideB", "guide"};
        const double lengths[3] = {2.0, 5.0, 2.0};
        for (int i = 0, pos = 1; i < 3; ++i) {
            if (i) {
                DevOk(".newsjoint(" + std::to_string(pos) + ")");
                DevOk(".eltlist[" + std::to_string(pos) + "].method = 0");
                ++pos;
            }
            DevOk(".newwgsect(" + std::to_string(pos) + ",\"" + guides[i] + "\",1)");
            char b[64];
            std::snprintf(b, sizeof b, "%.17g", lengths[i]);
            DevOk(".eltlist[" + std::to_string(pos) + "].length = " + b);
            ++pos;
        }
        Update();
        ASSERT_EQ(dev->CountElts(), 5);
        ASSERT_EQ(Section(3)->getLhsEVlist()->nActiveEVs(), counts[k]);
        const int nL = dev->smat.nLeft(), nR = dev->smat.nRight();
        const cx a1 = dev->smat.lr[1][1];
        CalcDiffElt R;
        ASSERT_TRUE(svBuildCalcDiffElt(R, *dev, 3, dev->Elt(3))) << zrerr().chars();
        // The map of B's guide for wb moved by 1e-4.
        WGuide& gB = *static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[3])->getGuide();
        RwgMap U, T, D;
        U.Build(gB);
        Set("wb", 2.0 + 1e-4);
        T.Build(gB);
        Set("wb", 2.0);
        Update();
        ASSERT_TRUE(D.GenerateDiff(T, U));
        wgEVlistImpl* list = Section(3)->getLhsEVlist();
        list->mDiffCo.alloc(0, 0);
        list->mDiffContra.alloc(0, 0);
        const double dF = svWGsectionDiff(R, *Section(3), D, Unit(nL, 1, 1.0), Unit(nR, 0, 0), Unit(nL, 0, 0),
                                          Unit(nR, 1, cx(0, 1) * std::conj(a1)), kCdLambda) /
                          1e-4;
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const double h = 1e-4;
        Set("wb", 2.0 + h);
        Update();
        const double Fp = std::norm(dev->smat.lr[1][1]);
        Set("wb", 2.0 - h);
        Update();
        const double Fm = std::norm(dev->smat.lr[1][1]);
        Set("wb", 2.0);
        Update();
        const double fd = (Fp - Fm) / (2 * h);
        EXPECT_NEAR(dF / fd, 1.0, 5e-3) << dF << " " << fd;
        EXPECT_NEAR(dF / converged, 1.0, 2e-3) << dF;
    }
}
