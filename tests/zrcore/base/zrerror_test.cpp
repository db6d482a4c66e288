/*
 * Checks the error record and the output functions built around it. The ErrorRecord tests work on
 * local Error objects or on the calling thread's record from zrerr(), covering which code wins,
 * how texts append, and how errors are reset, transferred or bound to a thread. The HookedOutput
 * tests install recording hooks through InitialiseZRUtils, call the printing, warning and display
 * functions, and then compare the shared list g_calls with the expected calls in order. The death
 * tests run exitfn in a child process, since there it ends the program.
 */
#include "zrcore/base/zrerror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every hook call, as (hook name or line kind, text).
std::vector<std::pair<std::string, std::string>> g_calls;

// The hooks put their number into the recorded name, so one comparison covers both: exitfn(3,
// "fatal %s", "end") is recorded as "exit3" with "fatal end". The hook returns instead of ending
// the process, which lets the test go on.
void exitHook(const char* text, int status) { g_calls.push_back({"exit" + std::to_string(status), text}); }
void warnHook(const char* text) { g_calls.push_back({"warn", text}); }
bool questionHook(int style, const char* text)
{
    g_calls.push_back({"question" + std::to_string(style), text});
    // Always answers no, so a yes seen by a test cannot have come from this hook.
    return false;
}
void lineHook(int kind, const char* text) { g_calls.push_back({"line" + std::to_string(kind), text}); }
void displayHook(const char* text) { g_calls.push_back({"display", text}); }

// Installs recording hooks for one test and removes them afterwards.
class HookedOutput : public testing::Test {
protected:
    void SetUp() override
    {
        // The list is global and outlives a single test, so calls left by an earlier one must go
        // first.
        g_calls.clear();
        InitialiseZRUtils("Title", ZRString("v1.0"), exitHook, warnHook, questionHook, lineHook, displayHook);
    }
    void TearDown() override
    {
        InitialiseZRUtils("", ZRString(), nullptr, nullptr, nullptr, nullptr, nullptr);
        // Tests may leave an error in this thread's record, and later texts would be appended to
        // it.
        zrerr().reset();
    }
};

TEST(ErrorRecord, FirstCodeWinsAndTextsAppend)
{
    Error e;
    EXPECT_EQ((int)e, 0);
    EXPECT_STREQ(e.chars(), "");
    e.set(500, "a%d", 1);
    // The second code is ignored because 500 is already set, but its text is still appended.
    e.set(504, "b");
    EXPECT_EQ((int)e, 500);
    EXPECT_STREQ(e.chars(), "a1b");

    Error g;
    // Without a code argument the record gets code 1.
    g.set("plain");
    EXPECT_EQ((int)g, 1);
    g.getErrNoRef() = 0;  // a caller may clear the code alone
    EXPECT_STREQ(g.chars(), "plain");
    // With the code back at 0 the next code is taken, while the text kept from before is extended
    // rather than replaced.
    g.set(600, "+more");
    EXPECT_EQ((int)g, 600);
    EXPECT_STREQ(g.chars(), "plain+more");
}

TEST(ErrorRecord, CancellationBlocksEverySetUntilReset)
{
    Error e;
    // Code 503 closes the record: later calls change neither code nor text, with or without a code
    // argument. Only reset opens it again.
    e.set(503, "Kill pressed\n");
    e.set(500, "late failure");
    e.set("and more");
    EXPECT_EQ((int)e, 503);
    EXPECT_STREQ(e.chars(), "Kill pressed\n");
    e.reset();
    e.set(500, "x");
    EXPECT_EQ((int)e, 500);
    EXPECT_STREQ(e.chars(), "x");
}

TEST(ErrorRecord, CharsWithResetHandsOutACopy)
{
    Error e;
    e.detail = 2;
    e.unit = "Solve";
    e.set(500, "m");
    // The returned text must stay readable although the same call empties the record, including
    // detail and unit.
    const char* c = e.chars(true);
    EXPECT_STREQ(c, "m");
    EXPECT_EQ((int)e, 0);
    EXPECT_EQ(e.detail, 0);
    EXPECT_EQ(e.unit, nullptr);
    EXPECT_STREQ(e.chars(), "");
    EXPECT_STREQ(e.chars_and_reset(), "");
    EXPECT_STREQ(e.chars(false), "");
}

