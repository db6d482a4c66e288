// The right pane of the layout window: the shape-waveguide canvas applied
// to the plan of a layout (z along the first axis, x along the second),
// its side view and calculation grid, the geometry questions of the
// section frame (extent, start of each section, section at z) and the
// context menu of mode finding and cross-section fields at the clicked z.
#ifndef TESSOLAN_WINDOWS_LAYOUTWINDOW_SVLAYOUTCANVAS_H
#define TESSOLAN_WINDOWS_LAYOUTWINDOW_SVLAYOUTCANVAS_H

#include "tessolan/windows/mwgframe/mwgcanvas.h"
#include "zrcore/base/zrgeom.h"

class SVLayoutFrame;
class SVelement;
class SVlayout;
class wxCommandEvent;

// The material file name the shape canvas shows, made before it.
struct SVLayoutCanvasMaterial {
    explicit SVLayoutCanvasMaterial(SVLayoutFrame* frame);
    ZRString materialName;
};

class SVLayoutCanvas : private SVLayoutCanvasMaterial, public MwgCanvas {
public:
    explicit SVLayoutCanvas(SVLayoutFrame* frame);

    // (left, top, right, bottom): 0 .. length by +-width/2 in the plan view,
    // +-depth/2 in the side view (+-0.5 for a 2-D layout).
    RectT<double> getBounds();
    // z where section i starts (1..n), the total length for n + 1.
    double getCoord(int i);
    // The section at z (a boundary belongs to the section on its left):
    // code 1 inside, 2 before the start (index 1), 3 after the end (n + 1).
    void LocateZ(double z, SVelement*& element, int& index, int& code);

    void EditWaveguide() override;
    void RebuildView(bool refresh) override;
    void OnMouseEvent(wxMouseEvent& e, PointT<double>& usr) override;
    void OnMenuCommand(wxCommandEvent& e);

    int mainLayer = 0;
    int overlayLayer = 0;
    int indexColour = 1;
    double lastClickedZ = 0;
    // The last mouse position, shared by all layout canvases.
    static PointT<double> lastMouse;

private:
    void DrawSideView(bool noFill, const RectT<double>& r);
    void DrawCalcGrid(const RectT<double>& r);

    SVLayoutFrame* frame;
    SVlayout* layout;
};

#endif
