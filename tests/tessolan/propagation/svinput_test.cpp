// Input field definitions through the section node's "lhsinput" and
// "rhsinput": coefficients of single modes and vectors, beams and mode
// files overlapped with the modes of the PLANEGAUSS solver (closed forms:
// Gaussian overlaps, Fresnel transmission, polarisation), the mask, and the
// text blocks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>

#include "planegaussengine.h"
#include "proptestelements.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace {

using Cx = std::complex<double>;
using pgtest::PGMode;

// A device of one PLANEGAUSS list section under a test node at lambda 1.
class InputDefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        node.lambda = 1.0;
    }
    void TearDown() override
    {
        node.element = nullptr;
        dev = nullptr;
        zrerr().reset();
        for (const std::string& f : files) std::remove(f.c_str());
    }
    // The device holds one section on a guide of index n with these modes.
    void Device(double n, const std::vector<PGMode>& modes, int nx = 40)
    {
        node.element = nullptr;
        dev = nullptr;
        guide = pgtest::MakeGuide(n, modes, nx, 1.0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        dev = new SVcomponent;
        dev->insertSubElt(new pgtest::ListSection(guide.get(), 1.0), 1);
        node.element = dev.get();
    }
    std::string Run(const std::string& line)
    {
        zrerr().reset();
        const std::string out = cmd.Run(line);
        EXPECT_FALSE(zrerr()) << line << ": " << zrerr().chars();
        return out;
    }
    // The command's error message ("" when it succeeds).
    std::string Refused(const std::string& line)
    {
        zrerr().reset();
        cmd.Run(line);
        std::string m = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return m;
    }
    const Vector<Cx>& Coeffs(SVInputDefinition& d)
    {
        zrerr().reset();
        d.Update(nullptr);
        return d.coeffs;
    }
    double C1(SVInputDefinition& d)
    {
        const Vector<Cx>& c = Coeffs(d);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        return c.size() >= 1 ? std::norm(c[1]) : -1;
    }
    std::string TempName(const char* suffix)
    {
        const std::string f = "/tmp/svinput_test_" + std::to_string(getpid()) + "_" + std::to_string(files.size()) + "." +
                              suffix;
        files.push_back(f);
        return f;
    }
    // A Gaussian beam of waist 2 centred on the guide, from a medium of n0.
    void Beam(const char* side, double n0)
    {
        const std::string d = std::string("node.") + side;
        Run(d + ".inputtype = 3");
        Run(d + ".iproftype = 1");
        Run(d + ".gaussw = 2");
        Run(d + ".gaussh = 2");
        Run(d + ".n0 = " + std::to_string(n0));
    }

    proptest::TestDeviceNode node;
    wgtest::NamedInterp cmd{"node", node};
    std::unique_ptr<pgtest::PGGuide> guide;
    zrRefPtr<SVcomponent> dev;
    std::vector<std::string> files;
};

