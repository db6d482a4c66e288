// Waveguide lenses built by script ("newwglens", their parameters): the
// length as the sagitta of the arc, the cross-sections along the lens
// against the circle they are cut by (the squeezed slice, the etched
// strips, the fibre's rings), the refusals, and the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devicejoint_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace {

class LensSection : public proptest::DeviceJointsFixture {
protected:
    // Slices of the given widths, the middle one of silicon.
    void LensGuide(const std::string& name, std::initializer_list<double> widths)
    {
        std::vector<proptest::Slice> s;
        int i = 0;
        for (double w : widths) s.push_back({w, (++i == 2) ? 3.476 : 1.444});
        ++guides;
        Do("app.subnodes[1].addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = "app.subnodes[1].subnodes[" + std::to_string(guides + 1) + "]";
        int k = 0;
        for (const auto& sl : s) {
            ++k;
            Do(g + ".insertslice(" + std::to_string(k) + ")");
            Do(g + ".slices[" + std::to_string(k) + "].width = " + Fmt(sl.width));
            Do(g + ".slices[" + std::to_string(k) + "].layers[1].size = 1");
        }
    }
    SVWGLens* Lens(int i = 1) { return dynamic_cast<SVWGLens*>(dev->Elt(i)); }
    SVWGLens* OneLens(const std::string& g)
    {
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        DevOk(".newwglens(1,\"" + g + "\")");
        return Lens();
    }
    static std::vector<double> Widths(WGuide* g)
    {
        std::vector<double> w;
        RWGuide* r = dynamic_cast<RWGuide*>(g);
        for (int i = 1; r && i <= r->nSlices(); ++i) w.push_back(r->slice(i).width.GetValue());
        return w;
    }
    static std::vector<double> Etches(WGuide* g)
    {
        std::vector<double> e;
        RWGuide* r = dynamic_cast<RWGuide*>(g);
        for (int i = 1; r && i <= r->nSlices(); ++i) e.push_back(r->slice(i).etch.GetValue());
        return e;
    }
};

// The lens is as long as the sagitta of its arc over the chord.
TEST_F(LensSection, LengthIsTheSagittaOfTheArc)
{
    LensGuide("g", {3, 2, 3});
    SVWGLens* l = OneLens("g");
    ASSERT_TRUE(l);
    const struct {
        double R, D;
        int type;
        double length;
    } rows[] = {
        {2, 2, 0, 2 * (1 - std::sqrt(0.75))},  // a = 0.5
        {2, 4, 0, 2},                          // a half circle
        {2, 9, 0, 2},                          // a chord beyond the circle: still at most R
        {2, 2e-8, 0, 2 * (5e-9 * 5e-9) / 2},  // a = 5e-9 < 1e-8: R a^2 / 2
        {2, 0, 0, 2 * (1 - std::sqrt(0.75))},  // D unset: the chord the limits leave, the middle slice
        {5, 0, 1, 5 * (1 - std::sqrt(1 - 0.64))},  // polish: the whole width 8
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.D);
        l->R = r.R;
        l->D = r.D;
        l->lens_type = r.type;
        EXPECT_NEAR(l->GetLength(), r.length, r.length * 1e-12);
    }
}

// The chord a slice guide's limits leave: the slices the limits fall in
// are cut away on their side.
TEST_F(LensSection, ChordOfTheLimits)
{
    LensGuide("g", {3, 2, 3});
    SVWGLens* l = OneLens("g");
    const struct {
        double d1, d2, chord;
    } rows[] = {
        {0, 0, 2}, {2.9, 0, 2}, {3.5, 0, 0}, {0, 3.5, 0},
        {8, 0, 5},   // a limit in no slice cuts nothing on the left
        {0, 8, -3},  // and everything on the right
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.d1 * 10 + r.d2);
        l->d1 = r.d1;
        l->d2 = r.d2;
        EXPECT_DOUBLE_EQ(l->ChordWidth(), r.chord);
    }
}

