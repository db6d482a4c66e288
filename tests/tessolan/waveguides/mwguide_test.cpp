// Shape waveguides: outline geometry, point sampling, profile weights,
// position tokens and the shape-list text forms of every version.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <fstream>
#include <cstring>
#include <string>

#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/mwgholeyfibre.h"
#include "zrcore/base/zrerror.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shoelace area, independent of the shape's own area routine.
double Shoelace(const Array1d<PointT<double>>& o)
{
    double a = 0;
    // The loop starts at the array's own lower bound, so the result does not depend on whether the
    // outline is indexed from 0 or 1.
    const int lb = o.get_lbd(), n = o.get_dim();
    for (int k = 0; k < n; ++k) {
        const auto& p = o[lb + k];
        // The modulo joins the last point to the first. An outline that already repeats its first
        // point at the end is handled too, because the extra edge has zero length and adds
        // nothing. The sum is positive for a counterclockwise outline.
        const auto& q = o[lb + (k + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// The caller owns the returned shape and either deletes it, wraps it in a unique_ptr or appends it
// to a guide. A definition that does not parse records a failure showing its text, but the shape
// is still returned and the calling test carries on.
MWGSimpleShape* NewShape(const char* def)
{
    auto* s = new MWGSimpleShape;
    int count = 0;
    EXPECT_GT(s->ParseString(nullptr, def, count), 0) << def;
    return s;
}

std::string Block(const char* version, const std::string& lines)
{
    // The closing keyword is appended directly, so the text in lines must bring its own final
    // newline. Otherwise the end would run into the last shape.
    return std::string("begin <mwgshape_list(") + version + ")>\n" + lines + "end\n";
}

// zrerr() is error state shared by the whole process. Clearing it on both sides of a test keeps an
// error provoked on purpose from being taken for a failure of the next one.
class ShapeGuide : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(ShapeGuide, EllipseOutlineKeepsTheEllipseArea)
{
    // The two numbers are full widths: the semi-axes are 1 and 0.5, which gives the area pi * 1 *
    // 0.5 = pi / 2 expected below.
    std::unique_ptr<MWGSimpleShape> s(NewShape("ELLIPSE(2,1)"));
    for (int nseg : {12, 120, 1000}) {
        SCOPED_TRACE(nseg);
        Array1d<PointT<double>> o;
        ASSERT_TRUE(s->GetSubShapeOutline(1, o, nseg));
        EXPECT_EQ(o.get_dim(), nseg + 1);
        // The tolerance is the same for every segment count, so the outline can not simply be
        // inscribed in the ellipse. With 12 segments an inscribed polygon would have the area 1.5
        // instead of 1.5708. The points must be placed so that the polygon itself has the area of
        // the ellipse.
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
    // A shape without a definition has to fail in two ways: by the return value and by a pending
    // error, which TearDown then clears.
    EXPECT_FALSE(s.GetSubShapeOutline(1, o, 120));
    EXPECT_TRUE(zrerr());
}

TEST_F(ShapeGuide, DiskCoversItsAreaOfTheWindowAndCarriesItsIndex)
{
    MWGuide g;
    MWGSimpleShape* s = NewShape("ELLIPSE(4,4)");
    // Alignment 1 is the centred one, the value that PositionTokens expects for a token without an
    // alignment, so the disk of radius 2 lies around (5, 5).
    s->xalign = s->yalign = 1;
    s->xposn = 5.0;
    s->yposn = 5.0;
    s->nr = zrParameter<double>(1.5);
    s->alphaCM = zrParameter<double>(0.0);
    // Shapes appended to a guide are not deleted by the tests, unlike those held in a plain List,
    // which are deleted one by one.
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
            // The region holds the permittivity, the square of the index, so 1.5 shows up as 2.25.
            // Any sample that is not the disk has to be exactly vacuum, which rules out blended
            // values along the rim.
            if (std::abs(r.eps.xx - std::complex<double>(2.25, 0)) < 1e-12)
                ++inside;
            else
                ASSERT_NEAR(std::abs(r.eps.xx - 1.0), 0.0, 1e-12);
        }
    g.FreeWorkSpace(ws);
    // The disk fills 4 * pi / 100 = 0.1257 of the 10 by 10 window. The samples include both window
    // edges, so dividing by n * n instead of (n - 1) * (n - 1) lowers the ratio by about 0.00025,
    // well within the tolerance.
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
    // The order of these calls is the stacking order: the shape appended first is in front and
    // gets list position 1.
    add("RECTANGLE(2,2)", MWG_DRIX, 0.1, 0, 0);
    add("RECTANGLE(4,4)", MWG_OPQ, 3.0, 0, 0);
    add("RECTANGLE(8,8)", MWG_OPQ, 2.0, 0, 0);
    g.Prepare(true, 0);
    g.Prepare(1.0, nullptr);
    struct Row {
        const char* name;
        double x, y, n;
        // Position of the expected shape in the guide's list, counted from 1, or 0 where no shape
        // covers the point.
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
        // The increment is added to the index and not to the permittivity: at the centre 3.0 + 0.1
        // = 3.1, so the permittivity is 9.61.
        EXPECT_NEAR(r.eps.xx.real(), row.n * row.n, 1e-12);
        // The search reports the frontmost shape even when it is only an increment, so the centre
        // gives 1 although the opaque shape 2 supplies most of the index.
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
        // The point is measured from the shape's centre. The rectangle has half widths of 1, so x
        // runs from -1 at the left edge to 1 at the right edge.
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
        // The rows pin down the formulas. The Gaussian is exp(-(x/sigma)^2), so x = sigma = 0.5
        // gives exp(-1) and not exp(-0.5). A zero sigma must give weight 1 and not a division by
        // zero. The circular profiles depend on the distance from the centre, so (0.6, 0.8) lies
        // at distance 1, where the linear one reaches 0. The parabolic one gives 0.5 at half
        // radius, where 1 - r * r would give 0.75.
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
        // No row expects -5, so a reader that succeeds without setting the alignment is caught.
        int a = -5;
        ASSERT_TRUE(mwgReadPosition(ns, row.token, row.y, p, a));
        EXPECT_DOUBLE_EQ(p.GetValue(), row.v);
        EXPECT_EQ(a, row.align);
        int back = -5;
        zrParameter<double> q;
        // The written token goes back through the same reader with the same axis flag. The flag
        // matters because the letters differ by axis: AR on x and AB on y both stand for alignment
        // 8.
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
        // This signature also opens the 1.8 block, so the refusal of a later version has to come
        // from ReadShapeList and not from StartRead.
        ASSERT_TRUE(b.StartRead(TBlockSig{"mwgshape_list", 1, -1}, false));
        List<MWGShape*> list;
        MWGuide::ReadShapeList(nullptr, list, b);
        // Only the later version raises an error. The lower-case keyword and the oversized hint
        // end the reading with an empty list and nothing pending, so a caller can not detect them
        // through zrerr().
        EXPECT_EQ(bool(zrerr()), row.error);
        if (row.error) {
            EXPECT_NE(std::strstr(zrerr().chars(), "can not read files created by later versions"), nullptr);
        }
        ASSERT_EQ(list.size(), row.count);
        if (row.count) {
            // List positions start at 1. A single index group fills all three tensor components;
            // with two groups the second serves both yy and zz, as in 3.5, 3.4, 3.4; three groups
            // fill one component each.
            const MWGShape& s = *list[1];
            EXPECT_DOUBLE_EQ(s.nr.xx.GetValue(), row.nxx);
            EXPECT_DOUBLE_EQ(s.nr.yy.GetValue(), row.nyy);
            EXPECT_DOUBLE_EQ(s.nr.zz.GetValue(), row.nzz);
            EXPECT_DOUBLE_EQ(s.placement.angle.GetValue(), row.angle);
            EXPECT_EQ(s.cfseg, row.cfseg);
            // The value -1000 is what T holds when the text gives no temperature.
            EXPECT_EQ(s.T.GetValue(), -1000);
        }
        // The list does not own its shapes, so they are deleted here.
        for (int i = 1; i <= list.size(); ++i) delete list[i];
    }
    zrerr().reset();
}

TEST_F(ShapeGuide, GuideWrittenAndReadBackHasTheSameChecksum)
{
    FBuff file;
    // The path is joined by the compiler, so ZR_TEST_DATA_DIR has to be defined as a string
    // literal.
    file.LoadFile(ZR_TEST_DATA_DIR "/waveguides/three_shapes.mwg");
    ASSERT_FALSE(zrerr());
    MWGuide g;
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(file.getText()));
    ZRString mat;
    ASSERT_TRUE(g.ReadTB(in, mat));
    EXPECT_STREQ(mat.Chars(), "mat.db");
    ASSERT_EQ(g.nShapes(), 3);
    // These values are compared with the file's contents directly. The round trip below could not
    // notice a value lost in the first reading, since both guides would then lack it.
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
    // Writing must be stable: the text made from the guide that was read back equals the text it
    // was read from, character for character.
    EXPECT_STREQ(again.getText(), out.getText());
    // A changed shape changes the structure's checksum.
    h.GetShape(2)->gpar[1] = 0.9;
    // The field was changed directly, with no call to tell the guide, so the checksum has to
    // follow the current values and not a stored result.
    EXPECT_FALSE(g.GetCheckSum(1, nullptr) == h.GetCheckSum(1, nullptr));
}

// A shape's published values come back from the guide's text bit for bit,
// and the text written again is the same.
TEST_F(ShapeGuide, ShapeValuesReadBackBitExact)
{
    // The values are chosen to break number formatting: 0.1 + 0.2 needs 17 significant digits,
    // 5e-324 is the smallest positive double, and -0.0 loses its sign easily.
    const double table[] = {1.23456789012, 9.9999999999999e-51, 1e50, 5e-324, 0.1 + 0.2, -0.0};
    for (double d : table) {
        SCOPED_TRACE(d);
        MWGuide g;
        MWGSimpleShape* s = NewShape("RECTANGLE(2,2)");
        s->xposn = d;
        s->yposn = -d;
        s->nr = zrParameter<double>(1.5 + d);
        g.AppendShape(s);
        TextBlock out;
        g.WriteTB(out, "mat.db");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        MWGuide h;
        TextBlock in;
        ZRString mat;
        ASSERT_TRUE(in.LoadBlock(out.getText()));
        ASSERT_TRUE(h.ReadTB(in, mat)) << out.getText();
        ASSERT_EQ(h.nShapes(), 1);
        const double got[] = {h.GetShape(1)->xposn.GetValue(), h.GetShape(1)->yposn.GetValue()};
        const double want[] = {d, -d};
        // The bytes are compared because == treats 0.0 and -0.0 as equal and would miss a lost
        // sign.
        for (int k = 0; k < 2; ++k) EXPECT_EQ(std::memcmp(&got[k], &want[k], sizeof(double)), 0) << out.getText();
        TextBlock again;
        h.WriteTB(again, "mat.db");
        EXPECT_STREQ(again.getText(), out.getText());
    }
}

TEST_F(ShapeGuide, WeightingMixesPositionsAndRefusesMismatches)
{
    // Builds a guide with one centred square at the given x. It is already prepared when it is
    // returned, so its placement is filled in before the guides are mixed.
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
        // The weight is the share of the second guide: 0.75 * 2.0 + 0.25 * 6.0 = 3.0. The target
        // starts at 2.0, so leaving it untouched would fail the checks below.
        w->SetToWeighted(*a, *b, WeightType(0.25, 0.25, 0.25), false);
        if (row.error) {
            ASSERT_TRUE(zrerr());
            EXPECT_NE(std::strstr(zrerr().chars(), row.error), nullptr) << zrerr().chars();
        } else {
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_DOUBLE_EQ(w->GetShape(1)->xposn.GetValue(), 3.0);
            // The prepared placement has to move together with the position parameter, without
            // another Prepare call in between.
            EXPECT_DOUBLE_EQ(w->GetShape(1)->placement.x.GetValue(), 3.0);
        }
    }
    zrerr().reset();
}

TEST_F(ShapeGuide, PreparationNeedsAPositiveWavelength)
{
    MWGuide g;
    // Zero is the limit case: it is refused along with negative wavelengths.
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
        // Every pair but the first is preceded by a comma, so the list has no trailing one before
        // the closing bracket.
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
    // Both definitions are copied into std::string so that their characters are compared;
    // comparing the results of Chars() would compare addresses.
    EXPECT_EQ(std::string(back[1]->getDefString().Chars()), std::string(list[1]->getDefString().Chars()));
    delete list[1];
    delete back[1];
}

// Shape lists of every version, one small file each.
TEST_F(ShapeGuide, ShapeListFilesOfEveryVersion)
{
    struct Row {
        const char* name;
        const char* file;
        int count;
        double nxx, nyy, nzz, angle;
        int cfseg;
        double T;
        int fibreAt;         // list position of a holey fibre, 0 for none
        int fibreOverrides;  // its overrides
        const char* error;   // pending afterwards, or null
    } rows[] = {
        {"1.1: no angle, cfseg or T; a fibre", "shapes_v1.1.mwgl", 2, 3.5, 3.5, 3.5, 0, 0, -1000, 2, 1, nullptr},
        {"1.2: cfseg and T", "shapes_v1.2.mwgl", 1, 3.5, 3.5, 3.5, 0, 4, 25, 0, 0, nullptr},
        {"1.3: graded shape over an opaque one", "shapes_v1.3.mwgl", 2, 0.02, 0.02, 0.02, 0, 0, -1000, 0, 0, nullptr},
        {"1.4: rounded polygon holes", "shapes_v1.4.mwgl", 1, 1.45, 1.45, 1.45, 0, 0, -1000, 1, 0, nullptr},
        {"1.5: two tensor groups", "shapes_v1.5.mwgl", 1, 3.5, 3.4, 3.4, 0, 0, -1000, 0, 0, nullptr},
        {"1.6: angle, lower-case mode", "shapes_v1.6.mwgl", 1, 2, 2, 2, 30, 0, -1000, 0, 0, nullptr},
        {"1.7: three groups; fibre with expressions", "shapes_v1.7.mwgl", 2, 3.5, 3.4, 3.3, 0, 0, -1000, 2, 2, nullptr},
        {"1.8: refused", "shapes_v1.8.mwgl", 0, 0, 0, 0, 0, 0, 0, 0, 0,
         "the older version of program can not read files created by later versions"},
    };
    // Expressions in the files are bound to this name space. It is declared outside the loop, so
    // it outlives every shape read with it.
    zrNameSpace space;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        // Syntax errors have a flag of their own besides zrerr(), so both are cleared before each
        // file and both are checked after it.
        ResetSyntaxErrFlag();
        FBuff file;
        file.LoadFile((std::string(ZR_TEST_DATA_DIR "/waveguides/") + row.file).c_str());
        ASSERT_FALSE(zrerr());
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(file.getText()));
        ASSERT_TRUE(b.StartRead(TBlockSig{"mwgshape_list", 1, -1}, false));
        List<MWGShape*> list;
        MWGuide::ReadShapeList(&space, list, b);
        EXPECT_FALSE(GetSyntaxErrFlag());
        if (row.error) {
            ASSERT_TRUE(zrerr());
            EXPECT_STREQ(zrerr().chars(), row.error);
        } else {
            EXPECT_FALSE(zrerr()) << zrerr().chars();
        }
        ASSERT_EQ(list.size(), row.count);
        if (row.count) {
            const MWGShape& s = *list[1];
            EXPECT_DOUBLE_EQ(s.nr.xx.GetValue(), row.nxx);
            EXPECT_DOUBLE_EQ(s.nr.yy.GetValue(), row.nyy);
            EXPECT_DOUBLE_EQ(s.nr.zz.GetValue(), row.nzz);
            EXPECT_DOUBLE_EQ(s.placement.angle.GetValue(), row.angle);
            EXPECT_EQ(s.cfseg, row.cfseg);
            EXPECT_EQ(s.T.GetValue(), row.T);
        }
        if (row.fibreAt) {
            auto* f = dynamic_cast<MWGHoleyFibre*>(list[row.fibreAt]);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->holeoverrides.size(), row.fibreOverrides);
        }
        // What was read is written and read back the same.
        if (row.count) {
            // Whatever version was read, WriteShapeList produces a block that opens with the
            // signature from getShapeListSignature(). Old files are therefore checked for
            // surviving the move to the written form.
            TextBlock out;
            ASSERT_TRUE(MWGuide::WriteShapeList(list, out));
            TextBlock in;
            ASSERT_TRUE(in.LoadBlock(out.getText()));
            ASSERT_TRUE(in.StartRead(MWGuide::getShapeListSignature(), false));
            List<MWGShape*> back;
            MWGuide::ReadShapeList(&space, back, in);
            ASSERT_EQ(back.size(), list.size()) << out.getText();
            for (int i = 1; i <= list.size(); ++i) {
                // Checksums stand in for a comparison field by field, and they cover fibres and
                // simple shapes alike.
                EXPECT_TRUE(back[i]->GetShapeCheckSum(2) == list[i]->GetShapeCheckSum(2)) << i;
                delete back[i];
            }
        }
        for (int i = 1; i <= list.size(); ++i) delete list[i];
    }
    zrerr().reset();
}

