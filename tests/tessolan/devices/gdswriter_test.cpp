// The GDS-II library and stream writer, read back by an independent reader
// (gdspy, gds_readback_support.h), and the export options.
#include "tessolan/devices/gdswriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gds_readback_support.h"
#include "tessolan/devices/gdsoptions.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

// The area of a closed outline in nm, in um^2 (the shoelace formula).
double OutlineArea(const std::vector<GdsPoint>& pts)
{
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const GdsPoint& p = pts[i];
        const GdsPoint& q = pts[(i + 1) % pts.size()];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return std::fabs(a) / 2 * 1e-6;
}

class GdsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        char tmpl[] = "/tmp/gdswriter_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + dir + "'").c_str());
        zrerr().reset();
    }
    static GdsElement Boundary(int layer, std::vector<GdsPoint> pts)
    {
        GdsElement e;
        e.kind = GDS_BOUNDARY;
        e.layer = layer;
        e.xy = std::move(pts);
        return e;
    }
    static GdsLibrary Library(double resolutionNm)
    {
        GdsLibrary lib;
        lib.dbInUserUnits = resolutionNm * 0.001;
        lib.dbInMetres = resolutionNm * 1e-9;
        lib.modified = lib.accessed = GdsNow();
        return lib;
    }
    std::string dir;
};

