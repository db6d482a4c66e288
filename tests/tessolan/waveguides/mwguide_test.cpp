// Shape waveguides: outline geometry, point sampling, profile weights,
// position tokens and the shape-list text forms of every version.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tessolan/waveguides/mwguide.h"
#include "zrcore/base/zrerror.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shoelace area, independent of the shape's own area routine.
double Shoelace(const Array1d<PointT<double>>& o)
{
    double a = 0;
    const int lb = o.get_lbd(), n = o.get_dim();
    for (int k = 0; k < n; ++k) {
        const auto& p = o[lb + k];
        const auto& q = o[lb + (k + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

MWGSimpleShape* NewShape(const char* def)
{
    auto* s = new MWGSimpleShape;
    int count = 0;
    EXPECT_GT(s->ParseString(nullptr, def, count), 0) << def;
    return s;
}

std::string Block(const char* version, const std::string& lines)
{
    return std::string("begin <mwgshape_list(") + version + ")>\n" + lines + "end\n";
}

class ShapeGuide : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(ShapeGuide, EllipseOutlineKeepsTheEllipseArea)
{
    std::unique_ptr<MWGSimpleShape> s(NewShape("ELLIPSE(2,1)"));
    for (int nseg : {12, 120, 1000}) {
        SCOPED_TRACE(nseg);
        Array1d<PointT<double>> o;
        ASSERT_TRUE(s->GetSubShapeOutline(1, o, nseg));
        EXPECT_EQ(o.get_dim(), nseg + 1);
        EXPECT_NEAR(Shoelace(o), kPi / 2, 1e-12);
        EXPECT_NEAR(MWGShape::GetOutlineArea(o), kPi / 2, 1e-12);
    }
    EXPECT_NEAR(s->GetArea(), kPi / 2, 1e-12);
}

TEST_F(ShapeGuide, EmptyShapeHasNoOutline)
{
    MWGSimpleShape s;
    EXPECT_EQ(s.GetShapeType(), -1);
    Array1d<PointT<double>> o;
    EXPECT_FALSE(s.GetSubShapeOutline(1, o, 120));
    EXPECT_TRUE(zrerr());
}

TEST_F(ShapeGuide, DiskCoversItsAreaOfTheWindowAndCarriesItsIndex)
{
    MWGuide g;
    MWGSimpleShape* s = NewShape("ELLIPSE(4,4)");
    s->xalign = s->yalign = 1;
    s->xposn = 5.0;
    s->yposn = 5.0;
    s->nr = zrParameter<double>(1.5);
    s->alphaCM = zrParameter<double>(0.0);
    g.AppendShape(s);
    g.Prepare(true, 0);
    g.Prepare(1.55, nullptr);
    ASSERT_FALSE(zrerr());
    wgGetRixWorkSp ws;
    wgRegion r;
    const int n = 1001;
    long inside = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            g.GetRegionAt(r, 10.0 * i / (n - 1), 10.0 * j / (n - 1), ws);
            if (std::abs(r.eps.xx - std::complex<double>(2.25, 0)) < 1e-12)
                ++inside;
            else
                ASSERT_NEAR(std::abs(r.eps.xx - 1.0), 0.0, 1e-12);
        }
    g.FreeWorkSpace(ws);
    EXPECT_NEAR(double(inside) / (double(n) * n), kPi * 4 / 100, 1e-3);
}

TEST_F(ShapeGuide, FrontShapeDecidesAndIncrementsAddInFront)
{
    MWGuide g;
    // front: incremental flat +0.1; middle: opaque 3.0; back: opaque 2.0
    auto add = [&](const char* def, int mode, double n, int hf, int vf) {
        MWGSimpleShape* s = NewShape(def);
        s->xalign = s->yalign = 1;
        s->xposn = 5.0;
        s->yposn = 5.0;
        s->transparencymode = mode;
        s->hfunctype = hf;
        s->vfunctype = vf;
        s->nr = zrParameter<double>(n);
        s->alphaCM = zrParameter<double>(0.0);
        g.AppendShape(s);
    };
    add("RECTANGLE(2,2)", MWG_DRIX, 0.1, 0, 0);
    add("RECTANGLE(4,4)", MWG_OPQ, 3.0, 0, 0);
    add("RECTANGLE(8,8)", MWG_OPQ, 2.0, 0, 0);
    g.Prepare(true, 0);
    g.Prepare(1.0, nullptr);
    struct Row {
        const char* name;
        double x, y, n;
        int found;
    } rows[] = {
        {"increment over opaque", 5, 5, 3.1, 1},
        {"opaque middle", 6.5, 5, 3.0, 2},
        {"back shape", 8.5, 5, 2.0, 3},
        {"vacuum", 9.5, 9.5, 1.0, 0},
    };
    wgGetRixWorkSp ws;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wgRegion r;
        g.GetRegionAt(r, row.x, row.y, ws);
        EXPECT_NEAR(r.eps.xx.real(), row.n * row.n, 1e-12);
        EXPECT_EQ(g.FindShapeAt(PointT<double>(row.x, row.y)), row.found);
    }
    g.FreeWorkSpace(ws);
}

TEST_F(ShapeGuide, ProfileWeights)
{
    std::unique_ptr<MWGSimpleShape> s(NewShape("RECTANGLE(2,2)"));
    s->transparencymode = MWG_DRIX;
    struct Row {
        const char* name;
        int ptype, hf, vf;
        double sigma, x, y, w;
    } rows[] = {
        {"linear falling at left edge", MWG_RECTFN, 1, 0, 1, -1, 0, 1},
        {"linear falling at right edge", MWG_RECTFN, 1, 0, 1, 1, 0, 0},
        {"gauss with zero sigma is flat", MWG_RECTFN, 3, 0, 0, 0.3, 0.2, 1},
        {"gauss at centre one sigma off", MWG_RECTFN, 4, 0, 0.5, 0.5, 0, std::exp(-1.0)},
        {"circular linear centre", MWG_CIRCFN, 0, 0, 1, 0, 0, 1},
        {"circular linear on the ellipse", MWG_CIRCFN, 0, 0, 1, 0.6, 0.8, 0},
        {"circular parabolic half radius", MWG_CIRCFN, 2, 0, 1, 0.5, 0, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s->profiletype = row.ptype;
        s->hfunctype = row.hf;
        s->vfunctype = row.vf;
        s->gpar[0] = row.sigma;
        EXPECT_NEAR(s->GetProfileWeight(row.x, row.y), row.w, 1e-12);
    }
}

TEST_F(ShapeGuide, PositionTokens)
{
    struct Row {
        const char* name;
        const char* token;
        bool y;
        double v;
        int align;
    } rows[] = {
        {"right aligned x", "2.5@AR", false, 2.5, 8}, {"quoted expression", "\"1.5\"@OL", false, 1.5, 0},
        {"bottom aligned y", "3@AB", true, 3, 8},     {"unknown name centres", "2.5@XX", false, 2.5, 1},
        {"no at sign centres", "2.5", false, 2.5, 1},
    };
    MWGuide g;  // expressions are bound to a guide's name space
    zrNameSpace* ns = g.GetNameSpace();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrParameter<double> p;
        int a = -5;
        ASSERT_TRUE(mwgReadPosition(ns, row.token, row.y, p, a));
        EXPECT_DOUBLE_EQ(p.GetValue(), row.v);
        EXPECT_EQ(a, row.align);
        int back = -5;
        zrParameter<double> q;
        ASSERT_TRUE(mwgReadPosition(ns, mwgWritePosition(p, a, row.y).Chars(), row.y, q, back));
        EXPECT_EQ(back, a);
        EXPECT_DOUBLE_EQ(q.GetValue(), row.v);
    }
}

TEST_F(ShapeGuide, ShapeListVersions)
{
    struct Row {
        const char* name;
        const char* version;
        std::string line;
        int count;
        double nxx, nyy, nzz, angle;
        int cfseg;
        bool error;
    } rows[] = {
        {"1.1 no angle no cfseg", "1.1", "\"5\"@OC \"5\"@OC RECTANGLE(1,1) 0 0 OPQ(3.5 0)\n", 1, 3.5, 3.5, 3.5, 0, 0,
         false},
        {"1.2 cfseg", "1.2", "\"5\"@OC \"5\"@OC RECTANGLE(1,1) 2 3 OPQ(3.5 0) 4 \n", 1, 3.5, 3.5, 3.5, 0, 4, false},
        {"1.5 two groups", "1.5", "\"5\"@OC \"5\"@OC ELLIPSE(1,1) 0 0 OPQ([3.5 0 ; 3.4 0]) 0 \n", 1, 3.5, 3.4, 3.4, 0,
         0, false},
        {"1.6 angle", "1.6", "\"5\"@OC \"5\"@OC 30 RECTANGLE(1,1) 0 0 opq(2 0) 0 \n", 1, 2, 2, 2, 30, 0, false},
        {"1.7 three groups", "1.7", "\"5\"@OC \"5\"@OC 0 RECTANGLE(1,1) 0 0 OPQ([3.5 0;3.4 0;3.3 0]) 0 \n", 1, 3.5, 3.4,
         3.3, 0, 0, false},
        {"1.8 anisotropic refused", "1.8", "\"5\"@OC \"5\"@OC 0 RECTANGLE(1,1) 0 0 OPQ([3.5 0;3.4 0;3.3 0]) 0 \n", 0, 0,
         0, 0, 0, 0, true},
        {"lower-case keyword stops", "1.7", "\"5\"@OC \"5\"@OC 0 rectangle(1,1) 0 0 OPQ(2 0) 0 \n", 0, 0, 0, 0, 0, 0,
         false},
        {"huge hint refused", "1.7", "\"5\"@OC \"5\"@OC 0 RECTANGLE(1,1) 99999999 0 OPQ(2 0) 0 \n", 0, 0, 0, 0, 0, 0,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(Block(row.version, row.line).c_str()));
        ASSERT_TRUE(b.StartRead(TBlockSig{"mwgshape_list", 1, -1}, false));
        List<MWGShape*> list;
        MWGuide::ReadShapeList(nullptr, list, b);
        EXPECT_EQ(bool(zrerr()), row.error);
        if (row.error) {
            EXPECT_NE(std::strstr(zrerr().chars(), "can not read files created by later versions"), nullptr);
        }
        ASSERT_EQ(list.size(), row.count);
        if (row.count) {
            const MWGShape& s = *list[1];
            EXPECT_DOUBLE_EQ(s.nr.xx.GetValue(), row.nxx);
            EXPECT_DOUBLE_EQ(s.nr.yy.GetValue(), row.nyy);
            EXPECT_DOUBLE_EQ(s.nr.zz.GetValue(), row.nzz);
            EXPECT_DOUBLE_EQ(s.placement.angle.GetValue(), row.angle);
            EXPECT_EQ(s.cfseg, row.cfseg);
            EXPECT_EQ(s.T.GetValue(), -1000);
        }
        for (int i = 1; i <= list.size(); ++i) delete list[i];
    }
    zrerr().reset();
}

TEST_F(ShapeGuide, GuideWrittenAndReadBackHasTheSameChecksum)
{
    FBuff file;
    file.LoadFile(ZR_TEST_DATA_DIR "/waveguides/three_shapes.mwg");
    ASSERT_FALSE(zrerr());
    MWGuide g;
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(file.getText()));
    ZRString mat;
    ASSERT_TRUE(g.ReadTB(in, mat));
    EXPECT_STREQ(mat.Chars(), "mat.db");
    ASSERT_EQ(g.nShapes(), 3);
    EXPECT_EQ(g.GetShape(1)->T.GetValue(), 25.0);
    EXPECT_EQ(g.GetShape(1)->nyhint, 6);
    EXPECT_EQ(g.GetShape(2)->transparencymode, MWG_DRIX);
    EXPECT_DOUBLE_EQ(g.GetShape(3)->nr.zz.GetValue(), 1.47);
    TextBlock out;
    g.WriteTB(out, "mat.db");
    ASSERT_FALSE(zrerr());
    MWGuide h;
    TextBlock back;
    ASSERT_TRUE(back.LoadBlock(out.getText()));
    ASSERT_TRUE(h.ReadTB(back, mat)) << out.getText();
    for (int k : {1, 2, 5}) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(g.GetCheckSum(k, nullptr) == h.GetCheckSum(k, nullptr)) << out.getText();
    }
    TextBlock again;
    h.WriteTB(again, "mat.db");
    EXPECT_STREQ(again.getText(), out.getText());
    // A changed shape changes the structure's checksum.
    h.GetShape(2)->gpar[1] = 0.9;
    EXPECT_FALSE(g.GetCheckSum(1, nullptr) == h.GetCheckSum(1, nullptr));
}

