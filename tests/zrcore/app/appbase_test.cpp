// The application base: plug-ins found in a folder, library checks, the
// working-directory commands and the menu bar the framework builds.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stockitem.h>

#include "app_env.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

// Set by Plugins::SetUpTestSuite, which has to run before Compile or Folder: both build their
// paths from it.
std::string tempDir;

// Builds one plug-in library from source with the system compiler.
bool Compile(const std::string& src, const std::string& out, std::string& log)
{
    // The source file name comes from a hash of the output path, so each library gets its own
    // source file in the shared folder.
    const std::string file = tempDir + "/src_" + std::to_string(std::hash<std::string>()(out)) + ".cpp";
    std::ofstream(file) << src;
    const std::string cmd = "c++ -std=c++17 -shared -fPIC -I" ZR_SOURCE_DIR "/src -o '" + out + "' '" + file +
                            "' -L" ZR_BINARY_DIR "/bin -lzrCore39 2>&1";
    // The command ends in 2>&1, so compiler errors arrive through the pipe and are appended to
    // log; popen alone would pass on standard output and the reason for a failed build would be
    // lost.
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) log += buf;
    // pclose gives the exit status of the compiler, and 0 means the library was built.
    return pclose(p) == 0;
}

// The plug-in reports its name and, in its description, how many host
// version texts it was given and the first of them.
const char* kGood = R"(
#include "zrcore/app/zrappbase.h"
extern "C" void zrInitPlugin(PluginInfo& info, const char** v, const char*& error, void* ctx) {
    int n = 0; while (v[n]) ++n;
    info.name = NAME;
    info.description = (std::to_string(n) + " " + (n ? v[0] : "-") + (ctx ? " ctx" : "")).c_str();
    (void)error;
}
)";
// Sets the name before the error, which is why the expected warning can call the plug-in "Broken
// 0.1" although it did not load.
const char* kFailing = R"(
#include "zrcore/app/zrappbase.h"
extern "C" void zrInitPlugin(PluginInfo& info, const char**, const char*& error, void*) {
    info.name = "Broken 0.1";
    error = "needs a newer core";
}
)";
const char* kNoEntry = R"(
extern "C" int somethingElse() { return 1; }
)";

// Compiles the four libraries once for the suite and shares their paths through static members;
// the cases copy them under the file names they want to try.
class Plugins : public ::testing::Test {
protected:
    static std::string good, good2, failing, noEntry;
    static std::string buildLog;
    static bool built;
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/zrapp_plugins_XXXXXX";
        // mkdtemp writes the unique name into its argument, so the template has to be a writable
        // array and not a string literal.
        tempDir = mkdtemp(tmpl);
        good = tempDir + "/lib_good.so";
        good2 = tempDir + "/lib_good2.so";
        failing = tempDir + "/lib_failing.so";
        noEntry = tempDir + "/lib_noentry.so";
        // The chain stops at the first library that fails to build, so buildLog ends with the
        // output of that failure. The tests that need the libraries assert built first and print
        // the log.
        built = Compile(std::string("#define NAME \"Good 1.0\"\n") + kGood, good, buildLog) &&
                Compile(std::string("#define NAME \"Second 2.0\"\n") + kGood, good2, buildLog) &&
                Compile(kFailing, failing, buildLog) && Compile(kNoEntry, noEntry, buildLog);
    }
    static void TearDownTestSuite() { std::system(("rm -rf '" + tempDir + "'").c_str()); }

    // Makes a fresh folder for one case. The first of each pair is the file name to create; the
    // second is "text" for a file that is no library, "dir" for a subfolder, or else the path of a
    // built library to copy. The counter gives case1, case2 and so on, so files of an earlier case
    // never show up in a later one.
    std::string Folder(const std::vector<std::pair<std::string, std::string>>& files)
    {
        static int n = 0;
        const std::string dir = tempDir + "/case" + std::to_string(++n);
        mkdir(dir.c_str(), 0700);
        for (const auto& f : files) {
            const std::string to = dir + "/" + f.first;
            if (f.second == "text")
                std::ofstream(to) << "not a library\n";
            else if (f.second == "dir")
                mkdir(to.c_str(), 0700);
            else
                std::system(("cp '" + f.second + "' '" + to + "'").c_str());
        }
        return dir;
    }
};
std::string Plugins::good, Plugins::good2, Plugins::failing, Plugins::noEntry, Plugins::buildLog;
bool Plugins::built = false;

