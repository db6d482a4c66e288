/*
 * Tests the mode record: eigenvalue units, the choice of root, eigenvector storage, the state
 * record on disk and the checksums that tie a mode to its guide. The eigenvalue is kept as the
 * squared propagation constant, and the global wgEvalType decides how SetEval reads a value and
 * how eval() and reval() show it. The solver id in solverParms decides whether a vector is real or
 * complex, so it has to be set before setEvec. Failures go to the thread's zrerr record, and while
 * one is pending setEvec stores nothing.
 */
#include "tessolan/engines/wgeval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "testguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandfn.h"

namespace {

using cx = std::complex<double>;

class ModeRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        wgRegisterStandardEngines(nullptr);
        wgInstallEVlistFactory();
        zrerr().reset();
        // wgEvalType is a global that the tests change, so it is restored afterwards; otherwise
        // later suites would read eigenvalues in other units.
        saved = wgEvalType;
    }
    void TearDown() override
    {
        wgEvalType = saved;
        zrerr().reset();
    }
    int saved = 1;
};

// Ids containing the bit 8, such as 11 and 15, act as complex solvers in these tests; 4 and 7 act
// as real ones.
wgSolverParms Parms(int id, double lambda)
{
    wgSolverParms p;
    p.solvid = id;
    p.lambda = lambda;
    return p;
}

