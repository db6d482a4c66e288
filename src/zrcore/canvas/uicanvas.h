// The canvas window: layers of canvas objects shown through a transform
// from the visible user rectangle (the zoom rectangle) to the drawing area,
// with rulers, two scroll bars, a tool button, snapping, zoom commands,
// print and export.
//
// Paint model.  Nothing draws on the window outside its paint handler.
// Invalidations accumulate in the dirty rectangle (user coordinates);
// `RefreshNow` composes the dirty rectangle, grown by a few pixels, in the
// back buffer (a bitmap kept between repaints in the window's own device
// coordinates) and asks the toolkit to repaint that area.  The paint
// handler blits the back buffer and draws the temporary objects (selection
// marks, insert cursor, editor bands, ruler cursors) over it with copy, so
// that removing a mark is a repaint of its area.  `RefreshNow` with a DC
// (print, export) composes straight into that DC instead.
#ifndef ZRCORE_CANVAS_UICANVAS_H
#define ZRCORE_CANVAS_UICANVAS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <unordered_map>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/menu.h>
#include <wx/region.h>
#include <wx/scrolbar.h>
#include <wx/window.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrtransform.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uitransform.h"
#include "zrcore/dialogs/zrvideocapture.h"

class uiLayer;
class UICObjectEditor;
class uiDrawOptions;
class zrClassInfo;

// Asked to change the tool instead of the canvas changing it itself.
class uiCanvasListener {
public:
    virtual ~uiCanvasListener() = default;
    virtual void OnNormalToolRequested() = 0;
    virtual void OnScrollToolRequested() = 0;
    virtual void OnZoomToolRequested() = 0;
};

// A scroll bar that hands the keyboard focus on to its canvas.
class zrUIScrollBar : public wxScrollBar {
public:
    zrUIScrollBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

private:
    void OnSetFocus(wxFocusEvent& e);
    wxDECLARE_EVENT_TABLE();
};

// Posted on every plain mouse motion over a canvas: the user position.
class uiRulerEvent : public wxEvent {
public:
    uiRulerEvent();
    uiRulerEvent(int id, double x, double y);
    uiRulerEvent(const uiRulerEvent& other) = default;
    wxEvent* Clone() const override { return new uiRulerEvent(*this); }
    double x;
    double y;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(uiRulerEvent);
};
wxDECLARE_EVENT(EVT_UI_RULER, uiRulerEvent);

// Thicknesses, placement and the scale of the ruler last drawn.
struct uiRulerInfo {
    int xRulerHeight = 22;
    int yRulerWidth = 21;
    int areaTop = 0, areaLeft = 0;
    int xRulerTop = 0;
    int yRulerLeft = 0;
    int areaWidth = 0, areaHeight = 0;
    double xScale = 0, xOffset = 0;
    double yScale = 0, yOffset = 0;
    double rangeHigh = 0, rangeLow = 0;
    double xMajorStep = 0, yMajorStep = 0;
    int minorDivisions = 1;
    int xRulerPosition = 2;  // 2 top, 3 bottom
    int yRulerPosition = 0;  // 0 left, 1 right
    wxString xLabel, yLabel;
};

// Menu and window ids of the canvas.
enum {
    UIC_ID_SELECT = 7899,
    UIC_ID_ZOOM_TOOL = 7900,
    UIC_ID_ZOOM_FIT = 7901,
    UIC_ID_ZOOM_PREVIOUS = 7902,
    UIC_ID_ZOOM_IN = 7903,
    UIC_ID_ZOOM_OUT = 7904,
    UIC_ID_ZOOM_ONE_TO_ONE = 7905,
    UIC_ID_ZOOM_ASPECT = 7906,
    UIC_ID_SCROLL = 7907,
    UIC_ID_PROPERTIES = 7908,
    UIC_ID_ZOOM_MENU = 10000,
    UIC_ID_TOOL_BUTTON = 10001,
    UIC_ID_HSCROLL = 1001,
    UIC_ID_VSCROLL = 1002
};

class uiCanvas : public wxWindow {
public:
    uiCanvas(wxWindow* parent, const wxPoint& pos, const wxSize& size, long style, bool withToolButton);
    ~uiCanvas() override;