// The defaults light a device with its first mode from the left; single
// modes and vectors map onto the active modes.
TEST_F(InputDefs, ModeAndVectorCoefficients)
{
    Device(1.0, {{pgtest::PG_PLANE, 0}, {pgtest::PG_GAUSS_X, 2}});
    const Vector<Cx>& l = Coeffs(node.lhsInput);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[1], Cx(1));
    EXPECT_EQ(l[2], Cx(0));
    const Vector<Cx>& r = Coeffs(node.rhsInput);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[1], Cx(0));
    EXPECT_EQ(r[2], Cx(0));

    Run("node.lhsinput.cpt = 2");
    EXPECT_EQ(Coeffs(node.lhsInput)[2], Cx(1));
    Run("node.lhsinput.cpt = 3");
    Coeffs(node.lhsInput);
    ASSERT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "Input mode index was out of range");
    Run("node.lhsinput.cpt = 0");
    EXPECT_EQ(Coeffs(node.lhsInput)[1], Cx(0));
    EXPECT_FALSE(zrerr());

    // A vector: padded with zeros, extra amplitudes ignored, normalised.
    Run("node.lhsinput.inputtype = 2");
    const struct {
        const char* args;
        bool normalise;
        Cx c1, c2;
    } rows[] = {
        {"3,4", false, {3, 4}, {0, 0}},
        {"3,4", true, {0.6, 0.8}, {0, 0}},
        {"0,0,0,0", true, {0, 0}, {0, 0}},
        {"1,0,0,1,5,5", true, {1 / std::sqrt(2.0), 0}, {0, 1 / std::sqrt(2.0)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        Run(std::string("node.lhsinput.normalise = ") + (row.normalise ? "1" : "0"));
        Run(std::string("node.lhsinput.setvec(") + row.args + ")");
        const Vector<Cx>& c = Coeffs(node.lhsInput);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(c.size(), 2);
        EXPECT_NEAR(std::abs(c[1] - row.c1), 0, 1e-12);
        EXPECT_NEAR(std::abs(c[2] - row.c2), 0, 1e-12);
    }
    // setvec refusals leave the vector as it was.
    EXPECT_EQ(Refused("node.lhsinput.setvec()"), "no values specified!\n");
    EXPECT_EQ(Refused("node.lhsinput.setvec(1,2,3)"), "must have real-imag pairs!\n");
    EXPECT_EQ(node.lhsInput.vec.size(), 3);
    // setvec makes any definition a vector.
    Run("node.rhsinput.inputtype = 1");
    Run("node.rhsinput.inputtype = 2");
    Run("node.rhsinput.setvec(0,2)");
    EXPECT_EQ(node.rhsInput.inputType, SV_INPUT_VECTOR);
    EXPECT_EQ(Coeffs(node.rhsInput)[1], Cx(0, 2));
}

// Gaussian beams into the x-polarised Gaussian mode of waist 2 um: the
// overlap of equal Gaussians, their offset, Fresnel transmission between
// n0 and n and the polarisation (theta against the mode's E).
TEST_F(InputDefs, BeamCouplesAsTheClosedFormsSay)
{
    const struct {
        const char* what;
        double n, n0, xoff, theta, phi, gw;
        double expected;
    } rows[] = {
        {"matched", 1.5, 1.5, 0, 0, 0, 2, 1.0},
        {"from air", 1.5, 1.0, 0, 0, 0, 2, std::pow(2 * std::sqrt(1.5) / 2.5, 2)},
        {"offset", 1.0, 1.0, 1, 0, 0, 2, std::exp(-0.25)},
        {"45 deg", 1.0, 1.0, 0, 45, 0, 2, 0.5},
        {"45 deg, phi pi/2", 1.0, 1.0, 0, 45, M_PI / 2, 2, 0.5},
        {"45 deg, phi pi", 1.0, 1.0, 0, 45, M_PI, 2, 0.5},
        {"no width", 1.0, 1.0, 0, 0, 0, 0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Device(row.n, {{pgtest::PG_GAUSS_X, 2}}, 80);
        Beam("lhsinput", row.n0);
        Run("node.lhsinput.pivxy.xoff = " + std::to_string(row.xoff));
        Run("node.lhsinput.theta = " + std::to_string(row.theta));
        Run("node.lhsinput.phi = " + std::to_string(row.phi));
        Run("node.lhsinput.gaussw = " + std::to_string(row.gw));
        EXPECT_NEAR(C1(node.lhsInput), row.expected, 1e-3);
        // The same beam entering from the right.
        Beam("rhsinput", row.n0);
        node.rhsInput.pivxy.xoff = row.xoff;
        node.rhsInput.theta = row.theta;
        node.rhsInput.phi = row.phi;
        node.rhsInput.gaussw = row.gw;
        EXPECT_NEAR(C1(node.rhsInput), C1(node.lhsInput), 1e-9);
    }
}

// The field shown for a mode is the mode; for a vector, the superposition
// of the modes it names.
TEST_F(InputDefs, DisplayedInputField)
{
    Device(1.0, {{pgtest::PG_GAUSS_X, 2}, {pgtest::PG_GAUSS_Y, 3}}, 20);
    wgEVlistImpl* l = guide->List();
    Run("node.lhsinput.cpt = 2");
    wgVMProfile* shown = node.lhsInput.GetInputField();
    EXPECT_EQ(shown, l->getActiveEV(2)->profile.Profile()) << zrerr().chars();
    Run("node.lhsinput.cpt = 3");
    EXPECT_EQ(node.lhsInput.GetInputField(), nullptr);
    Run("node.lhsinput.inputtype = 2");
    Run("node.lhsinput.setvec(0,2,3,0)");
    wgVMProfile* f = node.lhsInput.GetInputField();
    ASSERT_NE(f, nullptr) << zrerr().chars();
    wgVMProfile& m1 = *l->getActiveEV(1)->profile.Profile();
    wgVMProfile& m2 = *l->getActiveEV(2)->profile.Profile();
    wgVMPLine a, b, c;
    f->GetLine(a, 7);
    m1.GetLine(b, 7);
    m2.GetLine(c, 7);
    for (int comp : {0, 1, 3, 4}) {
        const Cx expected = Cx(0, 2) * Cx(b.re[comp][12]) + 3.0 * Cx(c.re[comp][12]);
        EXPECT_NEAR(std::abs(Cx(a.re[comp][12], a.im[comp][12]) - expected), 0, 1e-5 * (1 + std::abs(expected)));
    }
}

// Tilts: a small one couples as the closed form of a tilted Gaussian,
// exp(-(k n0 w0 sin th / 2)^2); one of 90 degrees never enters.
TEST_F(InputDefs, TiltedBeam)
{
    Device(1.0, {{pgtest::PG_GAUSS_X, 2}}, 80);
    Beam("lhsinput", 1.0);
    Run("node.lhsinput.h_tilt = 2");
    const double k = 2 * M_PI, s = std::sin(2 * M_PI / 180);
    EXPECT_NEAR(C1(node.lhsInput), std::exp(-std::pow(k * 2 * s, 2) / 4), 2e-3);
    Run("node.lhsinput.h_tilt = 90");
    Coeffs(node.lhsInput);
    ASSERT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "beam axis lies in the input plane (tilt of 90 degrees)\n");
}

// A mode file of the normalised mode is that mode from the left; flipped,
// it travels to the left.  Other suffixes and incomplete files are refused,
// and a changed file is read again.
TEST_F(InputDefs, ModeFileCases)
{
    Device(1.0, {{pgtest::PG_GAUSS_X, 2}}, 40);
    wgVMProfile* mode = guide->List()->getActiveEV(1)->profile.Profile();
    ASSERT_NE(mode, nullptr);
    const std::string amf = TempName("amf"), partial = TempName("amf"), upper = TempName("AMF");
    mode->writeAMF(amf.c_str(), WG_CPT_ALL);
    mode->writeAMF(partial.c_str(), WG_CPT_EX | WG_CPT_EY | WG_CPT_HX);
    mode->writeAMF(upper.c_str(), WG_CPT_ALL);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (SVInputDefinition* d : {&node.lhsInput, &node.rhsInput}) {
        d->inputType = SV_INPUT_FILE;
        d->fname = amf.c_str();
    }
    EXPECT_NEAR(std::sqrt(C1(node.lhsInput)), 1, 1e-4);
    EXPECT_NEAR(C1(node.rhsInput), 0, 1e-8);
    Run("node.lhsinput.flipvmp = 1");
    Run("node.rhsinput.flipvmp = 1");
    EXPECT_NEAR(C1(node.lhsInput), 0, 1e-8);
    EXPECT_NEAR(std::sqrt(C1(node.rhsInput)), 1, 1e-4);

    node.lhsInput.fname = upper.c_str();
    Coeffs(node.lhsInput);
    ASSERT_TRUE(zrerr());
    EXPECT_EQ(std::string(zrerr().chars()), "unrecognised suffix in mode file\n\"" + upper + "\"");
    node.lhsInput.fname = partial.c_str();
    Coeffs(node.lhsInput);
    ASSERT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "fields missing from amf/bmf file - need Ex,Ey,Hx,Hy");

    // The file's date is an input: a new file under the old name counts.
    node.lhsInput.fname = amf.c_str();
    node.lhsInput.flipvmp = false;
    EXPECT_NEAR(C1(node.lhsInput), 1, 2e-4);
    const CheckSum before = node.lhsInput.GetCheckSum();
    wgVMProfile half(*mode);
    half.MultiplyBy(0.5);
    half.writeAMF(amf.c_str(), WG_CPT_ALL);
    struct utimbuf later {
        time_t(2000000000), time_t(2000000000)
    };
    ASSERT_EQ(utime(amf.c_str(), &later), 0);
    EXPECT_NEAR(C1(node.lhsInput), 0.25, 1e-4);
    EXPECT_FALSE(node.lhsInput.GetCheckSum() == before);
}