TEST(ErrorRecord, TransferMovesTheErrorAsPlainText)
{
    Error target, source;
    target.set(500, "p");
    // The text contains percent sequences on purpose. A transfer that used it as a format would
    // read arguments that do not exist; it has to arrive unchanged.
    source.set(1, "%s", "q %d%s");
    source.detail = 4;
    source.transferto(target);
    // Here the transferred code 1 replaces the 500 already in the target, unlike with set, where
    // the first code stays. The texts are still joined, and detail comes along.
    EXPECT_EQ((int)target, 1);
    EXPECT_EQ(target.detail, 4);
    EXPECT_STREQ(target.chars(), "pq %d%s");
    EXPECT_EQ((int)source, 0);
    EXPECT_STREQ(source.chars(), "");

    Error cancelled, late;
    // Cancelled with an empty text, so the code alone must block the transfer. The source is
    // cleared even though the target took nothing.
    cancelled.set(503, "%s", "");
    late.set(500, "unwinding failure");
    late.transferto(cancelled);
    EXPECT_EQ((int)cancelled, 503);
    EXPECT_STREQ(cancelled.chars(), "");
    EXPECT_EQ((int)late, 0);

    Error fresh, failing;
    failing.set(600, "no mode");
    failing.transferto(fresh);
    EXPECT_EQ((int)fresh, 600);
    EXPECT_STREQ(fresh.chars(), "no mode");
}

TEST(ErrorRecord, EachThreadHasItsOwnRecord)
{
    zrerr().reset();
    EXPECT_TRUE(zrIsMainThread());
    // Kept to compare addresses: the worker must see a record at another place, and its error must
    // not show up in this one.
    Error* mainRec = &zrerr();
    Error* workerRec = nullptr;
    bool workerIsMain = true;
    int workerCode = -1;
    std::thread t([&] {
        workerIsMain = zrIsMainThread();
        workerRec = &zrerr();
        zrerr().set(700, "worker failure");
        workerCode = zrerr();
        Error mine;
        // Binding redirects zrerr() for this thread and returns the record used before. That one
        // has to be bound again before mine goes out of scope, or zrerr() would refer to a
        // destroyed object.
        Error* prev = zrBindErrorRecord(&mine);
        zrerr().set("bound");
        EXPECT_EQ(&zrerr(), &mine);
        zrBindErrorRecord(prev);
        EXPECT_EQ(&zrerr(), workerRec);
    });
    t.join();
    // The results are read after the join, so the worker has finished writing them. Its record is
    // compared by address and no longer dereferenced here.
    EXPECT_FALSE(workerIsMain);
    EXPECT_NE(workerRec, mainRec);
    EXPECT_EQ(workerCode, 700);
    EXPECT_EQ((int)zrerr(), 0);
}

TEST(ErrorRecord, ConcurrentSetsOnOneRecordLoseNothing)
{
    // The pool appends workers' errors to their spawner's record from other
    // threads; every change goes through the record's lock.
    Error shared;
    const int threads = 6, each = 500;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&shared, t] {
            // Each thread has its own code and its own letter, so the text shows who wrote what:
            // thread 2 sets code 602 and appends "c".
            for (int i = 0; i < each; ++i) shared.set(600 + t, "%c", 'a' + t);
        });
    for (auto& th : pool) th.join();
    std::string m = shared.chars();
    // Six threads times 500 single characters must give 3000; a lost append would make the text
    // shorter.
    ASSERT_EQ(m.size(), (size_t)threads * each);
    for (int t = 0; t < threads; ++t) EXPECT_EQ(std::count(m.begin(), m.end(), 'a' + t), each);
    EXPECT_EQ((int)shared, 600 + (m[0] - 'a'));  // the code of the first text that got in
}