TEST_F(ModeRecord, UserUnitsAgainstRawEigenvalue)
{
    const double k0 = 2 * M_PI / 1.55;
    struct Case {
        const char* name;
        int evaltype;
        bool raw;
        double arg, beta2;
    };
    // With the effective index display, SetEval takes the squared index: 10.24 is 3.2 squared, and
    // with k0 near 4.054 it is stored as about 168.27. SetRawEval stores its argument as it is,
    // whatever the display.
    const Case cases[] = {
        {"user units, effective index", 1, false, 10.24, 10.24 * k0 * k0},
        {"user units, propagation constant", 0, false, 10.24, 10.24},
        {"raw, effective index display", 1, true, 10.24 * k0 * k0, 10.24 * k0 * k0},
        {"raw, propagation constant display", 0, true, 10.24, 10.24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wgEvalType = c.evaltype;
        wgEval m;
        // Set to a nonzero value first, so that the clearing by either setter can be seen.
        m.modedata.mask = 7;
        if (c.raw)
            m.SetRawEval(c.arg, Parms(11, 1.55));
        else
            m.SetEval(c.arg, Parms(11, 1.55));
        EXPECT_NEAR(m.rawReal(), c.beta2, 1e-12 * c.beta2);
        EXPECT_EQ(m.modedata.mask, 0);
        EXPECT_EQ(m.solverParms.solvid, 11);
        // eval() gives the root and reval() the real part of the square, both divided by k0 or its
        // square when the index is displayed.
        if (c.evaltype) {
            EXPECT_NEAR(m.eval().real(), std::sqrt(c.beta2) / k0, 1e-12);
            EXPECT_NEAR(m.reval(), c.beta2 / (k0 * k0), 1e-12);
        } else {
            EXPECT_NEAR(m.eval().real(), std::sqrt(c.beta2), 1e-12);
            EXPECT_NEAR(m.reval(), c.beta2, 1e-12);
        }
    }
    wgEvalType = 1;
    wgEval m;
    m.SetEval(10.24, Parms(11, 1.55));
    EXPECT_NEAR(m.eval().real(), 3.2, 1e-14);
    EXPECT_NEAR(m.eval().imag(), 0.0, 1e-14);
    // SetBeta takes the propagation constant itself and squares it, so 2 k0 shows as the index 2.
    m.SetBeta(cx(2 * k0, 0), Parms(11, 1.55));
    EXPECT_NEAR(m.eval().real(), 2.0, 1e-14);
}

TEST_F(ModeRecord, BranchesOfTheRoot)
{
    // Shows propagation constants without scaling, so the expected roots follow directly from
    // beta2.
    wgEvalType = 0;
    struct Case {
        const char* name;
        int id;
        cx beta2;
        double alpha;
        cx beta, withLoss;
        double root;
    };
    // The principal root of -4 - i is about 0.248 - 2.015i; its imaginary part outweighs the real
    // one, and beta() returns the negated root. For 4 - 0.1i the root, about 2.000 - 0.025i, is
    // kept despite its negative imaginary part. GetRealRoot ignores the flip and gives 0.248 in
    // the first case; for a real negative square it gives minus the magnitude, so -2.25 yields
    // -1.5. Loss adds i alpha / 2: 0.2 turns 1.5 into 1.5 + 0.1i.
    const Case cases[] = {
        {"decaying branch flipped", 15, cx(-4, -1), 0, -std::sqrt(cx(-4, -1)), -std::sqrt(cx(-4, -1)),
         std::sqrt(cx(-4, -1)).real()},
        {"small loss kept", 15, cx(4, -0.1), 0, std::sqrt(cx(4, -0.1)), std::sqrt(cx(4, -0.1)),
         std::sqrt(cx(4, -0.1)).real()},
        {"real below cut-off with loss", 7, cx(-1, 0), 0.2, cx(0, 1), cx(0, 1.1), -1.0},
        {"real guided with loss", 7, cx(2.25, 0), 0.2, cx(1.5, 0), cx(1.5, 0.1), 1.5},
        {"real root of negative value", 7, cx(-2.25, 0), 0, cx(0, 1.5), cx(0, 1.5), -1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wgEval m;
        m.SetRawEval(c.beta2, Parms(c.id, 1.55));
        m.modedata.alpha = c.alpha;
        EXPECT_NEAR(std::abs(m.beta() - c.beta), 0, 1e-14);
        EXPECT_NEAR(std::abs(m.GetBetaWithLoss() - c.withLoss), 0, 1e-14);
        EXPECT_NEAR(m.GetRealRoot(), c.root, 1e-14);
    }
    wgEval d;
    d.SetRawEval(cx(-4, -1), Parms(15, 1.55));
    // States the sign after the flip by itself, independent of the formula in the table.
    EXPECT_GT(d.beta().imag(), 0);
}

TEST_F(ModeRecord, EigenvectorKindsAndErrors)
{
    wgEval real, cplx;
    real.solverParms = Parms(7, 1.55);
    cplx.solverParms = Parms(15, 1.55);
    Vector<cx> vc(3);
    vc[1] = cx(1, 2);
    vc[2] = cx(3, 4);
    vc[3] = cx(5, 6);
    Vector<double> vr(2);
    vr[1] = 0.5;
    vr[2] = -0.25;

    // A real solver's mode refuses a complex vector: the error names the method, and the record
    // stays without a vector.
    real.setEvec(vc);  // wrong kind
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("wgEval::setEvec(const Vector<complex>& evec)"), std::string::npos);
    EXPECT_FALSE(real.hasEvec());
    zrerr().reset();

    cplx.setEvec(vc);
    ASSERT_TRUE(cplx.hasEvec());
    // Complex elements are stored flat as pairs of real and imaginary part, counted from 1: three
    // elements take six doubles, and evec[3] is the real part of the second.
    EXPECT_EQ(cplx.evec.size(), 6);
    EXPECT_EQ(cplx.evec[3], 3.0);
    Vector<double> re;
    // Reading into a real vector resizes it and keeps the real parts; the imaginary parts are
    // dropped without an error.
    cplx.getEvec(re);
    ASSERT_EQ(re.size(), 3);
    EXPECT_EQ(re[3], 5.0);
    Vector<cx> back;
    cplx.getEvec(back);
    EXPECT_EQ(back[2], cx(3, 4));

    real.setEvec(vr);
    Vector<cx> asCx;
    // The other direction widens: real values come back with a zero imaginary part.
    real.getEvec(asCx);
    EXPECT_EQ(asCx[2], cx(-0.25, 0));
    // A changed vector changes its checksum; the same values give the same.
    const CheckSum before = real.evecCheckSum;
    vr[2] = -0.5;
    real.setEvec(vr);
    EXPECT_NE(real.evecCheckSum, before);
    vr[2] = -0.25;
    real.setEvec(vr);
    EXPECT_EQ(real.evecCheckSum, before);

    // Nothing is stored while an error is pending.
    zrerr().set("pending\n");
    wgEval quiet;
    quiet.solverParms = Parms(7, 1.55);
    quiet.setEvec(vr);
    EXPECT_FALSE(quiet.hasEvec());
    zrerr().reset();
    Vector<double> none;
    quiet.getEvec(none);
    EXPECT_NE(std::string(zrerr().chars()).find("wgEval::getEvec(Vector<double>& _evec)"), std::string::npos);
    zrerr().reset();

    wgEval badLambda;
    badLambda.solverParms.lambda = 0.0;
    // A zero wavelength would mean a division by zero in 2 pi / lambda, so ko() reports an error
    // and returns 1 as a stand-by value.
    EXPECT_EQ(badLambda.ko(), 1.0);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

// The state record written to memory.
std::vector<unsigned char> Save(wgEval& m)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    m.OnSaveState(f);
    // The stream has to be closed before buf and len are read: open_memstream brings them up to
    // date on flush or close. The buffer then belongs to the caller, hence the free after copying.
    std::fclose(f);
    std::vector<unsigned char> out(buf, buf + len);
    std::free(buf);
    return out;
}

// Takes the bytes by value because it may add one and because fmemopen wants a writable pointer.
bool Load(wgEval& m, std::vector<unsigned char> bytes, int version)
{
    if (bytes.empty()) bytes.push_back(0);  // fmemopen needs a buffer; read fails at once
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    const bool ok = m.OnLoadState(f, version);
    std::fclose(f);
    return ok;
}

// Fills the fields with distinct values, so that two exchanged ones show up after loading. The
// order counts: the solver comes before the vector, and the mode data come after SetRawEval, which
// clears the mask.
wgEval Sample()
{
    wgEval m;
    m.solverParms = Parms(11 | 0x40, 1.31);  // a complex solver
    m.solverParms.hcurv = 0.002;
    m.solverParms.hsymmetry = 1;
    m.solverParms.vsymmetry = 2;
    m.solverParms.buff = "nx=120 ny=80";
    m.SetRawEval(cx(30.5, -0.01), m.solverParms);
    Vector<cx> v(4);
    for (int i = 1; i <= 4; ++i) v[i] = cx(i, -i * 0.5);
    m.setEvec(v);
    m.evecPhase = cx(0, 1);
    m.engineIntsA.alloc(1, 3);
    m.engineIntsA[1] = 2;
    m.engineIntsA[2] = 1;
    m.engineIntsA[3] = 7;
    m.engineIntsB.alloc(1, 1);
    m.engineIntsB[1] = -5;
    m.imprecise = 3;
    m.modedata.alpha = 0.125;
    m.modedata.tefrac = 97;
    m.modedata.a_eff = 0.3;
    m.modedata.mask = 3;
    m.reservedFlag = 9;
    m.structCheckSum.w0 = 11;
    m.srcCheckSum.w3 = 12;
    m.synthBeta.modeSum.w1 = 13;
    return m;
}

TEST_F(ModeRecord, StateRecordRoundTripAndSize)
{
    wgEval m = Sample();
    const std::vector<unsigned char> bytes = Save(m);
    // Bytes of text, doubles in the vector (four complex elements) and lengths of the two integer
    // arrays. With the 214 fixed bytes the record has 214 + 12 + 64 + 12 + 4 = 306.
    const size_t L = 12, N = 8, K = 3, M = 1;
    EXPECT_EQ(bytes.size(), 214 + L + 8 * N + 4 * K + 4 * M);
    EXPECT_EQ(std::memcmp(bytes.data(), "++++", 4), 0);

    wgEval r;
    ASSERT_TRUE(Load(r, bytes, 20));
    EXPECT_DOUBLE_EQ(r.solverParms.lambda.GetValue(), 1.31);
    EXPECT_DOUBLE_EQ(r.solverParms.hcurv.GetValue(), 0.002);
    EXPECT_EQ(r.solverParms.solvid, 11 | 0x40);
    EXPECT_EQ(r.solverParms.hsymmetry, 1);
    EXPECT_EQ(r.solverParms.vsymmetry, 2);
    EXPECT_STREQ(r.solverParms.buff.Chars(), "nx=120 ny=80");
    EXPECT_EQ(r.beta2, m.beta2);
    EXPECT_EQ(r.evecPhase, m.evecPhase);
    EXPECT_TRUE(r.hasEvec());
    EXPECT_EQ(r.evecCheckSum, m.evecCheckSum);
    EXPECT_EQ(r.engineIntsA.get_dim(), 3);
    EXPECT_EQ(r.engineIntsA[3], 7);
    EXPECT_EQ(r.engineIntsB[1], -5);
    EXPECT_EQ(r.imprecise, 3);
    EXPECT_EQ(r.modedata.tefrac, 97);
    EXPECT_EQ(r.modedata.mask, 3);
    EXPECT_DOUBLE_EQ(r.modedata.a_eff, 0.3);
    EXPECT_EQ(r.reservedFlag, 9);
    EXPECT_EQ(r.structCheckSum, m.structCheckSum);
    EXPECT_EQ(r.srcCheckSum, m.srcCheckSum);
    EXPECT_EQ(r.synthBeta.modeSum, m.synthBeta.modeSum);
    EXPECT_EQ(r.getCurrCheckSum(), m.getCurrCheckSum());
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    // Saving the loaded mode again also covers stored fields that have no check of their own
    // above.
    EXPECT_EQ(Save(r), bytes);

    // A mode without a vector saves N = 0 and reads back without one.
    wgEval e;
    e.solverParms = Parms(11, 1.55);
    wgEval er;
    ASSERT_TRUE(Load(er, Save(e), 20));
    EXPECT_FALSE(er.hasEvec());
    Vector<double> none;
    er.getEvec(none);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    zrerr().reset();
}

// Offsets of the count fields in Sample's record.
constexpr size_t kBuffLenAt = 32;
// The 36 is the text length's offset plus its own four bytes and the 12 is Sample's text, which
// gives 193. The next offset adds 64 for eight doubles and comes to 278. Changing the text or
// vector in Sample moves both.
size_t EvecCountAt() { return 36 + 12 + 80 + 1 + 48 + 16; }
size_t IntsACountAt() { return EvecCountAt() + 4 + 64 + 16 + 1; }

// Copies bytes instead of writing through an int pointer, since a field may start at an odd offset
// such as 193.
void PutInt(std::vector<unsigned char>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

TEST_F(ModeRecord, DamagedRecordsAreRefused)
{
    wgEval m = Sample();
    const std::vector<unsigned char> good = Save(m);
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        int version;
        bool ok;
    };
    // Text lengths meet two separate limits: 100001 exceeds the maximum, while 90000 is within it
    // but runs past the 306 bytes present. The changed vector count of 19 needs 152 bytes where
    // 109 follow the count. Huge and negative counts have to be turned down without an allocation
    // that fails the test.
    const std::vector<Case> cases = {
        {"intact", [](std::vector<unsigned char>&) {}, 20, true},
        {"list version 19", [](std::vector<unsigned char>&) {}, 19, false},
        {"list version 12", [](std::vector<unsigned char>&) {}, 12, false},
        {"wrong marker", [](std::vector<unsigned char>& b) { b[0] = '-'; }, 20, false},
        {"text length 100001", [](std::vector<unsigned char>& b) { PutInt(b, kBuffLenAt, 100001); }, 20, false},
        {"text length beyond the file", [](std::vector<unsigned char>& b) { PutInt(b, kBuffLenAt, 90000); }, 20, false},
        {"negative text length", [](std::vector<unsigned char>& b) { PutInt(b, kBuffLenAt, -1); }, 20, false},
        {"vector count of two gigabytes", [](std::vector<unsigned char>& b) { PutInt(b, EvecCountAt(), 0x7fffffff); },
         20, false},
        {"negative vector count", [](std::vector<unsigned char>& b) { PutInt(b, EvecCountAt(), -3); }, 20, false},
        {"vector count one too many", [](std::vector<unsigned char>& b) { PutInt(b, EvecCountAt(), 9 + 10); }, 20,
         false},
        {"integer count beyond the file", [](std::vector<unsigned char>& b) { PutInt(b, IntsACountAt(), 1 << 28); }, 20,
         false},
        {"negative integer count", [](std::vector<unsigned char>& b) { PutInt(b, IntsACountAt(), -1); }, 20, false},
        {"last byte missing", [](std::vector<unsigned char>& b) { b.pop_back(); }, 20, false},
        {"cut in the middle", [](std::vector<unsigned char>& b) { b.resize(b.size() / 2); }, 20, false},
        {"empty", [](std::vector<unsigned char>& b) { b.clear(); }, 20, false},
    };
    // Confirms the computed offsets first; with a wrong one the cases would damage some other
    // field and prove nothing about the counts.
    ASSERT_EQ(good[EvecCountAt()], 8);
    ASSERT_EQ(good[IntsACountAt()], 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so damage does not add up.
        std::vector<unsigned char> b = good;
        c.damage(b);
        wgEval r;
        EXPECT_EQ(Load(r, b, c.version), c.ok);
    }
    // The text-length limit itself is accepted.
    wgEval big;
    big.solverParms = Parms(11, 1.55);
    big.solverParms.buff = ZRString(std::string(100000, 'x').c_str());
    wgEval br;
    ASSERT_TRUE(Load(br, Save(big), 20));
    EXPECT_EQ(br.solverParms.buff.Length(), 100000u);
}

TEST_F(ModeRecord, GuideChecksumsFollowTheDefinition)
{
    TestGuide g(1);
    wgEval m;
    m.solverParms = Parms(4, 1.55);  // a real solver
    // Ties the mode to the guide's present definition. It comes after solverParms is set, as in
    // the other tests that stamp a mode.
    m.StampGuide(g, nullptr);
    EXPECT_EQ(m.synthBeta.modeSum, m.structCheckSum);
    EXPECT_NE(m.srcCheckSum, m.structCheckSum);
    EXPECT_TRUE(m.IsValidFor(g, nullptr));
    // The identity of the vector survives the stamp and a state round trip.
    Vector<double> v(2);
    v[1] = 1;
    v[2] = 2;
    m.setEvec(v);
    wgEval r;
    ASSERT_TRUE(Load(r, Save(m), 20));
    // The vector's checksum is that of its elements appended in order, with no length or header,
    // so it can be rebuilt by hand.
    CheckSum direct;
    direct.Append(1.0);
    direct.Append(2.0);
    EXPECT_EQ(r.evecCheckSum, direct);
    EXPECT_EQ(r.structCheckSum, m.structCheckSum);
    EXPECT_TRUE(r.IsValidFor(g, nullptr));
    // Validity is judged against the guide as it is now: the loaded mode, accepted just before, is
    // refused once the definition changes.
    g.definition = 2.5;
    EXPECT_FALSE(r.IsValidFor(g, nullptr));
}

}  // namespace

