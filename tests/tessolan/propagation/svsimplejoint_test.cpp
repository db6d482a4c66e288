// The simple joint: its text and older versions, its method following the
// device node, power normalisation, weighted mixing, the joint check, and
// devices of joints built and evaluated by commands (a Fabry-Perot cavity
// against its Airy formula).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <string>
#include <thread>

#include "planegaussengine.h"
#include "proptestelements.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svoverlap.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/base/zrtextblock.h"

namespace {

using namespace pgtest;
using cxd = std::complex<double>;

// Every test starts and ends with the global error record cleared and SpecialAllowed off. Both are
// process-wide, so a test that stops at a failed assertion would otherwise hand its state to the
// next one.
class SimpleJoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SpecialAllowed() = false;
    }
    void TearDown() override
    {
        SpecialAllowed() = false;
        zrerr().reset();
    }
    // Returns an empty string when the block has no text, since constructing std::string from a
    // null pointer is undefined.
    static std::string Text(SVsimpleJoint& j)
    {
        TextBlock b;
        j.WriteTB(b, nullptr);
        return b.getText() ? std::string(b.getText()) : std::string();
    }
    // False means the block did not load or ReadTB refused it. Faults inside the joint's own lines
    // do not show here: the version test gets true even for an unknown version and looks at the
    // syntax error count instead.
    static bool Read(SVsimpleJoint& j, const std::string& text)
    {
        TextBlock b;
        if (!b.LoadBlock(text.c_str())) return false;
        return j.ReadTB(b);
    }
};

