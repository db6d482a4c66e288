// What the scan and section frames share to plot quantities of modes: the
// list of (mode, quantity) items the user builds in the mode data dialog,
// the reading of a typed mode range, the value of one quantity of a mode,
// and the live graph a running scan draws point by point.
#ifndef TESSOLAN_SHELL_TSMODEPLOT_H
#define TESSOLAN_SHELL_TSMODEPLOT_H

#include <vector>

#include "tessolan/shell/cmdialog.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/zentavis/zvwidget.h"

class wgEval;
class zrNameSpace;

// One item of a plot list: a 1-based mode number and a plot type code.
struct modePlotCpt {
    int mode = 1;
    int type = 0;
    bool operator==(const modePlotCpt& o) const { return mode == o.mode && type == o.type; }
};

// Plot type codes 0..9 have names; code 10 (effective core area) has none
// and is offered by no list.
enum { MODEPLOT_NAMED_TYPES = 10, MODEPLOT_MAX_TYPE = 10 };
// The name of a named code, or null.
const char* ModePlotTypeName(int type);

// The most modes one typed range may name.
enum { MODEPLOT_MAX_RANGE = 10000 };

// Reads "%d - %d" or one number into first..last (ordered, at least 1 and,
// when n > 0, at most n).  Unreadable text sets "bad range!\n", a range of
// more than MODEPLOT_MAX_RANGE modes is refused; both leave first and last
// unchanged and return false.
bool ParseModeRange(const char* text, int n, int& first, int& last);

// The value of plot type `type` of the mode; a code outside 0..10 is a code
// error and gives 0.
double Plotval(const wgEval& mode, int type);

// The mode data dialog ("IDD_MODEDATA") editing the caller's item list.
class ModePlotDlg : public FMMDialog {
public:
    // n: the number of modes (0: no upper limit); sameScale: the caller's
    // flag shown in IDC_SAMESCALE, or null to hide it.
    ModePlotDlg(wxWindow* parent, List<modePlotCpt>* items, int n, bool* sameScale, zrNameSpace* space);

    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    void AddRange();
    void RemoveSelected();

    int plotType = 0;
    int nModes = 0;
    ZRString modeText{"1"};

private:
    List<modePlotCpt>* items;
};

// The live graph of a scan: curves 1..n drawn segment by segment as their
// points arrive, rescaled vertically when a point leaves the range.
class ScanGraph : public zvZentavisW {
public:
    ScanGraph() = default;

    void StartPlot(int curves, double xmin, double xmax, double ymin, double ymax);
    void AddPoint(int curve, double x, double y);

    int CurveCount() const { return int(xs.size()); }
    int PointCount(int curve) const;
    double YMin() const { return yRange[0]; }
    double YMax() const { return yRange[1]; }
    // How many times the whole graph was drawn again on a new range.
    int FullRedraws() const { return fullRedraws; }

private:
    void OpenAxes();

    double xRange[2] = {0, 1};
    double yRange[2] = {1, -1};
    bool redrawPending = false;
    std::vector<std::vector<double>> xs, ys;  // curve c at index c - 1
    int fullRedraws = 0;
};

// Widens [min, max] to hold y: an empty range (max < min) becomes [y, y]
// and counts as unchanged; otherwise a value outside moves the near end a
// tenth of the width beyond it.  True when the range changed.
bool ExtendRange(double& min, double& max, double y);

// Ends a live plot: closes the graph and clears the y-axis pen.
void CloseLivePlot(zvZentavisW* widget);

#endif