// The deformed lens squeezes the middle slice to the width of the circle
// at each position; the outer slices take what it gives up.
TEST_F(LensSection, SqueezedSliceFollowsTheCircle)
{
    LensGuide("g", {3, 2, 3});
    SVWGLens* l = OneLens("g");
    const double R = 2, c = 2, L = R * (1 - std::sqrt(1 - 0.25));
    for (int end : {1, 0}) {
        l->which_end = end;
        for (double t : {0.0, 0.25, 0.5, 0.9}) {
            SCOPED_TRACE(end * 10 + t);
            zrRefPtr<WGuide> g = l->GetWG(t);
            ASSERT_TRUE(g) << zrerr().chars();
            const std::vector<double> w = Widths(g.get());
            ASSERT_EQ(w.size(), 3u);
            // Distance from the arc's centre: the chord's at the full end,
            // R at the apex.
            const double depth = end == 1 ? t * L : (1 - t) * L;
            const double u = R * std::sqrt(1 - 0.25) + depth;
            const double half = std::sqrt(R * R - u * u);
            EXPECT_NEAR(w[1], 2 * half, 1e-12);
            EXPECT_NEAR(w[0], w[2], 1e-12);
            EXPECT_NEAR(w[0] + w[1] + w[2], 8, 1e-12);
        }
    }
    (void)c;
}

// The slice guide must have a middle; limits must leave one.
TEST_F(LensSection, DeformedLensRefusals)
{
    LensGuide("two", {3, 3});
    LensGuide("three", {3, 2, 3});
    const struct {
        const char* guide;
        double d1, d2;
        const char* error;
    } rows[] = {
        {"two", 0, 0, "RWG waveguide in WGLens must have 3 or more slices\n"},
        {"three", 3.5, 0, "Non sensible parameters in WGLens \n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.guide);
        SVWGLens* l = OneLens(r.guide);
        l->d1 = r.d1;
        l->d2 = r.d2;
        l->D = 1.0;  // a chord, so that the limits reach the slicing
        zrerr().reset();
        EXPECT_FALSE(l->GetWG(0.5));
        EXPECT_STREQ(zrerr().chars(), r.error);
        zrerr().reset();
    }
}

// Bad radii and lens types are refused where they are set, and a radius
// moved out of range afterwards where the lens is evaluated.
TEST_F(LensSection, RadiusAndTypeAreChecked)
{
    Guide("g", {{3, 1.444}, {2, 3.476}, {3, 1.444}}, 1, 1.55, 2, 100);
    WGuide* guide = FindWGuideByName("g", node);
    ASSERT_TRUE(guide);
    const wgZidodSettings own = dynamic_cast<wgEVlistImpl*>(guide->getEVlist())->GetSettings();
    node->zidod.svp = own.svp;
    node->zidod.mlp = own.mlp;
    const struct {
        double R;
        int type;
        const char* error;
    } rows[] = {
        {0, 0, "R = 0 is outside its allowed range: 0.001 to 1000000000\n"},
        {-2, 1, "R = -2 is outside its allowed range: 0.001 to 1000000000\n"},
        {2, 3, "lens_type = 3 is outside its allowed range: 0 to 2\n"},
        {2, -1, "lens_type = -1 is outside its allowed range: 0 to 2\n"},
    };
    // Refused where they are set, the lens keeping its radius and type.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.error);
        SVWGLens* l = OneLens("g");
        const double R0 = l->R.GetValue();
        const int type0 = l->lens_type;
        zrerr().reset();
        devCmd->Run("dev.eltlist[1].R = " + Fmt(r.R));
        devCmd->Run("dev.eltlist[1].lens_type = " + std::to_string(r.type));
        ASSERT_TRUE(zrerr());
        EXPECT_STREQ(zrerr().chars(), r.error);
        zrerr().reset();
        EXPECT_EQ(l->R.GetValue(), R0);
        EXPECT_EQ(l->lens_type, type0);
    }
    // A radius that a variable moves out of range afterwards is refused
    // where the lens is evaluated, and the lens has no cross-section.
    OneLens("g");
    DevOk(".eltlist[1].R = 2");
    Lens()->R = 0.0;
    Update();
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::string(zrerr().chars()).find("R = 0 is outside its allowed range"), std::string::npos)
        << zrerr().chars();
    zrerr().reset();
    EXPECT_FALSE(Lens()->GetWG(0.5));
    zrerr().reset();
}

