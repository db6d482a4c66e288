// The invariants every propagation element keeps, checked through the
// commands a user types on the example device project (guides U and U25 of
// examples/devices/u_device.prj, slab modes of a silicon strip between
// metal walls): a passive element returns no more power than goes in (the
// largest singular value of its S matrix is at most one), a reciprocal one
// has rl = lr^T with symmetric ll and rr, and its S matrix does not depend
// on the number of worker threads nor on a reset before the update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../deviceproject_support.h"
#include "../../ribproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgtrmatrix.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svtaperbase.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/linalg/zrml.h"

namespace {

namespace fs = std::filesystem;
using InvCx = std::complex<double>;

const std::string kInvPrj = "app.subnodes[1]";

// The whole scattering matrix [[ll, rl], [lr, rr]] (outputs by inputs).
Matrix<InvCx> InvFull(const wgTRmatrix& S)
{
    const int nl = S.ll.get_rows(), nr = S.rr.get_rows();
    Matrix<InvCx> m(nl + nr, nl + nr);
    for (int i = 1; i <= nl + nr; ++i)
        for (int j = 1; j <= nl + nr; ++j) {
            if (i <= nl && j <= nl) m(i, j) = S.ll(i, j);
            if (i <= nl && j > nl) m(i, j) = S.rl(i, j - nl);
            if (i > nl && j <= nl) m(i, j) = S.lr(i - nl, j);
            if (i > nl && j > nl) m(i, j) = S.rr(i - nl, j - nl);
        }
    return m;
}

// The largest singular value of S: the largest power gain of any input.
double InvGain(const wgTRmatrix& S)
{
    const Matrix<InvCx> m = InvFull(S);
    const int n = m.get_rows();
    if (n == 0) return 0;
    std::vector<InvCx> a(size_t(n) * size_t(n)), v(size_t(n) * size_t(n));
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a[size_t(j - 1) * size_t(n) + size_t(i - 1)] = m(i, j);
    std::vector<double> s(static_cast<size_t>(n));
    size_t bytes = zrml_svdWorkBytes(n, 1);
    std::vector<char> work(bytes);
    EXPECT_EQ(zrml_svdz(a.data(), n, 0, v.data(), n, s.data(), work.data(), &bytes, n), 0);
    return s[0];
}

// How far S is from reciprocal: |rl - lr^T|, |ll - ll^T|, |rr - rr^T|.
double InvNonReciprocity(const wgTRmatrix& S)
{
    double d = 0;
    for (int i = 1; i <= S.lr.get_rows(); ++i)
        for (int j = 1; j <= S.lr.get_cols(); ++j) d = std::max(d, std::abs(S.lr(i, j) - S.rl(j, i)));
    for (const Matrix<InvCx>* b : {&S.ll, &S.rr})
        for (int i = 1; i <= b->get_rows(); ++i)
            for (int j = 1; j <= b->get_cols(); ++j) d = std::max(d, std::abs((*b)(i, j) - (*b)(j, i)));
    return d;
}

bool InvSame(const wgTRmatrix& a, const wgTRmatrix& b)
{
    const Matrix<InvCx> x = InvFull(a), y = InvFull(b);
    if (x.get_rows() != y.get_rows()) return false;
    for (int i = 1; i <= x.get_rows(); ++i)
        for (int j = 1; j <= x.get_cols(); ++j)
            if (x(i, j) != y(i, j)) return false;
    return true;
}

double InvMaxDiff(const wgTRmatrix& a, const wgTRmatrix& b)
{
    const Matrix<InvCx> x = InvFull(a), y = InvFull(b);
    if (x.get_rows() != y.get_rows()) return 1e99;
    double d = 0;
    for (int i = 1; i <= x.get_rows(); ++i)
        for (int j = 1; j <= x.get_cols(); ++j) d = std::max(d, std::abs(x(i, j) - y(i, j)));
    return d;
}

class ElementInvariants : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterScanNodeType(manager.getMetaDataTable());
        // A copy of the example project: the state files the updates write
        // stay out of the source tree.
        ASSERT_TRUE(ribtest::MakeTempDir("svinvariants", folder));
        const fs::path prj = folder / "u_device.prj";
        fs::copy_file(ribtest::Examples() / "devices" / "u_device.prj", prj);
        Do("app.openproject(\"" + prj.string() + "\")");
        ASSERT_EQ(manager.getNodes().size(), 1);
        // A fresh device of the project's settings (complete mode
        // matching unless a case says otherwise).
        dev = kInvPrj + ".subnodes[3]";
        Do(dev + ".cdev.deletesubelt(1,2,3,4,5)");
        Do(dev + ".joint_method = 0");
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(folder);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line); }
    std::string Elt(int i) { return dev + ".cdev.eltlist[" + std::to_string(i) + "]"; }
    SVcomponent* Device()
    {
        auto* n = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[3]);
        return n ? n->Component() : nullptr;
    }
    void Update()
    {
        zrerr().reset();
        cmd.Run(dev + ".update()");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }
    // The device's S matrix after an update at the given number of worker
    // threads (0: the machine's own).
    wgTRmatrix UpdatedAt(int threads, bool resetFirst)
    {
        zrTask::StopWorkerThreads();
        if (threads > 1) zrTask::StartWorkerThreads(threads);
        if (resetFirst) Do(dev + ".reset1()");
        Update();
        return Device()->smat;
    }

    std::string PathOf(const std::string& name)
    {
        auto& nodes = manager.getNodes()[1]->getNodes();
        for (int i = 1; i <= nodes.size(); ++i)
            if (std::string(nodes[i]->getName().Chars()) == name) return kInvPrj + ".subnodes[" + std::to_string(i) + "]";
        ADD_FAILURE() << "no node " << name;
        return kInvPrj;
    }
    zrProjectNode* Node(const char* name) { return manager.getNodes()[1]->FindNode(ZRString(name), nullptr, nullptr); }
    // The device's own solver settings (its tapers' and lenses' cross-
    // sections) made those of guide U: slab modes.
    bool DeviceSolvesAsTheGuides()
    {
        auto* guide = dynamic_cast<WGuideNode*>(Node("U"));
        auto* own = guide ? dynamic_cast<wgEVlistImpl*>(guide->getGuide()->getEVlist()) : nullptr;
        auto* node = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[3]);
        if (!own || !node) return false;
        node->zidodSettings.svp = own->GetSettings().svp;
        return true;
    }
    // A device node of guide sections joined by simple joints at the given
    // joint method; its command path.
    std::string AddDevice(const std::string& name, int method,
                          const std::vector<std::pair<const char*, double>>& sections)
    {
        Do(kInvPrj + ".addsubnode(\"SVdeviceNode\",\"" + name + "\")");
        const std::string d = kInvPrj + ".subnodes[" + std::to_string(manager.getNodes()[1]->getNodes().size()) + "]";
        Do(d + ".lambda = 1.55");
        Do(d + ".joint_method = " + std::to_string(method));
        // The example's devices share one mode list among sections of one
        // guide.
        Do(d + ".prop_enablemodesharing = 1");
        int pos = 1;
        for (size_t i = 0; i < sections.size(); ++i) {
            // The joints follow the device's method.
            if (i) Do(d + ".cdev.newsjoint(" + std::to_string(pos++) + ")");
            Do(d + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + sections[i].first + "\",1)");
            Do(d + ".cdev.eltlist[" + std::to_string(pos) + "].length = " + ribtest::Fmt(sections[i].second));
            ++pos;
        }
        return d;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string dev;
    fs::path folder;
};

