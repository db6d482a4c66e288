// The application's settings: what is read back from a file, the ranges,
// the recent-files list, and a file written atomically that an independent
// INI reader reads as the same values.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include <wx/menu.h>
#include <wx/sstream.h>

#include "app_env.h"
#include "zrcore/app/zrappconfig.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

// A plain INI reader: "[group/sub]" headers and key=value lines.
std::map<std::string, std::string> ReadIni(const std::string& path)
{
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            // Keeps the text between the brackets and adds a slash, so
            // "[baseSettings/commandline]" followed by "stopOnError=0" is stored under
            // "baseSettings/commandline/stopOnError". Keys before the first header get no prefix.
            group = line.substr(1, line.find(']') - 1) + "/";
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Splits at the first equals sign, so a value may contain more of them. Nothing is trimmed
        // or unescaped, and a repeated key keeps its last value.
        out[group + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

std::string TempDir()
{
    // mkdtemp writes the generated name over the X characters, so the template must be a
    // modifiable array and not a string literal.
    char tmpl[] = "/tmp/zrapp_settings_XXXXXX";
    return mkdtemp(tmpl);
}

// Saves the window settings and the priority when created and restores them when destroyed, which
// also happens when a failed ASSERT leaves the test early. The application reference must stay the
// first member, because the others are initialised through it.
struct SavedLayout {
    zrApp& a = apptest::App();
    int x = a.mainX, y = a.mainY, w = a.mainWidth, h = a.mainHeight, shown = a.cmdlineWindowShown;
    int prio = a.getCPUPriorityLevel();
    ~SavedLayout()
    {
        a.mainX = x;
        a.mainY = y;
        a.mainWidth = w;
        a.mainHeight = h;
        a.cmdlineWindowShown = shown;
        a.setCPUPriority(prio);
    }
};

TEST(Settings, ReadingAppliesTheRanges)
{
    struct Row {
        const char* name;
        const char* key;
        const char* value;
        // A pointer to member, so that each row can name the field it checks and one loop serves
        // them all.
        int zrApp::*field;
        int expected;
    };
    // clang-format off
    const Row rows[] = {
        {"a negative x reads as 0", "mainX", "-50", &zrApp::mainX, 0},
        {"an x beyond 1000000 is ignored", "mainX", "2000000", &zrApp::mainX, 20},
        {"x below -100000 is ignored", "mainX", "-100001", &zrApp::mainX, 20},
        {"a width in range is taken", "mainWidth", "640", &zrApp::mainWidth, 640},
        {"a width of 0 is ignored", "mainWidth", "0", &zrApp::mainWidth, 500},
        {"shown 2 is ignored", "cmdlineWindowShown", "2", &zrApp::cmdlineWindowShown, 1},
        {"shown 0 is taken", "cmdlineWindowShown", "0", &zrApp::cmdlineWindowShown, 0},
        {"a word is no number", "mainHeight", "tall", &zrApp::mainHeight, 400},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SavedLayout saved;
        zrApp& a = apptest::App();
        // The starting values are legal and differ from what the rows supply, so an ignored entry
        // shows up as the old value: -100001 leaves mainX at 20, while -50 is accepted and raised
        // to 0.
        a.mainX = 20;
        a.mainWidth = 500;
        a.mainHeight = 400;
        a.cmdlineWindowShown = 1;
        std::istringstream text(std::string("[baseSettings]\n") + row.key + "=" + row.value + "\n");
        wxStringInputStream in(text.str());
        wxFileConfig cfg(in);
        // The working directory is process-wide; saving and restoring it keeps any change made
        // while reading the options from reaching later tests.
        const ZRString cwd = sGetCWD();
        a.ReadOptions(cfg, "baseSettings");
        sSetCWD(cwd);
        EXPECT_EQ(a.*(row.field), row.expected);
    }
}

TEST(Settings, CpuPriorityOutOfRangeIsIgnored)
{
    SavedLayout saved;
    zrApp& a = apptest::App();
    // Starts from a level other than the one accepted at the end, so 2 after a bad value means
    // ignored and 4 means taken.
    a.setCPUPriority(2);
    for (const char* v : {"7", "0"}) {
        wxStringInputStream in(wxString("[g]\ncpuPriority=") + v + "\n");
        wxFileConfig cfg(in);
        a.ReadOptions(cfg, "g");
        EXPECT_EQ(a.getCPUPriorityLevel(), 2) << v;
    }
    wxStringInputStream in("[g]\ncpuPriority=4\n");
    wxFileConfig cfg(in);
    a.ReadOptions(cfg, "g");
    EXPECT_EQ(a.getCPUPriorityLevel(), 4);
}

TEST(Settings, RecentFilesStopAtTheFirstGapAndKeepElevenAtMost)
{
    zrApp& a = apptest::App();
    while (a.getRecentFiles().size() > 0) a.EraseFromRecentList(a.getRecentFiles()[1]);
    // Key 3 is missing, so reading stops after two entries and the file under key 4 is not picked
    // up.
    wxStringInputStream in("[g/recentfiles]\n1=/p/one.prj\n2=/p/two.prj\n4=/p/four.prj\n");
    wxFileConfig cfg(in);
    a.ReadOptions(cfg, "g");
    ASSERT_EQ(a.getRecentFiles().size(), 2);
    EXPECT_STREQ(a.getRecentFiles()[1].Chars(), "/p/one.prj");

    // Each insertion goes to the front of a list counted from 1. After twelve, p12 is first and p2
    // is eleventh; p1 and the two entries read before have dropped off the end.
    for (int i = 1; i <= 12; ++i) a.InsertOrReorderRecentList(ZRString(("/q/p" + std::to_string(i) + ".prj").c_str()));
    ASSERT_EQ(a.getRecentFiles().size(), 11);
    EXPECT_STREQ(a.getRecentFiles()[1].Chars(), "/q/p12.prj");
    EXPECT_STREQ(a.getRecentFiles()[11].Chars(), "/q/p2.prj");
    // p5 is already in the list, so it moves to the front and the size stays at eleven.
    a.InsertOrReorderRecentList("/q/p5.prj");
    EXPECT_EQ(a.getRecentFiles().size(), 11);
    EXPECT_STREQ(a.getRecentFiles()[1].Chars(), "/q/p5.prj");
    a.InsertOrReorderRecentList("/q/folder/");
    EXPECT_STREQ(a.getRecentFiles()[1].Chars(), "/q/p5.prj") << "a path without a file name is never added";

    wxMenu* file = a.getFileMenu();
    // The menu item for entry n has the id 2059 + n. Entries up to 9 carry an ampersand for a
    // one-digit shortcut key; from 10 on the number stands without one.
    const wxMenuItem* nine = file->FindItem(2059 + 9);
    const wxMenuItem* ten = file->FindItem(2059 + 10);
    ASSERT_TRUE(nine && ten);
    EXPECT_EQ(std::string(nine->GetItemLabel().utf8_str()), "&9 " + std::string(a.getRecentFiles()[9].Chars()));
    EXPECT_EQ(std::string(ten->GetItemLabel().utf8_str()), "10 " + std::string(a.getRecentFiles()[10].Chars()));
    EXPECT_EQ(file->FindItem(2059 + 12), nullptr);
    while (a.getRecentFiles().size() > 0) a.EraseFromRecentList(a.getRecentFiles()[1]);
    // Erasing entries must take their menu items away too: 2060 is the id of the first.
    EXPECT_EQ(file->FindItem(2060), nullptr);
}

TEST(Settings, WrittenFileReadsBackThroughAnIndependentReader)
{
    SavedLayout saved;
    zrApp& a = apptest::App();
    const std::string dir = TempDir();
    // Only the temporary folder exists so far, so saving has to create the folder in between.
    const std::string path = dir + "/Veltrane/TESSOLAN.conf";
    a.mainX = 33;
    a.mainY = 44;
    a.mainWidth = 777;
    a.mainHeight = 555;
    a.setCPUPriority(4);
    zrCommandSettings& cs = zrAppBase::getCommandObj().Settings();
    // The command settings live in the shared command object and are not covered by SavedLayout,
    // so this test copies them and puts them back itself at its end.
    const zrCommandSettings savedCs = cs;
    std::snprintf(cs.commandLogFile, sizeof cs.commandLogFile, "%s", "/tmp/log with blank.txt");
    cs.stopOnError = false;
    {
        zrAppConfig cfg(path);
        ASSERT_TRUE(a.WriteOptions(cfg.config(), "baseSettings"));
        // WriteOptions only fills the configuration object; Save is what produces the file.
        ASSERT_TRUE(cfg.Save());
    }
    const std::map<std::string, std::string> ini = ReadIni(path);
    // Values are compared as text, so the rows also fix the written form: a false flag is "0", and
    // a path with blanks stands unquoted.
    struct Row {
        const char* key;
        const char* value;
    };
    // clang-format off
    const Row rows[] = {
        {"baseSettings/mainX", "33"}, {"baseSettings/mainY", "44"},
        {"baseSettings/mainWidth", "777"}, {"baseSettings/mainHeight", "555"},
        {"baseSettings/cpuPriority", "4"}, {"baseSettings/projectWindowAlign", "2"},
        {"baseSettings/commandline/commandLogFile", "/tmp/log with blank.txt"},
        {"baseSettings/commandline/stopOnError", "0"},
        {"baseSettings/commandline/fgColour", "12632256"},
        {"baseSettings/commandline/bgColour", "0"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        auto it = ini.find(r.key);
        ASSERT_NE(it, ini.end());
        EXPECT_EQ(it->second, r.value);
    }
    // Nothing but the settings file is left beside it.
    std::vector<std::string> names;
    if (DIR* d = opendir((dir + "/Veltrane").c_str())) {
        // Hidden names longer than two characters are kept on purpose: a leftover temporary file
        // with a leading dot would show up in the list.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) names.push_back(e->d_name);
        closedir(d);
    }
    names.erase(std::remove(names.begin(), names.end(), std::string("..")), names.end());
    EXPECT_EQ(names, std::vector<std::string>{"TESSOLAN.conf"});

    // And the application reads back what it wrote.
    a.mainX = a.mainY = 1;
    // Every setting checked below is first changed to something else, so a read that did nothing
    // could not pass.
    a.mainWidth = a.mainHeight = 2;
    cs.stopOnError = true;
    {
        zrAppConfig cfg(path);
        const ZRString cwd = sGetCWD();
        a.ReadOptions(cfg.config(), "baseSettings");
        sSetCWD(cwd);
    }
    EXPECT_EQ(a.mainX, 33);
    EXPECT_EQ(a.mainWidth, 777);
    EXPECT_FALSE(cs.stopOnError);
    EXPECT_STREQ(cs.commandLogFile, "/tmp/log with blank.txt");
    cs = savedCs;
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Settings, SavingThatCannotCompleteFailsAndLeavesNothingBehind)
{
    const std::string dir = TempDir();
    // A regular file under this name means that no folder can be created at that path.
    std::ofstream(dir + "/plainfile") << "x";
    // A rename cannot put a regular file in place of a directory, so this save gets as far as its
    // last step and fails there.
    mkdir((dir + "/taken.conf").c_str(), 0700);
    std::ofstream(dir + "/taken.conf/inside") << "y";
    struct Row {
        const char* name;
        std::string path;
    };
    const Row rows[] = {
        {"the folder cannot be made: a file stands in its way", dir + "/plainfile/app.conf"},
        {"the name is held by a folder: the rename fails", dir + "/taken.conf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrAppConfig cfg(row.path);
        cfg.config().Write("k", 2L);
        EXPECT_FALSE(cfg.Save());
    }
    // Listed after both failed saves, so a temporary file left by either one would appear.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    // readdir returns names in no fixed order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plainfile", "taken.conf"})) << "no temporary file is left";
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