TEST_F(SimpleJoint, TextRoundTripAndVersions)
{
    SVsimpleJoint j;
    const std::string fresh = Text(j);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // 0 when the text opens with the header, npos otherwise.
    EXPECT_EQ(fresh.rfind("begin <SVsimpleJoint(1.2)>", 0), 0u) << fresh;
    // Ten numbers come first, from xoff to rotation2; the empty quotes in eleventh place are the
    // unset method, and the final 0 is powerNormalise being false.
    EXPECT_NE(fresh.find("0 0 0 0 0 0 0 0 0 0 \"\" 0 // xoff yoff xalign yalign h_tilt1 v_tilt1 rotation1 h_tilt2 "
                         "v_tilt2 rotation2 method powerNormalise"),
              std::string::npos)
        << fresh;

    j.alignment.xoff = 1.0;
    j.alignment.xalign = 2;
    j.h_tilt1 = 0.25;
    j.rotation2 = 7.5;
    j.method = 2;
    j.powerNormalise = true;
    const std::string text = Text(j);
    SVsimpleJoint back;
    ASSERT_TRUE(Read(back, text));
    // Comparing the whole text covers all written fields at once, including those still at their
    // defaults; the checks after it look at single members, so that a value lost on both sides
    // would show.
    EXPECT_EQ(Text(back), text) << "reads back as the same thing";
    EXPECT_EQ(back.alignment.xoff.GetValue(), 1);
    EXPECT_EQ(back.alignment.xalign, 2);
    EXPECT_TRUE(back.powerNormalise);

    // One row per text version. The fields are positional, so the same column means different
    // things: in the 1.0 line of nine values the ninth is the method, because neither rotation is
    // there, while in 1.1 the seventh is rotation1, the eighth h_tilt2 (3), the tenth rotation2
    // (5) and the eleventh the method (2).
    struct Row {
        const char* name;
        const char* block;
        int method;
        double rotation2, h_tilt2;
        bool unset, normalise;
        int syntaxErrors;
    } rows[] = {
        {"1.0: no rotations", "begin <SVsimpleJoint(1.0)>\n0 0 0 0 0 0 0 0 1\nend\n", 1, 0, 0, false, false, 0},
        {"1.1: rotations", "begin <SVsimpleJoint(1.1)>\n0 0 0 0 0 0 0 3 0 5 2\nend\n", 2, 5, 3, false, false, 0},
        {"1.2 unset method", "begin <SVsimpleJoint(1.2)>\n0 0 0 0 0 0 0 0 0 0 \"\" 1\nend\n", 0, 0, 0, true, true,
         0},
        {"1.2 line cut short: fields so far kept", "begin <SVsimpleJoint(1.2)>\n0 0 0 0 0 0 0 4 0\nend\n", 0, 0, 4,
         true, false, 2},
        {"2.0 not known: reset state", "begin <SVsimpleJoint(2.0)>\n0 0 0 0 0 0 0 9 0 9 1 1\nend\n", 0, 0, 0, true,
         false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SVsimpleJoint r;
        // Seeded with values no row expects in rotation2, so that a zero afterwards proves the
        // read put it there. In the 1.0 row, for instance, the text has neither a rotation nor a
        // normalise flag, yet both must come back as 0 and false.
        r.rotation2 = 9.0;
        r.powerNormalise = true;
        // The syntax error count runs on across reads, so each row is judged by the difference.
        const int before = GetSyntaxErrCount();
        EXPECT_TRUE(Read(r, row.block));
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(GetSyntaxErrCount() - before, row.syntaxErrors);
        EXPECT_EQ(r.method.GetValue(), row.method);
        EXPECT_EQ(r.method.IsUndefined(), row.unset);
        EXPECT_EQ(r.rotation2.GetValue(), row.rotation2);
        EXPECT_EQ(r.h_tilt2.GetValue(), row.h_tilt2);
        EXPECT_EQ(r.powerNormalise, row.normalise);
    }
}

// Inside a device's text, with offsets and tilts as expressions.
TEST_F(SimpleJoint, DeviceTextRoundTripWithExpressions)
{
    // Declared before the devices and so destroyed after them: their joints hold expressions that
    // refer to w in this space.
    zrNameSpace space;
    zrNamedVariable* w = new zrNamedVariable(&space);  // owned by the space
    ASSERT_TRUE(w->SetName("w"));
    w->SetValueOrExpression("0.5");
    zrRefPtr<SVcomponent> d(new SVcomponent);
    d->SetNameSpace(&space);
    d->insertSubElt(new proptest::TestSection(1.0), 1);
    d->insertSubElt(new proptest::TestSection(2.0), 2);
    // Inserting at 2 puts the joint between the two sections and moves the second one to position
    // 3, which is why three elements are expected after reading back.
    d->NewElement("SVsimpleJoint", 2);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    SVsimpleJoint* j = static_cast<SVsimpleJoint*>(d->Elt(2));
    j->alignment.xoff.SetExpression(&space, "2*w");
    j->v_tilt2.SetExpression(&space, "w+1");
    j->method = 1;
    TextBlock first;
    ASSERT_TRUE(d->WriteTB(first, nullptr));
    const std::string text = first.getText();
    EXPECT_NE(text.find("begin <SVsimpleJoint(1.2)>"), std::string::npos) << text;
    zrRefPtr<SVcomponent> back(new SVcomponent);
    // The same space as the first device's, so that the expressions in the text find w = 0.5: 2*w
    // gives 1 and w+1 gives 1.5.
    back->SetNameSpace(&space);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in)) << zrerr().chars();
    ASSERT_EQ(back->nElts(), 3);
    ASSERT_TRUE(back->Elt(2)->IsMainType(SVsimpleJoint::getStaticClassInfo()));
    SVsimpleJoint* r = static_cast<SVsimpleJoint*>(back->Elt(2));
    EXPECT_EQ(r->alignment.xoff.GetValue(), 1);
    EXPECT_EQ(r->v_tilt2.GetValue(), 1.5);
    EXPECT_EQ(r->method.GetValue(), 1);
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, nullptr));
    // Equal text shows that the expressions themselves were written again, not the numbers they
    // evaluate to.
    EXPECT_EQ(std::string(second.getText()), text);
    w->SetValueOrExpression("1");
    EXPECT_EQ(r->alignment.xoff.GetValue(), 2) << "the expression stays bound";
}

