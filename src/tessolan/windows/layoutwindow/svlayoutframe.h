// The window of a layout node: a section frame whose right pane is the
// layout canvas, with the layout menu and tools, the layout's solver
// options, the 2-D/3-D switch and depth, the material database choice and
// the cross-sectional field at a chosen z.  Edits go out as command text
// on the node (NODE.cdev...) or change the layout's values and announce it.
#ifndef TESSOLAN_WINDOWS_LAYOUTWINDOW_SVLAYOUTFRAME_H
#define TESSOLAN_WINDOWS_LAYOUTWINDOW_SVLAYOUTFRAME_H

#include "tessolan/windows/fieldview/svsectionframe.h"

class SVLayoutCanvas;
class SVLayoutNode;
class SVlayout;

// Menu and tool ids of the layout frame beyond the section frame's.
enum {
    SVLID_OPTIONS = 21,
    SVLID_EDITLAYOUT = 29,
    SVLID_MATERBASE = 44,
    SVLID_UNDOMOVE = 49,
    SVLID_SNAP = 50,
    SVLID_SNAPPARS = 51,
    SVLID_ADVANCED = 52,
    SVLID_UNSETMATERBASE = 53,
    SVLID_VIEWMODES = 16,
    SVLID_VIEWXY = 12
};

// The XY field dialog's settings, kept while the program runs.
struct LayoutXYFieldState {
    int fieldPart = 0;  // 0 total, 1 forward, 2 backward, 3 field vectors
    int refPoint = 0;   // 0 start, 1 end
    double offset = 0;  // um
};
LayoutXYFieldState& GetLayoutXYFieldState();

class SVLayoutFrame : public SVSectionFrame {
public:
    static zrClassInfo cinfo_SVLayoutFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVLayoutFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_SVLayoutFrame; }

    SVLayoutFrame(zrNodeView* view, wxWindow* parent);
    ~SVLayoutFrame() override;

    void OnRefreshView() override;
    void OnFrameCommand(int id) override;
    void OnEvent(zrEvent& event, int tag) override;
    void LocateZ(double z, SVelement*& element, int& index, int& kind) override;
    RectT<double> GetBounds() override;
    SVelement* GetElement(int i) override;
    double GetZStart(int i) override;
    double GetLength(SVelement* element) override;
    void ShowXYProfile(double z) override;

    void UpdateCrossSectionAt(double z, bool refresh);
    // The cross-section canvas drawn as a lateral profile for a 2-D layout.
    void SetLateralMode();
    bool EditCalcOptions();
    bool EditAdvancedOptions();
    void SetMaterialDatabase();
    void UnsetMaterialDatabase();
    // The material database argument of "setmaterbase": quoted, the bare
    // name when the file lies in the project's or the material folder,
    // else the full path.
    std::string MaterialArgument(const std::string& path) const;

    SVLayoutCanvas* getCanvas() const { return canvas; }
    SVLayoutNode* getLayoutNode() const { return layoutNode; }
    SVlayout* getLayout() const;

private:
    void BuildToolBar();

    SVLayoutNode* layoutNode = nullptr;
    SVLayoutCanvas* canvas = nullptr;
};

// Makes the project-node view open this frame for layout nodes.
void svRegisterLayoutFrames();

#endif