// The stream's 8-byte reals of the two units of a library at 1 nm, one, a
// negative fraction and an angle, worked out by hand from the doubles (1e-3
// is often seen ending in 0xEF, one unit lower, from writers that lose a
// bit on the way; the double 1e-3 lies above 0.001 and ends in 0xF0).
TEST(GdsReal, KnownEncodingsAndRoundTrip)
{
    const struct {
        double v;
        unsigned char bytes[8];
    } cases[] = {
        {1e-3, {0x3E, 0x41, 0x89, 0x37, 0x4B, 0xC6, 0xA7, 0xF0}},
        {1e-9, {0x39, 0x44, 0xB8, 0x2F, 0xA0, 0x9B, 0x5A, 0x54}},
        {1.0, {0x41, 0x10, 0, 0, 0, 0, 0, 0}},
        {-0.5, {0xC0, 0x80, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {90.0, {0x42, 0x5A, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        unsigned char b[8];
        GdsReal8(c.v, b);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(b[k], c.bytes[k]) << c.v << " byte " << k;
        EXPECT_EQ(GdsReal8Value(c.bytes), c.v);
    }
    // 56 bits of fraction keep a double to within 2^-52 of its value.
    for (double v : {3.14159265358979, -2.5e-7, 123456.789, 1e-60, 7.2e70}) {
        unsigned char b[8];
        GdsReal8(v, b);
        EXPECT_NEAR(GdsReal8Value(b), v, std::fabs(v) * 4e-16) << v;
    }
}

TEST(GdsNames, CellNamesKeepTheStreamAlphabet)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"my cell#1", "my_cell1"}, {"##", "unnamed"}, {"", "unnamed"}, {"a$b?c_d", "a$b?c_d"},
                 {"gr\xc3\xa4tig", "grtig"}, {"  ", "__"}};
    for (const auto& c : cases) EXPECT_EQ(GdsCellName(c.in), c.out) << c.in;
}

// Names, units, layers, datatypes and points as an independent reader sees
// them; a reference with rotation; a path; an empty structure.
TEST_F(GdsFiles, LibraryReadsBackThroughAnIndependentReader)
{
    GdsLibrary lib = Library(1.0);
    GdsStructure cellA;
    cellA.name = "strip";
    cellA.modified = cellA.accessed = GdsNow();
    cellA.elements.push_back(Boundary(3, {{0, 250}, {10000, 250}, {10000, -250}, {0, -250}}));
    GdsElement path;
    path.kind = GDS_PATH;
    path.layer = 4;
    path.pathType = 1;
    path.width = 500;
    path.xy = {{0, 0}, {1000, 0}, {1000, 2000}};
    cellA.elements.push_back(path);
    GdsStructure top;
    top.name = "top";
    top.modified = top.accessed = GdsNow();
    GdsElement ref;
    ref.kind = GDS_SREF;
    ref.sname = "strip";
    ref.xy = {{2000, -3000}};
    ref.angle = 90;
    top.elements.push_back(ref);
    top.elements.push_back(Boundary(255, {{-5, -5}, {5, -5}, {0, 7}}));
    GdsStructure empty;
    empty.name = "nothing";
    empty.modified = empty.accessed = GdsNow();
    lib.structures = {cellA, top, empty};

    const std::string path1 = dir + "/a.gds";
    ASSERT_TRUE(GdsWriteLibrary(lib, path1)) << zrerr().chars();
    const gdsread::Stream r = gdsread::Read(path1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.name, "LAYOUT");
    EXPECT_NEAR(r.unit, 1e-6, 1e-21);
    EXPECT_NEAR(r.precision, 1e-9, 1e-24);
    ASSERT_EQ(r.cells.size(), 3u);
    EXPECT_EQ(r.cells[0].name, "strip");
    EXPECT_EQ(r.cells[1].name, "top");
    EXPECT_EQ(r.cells[2].name, "nothing");
    ASSERT_EQ(r.cells[0].boundaries.size(), 1u);
    const auto& b = r.cells[0].boundaries[0];
    EXPECT_EQ(b.layer, 3);
    EXPECT_EQ(b.datatype, 0);
    EXPECT_NEAR(b.area, 5.0, 1e-12);  // 10 x 0.5 um
    ASSERT_EQ(b.pts.size(), 4u);
    const std::pair<double, double> expected[] = {{0, 0.25}, {10, 0.25}, {10, -0.25}, {0, -0.25}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(b.pts[k].first, expected[k].first, 1e-12);
        EXPECT_NEAR(b.pts[k].second, expected[k].second, 1e-12);
    }
    EXPECT_EQ(r.cells[0].paths, 1);
    ASSERT_EQ(r.cells[1].refs.size(), 1u);
    EXPECT_EQ(r.cells[1].refs[0].cell, "strip");
    EXPECT_NEAR(r.cells[1].refs[0].x, 2.0, 1e-12);
    EXPECT_NEAR(r.cells[1].refs[0].y, -3.0, 1e-12);
    EXPECT_NEAR(r.cells[1].refs[0].rotation, 90.0, 1e-12);
    ASSERT_EQ(r.cells[1].boundaries.size(), 1u);
    EXPECT_EQ(r.cells[1].boundaries[0].layer, 255);
    EXPECT_TRUE(r.cells[2].boundaries.empty());
}

// A boundary over the limit moves, cut into pieces, into "top_split" behind
// one reference; a second one into "top_split_2"; the pieces keep the limit
// and tile the original (areas as the independent reader computes them).
TEST_F(GdsFiles, LargeBoundariesMoveIntoSplitStructures)
{
    GdsLibrary lib = Library(1.0);
    GdsStructure top;
    top.name = "top";
    // An annular sector of 300 points (an arc outline in nm) and a comb.
    std::vector<GdsPoint> arc;
    const double R = 10000, w = 250;
    for (int k = 0; k <= 149; ++k) {
        const double a = M_PI / 2 * k / 149;
        arc.push_back({static_cast<int32_t>(std::lround((R + w) * std::cos(a))),
                       static_cast<int32_t>(std::lround((R + w) * std::sin(a)))});
    }
    for (int k = 149; k >= 0; --k) {
        const double a = M_PI / 2 * k / 149;
        arc.push_back({static_cast<int32_t>(std::lround((R - w) * std::cos(a))),
                       static_cast<int32_t>(std::lround((R - w) * std::sin(a)))});
    }
    const double arcArea = OutlineArea(arc);
    // A base 8000 x 100 nm with 40 teeth 100 nm wide and 900 nm tall.
    std::vector<GdsPoint> comb = {{0, 0}, {0, 1000}};
    for (int t = 0; t < 40; ++t) {
        comb.push_back({t * 200 + 100, 1000});
        comb.push_back({t * 200 + 100, 100});
        if (t < 39) {
            comb.push_back({t * 200 + 200, 100});
            comb.push_back({t * 200 + 200, 1000});
        }
    }
    comb.push_back({8000, 100});
    comb.push_back({8000, 0});
    const double combArea = (40 * 100 * 900 + 8000 * 100) * 1e-6;
    top.elements.push_back(Boundary(7, arc));
    top.elements.push_back(Boundary(7, {{0, 0}, {10, 0}, {10, 10}}));
    top.elements.push_back(Boundary(7, comb));
    lib.structures = {top};
    ASSERT_TRUE(GdsSplitLargeBoundaries(lib, "top", 100, 1.0));
    ASSERT_EQ(lib.structures.size(), 3u);

    const std::string file = dir + "/split.gds";
    ASSERT_TRUE(GdsWriteLibrary(lib, file)) << zrerr().chars();
    const gdsread::Stream r = gdsread::Read(file);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.cells.size(), 3u);
    EXPECT_EQ(r.cells[0].name, "top_split");
    EXPECT_EQ(r.cells[1].name, "top_split_2");
    EXPECT_EQ(r.cells[2].name, "top");
    const gdsread::Cell* t = r.Find("top");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->boundaries.size(), 1u);  // the small triangle stays
    ASSERT_EQ(t->refs.size(), 2u);
    EXPECT_EQ(t->refs[0].cell, "top_split");
    EXPECT_EQ(t->refs[1].cell, "top_split_2");
    for (const auto& ref : t->refs) {
        EXPECT_EQ(ref.x, 0.0);
        EXPECT_EQ(ref.y, 0.0);
    }
    const struct {
        const char* cell;
        double area;
    } parts[] = {{"top_split", arcArea}, {"top_split_2", combArea}};
    for (const auto& part : parts) {
        const gdsread::Cell* c = r.Find(part.cell);
        ASSERT_NE(c, nullptr);
        EXPECT_GT(c->boundaries.size(), 1u);
        double sum = 0;
        for (const auto& b : c->boundaries) {
            EXPECT_LE(b.pts.size(), 100u);
            EXPECT_EQ(b.layer, 7);
            sum += b.area;
        }
        // Cut points are rounded to the database grid: at most half a unit
        // (1e-3 um) off along each cut.
        EXPECT_NEAR(sum, part.area, 1e-3 * 0.001 * 2 * c->boundaries.size()) << part.cell;
    }
    // Limits no record or no split can keep are refused, the library as it was.
    GdsLibrary again = lib;
    EXPECT_FALSE(GdsSplitLargeBoundaries(again, "top", 7, 1.0));
    EXPECT_STREQ(zrerr().chars(), "boundarymaxpoints must lie between 8 and 8190\n");
    zrerr().reset();
    EXPECT_EQ(again.structures.size(), lib.structures.size());
}

