// Material definitions that reach the alloy, glass, crystal, permittivity
// and tensor models: each case is loaded from a small database file and
// checked through the material's own fronts against physical values or
// formulas written out here.
#include "zrcore/materials/zrmaterbase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterial.h"

namespace fs = std::filesystem;

namespace {

MaterB* NewMater(const char* name) { return new MaterB(name); }

class MatWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Materbase::setNewMaterFn(NewMater);
        zrerr().reset();
        dir = fs::temp_directory_path() / ("zrmatwire_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        for (Materbase* db : held) db->UnRef();
        zrerr().reset();
        fs::remove_all(dir);
    }
    // A database holding one material "m" with the given body, in a file of
    // its own (rewriting one file would make the registry reload it).
    Materbase* LoadBody(const std::string& body)
    {
        const fs::path p = dir / ("m" + std::to_string(++files) + ".mat");
        std::ofstream(p, std::ios::binary) << "<materbase(2.21)>\nBEGIN m\n" << body << "END\n";
        Materbase* db = LoadMaterbase(p.string().c_str());
        if (db) held.push_back(db);
        return db;
    }
    MaterB* Mater(const std::string& body)
    {
        Materbase* db = LoadBody(body);
        if (!db) return nullptr;
        return db->MaterHandle("m", true);
    }
    std::string TakeError() { return zrerr().chars(true); }

    fs::path dir;
    int files = 0;
    std::vector<Materbase*> held;
};

// Angular frequency at a vacuum wavelength in um.
double Omega(double lambdaUm) { return 2.0 * M_PI * 299792458.0 / (lambdaUm * 1e-6); }

// AlGaAs: band gap of the composition and the dielectric function of the
// model (two critical points), written out independently.
double AlGaAsEgRef(double x) { return 1.424 + 1.721 * x - 1.437 * x * x + 1.31 * x * x * x; }
double AdachiF(double c) { return (2.0 - std::sqrt(1.0 + c) - std::sqrt(1.0 - c)) / (c * c); }
double AlGaAsIndexRef(double x, double lambda)
{
    const double Eg = AlGaAsEgRef(x), E0 = 1.765 + 1.115 * x + 0.37 * x * x;
    const double E = 1.2398520662732015 / lambda;
    const double eps =
        (6.3 + 19.0 * x) * (AdachiF(E / Eg) + 0.5 * std::pow(Eg / E0, 1.5) * AdachiF(E / E0)) + 9.4 - 10.2 * x;
    return std::sqrt(eps);
}

