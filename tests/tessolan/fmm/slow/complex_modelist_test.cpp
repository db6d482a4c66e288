// The complex solvers as a user reaches them: the silicon rib example
// opened as a project, its mode list set to a complex solver and updated by
// commands alone, the values read back through the published names.  The
// lossless rib must give the real solver's modes; a lossy core the
// first-order loss computed here from two real solves; PML side walls the
// complex finite-difference solver's modes; and every listed mode builds
// its profile and comes back with the saved project.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;
using cd = std::complex<double>;

namespace {

constexpr double kLambda = 1.55;
const double kK0 = 2 * M_PI / kLambda;
// The silicon of the example at 1.55 um, as explicit index.
constexpr double kSi = 3.4757;
// 10 dB/cm of intensity loss, in 1/cm.
const double kLossCM = 10.0 / (10.0 * std::log10(std::exp(1.0)));

const char* const kEv = "app.subnodes[1].subnodes[1].evlist";
const char* const kGuide = "app.subnodes[1].subnodes[1]";

using ribtest::ParseValue;

class ComplexModeList : public ribtest::ScratchProjectTest {
protected:
    void SetUp() override { OpenRibCopy("cfmmlist"); }
    std::string Ev(const std::string& rest) { return Do(std::string(kEv) + rest); }
    std::string Guide(const std::string& rest) { return Do(std::string(kGuide) + rest); }
    int NModes() { return std::atoi(Ev(".nevals()").c_str()); }
    cd Neff(int i) { return ParseValue(Ev(".list[" + std::to_string(i) + "].neff()")); }
    wgEVlist* RibList()
    {
        zrProjectNode* project = manager.getNodes()[1];
        WGuideNode* node = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
        return node ? node->getGuide()->getEVlist() : nullptr;
    }
    int State(int i) { return std::atoi(Ev(".list[" + std::to_string(i) + "].state").c_str()); }

    // The rib's silicon as explicit index n with the given loss (1/cm).
    void SetCore(double n, double lossCM)
    {
        const std::string l = ".slices[1].layers[2]";
        Guide(l + ".setMAT()");
        for (const char* c : {"11", "22", "33"}) {
            Guide(l + ".nr" + c + " = " + Fmt(n));
            Guide(l + ".alphaCM" + c + " = " + Fmt(lossCM));
        }
    }
    void Solve(int solvid, int nmodes, const char* buff = "V2 30 0 1")
    {
        Ev(".svp.solvid = " + std::to_string(solvid));
        // No blank after the equals sign: the command language takes the
        // text after it as it stands, quotes and all.
        Ev(std::string(".svp.buff=\"") + buff + "\"");
        Ev(".mlp.maxnmodes = " + std::to_string(nmodes));
        Ev(".update()");
    }
    std::vector<cd> Modes()
    {
        std::vector<cd> v;
        const int n = NModes();
        for (int i = 1; i <= n; ++i) v.push_back(Neff(i));
        return v;
    }
    static std::string Fmt(double v) { return ribtest::Fmt(v); }