// Two ports side by side over the 0.22 um strip of U: the strip's modes
// split between them.  The record is that of a mode-matching joint
// between the face and the union of the ports' guides: passive and
// reciprocal like any other joint of the method.
TEST_F(ElementInvariants, TwoPortIoSectionIsPassiveAndReciprocal)
{
    const struct {
        int method;
        double gain, reciprocity;
    } rows[] = {{0, 1e-9, 1e-9}, {1, 1e-6, 1e-9}, {2, 1e-6, 1e-9}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.method);
        Do(dev + ".cdev.newwgsect(1,\"U\",1)");
        Do(dev + ".cdev.newiosection(2)");
        Do(Elt(2) + ".addport(-0.15)");
        Do(Elt(2) + ".addport(0.15)");
        Do(dev + ".joint_method = " + std::to_string(r.method));
        Update();
        const wgTRmatrix& S = Device()->Elt(2)->smat;
        ASSERT_EQ(S.lr.get_cols(), 3);
        EXPECT_LE(InvGain(S), 1 + r.gain);
        EXPECT_LE(InvNonReciprocity(S), r.reciprocity);
        Do(dev + ".cdev.deletesubelt(1,2)");
    }
}

// A device that ends in two ports reports, after calcoutputfield(3,1), the
// amplitudes leaving through the ports: the device's transmission into each
// port mode for the fundamental sent in on the left.  What the ports take
// and what comes back is what was sent in (lossless guides).
TEST_F(ElementInvariants, OutputFieldOfAPortEndHoldsThePortAmplitudes)
{
    Do(dev + ".cdev.newwgsect(1,\"U\",1)");
    Do(Elt(1) + ".length = 2");
    Do(dev + ".cdev.newiosection(2)");
    Do(Elt(2) + ".addport(-0.15)");
    Do(Elt(2) + ".addport(0.15)");
    Update();
    Do(dev + ".calcoutputfield(3,1)");
    auto* node = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[3]);
    const wgTRmatrix& S = Device()->smat;
    const int ports = S.lr.get_rows();
    ASSERT_EQ(ports, 2);
    ASSERT_EQ(node->fwdCoeffs.size(), ports);
    double out = 0;
    for (int p = 1; p <= ports; ++p) {
        EXPECT_LE(std::abs(node->fwdCoeffs[p] - S.lr(p, 1)), 1e-9) << p;
        out += std::norm(node->fwdCoeffs[p]);
    }
    double back = 0;
    for (int m = 1; m <= S.ll.get_rows(); ++m) back += std::norm(S.ll(m, 1));
    EXPECT_GT(out, 0.5);
    EXPECT_LE(out + back, 1 + 1e-9);
    EXPECT_NEAR(ribtest::ParseValue(Do(dev + ".fwdcoeffs[2]")).real(), node->fwdCoeffs[2].real(), 1e-12);
}