// The process has one application base (the command object is its
// static): the tests use it.
zrAppBase& Base() { return apptest::App(); }

// The application base lives as long as the process and this is called for every row, so the guard
// keeps the two entries from being registered again each time.
void RegisterHostLibraries()
{
    static bool done = false;
    if (done) return;
    done = true;
    Base().RegisterDLL("zrcore(39.1)", nullptr);
    Base().RegisterDLL("tessolan(1.0)", nullptr);
}

// Builds the description a kGood plug-in is expected to report: the count of version texts, the
// first of them, and " ctx". It reads the list at the time of the call, so it stays right when
// other tests have registered more. The list counts from 1, hence l[1]. It fits only loads that
// pass a non-null context.
std::string HostSummary()
{
    const List<zrDLLInfo>& l = Base().getRegisteredDLLs();
    return std::to_string(l.size()) + " " + (l.size() ? l[1].versionText : "-") + " ctx";
}

TEST_F(Plugins, FolderTable)
{
    ASSERT_TRUE(built) << buildLog;
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> loaded;  // names, in loading order
        std::vector<std::string> lines;   // printed, in order
        int error;
    };
    const std::string g = good, g2 = good2, f = failing, ne = noEntry;
    // The lines column is compared only in rows that expect no plug-in error. The last row leaves
    // it empty because its output is checked by counting warnings instead.
    const std::vector<Row> rows = {
        {"an empty folder: nothing printed, no error", {}, {}, {}, 0},
        {"a plug-in of this core's major version loads",
         {{"x39_1.plugin", g}},
         {"Good 1.0"},
         {"loaded plugin \"Good 1.0\"\n"},
         0},
        {"names that do not carry version 39 are skipped silently",
         {{"abc39a_0.plugin", g},
          {"readme39.plugin", g},
          {"39_0.plugin", g},
          {"x38_1.plugin", g},
          {"x39_1.so", g},
          {".h39_1.plugin", g}},
         {},
         {},
         0},
        {"a file that is no library is skipped silently", {{"junk39_0.plugin", "text"}}, {}, {}, 0},
        {"a folder named like a plug-in is not looked at", {{"d39_0.plugin", "dir"}}, {}, {}, 0},
        {"a library without the entry is refused with a warning",
         {{"n39_0.plugin", ne}},
         {},
         {"\"n39_0.plugin\" is not a plugin! Ignoring...\n"},
         0},
        {"a failing plug-in is named, the others still load, 508 once",
         {{"a39_0.plugin", f}, {"b39_0.plugin", g2}, {"c39_0.plugin", f}},
         {"Second 2.0"},
         {},
         ZRERR_PLUGIN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The error state and the tap are shared by the whole program; what an earlier row or test
        // left there would be counted against this row.
        zrerr().reset();
        apptest::ClearTap();
        RegisterHostLibraries();
        // Loaded plug-ins add up over the rows, so only entries past this count belong to the
        // current one. With 1 loaded before, the loop below starts at entry 2.
        const int before = Base().getLoadedPluginInfo().size();
        const std::string dir = Folder(row.files);
        // The value is never read; its address merely has to be non-null for the plug-in to add "
        // ctx" to its description.
        int ctx = 0;
        // The answer is true even in the row with failing plug-ins; those are reported through
        // zrerr and the warnings.
        EXPECT_TRUE(Base().LoadPluginsFrom(dir.c_str(), &ctx));
        std::vector<std::string> loaded;
        for (int i = before + 1; i <= Base().getLoadedPluginInfo().size(); ++i) {
            loaded.push_back(Base().getLoadedPluginInfo()[i].name.Chars());
            EXPECT_EQ(std::string(Base().getLoadedPluginInfo()[i].description.Chars()), HostSummary())
                << "the host's version texts and the context reach the plug-in";
        }
        // The directory listing decides the order; compare as sets.
        std::sort(loaded.begin(), loaded.end());
        // Only the loaded names were sorted, so a row that expects several has to list them in
        // alphabetical order.
        EXPECT_EQ(loaded, row.loaded);
        EXPECT_EQ(int(zrerr()), row.error);
        if (row.error == ZRERR_PLUGIN) {
            EXPECT_STREQ(zrerr().chars(), "a plugin failed to load - see Warnings");
            int failures = 0;
            for (const apptest::Line& l : apptest::Tapped())
                if (l.warning && l.text == "plugin \"Broken 0.1\" load failed:\n") ++failures;
            // The row holds two copies of the failing library, a39_0 and c39_0, and each must give
            // its own warning even though the error is set for the folder as a whole.
            EXPECT_EQ(failures, 2);
        } else {
            std::vector<std::string> lines;
            for (const apptest::Line& l : apptest::Tapped()) lines.push_back(l.text);
            EXPECT_EQ(lines, row.lines);
        }
        zrerr().reset();
    }
}

