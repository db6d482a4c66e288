// Bend sections built by script ("newbend", their parameters): the slice
// count and tilts of an evaluation, the angles along the bend, the parts
// it accepts, copies, the text form, and the physics of bends of a silicon
// slab guide (power kept by a gentle bend, convergence in the slice count,
// mirror symmetry, passivity), none of which needs a bend formula.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "devicejoint_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace {

using BendCx = std::complex<double>;

// The lines the syntax messages print while one of these lives.
std::vector<std::string> bendCapturedLines;
void BendLineHook(int, const char* text) { bendCapturedLines.push_back(text ? text : ""); }
struct BendLineCapture {
    BendLineCapture()
    {
        bendCapturedLines.clear();
        InitialiseZRUtils("", ZRString(), nullptr, nullptr, nullptr, BendLineHook, nullptr);
    }
    ~BendLineCapture() { InitialiseZRUtils("", ZRString(), nullptr, nullptr, nullptr, nullptr, nullptr); }
    std::string All() const
    {
        std::string s;
        for (const std::string& l : bendCapturedLines) s += l;
        return s;
    }
};

class BendSection : public proptest::DeviceJointsFixture {
protected:
    // A Si slab guide (core 0.50 um in SiO2, metal walls 4 um apart).
    void SiGuide(const std::string& name, int modes, int nx)
    {
        Guide(name, {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, modes, nx);
    }
    SVbend* Bend(int i = 1) { return dynamic_cast<SVbend*>(dev->Elt(i)); }
    // One bend on guide g, with the guide's mode-list settings.
    SVbend* OneBend(const std::string& g, double length, double vAngle, double hAngle = 0, double resfactor = 0)
    {
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        DevOk(".newbend(1,\"" + g + "\",1)");
        DevOk(".eltlist[1].length = " + Fmt(length));
        DevOk(".eltlist[1].v_angle = " + Fmt(vAngle));
        DevOk(".eltlist[1].h_angle = " + Fmt(hAngle));
        DevOk(".eltlist[1].resfactor = " + Fmt(resfactor));
        return Bend();
    }
};

// The slice count: the larger angle in steps of 0.1/m radians (m the
// larger profile count), finer by resfactor when positive.
TEST(BendSliceCount, AnglesProfileGridAndResolutionFactor)
{
    const struct {
        double h, v;
        int nx, ny;
        double res;
        long long slices;
    } rows[] = {
        {0, 90, 60, 60, 0, 942},     // trunc((pi/2) / (0.1/60)) = trunc(942.48)
        {0, 90, 60, 60, 2, 1884},    // trunc(1884.96)
        {0, -90, 60, 60, 0, 942},    // the sign does not count
        {90, 30, 60, 2, 0, 942},     // the larger angle, the larger grid count
        {10, 30, 2, 60, -3, 314},    // negative resfactor: no refinement; trunc(314.16)
        {0, 0, 60, 60, 0, 1},        // straight: one slice
        {0, 0.01, 60, 60, 0, 1},     // less than one step: one slice
        {0, 90, 0, 0, 0, 1},         // no grid: one slice
        {0, 1e9, 800, 800, 0, 0},    // beyond the bound: refused
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(SVbendSliceCount(r.h, r.v, r.nx, r.ny, r.res), r.slices);
    }
}

// Through an evaluation: nperiod and the tilts of the cell piece (half a
// slice's turn at each end) and of the interface piece (a whole turn).
TEST_F(BendSection, EvaluationCutsTheBendIntoTiltedSlices)
{
    Guide("g60", {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, 3, 60);
    const struct {
        double v, h, res;
        int slices;
    } rows[] = {{90, 0, 0, 942}, {90, 0, 2, 1884}, {-90, 0, 0, 942}, {0, 45, 0, 471}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v + r.res);
        SVbend* b = OneBend("g60", 10, r.v, r.h, r.res);
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(b->nperiod.GetValue(), r.slices);
        EXPECT_NEAR(b->sliceLength.GetValue(), 10.0 / r.slices, 1e-15);
        SVTPsection* cell = b->CellPiece();
        SVTPsection* face = b->InterfacePiece();
        ASSERT_TRUE(cell && face);
        for (double t : {cell->lhsVoff, cell->rhsVoff}) EXPECT_DOUBLE_EQ(t, r.v * 0.5 / r.slices);
        for (double t : {cell->lhsHoff, cell->rhsHoff}) EXPECT_DOUBLE_EQ(t, r.h * 0.5 / r.slices);
        for (double t : {face->lhsVoff, face->rhsVoff}) EXPECT_DOUBLE_EQ(t, r.v / r.slices);
        for (double t : {face->lhsHoff, face->rhsHoff}) EXPECT_DOUBLE_EQ(t, r.h / r.slices);
        EXPECT_NEAR(cell->GetLength(), 10.0 / r.slices, 1e-15);
        // The field code sees N slices and N - 1 identity joints.
        EXPECT_EQ(b->CountElts(), 2 * r.slices - 1);
        const wgTRmatrix& J = b->subjoint->smat;
        EXPECT_EQ(J.lr(1, 1), BendCx(1));
        EXPECT_EQ(J.ll(1, 1), BendCx(0));
    }
}

// A bend that does not turn is one slice of straight propagation:
// diag(exp(i beta L)) in both directions and no reflection.
TEST_F(BendSection, StraightBendPropagatesEachModeUnchanged)
{
    SiGuide("si", 4, 200);
    SVbend* b = OneBend("si", 3.0, 0);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(b->nperiod.GetValue(), 1);
    wgEVlistImpl* l = b->getLhsEVlist();
    ASSERT_EQ(l->nActiveEVs(), 4);
    const wgTRmatrix& S = dev->smat;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            const BendCx want =
                i == j ? std::exp(BendCx(0, 1) * l->getActiveEV(i)->GetBetaWithLoss() * 3.0) : BendCx(0);
            EXPECT_NEAR(std::abs(S.lr(i, j) - want), 0, 1e-6) << i << "," << j;
            EXPECT_NEAR(std::abs(S.rl(i, j) - want), 0, 1e-6) << i << "," << j;
            EXPECT_NEAR(std::abs(S.ll(i, j)), 0, 1e-6);
            EXPECT_NEAR(std::abs(S.rr(i, j)), 0, 1e-6);
        }
}

