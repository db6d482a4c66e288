// The drawing surface of a shape waveguide: the cross-section drawn into a
// chart object, the selected shapes marked with handles, shapes moved and
// resized with the mouse (with an optional snap grid and a one-level undo of
// the last drag), and a context menu that adds, deletes, clones and
// re-orders shapes, removes and restores the holes of holey fibres and opens
// the property dialogs.
//
// Structural edits go to the command object as command text, so that they
// are logged and can be replayed; drags, hole edits and dialog edits change
// the model directly and then raise a property change of the waveguide.
//
// GTK 3 has no XOR drawing: the rubber band of a drag, the handles and the
// hole markers are overlay state that the paint handler draws over the back
// buffer, and "erasing" one is a repaint.
#ifndef TESSOLAN_WINDOWS_MWGFRAME_MWGCANVAS_H
#define TESSOLAN_WINDOWS_MWGFRAME_MWGCANVAS_H

#include <functional>
#include <memory>
#include <vector>

#include <wx/menu.h>
#include <wx/pen.h>

#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/zentavis/uiczvobject.h"
#include "zrcore/zentavis/zvcolour.h"

class Materbase;
class MWGuide;
class WGuide;
class MWGShape;
class MWGHoleyFibre;
class zrNodeObject;
class zrNameSpace;
class zvZentavisW;

// Context-menu ids of the canvas.
enum {
    MWGID_PROPERTIES = 60,
    MWGID_DELETESHAPE = 61,
    MWGID_ADDSHAPE_MENU = 3,
    MWGID_ORDER_MENU = 4,
    MWGID_ADDRECTANGLE = 63,
    MWGID_ADDELLIPSE = 64,
    MWGID_ADDPOLYGON = 65,
    MWGID_TOFRONT = 66,
    MWGID_TOBACK = 67,
    MWGID_FORWARD = 68,
    MWGID_BACKWARD = 69,
    MWGID_ADDHOLEY = 70,
    MWGID_CLONESHAPE = 626,
    MWGID_ADDHOLE = 627,
    MWGID_REMOVEHOLE = 628
};

// The wavelength of a guide's mode list (0 without one) and its material
// database (may be null).
double wgGuideWavelength(WGuide& guide);
Materbase* wgGuideMaterbase(WGuide& guide);

// The eight named resize cursors, by index.
extern const char* const mwgResizeCursorNames[8];

class MwgCanvas : public uiCanvas {
public:
    // source is the object whose property change announces an edit (the
    // waveguide itself); materialFile (may be null) is shown read-only in
    // the waveguide dialog.
    MwgCanvas(wxWindow* parent, MWGuide* guide, const ZRString* materialFile, zrNodeObject* source,
              const char* title, const zvColour* lowColour, const zvColour* highColour, const char* xName,
              const char* yName, bool allowHoley, zrNameSpace* nameSpace);
    ~MwgCanvas() override;
    MwgCanvas(const MwgCanvas&) = delete;
    MwgCanvas& operator=(const MwgCanvas&) = delete;

    void DrawTempObjects(wxDC* dc, bool withSelection) override;
    void OnMouseEvent(wxMouseEvent& e, PointT<double>& usr) override;
    // The waveguide editor dialog on the guide; OK copies its edit back.
    virtual void EditWaveguide();
    virtual void RebuildView(bool refresh);

    void FillContextMenu(wxMenu& menu, const PointT<double>& p);
    void DrawStructure(zvZentavisW& chart, bool plainFill, const RectT<double>& r);
    void UndoLastMove();
    void EditSnapParameters();
    void EditPropertiesAt(const PointT<double>& p);
    void EditShape(MWGShape& shape);
    void EditHole(MWGHoleyFibre& fibre, int hole, const PointT<double>& p);
    void RemoveHoleAt(const PointT<double>& p);
    void RestoreHoleAt(const PointT<double>& p);
    // The command target: the command name of source, with ".cdev" when
    // the suffix is on.
    ZRString GetTargetName() const;

    // ---- the drag machinery, shared with the layout canvas
    // Handle code of a point near a shape (tolerances in x and y).
    static int HitHandle(const MWGShape& shape, const PointT<double>& p, double tx, double ty);
    static void Deform(MWGShape& shape, const PointT<double>& delta, int handle, const MWGuide& guide);
    static void SnapX(double& v, double d, const MWGuide& guide);
    static void SnapY(double& v, double d, const MWGuide& guide);
    // Kinds must match (simple into simple, holey fibre into holey fibre);
    // otherwise an internal error and nothing copied.
    static bool CopyShape(MWGShape& target, const MWGShape& source);
    // The named cursor index (0..7) of a rectangle or ellipse at a handle,
    // -1 for its body; yDown when the user rectangle's y runs downwards.
    static int ResizeCursorIndex(int handle, double angleDeg, bool yDown);

    // One program-wide switch, shared with the layout canvas.
    static bool snapToGrid;

    MWGuide* getGuide() const { return guide; }
    const PointT<double>& getMenuPoint() const { return menuPoint; }
    void setMenuPoint(const PointT<double>& p) { menuPoint = p; }
    const char* getAxisLabel(int offset) const { return axisLabels.get() + offset; }
    UICZVObject& getChart() { return chart; }
    // The cursor last shown: a named index 0..7 (cursorKind 0) or a stock id.
    int getCursorKind() const { return cursorKind; }
    int getCursorIndex() const { return cursorIndex; }
    bool hasUndo() const { return undoShape != nullptr; }
    bool isDragging() const { return pressedShape != nullptr; }
    // The grid dots of the last structure drawing (0 when none were drawn).
    int getGridDotCount() const { return gridDots; }
    void setCdevSuffix(bool b) { cdevSuffix = b; }

    // Tests and the layout canvas show the menu through this when set (the
    // toolkit's popup runs a nested loop nobody answers under a test).
    static std::function<void(MwgCanvas&, wxMenu&)> popupSeam;

protected:
    void OnCanvasMenu(wxCommandEvent& e);
    void OnKey(wxKeyEvent& e) override;
    void RunCommand(const ZRString& text);
    void Announce();
    void DrawSelectionHandles(wxDC& dc);
    void DrawRemovedHoleMarkers(wxDC& dc);
    void DrawCurrentHoleMarker(wxDC& dc, const MWGHoleyFibre& fibre);
    void SetHoverCursor(const PointT<double>& p);
    // The hole under a point (4 pixels' tolerance), 0 for none.
    int HoleAt(const MWGHoleyFibre& fibre, const PointT<double>& p) const;
    void ClearDrag();

    UICZVObject chart;
    std::unique_ptr<wxMenu> popupMenu;
    ZRString title;
    PointT<double> menuPoint;
    MWGuide* guide;
    wxPen outlinePen;
    wxColour penColour;
    int cursorKind = 1;
    int cursorIndex = -1;
    bool cdevSuffix = false;
    bool allowHoley;
    std::unique_ptr<MWGShape> undoCopy;
    MWGShape* undoShape = nullptr;
    zrNodeObject* source;
    const ZRString* materialFile;
    std::unique_ptr<char[]> axisLabels;
    zvColour lowColour, highColour;
    zrNameSpace* nameSpace;
    int gridDots = 0;

    // The drag, from a left press to the next left release.
    PointT<double> pressPoint;
    MWGShape* pressedShape = nullptr;
    int pressedIndex = 0;
    int pressedHandle = 0;
    CheckSum pressedSum;
    std::unique_ptr<MWGShape> pressedClone;
    std::vector<PointT<double>> bandOutline;

    wxDECLARE_EVENT_TABLE();
};

#endif