// The bound on the listing counts plug-in names only: a plug-in that the
// directory listing gives after hundreds of other files still loads.  The
// other files are added until at least 300 of them come before the
// plug-in in the listing (the file system decides the order), so that the
// plug-in lies beyond the bound of the names looked at.
TEST_F(Plugins, PluginAfterManyOtherFilesStillLoads)
{
    ASSERT_TRUE(built) << buildLog;
    RegisterHostLibraries();
    const std::string dir = Folder({{"late39_1.plugin", good}});
    // Counts the entries readdir gives ahead of the plug-in, leaving out names that begin with a
    // dot. It gives -1 when the folder cannot be opened, which the assertion after the loop turns
    // into a failure.
    const auto before = [&] {
        int n = 0;
        DIR* d = opendir(dir.c_str());
        if (!d) return -1;
        while (const dirent* e = readdir(d)) {
            if (std::string(e->d_name) == "late39_1.plugin") break;
            if (e->d_name[0] != '.') ++n;
        }
        closedir(d);
        return n;
    };
    int files = 0;
    // Adds files in batches of 100 and lists the folder again after each batch. Where the file
    // system keeps the plug-in first, before() stays 0, and the limit of 20000 ends the loop so
    // that the assertion below can report it.
    while (before() < 300 && files < 20000)
        for (int i = 0; i < 100; ++i) std::ofstream(dir + "/other" + std::to_string(files++) + ".txt") << "x\n";
    ASSERT_GE(before(), 300) << "the listing never put the plug-in after 300 other files";
    // Guards the premise of the test: with a bound of 300 or more the plug-in would not lie beyond
    // it, and the load would prove nothing.
    ASSERT_GT(300, int(zrAppBase::MaxPluginFiles));

    zrerr().reset();
    apptest::ClearTap();
    const int loadedBefore = Base().getLoadedPluginInfo().size();
    EXPECT_TRUE(Base().LoadPluginsFrom(dir.c_str(), nullptr));
    ASSERT_EQ(Base().getLoadedPluginInfo().size(), loadedBefore + 1) << "the plug-in after " << files << " files was skipped";
    EXPECT_EQ(std::string(Base().getLoadedPluginInfo()[loadedBefore + 1].name.Chars()), "Good 1.0");
    EXPECT_EQ(int(zrerr()), 0);
    zrerr().reset();
}

TEST_F(Plugins, MissingFolderWarnsAndAnswersFalse)
{
    apptest::ClearTap();
    EXPECT_FALSE(Base().LoadPluginsFrom("/nonexistent/zr/plugins", nullptr));
    ASSERT_EQ(apptest::Tapped().size(), 1u);
    EXPECT_EQ(apptest::Tapped()[0].text, "plugin dir \"/nonexistent/zr/plugins\" does not exist");
    EXPECT_TRUE(apptest::Tapped()[0].warning);
    // The warning text above has no newline at its end; this one closes the line so that later
    // output starts on its own.
    apptest::App().PrintWarning("\n");
}

namespace {
// PassCheck is passed as a plain function and cannot carry state of its own, so its calls are
// counted here.
int checksRun = 0;
const char* PassCheck(const char*)
{
    ++checksRun;
    return nullptr;
}
}  // namespace

// Of the entries registered here a and c carry a check and b does not, and the two host libraries
// have none either, so exactly 2 calls are expected. PassCheck returns null, after which CheckDlls
// must go on to the remaining entries.
TEST(AppBase, CheckDllsSkipsEntriesWithoutCheckAndRunsTheRest)
{
    RegisterHostLibraries();
    checksRun = 0;
    Base().RegisterDLL("a(1.0)", PassCheck);
    Base().RegisterDLL("b(1.0)", nullptr);
    Base().RegisterDLL("c(1.0)", PassCheck);
    Base().CheckDlls();
    EXPECT_EQ(checksRun, 2);
}