    const fs::path examples = ribtest::Examples();
};

// The complex solver ids a user gives the film mode matching solver (the
// vectorial form, the plain id, the single-polarisation option bits), and
// the vectorial form on the rib's symmetric half.
const struct {
    int id, hsym;
} kLossless[] = {{73, 0}, {9, 0}, {89, 0}, {73, 1}};

TEST_F(ComplexModeList, LosslessRibGivesTheRealSolversModes)
{
    for (const auto& row : kLossless) {
        const int id = row.id;
        SCOPED_TRACE("solver id " + std::to_string(id) + ", hsymmetry " + std::to_string(row.hsym));
        Ev(".svp.hsymmetry = " + std::to_string(row.hsym));
        // The real solver of the same form and options.
        Solve(id & ~8, 4);
        const std::vector<cd> real = Modes();
        ASSERT_EQ(real.size(), 4u);
        if (id == 73) {
            EXPECT_NEAR(real[0].real(), 2.567734, 1e-6);
        }
        Solve(id, 4);
        const std::vector<cd> c = Modes();
        ASSERT_EQ(c.size(), real.size());
        for (size_t i = 0; i < c.size(); ++i) {
            std::printf("id %d mode %zu: real %.10f complex %.10f%+.2ei\n", id, i + 1, real[i].real(), c[i].real(),
                        c[i].imag());
            EXPECT_NEAR(c[i].real(), real[i].real(), 1e-8) << "mode " << i + 1;
            EXPECT_LT(std::fabs(c[i].imag()), 1e-10) << "mode " << i + 1;
            EXPECT_EQ(State(int(i) + 1), 1) << "mode " << i + 1;
        }
    }
}

// The fundamental's intensity loss per unit index loss of the core from
// two real solves: Im n_eff = kappa dn_eff/dn_core to first order, kappa
// the core's extinction.
TEST_F(ComplexModeList, LossyCoreGivesTheFirstOrderLoss)
{
    const double dn = 1e-4;
    SetCore(kSi + dn, 0);
    Solve(65, 2);
    const std::vector<cd> up = Modes();
    SetCore(kSi - dn, 0);
    Solve(65, 2);
    const std::vector<cd> down = Modes();
    ASSERT_EQ(up.size(), 2u);
    ASSERT_EQ(down.size(), 2u);
    const double kappa = kLossCM * 1e-4 / (2 * kK0);
    SetCore(kSi, kLossCM);
    Solve(73, 2);
    const std::vector<cd> lossy = Modes();
    ASSERT_EQ(lossy.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const double want = kappa * (up[i].real() - down[i].real()) / (2 * dn);
        std::printf("mode %zu: n_eff %.10f%+.4ei, first order %+.4ei\n", i + 1, lossy[i].real(), lossy[i].imag(), want);
        EXPECT_NEAR(lossy[i].real(), 0.5 * (up[i].real() + down[i].real()), 1e-6);
        EXPECT_GT(lossy[i].imag(), 0);
        EXPECT_NEAR(lossy[i].imag(), want, 0.01 * want) << "mode " << i + 1;
        EXPECT_EQ(State(int(i) + 1), 1);
    }
}

// PML side walls: the rib's guided modes agree with the complex
// finite-difference solver's through the same list; a root the PMLs made is
// filed as bad, never as a mode.
TEST_F(ComplexModeList, PmlSideWallsAgreeWithFiniteDifferences)
{
    for (const char* side : {".lhsbc", ".rhsbc"}) {
        Guide(std::string(side) + ".type = 1");
        Guide(std::string(side) + ".pmlpar = 0.2");
    }
    Solve(79, 2, "V1 100 60 0 3 0.000010 8");
    const std::vector<cd> fdm = Modes();
    ASSERT_GE(fdm.size(), 1u);
    Solve(73, 4);
    const int n = NModes();
    ASSERT_GE(n, 2);
    int sound = 0;
    for (int i = 1; i <= n; ++i) {
        const cd m = Neff(i);
        std::printf("mode %d: n_eff %.10f%+.4ei state %d\n", i, m.real(), m.imag(), State(i));
        // A root that grows is the PMLs' error: filed as bad.
        if (m.imag() < -1e-9 * m.real()) {
            EXPECT_EQ(State(i), 2) << "mode " << i;
        }
        if (State(i) == 2) continue;
        ++sound;
        EXPECT_EQ(State(i), 1);
        EXPECT_GE(m.imag(), -1e-9 * m.real()) << "a mode of a guide without gain does not grow";
    }
    ASSERT_GE(sound, 1);
    const cd c = Neff(1);
    std::printf("fundamental: film mode matching %.8f%+.3ei, finite differences %.8f%+.3ei\n", c.real(), c.imag(),
                fdm[0].real(), fdm[0].imag());
    EXPECT_NEAR(c.real(), fdm[0].real(), 0.027 * (c.real() - 1.0));
}

// Every listed mode builds its profile, whose fields getfieldarray
// returns; on the lossless rib they are the real build's fields (Ex, Hy
// and the longitudinal Ez) up to one constant phase.  The complex film
// mode matching fields run as exp(i (beta z - omega t)), the convention of
// its lossy layers, so their longitudinal part has the other sign.  The
// project saved with the modes opens again with the same list.
TEST_F(ComplexModeList, ProfilesFieldsAndTheSavedProject)
{
    const struct {
        const char* name;
        int real, complex;
        const char* buff;
        double longSign;
    } rows[] = {{"film mode matching", 65, 73, "V2 30 0 1", -1}, {"effective index", 6, 14, "", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Ev(".mlp.nx = 20");
        Ev(".mlp.ny = 20");
        auto field = [&](int comp) {
            Ev(".list[1].profile.nx = 20");
            Ev(".list[1].profile.ny = 20");
            Ev(".list[1].profile.update()");
            ZRCommandElt arr = RibList()
                                   ->getPublishedElt("list[1].profile.data.getfieldarray", false)
                                   .ExecuteFn(std::to_string(comp).c_str());
            EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
            zrerr().reset();
            Array2d<cd> out;
            if (arr.getType() == ZRCMD_OBJECT) out = static_cast<VMPFieldArray*>(arr.getScalarPtr())->fieldarray;
            return out;
        };
        const int comps[] = {1, 5, 3};
        Solve(row.real, 2, row.buff);
        std::vector<Array2d<cd>> real;
        for (int c : comps) real.push_back(field(c));
        Solve(row.complex, 2, row.buff);
        const int n = NModes();
        ASSERT_EQ(n, 2);
        for (int i = 1; i <= n; ++i) Ev(".list[" + std::to_string(i) + "].profile.update()");
        std::vector<Array2d<cd>> cplx;
        for (int c : comps) cplx.push_back(field(c));
        // The constant phase from the largest Ex.
        double peak = 0;
        cd ratio = 0;
        const Array2d<cd>& r0 = real[0];
        ASSERT_TRUE(r0.alloced());
        for (int i = r0.get_lbd1(); i <= r0.get_ubd1(); ++i)
            for (int j = r0.get_lbd2(); j <= r0.get_ubd2(); ++j)
                if (std::abs(r0[i][j]) > peak) {
                    peak = std::abs(r0[i][j]);
                    ratio = cplx[0][i][j] / r0[i][j];
                }
        ASSERT_GT(peak, 0);
        EXPECT_NEAR(std::abs(ratio), 1, 1e-6);
        for (size_t c = 0; c < real.size(); ++c) {
            SCOPED_TRACE("component " + std::to_string(comps[c]));
            const Array2d<cd>&r = real[c], &z = cplx[c];
            const cd f = comps[c] == 3 ? row.longSign * ratio : ratio;
            ASSERT_TRUE(r.alloced());
            ASSERT_TRUE(z.alloced());
            ASSERT_EQ(z.get_ubd1(), r.get_ubd1());
            ASSERT_EQ(z.get_ubd2(), r.get_ubd2());
            double top = 0, diff = 0;
            for (int i = r.get_lbd1(); i <= r.get_ubd1(); ++i)
                for (int j = r.get_lbd2(); j <= r.get_ubd2(); ++j) {
                    top = std::max(top, std::abs(r[i][j]));
                    diff = std::max(diff, std::abs(z[i][j] - f * r[i][j]));
                }
            EXPECT_GT(top, 0);
            EXPECT_LT(diff, 1e-5 * top);
        }

        const std::vector<cd> before = Modes();
        const std::string path = (root / "waveguides" / "si_rib.prj").string();
        Do("app.subnodes[1].savetofile(\"" + path + "\")");
        Do("app.closeall()");
        Do("app.openproject(\"" + path + "\")");
        EXPECT_EQ(std::atoi(Ev(".svp.solvid").c_str()), row.complex);
        const std::vector<cd> after = Modes();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]);
    }
}