TEST_F(SimpleJoint, UnsetMethodFollowsTheDeviceNode)
{
    // Declared before the joint that is linked to it, so the node is still there when the joint is
    // destroyed.
    proptest::TestDeviceNode node;
    node.jointMethod = 2;
    SVsimpleJoint j;
    ASSERT_TRUE(Read(j, Text(j)));
    EXPECT_TRUE(j.method.IsUndefined());
    j.relink(&node);
    EXPECT_EQ(j.method.GetValue(), 2);
    // There is no second relink: the joint must see the node's new value through the existing
    // link, not keep the 2 it saw first.
    node.jointMethod = 1;
    EXPECT_EQ(j.method.GetValue(), 1);
    // A plain value no longer follows; the empty expression does again.
    wgtest::NamedInterp cmd("j", j);
    cmd.Run("j.method = 3");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(j.method.GetValue(), 3);
    // An empty expression makes the method unset again. The link to the node has survived the
    // plain 3, so the node's current 1 comes back without a relink.
    j.method.SetExpression(nullptr, "");
    EXPECT_EQ(j.method.GetValue(), 1);
}

TEST_F(SimpleJoint, PublishedMembersReachTheJoint)
{
    SVsimpleJoint j;
    wgtest::NamedInterp cmd("j", j);
    // The command names are not all the C++ ones: jalign reaches the member alignment, and
    // powernormalise is written in lower case.
    for (const char* line : {"j.jalign.xoff = 2", "j.jalign.yalign = 2", "j.h_tilt1 = 0.5", "j.v_tilt2 = 0.25",
                             "j.rotation1 = 3", "j.powernormalise = 1", "j.method = 2"}) {
        cmd.Run(line);
        ASSERT_FALSE(zrerr()) << line << ": " << zrerr().chars();
    }
    EXPECT_EQ(j.alignment.xoff.GetValue(), 2);
    EXPECT_EQ(j.alignment.yalign, 2);
    EXPECT_EQ(j.h_tilt1.GetValue(), 0.5);
    EXPECT_EQ(j.v_tilt2.GetValue(), 0.25);
    EXPECT_EQ(j.rotation1.GetValue(), 3);
    EXPECT_TRUE(j.powerNormalise);
    EXPECT_EQ(j.method.GetValue(), 2);
    double x, y, h, v;
    // The tilts come out as side 2 minus side 1: h is 0 - 0.5 = -0.5 and v is 0.25 - 0 = 0.25.
    // Only one side is set in each direction, so a swapped sign would show.
    j.GetOffsets(x, y, h, v, 0);
    EXPECT_EQ(h, -0.5);
    EXPECT_EQ(v, 0.25);
}

TEST_F(SimpleJoint, WeightsMixTiltsAndRotationsAndOffsetsStandAlone)
{
    SVsimpleJoint a, b, m;
    b.h_tilt1 = 4.0;
    b.v_tilt1 = 4.0;
    b.rotation1 = 4.0;
    m.method = 1;
    // The three weights act separately on the horizontal tilt, the vertical tilt and the rotation,
    // and give the share of b. With a at 0 and b at 4 the results are 0.25*4 = 1, 0.5*4 = 2 and
    // 1*4 = 4.
    m.SetToWeighted(&a, &b, WeightType(0.25, 0.5, 1));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(m.h_tilt1.GetValue(), 1);
    EXPECT_EQ(m.v_tilt1.GetValue(), 2);
    EXPECT_EQ(m.rotation1.GetValue(), 4);
    EXPECT_EQ(m.method.GetValue(), 1) << "the method is not mixed";
    // Alignment codes are discrete and cannot be mixed, so neighbours with different codes raise
    // an error.
    b.alignment.xalign = 1;
    m.SetToWeighted(&a, &b, WeightType(0.25, 0.5, 1));
    EXPECT_EQ(std::string(zrerr().chars()), "inconsistent alignments\n");
    zrerr().reset();
    // Without neighbours the offsets are xoff, yoff whatever the codes.
    m.alignment.xalign = 2;
    m.alignment.xoff = 1.5;
    m.alignment.yoff = -0.5;
    double x, y, h, v;
    m.GetOffsets(x, y, h, v, 0);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -0.5);
}