TEST(AppBase, SetwdirAndGetwdir)
{
    zrCommandObject& cmd = zrAppBase::getCommandObj();
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end.
    const ZRString start = sGetCWD();
    struct Row {
        const char* name;
        std::string command;
        bool fails;
        std::string wdir;
    };
    char tmpl[] = "/tmp/zrapp_wdir_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    char real[4096];
    // The temporary folder may be reached through a symbolic link, while the current directory is
    // reported with links resolved; the expected value therefore has to be the resolved path.
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    // The rows build on each other: the second and third expect the directory that the first one
    // set.
    const std::vector<Row> rows = {
        {"setwdir changes the directory and stores it", "app.setwdir(\"" + dir + "\")", false, real},
        {"a directory that does not exist is an error; wdir stays", "app.setwdir(\"/nonexistent/zz\")", true, real},
        {"getwdir stores the current directory", "app.getwdir()", false, real},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string reply = cmd.ExecuteFromRemote(row.command.c_str());
        EXPECT_EQ(reply.find("ERROR") != std::string::npos, row.fails) << reply;
        // Clears the error of a command that was meant to fail, so that the query of app.wdir that
        // follows starts without it.
        zrerr().reset();
        const std::string w = cmd.ExecuteFromRemote("app.wdir");
        EXPECT_EQ(w, "RETVAL:" + row.wdir + "\n");
    }
    EXPECT_NE(std::string(cmd.ExecuteFromRemote("app.wdir=\"/\"")).find("ERROR"), std::string::npos)
        << "wdir is read-only";
    zrerr().reset();
    // Leaves the temporary folder before it is removed, so that the process does not stay in a
    // directory that no longer exists.
    sSetCWD(start);
    rmdir(dir.c_str());
}

TEST(AppFrame, MenuBarHoldsTheStandardMenusInOrder)
{
    wxMenuBar* bar = apptest::Frame()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    struct Item {
        int id;
        const char* label;  // null: a separator
    };
    struct Menu {
        const char* title;
        std::vector<Item> items;
    };
    // clang-format off
    const std::vector<Menu> menus = {
        {"&File", {{2010, "&New Project...\tCtrl+N"}, {2011, "&Open Project...\tCtrl+O"},
                   {2012, "&Save Project\tCtrl+S"}, {2013, "Save Project &As..."}, {0, nullptr},
                   {2015, "&Close Project\tCtrl+W"}, {2016, "C&lose All Projects"}, {0, nullptr},
                   {5006, "E&xit program\tAlt+X"}}},
        {"&Edit", {{5031, "Cu&t\tCtrl+X"}, {5032, "&Copy\tCtrl+C"}, {5033, "&Paste\tCtrl+V"}, {0, nullptr},
                   {5034, "&Delete\tDelete"}}},
        {"&Options", {{1540, "&Application..."}, {1533, "&Command-Line..."}}},
        {"&Tools", {}},
        {"&Window", {{1530, "&Close All Windows"}, {0, nullptr}, {1532, "Show &Project Window\tCtrl+P"},
                     {1531, "Show &Command-line Window\tCtrl+T"}}},
    };
    // clang-format on
    ASSERT_EQ(bar->GetMenuCount(), menus.size());
    for (size_t m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE(menus[m].title);
        EXPECT_EQ(std::string(bar->GetMenuLabel(m).utf8_str()), menus[m].title);
        wxMenu* menu = bar->GetMenu(m);
        ASSERT_EQ(menu->GetMenuItemCount(), menus[m].items.size());
        for (size_t i = 0; i < menus[m].items.size(); ++i) {
            wxMenuItem* it = menu->FindItemByPosition(i);
            // A null label marks a separator, and continue skips the id and label checks, so the 0
            // given as its id is never compared.
            if (!menus[m].items[i].label) {
                EXPECT_TRUE(it->IsSeparator()) << i;
                continue;
            }
            EXPECT_EQ(it->GetId(), menus[m].items[i].id);
            // GetItemLabel returns the full label with the & of the mnemonic and the shortcut
            // after the tab, so a changed key such as Ctrl+N fails here too.
            EXPECT_EQ(std::string(it->GetItemLabel().utf8_str()), menus[m].items[i].label);
            // The toolkit gives its stock items (Exit, Cut ...) their own help.
            if (!wxIsStockID(it->GetId())) {
                EXPECT_TRUE(it->GetHelp().empty());
            }
        }
    }
}