// The complex effective-index solver through the same list: on the
// lossless rib it is the real effective-index solver; with the lossy core
// its loss is the complex film mode matching solver's within the
// effective-index approximation.
TEST_F(ComplexModeList, EffectiveIndexSolverOfTheComplexBuild)
{
    Solve(6, 4, "");
    const std::vector<cd> real = Modes();
    ASSERT_EQ(real.size(), 4u);
    Solve(14, 4, "");
    const std::vector<cd> c = Modes();
    ASSERT_EQ(c.size(), real.size());
    for (size_t i = 0; i < c.size(); ++i) {
        std::printf("mode %zu: REFFIDX %.12f CEFFIDX %.12f%+.2ei\n", i + 1, real[i].real(), c[i].real(), c[i].imag());
        EXPECT_NEAR(c[i].real(), real[i].real(), 1e-10);
        EXPECT_LT(std::fabs(c[i].imag()), 1e-10);
        EXPECT_EQ(State(int(i) + 1), 1);
    }
    // Its own first-order loss from two real effective-index solves, and
    // the film mode matching loss of the fundamental.
    const double dn = 1e-4, kappa = kLossCM * 1e-4 / (2 * kK0);
    SetCore(kSi + dn, 0);
    Solve(6, 2, "");
    const std::vector<cd> up = Modes();
    SetCore(kSi - dn, 0);
    Solve(6, 2, "");
    const std::vector<cd> down = Modes();
    SetCore(kSi, kLossCM);
    Solve(73, 1);
    const std::vector<cd> fmm = Modes();
    Solve(14, 2, "");
    const std::vector<cd> eim = Modes();
    ASSERT_EQ(up.size(), 2u);
    ASSERT_EQ(down.size(), 2u);
    ASSERT_EQ(fmm.size(), 1u);
    ASSERT_EQ(eim.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const double want = kappa * (up[i].real() - down[i].real()) / (2 * dn);
        std::printf("lossy mode %zu: CEFFIDX %.8f%+.4ei, first order %+.4ei\n", i + 1, eim[i].real(), eim[i].imag(),
                    want);
        EXPECT_NEAR(eim[i].imag(), want, 0.01 * want) << "mode " << i + 1;
        EXPECT_EQ(State(int(i) + 1), 1);
    }
    std::printf("lossy fundamental: C %.8f%+.4ei\n", fmm[0].real(), fmm[0].imag());
    EXPECT_NEAR(eim[0].imag(), fmm[0].imag(), 0.05 * fmm[0].imag());
}

}  // namespace
