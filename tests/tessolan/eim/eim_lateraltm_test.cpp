// The effective-index solver's quasi-TE modes, whose lateral equivalent slab
// is TM (the field's main component lies across the slice boundaries, where
// the continuity factor of the lateral derivative acts), against the film
// mode matching solver's vectorial modes of the same guides: a buried
// silicon strip and a silicon rib, each built and solved through commands.
//
// The lateral slab takes each slice's effective permittivity for its TM
// continuity factors and norm weights as well as for kappa^2 (the textbook
// form).  Taking the factors from the slice's height-averaged material
// instead puts the quasi-TE index 0.163 (strip) and 0.086 (rib) above the
// vectorial one, against 0.046 and 0.033 here, and makes it depend on how
// much cover the window holds: the averaged material is no property of the
// guide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"

namespace {

using ribtest::Fmt;
using ribtest::ParseValue;

class LateralTM : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string G(const std::string& rest) { return Do("app.subnodes[1].subnodes[" + std::to_string(guide) + "]" + rest); }
    std::string Ev(const std::string& rest) { return G(".evlist" + rest); }
    // Three slices over one slab (2 um oxide, 0.22 um silicon, cover um oxide),
    // the 2 um wide sides etched by etch from the top, the oxide filling
    // what is etched: cover + 0.22 clears the silicon (a buried strip),
    // cover + 0.13 leaves a 0.09 um slab (a rib).
    void Build(double etch, double cover = 1)
    {
        ++guide;
        Do("app.subnodes[1].addsubnode(\"rwguideNode\",\"g" + std::to_string(guide) + "\")");
        G(".evlist.svp.lambda = 1.55");
        for (int s = 1; s <= 3; ++s) G(".insertslice(" + std::to_string(s) + ")");
        G(".slices[1].insertlayer(2)");
        G(".slices[1].insertlayer(3)");
        const double size[] = {2, 0.22, cover}, index[] = {1.444, 3.476, 1.444};
        for (int k = 1; k <= 3; ++k) {
            const std::string l = ".slices[1].layers[" + std::to_string(k) + "]";
            G(l + ".size = " + Fmt(size[k - 1]));
            for (const char* c : {"11", "22", "33"}) G(l + ".nr" + c + " = " + Fmt(index[k - 1]));
        }
        G(".setslabfromslice(2,1)");
        G(".setslabfromslice(3,1)");
        G(".slices[1].width = 2");
        G(".slices[2].width = 0.5");
        G(".slices[3].width = 2");
        G(".slices[1].etch = " + Fmt(etch));
        G(".slices[3].etch = " + Fmt(etch));
    }
    // The index of the highest mode whose TE fraction is at least 50.
    double FundamentalTE(int solvid, const char* buff)
    {
        Ev(".svp.solvid = " + std::to_string(solvid));
        Ev(std::string(".svp.buff=\"") + buff + "\"");
        Ev(".mlp.maxnmodes = 1");
        Ev(".mlp.mintefrac = 50");
        Ev(".mlp.maxtefrac = 100");
        Ev(".update()");
        if (std::atoi(Ev(".nevals()").c_str()) < 1) return 0;
        return ParseValue(Ev(".list[1].neff()")).real();
    }

    int guide = 0;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(LateralTM, QuasiTEIndexLiesNearTheVectorialOneWhateverTheCover)
{
    // The vectorial indices with 30 slab modes per slice lie within 1e-3 of
    // those with 60; the effective-index method stays above them.
    const struct {
        const char* name;
        double etchBelowCover;
    } guides[] = {{"buried strip", 0.22}, {"rib", 0.13}};
    for (const auto& c : guides) {
        SCOPED_TRACE(c.name);
        Build(1 + c.etchBelowCover, 1);
        const double eim = FundamentalTE(6, "");
        const double fmm = FundamentalTE(65, "V2 30 0 1");
        // The same guide under three times the cover: the slices' modes
        // have long decayed there, so nothing of the lateral slab moves.
        Build(3 + c.etchBelowCover, 3);
        const double eimTall = FundamentalTE(6, "");
        std::printf("%s: effective index %.6f (cover 3: %.6f), film mode matching %.6f, difference %.6f\n",
                    c.name, eim, eimTall, fmm, eim - fmm);
        ASSERT_GT(fmm, 1.444);
        EXPECT_GT(eim, fmm);
        EXPECT_LT(eim - fmm, 0.06);
        EXPECT_NEAR(eimTall, eim, 1e-4);
    }
}

}  // namespace
