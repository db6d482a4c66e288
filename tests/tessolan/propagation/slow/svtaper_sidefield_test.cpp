// The side view (XZ) of the field through a taper's pieces, on the slab
// between metal walls: a taper between two equal guides shows the straight
// guide's field, the fundamental mode's cosine-and-sinh shape unchanged
// along z; a real taper shows a field over every piece that joins the
// sections' fields at its two ends and runs on without a step from piece to
// piece.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessolan/engines/wgevprofile.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/propagation/svtaper_slab_fixture.h"
#include "tessolan/propagation/svwgsection.h"

namespace {

using namespace tapertest;

class TaperSideField : public TaperSlab {
protected:
    // section(a, La) | joint | taper(a, b, Lt) | joint | section(b, Lb);
    // a section of length 0 is left out.
    void Build(const char* a, const char* b, double La, double Lt, double Lb, double tol, int modes)
    {
        int pos = 1;
        if (La > 0) {
            DevOk(".newwgsect(" + std::to_string(pos) + ",\"" + a + "\",1)");
            DevOk(".eltlist[" + std::to_string(pos) + "].length = " + ribtest::Fmt(La));
            DevOk(".newsjoint(" + std::to_string(pos + 1) + ")");
            pos += 2;
        }
        DevOk(".newtaper(" + std::to_string(pos) + ",\"" + a + "\",\"" + b + "\")");
        const std::string t = ".eltlist[" + std::to_string(pos) + "]";
        DevOk(t + ".length = " + ribtest::Fmt(Lt));
        DevOk(t + ".tolerance = " + ribtest::Fmt(tol));
        DevOk(t + ".mlp.evend = 0.5");
        DevOk(t + ".mlp.maxnmodes = " + std::to_string(modes));
        taperAt = pos;
        if (Lb > 0) {
            DevOk(".newsjoint(" + std::to_string(pos + 1) + ")");
            DevOk(".newwgsect(" + std::to_string(pos + 2) + ",\"" + b + "\",1)");
            DevOk(".eltlist[" + std::to_string(pos + 2) + "].length = " + ribtest::Fmt(Lb));
        }
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        node->sampled.coeffData.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }
    // |Ey| along x through the centre of each record's element, n slices.
    struct Side {
        SVelement* elt = nullptr;
        double zStart = 0;
        List<PlotDataElt> plots;
        float lo = 0, hi = -1;
    };
    std::vector<Side> SideViews(int n)
    {
        std::vector<Side> out;
        SVfieldData& d = node->sampled;
        for (int i = 1; i <= d.size(); ++i) {
            SVfieldDataElt& r = d[i];
            if (!r.elt || r.elt->GetLength() == 0) continue;
            Side s;
            s.elt = r.elt;
            s.zStart = r.zStart;
            r.elt->getVZfield(s.lo, s.hi, s.plots, r.fwdCoeffs, r.bwdCoeffs, WG_CPT_EY, SV_FIELD_TOTAL, n, 1, true, 0);
            EXPECT_FALSE(zrerr()) << zrerr().chars();
            out.push_back(std::move(s));
        }
        return out;
    }
    static bool IsPiece(const Side& s) { return s.elt->IsKindOf(SVTPsection::getStaticClassInfo()); }
    // The largest difference of two rows of the same length, over the
    // larger row's peak.
    static double RowDifference(const Array1d<float>& a, const Array1d<float>& b)
    {
        EXPECT_EQ(a.get_ubd(), b.get_ubd());
        double peak = 0, diff = 0;
        for (int j = 0; j <= std::min(a.get_ubd(), b.get_ubd()); ++j) {
            peak = std::max({peak, double(std::fabs(a[j])), double(std::fabs(b[j]))});
            diff = std::max(diff, double(std::fabs(a[j] - b[j])));
        }
        return peak > 0 ? diff / peak : 1;
    }
    static double Peak(const Array1d<float>& a)
    {
        double p = 0;
        for (int j = 0; j <= a.get_ubd(); ++j) p = std::max(p, double(std::fabs(a[j])));
        return p;
    }

