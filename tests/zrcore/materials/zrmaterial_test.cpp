// Material records: keywords of a material block and the index, loss and
// group-index models they select, checked against independent formulas and
// published optical constants.
#include "zrcore/materials/zrmaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"

namespace fs = std::filesystem;

namespace {

MaterB* NewMater(const char* name) { return new MaterB(name); }

// Loads one material block "m" written around body; null with the error
// text in err when the block fails.
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Materbase::setNewMaterFn(NewMater);
        zrerr().reset();
    }
    void TearDown() override
    {
        if (db) db->UnRef();
        zrerr().reset();
        std::error_code ec;
        fs::remove(path, ec);
    }
    MaterB* Mat(const std::string& body)
    {
        if (db) db->UnRef();
        db = nullptr;
        path = (fs::temp_directory_path() /
                ("zrmat_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".mat"))
                   .string();
        std::ofstream(path) << "<materbase(2.21)>\nBEGIN m\n" << body << "\nEND\n";
        db = LoadMaterbase(path.c_str());
        err = zrerr().chars(true);
        return db ? db->MaterHandle("m", false) : nullptr;
    }
    Materbase* db = nullptr;
    std::string path, err;
    int serial = 0;
};

TEST_F(MaterialTest, FreshMaterialHasTheDocumentedDefaults)
{
    MaterB m("fresh");
    EXPECT_STREQ(m.name, "fresh");
    EXPECT_EQ(m.defaultTemperature, 25);
    EXPECT_EQ(m.tempRef, 25);
    EXPECT_EQ(m.eyFrac, 1);
    EXPECT_EQ(m.thermExpansion, -1e50);
    EXPECT_EQ(m.poissonRatio, -1e50);
    EXPECT_EQ(m.youngsModulus, -1e50);
    EXPECT_FALSE(m.isFullTensor());
    for (double lambda : {0.3, 1.0, 10.0}) {
        EXPECT_EQ(m.nr(0.3, lambda, -1000), 1.0);
        EXPECT_EQ(m.alpha(0.3, lambda, 80, 3), 0.0);
    }
    EXPECT_NEAR(m.ng(0, 1.55, 25), 1.0, 1e-12);  // constant index: ng = n
    m.epsFull = true;
    EXPECT_TRUE(m.isFullTensor());

    const double c[3] = {1, 2, 3};
    EXPECT_EQ(poly(2.0, 0, c), 1.0);
    EXPECT_EQ(poly(2.0, 2, c), 17.0);
    // A very long name is cut to 99 characters.
    MaterB longName(std::string(150, 'n').c_str());
    EXPECT_EQ(std::strlen(longName.name), 99u);
}

TEST_F(MaterialTest, FusedSilicaSellmeier)
{
    // Three-term Sellmeier fit of fused silica at 20 C (C as wavelength squared).
    MaterB* m =
        Mat(" RIX_SELLMEIER 3 0.6961663 0.004679148 0.4079426 0.01351206 0.8974794 97.934\n"
            " RIX_ANISOTROPIC dnxx = 0.01");  // ignored by the Sellmeier model
    ASSERT_NE(m, nullptr) << err;
    EXPECT_NEAR(m->nr(0, 0.5875618, 25), 1.458464, 2e-6);  // helium d line
    EXPECT_NEAR(m->nr(0, 1.55, 25), 1.444024, 2e-6);
    EXPECT_NEAR(m->ng(0, 1.55, 25), 1.4626, 1e-4);
    // Independent check of the group index: n - lambda dn/dlambda by a
    // central difference of the formula written out here.
    auto n = [](double l) {
        const double l2 = l * l;
        return std::sqrt(1 + 0.6961663 * l2 / (l2 - 0.004679148) + 0.4079426 * l2 / (l2 - 0.01351206) +
                         0.8974794 * l2 / (l2 - 97.934));
    };
    const double h = 1e-5;
    EXPECT_NEAR(m->ng(0, 1.3, 25), n(1.3) - 1.3 * (n(1.3 + h) - n(1.3 - h)) / (2 * h), 1e-5);
}

TEST_F(MaterialTest, KeywordsSelectModelsAndScaleTheirInputs)
{
    struct Case {
        const char* body;
        double mx, lambda, T;
        int pol;
        double n, a;  // expected nr and alpha (1/um)
    };
    const double kAu = 4 * M_PI * 1.165 / 0.248;
    const Case cases[] = {
        {"RIX_POLYL 1 1.5\n LAMBDA_REF 1.3", 0, 0.8, 25, 3, 1.5, 0},
        {"LAMBDA_REF 1.3\n RIX_POLYL 2 1.5 0.1", 0, 1.5, 25, 3, 1.52, 0},
        {"RIX_POLYL 1 1.5\n RIX_POLYT 2 0 1e-4", 0, 1.0, 125, 3, 1.51, 0},
        {"RIX_POLYL 1 1.5\n RIX_POLYT 2 0 1e-4", 0, 1.0, -1000, 3, 1.5, 0},
        {"RIX_POLYL 1 1.5\n RIX_POLYT 2 0 1e-4\n TEMP_REF 20", 0, 1.0, -20, 3, 1.496, 0},
        {"RIX_POLYL 2 1.5 -1.5\n LAMBDA_REF 0", 0, 1.0, 25, 3, 1.0, 0},  // sum exactly 0 -> 1
        {"RIX_POLYX 2 3.0 0.5", 0.4, 1.0, 25, 3, 3.2, 0},
        {"RIX_A1L 1.0 0.01", 0, 1.0, 25, 3, std::sqrt(1 + 1 / 0.99), 0},
        {"RIX_A2L 0.2 1.5 0.1 0.01", 0, 1.2, 25, 3, 1.61, 0},
        {"RIX_POLYL 1 1.5\n RIX_ANISOTROPIC dnxx = 0.01 dnzz = -0.02", 0, 1.0, 25, 3, 1.51, 0},
        {"RIX_ANISOPOLYX dn_yy 2 0 1", 0.5, 1.0, 25, 3, 1.0, 0},
        {"RIX_EXPRESSION \"1.5 + 0.1*x + lambda/100 + T/1000\"", 1, 1, 30, 3, 1.64, 0},
        {"RIX_EXPRESSION \"1.5 + y", 0, 1, 25, 3, 2.0, 0},  // no closing quote: rest of line
        {"RIX_SELLMEIER 1 1.0 0.01\n RIX_POLYT 1 0.5", 0, 1, 25, 3, std::sqrt(1 + 1 / 0.99) + 0.5,
         0},                                             // POLYT does not switch back to the polynomial
        {"MATLOSS_POLYL 1 10", 0, 1.0, 25, 3, 1, 1e-3},  // 10 /cm = 1e-3 /um
        {"MATLOSS_POLYX 2 0 20", 0.5, 1.0, 25, 3, 1, 1e-3},
        {"MATLOSS_POLYT 2 1 0.1", 0, 1.0, 35, 3, 1, 2e-4},
        {"MATLOSS_POLYL 1 10\n MATLOSS_EYFRAC 0.5", 0, 1, 25, 1, 1, 1.5e-3},
        {"MATLOSS_POLYL 1 10\n MATLOSS_EYFRAC 0.5", 0, 1, 25, 2, 1, 0.5e-3},
        {"MATLOSS_POLYL 1 10\n MATLOSS_EYFRAC 0.5", 0, 1, 25, 0, 1, 1e-3},
        {"MATLOSS_POLYL 1 10\n MATLOSS_ANISOTROPIC daxx = 5", 0, 1, 25, 3, 1, 1.5e-3},
        {"MATLOSS_EXPRESSION \"10\"", 0.2, 2.0, 50, 3, 1, 1e-3},
        {"ANAL_GOLD", 0, 0.248, 25, 3, 1.452, kAu},
        {"ANAL_SILVER", 0, 2.0, 25, 3, 0.65, 4 * M_PI * 12.2 / 2.0},
        {"ANAL_SILICON2", 0, 0.25, 25, 3, 1.694, 184.0},  // 1.84e6 /cm
        {"ANAL_SILICON2", 0, 1.7, 25, 3, 3.469, 0.0},
        {"RIX_FUNCXY POLY2D\n 2 2 0 1 0 1\n 1 2\n 3 4\n ENDDEF", 0.5, 0.5, 25, 3, 4.5, 0},
        {"MATLOSS_FUNCXY POLY2D\n 1 1 0 1 0 1\n 20\n ENDDEF", 0.5, 1, 25, 3, 1, 2e-3},
        // Grid spline: rows linear in my between two points, linear in mx.
        {"RIX_FUNCXY SPLINE2D\n 2 2 0 1 0 1\n 1 2\n 3 4\n ENDDEF", 0.5, 0.5, 25, 3, 2.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MaterB* m = Mat(std::string(" ") + c.body);
        ASSERT_NE(m, nullptr) << err;
        const double my = 0.5;
        EXPECT_NEAR(m->nr(c.mx, my, c.lambda, c.T), c.n, 1e-9 * std::max(1.0, c.n));
        EXPECT_NEAR(m->alpha(c.mx, my, c.lambda, c.T, c.pol), c.a, 1e-9 * std::max(1.0, c.a));
        EXPECT_EQ(zrerr().getErrNoRef(), 0) << zrerr().chars();
    }
}

TEST_F(MaterialTest, SiliconTableFollowsPublishedConstants)
{
    MaterB* m = Mat(" ANAL_SILICON2");
    ASSERT_NE(m, nullptr) << err;
    // Index near the telecom band (3.4757 at 1.55 um) and in the far infrared.
    EXPECT_NEAR(m->nr(0, 1.55, 25), 3.4757, 2e-3);
    EXPECT_NEAR(m->nr(0, 10.0, 25), 3.4165, 2e-3);
    EXPECT_NEAR(m->nr(0, 14.3, 25), 3.41504, 1e-9);
    // Absorption: 64 /cm at 1.0 um, about 1.1e4 /cm at 0.5 um; never negative.
    EXPECT_NEAR(m->alpha(0, 1.0, 25, 3), 64e-4, 1e-6);
    EXPECT_NEAR(m->alpha(0, 0.5, 25, 3), 1.11, 0.05);
    for (double l = 0.25; l < 14.3; l *= 1.01) ASSERT_GE(m->alpha(0, l, 25, 3), 0.0) << l;
}

TEST_F(MaterialTest, CountedListsKeepTenAndReportShortLists)
{
    MaterB* m = Mat(" RIX_POLYL 12 1.5 0 0 0 0 0 0 0 0 0 9 9\n MATLOSS_POLYL 1 10");
    ASSERT_NE(m, nullptr) << err;
    EXPECT_EQ(m->rixTerms, 10);
    EXPECT_DOUBLE_EQ(m->nr(0, 1.0, 25), 1.5);
    EXPECT_DOUBLE_EQ(m->alpha(0, 1.0, 25, 3), 1e-3);

    struct Bad {
        std::string body;
        const char* msg;
    };
    const Bad bad[] = {
        {" MATLOSS_POLYL x", "expected the number of coefficients after MATLOSS_POLYL"},
        {" RIX_EXPRESSION 1.5", "expected quotes in RIX_EXPRESSION\n"},
        {" NGROUP_EXPRESSION \"", "expected quotes in NGROUP_EXPRESSION\n"},
        {" RIX_FUNCXY poly2d\n 1 1 0 1 0 1\n 1\n ENDDEF", "Expected POLY2D or SPLINE2D\n"},
        {" RIX_FUNCXY POLY2D\n 1 1 0 1 0\n 1\n ENDDEF",
         "Syntax error in material database \"m\" parameter \"RIX_FUNCXY\" - missing parameters?"},
        {" RIX_FUNCXY POLY2D\n 1 2 0 1 0 1\n 1\n ENDDEF", "parameter \"RIX_FUNCXY\" - missing parameters?"},
        {" RIX_FUNCXY SPLINE2D\n 1 1 0 1 0 1\n 1\n END", "parameter \"RIX_FUNCXY\" - missing parameters?"},
        {" MATLOSS_EYFRAC 2.5", "MATLOSS_EYFRAC value was silly\n"},
        {" RIX_ANISOTROPIC nxx = 0.01", "expected dnxx etc in RIX_ANISOTROPIC\n"},
        {" MXPARM ON 0.3", "syntax error in MXPARM in material m\n"},
        {" RIX_POLYX " + std::string(400, '1'), "longer than 298 characters"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.body);
        EXPECT_EQ(Mat(b.body), nullptr);
        EXPECT_NE(err.find(b.msg), std::string::npos) << err;
    }
}

// A list shorter than its count is read on with a warning: the next word
// is still a keyword, and the coefficients not given are 0.
TEST_F(MaterialTest, ShortCountedListsAreReadOnWithAWarning)
{
    struct Short {
        const char* body;
        const char* warning;
        double n;  // at lambda 1.0 um, 25 C
    };
    const Short rows[] = {
        {" RIX_POLYL 3 1.5 0.1\n MATLOSS_POLYL 1 10", "RIX_POLYL announces 3 coefficients but 2 were given", 1.6},
        {" RIX_POLYL 3 1.5\n MATLOSS_POLYL 1 10", "RIX_POLYL announces 3 coefficients but 1 were given", 1.5},
        // The second pair lacks its second number: the pair is 0.
        {" RIX_SELLMEIER 2 1.0 0.01 1.0\n MATLOSS_POLYL 1 10", "RIX_SELLMEIER announces 2 coefficients but 1 were given",
         std::sqrt(1 + 1.0 / (1.0 - 0.01))},
        {" RIX_POLYX 2 3.0\n MATLOSS_POLYL 1 10", "RIX_POLYX announces 2 coefficients but 1 were given", 3.0},
    };
    for (const Short& r : rows) {
        SCOPED_TRACE(r.body);
        ::testing::internal::CaptureStdout();
        MaterB* m = Mat(r.body);
        std::fflush(stdout);
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(m, nullptr) << err;
        EXPECT_NE(out.find(std::string("***WARNING***: material \"m\": ") + r.warning + "; the others are 0"), std::string::npos)
            << out;
        EXPECT_NEAR(m->nr(0, 1.0, 25), r.n, 1e-12);
        EXPECT_DOUBLE_EQ(m->alpha(0, 1.0, 25, 3), 1e-3) << "the next keyword is read";
    }
}

TEST_F(MaterialTest, CompositionParametersAndConstants)
{
    MaterB* m =
        Mat(" MXPARM OFF 0.3 [0 : 1] \"mx: Al fraction\"\n MYPARM ON 0.1 [0.05 : 0.2] \"my\"\n"
            " EGAP 1.42\n THCON 1.3\n DIFFUSE_POLYT 2 1 2");
    ASSERT_NE(m, nullptr) << err;
    EXPECT_EQ(m->mxFlags, 2);
    EXPECT_STREQ(m->getmxName(), "mx: Al fraction");
    EXPECT_DOUBLE_EQ(m->mxValue, 0.3);
    EXPECT_DOUBLE_EQ(m->mxMax, 1.0);
    EXPECT_EQ(m->myFlags, 3);
    EXPECT_DOUBLE_EQ(m->myMin, 0.05);
    EXPECT_DOUBLE_EQ(m->Eg(0, 0, 1, 25), 1.42);
    EXPECT_DOUBLE_EQ(m->thermalConductivity, 1.3);
    EXPECT_NEAR(m->diffPolyT.Value(3.0), 7e-4, 1e-15);  // (1 + 2*3) * 1e-4
}

TEST_F(MaterialTest, CopiesOwnEverythingAndKeepMechanicalConstants)
{
    MaterB* src =
        Mat(" RIX_FUNCXY POLY2D\n 1 1 0 1 0 1\n 0.25\n ENDDEF\n"
            " RIX_SELLMEIER 2 1.0 0.01 0.5 0.02\n MATLOSS_EXPRESSION \"20\"\n"
            " NGROUP_EXPRESSION \"1.7\"\n MXPARM ON 0.2 [0 : 1] \"label\"");
    ASSERT_NE(src, nullptr) << err;
    auto* copy = new MaterB("copy");
    copy->youngsModulus = 7.0;
    copy->Copy(*src);
    EXPECT_EQ(copy->youngsModulus, 7.0);
    EXPECT_EQ(copy->rixCoefB[1], 0.5);
    EXPECT_EQ(copy->rixCoefA[1], 0.02);
    auto* second = new MaterB(*copy);
    delete copy;  // the second copy owns its own expressions, texts and functions
    const double l2 = 1.0;
    EXPECT_DOUBLE_EQ(second->nr(0, 1.0, 25), std::sqrt(1 + 1.0 * l2 / (l2 - 0.01) + 0.5 * l2 / (l2 - 0.02)));
    EXPECT_DOUBLE_EQ(second->alpha(0, 1.0, 25, 3), 2e-3);
    EXPECT_DOUBLE_EQ(second->ng(0, 1.0, 25), 1.7);
    EXPECT_STREQ(second->getmxName(), "label");
    EXPECT_DOUBLE_EQ(second->rixFuncXY.Value(0.5, 0.5), 0.25);
    EXPECT_EQ(second->youngsModulus, 7.0);
    delete second;
}

// The scalar front gives exactly the xx component of the tensor front, for
// the models it answers without a tensor as for the rest, with the offsets
// and composition polynomials that apply to each.
TEST_F(MaterialTest, IndexFrontAgreesWithTheTensorFront)
{
    struct Row {
        const char* name;
        const char* body;
        double want;  // at mx 0.3, lambda 1.2, T 40 (NaN: not written out)
    } const rows[] = {
        {"no keyword", "", 1.0},
        {"constant", " RIX_POLYL 1 1.5\n LAMBDA_REF 1.3", 1.5},
        {"polynomial with offsets",
         " RIX_POLYL 2 1.5 0.1\n RIX_POLYT 2 0 1e-4\n TEMP_REF 20\n"
         " RIX_ANISOTROPIC dnxx = 0.01 dnyy = 0.02\n RIX_ANISOPOLYX dn_xx 2 0 0.5",
         1.5 + 0.1 * 1.2 + 1e-4 * 20 + 0.01 + 0.5 * 0.3},
        {"sellmeier with temperature", " RIX_SELLMEIER 1 1.0 0.01\n RIX_POLYT 2 0 1e-5\n TEMP_REF 25",
         std::sqrt(1 + 1.44 / (1.44 - 0.01)) + 1e-5 * 15},
        {"expression with offset", " RIX_EXPRESSION \"1.4 + x*lambda\"\n RIX_ANISOTROPIC dnxx = -0.01",
         1.4 + 0.3 * 1.2 - 0.01},
        {"one-term form", " RIX_A1L 1.0 0.01\n RIX_ANISOTROPIC dnxx = 0.02", std::sqrt(1 + 1.44 / 1.43) + 0.02},
        {"rotated tensor", " RIX_POLYL 1 1.5\n RIX_ANIROTATION phiZ 30", 1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MaterB* m = Mat(row.body);
        ASSERT_NE(m, nullptr) << err;
        const double n = m->nr(0.3, 1.2, 40);
        EXPECT_EQ(n, m->nrani(0.3, 1.2, 40).xx.GetValue());
        EXPECT_NEAR(n, row.want, 1e-13);
        EXPECT_EQ(m->nr(0.3, 1.2, -1000), m->nrani(0.3, 0.0, 1.2, m->defaultTemperature).xx.GetValue());
    }
}

// Outside the range its formula holds in a model gives no number: the
// index fronts report it instead of answering NaN or infinity as an index.
TEST_F(MaterialTest, IndexWithoutAFiniteValueIsAnError)
{
    struct Row {
        const char* name;
        const char* body;
        double mx, lambda;  // a point outside the model's range
        double goodMx, goodLambda;  // and one inside it
    } const rows[] = {
        // A band gap of 5 um wavelength is below every InGaAsP composition's.
        {"InGaAsP by band gap", " ANAL_INGAASP1 25 1", 5.0, 6.0, 1.3, 1.55},
        {"Sellmeier pole", " RIX_SELLMEIER 1 1.0 0.25", 0.0, 0.5, 0.0, 1.55},
        {"InGaAlAs pole", " ANAL_INGAALAS1", 0.0, 1.1024, 0.0, 1.55},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MaterB* m = Mat(row.body);
        ASSERT_NE(m, nullptr) << err;
        const double good = m->nr(row.goodMx, row.goodLambda, 25);
        EXPECT_TRUE(std::isfinite(good));
        EXPECT_EQ(zrerr().getErrNoRef(), 0) << zrerr().chars();
        m->nr(row.mx, row.lambda, 25);
        EXPECT_NE(std::strstr(zrerr().chars(), "Refractive index of material \"m\" is not a finite number"), nullptr)
            << zrerr().chars();
        zrerr().reset();
        m->nrani(row.mx, row.lambda, 25);
        EXPECT_NE(std::strstr(zrerr().chars(), "is not a finite number"), nullptr) << zrerr().chars();
        zrerr().reset();
    }
}

TEST_F(MaterialTest, StaticIndexAndFullTensorModelsAreReachable)
{
    MaterB* m = Mat(" RIX_DC 2.1 dnzz = 0.1\n RIX_POLYL 1 2.0\n PERMITT_IMAG_OFFDIAG epsImxy = 0.05");
    ASSERT_NE(m, nullptr) << err;
    const DStensor dc = m->nrDC(0.5, 7.0);
    EXPECT_DOUBLE_EQ(dc.xx.GetValue(), 2.1);
    EXPECT_DOUBLE_EQ(dc.zz.GetValue(), 2.2);
    // An optically active material's index comes from its full tensor; the
    // diagonal of eps = n^2 is untouched by the imaginary off-diagonal terms.
    DStensor n, a;
    m->getNrFromFullTensor(n, 0, 0, 1.55, 25);
    m->getAlphaFromFullTensor(a, 0, 0, 1.55, 25);
    EXPECT_DOUBLE_EQ(n.yy.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(a.xx.GetValue(), 0.0);
    EXPECT_EQ(m->nr(0, 1.55, 25), n.xx.GetValue());
}

}  // namespace