// A convex polish lens etches a strip at each edge, a concave one a strip
// about the centre, each as wide as the circle leaves.
TEST_F(LensSection, EtchedStripsFollowTheCircle)
{
    LensGuide("g", {3, 2, 3});
    SVWGLens* l = OneLens("g");
    l->etchDepth = 0.4;
    const double W = 8;
    const struct {
        int type;
        double R, t;
    } rows[] = {{1, 5, 0}, {1, 5, 0.5}, {1, 3, 0}, {1, 3, 0.7}, {2, 5, 0.5}, {2, 5, 0.999}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type * 100 + r.R * 10 + r.t);
        l->lens_type = r.type;
        l->R = r.R;
        l->which_end = 1;
        const double L = r.R * (1 - std::sqrt(std::max(0.0, 1 - std::pow(std::min(1.0, W / (2 * r.R)), 2))));
        zrRefPtr<WGuide> g = l->GetWG(r.t);
        ASSERT_TRUE(g) << zrerr().chars();
        const std::vector<double> w = Widths(g.get()), e = Etches(g.get());
        double total = 0;
        for (double x : w) total += x;
        EXPECT_NEAR(total, W, 1e-9);
        double etched = 0;
        for (size_t i = 0; i < w.size(); ++i)
            if (e[i] == 0.4) etched += w[i];
        // The circle's half width at depth t L from its rim (convex), or
        // its width at depth t L from the apex (concave).
        double want = 0;
        if (r.type == 1) {
            const double u = r.R - L * (1 - r.t);  // distance from the centre
            want = 2 * std::max(0.0, W / 2 - std::sqrt(r.R * r.R - u * u));
        } else {
            const double u = r.R - L * r.t;
            want = 2 * std::sqrt(r.R * r.R - u * u);
        }
        EXPECT_NEAR(etched, want, 1e-9);
    }
    // At t = 0 the convex strips have width 0 when W/2 < R, W/2 - R when not.
    l->lens_type = 1;
    l->R = 5;
    std::vector<double> w = Widths(l->GetWG(0).get());
    ASSERT_EQ(w.size(), 5u);
    EXPECT_NEAR(w[0], 0, 1e-12);
    EXPECT_NEAR(w[4], 0, 1e-12);
    l->R = 3;
    w = Widths(l->GetWG(0).get());
    ASSERT_EQ(w.size(), 5u);
    EXPECT_NEAR(w[0], 1, 1e-12);
    EXPECT_NEAR(w[4], 1, 1e-12);
}

// On a fibre the rings stay non-negative and the outer radius stays.
TEST_F(LensSection, FibreRingsKeepTheirOuterRadius)
{
    Do("app.subnodes[1].addsubnode(\"fwguideNode\",\"fibre\")");
    FWGuide* f = dynamic_cast<FWGuide*>(FindWGuideByName("fibre", node));
    ASSERT_TRUE(f);
    while (f->nLayers() < 4) f->InsertLayer(f->nLayers() + 1);
    const double sizes[] = {1.0, 0.5, 2.0, 1.5};
    for (int i = 1; i <= 4; ++i) f->layer(i).size = sizes[i - 1];
    const double Rout = f->GetRadius();
    ASSERT_DOUBLE_EQ(Rout, 5.0);
    SVWGLens* l = OneLens("fibre");
    ASSERT_TRUE(l);
    const struct {
        int type;
        double R, D, d1, t;
    } rows[] = {{0, 6, 0, 0.0, 0.5}, {0, 6, 0, 0.0, 0.999}, {0, 4, 3, 0.5, 0.7}, {0, 6, 0, 4.9, 0.3},
                {1, 6, 0, 0.0, 0.5}, {1, 6, 0, 0.0, 0.0}, {2, 6, 0, 0.0, 0.5}, {2, 3, 0, 0.0, 0.9}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.R * 10 + r.t);
        l->lens_type = r.type;
        l->R = r.R;
        l->D = r.D;
        l->d1 = r.d1;
        zrRefPtr<WGuide> g = l->GetWG(r.t);
        ASSERT_TRUE(g) << zrerr().chars();
        FWGuide* c = dynamic_cast<FWGuide*>(g.get());
        ASSERT_TRUE(c);
        for (int i = 1; i <= c->nLayers(); ++i) EXPECT_GE(c->layer(i).size.GetValue(), 0) << i;
        EXPECT_NEAR(c->GetRadius(), Rout, 1e-12);
        // A polish lens adds one ring of the fill material.
        EXPECT_EQ(c->nLayers(), r.type == 0 ? 4 : 5);
    }
}

