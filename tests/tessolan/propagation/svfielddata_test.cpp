// Modal amplitudes along devices: the Fabry-Perot cavity of the joint tests
// (energy flux constant along a lossless device, the standing wave in front
// of it), the records of a chain of sections and joints, the on-demand
// cache, inputs changing under kept records, the structure's identity.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devicejoint_fixture.h"
#include "planegaussengine.h"
#include "proptestelements.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"

namespace {

using Cx = std::complex<double>;

class FieldData : public proptest::DeviceJointsFixture {
protected:
    // air 1 | glass 1/6 | air 1 at lambda 1.
    void Cavity()
    {
        node->lambda = 1.0;
        Guide("air", {{4.0, 1.0}}, 2, 1.0, 1, 40);
        Guide("glass", {{4.0, 1.5}}, 2, 1.0, 1, 40);
        Build({{"air", 1.0}, {"glass", 1.0 / 6}, {"air", 1.0}});
    }
    SVfieldData& Sampled()
    {
        zrerr().reset();
        node->sampled.coeffData.Update(nullptr);
        return node->sampled;
    }
};

// |fwd|^2 - |bwd|^2 is the power flowing to the right: the same in every
// section of a lossless device, and the transmitted power |lr11|^2.  In
// front of the cavity the forward and reflected waves beat with
// max/min = ((1 + |r|)/(1 - |r|))^2.
TEST_F(FieldData, FabryPerotFluxAndStandingWave)
{
    Cavity();
    SVfieldData& d = Sampled();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(d.size(), 3);
    const double t2 = std::norm(dev->smat.lr(1, 1)), r = std::abs(dev->smat.ll(1, 1));
    EXPECT_NEAR(t2, 0.852071, 1e-6);
    EXPECT_NEAR(r, 5.0 / 13, 1e-6);
    const double starts[3] = {0, 1, 1 + 1.0 / 6};
    // In front of the cavity the flux is 1 - |r|^2 exactly; along the
    // device it stays the transmitted power to within the joints' own
    // departure from unitarity (1 - |t|^2 - |r|^2, below 1e-7 here).
    EXPECT_NEAR(std::norm(d[1].fwdCoeffs[1]) - std::norm(d[1].bwdCoeffs[1]), 1 - r * r, 1e-12);
    EXPECT_LT(std::fabs(1 - t2 - r * r), 1e-7);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const SVfieldDataElt& e = d[i];
        EXPECT_EQ(e.eltIndex, 2 * i - 1);
        EXPECT_NEAR(e.zStart, starts[i - 1], 1e-9);
        EXPECT_NEAR(e.zLocal, 0, 1e-9);
        ASSERT_EQ(e.fwdCoeffs.size(), 1);
        ASSERT_EQ(e.bwdCoeffs.size(), 1);
        const double flux = std::norm(e.fwdCoeffs[1]) - std::norm(e.bwdCoeffs[1]);
        EXPECT_NEAR(flux, t2, 2e-7 * t2);
    }
    // The input's reflection and the output's lone forward wave.
    EXPECT_NEAR(std::abs(d[1].fwdCoeffs[1]), 1, 1e-12);
    EXPECT_NEAR(std::abs(d[1].bwdCoeffs[1]), r, 1e-9);
    EXPECT_NEAR(std::abs(d[3].bwdCoeffs[1]), 0, 1e-12);

