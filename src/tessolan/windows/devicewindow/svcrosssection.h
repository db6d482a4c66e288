// What lies at a picked position of a device: the cross-section canvas of
// a section frame (SVXCanvas) shows the waveguide outline there with the
// field or index map behind it, or, at a joint, the two guides meeting in
// four small charts (or only the cross-section chart in the simple joint
// view).  PlotCrossSection draws one cross-section into a chart.
#ifndef TESSOLAN_WINDOWS_DEVICEWINDOW_SVCROSSSECTION_H
#define TESSOLAN_WINDOWS_DEVICEWINDOW_SVCROSSSECTION_H

#include "zrcore/base/zrarray.h"
#include "zrcore/canvas/uicanvas.h"

class SVelement;
class SVSectionFrame;
class WGuide;
class wxMenu;
class zvFrame;
class zvZentavisW;
class wxWindow;

// samples (may be null or empty) over the guide's box; mapMode 0 contour
// lines, 1 colour map; with wg2 the joint form: both outlines stretched by
// their tilts (degrees) and the second shifted by the offsets (um).
void PlotCrossSection(zvZentavisW& chart, const Array2d<float>* samples, int mapMode, int contours, double lower,
                      double upper, WGuide* wg, bool lateralProfile, WGuide* wg2, double xOffset, double yOffset,
                      double tilt1V, double tilt2V, double tilt1H, double tilt2H, double rot1, double rot2);

// The four joint charts of a joint: 3 the cross-section of both guides, 1
// their alignment, 2 the plan and 4 the side profile.  Joints of other
// kinds, or without both neighbours, leave them empty.
void svDrawJointCharts(zvZentavisW& c1, zvZentavisW& c2, zvZentavisW& c3, zvZentavisW& c4, SVelement* joint);

// The joint's window of its own ("Joint Crossectional View"): the four
// joint charts in a 2 x 2 chart frame that lives until it is closed.  A
// joint missing the section on either side leaves "no lhs section set!" or
// "no rhs section set!" and opens nothing (null).
zvFrame* ShowJointView(wxWindow* parent, SVelement* joint);

class SVXCanvas : public uiCanvas {
public:
    SVXCanvas(SVSectionFrame* frame, wxWindow* parent);
    ~SVXCanvas() override;

    void OnMouseEvent(wxMouseEvent& e, PointT<double>& usr) override;
    void UpdateCrossSection(double z, SVelement* element, double zInElement, bool refresh);
    void BuildCrossSectionData(double z);
    // Menu id 1: the simple and the complete joint view.
    void ToggleJointView();

    wxMenu* popupMenu = nullptr;
    bool simpleJointView = false;
    bool jointViewAvailable = false;
    bool lateralMode = false;

private:
    void PlaceJointCharts();
    void OnMenu(wxCommandEvent& e);

    SVSectionFrame* frame;
    wxDECLARE_EVENT_TABLE();
};

#endif