// A shape waveguide cannot be lensed: nothing is inserted.
TEST_F(LensSection, ShapeGuideIsRefused)
{
    Do("app.subnodes[1].addsubnode(\"mwguideNode\",\"shapewg\")");
    zrerr().reset();
    devCmd->Run("dev.newwglens(1,\"shapewg\")");
    EXPECT_STREQ(zrerr().chars(), "WGLens does not support MWG waveguide");
    zrerr().reset();
    EXPECT_EQ(dev->nElts(), 0);
}

// The lens text reads back byte for byte; the old form's negative radius
// gives the end.
TEST_F(LensSection, TextReadsBackAsWritten)
{
    LensGuide("g", {3, 2, 3});
    SVWGLens* l = OneLens("g");
    l->R.SetExpression(l->GetNameSpace(), "1+2");
    l->d1 = 0.25;
    l->lens_type = 2;
    l->which_end = 0;
    TextBlock first;
    ASSERT_TRUE(dev->WriteTB(first, node));
    const std::string text = first.getText();
    EXPECT_NE(text.find("begin <SVWGLens(1.1)>"), std::string::npos) << text;
    EXPECT_NE(text.find("\"../g\" \"1+2\" 0 0.25 0 1 1 \"\" 0 2 0 \"\" \"\" 1 //\"wgname\" R D d1 d2 fillRix "
                        "etchDepth jointMethod lensType whichEnd tolerance minSTPfrac enableEVscan \n"),
              std::string::npos)
        << text;
    zrRefPtr<SVcomponent> back(new SVcomponent);
    back->setOwner(node);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in)) << zrerr().chars();
    back->relink(node);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    SVWGLens* b = dynamic_cast<SVWGLens*>(back->Elt(1));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetLensWG(), l->GetLensWG());
    EXPECT_DOUBLE_EQ(b->R.GetValue(), 3);
    EXPECT_EQ(b->lens_type, 2);
    EXPECT_EQ(b->which_end, 0);
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, node));
    EXPECT_EQ(std::string(second.getText()), text);
}

TEST_F(LensSection, OldBlocksGiveTheEndByTheRadiusSign)
{
    const char* const zidod =
        "begin <zidod_parms(1.3)>\n1 0 0 100\nN(1e+50) N(0.5)\n24 0 120 4\n1.55 0 R 0 0 V2 20 0 1\nend\n";
    const struct {
        const char* line;
        double R;
        int end;
        const char* expression;
    } rows[] = {
        {"\"g\" -5 0 0 0 0 \"\" \"\" 1", 5, 0, nullptr},
        {"\"g\" 5 0 0 0 0 \"\" \"\" 1", 5, 1, nullptr},
        {"\"g\" \"2-7\" 0 0 0 0 \"\" \"\" 1", 5, 0, "-(2-7)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        zrRefPtr<SVWGLens> l(new SVWGLens);
        l->SetNameSpace(node->GetNameSpace());
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock((std::string("begin <SVWGLens(1.0)>\n") + r.line + "\n" + zidod + "end\n").c_str()));
        ASSERT_TRUE(l->ReadTB(b)) << zrerr().chars();
        EXPECT_DOUBLE_EQ(l->R.GetValue(), r.R);
        EXPECT_EQ(l->which_end, r.end);
        if (r.expression) {
            EXPECT_STREQ(l->R.GetMyExpression().Chars(), r.expression);
        }
    }
    // Another version is refused.
    zrRefPtr<SVWGLens> l(new SVWGLens);
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock("begin <SVWGLens(1.2)>\n\"g\" 5\nend\n"));
    EXPECT_FALSE(l->ReadTB(b));
    zrerr().reset();
}

}  // namespace