    // E (along y) along the input section at the guide's centre.
    const int count = 2001;
    Array2d<Cx> tot, fwd, bwd;
    d[1].elt->getZsequence(tot, fwd, bwd, d[1].fwdCoeffs, d[1].bwdCoeffs, 0, count, 0, 0, 1.0 / (count - 1));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(tot.get_ubd1(), count);
    double mx = 0, mn = 1e300;
    for (int j = 1; j <= count; ++j) {
        const double e2 = std::norm(tot[j][SV_ZS_EY]);
        mx = std::max(mx, e2);
        mn = std::min(mn, e2);
    }
    ASSERT_GT(mn, 0);
    EXPECT_NEAR(mx / mn, std::pow((1 + r) / (1 - r), 2), 1e-4);
    EXPECT_NEAR(std::pow((1 + r) / (1 - r), 2), 5.0625, 1e-4);
    // The forward wave alone carries its power in z: Pz = Ex Hy* real and
    // positive, and its energy density splits equally into E and H parts.
    Array2d<Cx> t3, f3, b3;
    d[2].elt->getZsequence(t3, f3, b3, d[2].fwdCoeffs, d[2].bwdCoeffs, 0, 5, 0, 0, 0.01);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int j = 1; j <= 5; ++j) {
        const Array1d<Cx>& f = f3[j];
        EXPECT_GT(f[SV_ZS_PZ].real(), 0);
        EXPECT_NEAR(f[SV_ZS_PZ].imag(), 0, 1e-9 * f[SV_ZS_PZ].real());
        EXPECT_NEAR(f[SV_ZS_REFXX].real(), 1.5, 1e-12);
        const double h2 = std::norm(f[SV_ZS_HX]) + std::norm(f[SV_ZS_HY]) + std::norm(f[SV_ZS_HZ]);
        const double e2 = std::norm(f[SV_ZS_EX]) + std::norm(f[SV_ZS_EY]) + std::norm(f[SV_ZS_EZ]);
        EXPECT_NEAR(314.15926536 * h2, 0.002213546955 * 1.5 * 1.5 * e2, 1e-6 * 314.15926536 * h2);
    }

    // The record asked on demand inside the cavity holds the same waves.
    SVfieldDataElt* q = node->onDemand.getDataEltFromZ(1.1);
    ASSERT_NE(q, nullptr) << zrerr().chars();
    EXPECT_EQ(q->eltIndex, 3);
    EXPECT_NEAR(q->zLocal, 0.1, 1e-12);
    EXPECT_NEAR(std::abs(q->fwdCoeffs[1] - d[2].fwdCoeffs[1]), 0, 1e-12);
    // A field profile at that position: the amplitudes at z.
    wgVMProfile xy;
    Vector<Cx> F, B;
    zrRefPtr<WGuide> g;
    q->elt->getXYfield(xy, F, B, g, q->fwdCoeffs, q->bwdCoeffs, SV_FIELD_TOTAL, q->zLocal);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const Cx beta = Section(3)->getLhsEVlist()->getActiveEV(1)->GetBetaWithLoss();
    EXPECT_NEAR(std::abs(F[1] - q->fwdCoeffs[1] * std::exp(Cx(0, 1) * beta * 0.1)), 0, 1e-12);
    EXPECT_TRUE(xy.bidirectional);
    EXPECT_EQ(xy.components, uint32_t(WG_CPT_ALL));
    EXPECT_EQ(g.get(), Section(3)->GetWG().get());
}

// A changed input reaches records already made: the on-demand cache and
// the sampled records show the new amplitudes.
TEST_F(FieldData, ChangedInputReachesKeptRecords)
{
    Cavity();
    SVfieldDataElt* q = node->onDemand.getDataEltFromZ(1.1);
    ASSERT_NE(q, nullptr) << zrerr().chars();
    const Cx before = q->fwdCoeffs[1];
    node->lhsInput.inputType = SV_INPUT_VECTOR;
    node->lhsInput.vec.alloc(1);
    node->lhsInput.vec[1] = Cx(0, 2);
    q = node->onDemand.getDataEltFromZ(1.1);
    ASSERT_NE(q, nullptr) << zrerr().chars();
    EXPECT_NEAR(std::abs(q->fwdCoeffs[1] - Cx(0, 2) * before), 0, 1e-12);
    EXPECT_EQ(node->onDemand.size(), 1);
    // Light from the right alone: nothing travels right at the far end.
    node->lhsInput.vec[1] = 0;
    node->rhsInput.cpt = 1;
    SVfieldData& d = Sampled();
    ASSERT_EQ(d.size(), 3);
    EXPECT_NEAR(std::abs(d[3].bwdCoeffs[1]), 1, 1e-12);
    EXPECT_NEAR(std::abs(d[1].fwdCoeffs[1]), 0, 1e-12);
}

