// The window of a device scanner node: runs the scan, shows its stored
// results as a chart of the plot list's quantities and generates the device
// of an intermediate x into the project, all through commands on the node's
// command name.
#ifndef TESSOLAN_WINDOWS_SVSCANFRAME_H
#define TESSOLAN_WINDOWS_SVSCANFRAME_H

#include <string>
#include <vector>

#include "tessolan/shell/prjnodeframe.h"
#include "tessolan/windows/svscanplot.h"

class SVScanNode;
class zvChart;

class SVScanFrame : public PrjNodeFrame {
public:
    static zrClassInfo cinfo_SVScanFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVScanFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_SVScanFrame; }

    SVScanFrame(zrNodeView* view, wxWindow* parent);
    ~SVScanFrame() override;

    // 12 replicate, 13 intermediate device, 21 start, 22 display; others
    // go to the base.
    void OnFrameCommand(int id) override;

    // The quantities plotted; two defaults are added when it is empty.
    List<SVSmatCpt>& PlotList() { return plotList; }
    // The x value and node name the intermediate-device command uses
    // (what its dialog edits).
    double intermediateX = 0;
    std::string intermediateName;

    // The results of the last display: x per step and one curve per plot
    // entry that has a value at every step, with its title.
    std::vector<float> resultX;
    std::vector<std::vector<float>> resultY;
    std::vector<std::string> resultTitles;
    zvChart* lastChart = nullptr;

private:
    void StartScan();
    void DisplayResults();
    void GenerateIntermediate();
    std::string Cmd() const;

    SVScanNode* node = nullptr;
    List<SVSmatCpt> plotList;
};

// Makes the project-node view open this frame for device scanner nodes.
void svRegisterScanFrames();

#endif
