// The device window's drawing: one recorded graphic per top-level element
// of the device, laid end to end along z (left to right) with the lateral
// axis (x in the plan view, y in the side view) upwards, drawn to scale or
// symbolically; markers where the element chain is incomplete; the element
// menus of right clicks and the new-element menus; the keys that cut, copy,
// paste and delete the selection through the device frame's commands.
//
// The measure of the device (lengths, extents, hit tests) is the headless
// SVDeviceGeometry; the canvas keeps one and gives it the frame's view.
#ifndef TESSOLAN_WINDOWS_DEVICEWINDOW_SVDEVICECANVAS_H
#define TESSOLAN_WINDOWS_DEVICEWINDOW_SVDEVICECANVAS_H

#include <string>
#include <vector>

#include <wx/colour.h>

#include "tessolan/windows/devicewindow/svdevicegeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicgraph.h"

class SVDeviceCanvas;
class SVDeviceFrame;
class SVelement;
class SVcomponent;
class SVtaperBase;
class SVPlanarSection;
class SVlayout;
class WGuide;
class wxMenu;
class zrClassInfo;

// Pen and brush styles of the toolkit the drawing records.
enum { SVSTYLE_SOLID = 100, SVSTYLE_TRANSPARENT = 106, SVSTYLE_BDIAGONAL = 111, SVSTYLE_CROSSDIAG = 112 };

// Menu ids of the device canvas: 8000 stops the movie; the element menus
// use 8000 + 100 * k + code for the k-th element path of the open menu.
enum { SVID_STOPMOVIE = 8000, SVID_ELTMENU_BASE = 8000 };

// The mix lower*(1 - f) + upper*f per channel with f = (value - lower
// value) / (upper value - lower value) clamped to [0, 1] (0 when the two
// bounds are equal); alpha 255.
wxColour InterpolateColour(double value, double lowerValue, double upperValue, const wxColour& lower,
                           const wxColour& upper);

// The recorded drawing of one top-level element.
class UICelement : public UICGraph {
public:
    explicit UICelement(SVDeviceCanvas* c) : canvas(c) {}
    ~UICelement() override;
    // The rectangle with the canvas brush; a hatched brush becomes a hatch
    // in the pen colour over a solid fill of the brush colour.
    void FillRect(const RectT<double>& r);
    // n segments from (z0, base) rising by amplitude at the middle and
    // back, kept within [low, high].
    void DrawArch(double z0, double z1, double base, double low, double high, double amplitude, int n);

    SVDeviceCanvas* canvas;
};

// The marker of a gap in the element chain at z: two triangles joined by a
// line across the shown rectangle.
class ErrorSymbol : public UICRectangle {
public:
    ErrorSymbol(SVDeviceCanvas* c, double zPos);
    ~ErrorSymbol() override;
    void Draw(uiDrawOptions& options) override;

    SVDeviceCanvas* canvas;
    double z;
};

class SVDeviceCanvas : public uiCanvas {
public:
    SVDeviceCanvas(SVDeviceFrame* frame, wxWindow* parent);
    // A drawing of a device without a device window (previews, benches):
    // the view is what Geometry() is given; no menus, keys or status.
    SVDeviceCanvas(wxWindow* parent, SVcomponent* device);
    ~SVDeviceCanvas() override;

    // The geometry in the frame's current view (orientation, symbolic).
    SVDeviceGeometry& Geometry();
    SVcomponent* Device() const { return device; }
    SVDeviceFrame* Frame() const { return frame; }

    // Rebuilds every canvas object; refresh repaints before and after.
    void Rebuild(bool refresh);
    // Records one element placed at (xoff, yoff) starting at z0; depth 1
    // inside a periodic or referenced section; greyed for a reference.
    void Draw(UICelement* g, SVelement* e, double xoff, double yoff, double z0, int depth, bool greyed,
              bool reversed);
    void SetElementStyle(UICelement* g, const wxColour& pen, const wxColour& brush, int penStyle, int penWidth,
                         int brushStyle, int depth, bool greyed);
    void markSequenceErrors(SVelement* e, double z);
    void AddErrorSymbol(double z);
    // Lateral positions (from the guide's lower edge) of the internal
    // boundaries drawn as lines.
    std::vector<double> getWGBoundaries(WGuide* g) const;

    // The context menu of the element the path names; an empty menu when
    // it does not resolve.  Top level: starts a new list of menu paths.
    wxMenu* BuildElementMenu(const ZRString& path, bool topLevel, const PointT<double>& click);
    // The kinds of element that can be inserted (element class SVsection,
    // SVjoint or SVelement) into a container of the given class; ids base
    // + code.
    static wxMenu* BuildNewElementMenu(const zrClassInfo* elementClass, const zrClassInfo* containerClass, int base);
    // ".newwgsect(" ... for a new-element code (51 .. 85); null otherwise.
    static const char* NewElementCall(int code);

    // "delete selected items?" when something is selected; true to go on.
    bool ConfirmDelete();
    // 1-based element indices of the selection in selection order.
    std::vector<int> SelectedIndices();
    // Elements in front of the insertion point.
    int InsertCursor();
    void SetInsertPosition(int p);
    // The path of the device, or of top-level element i.
    std::string ElementPath(int i) const;

    void OnMouseEvent(wxMouseEvent& e, PointT<double>& usr) override;
    void OnKey(wxKeyEvent& e) override;
    void OnMoveObjListCursors(int anchor, int cursor) override;
    void OnChar(wxKeyEvent& e);

    // The menu shown last (owned).
    wxMenu* getPopupMenu() const { return popupMenu; }
    // Off: menus are built but not popped up (the pop-up runs its own event
    // loop, which a test cannot answer).
    static bool& ShowMenus();

    // Layers of the last rebuild: elements, error markers, the plot (0:
    // none).
    int elementLayer = 0, markerLayer = 0, graphLayer = 0;
    bool fillMode = true;
    // The style of the element drawn last; -1 styles: unset.
    wxColour penColour, brushColour;
    int penStyle = -1, penWidth = -1, brushStyle = -1;
    int insertCursor = 0;
    List<ZRString> menuPaths;
    PointT<double> menuPoint;

private:
    void ShowMenu(wxMenu* menu, const wxPoint& at);
    void OnMenu(wxCommandEvent& e);
    void DrawStraight(UICelement* g, SVelement* e, const RectT<double>& b, double xoff, double yoff, int depth,
                      bool greyed);
    void DrawTaper(UICelement* g, SVelement* e, const RectT<double>& b, double xoff, double yoff, int depth,
                   bool greyed, bool reversed);
    void DrawPeriodicSymbol(UICelement* g, const RectT<double>& b, int depth, bool greyed);
    void DrawSlices(UICelement* g, SVtaperBase* t, const RectT<double>& b);
    void DrawLayout(UICelement* g, SVlayout* l, const RectT<double>& b, int depth, bool greyed);
    void DrawPlanar(UICelement* g, SVPlanarSection* ps, const RectT<double>& b, int depth, bool greyed,
                    bool reversed);

    SVDeviceFrame* frame;
    SVcomponent* device;
    SVDeviceGeometry geometry;
    wxMenu* popupMenu = nullptr;

    wxDECLARE_EVENT_TABLE();
};

#endif