// The index along the device and inside one section, and the field along
// the output section, where only the transmitted wave travels: its
// magnitude does not change along z.
TEST_F(FieldData, IndexAndFieldAlongZ)
{
    Cavity();
    SVfieldData& d = Sampled();
    ASSERT_EQ(d.size(), 3) << zrerr().chars();
    List<PlotDataElt> plots;
    float lo = 0, hi = -1;
    Section(3)->getXZYZprofile(lo, hi, plots, 1, 8, 4, 10, 1, false, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(plots.size(), 1);
    EXPECT_FLOAT_EQ(lo, 1.5f);
    EXPECT_FLOAT_EQ(hi, 1.5f);
    const PlotDataElt& p = plots[1];
    ASSERT_EQ(p.field1.get_ubd(), 1);
    ASSERT_EQ(p.field1[0].get_ubd(), 8);
    EXPECT_FLOAT_EQ(p.field1[1][4], 1.5f);
    EXPECT_FLOAT_EQ(p.xaxis[0], -2.0f);
    EXPECT_FLOAT_EQ(p.xaxis[8], 2.0f);
    EXPECT_FLOAT_EQ(p.zaxis[1], float(1.0 / 6));
    // Over the whole device, 26 slices of 1/12 um: the cavity's slice is
    // glass, the others air.
    plots.unalloc();
    dev->getXZYZprofile(lo, hi, plots, 1, 8, 4, 26, 1, true, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(plots.size(), 26);
    for (int i = 0; i < 26; ++i) {
        if (i == 12 || i == 14) continue;  // slices starting on an interface
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(plots[i + 1].field1[0][4], i == 13 ? 1.5f : 1.0f);
    }
    EXPECT_FLOAT_EQ(plots[14].zaxis[0], float(13.0 / 12));
    testing::internal::CaptureStdout();
    plots.unalloc();
    dev->getXZYZprofile(lo, hi, plots, 1, 8, 4, 0, 2, false, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "z dimendion of YZprofile is zero. No profile plotted\n");
    EXPECT_EQ(plots.size(), 0);

    // |Ey| at the centre along the output section, from its record.
    plots.unalloc();
    d[3].elt->getVZfield(lo, hi, plots, d[3].fwdCoeffs, d[3].bwdCoeffs, WG_CPT_EY, SV_FIELD_TOTAL, 8, 1, true, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(plots.size(), 1);
    const PlotDataElt& v = plots[1];
    ASSERT_EQ(v.field1.get_ubd(), 8);
    EXPECT_FALSE(v.field2.alloced());
    const int mid = v.field1[0].get_ubd() / 2;
    ASSERT_GT(v.field1[0][mid], 0);
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(v.field1[i][mid] / v.field1[0][mid], 1, 1e-5);
    EXPECT_FLOAT_EQ(v.zaxis[8], 1.0f);
    EXPECT_GE(hi, v.field1[0][mid]);
}

// The debug dumps: the first of a run replaces "logfile.txt", later ones
// append to it.
TEST_F(FieldData, DebugDumpsStartTheLogOnce)
{
    // "The first dump of a run" is the first of the process: another test of
    // this program may have dumped already, so the dumps run in a process of
    // their own (the threadsafe style starts this program afresh).
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            char dir[] = "/tmp/svlogXXXXXX";
            if (!mkdtemp(dir) || chdir(dir) != 0) std::exit(2);
            FILE* f = std::fopen("logfile.txt", "w");
            if (!f) std::exit(2);
            std::fputs("older run\n", f);
            std::fclose(f);
            Vector<Cx> v(2);
            v[1] = Cx(1, -2);
            v[2] = 0.5;
            Matrix<Cx> m(2, 2);
            m(1, 1) = 1;
            m(2, 2) = Cx(0, 1);
            LogVector(v, "C%s", "lf");
            LogMatrix(m, "tr.Tl");
            const std::string text = ribtest::ReadFile("logfile.txt");
            std::remove("logfile.txt");
            if (chdir("/") == 0) rmdir(dir);
            const std::string want = "vector Clf = [ {1,-2}  {0.5,0} ]\n"
                                     "matrix tr.Tl = [ {1,0}  {0,0}  ;  {0,0}  {0,1} ]\n";
            if (text != want) {
                std::fprintf(stderr, "log reads:\n%s", text.c_str());
                std::exit(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The z-field tables are published under their names, "Intensitybwg"
// with its lower-case b.
TEST_F(FieldData, ZFieldTablesArePublished)
{
    node->zfield.Bwg.alloc(1, 13, 1, 3);
    for (int c = 1; c <= 13; ++c)
        for (int j = 1; j <= 3; ++j) node->zfield.Bwg[c][j] = Cx(c, j);
    wgtest::NamedInterp n("node", *node);
    zrerr().reset();
    const std::string out = n.Run("node.zfieldcomp.Intensitybwg[2]");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NE(out.find("10"), std::string::npos) << out;
    zrerr().reset();
    n.Run("node.zfieldcomp.RefZZBwg[3]");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    zrerr().reset();
    n.Run("node.zfieldcomp.IntensityBwg[1]");
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    n.Run("node.zfieldcomp.ExTotal");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    zrerr().reset();
}

class FieldRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        dev = new SVcomponent;
        node.element = dev.get();
        for (double L : {1.0, 2.0, 0.5}) {
            if (dev->nElts() > 0) dev->insertSubElt(new SVdummyJoint, dev->nElts() + 1);
            proptest::TestSection* s = new proptest::TestSection(L);
            s->nmodes = 2;
            dev->insertSubElt(s, dev->nElts() + 1);
        }
    }
    void TearDown() override
    {
        node.element = nullptr;
        dev = nullptr;
        zrerr().reset();
    }
    proptest::TestDeviceNode node;
    zrRefPtr<SVcomponent> dev;
};

// S, J, S, J, S: one record per section at its start (joints have no
// length); on demand, a cache in decreasing zStart with one record per
// element; positions outside the device have none.
TEST_F(FieldRecords, ChainRecordsAndCache)
{
    node.sampled.coeffData.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(node.sampled.size(), 3);
    const double starts[3] = {0, 1, 3};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(node.sampled[i].eltIndex, 2 * i - 1);
        EXPECT_NEAR(node.sampled[i].zStart, starts[i - 1], 1e-9);
        EXPECT_NEAR(node.sampled[i].zLocal, 0, 1e-9);
        EXPECT_EQ(node.sampled[i].fwdCoeffs.size(), 2);
    }
    // Each record needs the partial cascades at its element's two ends.
    EXPECT_EQ(node.sampled.trFetches, 3 * 2 * 2);

    SVfieldData& c = node.onDemand;
    EXPECT_EQ(c.getDataEltFromZ(-1), nullptr);
    EXPECT_EQ(c.getDataEltFromZ(3.6), nullptr);
    EXPECT_FALSE(zrerr());
    SVfieldDataElt* a = c.getDataEltFromZ(0.5);
    SVfieldDataElt* b = c.getDataEltFromZ(1.5);
    ASSERT_NE(b, nullptr);
    SVfieldDataElt* b2 = c.getDataEltFromZ(2.75);
    EXPECT_EQ(b, b2);
    EXPECT_NEAR(b2->zLocal, 1.75, 1e-12);
    SVfieldDataElt* e = c.getDataEltFromZ(3.2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(c.size(), 3);
    EXPECT_DOUBLE_EQ(c[1].zStart, 3);
    EXPECT_DOUBLE_EQ(c[2].zStart, 1);
    EXPECT_DOUBLE_EQ(c[3].zStart, 0);
    // The forward amplitude of mode 1 in the last section: the input's
    // unit amplitude carried over the first two sections.
    const Cx expected = std::exp(Cx(0, 1) * proptest::TestSection::Beta(1) * 3.0);
    EXPECT_NEAR(std::abs(e->fwdCoeffs[1] - expected), 0, 1e-12);
    EXPECT_NEAR(std::abs(e->fwdCoeffs[2]), 0, 1e-12);

    // With no input vector the amplitudes are empty.
    node.lhsInput.inputType = SV_INPUT_VECTOR;
    node.lhsInput.vec.unalloc();
    SVfieldDataElt* z = c.getDataEltFromZ(0.25);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->fwdCoeffs.size(), 2);
    EXPECT_NEAR(std::abs(z->fwdCoeffs[1]), 0, 1e-15);
}

// A device of no length has no field positions; an element replaced by a
// new one changes the structure's identity even at the same address.
TEST_F(FieldRecords, LengthAndStructureIdentity)
{
    const CheckSum before = DeviceStructureCheckSum(dev.get());
    dev->deleteSubElt(5);
    proptest::TestSection* s = new proptest::TestSection(0.5);
    s->nmodes = 2;
    dev->insertSubElt(s, 5);
    EXPECT_FALSE(DeviceStructureCheckSum(dev.get()) == before);
    EXPECT_TRUE(DeviceStructureCheckSum(nullptr) == CheckSum());

    for (int i = 1; i <= 5; ++i)
        if (auto* t = dynamic_cast<proptest::TestSection*>(dev->Elt(i))) t->length = 0.0;
    node.sampled.coeffData.Update(nullptr);
    ASSERT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "device length must be > zero!");
}

// Inside a quarter-wave Bragg grating (plane waves between indices 2 and
// 1.5, five periods, at its centre wavelength) the records reach every
// layer of every period, the flux is the transmitted power everywhere, and
// the forward wave dies away through the stop band.
TEST_F(FieldRecords, BraggGratingInside)
{
    using namespace pgtest;
    std::unique_ptr<PGGuide> cover = MakeGuide(1.0, {{PG_PLANE, 0}}, 20), high = MakeGuide(2.0, {{PG_PLANE, 0}}, 20),
                             low = MakeGuide(1.5, {{PG_PLANE, 0}}, 20), sub = MakeGuide(1.5, {{PG_PLANE, 0}}, 20);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    auto joint = [] {
        SVsimpleJoint* j = new SVsimpleJoint;
        j->method = 0;
        return j;
    };
    while (dev->nElts() > 0) dev->deleteSubElt(1);
    dev->insertSubElt(new ListSection(cover.get(), 0.3), 1);
    dev->insertSubElt(joint(), 2);
    SVperiodic* p = new SVperiodic;
    SVcomponent* cell = new SVcomponent;
    cell->insertSubElt(new ListSection(high.get(), 1.0 / 8), 1);
    cell->insertSubElt(joint(), 2);
    cell->insertSubElt(new ListSection(low.get(), 1.0 / 6), 3);
    p->setPelt(cell);
    p->setPelt(joint());
    p->nperiod = 5;
    dev->insertSubElt(p, 3);
    dev->insertSubElt(joint(), 4);
    dev->insertSubElt(new ListSection(sub.get(), 0.2), 5);
    dev->relink(static_cast<zrProjectNode*>(nullptr));
    node.lambda = 1.0;
    node.sampled.coeffData.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const double q = std::pow(2.0 / 1.5, 10), R = std::pow((1 - 1.5 * q) / (1 + 1.5 * q), 2);
    EXPECT_NEAR(std::norm(dev->smat.ll(1, 1)), R, 1e-6);
    const double T = std::norm(dev->smat.lr(1, 1));
    ASSERT_EQ(node.sampled.size(), 12);
    double previous = 2;
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        const SVfieldDataElt& e = node.sampled[i];
        ASSERT_EQ(e.fwdCoeffs.size(), 1);
        const double flux = std::norm(e.fwdCoeffs[1]) - std::norm(e.bwdCoeffs[1]);
        EXPECT_NEAR(flux, T, 5e-7);  // the joints are unitary to ~1e-7 (float profiles)
        if (i >= 2 && i <= 11 && i % 2 == 0) {
            // High-index layers: the forward wave drops from period to period.
            EXPECT_LT(std::abs(e.fwdCoeffs[1]), previous);
            previous = std::abs(e.fwdCoeffs[1]);
        }
    }
    EXPECT_NEAR(node.sampled[3].zStart, 0.3 + 1.0 / 8, 1e-9);
    EXPECT_NEAR(node.sampled[12].zStart, 0.3 + 5 * (1.0 / 8 + 1.0 / 6), 1e-9);
}

// A periodic section of two million cells would make a record per cell.
TEST_F(FieldRecords, SampledRecordsAreBounded)
{
    while (dev->nElts() > 0) dev->deleteSubElt(1);
    SVperiodic* p = new SVperiodic;
    proptest::TestSection* cell = new proptest::TestSection(1e-3);
    cell->nmodes = 1;
    p->setPelt(cell);
    p->setPelt(new SVdummyJoint);
    p->nperiod = 2000000;
    dev->insertSubElt(p, 1);
    node.sampled.coeffData.Update(nullptr);
    ASSERT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "too many field positions\n");
    EXPECT_LE(node.sampled.size(), kSVMaxFieldRecords);
}

}  // namespace

namespace {

// The third section shares the first one's modes (the same guide).  Right
// after an update the chain answers up to date, an input changed anywhere
// makes it answer out of date, and the next update settles it again: views
// that trust the answer redraw only when they must.
TEST_F(FieldData, UpToDateAfterAnUpdateWithSharedModes)
{
    Cavity();
    auto* third = static_cast<SVWGsection*>(dev->Elt(5));
    Sampled();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_NE(third->GetEVlistSource(), nullptr);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"the shared section's length", [&] { third->length.SetValue(1.25); }},
        {"the wavelength", [&] { node->lambda = 1.05; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SVfieldData& d = Sampled();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_FALSE(d.coeffData.IsOutOfDate());
        EXPECT_FALSE(dev->GetEvaluator()->IsOutOfDate());
        EXPECT_FALSE(third->GetEvaluator()->IsOutOfDate());
        k.change();
        EXPECT_EQ(d.coeffData.IsOutOfDate(), std::string(k.what) != "nothing");
    }
}

}  // namespace
