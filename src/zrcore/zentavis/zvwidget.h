// The chart widget base: the drawing primitives with which every chart
// records into its display list (and draws at once while a client DC is
// active), the projection planes of the 3-D plots, the mapping of a widget
// onto a device context, and the widget's menus.
//
// World coordinates: 8000 units across, 6000 down, y growing downwards.
#ifndef ZRCORE_ZENTAVIS_ZVWIDGET_H
#define ZRCORE_ZENTAVIS_ZVWIDGET_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/menu.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/zentavis/zvdc.h"

class wxDC;
class wxWindow;
class zvClientDC;

class zvMenu : public wxMenu {
public:
    explicit zvMenu(const wxString& title) : wxMenu(title) {}
};

// Where a widget sits: its canvas window and its rectangle there as
// fractions of the canvas.
struct zvCanvasLink {
    wxWindow* canvas = nullptr;
    RectT<double> fractions{0, 0, 1, 1};
};

enum { ZV_MAX_TEXT = 399 };  // longest text a text record keeps

class zvZentavisW {
public:
    zvZentavisW();
    virtual ~zvZentavisW();
    zvZentavisW(const zvZentavisW&) = delete;
    zvZentavisW& operator=(const zvZentavisW&) = delete;

    virtual void DoPaint(wxDC* dc);
    virtual void CreateMenus();
    virtual bool DoCommand(int id);

    void SetupDC(wxDC* dc, RectT<int> area, RectT<double> fractions);
    bool SetupDC(wxDC* dc);

    // World-coordinate primitives.
    void MoveToW(int x, int y);
    void LineToW(int x, int y);
    void MoveRelW(int dx, int dy) { MoveToW(worldX + dx, worldY + dy); }
    void LineRelW(int dx, int dy) { LineToW(worldX + dx, worldY + dy); }
    void PutPixelW(int size);
    void RectangleW(int x1, int y1, int x2, int y2);
    void FillRectangleW(int x1, int y1, int x2, int y2);
    void PolygonW(int n, const int* points);
    void PolylineW(int n, const int* points);

    // Plane-aware primitives.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void MoveRel(int dx, int dy);
    void LineRel(int dx, int dy);
    void Rectangle(int x1, int y1, int x2, int y2);
    void FillRectangle(int x1, int y1, int x2, int y2);
    void Polygon(int n, const int* points);
    void Polyline(int n, const int* points);
    void OutText(const char* text);

    // Pens and fills.
    void SelectPen(int n);
    void SetPenStyle(int pen, int colourNo, int style, int width);
    void SetPenStyleA(int pen, zvColour colour, int style, int width);
    void SetFillStyle(int colourNo, int style, int fill);
    void SetFillStyleA(zvColour colour, int style, int fill);
    void SelectFill(int fill);
    void SetLogicalFunction(int f);

    // Text.
    void SetTextStyle(int font, float angle, float size, int flags);
    void TextAlign(int h, int v) { dc.SetTextAlignment(h, v); }
    void OutTextXY(int x, int y, const char* text);
    void TextTextXY(int column, int row, const char* text);
    void PlaneTextDirection(int& mirrorX, int& mirrorY);

    // Projection planes and the 3-D view.
    void SetProjectPlane(int x, int y, int z, int kind);
    void DeselectProjectPlane();
    void ViewPoint3D(float thetax, float thetay, float thetaz);
    // Maps a plane point into world coordinates (through the 3-D view).
    void ProjectPlanePoint(const projectPlaneParms& p, int& x, int& y) const;

    zvPrimData* GetList() { return &list; }
    zvDC& GetDC() { return dc; }
    zvCanvasLink& GetCanvasLink() { return canvasLink; }
    zvClientDC* GetActiveClientDC() const { return activeClientDC; }
    void SetActiveClientDC(zvClientDC* c) { activeClientDC = c; }
    wxMenuBar* GetMenuBar() const { return menuBar; }
    zvMenu* GetPopupMenu() const { return popupMenu; }

    int worldWidth = 8000, worldHeight = 6000;
    float aspect = 1;
    int worldX = 0, worldY = 0;
    int planeX = 0, planeY = 0;
    // The 3-D box in world units and the drawing window of the axes.
    int x1 = 0, x2 = 8000, y1 = 6000, y2 = 0, z1 = 0, z2 = 6000;
    int left = 0, right = 8000, lower = 6000, upper = 0;
    float thetax = 0, thetay = 0, thetaz = 0;
    bool viewSet = false;
    projectPlaneParms plane{};

protected:
    zvDC dc;
    zvPrimData list;
    zvClientDC* activeClientDC = nullptr;
    zvCanvasLink canvasLink;
    zvMenu* popupMenu = nullptr;
    wxMenuBar* menuBar = nullptr;

private:
    wxDC* Immediate() const;
    void ProjectIfPlane(int& x, int& y) const;
};

// A client DC of the widget's canvas window, mapped onto the widget, so
// that drawing calls also draw at once while they record.  With `share`,
// an active one's DC is used and restored when this one ends.
class zvClientDC {
public:
    zvClientDC(zvZentavisW* widget, bool share);
    ~zvClientDC();
    zvClientDC(const zvClientDC&) = delete;
    zvClientDC& operator=(const zvClientDC&) = delete;
    bool IsOK() const { return ok; }
    wxDC* GetWXDC() const { return dc; }

private:
    bool ok = false;
    zvZentavisW* widget = nullptr;
    wxDC* dc = nullptr;
    zvClientDC* previous = nullptr;
};

ZRCORE_API_END
#endif