TEST_F(MatWiringTest, BuiltInGlassesAndAlloysGiveTheirPublishedIndices)
{
    struct Case {
        const char* what;
        const char* body;
        double mx, lambda, expected, tol;
    } const cases[] = {
        {"fused silica", "ANAL_SILICA1 20 0\n", 0.0, 1.55, 1.444024, 2e-6},
        {"silicon at 20 C", "ANAL_SILICON1 20 0\n", 0.0, 1.55, 3.4757, 2e-4},
        {"GaAs", "ANAL_ALGAAS 25 0\n", 0.0, 1.0, AlGaAsIndexRef(0.0, 1.0), 1e-9},
        {"Al0.3Ga0.7As", "ANAL_ALGAAS 25 0\n", 0.3, 1.3, AlGaAsIndexRef(0.3, 1.3), 1e-9},
        // The composition given as the band-gap wavelength of x = 0.3: the
        // model inverts the band-gap cubic and must land on the same index.
        {"AlGaAs by band gap", "ANAL_ALGAAS 25 1\n", 1.2398520662732015 / AlGaAsEgRef(0.3), 1.3,
         AlGaAsIndexRef(0.3, 1.3), 1e-7},
        // RIX_ANISOTROPIC offsets ride on a built-in model.
        {"silica + dnxx", "ANAL_SILICA1 20 0\nRIX_ANISOTROPIC dnxx=0.01\n", 0.0, 1.55, 1.454024, 2e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MaterB* m = Mater(c.body);
        ASSERT_NE(m, nullptr) << TakeError();
        EXPECT_NEAR(m->nr(c.mx, c.lambda, -1000), c.expected, c.tol);
        EXPECT_FALSE(zrerr()) << TakeError();
    }
}

TEST_F(MatWiringTest, AlGaAsBandGapAndAboveGapError)
{
    MaterB* m = Mater("ANAL_ALGAAS 25 0\n");
    ASSERT_NE(m, nullptr) << TakeError();
    EXPECT_NEAR(m->Eg(0.0, 0, 0, 25), 1.424, 1e-12);
    EXPECT_NEAR(m->Eg(1.0, 0, 0, 25), 3.018, 1e-12);
    EXPECT_STREQ(m->getmxName(), "mx:Al-frac");

    // 0.8 um is 1.55 eV, above the 1.424 eV gap of GaAs.
    zrerr().reset();
    EXPECT_EQ(m->nr(0.0, 0.8, -1000), 0.0);
    ASSERT_TRUE(zrerr());
    EXPECT_NE(TakeError().find("Photon energy was above bandgap of AlGaAs(0)"), std::string::npos);

    MaterB* g = Mater("ANAL_ALGAAS 25 1\n");
    ASSERT_NE(g, nullptr) << TakeError();
    EXPECT_STREQ(g->getmxName(), "x:bandgap[um]");
}

TEST_F(MatWiringTest, LithiumNiobateCutsPutTheExtraordinaryIndexOnTheCAxis)
{
    const double no = 2.21124, ne = 2.13807;  // congruent crystal, 1.55 um
    struct Case {
        const char* orientation;
        double xx, yy, zz;
    } const cases[] = {
        {"<ZCUT>", no, ne, no},
        {"<XCUT>", ne, no, no},
        {"<YCUT>", no, no, ne},
        {"<ycut>", no, no, ne},
        // An explicit matrix whose third row (the c-axis) points along y.
        {"<(1 0 0) (0 0 1) (0 1 0)>", no, ne, no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        MaterB* m = Mater(std::string("ANAL_LINBO3 24.5 ") + c.orientation + "\nLAMBDA_REF 1.55\n");
        ASSERT_NE(m, nullptr) << TakeError();
        const DStensor n = m->nrani(0.0, 1.55, -1000);
        EXPECT_NEAR(n.xx.GetValue(), c.xx, 5e-6);
        EXPECT_NEAR(n.yy.GetValue(), c.yy, 5e-6);
        EXPECT_NEAR(n.zz.GetValue(), c.zz, 5e-6);
        // The keyword on the next line was still read.
        EXPECT_DOUBLE_EQ(m->getLambdaRef(), 1.55);
    }
    // The built-in Pockels table, r33 in um/V on the crystal's own axes: a
    // z-cut places the c-axis on y, so r33 shows as the (2,2) element.
    MaterB* z = Mater("ANAL_LINBO3 24.5 <ZCUT>\n");
    ASSERT_NE(z, nullptr) << TakeError();
    double maxAbs = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) maxAbs = std::fmax(maxAbs, std::fabs(z->EOCoefs()[i][j]));
    EXPECT_NEAR(maxAbs, 30.9e-6, 1e-12);

    const std::pair<const char*, const char*> bad[] = {
        {"<NOPE>", "unexpected string \"NOPE\""},
        {"ZCUT", "Expected <orientation>"},
        {"<(1 0 0) (0 1 0)>", "Expected 9 params in orientation matrix"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.first);
        zrerr().reset();
        EXPECT_EQ(Mater(std::string("ANAL_LINBO3 24.5 ") + b.first + "\n"), nullptr);
        const std::string err = TakeError();
        EXPECT_NE(err.find(b.second), std::string::npos) << err;
    }
}

// The orientation is read from the keyword's own line; the block reader
// still skips what is left of it and of the lines after it.
TEST_F(MatWiringTest, KeywordsAfterTheOrientationKeepTheRestOfLineRule)
{
    MaterB* m = Mater("ANAL_LINBO3 25 <ZCUT> comment words\nLAMBDA_REF 1.3 um\nTEMP_REF 20 Celsius\n");
    ASSERT_NE(m, nullptr) << TakeError();
    EXPECT_EQ(m->getLambdaRef(), 1.3);
    EXPECT_EQ(m->tempRef, 20.0);
    EXPECT_EQ(m->orientationCut, 2);
    EXPECT_TRUE(m->skipRestOfLine);
}

TEST_F(MatWiringTest, PermittivityModelsDriveIndexAndLoss)
{
    const double lambda = 1.55, w = Omega(lambda), wp = 3e15;
    // Lossless Drude plasma below its plasma frequency: eps real and
    // negative, so the index is purely imaginary.
    MaterB* d = Mater("PERMITTIVITY_DRUDELORENTZ 0 0 3e15\n");
    ASSERT_NE(d, nullptr) << TakeError();
    const double epsRef = 1.0 - wp * wp / (w * w);
    EXPECT_NEAR(d->eps(0, 0, lambda, -1000).real(), epsRef, 1e-9 * std::fabs(epsRef));
    EXPECT_NEAR(d->eps(0, 0, lambda, -1000).imag(), 0.0, 1e-12);
    EXPECT_EQ(d->nr(0.0, lambda, -1000), 0.0);
    EXPECT_NEAR(d->alpha(0.0, lambda, -1000, 0), 4 * M_PI * std::sqrt(-epsRef) / lambda, 1e-9);
    EXPECT_TRUE(d->useEpsilonFn());

    // eps = -4 with mu = -1: a negative-index medium, n = -2.
    MaterB* neg = Mater("PERMITTIVITY_EXPRESSION \"-4\"\nPERMEABILITY_POLYX 1 -1\n");
    ASSERT_NE(neg, nullptr) << TakeError();
    EXPECT_NEAR(neg->nr(0.0, lambda, -1000), -2.0, 1e-12);
    EXPECT_NEAR(neg->alpha(0.0, lambda, -1000, 0), 0.0, 1e-12);
    EXPECT_NEAR(neg->mu(0, 0, lambda, -1000).real(), -1.0, 1e-15);

    // Single Debye term A = 2, tau = 0: eps = epsInf + A.
    MaterB* db = Mater("PERMITTIVITY_DEBYE 1 2.25 2 0\n");
    ASSERT_NE(db, nullptr) << TakeError();
    EXPECT_NEAR(db->nr(0.0, lambda, -1000), std::sqrt(4.25), 1e-12);

    // Without permittivity keywords eps = mu = 1.
    MaterB* plain = Mater("RIX_POLYL 1 1.5\n");
    ASSERT_NE(plain, nullptr) << TakeError();
    EXPECT_EQ(plain->eps(0, 0, lambda, -1000), std::complex<double>(1, 0));
    EXPECT_EQ(plain->mu(0, 0, lambda, -1000), std::complex<double>(1, 0));

    // Passive over the visible to mid-infrared for Debye, Drude and Lorentz.
    const char* passive[] = {
        "PERMITTIVITY_DEBYE 2 2.0 1.5 1e-15 0.7 3e-16\n",
        "PERMITTIVITY_DRUDELORENTZ 0 1e14 1.3e16\n",
        "PERMITTIVITY_DRUDELORENTZ 2 2.0 1e30 1e14 2e15 5e29 3e13 6e15\n",
    };
    for (const char* body : passive) {
        SCOPED_TRACE(body);
        MaterB* m = Mater(body);
        ASSERT_NE(m, nullptr) << TakeError();
        for (double l = 0.3; l <= 10.0; l *= 1.1) {
            EXPECT_GE(m->eps(0, 0, l, -1000).imag(), 0.0) << l;
            EXPECT_GE(m->alpha(0.0, l, -1000, 0), 0.0) << l;
        }
    }
}

TEST_F(MatWiringTest, TensorsRotationsAndConflicts)
{
    // A full permittivity tensor is the material's index, axis by axis.
    MaterB* t = Mater("PERMITT_ANI_TENSOR epsxx=(4,0) epsyy=(2.25,0) epszz=(1,0.5)\n");
    ASSERT_NE(t, nullptr) << TakeError();
    EXPECT_TRUE(t->isEpsFull());
    const DStensor n = t->nrani(0.0, 1.0, -1000);
    EXPECT_NEAR(n.xx.GetValue(), 2.0, 1e-12);
    EXPECT_NEAR(n.yy.GetValue(), 1.5, 1e-12);
    const std::complex<double> s = std::sqrt(std::complex<double>(1, 0.5));
    EXPECT_NEAR(n.zz.GetValue(), s.real(), 1e-12);
    EXPECT_NEAR(t->alphaani(0.0, 1.0, -1000).zz.GetValue(), 4 * M_PI * s.imag() / 1.0, 1e-12);
    EXPECT_EQ(t->getAniEpsFull(0.3, 0, 2.0, 100)[1], std::complex<double>(4, 0));

    // Rotating the principal axes by 90 degrees about z swaps xx and yy.
    MaterB* r = Mater("RIX_POLYL 1 1.5\nRIX_ANISOTROPIC dnxx=0.1\nRIX_ANIROTATION phiZ 90\n");
    ASSERT_NE(r, nullptr) << TakeError();
    EXPECT_TRUE(r->isTensorRotat());
    const DStensor rn = r->nrani(0.0, 1.0, -1000);
    EXPECT_NEAR(rn.xx.GetValue(), 1.5, 1e-12);
    EXPECT_NEAR(rn.yy.GetValue(), 1.6, 1e-12);
    EXPECT_NEAR(rn.zz.GetValue(), 1.5, 1e-12);
    EXPECT_NEAR(r->nr(0.0, 1.0, -1000), 1.5, 1e-12);

    // The same angle taken from mx at evaluation time.
    MaterB* rm = Mater("RIX_POLYL 1 1.5\nRIX_ANISOTROPIC dnxx=0.1\nRIX_ANIROTATION phiZ USE_MX\n");
    ASSERT_NE(rm, nullptr) << TakeError();
    EXPECT_NEAR(rm->nrani(0.0, 1.0, -1000).xx.GetValue(), 1.6, 1e-12);
    EXPECT_NEAR(rm->nrani(90.0, 1.0, -1000).xx.GetValue(), 1.5, 1e-12);

    struct Conflict {
        const char* body;
        const char* message;
    } const conflicts[] = {
        {"RIX_ANISOTROPIC dnxx=0.1\nPERMITT_ANI_TENSOR epsxx=(4,0)\n",
         "conflict between PERMITT_ANI_TENSOR and other anisotropic paramters"},
        {"PERMITT_ANI_TENSOR epsxx=(4,0)\nRIX_ANISOTROPIC dnxx=0.1\n",
         "Conflict between PERMITT_ANI_TENSOR and MP_RIX_ANISOTROPIC"},
        {"PERMITT_ANI_TENSOR epsxx=(4,0)\nRIX_ANIROTATION phiZ 30\n",
         "Conflict between PERMITT_ANI_TENSOR and MP_RIX_ANIROTATION"},
    };
    for (const Conflict& c : conflicts) {
        SCOPED_TRACE(c.body);
        zrerr().reset();
        EXPECT_EQ(LoadBody(c.body), nullptr);
        EXPECT_NE(TakeError().find(c.message), std::string::npos);
    }
}

TEST_F(MatWiringTest, DeviceConstantsAreStoredAndKeywordsStayKnown)
{
    MaterB* m = Mater(
        "RIX_DC 2.0 dnzz=0.5\n"
        "RADRECOMB 1e-9 2 3\n"
        "DIFFUSION 4 5\n"
        "POISSON_RATIO 0.17\n");
    ASSERT_NE(m, nullptr) << TakeError();
    EXPECT_NEAR(m->nDC.xx.GetValue(), 2.0, 1e-15);
    EXPECT_NEAR(m->nDC.zz.GetValue(), 2.5, 1e-15);
    EXPECT_DOUBLE_EQ(m->poissonRatio, 0.17);
    EXPECT_DOUBLE_EQ(m->PR(0, 0), 0.17);
    // 1 ns radiative lifetime: A = 1/ts; C given per cm^6 -> um^6 (1e12).
    EXPECT_NEAR(m->Rtsr(2.0), 1e9 + 2.0 * 2.0 + 3e12 * 4.0, 1e-3);
    EXPECT_NEAR(m->Ddif(0, 0, 2.0, 25), m->diffusionD + m->diffusionB * 2.0, 1e-12);

    // Unset mechanical constants are reported with the material's name.
    zrerr().reset();
    m->YM(0, 0);
    EXPECT_NE(TakeError().find("No Youngs Modulus set in material \"m\""), std::string::npos);
    zrerr().reset();
    m->Chi2(0, 0, 1.55, 25);
    EXPECT_NE(TakeError().find("Chi2 undefined in material \"m\""), std::string::npos);

    // Logarithmic gain, per unit length, TE: 1e18 /cm^3 is 1e6 /um^3.
    MaterB* g = Mater("GAINL_LOGN_TE 1e18 1\n");
    ASSERT_NE(g, nullptr) << TakeError();
    EXPECT_NEAR(g->gainN0Te, 1e6, 1e-6);
    const double G0 = g->gainG0Te, N0 = g->gainN0Te;
    EXPECT_NEAR(g->Gainz(2 * N0, 1.55, 0, 1), G0 * N0 * std::log(2.0), 1e-9 * G0 * N0);
    EXPECT_NEAR(g->Gainz(0.5 * N0, 1.55, 0, 1), G0 * (0.5 * N0 - N0), 1e-9 * G0 * N0);
    zrerr().reset();
    EXPECT_EQ(g->Gaint(2 * N0, 1.55, 0, 1), 0.0);
    EXPECT_NE(TakeError().find("GAINT_xxx expected in material"), std::string::npos);

    // Pockels effect of a z-cut crystal: the c-axis lies along y, so a field
    // along y changes the extraordinary index by -ne^3 r33 E / 2 and the
    // ordinary one by -no^3 r13 E / 2 (r in um/V, E in V/um).
    MaterB* ln = Mater("ANAL_LINBO3 24.5 <ZCUT>\n");
    ASSERT_NE(ln, nullptr) << TakeError();
    const DStensor n = ln->nrani(0.0, 1.55, -1000);
    const double nx = n.xx.GetValue(), ny = n.yy.GetValue(), E = 10.0;
    DStensor dn;
    ln->eo_dnr(dn, n, 0.0, E, 0.0);
    EXPECT_NEAR(dn.yy.GetValue(), -0.5 * ny * ny * ny * 30.9e-6 * E, 1e-12);
    // The ordinary change's size.
    EXPECT_NEAR(std::fabs(dn.xx.GetValue()), 0.5 * nx * nx * nx * 9.6e-6 * E, 1e-12);
    // r13 and r33 share the field index, so a field along the c-axis moves
    // both indices the same way, whatever flips the cut makes.
    EXPECT_NEAR(dn.xx.GetValue(), -0.5 * nx * nx * nx * 9.6e-6 * E, 1e-12);
    EXPECT_GT(dn.xx.GetValue() * dn.yy.GetValue(), 0.0);
    double table[7][4];
    table[0][0] = 42.0;
    ln->EOCoefs(table);
    EXPECT_EQ(table[0][0], 42.0);
    EXPECT_NEAR(std::fabs(table[2][2]), 30.9e-6, 1e-15);

    // The table's refused word still fails the block.
    EXPECT_EQ(Mater("ANAL_SIN1\n"), nullptr);
    EXPECT_NE(TakeError().find("unrecognised parameter name"), std::string::npos);
}

}  // namespace
