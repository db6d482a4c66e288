/*
 * Tests a stream buffer that takes over an output stream and hands the collected text to a
 * callback at each flush, and a diagnostics object that warns and collects distinct lines. The
 * stream callbacks record into globals under one mutex; the fixture empties these before each
 * test, and the tests compare them once writing is done. The diagnostics test installs a hook
 * through InitialiseZRUtils, which fills a global of its own, and passes null in its place at the
 * end.
 */
#include "zrcore/base/zrstreambuf.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"

namespace {

// Guards the three containers below, because the thread test runs the callback on four threads at
// once. The tests read them without the lock, after the writers have finished.
std::mutex gMutex;
std::vector<std::string> gText, gCounted;
std::map<std::thread::id, std::vector<std::string>> gByThread;

void textCallback(const char* s)
{
    std::lock_guard<std::mutex> g(gMutex);
    gText.emplace_back(s);
    gByThread[std::this_thread::get_id()].emplace_back(s);
}
// Returns int where textCallback returns void, so Open is used with both kinds of function. It
// fills its own list, which shows which callback got a text.
int countedCallback(const char* s)
{
    std::lock_guard<std::mutex> g(gMutex);
    gCounted.emplace_back(s);
    return 0;
}

class StreambufTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gText.clear();
        gCounted.clear();
        gByThread.clear();
    }
    std::ostringstream plain;  // the stream's own destination
};

TEST_F(StreambufTest, CallbackSeesExactlyWhatWasWrittenBetweenFlushes)
{
    zrStreambuf buf(&plain);
    // Constructing the buffer does not redirect yet: this text still goes to the stream's own
    // destination.
    plain << "before";
    buf.Open(textCallback);
    EXPECT_TRUE(buf.IsOpen());
    plain << "ab" << 'c' << 42;
    EXPECT_TRUE(gText.empty()) << "no flush yet";
    // std::endl writes the line break and then flushes, so "ab", 'c' and 42 arrive with it as one
    // text, "abc42\n".
    plain << std::endl;
    plain << std::flush;  // nothing written since: an empty text
    plain << "x" << std::flush;
    EXPECT_EQ(gText, (std::vector<std::string>{"abc42\n", "", "x"}));
    // str() reads the string buffer inside the ostringstream, not the one currently installed, so
    // it shows what arrived there even while redirected.
    EXPECT_EQ(plain.str(), "before");
}

TEST_F(StreambufTest, CloseRestoresAndReopenReplacesCallback)
{
    {
        zrStreambuf buf(&plain);
        buf.Open(textCallback);
        plain << "one" << std::endl;
        buf.Open(countedCallback);  // the counted one, and still redirected
        plain << "two" << std::endl;
        buf.Open();  // redirected, text dropped
        plain << "three" << std::endl;
        buf.Close();
        EXPECT_FALSE(buf.IsOpen());
        plain << "four" << std::endl;
        buf.Close();  // closing a closed buffer changes nothing
        buf.Open(textCallback);
        // Not flushed before the buffer is destroyed, so "five" shows up neither in gText nor in
        // the stream.
        plain << "five";
        // The destructor gives the stream its own buffer back.
    }
    plain << "six" << std::flush;
    EXPECT_EQ(gText, (std::vector<std::string>{"one\n"}));
    EXPECT_EQ(gCounted, (std::vector<std::string>{"two\n"}));
    EXPECT_EQ(plain.str(), "four\nsix");
}

TEST_F(StreambufTest, CapturesStandardOutputAtEachFlush)
{
    zrStreambuf buf(&std::cout);
    // Taken before Open so that the pointer can be compared after Close.
    std::streambuf* own = std::cout.rdbuf();
    buf.Open(textCallback);
    std::cout << "line " << 1 << std::endl;
    std::cout << "line " << 2.5 << '\n';
    std::cout.flush();
    buf.Close();
    EXPECT_EQ(std::cout.rdbuf(), own);
    EXPECT_EQ(gText, (std::vector<std::string>{"line 1\n", "line 2.5\n"}));
}