// A taper between U and U25: the refinement's pieces are evaluated in
// parallel, yet the S matrix is the same to the last bit at every number of
// worker threads, and after a reset.
TEST_F(ElementInvariants, TaperIsTheSameAtEveryThreadCountAndAfterAReset)
{
    // The taper's cross-sections solved as the guides are: slab modes.
    ASSERT_TRUE(DeviceSolvesAsTheGuides());
    Do(dev + ".cdev.newwgsect(1,\"U\",1)");
    Do(dev + ".cdev.newsjoint(2)");
    Do(dev + ".cdev.newtaper(3,\"U\",\"U25\")");
    Do(Elt(3) + ".length = 5");
    Do(dev + ".cdev.newsjoint(4)");
    Do(dev + ".cdev.newwgsect(5,\"U25\",1)");
    // The reference is the very first run of the fresh project.
    const wgTRmatrix one = UpdatedAt(1, true);
    ASSERT_GT(one.lr.get_rows(), 0);
    EXPECT_LE(InvGain(one), 1 + 1e-6);
    EXPECT_LE(InvNonReciprocity(one), 1e-9);
    const struct {
        int threads;
        bool reset;
    } rows[] = {{2, true}, {8, true}, {8, true}, {1, true}, {4, true}, {8, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.threads) + (r.reset ? " after reset1()" : ""));
        const wgTRmatrix S = UpdatedAt(r.threads, r.reset);
        EXPECT_TRUE(InvSame(S, one)) << "differs by " << InvMaxDiff(S, one);
    }
}

// A turning bend updated again over the same slices (after a reset, which
// leaves its slice's record as it was, or at resolution factor 1, which
// slices as 0 does) keeps its S matrix to the last bit: the slice is made
// the nearest reciprocal, passive matrix once, in its own evaluation, not
// once more on every update of the bend.  (At 1 and 30 degrees a second
// correction moves the last bits.)
TEST_F(ElementInvariants, BendUpdatedAgainOverTheSameSlicesKeepsItsSMatrix)
{
    for (const char* angle : {"1", "30"}) {
        SCOPED_TRACE(std::string(angle) + " degrees");
        while (Device()->nElts() > 0) Device()->deleteSubElt(1);
        Do(dev + ".cdev.newwgsect(1,\"U\",1)");
        Do(dev + ".cdev.newsjoint(2)");
        Do(dev + ".cdev.newbend(3,\"U\",1)");
        Do(Elt(3) + ".length = 2");
        Do(Elt(3) + ".h_angle = " + angle);
        const wgTRmatrix one = UpdatedAt(1, true);
        ASSERT_GT(one.lr.get_rows(), 0);
        EXPECT_LE(InvGain(one), 1 + 1e-6);
        EXPECT_LE(InvNonReciprocity(one), 1e-9);
        const wgTRmatrix reset = UpdatedAt(1, true);
        EXPECT_TRUE(InvSame(reset, one)) << "after reset1() differs by " << InvMaxDiff(reset, one);
        Do(Elt(3) + ".resfactor = 1");
        const wgTRmatrix same = UpdatedAt(1, false);
        EXPECT_TRUE(InvSame(same, one)) << "at resfactor 1 differs by " << InvMaxDiff(same, one);
    }
}

// Sections solved by the device's finite-difference settings: the mode
// solver starts its iteration from the same vector every time, so a joint
// between them is the same to the last bit on every run and thread count.
TEST_F(ElementInvariants, FiniteDifferenceModesAreTheSameOnEveryRun)
{
    Do(dev + ".cdev.newwgsect(1,\"U\",0)");
    Do(dev + ".cdev.newsjoint(2)");
    Do(dev + ".cdev.newwgsect(3,\"U25\",0)");
    const wgTRmatrix one = UpdatedAt(1, true);
    ASSERT_GT(one.lr.get_rows(), 0);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const wgTRmatrix S = UpdatedAt(threads, true);
        EXPECT_TRUE(InvSame(S, one)) << "differs by " << InvMaxDiff(S, one);
    }
}

