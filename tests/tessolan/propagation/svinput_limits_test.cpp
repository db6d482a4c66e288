// What a device's text cannot read back is refused where it is set: the
// phase and intensity profile types of a beam, the length of a mode file's
// name and the number of a vector's amplitudes, each refused by command
// with the value held kept, and the saved block reading back the same.
// A vector line with a word that is no number is refused whole.
#include <gtest/gtest.h>

#include <string>

#include "proptestelements.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace {

class InputLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        node.lambda = 1.0;
    }
    void TearDown() override { zrerr().reset(); }
    // The command's error message ("" when it succeeds).
    std::string Run(const std::string& line)
    {
        zrerr().reset();
        cmd.Run(line);
        std::string m = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return m;
    }
    static std::string Written(SVInputDefinition& d)
    {
        TextBlock b;
        d.WriteTB(b);
        return b.getText() ? std::string(b.getText()) : std::string();
    }
    static bool ReadInto(SVInputDefinition& d, const std::string& text)
    {
        TextBlock b;
        if (!b.LoadBlock(text.c_str())) return false;
        return d.ReadTB(b);
    }
    // The block of d read into a fresh definition and written again.
    std::string ReadBack(SVInputDefinition& d)
    {
        SVInputDefinition copy(&node, SV_SIDE_LHS);
        testing::internal::CaptureStdout();
        const bool ok = ReadInto(copy, Written(d));
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << said;
        EXPECT_FALSE(GetSyntaxErrFlag()) << said;
        return Written(copy);
    }

    proptest::TestDeviceNode node;
    wgtest::NamedInterp cmd{"node", node};
};

TEST_F(InputLimits, BeamProfileTypesOutsideTheReadersRangeAreRefused)
{
    SVInputDefinition& d = node.lhsInput;
    ASSERT_EQ(Run("node.lhsinput.inputtype = 3"), "");
    ASSERT_EQ(Run("node.lhsinput.phasetype = 2"), "");
    ASSERT_EQ(Run("node.lhsinput.iproftype = 1"), "");
    const std::string phase = "phasetype: phase type must be 0 (collimated), 1 (spherical) or 2 (cylindrical), not \"";
    const std::string iprof = "iproftype: intensity profile type must be 0 (planar) or 1 (gaussian), not \"";
    struct Row {
        const char* command;
        std::string error;
    } rows[] = {
        {"node.lhsinput.phasetype = 3", phase + "3\"\n"},
        {"node.lhsinput.phasetype = -1", phase + "-1\"\n"},
        {"node.lhsinput.phasetype = 1.5", phase + "1.5\"\n"},
        {"node.lhsinput.phasetype = spherical", phase + "spherical\"\n"},
        {"node.lhsinput.iproftype = 2", iprof + "2\"\n"},
        {"node.lhsinput.iproftype = -1", iprof + "-1\"\n"},
        {"node.lhsinput.iproftype = 0.5", iprof + "0.5\"\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(Run(row.command), row.error);
        EXPECT_EQ(d.phaseType, 2) << "the type held is kept";
        EXPECT_EQ(d.iprofType, 1);
        EXPECT_EQ(ReadBack(d), Written(d));
    }
    // Every value the reader takes is taken.
    for (const char* v : {"0", "1", "2"}) {
        EXPECT_EQ(Run(std::string("node.lhsinput.phasetype = ") + v), "");
        EXPECT_EQ(d.phaseType, v[0] - '0');
    }
    EXPECT_EQ(Run("node.lhsinput.iproftype = 0"), "");
    EXPECT_EQ(d.iprofType, 0);
    EXPECT_EQ(ReadBack(d), Written(d));
}

TEST_F(InputLimits, ModeFileNameIsBoundedAsTheReaderBoundsIt)
{
    SVInputDefinition& d = node.lhsInput;
    ASSERT_EQ(Run("node.lhsinput.inputtype = 4"), "");
    const std::string longest = "/tmp/" + std::string(kSVMaxFileName - 9, 'a') + ".amf";
    ASSERT_EQ(longest.size(), size_t(kSVMaxFileName));
    EXPECT_EQ(Run("node.lhsinput.fname = \"" + longest + "\""), "");
    EXPECT_EQ(std::string(d.fname.Chars()), longest);
    EXPECT_EQ(ReadBack(d), Written(d));

    ASSERT_EQ(Run("node.lhsinput.fname = \"/tmp/kept.amf\""), "");
    for (size_t n : {size_t(kSVMaxFileName) + 1, size_t(3) * kSVMaxFileName}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Run("node.lhsinput.fname = \"" + std::string(n, 'b') + "\""),
                  "mode file name longer than " + std::to_string(kSVMaxFileName) + " characters\n");
        EXPECT_STREQ(d.fname.Chars(), "/tmp/kept.amf");
        EXPECT_EQ(ReadBack(d), Written(d));
    }
    // The name is written between double quotes: a quote in it would end
    // the name read back.
    d.fname = "/tmp/kept.amf";
    EXPECT_EQ(Run("node.lhsinput.fname = \"/tmp/a\\\"b.amf\""),
              "mode file name must not hold a double quote or a line break: \"/tmp/a\"b.amf\"\n");
    EXPECT_STREQ(d.fname.Chars(), "/tmp/kept.amf");
}