// The angles turned up to z: linear inside, zero before, full after.
TEST_F(BendSection, OffsetsAreTheAnglesTurnedSoFar)
{
    SVbend b;
    b.length = 10.0;
    b.v_angle = -20.0;
    b.h_angle = 30.0;
    const struct {
        double z, v, h;
    } rows[] = {{-1, 0, 0}, {0, 0, 0}, {5, -10, 15}, {2.5, -5, 7.5}, {10, -20, 30}, {12, -20, 30}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.z);
        double x = 1, y = 1, a3 = 1, a4 = 1;
        b.GetOffsets(x, y, a3, a4, r.z);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_DOUBLE_EQ(a3, r.v);
        EXPECT_DOUBLE_EQ(a4, r.h);
    }
}

// The cell takes taper pieces and identity joints only.
TEST_F(BendSection, OnlyTaperPiecesAndIdentityJointsFormTheCell)
{
    SVbend b;
    SVelement* cell = b.subsect.get();
    SVelement* joint = b.subjoint.get();
    ASSERT_TRUE(cell && joint);
    zrRefPtr<SVWGsection> other(new SVWGsection);
    b.setPelt(other.get());
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::string(zrerr().chars()).find("SVbend::setPelt-2"), std::string::npos) << zrerr().chars();
    EXPECT_EQ(b.subsect.get(), cell);
    zrerr().reset();
    b.setPelt(nullptr);
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::string(zrerr().chars()).find("SVbend::setPelt-1"), std::string::npos) << zrerr().chars();
    zrerr().reset();
    zrRefPtr<SVTPsection> piece(new SVTPsection);
    b.setPelt(piece.get());
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(b.subsect.get(), piece.get());
}

// A copy has its own interface piece, whose length is the copy's.
TEST_F(BendSection, CopyHasItsOwnInterfacePiece)
{
    SiGuide("si", 2, 100);
    SVbend* b = OneBend("si", 4.0, 10);
    zrRefPtr<SVbend> c;
    c.CopyFrom(b, nullptr, ZRNS_OWN, 0);
    ASSERT_TRUE(c);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_TRUE(c->InterfacePiece());
    EXPECT_NE(c->InterfacePiece(), b->InterfacePiece());
    EXPECT_EQ(c->InterfacePiece()->lengthParam, &c->length);
    EXPECT_NE(c->CellPiece(), b->CellPiece());
    c->length = 7.0;
    EXPECT_DOUBLE_EQ(c->InterfacePiece()->GetLength(), 7.0);
    EXPECT_DOUBLE_EQ(b->InterfacePiece()->GetLength(), 4.0);
    EXPECT_DOUBLE_EQ(c->v_angle.GetValue(), 10);
    EXPECT_EQ(c->GetWG().get(), b->GetWG().get());
}