// Every element kind between sections of U and U25, built by command: a
// lossless element is passive and reciprocal, and its S matrix is the same
// to the last bit at 1, 2 and 8 worker threads and after a reset.  The
// Fresnel joints weight the overlaps by local interface coefficients, an
// approximation that conserves power only to the order of the index steps
// they see.  (The engine's own overlaps, method 3, are not offered for
// these slab modes: the joint refuses them.)
TEST_F(ElementInvariants, EveryKindIsPassiveReciprocalAndDeterministic)
{
    const std::string c = ".cdev";
    const struct {
        const char* kind;
        std::vector<std::string> build;
        double gain, reciprocity;
        // A lens takes the device's solver settings: here the guides' own
        // (the device's finite-difference defaults do not suit slab guides).
        bool guidesSolver = false;
    } rows[] = {
        {"section", {".newwgsect(1,\"U\",1)", ".eltlist[1].length = 2"}, 1e-9, 1e-9},
        {"complete joint",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".eltlist[2].method = 0", ".newwgsect(3,\"U25\",1)"},
         1e-6, 1e-9},
        {"normal Fresnel joint",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".eltlist[2].method = 1", ".newwgsect(3,\"U25\",1)"},
         1e-3, 1e-9},
        {"oblique Fresnel joint",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".eltlist[2].method = 2", ".newwgsect(3,\"U25\",1)"},
         1e-3, 1e-9},
        // The first mode of each slab (the same at every x of its window)
        // in a box of the window's width and 32 times its height: a box
        // that holds the field diffracted across the gap.
        {"free-space joint",
         {".newwgsect(1,\"U\",1)", ".newfsjoint(2)", ".eltlist[2].length = 0.5", ".eltlist[2].xscale = 1",
          ".eltlist[2].yscale = 32", ".eltlist[2].nxsize = 16", ".eltlist[2].nysize = 8192",
          ".newwgsect(3,\"U25\",1)", ".eltlist[1].mlp.maxnmodes = 1", ".eltlist[3].mlp.maxnmodes = 1"},
         1e-6, 1e-9},
        {"free-space joint with a filter layer",
         {".newwgsect(1,\"U\",1)", ".newfsjoint(2)", ".eltlist[2].length = 0.5", ".eltlist[2].xscale = 1",
          ".eltlist[2].yscale = 32", ".eltlist[2].nxsize = 16", ".eltlist[2].nysize = 8192",
          ".eltlist[2].insertlayer(0,1)", ".eltlist[2].tfflayersL[1].size = 0.1",
          ".eltlist[2].tfflayersL[1].nr11 = 1.444", ".eltlist[2].tfflayersL[1].nr22 = 1.444",
          ".eltlist[2].tfflayersL[1].nr33 = 1.444", ".newwgsect(3,\"U25\",1)", ".eltlist[1].mlp.maxnmodes = 1",
          ".eltlist[3].mlp.maxnmodes = 1"},
         1e-6, 1e-9},
        {"periodic section",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".newpsect(3)", ".eltlist[3].newwgsect(\"U25\",1)",
          ".eltlist[3].newsjoint()", ".eltlist[3].subsect.length = 0.5", ".eltlist[3].nperiod = 3"},
         1e-6, 1e-9},
        {"reference section",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".newwgsect(3,\"U25\",1)", ".copysubelt(1)",
          ".newsjoint(4)", ".insertsubeltasref(5)"},
         1e-6, 1e-9},
        {"I/O section", {".newwgsect(1,\"U\",1)", ".newiosection(2)", ".eltlist[2].addport(-0.15)",
                         ".eltlist[2].addport(0.15)"},
         1e-9, 1e-9},
        {"bend", {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".newbend(3,\"U\",1)", ".eltlist[3].length = 2"},
         1e-6, 1e-9},
        {"lens",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".newwglens(3,\"U\")", ".eltlist[3].R = 3", ".eltlist[3].D = 2",
          ".newsjoint(4)", ".newwgsect(5,\"U\",1)"},
         1e-6, 1e-9, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        while (Device()->nElts() > 0) Device()->deleteSubElt(1);
        if (r.guidesSolver) {
            ASSERT_TRUE(DeviceSolvesAsTheGuides());
        }
        for (const std::string& line : r.build) Do(dev + c + line);
        const wgTRmatrix one = UpdatedAt(1, true);
        ASSERT_GT(one.lr.get_rows(), 0);
        EXPECT_LE(InvGain(one), 1 + r.gain);
        EXPECT_LE(InvNonReciprocity(one), r.reciprocity);
        for (int threads : {2, 8}) {
            SCOPED_TRACE(threads);
            const wgTRmatrix S = UpdatedAt(threads, true);
            EXPECT_TRUE(InvSame(S, one)) << "differs by " << InvMaxDiff(S, one);
        }
    }
}

