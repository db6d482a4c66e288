// The layout node as a user reaches it: added to a project by command, its
// shapes drawn and edited by the shape commands, run by "update", its record
// read back by command; its blocks written and read in both versions.  The
// physics is checked against the propagation phase of a slab mode between
// metal walls whose root the test finds itself, against the abrupt-joint
// transmission of a width step, and against a device of straight sections
// and a joint built from the same two cross-sections by commands.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "layout_fixture.h"
#include "tessolan/deviceproject_support.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/project/zrvarnode.h"

namespace {

using LayCx = std::complex<double>;

const std::string kLayPrj = "app.subnodes[1]";
// The modes with E along y (the engine's TE fraction 0), that is parallel
// to the stripes' side faces: the slab's TE equation holds for them.
constexpr int kLayTeMin = 0, kLayTeMax = 0;
constexpr double kLayLam = 1.55, kLayCore = 1.60, kLayClad = 1.45, kLayHeight = 12.0;

// The first TE mode of a symmetric slab of half width a between metal
// walls at distance d from its faces: kappa tan(kappa a) = gamma coth(gamma d).
double LaySlabRoot(double nc, double ns, double a, double d, double lambda)
{
    const double k0 = 2 * M_PI / lambda;
    const auto f = [&](double n) {
        const double kappa = k0 * std::sqrt(nc * nc - n * n), gamma = k0 * std::sqrt(n * n - ns * ns);
        return kappa * std::tan(kappa * a) - gamma / std::tanh(gamma * d);
    };
    double lo = std::max(ns, std::sqrt(std::max(0.0, nc * nc - std::pow(M_PI / 2 / a / k0, 2)))) + 1e-13;
    double hi = nc - 1e-13;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double LayMaxDiff(const Matrix<LayCx>& a, const Matrix<LayCx>& b)
{
    if (a.get_rows() != b.get_rows() || a.get_cols() != b.get_cols()) return 1e300;
    double m = 0;
    for (int i = 1; i <= a.get_rows(); ++i)
        for (int j = 1; j <= a.get_cols(); ++j) m = std::max(m, std::abs(a[i][j] - b[i][j]));
    return m;
}

double LayMaxDiff(const wgTRmatrix& a, const wgTRmatrix& b)
{
    return std::max(std::max(LayMaxDiff(a.lr, b.lr), LayMaxDiff(a.ll, b.ll)),
                    std::max(LayMaxDiff(a.rl, b.rl), LayMaxDiff(a.rr, b.rr)));
}

class LayoutNodeTest : public laytest::LayoutProject {
protected:
    double Number(const std::string& line) { return ribtest::ParseValue(Do(line)).real(); }
    LayCx Complex(const std::string& line) { return ribtest::ParseValue(Do(line)); }
    SVLayoutNode* LayoutNode(int i) { return dynamic_cast<SVLayoutNode*>(Project()->getNodes()[i]); }
    // The stripe layouts of the physics cases: stripes (from z, to z, width)
    // of the core index in the cladding, metal side walls, TE-like modes.
    std::string StripeLayout(const std::string& name, const std::vector<std::vector<double>>& stripes)
    {
        return LayoutProject::StripeLayout(name, kLayHeight, kLayLam, kLayClad, kLayCore, stripes, kLayTeMin,
                                           kLayTeMax);
    }
    std::string Text(SVLayoutNode& n)
    {
        TextBlock b;
        n.WriteTB(b);
        return b.getText() ? b.getText() : "";
    }
};

TEST_F(LayoutNodeTest, SlabRootOfTheReference)
{
    EXPECT_NEAR(LaySlabRoot(kLayCore, kLayClad, 0.5, 5.5, kLayLam), 1.540405036785, 1e-11);
}

// A stripe along the whole layout is one straight section: its record is
// the slab mode's propagation phase, without loss.
TEST_F(LayoutNodeTest, OneStripeCarriesTheSlabPhase)
{
    const std::string l = StripeLayout("stripe", {{0, 20, 1.0}});
    Do(l + ".update()");
    SVlayout* lay = LayoutNode(1)->Layout();
    ASSERT_EQ(lay->nSubElts(), 1);
    const double k0 = 2 * M_PI / kLayLam;
    const LayCx want = std::exp(LayCx(0, k0 * LaySlabRoot(kLayCore, kLayClad, 0.5, 5.5, kLayLam) * 20));
    const LayCx lr11 = Complex(l + ".cdev.smat.lr[1][1]");
    EXPECT_LT(std::abs(lr11 - want), 1e-9) << lr11 << " " << want;
    EXPECT_NEAR(std::abs(lr11), 1, 1e-9);
    // One section: the partial records from either end are the whole.
    wgTRmatrix a, b, id;
    lay->GetTR1(a, 2);
    lay->GetTR2(b, 1);
    EXPECT_LT(LayMaxDiff(a, lay->smat), 1e-15);
    EXPECT_LT(LayMaxDiff(b, lay->smat), 1e-15);
    lay->GetTR2(id, 2);
    ASSERT_FALSE(zrerr());
    ASSERT_EQ(id.lr.get_rows(), lay->smat.lr.get_rows());
    EXPECT_EQ(id.lr[1][1], LayCx(1, 0));
    lay->GetTR2(id, 3);
    EXPECT_EQ(int(zrerr()), int(ZRERR_CODE));
    zrerr().reset();
}

// The width steps from 1 to 4 um at z = 10: the abrupt-joint transmission,
// and the same record as a device of the two cross-sections built by
// commands with the same joint method.
TEST_F(LayoutNodeTest, WidthStepMatchesTheAbruptJointAndTheDevice)
{
    const std::string l = StripeLayout("step", {{0, 10, 1.0}, {10, 20, 4.0}});
    Do(l + ".update()");
    SVlayout* lay = LayoutNode(1)->Layout();
    ASSERT_EQ(lay->nSubElts(), 3);
    EXPECT_TRUE(lay->SubElt(2)->IsKindOf(SVsimpleJoint::getStaticClassInfo()));
    const LayCx lr11 = Complex(l + ".cdev.smat.lr[1][1]");
    EXPECT_NEAR(std::norm(lr11), 0.76573, 2e-3);

    // The device: two slice guides of three slices each.
    const std::string buff = lay->settings.svp.buff.Chars();
    const double widths[2] = {1.0, 4.0};
    for (int k = 0; k < 2; ++k) {
        Do(kLayPrj + ".addsubnode(\"rwguideNode\",\"g" + std::to_string(k) + "\")");
        const std::string g = Path();
        Do(g + ".evlist.svp.lambda = " + ribtest::Fmt(kLayLam));
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"" + buff + "\"");
        Do(g + ".evlist.mlp.maxnmodes = 40");
        Do(g + ".evlist.mlp.mintefrac = " + std::to_string(kLayTeMin));
        Do(g + ".evlist.mlp.maxtefrac = " + std::to_string(kLayTeMax));
        Do(g + ".evlist.mlp.nx = 100");
        Do(g + ".evlist.mlp.ny = 1");
        const double w[3] = {(kLayHeight - widths[k]) / 2, widths[k], (kLayHeight - widths[k]) / 2};
        const double n[3] = {kLayClad, kLayCore, kLayClad};
        for (int i = 1; i <= 3; ++i) {
            Do(g + ".insertslice(" + std::to_string(i) + ")");
            const std::string s = g + ".slices[" + std::to_string(i) + "]";
            Do(s + ".width = " + ribtest::Fmt(w[i - 1]));
            Do(s + ".layers[1].size = 1");
            for (const char* c : {"11", "22", "33"}) Do(s + ".layers[1].nr" + c + " = " + ribtest::Fmt(n[i - 1]));
        }
        Do(g + ".lhsbc.type = 1");
        Do(g + ".rhsbc.type = 1");
        Do(g + ".topbc.type = 2");
        Do(g + ".botbc.type = 2");
    }
    Do(kLayPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
    const std::string d = Path();
    Do(d + ".lambda = " + ribtest::Fmt(kLayLam));
    Do(d + ".cdev.newwgsect(1,\"g0\",1)");
    Do(d + ".cdev.eltlist[1].length = 10");
    Do(d + ".cdev.newsjoint(2)");
    Do(d + ".cdev.eltlist[2].method = 3");
    Do(d + ".cdev.newwgsect(3,\"g1\",1)");
    Do(d + ".cdev.eltlist[3].length = 10");
    Do(d + ".update()");
    const LayCx dev11 = Complex(d + ".cdev.smat.lr[1][1]");
    EXPECT_LT(std::abs(lr11 - dev11), 1e-10) << lr11 << " " << dev11;
    auto* dn = dynamic_cast<SVDeviceNode*>(Project()->getNodes()[Project()->getNodes().size()]);
    ASSERT_TRUE(dn);
    EXPECT_LT(LayMaxDiff(lay->smat, dn->Component()->smat), 1e-10);
}

// Three slices: section, joint, section, joint, section, cascaded from the
// left; the partial records from either end cover the sub-elements.
TEST_F(LayoutNodeTest, ThreeSlicesCascadeFromTheLeft)
{
    const std::string l = StripeLayout("three", {{0, 7, 1.0}, {7, 14, 2.0}, {14, 20, 1.0}});
    Do(l + ".update()");
    SVlayout* lay = LayoutNode(1)->Layout();
    ASSERT_EQ(lay->nSubElts(), 5);
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(lay->SubElt(i)->IsKindOf(i % 2 ? SVWGsection::getStaticClassInfo()
                                                   : SVsimpleJoint::getStaticClassInfo()))
            << i;
    wgTRmatrix t1, t2, t3, t4;
    CombineTR(t1, lay->SubElt(1)->smat, lay->SubElt(2)->smat);
    CombineTR(t2, t1, lay->SubElt(3)->smat);
    CombineTR(t3, t2, lay->SubElt(4)->smat);
    CombineTR(t4, t3, lay->SubElt(5)->smat);
    EXPECT_LT(LayMaxDiff(t4, lay->smat), 1e-12);
    wgTRmatrix r;
    lay->GetTR2(r, 4);  // sub-elements 4 and 5
    wgTRmatrix want;
    CombineTR(want, lay->SubElt(4)->smat, lay->SubElt(5)->smat);
    EXPECT_LT(LayMaxDiff(r, want), 1e-12);
    lay->GetTR1(r, 4);  // sub-elements 1 to 3
    EXPECT_LT(LayMaxDiff(r, t2), 1e-12);
    // Energy: a lossless layout keeps the power of its first mode (up to
    // what 40 modes leave out at the joints).
    double p = 0;
    for (int i = 1; i <= lay->smat.lr.get_rows(); ++i)
        p += std::norm(lay->smat.lr[i][1]) + std::norm(lay->smat.ll[i][1]);
    EXPECT_NEAR(p, 1, 1e-3);
}

// The cross-sections' layers are 1 high in 2-D mode whatever the depth, and
// as high as the depth in 3-D mode.
TEST_F(LayoutNodeTest, SliceHeightFollowsTheMode)
{
    const std::string l = StripeLayout("h", {{0, 20, 1.0}});
    SVlayout* lay = LayoutNode(1)->Layout();
    lay->depth = 0.4;
    const struct {
        int twoD;
        double height;
    } rows[] = {{1, 1.0}, {0, 0.4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.twoD);
        lay->is2Dmode = r.twoD != 0;
        lay->Structure().Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(lay->nSubElts(), 1);
        zrRefPtr<WGuide> g = static_cast<SVWGsection*>(lay->SubElt(1))->GetWG();
        auto* rg = dynamic_cast<RWGuide*>(g.get());
        ASSERT_TRUE(rg);
        ASSERT_EQ(rg->nSlices(), 3);
        for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(rg->slice(i).slab->layer(1).size.GetValue(), r.height);
        EXPECT_DOUBLE_EQ(rg->slice(2).width.GetValue(), 1.0);
        double w = 0, h = 0;
        EXPECT_DOUBLE_EQ(lay->GetWGSize(w, h), r.height);
        EXPECT_DOUBLE_EQ(w, kLayHeight);
    }
    // Inside the layout a fresh cross-section; at the ends the sections' own.
    zrRefPtr<WGuide> mid = lay->GetWG(0.5), left = lay->GetWG(0.0), out = lay->GetWG(-1.0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_TRUE(bool(mid));
    EXPECT_NE(mid.get(), left.get());
    EXPECT_EQ(left.get(), static_cast<SVWGsection*>(lay->SubElt(1))->GetWG().get());
    EXPECT_EQ(out.get(), left.get());
}

// A copied layout node carries the layout with its sections and joints;
// the copy evaluates to the same record on its own.
TEST_F(LayoutNodeTest, CopiedLayoutEvaluatesAlike)
{
    const std::string l = StripeLayout("orig", {{0, 10, 1.0}, {10, 20, 4.0}});
    Do(l + ".update()");
    const std::string c = AddLayout("copy");
    SVLayoutNode* a = LayoutNode(1);
    SVLayoutNode* b = LayoutNode(2);
    zrNodeObjCopyList list;
    b->CopyFrom(*a, list, a->GetNameSpace());
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_NE(a->Layout(), b->Layout());
    EXPECT_EQ(b->Layout()->shapeGuide.nShapes(), 3);
    Do(c + ".update()");
    EXPECT_LT(std::abs(Complex(c + ".cdev.smat.lr[1][1]") - Complex(l + ".cdev.smat.lr[1][1]")), 1e-12);
    // Changing the copy leaves the original alone.
    Do(c + ".cdev.width = 30");
    EXPECT_DOUBLE_EQ(a->Layout()->GetLength(), 20);
}

TEST_F(LayoutNodeTest, ShapeCommands)
{
    const std::string l = AddLayout("cmds");
    // A, B, C told apart by their widths 1, 2, 3.
    const auto Abc = [&] {
        while (LayoutNode(1)->Layout()->shapeGuide.nShapes()) Do(l + ".cdev.deleteshape(1)");
        for (int i = 3; i >= 1; --i) Rect(l, 1, 5, 0, i, 1, 1.5);
    };
    const auto Widths = [&] {
        std::string s;
        MWGuide& g = LayoutNode(1)->Layout()->shapeGuide;
        for (int i = 1; i <= g.nShapes(); ++i) {
            double w = 0, h = 0;
            g.GetShape(i)->getSize(w, h);
            s += std::to_string(int(w));
        }
        return s;
    };
    Abc();
    EXPECT_EQ(Widths(), "123");
    Do(l + ".cdev.cloneshape(3)");
    EXPECT_EQ(Widths(), "3123");
    EXPECT_EQ(Number(l + ".cdev.nshapes()"), 4);
    Abc();
    Do(l + ".cdev.ordershape(1,3)");
    EXPECT_EQ(Widths(), "231");
    Abc();
    LayoutNode(1)->Layout()->shapeGuide.GetShape(1)->selected = true;
    LayoutNode(1)->Layout()->shapeGuide.GetShape(2)->selected = true;
    Do(l + ".cdev.deletesel()");
    EXPECT_EQ(Widths(), "3");
    Abc();
    const struct {
        const char* line;
        const char* error;
    } refused[] = {
        {".cdev.deleteshape(4)", "out of range"},
        {".cdev.deleteshape(0)", "out of range"},
        {".cdev.cloneshape(4)", "out of range"},
        {".cdev.ordershape(0,1)", "idx1 out of range"},
        {".cdev.ordershape(1,4)", "idx2 out of range"},
        {".cdev.insertshape(5,\"rectangle\")", "out of range"},
        {".cdev.is2dmode = \"x\"", "parse error: is2dmode = \"x\" is not a number\n"},
        {".cdev.is2dmode = 1 1", "parse error: is2dmode = 1 1 is not a number: a blank splits a number or a name\n"},
        {".cdev.is2dmode = 0.5", "parse error: is2dmode = 0.5 is not a whole number\n"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(Refusal(l + r.line), r.error);
        EXPECT_EQ(Widths(), "123");
    }
    SVlayout* lay = LayoutNode(1)->Layout();
    EXPECT_TRUE(lay->is2Dmode);
    Do(l + ".cdev.is2dmode = 0");
    EXPECT_FALSE(lay->is2Dmode);
    EXPECT_EQ(Number(l + ".mlp.nx"), 100);
    EXPECT_EQ(Number(l + ".mlp.ny"), 100);
    EXPECT_EQ(Number(l + ".mlp.mintefrac"), 0);
    EXPECT_EQ(Number(l + ".mlp.maxtefrac"), 0);
    EXPECT_EQ(lay->settings.svp.solvid, 6);
    Do(l + ".cdev.is2dmode = 1");
    EXPECT_TRUE(lay->is2Dmode);
    EXPECT_EQ(Number(l + ".mlp.ny"), 1);
}

TEST_F(LayoutNodeTest, SolverFamiliesOfTheEvaluation)
{
    const std::string l = StripeLayout("fam", {{0, 20, 1.0}});
    SVlayout* lay = LayoutNode(1)->Layout();
    // A solver id the registry lacks is refused where it is set.
    const double id = Number(l + ".svp.solvid");
    EXPECT_EQ(Refusal(l + ".svp.solvid = 3").rfind("solvid = 3 is outside its allowed range: 0 (the parent's solver), ", 0),
              0u);
    EXPECT_EQ(Number(l + ".svp.solvid"), id);
    // The evaluation goes on with the solver kept.
    EXPECT_EQ(Refusal(l + ".update()"), "");
    EXPECT_EQ(lay->CountElts(), 1);
    // A finite-difference text is rewritten one-dimensional, its symmetries
    // cleared.
    Do(l + ".svp.solvid = 7");
    Do(l + ".svp.buff = \"V1 60 40 0 0 0.0001 1\"");
    Do(l + ".svp.hsymmetry = 1");
    Do(l + ".svp.vsymmetry = 2");
    lay->ForceOneDimensional();
    int nx = 0, ny = 0, dim = -1, pol = 0, over = 0;
    double tol = 0;
    ASSERT_TRUE(SolverParms2FDM(lay->settings.svp, nx, ny, dim, pol, tol, over));
    EXPECT_EQ(dim, 1);
    EXPECT_EQ(nx, 60);
    EXPECT_EQ(lay->settings.svp.hsymmetry, 0);
    EXPECT_EQ(lay->settings.svp.vsymmetry, 0);
    // A range of TE fractions that admits both polarisations.
    Do(l + ".svp.solvid = 6");
    Do(l + ".mlp.mintefrac = 0");
    Do(l + ".mlp.maxtefrac = 100");
    EXPECT_NE(Refusal(l + ".update()"), "");
}

// A layout without a slice answers a waveguide request with the reason
// instead of a slice that is not there.
TEST_F(LayoutNodeTest, WaveguideOfALayoutWithoutSlices)
{
    AddLayout("empty");
    SVlayout* lay = LayoutNode(1)->Layout();
    lay->shapeGuide.width = 0.0;
    zrRefPtr<WGuide> g = lay->GetWG(0.5);
    EXPECT_FALSE(bool(g));
    EXPECT_STREQ(zrerr().chars(), "internal discretisation failed\n");
    zrerr().reset();
}

TEST_F(LayoutNodeTest, MixingTwoAndThreeDimensionalLayoutsIsRefused)
{
    AddLayout("a");
    AddLayout("b");
    AddLayout("t");
    SVlayout* a = LayoutNode(1)->Layout();
    SVlayout* b = LayoutNode(2)->Layout();
    SVlayout* t = LayoutNode(3)->Layout();
    b->is2Dmode = false;
    const std::string before = Text(*LayoutNode(3));
    t->SetToWeighted(a, b, WeightType(0.5, 0.5, 0.5));
    EXPECT_STREQ(zrerr().chars(), "cannot interpolate a 2D and 3D layout!!\n");
    zrerr().reset();
    EXPECT_EQ(Text(*LayoutNode(3)), before);
    // Two 2-D layouts mix their sizes.
    b->is2Dmode = true;
    b->shapeGuide.width = 40.0;
    t->SetToWeighted(a, b, WeightType(0.5, 0.5, 0.5));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(t->GetLength(), 30.0);
}

// ------------------------------------------------------------ text blocks

// text without the (unnested) block of the type: from its header line to
// its end line.
std::string LayWithoutBlock(const std::string& text, const std::string& type)
{
    const size_t h = text.find("begin <" + type);
    if (h == std::string::npos) return text;
    const size_t from = text.rfind('\n', h) + 1;
    size_t p = text.find('\n', h) + 1;
    while (p < text.size()) {
        const size_t e = text.find('\n', p);
        std::string line = text.substr(p, e - p);
        line.erase(0, line.find_first_not_of(' '));
        p = e + 1;
        if (line == "end") break;
    }
    return text.substr(0, from) + text.substr(p);
}

class LayoutBlocks : public LayoutNodeTest {
protected:
    void SetUp() override
    {
        LayoutNodeTest::SetUp();
        l = StripeLayout("blk", {{0, 20, 1.0}});
        LayoutNode(1)->Layout()->depth = 0.75;
        Do(l + ".cdev.joint_method = 1");
        // An anisotropic shape: its three tensor groups must read back.
        const std::string s = l + ".cdev.shapes[1]";
        Do(s + ".nr11 = 1.61");
        Do(s + ".nr22 = 1.62");
        Do(s + ".nr33 = 1.63");
        Do(l + ".cdev.shapes[1].xalign = 0");
        Do(l + ".mlp.maxnmodes = 30");
    }
    // The node's block read into a fresh node.
    SVLayoutNode* ReadInto(const std::string& text, bool* ok = nullptr)
    {
        const std::string p = AddLayout("copy" + std::to_string(Project()->getNodes().size()));
        (void)p;
        SVLayoutNode* n = LayoutNode(Project()->getNodes().size());
        TextBlock b;
        EXPECT_TRUE(b.LoadBlock(text.c_str()));
        const bool r = n->ReadTB(b);
        if (ok) *ok = r;
        return n;
    }
    std::string l;
};

TEST_F(LayoutBlocks, NodeBlockRoundTripsByteIdentical)
{
    const std::string text = Text(*LayoutNode(1));
    EXPECT_NE(text.find("begin <SVLayoutNode(1.1)>"), std::string::npos) << text;
    EXPECT_NE(text.find("begin <SVlayout(1.1)>"), std::string::npos);
    EXPECT_NE(text.find("begin <layoutshape_list(1.7)>"), std::string::npos);
    EXPECT_NE(text.find("begin <nep_options"), std::string::npos);
    bool ok = false;
    SVLayoutNode* n = ReadInto(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(GetSyntaxErrFlag());
    const std::string again = Text(*n);
    // Only the node's name differs.
    std::string expect = text;
    const std::string from = "\"blk\"", to = "\"" + std::string(n->getName().Chars()) + "\"";
    expect.replace(expect.find(from), from.size(), to);
    EXPECT_EQ(again, expect);
    SVlayout* lay = n->Layout();
    ASSERT_EQ(lay->shapeGuide.nShapes(), 2);
    EXPECT_DOUBLE_EQ(lay->shapeGuide.GetShape(1)->nr[1].GetValue(), 1.61);
    EXPECT_DOUBLE_EQ(lay->shapeGuide.GetShape(1)->nr[2].GetValue(), 1.62);
    EXPECT_DOUBLE_EQ(lay->shapeGuide.GetShape(1)->nr[3].GetValue(), 1.63);
    EXPECT_DOUBLE_EQ(lay->depth.GetValue(), 0.75);
    EXPECT_EQ(lay->joint_method, 1);
    EXPECT_EQ(lay->settings.mlp.maxnmodes.GetValue(), 30);
}

TEST_F(LayoutBlocks, LayoutBlockVersionsAndModeFlag)
{
    SVlayout* lay = LayoutNode(1)->Layout();
    TextBlock b;
    lay->WriteLayoutTB(b, "");
    const std::string text = b.getText();
    const size_t first = text.find('\n') + 1;
    const size_t firstEnd = text.find('\n', first);
    const std::string sizes = text.substr(first, firstEnd - first);
    const size_t snap = text.find("// snapGridZ snapGridX\n", firstEnd);
    const size_t snapStart = text.rfind('\n', snap) + 1;
    const auto withFirstLine = [&](const std::string& line) {
        return text.substr(0, first) + line + text.substr(firstEnd);
    };
    const struct {
        std::string text;
        bool ok;
        bool twoD;
        double snap;  // the snap grid along z after reading
    } rows[] = {
        {text, true, true, 0.2},
        {withFirstLine("20 12 0.75"), true, true, 0.2},
        {withFirstLine("20 12 0.75 0"), true, false, 0.2},
        {withFirstLine("20 12 0.75 2"), true, false, 0.2},
        // 1.0: no snap-grid line, the grids keep what they were.
        {std::string("begin <SVlayout(1.0)>") + text.substr(text.find('\n'), snapStart - text.find('\n')) +
             text.substr(snap + std::string("// snapGridZ snapGridX\n").size()),
         true, true, 0.35},
        {std::string("begin <SVlayout(1.2)>") + text.substr(text.find('\n')), false, true, 0.35},
    };
    ASSERT_NE(sizes.find("//width height depth is2Dmode"), std::string::npos) << sizes;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 80));
        ResetSyntaxErrFlag();
        SVlayout fresh;
        fresh.shapeGuide.snapX = 0.35;
        TextBlock in;
        ASSERT_TRUE(in.LoadBlock(r.text.c_str()));
        ZRString name;
        EXPECT_EQ(fresh.ReadLayoutTB(in, name), r.ok);
        if (!r.ok) {
            EXPECT_TRUE(GetSyntaxErrFlag());
            continue;
        }
        EXPECT_FALSE(GetSyntaxErrFlag());
        EXPECT_EQ(fresh.is2Dmode, r.twoD);
        EXPECT_DOUBLE_EQ(fresh.shapeGuide.snapX, r.snap);
        EXPECT_EQ(fresh.shapeGuide.nShapes(), 2);
        EXPECT_DOUBLE_EQ(fresh.GetLength(), 20);
    }
    zrerr().reset();
}

// Older files label the shape block 1.6 and are read by the 1.6 rules;
// over-long names and boundary lines are refused, not cut into buffers.
TEST_F(LayoutBlocks, ShapeBlockLabelsAndLongInputs)
{
    SVlayout* lay = LayoutNode(1)->Layout();
    // An isotropic shape list reads the same by either rule.
    Do(l + ".cdev.deleteshape(1)");
    TextBlock b;
    lay->WriteLayoutTB(b, "db.mat");
    const std::string text = b.getText();
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    const std::string longName(5000, 'm');
    const struct {
        std::string text;
        bool ok;
        bool syntax;       // a syntax message is given
        const char* name;  // the material file name taken
    } rows[] = {
        {text, true, false, "db.mat"},
        {replaced("layoutshape_list(1.7)", "layoutshape_list(1.6)"), true, false, "db.mat"},
        {replaced("\"db.mat\"", "\"" + longName + "\""), true, true, ""},
        {replaced("METALWALL 0", "METALWALL " + std::string(5000, '9')), false, true, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 120));
        ResetSyntaxErrFlag();
        SVlayout fresh;
        TextBlock in;
        ASSERT_TRUE(in.LoadBlock(r.text.c_str()));
        ZRString name("");
        EXPECT_EQ(fresh.ReadLayoutTB(in, name), r.ok);
        EXPECT_EQ(GetSyntaxErrFlag(), r.syntax);
        if (!r.ok) continue;
        EXPECT_STREQ(name.Chars() ? name.Chars() : "", r.name);
        ASSERT_EQ(fresh.shapeGuide.nShapes(), 1);
        double w = 0, h = 0;
        fresh.shapeGuide.GetShape(1)->getSize(w, h);
        EXPECT_DOUBLE_EQ(w, 20);
        EXPECT_DOUBLE_EQ(h, kLayHeight);
        EXPECT_DOUBLE_EQ(fresh.shapeGuide.GetShape(1)->nr[1].GetValue(), kLayClad);
    }
    zrerr().reset();
}

TEST_F(LayoutBlocks, NodeBlockFaults)
{
    const std::string text = Text(*LayoutNode(1));
    // Without the mode-list settings the block is refused.
    {
        bool ok = true;
        ReadInto(LayWithoutBlock(text, "zidod_parms"), &ok);
        EXPECT_FALSE(ok);
    }
    // 1.0 with an effective-index solver: the generator options come from
    // the old solver text.
    {
        std::string old = text;
        old.replace(old.find("SVLayoutNode(1.1)"), 17, "SVLayoutNode(1.0)");
        old = LayWithoutBlock(old, "nep_options");
        SVlayout* src = LayoutNode(1)->Layout();
        NEPOptions gen;
        gen.sampleXRES = 123;
        gen.sampleYRES = 77;
        wgSolverParms p = src->settings.svp;
        EffIdx2SolverParms(p, 1, gen);
        const std::string oldBuff = src->settings.svp.buff.Chars();
        const size_t b = old.find(oldBuff);
        ASSERT_NE(b, std::string::npos) << oldBuff;
        old.replace(b, oldBuff.size(), p.buff.Chars());
        bool ok = false;
        SVLayoutNode* n = ReadInto(old, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(n->Layout()->GenOptions().sampleXRES, 123);
        EXPECT_EQ(n->Layout()->GenOptions().sampleYRES, 77);
    }
    // A database that does not load is a warning; the node still relinks.
    {
        SVLayoutNode* n = LayoutNode(1);
        n->layoutMaterialName = "/nonexistent/dir/missing.mat";
        n->Prepare();
        EXPECT_FALSE(zrerr()) << zrerr().chars();
    }
    zrerr().reset();
}

// The cross-section of a one-stripe layout is the slab mode: Ey across the
// stripe follows cos(kappa x) in the core and sinh(gamma (wall distance))
// in the cladding (the field vanishes at the metal walls), and its
// amplitude carries the propagation phase to the position asked for,
// measured from either end.
TEST_F(LayoutNodeTest, FieldProfileIsTheSlabMode)
{
    const std::string l = StripeLayout("stripe", {{0, 20, 1.0}});
    Do(l + ".update()");
    SVLayoutNode* n = LayoutNode(1);
    const double k0 = 2 * M_PI / kLayLam, a = 0.5, d = 5.5;
    const double neff = LaySlabRoot(kLayCore, kLayClad, a, d, kLayLam);
    const double kappa = k0 * std::sqrt(kLayCore * kLayCore - neff * neff);
    const double gamma = k0 * std::sqrt(neff * neff - kLayClad * kLayClad);
    const auto shape = [&](double x) {
        const double u = std::fabs(x - kLayHeight / 2);
        return u <= a ? std::cos(kappa * u)
                      : std::cos(kappa * a) * std::sinh(gamma * (a + d - u)) / std::sinh(gamma * d);
    };
    const struct {
        const char* args;
        double z;  // where the amplitude is taken; < 0: refused
        const char* error;
    } rows[] = {
        {"10,1", 10, nullptr},
        {"5,1,0", 5, nullptr},
        {"5,1,1", 15, nullptr},
        {"0,1", 0, nullptr},
        {"2.5,0,1", 17.5, nullptr},
        {"25,1", -1, "zpos out of range: zpos = 25 is outside its allowed range: 0 to 20\n"},
        {"-1,1", -1, "zpos out of range: zpos = -1 is outside its allowed range: 0 to 20\n"},
        {"5,1,2", -1, "refpt out of range"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args);
        const std::string e = Refusal(l + ".calcfieldprofile(" + r.args + ")");
        if (r.error) {
            EXPECT_EQ(e, r.error);
            continue;
        }
        ASSERT_EQ(e, "");
        ASSERT_GE(n->fwdCoeffs.size(), 1);
        const LayCx phase = std::exp(LayCx(0, k0 * neff * r.z));
        EXPECT_LT(std::abs(n->fwdCoeffs[1] - phase), 1e-9) << n->fwdCoeffs[1];
        ZRCommandElt arr = n->getPublishedElt("fieldprofile.getfieldarray", false).ExecuteFn("2");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        auto* fa = static_cast<VMPFieldArray*>(arr.getScalarPtr());
        ASSERT_TRUE(fa);
        const Array2d<LayCx>& ey = fa->fieldarray;
        const wgProfileGrid& g = n->fieldProfile.grid;
        ASSERT_EQ(g.nx, 100);
        const int mid = g.nx / 2, y = ey.get_lbd2();
        const LayCx centre = ey[mid][y];
        ASSERT_GT(std::abs(centre), 0);
        // The profile's values are stored in single precision.
        for (int i = 0; i <= g.nx; ++i) {
            const double x = g.xmin + (g.xmax - g.xmin) * i / g.nx;
            EXPECT_LT(std::abs(ey[i][y] / centre - shape(x)), 2e-6) << "x = " << x;
        }
        // A real mode: the field's phase is the amplitude's, up to the sign.
        const LayCx unit = centre / std::abs(centre);
        EXPECT_LT(std::min(std::abs(unit - phase), std::abs(unit + phase)), 1e-5) << unit << " " << phase;
    }
    // Nothing travels backwards in a straight guide lit from the left.
    Do(l + ".calcfieldprofile(10,2)");
    EXPECT_LT(std::abs(n->bwdCoeffs[1]), 1e-12);
    EXPECT_NE(Do("help " + l + ".calcfieldprofile").find("refpt[0-beg elt,1-end elt]"), std::string::npos);
}

// The device scanner takes layouts as its items: the replica of a layout is
// the layout again (its block under the new name, the same S matrix), and
// the layout halfway between stripes of 1 and 3 um is the 2 um stripe: the
// layout built directly, and the slab phase of that stripe.
TEST_F(LayoutNodeTest, ScannerReplicatesAndMixesLayouts)
{
    svRegisterScanNodeType(manager.getMetaDataTable());
    const std::string a = StripeLayout("a", {{0, 20, 1.0}});
    StripeLayout("b", {{0, 20, 3.0}});
    const std::string direct = StripeLayout("direct", {{0, 20, 2.0}});
    Do(kLayPrj + ".addsubnode(\"SVScanNode\",\"scan\")");
    const std::string scan = Path();
    auto* scanner = dynamic_cast<SVScanNode*>(Project()->getNodes()[4]);
    ASSERT_TRUE(scanner);
    Do(scan + ".cdname1 = \"a\"");
    Do(scan + ".scannermode = 0");
    Do(scan + ".replicate()");
    auto* r = dynamic_cast<SVLayoutNode*>(scanner->FindEndItem(true));
    ASSERT_TRUE(r);
    std::string want = Text(*LayoutNode(1));
    want.replace(want.find("\"a\""), 3, "\"REPLICA\"");
    EXPECT_EQ(Text(*r), want);
    Do(a + ".update()");
    Do(scan + ".subnodes[1].update()");
    ASSERT_GT(r->Layout()->smat.lr.get_rows(), 0);
    EXPECT_LT(LayMaxDiff(r->Layout()->smat, LayoutNode(1)->Layout()->smat), 1e-12);

    Do(scan + ".cdname2 = \"b\"");
    Do(scan + ".generatecdx(0.5,\"mid\")");
    auto* mid = dynamic_cast<SVLayoutNode*>(Project()->getNodes()[5]);
    ASSERT_TRUE(mid);
    EXPECT_EQ(std::string(mid->getName().Chars()), "mid");
    Do(Path() + ".update()");
    Do(direct + ".update()");
    const wgTRmatrix& m = mid->Layout()->smat;
    ASSERT_GT(m.lr.get_rows(), 0);
    EXPECT_LT(LayMaxDiff(m, LayoutNode(3)->Layout()->smat), 1e-10);
    const double k0 = 2 * M_PI / kLayLam;
    const LayCx want11 = std::exp(LayCx(0, k0 * LaySlabRoot(kLayCore, kLayClad, 1.0, 5.0, kLayLam) * 20));
    EXPECT_LT(std::abs(m.lr[1][1] - want11), 1e-9) << m.lr[1][1];
}

}  // namespace
