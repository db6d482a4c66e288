// The line chart: y values over one of up to two x columns, one curve per
// dataset, each with its own settings record (zvChartAxis) and y scale.
// Datasets are real (float) or complex (double); a complex dataset is drawn
// as its magnitude with its phase (in units of pi) in a strip below.  The
// chart selects a dataset by a click near its curve and marks it with 30
// handles; it is saved and exchanged as a ZVCHART text file, which is also
// what it puts on the clipboard.
#ifndef ZRCORE_ZENTAVIS_ZVCHART_H
#define ZRCORE_ZENTAVIS_ZVCHART_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <string>
#include <vector>

#include "zrcore/zentavis/zvchartaxis.h"
#include "zrcore/zentavis/zvwidget.h"

enum {
    ZV_CHART_MAX_X = 2,
    ZV_CHART_MAX_DATASETS = 1024,
    ZV_CHART_MAX_COMPLEX = 2,
    ZV_CHART_HANDLES = 30,
    // a chart file announcing more points than this is refused
    ZV_CHART_MAX_POINTS = 100000000
};

// One step of a phase curve in user units: a move or a draw to (x, y).
struct zvPhaseStep {
    double x, y;
    bool draw;
};
// The phase curve of z over x[first..last] in units of pi: where the phase
// wraps, the curve is drawn up to the edge (+1 or -1) at the interpolated x
// and continues from the other edge.
std::vector<zvPhaseStep> zvPhasePath(const float* x, const std::complex<double>* z, int first, int last);

// Bytes a chart file may ask the reader to hold in its columns.
extern const double zvChartMaxBytes;

class zvChartW : public zvZentavisW {
public:
    zvChartW(int first, int last);
    ~zvChartW() override;

    // Empties every column and the owned records; the selection, the
    // current x column, the chart title and the saved zoom limits stay.
    void Unalloc();

    // Each setter copies the caller's values over the index range; a call
    // over the limits (a third x column, a 1025th dataset, a complex
    // dataset beyond the second) is ignored.
    void SetXData(const float* x, const char* title, int styleIndex);
    void SetYData(const float* y, const char* title, int styleIndex);
    void SetYData(const std::complex<double>* z, const char* title, int styleIndex);
    // Per-point colour numbers of the last dataset added (drawn when its
    // record has colourMode 1).
    void SetLineColours(const int* colours);
    // Registered style records (not owned): records 1..n for styleIndex.
    void SetStyleRecords(zvChartAxis* records, int n);

    using zvZentavisW::SetGraphTitle;
    void SetGraphTitle(const char* title) { graphTitle = title ? title : ""; }
    const char* GetGraphTitle() const { return graphTitle.c_str(); }
    // Line ends CR LF and lone CR are stored as LF.
    void SetNotes(const char* text);
    const char* GetNotes() const { return notes.c_str(); }
    void ShowAxis(int which, bool show);

    virtual void Plot();
    virtual void SelectDataset(int d);
    void DoPaint(wxDC* dc) override;
    void CreateMenus() override;
    bool DoCommand(int id) override;
    void OnLeftDown(const PointT<int>& p) override;

    // Device point <-> user values of dataset d (its scale's limits at the
    // last plot); (0, 0) for a dataset outside 1..nDatasets.
    PointT<double> ToChartUserPt(PointT<int> p, int d) const;
    PointT<int> ToChartWicPt(const PointT<double>& p, int d) const;
    // The dataset whose curve passes nearest (vertically) to p, or 0.
    int LocateDataset(const PointT<int>& p) const;
    int getDatasetIdx() const;
    // The y value of dataset d at index i: the real value, or the
    // magnitude of a complex one.
    float YValue(int d, int i) const;
    const float* XValues(int column) const;
    const std::complex<double>* ComplexValues(int d) const;
    zvChartAxis* Axis(int column, bool x) const;
    const char* ColumnTitle(int column, bool x) const;
    int ColumnKind(int column, bool x) const;
    const PointT<int>* Handles() const { return handles; }
    bool IsComplex() const;
    // The plot box of the curves at the last plot (a complex chart's
    // magnitude part).
    int CurvesBottom() const { return curvesBottom; }