// Free-space joints between two sections of U.  Facets in contact are a
// butt joint whatever the transform grid; across a gap a grid too coarse
// for the modes is refused, so is the default box, which cuts the field
// diffracted across the gap; in a box that holds it the joint keeps the
// power it is given and its transmission settles with the grid.
TEST_F(ElementInvariants, FreeSpaceJointConvergesAndAZeroGapIsAButtJoint)
{
    Do(dev + ".cdev.newwgsect(1,\"U\",1)");
    Do(dev + ".cdev.newfsjoint(2)");
    Do(dev + ".cdev.newwgsect(3,\"U\",1)");
    const struct {
        int nx, ny;
    } grids[] = {{32, 32}, {64, 64}, {32, 256}};
    for (const auto& g : grids) {
        SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
        Do(Elt(2) + ".nxsize = " + std::to_string(g.nx));
        Do(Elt(2) + ".nysize = " + std::to_string(g.ny));
        Do(Elt(2) + ".length = 0");
        Update();
        const wgTRmatrix& S = Device()->Elt(2)->smat;
        ASSERT_GT(S.lr.get_rows(), 0);
        for (int i = 1; i <= S.lr.get_rows(); ++i) EXPECT_NEAR(std::norm(S.lr(i, i)), 1, 1e-5) << i;
        EXPECT_LE(InvGain(S), 1 + 1e-6);
    }
    // A gap of 0.5 um.  The default grid samples the 0.22 um strip of a
    // 4.22 um window too coarsely to carry its modes: refused, naming it.
    Do(Elt(2) + ".nxsize = 32");
    Do(Elt(2) + ".nysize = 32");
    Do(Elt(2) + ".length = 0.5");
    const std::string refusal = Refusal(dev + ".update()");
    EXPECT_NE(refusal.find("32 x 32 transform grid"), std::string::npos) << refusal;
    // Grids fine enough, the default box (twice the window each way): the
    // modes reach its edges and the light spreads across it.
    Do(Elt(2) + ".nxsize = 64");
    Do(Elt(2) + ".nysize = 256");
    const std::string box = Refusal(dev + ".update()");
    EXPECT_NE(box.find("box cuts the field diffracted across the gap"), std::string::npos) << box;
    EXPECT_NE(box.find("xscale to about"), std::string::npos) << box;
    // The first mode of each side (the same at every x of the window) in a
    // box of the window's width and 32 times its height.
    Do(Elt(1) + ".mlp.maxnmodes = 1");
    Do(Elt(3) + ".mlp.maxnmodes = 1");
    Do(Elt(2) + ".xscale = 1");
    Do(Elt(2) + ".yscale = 32");
    Do(Elt(2) + ".nxsize = 16");
    double t[2] = {0, 0};
    int k = 0;
    for (int n : {4096, 8192}) {
        SCOPED_TRACE(n);
        Do(Elt(2) + ".nysize = " + std::to_string(n));
        Update();
        const wgTRmatrix& S = Device()->Elt(2)->smat;
        EXPECT_LE(InvGain(S), 1 + 1e-6);
        t[k++] = std::norm(S.lr(1, 1));
    }
    EXPECT_GT(t[0], 0.01);
    EXPECT_LT(t[0], 1);
    EXPECT_NEAR(t[0], t[1], 1e-3);
}