// The record lengths of a stream file, in file order; empty when a record
// runs past the end.
std::vector<unsigned> GdsRecordLengths(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned> out;
    for (size_t at = 0; at + 4 <= s.size();) {
        const unsigned n = (unsigned(static_cast<unsigned char>(s[at])) << 8) | static_cast<unsigned char>(s[at + 1]);
        if (n < 4 || at + n > s.size()) return {};
        out.push_back(n);
        if (static_cast<unsigned char>(s[at + 2]) == 0x04) break;  // ENDLIB
        at += n;
    }
    return out;
}

// Outlines of any size within the allowed limits (up to 8190 points, the
// default 8000) leave the export cut so that no record passes 0x8000 bytes,
// which a reader taking the length word as signed would misread; the pieces
// still tile the outline.
TEST_F(GdsFiles, NoRecordOfTheExportPassesTheSignedLength)
{
    const struct {
        int points, limit;
        bool cut;
    } rows[] = {{6254, 8000, true}, {8190, 8190, true}, {4094, 8000, false}, {5000, 300, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.points);
        // A regular polygon of radius 1 mm (in nm): its area by formula.
        std::vector<GdsPoint> ring;
        const double R = 1e6;
        for (int k = 0; k < r.points; ++k)
            ring.push_back({static_cast<int32_t>(std::lround(R * std::cos(2 * M_PI * k / r.points))),
                            static_cast<int32_t>(std::lround(R * std::sin(2 * M_PI * k / r.points)))});
        const double area = OutlineArea(ring);
        GdsLibrary lib = Library(1.0);
        GdsStructure top;
        top.name = "top";
        top.elements.push_back(Boundary(3, ring));
        lib.structures = {top};
        ASSERT_TRUE(GdsSplitLargeBoundaries(lib, "top", r.limit, 1.0));
        const std::string file = dir + "/ring.gds";
        ASSERT_TRUE(GdsWriteLibrary(lib, file)) << zrerr().chars();
        const std::vector<unsigned> lengths = GdsRecordLengths(file);
        ASSERT_FALSE(lengths.empty());
        for (unsigned n : lengths) EXPECT_LE(n, 0x8000u);
        const gdsread::Stream back = gdsread::Read(file);
        ASSERT_TRUE(back.ok);
        double sum = 0;
        size_t pieces = 0;
        for (const auto& c : back.cells)
            for (const auto& b : c.boundaries) {
                EXPECT_LE(b.pts.size(), size_t(std::min(r.limit, 4094)));
                sum += b.area;
                ++pieces;
            }
        EXPECT_EQ(pieces > 1, r.cut);
        EXPECT_NEAR(sum, area, 1e-3 * 0.001 * 2 * pieces + 1e-9 * area);
    }
}