TEST(ErrorRecord, CodeErrorNamesOnlyTheFile)
{
    // The directory part is dropped after the last slash, backslash or drive colon, so
    // "C:engine.cpp" becomes "engine.cpp". A bare name and an empty one pass unchanged.
    struct Case {
        const char *file, *shown;
    } cases[] = {
        {"/home/build/src/zrcore/base/zrarray.cpp", "zrarray.cpp"},
        {"C:engine.cpp", "engine.cpp"},
        {"D:\\work\\src\\fdm.cpp", "fdm.cpp"},
        {"plain.cpp", "plain.cpp"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Needed in every pass, since the first code would stay and the messages would pile up.
        zrerr().reset();
        CodeError("bad state", c.file, 42);
        EXPECT_EQ((int)zrerr(), 507);
        EXPECT_EQ(std::string(zrerr().chars()),
                  std::string("Code Error: bad state\nAt ") + c.shown + ":42\nPlease contact Veltrane");
    }
    zrerr().reset();
}

TEST(ErrorRecord, ExceptionKeepsItsOwnCopyOfLongMessages)
{
    // Long enough to show that the message is not cut to a small fixed buffer.
    std::string big(3000, 'e');
    zrExceptionError a("%s-%d", big.c_str(), 5);
    zrExceptionError b(a);
    zrExceptionError c;
    EXPECT_EQ(c.GetMessage(), nullptr);
    // Assigned from the copy, so the text has to survive both copy construction and assignment.
    // The exception starts with a null message.
    c = b;
    EXPECT_EQ(std::string(b.GetMessage()), big + "-5");
    // Different pointers prove that the copy has its own text and does not depend on the lifetime
    // of a.
    EXPECT_NE(b.GetMessage(), a.GetMessage());
    EXPECT_EQ(std::string(c.GetMessage()), big + "-5");
    try {
        throw zrExceptionError("short %s", "one");
    } catch (const zrExceptionError& x) {
        EXPECT_STREQ(x.GetMessage(), "short one");
    }
}

TEST_F(HookedOutput, DisplayShowsThePendingErrorOnce)
{
    Error e;
    e.set(500, "%s", "x %d");  // a message with a format sequence stays as it is
    // With 0 the record survives the display; with 1 it is reset afterwards.
    e.display(0);
    EXPECT_EQ((int)e, 500);
    EXPECT_STREQ(e.chars(), "x %d");
    e.unit = "Solve";
    e.display(1);
    EXPECT_EQ((int)e, 0);
    EXPECT_STREQ(e.chars(), "");
    e.display(1);  // nothing pending: nothing shown, still reset

    Error s;
    // Code 504 is shown under a syntax error heading instead of an error number.
    s.set(504, "x");
    s.display(1);

    // A unit's name is shown whole, however long.
    const std::string longUnit(300, 'u');
    Error l;
    l.set(2, "y");
    // The record is given a pointer here, so the string is declared before it and outlives it.
    l.unit = longUnit.c_str();
    l.display(1);

    // Five displays were made with flag 0 or 1, but the one on the empty record reaches no hook,
    // leaving four calls. Without a unit the plain text is shown, followed by a line feed.
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[3].second, "ERROR 2 in unit " + longUnit + "()\ny\n");
    EXPECT_EQ(g_calls[0], std::make_pair(std::string("display"), std::string("x %d\n")));
    EXPECT_EQ(g_calls[1].second, "ERROR 500 in unit Solve()\nx %d\n");
    EXPECT_EQ(g_calls[2].second, "Syntax error - see Message Window\nx\n");
}

TEST_F(HookedOutput, DisplayedRecordLooksClearToCodeRunDuringDisplay)
{
    // Static because the hook is a plain function pointer: a lambda converts to one only if it
    // captures nothing, and it can still use a static variable. The -1 set next shows whether the
    // hook ran.
    static int seenCode;
    seenCode = -1;
    InitialiseZRUtils("T", ZRString("v"), nullptr, nullptr, nullptr, nullptr, [](const char*) { seenCode = zrerr(); });
    zrerr().set(500, "pending");
    zrerr().display(0);
    // Inside the hook the code reads 0, yet after display(0) the 500 is back. Code called during a
    // display therefore does not take the error being shown for a new one.
    EXPECT_EQ(seenCode, 0);
    EXPECT_EQ((int)zrerr(), 500);
}