// The help texts of the guide copy and of the periodic sections' paste:
// neither reads a position (the simple one's one part is a section), so
// neither help text offers one.
TEST_F(ElementInvariants, HelpTextsSayWhatTheCommandsTake)
{
    Do(dev + ".cdev.newwgsect(1,\"U\",1)");
    Do(dev + ".cdev.newspsect(2)");
    Do(dev + ".cdev.newpsect(3)");
    const struct {
        std::string path, help;
    } rows[] = {{Elt(1) + ".getwg", "(zpos): return a copy of wg at zpos"},
                {Elt(2) + ".pastesubelt", "(): insert subsection from clipboard"},
                {Elt(3) + ".pastesubelt", "(): insert subelement from clipboard"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        const std::string text = Do("help " + r.path);
        EXPECT_NE(text.find(r.help), std::string::npos) << text;
    }
}

// Scanning from U(3) | J | U25(2) | J | U(3) to the same device with the
// U25 section 3 long: every step of the table is the device with the
// middle section at that length, updated on its own; so is a device the
// scanner generates, inside and outside the scanned range.
TEST_F(ElementInvariants, DeviceScanStepsAreTheDevicesAtThoseLengths)
{
    // Without and with a cache folder, as the program runs: there the mode
    // lists of the scanner's devices come back from their state files,
    // without profiles.
    struct RestoreCache {
        ZRString dir;
        ~RestoreCache() { SFHandler::InitialiseCacheDir(dir.Chars()); }
    } restore{SFHandler::getCacheDir()};
    const struct {
        int method;
        bool cached;
    } runs[] = {{0, false}, {1, false}, {2, false}, {0, true}, {1, true}, {2, true}};
    for (const auto& run : runs) {
        const int method = run.method;
        SCOPED_TRACE(std::to_string(method) + (run.cached ? ", cache folder" : ""));
        if (run.cached) SFHandler::InitialiseCacheDir((folder / "cache").c_str());
        const std::string tag = std::to_string(method) + (run.cached ? "c" : "");
        const std::string a = "A" + tag, b = "B" + tag;
        AddDevice(a, method, {{"U", 3}, {"U25", 2}, {"U", 3}});
        AddDevice(b, method, {{"U", 3}, {"U25", 3}, {"U", 3}});
        const std::string sc = "scan" + tag;
        Do(kInvPrj + ".addsubnode(\"SVScanNode\",\"" + sc + "\")");
        const std::string s = kInvPrj + ".subnodes[" + std::to_string(manager.getNodes()[1]->getNodes().size()) + "]";
        auto* scanner = dynamic_cast<SVScanNode*>(Node(sc.c_str()));
        ASSERT_NE(scanner, nullptr);
        Do(s + ".cdname1 = \"" + a + "\"");
        Do(s + ".cdname2 = \"" + b + "\"");
        Do(s + ".scannermode = 0");
        Do(s + ".nsteps = 3");
        Do(s + ".xstart = 2");
        Do(s + ".xend = 3");
        for (const char* call : {".scan()", ".scan(1)", ".scan(1,1,1)"}) {
            SCOPED_TRACE(call);
            zrerr().reset();
            cmd.Run(s + call);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            ASSERT_EQ(scanner->xdata.size(), 3);
        }
        for (int i = 1; i <= 3; ++i) {
            const double x = scanner->xdata[i];
            SCOPED_TRACE(x);
            const std::string m = "M" + tag + "_" + std::to_string(i);
            const std::string md = AddDevice(m, method, {{"U", 3}, {"U25", x}, {"U", 3}});
            zrerr().reset();
            cmd.Run(md + ".update()");
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            const wgTRmatrix& want = dynamic_cast<SVDeviceNode*>(Node(m.c_str()))->Component()->smat;
            EXPECT_LE(InvMaxDiff(scanner->ydata[i].smat, want), 1e-9);
        }
        for (double x : {2.5, 2.0, 3.5}) {
            SCOPED_TRACE(x);
            const std::string g = "G" + tag;
            zrerr().reset();
            cmd.Run(s + ".generatecdx(" + ribtest::Fmt(x) + ",\"" + g + "\")");
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            cmd.Run(PathOf(g) + ".update()");
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            const std::string m = "R" + tag + "_" + std::to_string(int(x * 10));
            const std::string md = AddDevice(m, method, {{"U", 3}, {"U25", x}, {"U", 3}});
            Do(md + ".update()");
            const wgTRmatrix& want = dynamic_cast<SVDeviceNode*>(Node(m.c_str()))->Component()->smat;
            const wgTRmatrix& got = dynamic_cast<SVDeviceNode*>(Node(g.c_str()))->Component()->smat;
            EXPECT_LE(InvMaxDiff(got, want), 1e-9);
        }
    }
}


// The block of S between the modes that carry power on their own
// (Re beta^2 > 0) on each side: the modes whose amplitudes the power
// balance counts.  Evanescent modes carry power only in pairs, so the
// singular values of the whole S, evanescent rows included, are no measure
// of a gain.
wgTRmatrix InvPropagatingBlock(const wgTRmatrix& S, wgEVlistImpl* left, wgEVlistImpl* right)
{
    auto carried = [](wgEVlistImpl* l) {
        std::vector<int> at;
        for (int a = 1; a <= l->nActiveEVs(); ++a) {
            const InvCx b = l->getActiveEV(a)->beta();
            if ((b * b).real() > 0) at.push_back(a);
        }
        return at;
    };
    const std::vector<int> L = carried(left), R = carried(right);
    const int nl = int(L.size()), nr = int(R.size());
    wgTRmatrix P;
    P.lr.alloc(nr, nl);
    P.ll.alloc(nl, nl);
    P.rl.alloc(nl, nr);
    P.rr.alloc(nr, nr);
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nl; ++j) {
            P.lr(i, j) = S.lr(R[size_t(i - 1)], L[size_t(j - 1)]);
            P.rl(j, i) = S.rl(L[size_t(j - 1)], R[size_t(i - 1)]);
        }
    for (int i = 1; i <= nl; ++i)
        for (int j = 1; j <= nl; ++j) P.ll(i, j) = S.ll(L[size_t(i - 1)], L[size_t(j - 1)]);
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nr; ++j) P.rr(i, j) = S.rr(R[size_t(i - 1)], R[size_t(j - 1)]);
    return P;
}