// The fibre of the 1.7 file: an expression radius with a comma, an override
// radius given by an expression, a removed hole.
TEST_F(ShapeGuide, FibreExpressionsFromAFile)
{
    zrNameSpace space;
    FBuff file;
    file.LoadFile(ZR_TEST_DATA_DIR "/waveguides/shapes_v1.7.mwgl");
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock(file.getText()));
    ASSERT_TRUE(b.StartRead(TBlockSig{"mwgshape_list", 1, -1}, false));
    List<MWGShape*> list;
    MWGuide::ReadShapeList(&space, list, b);
    ASSERT_EQ(list.size(), 2);
    auto* f = dynamic_cast<MWGHoleyFibre*>(list[2]);
    ASSERT_NE(f, nullptr);
    // The comma inside max(0.1,0.12) belongs to the expression and must not end the field. The
    // parameter keeps both the value 0.12 and the text it came from.
    EXPECT_DOUBLE_EQ(f->holeradius.GetValue(), 0.12);
    EXPECT_STREQ(f->holeradius.GetExpression().Chars(), "max(0.1,0.12)");
    EXPECT_DOUBLE_EQ(f->holeoverrides[1]->holeradius.GetValue(), 0.1);
    EXPECT_TRUE(f->holeoverrides[2]->holeremoved);
    for (int i = 1; i <= list.size(); ++i) delete list[i];
}

