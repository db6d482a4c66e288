// The chart window in a program of its own: only the toolkit started, no
// application class that registers image handlers.  The chart library's
// start-up registers those its windows read (the tool bar's pictures are
// PNG) and write (PCX export), so a chart window opens and plots without
// the toolkit reporting an error (which it would show in a message box
// that waits for a click).  A program of its own: image handlers are
// global, and the other window tests register them all at start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toolbar.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"

namespace {

// What the toolkit logs, kept instead of shown.
class KeptLog : public wxLog {
public:
    std::vector<std::string> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Error) errors.push_back(std::string(msg.utf8_str()));
    }
};

void Pump()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

TEST(ChartProgram, OpensAChartWindowWithNoHandlersRegisteredBeforeIt)
{
    static char name[] = "chart_program_test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    auto* log = new KeptLog;
    delete wxLog::SetActiveTarget(log);
    ASSERT_EQ(wxImage::FindHandler(wxBITMAP_TYPE_PNG), nullptr) << "the toolkit registered PNG itself";

    zvInitialise(nullptr, nullptr);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_PNG), nullptr);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_PCX), nullptr);
    const int n = 100;
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = float(i);
        y[size_t(i)] = float(i % 7);
    }
    auto* w = new zvChart(nullptr, "chart program", 0, n - 1, 600, 400);
    w->SetXData(x.data(), "x", 0);
    w->SetYData(y.data(), "y", 0);
    Pump();
    w->Plot();
    Pump();
    EXPECT_GT(w->GetList()->end, 0u) << "nothing plotted";
    // The tool bars' pictures were read.
    int tools = 0;
    std::function<void(wxWindow*)> walk = [&](wxWindow* p) {
        for (wxWindow* c : p->GetChildren()) {
            if (auto* bar = wxDynamicCast(c, wxToolBar))
                for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
                    const wxToolBarToolBase* t = bar->GetToolByPos(int(i));
                    if (t && t->IsButton()) {
                        ++tools;
                        EXPECT_TRUE(t->GetNormalBitmap().IsOk()) << "tool " << i;
                    }
                }
            walk(c);
        }
    };
    walk(w);
    EXPECT_GT(tools, 0) << "the chart window has no tool bar";
    std::string all;
    for (const std::string& e : log->errors) all += "[" + e + "]";
    EXPECT_TRUE(log->errors.empty()) << all;
    w->Destroy();
    Pump();
    zvZentavis::CloseDown();
    wxEntryCleanup();
}

// A reader's error box with only the toolkit started (its stand-in
// application is a console one, as in a tool that reads chart files):
// finding the box's parent must not ask that stand-in for a top window.
TEST(BoxWithoutApplication, AReadersErrorIsAnsweredWithoutAnApplicationObject)
{
    static int boxes = 0;
    static wxWindow* parent = reinterpret_cast<wxWindow*>(1);
    const zrMessageBoxFn old = zrSetMessageBoxSeam([](const wxString&, const wxString&, long, wxWindow* p) {
        ++boxes;
        parent = p;
        return int(wxOK);
    });
    ASSERT_TRUE(wxInitialize());
    ASSERT_EQ(dynamic_cast<wxApp*>(wxAppConsole::GetInstance()), nullptr) << "an application object exists";
    zvError("damaged chart file", nullptr);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(parent, nullptr);
    wxUninitialize();
    zrSetMessageBoxSeam(old);
}

}  // namespace
