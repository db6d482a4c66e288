// The line chart's editing dialogs: the chart dialog (title, notes, the x
// column, one y scale for all, which datasets are plotted, four datasets a
// page) and the axis dialog of one column's settings record; and the
// numbered dataset style records an application lends its charts.
#ifndef ZRCORE_ZENTAVIS_ZVCHARTEDIT_H
#define ZRCORE_ZENTAVIS_ZVCHARTEDIT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>
#include <vector>

#include "zrcore/dialogs/ddialog.h"
#include "zrcore/zentavis/zvchart.h"

class wxTextCtrl;

class zvEdChart : public DDialog {
public:
    zvEdChart(wxWindow* parent, zvChartW* chart);
    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    int CmEdAxis(zvChartAxis* record, int number);
    int pageStart = 1;

private:
    zvChartW* chart;
    wxTextCtrl* notesText = nullptr;
};

// The axis dialog of `record`: number 0 the x-axis form, k > 0 the form of
// dataset k.  1 OK, 2 cancelled (also without a record).
int zvChartAxisDialog(wxWindow* parent, zvChartW* chart, zvChartAxis* record, int number);

// Numbered style records kept in a style file of the per-user settings
// folder (or the library's data folder), lent to charts by Register.
class zvChartApp {
public:
    zvChartApp() = default;
    ~zvChartApp();
    zvChartApp(const zvChartApp&) = delete;
    zvChartApp& operator=(const zvChartApp&) = delete;
    // count records (at most 1024) from the style file `fileName`.
    void Initialise(const char* fileName, int count);
    void Register(zvChartW& chart);
    const std::string& Path() const { return path; }
    zvChartAxis* Records() { return records.data(); }
    int Count() const { return int(records.size()); }

private:
    std::string path;
    std::vector<zvChartAxis> records;
};

ZRCORE_API_END
#endif
