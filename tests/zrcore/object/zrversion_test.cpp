/*
 * Checks how a required library version text is judged against a loaded one: a null answer means
 * compatible, otherwise the answer is a message ending in a newline. CheckDllVersion is tried
 * directly through a table, then the checks with a built-in loaded version are held to the same
 * message texts. The last test feeds an overlong version to bound the message length.
 */
#include "zrcore/object/zrversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Makes a null answer comparable and printable; building a std::string straight from null is
// undefined.
std::string Text(const char* m) { return m ? std::string(m) : std::string("<null>"); }

const char kMajor40[] =
    "DLL \"zrcore(39.1)\" loaded by this module has wrong major version 39. Required version is "
    "40\n";
const char kMinor2[] = "loaded DLL zrcore(39.1) has wrong minor version 1. Required at least 2\n";

TEST(VersionCheck, MessageTable)
{
    struct Case {
        const char* required;
        const char* loaded;
        // When true, a higher required minor is accepted: 39.9 passes against 39.1, while 39.2
        // without the flag gives kMinor2. A differing major is still refused.
        bool majorOnly;
        const char* expected;  // null: compatible
    } cases[] = {
        {"zrcore(39.1)", "zrcore(39.1)", false, nullptr},
        {"zrcore(39.0)", "zrcore(39.1)", false, nullptr},
        {"zrcore(39.2)", "zrcore(39.1)", false, kMinor2},
        {"zrcore(40.1)", "zrcore(39.1)", false, kMajor40},
        {"zrcore(40.0)", "zrcore(39.1)", true, kMajor40},
        {"zrcore(39.9)", "zrcore(39.1)", true, nullptr},
        {"zrcore( 39 . 2 )", "zrcore(39.1)", false, kMinor2},  // blanks read away
        {"zrcore(039.1)", "zrcore(39.1)", false,               // majors are texts
         "DLL \"zrcore(39.1)\" loaded by this module has wrong major version 39. Required "
         "version is 039\n"},
        {"other(1.0)", "zrcore(39.1)", false, nullptr},    // another library
        {"Zrcore(39.1)", "zrcore(39.1)", false, nullptr},  // names are case-sensitive
        {"zrcore", "zrcore(39.1)", false,                  // bare name: empty major
         "DLL \"zrcore(39.1)\" loaded by this module has wrong major version 39. Required "
         "version is \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(CheckDllVersion(c.required, c.loaded, c.majorOnly)), Text(c.expected))
            << c.required << " against " << c.loaded;
}

TEST(VersionCheck, CoreLibraryCheck)
{
    // The loaded side of the checks below, so kMinor2 and kMajor40, which spell out 39.1, hold
    // only while this text stands.
    EXPECT_STREQ(zrCoreVersionText(), "zrcore(39.1)");
    EXPECT_EQ(CheckZrcoreDll("zrcore(39.1)"), nullptr);
    EXPECT_EQ(CheckZrcoreDll("zrcore(39.0)"), nullptr);
    EXPECT_EQ(CheckZrcoreDll("tessolan(1.0)"), nullptr);
    EXPECT_EQ(Text(CheckZrcoreDll("zrcore(39.2)")), kMinor2);
    EXPECT_EQ(Text(CheckZrcoreDll("zrcore(40.1)")), kMajor40);
    // The toolkit checks answer for the texts the library was written against.
    EXPECT_EQ(CheckWxwindowsDll("wxwindows(2.8)"), nullptr);
    // The argument is the required version; the message names 2.8 as the loaded one.
    EXPECT_EQ(Text(CheckWxwindowsDll("wxwindows(3.0)")),
              "DLL \"wxwindows(2.8)\" loaded by this module has wrong major version 2. Required "
              "version is 3\n");
    EXPECT_EQ(CheckZRwxVersion("Veltrane modified wxWidgets (2.1.1)"), nullptr);
}

TEST(VersionCheck, OverlongTextsStayInTheBuffer)
{
    // A major of 2000 digits cannot fit in a message of under 1024 characters, so the text must be
    // cut yet keep its start and closing newline.
    const std::string req = "zrcore(" + std::string(2000, '9') + ".1)";
    const char* m = CheckDllVersion(req.c_str(), "zrcore(39.1)", false);
    ASSERT_NE(m, nullptr);
    const std::string text(m);
    EXPECT_LT(text.size(), 1024u);
    EXPECT_EQ(text.compare(0, 14, "DLL \"zrcore(39"), 0);
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