namespace {

TEST_F(ModeRecord, PublishedPropagationConstantAndIndex)
{
    wgEvalType = 1;
    wgEval m;
    m.SetEval(10.24, Parms(11, 1.55));
    const double k0 = 2 * M_PI / 1.55;
    struct Case {
        const char* name;
        std::complex<double> want;
        const char* help;  // an index has no unit
    };
    // Both values come from one stored square: the index is 3.2 and the propagation constant 3.2
    // k0, about 12.97 per micrometre.
    const Case cases[] = {{"beta", {3.2 * k0, 0}, "[1/um] propagation constant"},
                          {"neff", {3.2, 0}, "[-] effective index"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(m.getPublishedElt(c.name, true).getDescription().Chars(), c.help);
        ZRCommandElt e = m.getPublishedElt(c.name, false);
        // These two are published as functions, so the element has to be executed to give a
        // number; solvid below is read from its element directly.
        ZRCommandElt r = e.ExecuteFn("");
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        std::complex<double> v;
        // The cast works on the published type and reports whether it could convert, so a value of
        // an unsuitable type fails here and is not misread.
        ASSERT_TRUE(SafeCast(v, r.getScalarPtr(), r.getType()));
        EXPECT_NEAR(std::abs(v - c.want), 0, 1e-12);
    }
    ZRCommandElt id = m.getPublishedElt("solvid", false);
    int v = 0;
    ASSERT_TRUE(SafeCast(v, id.getScalarPtr(), id.getType()));
    EXPECT_EQ(v, 11);
}

}  // namespace