// Windows mask the field: 1 - (1 - t1)(1 - t2) where two overlap, their
// own transmission inside one, 0 outside all of them.
TEST_F(InputDefs, MaskCombinesOverlappingWindows)
{
    Device(1.0, {{pgtest::PG_PLANE, 0}}, 20);
    Run("node.lhsinput.inputtype = 3");
    Run("node.lhsinput.intensitywindows.insertwindow(1,0)");
    Run("node.lhsinput.intensitywindows.insertwindow(2,0)");
    Run("node.lhsinput.intensitywindows.list[1].setSize(8,8)");
    Run("node.lhsinput.intensitywindows.list[2].setSize(8,8)");
    Run("node.lhsinput.intensitywindows.list[1].tcoeff = 0.5");
    Run("node.lhsinput.intensitywindows.list[2].tcoeff = 0.5");
    Run("node.lhsinput.intensitywindows.list[2].jalign.xoff = 4");
    Array2d<double> M;
    node.lhsInput.BuildIntensityMask(M, 20, 20, 20, 20);
    // Columns i are x = i um: window 1 spans 6..14, window 2 10..18.
    EXPECT_DOUBLE_EQ(M[10][8], 0.5);
    EXPECT_DOUBLE_EQ(M[10][12], 0.75);
    EXPECT_DOUBLE_EQ(M[10][16], 0.5);
    EXPECT_DOUBLE_EQ(M[10][2], 0.0);
    EXPECT_DOUBLE_EQ(M[1][12], 0.0);
    // The plane wave through the masks keeps the amplitudes of the mask.
    wgVMProfile* f = node.lhsInput.GetInputField();
    ASSERT_NE(f, nullptr) << zrerr().chars();
    wgVMPLine a, b;
    f->GetLine(a, 12);
    f->GetLine(b, 8);
    const Cx inBoth(a.re[0][10], a.im[0][10]), inOne(b.re[0][10], b.im[0][10]);
    EXPECT_NEAR(std::abs(inBoth) / std::abs(inOne), 1.5, 1e-6);
}