// A write that cannot be completed leaves the target as it was and says so.
TEST_F(GdsFiles, FailedWritesKeepTheOldFile)
{
    GdsLibrary lib = Library(1.0);
    GdsStructure top;
    top.name = "top";
    top.elements.push_back(Boundary(1, {{0, 0}, {10, 0}, {10, 10}}));
    lib.structures = {top};
    const std::string file = dir + "/keep.gds";
    {
        std::ofstream old(file);
        old << "old contents";
    }
    const struct {
        const char* what;
        GdsElement element;
        const char* message;
    } bad[] = {
        {"layer 256", Boundary(256, {{0, 0}, {1, 0}, {1, 1}}), "GDS-II: layer outside 0..255 in structure top\n"},
        {"two points", Boundary(1, {{0, 0}, {1, 0}}), "GDS-II: boundary with fewer than 3 points in structure top\n"},
        {"8191 points", Boundary(1, std::vector<GdsPoint>(8191)),
         "GDS-II: boundary with too many points in structure top\n"},
    };
    for (const auto& c : bad) {
        GdsLibrary broken = lib;
        broken.structures[0].elements.push_back(c.element);
        zrerr().reset();
        EXPECT_FALSE(GdsWriteLibrary(broken, file)) << c.what;
        EXPECT_STREQ(zrerr().chars(), c.message) << c.what;
        std::ifstream in(file);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(s, "old contents") << c.what;
    }
    zrerr().reset();
    const std::string nowhere = dir + "/no/such/folder/x.gds";
    EXPECT_FALSE(GdsWriteLibrary(lib, nowhere));
    EXPECT_EQ(std::string(zrerr().chars()), "could not open " + nowhere + " for writing\n");
    zrerr().reset();
    // 8190 points of its own plus the closing one still fit one record.
    std::vector<GdsPoint> many;
    for (int k = 0; k < GDS_MAX_BOUNDARY_POINTS; ++k)
        many.push_back({static_cast<int32_t>(std::lround(1e5 * std::cos(2 * M_PI * k / GDS_MAX_BOUNDARY_POINTS))),
                        static_cast<int32_t>(std::lround(1e5 * std::sin(2 * M_PI * k / GDS_MAX_BOUNDARY_POINTS)))});
    lib.structures[0].elements.push_back(Boundary(1, many));
    ASSERT_TRUE(GdsWriteLibrary(lib, file)) << zrerr().chars();
    const gdsread::Stream r = gdsread::Read(file);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.cells.size(), 1u);
    ASSERT_EQ(r.cells[0].boundaries.size(), 2u);
    size_t largest = 0;
    for (const auto& b : r.cells[0].boundaries) largest = std::max(largest, b.pts.size());
    EXPECT_EQ(largest, static_cast<size_t>(GDS_MAX_BOUNDARY_POINTS));
    // Nothing is left behind beside the target.
    int files = 0;
    for (FILE* p = popen(("ls -A '" + dir + "'").c_str(), "r"); p;) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) ++files;
        pclose(p);
        break;
    }
    EXPECT_EQ(files, 1);
}