// A complete joint between finite-difference mode sets of U and U25, kept
// at 10, 20 and 40 modes.  Above about sixteen, the higher modes' cross
// overlaps are not consistent with each other (the sets are off orthogonal
// by up to 2e-2), and the bare mode-matching formula returned up to 2 %
// more power than it was given, off reciprocal by 5e-2.  The joint is
// passive among the modes that carry power and reciprocal to rounding
// whatever the number kept (18 of the 20 and of the 40 modes propagate).
// Its TE0 transmission is the butt coupling of the two slabs' TE0 modes
// (the side walls leave TE0 uniform across): 0.999081, the analytic
// modes' overlap (0.999318) times the impedance step's transmission
// 4 b1 b2 / (b1 + b2)^2 (b = 11.5440 and 11.9052 / um), whatever the
// number of modes kept.
TEST_F(ElementInvariants, FiniteDifferenceJointIsPassiveAndReciprocalAtAnyModeCount)
{
    const double te0 = 0.999081;
    for (int modes : {10, 20, 40}) {
        SCOPED_TRACE(std::to_string(modes) + " modes");
        while (Device()->nElts() > 0) Device()->deleteSubElt(1);
        Do(dev + ".cdev.newwgsect(1,\"U\",0)");
        Do(dev + ".cdev.newsjoint(2)");
        Do(dev + ".cdev.newwgsect(3,\"U25\",0)");
        for (int e : {1, 3}) Do(Elt(e) + ".mlp.maxnmodes = " + std::to_string(modes));
        Update();
        const wgTRmatrix& S = Device()->Elt(2)->smat;
        ASSERT_EQ(S.lr.get_rows(), modes);
        ASSERT_EQ(S.lr.get_cols(), modes);
        wgEVlistImpl* left = dynamic_cast<SVsection*>(Device()->Elt(1))->getRhsEVlist();
        wgEVlistImpl* right = dynamic_cast<SVsection*>(Device()->Elt(3))->getLhsEVlist();
        ASSERT_TRUE(left && right);
        const wgTRmatrix P = InvPropagatingBlock(S, left, right);
        EXPECT_GE(P.lr.get_cols(), 10);
        EXPECT_LE(InvGain(P), 1 + 1e-9);
        EXPECT_LE(InvNonReciprocity(S), 1e-9);
        // The device publishes the same S matrix.
        EXPECT_NEAR(std::norm(ribtest::ParseValue(Do(Elt(2) + ".smat.lr[1][1]"))), std::norm(S.lr(1, 1)), 1e-9);
        EXPECT_NEAR(std::norm(S.lr(1, 1)), te0, 1e-4);
    }
}

// Breathing calls made under the run indicator; the kill button's error at
// call number gKillAt (0: never).
int gBreaths = 0, gKillAt = 0;
void CountingKillButton()
{
    if (svRunSignal::Running() == 0) return;
    if (++gBreaths == gKillAt && !zrerr()) zrerr().set(503, "Kill pressed\n");
}

