// Radial index profiles keep their points across saves: the writer and the
// reader agree on where the table starts for steps and for interpolation,
// and flags the format does not define are refused rather than written back
// as a table of another length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessolan/waveguides/rixprofile.h"
#include "zrcore/base/zrerror.h"

namespace {

std::string Block(const std::string& body)
{
    return "begin <tsln-rix-profile(2.0)> \"r\"\n" + body + "end\n";
}

bool Read(RixProfile& p, const std::string& text)
{
    TextBlock b;
    if (!b.LoadBlock(text.c_str())) return false;
    return p.ReadTB(b);
}

std::string Write(const RixProfile& p)
{
    TextBlock b;
    EXPECT_TRUE(p.WriteTB(b));
    return b.getText() ? b.getText() : "";
}

TEST(RadialProfiles, EverySaveReadsBackTheSameTable)
{
    struct Row {
        const char* name;
        const char* body;
        int points;  // as the first line after the header counts them
        double r, n; // a probe: distance from the centre and its index
    };
    const Row rows[] = {
        {"steps: two rings", "1 0\n2 0 0\n1 1.5\n2 1.45\n", 2, 1.5, 1.45},
        {"linear: three points from the centre", "1 0\n3 1 0\n0 1.5\n1 1.4\n2 1.3\n", 3, 0.5, 1.45},
        {"linear with absorption", "1 0\n2 1 1\n0 {1.5 2}\n1 {1.4 4}\n", 2, 0.5, 1.45},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        RixProfile p;
        ASSERT_TRUE(Read(p, Block(r.body))) << zrerr().chars();
        const std::string first = Write(p);
        RixProfile back;
        ASSERT_TRUE(Read(back, first)) << first << zrerr().chars();
        const std::string second = Write(back);
        EXPECT_EQ(second, first);
        EXPECT_EQ(back.GetCheckSum(), p.GetCheckSum());
        EXPECT_NE(first.find(std::to_string(r.points) + "   "), std::string::npos) << first;
        const double c = back.width / 2;
        EXPECT_NEAR(back.GetRixAt(c + r.r, c)[0], r.n, 1e-12);
    }
}

TEST(RadialProfiles, UndefinedFlagsAreRefused)
{
    const char* const bodies[] = {
        "1 0\n2 2 0\n0 1.5\n1 1.4\n",   // interpolateFlag 2
        "1 0\n2 -1 0\n0 1.5\n1 1.4\n",  // interpolateFlag -1
        "1 0\n2 1 3\n0 1.5\n1 1.4\n",   // cxType 3
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        zrerr().reset();
        ResetSyntaxErrFlag();
        RixProfile p;
        EXPECT_FALSE(Read(p, Block(body)));
        EXPECT_TRUE(GetSyntaxErrFlag());
        EXPECT_FALSE(p.loaded);
    }
    zrerr().reset();
    ResetSyntaxErrFlag();
}

}  // namespace
