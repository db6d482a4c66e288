// The chart defaults in the settings: what an empty or partly written group
// leaves, how stored values are narrowed, the round trip, and the file as
// another reader of the settings format sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

// A file that can't be opened gives an empty string and no error, so callers check for emptiness.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Parses the text from memory without a settings file. The caller owns the result.
wxFileConfig* FromText(const std::string& text)
{
    wxStringInputStream in(wxString::FromUTF8(text.c_str()));
    return new wxFileConfig(in);
}

// Gives the whole configuration in the file's own format, so two states can be compared as plain
// text.
std::string ToText(wxFileConfig& c)
{
    wxStringOutputStream out;
    c.Save(out);
    return std::string(out.GetString().utf8_str());
}

// The defaults record and map schemes 12 and 13 are shared by the whole program, so they are saved
// before each test and put back after it. Only the record is reset at the start; the schemes stay
// as they were found.
class Defaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRecord = zvp();
        saved12 = zvGetMapScheme(12);
        saved13 = zvGetMapScheme(13);
        zvp() = zvDefaults();
    }
    void TearDown() override
    {
        zvp() = savedRecord;
        zvGetMapScheme(12) = saved12;
        zvGetMapScheme(13) = saved13;
    }
    zvDefaults savedRecord;
    zvMapScheme saved12, saved13;
};

TEST_F(Defaults, AnEmptyGroupKeepsEveryDefault)
{
    std::unique_ptr<wxFileConfig> c(FromText(""));
    zvReadOptions(*c, "Zentavis");
    const zvDefaults& d = zvp();
    EXPECT_EQ(d.cursoripen[4], 6);
    EXPECT_EQ(d.cursoripen[5], 5);
    EXPECT_EQ(d.winx, 500);
    EXPECT_EQ(d.winy, 400);
    EXPECT_EQ(d.axisipen[1], -1);
    EXPECT_FLOAT_EQ(d.fontsize, 18.0f);
    EXPECT_EQ(d.componentColour[0].flag, 1);
    // As an int a colour holds red in the lowest byte, then green, then blue: 200 + 52992 +
    // 14876672 = 14929864.
    EXPECT_EQ(int(d.componentColour[1]), 200 + 207 * 256 + 227 * 65536);
    EXPECT_EQ(d.vecProp.noOfThicknesses, 20);
    EXPECT_DOUBLE_EQ(d.sliceProp.theta, 45.0);
    EXPECT_EQ(d.type3d, 3);
    EXPECT_STREQ(zvGetMapScheme(12).name, "User1");
}

TEST_F(Defaults, StoredValuesAreNarrowedToTheirFieldsAndMissingOnesKeepTheirDefault)
{
    // The brackets in a group name are escaped with a backslash in the file, and that backslash is
    // doubled again in the C++ string.
    std::unique_ptr<wxFileConfig> c(FromText("[Zentavis]\nwinx=70000\nnxano=3\n"
                                             "[Zentavis/componentColour\\[1\\]]\nred=300\ngreen=-1\n"
                                             "[Zentavis/zvUSER1MAPSCHEME]\n"
                                             "name=0123456789012345678901234567890123456789\n"));
    zvReadOptions(*c, "Zentavis");
    const zvDefaults& d = zvp();
    // 70000 - 65536 = 4464: the value wraps round and is not held at the field's limit.
    EXPECT_EQ(d.winx, 4464);  // 70000 in 16 bits
    EXPECT_EQ(d.nxano, 3);
    EXPECT_EQ(d.winy, 400);
    // 300 - 256 = 44, and -1 wraps to 255 in the same way. Blue has no key here, so it keeps 227
    // although its group exists.
    EXPECT_EQ(d.componentColour[1].red, 44);  // 300 in 8 bits
    EXPECT_EQ(d.componentColour[1].green, 255);
    EXPECT_EQ(d.componentColour[1].blue, 227);
    // A stored name longer than the field is cut to it.
    EXPECT_STREQ(zvGetMapScheme(12).name, "012345678901234567890123");
    // Of the 40 characters stored 24 remain, so the limit does not count the terminating zero.
    EXPECT_EQ(std::strlen(zvGetMapScheme(12).name), size_t(ZV_SCHEME_NAME_MAX));
}

