// The window of a waveguide scanner node: its settings panel over a live
// graph of the followed modes; it runs the scan, plots chosen mode data of
// the consistent modes along it and generates the waveguide of an
// intermediate x into the project, all through commands on the node's
// command name.
#ifndef TESSOLAN_WINDOWS_SCANNER_WGSCANFRAME_H
#define TESSOLAN_WINDOWS_SCANNER_WGSCANFRAME_H

#include <string>
#include <utility>
#include <vector>

#include "tessolan/shell/cmdialog.h"
#include "tessolan/shell/prjnodeframe.h"
#include "tessolan/shell/tsmodeplot.h"
#include "zrcore/base/zrevent.h"

class WGScanNode;
class WGScanFrame;
class wgEval;
class zvCanvas;
class zvChart;

class WGScanPanel : public CMPanel {
public:
    WGScanPanel(WGScanFrame* frame, wxWindow* parent, ZRCommandBase* commands, zrNameSpace* space,
                zrEventSource* source);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

private:
    WGScanFrame* frame;
};

// The mode data a plot type needs (the flags of the mode-data update):
// solverId is the mode's solver id.
int ModeDataFlags(int type, int solverId);

// The x value and nearest-step setting of the intermediate-waveguide
// dialog, shared by every waveguide scanner window.
double& WGScanIntermediateX();
int& WGScanNearestStep();

class WGScanFrame : public PrjNodeFrame {
public:
    static zrClassInfo cinfo_WGScanFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_WGScanFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_WGScanFrame; }

    WGScanFrame(zrNodeView* view, wxWindow* parent);
    ~WGScanFrame() override;

    void OnRefreshView() override;
    // 10, 11 show the start and end guides, 12 intermediate guide, 13
    // options, 14 replicate, 21 start, 22 display; others go to the base.
    // The panel's edits are committed first.
    void OnFrameCommand(int id) override;

    List<modePlotCpt>& PlotList() { return plotList; }
    WGScanNode* Node() const { return node; }
    WGScanPanel* Panel() const { return panel; }
    ScanGraph* Graph() const { return graph; }
    void SetScannerModeControls();
    void ChooseGuide(int which);
    void EditInterpolation();
    void PlotInterpolation();
    void OnScanEvent(zrEvent& e);
    std::string Cmd() const;
    ZRString ValuePath(void* live) const;

    bool sameScale = false;

    // The last results chart: x per point and one curve per plot entry
    // (at full precision; the chart holds them as floats), with its title.
    std::vector<float> resultX;
    std::vector<std::vector<double>> resultY;
    std::vector<std::string> resultTitles;
    zvChart* lastChart = nullptr;

private:
    class WGScanFrameListener : public zrEventListener {
    public:
        explicit WGScanFrameListener(WGScanFrame* f) : frame(f) {}
        void OnEvent(zrEvent& e, int tag) override;

    private:
        WGScanFrame* frame;
    };

    void StartScan();
    void DisplayResults(bool withDialog);
    void GenerateIntermediate();
    void ScannerOptions();
    void ShowGuide(bool start);
    void OnSize(wxSizeEvent& event);

    WGScanNode* node = nullptr;
    ScanGraph* graph = nullptr;
    zvCanvas* canvas = nullptr;
    List<modePlotCpt> plotList;
    WGScanFrameListener listener{this};
    WGScanPanel* panel = nullptr;
    std::vector<std::pair<void*, std::string>> panelValues;
};

#endif
