// A device of two guides solved by the finite-difference engine and a
// simple joint of the "special complete" method, built and updated as a
// script does: two kinds of size mismatch are refused in their own words.
#include <gtest/gtest.h>

#include <string>

#include "devicejoint_fixture.h"

namespace {

class FdmSpecialJoint : public proptest::DeviceJointsFixture {
protected:
    // A box of index 1.5 `width` wide and 1 high, metal all round, whose TE
    // modes the real finite-difference engine finds on a 40 x 20 grid;
    // `hsym` the horizontal symmetry the search may use.
    void FdmBox(const std::string& name, double width, int hsym)
    {
        ++guides;
        Do("app.subnodes[1].addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = "app.subnodes[1].subnodes[" + std::to_string(guides + 1) + "]";
        Do(g + ".evlist.svp.lambda = 1");
        Do(g + ".evlist.svp.solvid = 23");
        Do(g + ".evlist.svp.hsymmetry = " + std::to_string(hsym));
        Do(g + ".evlist.svp.buff=\"V1 40 20 0 3\"");
        Do(g + ".evlist.mlp.nx = 40");
        Do(g + ".evlist.mlp.ny = 20");
        Do(g + ".evlist.mlp.maxnmodes = 1");
        Do(g + ".insertslice(1)");
        Do(g + ".slices[1].width = " + Fmt(width));
        Do(g + ".slices[1].layers[1].size = 1");
        for (const char* c : {"11", "22", "33"}) Do(g + ".slices[1].layers[1].nr" + c + " = 1.5");
        for (const char* side : {"lhsbc", "rhsbc", "botbc", "topbc"}) Do(g + "." + side + ".type = 1");
    }
};

// Guides whose widths differ by a billionth (within the relative check of
// the method, beyond the absolute one of the overlap) are told their
// cross-sections differ; equal guides, one solved as the half behind a
// symmetry plane, are told the grids' windows differ.  Either way the
// update fails.
TEST_F(FdmSpecialJoint, GuideAndWindowSizeMismatchesAreToldApart)
{
    const struct {
        const char* name;
        double widthB;
        int hsymB;
        const char* said;
    } rows[] = {
        {"guides of different widths", 2.0 + 1e-9, 0,
         "The 'special complete' overlap method for the FDM Solver cannot be used when the sizes of the "
         "cross-sections of waveguides are not identical\n"},
        {"equal guides, half and whole windows", 2.0, 1,
         "The FDM 'special complete' overlap cannot be used - waveguide sizes dont match"},
    };
    int k = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string a = "a" + std::to_string(++k), b = "b" + std::to_string(k);
        FdmBox(a, 2.0, 0);
        FdmBox(b, row.widthB, row.hsymB);
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        DevOk(".newwgsect(1,\"" + a + "\",1)");
        DevOk(".eltlist[1].length = 1");
        DevOk(".newsjoint(2)");
        DevOk(".eltlist[2].method = 3");
        DevOk(".newwgsect(3,\"" + b + "\",1)");
        DevOk(".eltlist[3].length = 1");
        Update();
        EXPECT_NE(int(zrerr()), 0);
        EXPECT_NE(std::string(zrerr().chars()).find(row.said), std::string::npos) << zrerr().chars();
        zrerr().reset();
    }
}

}  // namespace