// Each element kind's own evaluation (the sections' modes already solved,
// only the element changed) checks the kill flag under the run indicator:
// a kill half-way stops the update with "Kill pressed", and the next update
// gives exactly what it gives after the same changes without a kill.
TEST_F(ElementInvariants, EveryElementsEvaluationStopsOnTheKillFlag)
{
    ASSERT_TRUE(DeviceSolvesAsTheGuides());
    const std::string c = ".cdev";
    const struct {
        const char* kind;
        std::vector<std::string> build, change1, change2;
    } rows[] = {
        {"lens",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".newwglens(3,\"U\")", ".eltlist[3].R = 3", ".eltlist[3].D = 2",
          ".newsjoint(4)", ".newwgsect(5,\"U\",1)"},
         {".eltlist[3].R = 3.2"},
         {".eltlist[3].R = 3.4"}},
        {"taper",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".newtaper(3,\"U\",\"U25\")", ".eltlist[3].length = 5",
          ".newsjoint(4)", ".newwgsect(5,\"U25\",1)"},
         {".eltlist[3].length = 5.5"},
         {".eltlist[3].length = 6"}},
        {"bend",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".newbend(3,\"U\",1)", ".eltlist[3].length = 2",
          ".eltlist[3].h_angle = 10"},
         {".eltlist[3].h_angle = 12"},
         {".eltlist[3].h_angle = 14"}},
        {"free-space joint",
         {".newwgsect(1,\"U\",1)", ".newfsjoint(2)", ".eltlist[2].length = 0.1", ".eltlist[2].xscale = 1",
          ".eltlist[2].yscale = 32", ".eltlist[2].nxsize = 16", ".eltlist[2].nysize = 8192",
          ".newwgsect(3,\"U25\",1)", ".eltlist[1].mlp.maxnmodes = 1", ".eltlist[3].mlp.maxnmodes = 1"},
         {".eltlist[2].length = 0.2"},
         {".eltlist[2].length = 0.3"}},
        {"periodic section",
         {".newwgsect(1,\"U\",1)", ".newsjoint(2)", ".newpsect(3)", ".eltlist[3].newwgsect(\"U25\",1)",
          ".eltlist[3].newsjoint()", ".eltlist[3].subsect.length = 0.5", ".eltlist[3].nperiod = 3"},
         {".eltlist[3].nperiod = 4"},
         {".eltlist[3].nperiod = 5"}},
        {"I/O section",
         {".newwgsect(1,\"U\",1)", ".newiosection(2)", ".eltlist[2].addport(-0.15)", ".eltlist[2].addport(0.15)"},
         {".eltlist[2].delport(0.15)", ".eltlist[2].addport(0.16)"},
         {".eltlist[2].delport(0.16)", ".eltlist[2].addport(0.17)"}},
    };
    zrTask::StopWorkerThreads();
    void (*saved)() = zrProjectBreatheHook;
    zrProjectBreatheHook = CountingKillButton;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        // The same history twice, killed the second time.  (A lens's
        // cross-sections follow the mode search of the radius before, so
        // the reference is the same history, not a fresh evaluation.)
        wgTRmatrix result[2];
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass ? "killed" : "not killed");
            while (Device()->nElts() > 0) Device()->deleteSubElt(1);
            Do(dev + ".reset1()");
            for (const std::string& line : r.build) Do(dev + c + line);
            gKillAt = 0;
            Update();
            // The element alone: how often its evaluation breathes.
            for (const std::string& line : r.change1) Do(dev + c + line);
            gBreaths = 0;
            Update();
            const int breaths = gBreaths;
            EXPECT_GT(breaths, 0) << "the evaluation never checks the kill flag";
            for (const std::string& line : r.change2) Do(dev + c + line);
            if (pass == 1) {
                gBreaths = 0;
                gKillAt = std::max(1, (breaths + 1) / 2);
                zrerr().reset();
                cmd.Run(dev + ".update()");
                EXPECT_EQ(int(zrerr()), 503);
                EXPECT_NE(std::string(zrerr() ? zrerr().chars() : "").find("Kill pressed"), std::string::npos);
                zrerr().reset();
                gKillAt = 0;
            }
            Update();
            result[pass] = Device()->smat;
            ASSERT_GT(result[pass].lr.get_rows(), 0);
        }
        EXPECT_TRUE(InvSame(result[1], result[0])) << "differs by " << InvMaxDiff(result[1], result[0]);
    }
    zrProjectBreatheHook = saved;
}

// A taper between U and U25 whose cross-sections are solved by finite
// differences: a cascade of pieces, each joined by a joint between
// neighbouring mode sets and stepped through by extrapolated sub-steps.
// Those sub-steps combine S matrices with weights of both signs; across
// the pieces their error added up to a gain that grew as the tolerance was
// refined (4e-6 at 1e-2, 1.5e-5 at 1e-3 with ten modes, off reciprocal by
// 4e-4).  Each piece is now the nearest reciprocal, passive S matrix, so
// the taper is passive among the modes that carry power and reciprocal to
// rounding at every tolerance and number of modes.
TEST_F(ElementInvariants, FiniteDifferenceTaperIsPassiveAndReciprocalAtEveryTolerance)
{
    const struct {
        int modes;
        double tolerance;
    } rows[] = {{3, 0.01}, {10, 0.01}, {10, 0.001}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.modes) + " modes, tolerance " + ribtest::Fmt(r.tolerance));
        while (Device()->nElts() > 0) Device()->deleteSubElt(1);
        Do(dev + ".reset1()");
        Do(dev + ".cdev.newtaper(1,\"U\",\"U25\")");
        Do(Elt(1) + ".length = 5");
        Do(Elt(1) + ".tolerance = " + ribtest::Fmt(r.tolerance));
        Do(Elt(1) + ".mlp.maxnmodes = " + std::to_string(r.modes));
        Update();
        const wgTRmatrix& S = Device()->smat;
        ASSERT_EQ(S.lr.get_rows(), r.modes);
        auto* taper = dynamic_cast<SVtaperBase*>(Device()->Elt(1));
        ASSERT_NE(taper, nullptr);
        const wgTRmatrix P = InvPropagatingBlock(S, taper->getLhsEVlist(), taper->getRhsEVlist());
        EXPECT_EQ(P.lr.get_cols(), r.modes);
        EXPECT_LE(InvGain(P), 1 + 1e-9);
        EXPECT_LE(InvNonReciprocity(S), 1e-9);
    }
}

}  // namespace