    // ---- rectangles and transform ----
    const RectT<double>& getUsrRect() const { return usrRect; }
    const RectT<double>& getContainerRect() const { return containerRect; }
    const RectT<double>& getFitRect() const { return fitRect; }
    const RectT<double>& getZoomRect() const { return zoomRect; }
    const RectT<double>& getVisibleRect() const { return zoomRect; }
    const RectT<double>& getPreviousZoomRect() const { return prevZoomRect; }
    const wxRect& getDrawingArea() const { return drawingArea; }
    RectTransform& getRectTransform() { return transform; }
    zrMatrixStack& getMatrixStack() { return matrixStack; }
    PointT<double> ToUsr(const wxPoint& p) const { return transform.ToUsr(p); }
    wxPoint ToDev(double x, double y) const { return transform.ToDev(x, y); }
    bool IsPointOnCanvas(const wxPoint& p) const;

    // ---- zoom ----
    void setUsrRect(const RectT<double>& r);
    void SetContainerRect(const RectT<double>& c, double zoomMargin, double userMargin);
    void setContainerRect(const RectT<double>& c, double zoomMargin, double userMargin);
    // The visible user rectangle, kept inside the user rectangle; a
    // degenerate one is ignored.  No repaint.
    void setZoomRect(const RectT<double>& z);
    void zoomFactor(double f, const PointT<double>& centre);
    void ZoomIn();
    void ZoomOut();
    void ZoomPrevious();
    void ZoomToFit();
    void ZoomOneToOne();
    void ZoomToAspectRatio();
    // Equal user units per pixel across and up (times the ratio the user
    // chose with "Aspect ratio...", 1 again after "1:1"): every zoom
    // rectangle is widened about its centre to the drawing area's shape, so
    // that what was asked for is shown whole and centred, at any window
    // size.  Off unless a canvas asks for it.
    void setKeepAspect(bool on);
    bool getKeepAspect() const { return keepAspect; }
    // User units per pixel in x over those in y while the aspect is kept.
    double getAspectRatio() const { return aspectRatio; }
    void setNoXScale(bool b) { noXScale = b; }
    bool getNoXScale() const { return noXScale; }
    void setNoYScale(bool b) { noYScale = b; }
    bool getNoYScale() const { return noYScale; }

    // ---- tools and menus ----
    void SetTool(int tool);
    void SetNormalTool() { SetTool(0); }
    void SetSelectTool() { SetTool(0); }
    void SetScrollTool() { SetTool(1); }
    void SetZoomTool() { SetTool(2); }
    void SwitchToNormalTool();
    void SwitchToSelectTool() { SwitchToNormalTool(); }
    void SwitchToScrollTool();
    void SwitchToZoomTool();
    int getCurrentTool() const { return currentTool; }
    void ResetMouseCursor();
    static void AddCommonMenus(wxMenu& menu, bool withAspect);
    static void AddCommonObjMenus(wxMenu& menu, bool withAspect);
    void OnMenuCommand(wxCommandEvent& e);
    void OnToolButtonClick(wxCommandEvent& e);
    void setListener(uiCanvasListener* l) { listener = l; }
    void setBackgroundUICClass(UICClassData& data) { backgroundClass = &data; }
    virtual wxMenu* GetBackgroundRightClickMenu(const PointT<double>& p);
    virtual void OnEditProperties(wxPoint&) {}

    // ---- layers ----
    // Owned by the canvas, painted first to last, 1-based.
    int AddLayer(uiLayer* layer);
    int AddLayer(int flags);
    uiLayer& getLayer(int index);
    int getNumLayers() const { return layers.size(); }
    void setActiveLayer(int index);
    void setActiveLayer(uiLayer* layer) { activeLayer = layer; }
    uiLayer* getActiveLayer() const { return activeLayer; }
    int getActiveLayerIndex() const;

    void InsertLayer(uiLayer* layer, int index);
    void InsertLayer(int flags, int index);
    // An index outside 1 ... count is ignored.
    void RemoveLayer(int index);
    void RemoveLayer(uiLayer* layer);
    void MoveLayer(int from, int to);
    List<uiLayer*>& getLayers() { return layers; }
    bool IsLayerVisible(int index);
    void SetLayerVisible(int index, bool visible);
    void CreateDefaultLayers();
    // Removes every layer with its owned objects.
    void ClearObjects();

