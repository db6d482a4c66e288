// The Messages and Warnings pages: how printed pieces join into lines, the
// line cap, and output from worker threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// The sash headers test the toolkit's settings before they include them.
#include <wx/defs.h>
#include <wx/laywin.h>
#include <wx/listbox.h>
#include <wx/notebook.h>

#include "app_env.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrrunctrl.h"

namespace {

// Rows come back as UTF-8 in list order. One row can itself hold a line feed, so the number of
// rows is not the number of text lines.
std::vector<std::string> Lines(wxListBox* box)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < box->GetCount(); ++i) out.emplace_back(box->GetString(i).utf8_str());
    return out;
}

class Messages : public ::testing::Test {
protected:
    // All tests share one application object, so each starts by emptying what an earlier one left.
    // The queue is written out first: text still waiting there would otherwise turn up in the
    // lists and the tap after they had been cleared.
    void SetUp() override
    {
        apptest::App().WriteMessageQueue();
        apptest::App().getMessagesListBox()->Clear();
        apptest::App().ClearWarnings();
        apptest::ClearTap();
    }
};

// A piece without a line feed leaves its line open, and the next piece is added to it. So "\n"
// after "abc" only closes that line, while "\n" after "abc\n" finds no open line and adds an empty
// row.
TEST_F(Messages, PiecesJoinIntoLines)
{
    struct Row {
        const char* name;
        std::vector<const char*> pieces;
        std::vector<std::string> lines;
    };
    // clang-format off
    const Row rows[] = {
        {"two pieces make one line", {"abc", "def\n"}, {"abcdef"}},
        {"the next piece starts a new line", {"abc", "def\n", "ghi\n"}, {"abcdef", "ghi"}},
        {"a lone line feed ends the open line", {"abc", "\n", "x\n"}, {"abc", "x"}},
        {"a lone line feed after a complete line is an empty line", {"abc\n", "\n"}, {"abc", ""}},
        {"an empty text changes nothing", {"abc", "", "d\n"}, {"abcd"}},
        {"line feeds inside a text stay in one list line", {"a\nb\n"}, {"a\nb"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wxListBox* box = apptest::App().getMessagesListBox();
        // Every row of the table ends in a line feed, so no open line carries over into the next
        // row's first piece.
        box->Clear();
        for (const char* p : row.pieces) apptest::App().PrintMessage(p);
        EXPECT_EQ(Lines(box), row.lines);
    }
}

TEST_F(Messages, ListKeepsAtMostFourHundredAndOneLines)
{
    wxListBox* box = apptest::App().getMessagesListBox();
    for (int i = 1; i <= 402; ++i) apptest::App().PrintMessage(ZRString(("line " + std::to_string(i) + "\n").c_str()));
    const std::vector<std::string> l = Lines(box);
    ASSERT_EQ(l.size(), 401u);
    EXPECT_EQ(l.front(), "line 2");
    EXPECT_EQ(l.back(), "line 402");
    for (int i = 403; i <= 1000; ++i)
        apptest::App().PrintMessage(ZRString(("line " + std::to_string(i) + "\n").c_str()));
    EXPECT_EQ(box->GetCount(), 401u);
    // After 1000 lines the top row is 1000 - 401 + 1 = 600.
    EXPECT_EQ(std::string(box->GetString(0).utf8_str()), "line 600");
}

TEST_F(Messages, WarningBringsItsPageForwardUnlessDeferred)
{
    zrApp& app = apptest::App();
    wxNotebook* nb = app.getNotebookWindow();
    app.ShowMessages();
    ASSERT_EQ(nb->GetCurrentPage()->GetId(), ZRID_MESSAGES);
    // With deferral on, the warning sign lights at once but the page changes only when events are
    // pumped.
    app.DeferWarnings(true);
    app.PrintWarning("careful\n");
    EXPECT_EQ(nb->GetCurrentPage()->GetId(), ZRID_MESSAGES) << "deferred: the page stays until idle time";
    EXPECT_TRUE(app.getWarnSignal()->IsWarningShown());
    apptest::Pump();
    EXPECT_EQ(nb->GetCurrentPage()->GetId(), ZRID_WARNINGS);
    app.DeferWarnings(false);
    // The Messages page has to be in front again, or the next check would pass on the switch
    // already made. This time no pumping is needed.
    app.ShowMessages();
    app.PrintWarning("again\n");
    EXPECT_EQ(nb->GetCurrentPage()->GetId(), ZRID_WARNINGS);
    app.ClearWarnings();
    EXPECT_EQ(app.getWarningsListBox()->GetCount(), 0u);
    EXPECT_FALSE(app.getWarnSignal()->IsWarningShown());
}

// Window > Show Project Window brings the tree back when a warning's page
// covers it, as it does when the pane was closed.
TEST_F(Messages, ShowProjectWindowBringsTheTreeBackFromUnderTheWarnings)
{
    zrApp& app = apptest::App();
    wxNotebook* nb = app.getNotebookWindow();
    ASSERT_TRUE(nb && app.getTreeWindow());
    // Asks the handler directly for the menu item's state. GetSetEnabled is true only once a
    // handler has called Enable, so an event nobody handles counts as not enabled.
    auto menuEnabled = [&] {
        wxUpdateUIEvent u(ZRID_SHOWPRJWINDOW);
        u.SetEventObject(apptest::Frame());
        app.ProcessEvent(u);
        return u.GetSetEnabled() && u.GetEnabled();
    };
    app.PrintWarning("careful\n");
    ASSERT_EQ(nb->GetCurrentPage()->GetId(), ZRID_WARNINGS);
    EXPECT_TRUE(menuEnabled()) << "the tree is covered";
    wxCommandEvent show(wxEVT_MENU, ZRID_SHOWPRJWINDOW);
    app.ProcessEvent(show);
    EXPECT_EQ(nb->GetCurrentPage(), app.getTreeWindow());
    EXPECT_TRUE(app.getProjectSashWindow()->IsShown());
    EXPECT_FALSE(menuEnabled()) << "the tree is in view";
}

TEST_F(Messages, WorkerOutputWaitsForTheMainThreadAndMessagesComeFirst)
{
    zrApp& app = apptest::App();
    std::thread t([&] {
        app.PrintWarning("w from worker\n");
        app.PrintMessage("m from worker\n");
    });
    // Joining first makes sure both texts were printed before the tap is checked.
    t.join();
    EXPECT_TRUE(apptest::Tapped().empty()) << "nothing is drawn off the main thread";
    // Printing from the main thread first writes out what the worker left, then its own text. The
    // worker's message comes before its warning although it was printed second.
    app.PrintMessage("main\n");
    ASSERT_EQ(apptest::Tapped().size(), 3u);
    EXPECT_EQ(apptest::Tapped()[0].text, "m from worker\n");
    EXPECT_EQ(apptest::Tapped()[1].text, "w from worker\n");
    EXPECT_TRUE(apptest::Tapped()[1].warning);
    EXPECT_EQ(apptest::Tapped()[2].text, "main\n");
}

TEST_F(Messages, EightThreadsOfTenThousandLinesLoseNothingAndKeepTheirOrder)
{
    zrApp& app = apptest::App();
    const int kThreads = 8, kLines = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&app, t] {
            char buf[64];
            for (int i = 0; i < kLines; ++i) {
                std::snprintf(buf, sizeof buf, "%d %d\n", t, i);
                // Numbers 0, 7, 14 and so on are warnings: 1429 per thread, against 8571 messages.
                if (i % 7 == 0)
                    app.PrintWarning(buf);
                else
                    app.PrintMessage(buf);
            }
        });
    // The main thread writes while the workers print, as it does while it
    // waits for worker tasks.
    for (int k = 0; k < 200; ++k) {
        app.WriteMessageQueue();
        std::this_thread::yield();
    }
    for (std::thread& th : threads) th.join();
    // Takes what arrived after the last turn of the loop above; with the workers joined, nothing
    // more can follow.
    app.WriteMessageQueue();

    // Per thread and kind, the lowest number still acceptable.
    std::vector<int> nextMessage(kThreads, 0), nextWarning(kThreads, 0);
    size_t count = 0;
    for (const apptest::Line& l : apptest::Tapped()) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(l.text.c_str(), "%d %d", &t, &i), 2) << l.text;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        ++count;
        // Within a thread each kind keeps its order.
        std::vector<int>& next = l.warning ? nextWarning : nextMessage;
        // Gaps are allowed, since message 8 follows 6 when 7 was a warning, but a repeated or
        // earlier number fails. Lost lines show up in the total instead.
        EXPECT_GT(i, next[t] - 1);
        next[t] = i + 1;
    }
    EXPECT_EQ(count, size_t(kThreads * kLines));
    // The tap saw all 80000 lines, while the list keeps to its cap.
    EXPECT_LE(app.getMessagesListBox()->GetCount(), 401u);
}

}  // namespace