// Worker threads write to a captured stream at the same time; each flush
// hands over the flushing thread's own text.
TEST_F(StreambufTest, ThreadsCollectTheirOwnText)
{
    zrStreambuf buf(&plain);
    buf.Open(textCallback);
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            // std::ostringstream::rdbuf() hides the base version and returns its built-in string
            // buffer; the cast reaches the one that returns the installed buffer. Writing to that
            // directly keeps the threads off the shared formatting and error state of the stream
            // object.
            std::streambuf* sb = static_cast<std::ostream&>(plain).rdbuf();  // the captured one
            for (int i = 0; i < kLines; ++i) {
                sb->sputn("t", 1);
                sb->sputc(static_cast<char>('0' + t));
                sb->sputn(" part\n", 6);
                // The callback runs on the thread that syncs, and that thread's id is the key in
                // gByThread.
                sb->pubsync();
            }
        });
    // No thread is joined until all are started, so their ids cannot be reused and four distinct
    // keys are certain.
    for (auto& t : ts) t.join();
    buf.Close();
    ASSERT_EQ(gByThread.size(), size_t(kThreads));
    for (auto& [id, texts] : gByThread) {
        ASSERT_EQ(texts.size(), size_t(kLines));
        for (const std::string& s : texts) {
            EXPECT_EQ(s, texts.front());
            // 1 for "t", 1 for the digit and 6 for " part\n". A piece from another thread would
            // change the text or its size.
            EXPECT_EQ(s.size(), 8u);
        }
    }
}

// --- calculation diagnostics --------------------------------------------------

std::vector<std::pair<int, std::string>> gLines;
void lineHook(int kind, const char* text) { gLines.emplace_back(kind, text); }

// The list counts from 1, hence the loop from 1 up to and including size().
std::vector<std::string> collected(const CalcDiagnostics& d)
{
    std::vector<std::string> out;
    for (int i = 1; i <= d.getLines().size(); ++i) out.emplace_back(d.getLines()[i].Chars());
    return out;
}

TEST(CalcDiagnosticsTest, WarnsEveryTimeCollectsEachLineOnce)
{
    InitialiseZRUtils("test", ZRString("1.0"), nullptr, nullptr, nullptr, lineHook, nullptr);
    gLines.clear();
    CalcDiagnostics d;
    EXPECT_EQ(d.getLevel(), 2);
    d.set("pml's ignored by real solver\n\n");
    d.set("pml's ignored by real solver\n\n");
    d.set("SFoverSample too low to resolve %s\n", "small features");
    // Without a line break at its end the text leaves the line open, and the next call continues
    // it.
    d.set("Calculations can be %s", "slow");  // one line given in two pieces
    d.set("%c\n", '!');
    // Once completed, this line equals one already collected and is dropped, although both pieces
    // still warn.
    d.set("Calculations can be ");  // the same line again, in pieces
    d.set("slow!\n");
    EXPECT_EQ(collected(d), (std::vector<std::string>{"pml's ignored by real solver\n\n",
                                                      "SFoverSample too low to resolve small features\n",
                                                      "Calculations can be slow!\n"}));
    // The first two calls give two lines each, the text and a blank one, and the other five give
    // one each: 4 + 5 = 9.
    ASSERT_EQ(gLines.size(), 9u) << "every call warns, one hook call per line";
    for (auto& l : gLines) EXPECT_EQ(l.first, 1);
    EXPECT_EQ(gLines[0].second, "pml's ignored by real solver\n");
    EXPECT_EQ(gLines[1].second, "\n");

    d.reset();
    EXPECT_EQ(d.getLines().size(), 0);
    gLines.clear();
    // Level 0 silences the hook but not the collecting, and the repeated line is still kept once.
    d.setLevel(0);
    d.set("Calculations can be slow\n");
    d.set("Calculations can be slow\n");
    EXPECT_TRUE(gLines.empty()) << "level 0 writes no warning";
    EXPECT_EQ(collected(d), (std::vector<std::string>{"Calculations can be slow\n"}));

    // An empty text has no last character: reported, then treated as a
    // text without a line break (it extends the last line by nothing).
    testing::internal::CaptureStderr();
    d.set("%s", "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("invalid index"), std::string::npos) << err;
    EXPECT_EQ(collected(d), (std::vector<std::string>{"Calculations can be slow\n"}));
    // Passes null for the hook again, so that later tests do not write to gLines.
    InitialiseZRUtils("test", ZRString("1.0"), nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(CalcDiagnosticsTest, GlobalInstanceStartsAtLevelTwoAndEmpty)
{
    // The test above works on a local object and leaves this one in its starting state.
    EXPECT_EQ(calcDiagnostics.getLevel(), 2);
    EXPECT_EQ(calcDiagnostics.getLines().size(), 0);
}

}  // namespace