    int taperAt = 0;
};

// The fundamental TE mode of a core w wide between walls 12 um apart:
// cos(kappa x) in the core, sinh(gamma (6 - |x|)) out to the walls.
double ModeShape(double w, double x)
{
    const double n = TsSlabTE(w, 0);
    const double kappa = kTsK0 * std::sqrt(kTsCore * kTsCore - n * n);
    const double gamma = kTsK0 * std::sqrt(n * n - kTsClad * kTsClad);
    const double b = (kTsBox - w) / 2, ax = std::fabs(x);
    if (ax <= w / 2) return std::cos(kappa * x);
    return std::cos(kappa * w / 2) * std::sinh(gamma * (kTsBox / 2 - ax)) / std::sinh(gamma * b);
}

TEST_F(TaperSideField, BetweenEqualGuidesItIsTheStraightGuidesField)
{
    Build("narrow", "narrow", 3.0, 7.0, 0, 0.001, 24);
    const std::vector<Side> views = SideViews(8);
    ASSERT_GE(views.size(), 2u);
    ASSERT_FALSE(IsPiece(views[0]));
    ASSERT_EQ(views[0].plots.size(), 1);
    const PlotDataElt& straight = views[0].plots[1];
    const Array1d<float>& row = straight.field1[0];
    int pieces = 0;
    for (size_t k = 1; k < views.size(); ++k) {
        if (!IsPiece(views[k])) continue;
        ++pieces;
        const Side& s = views[k];
        ASSERT_EQ(s.plots.size(), 8) << k;
        EXPECT_GT(s.hi, 0);
        for (int i = 1; i <= 8; ++i) {
            SCOPED_TRACE(i);
            const PlotDataElt& p = s.plots[i];
            ASSERT_EQ(p.field1.get_ubd(), 1);
            ASSERT_EQ(p.zaxis.get_ubd(), 1);
            EXPECT_NEAR(p.zaxis[1] - p.zaxis[0], s.elt->GetLength() / 8, 1e-5);
            EXPECT_LT(RowDifference(p.field1[0], row), 1e-6);
            // The same transverse axis as the straight guide's.
            ASSERT_EQ(p.xaxis.get_ubd(), straight.xaxis.get_ubd());
            EXPECT_FLOAT_EQ(p.xaxis[0], straight.xaxis[0]);
            EXPECT_FLOAT_EQ(p.xaxis[p.xaxis.get_ubd()], straight.xaxis[straight.xaxis.get_ubd()]);
        }
    }
    EXPECT_GE(pieces, 2);
    // The mode's own shape across the guide: samples 0.1 um apart from -6.
    const int mid = row.get_ubd() / 2;
    ASSERT_EQ(row.get_ubd(), 120);
    const PlotDataElt& p = views.back().plots[5];
    for (double x : {0.3, 0.5, 1.0, 2.0}) {
        SCOPED_TRACE(x);
        const int j = mid + int(std::lround(x * 10));
        EXPECT_NEAR(p.field1[0][j] / p.field1[0][mid], ModeShape(1.0, x), 1e-5);
    }
}

TEST_F(TaperSideField, ARealTaperJoinsTheSectionsFields)
{
    Build("narrow", "wide", 2.0, 8.0, 2.0, 0.3, 4);
    const int n = 200;
    const std::vector<Side> views = SideViews(n);
    ASSERT_GE(views.size(), 3u);
    ASSERT_FALSE(IsPiece(views.front()));
    ASSERT_FALSE(IsPiece(views.back()));
    std::vector<const Side*> pieces;
    for (const Side& s : views)
        if (IsPiece(s)) pieces.push_back(&s);
    ASSERT_GE(pieces.size(), 2u);
    const double peak = views.front().hi;
    ASSERT_GT(peak, 0);
    // A field over every slice of every piece.
    for (const Side* s : pieces) {
        ASSERT_EQ(s->plots.size(), n);
        for (int i = 1; i <= n; ++i) EXPECT_GT(Peak(s->plots[i].field1[0]), 0.2 * peak) << i;
    }
    // At the left end the taper's first slice is the narrow section's last
    // row; at the right end its last slice, 1/n of a piece short of it, is
    // the wide section's first row.
    const PlotDataElt& before = views.front().plots[1];
    EXPECT_LT(RowDifference(pieces.front()->plots[1].field1[0], before.field1[before.field1.get_ubd()]), 1e-5);
    const PlotDataElt& after = views.back().plots[1];
    EXPECT_LT(RowDifference(pieces.back()->plots[n].field1[0], after.field1[0]), 3e-3);
    // From piece to piece without a step.
    for (size_t k = 1; k < pieces.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_LT(RowDifference(pieces[k - 1]->plots[n].field1[0], pieces[k]->plots[1].field1[0]), 3e-3);
    }
}

TEST_F(TaperSideField, NoSlicesNoProfileAndSlicesFollowTheOffset)
{
    Build("narrow", "wide", 0, 8.0, 0, 0.3, 4);
    SVfieldData& d = node->sampled;
    ASSERT_GE(d.size(), 1);
    SVfieldDataElt& r = d[1];
    ASSERT_TRUE(r.elt->IsKindOf(SVTPsection::getStaticClassInfo()));
    for (int plane : {1, 2}) {
        List<PlotDataElt> plots;
        float lo = 0, hi = -1;
        testing::internal::CaptureStdout();
        r.elt->getVZfield(lo, hi, plots, r.fwdCoeffs, r.bwdCoeffs, WG_CPT_EY, SV_FIELD_TOTAL, 0, plane, true, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  plane == 1 ? "z dimendion of XZprofile is zero. No profile plotted\n"
                             : "z dimendion of YZprofile is zero. No profile plotted\n");
        EXPECT_EQ(plots.size(), 0);
        EXPECT_GT(lo, hi);
    }
    // A piece whose right end sits 1 um aside (as in a bend): the XZ slices
    // follow the offset, the field across them is the same.
    SVTPsection* piece = static_cast<SVTPsection*>(r.elt);
    List<PlotDataElt> straight, shifted;
    float lo = 0, hi = -1;
    piece->getVZfield(lo, hi, straight, r.fwdCoeffs, r.bwdCoeffs, WG_CPT_EY, SV_FIELD_TOTAL, 4, 1, true, 0);
    piece->rhsHoff = 1.0;
    piece->getVZfield(lo, hi, shifted, r.fwdCoeffs, r.bwdCoeffs, WG_CPT_EY, SV_FIELD_TOTAL, 4, 1, true, 0);
    piece->rhsHoff = 0;
    ASSERT_EQ(straight.size(), 4);
    ASSERT_EQ(shifted.size(), 4);
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const Array1d<float>& a = straight[i].xaxis;
        const Array1d<float>& b = shifted[i].xaxis;
        ASSERT_EQ(a.get_ubd(), b.get_ubd());
        EXPECT_NEAR(a[0], -6.0, 1e-5);
        EXPECT_NEAR(b[0] - a[0], (i - 1) / 4.0, 1e-5);
        EXPECT_NEAR(b[b.get_ubd()] - a[a.get_ubd()], (i - 1) / 4.0, 1e-5);
        EXPECT_EQ(RowDifference(straight[i].field1[0], shifted[i].field1[0]), 0);
    }
}

}  // namespace
