// Refractive-index profiles: grid and radial lookups against values
// computed here, the block read back equal, and the damaged inputs (equal
// radii, radii out of order, huge or short tables) refused or read sanely.
#include "tessolan/waveguides/rixprofile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "zrcore/base/zrerror.h"

namespace {

// The pending error and the syntax flag are shared by the whole program, so both are cleared
// before each test; otherwise a message left by one test could fail the next.
class Profiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
    void TearDown() override { zrerr().reset(); }
};

// Wraps the body in a version 2.0 header and a closing end line, so a body must finish with its
// own newline. False means either that the text did not load as a block or that the profile
// refused it.
bool Read(RixProfile& p, const std::string& body, const char* name = "p")
{
    TextBlock b;
    const std::string text = std::string("begin <tsln-rix-profile(2.0)> \"") + name + "\"\n" + body + "end\n";
    if (!b.LoadBlock(text.c_str())) return false;
    return p.ReadTB(b);
}

TEST_F(Profiles, GridLookups)
{
    struct Row {
        const char* name;
        const char* body;
        double x, y, n;
    } rows[] = {
        {"cell [1][2] of a 2 x 2 cell grid", "0 1\n2 2 2 2 0 0 1\n1 2\n3 4\n", 0.5, 1.5, 3},
        {"outside the box: the nearest edge cell", "0 1\n2 2 2 2 0 0 1\n1 2\n3 4\n", 7.0, -3.0, 2},
        {"bilinear middle of 1 .. 2", "0 1\n2 2 4 4 1 0 1\n1 2\n1 2\n", 2.0, 2.0, 1.5},
        {"bilinear at a quarter", "0 1\n2 2 4 4 1 0 1\n1 2\n1 2\n", 1.0, 3.0, 1.25},
        {"listed coordinates, second column", "0 0\n3 1 0 0 0 0 1\n1 1.5 4 // x\n1 2 3 4\n", 1.2, 0.5, 3},
        {"listed coordinates, first column", "0 0\n3 1 0 0 0 0 1\n1 1.5 4 // x\n1 2 3 4\n", 0.99, 0.5, 2},
        {"tensor entries", "0 1\n1 1 1 1 0 0 3\n[1.5,1.6,1.7]\n", 0.5, 0.5, 1.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RixProfile p;
        ASSERT_TRUE(Read(p, r.body)) << zrerr().chars();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(p.GetRixAt(r.x, r.y)[0], r.n, 1e-12);
    }
    // With absorption, each entry is a braced pair, index first; the two tensors must keep their
    // components apart.
    RixProfile t;
    ASSERT_TRUE(Read(t, "0 1\n1 1 1 1 0 3 3\n{[1.5,1.6,1.7] [1,2,3]}\n"));
    EXPECT_DOUBLE_EQ(t.GetRixAt(0.5, 0.5)[2], 1.7);
    EXPECT_DOUBLE_EQ(t.GetAlphaAt(0.5, 0.5)[1], 2);
}

TEST_F(Profiles, RadialLookupsAndEqualRadii)
{
    // Each point is a radius and an index. A step ring reaches out to its radius; linear profiles
    // interpolate between points. With 1.4 and 1.2 both at radius 1, the inside uses (1.5 + 1.4) /
    // 2 = 1.45 and the outside (1.2 + 1.0) / 2 = 1.1.
    struct Row {
        const char* name;
        const char* body;
        double rho, n;
    } rows[] = {
        {"step: inner ring", "1 0\n2 0 0\n1 3\n2 2\n", 0.5, 3},
        {"step: outer ring", "1 0\n2 0 0\n1 3\n2 2\n", 1.5, 2},
        {"linear half way", "1 0\n2 1 0\n0 1.5\n1 1\n", 0.5, 1.25},
        // The last two points at the same radius: beyond them the interval of
        // no length takes the outer point's value instead of 0/0.
        {"equal last radii: the outer point beyond", "1 0\n3 1 0\n0 1.5\n1 1.4\n1 1.2\n", 1.5, 1.2},
        {"equal radii, just inside", "1 0\n4 1 0\n0 1.5\n1 1.4\n1 1.2\n2 1.0\n", 0.5, 1.45},
        {"equal radii, just outside", "1 0\n4 1 0\n0 1.5\n1 1.4\n1 1.2\n2 1.0\n", 1.5, 1.1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RixProfile p;
        ASSERT_TRUE(Read(p, r.body)) << zrerr().chars();
        const double c = p.width / 2;
        // (0.6, 0.8) is a unit vector, so the probe lies at distance rho from the centre while
        // both coordinates take part: rho 1.5 gives offsets 0.9 and 1.2.
        const double n = p.GetRixAt(c + r.rho * 0.6, c + r.rho * 0.8)[0];
        EXPECT_FALSE(std::isnan(n));
        EXPECT_NEAR(n, r.n, 1e-12);
    }
}

TEST_F(Profiles, BlocksReadBackEqual)
{
    // Between them the bodies cover linear and step radii, index with absorption, and tensors on
    // unevenly spaced coordinates.
    const char* bodies[] = {
        "1 0\n3 1 1\n0 {1.5 0.5}\n1 {1.4 0.25}\n2 {1 0}\n",
        "1 0\n2 0 0\n1 3\n2 2\n",
        "0 1\n2 2 2 2 0 1 1\n{1 0.5} {2 0}\n{3 0} {4 1}\n",
        "0 0\n3 2 0 0 1 0 3\n0 1.5 4\n0 [1,1,1] [2,2,2] [3,3,3]\n2 [4,4,4] [5,5,5] [6,6,6]\n",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        RixProfile a, b;
        ASSERT_TRUE(Read(a, body)) << zrerr().chars();
        TextBlock w;
        ASSERT_TRUE(a.WriteTB(w));
        // A std::string must not be built from a null pointer, hence the fallback to empty text.
        const std::string text = w.getText() ? w.getText() : "";
        TextBlock r;
        ASSERT_TRUE(r.LoadBlock(text.c_str()));
        ASSERT_TRUE(b.ReadTB(r)) << text;
        EXPECT_EQ(a.GetCheckSum(), b.GetCheckSum()) << text;
        EXPECT_STREQ(b.name.Chars(), "p");
        for (double x : {0.1, 0.7, 1.3})
            for (double y : {0.2, 0.9, 1.9}) {
                EXPECT_DOUBLE_EQ(a.GetRixAt(x, y)[0], b.GetRixAt(x, y)[0]);
                EXPECT_DOUBLE_EQ(a.GetAlphaAt(x, y)[0], b.GetAlphaAt(x, y)[0]);
            }
    }
    // Equal checksums prove something only if the data enters them: changing the outer index from
    // 2 to 2.5 must change the sum.
    RixProfile a, b;
    ASSERT_TRUE(Read(a, "1 0\n2 0 0\n1 3\n2 2\n"));
    ASSERT_TRUE(Read(b, "1 0\n2 0 0\n1 3\n2 2.5\n"));
    EXPECT_NE(a.GetCheckSum(), b.GetCheckSum());
}

TEST_F(Profiles, DamagedInputs)
{
    struct Row {
        const char* name;
        const char* body;
        bool ok;
        // Null skips the comparison; it does not claim that no error is pending. A true result can
        // still come with an error, as the short row shows, so success alone does not mean
        // complete data.
        const char* error;  // pending afterwards, or null
        bool syntax;
    } rows[] = {
        {"radii out of order", "1 0\n3 1 0\n0 1\n2 1\n1 1\n", false,
         "radial rix profile points not in increasing order at point 2\n", false},
        {"grid header of six numbers", "0 1\n2 2 2 2 0 0\n", false, "Data missing in line one of rix profile: \"p\"\n",
         false},
        {"a short row keeps the rows before it", "0 1\n2 2 2 2 0 0 1\n1 2\n3\n", true,
         "Missing data in row 2 of rix profile\n", false},
        {"a grid of 10^8 values refused", "0 1\n10000 10000 1 1 0 0 1\n", false, nullptr, true},
        {"a radial table of 10^9 points refused", "1 0\n1000000000 1 0\n", false, nullptr, true},
        {"an entry size of 2 refused", "0 1\n1 1 1 1 0 0 2\n[1,2]\n", false, nullptr, true},
        {"version 2.1 refused", nullptr, false, nullptr, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The last row expects the syntax flag down right after three rows that raise it, so the
        // state is cleared for each row.
        zrerr().reset();
        ResetSyntaxErrFlag();
        RixProfile p;
        bool ok;
        if (r.body) {
            ok = Read(p, r.body);
        } else {
            // Read always writes version 2.0, so this row builds its own block.
            TextBlock b;
            ASSERT_TRUE(b.LoadBlock("begin <tsln-rix-profile(2.1)> \"p\"\n1 0\nend\n"));
            ok = p.ReadTB(b);
            EXPECT_TRUE(zrerr());
        }
        EXPECT_EQ(ok, r.ok);
        if (r.error) {
            EXPECT_STREQ(zrerr().chars(), r.error);
        }
        EXPECT_EQ(GetSyntaxErrFlag(), r.syntax);
        if (!r.ok) {
            EXPECT_FALSE(p.loaded) << "a refused profile is not loaded";
        }
    }
    zrerr().reset();
    RixProfile empty;
    EXPECT_DOUBLE_EQ(empty.GetRixAt(0.5, 0.5)[0], 0.0) << "a profile not loaded gives zero";
}

TEST_F(Profiles, FileProfileLoadsAndNamesItsFile)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array, and the path
    // can be built only afterwards.
    char tmpl[] = "/tmp/wgrix_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/disk.rix";
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // opens the file.
    std::ofstream(path) << "begin <tsln-rix-profile(2.0)> \"disk\"\n1 0\n2 0 0\n1 3\n2 2\nend\n";
    RixFileProfile f;
    ASSERT_TRUE(f.Load(path.c_str())) << zrerr().chars();
    EXPECT_TRUE(f.IsFileProfile());
    // The path replaces the name "disk" given inside the block.
    EXPECT_STREQ(f.name.Chars(), path.c_str());
    EXPECT_GT(f.getFileTime(), 0);
    EXPECT_DOUBLE_EQ(f.GetRixAt(2, 2)[0], 3.0);
    // Radii 2 then 1 are out of order. The exact match below expects the file message alone,
    // without the reader's message about the points.
    std::ofstream(path) << "begin <tsln-rix-profile(2.0)> \"disk\"\n1 0\n2 0 0\n2 3\n1 2\nend\n";
    EXPECT_FALSE(f.Load(path.c_str()));
    EXPECT_STREQ(zrerr().chars(), ("Failed to load file \"" + path + "\"\n").c_str());
    // Counts the reader refuses (said in the message window only) fail the
    // file too: a refused file is never taken for an empty profile.
    for (const char* refused : {"0 1\n10000 10000 1 1 0 0 1\n", "1 0\n0 1 0\n", "1 0\n2 7 0\n0 1\n1 1\n"}) {
        zrerr().reset();
        std::ofstream(path) << "begin <tsln-rix-profile(2.0)> \"disk\"\n" << refused << "end\n";
        EXPECT_FALSE(f.Load(path.c_str())) << refused;
        // The same object loaded successfully earlier, so a failed load must also leave it marked
        // as not loaded.
        EXPECT_FALSE(f.loaded) << refused;
        EXPECT_STREQ(zrerr().chars(), ("Failed to load file \"" + path + "\"\n").c_str()) << refused;
    }
    zrerr().reset();
    // The file goes first, because a directory can be removed only when empty.
    std::remove(path.c_str());
    std::remove(tmpl);
}

}  // namespace