class MapStore : public zrSettingsStore {
public:
    bool ReadBool(const char* key, bool def) override
    {
        auto it = values.find(key);
        return it == values.end() ? def : it->second == "1";
    }
    int ReadInt(const char* key, int def) override
    {
        auto it = values.find(key);
        return it == values.end() ? def : std::atoi(it->second.c_str());
    }
    ZRString ReadString(const char* key, const char* def) override
    {
        auto it = values.find(key);
        return ZRString(it == values.end() ? def : it->second.c_str());
    }
    void WriteBool(const char* key, bool v) override { values[key] = v ? "1" : "0"; }
    void WriteInt(const char* key, int v) override { values[key] = std::to_string(v); }
    void WriteString(const char* key, const char* v) override { values[key] = v; }
    std::map<std::string, std::string> values;
};

TEST(GdsOptions, ReadBoundsWriteAndScope)
{
    MapStore empty;
    GdsiiOptions o;
    o.resolution_ = 7;
    o.mergeBoundaries = false;
    o.Read(empty);
    EXPECT_EQ(o.resolution_, 1.0);
    EXPECT_EQ(o.chordLength, 0.1);
    EXPECT_EQ(o.ellipseMinPoints, 20);
    EXPECT_EQ(o.boundaryMaxPoints, 8000);
    EXPECT_TRUE(o.useReferences && o.useArrays && o.mergeBoundaries);

    MapStore low;
    low.values = {{"gdsiiOptions/ellipseMinPoints", "1"},
                  {"gdsiiOptions/boundaryMaxPoints", "5"},
                  {"gdsiiOptions/resolution_", "0"},
                  {"gdsiiOptions/chordLength", "not a number"},
                  {"gdsiiOptions/mergeBoundaries", "0"}};
    o.Read(low);
    EXPECT_EQ(o.ellipseMinPoints, 3);
    EXPECT_EQ(o.boundaryMaxPoints, 8);
    EXPECT_EQ(o.resolution_, 1e-9);
    EXPECT_EQ(o.chordLength, 0.1);
    EXPECT_FALSE(o.mergeBoundaries);

    GdsiiOptions w;
    w.resolution_ = 0.1 + 0.2;  // a value whose shortest text has 17 digits
    w.chordLength = 0.05;
    w.ellipseMinPoints = 64;
    w.boundaryMaxPoints = 199;
    w.useArrays = false;
    MapStore store;
    w.Write(store);
    EXPECT_EQ(store.values.size(), 7u);
    GdsiiOptions back;
    back.Read(store);
    EXPECT_EQ(back.resolution_, w.resolution_);
    EXPECT_EQ(back.chordLength, w.chordLength);
    EXPECT_EQ(back.ellipseMinPoints, 64);
    EXPECT_EQ(back.boundaryMaxPoints, 199);
    EXPECT_FALSE(back.useArrays);
    EXPECT_TRUE(back.useReferences);

    const GdsiiOptions before = GetGdsiiOptions();
    {
        GdsiiOptions t;
        t.resolution_ = 10;
        t.chordLength = 0.05;
        const GdsiiOptionsScope scope(t);
        EXPECT_NEAR(EffectiveChordLength(), 0.1, 1e-15);  // never below ten database units
        t.chordLength = 0.3;
        SetGdsiiOptions(t);
        EXPECT_EQ(EffectiveChordLength(), 0.3);
    }
    EXPECT_EQ(GetGdsiiOptions().resolution_, before.resolution_);
    EXPECT_EQ(GetGdsiiOptions().chordLength, before.chordLength);
}

}  // namespace