class ProfileGuide : public ShapeGuide {
protected:
    // Returns false if the file can not be loaded, its text is not a block or the guide can not be
    // read from it. The material name found in the text is dropped, since these tests do not look
    // at it.
    bool ReadGuide(MWGuide& g, const char* file)
    {
        FBuff text;
        text.LoadFile(file);
        if (zrerr()) return false;
        TextBlock in;
        if (!in.LoadBlock(text.getText())) return false;
        ZRString db;
        return g.ReadTB(in, db);
    }
    // The guide must have been prepared for a wavelength first. The result is the square root of
    // the real part of xx, so absorption and the other tensor components are left out.
    double IndexAt(MWGuide& g, double x, double y)
    {
        wgGetRixWorkSp ws;
        wgRegion r;
        g.GetRegionAt(r, x, y, ws);
        g.FreeWorkSpace(ws);
        return std::sqrt(r.eps.xx.real());
    }
};

TEST_F(ProfileGuide, ProjectProfilesGiveTheIndexAndSurviveARoundTrip)
{
    MWGuide g;
    ASSERT_TRUE(ReadGuide(g, ZR_TEST_DATA_DIR "/waveguides/profile_shapes.mwg")) << zrerr().chars();
    // A damaged profile does not make ReadTB fail: the guide is read, the syntax flag is set and
    // the profile is left out, so a caller has to look at the flag to learn of it.
    EXPECT_TRUE(GetSyntaxErrFlag()) << "the damaged profile is reported";
    ASSERT_EQ(g.getAuxObjects().size(), 2) << "and dropped";
    ASSERT_NE(g.GetShape(2)->GetRixProfile(), nullptr);
    // The pointers are compared and not the contents: the shape refers to the guide's own profile
    // object, found by name, and not to a copy.
    EXPECT_EQ(g.GetShape(2)->GetRixProfile(), g.FindRixProfile("::RixProfile:1"));
    double w = 0, h = 0;
    g.GetShape(2)->getSize(w, h);
    EXPECT_DOUBLE_EQ(w, 2.0) << "the shape takes the profile's size";
    g.Prepare(1.0, nullptr);
    struct Row {
        const char* name;
        double x, y, n;
    } rows[] = {
        {"radial increment over the grid's middle", 2, 2, 0.1 + 1.5},
        {"increment over the grid, off centre", 2.3, 2, 0.1 + 1.65},
        {"grid profile alone", 1.4, 2, 1.2},
        {"opaque back shape", 0.5, 2, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(IndexAt(g, row.x, row.y), row.n, 1e-12);
    }
    TextBlock out;
    g.WriteTB(out, "");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    MWGuide back;
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(out.getText()));
    ZRString db;
    ASSERT_TRUE(back.ReadTB(in, db)) << out.getText();
    EXPECT_EQ(back.getAuxObjects().size(), 2);
    EXPECT_TRUE(back.GetCheckSum(5, nullptr) == g.GetCheckSum(5, nullptr)) << out.getText();
    back.Prepare(1.0, nullptr);
    // The same point as in the second row, 0.1 + 1.65 = 1.75, now computed from the guide that was
    // read back, which needs its own Prepare call first.
    EXPECT_NEAR(IndexAt(back, 2.3, 2), 1.75, 1e-12);
    // A changed profile changes the structure's checksum.
    back.FindRixProfile("::RixProfile:1")->IndexAt(1, 1)[0] = 2.5;
    EXPECT_FALSE(back.GetCheckSum(5, nullptr) == g.GetCheckSum(5, nullptr));
}