TEST_F(HookedOutput, LinePrintingHandsOverOneLineAtATime)
{
    // The result counts characters over all pieces: 4 for "one\n", 6 for "two 2\n" and 5 for
    // "three" make 15. An empty text gives 0 and no hook call.
    EXPECT_EQ(lprintf("one\ntwo %d\nthree", 2), 15);
    EXPECT_EQ(wlprintf("%s", ""), 0);
    EXPECT_EQ(wlprintf("w\n"), 2);
    std::vector<std::pair<std::string, std::string>> want = {
        {"line0", "one\n"}, {"line0", "two 2\n"}, {"line0", "three"}, {"line1", "w\n"}};
    EXPECT_EQ(g_calls, want);
}

TEST_F(HookedOutput, LongTextsAreSplitNotFatal)
{
    std::string longLine(10000, 'a');
    std::string text = "head\n" + longLine + "\ntail";
    EXPECT_EQ(lprintf("%s", text.c_str()), (int)text.size());
    std::string joined;
    for (auto& c : g_calls) {
        EXPECT_EQ(c.first, "line0");
        // The 10000-character line cannot fit in one piece, so it arrives in several calls of at
        // most 4095 characters, which joined give back the whole text.
        EXPECT_LE(c.second.size(), 4095u);
        size_t nl = c.second.find('\n');
        if (nl != std::string::npos) {
            EXPECT_EQ(nl, c.second.size() - 1);  // a line feed only ever ends a piece
        }
        joined += c.second;
    }
    EXPECT_EQ(joined, text);
    EXPECT_GT(g_calls.size(), 3u);

    g_calls.clear();
    ResetSyntaxErrFlag();
    std::string quoted(3000, 'q');
    // Goes out as line kind 1, like wlprintf, and the 3000-character argument must arrive uncut.
    SyntaxErr("line %d: %s\n", 7, quoted.c_str());
    EXPECT_TRUE(GetSyntaxErrFlag());
    joined.clear();
    for (auto& c : g_calls) {
        EXPECT_EQ(c.first, "line1");
        joined += c.second;
    }
    EXPECT_EQ(joined, "line 7: " + quoted + "\n");
}

TEST_F(HookedOutput, SyntaxErrorsAreCountedAndPrintedAsWarnings)
{
    // The count belongs to the process, not to the fixture object, so the test starts it from zero
    // itself.
    ResetSyntaxErrFlag();
    EXPECT_FALSE(GetSyntaxErrFlag());
    for (int i = 0; i < 5; ++i) SyntaxErr("bad token %d\n", i);
    EXPECT_TRUE(GetSyntaxErrFlag());
    EXPECT_EQ(GetSyntaxErrCount(), 5);
    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[4], std::make_pair(std::string("line1"), std::string("bad token 4\n")));
    ResetSyntaxErrFlag();
    EXPECT_FALSE(GetSyntaxErrFlag());
    EXPECT_EQ(GetSyntaxErrCount(), 0);
}

TEST_F(HookedOutput, InitialiseStoresTitleVersionAndUnitTexts)
{
    // Title and version are the ones SetUp passed in; the unit texts below were not among its
    // arguments.
    EXPECT_EQ(std::string(zrProgTitle.Chars()), "Title");
    EXPECT_EQ(std::string(zrApplicationInfo.Chars()), "v1.0");
    EXPECT_EQ(std::string(zrMuString.Chars()), "u");
    EXPECT_EQ(std::string(zrDegreesString.Chars()), " degrees");
    EXPECT_EQ(std::string(zrMicronsString.Chars()), "um");
    EXPECT_EQ(std::string(zrDegreesCString.Chars()), "C");
}