    // ---- objects ----
    void AddObject(UICObject* object, int layer, bool owned);
    void RemoveObject(int position, int layer);
    void RemoveObject(UICObject* object, int layer);
    void RemoveObject(UICObject* object);
    void DetachObject(int position, int layer);
    void DetachObject(UICObject* object, int layer);
    void DetachObject(UICObject* object);
    void DettachObject(UICObject* object, int layer);
    uiLayer* getObjectLayer(UICObject* object);

    // ---- selection ----
    int GetNumSelectedObjects();
    int GetNumPartSelectedObjects();
    void getSelectionList(List<UICObject*>& objects, List<uiLayer*>* layerList);
    void GetPartSelectionList(List<UICObject*>& objects, List<uiLayer*>* layerList);
    void getSelectionList(List<uiObjRef>& refs);
    void setSelectionList(List<UICObject*>& objects);
    void DeleteSelection();
    void OnUnorderedSelectionChanged();
    UICObject* getSelectionFocus() const { return selectionFocus; }
    void setSelectionFocus(UICObject* object) { selectionFocus = object; }
    void UnselectAll();

    // ---- editors ----
    // Owned; the old one is deleted after every layer holding it has the
    // new one.
    void setSelectionEditor(UICObjectEditor* editor);
    UICObjectEditor* getSelectionEditor() const { return selectionEditor; }
    UICObjectEditor* getOrderedSelectionEditor() const { return orderedSelectionEditor; }
    UICObjectEditor* getScrollHandEditor() const { return scrollHandEditor; }
    UICObjectEditor* getZoomEditor() const { return zoomEditor; }
    void RegisterEditorInstance(UICObjectEditor* editor);

    // ---- searching ----
    // The topmost object under a user point (layer 0xFFFF: every layer;
    // mask 255: any flags), continuing past `after` to cycle through
    // overlapping objects.
    bool FindObject(uiObjRef& ref, const PointT<double>& point, int layer, int layerMask, bool selectedOnly,
                    UICObject* after, int afterDrawLayer);
    void FindObjectsInRect(List<UICObject*>& list, const RectT<double>& rect, bool enclosed, int layer,
                           int layerMask);
    virtual void OnEditProperties(wxPoint& devicePoint, uiObjRef& ref);

    // ---- right clicks ----
    wxPoint getPopupPoint() const { return lastRightClickPosition; }
    wxPoint getPopupPointScreen() const { return ClientToScreen(lastRightClickPosition); }
    PointT<double> getPopupPointUsr() const { return transform.ToUsr(lastRightClickPosition); }
    static bool IsInRightClickMenu() { return msInRightClickMenu; }
    static UICObject* GetLastRightClickObject() { return mspLastRightClickObject; }
    static wxPoint GetLastRightClickPosition() { return msLastRightClickPosition; }
    static PointT<double> GetLastRightClickPositionUsr() { return msLastRightClickPositionUsr; }

    // Which editor edits the active object of a class (entries not owned;
    // the later association of a class replaces the earlier).
    void AssociateEditor(UICObjectEditor* editor, zrClassInfo* classInfo);
    UICObjectEditor* GetAssociatedEditor(UICObject* object) const;

    // ---- repainting ----
    virtual void Invalidate();
    virtual void InvalidateRect(const RectT<double>& r);
    virtual void InvalidateGrownRect(const RectT<double>& r, int dx, int dy);
    virtual void InvalidateDevRect(const wxRect& r);
    virtual bool HasDirtyRegions() const;
    // Composes the dirty area (everything when `all`) in the back buffer and
    // asks for its repaint; with a DC, composes into that DC.
    virtual void RefreshNow(bool all, wxDC* dc);
    virtual void DrawTempObjects(wxDC* dc, bool withSelection);
    virtual void DrawRulers(wxDC* dc);
    virtual void OnBeforePaint(uiDrawOptions&) {}
    virtual void OnAfterPaint(uiDrawOptions&) {}
    virtual void DoPaint(wxDC&) {}
    // The canvas scaled into `area` of `dc`: the whole client area with
    // rulers, or only the drawing area.
    virtual void DoPaint(wxDC* dc, RectT<int> area, bool monochrome, bool wholeWindow, bool unbuffered);
    virtual void OnMoveObjListCursors(int anchor, int cursor);