TEST_F(Defaults, WriteReadWriteGivesTheSameFileAndTheSameRecord)
{
    zvDefaults& d = zvp();
    d.fontsize = 11.5f;
    d.winx = -3;
    d.cursoripen[7] = 12;
    d.componentColour[3] = zvColour(1, 2, 3);
    // Set after the colour is assigned, since the assignment replaces the colour as a whole.
    d.componentColour[3].flag = 1;
    d.gorProp.lightDirZ = 0.25f;
    d.sliceProp.doRows = true;
    zvGetMapScheme(13).SetName("mine");
    zvGetMapScheme(13).colour[2] = zvColour(9, 8, 7);
    std::unique_ptr<wxFileConfig> first(FromText(""));
    first->SetPath("/");
    zvWriteOptions(*first, "Zentavis");
    // wxFileConfig reports the root as an empty path, so the writer must return to the group it
    // started from.
    EXPECT_EQ(first->GetPath(), "");
    const std::string text1 = ToText(*first);

    // The record goes back to its defaults and the scheme gets another name, so the changed values
    // checked below can only have come from the text.
    zvp() = zvDefaults();
    zvGetMapScheme(13).SetName("other");
    std::unique_ptr<wxFileConfig> back(FromText(text1));
    zvReadOptions(*back, "Zentavis");
    EXPECT_FLOAT_EQ(zvp().fontsize, 11.5f);
    EXPECT_EQ(zvp().winx, -3);
    EXPECT_EQ(zvp().cursoripen[7], 12);
    // The flag sits just above the three colour bytes: 1 + 512 + 196608 = 197121, plus 16777216
    // for bit 24. The shift binds tighter than the or.
    EXPECT_EQ(int(zvp().componentColour[3]), int(zvColour(1, 2, 3)) | 1 << 24);
    EXPECT_TRUE(zvp().sliceProp.doRows);
    EXPECT_STREQ(zvGetMapScheme(13).name, "mine");
    EXPECT_EQ(int(zvGetMapScheme(13).colour[2]), int(zvColour(9, 8, 7)));

    std::unique_ptr<wxFileConfig> second(FromText(""));
    zvWriteOptions(*second, "Zentavis");
    // Comparing the whole text also covers the keys that are not checked one by one above.
    EXPECT_EQ(ToText(*second), text1);
}

// The settings file read by python's own configparser: the groups and keys
// a user or a script finds there.
TEST_F(Defaults, TheWrittenFileReadsBackWithAnotherIniReader)
{
    zvp().componentColour[0] = zvColour(10, 20, 30);
    const std::string path = zvtest::TempPath("zentavis.ini");
    {
        // The block ends the configuration object before the file is read back, and Flush has
        // written it to disk by then.
        wxFileConfig c(wxEmptyString, wxEmptyString, wxString::FromUTF8(path.c_str()), wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE);
        zvWriteOptions(c, "Zentavis");
        c.Flush();
    }
    ASSERT_FALSE(ReadFile(path).empty());
    // Python's configparser turns keys into lower case unless optionxform is replaced, so the
    // script keeps them as written. The last line asks for colour entry 7 although the scheme has
    // 3 points: the entries beyond those in use are written too.
    const std::string script = R"(
import configparser, sys
text = open(sys.argv[1]).read()
# the settings writer escapes the brackets of group names with a backslash
text = text.replace('\\[', '[').replace('\\]', ']')
p = configparser.ConfigParser(interpolation=None, strict=False)
p.optionxform = str
p.read_string(text)
c = p['Zentavis/componentColour[0]']
print('top', 'fontsize' in p['Zentavis'], p['Zentavis']['winx'])
print('colour', c['red'], c['green'], c['blue'], c['transparent'])
s = p['Zentavis/zvUSER1MAPSCHEME']
print('scheme', s['name'], s['npoints'], 'Zentavis/zvUSER1MAPSCHEME/colourVal[7]' in p)
)";
    // The path is quoted so that a space in it does not split the script's argument.
    const std::string out = zvtest::Python(script, "'" + path + "'");
    EXPECT_EQ(out, "top True 500\ncolour 10 20 30 0\nscheme User1 3 True\n") << ReadFile(path);
}

}  // namespace