TEST_F(ProfileGuide, FileProfilesImport)
{
    const std::string dir = ZR_TEST_DATA_DIR "/waveguides/";
    struct Row {
        const char* name;
        std::string file;
        int mode;
        const char* error;  // or null
        double n;           // index at the shape's centre
    } rows[] = {
        {"radial file for a radial mode", dir + "radial_profile.rix", MWG_OPQRADFILE, nullptr, 1.5},
        {"grid file for a grid mode", dir + "grid_profile.rix", MWG_OPQFILE, nullptr, 1.7},
        {"grid file for a radial mode", dir + "grid_profile.rix", MWG_OPQRADFILE, "Expected radial profile", 0},
        {"no file name", "", MWG_OPQFILE, "File name to import RIX profile is not provided", 0},
        {"missing file", dir + "no_such_profile.rix", MWG_OPQFILE, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        MWGuide g;
        MWGSimpleShape* s = NewShape("RECTANGLE(1,1)");
        s->xalign = s->yalign = 1;
        s->xposn = 5.0;
        s->yposn = 5.0;
        s->transparencymode = row.mode;
        s->importFile = row.file.c_str();
        s->fileimport = 1;
        g.AppendShape(s);
        // The import happens in this call, so a wrong or missing file shows up as an error here,
        // before any wavelength is set.
        g.Prepare(true, 0);
        if (row.error) {
            ASSERT_TRUE(zrerr());
            EXPECT_NE(std::strstr(zrerr().chars(), row.error), nullptr) << zrerr().chars();
            // After a failed import there is no index to sample, so the remaining checks apply to
            // the successful rows only.
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_NE(s->GetRixProfile(), nullptr);
        EXPECT_TRUE(s->GetRixProfile()->IsFileProfile());
        g.Prepare(1.0, nullptr);
        EXPECT_NEAR(IndexAt(g, 5, 5), row.n, 1e-12);
    }
    // The last row leaves an error pending, which would fail the checks below.
    zrerr().reset();
    // An unchanged file is not read again; a touched one is.
    char tmpl[] = "/tmp/mwgprof_XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/g.rix";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before Prepare reads it.
    std::ofstream(path) << "begin <tsln-rix-profile(2.0)> \"g\"\n0 1\n1 1 2 2 0 0 1\n1.7\nend\n";
    MWGuide g;
    MWGSimpleShape* s = NewShape("RECTANGLE(1,1)");
    s->transparencymode = MWG_OPQFILE;
    s->importFile = path.c_str();
    g.AppendShape(s);
    g.Prepare(true, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    RixProfile* p = s->GetRixProfile();
    ASSERT_NE(p, nullptr);
    p->IndexAt(1, 1)[0] = 9;  // marks what is in memory
    g.Prepare(true, 0);
    EXPECT_EQ(s->GetRixProfile(), p);
    EXPECT_DOUBLE_EQ(p->IndexAt(1, 1)[0], 9) << "unchanged file reloaded";
    struct utimbuf t {
        1000000000, 1000000000
    };
    // Only the file times change and the contents still say 1.7, so the time alone has to trigger
    // the reload. Setting a fixed time in the past avoids waiting for the clock to move on, and it
    // requires a different time to count, not just a newer one.
    ASSERT_EQ(utime(path.c_str(), &t), 0);
    g.Prepare(true, 0);
    // The profile is fetched from the shape again because a reload may replace the object, which
    // would leave p dangling. The marker 9 must have given way to the file's 1.7.
    EXPECT_DOUBLE_EQ(s->GetRixProfile()->IndexAt(1, 1)[0], 1.7) << "touched file not reloaded";
    std::remove(path.c_str());
    // The directory can only be removed once it is empty, so the file goes first.
    rmdir(tmpl);
}

TEST_F(ProfileGuide, NewProjectProfilesTakeTheSmallestFreeNumber)
{
    MWGuide g;
    // Numbers 1 and 3 are taken, leaving a gap. Counting the profiles and adding one would give 3,
    // which collides, and going past the highest would give 4; only a search for the gap gives 2.
    for (const char* n : {"::RixProfile:1", "::RixProfile:3"}) {
        auto* p = new RixProfile;
        p->name = n;
        g.getAuxObjects().append(p);
    }
    MWGSimpleShape* s = NewShape("RECTANGLE(1,1)");
    s->transparencymode = MWG_OPQFILE;
    g.AppendShape(s);
    // The call does more than create a profile: it also registers it with the guide, writes its
    // name into the shape's importFile and leaves fileimport at 0, so the shape points at a
    // project profile and not at a file.
    RixProfile* p = g.NewRixProfile(*s);
    EXPECT_STREQ(p->name.Chars(), "::RixProfile:2");
    EXPECT_STREQ(s->importFile.Chars(), "::RixProfile:2");
    EXPECT_EQ(s->fileimport, 0);
    EXPECT_EQ(g.FindRixProfile("::RixProfile:2"), p);
}

}  // namespace