    // The area waiting to be repainted (zero size: nothing).
    const RectT<double>& getDirtyRect() const { return dirtyRect; }
    void ClearDirtyRect() { dirtyRect = RectT<double>(); }
    // What the paint handler shows over `update`: the back buffer (composed
    // first where it is out of date) with the temporary objects over it.
    void PaintArea(wxDC& dc, const wxRegion& update);
    // The picture as last composed (null before the first repaint).
    const wxBitmap* getBackBuffer() const { return backBuffer; }

    // ---- switches ----
    void setBackgroundColour(const wxColour& c) { backgroundBrush = wxBrush(c, wxBRUSHSTYLE_SOLID); }
    void setBorderWidth(int b) { borderWidth = b; }
    void EnableScrollBars(bool x, bool y)
    {
        hScrollOn = x;
        vScrollOn = y;
    }
    void ShowScrollBars(bool show);
    void setDoubleBuffered(bool b) { doubleBuffered = b; }
    bool getDoubleBuffered() const { return doubleBuffered; }
    void setFlickerFree(bool b) { flickerFree = b; }
    void setFixedScale(bool b) { fixedScale = b; }
    bool getFixedScale() const { return fixedScale; }
    bool EnablePaint(bool b) { return paintEnabled = b; }

    // ---- rulers ----
    void EnableRulers(bool x, bool y);
    void EnableRulerCursors(bool x, bool y)
    {
        xRulerCursorOn = x;
        yRulerCursorOn = y;
    }
    void ReserveRulerSpace(bool x, bool y);
    void ShowRulers(bool show);
    void setRulerPosition(int x, int y)
    {
        rulers->xRulerPosition = x;
        rulers->yRulerPosition = y;
    }
    void setRulerLabels(const wxString& x, const wxString& y)
    {
        rulers->xLabel = x;
        rulers->yLabel = y;
    }
    void setRulerColour(const wxColour& c) { rulerBrush = wxBrush(c, wxBRUSHSTYLE_SOLID); }
    bool IsPointInRulers(const wxPoint& p) const;
    const uiRulerInfo& getRulerInfo() const { return *rulers; }
    // Moves the ruler cursors to a device point (repainting both strips).
    void MoveRulerCursors(const wxPoint& p);

    // ---- snapping ----
    void setSnapObjects(bool b) { snapObjects = b; }
    bool getSnapObjects() const { return snapObjects; }
    void setSnapSpacingX(double s) { snapSpacingX = s; }
    double getSnapSpacingX() const { return snapSpacingX; }
    void setSnapSpacingY(double s) { snapSpacingY = s; }
    double getSnapSpacingY() const { return snapSpacingY; }
    void SnapX(double& v) const;
    void SnapY(double& v) const;
    void Snap(PointT<double>& p) const;
    void Snap(RectT<double>& r, bool keepSize) const;
    void SnapLeftwards(double& v, double factor) const;
    void SnapRightwards(double& v, double factor) const;
    void SnapDownwards(double& v, double factor) const;
    void SnapUpwards(double& v, double factor) const;

    // ---- user-coordinate drawing straight onto a DC ----
    void UC_DrawLine(wxDC& dc, double x1, double y1, double x2, double y2);
    void UC_DrawRectangle(wxDC& dc, double x, double y, double w, double h);
    void UC_DrawPolygon(wxDC& dc, int n, PointT<double>* points, int fillStyle);
    void UC_DrawLines(wxDC& dc, int n, PointT<double>* points, double dx, double dy);
    void UC_DrawText(wxDC& dc, const wxString& text, double x, double y);

    // ---- print and export ----
    void CmUICPrint();
    void CmUICPrint(int xSize, int ySize, int xOffset, int yOffset, int colourMode, bool eject, bool verticalStack);
    void CmUICExport();
    void CmUICExport(const char* file, int format, int width, int height, int colourMode, bool toFile);
    void CmUICPrintSetup() {}

    // ---- video ----
    // Every repaint from now on appends the window's picture (drawing area
    // and rulers) as a frame.
    bool StartVideoCapture(const ZRString& file, int rate, int codec);
    void StopVideoCapture();
    bool isVideoCaptureOn() const { return videoCaptureOn; }
    ZrVideoCapture& getVideoCapture() { return videoCapture; }

    void SetScrollBars();

