// Simple joints of the "special complete" method between guides solved by
// the effective-index engine in its one-dimensional forms (2D-YZ: one
// slice, its field varying vertically; 2D-XZ: lateral slices, varying
// across them), built and updated as a script does.  Across one coordinate
// TE and TM do not couple at all; identical guides join as the identity;
// and every element agrees with the complete method, which integrates the
// sampled fields: closely for the family whose electric field lies along
// the layers (it is smooth), and for the other (its electric field jumps
// at the interfaces) to the sampling's error, which falls as the grid is
// refined.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devicejoint_fixture.h"

namespace eimspecial {

constexpr double kLambda = 1.55, kOx = 1.444, kSi = 3.476, kHeight = 4.22;

struct SlabGuide {
    double core;  // silicon thickness, centred in kHeight of oxide
};

class EimSpecialJoint : public proptest::DeviceJointsFixture {
protected:
    // The slab of `core` um of silicon centred in 4.22 um of oxide, metal
    // on every wall: one slice of three layers (dimension 2) or three
    // slices of one layer (dimension 1); modes of both families.
    void SlabNode(const std::string& name, int dimension, double core, int nmodes, int grid)
    {
        ++guides;
        Do("app.subnodes[1].addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = "app.subnodes[1].subnodes[" + std::to_string(guides + 1) + "]";
        Do(g + ".evlist.svp.lambda = " + Fmt(kLambda));
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 " + std::to_string(dimension) + " 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = " + std::to_string(nmodes));
        Do(g + ".evlist.mlp.mintefrac = 0");
        Do(g + ".evlist.mlp.maxtefrac = 100");
        Do(g + ".evlist.mlp.nx = " + std::to_string(dimension == 2 ? 2 : grid));
        Do(g + ".evlist.mlp.ny = " + std::to_string(dimension == 2 ? grid : 2));
        const double clad = 0.5 * (kHeight - core);
        if (dimension == 2) {
            Do(g + ".insertslice(1)");
            Do(g + ".slices[1].width = 0.6");
            const double sizes[] = {clad, core, clad}, index[] = {kOx, kSi, kOx};
            for (int k = 1; k <= 3; ++k) {
                if (k > 1) Do(g + ".slices[1].insertlayer(" + std::to_string(k) + ")");
                const std::string l = g + ".slices[1].layers[" + std::to_string(k) + "]";
                Do(l + ".size = " + Fmt(sizes[k - 1]));
                for (const char* c : {"11", "22", "33"}) Do(l + ".nr" + c + " = " + Fmt(index[k - 1]));
            }
        } else {
            const double widths[] = {clad, core, clad}, index[] = {kOx, kSi, kOx};
            for (int s = 1; s <= 3; ++s) {
                Do(g + ".insertslice(" + std::to_string(s) + ")");
                const std::string l = g + ".slices[" + std::to_string(s) + "]";
                Do(l + ".width = " + Fmt(widths[s - 1]));
                Do(l + ".layers[1].size = 0.6");
                for (const char* c : {"11", "22", "33"}) Do(l + ".layers[1].nr" + c + " = " + Fmt(index[s - 1]));
            }
        }
        for (const char* side : {"lhsbc", "rhsbc", "botbc", "topbc"}) Do(g + "." + side + ".type = 1");
    }
    // a | simple joint of `method`, LHS tilt `tilt` | b, updated.
    void Join(const std::string& a, const std::string& b, int method, double tilt)
    {
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        DevOk(".newwgsect(1,\"" + a + "\",1)");
        DevOk(".eltlist[1].length = 1");
        DevOk(".newsjoint(2)");
        DevOk(".eltlist[2].method = " + std::to_string(method));
        DevOk(".eltlist[2].h_tilt1 = " + Fmt(tilt));
        DevOk(".newwgsect(3,\"" + b + "\",1)");
        DevOk(".eltlist[3].length = 1");
        Update();
    }
    static bool IsTE(wgEVlistImpl* l, int i) { return l->getActiveEV(i)->modedata.tefrac > 50; }
};

struct JointRow {
    const char* name;
    int dimension;
    double coreA, coreB;
    double tilt;  // of the LHS: two lists even for one guide
};

const JointRow kRows[] = {
    {"2D-YZ, 0.22 into 0.25 um", 2, 0.22, 0.25, 0},
    {"2D-YZ, one guide, tilted by 1e-6 deg", 2, 0.22, 0.22, 1e-6},
    {"2D-XZ, 0.22 into 0.25 um", 1, 0.22, 0.25, 0},
    {"2D-XZ, one guide, tilted by 1e-6 deg", 1, 0.22, 0.22, 1e-6},
};

// Three modes a side (both families): every TE-TM element of the four
// blocks is zero, the joint is passive and reciprocal, identical guides
// join as the identity, and the whole S matrix is the complete method's:
// the elements of the family whose electric field lies along the layers
// to 1e-6, all of them to 1e-3 on a grid of 4000 points
// (6e-4 there), an error that shrinks at least fourfold from 1000 points.
TEST_F(EimSpecialJoint, OneCoordinateJointsDecoupleTEAndTMAndMatchTheCompleteMethod)
{
    int k = 0;
    for (const JointRow& row : kRows) {
        SCOPED_TRACE(row.name);
        const bool same = row.coreA == row.coreB;
        double worst[2] = {0, 0};
        for (int g = 0; g < 2; ++g) {
            const int grid = g == 0 ? 1000 : 4000;
            SCOPED_TRACE(grid);
            const std::string a = "a" + std::to_string(++k), b = "b" + std::to_string(k);
            SlabNode(a, row.dimension, row.coreA, 3, grid);
            if (!same) SlabNode(b, row.dimension, row.coreB, 3, grid);
            Join(a, same ? a : b, 0, row.tilt);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            const wgTRmatrix complete = dev->Elt(2)->smat;
            Join(a, same ? a : b, 3, row.tilt);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            const wgTRmatrix& S = dev->Elt(2)->smat;
            wgEVlistImpl* left = Section(1)->getRhsEVlist();
            wgEVlistImpl* right = Section(3)->getLhsEVlist();
            ASSERT_EQ(left->nActiveEVs(), 3);
            ASSERT_EQ(right->nActiveEVs(), 3);
            int te = 0;
            for (int i = 1; i <= 3; ++i) te += IsTE(left, i);
            ASSERT_GT(te, 0);
            ASSERT_LT(te, 3) << "both families on each side";
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    SCOPED_TRACE("element " + std::to_string(i) + "," + std::to_string(j));
                    if (IsTE(right, i) != IsTE(left, j)) {
                        EXPECT_EQ(std::abs(S.lr(i, j)), 0.0);
                        EXPECT_EQ(std::abs(S.rl(j, i)), 0.0);
                    }
                    if (IsTE(left, i) != IsTE(left, j)) {
                        EXPECT_EQ(std::abs(S.ll(i, j)), 0.0);
                    }
                    if (IsTE(right, i) != IsTE(right, j)) {
                        EXPECT_EQ(std::abs(S.rr(i, j)), 0.0);
                    }
                    const double d = std::max({std::abs(S.lr(i, j) - complete.lr(i, j)),
                                               std::abs(S.ll(i, j) - complete.ll(i, j)),
                                               std::abs(S.rl(i, j) - complete.rl(i, j)),
                                               std::abs(S.rr(i, j) - complete.rr(i, j))});
                    worst[g] = std::max(worst[g], d);
                    // The family whose electric field lies along the layers
                    // (TE across y, the field along y across x).
                    auto smooth = [&](wgEVlistImpl* l, int m) { return IsTE(l, m) == (row.dimension == 2); };
                    if (smooth(left, j) && smooth(right, i) && smooth(left, i) && smooth(right, j)) {
                        EXPECT_LT(d, 1e-6);
                    }
                    if (same) {
                        EXPECT_NEAR(std::abs(S.lr(i, j) - (i == j ? 1.0 : 0.0)), 0, 1e-9);
                        EXPECT_NEAR(std::abs(S.ll(i, j)), 0, 1e-9);
                    }
                }
            double gain = 0, asym = 0;
            proptest::SMatrixFaults(S, left, right, gain, asym);
            EXPECT_LT(gain, 1e-9);
            EXPECT_LT(asym, 1e-9);
            std::printf("%s, %d points: lr11 %.8f%+.8fi, ll11 %.8f%+.8fi (complete %.8f%+.8fi), largest difference "
                        "from the complete method %.3g\n",
                        row.name, grid, S.lr(1, 1).real(), S.lr(1, 1).imag(), S.ll(1, 1).real(), S.ll(1, 1).imag(),
                        complete.lr(1, 1).real(), complete.lr(1, 1).imag(), worst[g]);
        }
        EXPECT_LT(worst[1], 1e-3);
        if (!same) {
            EXPECT_LT(worst[1], worst[0] / 4);
        }
    }
}

}  // namespace eimspecial
