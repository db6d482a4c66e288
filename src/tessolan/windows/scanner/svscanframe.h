// The window of a device scanner node: a settings panel over a live
// progress graph; it runs the scan, shows its stored results as a chart of
// the plot list's quantities and generates the device of an intermediate x
// into the project, all through commands on the node's command name.
#ifndef TESSOLAN_WINDOWS_SCANNER_SVSCANFRAME_H
#define TESSOLAN_WINDOWS_SCANNER_SVSCANFRAME_H

#include <string>
#include <utility>
#include <vector>

#include "tessolan/shell/cmdialog.h"
#include "tessolan/shell/prjnodeframe.h"
#include "tessolan/windows/scanner/svscanplot.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/zentavis/zvwidget.h"

class SVScanNode;
class SVScanFrame;
class zvCanvas;
class zvChart;

// The progress graph: every stored step of every plot entry, redrawn as a
// whole at each new step.
class SVScanGraph : public zvZentavisW {
public:
    explicit SVScanGraph(SVScanFrame* f) : frame(f) {}
    ~SVScanGraph() override;

    // How many times the curves were drawn, and the segments of the last
    // drawing (what a test and the bench read).
    int redraws = 0;
    int segments = 0;

private:
    SVScanFrame* frame;
};

// The settings of the scan, each control a published value of the node
// edited through assignments.
class SVScanPanel : public CMPanel {
public:
    SVScanPanel(SVScanFrame* frame, wxWindow* parent, ZRCommandBase* commands, zrNameSpace* space,
                zrEventSource* source);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

private:
    SVScanFrame* frame;
};

class SVScanFrame : public PrjNodeFrame {
public:
    static zrClassInfo cinfo_SVScanFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVScanFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_SVScanFrame; }

    SVScanFrame(zrNodeView* view, wxWindow* parent);
    ~SVScanFrame() override;

    void OnRefreshView() override;
    // 10, 11 show the start and end devices, 12 replicate, 13 intermediate
    // device, 14 scanner options, 21 start, 22 display; others go to the
    // base.  The panel's edits are committed first.
    void OnFrameCommand(int id) override;

    // The quantities plotted; two defaults are added when it is empty.
    List<SVSmatCpt>& PlotList() { return plotList; }
    SVScanNode* Node() const { return node; }
    SVScanPanel* Panel() const { return panel; }
    SVScanGraph* Graph() const { return graph; }
    zvCanvas* Canvas() const { return canvas; }
    // Progress-graph events of the node: 0 started, 1 a step stored, 2 ended.
    void OnScanEvent(int id);
    // Labels, the end-device controls and tools 11, 12, 13 by scanner mode.
    void SetScannerModeControls();
    // Picks the start (1) or end (2) device with the node selector.
    void ChooseDevice(int which);
    // The command name of the node, and the path of one of its values for
    // the panel ("" when the value is none of them).
    std::string Cmd() const;
    ZRString ValuePath(void* live) const;

    int profileType = 0;
    bool sameScale = true;

    // The results of the last display: x per step and one curve per plot
    // entry that has a value at every step, with its title.
    std::vector<float> resultX;
    std::vector<std::vector<float>> resultY;
    std::vector<std::string> resultTitles;
    zvChart* lastChart = nullptr;

private:
    class SVScanFrameListener : public zrEventListener {
    public:
        explicit SVScanFrameListener(SVScanFrame* f) : frame(f) {}
        void OnEvent(zrEvent& e, int tag) override;

    private:
        SVScanFrame* frame;
    };

    void StartScan();
    // The plot dialog first when ask (View results); a scan just made
    // charts what its own dialog chose, without asking again.
    void DisplayResults(bool ask = true);
    void GenerateIntermediate();
    void ScannerOptions();
    void ShowDevice(bool start);
    void DrawProgress();
    void OnSize(wxSizeEvent& event);

    SVScanNode* node = nullptr;
    SVScanGraph* graph = nullptr;
    zvCanvas* canvas = nullptr;
    SVScanPanel* panel = nullptr;
    List<SVSmatCpt> plotList;
    SVScanFrameListener listener{this};
    // The panel's values by their live storage, with their member names.
    std::vector<std::pair<void*, std::string>> panelValues;
};

// Makes the project-node view open the scanner frames for device and
// waveguide scanner nodes.
void svRegisterScanFrames();

#endif
