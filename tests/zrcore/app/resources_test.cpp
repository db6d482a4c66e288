// The application's chapter queue: the core's chapters first, then the
// queued ones in order; a missing or broken chapter is reported and fails the
// load without stopping the others; callbacks rewrite the text first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/xrc/xmlres.h>

#include "app_env.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"

namespace {

// The three well-formed chapters each define one dialog under its own name, so a later lookup by
// name shows which chapter got through.
const char* const kDialogChapter =
    "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">"
    "<object class=\"wxDialog\" name=\"IDD_QUEUED_A\"><title>first</title></object></resource>";
const char* const kSecondChapter =
    "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">"
    "<object class=\"wxDialog\" name=\"IDD_QUEUED_B\"><title>second</title></object></resource>";
// Neither the object nor the resource element is closed, so the XML parser rejects the whole text.
const char* const kBrokenChapter = "<resource><object class=\"wxDialog\" name=\"IDD_BROKEN\">";
// The callback turns this placeholder title into "rewritten".
const char* const kRewriteChapter =
    "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">"
    "<object class=\"wxDialog\" name=\"IDD_QUEUED_C\"><title>XXXXXXXXX</title></object></resource>";

// Edits the chapter text in place. Placeholder and replacement are both nine characters long, so
// the copy needs no terminator and the text keeps its length and its tail. A text without the
// placeholder is left as it is.
void Rewrite(char* text)
{
    if (char* p = std::strstr(text, "XXXXXXXXX")) std::memcpy(p, "rewritten", 9);
}

// The static initialiser runs once per process, so the chapters are registered a single time
// however many tests call this; later calls only return the stored true.
bool Registered()
{
    static bool done = [] {
        zrname__* main = zrMainProgramModule();
        zrRegisterResource(main, "WXRDATA", "tqa", kDialogChapter, std::strlen(kDialogChapter));
        zrRegisterResource(main, "WXRDATA", "tqb", kSecondChapter, std::strlen(kSecondChapter));
        zrRegisterResource(main, "WXRDATA", "tqbroken", kBrokenChapter, std::strlen(kBrokenChapter));
        zrRegisterResource(main, "XRCDATA", "tqc", kRewriteChapter, std::strlen(kRewriteChapter));
        // The text is the same well-formed one as tqb, so a failure to load this chapter comes
        // from its type alone.
        zrRegisterResource(main, "OTHER", "tqother", kSecondChapter, std::strlen(kSecondChapter));
        return true;
    }();
    return done;
}

wxString TitleOf(const char* name)
{
    wxDialog d;
    if (!wxXmlResourceStat::Get()->LoadDialog(&d, nullptr, name)) return "<none>";
    const wxString t = d.GetTitle();
    d.Destroy();
    return t;
}

class ChapterQueue : public ::testing::Test {
protected:
    // Message boxes and the error state belong to the shared application and outlive a test, so
    // both are emptied first. The chapter queue is not emptied here: a test that leaves an entry
    // behind passes it on to the next one.
    void SetUp() override
    {
        ASSERT_TRUE(Registered());
        apptest::Boxes().clear();
        zrerr().reset();
    }
};

TEST_F(ChapterQueue, CoreChaptersAloneWithAnEmptyQueue)
{
    // A precondition: with anything queued, the load below would no longer show what the core
    // brings by itself.
    ASSERT_EQ(apptest::App().getQueuedResourceCount(), 0u);
    EXPECT_TRUE(apptest::App().LoadStaticResources());
    EXPECT_TRUE(apptest::Boxes().empty());
    EXPECT_EQ(TitleOf("IDD_STEPBYSTEP"), "Step by step") << "the core's dialogs are loaded";
    EXPECT_EQ(TitleOf("IDD_NODESELECTOR"), "select a node");
}

TEST_F(ChapterQueue, LoadsInOrderAndReportsEachFailure)
{
    // One row is one queue and its outcome: the return value, the exact box texts in order, and
    // the dialogs that must be found. Dialogs that should be absent are not listed, because the
    // rows run in one process and share what earlier rows loaded.
    struct Case {
        const char* name;
        std::vector<appResourceInfo> queue;
        bool result;
        std::vector<std::string> boxes;
        std::vector<const char*> loaded;  // dialogs found afterwards
    };
    const std::vector<Case> cases = {
        {"all present", {{"tqa", "WXRDATA"}, {"tqb", "WXRDATA"}}, true, {}, {"IDD_QUEUED_A", "IDD_QUEUED_B"}},
        {"a missing one: reported, the rest still load",
         {{"tqmissing", "WXRDATA"}, {"tqb", "WXRDATA"}},
         false,
         {"Failed to find resource chapter tqmissing"},
         {"IDD_QUEUED_B"}},
        {"a broken one",
         {{"tqbroken", "WXRDATA"}, {"tqa", "WXRDATA"}},
         false,
         {"Resource parse error in chapter tqbroken"},
         {"IDD_QUEUED_A"}},
        {"another type: false without a box", {{"tqother", "OTHER"}}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::Boxes().clear();
        // The table is const, so each entry is copied into a modifiable object before it is handed
        // over.
        for (appResourceInfo info : c.queue) apptest::App().AppendResource(info);
        EXPECT_EQ(apptest::App().LoadStaticResources(), c.result);
        std::vector<std::string> texts;
        for (const auto& b : apptest::Boxes()) texts.push_back(b.text);
        EXPECT_EQ(texts, c.boxes);
        for (const char* d : c.loaded) EXPECT_NE(TitleOf(d), "<none>") << d;
        // Static loading empties the queue even when it returns false; the next row depends on
        // this, as it would otherwise start with leftovers.
        EXPECT_EQ(apptest::App().getQueuedResourceCount(), 0u) << "every queued chapter was tried";
    }
}

TEST_F(ChapterQueue, CallbackRewritesTheTextAndXrcChaptersLoad)
{
    // Calls the loader directly, without the queue. The new title can only appear if the callback
    // ran on the text before it was parsed.
    appResourceInfo info("tqc", "XRCDATA", Rewrite);
    EXPECT_TRUE(apptest::App().LoadWXRData(info.name, info.type, info.callback, nullptr));
    EXPECT_EQ(TitleOf("IDD_QUEUED_C"), "rewritten");
}

TEST_F(ChapterQueue, DynamicModeParsesFilesAndStopsAtABadOne)
{
    // wxWidgets creates the file to reserve a unique name. Only the name is wanted, as the common
    // prefix of the two test files, so the empty file is removed at once.
    const wxString dir = wxFileName::CreateTempFileName("zrres");
    wxRemoveFile(dir);
    const std::string good = std::string(dir.utf8_str()) + "_good.xrc";
    const std::string bad = std::string(dir.utf8_str()) + "_bad.xrc";
    {
        FILE* f = std::fopen(good.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">"
            "<object class=\"wxDialog\" name=\"IDD_FROMFILE\"><title>from a file</title></object></resource>",
            f);
        // Closing flushes the buffered text; the loader opens the file by name and must find it
        // complete.
        std::fclose(f);
        f = std::fopen(bad.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not xml", f);
        std::fclose(f);
    }
    // In dynamic mode the name of an entry is a file path, not the name of a registered chapter.
    appResourceInfo g(good.c_str(), "WXRDATA");
    apptest::App().AppendResource(g);
    EXPECT_TRUE(apptest::App().LoadDynamicResources());
    EXPECT_EQ(TitleOf("IDD_FROMFILE"), "from a file");
    EXPECT_EQ(apptest::App().getQueuedResourceCount(), 0u);

    appResourceInfo b(bad.c_str(), "WXRDATA");
    apptest::App().AppendResource(b);
    EXPECT_FALSE(apptest::App().LoadDynamicResources());
    // The good file added no box, so the single one here belongs to the bad file.
    ASSERT_EQ(apptest::Boxes().size(), 1u);
    EXPECT_EQ(apptest::Boxes()[0].text, "Resource parse error in file " + bad);
    EXPECT_EQ(apptest::App().getQueuedResourceCount(), 1u) << "a failed file load keeps its queue";
    std::remove(bad.c_str());
    {
        // Only the content under the same path changes. Nothing is appended again, so the next
        // load can succeed only through the entry kept in the queue.
        FILE* f = std::fopen(bad.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\"/>", f);
        std::fclose(f);
    }
    EXPECT_TRUE(apptest::App().LoadDynamicResources()) << "the mended file loads on the next call";
    EXPECT_EQ(apptest::App().getQueuedResourceCount(), 0u);
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

}  // namespace