// Blocks of every type read back as they were written; the readers'
// refusals and the older forms.
// Only the four input kinds are taken: any other value could not be written
// back into the device's text; the kind held is kept.
TEST_F(InputDefs, InputTypeOutsideTheFourKindsIsRefused)
{
    Device(1.0, {{pgtest::PG_PLANE, 0}});
    Run("node.lhsinput.inputtype = 2");
    for (const char* v : {"0", "5", "-1", "two", "2.5", "3x", "\"4 4\""}) {
        SCOPED_TRACE(v);
        const std::string shown = std::string(v) == "\"4 4\"" ? "4 4" : v;
        EXPECT_EQ(Refused(std::string("node.lhsinput.inputtype = ") + v),
                  "inputtype: input type must be 1 (one mode), 2 (vector), 3 (beam) or 4 (mode file), not \"" + shown +
                      "\"\n");
        EXPECT_EQ(node.lhsInput.inputType, 2);
    }
    Run("node.lhsinput.inputtype = 4");
    EXPECT_EQ(node.lhsInput.inputType, 4);
}

TEST_F(InputDefs, TextBlocksRoundTrip)
{
    Device(1.0, {{pgtest::PG_PLANE, 0}});
    auto written = [](SVInputDefinition& d) {
        TextBlock b;
        d.WriteTB(b);
        return b.getText() ? std::string(b.getText()) : std::string();
    };
    auto readInto = [](SVInputDefinition& d, const std::string& text) {
        TextBlock b;
        if (!b.LoadBlock(text.c_str())) return false;
        return d.ReadTB(b);
    };
    SVInputDefinition& d = node.lhsInput;
    Run("node.lhsinput.cpt = 2");
    std::vector<std::string> texts;
    texts.push_back(written(d));
    Run("node.lhsinput.inputtype = 2");
    Run("node.lhsinput.normalise = 1");
    Run("node.lhsinput.setvec(1.5,-2,0.125,3e-7,1,1,2,2,3,3,4,4,5,5)");
    texts.push_back(written(d));
    Run("node.lhsinput.inputtype = 3");
    Run("node.lhsinput.iproftype = 1");
    Run("node.lhsinput.phasetype = 1");
    Run("node.lhsinput.gaussw = 2.5");
    Run("node.lhsinput.h_tilt = 1.25");
    Run("node.lhsinput.pivxy.xalign = 2");
    Run("node.lhsinput.intensitywindows.insertwindow(1,1)");
    texts.push_back(written(d));
    Run("node.lhsinput.inputtype = 4");
    d.fname = "/tmp/a name with blanks.amf";
    Run("node.lhsinput.flipvmp = 1");
    texts.push_back(written(d));
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        SVInputDefinition copy(&node, SV_SIDE_LHS);
        ASSERT_TRUE(readInto(copy, t));
        EXPECT_EQ(written(copy), t);
        EXPECT_FALSE(GetSyntaxErrFlag());
    }
    // Vector lines end at an indented ENDVEC; an odd count is refused.
    SVInputDefinition v(&node, SV_SIDE_LHS);
    ASSERT_TRUE(readInto(v, "begin <SVInputDefinition(2.2)>\n2\n0\nSTARTVEC\n1 2 3 4\n   ENDVEC\nend\n"));
    ASSERT_EQ(v.vec.size(), 2);
    EXPECT_EQ(v.vec[2], Cx(3, 4));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readInto(v, "begin <SVInputDefinition(2.2)>\n2\n0\nSTARTVEC\n1 2 3\nENDVEC\nend\n"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("syntax error in vector inputs. Must come in pairs!\n"),
              std::string::npos);
    // Minor version 0 of a mode file: a bare name, NULL for none.
    SVInputDefinition f(&node, SV_SIDE_LHS);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(readInto(f, "begin <SVInputDefinition(2.0)>\n4\nmode.amf\nend\n"));
    const std::string missing = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(f.fname.Chars(), "mode.amf");
    EXPECT_FALSE(f.flipvmp);
    EXPECT_NE(missing.find("could not load mask regions\n"), std::string::npos);
    ASSERT_TRUE(readInto(f, "begin <SVInputDefinition(2.0)>\n4\nNULL\nend\n"));
    EXPECT_STREQ(f.fname.Chars(), "");
    // Names from a file are bounded.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readInto(f, "begin <SVInputDefinition(2.2)>\n4\n0 \"" + std::string(5000, 'a') + "\"\nend\n"));
    testing::internal::GetCapturedStdout();
    // Old majors and types out of range.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readInto(f, "begin <SVInputDefinition(1.0)>\n1\n1\nend\n"));
    EXPECT_FALSE(readInto(f, "begin <SVInputDefinition(2.2)>\n7\nend\n"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SVInputDefinition data version (1,0) not supported"), std::string::npos);
    EXPECT_NE(out.find("input type out of range\n"), std::string::npos);
    // A mode index is read whole: one that does not fit is refused with a
    // message naming it, never wrapped into another mode's index.
    for (const char* cpt : {"1000000000000", "2147483648", "-99999999999"}) {
        SCOPED_TRACE(cpt);
        SVInputDefinition m(&node, SV_SIDE_LHS);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(readInto(m, std::string("begin <SVInputDefinition(2.2)>\n1\n") + cpt + "\nend\n"));
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find(std::string("cpt = ") + cpt + " is outside its allowed range: -2147483647 to 2147483647\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(m.cpt, 1) << "the index held is kept";
        ResetSyntaxErrFlag();
    }
}

// Interpolated devices mix like definitions and refuse unlike ones; a
// copy keeps its own side.
TEST_F(InputDefs, WeightingAndCopies)
{
    Device(1.0, {{pgtest::PG_PLANE, 0}});
    SVInputDefinition a(&node, SV_SIDE_LHS), b(&node, SV_SIDE_LHS), m(&node, SV_SIDE_LHS);
    const WeightType w(0.5, 0.25, 0.75);
    struct Case {
        int ta, tb, tm;
        const char* error;
    };
    const Case cases[] = {{1, 2, 1, "incompatible input types\n"}, {2, 2, 1, "incompatible input types\n"}};
    for (const Case& c : cases) {
        a.inputType = c.ta;
        b.inputType = c.tb;
        m.inputType = c.tm;
        zrerr().reset();
        m.SetToWeighted(a, b, w);
        ASSERT_TRUE(zrerr());
        EXPECT_STREQ(zrerr().chars(), c.error);
    }
    a.inputType = b.inputType = m.inputType = SV_INPUT_MODE;
    b.cpt = 2;
    zrerr().reset();
    m.SetToWeighted(a, b, w);
    EXPECT_STREQ(zrerr().chars(), "canot interpolate different input modes\n");
    a.inputType = b.inputType = m.inputType = SV_INPUT_BEAM;
    b.iprofType = 1;
    zrerr().reset();
    m.SetToWeighted(a, b, w);
    EXPECT_STREQ(zrerr().chars(), "incompatible intensity profiles\n");
    a.iprofType = m.iprofType = 1;
    a.h_tilt = 2.0;
    b.h_tilt = 4.0;
    a.n0 = 1.0;
    b.n0 = 2.0;
    zrerr().reset();
    m.SetToWeighted(a, b, w);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(m.h_tilt.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(m.n0.GetValue(), 1.75);
    a.inputType = b.inputType = m.inputType = SV_INPUT_VECTOR;
    a.vec.alloc(2);
    a.vec[1] = 1;
    a.vec[2] = 7;
    b.vec.alloc(1);
    b.vec[1] = Cx(0, 4);
    m.SetToWeighted(a, b, w);
    ASSERT_EQ(m.vec.size(), 1);
    EXPECT_NEAR(std::abs(m.vec[1] - Cx(0.25, 3)), 0, 1e-15);

    SVInputDefinition r(&node, SV_SIDE_RHS);
    r = m;
    EXPECT_EQ(r.Side(), SV_SIDE_RHS);
    EXPECT_EQ(r.inputType, SV_INPUT_VECTOR);
    EXPECT_EQ(r.vec.size(), 1);
}

}  // namespace
