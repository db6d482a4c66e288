// Regions, layers and boundary conditions: permittivity from explicit values
// and from the material database checked against the physics of lossy
// media and published indices; text forms and the boundary record read back.
#include "tessolan/waveguides/wgregion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrnamedvar.h"
#include "wgtest_support.h"

namespace {

// Every expected index here is worked out by hand with kappa = alpha lambda / (4 pi), so this
// constant enters the expected values and not the code under test.
const double kPi = 3.14159265358979323846;

// Fixture with one lazily loaded material database and one name space for expressions. The regions
// are locals of the test bodies, so they are gone before the database is released and the name
// space is destroyed.
class Regions : public ::testing::Test {
public:
    void SetUp() override
    {
        // The error state is shared by the whole program. An error left by an earlier test would
        // make the first ASSERT_FALSE(zrerr()) fail.
        zrerr().reset();
        // Must be set before a database is loaded, so that the entries made for it are MaterB
        // objects.
        Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
    }
    void TearDown() override
    {
        // Gives back the reference taken by Db(); a test that never called Db() has none to
        // release.
        if (db) db->UnRef();
        zrerr().reset();
    }
    Materbase* Db(const char* file)
    {
        // Loads on the first call only. Later calls return the same database whatever file they
        // name, so a test that needs a second one calls LoadMaterbase itself and releases it.
        if (!db) db = LoadMaterbase((std::string(ZR_SOURCE_DIR) + "/examples/materials/" + file).c_str());
        EXPECT_NE(db, nullptr) << zrerr().chars();
        return db;
    }
    zrNamedVariable* Var(const char* name, const char* definition)
    {
        // The variable is made in the fixture's name space, where expressions set with &space look
        // up their names. The definition may be a number or an expression over another variable,
        // such as "ncore/100".
        zrNamedVariable* v = new zrNamedVariable(&space);
        EXPECT_TRUE(v->SetName(name));
        v->SetValueOrExpression(definition);
        return v;
    }
    Materbase* db = nullptr;
    zrNameSpace space;
};

// Power lost over length L (um) by a wave whose index is n + j kappa.
double PowerAfter(double kappa, double lambda, double L) { return std::exp(-2 * (2 * kPi / lambda) * kappa * L); }

// Each row fills a fresh region from one kind of source. Prepare() must then give the square of
// the expected complex index on all three diagonal elements, and GetNTensor() must give the index
// itself back.
TEST_F(Regions, PermittivityFollowsTheLossAndIndexOfEachSource)
{
    const double lambda = 1.55;
    struct Row {
        const char* name;
        // Receives the fixture as well as the region, so that a row can load the database or
        // define variables before Prepare() runs.
        std::function<void(Regions&, wgRegion&)> setup;
        std::complex<double> n;  // expected complex index (xx)
        // Tolerance on the index. The permittivity check scales it by 4 |n^2|, because squaring
        // enlarges an error: for silica 2e-6 allows about 1.7e-5 in the permittivity.
        double tol;
    };
    // 10 dB over 1 cm: intensity falls to 0.1, alpha = ln(10) per cm.
    const double alpha10dB = std::log(10.0);
    const double kIn = 0.01;  // extinction coefficient given as a loss
    const Row rows[] = {
        {"explicit n, alpha 10/cm",
         [](Regions&, wgRegion& r) {
             r.nr = zrParameter<double>(3.5);
             // The loss is per cm and the wavelength in um, hence the 1e-4 in the expected value:
             // 10/cm is 1e-3 per um, and times 1.55/(4 pi) this gives kappa of about 1.233e-4.
             r.alphaCM = zrParameter<double>(10.0);
         },
         {3.5, 10.0e-4 * lambda / (4 * kPi)},
         1e-14},
        {"n + jk given through its loss",
         [kIn, lambda](Regions&, wgRegion& r) {
             r.nr = zrParameter<double>(2.0);
             // The inverse conversion: kappa = 0.01 at 1.55 um is a loss of about 811 per cm,
             // which Prepare() must turn back into 0.01.
             r.alphaCM = zrParameter<double>(4 * kPi * kIn / lambda * 1e4);
         },
         {2.0, kIn},
         1e-14},
        {"n with 10 dB/cm",
         [alpha10dB](Regions&, wgRegion& r) {
             r.nr = zrParameter<double>(1.5);
             r.alphaCM = zrParameter<double>(alpha10dB);
         },
         {1.5, alpha10dB * 1e-4 * lambda / (4 * kPi)},
         1e-14},
        {"database: fused silica (Sellmeier)",
         [](Regions& t, wgRegion& r) {
             r.setMaterialName("silica");
             t.Db("silica.mat");
         },
         // published index of fused silica at 1.55 um
         {1.444024, 0.0},
         2e-6},
        {"expression over a project variable",
         [](Regions& t, wgRegion& r) {
             t.Var("ncore", "3.2");
             t.Var("dn", "ncore/100");
             // Each diagonal element holds its own expression, so all three are set; the check
             // below covers all three. The value is 3.2 + 3.2/100 = 3.232.
             r.nr.xx.SetExpression(&t.space, "ncore+dn");
             r.nr.yy.SetExpression(&t.space, "ncore+dn");
             r.nr.zz.SetExpression(&t.space, "ncore+dn");
         },
         {3.232, 0.0},
         1e-12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wgRegion r;
        row.setup(*this, r);
        // db is read after the row's setup, so the silica row passes the database it has just
        // loaded. The rows before it pass null, which is accepted for a region that names no
        // material.
        r.Prepare(lambda, db);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // The full complex square, (n^2 - kappa^2) + 2j n kappa: a loss also lowers the real part
        // slightly.
        const std::complex<double> want = row.n * row.n;
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(r.eps[i].real(), want.real(), row.tol * std::abs(want) * 4);
            EXPECT_NEAR(r.eps[i].imag(), want.imag(), row.tol * std::abs(want) * 4);
        }
        EXPECT_GE(r.eps.xx.imag(), 0.0) << "a lossy medium has a positive imaginary permittivity";
        const CStensor n = r.GetNTensor();
        EXPECT_NEAR(n.xx.real(), row.n.real(), row.tol * 4);
        EXPECT_NEAR(n.xx.imag(), row.n.imag(), row.tol * 4 + 1e-18);
    }
    // The 10 dB/cm row really loses 10 dB of power in 1 cm = 1e4 um.
    const double kappa = alpha10dB * 1e-4 * lambda / (4 * kPi);
    // The wavelength cancels: the exponent is ln(10) per cm times 1 cm, so the power falls to 0.1,
    // which is -10 dB.
    EXPECT_NEAR(10 * std::log10(PowerAfter(kappa, lambda, 1e4)), -10.0, 1e-12);
}

// Checks the conversion against the formula and also against written-out decimals, so that a
// mistake made alike in the formula and in the code still shows. Dividing and subtracting 1 makes
// the tolerances relative.
TEST_F(Regions, LossConversionMatchesTheStatedFigures)
{
    wgRegion r;
    r.nr = zrParameter<double>(3.5);
    r.alphaCM = zrParameter<double>(10.0);
    r.Prepare(1.55, nullptr);
    ASSERT_FALSE(zrerr());
    const double kappa = 10.0e-4 * 1.55 / (4 * kPi);  // alpha lambda / (4 pi)
    EXPECT_NEAR(r.GetNTensor().xx.imag() / kappa - 1, 0, 1e-9);
    EXPECT_NEAR(kappa / 1.23345e-4 - 1, 0, 1e-5);
    EXPECT_NEAR(r.eps.xx.real() / (12.25 - kappa * kappa) - 1, 0, 1e-12);
    // The imaginary part is 2 n kappa, with n = 3.5.
    EXPECT_NEAR(r.eps.xx.imag() / (7 * kappa) - 1, 0, 1e-12);
    EXPECT_NEAR(r.eps.xx.real() / 12.24999998 - 1, 0, 1e-9);
    EXPECT_NEAR(r.eps.xx.imag() / 8.634156e-4 - 1, 0, 1e-6);
}

TEST_F(Regions, DatabaseErrorsLeaveNoVacuumBehind)
{
    wgRegion r;
    r.setMaterialName("silica");
    // A marker that is neither vacuum nor the value of silica: if a failed Prepare() wrote to the
    // permittivity, the 7 would be gone.
    r.eps = CStensor(std::complex<double>(7.0, 0.0));
    r.Prepare(1.55, nullptr);
    EXPECT_STREQ(zrerr().chars(), "undefined material database\n");
    EXPECT_EQ(r.eps.xx, std::complex<double>(7.0, 0.0));
    zrerr().reset();
    r.setMaterialName("unobtainium");
    r.Prepare(1.55, Db("silica.mat"));
    EXPECT_TRUE(zrerr());
    EXPECT_EQ(r.eps.xx, std::complex<double>(7.0, 0.0));
    zrerr().reset();
    // Bound once, then asked of a database that lacks the name: the entry of
    // the first database must not stay bound (it would be read after that
    // database is gone).
    r.setMaterialName("silica");
    r.Prepare(1.55, db);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_NE(r.getMaterial(), nullptr);
    // Loaded directly, since Db() would hand back the silica database again.
    Materbase* other = LoadMaterbase((std::string(ZR_SOURCE_DIR) + "/examples/materials/iiiv.mat").c_str());
    ASSERT_NE(other, nullptr) << zrerr().chars();
    r.Prepare(1.55, other);
    EXPECT_TRUE(zrerr());
    EXPECT_EQ(r.getMaterial(), nullptr);
    zrerr().reset();
    other->UnRef();
    wgRegion plain;
    plain.Prepare(0.0, nullptr);
    EXPECT_STREQ(zrerr().chars(), "wavelength was <=0");
    zrerr().reset();
    plain.Prepare(1.55, nullptr);
    EXPECT_EQ(plain.eps.yy, std::complex<double>(1.0, 0.0));  // cleared region: vacuum
}

// The expression text stays "ncore" while the variable goes from 3.2 to 3.3. Both the permittivity
// (10.24, then 10.89) and the checksum must therefore follow the value, not just the text.
TEST_F(Regions, ExpressionChangesReachThePermittivityAndTheChecksum)
{
    zrNamedVariable* n = Var("ncore", "3.2");
    wgRegion r;
    r.nr.xx.SetExpression(&space, "ncore");
    r.Prepare(1.3, nullptr);
    const CheckSum before = r.GetCheckSum(0);
    EXPECT_NEAR(r.eps.xx.real(), 10.24, 1e-12);
    n->SetValueOrExpression("3.3");
    r.Prepare(1.3, nullptr);
    EXPECT_NEAR(r.eps.xx.real(), 10.89, 1e-12);
    EXPECT_NE(r.GetCheckSum(0), before);
}

TEST_F(Regions, AlphaIsAViewOfTheLossPerCentimetre)
{
    wgRegion r;
    ZRCommandElt unused;
    // alpha is per um and alphaCM per cm, a factor of 1e4: 0.01 per um becomes 100 per cm. The
    // suffix 22 addresses the yy element.
    r.SetParam(unused, "0.01", "alpha22");
    EXPECT_DOUBLE_EQ(r.alphaCM.yy.GetValue(), 100.0);
    r.alphaCM.yy = 5.0;
    // The loss was changed directly, so alpha has to be derived anew when it is asked for: 5/1e4 =
    // 0.0005, not the 0.01 set before.
    r.OnGetParam("alpha22");
    EXPECT_DOUBLE_EQ(r.alpha.yy.GetValue(), 0.0005);
}

// Reads a text, writes it, reads that and writes again. The two written texts, the checksums and
// the material kinds must agree; the first text itself need not be reproduced.
TEST_F(Regions, MaterialTextsReadBackAsTheSameRegion)
{
    Var("w", "0.25");
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        const char* material;  // expected name, "" for explicit values
    };
    // The quoted arguments contain commas and brackets that must not end an argument or the call.
    // The anisotropic form needs three pairs of index and loss, so four values are refused.
    const Row rows[] = {
        {"one argument", "Si(0.3)", true, "Si"},
        {"two arguments", "Si(0.3,0.2)", true, "Si"},
        {"quoted expression with brackets", "AlGaAs(\"min(w,(w+1)/4)\",\"(w)\")", true, "AlGaAs"},
        {"name longer than any old buffer", "a_material_name_much_longer_than_twenty_or_fifty_characters_x(0.5)", true,
         "a_material_name_much_longer_than_twenty_or_fifty_characters_x"},
        {"isotropic values", "3.5 2.5", true, ""},
        {"isotropic expression", "\"w*4\" 0", true, ""},
        {"anisotropic", "[3.5 0;3.4 1.5;3.3 \"w\"]", true, ""},
        {"anisotropic, four values only", "[3.5 0;3.4 0]", false, ""},
        {"unclosed call", "Si(0.3", false, ""},
        {"one value only", "3.5", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The syntax error flag lives outside the region, so a refused row would otherwise still
        // show in the next one.
        ResetSyntaxErrFlag();
        wgRegion r;
        int consumed = 0;
        EXPECT_EQ(r.ReadMaterial(&space, row.text, consumed), row.ok);
        EXPECT_EQ(GetSyntaxErrFlag(), !row.ok);
        if (!row.ok) continue;
        EXPECT_STREQ(r.getMaterialName().Chars(), row.material);
        ZRString written;
        r.WriteMaterial(written);
        wgRegion back;
        int c2 = 0;
        ASSERT_TRUE(back.ReadMaterial(&space, written.Chars(), c2)) << written.Chars();
        ZRString again;
        back.WriteMaterial(again);
        EXPECT_STREQ(again.Chars(), written.Chars());
        EXPECT_EQ(back.GetCheckSum(1), r.GetCheckSum(1)) << written.Chars();
        EXPECT_EQ(back.GetMaterialKind(), r.GetMaterialKind());
    }
}

// A name set by command is written as the material call NAME(mx): only a
// name that reads back as itself is taken; a refused one leaves the name.
TEST_F(Regions, SetMaterialTakesOnlyNamesThatReadBack)
{
    wgLayer l;
    wgtest::NamedInterp cmd("layer", l);
    cmd.Run("layer.setMAT(\"Si\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // The two sides of the length limit: 99 characters are taken, 100 are refused.
    const std::string longest(99, 'a'), tooLong(100, 'a');
    struct Row {
        const char* name;
        std::string material;
        bool ok;
    };
    const Row rows[] = {
        {"plain", "InGaAsP_1", true},       {"longest", longest, true},   {"blank inside", "Si O2", false},
        {"begins with a digit", "2Si", false}, {"bracket", "Si(1)", false}, {"closing bracket", "Si)", false},
        {"tab", "Si\tx", false},           {"too long", tooLong, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        // Puts a known name back before each attempt, as an accepted row leaves its own behind. A
        // refused name must then leave "Si" standing.
        cmd.Run("layer.setMAT(\"Si\")");
        cmd.Run("layer.setMAT(\"" + row.material + "\")");
        if (!row.ok) {
            EXPECT_NE(std::string(zrerr().chars()).find("cannot stand in a material call"), std::string::npos)
                << zrerr().chars();
            EXPECT_STREQ(l.getMaterialName().Chars(), "Si");
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        l.mx = 0.3;
        ZRString written;
        l.WriteMaterial(written);
        wgRegion back;
        int consumed = 0;
        ResetSyntaxErrFlag();
        ASSERT_TRUE(back.ReadMaterial(&space, written.Chars(), consumed)) << written.Chars();
        EXPECT_FALSE(GetSyntaxErrFlag());
        // The reader must use up the whole text; a name cut short at some character would leave a
        // remainder.
        EXPECT_EQ(consumed, int(written.Length()));
        EXPECT_STREQ(back.getMaterialName().Chars(), row.material.c_str());
    }
    zrerr().reset();
    cmd.Run("layer.setMAT()");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_STREQ(l.getMaterialName().Chars(), "");
}

TEST_F(Regions, MaterialCallParameters)
{
    wgRegion r;
    // ReadMaterialCall() returns true on failure, the opposite of ReadMaterial().
    ASSERT_FALSE(r.ReadMaterialCall(&space, "Si(0.3,0.2)"));
    EXPECT_DOUBLE_EQ(r.mx.GetValue(), 0.3);
    EXPECT_DOUBLE_EQ(r.my.GetValue(), 0.2);
    ZRString t;
    ASSERT_TRUE(r.GetMaterialText(t));
    EXPECT_STREQ(t.Chars(), "Si(0.3,0.2)");
    // Read into the same region on purpose: the y parameter of 0.2 from the call before must not
    // survive.
    ASSERT_FALSE(r.ReadMaterialCall(&space, "Si(0.3)"));
    EXPECT_DOUBLE_EQ(r.my.GetValue(), 0.0);
    EXPECT_TRUE(r.my.IsUndefined()) << "one argument leaves the y parameter undefined";
    EXPECT_STREQ(r.my.GetValueString().Chars(), "");
    ASSERT_TRUE(r.GetMaterialText(t));
    EXPECT_STREQ(t.Chars(), "Si(0.3)");
    wgRegion zero;
    ASSERT_FALSE(zero.ReadMaterialCall(&space, "Si(0.3,0)"));
    EXPECT_FALSE(zero.my.IsUndefined());
    // The same structure: the material is evaluated at a y parameter of 0.
    EXPECT_EQ(zero.GetCheckSum(1), r.GetCheckSum(1));
    EXPECT_TRUE(r.ReadMaterialCall(&space, "Si(0.3 0.2)"));  // a value without its comma
    wgRegion unnamed;
    EXPECT_FALSE(unnamed.GetMaterialText(t));
    EXPECT_EQ(zrerr(), ZRERR_CODE);
}

TEST_F(Regions, WeightedRegionsMixValueByValue)
{
    wgRegion a, b, m;
    a.nr = zrParameter<double>(3.0);
    b.nr = zrParameter<double>(3.4);
    b.alphaCM = zrParameter<double>(2.0);
    // The third weight is the share of b: 3.0 + 0.25 * 0.4 = 3.1 for the index and 0.25 * 2 = 0.5
    // for the loss.
    m.SetToWeighted(a, b, WeightType(0, 0, 0.25));
    EXPECT_FALSE(zrerr());
    EXPECT_DOUBLE_EQ(m.nr.zz.GetValue(), 3.1);
    EXPECT_DOUBLE_EQ(m.alphaCM.xx.GetValue(), 0.5);
    b.cfseg = 1;
    m.SetToWeighted(a, b, WeightType(0, 0, 0.5));
    EXPECT_NE(std::string(zrerr().chars()).find("incompatible cfseg"), std::string::npos);
    EXPECT_DOUBLE_EQ(m.nr.xx.GetValue(), 3.2);  // mixed all the same
    zrerr().reset();
    b.setMaterialName("Si");
    // cfseg still differs here, so the message is searched for the material part and not compared
    // as a whole.
    m.SetToWeighted(a, b, WeightType(0, 0, 0.5));
    EXPECT_NE(std::string(zrerr().chars()).find("incompatible material"), std::string::npos);
}

// ---------------------------------------------------------------- boundary conditions

TEST(BoundaryConditions, LinesReadAndWriteBackEveryKind)
{
    zrerr().reset();
    struct Row {
        const char* line;
        bool ok;
        // The -2 is a mark of this table for a type that must be undefined; the other values are
        // compared with the type itself.
        int type;  // -2: undefined
        double impedance, pmlpar;
    };
    // Keywords are matched without regard to case. IMPEDANCE and UNDEFINED take two numbers, the
    // others one. A refused line with a known keyword still sets the type, so callers must go by
    // the result of Read().
    const Row rows[] = {
        {"METALWALL 0", true, 1, 0, 0},
        {"metalwall 0.5", true, 1, 0, 0.5},
        {"MagWall 1.25", true, 2, 0, 1.25},
        {"PERIODIC 0", true, 3, 0, 0},
        {"TRANSPARENT 0.75", true, 4, 0, 0.75},
        {"IMPEDANCE 0.2 0", true, 5, 0.2, 0},
        {"IMPEDANCE -0.5 2", true, 5, -0.5, 2},
        {"UNDEFINED 0.1 0.3", true, -2, 0.1, 0.3},
        {"WALL 1", false, -1, 0, 0},
        {"IMPEDANCE", false, 5, 0, 0},
        // A field missing or one more: no line of the form.
        {"METALWALL", false, 1, 0, 0},
        {"MAGWALL 0 0", false, 2, 0, 0},
        {"IMPEDANCE 0.2", false, 5, 0, 0},
        {"IMPEDANCE 0.2 0 1", false, 5, 0, 0},
        {"UNDEFINED 0.1", false, -2, 0, 0},
        {"PERIODIC // 0", false, 3, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        wgBCpars bc;
        EXPECT_EQ(bc.Read(nullptr, row.line), row.ok);
        if (row.type == -2)
            EXPECT_TRUE(bc.type.IsUndefined());
        else
            EXPECT_EQ(bc.type.GetValue(), row.type);
        if (!row.ok) continue;
        EXPECT_DOUBLE_EQ(bc.impedance.GetValue(), row.impedance);
        EXPECT_DOUBLE_EQ(bc.pmlpar.GetValue(), row.pmlpar);
        const ZRString w = bc.Write();
        wgBCpars back;
        ASSERT_TRUE(back.Read(nullptr, w.Chars())) << w.Chars();
        EXPECT_STREQ(back.Write().Chars(), w.Chars());
        EXPECT_EQ(back.type.IsUndefined(), bc.type.IsUndefined());
        EXPECT_TRUE(back.IsEqual(bc)) << w.Chars();
        EXPECT_EQ(back.GetCheckSum(), bc.GetCheckSum());
    }
    wgBCpars t;
    t.type = 4;
    t.pmlpar = 0.5;
    EXPECT_STREQ(t.Write().Chars(), "TRANSPARENT 0.5");
    EXPECT_STREQ(t.GetDescription().Chars(), "TRANSPARENT");
    t.type = 1;
    // Only the type has changed since the line above; the pml value of 0.5 is named for the metal
    // wall but not for the transparent boundary.
    EXPECT_STREQ(t.GetDescription().Chars(), "METAL; pml=0.5");
}

TEST(BoundaryConditions, BinaryRecordIsBitExact)
{
    wgBCpars bc;
    ASSERT_TRUE(bc.Read(nullptr, "IMPEDANCE 0.25 1"));
    wgBCrecord r;
    bc.GetValues(r);
    unsigned char bytes[wgBCrecord::BYTES];
    r.Pack(bytes);
    // Fixed bytes, not the output of another Pack(), so that a change of layout fails even if
    // Pack() and Unpack() still agree with each other.
    const unsigned char want[20] = {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(std::memcmp(bytes, want, 20), 0);
    // Values that rounding would lose, such as the next double above 3 and one near the bottom of
    // the range; comparing bytes shows a difference in the last bit.
    const char* lines[] = {"METALWALL 0.1", "MAGWALL 3.0000000000000004", "PERIODIC 0", "TRANSPARENT 1e-300",
                           "IMPEDANCE -0.999999999 0.7"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        wgBCpars a;
        ASSERT_TRUE(a.Read(nullptr, line));
        wgBCrecord ra;
        a.GetValues(ra);
        unsigned char b1[20], b2[20];
        ra.Pack(b1);
        wgBCpars c;
        c.SetValues(wgBCrecord::Unpack(b1), 2);
        wgBCrecord rc;
        c.GetValues(rc);
        rc.Pack(b2);
        EXPECT_EQ(std::memcmp(b1, b2, 20), 0);
        EXPECT_STREQ(c.Write().Chars(), a.Write().Chars());
    }
    // kind 1 takes the type alone; other kinds change nothing.
    wgBCpars k;
    // r still holds the IMPEDANCE 0.25 1 record, so an impedance of 0 afterwards shows that only
    // the type was taken.
    k.SetValues(r, 1);
    EXPECT_EQ(k.type.GetValue(), 5);
    EXPECT_DOUBLE_EQ(k.impedance.GetValue(), 0.0);
    k.SetValues(wgBCrecord{}, 3);
    EXPECT_EQ(k.type.GetValue(), 5);
}

TEST(BoundaryConditions, UnnamedTypeIsNotWrittenAsAWall)
{
    wgBCpars bc;
    // A code without a keyword. Its text must read back as undefined, since a wall in its place
    // would silently be a different boundary condition.
    bc.type = 7;
    const ZRString w = bc.Write();
    wgBCpars back;
    ASSERT_TRUE(back.Read(nullptr, w.Chars()));
    EXPECT_TRUE(back.type.IsUndefined());
}

TEST(CodeTables, CodesAndPositions)
{
    // Positions count from 1, and a name that is not in the table gives 6, not a negative number.
    EXPECT_EQ(wgFindNameIndex(wgBCpars::keywords, "transparent"), 5);
    EXPECT_EQ(wgFindNameIndex(wgBCpars::keywords, "nothing"), 6);
    zrParameter<int> code(4), index, back;
    wgParamCodeToIndex(index, code, wgBCpars::codes);
    // Code and position differ: code 4 stands at position 5, so the two must not be exchanged
    // without these conversions.
    EXPECT_EQ(index.GetValue(), 5);
    wgParamIndexToCode(back, wgBCpars::codes, index);
    EXPECT_EQ(back.GetValue(), 4);
    // An unknown code must replace the 5 left in index by an undefined value.
    wgParamCodeToIndex(index, zrParameter<int>(9), wgBCpars::codes);
    EXPECT_TRUE(index.IsUndefined());
}

}  // namespace
