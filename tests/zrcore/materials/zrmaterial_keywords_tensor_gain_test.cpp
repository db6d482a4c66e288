/*
 * Feeds single definition keywords with their argument text to a material's ReadDef, then compares
 * the stored fields, the selected model functions and the error text. Read puts the arguments into
 * a temporary file, moves the pending error into err and leaves the file where the reader stopped,
 * so that Rest can show what was consumed. The shared material rec keeps its state from one Read
 * to the next within a test; where earlier keywords would interfere, a test passes a material of
 * its own. The closing tests also call the orientation reader directly and follow its matrices
 * into crystal axes and electro-optic coefficients.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zralloy.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/materials/zrorientation.h"

namespace {

// Names the protected models, so that a test can see which one a keyword
// selected.
struct Models : MaterB {
    // C++ lets a derived class form a pointer to a protected member only through its own name, so
    // these say &Models:: although the functions are inherited. The results are compared with
    // epsFn, rixFn and the like, and no Models object is needed.
    static EpsModel Poly() { return &Models::PolyPermittivity; }
    static EpsModel Expression() { return &Models::ExpressionPermittivity; }
    static EpsModel MuExpression() { return &Models::ExpressionPermeability; }
    static EpsModel Debye() { return &Models::epsDebye; }
    static EpsModel DrudeLorentz() { return &Models::epsDrudeLorentz; }
    static EpsModel MuDrudeLorentz() { return &Models::muDrudeLorentz; }
    static TensorModel IndexFromEpsMu() { return &Models::RIXFromEpsMu; }
    static TensorModel LossFromEpsMu() { return &Models::AlphaFromEpsMu; }
    static TensorModel PolyIndex() { return &Models::polyRIX; }
};

// The file of the latest Read stays open for Rest and is closed by the next Read or by TearDown,
// so Rest needs a Read before it.
class Keys2 : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override
    {
        zrerr().reset();
        if (f) std::fclose(f);
    }
    // Reads `word` with `args` as the rest of the file through the
    // material's keyword reader; returns its result and leaves the error
    // text in err.
    bool Read(const char* word, const std::string& args, MaterB* target = nullptr)
    {
        if (f) std::fclose(f);
        // A tmpfile stream is open for both writing and reading, and it disappears when closed. C
        // asks for a positioning call between the two, which the rewind supplies while going back
        // to the start.
        f = std::tmpfile();
        std::fputs(args.c_str(), f);
        std::rewind(f);
        // Drops whatever was pending before, so err holds the text of this keyword alone. The
        // reset after it keeps that text out of the next step.
        zrerr().reset();
        const bool r = (target ? target : &rec)->ReadDef(word, f);
        err = zrerr().chars();
        zrerr().reset();
        return r;
    }
    // What is left unread in the file.
    std::string Rest()
    {
        // Reads up to the end of the file, so a second call without a new Read gives an empty
        // string.
        std::string s;
        int c;
        while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
        return s;
    }
    MaterB rec{"mat"};
    std::string err;
    FILE* f = nullptr;
};

// The false result is the only sign of an unknown word: no text is consumed and no message is
// left, so reporting it is up to the caller.
TEST_F(Keys2, UnknownWordIsRefusedWithoutReading)
{
    EXPECT_FALSE(Read("NOT_A_KEYWORD", "3 1 2 3\n"));
    EXPECT_EQ("3 1 2 3\n", Rest());
    EXPECT_EQ("", err);
}

TEST_F(Keys2, DcIndex)
{
    // The dn values are added to the isotropic 1.5: xx becomes 1.5 + 0.01, zz becomes 1.5 - 0.02
    // and yy stays. Spaces around the equals sign are optional, and dnxy passes without a message
    // and without changing the diagonal.
    EXPECT_TRUE(Read("RIX_DC", "1.5 dnxx = 0.01 dnzz=-0.02 dnxy = 7\nnext"));
    EXPECT_EQ("", err);
    EXPECT_DOUBLE_EQ(1.51, rec.nDC.xx.GetValue());
    EXPECT_DOUBLE_EQ(1.5, rec.nDC.yy.GetValue());
    EXPECT_DOUBLE_EQ(1.48, rec.nDC.zz.GetValue());
    // The keyword has consumed its own line end, so there is nothing left to skip and the unread
    // text begins with the following line.
    EXPECT_FALSE(rec.skipRestOfLine);
    EXPECT_EQ("next", Rest());
    // An empty list is not an error. It sets the index to 0 and so replaces the 1.5 read before.
    Read("RIX_DC", "\n");
    EXPECT_EQ("", err);
    EXPECT_EQ(0.0, rec.nDC.yy.GetValue());
    Read("RIX_DC", "abc\n");
    EXPECT_EQ("missing isotropic dc in RIX_DC\n", err);
    Read("RIX_DC", "2 nxx = 1\n");
    EXPECT_EQ("expected \"dnij\" in RIX_DC\n", err);
    // A name far beyond the 31-character bound is cut, not written past it.
    Read("RIX_DC", "2 " + std::string(300, 'q') + " = 1\n");
    EXPECT_EQ("expected \"dnij\" in RIX_DC\n", err);
    // The overlong line is reported but also consumed to its end, so reading can go on at END.
    Read("RIX_DC", "2 " + std::string(5000, ' ') + "dnxx = 1\nEND");
    EXPECT_NE(std::string::npos, err.find("longer than"));
    EXPECT_EQ("END", Rest());
}

TEST_F(Keys2, AxisRotation)
{
    // Angles and sources are in the order x, y, z. A source of 0 means a plain number, 1 means
    // USE_MX and 2 means USE_MY; axis names and flags are matched without regard to case. An angle
    // of 1e-9 is stored but too small to switch on tensorRotat, while 0.5 does.
    struct Case {
        const char* line;
        bool rotat;
        double angle[3];
        int source[3];
        const char* err;
    } cases[] = {
        {"phiY 0\n", false, {0, 0, 0}, {0, 0, 0}, ""},
        {"phiY 1e-9\n", false, {0, 1e-9, 0}, {0, 0, 0}, ""},
        {"phiy 0.5\n", true, {0, 0.5, 0}, {0, 0, 0}, ""},
        {"PHIZ use_mx\n", true, {0, 0, 0}, {0, 0, 1}, ""},
        {"phiX USE_MY\n", true, {0, 0, 0}, {2, 0, 0}, ""},
        {"\n", false, {0, 0, 0}, {0, 0, 0}, "expected phiX or phiZ in MP_RIX_ANIROTATION\n"},
        {"theta 3\n", false, {0, 0, 0}, {0, 0, 0}, "expected phiX, phiY or phiZ in MP_RIX_ANIROTATION\n"},
        {"phiX foo\n",
         false,
         {0, 0, 0},
         {0, 0, 0},
         "expected a number or flags USE_MX or USE_MY in MP_RIX_ANIROTATION foo\n"},
    };
    for (const Case& c : cases) {
        // A new material for each line, since an axis set by one row would otherwise still be
        // there for the next.
        MaterB r("rot");
        Read("RIX_ANIROTATION", c.line, &r);
        EXPECT_EQ(c.err, err) << c.line;
        EXPECT_EQ(c.rotat, r.tensorRotat) << c.line;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(c.angle[a], r.rotAngle[a]) << c.line;
            EXPECT_EQ(c.source[a], r.rotAngleSource[a]) << c.line;
        }
    }
    // Set by hand to stand for a full tensor read earlier. The conflict must be found before the
    // angle takes effect, so tensorRotat stays false although 30 would otherwise turn it on.
    rec.epsFull = true;
    Read("RIX_ANIROTATION", "phiZ 30\n");
    EXPECT_EQ("Conflict between PERMITT_ANI_TENSOR and MP_RIX_ANIROTATION\n", err);
    EXPECT_FALSE(rec.tensorRotat);
}

TEST_F(Keys2, FullTensorsAndOpticalActivity)
{
    // All-zero elements leave the scalar models in force.
    Read("PERMITT_ANI_TENSOR", "epsxx = (0,0) epsyz = (0,0)\n");
    EXPECT_EQ("", err);
    EXPECT_FALSE(rec.epsFull);
    Read("PERMITT_ANI_TENSOR", "epsxx = (2.25,0.1) epszy = (0,0.02) epsqq = (1,0)\n");
    EXPECT_EQ("expected exp** in MP_PERMITT_ANI_TENSOR\n", err);
    EXPECT_TRUE(rec.epsFull);  // decided on the elements read before the error
    // The two elements ahead of the bad name stay stored, and zy has a place of its own because
    // the tensor need not be symmetric.
    EXPECT_EQ(std::complex<double>(2.25, 0.1), rec.epsTensor.xx);
    EXPECT_EQ(std::complex<double>(0, 0.02), rec.epsTensor.zy);
    Read("PERMEAB_ANI_TENSOR", "muxx = (1,0) muyy = (1,0) muzz = (1.5,0)\n");
    EXPECT_EQ("", err);
    EXPECT_TRUE(rec.muFull);
    EXPECT_EQ(std::complex<double>(1.5, 0), rec.muTensor.zz);

    // Every other anisotropy flag refuses the full tensor.
    for (int which = 0; which < 5; ++which) {
        MaterB r("aniso");
        // The array points into the r of this pass, so one index sets a single flag on an
        // otherwise fresh material.
        bool* flags[5] = {&r.tensorRotat, &r.opticRotat, &r.rixAnisoPoly, &r.rixAnisotropic, &r.lossAnisotropic};
        *flags[which] = true;
        Read("PERMITT_ANI_TENSOR", "epsxx = (2,0)\n", &r);
        EXPECT_EQ("conflict between PERMITT_ANI_TENSOR and other anisotropic paramters\n", err) << which;
        EXPECT_FALSE(r.epsFull);
    }

    MaterB r("active");
    // One element other than zero is enough to set opticRotat; the zero for yz beside it does not
    // matter.
    Read("PERMITT_IMAG_OFFDIAG", "epsImxy = 0.01 epsImyz = 0\n", &r);
    EXPECT_EQ("", err);
    EXPECT_EQ(0.01, r.epsImOffDiag[0]);
    EXPECT_TRUE(r.opticRotat);
    // Two kinds of wrong name get different messages: epsImxx has the right prefix but lies on the
    // diagonal, while gxy lacks the prefix.
    Read("PERMITT_IMAG_OFFDIAG", "epsImxx = 1\n", &r);
    EXPECT_NE(std::string::npos, err.find("expected off-diagonal elements in MP_PERMITT_IMAG_OFFDIAG"));
    Read("PERMITT_IMAG_OFFDIAG", "gxy = 1\n", &r);
    EXPECT_EQ("expected expIm** in PERMITT_IMAG_OFFDIAG\n", err);
    r.epsFull = true;
    Read("PERMITT_IMAG_OFFDIAG", "epsImxz = 1\n", &r);
    EXPECT_EQ("Conflict between PERMITT_ANI_TENSOR and MP_PERMITT_IMAG_OFFDIAG\n", err);
    // The refused line must not reach the stored elements.
    EXPECT_EQ(0.0, r.epsImOffDiag[1]);
}

// Follows epsFn, rixFn and epsModel as one keyword comes after another. In epsModel, 1 goes with
// an expression, 2 with a polynomial and 3 with Debye. A second kind of model is reported, yet it
// still replaces the first.
TEST_F(Keys2, PermittivityModelsAndTheirConflicts)
{
    Read("PERMITTIVITY_POLYL", "1 2.25\n");
    EXPECT_EQ("", err);
    EXPECT_EQ(2.25, rec.epsConst);
    EXPECT_EQ(2, rec.epsModel);
    EXPECT_TRUE(rec.epsFn == Models::Poly());
    EXPECT_TRUE(rec.rixFn == Models::PolyIndex());  // only the coefficients were stored
    // The constant parts of polynomials in different variables are summed in epsConst: 2.25 + 0.5
    // = 2.75.
    Read("PERMITTIVITY_POLYT", "1 0.5\n");
    EXPECT_EQ(2.75, rec.epsConst);
    Read("PERMITTIVITY_DEBYE", "1 1.7 2 1e-15\n");
    EXPECT_EQ("PERMITTIVITY_DEBYE being used while another permittivity flag has already been used in material mat\n",
              err);
    EXPECT_TRUE(rec.epsFn == Models::Debye());  // stored all the same
    EXPECT_EQ(1.7, rec.epsInftyValue);
    EXPECT_EQ(1e-15, rec.epsTermTau[0]);
    // A one-term polynomial after a Debye model is a syntax error.
    MaterB d("deb");
    // The numbers are the count 2, the value at infinity 1.5, then pairs of strength and time: (1,
    // 1e-12) and (0.5, 2e-15). Index 1 below is therefore the second pair.
    Read("PERMITTIVITY_DEBYE", "2 1.5 1 1e-12 0.5 2e-15\n", &d);
    EXPECT_EQ("", err);
    // Debye switches the index and loss functions too, whereas the polynomial keyword above left
    // rixFn as it was.
    EXPECT_TRUE(d.rixFn == Models::IndexFromEpsMu());
    EXPECT_TRUE(d.alphaFn == Models::LossFromEpsMu());
    EXPECT_EQ(3, d.epsModel);
    EXPECT_EQ(0.5, d.epsTermStrength[1]);
    Read("PERMITTIVITY_POLYX", "1 4.0\n", &d);
    EXPECT_EQ("syntax error in permittivity polyx in material deb\n", err);
    EXPECT_TRUE(d.epsFn == Models::Poly());
    EXPECT_EQ(4.0, d.epsConst);

    MaterB m("drude");
    // With a count of 0 the next two numbers go to epsDrudeGamma and epsDrudePlasma, and
    // epsInftyValue is 1.0. With terms, as in the permeability line below, the number after the
    // count is the value at infinity instead.
    Read("PERMITTIVITY_DRUDELORENTZ", "0 1e14 1.37e16\n", &m);
    EXPECT_EQ("", err);
    EXPECT_TRUE(m.epsFn == Models::DrudeLorentz());
    EXPECT_TRUE(m.rixFn == Models::IndexFromEpsMu());
    EXPECT_TRUE(m.usesEpsilonFn);
    EXPECT_EQ(0, m.epsTerms);
    EXPECT_EQ(1.0, m.epsInftyValue);
    EXPECT_EQ(1e14, m.epsDrudeGamma);
    EXPECT_EQ(1.37e16, m.epsDrudePlasma);
    EXPECT_TRUE(m.epsTermStrength.empty());
    MaterB l("lorentz");
    // The terms may be spread over several lines. Each is strength, damping and resonance, so 4 5
    // 6 fill index 1 of the three arrays.
    Read("PERMEABILITY_DRUDELORENTZ", "2 1.2\n 1 2 3\n 4 5 6\n", &l);
    EXPECT_EQ("", err);
    EXPECT_TRUE(l.muFn == Models::MuDrudeLorentz());
    EXPECT_TRUE(l.rixFn == Models::PolyIndex());  // a permeability alone keeps the index model
    EXPECT_FALSE(l.usesEpsilonFn);
    EXPECT_EQ(2, l.muTerms);
    EXPECT_EQ(1.2, l.muInftyValue);
    EXPECT_EQ(4.0, l.muTermStrength[1]);
    EXPECT_EQ(5.0, l.muTermDamping[1]);
    EXPECT_EQ(6.0, l.muTermResonance[1]);
    Read("PERMEABILITY_EXPRESSION", "\"1+x\"\n", &l);
    EXPECT_EQ(
        "PERMEABILITY_EXPRESSION being used while another permeability flag has already been used in "
        "material lorentz\n",
        err);
    EXPECT_TRUE(l.muFn == Models::MuExpression());

    MaterB e("expr");
    // Without quotes the text is refused and the model stays as it was, so the correct line after
    // it causes no conflict message.
    Read("PERMITTIVITY_EXPRESSION", "no quotes here\n", &e);
    EXPECT_EQ("expected quotes in PERMITTIVITY_EXPRESSION\n", err);
    EXPECT_TRUE(e.epsFn == Models::Poly());
    Read("PERMITTIVITY_EXPRESSION", "\"2.25 + 0.1*x\"\n", &e);
    EXPECT_EQ("", err);
    EXPECT_TRUE(e.epsFn == Models::Expression());
    EXPECT_EQ(1, e.epsModel);
    ASSERT_NE(nullptr, e.epsExpr);
    // The expression is the permittivity and the index its square root.
    EXPECT_DOUBLE_EQ(2.45, e.eps(2.0, 0.0, 1.55, 25).real());
    EXPECT_DOUBLE_EQ(std::sqrt(2.45), e.nr(2.0, 1.55, 25));
}

// A term count is bounded by what the rest of the file can hold: a short
// file cannot make the reader ask for gigabytes.
TEST_F(Keys2, TermCountsAreBoundedByTheFile)
{
    // A Drude-Lorentz term takes three numbers and a Debye term two. "3 1 1 2 3" promises nine
    // after the value at infinity but has three, so it is refused. "2 1 1 2 3 4" has exactly the
    // four it needs, even without a line end.
    struct Row {
        const char* name;
        const char* word;
        const char* args;
        bool refused;
        int terms;
    } rows[] = {
        {"drude-lorentz huge", "PERMITTIVITY_DRUDELORENTZ", "2000000000 1 1 2 3\n", true, 0},
        {"debye huge", "PERMITTIVITY_DEBYE", "1073741823 1 1 2\n", true, 0},
        {"permeability huge", "PERMEABILITY_DRUDELORENTZ", "999999999 1\n", true, 0},
        {"drude-lorentz too many for the text", "PERMITTIVITY_DRUDELORENTZ", "3 1 1 2 3\n", true, 0},
        {"drude-lorentz fits", "PERMITTIVITY_DRUDELORENTZ", "2 1 1 2 3 4 5 6\n", false, 2},
        {"debye fits exactly", "PERMITTIVITY_DEBYE", "2 1 1 2 3 4", false, 2},
        {"debye negative", "PERMITTIVITY_DEBYE", "-5\n", false, -5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MaterB m("terms");
        const bool ok = Read(row.word, row.args, &m);
        EXPECT_EQ(!row.refused, ok);
        if (row.refused) {
            EXPECT_NE(std::string::npos, err.find("terms, more than")) << err;
            // For a refused count just the result and the message are compared, not what the
            // material holds afterwards.
            continue;
        }
        // PERMEABILITY and PERMITTIVITY part at the fifth letter, so six are enough to tell which
        // set of terms to look at.
        const bool mu = std::strncmp(row.word, "PERMEA", 6) == 0;
        EXPECT_EQ(row.terms, mu ? m.muTerms : m.epsTerms);
        // A negative count is stored as it stands but holds no terms. It is mapped to 0 first,
        // because converting -5 to size_t would give a huge number.
        EXPECT_EQ(static_cast<size_t>(row.terms > 0 ? row.terms : 0), m.epsTermStrength.size());
    }
}

TEST_F(Keys2, GainSets)
{
    // The density is scaled by 1e-12 on reading, so 2e18 is kept as 2e6.
    const double D = 2e18, g = 3e-16, a = 0.1, b = 0.2, N0 = D * 1e-12;
    // The // between the last two numbers does not end the list here: the fourth expected
    // coefficient is built from the 0.2 behind it.
    Read("GAIN_POLYN", "2e18 3e-16 3 0.1 // 0.2\n");
    EXPECT_EQ("", err);
    EXPECT_DOUBLE_EQ(N0, rec.gainN0Te);
    EXPECT_EQ(3, rec.gainTermsTe);
    EXPECT_EQ(0, rec.gainLinearTe);
    // These are the coefficients of a power series: the constant is -g * N0 = -6e-10, the linear
    // one is g, and each higher one is divided by one more power of N0, so the third is 0.1 *
    // 3e-16 / 2e6 = 1.5e-23.
    const double want[4] = {-g * N0, g, a * g / N0, b * g / (N0 * N0)};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(want[k], rec.gainCoefTe[k]) << k;
        EXPECT_DOUBLE_EQ(want[k], rec.gainCoefTm[k]) << k;
    }
    // A keyword without a suffix fills the TE and the TM set alike; with _TE or _TM it changes one
    // of them.
    EXPECT_DOUBLE_EQ(N0, rec.gainN0Tm);
    EXPECT_EQ(3, rec.gainTermsTm);

    MaterB r("gain");
    Read("GAINL_LOGN_TE", "1e18 2\n", &r);
    EXPECT_EQ(1, r.gainLinearTe);
    // In the logarithmic form the factor 2 is kept as 2e8, and the polynomial term count stays 0.
    EXPECT_EQ(2e8, r.gainG0Te);
    EXPECT_EQ(0, r.gainTermsTe);
    EXPECT_EQ(0.0, r.gainN0Tm);  // the TM set is left alone
    // The term count is held between 1 and 9: 12 becomes 9 here, and -3 becomes 1 in the next
    // line.
    Read("GAIN_POLYN_TM", "1e18 2 12\n", &r);
    EXPECT_EQ(9, r.gainTermsTm);
    Read("GAIN_POLYN_TM", "1e18 2 -3\n", &r);
    EXPECT_EQ(1, r.gainTermsTm);

    // Higher terms divide by powers of the density: a density that gives
    // no finite coefficient is an error and leaves the set as it was.
    struct Bad {
        const char* word;
        const char* args;
    } const bad[] = {
        {"GAIN_POLYN_TM", "0 2 3 0.1 0.2\n"},
        {"GAINL_POLYN", "0 2 2 0.1\n"},
        {"GAIN_POLYN_TM", "1e-300 2 3 0.1 0.2\n"},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.args);
        Read(row.word, row.args, &r);
        EXPECT_NE(std::string::npos, err.find("gives no finite coefficient")) << err;
        // One term and a density of 1e18 * 1e-12 = 1e6 come from the last accepted line, and none
        // of the bad rows may change either.
        EXPECT_EQ(1, r.gainTermsTm);
        EXPECT_DOUBLE_EQ(1e6, r.gainN0Tm);
    }
    // A density of 0 is fine when no term divides by it.
    Read("GAIN_POLYN_TM", "0 2 1\n", &r);
    EXPECT_EQ("", err);
    EXPECT_EQ(0.0, r.gainN0Tm);
}

TEST_F(Keys2, CarriersMechanicsAndPhotoElasticTable)
{
    // NRADRECOMB stores sums with the radiative values, so these must be there first. Since the
    // first number is kept as its inverse, RADRECOMB refuses 0.
    Read("NRADRECOMB", "1e-9 1 1\n");
    EXPECT_EQ("must define RADRECOMB before NRADRECOMB in mat", err);
    Read("RADRECOMB", "0 1 1\n");
    EXPECT_EQ("ts was <=0 in material mat\n", err);
    Read("RADRECOMB", "2e-9 1e-4 3e-29\n");
    EXPECT_EQ("", err);
    // 1 / 2e-9 gives 5e8, and the third number is scaled by 1e12, from 3e-29 to 3e-17.
    EXPECT_DOUBLE_EQ(5e8, rec.radRecombA);
    EXPECT_DOUBLE_EQ(3e-17, rec.radRecombC);
    Read("NRADRECOMB", "1e-9 2e-4 1e-29\n");
    // The totals are 1 / 1e-9 + 5e8 = 1.5e9, then 1e-4 + 2e-4, then 3e-17 + 1e-17.
    EXPECT_DOUBLE_EQ(1e9 + 5e8, rec.recombA);
    EXPECT_DOUBLE_EQ(3e-4, rec.recombB);
    EXPECT_DOUBLE_EQ(4e-17, rec.recombC);

    struct Case {
        const char* kw;
        const char* arg;
        // A pointer to a member lets one loop check different fields; rec.*c.field takes c.field
        // first and then applies it to rec. The wanted value is the converted one, such as 2e-17 *
        // 1e12 for GAIN_EPS, 5 / 1000 for T_EPS and 10 * 1e-4 for DIFFUSION.
        double MaterB::*field;
        double want;
    } cases[] = {
        {"YOUNGS_MODULUS", "73", &MaterB::youngsModulus, 73e9},
        {"POISSON_RATIO", "0.17", &MaterB::poissonRatio, 0.17},
        {"THERM_EXPANSION", "5.5e-7", &MaterB::thermExpansion, 5.5e-7},
        {"GAIN_EPS", "2e-17", &MaterB::gainEps, 2e-5},
        {"T_EPS", "5", &MaterB::tEps, 0.005},
        {"LEF", "3", &MaterB::lef, 3},
        {"RHO", "0.5", &MaterB::rho, 0.5},
        {"DIFFUSION", "10 2", &MaterB::diffusionD, 1e-3},
    };
    for (const Case& c : cases) {
        // These texts have no line end, so a value must also be read correctly when it is the last
        // thing in the file.
        Read(c.kw, c.arg);
        EXPECT_DOUBLE_EQ(c.want, rec.*c.field) << c.kw;
    }
    // The second DIFFUSION number, 2, from the last row of the loop.
    EXPECT_DOUBLE_EQ(2e8, rec.diffusionB);

    // Rows and columns count from 1, so r12 is element [1][2]. An orientation may lead the list or
    // be left out, as in the next Read, and the values are stored as written.
    Read("RIX_PHOTOELCOEF", "<XCUT> r11 = 0.121 r12 = 0.27\n");
    EXPECT_EQ("", err);
    EXPECT_EQ(0.121, rec.photoElCoef[1][1]);
    EXPECT_EQ(0.27, rec.photoElCoef[1][2]);
    Read("RIX_PHOTOELCOEF", "r11 = 0.2 r14 = 1\n");
    EXPECT_EQ("expected r11 etc in RIX_PHOTOELCOEF\n", err);
    EXPECT_EQ(0.2, rec.photoElCoef[1][1]);
    EXPECT_EQ(0.0, rec.photoElCoef[1][2]);  // the table was cleared first
}

TEST_F(Keys2, OrientationTexts)
{
    // The code is 0, 1 or 2 for a cut along x, y or z and -1 for a matrix given in numbers. Case
    // is ignored and letters behind the cut name are tolerated, as ycut and ZCUTTED show. For the
    // numeric matrix m11 is 0.25, which is its element 2 over the determinant 8.
    struct Case {
        const char* text;
        bool ok;
        int code;
        double m11, m23, m32;
        const char* err;
    } cases[] = {
        {" <XCUT> rest", true, 0, 0, -1, 0, ""},
        {"<ycut>", true, 1, 1, 0, 0, ""},
        {"<ZCUTTED>", true, 2, -1, -1, 1, ""},
        {"<(2 0 0) (0 2 0) (0 0 2)>", true, -1, 0.25, 0, 0, ""},
        {"ZCUT", false, 0, 0, 0, 0, "Expected <orientation>\n"},
        {"<ZCUT", false, 0, 0, 0, 0, "Expected <orientation>\n"},
        {"<ACUT>", false, 0, 0, 0, 0, "unexpected string \"ACUT\"\n"},
        {"<(1 0 0) (0 1 0)>", false, 0, 0, 0, 0, "Expected 9 params in orientation matrix\n"},
        {"<(1 0 0) (0 1 0) (1 0 0)>", false, 0, 0, 0, 0, "zero matrix determinant!\n"},
    };
    for (const Case& c : cases) {
        // The reader moves the pointer it is given past the text it has used, so it gets a local
        // one.
        const char* p = c.text;
        Matrix<double> M(3, 3);
        // No row expects 99, so a code that was not set shows up.
        int code = 99;
        EXPECT_EQ(c.ok, zrReadOrientation(p, M, code)) << c.text;
        err = zrerr().chars();
        zrerr().reset();
        EXPECT_EQ(c.err, err) << c.text;
        // After a failure just the result and the message count; the matrix, the code and the
        // pointer are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(c.code, code) << c.text;
        EXPECT_EQ(c.m11, M(1, 1)) << c.text;
        EXPECT_EQ(c.m23, M(2, 3)) << c.text;
        EXPECT_EQ(c.m32, M(3, 2)) << c.text;
        EXPECT_EQ('\0', *p == ' ' ? '\0' : *p) << c.text;  // behind the ">"
    }
}

// A crystal orientation as written in a definition puts the extraordinary
// index of lithium niobate on the axis its c-axis turns into.
TEST_F(Keys2, OrientationDecidesTheExtraordinaryAxis)
{
    double no, ne;
    // Both indices are worked out once, since the cut does not change them; it only decides which
    // axis gets the extraordinary one.
    zrLiNbO3Indices(1.55, 24.5, no, ne);
    struct Case {
        const char* text;
        int axis;  // 0 x, 1 y, 2 z
    } cases[] = {{"<XCUT>", 0}, {"<YCUT>", 2}, {"<ZCUT>", 1}, {"<(0 1 0) (1 0 0) (0 0 1)>", 2}};
    for (const Case& c : cases) {
        const char* p = c.text;
        Matrix<double> M(3, 3);
        int code;
        ASSERT_TRUE(zrReadOrientation(p, M, code)) << c.text;
        double rows[3][3], d[3];
        // Matrix counts from 1 and the plain array from 0, hence the shift in the copy.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rows[i][j] = M(i + 1, j + 1);
        zrLiNbO3Diagonal(no, ne, rows, d);
        // One diagonal entry must be the extraordinary index and the other two the ordinary one,
        // so an orientation with swapped axes fails at two places.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(j == c.axis ? ne : no, d[j], 1e-15) << c.text << " axis " << j;
    }
    zrerr().reset();
}

TEST_F(Keys2, ElectroOpticTableIsTurnedIntoTheGuideAxes)
{
    Read("RIX_EOCOEF", "<XCUT> r13 = 9.6 r22 = 6.8 r33 = 30.9 r51 = 32.6\n");
    ASSERT_EQ("", err);
    // The coefficients form a rank-3 tensor r_lmn (Voigt rows 11 22 33 23 13
    // 12, field columns x y z); turned with the cut's axis map a = M^-1 = M^T:
    // r'_ijk = sum a_il a_jm a_kn r_lmn, written out from the definition.
    Matrix<double> M(3, 3);
    // 0 is the code that the orientation reader gives for <XCUT>, so this builds the matrix for
    // the cut named in the keyword line.
    SetCrystalCutMatrix(0, M);
    // Gives the Voigt row of an index pair in either order: xz and zx are both row 5. The entry
    // r51 thus stands for two tensor elements, both with the field along x.
    const int voigt[3][3] = {{1, 6, 5}, {6, 2, 4}, {5, 4, 3}};
    double table[7][4] = {};
    // The numbers in the file are scaled by 1e-6. Just the four written entries are filled:
    // nothing is added from crystal symmetry, such as the r23 that belongs to r13 in lithium
    // niobate.
    table[1][3] = 9.6e-6;
    table[2][2] = 6.8e-6;
    table[3][3] = 30.9e-6;
    table[5][1] = 32.6e-6;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) {
                double sum = 0;
                for (int l = 0; l < 3; ++l)
                    for (int m = 0; m < 3; ++m)
                        for (int n = 0; n < 3; ++n)
                            sum += M(l + 1, i + 1) * M(m + 1, j + 1) * M(n + 1, k + 1) * table[voigt[l][m]][n + 1];
                // All 27 components are compared, so both orders of a pair are checked against the
                // same stored entry, and so are the entries expected to be zero.
                EXPECT_NEAR(sum, rec.eoCoef[voigt[i][j]][k + 1], 1e-18) << i << j << k;
            }
    // r71 lies outside the six rows and stops the line before the turning step, which needs the
    // complete table.
    Read("RIX_EOCOEF", "<ZCUT> r13 = 9.6 r71 = 1\n");
    EXPECT_EQ("expected r11 etc in RIX_EOCOEF\n", err);
    EXPECT_DOUBLE_EQ(9.6e-6, rec.eoCoef[1][3]);  // stored, not turned
    EXPECT_EQ(0.0, rec.eoCoef[5][1]);            // the table was cleared
    // Unlike the photoelastic keyword, this one cannot do without an orientation.
    Read("RIX_EOCOEF", "r33 = 30.9\n");
    EXPECT_EQ("Expected <orientation>\n", err);
}

}  // namespace