TEST_F(ShapeGuide, WeightingMixesPositionsAndRefusesMismatches)
{
    auto guide = [](double x, int mode, int hf) {
        auto* g = new MWGuide;
        MWGSimpleShape* s = NewShape("RECTANGLE(2,2)");
        s->xalign = s->yalign = 1;
        s->xposn = x;
        s->yposn = 5.0;
        s->transparencymode = mode;
        s->hfunctype = hf;
        g->AppendShape(s);
        g->Prepare(true, 0);
        return std::unique_ptr<MWGuide>(g);
    };
    struct Row {
        const char* name;
        int modeB, hfB;
        bool extraShape;
        const char* error;
    } rows[] = {
        {"opaque shapes ignore function types", MWG_OPQ, 3, false, nullptr},
        {"different transparency modes", MWG_DRIX, 0, false, "incompatible transparency modes"},
        {"different shape counts", MWG_OPQ, 0, true, "incompatible geometry"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        auto a = guide(2.0, MWG_OPQ, 0), b = guide(6.0, row.modeB, row.hfB), w = guide(2.0, MWG_OPQ, 0);
        if (row.extraShape) b->AppendShape(NewShape("ELLIPSE(1,1)"));
        w->SetToWeighted(*a, *b, WeightType(0.25, 0.25, 0.25), false);
        if (row.error) {
            ASSERT_TRUE(zrerr());
            EXPECT_NE(std::strstr(zrerr().chars(), row.error), nullptr) << zrerr().chars();
        } else {
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_DOUBLE_EQ(w->GetShape(1)->xposn.GetValue(), 3.0);
            EXPECT_DOUBLE_EQ(w->GetShape(1)->placement.x.GetValue(), 3.0);
        }
    }
    zrerr().reset();
}

TEST_F(ShapeGuide, PreparationNeedsAPositiveWavelength)
{
    MWGuide g;
    g.Prepare(0.0, nullptr);
    ASSERT_TRUE(zrerr());
    EXPECT_STREQ(zrerr().chars(), "wavelength was <=0");
}

TEST_F(ShapeGuide, LongShapeLinesAreWrittenWhole)
{
    std::string def = "POLYGON(";
    const int nv = 1200;  // about 10,000 characters on one line
    for (int i = 0; i < nv; ++i) {
        const double t = 2 * kPi * i / nv;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%.6f,%.6f", i ? "," : "", 4 * std::cos(t), 4 * std::sin(t));
        def += buf;
    }
    def += ")";
    List<MWGShape*> list;
    list.append(NewShape(def.c_str()));
    TextBlock out;
    ASSERT_TRUE(MWGuide::WriteShapeList(list, out));
    EXPECT_GT(out.getLen(), 9000u);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(out.getText()));
    ASSERT_TRUE(in.StartRead(MWGuide::getShapeListSignature(), false));
    List<MWGShape*> back;
    MWGuide::ReadShapeList(nullptr, back, in);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(std::string(back[1]->getDefString().Chars()), std::string(list[1]->getDefString().Chars()));
    delete list[1];
    delete back[1];
}

}  // namespace