TEST(AppFrame, ItemsThatChangeThingsAreDisabledWhileACalculationRuns)
{
    wxMenuBar* bar = apptest::Frame()->GetMenuBar();
    const int ids[] = {1530, 1533, 2010, 2011, 2012, 2013, 2015, 2016};
    running = 1;
    // Menu items take their enabled state from update events; without this call the bar would
    // still show the state from before running changed.
    apptest::Frame()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (int id : ids) {
        SCOPED_TRACE(id);
        // EXPECT lets the test go on after a failure, so running is set back to 0 below and later
        // tests do not see a calculation in progress.
        EXPECT_FALSE(bar->IsEnabled(id));
    }
    running = 0;
    apptest::Frame()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(bar->IsEnabled(1530));
    EXPECT_TRUE(bar->IsEnabled(1533));
}

TEST(AppFrame, IconsAndPriorityLevels)
{
    zrApp& app = apptest::App();
    EXPECT_EQ(app.FindIconIndex("no such icon"), -1);
    const int first = app.FindIconIndex("project");
    EXPECT_EQ(first, 0) << "the first icon the windows entered";
    const int count = app.getSmallIconList().GetImageCount();
    // The second icon is an empty one under a known name; index and image count must both stay as
    // they were, so nothing is appended to the list.
    app.AddIcon("project", wxIcon());
    EXPECT_EQ(app.FindIconIndex("project"), first) << "a second AddIcon of a name keeps the first";
    EXPECT_EQ(app.getSmallIconList().GetImageCount(), count);
    struct Row {
        int asked, stored;
    };
    // Levels are held to the range 1 to 5: 9 is stored as 5, 0 and -4 become 1, and 3 and 2 stay
    // as they are.
    for (const Row& r : {Row{9, 5}, Row{0, 1}, Row{-4, 1}, Row{3, 3}, Row{2, 2}}) {
        SCOPED_TRACE(r.asked);
        app.setCPUPriority(r.asked);
        EXPECT_EQ(app.getCPUPriorityLevel(), r.stored);
    }
}

// A closed frame lives on until idle time with its events still arriving
// (the leave event its hiding raises, a queued click, a menu command), while
// what it showed may already be freed: none of them reaches a handler.
TEST(AppFrame, ClosedFrameHandlesNoMoreEvents)
{
    auto* frame = new wxFrame(apptest::Frame(), wxID_ANY, "closing");
    auto* panel = new wxPanel(frame);
    frame->Show();
    apptest::Pump();
    int handled = 0;
    // Does not call Skip, so an event ends at this handler and is counted once; taking the base
    // class wxEvent lets it serve both mouse and menu events.
    const auto count = [&](wxEvent&) { ++handled; };
    const wxEventTypeTag<wxMouseEvent> mouse[] = {wxEVT_LEAVE_WINDOW, wxEVT_LEFT_DOWN, wxEVT_MOTION};
    for (const auto& t : mouse) panel->Bind(t, count);
    frame->Bind(wxEVT_MENU, count);
    const auto sendAll = [&] {
        for (const auto& t : mouse) {
            wxMouseEvent e(t);
            e.SetEventObject(panel);
            panel->GetEventHandler()->ProcessEvent(e);
        }
        wxCommandEvent m(wxEVT_MENU, 1);
        m.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(m);
    };
    sendAll();
    // Three mouse events to the panel and one menu command to the frame make 4. This first round
    // shows that the handlers are connected, without which the unchanged count later would mean
    // nothing.
    EXPECT_EQ(handled, 4) << "an open frame handles its events";
    frame->Destroy();
    // Destroy has only put the frame on the list of pending deletions, so frame and panel still
    // exist and may be sent events until the next idle pass.
    ASSERT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
    sendAll();
    EXPECT_EQ(handled, 4) << "a frame awaiting deletion handled an event";
    // The idle pass deletes the frame and its panel. After it the pointer serves only for the
    // lookup in the pending list and must not be dereferenced.
    apptest::Pump();
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
}

}  // namespace