TEST_F(InputLimits, VectorAmplitudesAreBoundedAsTheReaderBoundsThem)
{
    SVInputDefinition& d = node.lhsInput;
    ASSERT_EQ(Run("node.lhsinput.inputtype = 2"), "");
    auto setvec = [](int pairs) {
        std::string s = "node.lhsinput.setvec(";
        for (int i = 1; i <= pairs; ++i) s += (i > 1 ? ",0," : "0,") + std::to_string(i % 7);
        return s + ")";
    };
    // The most a block holds is taken and reads back.
    EXPECT_EQ(Run(setvec(kSVMaxInputAmplitudes)), "");
    ASSERT_EQ(d.vec.size(), kSVMaxInputAmplitudes);
    EXPECT_EQ(ReadBack(d), Written(d));

    ASSERT_EQ(Run("node.lhsinput.setvec(1,2)"), "");
    const std::string tooMany =
        "too many vector inputs (at most " + std::to_string(kSVMaxInputAmplitudes) + " amplitudes)\n";
    EXPECT_EQ(Run(setvec(kSVMaxInputAmplitudes + 1)), tooMany);
    ASSERT_EQ(d.vec.size(), 1) << "the vector held is kept";
    EXPECT_EQ(d.vec[1], std::complex<double>(1, 2));
    EXPECT_EQ(ReadBack(d), Written(d));

    // The program's own path refuses the same counts.
    struct Row {
        int count;
        const char* error;
    } rows[] = {
        {0, "no values specified!\n"},
        {3, "must have real-imag pairs!\n"},
        {2 * kSVMaxInputAmplitudes + 2, tooMany.c_str()},
    };
    std::vector<double> values(size_t(2) * kSVMaxInputAmplitudes + 2, 0.5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        zrerr().reset();
        EXPECT_FALSE(d.SetVector(values.data(), row.count));
        EXPECT_STREQ(zrerr().chars(), row.error);
        EXPECT_EQ(d.vec.size(), 1);
    }
    zrerr().reset();
    EXPECT_TRUE(d.SetVector(values.data(), 4));
    EXPECT_EQ(d.vec.size(), 2);
}

// A word of a vector line that is no number refuses the line, naming it;
// blanks and tabs around the numbers are only separators.
TEST_F(InputLimits, VectorLineWithAWordThatIsNoNumberIsRefused)
{
    struct Row {
        const char* line;
        int amplitudes;  // -1: refused
    } rows[] = {
        {"1 2 x 3 4", -1}, {"1 2 3 4x", -1}, {"1 2 3e 4", -1}, {"1,2 3,4", -1}, {"\t1 2  3\t4 ", 2}, {"1e-3 -2.5E2", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SVInputDefinition d(&node, SV_SIDE_LHS);
        ResetSyntaxErrFlag();
        testing::internal::CaptureStdout();
        const bool ok =
            ReadInto(d, std::string("begin <SVInputDefinition(2.2)>\n2\n0\nSTARTVEC\n") + row.line + "\nENDVEC\nend\n");
        const std::string said = testing::internal::GetCapturedStdout();
        if (row.amplitudes < 0) {
            EXPECT_FALSE(ok);
            EXPECT_NE(said.find(std::string("syntax error at line\n ") + row.line + "\n"), std::string::npos) << said;
            EXPECT_NE(said.find("format required: real,imag,...real,imag\n"), std::string::npos) << said;
        } else {
            EXPECT_TRUE(ok) << said;
            EXPECT_EQ(d.vec.size(), row.amplitudes);
        }
    }
}

}  // namespace