TEST_F(SimpleJoint, PowerNormalisationWithoutTilts)
{
    // Gaussians of different waists and indices: the raw overlaps do not
    // conserve power exactly (a truncated basis).
    auto a = MakeGuide(1.0, {{PG_GAUSS_X, 2}, {PG_GAUSS_X, 3.5}}, 40);
    auto b = MakeGuide(1.6, {{PG_GAUSS_X, 3}, {PG_GAUSS_Y, 2}}, 40);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    SVsimpleJoint j;
    j.method = 0;
    j.powerNormalise = true;
    j.rotation1 = 10;  // rotations do not stop it
    wgTRmatrix S;
    j.EvaluateJoint(S, a->List(), b->List(), nullptr, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Every input's transmitted and reflected power add up to one.
    for (int c = 1; c <= 2; ++c) {
        double left = 0, right = 0;
        for (int r = 1; r <= 2; ++r) {
            // std::norm is the squared magnitude, so these are sums of powers. The column c is the
            // input mode and the row r the output mode; lr and ll belong to inputs from the left,
            // rl and rr to inputs from the right.
            left += std::norm(S.lr(r, c)) + std::norm(S.ll(r, c));
            right += std::norm(S.rl(r, c)) + std::norm(S.rr(r, c));
        }
        EXPECT_NEAR(left, 1, 1e-12) << c;
        EXPECT_NEAR(right, 1, 1e-12) << c;
    }
    wgTRmatrix plain;
    j.powerNormalise = false;
    j.EvaluateJoint(plain, a->List(), b->List(), nullptr, nullptr);
    EXPECT_GT(std::fabs(std::norm(plain.lr(1, 1)) + std::norm(plain.lr(2, 1)) + std::norm(plain.ll(1, 1)) +
                        std::norm(plain.ll(2, 1)) - 1),
              1e-6)
        << "the test needs a record that does not conserve power by itself";
    // With a tilt: the diagnostic, and the overlap result as it is.
    calcDiagnostics.reset();
    j.h_tilt1 = 0.5;
    // The unnormalised result is taken first as the reference. With a tilt the flag must change
    // nothing, so the second run is compared exactly, without a tolerance.
    j.powerNormalise = false;
    wgTRmatrix raw;
    j.EvaluateJoint(raw, a->List(), b->List(), nullptr, nullptr);
    j.powerNormalise = true;
    j.EvaluateJoint(S, a->List(), b->List(), nullptr, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    bool found = false;
    // The lines are numbered from 1, hence the loop up to and including size().
    for (int i = 1; i <= calcDiagnostics.getLines().size(); ++i)
        found |= std::string(calcDiagnostics.getLines()[i].Chars()).find("power normalisation ignored in presence of "
                                                                         "nonzero tilts") != std::string::npos;
    EXPECT_TRUE(found);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) EXPECT_EQ(S.lr(r, c), raw.lr(r, c));
}

// Sections of PLANEGAUSS guides and joints between them, built by commands.
class JointDevice : public SimpleJoint {
protected:
    // Returns the error text, or an empty string on success, so that comparing with "" prints the
    // actual message when a command fails. Errors left by earlier commands are cleared first.
    std::string Run(const std::string& text)
    {
        zrerr().reset();
        cmd.Run(text);
        return zrerr() ? std::string(zrerr().chars()) : std::string();
    }
    // Must stay above cmd: members are initialised in order of declaration, and cmd is built from
    // *dev.
    zrRefPtr<SVcomponent> dev{new SVcomponent};
    wgtest::NamedInterp cmd{"dev", *dev};
};

// n = 1 | n = 1.5, length L | n = 1 at lambda 1: the Airy transmission.
TEST_F(JointDevice, FabryPerotFollowsTheAiryFormula)
{
    auto outer = MakeGuide(1.0, {{PG_PLANE, 0}});
    auto inner = MakeGuide(1.5, {{PG_PLANE, 0}});
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // The pointer is kept because the loop below changes the length of this section inside the
    // device.
    ListSection* cavity = new ListSection(inner.get(), 0);
    dev->insertSubElt(new ListSection(outer.get(), 0), 1);
    dev->insertSubElt(cavity, 2);
    dev->insertSubElt(new ListSection(outer.get(), 0), 3);
    // The second index already counts the first joint. After newsjoint(2) the order is section,
    // joint, cavity, section, so position 4 lies between the cavity and the last section; five
    // elements result, with joints at 2 and 4.
    for (const char* line : {"dev.newsjoint(2)", "dev.newsjoint(4)", "dev.eltlist[2].method = 0",
                             "dev.eltlist[4].method = 0"}) {
        ASSERT_EQ(Run(line), "") << line;
    }
    ASSERT_EQ(dev->nElts(), 5);
    // R is the power reflection of one interface, ((1.5 - 1)/(1.5 + 1))^2 = 0.04, and F the Airy
    // coefficient: 0.16/0.9216 = 0.173611.
    const double R = 0.04, F = 4 * R / ((1 - R) * (1 - R));
    EXPECT_NEAR(F, 0.173611, 1e-6);
    // The lengths run from the transmission minimum to a resonance. L = 1/6 gives a phase of pi/2,
    // s = 1 and a transmission of 1/1.173611 = 0.852; L = 1/3 gives pi, s = 0 and full
    // transmission.
    for (double L : {1.0 / 6, 0.25, 0.3, 1.0 / 3}) {
        SCOPED_TRACE(L);
        cavity->length = L;
        dev->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const double s = std::sin(2 * M_PI * 1.5 * L / 1.0);
        const cxd t = dev->smat.lr(1, 1), r = dev->smat.ll(1, 1);
        EXPECT_NEAR(std::norm(t), 1 / (1 + F * s * s), 1e-6);
        EXPECT_NEAR(std::norm(t) + std::norm(r), 1, 1e-6);
    }
}

// A power-normalised joint between unlike Gaussian guides, offset, set up
// by commands: the device's S matrix is unitary as a whole (every input's
// power adds up to one and the responses to different inputs are
// orthogonal) and reciprocal.  Normalising the responses from each side on
// their own broke both.
TEST_F(JointDevice, PowerNormalisedJointIsUnitaryAndReciprocal)
{
    auto a = MakeGuide(1.0, {{PG_GAUSS_X, 2}, {PG_GAUSS_X, 3.5}}, 40);
    auto b = MakeGuide(1.6, {{PG_GAUSS_X, 3}, {PG_GAUSS_Y, 2}, {PG_GAUSS_X, 2.5}}, 40);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    dev->insertSubElt(new ListSection(a.get(), 0), 1);
    dev->insertSubElt(new ListSection(b.get(), 0), 2);
    for (const char* line : {"dev.newsjoint(2)", "dev.eltlist[2].method = 0", "dev.eltlist[2].jalign.xoff = 0.7",
                             "dev.eltlist[2].powernormalise = 1"}) {
        ASSERT_EQ(Run(line), "") << line;
    }
    dev->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const wgTRmatrix& S = dev->smat;
    const int nL = 2, nR = 3;
    // The indexing below splits at nL, so the sizes are checked before any element is read.
    ASSERT_EQ(S.nLeft(), nL);
    ASSERT_EQ(S.nRight(), nR);
    // Column j of the whole S matrix [ll rl; lr rr], row i.
    auto at = [&](int i, int j) -> cxd {
        // Indices up to nL are left modes, the rest right modes counted from 1 again. With nL = 2,
        // i = 4 and j = 1 give r = 2 and c = 1, which is S.lr(2, 1): from left mode 1 into right
        // mode 2.
        const bool li = i <= nL, lj = j <= nL;
        const int r = li ? i : i - nL, c = lj ? j : j - nL;
        return li ? (lj ? S.ll(r, c) : S.rl(r, c)) : (lj ? S.lr(r, c) : S.rr(r, c));
    };
    for (int i = 1; i <= nL + nR; ++i)
        for (int j = 1; j <= nL + nR; ++j) {
            cxd p = 0;
            // This is element (i, j) of the conjugate transpose of S times S, which is the
            // identity for a unitary matrix. The diagonal holds each input's total power, the
            // other elements the overlap of two responses.
            for (int k = 1; k <= nL + nR; ++k) p += std::conj(at(k, i)) * at(k, j);
            EXPECT_NEAR(std::abs(p - (i == j ? 1.0 : 0.0)), 0, 1e-12) << i << "," << j;
            EXPECT_EQ(at(i, j), at(j, i)) << i << "," << j;
        }
    // The normalisation moves the record by what the truncated basis loses,
    // no more: the fundamental transmission stays near its raw value.
    ASSERT_EQ(Run("dev.eltlist[2].powernormalise = 0"), "");
    dev->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const cxd raw = dev->smat.lr(1, 1);
    EXPECT_GT(std::abs(raw), 0.5);
    EXPECT_LT(std::abs(at(nL + 1, 1) - raw), 0.1 * std::abs(raw));
}

TEST_F(JointDevice, JointCheckAdvisesSpecialComplete)
{
    auto a = MakeGuide(1.0, {{PG_PLANE, 0}});
    auto b = MakeGuide(1.5, {{PG_PLANE, 0}});
    dev->insertSubElt(new ListSection(a.get(), 0), 1);
    dev->insertSubElt(new ListSection(b.get(), 0), 2);
    ASSERT_EQ(Run("dev.newsjoint(2)"), "");
    SVsimpleJoint* j = static_cast<SVsimpleJoint*>(dev->Elt(2));
    int flags = 0;
    ZRMessage check("RECEIVERS:SVelement;", SVMSG_JOINTCHECK, &flags, nullptr);
    // Has to be on before the advice is asked for; the end of the test shows the same joint
    // getting 0 with it off.
    SpecialAllowed() = true;
    EXPECT_EQ(j->SpecialCompleteAdvice(), 3 * 256);
    dev->sendMessage(check);
    EXPECT_EQ(flags, 1);
    ZRMessage fix("RECEIVERS:SVelement;", SVMSG_JOINTFIX, nullptr, nullptr);
    // The check message only reported through flags; this one acts on the advice and writes the
    // method into the joint.
    dev->sendMessage(fix);
    EXPECT_EQ(j->method.GetValue(), 3);
    EXPECT_FALSE(j->method.IsUndefined()) << "a plain 3 that no longer follows the device";
    dev->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // The Fresnel amplitude between indices 1 and 1.5, scaled to power: 2*sqrt(1.5)/2.5 = 0.9798,
    // whose square 0.96 is one minus the 0.04 reflected.
    EXPECT_NEAR(std::abs(dev->smat.lr(1, 1) - 2 * std::sqrt(1.5) / 2.5), 0, 1e-6);
    // Rotations that differ by 1e-5 degrees: back to complete.
    j->rotation2 = 1e-5;
    EXPECT_EQ(j->SpecialCompleteAdvice(), 0);
    // Cleared so that the 2 is the answer to this message alone.
    flags = 0;
    dev->sendMessage(check);
    EXPECT_EQ(flags, 2);
    SpecialAllowed() = false;
    // With the rotations equal again, SpecialAllowed is the only reason left for the advice to be
    // 0.
    j->rotation2 = 0.0;
    EXPECT_EQ(j->SpecialCompleteAdvice(), 0) << "the solver refuses";
}

// A shared engine busy elsewhere: the joint makes a private one and leaves
// the shared lock as it found it.
TEST_F(SimpleJoint, BusySharedEngineGivesAPrivateOne)
{
    auto a = MakeGuide(1.0, {{PG_PLANE, 0}});
    auto b = MakeGuide(1.5, {{PG_PLANE, 0}});
    SpecialAllowed() = true;
    wgCalcEngineHandle h(a->List());
    wgCalcEngine* shared = h.GetEngine(kPlaneGaussId);
    ASSERT_FALSE(zrerr());
    // The handshake between the threads: 1 means the holder has been through its TryEnter, 2 asks
    // it to leave the lock, 3 that it has done so.
    std::atomic<int> state{0};
    std::thread holder([&] {
        shared->lock.TryEnter();
        state = 1;
        while (state.load() != 2) std::this_thread::yield();
        shared->lock.Exit();
        state = 3;
    });
    while (state.load() != 1) std::this_thread::yield();
    SVsimpleJoint j;
    j.method = 3;
    wgTRmatrix S;
    // Must finish without waiting for the shared lock. The holder gives it up only when state
    // becomes 2, which is set further down, so a joint that waited would hang here.
    j.EvaluateJoint(S, a->List(), b->List(), nullptr, nullptr);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NEAR(std::abs(S.lr(1, 1) - 2 * std::sqrt(1.5) / 2.5), 0, 1e-12);
    state = 2;
    holder.join();
    // Neither engine is left locked by the joint.
    std::thread probe([&] {
        // Tried from a fresh thread, so that a lock still held by the test's own thread would show
        // even if it lets its holder in again.
        EXPECT_TRUE(shared->lock.TryEnter());
        shared->lock.Exit();
    });
    probe.join();
}

// A kill while the factors are computed leaves them empty; the next
// evaluation computes them.
TEST_F(SimpleJoint, KillDuringFactorsLeavesThemEmpty)
{
    auto a = MakeGuide(1.0, {{PG_GAUSS_X, 2}, {PG_GAUSS_Y, 2}, {PG_GAUSS_X, 3}}, 20);
    auto b = MakeGuide(1.5, {{PG_GAUSS_X, 2}}, 20);
    // Static because the hook is a plain function pointer, and only a lambda without captures
    // converts to one. The separate assignment is needed since a static is initialised only once,
    // even if the test is repeated in one process.
    static int breaths = 0;
    breaths = 0;
    void (*saved)() = zrProjectBreatheHook;
    zrProjectBreatheHook = [] {
        // Setting the error record is how the kill reaches the calculation; the fourth call lets
        // some work happen first.
        if (++breaths == 4) zrerr().set("killed\n");
    };
    SVsimpleJoint j;
    wgTRmatrix S;
    j.EvaluateJoint(S, a->List(), b->List(), nullptr, nullptr);
    // Put back before any check that can leave the test, so that the hook never outlasts it.
    zrProjectBreatheHook = saved;
    if (breaths == 0) GTEST_SKIP() << "this thread is not the main thread";
    ASSERT_TRUE(zrerr());
    EXPECT_EQ(a->List()->overlapData.get_rows(), 0);
    // The error record is the kill signal, so it has to be cleared before evaluating again.
    zrerr().reset();
    const long long runs = svOverlapFactorRuns();
    j.EvaluateJoint(S, a->List(), b->List(), nullptr, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // One row for each of the three modes of a; the run counter then shows that the factors were
    // computed anew.
    EXPECT_EQ(a->List()->overlapData.get_rows(), 3);
    EXPECT_GE(svOverlapFactorRuns() - runs, 1);
}

}  // namespace