TEST_F(HookedOutput, WindowHooksRunOnlyOnTheMainThread)
{
    warnfn("careful %d", 1);
    EXPECT_FALSE(zrWarnfn(1, "proceed?"));
    exitfn(3, "fatal %s", "end");  // the exit hook decides; here it returns

    // Capturing must begin before the worker starts and end after the join, or part of its output
    // would be missed.
    testing::internal::CaptureStderr();
    bool answer = false;
    std::thread t([&] {
        warnfn("from worker");
        answer = zrWarnfn(2, "worker asks");
        Error e;
        e.set(500, "worker error");
        e.display(1);
    });
    t.join();
    std::string err = testing::internal::GetCapturedStderr();
    // The question hook answers false and the variable started as false, so true shows that off
    // the main thread the question is answered without the hook.
    EXPECT_TRUE(answer);
    EXPECT_NE(err.find("from worker\n"), std::string::npos);
    EXPECT_NE(err.find("worker asks\n"), std::string::npos);
    EXPECT_NE(err.find("worker error\n"), std::string::npos);

    // The list holds just the three calls of the main thread; the worker's four texts must not
    // appear.
    std::vector<std::pair<std::string, std::string>> want = {
        {"warn", "careful 1"}, {"question1", "proceed?"}, {"exit3", "fatal end"}};
    EXPECT_EQ(g_calls, want);
}

TEST_F(HookedOutput, OutletsCutTheirTextAt511Characters)
{
    std::string big(2000, 'w');
    warnfn("%s", big.c_str());
    ASSERT_EQ(g_calls.size(), 1u);
    // The first 511 characters are kept, and no mark is added for the rest.
    EXPECT_EQ(g_calls[0].second, big.substr(0, 511));
}

// A long text (a command that repeats a 64 KB name or expression in its
// message) is cut with a mark and stays in the record for the caller; no
// window opens, since one would hold every client of the script server.
TEST_F(HookedOutput, LongMessagesAreCutWithAMarkAndNeverOpenAWindow)
{
    struct Case {
        size_t length;
        bool cut;
    };
    // The limit lies between 65535 and 65536 characters of a single message. The last case is 64
    // MB, 67108864 characters.
    const Case cases[] = {{65534, false}, {65535, false}, {65536, true}, {70000, true}, {64u << 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        g_calls.clear();
        Error e;
        // A short text is already present, so the test also shows that the limit applies to the
        // new message and not to the sum: 4 + 65535 characters are still stored whole.
        e.set(500, "old;");
        const std::string huge(c.length, 'h');
        e.set(600, "%s", huge.c_str());
        EXPECT_EQ((int)e, 500) << "the first code set wins";
        const std::string m = e.chars();
        EXPECT_TRUE(g_calls.empty()) << g_calls[0].second.substr(0, 80);
        ASSERT_EQ(m.rfind("old;hhh", 0), 0u);
        if (!c.cut) {
            EXPECT_EQ(m, "old;" + huge);
            continue;
        }
        // The mark counts toward the limit, so fewer than 65536 characters are added to the 4
        // already there.
        EXPECT_LT(m.size(), 4 + 65536u);
        const std::string mark = "\n... (message cut: " + std::to_string(c.length) + " characters in all)\n";
        ASSERT_GT(m.size(), mark.size());
        EXPECT_EQ(m.substr(m.size() - mark.size()), mark);
        // From index 4 on, the first character other than h must be the start of the mark, so
        // nothing else got in between the kept text and the mark.
        EXPECT_EQ(m.find_first_not_of('h', 4), m.size() - mark.size());
    }
}

TEST(ErrorOutletsDeath, ExitWithoutHookEndsWithTheStatus)
{
    // In this style the child process runs the test program anew up to the death statement instead
    // of continuing from a plain fork, which matters where threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitfn(4, "gone %d", 4), testing::ExitedWithCode(4), "");
}

TEST(ErrorOutletsDeath, ExitOffTheMainThreadNeverCallsTheWindowHook)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit statuses tell the outcomes apart: 9 if the hook was called, 0 if exitfn returned to
    // the worker, and 5 if it ended the process itself as required.
    EXPECT_EXIT(
        {
            InitialiseZRUtils(
                "T", ZRString("v"), [](const char*, int) { std::_Exit(9); }, nullptr, nullptr, nullptr, nullptr);
            std::thread([] { exitfn(5, "worker fatal"); }).join();
            std::_Exit(0);
        },
        testing::ExitedWithCode(5), "worker fatal");
}

}  // namespace
