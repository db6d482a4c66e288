// The window that shows chart widgets, and the top-level chart frame that
// holds one such window.
//
// A canvas keeps its widgets newest first, each on a rectangle given as
// fractions of the canvas.  Painting plays every widget's display list into
// a back buffer of the canvas, copies it to the screen and draws the
// overlays (crosshairs, the UI tool's marks) on top: moving an overlay only
// repaints from the buffer.
#ifndef ZRCORE_ZENTAVIS_ZVCANVAS_H
#define ZRCORE_ZENTAVIS_ZVCANVAS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>

#include "zrcore/base/zrgeom.h"

class wxDC;
class wxPanel;
class zvZentavisW;
struct zvRotationState;

// A tool that takes the canvas's mouse and keys while installed and draws
// its marks over the widgets.
class zvCanvasUITool {
public:
    virtual ~zvCanvasUITool() = default;
    virtual wxCursor Cursor() const { return wxCursor(wxCURSOR_ARROW); }
    virtual void OnMouse(wxMouseEvent&) {}
    virtual void OnKeyDown(wxKeyEvent&) {}
    virtual void OnKeyUp(wxKeyEvent&) {}
    virtual void OnOther() {}
    virtual void PaintOverlay(wxDC&) {}
    // Refreshes what the tool reads out (the chart's dataset has changed).
    virtual void UpdateReadout() {}
    zvZentavisW* widget = nullptr;
};

class zvCanvas : public wxScrolledWindow {
public:
    zvCanvas(wxWindow* parent, int width, int height, int x, int y);
    zvCanvas(wxPanel* parent, int width, int height, int x, int y);
    zvCanvas(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    ~zvCanvas() override;
    zvCanvas(const zvCanvas&) = delete;
    zvCanvas& operator=(const zvCanvas&) = delete;

    void Init(wxWindow* parent, int width, int height);

    bool InsertWidget(zvZentavisW* w, bool owned, float x1, float y1, float x2, float y2);
    bool InsertWidget(zvZentavisW* w, bool owned, int layout);
    bool RemoveWidget(zvZentavisW* w);
    zvZentavisW* GetWidget(int x, int y) const;
    void SetCurWidget(int x, int y);
    zvZentavisW* GetCurWidget() const { return current; }
    zvZentavisW* GetMaximised() const { return maximised; }
    int CountWidgets() const { return int(entries.size()); }
    // Forgets a widget that is being destroyed while the canvas shows it.
    void ForgetWidget(const zvZentavisW* w);
    // The live canvas that is this window, or none (a window pointer held
    // by a widget may outlive its window).
    static zvCanvas* FromWindow(const wxWindow* w);

    void setDoubleBuffering(bool on) { doubleBuffering = on; }
    void setUiTool(zvCanvasUITool* tool);
    zvCanvasUITool* getUiTool() const { return tool.get(); }
    void SetZoom(float zx, float zy);
    RectT<int> GetArea() const { return area; }

    virtual void DoPaint(wxDC* dc, RectT<int> paintArea, bool mono);
    virtual bool DoCommand(int id);

    // Print and image export of what the canvas paints: through the
    // print and export dialogs, or directly with their settings.
    void CmZVPrint();
    void CmZVPrint(int xSize, int ySize, int xOffset, int yOffset, int colourMode, bool eject, bool verticalStack);
    void CmZVPrintSetup() {}
    void CmZVExport();
    void CmZVExport(const char* file, int format, int colourMode, int width, int height, bool toFile);
    void CmZVOptions();
    void CmZVUndo();
    void CmZVMaximiseWidget();
    // Arm an annotation of the current widget: a drag with the left button
    // then places it (a rubber band follows the pointer) and records it.
    void CmZVAddText();
    void CmZVAddLine();
    void CmZVAddArrow();
    // 0 none, 1 line, 2 arrow, 3 text.
    int ArmedAnnotation() const { return annotKind; }
    // A rotation drag over a 3-D array chart is going on.
    bool Rotating() const { return rotation != nullptr; }
    bool AnnotationDragging() const { return annotDrag; }

    // Repaints only the overlays over the back buffer (the widgets'
    // pictures have not changed).
    void RefreshOverlay();
    // Paints the whole canvas (widgets and overlays) onto `dc`, as the
    // screen shows it.
    void PaintAll(wxDC& dc);

    bool closing = false;

protected:
    // What a canvas of a kind of its own draws over the widgets' pictures
    // (after the crosshairs, the annotation band and the tool's marks).
    virtual void PaintOverlayExtras(wxDC&) {}

private:
    struct Entry {
        zvZentavisW* widget;
        int id;
        bool owned;
    };
    void Setup(int width, int height);
    void OnPaint(wxPaintEvent& e);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& e);
    void OnCommand(wxCommandEvent& e);
    void OnMouseEvent(wxMouseEvent& e);
    void OnKeyDown(wxKeyEvent& e);
    void OnKeyUp(wxKeyEvent& e);
    void PaintOverlays(wxDC& dc);
    void PaintWidget(wxDC* dc, zvZentavisW* w, RectT<int> paintArea, const RectT<double>& f, bool mono);