    // Mouse events in user coordinates (dropped while a calculation runs).
    virtual void OnMouseEvent(wxMouseEvent& e, PointT<double>& usr);
    virtual void OnKey(wxKeyEvent& e);
    virtual void OnKeyDown(wxKeyEvent& e);
    virtual void OnKeyUp(wxKeyEvent& e);

protected:
    void SetClientSize(const wxSize& size);
    void OnPaint(wxPaintEvent& e);
    void OnEraseBackground(wxEraseEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnScroll(wxScrollEvent& e);
    void OnMouseEventBase(wxMouseEvent& e);
    void OnKeyBase(wxKeyEvent& e) { OnKey(e); }
    void OnKeyDownBase(wxKeyEvent& e) { OnKeyDown(e); }
    void OnKeyUpBase(wxKeyEvent& e) { OnKeyUp(e); }
    void SetClippingRegion(wxDC& dc);
    wxMemoryDC* PrepareMemoryDC();
    // Draws the layers' objects meeting the device rectangle `test` (all
    // of them when `all`) onto `target`.
    void ComposeOnto(wxDC& target, const wxRect& grown, bool all);
    void DrawOneRuler(wxDC& dc, int position);
    void DrawCursors(wxDC& dc);

    RectT<double> usrRect;
    RectT<double> fitRect;
    RectT<double> containerRect;
    RectT<double> zoomRect;
    RectT<double> prevZoomRect;
    wxRect drawingArea;
    wxPoint lastRightClickPosition;
    int currentTool = 0;
    int selectActive = 1, scrollActive = 0, zoomActive = 0;
    bool noXScale = false, noYScale = false;
    bool keepAspect = false;
    double aspectRatio = 1;
    RectT<double> askedZoomRect;  // the zoom last asked for, before widening
    // r widened about its centre to the device rectangle's shape at the
    // kept aspect ratio.
    RectT<double> ToAspect(const RectT<double>& r) const;
    // What zoom rectangles are kept inside: the user rectangle, widened to
    // the drawing's shape while the aspect is kept.
    RectT<double> ZoomLimits() const;
    // Shows z (already widened) kept inside the limits.
    void ShowZoomRect(const RectT<double>& z);
    UICClassData* backgroundClass = nullptr;
    RectTransform transform;
    zrMatrixStack matrixStack;
    uiLayer* activeLayer;
    List<uiLayer*> layers;
    std::unordered_map<const zrClassInfo*, UICObjectEditor*> editorAssociations;
    RectT<double> dirtyRect;
    bool snapObjects = false;
    double snapSpacingX = 1.0, snapSpacingY = 1.0;
    UICObject* selectionFocus;
    uiCanvasListener* listener = nullptr;
    UICObjectEditor* selectionEditor = nullptr;
    UICObjectEditor* orderedSelectionEditor = nullptr;
    UICObjectEditor* scrollHandEditor = nullptr;
    UICObjectEditor* zoomEditor = nullptr;
    bool doubleBuffered = true;
    wxMemoryDC* memoryDC = nullptr;
    wxBitmap* backBuffer = nullptr;
    bool backBufferValid = false;  // holds the whole picture of the present layout
    bool fixedScale = false;
    double fixedScaleX = -1.0, fixedScaleY = -1.0;
    wxBrush backgroundBrush;
    wxBrush rulerBrush;
    uiRulerInfo* rulers;
    bool xRulerShown = true, yRulerShown = true;
    bool xRulerCursorOn = true, yRulerCursorOn = true;
    int xCursorRow1 = 0, xCursorRow2 = 0;
    int yCursorCol1 = 0, yCursorCol2 = 0;
    int xCursorPos = 0, yCursorPos = 0;
    bool hScrollOn = false, vScrollOn = false;
    int hScrollHeight = 12, vScrollWidth = 12;
    int borderWidth = 8;
    int lastHScrollPos = 0, lastVScrollPos = 0;
    zrUIScrollBar* hScrollBar = nullptr;
    zrUIScrollBar* vScrollBar = nullptr;
    bool paintEnabled = true;
    bool videoCaptureOn = false;
    ZrVideoCapture videoCapture;
    bool flickerFree = false;

    uiObjRef lastRightClickRef;
    List<UICObjectEditor*> registeredEditors;

    static bool msInRightClickMenu;
    static UICObject* mspLastRightClickObject;
    static wxPoint msLastRightClickPosition;
    static PointT<double> msLastRightClickPositionUsr;

private:
    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