// Asking for the cross-section leaves a pending error alone.
TEST_F(BendSection, CrossSectionQueryKeepsAPendingError)
{
    SiGuide("si", 2, 100);
    SVbend* b = OneBend("si", 4.0, 10);
    b->OwnEVlist()->svp.lambda = 1.55;
    zrerr().set("pending trouble\n");
    EXPECT_TRUE(b->GetWG(0.5));
    ASSERT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "pending trouble\n");
    zrerr().reset();
}

// The device text of bends reads back byte for byte, expressions and
// unset parameters included.
TEST_F(BendSection, TextReadsBackAsWritten)
{
    SiGuide("si", 2, 100);
    OneBend("si", 4.0, 10, 2.5, 2);
    DevOk(".newsjoint(2)");
    DevOk(".newbend(3)");
    Bend(1)->h_angle.SetExpression(Bend(1)->GetNameSpace(), "2*3");
    Bend(3)->joint_method.SetExpression(Bend(3)->GetNameSpace(), "");
    TextBlock first;
    ASSERT_TRUE(dev->WriteTB(first, node));
    const std::string text = first.getText();
    EXPECT_NE(text.find("begin <SVbend(1.1)>"), std::string::npos) << text;
    EXPECT_NE(text.find("\"../si\" 4 \"2*3\" 10 2 0 //wgname length h_angle v_angle resfactor joint_method"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"\" 1 0 0 0 \"\" //wgname"), std::string::npos) << text;
    zrRefPtr<SVcomponent> back(new SVcomponent);
    back->setOwner(node);  // the expressions are read in the node's names
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in)) << zrerr().chars();
    back->relink(node);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(back->nElts(), 3);
    SVbend* b = dynamic_cast<SVbend*>(back->Elt(1));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetWG().get(), Bend(1)->GetWG().get());
    EXPECT_DOUBLE_EQ(b->h_angle.GetValue(), 6);
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, node));
    EXPECT_EQ(std::string(second.getText()), text);
}