    // Records a finished annotation into the current widget's list.
    void RecordAnnotation(const PointT<int>& end);
    void OnShiftRotate(wxKeyEvent& e);
    void StartRotation(const wxPoint& p, bool shift);
    void AdvanceRotation(const wxPoint& to);
    void EndRotation();
    void PaintRubberBand(wxDC& dc);

    int annotKind = 0;
    bool annotDrag = false;
    PointT<int> anchor{0, 0}, pointer{0, 0}, lastPointer{0, 0};
    int textWidth = 0, textHeight = 0;
    std::string textBuffer;
    std::unique_ptr<zvRotationState> rotation;
    wxPoint rotPointer{0, 0};
    bool rotShift = false;
    bool backBufferStale = true;
    bool overlayOnly = false;
    bool doubleBuffering = false;
    RectT<int> area{0, 0, 0, 0};
    double zoomX = 1, zoomY = 1;
    std::vector<Entry> entries;  // newest first
    zvZentavisW* maximised = nullptr;
    zvZentavisW* current = nullptr;
    std::unique_ptr<zvCanvasUITool> tool;
    wxBitmap backBmp;
    wxDECLARE_EVENT_TABLE();
};

// Records the arrow head of an annotation arrow from (x0, y0) to (x1, y1)
// (world units): two barbs of the text size's length at +-atan 0.7 beside
// the shaft in the aspect-corrected frame; none for an arrow of no length.
void zvArrowHead(zvZentavisW& widget, int x0, int y0, int x1, int y1);

// The label of the maximise command while a widget is maximised.
extern const char* const zvRestoreSizeLabel;

class zvFrame : public wxFrame {
public:
    zvFrame();
    zvFrame(wxWindow* parent, const char* title, int width, int height, bool suggestPosition);
    ~zvFrame() override;
    zvFrame(const zvFrame&) = delete;
    zvFrame& operator=(const zvFrame&) = delete;

    virtual void OpenWindow(wxWindow* parent, const char* title, int width, int height, bool suggestPosition);
    void Insert(zvZentavisW* w, bool owned, int layout);
    void Remove(zvZentavisW* w);
    void CmZVClose() { Close(false); }
    void openwindow(wxWindow* parent, const char* title, int width, int height)
    {
        OpenWindow(parent, title, width, height, true);
    }
    void setDoubleBuffering(bool on)
    {
        if (canvas) canvas->setDoubleBuffering(on);
    }
    bool ValidObject() const;
    zvCanvas* GetCanvas() const { return canvas; }
    bool IsOpened() const { return opened; }

private:
    void OnMenuCommand(wxCommandEvent& e);
    void OnCloseWindow(wxCloseEvent& e);

    zvCanvas* canvas = nullptr;
    bool sized = false;
    bool opened = false;
    wxDECLARE_EVENT_TABLE();
};

// Whether `p` is a chart frame that is still alive.
bool zvIsLiveFrame(const void* p);
// Where a new window of `size` goes beside `window`; (-1, -1) without one.
wxPoint getSuggestedPosition(wxWindow* window, const wxSize& size);
// The first child of `window` that is a live chart frame, or none.
zvFrame* zvGetChildPlot(wxWindow* window);
// The parent for a new chart window (the top window when asked); the
// first chart frame among `window`'s children is closed first.
wxWindow* zvDecidePlotParent(wxWindow* window, bool useTopWindow);

ZRCORE_API_END
#endif
