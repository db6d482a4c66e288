// The line chart window: a chart frame that is itself the line chart, with
// a toolbar above the canvas that chooses the tool from a drop-down, steps
// through the datasets and shows the tools' read-outs.
#ifndef ZRCORE_ZENTAVIS_ZVCHARTWINDOW_H
#define ZRCORE_ZENTAVIS_ZVCHARTWINDOW_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/toolbar.h>

#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchart.h"

class wxChoice;
class wxPopupTransientWindow;
class wxStaticText;
class wxTextCtrl;
class zvChart;

enum {
    ZV_TB_TOOL = 11037,
    ZV_TB_DATASET = 11045,
    ZV_TB_LABEL1 = 11046,
    ZV_TB_LABEL2 = 11047,
    ZV_TB_READOUT1 = 11048,
    ZV_TB_READOUT2 = 11049,
    ZV_TB_READOUT3 = 11050,
    ZV_TB_WIDTH = 11051,
    ZV_TB_POINTER = 11053,
    ZV_TB_ZOOM = 11054,
    ZV_TB_PEAK = 11055,
    ZV_TB_DISTANCE = 11056,
    ZV_TB_CROSSHAIR = 11057
};

class zvChartTBar : public wxToolBar {
public:
    explicit zvChartTBar(zvChart* window);
    // The drop-down's choice t (11053 .. 11057): the button's picture and
    // tip, the captions and the tool.
    void SelectTool(int t);
    // Opens the drop-down of tools (a one-column tool bar in a popup).
    void ShowToolsDropDown();
    void SetReadouts(const std::string& a, const std::string& b, const std::string& c);
    void ShowDataset(int d);

    int currentCommand = 11038;
    wxStaticText* label1 = nullptr;
    wxStaticText* label2 = nullptr;
    wxTextCtrl* datasetIndex = nullptr;
    wxTextCtrl* readout1 = nullptr;
    wxTextCtrl* readout2 = nullptr;
    wxTextCtrl* readout3 = nullptr;
    wxChoice* widthChoice = nullptr;
    wxPopupTransientWindow* dropDown = nullptr;

private:
    void OnToolsDropDown(wxCommandEvent& e);
    void OnSelectTools(wxCommandEvent& e);
    void OnClickTool(wxCommandEvent& e);
    void OnWidthChoice(wxCommandEvent& e);
    zvChart* window;
};

class zvChart : public zvFrame, public zvChartW {
public:
    zvChart(wxWindow* parent, const char* title, int first, int last, int width, int height);
    ~zvChart() override;

    virtual void Plot(bool refresh);
    void Plot() override { zvChartW::Plot(); }
    void SelectDataset(int d) override;
    void SetReadouts(const std::string& a, const std::string& b, const std::string& c) override;
    zvChartTBar* GetToolBarW() const { return toolbar; }

private:
    void OnSize(wxSizeEvent& e);
    zvChartTBar* toolbar = nullptr;
};

// Shows x-y data in a new line chart window.
void zvQuickPlot(int first, int last, const float* x, const float* y, const char* title, const char* xTitle,
                 const char* yTitle);
void zvQuickPlot(int first, int last, const double* x, const double* y, const char* title, const char* xTitle,
                 const char* yTitle);

ZRCORE_API_END
#endif
