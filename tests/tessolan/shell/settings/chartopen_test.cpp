// Tools > "Open &Chart file" (command 2703) as the user reaches it: the
// file selector answered through its seam, vector, line and array charts
// opened in windows of their kinds under the main window; a cancelled
// selector opens nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/toplevel.h>

#include "tessolan/shell/tsapp.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/zentavis/zvarraywindow.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvvector.h"

namespace {

// One answered call of the selector, its texts copied as UTF-8 so that the tests can compare them
// with plain literals. Of the parent window just its presence is kept.
struct SelectorCall {
    std::string message, extension, wildcard;
    bool hasParent;
};
// SetUp empties this list, so its size counts the calls of the running test. The answer below is
// not reset there; each test sets it before it opens the menu item.
std::vector<SelectorCall> selectorCalls;
std::string selectorAnswer;

// Records the request and returns selectorAnswer at once, so no real dialog waits for a user. An
// empty answer stands for a cancelled selector.
wxString AnswerSelector(const wxString& message, const wxString&, const wxString&, const wxString& extension,
                        const wxString& wildcard, int, wxWindow* parent)
{
    selectorCalls.push_back(SelectorCall{std::string(message.utf8_str()), std::string(extension.utf8_str()),
                                         std::string(wildcard.utf8_str()), parent != nullptr});
    return wxString::FromUTF8(selectorAnswer.c_str());
}

void ChartOpenPump()
{
    // Several rounds, because handling one event or idle call can queue another.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// The cast also matches derived classes, so asking for zvFrame finds chart windows of different
// kinds. Windows already being deleted are skipped. The result is a copy, which lets a caller
// destroy windows while looping over it.
template <class T>
std::vector<T*> ChartWindowsOf()
{
    std::vector<T*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (T* t = dynamic_cast<T*>(w))
            if (!t->IsBeingDeleted()) out.push_back(t);
    return out;
}

std::string ChartFixtureFolder()
{
    static std::string folder;
    // Made at the first call and shared afterwards. mkdtemp fills in the template in place, and
    // the string copies it before the local array goes.
    if (folder.empty()) {
        char tmpl[] = "/tmp/tessolan_charts_XXXXXX";
        folder = mkdtemp(tmpl);
    }
    return folder;
}

void OpenChartFromMenu()
{
    // A failed assertion here leaves this helper, not the test that called it.
    wxWindow* top = wxTheApp->GetTopWindow();
    ASSERT_NE(top, nullptr);
    wxCommandEvent e(wxEVT_MENU, TSID_OPENCHART);
    e.SetEventObject(top);
    top->GetEventHandler()->ProcessEvent(e);
    ChartOpenPump();
}

class OpenChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = zrSetFileSelectorSeam(AnswerSelector);
        selectorCalls.clear();
    }
    void TearDown() override
    {
        zrSetFileSelectorSeam(previous);
        for (zvFrame* f : ChartWindowsOf<zvFrame>()) f->Destroy();
        // Destroy on a frame is deferred, so the events are pumped to let the windows go before
        // the next test counts them.
        ChartOpenPump();
        zvErrorRaised = 0;
    }
    zrFileSelectorFn previous = nullptr;
};

TEST_F(OpenChart, TheItemIsEnabledAndOpensVectorAndLineChartsInTheirWindows)
{
    ASSERT_TRUE(zvIsInitialised());
    wxWindow* top = wxTheApp->GetTopWindow();
    ASSERT_NE(top, nullptr);
    wxUpdateUIEvent u(TSID_OPENCHART);
    u.SetEventObject(top);
    top->GetEventHandler()->ProcessEvent(u);
    // The item counts as disabled only when a handler has explicitly set it so.
    EXPECT_TRUE(!u.GetSetEnabled() || u.GetEnabled());

    zvVectorW v;
    // The same 2 by 2 matrix is passed twice through its row pointers, with inclusive index bounds
    // 0 to 1.
    double a[2][2] = {{1, 0}, {0, 1}};
    double* rows[2] = {a[0], a[1]};
    v.SetData(rows, rows, 0, 1, 0, 1);
    v.SetXData(0.f, 1.f, "x");
    v.SetYData(0.f, 1.f, "y");
    selectorAnswer = ChartFixtureFolder() + "/field.cht";
    ASSERT_TRUE(v.ExportData(selectorAnswer.c_str()));
    OpenChartFromMenu();
    ASSERT_EQ(selectorCalls.size(), 1u);
    EXPECT_EQ(selectorCalls[0].message, "Select a chart file");
    EXPECT_EQ(selectorCalls[0].extension, "cht");
    EXPECT_EQ(selectorCalls[0].wildcard, "*.cht");
    EXPECT_FALSE(selectorCalls[0].hasParent);
    const std::vector<zvVector*> vectors = ChartWindowsOf<zvVector>();
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(vectors[0]->GetParent(), top);
    EXPECT_GT(vectors[0]->GetList()->end, 0u) << "plotted";

    selectorAnswer = ChartFixtureFolder() + "/line.cht";
    std::ofstream(selectorAnswer) << "";
    zvChartW line(0, 3);
    const float x[4] = {0, 1, 2, 3}, y[4] = {1, 2, 0, 3};
    line.SetXData(x, "x", 0);
    line.SetYData(y, "y", 0);
    ASSERT_TRUE(line.ExportData(selectorAnswer.c_str(), true));
    OpenChartFromMenu();
    EXPECT_EQ(ChartWindowsOf<zvChart>().size(), 1u);

    zvArrayW array;
    // Bounds are inclusive, so 0 to 2 gives a 3 by 3 array, with d[2][2] = 4 as its largest value.
    // It must be freed with the bounds it was made with.
    float** d = farray2D(0, 2, 0, 2);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j) d[i][j] = float(i * j);
    array.SetData(d, 0, 2, 0, 2);
    free_farray2D(d, 0, 2, 0, 2);
    array.SetXData(0.f, 1.f, "x");
    array.SetYData(0.f, 1.f, "y");
    array.SetGraphTitle("map");
    selectorAnswer = ChartFixtureFolder() + "/map.cht";
    ASSERT_TRUE(array.ExportData(selectorAnswer.c_str()));
    OpenChartFromMenu();
    const std::vector<zvArray*> arrays = ChartWindowsOf<zvArray>();
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0]->GetTitle(), "map");
    EXPECT_GT(arrays[0]->GetList()->end, 0u);
}

TEST_F(OpenChart, ACancelledSelectorOpensNothing)
{
    selectorAnswer = "";
    // Counts frames of whatever chart kind, so an unexpected window of another kind would show
    // too. The single selector call proves that the command did run.
    const size_t before = ChartWindowsOf<zvFrame>().size();
    OpenChartFromMenu();
    EXPECT_EQ(selectorCalls.size(), 1u);
    EXPECT_EQ(ChartWindowsOf<zvFrame>().size(), before);
}

}  // namespace