    // ---- file and clipboard
    // Takes a format that prints exactly one double; false (the previous
    // one kept) otherwise.
    bool SetExportFormat(const char* format);
    const char* GetExportFormat() const { return numberFormat.c_str(); }
    // The chart as text: the header when asked, then one row per index.
    std::string ExportText(bool header) const;
    // To the file, or to the clipboard without a path; false when it
    // cannot be written.
    bool ExportData(const char* path, bool header);
    // Replaces the chart with a chart file (not plotted); false with the
    // error box when the file is refused or short.
    bool ImportFile(const char* path);
    void CmExport(bool toFile, bool header);

    // ---- commands
    void CmEdAxes();
    void CmEdDataset(int d);
    // The window the chart's dialogs open over (none: they cannot open).
    wxWindow* DialogParent() const;
    void CmHideDataset(int d);
    void CmToolPointer();
    void CmToolZoom();
    void CmToolCrosshair();
    void CmToolDistance();
    void CmToolPeak();
    // The tools' three read-outs; a chart window shows them in its toolbar.
    virtual void SetReadouts(const std::string& a, const std::string& b, const std::string& c);
    const std::string& Readout(int i) const { return readout[i < 0 ? 0 : (i > 2 ? 2 : i)]; }
    // The peak tool's level: 0 half maximum, 1 1/e, 2 1/e^2.
    int peakWidthChoice = 0;
    void CmToolPrevSet() { SelectDataset(selected - 1 < 0 ? 0 : selected - 1); }
    void CmToolNextSet() { SelectDataset(selected + 1 < nDatasets ? selected + 1 : nDatasets); }
    // Empties and redraws the display list after a change of settings.
    void Redraw();

    int nXColumns = 0, nDatasets = 0;
    int currentX = 1;
    int hasYData = 0;
    int registered = 0;
    int oneYScale = 0;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int firstIndex, lastIndex;
    bool showXAxis = true, showYAxis = true;
    int selected = 0;
    bool zoomed = false;
    char savedLimits[6][18] = {};
    // the popup menu was opened at a point: commands apply to the curve there
    bool locateByPoint = false;
    PointT<int> locatePoint{0, 0};

private:
    void AXUnalloc();
    zvChartAxis* NewChartAxis(int index);
    zvChartAxis* ChooseAxis(int styleIndex, int index, bool dataset, const char* title);
    void RefreshSelHandles();
    void DrawSelHandles(wxDC* dc);
    void PHPlot(int d);
    bool ReadChart(FILE* f, const char* path);

    std::string xTitle[ZV_CHART_MAX_X + 1], yTitle[ZV_CHART_MAX_DATASETS + 1];
    int xKind[ZV_CHART_MAX_X + 1] = {}, yKind[ZV_CHART_MAX_DATASETS + 1] = {};
    zvChartAxis* xAxis[ZV_CHART_MAX_X + 1] = {};
    zvChartAxis* yAxis[ZV_CHART_MAX_DATASETS + 1] = {};
    float* xValues[ZV_CHART_MAX_X + 1] = {};
    float* yValues[ZV_CHART_MAX_DATASETS + 1] = {};
    std::complex<double>* zValues[ZV_CHART_MAX_COMPLEX + 1] = {};
    int* pointColours[ZV_CHART_MAX_DATASETS + 1] = {};
    int arrayBase = 0;
    std::string numberFormat = "%-12.6g";
    std::string graphTitle, notes;
    int nStyleRecords = 0;
    zvChartAxis* styleRecords = nullptr;
    zvChartAxis* ownedAxes = nullptr;
    PointT<int> handles[ZV_CHART_HANDLES];
    int curvesBottom = 0;
    std::string readout[3];
    std::vector<char> drawnLog;  // per dataset: drawn on a logarithmic scale
    bool drawnLogX = false;
};

ZRCORE_API_END
#endif