// A short first line is reported with the format and the blocks are
// still read; another version is refused, not read as a default bend.
TEST_F(BendSection, FirstLineFormsAndVersions)
{
    const char* const zidod =
        "begin <zidod_parms(1.3)>\n1 0 0 100\nN(1e+50) N(0.5)\n24 0 120 4\n1.55 0 R 0 0 V2 20 0 1\nend\n";
    const char* const regions = "begin <RTregionList(1.0)>\nend\nbegin <RTregionList(1.0)>\nend\n";
    const struct {
        const char* name;
        std::string block;
        bool ok;
        int syntax;
        double length, resfactor;
    } rows[] = {
        {"four numbers", std::string("begin <SVbend(1.1)>\n\"wg\" 5 10 20 2\n") + zidod + regions + "end\n", true, 2,
         5, 2},
        {"all five", std::string("begin <SVbend(1.1)>\n\"wg\" 5 10 20 2 1\n") + zidod + regions + "end\n", true, 0,
         5, 2},
        {"no region lists", std::string("begin <SVbend(1.1)>\n\"wg\" 5 10 20 2 1\n") + zidod + "end\n", true, 2, 5,
         2},
        {"version 1.2", "begin <SVbend(1.2)>\n\"wg\" 5 10 20 2 1\nend\n", false, 1, 1, 0},
        {"version 2.1", "begin <SVbend(2.1)>\n\"wg\" 5 10 20 2 1\nend\n", false, 1, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        const int before = GetSyntaxErrCount();
        SVbend b;
        TextBlock t;
        ASSERT_TRUE(t.LoadBlock(r.block.c_str()));
        bool ok = false;
        std::string printed;
        {
            BendLineCapture capture;
            ok = b.ReadTB(t);
            printed = capture.All();
        }
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(GetSyntaxErrCount() - before, r.syntax) << printed;
        EXPECT_DOUBLE_EQ(b.length.GetValue(), r.length);
        EXPECT_DOUBLE_EQ(b.resfactor.GetValue(), r.resfactor);
        if (!r.ok) {
            EXPECT_NE(std::string(zrerr().chars()).find("not supported in this program version"), std::string::npos);
        }
        if (std::string(r.name) == "four numbers") {
            EXPECT_NE(printed.find("syntax error in line:\n\"wg\" 5 10 20 2\n"), std::string::npos) << printed;
            EXPECT_NE(printed.find("format required: \"wgname\" length h_angle v_angle resfactor joint_method\n"),
                      std::string::npos)
                << printed;
            // The settings block after the short line was read.
            EXPECT_EQ(b.settings.mlp.maxnmodes.GetValue(), 24);
        }
    }
    zrerr().reset();
}

// Mixing two bends mixes the curvature of their settings, which the mode
// list takes at its next declaration (writing the mix into the list
// itself would be overwritten there).
TEST_F(BendSection, WeightedMixReachesTheModesCurvature)
{
    SiGuide("si", 2, 100);
    SiGuide("si2", 2, 100);
    SiGuide("si3", 2, 100);
    SVbend* c = OneBend("si3", 4.0, 2);
    zrRefPtr<SVbend> a(new SVbend), b(new SVbend);
    a->CopyFrom(*c, nullptr, ZRNS_OWN, 0);
    b->CopyFrom(*c, nullptr, ZRNS_OWN, 0);
    a->SetWG(FindWGuideByName("si", node));
    b->SetWG(FindWGuideByName("si2", node));
    ASSERT_TRUE(a->GetWG() && b->GetWG());
    a->settings.svp.hcurv = 0.0;
    b->settings.svp.hcurv = 0.01;
    b->length = 8.0;
    c->SetToWeighted(a.get(), b.get(), WeightType(0.5, 0.5, 0.5));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(c->length.GetValue(), 6.0);
    EXPECT_DOUBLE_EQ(c->settings.svp.hcurv.GetValue(), 0.005);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(c->OwnEVlist()->svp.hcurv.GetValue(), 0.005);
    // A bend's own guide shared with a mixed one is refused.
    c->SetToWeighted(c, b.get(), WeightType(0.5, 0.5, 0.5));
    EXPECT_TRUE(zrerr());
    zrerr().reset();
}

// ------------------------------------------------------------------ physics

// The slice's share of a tilted interface: the coupling of a phase tilt is
// symmetric (reciprocal and lossless to first order) and stays so through
// the interpolation the bend asks for; the orthogonalised form of split
// taper pieces turns it antisymmetric, which would make power.
TEST(BendInterfaceShare, TiltCouplingStaysSymmetric)
{
    const BendCx c(0, 1.86e-4);
    wgTRmatrix J, D;
    J.SetIdentity(2, 2);
    D.SetIdentity(2, 2);
    for (wgTRmatrix* t : {&J, &D}) {
        const BendCx k = t == &J ? c : 2.0 * c;
        t->lr(1, 2) = t->lr(2, 1) = t->rl(1, 2) = t->rl(2, 1) = k;
    }
    const struct {
        double x;
        int type;
        double sign;  // of lr(1, 2) against lr(2, 1)
    } rows[] = {{0.5, 2, 1}, {0.25, 2, 1}, {1.0, 2, 1}, {0.5, 3, 1}, {0.5, 1, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type * 10 + r.x);
        wgTRmatrix out;
        InterpolateTR(out, J, D, 2, r.x, r.type);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(std::abs(out.lr(2, 1) - c * r.x), 0, 1e-12);
        EXPECT_NEAR(std::abs(out.lr(1, 2) - r.sign * out.lr(2, 1)), 0, 1e-10);
    }
}

// A gentle bend (0.5 degrees over 20 um, radius 2.3 mm) keeps the power of
// the fundamental mode.
TEST_F(BendSection, GentleBendKeepsTheFundamentalsPower)
{
    SiGuide("si", 40, 800);
    OneBend("si", 20.0, 0.5);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(Bend()->getLhsEVlist()->nActiveEVs(), 40);
    EXPECT_NEAR(std::norm(dev->smat.lr(1, 1)), 1, 1e-4);
}

// A tight bend (30 degrees, radius 10 um) with a few modes: mirrored
// bends transmit alike and no power is made.  (With 40 modes and the
// convergence in the slice count: the slow tests.)
TEST_F(BendSection, TightBendIsMirrorSymmetricAndPassive)
{
    SiGuide("si", 8, 400);
    const double L = 10 * M_PI / 6;
    std::vector<BendCx> lr;
    for (double angle : {30.0, -30.0}) {
        SCOPED_TRACE(angle);
        OneBend("si", L, angle);
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(Bend()->nperiod.GetValue(), 2094);  // trunc((pi/6) / (0.1/400))
        lr.push_back(dev->smat.lr(1, 1));
        wgEVlistImpl* l = Bend()->getLhsEVlist();
        double power = 0;
        for (int j = 1; j <= l->nActiveEVs(); ++j)
            if (l->getActiveEV(j)->reval() > 0)
                power += std::norm(dev->smat.lr(j, 1)) + std::norm(dev->smat.ll(j, 1));
        EXPECT_LE(power, 1 + 1e-9);
    }
    EXPECT_NEAR(std::abs(lr[0]), std::abs(lr[1]), 1e-8);
    EXPECT_LT(std::norm(lr[0]), 1 - 1e-6);
}

}  // namespace