namespace {

// Evaluated through the device: the lens on a silicon slab guide is a
// reciprocal, passive element (rl = lr^T, no power made), and the lens
// turned round (apex at the other end) transmits from the left as the
// first one does from the right.
TEST_F(LensSection, EvaluatedLensIsReciprocalPassiveAndMirrors)
{
    Guide("si", {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, 8, 200);
    // The device solves with the guide's own solver and settings.
    WGuide* g = FindWGuideByName("si", node);
    ASSERT_TRUE(g);
    const wgZidodSettings own = dynamic_cast<wgEVlistImpl*>(g->getEVlist())->GetSettings();
    node->zidod.svp = own.svp;
    node->zidod.mlp = own.mlp;
    wgTRmatrix S[2];
    for (int end : {1, 0}) {
        SCOPED_TRACE(end);
        SVWGLens* l = OneLens("si");
        DevOk(".eltlist[1].R = 1");
        DevOk(".eltlist[1].which_end = " + std::to_string(end));
        DevOk(".eltlist[1].tolerance = 0.01");
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // The chord is the 0.5 um core: a = 0.25.
        EXPECT_NEAR(dev->GetLength(), 1 - std::sqrt(1 - 0.0625), 1e-12);
        EXPECT_GT(l->SlicesBuilt(), 2);
        S[end] = dev->smat;
        const int n = S[end].lr.get_rows();
        ASSERT_EQ(n, 8);
        double recip = 0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) recip = std::max(recip, std::abs(S[end].lr(i, j) - S[end].rl(j, i)));
        EXPECT_LT(recip, 1e-2);
        wgEVlistImpl* left = l->getLhsEVlist();
        wgEVlistImpl* right = l->getRhsEVlist();
        ASSERT_TRUE(left && right);
        double power = 0;
        for (int j = 1; j <= n; ++j) {
            if (right->getActiveEV(j)->reval() > 0) power += std::norm(S[end].lr(j, 1));
            if (left->getActiveEV(j)->reval() > 0) power += std::norm(S[end].ll(j, 1));
        }
        EXPECT_LE(power, 1 + 1e-2);
    }
    EXPECT_NEAR(std::abs(S[0].lr(1, 1)), std::abs(S[1].rl(1, 1)), 1e-2);
    EXPECT_NEAR(std::abs(S[0].rl(1, 1)), std::abs(S[1].lr(1, 1)), 1e-2);
}

// A lens of lossless silicon between metal walls keeps every watt in the
// guided modes: for each guided input, the power out of the modes that
// carry it is the power in, and the transmissions are reciprocal.  Its
// cross-sections hold thirty modes, down to n_eff^2 near -30; on a profile
// grid that resolves them that holds.  On one of 60 points across, which
// aliases the higher modes onto the lower ones, the hundreds of joints
// along the lens made a gain of 15000 with status 0: now the evaluation
// fails, naming the grid.
TEST_F(LensSection, ManyModesConservePowerOrAreRefused)
{
    const struct {
        int modes, nx;
        const char* refusal;  // null: computed
    } cases[] = {{30, 120, nullptr}, {30, 60, "the 30 modes are not resolved by their profile grid of 60 x 2 points"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.modes) + " modes, nx " + std::to_string(c.nx));
        const std::string name = "si" + std::to_string(++n);
        Guide(name, {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, c.modes, c.nx);
        WGuide* g = FindWGuideByName(name.c_str(), node);
        ASSERT_TRUE(g);
        const wgZidodSettings own = dynamic_cast<wgEVlistImpl*>(g->getEVlist())->GetSettings();
        node->zidod.svp = own.svp;
        node->zidod.mlp = own.mlp;
        SVWGLens* l = OneLens(name);
        DevOk(".eltlist[1].R = 1");
        Update();
        if (c.refusal) {
            ASSERT_TRUE(zrerr());
            EXPECT_NE(std::string(zrerr().chars()).find(c.refusal), std::string::npos) << zrerr().chars();
            EXPECT_FALSE(l->smat.lr.alloced());
            zrerr().reset();
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const wgTRmatrix& S = dev->smat;
        wgEVlistImpl* left = l->getLhsEVlist();
        wgEVlistImpl* right = l->getRhsEVlist();
        ASSERT_TRUE(left && right);
        ASSERT_EQ(S.lr.get_rows(), c.modes);
        auto guided = [](wgEVlistImpl* e, int i) { return e->getActiveEV(i)->reval() > 0; };
        int inputs = 0;
        for (int j = 1; j <= c.modes; ++j) {
            if (!guided(left, j)) continue;
            ++inputs;
            double power = 0, asymmetry = 0;
            for (int i = 1; i <= c.modes; ++i) {
                if (guided(right, i)) {
                    power += std::norm(S.lr(i, j));
                    asymmetry = std::max(asymmetry, std::abs(S.lr(i, j) - S.rl(j, i)));
                }
                if (guided(left, i)) power += std::norm(S.ll(i, j));
            }
            // The pieces' joints are accepted to the lens's tolerance (0.01).
            EXPECT_NEAR(power, 1, 2e-2) << "input " << j;
            EXPECT_LT(asymmetry, 1e-2) << "input " << j;
        }
        EXPECT_GT(inputs, 5);
    }
}

}  // namespace
